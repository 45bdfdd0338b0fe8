/*
 * Holds the search panel's rules that need no widgets: which operator list a field gets, which
 * model is shown, what captions read and how applied values are packed into one text. A
 * TSearchOperatorLists is a snapshot taken by Load, while single operator texts are looked up
 * again at each call, so the two match only while the language stays the same. The functions keep
 * no state between calls.
 */
#include "orv_lib/proto/grid/gridopermodel.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/classes.h"

namespace gridopermodel_cpp {

// The order of the fields counts: "a,,b" becomes "A,B", but "B,A" stays a different model.
QString normalizedModel(const QString &model)
{
    QStringList out;
    for (const QString &f : CommaTextToList(model))
        if (!f.trimmed().isEmpty())
            out << f.trimmed().toUpper();
    return out.join(QLatin1Char(','));
}

} // namespace gridopermodel_cpp

TSearchOperatorLists TSearchOperatorLists::Load()
{
    const auto db = [](int n) { return LCText(QStringLiteral("db_list"), n); };
    const auto gc = [](int n) { return LCText(QStringLiteral("grid_const"), n); };
    TSearchOperatorLists l;
    // Positions are codes, so moving an entry changes the meaning of existing conditions. The same
    // text has different codes: grid_const 33 is 4 in Text and Date, 3 in Number.
    l.Text = {db(38), db(39), db(40), gc(26), gc(33), gc(36)};
    l.Number = {gc(26), gc(30), gc(28), gc(33), gc(36)};
    l.Date = {gc(26), gc(27), gc(28), gc(30), gc(33), gc(36)};
    l.Link = {gc(38), gc(39), gc(40), gc(41)};
    return l;
}

const QStringList &TSearchOperatorLists::For(TSearchOperatorKind kind) const
{
    switch (kind) {
    case sokNumber:
        return Number;
    case sokDate:
        return Date;
    case sokLink:
        return Link;
    case sokText:
        break;
    }
    return Text;
}

bool IsLinkableSearchFieldType(TFieldType type) { return type == ftInteger || type == ftAutoInc; }

bool IsDateSearchFieldType(TFieldType type) { return type == ftDateTime; }

TSearchOperatorKind SearchOperatorKindOf(TFieldType type, bool linked)
{
    // Must come before the switch, which would make a linked integer a number. An autoincrement
    // field that is not linked ends in the default branch as text.
    if (linked && IsLinkableSearchFieldType(type))
        return sokLink;
    switch (type) {
    case ftInteger:
    case ftFloat:
    case ftCurrency:
        return sokNumber;
    case ftDateTime:
        return sokDate;
    default:
        return sokText;
    }
}

bool IsEmptinessOperatorText(const QString &text)
{
    // Compares texts, not indexes, because the index of these operators differs from list to list.
    return text == LCText(QStringLiteral("grid_const"), 33) || text == LCText(QStringLiteral("grid_const"), 36);
}

int DefaultOperatorIndex(TSearchOperatorKind kind, const TSearchOperatorLists &lists)
{
    // Gives 1 for lists loaded in the current language, and -1 when the text is not found.
    return kind == sokText ? int(lists.Text.indexOf(LCText(QStringLiteral("db_list"), 39))) : -1;
}

bool AcceptIntegerSearchChar(QChar key)
{
    const char16_t c = key.unicode();
    return (c >= u'0' && c <= u'9') || c == 3 || c == 22 || c == 24;
}

QString GetLinkedTable(const TFieldProps *props)
{
    if (!props || !props->Table)
        return QString();
    // RefFields is compared as a whole, so a link over several fields does not match a single one
    // of them.
    for (const TLinkInfo *l : props->Table->ParentLinks.Items())
        if (l->RefFields.trimmed().compare(props->FieldName, Qt::CaseInsensitive) == 0)
            return l->Parent;
    return QString();
}

QStringList ExistingSearchFields(const QString &fields, const TDataSet *dataSet)
{
    QStringList out;
    for (const QString &raw : CommaTextToList(fields)) {
        const QString f = raw.trimmed();
        if (f.isEmpty())
            continue;
        if (!dataSet || dataSet->FindField(f))
            out << f;
    }
    return out;
}

QString SearchFieldCaption(const TField *field, const QString &fieldName, const QString &columnCaption)
{
    // Case matters here: the label "Name" of a field NAME counts as a caption of its own.
    if (field && field->DisplayLabel().compare(field->FieldName(), Qt::CaseSensitive) != 0)
        return field->DisplayLabel();
    if (!columnCaption.isEmpty())
        return columnCaption;
    return field ? field->FieldName() : fieldName;
}

QString JoinAppliedValues(const QStringList &values)
{
    QString out;
    // A single empty value gives a lone carriage return, which IsAppliedValuesActive reports as
    // not active.
    for (const QString &v : values)
        out += QLatin1Char('\r') + v;
    return out;
}

bool IsAppliedValuesActive(const QString &appliedValues)
{
    for (QChar c : appliedValues)
        if (c != QLatin1Char('\r'))
            return true;
    return false;
}

int SearchModelIndexOf(const QStringList &models, const QString &fields)
{
    const QString want = gridopermodel_cpp::normalizedModel(fields);
    for (int i = 0; i < models.size(); ++i)
        if (gridopermodel_cpp::normalizedModel(models[i]) == want)
            return i;
    return -1;
}

int InitialSearchModel(const QStringList &models, const QString &requestedFields, int defaultModel)
{
    if (!requestedFields.trimmed().isEmpty()) {
        const int i = SearchModelIndexOf(models, requestedFields);
        if (i >= 0)
            return i;
    }
    // With three models, 3 gives index 2, while 0 and 4 give -1. Requested fields that match no
    // model also end up here.
    if (defaultModel >= 1 && defaultModel <= models.size())
        return defaultModel - 1;
    return -1;
}

QString SearchModelCaption(const QString &model, const std::function<QString(const QString &field)> &caption)
{
    QStringList parts;
    for (const QString &f : CommaTextToList(model))
        if (!f.trimmed().isEmpty())
            parts << caption(f.trimmed());
    return parts.join(QLatin1Char(','));
}

QString PutBarcodeFieldFirst(const QString &fields, const QString &barcodeField)
{
    if (barcodeField.trimmed().isEmpty())
        return fields;
    QStringList list{barcodeField.trimmed()};
    // Drops each occurrence of the barcode field, whatever its case: "A,CODE,B" with "code" gives
    // "code,A,B".
    for (const QString &f : CommaTextToList(fields))
        if (f.trimmed().compare(barcodeField.trimmed(), Qt::CaseInsensitive) != 0 && !f.trimmed().isEmpty())
            list << f.trimmed();
    return list.join(QLatin1Char(','));
}
