/*
 * Builds the report viewer's window in code and routes its menu, key and button commands to the
 * report view and the task tracker. The constructor creates the controls; FormCreate then hooks up
 * the view's callbacks and runs the command line, which may open a report at once. Most commands
 * go through runCommand, so an exception ends in the error display instead of in Qt's event loop.
 * fileName_ is the shared state: opening and Save As set it, Save writes to it, and the tracker
 * commands need it to be non-empty.
 */
#include "mainform.h"

#include "tools/faultlens/crewdesk.h"
#include "tools/faultlens/fileassoc.h"
#include "tools/faultlens/ui/aboutwithoutlc.h"
#include "tools/faultlens/ui/checklistdialog.h"
#include "tools/faultlens/ui/errrepview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace mainform_cpp {

// The object name is separate from the caption, so an item can be found by a fixed name even when
// its caption is in another language.
QAction *addItem(QMenu *Menu, const char *Name, const QString &Caption)
{
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QLatin1String(Name));
    return a;
}

const QLatin1String prefixSection("ErrorsReportFile");
const QLatin1String prefixKey("Prefix");
constexpr int prefixMaxLength = 127;

// Gives every control whose hint is about to show an endless hint time.
class THintKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on the application object, the filter sees a tooltip event before the widget does,
    // so the new duration is in place when the widget shows its hint.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Qt's default duration of -1 means a time worked out from the text length. A control
            // that was given a positive duration keeps it.
            if (w->toolTipDuration() <= 0)
                w->setToolTipDuration(std::numeric_limits<int>::max());
        }
        // The event must go on to the widget, which shows the hint; returning true would suppress
        // it.
        return false;
    }
};

} // namespace mainform_cpp

