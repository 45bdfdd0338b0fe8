#pragma once
// The replicated entity editor: one RM_TABLES record of a scheme with its
// field mapping (RM_FIELDS) between the outgoing table (TABLE_NAME) and
// the incoming table (IN_TABLE_NAME), its links to master entities and its
// sub-tables (RM_LINKS), its search keys (RM_SEARCH_KEYS), its three
// replication filters and its two SQL scripts.  Table and field names come
// from the database description.  Every change of a detail row first puts
// the entity record into edit state, so that the editor saves it; the
// details are saved with the record.
//
// The filters and scripts are run by the outside replication service, not
// by this program: they are stored as typed.

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/editors/editform.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QDialog>

#include <functional>
#include <utility>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QMenu;
class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TClientDataSet;
class TDataSource;
class TDBAccess;
class TDBCache;
class TDBCheckBox;
class TDBEdit;
class TDBLookup;
class TDBLookupComboBox;
class TDBRequest;
class TfmTreeSelectDlg;
class TLC;
class TOrvDBMemo;
class TPowerDBGrid;
class TSharedImageList;

// The text of a data-type number of the database description (empty for
// an unknown number).
QString ReplDataTypeName(int DataType);
// The letters of a USE_FIELD value: 0 "IU", 1 "I", 2 "U", 3 "x".
QString ReplUseFieldText(int Value);
// The next value of a use flag on a double click: USE_FIELD cycles 0..3; a
// USE_CONST_ flag 0, 1, 2, except on a row used only on input (no NAME),
// where it goes 0, 2 and USE_CONST_ADD keeps its value.
int NextUseFlag(const QString &Column, int Value, bool InputOnly);

