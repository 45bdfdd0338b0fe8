// The filter rows of the parameter form without the form: kinds,
// operators, the value record, defaults, global rows and clearing.
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/rowcolumns.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"

#include <QtCore/QObject>

namespace filterrows_cpp {

using stat_rowcolumns::str;
using stat_rowcolumns::num;
using stat_rowcolumns::flag;
using stat_rowcolumns::TRowColumn;

// The form's texts: the operators, the connectives and the words of the
// filter description, and the warning of a required row.
QStringList operatorTexts()
{
    // Entries are looked up by the number before the equals sign, not by position, so their order
    // here is free. The numbers themselves are used by operatorNumbers and must match it.
    return {
        QStringLiteral("1=Contains"),      QStringLiteral("2=Not contains"),    QStringLiteral("3=Is not Null"),
        QStringLiteral("4=Is Null"),       QStringLiteral("5=In a range"),      QStringLiteral("6=Out of range"),
        QStringLiteral("7=All values"),    QStringLiteral("10=Query parametres"), QStringLiteral("11=Including"),
        QStringLiteral("12=Excluding"),    QStringLiteral("13=or"),             QStringLiteral("14=Equal"),
        QStringLiteral("15=Not equal"),    QStringLiteral("16=Begins with"),    QStringLiteral("25=Заканчивается на"),
        QStringLiteral("27=от"),           QStringLiteral("28=до"),             QStringLiteral("29=исключая"),
        QStringLiteral("34=Поле %s должно быть заполнено."), QStringLiteral("35=и"),
        QStringLiteral("36=Удалить параметры фильтра '%s' ?"), QStringLiteral("37=Обшие"),
        QStringLiteral("38=с"),            QStringLiteral("39=по"),
        // The update rows of an update query.
        QStringLiteral("8=from"),          QStringLiteral("9=to"),              QStringLiteral("17=Value"),
        QStringLiteral("18=Expression"),   QStringLiteral("19=Clear"),          QStringLiteral("20=Whole table"),
        QStringLiteral("21=Update query"), QStringLiteral("22=Not difined any value for update fields"),
        QStringLiteral("23=Ignore"),       QStringLiteral("24=Updates from multi tables not suppored"),
        // The window's own: the split and active-filter buttons.
        QStringLiteral("26=Отдельные фильтры по дате и времени"), QStringLiteral("30=От..."),
        QStringLiteral("31=До..."),        QStringLiteral("32=Отключить"),      QStringLiteral("33=Динамическая связь"),
    };
}

// The text numbers of each list, in item order (0: the yes or no text).
QList<int> operatorNumbers(TStatOperatorList list)
{
    // Item order carries meaning. The Lookup, Memo, String and Value lists must end with 3 and 4,
    // because PlaceRow drops the last two items for a required row and ClearFilterRows recognises
    // a null test by its place among the last two. String and Value must keep the range at index 0
    // and their plain comparison (16 or 14) at index 2, the two indexes GetDefaultOperator and
    // OpeningOperator return. In Boolean, -1 and -2 are the yes and no texts, which PlaceRow takes
    // from the system constants.
    switch (list) {
    case TStatOperatorList::Lookup: return {11, 12, 3, 4};
    case TStatOperatorList::Boolean: return {7, -1, -2};
    case TStatOperatorList::Memo: return {16, 1, 2, 25, 14, 15, 3, 4};
    case TStatOperatorList::String: return {5, 6, 16, 1, 2, 25, 14, 15, 3, 4};
    case TStatOperatorList::Value: return {5, 6, 14, 15, 3, 4};
    case TStatOperatorList::None: return {};
    }
    return {};
}

// Duration minutes count as a plain integer here, so code that needs to tell them apart asks
// IsDurationRow. Types outside the cases give ftUnknown.
TFieldType kindOfDataType(TDataType type)
{
    switch (type) {
    case dtString: case dtLangString: return ftString;
    case dtDateTime: case dtDate: return ftDateTime;
    case dtTime: return ftTime;
    case dtMoney: return ftCurrency;
    case dtNumeric: case dtCours: case dtTaux: return ftFloat;
    case dtMemo: case dtLangMemo: case dtFmtMemo: return ftMemo;
    case dtBlob: return ftBlob;
    case dtBoolean: case dtBit: return ftBoolean;
    case dtGraphic: return ftGraphic;
    case dtInteger: case dtAutoinc: case dtDurationMinutes: return ftInteger;
    default: return ftUnknown;
    }
}

// The keys of a default: comma or line separated, blanks trimmed.
QStringList splitKeys(const QString &text)
{
    QString t = text;
    // The two-character line end goes first; replacing the single line feed first would leave a
    // carriage return on the key. "1\r\n2" becomes "1,2".
    t.replace(QLatin1String("\r\n"), QLatin1String(",")).replace(QLatin1Char('\n'), QLatin1Char(','));
    return SplitNameList(t, TNameSeparators::Comma);
}

// Makes ACTIVE match the key list in both directions: listed keys are switched on and the others
// off, so an empty list unchecks everything. Keys compare without regard to case. Records already
// in the right state are not edited, and the cursor ends on the first record.
void checkKeys(TOrvClientDataSet *list, const QStringList &keys)
{
    if (!list)
        return;
    for (list->First(); !list->Eof(); list->Next()) {
        const bool on = keys.contains(list->FieldByName(QStringLiteral("KEY"))->AsString(), Qt::CaseInsensitive);
        if (list->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean() == on)
            continue;
        list->Edit();
        list->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(on);
        list->Post();
    }
    list->First();
}

} // namespace filterrows_cpp

