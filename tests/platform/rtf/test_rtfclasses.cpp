/*
 * Checks the RTF tree in both directions: source is parsed into groups, control words and text,
 * and the tree is written back as RTF or flattened to plain text. The tests driven by tables run
 * their sources through RtfToPlainText, which raises on damaged input, and through
 * TConverterRtfToText, which gives the text it could read, so the two readers are held to each
 * other. Further tests cover the font and colour lists a parse leaves in the document, trees built
 * by hand, the string buffer and the code page chosen for escaped bytes.
 */
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtf/rtftext.h"

#include <gtest/gtest.h>

namespace {

// For literals with Cyrillic or byte escapes, which fromLatin1 would turn into one character for
// each byte.
QString u8(const char *s) { return QString::fromUtf8(s); }

QString raisedBy(const QString &rtf)
{
    try {
        RtfToPlainText(rtf);
    } catch (const ERtfError &e) {
        return e.Message();
    } catch (const Exception &e) {
        return QStringLiteral("other: ") + e.Message();
    }
    return QStringLiteral("<none>");
}

// The \rtf1 group counts as the first level, so depth - 1 braces go inside it: nested(3) is
// "{\rtf1 {{x}}}". The depth must be at least 1.
QString nested(int depth)
{
    return QStringLiteral("{\\rtf1 ") + QString(depth - 1, QLatin1Char('{')) + QStringLiteral("x")
           + QString(depth - 1, QLatin1Char('}')) + QStringLiteral("}");
}

} // namespace

TEST(RtfTree, PlainText)
{
    struct Case {
        const char *rtf; // UTF-8 in the source
        const char *text;
    } cases[] = {
        // Paragraphs: the blank after a control word is not text.
        {"{\\rtf1 Hello\\par World}", "Hello\r\nWorld"},
        {"{\\rtf1 a\\line b\\par\r\n\\par c}", "a\r\nb\r\n\r\nc"},
        // Tables of fonts and colours, styles and information give no text.
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}Text}", "Text"},
        {"{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\*\\generator G;}{\\pict\\wmetafile8 0a0b}x}", "x"},
        // Escaped characters: Windows-1251 unless the document names its page.
        {"{\\rtf1 caf\\'e9}", "caf\xd0\xb9"},
        {"{\\rtf1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "Привет"},
        {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
        {"{\\rtf1\\ansi\\ansicpg65001 \\'d0\\'9f\\'d1\\'80}", "Пр"},
        {"{\\rtf1 \\{a\\}\\\\b\\;}", "{a}\\b;"},
        {"{\\rtf1 a\\~b\\_c\\emdash}", "a\xc2\xa0" "b\xe2\x80\x91" "c\xe2\x80\x94"},
        {"{\\rtf1 \\u1055?\\uc2\\u1088??x}", "Прx"},
        // Unknown control words and symbols are skipped.
        {"{\\rtf1 \\foo12 a\\bar-3\\%b\\zz}", "ab"},
        {"{\\rtf1 {\\b bold} {\\i it}\\tab end}", "bold it\tend"},
        {"{\\rtf1 a\\bin4 {}\\}b}", "ab"},
        {"", ""},
    };
    for (const Case &c : cases) {
        QString got;
        // Caught here so that a raise shows up as a wrong text with its message and the remaining
        // cases still run.
        try {
            got = RtfToPlainText(u8(c.rtf));
        } catch (const Exception &e) {
            got = QStringLiteral("raised: ") + e.Message();
        }
        EXPECT_EQ(got, u8(c.text)) << c.rtf;
        // The cell converter reads the same.
        if (*c.rtf) {
            // The converter's answer to an empty source is checked in test_rtftext.cpp.
            EXPECT_EQ(TConverterRtfToText::Convert(u8(c.rtf)), u8(c.text)) << c.rtf;
        }
    }
}

