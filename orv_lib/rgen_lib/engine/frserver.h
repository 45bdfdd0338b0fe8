#pragma once
// The one bridge of the process to the report engine: callers queue print
// tasks (a report file with its variables, a setup routine and an optional
// connection of its own), then ask the server to preview, print or export
// every queued task.  The server loads, sets up and prepares each report,
// hands it on, announces what happened and always empties the queue.

#include "orv_lib/platform/report/reportengine.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <vector>

ORV_DECLARE_EXCEPTION(EFastReport, Exception);
ORV_DECLARE_EXCEPTION(EFRConnection, EFastReport);
ORV_DECLARE_EXCEPTION(EFRCantLoadReport, EFastReport);
ORV_DECLARE_EXCEPTION(EFRCantSetupContext, EFastReport);
ORV_DECLARE_EXCEPTION(EFRCantPrepare, EFastReport);

// Set by the report side while preparing when the report's main data set is
// empty; cleared at the start of each preview, print or export.
bool &EmptyReportResult();

class TReportContext : public TObject
{
public:
    QMap<QString, QVariant> Variables;
    std::function<void(IReportEngine *engine)> OnSetup;
    bool ReportLoaded = false;
    QString ReportFile;
    QString Caption;
    QString ExportFileName;
    bool ApplyExcelPageSettings = false;
    QString ReportName;
};

class TPrintTask
{
public:
    TPrintTask();
    int Copies = 1;
    TReportContext Context;
    // The report's own connection; none means the program's connection.
    TObject *Connection = nullptr;
};

// Called for every new task; nothing in the framework installs it.
using TTaskCreatedHook = std::function<void(TPrintTask *task)>;
TTaskCreatedHook &TaskCreatedHook();

class TPrintTasks
{
public:
    TPrintTask *AddTask();
    TPrintTask *GetTask(int index) const { return tasks_.at(size_t(index)).get(); }
    int Count() const { return int(tasks_.size()); }
    void Clear() { tasks_.clear(); }

private:
    std::vector<std::unique_ptr<TPrintTask>> tasks_;
};

// The caller's set of report files of one run: more than one file run as
// one document unless separate documents are asked for.
struct TReportFileSet
{
    QStringList Files;
    bool SeparateDocuments = false;
};

// The answer of the host's workflow to a prepared report: true takes it
// over (the preview ends at once).  Nothing in the framework sets it.
class TReportWorkflow
{
public:
    virtual ~TReportWorkflow() = default;
    virtual bool HandlePreparedReport(IReportEngine *engine);
    virtual void ObjectDoubleClicked(const QVariant &value);
    void SetCallback(std::function<bool(IReportEngine *engine, void *userData)> callback, void *userData);

private:
    std::function<bool(IReportEngine *, void *)> callback_;
    void *userData_ = nullptr;
};
TReportWorkflow &ReportWorkflow();
// The host may put a workflow of its own in place (nullptr: the default
// one again); it stays valid until replaced.
void SetReportWorkflow(TReportWorkflow *workflow);

// What the preview window offers the server (the window layer registers
// it): a window, its tabs and its showing.
class IReportPreviewHost
{
public:
    virtual ~IReportPreviewHost() = default;
    virtual void AddReportTab(std::shared_ptr<IReportEngine> engine, const TReportContext &context) = 0;
    // Modal windows are shown modally and freed; the shared one is brought
    // to the front.
    virtual void ShowPreview() = 0;
};
// modal: a new window of its own; else the shared window.
using TReportPreviewFactory = std::function<std::unique_ptr<IReportPreviewHost>(bool modal)>;
void SetReportPreviewFactory(TReportPreviewFactory factory);

// Finishes an exported workbook: fits its first sheet to one page wide.
void FitWorkbookToPageWidth(const QString &fileName);

class TFastReportServer
{
public:
    TFastReportServer();
    ~TFastReportServer();

    static QString LC1(int index);

    TPrintTasks Tasks;

    // The program's open connection (the kernel's access) the reports use
    // when a task brings none.
    void SetDefaultConnection(TObject *connection) { connection_ = connection; }
    TObject *DefaultConnection() const { return connection_; }

    void OpenConnection();
    void CloseConnection();
    void PrepareTask(TPrintTask *task, IReportEngine *engine, bool appendToPrevious);

    void PreviewTasks(bool modal, const TReportFileSet *reportFileSet = nullptr);
    void PrintTasks();
    void ExportTasksToExcel();

    // The printer prints go to (empty: the default printer).
    QString PrinterName;

private:
    TObject *connection_ = nullptr;
};

TFastReportServer *GetFastReportServer();

// The translated texts of the engine for the interface language:
// "FR_<language>.frc" of folder, English when the language has none or its
// file is missing; empty when neither exists.
QString ReportLanguageFile(const QString &folder, int language);

// Opens the engine's designer on the file (loaded when it exists) after
// setup when given.
void DesignFastReportFile(const QString &fileName, const std::function<void(IReportEngine *engine)> &setup);
