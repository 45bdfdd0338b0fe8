#pragma once
// Tokens of a T-SQL batch.  The lexer keeps the position of every token so
// that statements can be journalled and errors can quote the text.

#include <QtCore/QString>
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

    bool isSymbol(const char *s) const { return kind == TokKind::Symbol && text == QLatin1String(s); }
    // A plain (not delimited) word equal to kw, ignoring case.
    bool isWord(const char *kw) const
    {
        return kind == TokKind::Ident && text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
};

// Splits a batch into tokens; comments and blanks are dropped.  An
// unterminated string, comment or name raises ESqlServerError 105/113.
std::vector<Token> Tokenize(const QString &batch);

} // namespace TSql
