/*
 * Builds a dBase table and its memo file in memory buffers and hands them to replacement files in
 * pieces of about 64 KB. Create fixes the record layout and queues a header whose record count is
 * still zero. Append opens a blank record inside the output buffer, the setters write straight
 * into it, and Post closes it and may flush. Memo text goes through scratch_ into a buffer of its
 * own and leaves just a block number in the record. Close patches the values known only at the end
 * and commits, so Create must come first and Close(true) last.
 */
#include "orv_lib/rgen_lib/export/dbfwriter.h"

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/replacefile.h"
#include "orv_lib/rgen_lib/export/valuetext.h"
#include "orv_lib/rgen_lib/xlsx/textwriter.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dbfwriter_cpp {
constexpr int memoBlock = 512;
constexpr qsizetype flushSize = 1 << 16;

// Stores the low byte first whatever the byte order of the machine, as dBase headers expect:
// 0x01020304 becomes 04 03 02 01.
void putU32(char *p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char((v >> 24) & 0xFF);
}

void putU16(char *p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
} // namespace dbfwriter_cpp

// A level other than 3 is taken as 4. The encoder is kept by reference, so it must outlive the
// writer. No file is opened before Create.
TDbfWriter::TDbfWriter(const QString &dbfPath, int level, unsigned char languageDriver,
                       const TCodePageEncoder &encoder)
    : FinalLanguageDriver(languageDriver), dbfPath_(dbfPath), level_(level == 3 ? 3 : 4), encoder_(encoder)
{
    const QFileInfo fi(dbfPath);
    // Only the last suffix is replaced: the table "a.b.dbf" gets the memo file "a.b.dbt".
    dbtPath_ = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".dbt");
}

// Defined here because the header only forward-declares TReplaceFile, and unique_ptr needs the
// full type to delete it.
TDbfWriter::~TDbfWriter() = default;

void TDbfWriter::fail(const QString &what) const
{
    throw EInOutError(QStringLiteral("dBase table \"%1\": %2").arg(dbfPath_, what));
}

