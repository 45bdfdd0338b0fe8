#pragma once
// The run of a drill-down: the target report of a result field's binding
// opens, run at once, with the binding's parameter state, and its
// parameter form takes the values of the source row as constant active
// filters.  The opening goes through an opener (the report catalogue's
// open operation, which the window library hands in), so that the runner
// works without windows.

#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/statreports.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class TDataSet;
class TDBAccess;

// The settings of one result field's drill-down.
using TStatDrilldownFieldParams = TStatDrilldown;

class TDrilldownReportRunner
{
public:
    // Opens a report as IStatReports::OpenStatReport does.
    using TOpener = std::function<void(TDBAccess *Access, TStatReport *Report, bool ShowOnly, int Mode,
                                       int AccessLevel, const TOpenReportExtParams *Params,
                                       const TStatDrilldownHook &Hook)>;
    explicit TDrilldownReportRunner(TOpener Opener) : opener_(std::move(Opener)) {}

    // Keeps a copy of the binding and the two references.
    void Bind(const TStatDrilldownFieldParams &Field, TDataSet *Source, const TStatReport *SourceReport);
    // The connection of the source's request; nullptr without a source.
    TDBAccess *GetAccess() const;
    // Opens the target: false (nothing opens) without a binding, a target
    // or a connection; otherwise true once the open returned.  A target
    // name that leaves the report folder raises an error naming it.
    bool Run();
    // The fill procedure of the run: for every field of the source (not a
    // cache's change-log column), a
    // constant active filter "<source name>.<field>" titled "<source
    // title>.<display label>" holding the field's value, handed to Add with
    // the table its value stands for and the field's select expression.
    void FillParams(const TActiveFilterAdd &Add, QObject *ParamForm);

    // The target's full file name: the shared report folder of its kind
    // followed by its name, which must stay inside that folder.
    static QString TargetFileName(const TStatDrilldownFieldParams &Field);
    // The result kind the target opens with as the opener takes it: -1 its
    // own (always for a batch), 0 report, 1 grid.
    static int RequestedResultKind(const TStatDrilldownFieldParams &Field);

    // Given to the opener (run mode 0).
    TOpenReportExtParams OpenParams;
    // The run parameters during the open; nullptr otherwise.
    std::shared_ptr<TDrilldownReportRunParams> RunParams;

private:
    TOpener opener_;
    std::optional<TStatDrilldownFieldParams> field_;
    TDataSet *source_ = nullptr;
    const TStatReport *sourceReport_ = nullptr;
};
