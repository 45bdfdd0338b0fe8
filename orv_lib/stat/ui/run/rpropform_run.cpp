// The run of a statistic report on its run form: the data prepared
// through the parameter form, the output file named, and the result handed
// to the output of the result kind in force (workbook or spreadsheet file,
// result grid, dBase, Paradox or export file).
#include "orv_lib/stat/ui/run/rpropform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rgen_lib/engine/frserver.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/rgen_lib/export/xmlexport.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/currentmodelaf.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/results/resulttables.h"
#include "orv_lib/stat/ui/dialogs/statres.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/olap/olapresultview.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/expr/rptexpr.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QToolBar>

namespace rpropform_run_cpp {

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

bool hasFolderPart(const QString &name)
{
    return name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'));
}

// An empty folder stays empty instead of turning into a lone backslash, so callers can still test
// the result for "no folder given", as the run-time folder code does.
QString withBackslash(const QString &folder)
{
    if (folder.isEmpty() || isSeparator(folder.back()))
        return folder;
    return folder + QLatin1Char('\\');
}

// The folder part (with its separator) and the name of a file name.
void split(const QString &fileName, QString &folder, QString &name)
{
    // Scans back from the end to the last separator of either kind. "D:\Out\a.xls" splits into
    // "D:\Out\" and "a.xls"; with no separator the scan ends at -1, the folder is empty and the
    // whole text is the name.
    int at = int(fileName.size()) - 1;
    while (at >= 0 && !isSeparator(fileName[at]))
        --at;
    folder = fileName.left(at + 1);
    name = fileName.mid(at + 1);
}

// Whatever follows the last dot counts as an extension, so "Sales.2" is left as it is and gets no
// second one.
bool hasExtension(const QString &name) { return !QFileInfo(name).suffix().isEmpty(); }

bool exists(const QString &fileName) { return QFileInfo::exists(orvwin::LocalPath(fileName)); }

bool yes(const QString &question)
{
    // An answer other than Yes, closing the box included, counts as no.
    return OrvMessageDlgBtns(question, mtWarning, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

void inform(const QString &text) { OrvMessageDlgBtns(text, mtInformation, {mbOK}, 0); }

// Replaces the first occurrence of what, without regard to case.
bool replaceOnce(QString &text, const QString &what, const QString &by)
{
    // An empty search text would be found at position 0, and the replacement would be put in front
    // of the text.
    if (what.isEmpty())
        return false;
    const qsizetype at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    text.replace(at, what.size(), by);
    return true;
}

// An output file: the folder and name of the output name, the name given
// the extension; the dialog with SelectFile, the question before an
// existing file is replaced, or the next free RESULT<n>.  Empty when
// nothing is to be written.
QString chooseOutput(TRPropForm &form, const TStatReport &report, const QString &output, const QString &ext,
                     const QString &filter)
{
    QString folder, name;
    split(output, folder, name);
    // Without any folder the export goes where relative names of exports
    // go, never into the process's current folder.
    if (folder.isEmpty()) {
        QString file;
        // Just the folder is taken from this call. The file name it gives is dropped, because the
        // name is settled further down.
        ResolveExportFolder(QStringLiteral("RESULT") + ext, folder, file);
    }
    // An empty name must stay empty here. The last branch below relies on that to pick a free
    // RESULT name.
    if (!name.isEmpty() && !hasExtension(name))
        name += ext;
    const TStatReportRunOptions &o = report.RunOptions;
    if (o.SelectFile) {
        TRPropForm::TSaveFileRequest request;
        const QString saved = GetSavedPath();
        // The folder of the last dialog wins only while AskForFile is set and that folder still
        // exists. RunReport clears the flag when the output name carries a folder, so a folder
        // named in the report is not overruled by an earlier choice.
        request.Folder = form.RunFlags.AskForFile && !saved.isEmpty() && exists(saved) ? saved : folder;
        request.FileName = name;
        request.Title = form.LC1->GetConst(47);
        request.Filter = filter;
        request.DefaultExt = ext;
        QString chosen;
        // A runner that has been set takes the place of the Qt dialog. Its false result means
        // cancelled, as an empty file name does for the Qt dialog.
        if (TRPropForm::SaveDialogRunner()) {
            if (!TRPropForm::SaveDialogRunner()(request, chosen))
                return QString();
        } else {
            chosen = QFileDialog::getSaveFileName(&form, request.Title, orvwin::LocalPath(request.Folder + name),
                                                  QString(filter).replace(QLatin1Char('|'), QStringLiteral(";;")));
            if (chosen.isEmpty())
                return QString();
        }
        QString chosenName;
        split(chosen, folder, chosenName);
        if (!hasExtension(chosenName))
            chosenName += ext;
        // Remembered for the next dialog, and done only after a file was really chosen, so a
        // cancelled dialog keeps the earlier folder.
        SetSavedPath(withBackslash(folder));
        name = chosenName;
    } else if (!name.isEmpty()) {
        // Without PromptOnReplaceFile an existing file is accepted with no question. A "no" gives
        // up the whole output and does not look for another name.
        if (exists(folder + name) && o.PromptOnReplaceFile && !yes(form.LC1->FormatConst(50, folder + name)))
            return QString();
    } else {
        name = StatResultFileName(folder, ext);
    }
    // The folder is made once the name is settled, so a cancelled dialog or a refused replacement
    // leaves no new folder behind.
    QDir().mkpath(orvwin::LocalPath(folder));
    return folder + name;
}

// The expression text of a run-time parameter naming a folder; a program
// without the parameters' store has none.
QString runtimeFolder(const QString &code)
{
    // A parameter error becomes an empty text, which ResolveOutputFileName takes as "no run-time
    // folder". Exceptions of other types pass through to the caller.
    try {
        return RtParamVals().GetExpressionText(code).trimmed();
    } catch (const ERtParamsErr &) {
        return QString();
    }
}

// Translates the mode numbers of ProduceReport, not those given to RunReport: 0 prints, 3 exports
// and other values preview.
TReportAction actionOf(int mode)
{
    switch (mode) {
    case 0:
        return taPrint;
    case 3:
        return taExport;
    default:
        return taPreview;
    }
}

// Whether a visible window is a report designer.
bool designerShowing()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && dynamic_cast<IStatDesignerWindow *>(w))
            return true;
    return false;
}

// The run form and the catalogue go out of sight for a run the catalogue
// asked it of, unless a report designer is showing.
void hideForRun(TRPropForm &form)
{
    // Without bit 2 in the catalogue's open flags the run was not asked for by the catalogue, and
    // the windows stay where they are.
    if ((GetStatListOpenFlags() & 2) == 0 || designerShowing())
        return;
    // TRunWindows::Restore brings these windows back at the end of the run, if its own conditions
    // allow it.
    form.hide();
    if (TfStatList *list = TfStatList::LastCreated())
        list->hide();
}

} // namespace rpropform_run_cpp

