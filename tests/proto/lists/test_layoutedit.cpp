// Text operations of the field layout editor: attributes at the caret and
// over a selection, request files, insertion, and the tokens the advanced
// field list builds.
#include "orv_lib/proto/lists/layoutedit.h"

#include <gtest/gtest.h>

namespace test_layoutedit_cpp {

// Decodes as UTF-8, so the case tables can hold plain char literals and still compare as QString.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// "|" marks the caret in the text before and after.
struct AttribCase {
    const char *before;
    char letter;
    // Empty for an attribute that has no value: 'R' with "" gives the bare mark {R}.
    const char *value;
    const char *after;
};

// Each case runs one call and compares both the text and the caret. The caret has to stay on the
// same character although the mark is inserted to its left: in the first case it goes from 2 to 7,
// the five characters of {W10}.
TEST(LayoutEdit, AnAttributeGoesToTheTokenUnderTheCaretOnce)
{
    const AttribCase cases[] = {
        {"Na|me:Age:", 'W', "10", "{W10}Na|me:Age:"},
        {"{W10}Na|me:Age:", 'W', "12", "{W10}Na|me:Age:"},    // already there
        {"{w10}Na|me:Age:", 'W', "12", "{w10}Na|me:Age:"},    // without case
        {"Name:|Age:", 'R', "", "Name:{R}|Age:"},              // between tokens: the next one
        {"Name|:Age:", 'H', "4", "{H4}Name|:Age:"},            // on the delimiter: its token
        {"Name:Age:|", 'D', "", "Name:{D}Age:|"},              // beyond the end: the last
        {"A:\nB|:\nC:", 'W', "10", "A:\n{W10}B|:\nC:"},        // other lines untouched
        {"{R}Name:Ag|e:", 'R', "", "{R}Name:{R}Ag|e:"},        // a mark of another token does not count
        {"{F C:\\q.rep}Pl|ace:Age:", 'W', "4", "{W4}{F C:\\q.rep}Pl|ace:Age:"}, // a delimiter in braces
        {"|", 'W', "10", "{W10}|"},
    };
    for (const AttribCase &c : cases) {
        // The bar is taken out before the call, because the editor must see only the layout text.
        // It is put back at the caret the call returns, so a wrong caret shows up as a wrong text.
        QString text = u(c.before);
        int caret = int(text.indexOf(QLatin1Char('|')));
        text.remove(caret, 1);
        AddLayoutAttribute(text, caret, QLatin1Char(c.letter), u(c.value), QLatin1Char(':'));
        text.insert(caret, QLatin1Char('|'));
        EXPECT_EQ(text, u(c.after)) << c.before;
    }
}

// The start of the selection is fixed, while its end is passed by reference and grows with the
// marks. For [Name:Age:] it goes from 9 to 15, two marks of three characters. In the case with the
// empty line it goes from 11 to 16, because one line break is dropped as well.
TEST(LayoutEdit, ReadOnlyOverASelectionMarksEachTokenOnce)
{
    struct Case {
        const char *before; // the selection between [ and ]
        const char *after;
    };
    const Case cases[] = {
        {"[Name:Age:]", "[{R}Name:{R}Age:]"},
        {"[{R}Name:Age:]", "[{R}Name:{R}Age:]"},              // each once
        {"X:[Name:Age:]", "X:[Name:{R}Age:]"},                // not at a line start: the first stays
        {"[Name:\n\nAge:]\nZ:", "[{R}Name:\n{R}Age:]\nZ:"},  // empty lines dropped, the mark to the next line
        {"[Name:\nAge:\n]Z:", "[{R}Name:\n{R}Age:\n]Z:"},
        {"[Name:{R}Age:]Z:", "[{R}Name:{R}Age:]Z:"},
    };
    for (const Case &c : cases) {
        QString text = u(c.before);
        const int s = int(text.indexOf(QLatin1Char('[')));
        text.remove(s, 1);
        // Searched only after the opening bracket is gone, so that the index fits the cleaned
        // text.
        int e = int(text.indexOf(QLatin1Char(']')));
        text.remove(e, 1);
        ASSERT_TRUE(MarkLayoutSelectionReadOnly(text, s, e, QLatin1Char(':'))) << c.before;
        // The closing bracket goes in first. Inserting at the start first would shift the end by
        // one.
        text.insert(e, QLatin1Char(']'));
        text.insert(s, QLatin1Char('['));
        EXPECT_EQ(text, u(c.after)) << c.before;
    }
    // Without a delimiter in the selection nothing changes.
    QString text = u("Name:Age:");
    // The selection covers just "Nam", so no token ends inside it and the call reports that it did
    // nothing.
    int e = 3;
    EXPECT_FALSE(MarkLayoutSelectionReadOnly(text, 0, e, QLatin1Char(':')));
    EXPECT_EQ(text, u("Name:Age:"));
}

TEST(LayoutEdit, ARequestFileReplacesTheOldOne)
{
    QString text = u("Place:{F old.rep}Ci|ty:");
    int caret = int(text.indexOf(QLatin1Char('|')));
    text.remove(caret, 1);
    // The caret moves from 19 to 22, as the new mark is three characters longer than the old one.
    // The colon inside the path must not be taken for the end of a token.
    EXPECT_TRUE(SetLayoutRequestFile(text, caret, u("C:\\new.rep"), QLatin1Char(':')));
    EXPECT_EQ(text, u("Place:{F C:\\new.rep}City:"));
    EXPECT_EQ(text.mid(caret, 2), u("ty"));
    // The same file again is no change, which the result tells the caller.
    EXPECT_FALSE(SetLayoutRequestFile(text, caret, u("C:\\new.rep"), QLatin1Char(':')));
}

TEST(LayoutEdit, FieldsAndLinesAreInsertedAtTheCaret)
{
    QString text = u("Name:\nAge:");
    int caret = 0;
    // The numbers are the start and the end of the selection, the end exclusive: "me" is replaced,
    // and the caret lands behind the inserted text, at 2 + 5 = 7.
    InsertLayoutText(text, 2, 4, u("Born:"), caret); // over a selection
    EXPECT_EQ(text, u("NaBorn::\nAge:"));
    EXPECT_EQ(caret, 7);
    // The new line goes below the line of the caret and does not split it, though the caret stands
    // before the last colon. The caret ends behind the new line: 8 + 1 + 10 = 19.
    InsertLayoutLine(text, caret, u("<TAB>Main:"));
    EXPECT_EQ(text, u("NaBorn::\n<TAB>Main:\nAge:"));
    EXPECT_EQ(caret, 19);
    QString empty;
    caret = 0;
    // An empty text gets no line break in front of its first line.
    InsertLayoutLine(empty, caret, u("A:"));
    EXPECT_EQ(empty, u("A:"));
    EXPECT_TRUE(LayoutHasText(text, u("Age:")));
    EXPECT_FALSE(LayoutHasText(text, u("Phone:")));
    // An empty search text counts as not found, unlike in QString::contains.
    EXPECT_FALSE(LayoutHasText(text, QString()));
}

TEST(LayoutEdit, TheTokenOfTheFieldListPutsAttributesInFront)
{
    struct Case {
        TLayoutTokenParts parts;
        const char *token;
    };
    // Starts from a caption alone and lets each case change just the fields it is about.
    const auto parts = [](auto change) {
        TLayoutTokenParts p;
        p.Caption = QStringLiteral("Name:");
        change(p);
        return p;
    };
    const Case cases[] = {
        {parts([](TLayoutTokenParts &) {}), "Name:"},
        {parts([](TLayoutTokenParts &p) { p.Width = QStringLiteral("12"); }), "{W12}Name:"},
        {parts([](TLayoutTokenParts &p) { p.ReadOnly = true; p.MemoHeight = QStringLiteral("4"); }), "{R}{H4}Name:"},
        {parts([](TLayoutTokenParts &p) {
             p.RequestFile = QStringLiteral("a.rep");
             p.RequestFileEnabled = false;
         }),
         "Name:"},
        {parts([](TLayoutTokenParts &p) {
             // The order of the marks is fixed and is the reverse of these assignments: the
             // request file stands next to the caption and the edit mask outermost.
             // RequestFileEnabled is left alone here and the file still appears, so it is on by
             // default.
             p.RequestFile = QStringLiteral("a.rep");
             p.Width = QStringLiteral("3");
             p.MemoHeight = QStringLiteral("2");
             p.Label = QStringLiteral("Who");
             p.ReadOnly = true;
             p.Placement = QLatin1Char('L');
             p.LeftIndent = QStringLiteral("5");
             p.RowSpacing = QStringLiteral("6");
             p.EditMask = QStringLiteral("99");
         }),
         "{M99}{S6}{P5}{LL}{R}{DWho}{H2}{W3}{F a.rep}Name:"},
        {parts([](TLayoutTokenParts &p) { p.Placement = QLatin1Char('H'); p.EditMask = QStringLiteral("0.00"); }),
         "{M0.00}{LH}Name:"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildLayoutToken(c.parts), u(c.token));
    EXPECT_EQ(LayoutTabLine(u("Main"), QLatin1Char(':')), u("<TAB>Main:"));
    // The placement letter becomes a mark in front of <DIV>, and the delimiter closes the line as
    // it does for a tab.
    EXPECT_EQ(LayoutDivLine(QLatin1Char('C'), u("Ward"), QLatin1Char(':')), u("{LC}<DIV>Ward:"));
}

} // namespace test_layoutedit_cpp
