/*
 * Hands a mail to an external program and reports the outcome as one of the MailResult codes.
 * Compose checks the recipient, then the attachments, then the program, and starts nothing until
 * all pass. The composer in use is a single shared object behind one lock, created on first
 * request or replaced through SetMailComposer.
 */
#include "orv_lib/platform/win/mailcomposer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

namespace mailcomposer_cpp {

QMutex &composerLock()
{
    static QMutex m;
    return m;
}

std::shared_ptr<orvwin::IMailComposer> &installedComposer()
{
    static std::shared_ptr<orvwin::IMailComposer> c;
    return c;
}

} // namespace mailcomposer_cpp

namespace orvwin {

TXdgMailComposer::TXdgMailComposer(const QString &program) : program_(program) {}

bool TXdgMailComposer::IsPlainAddress(const QString &address)
{
    // The characters a plain address may hold, without those that start an
    // option, separate fields of a mail link or encode one (? & , ; % blanks,
    // quotes).
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9._+!#*=^~][A-Za-z0-9._+!#*=^~-]*@[A-Za-z0-9][A-Za-z0-9.-]*$"));
    return re.match(address).hasMatch();
}

QStringList TXdgMailComposer::Arguments(const TMailMessage &message)
{
    QStringList args{QStringLiteral("--utf8")};
    if (!message.Subject.isEmpty())
        args << QStringLiteral("--subject") << message.Subject;
    if (!message.Body.isEmpty())
        args << QStringLiteral("--body") << message.Body;
    for (const QString &file : message.Attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    // The recipient comes last, as the one argument without an option name before it. Compose has
    // already checked it with IsPlainAddress; this method does not repeat the check.
    if (!message.Recipient.isEmpty())
        args << message.Recipient;
    return args;
}

int TXdgMailComposer::Compose(const TMailMessage &message)
{
    // An empty recipient passes and is simply left out of the arguments.
    if (!message.Recipient.isEmpty() && !IsPlainAddress(message.Recipient))
        return MailResultInvalidRecipients;
    for (const QString &file : message.Attachments) {
        const QFileInfo fi(file);
        if (file.isEmpty() || !fi.exists() || !fi.isFile())
            return MailResultAttachmentNotFound;
        if (!fi.isReadable())
            return MailResultAttachmentOpenFailure;
    }
    // A name with a slash is used as a path; a bare name is searched for in PATH, and a miss gives
    // an empty string.
    const QString program =
        program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return MailResultNoMailProgram;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, Arguments(message));
    if (!process.waitForStarted(-1))
        return MailResultNoMailProgram;
    // The compose window may stay open as long as the user likes.
    process.waitForFinished(-1);
    // exitCode() has meaning only after a normal exit, so a crash is sorted out first.
    if (process.exitStatus() != QProcess::NormalExit)
        return MailResultFailure;
    return process.exitCode() == 0 ? MailResultSuccess : MailResultFailure;
}

// The returned pointer keeps its composer alive even if SetMailComposer replaces it meanwhile.
std::shared_ptr<IMailComposer> MailComposer()
{
    QMutexLocker lock(&mailcomposer_cpp::composerLock());
    auto &c = mailcomposer_cpp::installedComposer();
    if (!c)
        c = std::make_shared<TXdgMailComposer>();
    return c;
}

// A null composer brings the default back at the next MailComposer() call.
void SetMailComposer(std::shared_ptr<IMailComposer> composer)
{
    QMutexLocker lock(&mailcomposer_cpp::composerLock());
    mailcomposer_cpp::installedComposer() = std::move(composer);
}

} // namespace orvwin