// Switches off the show handling of both windows for the length of a run. The earlier values are
// kept rather than taken to be false, so a run started inside another one gives back the state it
// found.
TRPropForm::TRunWindows::TRunWindows(TRPropForm &Form, bool RunAndClose)
    : form_(&Form), list_(TfStatList::LastCreated()), runAndClose_(RunAndClose)
{
    formHandlerOff_ = Form.ShowHandlerOff;
    Form.ShowHandlerOff = true;
    if (list_) {
        listHandlerOff_ = list_->ShowHandlerOff;
        list_->ShowHandlerOff = true;
    }
}

// Covers the early returns and exceptions of a run. Exceptions end here, because one that left a
// destructor would terminate the program.
TRPropForm::TRunWindows::~TRunWindows()
{
    try {
        Restore();
    } catch (...) {
    }
}

void TRPropForm::TRunWindows::Restore()
{
    // RunReport calls Restore itself before it raises the result window, and the destructor calls
    // it again. The second call must do nothing, or the run form would be activated over the
    // result.
    if (done_)
        return;
    done_ = true;
    // Bit 1, 2 or 8 in the report's RunFlags keeps the run form from being shown or activated
    // again.
    const int flags = form_ ? form_->GetReport()->RunFlags & (1 | 2 | 8) : 0;
    bool firstShow = false;
    if (!runAndClose_) {
        if (list_ && list_->isWindow() && list_->isHidden())
            list_->show();
        if (form_ && form_->isHidden() && flags == 0 && !RunFormShowFlag()) {
            // Noted before show(), while the handler is still off. A form shown here for the first
            // time gets its FormShow call further down, after the handler state is back.
            firstShow = !form_->formShowRan_;
            form_->show();
        }
    }
    // The show handling comes back in every case, so that a later showing
    // of the windows runs it.
    if (list_)
        list_->ShowHandlerOff = listHandlerOff_;
    if (form_)
        form_->ShowHandlerOff = formHandlerOff_;
    // If the handler was already off before this run, it is off again now and FormShow is not
    // called from here.
    if (firstShow && form_ && !form_->ShowHandlerOff)
        form_->FormShow();
    if (!runAndClose_ && form_ && flags == 0 && form_->isVisible())
        form_->activateWindow();
}

