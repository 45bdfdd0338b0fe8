#pragma once
// Byte streams of the error report file: little-endian integers and
// length-prefixed 8-bit texts, no padding.  The reader works on bytes held
// in memory (the mapped file) and checks every length against the bytes
// left before it takes or allocates anything; the writer appends to a
// buffer.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class TErfReader
{
public:
    TErfReader(const char *data, qint64 size) : data_(data), size_(size) {}

    qint64 Position() const { return pos_; }
    qint64 Size() const { return size_; }
    qint64 Left() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }

    // EReadError naming What, the offset and the bytes needed and left.
    qint32 ReadInt32(const char *What);
    quint16 ReadUInt16(const char *What);
    // Exactly Count bytes (Count >= 0).
    QByteArray ReadBytes(qint64 Count, const char *What);
    // The place of Count bytes without copying them.
    const char *Take(qint64 Count, const char *What);
    // An int32 length, then that many bytes; a negative length is an error.
    QByteArray ReadText(const char *What);

    [[noreturn]] void Fail(const QString &Text) const;

private:
    void need(qint64 Count, const char *What) const;
    const char *data_;
    qint64 size_;
    qint64 pos_ = 0;
};

class TErfWriter
{
public:
    void WriteInt32(qint32 Value);
    void WriteUInt16(quint16 Value);
    void WriteBytes(const QByteArray &Bytes);
    // The byte count as int32, then the bytes; a text of 2 GiB or more is
    // refused (EWriteError naming What).
    void WriteText(const QByteArray &Bytes, const char *What);
    const QByteArray &Data() const { return data_; }
    QByteArray &Data() { return data_; }

private:
    QByteArray data_;
};
