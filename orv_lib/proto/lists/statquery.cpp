// The registered statistic query designer and report data storage.
#include "orv_lib/proto/lists/statquery.h"

namespace statquery_cpp {

// Process-wide state behind the registration functions below. The designer is owned here, while
// the storage is a plain pointer whose owner must unregister it before destroying it.
struct TRegistry
{
    TStatQueryDesignerMaker Maker;
    std::unique_ptr<IStatQueryDesigner> Designer;
    IStatReportsDataStorage *Storage = nullptr;
};

// The record is built on the first call, so registering from another unit's static initializer
// works whatever order the units initialize in.
TRegistry &registry()
{
    static TRegistry r;
    return r;
}

// The order matters: StatFilterListColumns takes the first 46 entries, which end at CONV. A column
// inserted before that point pushes CONV out of the lists' filter description unless the constant
// grows too. Only string columns carry a size; the others hold 0.
constexpr TStatFilterColumn kFilterColumns[] = {
    {"SHOW", ftBoolean, 0},          {"FILTER_ID", ftInteger, 0},      {"GROUP_ID", ftInteger, 0},
    {"SUB_ID", ftInteger, 0},        {"SGROUP_ID", ftInteger, 0},      {"GROUP_TITLE", ftString, 150},
    {"SUB_TITLE", ftString, 150},    {"SGROUP_TITLE", ftString, 150},  {"TITLE", ftString, 150},
    {"TABLE_ALIAS", ftString, 30},   {"REQUEST", ftInteger, 0},        {"FILTER_LIST", ftMemo, 0},
    {"FILTER_KIND", ftString, 1},    {"FID", ftInteger, 0},            {"FILTER_SOURCE", ftString, 1},
    {"PRM_NAME", ftString, 30},      {"REFERENCE", ftString, 255},     {"TYPE", ftString, 1},
    {"F1", ftString, 5},             {"OP_CTRL", ftInteger, 0},        {"F2", ftString, 5},
    {"TABLE_NAME", ftString, 30},    {"NAME", ftString, 30},           {"CTRL", ftInteger, 0},
    {"LOOKUP_TABLE", ftString, 30},  {"ALIAS", ftString, 30},          {"GLOBAL", ftBoolean, 0},
    {"HIDDEN", ftBoolean, 0},        {"IN_TYPE", ftString, 1},         {"GLOBAL_ID", ftInteger, 0},
    {"ORDER", ftInteger, 0},         {"IN1", ftInteger, 0},            {"IN2", ftInteger, 0},
    {"DEF_VALUE", ftString, 15},     {"FTYPE", ftString, 1},           {"EXPR", ftMemo, 0},
    {"USE_TIME", ftBoolean, 0},      {"SPLIT_CTRL", ftInteger, 0},     {"YEAR4", ftBoolean, 0},
    {"AGGREGATE", ftBoolean, 0},     {"AF_BTN", ftInteger, 0},         {"AF_LIST1", ftInteger, 0},
    {"AF_LIST2", ftInteger, 0},      {"AF_EXISTS", ftBoolean, 0},      {"REQUIRED", ftBoolean, 0},
    {"CONV", ftBoolean, 0},          {"DOC_FILE", ftString, 255},      {"DEF_FILTER_KIND", ftString, 1},
    {"BASE_FILTER", ftBoolean, 0},   {"USE_IN_JOIN", ftBoolean, 0},    {"CLASS_ID", ftInteger, 0},
    {"LEVEL", ftInteger, 0},         {"DATA_SUBSET_CODE", ftString, 50},
    {"ExcludeFromMasterFilters", ftBoolean, 0},
};

} // namespace statquery_cpp

std::span<const TStatFilterColumn> StatFilterColumns() { return statquery_cpp::kFilterColumns; }

// Destroys the designer made by the previous maker, so pointers handed out earlier by
// GetStatQueryDesigner end here. The next request builds one with the new maker.
void RegisterStatQueryDesigner(const TStatQueryDesignerMaker &maker)
{
    statquery_cpp::TRegistry &r = statquery_cpp::registry();
    r.Designer.reset();
    r.Maker = maker;
}

// A maker that returns an empty pointer is asked again on the next call, since only a made
// designer is kept.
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

// A replaced option keeps its position and its first spelling: setting "show_modal" after
// "SHOW_MODAL" changes the values only.
void TDrilldownReportRunParams::SetOption(const QString &Name, const QStringList &Values)
{
    for (TDrilldownOption &o : Options)
        if (o.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            o.Values = Values;
            return;
        }
    Options.append(TDrilldownOption{Name, Values});
}

// Comparison of states goes through this list in order, so two states with the same sections in a
// different order are unequal.
TParamStateSections::TParamStateSections()
{
    for (const char *name : {"PARAMS", "OPERATORS", "SPLIT", "MANUAL_FILTER", "COMPOSED_FILTER"})
        Sections.append(TParamStateSection{QString::fromLatin1(name), {}});
}

// The result points into Sections, so it must not be held across a change of that list, such as a
// Merge that adds a section.
QStringList *TParamStateSections::Find(const QString &Name)
{
    for (TParamStateSection &s : Sections)
        if (s.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &s.Lines;
    return nullptr;
}

const QStringList *TParamStateSections::Find(const QString &Name) const
{
    // The cast is sound because the other overload only reads, and the result becomes const again
    // on return.
    return const_cast<TParamStateSections *>(this)->Find(Name);
}

// Lines are replaced whole, not joined by name. An empty section in Source therefore empties its
// counterpart here, and merging a newly made state clears all five standard sections.
void TParamStateSections::Merge(const TParamStateSections &Source)
{
    for (const TParamStateSection &s : Source.Sections) {
        if (QStringList *lines = Find(s.Name))
            *lines = s.Lines;
        else
            Sections.append(s);
    }
}

const TStatDrilldown *TStatReport::FindDrilldown(const QString &FieldName) const
{
    for (const TStatDrilldown &d : Drilldowns)
        if (d.FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}
