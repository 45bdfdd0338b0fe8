#pragma once
// Tokens of a T-SQL batch.  The lexer keeps the position of every token so
// that statements can be journalled and errors can quote the text.

#include <QtCore/QString>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace TSql {

enum class TokKind : unsigned char {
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

// A keyword as the parser asks about it, with its key made when compiled:
// the first eight letters folded to lower case, one a byte (0x80 in the low
// byte marks a longer word, whose rest is compared on a match).
struct Word
{
    quint64 key = 0;
    const char *text = nullptr;

    constexpr Word() = default;
    template <std::size_t N>
    consteval Word(const char (&kw)[N]) : key(KeyOf(kw, N - 1)), text(kw)
    {
        if (key == 0)
            throw "a keyword is a plain ASCII word";   // refused when compiled
    }

    static constexpr char16_t Fold(char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u; }

    // The key of an ASCII word of n units; 0 (never a word's key) when one
    // is not ASCII or the word is empty.
    template <typename Unit>
    static constexpr quint64 KeyOf(const Unit *d, std::size_t n)
    {
        if (n == 0)
            return 0;
        quint64 k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t u = char16_t(static_cast<std::make_unsigned_t<Unit>>(d[i]));
            if (u == 0 || u >= 0x80)
                return 0;
            if (i < 8)
                k |= quint64(Fold(u)) << (8 * (7 - i));
        }
        return n > 8 ? k | 0x80 : k;
    }
};

struct Token
{
    QString text;  // identifier without delimiters, literal value, symbol
    // Of an identifier: Word::KeyOf its text, 0 where that is not ASCII
    // (or the token was made by hand); then words are compared by text.
    quint64 key = 0;
    int pos = 0;   // offset in the batch
    int end = 0;   // offset after the token
    int line = 1;
    TokKind kind = TokKind::End;

    // Compares as it goes, with no length taken first: most calls ask
    // about another symbol, and differ at the first character.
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
    // A plain (not delimited) word equal to w, ignoring case.
    [[gnu::always_inline]] bool isWord(Word w) const
    {
        if (kind != TokKind::Ident)
            return false;
        if (key == w.key)
            return !(key & 0x80) || sameTail(w.text);
        return key == 0 && sameText(w.text);
    }

private:
    bool sameTail(const char *kw) const;   // after the first eight
    bool sameText(const char *kw) const;   // any text, by folding
};

// The text in lower case, as QString::toLower() makes it; one of plain
// ASCII by AsciiCased, without the Unicode tables (names and keywords
// mostly are), and one already in lower case shared, not copied.
QString Lowered(const QString &text);

// Splits a batch into tokens; comments and blanks are dropped.  An
// unterminated string, comment or name raises ESqlServerError 105/113.
std::vector<Token> Tokenize(const QString &batch);

} // namespace TSql
