#pragma once
// User tool-bar buttons: the registry of execution types (what a button
// runs: a desktop command, a document window, a report), the standard
// handlers, the expansion of "%name%" tokens in commands, the visibility
// rule, and the button editor.  The click itself (reading the node,
// refreshing around the run, the after-formula) is the light form's
// UserButtonClick, which finds the handler through TExecTypeHandleClass.
//
// Commands never go through a shell: the parameters text is split into
// arguments first (QProcess::splitCommand quoting), then tokens are
// expanded inside each argument, so a value can never add an argument or
// a command.  "%%" stands for one "%".

#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TCfgNode;
class TLC;

// ---------------------------------------------------------- registry

class TUserBtnTypeList
{
public:
    // Appends Code=Caption with its handler and registers the handler for
    // the click; raises "RegisterUserBtnType: code [%s] already registered"
    // when the code is present (codes ignore case).
    void RegisterUserBtnType(const QString &Code, const QString &Caption, const TExecTypeHandler &Handler);
    int TypeCount() const { return int(entries_.size()); }
    // -1 when absent.
    int IndexOfType(const QString &Code) const;
    QString GetTypeCode(int Index) const { return entries_.at(Index).Code; }
    QString GetTypeCaption(int Index) const { return entries_.at(Index).Caption; }
    // Empty when absent.
    TExecTypeHandler GetTypeHandler(const QString &Code) const;

private:
    struct Entry {
        QString Code, Caption;
        TExecTypeHandler Handler;
    };
    QList<Entry> entries_;
};

// The process's registry, created on first use with the three standard
// types "WIN_COMMAND", "STAT" and "VTS_REPORT" in this order.
TUserBtnTypeList *UserBtnTypes();

// ------------------------------------------------- services of others

// What the handlers and the editor use of the document windows, the
// statistic reports, the formula tools and the icon module.  Each is set
// by the unit that provides it; a missing one gives a clear error when a
// button needs it (the editor hides or disables what it cannot offer).
struct TUserBtnServices {
    // Opens the document of that name as a list window, the hint handed
    // to the window.
    std::function<void(TOrvLightForm *Window, const QString &Name, const QString &Hint)> OpenDocument;
    // RunMode 1: preview, 2: run.
    std::function<void(const QString &Name, int RunMode, bool HideFilters)> RunStatReportByName;
    std::function<void(const QString &Name, bool Preview, bool HideFilters)> RunBatchReportByName;
    // Kind 0 statistic reports, 1 batch reports; empty when cancelled.
    std::function<QString(int Kind)> SelectStatReportFile;
    // The value of a form formula evaluated for the window, as text.
    std::function<QString(TOrvLightForm *Window, const QString &Formula, const QString &FormulaName)>
        EvaluateFormFormula;
    // Edits Formula in the formula editor over the window's data sets; true
    // on OK.
    std::function<bool(TOrvLightForm *Window, const QString &Caption, QString &Formula)> EditFormulaText;
    // The icon table of the icon lookup (empty: no icon choice).
    QString IconTable;
    // Chooses an icon code (Current: the chosen one); empty when cancelled.
    std::function<QString(const QString &Current)> ChooseIconCode;
    // The image index of an icon code in the first icon list (-1: none).
    std::function<int(const QString &Code)> IconIndexOfCode;
    // The picture of an icon code (a null image: none).
    std::function<QImage(const QString &Code)> IconImage;
    // Chooses a user id from the users table; 0 when cancelled.
    std::function<int()> ChooseUserId;
};
TUserBtnServices &UserBtnServices();

// ------------------------------------------------------------ handlers

void WinCommandHandler(TOrvLightForm *Window, const QString &Command, const QString &Params, TCfgNode *Node);
void StatQueryHandler(TOrvLightForm *Window, const QString &Command, const QString &Params, TCfgNode *Node);
void ReportHandler(TOrvLightForm *Window, const QString &Command, const QString &Params, TCfgNode *Node);

// How a WIN_COMMAND runs once its texts are ready: Wait starts Program with
// Arguments and waits for its end; otherwise a program starts detached and
// a document or URL opens through the desktop.  Replaceable for hosts.
using TUserCommandRunner = std::function<void(const QString &Program, const QStringList &Arguments, bool Wait)>;
TUserCommandRunner &UserCommandRunner();
void RunUserCommand(const QString &Program, const QStringList &Arguments, bool Wait);

