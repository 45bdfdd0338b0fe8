/*
 * Turns an amount in ten-thousandths into Russian or English words, with the same code for both
 * languages and one constant word table for each. amountWords cuts the amount into groups of three
 * digits, groupWords writes each group with its unit word, and the rest below one unit goes to
 * centsText or, for Russian acNum4, to ruDecimalText. Most table words carry their own trailing
 * space, so pieces are simply appended and the result is trimmed once at the end. The functions
 * after the namespace pick the table and pass their arguments on.
 */
#include "orv_lib/rgen_lib/words/amountwords.h"

#include <cmath>
#include <limits>

namespace amountwords_cpp {

// The three forms of a unit word: one (1, 21, 31 ...), few (2 to 4, 22 to
// 24 ...), many (0, 5 to 20, 25 to 30 ...).
enum TForm { fOne = 0, fFew = 1, fMany = 2 };

// Rows of the unit words.
enum TRow {
    // Stands for "no unit word"; it must be tested before it is used as an index into Rows.
    rNone = -1,
    rKopecks = 0,
    rRoubles,
    // Thousands to trillions must stay consecutive and in this order, because groupWords computes
    // the row from the group number: group 3 gives rThousands + 1, the millions.
    rThousands,
    rMillions,
    rMilliards,
    rTrillions,
    rUsCents,
    rUsDollars,
    rEuroCents,
    rEuros,
    rPence,
    rPounds,
    rRowCount
};

// The digit arrays have no entry for zero, so a digit d is found at d - 1: Tens[0] is ten,
// Teens[0] eleven and Hundreds[0] one hundred.
struct TWordTables {
    // Selects grammar as well as words: feminine digits and the decimal fraction of acNum4 apply
    // only when it is true.
    bool Russian;
    const char16_t *UnitsMasculine[9];
    const char16_t *UnitsFeminine[9];
    const char16_t *Tens[9];
    const char16_t *Teens[9];
    const char16_t *Hundreds[9];
    // The first index is a TRow and the second a TForm, so the rows of both tables must keep the
    // order of the enum.
    const char16_t *Rows[rRowCount][3];
    const char16_t *Zero;
};

// The fraction words, such as those for kopecks and cents, have no trailing space because they end
// the text.
const TWordTables ru = {
    true,
    {u"один ", u"два ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"одна ", u"две ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"десять ", u"двадцать ", u"тридцать ", u"сорок ", u"пятьдесят ", u"шестьдесят ", u"семьдесят ",
     u"восемьдесят ", u"девяносто "},
    {u"одиннадцать ", u"двенадцать ", u"тринадцать ", u"четырнадцать ", u"пятнадцать ", u"шестнадцать ",
     u"семнадцать ", u"восемнадцать ", u"девятнадцать "},
    {u"сто ", u"двести ", u"триста ", u"четыреста ", u"пятьсот ", u"шестьсот ", u"семьсот ", u"восемьсот ",
     u"девятьсот "},
    {
        {u"копейка", u"копейки", u"копеек"},
        {u"рубль ", u"рубля ", u"рублей "},
        {u"тысяча ", u"тысячи ", u"тысяч "},
        {u"миллион ", u"миллиона ", u"миллионов "},
        {u"миллиард ", u"миллиарда ", u"миллиардов "},
        {u"триллион ", u"триллиона ", u"триллионов "},
        {u"цент", u"цента", u"центов"},
        {u"доллар США ", u"доллара США ", u"долларов США "},
        {u"цент", u"цента", u"центов"},
        {u"евро ", u"евро ", u"евро "},
        {u"пенс", u"пенса", u"пенсов"},
        {u"британский фунт ", u"британских фунта ", u"британских фунтов "},
    },
    u"ноль ",
};

// English has no gender, so both unit arrays are equal, and the few and many forms of each row are
// the same.
const TWordTables en = {
    false,
    {u"one ", u"two ", u"three ", u"four ", u"five ", u"six ", u"seven ", u"eight ", u"nine "},
    {u"one ", u"two ", u"three ", u"four ", u"five ", u"six ", u"seven ", u"eight ", u"nine "},
    {u"ten ", u"twenty ", u"thirty ", u"forty ", u"fifty ", u"sixty ", u"seventy ", u"eighty ", u"ninety "},
    {u"eleven ", u"twelve ", u"thirteen ", u"fourteen ", u"fifteen ", u"sixteen ", u"seventeen ", u"eighteen ",
     u"nineteen "},
    {u"one hundred ", u"two hundred ", u"three hundred ", u"four hundred ", u"five hundred ", u"six hundred ",
     u"seven hundred ", u"eight hundred ", u"nine hundred "},
    {
        {u"copeck", u"copecks", u"copecks"},
        {u"rouble ", u"roubles ", u"roubles "},
        {u"thousand ", u"thousand ", u"thousand "},
        {u"million ", u"million ", u"million "},
        {u"billion ", u"billion ", u"billion "},
        {u"trillion ", u"trillion ", u"trillion "},
        {u"cent of USA", u"cents of USA", u"cents of USA"},
        {u"dollar ", u"dollars ", u"dollars "},
        {u"cent", u"cents", u"cents"},
        {u"euro ", u"euro ", u"euro "},
        {u"pence", u"pence", u"pence"},
        {u"pound ", u"pounds ", u"pounds "},
    },
    u"zero ",
};

// Decimal fractions of a "NUM4" number by the number of digits.
const char16_t *const ruDecimalSingular[4] = {u"десятая ", u"сотая ", u"тысячная ", u"десятитысячная "};
// Indexed by the number of digits less one, up to four digits.
const char16_t *const ruDecimalPlural[4] = {u"десятых ", u"сотых ", u"тысячных ", u"десятитысячных "};

QString w(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TForm formOfDigit(int d)
{
    if (d == 1)
        return fOne;
    if (d >= 2 && d <= 4)
        return fFew;
    // Zero and 5 to 9 end here.
    return fMany;
}

// The form of a number 0 to 999 by its last two digits.
TForm formOf(int n)
{
    // The teens are taken out first, since their last digit would mislead: 11 and 112 take the
    // many form, while 21 takes one and 102 few.
    const int lastTwo = n % 100;
    if (lastTwo >= 10 && lastTwo <= 19)
        return fMany;
    return formOfDigit(lastTwo % 10);
}

TRow integerRow(const TWordTables &t, int currency)
{
    switch (currency) {
    case acRouble:
        return rRoubles;
    case acEuro:
        return rEuros;
    case acPound:
        return rPounds;
    case acNum:
        return rNone;
    case acNum4:
        // Russian puts its own word for "whole" after the number instead of a currency.
        return t.Russian ? rNone : rRoubles;
    // Unknown codes count as US dollars, here and in fractionRow, so the two parts of an amount
    // agree.
    default:
        return rUsDollars;
    }
}

TRow fractionRow(const TWordTables &t, int currency)
{
    switch (currency) {
    case acRouble:
    case acNum4:
        return rKopecks;
    case acEuro:
        return rEuroCents;
    case acPound:
        return rPence;
    case acNum:
        // A plain Russian number still names kopecks after its fraction, though its integer part
        // has no unit word.
        return t.Russian ? rKopecks : rNone;
    default:
        return rUsCents;
    }
}

// Writes hundreds, then tens and units or a teen, then the unit word. For example, 121 in Russian
// group 2 gives "сто двадцать одна тысяча ", while 111 gives "сто одиннадцать тысяч ". Zero gives
// the unit word alone, in the many form.
QString groupWords(const TWordTables &t, int n, int group, bool fraction, int currency)
{
    if (n < 0 || n > 999 || group < 1 || group > 5)
        throw EInvalidArgument(QStringLiteral("A group of an amount in words lies outside 0 to 999"));
    // Thousands, fractions and the whole part of a Russian acNum4 number take feminine digits:
    // "одна", "две" instead of "один", "два".
    const bool feminine = t.Russian && (group == 2 || fraction || (group == 1 && currency == acNum4));
    const char16_t *const *units = feminine ? t.UnitsFeminine : t.UnitsMasculine;
    QString s;
    // Round tens, teens and zero keep the many form; only a closing digit 1 to 9 outside the teens
    // can change it.
    TForm form = fMany;
    if (n >= 100) {
        s += w(t.Hundreds[n / 100 - 1]);
        n %= 100;
    }
    if (n >= 20) {
        s += w(t.Tens[n / 10 - 1]);
        if (const int d = n % 10) {
            s += w(units[d - 1]);
            form = formOfDigit(d);
        }
    } else if (n >= 11) {
        s += w(t.Teens[n - 11]);
    } else if (n == 10) {
        s += w(t.Tens[0]);
    } else if (n >= 1) {
        s += w(units[n - 1]);
        form = formOfDigit(n);
    }
    // The unit word; plain numbers have none in the groups (an English
    // "NUM4" number is written as roubles).
    TRow row = TRow(rThousands + group - 2);
    // The row computed above holds for groups 2 to 5 only; group 1 always replaces it with a
    // currency word or none.
    if (group == 1) {
        if (currency == acNum || (currency == acNum4 && t.Russian))
            row = rNone;
        else
            row = fraction ? fractionRow(t, currency) : integerRow(t, currency);
    }
    if (row != rNone)
        s += w(t.Rows[row][form]);
    return s;
}

QString twoDigits(int k)
{
    return QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
}

// The two-digit fraction of the remaining ten-thousandths (truncated).
QString centsText(const TWordTables &t, int n, bool inDigits, int currency)
{
    // 1999 gives 19. The product stays below a million, so int is wide enough.
    const int k = n * 100 / 10000;
    const TRow row = fractionRow(t, currency);
    // Only English acNum comes here: 4200 gives "42/100" in digits, or "forty two " in words.
    if (row == rNone) {
        // A plain English number: the cents over a hundred.
        if (k == 0)
            return QString();
        if (inDigits)
            return twoDigits(k) + QStringLiteral("/100");
        return groupWords(t, k, 1, true, currency);
    }
    // The word follows the number as in speech: "21 копейка", "22 копейки", "25 копеек".
    if (inDigits)
        return twoDigits(k) + QLatin1Char(' ') + w(t.Rows[row][formOf(k)]);
    // Zero is written as "00" even when words are asked for, because groupWords would give the
    // unit word without a number.
    if (k == 0)
        return QStringLiteral("00 ") + w(t.Rows[row][fMany]);
    return groupWords(t, k, 1, true, currency);
}

// The decimal fraction of a Russian "NUM4" number ("5 сотых").
QString ruDecimalText(int n, bool inDigits)
{
    if (n <= 0)
        return QString();
    // The leading zeros must be kept until the digits are counted, since the count picks the word:
    // 500 becomes "0500", then "05", two digits and so hundredths. As n is above zero, the loop
    // stops at a non-zero digit.
    QString digits = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const qsizetype len = digits.size();
    // Singular when the number ends in 1 but not in 11: 2100 gives "21 сотая", 1100 gives "11
    // сотых".
    const bool singular = digits.at(len - 1) == QLatin1Char('1') && (len == 1 || digits.at(len - 2) != QLatin1Char('1'));
    const QString word = w(singular ? ruDecimalSingular[len - 1] : ruDecimalPlural[len - 1]);
    const int number = digits.toInt();
    if (inDigits)
        return QString::number(number) + QLatin1Char(' ') + word;
    QString s;
    // Four digits exceed one group, so the thousands are written as group 2: 1234 gives "одна
    // тысяча двести тридцать четыре десятитысячных ".
    if (number >= 1000)
        s += groupWords(ru, number / 1000, 2, true, acNum4);
    s += groupWords(ru, number % 1000, 1, true, acNum4);
    return s + word;
}

QString fractionText(const TWordTables &t, int n, bool inDigits, int currency)
{
    // Checks the range for outside callers; amountWords skips this function, as its remainder is
    // always 0 to 9999.
    if (n < 0 || n > 9999)
        throw EInvalidArgument(QStringLiteral("A fraction of an amount in words lies outside 0 to 9999"));
    if (t.Russian && currency == acNum4)
        return ruDecimalText(n, inDigits);
    return centsText(t, n, inDigits, currency);
}

// In roubles with the fraction in digits, 12345678 (1234.5678) splits into 1 thousand, 234 units
// and 5678 left over, giving "Одна тысяча двести тридцать четыре рубля 56 копеек" with
// capitalFirst set.
QString amountWords(const TWordTables &t, bool inDigits, int currency, bool capitalFirst, qint64 amount)
{
    if (amount < 0) {
        // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
        if (amount == std::numeric_limits<qint64>::min())
            throw EAmountRangeError(QStringLiteral("The amount of %1 ten-thousandths is out of range for words")
                                        .arg(amount));
        amount = -amount;
    }
    struct Step {
        qint64 Divisor;
        int Group;
    };
    // Each divisor is the value of the group times 10000: 10000000 stands for one thousand.
    static const Step steps[] = {
        {Q_INT64_C(10000000000000000), 5}, {Q_INT64_C(10000000000000), 4}, {Q_INT64_C(10000000000), 3},
        {Q_INT64_C(10000000), 2}};
    QString s;
    qint64 rest = amount;
    for (const Step &step : steps) {
        // The largest 64-bit amount gives 922 trillions, so each group fits the 0 to 999 that
        // groupWords accepts.
        const int g = int(rest / step.Divisor);
        rest %= step.Divisor;
        // An empty group must be left out, or groupWords would still add its unit word, such as a
        // "thousand" without a number.
        if (g != 0)
            s += groupWords(t, g, step.Group, false, currency);
    }
    const int units = int(rest / 10000);
    const int fraction = int(rest % 10000);
    if (units != 0) {
        s += groupWords(t, units, 1, false, currency);
    } else {
        // The currency is named even when the last three digits are zero: one million gives "Один
        // миллион рублей 00 копеек".
        const TRow row = integerRow(t, currency);
        if (row != rNone)
            s += w(t.Rows[row][fMany]);
    }
    if (t.Russian && currency == acNum4) {
        // Below one whole unit s is still empty here, as this case has no currency word.
        if (amount < 10000)
            s = w(t.Zero);
        if (fraction > 0) {
            // units holds just the last three digits of the integer part, which is enough to
            // choose the form: 21.5 gives "двадцать одна целая 5 десятых". A whole number gets
            // neither this word nor a fraction.
            s += (units % 10 == 1 && units % 100 != 11) ? QStringLiteral("целая ") : QStringLiteral("целых ");
            s += ruDecimalText(fraction, inDigits);
        }
    } else {
        s += centsText(t, fraction, inDigits, currency);
        // The zero goes in front of the currency word already written: 5000 gives "ноль рублей 50
        // копеек" before capitalisation.
        if (amount < 10000)
            s = w(t.Zero) + s;
    }
    if (capitalFirst && !s.isEmpty())
        s = s.left(1).toUpper() + s.mid(1, 256);
    return s.trimmed();
}

} // namespace amountwords_cpp

// The comparison is exact and case-sensitive, so "eur" falls through to US dollars.
TAmountCurrency AmountCurrencyFromText(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("RUB") || text == QLatin1String("RUR"))
        return acRouble;
    if (text == QLatin1String("EUR"))
        return acEuro;
    if (text == QLatin1String("GBP"))
        return acPound;
    if (text == QLatin1String("NUM"))
        return acNum;
    if (text == QLatin1String("NUM4"))
        return acNum4;
    return acDollar;
}

