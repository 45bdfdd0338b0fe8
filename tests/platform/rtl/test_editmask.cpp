/*
 * Drives TEditMask with fixed tables of masks and compares every result with a text written out by
 * hand. A mask string is parsed once, at construction, together with the date and time separators
 * of a TFormatSettings; the tests then put values into the mask, take them out again, offer single
 * characters to single positions and ask whether a text is finished. Most tables hold one mask per
 * row, so the row's mask is printed with a failure. Two sets of separators run through the same
 * masks, which shows that '/' and ':' in a mask are placeholders and not literal characters.
 */
#include "orv_lib/platform/rtl/editmask.h"

#include <gtest/gtest.h>

namespace test_editmask {

// Under these settings '/' in a mask turns into '.', while ':' stays as it is.
TFormatSettings Dots()
{
    TFormatSettings fs;
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    return fs;
}

// Both separators differ from those of Dots(). The ':' of a mask comes out as '-' here, so "99:99"
// gives the empty text "__-__"; a ':' copied straight from the mask would fail the rows that use
// this set.
TFormatSettings Slashes()
{
    TFormatSettings fs;
    fs.DateSeparator = QLatin1Char('/');
    fs.TimeSeparator = QLatin1Char('-');
    return fs;
}

// Each backslash makes the next character a literal, blanks and points included, and is doubled
// for C++. What remains are five digit places in groups of 2, 1 and 2 among 14 literal characters,
// 19 in all. The second field is 0, so a value holds the digits alone.
const QString kDuration = QString::fromUtf8("99\\ \\д\\н\\.\\ 9\\ \\ч\\.\\ 99\\ \\м\\и\\н\\.;0;_");

} // namespace test_editmask

TEST(EditMask, MaskTextParts)
{
    // The text after the mask proper is split at ';'. A second field of 0 turns SaveLiterals off,
    // and leaving it out counts as on. A third field that is empty or left out gives '_' as the
    // blank. The leading '!' sets LeadingBlanks and takes no place in Length: "!99/99" is 5 long.
    // An escaped ';' does not split, so "\;0;0;*" is a mask of two places, a literal ';' and a
    // digit.
    struct Case {
        QString mask;
        bool save;
        QChar blank;
        bool leading;
        int length;
    } cases[] = {
        {QStringLiteral("!99/99/9999;1;_"), true, QLatin1Char('_'), true, 10},
        {QStringLiteral("99:99;1;"), true, QLatin1Char('_'), false, 5},
        {QStringLiteral("!99/99;1; "), true, QLatin1Char(' '), true, 5},
        {QStringLiteral("!999999999999;0;_"), false, QLatin1Char('_'), true, 12},
        {QStringLiteral("00-00"), true, QLatin1Char('_'), false, 5},
        {QStringLiteral("\\;0;0;*"), false, QLatin1Char('*'), false, 2},
        {test_editmask::kDuration, false, QLatin1Char('_'), false, 19},
    };
    for (const Case &c : cases) {
        const TEditMask m(c.mask, test_editmask::Dots());
        EXPECT_EQ(m.SaveLiterals(), c.save) << c.mask.toStdString();
        EXPECT_EQ(m.BlankChar(), c.blank) << c.mask.toStdString();
        EXPECT_EQ(m.LeadingBlanks(), c.leading) << c.mask.toStdString();
        EXPECT_EQ(m.Length(), c.length) << c.mask.toStdString();
    }
    // A null mask text is allowed and yields an empty mask; other tests here show that it passes
    // text through and finds every text complete.
    EXPECT_TRUE(TEditMask(QString()).IsEmpty());
}

