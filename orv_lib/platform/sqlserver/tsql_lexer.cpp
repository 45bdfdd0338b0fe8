/*
 * Cuts a T-SQL batch into a flat vector of tokens in one pass from left to right. Tokenize drops
 * blanks and comments, then a chain of tests on the current character picks the kind of token, and
 * the order of those tests settles the overlaps: N'...' is tried before names, 0x before numbers,
 * comments before symbols. A running line counter is moved past a quoted value or block comment
 * only once it is complete, so errors name the line where it opened. The key built while a name is
 * read is what Token::isWord compares; the two comparisons defined here settle what the key alone
 * cannot.
 */
#include "tsql_lexer.h"

#include "sqlserver.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tsql_lexer_cpp {

constexpr bool isAsciiLetter(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }

// QChar::isSpace() of an ASCII unit.
constexpr bool isAsciiSpace(char16_t u) { return u == u' ' || unsigned(u) - 9u <= 4u; }

// Narrower than isIdentPart: digits, $, # and @ may go on a name but not start one, since Tokenize
// gives digits, # and @ branches of their own.
inline bool isIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return isAsciiLetter(u) || u == u'_';
    return c.isLetter();
}

inline bool isIdentPart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return isAsciiLetter(u) || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$' || u == u'#' || u == u'@';
    return c.isLetterOrNumber();
}

// Of each ASCII unit that goes on a name (isIdentPart), the unit folded to
// lower case; 0 for the others.
constexpr std::array<char16_t, 128> kIdentFolded = [] {
    // No character of a name folds to 0, so 0 is free to mean "ends the name", and one lookup
    // gives both the test and the folded unit.
    std::array<char16_t, 128> t{};
    for (char16_t u = 0; u < 128; ++u)
        if (isAsciiLetter(u) || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$' || u == u'#' || u == u'@')
            t[u] = TSql::Word::Fold(u);
    return t;
}();

// The text of a symbol token: shared, so that a token of punctuation
// allocates nothing.
const QString &symbolText(char16_t first, char16_t second)
{
    static const QString two[] = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                  QStringLiteral(">="), QStringLiteral("!<"), QStringLiteral("!>"),
                                  QStringLiteral("+="), QStringLiteral("-="), QStringLiteral("*="),
                                  QStringLiteral("/="), QStringLiteral("::")};
    static const QString none;
    // Every pair ends in one of these.
    if (second != u'=' && second != u'>' && second != u'<' && second != u':')
        return none;
    for (const QString &op : two)
        if (op[0] == first && op[1] == second)
            return op;
    return none;
}

// Gives an empty string for a character that is no T-SQL symbol, which Tokenize turns into error
// 102. The table is filled once, on the first call, and later calls hand out references to the
// same strings.
const QString &singleSymbol(char16_t c)
{
    static const QString chars = QStringLiteral("(),.;=<>+-*/%&|^~{}:!");
    static const std::array<QString, 128> table = [] {
        std::array<QString, 128> t;
        for (QChar ch : chars)
            t[ch.unicode()] = QString(ch);
        return t;
    }();
    static const QString none;
    return c < 128 ? table[c] : none;
}

// Never returns, so callers can go on as if the condition were settled: ReadQuoted uses the found
// offset without a further check.
[[noreturn]] void fail(int number, const QString &text, int line)
{
    TSqlMessage m;
    m.Number = number;
    m.Severity = 15;
    m.Text = text;
    m.Line = line;
    throw ESqlServerError(m);
}

// The value of a quoted token whose text starts at k: the text up to the
// closing character, a doubled one standing for one (a value without one is
// a plain copy); the offset after the closing one.
int ReadQuoted(const QString &s, int k, QChar close, int line, QString &value)
{
    const int n = int(s.size());
    const QChar *const d = s.constData();
    QString v;
    int from = k;
    for (;;) {
        const qsizetype at = s.indexOf(close, k);
        if (at < 0) {
            // The message quotes the value read so far, with doubled closers already made single,
            // plus all the rest of the batch.
            v += QStringView(s).mid(from);
            fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v), line);
        }
        k = int(at);
        if (k + 1 < n && d[k + 1] == close) {
            // Takes the text up to and including the first of the two closers, then steps over
            // both. For 'it''s' this adds it' and goes on from s; the last piece then makes it's.
            v += QStringView(s).mid(from, k + 1 - from);
            k += 2;
            from = k;
            continue;
        }
        // A null v means no doubled closer was met, so the value is one slice of the batch. An
        // empty literal leaves it null, which QString also counts as empty.
        if (v.isNull()) {
            if (k > from)
                v = s.mid(from, k - from);
        } else {
            v += QStringView(s).mid(from, k - from);
        }
        ++k;
        break;
    }
    value = std::move(v);
    return k;
}

} // namespace tsql_lexer_cpp

