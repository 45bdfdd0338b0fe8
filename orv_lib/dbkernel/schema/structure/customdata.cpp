/*
 * Moves labels and lookup values between the name=value lines of the engine's CUSTOM texts and
 * flat rows that can be edited. Load splits each stored text into four language parts and builds
 * the row lists, PostLookupRow checks and changes lookup rows, and Apply joins the parts again and
 * writes them back. The engine stays untouched until Apply. Rows find their way back by column
 * name, by link id or, for the table's two labels, by position, so Load must come first and these
 * keys must not change before Apply.
 */
#include "orv_lib/dbkernel/schema/structure/customdata.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/rtl/classes.h"

namespace customdata_cpp {

QStringList commaList(const QString &text)
{
    // Splitting goes through the string list's comma-text form, not a plain split, so an item that
    // was quoted because it holds a comma comes back whole. commaText writes the same form.
    TStringList l;
    l.SetCommaText(text);
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        out << l.Get(i);
    return out;
}

QString commaText(const QStringList &items)
{
    TStringList l;
    for (const QString &s : items)
        l.Add(s);
    return l.CommaText();
}

// Applies edit to the lines of text; true (and text replaced) when the
// lines changed.
template <typename Edit> bool editLines(QString &text, Edit edit)
{
    TStringList lines;
    lines.SetText(text);
    // The comparison uses the text as the list itself writes it, so a mere difference in line
    // endings does not count as a change.
    const QString before = lines.Text();
    edit(lines);
    if (lines.Text() == before)
        return false;
    text = lines.Text();
    return true;
}

} // namespace customdata_cpp

TCustomDataModel::TCustomDataModel(TTableStructEngine *engine, TDBAccess *access) : engine_(engine), access_(access) {}

QStringList TCustomDataModel::SplitText(const QString &stored) const
{
    QStringList parts;
    // Without an access the language markers cannot be read, so the whole text becomes part 1 and
    // the other three stay empty.
    for (int lang = 1; lang <= 4; ++lang)
        parts << (access_ ? access_->GetLangTextStrict(stored, lang) : lang == 1 ? stored : QString());
    return parts;
}

// Empty values do not count as different: "Nom", "", "Nom", "" gives plain "Nom", while "Nom", "",
// "Name", "" gives marker 1 with "Nom" followed by marker 3 with "Name".
QString TCustomDataModel::JoinTexts(const QStringList &values)
{
    QString single;
    bool differ = false;
    for (const QString &v : values) {
        if (v.isEmpty())
            continue;
        if (single.isEmpty())
            single = v;
        else if (v != single)
            differ = true;
    }
    if (!differ)
        return single;
    QString joined;
    for (int lang = 1; lang <= 4 && lang <= values.size(); ++lang)
        if (!values[lang - 1].trimmed().isEmpty())
            joined += TDBAccess::LangMarker(lang) + values[lang - 1];
    return joined;
}

void TCustomDataModel::Load()
{
    using namespace customdata_cpp;
    if (!engine_)
        RaiseDBKernelError(QStringLiteral("Cannot load: not assigned table source."));
    TableRows.clear();
    FieldRows.clear();
    LookRows.clear();
    LinkRows.clear();

    TStringList table;
    table.SetText(engine_->TableRow.CUSTOM);
    TCustomTextRow label;
    // Apply reads these two rows by position, the label at 0 and the multi label at 1, so their
    // order is fixed.
    label.FIELD_NAME = QStringLiteral("Label");
    label.VAL = SplitText(table.Values(QStringLiteral("Label")));
    StatHidden = table.Values(QStringLiteral("StatHidden")) == QLatin1String("1");
    TCustomTextRow multi;
    multi.FIELD_NAME = QStringLiteral("Multi Label");
    multi.VAL = SplitText(table.Values(QStringLiteral("MultiLabel")));
    TableRows << label << multi;

    // Rows follow the ORDER positions, not the storage order. Hidden columns get no row, so Apply
    // does not look for them.
    for (int at : engine_->FieldOrder()) {
        const TStructFieldRow &src = engine_->FieldRows[at];
        if (src.HIDDEN)
            continue;
        TStringList custom;
        custom.SetText(src.CUSTOM);
        TCustomTextRow row;
        row.FIELD_NAME = src.NEW_NAME;
        row.DATATYPE = src.DATATYPE;
        row.SIZE = src.SIZE;
        row.VAL = SplitText(custom.Values(QStringLiteral("Label")));
        FieldRows << row;
        if (custom.IndexOfName(QStringLiteral("LookupKeys")) < 0)
            continue;
        const QStringList keys = commaList(custom.Values(QStringLiteral("LookupKeys")));
        const QStringList values = commaList(custom.Values(QStringLiteral("LookupValues")));
        // Keys and values are paired by position. When there are fewer values than keys, the
        // remaining keys keep four empty texts; surplus values are ignored.
        for (qsizetype k = 0; k < keys.size(); ++k) {
            TCustomTextRow look;
            look.FIELD_NAME = src.NEW_NAME;
            look.KEY = keys[k];
            if (k < values.size())
                look.VAL = SplitText(values[k]);
            LookRows << look;
        }
    }

    for (const TStructLinkRow &src : engine_->LinkRows) {
        TStringList custom;
        custom.SetText(src.CUSTOM);
        TCustomTextRow row;
        row.FIELD_NAME = src.REFERENCE;
        // The link id is what Apply matches on; the referencing columns in FIELD_NAME only label
        // the row.
        row.LINK_ID = src.LINK_ID;
        row.VAL = SplitText(custom.Values(QStringLiteral("Label")));
        LinkRows << row;
    }
}

