// Faultlens: shows an error report (.erf) and lets the user mark it up and
// save it.  "faultlens <file> [d]" opens a report at start ("d" deletes the
// file once it was read); "faultlens /REG" registers the report file type.  With FAULTLENS_SILENT set the program runs
// without a user: dialogs take their default answers, errors and messages
// go to the standard error stream, and the program ends once the command
// line was handled instead of waiting for a user.
#include "tools/faultlens/ui/mainform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/usage.h"
#include "orv_lib/common/ui/forms/startupui.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnstartup.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>

namespace faultlens_main_cpp {

const char *const Usage =
    "usage: faultlens [<report.erf> [d]] | faultlens /REG\n"
    "  <report.erf>  open this error report at start\n"
    "  d             delete the report's file once it was read\n"
    "  /REG          register the .erf file type for the current user, then show the empty window\n"
    "  -h, --help    show this text\n"
    "With FAULTLENS_SILENT set it runs without a user: errors go to standard error, and it ends once\n"
    "its command line was handled.\n"
    "Documentation: docs/programs.md in the source tree.\n";

class TSilentEvent : public TAppEventEmpty
{
public:
    void ShowError(const std::exception &E) override
    {
        const auto *e = dynamic_cast<const Exception *>(&E);
        print(e ? e->Message() : QString::fromUtf8(E.what()));
    }
    void Notify(const QString &Text) override { print(Text); }

private:
    static void print(const QString &Text) { std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData()); }
};

// "Config" beside the program; under the user's data folder when the
// program's folder cannot be written.
QString profileFolder()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Config"));
    const QFileInfo dir(QCoreApplication::applicationDirPath());
    if (QFileInfo(beside).isDir() ? QFileInfo(beside).isWritable() : dir.isWritable())
        return beside + QLatin1Char('/');
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("Config")) +
           QLatin1Char('/');
}

} // namespace faultlens_main_cpp

int main(int argc, char **argv)
{
    if (PrintUsageWhenAsked(argc, argv, faultlens_main_cpp::Usage))
        return 0;
    if (RefuseUnknownWindowOption(QStringLiteral("faultlens"), argc, argv))
        return ExitWrongCommandLine;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Faultlens"));
    const bool silent = qEnvironmentVariableIsSet("FAULTLENS_SILENT");
    int code = 0;
    try {
        InitDbKernelCore(true);
        KrnEnv().UserProfilePath = faultlens_main_cpp::profileFolder();
        KeepHintsShown();
        InitCommonWindows();
        if (silent) {
            TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
            TOrvAppComponentFactory::Instance().SetAppEvent(std::make_shared<faultlens_main_cpp::TSilentEvent>());
        }
        InitMainFormUnit();
        std::unique_ptr<TMainForm> form(CreateForm<TMainForm>());
        if (!silent) {
            form->show();
            code = app.exec();
        }
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        code = 1;
    }
    return code;
}
