#pragma once
// Filter texts of data sets: comparisons of fields and constants joined by
// and/or/not with parentheses, "is null", "is not null" and "in" with a
// list of constants in parentheses.  Strings are in
// apostrophes (doubled inside), numbers plain, booleans true/false; field
// names plain, in [brackets] or in double quotes.  A string constant ending
// in '*' compares as a prefix unless partial comparison is switched off.

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;

namespace orvdata {

struct FilterNode;

class FilterExpr
{
public:
    // Parses text against the fields of ds; EDatabaseError on a syntax
    // error or an unknown field.
    FilterExpr(const QString &text, TDataSet *ds);
    ~FilterExpr();
    // Evaluates on the record the fields currently read.
    bool evaluate(int options) const;
    bool empty() const { return !root_; }
    // True when the whole filter is field = integer constant (either way
    // round), with the field and the constant.
    bool IntegerEquality(TField *&field, qint64 &value) const;

private:
    std::unique_ptr<FilterNode> root_;
};

} // namespace orvdata
