#pragma once
// A cell style of a generated report (the report title, the data footer,
// the report parameters block): a fixed text, a fill colour, a horizontal
// alignment and a font, kept in one INI section.  And the user's custom
// colours of the colour dialog, kept in the program folder's
// "ColorsSchema.ini".

#include "orv_lib/rgen_lib/settings/inifont.h"
#include "orv_lib/rgen_lib/settings/storedini.h"

class TStrings;

class TCellStyleInfo : public TStoredInIniObject
{
public:
    // defaultFont: the reference of the stored font (not owned; it must
    // outlive the style); the font starts as a copy of it.
    explicit TCellStyleInfo(const TRptFont *defaultFont);

    const TRptFont *DefaultFont() const { return defaultFont_; }
    void SetDefaultFont(const TRptFont *font) { defaultFont_ = font; }
    QString Text;
    TRptColor Color = 0; // its users set 0xFFFFFF (no fill) or load it
    TRptFont Font;
    int HorAlignment = 0; // 0 left, 1 centre, 2 right

    // "Text" (quoted) when not empty, "Color" when not 0xFFFFFF,
    // "HorAlignment" when not 0, each removed when back at its default;
    // the font's differences in the section's subsection "Font".
    void SaveToIni(TIniFileFake *ini) const override;
    void LoadFromIni(TIniFileFake *ini) override;

private:
    const TRptFont *defaultFont_;
};

// The custom colours file: folder and file name joined by one path
// delimiter; empty when fileName is.
QString CustomColorsFileName(const QString &folder, const QString &fileName = QStringLiteral("ColorsSchema.ini"));
// The name=value lines of its section "CustomColors" (ColorA=FFFFFF ...)
// replace the list's; any failure leaves the list empty and is otherwise
// ignored.
void LoadCustomColors(const QString &fileName, TStrings &colors);
// The section is erased and every name=value line of the list written
// back; any failure is ignored.
void SaveCustomColors(const QString &fileName, const TStrings &colors);
