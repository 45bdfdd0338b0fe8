// The record panel's layout text (tokens, attributes, tabs and dividers)
// and its row arithmetic, without widgets.
#include "orv_lib/proto/lists/panellayout.h"

#include <gtest/gtest.h>

namespace test_panellayout_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

struct TokenCase {
    const char *line;
    const char *name; // of the first token
    const char *rest; // of the line afterwards
    TFieldAttribRec attrib;
};

TFieldAttribRec attrib(std::function<void(TFieldAttribRec &)> f)
{
    TFieldAttribRec a;
    f(a);
    return a;
}

void expectSame(const TFieldAttribRec &a, const TFieldAttribRec &b, const char *line)
{
    SCOPED_TRACE(line);
    EXPECT_EQ(a.ReadOnly, b.ReadOnly);
    EXPECT_EQ(a.MemoHeight, b.MemoHeight);
    EXPECT_EQ(a.Caption, b.Caption);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.RequestFile, b.RequestFile);
    EXPECT_EQ(a.LabelPlacement, b.LabelPlacement);
    EXPECT_EQ(a.LeftIndent, b.LeftIndent);
    EXPECT_EQ(a.RowSpacing, b.RowSpacing);
    EXPECT_EQ(a.EditMask, b.EditMask);
}

TEST(LayoutToken, AttributesAndMalformedForms)
{
    const TokenCase cases[] = {
        {"{W10}{R}Name:{LL}Birth date:", "Name", "{LL}Birth date:",
         attrib([](TFieldAttribRec &a) { a.Width = 10; a.ReadOnly = true; })},
        {"{LL}Birth date:", "Birth date", "", attrib([](TFieldAttribRec &a) { a.LabelPlacement = lpLeft; })},
        // The first character of {L}, not trimmed; unknown letters are top.
        {"{L L}Name:", "Name", "", TFieldAttribRec()},
        {"{LX}Name:", "Name", "", TFieldAttribRec()},
        {"{LLeft}Name:", "Name", "", attrib([](TFieldAttribRec &a) { a.LabelPlacement = lpLeft; })},
        {"{LH}Name:", "Name", "", attrib([](TFieldAttribRec &a) { a.LabelPlacement = lpHidden; })},
        {"{LC}<DIV>x:", "<DIV>x", "", attrib([](TFieldAttribRec &a) { a.LabelPlacement = lpCenter; })},
        {"{LR}<DIV>x:", "<DIV>x", "", attrib([](TFieldAttribRec &a) { a.LabelPlacement = lpRight; })},
        {"{L}Name:", "Name", "", TFieldAttribRec()},
        // Trimmed texts, integers (0 when not a number).
        {"{D  Patient name }{F lk.req }{M 99.99 }Name:", "Name", "", attrib([](TFieldAttribRec &a) {
             a.Caption = u("Patient name");
             a.RequestFile = u("lk.req");
             a.EditMask = u("99.99");
         })},
        {"{H4}{P12}{S0}Notes:", "Notes", "", attrib([](TFieldAttribRec &a) {
             a.MemoHeight = 4;
             a.LeftIndent = 12;
             a.RowSpacing = 0;
         })},
        {"{Wten}{H}{S}Notes:", "Notes", "", attrib([](TFieldAttribRec &a) { a.RowSpacing = 0; })},
        // Attributes anywhere before the delimiter, in any order; the first
        // of a letter wins, the second stays in the name.
        {"Na{R}me{W3}:", "Name", "", attrib([](TFieldAttribRec &a) { a.ReadOnly = true; a.Width = 3; })},
        {"{W3}{W5}Name:", "{W5}Name", "", attrib([](TFieldAttribRec &a) { a.Width = 3; })},
        // A blank after the brace or a small letter stays in the name.
        {"{W10} Name:", " Name", "", attrib([](TFieldAttribRec &a) { a.Width = 10; })},
        {"{w10}Name:", "{w10}Name", "", TFieldAttribRec()},
        // A delimiter inside the first brace pair does not end the token.
        {"{D Time: start}Start:End:", "Start", "End:",
         attrib([](TFieldAttribRec &a) { a.Caption = u("Time: start"); })},
        // An unclosed brace is no attribute.
        {"{W10Name:", "{W10Name", "", TFieldAttribRec()},
        // Blanks around the delimiter belong to the names.
        {" Name : Age:", " Name ", " Age:", TFieldAttribRec()},
    };
    for (const TokenCase &c : cases) {
        QString line = u(c.line), token;
        TFieldAttribRec a;
        a.Width = 99; // reset by the parser
        ParseLayoutToken(line, a, token);
        EXPECT_EQ(LayoutTokenName(token), u(c.name)) << c.line;
        EXPECT_TRUE(token.endsWith(QLatin1Char(':'))) << c.line;
        EXPECT_EQ(line, u(c.rest)) << c.line;
        expectSame(a, c.attrib, c.line);
    }
}