bool IsLookupFilterRow(TDataSet *filters)
{
    using namespace filterrows_cpp;
    const QString type = str(filters, "TYPE");
    // Two kinds of row count as lookups: a row of type L, and a parameter (P) whose FTYPE is R.
    // TRowDef keeps them apart as LookupList and LookupParam because clearing treats them
    // differently.
    return type == QLatin1String("L") || (type == QLatin1String("P") && str(filters, "FTYPE") == QLatin1String("R"));
}

// Cuts a line up to its first underscore, but only when that underscore stands before the equals
// sign. "3_NAME=5" gives "NAME=5", while "NAME=A_B" stays whole because its underscore belongs to
// the value. A line without an equals sign is cut at its first underscore too.
QStringList StripNamePrefixes(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const qsizetype us = line.indexOf(QLatin1Char('_'));
        out << (us >= 0 && (eq < 0 || us < eq) ? line.mid(us + 1) : line);
    }
    return out;
}

TStatFilterRows::TStatFilterRows() : owner_(std::make_unique<QObject>()), texts_(std::make_unique<TLC>())
{
    texts_->SetName(QStringLiteral("LC1"));
    texts_->SetConsts(filterrows_cpp::operatorTexts());
}

TStatFilterRows::~TStatFilterRows() = default;

void TStatFilterRows::Bind(TDataSet *filters, TStatReport *header, TDBAccess *access)
{
    filters_ = filters;
    header_ = header;
    access_ = access;
    // Rows placed for the previous table would hold field names and filter ids that mean nothing
    // in the new one, so binding starts from empty. PlaceRow has to run again for the new rows.
    ClearRows();
}

// Gives the metadata of the current row's field. The result is null for rows not of type F, and
// also when there is no access object or the table or field is not found, so callers test it.
TFieldProps *TStatFilterRows::RowField() const
{
    using namespace filterrows_cpp;
    if (!filters_ || str(filters_, "TYPE") != QLatin1String("F"))
        return nullptr;
    return FieldOf(str(filters_, "TABLE_NAME"), str(filters_, "NAME"));
}

TFieldProps *TStatFilterRows::FieldOf(const QString &tableName, const QString &name) const
{
    const TTableProps *table = access_ ? access_->FindTableProps(tableName) : nullptr;
    return table ? table->FindField(name) : nullptr;
}

TFieldType TStatFilterRows::GetValueKind() const
{
    using namespace filterrows_cpp;
    return ValueKindOf(str(filters_, "TYPE"), RowField(), str(filters_, "FTYPE"));
}

// Works from its arguments alone, without the current row. An F row takes its kind from the
// field's data type, and a missing field gives ftUnknown. Other rows go by the first letter of
// FTYPE: "D" gives ftDateTime, and an empty FTYPE gives ftString.
TFieldType TStatFilterRows::ValueKindOf(const QString &type, const TFieldProps *props, const QString &letter)
{
    using namespace filterrows_cpp;
    if (type == QLatin1String("F"))
        return kindOfDataType(props ? props->DataType : dtUnknown);
    // A letter outside the list (or none) makes a string row.
    switch (letter.isEmpty() ? 0 : int(letter.at(0).unicode())) {
    case 'D': return ftDateTime;
    case 'T': return ftTime;
    case 'I': case 'R': case 'M': return ftInteger;
    case 'N': return ftFloat;
    case 'C': return ftCurrency;
    case 'L': return ftBoolean;
    case 'F': return ftMemo;
    default: return ftString;
    }
}

