/*
 * Keeps an SQL request as sections of editable items and merges registered templates into it. A
 * setter that changes an item notifies the request, which drops its compiled flag, and
 * GetCompiledText compiles again on demand. The from item marked Updates names the table that
 * edits go to; its table name and alias are mirrored in the request through UpdatesChanged.
 * AssignTemplate compiles before it merges, because the merge follows the Master and FromItem
 * links between items. The rest resolves field descriptors and puts replacements into SQL text.
 */
#include "orv_lib/dbkernel/request/dbrequest.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QMap>

namespace dbrequest_cpp {

// Templates by upper-cased name. The map does not own them; a request takes its own entries out in
// its destructor.
QMap<QString, TDBRequest *> &templates()
{
    static QMap<QString, TDBRequest *> t;
    return t;
}

} // namespace dbrequest_cpp

// ------------------------------------------------------------------- items

TRequestItem::TRequestItem(TRequestSection *section) : section_(section) {}
TRequestItem::~TRequestItem() = default;

// An item outside a section has no request, so its setters still store their values but notify
// nobody.
TDBRequest *TRequestItem::Request() const { return section_ ? section_->Request() : nullptr; }
int TRequestItem::Index() const { return section_ ? section_->IndexOf(this) : -1; }

void TRequestItem::SetEnabled(bool v)
{
    if (enabled_ != v) {
        enabled_ = v;
        NotifyChanged();
    }
}

void TRequestItem::NotifyChanged()
{
    if (TDBRequest *r = Request())
        r->NotifyChanged();
}

void TRequestItem::SetText(const QString &value)
{
    if (text_ != value) {
        text_ = value;
        NotifyChanged();
    }
}

// Always throws. The Assign overrides call it when their cast fails, so they can use the cast
// pointer afterwards without another test.
void TRequestItem::AssignError(const TRequestItem &source) const
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(source.ClassName(), ClassName()));
}

void TRequestItem::Assign(const TRequestItem &source)
{
    // Copies the plain property part in one go and without a notification; the setters below then
    // report a changed enabled state or text.
    static_cast<TRequestItemProps &>(*this) = source;
    SetEnabled(source.Enabled());
    SetText(source.GetText());
}

void TPrmRequestItem::SetText(const QString &value)
{
    // The comparison is with the stored text, which may be the separated form; setting the
    // unseparated text again therefore parses it again.
    if (text_ == value)
        return;
    text_ = value;
    ParseParams(Params, value);
    const QString separated = SeparateParamEquals(value, Params);
    // The separation needs the parameter names, hence the first parse. When it changes the text,
    // the list is parsed a second time so that Params always belongs to the text that is stored.
    if (separated != value) {
        text_ = separated;
        ParseParams(Params, separated);
    }
    NotifyChanged();
}

void TPrmRequestItem::Assign(const TRequestItem &source)
{
    const auto *s = dynamic_cast<const TPrmRequestItem *>(&source);
    if (!s)
        AssignError(source);
    TRequestItem::Assign(source);
    // Copied after the text, so that the source's parameters stand at the end and not those parsed
    // from the text.
    Params.Assign(s->Params);
    AcceptNullParams = s->AcceptNullParams;
}

void TSelectItem::SetOrigin(const QString &v)
{
    if (origin_ != v) {
        origin_ = v;
        NotifyChanged();
    }
}

void TSelectItem::SetAlias(const QString &v)
{
    if (alias_ != v) {
        alias_ = v;
        NotifyChanged();
    }
}

void TSelectItem::Assign(const TRequestItem &source)
{
    const auto *s = dynamic_cast<const TSelectItem *>(&source);
    if (!s)
        AssignError(source);
    TPrmRequestItem::Assign(source);
    static_cast<TSelectItemProps &>(*this) = *s;
    SetOrigin(s->Origin());
    SetAlias(s->Alias());
}

void TFromItem::SetAlias(const QString &v)
{
    if (alias_ != v) {
        alias_ = v;
        // The request holds a copy of the updated table's alias, which must follow the change.
        if (updates_)
            if (TDBRequest *r = Request())
                r->UpdatesChanged(this);
        NotifyChanged();
    }
}

void TFromItem::SetText(const QString &value)
{
    // Must be worked out before the base setter runs, since afterwards both texts are equal.
    const bool renamed = value != GetText();
    TRequestItem::SetText(value);
    if (renamed && updates_)
        if (TDBRequest *r = Request())
            r->UpdatesChanged(this);
}

// At most one table of a request carries the mark. Turning it on takes it from the others; turning
// it off clears the names mirrored in the request, so that GetMainTableName falls back to the
// first table.
void TFromItem::SetUpdates(bool v)
{
    if (updates_ == v)
        return;
    updates_ = v;
    if (TDBRequest *r = Request()) {
        if (v)
            for (int i = 0; i < r->From().Count(); ++i) {
                TFromItem *other = r->From().GetItem(i);
                if (other != this && other->updates_) {
                    // The field is written directly: the setter would call UpdatesChanged(nullptr)
                    // for the other table and send a notification of its own.
                    other->updates_ = false;
                }
            }
        r->UpdatesChanged(v ? this : nullptr);
    }
    NotifyChanged();
}

void TFromItem::SetJoinExpr(const QString &v)
{
    if (joinExpr_ == v)
        return;
    joinExpr_ = v;
    ParseParams(Params, v);
    // Same two passes as in TPrmRequestItem::SetText: the names found first guide the separation,
    // and a changed expression is parsed again.
    const QString separated = SeparateParamEquals(v, Params);
    if (separated != v) {
        joinExpr_ = separated;
        ParseParams(Params, separated);
    }
    NotifyChanged();
}

