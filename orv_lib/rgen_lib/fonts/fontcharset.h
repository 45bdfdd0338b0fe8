#pragma once
// Fonts that the report workbooks store with the default character set
// instead of the interface language's: the section
// "SPECIAL_FONT_CHARSET_<language code>" of the current settings file lists
// their names as its values (the keys do not matter).
//
// Character sets are the workbook files' numbers (1 the default character
// set, 204 Cyrillic ...); the model keeps them as numbers since the files
// store them.

#include <QtCore/QString>

// The default character set.
inline constexpr int DEFAULT_CHARSET = 1;

// The section of the special fonts under the interface language: the
// language codes "ERR", "FRA", "RUS", "ENG" and "???" in the order of
// TInternationalLang.
QString SpecialFontCharsetSection();

// DEFAULT_CHARSET when the font is listed in the special section, else
// defaultCharset.  The answer is kept per font name (without regard to
// case) for the life of the process.
int FontCharset(const QString &fontName, int defaultCharset);
