#pragma once
// The grid's own pictures, drawn once per process: the indicator images
// (0 arrow, 1 pencil of an edited row, 2 star of an inserted row, 3 dot of a
// selected row, 4 dotted arrow of the selected current row), the check
// images (0 marked row, 1 checked box, 2 unchecked box, 3 ascending sort
// mark, 4 unmarked row, 5 descending sort mark) and the view button's glyph.

#include <QtCore/QList>
#include <QtGui/QImage>

enum TGridIndicatorImage { giArrow, giEdit, giInsert, giSelected, giSelectedCurrent };
enum TGridCheckImage { gcMarked, gcChecked, gcUnchecked, gcSortUp, gcUnmarked, gcSortDown };

const QList<QImage> &GridIndicatorImages();
const QList<QImage> &GridCheckImages();
QImage GridViewButtonGlyph();
