/*
 * Converts fonts and floating point numbers to and from the keys of an INI section. A font is
 * stored as its differences from a reference font, so the reader has to supply matching defaults
 * to get the same font back. Styles pass through a pair of mapping functions in both directions,
 * and numbers travel as quoted text whose decimal separator is put right on reading.
 */
#include "orv_lib/rgen_lib/settings/inifont.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace inifont_cpp {

const QString kName = QStringLiteral("Name");
const QString kColor = QStringLiteral("Color");
const QString kSize = QStringLiteral("Size");
const QString kStyle = QStringLiteral("Style");

// These values stand in saved files, so changing one would alter the meaning of styles already
// stored.
enum : int { StoredBold = 1, StoredItalic = 2, StoredStrikeOut = 4, StoredUnderline = 8 };

} // namespace inifont_cpp

// The name of a new font on the Windows clients that share the settings
// files: a font saved by either side with this name is written without
// "Name", and both read it back alike.
QString TRptFont::DefaultName() { return QStringLiteral("MS Sans Serif"); }

// Bits are mapped one by one because the two layouts differ: bold with underline is 1 + 4 = 5 in
// memory and 1 + 8 = 9 when stored.
int FontStyleToInt(TFontStyles style)
{
    int bits = 0;
    if (style & fsBold)
        bits |= inifont_cpp::StoredBold;
    if (style & fsItalic)
        bits |= inifont_cpp::StoredItalic;
    if (style & fsStrikeOut)
        bits |= inifont_cpp::StoredStrikeOut;
    if (style & fsUnderline)
        bits |= inifont_cpp::StoredUnderline;
    return bits;
}

TFontStyles IntToFontStyle(int bits)
{
    TFontStyles style = 0;
    if (bits & inifont_cpp::StoredBold)
        style |= fsBold;
    if (bits & inifont_cpp::StoredItalic)
        style |= fsItalic;
    if (bits & inifont_cpp::StoredStrikeOut)
        style |= fsStrikeOut;
    if (bits & inifont_cpp::StoredUnderline)
        style |= fsUnderline;
    return style;
}

void ReadFontFromIni(TIniFileFake *ini, const QString &section, TRptFont &font, const TRptFont &defaultFont)
{
    // defaultFont may be font itself: take the defaults first.
    const TRptFont def = defaultFont;
    font.Name = ini->ReadString(section, inifont_cpp::kName, def.Name);
    font.Color = ini->ReadInteger(section, inifont_cpp::kColor, def.Color);
    font.Size = ini->ReadInteger(section, inifont_cpp::kSize, def.Size);
    // The default has to be in stored form too, since the result is mapped back whether or not the
    // key exists; passing def.Style itself would swap underline and strike-out.
    font.Style = IntToFontStyle(ini->ReadInteger(section, inifont_cpp::kStyle, FontStyleToInt(def.Style)));
}

void WriteFontToIni(TIniFileFake *ini, const QString &section, const TRptFont &font, const TRptFont &referenceFont)
{
    if (font.Name != referenceFont.Name)
        WriteQuotedString(ini, section, inifont_cpp::kName, font.Name);
    else
        ini->DeleteKey(section, inifont_cpp::kName);
    if (font.Size != referenceFont.Size)
        ini->WriteInteger(section, inifont_cpp::kSize, font.Size);
    else
        ini->DeleteKey(section, inifont_cpp::kSize);
    if (font.Color != referenceFont.Color)
        ini->WriteInteger(section, inifont_cpp::kColor, font.Color);
    else
        ini->DeleteKey(section, inifont_cpp::kColor);
    if (font.Style != referenceFont.Style)
        ini->WriteInteger(section, inifont_cpp::kStyle, FontStyleToInt(font.Style));
    else
        ini->DeleteKey(section, inifont_cpp::kStyle);
}

void WriteQuotedString(TIniFileFake *ini, const QString &section, const QString &key, const QString &value)
{
    ini->WriteString(section, key, QLatin1Char('\'') + value + QLatin1Char('\''));
}

void WriteIniFloat(TIniFileFake *ini, const QString &section, const QString &key, double value)
{
    WriteQuotedString(ini, section, key, FloatToStr(value));
}

double ReadIniFloat(TIniFileFake *ini, const QString &section, const QString &key, const QString &def)
{
    const QString text = ini->ReadString(section, key, def);
    // The separator is fixed in a copy so that the error below quotes the text as it was read. The
    // default takes the same path, so def must be a number itself or a missing key raises.
    QString fixed = text;
    FixDecimalSeparator(fixed);
    double value = 0;
    if (!TryStrToFloat(fixed, value))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"), text));
    return value;
}
