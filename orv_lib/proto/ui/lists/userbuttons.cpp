// User tool-bar buttons: execution types, handlers, tokens, the editor.
#include "orv_lib/proto/ui/lists/userbuttons.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace userbuttons_cpp {

// These attribute names are shared by the handlers that read a button's node and the editor that
// loads and saves it, so a renamed text no longer finds values already stored. Command serves all
// three built-in types: a command line, a statistic document or a report name. The formula, wait
// and all-users flags count as set at "1", HideFilters and Preview at "-1".
const QString aExecType = QStringLiteral("ExecType");
const QString aCommand = QStringLiteral("Command");
const QString aParams = QStringLiteral("Params");
const QString aCmdIsFrml = QStringLiteral("CmdIsFrml");
const QString aPrmIsFrml = QStringLiteral("PrmIsFrml");
const QString aWaitCmd = QStringLiteral("WaitCmd");
const QString aReportType = QStringLiteral("ReportType");
const QString aHideFilters = QStringLiteral("HideFilters");
const QString aPreview = QStringLiteral("Preview");
const QString aImageCode = QStringLiteral("ImageCode");
const QString aHint = QStringLiteral("Hint");
const QString aAllUsers = QStringLiteral("AllUsers");
const QString aUsers = QStringLiteral("Users");
const QString aButtonCaption = QStringLiteral("ButtonCaption");

// The system tokens in their order.
const char *const SystemNames[] = {"server_name", "database_name", "user_name", "session_id",
                                   "base_dir",    "working_dir",   "user_id",   "local_database_name"};

TLC *configTexts() { return GetOrvLocalData()->Config; }
TLC *macroTexts() { return GetOrvLocalData()->Macro; }

// Being local to the function, the object is built on the first call, so it can be set from other
// start-up code in any order. While it is empty, EditUserButton creates the plain TCfgBtnForm.
TUserBtnFormClass &formClass()
{
    static TUserBtnFormClass c;
    return c;
}

// Empty by default. Once a function is assigned through UserCommandRunner, RunUserCommand hands it
// the call and starts nothing itself.
TUserCommandRunner &runner()
{
    static TUserCommandRunner r;
    return r;
}

// Prefers the server module's connection and falls back on the default one. The result may be
// null, which systemValue turns into empty text for the tokens that need a connection.
TDBAccess *mainAccess()
{
    if (ServerModule && ServerModule->DBAccess1)
        return ServerModule->DBAccess1;
    return TDBAccess::GetDefaultDBAccess();
}

