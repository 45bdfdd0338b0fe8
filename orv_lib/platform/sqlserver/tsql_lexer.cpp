#include "tsql_lexer.h"

#include "sqlserver.h"

#include <array>
#include <utility>

namespace tsql_lexer_cpp {

inline bool isAsciiLetter(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }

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

// The text of a symbol token: shared, so that a token of punctuation
// allocates nothing.
const QString &symbolText(char16_t first, char16_t second)
{
    static const QString two[] = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                  QStringLiteral(">="), QStringLiteral("!<"), QStringLiteral("!>"),
                                  QStringLiteral("+="), QStringLiteral("-="), QStringLiteral("*="),
                                  QStringLiteral("/="), QStringLiteral("::")};
    static const QString none;
    for (const QString &op : two)
        if (op[0] == first && op[1] == second)
            return op;
    return none;
}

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

[[noreturn]] void fail(int number, const QString &text, int line)
{
    TSqlMessage m;
    m.Number = number;
    m.Severity = 15;
    m.Text = text;
    m.Line = line;
    throw ESqlServerError(m);
}

} // namespace tsql_lexer_cpp

namespace TSql {

std::vector<Token> Tokenize(const QString &s)
{
    using namespace tsql_lexer_cpp;
    std::vector<Token> out;
    const int n = int(s.size());
    out.reserve(size_t(n / 5 + 2));
    int i = 0;
    int line = 1;
    auto countLines = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            if (s[k] == u'\n')
                ++line;
    };
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) {
            if (c == u'\n')
                ++line;
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            // Block comments nest in T-SQL.
            int depth = 0;
            int start = i;
            do {
                if (i + 1 < n && s[i] == u'/' && s[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (i + 1 < n && s[i] == u'*' && s[i + 1] == u'/') {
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
        Token t;
        t.pos = i;
        t.line = line;
        auto quoted = [&](QChar close, TokKind kind, int skip) {
            int k = i + skip;
            // The value is the text between the delimiters, a doubled closing
            // character standing for one: a value without one is a plain copy.
            QString v;
            int from = k;
            for (;;) {
                const qsizetype at = s.indexOf(close, k);
                if (at < 0) {
                    v += QStringView(s).mid(from);
                    fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v), line);
                }
                k = int(at);
                if (k + 1 < n && s[k + 1] == close) {
                    v += QStringView(s).mid(from, k + 1 - from);
                    k += 2;
                    from = k;
                    continue;
                }
                if (v.isNull()) {
                    if (k > from)
                        v = s.mid(from, k - from);
                } else {
                    v += QStringView(s).mid(from, k - from);
                }
                ++k;
                break;
            }
            t.kind = kind;
            t.text = v;
            countLines(i, k);
            i = k;
        };
        if (c == u'\'') {
            quoted(u'\'', TokKind::String, 1);
        } else if ((c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'') {
            quoted(u'\'', TokKind::NString, 2);
        } else if (c == u'[') {
            quoted(u']', TokKind::Bracketed, 1);
        } else if (c == u'"') {
            quoted(u'"', TokKind::DQuoted, 1);
        } else if (c == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
            int k = i + 2;
            while (k < n && (s[k].isDigit() || (s[k].toLower() >= u'a' && s[k].toLower() <= u'f')))
                ++k;
            t.kind = TokKind::Binary;
            t.text = s.mid(i + 2, k - i - 2);
            i = k;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int k = i;
            bool dec = false;
            while (k < n && s[k].isDigit())
                ++k;
            if (k < n && s[k] == u'.') {
                dec = true;
                ++k;
                while (k < n && s[k].isDigit())
                    ++k;
            }
            if (k < n && (s[k] == u'e' || s[k] == u'E')) {
                int e = k + 1;
                if (e < n && (s[e] == u'+' || s[e] == u'-'))
                    ++e;
                if (e < n && s[e].isDigit()) {
                    dec = true;
                    k = e;
                    while (k < n && s[k].isDigit())
                        ++k;
                }
            }
            t.kind = dec ? TokKind::Decimal : TokKind::Integer;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (c == u'@') {
            bool sys = i + 1 < n && s[i + 1] == u'@';
            int k = i + (sys ? 2 : 1);
            while (k < n && isIdentPart(s[k]))
                ++k;
            t.kind = sys ? TokKind::SysVariable : TokKind::Variable;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (c == u'#') {
            int k = i + 1;
            while (k < n && isIdentPart(s[k]))
                ++k;
            t.kind = TokKind::TempName;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (isIdentStart(c)) {
            int k = i + 1;
            while (k < n && isIdentPart(s[k]))
                ++k;
            t.kind = TokKind::Ident;
            t.text = s.mid(i, k - i);
            i = k;
        } else if (c == u'?') {
            t.kind = TokKind::Param;
            t.text = QStringLiteral("?");
            ++i;
        } else {
            t.kind = TokKind::Symbol;
            const QString &pair = symbolText(c.unicode(), i + 1 < n ? s[i + 1].unicode() : u'\0');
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
        t.end = i;
        out.push_back(std::move(t));
    }
    Token e;
    e.kind = TokKind::End;
    e.pos = e.end = n;
    e.line = line;
    out.push_back(std::move(e));
    return out;
}

} // namespace TSql
