// The viewer run as a user runs it (a copy in a temporary folder, offscreen,
// FAULTLENS_SILENT: no user, errors on the standard error stream, the
// program ends once the command line was handled), and its main window.
#include "tools/faultlens/ui/checklistdialog.h"
#include "tools/faultlens/ui/errrepview.h"
#include "tools/faultlens/ui/mainform.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/forms/lightform.h"

#include "orv_lib/platform/win/registry.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QMap>
#include <QtCore/QStandardPaths>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>

#include <cmath>

#include <gtest/gtest.h>

#include <memory>

namespace test_program_cpp {

QString fixture(const char *name)
{
    return QStringLiteral(ORV_TEST_FIXTURES "/faultlens/") + QLatin1String(name);
}

// Runs the real program as a separate process. SetUp puts a copy in the test's own folder, report
// supplies the input files, and run leaves its outcome in exitCode and err for the test to check.
// exitCode starts at -1 so that a program that never ran does not look successful.
class Program : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString exe;
    int exitCode = -1;
    QString err;

    void SetUp() override
    {
        exe = tmp.filePath("prog/faultlens");
        QDir().mkpath(tmp.filePath("prog"));
        // QFile::copy also takes over the permissions, so the copy can be executed. If the copy
        // fails, the ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QFile::copy(FAULTLENS_PROGRAM, exe));
    }
    QString report(const char *name, const char *from = "sample.erf")
    {
        const QString f = tmp.filePath(QLatin1String(name));
        // QFile::copy refuses to overwrite, and the loops below ask for the same name on every
        // pass. If there is no such file yet, the failed removal does not matter.
        QFile::remove(f);
        EXPECT_TRUE(QFile::copy(fixture(from), f));
        return f;
    }
    void run(const QStringList &args, const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcess p;
        // The program inherits the environment of the test. The values in extra go in last and win
        // over everything set before.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAULTLENS_SILENT", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(extra);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp.path());
        // The arguments go over as a list without a shell, so quotes and blanks in them reach the
        // program as characters.
        p.start(exe, args);
        // Also false when the program could not be started. An ASSERT in a helper returns from the
        // helper alone; the test body goes on with its own checks.
        ASSERT_TRUE(p.waitForFinished(60000));
        exitCode = p.exitCode();
        err = QString::fromLocal8Bit(p.readAllStandardError());
    }
};

TEST_F(Program, SecondParameterDDeletesTheOpenedReport)
{
    // Letter case, blanks around the word and quotes are ignored, even a quote that is never
    // closed.
    for (const QString &d : {QStringLiteral("d"), QStringLiteral("D"), QStringLiteral("\"d\""),
                             QStringLiteral(" \"D\" "), QStringLiteral("\"d")}) {
        // A new copy on every pass, because the run before has deleted the last one.
        const QString f = report("a.erf");
        run({f, d});
        EXPECT_EQ(exitCode, 0) << d.toStdString() << ' ' << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(f)) << d.toStdString();
    }
}

TEST_F(Program, OtherSecondParametersKeepTheReport)
{
    // The empty list stands for no second parameter at all. "dd" and "/d" show that the whole word
    // has to be d, without a switch character.
    for (const QStringList &args : {QStringList{}, QStringList{"x"}, QStringList{"dd"}, QStringList{"/d"}}) {
        const QString f = report("a.erf");
        run(QStringList{f} + args);
        EXPECT_EQ(exitCode, 0) << args.join(' ').toStdString() << ' ' << err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(f)) << args.join(' ').toStdString();
    }
}

TEST_F(Program, BrokenOrMissingReportEndsTheProgramWithTheErrorAndKeepsTheFile)
{
    const QString f = tmp.filePath("broken.erf");
    {
        // The inner block closes the file, so its content is on disk before the program reads it.
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a report");
    }
    // Deletion was asked for, but it depends on a successful open: a report that could not be read
    // must still be there afterwards.
    run({f, "d"});
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(err.contains("Open failed with message")) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(f));

    run({tmp.filePath("missing.erf"), "d"});
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(err.contains("Open failed with message")) << err.toStdString();
}

