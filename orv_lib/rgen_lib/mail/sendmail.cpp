/*
 * Sends report files by mail from a background thread, so that the caller does not wait for the
 * mail program. The files are gathered in private folders under one per-user root in the temporary
 * directory: those already made there stay put, others are moved in where possible. The worker
 * keeps its outcome in the thread object; once it has ended, the application's thread reads that
 * outcome, shows a warning if there is one and deletes the object. Folders of mails that went out
 * stay on disk until a later run's first mail finds them over a day old.
 */
#include "orv_lib/rgen_lib/mail/sendmail.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/mailcomposer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <cerrno>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sendmail_cpp {

TMailRecipientProvider &provider()
{
    static TMailRecipientProvider p;
    return p;
}

std::atomic<int> &running()
{
    static std::atomic<int> n{0};
    return n;
}

// Moves the file into the mail folder (a numbered subfolder when the name is
// taken already); the path the mail program gets, or an empty text when the
// file stays where it is.
QString moveIntoFolder(const QString &file, const QString &folder)
{
    const QFileInfo fi(file);
    if (!fi.exists() || !fi.isFile() || fi.isSymLink())
        return QString();
    // Attachments may share a name: with report.xls already in the folder, the next one goes to
    // folder/1/report.xls and a third to folder/2/report.xls, so each keeps its file name.
    QString target = folder + QLatin1Char('/') + fi.fileName();
    for (int n = 1; QFileInfo::exists(target); ++n) {
        const QString sub = folder + QLatin1Char('/') + QString::number(n);
        QDir().mkpath(sub);
        target = sub + QLatin1Char('/') + fi.fileName();
    }
    if (QFile::rename(file, target))
        return target;
    // Another file system: copy, then the original goes.
    if (!QFile::copy(file, target))
        return QString();
    QFile::remove(file);
    return target;
}

// The per-mail folder under root that holds file (NewMailAttachment), or an
// empty text.
QString ownMailFolder(const QString &file, const QString &root)
{
    const QFileInfo fi(file);
    if (!fi.isFile() || fi.isSymLink())
        return QString();
    // Only a direct child of the root counts: root/abc/r.xls gives root/abc, while root/r.xls
    // gives nothing, because its folder is the root itself, which must not be removed along with
    // one mail. Comparing canonical paths lets a root reached through a link still match.
    const QFileInfo folder(fi.absolutePath());
    if (folder.isSymLink() || QFileInfo(folder.absolutePath()).canonicalFilePath() != QFileInfo(root).canonicalFilePath())
        return QString();
    return folder.absoluteFilePath();
}

// The termination handler, on the main thread.
void threadEnded(TSendMailThread *thread)
{
    // The finished signal is emitted while the thread is still winding down, and destroying a
    // running QThread aborts the program, so the wait must come before the delete.
    thread->wait();
    QString message = thread->ErrorMessage();
    // An exception's message wins over the result code; a result of 0 without a message ends
    // silently.
    if (message.isEmpty() && thread->Result() != 0)
        message = MailResultText(thread->Result());
    if (!message.isEmpty())
        TOrvAppComponentFactory::Instance().GetDialog()->MessageDlgBtns(message, mtWarning, {mbOK}, 0, QString());
    delete thread;
}

} // namespace sendmail_cpp

void SetMailRecipientProvider(TMailRecipientProvider provider) { sendmail_cpp::provider() = std::move(provider); }

const TMailRecipientProvider &MailRecipientProvider() { return sendmail_cpp::provider(); }

// The recipient is asked for before the attachments are made, and stays empty without a provider.
// The list from makeAttachments goes straight to the mail thread; an empty list sends nothing.
void SendReportByMail(const QString &subject, const QString &body, const TMakeMailAttachments &makeAttachments,
                      QObject *owner)
{
    const QString recipient = sendmail_cpp::provider() ? sendmail_cpp::provider()() : QString();
    if (makeAttachments)
        StartMailThread(makeAttachments(owner), recipient, subject, body);
}

void StartMailThread(const QString &attachments, const QString &recipient, const QString &subject,
                     const QString &body)
{
    if (attachments.isEmpty())
        return;
    static bool cleaned = false;
    if (!cleaned) {
        // Set before the attempt, so that a failing cleanup is not repeated with every mail.
        cleaned = true;
        try {
            CleanOldMailFolders();
        } catch (const std::exception &) {
            // The mail thread reports a folder that cannot be used.
        }
    }
    auto *thread = new TSendMailThread(attachments, recipient, subject, body, orvwin::MailComposer());
    // The application object as context and the queued connection make threadEnded run in the
    // application's event loop; the worker could neither wait for itself nor delete its own thread
    // object.
    QObject::connect(
        thread, &QThread::finished, QCoreApplication::instance(), [thread] { sendmail_cpp::threadEnded(thread); },
        Qt::QueuedConnection);
    thread->start();
}

QStringList MailAttachmentList(const QString &attachments)
{
    QStringList r;
    for (const QString &item : CommaTextToList(attachments))
        if (!item.isEmpty())
            r << item;
    return r;
}

