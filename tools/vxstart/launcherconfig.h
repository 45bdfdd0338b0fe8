#pragma once
// The launcher's configuration files in the upgrade folder and what their
// masks match: UpgradeGroups.ini (computers to configuration files), the
// upgrade configuration (UpgradeFileList.cfg and the like: mask lines, or
// sections SimpleUpgrades and Items) and DeleteFileList.cfg (masks of files
// to delete in the work folder).
//
// A mask is a file name in which "*" stands for any run of characters (dots
// included), "?" for any one character and every other character for itself,
// letter case ignored; "*.*" takes every name, also one without a dot.  A
// mask made only of wildcards, dots and blanks names no file of its own:
// whatever its spelling ("*", "**", "?*", "*.**", "*.*"), it takes every
// name or every name of a shape, and the delete list refuses it in the work
// folder itself (in a subfolder it empties that subfolder, as asked).

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The file name of a Windows path ("\\" or "/" between folders), and its
// folder with the last separator kept ("" when the path names no folder).
QString WindowsFileName(const QString &windowsPath);
QString WindowsFolderOf(const QString &windowsPath);
bool MaskMatches(const QString &mask, const QString &name);
// True when the mask holds nothing but "*", "?", "." and blanks.
bool IsWildcardOnlyMask(const QString &mask);

// The group of UpgradeGroups.ini (the file name between "[" and "]") under
// which the computer is listed, trimmed; empty when it is not listed or the
// file is missing.
QString FindUpgradeGroup(const QString &groupsFile, const QString &computer);

// One item of an upgrade configuration with sections.
struct TUpgradeItem {
    QString Key;
    QString File;        // relative to the upgrade folder
    QString DestPath;    // as written
    QStringList Actions; // "copy" or program;parameters, in number order
};

struct TUpgradeConfig {
    bool Sections = false;
    // Without sections: every line of the file; with sections: the keys of
    // SimpleUpgrades.
    QStringList Masks;
    // The keys of Items that have a section of their own, in file order.
    QList<TUpgradeItem> Items;
};
TUpgradeConfig ReadUpgradeConfig(const QString &fileName);

// Bare names of the files that the mask (a Windows path, relative to the
// upgrade folder or to the work folder) matches, letter case ignored.
QStringList SearchFiles(const QString &mask, bool inUpgradeFolder);
QString NormalizeSubfolder(const QString &text);
QString ReplaceWindirMacro(const QString &text);
QString NormalizeDestPath(const QString &path);

// Applies the upgrade folder's DeleteFileList.cfg to the work folder: each
// mask deletes the matching files of its folder when that folder, links
// resolved, lies in the work folder, and a wildcard-only mask is refused in
// the work folder itself.  Refusals are logged.
void DeleteByDeleteFileListCfg();