// An empty folder stays empty: adding the separator would turn "unknown" into the root directory
// "/".
QString withSeparator(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// The index is a position in SystemNames, so a name added or moved there needs the same change in
// this switch. Cases 0 to 3 ask the connection; the others work without one.
QString systemValue(int index)
{
    TDBAccess *a = mainAccess();
    switch (index) {
    case 0:
        return a ? a->GetServerName() : QString();
    case 1:
        return a ? a->GetDatabaseName() : QString();
    case 2:
        return a ? a->Login : QString();
    case 3:
        return a ? QString::number(a->Session().SessionID) : QString();
    case 4:
        return UserBtnBaseDir();
    case 5:
        return UserBtnWorkingDir();
    case 6:
        return QString::number(KrnEnv().ProfileUserID);
    case 7:
        return KrnEnv().LocalDatabaseName;
    default:
        return QString();
    }
}

// Builds the text with ten decimals and strips zeros from the end: 2.5 gives "2.5000000000" and
// then "2.5", while 3 gives "3.0". The decimal sign is a point whatever the user's locale.
QString floatText(double v)
{
    // "0.0#########": one decimal at least, ten at most.
    QString s = QString::number(v, 'f', 10);
    // The second condition stops the loop at the zero right after the point, so a whole number
    // keeps one decimal.
    while (s.endsWith(QLatin1Char('0')) && !s.endsWith(QStringLiteral(".0")))
        s.chop(1);
    return s;
}

// The text of an active filter's field.
QString filterValue(TField *f)
{
    // The text goes into command lines, so it must not depend on locale: booleans become 1 or 0,
    // and dates and times share one fixed day-first pattern. A pure date or time field therefore
    // gets both parts as well.
    switch (f->DataType()) {
    case ftBoolean:
        return f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return floatText(f->AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return DateTimeToQDateTime(f->AsDateTime()).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    default:
        return f->AsString();
    }
}

// Looks for an active filter first and a system token second, so a filter hides a system token of
// the same name. System tokens are matched by their display text from the language constants, with
// exact case.
QString resolveToken(const QString &name)
{
    if (TActiveFiltersSet *set = FindActiveFiltersSet())
        if (TField *f = set->FindField(name))
            return filterValue(f);
    // The position in this list is the index systemValue expects, since both follow SystemNames.
    const QStringList display = SystemMacroDisplayNames();
    for (int i = 0; i < display.size(); ++i)
        if (display.at(i) == name)
            return systemValue(i);
    // A name that is neither filter nor system token stops the whole command instead of passing a
    // gap to the program. No return follows, so this call must not come back.
    RaiseDBKernelUserAbort(configTexts()->GetConstByName(QStringLiteral("UnknownActiveFilter")).replace(
        QStringLiteral("%s"), name));
}

// The scheme must be longer than one letter so that a drive letter is not taken for one: "C:/x"
// parses with the scheme "c". As "://" is required too, "mailto:x" does not count as a URL here.
bool isUrl(const QString &text)
{
    const QUrl u(text);
    return u.isValid() && u.scheme().size() > 1 && text.contains(QStringLiteral("://"));
}

// The program a command names: an executable file, or a name found on
// the search path; empty for a document or URL.
QString programOf(const QString &command)
{
    // The URL test comes first because the text of a URL must not be looked up as a file.
    if (isUrl(command))
        return QString();
    const QFileInfo fi(command);
    // An existing file wins over the search path, and a relative name is checked against the
    // current directory. A folder or a file without execute permission gives an empty result,
    // which sends it to the shell when RunUserCommand does not wait.
    if (fi.exists())
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    // A bare name is searched on the path and gives empty text when not found. A name with a slash
    // that does not exist is not searched for.
    if (!command.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(command);
    return QString();
}

// Wraps the editor's slots: an exception must not travel through Qt's signal delivery, so it ends
// here as a message and the form stays usable.
void checked(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &hint = QString())
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace userbuttons_cpp

// ---------------------------------------------------------------- registry

void TUserBtnTypeList::RegisterUserBtnType(const QString &Code, const QString &Caption,
                                           const TExecTypeHandler &Handler)
{
    // Codes are compared without regard to case, so "stat" is refused once "STAT" exists. The test
    // comes before both registrations, so a refused code changes neither list.
    if (IndexOfType(Code) >= 0)
        throw Exception(QStringLiteral("RegisterUserBtnType: code [%1] already registered").arg(Code));
    // The order of registration is the order of the editor's type box, whose index is used
    // directly as an index into this list.
    entries_.append({Code, Caption, Handler});
    TExecTypeHandleClass::Register(Code, Handler);
}

int TUserBtnTypeList::IndexOfType(const QString &Code) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_.at(i).Code.compare(Code, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An unknown code gives an empty handler, so the caller has to test it before calling.
TExecTypeHandler TUserBtnTypeList::GetTypeHandler(const QString &Code) const
{
    const int i = IndexOfType(Code);
    return i < 0 ? TExecTypeHandler() : entries_.at(i).Handler;
}

TUserBtnTypeList *UserBtnTypes()
{
    // The list is created and filled with the three built-in types on the first call, not at
    // program start, because the captions come from the language constants, which must be
    // available by then.
    static std::unique_ptr<TUserBtnTypeList> list;
    if (!list) {
        list = std::make_unique<TUserBtnTypeList>();
        TLC *t = userbuttons_cpp::configTexts();
        list->RegisterUserBtnType(QStringLiteral("WIN_COMMAND"), t->GetConstByName(QStringLiteral("WIN_COMMAND")),
                                  WinCommandHandler);
        list->RegisterUserBtnType(QStringLiteral("STAT"), t->GetConstByName(QStringLiteral("STAT")),
                                  StatQueryHandler);
        list->RegisterUserBtnType(QStringLiteral("VTS_REPORT"), t->GetConstByName(QStringLiteral("VTS_REPORT")),
                                  ReportHandler);
    }
    return list.get();
}

// One shared set of functions through which the surrounding program supplies dialogs, formulas and
// reports. Those used here may be unassigned: the handlers throw in that case, and the editor
// disables or hides the button or does nothing.
TUserBtnServices &UserBtnServices()
{
    static TUserBtnServices s;
    return s;
}

// ---------------------------------------------------------------- handlers

QString UserBtnWorkingDir() { return userbuttons_cpp::withSeparator(QCoreApplication::applicationDirPath()); }

QString UserBtnBaseDir()
{
    // The base directory is the folder of the settings file; without a settings file the token
    // gives empty text.
    const QString settings = KrnEnv().SettingsFileName;
    return settings.isEmpty() ? QString() : userbuttons_cpp::withSeparator(QFileInfo(settings).absolutePath());
}

// The directory already ends in a separator, so the marker is replaced together with the one
// behind it: with the program in /opt/app, "[WorkingDir]\run" becomes "/opt/app/run". Both
// separators are accepted; a marker without one stays as it is.
QString ExpandWorkingDirMarker(const QString &Text)
{
    QString s = Text;
    const QString dir = UserBtnWorkingDir();
    s.replace(QStringLiteral("[WorkingDir]\\"), dir, Qt::CaseInsensitive);
    s.replace(QStringLiteral("[WorkingDir]/"), dir, Qt::CaseInsensitive);
    return s;
}

// Keeps the order of SystemNames, which resolveToken relies on to get from a display name to its
// value.
QStringList SystemMacroDisplayNames()
{
    QStringList out;
    for (const char *n : userbuttons_cpp::SystemNames)
        out << userbuttons_cpp::macroTexts()->GetConstByName(QLatin1String(n));
    return out;
}

// Replaces each %name% by its value, working from left to right. Values go straight to the output
// and are not scanned again, so a percent sign inside a value cannot start another token.
QString ExpandButtonMacros(const QString &Text)
{
    QString out;
    QString rest = Text;
    // Remembers the values found during this call, so a name used several times is resolved once
    // and has the same value throughout.
    QHash<QString, QString> values;
    for (;;) {
        const qsizetype i = rest.indexOf(QLatin1Char('%'));
        const qsizetype j = i < 0 ? -1 : rest.indexOf(QLatin1Char('%'), i + 1);
        // A percent sign without a partner is ordinary text: "100%" comes out unchanged.
        if (j < 0) {
            out += rest;
            break;
        }
        const QString name = rest.mid(i + 1, j - i - 1);
        out += rest.left(i);
        // Two signs in a row stand for one: "a%%b" gives "a%b". A literal sign followed by another
        // one later in the text has to be doubled, or the text between them is taken as a name.
        if (name.isEmpty()) {
            out += QLatin1Char('%');
        } else {
            auto it = values.find(name);
            if (it == values.end())
                it = values.insert(name, userbuttons_cpp::resolveToken(name));
            out += it.value();
        }
        rest = rest.mid(j + 1);
    }
    return out;
}

TUserCommandRunner &UserCommandRunner() { return userbuttons_cpp::runner(); }

void RunUserCommand(const QString &Program, const QStringList &Arguments, bool Wait)
{
    // The replacement gets the command as given, before any search for the program file.
    if (userbuttons_cpp::runner()) {
        userbuttons_cpp::runner()(Program, Arguments, Wait);
        return;
    }
    const QString program = userbuttons_cpp::programOf(Program);
    // When waiting, a command that did not resolve to a program is still tried as it stands, so
    // that the failure to start is reported with the process's own error text.
    if (Wait) {
        QProcess p;
        p.setProgram(program.isEmpty() ? Program : program);
        p.setArguments(Arguments);
        // The child's output goes to this program's own output channels instead of being collected
        // in the process object.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start();
        if (!p.waitForStarted(-1))
            throw Exception(QStringLiteral("Cannot start [%1]: %2").arg(Program, p.errorString()));
        // Waits without a time limit. The wait must come before the return, because the destructor
        // of a QProcess kills a process that is still running.
        p.waitForFinished(-1);
        return;
    }
    // A document or URL has no program of its own and is opened by the shell; the arguments play
    // no part on this path.
    if (program.isEmpty()) {
        OpenFileViaShellExecute(Program, true);
        return;
    }
    // The detached process is independent of this one and may outlive it. The arguments are passed
    // as a list, so values with spaces need no quoting.
    if (!QProcess::startDetached(program, Arguments))
        throw Exception(QStringLiteral("Cannot start [%1]").arg(Program));
}

void WinCommandHandler(TOrvLightForm *Window, const QString &Command, const QString &Params, TCfgNode *Node)
{
    using namespace userbuttons_cpp;
    // Works on copies in a fixed order: formulas first, then the directory marker and the tokens,
    // then the start. A formula's result may thus contain markers and tokens itself.
    QString command = Command;
    QString params = Params;
    // Without a node all attributes read as empty, so both formula flags and the wait flag are
    // off.
    const auto attr = [Node](const QString &name) { return Node ? Node->GetAttribute(name) : QString(); };
    // A blank command skips the formulas, so nothing is evaluated for a button that will not run
    // anything.
    if (!command.trimmed().isEmpty()) {
        const TUserBtnServices &s = UserBtnServices();
        const bool cmdFormula = attr(aCmdIsFrml) == QStringLiteral("1");
        const bool prmFormula = attr(aPrmIsFrml) == QStringLiteral("1");
        // Tested before either formula is evaluated, so a missing evaluator is reported rather
        // than the formula's text being run as a command.
        if ((cmdFormula || prmFormula) && !s.EvaluateFormFormula)
            throw Exception(QStringLiteral("WinCommandHandler: formulas cannot be evaluated here"));
        if (cmdFormula)
            command = s.EvaluateFormFormula(Window, command, QStringLiteral("Command"));
        if (prmFormula)
            params = s.EvaluateFormFormula(Window, params, QStringLiteral("Parameters"));
    }
    command = ExpandButtonMacros(ExpandWorkingDirMarker(command)).trimmed();
    // A command that is empty, or becomes empty after expansion, is ignored without a message.
    if (command.isEmpty())
        return;
    // The parameters are split before their tokens are replaced, so a value stays within one
    // argument: for "-f %X%" with X = "a b" the program gets the two arguments "-f" and "a b".
    QStringList arguments = QProcess::splitCommand(params);
    for (QString &a : arguments)
        a = ExpandButtonMacros(a);
    RunUserCommand(command, arguments, attr(aWaitCmd) == QStringLiteral("1"));
}

void StatQueryHandler(TOrvLightForm *Window, const QString &Command, const QString &, TCfgNode *Node)
{
    // The command text names the document, and the button's hint is passed along with it.
    // Parameters are not used by this type.
    const TUserBtnServices &s = UserBtnServices();
    if (!s.OpenDocument)
        throw Exception(QStringLiteral("StatQueryHandler: documents cannot be opened here"));
    s.OpenDocument(Window, Command, Node ? Node->GetAttribute(userbuttons_cpp::aHint) : QString());
}

void ReportHandler(TOrvLightForm *, const QString &Command, const QString &, TCfgNode *Node)
{
    using namespace userbuttons_cpp;
    const auto attr = [Node](const QString &name) { return Node ? Node->GetAttribute(name) : QString(); };
    // These two flags are stored as "-1" when set, unlike the "1" of the command flags; SaveToNode
    // writes the same values.
    const bool preview = attr(aPreview) == QStringLiteral("-1");
    const bool hide = attr(aHideFilters) == QStringLiteral("-1");
    const QString type = attr(aReportType);
    const TUserBtnServices &s = UserBtnServices();
    if (type == QStringLiteral("S")) {
        if (!s.RunStatReportByName)
            throw Exception(QStringLiteral("VTSReportExecTypeHandler: statistic reports cannot be run here"));
        // The statistic report takes the preview choice as a number, 1 with preview and 2 without,
        // while the batch report below takes it as a boolean.
        s.RunStatReportByName(Command, preview ? 1 : 2, hide);
    } else if (type == QStringLiteral("B")) {
        if (!s.RunBatchReportByName)
            throw Exception(QStringLiteral("VTSReportExecTypeHandler: batch reports cannot be run here"));
        s.RunBatchReportByName(Command, preview, hide);
    } else {
        // Also reached when the type is empty, which SaveToNode stores when neither report kind
        // was selected.
        throw Exception(QStringLiteral("VTSReportExecTypeHandler: Unknown report type"));
    }
}

bool UserButtonVisible(TCfgNode *Node)
{
    if (!Node)
        throw Exception(QStringLiteral("UserButtonVisible: ABtnNode is not assigned"));
    // The flag for all users is tested first, so the list of users does not matter while it is
    // set.
    if (Node->GetAttribute(userbuttons_cpp::aAllUsers) == QStringLiteral("1"))
        return true;
    const QString me = QString::number(KrnEnv().ProfileUserID);
    // Whole ids are compared after trimming: "3, 15" admits users 3 and 15 but not user 5. An
    // empty list admits nobody.
    const QStringList users = Node->GetAttribute(userbuttons_cpp::aUsers).split(QLatin1Char(','));
    for (const QString &u : users)
        if (u.trimmed() == me)
            return true;
    return false;
}

// ------------------------------------------------------------------ editor

TCfgBtnForm::TCfgBtnForm(QWidget *Owner, TCfgNode *Node) : TorvCustomForm(Owner), node_(Node)
{
    // Stops before the node's name is read for the title below.
    if (!Node)
        throw Exception(QStringLiteral("TfmCfgUserBtn: Config node isn't assigned? can't create form"));
    setObjectName(QStringLiteral("CfgBtnForm"));
    setWindowTitle(windowTitle() + Node->Name());
}

void SetUserBtnFormClass(const TUserBtnFormClass &FormClass) { userbuttons_cpp::formClass() = FormClass; }

int EditUserButton(QWidget *ConfigForm, TCfgNode *Node)
{
    const TUserBtnFormClass &make = userbuttons_cpp::formClass();
    // The pointer owns the form although it also has a Qt parent: deleting it here removes it from
    // that parent. A form class installed here must therefore not delete itself on closing.
    std::unique_ptr<TCfgBtnForm> form(make ? make(ConfigForm, Node) : new TCfgBtnForm(ConfigForm, Node));
    return form->ShowModal();
}

TfmCfgUserBtn::TfmCfgUserBtn(QWidget *Owner, TCfgNode *Node) : TCfgBtnForm(Owner, Node)
{
    using namespace userbuttons_cpp;
    setObjectName(QStringLiteral("fmCfgUserBtn"));
    // Replaces the title set by the base constructor.
    setWindowTitle(configTexts()->GetConstByName(QStringLiteral("UserBtnCaption")) + Node->Name());
    // Must exist before the tool buttons are made, since their hints come from it. Constants 1 and
    // 2 also serve the file dialog, and the hints 3 and 4 are what editFormula passes to the
    // formula editor.
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Выбор файла"), QStringLiteral("2=Все файлы (*)"),
                               QStringLiteral("3=Формула команды"), QStringLiteral("4=Формула параметров")});

    auto *main = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    edCode = new QLineEdit(this);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCaption = new QLineEdit(this);
    edCaption->setObjectName(QStringLiteral("edCaption"));
    cbExecType = new QComboBox(this);
    cbExecType->setObjectName(QStringLiteral("cbExecType"));
    top->addRow(QStringLiteral("Код кнопки"), edCode);
    top->addRow(QStringLiteral("Название"), edCaption);
    top->addRow(QStringLiteral("Тип вызова"), cbExecType);
    main->addLayout(top);

    pcTypes = new QTabWidget(this);
    pcTypes->setObjectName(QStringLiteral("pcTypes"));
    main->addWidget(pcTypes);

    // WIN_COMMAND
    tsWinCmd = new QWidget;
    tsWinCmd->setObjectName(QStringLiteral("tsWinCmd"));
    {
        auto *f = new QFormLayout(tsWinCmd);
        auto *cmdRow = new QHBoxLayout;
        Command = new QLineEdit(tsWinCmd);
        Command->setObjectName(QStringLiteral("Command"));
        BtnBrowse = toolButton(tsWinCmd, "BtnBrowse", QStringLiteral("..."), LC1->GetConst(1));
        sbEdCmdFrml = toolButton(tsWinCmd, "sbEdCmdFrml", QStringLiteral("f(x)"), LC1->GetConst(3));
        cmdRow->addWidget(Command, 1);
        cmdRow->addWidget(BtnBrowse);
        cmdRow->addWidget(sbEdCmdFrml);
        f->addRow(QStringLiteral("Команда"), cmdRow);
        chbCmdUseFrml = new QCheckBox(QStringLiteral("Команда задана формулой"), tsWinCmd);
        chbCmdUseFrml->setObjectName(QStringLiteral("chbCmdUseFrml"));
        f->addRow(QString(), chbCmdUseFrml);
        auto *prmRow = new QHBoxLayout;
        Parameters = new QLineEdit(tsWinCmd);
        Parameters->setObjectName(QStringLiteral("Parameters"));
        tbParams = toolButton(tsWinCmd, "tbParams", QStringLiteral("%"), QStringLiteral("Системные параметры"));
        // A click opens the token menu directly, so the button needs no click handler.
        tbParams->setPopupMode(QToolButton::InstantPopup);
        tbCommand = toolButton(tsWinCmd, "tbCommand", QStringLiteral("AF"), QStringLiteral("Активные фильтры"));
        sbEdPrmFrml = toolButton(tsWinCmd, "sbEdPrmFrml", QStringLiteral("f(x)"), LC1->GetConst(4));
        prmRow->addWidget(Parameters, 1);
        prmRow->addWidget(tbParams);
        prmRow->addWidget(tbCommand);
        prmRow->addWidget(sbEdPrmFrml);
        f->addRow(QStringLiteral("Параметры"), prmRow);
        chbPrmUseFrml = new QCheckBox(QStringLiteral("Параметры заданы формулой"), tsWinCmd);
        chbPrmUseFrml->setObjectName(QStringLiteral("chbPrmUseFrml"));
        f->addRow(QString(), chbPrmUseFrml);
        chbWaitForCommand = new QCheckBox(QStringLiteral("Ждать завершения команды"), tsWinCmd);
        chbWaitForCommand->setObjectName(QStringLiteral("chbWaitForCommand"));
        f->addRow(QString(), chbWaitForCommand);
    }
    pmParamLst = new QMenu(this);
    pmParamLst->setObjectName(QStringLiteral("pmParamLst"));
    tbParams->setMenu(pmParamLst);

    // STAT
    tsStat = new QWidget;
    tsStat->setObjectName(QStringLiteral("tsStat"));
    {
        auto *f = new QFormLayout(tsStat);
        auto *row = new QHBoxLayout;
        eStat = new QLineEdit(tsStat);
        eStat->setObjectName(QStringLiteral("eStat"));
        btnBrowseStat = toolButton(tsStat, "btnBrowseStat", QStringLiteral("..."));
        row->addWidget(eStat, 1);
        row->addWidget(btnBrowseStat);
        f->addRow(QStringLiteral("Стат. запрос"), row);
    }

    // VTS_REPORT
    tsVtsReport = new QWidget;
    tsVtsReport->setObjectName(QStringLiteral("tsVtsReport"));
    {
        auto *f = new QFormLayout(tsVtsReport);
        auto *kind = new QHBoxLayout;
        rbStat = new QRadioButton(QStringLiteral("Статистический отчет"), tsVtsReport);
        rbStat->setObjectName(QStringLiteral("rbStat"));
        rbBatch = new QRadioButton(QStringLiteral("Пакетный отчет"), tsVtsReport);
        rbBatch->setObjectName(QStringLiteral("rbBatch"));
        kind->addWidget(rbStat);
        kind->addWidget(rbBatch);
        kind->addStretch(1);
        f->addRow(QStringLiteral("Вид отчета"), kind);
        auto *row = new QHBoxLayout;
        eVtsReport = new QLineEdit(tsVtsReport);
        eVtsReport->setObjectName(QStringLiteral("eVtsReport"));
        tbVTSReport = toolButton(tsVtsReport, "tbVTSReport", QStringLiteral("..."));
        row->addWidget(eVtsReport, 1);
        row->addWidget(tbVTSReport);
        f->addRow(QStringLiteral("Отчет"), row);
        cbHideFilters = new QCheckBox(QStringLiteral("Не показывать окно фильтров"), tsVtsReport);
        cbHideFilters->setObjectName(QStringLiteral("cbHideFilters"));
        cbShowPreview = new QCheckBox(QStringLiteral("Предварительный просмотр"), tsVtsReport);
        cbShowPreview->setObjectName(QStringLiteral("cbShowPreview"));
        f->addRow(QString(), cbHideFilters);
        f->addRow(QString(), cbShowPreview);
    }
    // Adding the pages gives them their parent, as they were created without one. All three are
    // added once, and ShowPageForType then shows the one that fits the type.
    pcTypes->addTab(tsWinCmd, QStringLiteral("Команда"));
    pcTypes->addTab(tsStat, QStringLiteral("Стат. запрос"));
    pcTypes->addTab(tsVtsReport, QStringLiteral("Отчет"));

    auto *common = new QFormLayout;
    auto *iconRow = new QHBoxLayout;
    lIcon = new QLabel(this);
    lIcon->setObjectName(QStringLiteral("lIcon"));
    lIcon->setFixedSize(24, 24);
    edIconCode = new QLineEdit(this);
    edIconCode->setObjectName(QStringLiteral("edIconCode"));
    btLoadIcon = toolButton(this, "btLoadIcon", QStringLiteral("..."), QStringLiteral("Выбрать иконку"));
    iconRow->addWidget(lIcon);
    iconRow->addWidget(edIconCode, 1);
    iconRow->addWidget(btLoadIcon);
    common->addRow(QStringLiteral("Иконка"), iconRow);
    mmBtnHint = new QPlainTextEdit(this);
    mmBtnHint->setObjectName(QStringLiteral("mmBtnHint"));
    mmBtnHint->setFixedHeight(60);
    common->addRow(QStringLiteral("Подсказка"), mmBtnHint);
    cbEverybodyHasBtn = new QCheckBox(QStringLiteral("Кнопка доступна всем пользователям"), this);
    cbEverybodyHasBtn->setObjectName(QStringLiteral("cbEverybodyHasBtn"));
    common->addRow(QString(), cbEverybodyHasBtn);
    auto *usersRow = new QHBoxLayout;
    edUsers = new QLineEdit(this);
    edUsers->setObjectName(QStringLiteral("edUsers"));
    edUsers->setToolTip(QStringLiteral("Коды пользователей через запятую"));
    btAddUser = toolButton(this, "btAddUser", QStringLiteral("+"), QStringLiteral("Добавить пользователя"));
    usersRow->addWidget(edUsers, 1);
    usersRow->addWidget(btAddUser);
    common->addRow(QStringLiteral("Пользователи"), usersRow);
    main->addLayout(common);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    // ---- FormCreate
    for (int i = 0; i < UserBtnTypes()->TypeCount(); ++i)
        cbExecType->addItem(UserBtnTypes()->GetTypeCaption(i));
    // The item's text is the complete token with its percent signs, and ActiveParamClick inserts
    // it unchanged. Changing the text here changes what goes into the parameters.
    for (const QString &display : SystemMacroDisplayNames()) {
        QAction *a = pmParamLst->addAction(QLatin1Char('%') + display + QLatin1Char('%'));
        connect(a, &QAction::triggered, this, [this, a] { checked([this, a] { ActiveParamClick(a); }); });
    }
    // Collects the filters as "name=title" lines for the filter dialog. Without a set of active
    // filters the list stays empty.
    if (TActiveFiltersSet *set = FindActiveFiltersSet())
        for (int i = 0; i < set->GetCount(); ++i)
            ActiveFilters << set->GetName(i) + QLatin1Char('=') + set->GetTitle(i);
    const TUserBtnServices &s = UserBtnServices();
    // The buttons are enabled only where the service behind them is assigned. This is decided
    // while the form is built, so the services have to be set before the editor opens.
    btLoadIcon->setEnabled(!s.IconTable.isEmpty() && bool(s.ChooseIconCode));
    btAddUser->setEnabled(bool(s.ChooseUserId));
    btnBrowseStat->setEnabled(bool(s.SelectStatReportFile));
    tbVTSReport->setEnabled(bool(s.SelectStatReportFile));

    // The activated and clicked signals come from the user's actions, not from values set in code.
    // LoadFromNode therefore calls ShowPageForType itself.
    connect(cbExecType, &QComboBox::activated, this, [this] { ShowPageForType(); });
    connect(cbEverybodyHasBtn, &QCheckBox::clicked, this, [this] { ShowPageForType(); });
    connect(chbCmdUseFrml, &QCheckBox::clicked, this, [this] { chbUseFrmlClick(); });
    connect(chbPrmUseFrml, &QCheckBox::clicked, this, [this] { chbUseFrmlClick(); });
    connect(BtnBrowse, &QToolButton::clicked, this, [this] { checked([this] { BtnBrowseClick(); }); });
    connect(btnBrowseStat, &QToolButton::clicked, this, [this] { checked([this] { btnBrowseStatClick(); }); });
    connect(tbVTSReport, &QToolButton::clicked, this, [this] { checked([this] { tbVTSReportClick(); }); });
    connect(tbCommand, &QToolButton::clicked, this, [this] { checked([this] { tbCommandClick(); }); });
    connect(btLoadIcon, &QToolButton::clicked, this, [this] { checked([this] { btLoadIconClick(); }); });
    // textChanged also fires for text set in code, so the picture follows a code picked in the
    // chooser as well as typing.
    connect(edIconCode, &QLineEdit::textChanged, this, [this] { showIcon(); });
    connect(btAddUser, &QToolButton::clicked, this, [this] {
        checked([this] {
            const int id = UserBtnServices().ChooseUserId ? UserBtnServices().ChooseUserId() : 0;
            // Zero or less means that no user was chosen, and the list is left alone.
            if (id <= 0)
                return;
            QStringList ids = edUsers->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
            // An id already listed is not added twice: "3,7" with 7 stays the same, and with 9 it
            // becomes "3,7,9".
            if (!ids.contains(QString::number(id)))
                ids << QString::number(id);
            edUsers->setText(ids.join(QLatin1Char(',')));
        });
    });
    connect(sbEdCmdFrml, &QToolButton::clicked, this, [this] { checked([this] { sbEdCmdFrmlClick(); }); });
    connect(sbEdPrmFrml, &QToolButton::clicked, this, [this] { checked([this] { sbEdPrmFrmlClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { checked([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        ModalResult = 2;
        close();
    });
    resize(560, 480);
    // Comes last, because it needs the filled type box and all widgets. During construction a
    // derived class's version would not run in any case, which the qualified name makes plain.
    TfmCfgUserBtn::LoadFromNode();
}

TfmCfgUserBtn::~TfmCfgUserBtn() = default;

void TfmCfgUserBtn::ShowPageForType()
{
    const int type = cbExecType->currentIndex();
    // The box index is the index in the type list. No selection gives an empty code and so no
    // page.
    const QString code = type >= 0 ? UserBtnTypes()->GetTypeCode(type) : QString();
    QWidget *page = nullptr;
    if (code == QStringLiteral("WIN_COMMAND"))
        page = tsWinCmd;
    else if (code == QStringLiteral("STAT"))
        page = tsStat;
    else if (code == QStringLiteral("VTS_REPORT"))
        page = tsVtsReport;
    // Types registered elsewhere have no page here; then all tabs are hidden, and the next line
    // hides the tab widget as a whole.
    for (int i = 0; i < pcTypes->count(); ++i)
        pcTypes->setTabVisible(i, pcTypes->widget(i) == page);
    pcTypes->setVisible(page != nullptr);
    if (page)
        pcTypes->setCurrentWidget(page);
    // The user list has no effect while the button is for everybody, as UserButtonVisible tests
    // that flag first, so its input is closed.
    edUsers->setEnabled(!cbEverybodyHasBtn->isChecked());
    btAddUser->setEnabled(!cbEverybodyHasBtn->isChecked() && bool(UserBtnServices().ChooseUserId));
    chbUseFrmlClick();
}

void TfmCfgUserBtn::LoadFromNode()
{
    using namespace userbuttons_cpp;
    TCfgNode *n = node_;
    const int type = UserBtnTypes()->IndexOfType(n->GetAttribute(aExecType));
    // An unknown or missing type selects the first one in the list; saving then stores that type
    // in the node.
    cbExecType->setCurrentIndex(type >= 0 ? type : (cbExecType->count() > 0 ? 0 : -1));
    edCode->setText(n->Name());
    QString caption = n->GetAttribute(aButtonCaption);
    // The caption attribute goes first; the caption of the tree node is used only when the
    // attribute is empty.
    if (caption.isEmpty() && n->EditProps())
        caption = n->EditProps()->Caption();
    edCaption->setText(caption);
    // Taken from the box rather than from the attribute, so the fields loaded match the page shown
    // after a fallback to the first type.
    const QString code = cbExecType->currentIndex() >= 0 ? UserBtnTypes()->GetTypeCode(cbExecType->currentIndex())
                                                         : QString();
    // Only the page of the current type is filled; the others start empty if the user switches
    // type.
    if (code == QStringLiteral("WIN_COMMAND")) {
        Command->setText(n->GetAttribute(aCommand));
        Parameters->setText(n->GetAttribute(aParams));
        chbCmdUseFrml->setChecked(n->GetAttribute(aCmdIsFrml) == QStringLiteral("1"));
        chbPrmUseFrml->setChecked(n->GetAttribute(aPrmIsFrml) == QStringLiteral("1"));
        chbWaitForCommand->setChecked(n->GetAttribute(aWaitCmd) == QStringLiteral("1"));
    } else if (code == QStringLiteral("STAT")) {
        eStat->setText(n->GetAttribute(aCommand));
    } else if (code == QStringLiteral("VTS_REPORT")) {
        eVtsReport->setText(n->GetAttribute(aCommand));
        const QString kind = n->GetAttribute(aReportType);
        rbStat->setChecked(kind == QStringLiteral("S"));
        rbBatch->setChecked(kind == QStringLiteral("B"));
        cbHideFilters->setChecked(n->GetAttribute(aHideFilters) == QStringLiteral("-1"));
        cbShowPreview->setChecked(n->GetAttribute(aPreview) == QStringLiteral("-1"));
    }
    // Kept so that SaveToNode can tell whether the user changed the icon.
    LoadedIconCode = n->GetAttribute(aImageCode);
    edIconCode->setText(LoadedIconCode);
    // Called directly because setting an empty text in an empty edit sends no change signal.
    showIcon();
    mmBtnHint->setPlainText(n->GetAttribute(aHint));
    cbEverybodyHasBtn->setChecked(n->GetAttribute(aAllUsers) == QStringLiteral("1"));
    edUsers->setText(n->GetAttribute(aUsers));
    ShowPageForType();
}

void TfmCfgUserBtn::SaveToNode()
{
    using namespace userbuttons_cpp;
    // The type and the node are both checked before the first write, so these refusals leave the
    // node as it was.
    const int type = cbExecType->currentIndex();
    if (type < 0)
        RaiseDBKernelUserAbort(configTexts()->GetConstByName(QStringLiteral("NoExecType")));
    TCfgNode *n = node_;
    if (!n)
        throw Exception(QStringLiteral("TfmCustomUserBtnConf.btnOKClick: FNode isn't assigned"));
    const QString name = edCode->text().trimmed();
    // Renaming comes before any attribute is written, so an exception from it leaves the
    // attributes untouched. An unchanged name is not set again.
    if (name != n->Name())
        n->Rename(name);
    if (n->EditProps())
        n->EditProps()->SetCaption(edCaption->text());
    // The caption is stored here as well as in the tree node's properties; LoadFromNode prefers
    // this copy.
    n->SetAttribute(aButtonCaption, edCaption->text());
    // The hint is cut to its first 500 characters without a message.
    n->SetAttribute(aHint, mmBtnHint->toPlainText().left(500));
    const QString code = UserBtnTypes()->GetTypeCode(type);
    // Writes the given yes value or "0". The caller passes "1" or "-1" depending on what the
    // reader of that attribute compares with.
    const auto flag = [](bool on, const char *yes) { return on ? QLatin1String(yes) : QStringLiteral("0"); };
    // Only the chosen type's attributes are written. Those of an earlier type stay in the node,
    // except Command, which the three types share.
    if (code == QStringLiteral("WIN_COMMAND")) {
        n->SetAttribute(aCommand, Command->text());
        n->SetAttribute(aParams, Parameters->text());
        n->SetAttribute(aCmdIsFrml, flag(chbCmdUseFrml->isChecked(), "1"));
        n->SetAttribute(aPrmIsFrml, flag(chbPrmUseFrml->isChecked(), "1"));
        n->SetAttribute(aWaitCmd, flag(chbWaitForCommand->isChecked(), "1"));
    } else if (code == QStringLiteral("STAT")) {
        n->SetAttribute(aCommand, eStat->text());
    } else if (code == QStringLiteral("VTS_REPORT")) {
        n->SetAttribute(aCommand, eVtsReport->text());
        n->SetAttribute(aHideFilters, flag(cbHideFilters->isChecked(), "-1"));
        n->SetAttribute(aPreview, flag(cbShowPreview->isChecked(), "-1"));
        n->SetAttribute(aReportType, rbStat->isChecked()    ? QStringLiteral("S")
                                     : rbBatch->isChecked() ? QStringLiteral("B")
                                                            : QString());
    }
    n->SetAttribute(aExecType, code);
    const QString icon = edIconCode->text().trimmed();
    // An unchanged code leaves the node's picture alone and spares the notification of the tree.
    if (icon != LoadedIconCode) {
        n->SetAttribute(aImageCode, icon);
        if (n->EditProps()) {
            const auto &indexOf = UserBtnServices().IconIndexOfCode;
            // Without a lookup function the index is -1.
            n->EditProps()->ImageIndex = indexOf ? indexOf(icon) : -1;
            n->EditProps()->NotifyNodes();
        }
    }
    n->SetAttribute(aAllUsers, flag(cbEverybodyHasBtn->isChecked(), "1"));
    // The user ids typed, one after the other as a name list.
    const QStringList ids = SplitNameList(edUsers->text(), TNameSeparators::Comma);
    // Stored with plain commas, the form UserButtonVisible splits.
    n->SetAttribute(aUsers, ids.join(QLatin1Char(',')));
    // The tree sees the button as changed.
    if (n->HasDefault())
        n->SetAsBoolean(!n->GetAsBoolean());
}

void TfmCfgUserBtn::InsertParamText(const QString &Text)
{
    // Tokens belong to the command page's parameters, so nothing is inserted while another page is
    // current.
    if (pcTypes->currentWidget() != tsWinCmd)
        return;
    QString t = Parameters->text();
    int at = Parameters->cursorPosition();
    // A cursor at the very start is treated as no chosen position, and the text goes to the end.
    // Otherwise it goes in at the cursor: "ab" with the cursor at 1 and "%X%" gives "a%X%b".
    if (at <= 0)
        at = int(t.size());
    t.insert(at, Text);
    Parameters->setText(t);
    Parameters->setFocus();
    // Set last because setText moves the cursor to the end. In the example above it lands at 4,
    // right after the inserted token.
    Parameters->setCursorPosition(at + int(Text.size()));
}

void TfmCfgUserBtn::btnOKClick()
{
    // If saving throws, the lines below are skipped: the form stays open with its input, and the
    // wrapper around the slot shows the message.
    SaveToNode();
    ModalResult = 1;
    close();
}

void TfmCfgUserBtn::BtnBrowseClick()
{
    // The marker is turned into the real directory first, as the file dialog cannot start from it.
    const QString start = ExpandWorkingDirMarker(Command->text());
    QString file = QFileDialog::getOpenFileName(this, LC1->GetConst(1), start, LC1->GetConst(2));
    if (file.isEmpty())
        return;
    const QString dir = UserBtnWorkingDir();
    // A file below the program's folder is stored relative to the marker, so the button still
    // works when the program is installed elsewhere. With /opt/app/ as the folder,
    // "/opt/app/bin/t" becomes "[WorkingDir]\bin/t", and ExpandWorkingDirMarker reverses it.
    if (file.startsWith(dir, Qt::CaseInsensitive))
        file = QStringLiteral("[WorkingDir]\\") + file.mid(dir.size());
    Command->setText(file);
}

void TfmCfgUserBtn::btnBrowseStatClick()
{
    // 0 asks for statistic files; tbVTSReportClick passes 1 for batch reports. An empty answer
    // keeps the current text.
    const QString f = UserBtnServices().SelectStatReportFile ? UserBtnServices().SelectStatReportFile(0) : QString();
    if (!f.isEmpty())
        eStat->setText(f);
}

void TfmCfgUserBtn::tbVTSReportClick()
{
    // With neither kind selected the statistic files are offered.
    const int kind = rbBatch->isChecked() ? 1 : 0;
    const QString f =
        UserBtnServices().SelectStatReportFile ? UserBtnServices().SelectStatReportFile(kind) : QString();
    if (!f.isEmpty())
        eVtsReport->setText(f);
}

void TfmCfgUserBtn::tbCommandClick()
{
    TFindFilterDlg dlg(this);
    // The chosen filter's name is inserted as a token, and resolveToken looks it up among the
    // active filters when the button runs.
    if (dlg.Execute(&ActiveFilters))
        InsertParamText(QLatin1Char('%') + dlg.FALIAS() + QLatin1Char('%'));
}

void TfmCfgUserBtn::ActiveParamClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    // The token is the item's own text, so a sender that is not a menu action cannot be used.
    if (!item)
        throw Exception(QStringLiteral("TfmCfgUserBtn.ActiveParamClick: Sender is not TMenuItem!"));
    InsertParamText(item->text());
}

void TfmCfgUserBtn::btLoadIconClick()
{
    if (!UserBtnServices().ChooseIconCode)
        return;
    const QString code = UserBtnServices().ChooseIconCode(edIconCode->text());
    // An empty answer keeps the current code. Setting a new one also refreshes the picture through
    // the edit's change signal.
    if (!code.isEmpty())
        edIconCode->setText(code);
}

void TfmCfgUserBtn::showIcon()
{
    const auto &image = UserBtnServices().IconImage;
    // Without an image function, or for a code that has no picture, the image is null and the
    // label is cleared, so no earlier icon remains.
    const QImage picture = image ? image(edIconCode->text().trimmed()) : QImage();
    // Scaled to fit the 24 by 24 label with its proportions kept: a 48 by 32 picture becomes 24 by
    // 16.
    lIcon->setPixmap(picture.isNull() ? QPixmap()
                                      : QPixmap::fromImage(picture.scaled(lIcon->size(), Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
    lIcon->setToolTip(edIconCode->text());
}

TOrvLightForm *TfmCfgUserBtn::ToolbarOwner() const
{
    // Climbs the parents to the first light form that is not a configuration dialog, so that
    // formulas are edited for the window and not for the dialog above this form. Returns null when
    // there is none.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *f = qobject_cast<TOrvLightForm *>(w); f && !qobject_cast<TBaseCfgForm *>(w))
            return f;
    return nullptr;
}

void TfmCfgUserBtn::editFormula(QLineEdit *Edit, QToolButton *Button, const QString &)
{
    // Shared by both formula buttons. The button's hint goes to the editor with the text, and the
    // edit changes only when the editor returns true.
    const TUserBtnServices &s = UserBtnServices();
    if (!s.EditFormulaText)
        throw Exception(QStringLiteral("TfmCfgUserBtn: the formula editor is not available"));
    QString text = Edit->text();
    if (s.EditFormulaText(ToolbarOwner(), Button->toolTip(), text))
        Edit->setText(text.trimmed());
}

void TfmCfgUserBtn::sbEdCmdFrmlClick() { editFormula(Command, sbEdCmdFrml, QString()); }
void TfmCfgUserBtn::sbEdPrmFrmlClick() { editFormula(Parameters, sbEdPrmFrml, QString()); }

void TfmCfgUserBtn::chbUseFrmlClick()
{
    // A formula button shows only when its box is checked and a formula editor is assigned. Runs
    // after each change of either box and at the end of ShowPageForType.
    const bool editor = bool(UserBtnServices().EditFormulaText);
    sbEdCmdFrml->setVisible(chbCmdUseFrml->isChecked() && editor);
    sbEdPrmFrml->setVisible(chbPrmUseFrml->isChecked() && editor);
}

void InstallUserButtons()
{
    // The visibility function is registered on the first call only, so calling this again does not
    // add it twice.
    static bool installed = false;
    // Called for its effect: it creates the list and registers the built-in types.
    UserBtnTypes();
    if (!installed)
        RegisterUserBtnVisibleFunc(UserButtonVisible);
    installed = true;
    // From here on EditUserButton opens the full editor instead of the plain base form. A later
    // call of SetUserBtnFormClass replaces it.
    SetUserBtnFormClass(
        [](QWidget *Owner, TCfgNode *Node) -> TCfgBtnForm * { return new TfmCfgUserBtn(Owner, Node); });
    // The configuration dialog reaches the editor through this hook; the modal result of
    // EditUserButton is dropped.
    SetCfgBtnFormHook([](QWidget *Owner, TCfgNode *Node) { EditUserButton(Owner, Node); });
}