// Every file under a folder with its bytes and time.
QMap<QString, QPair<QByteArray, QDateTime>> snapshot(const QString &Folder)
{
    QMap<QString, QPair<QByteArray, QDateTime>> files;
    // Hidden files and subfolders are included, so that nothing written on the side is missed.
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile in(f);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << f.toStdString();
        // The time is kept beside the bytes to catch a file that was written again with the same
        // content. The map is sorted by path, so two snapshots compare equal whatever order the
        // folder is read in.
        files[f] = {in.readAll(), QFileInfo(f).lastModified()};
    }
    return files;
}

TEST_F(Program, RegRegistersTheFileTypeOnceAndOpensNothing)
{
    // These three variables send everything the registration writes into the temporary folder.
    // Without them the test would change the file associations of the user running it.
    QProcessEnvironment env;
    env.insert("XDG_DATA_HOME", tmp.filePath("data"));
    env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
    env.insert("ORV_USER_REGISTRY", tmp.filePath("registry.ini"));
    // The config folder is made here because the list with an existing default has to be there
    // first. The data folder is left for the program to create.
    QDir().mkpath(tmp.filePath("config"));
    {
        QFile apps(tmp.filePath("config/mimeapps.list"));
        ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
        apps.write("[Default Applications]\ntext/plain=gedit.desktop;\n");
    }
    // The blanks around the switch are part of the test. The "d" beside it must not be taken for a
    // report or lead to an open.
    run({" /reg ", "d"}, env);
    EXPECT_EQ(exitCode, 0) << err.toStdString();
    EXPECT_FALSE(err.contains("Open failed")) << err.toStdString();

    // The Explorer keys in the registry.
    orvwin::SetUserRegistryFile(tmp.filePath("registry.ini"));
    TRegistry reg;
    const QString exts = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.erf");
    // false means the key is not created when missing, so the ASSERT really tests that the program
    // made it.
    ASSERT_TRUE(reg.OpenKey(exts, false));
    EXPECT_EQ(reg.ReadString("Application"), QStringLiteral("faultlens"));
    ASSERT_TRUE(reg.OpenKey(exts + QStringLiteral("\\OpenWithList"), false));
    // The key was empty before, so the program gets the letter a.
    EXPECT_EQ(reg.ReadString("a"), QStringLiteral("faultlens"));
    EXPECT_EQ(reg.ReadString("MRUList"), QStringLiteral("a"));
    orvwin::SetUserRegistryFile(QString());

    // The desktop's association.
    const auto read = [&](const char *name) {
        QFile f(tmp.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(f.readAll());
    };
    const QString package = read("data/mime/packages/x-erf-report.xml");
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-erf-report\">")) << package.toStdString();
    EXPECT_TRUE(package.contains("<comment>Errors Report File</comment>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.erf\"/>"));
    const QString entry = read("data/applications/faultlens.desktop");
    // arg() replaces only numbered places such as %1, so %f stays in the expected text.
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"%1\" %f\n").arg(exe))) << entry.toStdString();
    EXPECT_TRUE(entry.contains("MimeType=application/x-erf-report;\n"));
    EXPECT_EQ(read("config/mimeapps.list"),
              QStringLiteral("[Default Applications]\ntext/plain=gedit.desktop;\napplication/x-erf-report=faultlens.desktop;\n"));
    // The cache and globs2 are written by a system tool. Where it is not installed these two
    // checks are left out.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath("data/mime/mime.cache")));
        EXPECT_TRUE(read("data/mime/globs2").contains("application/x-erf-report:*.erf"));
    }

    // A second run changes nothing.
    const auto data = snapshot(tmp.filePath("data"));
    const auto config = snapshot(tmp.filePath("config"));
    // For the registry only the bytes are compared, not the time, so writing the same content
    // again is accepted there. The data and config folders are held to both.
    const QByteArray registry = snapshot(tmp.path()).value(tmp.filePath("registry.ini")).first;
    // More than a second, so that a file written again gets a different time even where the file
    // system counts in whole seconds.
    QTest::qWait(1100);
    run({"/REG"}, env);
    EXPECT_EQ(exitCode, 0) << err.toStdString();
    EXPECT_EQ(snapshot(tmp.filePath("data")), data);
    EXPECT_EQ(snapshot(tmp.filePath("config")), config);
    EXPECT_EQ(snapshot(tmp.path()).value(tmp.filePath("registry.ini")).first, registry);
}

