/*
 * Checks how a page setup holds its values, when it counts as default, how it is saved to and
 * loaded from INI sections, and which footer codes it builds. Describe flattens a setup into one
 * string so that two can be compared at once, and FillOffDefault supplies a setup with many values
 * changed. Tests of keys and values work on a scratch INI image; those about exact bytes and
 * picture files use a file in a temporary directory and must make the INI cache forget it
 * afterwards. The order of reading and writing keys matters for partial loads and for the byte
 * comparison.
 */
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_pageinfo_cpp {

const QString kSec = QStringLiteral("Report info");
// The font has a section of its own, named after the page setup's section, so the two constants
// must change together.
const QString kFontSec = QStringLiteral("Report info\\Footer font");

// Every value of a page setup, with or without the printer name and
// IsDefault (which a load does not carry).
QString Describe(const TReportPageInfo &p, bool all = true)
{
    // Numbers are turned into text with six significant digits, so smaller differences go
    // unnoticed. The section name is not included.
    QStringList out;
    out << p.FooterText() << QString::number(p.FootingStyle()) << QString::number(p.LeftMargin())
        << QString::number(p.RightMargin()) << QString::number(p.TopMargin()) << QString::number(p.BottomMargin())
        << QString::number(p.FooterOffset()) << p.PageText() << p.PageFormatType()
        << (all ? p.PrinterName() + QString::number(p.IsDefault()) : QString())
        << QString::number(p.Landscape()) << QString::number(p.NonPageBreak()) << p.ExportFileName
        << QString::number(p.AskForFileName) << QString::number(p.FooterOnLastPageOnly)
        << QString::number(p.PageHeight()) << QString::number(p.PageWidth()) << p.WaterMarkText()
        << p.FooterFont().Name << QString::number(p.FooterFont().Size) << QString::number(p.FooterFont().Color)
        << QString::number(p.FooterFont().Style);
    // Pictures follow in list order, so a different count or order also makes two descriptions
    // differ.
    for (int i = 0; i < p.GetImageCount(); ++i) {
        const TImageInfo *im = p.GetImage(i);
        out << QStringLiteral("img") << QString::number(im->Background) << QString::number(im->Height)
            << QString::number(im->Width) << QString::number(im->Left) << QString::number(im->Top) << im->FileName
            << QString::number(im->OnlyOnFirstPage);
    }
    return out.join(QLatin1Char('|'));
}

TImageInfo *Image(const QString &file, double height, bool background, bool firstOnly)
{
    // Handed over to a page setup through AddImage; the tests do not delete it themselves.
    auto *im = new TImageInfo;
    im->FileName = file;
    im->Height = height;
    im->Width = 4;
    im->Left = 0.25;
    im->Top = 1;
    im->Background = background;
    im->OnlyOnFirstPage = firstOnly;
    return im;
}

// The page setup of the section fixture.
void FillOffDefault(TReportPageInfo &p)
{
    // SectionBytes compares the saved form of these values with a fixture file, so a change here
    // needs the same change there.
    TRptFont font;
    font.Name = QStringLiteral("Arial");
    font.Size = 10;
    font.Style = fsBold | fsUnderline;
    p.SetFooterFont(font);
    // Cyrillic text makes the byte comparison cover the Windows-1251 encoding as well.
    p.SetFooterText(QStringLiteral("Итого: стр."));
    p.SetFootingStyle(fpPageNumbers | fpFootText);
    p.FooterOnLastPageOnly = true;
    p.SetLeftMargin(1.5);
    p.SetRightMargin(1);
    p.SetTopMargin(2.25);
    p.SetBottomMargin(0);
    p.SetFooterOffset(0.5);
    p.SetPageText(QStringLiteral("Стр."));
    p.SetPageFormatType(QStringLiteral("A4"));
    // The blanks at both ends are deliberate: they must survive being written to the INI image.
    p.SetPrinterName(QStringLiteral(" Office printer "));
    p.SetLandscape(true);
    p.SetNonPageBreak(false);
    p.ExportFileName = QStringLiteral("отчёт.xls");
    p.AskForFileName = true;
    p.SetPageHeight(29.7);
    p.SetPageWidth(21);
    p.SetWaterMarkText(QStringLiteral("Копия"));
    // The path is not expected to exist where the tests run; SectionBytes counts on the entry
    // being dropped when loaded from disk.
    p.AddImage(Image(QStringLiteral("C:\\Pictures\\logo.bmp"), 2.5, false, true));
}

} // namespace test_pageinfo_cpp

