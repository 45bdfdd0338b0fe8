#pragma once
// TIniFile: an INI file read and written the way the Windows private-profile
// functions do it.  Every call reads the file again (nothing is cached) and
// every write goes to the disk at once.  Sections and keys ignore letter
// case; values are trimmed, and a value enclosed in one pair of double
// quotes loses them.  A line without "=" inside a section is a key with an
// empty value; lines starting with ";" are comments.  The bytes are
// Windows-1251 text with CR LF line ends.  The file name is a local path.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

ORV_DECLARE_EXCEPTION(EIniFileException, Exception);

// The lines of a Windows-1251 text file (CR LF or LF between lines; the
// last line break makes no empty line); none when the file cannot be read.
QStringList ReadTextFileLines(const QString &fileName);

class TIniFile
{
public:
    explicit TIniFile(const QString &fileName) : fileName_(fileName) {}

    const QString &FileName() const { return fileName_; }

    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // The value as a whole number (decimal or "$" hexadecimal), else def.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    // A whole number: 0 is false, anything else true; no number gives def.
    bool ReadBool(const QString &section, const QString &ident, bool def) const;

    // Raise EIniFileException "Unable to write to <file>" when the file cannot
    // be written; the file is replaced only once the new text is whole.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    // Keys of the section in file order (empty when the section is missing).
    QStringList ReadSection(const QString &section) const;
    QStringList ReadSections() const;
    // The section's lines as key=value.
    QStringList ReadSectionValues(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

private:
    QString fileName_;
};
