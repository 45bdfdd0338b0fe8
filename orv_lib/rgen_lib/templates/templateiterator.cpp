/*
 * Builds a template workbook in memory through a current position, then hands it over as a copy. A
 * caller opens or creates a book, picks a sheet, moves or selects, and then sets text, font,
 * alignment, borders and page values; text calls use the tracked cell, while formatting goes to
 * whatever the book has selected. Fill and font colours are registered through a palette adapter
 * whose starting entry is process-wide, so a build ends with CommitPalette before the next
 * iterator is constructed. SaveAsBook copies the result into a pool workbook or the shared one,
 * both reached through process-wide accessors.
 */
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/rgen_lib/fonts/fontcharset.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

namespace templateiterator_cpp {

constexpr double kCmPerInch = 2.541;

// Truncates to whole twips, so a round trip may lose a little: 1 cm gives 566.7, stored as 566,
// which reads back as about 0.999 cm.
int cmToTwips(double cm) { return int(cm / kCmPerInch * 1440); }
double twipsToCm(double twips) { return twips / 1440 * kCmPerInch; }

// A plain pointer that nothing here deletes; whoever sets the pool keeps it alive for as long as
// it is set.
IF1BookPool *&pool()
{
    static IF1BookPool *p = nullptr;
    return p;
}

std::unique_ptr<TF1BookNew> &sharedBook()
{
    static std::unique_ptr<TF1BookNew> book;
    return book;
}

// The margins and orientation of the current sheet onto every sheet of book.
void copyPageSetup(TF1BookNew &book, const TF1PrintSetup &from)
{
    // The print setup is reached through the current sheet, so the loop has to switch sheets; the
    // caller's sheet is remembered and selected again at the end.
    const int current = book.Sheet();
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        // Starts from the sheet's own setup so that fields other than the margins and orientation
        // keep their values.
        TF1PrintSetup setup = book.PrintSetup();
        setup.LeftMargin = from.LeftMargin;
        setup.RightMargin = from.RightMargin;
        setup.TopMargin = from.TopMargin;
        setup.BottomMargin = from.BottomMargin;
        setup.FooterMargin = from.FooterMargin;
        setup.Landscape = from.Landscape;
        book.SetPrintSetup(setup);
    }
    book.SetSheet(current);
}

} // namespace templateiterator_cpp

// A non-negative value is cut to its low 24 bits; a negative one has the high bit set and carries
// a system colour index in its low byte. For example 0x80000005 has index 5 and becomes 0xFFFFFF.
int ColorToRGB(int color)
{
    if (color >= 0)
        return color & 0xFFFFFF;
    // System colours: the desktop's usual values, as 0x00BBGGRR.
    switch (color & 0xFF) {
    case 5:  // window
    case 14: // highlighted text
        return 0xFFFFFF;
    case 13: // highlight
        return 0xD77800;
    case 15: // button face
        return 0xF0F0F0;
    case 16: // button shadow
        return 0xA0A0A0;
    case 17: // grey text
        return 0x6D6D6D;
    default: // window text and the rest
        return 0x000000;
    }
}

// Returned by reference so that CommitPalette can advance it. An adapter copies it into lastUsed_
// when constructed, but reads it afresh as the lower bound of each search.
int &PaletteFirstFreeEntry()
{
    static int entry = 2;
    return entry;
}

IF1BookPool::~IF1BookPool() = default;

void SetF1BookPool(IF1BookPool *pool) { templateiterator_cpp::pool() = pool; }
IF1BookPool *GetF1BookPool() { return templateiterator_cpp::pool(); }

// The reference holds until FreeSharedTemplateBook; a call after that creates a new, empty book.
TF1BookNew &SharedTemplateBook()
{
    auto &book = templateiterator_cpp::sharedBook();
    if (!book)
        book = std::make_unique<TF1BookNew>();
    return *book;
}

void FreeSharedTemplateBook() { templateiterator_cpp::sharedBook().reset(); }

// ------------------------------------------------------------------- base

TReportFileIterator::TReportFileIterator() = default;

