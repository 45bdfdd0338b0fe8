#pragma once
// TfStatQueryWindow: the "Query wizard" window bound to one definition
// holder (TfStatQuery).  Four pages: "Tables" (the table tree, the tables
// that can be added under the current node, the current table's
// properties and conditions), "Fields", "Query" (the generated SQL with
// its keywords highlighted) and "Result" (the result grid with its row
// count, shown only while the holder's result cache is open).  The main
// tool bar saves, runs, shows the result and opens the view, input-order
// and options dialogs (IStatDesignerDialogs, registered by the libraries
// that give them).
//
// The table tree mirrors the holder's tree: it never collapses, a node is
// left only when the holder's tables validate, and the node change
// refreshes the union choices, the references, the candidates and the
// table's properties.  The window does not own its holder; a holder owned
// by the window is made its child.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/ui/design/statinsertmenu.h"

#include <QtCore/QPointer>

#include <functional>

class QAction;
class QBoxLayout;
class TColumn;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSet;
class TDataSource;
class TPowerDBGrid;
class TSharedImageList;
class TStatSqlHighlighter;
class TorvMultiLangEdit;
class TStatConditionEdit;

// The designer's dialogs that other parts of the library give: creating a
// database view from the report, the input order of its parameters and
// the report's options.  None registered: the buttons do nothing.
class IStatDesignerDialogs
{
public:
    virtual ~IStatDesignerDialogs() = default;
    virtual void CreateView(TfStatQuery &Holder) = 0;
    virtual void EditInputOrder(TfStatQuery &Holder) = 0;
    virtual void EditOptions(TfStatQuery &Holder) = 0;
};