TEST(RgenPageInfo, NewPageSetup)
{
    TReportPageInfo p;
    EXPECT_TRUE(p.IsDefault());
    EXPECT_EQ(p.FooterFont().Name, QStringLiteral("Arial"));
    EXPECT_EQ(p.FooterFont().Size, TRptFont().Size);
    EXPECT_EQ(p.GetImageCount(), 0);
    // An empty Section falls back to this name; a name that is set takes precedence, as checked
    // next.
    EXPECT_EQ(p.GetSection(), QStringLiteral("default_ini_section_name"));
    p.Section = test_pageinfo_cpp::kSec;
    EXPECT_EQ(p.GetSection(), test_pageinfo_cpp::kSec);

    p.SetPageWidth(21);
    p.SetPageHeight(29.7);
    EXPECT_DOUBLE_EQ(p.GetOrientedPageWidth(), 21);
    p.SetLandscape(true);
    // Only the oriented getters swap the sides; the width and height set above stay 21 and 29.7.
    EXPECT_DOUBLE_EQ(p.GetOrientedPageWidth(), 29.7);
    EXPECT_DOUBLE_EQ(p.GetOrientedPageHeight(), 21);

    auto *a = new TImageInfo;
    auto *b = new TImageInfo;
    p.AddImage(a);
    p.AddImage(b);
    // Removal goes by pointer, not by index. The pointer is not used afterwards, and the remaining
    // picture moves up to index 0.
    p.RemoveImage(a);
    ASSERT_EQ(p.GetImageCount(), 1);
    EXPECT_EQ(p.GetImage(0), b);
}

// Setters clear IsDefault, also with the value already held; the
// watermark's and the plain values do not.
TEST(RgenPageInfo, SettersClearIsDefault)
{
    // The values passed are those a new setup already has (0, empty, false, its own font), so the
    // call itself must clear the flag, not a difference in value.
    const std::vector<std::pair<const char *, std::function<void(TReportPageInfo &)>>> setters = {
        {"LeftMargin", [](TReportPageInfo &p) { p.SetLeftMargin(p.LeftMargin()); }},
        {"RightMargin", [](TReportPageInfo &p) { p.SetRightMargin(0); }},
        {"TopMargin", [](TReportPageInfo &p) { p.SetTopMargin(0); }},
        {"BottomMargin", [](TReportPageInfo &p) { p.SetBottomMargin(0); }},
        {"FooterOffset", [](TReportPageInfo &p) { p.SetFooterOffset(0); }},
        {"FooterText", [](TReportPageInfo &p) { p.SetFooterText(QString()); }},
        {"FootingStyle", [](TReportPageInfo &p) { p.SetFootingStyle(0); }},
        {"Landscape", [](TReportPageInfo &p) { p.SetLandscape(false); }},
        {"NonPageBreak", [](TReportPageInfo &p) { p.SetNonPageBreak(false); }},
        {"PageFormatType", [](TReportPageInfo &p) { p.SetPageFormatType(QString()); }},
        {"PageHeight", [](TReportPageInfo &p) { p.SetPageHeight(0); }},
        {"PageWidth", [](TReportPageInfo &p) { p.SetPageWidth(0); }},
        {"PageText", [](TReportPageInfo &p) { p.SetPageText(QString()); }},
        {"PrinterName", [](TReportPageInfo &p) { p.SetPrinterName(QString()); }},
        {"FooterFont", [](TReportPageInfo &p) { p.SetFooterFont(p.FooterFont()); }},
    };
    for (const auto &[name, set] : setters) {
        // A new object for each setter; on a shared one the first setter would clear the flag for
        // all that follow.
        TReportPageInfo p;
        set(p);
        EXPECT_FALSE(p.IsDefault()) << name;
    }
    TReportPageInfo p;
    p.SetWaterMarkText(QStringLiteral("Копия"));
    p.ExportFileName = QStringLiteral("a.xls");
    p.AskForFileName = true;
    p.FooterOnLastPageOnly = true;
    // None of the four assignments above touches the flag, although the values are no longer those
    // of a new setup.
    EXPECT_TRUE(p.IsDefault());

    // A font equal but for the letter case of its name is not taken.
    TRptFont font = p.FooterFont();
    font.Name = QStringLiteral("ARIAL");
    p.SetFooterFont(font);
    // The comparison ignores letter case, so the old font stays, spelling included.
    EXPECT_EQ(p.FooterFont().Name, QStringLiteral("Arial"));
    font.Size = 14;
    p.SetFooterFont(font);
    // Once the size differs, the whole font is taken over, and the new spelling of the name comes
    // with it.
    EXPECT_EQ(p.FooterFont().Name, QStringLiteral("ARIAL"));
    EXPECT_EQ(p.FooterFont().Size, 14);
}

