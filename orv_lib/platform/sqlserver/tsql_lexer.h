#pragma once
// Tokens of a T-SQL batch.  The lexer keeps the position of every token so
// that statements can be journalled and errors can quote the text.

#include <QtCore/QString>
#include <string>
#include <vector>

namespace TSql {

enum class TokKind {
    End,
    Ident,       // plain name or keyword
    Bracketed,   // [name]
    DQuoted,     // "..." : a name or a string, by QUOTED_IDENTIFIER
    String,      // '...'
    NString,     // N'...'
    Integer,
    Decimal,     // 1.5, 1e3
    Binary,      // 0x...
    Variable,    // @name
    SysVariable, // @@name
    TempName,    // #name / ##name
    Param,       // ?
    Symbol,      // operators and punctuation
};

struct Token
{
    TokKind kind = TokKind::End;
    QString text;  // identifier without delimiters, literal value, symbol
    int pos = 0;   // offset in the batch
    int end = 0;   // offset after the token
    int line = 1;

    // Both compare as they go, with no length taken first: most calls ask
    // about another word, and differ at the first character.
    bool isSymbol(const char *s) const
    {
        if (kind != TokKind::Symbol)
            return false;
        const qsizetype n = text.size();
        const QChar *d = text.constData();
        qsizetype i = 0;
        for (; s[i]; ++i)
            if (i >= n || d[i].unicode() != static_cast<unsigned char>(s[i]))
                return false;
        return i == n;
    }
    // A plain (not delimited) word equal to kw, ignoring case.
    bool isWord(const char *kw) const
    {
        if (kind != TokKind::Ident)
            return false;
        const qsizetype n = text.size();
        const QChar *d = text.constData();
        qsizetype i = 0;
        for (; kw[i]; ++i) {
            if (i >= n)
                return false;   // folding case keeps the length
            char16_t u = d[i].unicode();
            if (u >= 0x80)
                return text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
            char16_t k = char16_t(static_cast<unsigned char>(kw[i]));
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + 32);
            if (k >= u'A' && k <= u'Z')
                k = char16_t(k + 32);
            if (u != k)
                return false;
        }
        return i == n;
    }
};

// Splits a batch into tokens; comments and blanks are dropped.  An
// unterminated string, comment or name raises ESqlServerError 105/113.
std::vector<Token> Tokenize(const QString &batch);

} // namespace TSql
