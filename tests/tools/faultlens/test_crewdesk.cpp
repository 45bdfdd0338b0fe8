// The main window's tracker commands against a fake tracker, the selection
// dialog, the hidden menus with the file name prefix, and the tracker on a
// real bus.
#include "fake_crewdesk.h"

#include "tools/faultlens/ui/checklistdialog.h"
#include "tools/faultlens/ui/errrepview.h"
#include "tools/faultlens/ui/mainform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace test_crewdesk_cpp {

// Puts a real main form between two fakes: the tracker it reaches through the connect function,
// and a dialog handler that records messages without showing them. A command runs from an action
// or form method through that function to the fake's tasks or paths, and a successful one ends as
// a file in the temporary folder, where the tests look for it. Errors inside triggered actions
// arrive in a recording event object; those of direct calls reach the test as exceptions. Real
// modal dialogs are worked by onModal, which must be called before the dialog opens. Later tests
// cover the selection dialog alone and a tracker object on a private bus.
const int mrOK = 1, mrCancel = 2;

// Answers every message dialog with one modal result (OK unless told) and
// keeps what was asked.
std::shared_ptr<test_support::RecordingDialog> answering(int result = mrOK)
{
    auto d = std::make_shared<test_support::RecordingDialog>();
    // Without this, a dialog not made of standard buttons would go on to the default handler
    // instead of being answered here.
    d->recordAll = true;
    d->answer = [result](int) { return result; };
    return d;
}

// Takes the place of the application's error display. Errors are kept in the order they came, and
// a test clears the list itself between two steps.
class TRecordingEvent : public TAppEventEmpty
{
public:
    QStringList Errors;
    void ShowError(const std::exception &E) override
    {
        // The cast gives null for exceptions outside the library's own class; their text is then
        // read from what() as UTF-8.
        const auto *e = dynamic_cast<const Exception *>(&E);
        Errors.append(e ? e->Message() : QString::fromUtf8(E.what()));
    }
};

// Runs Act on the next modal window once it shows.
void onModal(const std::function<void(QWidget *)> &Act)
{
    // The caller is about to block in the dialog's own event loop, so the work is left to a timer
    // that fires inside that loop. It looks every 10 ms and stops only once it has found a modal
    // window, so each call must be followed by a dialog.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopped before Act runs, so that an event loop inside Act can't fire it a second
            // time. deleteLater leaves the timer alive while its own signal is still being
            // handled.
            timer->stop();
            timer->deleteLater();
            Act(w);
        }
    });
    timer->start();
}

