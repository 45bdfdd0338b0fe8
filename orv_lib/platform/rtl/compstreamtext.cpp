/*
 * Turns a component tree into indented text and parses such text back into a tree. The writing
 * side walks the tree recursively and appends to one string, with a shared nesting level that
 * gives the indentation. The reading side is a recursive descent parser with one token of
 * lookahead. Its position, line counter and current token are shared by the parsing methods, so a
 * method starts on the first token of its construct and must leave the token after it loaded for
 * its caller. Problems on either side end in an exception, so a caller gets a whole result or
 * none.
 */
#include "compstreamtext.h"

#include "sysutils.h"

#include <QtCore/QStringBuilder>

#include <cmath>

namespace compstreamtext_cpp {

// Counted in characters of the value, not in columns of the text: a character written as #1092
// counts as one, so a line of such codes grows wider than 64 columns.
constexpr int kLineLength = 64;
// Deepest level the reader accepts, with the outermost component at 0. It bounds the recursion of
// component() and value(), which a long run of opening brackets could otherwise drive until the
// stack is exhausted.
constexpr int kMaxDepth = 32;

// ------------------------------------------------------------------ writer

class Writer
{
public:
    QString Out;

    // Expects to start at the beginning of a line and leaves Out at the beginning of the next one,
    // which is why children can follow each other without a separator.
    void component(const TStreamComponent &c)
    {
        indent();
        if (c.Flags & ffInherited)
            Out += QStringLiteral("inherited ");
        else if (c.Flags & ffInline)
            Out += QStringLiteral("inline ");
        else
            Out += QStringLiteral("object ");
        // Without a name the heading is "object TPanel"; the reader then finds no colon and takes
        // the single word as the class.
        if (!c.Name.isEmpty())
            Out += c.Name % QStringLiteral(": ");
        Out += c.ClassName;
        if (c.Flags & ffChildPos)
            Out += QStringLiteral(" [") % QString::number(c.ChildPos) % QLatin1Char(']');
        Out += QStringLiteral("\r\n");
        ++level_;
        properties(c.Properties);
        for (const TStreamComponent &child : c.Children)
            component(child);
        --level_;
        indent();
        Out += QStringLiteral("end\r\n");
    }

private:
    int level_ = 0;