bool TStatFilterRows::isRowOf(TDataType type, const char *letter) const
{
    using namespace filterrows_cpp;
    return IsRowOf(str(filters_, "TYPE"), RowField(), str(filters_, "FTYPE"), type, letter);
}

// An F row is judged by its metadata and ignores ftype; other rows compare the whole FTYPE text
// with the letter. An F row without metadata matches nothing.
bool TStatFilterRows::IsRowOf(const QString &type, const TFieldProps *props, const QString &ftype, TDataType dataType,
                              const char *letter)
{
    if (type == QLatin1String("F"))
        return props && props->DataType == dataType;
    return ftype == QLatin1String(letter);
}

bool TStatFilterRows::IsBooleanRow() const { return isRowOf(dtBoolean, "L"); }

bool TStatFilterRows::IsLookupFilterRow() const { return ::IsLookupFilterRow(filters_); }

bool TStatFilterRows::IsDurationRow() const { return isRowOf(dtDurationMinutes, "M"); }

// P and L rows are ruled out before the kind is asked for, since a P row with FTYPE F also has the
// kind ftMemo but must not get the memo operators.
bool TStatFilterRows::IsMemoRow() const
{
    using namespace filterrows_cpp;
    const QString type = str(filters_, "TYPE");
    return type != QLatin1String("P") && type != QLatin1String("L") && GetValueKind() == ftMemo;
}

bool TStatFilterRows::IsCheckListRow() const
{
    using namespace filterrows_cpp;
    // PlaceRow writes G once it has built the check list, and ShareGlobalRowControls copies it to
    // dependent rows, so this test answers for them without metadata. Before that, the field's own
    // lookup settings decide.
    if (str(filters_, "IN_TYPE") == QLatin1String("G"))
        return true;
    const TFieldProps *props = RowField();
    return props && props->LookupConsistent && !props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty();
}

// The order of the tests decides. Parameters come first and have no operators unless they are
// boolean. Lookups come before the value kinds, so a string field with a check list gets the
// Lookup operators and not the String ones.
TStatOperatorList TStatFilterRows::OperatorList() const
{
    using namespace filterrows_cpp;
    const QString type = str(filters_, "TYPE");
    if (type == QLatin1String("P"))
        return str(filters_, "FTYPE") == QLatin1String("L") ? TStatOperatorList::Boolean : TStatOperatorList::None;
    if (type == QLatin1String("L") || IsCheckListRow())
        return TStatOperatorList::Lookup;
    if (IsBooleanRow())
        return TStatOperatorList::Boolean;
    if (IsMemoRow())
        return TStatOperatorList::Memo;
    return GetValueKind() == ftString ? TStatOperatorList::String : TStatOperatorList::Value;
}

int TStatFilterRows::GetDefaultOperator() const
{
    using namespace filterrows_cpp;
    // A memo row returns to the operator it opens on, whatever the
    // designer's mode says.
    const TStatOperatorList list = OperatorList();
    if (list != TStatOperatorList::String && list != TStatOperatorList::Value)
        return 0;
    // The result is an index into the row's operator list, not a text number. Index 0 is "In a
    // range"; index 2 is "Begins with" for a String list and "Equal" for a Value list. A required
    // row loses items only from the end of its list, so both indexes stay valid.
    return str(filters_, "DEF_FILTER_KIND") == QLatin1String("I") ? 0 : 2;
}

int TStatFilterRows::OpeningOperator() const
{
    using namespace filterrows_cpp;
    const TStatOperatorList list = OperatorList();
    if (list != TStatOperatorList::String && list != TStatOperatorList::Value)
        return 0;
    // Same rule as GetDefaultOperator but read from FILTER_KIND: this is the operator a row starts
    // on, the other the one it returns to when a null test is cleared.
    return str(filters_, "FILTER_KIND") == QLatin1String("I") ? 0 : 2;
}

bool TStatFilterRows::ShowsInDescription() const
{
    using namespace filterrows_cpp;
    return flag(filters_, "SHOW") || (header_ && header_->RunContext == 2) || PreparingDisplay;
}