// The definitions are checked completely before a file is opened, so a refused set creates nothing
// on disk.
void TDbfWriter::Create(const QList<TDbfFieldDef> &defs)
{
    using namespace dbfwriter_cpp;
    if (defs.isEmpty())
        fail(QStringLiteral("no fields"));
    if (defs.size() > 255)
        fail(QStringLiteral("more than 255 fields"));
    defs_.clear();
    offsets_.clear();
    // Byte 0 of a record is its deletion mark, so the fields start at offset 1. A C field of 10
    // followed by an N field of 5 get the offsets 1 and 11, and the record takes 16 bytes.
    recordSize_ = 1;
    hasMemo_ = false;
    // Works on copies, because logical, date and memo fields have sizes fixed by the format that
    // replace the caller's; defs_ keeps the corrected ones.
    for (TDbfFieldDef d : defs) {
        // The limit counts encoded bytes: the descriptor written below has room for 10 of them and
        // a closing zero.
        const QByteArray name = encoder_.Encode(d.Name);
        if (name.isEmpty() || name.size() > 10)
            fail(QStringLiteral("the field name \"%1\" is not 1 to 10 characters").arg(d.Name));
        // defs_ holds just the fields accepted so far, so a match is an earlier field and not d
        // itself.
        if (FieldIndex(d.Name) >= 0)
            fail(QStringLiteral("the field name \"%1\" is used twice").arg(d.Name));
        switch (d.Type) {
        case 'C':
            if (d.Size < 1 || d.Size > 254)
                fail(QStringLiteral("the character field \"%1\" has the size %2").arg(d.Name, QString::number(d.Size)));
            d.Precision = 0;
            break;
        case 'N':
            // Decimals need a point and at least one digit before it: size 5 allows precision 3,
            // as in 9.999, but not 4.
            if (d.Size < 1 || d.Size > 19 || d.Precision < 0 || d.Precision > 15 ||
                (d.Precision > 0 && d.Precision > d.Size - 2))
                fail(QStringLiteral("the numeric field \"%1\" has the size %2.%3")
                         .arg(d.Name, QString::number(d.Size), QString::number(d.Precision)));
            break;
        case 'L':
            d.Size = 1;
            d.Precision = 0;
            break;
        case 'D':
            d.Size = 8;
            d.Precision = 0;
            break;
        case 'M':
            d.Size = 10;
            d.Precision = 0;
            hasMemo_ = true;
            break;
        default:
            fail(QStringLiteral("the field \"%1\" has the type %2").arg(d.Name, QString(QLatin1Char(d.Type))));
        }
        offsets_.push_back(recordSize_);
        recordSize_ += d.Size;
        defs_ << d;
    }
    // The header stores the record length in 16 bits.
    if (recordSize_ > 65535)
        fail(QStringLiteral("records longer than 65535 bytes"));
    // A 32-byte file header, 32 bytes for each field and the closing 0x0D. The limit of 255 fields
    // keeps this at 8193 or less, which fits its 16-bit slot.
    headerSize_ = 32 + 32 * int(defs_.size()) + 1;

    QByteArray header(headerSize_, '\0');
    char *h = header.data();
    // The first byte tells readers whether to look for a memo file and in which format, so it must
    // agree with what finishMemo writes.
    h[0] = char(hasMemo_ ? (level_ == 3 ? 0x83 : 0x8B) : 0x03);
    const QDate today = QDate::currentDate();
    // The year is one byte counted from 1900, so 2024 is stored as 124.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    putU16(h + 8, quint16(headerSize_));
    putU16(h + 10, quint16(recordSize_));
    h[29] = char(FinalLanguageDriver);
    for (int i = 0; i < defs_.size(); ++i) {
        char *f = h + 32 + 32 * i;
        const QByteArray name = encoder_.Encode(defs_[i].Name);
        std::memcpy(f, name.constData(), size_t(name.size()));
        f[11] = defs_[i].Type;
        f[16] = char(defs_[i].Size);
        f[17] = char(defs_[i].Precision);
    }
    h[headerSize_ - 1] = 0x0D;

    dbf_ = std::make_unique<TReplaceFile>(dbfPath_);
    if (!dbf_->open())
        fail(dbf_->errorString());
    // The header waits in the same buffer as the records. Its count at offset 4 stays zero until
    // Close fills it in.
    buffer_ = header;
    if (hasMemo_) {
        dbt_ = std::make_unique<TReplaceFile>(dbtPath_);
        if (!dbt_->open())
            fail(dbt_->errorString());
        // Block 0 of the memo file is its own header, so memos are numbered from 1 and a blank
        // field can mean no memo.
        memoBuffer_ = QByteArray(memoBlock, '\0');
        if (level_ == 4) {
            const QByteArray base = QFileInfo(dbfPath_).completeBaseName().toUpper().left(8).toLatin1();
            std::memcpy(memoBuffer_.data() + 8, base.constData(), size_t(base.size()));
            putU16(memoBuffer_.data() + 20, memoBlock);
        }
        nextBlock_ = 1;
    }
    // After a flush check the buffer holds less than flushSize, so one more record and the end
    // mark fit without moving the data.
    buffer_.reserve(buffer_.size() + flushSize + recordSize_ + 1);
    open_ = false;
    rec_ = nullptr;
    count_ = 0;
}

