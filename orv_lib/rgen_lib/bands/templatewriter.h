#pragma once
// Writing the band template files of a template workbook: one file per
// sheet, one line per sheet row (empty rows too), Windows-1251 with CR LF.

#include <QtCore/QString>

class TF1BookNew;

// The line of row of the book's current sheet: the row's property text and
// one property text per cell from column 2 to the row's last used column.
QString FormatTemplateRow(const TF1BookNew &book, int row);

// Writes "<folder>/<encoded sheet name>.rep" for every sheet of the book, the
// sheet that was current made current again.  A file that cannot be written
// raises EFileStreamError naming it.
void ExtractBandTemplates(TF1BookNew &book, const QString &folder);
// One sheet (the current one) into fileName.
void WriteBandTemplateFile(const TF1BookNew &book, const QString &fileName);
