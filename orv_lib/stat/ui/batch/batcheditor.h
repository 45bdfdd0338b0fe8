#pragma once
// The batch report editor (TfrmBatchReportEditor, "Query Batch
// constructor"): the window in which a batch report is built.  Its tree
// view TV shows the batch's node tree (every item open, node 0 with an
// image of its own), and its tool buttons add batch items from the
// catalogue, delete and rename them, open their link and order dialogs and
// move them by buttons or by drag and drop, show and edit the report of an
// item, and edit the resource descriptions of the batch and its items.  The
// window owns its batch; after every change the tree view is rebuilt from
// the batch, so an item never outlives its node.  Closing asks about
// unsaved changes and frees the window.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/stat/registry/reportslist.h"

#include <QtWidgets/QTreeWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TBatchReport;
class TBatchReportNode;
class TDBAccess;
class TLC;
class TReportServer;
class TStatReport;
struct TBatchOpenParams;

// The editor's tree: a drop moves the selected item towards the item under
// the mouse (the view itself moves nothing).  While a drag is over an item
// that would take the drop, that item is framed.
class TBatchTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TBatchTreeView(QWidget *Parent = nullptr);
    // Set by the editor: the selected item dropped on Target (Ctrl held).
    std::function<void(QTreeWidgetItem *Target, bool Ctrl)> OnDropOn;
    // Whether a drop may start (read-only windows refuse it).
    std::function<bool()> MayDrag;

    // Public so that a drop can be handed in without a drag in progress.
    void dropEvent(QDropEvent *Event) override;
    // The item a drop would go to while a drag is over the tree (none
    // otherwise).
    QTreeWidgetItem *DropTarget() const;

protected:
    void drawBranches(QPainter *Painter, const QRect &Rect, const QModelIndex &Index) const override;
    void paintEvent(QPaintEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragLeaveEvent(QDragLeaveEvent *Event) override;
    // The drag's loop; whatever way it ends, no frame is left.
    void startDrag(Qt::DropActions Actions) override;

private:
    void setDropTarget(const QModelIndex &Index);
    QPersistentModelIndex dropTarget_;
};

class TfrmBatchReportEditor : public TorvCustomForm, public IStatBatchEditor
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmBatchReportEditor, TorvCustomForm)
public:
    explicit TfrmBatchReportEditor(QWidget *Owner = nullptr);
    ~TfrmBatchReportEditor() override;

    // ---- components
    QToolBar *tbMain, *BatchToolBar;
    QToolButton *tbSave, *tbRun, *tbOptions, *tbClose;
    QToolButton *tbAddReport, *tbOpenLink, *tbReportInfo, *tbEditReport, *tbMoveUp, *tbMoveDown, *tbDeleteReport;
    // The resource description controls (shown only in resource mode).
    QWidget *pResInfo;
    QToolButton *sbResDescription;
    QLabel *lTreeTitle;
    TBatchTreeView *TV;
    QWidget *pParams;
    QMenu *mTree;
    QAction *pmAddReport, *pmOpenLink, *pmReportInfo, *pmEditReport, *pmEditReportOrder, *pmRenameItem,
        *pmDeleteReport, *miStResDescription;
    TLC *LC1;

    // ---- opening and running
    // Makes the batch over the file (its load and save steps installed in
    // the batch's definition holder) and reads it; the caption follows the
    // batch's title.
    void OpenBatch(const QString &FileName, TDBAccess *Access, quint8 ModelRights, bool RunOnly,
                   TReportServer *Server);
    // An empty tree: the kernel error of text 3 with the file name;
    // otherwise the batch's run.
    void RunBatch(const TBatchOpenParams *Open = nullptr);
    // The hierarchical key of the item's node ("Item1", "Item1.2" ...).
    QString GetNodeNumber(QTreeWidgetItem *Item) const;
    bool IsReadOnly() const { return readOnly_; }
    bool IsRunOnly() const { return runOnly_; }
    QString FileName() const { return fileName_; }

    // ---- the tree
    TBatchReportNode *NodeOf(const QTreeWidgetItem *Item) const;
    QTreeWidgetItem *ItemOf(const TBatchReportNode *Node) const;
    TBatchReportNode *SelectedNode() const;
    void SelectNode(TBatchReportNode *Node);
    void UpdateButtons();

    // ---- the commands (the buttons' and menu items' handlers)
    void tbSaveClick();
    void tbRunClick();
    void tbAddReportClick();
    void tbDeleteReportClick();
    void tbOpenLinkClick();
    void pmEditReportOrderClick();
    // The selected node's report header in the information window; a
    // title changed there becomes the node's caption when the caption was
    // the old title and no other item has the new one.
    void tbReportInfoClick();
    // The node's data dropped, its report opened in the designer.
    void tbEditReportClick();
    // The batch options dialog.
    void tbOptionsClick();
    // The resource descriptions: of the batch and every node, and of the
    // selected node's report with its select fields.
    void sbResDescriptionClick();
    void miStResDescriptionClick();
    // Shows or hides the resource description controls.
    void UpdateResInfo();
    // Whether the window may close: unsaved changes are asked about (Yes
    // saves, No drops them, Cancel keeps the window).
    bool CloseQuery();
    void tbMoveUpClick();
    void tbMoveDownClick();
    // Drag and drop: the selected item moved towards Target.
    void DropOn(TBatchReportNode *Target, bool Ctrl);
    // The end of an edit in place: false when the text was refused (empty:
    // silently; a caption another item has: the user-abort error of text 4
    // after the item got its text back).
    bool TVEdited(QTreeWidgetItem *Item, const QString &Text);

    // ---- what the window calls on (tests put their own)
    // The catalogue chooser of batch items (shared ones only when asked).
    std::function<bool(bool SharedOnly, std::unique_ptr<TStatReport> &Report)> ChooseReport;
    // The link dialog and the order dialog of a node.
    std::function<void(TBatchReportNode *Node)> OpenLinkDialog;
    std::function<void(TBatchReportNode *Node)> OpenOrderDialog;
    // The resource access check of the first show (kind, name).
    std::function<bool(int Kind, const QString &Name)> ResourceAccess;
    // The report information window over a header (true after OK).
    std::function<bool(TStatReport &Report)> ReportInfoDialog;
    // Opens a report in the designer for editing.
    std::function<void(TStatReport &Report)> EditReport;
    // Whether the resource description controls show: resource mode (a
    // shared batch on a connection in resource mode, not being saved under
    // another name) and the right to edit resource descriptions.
    std::function<bool()> ResourceDescriptionsEnabled;

    // ---- IStatBatchEditor
    QString BatchFileName() const override { return fileName_; }
    const TBatchReport *Batch() const override { return batch_; }
    TBatchReport *GetBatch() const { return batch_; }
    void ShowEditor() override;
    void HideEditor() override;
    QObject *EditorObject() override { return this; }

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void rebuildTree(TBatchReportNode *Select);
    void addItems(QTreeWidgetItem *Parent, TBatchReportNode *Node);
    void afterMove(TBatchReportNode *Moved, const QList<TBatchReportNode *> &LinkNodes);
    void itemChanged(QTreeWidgetItem *Item, int Column);
    // The save of tbSaveClick: true when the file was written.
    bool save();
    // Runs a command; a failure goes to the application's error display.
    void guarded(const std::function<void()> &Command);

    TBatchReport *batch_ = nullptr;
    TDBAccess *access_ = nullptr;
    TReportServer *server_ = nullptr;
    QString fileName_;
    bool runOnly_ = false;
    bool readOnly_ = false;
    bool shown_ = false;
    bool rebuilding_ = false;
};
