#pragma once
// The batches that use a batch item (TBatchItemUsageInfoDialog): a batch
// catalogue inside the dialog, with only the batches whose tree holds the
// item and the empty groups left out.

#include "orv_lib/proto/ui/forms/customform.h"

class QPushButton;
class TDBAccess;
class TLC;
class TReportServer;
class TStatReport;
class TfStatList;

class TBatchItemUsageInfoDialog : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TBatchItemUsageInfoDialog, TorvCustomForm)
public:
    explicit TBatchItemUsageInfoDialog(QWidget *Owner = nullptr);

    TfStatList *List = nullptr;
    QPushButton *bOk;
    TLC *LC1;

    // Loads the batches that use the item.
    void Setup(const TStatReport &Item, TDBAccess *Access, TReportServer *Server);

protected:
    void showEvent(QShowEvent *Event) override;
};

// The dialog for the item, modal.
void ShowBatchItemUsage(const TStatReport &Item, TDBAccess *Access, TReportServer *Server, QWidget *Parent = nullptr);