class TfStatQueryWindow : public TorvCustomForm, public IStatDesignerWindow
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfStatQueryWindow, TorvCustomForm)
public:
    explicit TfStatQueryWindow(QWidget *Owner = nullptr);
    ~TfStatQueryWindow() override;

    // Binds the window to its holder (once, before it shows): the holder's
    // Window becomes this window, the tree and the pages show its
    // definition.  The Tables page is active.
    void SetHolder(TfStatQuery *Holder);
    TfStatQuery *Holder() const { return holder_; }
    // Process-wide: the dialogs of the view, input-order and options
    // buttons (none: the buttons do nothing).
    static IStatDesignerDialogs *&Dialogs();

    // ---- IStatDesignerWindow
    bool IsShowing() const override { return isVisible(); }
    void ShowWindow() override;
    void HideWindow() override { hide(); }
    void ShowPage(TStatDesignerPage Page) override;
    void SQLTextChanged() override;
    void ResultTextChanged() override;
    void TableRowPosted(int Node) override;
    void FocusTableAlias() override;
    // The window always has a button on the task panel.
    bool HasTaskPanelButton() const override { return true; }

    // Saves the definition (the main query, or the subquery being edited,
    // into the report's file); a saved subquery closes its window with OK.
    // False when nothing was saved.
    bool SaveReport();

    // ---- components
    QToolBar *tbMain;
    QToolButton *tbSave, *tbCreateView, *tbGenerateSQL, *tbReportRun, *tbFilterConfig, *tbOptions, *tbClose;
    QWidget *pSQ;
    QLineEdit *fSubqueryName;
    TStatConditionEdit *fLink;
    QCheckBox *cbSelectDistinct;
    QTabWidget *PC;
    QWidget *pgTables, *pgFields, *pgQuery, *pgResult;
    // The Tables page: the tree panel, the candidates and the properties.
    QSplitter *spTables;
    QWidget *pTV1, *pTV2;
    QTreeWidget *TV;
    QWidget *pTable;
    QLabel *lTable;
    QToolBar *tbTree, *tbTables, *tbTables2;
    QToolButton *tbShowAll, *tbJoinMan, *tbAddTable, *bInTable, *bOutTable;
    // Every table of the connection's description, and the table finder
    // over the candidates.
    QToolButton *SpeedButton1, *tbFindTable;
    QAction *mTName, *mTOrd;
    QToolButton *tbTempTable;
    // The tree's menu (a right click selects the node under the mouse).
    QMenu *mTree;
    QAction *miRemoveTable;
    QAction *miOpenTable, *miAddTempTable, *miEditTempTable;
    QComboBox *cbTableLinksFilter;
    QTreeWidget *TL;
    QWidget *pProps;
    QLineEdit *fTableName, *fTAlias, *fTableHint;
    TorvMultiLangEdit *fTTitle;
    QToolButton *tbRestoreTitle;
    QCheckBox *fBased, *fWhereAcceptNulls;
    QComboBox *fUnion, *fDataSubSetCode, *fJoinHint;
    QLabel *lJoin;
    QGroupBox *gbJoin;
    QRadioButton *rbInner, *rbLeft, *rbRight, *rbWhere;
    TStatConditionEdit *fJoin, *fWhere, *fHaving;
    QToolBar *tbWhere;
    QToolButton *tbInsSQ, *tbSQProp, *tbDelSQ;
    QToolButton *tbInsWhere;
    QMenu *mWhere;
    // The Fields page: the select fields, the current table's references,
    // classifier levels and available fields.
    QWidget *pSelect, *pLink, *pClasses, *pFields;
    QToolBar *tbFields, *tbFieldList;
    QToolButton *tbUp, *tbDown, *tbDelete, *bInField;
    // New expression and new parameter.
    QToolButton *tbExpr, *tbParam, *tbProps, *tbFindFld, *tbLinkProp;
    // The available fields' commands: add all, the marks and the order.
    QToolButton *bAddAll;
    QMenu *mFields;
    QAction *miSelectAll, *miUnselectAll, *miSelectUnselect, *mFOrdPhysical, *mFOrdByName;
    // The grids' pictures: 0 filter, 1 parameter, 2 aggregate, 3 updatable,
    // 4 grouped.
    TSharedImageList *FieldImages;
    TPowerDBGrid *gSelect, *gLink, *gClasses, *gFields;
    TDataSource *DSSelect, *DSLink, *DSClasses, *DSFields;
    // The Query and Result pages.
    QPlainTextEdit *fQuery;
    TStatSqlHighlighter *Highlighter;
    TPowerDBGrid *gResult;
    TDataSource *DSResult;
    QLabel *pRes;

    // ---- the table tree
    // Rebuilds the tree from the holder (the nodes in tree order, each
    // captioned with its table row's title) and selects node (the first
    // when it is gone); the node change runs.
    void RebuildTree(int Node = 0);
    // The tree item of a node (none when the tree lacks it).
    QTreeWidgetItem *ItemOfNode(int Node) const;
    int CurrentNode() const;
    // Makes a node current as the user does: refused (false) when the
    // current node cannot be left.
    bool SelectNode(int Node);
    // Refills the candidates for the current node and the switches.
    void RefreshCandidates();
    // Lists every table of the connection's description as a candidate
    // (hidden ones included), each captioned with its label.
    void ListEveryTable();
    // The table finder over the candidates (table name and caption); the
    // chosen one becomes the current candidate.
    void FindCandidate();
    // Adds the selected candidate: as a root when the tree is empty or
    // asRoot (with all tables shown), else under the current node, joined
    // by its link or by a formula.  Gives the new node (0: nothing added).
    int AddCandidate(bool AsRoot, bool ByFormula);
    // Adds a table node (the model step of the holder and the tree's).
    // Without KeepCandidate the candidate leaves the list and the node
    // becomes current only when no candidate is left.
    int AddTable(TTableProps *Props, bool JoinByFormula, bool KeepCandidate, TLinkInfo *Link, bool AsRoot);
    // Removes the current node with its subtree (a temporary table after
    // its question); the first node of the tree empties the definition.
    void RemoveCurrentTable();
    // Posts the user's pending edit of the current table row; a refused
    // post shows its message and gives false (the edit stays).
    bool PostTableRow();
    // Drops the dragged node on the target node as the tree's drag and
    // drop does (Ctrl and the mouse button on the current node start a
    // drag); false when the drop is not allowed.
    bool DropNode(int Dragged, int Target);

    // ---- subqueries: a subquery designer (a window over a holder in
    // subquery mode, loaded with its number from the definition file) is
    // shown modally; OK (its save succeeded) adds or renames the subquery
    // and its marker in the condition edit used last (the row conditions
    // at first).
    // Each subquery action first saves the row of a shown field window (or
    // posts a pending edit of the select grid); a row that cannot be saved
    // shows its error and the action does not run.
    void InsertSubquery();
    void ShowSubquery(const QString &Name);
    // After the question (LC text 41): the marker goes and the holder
    // drops the subquery.
    void DeleteSubquery(const QString &Name);
    // Process-wide: how a subquery designer is shown (none: modally); the
    // answer is the modal result.
    static std::function<int(TfStatQueryWindow &)> &SubqueryDialog();
    // Process-wide: the field dialog, shown modally over the current select
    // row (a new expression or parameter in insert mode); none: the row is
    // completed in the grid.
    static std::function<void(TfStatQueryWindow &, TfStatQuery &)> &FieldDialog();
    // Process-wide: the pickers of the insert menus (active filters, record
    // codes, the macro setup; tables and fields default to the database
    // description's pickers).  Insert and InsertSubquery are not read.
    static TStatInsertMenuActions &InsertPickers();
    // Process-wide: the field finder over a table's fields (none: the
    // database description's picker); true with the chosen name.
    static std::function<bool(TDBAccess *Access, const QString &Table, QString &Field)> &FieldFinder();
    // The edit the subquery actions work on (the field window's expression
    // editor makes itself the target; none: the row conditions).
    void SetInsertTarget(TStatConditionEdit *Edit);
    // Inserts a menu's text into a condition edit as StatInsertText does;
    // refused (false) when the caret or the selection is inside a marker.
    bool InsertIntoCondition(TStatConditionEdit *Edit, const QString &Text);
    // The insert menu of one condition edit (the join formula, the row or
    // aggregate conditions, a subquery's link formula); "Subquery" only for
    // the row conditions outside a marker in the main designer.
    void FillConditionMenu(QMenu *Menu, TStatConditionEdit *Edit);
    // Process-wide: the reference dialog over the current reference (TLook
    // row) with what it offers; none: Details does nothing.
    struct TLinkDialogContext {
        bool UpdateEnabled = false;
        bool LeftJoin = false;
        QList<std::pair<QString, QString>> DataSubSets;
    };
    static std::function<void(TfStatQueryWindow &, TfStatQuery &, const TLinkDialogContext &)> &LinkDialog();
    // Process-wide: the multi-language editor of a title (none: the
    // framework's editor); true when Value changed.
    static std::function<bool(QString &Value)> &TitleEditor();
    void ShowLinkProperties();
    void EditLinkTitle();
    // Field properties of the current select row (the grouping counted
    // first); the field dialog, when there is one.
    void ShowFieldProperties();

    // Empties the definition and reads it again from the report's file
    // (after a view was made of it), the node at the same place selected
    // again.  ResaveDefinition reads a definition file and writes it back.
    void ReloadDefinition();
    void ResaveDefinition(const QString &FileName);

    // ---- temporary tables: a new one (added as a root without a current
    // node, else under it joined by a formula, the report's script made
    // automatic) or the current one edited; the definition is saved and
    // read again with it and the node at the same place selected.
    void AddOrEditTempTable(bool Edit);
    // Opens the current ordinary table's data in a hidden lookup (a
    // temporary table opens its structure instead); a table the metadata
    // does not know shows "<name>: metadata does not exits".
    void OpenCurrentTable();
    // Process-wide: the editor of a structure text among the report's
    // temporary table names (none: the structure editor in its
    // temporary-table form); true after OK with the new text.
    using TTempTableEditor = std::function<bool(TDBAccess *Access, QString &Structure, const QStringList &Existing)>;
    static TTempTableEditor &TempTableEditor();

