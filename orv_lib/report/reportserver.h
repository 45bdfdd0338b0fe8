#pragma once
// The report server component: the database access reports run on, the
// folders where report templates and temporary report files live, the mode
// of the report tools, and the run of a band processor (sheets built from
// the templates, the band templates written out, the processor executed,
// the result output in as many rounds as copies are asked).  Each folder and
// the mode are also recorded for the current user in the registry under
// Software\<RegPath> ("Template", "TempDir", "ServerMode"), where the report
// tools of the installation read them.
//
// What a run needs of the workbook window (the sheets, the band template
// files, the page setup and the output) goes through IReportWorkbookHost,
// which the report library registers at start-up; a run without a host
// raises EReportException.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

enum TServerMode { smF1, smRemote, smExcel };
enum TReportAction { taPrint = 0, taPreview = 1, taDialog = 2, taExport = 3, taPreviewModal = 4 };

class EReportException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EReportException"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EReportException(*this); }
};

class TReportServer;

// What the server runs: the band processor of the report library.
class TReportRunnable
{
public:
    virtual ~TReportRunnable() = default;
    virtual QString RunReportName() const = 0;
    virtual QString RunCaption() const = 0;
    // MergedFile, else the one source file of all report names, else empty.
    virtual QString GetMergedFileName() const = 0;
    // The source files of the report names, in order (read and set back).
    virtual QStringList SourceFiles() const = 0;
    virtual void SetSourceFiles(const QStringList &files) = 0;
    virtual QString CustomSectionPrefix() const = 0;
    virtual void ClearCustomSectionPrefix() = 0;
    virtual QVariant GetParam(const QString &name) const = 0;
    virtual void SetNoPageBreak(bool value) = 0;
    // The file an export writes (the run parameter EXPORT_FILE).
    virtual void SetExportFile(const QString &file) { (void)file; }
    virtual void ClearPageHeightCache() = 0;
    // The hook the server hands to every processor it runs.
    virtual void SetProcessorStartHook(std::function<void(TReportRunnable *)> hook) = 0;
    // Produces the output list; false ends the run.
    virtual bool Execute() = 0;
    // Raises OnCreateReport.
    virtual void CreateReport(int &copies, TReportAction action) = 0;
    virtual void ResetOutput() = 0;
    // The processor's owner, for the report name source of the title.
    virtual QObject *RunOwner() const = 0;
};

// The workbook window as a run sees it.
class IReportWorkbookHost
{
public:
    virtual ~IReportWorkbookHost() = default;
    // Makes sure the window exists.
    virtual void EnsureWindow() = 0;
    // False while a generator or batch run is in progress.
    virtual bool GeneratorIdle() const = 0;
    // A generator run switches the window to take its templates from memory
    // (false) and back to files (true).
    virtual void SetGeneratorIdle(bool idle) { (void)idle; }
    // Recreates the page setup and print settings; copies source (a page
    // setup of the report library) into the page setup when given.
    virtual void ResetPageSetup(const TObject *source) = 0;
    // The page setup's no-page-break switch.
    virtual bool NoPageBreak() const = 0;
    virtual void SetCopies(int copies) = 0;
    // The print settings dialog; false unless the user confirmed.
    virtual bool AskPrintSettings(const QString &caption) = 0;
    virtual void FreePrintDevice() = 0;
    // A new result with the server's page setup and print settings; its
    // title, while a generator or batch run is in progress, is the report
    // name of the processor's owner (none otherwise).
    virtual void PrepareResult(TReportRunnable *processor) = 0;
    // Builds the sheets of a processor into the merging workbook.
    virtual void BuildSheets(TReportRunnable *processor, const QString &templateDir, bool translate) = 0;
    // Takes the merged workbook as the template and writes the band
    // template files into folder.
    virtual void ExtractBandTemplates(const QString &folder, const QString &mergedFile) = 0;
    virtual void ApplyPageSetup(TReportRunnable *processor) = 0;
    // The printable height of the active viewer's page, centimetres.
    virtual double PrintableHeight() const = 0;
    // Prints, previews, shows or exports the result.
    virtual void Output(TReportRunnable *processor, TReportAction action, int reportsCount, int copies) = 0;
    virtual void CloseResultSheet() = 0;
    virtual void CloseWindow() = 0;
    virtual void ShowResult() = 0;
};

// The host of the process; empty: none.  The report library installs it.
using TReportWorkbookHostFactory = std::function<std::unique_ptr<IReportWorkbookHost>()>;
void SetReportWorkbookHostFactory(TReportWorkbookHostFactory factory);
bool HasReportWorkbookHostFactory();