// A save and a load give back every value but the printer name, at default
// and off default, whichever decimal separator the locale has.
TEST(RgenPageInfo, RoundTrip)
{
    using namespace test_pageinfo_cpp;
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        for (const bool offDefault : {false, true}) {
            SCOPED_TRACE(std::string("separator ") + char(separator.unicode()) + (offDefault ? ", off default" : ""));
            // Created before the separator is changed, so each round puts the original locale
            // values back.
            rgentest::TLocaleGuard guard;
            FormatSettings().DecimalSeparator = separator;
            TReportPageInfo p;
            if (offDefault)
                FillOffDefault(p);
            // Starts out filled with a printer, a margin and a picture, so a value that the load
            // fails to reset would show up in the comparison.
            TReportPageInfo r;
            r.SetPrinterName(QStringLiteral("other"));
            r.SetLeftMargin(7);
            r.AddImage(new TImageInfo);
            // Saving and loading share one operation, because the scratch image is gone once it
            // ends.
            rgentest::WithScratchIni([&](TIniFileFake *ini) {
                p.SaveToIni(ini);
                r.LoadFromIni(ini);
                if (offDefault) {
                    // Shows that the number was really written with the separator under test, for
                    // instance "2,25", and not in one fixed form.
                    EXPECT_EQ(ini->ReadString(p.GetSection(), QStringLiteral("Top margin"), QString()),
                              QStringLiteral("2") + separator + "25");
                }
            });
            // The load works the flag out again: the target had lost it through the setters above,
            // yet regains it when the saved setup was at default.
            EXPECT_EQ(r.IsDefault(), !offDefault);
            // Neither the name from before the load nor the one in the section remains.
            EXPECT_TRUE(r.PrinterName().isEmpty());
            EXPECT_EQ(Describe(r, false), Describe(p, false));
            // IsEqual does look at the printer name. Off default that is the one difference left;
            // at default both names are empty.
            EXPECT_EQ(r.IsEqual(p), !offDefault);
            r.SetPrinterName(p.PrinterName());
            // Setting the name has just cleared IsDefault on this side, so at default the two
            // flags differ and the setups still count as equal.
            EXPECT_TRUE(r.IsEqual(p));
            EXPECT_TRUE(r.LastEqual);
            if (offDefault) {
                // Pictures are compared by their contents: Top changes from 1 to 3 and nothing
                // else does.
                r.GetImage(0)->Top = 3;
                EXPECT_FALSE(r.IsEqual(p));
            }
        }
    }
}

