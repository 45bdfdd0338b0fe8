#include "orv_lib/platform/rtl/cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

TEST(Cp1251, EveryByteRoundTrips)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(Cp1251::encode(Cp1251::decode(all)), all);
}

TEST(Cp1251, KnownCharacters)
{
    EXPECT_EQ(Cp1251::encode(QStringLiteral("Привет ёЁ №")), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \xB8\xA8 \xB9"));
    bool ok = true;
    EXPECT_EQ(Cp1251::toByte(QChar(0x4E2D), &ok), '?');
    EXPECT_FALSE(ok);
    // Characters near the page's own that are not on it, at the edges of
    // its ranges.
    for (ushort u : {0x0080, 0x00A1, 0x0400, 0x0460, 0x04FF, 0x0500, 0x1FFF, 0x2000, 0x2123, 0x212F, 0x2130, 0xFFFF}) {
        ok = true;
        EXPECT_EQ(Cp1251::toByte(QChar(u), &ok), '?') << u;
        EXPECT_FALSE(ok) << u;
    }
    EXPECT_EQ(Cp1251::toByte(QChar(0x2122), &ok), 0x99); // ™
    EXPECT_TRUE(ok);
}

TEST(Cp1251, CaseFolding)
{
    struct Case {
        const char *lower;
        const char *upper;
    } cases[] = {
        {"abc", "ABC"},
        {"a_b1 [x]~{}@`", "A_B1 [X]~{}@`"},
        {"id_ёж", "ID_ЁЖ"},
        {"ёжик", "ЁЖИК"},
        {"ї є і ґ ў ј ѕ", "Ї Є І Ґ Ў Ј Ѕ"},
        {"љњќћџђѓ", "ЉЊЌЋЏЂЃ"},
        {"µ§1", "µ§1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Cp1251::upper(QString::fromUtf8(c.lower)), QString::fromUtf8(c.upper)) << c.lower;
        EXPECT_EQ(Cp1251::lower(QString::fromUtf8(c.upper)), QString::fromUtf8(c.lower)) << c.upper;
    }
}

TEST(Cp1251, CompareByBytes)
{
    // Cyrillic letters come after Latin ones; Ё (0xA8) before А (0xC0).
    EXPECT_LT(Cp1251::compare(QStringLiteral("Z"), QStringLiteral("А"), false), 0);
    EXPECT_LT(Cp1251::compare(QStringLiteral("Ё"), QStringLiteral("А"), false), 0);
    EXPECT_EQ(Cp1251::compare(QStringLiteral("ёлка"), QStringLiteral("ЁЛКА"), true), 0);
    EXPECT_NE(Cp1251::compare(QStringLiteral("ёлка"), QStringLiteral("ЁЛКА"), false), 0);
    EXPECT_LT(Cp1251::compare(QString(), QStringLiteral("a"), false), 0);
    EXPECT_GT(Cp1251::compare(QStringLiteral("ab"), QStringLiteral("a"), false), 0);
    // A difference at any place after a long common start, inside or after a
    // run of four characters, ASCII or not.
    const QString base = QStringLiteral("KRN_CREATE_USER_ID");
    for (qsizetype at = 0; at < base.size(); ++at) {
        for (const QChar other : {QChar(u'k'), QChar(u'z'), QChar(u'Ж'), QChar(u'_')}) {
            QString changed = base;
            changed[at] = other;
            const int folded = Cp1251::upperByte(Cp1251::toByte(base[at])) - Cp1251::upperByte(Cp1251::toByte(other));
            const int exact = Cp1251::toByte(base[at]) - Cp1251::toByte(other);
            EXPECT_EQ(Cp1251::compare(base, changed, true), folded) << at;
            EXPECT_EQ(Cp1251::compare(base, changed, false), exact) << at;
        }
    }
}

// The upper-cased bytes of two byte strings order their decoded texts as the
// case-blind comparison does, for every pair of bytes and for prefixes.
TEST(Cp1251, UpperBytesOrderAsTheCaseBlindComparison)
{
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    auto upperCompare = [&](const QByteArray &a, const QByteArray &b) {
        QByteArray ua(a.size(), '\0'), ub(b.size(), '\0');
        Cp1251::upperBytes(a.constData(), a.size(), ua.data());
        Cp1251::upperBytes(b.constData(), b.size(), ub.data());
        const int c = std::memcmp(ua.constData(), ub.constData(), size_t(std::min(a.size(), b.size())));
        return c ? sign(c) : sign(int(a.size() - b.size()));
    };
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            const QByteArray a(1, char(x)), b(1, char(y));
            ASSERT_EQ(upperCompare(a, b), sign(Cp1251::compare(Cp1251::decode(a), Cp1251::decode(b), true))) << x << " " << y;
        }
    const QByteArray texts[] = {"", "a", "A", "ab", "Key1", "KEY10", "key1 ", "\xb8\xe6", "\xa8\xc6", "\xe5\xeb\xfc"};
    for (const QByteArray &a : texts)
        for (const QByteArray &b : texts)
            EXPECT_EQ(upperCompare(a, b), sign(Cp1251::compare(Cp1251::decode(a), Cp1251::decode(b), true)))
                << a.toHex().constData() << " " << b.toHex().constData();
    // Plain ASCII decodes as itself, other bytes through the page.
    EXPECT_EQ(Cp1251::decode("Key=1", 5), QStringLiteral("Key=1"));
    EXPECT_EQ(Cp1251::decode("\xb8\xe6", 2), QStringLiteral("ёж"));
    EXPECT_TRUE(Cp1251::decode(QByteArray()).isEmpty());
}