// Goes through three setters only, so bold, italic, underline and strikeout stay as they were;
// TF1Iterator overrides this to set them too.
void TReportFileIterator::SetFont(const TRptFont &font)
{
    SetFontName(font.Name);
    SetFontSize(font.Size);
    SetFontColor(font.Color);
}

// Sides missing from the set are switched off, not left alone. Left and bottom are bits 0 and 3,
// so sides = 9 turns those two on and top and right off.
void TReportFileIterator::SetBorders(TIterBorderSides sides)
{
    for (TIterBorderSide side : {ibsLeft, ibsTop, ibsRight, ibsBottom})
        SetBorder(side, (sides & (1 << side)) != 0);
}

// --------------------------------------------------------- palette adapter

TColorPaletteAdapter::TColorPaletteAdapter(TF1Iterator *iterator)
    : iterator_(iterator), lastUsed_(PaletteFirstFreeEntry())
{
}

// Black and white take no entry. With a first free entry of 2, the first new colour goes into
// entry 3 and the next different one into 4, while a repeat is found and costs nothing.
void TColorPaletteAdapter::RegisterColor(int color)
{
    const int rgb = ColorToRGB(color);
    if (rgb == kF1Black || rgb == kF1White || !iterator_)
        return;
    TF1BookNew &book = iterator_->Book();
    // Only entries taken since the last commit are searched, so a colour committed earlier gets a
    // new entry.
    const int last = std::min(lastUsed_, TF1BookNew::kPaletteSize);
    for (int i = std::max(1, PaletteFirstFreeEntry() + 1); i <= last; ++i)
        if (book.PaletteEntry(i) == rgb)
            return;
    // The counter stops at the palette size, which keeps the index valid; from then on new colours
    // replace the last entry.
    lastUsed_ = std::min(lastUsed_ + 1, TF1BookNew::kPaletteSize);
    book.SetPaletteEntry(lastUsed_, rgb);
}

// --------------------------------------------------------------- iterator

TF1Iterator::TF1Iterator()
    : book_(std::make_unique<TF1BookNew>()), palette_(std::make_unique<TColorPaletteAdapter>(this))
{
}

TF1Iterator::~TF1Iterator() = default;

// Takes the first sheet whose name matches regardless of case; without a match the current sheet
// stays selected.
void TF1Iterator::SelectSheetByName(const QString &name)
{
    for (int s = 1; s <= book_->NumSheets(); ++s)
        if (book_->SheetName(s).compare(name, Qt::CaseInsensitive) == 0) {
            book_->SetSheet(s);
            return;
        }
}

QString TF1Iterator::GetSheetName() const { return book_->SheetName(book_->Sheet()); }

// Numbers outside 1 to the sheet count are ignored and leave the current sheet as it is.
void TF1Iterator::SelectSheet(int n)
{
    if (n >= 1 && n <= book_->NumSheets())
        book_->SetSheet(n);
}

int TF1Iterator::GetSheetIndex() const { return book_->Sheet(); }

void TF1Iterator::selectRect(const TIterRect &rect)
{
    // The book takes row before column, the reverse of MoveTo and TIterRect, so the order of
    // arguments matters here.
    book_->SetSelection(rect.Top, rect.Left, rect.Bottom, rect.Right);
}

// The top left corner becomes the current cell. The rectangle is also kept in selection_, because
// SetVAlign and SetHAlign use it to decide where the cell's content goes.
void TF1Iterator::SetSelection(const TIterRect &rect)
{
    selection_ = rect;
    selectRect(rect);
    col_ = rect.Left;
    row_ = rect.Top;
}

void TF1Iterator::MoveTo(int col, int row)
{
    // Moving to the cell already current does nothing, so a larger selection starting there
    // survives; any real move shrinks the selection to one cell.
    if (col == col_ && row == row_)
        return;
    book_->SetActiveCell(row, col);
    col_ = col;
    row_ = row;
    selection_ = TIterRect{col, row, col, row};
}