QString readFile(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Gives each test a fresh main form whose program folder and profile lie in a temporary folder.
// The fakes are shared with the form, so a test can change their answers at any moment after
// SetUp.
class Tracker : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<TFakeCrewdesk> fake = std::make_shared<TFakeCrewdesk>();
    std::shared_ptr<test_support::RecordingDialog> dialogs = answering();
    std::shared_ptr<TRecordingEvent> events = std::make_shared<TRecordingEvent>();
    // Counts attempts to connect, failed ones included.
    int connects = 0;
    // Read at each connect, so a test can switch the tracker off after the form has been made.
    bool trackerRunning = true;
    std::unique_ptr<TMainForm> form;
    QString report;

    void SetUp() override
    {
        ResetEnvironment();
        // Program name and profile path are set before the form exists, so what it looks for
        // beside the program, such as the prefix file, is sought in the temporary folder.
        SetProgramFileName(dir.filePath("faultlens"));
        KrnEnv().UserProfilePath = dir.filePath("Config") + QLatin1Char('/');
        TMainForm::CommandLine().clear();
        InitMainFormUnit();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        TOrvAppComponentFactory::Instance().SetAppEvent(events);
        // The lambda holds a pointer to this fixture, which is why TearDown withdraws it before
        // the fixture goes away.
        SetCrewdeskConnect([this]() -> std::shared_ptr<ICrewdesk> {
            ++connects;
            if (!trackerRunning)
                throw ECrewdeskError(QStringLiteral("no tracker here"));
            return fake;
        });
        form.reset(CreateForm<TMainForm>());
        report = dir.filePath("in/a.erf");
        QDir().mkpath(dir.filePath("in"));
        // QFile::copy creates no folders, hence the mkpath before it. A failed copy is fatal, and
        // Google Test then doesn't run the test body.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_TEST_FIXTURES "/faultlens/sample.erf"), report));
    }
    void TearDown() override
    {
        // The form goes first, while the connect function, the factory's objects and the
        // environment it was built with are still in place.
        form.reset();
        SetCrewdeskConnect(nullptr);
        TOrvAppComponentFactory::Instance().Reset();
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    void openReport() { form->OpenReport(report); }
    // Only builds the path and creates nothing, so a test can tell whether the form made the
    // folder.
    QString tasksDir(const char *name) const { return dir.filePath(QStringLiteral("tasks/") + QLatin1String(name)); }
};

TEST_F(Tracker, MenusAndCommandsBeforeAndAfterAReport)
{
    // A QMenu itself counts as visible only while it is popped up; its menuAction tells whether
    // the entry is shown in the bar.
    EXPECT_FALSE(form->miView->menuAction()->isVisible());
    EXPECT_FALSE(form->miSettings->menuAction()->isVisible());
    EXPECT_TRUE(form->miCrewdesk->menuAction()->isVisible());
    // The form has not been shown, so isVisible would be false for any button. isVisibleTo asks
    // whether it would appear if the toolbar did.
    EXPECT_TRUE(form->View->tbAttachToCrewdesk->isVisibleTo(form->View->ImageToolBar));
    EXPECT_EQ(form->actAttachToCrewdesk->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    for (QAction *a : {form->SaveintoMyDirectory, form->SaveIntoCrewdesk, form->mmAttachToActivetask})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

    // Nothing happens while no file is current.
    form->actAttachToCrewdesk->trigger();
    // The command gives up before it asks for the tracker, not merely before it saves.
    EXPECT_EQ(connects, 0);
    EXPECT_TRUE(dialogs->requests.isEmpty());

    openReport();
    for (QAction *a : {form->SaveintoMyDirectory, form->SaveIntoCrewdesk, form->mmAttachToActivetask})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    form->miAutofitImage->setChecked(true);
    EXPECT_TRUE(form->View->Autofit());
    form->miAutofitImage->setChecked(false);
    EXPECT_FALSE(form->View->Autofit());
}

TEST_F(Tracker, AttachWithoutTasksShowsTheError)
{
    openReport();
    form->AttachToActiveTask();
    // A tracker with no open tasks is reported in a message box, unlike a missing tracker, whose
    // error is thrown.
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QString::fromUtf8("Нет задач, открытых в Crewdesk"));
    EXPECT_EQ(dialogs->requests[0].DlgType, mtError);
    EXPECT_EQ(dialogs->requests[0].Buttons, TMsgDlgButtons{mbOK});
}

TEST_F(Tracker, AttachToTheOnlyTaskAsksAndSavesIntoItsNewFolder)
{
    // Neither tasks/7 nor its files folder exists yet, so saving has to create the whole path.
    fake->Tasks = {{QString::fromUtf8("Ошибка в отчёте"), tasksDir("7/files")}};
    openReport();
    // Cancel must come first: the OK pass leaves a.erf behind, and in the reverse order the Cancel
    // pass would find it. So the first pass expects no file and the second expects one.
    for (const int answer : {mrCancel, mrOK}) {
        dialogs->requests.clear();
        dialogs->answer = [answer](int) { return answer; };
        form->AttachToActiveTask();
        ASSERT_EQ(dialogs->requests.size(), 1);
        EXPECT_EQ(dialogs->requests[0].Msg, QString::fromUtf8("Прикрепить файл к задаче [Ошибка в отчёте] ?"));
        EXPECT_EQ(dialogs->requests[0].DlgType, mtConfirmation);
        EXPECT_EQ(dialogs->requests[0].Buttons, (TMsgDlgButtons{mbOK, mbCancel}));
        EXPECT_EQ(QFileInfo::exists(tasksDir("7/files/a.erf")), answer == mrOK);
    }
    TErrorReportData back;
    // Loading the copy shows that a whole report with its screenshot was written, not just a file
    // of that name.
    back.LoadFromFile(tasksDir("7/files/a.erf"));
    EXPECT_FALSE(back.Screenshot().isNull());
    EXPECT_EQ(form->FileName(), report); // the current name stays
}

TEST_F(Tracker, AttachWithSeveralTasksOffersASingleChoice)
{
    fake->Tasks = {{"First", tasksDir("1")}, {"Second", tasksDir("2")}, {"Third", tasksDir("3")}};
    openReport();
    QStringList texts;
    QString caption;
    // Both start as the opposite of what is expected, so the checks below also fail if the dialog
    // never came up.
    bool okAtStart = true, firstAfterThird = true;
    // Runs inside AttachToActiveTask below, while the dialog is open, so the locals it captures by
    // reference are still alive.
    onModal([&](QWidget *w) {
        auto *dlg = qobject_cast<TfmSelectStrListItemDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        for (int i = 0; i < dlg->chklstItems->count(); ++i)
            texts.append(dlg->chklstItems->item(i)->text());
        okAtStart = dlg->btnOK->isEnabled();
        dlg->chklstItems->item(0)->setCheckState(Qt::Checked);
        // In a single choice this second tick takes away the first, so Third is chosen and item 0
        // reads as unchecked.
        dlg->chklstItems->item(2)->setCheckState(Qt::Checked);
        firstAfterThird = dlg->chklstItems->item(0)->checkState() == Qt::Checked;
        dlg->btnOK->click();
    });
    form->AttachToActiveTask();
    EXPECT_EQ(caption, QString::fromUtf8("Выберите задачу"));
    EXPECT_EQ(texts, (QStringList{"First", "Second", "Third"}));
    EXPECT_FALSE(okAtStart);
    EXPECT_FALSE(firstAfterThird);
    // The selection dialog is a real window and isn't recorded; the one request is the
    // confirmation that follows it.
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QString::fromUtf8("Прикрепить файл к задаче [Third] ?"));
    EXPECT_TRUE(QFileInfo::exists(tasksDir("3/a.erf")));
    EXPECT_FALSE(QFileInfo::exists(tasksDir("1")));

    // Cancelled: nothing asked, nothing saved.
    dialogs->requests.clear();
    onModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    form->AttachToActiveTask();
    // The list was cleared before the call, so an empty one means the cancelled choice led to no
    // confirmation.
    EXPECT_TRUE(dialogs->requests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tasksDir("1")));
}

