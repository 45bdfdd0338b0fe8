#include "orv_lib/proto/protostartup.h"

#include "orv_lib/proto/addirectory.h"
#include "orv_lib/proto/dblookup.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/lookupdata.h"
#include "orv_lib/proto/powerdbgrid.h"

void InitProtoCore()
{
    InitDBLookupUnit();
    InitPowerDBGridUnit();
    InitDirectoryUsersUnit();
    InstallDurationSqlMacro();
}

void FinalizeProtoCore() { FinalizeDBLookupData(); }
