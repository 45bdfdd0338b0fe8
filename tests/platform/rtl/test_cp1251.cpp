#include "orv_lib/platform/rtl/cp1251.h"

#include <gtest/gtest.h>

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
}

TEST(Cp1251, CaseFolding)
{
    struct Case {
        const char *lower;
        const char *upper;
    } cases[] = {
        {"abc", "ABC"},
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
}