// IsDefault after loading a section that holds one key.
TEST(RgenPageInfo, IsDefaultAfterLoad)
{
    using namespace test_pageinfo_cpp;
    struct Case {
        QString section;
        const char *key;
        QString value;
        bool isDefault;
    };
    // Page sizes under 0.01 either way count as zero, so 0.005 and -0.009 keep the default and
    // 0.01 does not. The left margin has no such tolerance. Watermark, printer name, picture
    // count, font style and the letter case of the font name do not affect the flag.
    const Case cases[] = {
        {kSec, "Page height", QStringLiteral("0.005"), true},
        {kSec, "Page width", QStringLiteral("-0,009"), true},
        {kSec, "Page width", QStringLiteral("0.01"), false},
        {kSec, "Left margin", QStringLiteral("0.005"), false},
        {kSec, "Footer offset", QStringLiteral("0,1"), false},
        {kSec, "Foot text", QStringLiteral("x"), false},
        {kSec, "Page text", QStringLiteral("p"), false},
        {kSec, "Footing style", QStringLiteral("2"), false},
        {kSec, "Footing style", QStringLiteral("16"), true},
        {kSec, "FooterOnLastPageOnly", QStringLiteral("1"), false},
        {kSec, "NonPageBreak", QStringLiteral("1"), false},
        {kSec, "Export file name", QStringLiteral("a.xls"), false},
        {kSec, "AskForFileName", QStringLiteral("1"), false},
        {kSec, "Landscape", QStringLiteral("1"), false},
        {kSec, "Page format type", QStringLiteral("A4"), false},
        {kSec, "WaterMarkText", QStringLiteral("w"), true},
        {kSec, "Printer name", QStringLiteral("P"), true},
        {kSec, "ImageCount", QStringLiteral("0"), true},
        {kFontSec, "Style", QStringLiteral("1"), true},
        {kFontSec, "Name", QStringLiteral("ARIAL"), true},
        {kFontSec, "Name", QStringLiteral("Tahoma"), false},
        {kFontSec, "Size", QStringLiteral("12"), false},
        {kFontSec, "Color", QStringLiteral("255"), false},
    };
    for (const Case &c : cases) {
        TReportPageInfo p;
        p.Section = kSec;
        // Clears the flag beforehand, so a true result can only come from the load. It also has to
        // be reset, as no case supplies a margin of 3.
        p.SetLeftMargin(3);
        rgentest::WithScratchIni([&](TIniFileFake *ini) {
            ini->WriteString(c.section, QString::fromLatin1(c.key), c.value);
            p.LoadFromIni(ini);
        });
        EXPECT_EQ(p.IsDefault(), c.isDefault) << c.key << "=" << c.value.toStdString();
    }
}

// A section without keys resets every value but the footer font.
TEST(RgenPageInfo, EmptySectionResets)
{
    using namespace test_pageinfo_cpp;
    TReportPageInfo p;
    FillOffDefault(p);
    // Kept for the comparison, because keys absent from the font section leave the current footer
    // font as it is.
    const TRptFont font = p.FooterFont();
    rgentest::WithScratchIni([&](TIniFileFake *ini) { p.LoadFromIni(ini); });
    TReportPageInfo fresh;
    fresh.SetFooterFont(font);
    // Printer name and flag are left out: setting the font has cleared the flag of the fresh
    // setup. Both are checked separately below.
    EXPECT_EQ(Describe(p, false), Describe(fresh, false));
    EXPECT_TRUE(p.PrinterName().isEmpty());
    // True even though the font that stayed is not the one of a new setup; a font the section does
    // not change does not count against the default.
    EXPECT_TRUE(p.IsDefault());
}

// A number that reads with neither separator fails the load with the
// conversion error naming the text; values read before it stay.
TEST(RgenPageInfo, MalformedNumber)
{
    using namespace test_pageinfo_cpp;
    TReportPageInfo p;
    p.Section = kSec;
    // A marker: if the load got as far as the top margin, this 4 would become 3.
    p.SetTopMargin(4);
    rgentest::WithScratchIni([&](TIniFileFake *ini) {
        ini->WriteString(kSec, QStringLiteral("Foot text"), QStringLiteral("T"));
        ini->WriteString(kSec, QStringLiteral("Bottom margin"), QStringLiteral("2,5"));
        // The comma alone would be accepted, as the bottom margin shows; the unit after the number
        // is what makes it unreadable.
        ini->WriteString(kSec, QStringLiteral("Left margin"), QStringLiteral("1,5cm"));
        ini->WriteString(kSec, QStringLiteral("Top margin"), QStringLiteral("3"));
        // The exception is caught inside the operation, so the scratch image is finished in the
        // normal way.
        try {
            p.LoadFromIni(ini);
            ADD_FAILURE() << "loaded";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'1,5cm' is not a valid floating point value"));
        }
    });
    EXPECT_EQ(p.FooterText(), QStringLiteral("T"));
    // The bottom margin is read before the left one and the top margin after it. The failed load
    // therefore leaves a mixture: 2.5 from the section and 4 from before.
    EXPECT_DOUBLE_EQ(p.BottomMargin(), 2.5);
    EXPECT_DOUBLE_EQ(p.TopMargin(), 4);
}

