/*
 * Runs the windowing set-up steps one after another, dialogs first, editor last, on each call.
 */
#include "orv_lib/common/ui/forms/startupui.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/forms/msgdlg.h"
#include "orv_lib/common/ui/lang/langstoreedit.h"

void InitCommonWindows()
{
    InitOrvMessageDialogs();
    InstallFormTranslation();
    InstallLangStoreEditor();
}