// An empty operator counts as JOIN. The stored value keeps its case; only the returned one is
// upper-cased.
QString TFromItem::JoinOperator() const
{
    return joinOperator_.isEmpty() ? QStringLiteral("JOIN") : joinOperator_.toUpper();
}

void TFromItem::SetJoinOperator(const QString &v)
{
    if (joinOperator_ != v) {
        joinOperator_ = v;
        NotifyChanged();
    }
}

void TFromItem::SetMasterTable(const QString &v)
{
    if (masterTable_ != v) {
        masterTable_ = v;
        NotifyChanged();
    }
}

void TFromItem::SetMasterFields(const QString &v)
{
    if (masterFields_ != v) {
        masterFields_ = v;
        NotifyChanged();
    }
}

void TFromItem::Assign(const TRequestItem &source)
{
    const auto *s = dynamic_cast<const TFromItem *>(&source);
    if (!s)
        AssignError(source);
    TRequestItem::Assign(source);
    SetAlias(s->Alias());
    // Comes after text and alias because turning the mark on makes the request read both. It also
    // takes the mark from any other table of this item's request.
    SetUpdates(s->Updates());
    SetMasterTable(s->MasterTable());
    SetMasterFields(s->MasterFields());
    // The getter returns the resolved operator, so an empty one in the source is handed over as
    // JOIN.
    SetJoinOperator(s->JoinOperator());
    SetJoinExpr(s->JoinExpr());
    static_cast<TFromItemProps &>(*this) = *s;
    // SetJoinExpr has parsed a fresh list; this puts the source's parameters in its place.
    Params.Assign(s->Params);
    // The link found for the source goes with the copy.
    Link = s->Link;
}

void TWhereItem::SetGroup(int v)
{
    if (group_ != v) {
        group_ = v;
        NotifyChanged();
    }
}

void TWhereItem::Assign(const TRequestItem &source)
{
    const auto *s = dynamic_cast<const TWhereItem *>(&source);
    if (!s)
        AssignError(source);
    TPrmRequestItem::Assign(source);
    static_cast<TWhereItemProps &>(*this) = *s;
    SetGroup(s->Group());
}

void TOrderItem::Assign(const TRequestItem &source)
{
    const auto *s = dynamic_cast<const TOrderItem *>(&source);
    if (!s)
        AssignError(source);
    TRequestItem::Assign(source);
    Desc = s->Desc;
}

void TGroupItem::Assign(const TRequestItem &source)
{
    const auto *s = dynamic_cast<const TGroupItem *>(&source);
    if (!s)
        AssignError(source);
    TPrmRequestItem::Assign(source);
    Origin = s->Origin;
}

// ---------------------------------------------------------------- sections

TRequestSection::TRequestSection(TDBRequest *request, const QString &itemClass, TItemFactory factory)
    : request_(request), itemClass_(itemClass), factory_(std::move(factory))
{
}

TRequestSection::~TRequestSection() = default;

// Throws EListError unless index is in 0..Count()-1. The section keeps ownership of the item
// returned.
TRequestItem *TRequestSection::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[size_t(index)].get();
}

TRequestItem *TRequestSection::AddItem() { return InsertItem(Count()); }

// Accepts 0..Count(), where Count() appends. Items are held by pointer, so earlier item pointers
// stay valid when the list grows or shifts.
TRequestItem *TRequestSection::InsertItem(int index)
{
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    items_.insert(items_.begin() + index, std::unique_ptr<TRequestItem>(factory_(this)));
    TRequestItem *item = items_[size_t(index)].get();
    // The first table of a request is the one edits go to.
    if (auto *f = dynamic_cast<TFromItem *>(item); f && Count() == 1)
        f->SetUpdates(true);
    Changed();
    return item;
}

void TRequestSection::Delete(int index)
{
    // Called only for its range check, which throws before anything is touched.
    Item(index);
    auto *f = dynamic_cast<TFromItem *>(items_[size_t(index)].get());
    // Read before the erase, which destroys the item f points to.
    bool wasUpdates = f && f->Updates();
    items_.erase(items_.begin() + index);
    // Clears the mirrored names. No other table receives the mark, so the main table is then the
    // first one left, if there is one.
    if (wasUpdates && request_)
        request_->UpdatesChanged(nullptr);
    Changed();
}

void TRequestSection::Clear()
{
    if (items_.empty())
        return;
    bool hadUpdates = false;
    // The mark has to be looked for while the items still exist; the request is told only after
    // they are gone.
    for (auto &i : items_)
        if (auto *f = dynamic_cast<TFromItem *>(i.get()); f && f->Updates())
            hadUpdates = true;
    items_.clear();
    if (hadUpdates && request_)
        request_->UpdatesChanged(nullptr);
    Changed();
}

int TRequestSection::IndexOf(const TRequestItem *item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return int(i);
    return -1;
}

void TRequestSection::Assign(const TRequestSection &source)
{
    // Without this test a section assigned to itself would be emptied before it could be copied.
    if (&source == this)
        return;
    BeginUpdate();
    {
        // The guard calls EndUpdate even when copying an item throws, so the update count stays
        // balanced.
        const auto cleanUp = OnScopeExit([&] { EndUpdate(); });
        Clear();
        for (int i = 0; i < source.Count(); ++i) {
            TRequestItem *item = AddItem();
            item->Assign(*source.Item(i));
        }
    }
}

