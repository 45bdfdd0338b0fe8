// The output of a report run in the workbook window: the run's sheets
// filled from the processor, printed, exported or kept for showing; the
// page setup prepared for the run; the window as the report server's host.
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/workbookexport.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/templates/templatesheets.h"
#include "orv_lib/rgen_lib/ui/pdf/pdfwrite.h"

#include <QtCore/QFileInfo>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <exception>
#include <utility>

namespace f1output_cpp {

// The route lives in a function-local static, so it is built on first use and can be installed at
// any time, even while other statics are being set up. An empty function means that defaultPrint
// does the work.
TF1PrintRoute &printRoute()
{
    static TF1PrintRoute route;
    return route;
}

// Empty until a query is installed. The host's AskPrintSettings takes an empty query as consent
// and goes on with the settings it has.
TF1PrintSettingsQuery &settingsQuery()
{
    static TF1PrintSettingsQuery query;
    return query;
}

// When this is empty, OutputReport falls back to ExportWorkbook.
TF1WorkbookExport &workbookExport()
{
    static TF1WorkbookExport e;
    return e;
}

// The printing the window does when nobody installed a print route.
bool defaultPrint(const std::vector<TF1PrintJob> &Jobs, bool ShowDialog)
{
    // The printer stays null when no dialog is asked for, and the parts then keep the device they
    // were built with. With a dialog, one printer serves all the jobs, and a cancelled dialog
    // returns false before anything is printed.
    std::unique_ptr<QPrinter> printer;
    if (ShowDialog) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get());
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // A job without a book or a page setup is skipped and does not change the result, which is
    // still true.
    for (const TF1PrintJob &job : Jobs) {
        if (!job.Book || !job.PageSetup)
            continue;
        // A fresh preview for each job keeps the parts and print settings of one job out of the
        // next. The part borrows the printer, which is declared outside the loop and so outlives
        // every preview.
        TorvPreview preview;
        auto part = std::make_unique<TF1PreviewPart>(*job.PageSetup, job.Book);
        part->Title = job.Caption;
        part->ReportKey = job.ReportKey;
        if (printer)
            part->PrintDC = printer.get();
        preview.AddPart(std::move(part));
        if (job.Settings)
            preview.SetPrintSettings(*job.Settings);
        preview.PrintAll();
    }
    return true;
}

