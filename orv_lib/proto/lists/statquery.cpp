// The registered statistic query designer and report data storage.
#include "orv_lib/proto/lists/statquery.h"

namespace statquery_cpp {

struct TRegistry
{
    TStatQueryDesignerMaker Maker;
    std::unique_ptr<IStatQueryDesigner> Designer;
    IStatReportsDataStorage *Storage = nullptr;
};

TRegistry &registry()
{
    static TRegistry r;
    return r;
}

} // namespace statquery_cpp

void RegisterStatQueryDesigner(const TStatQueryDesignerMaker &maker)
{
    statquery_cpp::TRegistry &r = statquery_cpp::registry();
    r.Designer.reset();
    r.Maker = maker;
}

IStatQueryDesigner *GetStatQueryDesigner()
{
    statquery_cpp::TRegistry &r = statquery_cpp::registry();
    if (!r.Designer && r.Maker)
        r.Designer = r.Maker();
    return r.Designer.get();
}

void RegisterStatReportsDataStorage(IStatReportsDataStorage *storage) { statquery_cpp::registry().Storage = storage; }
IStatReportsDataStorage *GetStatReportsDataStorage() { return statquery_cpp::registry().Storage; }
