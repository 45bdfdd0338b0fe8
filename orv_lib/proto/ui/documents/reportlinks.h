#pragma once
// Report links: which statistic reports and batches belong to which window,
// kept in small INI files, and the runs of a report or a batch given only
// its file name.
//
// A link entry is one value of a link section (its key is ignored):
// caption, ";", flag, ";", file name.  Flag "F" puts the file under the
// user's private report root, anything else under the shared root; the name
// is relative to that root (batches: to its batch folder).  A report viewer
// names its link section after its window; its menu gets one item per entry
// of the global and then of the local link file.
//
// Link files: LinkVTS.ini beside the settings file (or the main form's),
// a per-user LinkVTS.ini in the user profile folder, and per program
// <program>LinkRep.ini and <program>LinkBatchRep.ini, global in the folder
// of LinkVTS.ini, local beside the program.  All of them are read and
// written through TIniFileFake (they are shared with other clients).
//
// Every report name from a link or a tool button is joined to its root,
// normalised, and refused (Exception naming it) when the result leaves the
// root: ".." past the root, absolute names and drive letters.

#include "orv_lib/proto/ui/panels/reportviewer.h"
#include "orv_lib/proto/ui/documents/statreports.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TDataSet;
class TCustomPowerDBGrid;
class TStatReport;

// The parsed link entry.
struct TStatReportDescription {
    QString Caption;
    bool Shared = false;
    QString FileName;
};

// What the links ask of the program's main form (TfProtoMain) when there
// is one: its LinkVTS.ini (GetLinkVTSIniName), whether the user is an
// administrator (IsAdministrator; without a main form the default
// connection's flag) and the refusal text of a report
// (ProtoMainHostHooks().StatReportRefusedText, one "%s" for the file name).

// ------------------------------------------------------------ link files

void GetLinkVTSIniName(QString &FileName);
// The folder of the current settings file + "LinkVTS.ini".
void DefaultLinkVTSIniName(QString &FileName);
// The user profile folder + "\LinkVTS.ini", computed once per process; on
// the first call the program folder's LinkVTS.ini is copied there when the
// user has none (failures are silent).  Raises while the profile folder is
// not set.
void GetUserLinkVTSIniName(QString &FileName);
// <base>LinkRep.ini or <base>LinkBatchRep.ini: base is the program's file
// name without extension (VARNODEX when the program's path holds that
// name), in the folder of the LinkVTS.ini in use when Global, else beside
// the program.
void GetLinkRepIniName(bool Batch, bool Global, QString &FileName);
// Appends the values of the section's lines to List in file order (after
// clearing it when Clear); a missing file or section appends nothing.
void ReadLinkSection(const QString &IniFileName, const QString &Section, QStringList &List, bool Clear);
// The default reports and batches of the main menu: the values of
// DEFAULT_REPORTS, then of DEFAULT_BATCH_REPORTS, of the program's INI
// file replace Entries; answers how many came from DEFAULT_REPORTS.
int ReadDefaultReportEntries(QStringList &Entries);

// ------------------------------------------------------------ entries

void ParseStatReportLink(const QString &Entry, TStatReportDescription &Description);
// The text before the first ";" (empty when there is none).
void ExtractBeforeSemicolon(const QString &Text, QString &Result);
// How an entry runs: the flag character after its first ";" (Shared when
// it is not "F") and the file name after the next ";".  An entry without
// ";" names its file as a whole and takes its scope from its first
// character.  Raises naming the entry when it names no file.
void SplitLinkEntryForRun(const QString &Entry, bool &Shared, QString &FileName);

// ------------------------------------------------------------ names

// Root + Name, normalised ("." and ".." resolved, either delimiter, the
// root's delimiter written).  Raises naming Name when it is empty,
// absolute, has a drive or leaves the root.
QString JoinReportPath(const QString &Root, const QString &Name);
// The full name of a report file under the statistic report folder.
QString StatReportFullName(bool Shared, TStatReportKind Kind, const QString &FileName);

// ------------------------------------------------------------ menus

using TLinkItemClick = std::function<void(QAction *Item)>;
// Caption: the entry's text before its first ";"; the item's data (its
// tag): Index; its click: Handler.
void SetupLinkMenuItem(QAction *Item, const QStringList &Entries, int Index, const TLinkItemClick &Handler);
// Appends the Section values of the link file (Batch, Global) to Entries
// and one item per appended entry, owned by Menu, to Menu.  Nothing when
// Section is empty.
void AddLinkedReportItems(QStringList &Entries, QMenu *Menu, const QString &Section, bool Batch, bool Global,
                          const TLinkItemClick &Handler);
// The same for a report viewer: its report or batch entries, its popup and
// its link section, the clicks going to ReportLinkClick / BatchLinkClick.
void AddLinkedReportItems(TReportViewer *Viewer, bool Batch, bool Global);
// The binding dialog of a window's section: administrators choose global
// or local binding (cancelled: nothing), others bind locally; then the
// report list window in link mode.
void LinkReportsDialog(const QString &Section, bool Batch);
// The callbacks a report viewer takes from the main form.
TAddLinkedReportItems LinkedReportItemsCallback();
TLinkReportsDialog LinkReportsDialogCallback();

void ReportLinkClick(TReportViewer *Viewer, QAction *Item);
void BatchLinkClick(TReportViewer *Viewer, QAction *Item);
// The viewer's before-run event asked with the parsed entry; true without
// an event.
bool BeforeRunLink(TReportViewer *Viewer, const QString &Entry, bool Batch);

// ------------------------------------------------------------ runs

// Opens the entry's report through the report list (Flags 0: at once).
void RunReportLink(const QString &Entry, int Flags);
// Opens the entry's batch with the viewer's preview and hide-filter
// settings (no viewer: filters hidden, shown without preview question).
void RunBatchLink(const QString &Entry, TReportViewer *Viewer);

// A report of the shared root by its file name.  Mode: 0 → start mode 1,
// 1 → 0, 3 → 6, others → -1.  A report already open comes to the front;
// one the user may not run raises EDBKernelUserAbort.
void RunStatReportByName(const QString &FileName, int Mode, int Ignored, bool HideFilters, bool NoPreview,
                         IReportParams *Params = nullptr);
void RunBatchReportByName(const QString &FileName, int Ignored, bool Preview, bool HideFilters,
                          IReportParams *Params = nullptr);

// True for administrators and without statistic rights in force, else the
// rights' answer for the file.
bool CanRunStatReport(const QString &FullFileName);
// 3 in the same cases, else the user's level on the report (0, 1, 2).
int GetStatReportAccess(const QString &FullFileName);

// The drill-down hook of a report run with hidden filters.
class TDummyType
{
public:
    // Run flags 6, or 22 when the open parameters carry an interface.
    static void DrilldownHideFiltersHook(TStatReport *Report, const TOpenReportExtParams *Params);
};

// ------------------------------------------------------------ grid report

using TGridReportHook = std::function<void(IRPropForm *Form)>;
// A report over a grid's rows (or a data set's): Flags bit 1 shows the run
// form modally, else bit 2 runs with preview, else without.
void RunGridReport(TCustomPowerDBGrid *Grid, TDataSet *DataSet, int Flags, const TGridReportHook &Hook,
                   const QString &Title, const QString &Name);
void RunGridReportModal(TCustomPowerDBGrid *Grid, const QString &Title, const QString &Name);

// Points the user buttons' report services at the runs by name and the
// main menu's default report items at the runs of a link (each where none
// is set).
void InstallReportLinkServices();
// Forgets the per-user LinkVTS.ini name (the end of the unit).
void FinalizeReportLinks();
