#pragma once
// The shown table of a slice on paper and in a workbook: the export puts
// every cell into the first sheet of a book (values as numbers with the
// number format of their measure, headers and totals in bold) and writes
// it as an Excel 97-2003 file; printing lays the table out on pages,
// columns at most 80 pixels wide and rows 18 high (at 96 dots an inch),
// the header rows and columns on every page.

#include "orv_lib/platform/olap/olapslice.h"

class QPagedPaintDevice;
class TF1BookNew;

void OlapTableToBook(const TOlapTable &Table, TF1BookNew &Book);
// Raises the workbook's error when the file cannot be written.
void ExportOlapTable(const TOlapTable &Table, const QString &Path);

struct TOlapPrintLayout
{
    int MaxColWidth = 80;
    int RowHeight = 18;
    QString Title;
};
// Prints the table on the device (a printer or a PDF writer); answers the
// number of pages.
int PrintOlapTable(const TOlapTable &Table, QPagedPaintDevice &Device, const TOlapPrintLayout &Layout);
