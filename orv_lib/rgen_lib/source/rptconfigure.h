#pragma once
// Configuring a generator from a report data description: the distinct
// values of the iteration expressions of iterated calculated columns, and
// the expansion of a column's expression for one of those values.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class TAccumulator;
class TDataSet;
class TRptExpr;

// An iteration expression compiled over a data set (its fields only, not
// the generator's calculated fields) and the distinct non-empty texts of
// its values, kept in case-insensitive text order (so "10" before "9").
class TValIterator : public TObject
{
public:
    TValIterator(TDataSet *dataSet, TAccumulator *accumulator = nullptr);
    // The expression text, accumulator and data set of other.
    explicit TValIterator(const TValIterator &other);
    ~TValIterator() override;
    TValIterator &operator=(const TValIterator &) = delete;

    TRptExpr &Expr() { return *expr_; }
    TDataSet *DataSet() const { return dataSet_; }
    // Compiles text; EParseException from the expression layer.
    void SetText(const QString &text);
    QString Text() const;
    // True when the expression's result is text.
    bool IsText();
    const QStringList &Values() const { return values_; }
    // Kept once (letter case ignored), in order.
    void AddValue(const QString &value);

private:
    TDataSet *dataSet_;
    TAccumulator *accumulator_;
    std::unique_ptr<TRptExpr> expr_;
    QStringList values_;
};

// The iteration expressions of one configuration over its data set.
class TSimpleQuery : public TObject
{
public:
    explicit TSimpleQuery(TDataSet *dataSet);
    ~TSimpleQuery() override;
    TSimpleQuery(const TSimpleQuery &) = delete;
    TSimpleQuery &operator=(const TSimpleQuery &) = delete;

    // The iterator of an expression whose compiled text equals (letter case
    // ignored) that of text, or a new one.
    TValIterator *Add(const QString &text);
    int Count() const { return int(items_.size()); }
    TValIterator *Items(int i) const { return items_[size_t(i)].get(); }
    // Walks the data set from its first record to its end, adding every
    // iterator's non-empty value texts; the data set is left at its end.
    void Fill();

private:
    TDataSet *dataSet_;
    TValIterator prototype_;
    std::vector<std::unique_ptr<TValIterator>> items_;
};

// The longest expansion of an expression.
inline constexpr int kRptExpansionLimit = 1023;

// text expanded for value j (0-based) of an iterator: "$" becomes the value
// (in single quotes when quoteValue), quoted parts stay as they are, and a
// bracketed name of iteratedNames (letter case ignored) [X] becomes [X_j].
// An expansion longer than kRptExpansionLimit raises Exception naming
// column.
QString RptExpandForValue(const QString &text, const QString &value, bool quoteValue, int j,
                          const QStringList &iteratedNames, const QString &column);

// The footer codes of the page setup of the report being generated,
// printed as the footer of its sheets; empty outside a generation.
QString &F1FooterCodes();