int TDbfWriter::FieldIndex(const QString &name) const
{
    for (int i = 0; i < defs_.size(); ++i)
        if (defs_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDbfWriter::Append()
{
    // The record is built where it will be written from.
    if (!open_) {
        // rec_ points into buffer_, which must not change size until Post. Memos go to memoBuffer_
        // for that reason.
        start_ = buffer_.size();
        buffer_.resize(start_ + recordSize_);
        rec_ = buffer_.data() + start_;
        open_ = true;
    }
    // A second Append without Post wipes the same record and starts it again. The blank in byte 0
    // marks the record as not deleted.
    std::memset(rec_, ' ', size_t(recordSize_));
}

void TDbfWriter::SetText(int field, QStringView text)
{
    const TDbfFieldDef &d = defs_.at(field);
    if (d.Type == 'M') {
        writeMemo(field, text);
        return;
    }
    scratch_.clear();
    encoder_.Append(text, scratch_);
    // Text longer than the field is cut without an error. Shorter text is not padded here, as the
    // rest keeps the blanks from Append.
    std::memcpy(FieldData(field), scratch_.constData(),
                size_t(std::min<qsizetype>(scratch_.size(), d.Size)));
}

void TDbfWriter::SetEncodedText(int field, const char *bytes, qsizetype size)
{
    const TDbfFieldDef &d = defs_.at(field);
    if (d.Type == 'M') {
        writeMemoBytes(field, bytes, size);
        return;
    }
    std::memcpy(FieldData(field), bytes, size_t(std::min<qsizetype>(size, d.Size)));
}

// Numbers are right-aligned: "12.50" in a field of 8 gets three blanks before it. One that is too
// long raises an error, since cutting digits would change the value. The characters must be ASCII,
// because each is narrowed to a byte.
void TDbfWriter::SetNumberText(int field, const QString &digits)
{
    const TDbfFieldDef &d = defs_.at(field);
    if (digits.size() > d.Size)
        fail(QStringLiteral("the value %1 does not fit the field \"%2\" (%3.%4)")
                 .arg(digits, d.Name, QString::number(d.Size), QString::number(d.Precision)));
    char *p = FieldData(field) + (d.Size - digits.size());
    for (QChar c : digits)
        *p++ = char(c.unicode());
}

void TDbfWriter::putNumber(int field, const char *text, qsizetype len)
{
    const TDbfFieldDef &d = defs_.at(field);
    if (len > d.Size) {
        SetNumberText(field, QString::fromLatin1(text, len)); // reports the overflow
        return;
    }
    std::memcpy(FieldData(field) + (d.Size - len), text, size_t(len));
}

void TDbfWriter::SetNumber(int field, double value)
{
    const TDbfFieldDef &def = defs_.at(field);
    const int prec = def.Precision;
    // Fixed notation rounded half away from zero, written in place without
    // a QString: the bulk of a numeric export.
    const int written = ExportFixedTextAt(value, prec, FieldData(field) + def.Size, def.Size);
    if (written > 0)
        return;
    char buf[512];
    if (written == 0) {
        const int len = ExportFixedTextAt(value, prec, buf + 64, 64);
        putNumber(field, buf + 64 - len, len); // reports the overflow
        return;
    }
    if (std::isfinite(value) && prec >= 0 && prec < 40) {
        // A value exactly half-way between two texts has prec + 1
        // fractional binary digits (its decimal text then ends in 5).
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e);
        const quint64 bits = quint64(std::ldexp(m, 53));
        // Counts the binary digits after the point. For 0.125 frexp gives 0.5 and -2, the 53-bit
        // integer ends in 52 zeros, and the result is 3. With precision 2 that is an exact half,
        // which to_chars would round to the even 0.12.
        const int fractional = bits ? -(e - 53 + std::countr_zero(bits)) : 0;
        const bool half = fractional == prec + 1;
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, half ? prec + 1 : prec);
        if (res.ec == std::errc()) {
            qsizetype len = res.ptr - buf;
            if (half) {
                // An exact half is printed with one digit more, the final 5 is dropped and the
                // rest is raised by one: 0.125 becomes 0.12 and then 0.13.
                len -= prec == 0 ? 2 : 1; // the final 5 (and a lone point)
                qsizetype i = len - 1;
                // Nines turn to zeros as the carry moves left. If no digit can take it, a 1 is
                // inserted after the sign: 9.5 with precision 0 goes from 9 to 0 to 10, and -9.5
                // gives -10.
                while (i >= 0 && (buf[i] == '9' || buf[i] == '.')) {
                    if (buf[i] == '9')
                        buf[i] = '0';
                    --i;
                }
                if (i >= 0 && buf[i] != '-') {
                    ++buf[i];
                } else {
                    const qsizetype at = i + 1;
                    std::memmove(buf + at + 1, buf + at, size_t(len - at));
                    buf[at] = '1';
                    ++len;
                }
            }
            putNumber(field, buf, len);
            return;
        }
    }
    SetNumberText(field, QString::number(value, 'f', prec));
}

// Decimals are filled with zeros, so 42 in a field of size 8 and precision 2 is stored as 42.00.
void TDbfWriter::SetInteger(int field, qint64 value)
{
    const TDbfFieldDef &def = defs_.at(field);
    const int prec = def.Precision;
    if (ExportIntegerTextAt(value, prec, FieldData(field) + def.Size, def.Size) > 0)
        return;
    if (prec >= 64) {
        SetNumberText(field, QString::number(value) + QLatin1Char('.') + QString(prec, QLatin1Char('0')));
        return;
    }
    // A 64-bit integer takes at most 20 characters with its sign, and below 64 decimals the point
    // and zeros add at most 64.
    char buf[24 + 65];
    char *end = std::to_chars(buf, buf + 24, value).ptr;
    if (prec > 0) {
        *end++ = '.';
        std::memset(end, '0', size_t(prec));
        end += prec;
    }
    putNumber(field, buf, end - buf);
}

void TDbfWriter::SetLogical(int field, bool value) { *FieldData(field) = value ? 'T' : 'F'; }

void TDbfWriter::SetDate(int field, const QDate &date)
{
    if (date.isValid())
        SetDate(field, date.year(), date.month(), date.day());
}

// An impossible date, such as 30 February, leaves the field as Append made it: blank. Years below
// 1000 get leading zeros.
void TDbfWriter::SetDate(int field, int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return;
    // yyyyMMdd
    char *p = FieldData(field);
    for (int i = 3; i >= 0; --i, year /= 10)
        p[i] = char('0' + year % 10);
    p[4] = char('0' + month / 10);
    p[5] = char('0' + month % 10);
    p[6] = char('0' + day / 10);
    p[7] = char('0' + day % 10);
}

