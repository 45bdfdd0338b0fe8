/*
 * Stores a cell style as its differences from the defaults, and keeps the custom colours in a file
 * of their own. Saving and loading use the same key names and fallback values, so a key left out
 * on saving comes back as the default that caused its omission. The font is measured against
 * defaultFont_, so a style must be loaded with the same reference font it was saved with.
 */
#include "orv_lib/rgen_lib/source/cellstyle.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/rgen_lib/source/modelini.h"

namespace cellstyle_cpp {

const QString kText = QStringLiteral("Text");
const QString kColor = QStringLiteral("Color");
const QString kHorAlignment = QStringLiteral("HorAlignment");
const QString kFont = QStringLiteral("Font");
const QString kCustomColors = QStringLiteral("CustomColors");

} // namespace cellstyle_cpp

TCellStyleInfo::TCellStyleInfo(const TRptFont *defaultFont)
    : Font(defaultFont ? *defaultFont : TRptFont()), defaultFont_(defaultFont)
{
}

void TCellStyleInfo::SaveToIni(TIniFileFake *ini) const
{
    using namespace cellstyle_cpp;
    const QString s = GetSection();
    rgenini::WriteRawIf(ini, s, kText, Text);
    // Only 0xFFFFFF counts as absent, so the member's initial 0 is stored as a real colour.
    rgenini::WriteIntIf(ini, s, kColor, Color, 0xFFFFFF);
    rgenini::WriteIntIf(ini, s, kHorAlignment, HorAlignment, 0);
    WriteFontToIni(ini, rgenini::Sub(s, kFont), Font, defaultFont_ ? *defaultFont_ : TRptFont());
}

void TCellStyleInfo::LoadFromIni(TIniFileFake *ini)
{
    using namespace cellstyle_cpp;
    const QString s = GetSection();
    Text = rgenini::ReadRaw(ini, s, kText);
    Color = rgenini::ReadInt(ini, s, kColor, 0xFFFFFF);
    HorAlignment = rgenini::ReadInt(ini, s, kHorAlignment, 0);
    ReadFontFromIni(ini, rgenini::Sub(s, kFont), Font, defaultFont_ ? *defaultFont_ : TRptFont());
}

QString CustomColorsFileName(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    // An empty folder must not gain a delimiter, which would turn a relative name into one at the
    // root. "C:\app" and "a.ini" give "C:\app\a.ini".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder + fileName;
    return folder + QLatin1Char('\\') + fileName;
}

void LoadCustomColors(const QString &fileName, TStrings &colors)
{
    colors.Clear();
    if (fileName.isEmpty())
        return;
    try {
        TIniFileFake ini(fileName);
        ini.ReadSectionValues(cellstyle_cpp::kCustomColors, &colors);
    } catch (...) {
    }
}

void SaveCustomColors(const QString &fileName, const TStrings &colors)
{
    if (fileName.isEmpty())
        return;
    try {
        TIniFileFake ini(fileName);
        // Erasing first drops colours that are no longer in the list; the loop below only adds or
        // replaces names.
        ini.EraseSection(cellstyle_cpp::kCustomColors);
        for (int i = 0; i < colors.Count(); ++i) {
            const QString line = colors.Get(i);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Lines without "=" or with nothing before it are skipped. Only the first "=" splits,
            // so "ColorA=1=2" stores the value "1=2".
            if (eq > 0)
                ini.WriteString(cellstyle_cpp::kCustomColors, line.left(eq), line.mid(eq + 1));
        }
    } catch (...) {
    }
}