protected:
    void FormCreate() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void buildTablesPage();
    void buildQueryPages();
    void buildFieldsPage(QBoxLayout *Page);
    static TColumn *addGridColumn(TPowerDBGrid *Grid, const char *Field, const QString &Title, int Width);
    // The available fields of the current table, the classifier panel and
    // the field buttons.
    void refreshFieldPanels();
    // The events of the Fields page's grids: pictures, colours, the shown
    // texts, the toggling clicks and the marks kept in the holder.
    void bindFieldGrids();
    // The grids' marks set again from the holder's lists.
    void syncMarks();
    void addInsertPickers(TStatInsertMenuActions &Actions);
    void treeChanging(QTreeWidgetItem *Current, QTreeWidgetItem *Previous);
    void treeChanged();
    void showTableProps();
    void updateResultPage();
    // The candidate list from the holder's table list.
    void fillCandidateList();
    void pageChanged(int Index);
    void emptyDefinition();
    void addItem(const TStatTableNode *Node);
    void bindTableEdits();
    // The user changed a column of the current table row: the row goes
    // into edit mode and takes the value, and with Post is posted.
    void editRow(const char *Column, const QVariant &Value, bool Post);
    void updateRestoreTitle();
    // A multi-language title's part in the current language.
    QString shownTitle(const QString &Title) const;
    bool treeDragEvent(QEvent *Event);
    void updateSubqueryButtons();
    void takeSubqueryPanel();
    bool saveDefinition();
    // Saves the field window's row before a subquery action; false when
    // the row was refused (its error shown).
    bool saveFieldRow();
    // The field dialog over the current select row; the row conditions are
    // the subquery target again afterwards.
    void showFieldDialog();
    // The question of a window whose definition changed; false keeps it.
    bool closeQuery();
    int runSubquery(int Number, const QString &Name, QString &NewName);
    // Saves and reloads for a temporary table, then selects the node at
    // index (in tree order) or, when given, the node of table.
    void reloadForTempTable(const QString &Name, const QString &PreviousName, const QString &Structure,
                            std::unique_ptr<TTableProps> Props, int Index, const QString &Table);

    QPointer<TfStatQuery> holder_;
    // The node left last (the tree goes back to it when leaving is refused).
    int currentNode_ = 0;
    bool changingBack_ = false;
    bool filling_ = false;
    int lastPage_ = 0;
    // Where a Ctrl-drag of the current node began.
    QPointer<TStatConditionEdit> insertTarget_;
    QPoint dragStart_;
    int dragNode_ = 0;
};

