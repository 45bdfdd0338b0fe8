/*
 * Turns report links, which are ini lines of caption, scope and file name, into menu items, and
 * runs reports and batches from links, by name or from a grid. Entries read from an ini section go
 * into a string list, each menu item keeps its index in that list, and a click takes the entry
 * back by that index. The entry is then split, its file name joined to the report folder for its
 * scope and kind, and the result handed to StatReports(). Runs by name skip the entry and check
 * the user's rights first. InstallReportLinkServices must run before the user buttons and the main
 * menu can reach these runs.
 */
#include "orv_lib/proto/ui/documents/reportlinks.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/listregistry.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace reportlinks_cpp {

// Empty means not worked out yet: GetUserLinkVTSIniName fills it once, and FinalizeReportLinks
// empties it again.
QString &userLinkVTSName()
{
    static QString name;
    return name;
}

TDBAccess *access() { return TDBAccess::GetDefaultDBAccess(); }

// One part of an entry: blanks around it dropped, a quoted part unquoted.
QString entryPart(const QString &part)
{
    const QString p = part.trimmed();
    // The size test keeps a lone quote as it is, since that one character would count as both the
    // opening and the closing quote.
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
        return AnsiDequotedStr(p, QLatin1Char('"'));
    return p;
}

QString viewerText(int n) { return GetOrvLocalData()->ReportViewer->GetConst(n); }

// Never returns, so callers go on as if the right were granted. The host's text is asked for only
// when there is a main form; its %s takes the file name.
[[noreturn]] void refuse(const QString &fileName)
{
    QString format = ListMainForm() ? ProtoMainHostHooks().StatReportRefusedText : QString();
    if (format.isEmpty())
        format = QStringLiteral("Нет прав на выполнение отчета %s");
    RaiseDBKernelUserAbort(Format(format, fileName));
}

// The rights class in force: an instance answers for one report.
std::unique_ptr<TStatRights> statRights()
{
    // Null means that no rights class is in force, or that it has no Create; both callers read
    // null as no restriction.
    const TStatRightsClass *cls = GetStatRights();
    return cls && cls->Create ? cls->Create() : nullptr;
}

} // namespace reportlinks_cpp

// ------------------------------------------------------------ link files

void DefaultLinkVTSIniName(QString &FileName)
{
    FileName = ExtractFilePath(GetSettingsFileName()) + QStringLiteral("LinkVTS.ini");
}

// The main form's answer wins, and the default applies when it leaves the name empty. Pass
// FileName in empty, because a leftover value would be taken for the main form's answer.
void GetLinkVTSIniName(QString &FileName)
{
    if (IListMainForm *m = ListMainForm()) {
        m->GetLinkVTSIniName(FileName);
        if (!FileName.isEmpty())
            return;
    }
    DefaultLinkVTSIniName(FileName);
}

// On the first call the program folder's LinkVTS.ini is copied into the user's profile if the
// profile has none. Later calls only return the kept name, so the files are not looked at again.
void GetUserLinkVTSIniName(QString &FileName)
{
    QString &name = reportlinks_cpp::userLinkVTSName();
    if (name.isEmpty()) {
        const QString profile = GetUserProfilePath();
        const QString user = IncludeTrailingPathDelimiter(profile) + QStringLiteral("LinkVTS.ini");
        const QString source = ExtractFilePath(GetProgramFileName()) + QStringLiteral("LinkVTS.ini");
        const QString target = orvwin::LocalPath(user);
        const QString from = orvwin::LocalPath(source);
        // A file already in the profile is never overwritten. The ini layer is told to forget the
        // file only after a copy was really made.
        if (!QFile::exists(target) && QFile::exists(from) && QFile::copy(from, target))
            IniFileForget(user);
        name = user;
    }
    FileName = name;
}

// The ending is added straight to the program's name without its extension. For
// C:\App\VARNODEX2.exe the base becomes C:\App\VARNODEX.EXE, so the local report file is
// C:\App\VARNODEXLinkRep.ini; the global one has the same name but lies in the folder of the
// LinkVTS ini.
void GetLinkRepIniName(bool Batch, bool Global, QString &FileName)
{
    const QString program = GetProgramFileName();
    QString base = program;
    if (AnsiUpperCase(program).contains(QLatin1String("VARNODEX")))
        base = IncludeTrailingPathDelimiter(ExtractFilePath(program)) + QStringLiteral("VARNODEX.EXE");
    if (Global) {
        QString vts;
        GetLinkVTSIniName(vts);
        FileName = ExtractFilePath(vts) + ChangeFileExt(ExtractFileName(base), QString());
    } else {
        FileName = ChangeFileExt(base, QString());
    }
    FileName += Batch ? QStringLiteral("LinkBatchRep.ini") : QStringLiteral("LinkRep.ini");
}

