#pragma once
// What lists, record editors and the main form use of the statistic
// reports: the report folders, the open reports, opening and running a
// report or a batch, the report list window in its link mode and the run
// form of a grid report.  The statistic report library registers its
// implementation with SetStatReports at start-up; until then every
// operation raises "statistic reports not available".

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TDataSet;
class TDBAccess;
class TCustomPowerDBGrid;
class TStatReport;
class TBatchReport;

// Kinds of report folders and headers.
enum TStatReportKind { srkReport = 0, srkBatch = 1, srkBatchItem = 2 };

// The host's interface carried by the open parameters of a report.
class IReportParams
{
public:
    virtual ~IReportParams() = default;
    virtual QStringList ItemNames() = 0;
    // Whether the outputs of the items are numbered: every task after the
    // first gets "_" and its number (from 2) after its output file name.
    virtual bool NumberOutputFiles() { return false; }
};

// The open parameters of a report run.
struct TOpenReportExtParams {
    bool ShowParams = false;
    QString Text1, Text2, Text3;
    quint8 HideFilters = 0;
    quint8 NoPreview = 0;
    IReportParams *Params = nullptr;
    // The run's mode (0 as the report is set; 1 a report printed at once).
    int RunMode = 0;
    // A batch the opening made, before it runs or shows (its events bound).
    std::function<void(TBatchReport *Batch)> BeforeBatchRun;
    // What the run reads of them: ShowParams is the run-and-close flag (the
    // run form is neither shown again nor focused after the run), NoPreview
    // the do-not-activate flag (the workbook window is not brought to the
    // front), Text1 the text handed to the result, Text2 the saved parameter
    // set a batch run loads and Text3 the result model it selects.
    bool RunAndClose() const { return ShowParams; }
    bool DoNotActivate() const { return NoPreview != 0; }
    const QString &ParamSetName() const { return Text2; }
    const QString &ModelName() const { return Text3; }
};

// Called by the run of an opened report before it starts (drill-down
// runs too) with the header and the open parameters.
using TStatDrilldownHook = std::function<void(TStatReport *Report, const TOpenReportExtParams *Params)>;

// The report run form: a report source over a data set with the columns of
// a grid or of the data set, and a statistic report header.
class IRPropForm
{
public:
    virtual ~IRPropForm() = default;
    virtual void SetSourceDataSet(TDataSet *DataSet) = 0;
    virtual void SetCaption(const QString &Caption) = 0;
    virtual void TakeGridColumns(TCustomPowerDBGrid *Grid) = 0;
    virtual void TakeDataSetColumns(TDataSet *DataSet) = 0;
    virtual void SetReport(TStatReport *Report) = 0;
    virtual int ShowModal() = 0;
    virtual void RunReport(bool Preview) = 0;
};

// The report list window in link mode: the user chooses the reports that a
// link section of a link file lists.
struct TStatListLinkRequest {
    TDBAccess *Access = nullptr;
    QString LinkFileName;
    QString LinkSection;
    bool Batch = false;
    bool Global = false;
    bool HideWindowToolBar = true;
};

class IStatReports
{
public:
    virtual ~IStatReports() = default;
    // The shared or private report root, followed by "BATCHES\" for
    // batches and "BATCHES\ITEMS\" for batch items.
    virtual QString GetStatReportFolder(bool Shared, TStatReportKind Kind);
    // The registry of open report windows.
    virtual bool IsReportOpen(const QString &FullFileName);
    virtual void ActivateReport(const QString &FullFileName);
    // The header of a report file.
    virtual std::unique_ptr<TStatReport> LoadStatReportFile(TDBAccess *Access, const QString &FullFileName);
    // Opens a report (the designer, or the batch editor for a batch),
    // applies the open parameters, registers it with the open reports and
    // runs it unless ShowOnly.
    virtual void OpenStatReport(TDBAccess *Access, TStatReport *Report, bool ShowOnly, int Mode, int AccessLevel,
                                const TOpenReportExtParams *Params, const TStatDrilldownHook &Hook);
    // The report list's open operation: the report designer for a file of
    // the shared or private root, checking the statistic rights, an open
    // one brought to the front; Flags 0 runs it at once.
    virtual void OpenReport(TDBAccess *Access, const QString &FileName, bool Shared, int Flags);
    // Shows the report list window in link mode, modally.
    virtual void ShowLinkList(const TStatListLinkRequest &Request);
    virtual std::unique_ptr<IRPropForm> CreateRunForm();
};

// The registered implementation (not owned; nullptr unregisters), else a
// process-wide base whose operations raise "statistic reports not
// available".
void SetStatReports(IStatReports *Reports);
IStatReports *StatReports();
// Whether an implementation is registered.
bool StatReportsAvailable();