// The printer name is written but never read back; Assign copies it and
// IsDefault from a page setup source.
TEST(RgenPageInfo, AssignCarriesPrinterName)
{
    using namespace test_pageinfo_cpp;
    TReportPageInfo source;
    FillOffDefault(source);
    rgentest::WithScratchIni([&](TIniFileFake *ini) {
        source.SaveToIni(ini);
        // Checks the written text, blanks included, since a load would not bring this key back.
        EXPECT_EQ(ini->ReadString(source.GetSection(), QStringLiteral("Printer name"), QString()),
                  QStringLiteral(" Office printer "));
    });
    TReportPageInfo copy;
    copy.Assign(source);
    // The full description this time, with printer name and flag, which an INI round trip would
    // not carry over.
    EXPECT_EQ(Describe(copy), Describe(source));

    // IsDefault follows the source even where the values would say
    // otherwise.
    TReportPageInfo plain;
    // Puts in the value a new setup already has, so only the flag tells this object from a fresh
    // one.
    plain.SetLeftMargin(0);
    TReportPageInfo target;
    target.Assign(plain);
    // A flag worked out from the values would be true here; it has to be copied.
    EXPECT_FALSE(target.IsDefault());
    EXPECT_TRUE(target.PrinterName().isEmpty());

    // Between page setups kept in different sections; each keeps its own.
    source.Section = QStringLiteral("Report info");
    TReportPageInfo other;
    other.Assign(source);
    EXPECT_EQ(Describe(other), Describe(source));
    // Section is not part of what Assign copies, so a copy does not start saving over the section
    // of its source.
    EXPECT_EQ(other.Section, QString());
    EXPECT_EQ(source.Section, QStringLiteral("Report info"));
}

// Section names are kept and put back, also after a failed load.
TEST(RgenPageInfo, SectionOfOneCall)
{
    using namespace test_pageinfo_cpp;
    TReportPageInfo p;
    p.SetLeftMargin(1);
    rgentest::WithScratchIni([&](TIniFileFake *ini) {
        p.SaveToIniSection(ini, QStringLiteral("Other"));
        // The other section name applies to that one call; the empty name is back afterwards.
        EXPECT_EQ(p.Section, QString());
        EXPECT_EQ(ini->ReadString(QStringLiteral("Other"), QStringLiteral("Left margin"), QString()),
                  QStringLiteral("1"));
        // Nothing may end up under the fallback name while another section was asked for.
        EXPECT_FALSE(ini->SectionExists(p.GetDefaultSection()));
        ini->WriteString(QStringLiteral("Other"), QStringLiteral("Page width"), QStringLiteral("wide"));
        p.Section = kSec;
        EXPECT_THROW(p.LoadFromIniSection(ini, QStringLiteral("Other")), EConvertError);
        // The name has to be put back on the way out of the exception too, or the next save would
        // go to "Other".
        EXPECT_EQ(p.Section, kSec);
    });
}