qint64 AmountToTenThousandths(double amount)
{
    const double scaled = std::fabs(amount) * 10000.0;
    // 2^63: the first value beyond the signed 64-bit range.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0)
        throw EAmountRangeError(QStringLiteral("The amount %1 is out of range for words")
                                    .arg(QString::number(amount, 'g', 17)));
    double r = std::round(scaled);
    // std::round takes halves away from zero, so an exact half is rounded again at half scale to
    // reach the even neighbour: 2.5 becomes 1.25, 1, then 2; 3.5 becomes 1.75, 2, then 4.
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5)
        r = 2.0 * std::round(scaled / 2.0);
    // Converting a double outside the range to an integer is undefined, so the rounded value is
    // tested as well.
    if (r >= 9223372036854775808.0)
        throw EAmountRangeError(QStringLiteral("The amount %1 is out of range for words")
                                    .arg(QString::number(amount, 'g', 17)));
    return static_cast<qint64>(r);
}

QString RuGroupWords(int n, int group, bool fraction, int currency)
{
    return amountwords_cpp::groupWords(amountwords_cpp::ru, n, group, fraction, currency);
}

QString EnGroupWords(int n, int group, bool fraction, int currency)
{
    return amountwords_cpp::groupWords(amountwords_cpp::en, n, group, fraction, currency);
}

QString RuFractionText(int n, bool inDigits, int currency)
{
    return amountwords_cpp::fractionText(amountwords_cpp::ru, n, inDigits, currency);
}

QString EnFractionText(int n, bool inDigits, int currency)
{
    return amountwords_cpp::fractionText(amountwords_cpp::en, n, inDigits, currency);
}

QString AmountInWordsRu(bool fractionInDigits, int currency, bool capitalFirst, qint64 amount)
{
    return amountwords_cpp::amountWords(amountwords_cpp::ru, fractionInDigits, currency, capitalFirst, amount);
}

QString AmountInWordsEn(bool fractionInDigits, int currency, qint64 amount)
{
    return amountwords_cpp::amountWords(amountwords_cpp::en, fractionInDigits, currency, true, amount);
}

QString AmountInWords(double amount, int currency, bool english)
{
    // Rounding is to four decimals, while a two-digit fraction is later cut, not rounded: 1.999
    // becomes 19990 and shows 99 hundredths.
    const qint64 a = AmountToTenThousandths(amount);
    return english ? AmountInWordsEn(true, currency, a) : AmountInWordsRu(true, currency, true, a);
}
