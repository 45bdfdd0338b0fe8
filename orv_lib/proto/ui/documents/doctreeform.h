#pragma once
// TDBLookDocTreeForm: the chooser of a lookup whose table has a link
// marked as folders tree.  On the left the folders (a TDBLookFoldersTreeForm
// over a TDBFoldersTreeData), on the right the documents of the selected
// folder, and, for multiple choice, the records chosen so far across
// folders (CSelRecs), which is what the chooser returns, in their order.
//
// The folder condition lives in a Where item of its own in the list's
// request: in a self hierarchy a top folder lists the top rows ("is NULL")
// and a deeper one its siblings (the parent's key), the list then standing
// on the folder's own row; folders of another table list their documents.
// The sync command (self hierarchy only) opens the folders down to the
// current record of the active grid.

#include "orv_lib/proto/lists/folderstreedata.h"
#include "orv_lib/proto/ui/documents/docform.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/treeform.h"

#include <QtCore/QPointer>

#include <functional>

class QLabel;
class QMenuBar;
class QSplitter;
class QTreeWidgetItem;
class TDataSource;

// The folders list of the chooser: the tree of a TDBFoldersTreeData whose
// grid menu keeps its first two items only.
class TDBLookFoldersTreeForm : public TDBTreeForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBLookFoldersTreeForm, TDBTreeForm)
public:
    explicit TDBLookFoldersTreeForm(QWidget *Owner = nullptr);
    // Hides every item of mGrid from the third on.
    virtual void HideExtraGridMenuItems();
    void UpdateControls() override;
};

class TDBLookDocTreeForm : public TDBDocForm, public IFoldersTreeChooser
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBLookDocTreeForm, TDBDocForm)
public:
    explicit TDBLookDocTreeForm(QWidget *Owner = nullptr);
    ~TDBLookDocTreeForm() override;

    // ---- components
    QSplitter *FoldersSplitter, *SelRecsSplitter;
    QWidget *FoldersPanel, *ListPanel, *SelRecsPanel;
    // The folders list's tree tool bar and base combo come here.
    QWidget *FoldersToolBar;
    QLabel *TitlePanel;
    TPowerDBGrid *SelRecsGrid;
    TDataSource *DSSelRecs;
    TDBCache *CSelRecs;
    TDBRequest *RSelRecs;
    QMenu *SelRecsGridMenu;
    QAction *miClearSelection, *miSelRecsGridSyn, *miGridSyn;
    QMenuBar *MainMenu1;

    // ---- fields
    TDBLookFoldersTreeForm *FoldersList() const { return folders_; }
    TToolButton *BtnSync() const { return btnSync_; }
    // The index of the folder condition's item in the list's request (-1
    // before the request is set).
    int FolderWhereIndex() const { return folderWhere_; }

    // ---- virtual operations
    virtual TOrvClass GetFoldersFormClass() { return TDBLookFoldersTreeForm::ClassInfo(); }
    virtual TOrvClass GetFoldersDataClass() { return TDBFoldersTreeData::ClassInfo(); }
    // The folders list's tree-change event.
    virtual void FolderChanged(QObject *Sender, QTreeWidgetItem *Node);

    // ---- overrides
    void ReadIniSettings(TIniFileFake *Ini, const QString &Section) override;
    void WriteIniSettings(TIniFileFake *Ini, const QString &Section) override;
    void MarkAllRows(bool Mark) override;
    void UpdateControls() override;
    bool InitData() override;
    void CollectChosenKeys() override;
    TDBDocForm *SetDocumentRequest(TDBRequest *Request) override;
    void ParamsChangedHook() override;
    void SetupChooser() override;
    void AfterMarkKeyHook() override;
    void ShowChooserButtons() override;
    void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers) override;

    // ---- IFoldersTreeChooser
    TDBRequest *DocumentRequest() override;
    QString DependentCondition(TDBRequest *Request) override;
    void CreateFoldersTreeRoot(TDBRequest *Root) override;

    // ---- for the record editor: a record made from the chooser belongs
    // to the selected folder.
    // The folders list's current cache (nullptr without folders).
    TDBCache *GetFoldersCache() const;
    // Self hierarchy: the master of that cache; otherwise that cache while
    // a folder condition is set, else nullptr.
    TDBCache *GetFolderMasterCache() const;

    // ---- other operations
    // The condition of a folder node (empty for none).
    QString FolderCondition(QTreeWidgetItem *Node) const;
    // The folders are the documents' own hierarchy (the folders list's
    // current cache is over the documents' table).
    bool IsSelfMode() const;
    // Every chosen key marked in the main grid again (no marker events,
    // position kept).
    void RemarkChosen();
    // The sync command can run now.
    bool CanSync() const;
    void miGridSynClick();
    void miClearSelectionClick();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    // ---- handlers
    void GridSetMarker(bool Selected, bool &AllowChange);
    void SelRecsGridSetMarker(bool Selected, bool &AllowChange);
    void SelRecsGridEnter();
    void SelRecsGridMenuPopup();
    void DSSelRecsDataChange();
    void FoldersPanelResize();

private:
    TWhereItem *folderItem() const;
    QString docKeyField() const;
    QString keyText(TDataSet *DataSet) const;
    bool findChosen(const QString &Key) const;
    QStringList chosenKeys() const;
    void appendChosen();
    void removeChosen(const QString &Key);
    void updateSync();
    void returnFoldersWidgets();
    void applyPanelSizes();

    QPointer<TDBLookFoldersTreeForm> folders_;
    TToolButton *btnSync_ = nullptr;
    int folderWhere_ = -1;
    TWhereItem *folderItem_ = nullptr;
    TDBRequest *folderRequest_ = nullptr;
    bool restoringMarks_ = false;
    bool selRecsActive_ = false;
    bool shown_ = false;
    // The panel sizes (stored ones once read).
    int foldersWidth_ = 220, selRecsHeight_ = 140;
    TPowerDBGridSetMarker gridMarker_;
    QPointer<TDBCache> savedSource_;
    // Where the folders list's widgets came from.
    QPointer<QWidget> treeTop_, treeLeft_;
};

// The main form's opening of a chooser's folders list (its OpenTreeList
// with the data module's and the list's classes, no caption and the flags
// not shown, always new, no owner, load whole), set by the main form;
// unset, the chooser makes the list itself.
using TFoldersListOpener =
    std::function<TDBListForm *(TOrvClass DataModuleClass, TOrvClass ListFormClass, quint16 Flags)>;
TFoldersListOpener &FoldersTreeListOpener();

// Start-up: registers both forms and the folders' data module, and makes
// the tree chooser the class of a table with a folders-tree link.
void InstallDocTreeForm();
