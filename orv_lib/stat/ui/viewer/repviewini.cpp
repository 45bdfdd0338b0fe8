#include "orv_lib/stat/ui/viewer/repviewini.h"

#include "orv_lib/proto/ui/documents/reportlinks.h"

QString &TRepViewIFile::OldNamePattern()
{
    static QString s;
    return s;
}

QString &TRepViewIFile::OldNameReplacement()
{
    static QString s;
    return s;
}

void TRepViewIFile::migrate(const QString &section)
{
    const QString &pattern = OldNamePattern();
    const QString &replacement = OldNameReplacement();
    if (pattern.isEmpty() || replacement.isEmpty() || !section.startsWith(pattern))
        return;
    QString old = section;
    old.replace(old.indexOf(pattern), pattern.size(), replacement);
    if (old == section || !FindSection(old))
        return;
    RenameSection(old, section);
}

TIParams *TRepViewIFile::GetSection(const QString &name)
{
    migrate(name);
    return TIFile::GetSection(name);
}

QString TRepViewIFile::ReadString(const QString &section, const QString &ident, const QString &def)
{
    migrate(section);
    return TIFile::ReadString(section, ident, def);
}

void TRepViewIFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    migrate(section);
    TIFile::WriteString(section, ident, value);
}

namespace repviewini_cpp {

TIFile *makeFile(const QString &fileName) { return new TRepViewIFile(fileName); }

} // namespace repviewini_cpp

TRepViewIniFileFake::TRepViewIniFileFake(const QString &fileName, bool reloadIfChanged, const QString &Pattern,
                                         const QString &Replacement)
    : TIniFileFake(
          [&] {
              TRepViewIFile::OldNamePattern() = Pattern;
              TRepViewIFile::OldNameReplacement() = Replacement;
              static bool linkFilesLoaded = false;
              if (!linkFilesLoaded) {
                  linkFilesLoaded = true;
                  for (bool batch : {false, true}) {
                      QString name;
                      GetLinkRepIniName(batch, false, name);
                      TRepViewIniFileFake link(name, false, Pattern, Replacement);
                      link.GetIFile();
                  }
              }
              return fileName;
          }(),
          reloadIfChanged, &repviewini_cpp::makeFile)
{
    GetIFile();
}
