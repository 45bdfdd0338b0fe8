/*
 * Runs the window layer's install functions in a row at start-up and, at the end, frees the spy
 * window first and then the key state.
 */
#include "orv_lib/dbkernel/ui/krnstartupui.h"

#include "orv_lib/dbkernel/ui/frmspy.h"
#include "orv_lib/dbkernel/ui/kerncon.h"
#include "orv_lib/dbkernel/ui/keystate.h"
#include "orv_lib/dbkernel/ui/mainver.h"
#include "orv_lib/dbkernel/ui/metawait.h"
#include "orv_lib/dbkernel/ui/structdialogs.h"

void InitDbKernelWindows()
{
    InstallStructDialogs();
    InstallMetadataWaitWindow();
    InstallKernelWaitWindow();
    InstallSpyWindowHook();
    // Has no effect without an application object.
    InstallKernelKeyState();
    InstallKernConForm();
    InstallMainVerForm();
}

void FinalizeDbKernelWindows()
{
    FreeSpyWindow();
    FreeKernelKeyState();
}