class TReportServer : public TComponent
{
    Q_OBJECT
public:
    explicit TReportServer(QObject *owner = nullptr);
    ~TReportServer() override;
    QString ClassName() const override { return QStringLiteral("TReportServer"); }

    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *value) { access_ = value; }
    // The registry key under Software\ of the current user; empty: nothing
    // is recorded.  Set it with SetRegPath.
    QString RegPath;
    // A new path reads TempDir, Template and ServerMode from the registry
    // (the current values as defaults); the same path again writes them.
    void SetRegPath(const QString &value);
    // Whether report texts are translated into the interface language.
    bool DoTranslate = true;
    int StepOnBatch = -1;
    int StepBatchCount = 0;
    quintptr RPDialogHandle = 0;

    QString TemplateDir() const { return templateDir_; }
    QString TempDir() const { return tempDir_; }
    // A non-empty value gets a trailing "\" when it lacks one.  With a
    // RegPath the value is also written to the registry (the key created
    // when missing); ERegistryException when it cannot be written.
    void SetTemplateDir(const QString &value);
    void SetTempDir(const QString &value);
    TServerMode ServerMode() const { return mode_; }
    // Makes the server inactive first; written with a RegPath.
    void SetServerMode(TServerMode value);
    static QString ServerModeText(TServerMode mode);

    // Events and hooks.
    std::function<void(TReportRunnable *)> BeforeRunReport;
    std::function<void(TReportServer *)> OnActivate;
    // ReportName, band, cell text (in and out).
    std::function<void(const QString &, const QString &, QString &)> OnTranslate;
    void TranslateCell(const QString &reportName, const QString &band, QString &text) const;
    // Called before the print dialog question; forces it.
    std::function<void()> PrintSettingsQuery;
    // A page setup of the report library to start each batch with.
    std::function<const TObject *()> PageSetupProvider;
    std::function<void(TReportRunnable *, TReportAction)> AfterOutput;
    // Whether a print run asks its print question (none: it does); false
    // prints without asking, as a group print does.
    std::function<bool()> ConfirmationQuery;
    // An export whose file the caller names: with ExportFileNameSupplied,
    // ExportFileNameQuery gives the export file once the processor ran
    // (empty: the processor's own).  AfterExportHook follows every export
    // (flag 1: the file is written).
    bool ExportFileNameSupplied = false;
    std::function<void(TReportRunnable *, QString &)> ExportFileNameQuery;
    std::function<void(TReportRunnable *, int)> AfterExportHook;
    std::function<void(TReportRunnable *)> ProcessorStart;
    // Report start: "<name> {<caption>}" and the template's file name.
    std::function<void(const QString &, const QString &)> ReportStartHook;
    // Progress (position, index, phase, count, scale); phase 0 start,
    // 1 run, 2 step, 3 end.
    std::function<void(int, int, int, int, int)> ProgressHook;
    // Replaces every report name's source file for a run when not empty.
    QString OverrideSourceFile;

    // The whole run; true when the report was produced.
    bool RunProcessor(TReportRunnable *processor, int &copies, TReportAction action);
    void PrepareRun();
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    void MarkPrintSettingsAsked() { printAsked_ = true; }
    bool PrintSettingsAsked() const { return printAsked_; }
    void ShowResult();
    void Activate(bool active);
    bool Active() const { return active_; }
    void Progress(int position, int index, int phase, int count, int scale);

    // Processors by registration order; a processor registers once.
    void RegisterProcessor(TReportRunnable *processor);
    void UnregisterProcessor(TReportRunnable *processor);
    bool IsRegistered(TReportRunnable *processor) const { return processors_.contains(processor); }
    // The first registered processor of that report name, else none.
    TReportRunnable *FindProcessor(const QString &reportName) const;
    // The page setup to start a run with when the server has no
    // PageSetupProvider (none: the defaults); the statistic reports give
    // the report links' page settings of the processor.
    static std::function<const TObject *(TReportRunnable *)> &DefaultPageSetupProvider();

    // The host (created from the factory at first use); EReportException
    // without one.
    IReportWorkbookHost *Host();

    // Default value texts: decimal integers, general floats, date-time as
    // short date and long time (empty for 0), strings as they are, any other
    // type empty.
    static QString FormatValue(const QVariant &value);

private:
    void store(QString &field, const QString &value, const QString &regName);
    void writeSetting(const QString &name, const QString &value);
    QPointer<TDBAccess> access_;
    QString templateDir_;
    QString tempDir_;
    TServerMode mode_ = smF1;
    bool active_ = false;
    bool cancelled_ = false;
    bool printAsked_ = false;
    bool pageInitialised_ = false;
    QList<TReportRunnable *> processors_;
    std::unique_ptr<IReportWorkbookHost> host_;
};
