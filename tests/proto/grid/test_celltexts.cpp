/*
 * Checks what a grid cell shows beyond its raw value: the row colours with a readable font, plain
 * text made from RTF, and texts looked up by key. The two caches get a callback that counts or
 * lists its calls, so a test can tell a stored answer from a new request. The counters are
 * declared before the caches that refer to them and so outlive them. Cases run in order against
 * one cache, and in the lookup tests the same key may give another text the second time.
 */
#include "orv_lib/proto/grid/celltexts.h"

#include <gtest/gtest.h>

#include <zlib.h>

TEST(RowColour, TableOfCases)
{
    struct Case {
        const char *name;
        TColor value;
        bool selected, altColor;
        TColor back, font; // expected; the row starts at 0x123456 / 0x654321
    };
    const TColor startBack = 0x123456u, startFont = 0x654321u;
    // A selected row is darkened by 80 in each part, stopping at 0. White gives 255 - 80 = 175,
    // which is 0xAF; in 0x2050C8 the parts 0x20 and 0x50 end at 0 and 0xC8 becomes 0x78.
    const Case cases[] = {
        {"zero changes nothing", 0, false, true, startBack, startFont},
        {"zero selected changes nothing", 0, true, true, startBack, startFont},
        {"light row gets black font", 0xE0F0FFu, false, true, 0xE0F0FFu, 0x000000u},
        {"dark row gets white font", 0x400000u, false, true, 0x400000u, 0xFFFFFFu},
        {"same colour as background leaves font", startBack, false, true, startBack, startFont},
        {"selected white becomes 175 grey, black font", 0xFFFFFFu, true, true, 0xAFAFAFu, 0x000000u},
        {"selected parts never go below 0", 0x2050C8u, true, true, 0x000078u, 0xFFFFFFu},
        {"selected without the setting changes nothing", 0xFFFFFFu, true, false, startBack, startFont},
    };
    for (const Case &c : cases) {
        // The function changes both colours in place, so each case starts again from the same
        // pair.
        TColor back = startBack, font = startFont;
        ApplyRowColour(c.value, c.selected, c.altColor, back, font);
        EXPECT_EQ(back, c.back) << c.name;
        EXPECT_EQ(font, c.font) << c.name;
    }
}

TEST(RowColour, ContrastThreshold)
{
    // 0.715 × green alone: 224 → 160.16 is light, 223 → 159.4 is dark.
    EXPECT_EQ(ContrastFontColour(0x00E000u), 0x000000u);
    // One step less of green turns the font from black to white, which places the limit between
    // 159.4 and 160.16.
    EXPECT_EQ(ContrastFontColour(0x00DF00u), 0xFFFFFFu);
}

TEST(RtfTextCache, ConvertsOnceAndKeysByCrc32)
{
    int calls = 0;
    TRtfTextCache cache([&calls](const QString &rtf) {
        ++calls;
        return QStringLiteral("plain:") + QString::number(rtf.size());
    });
    const QString rtf = QStringLiteral("{\\rtf1 Hello}");
    const QString first = cache.PlainText(rtf);
    EXPECT_EQ(cache.PlainText(rtf), first);
    EXPECT_EQ(calls, 1);
    const QByteArray bytes = rtf.toUtf8();
    // The key is zlib's CRC-32 over the UTF-8 bytes, written as a decimal number.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
    EXPECT_EQ(TRtfTextCache::Checksum(rtf), QString::number(crc));
}

TEST(RtfTextCache, RealConverterGivesPlainText)
{
    TRtfTextCache cache;
    // Without a callback the cache uses its own converter. The blank after a control word belongs
    // to that word in RTF, so only the one after "Hello" is left between the words.
    EXPECT_EQ(cache.PlainText(QStringLiteral("{\\rtf1\\ansi Hello \\b world\\b0}")), QStringLiteral("Hello world"));
}