void KeepHintsShown()
{
    // The keeper is a child of qApp and dies with it. QPointer then turns null, so a later
    // application object gets a keeper of its own, while repeated calls under one application
    // install just one filter.
    static QPointer<mainform_cpp::THintKeeper> keeper;
    if (!keeper && qApp) {
        keeper = new mainform_cpp::THintKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
}

QString PrefixIniFileName()
{
    // The folder is that of the program file, not the current directory, which may differ when the
    // program is started through a report file.
    return orvwin::ResolvePathCase(QFileInfo(GetProgramFileName()).absoluteDir().filePath(QStringLiteral("VARNODEX.INI")));
}

QString ErfFileFilter()
{
    return QStringLiteral("Errors Report File(*.erf)");
}

// Quotes are removed before the trim, so blanks inside them go too: "d " in double quotes becomes
// D and matches, while /d keeps its slash and does not.
bool IsDeleteParam(const QString &Param)
{
    QString p = Param;
    p.remove(QLatin1Char('"'));
    return p.trimmed().toUpper() == QLatin1String("D");
}

QStringList &TMainForm::CommandLine()
{
    // The list is filled once, on the first call, so the application object must exist by then.
    // The result is a reference to this static list: a change made through it before the window is
    // created is what handleCommandLine reads.
    static QStringList params = [] {
        QStringList a = QCoreApplication::arguments();
        if (!a.isEmpty())
            a.removeFirst();
        return a;
    }();
    return params;
}

TMainForm::TMainForm(QWidget *Owner) : TOrvLightForm(Owner), Lc(new TLC(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Faultlens"));
    resize(1000, 760);
    Lc->SetName(QStringLiteral("Lc"));
    // Each entry is name=text; the commands fetch a text later with GetConstByName, so a name
    // changed here must be changed there too. The %s places are filled by Format.
    Lc->SetConsts(QStringList{QStringLiteral("lcFileNamePrefixIn=File Name Prefix in"),
                              QStringLiteral("lcCurrentValue=Current value"),
                              QStringLiteral("lcFileNotFound=File \"%s\" not found"),
                              QString::fromUtf8("CrewdeskNotFound=Crewdesk не запущен, либо в нем не выполнена авторизация"),
                              QString::fromUtf8("NoActiveTask=Нет задач, открытых в Crewdesk"),
                              QString::fromUtf8("SelectTask=Выберите задачу"),
                              QString::fromUtf8("ConfirmAttach=Прикрепить файл к задаче [%s] ?"),
                              QStringLiteral("lcPrefixLineBreak=The file name prefix cannot hold a line break"),
                              QStringLiteral("lcBadTrackerPath=Crewdesk gave a path that cannot be used: \"%s\"")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    miFile = MainMenu->addMenu(QStringLiteral("File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFileOpen = mainform_cpp::addItem(miFile, "miFileOpen", QStringLiteral("Open"));
    miFileSave = mainform_cpp::addItem(miFile, "miFileSave", QStringLiteral("Save"));
    miFileSaveAs = mainform_cpp::addItem(miFile, "miFileSaveAs", QStringLiteral("Save As"));
    miFile->addSeparator();
    miExit = mainform_cpp::addItem(miFile, "miExit", QStringLiteral("Exit"));
    miView = MainMenu->addMenu(QStringLiteral("View"));
    miView->setObjectName(QStringLiteral("miView"));
    miAutofitImage = mainform_cpp::addItem(miView, "miAutofitImage", QStringLiteral("Autofit Image"));
    miAutofitImage->setCheckable(true);
    // Only the menu's entry in the bar is hidden. Its items are still created and connected, so
    // other code can use them.
    miView->menuAction()->setVisible(false);
    miCrewdesk = MainMenu->addMenu(QStringLiteral("Crewdesk"));
    miCrewdesk->setObjectName(QStringLiteral("miCrewdesk"));
    SaveintoMyDirectory =
        mainform_cpp::addItem(miCrewdesk, "SaveintoMyDirectory", QStringLiteral("Save into MY directory"));
    SaveIntoCrewdesk = mainform_cpp::addItem(miCrewdesk, "SaveIntoCrewdesk", QStringLiteral("Save into Crewdesk..."));
    mmAttachToActivetask = mainform_cpp::addItem(miCrewdesk, "mmAttachToActivetask",
                                                 QString::fromUtf8("Прикрепить к активной задаче в Crewdesk"));
    miSettings = MainMenu->addMenu(QStringLiteral("Settings"));
    miSettings->setObjectName(QStringLiteral("miSettings"));
    miFilePrefix = mainform_cpp::addItem(miSettings, "miFilePrefix", QStringLiteral("File Prefix"));
    miSettings->menuAction()->setVisible(false);
    miHelp = MainMenu->addMenu(QStringLiteral("Help"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    miAbout = mainform_cpp::addItem(miHelp, "miAbout", QStringLiteral("About..."));
    // These five need a report on show. viewChanged switches the same five on, so both lists must
    // be kept in step.
    for (QAction *a : {miFileSave, miFileSaveAs, SaveintoMyDirectory, SaveIntoCrewdesk, mmAttachToActivetask})
        a->setEnabled(false);
    // This action sits in no menu, so it has to be added to the window itself for its shortcut to
    // work. It is not among the disabled ones: Ctrl+T with no report reaches AttachToActiveTask,
    // which returns on an empty file name.
    actAttachToCrewdesk = new QAction(this);
    actAttachToCrewdesk->setObjectName(QStringLiteral("actAttachToCrewdesk"));
    actAttachToCrewdesk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    actAttachToCrewdesk->setShortcutContext(Qt::WindowShortcut);
    addAction(actAttachToCrewdesk);
    layout->setMenuBar(MainMenu);

    View = new TErrorReportView(this);
    View->setObjectName(QStringLiteral("View"));
    layout->addWidget(View, 1);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbPanel0 = new QLabel(stbMain);
    stbPanel0->setFixedWidth(20);
    stbPanel1 = new QLabel(stbMain);
    stbPanel1->setMinimumWidth(600);
    stbMain->addWidget(stbPanel0);
    stbMain->addWidget(stbPanel1, 1);
    layout->addWidget(stbMain);

    // Wraps each command in runCommand, because Qt does not support exceptions that leave a slot.
    // Command is captured by value, as the connection outlives this call.
    const auto bind = [this](QAction *Item, void (TMainForm::*Command)()) {
        connect(Item, &QAction::triggered, this, [this, Command] { runCommand([this, Command] { (this->*Command)(); }); });
    };
    bind(miFileOpen, &TMainForm::FileOpen);
    bind(miFileSave, &TMainForm::FileSave);
    bind(miFileSaveAs, &TMainForm::FileSaveAs);
    connect(miExit, &QAction::triggered, this, [this] { close(); });
    connect(miAutofitImage, &QAction::toggled, this, [this](bool checked) { View->SetAutofit(checked); });
    bind(SaveintoMyDirectory, &TMainForm::SaveReportIntoMyDirectory);
    bind(SaveIntoCrewdesk, &TMainForm::SaveReportIntoCrewdesk);
    bind(mmAttachToActivetask, &TMainForm::AttachToActiveTask);
    bind(actAttachToCrewdesk, &TMainForm::AttachToActiveTask);
    bind(miFilePrefix, &TMainForm::EditFilePrefix);
    bind(miAbout, &TMainForm::ShowAbout);
}

// Catches std::exception and what derives from it; the command stops where it threw, and steps it
// had already done stay done.
void TMainForm::runCommand(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

// The callbacks are set before the command line is handled, so that a report opened from there
// already reaches viewChanged and enables the save commands.
void TMainForm::FormCreate()
{
    TOrvLightForm::FormCreate();
    View->OnChange = [this](TObject *) { viewChanged(); };
    View->OnSaveRequest = [this](TObject *) { runCommand([this] { FileSave(); }); };
    View->tbAttachToCrewdesk->setVisible(true);
    // The view's button and the menu item share one command, so both give the same checks,
    // questions and error display.
    connect(View->tbAttachToCrewdesk, &QToolButton::clicked, this,
            [this] { runCommand([this] { AttachToActiveTask(); }); });
    handleCommandLine();
}

void TMainForm::handleCommandLine()
{
    const QStringList &params = CommandLine();
    if (params.isEmpty())
        return;
    // Only the first parameter is looked at, trimmed and in any letter case, so /reg works too.
    // Nothing is opened in this case, whatever follows.
    if (params.first().trimmed().toUpper() == QLatin1String("/REG")) {
        // Registration failures are ignored: the window shows empty as usual.
        RegisterErfFileType(GetProgramFileName());
        return;
    }
    // The delete mark counts only as the second parameter. With report.erf d the file is removed,
    // but only after OpenReport has returned; fileName_ still holds its path, so a later Save
    // writes to that place again.
    const bool deleteAfter = params.size() > 1 && IsDeleteParam(params.at(1));
    // A failure raises out of the window's creation: the program shows it
    // and ends, and the file is kept.
    OpenReport(params.first());
    if (deleteAfter)
        QFile::remove(params.first());
}

void TMainForm::viewChanged()
{
    const bool shown = View->ReportShown();
    for (QAction *a : {miFileSave, miFileSaveAs, SaveintoMyDirectory, SaveIntoCrewdesk, mmAttachToActivetask})
        a->setEnabled(shown);
}

// The one place that changes fileName_, which keeps the status bar text equal to the path that
// Save will use.
void TMainForm::setFileName(const QString &FileName)
{
    fileName_ = FileName;
    stbPanel1->setText(FileName);
}

// The name is set after the view has taken the file. If OpenFile throws, the former name stays
// current.
void TMainForm::OpenReport(const QString &FileName)
{
    View->OpenFile(FileName);
    setFileName(FileName);
}

// As with opening, a failed write leaves the current name alone. The tracker commands call
// View->SaveFile directly instead, so their copies never become the current file.
void TMainForm::SaveReportAs(const QString &FileName)
{
    View->SaveFile(FileName);
    setFileName(FileName);
}

void TMainForm::FileOpen()
{
    // A cancelled dialog gives an empty name, and the report on show stays.
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), ErfFileFilter());
    if (!name.isEmpty())
        OpenReport(name);
}

void TMainForm::FileSave()
{
    // Nothing to save to before a report was opened or saved under a name.
    if (fileName_.isEmpty()) {
        FileSaveAs();
        return;
    }
    View->SaveFile(fileName_);
}

void TMainForm::FileSaveAs()
{
    // Starts in the folder of the current file, with its name preselected below; without a current
    // file the dialog picks the folder itself.
    QFileDialog dlg(this, QString(), fileName_.isEmpty() ? QString() : QFileInfo(fileName_).absolutePath(),
                    ErfFileFilter());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no extension: report becomes report.erf.
    dlg.setDefaultSuffix(QStringLiteral("erf"));
    if (!fileName_.isEmpty())
        dlg.selectFile(QFileInfo(fileName_).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    SaveReportAs(dlg.selectedFiles().first());
}

void TMainForm::ShowAbout()
{
    TAppAboutInfo info;
    info.Description = windowTitle();
    ShowAboutBox(info);
}

void TMainForm::EditFilePrefix()
{
    const QString ini = PrefixIniFileName();
    // A missing INI file is reported and not created; writing to it below would otherwise make a
    // new one.
    if (!QFileInfo(ini).isFile()) {
        OrvMessageDlgBtns(Format(Lc->GetConstByName(QStringLiteral("lcFileNotFound")), ini), mtError, {mbOK}, 0);
        return;
    }
    // The value is cut to prefixMaxLength characters on reading and again on writing, so neither a
    // long stored value nor a dialog without the limit can pass it.
    TIniFile file(ini);
    const QString current =
        file.ReadString(mainform_cpp::prefixSection, mainform_cpp::prefixKey, QString()).left(mainform_cpp::prefixMaxLength);
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("PrefixInputBox"));
    box.setWindowTitle(Lc->GetConstByName(QStringLiteral("lcFileNamePrefixIn")) + QLatin1Char(' ') + ini);
    box.setLabelText(Lc->GetConstByName(QStringLiteral("lcCurrentValue")));
    box.setTextValue(current);
    // QInputDialog offers no length limit for text, so it is set on the line edit inside, if there
    // is one.
    if (auto *edit = box.findChild<QLineEdit *>())
        edit->setMaxLength(mainform_cpp::prefixMaxLength);
    // A cancelled box writes the old value again.
    const QString value = box.exec() == QDialog::Accepted ? box.textValue() : current;
    // A line break would split the INI line: such a value is not stored.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw Exception(Lc->GetConstByName(QStringLiteral("lcPrefixLineBreak")));
    file.WriteString(mainform_cpp::prefixSection, mainform_cpp::prefixKey, value.left(mainform_cpp::prefixMaxLength));
}

// Hands the path back unchanged so that a check can wrap the use of a path. The throw comes before
// anything is written, and the message shows the refused path.
QString TMainForm::trackerPath(const QString &Path) const
{
    if (!IsUsableTrackerPath(Path))
        throw ECrewdeskError(Format(Lc->GetConstByName(QStringLiteral("lcBadTrackerPath")), Path));
    return Path;
}

void TMainForm::SaveReportIntoMyDirectory()
{
    if (fileName_.isEmpty())
        return;
    const std::shared_ptr<ICrewdesk> server = ConnectCrewdesk();
    // The path is checked before it is joined with the bare file name, so the report keeps its
    // name and only the folder changes.
    const QString folder = trackerPath(server->UserFilesPath());
    View->SaveFile(IncludeTrailingPathDelimiter(folder) + QFileInfo(fileName_).fileName());
}

void TMainForm::SaveReportIntoCrewdesk()
{
    if (fileName_.isEmpty())
        return;
    const std::shared_ptr<ICrewdesk> server = ConnectCrewdesk();
    // The tracker is offered the current path with the report extension: a.txt is sent as a.erf.
    // Both name and result are read again after the call, so the path used is the one it left in
    // name.
    QString name = ChangeFileExt(fileName_, QStringLiteral(".erf"));
    qint32 result = 0;
    server->QueryImportFileName(name, result);
    // With any result but 1 nothing is written and no message appears. The path is checked here,
    // after the call, since name may have changed.
    if (result == 1)
        View->SaveFile(trackerPath(name));
}

void TMainForm::AttachToActiveTask()
{
    if (fileName_.isEmpty())
        return;
    std::shared_ptr<ICrewdesk> tracker;
    // Every failure to connect is shown as the one message that the tracker is not running or not
    // logged in. Errors from the calls after this block keep their own text.
    try {
        tracker = ConnectCrewdesk();
    } catch (const std::exception &) {
        throw ECrewdeskError(Lc->GetConstByName(QStringLiteral("CrewdeskNotFound")));
    }
    const std::shared_ptr<ITaskList> tasks = tracker->OpenTasks();
    const int count = tasks->Count();
    if (count <= 0) {
        OrvMessageDlgBtns(Lc->GetConstByName(QStringLiteral("NoActiveTask")), mtError, {mbOK}, 0);
        return;
    }
    // A single open task needs no choice, but AttachToTask still asks for confirmation.
    if (count == 1) {
        AttachToTask(*tasks, 0);
        return;
    }
    // The dialog reads the task texts through a raw pointer, so tasks must live until it closes.
    // The index it returns is used directly as an index into the same list.
    TStrListImpl texts(tasks.get());
    QList<int> selected;
    if (RunSelectDialog(&texts, false, Lc->GetConstByName(QStringLiteral("SelectTask")), {}, selected) &&
        !selected.isEmpty())
        AttachToTask(*tasks, selected.first());
}

// A current file is required, as the copy takes its name from fileName_. Cancelling or closing the
// question returns before the folder is made, so a refusal leaves no trace on disk.
void TMainForm::AttachToTask(ITaskList &Tasks, int Index)
{
    const std::shared_ptr<ICrewdeskTask> task = Tasks.Item(Index);
    const QString question = Format(Lc->GetConstByName(QStringLiteral("ConfirmAttach")), task->Caption());
    if (OrvMessageDlgBtns(question, mtConfirmation, {mbOK, mbCancel}, 0) != MsgDlgBtnModalResult(mbOK))
        return;
    const QString folder = trackerPath(task->Folder());
    // mkpath creates missing parent folders as well and succeeds when the folder already exists,
    // so a second report for the same task goes into the same place.
    if (!QDir().mkpath(folder))
        throw ECrewdeskError(Format(QStringLiteral("Cannot create the folder \"%s\""), folder));
    View->SaveFile(IncludeTrailingPathDelimiter(folder) + QFileInfo(fileName_).fileName());
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    TOrvLightForm::keyPressEvent(event);
    // The test looks for Shift among the modifiers, so Ctrl+Shift+Scroll Lock works as well.
    if (event->key() == Qt::Key_ScrollLock && (event->modifiers() & Qt::ShiftModifier))
        View->OpenLangStoreEditor();
}

// Sets up the units of the view and the dialogs that this window uses, then registers the window
// class itself.
void InitMainFormUnit()
{
    InitErrRepViewUnit();
    InitAboutBoxUnit();
    InitCheckListDialogUnit();
    RegisterFormClass<TMainForm>();
}
