#pragma once
// The view files of the pivot layer: a slice's arrangement as text.
//
// The file is UTF-8 with lines ending in LF (a CR before it is dropped).
// The first line is the format marker "ORV OLAP VIEW 1".  Every other line
// is empty, a comment beginning with "#", or a keyword and its items, all
// separated by one tab; in items a backslash starts an escape: "\\" a
// backslash, "\t" a tab, "\n" a line feed, "\r" a carriage return.
//   rows     <field>...             the row fields, outer level first
//   columns  <field>...             the column fields, outer level first
//   filters  <field>...             the fields of the filter area
//   measure  <field> <aggregate> [<caption>]
//                                   aggregate: sum, count, average, min, max
//   hide     <field> <member>...    members left out of the slice
//   fold     rows|columns <member>...   a folded node by its member path
// A member is "-" (the empty value) or "=" and its key: the text itself,
// or a number (dates as day numbers) in full precision.  Each of rows,
// columns and filters appears at most once.
//
// Files of another format (the view files of the Windows program among
// them) and damaged files raise EOlapError naming the file; nothing is
// applied from them.

#include "orv_lib/platform/olap/olapslice.h"

#include <QtCore/QByteArray>

inline constexpr const char *OlapViewMarker = "ORV OLAP VIEW 1";

QByteArray WriteOlapView(const TOlapArrangement &Arrangement);
// FileName names the source in the errors.
TOlapArrangement ReadOlapView(const QByteArray &Data, const QString &FileName);

// The file forms (local paths); a file that cannot be written or read
// raises EOlapError naming it.
void SaveOlapViewFile(const QString &Path, const TOlapArrangement &Arrangement);
TOlapArrangement LoadOlapViewFile(const QString &Path);
