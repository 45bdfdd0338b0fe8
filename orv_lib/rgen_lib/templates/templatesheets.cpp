/*
 * Loads template workbooks, merges the sheets a report names into one sheet of a build workbook,
 * and makes the result the current template. A build runs in order: BeginTemplateBuild empties the
 * build book, each BuildSheets call fills one sheet of it, and FinishTemplateBuild copies it into
 * the template book and drops it. BuildSheets first fits the columns of its template sheets to one
 * grid, then copies the rows and spreads them over that grid. TemplateColumnLimit reads the
 * current template and that workbook's current sheet, so both are selected before it is asked.
 */
#include "orv_lib/rgen_lib/templates/templatesheets.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"
#include "orv_lib/rgen_lib/bands/templatewriter.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace templatesheets_cpp {

const QString EndMarker = QStringLiteral("End");
const QString WrapOpen = QStringLiteral("<!#ww");
const QString WrapClose = QStringLiteral("ww#!>");
constexpr int MaxGridColumns = 255;
constexpr int MaxTemplateRows = 16384;

bool isEnd(const QString &text) { return text.trimmed().compare(EndMarker, Qt::CaseInsensitive) == 0; }

// Needs at least one character between the brackets: "Total [Sum]" matches, "Total []" does not.
bool hasFieldReference(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\[[^\\[\\]]+\\]"));
    return re.match(text).hasMatch();
}

QString joinPath(const QString &folder, const QString &name)
{
    // An empty folder leaves the bare name; adding a slash would turn it into a path from the
    // root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void whiteBackground(TF1BookNew &book)
{
    // SetBackColor takes no sheet number, so each sheet is made current in turn and the caller's
    // sheet is put back afterwards.
    const int current = book.Sheet();
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        book.SetBackColor(kF1White);
    }
    book.SetSheet(current);
}

void footerMargin(TF1BookNew &book, double inches)
{
    const int current = book.Sheet();
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        book.SetPrintFooterMargin(inches);
    }
    book.SetSheet(current);
}

} // namespace templatesheets_cpp

QString StampIniFileName(const QString &fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "out.d/rep.vts" gives "out.d/rep.INI", but in "out.d/rep" the last dot lies before the
    // slash, so there is no name. A bare name with neither dot nor slash, like "MergedFile", comes
    // back unchanged.
    if (dot < 0 || dot < slash) {
        if (slash < 0)
            return fileName;
        return QString();
    }
    return fileName.left(dot + 1) + QStringLiteral("INI");
}

// Returns one entry per sheet at index sheet - 1. It first finds the row with End in column 1,
// trying the last two rows before scanning from the top, then looks for a second End in that same
// row.
std::vector<int> ComputeTemplateLimits(TF1BookNew &book)
{
    using templatesheets_cpp::isEnd;
    std::vector<int> limits(size_t(book.NumSheets()), -1);
    const int current = book.Sheet();
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        const int last = book.LastRow();
        if (last == 0)
            break; // this sheet and the ones after it have no end column
        int endRow;
        if (isEnd(book.Entry(last, 1)))
            endRow = last;
        else if (last > 1 && isEnd(book.Entry(last - 1, 1)))
            endRow = last - 1;
        else {
            endRow = 1;
            while (endRow <= last && !isEnd(book.Entry(endRow, 1)))
                ++endRow;
        }
        const int c = endRow <= last ? book.LastColForRow(endRow) : 0;
        // The row's last used cell is tried first, then the first End from column 2 on. Column 1
        // does not count, as it holds the row marker itself.
        if (c > 1 && isEnd(book.Entry(endRow, c))) {
            limits[size_t(s - 1)] = c;
        } else {
            for (int col = 2; endRow <= last && col <= c; ++col)
                if (isEnd(book.Entry(endRow, col))) {
                    limits[size_t(s - 1)] = col;
                    break;
                }
        }
    }
    book.SetSheet(current);
    return limits;
}

// How one template sheet lies on the common grid. Template column j covers build columns Columns[j
// - 1] + 1 to Columns[j]. With Columns 0, 1, 3, column 1 takes build column 1 and column 2 takes 2
// and 3.
struct TTemplateSheets::TSheet {
    std::vector<int> Columns{0};
    int TemplateSheet = 0;
    int ColumnCount = 0;
    // The right edge, in twips, of the next column to place, not the width of the sheet.
    int Width = 0;
    bool Done = false;
    int ReportNameIndex = 0;
    int Entry = 0; // the template workbook
};

