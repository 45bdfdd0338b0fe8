/*
 * Starts the kernel in a fixed sequence: the environment first, then the common core, and the
 * schema engine last.
 */
#include "orv_lib/dbkernel/base/krnstartup.h"

#include "orv_lib/common/app/startup.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"

void InitDbKernelCore(bool readSettings)
{
    InitEnvironment(readSettings);
    InitCommonCore();
    InitSchemaEngine();
}
