/*
 * Takes a report processor through a whole run and keeps the settings and flags that the run
 * depends on. PrepareRun starts a batch by clearing the cancel, print-question and page-setup
 * flags; RunProcessor, called for one processor at a time, reads and sets them, so one answer to
 * the print dialog serves the batch. Building sheets and outputting the result happen only in mode
 * smF1. The folder and mode setters change the member first and then, if RegPath is set, the
 * registry.
 */
#include "reportserver.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/win/registry.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

namespace reportserver_cpp {
TReportWorkbookHostFactory &hostFactory()
{
    static TReportWorkbookHostFactory f;
    return f;
}
} // namespace reportserver_cpp

void SetReportWorkbookHostFactory(TReportWorkbookHostFactory factory)
{
    reportserver_cpp::hostFactory() = std::move(factory);
}

bool HasReportWorkbookHostFactory() { return bool(reportserver_cpp::hostFactory()); }

TReportServer::TReportServer(QObject *owner) : TComponent(owner) {}
// Owned processors go while the processor list they leave still exists.
TReportServer::~TReportServer()
{
    active_ = false;
    DestroyComponents();
}

void TReportServer::writeSetting(const QString &name, const QString &value)
{
    if (RegPath.isEmpty())
        return;
    TRegistry reg(TRegRoot::CurrentUser);
    if (!reg.OpenKey(QStringLiteral("\\Software\\") + RegPath, true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
    reg.WriteString(name, value);
}

void TReportServer::store(QString &field, const QString &value, const QString &regName)
{
    QString v = value;
    if (!v.isEmpty() && !v.endsWith(QLatin1Char('\\')))
        v += QLatin1Char('\\');
    // The member changes before the registry write, so it keeps the new folder even when
    // writeSetting throws. An empty value stays empty; "C:\Rep" is kept and written as "C:\Rep\".
    field = v;
    writeSetting(regName, v);
}

void TReportServer::SetTemplateDir(const QString &value) { store(templateDir_, value, QStringLiteral("Template")); }

void TReportServer::SetTempDir(const QString &value) { store(tempDir_, value, QStringLiteral("TempDir")); }

QString TReportServer::ServerModeText(TServerMode mode)
{
    switch (mode) {
    case smF1: return QStringLiteral("Formula One");
    case smExcel: return QStringLiteral("Excel 97");
    default: return QStringLiteral("Remote");
    }
}

void TReportServer::SetServerMode(TServerMode value)
{
    if (value != mode_)
        Activate(false);
    mode_ = value;
    writeSetting(QStringLiteral("ServerMode"), ServerModeText(value));
}

void TReportServer::SetRegPath(const QString &value)
{
    if (value == RegPath && !value.isEmpty()) {
        writeSetting(QStringLiteral("TempDir"), tempDir_);
        writeSetting(QStringLiteral("Template"), templateDir_);
        writeSetting(QStringLiteral("ServerMode"), ServerModeText(mode_));
        return;
    }
    RegPath = value;
    if (value.isEmpty())
        return;
    TRegistry reg(TRegRoot::CurrentUser);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\") + value))
        return;
    auto read = [&reg](const QString &name, const QString &def) {
        return reg.ValueExists(name) ? reg.ReadString(name) : def;
    };
    tempDir_ = read(QStringLiteral("TempDir"), tempDir_);
    templateDir_ = read(QStringLiteral("Template"), templateDir_);
    const QString mode = read(QStringLiteral("ServerMode"), ServerModeText(mode_));
    // Any text other than these two names gives smRemote. A missing value does not: its default is
    // the text of the current mode, which maps back to the same mode.
    const TServerMode m = mode == QLatin1String("Excel 97")      ? smExcel
                          : mode == QLatin1String("Formula One") ? smF1
                                                                 : smRemote;
    if (m != mode_)
        Activate(false);
    mode_ = m;
}

void TReportServer::TranslateCell(const QString &reportName, const QString &band, QString &text) const
{
    if (DoTranslate && OnTranslate)
        OnTranslate(reportName, band, text);
}

IReportWorkbookHost *TReportServer::Host()
{
    if (!host_) {
        // A failure leaves host_ empty, so a later call tries again and succeeds once a working
        // factory is registered.
        if (!reportserver_cpp::hostFactory())
            throw EReportException(QStringLiteral("No report workbook window is registered."));
        host_ = reportserver_cpp::hostFactory()();
        if (!host_)
            throw EReportException(QStringLiteral("No report workbook window is registered."));
    }
    return host_.get();
}

void TReportServer::Activate(bool active)
{
    if (!active) {
        active_ = false;
        return;
    }
    if (active_)
        return;
    // The window comes first: if it cannot be made, the exception leaves the server inactive.
    // active_ is set before OnActivate, so a handler that calls Activate(true) returns at once.
    Host()->EnsureWindow();
    active_ = true;
    if (OnActivate)
        OnActivate(this);
}

void TReportServer::PrepareRun()
{
    Host()->EnsureWindow();
    // Nothing else clears cancelled_, so after a cancel RunProcessor keeps returning false until
    // this is called.
    cancelled_ = false;
    Host()->FreePrintDevice();
    printAsked_ = false;
    pageInitialised_ = false;
}

void TReportServer::ShowResult()
{
    if (mode_ == smF1)
        Host()->ShowResult();
}

void TReportServer::Progress(int position, int index, int phase, int count, int scale)
{
    if (ProgressHook)
        ProgressHook(position, index, phase, count, scale);
}

void TReportServer::RegisterProcessor(TReportRunnable *processor)
{
    if (processor && !processors_.contains(processor))
        processors_.append(processor);
}

void TReportServer::UnregisterProcessor(TReportRunnable *processor) { processors_.removeAll(processor); }

QString TReportServer::FormatValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return FloatToStr(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return QString();
        const TDateTime t = QDateTimeToDateTime(dt);
        return t == 0 ? QString() : DateTimeToStr(t);
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // A bare date is shown as the start of its day, in the same form as a date-time.
        const TDateTime t = d.isValid() ? QDateTimeToDateTime(d.startOfDay()) : 0;
        return t == 0 ? QString() : DateTimeToStr(t);
    }
    case QMetaType::QString:
        return value.toString();
    default:
        return QString();
    }
}