TTemplateSheets::TTemplateSheets() { resetTemplates(); }
TTemplateSheets::~TTemplateSheets() = default;

// Leaves one nameless, empty entry, so that index 0 is valid for TemplateBook(). The old workbooks
// are destroyed, and references to them end here.
void TTemplateSheets::resetTemplates()
{
    templates_.clear();
    templates_.push_back(TemplateEntry{QString(), std::make_unique<TF1BookNew>(), {}});
    currentTemplate_ = 0;
    lastSelected_.clear();
}

// The in-memory branch ignores must and takes the shared workbook when the pool has none for the
// path.
void TTemplateSheets::loadInto(TF1BookNew &book, const QString &path, bool must)
{
    using namespace templatesheets_cpp;
    if (!GeneratorIdle) {
        TF1BookNew *source = nullptr;
        if (IF1BookPool *pool = GetF1BookPool())
            source = pool->FindBook(path);
        if (!source)
            source = &SharedTemplateBook();
        book.CopyBook(source->BookHandle());
        footerMargin(book, source->PrintFooterMargin());
        whiteBackground(book);
        return;
    }
    // With must set, a file that does not exist is still passed to Read instead of being skipped
    // quietly. An empty path is skipped either way.
    if (!path.isEmpty() && (must || QFileInfo::exists(path))) {
        try {
            book.Read(path);
        } catch (const Exception &) {
            if (must)
                throw;
        }
    }
    whiteBackground(book);
}

// Leaves the entry's Name and Limits alone. After a reset the name is still empty, so the next
// SelectTemplate that names a file loads over this workbook instead of adding one.
void TTemplateSheets::LoadTemplate(const QString &path, bool must) { loadInto(TemplateBook(), path, must); }

void TTemplateSheets::SelectTemplate(const TReportName &item, const QString &templateFolder)
{
    // An empty file name keeps the current workbook, so several report names can share the file
    // named before them.
    if (item.FileName.isEmpty() || item.FileName == lastSelected_)
        return;
    for (size_t i = 0; i < templates_.size(); ++i)
        if (templates_[i].Name.compare(item.FileName, Qt::CaseInsensitive) == 0) {
            currentTemplate_ = int(i);
            lastSelected_ = item.FileName;
            return;
        }
    const QString path = templatesheets_cpp::joinPath(templateFolder, item.FileName);
    try {
        // The nameless entry is used up first; after that each new file gets its own. The
        // workbooks sit behind unique_ptr, so growing the vector does not move them.
        if (templates_.size() == 1 && templates_[0].Name.isEmpty()) {
            currentTemplate_ = 0;
        } else {
            templates_.push_back(TemplateEntry{QString(), std::make_unique<TF1BookNew>(), {}});
            templates_.back().Book->RepaintFlag = false;
            currentTemplate_ = int(templates_.size()) - 1;
        }
        TemplateEntry &entry = templates_[size_t(currentTemplate_)];
        entry.Name = item.FileName;
        loadInto(*entry.Book, path, true);
        entry.Limits = ComputeTemplateLimits(*entry.Book);
    } catch (const Exception &) {
        throw EReportException(QStringLiteral("Impossible d'ouvrir le fichier \"%1\"").arg(path));
    }
    lastSelected_ = item.FileName;
}

// A last used column 9 and End in column 7 give 7, the End column included. A sheet with limit -1,
// or a book whose limits were not computed, gives the last used column.
int TTemplateSheets::TemplateColumnLimit(int row) const
{
    const TemplateEntry &entry = templates_[size_t(currentTemplate_)];
    const TF1BookNew &book = *entry.Book;
    int limit = row > 0 ? book.LastColForRow(row) : book.LastCol();
    const size_t sheet = size_t(book.Sheet() - 1);
    if (sheet < entry.Limits.size() && entry.Limits[sheet] >= 0 && entry.Limits[sheet] < limit)
        limit = entry.Limits[sheet];
    return limit;
}