class TfRTable : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfRTable, TDBEditForm)
public:
    explicit TfRTable(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);
    ~TfRTable() override;

    // The database access of every request of the editor.
    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *Access);

    // ---- header
    TDBEdit *fTableName, *fTitle, *fKeyFields, *fInTableName, *fInTitle, *fInKeyFields, *edLogFields, *cbLogRecords;
    QPushButton *bFindTableDlg, *bFindInTableDlg, *bLogFields;
    QGroupBox *gbOperations, *gbOptions;
    TDBCheckBox *fIsAllowAdd, *fIsAllowModify, *fIsAllowDelete, *fIsMain, *fUseLogicalNames, *fIsView,
        *fIsKeySynchro;
    QTabWidget *pcDetails;

    // ---- fields page
    QToolButton *bAddFields, *bAddInField, *bDeleteField, *bMoveUp, *bMoveDown, *bAutoAddFields;
    TPowerDBGrid *gFields;
    // The in-place editors of constant values, over the scratch data set.
    TDBEdit *fEdit;
    TDBLookup *fLookup;
    TOrvDBMemo *fMemo;
    TDBCheckBox *fCheckBox;
    TDBLookupComboBox *fDBLookupComboBox;
    // The editor shown over the CONST_VALUE cell (nullptr: none).
    QWidget *InPlaceEditor() const { return inPlace_; }

    // ---- links, sub-tables, search keys
    TPowerDBGrid *gLinks, *gChilds, *gSKeys;
    QToolButton *bAddLinks, *bDeleteLink, *bAddChilds, *bDeleteChild, *bAddSKey, *bDeleteSKey, *bMoveRangUp,
        *bMoveRangDown;
    QMenu *pmAddLinks;
    QAction *miAddLinks, *miAddLinksManual;

    // ---- filters and scripts
    TOrvDBMemo *fFilter, *fAutoFilter, *fChangeFilter, *fSQLScript, *fSQLDeleteScript;
    TDBCheckBox *fLocalCreate_Flt, *fLocalModify_Flt, *fLocalCreate_AutoFlt, *fLocalModify_AutoFlt,
        *fParentChangeFilter, *fSystemChangeFilter, *fLocalCreate_ChangeFlt, *fLocalModify_ChangeFlt;
    TDBEdit *dbeTopRows;
    QToolButton *btnFilterParam, *btnAutoFilterParam, *btnChangeFilterParam;
    QPushButton *bInsertTable, *bInsertField, *bInsertTable2, *bInsertField2;
    QLabel *lRplStatus, *lRplStatus2;
    QWidget *tsSQL, *tsDeleteSQL;

    // ---- data
    TDBRequest *RFields, *RLinks, *RChilds, *RSKeys, *RFilterParams, *RTable;
    TDBCache *CFields, *CLinks, *CChilds, *CSKeys, *CFilterParams, *CTable;
    TDataSource *DSFields, *DSLinks, *DSChilds, *DSSKeys, *DSTable;
    // NAME, TITLE of the incoming table's fields.
    TClientDataSet *FieldsCache;
    TSharedImageList *Images;
    TLC *LC1, *LC_Hints;
    // The filter-parameter dialog (created on first use) and its target.
    TfmTreeSelectDlg *SelectParamDlg() const { return paramDlg_; }
    TOrvDBMemo *ParamTarget() const { return paramTarget_; }

    // ---- choosers (the project's dialogs unless replaced)
    // The table picker of the description: Table empty picks a table, else
    // a field of Table; starts on the row whose NAME (ByTitle: TITLE) is
    // Locate; true with the chosen NAME and TITLE.
    std::function<bool(const QString &Table, const QString &Locate, bool ByTitle, QString &Name, QString &Title)>
        PickTable;
    // The check list of lines (all checked); true with the checked ones.
    std::function<bool(QList<std::pair<QString, QVariant>> &Items)> SelectItems;
    // The check list of names with those of the comma list checked.
    std::function<bool(QStringList &Names, const QString &Checked)> SelectStrings;
    // The values a new entity opened for a missing link starts with.
    struct TNewEntity {
        int SchemeId = 0;
        QString TableName, Title, KeyFields;
    };

    // ---- handlers
    void UpdateControls();
    void LoadInTableFields();
    // Outgoing (In false) or incoming table through the picker.
    void SelectTable(bool In);
    void bFindTableDlgClick() { SelectTable(false); }
    void bFindInTableDlgClick() { SelectTable(true); }
    // Asking: the check list of the fields not yet mapped; else all.
    void AddFields(bool Ask);
    // A row per field name (with CopyNames the incoming names too); the
    // key field's row moves to the top.
    void AppendFields(const QStringList &Names, bool CopyNames);
    void bAddFieldsClick() { AddFields(true); }
    void bAddInFieldClick();
    void bDeleteFieldClick();
    // Moves the current row of DataSet (fields: ORD, search keys: RANG).
    void MoveRow(TDataSet *DataSet, const QString &OrderField, bool Up);
    void bMoveUpClick();
    void bMoveDownClick();
    void bAutoAddFieldsClick();
    void CheckFieldNotInSearchKeys();
    void gFieldsViewButtonClick();
    void gFieldsDblClick();
    void gFieldsKeyDown(int &Key);
    void gFieldsColEnter();
    void gFieldsColExit();
    // Writes the in-place editor's value into CONST_VALUE and hides it.
    void StoreInPlaceValue();
    void EditorAcceptRecord(bool &Accept);

    void bAddLinksClick() { addLinks(false); }
    void bAddChildsClick() { addLinks(true); }
    void miAddLinksManualClick();
    void bDeleteLinkClick() { deleteRow(CLinks); }
    void bDeleteChildClick() { deleteRow(CChilds); }
    void gLinksDblClick();
    // The checked mapped incoming names joined by "," (empty: cancelled).
    QString ChooseInFields(const QString &Checked, bool *Ok = nullptr);
    void bAddSKeyClick();
    void bDeleteSKeyClick() { deleteRow(CSKeys); }
    void bMoveRangUpClick() { MoveRow(CSKeys, QStringLiteral("RANG"), true); }
    void bMoveRangDownClick() { MoveRow(CSKeys, QStringLiteral("RANG"), false); }
    void bLogFieldsClick();
    // Shows the parameter dialog for the memo (while its button is down).
    void btnFilterParamClick(TOrvDBMemo *Target, QToolButton *Button);
    // Puts " :NAME " over the target memo's selection and selects it.
    void InsertFilterParam(const QString &Name);
    void bInsertTableClick();
    void bInsertFieldClick();
    // The entity of a table in this scheme (0: none).
    int FindEntity(const QString &TableName) const;
    // Opens a new entity editor for the table and answers its entity.
    int CreateEntity(const QString &TableName);

    // The values the next insert starts with (an entity opened for a link).
    TNewEntity Preset;
    bool HasPreset = false;

