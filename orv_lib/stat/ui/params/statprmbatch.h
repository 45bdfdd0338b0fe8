#pragma once
// The statistic parameter form as the batch reports' parameter form: a
// TfStatPrm bound to one node of a batch (its header, cache, run and design
// requests and filters copy), its rows built into the host the node gives
// (the link dialog's parameter box) or, without one, into a hidden box of
// the form's own, so that the values, the parameter state and the applying
// work without a window.  The node offers its ancestors' fields as active
// filters and answers the independent-nodes link of lookup rows.

#include "orv_lib/stat/batch/batchreport.h"

#include <QtCore/QPointer>

class TfStatPrm;

class TStatPrmBatchForm : public IBatchParamForm
{
public:
    TStatPrmBatchForm();
    ~TStatPrmBatchForm() override;
    TStatPrmBatchForm(const TStatPrmBatchForm &) = delete;
    TStatPrmBatchForm &operator=(const TStatPrmBatchForm &) = delete;

    void BindNode(TBatchReportNode *Node, QObject *ParentControl) override;
    void RefreshActiveFilters() override;
    void SetSkipLookupRefresh(bool Value) override;
    void SetParamState(const TParamStateSections &State) override;
    void GetParamState(TParamStateSections &State) override;
    void ApplyFilters(TDBRequest *Target, bool KeepCache) override;
    bool PrepareParamQuery(TLightQuery &Query, const QString &Text) override;
    void SetDrilldownFill(const TDrilldownFillParams &Fill) override;

    TfStatPrm *Form() const { return form_; }

private:
    class TNodeSource;
    QPointer<TfStatPrm> form_;
    TNodeSource *source_ = nullptr;
    QPointer<QWidget> ownHost_;
};