TEST_F(Program, RegFailureIsIgnored)
{
    // The data folder is a file: registration stops, the program runs on.
    QFile(tmp.filePath("data")).open(QIODevice::WriteOnly);
    QProcessEnvironment env;
    env.insert("XDG_DATA_HOME", tmp.filePath("data"));
    env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
    env.insert("ORV_USER_REGISTRY", tmp.filePath("registry.ini"));
    run({"/Reg"}, env);
    EXPECT_EQ(exitCode, 0) << err.toStdString();
    // The missing list shows that registration stopped before the default application was written.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("config/mimeapps.list")));
}

TEST(DeleteParam, Spellings)
{
    // Blanks are dropped outside and inside the quotes, and doubled quotes are accepted. In "d d"
    // the blank stands between letters and stays, so the word is no longer d.
    for (const char *yes : {"d", "D", "\"d\"", " d ", "\"\"D\"", " \" d\" "})
        EXPECT_TRUE(IsDeleteParam(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"", "x", "dd", "/d", "d d"})
        EXPECT_FALSE(IsDeleteParam(QString::fromLatin1(no))) << no;
}

// The window in process: commands disabled until a report is shown, the
// file name in the status bar, Save As making the new name current.
class MainWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        // Starts from a clean environment, then points the program name and the user profile into
        // the temporary folder, so that settings saved by the form do not reach the user's own.
        ResetEnvironment();
        SetProgramFileName(dir.filePath("faultlens"));
        KrnEnv().UserProfilePath = dir.filePath("Config") + QLatin1Char('/');
        // The command line is shared by the whole process, and the screenshot test below puts a
        // file name into it. Cleared here, each form starts without a report.
        TMainForm::CommandLine().clear();
        InitMainFormUnit();
    }
    void TearDown() override
    {
        // The configuration is finalized while the environment still points into the temporary
        // folder; only then is the environment reset.
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        SetProgramFileName(QString());
        ResetEnvironment();
    }
};

TEST_F(MainWindow, OpenEnablesTheReportCommandsAndSaveAsRenames)
{
    std::unique_ptr<TMainForm> form(CreateForm<TMainForm>());
    EXPECT_TRUE(form->miFileOpen->isEnabled());
    EXPECT_FALSE(form->miFileSave->isEnabled());
    EXPECT_FALSE(form->miFileSaveAs->isEnabled());
    EXPECT_TRUE(form->FileName().isEmpty());

    // A failed open changes nothing.
    EXPECT_THROW(form->OpenReport(dir.filePath("missing.erf")), Exception);
    EXPECT_FALSE(form->miFileSave->isEnabled());
    EXPECT_TRUE(form->stbPanel1->text().isEmpty());

    const QString f = dir.filePath("a.erf");
    ASSERT_TRUE(QFile::copy(fixture("sample.erf"), f));
    form->OpenReport(f);
    EXPECT_TRUE(form->miFileSave->isEnabled());
    EXPECT_TRUE(form->miFileSaveAs->isEnabled());
    EXPECT_EQ(form->stbPanel1->text(), f);

    const QString g = dir.filePath("b.erf");
    form->SaveReportAs(g);
    EXPECT_EQ(form->FileName(), g);
    EXPECT_EQ(form->stbPanel1->text(), g);
    // Read back through the model and not through the form, so the check covers what is on disk.
    // Only the picture's size is compared, not its pixels.
    TErrorReportData back;
    back.LoadFromFile(g);
    EXPECT_EQ(back.Screenshot().size(), form->View->Report()->Screenshot().size());
}

