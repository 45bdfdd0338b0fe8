#include "orv_lib/proto/protostartup.h"

#include "orv_lib/proto/directory/addirectory.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/powerdbgrid.h"

void InitProtoCore()
{
    InitDBLookupUnit();
    InitPowerDBGridUnit();
    InitDirectoryUsersUnit();
    InstallDurationSqlMacro();
}

void FinalizeProtoCore() { FinalizeDBLookupData(); }