protected:
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QWidget *parent);
    void buildFieldsPage(QWidget *page);
    void buildLinkPages();
    void buildFilterPages();
    void buildScriptPages();
    void setupRequests();
    void editSetMode(TDataSetState Mode);
    void fieldsDataChange(TField *Field);
    void startEdit();
    // Posts the detail rows being edited.
    void postRows();
    void guarded(const std::function<void()> &Work);
    // A click runs the handler; its error is shown.
    void onClick(QAbstractButton *Button, void (TfRTable::*Handler)());
    QString field(const char *Name) const;
    int schemeId() const;
    bool hasRows(TDataSet *DataSet) const;
    // The required flag of a field of the description.
    bool fieldRequired(const QString &Table, const QString &Field) const;
    // The links (Child: sub-tables) the description offers, chosen in the
    // check list; a missing entity is created in a nested editor.
    void addLinks(bool Child);
    // Deletes the current detail row (the record in edit state first).
    void deleteRow(TDataSet *DataSet);
    void appendLink(bool Child, int EntityId, int MasterId, const QString &KeyField, const QString &Table,
                    const QString &Title);
    void showConstEditor();
    // Inserts the name at the caret of the script of the current page.
    void insertIntoScript(const QString &Name);
    bool browse() const { return Mode() == dsBrowse; }

    TDBAccess *access_ = nullptr;
    QWidget *inPlace_ = nullptr;
    QString inPlaceField_;
    bool storing_ = false;
    TfmTreeSelectDlg *paramDlg_ = nullptr;
    TOrvDBMemo *paramTarget_ = nullptr;
    QToolButton *paramButton_ = nullptr;
};

// The link added by hand: the entity of a chosen table and the field of
// this entity that refers to it.
class TRplAddLinkDlg : public QDialog
{
    Q_OBJECT
public:
    // Links: the links cache; Fields: the entity's field names.
    TRplAddLinkDlg(TDBCache *Links, const QStringList &Fields, int EntityId, int SchemeId, TDBAccess *Access,
                   QWidget *Parent = nullptr);

    QToolButton *tbOK, *tbCancel;
    QLineEdit *edEntityName;
    QPushButton *bEntityName;
    QComboBox *cbLinkField;
    QCheckBox *cbSignM;
    TLC *LC1;
    // The table picker (the project's unless replaced): true with a name.
    std::function<bool(QString &Table)> PickTable;

    void FormShow();
    void bEntityNameClick();
    void tbOKClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    TDBCache *links_;
    int entityId_, schemeId_;
    TDBAccess *access_;
    bool shown_ = false;
};

// The SQL text of a field: a memo with the table and field name pickers.
class TRplFieldSQL : public QDialog
{
    Q_OBJECT
public:
    TRplFieldSQL(TDBAccess *Access, const QString &TableName, QWidget *Parent = nullptr);

    QToolButton *tbOK, *tbCancel, *bAddTable, *bAddField;
    QPlainTextEdit *Memo;
    QLabel *Label;
    std::function<bool(const QString &Table, QString &Name)> PickName;

    void bAddTableClick();
    void bAddFieldClick();

private:
    TDBAccess *access_;
    QString table_;
};
