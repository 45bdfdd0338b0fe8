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

bool TDrilldownReportRunParams::HasOption(const QString &Name) const
{
    for (const TDrilldownOption &o : Options)
        if (o.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TDrilldownReportRunParams::SetOption(const QString &Name, const QStringList &Values)
{
    for (TDrilldownOption &o : Options)
        if (o.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            o.Values = Values;
            return;
        }
    Options.append(TDrilldownOption{Name, Values});
}

const TStatDrilldown *TStatReport::FindDrilldown(const QString &FieldName) const
{
    for (const TStatDrilldown &d : Drilldowns)
        if (d.FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}