void TDbfWriter::writeMemo(int field, QStringView text)
{
    using namespace dbfwriter_cpp;
    // Empty text uses no block and leaves the block number blank.
    if (text.isEmpty())
        return;
    scratch_.clear();
    // The room for the block header is reserved before encoding, so the text lands behind it and
    // finishMemo can fill it in place.
    if (level_ == 4)
        scratch_.append(8, '\0');
    encoder_.Append(text, scratch_);
    finishMemo(field);
}

void TDbfWriter::writeMemoBytes(int field, const char *bytes, qsizetype size)
{
    if (size == 0)
        return;
    scratch_.clear();
    if (level_ == 4)
        scratch_.append(8, '\0');
    scratch_.append(bytes, size);
    finishMemo(field);
}

void TDbfWriter::finishMemo(int field)
{
    using namespace dbfwriter_cpp;
    if (level_ == 4) {
        char *h = scratch_.data();
        h[0] = char(0xFF);
        h[1] = char(0xFF);
        h[2] = 0x08;
        h[3] = 0x00;
        // The stored length includes the 8 header bytes and must be taken before the padding is
        // added.
        putU32(h + 4, quint32(scratch_.size()));
    } else {
        // Level 3 memos carry no length; two 0x1A bytes mark their end.
        scratch_.append("\x1A\x1A", 2);
    }
    // Rounds up to whole blocks. At level 3 a text of 510 bytes plus its end mark fills one block,
    // while 511 bytes need two.
    const qsizetype blocks = (scratch_.size() + memoBlock - 1) / memoBlock;
    scratch_.append(blocks * memoBlock - scratch_.size(), '\0');
    const QByteArray number = QByteArray::number(nextBlock_);
    if (number.size() > 10)
        fail(QStringLiteral("the memo file is full"));
    char *p = FieldData(field);
    std::memset(p, ' ', 10);
    std::memcpy(p + 10 - number.size(), number.constData(), size_t(number.size()));
    // A long memo uses several blocks, and the next one starts after the last of them.
    nextBlock_ += quint32(blocks);
    memoBuffer_.append(scratch_);
}

// Without an open record this writes a blank one. open_ is cleared before the flush, so only
// finished records are sent out.
void TDbfWriter::Post()
{
    if (!open_)
        Append();
    open_ = false;
    ++count_;
    flush(false);
}

void TDbfWriter::flush(bool force)
{
    if (buffer_.size() >= dbfwriter_cpp::flushSize || (force && !buffer_.isEmpty())) {
        if (dbf_->write(buffer_) != buffer_.size())
            fail(dbf_->errorString());
        buffer_.resize(0); // the room kept for the next records
    }
    if (dbt_ && (memoBuffer_.size() >= dbfwriter_cpp::flushSize || (force && !memoBuffer_.isEmpty()))) {
        if (dbt_->write(memoBuffer_) != memoBuffer_.size())
            fail(dbt_->errorString());
        memoBuffer_.resize(0);
    }
}

// Does nothing before Create or after an earlier Close has finished.
void TDbfWriter::Close(bool commit)
{
    using namespace dbfwriter_cpp;
    if (!dbf_)
        return;
    if (!commit) {
        dbf_->cancelWriting();
        dbf_.reset();
        if (dbt_)
            dbt_->cancelWriting();
        dbt_.reset();
        return;
    }
    if (open_) {
        // Cuts the unfinished record off before the end mark is added, or the file would hold more
        // records than count_.
        buffer_.resize(start_); // a record never posted
        open_ = false;
    }
    buffer_.append('\x1A');
    flush(true);
    char bytes[4];
    putU32(bytes, quint32(count_));
    const char lang = char(FinalLanguageDriver);
    // The language byte is written again because FinalLanguageDriver may have changed since
    // Create.
    if (!dbf_->seek(4) || dbf_->write(bytes, 4) != 4 || !dbf_->seek(29) || dbf_->write(&lang, 1) != 1)
        fail(dbf_->errorString());
    if (dbt_) {
        // The memo file begins with the number of its next free block. It is committed before the
        // table, so a failure here keeps the new table from being put in place.
        putU32(bytes, nextBlock_);
        if (!dbt_->seek(0) || dbt_->write(bytes, 4) != 4 || !dbt_->commit())
            fail(dbt_->errorString());
        dbt_.reset();
    }
    if (!dbf_->commit())
        fail(dbf_->errorString());
    dbf_.reset();
}