    void indent() { Out += QString(level_ * 2, QLatin1Char(' ')); }
    void newLine()
    {
        Out += QStringLiteral("\r\n");
        indent();
    }
    void properties(const QList<TStreamProperty> &props)
    {
        for (const TStreamProperty &p : props) {
            // Without this the line would start with " = ", where the reader demands an
            // identifier.
            if (p.Name.isEmpty())
                throw EWriteError(QStringLiteral("A streamed property has no name"));
            indent();
            Out += p.Name % QStringLiteral(" = ");
            value(p.Value);
            Out += QStringLiteral("\r\n");
        }
    }
    static QString number(double v)
    {
        // Words such as "inf" or "nan" would come back as identifiers, not as numbers.
        if (!std::isfinite(v))
            throw EWriteError(QStringLiteral("A float that is not finite cannot be written as text"));
        // Both forms contain a decimal point, so 1 becomes "1.000000000000000000" and the reader
        // sees a float, not an integer. The 18 significant digits of the exponent form are enough
        // to restore a double exactly.
        QString s = std::fabs(v) < 1e15 ? QString::number(v, 'f', 18) : QString::number(v, 'e', 17);
        return s;
    }
    // Printable runs between quotes, other characters (the quote among
    // them) as #n; a run breaks
    // after 64 characters into a new line joined by " +".  Eight-bit
    // strings keep every character from the blank on, wide strings only
    // those below 127.
    void string(const QString &s, bool wide)
    {
        if (s.isEmpty()) {
            Out += QStringLiteral("''");
            return;
        }
        // The quote is not plain, so it's comes out as 'it'#39's'. In a wide string a character
        // outside the basic plane takes two codes, one per surrogate: U+1F600 becomes
        // #55357#56832.
        const auto plain = [&](QChar ch) {
            return ch.unicode() >= u' ' && ch != u'\'' && (!wide || ch.unicode() < 127);
        };
        ++level_;
        if (s.size() > kLineLength)
            newLine();
        qsizetype i = 0, lineStart = 0;
        const qsizetype n = s.size();
        while (i < n) {
            bool lineBreak = false;
            if (plain(s.at(i))) {
                const qsizetype from = i;
                // The first character is known to be plain, and a full line has reset lineStart,
                // so a run holds at least one character and the outer loop moves on.
                do
                    ++i;
                while (i < n && plain(s.at(i)) && i - lineStart < kLineLength);
                if (i - lineStart >= kLineLength)
                    lineBreak = true;
                Out += QLatin1Char('\'') % s.mid(from, i - from) % QLatin1Char('\'');
            } else {
                Out += QLatin1Char('#') % QString::number(s.at(i).unicode());
                ++i;
                if (i - lineStart >= kLineLength)
                    lineBreak = true;
            }
            // The i < n test keeps a value that ends exactly at a full line from getting a " +"
            // with nothing after it. 64 plain characters give one run; 70 give a run of 64, then "
            // +" and a run of 6 on the next line.
            if (lineBreak && i < n) {
                Out += QStringLiteral(" +");
                newLine();
                lineStart = i;
            }
        }
        --level_;
    }
    void value(const TStreamValue &v)
    {
        switch (v.Type) {
        case vaList:
            Out += QLatin1Char('(');
            ++level_;
            for (const TStreamValue &e : v.List) {
                newLine();
                value(e);
            }
            --level_;
            Out += QLatin1Char(')');
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            Out += QString::number(v.Int);
            break;
        // vaDouble shares the form without suffix, so it comes back as vaExtended.
        case vaExtended:
        case vaDouble:
            Out += number(v.Float);
            break;
        case vaSingle:
            Out += number(v.Float) % QLatin1Char('s');
            break;
        case vaDate:
            Out += number(v.Float) % QLatin1Char('d');
            break;
        // The scaled integer is written without a decimal point; the suffix alone makes the reader
        // treat the digits as currency and put them back into Int.
        case vaCurrency:
            Out += QString::number(v.Int) % QLatin1Char('c');
            break;
        case vaString:
        case vaLString:
            string(v.Str, false);
            break;
        case vaWString:
        case vaUTF8String:
            string(v.Str, true);
            break;
        case vaIdent:
            // Nothing would stand after the equals sign, and the reader would take the first word
            // of the next line as the value.
            if (v.Str.isEmpty())
                throw EWriteError(QStringLiteral("An empty identifier cannot be written as text"));
            Out += v.Str;
            break;
        case vaFalse:
            Out += QStringLiteral("False");
            break;
        case vaTrue:
            Out += QStringLiteral("True");
            break;
        case vaNil:
            Out += QStringLiteral("nil");
            break;
        case vaNull:
            Out += QStringLiteral("Null");
            break;
        case vaSet:
            Out += QLatin1Char('[') % v.Set.join(QStringLiteral(", ")) % QLatin1Char(']');
            break;
        case vaBinary: {
            Out += QLatin1Char('{');
            ++level_;
            // 32 bytes make a line of 64 hexadecimal digits; mid() shortens the last piece, so 40
            // bytes give lines of 64 and 16 digits.
            for (qsizetype at = 0; at < v.Bytes.size(); at += 32) {
                newLine();
                Out += QString::fromLatin1(v.Bytes.mid(at, 32).toHex().toUpper());
            }
            --level_;
            Out += QLatin1Char('}');
            break;
        }
        case vaCollection:
            Out += QLatin1Char('<');
            ++level_;
            for (const TStreamCollectionItem &item : v.Items) {
                newLine();
                Out += QStringLiteral("item");
                if (item.HasOrder)
                    Out += QStringLiteral(" [") % QString::number(item.Order) % QLatin1Char(']');
                Out += QStringLiteral("\r\n");
                ++level_;
                properties(item.Properties);
                --level_;
                // The output stands at the start of a line here, with or without properties, so
                // "end" needs its own indentation. No line end follows it, which lets the closing
                // ">" stand right behind the last item.
                indent();
                Out += QStringLiteral("end");
            }
            --level_;
            Out += QLatin1Char('>');
            break;
        }
    }
};

// ------------------------------------------------------------------ reader

enum TokenKind { tkEnd, tkSymbol, tkIdent, tkString, tkInteger, tkFloat };

// Kind says which fields count: Symbol for tkSymbol, Text for tkIdent and tkString (already
// unquoted), Int for tkInteger, Float and FloatType for tkFloat. FloatType is the lower-case
// suffix letter, or a null character if there was none. Line is where the token starts, and error
// messages report it.
struct Token {
    TokenKind Kind = tkEnd;
    QChar Symbol;
    QString Text;
    qint64 Int = 0;
    double Float = 0;
    QChar FloatType;
    int Line = 1;
};

// Between calls p_ stands just behind the token in t_, and binary() relies on this to read raw
// text from there. isWord() ignores case and demands tkIdent, so a quoted 'end' does not close
// anything.
class Reader
{
public:
    Reader(const QString &text, const QString &source) : s_(text), source_(source) { next(); }

