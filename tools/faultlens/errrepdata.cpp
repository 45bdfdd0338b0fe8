/*
 * Turns the bytes of an error report into a model and the model back into bytes, in the same block
 * order. Loading runs one reader from front to back, so each block starts where the one before it
 * stopped, and the order of calls in LoadFromBytes has to match that of SaveToBytes. A screenshot
 * takes one of two paths: a plain bitmap is inflated row by row into the image, while other kinds
 * are inflated whole and handed to Qt's bitmap reader. Both paths and the saving side share one
 * size limit.
 */
#include "errrepdata.h"

#include "erfstream.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QtEndian>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <zlib.h>

#include <cstring>

namespace errrepdata_cpp {

// Bytes are compared unsigned, so letters from 0x80 up count as text; a signed char would make
// them negative and blank. Spaces, control bytes and an empty string are blank.
bool isBlank(const QByteArray &s)
{
    for (char c : s)
        if (uchar(c) > ' ')
            return false;
    return true;
}

// Inflates a zlib stream; more than Cap bytes of output is refused.  The
// output is sized once from the bitmap file's own size field when the
// stream holds a bitmap file.
QByteArray inflateCapped(TErfReader &Stream, const char *Data, qint64 Size, qint64 Cap)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        Stream.Fail(QStringLiteral("the screenshot cannot be inflated (zlib)"));
    QByteArray out;
    // The buffer may grow to one byte more than Cap. That extra byte is how output beyond the
    // limit shows itself.
    out.resize(qMin<qint64>(Cap + 1, 64 * 1024));
    qint64 remaining = Size;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data));
    bool sized = false;
    int rc = Z_OK;
    for (;;) {
        // zlib counts its input in 32 bits, so it is fed at most 1 GiB at a time; next_in moves on
        // by itself.
        if (z.avail_in == 0 && remaining > 0) {
            const uInt chunk = uInt(qMin<qint64>(remaining, 1 << 30));
            z.avail_in = chunk;
            remaining -= chunk;
        }
        // The buffer is full. If it already has its Cap + 1 bytes the limit is broken and the
        // check after the loop raises; otherwise it doubles.
        if (qint64(z.total_out) >= out.size()) {
            if (out.size() > Cap)
                break;
            out.resize(qMin<qint64>(Cap + 1, out.size() * 2));
        }
        qint64 room = out.size() - qint64(z.total_out);
        if (!sized)
            room = qMin<qint64>(room, 64); // the file header first
        // Worked out anew each round, because a resize may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef *>(out.data() + z.total_out);
        z.avail_out = uInt(qMin<qint64>(room, 1 << 30));
        rc = inflate(&z, Z_NO_FLUSH);
        // Six bytes cover the two-letter signature and the 32-bit file size after it.
        if (!sized && z.total_out >= 6) {
            sized = true;
            if (out.startsWith("BM")) {
                const qint64 fileSize = qFromLittleEndian<quint32>(out.constData() + 2);
                // One byte more than the stated size leaves inflate room to report the end of the
                // stream without another doubling. A stated 3000054 gives a buffer of 3000055
                // bytes. The field only sets the buffer size; the length returned is what was
                // really inflated.
                if (fileSize + 1 > out.size())
                    out.resize(qMin<qint64>(Cap + 1, fileSize + 1));
            }
        }
        if (rc == Z_STREAM_END)
            break;
        // No progress, no input waiting and none left to feed: the stream is cut short. rc is then
        // not Z_STREAM_END, so the error below is raised.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && remaining == 0)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
    }
    // The total and the message are taken before inflateEnd, and inflateEnd runs before either
    // Fail, since Fail throws and would leak zlib's state.
    const qint64 produced = qint64(z.total_out);
    const QString zmsg = z.msg ? QString::fromLatin1(z.msg) : QString();
    inflateEnd(&z);
    if (produced > Cap)
        Stream.Fail(QStringLiteral("the screenshot is larger than %1 MiB when inflated").arg(Cap / (1024 * 1024)));
    if (rc != Z_STREAM_END)
        Stream.Fail(QStringLiteral("the screenshot's compressed data is damaged%1")
                        .arg(zmsg.isEmpty() ? QStringLiteral(" (it ends early)") : QStringLiteral(" (%1)").arg(zmsg)));
    out.resize(produced);
    return out;
}