void TRequestSection::EndUpdate()
{
    // With nested pairs only the outermost call notifies. A call without a matching BeginUpdate
    // does nothing, as the count is not taken below zero.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

void TRequestSection::Changed()
{
    if (request_)
        request_->NotifyChanged();
}

TWhereItem *TWhereSection::Add()
{
    TWhereItem *item = TTypedSection<TWhereItem>::Add();
    // Stamps the section's current group on the new condition; DeleteGroup later finds it by this
    // number.
    item->SectionGroup = currentGroup_;
    return item;
}

void TWhereSection::DeleteGroup(int group)
{
    // Runs backwards because Delete moves the later items down by one; a forward loop would skip
    // the item after each deleted one.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetItem(i)->SectionGroup == group)
            Delete(i);
}

// ----------------------------------------------------------------- request

TDBRequest::TDBRequest(QObject *owner) : TComponent(owner)
{
    RegisterRequestStreamClasses();
    select_ = std::make_unique<TSelectSection>(this, QStringLiteral("TSelectItem"));
    from_ = std::make_unique<TFromSection>(this, QStringLiteral("TFromItem"));
    where_ = std::make_unique<TWhereSection>(this);
    group_ = std::make_unique<TGroupSection>(this, QStringLiteral("TGroupItem"));
    order_ = std::make_unique<TOrderSection>(this, QStringLiteral("TOrderItem"));
    variables_ = std::make_unique<TVariablesSection>(this, QStringLiteral("TPrmRequestItem"));
    query_ = new TLightQuery(this);
    cacheSysQuery_ = new TLightQuery(this);
    ParamNames.SetSorted(false);
    // Any change of the text list, made through SetSQL or directly on the list, arrives in
    // sqlChanged.
    sql_.OnChange = [this](TObject *) { sqlChanged(); };
    // Stays at the end: SetDBAccess passes the access on to both queries, which must exist by
    // then. In the designer no default access is taken.
    if (!(ComponentState() & csDesigning))
        SetDBAccess(TDBAccess::GetDefaultDBAccess());
}

TDBRequest::~TDBRequest()
{
    // The handler captures this, so it is detached before the members are torn down.
    sql_.OnChange = nullptr;
    // Otherwise the template map would keep a pointer to a destroyed request.
    UnregisterTemplate(this);
    ClearSubRequests();
}

void TDBRequest::NotifyChanged()
{
    // Changes made while compiling_ is set do not drop the flag.
    if (compiling_)
        return;
    // Only the flag falls; the old compiled text stays in place until the next compilation.
    compiled_ = false;
}

void TDBRequest::UpdatesChanged(TFromItem *item)
{
    if (item) {
        updateAlias_ = item->Alias();
        updateTable_ = item->TableName();
    } else {
        updateAlias_.clear();
        updateTable_.clear();
    }
    // The filter depends on the request as the hook sees it, so the next GetArchiveFilter asks the
    // hook again.
    archiveFilterValid_ = false;
}

void TDBRequest::SetSQL(const QString &text)
{
    // Setting the same text leaves the parameters as they are, with no new parse.
    if (sql_.Text() == text)
        return;
    sql_.BeginUpdate();
    sql_.SetText(text);
    sql_.EndUpdate();
}

void TDBRequest::sqlChanged()
{
    compiled_ = false;
    // While streaming, the parameters may still be read from the stream; Loaded parses the text
    // only if none came.
    if (IsLoading())
        return;
    ParseParams(params_, sql_.Text());
}

// During loading only the flag is stored, and Loaded resets it. Otherwise true compiles and false
// drops the compiled text.
void TDBRequest::SetCompiled(bool value)
{
    if (value == compiled_)
        return;
    if (IsLoading()) {
        compiled_ = value;
        return;
    }
    if (value)
        Compile();
    else
        compiledSQL_.Clear();
    // Set after Compile, so that when it throws the flag stays false and the next GetCompiledText
    // tries again.
    compiled_ = value;
}

QString TDBRequest::GetCompiledText()
{
    if (!compiled_)
        SetCompiled(true);
    return compiledSQL_.Text();
}

void TDBRequest::Loaded()
{
    TComponent::Loaded();
    // A compiled state taken over while loading is discarded, so the first use compiles the
    // request as loaded.
    compiled_ = false;
    compiledSQL_.Clear();
    // Stored parameters stand as read; a stream without them gets the
    // parameters of its SQL text.
    if (params_.Count() == 0)
        ParseParams(params_, sql_.Text());
}

void TDBRequest::SetDBAccess(TDBAccess *value)
{
    if (dbAccess_ == value)
        return;
    if (dbAccess_)
        RemoveFreeNotification(dbAccess_);
    dbAccess_ = value;
    // The same access kept as a plain QObject pointer, for the comparison in Notification while
    // the access is being destroyed.
    dbAccessObject_ = value;
    query_->SetAccess(value);
    cacheSysQuery_->SetAccess(value);
    // Subrequests use the access of their parent, so a change is handed down through all levels.
    for (auto &s : subRequests_)
        s.second->SetDBAccess(value);
    if (value)
        FreeNotification(value);
}

void TDBRequest::SetDBVersion(TDBVersion *value)
{
    if (dbVersion_ == value)
        return;
    if (dbVersion_)
        RemoveFreeNotification(static_cast<TComponent *>(dbVersion_));
    dbVersion_ = value;
    if (value)
        FreeNotification(value);
}

void TDBRequest::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // A departing access is only its component part by now: compared as an object.
    if (operation == opRemove && component && static_cast<QObject *>(component) == dbAccessObject_) {
        // Cleared directly and not through SetDBAccess, which would call RemoveFreeNotification on
        // the access that is just being destroyed.
        dbAccess_ = nullptr;
        dbAccessObject_ = nullptr;
    }
    if (operation == opRemove && component && component == static_cast<TComponent *>(dbVersion_))
        dbVersion_ = nullptr;
}