namespace TSql {

QString Lowered(const QString &text)
{
    QString lower;
    // When AsciiCased returns false, whatever it left in lower is ignored and the whole text goes
    // through toLower().
    return AsciiCased(text, false, lower) ? lower : text.toLower();
}

// Called by isWord only when both keys are equal and have the 0x80 mark, so both words are longer
// than eight and agree that far. Comparison can therefore start at index 8, and the last test
// refuses a text that goes on after the keyword ends.
bool Token::sameTail(const char *kw) const
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    qsizetype i = 8;
    for (; kw[i]; ++i)
        if (i >= n || Word::Fold(d[i].unicode()) != Word::Fold(char16_t(static_cast<unsigned char>(kw[i]))))
            return false;
    return i == n;
}

// Used when the token has no key. ASCII units are folded and compared in place; the first unit
// past ASCII hands the whole comparison to Qt, whose case folding covers the rest of Unicode.
bool Token::sameText(const char *kw) const
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    qsizetype i = 0;
    for (; kw[i]; ++i) {
        if (i >= n)
            return false;   // folding case keeps the length
        const char16_t u = d[i].unicode();
        if (u >= 0x80)
            return text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
        if (Word::Fold(u) != Word::Fold(char16_t(static_cast<unsigned char>(kw[i]))))
            return false;
    }
    return i == n;
}

