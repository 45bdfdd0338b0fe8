// The setup program's silent dialog handler and silent event sink,
// installed through the application component factory.
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/support/setupvalues.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace test_setupsilence_cpp {

// Keeps log lines and notices in separate lists, so a test can tell which of the two ways a text
// took. Errors are dropped.
class RecordingEvent : public IAppEvent
{
public:
    QStringList logs, notes;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &Text) override { logs << Text; }
    void Notify(const QString &Text) override { notes << Text; }
};

// Reads what the sink wrote to a pipe.
class Pipe
{
public:
    // Both ends stay at -1 when the pipe cannot be made.
    int fds[2] = {-1, -1};
    Pipe()
    {
        // The write end stays open in this same object, so a blocking read of an empty pipe would
        // wait forever instead of reporting the end.
        if (::pipe(fds) == 0)
            ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    QByteArray read()
    {
        QByteArray all;
        char buf[4096];
        ssize_t n;
        // Stops at 0 or at an error; on the non-blocking end an emptied pipe gives -1, and that
        // ends the loop normally.
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            all.append(buf, n);
        return all;
    }
};

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The component factory is shared by the whole process. It is reset before and after each test, so
// that a mode, dialog or event sink set by one test does not reach the next.
class SilentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &f = TOrvAppComponentFactory::Instance();
        f.Reset();
        // As the setup program does with -silence.
        QueryInterface<IAppModeSetup>(&f)->SetMode(AppModeSilent);
        QueryInterface<IAppDialogSetup>(&f)->SetDialog(std::make_shared<TAppDialogSilence>());
    }
    void TearDown() override { TOrvAppComponentFactory::Instance().Reset(); }
};

} // namespace test_setupsilence_cpp

using test_setupsilence_cpp::SilentTest;

TEST_F(SilentTest, DialogsAreAnsweredByDefaultAndLogged)
{
    auto sink = std::make_shared<test_setupsilence_cpp::RecordingEvent>();
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    EXPECT_TRUE(TOrvAppComponentFactory::Instance().IsMode(AppModeSilent));

    // Dialogs with captions answer with the index of the default button: 1 is the second caption,
    // which the notice then names.
    EXPECT_EQ(OrvMessageDlg(QStringLiteral("Продолжить?"), mtConfirmation,
                            {QStringLiteral("Да"), QStringLiteral("Пропустить")}, 1),
              1);
    // Dialogs with standard buttons answer with the button's own result code instead of its index:
    // index 1 is mbNo, whose code is 7.
    EXPECT_EQ(OrvMessageDlgBtns(QStringLiteral("Drop table?"), mtWarning, {mbYes, mbNo, mbCancel}, 1), 7);
    // With -1 there is no default button. The standard-button form then answers 0, while the
    // caption form below hands the -1 back; in both notices the place of the caption stays empty.
    EXPECT_EQ(OrvMessageDlgBtns(QStringLiteral("None"), mtWarning, {mbOK}, -1), 0);
    EXPECT_EQ(OrvMessageDlg(QStringLiteral("Neg"), mtWarning, {QStringLiteral("A")}, -1), -1);
    EXPECT_EQ(sink->notes,
              QStringList({QStringLiteral("Dialog: message - Продолжить?; defaultButton - Пропустить"),
                           QStringLiteral("Dialog: message - Drop table?; defaultButton - Нет"),
                           QStringLiteral("Dialog: message - None; defaultButton - "),
                           QStringLiteral("Dialog: message - Neg; defaultButton - ")}));
    EXPECT_TRUE(sink->logs.isEmpty()); // dialogs reach the console only
}

TEST_F(SilentTest, OutputArgumentsAreLeftAsTheyAre)
{
    auto sink = std::make_shared<test_setupsilence_cpp::RecordingEvent>();
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    IAppDialogPtr d = TOrvAppComponentFactory::Instance().GetDialog();
    // The flag is true for the first call and false for the later ones, so a handler that wrote
    // either value into it would be caught.
    bool checked = true;
    QString comment = QStringLiteral("kept");
    // Index 0 is mbRetry, whose result code is 4; the caption forms below return the index itself.
    EXPECT_EQ(d->MessageDlgBtnsCheck(QStringLiteral("m"), mtWarning, {mbRetry, mbIgnore}, 0, checked,
                                     QStringLiteral("All"), false),
              4);
    EXPECT_TRUE(checked);
    checked = false;
    EXPECT_EQ(d->MessageDlgCheck(QStringLiteral("m"), mtWarning, {QStringLiteral("x"), QStringLiteral("y")}, 1,
                                 checked, QString(), true),
              1);
    EXPECT_FALSE(checked);
    EXPECT_EQ(d->MessageDlgComment(QStringLiteral("m"), mtWarning, {QStringLiteral("x")}, 0, true, true, comment,
                                   checked),
              0);
    EXPECT_EQ(d->MessageDlgCommentReadOnly(QStringLiteral("m"), mtWarning, {QStringLiteral("x")}, 0, true, true,
                                           comment, checked, true),
              0);
    EXPECT_EQ(d->MessageDlgGlossary(QStringLiteral("m"), mtWarning, {QStringLiteral("x"), QStringLiteral("z")}, 1,
                                    true, false, comment, checked, false, QStringLiteral("G"), QStringLiteral("P")),
              1);
    // The comment went through three of the calls above and still has to hold its first text.
    EXPECT_EQ(comment, QStringLiteral("kept"));
    // Five dialogs, one notice for each, whichever form was called.
    EXPECT_EQ(sink->notes.size(), 5);
    EXPECT_EQ(sink->notes[0], QStringLiteral("Dialog: message - m; defaultButton - Повторить"));
}

