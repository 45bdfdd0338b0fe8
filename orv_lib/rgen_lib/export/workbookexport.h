#pragma once
// A report workbook written as a file: a new file of an export type or a
// save entry's format, or its sheets appended to an existing workbook.

#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QString>

// Format codes of the export types: 1 an Excel workbook (4), 2 code 2,
// 3 a ".vts" workbook (5); any other 0.
int ExportTypeFormat(int ExportType);
// Format codes of the save dialog's entries 1 to 5: 2, 4, 6, 9, 5; any
// other 4.
int SaveEntryFormat(int Entry);

// Appends every sheet of Source after the sheets of Target (replacing them
// when Replace: Target gets as many sheets as Source), each named with a
// valid name made unique by appending "_".
void AppendWorkbookSheets(const TF1BookNew &Source, TF1BookNew &Target, bool Replace);

// The local name of an export file: a Windows name through the local path
// helper, a local absolute name as it is.
QString ExportLocalName(const QString &FileName);

// Writes Source into FileName: a new file in the format of ExportType, or
// (NewFile false) the existing file read and Source's sheets appended,
// written back in the format the read found.  Numbers turns texts that
// read as numbers into numbers.  Raises EReportException on an invalid or
// uncreatable folder or an invalid file name.
void ExportWorkbook(const TF1BookNew &Source, bool NewFile, bool Numbers, int ExportType, const QString &FileName);

// Writes Source into FileName in Format (new) or appended to the file
// there (Format < 0); answers the format written.
int WriteWorkbookFormat(const TF1BookNew &Source, const QString &FileName, int Format, bool Numbers);
