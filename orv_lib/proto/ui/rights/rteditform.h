#pragma once
// The rights editor of a record whose text field DATA holds a rights
// profile (a role of RT_ROLE, a user of RT_USER): a record editor that
// shows the rights schema as a tree on the left and, on the right, a grid
// of the selected node and its siblings with their values.  Values change
// through the in-place editors of their value classes (placed over the
// value cell), through the context menu (the default value, a value for a
// whole branch), by a double click or by Space.  A save writes the
// profile's protected text into DATA and one KRN_SYS_TRACE_LOG row that
// lists what changed.
//
// TfrmRTEdit leaves making its profile to a descendant (CreateProfile);
// TfrmRTRole is the editor of roles, registered for RT_ROLE.

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/rights/rtprofile.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;
class TDBRequest;
class TLC;
class TRTEdit;
class TfrmRTEdit;
class TfrmRTUsr;

// What the search looks for and where it stands.
struct TRTSearchParams {
    // Search options (bits).
    static constexpr quint8 soIgnoreCase = 1, soSubString = 2, soDown = 4;
    QTreeWidgetItem *StartNode = nullptr;
    QString Text;
    quint8 Options = soIgnoreCase | soSubString | soDown;
};

// The holder of the tree: its rightmost 3 pixels are a sizing border the
// user drags to widen or narrow the tree (never below MinWidth).
class TRTDragObj : public QWidget
{
public:
    explicit TRTDragObj(QWidget *parent = nullptr);
    static constexpr int BorderWidth = 3;
    static constexpr int MinWidth = 100 + BorderWidth;
    // The control fitted into the holder (left 0, top 0, width - 3).
    QWidget *Fitted = nullptr;
    // Called after every size change.
    std::function<void()> OnSized;
    void FitControl();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool onBorder(const QPoint &pos) const { return pos.x() >= width() - BorderWidth; }
    bool sizing_ = false;
    int pressX_ = 0, pressWidth_ = 0;
};

// The process-wide services the client program sets (empty by default).
struct TRTEditHooks {
    // Fills a request with the users query (the overridden-rights command).
    std::function<void(TDBRequest *Request)> UsersRequest;
    // Shows the found overriding values modally: the rows, the users cache
    // and the profile they were read with.
    std::function<void(TDataSet *Rows, TDBCache *Users, TRTProfile *Profile)> ShowOverriddenView;
    // Called with every value changed in an editor.
    std::function<void(const IRTValuePtr &Value)> ValueChanged;
    // Called with every user rights form once it is created.
    std::function<void(TfrmRTUsr *Form)> UserFormCreated;
    // Called with a user rights form when it is shown.
    std::function<void(TfrmRTUsr *Form)> UserEditorShown;
};
TRTEditHooks &RTEditHooks();

