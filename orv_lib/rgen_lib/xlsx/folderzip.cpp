/*
 * Collects full file names and then writes them with libzip into one deflated archive, under names
 * relative to a shared base folder. AddFolder and AddFile only record names, so the files must
 * still exist when SaveToFile runs. A missing file is noted in Errors and the work goes on,
 * whereas a failure in SaveToFile throws. BaseFolder is kept from the first addition until Clear.
 */
#include "orv_lib/rgen_lib/xlsx/folderzip.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <zip.h>

namespace folderzip_cpp {

// The closing slash makes a prefix test stop at a folder boundary: "/a/b/" does not match
// "/a/bc/x".
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString zipErrorText(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace folderzip_cpp

void TorvFolderZip::AddFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    const QString path = folderzip_cpp::withSlash(info.absoluteFilePath());
    // Set before the recursion, so sub-folders find it filled and their files keep the path from
    // the top folder.
    if (BaseFolder.isEmpty())
        BaseFolder = path;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            AddFolder(entry.absoluteFilePath());
        else
            AddFile(entry.absoluteFilePath());
    }
}

void TorvFolderZip::AddFile(const QString &name)
{
    const QFileInfo info(name);
    if (!info.exists() || info.isDir()) {
        Errors << QStringLiteral("File ") + name + QStringLiteral(" not found!");
        return;
    }
    Files << info.absoluteFilePath();
    if (BaseFolder.isEmpty())
        BaseFolder = folderzip_cpp::withSlash(info.absolutePath());
}

void TorvFolderZip::SaveToFile(const QString &zipName) const
{
    using folderzip_cpp::zipErrorText;
    const QByteArray local = QFile::encodeName(zipName);
    int error = 0;
    // Starts from an empty archive whatever the file holds; the disk is not written before
    // zip_close.
    zip_t *archive = zip_open(local.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        // Without an archive there is only the code to turn into a message.
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw EWriteError(QStringLiteral("Cannot create archive \"%1\". %2").arg(zipName, text));
    }
    // Discards the archive before throwing. Callers build the message first, while the archive can
    // still be asked for its error.
    auto fail = [&](const QString &message) {
        zip_discard(archive);
        throw EWriteError(message);
    };
    for (const QString &file : Files) {
        if (!file.startsWith(BaseFolder))
            fail(QStringLiteral("File %1 is outside %2").arg(file, BaseFolder));
        // With the base "/data/rep/", "/data/rep/xl/a.xml" is stored as "xl/a.xml".
        const QByteArray entry = file.mid(BaseFolder.size()).toUtf8();
        zip_source_t *source = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
        if (!source)
            fail(QStringLiteral("Cannot add %1 to \"%2\". %3").arg(file, zipName, zipErrorText(archive)));
        const zip_int64_t index = zip_file_add(archive, entry.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns the source only after a successful add; until then it must be freed
            // here.
            zip_source_free(source);
            fail(QStringLiteral("Cannot add %1 to \"%2\". %3").arg(file, zipName, zipErrorText(archive)));
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(CompressionLevel)) < 0)
            fail(QStringLiteral("Cannot compress %1 in \"%2\". %3").arg(file, zipName, zipErrorText(archive)));
    }
    // The files are read and compressed in this call, so their read errors surface here. A failed
    // close leaves the archive allocated, hence the discard.
    if (zip_close(archive) < 0) {
        const QString text = zipErrorText(archive);
        zip_discard(archive);
        throw EWriteError(QStringLiteral("Cannot write archive \"%1\". %2").arg(zipName, text));
    }
}

void TorvFolderZip::Clear()
{
    // CompressionLevel is a setting and is kept.
    Files.clear();
    Errors.clear();
    BaseFolder.clear();
}
