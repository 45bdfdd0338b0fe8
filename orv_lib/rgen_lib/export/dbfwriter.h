#pragma once
// A writer of dBase tables: level 3 (dBase III) or 4 (dBase IV), the
// language driver byte in the header, character (C), numeric (N),
// logical (L), date (D) and memo (M) fields, memos in a .dbt file next to
// the table.  Both files are written under temporary names and put in
// place by Close(true); a writer destroyed before leaves nothing behind.

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <vector>

class TReplaceFile;
class TCodePageEncoder;

struct TDbfFieldDef
{
    QString Name; // at most 10 characters
    char Type = 'C';
    int Size = 0;
    int Precision = 0;
};

class TDbfWriter
{
public:
    // dbfPath: the table file; the memo file takes its name with ".dbt".
    TDbfWriter(const QString &dbfPath, int level, unsigned char languageDriver, const TCodePageEncoder &encoder);
    TDbfWriter(const TDbfWriter &) = delete;
    TDbfWriter &operator=(const TDbfWriter &) = delete;
    ~TDbfWriter();

    // Checks the definitions (names, duplicate names, sizes), creates the
    // files and writes the header.
    void Create(const QList<TDbfFieldDef> &defs);
    // Index of the field of that name (ignoring case), or -1.
    int FieldIndex(const QString &name) const;
    const QList<TDbfFieldDef> &Defs() const { return defs_; }

    // A new blank record; Set* fill it; Post writes it.  A record not
    // posted is not written.
    void Append();
    // The bytes of a field (its size in the definition) in the record
    // being filled, for callers that fill them themselves.
    char *FieldData(int field)
    {
        if (!open_)
            Append();
        return rec_ + offsets_[size_t(field)];
    }
    void SetText(int field, QStringView text);      // C, or M
    // C, or M: text already in the table's code page.
    void SetEncodedText(int field, const char *bytes, qsizetype size);
    void SetNumberText(int field, const QString &digits); // N: the formatted number
    void SetNumber(int field, double value);        // N
    void SetInteger(int field, qint64 value);       // N
    void SetLogical(int field, bool value);         // L
    void SetDate(int field, const QDate &date);     // D
    void SetDate(int field, int year, int month, int day);
    void Post();
    int RecordCount() const { return count_; }

    // commit: the record count and language driver go into the header and
    // both files are put in place; else the files are discarded.
    void Close(bool commit);
    // The byte written at offset 29 by Close (the language driver unless
    // changed).
    unsigned char FinalLanguageDriver;

private:
    void flush(bool force);
    void putNumber(int field, const char *text, qsizetype len);
    void writeMemo(int field, QStringView text);
    void writeMemoBytes(int field, const char *bytes, qsizetype size);
    // Stores the memo in scratch_ (its block header, when any, reserved).
    void finishMemo(int field);
    [[noreturn]] void fail(const QString &what) const;

    QString dbfPath_, dbtPath_;
    int level_;
    const TCodePageEncoder &encoder_;
    QList<TDbfFieldDef> defs_;
    std::vector<int> offsets_;
    int recordSize_ = 1;
    int headerSize_ = 0;
    bool hasMemo_ = false;
    int count_ = 0;
    quint32 nextBlock_ = 1;
    // Records waiting to be written; the one being filled, when open_,
    // starts at start_ (rec_).
    QByteArray buffer_, memoBuffer_, scratch_;
    qsizetype start_ = 0;
    char *rec_ = nullptr;
    bool open_ = false;
    std::unique_ptr<TReplaceFile> dbf_, dbt_;
};
