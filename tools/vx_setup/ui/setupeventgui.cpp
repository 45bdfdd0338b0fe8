/*
 * Shows an error in a message box first, then writes the same text to the size-limited upgrade
 * log.
 */
#include "tools/vx_setup/ui/setupeventgui.h"

#include "tools/vx_setup/support/setupsilence.h"

#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/dbkernel/base/krnerrors.h"

namespace setupeventgui_cpp {

// An Exception hands over its text as a QString; the what() of other exceptions is read in the
// local 8-bit encoding.
QString messageOf(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace setupeventgui_cpp

void TvxSetupEventGUI::ShowError(const std::exception &E)
{
    const QString text = setupeventgui_cpp::messageOf(E);
    ShowErrorMessage(text);
    WriteLog(text);
}

void TvxSetupEventGUI::WriteLog(const QString &Text)
{
    WriteLogLine(UpgradeLogFileName(UpgradeLogFolder()), Text, UpgradeLogMaxSize);
}