class TfrmRTEdit : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmRTEdit, TDBEditForm)
public:
    explicit TfrmRTEdit(QWidget *Owner = nullptr);
    ~TfrmRTEdit() override;

    // ---- operations a descendant gives
    // Creates (once) and loads Profile from the current record (its text:
    // StoredProfileText).
    virtual void CreateProfile() = 0;
    // The data set whose DATA field stores the profile text.
    virtual TDataSet *GetProfileDataSet();
    // 1 when the right's value is the profile's own value, else -1.
    virtual int GetStateImage(int Position);
    virtual void PrepareUsersRequest(TDBRequest *) {}

    // Selects the tree node of a named right (false: no such right).
    bool GotoRight(const QString &Name);
    // The first node from StartNode on (excluding it; without one from the
    // first or last item) whose caption matches; nullptr at the end (the
    // walk does not wrap).
    QTreeWidgetItem *FindItem(QTreeWidgetItem *StartNode, const QString &Text, bool Down, bool SubString,
                              bool IgnoreCase) const;
    // Makes a node visible and selects it.
    void SelectNode(QTreeWidgetItem *Node);

    // ---- commands
    // Space and double click: the right's editor steps its value on.
    void CycleCurrentValue();
    // The context menu for the tree (OnTree) or the grid at Pos (viewport
    // coordinates); Popup false prepares it without showing (tests).
    void PrepareMenu(bool OnTree, const QPoint &Pos, bool Popup = true);
    // A value item of the menu (Tag -1: the default), applied to the menu's
    // right, or with Branch to every right below its node.
    void ValMenuClick(int Tag, bool Branch);
    void ShowOverriddenRights(bool WholeTree);
    void acShowSearchExecute();
    void acFindNextExecute();
    // The in-place editor's choice written into its value; ERTError with
    // the text "Некорректное значение '%s' для '%s'".
    void ApplyActiveEditor();

    // ---- state
    TRTProfile *Profile() const { return profile_.get(); }
    // The profile text of the stored record: as loaded with the record or
    // last saved (a failed save does not change it).
    QByteArray StoredProfileText() const;
    TRTSchema *Schema() const { return profile_ ? profile_->Schema() : nullptr; }
    TRTEdit *ActiveEditor() const { return activeEditor_; }
    int EditedPosition() const { return editedPosition_; }
    // The position of the grid's first data row (-1: none).
    int CurrentGroup() const { return currentGroup_; }
    // The tree node of a position (nullptr: none).
    QTreeWidgetItem *NodeOf(int Position) const;
    int PositionOf(QTreeWidgetItem *Node) const;
    // The picture of a node: a right's state and value images, a group's
    // folder (open when expanded).
    QIcon NodeIcon(int Position);
    // The position of the grid's current row (-1: none).
    int CurrentPosition() const;
    // The in-place editor of a value class (nullptr for the null class).
    TRTEdit *EditorFor(const TRTValueClass *ValueClass);
    // The picture list index of a value's image.
    int ImageIndexOf(const IRTValuePtr &Value);
    const QList<QPixmap> &Images() const { return img_; }
    QString ValueTextOf(int Position);
    QString ChangeLog;
    TRTSearchParams SearchParams;
    int MenuPosition = -1;
    TRTEdit *MenuEditor = nullptr;

    // ---- components
    QWidget *Panel1;
    TRTDragObj *TreeHolder;
    QTreeWidget *treeV;
    QTableWidget *Grid;
    QMenu *mnu, *NTree, *mOverridenRigths, *pmSearch;
    QAction *NDef, *NDef2, *N32, *N3, *SeparatorSearch;
    QAction *miAll, *miBranch;
    TToolButton *ToolButton1, *tbOverridenRights, *tbFind;
    QAction *acShowSearch, *acFindNext, *mniShowSearch, *mniFindNext;
    TLC *LC1;
    // The overriding values the overridden-rights command found: the users'
    // fields, RIGHT_ID, RIGHT_CAP, RIGHT_VAL and ROW_ID.
    TClientDataSet *CUser;
    // The record's table name when no cache is open yet.
    QString TableName;

    // Design sizes.
    static constexpr int DesignTreeWidth = 250, DesignColWidth = 200, MinTreeWidth = 100, MinColWidth = 50;
    static constexpr int RowHeight = 22;

    QString GetSettingsSection() const override { return QStringLiteral("RT_edit"); }
    bool SaveRecord() override;
    void AfterSaveHook() override;

protected:
    void FormCreate() override;
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The profile being built by CreateProfile.
    std::unique_ptr<TRTProfile> &ProfileRef() { return profile_; }
    // The schema "RT_ROLE" (the clinic's rights registered first unless a
    // schema of that name is already there).
    static void EnsureRoleSchema();
    // The grid shows the group of Node (nullptr: the current group's first
    // row) and its editor is placed again.
    void treeVChange(QTreeWidgetItem *Node);

private:
    friend class TRTGridDelegate;
    void EditorAfterScroll();
    void EditorAcceptRecord(TDBCache *Cache, bool &Accept);
    QString DescribeChanges();
    void BuildTree();
    void fillChildren(const QString &Parent, QTreeWidgetItem *ParentNode);
    bool treeVChanging();
    void updateNodeImage(QTreeWidgetItem *Node);
    QIcon iconOf(int Image, int State);
    void PlaceEditor();
    void PositionEditor();
    void ControlExit();
    void OnRightChanged(const IRTValuePtr &Value);
    void applyValue(int Position, int Tag, const IRTValuePtr &Chosen);
    void applyBelow(const QString &Name, int Tag, const IRTValuePtr &Chosen);
    void showApplyError(const QString &Text);
    void gridDoubleClick(int Row);
    // The position and every position below it.
    void collectBranch(int Position, QList<int> &Positions) const;
    int recordKey() const;
    QString formsIni() const;

    std::unique_ptr<TRTProfile> profile_;
    // The users of the last overridden-rights command.
    std::unique_ptr<TDBCache> users_;
    QByteArray storedText_;
    // The text the last accepted save put into DATA.
    QByteArray pendingText_;
    bool storedTextKnown_ = false;
    int currentGroup_ = -1;
    QString currentParent_;
    int editedPosition_ = -1;
    TRTEdit *activeEditor_ = nullptr;
    QMap<QString, TRTEdit *> editors_;
    QHash<TRTEdit *, int> imageOffsets_;
    QList<QPixmap> img_;
    QPixmap ownMark_;
    QHash<int, QIcon> icons_;
    std::vector<QTreeWidgetItem *> nodes_;
    bool inApply_ = false;
    bool building_ = false;
    bool changingNode_ = false;
};

// The editor of roles (RT_ROLE): the role's own profile on the schema
// "RT_ROLE".  The clinic's rights are registered first unless a schema of
// that name is already there.
class TfrmRTRole : public TfrmRTEdit
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmRTRole, TfrmRTEdit)
public:
    explicit TfrmRTRole(QWidget *Owner = nullptr);
    void CreateProfile() override;
};

// Registers the rights editors with the form factory and the role editor
// as the editor of RT_ROLE (start-up).
void InstallRightsEditors();