// An existing build book is reused but cut back to one sheet, which the first BuildSheets call
// takes. Widths are set to twips because the grid is computed in twips.
void TTemplateSheets::BeginTemplateBuild()
{
    if (!buildBook_)
        buildBook_ = std::make_unique<TF1BookNew>();
    buildBook_->RepaintFlag = false;
    buildBook_->ResetToOneSheet();
    buildBook_->SetSheetName(1, QStringLiteral("-"));
    buildBook_->SetColWidthUnits(F1ColWidthTwips);
    buildSheetTaken_ = false;
    paletteLast_ = 2;
    WrapCells.clear();
}

// Needs a build book. A colour already in the palette changes nothing; once the last entry is
// reached, each further new colour overwrites it, because the index is capped.
void TTemplateSheets::registerBuildColor(TF1Color color)
{
    TF1BookNew &build = *buildBook_;
    for (int e = 1; e <= TF1BookNew::kPaletteSize; ++e)
        if (build.PaletteEntry(e) == color)
            return;
    paletteLast_ = std::min(paletteLast_ + 1, TF1BookNew::kPaletteSize);
    build.SetPaletteEntry(paletteLast_, color);
}

// Names without a file are skipped. A file that does not exist gets no date or size, yet Imported
// is still written as false.
void TTemplateSheets::writeStamps(const QString &targetFileName, const QString &templateFolder,
                                  const TReportNames &names, const QString &reportName)
{
    const QString stamp = StampIniFileName(targetFileName);
    if (stamp.isEmpty())
        return;
    TIniFileFake ini(stamp);
    for (const TReportName &item : names) {
        if (item.FileName.isEmpty())
            continue;
        const QString path = templatesheets_cpp::joinPath(templateFolder, item.FileName);
        const QFileInfo info(path);
        if (info.exists()) {
            const QDateTime t = info.lastModified();
            ini.WriteString(reportName, path + QStringLiteral(":DATE"),
                            QStringLiteral("%1.%2.%3 %4:%5:%6:%7")
                                .arg(QString::number(t.date().day()), QString::number(t.date().month()),
                                     QString::number(t.date().year()), QString::number(t.time().hour()),
                                     QString::number(t.time().minute()), QString::number(t.time().second()),
                                     QString::number(t.time().msec())));
            ini.WriteString(reportName, path + QStringLiteral(":SIZE"), QString::number(info.size()));
        }
        ini.WriteBool(reportName, QStringLiteral("Imported"), false);
    }
}

