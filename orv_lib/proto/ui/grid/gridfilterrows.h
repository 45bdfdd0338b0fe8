#pragma once
// The rows of the grid's filter builder: a field, a condition and a value
// (a typed or existing value, or a second field), joined by AND or OR, read
// from and written to a data set's Filter text.
//
// A row's text: [connector] name operator value, the connector " AND " or
// " OR " for every row but the first; texts, dates and memos are quoted
// (a quote inside doubled), numbers are written in the filter language's
// form ('.' as the decimal point), a second field in square brackets.
// Reading is strict: a text that is not a sequence of such rows over the
// known fields is refused as a whole (the caller keeps it as it is).

#include "orv_lib/platform/data/fields.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

struct TFilterFieldInfo {
    QString Name;    // at most 32 characters
    QString Caption; // at most 32 characters
    TFieldType DataType = ftUnknown;
    TFieldKind FieldKind = fkData;
    // Only equal, not equal, empty and filled make sense (fixed values).
    bool FixedValue = false;
};

// The conditions, in the order of the builder's list.
enum TFilterCondition {
    fcEqual, fcNotEqual, fcGreater, fcNotLess, fcLess, fcNotGreater, fcStartsWith, fcEmpty, fcFilled
};
constexpr int FilterConditionCount = 9;
// The operator texts (" = ", ..., " =  " with two blanks for starts-with,
// " = NULL", " <> NULL").
QString FilterOperatorText(int condition);

enum TFilterValueKind { fvkValue, fvkData, fvkFields };

struct TFilterRow {
    bool Or = false;
    int Field = -1;
    int Condition = -1;
    TFilterValueKind Kind = fvkValue;
    QString Value;
    int Field2 = -1;
    bool operator==(const TFilterRow &o) const
    {
        return Or == o.Or && Field == o.Field && Condition == o.Condition && Kind == o.Kind && Value == o.Value &&
               Field2 == o.Field2;
    }
};

class TFilterRows
{
public:
    QList<TFilterFieldInfo> Fields;
    void AddField(const QString &name, const QString &caption, TFieldType dataType, TFieldKind fieldKind,
                  bool fixedValue = false);
    int FieldIndex(const QString &name) const;

    // The conditions a field offers: one for a boolean field; equal, not
    // equal, empty and filled for fixed-value and lookup fields; starts-with
    // only for texts.
    QList<int> ConditionsFor(int field) const;
    static bool IsQuotedType(TFieldType t);
    static bool IsNumericType(TFieldType t);

    // Cuts a Filter text into row texts (each with its connector; quotes
    // are respected).
    static QStringList SplitRows(const QString &text);
    // Reads a Filter text into rows; each row text goes through convert
    // first (the grid's filter value conversion).  False, with rows empty,
    // when any part is not a row over the known fields.
    bool Parse(const QString &text, QList<TFilterRow> &rows,
               const std::function<QString(const QString &)> &convert = nullptr) const;
    bool ParseRow(const QString &rowText, TFilterRow &row) const;
    // The text of a row (captions instead of names when display); empty
    // with error set when the row cannot be written (an undefined row, a
    // value missing, a number that does not parse).
    QString RowText(const TFilterRow &row, bool first, bool display, QString *error = nullptr) const;
    // The Filter text of the defined rows; each row text goes through
    // convert.  Empty with error set when a row is refused.
    QString Collect(const QList<TFilterRow> &rows, const std::function<QString(const QString &)> &convert = nullptr,
                    QString *error = nullptr) const;
    // A quoted filter string constant.
    static QString Quote(const QString &text);
};
