#pragma once
// A small formatted book for the painting and view tests: a bold title on
// a fill, a header row with borders, numbers under formats, a hidden row, a
// wrapped text, a hatched cell and a picture.

#include "orv_lib/platform/sheet/workbook.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace samplebook {

inline void fill(TF1BookNew &book)
{
    book.SetColWidthUnits(F1ColWidthTwips);
    book.SetColWidth(1, 1800);
    book.SetColWidth(2, 1200);
    book.SetColWidth(3, 1200);
    book.SetColWidth(4, 1500);

    book.SetEntry(1, 1, QStringLiteral("Quarterly visits by department"));
    book.SetSelection(1, 1, 1, 1);
    book.SetFont(QStringLiteral("Arial"), 280, true, false, false, false, 0x800000);
    book.SetSelection(1, 1, 1, 5);
    book.SetPattern(1, 0xF0E0C0, kF1White);
    book.SetRowHeight(1, 420);

    const char *heads[] = {"Department", "Q1", "Q2", "Total", "Share"};
    for (int c = 1; c <= 5; ++c)
        book.SetEntry(2, c, QString::fromLatin1(heads[c - 1]));
    book.SetSelection(2, 1, 2, 5);
    book.SetFontBold(true);
    book.SetHAlign(F1HAlignCenter);
    book.SetPattern(1, 0xC0C0C0, kF1White);
    book.SetBorder(5, 1, 1, 1, 2, 0, kF1Black, kF1Black, kF1Black, kF1Black, kF1Black);

    const char *names[] = {"Cardiology", "Surgery", "(hidden)", "Pediatrics", "Neurology", "Radiology"};
    for (int i = 0; i < 6; ++i) {
        const int r = 3 + i;
        book.SetEntry(r, 1, QString::fromLatin1(names[i]));
        book.SetNumber(r, 2, 1000 + 137 * i);
        book.SetNumber(r, 3, 1500 - 91 * i);
        book.SetNumber(r, 4, 2500 + 46 * i);
        book.SetNumber(r, 5, (2500 + 46 * i) / 16000.0);
    }
    book.SetSelection(3, 2, 8, 4);
    book.SetNumberFormat(QStringLiteral("#,##0"));
    book.SetSelection(3, 5, 8, 5);
    book.SetNumberFormat(QStringLiteral("0.0%"));
    book.SetSelection(3, 1, 8, 5);
    book.SetBorder(2, 1, 1, 1, 1, 0, kF1Black, 0x808080, 0x808080, 0x808080, 0x808080);
    book.SetRowHidden(5, true);
    book.SetSelection(6, 4, 6, 4);
    book.SetPattern(8, 0x0000FF, 0xE0E0FF);

    book.SetEntry(10, 1, QStringLiteral("Figures are counted at discharge and include day cases."));
    book.SetSelection(10, 1, 10, 3);
    book.SetWordWrap(true);
    book.SetVAlign(F1VAlignTop);
    book.SetFontItalic(true);
    book.SetRowHeight(10, 700);
    book.SetEntry(11, 1, QStringLiteral("Overflowing note runs across empty cells"));

    QImage mark(32, 32, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x20, 0x90, 0x40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 28, 28);
    }
    book.AddPicture(mark, 5.1, 9.1, 5.6, 10.9);
    book.SetActiveCell(1, 1);
}

} // namespace samplebook
