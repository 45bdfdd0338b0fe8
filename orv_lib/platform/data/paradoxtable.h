#pragma once
// Paradox tables (.DB files), read only: the header (record and header
// sizes, file type, record count, fields, block size, first block, code
// page), the chain of data blocks and the field types of small lookup and
// classification tables: alpha, short, long, autoincrement, number,
// currency, logical and date.  Alpha text is decoded from the header's code
// page; an empty field reads as null.
//
// Every size and offset is checked against the file before it is read; a
// damaged file raises EParadoxTable naming the file and what is wrong.
//
// TParadoxWriter writes such tables (several blocks, blank fields, a code
// page), for the empty tables a new database folder gets and for files made
// by programs.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <array>
#include <vector>

ORV_DECLARE_EXCEPTION(EParadoxTable, Exception);

enum class TPdxFieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    AutoInc = 0x16,
};

struct TPdxField
{
    QString Name;
    TPdxFieldType Type = TPdxFieldType::Alpha;
    int Size = 0;   // bytes in a record
    int Offset = 0; // from the record's start
};

class TParadoxTable
{
public:
    // Reads the whole file; EParadoxTable when it cannot be read or is
    // damaged.
    static TParadoxTable Open(const QString &FileName);
    // The same from bytes; FileName only names the file in errors.
    static TParadoxTable FromBytes(const QByteArray &Bytes, const QString &FileName);

    const QString &FileName() const { return fileName_; }
    const QList<TPdxField> &Fields() const { return fields_; }
    // The field of that name (letter case ignored), or -1.
    int FieldIndex(const QString &Name) const;
    int RecordCount() const { return int(records_.size()); }
    int RecordSize() const { return recordSize_; }
    int HeaderSize() const { return headerSize_; }
    int BlockSize() const { return blockSize_; }
    int FileType() const { return fileType_; }
    int FileVersion() const { return fileVersion_; }
    int KeyFieldCount() const { return keyFields_; }
    // The code page alpha fields are decoded with (437 when the header
    // names none).
    int CodePage() const { return codePage_; }

    // Orders the rows by a field (ascending; nulls first; rows with equal
    // values keep their order in the file).  Until called, the rows come in
    // the order of the block chain.  EParadoxTable for an unknown field.
    void SetIndexFieldName(const QString &Name);
    QString IndexFieldName() const { return indexField_ < 0 ? QString() : fields_[indexField_].Name; }
    // The row whose index field has that value, or -1 (the first of equal
    // ones).  EParadoxTable without an index field.
    int FindKey(const QVariant &Value) const;

    // A cell: QString (alpha), int (short, long, autoincrement), double
    // (number, currency), bool (logical), QDate (date); null when blank.
    QVariant Value(int Row, int Field) const;
    QVariant Value(int Row, const QString &Field) const;
    // Whether the cell is blank.
    bool IsNull(int Row, int Field) const;
    // The cell as a number field or a text field gives it: an integer cell
    // (short, long, autoincrement; 0 when blank), an alpha cell (empty when
    // blank).  Row and field are not checked: they come from RecordCount and
    // FieldIndex.
    int AsInteger(int Row, int Field) const;
    QString AsString(int Row, int Field) const;

private:
    TParadoxTable() = default;
    void parse();
    [[noreturn]] void fail(const QString &What) const;
    const char *record(int Row) const { return bytes_.constData() + records_[size_t(order_[size_t(Row)])]; }
    int compareKeys(int a, int b) const;

    QString fileName_;
    QByteArray bytes_;
    QList<TPdxField> fields_;
    int recordSize_ = 0;
    int headerSize_ = 0;
    int blockSize_ = 0;
    int fileType_ = 0;
    int fileVersion_ = 0;
    int keyFields_ = 0;
    int codePage_ = 437;
    std::array<char16_t, 256> chars_{};
    std::vector<qsizetype> records_; // record offsets, in chain order
    std::vector<int> order_;         // row -> record
    int indexField_ = -1;
};

// The cell codecs of the format, shared by the reader and the writer.
namespace pdx {
// Integers: big-endian with the sign bit flipped; all zero bytes is null.
qint64 DecodeInt(const char *p, int size);
void EncodeInt(char *p, int size, qint64 v);
// Doubles: big-endian; positive values with the sign bit set, negative ones
// with every bit flipped; all zero bytes is null.
double DecodeDouble(const char *p);
void EncodeDouble(char *p, double v);
// Dates: days from 1 January of year 1 (that day is 1).
QDate DecodeDate(qint64 days);
qint64 EncodeDate(const QDate &d);
// The single-byte code page table (256 characters), or false when the code
// page is unknown here.
bool CodePageTable(int CodePage, std::array<char16_t, 256> &Table);
} // namespace pdx

// A writer of Paradox tables: fields, rows (QVariant cells in field order;
// a null or empty cell is blank), the code page of alpha fields and the
// block size in KB (1, 2, 4, 8, 16 or 32).  The rows are written in the
// order given; with KeyFields > 0 the table is marked keyed on its first
// fields.
class TParadoxWriter
{
public:
    struct TField
    {
        QString Name;
        TPdxFieldType Type;
        int Size = 0; // alpha only; the others take their fixed size
    };
    QList<TField> Fields;
    QList<QVariantList> Rows;
    int CodePage = 1251;
    int BlockSizeKB = 2;
    int KeyFields = 0;
    QString TableName;

    // The file's bytes; EParadoxTable for a field type or size, code page or
    // text the format cannot hold.
    QByteArray Bytes() const;
    // Writes the file (replacing one that exists); EParadoxTable when it
    // cannot be written.
    void Write(const QString &FileName) const;

    // The diagnosis classification as the setup's steps read it: ID (long,
    // key), CODE, Description (alpha) and Parent (long), in code page 1251.
    static TParadoxWriter ClassificationTable();
};