void TF1Iterator::SetText(const QString &text)
{
    // The position is -1 until the first MoveTo or SetSelection, and text set before that is
    // dropped.
    if (col_ < 1 || row_ < 1)
        return;
    book_->SetEntry(row_, col_, text);
}

QString TF1Iterator::GetText() const
{
    if (col_ < 1 || row_ < 1)
        return QString();
    return book_->TextAt(row_, col_);
}

int TF1Iterator::GetSheetCount() const { return book_->NumSheets(); }
int TF1Iterator::GetMaxRow() const { return book_->MaxRow(); }
int TF1Iterator::GetMaxCol() const { return book_->MaxCol(); }
QString TF1Iterator::GetFontName() const { return book_->FontName(); }

void TF1Iterator::SetFontName(const QString &name)
{
    book_->SetFontName(name);
    book_->SetFontCharSet(GetCurrentCharset());
}

int TF1Iterator::GetFontColor() const { return book_->FontColor(); }
void TF1Iterator::SetFontColor(int color) { book_->SetFontColor(ColorToRGB(color)); }
// The book holds sizes in twentieths of a point: 10 points are stored as 200. Reading divides as
// integers, so 210 also comes back as 10.
int TF1Iterator::GetFontSize() const { return book_->FontSize() / 20; }
void TF1Iterator::SetFontSize(int size) { book_->SetFontSize(size * 20); }
void TF1Iterator::SetBold(bool on) { book_->SetFontBold(on); }
void TF1Iterator::SetItalic(bool on) { book_->SetFontItalic(on); }
void TF1Iterator::SetStrikeOut(bool on) { book_->SetFontStrikeout(on); }
void TF1Iterator::SetUnderline(bool on) { book_->SetFontUnderline(on); }
bool TF1Iterator::GetBold() const { return book_->FontBold(); }
bool TF1Iterator::GetItalic() const { return book_->FontItalic(); }
bool TF1Iterator::GetStrikeOut() const { return book_->FontStrikeout(); }
bool TF1Iterator::GetUnderline() const { return book_->FontUnderline(); }
bool TF1Iterator::GetWordWrap() const { return book_->WordWrap(); }
void TF1Iterator::SetWordWrap(bool on) { book_->SetWordWrap(on); }

TIterVAlign TF1Iterator::GetVAlign() const
{
    switch (book_->VAlign()) {
    case F1VAlignTop: return ivaTop;
    case F1VAlignCenter: return ivaCenter;
    default: return ivaBottom;
    }
}

// Centring across a selection reads back as plain centre, matching the two ways SetHAlign can
// store it; alignments not listed read as left.
TIterHAlign TF1Iterator::GetHAlign() const
{
    switch (book_->HAlign()) {
    case F1HAlignCenter:
    case F1HAlignCenterAcrossSelection: return ihaCenter;
    case F1HAlignRight: return ihaRight;
    default: return ihaLeft;
    }
}

void TF1Iterator::moveCurrentTo(int col, int row)
{
    // Without this return the cell would be copied onto itself and then cleared, losing its
    // content.
    if (col == col_ && row == row_)
        return;
    // The target comes first and the source second. The copy must precede the clearing, and
    // whatever the target cell held is overwritten.
    book_->CopyRange(row, col, row, col, book_->BookHandle(), row_, col_, row_, col_);
    book_->ClearRange(row_, col_, row_, col_, F1ClearAll);
    col_ = col;
    row_ = row;
}

// In a selection of several rows the content itself moves to the top, middle or bottom row before
// the alignment is set. For rows 3 to 6 the centre is 3 + 3 / 2 = row 4, rounding up the sheet.
// AlignInSelection set to false turns the move off.
void TF1Iterator::SetVAlign(TIterVAlign kind)
{
    const TIterRect s = selection_;
    if (AlignInSelection && s.Top >= 1 && s.Bottom > s.Top && col_ >= 1 && row_ >= 1) {
        const int row = kind == ivaTop ? s.Top : kind == ivaCenter ? s.Top + (s.Bottom - s.Top) / 2 : s.Bottom;
        moveCurrentTo(col_, row);
        // moveCurrentTo changes the current cell but not selection_; selecting the full range
        // again makes the alignment below apply to it.
        selectRect(s);
    }
    book_->SetVAlign(kind == ivaTop ? F1VAlignTop : kind == ivaCenter ? F1VAlignCenter : F1VAlignBottom);
}