// A report as a user would send one: a screen of a form with marks on it
// and two exceptions with their call stacks.
void writeDemoReport(const QString &FileName)
{
    // Begins with the sample, so its comments, variables, marks and exceptions stay in the report.
    // The screenshot is replaced; the new marks and the exception are added to what is there.
    TErrorReportData data;
    data.LoadFromFile(fixture("sample.erf"));
    // The form is never shown: grab() renders a hidden widget as well. The controls made with new
    // are taken over by the screen when they are added to its layout, and go with it.
    QWidget screen;
    screen.resize(900, 560);
    auto *form = new QFormLayout(&screen);
    form->addRow(QString::fromUtf8("Пациент"), new QLineEdit(QString::fromUtf8("Иванов Пётр Сергеевич")));
    form->addRow(QString::fromUtf8("Дата приёма"), new QLineEdit(QStringLiteral("17.12.2026 09:40")));
    auto *table = new QTableWidget(6, 3);
    table->setHorizontalHeaderLabels({QString::fromUtf8("Услуга"), QString::fromUtf8("Кол-во"), QString::fromUtf8("Сумма")});
    // Row r holds a name, the quantity r + 1 and the sum (r + 1) * 850, so the third row shows 3
    // and 2550.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, new QTableWidgetItem(c == 0 ? QString::fromUtf8("Консультация %1").arg(r + 1)
                                                             : QString::number((r + 1) * (c == 1 ? 1 : 850))));
    form->addRow(table);
    auto *error = new QLabel(QStringLiteral("Division by zero"));
    error->setStyleSheet(QStringLiteral("color: #a00; font-weight: bold"));
    form->addRow(QString::fromUtf8("Итого"), error);
    data.SetScreenshot(screen.grab().toImage().convertToFormat(QImage::Format_RGB32));
    TDrawObjItem *ring = data.DrawObjects()->Add();
    ring->Color = 0x000000FF;
    // A closed ring of 37 points, 10 degrees apart. With its centre at y = 528 and a half height
    // of 22 it reaches from 506 to 550 and stays inside the 560 pixels of the screen.
    for (int i = 0; i <= 36; ++i)
        ring->AddPoint(int(200 + 140 * std::cos(i * M_PI / 18)), int(528 + 22 * std::sin(i * M_PI / 18)));
    TDrawObjItem *arrow = data.DrawObjects()->Add();
    arrow->Color = 0x00FF0000;
    // A mark is one list of points. The tip (420, 500) is given twice so that the stroke passes
    // through it again on its way to the last point.
    for (const QPoint &p : {QPoint(620, 300), QPoint(420, 500), QPoint(450, 470), QPoint(420, 500), QPoint(440, 460)})
        arrow->AddPoint(p.x(), p.y());
    // Added last, so the view lists this exception first, above those of the sample.
    const int e = data.Exceptions()->Add();
    TExceptionItem *item = data.Exceptions()->Items(e);
    item->Title = "EAccessViolation";
    item->Message = "Access violation at address 0045A1F3 in module 'VARNODEX.EXE'. Read of address 00000018";
    item->CallStack = {"0045A1F3 VARNODEX.EXE  uVisitTotals  TVisitTotals.Recalc (212)",
                       "0045B020 VARNODEX.EXE  uVisitForm    TfmVisit.btnTotalClick (87)",
                       "004B12C4 VARNODEX.EXE  Controls      TControl.Click"};
    data.SaveToFile(FileName);
}

// Pictures of the window with a report open, for a person to look at:
// written when ORV_SCREENSHOT_DIR names a folder (run under a display server).
TEST_F(MainWindow, ScreenshotOnRequest)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    const QString f = dir.filePath("demo.erf");
    writeDemoReport(f);
    // Has to be set before the form is created, because the form takes the report to open from
    // here; the test itself never calls OpenReport.
    TMainForm::CommandLine() = QStringList{f};
    std::unique_ptr<TMainForm> form(CreateForm<TMainForm>());
    form->resize(1000, 760);
    form->show();
    QTest::qWait(300);
    EXPECT_TRUE(form->grab().save(out + QStringLiteral("/faultlens-main.png")));
    form->View->pcMain->setCurrentWidget(form->View->tsCallStack);
    QTest::qWait(300);
    EXPECT_TRUE(form->grab().save(out + QStringLiteral("/faultlens-callstack.png")));

    // The task choice of the attach command.
    struct Tasks : IStrList {
        QStringList texts{QString::fromUtf8("#1204 Ошибка при расчёте итогов приёма"),
                          QString::fromUtf8("#1210 Отчёт по услугам за декабрь"),
                          QString::fromUtf8("#1217 Не печатается направление")};
        int Count() override { return int(texts.size()); }
        QString Text(int Index) override { return texts.at(Index); }
    } tasks;
    std::unique_ptr<TfmSelectStrListItemDialog> choice(CreateForm<TfmSelectStrListItemDialog>());
    choice->setWindowTitle(QString::fromUtf8("Выберите задачу"));
    choice->Fill(&tasks, false, {0});
    choice->show();
    QTest::qWait(300);
    EXPECT_TRUE(choice->grab().save(out + QStringLiteral("/faultlens-select.png")));
}

} // namespace test_program_cpp
