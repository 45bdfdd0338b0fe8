#include "orv_lib/proto/ui/protostartupui.h"

#include "orv_lib/proto/ui/activedsres.h"
#include "orv_lib/proto/ui/cfgdialog.h"
#include "orv_lib/proto/ui/cfglinks.h"
#include "orv_lib/proto/ui/cfgvalctrls.h"
#include "orv_lib/proto/ui/dblookup.h"
#include "orv_lib/proto/ui/dockforms.h"
#include "orv_lib/proto/ui/taskpanel.h"

void InitProtoWindows()
{
    InitDBLookupControls();
    InitActiveDsUnit();
    InstallCfgFolderDialog();
    InstallCfgValueControls();
    InstallConfigDialog();
    InstallTaskPanel();
    InstallDocking();
}

void FinalizeProtoWindows()
{
    FinalizeActiveDsUnit();
    FreeTaskPanel();
}
