#pragma once
// The start-up of the statistic report library: RegisterStatServices
// registers, by explicit calls, every hook and interface that the lower
// layers declare for the statistic reports (the report folders and headers
// for lists and record editors through SetStatReports; the reduction of
// resource references in run-time parameter expressions through
// SetResourceRefSubstitution; the report data storage through
// RegisterStatReportsDataStorage; the drill-down runner of document lists
// through DocListReportHooks; the registry of open reports as the formula
// messages' provider and as the answer of IsReportOpen and ActivateReport;
// the headless designer of IStatQueryDesigner; the run forms of a report
// run and the release of a closed run form; the report choosers of the
// lookups and of the user-button editor, the report list in link mode and
// the main form's report catalogue).  Host programs call
// it beside InitRgenLibWindows; UnregisterStatServices takes it all back.

#include "orv_lib/proto/ui/documents/statreports.h"

// What the library answers of IStatReports; the operations it does not
// give yet keep the base's answers.
class TStatReportsService : public IStatReports
{
public:
    QString GetStatReportFolder(bool Shared, TStatReportKind Kind) override;
    std::unique_ptr<TStatReport> LoadStatReportFile(TDBAccess *Access, const QString &FullFileName) override;
    // The run form of a grid report (TRPropForm).
    std::unique_ptr<IRPropForm> CreateRunForm() override;
    // The registry of open reports.
    bool IsReportOpen(const QString &FullFileName) override;
    void ActivateReport(const QString &FullFileName) override;
    // The report catalogue in link mode: the ticks are the entries of the
    // link section.
    void ShowLinkList(const TStatListLinkRequest &Request) override;
    // Opening and running reports (statopen.h) with the server module's
    // report server.
    void OpenStatReport(TDBAccess *Access, TStatReport *Report, bool ShowOnly, int Mode, int AccessLevel,
                        const TOpenReportExtParams *Params, const TStatDrilldownHook &Hook) override;
    void OpenReport(TDBAccess *Access, const QString &FileName, bool Shared, int Flags) override;
};

void RegisterStatServices();
void UnregisterStatServices();

// Whether a report window of the file Name in the report folder of the scope
// and kind is open (the registry of open reports).
bool IsStatReportOpen(TDBAccess *Access, const QString &Name, TStatReportKind Kind, bool Shared);