// Gives the first free name without its folder. With RESULT1.XLS and RESULT3.XLS present the
// answer is RESULT2.XLS. No file is created, so a second call before the output is written returns
// the same name.
QString StatResultFileName(const QString &Folder, const QString &Extension)
{
    const QString folder = rpropform_run_cpp::withBackslash(Folder);
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("RESULT%1").arg(n) + Extension;
        if (!rpropform_run_cpp::exists(folder + name))
            return name;
    }
}

// Returns a reference to one runner shared by every run form; assigning to it replaces the save
// dialog for all of them. While it is empty, chooseOutput uses the Qt dialog.
TRPropForm::TSaveDialogRunner &TRPropForm::SaveDialogRunner()
{
    static TSaveDialogRunner runner;
    return runner;
}

// ------------------------------------------------------------ the run

void TRPropForm::RunReport(int Mode, const TOpenReportExtParams *Params)
{
    using namespace rpropform_run_cpp;
    // The flags belong to a single run. Without the reset, OpenAfterSave or OnlyVisibleFields of
    // an earlier run could carry over into a kind that does not set them.
    RunFlags = {};
    TExtendedParam params;
    TStatReport *report = GetReport();
    auto *cache = paramForm_ ? dynamic_cast<TDBCache *>(source_->DataSet()) : nullptr;
    // Has to come before the data is prepared, because the IsFieldUsed hook below answers from the
    // names collected here.
    if (TStatFilterRows::ServerCursor())
        CollectUsedNames();
    // The current run model is published for the run; a constant set this
    // run opened goes with it, also after a failure.
    bool opened = false;
    if (const TModelInfo *model = runModels_ ? runModels_->Default : nullptr)
        opened = !TCurrentModelAF::SetCurrentModel(model);
    // Declared ahead of the other guards of this method and so run last: the windows and the cache
    // filter are restored while the current model is still published.
    const auto release = OnScopeExit([opened] {
        if (opened)
            TCurrentModelAF::ClearCurrentModel();
    });
    if (paramForm_ && NeedsQuery()) {
        // With the used names collected, the result fetches only what the
        // presentation uses.
        const QPointer<TDBCache> used = cache;
        // The narrowing is left out when the report has an initial script. CollectUsedNames reads
        // column formulas, group orders and the detail order, so a field used only by a script
        // would be missed.
        if (cache && TStatFilterRows::ServerCursor() && report->InitProc.Script.trimmed().isEmpty())
            cache->IsFieldUsed = [this, used](const QString &Name) {
                // Columns and formulas name fields by their titles.
                if (IsNameUsed(Name))
                    return true;
                // The hook is asked about a field by its alias, while a formula may use the title.
                // If alias F3 has the title Amount and a formula reads Amount, F3 counts as used.
                const TDBRequest *request = used ? used->Request() : nullptr;
                const TSelectSection *select = request ? &request->Select() : nullptr;
                for (int i = 0; select && i < select->Count(); ++i) {
                    const auto *item = static_cast<const TSelectItem *>(select->Item(i));
                    if (item->Alias().compare(Name, Qt::CaseInsensitive) == 0 && !item->Title.isEmpty() &&
                        IsNameUsed(item->Title))
                        return true;
                }
                return false;
            };
        // The hook refers to this form and is meant for this one fetch, so it is removed as soon
        // as the preparation ends, also on an early return or an exception. The pointer is tested
        // because the cache may be gone by then.
        const auto untest = OnScopeExit([used] {
            if (used)
                used->IsFieldUsed = nullptr;
        });
        // False means there is nothing left to output: an external result file was opened, or the
        // user was told that the result is empty. The windows have not been touched yet.
        if (!PrepareData())
            return;
    }
    const auto restore = OnScopeExit([this] {
        if (paramForm_)
            paramForm_->Rows().RestoreCacheFilter();
    });
    // Showing the run form or the catalogue during the run fires nothing;
    // both come back at the end, also after a failure.
    TRunWindows windows(*this, Params && Params->RunAndClose());
    params.ExportFile = ResolveOutputFileName();
    // "Sales" has no folder, so the flag is set even without SelectFile; "D:\Out\Sales.xls" sets
    // it only with SelectFile. The workbook and file export branches clear it again for a name
    // with a folder.
    RunFlags.AskForFile = report->RunOptions.SelectFile || !hasFolderPart(params.ExportFile);
    if (Params) {
        params.Extra = Params->Text1;
        // The 1 is read again at the end of this method, where it keeps the workbook window from
        // being raised.
        params.ExtraValue = Params->DoNotActivate() ? 1 : 0;
    }
    switch (resultKind_) {
    case StatResultKind::Excel:
        if (hasFolderPart(params.ExportFile))
            RunFlags.AskForFile = false;
        // Cancelling ends the run without a message; the guards above put back the windows, the
        // filter and the model.
        if (!ChooseExcelFile(params))
            return;
        params.ExportType = 1;
        params.ExportNumbers = report->RunOptions.ExcelNumbers;
        RunFlags.OpenAfterSave = report->RunOptions.OpenExcelFileAfterSave;
        GenerateReport(Mode, params);
        break;
    case StatResultKind::Grid:
        ShowResultGrid();
        break;
    case StatResultKind::DBase:
    case StatResultKind::Paradox:
    case StatResultKind::ADO:
        RunFlags.OnlyVisibleFields = report->RunOptions.ExportOnlyVisibleFields;
        if (hasFolderPart(params.ExportFile))
            RunFlags.AskForFile = false;
        ExportToFile(params);
        break;
    default:
        GenerateReport(Mode, params);
        break;
    }
    // Must come before the result window is raised, since Restore may activate the run form and
    // would otherwise cover the result.
    windows.Restore();
    // The result's window comes to the front, unless the caller asked not.
    if (report->RunOptions.ResultKind == StatResultKind::PivotTable) {
        if (olapView_) {
            olapView_->raise();
            olapView_->activateWindow();
        }
        olapView_.clear();
    } else if (!report->RunOptions.UseFastReport) {
        if (TfF1Processor *book = F1Processor(); book && book->isVisible() && params.ExtraValue == 0) {
            book->raise();
            book->activateWindow();
        }
    }
}