std::vector<Token> Tokenize(const QString &s)
{
    using namespace tsql_lexer_cpp;
    std::vector<Token> out;
    const int n = int(s.size());
    // Read through a pointer of its own: the tokens written do not make the
    // compiler load the text's address again.
    const QChar *const d = s.constData();
    // A guess of one token per five characters; the vector still grows if there are more, which is
    // why recentNames holds indexes and not pointers.
    out.reserve(size_t(n / 5 + 2));
    // At the top of each turn of the loop, i is the first unread character and line is the line it
    // stands on. Every branch must move i forward, or the loop would not end.
    int i = 0;
    int line = 1;
    // Of each slot, 1 + the index of the last name token put there; 0 when none.
    std::array<int, 256> recentNames{};
    auto countLines = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            if (d[k] == u'\n')
                ++line;
    };
    while (i < n) {
        QChar c = d[i];
        // A blank past ASCII is accepted only as the first of a run; a later one ends the inner
        // loop and is taken by the next turn.
        if (c.unicode() < 0x80 ? isAsciiSpace(c.unicode()) : c.isSpace()) {
            // A run of blanks at once: lines are indented.
            do {
                if (d[i] == u'\n')
                    ++line;
                ++i;
            } while (i < n && isAsciiSpace(d[i].unicode()));
            continue;
        }
        if (c == u'-' && i + 1 < n && d[i + 1] == u'-') {
            // Stops at the newline without taking it, so that the blank run above counts the line.
            while (i < n && d[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && d[i + 1] == u'*') {
            // Block comments nest in T-SQL.
            int depth = 0;
            int start = i;
            do {
                if (i + 1 < n && d[i] == u'/' && d[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (i + 1 < n && d[i] == u'*' && d[i + 1] == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < n);
            if (depth > 0)
                fail(113, QStringLiteral("Missing end comment mark '*/'."), line);
            countLines(start, i);
            continue;
        }
        // The reference stays valid for the rest of the turn because nothing else is added to the
        // vector until the next one.
        Token &t = out.emplace_back();
        t.pos = i;
        t.line = line;
        auto quoted = [&](QChar close, TokKind kind, int skip) {
            // ReadQuoted runs before countLines so that an unclosed literal is reported at its
            // opening line, not at the end of the batch.
            const int k = ReadQuoted(s, i + skip, close, line, t.text);
            t.kind = kind;
            countLines(i, k);
            i = k;
        };
        if (c == u'\'') {
            quoted(u'\'', TokKind::String, 1);
        } else if ((c == u'N' || c == u'n') && i + 1 < n && d[i + 1] == u'\'') {
            quoted(u'\'', TokKind::NString, 2);
        } else if (c == u'[') {
            quoted(u']', TokKind::Bracketed, 1);
        } else if (c == u'"') {
            quoted(u'"', TokKind::DQuoted, 1);
        } else if (c == u'0' && i + 1 < n && (d[i + 1] == u'x' || d[i + 1] == u'X')) {
            // The text is only the digits, without 0x; a bare 0x gives a Binary token with empty
            // text.
            int k = i + 2;
            while (k < n && (d[k].isDigit() || (d[k].toLower() >= u'a' && d[k].toLower() <= u'f')))
                ++k;
            t.kind = TokKind::Binary;
            t.text = s.mid(i + 2, k - i - 2);
            i = k;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && d[i + 1].isDigit())) {
            int k = i;
            bool dec = false;
            while (k < n && d[k].isDigit())
                ++k;
            if (k < n && d[k] == u'.') {
                dec = true;
                ++k;
                while (k < n && d[k].isDigit())
                    ++k;
            }
            if (k < n && (d[k] == u'e' || d[k] == u'E')) {
                // The exponent is taken only if a digit follows the e and its optional sign. 1e3
                // is one Decimal, while 1e gives the Integer 1 and then the name e.
                int e = k + 1;
                if (e < n && (d[e] == u'+' || d[e] == u'-'))
                    ++e;
                if (e < n && d[e].isDigit()) {
                    dec = true;
                    k = e;
                    while (k < n && d[k].isDigit())
                        ++k;
                }
            }
            t.kind = dec ? TokKind::Decimal : TokKind::Integer;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (c == u'@') {
            // The marks stay in the text: @@ROWCOUNT is a SysVariable with that full text, @id a
            // Variable.
            bool sys = i + 1 < n && d[i + 1] == u'@';
            int k = i + (sys ? 2 : 1);
            while (k < n && isIdentPart(d[k]))
                ++k;
            t.kind = sys ? TokKind::SysVariable : TokKind::Variable;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (c == u'#') {
            // The second # of a ##name needs no case of its own, since isIdentPart accepts it.
            int k = i + 1;
            while (k < n && isIdentPart(d[k]))
                ++k;
            t.kind = TokKind::TempName;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (isIdentStart(c)) {
            // Its key (Word::KeyOf) is made as it is read: the first eight
            // units, then the rest of the name, any unit past ASCII leaving
            // it without one. What starts a name goes on one, so the loops
            // read the first unit again.
            quint64 key = 0;
            bool ascii = true;
            int k = i;
            for (const int keyEnd = std::min(n, i + 8); k < keyEnd; ++k) {
                const char16_t u = d[k].unicode();
                const char16_t f = u < 0x80 ? kIdentFolded[u] : 0;
                if (!f)
                    break;
                key = key << 8 | f;
            }
            for (; k < n; ++k) {
                const char16_t u = d[k].unicode();
                if (u < 0x80) {
                    if (!kIdentFolded[u])
                        break;
                } else if (d[k].isLetterOrNumber()) {
                    ascii = false;
                } else {
                    break;
                }
            }
            const int length = k - i;
            t.kind = TokKind::Ident;
            // A short name is moved up so that its first letter is in the top byte, as in
            // Word::KeyOf: select fills six bytes and is shifted by 16 bits, leaving two zero
            // bytes. Both ways of making the key must agree, or keywords would stop matching.
            t.key = !ascii ? 0 : (key << (8 * (8 - std::min(length, 8)))) | (length > 8 ? 0x80 : 0);
            // A batch names the same few things again and again: a name
            // written as one of the last ones (same letters, same case)
            // shares its text.
            int *seen = nullptr;
            if (t.key != 0) {
                // The top byte of the product picks one of the 256 slots. The key ignores case and
                // letters past the eighth, so names that differ can meet in a slot; the exact
                // comparison below decides, and on a mismatch the newer name takes the slot.
                seen = &recentNames[std::size_t(((t.key ^ quint64(length)) * 0x9E3779B97F4A7C15ull) >> 56)];
                if (*seen) {
                    const QString &before = out[size_t(*seen - 1)].text;
                    if (before.size() == length && std::equal(d + i, d + k, before.constData()))
                        t.text = before;
                }
            }
            if (t.text.isNull()) {
                t.text = s.mid(i, length);
                // This token is already the last in the vector, so its size is the token's index
                // plus 1, as the slots expect.
                if (seen)
                    *seen = int(out.size());
            }
            i = k;
        } else if (c == u'?') {
            t.kind = TokKind::Param;
            t.text = QStringLiteral("?");
            ++i;
        } else {
            t.kind = TokKind::Symbol;
            // Two-character operators are tried first, otherwise <= would come out as < and =. At
            // the end of the batch the second unit is 0, which matches no pair.
            const QString &pair = symbolText(c.unicode(), i + 1 < n ? d[i + 1].unicode() : u'\0');
            if (!pair.isEmpty()) {
                t.text = pair;
                i += 2;
            } else {
                const QString &one = singleSymbol(c.unicode());
                if (one.isEmpty())
                    fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(c), line);
                t.text = one;
                ++i;
            }
        }
        // The span covers the delimiters even where the text does not: N'a' at offset 0 has pos 0,
        // end 4 and text a.
        t.end = i;
    }
    // An End token closes every result, so even an empty batch gives one token, and its offsets
    // point just past the text.
    Token &e = out.emplace_back();
    e.kind = TokKind::End;
    e.pos = e.end = n;
    e.line = line;
    return out;
}

} // namespace TSql