// Code 0 would also come out as an unspecified error, so success has to be ruled out before the
// call, as threadEnded does.
QString MailResultText(int code)
{
    switch (code) {
    case 3:
        return QStringLiteral("There was no default logon, and the user failed to log on successfully when the "
                              "logon dialog box was displayed. No message was sent.");
    case 15:
        return QStringLiteral("Type the recipient does not meet MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent.");
    case 21:
        return QStringLiteral("A recipient matched more than one of the recipient descriptor structures and "
                              "MAPI_DIALOG was not set. No message was sent.");
    case 1:
    case 2:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 18:
    case 25:
        return LCText(QStringLiteral("lcMAPI"), code);
    default:
        return QStringLiteral("Unspecified error");
    }
}

QString MailFolderRoot()
{
    const QString root = GetTempDir() + QStringLiteral("orv-mail-") + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(root);
    // A folder that exists already is accepted here and judged by the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw EOSError(QStringLiteral("Cannot create the mail folder %1.").arg(root), errno);
    // Another user's folder or a link in its place is never used.
    struct stat st {};
    // lstat looks at the entry itself, so a link fails S_ISDIR even when it points to a directory.
    // The mask 077 covers the group and other bits: mode 0700 leaves 0 and passes, 0755 leaves 055
    // and is refused.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        throw EOSError(QStringLiteral("The mail folder %1 is not the user's own folder.").arg(root));
    return root;
}

void CleanOldMailFolders()
{
    const QDir root(MailFolderRoot());
    // The limit is compared with the folder's own modification time, which moves when entries
    // directly in it are added or removed, not when a file's content is rewritten.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo &fi : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!fi.isSymLink() && fi.lastModified().toUTC() < limit)
            QDir(fi.absoluteFilePath()).removeRecursively();
}

QString NewMailAttachment(const QString &fileName)
{
    QTemporaryDir dir(MailFolderRoot() + QStringLiteral("/XXXXXX"));
    if (!dir.isValid())
        throw EOSError(QStringLiteral("Cannot create a mail folder. %1").arg(dir.errorString()));
    const QString file = dir.path() + QLatin1Char('/') + fileName;
    // O_EXCL makes the call fail rather than open something that exists already, and 0600 admits
    // the owner alone. The file is left empty for the caller to fill.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        throw EOSError(QStringLiteral("Cannot create the mail attachment %1.").arg(file), errno);
    ::close(fd);
    // From here on the folder outlives dir; a throw further up still removes it.
    dir.setAutoRemove(false);
    return file;
}

void KeepMailAttachmentPrivate(const QString &file)
{
    if (QFileInfo(file).isFile())
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Counts thread objects from construction to destruction, so a mail is included until threadEnded
// has deleted its thread, even while the warning is still showing.
int RunningMailThreads() { return sendmail_cpp::running().load(); }

// ------------------------------------------------------------ TSendMailThread

TSendMailThread::TSendMailThread(const QString &attachments, const QString &recipient, const QString &subject,
                                 const QString &body, std::shared_ptr<orvwin::IMailComposer> composer)
    : Subject(subject), Body(body), Attachments(attachments), Recipient(recipient), composer_(std::move(composer))
{
    ++sendmail_cpp::running();
}

TSendMailThread::~TSendMailThread() { --sendmail_cpp::running(); }

void TSendMailThread::run()
{
    const QStringList files = MailAttachmentList(Attachments);
    QStringList folders; // the mail's folders: made here, or its files' own
    try {
        const QString root = MailFolderRoot();
        QString folder;
        orvwin::TMailMessage message{Subject, Body, Recipient, {}};
        for (const QString &file : files) {
            // A file made for the mail stays in its folder.
            if (const QString own = sendmail_cpp::ownMailFolder(file, root); !own.isEmpty()) {
                // NewMailAttachment gives every file its own folder, so one mail can own several;
                // each is listed once for the removal below.
                if (!folders.contains(own))
                    folders << own;
                message.Attachments << file;
                continue;
            }
            // Made for the first file that comes from elsewhere and shared by the later ones, so a
            // mail of ready-made files creates no extra folder.
            if (folder.isEmpty()) {
                QTemporaryDir dir(root + QStringLiteral("/XXXXXX"));
                if (!dir.isValid())
                    throw EOSError(QStringLiteral("Cannot create a mail folder. %1").arg(dir.errorString()));
                // dir is destroyed at the end of this block, but the folder has to last until the
                // mail is composed; the folders list takes over its removal.
                dir.setAutoRemove(false);
                folder = dir.path();
                folders << folder;
            }
            const QString moved = sendmail_cpp::moveIntoFolder(file, folder);
            // A file that could not be moved is attached from where it lies.
            message.Attachments << (moved.isEmpty() ? file : moved);
        }
        result_ = composer_->Compose(message);
    } catch (const Exception &e) {
        errorMessage_ = e.Message();
    } catch (const std::exception &e) {
        errorMessage_ = QString::fromUtf8(e.what());
    }
    // A mail that went out keeps its folder: the mail program may read the
    // files later.  Otherwise nothing will read them.
    if (result_ != 0 || !errorMessage_.isEmpty()) {
        // Removing the folders also takes the moved files and the numbered subfolders with them.
        for (const QString &folder : folders)
            QDir(folder).removeRecursively();
        // Files that were not moved are still where they were.
        for (const QString &file : files)
            if (QFileInfo(file).isFile())
                QFile::remove(file);
    }
}
