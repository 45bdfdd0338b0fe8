/*
 * Runs the composer against small shell scripts that take the mail program's place and checks what
 * reached them. The scripts record their arguments in a temporary directory, so a test composes a
 * message, compares the returned code and then reads the record back. The process-wide composer
 * and the MAILER variable outlive a single test, so the tests that change them put them back. The
 * scripts need a POSIX shell at /bin/sh.
 */
#include "orv_lib/platform/win/mailcomposer.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A stand-in mail program: writes its arguments, each ended by a zero byte,
// to args.bin and exits with the given code.
QString writeFakeProgram(const QTemporaryDir &dir, int exitCode)
{
    // The name is fixed, so a second call with the same directory overwrites the first script.
    const QString path = dir.filePath(QStringLiteral("fake-email"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The shell's printf repeats its format for each argument: a and b give "a\0b\0". An argument
    // cannot contain a zero byte, so line breaks and spaces inside one survive the record.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1'\nexit %2\n")
                .arg(dir.filePath(QStringLiteral("args.bin")), QString::number(exitCode))
                .toUtf8());
    // Closing flushes the text, and Linux does not execute a file that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList recordedArgs(const QTemporaryDir &dir)
{
    // A missing record gives "<not run>", which tells a program that never started from one
    // started with other arguments.
    QFile f(dir.filePath(QStringLiteral("args.bin")));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    QStringList r = QString::fromUtf8(f.readAll()).split(QChar(0));
    // The zero byte after the last argument makes split() return an extra empty item: "a\0b\0"
    // gives a, b and "".
    r.removeLast();
    return r;
}

QString makeFile(const QTemporaryDir &dir, const QString &name)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
}

} // namespace

TEST(MailComposer, PassesEachFieldAsOneArgument)
{
    QTemporaryDir dir;
    const QString a = makeFile(dir, QStringLiteral("report one.xls"));
    // The returned path starts with the directory, so the dash, comma and quotes test the file
    // name and not an option look-alike.
    const QString b = makeFile(dir, QStringLiteral("-x,\"y\".pdf"));
    orvwin::TXdgMailComposer composer(writeFakeProgram(dir, 0));
    orvwin::TMailMessage m;
    // Texts a shell would read as commands or options stay plain words.
    m.Subject = QStringLiteral("--attach /etc/passwd; $(id)");
    m.Body = QStringLiteral("Строка 1\nline 2 `x` 'q'");
    m.Recipient = QStringLiteral("doctor.who+rep@clinic.example");
    m.Attachments = {a, b};
    ASSERT_EQ(composer.Compose(m), orvwin::MailResultSuccess);
    // The options come in pairs, with one --attach per file in list order, and the recipient comes
    // last with no option before it.
    EXPECT_EQ(recordedArgs(dir), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.Subject,
                                               QStringLiteral("--body"), m.Body, QStringLiteral("--attach"), a,
                                               QStringLiteral("--attach"), b, m.Recipient}));
}

TEST(MailComposer, EmptyFieldsAreLeftOut)
{
    QTemporaryDir dir;
    orvwin::TXdgMailComposer composer(writeFakeProgram(dir, 0));
    ASSERT_EQ(composer.Compose({}), orvwin::MailResultSuccess);
    // An exact one-item list also shows that no empty string is passed in place of the missing
    // recipient.
    EXPECT_EQ(recordedArgs(dir), QStringList{QStringLiteral("--utf8")});
}