TEST_F(SilentTest, EventSinkWritesLogFileAndConsole)
{
    QTemporaryDir dir;
    test_setupsilence_cpp::Pipe pipe;
    QString folder = dir.path();
    // The sink is given a function for the folder, not a fixed path, so changing the variable
    // later redirects it. The write end of the pipe takes the place of the console.
    auto sink = std::make_shared<TvxSetupEventSilence>([&] { return folder; }, pipe.fds[1]);
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);

    sink->WriteLog(QStringLiteral("Version 75001"));
    sink->ShowError(Exception(QStringLiteral("Directory not exists \"/x\"")));
    sink->Notify(QStringLiteral("Indicator: 40% Loading"));
    sink->Notify(QString()); // nothing
    // Reaches the sink through the silent dialog handler as a notice, so it belongs on the console
    // and not in the file.
    OrvMessageDlgBtns(QStringLiteral("Go on?"), mtConfirmation, {mbOK, mbCancel}, 0);

    QString log = QString::fromLatin1(test_setupsilence_cpp::readFile(folder + QStringLiteral("/UpgradeLog.txt")));
    QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Only the log line and the error get into the file; the notices do not.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] Version 75001")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] Error: Directory not exists \"/x\"")));
    // Compares lengths with a sample line, which fixes the width of the time stamp, 22 characters
    // with the space after it, without depending on the clock.
    EXPECT_EQ(lines[0].size(), QStringLiteral("[05-03-2024 14:07:09] Version 75001").size());

    // On the console the same lines come without a time stamp, and the empty notice leaves no
    // blank line.
    EXPECT_EQ(QString::fromUtf8(pipe.read()),
              QStringLiteral("Version 75001\r\nError: Directory not exists \"/x\"\r\nIndicator: 40% Loading\r\n"
                             "Dialog: message - Go on?; defaultButton - Ok\r\n"));

    // The file stays open between lines; a new folder gets the next line.
    const QString first = folder;
    // This folder does not exist yet; the sink has to create it before it can write there.
    folder = dir.filePath(QStringLiteral("other"));
    sink->WriteLog(QStringLiteral("Next"));
    EXPECT_TRUE(test_setupsilence_cpp::readFile(folder + QStringLiteral("/UpgradeLog.txt")).endsWith("] Next\r\n"));
    // Still the two lines from before: the third went to the new folder only.
    EXPECT_EQ(test_setupsilence_cpp::readFile(first + QStringLiteral("/UpgradeLog.txt")).count('\n'), 2);
}

// The database folder is looked up by letter case until it is there, then
// kept.
TEST(SilentFolder, TheLogFolderIsFoundOnceItExists)
{
    QTemporaryDir dir;
    // The folder is a global of the program, so its value is kept here and put back at the end of
    // the test.
    const QString saved = SetupDatabaseFolder;
    // Builds the path in Windows form, with backslashes and a closing one, as the setting holds
    // it; the function has to return it with forward slashes.
    SetupDatabaseFolder = QDir::toNativeSeparators(dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                          QStringLiteral("\\Base\\");
    // No such folder exists yet, so the name comes back as it was spelled.
    EXPECT_EQ(UpgradeLogFolder(), dir.path() + QStringLiteral("/Base/"));
    // Differs from the setting in letter case only, so on a case-sensitive file system it is found
    // only by a search that ignores case.
    QDir(dir.path()).mkdir(QStringLiteral("BASE"));
    EXPECT_EQ(UpgradeLogFolder(), dir.path() + QStringLiteral("/BASE/"));
    EXPECT_EQ(UpgradeLogFolder(), dir.path() + QStringLiteral("/BASE/"));
    SetupDatabaseFolder = saved;
}

TEST_F(SilentTest, LogFileIsMovedAsideAboveTheLimit)
{
    QTemporaryDir dir;
    QString name = UpgradeLogFileName(dir.path());
    EXPECT_EQ(name, dir.path() + QStringLiteral("/UpgradeLog.txt"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that has to be moved aside.
        f.write(QByteArray(UpgradeLogMaxSize + 1, 'x'));
    }
    TvxSetupEventSilence sink([&] { return dir.path(); }, -1); // no console
    sink.WriteLog(QStringLiteral("fresh"));
    // The new file holds just the fresh line: 22 characters of time stamp, 5 of text and the line
    // break make 29 bytes.
    EXPECT_LT(QFileInfo(name).size(), 100);
    QStringList rotated = QDir(dir.path()).entryList({QStringLiteral("UpgradeLog (*).txt")});
    ASSERT_EQ(rotated.size(), 1);
    // The old log is kept under a name with the date and the time to the minute, without seconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UpgradeLog \\(\\d\\d-\\d\\d-\\d{4} \\d\\d-\\d\\d\\)\\.txt$"))
                    .match(rotated[0])
                    .hasMatch());
    EXPECT_EQ(UpgradeLogFileName(QString()), QStringLiteral("/UpgradeLog.txt"));
}