void TDBRequest::SetRunOnSecondary(bool value)
{
    if (value == runOnSecondary_)
        return;
    // Turning this on is silently refused without an access whose connection has a secondary;
    // callers can read the property back to see the result. Turning it off needs no connection.
    if (value && (!dbAccess_ || !dbAccess_->Connection() || !dbAccess_->Connection()->HasSecondary()))
        return;
    runOnSecondary_ = value;
    // An open query is closed before it is switched to the other instance.
    if (query_->Active())
        query_->Close();
    query_->SetRunOnSecondROInstance(value);
}

std::function<QString(TDBRequest *)> &TDBRequest::ArchiveFilterHook()
{
    static std::function<QString(TDBRequest *)> hook;
    return hook;
}

QString TDBRequest::GetArchiveFilter()
{
    // The separate flag lets an empty filter be remembered too. The value stands until
    // UpdatesChanged clears the flag; without a hook it is empty.
    if (!archiveFilterValid_) {
        archiveFilter_ = ArchiveFilterHook() ? ArchiveFilterHook()(this) : QString();
        archiveFilterValid_ = true;
    }
    return archiveFilter_;
}

void TDBRequest::Assign(const TDBRequest &s)
{
    if (&s == this)
        return;
    AutoJoin = s.AutoJoin;
    Distinct = s.Distinct;
    // Must precede SetRunOnSecondary below, which asks this access's connection for a secondary.
    SetDBAccess(s.DBAccess());
    from_->Assign(*s.from_);
    select_->Assign(*s.select_);
    where_->Assign(*s.where_);
    group_->Assign(*s.group_);
    order_->Assign(*s.order_);
    variables_->Assign(*s.variables_);
    JoinOptimization = s.JoinOptimization;
    ViewName = s.ViewName;
    ViewTitle = s.ViewTitle;
    SplitWhereToUnion = s.SplitWhereToUnion;
    AllowEmptyFrom = s.AllowEmptyFrom;
    Title = s.Title;
    GroupHint = s.GroupHint;
    UnionHint = s.UnionHint;
    JoinHint = s.JoinHint;
    ClearSubRequests();
    // Each subrequest is made again under the same ID. The defaults set by CreateSubRequest are
    // then overwritten by the recursive Assign, as far as it copies them.
    for (const auto &sub : s.subRequests_)
        CreateSubRequest(sub.first.toInt())->Assign(*sub.second);
    NoLock = s.NoLock;
    NoLockUnset = s.NoLockUnset;
    ConvertParamsIntoVarsState = s.ConvertParamsIntoVarsState;
    SetRunOnSecondary(s.RunOnSecondary());
    FilterDescription = s.FilterDescription;
    MaxDop = s.MaxDop;
    PacketRecords = s.PacketRecords;
    PacketIncrement = s.PacketIncrement;
    MaxRecords = s.MaxRecords;
    ProtectionOverrides.Assign(s.ProtectionOverrides);
    // Several members above are assigned directly and notify nobody, so the flag is dropped here
    // for all of them.
    NotifyChanged();
}

void TDBRequest::ClearSections()
{
    select_->Clear();
    from_->Clear();
    where_->Clear();
    group_->Clear();
    variables_->Clear();
    ClearSubRequests();
}

void TDBRequest::ClearSubRequests()
{
    // The entries are moved to a local list first, so the member is already empty while the
    // subrequests are destroyed.
    auto subs = std::move(subRequests_);
    subRequests_.clear();
    for (auto &s : subs)
        delete s.second;
}

// Looks in the conditions only, not in columns, joins or variables. The loop does not stop at a
// hit: when several conditions have the parameter, the last one wins.
TParam *TDBRequest::FindParam(const QString &name)
{
    TParam *found = nullptr;
    for (int i = 0; i < where_->Count(); ++i)
        if (TParam *p = where_->GetItem(i)->Params.FindParam(name))
            found = p;
    return found;
}

TParam *TDBRequest::GetParam(const QString &name)
{
    TParam *p = FindParam(name);
    if (!p)
        RaiseDBKernelError(QStringLiteral("%1: parameter %2 not found.").arg(Name(), name));
    return p;
}

// Compares with the alias, or with the table name where GetAliasOrTable gives that; the first
// match is returned.
TFromItem *TDBRequest::FindFromItem(const QString &name) const
{
    for (int i = 0; i < from_->Count(); ++i)
        if (SameDbName(from_->GetItem(i)->GetAliasOrTable(), name))
            return from_->GetItem(i);
    return nullptr;
}

// An item with both the table and the alias wins at once; otherwise the last item of that table is
// returned. With ORDERS as a and as b, alias x gives the item b. Null means that the table is not
// in the request.
TFromItem *TDBRequest::FindFromItemByAlias(const QString &tableName, const QString &alias) const
{
    TFromItem *last = nullptr;
    for (int i = 0; i < from_->Count(); ++i) {
        TFromItem *f = from_->GetItem(i);
        if (!SameDbName(f->TableName(), tableName))
            continue;
        if (SameDbName(f->Alias(), alias))
            return f;
        last = f;
    }
    return last;
}

