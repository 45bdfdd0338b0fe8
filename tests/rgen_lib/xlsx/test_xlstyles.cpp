/*
 * Checks the style lists of a spreadsheet package: how an entry writes itself as XML, which key it
 * is found by and which index it gets. A cell format holds its own font, border, fill and number
 * format; AttachStyles points it at the shared lists, and Resolve then adds the pieces to them and
 * returns the index of the combination. Equal pieces must land on the same index, because cells
 * refer to styles by index alone.
 */
#include "orv_lib/rgen_lib/xlsx/xlstyles.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

namespace test_xlstyles_cpp {

// all() hands out pointers to the members, so a Lists object has to outlive the formats attached
// to it; the tests declare it first.
struct Lists {
    TorvXlFontList Fonts;
    TorvXlNumFmtList NumberFormats;
    TorvXlBorders Borders;
    TorvXlFills Fills;
    TorvXlCellXFs CellFormats;
    TorvXlStyleLists all() { return {&Fonts, &NumberFormats, &Borders, &Fills, &CellFormats}; }
};

} // namespace test_xlstyles_cpp

TEST(RgenXlStyles, EntryXml)
{
    TorvXlFont font;
    font.Name = QStringLiteral("A&B \"Ы\"");
    font.Size = 9;
    font.Charset = 1;
    font.Color = 0x0080FF; // red 255, green 128, blue 0
    font.Bold = font.Strike = 1;
    // Colours are stored with red in the low byte and written as opaque ARGB, so 0x0080FF becomes
    // FFFF8000. The spaces and line ends around unset flags are part of the expected text.
    EXPECT_EQ(font.Xml(), QStringLiteral("<font> <b />\r\n<strike />\r\n <name val=\"A&amp;B &quot;Ы&quot;\" /> "
                                         "<sz val=\"9\" /> <charset val=\"1\" /> <color rgb=\"FFFF8000\" /> </font>"));
    // The key holds the raw name, not the escaped one, and the colour in decimal: 0x0080FF is
    // 33023.
    EXPECT_EQ(font.GetKey(), QStringLiteral("A&B \"Ы\";9;1;33023;1;0;0;1"));

    TorvXlBorder bottom;
    bottom.Sides[xbsBottom] = {7, 0xFF};
    EXPECT_EQ(bottom.Xml(), QStringLiteral("<border>\r\n <left  />\r\n<right  />\r\n<top  />\r\n"
                                           "<bottom style=\"hair\" >\r\n<color rgb=\"FFFF0000\" />\r\n</bottom>"
                                           "<diagonal  />\r\n \r\n </border>"));
    // Five styles come first and then five colours; the bottom side is fourth in both runs, with 7
    // and 255.
    EXPECT_EQ(bottom.GetKey(), QStringLiteral("0;0;0;7;0;0;0;0;255;0"));
    EXPECT_FALSE(bottom.IsEmpty());
    EXPECT_TRUE(TorvXlBorder().IsEmpty());

    // A colour of -1 leaves its tag out, while 0 is black and is written. Pattern 18 still has a
    // name of its own; 19 lies past the named ones and is written as none.
    const struct {
        quint8 Pattern;
        int Fg, Bg;
        const char *Xml;
    } fills[] = {
        {0, -1, -1, "<fill><patternFill patternType=\"none\"></patternFill></fill>"},
        {1, 0, -1, "<fill><patternFill patternType=\"solid\"> <fgColor rgb=\"FF000000\" /></patternFill></fill>"},
        {18, 0xFFFFFF, 0x10203,
         "<fill><patternFill patternType=\"gray0625\"> <fgColor rgb=\"FFFFFFFF\" /> <bgColor rgb=\"FF030201\" />"
         "</patternFill></fill>"},
        {19, -1, -1, "<fill><patternFill patternType=\"none\"></patternFill></fill>"},
    };
    for (const auto &f : fills) {
        TorvXlFill fill;
        fill.Pattern = f.Pattern;
        fill.FgColor = f.Fg;
        fill.BgColor = f.Bg;
        EXPECT_EQ(fill.Xml(), QLatin1String(f.Xml)) << int(f.Pattern);
    }

    // Each apply attribute for an id appears only when that id is not zero, and the alignment
    // element only when H, V or Wrap is set.
    const struct {
        int NumFmt, Font, Fill, Border;
        quint8 H, V, Wrap;
        const char *Xml;
    } xfs[] = {
        {0, 0, 0, 0, 0, 0, 0, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />"},
        {164, 1, 2, 3, 0, 0, 0,
         "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"3\" xfId=\"0\"  applyNumberFormat=\"1\" "
         "applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"/>"},
        {0, 0, 0, 0, 0, 1, 0,
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"   applyAlignment=\"1\">"
         "<alignment  vertical=\"top\" />\r\n</xf>"},
        {0, 0, 0, 0, 6, 2, 1,
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"   applyAlignment=\"1\">"
         "<alignment horizontal=\"centerContinuous\" vertical=\"bottom\" wrapText=\"1\" />\r\n</xf>"},
        {0, 0, 0, 0, 0, 0, 1,
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"   applyAlignment=\"1\">"
         "<alignment  wrapText=\"1\" />\r\n</xf>"},
        // Fill and centred across have no vertical form: the nearest that the format allows.
        {0, 0, 0, 0, 4, 4, 0,
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"   applyAlignment=\"1\">"
         "<alignment horizontal=\"fill\" vertical=\"justify\" />\r\n</xf>"},
        {0, 0, 0, 0, 0, 6, 0,
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"   applyAlignment=\"1\">"
         "<alignment  vertical=\"center\" />\r\n</xf>"},
    };
    for (const auto &x : xfs) {
        TorvXlCellXF xf;
        xf.NumFmtId = x.NumFmt;
        xf.FontId = x.Font;
        xf.FillId = x.Fill;
        xf.BorderId = x.Border;
        xf.Horizontal = x.H;
        xf.Vertical = x.V;
        xf.WrapText = x.Wrap;
        EXPECT_EQ(xf.Xml(), QLatin1String(x.Xml));
    }
}

TEST(RgenXlStyles, NumberFormatIds)
{
    test_xlstyles_cpp::Lists l;
    EXPECT_EQ(l.NumberFormats.Xml(), QString());
    // An empty format gets id 0 and uses up no number: the next new format still gets 164, the
    // first id open to custom formats.
    EXPECT_EQ(l.NumberFormats.Add(QString()), 0);
    EXPECT_EQ(l.NumberFormats.Add(QStringLiteral("0.000")), 164);
    EXPECT_EQ(l.NumberFormats.Add(QStringLiteral("dd/mm/yy <\"x\">")), 165);
    EXPECT_EQ(l.NumberFormats.Add(QStringLiteral("0.000")), 164);
    EXPECT_EQ(l.NumberFormats.Xml(), QStringLiteral("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000\" "
                                                    "/>\r\n<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yy &lt;&quot;"
                                                    "x&quot;&gt;\" />\r\n</numFmts>"));

    TorvXlCellFormat grouped;
    grouped.NumberFormat = QStringLiteral("# ##0.00");
    grouped.AttachStyles(l.all());
    grouped.Resolve();
    // The format with a space for grouping maps to built-in id 4, so the list does not grow.
    EXPECT_EQ(grouped.NumFmtId(), 4);
    EXPECT_EQ(l.NumberFormats.Count(), 2);
}

// Equal looks share one entry of each list; different ones get their own.
TEST(RgenXlStyles, CellFormatsDedupe)
{
    test_xlstyles_cpp::Lists l;
    // Entry 0 of these four lists is seeded with defaults, as index 0 is what an unstyled cell
    // refers to. New looks therefore start at 1.
    l.Fonts.Add(QStringLiteral("Arial"), 12, 204, 0, 0, 0, 0, 0);
    l.Fills.Add(0, -1, -1);
    const quint8 none[5] = {};
    const int black[5] = {};
    l.Borders.Add(none, black);
    l.CellFormats.Add(0, 0, 0, 0, 0, 0, 0, 0);

    const auto make = [&](int color, quint8 border) {
        auto f = std::make_unique<TorvXlCellFormat>();
        f->Font.Name = QStringLiteral("Arial");
        f->Font.Size = 12;
        f->Font.Charset = 204;
        f->Font.Color = color;
        f->Border.Sides[xbsBottom].Style = border;
        f->Fill.Pattern = 1;
        f->Fill.FgColor = 0xC0C0C0;
        f->NumberFormat = QStringLiteral("0%");
        f->AttachStyles(l.all());
        return f;
    };
    // a and b look the same; c differs only in font colour and d only in the bottom border.
    auto a = make(0, 1), b = make(0, 1), c = make(0xFF, 1), d = make(0, 2);
    const int xa = a->Resolve();
    EXPECT_EQ(xa, 1);
    EXPECT_EQ(a->Resolve(), xa); // resolved once
    EXPECT_EQ(b->Resolve(), xa);
    EXPECT_EQ(l.Fonts.Count(), 1); // font 0 is Arial 12 already
    EXPECT_EQ(l.Fills.Count(), 2);
    EXPECT_EQ(l.Borders.Count(), 2);
    EXPECT_EQ(l.NumberFormats.Count(), 1);
    // Only the font is new: fill, border and number format are shared with a.
    EXPECT_EQ(c->Resolve(), 2);
    EXPECT_EQ(c->FontId(), 1);
    EXPECT_EQ(d->Resolve(), 3);
    EXPECT_EQ(d->BorderId(), 2);
    EXPECT_EQ(l.CellFormats.Count(), 4);

    // Keys of fonts compare without regard to case; a changed default font
    // is found under its new content.
    EXPECT_EQ(l.Fonts.Add(QStringLiteral("ARIAL"), 12, 204, 0, 0, 0, 0, 0), 0);
    TorvXlFont *first = l.Fonts.Item(0);
    first->Name = QStringLiteral("Tahoma");
    // Add finds entries by key, so an entry edited in place has to be rekeyed before it can be
    // found as Tahoma.
    l.Fonts.Rekey(0);
    EXPECT_EQ(l.Fonts.Add(QStringLiteral("Tahoma"), 12, 204, 0, 0, 0, 0, 0), 0);
    // Entry 0 is Tahoma now and entry 1 is the red Arial of c, so black Arial is added anew as 2.
    EXPECT_EQ(l.Fonts.Add(QStringLiteral("Arial"), 12, 204, 0, 0, 0, 0, 0), 2);

    TorvXlCellFormat unattached;
    EXPECT_THROW(unattached.Resolve(), EInvalidOperation);
}
