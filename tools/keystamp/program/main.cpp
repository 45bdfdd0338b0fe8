// Keystamp: gives every row of every table of METATABLE a GUID in KRN_GUID
// (or clears it), in batches, then creates the unique index on it.  The
// user types the password and presses Start.  With KEYSTAMP_SILENT set the
// program runs without a user: it starts at once, dialogs take their
// default answers and go to the standard error stream, and it ends when
// the run ends (exit code 1 after a failure).  With ORV_SCREENSHOT_DIR set
// it saves pictures of its window there (keystamp.png, keystamp_running.png).
#include "tools/keystamp/ui/mainform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/msgdlg.h"
#include "orv_lib/common/sys/usage.h"
#include "orv_lib/common/ui/forms/startupui.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnstartup.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <memory>

namespace keystamp_main_cpp {

const char *const Usage =
    "usage: keystamp\n"
    "  -h, --help  show this text\n"
    "The window asks for the password; Start fills (or clears) KRN_GUID of every table of METATABLE.\n"
    "The connection comes from the Varnodex.ini beside the program or from its keystamp.ini.\n"
    "With KEYSTAMP_SILENT set it presses Start itself and ends with the run (exit code 1 after an error).\n"
    "Documentation: docs/programs.md in the source tree.\n";

class TSilentEvent : public TAppEventEmpty
{
public:
    void ShowError(const std::exception &E) override
    {
        const auto *e = dynamic_cast<const Exception *>(&E);
        print(e ? e->Message() : QString::fromUtf8(E.what()));
        failed = true;
    }
    void Notify(const QString &Text) override { print(Text); }
    static void print(const QString &Text) { std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData()); }
    bool failed = false;
};

// Answers every dialog with its default button and writes its text.
class TSilentDialog : public IAppDialog
{
public:
    int Show(TAppDialogRequest &r) override
    {
        TSilentEvent::print(r.Msg);
        if (r.DlgType == mtError)
            failed = true;
        return MsgDlgBtnModalResult(r.Buttons.contains(mbYes) ? mbYes : mbOK);
    }
    bool failed = false;
};

} // namespace keystamp_main_cpp

int main(int argc, char **argv)
{
    if (PrintUsageWhenAsked(argc, argv, keystamp_main_cpp::Usage))
        return 0;
    if (RefuseUnknownWindowOption(QStringLiteral("keystamp"), argc, argv))
        return ExitWrongCommandLine;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keystamp"));
    const bool silent = qEnvironmentVariableIsSet("KEYSTAMP_SILENT");
    const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    int code = 0;
    try {
        InitDbKernelCore(false);
        InitCommonWindows();
        auto dialog = std::make_shared<keystamp_main_cpp::TSilentDialog>();
        if (silent) {
            TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
            TOrvAppComponentFactory::Instance().SetAppEvent(std::make_shared<keystamp_main_cpp::TSilentEvent>());
            TOrvAppComponentFactory::Instance().SetDialog(dialog);
        }
        InitKeystampMainForm();
        std::unique_ptr<TMainForm> form(CreateForm<TMainForm>());
        if (!shots.isEmpty()) {
            bool taken = false;
            form->OnProgressShown = [&] {
                if (!taken && form->Running() && form->pbRecords->value() > 0) {
                    taken = true;
                    form->grab().save(QDir(shots).filePath(QStringLiteral("keystamp_running.png")));
                }
            };
        }
        form->show();
        if (!shots.isEmpty())
            QTimer::singleShot(300, form.get(), [&] { form->grab().save(QDir(shots).filePath(QStringLiteral("keystamp.png"))); });
        if (silent) {
            QTimer::singleShot(400, form.get(), [&] {
                form->bStart->click();
                QCoreApplication::exit(dialog->failed ? 1 : 0);
            });
        }
        code = app.exec();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        code = 1;
    }
    return code;
}