// The bytes of a bitmap file of the image as it is written on save (24 bits
// a pixel at most, a colour table of at most 1 KiB).
qint64 savedBitmapBytes(qint64 Width, qint64 Height)
{
    // Rows are padded to whole 4-byte words. For 10 x 5 pixels a row is (240 + 31) / 32 = 8 words,
    // or 32 bytes, and the result is 54 + 1024 + 160 = 1238.
    return 54 + 1024 + ((Width * 24 + 31) / 32) * 4 * Height;
}

// How inflatePlainBitmap ended. Unless it is pbDecoded, the caller's image has not been touched.
// After pbNotPlain the caller starts again from the same compressed bytes.
enum TPlainBitmap { pbNotPlain, pbDecoded, pbShort, pbTooLarge };

// Inflates a zlib stream piece by piece; more than Cap bytes of output, a
// damaged stream or one that ends early raise the reader's error.
class TInflater
{
public:
    // Data is not copied and has to outlive the object. If Fail throws here the destructor does
    // not run, which is right, as there is no zlib state to end.
    TInflater(TErfReader &Stream, const char *Data, qint64 Size, qint64 Cap)
        : stream_(Stream), remaining_(Size), cap_(Cap)
    {
        if (inflateInit(&z_) != Z_OK)
            stream_.Fail(QStringLiteral("the screenshot cannot be inflated (zlib)"));
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data));
    }
    ~TInflater() { inflateEnd(&z_); }
    TInflater(const TInflater &) = delete;
    TInflater &operator=(const TInflater &) = delete;

    bool Ended() const { return ended_; }
    // Up to Count bytes; fewer only at the end of the stream.
    qint64 Read(char *Buffer, qint64 Count)
    {
        qint64 done = 0;
        // One inflate call may stop short of Count, so the loop goes on until the buffer is full
        // or the stream ends. A Count of 0 returns at once.
        while (done < Count && !ended_) {
            if (z_.avail_in == 0 && remaining_ > 0) {
                const uInt chunk = uInt(qMin<qint64>(remaining_, 1 << 30));
                z_.avail_in = chunk;
                remaining_ -= chunk;
            }
            z_.next_out = reinterpret_cast<Bytef *>(Buffer + done);
            z_.avail_out = uInt(qMin<qint64>(Count - done, 1 << 30));
            const uInt before = z_.avail_out;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            done += before - z_.avail_out;
            // Tested after each call, so output passes the limit by no more than the caller's
            // buffer before this raises.
            if (qint64(z_.total_out) > cap_)
                stream_.Fail(QStringLiteral("the screenshot is larger than %1 MiB when inflated")
                                 .arg(cap_ / (1024 * 1024)));
            // The end is remembered because inflate must not be called again after it; later reads
            // return 0.
            if (rc == Z_STREAM_END) {
                ended_ = true;
            } else if (rc == Z_BUF_ERROR && z_.avail_in == 0 && remaining_ == 0) {
                stream_.Fail(QStringLiteral("the screenshot's compressed data is damaged (it ends early)"));
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                stream_.Fail(QStringLiteral("the screenshot's compressed data is damaged%1")
                                 .arg(z_.msg ? QStringLiteral(" (%1)").arg(QString::fromLatin1(z_.msg)) : QString()));
            }
        }
        return done;
    }
    // Reads to the end of the stream (its checksum included).
    void Drain()
    {
        char scratch[16 * 1024];
        while (!ended_)
            Read(scratch, sizeof scratch);
    }

private:
    TErfReader &stream_;
    z_stream z_{};
    qint64 remaining_;
    qint64 cap_;
    bool ended_ = false;
};

