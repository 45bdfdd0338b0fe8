#pragma once
// The archive operations behind the exported functions of ORVPack.  Each
// opens one archive, does one operation and closes it; failures raise
// EPackError with a message for the caller.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <stdexcept>

namespace orvpack {

class EPackError : public std::runtime_error {
public:
    explicit EPackError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// How the folders of the files found are stored in the entry names.
enum class TStoredDirNames {
    sdRelative,           // relative to the pattern's folder
    sdRelativeStoreStart, // the same, led by the name of that folder
    sdCustomFolder        // under the folder given with the pattern
};

// One file to archive: where it is and the entry name it gets.
struct TPackFile {
    QString diskPath;
    QString entryName;
};

// The files a pattern (a file, a folder, or a folder and a mask with
// "*" and "?", matched ignoring letter case) names.  customFolder is the
// folder in the archive for sdCustomFolder.  A file named without a mask
// that does not exist is an error.
QList<TPackFile> CollectFiles(const QString &spec, bool recurse, TStoredDirNames stored,
                              const QString &customFolder = QString());

// Adds the files to the archive (created when missing); an entry of the same
// name is replaced.  Nothing is written when a file cannot be read.
void AddFiles(const QString &archiveName, const QList<TPackFile> &files, const QByteArray &password,
              bool compress);

// How much one extraction may write, from the machine-wide settings
// [ORVPack] MaxExtractSize (bytes, all entries together) and MaxExtractRatio
// (unpacked bytes per packed byte, of each entry and of the whole archive
// file; output under 1 MB is not held to it).  A missing, zero or unreadable
// value gives the default.
constexpr quint64 kDefaultMaxExtractSize = quint64(4) << 30;   // 4 GB
constexpr quint64 kDefaultMaxExtractRatio = 1000;
struct TExtractLimits {
    quint64 MaxSize;
    quint64 MaxRatio;
};
TExtractLimits ExtractLimits();

// Every entry into destDir.  Entry names that would leave it, through ".."
// or through a symbolic link already in the folder, and sizes the archive
// announces past the limits refuse the whole archive before anything is
// written.  An entry that unpacks past the limits, or any other failure,
// removes what the call wrote (files already there are replaced only once
// every entry is whole).
void ExtractAll(const QString &archiveName, const QString &destDir, const QByteArray &password);

// Names of the file entries, in archive order.
QStringList ListNames(const QString &archiveName);

// The entry name made safe for storing: "\" as "/", no drive, no leading
// "/"; ".." is refused.
QString CleanEntryName(const QString &name);

// Whether a name read from an archive may be extracted (not absolute, no
// drive, no ".." part, not empty).
bool IsSafeEntryName(const QString &name);

} // namespace orvpack
