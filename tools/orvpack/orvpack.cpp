// The exported functions of ORVPack: each copies its short-string arguments,
// runs one archive operation and turns any failure into the result 0 with
// the message kept for ORVPack_LastError.

#include "orvpack.h"
#include "packengine.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFile>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace orvpack_cpp {

// One text per thread, so a failure in one thread does not overwrite the message another thread is
// about to read.
thread_local std::string lastError;

// Takes the length from the first byte, so zero bytes inside the text are kept: the bytes 3, 'a',
// 'b', 'c' give "abc". The result owns a copy and does not depend on the caller's buffer.
QByteArray shortBytes(const uint8_t *s)
{
    if (!s)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(s + 1), s[0]);
}

QString shortText(const uint8_t *s) { return Cp1251::decode(shortBytes(s)); }

// Runs the operation; any exception becomes 0 and the thread's last error.
template<typename F>
uint8_t guarded(const char *what, F &&op)
{
    // Cleared before the operation, so it stays empty after success. An operation may also set its
    // own message and return false, as AddListToArchive does.
    lastError.clear();
    try {
        return op() ? 1 : 0;
    } catch (const std::exception &e) {
        lastError = std::string(what) + ": " + e.what();
    } catch (...) {
        lastError = std::string(what) + ": unexpected failure";
    }
    return 0;
}

// Shared by the add and move functions, which differ in recursion, stored names and whether the
// source files are deleted.
uint8_t addSpec(const uint8_t *archiveName, const uint8_t *fileSpec, const uint8_t *password, uint8_t compress,
                bool recurse, orvpack::TStoredDirNames stored, bool move)
{
    const QString archive = shortText(archiveName);
    const QString spec = shortText(fileSpec);
    // The password stays as raw bytes, while the names are decoded to Unicode.
    const QByteArray pwd = shortBytes(password);
    const QList<orvpack::TPackFile> files = orvpack::CollectFiles(spec, recurse, stored);
    orvpack::AddFiles(archive, files, pwd, compress != 0);
    // Runs only after AddFiles has returned; if it throws, no source file is deleted.
    if (move) {
        // Mapped to a local path so it can be compared with diskPath: a pattern that also matches
        // the archive must not delete it.
        const QString archivePath = orvwin::LocalPath(archive.trimmed());
        QStringList failed;
        for (const orvpack::TPackFile &f : files)
            if (f.diskPath != archivePath && !QFile::remove(f.diskPath))
                failed << f.diskPath;
        // Thrown after every file has been tried, so one locked file does not keep the rest. The
        // caller then gets 0 although the archive has been written.
        if (!failed.isEmpty())
            throw orvpack::EPackError(QStringLiteral("archived, but cannot delete %1").arg(failed.join(QStringLiteral(", "))));
    }
    return 1;
}

} // namespace orvpack_cpp

extern "C" {

ORVPACK_API uint8_t ListArchive(const uint8_t *archiveName, char **list)
{
    return orvpack_cpp::guarded("ListArchive", [&] {
        if (!list)
            throw orvpack::EPackError(QStringLiteral("no list variable is given"));
        TStringList names;
        for (const QString &n : orvpack::ListNames(orvpack_cpp::shortText(archiveName)))
            names.Add(n);
        const QByteArray text = Cp1251::encode(names.CommaText());
        // Allocated with malloc because ORVPack_FreeString releases it with free; the extra byte
        // holds the closing zero.
        char *out = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
        if (!out)
            throw orvpack::EPackError(QStringLiteral("out of memory"));
        std::memcpy(out, text.constData(), size_t(text.size()));
        out[text.size()] = 0;
        // The old text is released only once the new one is complete, so a failure above leaves
        // *list usable. The caller must therefore start with null or a text from an earlier call,
        // never an uninitialised pointer.
        std::free(*list);
        *list = out;
        return true;
    });
}

ORVPACK_API uint8_t ExtractArchive(const uint8_t *archiveName, const uint8_t *destDir, const uint8_t *password)
{
    return orvpack_cpp::guarded("ExtractArchive", [&] {
        orvpack::ExtractAll(orvpack_cpp::shortText(archiveName), orvpack_cpp::shortText(destDir),
                            orvpack_cpp::shortBytes(password));
        return true;
    });
}

ORVPACK_API uint8_t MoveFileToArchive(const uint8_t *archiveName, const uint8_t *fileSpec, const uint8_t *password,
                                      uint8_t compress, uint8_t relativePaths)
{
    return orvpack_cpp::guarded("MoveFileToArchive", [&] {
        // The false turns recursion off; the final true deletes the files after archiving.
        return orvpack_cpp::addSpec(archiveName, fileSpec, password, compress, false,
                                    relativePaths ? orvpack::TStoredDirNames::sdRelativeStoreStart
                                                  : orvpack::TStoredDirNames::sdRelative,
                                    true);
    });
}

ORVPACK_API uint8_t AddListToArchive(const uint8_t *archiveName, const uint8_t *listFile, const uint8_t *password,
                                     uint8_t compress)
{
    return orvpack_cpp::guarded("AddListToArchive", [&] {
        QFile f(orvwin::LocalPath(orvpack_cpp::shortText(listFile).trimmed()));
        if (!f.open(QIODevice::ReadOnly)) {
            // Sets the message directly instead of throwing; guarded turns the false into 0 and
            // leaves the text alone.
            orvpack_cpp::lastError = "AddListToArchive: cannot open the list file " + f.fileName().toStdString();
            return false;
        }
        const QString text = Cp1251::decode(f.readAll());
        QList<orvpack::TPackFile> files;
        for (QString line : text.split(QLatin1Char('\n'))) {
            // Also removes the CR left over from CR LF line ends.
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            // Splits at the first "=": "C:\a.txt=docs" gives the file C:\a.txt and the folder
            // docs. Without "=" the whole line is the file and the folder is empty.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString file = eq < 0 ? line : line.left(eq);
            const QString folder = eq < 0 ? QString() : line.mid(eq + 1);
            files += orvpack::CollectFiles(file, false, orvpack::TStoredDirNames::sdCustomFolder, folder);
        }
        // Called once with the files of all lines, so an exception while collecting them comes
        // before the archive is touched.
        orvpack::AddFiles(orvpack_cpp::shortText(archiveName), files, orvpack_cpp::shortBytes(password), compress != 0);
        return true;
    });
}

ORVPACK_API uint8_t AddFileToArchive(const uint8_t *archiveName, const uint8_t *fileSpec, const uint8_t *password,
                                     uint8_t compress, uint8_t relativePaths)
{
    // Stored names are relative to the pattern's folder whatever
    // relativePaths says.
    (void)relativePaths;
    return orvpack_cpp::guarded("AddFileToArchive", [&] {
        // Recursion is on and the source files are kept, the reverse of MoveFileToArchive.
        return orvpack_cpp::addSpec(archiveName, fileSpec, password, compress, true,
                                    orvpack::TStoredDirNames::sdRelative, false);
    });
}

ORVPACK_API void ORVPack_FreeString(char *text) { std::free(text); }

// Points into this thread's lastError, so the caller should copy the text before its next archive
// call, which clears it.
ORVPACK_API const char *ORVPack_LastError(void) { return orvpack_cpp::lastError.c_str(); }

} // extern "C"
