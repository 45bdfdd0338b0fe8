#pragma once
// Exporters that write their file themselves: delimited text (";" or TAB,
// Windows-1251, CR LF) and a one-sheet XLSX package of text cells.  They
// write every field of the data set.

#include "orv_lib/rgen_lib/export/adoexport.h"

#include <QtCore/QByteArray>

#include <memory>
#include <vector>

class TReplaceFile;
class TCellReader;
class TorvXLSXWriter;

class TTextDirectExport : public TCustomExporter
{
public:
    TTextDirectExport();
    ~TTextDirectExport() override;

    bool UsesFileName() override { return true; }
    void WriteData() override;

    virtual void WriteRecord();
    // The labels line, then the names line when it differs; a failure here
    // is swallowed.
    virtual void WriteHeader();
    // Integers: their text (empty for null); floats and currency: general
    // format, 15 significant digits, the user's decimal separator; dates and
    // date-times: "dd.MM.yyyy"; others: the field's text.  Null values of
    // numbers and dates give an empty text.
    virtual QString FieldText(TField *field);

    QChar Separator = QLatin1Char(';');

protected:
    void writeLine(const QString &line);
    // Writes what the lines left in Pending.
    void flushPending();
    // Room for size more bytes after the pending ones (written first when
    // there is not enough).
    char *pendingRoom(size_t size)
    {
        if (PendingSize + size > Pending.size()) [[unlikely]]
            makeRoom(size);
        return Pending.data() + PendingSize;
    }
    TReplaceFile *Handle = nullptr;
    // Bytes of lines not yet written: the first PendingSize of Pending.
    std::vector<char> Pending;
    size_t PendingSize = 0;

private:
    struct TColumn;
    // Each field's way to its text, set up by WriteData.
    std::vector<TColumn> Columns;
    // The bytes of the separator and of the decimal separator.
    char SeparatorByte = ';';
    char PointByte = '.';
    // The room a record takes at most, its texts aside.
    size_t RowRoom = 0;
    void makeRoom(size_t size);
    void appendText(const QString &text);
};

class TExcelTextExporter : public TTextDirectExport
{
public:
    TExcelTextExporter() { Separator = QLatin1Char('\t'); }
};

class TXLSXExporter : public TTextDirectExport
{
public:
    TXLSXExporter();
    ~TXLSXExporter() override;

    void WriteData() override;
    void WriteRecord() override;
    void WriteHeader() override;

    int DataRowOffset = 1;

protected:
    std::unique_ptr<TorvXLSXWriter> Writer;
};

// Creators for the exporter type table.
std::unique_ptr<TCustomExporter> CreateTextDirectExport();
std::unique_ptr<TCustomExporter> CreateExcelTextExporter();
std::unique_ptr<TCustomExporter> CreateXLSXExporter();