// Takes its argument by value because replace edits in place: the caller's string stays as it was,
// and C:\rep\a.vts comes back as C:/rep/a.vts.
QString normalPath(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A parameter that holds an empty string still counts as present, since its QVariant is valid.
// OutputReport relies on this to let a report blank a value on purpose.
bool paramPresent(const TReportProcessor &p, const QString &name)
{
    return p.GetParam(name).isValid();
}

// The absent value covers a missing parameter only. Text that is not a number gives 0 instead:
// with absent = 1, " 12 " gives 12, no parameter gives 1, and "abc" gives 0.
int paramInt(const TReportProcessor &p, const QString &name, int absent)
{
    const QVariant v = p.GetParam(name);
    if (!v.isValid())
        return absent;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace f1output_cpp

// Passing an empty function brings the window's own printing back.
void SetF1PrintRoute(TF1PrintRoute Route)
{
    f1output_cpp::printRoute() = std::move(Route);
}

// The result is the installed route's own answer. Without a route, false means that the user
// cancelled the dialog.
bool F1PrintJobs(const std::vector<TF1PrintJob> &Jobs, bool ShowDialog)
{
    if (const TF1PrintRoute &route = f1output_cpp::printRoute())
        return route(Jobs, ShowDialog);
    return f1output_cpp::defaultPrint(Jobs, ShowDialog);
}

void SetF1PrintSettingsQuery(TF1PrintSettingsQuery Query)
{
    f1output_cpp::settingsQuery() = std::move(Query);
}

// Returns a reference to the stored function, so a query installed later shows through it. Test it
// for empty before calling.
const TF1PrintSettingsQuery &F1PrintSettingsQuery()
{
    return f1output_cpp::settingsQuery();
}

void SetF1WorkbookExport(TF1WorkbookExport Export)
{
    f1output_cpp::workbookExport() = std::move(Export);
}

// Control characters and the percent sign become a percent sign and two upper-case hex digits. The
// percent sign is encoded too, so that an encoded character cannot be confused with plain text:
// "50%" followed by a tab becomes "50%25%09".
QString F1PrintTitle(const QString &Caption)
{
    QString out;
    for (const QChar c : Caption) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('%'))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// Each entry is a caption and a file mask joined by a bar. Entries 2 and 3 share the .xls mask, so
// the extension alone does not tell which format was chosen. An index outside 1 to 5 gives an
// empty string.
QString TfF1Processor::LCExport(int Index)
{
    switch (Index) {
    case 1:
        return QStringLiteral("Excel 2007 и выше (*.xlsx)|*.xlsx");
    case 2:
        return QStringLiteral("Excel 5 или 7 (*.xls)|*.xls");
    case 3:
        return QStringLiteral("Excel (текст с разделителями табуляции; *.xls)|*.xls");
    case 4:
        return QStringLiteral("HTML (*.html)|*.html");
    case 5:
        return QStringLiteral("Formula One (*.vts)|*.vts");
    default:
        return {};
    }
}

// Created on first use and then kept by the window. The host's build and extract steps work on
// this same object, and TemplateBook later points to the book inside it, so it must not be
// replaced while TemplateBook is in use.
TTemplateSheets &TfF1Processor::Templates()
{
    if (!templates_)
        templates_ = std::make_unique<TTemplateSheets>();
    return *templates_;
}

// One scratch book is reused for every print; PrintCurrent overwrites its contents each time. The
// column width unit is set here once, when the book is created.
TF1BookNew &TfF1Processor::PrintBook()
{
    if (!printBook_) {
        printBook_ = CreateFormulaOneBook();
        printBook_->SetColWidthUnits(F1ColWidthTwips);
    }
    return *printBook_;
}

// Sheet counts from 1, while HideRows and HideState are indexed from 0. A sheet number outside the
// book is ignored.
void TfF1Processor::ShowHiddenRows(TF1Viewer *Viewer, int Sheet, bool Show)
{
    if (!Viewer || Sheet < 1 || Sheet > Viewer->Book->NumSheets())
        return;
    // The per-sheet lists may be shorter than the book after sheets were inserted, so they are
    // grown before being indexed.
    Viewer->GrowHideState();
    TF1BookNew &book = *Viewer->Book;
    // SetRowHidden works on the current sheet, so the sheet is switched for the loop and the
    // user's one is put back afterwards.
    const int current = book.Sheet();
    book.SetSheet(Sheet);
    for (const int row : std::as_const(Viewer->HideRows[size_t(Sheet - 1)]))
        book.SetRowHidden(row, !Show);
    book.SetSheet(current);
    Viewer->HideState[size_t(Sheet - 1)] = Show;
    if (TF1BookView *view = ViewOf(Viewer))
        view->viewport()->update();
}

// Hands the run's inputs to OutputLines through members (block marks, text sources, numbering,
// progress), so they must all be set before that call. Afterwards FirstSheet and SheetCount tell
// which sheets the run filled, and RunAction decides whether they are printed and closed,
// exported, or kept for showing.
void TfF1Processor::OutputReport(IRptProgress *Progress, TReportProcessor *Processor, int ReportsCount, int Copies,
                                 TReportAction RunAction)
{
    if (!Processor)
        return;
    // PrepareResult normally has a viewer ready. A new one is made here so that a run without that
    // step still has a book to fill.
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer)
        viewer = NewViewer();
    // The maps are moved out of the run's owner and belong to the viewer from here on. OutputLines
    // fills in their sheet rows, matching them by line index.
    if (auto *owner = dynamic_cast<IF1FieldMapOwner *>(Processor->RunOwner()))
        for (auto &map : owner->TakeFieldMaps())
            viewer->FieldMaps.push_back(std::move(map));
    QStringList lines;
    ExcelBlockLines.clear();
    // A mark is stored under the index its entry is about to get in the list, so it has to go in
    // before the text is appended: after two lines, a marked entry gets key 2. Marked entries are
    // appended as well, which keeps the later indexes in step with the field maps.
    for (const TOutputEntry &entry : Processor->GetOutputBands()) {
        if (entry.ExcelBlock)
            ExcelBlockLines.insert(int(lines.size()), *entry.ExcelBlock);
        lines << entry.Text;
    }
    LineSources = F1TextSourcesOf(*Processor);
    // The lambda keeps the pointer and reads level and alignment when a line asks for them. It
    // answers false while numbering is off. Without numbering the member is cleared, so that a
    // previous run's lambda is not called.
    if (TEnumInfo *numbering = Processor->EnumInfo)
        LineEnumeration = [numbering](int &Level, int &Alignment) {
            if (!numbering->Enabled)
                return false;
            Level = numbering->CurrentLevel;
            Alignment = numbering->HAlign;
            return true;
        };
    else
        LineEnumeration = nullptr;
    RunProgress = Progress;
    if (Progress) {
        Progress->Reset(int(lines.size()));
        Progress->SetMessage(QStringLiteral("Создание отчета"));
    }
    // The progress object belongs to the caller, so the member is cleared on every way out,
    // exceptions included.
    const auto progressReset = OnScopeExit([this] { RunProgress = nullptr; });
    OutputLines(Processor->Caption, Processor->ReportName(), lines, Copies);

    TF1BookNew &book = *viewer->Book;
    // The footer and orientation are set on the current sheet, so each sheet of the run is
    // selected in turn. A report that starts on sheet 2 and was split into three covers sheets 2,
    // 3 and 4. The sheet that was current is then selected again for the print or export below.
    const int current = book.Sheet();
    for (int s = FirstSheet; s < FirstSheet + SheetCount; ++s) {
        book.SetSheet(s);
        if (!F1FooterCodes().isEmpty())
            book.SetPrintFooter(F1FooterCodes());
        book.SetPrintLandscape(viewer->PageInfo->Landscape());
    }
    book.SetSheet(current);

    const TReportProcessor &p = *Processor;
    // Parameters that were not given leave the viewer's earlier values alone.
    if (f1output_cpp::paramPresent(p, QStringLiteral("EXPORT_FILE")))
        viewer->ExportFileName = p.GetParam(QStringLiteral("EXPORT_FILE")).toString();
    if (f1output_cpp::paramPresent(p, QStringLiteral("CAN_FORCE_EXPORT_FILE_NAME")))
        viewer->CanForceExportFileName = f1output_cpp::paramInt(p, QStringLiteral("CAN_FORCE_EXPORT_FILE_NAME"), 0) != 0;
    // A non-zero NO_LOGO wins over LOGO.
    if (f1output_cpp::paramPresent(p, QStringLiteral("LOGO"))
        && f1output_cpp::paramInt(p, QStringLiteral("NO_LOGO"), 0) == 0)
        viewer->LogoName = p.GetParam(QStringLiteral("LOGO")).toString();
    // ShowReportTabs reads this later to decide whether the window is shown at all, and whether
    // modally.
    Action = RunAction;

    TF1BookView *view = ViewOf(viewer);
    // Headings, grid lines and scroll bars are turned off twice, in the book and in the view,
    // because each keeps its own flags. There may be no view for the viewer.
    const auto plainView = [&] {
        book.ShowColHeading = book.ShowRowHeading = book.ShowGridLines = false;
        book.ShowHScrollBar = book.ShowVScrollBar = false;
        if (view) {
            view->SetShowHeadings(false, false);
            view->SetShowGridLines(false);
            view->SetShowScrollBars(false, false);
        }
    };
    switch (RunAction) {
    case taPrint:
        // The print dialog appears for a single report; with several, each would stop the batch
        // with a question. The sheet is closed afterwards, as a print run leaves nothing to show.
        PrintCurrent(ReportsCount == 1);
        CloseActiveSheet();
        break;
    case taExport: {
        plainView();
        const int type = f1output_cpp::paramInt(p, QStringLiteral("EXPORT_TYPE"), 1);
        const bool numbers = f1output_cpp::paramInt(p, QStringLiteral("EXPORT_NUMBERS"), 0) != 0;
        // Without a file name nothing is exported and no notice of an export is sent.
        if (viewer->ExportFileName.isEmpty())
            break;
        const QString file = viewer->ExportFileName;
        if (f1output_cpp::paramInt(p, QStringLiteral("PDF"), 0) == 0) {
            if (const TF1WorkbookExport &exporter = f1output_cpp::workbookExport())
                exporter(book, file, type, numbers);
            else
                ExportWorkbook(book, true, numbers, type, file);
        } else {
            // The callback brings nothing but a printer name, so the choice about the dialog
            // travels in this member and has to be set before PrintToPdf is called.
            PdfShowDialog = ReportsCount == 1;
            GetPDFPrinter()->PrintToPdf(
                f1output_cpp::normalPath(file), [this](void *, const QString &printer) { PrintAsPdf(printer); },
                nullptr);
        }
        NotifyReportExported(viewer->ReportKey, file, false);
        break;
    }
    default:
        // Kept sheets start with their spacing rows hidden; tabChanged then shows the tbHideBreaks
        // button as pressed.
        for (int s = FirstSheet; s < FirstSheet + SheetCount; ++s)
            ShowHiddenRows(viewer, s, false);
        plainView();
        break;
    }
}

// Settings come in order of rank. A page that already differs from the defaults is applied as it
// is. Otherwise the PrintLandscape parameter decides the orientation, and the first report's
// template gives the margins, plus the orientation if the parameter was missing.
void TfF1Processor::ApplyProcessorPageSetup(TReportProcessor *Processor, const QString &TemplateDir)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer || !Processor)
        return;
    TReportPageInfo &page = *viewer->PageInfo;
    // Read before anything is changed, because setting the orientation below can itself make the
    // page stop being a default one.
    const bool wasDefault = page.IsDefault();
    bool reportSet = false;
    if (wasDefault) {
        const QVariant landscape = Processor->GetParam(QStringLiteral("PrintLandscape"));
        if (landscape.isValid()) {
            page.SetLandscape(landscape.toInt() == 1);
            reportSet = true;
        }
    }
    if ((wasDefault || reportSet) && !Processor->ReportNames().empty()) {
        const QString file = f1output_cpp::normalPath(TemplateDir + Processor->ReportNames().front().SourceFile);
        // An empty source file would leave just the folder's path. The isFile test also turns away
        // a missing template, and the margins then stay as they were.
        if (!Processor->ReportNames().front().SourceFile.isEmpty() && QFileInfo(file).isFile()) {
            const std::unique_ptr<TF1BookNew> tpl = CreateFormulaOneBook();
            tpl->Read(file);
            // The book gives margins in inches and the page takes centimetres: 0.5 inch becomes
            // 1.27 cm.
            constexpr double cmPerInch = 2.54;
            page.SetLeftMargin(tpl->PrintLeftMargin() * cmPerInch);
            page.SetRightMargin(tpl->PrintRightMargin() * cmPerInch);
            page.SetTopMargin(tpl->PrintTopMargin() * cmPerInch);
            page.SetBottomMargin(tpl->PrintBottomMargin() * cmPerInch);
            if (!reportSet)
                page.SetLandscape(tpl->PrintLandscape());
        }
    }
    // If neither the parameter nor the template changed anything, the book keeps its own page
    // setup.
    if (!page.IsDefault())
        ApplyPageSetup(page);
}

