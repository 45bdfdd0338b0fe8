#pragma once
// Opening and running statistic reports: the one way every opener (the
// catalogue, links, user buttons, the main form's default reports,
// drill-down and batch steps) brings a report up.  An open report is
// brought to the front through the registry of open reports; otherwise a
// designer (or, for a batch, the batch editor) is made, loaded, registered
// and either shown for editing or run.

#include "orv_lib/proto/ui/documents/statreports.h"

#include <QtCore/QString>

#include <functional>

class TDBAccess;
class IStatBatchEditor;
class TReportServer;
class TDBRequest;

// Called with the report's title and a second text (the header's name, or
// the full file name for a run of a file) when a report or a batch opens.
// Nothing in this library sets them; an unset hook is skipped.
struct TStatOpenHooks {
    std::function<void(const QString &Title, const QString &Name)> OnReportOpened;
    std::function<void(const QString &Title, const QString &Name)> OnBatchOpened;
};
TStatOpenHooks &StatOpenHooks();

// The batch editor as the opener uses it: opening a batch file (run only
// unless for editing), showing it and running it.  Deleting the editor
// frees it.
class IStatBatchOpen
{
public:
    virtual ~IStatBatchOpen() = default;
    virtual IStatBatchEditor *OpenBatch(TDBAccess *Access, TReportServer *Server, const QString &FullFileName,
                                        quint8 ModelRights, bool RunOnly) = 0;
    virtual TStatReport *BatchHeader(IStatBatchEditor *Editor) = 0;
    virtual void RunBatch(IStatBatchEditor *Editor, const TOpenReportExtParams *Params) = 0;
};
// The registered batch editor (none: opening a batch raises "batch report
// editor not available").
IStatBatchOpen *&StatBatchOpen();
// The batch report editor as that opener (RegisterStatServices installs
// it).
IStatBatchOpen &StatBatchEditorOpen();

using TStatRunReadyProc = std::function<void(TDBRequest *Request, const QString &ReportFile)>;

// Opens Report (its header; the caller keeps it).  ModelRights: bit 1
// private models, bit 2 shared ones.  RequestedKind: -1 as defined, 0
// report, 1 grid.  EditMode shows the designer; otherwise the report runs
// with the run mode 0 and its designer stays hidden.
void OpenStatReport(TDBAccess *Access, TReportServer *Server, const TStatRunReadyProc &OnRunReady,
                    const TStatDrilldownHook &FillParams, const TOpenReportExtParams *Params, quint8 ModelRights,
                    int RequestedKind, bool EditMode, TStatReport &Report);

// Runs the report file Name (name and ".ini") of the shared or private
// report root: the view right checked, an open one brought to the front,
// else a hidden designer loaded with the saved parameter set ParamSetName
// and the run flags, and run (bit 8: printed at once).
void RunStatReportFile(TDBAccess *Access, TReportServer *Server, int RunFlags, bool Shared,
                       const QString &ParamSetName, const QString &Name);

// Opens and runs the report Name of the report folder of the scope and kind,
// hidden, with the model rights of the scope and the forced result kind
// (-1 as defined); BeforeRun fills the opened header before the run and
// AfterOpen is called with it afterwards.  Params: the open parameters of
// the run (none: the defaults).
void OpenStatReportByName(TDBAccess *Access, TReportServer *Server, const QString &Name,
                          const TStatDrilldownHook &BeforeRun, int RequestedKind, bool Shared, TStatReportKind Kind,
                          const TStatDrilldownHook &AfterOpen = {}, const TOpenReportExtParams *Params = nullptr);

// Raises an error naming Name when it is not a plain file name of a report
// folder (absolute, with a drive, a path separator or "..").
void CheckStatReportName(const QString &Name);
