#pragma once
// The FastReport layouts of a statistic report: the ".fr3" files of the
// report's FastReport folder (its own model folder, the report's file name
// without extension and a backslash) with the index "FR.ini" in that
// folder.  The index is a plain list of lines without sections, one per
// layout: the file name, "=" and the comma text of "1" (offered when a
// layout is chosen) or "0" and the layout's title; Windows-1251 text with
// CR LF, as the Windows clients read it.

#include "orv_lib/stat/models/modellist.h"

#include <QtCore/QList>
#include <QtCore/QString>

class TStatReport;

// The report's FastReport folder (ends with a backslash) and its index file.
QString GetReportFastReportDir(const TStatReport &Report);
QString GetReportFastReportIndex(const TStatReport &Report);

// Every "*.fr3" file of the folder (no subfolders, by name) with its flag
// and title from the index: a line whose value has more than one item sets
// the disabled flag ("0") and the title; any other file is enabled and
// titled by its name.
QList<TFastReportFileInfo> EnumFastReportFiles(const TStatReport &Report);

// Writes the index anew, one line per layout in the given order.  A failed
// write raises the system error naming the file.
void WriteFastReportIndex(const TStatReport &Report, const QList<TFastReportFileInfo> &Files);
// The index line of one layout: name=1|0,"title" (the title quoted as comma
// texts quote).
QString FastReportIndexLine(const TFastReportFileInfo &File);

// The first free name of the folder made of Name without extension and
// "_%d.fr3" (the number from 1); names compare without regard to case.
QString FirstFreeFastReportName(const QString &Folder, const QString &Name);
