#pragma once
// Dataset event hooks: components that receive the events of a cached data
// set in addition to the data set's own handlers, and the process-wide
// list of hooks that want the events of every cached data set.

#include "orv_lib/common/data/orvclientdataset.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

class TDbEvents;

using TOnUpdateDataNotifyEvent = std::function<void(TDataSet *LogData, TOrvClientDataSet *DataSet, TUpdateKind &UpdateKind)>;
using TOnRefreshNotifyEvent = std::function<void(TUpdateKind UpdateKind, TOrvClientDataSet *Source, bool &Done)>;

class TDbEvents : public TComponent
{
    Q_OBJECT
public:
    explicit TDbEvents(QObject *owner = nullptr);
    ~TDbEvents() override;

    TDataSetNotifyEvent AfterOpen, BeforePost, BeforeEdit, BeforeInsert, AfterInsert, AfterEdit;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeCancel, AfterCancel, BeforeClose, AfterClose;
    TDataSetNotifyEvent AfterPost, AfterScroll, BeforeScroll, OnCalcFields, OnNewRecord;
    TOnUpdateDataNotifyEvent OnUpdateData;
    TDataSetNotifyEvent BeforeCommit; // stored, never fired
    TFilterRecordEvent OnFilterRecord;
    TOnRefreshNotifyEvent OnRefresh, OnAfterRefresh;
    TDataSetNotifyEvent OnAfterFilter, OnAfterReloadRecord, OnDataChange, OnFieldChange;

    TOrvClientDataSet *DBCache() const { return cache_; }
    void SetDBCache(TOrvClientDataSet *cache);

    // Called by a data set that goes away with this hook in its list.
    void cacheGone(TOrvClientDataSet *cache);

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    TOrvClientDataSet *cache_ = nullptr;
};

class TDbEventsList
{
public:
    void AddEvents(TDbEvents *hook);
    void RemoveEvents(TDbEvents *hook);
    TDbEvents *GetEvents(int index) const { return items_.value(index); }
    int Count() const { return int(items_.size()); }
    bool Disabled = false;
    // Tells every hook that the data set goes away.
    void DetachAll(TOrvClientDataSet *cache);

    void FireAfterOpen(TDataSet *ds);
    void FireBeforePost(TDataSet *ds); // stops once the post was cancelled
    void FireBeforeEdit(TDataSet *ds);
    void FireBeforeInsert(TDataSet *ds);
    void FireAfterInsert(TDataSet *ds);
    void FireAfterEdit(TDataSet *ds);
    void FireBeforeDelete(TDataSet *ds); // last registered first
    void FireAfterDelete(TDataSet *ds);
    void FireBeforeCancel(TDataSet *ds); // Disabled is checked before each
    void FireAfterCancel(TDataSet *ds);
    void FireBeforeClose(TDataSet *ds);
    void FireAfterClose(TDataSet *ds);
    void FireAfterPost(TDataSet *ds);
    void FireAfterScroll(TDataSet *ds);
    void FireBeforeScroll(TDataSet *ds);
    void FireOnCalcFields(TDataSet *ds);
    void FireOnNewRecord(TDataSet *ds);
    void FireOnUpdateData(TDataSet *logData, TOrvClientDataSet *ds, TUpdateKind &kind);
    void FireOnFilterRecord(TDataSet *ds, bool &accept); // stops at a rejection
    void FireOnRefresh(TUpdateKind kind, TOrvClientDataSet *source, bool &done);
    void FireOnAfterRefresh(TUpdateKind kind, TOrvClientDataSet *source, bool &done);
    void FireOnAfterFilter(TDataSet *ds);
    void FireOnAfterReloadRecord(TDataSet *ds);
    void FireOnDataChange(TDataSet *ds);
    void FireOnFieldChange(TDataSet *ds);

private:
    void fireNotify(TDataSetNotifyEvent TDbEvents::*member, TDataSet *ds);
    QList<TDbEvents *> items_;
};

// The process-wide list (created on first call).
TDbEventsList &DbEventsList();
// True when the process-wide list exists and holds a hook.
bool HasDbEvents();
