/*
 * Walks a workbook sheet by sheet, row by row and cell by cell, and turns that walk into
 * Windows-1251 text or an XLSX package. Run() drives the virtual steps; an override of a begin or
 * end step calls the base step first, which fires the events, and then adds its own work. Both
 * exporters gather a row in rowText_ and write it in EndRow(), so a cancel, thrown as
 * EBreakException by the base EndRow(), drops the row under way. The workbook's current sheet is
 * shared by these steps: a step that moves it must put it back before the walk goes on.
 */
#include "orv_lib/rgen_lib/export/f1traversal.h"

#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace f1traversal_cpp {

void call(const TorvCustomF1TraversExport::TEvent &e, TorvCustomF1TraversExport &s)
{
    if (e)
        e(s);
}

void call(const TorvCustomF1TraversExport::TIndexEvent &e, TorvCustomF1TraversExport &s, int i)
{
    if (e)
        e(s, i);
}

} // namespace f1traversal_cpp

// ------------------------------------------------------------ the walk

TorvCustomF1TraversExport::TorvCustomF1TraversExport(TF1BookNew &Book, const QString &FileName)
    : Book(Book), FileName(FileName)
{
}

TorvCustomF1TraversExport::~TorvCustomF1TraversExport() = default;

void TorvCustomF1TraversExport::Cancel()
{
    Cancelled = true;
    f1traversal_cpp::call(OnCancel, *this);
}

// LastRow() answers for the current sheet, so the sheets are made current in turn. Sheets of 10
// and 5 rows give a total of 15, which BeginExport() needs as the range of the progress.
void TorvCustomF1TraversExport::Prepare()
{
    SheetCount = Book.NumSheets();
    totalRows_ = 0;
    for (int s = 1; s <= SheetCount; ++s) {
        Book.SetSheet(s);
        totalRows_ += Book.LastRow();
    }
    Book.SetSheet(1);
}

void TorvCustomF1TraversExport::BeginExport()
{
    f1traversal_cpp::call(OnBegin, *this);
    Cancelled = false;
    progress_ = CreateRptProgress(ProgressOwner);
    progress_->SetMessage(QStringLiteral("Экспорт"));
    progress_->Reset(totalRows_);
    progress_->SetVisible(true);
    f1traversal_cpp::call(OnProgressShown, *this);
}

void TorvCustomF1TraversExport::EndExport()
{
    f1traversal_cpp::call(OnEnd, *this);
    // OnEnd has run by now and can have changed the number of sheets, so the saved number is
    // checked first.
    if (SavedSheet >= 1 && SavedSheet <= Book.NumSheets())
        Book.SetSheet(SavedSheet);
}

void TorvCustomF1TraversExport::BeginSheet()
{
    f1traversal_cpp::call(OnBeginSheet, *this, Sheet);
    SavedRow = Book.Row();
    SavedCol = Book.Col();
}

void TorvCustomF1TraversExport::EndSheet()
{
    f1traversal_cpp::call(OnEndSheet, *this, Sheet);
    Book.SetActiveCell(SavedRow, SavedCol);
}

void TorvCustomF1TraversExport::BeginRow()
{
    f1traversal_cpp::call(OnBeginRow, *this, Row);
}

void TorvCustomF1TraversExport::EndRow()
{
    f1traversal_cpp::call(OnEndRow, *this, Row);
    if (progress_) {
        // Testing Cancelled as well keeps OnCancel from firing again when a handler has already
        // called Cancel().
        if (progress_->IsCancelled() && !Cancelled)
            Cancel();
        progress_->Step();
        // Leaves the row and sheet loops at once: EndSheet() is passed over and Run() goes on to
        // EndExport().
        if (Cancelled)
            throw EBreakException();
    }
}

bool TorvCustomF1TraversExport::Run()
{
    // The sheet the user had current comes back at the end.
    SavedSheet = Book.Sheet();
    Prepare();
    BeginExport();
    bool cancelled = false;
    try {
        for (Sheet = 1; Sheet <= SheetCount && !Cancelled; ++Sheet) {
            Book.SetSheet(Sheet);
            RowCount = Book.LastRow();
            ColumnCount = Book.LastCol();
            BeginSheet();
            for (Row = 1; Row <= RowCount && !Cancelled; ++Row) {
                // Rows runs on across the sheets and counts hidden rows too.
                ++Rows;
                if (SkipHidden && Book.RowHidden(Row)) {
                    ++HiddenRows;
                    continue;
                }
                BeginRow();
                for (Column = 1; Column <= ColumnCount; ++Column)
                    ExportCell();
                EndRow();
            }
            EndSheet();
        }
    } catch (const EBreakException &) {
        Cancelled = true;
        cancelled = true;
    } catch (...) {
        // Set before EndExport(), so that the XLSX writer is finished with false after a failure,
        // as after a cancel.
        Cancelled = true;
        // Kept aside because EndExport() can raise as well; that second error is dropped and the
        // first one reaches the caller.
        std::exception_ptr failure = std::current_exception();
        try {
            EndExport();
        } catch (...) {
        }
        progress_.reset();
        std::rethrow_exception(failure);
    }
    EndExport();
    progress_.reset();
    // A Cancel() from OnEndSheet stops the loops without an exception, so the member is tested
    // too.
    return !cancelled && !Cancelled;
}

