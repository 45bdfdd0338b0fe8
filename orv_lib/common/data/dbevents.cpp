/*
 * Passes data set events on to hook components. A hook joins the list of one data set through
 * SetDBCache, or the process-wide list through DbEventsList, and the Fire methods call the
 * matching handler of each hook where one is assigned. Lists hold plain pointers and own nothing,
 * so both sides must sign off: a dying hook removes itself from both lists, and a dying data set
 * calls DetachAll. Handlers may change the list while it is being walked, which the loops allow
 * for.
 */
#include "orv_lib/common/data/dbevents.h"

namespace dbevents_cpp {
std::unique_ptr<TDbEventsList> &globalList()
{
    static std::unique_ptr<TDbEventsList> list;
    return list;
}
} // namespace dbevents_cpp

TDbEventsList &DbEventsList()
{
    auto &l = dbevents_cpp::globalList();
    if (!l)
        l = std::make_unique<TDbEventsList>();
    return *l;
}

// Looks at the pointer directly, because going through DbEventsList would create the list just to
// find it empty.
bool HasDbEvents()
{
    auto &l = dbevents_cpp::globalList();
    return l && l->Count() > 0;
}

TDbEvents::TDbEvents(QObject *owner) : TComponent(owner) {}

TDbEvents::~TDbEvents()
{
    // Asking with false avoids creating a list merely to leave it. Without this removal the data
    // set would later fire into a freed hook.
    if (cache_)
        if (TDbEventsList *l = cache_->EventHooks(false))
            l->RemoveEvents(this);
    cache_ = nullptr;
    // SetDBCache does not touch the process-wide list, so a hook added there has to be taken out
    // separately.
    if (auto &g = dbevents_cpp::globalList())
        g->RemoveEvents(this);
}

void TDbEvents::SetDBCache(TOrvClientDataSet *cache)
{
    if (cache == cache_)
        return;
    // The old data set is left completely before cache_ changes; otherwise its list would go on
    // firing into this hook. Passing nullptr stops after this step and leaves the hook detached.
    if (cache_) {
        if (TDbEventsList *l = cache_->EventHooks(false))
            l->RemoveEvents(this);
        RemoveFreeNotification(cache_);
    }
    cache_ = cache;
    if (cache_) {
        cache_->EventHooks(true)->AddEvents(this);
        FreeNotification(cache_);
    }
}

// Reached from DetachAll while the data set is being destroyed. It must not call back into the
// list, which has already been emptied; clearing cache_ keeps the hook's own destructor from using
// the dead data set.
void TDbEvents::cacheGone(TOrvClientDataSet *cache)
{
    if (cache == cache_) {
        RemoveFreeNotification(cache_);
        cache_ = nullptr;
    }
}

void TDbEvents::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // The pointers are only compared, never followed, since the component is on its way out.
    if (operation == opRemove && component && component == static_cast<TComponent *>(cache_))
        cache_ = nullptr; // its list went with it
}

void TDbEventsList::AddEvents(TDbEvents *hook)
{
    if (hook && !items_.contains(hook))
        items_.append(hook);
}

void TDbEventsList::RemoveEvents(TDbEvents *hook)
{
    items_.removeAll(hook);
}

void TDbEventsList::DetachAll(TOrvClientDataSet *cache)
{
    // The list is emptied first and a copy is walked, so nothing done in cacheGone can disturb the
    // loop.
    QList<TDbEvents *> hooks = items_;
    items_.clear();
    for (TDbEvents *h : hooks)
        h->cacheGone(cache);
}

// Shared loop for the events that take just the data set; member selects which handler of each
// hook to call. The count is taken once, so a hook appended by a handler waits for the next event,
// while the second bound stops the loop from reading past a list that has shrunk.
void TDbEventsList::fireNotify(TDataSetNotifyEvent TDbEvents::*member, TDataSet *ds)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i) {
        TDbEvents *h = items_.at(i);
        if (h->*member)
            (h->*member)(ds);
    }
}

