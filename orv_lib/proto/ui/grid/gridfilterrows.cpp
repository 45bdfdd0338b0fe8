// The rows of the grid's filter builder (see gridfilterrows.h).
#include "orv_lib/proto/ui/grid/gridfilterrows.h"

#include <cmath>

namespace gridfilterrows_cpp {

// Indexed by TFilterCondition, so the order must follow the enum. The blanks belong to the
// operators: " = " also opens " =  " and " = NULL", which is why ParseRow has to try them in a set
// order.
const char *const operators[FilterConditionCount] = {" = ",  " <> ", " > ",     " >= ",     " < ",
                                                     " <= ", " =  ", " = NULL", " <> NULL"};

const QString andText = QStringLiteral(" AND ");
const QString orText = QStringLiteral(" OR ");

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_')))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

// A field name as the filter language reads it.
QString nameText(const QString &name)
{
    return isPlainName(name) ? name : QLatin1Char('[') + name + QLatin1Char(']');
}

// The number of a typed value in the filter language's form; false when it
// is no number (either decimal separator is taken).
bool numberText(const QString &typed, bool integer, QString &out)
{
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')))
            return false;
    bool ok = false;
    // An integer field refuses a fraction: "1,5" has become "1.5", which toLongLong does not take.
    // Leading zeros vanish, "007" giving "7".
    if (integer) {
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            out = QString::number(v);
        return ok;
    }
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    // Fixed notation avoids an exponent. "2,50" becomes 2.5, is printed as "2.500000000000000" and
    // trimmed to "2.5"; "100" is trimmed to "100." and then loses the point, which also stops the
    // loop from eating the zeros before it.
    out = QString::number(v, 'f', 15);
    if (out.contains(QLatin1Char('.'))) {
        while (out.endsWith(QLatin1Char('0')))
            out.chop(1);
        if (out.endsWith(QLatin1Char('.')))
            out.chop(1);
    }
    // A tiny negative can round to zero and keep its sign; zero needs a single spelling because
    // ParseRow compares texts.
    if (out == QLatin1String("-0"))
        out = QStringLiteral("0");
    return true;
}

bool isIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

} // namespace gridfilterrows_cpp

QString FilterOperatorText(int condition)
{
    return condition >= 0 && condition < FilterConditionCount
               ? QString::fromLatin1(gridfilterrows_cpp::operators[condition])
               : QString();
}

void TFilterRows::AddField(const QString &name, const QString &caption, TFieldType dataType, TFieldKind fieldKind,
                           bool fixedValue)
{
    // TFilterRow stores positions in this list, so fields must not be reordered or removed while
    // rows refer to them.
    Fields.append({name.left(32), caption.left(32), dataType, fieldKind, fixedValue});
}

int TFilterRows::FieldIndex(const QString &name) const
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TFilterRows::IsQuotedType(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool TFilterRows::IsNumericType(TFieldType t)
{
    return gridfilterrows_cpp::isIntegerType(t) || t == ftFloat || t == ftCurrency || t == ftBCD;
}

// ParseRow and RowText both use this list as their gate, so a condition left out here can be
// neither read nor written. An index out of range gives an empty list, which refuses everything.
QList<int> TFilterRows::ConditionsFor(int field) const
{
    if (field < 0 || field >= Fields.size())
        return {};
    const TFilterFieldInfo &f = Fields.at(field);
    // Tested first, so a boolean field offers only equality even when it is a lookup or
    // fixed-value field.
    if (f.DataType == ftBoolean)
        return {fcEqual};
    if (f.FixedValue || f.FieldKind == fkLookup)
        return {fcEqual, fcNotEqual, fcEmpty, fcFilled};
    QList<int> all{fcEqual, fcNotEqual, fcGreater, fcNotLess, fcLess, fcNotGreater};
    const TFieldType t = f.DataType;
    if (t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftFmtMemo || t == ftWideMemo)
        all << fcStartsWith;
    all << fcEmpty << fcFilled;
    return all;
}

QString TFilterRows::Quote(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QStringList TFilterRows::SplitRows(const QString &text)
{
    using namespace gridfilterrows_cpp;
    QString t = text;
    // A connector in front of the first row makes all parts alike: "A = 1 OR B = 2" is cut into "
    // AND A = 1" and " OR B = 2".
    if (!t.isEmpty() && !t.startsWith(andText) && !t.startsWith(orText))
        t.prepend(andText);
    QStringList rows;
    int start = 0;
    bool quoted = false;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('\'')) {
            // A doubled quote flips the state twice and so leaves it unchanged. After an unclosed
            // quote nothing more is cut.
            quoted = !quoted;
            continue;
        }
        // At i == start stands the connector of the current row; cutting there would add an empty
        // part.
        if (quoted || i == start)
            continue;
        if (QStringView(t).mid(i).startsWith(andText) || QStringView(t).mid(i).startsWith(orText)) {
            rows << t.mid(start, i - start);
            start = i;
        }
    }
    if (start < t.size())
        rows << t.mid(start);
    return rows;
}