TEST_F(Tracker, MissingTrackerGivesCrewdeskNotFoundForAttachAndItsOwnErrorForSaves)
{
    trackerRunning = false;
    openReport();
    const QString notFound = QString::fromUtf8("Crewdesk не запущен, либо в нем не выполнена авторизация");
    // Three routes lead to the same command: the action, the menu entry and the toolbar button.
    // Each adds one error, and the text differs from what the connect function threw, so attaching
    // puts its own message in place of the original.
    form->actAttachToCrewdesk->trigger();
    form->mmAttachToActivetask->trigger();
    form->View->tbAttachToCrewdesk->click();
    EXPECT_EQ(events->Errors, (QStringList{notFound, notFound, notFound}));
    events->Errors.clear();
    form->show();
    QApplication::setActiveWindow(form.get());
    // A shortcut works only in the active window, so the key press has to wait until the form has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(events->Errors, QStringList{notFound});
    events->Errors.clear();
    // Saving passes the connect function's error on unchanged.
    form->SaveintoMyDirectory->trigger();
    form->SaveIntoCrewdesk->trigger();
    EXPECT_EQ(events->Errors, (QStringList{"no tracker here", "no tracker here"}));
}

TEST_F(Tracker, SaveIntoTheUsersFolderAndWhereTheTrackerSays)
{
    QDir().mkpath(dir.filePath("my"));
    QDir().mkpath(dir.filePath("import"));
    fake->FilesPath = dir.filePath("my"); // no trailing delimiter
    fake->ImportName = dir.filePath("import/renamed.erf");
    // The upper-case ERR shows how the two saves treat the name: the user's folder receives b.ERR
    // as it is, while the tracker is offered b.erf.
    report = dir.filePath("in/b.ERR");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_TEST_FIXTURES "/faultlens/sample.erf"), report));
    openReport();

    form->SaveReportIntoMyDirectory();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("my/b.ERR")));

    // With result 0 the tracker declines: nothing may be written, although it still hands back a
    // file name.
    fake->ImportResult = 0;
    form->SaveReportIntoCrewdesk();
    EXPECT_EQ(fake->Proposed, QStringList{dir.filePath("in/b.erf")});
    EXPECT_FALSE(QFileInfo::exists(fake->ImportName));
    fake->ImportResult = 1;
    form->SaveReportIntoCrewdesk();
    EXPECT_TRUE(QFileInfo::exists(fake->ImportName));
    // Saving elsewhere leaves the form on the report it opened.
    EXPECT_EQ(form->FileName(), report);
}

