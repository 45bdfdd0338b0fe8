/*
 * Turns each sheet of a workbook into a text file, one line per row. ExtractBandTemplates selects
 * a sheet, WriteBandTemplateFile collects its encoded lines in memory and saves them in one go,
 * and FormatTemplateRow builds each line by filling a property bag for the row and then for each
 * cell. The cell reads depend on the book's current sheet, so it must be selected before the other
 * two are called.
 */
#include "orv_lib/rgen_lib/bands/templatewriter.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"
#include "orv_lib/rgen_lib/bands/propertybag.h"

#include <QtCore/QSaveFile>

namespace templatewriter_detail {

QString quoted(const TPropertyBag &bag) { return QLatin1Char('"') + bag.AsText() + QLatin1Char('"'); }

} // namespace templatewriter_detail

QString FormatTemplateRow(const TF1BookNew &book, int row)
{
    TPropertyBag bag;
    bag.SetValue(QStringLiteral("RN"), TPropertyBag::pkNumber, row, QString());
    // Twentieths of a point become points, so 300 is written as 15; a hidden row gets height 0.
    bag.SetValue(QStringLiteral("RH"), TPropertyBag::pkNumber, book.RowHidden(row) ? 0.0 : book.RowHeight(row) / 20.0,
                 QString());
    QString name = book.TextAt(row, 1);
    // With exactly two dots the part up to the first is cut: "a.b.c" becomes "b.c". Other names
    // stay whole.
    if (name.count(QLatin1Char('.')) == 2)
        name = name.mid(name.indexOf(QLatin1Char('.')) + 1);
    bag.SetValue(QStringLiteral("TEXT"), TPropertyBag::pkString, 0, name);
    // No reader turns "["]" back in a row's text: its quote is escaped too.
    static_cast<TStrProperty *>(bag.Find(QStringLiteral("TEXT")))->KeepQuoteBrackets = false;
    if (book.NextRowPageBreak(row) == row)
        bag.SetValue(QStringLiteral("PB"), TPropertyBag::pkString, 0, QStringLiteral("1"));

    // The line has an extra pair of quotes around all its fields, opened here and closed at the
    // return.
    QString line = QLatin1Char('"') + templatewriter_detail::quoted(bag);
    const int lastCol = book.LastColForRow(row);
    for (int col = 2; col <= lastCol; ++col) {
        const TF1Format format = book.CellFormat(row, col);
        // This also drops the row's TEXT item with its switched-off KeepQuoteBrackets, so cell
        // texts keep "["]" as it stands.
        bag.Clear();
        bag.SetValue(QStringLiteral("CW"), TPropertyBag::pkNumber, book.ColWidthTwips(col) / 20.0, QString());
        if (format.WordWrap)
            bag.SetValue(QStringLiteral("WW"), TPropertyBag::pkNumber, 1, QString());
        bag.SetValue(QStringLiteral("FONTSIZE"), TPropertyBag::pkNumber, format.FontSize / 20.0, QString());
        bag.SetValue(QStringLiteral("FONTNAME"), TPropertyBag::pkString, 0, format.FontName);
        const QString style = QStringLiteral("FONTSTYLE");
        // The position tells the style: element 0 is bold, 1 italic, 2 underline.
        bag.SetValue(style, TPropertyBag::pkArrayElement, format.FontBold ? 65535 : 0, QString(), 0);
        bag.SetValue(style, TPropertyBag::pkArrayElement, format.FontItalic ? 65535 : 0, QString(), 1);
        bag.SetValue(style, TPropertyBag::pkArrayElement, format.FontUnderline ? 65535 : 0, QString(), 2);
        bag.SetValue(QStringLiteral("TEXT"), TPropertyBag::pkString, 0, book.TextAt(row, col));
        line += QLatin1Char(';') + templatewriter_detail::quoted(bag);
    }
    return line + QLatin1Char('"');
}

void WriteBandTemplateFile(const TF1BookNew &book, const QString &fileName)
{
    QByteArray bytes;
    const int lastRow = book.LastRow();
    for (int row = 1; row <= lastRow; ++row) {
        bytes += Cp1251::encode(FormatTemplateRow(book, row));
        bytes += "\r\n";
    }
    // QSaveFile replaces the target at commit, so a failed write leaves an existing file as it
    // was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

void ExtractBandTemplates(TF1BookNew &book, const QString &folder)
{
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    const int current = book.Sheet();
    // Runs on an exception too, so a file that cannot be written does not leave the book on
    // another sheet; files already saved stay.
    const auto sheetBack = OnScopeExit([&] { book.SetSheet(current); });
    for (int sheet = 1; sheet <= book.NumSheets(); ++sheet) {
        book.SetSheet(sheet);
        // Encoding keeps characters such as "/" out of the path: sheet "A/B" goes to "A%2FB.rep".
        WriteBandTemplateFile(book, base + EncodeTemplateFileName(book.SheetName(sheet)) + QLatin1String(".rep"));
    }
}
