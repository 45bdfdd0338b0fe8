#pragma once
// Streaming writer of a spreadsheet package (.xlsx) with one worksheet.  The
// package parts live as files in a temporary folder while the caller writes
// the sheet's rows (built with the cell and row helpers); Finish(true)
// completes them, zips the folder and puts the package onto the target
// name.  Until then an earlier file of that name stays as it was.
//
//     auto w = TorvXLSXWriter::Create(path, 0);
//     w->AddSheet("Data", rows, columns);
//     w->WriteText(w->ColumnsXml(widths) + "<sheetData>");
//     w->WriteText(w->Row(1, columns, -1, w->Cell(true, "12", 0, 0)));
//     w->EndSheet();
//     w->Finish(true);

#include "orv_lib/rgen_lib/xlsx/textwriter.h"
#include "orv_lib/rgen_lib/xlsx/xlstyles.h"

#include <QtCore/QHash>
#include <QtCore/QList>

class TorvXLSXWriter : public TCustomTextWriter
{
public:
    // Creates the writer and its package folder; raises EInOutError when a
    // folder cannot be created.
    static std::unique_ptr<TorvXLSXWriter> Create(const QString &fileName, int bufferSize);
    // A writer not finished is cancelled: its temporary files go, the
    // target is not touched.
    ~TorvXLSXWriter() override;

    // Integers: their text; floats and currency: "." as decimal separator;
    // every other field: its shared-string index.
    QString FieldText(TField *field) override;
    QString GetFilter() const override { return QStringLiteral("Excel 2007 file (*.xlsx)|*.xlsx"); }
    QString GetDefaultExt() const override { return QStringLiteral("xlsx"); }
    void Open() override;
    // Writes to the worksheet; raises EInvalidOperation when no sheet is open.
    bool WriteText(const QString &text, bool newLine = false) override;
    virtual void CreatePackage();

    bool ShowGridLines = true;
    // Row and column numbers given to the cell helpers count from 0; when
    // false they count from 1.
    bool ZeroBasedIndexes = true;

    // The one sheet of the package: the declaration and the sheet's head.
    // The caller then writes the column list (ColumnsXml), "<sheetData>"
    // and the rows.
    void AddSheet(const QString &name, int rowCount, int columnCount);
    void EndSheet();
    // commit: completes the parts (ending a sheet still open), zips the
    // folder and puts the package onto FileName; raises on any failure,
    // leaving an earlier file at FileName as it was.  Not commit: discards.
    // The temporary folder is removed either way.  Nothing once closed.
    void Finish(bool commit);

    QString CellRef(int column, int row) const;
    QString TextCell(const QString &text, int row, int column, TorvXlCellFormat *format = nullptr);
    QString Cell(bool tryNumber, const QString &text, int row, int column, TorvXlCellFormat *format = nullptr);
    QString NumberCell(double value, int row, int column, TorvXlCellFormat *format = nullptr);
    QString ColumnsXml(const QList<double> &widths) const;
    // rowNumber goes into the row as given; height -1 leaves the default.
    QString RowStart(int rowNumber, int spanEnd, bool hidden, double height) const;
    QString Row(int rowNumber, int spanEnd, double height, const QString &cellsXml) const;
    void SetDefaultFont(const QString &name, int size, int charset);
    void AttachStyles(TorvXlCellFormat &cellFormat);
    TorvXlStyleLists Styles();

    // The text without control characters (CR and LF stay) as the index of
    // its shared string; empty when nothing remains.
    QString TextIndex(const QString &text);
    int SharedStringIndexOf(const QString &text);
    int StringReferences() const { return stringReferences_; }
    int UniqueStrings() const { return int(sharedStrings_.size()); }

    const QString &PackageFolder() const { return packageFolder_; }
    const QStringList &SheetNames() const { return sheetNames_; }
    bool Closed() const { return closed_; }
    TorvXlFontList *Fonts() const { return fonts_.get(); }
    TorvXlNumFmtList *NumberFormats() const { return numberFormats_.get(); }
    TorvXlBorders *Borders() const { return borders_.get(); }
    TorvXlFills *Fills() const { return fills_.get(); }
    TorvXlCellXFs *CellFormats() const { return cellFormats_.get(); }

protected:
    TorvXLSXWriter(const QString &fileName, int bufferSize);

private:
    std::unique_ptr<TBufFileStream> createPart(const QString &name);
    void completeParts();
    void closeParts(bool raise);
    void commitPackage();
    void removePackageFolder();
    QString styleAttribute(TorvXlCellFormat *format);
    QString numberCellXml(const QString &number, int row, int column, TorvXlCellFormat *format);

    QString packageFolder_;
    std::unique_ptr<TBufFileStream> contentTypes_, rels_, styles_, workbook_, sharedStringsPart_, sharedStringsBody_,
        workbookRels_;
    QHash<QString, int> sharedStrings_;
    int stringReferences_ = 0;
    QStringList sheetNames_;
    bool sheetEnded_ = false;
    std::unique_ptr<TorvXlFontList> fonts_;
    std::unique_ptr<TorvXlNumFmtList> numberFormats_;
    std::unique_ptr<TorvXlBorders> borders_;
    std::unique_ptr<TorvXlFills> fills_;
    std::unique_ptr<TorvXlCellXFs> cellFormats_;
    bool closed_ = false;
};