// Each damaged source is read twice: the strict reader must raise the given message, while the
// converter must give the text before the damage or read on past it. In "a\b1x" it takes \b1 as
// the word and keeps the x, hence "ax".
TEST(RtfTree, Errors)
{
    // 33 letters are too many for a control word, and the case after it does the same with 33
    // digits in a parameter.
    const QString longWord = QStringLiteral("\\") + QString(33, QLatin1Char('a'));
    const struct {
        QString rtf;
        QString error;
        QString converted; // what the cell converter shows of it
    } cases[] = {
        {QStringLiteral("{\\rtf1 a\\b1x}"), QStringLiteral("Invalid control word \"\\b1x\""), QStringLiteral("ax")},
        {QStringLiteral("{\\rtf1 a\\fs20-1x}"), QStringLiteral("Invalid control word \"\\fs20-1x\""),
         QStringLiteral("ax")},
        {QStringLiteral("{\\rtf1 a") + longWord + QStringLiteral("}"),
         QStringLiteral("Invalid control word \"%1\"").arg(longWord), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\f") + QString(33, QLatin1Char('9')) + QStringLiteral("}"),
         QStringLiteral("Invalid control word \"\\f%1\"").arg(QString(33, QLatin1Char('9'))), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\12 b}"), QStringLiteral("Parameter without control word"), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\"), QStringLiteral("Unexpected end of line"), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\'e"), QStringLiteral("Unexpected end of line"), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\'"), QStringLiteral("Unexpected end of line"), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\bin9 xy}"), QStringLiteral("Unexpected end of line"), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a\\'zz b}"), QStringLiteral("'$zz' is not a valid integer value"), QStringLiteral("a")},
        {QStringLiteral("{\\rtf1 a{\\b b}"), QStringLiteral("Unbalanced braces"), QStringLiteral("ab")},
        {QStringLiteral("{\\rtf1 a}b}"), QStringLiteral("Unbalanced braces"), QStringLiteral("a")},
        {QStringLiteral("x{\\rtf1 a}"), QStringLiteral("Unbalanced braces"), QStringLiteral("x{\\rtf1 a}")},
        {nested(TRtfGroup::MaxDepth + 1), QStringLiteral("Groups nested deeper than 1000"), QStringLiteral("x")},
        {nested(TRtfGroup::MaxDepth), QStringLiteral("<none>"), QStringLiteral("x")},
    };
    // The last two cases stand on either side of the depth limit: MaxDepth groups are read, one
    // more raises. The converter reads both. "x{\rtf1 a}" comes back from it unchanged, because it
    // does not begin as RTF.
    for (const auto &c : cases) {
        // Only the start of the source is printed, since the nested ones run to some two thousand
        // characters.
        EXPECT_EQ(raisedBy(c.rtf), c.error) << qPrintable(c.rtf.left(60));
        EXPECT_EQ(TConverterRtfToText::Convert(c.rtf), c.converted) << qPrintable(c.rtf.left(60));
    }
}

// A parse that raises must leave the tree and the lists of the last good one. The second source
// breaks only at its final backslash, after a group and a text were read, so filling the document
// in place while reading would fail here.
TEST(RtfTree, FailedParseKeepsTheDocument)
{
    TRtfDocument d;
    d.Parse(QStringLiteral("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}kept}"));
    EXPECT_THROW(d.Parse(QStringLiteral("{\\rtf1 broken\\")), ERtfError);
    EXPECT_EQ(d.Root().PlainText(), QStringLiteral("kept"));
    EXPECT_EQ(d.Colors, QStringList({QString(), QStringLiteral("#010203")}));
}

TEST(RtfTree, ControlWords)
{
    const struct {
        // The token as given to the constructor. The leading backslash may be missing, as in
        // "par", and a blank before the parameter is dropped on writing: "\f 1" becomes "\f1".
        const char *token, *word, *param;
        qint64 value;
        // Three renderings of one word: for display with a blank before the parameter, as RTF
        // source, and as plain text, which is empty for words that only format.
        const char *describe, *rtf, *plain;
    } cases[] = {
        {"\\fs20", "fs", "20", 20, "\\fs 20", "\\fs20", ""},
        {"\\u-3913", "u-", "3913", -3913, "\\u- 3913", "\\u-3913", ""},
        {"par", "par", "", 0, "\\par", "\\par\r\n", "\r\n"},
        {"\\PAR", "PAR", "", 0, "\\PAR", "\\PAR\r\n", ""},
        {"\\line", "line", "", 0, "\\line", "\\line", "\r\n"},
        {"\\*", "*", "", 0, "\\*", "\\*", ""},
        {"\\sl-240", "sl-", "240", -240, "\\sl- 240", "\\sl-240", ""},
        {"\\f 1", "f", "1", 1, "\\f 1", "\\f1", ""},
    };
    for (const auto &c : cases) {
        TRtfControlWord w{QString::fromLatin1(c.token)};
        EXPECT_EQ(w.GetWord(), QLatin1String(c.word)) << c.token;
        EXPECT_EQ(w.GetParam(), QLatin1String(c.param)) << c.token;
        EXPECT_EQ(w.ParamValue(), c.value) << c.token;
        EXPECT_EQ(w.Describe(), QLatin1String(c.describe)) << c.token;
        EXPECT_EQ(w.RtfText(), QLatin1String(c.rtf)) << c.token;
        EXPECT_EQ(w.PlainText(), QLatin1String(c.plain)) << c.token;
    }
    try {
        // Reaching the next line means that nothing was raised. The exception is caught by hand
        // because its message is checked too.
        TRtfControlWord w(QStringLiteral("\\b1x"));
        ADD_FAILURE();
    } catch (const ERtfError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid control word \"\\b1x\""));
    }
    EXPECT_THROW(TRtfControlWord(QStringLiteral("\\12")), ERtfError);
}