TSelectItem *TDBRequest::FindSelectItem(const QString &name) const
{
    for (int i = 0; i < select_->Count(); ++i)
        if (SameDbName(select_->GetItem(i)->GetFieldName(), name))
            return select_->GetItem(i);
    return nullptr;
}

TSelectItem *TDBRequest::FindSelectByQualifiedName(const QString &name) const
{
    for (int i = 0; i < select_->Count(); ++i) {
        TSelectItem *s = select_->GetItem(i);
        // An expression is compared by its whole text, a plain column as origin.text: origin o and
        // text ID match o.ID.
        const QString q = s->IsExpr ? s->GetText() : s->Origin() + QLatin1Char('.') + s->GetText();
        if (SameDbName(q, name))
            return s;
    }
    return nullptr;
}

TFromItem *TDBRequest::FindUpdatesFromItem() const
{
    for (int i = 0; i < from_->Count(); ++i)
        if (from_->GetItem(i)->Updates())
            return from_->GetItem(i);
    return nullptr;
}

// The updated table's name, else the first table's, else an empty string for a request without
// tables.
QString TDBRequest::GetMainTableName() const
{
    if (!updateTable_.isEmpty())
        return updateTable_;
    return from_->Count() ? from_->GetItem(0)->TableName() : QString();
}

QString TDBRequest::GetMainTableAlias() const
{
    if (!updateAlias_.isEmpty())
        return updateAlias_;
    return from_->Count() ? from_->GetItem(0)->Alias() : QString();
}

void TDBRequest::SetUpdateDataSubSet(const QString &code)
{
    if (TFromItem *f = FindUpdatesFromItem())
        f->DataSubSetCode = code;
}

int TDBRequest::EffectivePacketRecords() const
{
    // This test goes first: an empty void filter gives 0 whatever packet size is set. Then comes
    // the access's default, if the parent's setting is used, and last the request's own number.
    if (IsVoidFilterEmpty())
        return 0;
    if (ParentPacketRecords)
        return dbAccess_ ? dbAccess_->DefaultPacket : PacketRecords;
    return PacketRecords;
}

void TDBRequest::CheckDBAccess(const QString &message) const
{
    if (dbAccess_)
        return;
    RaiseDBKernelError(message.isEmpty() ? QStringLiteral("%1 cannot load data: not assigned DBAccess.").arg(Name())
                                         : message);
}

TDBRequest *TDBRequest::CreateSubRequest(int id)
{
    // IDs are kept as decimal text, and a duplicate raises an error before anything is created.
    const QString key = QString::number(id);
    for (const auto &s : subRequests_)
        if (s.first == key)
            RaiseDBKernelError(
                QStringLiteral("TDBRequest error: attempt to insert subrequest with dublicated ID (%1).").arg(key));
    auto *sub = new TDBRequest(this);
    sub->NoLock = NoLock;
    sub->NoLockUnset = NoLockUnset;
    sub->SetDBAccess(DBAccess());
    // With the parent's setting off, EffectivePacketRecords uses the -1 below and not the access's
    // default.
    sub->ParentPacketRecords = false;
    sub->PacketRecords = -1;
    subRequests_.emplace_back(key, sub);
    NotifyChanged();
    return sub;
}

TDBRequest *TDBRequest::GetSubRequest(int id) const
{
    const QString key = QString::number(id);
    for (const auto &s : subRequests_)
        if (s.first == key)
            return s.second;
    // Raising does not return, so no value is needed after it.
    RaiseDBKernelError(QStringLiteral("TDBRequest error: invalid subrequest ID (%1).").arg(id));
}

int TDBRequest::GetSubRequestID(int index) const { return subRequests_.at(size_t(index)).first.toInt(); }

void TDBRequest::RegisterTemplate(const QString &name, TDBRequest *templ)
{
    // A second registration under the same name, whatever its case, replaces the first one without
    // deleting that template.
    dbrequest_cpp::templates().insert(name.toUpper(), templ);
}

void TDBRequest::UnregisterTemplate(TDBRequest *templ)
{
    auto &t = dbrequest_cpp::templates();
    // Goes through the whole map, since one template may be registered under several names; erase
    // returns the next position.
    for (auto it = t.begin(); it != t.end();)
        it = it.value() == templ ? t.erase(it) : std::next(it);
}

namespace dbrequest_cpp {

// Replaces "old." by "new." where old stands as a whole name (not the end
// of a longer name); case-sensitive.
QString renameQualifier(const QString &text, const QString &oldAlias, const QString &newAlias)
{
    const QString marker = oldAlias + QLatin1Char('.');
    QString out;
    int pos = 0;
    for (;;) {
        const int at = int(text.indexOf(marker, pos, Qt::CaseSensitive));
        if (at < 0)
            break;
        // Replacing o by o1 in "o.ID=co.ID" gives "o1.ID=co.ID": the first "o." starts the text,
        // while the second follows the letter c and belongs to co.
        const bool whole = at == 0 || !(text[at - 1].isLetterOrNumber() || text[at - 1] == u'_' ||
                                        text[at - 1] == u'@' || text[at - 1] == u'#' || text[at - 1] == u'.');
        out += text.mid(pos, at - pos) + (whole ? newAlias + QLatin1Char('.') : marker);
        // The scan goes on in the source text behind the marker, so a new alias that contains the
        // old one is not replaced again.
        pos = at + int(marker.size());
    }
    return out + text.mid(pos);
}

// Appends 1, 2 and so on to the base until the name is free, ignoring case: base o with O and o1
// taken gives o2.
QString uniqueName(const QString &base, const QStringList &taken)
{
    QString name = base;
    for (int n = 1; taken.contains(name, Qt::CaseInsensitive); ++n)
        name = base + QString::number(n);
    return name;
}

// One merge of a template into a target (both compiled beforehand).
class TTemplateMerger
{
public:
    // Neither request is owned. The merge renames aliases inside the template itself, so the
    // template is changed by it as well.
    TTemplateMerger(TDBRequest *templ, TDBRequest *target) : t_(templ), r_(target) {}

