// The active filters the filter rows are offered: the table of entries,
// taking an entry's value into a row, the required rows and resolving a
// request parameter from the entries.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/rowcolumns.h"

namespace activefiltervalues_cpp {

using stat_rowcolumns::str;
using stat_rowcolumns::flag;
bool holdsValue(TField *f) { return FieldHasText(f); }

// Positions atf on the first (or last) entry whose column equals value
// (case ignored); false when none.
bool seek(TDataSet *atf, const char *column, const QString &value, bool last = false)
{
    // Columns such as FieldOrigin stay unset in some entries; a blank value would match those, so
    // it counts as not found.
    if (value.isEmpty())
        return false;
    // The scan moves the table's cursor even when it fails, so callers may read the current entry
    // only after true. With last set it runs to the end and then returns to the remembered record.
    TField *f = atf->FieldByName(QString::fromLatin1(column));
    int found = -1;
    for (atf->First(); !atf->Eof(); atf->Next())
        if (f->AsString().compare(value, Qt::CaseInsensitive) == 0) {
            found = atf->RecNo();
            if (!last)
                return true;
        }
    if (found < 0)
        return false;
    atf->SetRecNo(found);
    return true;
}

// The value made unique among the entries' column by a blank and a number.
QString unique(TDataSet *atf, const char *column, const QString &value)
{
    // With "Price" and "Price 1" taken, the result is "Price 2". An empty value comes back
    // unchanged, because seek does not match it.
    QString out = value;
    for (int n = 1;; ++n) {
        if (!seek(atf, column, out))
            return out;
        out = value + QLatin1Char(' ') + QString::number(n);
    }
}

} // namespace activefiltervalues_cpp

// Creates the entry table on first use. Its PFIELD column holds positions in atfSources_, so the
// two are started together: a new table with old sources would point at the wrong fields.
TOrvClientDataSet *TStatFilterRows::ActiveFilters()
{
    if (atf_)
        return atf_.get();
    atf_ = std::make_unique<TOrvClientDataSet>();
    atf_->SetName(QStringLiteral("ATF"));
    const struct {
        const char *Name;
        TFieldType Type;
        int Size;
    } columns[] = {{"ALIAS", ftString, 255},    {"TITLE", ftString, 255},      {"PFIELD", ftInteger, 0},
                   {"FP", ftInteger, 0},        {"PARENT", ftString, 30},      {"FTYPE", ftInteger, 0},
                   {"PrmAlias", ftString, 255}, {"PrmTitle", ftString, 255},   {"FieldOrigin", ftString, 70},
                   {"ListIDS", ftMemo, 0}};
    for (const auto &c : columns)
        atf_->FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
    atf_->SetLogChanges(false);
    atf_->CreateDataSet();
    atfSources_.clear();
    return atf_.get();
}

void TStatFilterRows::AddActiveFilter(TField *source, const QString &name, const QString &parent,
                                      const QString &title, TFieldType kind)
{
    appendActiveFilter(source, name, parent, title, kind, QString());
}