// Drops everything built by PlaceRow and CreateValueRecord. The field counter restarts, so the
// next field is F1 again. Replacing owner_ destroys the object the check lists were created with
// as owner; the row states that point to those lists are cleared before it.
void TStatFilterRows::ClearRows()
{
    if (values_)
        values_->Close();
    values_.reset();
    fieldDefs_.clear();
    fieldCounter_ = 0;
    placed_.clear();
    placedById_.clear();
    rowDefs_.clear();
    owner_ = std::make_unique<QObject>();
}

// Copies what later passes need from the current filter row, so filters_ must already stand on the
// row that placed belongs to. A null placed leaves the low and high field names unset.
TStatFilterRows::TRowDef TStatFilterRows::currentRowDef(const TPlaced *placed) const
{
    using namespace filterrows_cpp;
    TRowDef d;
    const QString type = str(filters_, "TYPE");
    d.Kind = GetValueKind();
    d.Lookup = IsLookupFilterRow();
    d.LookupList = type == QLatin1String("L");
    d.LookupParam = type == QLatin1String("P") && str(filters_, "FTYPE") == QLatin1String("R");
    d.Hidden = flag(filters_, "HIDDEN");
    d.Required = flag(filters_, "REQUIRED");
    d.DefaultOperator = GetDefaultOperator();
    // Unlike DefaultOperator, this follows DEF_FILTER_KIND whatever the row's operator list is, so
    // it can be 2 even for a Lookup or Boolean row.
    d.ValueDefaultOperator = str(filters_, "DEF_FILTER_KIND") == QLatin1String("I") ? 0 : 2;
    d.DefaultKeys = splitKeys(exprValue(QStringLiteral("DEF_VALUE")));
    d.TableName = str(filters_, "TABLE_NAME");
    d.Split.Name = QStringLiteral("SPLIT") + QString::number(num(filters_, "FILTER_ID"));
    if (placed) {
        d.Low.Name = placed->F1;
        d.High.Name = placed->F2;
    }
    // PlaceRow calls this before the value record exists, when values_ is still null. That is why
    // CreateValueRecord takes the definitions again at its end.
    for (TRowDef::TValueField *f : {&d.Low, &d.High, &d.Split})
        f->Take(values_.get());
    return d;
}

// Rebuilds the cached definitions for the placed rows. It has to run after a change to the F1, F2
// or IN_TYPE columns, to the sharing of rows or to the value record. The scan moves the cursor, so
// the bookmark puts the caller back on its row.
void TStatFilterRows::takeRowDefs()
{
    rowDefs_.clear();
    if (!filters_)
        return;
    const TBookmark at = filters_->GetBookmark();
    for (filters_->First(); !filters_->Eof(); filters_->Next())
        if (const TPlaced *placed = placedOfCurrent())
            rowDefs_.insert(filterrows_cpp::num(filters_, "FILTER_ID"), currentRowDef(placed));
    if (filters_->BookmarkValid(at))
        filters_->GotoBookmark(at);
}

// Falls back to reading the current row when the id has no cached definition, so the caller must
// have filters_ on that same row.
TStatFilterRows::TRowDef TStatFilterRows::rowDef(int filterId, const TPlaced *placed) const
{
    const auto it = rowDefs_.constFind(filterId);
    return it != rowDefs_.constEnd() ? it.value() : currentRowDef(placed);
}

// Several ids can lead to the same entry once global rows are shared. The pointer goes into
// placed_, so it should not be kept across PlaceRow or ClearRows.
TStatFilterRows::TPlaced *TStatFilterRows::placedOf(int filterId)
{
    const auto it = placedById_.constFind(filterId);
    return it == placedById_.constEnd() ? nullptr : &placed_[it.value()];
}

