#pragma once
// TBatchRunDialog: the run form of a batch report.  Beside the run form's
// pages it shows the batch tree on the presentation page; the node
// selected in the tree gives the presentation its source and its own
// result models, and the batch's result model remembers, per node, which
// of the node's models is in force (section "Batch Report Models").  The
// run itself reads the rows of the whole tree and generates the batch.

#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/ui/run/rpropform.h"

#include <QtCore/QPointer>

#include <map>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class TF1BookNew;
class TF1BookView;
class QTreeWidget;
class QTreeWidgetItem;
class TIniFileFake;
class TRptGen;

class TBatchRunDialog : public TRPropForm, public IBatchRunDialog
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TBatchRunDialog, TRPropForm)
public:
    explicit TBatchRunDialog(QWidget *Owner = nullptr);
    ~TBatchRunDialog() override;

    // ---- components added to those of the run form
    QFrame *pBatchTree;
    QLabel *lBatchTree;
    QTreeWidget *BatchTree;
    QToolBar *tbrBatchButtons;
    QToolButton *tbBatchRepInfo, *tbViewCustomModel, *tbRegenerateDefaultModel, *tbDeleteCustomModel,
        *tbSaveCustomModelChanges, *tbBatchNodeRepInfo;
    QMenu *PopupMenu1;
    QAction *pmGenAll, *pmGenDetail;
    // The presentation: the model page (the run form's tool bar and
    // lists) or the template page tchBandsView with the node's custom
    // template and its field list.
    QStackedWidget *pcPresentation;
    QWidget *tsModel, *tchBandsView;
    TF1BookView *F1CustomModel;
    QListWidget *lbNodeAvailableFieldList;
    QToolButton *tbRenameBatch, *tbSaveBatchAs, *tbDelBatchMod;
    TLC *MyLC;

    // Binds the dialog to the batch: every node's source takes the
    // dialog source's pictures, group-delete handler, function handlers
    // and server; the tree is filled (node 0 selected); then the run
    // form's own binding with the header and the parameter form.
    void SetBatch(TStatReport *Header, TfStatPrm *ParamForm, TBatchReport *Batch);
    TBatchReport *Batch() const { return batch_; }
    TBatchReportNode *SelectedNode() const;
    // The result models of a node (read on first use, owned by the dialog
    // until it closes).
    TModelList *NodeModels(TBatchReportNode *Node);
    // The caption, or "caption <model title>" with the node's current model.
    QString TreeItemText(TBatchReportNode *Node);
    void RefreshTreeTexts();
    // The part of the batch's result model the dialog keeps: every node's
    // current model by caption, and the batch's page setup.
    void WriteBatchModels(TIniFileFake &Ini);
    void ReadBatchModels(TIniFileFake &Ini);

    // ---- the node's custom template
    // The template page shows a copy of the selected node's custom
    // template; F1CustomModel is hidden when the node has none.
    TF1BookNew *TemplateCopy() const { return templateCopy_.get(); }
    bool TemplateShown() const;
    void ShowNodeTemplate();
    // Text 58 when the copy was changed: Yes saves it, No drops the
    // changes, Cancel answers false.
    bool QueryTemplateChanges();
    // The copy becomes the node's custom template, named after the node's
    // caption and the model's title.
    void SaveNodeTemplate(TModelInfo *Model);
    void tbViewCustomModelClick();
    void tbRegenerateDefaultModelClick(bool DetailsOnly = false);
    void tbDeleteCustomModelClick();
    void tbSaveCustomModelChangesClick();
    void UpdateTemplateButtons();
    // Each line of the field list carries the band its field is written
    // with (empty for the node's own columns: the band of the template's
    // current row) and the field.
    void FillFieldList();
    // While the template is shown: "[band.field]" into its current cell,
    // then the template takes the focus.
    void lbNodeAvailableFieldListDblClick(QListWidgetItem *Item);
    // The band a template row belongs to, from the marker in its first
    // column: what follows the first "." and the digits after it; "DET"
    // with one to three digits is the detail band "DET".
    static QString TemplateBand(const QString &Marker);

    // ---- handlers
    // Refused (the previous item selected again) when the question about
    // the template's changes is cancelled.
    void BatchTreeChange();
    // The batch's page setup (when it has nodes); the selected node's
    // print settings.
    void tbBatchRepInfoClick();
    void tbBatchNodeRepInfoClick();
    void UpdateBatchModelButtons();

    // ---- IBatchRunDialog
    QObject *ParamsHost() override;
    void SetupForBatch(TBatchReport *Batch) override;
    void SelectRunModel(const QString &Name) override { TRPropForm::SelectRunModel(Name); }
    void HidePresentation() override;
    void RunReport(int Mode) override { TRPropForm::RunReport(Mode, nullptr); }
    // Owned by the list from then on, it frees itself when it closes.
    IStatRunForm *TakeAsRunForm() override
    {
        FreeOnClose = true;
        return this;
    }
    void ShowForm() override { TRPropForm::ShowForm(); }
    void SetResultReceiver(IReportParams *ResultReceiver) override { Receiver = ResultReceiver; }
    IReportParams *ResultReceiver() const override { return Receiver; }
    using TRPropForm::RunReport;

    // ---- the run operations for a batch
    bool PrepareData() override;
    void AfterSaveModelAs(TModelInfo *Model) override;
    bool NeedsQuery() override { return true; }
    void BeforeDeleteModel(TModelInfo *Model) override;
    void ProduceReport(int Mode, TExtendedParam &Params) override;
    // Result kinds 3, 4 and 6: every node's rows into a file of its own in
    // one folder (the output file's folder, else the batch's folder under
    // the user's settings), named per node by NodeFileNames, the names kept
    // in the parameter form's settings (DBF_FILE_NAMES) and, with the
    // header's SelectFile, chosen in the export names dialog first.  A name
    // that is not a plain file name raises EStatBatchError before any file
    // is written.
    void ExportToFile(TExtendedParam &Params) override;
    // Lines "node caption=file name" of the export.
    QStringList NodeFileNames;
    // The settings file of the batch's parameter form (set by SetBatch).
    QString ParamSettingsFile;
    void SyncModelCombos(TModelList *Models) override;
    // A preview or one-off run asks about the template's changes first and
    // leaves the two model combos on the entries they showed.
    bool QueryRunClick() override;
    void RunClickDone() override;
    // The generator a node's source has while the dialog is bound to the
    // batch (the dialog generator's function handlers and server).
    TRptGen *NodeGenerator(TBatchReportNode *Node) const;

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void addItem(TBatchReportNode *Node, QTreeWidgetItem *Parent);
    QTreeWidgetItem *itemOf(TBatchReportNode *Node) const;
    void freeNodeModels();
    // The nodes' sources let go of the dialog's handlers and generators.
    void releaseNodes();

    // The batch can go first while the open-reports list holds the dialog.
    QPointer<TBatchReport> batch_;
    std::map<TBatchReportNode *, std::unique_ptr<TModelList>> nodeModels_;
    std::unique_ptr<TF1BookNew> templateCopy_;
    std::map<TBatchReportNode *, std::unique_ptr<TRptGen>> nodeGens_;
    std::vector<std::pair<int, int>> keptCombos_;
    QTreeWidgetItem *shownItem_ = nullptr;
    bool question(int Text, bool WithNo, bool &No);
};
