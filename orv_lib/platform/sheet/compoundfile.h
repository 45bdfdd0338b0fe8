#pragma once
// The compound file container (a small FAT file system inside one file):
// version 3, 512-byte sectors, 64-byte mini sectors for streams under
// 4,096 bytes.  The writer stores one or more streams in the root storage;
// the reader finds a stream by name.  A damaged container (bad header,
// sectors past the end of the file, cycles in a chain, a stream longer than
// its chain) raises ECompoundFile; the reader never allocates more than the
// size of the file it was given.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>
#include <vector>

ORV_DECLARE_EXCEPTION(ECompoundFile, Exception);

namespace CompoundFile {

// True when data starts with the container's signature.
bool HasSignature(const QByteArray &data);

// A container holding the streams (name, contents) in its root storage, in
// that order.  Streams are stored in regular sectors (the mini stream is not
// used), so a short stream is padded with zeros to 4,096 bytes.
QByteArray Build(const std::vector<std::pair<QString, QByteArray>> &streams);

// The same for one stream given after kHeaderSize bytes of room for the
// header, without copying it: its sectors come first, then the FAT and the
// directory.
constexpr qsizetype kHeaderSize = 512;
QByteArray Wrap(const QString &name, QByteArray image);

class Reader
{
public:
    explicit Reader(const QByteArray &data); // checks the header and reads the directory
    // The contents of the first stream named name (case ignored); false when
    // there is none.
    bool Stream(const QString &name, QByteArray *out) const;
    // The same as a view, valid while this reader and the data it was given
    // live: a stream in consecutive sectors is not copied.
    bool StreamView(const QString &name, QByteArrayView *out) const;
    QStringList StreamNames() const;

private:
    struct Entry {
        QString Name;
        int Type = 0;
        quint32 Start = 0;
        quint64 Size = 0;
    };
    const QByteArray data_;
    quint32 sectorSize_ = 512;
    quint32 sectorCount_ = 0; // whole sectors after the header
    quint32 miniCutoff_ = 4096;
    std::vector<quint32> fat_, miniFat_;
    std::vector<Entry> entries_;
    QByteArray miniStream_;
    mutable std::vector<QByteArray> copies_; // streams given as views that needed a copy
    const Entry *find(const QString &name) const;

    QByteArray chain(quint32 start, quint64 size, bool mini) const;
    // The first limit sectors of a chain; one at or past bound, or a cycle, is damage.
    std::vector<quint32> sectorsOf(quint32 start, const std::vector<quint32> &fat, quint32 bound, quint32 limit,
                                   const char *what) const;
    const char *sector(quint32 id) const;
};

} // namespace CompoundFile
