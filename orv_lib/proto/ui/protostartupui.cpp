/*
 * Runs the start-up and the clean-up of the library's windows as two fixed lists of calls.
 * InitProtoWindows sets up lookups, form classes, dialogs, grid hooks and the replication and
 * rights editors, then fills function hooks through which lower layers reach windows they do not
 * include themselves. FinalizeProtoWindows releases what some of those parts keep for the whole
 * run. The hooks are plain function values behind accessors that return references, so setting one
 * is an assignment to the result of a call.
 */
#include "orv_lib/proto/ui/protostartupui.h"

#include "orv_lib/proto/ui/directory/activedsres.h"
#include "orv_lib/proto/ui/controls/durationpicker.h"
#include "orv_lib/proto/ui/controls/enablehandlers.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/controls/keynav.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"
#include "orv_lib/proto/ui/config/cfglinks.h"
#include "orv_lib/proto/ui/config/cfgvalctrls.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/dock/dockforms.h"
#include "orv_lib/proto/ui/forms/taskpanel.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/ui/lists/listcommands.h"
#include "orv_lib/proto/ui/editors/custerrmsg.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/gridoperator/gridconfig.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/treeform.h"
#include "orv_lib/proto/ui/documents/docform.h"
#include "orv_lib/proto/ui/documents/doctreeform.h"
#include "orv_lib/proto/ui/panels/withgloss.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/panels/fieldlayouteditor.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/repl/repleditors.h"
#include "orv_lib/proto/ui/rights/rteditform.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/proto/ui/lists/windowswitcher.h"
#include "orv_lib/proto/lists/repldata.h"
#include "orv_lib/proto/ui/main/protomain.h"

void InitProtoWindows()
{
    InitDBLookupControls();
    InitActiveDsUnit();
    InstallCfgFolderDialog();
    InstallCfgValueControls();
    InstallConfigDialog();
    InstallTaskPanel();
    InstallDocking();
    InstallWithGlossForm();
    InstallListForm();
    InstallTreeForm();
    InstallDocForm();
    InstallDocTreeForm();
    InstallDBEditForm();
    InstallEditorRegistry();
    InstallCustomErrorMessageEditor();
    RegisterGridConfigDialog();
    InstallFieldLayoutEditor();
    InitControlKeyNavigation();
    InitValueControls();
    InstallLangFieldEditor();
    InitPowerDBGridWindows();
    InstallGridPropsHooks();
    InstallEnableControlHandlers();
    // Assigned without a test, so it replaces whatever was there before. The user chooser and the
    // grid report hook below are set only while empty: a program that installs its own before
    // calling InitProtoWindows keeps it.
    DBDataLookupSettingsName() = GetLookupSettingsName;
    InstallTablePicker();
    // The user buttons' "add user" picks a record of the users' table.
    if (!UserBtnServices().ChooseUserId)
        UserBtnServices().ChooseUserId = ChooseUserFromList;
    InstallReplicationEditors();
    RegisterReplicationEditors();
    InstallRightsEditors();
    InstallSearchDateEdit();
    InstallWindowSwitcherKeys();
    InstallProtoMain();
    InstallReportLinkServices();
    // A list prints its grid as a report through the statistic reports.
    if (!ListGridReportHook())
        ListGridReportHook() = RunGridReportModal;
}

// Counterpart of InitProtoWindows for the parts that have something to give back; the other
// Install calls have no partner here. A new part that holds shared windows or data for the whole
// run needs its release added to this list.
void FinalizeProtoWindows()
{
    FinalizeActiveDsUnit();
    FinalizeReportLinks();
    FreeTaskPanel();
    FinalizeControlKeyNavigation();
    FreeChooseDurationMenu();
    FreeTablePicker();
    FreeLookupDataModules();
}