TEST(RtfTree, FontAndColourTables)
{
    TRtfDocument d;
    d.Parse(QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}Text}"));
    // The empty entry at the head of the table stands for the automatic colour and is kept as an
    // empty string, so that a \cf number can serve as the index: \cf1 is "#FF0000".
    EXPECT_EQ(d.Colors, QStringList({QString(), QStringLiteral("#FF0000")}));
    EXPECT_EQ(d.Fonts, QStringList({QStringLiteral("0=Arial;")}));

    d.Parse(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\froman\\fcharset204{\\*\\panose 02020603}Times New Roman;}"
                           "\r\n{\\f12\\fswiss Arial Cyr;}{\\fnil nameless;}}"
                           "{\\colortbl\\red0\\green128\\blue255;;\\blue16;}x}"));
    // A font is listed as its number, "=" and its name with the semicolon. The \panose group
    // inside the entry does not get into the name, and the font without an \f number is left out.
    EXPECT_EQ(d.Fonts, QStringList({QStringLiteral("0=Times New Roman;"), QStringLiteral("12=Arial Cyr;")}));
    // Components that are not given count as 0, so "\blue16;" is "#000010". An empty entry after
    // the first is black, not an empty string.
    EXPECT_EQ(d.Colors, QStringList({QStringLiteral("#0080FF"), QStringLiteral("#000000"), QStringLiteral("#000010")}));

    // A Cyrillic name, and the same name read back from the source.
    d.Parse(u8("{\\rtf1{\\fonttbl{\\f1\\fcharset204 \\'d2\\'e5\\'f1\\'f2;}}x}"));
    EXPECT_EQ(d.Fonts, QStringList({u8("1=Тест;")}));
    // The name must survive being written out and parsed again, whatever form the bytes take in
    // the new source.
    const QString source = d.Root().RtfText();
    d.Parse(source);
    EXPECT_EQ(d.Fonts, QStringList({u8("1=Тест;")}));

    // Each parse replaces both lists, so a source without tables leaves them empty and keeps
    // nothing of the last document.
    d.Parse(QStringLiteral("{\\rtf1 plain}"));
    EXPECT_TRUE(d.Colors.isEmpty());
    EXPECT_TRUE(d.Fonts.isEmpty());
}

