#pragma once
// Where exported files go: the folder and file name rules shared by the
// workbook window and the data set exporters.  Names come in Windows form
// (from settings and report parameters): a drive or UNC name is turned into
// a local path by orvwin::LocalPath, a relative name falls under the
// program folder ("DOCS" when it has no folder; under the user's data
// folder when the program folder is not writable).  Characters Windows
// does not allow in file names are replaced so that the files stay valid
// for the Windows clients sharing the folders.

#include <QtCore/QString>

// The characters Windows refuses in a path part: " * / : < > ? |
bool IsInvalidExportChar(QChar c);
// Text with every invalid character from position From (0-based) on
// replaced by "_".
QString ReplaceInvalidExportChars(const QString &Text, int From = 0);

// The folder the exports of relative names go under: the program folder,
// or (when that cannot be written) the user's data folder; with a
// trailing "/".
QString ExportProgramFolder();

// Name split into a local folder (with a trailing "/", created with its
// parents; a failure is not reported here) and a file name.  The folder
// part has its path macros expanded; "[BASEPATH]" at its start (any case)
// stands for the database folder.
void ResolveExportFolder(const QString &Name, QString &Folder, QString &FileName);

// BaseFolder + SubFolder + FileName.  Empty when BaseFolder is empty, or
// when it does not exist and RaiseWhenMissing is false ("Path: %s not
// found!" otherwise).  With Create a folder that cannot be made raises
// "Directory %s can't be created!".
QString MakeExportPath(const QString &BaseFolder, const QString &SubFolder, const QString &FileName,
                       bool RaiseWhenMissing, bool Create);

// The full local name of an export: IsFolder and a name without extension
// make the whole name a folder.
QString MakeExportFileName(const QString &Name, bool IsFolder, bool RaiseWhenMissing);

// A sheet name an exported workbook accepts: at most 31 characters,
// "*", ":", "?", "[" and "]" made "_", "/" and "\" made "-"; "_" for an
// empty name.
QString ValidSheetName(const QString &Name);