// The working folder (the program's folder with a trailing separator) and
// the folder of the current settings file (empty without one).
QString UserBtnWorkingDir();
QString UserBtnBaseDir();
// "[WorkingDir]\" (or "/"), ignoring case, replaced by the working folder.
QString ExpandWorkingDirMarker(const QString &Text);

// Replaces every "%name%" token: an active filter (by name, then title),
// else a system value by its display name; "%%" is one "%"; an unknown
// name raises EDBKernelUserAbort with the "UnknownActiveFilter" text.
// Replaced values are never expanded again.
QString ExpandButtonMacros(const QString &Text);
// The display names of the system tokens, in their order.
QStringList SystemMacroDisplayNames();

// Raises "UserButtonVisible: ABtnNode is not assigned" for no node; true
// for AllUsers "1", else when the profile user id is in the comma list
// Users.
bool UserButtonVisible(TCfgNode *Node);

// ------------------------------------------------------------- editor

class TCfgBtnForm : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TCfgBtnForm, TorvCustomForm)
public:
    // Raises "TfmCfgUserBtn: Config node isn't assigned? can't create
    // form" without a node.
    TCfgBtnForm(QWidget *Owner, TCfgNode *Node);
    TCfgNode *Node() const { return node_; }

protected:
    TCfgNode *node_;
};

// The form class that edits a button.
using TUserBtnFormClass = std::function<TCfgBtnForm *(QWidget *Owner, TCfgNode *Node)>;
// Empty: the plain TCfgBtnForm.
void SetUserBtnFormClass(const TUserBtnFormClass &FormClass);
// Creates the registered form for the node, shows it modally, frees it;
// the modal result (1 OK).
int EditUserButton(QWidget *ConfigForm, TCfgNode *Node);

class TfmCfgUserBtn : public TCfgBtnForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfmCfgUserBtn, TCfgBtnForm)
public:
    TfmCfgUserBtn(QWidget *Owner, TCfgNode *Node);
    ~TfmCfgUserBtn() override;

    // ---- components
    TLC *LC1;
    QLineEdit *edCode, *edCaption;
    QComboBox *cbExecType;
    QTabWidget *pcTypes;
    QWidget *tsWinCmd, *tsStat, *tsVtsReport;
    // WIN_COMMAND
    QLineEdit *Command, *Parameters;
    QToolButton *BtnBrowse, *tbCommand, *tbParams, *sbEdCmdFrml, *sbEdPrmFrml;
    QCheckBox *chbCmdUseFrml, *chbPrmUseFrml, *chbWaitForCommand;
    QMenu *pmParamLst;
    // STAT
    QLineEdit *eStat;
    QToolButton *btnBrowseStat;
    // VTS_REPORT
    QLineEdit *eVtsReport;
    QToolButton *tbVTSReport;
    QRadioButton *rbStat, *rbBatch;
    QCheckBox *cbHideFilters, *cbShowPreview;
    // common
    QLineEdit *edIconCode;
    QLabel *lIcon;
    QToolButton *btLoadIcon;
    QPlainTextEdit *mmBtnHint;
    QCheckBox *cbEverybodyHasBtn;
    QLineEdit *edUsers;
    QToolButton *btAddUser;
    QPushButton *btnOK, *btnCancel;

    // name=title lines of the registered active filters.
    QStringList ActiveFilters;
    // The icon chosen when the dialog was loaded.
    QString LoadedIconCode;

    // ---- virtual operations
    virtual void ShowPageForType();
    virtual void LoadFromNode();
    virtual void SaveToNode();
    virtual void InsertParamText(const QString &Text);

    // ---- handlers
    void btnOKClick();
    void BtnBrowseClick();
    void btnBrowseStatClick();
    void tbVTSReportClick();
    void tbCommandClick();
    // Sender: an item of pmParamLst.
    void ActiveParamClick(QObject *Sender);
    void btLoadIconClick();
    void sbEdCmdFrmlClick();
    void sbEdPrmFrmlClick();
    void chbUseFrmlClick();
    // The window that owns the configured tool bar (for formulas).
    TOrvLightForm *ToolbarOwner() const;

private:
    void showIcon();
    void editFormula(QLineEdit *Edit, QToolButton *Button, const QString &Caption);
};

// Start-up of the main window unit: the standard types, the visibility
// function, TfmCfgUserBtn as the editor, and the configuration dialog's
// button hook.
void InstallUserButtons();