// ------------------------------------------------------------ text

TorvF1ExportText::TorvF1ExportText(TF1BookNew &Book, const QString &FileName, const QString &Separator)
    : TorvCustomF1TraversExport(Book, FileName), separator_(Separator)
{
    SkipHidden = true;
}

TorvF1ExportText::~TorvF1ExportText() = default;

void TorvF1ExportText::BeginExport()
{
    TorvCustomF1TraversExport::BeginExport();
    file_.setFileName(FileName);
    // Opened without the Text flag, so the CR LF added by EndRow() is not translated on any
    // platform.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file %1: %2").arg(FileName, file_.errorString()));
}

void TorvF1ExportText::EndExport()
{
    TorvCustomF1TraversExport::EndExport();
    file_.close();
}

void TorvF1ExportText::BeginRow()
{
    TorvCustomF1TraversExport::BeginRow();
    rowText_.clear();
}

void TorvF1ExportText::ExportCell()
{
    rowText_ += Book.Entry(Row, Column);
    rowText_ += separator_;
}

void TorvF1ExportText::EndRow()
{
    TorvCustomF1TraversExport::EndRow();
    rowText_ += QStringLiteral("\r\n");
    const QByteArray bytes = TCodePageEncoder::Ansi1251().Encode(rowText_);
    if (file_.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write file %1: %2").arg(FileName, file_.errorString()));
}

// ------------------------------------------------------------ XLSX

namespace f1traversal_cpp {

// The workbook's horizontal alignment code as the writer's. The order differs, so this is no plain
// shift: 3 stays 3 but 4 gives 2. The result 6 also makes formatOf() keep empty cells; codes not
// listed give 0.
int horizontal(int code)
{
    switch (code) {
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 2;
    case 5:
        return 4;
    case 6:
        return 5;
    case 7:
        return 6;
    default:
        return 0;
    }
}

// The same for vertical alignment: 2 and 3 change places, 1 stays, anything else gives 0.
int vertical(int code)
{
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

} // namespace f1traversal_cpp

TorvF1ExportXLSX::TorvF1ExportXLSX(TF1BookNew &Book, const QString &FileName, bool Numbers)
    : TorvCustomF1TraversExport(Book, FileName), Numbers(Numbers)
{
    OneSheet = true;
}

TorvF1ExportXLSX::~TorvF1ExportXLSX() = default;

void TorvF1ExportXLSX::BeginExport()
{
    TorvCustomF1TraversExport::BeginExport();
    writer_ = TorvXLSXWriter::Create(FileName, 0);
    // From 1440 to 72 units per inch: a size of 200 becomes 10 points.
    writer_->SetDefaultFont(Book.DefaultFontName(), int(std::lround(Book.DefaultFontSize() / 1440.0 * 72.0)),
                            Book.DefaultFontCharSet());
    writer_->ShowGridLines = false;
    savedWidthUnits_ = Book.ColWidthUnits();
    // BeginSheet() reads the column widths in these units; EndExport() puts the earlier ones back.
    Book.SetColWidthUnits(F1ColWidthChars);
}

void TorvF1ExportXLSX::BeginSheet()
{
    TorvCustomF1TraversExport::BeginSheet();
    if (OneSheet && Sheet > 1)
        return;
    const int last = OneSheet ? SheetCount : Sheet;
    int rows = 0, cols = 0;
    // One output sheet must hold all the rows below each other and the widest sheet: 10 rows by 3
    // columns and 5 by 7 give 15 by 7.
    for (int s = Sheet; s <= last; ++s) {
        Book.SetSheet(s);
        rows += Book.LastRow();
        cols = std::max(cols, Book.LastCol());
    }
    // The name and the column widths come from this sheet, also for those joined below it.
    Book.SetSheet(Sheet);
    writer_->AddSheet(ValidSheetName(Book.SheetName(Sheet)), rows, cols);
    QList<double> widths;
    widths.reserve(cols);
    for (int c = 1; c <= cols; ++c)
        widths << std::abs(Book.ColWidth(c)) / 256.0;
    writer_->WriteText(writer_->ColumnsXml(widths) + QStringLiteral("<sheetData>"));
    sheetOpen_ = true;
}

void TorvF1ExportXLSX::BeginRow()
{
    TorvCustomF1TraversExport::BeginRow();
    // With OneSheet the numbering continues over the sheets: after 10 rows, 2 of them skipped as
    // hidden, the next sheet's first row has Rows 11 and gets number 9.
    rowNumber_ = (OneSheet ? Rows : Row) - HiddenRows;
    rowText_ = writer_->RowStart(rowNumber_, ColumnCount, Book.RowHidden(Row), Book.RowHeight(Row) / 1440.0 * 72.0);
}

// Builds the look of a format record on first use. The reference holds only until a later call
// enlarges formats_; the format itself stays where it is, being held by pointer.
TorvF1ExportXLSX::TCachedFormat &TorvF1ExportXLSX::formatOf(uint32_t index)
{
    if (index >= formats_.size())
        formats_.resize(size_t(index) + 1);
    TCachedFormat &cached = formats_[index];
    if (cached.Format)
        return cached;
    const TF1Format &f = Book.FormatRecord(index);
    auto format = std::make_unique<TorvXlCellFormat>();
    format->Font.Name = f.FontName;
    format->Font.Size = int(std::lround(f.FontSize / 20.0));
    format->Font.Color = f.FontColor;
    format->Font.Charset = f.FontCharSet;
    format->Font.Bold = f.FontBold;
    format->Font.Italic = f.FontItalic;
    format->Font.Underline = f.FontUnderline;
    format->Font.Strike = f.FontStrikeout;
    format->Horizontal = quint8(f1traversal_cpp::horizontal(f.HAlign));
    format->Vertical = quint8(f1traversal_cpp::vertical(f.VAlign));
    format->WrapText = f.WordWrap;
    // The writer's sides left, right, top, bottom are the workbook's
    // sides 1, 3, 0, 2.
    static constexpr int sides[4] = {1, 3, 0, 2};
    bool line = false;
    for (int i = 0; i < 4; ++i) {
        const TF1BorderSide &side = f.Border[sides[i]];
        format->Border.Sides[i].Style = quint8(std::clamp(side.Style, 0, 7));
        if (side.Style) {
            format->Border.Sides[i].Color = side.Color;
            line = true;
        }
    }
    format->Fill.Pattern = quint8(std::clamp(f.Pattern, 0, 18));
    if (f.Pattern >= 1) {
        format->Fill.FgColor = f.PatternFG;
        format->Fill.BgColor = f.PatternBG;
    }
    // General stays an empty NumberFormat, which ExportCell() takes as no format of its own.
    if (f.NumberFormat.compare(QStringLiteral("General"), Qt::CaseInsensitive) != 0)
        format->NumberFormat = f.NumberFormat;
    writer_->AttachStyles(*format);
    cached.WriteEmpty = format->Horizontal == 6 || line;
    cached.Format = std::move(format);
    return cached;
}

void TorvF1ExportXLSX::ExportCell()
{
    const TF1Cell *cell = Book.Cell(Row, Column);
    const int type = cell ? cell->Type() : F1TypeEmpty;
    // A missing cell takes format record 0, so it too can have borders to write.
    TCachedFormat &cached = formatOf(cell ? cell->Format : 0);
    if (type == F1TypeEmpty && !cached.WriteEmpty)
        return;
    TorvXlCellFormat *format = cached.Format.get();
    // Numeric cells hand over their value, others their entry text. Row and column are 0-based
    // here, while RowStart() was given the 1-based number.
    const QString xml = type == F1TypeNumber
                            ? writer_->NumberCell(cell->Number(), rowNumber_ - 1, Column - 1, format)
                            : writer_->Cell(Numbers || !format->NumberFormat.isEmpty(), Book.Entry(Row, Column),
                                            rowNumber_ - 1, Column - 1, format);
    if (!xml.isEmpty())
        rowText_ += xml;
}

void TorvF1ExportXLSX::EndRow()
{
    TorvCustomF1TraversExport::EndRow();
    if (!Cancelled) {
        rowText_ += QStringLiteral("</row>");
        writer_->WriteText(rowText_);
    }
}

void TorvF1ExportXLSX::EndSheet()
{
    TorvCustomF1TraversExport::EndSheet();
    // With OneSheet the output sheet stays open until the last workbook sheet is done.
    if (sheetOpen_ && (!OneSheet || Sheet >= SheetCount)) {
        writer_->EndSheet();
        sheetOpen_ = false;
    }
}

void TorvF1ExportXLSX::EndExport()
{
    TorvCustomF1TraversExport::EndExport();
    Book.SetColWidthUnits(savedWidthUnits_);
    if (writer_) {
        // Moved to a local so that the writer is destroyed here even if Finish() raises.
        std::unique_ptr<TorvXLSXWriter> writer = std::move(writer_);
        writer->Finish(!Cancelled);
    }
}
