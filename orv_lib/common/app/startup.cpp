/*
 * Sets the interface language first, then the data field helpers.
 */
#include "orv_lib/common/app/startup.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/interlang.h"

void InitCommonCore()
{
    InitCurrentLanguage();
    InitDataFieldHelpers();
}
