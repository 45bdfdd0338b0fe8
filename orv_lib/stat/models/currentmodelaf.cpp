#include "orv_lib/stat/models/currentmodelaf.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/stat/models/modellist.h"

namespace currentmodelaf_cpp {

const QString kCache = QStringLiteral("StRepPresAF");
const QString kCode = QStringLiteral("AF_CURRENT_SQ_V");
const QString kName = QStringLiteral("AF_CURRENT_SQ_VName");

QString label(const QString &name) { return GetOrvLocalData()->lcRep->GetConstByName(name); }

} // namespace currentmodelaf_cpp

bool TCurrentModelAF::SetCurrentModel(const TModelInfo *Model)
{
    using namespace currentmodelaf_cpp;
    TOrvClientDataSet *cache = GetConstActiveFilters()->GetCache(kCache);
    const bool wasOpen = cache->Active();
    if (!wasOpen && cache->FieldDefs().IndexOf(kCode) < 0) {
        cache->FieldDefs().Add(kCode, ftString, 100);
        cache->FieldDefs().Add(kName, ftString, 120);
    }
    SetConstActiveFilter(cache, kCode, Model ? Model->AFCode : QString(), label(kCode));
    SetConstActiveFilter(cache, kName, Model ? Model->Title : QString(), label(kName));
    return wasOpen;
}

void TCurrentModelAF::ClearCurrentModel()
{
    if (TCustomConstAF *filters = FindConstActiveFilters())
        filters->Remove(currentmodelaf_cpp::kCache);
}