// The footer codes for each combination of the parts and font styles.
TEST(RgenPageInfo, FooterCodes)
{
    // Dates and times are formatted by the process's locale values, so they are fixed for this
    // test and restored at its end.
    rgentest::TLocaleGuard guard;
    FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    FormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
    FormatSettings().DateSeparator = QLatin1Char('.');
    FormatSettings().TimeSeparator = QLatin1Char(':');
    const TDateTime now = EncodeDateTime(2026, 3, 5, 14, 7, 9, 0);

    // Each footer part starts with this: the font name in quotes, the size, a blank, then one
    // letter for each style.
    const QString bold = QStringLiteral("&\"Arial\"&10 &B");
    struct Case {
        int parts;
        TFontStyles style;
        QString codes;
    };
    // Left holds the footer text, centre the page numbers, right the date and time. The font
    // prefix is repeated for each part, and style letters come in the order B, I, U, S. The blanks
    // are part of the expected text: the right part brings one in front of "&R", while "&C"
    // follows the left text directly.
    const Case cases[] = {
        {0, fsBold, QString()},
        {fpPageNumbers, fsBold, QStringLiteral("&C ") + bold + QStringLiteral("Стр. &P/&N")},
        {fpDate, fsBold, QStringLiteral(" &R ") + bold + QStringLiteral("05.03.2026")},
        {fpTime, fsBold, QStringLiteral(" &R ") + bold + QStringLiteral("14:07:09")},
        {fpDate | fpTime, fsBold, QStringLiteral(" &R ") + bold + QStringLiteral("05.03.2026 14:07:09")},
        {fpPageNumbers | fpTime, fsBold,
         QStringLiteral("&C ") + bold + QStringLiteral("Стр. &P/&N &R ") + bold + QStringLiteral("14:07:09")},
        {fpFootText, fsBold, QStringLiteral("&L ") + bold + QStringLiteral("Итого")},
        {fpFootText | fpDate, fsBold,
         QStringLiteral("&L ") + bold + QStringLiteral("Итого &R ") + bold + QStringLiteral("05.03.2026")},
        {fpFootText | fpPageNumbers | fpDate | fpTime, fsBold,
         QStringLiteral("&L ") + bold + QStringLiteral("Итого&C ") + bold + QStringLiteral("Стр. &P/&N &R ") + bold
             + QStringLiteral("05.03.2026 14:07:09")},
        {fpPageNumbers, 0, QStringLiteral("&C &\"Arial\"&10 Стр. &P/&N")},
        {fpPageNumbers, fsStrikeOut | fsUnderline | fsItalic | fsBold,
         QStringLiteral("&C &\"Arial\"&10 &B&I&U&SСтр. &P/&N")},
        {fpPageNumbers, fsUnderline, QStringLiteral("&C &\"Arial\"&10 &UСтр. &P/&N")},
    };
    for (const Case &c : cases) {
        TReportPageInfo p;
        TRptFont font = p.FooterFont();
        font.Size = 10;
        font.Style = c.style;
        p.SetFooterFont(font);
        p.SetPageText(QStringLiteral("Стр."));
        p.SetFooterText(QStringLiteral("Итого"));
        // Texts are set in all cases, so a part that is switched off must be left out because of
        // this value, not because its text is empty.
        p.SetFootingStyle(c.parts);
        EXPECT_EQ(p.BuildFooterCodes(now), c.codes) << c.parts << "/" << c.style;
    }
}

