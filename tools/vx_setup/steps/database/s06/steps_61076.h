#pragma once
// How the counter step of steps_61076.cpp reads the older counters kept as
// keys of the key pool: "IC#<name>" for a plain counter, "ICM#<name>#YYYYMM"
// for a counter kept per month.

#include <QtCore/QDate>
#include <QtCore/QString>

// The text between the first "#" of Key and the next "#" (or the end);
// empty when Key has no "#".
QString CounterNameOf(const QString &Key);
// The first day of the month named by the text after the second "#" of
// Key: its first four characters are the year, the rest the month.  A text
// of four characters or fewer, or one that is no valid date, gives a null
// date.
QDate CounterMonthDate(const QString &Key);
