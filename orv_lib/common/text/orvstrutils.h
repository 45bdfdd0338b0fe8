#pragma once
// Text helpers: comma-text lists, trimming and filtering of characters,
// decimal-separator repair, bracket extraction, edit-mask normalisation, XML
// escaping and dotted date formats.  Where letter case is ignored, the
// Windows-1251 case rules apply.  Positions are 1-based, as in the runtime's
// Pos and Copy.

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// ------------------------------------------------------------- comma texts
// A comma text is a string list's CommaText: items separated by commas,
// items with blanks, commas or quotes quoted.

int CommaTextCount(const QString &text);
// Item n (0-based); out of range raises EStringListError
// "List index out of bounds (%d)".
QString GetCommaTextItem(const QString &text, int n);
// Index of item (letter case ignored), -1 when absent.
int IndexInCommaText(const QString &item, const QString &text);
bool IsInCommaText(const QString &item, const QString &text);
QString ArrayToCommaText(const QStringList &items);
// The parts of text between occurrences of delimiter, each passed through
// transform when given, as a comma text.  Empty parts between delimiters are
// kept, an empty tail is not.
QString SplitDelimited(const QString &text, const QString &delimiter,
                       const std::function<QString(const QString &)> &transform = {});
QString DelimitedToCommaText(const QString &text, const QString &delimiter);
// Each item of the comma text items formatted (Format, the item as its only
// argument) with the format of the same index in formats (a comma-delimited
// list; blanks belong to the formats), or with its only format when it holds
// one; the results joined by separator.  A missing format raises the list
// error.
QString FormatCommaList(const QString &items, const QString &formats, const QString &separator);

// -------------------------------------------------------------- other texts

enum TTrimCharsMode { tcmLeft = 0, tcmRight = 1, tcmBoth = 2 };
// Text trimmed of blanks and control characters, then of the characters of
// chars at the left, the right or both ends.
QString TrimChars(const QString &text, const QString &chars, int mode);
// Text reduced to the characters that occur in chars.
QString KeepChars(const QString &text, const QString &chars);
// False when n < 1; else whether the last n characters of a and b (the
// whole text when shorter) are equal, letter case ignored.
bool SameTextTail(const QString &a, const QString &b, int n);
bool IsEmptyText(const QString &text);
QString HeadStr(const QString &text, int n);
QString TailStr(const QString &text, int n);
// Fill repeated (length - text's length) times in front of a shorter text.
QString PadLeftTo(const QString &text, int length, const QString &fill);
QString JoinNonEmpty(const QString &separator, const QStringList &items);
// Text split at delimiter (a final delimiter is implied); with maxParts > 0
// at most maxParts parts, the last keeping the rest of the text.  An empty
// text gives one empty part.  The result is the high index of parts.
int SplitToArray(const QString &text, int maxParts, QStringList &parts, QChar delimiter);
// "&" to "&amp;", then the double quote, "<" and ">".
QString XmlEscape(const QString &text);

struct TExtractBracketsContentResult {
    bool Found = false;
    QString OpenText;
    QString CloseText;
    QString Content;   // the text between the brackets
    QString Remainder; // the text without the brackets and their content
    int Position = 0;  // 1-based position of the opening bracket, 0 when none
};

// The first bracket pair of text.  One level of nesting yields the outer
// pair; an opening followed by two nested pairs yields the first nested
// pair.  Without a closing bracket nothing is found (Remainder = text).
TExtractBracketsContentResult ExtractBracketsContent(const QString &text, const QString &open, const QString &close);
// The remainder with open + newContent + close put back at the position of
// the pair; empty when no pair was found.
QString ReplaceBracketsContent(const TExtractBracketsContentResult &result, const QString &newContent);

// ----------------------------------------------------------------- numbers

// separator ',' turns the first "." into ","; "." turns the first "," into
// "."; a null separator means the system decimal separator; any other
// changes nothing.
void FixDecimalSeparator(QString &text, QChar separator = QChar());
// FixDecimalSeparator with the system separator, then StrToFloat (a bad text
// raises EConvertError).
double StrToFloatFixed(const QString &text);
double StrToFloatOrDefault(const QString &text, double def);
// Optional leading blanks, optional sign, digits, optionally the system
// decimal separator and digits, optionally an exponent; nothing else.
bool IsFloatText(const QString &text);
// False (result empty) for an empty text or one holding anything other than
// digits, "+", ",", "-", ".", E, e, blanks and the system thousand
// separator; otherwise result is the text without blanks and thousand
// separators, and the answer is whether it is non-empty.
bool TryNormalizeNumber(const QString &text, QString &result);
// "9" becomes "#"; "#", ",", "." and "0" stay; everything else goes.
QString MaskToNumberFormat(const QString &mask);
// "!" in front; ";1; " appended to a mask without ";"; "1" put between two
// adjacent separators; a blank appended when the second separator is last.
QString NormalizeEditMask(const QString &mask);

// ------------------------------------------------------------------- dates

// The locale's settings with the short date format "dd.mm.yyyy", the date
// separator "." and the short time format "hh:nn:ss".
QString DateTimeToStrDotted(TDateTime value);
QString DateTimeToStrDotted(TDateTime value, const TFormatSettings &locale);
// The inverse (EConvertError for a bad text).
TDateTime StrToDateTimeDotted(const QString &text);
TDateTime StrToDateTimeDotted(const QString &text, const TFormatSettings &locale);
// Year, month, day, hour, minute, second and millisecond of now, unpadded,
// run together.
QString NowAsDigits();
QString DateTimeAsDigits(TDateTime value);
