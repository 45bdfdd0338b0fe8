#pragma once
// Exports that walk a workbook cell by cell: every sheet, every row (hidden
// rows passed over when SkipHidden), every column up to the sheet's last.
// A progress (the installed wait window, titled "Экспорт") steps once per
// row; its cancel ends the walk, after which EndExport still runs.

#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <functional>
#include <vector>
#include <memory>

class TorvXLSXWriter;
class TorvXlCellFormat;

class TorvCustomF1TraversExport
{
public:
    using TEvent = std::function<void(TorvCustomF1TraversExport &Sender)>;
    using TIndexEvent = std::function<void(TorvCustomF1TraversExport &Sender, int Index)>;

    TorvCustomF1TraversExport(TF1BookNew &Book, const QString &FileName);
    virtual ~TorvCustomF1TraversExport();

    // The walk; false when it was cancelled.  Other failures raise after
    // EndExport ran.
    bool Run();
    void Cancel();

    TF1BookNew &Book;
    QString FileName;
    int Sheet = 0, SheetCount = 0, Row = 0, Column = 0, RowCount = 0, ColumnCount = 0;
    int Rows = 0, HiddenRows = 0;
    int SavedSheet = 0, SavedRow = 0, SavedCol = 0;
    bool OneSheet = false, CellsAsIs = false;
    bool Cancelled = false;
    bool SkipHidden = false;
    TEvent OnBegin, OnProgressShown, OnEnd, OnCancel;
    TIndexEvent OnBeginSheet, OnEndSheet, OnBeginRow, OnEndRow;
    // The progress window's owner (the workbook's window); none: a window
    // of its own.
    QObject *ProgressOwner = nullptr;
    IRptProgress *Progress() const { return progress_.get(); }

protected:
    virtual void BeginExport();
    virtual void EndExport();
    virtual void BeginSheet();
    virtual void EndSheet();
    virtual void BeginRow();
    virtual void EndRow();
    virtual void ExportCell() {}
    virtual void Prepare();
    int TotalRows() const { return totalRows_; }

private:
    std::unique_ptr<IRptProgress> progress_;
    int totalRows_ = 0;
};

// Tab-separated text: every cell's entry and the separator (the last cell
// included), CR LF after each row, Windows-1251 without byte-order mark.
class TorvF1ExportText : public TorvCustomF1TraversExport
{
public:
    TorvF1ExportText(TF1BookNew &Book, const QString &FileName, const QString &Separator = QStringLiteral("\t"));
    ~TorvF1ExportText() override;

protected:
    void BeginExport() override;
    void EndExport() override;
    void BeginRow() override;
    void EndRow() override;
    void ExportCell() override;

private:
    QFile file_;
    QString separator_;
    QString rowText_;
};

// All sheets into one sheet of an XLSX package, with the cells' fonts,
// alignment, wrapping, borders, fills and number formats.  A cancelled
// walk leaves no package (an earlier file stays).
class TorvF1ExportXLSX : public TorvCustomF1TraversExport
{
public:
    TorvF1ExportXLSX(TF1BookNew &Book, const QString &FileName, bool Numbers);
    ~TorvF1ExportXLSX() override;
    bool Numbers = false;

protected:
    void BeginExport() override;
    void EndExport() override;
    void BeginSheet() override;
    void EndSheet() override;
    void BeginRow() override;
    void EndRow() override;
    void ExportCell() override;

private:
    // The writer's look of one format record of the workbook, made once.
    struct TCachedFormat {
        std::unique_ptr<TorvXlCellFormat> Format;
        bool WriteEmpty = false; // centred across or framed: written also without value
    };
    TCachedFormat &formatOf(uint32_t index);
    std::vector<TCachedFormat> formats_;
    std::unique_ptr<TorvXLSXWriter> writer_;
    QString rowText_;
    int savedWidthUnits_ = 0;
    int rowNumber_ = 0;
    bool sheetOpen_ = false;
};