// Reads a "name=value" line from the row's EXPR text; the first matching name wins. The name is
// trimmed and compared without case, but the value is returned as it stands, so "LOCKED= 1" gives
// " 1" and fails a comparison with "1". A missing name and an empty value both give an empty
// string.
QString TStatFilterRows::exprValue(const QString &name) const
{
    for (const QString &line : filterrows_cpp::str(filters_, "EXPR").split(QLatin1Char('\n'))) {
        const QString l = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq > 0 && l.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return QString();
}

// Only queues a definition; the field comes into being in CreateValueRecord. Names run F1, F2, F3
// and so on across all rows, so the filter row's column F1 may well hold "F7". Times are stored as
// date-times and memos as strings, and a string gets a size of at least 1.
QString TStatFilterRows::defineField(TFieldType kind, int size, const QString &label, const QString &mask)
{
    const QString name = QLatin1Char('F') + QString::number(++fieldCounter_);
    TFieldType type = kind;
    if (kind == ftTime)
        type = ftDateTime;
    if (kind == ftMemo)
        type = ftString;
    fieldDefs_.append({name, type, type == ftString ? qMax(size, 1) : 0, label, mask});
    return name;
}

// Works on the current filter row and must run before CreateValueRecord, which builds its fields
// from the definitions gathered here. A hidden row is still registered, but with no operators and
// no value fields.
void TStatFilterRows::PlaceRow()
{
    using namespace filterrows_cpp;
    TPlaced row;
    row.FilterId = num(filters_, "FILTER_ID");
    const QString type = str(filters_, "TYPE");
    const bool hidden = flag(filters_, "HIDDEN");
    if (!hidden) {
        TStatFilterRowState &st = row.State;
        st.List = OperatorList();
        const bool required = flag(filters_, "REQUIRED");
        QList<int> numbers = operatorNumbers(st.List);
        // A required row may not be left open. Boolean loses "All values", leaving Yes and No; the
        // other lists lose the two null tests, so a Value row goes from 5, 6, 14, 15, 3, 4 to 5,
        // 6, 14, 15.
        if (required && st.List == TStatOperatorList::Boolean)
            numbers.removeFirst();
        else if (required && numbers.size() > 2)
            numbers = numbers.mid(0, numbers.size() - 2);
        for (int n : numbers) {
            if (n == -1 || n == -2)
                st.Operators << GetOrvLocalData()->System->GetConstByName(n == -1 ? QStringLiteral("Yes")
                                                                                   : QStringLiteral("No"));
            else
                st.Operators << texts_->GetConst(n);
        }
        st.Operator = OpeningOperator();
        st.OperatorLocked = exprValue(QStringLiteral("OP_LOCKED")) == QLatin1String("1");
        st.LookupLocked = exprValue(QStringLiteral("LOCKED")) == QLatin1String("1");

        const TFieldType kind = GetValueKind();
        const QString title = str(filters_, "TITLE");
        QString mask;
        if (kind == ftDateTime) {
            const QString alias = str(filters_, "ALIAS");
            // The loop does not stop at a match, so the last mask given for the alias wins. Taking
            // everything after the first equals sign keeps further equals signs in the mask.
            // Without such a mask, one is made from the year and time flags if either is set.
            for (const QString &line : header_ ? header_->EditMasks : QStringList())
                if (line.section(QLatin1Char('='), 0, 0).compare(alias, Qt::CaseInsensitive) == 0 && !alias.isEmpty())
                    mask = line.section(QLatin1Char('='), 1);
            if (mask.isEmpty() && (flag(filters_, "YEAR4") || flag(filters_, "USE_TIME")))
                mask = MakeDateEditMask(flag(filters_, "YEAR4"), flag(filters_, "USE_TIME"));
        }
        const TFieldProps *props = RowField();
        // The size matters only for string and memo rows, as defineField stores 0 for the other
        // kinds.
        const int size = type == QLatin1String("E")   ? 30
                         : type == QLatin1String("P") ? 100
                         : kind == ftMemo             ? 250
                                                      : (props ? props->Size : 30);
        if (type == QLatin1String("L")) {
            // A multi-select lookup holds keys, no value field.
        } else if (type == QLatin1String("F") && IsCheckListRow()) {
            // The list is created before IN_TYPE is written, while the row's metadata still
            // decides. The G stored after it keeps the row a check list row from then on.
            st.CheckList = CreateLookupDataSet(access_, RowField(), owner_.get());
            filters_->Edit();
            filters_->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QStringLiteral("G"));
            filters_->Post();
        } else if (type == QLatin1String("P") || kind == ftBoolean || kind == ftMemo) {
            // Parameters, booleans and memos have a single value, so F2 stays empty. The remaining
            // rows get two fields for the low and high end of a range.
            row.F1 = defineField(kind, size, title, mask);
        } else {
            row.F1 = defineField(kind, size, title, mask);
            row.F2 = defineField(kind, size, title, mask);
        }
        // The split flag is named after the filter id, not by the counter, so currentRowDef can
        // form the same name without having it stored. For filter 12 it is "SPLIT12".
        if (flag(filters_, "USE_TIME") && type != QLatin1String("P"))
            fieldDefs_.append({QStringLiteral("SPLIT") + QString::number(row.FilterId), ftBoolean, 0, title, QString()});
        // The names are written even when empty, so a row without value fields keeps no names from
        // an earlier placing.
        filters_->Edit();
        filters_->FieldByName(QStringLiteral("F1"))->SetAsString(row.F1);
        filters_->FieldByName(QStringLiteral("F2"))->SetAsString(row.F2);
        filters_->Post();
    }
    // The size is read before the append, so it is the index the new entry will have.
    placedById_.insert(row.FilterId, int(placed_.size()));
    placed_.append(row);
    rowDefs_.insert(row.FilterId, currentRowDef(&placed_.last()));
}