    // Merges one template table and, by recursion, the tables below it. A target table is reused
    // when its master, table name and master fields match; otherwise a copy is added. Returns the
    // table now in the target.
    TFromItem *MergeFromItem(TFromItem *item, TFromItem *targetMaster)
    {
        TFromItem *found = nullptr;
        for (int i = 0; i < r_->From().Count(); ++i) {
            TFromItem *f = r_->From().GetItem(i);
            const bool underMaster = targetMaster ? f->Master == targetMaster : f->MasterTable().isEmpty();
            if (!underMaster || !SameDbName(f->TableName(), item->TableName()) ||
                !SameDbName(f->MasterFields(), item->MasterFields()))
                continue;
            // A match with the item's own alias is kept; without one the last match stands. For
            // matches a, b, c, an item b finds b and an item x finds c.
            if (found && SameDbName(found->Alias(), item->Alias()))
                continue;
            found = f;
        }
        TFromItem *result = found;
        if (found) {
            found->SetJoinOperator(item->JoinOperator());
            found->SetJoinExpr(item->JoinExpr());
            // The template takes over the alias used in the target, so that the texts copied later
            // refer to the right table.
            if (found->GetAliasOrTable() != item->GetAliasOrTable())
                RenameAlias(item, found->GetAliasOrTable());
        } else {
            QStringList aliases;
            for (int i = 0; i < r_->From().Count(); ++i)
                aliases << r_->From().GetItem(i)->GetAliasOrTable();
            // The name is made free in the target before the copy, and the rename carries it into
            // the template's joins and expressions.
            RenameAlias(item, uniqueName(item->GetAliasOrTable(), aliases));
            // The target keeps its own updated table.
            TFromItem *updated = r_->FindUpdatesFromItem();
            result = r_->From().Add();
            result->Assign(*item);
            // Assign copies the template's mark and may thereby have taken it from this table, so
            // it is given back.
            if (updated)
                updated->SetUpdates(true);
            result->SetMasterTable(targetMaster ? targetMaster->GetAliasOrTable() : QString());
            // Set by hand along with the name, because the match for child tables compares this
            // pointer and the target is not compiled again during the merge.
            result->Master = targetMaster;
        }
        for (int i = 0; i < t_->Select().Count(); ++i) {
            TSelectItem *s = t_->Select().GetItem(i);
            // Expressions are left out here; AssignTemplate merges them after all the tables.
            if (s->FromItem == item && !s->IsExpr)
                MergeColumn(s, result);
        }
        for (int i = 0; i < t_->From().Count(); ++i) {
            TFromItem *child = t_->From().GetItem(i);
            // The children follow once their master is in the target. The second test keeps a
            // table that is its own master from recursing without end.
            if (child->Master == item && child != item)
                MergeFromItem(child, result);
        }
        return result;
    }

    // Gives a template table a new alias and rewrites the places in the template that name the old
    // one. The wanted name gets a number when another table of the template already uses it.
    void RenameAlias(TFromItem *item, const QString &wanted)
    {
        const QString oldAlias = item->GetAliasOrTable();
        if (SameDbName(oldAlias, wanted))
            return;
        QStringList others;
        for (int i = 0; i < t_->From().Count(); ++i)
            if (t_->From().GetItem(i) != item)
                others << t_->From().GetItem(i)->GetAliasOrTable();
        const QString newAlias = uniqueName(wanted, others);
        for (int i = 0; i < t_->From().Count(); ++i) {
            TFromItem *child = t_->From().GetItem(i);
            // Only direct children join to this table through their master, so only their join
            // expressions and master names are rewritten.
            if (child->Master == item) {
                child->SetJoinExpr(renameQualifier(child->JoinExpr(), oldAlias, newAlias));
                child->SetMasterTable(newAlias);
            }
        }
        for (int i = 0; i < t_->Select().Count(); ++i) {
            TSelectItem *s = t_->Select().GetItem(i);
            if (s->IsExpr)
                s->SetText(renameQualifier(s->GetText(), oldAlias, newAlias));
            if (s->FromItem == item)
                s->SetOrigin(newAlias);
        }
        for (TRequestSection *sec : {static_cast<TRequestSection *>(&t_->Where()), static_cast<TRequestSection *>(&t_->Group()),
                                     static_cast<TRequestSection *>(&t_->Order())})
            for (int i = 0; i < sec->Count(); ++i)
                sec->Item(i)->SetText(renameQualifier(sec->Item(i)->GetText(), oldAlias, newAlias));
        item->SetAlias(newAlias);
    }

