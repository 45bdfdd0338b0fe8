/*
 * Checks the converter that turns RTF cells into plain text: whole documents, input that is not
 * RTF and comes back unchanged, and damaged input, which gives the text read so far. The last
 * tests cover very deep nesting, a converter installed in place of the built-in one, and the check
 * that tells RTF from other text.
 */
#include "orv_lib/platform/rtf/rtftext.h"

#include <gtest/gtest.h>

TEST(RtfToText, Documents)
{
    struct Case {
        const char *rtf; // UTF-8 in the source
        const char *text;
    } cases[] = {
        {"{\\rtf1 Hello\\par World}", "Hello\r\nWorld"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times;}}{\\colortbl ;\\red255\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\author X}}\\f0\\fs20 Text}",
         "Text"},
        {"{\\rtf1 a\\line b\\tab c\\par}", "a\r\nb\tc\r\n"},
        // Cyrillic through the default code page, an explicit one and \u.
        {"{\\rtf1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "Привет"},
        {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
        {"{\\rtf1\\ansi\\ansicpg99999 \\'cf}", "П"},
        {"{\\rtf1 \\u1055?\\u1088?\\u-3913?!}", "Пр\xef\x82\xb7!"},
        {"{\\rtf1\\uc2 \\u1055\\'cf\\'cfx}", "Пx"},
        {"{\\rtf1\\uc0 \\u1055 x}", "Пx"},
        {"{\\rtf1 {\\uc2 \\u1044 ab}\\u1044 ab}", "ДДb"},
        // Skipped destinations, nested groups, pictures and fields.
        {"{\\rtf1 a{\\*\\generator Writer;}{\\*\\unknown {x}y}b}", "ab"},
        {"{\\rtf1 a{\\b bold {\\i both}} c}", "abold both c"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}x}", "x"},
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", "link"},
        {"{\\rtf1 {\\*\\shppict{\\pict 00}}{\\nonshppict{\\pict 00}}x}", "x"},
        {"{\\rtf1 a\\bin3 {}}b}", "ab"},
        {"{\\rtf1 \\{x\\}\\\\ \\~\\emdash}", "{x}\\ \xc2\xa0\xe2\x80\x94"},
        {"{\\rtf1 one\r\ntwo\\\r\nthree}", "onetwo\r\nthree"},
        {"   {\\rtf1 lead}", "lead"},
        // Not RTF: unchanged.
        {"plain {text} \\par", "plain {text} \\par"},
        {"{\\rtf2 x}", "{\\rtf2 x}"},
        {"", ""},
        // Damaged: the text read so far.
        {"{\\rtf1 cut off\\par in the mid", "cut off\r\nin the mid"},
        {"{\\rtf1 a{\\b b", "ab"},
        {"{\\rtf1 a}} trailing}", "a"},
        {"{\\rtf1 half\\'c", "half"},
        {"{\\rtf1 x\\", "x"},
        {"{\\rtf1 \\u", ""},
        {"{\\rtf1 big\\u99999999999999999999 z}", "big\xef\xbf\xbd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TConverterRtfToText::Convert(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.text)) << c.rtf;
}

TEST(RtfToText, DeepNestingAndRegisteredConverter)
{
    // 200000 open groups, far beyond the limit of the strict tree; a reader that calls itself for
    // each group would risk running out of stack.
    QString deep = QStringLiteral("{\\rtf1 ");
    deep += QString(200000, QLatin1Char('{')) + QStringLiteral("x") + QString(200000, QLatin1Char('}')) + QStringLiteral("y}");
    EXPECT_EQ(TConverterRtfToText::Convert(deep), QStringLiteral("xy"));

    // An installed function answers for Convert, here with the length of the source, while
    // ConvertPlain goes on using the built-in reader.
    TConverterRtfToText::SetConverter([](const QString &t) { return QStringLiteral("<%1>").arg(t.size()); });
    EXPECT_EQ(TConverterRtfToText::Convert(QStringLiteral("{\\rtf1 a}")), QStringLiteral("<9>"));
    EXPECT_EQ(TConverterRtfToText::ConvertPlain(QStringLiteral("{\\rtf1 a}")), QStringLiteral("a"));
    // The converter is shared by the whole program, so it is taken out again before other tests
    // call Convert.
    TConverterRtfToText::SetConverter({});
    EXPECT_EQ(TConverterRtfToText::Convert(QStringLiteral("{\\rtf1 a}")), QStringLiteral("a"));
}

TEST(RtfToText, IsRtfText)
{
    // Blanks and line breaks may stand before the opening brace, but no other text, and the 1
    // after "\rtf" is required.
    EXPECT_TRUE(IsRtfText(QStringLiteral(" \r\n\t{\\rtf1\\ansi x}")));
    EXPECT_FALSE(IsRtfText(QStringLiteral("{\\rtf")));
    EXPECT_FALSE(IsRtfText(QStringLiteral("x{\\rtf1")));
}