// Left and right move the content to the edge column of a selection several columns wide: with
// columns 2 to 5, right puts it in column 5. Centre moves nothing and uses the book's centring
// across the selection instead.
void TF1Iterator::SetHAlign(TIterHAlign kind)
{
    const TIterRect s = selection_;
    const bool across = AlignInSelection && s.Left >= 1 && s.Right > s.Left && col_ >= 1 && row_ >= 1;
    if (across && kind != ihaCenter) {
        moveCurrentTo(kind == ihaLeft ? s.Left : s.Right, row_);
        selectRect(s);
    }
    if (kind == ihaCenter)
        book_->SetHAlign(across ? F1HAlignCenterAcrossSelection : F1HAlignCenter);
    else
        book_->SetHAlign(kind == ihaLeft ? F1HAlignLeft : F1HAlignRight);
}

// The colour goes into the palette first, then becomes the foreground of pattern 1, which is the
// value GetFillColor reads back.
void TF1Iterator::SetFillColor(int color)
{
    RegisterColor(color);
    book_->SetPattern(1, ColorToRGB(color), kF1White);
}

int TF1Iterator::GetFillColor() const { return book_->Pattern() != 0 ? book_->PatternFG() : kNoFillColor; }

void TF1Iterator::SetBorder(TIterBorderSide side, bool on)
{
    const int style = on ? 1 : 0;
    // The book's order is left, right, top, bottom, unlike TIterBorderSide. Sides not addressed
    // are passed as -1; SetBorders sets the sides one after another and relies on that leaving the
    // others unchanged.
    book_->SetBorder(-1, side == ibsLeft ? style : -1, side == ibsRight ? style : -1, side == ibsTop ? style : -1,
                     side == ibsBottom ? style : -1, -1, -1, -1, -1, -1, -1);
}

bool TF1Iterator::GetBorder(TIterBorderSide side) const
{
    const int f1 = side == ibsLeft ? F1SideLeft : side == ibsTop ? F1SideTop : side == ibsRight ? F1SideRight : F1SideBottom;
    return book_->Border(f1).Style != 0;
}

double TF1Iterator::GetColWidth(int col) const { return templateiterator_cpp::twipsToCm(book_->ColWidthTwips(col)); }

void TF1Iterator::SetColWidth(int col, double cm)
{
    // The width that follows is in twips, so the unit must be set first; it stays at twips
    // afterwards.
    book_->SetColWidthUnits(F1ColWidthTwips);
    book_->SetColWidth(col, templateiterator_cpp::cmToTwips(cm));
}

void TF1Iterator::SetRowHeight(int row, double cm) { book_->SetRowHeight(row, templateiterator_cpp::cmToTwips(cm)); }
double TF1Iterator::GetRowHeight(int row) const { return templateiterator_cpp::twipsToCm(book_->RowHeight(row)); }

