/*
 * Checks the spelling of money amounts and plain numbers in Russian and English.
 * AmountToTenThousandths first scales an amount to whole ten-thousandths, and the AmountInWords
 * functions then spell that integer in groups of three digits followed by a fraction. The tables
 * send doubles through the whole path, while the later tests hand values straight to the inner
 * steps: group, fraction, currency code and scaling. Texts are compared character for character,
 * so spaces, case and word order all count.
 */
#include "orv_lib/rgen_lib/words/amountwords.h"

#include <gtest/gtest.h>

namespace test_amountwords_cpp {

struct Case {
    double Amount;
    int Currency;
    const char *Words;  // UTF-8
};

// The first true asks for the fraction in digits and the second for a capital first letter.
// Amounts are given in whole units, so 1234.56 reaches the speller as 12345600.
QString ru(double amount, int currency)
{
    return AmountInWordsRu(true, currency, true, AmountToTenThousandths(amount));
}

QString en(double amount, int currency)
{
    return AmountInWordsEn(true, currency, AmountToTenThousandths(amount));
}

} // namespace test_amountwords_cpp

// Russian, fraction in digits, first letter upper case, as the template
// field asks: the examples of the word tables and the edges of each group.
TEST(RgenAmountWords, RussianInDigits)
{
    using test_amountwords_cpp::Case;
    // The count word follows the last two digits: 1 and 21 take рубль, 2 to 4 take рубля, while 11
    // to 19 take рублей like 5 and 0. Thousands are feminine, so 21000 gives двадцать одна
    // although 21 roubles is двадцать один. Empty groups are skipped, as in 1000, but the unit
    // name stays. acNum4 keeps up to four decimals, drops trailing zeros and names the place: 2.05
    // has the fraction 500 of 10000, hence 5 сотых.
    const Case cases[] = {
        {1234.56, acRouble, "Одна тысяча двести тридцать четыре рубля 56 копеек"},
        {21.01, acRouble, "Двадцать один рубль 01 копейка"},
        {11.11, acRouble, "Одиннадцать рублей 11 копеек"},
        {0.45, acRouble, "Ноль рублей 45 копеек"},
        {0, acRouble, "Ноль рублей 00 копеек"},
        {0.01, acRouble, "Ноль рублей 01 копейка"},
        {1, acRouble, "Один рубль 00 копеек"},
        {2, acRouble, "Два рубля 00 копеек"},
        {4.22, acRouble, "Четыре рубля 22 копейки"},
        {5, acRouble, "Пять рублей 00 копеек"},
        {10, acRouble, "Десять рублей 00 копеек"},
        {12, acRouble, "Двенадцать рублей 00 копеек"},
        {19, acRouble, "Девятнадцать рублей 00 копеек"},
        {20, acRouble, "Двадцать рублей 00 копеек"},
        {111, acRouble, "Сто одиннадцать рублей 00 копеек"},
        {999.99, acRouble, "Девятьсот девяносто девять рублей 99 копеек"},
        {1000, acRouble, "Одна тысяча рублей 00 копеек"},
        {2000, acRouble, "Две тысячи рублей 00 копеек"},
        {5000, acRouble, "Пять тысяч рублей 00 копеек"},
        {11000, acRouble, "Одиннадцать тысяч рублей 00 копеек"},
        {21000, acRouble, "Двадцать одна тысяча рублей 00 копеек"},
        {1001001.02, acRouble, "Один миллион одна тысяча один рубль 02 копейки"},
        {3000000, acRouble, "Три миллиона рублей 00 копеек"},
        {25000000, acRouble, "Двадцать пять миллионов рублей 00 копеек"},
        {1e9, acRouble, "Один миллиард рублей 00 копеек"},
        {2e12, acRouble, "Два триллиона рублей 00 копеек"},
        {5e12, acRouble, "Пять триллионов рублей 00 копеек"},
        {922337203685470.0, acRouble,
         "Девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона шестьсот восемьдесят "
         "пять тысяч четыреста семьдесят рублей 00 копеек"},
        // Truncated, not rounded, to two digits.
        {1.999, acRouble, "Один рубль 99 копеек"},
        {2000, acDollar, "Две тысячи долларов США 00 центов"},
        {1.01, acDollar, "Один доллар США 01 цент"},
        {3.03, acDollar, "Три доллара США 03 цента"},
        {3, acEuro, "Три евро 00 центов"},
        {1.21, acEuro, "Один евро 21 цент"},
        {1, acPound, "Один британский фунт 00 пенсов"},
        {22.02, acPound, "Двадцать два британских фунта 02 пенса"},
        {7.05, acNum, "Семь 05 копеек"},
        {0, acNum, "Ноль 00 копеек"},
        {2.05, acNum4, "Две целых 5 сотых"},
        {1.5, acNum4, "Одна целая 5 десятых"},
        {0, acNum4, "Ноль"},
        {3, acNum4, "Три"},
        {0.5, acNum4, "Ноль целых 5 десятых"},
        {11.25, acNum4, "Одиннадцать целых 25 сотых"},
        {21.0001, acNum4, "Двадцать одна целая 1 десятитысячная"},
        {0.001, acNum4, "Ноль целых 1 тысячная"},
        {0.011, acNum4, "Ноль целых 11 тысячных"},
        {1001.021, acNum4, "Одна тысяча одна целая 21 тысячная"},
        // The fourth decimal rounded: 1.23456 is 12345.6 ten-thousandths.
        {1.23456, acNum4, "Одна целая 2346 десятитысячных"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(test_amountwords_cpp::ru(c.Amount, c.Currency), QString::fromUtf8(c.Words))
            << c.Amount << " " << c.Currency;
}

TEST(RgenAmountWords, EnglishInDigits)
{
    using test_amountwords_cpp::Case;
    // The dollar's "of USA" follows the cents, so it has to be added after the fraction. acNum
    // differs from Russian: 7.05 ends in 05/100 and a zero fraction disappears, where Russian
    // writes 00 копеек.
    const Case cases[] = {
        {21.5, acEuro, "Twenty one euro 50 cents"},
        {7.05, acNum, "Seven 05/100"},
        {7, acNum, "Seven"},
        {0, acNum, "Zero"},
        {0, acDollar, "Zero dollars 00 cents of USA"},
        {1.01, acDollar, "One dollar 01 cent of USA"},
        {1234.56, acDollar, "One thousand two hundred thirty four dollars 56 cents of USA"},
        {1.01, acRouble, "One rouble 01 copeck"},
        {2, acRouble, "Two roubles 00 copecks"},
        {1000000, acPound, "One million pounds 00 pence"},
        {15e9, acEuro, "Fifteen billion euro 00 cents"},
        {1e12, acPound, "One trillion pounds 00 pence"},
        {110.11, acPound, "One hundred ten pounds 11 pence"},
        // "NUM4" is written as roubles in English.
        {2.05, acNum4, "Two roubles 05 copecks"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(test_amountwords_cpp::en(c.Amount, c.Currency), QString::fromUtf8(c.Words))
            << c.Amount << " " << c.Currency;
}

// The fraction in words: feminine in Russian, the zero-fraction texts.
TEST(RgenAmountWords, FractionInWords)
{
    // 212100 stands for 21.21: both halves are 21, yet the rouble takes один and the kopeck одна.
    EXPECT_EQ(AmountInWordsRu(false, acRouble, true, 212100),
              QString::fromUtf8("Двадцать один рубль двадцать одна копейка"));
    EXPECT_EQ(AmountInWordsRu(false, acRouble, true, 12345600),
              QString::fromUtf8("Одна тысяча двести тридцать четыре рубля пятьдесят шесть копеек"));
    // A zero fraction stays 00 in digits even when words are asked for.
    EXPECT_EQ(AmountInWordsRu(false, acDollar, true, 20000), QString::fromUtf8("Два доллара США 00 центов"));
    EXPECT_EQ(AmountInWordsRu(false, acPound, true, 20000), QString::fromUtf8("Два британских фунта 00 пенсов"));
    EXPECT_EQ(AmountInWordsRu(false, acNum4, true, 20500), QString::fromUtf8("Две целых пять сотых"));
    EXPECT_EQ(AmountInWordsRu(false, acNum4, true, 12345), QString::fromUtf8("Одна целая две тысячи триста сорок пять "
                                                                              "десятитысячных"));
    EXPECT_EQ(AmountInWordsEn(false, acEuro, 215000), QStringLiteral("Twenty one euro fifty cents"));
    EXPECT_EQ(AmountInWordsEn(false, acDollar, 10000), QStringLiteral("One dollar 00 cents of USA"));
    EXPECT_EQ(AmountInWordsEn(false, acEuro, 10000), QStringLiteral("One euro 00 cents"));
    EXPECT_EQ(AmountInWordsEn(false, acRouble, 10000), QStringLiteral("One rouble 00 copecks"));
}

// The groups by themselves, and Russian without the capital letter.
TEST(RgenAmountWords, GroupsAndFractions)
{
    // The second argument is the place of the group counted from the right: 1 for units, 2 for
    // thousands, 3 for millions, 4 for billions. With the fraction flag off the text ends in a
    // space, so groups can be joined directly.
    EXPECT_EQ(RuGroupWords(1, 2, false, acRouble), QString::fromUtf8("одна тысяча "));
    EXPECT_EQ(RuGroupWords(2, 3, false, acRouble), QString::fromUtf8("два миллиона "));
    // A zero units group still gives the currency name; without it 1000 would lose its рублей.
    EXPECT_EQ(RuGroupWords(0, 1, false, acRouble), QString::fromUtf8("рублей "));
    EXPECT_EQ(RuGroupWords(2, 1, false, acNum4), QString::fromUtf8("две "));
    EXPECT_EQ(RuGroupWords(1, 1, true, acDollar), QString::fromUtf8("одна цент"));
    EXPECT_EQ(EnGroupWords(115, 1, false, acDollar), QStringLiteral("one hundred fifteen dollars "));
    EXPECT_EQ(EnGroupWords(40, 4, false, acDollar), QStringLiteral("forty billion "));
    EXPECT_EQ(RuFractionText(5600, true, acRouble), QString::fromUtf8("56 копеек"));
    // 500 of 10000 is 0.05; the zeros go and 5 hundredths remain. The trailing space does not
    // appear in the finished text of AmountInWordsRu.
    EXPECT_EQ(RuFractionText(500, true, acNum4), QString::fromUtf8("5 сотых "));
    // This empty fraction is what leaves 3 with acNum4 as a bare Три.
    EXPECT_EQ(RuFractionText(0, true, acNum4), QString());
    EXPECT_EQ(EnFractionText(500, true, acNum), QStringLiteral("05/100"));
    EXPECT_EQ(EnFractionText(0, true, acNum), QString());
    EXPECT_EQ(AmountInWordsRu(true, acRouble, false, 10000), QString::fromUtf8("один рубль 00 копеек"));
    // 1000 is the first value that no longer fits a three-digit group, and 10000 the first
    // fraction that would make a whole unit.
    EXPECT_THROW(RuGroupWords(1000, 1, false, acRouble), EInvalidArgument);
    EXPECT_THROW(EnFractionText(10000, true, acRouble), EInvalidArgument);
}

TEST(RgenAmountWords, CurrencyFromFieldText)
{
    // An empty text means roubles, while an unknown code falls back to dollars instead of raising
    // an error.
    const std::pair<const char *, int> cases[] = {
        {"", acRouble}, {"RUB", acRouble}, {"RUR", acRouble}, {"EUR", acEuro}, {"GBP", acPound},
        {"NUM", acNum}, {"NUM4", acNum4},  {"USD", acDollar}, {"XYZ", acDollar}};
    for (const auto &c : cases)
        EXPECT_EQ(AmountCurrencyFromText(QString::fromLatin1(c.first)), c.second) << c.first;
}

// Ten-thousandths: the absolute amount, ties to even; beyond the 64-bit
// range an error naming the amount.
TEST(RgenAmountWords, ScalingAndRange)
{
    // Worked ties: 0.00025 scales to 2.5 and gives 2, 0.00035 scales to 3.5 and gives 4. The last
    // row shows the precision of a double: just below 2^63 neighbouring values lie 1024 apart, so
    // 9223372036854700000 becomes 9223372036854700032.
    const std::pair<double, qint64> cases[] = {
        {0.00005, 0},       {0.00025, 2},  {0.00035, 4},       {2.00025, 20002}, {0.12345, 1234},
        {1234.56, 12345600}, {-1.5, 15000}, {-0.00035, 4},      {0, 0},
        {922337203685470.0, Q_INT64_C(9223372036854700032)}};
    for (const auto &c : cases)
        EXPECT_EQ(AmountToTenThousandths(c.first), c.second) << c.first;

    // 922337203685477.6 scales to about 9223372036854776000, just over the largest qint64,
    // 9223372036854775807. NaN compares false with any bound, so a lone greater-than test would
    // let it through.
    for (double bad : {922337203685477.6, 1e300, -1e20, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        try {
            AmountToTenThousandths(bad);
            ADD_FAILURE() << bad;
        } catch (const EAmountRangeError &e) {
            // Seventeen significant digits identify a double exactly, so the message has to carry
            // the amount in that form.
            EXPECT_TRUE(e.Message().contains(QString::number(bad, 'g', 17))) << e.Message().toStdString();
        }
    }
    // The sign is the caller's: the words are those of the absolute amount.
    EXPECT_EQ(AmountInWords(-1234.56, acRouble, false),
              QString::fromUtf8("Одна тысяча двести тридцать четыре рубля 56 копеек"));
    EXPECT_EQ(AmountInWords(-21.5, acEuro, true), QStringLiteral("Twenty one euro 50 cents"));
    EXPECT_EQ(AmountInWordsRu(true, acRouble, true, -10000), QString::fromUtf8("Один рубль 00 копеек"));
    // The smallest qint64 has no positive counterpart, as its negation overflows, so its absolute
    // value cannot be taken and a range error results.
    EXPECT_THROW(AmountInWordsEn(true, acRouble, std::numeric_limits<qint64>::min()), EAmountRangeError);
}