// Gathers the names the presentation reads. The formulas are parsed, not evaluated, with hooks
// that note each name met; the group order fields and the detail order fields are then added
// directly, as they may occur in no formula.
void TRPropForm::CollectUsedNames()
{
    usedNames_.clear();
    TUsedFieldList used;
    TDataSet *data = source_->DataSet();
    const auto parse = [&used, data](const QString &Text) {
        if (Text.trimmed().isEmpty())
            return;
        TRptExpr expr;
        expr.UsedFields = &used;
        expr.SetDataSet(data);
        // Every name the formula reads counts, a field of the result or not.
        const TExprParserHook name = [&used](TExprParser *, const QString &Name) -> TExprNode * {
            used.AddField(Name, 0);
            return nullptr;
        };
        expr.Parser().OnField = name;
        expr.Parser().OnVariable = name;
        // A formula that does not parse here adds what it read so far.
        try {
            // Only the names matter here, not the value, so a text literal can stand in for each
            // $. "$ + Qty" is parsed as "'a' + Qty" and yields Qty.
            expr.SetText(QString(Text).replace(QLatin1Char('$'), QStringLiteral("'a'")));
        } catch (const Exception &) {
        }
    };
    TInfoList &columns = source_->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TDataFieldInfo *f = columns.GetItem(i);
        if (f->Expression().trimmed().isEmpty())
            continue;
        for (const QString &text : {f->Expression(), f->STExpression, f->GlobalSTExpression, f->ItExpression})
            parse(text);
    }
    for (int i = 0; i < used.Count(); ++i)
        usedNames_ << used.Get(i);
    for (int g = 0; g < source_->Groups().Count(); ++g) {
        const TDataFieldList &fields = source_->Groups().Items(g)->OrderFields;
        for (int i = 0; i < fields.Count(); ++i)
            usedNames_ << fields.Items(i)->Name();
    }
    TDataFieldList &detail = columns.GetOrderList(TDataFieldInfo::DetailOrder);
    for (int i = 0; i < detail.Count(); ++i)
        usedNames_ << detail.Items(i)->Name();
}