// Prints the current sheet from a cut-down copy of the book, so that pasted pictures and deleted
// sheets do not touch the book on show. Failures are swallowed, and the caller gets no result.
void TfF1Processor::PrintCurrent(bool ShowDialog)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    TF1BookNew *book = Book();
    if (!viewer || !book)
        return;
    TF1BookNew &copy = PrintBook();
    try {
        copy.CopyBook(book->BookHandle());
        const int sheet = book->Sheet();
        // The sheets behind the current one go first, so that its number still holds for the
        // second step. With five sheets and the third current, two are deleted from 4 on, then two
        // from 1 on, and one is left.
        if (sheet < copy.NumSheets())
            copy.DeleteSheets(sheet + 1, copy.NumSheets() - sheet);
        if (sheet > 1)
            copy.DeleteSheets(1, sheet - 1);
        copy.SetSheet(1);
        copy.Title = book->Title;
        copy.TableName = book->TableName;
        // Runs after the other sheets are gone, so the hook sees a book with a single sheet. The
        // window's constructor sets it to paste the logo pictures.
        if (BeforePrintCopy)
            BeforePrintCopy(viewer, copy);
        F1CopyPrintSetup(*book, copy);
        TF1PrintJob job;
        // The job borrows the copy, the page setup and the print settings. They stay with the
        // window and the viewer and must live until F1PrintJobs returns.
        job.Book = &copy;
        job.PageSetup = viewer->PageInfo.get();
        job.ReportKey = viewer->ReportKey;
        job.Caption = F1PrintTitle(viewer->Caption);
        job.Settings = &viewer->PrintSettings;
        F1PrintJobs({job}, ShowDialog);
    } catch (...) {
        // A sheet that cannot be printed is left as it is.
    }
    // A separate block, so that the cleanup hook runs even when printing threw, and its own
    // failure does not reach the caller.
    try {
        if (AfterPrintCopy)
            AfterPrintCopy(viewer, copy);
    } catch (...) {
    }
}

