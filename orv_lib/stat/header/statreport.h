#pragma once
// The statistic report header (TStatReport): made new, read from the
// section REPORT of a definition file without the rest of the definition,
// copied, written back, and filled from the report information form; the
// result-kind helpers, the view section pair and the resource description
// of a report.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QObject;
class TDataSet;
class TDBAccess;
class TIniFileFake;
class TStatReport;

// A new header with those values: Title = title, Version 1, empty Folder.
std::unique_ptr<TStatReport> CreateStatReport(const QString &Name, const QString &Title, int Kind, bool Locked,
                                              bool Shared, qint32 GroupID);
// A header of a report that writes the given file: a shared ordinary report
// with ModelRights 3, SelectFile and FileName set.
std::unique_ptr<TStatReport> CreateFileStatReport(const QString &FileName, const QString &Title);

// The header of a definition file read through the INI engine; a missing
// file gives the defaults, a file that cannot be read the engine's error.
std::unique_ptr<TStatReport> LoadStatReportFile(TDBAccess *Access, const QString &FileName);
// The header of an opened definition file: folder, kind, scope (private
// only in the private report folder of the kind when that differs from the
// shared one), name, group, lock, title (the current language's part of
// the stored title; the stored text itself without an access), version,
// comment, UseFastReport and MaxDOP.  The file is never changed.
std::unique_ptr<TStatReport> ReadStatReportHeader(TDBAccess *Access, TIniFileFake &Ini);

// A copy of the header equal to Source except that Comment is empty.
std::unique_ptr<TStatReport> CloneStatReport(const TStatReport &Source);
// Target holds a clone of Source afterwards (nothing for a null Source).
void AssignStatReportCopy(std::unique_ptr<TStatReport> &Target, const TStatReport *Source);

// REPORT_NAME, GROUP_ID, VERSION, ReportKind, GLOBAL, LOCKED and COMMENT,
// in this order, into REPORT.
void WriteHeader(const TStatReport &Report, TIniFileFake &Ini);

// The view made from a report: VIEW Name and Title and the lines of
// OVERIDDEN_VIEW (read in the stored order of their keys, whatever they
// are called; written as L0, L1, ... after the section is erased).
void ReadStatReportView(TIniFileFake &Ini, QString &Name, QStringList &Overrides, QString &Title);
void WriteView(TIniFileFake &Ini, const QString &Name, const QStringList &Overrides, const QString &Title);

// The report information form as the header reads it.
class IStatReportInfoForm
{
public:
    virtual ~IStatReportInfoForm() = default;
    // The file name without extension (the mask field).
    virtual QString InfoName() const = 0;
    // The title's full multi-language value, and its displayed text.
    virtual QString InfoReportName() const = 0;
    virtual QString InfoTitle() const = 0;
    virtual qint32 InfoGroupID() const = 0;
    virtual bool InfoShared() const = 0;
    virtual bool InfoLocked() const = 0;
    virtual QString InfoComment() const = 0;
};

// Takes name, titles, group, scope, lock and comment from the information
// form; a changed scope clears Folder (the file moves to the other root on
// the next save).  Anything but an information form raises "TStatReport
// error: unknown property editor.".
void AssignFromInfoForm(TStatReport &Report, QObject *Form);

// Result kinds 3, 4 and 6 (dBase, Paradox, export) write files; the
// spreadsheet file (5) is not one of them.
bool IsFileResultKind(int Kind);
bool ResultGoesToFile(const TStatReport &Report);
// An ordinary report whose resolved script and external result file are
// both set.
bool UsesExternalResultFile(const TStatReport &Report);

// Whether the report and batch option dialogs show their FastReport
// options: false unless a host program switches them on.
bool GetFastReportOptionsEnabled();
void SetFastReportOptionsEnabled(bool Enabled);

// The resource description editor, which the resource descriptions of the
// library provide: it receives entries of a resource name, a description
// and a display text, then opens for a resource type and a file name.
class IStatDescriptionEditor
{
public:
    virtual ~IStatDescriptionEditor() = default;
    virtual void AddEntry(const QString &Resource, const QString &Description, const QString &Text) = 0;
    virtual void Execute(int ResType, const QString &FileName) = 0;
};
using TStatDescriptionEditorMaker = std::function<std::unique_ptr<IStatDescriptionEditor>()>;
// An empty maker unregisters.
void SetStatDescriptionEditorMaker(const TStatDescriptionEditorMaker &Maker);
// The registered maker (empty when none).
const TStatDescriptionEditorMaker &GetStatDescriptionEditorMaker();

// Opens the description editor for the report: one entry for the report
// ("[<name>.ini]", its type's description and "<title>" in double quotes,
// and the two joined by " - "), then, when Fields is an open data set of
// result fields, one per field in the order of its ORDER column (the
// field's title and "ALIAS - TITLE", a table field followed by
// "(TABLE_NAME.NAME)").  Without a registered editor it raises
// "The resource description editor is not available.".
void EditStatReportDescription(const TStatReport &Report, TDBAccess *Access, TDataSet *Fields);