TEST(RtfTree, GroupsAndFlags)
{
    TRtfDocument d;
    d.Parse(QStringLiteral("{\\rtf1{\\trowd\\cellx100 a\\cell\\row}{\\trowd\\lastrow b}{\\pict 00}}"));
    const TRtfGroup &root = d.Root();
    // The word \rtf1 is itself child 0, so the three groups are children 1 to 3.
    ASSERT_EQ(root.Count(), 4);
    auto *row = dynamic_cast<TRtfGroup *>(root.Child(1));
    auto *last = dynamic_cast<TRtfGroup *>(root.Child(2));
    auto *pict = dynamic_cast<TRtfGroup *>(root.Child(3));
    ASSERT_TRUE(row && last && pict);
    // The flags tell of a group's own control words: the root has table rows only in its child
    // groups, and its flag stays false.
    EXPECT_TRUE(row->HasTableRow && !row->HasLastRow && !row->HasPicture);
    EXPECT_TRUE(last->HasTableRow && last->HasLastRow);
    EXPECT_TRUE(pict->HasPicture);
    EXPECT_FALSE(root.HasTableRow);
    // A group is found by its first control word, and the first match wins: "trowd" gives the row
    // and not the last row, while "cellx" stands second in its group and finds nothing.
    EXPECT_EQ(root.FindGroup(QStringLiteral("pict")), pict);
    EXPECT_EQ(root.FindGroup(QStringLiteral("trowd")), row);
    EXPECT_EQ(root.FindGroup(QStringLiteral("cellx")), nullptr);
    // \cell gives a tab and \row a line break; the data of the picture gives no text.
    EXPECT_EQ(root.PlainText(), QStringLiteral("a\t\r\nb"));
    EXPECT_EQ(root.Describe(), QStringLiteral("{\\rtf 1...}"));
    EXPECT_EQ(pict->Describe(), QStringLiteral("{\\pict...}"));

    // The literal is in two parts because the b would otherwise be read as a further hex digit of
    // \x1f. Control characters are shown as "#" and their code in hex without leading zeros.
    TRtfText t(QStringLiteral("a\r\n\x1f" "b"));
    EXPECT_EQ(t.Describe(), QStringLiteral("a#D#A#1Fb"));

    TRtfGroup g;
    g.AddText(QStringLiteral("one "));
    g.AddText(QStringLiteral("two"));
    // Text added after text joins the same node. A paragraph in between ends the run, so "three"
    // becomes a node of its own.
    ASSERT_EQ(g.Count(), 1);
    EXPECT_EQ(dynamic_cast<TRtfText *>(g.Child(0))->GetText(), QStringLiteral("one two"));
    g.AddParagraph();
    g.AddText(QStringLiteral("three"));
    EXPECT_EQ(g.Count(), 3);
    try {
        // Valid indexes run from 0 to Count() - 1, so 3 is just past the end of three children.
        g.Delete(3);
        ADD_FAILURE();
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Index 3 out of range."));
    }
    EXPECT_THROW(g.Delete(-1), EListError);
    // Takes out the paragraph. The texts on its two sides stay separate nodes and meet only in the
    // plain text.
    g.Delete(1);
    EXPECT_EQ(g.Count(), 2);
    EXPECT_EQ(g.PlainText(), QStringLiteral("one twothree"));
}

TEST(RtfTree, BuildingDocumentsWithHyperlinks)
{
    // A new root already holds \rtf1 and a font table with one font, so the text added to it can
    // be written as a complete document at once.
    TRootRtfGroup root;
    EXPECT_EQ(root.RtfText(), QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}\r\n}\r\n}\r\n"));

    root.AddText(QStringLiteral("See "));
    // The arguments are the address, the text shown and the hint. The address and the hint go into
    // the \fldinst group, the hint after \o, and the text goes into \fldrslt.
    root.AddHyperlink(QStringLiteral("http://host/a?b=1"), QStringLiteral("the page"), QStringLiteral("Open it"));
    root.AddParagraph();
    root.AddText(QStringLiteral("Привет {1}\\"));
    const QString rtf = root.RtfText();
    EXPECT_EQ(rtf, QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}\r\n}\r\nSee "
                                  "{\\field{\\*\\fldinst HYPERLINK \"http://host/a?b=1\" \\\\o \"Open it\"}\r\n"
                                  "{\\fldrslt\\plain\\ul\\chcbpat8 the page}\r\n}\r\n"
                                  "  \\par\r\n"
                                  "\\u1055 ?\\u1088 ?\\u1080 ?\\u1074 ?\\u1077 ?\\u1090 ? \\{1\\}\\\\}\r\n"));

    // Read back: the same tree, text and link.
    TRtfDocument d;
    d.Parse(rtf);
    EXPECT_EQ(d.Root().RtfText(), rtf);
    EXPECT_EQ(d.Root().PlainText(), QStringLiteral("See the page  \r\nПривет {1}\\"));
    EXPECT_EQ(d.Fonts, QStringList({QStringLiteral("0=Arial;")}));
    const TRtfGroup *field = d.Root().FindGroup(QStringLiteral("field"));
    ASSERT_TRUE(field);
    // The \fldinst group begins with \*, so that is the word to find it by. Its three children are
    // \*, \fldinst and the text.
    const TRtfGroup *inst = field->FindGroup(QStringLiteral("*"));
    ASSERT_TRUE(inst && inst->Count() == 3);
    EXPECT_EQ(inst->Child(2)->PlainText(), QStringLiteral("HYPERLINK \"http://host/a?b=1\" \\o \"Open it\""));
    EXPECT_EQ(TConverterRtfToText::Convert(rtf), d.Root().PlainText());
}

