/*
 * Turns the text lines of a report into rows of a workbook. ProcessLine takes the first field as a
 * command (page break, space, marker, hiding) or else as the properties of a band, for which
 * writeBand copies template rows and then runs ParseCellSpec and writeCell over the remaining
 * fields. State.Row is the next row to write and moves on with the lines, so they must come in
 * report order. After GOTOMARKER, bands are merged into the rows already written until the marked
 * range is used up. The export block list separately copies marked row ranges into workbooks of
 * their own.
 */
#include "orv_lib/rgen_lib/ui/book/f1lines.h"

#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rgen_lib/longtext/longfields.h"
#include "orv_lib/rgen_lib/ui/book/f1viewers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace f1lines_cpp {

// The lines are read through raw pointers: the band processor writes a
// hundred thousand of them for a long report.
struct TCursor {
    // p is the next unread character and e lies one past the end. The text is not owned, so the
    // string behind the view must outlive the cursor.
    const char16_t *p;
    const char16_t *e;
    explicit TCursor(QStringView v) : p(reinterpret_cast<const char16_t *>(v.data())), e(p + v.size()) {}
    QStringView rest() const { return QStringView(p, e - p); }
    void skipBlanks()
    {
        while (p < e && (*p == u' ' || *p == u'\t'))
            ++p;
    }
    // Past the next ';' (or to the end).
    void skipField()
    {
        while (p < e && *p != u';')
            ++p;
        if (p < e)
            ++p;
    }
    // A quoted part from *p == '"': the text up to the closing quote, a
    // backslash taking the next character as it is.
    QString quoted()
    {
        ++p;
        QString out;
        // run marks the start of the stretch not yet copied, so plain text is appended in one
        // piece. The input a\"b" gives a"b; without a closing quote the text runs to the end of
        // the line, and a backslash as the last character stays in it.
        const char16_t *run = p;
        while (p < e) {
            if (*p == u'\\' && p + 1 < e) {
                out.append(QStringView(run, p - run));
                out.append(QChar(p[1]));
                p += 2;
                run = p;
                continue;
            }
            if (*p == u'"')
                break;
            ++p;
        }
        out.append(QStringView(run, p - run));
        if (p < e)
            ++p;
        return out;
    }
    // An integer field (decimal or hexadecimal digits after blanks); a
    // field that is no number counts 0.
    int integer(int base)
    {
        skipBlanks();
        bool negative = false;
        if (p < e && (*p == u'-' || *p == u'+'))
            negative = *p++ == u'-';
        long long v = 0;
        bool digits = false, bad = false;
        // The field is read up to its ';' even after a bad character, so that the next field
        // starts in the right place. Blanks between digits are skipped: "1 2" gives 12, while
        // "12x" gives 0.
        for (; p < e && *p != u';'; ++p) {
            const char16_t c = *p;
            int d = -1;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (base == 16 && c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else if (base == 16 && c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            if (d >= 0 && !bad) {
                v = v * base + d;
                digits = true;
                // Marking the value bad stops it from growing, so v cannot overflow however long
                // the field is; such a field counts 0.
                if (v > INT_MAX)
                    bad = true;
            } else if (c != u' ' && c != u'\t') {
                bad = true;
            }
        }
        if (p < e)
            ++p;
        return digits && !bad ? int(negative ? -v : v) : 0;
    }
    // A number field with a decimal comma or point.
    double number()
    {
        skipBlanks();
        char buf[40];
        int len = 0;
        // Blanks are dropped and a comma becomes a point, so "1 250,5" is read as 1250.5. A
        // character outside ASCII becomes '?', which makes the conversion fail and the field count
        // 0.
        for (; p < e && *p != u';'; ++p)
            if (len < int(sizeof buf) - 1 && *p != u' ' && *p != u'\t')
                buf[len++] = *p == u',' ? '.' : char(*p < 0x80 ? *p : '?');
        if (p < e)
            ++p;
        buf[len] = 0;
        const char *begin = buf;
        // from_chars does not accept a leading plus sign.
        if (*begin == '+')
            ++begin;
        double v = 0;
        const auto r = std::from_chars(begin, buf + len, v, std::chars_format::fixed);
        // The whole field has to be consumed. With the fixed format an exponent is not, so "1e5"
        // gives 0.
        return r.ec == std::errc() && r.ptr == buf + len ? v : 0.0;
    }
};

double number(const QString &text)
{
    TCursor c(text);
    return c.number();
}

} // namespace f1lines_cpp

// Cuts the first field off Line, which is moved past its separator. Quotes protect a ';': from
// "A;B";C the result is A;B and Line keeps C. Leading blanks are skipped, but an unquoted field
// keeps its trailing ones, so callers that compare it trim first. At the end of the line the
// result is empty.
QString NextField(QStringView &Line)
{
    f1lines_cpp::TCursor c(Line);
    c.skipBlanks();
    QString out;
    if (c.p < c.e && *c.p == u'"') {
        out = c.quoted();
        while (c.p < c.e && *c.p != u';' && *c.p != u'"')
            ++c.p;
        if (c.p < c.e)
            ++c.p;
    } else {
        const char16_t *start = c.p;
        while (c.p < c.e && *c.p != u';')
            ++c.p;
        out = QStringView(start, c.p - start).toString();
        if (c.p < c.e)
            ++c.p;
    }
    Line = c.rest();
    return out;
}

bool ParseCellSpec(QStringView &Line, TF1CellSpec &Spec, const TF1TextSources &Sources)
{
    f1lines_cpp::TCursor c(Line);
    while (c.p < c.e && *c.p <= u' ')
        ++c.p;
    if (c.p == c.e) {
        Line = c.rest();
        return false;
    }
    Spec.RowOffset = c.integer(10);
    Spec.Column = c.integer(10);
    Spec.BackColor = c.integer(10);
    Spec.FontColor = c.integer(10);
    Spec.Style = c.integer(16);
    Spec.Indent = c.number();
    c.skipBlanks();
    QString text;
    if (c.p < c.e && *c.p == u'"') {
        // Quoted parts and the names between them are joined until a ';' follows. With Page 3 and
        // a page source answering 3/10, "Page "PAGENUMBER" of "PARAMS.X; becomes "Page 3/10 of "
        // plus the parameter X. Unknown names add nothing. A text that does not start with a quote
        // is taken as a plain field, names included.
        for (;;) {
            text += c.quoted();
            const char16_t *token = c.p;
            while (c.p < c.e && *c.p != u'"' && *c.p != u';')
                ++c.p;
            const QStringView name = QStringView(token, c.p - token).trimmed();
            if (!name.isEmpty()) {
                if (name.startsWith(QLatin1String("PARAMS"), Qt::CaseInsensitive)) {
                    if (Sources.Param)
                        text += Sources.Param(name.mid(7).toString());
                } else if (name == QLatin1String("PAGENUMBER")) {
                    if (Sources.PageNumber)
                        text += Sources.PageNumber(Sources.Page);
                }
            }
            if (c.p < c.e && *c.p == u'"')
                continue;
            if (c.p < c.e)
                ++c.p;
            break;
        }
        Line = c.rest();
    } else {
        Line = c.rest();
        text = NextField(Line);
    }
    // The text handed on is thus not empty, and the four characters " || " stand for a quote: 5 ||
    // disk becomes 5"disk.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    else if (text.contains(QLatin1String(" || ")))
        text.replace(QStringLiteral(" || "), QStringLiteral("\""));
    Spec.Text = std::move(text);
    return true;
}

// The functions keep a pointer to Processor, which must outlive the result. Its page count is
// asked for when a text is built, not here. A parameter that is no string gives an empty text.
TF1TextSources F1TextSourcesOf(const TReportProcessor &Processor)
{
    TF1TextSources sources;
    const TReportProcessor *p = &Processor;
    sources.Param = [p](const QString &Name) {
        const QVariant v = p->GetParam(Name);
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    sources.PageNumber = [p](int Page) { return Format(QStringLiteral("%d/%d"), Page, p->PageCount() + 1); };
    return sources;
}

// ------------------------------------------------------------ borders

void TF1CellBordersStyle::Read(const TF1BookNew &Book)
{
    // Reads the active cell, so callers move it to the wanted cell first; the same goes for Write.
    const TF1Format f = Book.ActiveFormat();
    const auto side = [&](TF1CellBorderInfo &info, int s) {
        info.Style = f.Border[s].Style;
        info.Color = f.Border[s].Color;
    };
    side(Left, F1SideLeft);
    side(Right, F1SideRight);
    side(Top, F1SideTop);
    side(Bottom, F1SideBottom);
    Shade = f.BorderShade;
}

void TF1CellBordersStyle::Write(TF1BookNew &Book) const
{
    Book.SetBorder(-1, Left.Style, Right.Style, Top.Style, Bottom.Style, Shade, -1, Left.Color, Right.Color,
                   Top.Color, Bottom.Color);
}

// Style comes from the active cell and not from Row and Column, so the two must name that cell.
TF1CellBorders::TF1CellBorders(const TF1BookNew &Book, int Row, int Column) : Row(Row), Column(Column)
{
    Style.Read(Book);
}

// A cell already known keeps the borders first read for it, even if the sheet has changed since. A
// second wrapped text in the same row needs this, because the first one has by then removed
// borders there. The pointer returned stays valid while the list grows, as the items are held by
// unique_ptr.
TF1CellBorders *TF1CellBordersStyleCache::Add(const TF1BookNew &Book)
{
    if (TF1CellBorders *known = Find(Book.Row(), Book.Col()))
        return known;
    items_.push_back(std::make_unique<TF1CellBorders>(Book, Book.Row(), Book.Col()));
    return items_.back().get();
}

TF1CellBorders *TF1CellBordersStyleCache::Find(int Row, int Column) const
{
    for (const auto &b : items_)
        if (b->Row == Row && b->Column == Column)
            return b.get();
    return nullptr;
}

// ------------------------------------------------------------ export blocks

TExcelExportBlock *TExcelExportBlockList::Find(const QString &Name) const
{
    for (const auto &b : blocks_)
        if (b->FileName.compare(Name, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

// The end mark's own row does not belong to the block: a begin at row 10 and an end at row 25 give
// rows 10 to 24. File names are matched without regard to case, and a second begin for a known
// name moves that block's start instead of adding a block. An end without a begin is ignored.
void TExcelExportBlockList::HandleMarker(const TExcelBlockMark &Mark, int Row)
{
    TExcelExportBlock *block = Find(Mark.FileName);
    if (Mark.Begin) {
        if (!block) {
            blocks_.push_back(std::make_unique<TExcelExportBlock>());
            block = blocks_.back().get();
            block->Book = Book;
        }
        block->StartRow = Row;
        block->Sheet = Book ? Book->Sheet() : 0;
        block->FileName = Mark.FileName;
        block->Numbers = Mark.Numbers;
    } else if (block) {
        block->EndRow = Row - 1;
    }
}

void TExcelExportBlockList::WriteBlocks(const std::function<QString(const QString &)> &PathOf)
{
    if (!Book)
        return;
    const int current = Book->Sheet();
    for (const auto &b : blocks_) {
        // A block needs a start, a name and at least two rows to be written.
        if (!(0 < b->StartRow && b->StartRow < b->EndRow) || b->FileName.isEmpty())
            continue;
        Book->SetSheet(b->Sheet);
        const std::unique_ptr<TF1BookNew> out = CreateFormulaOneBook();
        // The units go first, because the widths copied next are numbers in the source book's
        // units.
        out->SetColWidthUnits(Book->ColWidthUnits());
        for (int c = 1; c <= Book->LastCol(); ++c)
            out->SetColWidth(c, Book->ColWidth(c));
        const int rows = b->EndRow - b->StartRow + 1;
        out->CopyRange(1, -1, rows, -1, Book->BookHandle(), b->StartRow, -1, b->EndRow, -1);
        for (int r = 0; r < rows; ++r) {
            // Rows hidden in the report are visible in the exported book and take their height
            // from the report.
            out->SetRowHidden(r + 1, false);
            out->SetRowHeight(r + 1, Book->RowHeight(b->StartRow + r));
        }
        // A break on the block's first row is left out, as the new book starts there anyway. For a
        // block from row 10, a break at row 20 moves to row 11.
        for (int brk : Book->RowPageBreaks())
            if (brk > b->StartRow && brk <= b->EndRow)
                out->AddRowPageBreak(brk - b->StartRow + 1);
        F1CopyPrintSetup(*Book, *out);
        if (b->Numbers)
            ConvertBookTextToNumbers(*out);
        out->Write(PathOf ? PathOf(b->FileName) : orvwin::LocalPath(b->FileName), 4);
    }
    // The loop switched sheets, so the one that was current is selected again.
    Book->SetSheet(current);
}

// ------------------------------------------------------------ lines

void TF1LineProcessor::ProcessLine(const QString &Line)
{
    TF1OutputState &st = State;
    QStringView rest(Line);
    const QString command = NextField(rest).trimmed();
    if (command == QLatin1String("PAGEBREAK")) {
        // The break goes to the row the next band will use; Row itself does not move.
        Book.AddRowPageBreak(st.Row);
        ++st.PageCount;
        // From row 16000 a page break asks for a split, and from row 16100 other lines do too, so
        // a split falls on a page boundary if one comes in time. The flag is set anew by the next
        // line and has to be looked at after each one.
        st.SplitPending = st.Row >= 16000;
        return;
    }
    st.SplitPending = st.Row >= 16100;
    const auto spaceRow = [&](int twips) {
        Book.SetRowHeight(st.Row, twips);
        if (!st.Hiding && st.HideRows)
            st.HideRows->append(st.Row);
        ++st.Row;
    };
    if (command == QLatin1String("SPACE")) {
        double h = f1lines_cpp::number(NextField(rest));
        // Heights are in points, 20 twips each, and are cut into rows of at most 12.5 points. A
        // space of 30 gives rows of 250, 250 and 100 twips. The remainder is written even when it
        // is 0, so a space takes at least one row.
        while (h > 12.5) {
            spaceRow(250);
            h -= 12.5;
        }
        spaceRow(int(std::lround(h * 20)));
    } else if (command == QLatin1String("SETMARKER")) {
        // While a marker is set, another SETMARKER changes nothing. With OverlayRows at 0 the
        // first band after it is still written as new rows.
        if (!st.MarkerSet) {
            st.MarkerRow = st.Row;
            st.MarkerSet = st.Overlay = true;
            st.OverlayRows = 0;
        }
    } else if (command == QLatin1String("GOTOMARKER")) {
        if (st.MarkerSet) {
            // With the marker at row 10 and Row at 18, writing goes back to row 10 and OverlayRows
            // becomes 8, so rows 10 to 17 are merged into and row 18 is new again.
            st.SavedRow = st.Row;
            st.Row = st.MarkerRow;
            st.Overlay = true;
            st.OverlayRows = st.SavedRow - st.MarkerRow;
        }
    } else if (command == QLatin1String("CLEARMARKER")) {
        if (st.MarkerSet) {
            // After GOTOMARKER, Overlay still being on means that the bands ended short of the
            // marked range; Row then returns to where it was, so that the next band does not
            // overwrite those rows.
            if (st.Overlay)
                st.Row = st.SavedRow;
            st.MarkerSet = st.Overlay = false;
            st.OverlayRows = 0;
        }
    } else if (command == QLatin1String("HIDEBEGIN")) {
        st.Hiding = true;
    } else if (command == QLatin1String("HIDEEND")) {
        st.Hiding = false;
    } else {
        writeBand(command, rest);
    }
}

void TF1LineProcessor::writeBand(const QString &props, QStringView cells)
{
    TF1OutputState &st = State;
    // Band lines repeat their properties: the last ones are kept read.
    if (props != lastProps_) {
        TPropertyBag bag;
        bag.Parse(props);
        lastTsr_ = bag.GetInt(QStringLiteral("TSR"), 0);
        lastTer_ = bag.GetInt(QStringLiteral("TER"), 0);
        lastHeights_.clear();
        if (const auto *h = dynamic_cast<const TArrayProperty *>(bag.Find(u"H")))
            lastHeights_ = h->Values;
        lastProps_ = props;
    }
    const int tsr = lastTsr_, ter = lastTer_;
    Sources.Page = st.PageCount + 1;
    const std::vector<double> &heights = lastHeights_;
    // n is the band's row count less one: TSR 5 and TER 7 give n = 2 and three rows.
    int n = ter - tsr;
    // The first row after the marked range. Rows before it keep their heights while overlaying,
    // since the earlier bands have set them.
    const int limit = st.MarkerRow + st.OverlayRows;
    if (tsr >= 1)
        for (int i = 0; i <= n; ++i)
            if (!(st.Overlay && st.Row + i < limit))
                Book.SetRowHeight(st.Row + i, TemplateBook.RowHeight(tsr + i));
    TF1CellSpec spec;
    QStringView rest = cells.trimmed();
    if (!st.Overlay || st.Row >= limit) {
        if (tsr >= 1) {
            const QString first = TemplateBook.Entry(ter, 1);
            // When column 1 of the band's last template row is empty or blank, one template row
            // more is copied. st.Row does not move over this extra row, so the next band starts on
            // it.
            const int m = first.isEmpty() || first == QLatin1String(" ") ? n + 1 : n;
            Book.CopyRange(st.Row, -1, st.Row + m, -1, TemplateBook.BookHandle(), tsr, -1, tsr + m, -1);
        }
        st.Overlay = false;
        // Heights given with the band, in points, override those taken from the template and
        // therefore have to be set after them.
        for (size_t i = 0; i < heights.size(); ++i)
            Book.SetRowHeight(st.Row + int(i), int(std::lround(heights[i] * 20)));
        // The cached borders are keyed by row and column and were read for the previous band.
        borders_.Clear();
        // Word-wrapped cells of a band row extend the band; the extension
        // moves the later band rows and what follows the band.
        int bandRow = 0, added = 0, extension = 0;
        while (ParseCellSpec(rest, spec, Sources)) {
            if (spec.RowOffset != bandRow) {
                // Cells are expected in order of their band row. The largest extension among the
                // cells of one band row is added to st.Row on moving to a later one, so that
                // st.Row + RowOffset addresses the shifted row. added starts at 0 again, as it
                // counts the rows inserted for a single band row.
                if (spec.RowOffset > bandRow) {
                    st.Row += extension;
                    extension = 0;
                }
                bandRow = spec.RowOffset;
                added = 0;
            }
            writeCell(spec, false, st.Row + n, added, extension);
        }
        // A one-row band at row 20 whose text wraps to three lines has extension 2, so the next
        // band starts at row 23.
        st.Row += n + 1 + extension;
        return;
    }
    // Beside the rows written since the marker: hidden rows there take no
    // band row; rows past the marker's range are copied whole.
    for (int r = st.Row; r < limit; ++r)
        if (Book.RowHidden(r))
            ++n;
    if (st.Row + n >= limit && tsr >= 1) {
        // The part of the band past the range is filled from the end of the template band. With
        // limit 18, st.Row 16 and n = 3, over is 1 and template rows ter - 1 to ter go to rows 18
        // and 19.
        const int over = st.Row + n - limit;
        Book.CopyRange(limit, -1, st.Row + n, -1, TemplateBook.BookHandle(), std::max(1, ter - over), -1, ter, -1);
    }
    int t = tsr;
    for (int r = st.Row; tsr >= 1 && r <= st.Row + n && r < limit; ++r) {
        const int lastCol = TemplateBook.LastColForRow(t);
        // Column 1 is left out and keeps the entry of the band written there before.
        for (int c = 2; c <= lastCol; ++c) {
            const TF1Cell *cell = TemplateBook.Cell(t, c);
            // An empty template cell must not wipe out what stands in the row already, so just its
            // borders, pattern and word wrap are merged in; a side without a border leaves the
            // existing border alone. A template cell with content replaces the cell.
            if (!cell || cell->Type() == F1TypeEmpty) {
                const TF1Format f = TemplateBook.CellFormat(t, c);
                Book.SetSelection(r, c, r, c);
                Book.ChangeSelectionFormat([&](TF1Format &o) {
                    for (int side = 0; side < 4; ++side)
                        if (f.Border[side].Style != 0)
                            o.Border[side] = f.Border[side];
                    o.Pattern = f.Pattern;
                    o.PatternFG = f.PatternFG;
                    o.PatternBG = f.PatternBG;
                    o.WordWrap = f.WordWrap;
                });
            } else {
                Book.CopyRange(r, c, r, c, TemplateBook.BookHandle(), t, c, t, c);
            }
        }
        // The template row moves on at visible rows, so a row hidden earlier does not use one up.
        if (!Book.RowHidden(r))
            ++t;
    }
    // No rows are inserted while overlaying, as that would tear apart the band already standing
    // there; extension stays 0.
    int added = 0, extension = 0;
    while (ParseCellSpec(rest, spec, Sources))
        writeCell(spec, true, st.Row + n, added, extension);
    // Overlaying goes on while the band ended before the last marked row or earlier rows remain;
    // once Row reaches the limit, writeBand copies whole rows again.
    st.Overlay = st.Row + n < limit;
    st.Row += n + 1;
}

void TF1LineProcessor::writeCell(const TF1CellSpec &spec, bool overlay, int bandLast, int &added, int &extension)
{
    const int row = State.Row + spec.RowOffset;
    // Columns in the line count from 0, those of the sheet from 1.
    const int col = spec.Column + 1;
    int level = 0, alignment = 0;
    // The alignment applies to the cell just right of the group level, and only in rows whose
    // column 1 starts with RepGROUPS. Level 0 leaves the alignment as it is.
    if (Enumeration && Enumeration(level, alignment) && spec.Column == level + 1
        && Book.Entry(row, 1).startsWith(QLatin1String("RepGROUPS."))) {
        Book.SetSelection(row, col, row, col);
        if (level != 0)
            Book.SetHAlign(alignment == 0 ? F1HAlignLeft : alignment == 2 ? F1HAlignRight : F1HAlignCenter);
    }
    if (!overlay && spec.Text.startsWith(QLatin1String("<!#ww"))) {
        // The result counts the rows used, so one less is the extension. Wrapped cells return
        // before the colours and style below and keep the format the row already has.
        extension = std::max(extension, spreadWrappedText(spec, row, bandLast, added) - 1);
        return;
    }
    if (!overlay && spec.Text.trimmed() == QLatin1String("<!ClearCell!>"))
        Book.ClearRange(row, col, row, col, F1ClearValues);
    else
        Book.SetEntry(row, col, spec.Text);
    // The colours and the style; the cell's format is changed only when
    // they differ from it.
    const TF1Cell *target = Book.Cell(row, col);
    // A cell that does not exist yet is compared with format 0.
    const TF1Format &current = Book.Formats().At(target ? target->Format : 0);
    // The style field holds bits, so 5 means bold and underlined. A bit that is not set switches
    // its attribute off, whereas a colour of 0 keeps the cell's own colour.
    const bool bold = spec.Style & 1, italic = spec.Style & 2, underline = spec.Style & 4, strike = spec.Style & 8;
    if (current.FontBold != bold || current.FontItalic != italic || current.FontUnderline != underline
        || current.FontStrikeout != strike || (spec.FontColor != 0 && current.FontColor != spec.FontColor)
        || (spec.BackColor != 0 && (current.Pattern != 1 || current.PatternFG != spec.BackColor))) {
        TF1Format f = current;
        if (spec.FontColor != 0)
            f.FontColor = spec.FontColor;
        f.FontBold = bold;
        f.FontItalic = italic;
        f.FontUnderline = underline;
        f.FontStrikeout = strike;
        if (spec.BackColor != 0) {
            f.Pattern = 1;
            f.PatternFG = spec.BackColor;
        }
        const int activeRow = Book.Row(), activeCol = Book.Col();
        Book.SetSelection(row, col, row, col);
        Book.SetSelectionFormat(f);
        Book.SetActiveCell(activeRow, activeCol);
    }
}

// Splits a text over the rows below its cell and returns how many rows it takes. The width reaches
// from the text's column to the first filled cell on its right, which must hold the end mark
// ww#!>. Without that mark the text is written as it stands and counts one row. bandLast is the
// band's last row before any were inserted, and added carries the insertions from one wrapped cell
// to the next.
int TF1LineProcessor::spreadWrappedText(const TF1CellSpec &spec, int row, int bandLast, int &added)
{
    const int col = spec.Column + 1;
    int stop = col + 1;
    const int lastUsed = Book.LastColForRow(row);
    while (stop <= lastUsed && Book.Entry(row, stop).isEmpty())
        ++stop;
    if (stop > lastUsed || Book.Entry(row, stop) != QLatin1String("ww#!>")) {
        Book.SetEntry(row, col, spec.Text);
        return 1;
    }
    int twips = 0;
    for (int c = col; c <= stop; ++c)
        twips += TemplateBook.ColWidthTwips(c);
    // The column widths, end mark's column included, and the indent are brought to one scale: 6000
    // twips give 399, an indent of 0.5 takes off 18, and 381 is left for the text.
    const int width = int(std::lround(twips * 0.0665)) - int(spec.Indent / 2.541 * 1440 * 0.0665);
    // The end mark has done its work and must not show in the sheet.
    Book.ClearRange(row, stop, row, stop, F1ClearValues);
    const TF1Format f = Book.CellFormat(row, col);
    QFont font(f.FontName);
    // The font size is stored in twentieths of a point, so 200 gives 10 points. The lower bound is
    // there because Qt wants a size above 0.
    font.setPointSizeF(std::max(1, f.FontSize) / 20.0);
    font.setBold(f.FontBold);
    font.setItalic(f.FontItalic);
    font.setUnderline(f.FontUnderline);
    font.setStrikeOut(f.FontStrikeout);
    TWrappedLines lines;
    // mid(5) drops the opening mark, which is five characters long.
    WrapTextToWidth(font, width, true, lines, spec.Text.mid(5));
    const int count = int(lines.size());
    const int lastCol = Book.LastCol();
    // The first row's borders, read before rows are added under it.
    std::vector<TF1CellBordersStyle> firstRow;
    if (count > 1) {
        const int activeRow = Book.Row(), activeCol = Book.Col();
        for (int c = 1; c <= lastCol; ++c) {
            Book.SetActiveCell(row, c);
            // Going through the cache gives the borders as they were before an earlier wrapped
            // text of this band changed them.
            firstRow.push_back(borders_.Add(Book)->Style);
        }
        Book.SetActiveCell(activeRow, activeCol);
    }
    const int height = Book.RowHeight(row);
    for (int k = 0; k < count; ++k) {
        const int r = row + k;
        // A row is inserted when the line falls below the band and the rows already added. In a
        // one-row band at row 20, a text of three lines adds rows 21 and 22; a second text of four
        // lines then reuses them and adds row 23.
        if (k > 0 && r > bandLast + added) {
            Book.InsertRange(r, 1, r, 1, F1ShiftRows);
            Book.SetRowHeight(r, height);
            ++added;
        }
        Book.SetEntry(r, col, lines.at(k).Text);
        if (stop + 1 <= Book.MaxCol())
            Book.ClearRange(r, stop + 1, r, stop + 1, F1ClearValues);
    }
    if (count > 1) {
        const int activeRow = Book.Row(), activeCol = Book.Col();
        for (int c = 1; c <= lastCol; ++c)
            for (int k = 0; k < count; ++k) {
                // The rows together look like one tall row: the first keeps its top border, the
                // last its bottom border, and the lines between them go. This covers the columns
                // from 1 to the last used one, not just those of the text.
                TF1CellBordersStyle b = firstRow[size_t(c - 1)];
                if (k < count - 1)
                    b.Bottom.Style = 0;
                if (k > 0)
                    b.Top.Style = 0;
                Book.SetActiveCell(row + k, c);
                b.Write(Book);
            }
        Book.SetActiveCell(activeRow, activeCol);
    }
    return count;
}