// Adds one entry and leaves the table positioned on it, which RefreshActiveFilters uses to read
// back the final title. Alias and title are made unique separately, so their numbers can differ.
// This happens before Append because the search moves the cursor.
void TStatFilterRows::appendActiveFilter(TField *source, const QString &name, const QString &parent,
                                         const QString &title, TFieldType kind, const QString &listIds)
{
    using namespace activefiltervalues_cpp;
    TOrvClientDataSet *atf = ActiveFilters();
    const QString alias = unique(atf, "ALIAS", name);
    const QString shown = unique(atf, "TITLE", title);
    QString origin;
    // The origin, "table.field", is known only for a field of a database cache that has properties
    // for it; other entries leave FieldOrigin unset and cannot be found by it.
    if (auto *cache = source ? dynamic_cast<TDBCache *>(source->DataSet()) : nullptr)
        if (TFieldProps *props = cache->FindFieldProps(source->FieldName()))
            origin = props->TableName + QLatin1Char('.') + props->FieldName;
    // Appended before PFIELD is written, so the stored size is a position counted from 1: the
    // first source gets 1. The guarded pointer turns null when its field is destroyed.
    atfSources_.append(QPointer<TField>(source));
    atf->Append();
    atf->FieldByName(QStringLiteral("ALIAS"))->SetAsString(alias);
    atf->FieldByName(QStringLiteral("TITLE"))->SetAsString(shown);
    atf->FieldByName(QStringLiteral("PFIELD"))->SetAsInteger(int(atfSources_.size()));
    atf->FieldByName(QStringLiteral("FTYPE"))->SetAsInteger(int(kind));
    atf->FieldByName(QStringLiteral("PARENT"))->SetAsString(parent);
    atf->FieldByName(QStringLiteral("PrmAlias"))->SetAsString(SpacesToUnderscores(alias));
    atf->FieldByName(QStringLiteral("PrmTitle"))->SetAsString(SpacesToUnderscores(shown));
    if (!origin.isEmpty())
        atf->FieldByName(QStringLiteral("FieldOrigin"))->SetAsString(origin);
    if (!listIds.isEmpty())
        atf->FieldByName(QStringLiteral("ListIDS"))->SetAsString(listIds);
    atf->Post();
}

// Judges the entry atf_ stands on. A lookup row takes entries whose PARENT is its table; another
// row takes entries without a parent whose field type equals its value kind exactly.
bool TStatFilterRows::fitsRow(bool lookupRow, const QString &tableName, int kind)
{
    const QString parent = atf_->FieldByName(QStringLiteral("PARENT"))->AsString();
    if (lookupRow)
        return parent.compare(tableName, Qt::CaseInsensitive) == 0;
    return parent.isEmpty() && atf_->FieldByName(QStringLiteral("FTYPE"))->AsInteger() == kind;
}

