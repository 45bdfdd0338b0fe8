#pragma once
// The drill-down bindings of a report definition: for every result field
// that opens another report, the target and the parameter state the target
// opens with.  The processor reads and writes them in the definition file
// ("DRILLDOWN <alias> <section>" sections beside the field lines) and the
// generator copies them into the report header, where lists and runs find
// them.

#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/resources/resources.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TfStatQuery;
class TIniFileFake;

// The sections of a parameter state into an INI file: each becomes the
// section named prefix + its name, erased first, then its lines in order.
void WriteParamStateSections(TIniFileFake &Ini, const QString &Prefix, const TParamStateSections &State);
// Each section of the state receives the lines of its INI section.
void ReadParamStateSections(TIniFileFake &Ini, const QString &Prefix, TParamStateSections &State);
// Erases the five INI sections of a prefix.
void EraseParamStateSections(TIniFileFake &Ini, const QString &Prefix);

// A binding from a select row: FieldName from ALIAS, ReportName from
// DRILLDOWN_STAT, a batch when DRILLDOWN_REPORT_KIND is B, Kind 2 for
// DRILLDOWN_KIND T, 1 for R, else 0.
void FillDrilldownFromRow(TStatDrilldown &Field, TDataSet *Row);

// The bindings by field alias (aliases ignore case).
class TStatDrilldownParams
{
public:
    TStatDrilldownParams() = default;
    TStatDrilldownParams(const TStatDrilldownParams &Other) { *this = Other; }
    TStatDrilldownParams &operator=(const TStatDrilldownParams &Other);

    int Count() const { return int(fields_.size()); }
    TStatDrilldown *Field(int Index) const { return fields_.at(size_t(Index)).get(); }
    TStatDrilldown *FindField(const QString &Alias) const;
    TStatDrilldown *GetOrAddField(const QString &Alias);
    void RemoveField(const QString &Alias);
    void Clear() { fields_.clear(); }
    // A copy of every binding, in order (what the header carries).
    QList<TStatDrilldown> ToList() const;

private:
    std::vector<std::unique_ptr<TStatDrilldown>> fields_;
};

class TDrilldownStatProcessor : public TDrilldownBaseProcessor
{
public:
    explicit TDrilldownStatProcessor(TfStatQuery *Holder) : holder_(Holder) {}

    void Initialize() override {}
    void Finalize() override {}
    TStatDrilldownParams *GetDrilldownParams() override { return &params_; }
    // Clears the bindings, then one for every field or expression row with
    // a target, filled from the row and its sections.
    void LoadDrilldownParams(TIniFileFake *Ini) override;
    // The sections of every field or expression row that has a binding,
    // each erased first; in the main query a row without one has its
    // sections erased, so that a binding made again later does not find an
    // old state (a subquery, whose aliases share the file's section names,
    // leaves them alone).
    void SaveDrilldownParams(TIniFileFake *Ini) override;
    TStatDrilldown *AddDrilldownFieldParams(const QString &Alias) override { return params_.GetOrAddField(Alias); }
    TStatDrilldown *FindDrilldownFieldParams(const QString &Alias) override { return params_.FindField(Alias); }
    void DeleteDrilldownFieldParams(const QString &Alias) override { params_.RemoveField(Alias); }
    // The binding must exist ("TDrilldownStatProcessor.EditDrilldownLinkParams(%s)
    // - params weren't found by key") and have a target ("... - no report
    // file is set for this key"); then the binding window edits it through
    // the editor the window library registers (EDBKernelError when none is).
    void EditDrilldownLinkParams(const QString &Alias) override;

    // The section prefix of a field: "DRILLDOWN ", the alias and a blank.
    static QString SectionPrefix(const QString &Alias);

    using TLinkEditor = std::function<void(TfStatQuery &Holder, TStatDrilldown &Binding)>;
    static void SetLinkEditor(const TLinkEditor &Editor);

private:
    TfStatQuery *holder_;
    TStatDrilldownParams params_;
};
