/*
 * Turns a workbook into file bytes and file bytes back into a workbook. Reading goes from
 * TF1BookNew::Read to BookFile::Decode, which picks the format from the leading bytes and the
 * ".vts" ending and passes the data to XlsFile or ReadTabText. Writing goes from TF1BookNew::Write
 * to BookFile::Encode, which builds the complete output in memory before the target file is
 * opened. The bookfile_detail helpers turn cells and formats into text and CSS for the tab text
 * and HTML writers, and failures found here are raised as EF1Book.
 */
#include "orv_lib/platform/sheet/bookfile.h"

#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/compoundfile.h"
#include "orv_lib/platform/sheet/numberformat.h"
#include "orv_lib/platform/sheet/xlsfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cmath>

namespace bookfile_detail {

[[noreturn]] void fail(const QString &message)
{
    throw EF1Book(message);
}

// The number format is applied to text cells as well as numbers. A cell keeps just an index into
// the format table, so formats has to be the table of the book the cell comes from.
QString shown(const TF1Cell &c, const TF1FormatTable &formats)
{
    if (c.Type() == F1TypeText)
        return FormatF1Text(c.Text(), formats.At(c.Format).NumberFormat);
    if (c.Type() == F1TypeNumber)
        return FormatF1Number(c.Number(), formats.At(c.Format).NumberFormat);
    return QString();
}

QString value(const TF1Cell &c)
{
    if (c.Type() == F1TypeText)
        return c.Text();
    // Fifteen significant digits hide binary rounding noise: a stored 0.30000000000000004 is
    // written as 0.3.
    if (c.Type() == F1TypeNumber)
        return QString::number(c.Number(), 'g', 15);
    if (c.Type() == F1TypeFormula)
        return QLatin1Char('=') + c.Text();
    return QString();
}

// A field in quotes when it holds a tab, a line break or a quote.
QString field(const QString &s)
{
    // A quote matters just at the start, because ReadTabText treats it as an opening quote nowhere
    // else. The text 5" pipe is written as it stands, while "a" becomes """a""".
    if (!s.contains(QLatin1Char('\t')) && !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r'))
        && !s.startsWith(QLatin1Char('"')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The red part sits in the lowest byte, the reverse of CSS order, so 0x112233 becomes #332211.
QString css(TF1Color c)
{
    return QString::asprintf("#%02x%02x%02x", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
}

// Expects a side that has a border: a Style of 0 would fall to the default and give a solid line,
// so style() tests for it before calling.
QString borderCss(const TF1BorderSide &b)
{
    QString line;
    switch (b.Style) {
    case 2: line = QStringLiteral("2px solid"); break;
    case 5: line = QStringLiteral("3px solid"); break;
    case 6: line = QStringLiteral("3px double"); break;
    case 3: case 8: line = QStringLiteral("1px dashed"); break;
    case 4: case 7: line = QStringLiteral("1px dotted"); break;
    default: line = b.Style >= 9 ? QStringLiteral("1px dashed") : QStringLiteral("1px solid");
    }
    return line + QLatin1Char(' ') + css(b.Color);
}

// Font name and size are written where they differ from def, because Html sets those two on the
// body and the cells inherit them. The other properties are judged on their own values, without
// looking at def.
QString style(const TF1Format &f, const TF1Format &def)
{
    QStringList s;
    // The name stands in single quotes inside a double-quoted attribute, so single quotes are
    // dropped and the rest is HTML-escaped; either kind of quote would otherwise end the value
    // early.
    if (f.FontName != def.FontName)
        s << QStringLiteral("font-family:'%1'").arg(QString(f.FontName).remove(QLatin1Char('\'')).toHtmlEscaped());
    // Font sizes are held in twentieths of a point: 200 gives 10pt.
    if (f.FontSize != def.FontSize)
        s << QStringLiteral("font-size:%1pt").arg(f.FontSize / 20.0);
    if (f.FontBold)
        s << QStringLiteral("font-weight:bold");
    if (f.FontItalic)
        s << QStringLiteral("font-style:italic");
    if (f.FontUnderline || f.FontStrikeout)
        s << QStringLiteral("text-decoration:%1%2%3")
                 .arg(f.FontUnderline ? QStringLiteral("underline") : QString(),
                      f.FontUnderline && f.FontStrikeout ? QStringLiteral(" ") : QString(),
                      f.FontStrikeout ? QStringLiteral("line-through") : QString());
    if (f.FontColor != kF1Black)
        s << QStringLiteral("color:") + css(f.FontColor);
    switch (f.HAlign) {
    case F1HAlignLeft: s << QStringLiteral("text-align:left"); break;
    case F1HAlignCenter:
    case F1HAlignCenterAcrossSelection: s << QStringLiteral("text-align:center"); break;
    case F1HAlignRight: s << QStringLiteral("text-align:right"); break;
    case F1HAlignJustify: s << QStringLiteral("text-align:justify"); break;
    default: break;
    }
    // Written for every cell, since browsers centre table cells vertically by default. Anything
    // other than top or centre becomes bottom.
    s << QStringLiteral("vertical-align:")
             + (f.VAlign == F1VAlignTop ? QStringLiteral("top") : f.VAlign == F1VAlignCenter ? QStringLiteral("middle")
                                                                                            : QStringLiteral("bottom"));
    if (!f.WordWrap)
        s << QStringLiteral("white-space:nowrap");
    // The order has to match the indexes of Border: 0 top, 1 left, 2 bottom, 3 right.
    static const char *const kSides[4] = {"top", "left", "bottom", "right"};
    for (int side = 0; side < 4; ++side)
        if (f.Border[side].Style)
            s << QStringLiteral("border-%1:%2").arg(QLatin1String(kSides[side]), borderCss(f.Border[side]));
    // Any pattern other than 0 is shown as a plain fill in its foreground colour.
    if (f.Pattern)
        s << QStringLiteral("background-color:") + css(f.PatternFG);
    return s.join(QLatin1Char(';'));
}

QString htmlText(const QString &text)
{
    // Escaping comes first, or the <br> tags added below would be escaped too. CR LF is replaced
    // before the single LF so that no stray CR is left in front of the tag.
    QString t = text.toHtmlEscaped();
    t.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return t;
}

bool isGeneralNumber(const QString &s, double *v)
{
    // QLocale ignores surrounding spaces when it converts, so they are refused here and " 1.5"
    // stays a text with its space. On this path *v is left unset, so callers may read it only
    // after a true result.
    if (s.isEmpty() || s.at(0).isSpace() || s.back().isSpace())
        return false;
    bool ok = false;
    *v = QLocale::c().toDouble(s, &ok);
    // The conversion also accepts words such as "inf" and "nan"; the finite test keeps those as
    // text.
    return ok && std::isfinite(*v);
}

} // namespace bookfile_detail

namespace BookFile {

bool IsWorkbookCode(int code)
{
    return code == F1FileBook || code == F1FileExcel4 || code == F1FileExcel5 || code == F1FileBookVts;
}

QByteArray TabText(const TF1BookNew &book, bool values)
{
    using namespace bookfile_detail;
    const TF1Sheet &s = book.SheetData(book.Sheet());
    QString out;
    const int rows = s.LastRow();
    for (int r = 1; r <= rows; ++r) {
        // LastRow may exceed the number of stored rows; a row with no entry gives an empty line,
        // which keeps later rows at their numbers. Each line stops at its own last used column, so
        // lines can differ in their count of tabs.
        const int last = r <= int(s.Rows.size()) ? s.Rows[size_t(r - 1)].LastUsedCol() : 0;
        for (int c = 1; c <= last; ++c) {
            if (c > 1)
                out += QLatin1Char('\t');
            // A missing cell adds no text, but its tab is already written, so columns stay
            // aligned: 1 in column 1 and 3 in column 3 give 1, two tabs, 3.
            const TF1Cell *cell = s.CellAt(r, c);
            if (cell)
                out += field(values ? value(*cell) : shown(*cell, book.Formats()));
        }
        out += QLatin1String("\r\n");
    }
    return Cp1251::encode(out);
}

void ReadTabText(const QByteArray &data, TF1BookNew &book)
{
    using namespace bookfile_detail;
    const QString text = Cp1251::decode(data);
    // Everything is collected in a separate book and handed over by Adopt at the end, so an error
    // on the way leaves the caller's book as it was.
    TF1BookNew fresh;
    TF1Sheet &s = TF1BookFiles::Sheets(fresh)[0];
    int row = 1, col = 1;
    QString cur;
    // Tells whether the current field has begun. An empty cur is not enough to know that, because
    // a field that opens with "" has begun and is still empty.
    bool any = false;
    auto put = [&] {
        // Checked for each field, empty ones included, before a cell is created.
        if (row > XlsFile::kMaxRows * 16 || col > fresh.MaxCol())
            fail(QStringLiteral("The text has more rows or columns than a sheet holds."));
        if (!cur.isEmpty()) {
            double v;
            // Quotes are gone by now, so a quoted number also becomes a number, and 1e3 is stored
            // as 1000. Text over the limit is cut one character short to make room for the
            // ellipsis, which brings it to exactly kMaxEntryLength.
            TF1Cell &c = s.EnsureCell(row, col);
            if (isGeneralNumber(cur, &v))
                c.SetNumber(v);
            else
                c.SetText(cur.size() > TF1BookNew::kMaxEntryLength
                              ? cur.left(TF1BookNew::kMaxEntryLength - 1) + QChar(0x2026)
                              : cur);
            s.Used(row, col);
        }
        cur.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('"') && cur.isEmpty() && !any) {
            // A quoted field: up to the lone closing quote.
            for (++i; i < text.size(); ++i) {
                // A doubled quote stands for one quote and a single one closes the field: "a""b"
                // gives a"b. Tabs and line breaks inside are kept as text, and a field that is not
                // closed runs to the end of the data.
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                        cur += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                cur += text.at(i);
            }
            // Characters between the closing quote and the next separator are appended to the
            // field, so "a"b gives ab.
            any = true;
            continue;
        }
        if (ch == QLatin1Char('\t')) {
            put();
            ++col;
            any = false;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CR LF counts as one break, while a lone CR or LF also ends a row.
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            put();
            ++row;
            col = 1;
            any = false;
        } else {
            cur += ch;
            any = true;
        }
    }
    // Stores the last field when the text has no final line break. After a final break cur is
    // empty and no cell is made.
    put();
    s.Changed();
    TF1BookFiles::Adopt(book, fresh);
}

QByteArray Html(const TF1BookNew &book)
{
    using namespace bookfile_detail;
    const TF1FormatTable &formats = book.Formats();
    const TF1Format &def = formats.Default();
    // All three values go into one arg call, so a "%2" inside a title is not taken for a
    // placeholder.
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                 "</head>\n<body style=\"font-family:'%2';font-size:%3pt\">\n")
                      .arg((book.Title.isEmpty() ? book.SheetName(1) : book.Title).toHtmlEscaped(),
                           QString(def.FontName).remove(QLatin1Char('\'')).toHtmlEscaped(),
                           QString::number(def.FontSize / 20.0));
    for (int n = 1; n <= book.NumSheets(); ++n) {
        const TF1Sheet &s = book.SheetData(n);
        // The sheet's name heads its table from outside: spreadsheet
        // programs read a table's caption into its first cell.
        out += QStringLiteral("<h3>%1</h3>\n<table style=\"border-collapse:collapse\">\n").arg(s.Name.toHtmlEscaped());
        const int rows = s.LastRow(), cols = s.LastCol();
        // Cols may be shorter than the used width; columns beyond it count as visible.
        auto colHidden = [&](int c) { return c <= int(s.Cols.size()) && s.Cols[size_t(c - 1)].Hidden; };
        if (cols > 0) {
            out += QLatin1String("<colgroup>");
            for (int c = 1; c <= cols; ++c) {
                if (colHidden(c))
                    continue;
                // A negative width stands for the default. Fifteen units make one pixel, so 960
                // gives 64px.
                const double w = c <= int(s.Cols.size()) && s.Cols[size_t(c - 1)].Width >= 0
                                     ? s.Cols[size_t(c - 1)].Width
                                     : TF1BookNew::kDefaultColWidth;
                out += QStringLiteral("<col style=\"width:%1px\">").arg(std::lround(w / 15));
            }
            out += QLatin1String("</colgroup>\n");
        }
        for (int r = 1; r <= rows; ++r) {
            const TF1Row *row = r <= int(s.Rows.size()) ? &s.Rows[size_t(r - 1)] : nullptr;
            if (row && row->Hidden)
                continue;
            // Heights are in twentieths of a point, so 300 gives 15pt; a negative height leaves
            // the row to the browser.
            out += row && row->Height >= 0 ? QStringLiteral("<tr style=\"height:%1pt\">").arg(row->Height / 20.0)
                                           : QStringLiteral("<tr>");
            for (int c = 1; c <= cols; ++c) {
                if (colHidden(c))
                    continue;
                const TF1Cell *cell = s.CellAt(r, c);
                const TF1Format &f = formats.At(cell ? cell->Format : 0);
                const QString text = cell ? shown(*cell, formats) : QString();
                // A text centred across the selection spans the empty cells centred across it after it.
                int span = 1;
                if (cell && f.HAlign == F1HAlignCenterAcrossSelection) {
                    // A hidden column ends the span because it gets no table cell and must not be
                    // counted in colspan. With such a text in column 2, matching empty cells in 3
                    // and 4 and a text in 5, span grows to 3, and the step after the cell moves on
                    // to column 5.
                    while (c + span <= cols && !colHidden(c + span)) {
                        const TF1Cell *next = s.CellAt(r, c + span);
                        if (!next || next->Type() != F1TypeEmpty
                            || formats.At(next->Format).HAlign != F1HAlignCenterAcrossSelection)
                            break;
                        ++span;
                    }
                }
                out += QLatin1String("<td");
                if (span > 1)
                    out += QStringLiteral(" colspan=\"%1\"").arg(span);
                const QString st = style(f, def);
                if (!st.isEmpty())
                    out += QStringLiteral(" style=\"%1\"").arg(st);
                out += QLatin1Char('>') + htmlText(text) + QLatin1String("</td>");
                c += span - 1;
            }
            out += QLatin1String("</tr>\n");
        }
        out += QLatin1String("</table>\n");
    }
    out += QLatin1String("</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray Encode(const TF1BookNew &book, int code)
{
    if (IsWorkbookCode(code))
        return XlsFile::Write(book);
    if (code == F1FileTabbedText || code == F1FileTabbedTextValues)
        return TabText(book, code == F1FileTabbedTextValues);
    if (code == F1FileHtml)
        return Html(book);
    // fail does not return, which is why the function can end without a return statement.
    bookfile_detail::fail(QStringLiteral("Workbook file format %1 is not supported.").arg(code));
}

int Decode(const QByteArray &data, const QString &path, TF1BookNew &book, QStringList *notes)
{
    using namespace bookfile_detail;
    const bool vts = path.endsWith(QLatin1String(".vts"), Qt::CaseInsensitive);
    const QString name = QDir::toNativeSeparators(path);
    try {
        // The order of the tests matters: workbook streams are tried before the text fallback,
        // which would take almost any bytes. A ".vts" file that is really an Excel container is
        // read and keeps its own code.
        if (CompoundFile::HasSignature(data)) {
            const CompoundFile::Reader container(data);
            QByteArrayView stream;
            if (container.StreamView(QStringLiteral("Workbook"), &stream)
                || container.StreamView(QStringLiteral("Book"), &stream)) {
                // The stream may point into data or into a copy held by container, so both have to
                // live until this call ends.
                XlsFile::ReadStream(stream, book, notes);
                return vts ? F1FileBookVts : F1FileExcel5;
            }
        }
        if (vts)
            fail(QStringLiteral("%1 is a workbook in the Windows control's own format, which is not read here; "
                                "open it on Windows and save it as an Excel workbook (.xls).")
                     .arg(name));
        if (CompoundFile::HasSignature(data))
            fail(QStringLiteral("The compound file holds no workbook."));
        if (data.size() >= 4) {
            // A workbook stream without a container is known by its first two bytes, low byte
            // first: 09 08 gives 0x0809. The uchar casts keep bytes from 0x80 up from being
            // sign-extended.
            const int id = uchar(data[0]) | uchar(data[1]) << 8;
            if (id == 0x0809 || id == 0x0009 || id == 0x0209 || id == 0x0409) {
                XlsFile::ReadStream(data, book, notes);
                return F1FileExcel5;
            }
        }
        const QByteArray head = data.left(512).trimmed().toLower();
        if (head.startsWith("<!doctype html") || head.startsWith("<html"))
            fail(QStringLiteral("HTML files are not read as workbooks."));
        // Text has no zero bytes. Workbooks do, so this test has to follow the workbook tests.
        if (data.contains('\0'))
            fail(QStringLiteral("The file is not a workbook or a text."));
        ReadTabText(data, book);
        return F1FileTabbedText;
    } catch (const EF1Book &e) {
        // Some messages already begin with the file name; they pass unchanged so that it is not
        // shown twice.
        if (e.Message().startsWith(name))
            throw;
        throw EF1Book(name + QStringLiteral(": ") + e.Message());
    } catch (const ECompoundFile &e) {
        throw EF1Book(name + QStringLiteral(": ") + e.Message());
    }
}

} // namespace BookFile

int TF1BookNew::Read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        bookfile_detail::fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    // The file mapped where it can be (nothing of it is kept after reading), else read.
    QByteArray data;
    // fromRawData does not copy: data points into the mapping, which ends with f. Decode therefore
    // has to finish while f is still open.
    if (uchar *mapped = f.size() > 0 ? f.map(0, f.size()) : nullptr)
        data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(f.size()));
    else
        data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        bookfile_detail::fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    const int code = BookFile::Decode(data, path, *this);
    // Follows Decode, so a failed read leaves the modified flag alone.
    SetModified(false);
    return code;
}

void TF1BookNew::Write(const QString &path, int fileType) const
{
    // Encoding comes first, so an unsupported type raises an error before the target is touched.
    // QSaveFile then writes to a temporary file and replaces the target on commit, so a failed
    // write keeps the old file. The modified flag is not cleared here.
    const QByteArray data = BookFile::Encode(*this, fileType);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        bookfile_detail::fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}