// The input order of the holder's parameters: the request built (without
// enabling) so that the filter rows are current, the order dialog shown
// over them with the holder's InputOrder and the header's ShowColumns and
// ShowGroups; OK takes back the order lines and both switches.  False when
// cancelled.
bool EditStatQueryInputOrder(TfStatQuery &Holder, QWidget *Parent);
// Process-wide: the order dialog (none: TfStatInput); true on OK with the
// new order and switches.
using TStatInputOrderDialog =
    std::function<bool(TDataSet *Filters, QStringList &Order, bool &Groups, bool &Columns)>;
TStatInputOrderDialog &StatQueryInputOrderDialog();

// A database view made from the report: what the view dialog edits.
struct TStatViewDefinition {
    QString Name, Title;
    bool AutoLinks = false;
    QStringList Overrides;
    // The compiled SQL of the report (shown, not edited).
    QString SQL;
    // Ticked: the report keeps no view.
    bool DropName = false;
    // The designer's holder (the view dialog saves and reloads its
    // definition and builds the view from its request).
    TfStatQuery *Holder = nullptr;
};
// The view button: both checks, the SQL generated and compiled, the view
// dialog over the holder's view (an empty name defaults to the first
// table's name and "_STAT_VIEW_1", an empty title to the report's title and
// LC text 49); OK stores the trimmed name (none when dropped), the title,
// the overrides and the auto-links flag.  False when a check failed or the
// dialog was cancelled.
bool EditStatQueryView(TfStatQuery &Holder);
// Process-wide: the view dialog (none: the button does nothing).
using TStatViewDialog = std::function<bool(TStatViewDefinition &View)>;
TStatViewDialog &StatQueryViewDialog();

// A designer window for the holder: created through the form factory and
// bound to it; with OwnHolder the holder goes with the window.
TfStatQueryWindow *CreateStatQueryWindow(TfStatQuery *Holder, bool OwnHolder);
