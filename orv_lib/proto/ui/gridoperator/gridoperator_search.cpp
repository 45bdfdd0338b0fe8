// The list engine's conditions: the search panel turned into SQL for one
// open of the cache or into the local filter over the loaded rows, the
// choice between the two while the user types, marked rows kept in the
// list, and the sort orders the grid asks for.
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/ui/controls/dateedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

namespace gridoperator_search_cpp {

// The WHERE items of one search live in this section group.
constexpr int SearchWhereGroup = -7317;

// The cache's own access comes first and that of its request second. Null means there is neither,
// and the callers then do without language handling.
TDBAccess *accessOf(TDBCache *cache)
{
    if (!cache)
        return nullptr;
    if (cache->Access())
        return cache->Access();
    return cache->Request() ? cache->Request()->DBAccess() : nullptr;
}

bool isLangColumn(TDBCache *cache, const QString &fieldName)
{
    const TFieldProps *props = cache ? cache->FindFieldProps(fieldName) : nullptr;
    return props && (props->DataType == dtLangString || props->DataType == dtLangMemo);
}

// Accepts semicolons and commas alike and drops empty entries: a;b,,c gives a, b and c.
QStringList fieldList(const QString &text)
{
    QStringList out;
    for (const QString &f : CommaTextToList(QString(text).replace(QLatin1Char(';'), QLatin1Char(','))))
        if (!f.trimmed().isEmpty())
            out << f.trimmed();
    return out;
}

bool containsName(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

// Works from the back of front because each prepend pushes the earlier ones along. With list x, b,
// y and front a, b the steps give b, x, y and then a, b, x, y. A front name missing from the list
// is added too.
void moveToFront(QStringList &list, const QStringList &front)
{
    for (int i = int(front.size()) - 1; i >= 0; --i) {
        for (int j = int(list.size()) - 1; j >= 0; --j)
            if (list[j].compare(front[i], Qt::CaseInsensitive) == 0)
                list.removeAt(j);
        list.prepend(front[i]);
    }
}

} // namespace gridoperator_search_cpp

// ------------------------------------------------------------- conditions

TSearchFieldState TGridOperator::searchFieldState(QLineEdit *Control, QComboBox *Combo, const QString &FieldName,
                                                  int Kind) const
{
    // One snapshot of a search control serves the SQL, the narrowing test and the local tests, so
    // that all three judge the same operator, text and date.
    TSearchFieldState s;
    TField *field = cache_ ? cache_->FindField(FieldName) : nullptr;
    s.Type = field ? field->DataType() : ftUnknown;
    s.Linked = !LinkedTableOf(FieldName).isEmpty();
    s.LangColumn = gridoperator_search_cpp::isLangColumn(cache_, FieldName);
    s.ValueList = Combo && Combo->isHidden();
    s.Code = Kind;
    s.Text = SearchControlText(Control);
    s.ReadOnly = Control && Control->isReadOnly();
    if (SearchFieldClassOf(s.Type, s.Linked) == sfcDate && !s.Text.isEmpty()) {
        // The date is read with the control's own mask if it has one, otherwise with the search
        // panel's common mask.
        const auto *m = qobject_cast<const TMaskEdit *>(Control);
        s.Date = SearchDateOf(s.Text, m && !m->EditMask().isEmpty() ? m->EditMask() : SearchDateEditMask());
    }
    return s;
}

void TGridOperator::AppendFieldCondition(QLineEdit *Control, QComboBox *Combo, const QString &FieldName,
                                         QString &Condition, QString &ValuesText, int Kind)
{
    // Done before the field is checked, so each control leaves a slot even if it gives no
    // condition. Texts ab and empty give a split of empty, ab, empty; CanFilterLocally therefore
    // counts from 1.
    ValuesText += QLatin1Char('\r') + SearchControlText(Control);
    if (!cache_ || !cache_->FindField(FieldName))
        return;
    const TSearchFieldState s = searchFieldState(Control, Combo, FieldName, Kind);
    TDBAccess *access = gridoperator_search_cpp::accessOf(cache_);
    QString F = GetRequestFieldSQL(cache_->Request(), FieldName);
    if (s.LangColumn && access)
        F = access->GetLangTextSQL(F);
    const QString part = SearchFieldSql(s, F, access ? access->DecimalChar : QChar(u'.'));
    // A control that asks for nothing adds neither text nor a joining word.
    if (part.isEmpty())
        return;
    if (!Condition.isEmpty())
        Condition += QStringLiteral(" and ");
    Condition += part;
}

bool TGridOperator::IsLangColumn(const QString &FieldName) const
{
    return gridoperator_search_cpp::isLangColumn(cache_, FieldName);
}

QString TGridOperator::LangPart(const QString &Value) const
{
    TDBAccess *access = gridoperator_search_cpp::accessOf(cache_);
    return access ? access->GetLangText(Value) : Value;
}

// The first key field only. A cache without keys, or one whose keys cannot be read, gives an empty
// name, and the callers test for that before they locate or mark anything.
QString TGridOperator::keyFieldName() const
{
    if (!cache_)
        return QString();
    try {
        return gridoperator_search_cpp::fieldList(cache_->GetKeyFields()).value(0);
    } catch (const std::exception &) {
        return QString();
    }
}

QStringList TGridOperator::markedKeysForSql(bool &integerKey) const
{
    // Stays true when nothing is marked; it matters only together with a list of keys.
    integerKey = true;
    if (!grid_ || grid_->GetMarkCount() == 0)
        return {};
    // The marker column's field comes first, since the marks were made with its values. The
    // cache's key field stands in when there is no such column.
    TField *key = grid_->GetMarkerKeyField();
    if (!key && cache_)
        key = cache_->FindField(keyFieldName());
    integerKey = !key || IsIntegerKeyType(key->DataType());
    return grid_->MarkedKeys();
}

void TGridOperator::BuildSearchCondition(bool AddMarked, QString &Condition, QString &ValuesText)
{
    Condition.clear();
    ValuesText.clear();
    // The three lists belong together by index and have to be of equal length. Without an operator
    // box the kind is -1.
    for (int i = 0; i < edits_.size(); ++i)
        AppendFieldCondition(edits_[i], combos_[i], searchFields_[i], Condition, ValuesText,
                             combos_[i] ? combos_[i]->currentIndex() : -1);
    // The extra controls follow the panel's own, in the same order as in CanFilterLocally, which
    // compares the saved texts by position. Empty places are skipped in both.
    for (const auto &e : extra_)
        if (e.first)
            AppendFieldCondition(e.first, nullptr, e.first->property("orvSearchField").toString(), Condition,
                                 ValuesText, e.second);
    // Without a condition there is nothing that would shut out a marked row, so the marked keys
    // are not added either.
    if (Condition.isEmpty())
        return;
    // The brackets hold the conditions joined by and together before the marked keys are appended.
    Condition = QLatin1Char('(') + Condition + QLatin1Char(')');
    if (AddMarked && grid_ && cache_) {
        const QString keyField = keyFieldName();
        bool integerKey = true;
        const QStringList keys = markedKeysForSql(integerKey);
        if (!keyField.isEmpty() && !keys.isEmpty()) {
            TField *kf = cache_->FindField(keyField);
            // Judged again from the cache's key field, because that is the field the SQL compares
            // with.
            integerKey = !kf || IsIntegerKeyType(kf->DataType());
            Condition += MarkedKeysCondition(GetRequestFieldSQL(cache_->Request(), keyField), keys, integerKey);
        }
    }
}

bool TGridOperator::CanFilterLocally(QObject *Sender, QString &ValuesText)
{
    // A local answer hands back the applied texts instead of the current ones, so the next
    // comparison is still made against the request that brought the loaded rows.
    const auto local = [&] {
        ValuesText = AppliedValues;
        return true;
    };
    if (IsLocalGrid)
        return local();
    if (!cache_)
        return false;
    const bool extraSame = ExtraCondition == AppliedExtraCondition;
    if (cache_->HasOption(coLocalFilter))
        return local();
    // The loaded rows are enough if all records were asked for at once, or if the load was
    // complete and made without any condition. A changed extra condition rules out both.
    if (extraSame && (cache_->PacketRecords == -1 ||
                      (!cache_->ReloadOnOrderChange() && AppliedSearchCondition.isEmpty() &&
                       ExtraCondition.trimmed().isEmpty())))
        return local();
    // A change of operator always asks the server.
    if (qobject_cast<QComboBox *>(Sender))
        return false;
    const TDBRequest *request = cache_->Request();
    // SortRequest reads ReloadOnOrderChange as the sign of an incomplete load. Here it must be off
    // although packets are limited, so the last request brought every row it matched.
    const bool lastPacketPartial = cache_->PacketRecords > 0 && !cache_->ReloadOnOrderChange();
    // An empty list proves something only if a condition was applied, or if the request would have
    // run without one. A list left empty because no filter was given says nothing about the table.
    const bool meaningful = (cache_->Active() && !cache_->IsEmpty()) || !request || !request->EmptyOnVoidFilter ||
                            request->FilterApplied || !AppliedSearchCondition.isEmpty();
    if (!lastPacketPartial || !meaningful || !extraSame)
        return false;
    // Every value must only narrow what the last request returned.
    const QStringList old = AppliedValues.split(QLatin1Char('\r'));
    // Slot 0 is the empty text before the first separator.
    int part = 1;
    const auto narrows = [&](QLineEdit *control, QComboBox *combo, const QString &field, int kind) {
        // Fewer saved texts than controls means the panel has changed since the request, so the
        // server is asked.
        if (part >= old.size())
            return false;
        const QString previous = old[part++];
        const TSearchFieldState s = searchFieldState(control, combo, field, kind);
        const auto *m = qobject_cast<const TMaskEdit *>(control);
        return SearchValueNarrows(s, previous,
                                  m && !m->EditMask().isEmpty() ? m->EditMask() : SearchDateEditMask());
    };
    for (int i = 0; i < edits_.size(); ++i)
        if (!narrows(edits_[i], combos_[i], searchFields_[i], combos_[i] ? combos_[i]->currentIndex() : -1))
            return false;
    for (const auto &e : extra_)
        if (e.first && !narrows(e.first, nullptr, e.first->property("orvSearchField").toString(), e.second))
            return false;
    return local();
}

// ------------------------------------------------------------ local filter

void TGridOperator::prepareLocalTests()
{
    // The tests hold the panel's values as they are now, so they have to be prepared again after
    // each change of the panel; ApplySearch does so first.
    localTests_.clear();
    // Lets FilterRecord notice that the cache was exchanged, and prepare again before it uses
    // tests made for the former one.
    localTestsFor_ = cache_.data();
    if (!cache_)
        return;
    TDBAccess *access = gridoperator_search_cpp::accessOf(cache_);
    std::function<QString(const QString &)> langPart;
    if (access) {
        // Held weakly, so that once the access is gone the tests fall back to the full value.
        QPointer<TDBAccess> a(access);
        langPart = [a](const QString &v) { return a ? a->GetLangText(v) : v; };
    }
    const auto add = [&](QLineEdit *control, QComboBox *combo, const QString &fieldName, int kind) {
        TField *field = cache_->FindField(fieldName);
        // A field the cache does not have gets no test and cannot shut out a row.
        if (!field)
            return;
        localTests_.push_back({fieldName, field,
                               TLocalSearchTest(searchFieldState(control, combo, fieldName, kind), RegExpLocalMatch,
                                                langPart)});
    };
    for (int i = 0; i < edits_.size(); ++i)
        add(edits_[i], combos_[i], searchFields_[i], combos_[i] ? combos_[i]->currentIndex() : -1);
    for (const auto &e : extra_)
        if (e.first)
            add(e.first, nullptr, e.first->property("orvSearchField").toString(), e.second);
}

void TGridOperator::FilterRecord(TDataSet *DataSet, bool &Accept)
{
    // A cache with a filter handler of its own is left to that handler. Accept is not touched here
    // or at the other early returns, so callers start with true.
    if (binding_ || !cache_ || cache_->OnFilterRecord)
        return;
    // The grouped view is built from the rows the search left; its header
    // and total rows have no values of their own to test.
    if (grouped_ && DataSet == grouped_)
        if (TField *block = DataSet->FindField(GroupBlockField); block && GroupRowTypeOf(block->Value()) != grt_Normal)
            return;
    // Marked rows pass ahead of the tests if MarkedFilterOn is set or ShowMarkedFilter is off.
    if ((MarkedFilterOn || !ShowMarkedFilter) && grid_ && grid_->GetMarkCount() > 0) {
        TField *key = grid_->GetMarkerKeyField();
        // The marker field may belong to another dataset than the one being filtered. Its value
        // would then come from the wrong row, so the field is looked up by name in this dataset.
        if (key && key->DataSet() != DataSet)
            key = DataSet->FindField(key->FieldName());
        if (key && grid_->IsKeyMarked(key->AsString())) {
            Accept = true;
            return;
        }
    }
    // The owner can only let a row in: a false answer leaves the decision to the tests.
    if (OwnerFilter && OwnerFilter(DataSet)) {
        Accept = true;
        return;
    }
    if (localTestsFor_ != cache_.data())
        prepareLocalTests();
    for (TPreparedSearchTest &t : localTests_) {
        TField *field = t.Field.data();
        // The remembered field is used only for its own dataset. While a grouped copy is being
        // filtered the field is looked up by name and not stored, so the cache's fields stay
        // remembered.
        if (!field || field->DataSet() != DataSet) {
            field = DataSet->FindField(t.FieldName);
            if (!field)
                continue;
            if (DataSet == cache_.data())
                t.Field = field;
        }
        // A test that throws does not shut the row out; the next test goes on.
        try {
            if (!t.Test.Accepts(field)) {
                Accept = false;
                return;
            }
        } catch (const std::exception &) {
        }
    }
}

// --------------------------------------------------------------- applying

void TGridOperator::ApplySearch(bool NewRequest)
{
    if (!cache_)
        return;
    TDBCache *cache = cache_;
    // Runs before the cache is posted and closed, while the loaded rows are still there.
    if (NewRequest && SaveHook)
        SaveHook(cache);
    // Both ways below put rows through FilterRecord, so the tests must know the panel's present
    // values first.
    prepareLocalTests();
    // Closing would lose an unfinished edit. If the post fails, the exception leaves before the
    // request or the rows have been touched.
    if (cache->State() == dsEdit || cache->State() == dsInsert)
        cache->Post();
    // The current row's key, found again afterwards.
    const QString keyField = keyFieldName();
    TField *keyOf = cache->Active() && !cache->IsEmpty() && !keyField.isEmpty() ? cache->FindField(keyField) : nullptr;
    const QVariant key = keyOf && !keyOf->IsNull() ? keyOf->Value() : QVariant();
    bool found = false;
    {
        cache->BeginUpdate();
        // The inner block ends the update before the groups are rebuilt, and also when the open
        // fails.
        const auto endUpdate = OnScopeExit([cache] { cache->EndUpdate(); });
        if (NewRequest) {
            // The marked keys go into SQL only when each is a valid key.
            bool integerKey = true;
            const QStringList marked = KeepMarkedRows ? markedKeysForSql(integerKey) : QStringList();
            // Keys that are not integers give an empty text here, which switches off the fetching
            // of marked rows further down.
            const QString refreshKeys = integerKey ? JoinRefreshKeys(marked) : QString();
            TDBRequest *request = cache->Request();
            if (request) {
                // The conditions go into a section group of their own, so they can be removed
                // together without touching the request's other conditions. The former group is
                // made current again for whoever adds next.
                const int savedGroup = request->Where().CurrentGroup();
                request->Where().SetCurrentGroup(gridoperator_search_cpp::SearchWhereGroup);
                for (const QString &c : {SearchCondition, ExtraCondition, ReloadCondition})
                    if (!c.trimmed().isEmpty())
                        request->Where().Add()->SetText(c);
                request->Where().SetCurrentGroup(savedGroup);
            }
            AppliedSearchCondition = SearchCondition;
            const QString savedIndex = cache->IndexFieldNames();
            const TDataSetNotifyEvent savedAfterOpen = cache->OnAfterOpen;
            // The owner's handler is held back until the marked rows have been fetched too, and is
            // then called by hand, so it sees the finished list.
            cache->OnAfterOpen = nullptr;
            {
                // Runs after a failed open as well: the conditions hold for one open only, and the
                // owner gets its handler and sort index back.
                const auto restore = OnScopeExit([&] {
                    if (request)
                        request->Where().DeleteGroup(gridoperator_search_cpp::SearchWhereGroup);
                    cache->OnAfterOpen = savedAfterOpen;
                    if (cache->Active() && cache->IndexFieldNames() != savedIndex)
                        cache->ApplyIndexFieldNames(savedIndex);
                });
                cache->CloseCache();
                cache->Open();
                // Marked rows are fetched separately only under a packet limit.
                if (!refreshKeys.isEmpty() && cache->PacketRecords > 0) {
                    TField *markerKey = grid_ ? grid_->GetMarkerKeyField() : nullptr;
                    const QString markField = markerKey ? markerKey->FieldName() : keyField;
                    QStringList missing;
                    // With 5, 8 and 12 marked and only 5 and 12 loaded, the refresh asks for 8
                    // alone.
                    for (const QString &k : marked)
                        if (!cache->Locate(markField, k.toLongLong(), 0))
                            missing << k;
                    if (!missing.isEmpty()) {
                        cache->RefreshRecords(JoinRefreshKeys(missing));
                        // The grid dropped the marks of the rows the open
                        // did not bring; they are back now.
                        if (grid_)
                            grid_->ApplyMarks(&marked);
                    }
                }
            }
            if (savedAfterOpen)
                savedAfterOpen(cache);
        } else if (cache->Active()) {
            // Switching the filter off and on makes the cache test its rows again with the new
            // values; no request is sent.
            cache->SetFiltered(false);
            cache->SetFiltered(true);
        }
        if (key.isValid() && cache->Active())
            found = cache->Locate(keyField, key, 0);
    }
    // Has to come after the update has ended, since RebuildGroups only notes a request while
    // updates are suspended.
    if (IsGroupingActive())
        RebuildGroups();
    // When the former row is gone, or there was none, the listeners are told by hand that the
    // current row is another one.
    if (!found && cache->AfterScroll)
        cache->AfterScroll(cache);
}

void TGridOperator::ReloadWithExtraCondition()
{
    if (!cache_)
        return;
    TDBRequest *request = cache_->Request();
    // Only ReloadCondition is added here; the panel's conditions take no part in this reopening.
    const bool attach = request && !ReloadCondition.trimmed().isEmpty();
    if (attach) {
        const int savedGroup = request->Where().CurrentGroup();
        request->Where().SetCurrentGroup(gridoperator_search_cpp::SearchWhereGroup);
        request->Where().Add()->SetText(ReloadCondition);
        request->Where().SetCurrentGroup(savedGroup);
    }
    // The condition leaves the request after the reopening, also when that fails, so later
    // openings are not narrowed by it.
    const auto restore = OnScopeExit([&] {
        if (attach)
            request->Where().DeleteGroup(gridoperator_search_cpp::SearchWhereGroup);
    });
    cache_->Reopen(true);
}

TColumn *TGridOperator::EnsureMarkerColumn(const QString &KeyField)
{
    if (!grid_)
        return nullptr;
    // With a closed cache the key is only remembered and null is returned, so callers cannot count
    // on getting a column.
    if (!cache_ || cache_->Active())
        return grid_->EnsureMarkerColumn(KeyField);
    pendingMarkerKey_ = KeyField;
    return nullptr;
}

// ---------------------------------------------------------------- sorting

QString TGridOperator::GetSortText() const { return IsGroupingActive() ? EffectiveSort : SortFields; }

// Gives the current order to both the cache's index and the request. The caller has to make sure
// there is a cache.
void TGridOperator::applySortToCache()
{
    using namespace gridoperator_search_cpp;
    const QStringList order = fieldList(GetSortText());
    cache_->ApplyIndexFieldNames(BuildCacheSortFields(order.join(QLatin1Char(',')), cache_));
    TDBRequest *request = cache_->Request();
    if (!request)
        return;
    // Cleared before the test for client sorting, so a request whose rows the cache sorts itself
    // carries no order left from earlier.
    request->Order().Clear();
    if (cache_->IsClientSort())
        return;
    for (const QString &f : order) {
        TOrderItem *o = request->Order().Add();
        o->SetText(GetRequestFieldSQLLang(request, f));
        // One direction holds for all fields.
        o->Desc = DescendingSort;
    }
}

void TGridOperator::SortRequest(TCustomPowerDBGrid *, const QString &Fields, QString &ResultFields, bool Ascending)
{
    using namespace gridoperator_search_cpp;
    DescendingSort = !Ascending;
    // The fields of a key range have to lead the order for the range to work, so they replace the
    // fixed fields.
    if (cache_ && !cache_->RangeFields().isEmpty())
        FixedOrderFields = fieldList(cache_->RangeFields()).join(QLatin1Char(','));
    const QStringList fixed = fieldList(FixedOrderFields);
    // Two orders are kept: the user's own, and the one with the group headers in front. With fixed
    // field R, header G and a request for N, G they become R, N, G and R, G, N.
    QStringList sort = fixed;
    QStringList effective = IsGroupingActive() ? groupOptions_.HeaderFields : QStringList();
    moveToFront(effective, fixed);
    for (const QString &f : fieldList(Fields)) {
        TField *field = cache_ ? cache_->FindField(f) : nullptr;
        // Blob and memo fields are passed over, as they cannot serve in an order.
        if (field && (field->DataType() == ftBlob || field->DataType() == ftMemo || field->DataType() == ftGraphic ||
                      field->DataType() == ftFmtMemo || field->DataType() == ftWideMemo))
            continue;
        if (!containsName(effective, f))
            effective << f;
        if (!containsName(sort, f))
            sort << f;
    }
    SortFields = sort.join(QLatin1Char(','));
    SavedSortFields = SortFields;
    EffectiveSort = effective.join(QLatin1Char(','));
    // The cache is touched only if the fields or the direction really differ, so asking for the
    // same order again costs no reload.
    if (cache_ && (fieldList(cache_->IndexFieldNames()).join(QLatin1Char(',')).compare(GetSortText(),
                                                                                        Qt::CaseInsensitive) != 0 ||
                   cache_->Descending() != DescendingSort)) {
        const bool incomplete = cache_->ReloadOnOrderChange();
        // Held off while the direction changes, so that this step alone does not reload the rows;
        // the reload below comes after the whole order is set.
        cache_->SetReloadOnOrderChange(false);
        {
            const auto hold = OnScopeExit([&] { cache_->SetReloadOnOrderChange(incomplete); });
            cache_->SetDescending(DescendingSort);
        }
        if (incomplete && cache_->Active()) {
            // The server orders the rows.
            cache_->CloseCache();
            applySortToCache();
            // The cache is closed at this point, so ApplySearch finds no current key and the
            // former row is not looked up again.
            ApplySearch(true);
        } else {
            applySortToCache();
            // The grouped view holds its own ordered rows, so sorting the cache alone would not
            // change what the grid shows.
            if (IsGroupingActive())
                RebuildGroups();
        }
        if (cache_ && cache_->AfterScroll)
            cache_->AfterScroll(cache_);
    }
    // Under grouping the grid gets the order with the header fields, which is the one its rows
    // really have.
    ResultFields = GetSortText();
}

void TGridOperator::GetSortState(TCustomPowerDBGrid *, QString &Fields, bool &Ascending)
{
    Fields = GetSortText();
    Ascending = !DescendingSort;
}

// Replaces the factory for date controls, so it has to be called before a search panel makes its
// controls.
void InstallSearchDateEdit()
{
    SearchDateEditFactory() = [](QWidget *Parent) -> QLineEdit * {
        auto *e = new TDateEdit(Parent);
        // The search panel reads four-digit years whatever the policy.
        e->SetFourDigitYear(true);
        // The control's mask is the one searchFieldState reads dates with, so it is brought in
        // line with the panel's common mask.
        if (e->EditMask() != SearchDateEditMask())
            e->SetEditMask(SearchDateEditMask());
        return e;
    };
}