bool TRPropForm::IsNameUsed(const QString &Name) const
{
    // The detail order is read afresh on each call, so a column that joined it after
    // CollectUsedNames still counts. The remaining names come from the collected list; both
    // comparisons ignore case.
    TDataFieldList &detail = source_->Columns().GetOrderList(TDataFieldInfo::DetailOrder);
    for (int i = 0; i < detail.Count(); ++i)
        if (detail.Items(i)->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return usedNames_.contains(Name, Qt::CaseInsensitive);
}

// Brings the data up to date and tells whether the run should go on. True is returned only for an
// active result with at least one row.
bool TRPropForm::PrepareData()
{
    using namespace rpropform_run_cpp;
    TStatReport *report = GetReport();
    const bool external = resultKind_ == StatResultKind::Report && UsesExternalResultFile(*report);
    // A file export of only the visible fields fetches only those; a
    // result fetched so is read again for a run that needs every field.
    if (auto *cache = source_ ? dynamic_cast<TDBCache *>(source_->DataSet()) : nullptr) {
        const int kind = report->RunOptions.ResultKind;
        const bool onlyVisible = report->RunOptions.ExportOnlyVisibleFields &&
                                 (kind == StatResultKind::DBase || kind == StatResultKind::Paradox ||
                                  kind == StatResultKind::ADO);
        if (cache->FetchOnlyVisibleFields && !onlyVisible && cache->Active())
            cache->CloseCache();
        // Set before the rows are prepared below, so that a fetch made there already goes by the
        // right set of fields.
        cache->FetchOnlyVisibleFields = onlyVisible;
    }
    if (paramForm_)
        paramForm_->Rows().PrepareData(source_, external);
    if (external) {
        QString file = report->InitProc.ExtResultFile;
        const QString working = withBackslash(KrnEnv().ProgramPath);
        // The 13 is the length of the tag with its backslash. With the program path C:\App,
        // "[WorkingDir]\out.doc" becomes "C:\App\out.doc"; the loop goes on until no tag is left.
        for (qsizetype at; (at = file.indexOf(QStringLiteral("[WorkingDir]\\"), 0, Qt::CaseInsensitive)) >= 0;)
            file.replace(at, 13, working);
        ShellExecuteOrRaise(this, orvwin::LocalPath(file));
        // The opened file is itself the result, so the caller must not produce another output.
        return false;
    }
    TDataSet *data = source_ ? source_->DataSet() : nullptr;
    if (data && data->Active() && !data->IsEmpty())
        return true;
    auto *cache = dynamic_cast<TDBCache *>(data);
    const TDBRequest *request = cache ? cache->Request() : nullptr;
    // A data set that is no cache, or a cache without a request, counts as having no filter.
    // Message 55 needs both this and EmptyOnVoidFilter; otherwise message 45 is shown.
    const bool noFilter = !request || !request->FilterApplied;
    inform(LC1->GetConst(report->RunOptions.EmptyOnVoidFilter && noFilter ? 55 : 45));
    // The empty result is closed and does not stay behind as active data.
    if (cache)
        cache->CloseCache();
    return false;
}

QString TRPropForm::ResolveOutputFileName()
{
    using namespace rpropform_run_cpp;
    TStatReport *report = GetReport();
    // A reference, not a copy: a run-time folder put in below is written into the report's own
    // options, where GenerateReport reads it again if the resolved name is empty.
    QString &fileName = report->RunOptions.FileName;
    // A query that gives the name.
    if (paramForm_ && fileName.contains(QLatin1String("select"), Qt::CaseInsensitive)) {
        TLightQuery query;
        // The naming query runs on the database access of the report's own definition where there
        // is one, else on the default access.
        TDBAccess *access = paramForm_->DefinitionRequest() ? paramForm_->DefinitionRequest()->DBAccess() : nullptr;
        query.SetAccess(access ? access : TDBAccess::GetDefaultDBAccess());
        // The first field of the first row is the file name; further rows are not read.
        if (paramForm_->Rows().PrepareParamQuery(query, fileName) && query.Active() && !query.Eof())
            return MakeExportFileName(query.GetField(0)->AsString(), true, true);
    }
    QString runtime;
    // A single report looks up its run-time folder only when it has no file name of its own, while
    // a batch looks it up in either case.
    if (report->Kind == srkReport && fileName.isEmpty())
        runtime = runtimeFolder(QStringLiteral("ST_REP_SAVE_PATH"));
    else if (report->Kind == srkBatch)
        runtime = runtimeFolder(QStringLiteral("STB_REP_SAVE_PATH"));
    runtime = withBackslash(runtime);
    if (!runtime.isEmpty()) {
        // For a batch the name stands for a folder: "Daily" becomes "Daily\" once a run-time
        // folder is known. A single report had no name at this point and takes the run-time folder
        // itself.
        if (report->Kind == srkReport)
            fileName = runtime;
        else if (report->Kind == srkBatch)
            fileName = fileName.isEmpty() ? runtime : withBackslash(fileName);
    }
    if (fileName.isEmpty())
        return QString();
    QString out = MakeExportFileName(fileName, true, false);
    if (out.isEmpty()) {
        // A base folder of the name moves under the run-time folder; the
        // program's own folder stands for the installation folder.
        QString moved = fileName;
        const QString program = withBackslash(KrnEnv().ProgramPath);
        // Just the first base that is found is replaced. For a batch with the run-time folder
        // E:\Rep, "%working_dir%\Out\" becomes "E:\Rep\Out\". With no run-time folder the base is
        // cut off and "Out\" stays as a relative name.
        for (const QString &base : {QStringLiteral("%working_dir%\\"), program})
            if (replaceOnce(moved, base, runtime))
                break;
        out = MakeExportFileName(moved, true, resultKind_ == StatResultKind::Excel);
    }
    return out;
}

void TRPropForm::GenerateReport(int Mode, TExtendedParam &Params)
{
    using namespace rpropform_run_cpp;
    TStatReport *report = GetReport();
    // Both column checks come before the form is disabled or a model is added, so a refused report
    // leaves nothing to undo. The upper limit holds only outside FastReport: 253 columns pass, 254
    // raise the exception.
    const int columns = source_->Columns().GetOrderList(0).Count();
    if (columns == 0)
        throw Exception(LC1->GetConst(52));
    if (!report->RunOptions.UseFastReport && columns > 253)
        throw Exception(LC1->GetConst(69));
    // The layout goes through a model of its own, as a saved model would
    // give it to the source; the model leaves no file behind.
    if (designModels_ && designModels_->IsEditable()) {
        designModels_->BeginModelUpdate();
        const auto unlock = OnScopeExit([this] { designModels_->EndModelUpdate(); });
        std::unique_ptr<TModelInfo> model(designModels_->AddNewModel(false));
        // The path is taken while the model exists, because the guard below still needs it after
        // the model is released.
        const QString file = orvwin::LocalPath(model->GetFullFileName());
        // As the last guard declared it runs first: the model is released, its ini file forgotten
        // and the file deleted, all before EndModelUpdate. This also happens when Save or
        // ApplyToSourceIfAny throws.
        const auto forget = OnScopeExit([&model, file] {
            model.reset();
            IniFileForget(file);
            QFile::remove(file);
        });
        model->Save();
        model->ApplyToSourceIfAny();
    }
    if (Params.ExportFile.isEmpty())
        Params.ExportFile = report->RunOptions.FileName;
    // Keeps the user from working in the form, and so from starting another run, while the report
    // is produced. Bit 8 is tested at the end of the run and, when set, leaves the form disabled.
    setEnabled(false);
    const auto enable = OnScopeExit([this, report] {
        if ((report->RunFlags & 8) == 0)
            setEnabled(true);
    });
    // The mode numbers differ from those of ProduceReport: 1 here means print and is passed on as
    // 0. The test comes first, so a print request prints even when the result kind is a workbook.
    if (Mode == 1) {
        ProduceReport(0, Params);
    } else if (resultKind_ == StatResultKind::Excel) {
        ProduceReport(3, Params);
        // With RunFormShowFlag set the file is written silently: no message appears, and it is not
        // opened even if OpenAfterSave is set.
        if (!RunFormShowFlag()) {
            inform(LC1->FormatConst(51, Params.ExportFile));
            if (RunFlags.OpenAfterSave)
                OpenFileViaShellExecute(orvwin::LocalPath(Params.ExportFile), true);
        }
    } else {
        if (resultKind_ == StatResultKind::Report)
            hideForRun(*this);
        ProduceReport(1, Params);
    }
}

// Picks the engine for the output. FastReport goes first and so takes a pivot result too; then
// comes the pivot view, which ignores the mode, and last the report source's own generator.
void TRPropForm::ProduceReport(int Mode, TExtendedParam &Params)
{
    TStatReport *report = GetReport();
    if (report->RunOptions.UseFastReport) {
        produceFastReport(Mode, Params);
        return;
    }
    if (resultKind_ == StatResultKind::PivotTable) {
        // The views of the report lie in a folder named like its file in
        // its model folder.
        const QString file = ExtractFileName(report->FileName);
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        // "sales.rpt" gives "sales". A name without a dot, or with its only dot in front, is kept
        // whole, and a report without a file uses its Name.
        const QString base = file.isEmpty() ? report->Name : dot > 0 ? file.left(dot) : file;
        TDataSet *data = paramForm_ ? static_cast<TDataSet *>(paramForm_->ResultCache()) : source_->DataSet();
        olapView_ = TfmFastCubeStatReportResultView::ShowFastCubeResult(
            report->Title, GetModelFolder(*report) + base + QLatin1Char('\\'), data);
        return;
    }
    source_->Generate(report->Title, rpropform_run_cpp::actionOf(Mode), Params);
}

void TRPropForm::produceFastReport(int Mode, TExtendedParam &Params)
{
    // The layout of the current run model; one task per item the receiver
    // lists, else one for the model's own file.
    const TModelInfo *model = runModels_ ? runModels_->Default : nullptr;
    // Without a default run model there is no layout, so no task is queued and the server is not
    // called.
    if (!model)
        return;
    const QString file = orvwin::LocalPath(model->GetFullFileName());
    TFastReportServer *server = GetFastReportServer();
    if (Receiver) {
        const QFileInfo layout(file);
        const bool numbered = Receiver->NumberOutputFiles();
        int number = 0;
        // An item names a layout beside the model's file, with the same extension: for
        // "M/main.fr3" the item "Page" gives "M/Page.fr3".
        for (const QString &item : Receiver->ItemNames()) {
            TPrintTask *task = AddFastReportTask(
                layout.path() + QLatin1Char('/') + item.trimmed() + QLatin1Char('.') + layout.suffix(), Params);
            task->Context.Caption = item.trimmed();
            // The outputs after the first are numbered from 2, the number
            // before the extension so that the file keeps its type.
            QString &out = task->Context.ExportFileName;
            // From "D:\Out\Sales.xls" the first task keeps the name and the next two get
            // Sales_2.xls and Sales_3.xls. Without the numbers the tasks would share one output
            // file. An empty name stays empty.
            if (numbered && ++number > 1 && !out.isEmpty()) {
                QString folder, name;
                // The folder is split off first, so that a dot in it is not taken for the
                // extension: "D:\v1.2\Sales" becomes "D:\v1.2\Sales_2".
                rpropform_run_cpp::split(out, folder, name);
                const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                const QString tag = QStringLiteral("_%1").arg(number);
                out = folder + (dot > 0 ? name.left(dot) + tag + name.mid(dot) : name + tag);
            }
        }
    } else {
        AddFastReportTask(file, Params);
    }
    switch (Mode) {
    case 0:
        server->PrintTasks();
        break;
    case 1:
    case 4:
        server->PreviewTasks(Mode == 4);
        break;
    case 3:
        server->ExportTasksToExcel();
        break;
    default:
        // A mode with no action of its own empties the queue, so that its tasks are not carried
        // out by a later run.
        server->Tasks.Clear();
        break;
    }
}

// Queues one layout with the settings common to all tasks of the run. The task is in the server's
// list when it is returned, and the caller may still change it, as the item loop does with caption
// and output name, until the server starts.
TPrintTask *TRPropForm::AddFastReportTask(const QString &FileName, const TExtendedParam &Params)
{
    const TStatReport *report = GetReport();
    TPrintTask *task = GetFastReportServer()->Tasks.AddTask();
    // The program's connection, or its read-only secondary node.
    if (ServerModule && ServerModule->DBAccess1 && ServerModule->DBAccess1->Connection())
        task->Connection = ServerModule->DBAccess1->Connection()->GetADOConnection(report->RunOptions.RunOnSecondRO);
    task->Context.ReportFile = FileName;
    task->Context.Caption = report->Title;
    task->Context.ExportFileName = Params.ExportFile;
    task->Context.ApplyExcelPageSettings = report->RunOptions.ExcelFitPageWide;
    task->Context.ReportName = GetReportTitle();
    return task;
}

// Settles the workbook name for RunReport. On false Params keeps its earlier name and the run must
// stop.
bool TRPropForm::ChooseExcelFile(TExtendedParam &Params)
{
    const QString ext = QStringLiteral(".XLS");
    const QString filter = LC1->GetConst(54) + QStringLiteral(" (*") + ext + QStringLiteral(")|*") + ext;
    const QString file = rpropform_run_cpp::chooseOutput(*this, *GetReport(), Params.ExportFile, ext, filter);
    if (file.isEmpty())
        return false;
    Params.ExportFile = file;
    return true;
}

void TRPropForm::ExportToFile(TExtendedParam &Params)
{
    TStatReport *report = GetReport();
    if (report->Kind == srkBatch)
        return;
    QString ext, filter;
    // The mode goes to ExportDataSetToDbf alone: 2 for dBase, 1 for Paradox. The ADO export does
    // not use it and selects its format by the type name.
    int mode = 0;
    switch (resultKind_) {
    case StatResultKind::DBase:
        ext = QStringLiteral(".DBF");
        filter = LC1->GetConst(48) + QStringLiteral("|*") + ext;
        mode = 2;
        break;
    case StatResultKind::Paradox:
        ext = QStringLiteral(".DB");
        filter = LC1->GetConst(49) + QStringLiteral("|*") + ext;
        mode = 1;
        break;
    default: {
        const TExportItemShortInfo info = GetExportFormatInfo(report->RunOptions.ADOExportTypeName);
        ext = info.Ext;
        filter = info.Filter;
        break;
    }
    }
    const QString file = rpropform_run_cpp::chooseOutput(*this, *report, Params.ExportFile, ext, filter);
    if (file.isEmpty())
        return;
    Params.ExportFile = file;
    TDataSet *data = source_->DataSet();
    if (report->RunOptions.ResultKind == StatResultKind::ADO)
        ExportDataSetToFile(data, report->RunOptions.ADOExportTypeName, orvwin::LocalPath(file), nullptr,
                            RunFlags.OnlyVisibleFields);
    else
        ExportDataSetToDbf(data, file, mode, RunFlags.OnlyVisibleFields);
    // Sent after the writing call has returned, so an export that throws is not reported as done.
    NotifyReportExported(report->Name, file, false);
    if (!RunFormShowFlag())
        rpropform_run_cpp::inform(LC1->FormatConst(51, file));
}

// Takes back the cache filter set for a run before the parameter form is told of a change, so the
// change is handled on the unfiltered state.
void TRPropForm::BeforeExportFormat()
{
    if (!paramForm_)
        return;
    paramForm_->Rows().RestoreCacheFilter();
    paramForm_->ParamsChanged();
}

// Prepares the export list and returns the report to export. For a batch with a usable export node
// it returns null, and the caller works with the list; a node of another type falls through to the
// data set below.
TStatReport *TRPropForm::GetExportSubject()
{
    // A batch exports its tree through its export node; the list is then
    // the subject itself.
    if (GetReport()->Kind == srkBatch && exportNode_) {
        if (auto *batch = dynamic_cast<IExportBatchReport *>(exportNode_.data())) {
            exportList_->SetBatchReport(batch);
            return nullptr;
        }
    }
    // Passing false leaves out the external result file, since the export needs the rows
    // themselves.
    if (paramForm_)
        paramForm_->Rows().PrepareData(source_, false);
    if (exportList_->DataSet != source_->DataSet())
        exportList_->DataSet = source_->DataSet();
    return GetReport();
}

// Shows the result in a dialog that lives on this method's stack, so the run waits here until it
// is closed. A batch has no single result and shows nothing.
void TRPropForm::ShowResultGrid()
{
    TStatReport *report = GetReport();
    if (report->Kind == srkBatch)
        return;
    TfStatRes grid(this);
    grid.RunForm = this;
    bool update = false;
    // A widget placed on a tool bar is shown and hidden through its action, so the action of
    // tbUpdate is looked up. If it is not found, the grid's update panel stays hidden.
    for (QAction *entry : ToolBar1->actions())
        if (ToolBar1->widgetForAction(entry) == tbUpdate)
            update = entry->isVisible();
    grid.pUpdate->setVisible(update);
    if (paramForm_ && ExecuteUpdateDialog) {
        const QPointer<TfStatPrm> params = paramForm_.data();
        // Both conditions are tested again at the time of the call, because the parameter form may
        // have been destroyed or the handler cleared while the grid is open.
        grid.ExecuteUpdateDialog = [this, params] {
            if (params && ExecuteUpdateDialog)
                ExecuteUpdateDialog(params);
        };
    }
    grid.SetDataSet(source_->DataSet());
    QString title = source_->GenerationInfo().TitleStyle.Text;
    if (title.isEmpty())
        title = report->Title;
    grid.setWindowTitle(grid.windowTitle() + QStringLiteral(" - ") + title);
    const QString folder = report->Shared ? KrnEnv().SharedTemplatesPath : KrnEnv().PrivateTemplatesPath;
    // The grid's settings are kept per report, in an ini file named after it in the shared or
    // private templates folder.
    grid.SetSettingsFile(rpropform_run_cpp::withBackslash(folder) + GetFileName(*report) + QStringLiteral(".ini"));
    rpropform_run_cpp::hideForRun(*this);
    // A dialog runner, when set, takes the place of the modal loop and receives the finished grid.
    if (DialogRunner())
        DialogRunner()(&grid);
    else
        grid.exec();
}