    // Reuses a target column of the same table and text, so that merging the same template twice
    // does not double it.
    void MergeColumn(TSelectItem *item, TFromItem *targetFrom)
    {
        TSelectItem *column = nullptr;
        for (int i = 0; i < r_->Select().Count() && !column; ++i) {
            TSelectItem *s = r_->Select().GetItem(i);
            if (s->FromItem == targetFrom && SameDbName(s->GetText(), item->GetText()))
                column = s;
        }
        if (!column) {
            column = r_->Select().Add();
            column->Assign(*item);
            column->SetOrigin(targetFrom->GetAliasOrTable());
            // Points the copy at the target's table, which is what the search above compares for
            // later columns.
            column->FromItem = targetFrom;
        }
        // The template's alias wins even for a column that was there before; an empty one clears
        // it.
        giveAlias(column, item->Alias());
    }

    void MergeExpression(TSelectItem *item)
    {
        TSelectItem *column = item->Alias().isEmpty() ? nullptr : r_->FindSelectItem(item->Alias());
        // FindSelectItem compares GetFieldName, which need not be the alias, so the alias is
        // tested itself. On a match the column becomes this expression and keeps its place in the
        // list.
        if (column && SameDbName(column->Alias(), item->Alias())) {
            column->SetText(item->GetText());
            column->SetOrigin(QString());
            column->IsExpr = true;
            return;
        }
        column = r_->Select().Add();
        column->Assign(*item);
        giveAlias(column, item->Alias());
    }

private:
    // The column takes alias; another column that had it is renamed.
    void giveAlias(TSelectItem *column, const QString &alias)
    {
        column->SetAlias(alias);
        if (alias.isEmpty())
            return;
        QStringList taken;
        for (int i = 0; i < r_->Select().Count(); ++i)
            taken << r_->Select().GetItem(i)->Alias();
        for (int i = 0; i < r_->Select().Count(); ++i) {
            TSelectItem *s = r_->Select().GetItem(i);
            if (s != column && SameDbName(s->Alias(), alias)) {
                const QString renamed = uniqueName(alias, taken);
                // Each new name is noted as taken: if two other columns had NAME, they become
                // NAME1 and NAME2.
                taken << renamed;
                s->SetAlias(renamed);
            }
        }
    }

    TDBRequest *t_;
    TDBRequest *r_;
};

} // namespace dbrequest_cpp

// Merges the tables and columns of a registered template into this request; its conditions, groups
// and order are not copied. An unknown name, or the request's own, does nothing.
void TDBRequest::AssignTemplate(const QString &name)
{
    TDBRequest *templ = dbrequest_cpp::templates().value(name.toUpper());
    if (!templ || templ == this)
        return;
    // Runs before the compilation, so that changes the handler makes to the template are compiled
    // too.
    if (templ->OnAssignTemplate)
        templ->OnAssignTemplate(templ, this);
    // Compiling tells each table's master and each column's table.
    templ->Compile();
    if (from_->Count() > 0)
        Compile();
    dbrequest_cpp::TTemplateMerger merger(templ, this);
    QList<TFromItem *> roots;
    for (int i = 0; i < templ->From().Count(); ++i)
        if (templ->From().GetItem(i)->MasterTable().isEmpty())
            roots << templ->From().GetItem(i);
    for (TFromItem *root : roots)
        merger.MergeFromItem(root, nullptr);
    // Expressions come last because they may name several tables, whose aliases are final only
    // after all roots are merged.
    for (int i = 0; i < templ->Select().Count(); ++i)
        if (templ->Select().GetItem(i)->IsExpr)
            merger.MergeExpression(templ->Select().GetItem(i));
    // The merge also writes links and IsExpr directly, without a notification.
    compiled_ = false;
}

std::function<TDBRequest::TLookupFieldInfo(TDBRequest *, const QString &, const QString &)> &
TDBRequest::LookupFieldHook()
{
    static std::function<TLookupFieldInfo(TDBRequest *, const QString &, const QString &)> hook;
    return hook;
}

