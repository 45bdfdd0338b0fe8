#include "orv_lib/stat/header/statrestypes.h"

#include "orv_lib/proto/lists/statquery.h"

namespace statrestypes_cpp {

// By report kind.
const TStatResType kTypes[] = {
    {2, "Q", "Стат.запрос"},
    {3, "QQ", "Пакетный запрос"},
    {4, "QQD", "Деталь пакетного запроса"},
};

} // namespace statrestypes_cpp

const TStatResType &StatReportKindResType(int Kind)
{
    return statrestypes_cpp::kTypes[Kind >= 0 && Kind <= 2 ? Kind : 0];
}

int GetStatReportResType(const TStatReport &Report) { return StatReportKindResType(Report.Kind).Number; }
