#include "orv_lib/rgen_lib/settings/inifont.h"

#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <gtest/gtest.h>

namespace test_inifont_cpp {
const QString kSec = QStringLiteral("Report info\\Footer font");
} // namespace test_inifont_cpp

// Stored bits: 1 bold, 2 italic, 4 strike-out, 8 underline; bits beyond them
// are dropped when read.
TEST(RgenIniFont, StyleBits)
{
    struct Case {
        TFontStyles style;
        int bits;
    };
    const Case cases[] = {
        {0, 0},
        {fsBold, 1},
        {fsItalic, 2},
        {fsStrikeOut, 4},
        {fsUnderline, 8},
        {fsBold | fsUnderline, 9},
        {fsItalic | fsStrikeOut, 6},
        {fsBold | fsItalic | fsUnderline | fsStrikeOut, 15},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FontStyleToInt(c.style), c.bits) << c.style;
        EXPECT_EQ(IntToFontStyle(c.bits), c.style) << c.bits;
    }
    EXPECT_EQ(IntToFontStyle(16 | 32 | 1), fsBold);
    EXPECT_EQ(IntToFontStyle(-1), fsBold | fsItalic | fsUnderline | fsStrikeOut);
}

// Only the keys that differ from the reference are written; a key back at
// the reference's value is removed; other keys of the section stay.
TEST(RgenIniFont, WritesDifferencesOnly)
{
    using test_inifont_cpp::kSec;
    rgentest::WithScratchIni([](TIniFileFake *ini) {
        const TRptFont ref;
        WriteFontToIni(ini, kSec, ref, ref);
        EXPECT_FALSE(ini->SectionExists(kSec) && !ini->IsSectionEmpty(kSec));

        TRptFont font;
        font.Name = QStringLiteral(" Times New Roman");
        font.Size = 12;
        font.Color = 255;
        font.Style = fsUnderline;
        ini->WriteString(kSec, QStringLiteral("Charset"), QStringLiteral("204"));
        WriteFontToIni(ini, kSec, font, ref);
        EXPECT_EQ(rgentest::SectionLines(ini, kSec),
                  (QStringList{QStringLiteral("Charset=204"), QStringLiteral("Name= Times New Roman"),
                               QStringLiteral("Size=12"), QStringLiteral("Color=255"), QStringLiteral("Style=8")}));

        TRptFont back;
        back.Name = QStringLiteral("Courier");
        ReadFontFromIni(ini, kSec, back, ref);
        EXPECT_EQ(back, font);

        // Back at the reference in all but the name: only "Name" remains
        // of the font's keys.
        TRptFont again = ref;
        again.Name = font.Name;
        WriteFontToIni(ini, kSec, again, ref);
        EXPECT_EQ(rgentest::SectionLines(ini, kSec),
                  (QStringList{QStringLiteral("Charset=204"), QStringLiteral("Name= Times New Roman")}));

        // A name differing in letter case only is a difference.
        TRptFont lower = ref;
        lower.Name = ref.Name.toLower();
        WriteFontToIni(ini, kSec, lower, ref);
        EXPECT_EQ(ini->ReadString(kSec, QStringLiteral("Name"), QString()), lower.Name);
    });
}

// Missing keys give the default font's values; a style with unknown bits
// keeps the known ones; a colour written as a negative system colour reads
// back.
TEST(RgenIniFont, ReadsWithDefaults)
{
    using test_inifont_cpp::kSec;
    rgentest::WithScratchIni([](TIniFileFake *ini) {
        TRptFont def;
        def.Name = QStringLiteral("Arial");
        def.Size = 9;
        def.Style = fsItalic;

        TRptFont font;
        ReadFontFromIni(ini, kSec, font, def);
        EXPECT_EQ(font, def);

        ini->WriteString(kSec, QStringLiteral("Style"), QStringLiteral("49"));
        ini->WriteString(kSec, QStringLiteral("Size"), QStringLiteral("big"));
        ini->WriteInteger(kSec, QStringLiteral("Color"), clRptWindowText);
        font = TRptFont();
        font.Color = 0;
        ReadFontFromIni(ini, kSec, font, def);
        EXPECT_EQ(font.Style, fsBold);
        EXPECT_EQ(font.Size, 9);
        EXPECT_EQ(font.Color, clRptWindowText);
        EXPECT_EQ(ini->ReadString(kSec, QStringLiteral("Color"), QString()), QStringLiteral("-2147483640"));

        // The font itself as its own default keeps what the section lacks.
        TRptFont self;
        self.Name = QStringLiteral("Verdana");
        ReadFontFromIni(ini, kSec, self, self);
        EXPECT_EQ(self.Name, QStringLiteral("Verdana"));
        EXPECT_EQ(self.Size, 8);
    });
}

// Numbers: written with the locale's separator inside quotes (so kept
// untrimmed), read with either separator; a text that is no number is an
// error naming it.
TEST(RgenIniFont, Numbers)
{
    const QString sec = QStringLiteral("S");
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        rgentest::TLocaleGuard guard;
        FormatSettings().DecimalSeparator = separator;
        FormatSettings().ThousandSeparator = QLatin1Char(' ');
        rgentest::WithScratchIni([&](TIniFileFake *ini) {
            WriteIniFloat(ini, sec, QStringLiteral("a"), 1.5);
            WriteIniFloat(ini, sec, QStringLiteral("b"), 1.0 / 3);
            WriteIniFloat(ini, sec, QStringLiteral("c"), -0.005);
            WriteIniFloat(ini, sec, QStringLiteral("d"), 0);
            EXPECT_EQ(ini->ReadString(sec, QStringLiteral("a"), QString()), QStringLiteral("1") + separator + "5");
            EXPECT_EQ(ini->ReadString(sec, QStringLiteral("b"), QString()),
                      QStringLiteral("0") + separator + "333333333333333");
            EXPECT_EQ(ini->ReadString(sec, QStringLiteral("d"), QString()), QStringLiteral("0"));
            EXPECT_DOUBLE_EQ(ReadIniFloat(ini, sec, QStringLiteral("c"), QStringLiteral("0")), -0.005);

            struct Case {
                const char *text;
                double value;
            };
            const Case cases[] = {{"1.5", 1.5}, {"1,5", 1.5}, {"-2,25", -2.25}, {"3", 3}, {"29.7", 29.7}};
            for (const Case &c : cases) {
                ini->WriteString(sec, QStringLiteral("x"), QString::fromLatin1(c.text));
                EXPECT_DOUBLE_EQ(ReadIniFloat(ini, sec, QStringLiteral("x"), QStringLiteral("0")), c.value)
                    << c.text << " with separator " << QString(separator).toStdString();
            }
            EXPECT_DOUBLE_EQ(ReadIniFloat(ini, sec, QStringLiteral("missing"), QStringLiteral("0")), 0);

            for (const char *bad : {"1.5.2", "1,5,2", "abc", "1.5cm"}) {
                ini->WriteString(sec, QStringLiteral("x"), QString::fromLatin1(bad));
                try {
                    ReadIniFloat(ini, sec, QStringLiteral("x"), QStringLiteral("0"));
                    ADD_FAILURE() << bad << " read as a number";
                } catch (const EConvertError &e) {
                    EXPECT_TRUE(e.Message().contains(QLatin1Char('\'') + QString::fromLatin1(bad) + QLatin1Char('\''))) << e.Message().toStdString();
                }
            }
        });
    }
}