TEST(LayoutToken, LineEndsAndOtherDelimiters)
{
    // Text after the last delimiter is ignored; an empty token ends.
    for (const char *s : {"", "Name", "   ", "{R}Name", "{D a:b}"}) {
        QString line = u(s), token;
        TFieldAttribRec a;
        ParseLayoutToken(line, a, token);
        EXPECT_TRUE(token.isEmpty()) << s;
        EXPECT_TRUE(line.isEmpty()) << s;
    }
    QString line = u("Name;Age;rest"), token;
    TFieldAttribRec a;
    ParseLayoutToken(line, a, token, QLatin1Char(';'));
    EXPECT_EQ(token, u("Name;"));
    ParseLayoutToken(line, a, token, QLatin1Char(';'));
    EXPECT_EQ(token, u("Age;"));
    ParseLayoutToken(line, a, token, QLatin1Char(';'));
    EXPECT_TRUE(token.isEmpty());
}

// Fields by display label, compared without case.
TLayoutFieldFinder finder(const QStringList &labels)
{
    return [labels](const QString &name) {
        for (int i = 0; i < labels.size(); ++i)
            if (labels.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
}

const QStringList Labels = {u("Name"), u("Birth date"), u("Notes"), u("Phone")};

TEST(LayoutPlan, RowsSkipUnknownFieldsAndKeepSpacing)
{
    TLayoutTabs tabs;
    const QStringList lines = {u("{W10}{R}Name:{LL}Birth date:"), u("Nobody:{W10} Name:{w10}Name:"),
                               u("{S0}NOTES:{S25}Phone:"), u("<DIV>Contacts:"), u("{D Other}<DIV>x:Phone:")};
    const QList<TLayoutRow> rows = PlanLayout(lines, QLatin1Char(':'), finder(Labels), tabs);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].Line, 0);
    ASSERT_EQ(rows[0].Elements.size(), 2);
    EXPECT_EQ(rows[0].Elements[0].Field, 0);
    EXPECT_EQ(rows[0].Elements[0].Attrib.Width, 10);
    EXPECT_EQ(rows[0].Elements[1].Field, 1);
    EXPECT_EQ(rows[0].Elements[1].Attrib.LabelPlacement, lpLeft);
    EXPECT_EQ(rows[0].Spacing, -1);
    // Line 1 names no field: no row.
    EXPECT_EQ(rows[1].Line, 2);
    EXPECT_EQ(rows[1].Spacing, 0); // the first element that sets it wins
    EXPECT_EQ(rows[1].Elements.size(), 2);
    EXPECT_TRUE(rows[2].Elements[0].Divider);
    EXPECT_EQ(rows[2].Elements[0].Caption, u("Contacts"));
    EXPECT_EQ(rows[3].Elements[0].Caption, u("Other"));
    EXPECT_EQ(rows[3].Elements[1].Field, 3);
    EXPECT_FALSE(tabs.Present);
}

TEST(LayoutPlan, TabsPlanOnlyTheActiveTab)
{
    const QStringList lines = {u("<TAB>General:"), u("Name:"), u("Birth date:"), u("{D More}<TAB>Extra:"),
                               u("Notes:<DIV>Tail:"), u("<tab>x:Phone:")};
    TLayoutTabs tabs;
    QList<TLayoutRow> rows = PlanLayout(lines, QLatin1Char(':'), finder(Labels), tabs);
    EXPECT_TRUE(tabs.Present);
    EXPECT_FALSE(tabs.LeadingTab);
    EXPECT_EQ(tabs.Captions, QStringList({u("General"), u("More")}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Elements[0].Field, 0);
    EXPECT_EQ(rows[1].Elements[0].Field, 1);

    tabs.Finished = true;
    tabs.ActiveTab = 1;
    rows = PlanLayout(lines, QLatin1Char(':'), finder(Labels), tabs);
    EXPECT_EQ(tabs.Captions.size(), 2);
    // "<tab>" in small letters is no tab: its line names no field (and
    // the rest of the line belongs to the second tab).
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Elements.size(), 2);
    EXPECT_TRUE(rows[0].Elements[1].Divider);
    EXPECT_EQ(rows[1].Elements[0].Field, 3);

    tabs.ActiveTab = 2; // no such tab: nothing
    EXPECT_TRUE(PlanLayout(lines, QLatin1Char(':'), finder(Labels), tabs).isEmpty());
}