// Splits a descriptor into its parts and finds the field type, raising an error when none results.
// "LOOK(CITY.CITIES.NAME.CITY_ID)" gives field CITY, table CITIES, lookup field NAME and key
// CITY_ID. The calculated form has only a name and a type.
void TDBRequest::ParseFieldDescriptor(TDataSet *cache, const QString &descriptor, TCalcExpr &expr)
{
    expr.FieldType = ftUnknown;
    expr.Size = 0;
    const bool look = descriptor.toUpper().contains(QLatin1String("LOOK("));
    const QString err = look ? QStringLiteral("%1. Invalid lookup field descriptor: %2.").arg(Name(), descriptor)
                             : QStringLiteral("%1. Invalid calculated field descriptor: %2.").arg(Name(), descriptor);
    // Drops the five characters of the prefix, as many as "LOOK(" has; the closing bracket goes
    // below.
    QString rest = descriptor.mid(5);
    if (!rest.endsWith(QLatin1Char(')')))
        RaiseDBKernelError(err);
    rest.chop(1);
    rest = rest.trimmed();
    auto takePart = [&]() {
        int p = rest.indexOf(QLatin1Char('.'));
        if (p < 0)
            RaiseDBKernelError(err);
        QString part = rest.left(p);
        rest = rest.mid(p + 1);
        return part;
    };
    expr.Name = takePart();
    if (look) {
        expr.LookupTable = takePart();
        // The key part is optional. Without a further dot KeyFields stays empty and later takes
        // the lookup table's own keys.
        int p = rest.indexOf(QLatin1Char('.'));
        if (p >= 0) {
            expr.LookupField = rest.left(p);
            rest = rest.mid(p + 1);
        } else {
            expr.LookupField = rest;
            rest.clear();
        }
        expr.KeyFields = rest;
        TLookupFieldInfo info;
        try {
            if (LookupFieldHook()) {
                info = LookupFieldHook()(this, expr.LookupTable, expr.LookupField);
            } else {
                // The access's metadata: the lookup field and the table's keys.
                TTableProps *table = dbAccess_ ? dbAccess_->FindTableProps(expr.LookupTable) : nullptr;
                if (!table)
                    RaiseDBKernelError(QStringLiteral("Properties for table '%1' not found.").arg(expr.LookupTable));
                const TFieldProps *field = table->FieldByName(expr.LookupField);
                info.DataType = field->DataType;
                info.Size = field->Size;
                info.KeyFields = table->KeyFields;
            }
        } catch (const Exception &e) {
            // An error from the hook or the metadata is raised again behind the text that names
            // the descriptor.
            RaiseDBKernelError(err + QLatin1Char('\n') + e.Message());
        }
        expr.LookupKeyFields = info.KeyFields;
        if (expr.KeyFields.isEmpty())
            expr.KeyFields = expr.LookupKeyFields;
        // Key lists are written with dots in the descriptor and with commas afterwards: A.B
        // becomes A,B.
        expr.KeyFields.replace(QLatin1Char('.'), QLatin1Char(','));
        expr.LookupKeyFields.replace(QLatin1Char('.'), QLatin1Char(','));
        switch (info.DataType) {
        case dtInteger: case dtAutoinc: case dtDurationMinutes: expr.FieldType = ftInteger; break;
        case dtString: expr.FieldType = ftString; expr.Size = info.Size; break;
        // A stored size of 50 gives (50 + 5) * 4 = 220.
        case dtLangString: expr.FieldType = ftString; expr.Size = (info.Size + 5) * 4; break;
        case dtDateTime: case dtTime: expr.FieldType = ftDateTime; break;
        case dtDate: expr.FieldType = ftDate; break;
        case dtMoney: expr.FieldType = ftCurrency; break;
        case dtNumeric: case dtCours: case dtTaux: expr.FieldType = ftFloat; break;
        case dtMemo: case dtLangMemo: case dtFmtMemo: expr.FieldType = ftMemo; break;
        case dtBoolean: case dtBit: expr.FieldType = ftBoolean; break;
        // Unknown, blob and graphic columns keep ftUnknown and so end in the error at the bottom.
        default: break;
        }
        // A lookup compiled for a cache is computed by that cache.
        if (auto *c = dynamic_cast<TDBCache *>(cache);
            c && expr.FieldType != ftUnknown && !(ComponentState() & csDesigning))
            c->AddCalcLookup(expr.Name, descriptor);
    } else {
        const QString t = rest.trimmed().toUpper();
        if (t.startsWith(QLatin1String("INT")))
            expr.FieldType = ftInteger;
        if (t.startsWith(QLatin1String("DATE")))
            expr.FieldType = ftDate;
        if (t.startsWith(QLatin1String("TIME")))
            expr.FieldType = ftTime;
        // The tests are not exclusive and the last match wins. DATETIME also starts with DATE, so
        // this one must come after it.
        if (t.startsWith(QLatin1String("DATETIME")))
            expr.FieldType = ftDateTime;
        if (t.startsWith(QLatin1String("MONEY")))
            expr.FieldType = ftCurrency;
        if (t.startsWith(QLatin1String("FLOAT")))
            expr.FieldType = ftFloat;
        if (t.startsWith(QLatin1String("TEXT")))
            expr.FieldType = ftMemo;
        if (t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("VARCHAR"))) {
            int a = t.indexOf(QLatin1Char('(')), b = t.indexOf(QLatin1Char(')'));
            bool ok = false;
            // For VARCHAR(20) the brackets are at 7 and 10, so two characters from 8 are read and
            // the size is 20. A missing or non-numeric length leaves ok false and raises the
            // error.
            int size = (a >= 0 && b > a) ? t.mid(a + 1, b - a - 1).trimmed().toInt(&ok) : 0;
            if (!ok)
                RaiseDBKernelError(err);
            expr.FieldType = ftString;
            expr.Size = size;
        }
    }
    if (expr.FieldType == ftUnknown)
        RaiseDBKernelError(err);
}

// Replaces :name only where the name ends there, so that longer names survive: ID replaced by 5
// turns ":ID,:ID2" into "5,:ID2". The case must match.
QString ReplaceSqlParam(const QString &text, const QString &paramName, const QString &replacement)
{
    const QString marker = QLatin1Char(':') + paramName;
    QString result;
    int pos = 0;
    for (;;) {
        int at = text.indexOf(marker, pos, Qt::CaseSensitive);
        if (at < 0)
            break;
        int end = at + int(marker.size());
        bool delimited = end >= text.size();
        if (!delimited) {
            const QChar c = text[end];
            // Only these characters or the end of the text close a name; before any other one,
            // such as a tab or an operator, the marker is kept.
            delimited = c == u'\n' || c == u'\r' || c == u' ' || c == u')' || c == u',' || c == u';';
        }
        result += text.mid(pos, at - pos);
        result += delimited ? replacement : marker;
        pos = end;
    }
    result += text.mid(pos);
    return result;
}

// Returns a reference, so callers switch the process-wide setting by assigning to the result; it
// starts on.
bool &InsertRequestDebugInfoEnabled()
{
    static bool on = true;
    return on;
}

bool &ConvertParamsIntoVarsDefault()
{
    static bool on = false;
    return on;
}
