/*
 * Runs the start-up and release routines of this library's units as two fixed lists. The
 * expression core is set up before the rest and released after them, so the routines in between
 * run while it exists. The release list is no exact mirror of the start: the lookup data goes
 * first although the lookups start second.
 */
#include "orv_lib/proto/protostartup.h"

#include "orv_lib/expr/exprstartup.h"
#include "orv_lib/proto/blocks.h"
#include "orv_lib/proto/directory/addirectory.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/lists/codekeys.h"
#include "orv_lib/proto/lists/datareload.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/lists/reassignqueries.h"

void InitProtoCore()
{
    InitExprCore();
    InitDBLookupUnit();
    InitPowerDBGridUnit();
    InitDirectoryUsersUnit();
    RegisterDurationDataModule();
    InstallDurationSqlMacro();
    InitMaskDateUnit();
    RegisterGridOperatorModule();
    InitXmlConfigEngine();
    RegisterDMBlocksModule();
}

void FinalizeProtoCore()
{
    FinalizeDBLookupData();
    FreeReloadDataList();
    FreeCodeKeyHandlerList();
    FreeDurationData();
    FreeDMBlocks();
    FreeReassignQueriesCache();
    FinalizeExprCore();
}
