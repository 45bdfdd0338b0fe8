#pragma once
// Fonts, numbers and quoted texts as the report layer's settings objects keep
// them in INI sections (through TIniFileFake, so that the files stay those
// the Windows programs of the installation read and write).
//
// A font is a section of its own holding only the keys "Name", "Color",
// "Size" and "Style" in which it differs from a reference font (normally a
// newly created font).  "Style" is an integer of the bits 1 bold, 2 italic,
// 4 strike-out and 8 underline; note that the stored bits of strike-out and
// underline are the other way round from TFontStyle's.

#include <QtCore/QString>

class TIniFileFake;

// A colour value as the settings keep it: 0x00BBGGRR, or a system colour
// with the high bit set.
using TRptColor = qint32;
// The system colour of window text, the colour of a new font (named apart
// from the grid's TColor constant, which the report windows see as well).
inline constexpr TRptColor clRptWindowText = static_cast<TRptColor>(0x80000008u);

// Style flags of a font (not the stored bits: see FontStyleToInt).
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;

// A font of the report layer.  A default-constructed font is a newly created
// one: the platform's name, size 8, the window-text colour, no style.
struct TRptFont {
    static QString DefaultName();
    QString Name = DefaultName();
    int Size = 8;
    TRptColor Color = clRptWindowText;
    TFontStyles Style = 0;

    bool operator==(const TRptFont &o) const
    {
        return Name == o.Name && Size == o.Size && Color == o.Color && Style == o.Style;
    }
    bool operator!=(const TRptFont &o) const { return !(*this == o); }
};

// Stored style bits: 1 bold, 2 italic, 4 strike-out, 8 underline.
int FontStyleToInt(TFontStyles style);
// The inverse; bits above 8 are ignored.
TFontStyles IntToFontStyle(int bits);

// Each key of section in turn, its default that of defaultFont: "Name",
// "Color", "Size", "Style".
void ReadFontFromIni(TIniFileFake *ini, const QString &section, TRptFont &font, const TRptFont &defaultFont);
// Writes the keys in which font differs from referenceFont (names compared
// exactly) and removes those in which it does not, so that a key from an
// earlier save never outlives the difference it recorded.  Other keys of the
// section stay.
void WriteFontToIni(TIniFileFake *ini, const QString &section, const TRptFont &font, const TRptFont &referenceFont);

// Writes "'" + value + "'": the INI engine keeps the text untrimmed and
// without the quotes.
void WriteQuotedString(TIniFileFake *ini, const QString &section, const QString &key, const QString &value);

// A number as quoted text: the general format with up to 15 significant
// digits and the locale's decimal separator.
void WriteIniFloat(TIniFileFake *ini, const QString &section, const QString &key, double value);
// A number stored as text (def when the key is missing), read with "." or
// "," whatever the locale's separator; a text that is no number raises
// EConvertError naming the text.
double ReadIniFloat(TIniFileFake *ini, const QString &section, const QString &key, const QString &def);
