#pragma once
// The field layout editor of a record panel (formdsgncontrol.h): the modal
// window TfmOutputFieldsEdit with one layout text per configuration and the
// roles or typical users each configuration is for, the non-modal advanced
// field list TOutputFieldsList that builds tokens with attributes, and the
// small dialogs TfCreateNewConf (code and name) and TfChoseRole.
//
// InstallFieldLayoutEditor makes the editor the panels' FieldLayoutEditorHook
// and the panels' configurations the grid settings dialog's field editor
// (PanelConfigurationsEditHook).
// The text operations on the layout live in layoutedit.h.

#include "orv_lib/proto/lists/panelconfig.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TClientDataSet;
class TDBLookup;
class TDataSource;
class TFormDsgnControl;
class TLC;
class TPowerDBGrid;
struct TFieldLayoutEditorSetup;

// ------------------------------------------------------------- the dialogs

class TfCreateNewConf : public QDialog
{
    Q_OBJECT
public:
    explicit TfCreateNewConf(QWidget *parent = nullptr);
    QLabel *lblCode, *lblCaption;
    QLineEdit *eCode, *eName;
    QPushButton *btnOK, *btnCancel;
    TLC *LC1;
    // OK only when code and name are both filled.
    void btnOKClick();
};

class TfChoseRole : public QDialog
{
    Q_OBJECT
public:
    explicit TfChoseRole(QWidget *parent = nullptr);
    QListWidget *RoleListBox;
    QPushButton *BitBtn1, *BitBtn2;
    // OK only when an item is selected.
    void BitBtn1Click();
};

// ------------------------------------------------------------- the editor

class TOutputFieldsList;

// The rows of the table behind the role lookup as (key, code): RT_ROLE
// (RT_ROLE_ID, CODE) for roles, MEDECINS (MEDECINS_ID, KOD1) for typical
// users.
using TRoleRows = QList<QPair<QString, QString>>;
using TRoleRowsSource = std::function<TRoleRows(bool TypicalUsers)>;

class TfmOutputFieldsEdit : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfmOutputFieldsEdit, TorvCustomForm)
public:
    explicit TfmOutputFieldsEdit(QWidget *Owner = nullptr);
    ~TfmOutputFieldsEdit() override;

    QPlainTextEdit *Memo;
    QMenu *PM;
    QLabel *RLabel;
    QPushButton *bbApply, *BitBtn2, *btOK;
    QCheckBox *cbxUseAdvancedEditor;
    QLabel *lblConfig, *lblRoles;
    QComboBox *cbConfig, *cbRolesType;
    TDBLookup *dblRoles;
    QToolButton *tbAddConfig, *tbEdit, *tbDelete;
    TLC *LC1;

    // The popup's items in order (the separator at 6, the fields from 7).
    QList<QAction *> PMItems;

    // Where the role lookup's codes come from; by default the tables of the
    // panel's database.
    TRoleRowsSource RoleRows;
    // The statistic report file for {F}; by default the report list.
    std::function<QString()> ChooseRequestFile;

    void LoadFromPanel(TFormDsgnControl *Panel, const TFieldLayoutEditorSetup &Setup);
    TFormDsgnControl *Panel() const { return panel_; }
    TConfigList &Configs() { return configs_; }
    QChar Delimiter() const;

    void ShowConfig();
    void SaveCurrentConfig();
    // The role lookup's chosen keys (as the lookup holds them).
    QStringList ChosenRoleKeys() const;
    void SetChosenRoleKeys(const QStringList &Keys);
    bool RolesLocked() const { return rolesLocked_; }

    // A popup item's action.
    void InsertText(QAction *Item);
    // The field list's action (see TOutputFieldsList) with its token.
    void InsertFieldListText(int Action, const QString &Text);
    void InsertLine(const QString &Line);
    bool IsLinkField(const QString &Name) const;

    void tbAddConfigClick();
    void tbEditClick();
    void tbDeleteClick();
    void bbApplyClick();
    void btOKClick();
    void PMPopup();
    void cbxUseAdvancedEditorClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void memoContextPopup(const QPoint &Pos);
    void cbRolesTypeChange();
    void dblRolesSetMaster();
    void setRoleSource(bool TypicalUsers);
    void insertAttribute(int Action, const QString &Value);
    void insertAllFields(const QStringList &Texts);
    void warnDuplicates(const QStringList &Texts);
    // Field name of the display label in a token, empty when none.
    QString fieldOfLabel(const QString &Token) const;
    TRoleRows roleRows(bool TypicalUsers) const;
    int findConfig(const QString &Code) const;
    // The dialog for a new or renamed configuration; false on cancel.
    bool askCodeAndName(QString &Code, QString &Name, bool Rename);

    QPointer<TFormDsgnControl> panel_;
    TConfigList configs_;
    QStringList fieldItems_;
    bool rolesLocked_ = false;
    bool shownTypical_ = false;
    bool loading_ = false;
    // The configuration in the memo and the lookup (-1: none).
    int shownIndex_ = -1;
};

// ------------------------------------------------------------- field list

class TOutputFieldsList : public QWidget
{
    Q_OBJECT
public:
    // The actions handed to the editor's InsertFieldListText.
    enum {
        acAllFields = 0,
        acReadOnly = 1,
        acMemoHeight = 2,
        acWidth = 3,
        acRequestFile = 4,
        acLabelText = 5,
        acEditMask = 6,
        acCurrentField = 8,
        acLabelPlacement = -1,
        acLeftIndent = -2,
        acRowSpacing = -3,
    };

    explicit TOutputFieldsList(QWidget *parent = nullptr);
    ~TOutputFieldsList() override;

    QCheckBox *cbxR;
    QLineEdit *edH, *edW, *edP, *edS, *edD, *edM, *edF;
    QPushButton *btSelectF;
    QComboBox *cbxLabelPlacement, *cbDivPlace;
    QPushButton *btCopyR, *btCopyH, *btCopyW, *btCopyF, *btCopyL, *btCopyP, *btCopyS, *btnCopyD, *btnCopyM;
    QLineEdit *edTab, *edDiv;
    QPushButton *btnCopyTab, *btnCopyDiv;
    QLineEdit *edFilterCaption, *edFilterName;
    QPushButton *btClearFilter, *btCopyOne, *btCopyAll, *btClose;
    TPowerDBGrid *gridFields;
    TClientDataSet *cdsFields;
    TDataSource *dsFields;

    TfmOutputFieldsEdit *Editor() const { return editor_; }
    void SetEditor(TfmOutputFieldsEdit *Editor);
    // Fills the field list from the editor's panel.
    void FillFields();
    QString BuildToken() const;
    // The label placement letter of the combo (null for the top).
    QChar PlacementLetter() const;
    // The captions of the listed records in their order.
    QStringList ListedCaptions() const;
    void SortBy(bool ByName);
    void ApplyFilter();
    void UpdateRequestFileRow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void copy(int Action);
    QWidget *filterPanel_ = nullptr;
    QPointer<TfmOutputFieldsEdit> editor_;
};

// Shows the field list for the editor (creating it on first use) and frees
// it.  At most one exists; it works for the editor that opened it last.
TOutputFieldsList *OpenFieldsList(TfmOutputFieldsEdit *Editor);
void CloseFieldsList();
TOutputFieldsList *FieldsList();

// The editor shown modally from a panel's EditConfigurations.
bool RunFieldLayoutEditor(TFormDsgnControl *Panel, TFieldLayoutEditorSetup &Setup);
void InstallFieldLayoutEditor();