TEST_F(Tracker, PathsOutsideTheRulesAreRefused)
{
    openReport();
    // Covers a relative path, an absolute one with parent steps, an empty one and a bare parent
    // step; all three commands must refuse each of them.
    for (const QString &bad : {QStringLiteral("relative/dir"), dir.filePath("my/../../etc"), QString(),
                               QStringLiteral("..")}) {
        fake->FilesPath = bad;
        // An empty path stays empty here, since adding the file name would turn it into the
        // absolute path /x.erf and test something else.
        fake->ImportName = bad.isEmpty() ? bad : bad + QStringLiteral("/x.erf");
        // A single task brings up no selection dialog, and the dialog handler answers OK, so only
        // the path itself can stop the attachment.
        fake->Tasks = {{"Task", bad}};
        EXPECT_THROW(form->SaveReportIntoMyDirectory(), ECrewdeskError) << bad.toStdString();
        EXPECT_THROW(form->SaveReportIntoCrewdesk(), ECrewdeskError) << bad.toStdString();
        EXPECT_THROW(form->AttachToActiveTask(), ECrewdeskError) << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("etc")));
    // A relative path would be resolved against the working folder, so a stray folder is looked
    // for there.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("relative")));
    try {
        fake->FilesPath = QStringLiteral("x/y");
        form->SaveReportIntoMyDirectory();
    } catch (const ECrewdeskError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Crewdesk gave a path that cannot be used: \"x/y\""));
    }
    // Two dots are refused as a whole path component only: in a..b they are part of a name, and
    // the path passes.
    for (const char *good : {"/srv/files", "/srv/a..b/c"})
        EXPECT_TRUE(IsUsableTrackerPath(QLatin1String(good))) << good;
}

TEST_F(Tracker, FilePrefixIsEditedInVarnodexIni)
{
    // Missing file: the error names the full path.
    form->miFilePrefix->trigger();
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QStringLiteral("File \"%1\" not found").arg(dir.filePath("VARNODEX.INI")));
    EXPECT_EQ(dialogs->requests[0].DlgType, mtError);
    EXPECT_EQ(dialogs->requests[0].Buttons, TMsgDlgButtons{mbOK});

    // Written by Windows tools in another letter case.
    const QString ini = dir.filePath("varnodex.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The Database section is a bystander: editing the prefix must leave its Server value as
        // it is.
        f.write("[Database]\r\nServer=\\\\srv\\db\r\n[ErrorsReportFile]\r\nPrefix=OLD_\r\n");
    }
    QString title, label, shown;
    onModal([&](QWidget *w) {
        auto *box = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        label = box->labelText();
        shown = box->textValue();
        // Makes 8 + 200 = 208 characters, more than will be kept.
        box->setTextValue(QStringLiteral("CLINIC7_") + QString(200, QLatin1Char('x')));
        box->accept();
    });
    form->EditFilePrefix();
    // The title shows the path of the file found, in its own letter case, not in the capitals of
    // the error message.
    EXPECT_EQ(title, QStringLiteral("File Name Prefix in ") + ini);
    EXPECT_EQ(label, QStringLiteral("Current value"));
    EXPECT_EQ(shown, QStringLiteral("OLD_"));
    const QString value = TIniFile(ini).ReadString("ErrorsReportFile", "Prefix", "?");
    // The value is cut to 127 characters: the 8 of CLINIC7_ and 119 of the 200 x.
    EXPECT_EQ(value.size(), 127);
    EXPECT_TRUE(value.startsWith(QStringLiteral("CLINIC7_xxx")));
    EXPECT_EQ(TIniFile(ini).ReadString("Database", "Server", ""), QStringLiteral("\\\\srv\\db"));

    // A line break is refused; the old value stays.
    onModal([](QWidget *w) {
        // Written as it is, this text would end the Prefix line and start another Database section
        // with its own Server, so both values are read again after the refusal.
        static_cast<QInputDialog *>(w)->setTextValue(QStringLiteral("A\n[Database]\nServer=x"));
        static_cast<QInputDialog *>(w)->accept();
    });
    // The refusal comes as an exception after the dialog has been accepted, and before anything is
    // written.
    EXPECT_THROW(form->EditFilePrefix(), Exception);
    EXPECT_EQ(TIniFile(ini).ReadString("ErrorsReportFile", "Prefix", "?"), value);
    EXPECT_EQ(TIniFile(ini).ReadString("Database", "Server", ""), QStringLiteral("\\\\srv\\db"));

    // Cancelled: the old value stays.
    onModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    form->EditFilePrefix();
    EXPECT_EQ(TIniFile(ini).ReadString("ErrorsReportFile", "Prefix", "?"), value);
}