void TDbEventsList::FireAfterOpen(TDataSet *ds) { fireNotify(&TDbEvents::AfterOpen, ds); }
void TDbEventsList::FireBeforeEdit(TDataSet *ds) { fireNotify(&TDbEvents::BeforeEdit, ds); }
void TDbEventsList::FireBeforeInsert(TDataSet *ds) { fireNotify(&TDbEvents::BeforeInsert, ds); }
void TDbEventsList::FireAfterInsert(TDataSet *ds) { fireNotify(&TDbEvents::AfterInsert, ds); }
void TDbEventsList::FireAfterEdit(TDataSet *ds) { fireNotify(&TDbEvents::AfterEdit, ds); }
void TDbEventsList::FireAfterDelete(TDataSet *ds) { fireNotify(&TDbEvents::AfterDelete, ds); }
void TDbEventsList::FireAfterCancel(TDataSet *ds) { fireNotify(&TDbEvents::AfterCancel, ds); }
void TDbEventsList::FireBeforeClose(TDataSet *ds) { fireNotify(&TDbEvents::BeforeClose, ds); }
void TDbEventsList::FireAfterClose(TDataSet *ds) { fireNotify(&TDbEvents::AfterClose, ds); }
void TDbEventsList::FireAfterPost(TDataSet *ds) { fireNotify(&TDbEvents::AfterPost, ds); }
void TDbEventsList::FireAfterScroll(TDataSet *ds) { fireNotify(&TDbEvents::AfterScroll, ds); }
void TDbEventsList::FireBeforeScroll(TDataSet *ds) { fireNotify(&TDbEvents::BeforeScroll, ds); }
void TDbEventsList::FireOnCalcFields(TDataSet *ds) { fireNotify(&TDbEvents::OnCalcFields, ds); }
void TDbEventsList::FireOnNewRecord(TDataSet *ds) { fireNotify(&TDbEvents::OnNewRecord, ds); }
void TDbEventsList::FireOnAfterFilter(TDataSet *ds) { fireNotify(&TDbEvents::OnAfterFilter, ds); }
void TDbEventsList::FireOnAfterReloadRecord(TDataSet *ds) { fireNotify(&TDbEvents::OnAfterReloadRecord, ds); }
void TDbEventsList::FireOnDataChange(TDataSet *ds) { fireNotify(&TDbEvents::OnDataChange, ds); }
void TDbEventsList::FireOnFieldChange(TDataSet *ds) { fireNotify(&TDbEvents::OnFieldChange, ds); }

void TDbEventsList::FireBeforePost(TDataSet *ds)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i) {
        TDbEvents *h = items_.at(i);
        if (!h->BeforePost)
            continue;
        h->BeforePost(ds);
        // A handler that cancels puts the data set back into browse state, and the remaining hooks
        // must not prepare a post that will not happen. Without a data set there is no state to
        // test, and all hooks run.
        if (ds && ds->State() == dsBrowse)
            break; // the post was cancelled
    }
}

void TDbEventsList::FireBeforeDelete(TDataSet *ds)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    // Walks backwards: three hooks are called as 2, 1, 0. If a handler shortens the list, indexes
    // now past its end are skipped instead of ending the loop.
    for (int i = n - 1; i >= 0; --i) {
        if (i >= items_.size())
            continue;
        TDbEvents *h = items_.at(i);
        if (h->BeforeDelete)
            h->BeforeDelete(ds);
    }
}

void TDbEventsList::FireBeforeCancel(TDataSet *ds)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i) {
        // Tested again on each pass, so a handler that sets Disabled silences the hooks after it.
        if (Disabled)
            return;
        TDbEvents *h = items_.at(i);
        if (h->BeforeCancel)
            h->BeforeCancel(ds);
    }
}

// The hooks share one kind by reference: each handler sees what the earlier ones made of it, and
// the caller gets the final value.
void TDbEventsList::FireOnUpdateData(TDataSet *logData, TOrvClientDataSet *ds, TUpdateKind &kind)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i)
        if (items_.at(i)->OnUpdateData)
            items_.at(i)->OnUpdateData(logData, ds, kind);
}

void TDbEventsList::FireOnFilterRecord(TDataSet *ds, bool &accept)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i) {
        if (!items_.at(i)->OnFilterRecord)
            continue;
        items_.at(i)->OnFilterRecord(ds, accept);
        // One rejection decides the record, so a later hook cannot accept it again.
        if (!accept)
            break;
    }
}

// Setting done does not end the loop; later hooks still run, see the value and may change it.
void TDbEventsList::FireOnRefresh(TUpdateKind kind, TOrvClientDataSet *source, bool &done)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i)
        if (items_.at(i)->OnRefresh)
            items_.at(i)->OnRefresh(kind, source, done);
}

void TDbEventsList::FireOnAfterRefresh(TUpdateKind kind, TOrvClientDataSet *source, bool &done)
{
    if (Disabled)
        return;
    const int n = int(items_.size());
    for (int i = 0; i < n && i < items_.size(); ++i)
        if (items_.at(i)->OnAfterRefresh)
            items_.at(i)->OnAfterRefresh(kind, source, done);
}