bool TFilterRows::ParseRow(const QString &rowText, TFilterRow &row) const
{
    using namespace gridfilterrows_cpp;
    // Starts from an undefined row. After a false return the row may be partly filled, so callers
    // should use it only on success.
    row = TFilterRow();
    QString t = rowText;
    if (t.startsWith(andText)) {
        t = t.mid(andText.size());
    } else if (t.startsWith(orText)) {
        row.Or = true;
        t = t.mid(orText.size());
    }
    // The field: the longest known name the text begins with, followed by
    // a blank (plain or in brackets).
    int nameEnd = -1;
    for (int i = 0; i < Fields.size(); ++i) {
        for (const QString &form : {Fields.at(i).Name, QLatin1Char('[') + Fields.at(i).Name + QLatin1Char(']')}) {
            if (form.isEmpty() || !t.startsWith(form, Qt::CaseInsensitive) || t.size() <= form.size() ||
                t.at(form.size()) != QLatin1Char(' '))
                continue;
            // With fields Order and Order No, "Order No = 5" matches both and the longer wins; on
            // equal length the earlier field stays.
            if (int(form.size()) > nameEnd) {
                nameEnd = int(form.size());
                row.Field = i;
            }
        }
    }
    if (row.Field < 0)
        return false;
    // The blank after the name stays in rest, because every operator begins with one.
    const QString rest = t.mid(nameEnd);
    // The operator right after it; starts-with is " =  '...*'".
    const int order[] = {fcEmpty, fcFilled, fcStartsWith, fcNotGreater, fcNotLess, fcNotEqual, fcLess, fcGreater,
                         fcEqual};
    QString value;
    for (int c : order) {
        const QString op = FilterOperatorText(c);
        if (c == fcEmpty || c == fcFilled) {
            if (rest.compare(op, Qt::CaseInsensitive) == 0) {
                row.Condition = c;
                break;
            }
            continue;
        }
        if (!rest.startsWith(op))
            continue;
        value = rest.mid(op.size());
        // Without the closing star this is no starts-with; the search goes on to fcEqual, whose
        // value then begins with a blank and is refused below.
        if (c == fcStartsWith && !(value.startsWith(QLatin1Char('\'')) && value.endsWith(QStringLiteral("*'"))))
            continue;
        row.Condition = c;
        break;
    }
    if (row.Condition < 0)
        return false;
    if (!ConditionsFor(row.Field).contains(row.Condition))
        return false;
    if (row.Condition == fcEmpty || row.Condition == fcFilled)
        return true;
    const TFilterFieldInfo &f = Fields.at(row.Field);
    if (value.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']')) && row.Condition != fcStartsWith) {
        row.Kind = fvkFields;
        row.Field2 = FieldIndex(value.mid(1, value.size() - 2));
        return row.Field2 >= 0;
    }
    if (IsQuotedType(f.DataType)) {
        if (value.size() < 2 || !value.startsWith(QLatin1Char('\'')) || !value.endsWith(QLatin1Char('\'')))
            return false;
        QString inner = value.mid(1, value.size() - 2);
        // Every quote inside is doubled.
        QString plain;
        for (int i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == QLatin1Char('\'')) {
                // A quote without its twin refuses the row; for a pair, the index skips to the
                // second and one quote is kept, so O''Hara reads as O'Hara.
                if (i + 1 >= inner.size() || inner.at(i + 1) != QLatin1Char('\''))
                    return false;
                ++i;
            }
            plain += inner.at(i);
        }
        // The star was checked along with the operator, so it is the last character here; '*'
        // alone leaves an empty prefix, which is allowed.
        if (row.Condition == fcStartsWith)
            plain.chop(1);
        // A row compares with a value only when one was typed.
        if (plain.isEmpty() && row.Condition != fcStartsWith)
            return false;
        row.Value = plain;
        return true;
    }
    if (IsNumericType(f.DataType)) {
        QString number;
        // Only the form numberText itself writes is accepted, so 1.50 or 05 is refused and RowText
        // gives back the same text.
        if (!numberText(value, isIntegerType(f.DataType), number) || number != value)
            return false;
        row.Value = value;
        return true;
    }
    if (f.DataType == ftBoolean) {
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 &&
            value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
            return false;
        row.Value = value.toLower();
        return true;
    }
    return false;
}