// Prints through the PDF printer by putting its name into the viewer's page setup for the length
// of this call. The name must be in place before PrintCurrent, which hands that page setup to the
// print job.
void TfF1Processor::PrintAsPdf(const QString &PrinterName)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer)
        return;
    TReportPageInfo &page = *viewer->PageInfo;
    const QString saved = page.PrinterName();
    // The destructor puts the old printer name back on return and on an exception, so the PDF
    // printer does not stay chosen for later prints.
    struct Restore {
        TReportPageInfo &page;
        QString name;
        ~Restore() { page.SetPrinterName(name); }
    } restore{page, saved};
    page.SetPrinterName(PrinterName);
    ApplyPageSetup(page);
    PrintCurrent(PdfShowDialog);
}

// ActiveTab is negative when there is no tab. Closing the last one may close the whole window.
void TfF1Processor::CloseActiveSheet()
{
    const int tab = viewers_.ActiveTab();
    if (tab >= 0)
        CloseTab(tab);
}

// ------------------------------------------------------------ the host

namespace f1output_cpp {

// Translates the report server's calls into calls on the window. Page setup and print settings are
// gathered here before a viewer exists, and PrepareResult copies them into the new viewer; later
// changes to them do not reach that viewer.
class TF1WorkbookHost : public IReportWorkbookHost
{
public:
    void EnsureWindow() override { EnsureF1Processor(); }
    bool GeneratorIdle() const override
    {
        TfF1Processor *w = F1Processor();
        // No window counts as idle, since nothing can be generating into it.
        return !w || w->GeneratorIdle;
    }
    void SetGeneratorIdle(bool idle) override
    {
        // The flag lives in the window. Going busy therefore creates the window, while going idle
        // does not open one just to set a flag.
        if (TfF1Processor *w = idle ? F1Processor() : EnsureF1Processor())
            w->GeneratorIdle = idle;
    }
    void ResetPageSetup(const TObject *source) override
    {
        // Starts from new objects so that nothing is carried over from the last report. A source
        // that is null or not a TStoredInIniObject leaves the defaults.
        page_ = std::make_unique<TReportPageInfo>();
        settings_ = TPrintSettings();
        if (const auto *s = dynamic_cast<const TStoredInIniObject *>(source))
            page_->Assign(*s);
    }
    bool NoPageBreak() const override { return page_->NonPageBreak(); }
    void SetCopies(int copies) override { settings_.Copies = copies; }
    bool AskPrintSettings(const QString &caption) override
    {
        const TF1PrintSettingsQuery &query = settingsQuery();
        return !query || query(*page_, settings_, caption);
    }
    void FreePrintDevice() override { settings_.PrinterDC = nullptr; }
    void PrepareResult(TReportRunnable *processor) override
    {
        TfF1Processor *w = EnsureF1Processor();
        TF1Viewer *viewer = w->NewViewer();
        viewer->PageInfo->Assign(*page_);
        viewer->PrintSettings = settings_;
        // The key and the book title are filled in only while a report is being generated. If no
        // report name can be found, the key stays as the new viewer had it and the title follows
        // it.
        if (!w->GeneratorIdle) {
            IReportNameSource *source = nullptr;
            if (processor && FindReportNameSource(processor->RunOwner(), source) && source)
                viewer->ReportKey = source->GetReportName();
            viewer->Book->Title = viewer->ReportKey;
        }
        // The template object gets the current idle state before its build begins.
        w->Templates().GeneratorIdle = w->GeneratorIdle;
        w->Templates().BeginTemplateBuild();
    }
    void BuildSheets(TReportRunnable *runnable, const QString &templateDir, bool translate) override
    {
        auto *processor = dynamic_cast<TReportProcessor *>(runnable);
        TfF1Processor *w = EnsureF1Processor();
        if (!processor)
            return;
        TReportNames names;
        for (const TReportNameItem &item : processor->ReportNames())
            names.push_back({item.SourceFile, item.ReportName, item.GetAlias()});
        TTemplateSheets &t = w->Templates();
        TReportServer *server = processor->Server();
        const QString reportName = processor->ReportName();
        // The hook works on a copy and reports whether the text really changed; unchanged text is
        // left untouched. It is cleared when no translation is wanted, because the template object
        // is reused and would keep the hook of an earlier run.
        if (translate && server)
            t.TranslateHook = [server, reportName](const TReportName &, const QString &band, QString &text) {
                QString out = text;
                server->TranslateCell(reportName, band, out);
                if (out == text)
                    return false;
                text = out;
                return true;
            };
        else
            t.TranslateHook = nullptr;
        // Without a server the progress function stays empty.
        TTemplateProgress progress;
        if (server)
            progress = [server](int position, int sheet, int phase, int sheets, int total) {
                server->Progress(position, sheet, phase, sheets, total);
            };
        // The server keeps its folders with a trailing backslash.
        t.BuildSheets(GetUserSettingsPath() + processor->GetMergedFileName(), 25, progress, normalPath(templateDir), names,
                      reportName, [processor](const QString &text) { return processor->AddStaticText(text); });
    }
    // The folder and file name are simply joined, so the folder must end with a separator. The
    // build is finished before the bands are extracted, as both steps use the same merged file.
    void ExtractBandTemplates(const QString &folder, const QString &mergedFile) override
    {
        TfF1Processor *w = EnsureF1Processor();
        TTemplateSheets &t = w->Templates();
        t.FinishTemplateBuild(folder + mergedFile);
        t.ExtractBandTemplates(folder, folder + mergedFile);
        // Points into the object returned by Templates and owns nothing. OutputLines looks here
        // for the report's template sheet and writes no lines while this is null.
        w->TemplateBook = &t.TemplateBook();
    }
    // Without a window there is nothing to apply to, and none is created. Without a server the
    // folder is empty, and the template's path is used as given.
    void ApplyPageSetup(TReportRunnable *runnable) override
    {
        auto *processor = dynamic_cast<TReportProcessor *>(runnable);
        if (TfF1Processor *w = F1Processor(); w && processor)
            w->ApplyProcessorPageSetup(processor, processor->Server() ? processor->Server()->TemplateDir() : QString());
    }
    // The active viewer's page counts first. Before there is one, the answer comes from the page
    // setup gathered in this host.
    double PrintableHeight() const override
    {
        TfF1Processor *w = F1Processor();
        TF1Viewer *viewer = w ? w->Viewers().GetActiveViewer() : nullptr;
        return viewer ? viewer->PageInfo->GetPrintableHeight() : page_->GetPrintableHeight();
    }
    void Output(TReportRunnable *runnable, TReportAction action, int reportsCount, int copies) override
    {
        if (auto *processor = dynamic_cast<TReportProcessor *>(runnable))
            EnsureF1Processor()->OutputReport(nullptr, processor, reportsCount, copies, action);
    }
    void CloseResultSheet() override
    {
        if (TfF1Processor *w = F1Processor())
            w->CloseActiveSheet();
    }
    // The window deletes itself on closing, so a pointer to it should not be kept past this call.
    void CloseWindow() override
    {
        if (TfF1Processor *w = F1Processor())
            w->close();
    }
    void ShowResult() override
    {
        if (TfF1Processor *w = F1Processor())
            w->ShowReportTabs();
    }

private:
    // Made at once, so that NoPageBreak and PrintableHeight can be asked before ResetPageSetup was
    // called.
    std::unique_ptr<TReportPageInfo> page_ = std::make_unique<TReportPageInfo>();
    TPrintSettings settings_;
};

} // namespace f1output_cpp

// Each call of the factory makes a new host with its own page setup and print settings, while all
// hosts work on the same window.
void RegisterF1WorkbookHost()
{
    SetReportWorkbookHostFactory([] { return std::make_unique<f1output_cpp::TF1WorkbookHost>(); });
}
