#pragma once
// The table-structure editor window: one table description edited in the
// structure engine's working model (its properties and trigger texts, its
// columns, indexes and links).  OK validates and stores the edits back into
// the description; the window itself never changes the database.  The grids
// show the engine's own rows through a view adapter that holds no copy.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/ui/structgrid.h"

#include <QtCore/QStringList>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;
class TTableStrEditDlg;

// The engine of the window: the checks it makes see the window (a shown
// window gets a message and the focus on the offending cell).
class TStructEditEngine : public TTableStructEngine
{
    Q_OBJECT
public:
    explicit TStructEditEngine(TTableStrEditDlg *dlg);
    QString GetCaptionPrefix() const override;
    bool ValidateStructure(bool raiseErrors) override;
    void DoStructureAssigned() override;
    bool BaseValidate(bool raiseErrors) { return TTableStructEngine::ValidateStructure(raiseErrors); }
    // The row compared with its live snapshot (its change mark follows).
    void CompareField(TStructFieldRow &row) const { compareFieldRow(row); }
    // Binds the live table of an alter under the given name and reloads.
    void BindAndLoad(const QString &name);
    // Reloads one part of the model from the database (the description's
    // items of that part laid over it again).
    void ReloadFieldsAndLinks();
    void ReloadIndexes();
    void ReloadLinks();

protected:
    bool WindowShown() const override;
    void ShowProblem(TStructPage page, int row, const QString &cell) override;

private:
    TTableStrEditDlg *dlg_;
};

class TTableStrEditDlg : public TForm
{
    ORV_COMPONENT_CLASS(TTableStrEditDlg, TForm)
public:
    explicit TTableStrEditDlg(QWidget *parent = nullptr);
    ~TTableStrEditDlg() override;

    TStructEditEngine *Engine;

    // Binds the window to a description and loads the model.
    void LoadTableStruct(TTableStruct *ts);
    // Shows the window modally; true when closed with OK (the description
    // then holds the edits).
    bool ShowModal();
    int ModalResult = 0; // 1 OK, 2 Cancel

    // The operations a descendant overrides.
    virtual void DoStructureAssigned() {}
    virtual QString GetCaptionPrefix() const;
    virtual bool ValidateStructure(bool raiseErrors) { return Engine->BaseValidate(raiseErrors); }
    void UpdateCaption();

    // ---------------------------------------------------------- table lists
    // Loads FSystemTables and FTableList once (not when unattended).
    void LoadTableLists();
    QStringList FSystemTables, FTableList;

    // ---------------------------------------------------------------- pages
    // Turns to a page as a click on its tab does; false when leaving the
    // current page was refused (the error was shown).
    bool ChangePage(int page);
    int CurrentPage() const;
    enum { pgTableIx, pgFieldsIx, pgIndIx, pgLinkIx, pgTIIx, pgTUIx, pgTDIx };

    // -------------------------------------------------------------- columns
    // The engine row of grid row r (ORDER order), and back.
    int FieldAt(int gridRow) const;
    int FieldGridRow(int fieldIndex) const;
    int CurrentFieldRow() const;         // grid row, -1 none
    int CurrentField() const;            // engine index, -1 none
    void SetCurrentField(int gridRow, const QString &column = QString());
    // A typed cell value; false (and the error shown) when refused.
    bool SetFieldText(int gridRow, const QString &column, const QString &text);
    // Clicking REQUIRED or HIDDEN.
    void ToggleField(int gridRow, const QString &column);
    bool ColumnEditable(int fieldIndex, const QString &column) const;
    // The post of the pending column row: false (and the error shown) when
    // refused; the row stays current.
    bool PostFields();
    void InsertFieldBefore(); // the Insert key
    void tbNewFldClick();
    void tbDelFldClick();
    void tbRevFldClick();
    void tbUpClick(int step); // -2 up, 1 down
    void tbRestFldClick();
    void tbCustomClick();
    void UpdateFieldButtons();
    bool CanDropField(int fieldIndex) const;
    bool CanRevertField(int fieldIndex) const;
    // The search of the find dialog: a column whose name starts with text,
    // from the row after (or before) the current one.
    bool FindField(const QString &text, bool down, bool matchCase);
    int FLastFoundRecord = 0;

