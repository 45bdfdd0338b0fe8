#include "orv_lib/stat/header/statrestypes.h"

#include "orv_lib/proto/lists/statquery.h"

const TStatResType &StatReportKindResType(int Kind)
{
    return ResTypeEntry(rtStatReport + (Kind >= 0 && Kind <= 2 ? Kind : 0));
}

int GetStatReportResType(const TStatReport &Report) { return StatReportKindResType(Report.Kind).Number; }
