#pragma once
// The edit-mask language of the class library's masked edits: a mask text
// "<mask>;<keep literals>;<blank>" whose mask part holds
//   0 digit (required)        9 digit (optional)      # digit or sign (optional)
//   L letter (required)       l letter (optional)
//   A letter or digit (req.)  a letter or digit (optional)
//   C any character (req.)    c any character (optional)
//   / the date separator      : the time separator    _ a blank
//   > upper case from here    < lower case from here  <> no case change
//   ! optional characters show as leading blanks
//   \x the character x itself; any other character stands for itself.
// The second part "0" keeps only the typed characters in the value (any
// other text keeps the literals); the third part's first character is the
// blank shown at empty positions ("_" when it is missing).

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QVector>

class TEditMask
{
public:
    enum class TKind { Literal, Digit, DigitOrSign, Letter, AlphaNum, AnyChar };
    enum class TCase { None, Upper, Lower };
    struct TItem {
        TKind Kind = TKind::Literal;
        bool Required = false;
        TCase Case = TCase::None;
        QChar Literal; // for Kind Literal
    };

    TEditMask() = default;
    // '/' and ':' of the mask stand for fs's date and time separators.
    explicit TEditMask(const QString &editMask, const TFormatSettings &fs = FormatSettings());

    bool IsEmpty() const { return items_.isEmpty(); }
    QString EditMask() const { return editMask_; }
    bool SaveLiterals() const { return saveLiterals_; }
    QChar BlankChar() const { return blank_; }
    bool LeadingBlanks() const { return leadingBlanks_; }
    // Number of positions of an edit text (literals included).
    int Length() const { return int(items_.size()); }
    const TItem &Item(int pos) const { return items_.at(pos); }
    bool IsLiteral(int pos) const;

    // The character that goes into position pos when c is typed there (case
    // shift applied); a null character when the position refuses it
    // (literal positions refuse every character).
    QChar AcceptChar(int pos, QChar c) const;
    // The first editable position at or after pos (Length() when none), and
    // the last one before pos (-1 when none).
    int NextEditPos(int pos) const;
    int PrevEditPos(int pos) const;

    // The edit text of an empty value: literals, and blanks elsewhere.
    QString EmptyText() const;
    // The edit text showing value; the value holds the literals when
    // withLiterals, else only the typed characters. Characters a position
    // refuses, and blanks (' ' or the blank character), leave it blank.
    QString FormatValue(const QString &value, bool withLiterals) const;
    QString FormatValue(const QString &value) const { return FormatValue(value, saveLiterals_); }
    // The value of an edit text: blanks become spaces; without literals only
    // the editable positions are kept.
    QString ExtractValue(const QString &text, bool withLiterals) const;
    QString ExtractValue(const QString &text) const { return ExtractValue(text, saveLiterals_); }
    // True when every required position of text holds a character the mask
    // accepts there and every other filled position does too.
    bool IsComplete(const QString &text) const;
    // True when no editable position of text is filled.
    bool IsBlankText(const QString &text) const;

private:
    bool isFilled(QChar c) const { return c != blank_ && c != QLatin1Char(' ') && !c.isNull(); }

    QString editMask_;
    QVector<TItem> items_;
    bool saveLiterals_ = true;
    QChar blank_ = QLatin1Char('_');
    bool leadingBlanks_ = false;
};

// The edit text of value under editMask (empty mask: value unchanged).
QString FormatMaskText(const QString &editMask, const QString &value);
