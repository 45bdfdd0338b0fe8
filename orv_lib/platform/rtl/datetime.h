#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction the time of
// day.  Negative values count days before the epoch with a positive time
// fraction, as the runtime defines them.

#include "sysutils.h"

#include <QtCore/QDateTime>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr TDateTime DateDelta = 693594; // days from 0001-01-01 to 1899-12-31

bool TryEncodeDate(int year, int month, int day, TDateTime &result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result);
// Invalid parts raise EConvertError "Invalid argument to date encode" /
// "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int &year, int &month, int &day);
void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec);
void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &min, int &sec, int &msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Two-digit years of the string-to-date conversions fall into the century
// that puts them at most this many years before the current year (50
// unless a unit changes it; 0: the current century).
int &TwoDigitYearCenturyWindow();
// A year below 100 placed by that window around currentYear.
int WindowTwoDigitYear(int year, int currentYear);

TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

TDateTime QDateTimeToDateTime(const QDateTime &dt);
// The same from a wall-clock date and time.
TDateTime QDateTimeToDateTime(const QDate &date, const QTime &time);
QDateTime DateTimeToQDateTime(TDateTime dt);
// The same wall-clock date and time with the UTC time spec: no zone lookup
// and no daylight-saving shift (a value only carried, not shown).
QDateTime DateTimeToWallClock(TDateTime dt);

// Pattern letters: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes after
// h or before s) yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm, "/" the
// date separator, ":" the time separator, quoted text literal.
QString FormatDateTime(const QString &format, TDateTime dt);
QString FormatDateTime(const QString &format, TDateTime dt, const TFormatSettings &fs);
QString DateToStr(TDateTime dt);
QString TimeToStr(TDateTime dt);
QString DateTimeToStr(TDateTime dt);
QString DateToStr(TDateTime dt, const TFormatSettings &fs);
QString TimeToStr(TDateTime dt, const TFormatSettings &fs);
QString DateTimeToStr(TDateTime dt, const TFormatSettings &fs);

// Parsing by the order of ShortDateFormat and the separators of fs; raises
// EConvertError "'%s' is not a valid date" (time, date and time).
bool TryStrToDate(const QString &s, TDateTime &v, const TFormatSettings &fs);
bool TryStrToTime(const QString &s, TDateTime &v, const TFormatSettings &fs);
bool TryStrToDateTime(const QString &s, TDateTime &v, const TFormatSettings &fs);
TDateTime StrToDate(const QString &s);
TDateTime StrToTime(const QString &s);
TDateTime StrToDateTime(const QString &s);
TDateTime StrToDate(const QString &s, const TFormatSettings &fs);
TDateTime StrToTime(const QString &s, const TFormatSettings &fs);
TDateTime StrToDateTime(const QString &s, const TFormatSettings &fs);