TEST(EditMask, EmptyTextFormatAndExtract)
{
    // The rows below keep pointers to these two objects, so they have to live as long as the
    // table.
    const auto dots = test_editmask::Dots();
    const auto slashes = test_editmask::Slashes();
    // The value form depends on the second mask field. With 1 the value carries its literals, and
    // a literal met early ends the group: "5.3.2024" fills one place of the day and one of the
    // month. With 0 the characters simply fill the input places in turn, so "02130" spreads over
    // the duration mask as 02, 1 and 30. A refused character still uses up its place: in "00-LL"
    // the value "1xy2" loses x and 2 and becomes "1_-y_".
    struct Case {
        QString mask;
        const TFormatSettings *fs;
        QString empty;
        QString value;     // in the mask's own value form
        QString text;      // the edit text showing value
        // Places still blank come back as spaces whatever the blank character is, so a value
        // without its time part extracts with the time literal standing among spaces.
        QString extracted; // ExtractValue(text)
        // Without literals the spaces for blank places remain, which keeps the length equal to the
        // number of input places. An escaped mask character is a literal too: the final 0 of
        // "ABcde0" is dropped here.
        QString bare;      // ExtractValue(text, false)
    } cases[] = {
        {QStringLiteral("!99/99/9999;1;_"), &dots, QStringLiteral("__.__.____"), QStringLiteral("05.03.2024"),
         QStringLiteral("05.03.2024"), QStringLiteral("05.03.2024"), QStringLiteral("05032024")},
        {QStringLiteral("!99/99/9999;1;_"), &slashes, QStringLiteral("__/__/____"), QStringLiteral("05/03/2024"),
         QStringLiteral("05/03/2024"), QStringLiteral("05/03/2024"), QStringLiteral("05032024")},
        // A short day leaves a place blank: before it under '!', after it without.
        {QStringLiteral("!99/99/9999;1;_"), &dots, QStringLiteral("__.__.____"), QStringLiteral("5.3.2024"),
         QStringLiteral("_5._3.2024"), QStringLiteral(" 5. 3.2024"), QStringLiteral(" 5 32024")},
        {QStringLiteral("99/99/9999;1;_"), &dots, QStringLiteral("__.__.____"), QStringLiteral("5.3.2024"),
         QStringLiteral("5_.3_.2024"), QStringLiteral("5 .3 .2024"), QStringLiteral("5 3 2024")},
        {QStringLiteral("!99/99/99;1;_"), &dots, QStringLiteral("__.__.__"), QStringLiteral("05.03.24"),
         QStringLiteral("05.03.24"), QStringLiteral("05.03.24"), QStringLiteral("050324")},
        {QStringLiteral("!99/99/9999 99:99;1;_"), &dots, QStringLiteral("__.__.____ __:__"),
         QStringLiteral("05.03.2024 14:30"), QStringLiteral("05.03.2024 14:30"), QStringLiteral("05.03.2024 14:30"),
         QStringLiteral("050320241430")},
        {QStringLiteral("!99/99/9999 99:99;1;_"), &slashes, QStringLiteral("__/__/____ __-__"),
         QStringLiteral("05/03/2024"), QStringLiteral("05/03/2024 __-__"), QStringLiteral("05/03/2024   -  "),
         QStringLiteral("05032024    ")},
        {QStringLiteral("!99:99;1;_"), &dots, QStringLiteral("__:__"), QStringLiteral("9:05"),
         QStringLiteral("_9:05"), QStringLiteral(" 9:05"), QStringLiteral(" 905")},
        // Blanks of the value stay where they are, also before a blank literal.
        {QStringLiteral("!99 99;1;_"), &dots, QStringLiteral("__ __"), QStringLiteral("1  2 "),
         QStringLiteral("1_ 2_"), QStringLiteral("1  2 "), QStringLiteral("1 2 ")},
        {QStringLiteral("99:99;1;"), &slashes, QStringLiteral("__-__"), QStringLiteral("14-30"),
         QStringLiteral("14-30"), QStringLiteral("14-30"), QStringLiteral("1430")},
        {QStringLiteral("!99/99;1; "), &dots, QStringLiteral("  .  "), QStringLiteral("03.24"),
         QStringLiteral("03.24"), QStringLiteral("03.24"), QStringLiteral("0324")},
        // The field-property mask without literals: a short value is right-aligned.
        {QStringLiteral("!999999999999;0;_"), &dots, QStringLiteral("____________"), QStringLiteral("12345"),
         QStringLiteral("_______12345"), QStringLiteral("       12345"), QStringLiteral("       12345")},
        {test_editmask::kDuration, &dots, QString::fromUtf8("__ дн. _ ч. __ мин."), QStringLiteral("02130"),
         QString::fromUtf8("02 дн. 1 ч. 30 мин."), QStringLiteral("02130"), QStringLiteral("02130")},
        {QStringLiteral("#") + test_editmask::kDuration, &dots, QString::fromUtf8("___ дн. _ ч. __ мин."),
         QStringLiteral("-02130"), QString::fromUtf8("-02 дн. 1 ч. 30 мин."), QStringLiteral("-02130"),
         QStringLiteral("-02130")},
        // Case shifts and escaped mask characters.
        {QStringLiteral(">LL<ll<>a\\0;1;*"), &dots, QStringLiteral("*****0"), QStringLiteral("abCDe0"),
         QStringLiteral("ABcde0"), QStringLiteral("ABcde0"), QStringLiteral("ABcde")},
        // Refused characters stay blank.
        {QStringLiteral("00-LL;0;_"), &dots, QStringLiteral("__-__"), QStringLiteral("1xy2"),
         QStringLiteral("1_-y_"), QStringLiteral("1 y "), QStringLiteral("1 y ")},
    };
    for (const Case &c : cases) {
        const TEditMask m(c.mask, *c.fs);
        // Several rows share one mask, so the value is needed as well to tell which row failed.
        const std::string at = c.mask.toStdString() + " / " + c.value.toStdString();
        EXPECT_EQ(m.EmptyText(), c.empty) << at;
        EXPECT_EQ(m.FormatValue(c.value), c.text) << at;
        EXPECT_EQ(m.ExtractValue(c.text), c.extracted) << at;
        EXPECT_EQ(m.ExtractValue(c.text, false), c.bare) << at;
        // Literals do not count as typed text. This matters for the row whose empty text is
        // "*****0", where the 0 comes from the mask, and for the one whose blank is itself a
        // space.
        EXPECT_TRUE(m.IsBlankText(m.EmptyText())) << at;
    }
    // The bare value goes back into the mask unchanged.
    const TEditMask date(QStringLiteral("!99/99/9999;1;_"), dots);
    // The second argument says that the value comes without literals, although the mask saves
    // them; the points are then put in from the mask.
    EXPECT_EQ(date.FormatValue(QStringLiteral("05032024"), false), QStringLiteral("05.03.2024"));
    // With no mask there are no places to fill, so the value is returned as it is.
    EXPECT_EQ(TEditMask(QString()).FormatValue(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(EditMask, AcceptedCharactersPerPosition)
{
    // The places count from 0 and leave out the case marks and the backslash: 0 '#', 1 '0', 2 '/',
    // 3 '9', 4 ':', 5 'L', 6 'l', 7 'A', 8 'a', 9 'C', 10 'c', 11 the literal 9. '>' covers places
    // 7 and 8, '<' places 9 and 10.
    const TEditMask m(QStringLiteral("#0/9:Ll>Aa<Cc\\9;1;_"), test_editmask::Dots());
    struct Case {
        int pos;
        QChar typed;
        // A character may be accepted and changed: q at place 7 becomes Q, Z at place 9 becomes z.
        // Literal places and the place past the end refuse everything offered here. Digit places
        // refuse an Arabic-Indic digit, while letter places take Cyrillic.
        QChar result; // null: refused
    } cases[] = {
        {0, QLatin1Char('-'), QLatin1Char('-')}, {0, QLatin1Char('7'), QLatin1Char('7')},
        {0, QLatin1Char('x'), QChar()},          {1, QLatin1Char('+'), QChar()},
        {1, QChar(0x0663), QChar()},             {2, QLatin1Char('.'), QChar()},
        {3, QLatin1Char('5'), QLatin1Char('5')}, {4, QLatin1Char(':'), QChar()},
        {5, QChar(0x0416), QChar(0x0416)},       {5, QLatin1Char('1'), QChar()},
        {6, QLatin1Char('b'), QLatin1Char('b')}, {7, QLatin1Char('q'), QLatin1Char('Q')},
        {7, QLatin1Char('4'), QLatin1Char('4')}, {8, QLatin1Char('-'), QChar()},
        {9, QLatin1Char('Z'), QLatin1Char('z')}, {10, QLatin1Char('%'), QLatin1Char('%')},
        {11, QLatin1Char('9'), QChar()},         {12, QLatin1Char('1'), QChar()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.AcceptChar(c.pos, c.typed), c.result) << c.pos << " " << int(c.typed.unicode());
    // Place 2 is a literal, so the search moves on to 3. With no input place left the answer is
    // the mask length, 12, and not -1.
    EXPECT_EQ(m.NextEditPos(2), 3);
    EXPECT_EQ(m.NextEditPos(11), 12);
    // The backward search starts before the given place and steps over literals: from 12 it passes
    // the literal 9 at 11 and stops at 10. Before the first input place it gives -1.
    EXPECT_EQ(m.PrevEditPos(12), 10);
    EXPECT_EQ(m.PrevEditPos(3), 1);
    EXPECT_EQ(m.PrevEditPos(0), -1);
}

TEST(EditMask, Completeness)
{
    const auto dots = test_editmask::Dots();
    // Only '0' and 'L' have to be filled, so an all-blank '9' date is complete. Whatever is typed
    // must still suit its place, which makes "0a" fail under '9'. A text that stops early, such as
    // "05.03", leaves required places open. With a space as the blank, the space in "AB-1 " counts
    // as not typed.
    struct Case {
        QString mask;
        QString text;
        bool complete;
    } cases[] = {
        {QStringLiteral("00/00/0000;1;_"), QStringLiteral("05.03.2024"), true},
        {QStringLiteral("00/00/0000;1;_"), QStringLiteral("05.03.202_"), false},
        {QStringLiteral("00/00/0000;1;_"), QStringLiteral("05.03"), false},
        {QStringLiteral("00/00/0000;1;_"), QStringLiteral("05.x3.2024"), false},
        {QStringLiteral("!99/99/9999;1;_"), QStringLiteral("__.__.____"), true},
        {QStringLiteral("!99/99/9999;1;_"), QStringLiteral("0a.__.____"), false},
        {QStringLiteral("LL-00;1; "), QStringLiteral("AB-1 "), false},
        {QStringLiteral("LL-00;1; "), QStringLiteral("AB-12"), true},
        {QString(), QStringLiteral("anything"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEditMask(c.mask, dots).IsComplete(c.text), c.complete)
            << c.mask.toStdString() << " " << c.text.toStdString();
}