// Rebuilds the entries from scratch, then walks the filter rows to set AF_EXISTS and drop chosen
// names that no longer exist. It leaves the cursors of both tables moved, so callers must not rely
// on the earlier current row.
void TStatFilterRows::RefreshActiveFilters()
{
    using namespace activefiltervalues_cpp;
    // ActiveFilters returns an existing table as it is, so without the reset the new entries would
    // be added to the old ones.
    atf_.reset();
    AnyActiveFilter = false;
    if (!filters_)
        return;
    TOrvClientDataSet *atf = ActiveFilters();
    // A collector that returns true has supplied the entries itself; the shared set is read only
    // without a collector or when it returns false.
    if (!CollectActiveFilters || !CollectActiveFilters(*this)) {
        // In these two cases fields without a value are offered too; otherwise an empty field
        // gives no entry.
        const bool valueless = (header_ && header_->Kind == 2) || DrillDown;
        if (TActiveFiltersSet *set = FindActiveFiltersSet())
            for (int i = 0; i < set->GetCount(); ++i) {
                TOrvClientDataSet *data = set->GetDataSet(i);
                TField *field = data ? data->FindField(set->GetFieldName(i)) : nullptr;
                // The data set held as ResultCache is left out even when its fields have values.
                if (!field || (!valueless && !holdsValue(field)) || data == ResultCache)
                    continue;
                // The table a reference's value names.
                QString parent;
                if (auto *cache = dynamic_cast<TDBCache *>(data)) {
                    QString buffer;
                    try {
                        GetActiveFilterDisplayText(
                            cache, set->GetFieldName(i), buffer,
                            [&](void *, TField *, QString &, const QString &text, const QString &) { parent = text; },
                            nullptr, QString(), QString());
                    } catch (const Exception &) {
                        // A failed lookup of the display text does not lose the entry: it is
                        // offered without a parent, and so only to rows that are not lookups.
                        parent.clear();
                    }
                }
                AddActiveFilter(field, set->GetName(i), parent, set->GetTitle(i), field->DataType());
            }
    }
    QStringList titles;
    for (atf->First(); !atf->Eof(); atf->Next())
        titles << str(atf, "TITLE");
    const QString marker = QStringLiteral(".$CURRENT_SELECTION$");
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        TPlaced *row = placedOfCurrent();
        const bool lookupRow = IsLookupFilterRow();
        const QString tableName = str(filters_, "TABLE_NAME");
        // A row of IN_TYPE "L" whose lookup is locked counts as having no candidates, even if
        // entries fit it. A current selection, checked next, can still set this to true.
        bool exists = !ActiveFilterCandidates().isEmpty() &&
                      !(str(filters_, "IN_TYPE") == QLatin1String("L") && row && row->State.LookupLocked);
        QString keys;
        if (lookupRow && CurrentSelection && CurrentSelection(tableName, keys)) {
            const TTableProps *props = access_ ? access_->FindTableProps(tableName) : nullptr;
            const QString title = (props ? props->GetLabel() : tableName) + QLatin1Char('.') +
                                  GetOrvLocalData()->System->GetConstByName(QStringLiteral("CurSelection"));
            // The entry is the row's own: its PARENT is the row's table.
            appendActiveFilter(atf->FieldByName(QStringLiteral("ListIDS")), tableName + marker, tableName, title,
                               ftMemo, keys);
            // Read back from the table, because the title may have received a number: a second row
            // on the same table gets one ending in " 1".
            titles << str(atf, "TITLE");
            exists = true;
        }
        // Written only on a change, so unchanged rows are not put through Edit and Post.
        if (TField *f = filters_->FindField(QStringLiteral("AF_EXISTS")); f && f->AsBoolean() != exists) {
            filters_->Edit();
            f->SetAsBoolean(exists);
            filters_->Post();
        }
        AnyActiveFilter = AnyActiveFilter || exists;
        // Names are dropped only where the row has something to offer; with no candidates the
        // chosen names stay, and can serve again after a later refresh.
        if (row && exists) {
            if (!titles.contains(row->State.ActiveFilter1, Qt::CaseInsensitive))
                row->State.ActiveFilter1.clear();
            if (!titles.contains(row->State.ActiveFilter2, Qt::CaseInsensitive))
                row->State.ActiveFilter2.clear();
        }
    }
}

// Uses the current record of filters_ as the row and returns titles in entry order. It runs
// through atf_, so a position found earlier is lost.
QStringList TStatFilterRows::ActiveFilterCandidates()
{
    QStringList out;
    if (!atf_ || !filters_)
        return out;
    const bool lookupRow = IsLookupFilterRow();
    const QString tableName = activefiltervalues_cpp::str(filters_, "TABLE_NAME");
    const int kind = int(GetValueKind());
    for (atf_->First(); !atf_->Eof(); atf_->Next())
        if (fitsRow(lookupRow, tableName, kind))
            out << atf_->FieldByName(QStringLiteral("TITLE"))->AsString();
    return out;
}

// An unknown title comes back unchanged, so the result does not tell whether an entry was found.
// On success atf_ stands on that entry.
QString TStatFilterRows::FindAliasByTitle(const QString &title)
{
    return locateActiveFilter(QStringLiteral("TITLE"), title) ? activefiltervalues_cpp::str(atf_.get(), "ALIAS") : title;
}

QString TStatFilterRows::FindTitleByAlias(const QString &alias)
{
    return locateActiveFilter(QStringLiteral("ALIAS"), alias) ? activefiltervalues_cpp::str(atf_.get(), "TITLE") : alias;
}

// The source of the entry atf_ stands on, so a search must come first. PFIELD 1 means index 0; an
// unset PFIELD reads as 0, gives -1 and so null. Null also results when the source field has been
// destroyed.
TField *TStatFilterRows::ActiveFilterSource()
{
    if (!atf_ || atf_->IsEmpty())
        return nullptr;
    const int index = atf_->FieldByName(QStringLiteral("PFIELD"))->AsInteger() - 1;
    return index >= 0 && index < atfSources_.size() ? atfSources_.at(index).data() : nullptr;
}