bool TFilterRows::Parse(const QString &text, QList<TFilterRow> &rows,
                        const std::function<QString(const QString &)> &convert) const
{
    rows.clear();
    for (const QString &part : SplitRows(text)) {
        TFilterRow row;
        if (!ParseRow(convert ? convert(part) : part, row)) {
            rows.clear();
            return false;
        }
        rows << row;
    }
    // A filter that began with " OR " would leave the flag set, though nothing stands before the
    // first row.
    if (!rows.isEmpty())
        rows.first().Or = false;
    return true;
}

QString TFilterRows::RowText(const TFilterRow &row, bool first, bool display, QString *error) const
{
    using namespace gridfilterrows_cpp;
    // There are two kinds of failure: an empty message marks a row that is merely undefined, which
    // Collect skips; a message with text makes Collect give up.
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return QString();
    };
    if (row.Field < 0 || row.Field >= Fields.size() || row.Condition < 0 || row.Condition >= FilterConditionCount)
        return fail(QString());
    const TFilterFieldInfo &f = Fields.at(row.Field);
    if (!ConditionsFor(row.Field).contains(row.Condition))
        return fail(QString());
    QString text = first ? QString() : (row.Or ? orText : andText);
    text += display ? f.Caption : nameText(f.Name);
    text += FilterOperatorText(row.Condition);
    if (row.Condition == fcEmpty || row.Condition == fcFilled)
        return text;
    // Any other kind, fvkData included, is written from Value.
    if (row.Kind == fvkFields) {
        if (row.Field2 < 0 || row.Field2 >= Fields.size() || row.Condition == fcStartsWith)
            return fail(QString());
        const TFilterFieldInfo &f2 = Fields.at(row.Field2);
        return text + (display ? f2.Caption : QLatin1Char('[') + f2.Name + QLatin1Char(']'));
    }
    // Starts-with may have an empty value and is then written as '*', just as ParseRow reads it.
    if (row.Value.isEmpty() && row.Condition != fcStartsWith)
        return fail(QString());
    if (IsQuotedType(f.DataType))
        return text + Quote(row.Condition == fcStartsWith ? row.Value + QLatin1Char('*') : row.Value);
    if (IsNumericType(f.DataType)) {
        QString number;
        if (!numberText(row.Value, isIntegerType(f.DataType), number))
            return fail(QStringLiteral("\"%1\" is not a number for the field %2").arg(row.Value, f.Caption));
        return text + number;
    }
    if (f.DataType == ftBoolean) {
        const QString v = row.Value.trimmed().toLower();
        // 1 and 0 are taken from the typed value, but the text written is always true or false,
        // the only words ParseRow knows.
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return text + QStringLiteral("true");
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return text + QStringLiteral("false");
        return fail(QStringLiteral("\"%1\" is not a Boolean value for the field %2").arg(row.Value, f.Caption));
    }
    return fail(QStringLiteral("The field %1 cannot be compared with a value").arg(f.Caption));
}

QString TFilterRows::Collect(const QList<TFilterRow> &rows, const std::function<QString(const QString &)> &convert,
                             QString *error) const
{
    QString out;
    bool first = true;
    for (const TFilterRow &row : rows) {
        QString message;
        const QString text = RowText(row, first, false, &message);
        if (text.isEmpty()) {
            // A refused row discards what was gathered. error is written only here, so an empty
            // result with error untouched means that no row was defined.
            if (!message.isEmpty()) {
                if (error)
                    *error = message;
                return QString();
            }
            continue;
        }
        out += convert ? convert(text) : text;
        // The flag stays true until a row has been written, so when the leading rows are undefined
        // the next one still starts without a connector.
        first = false;
    }
    return out;
}