TEST_F(Tracker, ShiftScrollLockOpensTheLanguageStoreEditor)
{
    int opened = 0;
    SetLangStoreEditorProc([&](const QString &) { ++opened; });
    // Neither the bare key nor Ctrl with it may open the editor; only Shift does.
    QTest::keyClick(form.get(), Qt::Key_ScrollLock);
    QTest::keyClick(form.get(), Qt::Key_ScrollLock, Qt::ControlModifier);
    EXPECT_EQ(opened, 0);
    QTest::keyClick(form.get(), Qt::Key_ScrollLock, Qt::ShiftModifier);
    EXPECT_EQ(opened, 1);
    // The handler refers to the local counter, so it is withdrawn before the test returns.
    SetLangStoreEditorProc(nullptr);
}

// ------------------------------------------------------ the selection dialog

class StrList : public IStrList
{
public:
    QStringList Texts;
    int Count() override { return int(Texts.size()); }
    QString Text(int Index) override { return Texts.at(Index); }
};

class SelectDialog : public ::testing::Test {
protected:
    void SetUp() override { InitCheckListDialogUnit(); }
    // The dialog is given only a pointer to this list, so it is kept in the fixture, which
    // outlives the dialogs made in the tests.
    StrList list;
};

TEST_F(SelectDialog, SingleChoiceKeepsOneTextChecked)
{
    list.Texts = {"alpha", "Beta", "beta", "gamma"};
    std::unique_ptr<TfmSelectStrListItemDialog> dlg(CreateForm<TfmSelectStrListItemDialog>());
    // Items run from 0 to 3, so the starting indexes 7 and -1 match nothing and are passed over:
    // no item is checked and OK stays disabled.
    dlg->Fill(&list, false, {7, -1});
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Выберите элемент"));
    EXPECT_TRUE(dlg->CheckedIndexes().isEmpty());
    EXPECT_FALSE(dlg->btnOK->isEnabled());
    dlg->chklstItems->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dlg->btnOK->isEnabled());
    // The same text in another letter case stays checked with it.
    dlg->chklstItems->item(1)->setCheckState(Qt::Checked);
    // A single choice goes by text without regard to case: ticking Beta unchecks alpha and leaves
    // Beta and beta checked, which gives indexes 1 and 2.
    EXPECT_EQ(dlg->CheckedIndexes(), (QList<int>{1, 2}));
    dlg->chklstItems->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg->CheckedIndexes(), QList<int>{3});
    dlg->chklstItems->item(3)->setCheckState(Qt::Unchecked);
    // With the last tick gone, OK is disabled again.
    EXPECT_FALSE(dlg->btnOK->isEnabled());
}

TEST_F(SelectDialog, MultipleChoiceAndTheRunRoutine)
{
    list.Texts = {"a", "b", "c"};
    std::unique_ptr<TfmSelectStrListItemDialog> dlg(CreateForm<TfmSelectStrListItemDialog>());
    dlg->Fill(&list, true, {2});
    EXPECT_TRUE(dlg->btnOK->isEnabled());
    dlg->chklstItems->item(0)->setCheckState(Qt::Checked);
    // Indexes come in list order, not in the order of ticking: item 2 was checked first.
    EXPECT_EQ(dlg->CheckedIndexes(), (QList<int>{0, 2}));

    // The 9 is there to be replaced: it must be gone once the dialog has been accepted.
    QList<int> selected{9};
    QString caption;
    onModal([&](QWidget *w) {
        caption = w->windowTitle();
        static_cast<TfmSelectStrListItemDialog *>(w)->btnOK->click();
    });
    EXPECT_TRUE(RunSelectDialog(&list, true, QString(), {0, 1}, selected));
    // An empty caption gives the dialog its default title.
    EXPECT_EQ(caption, QString::fromUtf8("Выберите элемент"));
    EXPECT_EQ(selected, (QList<int>{0, 1}));
    onModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    EXPECT_FALSE(RunSelectDialog(&list, true, QStringLiteral("Pick"), {0}, selected));
    // Cancelling empties the result; neither the earlier selection nor the starting index 0 is
    // left in it.
    EXPECT_TRUE(selected.isEmpty());
}

