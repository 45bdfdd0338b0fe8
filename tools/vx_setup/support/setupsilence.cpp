#include "setupsilence.h"

#include "tools/vx_setup/support/setupvalues.h"

#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <QtCore/QStringConverter>

#include <fcntl.h>
#include <unistd.h>

namespace setupsilence_cpp {

void notifyDialog(const QString &Msg, const QString &Caption)
{
    TOrvAppComponentFactory::Instance().GetAppEvent()->Notify(
        Format(QStringLiteral("Dialog: message - %s; defaultButton - %s"), Msg, Caption));
}

QString exceptionMessage(const std::exception &E)
{
    if (auto *e = dynamic_cast<const Exception *>(&E))
        return e->Message();
    return QString::fromLocal8Bit(E.what());
}

} // namespace setupsilence_cpp

QString UpgradeLogFileName(const QString &DatabaseFolder)
{
    if (DatabaseFolder.isEmpty())
        return QStringLiteral("/UpgradeLog.txt");
    return IncludeTrailingPathDelimiter(DatabaseFolder) + QStringLiteral("UpgradeLog.txt");
}

QString UpgradeLogFolder()
{
    if (!SetupDatabaseFolder.isEmpty()) {
        thread_local QString from, resolved;
        if (SetupDatabaseFolder == from)
            return resolved;
        const QString local = orvwin::LocalPath(SetupDatabaseFolder);
        if (QFileInfo(local).isDir()) {
            from = SetupDatabaseFolder;
            resolved = local;
        }
        return local;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return data;
}

// ------------------------------------------------------------ TAppDialogSilence

int TAppDialogSilence::AnswerIndex(const QString &Msg, const QStringList &Buttons, int DefaultIndex)
{
    QString caption = DefaultIndex >= 0 && DefaultIndex < Buttons.size() ? Buttons[DefaultIndex] : QString();
    setupsilence_cpp::notifyDialog(Msg, caption);
    return DefaultIndex;
}

int TAppDialogSilence::AnswerButton(const QString &Msg, const TMsgDlgButtons &Buttons, int DefaultIndex)
{
    QString caption;
    if (DefaultIndex >= 0 && DefaultIndex < Buttons.size())
        caption = GetMsgDlgButtonCaption(int(Buttons[DefaultIndex]));
    setupsilence_cpp::notifyDialog(Msg, caption);
    return MsgDlgBtnToModalResult(Buttons, DefaultIndex);
}

int TAppDialogSilence::Show(TAppDialogRequest &Request)
{
    LastMessage = Request.Msg;
    if (Request.StandardButtons())
        return AnswerButton(Request.Msg, Request.Buttons, Request.DefaultIndex);
    return AnswerIndex(Request.Msg, Request.Captions, Request.DefaultIndex);
}

// --------------------------------------------------------- TvxSetupEventSilence

TvxSetupEventSilence::TvxSetupEventSilence(std::function<QString()> DatabaseFolder, int Output)
    : databaseFolder_(std::move(DatabaseFolder)), output_(Output)
{
    if (output_ >= 0 && ::fcntl(output_, F_GETFD) == -1)
        output_ = -1;
}

void TvxSetupEventSilence::ShowError(const std::exception &E)
{
    WriteLog(QStringLiteral("Error: ") + setupsilence_cpp::exceptionMessage(E));
}

void TvxSetupEventSilence::WriteLog(const QString &Text)
{
    QString folder = databaseFolder_ ? databaseFolder_() : QString();
    log_.Write(UpgradeLogFileName(folder), Text, UpgradeLogMaxSize);
    Notify(Text);
}

void TvxSetupEventSilence::Notify(const QString &Text)
{
    if (Text.isEmpty() || output_ < 0)
        return;
    // The console's code page is the locale's encoding.
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(Text + QStringLiteral("\r\n"));
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(output_, p, size_t(left));
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
}