void ReadLinkSection(const QString &IniFileName, const QString &Section, QStringList &List, bool Clear)
{
    // Clearing comes before the early return, so a missing file or an empty section name still
    // leaves an empty list when Clear is set.
    if (Clear)
        List.clear();
    if (Section.isEmpty() || !IniFileExists(IniFileName))
        return;
    TStringList values;
    {
        TIniFileFake ini(IniFileName, true);
        ini.ReadSectionValues(Section, &values);
    }
    for (int i = 0; i < values.Count(); ++i) {
        const QString line = values.Get(i);
        // Keeps what follows the first "=", so "1=Sales;T;a.rep" gives "Sales;T;a.rep". Without
        // "=" indexOf gives -1, and mid(0) keeps the whole line.
        List.append(line.mid(line.indexOf(QLatin1Char('=')) + 1));
    }
}

// Reports and batches share one list, and the result is where the batches begin: with 3 reports
// and 2 batches it returns 3, and the batches are at 3 and 4.
int ReadDefaultReportEntries(QStringList &Entries)
{
    const QString ini = KrnEnv().ProgramIniFileName;
    ReadLinkSection(ini, QStringLiteral("DEFAULT_REPORTS"), Entries, true);
    const int count = int(Entries.size());
    ReadLinkSection(ini, QStringLiteral("DEFAULT_BATCH_REPORTS"), Entries, false);
    return count;
}

// ------------------------------------------------------------ entries

void ParseStatReportLink(const QString &Entry, TStatReportDescription &Description)
{
    // The scope and the file are the last two parts: a caption may hold ";".
    QStringList parts = Entry.split(QLatin1Char(';'));
    // Joins the surplus front parts back into the caption: "A;B;T;x.rep" splits into four parts
    // and becomes "A;B", "T" and "x.rep".
    if (parts.size() > 3) {
        const QStringList tail = parts.mid(parts.size() - 2);
        parts = QStringList{QStringList(parts.mid(0, parts.size() - 2)).join(QLatin1Char(';'))} + tail;
    }
    if (!parts.isEmpty())
        Description.Caption = reportlinks_cpp::entryPart(parts[0]);
    const QString flag = parts.size() > 1 ? reportlinks_cpp::entryPart(parts[1]) : QString();
    // Any scope not starting with a capital F counts as shared, even an empty one, but an entry of
    // a caption alone is not shared. With fewer than three parts FileName keeps the value it came
    // with.
    Description.Shared = parts.size() > 1 && !flag.startsWith(QLatin1Char('F'));
    if (parts.size() > 2)
        Description.FileName = reportlinks_cpp::entryPart(parts[2]);
}

// Text without a semicolon gives an empty result, not the whole text: "Sales;T;a.rep" gives
// "Sales", while "Sales" gives "".
void ExtractBeforeSemicolon(const QString &Text, QString &Result)
{
    const qsizetype p = Text.indexOf(QLatin1Char(';'));
    Result = p < 0 ? QString() : Text.left(p);
}

// Unlike ParseStatReportLink, this also takes entries without a scope and throws when no file is
// named. "Sales;F;a.rep" is cut at the first semicolon, leaving "F;a.rep": not shared, file
// "a.rep". "Sales;a.rep" leaves "a.rep", which is both the flag tested and the file, so it is
// shared.
void SplitLinkEntryForRun(const QString &Entry, bool &Shared, QString &FileName)
{
    // With a scope part, the scope and the file are the last two parts.
    const qsizetype last = Entry.lastIndexOf(QLatin1Char(';'));
    // The test on last matters: with last at 0 the start position would be -1, which Qt takes as
    // the last character, and the same semicolon would be found again.
    const qsizetype scope = last > 0 ? Entry.lastIndexOf(QLatin1Char(';'), last - 1) : -1;
    const qsizetype p = scope >= 0 ? scope : Entry.indexOf(QLatin1Char(';'));
    const QString rest = p < 0 ? Entry : Entry.mid(p + 1);
    const QString flag = rest.trimmed();
    // Must come before flag[0] is read, as an empty string has no first character.
    if (flag.isEmpty())
        throw Exception(QStringLiteral("The report link \"%1\" names no report file").arg(Entry));
    Shared = flag[0] != QLatin1Char('F');
    const qsizetype q = rest.indexOf(QLatin1Char(';'));
    FileName = reportlinks_cpp::entryPart(q < 0 ? rest : rest.mid(q + 1));
    if (FileName.isEmpty())
        throw Exception(QStringLiteral("The report link \"%1\" names no report file").arg(Entry));
}

