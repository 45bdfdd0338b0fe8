#pragma once
// Amounts in words for payment documents and invoices (the template field
// SUMSTR): Russian and English words from fixed word tables.
//
// The amount is given in ten-thousandths (the amount x 10000 as a signed
// 64-bit integer) and is taken as a positive value; the sign is the
// caller's business.  The integer part is written in groups of three digits
// (trillions, milliards, millions, thousands, units) each followed by its
// unit word in the form of its number (one, few, many); the fraction is two
// digits (kopecks, cents, pence) or, for "NUM4" in Russian, a decimal
// fraction of up to four digits.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

// Currency codes of the words.
enum TAmountCurrency : int {
    acNum4 = -2,    // a number with a four-digit decimal fraction
    acNum = -1,     // a plain number with a two-digit fraction
    acRouble = 1,   // roubles and kopecks
    acDollar = 2,   // US dollars and cents
    acEuro = 3,     // euros and euro cents
    acPound = 4,    // pounds and pence
};

// Raised for an amount the words cannot hold (beyond the 64-bit range of
// ten-thousandths).
ORV_DECLARE_EXCEPTION(EAmountRangeError, Exception);

// The currency a template field names: empty, "RUB" or "RUR" roubles,
// "EUR" euros, "GBP" pounds, "NUM" and "NUM4" plain numbers, any other text
// US dollars.
TAmountCurrency AmountCurrencyFromText(const QString &text);

// The absolute amount in ten-thousandths: |amount| x 10000 rounded to the
// nearest integer, ties to even.  An amount beyond the 64-bit range (or not
// a number) raises EAmountRangeError naming it.
qint64 AmountToTenThousandths(double amount);

// One group (0 to 999) in words followed by its unit word; group 1 units,
// 2 thousands, 3 millions, 4 milliards, 5 trillions.  fraction: the group
// is the fraction (its unit word is the currency's fraction word).
QString RuGroupWords(int n, int group, bool fraction, int currency);
QString EnGroupWords(int n, int group, bool fraction, int currency);

// The fraction part: n the remaining ten-thousandths (0 to 9999).
QString RuFractionText(int n, bool inDigits, int currency);
QString EnFractionText(int n, bool inDigits, int currency);

// The words of an amount in ten-thousandths (see above).  English always
// capitalises the first letter.
QString AmountInWordsRu(bool fractionInDigits, int currency, bool capitalFirst, qint64 amount);
QString AmountInWordsEn(bool fractionInDigits, int currency, qint64 amount);

// The words of an amount as the template field writes them: the absolute
// amount rounded to four decimals, the fraction in digits, the first letter
// upper-cased; English when english is set, else Russian.
QString AmountInWords(double amount, int currency, bool english);