// The book keeps print margins in inches; these getters and setters convert to and from
// centimetres.
double TF1Iterator::GetLeftMargin() const { return book_->PrintLeftMargin() * templateiterator_cpp::kCmPerInch; }
double TF1Iterator::GetRightMargin() const { return book_->PrintRightMargin() * templateiterator_cpp::kCmPerInch; }
double TF1Iterator::GetTopMargin() const { return book_->PrintTopMargin() * templateiterator_cpp::kCmPerInch; }
double TF1Iterator::GetBottomMargin() const { return book_->PrintBottomMargin() * templateiterator_cpp::kCmPerInch; }
double TF1Iterator::GetFooterMargin() const { return book_->PrintFooterMargin() * templateiterator_cpp::kCmPerInch; }
void TF1Iterator::SetLeftMargin(double cm) { book_->SetPrintLeftMargin(cm / templateiterator_cpp::kCmPerInch); }
void TF1Iterator::SetRightMargin(double cm) { book_->SetPrintRightMargin(cm / templateiterator_cpp::kCmPerInch); }
void TF1Iterator::SetTopMargin(double cm) { book_->SetPrintTopMargin(cm / templateiterator_cpp::kCmPerInch); }
void TF1Iterator::SetBottomMargin(double cm) { book_->SetPrintBottomMargin(cm / templateiterator_cpp::kCmPerInch); }
void TF1Iterator::SetFooterMargin(double cm) { book_->SetPrintFooterMargin(cm / templateiterator_cpp::kCmPerInch); }
void TF1Iterator::SetLandscape(bool on) { book_->SetPrintLandscape(on); }
bool TF1Iterator::GetLandscape() const { return book_->PrintLandscape(); }
int TF1Iterator::GetLastCol() const { return book_->LastCol(); }
int TF1Iterator::GetLastRow() const { return book_->LastRow(); }
QString TF1Iterator::GetTextAt(int row, int col) const { return book_->TextAt(row, col); }
void TF1Iterator::SetTextAt(int row, int col, const QString &text) { book_->SetEntry(row, col, text); }
QString TF1Iterator::GetNumberFormat() const { return book_->NumberFormat(); }
void TF1Iterator::SetNumberFormat(const QString &format) { book_->SetNumberFormat(format); }

// Moves the current cell, because the number format is read from there, and so may shrink the
// selection. The format is tested before the cell type: a numeric cell formatted "dd.mm.yyyy"
// gives 2, not 1.
int TF1Iterator::GetCellKind(int row, int col)
{
    MoveTo(col, row);
    const QString format = book_->NumberFormat();
    if (format == QStringLiteral("@"))
        return 0;
    const QString upper = format.toUpper();
    if (upper.contains(QLatin1Char('D')) || upper.contains(QLatin1Char('M')) || upper.contains(QLatin1Char('Y')))
        return 2;
    const int type = book_->CellType(row, col);
    return type == 1 || type == -1 ? 1 : 3;
}

double TF1Iterator::GetNumberAt(int row, int col) const { return book_->Number(row, col); }
void TF1Iterator::SetNumberAt(int row, int col, double value) { book_->SetNumber(row, col, value); }
// Paper sizes are held in hundredths of a centimetre, so 2100 reads as 21 cm.
double TF1Iterator::GetPaperLength() const { return book_->PrintDevMode().PaperLength / 100.0; }
double TF1Iterator::GetPaperWidth() const { return book_->PrintDevMode().PaperWidth / 100.0; }

void TF1Iterator::SetPaperLength(double cm)
{
    // The whole device mode is read and written back so that its other fields are kept.
    TF1DevMode mode = book_->PrintDevMode();
    mode.PaperLength = int(cm * 100);
    book_->SetPrintDevMode(mode);
}

void TF1Iterator::SetPaperWidth(double cm)
{
    TF1DevMode mode = book_->PrintDevMode();
    mode.PaperWidth = int(cm * 100);
    book_->SetPrintDevMode(mode);
}

// For a page 21 cm wide, 19 cm or 10767 twips are usable. Of columns 1440 wide, seven fit and take
// 10080; the eighth is cut to the remaining 687 and the result is 8. Were minCols 8, no width
// would change and the result would be 7.
int TF1Iterator::FitColumnsToPage(const TReportPageInfo &pageInfo, int minCols)
{
    const int usable = templateiterator_cpp::cmToTwips(pageInfo.PageWidth() - 2);
    int sum = 0, count = 0;
    const int maxCol = book_->MaxCol();
    for (int col = 1; col <= maxCol; ++col) {
        const int width = book_->ColWidthTwips(col);
        if (sum + width > usable) {
            const int rest = usable - sum;
            if (count >= minCols && rest > 25) {
                // The book's width unit is restored after the cut, so callers don't see it change.
                const int units = book_->ColWidthUnits();
                book_->SetColWidthUnits(F1ColWidthTwips);
                book_->SetColWidth(col, rest);
                book_->SetColWidthUnits(units);
                return count + 1;
            }
            return count;
        }
        sum += width;
        ++count;
        // Stops at an exact fit, so that columns of zero width after it are not counted.
        if (sum == usable)
            return count;
    }
    return count;
}

