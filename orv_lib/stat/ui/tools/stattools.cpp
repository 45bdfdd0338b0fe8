// Registration of the report tools.
#include "orv_lib/stat/ui/tools/stattools.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/tools/execsql.h"
#include "orv_lib/stat/ui/tools/macrolist.h"
#include "orv_lib/stat/ui/tools/statview.h"
#include "orv_lib/stat/ui/tools/tablesetup.h"

// Plugs the report tools into the hooks of the catalogue and the designer, so that those can open
// them without depending on their classes; UnregisterStatTools empties the same hooks.
void RegisterStatTools()
{
    StatListTools().Tables = [](TDBAccess *Access, QWidget *Owner) { TStatTableSetupDlg::ExecuteModal(Access, Owner); };
    StatListTools().Macros = [](TDBAccess *Access, QWidget *Owner) { TfMacroList::Execute(Access, Owner); };
    StatListTools().Script = [](TDBAccess *Access, QWidget *Owner) { TfExecSQL::Execute(Access, Owner); };
    StatQueryViewDialog() = &ShowStatViewDialog;
    // The insert menus' "Настройка..." (offered to administrators only) on
    // the program's connection.
    TfStatQueryWindow::InsertPickers().SetupMacros = [] {
        // The default connection is looked up when the hook is called, not at registration, so it
        // may be set later; without one the call does nothing.
        if (TDBAccess *access = TDBAccess::GetDefaultDBAccess())
            TfMacroList::Execute(access);
    };
}

// Has to match RegisterStatTools: a hook added there needs its reset here.
void UnregisterStatTools()
{
    StatListTools().Tables = nullptr;
    StatListTools().Macros = nullptr;
    StatListTools().Script = nullptr;
    StatQueryViewDialog() = nullptr;
    TfStatQueryWindow::InsertPickers().SetupMacros = nullptr;
}
