#pragma once
// The search panel's conditions without widgets: one search field turned
// into SQL text, the same field tested against a loaded row (the local
// filter), the test whether a changed value only narrows what the server
// returned last (so the loaded rows serve it), and the marked keys that
// stay in a searched list.
//
// Operator codes are the positions in the operator lists of the panel:
//   text   0 begins, 1 contains, 2 ends, 3 equals, 4 empty, 5 filled
//   number 0 equals, 1 less, 2 greater, 3 empty, 4 filled
//   date   0 equals, 1 not equals, 2 greater, 3 less, 4 empty, 5 filled
//   link   0 including, 1 excluding, 2 filled, 3 empty
//
// Typed values reach SQL only as quoted literals, converted numbers or
// ODBC date literals; a value that does not convert gives a condition no
// row meets.

#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The condition no row meets.
inline constexpr const char *NeverTrueSearchCondition = " 0 = 1 ";

// What a search field is by its cache field's type (linked: the field
// links to another table).
enum TSearchFieldClass { sfcText, sfcInteger, sfcFloat, sfcDate, sfcOther };
TSearchFieldClass SearchFieldClassOf(TFieldType type, bool linked = false);

// One search field as the conditions see it.
struct TSearchFieldState {
    TFieldType Type = ftUnknown;
    // A number field that links to another table (the link operators).
    bool Linked = false;
    // A multi-language column: the session language's part is searched.
    bool LangColumn = false;
    // A value-list field: the control holds the chosen key and the
    // condition is equality.
    bool ValueList = false;
    // The operator code; -1 when none is chosen.
    int Code = -1;
    // The control's text (a date control's typed date, empty when blank).
    QString Text;
    // "Empty" or "filled" was chosen: the value control is not used.
    bool ReadOnly = false;
    // A date control: the typed date, 0 when there is none.
    TDateTime Date = 0;
};

// The field's condition (empty when the field adds none).  F is the
// field's SQL expression in the request (for a multi-language column the
// caller passes the expression of the session language's part);
// decimalChar is the database's decimal character, the second separator
// a typed number may use besides ".".
QString SearchFieldSql(const TSearchFieldState &s, const QString &F, QChar decimalChar = u'.');

// A typed number as SQL: the converted value's canonical text ("." as the
// separator); false when the text does not convert to a finite number.
bool SearchNumberLiteral(const QString &text, QChar decimalChar, QString &literal);
// A LIKE pattern's escaped text: "\" before every regular-expression
// character and before "_", the other LIKE wildcard.
QString EscapeLikeText(const QString &text);

// A key as SQL text: an integer key must be an integer and is written as
// one; a text key is quoted.  EInvalidArgument naming the key otherwise.
QString SearchKeyLiteral(const QString &key, bool integerKey);
// " or K = k1 or K = k2 ..." for the marked keys.
QString MarkedKeysCondition(const QString &keyExpr, const QStringList &keys, bool integerKey);
// The keys joined by ", " for re-reading them from the server (integer
// keys only, each checked).
QString JoinRefreshKeys(const QStringList &keys);
// Whether a field type holds integer keys.
bool IsIntegerKeyType(TFieldType type);

// One field's local test, prepared once for every row it checks.
class TLocalSearchTest
{
public:
    // langPart: the session language's part of a multi-language value
    // (the value itself when empty).
    TLocalSearchTest(const TSearchFieldState &s, bool regExpMatch,
                     std::function<QString(const QString &)> langPart = nullptr);
    // Whether the field's value passes.
    bool Accepts(const TField *field) const;
    // The same for a text value (text fields).
    bool AcceptsText(const QString &value) const;

private:
    enum TKind { tkAcceptAll, tkRejectAll, tkText, tkNumber, tkDate } kind_ = tkAcceptAll;
    TSearchFieldState s_;
    bool regExp_ = true;
    QRegularExpression re_;
    double number_ = 0;
    std::function<QString(const QString &)> langPart_;
};

// Whether a field's new state is met only by rows that its previous text
// (oldText, under the same operator) met: the loaded rows then serve the
// search.  dateMask: the mask of the date controls.
bool SearchValueNarrows(const TSearchFieldState &now, const QString &oldText, const QString &dateMask);

// The typed date of a date control's text under its mask (0 when the text
// forms no date).
TDateTime SearchDateOf(const QString &text, const QString &mask);
