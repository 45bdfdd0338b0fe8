#pragma once
// The setup program's event sink of window mode: errors in a message box
// and in UpgradeLog.txt, log lines in UpgradeLog.txt, nothing on the
// console.

#include "orv_lib/common/app/appfactory.h"

class TvxSetupEventGUI : public IAppEvent
{
public:
    // A message box with the exception's message, then WriteLog of it.
    void ShowError(const std::exception &E) override;
    // One line in the log file of UpgradeLogFolder() (failures ignored).
    void WriteLog(const QString &Text) override;
    // Window mode has no console.
    void Notify(const QString &Text) override { Q_UNUSED(Text); }
};