// Writes one row as 0xFFRRGGBB pixels. The fourth byte of a 32-bit source pixel is ignored and the
// top byte is set to 0xFF. src needs width * bits / 8 readable bytes.
void convertRow(const uchar *src, quint32 *dst, qint64 width, int bits)
{
    qint64 x = 0;
    if (bits == 24) {
        // Four pixels (blue, green, red each) from three words at a time.
        for (; x + 4 <= width; x += 4, src += 12) {
            quint32 w[3];
            memcpy(w, src, 12);
            // After this each word has its first file byte lowest on any processor, which the
            // shifts below count on.
            w[0] = qFromLittleEndian(w[0]);
            w[1] = qFromLittleEndian(w[1]);
            w[2] = qFromLittleEndian(w[2]);
            dst[x] = 0xFF000000u | (w[0] & 0xFFFFFFu);
            // The second pixel straddles two words: its blue is the top byte of the first, its
            // green and red the low half of the second.
            dst[x + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
            // The third has blue and green in the upper half of the second word and red in the
            // lowest byte of the third.
            dst[x + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
            dst[x + 3] = 0xFF000000u | (w[2] >> 8);
        }
        // Finishes the pixels that do not fill a group of four: with a width of 10, two groups
        // take 8 and this loop takes 2.
        for (; x < width; ++x, src += 3)
            dst[x] = 0xFF000000u | (quint32(src[2]) << 16) | (quint32(src[1]) << 8) | src[0];
    } else {
        for (; x < width; ++x, src += 4)
            dst[x] = 0xFF000000u | (quint32(src[2]) << 16) | (quint32(src[1]) << 8) | src[0];
    }
}

// The common screenshot, an uncompressed 24- or 32-bit bitmap, inflated
// row by row straight into the image; other kinds are left to the image
// reader (pbNotPlain).
TPlainBitmap inflatePlainBitmap(TErfReader &Stream, const char *Data, qint64 Size, QImage &Image)
{
    TInflater z(Stream, Data, Size, ErfMaxScreenshotBytes);
    uchar h[54];
    // A stream that ends before 54 bytes is left to the other path too; a damaged one raises
    // inside Read.
    if (z.Read(reinterpret_cast<char *>(h), 54) < 54 || h[0] != 'B' || h[1] != 'M')
        return pbNotPlain;
    const qint64 offset = qFromLittleEndian<quint32>(h + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(h + 14);
    const qint64 width = qFromLittleEndian<qint32>(h + 18);
    const qint64 height = qFromLittleEndian<qint32>(h + 22);
    const int planes = qFromLittleEndian<quint16>(h + 26);
    const int bits = qFromLittleEndian<quint16>(h + 28);
    const quint32 compression = qFromLittleEndian<quint32>(h + 30);
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0)
        return pbNotPlain;
    // A negative height marks a bitmap stored top row first. The 64-bit type lets even the lowest
    // int32 be negated.
    const qint64 rows = height < 0 ? -height : height;
    // With infoSize at least 40 the pixels start at 54 or later, so offset - 54 below is never
    // negative.
    if (width <= 0 || rows <= 0 || offset < 14 + qint64(infoSize) || offset > ErfMaxScreenshotBytes)
        return pbNotPlain;
    // Measured as the image would be saved, not as it is stored, and before memory for the image
    // is asked for.
    if (savedBitmapBytes(width, rows) > ErfMaxScreenshotBytes)
        return pbTooLarge;
    // A width of 5 at 24 bits gives (120 + 31) / 32 = 4 words, so 16 bytes of which the last is
    // padding.
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    // One buffer serves both the gap before the pixels and the rows, so it takes the larger of the
    // two sizes.
    QByteArray row(qMax<qint64>(rowBytes, offset - 54), Qt::Uninitialized);
    // The stream cannot seek, so whatever lies between the 54 header bytes and the pixels is read
    // and dropped.
    if (z.Read(row.data(), offset - 54) < offset - 54)
        return pbShort;
    QImage image(int(width), int(rows), QImage::Format_RGB32);
    if (image.isNull())
        return pbTooLarge;
    for (qint64 y = 0; y < rows; ++y) {
        if (z.Read(row.data(), rowBytes) < rowBytes)
            return pbShort;
        convertRow(reinterpret_cast<const uchar *>(row.constData()),
                   reinterpret_cast<quint32 *>(image.scanLine(int(height < 0 ? y : rows - 1 - y))), width, bits);
    }
    // zlib compares its checksum at the very end of the stream, so stopping after the last row
    // would let damage pass unnoticed.
    z.Drain();
    Image = image;
    return pbDecoded;
}

QByteArray deflateBest(const QByteArray &Data)
{
    // compressBound gives the worst case, so the output buffer is large enough; compress2 then
    // replaces size with the real length, to which the buffer is cut.
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out;
    out.resize(qsizetype(size));
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                             reinterpret_cast<const Bytef *>(Data.constData()), uLong(Data.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK)
        throw EWriteError(QStringLiteral("The screenshot cannot be compressed (zlib error %1)").arg(rc));
    out.resize(qsizetype(size));
    return out;
}

} // namespace errrepdata_cpp

// ------------------------------------------------------------ lines of text

QList<QByteArray> ErfSplitLines(const QByteArray &Text)
{
    QList<QByteArray> lines;
    const char *p = Text.constData();
    const char *end = p + Text.size();
    // The text "a\r\n\nb" gives "a", an empty line and "b". A line end at the very end adds no
    // empty line, so "a\r\n" is one line, and an empty text gives none.
    while (p < end) {
        const char *start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        lines.append(QByteArray(start, p - start));
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return lines;
}

QByteArray ErfJoinLines(const QList<QByteArray> &Lines)
{
    // The length is added up first so that the text is allocated once. The last line gets its CR
    // LF too, and ErfSplitLines returns the same list as long as no line holds a CR or LF itself.
    qsizetype n = 0;
    for (const QByteArray &l : Lines)
        n += l.size() + 2;
    QByteArray text;
    text.reserve(n);
    for (const QByteArray &l : Lines) {
        text.append(l);
        text.append("\r\n", 2);
    }
    return text;
}

// ------------------------------------------------------------ TExceptionList

TExceptionItem *TExceptionList::Items(int Index) const
{
    // The list keeps ownership of the item returned. Adding or deleting other items does not move
    // it, since the vector holds pointers.
    if (Index < 0 || Index >= Count())
        throw Exception(Format(QStringLiteral("TExceptionList: Index \"%d\" out of bounds"), Index));
    return items_[size_t(Index)].get();
}

int TExceptionList::Add()
{
    items_.push_back(std::make_unique<TExceptionItem>());
    return Count() - 1;
}

void TExceptionList::Delete(int Index)
{
    // Called only for its bounds check, which raises before erase could be given an iterator
    // outside the list.
    Items(Index);
    items_.erase(items_.begin() + Index);
}

void TExceptionList::LoadFromStream(TErfReader &Stream)
{
    Clear();
    const qint32 count = Stream.ReadInt32("the exception count");
    // A negative count reads as no records. Nothing is reserved from count: one that is too large
    // ends in the reader's error when the bytes run out, with the items before it kept.
    for (qint32 i = 0; i < count; ++i) {
        auto item = std::make_unique<TExceptionItem>();
        item->Message = Stream.ReadText("the message of an exception");
        item->Title = Stream.ReadText("the title of an exception");
        // Read apart from its bytes, unlike the two texts above, so a negative length here means
        // an empty call stack and not an error.
        const qint32 stackSize = Stream.ReadInt32("the call stack of an exception");
        if (stackSize > 0)
            item->CallStack = ErfSplitLines(Stream.ReadBytes(stackSize, "the call stack of an exception"));
        // The record has been read in full by now, so skipping it keeps the stream in step.
        // Count() may end up lower than the stored count. A call stack of one empty line is enough
        // to keep a record.
        if (errrepdata_cpp::isBlank(item->Message) && errrepdata_cpp::isBlank(item->Title) && item->CallStack.isEmpty())
            continue;
        items_.push_back(std::move(item));
    }
}

// Fields go out in the order LoadFromStream takes them. A blank item is written and counted here,
// though loading drops it.
void TExceptionList::SaveToStream(TErfWriter &Stream) const
{
    Stream.WriteInt32(Count());
    for (const auto &item : items_) {
        Stream.WriteText(item->Message, "the message of an exception");
        Stream.WriteText(item->Title, "the title of an exception");
        Stream.WriteText(ErfJoinLines(item->CallStack), "the call stack of an exception");
    }
}

// ---------------------------------------------------------- TErrorReportData

TErrorReportData::TErrorReportData(QObject *Owner)
    : TComponent(Owner), exceptions_(std::make_unique<TExceptionList>()),
      varGroups_(std::make_unique<TVarsInfoGroups>()), drawObjects_(std::make_unique<TDrawObjectsList>())
{
}

TErrorReportData::~TErrorReportData() = default;

void TErrorReportData::LoadFromFile(const QString &FileName)
{
    // Cleared before the file is opened, as a failed open leaves it.
    comments_.clear();
    exceptions_->Clear();
    varGroups_->Clear();
    screenshot_ = QImage();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileStreamError(Format(QStringLiteral("Cannot open file \"%s\". %s"), FileName, file.errorString()));
    // Read, not mapped: a report on a share may shrink while it is open.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EReadError(Format(QStringLiteral("Cannot read file \"%s\". %s"), FileName, file.errorString()));
    LoadFromBytes(bytes.constData(), bytes.size());
}

// A decoding failure is held back until screenshot_ is set and the handler has run, and is then
// raised. A length of 0 or less returns without calling the handler, and one that runs past the
// end raises from Take before the try block, also without it.
void TErrorReportData::loadScreenshot(TErfReader &Stream)
{
    const qint32 n = Stream.ReadInt32("the screenshot length");
    if (n <= 0)
        return;
    const char *data = Stream.Take(n, "the screenshot");
    QImage image;
    QString failure;
    try {
        using namespace errrepdata_cpp;
        switch (inflatePlainBitmap(Stream, data, n, image)) {
        case pbDecoded:
            break;
        case pbShort:
            // Fail does not return, so control cannot run on into the next case.
            Stream.Fail(QStringLiteral("the screenshot's bitmap ends before its last row"));
        case pbTooLarge:
            // image is still null here; the size check after the switch turns that into the error.
            break;
        case pbNotPlain: {
            // Inflates again from the first compressed byte, as the attempt above used up its own
            // zlib state.
            const QByteArray bitmap = inflateCapped(Stream, data, n, ErfMaxScreenshotBytes);
            QBuffer buffer;
            buffer.setData(bitmap);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "BMP");
            if (!reader.read(&image))
                Stream.Fail(QStringLiteral("the screenshot is not a valid bitmap (%1)").arg(reader.errorString()));
            // Kept as the plain bitmaps are, so that a report saved reads
            // back the same (the bitmap writer knows fewer kinds).
            if (!image.isNull())
                image = image.convertToFormat(QImage::Format_RGB32);
            break;
        }
        }
        // The resolution a bitmap claims is not kept: every screenshot is
        // saved with the same, so that a saved report saves back the same.
        if (!image.isNull()) {
            // A fresh image carries Qt's default resolution, which is copied onto the screenshot.
            const QImage plain(1, 1, QImage::Format_RGB32);
            image.setDotsPerMeterX(plain.dotsPerMeterX());
            image.setDotsPerMeterY(plain.dotsPerMeterY());
        }
        // What cannot be saved again is not taken.
        if (image.isNull() || savedBitmapBytes(image.width(), image.height()) > ErfMaxScreenshotBytes) {
            image = QImage();
            Stream.Fail(QStringLiteral("the screenshot is larger than %1 MiB as a bitmap")
                            .arg(ErfMaxScreenshotBytes / (1024 * 1024)));
        }
    } catch (const Exception &e) {
        image = QImage();
        failure = e.Message();
    }
    screenshot_ = image;
    // screenshot_ is already set, so the handler can read it; after a failure it finds a null
    // image.
    if (onScreenshotLoaded_)
        onScreenshotLoaded_(this);
    // Raising here also ends LoadFromBytes, so the comments and the blocks after them are not
    // read.
    if (!failure.isEmpty())
        throw EReadError(failure);
}

void TErrorReportData::LoadFromBytes(const char *Data, qint64 Size)
{
    comments_.clear();
    exceptions_->Clear();
    varGroups_->Clear();
    screenshot_ = QImage();
    TErfReader stream(Data, Size);
    loadScreenshot(stream);
    // This length has to be present, even as 0, or the read raises. The blocks after the comments
    // may be missing, which is why each is guarded by AtEnd().
    const qint32 m = stream.ReadInt32("the comments length");
    if (m > 0)
        comments_ = ErfSplitLines(stream.ReadBytes(m, "the comments"));
    if (!stream.AtEnd())
        exceptions_->LoadFromStream(stream);
    if (!stream.AtEnd())
        varGroups_->LoadFromStream(stream);
    drawObjects_->Clear();
    if (!stream.AtEnd())
        drawObjects_->LoadFromStream(stream);
}

QByteArray TErrorReportData::SaveToBytes() const
{
    TErfWriter stream;
    // The limits are checked before anything else is built.
    TErfWriter marks;
    // Too many marks or points raise here, before the costly bitmap compression. The bytes wait in
    // their own writer because they belong at the end of the file.
    drawObjects_->SaveToStream(marks);
    if (screenshot_.isNull()) {
        // loadScreenshot takes a length of 0 as no screenshot.
        stream.WriteInt32(0);
    } else {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "BMP");
        if (!writer.write(screenshot_))
            throw EWriteError(QStringLiteral("The screenshot cannot be written as a bitmap (%1)").arg(writer.errorString()));
        // The same limit as on loading, so a report is not saved with a screenshot that could not
        // be read back.
        if (buffer.size() > ErfMaxScreenshotBytes)
            throw EWriteError(QStringLiteral("The screenshot is larger than %1 MiB as a bitmap; an error report file "
                                             "holds at most that")
                                  .arg(ErfMaxScreenshotBytes / (1024 * 1024)));
        // WriteText serves here for its length prefix; the bytes are zlib data, not text.
        stream.WriteText(errrepdata_cpp::deflateBest(buffer.data()), "the screenshot");
    }
    stream.WriteText(ErfJoinLines(comments_), "the comments");
    exceptions_->SaveToStream(stream);
    varGroups_->SaveToStream(stream);
    stream.WriteBytes(marks.Data());
    return stream.Data();
}

void TErrorReportData::SaveToFile(const QString &FileName)
{
    // Built before the file is opened, so an error in building it does not touch the disk.
    const QByteArray bytes = SaveToBytes();
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileStreamError(Format(QStringLiteral("Cannot create file \"%s\". %s"), FileName, file.errorString()));
    // commit() puts the temporary file in place of the target. If either call fails, QSaveFile
    // drops the temporary file when it is destroyed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(Format(QStringLiteral("Cannot write file \"%s\". %s"), FileName, file.errorString()));
}

QByteArray TErrorReportData::GetExceptionMessageAtLine(int Line) const
{
    const int count = exceptions_->Count();
    if (Line < 0 || count == 0)
        return QByteArray();
    qint64 total = 0;
    for (int i = count - 1; i >= 0; --i) {
        TExceptionItem *item = exceptions_->Items(i);
        total += item->CallStack.size() + 1;
        if (total > Line)
            return item->Message;
    }
    return exceptions_->Items(0)->Message;
}