// The high bound is in the field named by F2, the low or single value in that named by F1; null
// when the row has no such field.
TField *TStatFilterRows::valueField(const TPlaced &row, bool high) const
{
    const QString &name = high ? row.F2 : row.F1;
    return name.isEmpty() || !values_ ? nullptr : values_->FindField(name);
}

bool TStatFilterRows::locateActiveFilter(const QString &column, const QString &value)
{
    return atf_ && activefiltervalues_cpp::seek(atf_.get(), column.toLatin1().constData(), value);
}

bool TStatFilterRows::ApplyActiveFilterValue(const QString &title, TField *target)
{
    using namespace activefiltervalues_cpp;
    // The title is tried first, then the same text as an alias. The search that succeeds leaves
    // atf_ on the entry read below.
    if (!atf_ || !target || (!seek(atf_.get(), "TITLE", title) && !seek(atf_.get(), "ALIAS", title)))
        return false;
    TField *source = ActiveFilterSource();
    if (!source)
        return false;
    const TFieldType type = source->DataType();
    // An empty text source leaves the target as it was instead of clearing it.
    if ((type == ftString || type == ftWideString || type == ftMemo) && source->AsString().isEmpty())
        return false;
    // A date or time of exactly 0 counts as not given. A null one passes this test and is copied,
    // which clears the target; the result is then false.
    if ((type == ftDate || type == ftDateTime || type == ftTime) && !source->IsNull() && source->AsDateTime() == 0)
        return false;
    if (target->Value() != source->Value()) {
        TDataSet *record = target->DataSet();
        // Only an edit begun here is posted. A record already being edited or inserted stays open
        // for whoever started it.
        const bool editing = record->State() == dsEdit || record->State() == dsInsert;
        if (!editing)
            record->Edit();
        target->SetAsVariant(source->Value());
        if (!editing)
            record->Post();
    }
    return holdsValue(target);
}

bool TStatFilterRows::ApplyActiveFilterValue(const QString &title, TStatFilterRowState &lookup)
{
    using namespace activefiltervalues_cpp;
    if (!atf_ || (!seek(atf_.get(), "TITLE", title) && !seek(atf_.get(), "ALIAS", title)))
        return false;
    QStringList keys;
    // Keys from the parent hook win over the entry's source, even when the hook returns an empty
    // list; the entry must still exist for either.
    if (!ParentKeyValues || !ParentKeyValues(str(filters_, "TABLE_ALIAS"), str(filters_, "REFERENCE"), keys)) {
        TField *source = ActiveFilterSource();
        if (!source)
            return false;
        TStringList items;
        SplitToList(source->AsString(), &items);
        // The hook may have put keys in the list before returning false, so it is emptied first.
        // Empty parts of the split text are skipped.
        keys.clear();
        for (const QString &key : items.ToStringList())
            if (!key.isEmpty())
                keys << key;
    }
    if (keys != lookup.LookupKeys) {
        lookup.LookupKeys = keys;
        // Controls are told only of a real change, and not during Binding.
        if (!Binding && Controls)
            Controls->LookupKeysChanged(str(filters_, "FILTER_ID").toInt());
    }
    return !lookup.LookupKeys.isEmpty();
}

// Takes the chosen active filters into the current row of filters_ and does nothing unless
// AF_EXISTS is set, so RefreshActiveFilters has to run first.
void TStatFilterRows::RefreshActiveFilterValues()
{
    using namespace activefiltervalues_cpp;
    if (!atf_ || !filters_ || !flag(filters_, "AF_EXISTS"))
        return;
    TPlaced *row = placedOfCurrent();
    if (!row)
        return;
    TStatFilterRowState &st = row->State;
    if (IsLookupFilterRow()) {
        if (!st.ActiveFilter1.isEmpty())
            ApplyActiveFilterValue(st.ActiveFilter1, st);
        return;
    }
    if (!st.ActiveFilter1.isEmpty())
        ApplyActiveFilterValue(st.ActiveFilter1, valueField(*row, false));
    // The second filter fills the high bound, which is used only for FILTER_KIND "I".
    if (!st.ActiveFilter2.isEmpty() && str(filters_, "FILTER_KIND") == QLatin1String("I"))
        ApplyActiveFilterValue(st.ActiveFilter2, valueField(*row, true));
}