TReportRunnable *TReportServer::FindProcessor(const QString &reportName) const
{
    for (TReportRunnable *p : processors_)
        if (p->RunReportName() == reportName)
            return p;
    return nullptr;
}

std::function<const TObject *(TReportRunnable *)> &TReportServer::DefaultPageSetupProvider()
{
    static std::function<const TObject *(TReportRunnable *)> f;
    return f;
}

// Returns false for a null processor, a cancel, a server made inactive meanwhile or an Execute
// that fails; exceptions pass through to the caller.
bool TReportServer::RunProcessor(TReportRunnable *processor, int &copies, TReportAction action)
{
    if (!processor)
        return false;
    IReportWorkbookHost *host = Host();
    host->EnsureWindow();
    // Read before any override: this list is put back at the end, and ReportStartHook names its
    // first file, not the overriding one.
    const QStringList savedSources = processor->SourceFiles();
    if (!OverrideSourceFile.isEmpty()) {
        QStringList files;
        for (int i = 0; i < savedSources.size(); ++i)
            files << OverrideSourceFile;
        processor->SetSourceFiles(files);
    }
    const bool overridden = !OverrideSourceFile.isEmpty();
    // However the run ends.
    const auto finished = OnScopeExit([&] {
        Progress(0, 0, 3, 0, 0);
        // The prefix has to be tested before ClearCustomSectionPrefix drops it. A run with a
        // prefix gets its files back even without an override.
        if (overridden || !processor->CustomSectionPrefix().isEmpty())
            processor->SetSourceFiles(savedSources);
        processor->ClearCustomSectionPrefix();
        ProgressHook = nullptr;
    });
    if (host->GeneratorIdle() && ReportStartHook)
        ReportStartHook(QStringLiteral("%1 {%2}").arg(processor->RunReportName(), processor->RunCaption()),
                        savedSources.isEmpty() ? QString() : QFileInfo(QString(savedSources.first()).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName());
    if (BeforeRunReport)
        BeforeRunReport(processor);
    // Skipped once a processor of the batch has passed the print question, so that the settings
    // chosen there carry over to the next ones.
    if (!pageInitialised_)
        host->ResetPageSetup(PageSetupProvider           ? PageSetupProvider()
                             : DefaultPageSetupProvider() ? DefaultPageSetupProvider()(processor)
                                                          : nullptr);
    processor->SetNoPageBreak(host->NoPageBreak());
    processor->ClearPageHeightCache();
    processor->SetProcessorStartHook(ProcessorStart);
    if (cancelled_) {
        return false;
    }
    QString caption = processor->GetParam(QStringLiteral("REPORTS_CAPTION")).toString();
    const QVariant countValue = processor->GetParam(QStringLiteral("REPORTS_COUNT"));
    if (caption.isEmpty())
        caption = QStringLiteral("Отчеты");
    const int reportsCount = countValue.isValid() ? countValue.toInt() : -1;
    host->SetCopies(copies);
    bool needDialog = !printAsked_;
    if (PrintSettingsQuery) {
        PrintSettingsQuery();
        needDialog = true;
    }
    if (needDialog && ConfirmationQuery && !ConfirmationQuery())
        needDialog = false;
    if (needDialog) {
        // Dismissing the dialog cancels the rest of the batch as well, since cancelled_ stays set.
        // For a preview, an export or a REPORTS_COUNT of 1 no dialog is shown, yet both flags
        // below are set and the page setup is kept for the next processor.
        if (action == taPrint && reportsCount != 1 && !host->AskPrintSettings(caption)) {
            cancelled_ = true;
            return false;
        }
        printAsked_ = true;
        pageInitialised_ = true;
    }
    if (!active_)
        Activate(true);
    const QString merged = processor->GetMergedFileName();
    try {
        Progress(0, 0, 0, 0, 0);
        if (mode_ == smF1)
            host->PrepareResult(processor);
        // Registered processors with the same merged file, compared without case, build their
        // sheets first; the processor itself is added last, so it takes part even when it is not
        // registered. With A, B and C registered and A and C sharing a file, running A builds C,
        // then A. Only A is executed.
        QList<TReportRunnable *> run;
        for (TReportRunnable *p : std::as_const(processors_))
            if (p != processor && p->GetMergedFileName().compare(merged, Qt::CaseInsensitive) == 0)
                run << p;
        run << processor;
        for (int i = 0; i < run.size(); ++i) {
            // Cancel may be called from a progress hook or while sheets are built; it is looked at
            // before each processor's sheets and once more after the loop.
            if (cancelled_)
                break;
            Progress(i, i, 2, int(run.size()), 1);
            if (mode_ == smF1)
                host->BuildSheets(run[i], templateDir_, DoTranslate);
        }
        Progress(0, 0, 3, 0, 0);
        if (cancelled_) {
            return false;
        }
        if (mode_ == smF1)
            host->ExtractBandTemplates(GetUserSettingsPath(), merged);
        // A callback may have called Activate(false) or changed the mode since the run became
        // active; the run then ends without output.
        if (!active_) {
            return false;
        }
        if (mode_ == smF1)
            host->ApplyPageSetup(processor);
        Progress(0, 0, 1, 0, 0);
        if (!processor->Execute()) {
            return false;
        }
    } catch (...) {
        if (mode_ == smF1)
            host->CloseResultSheet();
        throw;
    }
    const bool supplied = action == taExport && ExportFileNameSupplied;
    if (supplied && ExportFileNameQuery) {
        QString file;
        ExportFileNameQuery(processor, file);
        if (!file.isEmpty())
            processor->SetExportFile(file);
    }
    // CreateReport may lower c to split the copies into rounds: with 5 copies and c set to 2, two
    // are output and the next round is offered 3. A larger c is cut to what remains, and 0 or less
    // ends the loop, so it cannot go on without progress. The run still returns true then.
    int remaining = copies;
    while (remaining > 0) {
        int c = remaining;
        processor->CreateReport(c, action);
        if (c > remaining)
            c = remaining;
        if (c <= 0)
            break;
        if (mode_ == smF1) {
            host->Output(processor, action, reportsCount, c);
            if (AfterOutput)
                AfterOutput(processor, action);
        }
        remaining -= c;
    }
    // Comes before CloseWindow, so the hook runs while the workbook window has not yet been
    // closed.
    if (action == taExport && AfterExportHook)
        AfterExportHook(processor, 1);
    if (action == taExport)
        host->CloseWindow();
    processor->ResetOutput();
    return true;
}
