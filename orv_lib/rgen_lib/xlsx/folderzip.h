#pragma once
// Zips a folder tree into one archive, every file deflated, named by its
// path relative to the base folder with "/" between the parts.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TorvFolderZip
{
public:
    QString BaseFolder;       // with a trailing "/"
    QStringList Files;        // full names, in the order they are added
    QStringList Errors;       // "File <name> not found!"
    int CompressionLevel = 6;

    // Every file of the folder and its sub-folders (entries in name order,
    // sub-folders recursively where they stand); nothing when the folder
    // does not exist.  The first folder or file added sets BaseFolder.
    void AddFolder(const QString &folder);
    void AddFile(const QString &name);
    // Writes the archive (replacing a file of that name); raises
    // EWriteError when it cannot be written or a file has no name below
    // BaseFolder.  A failed archive leaves any earlier file of that
    // name as it was.
    void SaveToFile(const QString &zipName) const;
    void Clear();
};