void TF1Iterator::RegisterColor(int color) { palette_->RegisterColor(color); }

// A file that is empty by name or does not exist is no error: the iterator starts a blank book
// instead.
void TF1Iterator::Open(const QString &file)
{
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        book_->Read(file);
        fileName_ = file;
    } else {
        NewBook();
    }
}

void TF1Iterator::NewBook()
{
    // Replaces the book, so references obtained from Book() before this no longer hold. The
    // palette adapter carries on, as it reaches the book through the iterator.
    book_ = std::make_unique<TF1BookNew>();
    // Back to no position, so the next MoveTo to a valid cell is passed to the new book and not
    // taken for the current cell.
    col_ = row_ = -1;
    selection_ = TIterRect();
}

// Needs a name from Open, SetFileName or SaveAs, and throws EF1Iterator without one.
void TF1Iterator::Save()
{
    if (fileName_.isEmpty())
        throw EF1Iterator(QStringLiteral("File name not defined."));
    book_->Write(fileName_, F1FileBookVts);
}

TF1BookNew *TF1Iterator::SaveAsBook(TObject *owner)
{
    // Taken as a copy before the sheets are changed, since the same values are applied twice: to
    // this book and, after CopyBook, to the target.
    const TF1PrintSetup setup = book_->PrintSetup();
    templateiterator_cpp::copyPageSetup(*book_, setup);
    TF1BookNew *target = nullptr;
    if (IF1BookPool *pool = GetF1BookPool())
        target = pool->AddBook(owner);
    // Reached without a pool and also when the pool returns null for this owner. The shared book's
    // earlier content gives way to the copy, and the caller must not delete the result.
    if (!target)
        target = &SharedTemplateBook();
    target->CopyBook(book_->BookHandle());
    templateiterator_cpp::copyPageSetup(*target, setup);
    return target;
}

void TF1Iterator::SaveAs(TObject *owner, const QString &file)
{
    // Templates are rewritten on every run, so the book is handed over in
    // memory; the file name is only its name.
    fileName_ = file;
    // The receiving book is not passed on; a caller that needs it uses SaveAsBook, which leaves
    // fileName_ alone.
    SaveAsBook(owner);
}

void TF1Iterator::GetSheetNames(QStringList &list) const { list = book_->SheetNames(); }
void TF1Iterator::InsertSheets(int at, int count) { book_->InsertSheets(at, count); }
void TF1Iterator::DeleteSheets(int at, int count) { book_->DeleteSheets(at, count); }
void TF1Iterator::SetSheetName(const QString &name) { book_->SetSheetName(book_->Sheet(), name); }

void TF1Iterator::FinishBook()
{
    // The model has no pending edits to finish: the book is complete as
    // written.
    book_->SetModified(false);
}

// Sets name, size, styles and colour in one call, with the size in twentieths of a point and
// system colours resolved to RGB. Unlike SetFontColor, it also registers the colour in the
// palette.
void TF1Iterator::SetFont(const TRptFont &font)
{
    RegisterColor(font.Color);
    book_->SetFont(font.Name, font.Size * 20, font.Style & fsBold, font.Style & fsItalic, font.Style & fsUnderline,
                   font.Style & fsStrikeOut, ColorToRGB(font.Color));
    book_->SetFontCharSet(FontCharset(font.Name, GetCurrentCharset()));
}

// Lets the next iterator continue after this one's colours: if entries 3 and 4 were used, the
// first free entry becomes 4 and the next new colour goes into 5. It must run before that iterator
// is constructed, since its adapter copies the value then.
void TF1Iterator::CommitPalette() { PaletteFirstFreeEntry() = palette_->LastUsed(); }
