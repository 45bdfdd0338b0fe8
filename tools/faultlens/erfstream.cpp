/*
 * Moves fixed-size integers and counted byte runs between memory and the report's blocks. Reads go
 * through need(), which raises before pos_ moves, so a failed read leaves the position at the
 * start of the item that did not fit. Writes append to one buffer, and a text's length goes in
 * ahead of its bytes.
 */
#include "erfstream.h"

#include <QtCore/QtEndian>

#include <climits>
#include <cstring>

void TErfReader::Fail(const QString &Text) const
{
    throw EReadError(QStringLiteral("Stream read error: %1").arg(Text));
}

void TErfReader::need(qint64 Count, const char *What) const
{
    if (Count < 0)
        Fail(QStringLiteral("%1 has a negative length (%2) at offset %3")
                 .arg(QString::fromLatin1(What), QString::number(Count), QString::number(pos_)));
    // Count is compared with what is left, not added to pos_, so a huge Count cannot overflow the
    // sum.
    if (Count > Left())
        Fail(QStringLiteral("%1 needs %2 bytes at offset %3, but the file has %4 left")
                 .arg(QString::fromLatin1(What), QString::number(Count), QString::number(pos_),
                      QString::number(Left())));
}

qint32 TErfReader::ReadInt32(const char *What)
{
    need(4, What);
    const qint32 v = qFromLittleEndian<qint32>(data_ + pos_);
    pos_ += 4;
    return v;
}

quint16 TErfReader::ReadUInt16(const char *What)
{
    need(2, What);
    const quint16 v = qFromLittleEndian<quint16>(data_ + pos_);
    pos_ += 2;
    return v;
}

const char *TErfReader::Take(qint64 Count, const char *What)
{
    need(Count, What);
    const char *p = data_ + pos_;
    pos_ += Count;
    return p;
}

QByteArray TErfReader::ReadBytes(qint64 Count, const char *What)
{
    const char *p = Take(Count, What);
    return QByteArray(p, Count);
}

QByteArray TErfReader::ReadText(const char *What)
{
    const qint32 n = ReadInt32(What);
    // The length stays signed: a stored -1 reaches need() as -1 and raises there.
    return ReadBytes(n, What);
}

void TErfWriter::WriteInt32(qint32 Value)
{
    char b[4];
    qToLittleEndian<qint32>(Value, b);
    data_.append(b, 4);
}

void TErfWriter::WriteUInt16(quint16 Value)
{
    char b[2];
    qToLittleEndian<quint16>(Value, b);
    data_.append(b, 2);
}

void TErfWriter::WriteBytes(const QByteArray &Bytes)
{
    data_.append(Bytes);
}

void TErfWriter::WriteText(const QByteArray &Bytes, const char *What)
{
    // Past this check the size fits the int32 prefix, so the cast below keeps its value.
    if (Bytes.size() > INT_MAX)
        throw EWriteError(QStringLiteral("Stream write error: %1 is longer than the file format holds (2 GiB)")
                              .arg(QString::fromLatin1(What)));
    WriteInt32(qint32(Bytes.size()));
    data_.append(Bytes);
}
