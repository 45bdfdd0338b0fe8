#pragma once
// The report folders and file names of the statistic reports.  Four roots
// come from the program environment (the shared and private report roots,
// the shared and private model roots); under a root an ordinary report lies
// in the root itself, a batch in "BATCHES\" and a batch item in
// "BATCHES\ITEMS\".  Names keep the Windows form that the files shared with
// the Windows clients use; every file access goes through orvwin::LocalPath.

#include <QtCore/QString>

#include <memory>

class TStatReport;

// The report folder of a scope and kind: the shared or private report root
// followed by the kind's folder (a kind outside 0 to 2 counts as 0).
QString GetStatReportFolder(bool Shared, int Kind);
// Setup.ini in the shared report root.
QString GetStatSetupIniFileName();
// Groups.ini in the shared report folder of the kind.
QString GetStatGroupsIniFileName(int Kind);

// Name followed by ".ini"; empty when Name is empty.
QString GetFileName(const TStatReport &Report);
// Folder, or the report folder of the report's scope and kind when empty.
QString GetFolder(const TStatReport &Report);
// GetFolder followed by GetFileName; empty when Name is empty.
QString GetFullFileName(const TStatReport &Report);

// The model folder of the report for a scope: the shared or private models
// root; for batches and batch items followed by "BATCHES\", for a batch
// item then by its ItemFolder and a backslash, or without one by
// "BATCHES\ITEMS\" (so its models lie in "BATCHES\BATCHES\ITEMS\" under
// the root, where the stored model files are).
QString GetModelFolderFor(const TStatReport &Report, bool Shared);
// The model folder of the report's own scope.
QString GetModelFolder(const TStatReport &Report);
// Always the private model folder.
QString GetLocalModelFolder(const TStatReport &Report);

// Whether FileName (any folder and extension) is a result model of the
// report BaseName: its name without extension is BaseName (letter case
// ignored) followed by decimal digits alone, as report12.rpt for the
// report "report".
bool IsReportModelFile(const QString &FileName, const QString &BaseName);

// An ordinary report becomes a batch item and a batch item an ordinary
// report, Folder the report folder of the new kind in the current scope; a
// batch stays as it is.  The caller moves the file.
void ToggleBatchItem(TStatReport &Report);

// Deletes the report's result models (the local ones; for a shared report
// also the shared ones; for a batch also its model subfolder), then its
// definition file and every file of its folder with its base name; the
// header is freed.  A definition file that cannot be deleted raises an
// error naming the file; models already deleted stay deleted.
void DeleteFiles(std::unique_ptr<TStatReport> Report);
