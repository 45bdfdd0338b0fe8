#pragma once
// Pictures on every printed page of a report: a section of images.ini in
// the images folder names the pictures (position in twips relative to the
// page's first row, file relative to the images folder); before a sheet is
// printed they are placed as drawing objects on each of its pages and
// removed again afterwards.

#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QString>

#include <functional>

// The images folder; empty (at first): the report images folder of the
// program's server module (the report template folder and "Images\").
QString &F1ImagesFolder();
// Shows a warning about pictures that could not be placed; the default
// shows a message box with an OK button.
using TF1ImageWarning = std::function<void(const QString &Message)>;
void SetF1ImageWarning(TF1ImageWarning Warning);

// The "IMAGES" value of the section (0 without a name or section).
int GetImageCount(const QString &LogoName);
// Places the section's pictures on every page of every sheet of Book.  A
// picture file that cannot be read leaves that picture out; the first
// such message is shown after the sheet (and after every later sheet).
void PasteImages(const QString &LogoName, TF1BookNew &Book);
// Deletes every drawing object of every sheet.
void RemoveImages(TF1BookNew &Book);

// The fractional column of a position X twips from the sheet's left edge
// (hidden columns passed over), and the fractional row of Y twips below the
// top of row Start (hidden rows passed over; 0 when Start lies more than 10
// rows past the last row).
double F1ColumnPosition(const TF1BookNew &Book, double X);
double F1RowPosition(const TF1BookNew &Book, int Start, double Y);