// tolerance, in twips, is how far apart two column edges may lie and still share a grid line. A
// build with names ends by destroying the loaded workbooks, so references taken from
// TemplateBook() before the call must not be used after it.
void TTemplateSheets::BuildSheets(const QString &targetFileName, int tolerance, const TTemplateProgress &progress,
                                  const QString &templateFolder, const TReportNames &names,
                                  const QString &reportName, const TStaticTextReference &staticText)
{
    using namespace templatesheets_cpp;
    // 1. Import stamps.
    writeStamps(targetFileName, templateFolder, names, reportName);

    // 2. The build sheet.
    if (!buildBook_)
        BeginTemplateBuild();
    TF1BookNew &build = *buildBook_;
    int buildSheet = 1;
    // The first call after BeginTemplateBuild uses the sheet already there; later calls append
    // one.
    if (buildSheetTaken_) {
        build.InsertSheets(build.NumSheets() + 1, 1);
        buildSheet = build.NumSheets();
    }
    buildSheetTaken_ = true;
    build.SetSheetName(buildSheet, reportName);
    build.SetSheet(buildSheet);

    // 3. Without report names the template's sheet of that name is the sheet.
    if (names.empty()) {
        // Without a match the new build sheet stays empty. This branch returns before the reset at
        // the end, so the template workbooks stay loaded for the next call.
        TF1BookNew &tb = TemplateBook();
        for (int s = 1; s <= tb.NumSheets(); ++s)
            if (tb.SheetName(s).compare(reportName, Qt::CaseInsensitive) == 0) {
                build.CopyRangeBetweenSheets(buildSheet, -1, -1, -1, -1, tb.BookHandle(), s, -1, -1, -1, -1);
                break;
            }
        return;
    }

    // 4. The template sheets.
    std::vector<TSheet> sheets;
    for (size_t n = 0; n < names.size(); ++n) {
        SelectTemplate(names[n], templateFolder);
        TF1BookNew &tb = TemplateBook();
        // A name whose sheet is not found adds nothing and raises nothing, so sheets can be
        // shorter than names; ReportNameIndex keeps the link.
        for (int s = 1; s <= tb.NumSheets(); ++s)
            if (tb.SheetName(s).compare(names[n].SheetName, Qt::CaseInsensitive) == 0) {
                TSheet sheet;
                sheet.TemplateSheet = s;
                sheet.ReportNameIndex = int(n);
                sheet.Entry = currentTemplate_;
                tb.SetSheet(s);
                sheet.Width = tb.ColWidthTwips(1);
                sheets.push_back(sheet);
                break;
            }
    }
    // lastSelected_ moves along with currentTemplate_; otherwise SelectTemplate could take its
    // early exit while a different workbook is current.
    const auto select = [&](const TSheet &sheet) -> TF1BookNew & {
        currentTemplate_ = sheet.Entry;
        lastSelected_ = templates_[size_t(sheet.Entry)].Name;
        TF1BookNew &tb = TemplateBook();
        tb.SetSheet(sheet.TemplateSheet);
        return tb;
    };

    // 5. The column grid.
    std::vector<int> grid{0};
    int x = 0, k = 0;
    // Each round places one column of one sheet, chosen by the smallest right edge. An edge within
    // tolerance of x, the last grid line, adds no grid column. With tolerance 25, edges 1000,
    // 1500, 2100 in one sheet and 1010, 1910 in another start the grid with lines at 1000, 1500
    // and 1910: 1010 joins 1000, and the second sheet's column 2 covers grid columns 2 and 3.
    while (k < MaxGridColumns) {
        TSheet *choice = nullptr;
        // An edge must be smaller by more than tolerance to displace the current choice, so near
        // ties go to the earlier sheet.
        for (TSheet &s : sheets)
            if (!s.Done && (!choice || s.Width + tolerance < choice->Width))
                choice = &s;
        if (!choice)
            break;
        if (std::abs(choice->Width - x) > tolerance && choice->Width > x) {
            ++k;
            grid.push_back(choice->Width - x);
            x += grid.back();
        }
        TF1BookNew &tb = select(*choice);
        // Width is the edge of column ColumnCount + 1, the one being placed; adding the width of
        // the column after it gives the next edge.
        const int next = choice->ColumnCount + 2;
        ++choice->ColumnCount;
        choice->Columns.push_back(k);
        if (next <= tb.MaxCol())
            choice->Width += tb.ColWidthTwips(next);
        // With a limit of 5 the sheet is done at ColumnCount 6, so the column after the limit is
        // still placed.
        if (TemplateColumnLimit(-1) < choice->ColumnCount)
            choice->Done = true;
    }
    for (int g = 1; g <= k; ++g)
        build.SetColWidth(g, grid[size_t(g)]);

    // 6. Filling.
    int i = 1;
    const int sheetCount = int(sheets.size());
    for (int si = 0; si < sheetCount; ++si) {
        const TSheet &sheet = sheets[size_t(si)];
        TF1BookNew &tb = select(sheet);
        if (si == 0)
            build.SetPrintSetup(tb.PrintSetup());
        const TReportName &item = names[size_t(sheet.ReportNameIndex)];
        const int lastRow = tb.LastRow();
        const int colLimit = TemplateColumnLimit(-1);
        const int total = sheet.ColumnCount + lastRow;
        if (progress)
            progress(0, si + 1, 2, sheetCount, 1);

        // b. Translation of the template's texts.
        if (TranslateHook) {
            // Translations are written into the loaded template workbook, from which step c then
            // copies.
            for (int r = 1; r <= lastRow; ++r) {
                if (build.NextRowPageBreak(r) == r)
                    tb.AddRowPageBreak(r);
                const QString col1 = tb.Entry(r, 1);
                if (tb.LastColForRow(r) == 0 || col1.isEmpty())
                    continue;
                const QString band = item.Name + QLatin1Char('.') + col1;
                const int rowLimit = TemplateColumnLimit(r);
                for (int c = 2; c <= rowLimit; ++c) {
                    QString text = tb.Formula(r, c);
                    // The hook can tell the kinds of cell apart: a formula arrives with a leading
                    // =, while plain text that itself begins with = or ' gets an extra ' in front.
                    if (!text.isEmpty()) {
                        text.prepend(QLatin1Char('='));
                    } else {
                        text = tb.Entry(r, c);
                        if (text.startsWith(QLatin1Char('\'')) || text.startsWith(QLatin1Char('=')))
                            text.prepend(QLatin1Char('\''));
                    }
                    if (!TranslateHook(item, band, text))
                        continue;
                    if (text.startsWith(QLatin1Char('\'')))
                        text.remove(0, 1);
                    if (text.isEmpty())
                        tb.SetEntry(r, c, QStringLiteral(" "));
                    else if (text.startsWith(QLatin1Char('=')))
                        tb.SetFormula(r, c, text.mid(1));
                    else
                        tb.SetEntry(r, c, text);
                }
            }
        }

        // c. The rows into the build sheet.
        if (lastRow > 0 && colLimit > 0)
            build.CopyRangeBetweenSheets(buildSheet, i, 1, i + lastRow - 1, colLimit, tb.BookHandle(),
                                         sheet.TemplateSheet, 1, 1, lastRow, colLimit);
        const int lastBuildRow = i + lastRow - 1;

        // d. Their colours into the build book's palette.
        if (!GeneratorIdle)
            for (int r = i; r <= lastBuildRow; ++r)
                for (int c = 1; c <= build.LastColForRow(r); ++c) {
                    const TF1Format f = build.CellFormat(r, c);
                    if (f.Pattern != 0)
                        registerBuildColor(f.PatternFG);
                    registerBuildColor(f.FontColor);
                }

        // e. Spans over several grid columns, long texts in them.
        const int laid = std::min<int>(colLimit, int(sheet.Columns.size()) - 1);
        for (int j = 1; j <= laid && lastRow > 0; ++j) {
            const int first = sheet.Columns[size_t(j - 1)] + 1;
            const int last = sheet.Columns[size_t(j)];
            if (last - first < 1)
                continue;
            // Makes room in these rows only, pushing the cells to the right along. Working from
            // left to right matters, because the earlier insertions have brought column j to
            // first. With Columns 0, 1, 3, column 2 stays in build column 2 and an empty cell is
            // inserted at 3.
            build.InsertRange(i, first + 1, lastBuildRow, last, F1ShiftHorizontal);
            for (int r = i; r <= lastBuildRow; ++r) {
                const QString text = build.Entry(r, first);
                if (text == WrapClose) {
                    build.SetEntry(r, last, text);
                    build.SetEntry(r, first, QString());
                    continue;
                }
                if (!build.CellFormat(r, first).WordWrap || text.isEmpty() || text.startsWith(WrapOpen))
                    continue;
                // Text with a bracketed reference is kept, other text is replaced by what
                // staticText returns; without that callback it stays an ordinary wrapped cell.
                const bool reference = hasFieldReference(text);
                if (!reference && !staticText)
                    continue;
                build.SetSelection(r, first, r, first);
                build.SetWordWrap(false);
                build.SetEntry(r, first, WrapOpen + (reference ? text : staticText(text)));
                build.SetEntry(r, last, WrapClose);
                // Step f looks this key up so that it does not turn word wrap on again. A text in
                // row 7, column 2 is noted as "7;2".
                WrapCells << QString::number(r) + QLatin1Char(';') + QString::number(first);
            }
            if (progress)
                progress(j - 1, si + 1, 2, sheetCount, total);
        }

        // f. Rows: heights, breaks, band names, alignment and boxes.
        for (int r = 1; r <= std::min(lastRow, MaxTemplateRows); ++r) {
            // The rows from the template's End on were copied too, so they are deleted here and i
            // stays where the next sheet's rows begin.
            if (isEnd(tb.Entry(r, 1))) {
                const int lastUsed = build.LastRow();
                if (lastUsed >= i)
                    build.DeleteRange(i, -1, lastUsed, -1, F1ShiftRows);
                break;
            }
            build.SetRowHeight(i, tb.RowHeight(r));
            build.SetRowHidden(i, tb.RowHidden(r));
            if (tb.NextRowPageBreak(r) == r)
                build.AddRowPageBreak(i);
            const QString col1 = tb.Entry(r, 1);
            // Item "A" and band "Head" give "A.Head", the same form the translation hook was
            // given.
            if (tb.LastColForRow(r) > 0 && !col1.isEmpty())
                build.SetEntry(i, 1, item.Name + QLatin1Char('.') + col1);
            const int rowLimit = std::min(TemplateColumnLimit(r), laid);
            for (int j = 2; j <= rowLimit; ++j) {
                // The format comes from the template, because the span step has already changed
                // the copied cells.
                const TF1Format tf = tb.CellFormat(r, j);
                const int first = sheet.Columns[size_t(j - 1)] + 1;
                const int last = std::max(first, sheet.Columns[size_t(j)]);
                int target = first;
                // Right-aligned content moves to the span's last cell, so that it ends at the
                // right edge of the whole span.
                if (tf.HAlign == F1HAlignRight && last > first) {
                    build.CopyRange(i, last, i, last, build.BookHandle(), i, first, i, first);
                    build.ClearRange(i, first, i, first, F1ClearAll);
                    target = last;
                }
                int align = tf.HAlign;
                bool wrap = tf.WordWrap && !WrapCells.contains(QString::number(i) + QLatin1Char(';') + QString::number(first));
                if (align == F1HAlignGeneral && !tb.Entry(r, j).isEmpty())
                    align = F1HAlignLeft;
                // Centring across the selection works over the whole span, so it is set on all its
                // cells and word wrap is dropped.
                if (align == F1HAlignCenter || align == F1HAlignFill || align == F1HAlignJustify) {
                    align = F1HAlignCenterAcrossSelection;
                    wrap = false;
                }
                if (align == F1HAlignCenterAcrossSelection)
                    build.SetSelection(i, first, i, last);
                else
                    build.SetSelection(i, target, i, target);
                build.SetHAlign(align);
                build.SetSelection(i, target, i, target);
                build.SetWordWrap(wrap);
                // The span has to look like one cell: top and bottom lines go on each of its
                // cells, the left line just on the first, the right line just on the last.
                for (int c = first; c <= last; ++c) {
                    build.SetSelection(i, c, i, c);
                    build.ChangeSelectionFormat([&](TF1Format &f) {
                        f.Border[F1SideTop] = tf.Border[F1SideTop];
                        f.Border[F1SideBottom] = tf.Border[F1SideBottom];
                        f.Border[F1SideLeft] = c == first ? tf.Border[F1SideLeft] : TF1BorderSide{};
                        f.Border[F1SideRight] = c == last ? tf.Border[F1SideRight] : TF1BorderSide{};
                    });
                }
            }
            if (progress)
                progress(sheet.ColumnCount + r - 1, si + 1, 2, sheetCount, total);
            ++i;
        }
    }

    // 7. The end marker; the templates are done with.
    build.SetEntry(i, 1, EndMarker);
    resetTemplates();
    build.SetSheet(buildSheet);
}

