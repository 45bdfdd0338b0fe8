// The token scanner of the SQL text macros.
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/meta/ffparser.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QBuffer>

#include <gtest/gtest.h>

namespace test_ffparser_cpp {

struct Tok
{
    int kind;
    QString text;
    qint64 pos;
};

// Collects from the current token on, so the caller must have called Reset() first. The end token
// stops the loop and is not in the list.
QList<Tok> tokens(TFFParser &p)
{
    QList<Tok> r;
    for (int k = p.Token(); k != fftEnd; k = p.NextToken())
        r.append({k, p.TokenString(), p.SourcePos()});
    return r;
}

} // namespace test_ffparser_cpp

TEST(FFParser, TokenKindsTextsAndPositions)
{
    using test_ffparser_cpp::tokens;
    TFFParser p;
    // Quoted parts and character codes that touch form one string token: 'x''y' gives x'y, #65#66
    // gives AB and 'c' gives c.
    p.SetText(QStringLiteral("abc_1 'x''y'#65#66'c' 12AF 1.5e+3d $FF -7 (,%) Я"));
    p.Reset();
    const auto t = tokens(p);
    ASSERT_EQ(t.size(), 11);
    EXPECT_EQ(t[0].kind, fftIdent);
    EXPECT_EQ(t[0].text, QStringLiteral("abc_1"));
    EXPECT_EQ(t[1].kind, fftString);
    EXPECT_EQ(t[1].text, QStringLiteral("x'yABc"));
    // The position is that of the opening quote, counted from 0: abc_1 takes 0 to 4 and the blank
    // 5.
    EXPECT_EQ(t[1].pos, 6);
    EXPECT_EQ(t[2].kind, fftInteger);
    // Hex letters belong to the number even without a leading $.
    EXPECT_EQ(t[2].text, QStringLiteral("12AF"));
    EXPECT_EQ(t[3].kind, fftFloat);
    EXPECT_EQ(t[3].text, QStringLiteral("1.5e+3d"));
    EXPECT_EQ(t[4].text, QStringLiteral("$FF"));
    EXPECT_EQ(t[5].text, QStringLiteral("-7"));
    EXPECT_EQ(t[6].kind, int('('));
    EXPECT_EQ(t[7].kind, int(','));
    EXPECT_EQ(t[8].kind, int('%'));
    EXPECT_EQ(t[9].kind, int(')'));
    // A character that starts no longer token is returned as its own code.
    EXPECT_EQ(t[10].kind, int(QChar(u'Я').unicode()));
    EXPECT_EQ(t[10].pos, 47);

    p.SetText(QStringLiteral("1.5e+3d"));
    p.Reset();
    // The suffix d is reported in upper case.
    EXPECT_EQ(p.FloatType(), QChar(u'D'));

    // Enclosed texts equal their source.
    p.EncloseStrings = true;
    p.SetText(QStringLiteral("  'it''s'#13'x'  "));
    p.Reset();
    // The quotes and the doubled apostrophe stay, while #13 still becomes the character itself.
    EXPECT_EQ(p.TokenString(), QStringLiteral("'it''s'\r'x'"));
    EXPECT_EQ(p.SourcePos(), 2);
    EXPECT_EQ(p.NextToken(), fftEnd);
    // Asking again past the end is allowed and gives the end token again.
    EXPECT_EQ(p.NextToken(), fftEnd);
}

TEST(FFParser, LinesKeywordsAndErrors)
{
    TFFParser p;
    int lines = 0;
    p.OnNextLine = [&](TObject *sender) {
        EXPECT_EQ(sender, &p);
        ++lines;
    };
    TStringList kw;
    kw.Add(QStringLiteral("Select"));
    kw.Add(QStringLiteral("from"));
    p.SetKeywordList(kw);
    p.SetText(QStringLiteral("a\nSELECT\r\n\nb FROM"));
    p.Reset();
    EXPECT_EQ(p.TokenKeywordIndex(), -1);
    p.NextToken();
    // Keywords match in any letter case and answer with their index in the list; -1 above means no
    // keyword.
    EXPECT_EQ(p.TokenKeywordIndex(), 0);
    EXPECT_EQ(p.Line(), 2);
    p.NextToken();
    p.NextToken();
    EXPECT_EQ(p.TokenKeywordIndex(), 1);
    EXPECT_EQ(p.Line(), 4);
    EXPECT_EQ(lines, 3);
    try {
        p.Error(QStringLiteral("Bad thing"));
        FAIL();
    } catch (const EParserError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parse error on line 4:\n\rBad thing"));
    }
}

TEST(FFParser, DeviceSourceThroughSmallBuffer)
{
    using test_ffparser_cpp::tokens;
    // Windows-1251 bytes, read through a buffer that holds a few lines.
    QByteArray bytes;
    // Each line gives four tokens, the word and three single letters, so 50 lines make 200 and
    // word49 is number 49 * 4 = 196.
    for (int i = 0; i < 50; ++i)
        bytes += "word" + QByteArray::number(i) + " \xC8\xEC\xFF\n";
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    {
        TFFParser p;
        // Lines are 10 or 11 bytes long, so 40 bytes hold three whole ones and the buffer is
        // refilled many times. Positions must still count from the start of the device.
        p.SetSource(&dev, 40);
        p.Reset();
        const auto t = tokens(p);
        ASSERT_EQ(t.size(), 200);
        EXPECT_EQ(t[196].text, QStringLiteral("word49"));
        EXPECT_EQ(t[196].pos, bytes.lastIndexOf("word49"));
        EXPECT_EQ(t[197].kind, int(QChar(u'И').unicode()));
        EXPECT_EQ(p.Line(), 51);
    }
    // Destruction leaves the device at the start of the current token.
    dev.seek(0);
    {
        TFFParser p;
        p.SetSource(&dev, 0);
        p.Reset();
        p.NextToken();
    }
    // The current token is the letter after "word0 ", which is 6 bytes long.
    EXPECT_EQ(dev.pos(), 6);

    QByteArray longLine(100, 'x');
    QBuffer dev2(&longLine);
    dev2.open(QIODevice::ReadOnly);
    TFFParser p;
    p.SetSource(&dev2, 40);
    try {
        // Reset() already reads the first token, so the error comes here: 100 bytes without a line
        // end do not fit into 40.
        p.Reset();
        FAIL();
    } catch (const EParserError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parse error on line 1:\n\rLine too long"));
    }
}