TEST(RtfTree, SourceReadsBack)
{
    // The RTF source of a parsed text parses to the same source.
    const char *texts[] = {
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 caf\\'e9 \\b1 bold\\b0\\par next}",
        "{\\rtf1 a\\bin3 {}}b\\'0d\\'7b\\u-3913?\\~\\tab x}",
        "{\\rtf1 \\par\r\n  indented\\line{\\i  x }\\* y}",
    };
    // The first writing may differ from the literal, for instance by the line break put after
    // \par. The test therefore compares the second writing with the first, and the plain texts
    // with each other.
    for (const char *t : texts) {
        TRtfDocument a, b;
        a.Parse(u8(t));
        const QString rtf = a.Root().RtfText();
        b.Parse(rtf);
        EXPECT_EQ(b.Root().RtfText(), rtf) << t;
        EXPECT_EQ(b.Root().PlainText(), a.Root().PlainText()) << t;
    }
}

// The capacity grows in whole steps of the delta: with 4, five characters take 8, eight still fit
// and the ninth makes it 12. Pack cuts it to the length, Clear keeps it, and SetText makes it fit
// the new text exactly.
TEST(RtfTree, QuickString)
{
    TFxQuickString s;
    EXPECT_EQ(s.GetDelta(), 1024);
    s.SetDelta(4);
    s.Append(QStringLiteral("abcde"));
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.Capacity(), 8);
    EXPECT_EQ(s.GetText(), QStringLiteral("abcde"));
    s.Append(QStringLiteral("fgh"));
    EXPECT_EQ(s.Capacity(), 8);
    EXPECT_EQ(s.GetText(), QStringLiteral("abcdefgh"));
    s.Append(QLatin1Char('i'));
    EXPECT_EQ(s.Capacity(), 12);
    s.Pack();
    EXPECT_EQ(s.Capacity(), 9);
    EXPECT_EQ(s.GetText(), QStringLiteral("abcdefghi"));
    s.Clear();
    EXPECT_EQ(s.GetText(), QString());
    EXPECT_EQ(s.Capacity(), 9);
    s.SetText(QStringLiteral("xy"));
    EXPECT_EQ(s.Capacity(), 2);
    // A step of 0 could never make room, so the least delta is 1.
    s.SetDelta(0);
    EXPECT_EQ(s.GetDelta(), 1);
}

TEST(RtfTree, FontCharsetsChooseTheCodePageOfBytes)
{
    // "\'e0" is "а" in Windows-1251, "à" in 1252, "ŕ" in 1250; the default
    // character set and fonts without one read in the document's code page.
    const QString table = QStringLiteral("{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset0 Times;}"
                                         "{\\f2\\fcharset238 Tahoma;}{\\f3\\fcharset1 Verdana;}{\\f4 Courier;}}");
    struct Case {
        const char *body;
        const char *text;
    } cases[] = {
        {"\\f0\\'e0\\f1\\'e0\\f2\\'e0\\f3\\'e0\\f4\\'e0", "аàŕаа"},
        // The font lasts to the end of its group; "\plain" goes back to "\deff".
        {"\\f1\\'e0{\\f0\\'e0}\\'e0\\plain\\'e0", "àаàà"},
        {"\\f0{\\f1 x}\\'e0", "xа"},
    };
    for (const Case &c : cases) {
        // The header names no code page, so fonts 3 and 4 read the byte as Windows-1251. \deff1
        // makes font 1 the default, whose character set 0 means 1252, so after \plain the byte
        // reads as "à".
        const QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff1") + table + QString::fromLatin1(c.body) + u'}';
        EXPECT_EQ(RtfToPlainText(rtf), QString::fromUtf8(c.text)) << c.body;
    }
    // Without a character set, the document's code page; font names read
    // in their own character set.
    TRtfDocument doc;
    doc.Parse(QStringLiteral("{\\rtf1\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}{\\f1 x;}}"
                             "\\f1\\'e0}"));
    EXPECT_EQ(doc.Fonts, (QStringList{u8("0=Ариал;"), QStringLiteral("1=x;")}));
    EXPECT_EQ(doc.Root().PlainText(), u8("à"));
    // Without the font's character set the byte would be read as Windows-1251 and give "й".
    EXPECT_EQ(TConverterRtfToText::Convert(QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}}\\f0 caf\\'e9}")),
              u8("café"));
}
