/*
 * Builds the workbook of template bands that describes a tabular report, one sheet per kind of
 * band. WriteTemplate drives the whole run and the write methods share one iterator, so each
 * selects or inserts its sheet before writing and sets AlignInSelection for itself. In every sheet
 * column 1 holds the band name and the report's columns start at 2. Three members carry state
 * between the methods: last_ is the rightmost column in use, while groupRow_ and totalRow_ are the
 * next free rows of the group and totals sheets. The order of calls matters, because headings and
 * titles widen last_ and the footer sets it back.
 */
#include "orv_lib/rgen_lib/items/reporttemplate.h"

#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <limits>

namespace reporttemplate_cpp {

const QString kHead = QStringLiteral("RepHEAD");
const QString kDetail = QStringLiteral("RepDETAIL");
const QString kTotal = QStringLiteral("RepTOTAL");
const QString kGroups = QStringLiteral("RepGROUPS");
const QString kTitle = QStringLiteral("RepTITLE");
const QString kFooter = QStringLiteral("RepFOOTER");
const QString kDataFooter = QStringLiteral("RepDataFooter");
// Closes a sheet's bands. writeDetail also compares a cell with this text, so both uses must share
// the constant.
const QString kEnd = QStringLiteral("END");
const QString kEmpty = QStringLiteral("EMPTY");
// The total given to OnProgress. WriteTemplate reports steps 1 to 8, so a stage added there needs
// this number changed too.
constexpr int kSteps = 8;

// The iterator keeps one current cell for all sheets: after a sheet
// switch it is set again, so that the next MoveTo reaches the new sheet.
void homeCell(TReportFileIterator &it) { it.SetSelection(TIterRect{1, 1, 1, 1}); }

// Ignores case, so a sheet whose name differs only in case counts as present and no second one is
// inserted.
bool hasSheet(const TReportFileIterator &it, const QString &name)
{
    QStringList names;
    it.GetSheetNames(names);
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace reporttemplate_cpp

TRptTemplateLayout::TRptTemplateLayout() = default;
TRptTemplateLayout::~TRptTemplateLayout() = default;

// Adds one title per line, all in the style of ParamsStyle. Carriage returns are dropped, so
// "A\r\nB" gives "A" and "B". Splitting an empty text still yields one empty line and thus a blank
// title, which is why WriteTemplate checks for empty text first.
void TRptTemplateLayout::AddTitleLines(const QString &text)
{
    for (const QString &line : text.split(u'\n')) {
        TTitleItem *t = Titles.Add();
        TCellDefinition *c = t->CellDefinition();
        c->Text = QString(line).remove(u'\r');
        c->HAlign = ParamsStyle.HAlign;
        c->Font = ParamsStyle.Font;
        c->Color = ParamsStyle.Color;
        t->Placement = tpAllPages;
    }
}

void TRptTemplateLayout::step(int n)
{
    if (OnProgress)
        OnProgress(n, reporttemplate_cpp::kSteps);
}

// Writes the sheets in a fixed order and saves the book. With detailOnly the headings, totals,
// groups, titles and footer items are left out, while the detail, the page footer bands that are
// switched on and the data footer are still written.
void TRptTemplateLayout::WriteTemplate(TReportFileIterator &it, bool detailOnly, const QString &fileName,
                                       TReportNames *reportNames)
{
    namespace rt = reporttemplate_cpp;
    if (fileName.isEmpty())
        throw Exception(QStringLiteral("FileName is missing!"));
    // The row counters run on across several writeTotals and writeGroups calls, so each run has to
    // start them again at 1.
    groupRow_ = totalRow_ = 1;
    headRows_ = 0;

    it.NewBook();
    // Column 1 is the band name, so three details fill columns 2 to 4 and last_ is 4.
    last_ = Details.Count() + 1;
    step(1);

    if (!detailOnly && Heads.Count() > 0) {
        it.SetSheetName(rt::kHead);
        writeHeads(it);
    }
    step(2);

    if (Details.Count() > 0) {
        if (detailOnly)
            it.SetSheetName(rt::kDetail);
        else
            selectOrInsert(it, rt::kDetail);
        writeDetail(it, detailOnly);
    }
    step(3);

    // The widths must be in place before OnTitleLines is called, because the function passed to it
    // adds up the column widths of the current sheet, which is the detail sheet selected next.
    for (int s = 1; s <= it.GetSheetCount(); ++s) {
        it.SelectSheet(s);
        setColumnWidths(it);
    }
    it.SelectSheetByName(rt::kDetail);
    rt::homeCell(it);
    // This runs before the titles are counted below, so lines supplied by the callback are enough
    // to create a title sheet.
    if (OnTitleLines) {
        QString text;
        OnTitleLines(ParamsStyle.Font, text, [this, &it] { return printableWidth(it); });
        if (!text.isEmpty())
            AddTitleLines(text);
    }
    step(4);

    if (!detailOnly && ReportTotals.Count() > 0)
        writeTotals(it, ReportTotals, nullptr, false, false);
    step(5);

    if (!detailOnly && Groups.Count() > 0)
        writeGroups(it);
    step(6);

    const bool titles = !detailOnly && Titles.Count() > 0;
    // The title sheet is only inserted here and is filled after the footer. writeFooter sets last_
    // back to the detail columns, and writeTitles may then widen it to fit the page. In the
    // reverse order the reset would discard that wider value before writeDataFooter uses it.
    if (titles) {
        insertSheet(it, rt::kTitle);
        setColumnWidths(it);
    }
    step(7);

    writeFooter(it, detailOnly);
    if (titles)
        writeTitles(it);
    writeDataFooter(it);
    step(8);

    it.SetFileName(fileName);
    it.SaveAs(Owner, fileName);

    // All seven names are listed, whether or not this run made the sheet. The file is given
    // without its folder.
    if (reportNames) {
        const QString file = QFileInfo(fileName).fileName();
        for (const QString &name : {rt::kHead, rt::kDetail, rt::kFooter, rt::kGroups, rt::kTotal, rt::kTitle,
                                    rt::kDataFooter})
            reportNames->push_back(TReportName{file, name, name});
    }
}

// Used for sheets that several calls add to, such as the totals: the first call creates the sheet
// and later ones return to it.
void TRptTemplateLayout::selectOrInsert(TReportFileIterator &it, const QString &name)
{
    if (reporttemplate_cpp::hasSheet(it, name)) {
        it.SelectSheetByName(name);
        reporttemplate_cpp::homeCell(it);
    } else {
        insertSheet(it, name);
    }
}

// The new sheet goes in at the current sheet's index, ahead of it, so selecting the same index
// afterwards reaches the new sheet.
void TRptTemplateLayout::insertSheet(TReportFileIterator &it, const QString &name)
{
    const int at = it.GetSheetIndex();
    it.InsertSheets(at, 1);
    it.SelectSheet(at);
    it.SetSheetName(name);
    reporttemplate_cpp::homeCell(it);
}

// Marks the row after the last band in column 1 and in last_, so last_ must have its final value
// for the sheet before this is called.
void TRptTemplateLayout::end(TReportFileIterator &it, int row)
{
    it.SetTextAt(row, 1, reporttemplate_cpp::kEnd);
    it.SetTextAt(row, last_, reporttemplate_cpp::kEnd);
}

void TRptTemplateLayout::setColumnWidths(TReportFileIterator &it)
{
    it.SetColWidth(1, 0.5);
    for (int k = 0; k < Details.Count(); ++k)
        it.SetColWidth(k + 2, Details.Item(k)->EffectiveWidth());
}

// Adds up whole columns from the left and stops at the first that would pass the limit, which is
// the page's printable width less 0.5. With widths 0.5, 2, 2, 2 and a limit of 5 the result is
// 4.5, since a fourth column would make 6.5. Without PageInfo all columns count.
double TRptTemplateLayout::printableWidth(TReportFileIterator &it) const
{
    const double most =
        PageInfo ? PageInfo->GetPrintableWidth() - 0.5 : std::numeric_limits<double>::max();
    double sum = 0;
    for (int col = 1; col <= std::max(last_, it.GetLastCol()); ++col) {
        const double w = it.GetColWidth(col);
        if (sum + w > most)
            break;
        sum += w;
    }
    return std::min(sum, most);
}

// ---------------------------------------------------------------------------
// Headings

void TRptTemplateLayout::writeHeads(TReportFileIterator &it)
{
    // Top and each heading's Children are filled by Collect, so it has to run before the row and
    // leaf counts are read.
    Heads.Collect();
    const THeadItemCollector &top = Heads.Top();
    if (top.Count() == 0)
        return;
    const int rows = top.RowCount();
    headRows_ = rows;
    int col = 2;
    for (THeadItem *h : top.Items())
        col += writeHeading(it, h, col, 1, rows);
    for (int r = 1; r <= rows; ++r)
        it.SetTextAt(r, 1, QStringLiteral("H1"));
    if (rows == 1)
        it.SetRowHeight(1, it.GetRowHeight(1) * 1.4);
    // The headings' leaf columns run from column 2.
    last_ = std::max(last_, top.LeafCount() + 1);
    end(it, rows + 1);
}

// Writes a heading and, recursively, its children, and returns the number of leaf columns it
// covers so that the caller can place the next sibling to its right. The rows argument is the
// height of the whole heading block.
int TRptTemplateLayout::writeHeading(TReportFileIterator &it, THeadItem *h, int col, int row, int rows)
{
    const int leaves = h->Children().LeafCount();
    TCellDefinition cell;
    // The callback may change text and colours, so it works on a copy and the stored heading stays
    // as it was. The split into lines comes after it and uses the changed text.
    cell.Assign(*h->CellDefinition());
    if (OnGetCellParams)
        OnGetCellParams(QString(), rtTitle, cell.Text, cell.Font.Color, cell.Color);
    const QStringList lines = cell.Text.split(QStringLiteral("//"));
    const int n = int(lines.size());
    const bool leaf = h->Children().Count() == 0;
    // A leaf stretches down to the last heading row, so that short branches end level with deep
    // ones. A heading with children takes only its own lines, and the children start right below.
    const int bottom = leaf ? std::max(rows, row + n - 1) : row + n - 1;
    const int right = col + leaves - 1;
    it.AlignInSelection = leaves > 1;

    if (n == 1) {
        if (leaves == 1 && bottom > row) {
            // The text in the middle row of the span.
            const int textRow = row + (bottom - row) / 2;
            TCellDefinition frame;
            frame.Assign(cell);
            frame.Text.clear();
            it.SetSelection(TIterRect{col, row, right, bottom});
            frame.WriteTo(it);
            it.SetTextAt(textRow, col, cell.Text);
        } else {
            it.SetSelection(TIterRect{col, row, right, bottom});
            cell.WriteTo(it);
        }
    } else {
        // One row per line, framed as one box.
        for (int i = 0; i < n; ++i) {
            // Inner edges lose their borders so the lines look like one box. The last line takes
            // the rows left over: "A//B" as a leaf at row 1 of three puts A in row 1 and B in rows
            // 2 to 3.
            TCellDefinition line;
            line.Assign(cell);
            line.Text = lines[i];
            if (i > 0)
                line.Border &= ~BorderBit(btTop);
            if (i < n - 1)
                line.Border &= ~BorderBit(btBottom);
            it.SetSelection(TIterRect{col, row + i, right, i == n - 1 ? bottom : row + i});
            line.WriteTo(it);
        }
    }

    int c = col;
    for (THeadItem *child : h->Children().Items())
        c += writeHeading(it, child, c, row + n, rows);
    return leaves;
}

// ---------------------------------------------------------------------------
// Detail

void TRptTemplateLayout::writeDetail(TReportFileIterator &it, bool detailOnly)
{
    const int n = Details.Count();
    const bool cells = Details.WriteCells && !detailOnly;
    // The next free row. With ShowDetail and WriteCells both set, the band is row 1, the EMPTY row
    // is 2 and END goes to row 3; with neither, END is in row 1.
    int r = 1;
    if (ShowDetail) {
        it.SetTextAt(1, 1, DetailBandName);
        if (cells) {
            for (int k = 0; k < n; ++k) {
                TCellDefinition *c = Details.Item(k)->CellDefinition();
                // The field reference is put into the stored definition only for the write and
                // cleared afterwards, so a detail's cell definition keeps no text of its own.
                // MoveTo takes the column first, whereas SetTextAt takes the row first.
                c->Text = QStringLiteral("[DET.") + Details.Item(k)->FieldName + u']';
                it.MoveTo(k + 2, 1);
                c->WriteTo(it);
                c->Text.clear();
            }
            it.MoveTo(n + 2, 1);
            it.SetText(QString());
            it.SetColWidth(n + 2, 0.05);
        }
        r = 2;
    }
    if (Details.WriteCells) {
        it.SetTextAt(r, 1, reporttemplate_cpp::kEmpty);
        it.SetRowHeight(r, 0.5);
        ++r;
    }
    end(it, r);
    // The continuation bands start on the END row, and the first one overwrites the mark in column
    // 1. The mark in last_ is cleared by hand because those bands fill only the detail columns,
    // and headings may have pushed last_ beyond them.
    if (ShowDetail && cells) {
        if (it.GetTextAt(r, last_) == reporttemplate_cpp::kEnd)
            it.SetTextAt(r, last_, QString());
        writeContinuation(it, r, QStringLiteral("x"));
        writeContinuation(it, r + 2, QStringLiteral("xx"));
        writeContinuation(it, r + 4, QStringLiteral("xxx"));
    }
}

// Writes one of three parts of a detail row that is split up, followed by an EMPTY row, so parts
// stand two rows apart. The length of suffix picks the part: "x" gets the top border and
// bottom-aligned text, "xxx" the bottom border, and "xx" neither.
void TRptTemplateLayout::writeContinuation(TReportFileIterator &it, int row, const QString &suffix)
{
    it.AlignInSelection = false;
    it.SetTextAt(row, 1, DetailBandName + suffix);
    const bool first = suffix.size() == 1, lastPart = suffix.size() == 3;
    for (int k = 0; k < Details.Count(); ++k) {
        const TDetailItem *d = Details.Item(k);
        TCellDefinition c;
        c.Assign(*d->CellDefinition());
        const bool numbered =
            !Details.NumberedField.isEmpty() && d->FieldName.compare(Details.NumberedField, Qt::CaseInsensitive) == 0;
        // The row-numbering column shows its value in the first part only; the other fields are
        // repeated in each part.
        c.Text = numbered && !first ? QString() : QStringLiteral("[DET.") + d->FieldName + u']';
        c.Border &= ~(BorderBit(btTop) | BorderBit(btBottom));
        if (first) {
            c.Border |= BorderBit(btTop);
            c.VAlign = vaBottom;
        } else {
            c.VAlign = vaTop;
            if (lastPart)
                c.Border |= BorderBit(btBottom);
        }
        it.MoveTo(k + 2, row);
        c.WriteTo(it);
    }
    it.SetTextAt(row + 1, 1, reporttemplate_cpp::kEmpty);
    it.SetRowHeight(row + 1, 0.5);
    it.MoveTo(1, row + 1);
    it.SetBorder(ibsTop, true);
    it.SetBorder(ibsBottom, true);
}

// ---------------------------------------------------------------------------
// Groups and totals

void TRptTemplateLayout::boxRow(TReportFileIterator &it, int row, const TRptFont &font, TRptColor color)
{
    it.AlignInSelection = false;
    for (int c = 2; c <= last_; ++c) {
        it.MoveTo(c, row);
        if (color != clRptNone)
            it.SetFillColor(color);
        it.SetFont(font);
        it.SetBold(font.Style & fsBold);
        it.SetItalic(font.Style & fsItalic);
        it.SetUnderline(font.Style & fsUnderline);
        it.SetStrikeOut(font.Style & fsStrikeOut);
        it.SetBorder(ibsTop, true);
        it.SetBorder(ibsBottom, true);
        if (c == 2)
            it.SetBorder(ibsLeft, true);
        if (c == last_)
            it.SetBorder(ibsRight, true);
    }
}

// The row is boxed first, then the text goes into column 2, into last_, or across the whole span,
// depending on align.
void TRptTemplateLayout::writeHeaderRow(TReportFileIterator &it, int row, const QString &band, const QString &text,
                                        THAlign align, const TRptFont &font, TRptColor color)
{
    boxRow(it, row, font, color);
    it.SetTextAt(row, 1, band);
    switch (align) {
    case haLeft:
        it.MoveTo(2, row);
        it.SetText(text);
        it.SetHAlign(ihaLeft);
        break;
    case haRight:
        it.MoveTo(last_, row);
        it.SetText(text);
        it.SetHAlign(ihaRight);
        break;
    case haCenter:
        it.AlignInSelection = true;
        it.SetSelection(TIterRect{2, row, last_, row});
        it.SetText(text);
        it.SetHAlign(ihaCenter);
        break;
    }
}

void TRptTemplateLayout::writeGroups(TReportFileIterator &it)
{
    namespace rt = reporttemplate_cpp;
    for (int i = 0; i < Groups.Count(); ++i) {
        TReportGroupItem *g = Groups.Item(i);
        const bool lastGroup = i == Groups.Count() - 1;
        // Without detail rows the innermost group gets no header, because its totals row shows the
        // group keys instead (see the end of writeTotals).
        if (!lastGroup || ShowDetail) {
            const QString value = g->ValueText();
            const TCellDefinition *cell = g->CellDefinition();
            if ((g->ShowValues && !value.isEmpty()) || !cell->Text.isEmpty()) {
                // writeTotals below leaves the totals sheet selected, so the group sheet has to be
                // selected again for each group.
                selectOrInsert(it, rt::kGroups);
                QString text = cell->Text;
                if (g->ShowValues)
                    text += u' ' + value;
                writeHeaderRow(it, groupRow_, g->DisplayName(), text.trimmed(), g->HAlign, cell->Font, cell->Color);
                groupRow_ += 2;
                writeHeaderRow(it, groupRow_, g->DisplayName() + QStringLiteral("OTHERS"), g->OtherTitle, g->HAlign,
                               g->OtherFont, cell->Color);
            }
        }
        // Advances even when no header was written. Two groups with headers use rows 1, 3, 5 and
        // 7, and END goes to row 9.
        groupRow_ += 2;
        writeTotals(it, g->Totals, g, false, lastGroup);
    }
    // END is written once all groups are done, since each of them appends to the same two sheets.
    // Either sheet may be absent when nothing was written to it.
    if (rt::hasSheet(it, rt::kTotal)) {
        it.SelectSheetByName(rt::kTotal);
        rt::homeCell(it);
        end(it, totalRow_);
    }
    if (rt::hasSheet(it, rt::kGroups)) {
        it.SelectSheetByName(rt::kGroups);
        rt::homeCell(it);
        end(it, groupRow_);
    }
}

// Writes one totals band at totalRow_. The group is null for the report totals; others is true
// only in the call the method makes to itself, which always has a group.
void TRptTemplateLayout::writeTotals(TReportFileIterator &it, TTotalDefs &totals, TReportGroupItem *group, bool others,
                                     bool lastGroup)
{
    if (totals.Count() == 0)
        return;
    selectOrInsert(it, reporttemplate_cpp::kTotal);
    const QString band = totals.TotalsName() + (others ? QStringLiteral("OTHERS") : QString());
    const TRptFont &font = others ? group->OtherFont : totals.Font;
    QString caption = others ? group->OtherTitleTotal : totals.Caption;
    if (!others && group && totals.ShowValues && !group->ValueText().isEmpty())
        caption += u' ' + group->ValueText();

    int newLines = 0;
    for (const auto &t : totals)
        newLines += t->NewLine ? 1 : 0;
    // Rows beyond the first. A separate caption and two NewLine totals give 3, so the band covers
    // four rows and totalRow_ moves on by 5, leaving one row free.
    const int extra = (totals.SeparateCaption ? 1 : 0) + newLines;
    const int first = totalRow_;
    for (int r = first; r <= first + extra; ++r) {
        boxRow(it, r, font, totals.Color);
        it.SetTextAt(r, 1, band);
    }
    it.SetTextAt(first, 2, caption);
    const int totalsRow = first + (totals.SeparateCaption ? 1 : 0);

    int k = 0;
    for (const auto &t : totals) {
        // The reference keeps the plain totals name even in the OTHERS band; only the band name in
        // column 1 differs.
        const QString ref = QStringLiteral("[") + totals.TotalsName() + u'.' + t->FieldName + u']';
        // Each NewLine total gets a row of its own below totalsRow, and k counts just these. The
        // rest share totalsRow, each under the detail column of its field, and one without such a
        // column is skipped.
        if (t->NewLine) {
            it.AlignInSelection = false;
            it.MoveTo(2, totalsRow + k + 1);
            it.SetFont(font);
            it.SetVAlign(ivaCenter);
            it.SetText(QStringLiteral("  ") + t->NewLineFormat + QStringLiteral("  ") + ref);
            ++k;
            continue;
        }
        const int idx = Details.IndexOfField(t->FieldName);
        if (idx < 0)
            continue;
        it.AlignInSelection = false;
        it.MoveTo(idx + 2, totalsRow);
        it.SetBorder(ibsLeft, true);
        it.SetBorder(ibsRight, true);
        it.SetBorder(ibsTop, true);
        it.SetBorder(ibsBottom, true);
        TCellDefinition c;
        c.Assign(*t->CellDef());
        c.Text = ref;
        c.WriteTo(it);
        // WriteTo has just applied the definition's own font, so the band's font must be set after
        // it.
        it.SetFont(font);
    }

    if (!ShowDetail && lastGroup && !others) {
        // The group keys fill the detail columns of the last totals row.
        for (const auto &g : Groups)
            for (const QString &x : g->OrderFieldNames()) {
                const int idx = Details.IndexOfField(x);
                if (idx < 0)
                    continue;
                // A key field that is also totalled keeps its total. Other keys get a reference
                // such as "[G0.X]" for field X of the group with ID 0.
                bool isTotal = false;
                for (const auto &t : totals)
                    isTotal = isTotal || t->FieldName.compare(x, Qt::CaseInsensitive) == 0;
                if (isTotal)
                    continue;
                TCellDefinition c;
                c.Assign(*Details.Item(idx)->CellDefinition());
                c.Text = u'[' + g->DisplayName() + u'.' + x + u']';
                it.AlignInSelection = false;
                it.MoveTo(idx + 2, totalsRow);
                c.WriteTo(it);
            }
    }
    totalRow_ += extra + 2;

    // A group with a selection limit gets a second band for the remaining values, in its own font
    // and caption. The call passes others as true, which stops it from repeating.
    if (group && !others && group->SelectionNumber > 0)
        writeTotals(it, totals, group, true, lastGroup);
}

// ---------------------------------------------------------------------------
// Titles and footers

void TRptTemplateLayout::writeTitles(TReportFileIterator &it)
{
    it.SelectSheetByName(reporttemplate_cpp::kTitle);
    reporttemplate_cpp::homeCell(it);
    if (PageInfo)
        last_ = std::max(last_, it.FitColumnsToPage(*PageInfo, last_));
    for (int k = 0; k < Titles.Count(); ++k) {
        const TTitleItem *t = Titles.Item(k);
        TCellDefinition c(nullptr, 0);
        c.Assign(*t->CellDefinition());
        // The text refers to the title by its index, while the band name in column 1 uses its ID.
        // After the first of two titles is deleted, the other one is written as TITLE_ITEM0 in
        // band TITLE1.
        c.Text = QStringLiteral("[%1.%2%3]").arg(QStringLiteral("TITLES"), QStringLiteral("TITLE_ITEM"), QString::number(k));
        it.AlignInSelection = true;
        it.SetSelection(TIterRect{2, k + 1, last_, k + 1});
        c.WriteTo(it);
        it.SetTextAt(k + 1, 1, QStringLiteral("TITLE") + QString::number(t->ID()));
    }
    end(it, Titles.Count() + 1);
}

void TRptTemplateLayout::writeFooter(TReportFileIterator &it, bool detailOnly)
{
    // Done before the early return on purpose of the later methods: headings may have widened
    // last_, and titles and data footer start from the detail columns even when there is no footer
    // sheet.
    last_ = Details.Count() + 1;
    if (!((!detailOnly && Footers.Count() > 0) || HasPageFooter || HasLastPageFooter))
        return;
    insertSheet(it, reporttemplate_cpp::kFooter);
    setColumnWidths(it);
    if (HasPageFooter) {
        if (!detailOnly)
            for (THAlign align : {haLeft, haRight, haCenter})
                for (const auto &f : Footers) {
                    if (f->CellDefinition()->HAlign != align)
                        continue;
                    TCellDefinition c(nullptr, 0);
                    c.Assign(*f->CellDefinition());
                    if (f->Kind != fkText)
                        c.Text += QStringLiteral(" [CALC.") + f->DisplayName() + u']';
                    it.AlignInSelection = true;
                    // Right and centred items start in column 3, so that a
                    // left item's text in column 2 stays.
                    const int from = align != haLeft && last_ >= 3 ? 3 : 2;
                    it.SetSelection(TIterRect{from, 1, last_, 1});
                    c.WriteTo(it);
                }
        it.SetTextAt(1, 1, QStringLiteral("FOOT"));
        end(it, 2);
    }
    if (HasLastPageFooter) {
        // Takes over row 2, where the page footer's block put its END in column 1, so it has to
        // come after that block.
        it.SetTextAt(2, 1, QStringLiteral("LASTFOOT"));
        end(it, 3);
    }
}

void TRptTemplateLayout::writeDataFooter(TReportFileIterator &it)
{
    insertSheet(it, reporttemplate_cpp::kDataFooter);
    it.AlignInSelection = true;
    // last_ is the page-fitted width here if titles were written with a PageInfo, otherwise the
    // last detail column.
    it.SetSelection(TIterRect{2, 1, last_, 1});
    DataFooter.WriteTo(it);
    it.SetTextAt(1, 1, QStringLiteral("DataFooter"));
    end(it, 2);
    setColumnWidths(it);
}