// Lets rows with a GLOBAL_ID use the value fields and state of that global row. The global rows
// are collected in a pass of their own, since a dependent row may come before its global row in
// the table. Run it after the rows are placed, as it copies the names PlaceRow wrote.
void TStatFilterRows::ShareGlobalRowControls()
{
    using namespace filterrows_cpp;
    QHash<int, std::pair<QString, QString>> globals;
    QHash<int, QString> inTypes;
    for (filters_->First(); !filters_->Eof(); filters_->Next())
        if (flag(filters_, "GLOBAL")) {
            const int id = num(filters_, "FILTER_ID");
            globals.insert(id, {str(filters_, "F1"), str(filters_, "F2")});
            inTypes.insert(id, str(filters_, "IN_TYPE"));
        }
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const QString type = str(filters_, "TYPE");
        const int global = num(filters_, "GLOBAL_ID");
        // Global rows themselves, rows whose global row is not in the table, and types other than
        // F, L and E (parameters among them) keep their own fields.
        if (flag(filters_, "GLOBAL") || !globals.contains(global) ||
            !(type == QLatin1String("F") || type == QLatin1String("L") || type == QLatin1String("E")))
            continue;
        filters_->Edit();
        filters_->FieldByName(QStringLiteral("F1"))->SetAsString(globals.value(global).first);
        filters_->FieldByName(QStringLiteral("F2"))->SetAsString(globals.value(global).second);
        filters_->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(inTypes.value(global));
        filters_->Post();
        const int own = num(filters_, "FILTER_ID");
        if (placedById_.contains(global)) {
            // The row reads the global row's state from now on.
            placedById_.insert(own, placedById_.value(global));
        }
    }
    // The cached definitions still name the rows' own fields, so they are taken again with the
    // shared ones.
    takeRowDefs();
    filters_->First();
}

// Builds a data set with a single record in which the values of all rows sit side by side, one
// column per queued field. It needs the rows to be placed first, and ApplyDefaultValues needs this
// record. Without queued fields values_ stays null, which the other methods test for.
void TStatFilterRows::CreateValueRecord()
{
    if (fieldDefs_.isEmpty()) {
        takeRowDefs();
        return;
    }
    values_ = std::make_unique<TOrvClientDataSet>();
    values_->SetName(QStringLiteral("TValues"));
    for (const TFieldDef &d : fieldDefs_)
        values_->FieldDefs().Add(d.Name, d.Type, d.Size);
    values_->SetLogChanges(false);
    values_->CreateDataSet();
    for (const TFieldDef &d : fieldDefs_) {
        TField *f = values_->FieldByName(d.Name);
        f->SetDisplayLabel(d.Label);
        if (!d.Mask.isEmpty())
            f->SetEditMask(d.Mask);
    }
    // Time rows are kept as date-times shown as times; duration rows hold
    // minutes shown and typed as days, hours and minutes.
    for (const TPlaced &p : placed_) {
        // The kind helpers read the current filter row, so the table has to be moved to the placed
        // row before they are asked.
        if (!locate(p.FilterId))
            continue;
        const bool time = GetValueKind() == ftTime;
        const bool duration = !time && IsDurationRow();
        for (const QString &name : {p.F1, p.F2}) {
            if (name.isEmpty())
                continue;
            if (time)
                SetupTimeField(values_->FieldByName(name));
            else if (duration)
                dmDurationData()->BindField(values_->FieldByName(name));
        }
    }
    if (access_)
        SetupFieldsDisplay(access_, values_.get());
    // The one record starts blank; later edits change it in place.
    values_->Append();
    values_->Post();
    takeRowDefs();
}

// Moves the filter table's cursor and does not restore it. Helpers that read the current row then
// speak of this one.
bool TStatFilterRows::locate(int filterId)
{
    return filters_->Locate(QStringLiteral("FILTER_ID"), filterId, {});
}

