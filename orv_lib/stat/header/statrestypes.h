#pragma once
// The resource types of the statistic reports: each report kind is a
// resource of its own type (ordinary report Q, batch QQ, batch item QQD) of
// the resource type table.

#include "orv_lib/stat/resources/restypes.h"

class TStatReport;

using TStatResType = TResTypeEntry;

// The type of a report kind (a kind outside 0 to 2 counts as 0).
const TStatResType &StatReportKindResType(int Kind);
// The resource type number of the report's kind: 2, 3 or 4.
int GetStatReportResType(const TStatReport &Report);