QList<TCustomTextRow> TCustomDataModel::LookupRowsOf(const QString &field) const
{
    QList<TCustomTextRow> rows;
    for (const TCustomTextRow &r : LookRows)
        if (r.FIELD_NAME == field)
            rows << r;
    return rows;
}

bool TCustomDataModel::LookupSwitchEnabled(int fieldRow) const
{
    const TCustomTextRow &f = FieldRows[fieldRow];
    // A column that already has lookup rows answers false. For a string column the limit is
    // strict: size 4 qualifies, size 5 does not.
    return LookupRowsOf(f.FIELD_NAME).isEmpty() &&
           (f.DATATYPE == dtInteger || (f.DATATYPE == dtString && f.SIZE < 5));
}

// All checks come before the list is touched, so a refused row leaves LookRows as it was. A
// negative position appends; any other must be an existing index into LookRows, not into the rows
// of this column.
void TCustomDataModel::PostLookupRow(int fieldRow, const TCustomTextRow &row, int at)
{
    const TCustomTextRow &f = FieldRows[fieldRow];
    if (row.KEY.isEmpty())
        RaiseDBKernelError(QStringLiteral("Lookup key is empty."));
    if (f.DATATYPE == dtInteger)
        StrToInt(row.KEY);
    else if (row.KEY.size() > f.SIZE)
        RaiseDBKernelError(QStringLiteral("Key too long: max length is %1 characters.").arg(f.SIZE));
    TCustomTextRow posted = row;
    // The column name is taken from the field row whatever the caller filled in, because
    // LookupRowsOf finds the rows by it.
    posted.FIELD_NAME = f.FIELD_NAME;
    if (at >= 0)
        LookRows[at] = posted;
    else
        LookRows << posted;
}

void TCustomDataModel::Apply()
{
    using namespace customdata_cpp;
    if (!engine_)
        return;
    editLines(engine_->TableRow.CUSTOM, [this](TStringList &l) {
        l.SetValue(QStringLiteral("StatHidden"), StatHidden ? QStringLiteral("1") : QString());
        // value() yields an empty row when the list is short, so without an earlier Load the
        // stored labels would be overwritten with empty texts.
        l.SetValue(QStringLiteral("Label"), JoinTexts(TableRows.value(0).VAL));
        l.SetValue(QStringLiteral("MultiLabel"), JoinTexts(TableRows.value(1).VAL));
    });

    for (const TCustomTextRow &row : FieldRows) {
        for (TStructFieldRow &src : engine_->FieldRows) {
            // The name compared is NEW_NAME as it was at Load; a column renamed in between is not
            // found and keeps its old CUSTOM text.
            if (src.NEW_NAME != row.FIELD_NAME)
                continue;
            editLines(src.CUSTOM, [&](TStringList &l) {
                l.SetValue(QStringLiteral("Label"), JoinTexts(row.VAL));
                const bool hadKeys = l.IndexOfName(QStringLiteral("LookupKeys")) >= 0;
                const QList<TCustomTextRow> looks = LookupRowsOf(row.FIELD_NAME);
                if (!looks.isEmpty() || !hadKeys) {
                    QStringList keys, values;
                    // Keys and values are collected in the same pass, which keeps both lists
                    // equally long and in the order Load pairs them.
                    for (const TCustomTextRow &look : looks) {
                        keys << look.KEY;
                        values << JoinTexts(look.VAL);
                    }
                    l.SetValue(QStringLiteral("LookupKeys"), commaText(keys));
                    l.SetValue(QStringLiteral("LookupValues"), commaText(values));
                } else {
                    l.SetValue(QStringLiteral("LookupKeys"), QString());
                    l.SetValue(QStringLiteral("LookupValues"), QString());
                }
            });
            break;
        }
    }

    for (const TCustomTextRow &row : LinkRows)
        for (TStructLinkRow &src : engine_->LinkRows)
            if (src.LINK_ID == row.LINK_ID) {
                editLines(src.CUSTOM, [&](TStringList &l) { l.SetValue(QStringLiteral("Label"), JoinTexts(row.VAL)); });
                break;
            }
}
