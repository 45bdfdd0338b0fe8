#pragma once
// The registration of the report file type ("faultlens /REG").
//
// The current user's Explorer keys of ".erf" go into the registry:
//   Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.erf
//     Application = <program file name>
//   ...\.erf\OpenWithList
//     <letter> = <program file name>, MRUList = the letters, most recent first
// and the file class becomes the desktop's own association:
//   $XDG_DATA_HOME/mime/packages/x-erf-report.xml   (application/x-erf-report, *.erf)
//   $XDG_DATA_HOME/applications/faultlens.desktop   (opens "<program> %f")
//   $XDG_CONFIG_HOME/mimeapps.list                  [Default Applications]
// then update-mime-database on the user's mime folder when it is installed.
// A file is written only when its content changes, so a second run changes
// nothing.

#include <QtCore/QList>
#include <QtCore/QString>

class TRegistry;

// The MIME type of the report files and the desktop entry's name.
QString ErfMimeType();
QString ErfDesktopFileName();

// One value of the open-with key as read.
struct TOpenWithValue {
    QString Name;
    QString Data;
};

// What the open-with list becomes.
struct TOpenWithUpdate {
    QString Letter;           // the program's letter
    bool WriteLetter = false; // a new letter: written with the program's name
    QString MRUList;          // the new MRUList
};

// The open-with list rule: a value named by one letter "a" to "z" whose
// data, trimmed, is the program's name (letter case counts) gives the
// program its letter; otherwise the new letter follows the highest letter
// (it is "a" itself when the key holds no value at all).  When "z" is taken
// no letter after it is made up: the oldest letter of MRUList is reused.
// MRUList becomes the program's letter and the old list without it.
TOpenWithUpdate OpenWithListUpdate(const QList<TOpenWithValue> &Values, const QString &MRUList,
                                   const QString &ExeName);

// Applies the rule to the open key of Reg (the OpenWithList key).
// Raises ERegistryException when a value cannot be written.
void RegisterOpenWithList(TRegistry &Reg, const QString &ExeName);

// The desktop entry's Exec line for a program path: the path quoted as a
// desktop entry needs it, then " %f".
QString DesktopExecLine(const QString &ExePath);
// mimeapps.list's text with the default of MimeType set to DesktopFile
// (the section made when missing; other lines kept).
QString MimeAppsWithDefault(const QString &Text, const QString &MimeType, const QString &DesktopFile);

// The whole registration for the program ExePath, in this order: the
// registry values, the open-with list, the mime package, the desktop entry,
// the default application, update-mime-database.  The first failure stops
// it silently (false); true when every step was done.
bool RegisterErfFileType(const QString &ExePath);
