#pragma once
// Two windows of the table-structure editor: "New link" (a link to a master
// table with its referencing columns) and the custom data of a table (labels
// in four languages, lookup values, the statistic-module flag).  What they
// do lives in TNewLinkModel and TCustomDataModel; these show it.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/schema/structure/customdata.h"
#include "orv_lib/dbkernel/schema/structure/newlink.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TTableStructEngine;

// A form shown modally until OK or Cancel closes it.
class TStructDialogForm : public TForm
{
    ORV_COMPONENT_CLASS(TStructDialogForm, TForm)
public:
    explicit TStructDialogForm(QWidget *parent = nullptr);
    // Shows the form modally; true when it was closed with OK.
    bool ShowModal();
    int ModalResult = 0; // 1 OK, 2 Cancel

protected:
    void closeWith(int result);
    void closeEvent(QCloseEvent *event) override;
};

class TfNewLink : public TStructDialogForm
{
    ORV_COMPONENT_CLASS(TfNewLink, TStructDialogForm)
public:
    explicit TfNewLink(QWidget *parent = nullptr);
    ~TfNewLink() override;

    // Binds the dialog to the editor (see TNewLinkModel) and lists its link
    // kinds.
    void SetEditor(TTableStructEngine *editor);
    TNewLinkModel *Model() const { return model_.get(); }
    // The chosen kind (0-3).
    void SetKind(int kind);
    // The master typed or picked: the key rows follow it.
    void ChooseMaster(const QString &name);
    // Adds or removes a key row as the grid's Insert and Delete keys do.
    void InsertKeyRow();
    void DeleteKeyRow();
    // OK: the link goes into the editor's model; an error is shown and the
    // dialog stays open with the user's input.
    void Accept();

    QComboBox *fTList, *fTableLinkKind;
    QTableWidget *G;
    QCheckBox *fReq;
    QGroupBox *fAct;
    QRadioButton *fActItems[5];
    QPlainTextEdit *fCustom;
    QPushButton *bOK, *bCancel;

private:
    void showKeys();
    void showKind();
    std::unique_ptr<TNewLinkModel> model_;
    QString enteredMaster_;
    bool filling_ = false;
};

class TfCustomEdit : public TStructDialogForm
{
    ORV_COMPONENT_CLASS(TfCustomEdit, TStructDialogForm)
public:
    explicit TfCustomEdit(QWidget *parent = nullptr);
    ~TfCustomEdit() override;

    // The editor's table, columns and links are the sources.
    void SetSource(TTableStructEngine *editor);
    TCustomDataModel *Model() const { return model_.get(); }
    void Load();
    // Moves to a field row: its lookup rows are shown under the header.
    void SelectField(int row);
    // OK: the texts go back into the sources; an error is shown and the
    // dialog stays open.
    void Accept();

    QTableWidget *GTable, *GFields, *GLook, *GLink;
    QCheckBox *cbStatHidden, *cbLook;
    QFrame *pLook, *pLink;
    QLabel *pLookHeader;
    QPushButton *bOK, *bCancel;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sizeAllColumns();
    void fillGrid(QTableWidget *grid, const QList<TCustomTextRow> &rows, bool withKey);
    void takeGrid(QTableWidget *grid, QList<TCustomTextRow> &rows, bool withKey);
    void takeLookups();
    void sizeColumns(QTableWidget *grid);
    std::unique_ptr<TCustomDataModel> model_;
    TTableStructEngine *editor_ = nullptr;
    int field_ = -1;
    bool loading_ = false;
};

// Creates the "New link" dialog for the editor with its caption, tables and
// preset kind, shows it and frees it; true when a link was added.
bool AddNewLink(TTableStructEngine *editor, const QString &caption, const QStringList &tables, bool offerJoin);
// Shows the custom data of the editor's table; true when closed with OK.
bool EditCustomData(TTableStructEngine *editor);
// Registers the two window classes with the component translator.
void InstallStructDialogs();
