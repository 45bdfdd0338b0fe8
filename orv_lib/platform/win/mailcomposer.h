#pragma once
// Handing a mail to the user's mail program: a compose window opened with the
// subject, the body, the recipient and the attachment files filled in.  The
// result codes are the mail interface's own (0 done, 1 user abort, 2 failure,
// 11 attachment not found, 12 attachment cannot be opened, 25 invalid
// recipient, ...); -1 means there is no mail program to hand the mail to.
//
// The default composer runs xdg-email; a program (or a test) may install
// another.  A composer is called on worker threads, several at once.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace orvwin {

struct TMailMessage {
    QString Subject;
    QString Body;
    // One address or empty (the user fills it in).
    QString Recipient;
    // Paths of the files to attach.
    QStringList Attachments;
};

// Result codes used by the composers of this layer.
constexpr int MailResultSuccess = 0;
constexpr int MailResultNoMailProgram = -1;
constexpr int MailResultFailure = 2;
constexpr int MailResultAttachmentNotFound = 11;
constexpr int MailResultAttachmentOpenFailure = 12;
constexpr int MailResultInvalidRecipients = 25;

class IMailComposer
{
public:
    virtual ~IMailComposer() = default;
    // Opens the compose window; returns a result code.  Thread-safe.
    virtual int Compose(const TMailMessage &message) = 0;
};

// Runs the program (xdg-email unless another is given, looked up on PATH
// when the name holds no folder) with --utf8, --subject, --body, one --attach
// per file and the recipient, as an argument list (never through a shell),
// and waits for it: exit code 0 gives 0, a program that is missing or cannot
// start gives -1, a crash or any other exit code gives 2.  Before running it
// checks the input: a recipient that is not one plain address gives 25 (so no
// text can pass for an option or carry further mail fields), an attachment
// that is not an existing file gives 11, one that cannot be read 12.
// Attachments are passed as absolute paths.
class TXdgMailComposer : public IMailComposer
{
public:
    explicit TXdgMailComposer(const QString &program = QStringLiteral("xdg-email"));
    int Compose(const TMailMessage &message) override;

    // The argument list for a checked message.
    static QStringList Arguments(const TMailMessage &message);
    // True for one plain address (local@domain, no blanks, no option dash).
    static bool IsPlainAddress(const QString &address);

private:
    QString program_;
};

// The process's composer: the installed one, else a TXdgMailComposer.
std::shared_ptr<IMailComposer> MailComposer();
// Installs a composer; empty restores the default.
void SetMailComposer(std::shared_ptr<IMailComposer> composer);

} // namespace orvwin
