#pragma once
// The values the setup program's forms and steps share for one run: the
// build texts of the running program, the folders of the database folder's
// settings, the client settings file that was read; the release text; and
// two text helpers (a folder's trailing backslash, the plain text of the
// HTML that the drug texts were stored in).

#include <QtCore/QString>

// Filled by InitSetupBuildTexts from the running program's build information.
inline QString SetupBuildVersion; // "major.minor", at most 4 characters
inline QString SetupBuildText;    // "B" + the build number, at most 16 characters
inline QString SetupBuildDate;    // the program file's date, at most 8 characters

// Set by the setup main form when it reads the database folder's settings
// (SetSetupFolders); cleared at the end of the program (ClearSetupFolders).
inline QString SetupPrivateFolder;  // upper-cased
inline QString SetupLocalFolder;    // upper-cased
inline QString SetupDatabaseFolder; // with a trailing "\"
inline QString SetupClientIni;      // the VARNODEX.INI that was read
// [Troubles] AutoNetdir and AutoPrivdir of the database folder's settings (1 = true).
inline bool SetupAutoNetDir = false;
inline bool SetupAutoPrivDir = false;

// Takes the build texts of the running program (GetBuildInfo); a program
// file whose date cannot be read leaves the build text and date empty.
void InitSetupBuildTexts();
// The three folders as the run keeps them: the private and local folders
// upper-cased, the database folder with a trailing "\" (empty stays empty).
void SetSetupFolders(const QString &PrivateFolder, const QString &LocalFolder, const QString &DatabaseFolder);
// Empties the four folder and file texts.
void ClearSetupFolders();

// The program's release text ("7.50.22.R"), from the build information.
QString GetProgramRelease();

// An empty path stays empty; otherwise "\" is appended when the last
// character is not "\".
QString EnsureTrailingBackslash(const QString &Path);

// The plain text of a stored HTML fragment.  Replaced, each everywhere and
// ignoring letter case, in this order: "<SUP>&reg;</SUP>" and "&reg;" by
// "®"; "&amp;" by "&"; "&emsp;" by two blanks; "&nbsp;" by one; the entities
// "&loz;", "&times;" and the table, centring, superscript, subscript,
// italic and bold tags removed; "<P>" and "<br>" by a line break (CR LF);
// "</P>" and "<BR />" removed; "&mdash;" by "—".  Other tags and entities
// stay as they are.
QString HtmlToPlainText(const QString &Text);