TEST(LayoutPlan, RowsBeforeTheFirstTabMakeTabOne)
{
    const QStringList lines = {u("Name:"), u("<TAB>Extra:"), u("Notes:")};
    TLayoutTabs tabs;
    QList<TLayoutRow> rows = PlanLayout(lines, QLatin1Char(':'), finder(Labels), tabs);
    EXPECT_TRUE(tabs.LeadingTab);
    EXPECT_EQ(tabs.Captions, QStringList({u("1"), u("Extra")}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Elements[0].Field, 0);
    // Rebuilt with the strip finished: each tab keeps its own lines.
    tabs.Finished = true;
    for (int tab : {0, 1}) {
        tabs.ActiveTab = tab;
        rows = PlanLayout(lines, QLatin1Char(':'), finder(Labels), tabs);
        ASSERT_EQ(rows.size(), 1) << tab;
        EXPECT_EQ(rows[0].Elements[0].Field, tab == 0 ? 0 : 2) << tab;
    }
    // Without rows before it a first <TAB> makes no tab "1".
    TLayoutTabs other;
    PlanLayout({u("Nobody:"), u("<TAB>A:"), u("Name:")}, QLatin1Char(':'), finder(Labels), other);
    EXPECT_EQ(other.Captions, QStringList({u("A")}));
}

struct RowCase {
    const char *what;
    int clientWidth;
    bool autoStretch;
    QList<int> fixed; // 0: flexible, else the fixed width
    QList<int> lefts, widths;
};

TEST(RowArithmetic, FlexibleAndFixedControls)
{
    const RowCase cases[] = {
        {"one", 600, true, {0}, {8}, {600 - 16 - 22 + 8 - 5}},
        {"two", 600, true, {0, 0}, {8, 8 + 282 + 20}, {282, 282 - 22 + 8 - 5}},
        // 600 - 16 - 40 = 544; 544 div 3 = 181, the rest 182.
        {"three", 600, true, {0, 0, 0}, {8, 209, 410}, {181, 181, 182 - 22 + 8 - 5}},
        {"three, no stretch", 600, false, {0, 0, 0}, {8, 58, 108}, {30, 30, 30 - 22 + 8 - 5}},
        // 600 - 130 - 16 - 20 = 434 for the flexible one.
        {"fixed first", 600, true, {130, 0}, {8, 158}, {130, 434 - 22 + 8 - 5}},
        // The last is fixed: nobody gets the rest.
        {"fixed last", 600, true, {0, 130}, {8, 462}, {434, 130}},
        {"all fixed", 600, true, {100, 50}, {8, 128}, {100, 50}},
        // A share below the minimum: the minimum for all.
        {"narrow", 100, true, {0, 0, 0}, {8, 58, 108}, {30, 30, 11}},
    };
    for (const RowCase &c : cases) {
        TRowMetrics m;
        m.ClientWidth = c.clientWidth;
        m.AutoStretch = c.autoStretch;
        QList<TRowCell> cells;
        for (int f : c.fixed) {
            TRowCell cell;
            cell.Fixed = f > 0;
            cell.Width = f;
            cells << cell;
        }
        LayoutRowCells(m, cells);
        QList<int> lefts, widths;
        for (const TRowCell &cell : cells) {
            lefts << cell.Left;
            widths << cell.Width;
        }
        EXPECT_EQ(lefts, c.lefts) << c.what;
        EXPECT_EQ(widths, c.widths) << c.what;
    }
}

TEST(RowArithmetic, RowTopsSizesAndMasks)
{
    EXPECT_EQ(NextRowTop(8, 40, -1, 10), 58); // RowSpan
    EXPECT_EQ(NextRowTop(8, 40, 0, 10), 48);  // {S0}: no gap
    EXPECT_EQ(NextRowTop(8, 40, 25, 10), 73);
    EXPECT_EQ(NextRowTop(LayoutExtentLimit, LayoutExtentLimit, 2000000000, 10), LayoutExtentLimit);
    EXPECT_EQ(FontHeightsToPixels(10, 13), 130);
    EXPECT_EQ(FontHeightsToPixels(2000000000, 13), LayoutExtentLimit);

    EXPECT_EQ(NumericFormatFromMask(u("999 999.99")), u("######.##"));
    EXPECT_EQ(NumericFormatFromMask(u("#,##0.00;1;_")), u("#,##0.00"));
    EXPECT_EQ(NormalizeDateTimeMask(u("99.99.9999")), u("!99.99.9999;1; "));
    EXPECT_EQ(NormalizeDateTimeMask(u("!99/99/9999;1;_")), u("!99/99/9999;1; "));
    EXPECT_EQ(NormalizeDateTimeMask(u("99:99;0")), u("!99:99;1; "));
}

} // namespace test_panellayout_cpp