TStatFilterRowState *TStatFilterRows::State(int filterId)
{
    const auto it = placedById_.constFind(filterId);
    return it == placedById_.constEnd() ? nullptr : &placed_[it.value()].State;
}

// Turns an operator index into the stored value. With three operators, 0 clears the field, 1
// stores true and 2 stores false; with two, the index shifts by one, so 0 stores true and 1 false.
// With post false the record is left in edit and the caller has to post it.
void TStatFilterRows::storeBoolean(TPlaced &row, int index, bool post)
{
    if (!values_ || row.F1.isEmpty())
        return;
    TField *f = values_->FindField(row.F1);
    if (!f)
        return;
    // A list without "All values" starts at Yes.
    const bool all = row.State.Operators.size() == 3;
    const int choice = all ? index : index + 1;
    values_->Edit();
    if (choice <= 0)
        f->Clear();
    else
        f->SetAsBoolean(choice == 1);
    if (post)
        values_->Post();
}

void TStatFilterRows::SetOperator(int filterId, int index)
{
    if (TPlaced *row = placedOf(filterId))
        setOperator(*row, index, true);
}

// For a boolean row the operator is the value, so the choice is written to the record too. Other
// rows change only their state.
void TStatFilterRows::setOperator(TPlaced &row, int index, bool post)
{
    row.State.Operator = index;
    if (row.State.List == TStatOperatorList::Boolean)
        storeBoolean(row, index, post);
}

// Fills the placed, visible rows with their defaults. It runs after CreateValueRecord, because
// without the record the defaults that belong in value fields are skipped. It leaves the filter
// table on another row than before.
void TStatFilterRows::ApplyDefaultValues()
{
    using namespace filterrows_cpp;
    for (TPlaced &row : placed_) {
        if (!locate(row.FilterId) || flag(filters_, "HIDDEN"))
            continue;
        const QString type = str(filters_, "TYPE");
        const bool required = flag(filters_, "REQUIRED");
        const QString def = str(filters_, "DEF_VALUE");
        TField *f = values_ && !row.F1.isEmpty() ? values_->FindField(row.F1) : nullptr;
        if (type == QLatin1String("P") && !def.isEmpty()) {
            if (row.State.List == TStatOperatorList::Boolean) {
                // A required row has no "All values" item, so its Yes and No sit one place lower.
                // "F" means No and other non-empty text means Yes: for an optional row "F" gives
                // index 2, for a required one index 1.
                const int no = required ? 1 : 2, yes = required ? 0 : 1;
                SetOperator(row.FilterId, def == QLatin1String("F") ? no : yes);
            } else if (f) {
                // A default that does not read as the row's type leaves the
                // value empty.
                values_->Edit();
                try {
                    f->SetAsString(def);
                } catch (const std::exception &) {
                    f->Clear();
                }
                values_->Post();
            }
        }
        // The opening index 0 already shows Yes, but the value field is still empty; setting the
        // operator stores the matching true.
        if ((type == QLatin1String("F") || type == QLatin1String("E")) && required &&
            row.State.List == TStatOperatorList::Boolean)
            SetOperator(row.FilterId, 0);
        // This DEF_VALUE is a line inside EXPR and holds keys, unlike the DEF_VALUE column read
        // above, which holds a parameter's value.
        const QStringList keys = splitKeys(exprValue(QStringLiteral("DEF_VALUE")));
        if (row.State.CheckList) {
            checkKeys(row.State.CheckList, keys);
        } else if (type == QLatin1String("L")) {
            row.State.LookupKeys = keys;
            // Codes serve only as a fallback: if default keys are given, DEF_CODE is ignored.
            row.State.LookupCodes = keys.isEmpty() ? splitKeys(exprValue(QStringLiteral("DEF_CODE"))) : QStringList();
        }
    }
}

// Index 0 gives the low or single value field, other indexes the high one. The first row with the
// alias decides, even if it has no such field, and then the result is null. The search leaves
// filters_ on the row found.
TField *TStatFilterRows::GetParamValueField(const QString &alias, int index)
{
    using namespace filterrows_cpp;
    if (!filters_ || !values_)
        return nullptr;
    for (filters_->First(); !filters_->Eof(); filters_->Next())
        if (str(filters_, "ALIAS").compare(alias, Qt::CaseInsensitive) == 0) {
            const QString name = str(filters_, index == 0 ? "F1" : "F2");
            return name.isEmpty() ? nullptr : values_->FindField(name);
        }
    return nullptr;
}

