#pragma once
// Workbook file format codes and the text formats.  Codes 1, 2, 4 and 5
// (workbooks, ".xls" and ".vts") are written as Excel 97-2003 workbooks;
// codes 3 and 6 are tab-separated text in Windows-1251 with CR LF line
// ends (3 the texts the cells show, 6 their values); code 9 is HTML in
// UTF-8.  Reading answers the code found: a workbook (4, or 5 for a ".vts"
// file), or tab-separated text (3).  A ".vts" file of the control's own
// Windows format, an HTML file and any other code raise an error.

#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QByteArray>

enum : int {
    F1FileBook = 1,
    F1FileExcel4 = 2,
    F1FileTabbedText = 3,
    F1FileExcel5 = 4,
    F1FileBookVts = 5,
    F1FileTabbedTextValues = 6,
    F1FileHtml = 9,
};

namespace BookFile {

bool IsWorkbookCode(int code);

// The contents of a file of the given code; an unknown code raises EF1Book.
QByteArray Encode(const TF1BookNew &book, int code);
// Reads data (of the file named path, for messages and for the ".vts"
// rule) into book and answers its code; book is left as it was on errors.
int Decode(const QByteArray &data, const QString &path, TF1BookNew &book, QStringList *notes = nullptr);

// Tab-separated text of the current sheet; values: numbers in general
// form and formulas with "=" in place of the texts shown.
QByteArray TabText(const TF1BookNew &book, bool values);
// Reads tab-separated text into one sheet: a field that is a number in
// general form becomes a number, any other a text.
void ReadTabText(const QByteArray &data, TF1BookNew &book);
// Every sheet as a table of the texts the cells show, with their formats as
// inline styles.
QByteArray Html(const TF1BookNew &book);

} // namespace BookFile
