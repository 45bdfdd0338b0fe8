#include "tsql_lexer.h"

#include "sqlserver.h"

namespace tsql_lexer_cpp {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@';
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
            QString v;
            for (;;) {
                if (k >= n) {
                    if (kind == TokKind::String || kind == TokKind::NString || kind == TokKind::DQuoted)
                        fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.")
                                      .arg(v), line);
                    fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v), line);
                }
                if (s[k] == close) {
                    if (k + 1 < n && s[k + 1] == close) {
                        v += close;
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                v += s[k++];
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
            static const char *const two[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=", "/=", "::"};
            t.kind = TokKind::Symbol;
            bool done = false;
            if (i + 1 < n) {
                QString p = s.mid(i, 2);
                for (const char *op : two)
                    if (p == QLatin1String(op)) {
                        t.text = p;
                        i += 2;
                        done = true;
                        break;
                    }
            }
            if (!done) {
                static const QString single = QStringLiteral("(),.;=<>+-*/%&|^~{}:!");
                if (!single.contains(c))
                    fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(c), line);
                t.text = QString(c);
                ++i;
            }
        }
        t.end = i;
        out.push_back(t);
    }
    Token e;
    e.kind = TokKind::End;
    e.pos = e.end = n;
    e.line = line;
    out.push_back(e);
    return out;
}

} // namespace TSql