// Stops at the first visible required row without a value, warns with its title and leaves
// filters_ on that row. Without filter rows or a REQUIRED column there is nothing to check, so the
// result is true.
bool TStatFilterRows::CheckRequiredParams()
{
    using namespace activefiltervalues_cpp;
    if (!filters_)
        return true;
    TField *required = filters_->FindField(QStringLiteral("REQUIRED"));
    if (!required)
        return true;
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        if (!required->AsBoolean())
            continue;
        TPlaced *row = placedOfCurrent();
        if (!row || flag(filters_, "HIDDEN"))
            continue;
        // Active filter values are taken in before the test, so a row filled only by its chosen
        // filter counts as given.
        RefreshActiveFilterValues();
        const TStatFilterRowState &st = row->State;
        bool given = false;
        // A boolean row counts as given whatever its state.
        if (IsBooleanRow()) {
            given = true;
        } else if (IsLookupFilterRow() && str(filters_, "TYPE") == QLatin1String("L")) {
            given = !st.LookupKeys.isEmpty();
        } else if (st.CheckList) {
            // One ticked line is enough; the scan moves the check list's cursor.
            for (st.CheckList->First(); !st.CheckList->Eof() && !given; st.CheckList->Next())
                given = st.CheckList->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean();
        } else {
            // Either bound is enough, and so are composed lines stored under the row's FilterId.
            given = holdsValue(valueField(*row, false)) || holdsValue(valueField(*row, true)) ||
                    !ComposedLines.value(row->FilterId).isEmpty();
            // A lookup parameter takes its key in its lookup.
            if (!given && IsLookupFilterRow())
                given = !st.LookupKeys.isEmpty();
        }
        if (!given) {
            ShowWarningMessage(texts_->FormatConst(34, str(filters_, "TITLE")));
            return false;
        }
    }
    return true;
}

// Looks the name up in falling order of precision: parameter alias, the alias without angle
// brackets, title, field origin, then the name the shared set gives for it. The first match
// decides: if its source has no value, later ways are not tried and param stays untouched.
bool TStatFilterRows::resolveFromActiveFilters(TParam &param, const QString &n)
{
    using namespace activefiltervalues_cpp;
    if (!atf_)
        return false;
    TDataSet *atf = atf_.get();
    bool found = seek(atf, "PrmAlias", n);
    // "<Price>" is searched as "Price"; the length test leaves out "<>", which has nothing inside.
    if (!found && n.size() > 2 && n.startsWith(QLatin1Char('<')) && n.endsWith(QLatin1Char('>')))
        found = seek(atf, "PrmAlias", n.mid(1, n.size() - 2));
    if (!found) {
        // PrmTitle holds the title with its blanks as underscores: so is the
        // title compared.
        const QString title = seek(atf, "ALIAS", n) ? str(atf, "TITLE") : n;
        // A title "Unit price" is stored as "Unit_price", so either spelling of the name matches
        // here.
        found = seek(atf, "PrmTitle", SpacesToUnderscores(title));
    }
    QString table, field;
    // Several entries can come from the same table field; the last one added is taken.
    if (!found && SplitBracketedName(n, table, field))
        found = seek(atf, "FieldOrigin", table + QLatin1Char('.') + field, true);
    if (!found)
        if (TActiveFiltersSet *set = FindActiveFiltersSet())
            found = seek(atf, "PrmTitle", set->GetAliasValue(n));
    if (!found)
        return false;
    TField *source = ActiveFilterSource();
    if (!holdsValue(source))
        return false;
    param.AssignField(source);
    return true;
}
