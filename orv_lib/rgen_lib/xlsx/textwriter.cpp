/*
 * Writes text as UTF-8 to a file through a buffer in memory, and formats database fields as text.
 * TCustomTextWriter passes its output to one TBufFileStream, which Open must create before
 * anything is written. The stream empties its buffer when it outgrows its limit and before
 * reading, seeking, measuring, copying or closing, so the file and the pending bytes stay in
 * order. Failed writes throw, except in the stream's destructor.
 */
#include "orv_lib/rgen_lib/xlsx/textwriter.h"

#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QFileInfo>

// ----------------------------------------------------------- TBufFileStream

TBufFileStream::TBufFileStream(const QString &fileName, int bufferSize)
    : fileName_(fileName), file_(fileName), bufferSize_(bufferSize)
{
    // Any earlier content is lost; read access is needed for Read and CopyFrom.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file_.errorString()));
}

TBufFileStream::~TBufFileStream()
{
    // An exception leaving a destructor would end the program, so a caller who must know of a
    // failed last write calls Close first.
    try {
        Flush();
    } catch (...) {
    }
}

void TBufFileStream::writeRaw(const char *data, qint64 count)
{
    if (count <= 0)
        return;
    if (file_.write(data, count) != count)
        throw EWriteError(QStringLiteral("Error writing file \"%1\". %2").arg(fileName_, file_.errorString()));
}

qint64 TBufFileStream::Write(const char *data, qint64 count)
{
    // A buffer size of zero or less turns buffering off. The result is the count passed straight
    // to the file, and 0 when the data went into the buffer.
    if (bufferSize_ <= 0 || flushing_) {
        writeRaw(data, count);
        return count;
    }
    buffer_.append(data, count);
    // The limit is tested after appending, so a large block is taken whole and then written at
    // once.
    if (buffer_.size() > bufferSize_)
        Flush();
    return 0;
}

qint64 TBufFileStream::WriteText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    Write(bytes.constData(), bytes.size());
    // Counts UTF-8 bytes, not characters, whether or not they have reached the file.
    return bytes.size();
}

qint64 TBufFileStream::WriteTexts(const QStringList &texts, int highIndex)
{
    qint64 sum = 0;
    // highIndex is inclusive: 2 writes three texts, -1 none, and an index past the end stops at
    // the last text.
    for (int i = 0; i <= highIndex && i < texts.size(); ++i)
        sum += WriteText(texts.at(i));
    return sum;
}

void TBufFileStream::Flush()
{
    if (bufferSize_ <= 0 || flushing_ || buffer_.isEmpty())
        return;
    flushing_ = true;
    // The buffer is emptied even when writeRaw throws, so a later Flush does not write the same
    // bytes again.
    const auto restore = OnScopeExit([&] {
        flushing_ = false;
        buffer_.clear();
    });
    writeRaw(buffer_.constData(), buffer_.size());
}

qint64 TBufFileStream::Read(char *data, qint64 count)
{
    Flush();
    return file_.read(data, count);
}

qint64 TBufFileStream::Seek(qint64 position)
{
    Flush();
    file_.seek(position);
    return file_.pos();
}

qint64 TBufFileStream::Size()
{
    Flush();
    // QFile has a buffer of its own, which must also be written out before the size is taken.
    file_.flush();
    return file_.size();
}

void TBufFileStream::CopyFrom(TBufFileStream &source)
{
    // Pending bytes must reach the file first, as the copy below bypasses the buffer and would
    // otherwise land ahead of them.
    Flush();
    source.Flush();
    // The source is copied from its start, whatever its position was, and is left at its end.
    if (!source.file_.flush() || !source.file_.seek(0))
        throw EReadError(QStringLiteral("Error reading file \"%1\"").arg(source.fileName_));
    char chunk[65536];
    for (;;) {
        const qint64 n = source.file_.read(chunk, sizeof chunk);
        if (n < 0)
            throw EReadError(
                QStringLiteral("Error reading file \"%1\". %2").arg(source.fileName_, source.file_.errorString()));
        if (n == 0)
            break;
        writeRaw(chunk, n);
    }
}

void TBufFileStream::Close()
{
    // A second Close does nothing.
    if (!file_.isOpen())
        return;
    Flush();
    // The result is kept so that the file is closed before the error is thrown.
    const bool flushed = file_.flush();
    file_.close();
    if (!flushed)
        throw EWriteError(QStringLiteral("Error writing file \"%1\"").arg(fileName_));
}

// -------------------------------------------------------- TCustomTextWriter

TCustomTextWriter::TCustomTextWriter(const QString &fileName, int bufferSize)
    : fileName_(fileName), bufferSize_(bufferSize)
{
    if (!fileName.isEmpty())
        folder_ = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

TCustomTextWriter::~TCustomTextWriter() = default;

std::unique_ptr<TCustomTextWriter> TCustomTextWriter::Create(const QString &fileName, int bufferSize)
{
    std::unique_ptr<TCustomTextWriter> writer(new TCustomTextWriter(fileName, bufferSize));
    // The constructor only stores names; the file is created here, and an empty name throws.
    writer->Open();
    return writer;
}

// Null numbers and dates give an empty text. Dates lose their time of day, and other types are
// left to AsString.
QString TCustomTextWriter::FieldText(TField *field)
{
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return field->IsNull() ? QString() : field->AsString();
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return field->IsNull() ? QString() : FloatToStr(field->AsFloat());
    case ftDate:
    case ftDateTime:
        return field->IsNull() ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy"), field->AsDateTime());
    default:
        return field->AsString();
    }
}

void TCustomTextWriter::Open()
{
    if (fileName_.isEmpty())
        throw Exception(QStringLiteral("FileName is empty!"));
    stream_ = std::make_unique<TBufFileStream>(fileName_, bufferSize_);
}

bool TCustomTextWriter::WriteText(const QString &text, bool newLine)
{
    if (newLine)
        stream_->WriteText(text + QStringLiteral("\r\n"));
    else
        stream_->WriteText(text);
    // Failure is reported by an exception, never by false.
    return true;
}

qint64 TCustomTextWriter::WriteTexts(const QStringList &texts, int highIndex)
{
    return stream_->WriteTexts(texts, highIndex);
}