TEST(Hints, StayUpWhileTheMouseRests)
{
    KeepHintsShown();
    QWidget w;
    w.setToolTip(QStringLiteral("hint"));
    w.resize(50, 50);
    w.show();
    // The tooltip event is built by hand and sent directly, so the test needn't wait for a resting
    // mouse.
    QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&w, &e);
    // INT_MAX milliseconds is about 24.8 days, in effect no time limit.
    EXPECT_EQ(w.toolTipDuration(), INT_MAX);
}

// ------------------------------------------------------ the tracker on a bus

class Bus : public ::testing::Test {
protected:
    QProcess daemon;
    QString address;
    void SetUp() override
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip in SetUp leaves out the test body too, but TearDown still runs, so it has to cope
        // with a daemon that was never started.
        if (exe.isEmpty())
            GTEST_SKIP() << "dbus-daemon not installed";
        // With --nofork the daemon stays a child of this process, so terminate reaches it. The
        // address is printed to descriptor 1, the standard output that QProcess reads below.
        daemon.start(exe, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForReadyRead(10000));
        address = QString::fromLatin1(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        // Qt keeps connections by name for the whole process, so both are dropped by name, before
        // the daemon ends.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-tracker"));
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }
};

TEST_F(Bus, TrackerMethodsOnTheBus)
{
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("test-client"));
    ASSERT_TRUE(client.isConnected());
    // Not running yet.
    try {
        // The bus is up but nobody owns the tracker's name yet, so the error must come from this
        // check and not from a failed connection.
        ConnectCrewdeskOnBus(client);
        ADD_FAILURE() << "no error";
    } catch (const ECrewdeskError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("org.tessaron.Crewdesk is not running"))) << e.what();
    }

    // The tracker answers from its own thread, as a separate program would.
    QThread thread;
    thread.start();
    // Created without a parent, because an object with one can't be moved to another thread. Its
    // slots then run in that thread and can answer while the main thread waits for a reply.
    auto *tracker = new TBusTrackerObject;
    tracker->moveToThread(&thread);
    // A second connection of its own makes the calls travel through the daemon, as they would
    // between two programs.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("test-tracker"));
    // The object is in place before the service name is taken, so whoever finds the name finds the
    // object too.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/Tracker"), tracker, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.tessaron.Crewdesk")));

    const std::shared_ptr<ICrewdesk> crewdesk = ConnectCrewdeskOnBus(client);
    EXPECT_EQ(crewdesk->UserFilesPath(), QStringLiteral("/home/user/Files"));
    QString name = QStringLiteral("/tmp/r/report.erf");
    qint32 result = 0;
    // Name goes in as the proposal and comes back as the tracker's choice: the object keeps the
    // last part, report.erf, and puts its own folder in front. Result starts at 0, so the 1 must
    // have come over the bus.
    crewdesk->QueryImportFileName(name, result);
    EXPECT_EQ(name, QStringLiteral("/srv/import/report.erf"));
    EXPECT_EQ(result, 1);
    const std::shared_ptr<ITaskList> tasks = crewdesk->OpenTasks();
    ASSERT_EQ(tasks->Count(), 2);
    EXPECT_EQ(tasks->Item(0)->Caption(), QString::fromUtf8("Задача 1"));
    EXPECT_EQ(tasks->Item(1)->Folder(), QStringLiteral("/srv/tasks/2"));
    // Index 2 is one past the last of two tasks.
    EXPECT_THROW(tasks->Item(2), ECrewdeskError);

    // The object is taken off the bus first, then its thread is ended and waited for; only then
    // may the main thread delete it.
    service.unregisterObject(QStringLiteral("/Tracker"));
    thread.quit();
    thread.wait();
    delete tracker;
}

TEST(BusMissing, NoBusIsAnError)
{
    // Connecting to a missing socket doesn't throw; it gives a connection that isn't connected,
    // and ConnectCrewdeskOnBus has to turn that into an error.
    QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("test-none"));
    EXPECT_THROW(ConnectCrewdeskOnBus(none), ECrewdeskError);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-none"));
}

} // namespace test_crewdesk_cpp
