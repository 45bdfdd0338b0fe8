#pragma once
// Containers that host a batch for code that runs it without showing the
// batch editor, and the process-wide registry of cached containers, whose
// batches keep their data between runs until one of their report files is
// saved.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/batch/batchreport.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

class TDBRequest;

// The windows of a container, made by the window library (none: the
// container has none): the batch editor, not shown, and the grid filter
// window.  Both are owned by the container.
struct TBatchContainerParts {
    std::function<QObject *()> MakeEditor;
    std::function<QObject *()> MakeFilterWindow;
};
TBatchContainerParts &BatchContainerParts();

class TCustomBatchReportContainer : public TComponent
{
    Q_OBJECT
public:
    // Makes the editor (free-notified), the parameter form, whose apply hook
    // forwards to OnRequest, and the filter window.
    explicit TCustomBatchReportContainer(QObject *Owner = nullptr);
    ~TCustomBatchReportContainer() override;

    QObject *Editor() const { return editor_; }
    IBatchParamForm *ParamForm() const { return paramForm_.get(); }
    QObject *FilterWindow() const { return filter_; }
    // The loaded state: the editor's batch once the container loaded one.
    void SetLoadedBatch(TBatchReport *Batch);
    bool Loaded() const { return loaded_ != nullptr; }
    // The loaded batch; else the kernel error "Cannot access BatchReport -
    // report was not loaded properlly.".
    TBatchReport *GetBatchReport() const;
    // Set when the editor is gone or a report file of the batch was saved
    // while a view held the container.
    bool Stale = false;
    std::function<void(TDBRequest *Request, int Value)> OnRequest;

    virtual void ConfigureCaches() {}
    virtual void CustomHook() {}

private:
    QPointer<QObject> editor_;
    QPointer<QObject> filter_;
    QPointer<TBatchReport> loaded_;
    std::unique_ptr<IBatchParamForm> paramForm_;
};

class TBatchReportContainer : public TCustomBatchReportContainer
{
    Q_OBJECT
public:
    using TCustomBatchReportContainer::TCustomBatchReportContainer;
};

class TCachedBatchReportContainer : public TBatchReportContainer
{
    Q_OBJECT
public:
    using TBatchReportContainer::TBatchReportContainer;
    // Every node's cache: with KeepData the parent-packet option off and the
    // packet size 0, else the parent-packet option on.
    void ConfigureCaches() override;
    bool KeepData = false;
};

// The registry of cached containers: made on first use, owning them (freed
// at the end of the process).
void RegisterCachedBatch(TCachedBatchReportContainer *Container);
// The registered containers, in their order; empty without a registry.
QList<TCachedBatchReportContainer *> CachedBatches();
// Whether a view of the view registry holds the container (none set: no
// view holds any).
std::function<bool(TCustomBatchReportContainer *Container)> &BatchHeldByViewHook();
// A statistic report definition was saved: every registered container,
// last to first, whose batch's full file name or one of whose nodes' equals
// FileName (letter case ignored) is released: marked stale while a view
// holds it, else removed and freed.  Nothing without a registry.
void InvalidateCachedBatches(const QString &FileName);
// Frees the registry and its containers.
void FreeCachedBatches();
