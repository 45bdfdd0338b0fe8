#pragma once
// The setup program's silent dialog handler and silent event sink, which
// it installs through the application component factory when it runs with
// -silence: every message dialog is written to the console with its
// default button, and that button is the answer; log lines go to
// UpgradeLog.txt in the database folder and to the console.

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/logfile.h"

#include <functional>

// Name of the setup program's log file in the database folder.
QString UpgradeLogFileName(const QString &DatabaseFolder);
// The folder of the log file: the database folder of the run
// (SetupDatabaseFolder), before one is known the user's data folder.  A
// database folder that exists is looked up once (LocalPath), not for every
// line.
QString UpgradeLogFolder();
// Size above which the log file is moved aside before the next line.
constexpr qint64 UpgradeLogMaxSize = 1000000;

// Answers every dialog with its default button.  Each operation first
// writes "Dialog: message - %s; defaultButton - %s" (the message and the
// default button's caption) through the factory's event sink's Notify.
// Output arguments are left as they are; remembered choices are not
// consulted.
class TAppDialogSilence : public IAppDialog
{
public:
    int Show(TAppDialogRequest &Request) override;

    // The message of the last dialog answered: a refusal of the silent run
    // says why with it.
    QString LastMessage;

private:
    int AnswerIndex(const QString &Msg, const QStringList &Buttons, int DefaultIndex);
    int AnswerButton(const QString &Msg, const TMsgDlgButtons &Buttons, int DefaultIndex);
};

// The silent event sink: the log file and the console.
class TvxSetupEventSilence : public IAppEvent
{
public:
    // DatabaseFolder gives the folder of the log file when a line is
    // written (empty while none is known).  Output is the standard output
    // descriptor, taken at construction; -1 or a closed descriptor means
    // there is no console.
    explicit TvxSetupEventSilence(std::function<QString()> DatabaseFolder, int Output = 1);

    // WriteLog of "Error: " + the exception's message.
    void ShowError(const std::exception &E) override;
    // One line in the log file (failures ignored), then Notify of the text.
    // The file stays open between lines, each line written through.
    void WriteLog(const QString &Text) override;
    // The text and CR LF to the console in the console's encoding, in one
    // write; nothing for an empty text or without a console.
    void Notify(const QString &Text) override;

private:
    std::function<QString()> databaseFolder_;
    int output_;
    TLogFileAppender log_;
};