// Keys back at their default go from an existing section; keys of others
// stay.
TEST(RgenPageInfo, KeysBackAtDefaultAreRemoved)
{
    using namespace test_pageinfo_cpp;
    TReportPageInfo p;
    p.Section = kSec;
    FillOffDefault(p);
    rgentest::WithScratchIni([&](TIniFileFake *ini) {
        // Keys that the page setup does not know, one in each section; the two saves below have to
        // leave them alone.
        ini->WriteString(kSec, QStringLiteral("Custom"), QStringLiteral("1"));
        ini->WriteString(kFontSec, QStringLiteral("Charset"), QStringLiteral("204"));
        p.SaveToIni(ini);
        // Makes sure the keys were there first; otherwise their absence later would prove nothing.
        for (const char *key : {"FooterOnLastPageOnly", "Export file name", "AskForFileName", "WaterMarkText"})
            EXPECT_TRUE(ini->ValueExists(kSec, QString::fromLatin1(key))) << key;

        p.FooterOnLastPageOnly = false;
        p.ExportFileName.clear();
        p.AskForFileName = false;
        p.SetWaterMarkText(QString());
        TRptFont font = p.FooterFont();
        font.Style = 0;
        // Back to the size of a plain font, so this key counts as unchanged and goes.
        font.Size = TRptFont().Size;
        p.SetFooterFont(font);
        p.SaveToIni(ini);
        for (const char *key : {"FooterOnLastPageOnly", "Export file name", "AskForFileName", "WaterMarkText"})
            EXPECT_FALSE(ini->ValueExists(kSec, QString::fromLatin1(key))) << key;
        EXPECT_TRUE(ini->ValueExists(kSec, QStringLiteral("Custom")));
        // Size and style are gone. The name stays, although Arial is also the font of a new page
        // setup: differences are taken against a plain font, not against that one.
        EXPECT_EQ(rgentest::SectionLines(ini, kFontSec),
                  (QStringList{QStringLiteral("Charset=204"), QStringLiteral("Name=Arial")}));

        TReportPageInfo back;
        back.Section = kSec;
        // Keys that were removed have to read back as off or empty, so dropping them loses
        // nothing.
        back.LoadFromIni(ini);
        EXPECT_FALSE(back.FooterOnLastPageOnly);
        EXPECT_FALSE(back.AskForFileName);
        EXPECT_TRUE(back.ExportFileName.isEmpty());
        EXPECT_TRUE(back.WaterMarkText().isEmpty());
        EXPECT_EQ(back.FooterFont().Style, 0);
    });
}

// A page setup written into a file on disk gives, byte for byte, the
// section the Windows programs write: Windows-1251, CR LF, keys in the
// order written, sections sorted, only the footer font's differences.
TEST(RgenPageInfo, SectionBytes)
{
    using namespace test_pageinfo_cpp;
    rgentest::TLocaleGuard guard;
    // The fixture is written with points, so the machine's own separator must not get into the
    // numbers.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("report.rpt"));
    // Declared after the directory and so run before it is deleted: the cached image is dropped
    // while the file's folder still exists.
    const auto forget = OnScopeExit([&] { IniFileForget(file); });
    TReportPageInfo p;
    p.Section = kSec;
    FillOffDefault(p);
    {
        // The block ends the INI object before the bytes on disk are read.
        TIniFileFake ini(file);
        p.SaveToIni(&ini);
    }
    const QByteArray expected =
        rgentest::FileBytes(QStringLiteral(ORV_TEST_FIXTURES "/../rgen_lib/settings/pagesetup_section.ini"));
    // FileBytes returns nothing for a file it cannot open; without this check two unreadable files
    // would count as equal.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(rgentest::FileBytes(file), expected);

    // Read back from the file: the picture file does not exist there, so
    // its entry is left out.
    TReportPageInfo back;
    back.Section = kSec;
    {
        TIniFileFake ini(file);
        back.LoadFromIni(&ini);
    }
    EXPECT_EQ(back.GetImageCount(), 0);
    EXPECT_EQ(back.FooterFont(), p.FooterFont());
    // The Cyrillic name has to survive the way through Windows-1251 and back.
    EXPECT_EQ(back.ExportFileName, QStringLiteral("отчёт.xls"));
}