    TStreamComponent Run()
    {
        TStreamComponent c = component(0);
        if (t_.Kind != tkEnd)
            fail(QStringLiteral("Text after the end of the component"));
        return c;
    }

private:
    const QString &s_;
    QString source_;
    qsizetype p_ = 0;
    int line_ = 1;
    Token t_;

    [[noreturn]] void fail(const QString &what) const
    {
        throw EReadError(QStringLiteral("Error reading %1: %2 at line %3.").arg(source_, what, QString::number(t_.Line)));
    }
    bool isSymbol(char c) const { return t_.Kind == tkSymbol && t_.Symbol == QLatin1Char(c); }
    bool isWord(const char *w) const
    {
        return t_.Kind == tkIdent && t_.Text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    void expect(char c)
    {
        if (!isSymbol(c))
            fail(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
        next();
    }
    QString ident()
    {
        if (t_.Kind != tkIdent)
            fail(QStringLiteral("Identifier expected"));
        QString name = t_.Text;
        next();
        return name;
    }
    qint64 integer()
    {
        bool negative = false;
        if (isSymbol('-')) {
            negative = true;
            next();
        }
        if (t_.Kind != tkInteger)
            fail(QStringLiteral("Integer expected"));
        const qint64 v = negative ? -t_.Int : t_.Int;
        next();
        return v;
    }
    static bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    void next()
    {
        // Zero characters count as blanks, so they do not become symbols. Line ends are counted by
        // LF alone, which makes CR LF one line.
        while (p_ < s_.size() && (s_.at(p_).isSpace() || s_.at(p_).unicode() == 0)) {
            if (s_.at(p_) == u'\n')
                ++line_;
            ++p_;
        }
        // A fresh token has Kind tkEnd, which is the result if no text remains, and drops a
        // FloatType left by an earlier number. Line is set before scanning so that a failure
        // inside the token can report it.
        t_ = Token();
        t_.Line = line_;
        if (p_ >= s_.size())
            return;
        const QChar c = s_.at(p_);
        if (identStart(c)) {
            const qsizetype from = p_;
            while (p_ < s_.size() && identChar(s_.at(p_)))
                ++p_;
            t_.Kind = tkIdent;
            t_.Text = s_.mid(from, p_ - from);
            return;
        }
        if (c == u'\'' || c == u'#') {
            readString();
            return;
        }
        if (c == u'$' || (c >= u'0' && c <= u'9')) {
            readNumber();
            return;
        }
        t_.Kind = tkSymbol;
        t_.Symbol = c;
        ++p_;
    }
    void readString()
    {
        QString out;
        // Quoted parts and # codes that touch form one token: 'a'#13#10'b' gives four characters.
        // A blank or a line end outside the quotes stops it, and value() joins such pieces across
        // a "+".
        while (p_ < s_.size()) {
            const QChar c = s_.at(p_);
            if (c == u'\'') {
                ++p_;
                for (;;) {
                    if (p_ >= s_.size() || s_.at(p_) == u'\r' || s_.at(p_) == u'\n')
                        fail(QStringLiteral("Unterminated string"));
                    if (s_.at(p_) == u'\'') {
                        // A doubled quote stands for one: 'it''s' gives it's. The writer uses #39
                        // instead, but both are read.
                        if (p_ + 1 < s_.size() && s_.at(p_ + 1) == u'\'') {
                            out += u'\'';
                            p_ += 2;
                            continue;
                        }
                        ++p_;
                        break;
                    }
                    out += s_.at(p_++);
                }
            } else if (c == u'#') {
                ++p_;
                const bool hex = p_ < s_.size() && s_.at(p_) == u'$';
                if (hex)
                    ++p_;
                const qsizetype from = p_;
                while (p_ < s_.size() && (hex ? isHex(s_.at(p_)) : (s_.at(p_) >= u'0' && s_.at(p_) <= u'9')))
                    ++p_;
                bool ok = false;
                const uint code = s_.mid(from, p_ - from).toUInt(&ok, hex ? 16 : 10);
                // A "#" without digits makes toUInt() fail as well. A code is one UTF-16 unit, so
                // 65535 is the limit and larger characters come as two codes.
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Invalid character code"));
                out += QChar(char16_t(code));
            } else {
                break;
            }
        }
        t_.Kind = tkString;
        t_.Text = out;
    }
    static bool isHex(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    void readNumber()
    {
        const qsizetype from = p_;
        bool ok = false;
        if (s_.at(p_) == u'$') {
            ++p_;
            while (p_ < s_.size() && isHex(s_.at(p_)))
                ++p_;
            t_.Kind = tkInteger;
            // Read as unsigned so that the full 64 bits can be given: $FFFFFFFFFFFFFFFF becomes
            // -1. A lone "$" leaves an empty text and fails.
            t_.Int = qint64(s_.mid(from + 1, p_ - from - 1).toULongLong(&ok, 16));
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            return;
        }
        bool isFloat = false;
        while (p_ < s_.size() && s_.at(p_) >= u'0' && s_.at(p_) <= u'9')
            ++p_;
        if (p_ < s_.size() && s_.at(p_) == u'.') {
            isFloat = true;
            ++p_;
            while (p_ < s_.size() && s_.at(p_) >= u'0' && s_.at(p_) <= u'9')
                ++p_;
        }
        if (p_ < s_.size() && (s_.at(p_) == u'e' || s_.at(p_) == u'E')) {
            isFloat = true;
            ++p_;
            if (p_ < s_.size() && (s_.at(p_) == u'+' || s_.at(p_) == u'-'))
                ++p_;
            while (p_ < s_.size() && s_.at(p_) >= u'0' && s_.at(p_) <= u'9')
                ++p_;
        }
        const QString digits = s_.mid(from, p_ - from);
        // The suffix stays out of digits and turns even a number without a point into a float:
        // "12500c" has Float 12500 and FloatType 'c'.
        if (p_ < s_.size() && QStringLiteral("sScCdD").contains(s_.at(p_))) {
            isFloat = true;
            t_.FloatType = s_.at(p_).toLower();
            ++p_;
        }
        if (isFloat) {
            t_.Kind = tkFloat;
            t_.Float = digits.toDouble(&ok);
        } else {
            t_.Kind = tkInteger;
            t_.Int = digits.toLongLong(&ok);
        }
        if (!ok)
            fail(QStringLiteral("Invalid number"));
    }

    TStreamComponent component(int depth)
    {
        // Lists and collections continue the count of their component: in a component at level 31,
        // a list may hold values at level 32, but a list among them fails once it holds a value
        // itself.
        if (depth > kMaxDepth)
            fail(QStringLiteral("Nesting too deep"));
        TStreamComponent c;
        if (isWord("inherited"))
            c.Flags = ffInherited;
        else if (isWord("inline"))
            c.Flags = ffInline;
        else if (!isWord("object"))
            fail(QStringLiteral("'object' expected"));
        next();
        QString first = ident();
        if (isSymbol(':')) {
            next();
            c.Name = first;
            c.ClassName = ident();
        } else {
            c.ClassName = first;
        }
        if (isSymbol('[')) {
            next();
            c.Flags |= ffChildPos;
            c.ChildPos = integer();
            expect(']');
        }
        while (!isWord("end")) {
            if (t_.Kind == tkEnd)
                fail(QStringLiteral("'end' expected"));
            // These three words start a child, so they cannot serve as property names here.
            // Properties and children may come mixed; they go into separate lists, each in the
            // order of the text.
            if (isWord("object") || isWord("inherited") || isWord("inline"))
                c.Children.append(component(depth + 1));
            else
                c.Properties.append(property(depth));
        }
        next();
        return c;
    }
    TStreamProperty property(int depth)
    {
        TStreamProperty p;
        p.Name = ident();
        while (isSymbol('.')) {
            next();
            p.Name += QLatin1Char('.') + ident();
        }
        expect('=');
        p.Value = value(depth);
        return p;
    }
    TStreamValue value(int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("Nesting too deep"));
        TStreamValue v;
        switch (t_.Kind) {
        case tkEnd:
            fail(QStringLiteral("Value expected"));
        case tkInteger:
            v = TStreamValue::Integer(t_.Int);
            next();
            return v;
        case tkFloat:
            return floatValue(false);
        case tkString: {
            QString text = t_.Text;
            next();
            // The pieces of a broken string are joined here: 'ab' + 'cd' gives abcd. Inside a
            // list, two strings without a "+" are two elements.
            while (isSymbol('+')) {
                next();
                if (t_.Kind != tkString)
                    fail(QStringLiteral("String expected"));
                text += t_.Text;
                next();
            }
            return TStreamValue::String(text);
        }
        case tkIdent: {
            const QString word = t_.Text;
            next();
            if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return TStreamValue::Boolean(true);
            if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return TStreamValue::Boolean(false);
            if (word.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
                v.Type = vaNil;
                return v;
            }
            if (word.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) {
                v.Type = vaNull;
                return v;
            }
            QString name = word;
            // A reference to a component of another form (Form.Component).
            while (isSymbol('.')) {
                next();
                name += QLatin1Char('.') + ident();
            }
            return TStreamValue::Ident(name);
        }
        case tkSymbol:
            break;
        }
        if (isSymbol('-')) {
            next();
            if (t_.Kind == tkInteger) {
                v = TStreamValue::Integer(-t_.Int);
                next();
                return v;
            }
            if (t_.Kind == tkFloat)
                return floatValue(true);
            fail(QStringLiteral("Number expected"));
        }
        if (isSymbol('[')) {
            next();
            v.Type = vaSet;
            // An empty set [] is accepted; after a comma another name is required, so "[a,]" fails
            // in ident().
            if (!isSymbol(']')) {
                for (;;) {
                    v.Set << ident();
                    if (!isSymbol(','))
                        break;
                    next();
                }
            }
            expect(']');
            return v;
        }
        if (isSymbol('(')) {
            next();
            v.Type = vaList;
            while (!isSymbol(')')) {
                if (t_.Kind == tkEnd)
                    fail(QStringLiteral("')' expected"));
                v.List.append(value(depth + 1));
            }
            next();
            return v;
        }
        if (isSymbol('{'))
            return binary();
        if (isSymbol('<')) {
            next();
            v.Type = vaCollection;
            while (!isSymbol('>')) {
                if (!isWord("item"))
                    fail(QStringLiteral("'item' expected"));
                next();
                TStreamCollectionItem item;
                if (isSymbol('[')) {
                    next();
                    item.HasOrder = true;
                    item.Order = integer();
                    expect(']');
                }
                while (!isWord("end")) {
                    if (t_.Kind == tkEnd)
                        fail(QStringLiteral("'end' expected"));
                    item.Properties.append(property(depth + 1));
                }
                next();
                v.Items.append(item);
            }
            next();
            return v;
        }
        fail(QStringLiteral("Invalid property value"));
    }
    TStreamValue floatValue(bool negative)
    {
        TStreamValue v;
        const double f = negative ? -t_.Float : t_.Float;
        if (t_.FloatType == u'c') {
            // llround() needs a result that fits in 64 bits, whose limit is near 9.22e18; the
            // negated form of the test would catch a NaN too.
            if (!(std::fabs(f) < 9.2e18))
                fail(QStringLiteral("Invalid number"));
            v.Type = vaCurrency;
            v.Int = qint64(std::llround(f));
        } else {
            v.Type = t_.FloatType == u's' ? vaSingle : t_.FloatType == u'd' ? vaDate : vaExtended;
            v.Float = f;
        }
        next();
        return v;
    }
    // The hexadecimal between braces, read straight from the text.
    TStreamValue binary()
    {
        TStreamValue v;
        v.Type = vaBinary;
        QByteArray hex;
        // The scanner must not touch these digits: "1E5" would become a float and "0D" a number
        // with a suffix. So the text is read from p_, with line ends counted here; t_ is still the
        // opening brace, and errors report its line.
        while (p_ < s_.size() && s_.at(p_) != u'}') {
            const QChar c = s_.at(p_++);
            if (c == u'\n')
                ++line_;
            if (c.isSpace())
                continue;
            // fromHex() skips characters it does not know, so they have to be refused beforehand.
            if (!isHex(c))
                fail(QStringLiteral("Invalid binary value"));
            hex += char(c.unicode());
        }
        if (p_ >= s_.size() || hex.size() % 2 != 0)
            fail(QStringLiteral("Invalid binary value"));
        ++p_;
        v.Bytes = QByteArray::fromHex(hex);
        next();
        return v;
    }
};

} // namespace compstreamtext_cpp

QString ComponentStreamToText(const TStreamComponent &component)
{
    compstreamtext_cpp::Writer w;
    w.component(component);
    return w.Out;
}

TStreamComponent ComponentStreamFromText(const QString &text, const QString &source)
{
    // The reader holds a reference to text, not a copy; it lives for this one expression, while
    // text stays valid for the whole call.
    return compstreamtext_cpp::Reader(text, source).Run();
}
