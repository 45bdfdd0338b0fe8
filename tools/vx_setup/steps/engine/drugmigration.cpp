// The drug units from the old drug cache: the migration and the body of
// the step that runs it with its log file.
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "orv_lib/platform/rtl/classes.h"

void TdmMedicine::MigrateDrugsFromOldDrugsCache(TStringList &Log) { Log.Clear(); }

void TdmMedicine::UpgradeDrugsMeds() {}