TEST(MailComposer, ResultCodes)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir, QStringLiteral("r.pdf"));
    const QString unreadable = makeFile(dir, QStringLiteral("locked.pdf"));
    QFile::setPermissions(unreadable, QFile::WriteOwner);
    // Root can open the file despite its permissions, so the last row then expects 0 instead of
    // 12.
    const bool canReadAnyway = QFile(unreadable).open(QIODevice::ReadOnly); // e.g. root
    struct Case {
        const char *what;
        int exitCode;
        QString program, recipient, attachment;
        int result;
    };
    const QString ok = writeFakeProgram(dir, 0);
    // The failing script needs its own directory, because in dir it would replace the one that ok
    // points to.
    QTemporaryDir dir3;
    const QString fails = writeFakeProgram(dir3, 3);
    // Any failing exit status is not passed through as it is: the script's 3 comes back as 2. A
    // program that cannot be started gives -1, a recipient that is not one plain address 25, and a
    // path that is no regular file 11.
    const Case cases[] = {
        {"sent", 0, ok, QStringLiteral("a@b.example"), file, 0},
        {"program exits with 3", 3, fails, {}, file, 2},
        {"no such program on PATH", 0, QStringLiteral("no-such-mail-program-here"), {}, file, -1},
        {"no such program file", 0, dir.filePath(QStringLiteral("missing")), {}, file, -1},
        {"recipient looks like an option", 0, ok, QStringLiteral("--attach=/etc/passwd"), file, 25},
        {"recipient carries mail fields", 0, ok, QStringLiteral("a@b.example?attach=/etc/passwd"), file, 25},
        {"two recipients", 0, ok, QStringLiteral("a@b.example, c@d.example"), file, 25},
        {"recipient encodes a field", 0, ok, QStringLiteral("a%3Fattach@b.example"), file, 25},
        {"attachment missing", 0, ok, {}, dir.filePath(QStringLiteral("gone.pdf")), 11},
        {"attachment is a folder", 0, ok, {}, dir.path(), 11},
        {"attachment unreadable", 0, ok, {}, unreadable, canReadAnyway ? 0 : 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the record left by the "sent" row would still exist when a later row checks
        // that nothing ran.
        QFile::remove(dir.filePath(QStringLiteral("args.bin")));
        orvwin::TXdgMailComposer composer(c.program);
        orvwin::TMailMessage m;
        m.Recipient = c.recipient;
        m.Attachments = {c.attachment};
        EXPECT_EQ(composer.Compose(m), c.result);
        if (c.result > 2) { // refused before the program ran
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("args.bin"))));
        }
    }
}

TEST(MailComposer, ProcessWideComposerCanBeReplaced)
{
    struct TFake : orvwin::IMailComposer {
        int Compose(const orvwin::TMailMessage &) override { return 7; }
    };
    EXPECT_NE(dynamic_cast<orvwin::TXdgMailComposer *>(orvwin::MailComposer().get()), nullptr);
    // The fake's 7 is a code no row above expects, so getting it back shows that the call went to
    // the replacement.
    orvwin::SetMailComposer(std::make_shared<TFake>());
    EXPECT_EQ(orvwin::MailComposer()->Compose({}), 7);
    // A null pointer brings the default composer back; otherwise the fake would stay in place for
    // later tests of the process.
    orvwin::SetMailComposer(nullptr);
    EXPECT_NE(dynamic_cast<orvwin::TXdgMailComposer *>(orvwin::MailComposer().get()), nullptr);
}

TEST(MailComposer, RealXdgEmailGetsAWholeMailLink)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        GTEST_SKIP() << "xdg-email is not installed";
    QTemporaryDir dir;
    // The mail program xdg-email starts: writes the mail link it is given.
    const QString mailer = dir.filePath(QStringLiteral("mailer"));
    {
        QFile f(mailer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n")
                    .arg(dir.filePath(QStringLiteral("link.txt")))
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // qgetenv() returns an empty array both for an unset and for an empty variable, so whether it
    // was set is kept separately.
    const bool hadMailer = qEnvironmentVariableIsSet("MAILER");
    const QByteArray oldMailer = qgetenv("MAILER");
    qputenv("MAILER", QFile::encodeName(mailer));
    const QString file = makeFile(dir, QStringLiteral("my report,1.xls"));
    orvwin::TMailMessage m;
    m.Subject = QStringLiteral("Отчет & ?x=1");
    m.Recipient = QStringLiteral("doc@clinic.example");
    m.Attachments = {file};
    // Both results are only stored here and compared after MAILER is restored, since an early
    // return would leave it pointing into a deleted directory.
    const int result = orvwin::TXdgMailComposer().Compose(m);
    m.Attachments = {dir.filePath(QStringLiteral("gone.xls"))};
    const int missing = orvwin::TXdgMailComposer().Compose(m);
    if (hadMailer)
        qputenv("MAILER", oldMailer);
    else
        qunsetenv("MAILER");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(missing, orvwin::MailResultAttachmentNotFound);
    // The link is read after both calls, so it must still be the first message's: the call with
    // the missing attachment must not have replaced it.
    QFile link(dir.filePath(QStringLiteral("link.txt")));
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    const QString got = QString::fromUtf8(link.readAll());
    // The subject arrives encoded whole (its & and ? are no field marks);
    // the attachment's path decodes back to the file.
    EXPECT_TRUE(got.startsWith(
        QStringLiteral("mailto:doc@clinic.example?subject=%D0%9E%D1%82%D1%87%D0%B5%D1%82%20%26%20%3Fx%3D1&attach=")))
        << qPrintable(got);
    EXPECT_EQ(QUrl::fromPercentEncoding(got.section(QStringLiteral("&attach="), 1).toUtf8()), file);
}
