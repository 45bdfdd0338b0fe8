#pragma once
// Sending an exported report by mail: the caller exports the report into one
// or more files, and a worker thread hands them to the user's mail program
// (its compose window shown) while the user interface stays usable.  Several
// mails may be in flight at once.
//
// The files are moved into a folder of their own under the program's
// temporary folder before the mail program gets them (a report exported for
// a mail is best written there at once: NewMailAttachment).  The mail program may
// read them after its launcher has returned, so they stay there after a mail
// went out; a failed mail removes its folder at once, and folders older than
// one day are removed the first time a process sends a mail.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <functional>
#include <memory>

class QObject;

namespace orvwin {
class IMailComposer;
}

// Gives the default recipient address; nothing in the framework sets it, so
// without a host program the recipient is empty.
using TMailRecipientProvider = std::function<QString()>;
void SetMailRecipientProvider(TMailRecipientProvider provider);
const TMailRecipientProvider &MailRecipientProvider();

// Exports the report for a mail: the attachment file names as comma text.
using TMakeMailAttachments = std::function<QString(QObject *owner)>;

// The recipient from the provider (when one is set); makeAttachments is
// called with owner and a mail thread started with its comma text.  Without
// makeAttachments nothing happens.
void SendReportByMail(const QString &subject, const QString &body, const TMakeMailAttachments &makeAttachments,
                      QObject *owner);

// Nothing when attachments is empty; else starts a TSendMailThread.  When it
// has ended, its termination handler runs on the main thread (a warning box
// with the error when the mail was not sent) and then deletes it.  Call on
// the main thread of a running application.
void StartMailThread(const QString &attachments, const QString &recipient, const QString &subject,
                     const QString &body);

// The file names of an attachment comma text (items separated by commas or
// blanks, items holding either in double quotes); empty items are dropped.
QStringList MailAttachmentList(const QString &attachments);

// The message for a mail interface result code: the English texts of 3, 15
// and 21, the "lcMAPI" texts of 1, 2, 5, 8, 9, 10, 11, 12, 14, 18 and 25,
// "Unspecified error" for any other code.
QString MailResultText(int code);

// The folder that holds the per-mail folders (created, owner-only, when
// missing): "orv-mail-<user id>" in the temporary folder.  Raises EOSError
// when it cannot be made or is not the user's own folder.
QString MailFolderRoot();
// Removes the per-mail folders older than one day.
void CleanOldMailFolders();
// A new, empty file named fileName for a report exported for a mail, where
// only the user can read it: in a new per-mail folder (a name nobody can
// guess) under MailFolderRoot, created exclusively with mode 0600.  A mail
// thread sends it from there.  Raises EOSError when it cannot be made.
QString NewMailAttachment(const QString &fileName);
// After a writer that may have replaced the file: readable by the user
// alone again.
void KeepMailAttachmentPrivate(const QString &file);

// The mail threads not yet finished.
int RunningMailThreads();

class TSendMailThread : public QThread
{
public:
    TSendMailThread(const QString &attachments, const QString &recipient, const QString &subject,
                    const QString &body, std::shared_ptr<orvwin::IMailComposer> composer);
    ~TSendMailThread() override;

    const QString Subject, Body, Attachments, Recipient;

    // After the thread ended: the composer's result code, and the message of
    // an error raised on the thread (empty when none).
    int Result() const { return result_; }
    QString ErrorMessage() const { return errorMessage_; }

protected:
    void run() override;

private:
    std::shared_ptr<orvwin::IMailComposer> composer_;
    int result_ = 0;
    QString errorMessage_;
};