TEST(RtfTextCache, CappedAtMaxEntriesDroppingTheOldest)
{
    int calls = 0;
    TRtfTextCache cache([&calls](const QString &rtf) {
        ++calls;
        return rtf;
    });
    const auto text = [](int i) { return QStringLiteral("{\\rtf1 %1}").arg(i); };
    for (int i = 0; i < TRtfTextCache::MaxEntries; ++i)
        cache.PlainText(text(i));
    EXPECT_EQ(cache.Count(), TRtfTextCache::MaxEntries);
    EXPECT_TRUE(cache.Contains(text(0)));
    cache.PlainText(text(TRtfTextCache::MaxEntries));
    EXPECT_EQ(cache.Count(), TRtfTextCache::MaxEntries);
    // Entry 0 was asked for with Contains just before and is dropped all the same: asking does not
    // make an entry younger.
    EXPECT_FALSE(cache.Contains(text(0)));
    EXPECT_TRUE(cache.Contains(text(1)));
    const int before = calls;
    cache.PlainText(text(0)); // converted again
    EXPECT_EQ(calls, before + 1);
}

TEST(LookupTextCache, ResolvesCachesAndRemembersMisses)
{
    QList<qint64> asked;
    TLookupTextCache cache([&asked](qint64 key) {
        asked.append(key);
        return key == 7 ? QStringLiteral("A-7") : QString();
    });
    struct Case {
        const char *key, *text;
    };
    // The order matters. A key without a text is shown as itself the first time and as empty after
    // that, and "abc", being no number, is not passed to the lookup at all.
    const Case cases[] = {
        {"", ""}, {"7", "A-7"}, {"7", "A-7"}, {"99", "99"}, {"99", ""}, {"abc", "abc"}, {"abc", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cache.Text(QString::fromLatin1(c.key)), QString::fromLatin1(c.text)) << c.key;
    EXPECT_EQ(asked, (QList<qint64>{7, 99})); // cached and missing keys are not asked again
    EXPECT_TRUE(cache.IsMissing(QStringLiteral("99")));
    // Clearing forgets the misses too, so 99 is asked a third time overall and shows its key once
    // more.
    cache.Clear();
    EXPECT_FALSE(cache.IsMissing(QStringLiteral("99")));
    EXPECT_EQ(cache.Text(QStringLiteral("99")), QStringLiteral("99"));
    EXPECT_EQ(asked.size(), 3);
}

TEST(LookupTextCache, ManyKeysAndKeyForms)
{
    QList<qint64> asked;
    TLookupTextCache cache([&asked](qint64 key) {
        asked.append(key);
        return key == 404 ? QString() : QStringLiteral("T") + QString::number(key);
    });
    // The table grows while keys come in; every key keeps its text.
    for (int round = 0; round < 2; ++round)
        for (qint64 k = 1; k <= 5000; k += 5)
            ASSERT_EQ(cache.Text(QString::number(k * 7919)), QStringLiteral("T") + QString::number(k * 7919));
    // The keys 1, 6, ... 4996, each times 7919, are 1000 numbers; the second round asks for none
    // of them again.
    EXPECT_EQ(asked.size(), 1000);
    EXPECT_EQ(cache.Count(), 1000);
    // Texts of one number share its entry; a number too long for the quick
    // reading and a negative one are keys as well.
    struct Case {
        const char *key, *text;
    };
    const Case cases[] = {
        {"0042", "T42"}, {"42", "T42"}, {"-7", "T-7"}, {"1234567890123456789", "T1234567890123456789"},
        {"404", "404"}, {"0404", ""}, {"4x", "4x"}, {"-", "-"},
    };
    // Only the list of requests is emptied and the cache stays filled. "0404" therefore meets the
    // miss recorded for "404" and comes back empty.
    asked.clear();
    for (const Case &c : cases)
        EXPECT_EQ(cache.Text(QString::fromLatin1(c.key)), QString::fromLatin1(c.text)) << c.key;
    EXPECT_EQ(asked, (QList<qint64>{42, -7, 1234567890123456789LL, 404}));
    // A key marked from outside behaves like one already shown once: its text is empty and not
    // "5".
    cache.MarkMissing(QStringLiteral("5"));
    EXPECT_TRUE(cache.IsMissing(QStringLiteral("5")));
    EXPECT_EQ(cache.Text(QStringLiteral("5")), QString());
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Text(QStringLiteral("404")), QStringLiteral("404"));
}
