#pragma once
// The report-link files as a report viewer opens them.  A record editor's
// viewer keeps its settings under "<class>.<button>"; older clients kept
// them under the class name alone.  TRepViewIFile moves such a section to
// the new name at its first lookup, read or write: when the requested name
// begins with the process-wide pattern and a section named with the first
// occurrence of the pattern replaced exists, that section takes the
// requested name (whatever the requested section held is dropped).

#include "orv_lib/common/ini/inifiles.h"

class TRepViewIFile : public TIFile
{
public:
    using TIFile::TIFile;
    TIParams *GetSection(const QString &name) override;
    QString ReadString(const QString &section, const QString &ident, const QString &def) override;
    void WriteString(const QString &section, const QString &ident, const QString &value) override;

    // The process-wide pattern (the new key) and its replacement (the old
    // one); no migration while either is empty.
    static QString &OldNamePattern();
    static QString &OldNameReplacement();

private:
    void migrate(const QString &section);
};

class TRepViewIniFileFake : public TIniFileFake
{
public:
    // Sets the migration texts (both empty unless Pattern and Replacement
    // are given), then opens the file; the first creation in the process
    // also opens the program folder's link files this way, so that their
    // images migrate too.
    TRepViewIniFileFake(const QString &fileName, bool reloadIfChanged, const QString &Pattern = QString(),
                        const QString &Replacement = QString());
};
