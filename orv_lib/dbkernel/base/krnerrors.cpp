/*
 * Throws the kernel's exceptions from plain functions and shows its messages through one shared
 * helper, which hands text, icon, buttons, default button and key to OrvMessageDlgBtns. The
 * message functions differ only in those arguments, and the two questions reduce the dialog's
 * result to a Boolean.
 */
#include "orv_lib/dbkernel/base/krnerrors.h"

#include "orv_lib/common/app/appfactory.h"

namespace krnerrors_cpp {

// defaultIndex counts from 0 within buttons, so it has to change along with their order.
int dialog(const QString &text, TMsgDlgType type, const TMsgDlgButtons &buttons, int defaultIndex,
           const QString &key)
{
    return OrvMessageDlgBtns(text, type, buttons, defaultIndex, key);
}

} // namespace krnerrors_cpp

// ---------------------------------------------------------------- errors

void RaiseDBKernelError(const QString &message) { throw EDBKernelError(message); }
void RaiseDBKernelUserAbort(const QString &message) { throw EDBKernelUserAbort(message); }
void RaiseDBKernelCriticalError(const QString &message) { throw EDBKernelCriticalError(message); }

// -------------------------------------------------------------- messages

void ShowErrorMessage(const QString &text, const QString &key)
{
    krnerrors_cpp::dialog(text, mtError, {mbOK}, 0, key);
}

void ShowWarningMessage(const QString &text, const QString &key)
{
    krnerrors_cpp::dialog(text, mtWarning, {mbOK}, 0, key);
}

void ShowInfoMessage(const QString &text, const QString &key)
{
    krnerrors_cpp::dialog(text, mtInformation, {mbOK}, 0, key);
}

bool AskYesNo(const QString &text, const QString &key)
{
    // Any result other than Yes counts as a refusal.
    return krnerrors_cpp::dialog(text, mtConfirmation, {mbYes, mbNo}, 0, key) == MsgDlgBtnModalResult(mbYes);
}

// Index 1 selects mbNo, so accepting the default declines the risky action.
bool AskYesNoWarning(const QString &text, const QString &key)
{
    return krnerrors_cpp::dialog(text, mtWarning, {mbYes, mbNo}, 1, key) == MsgDlgBtnModalResult(mbYes);
}
