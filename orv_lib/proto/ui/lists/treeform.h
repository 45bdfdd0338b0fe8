#pragma once
// TDBTreeForm: a list window whose data module's caches form master-detail
// levels, shown as a tree beside the grid: root levels (caches without
// master), their records, the detail levels of each record, their records,
// and so on.  Selecting a node shows that node's level in the grid, opened
// for the parent record; the grid and the tree are kept in step.
//
// Each node carries its level's cache and a state that says what it is:
//   -4  a root level          (the cache's title)
//   -3  a detail level under a record
//   -1  a placeholder child, so that the node shows an expand button
//    0  the "add" node of an empty level
//   >0  a record: its integer key (its text is the record's code)
// Children are loaded on every expansion and dropped when a node is
// collapsed and reloaded.  A detail level with coSkipTreeNodesHeader that
// is the only expandable detail of its master shows its records directly
// under the master's record, without a level node.

#include "orv_lib/proto/ui/lists/listform.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TParam;

class TDBTreeForm : public TDBListForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBTreeForm, TDBListForm)
public:
    explicit TDBTreeForm(QWidget *Owner = nullptr);
    ~TDBTreeForm() override;

    // Node states.
    static constexpr int nsRoot = -4;
    static constexpr int nsLevel = -3;
    static constexpr int nsPlaceholder = -1;
    static constexpr int nsAdd = 0;
    // The state of a node (nsPlaceholder for none).
    static int NodeState(const QTreeWidgetItem *Node);
    // The node's image index (see the tree pictures: 0 closed folder, 1
    // open folder, 2 text, 3 document) and the one it shows while selected.
    static int NodeImage(const QTreeWidgetItem *Node);
    static int NodeSelectedImage(const QTreeWidgetItem *Node);

    // ---- virtual operations
    // Allow starts true; then the master's OnCreateChildNode when assigned.
    virtual void CanExpandNode(TDBCache *Master, TDBCache *Detail, bool &Allow);
    virtual void RebuildTree();
    // Shows the selected node's level in the grid.
    virtual void ReloadTreeData();
    virtual void ExpandNode(QTreeWidgetItem *Node);
    virtual void SortChildren(QTreeWidgetItem *Node);
    // Deletes the children and adds a placeholder when the level allows one.
    virtual void ReloadChildren(QTreeWidgetItem *Node);
    virtual bool CanViewTable(TDBCache *Cache);
    virtual int GetRecordImageIndex(TDBCache *Cache);
    // Whether a record editor is registered for the cache's table.
    virtual bool CanInsertRecords(QTreeWidgetItem *Node, TDBCache *Cache);
    // The tree's double click: a new record on the add node, the record's
    // view on a node without children.
    virtual void NewChild();
    virtual void GetEmptyText(QString &Text);
    virtual void NodeHook(TDBCache *Cache, QTreeWidgetItem *Node, bool &ForceLevels);
    virtual bool IsTransparentLevel(TDBCache *Cache);
    virtual bool CanListChildren(QTreeWidgetItem *Node, TDBCache *Cache);
    virtual bool CanAddChild(QTreeWidgetItem *Node);

    // ---- overrides of the list form
    void MaximizeWindow() override;
    void BeforeReloadHook() override;
    void AfterReloadHook() override;
    void AfterUpdateControls() override;
    void ToggleLoadAll() override;
    bool CanView() override { return true; }
    bool InitData() override;
    QWidget *OpenEditor(int Mode, QObject *Sender) override;
    void PopupMainMenu() override;
    void ToggleShowArchived() override;
    // The list deletes the grid's record; its node goes, or becomes the add
    // node when it was the last of its level.
    void DeleteRecord() override;
    void UpdateSavedRecordNode(const QList<TDBCache *> &Tables) override;
    // Ctrl+S synchronizes; Tab in the grid goes to the tree.
    void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers) override;

    // ---- other operations
    // The node's cache (nullptr without node).
    static TDBCache *GetNodeCache(const QTreeWidgetItem *Node);
    void ReloadSelectedNode();
    // Expands the chain of records from the selected node's root down to
    // Key, reading the parents through ParentField of the list's table.
    void ExpandPathToRecord(int Key, int RootKey, const QString &ParentField);
    // Selects the node of the grid's current record.
    void SyncTreeToGrid(bool ExpandFound);
    // The path text of the status bar (panel 0 of SB1).
    QString PathText() const;
    // The root caches, in tree order.
    QList<TDBCache *> RootCaches() const { return roots_; }
    // The caches the tree opened.
    QList<TDBCache *> TreeCaches() const;

    // ---- components
    QSplitter *Splitter1;
    QWidget *pTree, *pLeft;
    QToolBar *ToolBar2;
    TToolButton *tbTreeWind, *tbSyn;
    QComboBox *cbBase;
    QStatusBar *SB1;
    QTreeWidget *TV;
    QAction *mgSyn;
    QMenu *mFindTree;

    // ---- fields
    bool SelectOnExpand = true;
    bool KeepGrid = false;
    // -1 none, 1 pending.
    int ReloadAfterEdit = -1;
    bool PathMarking = true;
    // The active style's click-area option: a click left of x = 50 or on
    // the indent toggles a node.
    bool ClickArea = false;
    // Called with the tree and the node after every selection change.
    std::function<void(QTreeWidget *Tree, QTreeWidgetItem *Node)> OnTreeChange;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // Activation selects the first node when none is selected.
    bool event(QEvent *Event) override;

    // ---- handlers
    void TVChanging(QTreeWidgetItem *Old);
    void TVChange(QTreeWidgetItem *Node);
    void TVExpanding(QTreeWidgetItem *Node);
    void TVExpanded(QTreeWidgetItem *Node);
    void TVCollapsing(QTreeWidgetItem *Node);
    void TVCollapsed(QTreeWidgetItem *Node);
    void TVEnter();
    bool TVKeyDown(QKeyEvent *Event);
    void TVKeyUp(QKeyEvent *Event);
    bool TVMouseDown(QMouseEvent *Event);
    void TVMouseUp(QMouseEvent *Event);
    void tbSynClick();
    void tbRefreshClick();
    void cbBaseClick();
    void CodeChange();

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *Parent, const QString &Text, TDBCache *Cache, int State, int Image,
                             int SelectedImage);
    void setNodeImage(QTreeWidgetItem *Node, int Image);
    void setNodeSelectedImage(QTreeWidgetItem *Node, int Image);
    QTreeWidgetItem *addPlaceholder(QTreeWidgetItem *Node);
    void makeAddNode(QTreeWidgetItem *Node, TDBCache *Cache);
    bool addDetailLevels(TDBCache *Cache, QTreeWidgetItem *Parent);
    bool loadDetailRecords(TDBCache *Cache, QTreeWidgetItem *Node);
    void addRecordNodes(TDBCache *Cache, QTreeWidgetItem *Parent);
    QString levelTitle(TDBCache *Cache) const;
    int expandableDetailCount(TDBCache *Cache);
    TDBCache *skipHeaderDetail(TDBCache *Cache);
    bool isSkipHeaderLevel(TDBCache *Cache);
    TDBCache *visibleMaster(TDBCache *Cache);
    TParam *levelParam(TDBCache *Cache);
    bool openLevel(TDBCache *Cache, int ParentKey);
    void openByTree(TDBCache *Cache);
    bool locateRecordNode(QTreeWidgetItem *Record);
    QTreeWidgetItem *recordNodeOfGrid();
    int gridKey() const;
    void markPath(QTreeWidgetItem *Node, int From, int To);
    void updatePath();
    void collapseAndReload(QTreeWidgetItem *Node);
    void expandWithAlwaysExpand(QTreeWidgetItem *Node);
    void runExpanding(QTreeWidgetItem *Node);
    void recordDeleted(int Key, TDBCache *NodeCache);
    void refusal(const QString &Text);

    QList<TDBCache *> roots_;
    QList<QPointer<TDBCache>> opened_;
    QHash<TDBCache *, TParam *> levelParams_;
    QTreeWidgetItem *changedNode_ = nullptr;
    QTreeWidgetItem *keyNode_ = nullptr;
    bool keyNavigation_ = false;
    bool inExpand_ = false;
    bool clickExpanded_ = false;
};

// Start-up: registers the class with the form factory.
void InstallTreeForm();