// ------------------------------------------------------------ names

QString JoinReportPath(const QString &Root, const QString &Name)
{
    const QString name = Name.trimmed();
    const auto refused = [&Name] {
        return Exception(QStringLiteral("The report file name \"%1\" is not a name inside the report folder").arg(Name));
    };
    if (name.isEmpty())
        throw refused();
    // Rooted names and names with a drive letter are refused, since the result has to lie under
    // Root.
    if (name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')) ||
        (name.size() >= 2 && name[1] == QLatin1Char(':')))
        throw refused();
    // Works as a stack of folder names: ".." takes the last one off, so "a\..\b.rep" becomes
    // "b.rep", while "..\b.rep" finds the stack empty and is refused.
    QStringList kept;
    for (const QString &part : name.split(QRegularExpression(QStringLiteral("[\\\\/]")))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (kept.isEmpty())
                throw refused();
            kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    // Names such as "." or "a\.." come down to the root folder itself, which is no report file.
    if (kept.isEmpty())
        throw refused();
    const QString root = Root.isEmpty() ? Root : IncludeTrailingPathDelimiter(Root);
    // Follows the root's own delimiter, so a root ending in "/" is continued with "/"; any other
    // root, an empty one included, gets "\".
    const QChar delim = root.endsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    return root + kept.join(delim);
}

QString StatReportFullName(bool Shared, TStatReportKind Kind, const QString &FileName)
{
    return JoinReportPath(StatReports()->GetStatReportFolder(Shared, Kind), FileName);
}

// ------------------------------------------------------------ menus

void SetupLinkMenuItem(QAction *Item, const QStringList &Entries, int Index, const TLinkItemClick &Handler)
{
    QString caption;
    // value() gives an empty string for an index outside the list, so such an item gets an empty
    // caption.
    ExtractBeforeSemicolon(Entries.value(Index), caption);
    Item->setText(caption);
    Item->setData(Index);
    // The item is also the connection's context, so the connection ends with it; the handler is
    // copied into the lambda and may outlive the caller's.
    QObject::connect(Item, &QAction::triggered, Item, [Item, Handler] {
        if (Handler)
            Handler(Item);
    });
}

void AddLinkedReportItems(QStringList &Entries, QMenu *Menu, const QString &Section, bool Batch, bool Global,
                          const TLinkItemClick &Handler)
{
    if (Section.isEmpty())
        return;
    QString file;
    GetLinkRepIniName(Batch, Global, file);
    // New entries go after those already there, so the indexes held by earlier items stay right:
    // with 2 entries present, the first new item gets index 2. Clearing or reordering the list
    // while its items live would make them run other links.
    const int first = int(Entries.size());
    ReadLinkSection(file, Section, Entries, false);
    for (int i = first; i < Entries.size(); ++i) {
        auto *item = new QAction(Menu);
        SetupLinkMenuItem(item, Entries, i, Handler);
        Menu->addAction(item);
    }
}

void AddLinkedReportItems(TReportViewer *Viewer, bool Batch, bool Global)
{
    QPointer<TReportViewer> viewer(Viewer);
    // The list filled here must be the one the click reads: BatchEntries for BatchLinkClick,
    // ReportEntries for ReportLinkClick.
    AddLinkedReportItems(Batch ? Viewer->BatchEntries : Viewer->ReportEntries, Viewer->PopupMenu(),
                         Viewer->LinkSection, Batch, Global, [viewer, Batch](QAction *item) {
                             // The handler holds the viewer only weakly, so a click after the
                             // viewer has gone does nothing.
                             if (!viewer)
                                 return;
                             // Splitting the entry and joining its path can throw, so the click
                             // runs inside RunShowingErrors.
                             RunShowingErrors([&] {
                                 if (Batch)
                                     BatchLinkClick(viewer, item);
                                 else
                                     ReportLinkClick(viewer, item);
                             });
                         });
}

void LinkReportsDialog(const QString &Section, bool Batch)
{
    if (Section.isEmpty())
        return;
    bool global = false;
    // Only an administrator is asked which links to edit; everyone else gets the local ones
    // without a question.
    if (IsAdministrator()) {
        const int answer = OrvMessageDlg(
            reportlinks_cpp::viewerText(5), mtConfirmation,
            {reportlinks_cpp::viewerText(6), reportlinks_cpp::viewerText(7)},
            0);
        if (answer < 0)
            return;
        // Answer 0 is the first button, the global links; a negative answer has already left
        // without opening the list.
        global = answer == 0;
    }
    TStatListLinkRequest request;
    request.Access = reportlinks_cpp::access();
    GetLinkRepIniName(Batch, global, request.LinkFileName);
    request.LinkSection = Section;
    request.Batch = Batch;
    request.Global = global;
    StatReports()->ShowLinkList(request);
}

TAddLinkedReportItems LinkedReportItemsCallback()
{
    return [](TReportViewer *Viewer, bool Local, bool Batches) {
        // The callback is told Local where AddLinkedReportItems wants Global, hence the negation,
        // and the two flags also change places.
        if (Viewer)
            AddLinkedReportItems(Viewer, Batches, !Local);
    };
}

TLinkReportsDialog LinkReportsDialogCallback()
{
    return [](TReportViewer *Viewer, bool Batches) {
        if (Viewer)
            RunShowingErrors([&] { LinkReportsDialog(Viewer->LinkSection, Batches); });
    };
}

void ReportLinkClick(TReportViewer *Viewer, QAction *Item)
{
    const QString entry = Viewer->ReportEntries.value(Item->data().toInt());
    // Set before BeforeRunLink, so the entry is remembered even when the event calls the run off.
    Viewer->LastReportEntry = entry;
    if (BeforeRunLink(Viewer, entry, false))
        RunReportLink(entry, 0);
}

void BatchLinkClick(TReportViewer *Viewer, QAction *Item)
{
    const QString entry = Viewer->BatchEntries.value(Item->data().toInt());
    // A list that runs a batch stands for its table's active filters during
    // the run.
    QPointer<TDBListForm> other;
    QString table;
    auto *list = qobject_cast<TDBListForm *>(Viewer->parent());
    if (list && list->Cache()) {
        table = TDBCache::GetDataSetTableName(list->Cache());
        TDBListForm *current = table.isEmpty() ? nullptr : TActiveFilterForTable::Find(table);
        // The filters change hands only when another list is registered for the table; with none
        // registered, this list is not registered either and nothing is given back.
        if (current && current != list) {
            other = current;
            TActiveFilterForTable::Register(table, list);
        }
    }
    const auto giveBack = [&] {
        if (other)
            TActiveFilterForTable::Register(table, other);
    };
    // Gives the table back on every way out, including an exception from the run. The other list
    // is held weakly, so one destroyed during the run is not registered again.
    const auto restore = OnScopeExit([&] { giveBack(); });
    if (BeforeRunLink(Viewer, entry, true))
        RunBatchLink(entry, Viewer);
}

bool BeforeRunLink(TReportViewer *Viewer, const QString &Entry, bool Batch)
{
    // Runs unless the event says otherwise: without a viewer or a handler the answer is true.
    bool run = true;
    if (Viewer && Viewer->OnBeforeRun) {
        TStatReportDescription d;
        ParseStatReportLink(Entry, d);
        Viewer->OnBeforeRun(d.FileName, d.Caption, Batch, d.Shared, run);
    }
    return run;
}

// ------------------------------------------------------------ runs

void RunReportLink(const QString &Entry, int Flags)
{
    bool shared = true;
    QString file;
    SplitLinkEntryForRun(Entry, shared, file);
    // The name is checked against its root; the report list takes it
    // relative to that root.
    const QString root = StatReports()->GetStatReportFolder(shared, srkReport);
    const QString full = JoinReportPath(root, file);
    const QString rootPart = root.isEmpty() ? root : IncludeTrailingPathDelimiter(root);
    // Cutting off the root that JoinReportPath put in front leaves the cleaned relative name:
    // "a\..\b.rep" is passed on as "b.rep".
    StatReports()->OpenReport(reportlinks_cpp::access(), full.mid(rootPart.size()), shared, Flags);
}

void RunBatchLink(const QString &Entry, TReportViewer *Viewer)
{
    bool shared = true;
    QString file;
    SplitLinkEntryForRun(Entry, shared, file);
    TOpenReportExtParams params;
    if (Viewer) {
        params.HideFilters = Viewer->HideFilters ? 1 : 0;
        // Modes 1 and 4 give a preview; every other mode runs without one and asks for the
        // parameters instead.
        const bool noPreview = Viewer->PreviewMode != 1 && Viewer->PreviewMode != 4;
        params.ShowParams = noPreview;
        params.NoPreview = noPreview ? 1 : 0;
    } else {
        // Without a viewer, as from the main menu, filters are hidden, the preview is on and the
        // parameters are not shown.
        params.HideFilters = 1;
        params.NoPreview = 0;
        params.ShowParams = false;
    }
    const QString full = StatReportFullName(shared, srkBatch, file);
    IStatReports *reports = StatReports();
    std::unique_ptr<TStatReport> report = reports->LoadStatReportFile(reportlinks_cpp::access(), full);
    reports->OpenStatReport(reportlinks_cpp::access(), report.get(), false, -1, 3, &params, {});
}

void RunStatReportByName(const QString &FileName, int Mode, int, bool HideFilters, bool NoPreview,
                         IReportParams *Params)
{
    IStatReports *reports = StatReports();
    const QString full = StatReportFullName(true, srkReport, FileName);
    // A report already open is only activated: the mode, the filter setting and Params of this
    // call do not reach it.
    if (reports->IsReportOpen(full)) {
        reports->ActivateReport(full);
        return;
    }
    if (!CanRunStatReport(full))
        reportlinks_cpp::refuse(FileName);
    std::unique_ptr<TStatReport> report = reports->LoadStatReportFile(reportlinks_cpp::access(), full);
    // Translates the caller's mode to the start mode: 0 gives 1, 1 gives 0, 3 gives 6, and any
    // other value, 2 included, gives -1.
    const int startMode = Mode == 0 ? 1 : Mode == 1 ? 0 : Mode == 3 ? 6 : -1;
    TOpenReportExtParams params;
    params.HideFilters = HideFilters ? 1 : 0;
    params.NoPreview = NoPreview ? 1 : 0;
    params.ShowParams = NoPreview;
    params.Params = Params;
    // The drill-down hook goes along only when filters are hidden, so that reports opened from
    // this one get their run flags from DrilldownHideFiltersHook.
    reports->OpenStatReport(reportlinks_cpp::access(), report.get(), false, startMode, GetStatReportAccess(full),
                            &params, HideFilters ? TStatDrilldownHook(&TDummyType::DrilldownHideFiltersHook)
                                                 : TStatDrilldownHook());
}

void RunBatchReportByName(const QString &FileName, int, bool Preview, bool HideFilters, IReportParams *Params)
{
    IStatReports *reports = StatReports();
    const QString full = StatReportFullName(true, srkBatch, FileName);
    if (reports->IsReportOpen(full)) {
        reports->ActivateReport(full);
        return;
    }
    if (!CanRunStatReport(full))
        reportlinks_cpp::refuse(FileName);
    TOpenReportExtParams params;
    params.HideFilters = HideFilters ? 1 : 0;
    // Preview is turned round here: without it, NoPreview is set and the parameters are shown, the
    // same pairing as in RunBatchLink.
    params.NoPreview = Preview ? 0 : 1;
    params.ShowParams = !Preview;
    params.Params = Params;
    std::unique_ptr<TStatReport> report = reports->LoadStatReportFile(reportlinks_cpp::access(), full);
    reports->OpenStatReport(reportlinks_cpp::access(), report.get(), false, -1, GetStatReportAccess(full), &params,
                            {});
}

bool CanRunStatReport(const QString &FullFileName)
{
    if (IsAdministrator())
        return true;
    std::unique_ptr<TStatRights> rights = reportlinks_cpp::statRights();
    return !rights || rights->CanUseReport(FullFileName);
}

// Gives 3 to administrators and when no rights are in force. TRTStatRights answers with its own
// level; any other class is graded by its two questions: 0 for no use, 1 for use only, 2 for use
// and change.
int GetStatReportAccess(const QString &FullFileName)
{
    if (IsAdministrator())
        return 3;
    std::unique_ptr<TStatRights> rights = reportlinks_cpp::statRights();
    if (!rights)
        return 3;
    if (auto *rt = dynamic_cast<TRTStatRights *>(rights.get()))
        return rt->ReportLevel(FullFileName);
    if (!rights->CanUseReport(FullFileName))
        return 0;
    return rights->CanChangeReport(FullFileName, true) ? 2 : 1;
}

void TDummyType::DrilldownHideFiltersHook(TStatReport *Report, const TOpenReportExtParams *Params)
{
    // With parameters the value is 22, which is 6 with bit 16 added.
    if (Report)
        Report->RunFlags = Params && Params->Params ? 22 : 6;
}

// ------------------------------------------------------------ grid report

void RunGridReport(TCustomPowerDBGrid *Grid, TDataSet *DataSet, int Flags, const TGridReportHook &Hook,
                   const QString &Title, const QString &Name)
{
    std::unique_ptr<IRPropForm> form = StatReports()->CreateRunForm();
    // The grid's data set takes precedence; DataSet counts only when Grid is null.
    TDataSet *data = Grid ? Grid->DataSet() : DataSet;
    form->SetSourceDataSet(data);
    form->SetCaption(LCText(QStringLiteral("db_list"), 28));
    TStatReport report;
    report.Name = Name;
    report.Title = Title;
    report.Kind = srkReport;
    report.AccessLevel = 3;
    // The tabular report of a list may make local and global models.
    report.RunOptions.ModelRights = 3;
    if (Grid)
        form->TakeGridColumns(Grid);
    else
        form->TakeDataSetColumns(DataSet);
    form->SetReport(&report);
    // The hook comes last, so it sees the form with its columns and report set and can still
    // change them before the run.
    if (Hook)
        Hook(form.get());
    // Bit 1 shows the form and makes bit 2 irrelevant, so 3 acts like 1. Without bit 1 the report
    // runs at once and bit 2 goes to RunReport.
    if (Flags & 1)
        form->ShowModal();
    else
        form->RunReport((Flags & 2) != 0);
}

void RunGridReportModal(TCustomPowerDBGrid *Grid, const QString &Title, const QString &Name)
{
    RunGridReport(Grid, nullptr, 1, {}, Title, Name);
}

// ------------------------------------------------------------ services

void InstallReportLinkServices()
{
    TUserBtnServices &s = UserBtnServices();
    // Only empty slots are filled, here and below, so a service set earlier is kept and a second
    // call changes nothing.
    if (!s.RunStatReportByName)
        s.RunStatReportByName = [](const QString &Name, int RunMode, bool HideFilters) {
            RunStatReportByName(Name, RunMode, 0, HideFilters, false);
        };
    if (!s.RunBatchReportByName)
        s.RunBatchReportByName = [](const QString &Name, bool Preview, bool HideFilters) {
            RunBatchReportByName(Name, 0, Preview, HideFilters);
        };
    // The main menu's default reports and batches.
    TProtoMainHostHooks &h = ProtoMainHostHooks();
    if (!h.RunReportLink)
        h.RunReportLink = [](const QString &Entry) { RunShowingErrors([&] { RunReportLink(Entry, 0); }); };
    // No viewer is passed, so BeforeRunLink's event has no part in these runs.
    if (!h.RunBatchLink)
        h.RunBatchLink = [](const QString &Entry) { RunShowingErrors([&] { RunBatchLink(Entry, nullptr); }); };
}

TAddLinkedReportItems IListMainForm::LinkedReportItems() { return LinkedReportItemsCallback(); }
TLinkReportsDialog IListMainForm::LinkReportsDialog() { return LinkReportsDialogCallback(); }

// After this the next GetUserLinkVTSIniName works the name out afresh, and copies the file again
// if the profile lacks it.
void FinalizeReportLinks() { reportlinks_cpp::userLinkVTSName().clear(); }
