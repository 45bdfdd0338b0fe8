#pragma once
// The kernel's error classes and its standard message dialogs.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

// ---------------------------------------------------------------- errors

ORV_DECLARE_EXCEPTION(EDBKernelError, Exception);
// Ends an operation the user (or a check standing for the user) cancelled;
// handlers treat it as a silent abort.
ORV_DECLARE_EXCEPTION(EDBKernelUserAbort, Exception);
ORV_DECLARE_EXCEPTION(EDBKernelCriticalError, Exception);

[[noreturn]] void RaiseDBKernelError(const QString &message);
[[noreturn]] void RaiseDBKernelUserAbort(const QString &message);
[[noreturn]] void RaiseDBKernelCriticalError(const QString &message);

// -------------------------------------------------------------- messages

// Through the application's dialog handler (so silent mode answers them);
// Key, when not empty, makes the answer rememberable.
void ShowErrorMessage(const QString &text, const QString &key = QString());
void ShowWarningMessage(const QString &text, const QString &key = QString());
void ShowInfoMessage(const QString &text, const QString &key = QString());
// Yes and No, Yes the default; true on Yes.
bool AskYesNo(const QString &text, const QString &key = QString());
// Yes and No with the warning icon, No the default; true on Yes.
bool AskYesNoWarning(const QString &text, const QString &key = QString());