// Empties the values but keeps the rows and most operators. applyingSet affects only check lists:
// they are then left fully unchecked instead of returning to their default keys.
void TStatFilterRows::ClearFilterRows(bool applyingSet)
{
    using namespace filterrows_cpp;
    if (values_) {
        // A pending edit is cancelled before the record is replaced. Deleting it and appending a
        // new one blanks all value columns at once, split flags included.
        if (values_->State() == dsEdit || values_->State() == dsInsert)
            values_->Cancel();
        if (!values_->IsEmpty())
            values_->Delete();
        values_->Append();
        values_->Post();
    }
    // One pass over the table (no search per row), the value record held
    // in one edit for the boolean rows' choices.
    if (values_)
        values_->Edit();
    const TRowColumn filterId(filters_, "FILTER_ID");
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const int id = filterId.num();
        // Rows that share a global row reach the same entry here, each with its own definition, so
        // the shared state is reset once per row.
        TPlaced *placed = placedOf(id);
        if (!placed)
            continue;
        const TRowDef def = rowDef(id, placed);
        if (def.Hidden)
            continue;
        TPlaced &row = *placed;
        TStatFilterRowState &st = row.State;
        if (st.List != TStatOperatorList::None) {
            // A null test is one of the last two operators: in a Value list of six, index 4 or 5.
            // Such a row would go on filtering with empty values, so it returns to its default
            // operator, while a row on "Equal" stays there. Required rows are left out because
            // their lists have no null tests.
            const bool nullTest = !def.Required && st.Operators.size() > 2 && st.List != TStatOperatorList::Boolean &&
                                  st.Operator >= st.Operators.size() - 2;
            // Index 0 clears an optional row's value and stores true for a required one. The
            // record is not posted here, since it is held in edit for the whole pass.
            if (st.List == TStatOperatorList::Boolean)
                setOperator(row, 0, false);
            else if (nullTest)
                setOperator(row, def.DefaultOperator, false);
            if (Controls)
                Controls->OperatorChanged(row.FilterId, st.Operator);
        }
        if (st.CheckList) {
            checkKeys(st.CheckList, applyingSet ? QStringList() : def.DefaultKeys);
            if (Controls)
                Controls->CheckListChanged(row.FilterId);
        }
        if (def.LookupList) {
            // Default keys come back only when the user cannot change the lookup or must fill it;
            // otherwise the row is left without keys.
            st.LookupKeys = !def.DefaultKeys.isEmpty() && (st.LookupLocked || def.Required) ? def.DefaultKeys
                                                                                              : QStringList();
            if (Controls)
                Controls->LookupKeysChanged(row.FilterId);
        }
        st.ActiveFilterDown = false;
        st.ActiveFilter1.clear();
        st.ActiveFilter2.clear();
        if (Controls)
            Controls->ActiveFilterReleased(row.FilterId);
        if (def.LookupParam) {
            st.LookupKeys.clear();
            if (Controls)
                Controls->LookupKeysChanged(row.FilterId);
        }
    }
    // Ends the edit opened before the loop, so the boolean choices are posted together.
    if (values_ && (values_->State() == dsEdit || values_->State() == dsInsert))
        values_->Post();
    if (Controls) {
        Controls->ClearComposedFilter();
        Controls->ClearManualFilter();
        Controls->ClearRunParameters();
    }
}

// Takes the group and column switches from the settings and returns the saved input order. The
// current options serve as defaults, so a missing entry changes nothing, while a stored number
// other than 1 switches the option off. Without a header only the order is read.
QStringList TStatFilterRows::ReadInputOrder(TIniFileFake &settings)
{
    const QString appearance = QStringLiteral("APPEARANCE");
    if (header_) {
        TStatReportRunOptions &o = header_->RunOptions;
        o.ShowGroups = settings.ReadInteger(appearance, QStringLiteral("GROUPS"), o.ShowGroups ? 1 : 0) == 1;
        o.ShowColumns = settings.ReadInteger(appearance, QStringLiteral("COLUMNS"), o.ShowColumns ? 1 : 0) == 1;
    }
    TStringList lines;
    settings.ReadSectionValues(QStringLiteral("INPUTORDER"), &lines);
    return StripNamePrefixes(lines.ToStringList());
}