// Pictures: entries whose file is missing are kept in a scratch image and
// dropped from a file on disk, unreadable entries are dropped; saving into
// a file on disk moves each picture into its "images" folder under a free
// name.
TEST(RgenPageInfo, Pictures)
{
    using namespace test_pageinfo_cpp;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two folders, so that two different pictures can share the name logo.bmp and clash in the
    // common "images" folder.
    QDir(dir.path()).mkpath(QStringLiteral("a"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    const QString logoA = dir.filePath(QStringLiteral("a/logo.bmp"));
    const QString logoB = dir.filePath(QStringLiteral("b/logo.bmp"));
    // One letter of content each, enough to tell later which picture ended up under which name.
    rgentest::WriteFileBytes(logoA, "A");
    rgentest::WriteFileBytes(logoB, "B");
    const QString file = dir.filePath(QStringLiteral("report.rpt"));
    const auto forget = OnScopeExit([&] { IniFileForget(file); });

    TReportPageInfo p;
    p.Section = kSec;
    p.AddImage(Image(logoA, 1, true, false));
    p.AddImage(Image(logoB, 2, false, true));
    // This file is not created, so its entry stands for a picture that cannot be found.
    p.AddImage(Image(dir.filePath(QStringLiteral("gone.bmp")), 3, true, false));
    {
        TIniFileFake ini(file);
        p.SaveToIni(&ini);
        // Raised from 3 to 4 to bring in an entry with index 3, whose height is not a number.
        ini.WriteString(kSec, QStringLiteral("ImageCount"), QStringLiteral("4"));
        ini.WriteString(kSec, QStringLiteral("ImgHeight3"), QStringLiteral("tall"));
        ini.WriteString(kSec, QStringLiteral("ImgFileName3"), logoA);
    }
    const QString images = dir.filePath(QStringLiteral("images/"));
    // The save also changes the setup in memory: its pictures now point to the new places.
    EXPECT_EQ(p.GetImage(0)->FileName, images + QStringLiteral("logo.bmp"));
    // The plain name was taken by the first picture, so the second gets a number.
    EXPECT_EQ(p.GetImage(1)->FileName, images + QStringLiteral("logo_1.bmp"));
    // With no file to bring over, the path stays as it was.
    EXPECT_EQ(p.GetImage(2)->FileName, dir.filePath(QStringLiteral("gone.bmp")));
    EXPECT_EQ(rgentest::FileBytes(images + QStringLiteral("logo.bmp")), QByteArray("A"));
    EXPECT_EQ(rgentest::FileBytes(images + QStringLiteral("logo_1.bmp")), QByteArray("B"));

    // A second save finds the pictures in place and copies nothing.
    {
        TIniFileFake ini(file);
        p.SaveToIni(&ini);
    }
    EXPECT_EQ(p.GetImage(0)->FileName, images + QStringLiteral("logo.bmp"));
    // If the second save did not recognise its own files, it would have to look for the next free
    // name.
    EXPECT_FALSE(PlainFileExists(images + QStringLiteral("logo_2.bmp")));

    TReportPageInfo back;
    back.Section = kSec;
    {
        TIniFileFake ini(file);
        // The damaged entry is added again, since the setup was saved in between with its three
        // pictures.
        ini.WriteString(kSec, QStringLiteral("ImageCount"), QStringLiteral("4"));
        ini.WriteString(kSec, QStringLiteral("ImgHeight3"), QStringLiteral("tall"));
        ini.WriteString(kSec, QStringLiteral("ImgFileName3"), logoA);
        back.LoadFromIni(&ini);
    }
    // Of four entries two remain: gone.bmp has no file, and the height "tall" cannot be read. A
    // bad entry costs only itself; the load goes on.
    ASSERT_EQ(back.GetImageCount(), 2);
    EXPECT_TRUE(back.GetImage(0)->Background);
    // The remaining pictures keep their order and their own values, so index 1 is still the second
    // logo.
    EXPECT_DOUBLE_EQ(back.GetImage(1)->Height, 2);
    EXPECT_TRUE(back.GetImage(1)->OnlyOnFirstPage);
    EXPECT_FALSE(back.GetImage(1)->Background);

    // In a scratch image nothing is checked on disk; a missing
    // "ImgBackground" reads as on.
    TReportPageInfo scratch;
    scratch.Section = kSec;
    rgentest::WithScratchIni([&](TIniFileFake *ini) {
        ini->WriteString(kSec, QStringLiteral("ImageCount"), QStringLiteral("2"));
        ini->WriteString(kSec, QStringLiteral("ImgFileName0"), QStringLiteral("C:\\nowhere\\x.bmp"));
        // The second entry has a width and no file name, and is still kept. The comma must read
        // correctly whatever separator the locale uses.
        ini->WriteString(kSec, QStringLiteral("ImgWidth1"), QStringLiteral("1,25"));
        scratch.LoadFromIni(ini);
    });
    ASSERT_EQ(scratch.GetImageCount(), 2);
    EXPECT_TRUE(scratch.GetImage(0)->Background);
    EXPECT_DOUBLE_EQ(scratch.GetImage(1)->Width, 1.25);
}