// The target is the current template book, which after a build with names is the fresh one left by
// resetTemplates. BuildBook() returns null afterwards.
void TTemplateSheets::FinishTemplateBuild(const QString &fileName)
{
    (void)fileName; // the built template lives in memory only
    if (!buildBook_)
        return;
    TF1BookNew &tb = TemplateBook();
    const int current = tb.Sheet();
    tb.CopyBook(buildBook_->BookHandle());
    templatesheets_cpp::whiteBackground(tb);
    buildBook_.reset();
    tb.SetSheet(std::min(current, tb.NumSheets()));
}

// No staticText is passed, so wrapped text without a field reference keeps its wording and its
// wrap.
void TTemplateSheets::BuildMergedReport(const TReportNames &names, const QString &fileName,
                                        const QString &templateFolder)
{
    resetTemplates();
    BeginTemplateBuild();
    BuildSheets(QStringLiteral("MergedFile"), 25, {}, templateFolder, names, QStringLiteral("RPTGEN"));
    FinishTemplateBuild(fileName);
}

void TTemplateSheets::ExtractBandTemplates(const QString &folder, const QString &stampFile)
{
    TF1BookNew &book = TemplateBook();
    const QString stamp = StampIniFileName(stampFile);
    const int current = book.Sheet();
    // Restores the caller's sheet even when writing a file throws.
    const auto sheetBack = OnScopeExit([&] { book.SetSheet(current); });
    for (int s = 1; s <= book.NumSheets(); ++s) {
        // WriteBandTemplateFile gets no sheet number, so the sheet is made current first.
        book.SetSheet(s);
        const QString encoded = EncodeTemplateFileName(book.SheetName(s));
        if (!stamp.isEmpty()) {
            TIniFileFake ini(stamp);
            ini.WriteBool(encoded, QStringLiteral("Imported"), true);
        }
        WriteBandTemplateFile(book, templatesheets_cpp::joinPath(folder, encoded + QStringLiteral(".rep")));
    }
}