    // -------------------------------------------------------------- indexes
    int CurrentIndex() const;
    void SetCurrentIndex(int row);
    void RefreshIndexMembers();
    void bInClick();
    void bOutClick();
    void bUpClick(int step); // -1 up, 1 down
    void tbNewIndClick();
    void tbDelIndClick();
    void tbRevIndClick();
    void tbRestIndClick();
    void ToggleIndex(int row, const QString &column);
    bool SetIndexName(int row, const QString &name);
    bool PostIndexes();
    bool CanDeleteIndex(int row) const;
    void UpdateIndexButtons();

    // ---------------------------------------------------------------- links
    int CurrentLink() const;
    void SetCurrentLink(int row);
    // The link kinds the new-link dialog offers: only the reference kind
    // (and the joined kind while exactly one joined link exists) once the
    // table has a parent, base or joined link; all four otherwise.
    QList<TLinkKindRow> OfferedLinkKinds() const;
    void tbNewLinkClick();
    void tbDelLinkClick();
    void tbRevLinkClick();
    void tbRestLinkClick();
    bool SetLinkText(int row, const QString &column, const QString &text);
    bool LinkEditable(int row, const QString &column) const;
    void UpdateLinkButtons();

    // The other controls' handlers.
    void bGetTableClick();
    void bOKClick();
    void cbWordWrapClick();

    // ------------------------------------------------------------- controls
    QPushButton *bOK, *CancelButton;
    QCheckBox *cbWordWrap;
    QTabWidget *PC;
    QWidget *pgTable, *pgFields, *pgInd, *pgLink, *pgTI, *pgTU, *pgTD;
    QComboBox *fTName;
    QLineEdit *fNewName;
    QPlainTextEdit *fCustom;
    QGroupBox *fAction;
    QCheckBox *DBCheckBox1, *cbAuxAction;
    QPushButton *bGetTable;
    QTableView *gFields, *gInd, *gLink;
    TStructGridModel *mFields, *mInd, *mLink;
    QToolButton *tbNewFld, *tbDelFld, *tbRevFld, *tbUp, *tbDown, *tbRestFld, *tbCustom;
    QPlainTextEdit *fFieldCustom, *fLinkCustom;
    QToolButton *tbNewInd, *tbDelInd, *tbRevInd, *tbRestInd;
    QListWidget *IndList, *SrcList;
    QPushButton *bIn, *bOut, *bUp, *bDown;
    QToolButton *tbNewLink, *tbDelLink, *tbRevLink, *tbRestLink;
    QPlainTextEdit *triggerHeads[3], *triggerBodies[3];
    QDialog *dlgFind;
    QLineEdit *dlgFindText;
    QCheckBox *dlgFindMatchCase;
    QCheckBox *dlgFindDown;

    // The delete-action texts of the link grid's pick list.
    static QStringList DeleteActions();
    // The 19 type names of the data-type pick list.
    static QStringList DataTypeList();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TStructEditEngine;
    friend class TStructGridModel;
    void showProblem(TStructPage page, int row, const QString &cell);
    void fillTableControls();
    void takeTableControls();
    void refreshAll();
    void renumberFields(int written);
    void openFind();
    bool postAll();
    bool postFields(bool keepCurrent);
    void writeMembers(const QStringList &members);
    int fieldByNewName(const QString &name) const;

    bool filling_ = false;
    bool pageGuard_ = false;
    int lastPage_ = 0;
    // The column row being edited or inserted (engine index), -1 none.
    int pendingField_ = -1;
    bool insertingField_ = false;
    int pendingIndex_ = -1;
    bool insertingIndex_ = false;
    int FPendingOrder = -1;
    bool tableListsLoaded_ = false;
};
