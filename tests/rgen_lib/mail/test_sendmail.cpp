#include "orv_lib/rgen_lib/mail/sendmail.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/mailcomposer.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/time.h>

namespace test_sendmail_cpp {

// The mail program for tests: records what it is handed (and whether the
// files were there to read) and answers a result, or raises.
struct TFakeComposer : orvwin::IMailComposer {
    // What one Compose call saw, taken on the calling thread, so later moves or deletions of the
    // files can't change the verdict.
    struct TCall {
        orvwin::TMailMessage message;
        bool filesReadable = true;
        QThread *thread = nullptr;
    };
    // Result 0 means sent, so by default no warning appears and the files are kept. It is called
    // without the lock; replace it only while no mail thread runs.
    std::function<int(const orvwin::TMailMessage &)> answer = [](const orvwin::TMailMessage &) { return 0; };
    // When set, every call waits until `open` is set (or a time-out).
    bool gated = false;
    bool open = false;
    std::mutex m;
    std::condition_variable cv;
    // Guarded by `m`, since worker threads append while the test thread polls; read it through
    // Calls().
    QList<TCall> calls;
    // Atomic because both are updated before the lock is taken.
    std::atomic<int> inside{0}, maxInside{0};

    int Compose(const orvwin::TMailMessage &message) override
    {
        TCall c{message, true, QThread::currentThread()};
        // Starts from true, so a message without attachments counts as readable; one file that
        // can't be opened makes it false for good.
        for (const QString &f : message.Attachments)
            c.filesReadable = c.filesReadable && QFile(f).open(QIODevice::ReadOnly);
        const int now = ++inside;
        // Raises maxInside to `now` unless another thread has already stored more. A failed
        // exchange reloads `seen`, so with 1 and 2 arriving together the result is 2 in either
        // order.
        for (int seen = maxInside; now > seen && !maxInside.compare_exchange_weak(seen, now);) {
        }
        {
            // The call is recorded before the gate, so a test can see it while Compose is still
            // blocked. Waiting releases the mutex, which lets a second call, Calls() and Open()
            // get in.
            std::unique_lock lock(m);
            calls << c;
            if (gated)
                cv.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
        }
        // Counted down before the answer runs, because the answer may throw and would otherwise
        // leave the count raised.
        --inside;
        return answer(message);
    }
    QList<TCall> Calls()
    {
        // Returns a copy made under the lock; the caller can walk it while further calls arrive.
        std::lock_guard lock(m);
        return calls;
    }
    void Open()
    {
        std::lock_guard lock(m);
        // Changed under the mutex that the waiting predicate is checked with, so no waiter misses
        // the wake-up. It stays true, and later gated calls pass straight through.
        open = true;
        cv.notify_all();
    }
};

// The user at the warning box, noting the thread each box came on.
struct TThreadDialog : test_support::RecordingDialog {
    QList<QThread *> threads;
    int Show(TAppDialogRequest &r) override
    {
        // Noted before the base class answers, so threads and the recorded messages run in the
        // same order.
        threads << QThread::currentThread();
        return RecordingDialog::Show(r);
    }
};

// Gives each test its own temporary directory, composer and dialog. The composer and dialog are
// installed globally, so TearDown has to take them out again.
class SendMail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        oldTmp = qgetenv("TMPDIR");
        // Qt takes its temporary path from TMPDIR on Unix. `out` was created with the fixture,
        // before this line, so exported files lie outside the redirected directory.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        composer = std::make_shared<TFakeComposer>();
        orvwin::SetMailComposer(composer);
        dialog = std::make_shared<TThreadDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        ASSERT_TRUE(out.isValid());
    }
    void TearDown() override
    {
        // Comes first: a worker still running could otherwise reach for the composer or dialog
        // after they were replaced. The wait keeps processing events, which the main-thread
        // warnings need.
        EXPECT_TRUE(QTest::qWaitFor([] { return RunningMailThreads() == 0; }, 10000));
        TOrvAppComponentFactory::Instance().Reset();
        orvwin::SetMailComposer(nullptr);
        SetMailRecipientProvider(nullptr);
        qputenv("TMPDIR", oldTmp);
    }
    // An exported report file in the caller's folder.
    QString exported(const QString &name)
    {
        // The file is closed when `f` goes out of scope, so the text is on disk by the time the
        // caller has the path.
        QFile f(out.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("report " + name.toUtf8());
        return f.fileName();
    }
    // Tests read the dialog right after this, so they rely on the thread count reaching 0 only
    // once the warning has been shown. It gives up after ten seconds and returns false.
    bool waitDone() { return QTest::qWaitFor([] { return RunningMailThreads() == 0; }, 10000); }
    QStringList mailFolders() const
    {
        // Names only, without the root path; a root that doesn't exist gives an empty list.
        return QDir(MailFolderRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir tmp, out;
    QByteArray oldTmp;
    std::shared_ptr<TFakeComposer> composer;
    std::shared_ptr<TThreadDialog> dialog;
};

} // namespace test_sendmail_cpp

using test_sendmail_cpp::SendMail;

// Codes 3, 15 and 21 have English texts that already say no message was sent, so they don't get
// the Russian ending. Codes without a text of their own, such as -1, 4 and 26, share the general
// one.
TEST(SendMailTexts, ResultCodesToTexts)
{
    const QString notSent = QStringLiteral(" Сообщение не отправлено.");
    const struct {
        int code;
        QString text;
    } cases[] = {
        {1, QStringLiteral("Пользователь прервал операцию отправки сообщения.") + notSent},
        {2, QStringLiteral("Произошла одна или несколько неожиданных ошибок.") + notSent},
        {3, QStringLiteral("There was no default logon, and the user failed to log on successfully when the logon "
                           "dialog box was displayed. No message was sent.")},
        {5, QStringLiteral("Нет свободной памяти для отправки сообщения.") + notSent},
        {8, QStringLiteral("Пользователем открыто одновременно слишком много сессий.") + notSent},
        {9, QStringLiteral("Слишком много файлов вложений.") + notSent},
        {10, QStringLiteral("Слишком много получателей сообщения.") + notSent},
        {11, QStringLiteral("Указанные вложения к письму не найдены.") + notSent},
        {12, QStringLiteral("Указанное вложения невозможно открыть.") + notSent},
        {14, QStringLiteral("Получатель отсутствует в адресной книге.") + notSent},
        {15, QStringLiteral("Type the recipient does not meet MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent.")},
        {18, QStringLiteral("Сообщение содержит слишком большой текст.") + notSent},
        {21, QStringLiteral("A recipient matched more than one of the recipient descriptor structures and "
                            "MAPI_DIALOG was not set. No message was sent.")},
        {25, QStringLiteral("Один или несколько получателей неопределены или не могут быть распознаны.") + notSent},
        {-1, QStringLiteral("Unspecified error")},
        {4, QStringLiteral("Unspecified error")},
        {26, QStringLiteral("Unspecified error")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailResultText(c.code), c.text) << c.code;
}

// Quotes protect blanks and commas, a doubled quote inside them stands for one, and empty items
// are dropped: "/t/a,b.xls" in quotes, then two commas, then another name gives two files, not
// three.
TEST(SendMailTexts, AttachmentCommaText)
{
    const struct {
        QString text;
        QStringList files;
    } cases[] = {
        {{}, {}},
        {QStringLiteral(" , ,"), {}},
        {QStringLiteral("/t/a.xls"), {QStringLiteral("/t/a.xls")}},
        {QStringLiteral("\"/t/my report.xls\",/t/b.pdf"), {QStringLiteral("/t/my report.xls"), QStringLiteral("/t/b.pdf")}},
        {QStringLiteral("\"/t/a,b.xls\",,\"/t/c \"\"d\"\".pdf\""),
         {QStringLiteral("/t/a,b.xls"), QStringLiteral("/t/c \"d\".pdf")}},
        // An unquoted blank separates, as in every comma text.
        {QStringLiteral("/t/a.xls /t/b.pdf"), {QStringLiteral("/t/a.xls"), QStringLiteral("/t/b.pdf")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailAttachmentList(c.text), c.files) << qPrintable(c.text);
}

// The two names contain a blank and a comma, so the list survives only because each path is
// quoted.
TEST_F(SendMail, SentMailKeepsItsFilesInAFolderOfItsOwn)
{
    const QString a = exported(QStringLiteral("my report.xls"));
    const QString b = exported(QStringLiteral("a,b.pdf"));
    StartMailThread(QStringLiteral("\"%1\",\"%2\"").arg(a, b), QStringLiteral("x@y.example"),
                    QStringLiteral("Отчет"), QStringLiteral("text"));
    ASSERT_TRUE(waitDone());
    const auto calls = composer->Calls();
    ASSERT_EQ(calls.size(), 1);
    const orvwin::TMailMessage &m = calls[0].message;
    EXPECT_EQ(m.Subject, QStringLiteral("Отчет"));
    EXPECT_EQ(m.Body, QStringLiteral("text"));
    EXPECT_EQ(m.Recipient, QStringLiteral("x@y.example"));
    // Compose may block for as long as the user has the mail window open, so it has to run off the
    // main thread.
    EXPECT_NE(calls[0].thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(calls[0].filesReadable);
    ASSERT_EQ(m.Attachments.size(), 2);
    const QStringList folders = mailFolders();
    ASSERT_EQ(folders.size(), 1);
    const QString folder = QDir(MailFolderRoot()).filePath(folders[0]);
    // Both files share one folder and keep their names and order; the recipient sees the names the
    // report was exported under.
    EXPECT_EQ(m.Attachments, (QStringList{folder + QStringLiteral("/my report.xls"), folder + QStringLiteral("/a,b.pdf")}));
    // The mail program may still read them: they stay, the exported ones moved.
    for (const QString &f : m.Attachments)
        EXPECT_TRUE(QFile::exists(f)) << qPrintable(f);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(dialog->messages.isEmpty());
    // The root itself is closed to group and others, whatever the permissions of the files below
    // it.
    EXPECT_EQ(QFileInfo(MailFolderRoot()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

// Follows a file from its creation under the mail root through a rewrite to both outcomes: a sent
// mail keeps its folder, a failed one loses it.
TEST_F(SendMail, AttachmentMadeForTheMailOnlyTheUserCanRead)
{
    // Made in a new folder of the user's own mail folder, never in the
    // shared temporary folder: the same name twice gives two folders.
    const QString a = NewMailAttachment(QStringLiteral("Лист 1.xls"));
    const QString b = NewMailAttachment(QStringLiteral("Лист 1.xls"));
    for (const QString &f : {a, b}) {
        const QFileInfo fi(f);
        EXPECT_EQ(fi.fileName(), QStringLiteral("Лист 1.xls"));
        // Two steps up from the file is the root, so exactly one folder lies between them.
        EXPECT_EQ(QFileInfo(fi.absolutePath()).absolutePath(), MailFolderRoot());
        EXPECT_EQ(fi.size(), 0);
        // The mask drops Qt's separate owner bits and keeps user, group and other. Equality then
        // proves that group and others have no rights at all.
        EXPECT_EQ(fi.permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(QFileInfo(fi.absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                                 QFile::ExeGroup),
                  0);
    }
    EXPECT_NE(QFileInfo(a).absolutePath(), QFileInfo(b).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("Лист 1.xls"))));
    // A writer that replaced the file leaves it private again.
    QFile::remove(b);
    // Writing a new file under the same name discards the old permissions, so whoever replaces the
    // attachment has to restrict it again afterwards.
    QFile w(b);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.close();
    QFile::setPermissions(b, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    KeepMailAttachmentPrivate(b);
    EXPECT_EQ(QFile::permissions(b) & QFile::ReadOther, 0);

    // The mail goes from that folder; a failed one removes it.
    StartMailThread(QStringLiteral("\"%1\"").arg(a), {}, {}, {});
    ASSERT_TRUE(waitDone());
    ASSERT_EQ(composer->Calls().size(), 1);
    // The path is unchanged: a file already in a mail folder is sent from where it is, not moved
    // into a second one.
    EXPECT_EQ(composer->Calls()[0].message.Attachments, QStringList{a});
    EXPECT_TRUE(QFile::exists(a));
    // Set only after the first worker has finished, since workers read `answer` without a lock.
    composer->answer = [](const orvwin::TMailMessage &) { return 1; };
    StartMailThread(QStringLiteral("\"%1\"").arg(b), {}, {}, {});
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(composer->Calls()[1].message.Attachments, QStringList{b});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(b).absolutePath()));
    // What remains is the folder of `a`, whose mail was sent.
    EXPECT_EQ(mailFolders().size(), 1);
}

// Whether the composer returns a code or throws, the user gets one warning and nothing stays on
// disk.
TEST_F(SendMail, FailureWarnsOnTheMainThreadAndDeletesTheFiles)
{
    // A returned code is turned into its text, while a raised error is shown with its own message.
    const struct {
        const char *what;
        std::function<int(const orvwin::TMailMessage &)> answer;
        QString warning;
    } cases[] = {
        {"user closed the compose window", [](const orvwin::TMailMessage &) { return 1; },
         QStringLiteral("Пользователь прервал операцию отправки сообщения. Сообщение не отправлено.")},
        {"no mail program", [](const orvwin::TMailMessage &) { return -1; }, QStringLiteral("Unspecified error")},
        {"mail program failed", [](const orvwin::TMailMessage &) { return 2; },
         QStringLiteral("Произошла одна или несколько неожиданных ошибок. Сообщение не отправлено.")},
        {"error raised", [](const orvwin::TMailMessage &) -> int { throw EOSError(QStringLiteral("disk gone")); },
         QStringLiteral("disk gone")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialog->messages.clear();
        dialog->threads.clear();
        composer->answer = c.answer;
        const QString a = exported(QStringLiteral("r 1.xls"));
        StartMailThread(QStringLiteral("\"%1\"").arg(a), {}, {}, {});
        ASSERT_TRUE(waitDone());
        // Compares the whole list, so a second box for the same failure would fail the test too.
        ASSERT_EQ(dialog->messages, QStringList{c.warning});
        EXPECT_EQ(dialog->types, QList<TMsgDlgType>{mtWarning});
        EXPECT_EQ(dialog->requests.last().Buttons, TMsgDlgButtons{mbOK});
        // The mail runs on a worker, but the box must come up on the application's thread, where
        // user interface work belongs.
        EXPECT_EQ(dialog->threads, QList<QThread *>{QCoreApplication::instance()->thread()});
        EXPECT_FALSE(QFile::exists(a));
        EXPECT_TRUE(mailFolders().isEmpty());
        // These lists grow across cases like the messages do; left filled, the one-element
        // comparison of types would fail in the second case.
        dialog->types.clear();
        dialog->requests.clear();
    }
}

// A file that can't be found doesn't stop the send: the mail program is still asked, and its
// answer decides the warning and the deletion.
TEST_F(SendMail, MissingAttachmentIsReportedAndTheOthersDeleted)
{
    composer->answer = [](const orvwin::TMailMessage &m) {
        for (const QString &f : m.Attachments)
            if (!QFile::exists(f))
                return orvwin::MailResultAttachmentNotFound;
        return 0;
    };
    const QString a = exported(QStringLiteral("a.xls"));
    // Unquoted paths work here only as long as the temporary directory's path has no blank or
    // comma.
    StartMailThread(QStringLiteral("%1,%2").arg(a, out.filePath(QStringLiteral("gone.pdf"))), {}, {}, {});
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(dialog->messages, QStringList{MailResultText(11)});
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(mailFolders().isEmpty());
}

// Covers an empty list, no maker function, and a maker that returns an empty name. None of them
// starts a thread or shows a warning.
TEST_F(SendMail, NoAttachmentsNoMail)
{
    StartMailThread({}, QStringLiteral("x@y.example"), QStringLiteral("s"), QStringLiteral("b"));
    SendReportByMail(QStringLiteral("s"), QStringLiteral("b"), nullptr, nullptr);
    QObject owner;
    QObject *seen = nullptr;
    // The maker is called before SendReportByMail returns, on the caller's side, since `seen` is
    // checked straight away.
    SendReportByMail({}, {}, [&](QObject *o) { seen = o; return QString(); }, &owner);
    EXPECT_EQ(seen, &owner);
    EXPECT_EQ(RunningMailThreads(), 0);
    // Delivers anything already queued, so that an unwanted warning would be recorded before the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(composer->Calls().isEmpty());
    EXPECT_TRUE(dialog->messages.isEmpty());
}

TEST_F(SendMail, ReportMailTakesTheRecipientFromTheProvider)
{
    const QString a = exported(QStringLiteral("r.pdf"));
    QObject owner;
    // Returns the file only for the right owner; a wrong object would give an empty name and no
    // mail.
    const auto make = [&](QObject *o) { return o == &owner ? a : QString(); };
    SendReportByMail(QStringLiteral("s"), QStringLiteral("b"), make, &owner);
    ASSERT_TRUE(waitDone());
    SetMailRecipientProvider([] { return QStringLiteral("boss@clinic.example"); });
    // Exported again because the first mail moved r.pdf out of this folder.
    const QString a2 = exported(QStringLiteral("r.pdf"));
    SendReportByMail(QStringLiteral("s"), QStringLiteral("b"), [&](QObject *) { return a2; }, &owner);
    ASSERT_TRUE(waitDone());
    const auto calls = composer->Calls();
    ASSERT_EQ(calls.size(), 2);
    // Without a provider the recipient stays empty and the mail is still handed over.
    EXPECT_EQ(calls[0].message.Recipient, QString());
    EXPECT_EQ(calls[0].message.Subject, QStringLiteral("s"));
    EXPECT_EQ(calls[0].message.Attachments.size(), 1);
    EXPECT_EQ(calls[1].message.Recipient, QStringLiteral("boss@clinic.example"));
}

TEST_F(SendMail, TwoMailsAtOnce)
{
    // Must be set before the first worker starts, or that mail could pass through before the
    // second one arrives.
    composer->gated = true;
    const QString a = exported(QStringLiteral("same.xls"));
    StartMailThread(a, {}, QStringLiteral("one"), {});
    // Once the call is recorded, its file has been moved to the mail's folder, so the name is free
    // for the next export.
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->Calls().size() == 1; }, 10000));
    // The second export may reuse the name: each mail has its own folder.
    const QString b = exported(QStringLiteral("same.xls"));
    StartMailThread(b, {}, QStringLiteral("two"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->Calls().size() == 2; }, 10000));
    // Both calls are held at the gate, so 2 proves that they overlap and that one mail doesn't
    // wait for another.
    EXPECT_EQ(composer->maxInside.load(), 2);
    EXPECT_EQ(RunningMailThreads(), 2);
    composer->Open();
    ASSERT_TRUE(waitDone());
    const auto calls = composer->Calls();
    // Both threads were alive at the same time, so different pointers really mean different
    // threads.
    EXPECT_NE(calls[0].thread, calls[1].thread);
    EXPECT_NE(calls[0].message.Attachments, calls[1].message.Attachments);
    EXPECT_EQ(mailFolders().size(), 2);
    EXPECT_TRUE(dialog->messages.isEmpty());
}

// One fresh folder and one aged by two days show that the age decides, not the mere presence of a
// folder.
TEST_F(SendMail, FoldersOlderThanADayGoAtTheNextStart)
{
    const QString a = exported(QStringLiteral("r.xls"));
    StartMailThread(a, {}, {}, {});
    ASSERT_TRUE(waitDone());
    ASSERT_EQ(mailFolders().size(), 1);
    const QString kept = composer->Calls()[0].message.Attachments[0];
    // An older mail's folder, last touched two days ago.
    const QString old = QDir(MailFolderRoot()).filePath(QStringLiteral("oldmail"));
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/1")));
    QFile(old + QStringLiteral("/1/r.xls")).open(QIODevice::WriteOnly);
    timeval times[2];
    // Access and modification time both go back 172800 seconds, well past the limit of one day.
    // This has to follow the creation of the subfolder, which would refresh the folder's
    // modification time.
    times[0].tv_sec = times[1].tv_sec = QDateTime::currentSecsSinceEpoch() - 2 * 86400;
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::utimes(QFile::encodeName(old).constData(), times), 0);

    CleanOldMailFolders();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFile::exists(kept));
}
