/*
 * Turns RTF source into a tree of groups, control words and text runs, and writes such a tree back
 * as RTF source or plain text. The parser walks its input once with an index and a stack of open
 * groups. Byte escapes are gathered and decoded together before anything else enters the tree,
 * because a character may span several of them. Strict and tolerant parsing share this walk and
 * differ in what they do with damage. The document then makes a second pass over the finished tree
 * for its colours and fonts, while output recurses through the groups into one shared string.
 */
#include "orv_lib/platform/rtf/rtfclasses.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <map>

namespace rtfclasses_cpp {

const QString CrLf = QStringLiteral("\r\n");

bool isWordLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '*' || u == '-';
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// -1 marks a character that is no hexadecimal digit, so the parser can test both digits before
// combining them: "e9" gives 14 * 16 + 9 = 233.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Characters that follow "\" and stand for themselves.
bool isEscapedChar(QChar c)
{
    const ushort u = c.unicode();
    return u == ';' || u == '\\' || u == '{' || u == '}';
}

// Control symbols kept in the tree as words of their own.
bool isControlSymbol(QChar c)
{
    const ushort u = c.unicode();
    return u == '~' || u == '_' || u == ':' || u == '|';
}

// Destinations whose text is not the document's text.
bool isSkippedDestination(const QString &w)
{
    // Compared, case included, with the first word of a group. Since "*" is listed, a group that
    // begins with "\*" is skipped whatever destination follows it.
    static const QStringList words = {
        QStringLiteral("fonttbl"),     QStringLiteral("colortbl"),    QStringLiteral("stylesheet"),
        QStringLiteral("info"),        QStringLiteral("*"),           QStringLiteral("pict"),
        QStringLiteral("object"),      QStringLiteral("listtable"),   QStringLiteral("listoverridetable"),
        QStringLiteral("revtbl"),      QStringLiteral("rsidtbl"),     QStringLiteral("filetbl"),
        QStringLiteral("fldinst"),     QStringLiteral("themedata"),   QStringLiteral("colorschememapping"),
        QStringLiteral("latentstyles"), QStringLiteral("datastore"),  QStringLiteral("xmlnstbl"),
        QStringLiteral("generator"),   QStringLiteral("pgdsctbl"),    QStringLiteral("header"),
        QStringLiteral("headerl"),     QStringLiteral("headerr"),     QStringLiteral("headerf"),
        QStringLiteral("footer"),      QStringLiteral("footerl"),     QStringLiteral("footerr"),
        QStringLiteral("footerf"),     QStringLiteral("footnote"),    QStringLiteral("mmathPr"),
        QStringLiteral("nonshppict"),
    };
    return words.contains(w);
}

// The characters that control words stand for.
QString wordText(const QString &w)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("par"), CrLf},                          {QStringLiteral("line"), CrLf},
        {QStringLiteral("sect"), CrLf},                         {QStringLiteral("page"), CrLf},
        {QStringLiteral("row"), CrLf},                          {QStringLiteral("tab"), QStringLiteral("\t")},
        {QStringLiteral("cell"), QStringLiteral("\t")},         {QStringLiteral("emdash"), QString(QChar(0x2014))},
        {QStringLiteral("endash"), QString(QChar(0x2013))},     {QStringLiteral("bullet"), QString(QChar(0x2022))},
        {QStringLiteral("lquote"), QString(QChar(0x2018))},     {QStringLiteral("rquote"), QString(QChar(0x2019))},
        {QStringLiteral("ldblquote"), QString(QChar(0x201C))},  {QStringLiteral("rdblquote"), QString(QChar(0x201D))},
        {QStringLiteral("emspace"), QStringLiteral(" ")},       {QStringLiteral("enspace"), QStringLiteral(" ")},
        {QStringLiteral("qmspace"), QStringLiteral(" ")},       {QStringLiteral("~"), QString(QChar(0x00A0))},
        {QStringLiteral("_"), QString(QChar(0x2011))},
    };
    // An unlisted word gives a null string, which appends nothing, so formatting words vanish from
    // the plain text.
    return map.value(w);
}

// Both RtfText of the word and rtfText of the group ask this, which keeps the line break written
// after the word in step with the blank left out before the text.
bool isParWord(const QString &w) { return w.compare(QLatin1String("par"), Qt::CaseInsensitive) == 0; }

// The text runs of a font entry, "\uN" read as its character.
QString fontName(const TRtfGroup &g)
{
    QString r;
    qint64 pending = 0;
    for (int i = 0; i < g.Count(); ++i) {
        const TRtfElement *e = g.Child(i);
        if (auto *w = dynamic_cast<const TRtfControlWord *>(e)) {
            if (pending > 0) {
                --pending;
            } else if (w->Name() == QLatin1String("u") && !w->GetParam().isEmpty()) {
                r += w->UnicodeChar();
                pending = 1;
            }
        } else if (auto *x = dynamic_cast<const TRtfText *>(e)) {
            const QString t = x->GetText();
            const qsizetype k = std::min<qsizetype>(pending, t.size());
            pending -= k;
            r += QStringView(t).mid(k);
        }
    }
    return r;
}

QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

} // namespace rtfclasses_cpp

// ------------------------------------------------------------------ parser

class TRtfParser
{
public:
    TRtfParser(const QString &text, bool tolerant) : s_(text), tolerant_(tolerant) {}

    // Reads the text into group (whose children are already removed).
    void Run(TRtfGroup &root)
    {
        n_ = s_.size();
        // Trimmed as the group's text is.
        while (i_ < n_ && s_.at(i_).unicode() <= 32)
            ++i_;
        while (n_ > i_ && s_.at(n_ - 1).unicode() <= 32)
            --n_;
        // Empty or blank text leaves an empty tree and raises nothing, in strict mode too.
        if (i_ >= n_)
            return;
        if (s_.at(i_) != QLatin1Char('{')) {
            if (!tolerant_)
                throw ERtfError(QStringLiteral("Unbalanced braces"));
            while (i_ < n_ && s_.at(i_) != QLatin1Char('{'))
                ++i_;
            if (i_ >= n_)
                return;
        }
        // The outermost brace stands for root itself, so the children of "{\rtf1 a}" go straight
        // into root, not into a group inside it.
        ++i_;
        stack_.push_back(&root);
        // -1 means that no font is chosen. Font code pages are stored for numbers from 0 up, so
        // this value falls through to the document's code page.
        fonts_.push_back(-1);
        // Elements are attached to their parent as soon as they are made, so after an error the
        // tree holds what was read up to that point, and tolerant mode can simply keep it.
        try {
            loop();
        } catch (const ERtfError &) {
            if (!tolerant_)
                throw;
        }
        // Matters when the text was cut off: bytes still waiting go into the innermost open group.
        // After a balanced text the stack is empty and this does nothing.
        flushBytes();
    }

private:
    TRtfGroup &group() { return *stack_.back(); }

    [[noreturn]] void fail(const QString &message) { throw ERtfError(message); }

    void loop()
    {
        while (i_ < n_) {
            const QChar c = s_.at(i_);
            switch (c.unicode()) {
            case '\\':
                backslash();
                break;
            // Line breaks in the source are not text. They do not flush the bytes either, so a
            // two-byte character whose escapes are split over two lines still decodes as one.
            case '\r':
            case '\n':
                ++i_;
                break;
            case '{':
                flushBytes();
                ++i_;
                // The stack includes root, so at most MaxDepth groups are open at once. Beyond
                // that, tolerant mode only counts the brace, and what follows lands in the deepest
                // group.
                if (int(stack_.size()) >= TRtfGroup::MaxDepth) {
                    if (!tolerant_)
                        fail(QStringLiteral("Groups nested deeper than %1").arg(TRtfGroup::MaxDepth));
                    ++flattened_;
                    break;
                }
                {
                    auto g = std::make_unique<TRtfGroup>();
                    TRtfGroup *p = g.get();
                    // The tree owns the group from here on. The raw pointer on the stack stays
                    // valid while the parent's list grows, since the list moves its owning
                    // pointers and not the groups.
                    group().Add(std::move(g));
                    stack_.push_back(p);
                    // A group starts with its parent's font and changes its own copy, so a font
                    // change ends with the closing brace.
                    fonts_.push_back(fonts_.back());
                }
                break;
            case '}':
                flushBytes();
                ++i_;
                // Flattened groups are the innermost ones, so their closing braces come first and
                // must not pop a real group.
                if (flattened_ > 0) {
                    --flattened_;
                    break;
                }
                stack_.pop_back();
                fonts_.pop_back();
                // If the font table began at stack size 2, closing one of its entries goes from 3
                // to 2 and stays inside it; closing the table itself goes to 1 and ends it.
                if (fontTableDepth_ > int(stack_.size()))
                    fontTableDepth_ = -1;
                // Root is closed, so anything left over is an error. Trailing blanks were already
                // cut off in Run. The return also keeps group() from being used on an empty stack.
                if (stack_.empty()) {
                    if (i_ < n_)
                        fail(QStringLiteral("Unbalanced braces"));
                    return;
                }
                break;
            default: {
                flushBytes();
                // A run of plain characters at once.
                const qsizetype b = i_;
                while (i_ < n_) {
                    const ushort u = s_.at(i_).unicode();
                    if (u == '\\' || u == '{' || u == '}' || u == '\r' || u == '\n')
                        break;
                    ++i_;
                }
                group().AddText(s_.mid(b, i_ - b));
                break;
            }
            }
        }
        // A balanced text leaves through the return above, so reaching the end here means that
        // groups are still open.
        if (!stack_.empty())
            fail(QStringLiteral("Unbalanced braces"));
    }

    void backslash()
    {
        if (i_ + 1 >= n_)
            fail(QStringLiteral("Unexpected end of line"));
        const QChar next = s_.at(i_ + 1);
        if (next == QLatin1Char('\'')) {
            if (i_ + 3 >= n_)
                fail(QStringLiteral("Unexpected end of line"));
            const int hi = rtfclasses_cpp::hexValue(s_.at(i_ + 2));
            const int lo = rtfclasses_cpp::hexValue(s_.at(i_ + 3));
            if (hi < 0 || lo < 0)
                fail(QStringLiteral("'$%1' is not a valid integer value").arg(s_.mid(i_ + 2, 2)));
            // Stored undecoded and returned before the flush below, because in a multi-byte code
            // page this may be just the first half of a character.
            bytes_.append(char(hi * 16 + lo));
            i_ += 4;
            return;
        }
        // Must come before the control word is handled: "\f" or "\ansicpg" may change the code
        // page, and the waiting bytes belong to the old one.
        flushBytes();
        if (rtfclasses_cpp::isEscapedChar(next)) {
            group().AddText(QString(next));
            i_ += 2;
            return;
        }
        // Two characters are consumed; the LF of a CR LF pair is then dropped by loop().
        if (next == QLatin1Char('\r') || next == QLatin1Char('\n')) {
            // A "\" at the end of a line is a paragraph mark.
            addWord(QStringLiteral("par"), QString());
            i_ += 2;
            return;
        }
        if (next == QLatin1Char('\t')) {
            addWord(QStringLiteral("tab"), QString());
            i_ += 2;
            return;
        }
        if (rtfclasses_cpp::isControlSymbol(next)) {
            addWord(QString(next), QString());
            i_ += 2;
            return;
        }
        word();
    }

    // Splits the word from its parameter, adds it to the open group and then applies its effect on
    // the parser. "\fs20 Text" gives "fs" and "20", and the text starts at "T".
    void word()
    {
        const qsizetype start = i_; // the "\"
        qsizetype j = i_ + 1;
        QString w, p;
        while (j < n_) {
            const QChar c = s_.at(j);
            // A "-" is a letter until the parameter has begun and part of the parameter after
            // that. "\x1-2" gives the parameter "1-2", which is no number, so ParamValue returns
            // its default.
            const bool letter = rtfclasses_cpp::isWordLetter(c) && !(c == QLatin1Char('-') && !p.isEmpty());
            if (letter) {
                if (!p.isEmpty()) {
                    // "\fs20abc" gives the word "fs" with 20, and "abc" remains as text.
                    if (tolerant_)
                        break; // the parameter ends the word
                    fail(QStringLiteral("Invalid control word \"%1\"").arg(s_.mid(start, j + 1 - start)));
                }
                // The length limits raise in both modes. Tolerant reading therefore ends at an
                // overlong word and keeps the tree before it.
                if (w.size() >= TRtfGroup::MaxWordLength)
                    fail(QStringLiteral("Invalid control word \"%1\"").arg(s_.mid(start, j + 1 - start)));
                w.append(c);
            } else if (rtfclasses_cpp::isDigit(c) || c == QLatin1Char('-')) {
                if (w.isEmpty())
                    fail(QStringLiteral("Parameter without control word"));
                if (p.size() >= TRtfGroup::MaxWordLength)
                    fail(QStringLiteral("Invalid control word \"%1\"").arg(s_.mid(start, j + 1 - start)));
                p.append(c);
            } else {
                break;
            }
            ++j;
        }
        i_ = j;
        if (w.isEmpty()) {
            // "\" and a character that starts nothing: both are dropped.
            ++i_;
            return;
        }
        // One blank ends the word and is not text.
        if (i_ < n_ && s_.at(i_) == QLatin1Char(' '))
            ++i_;
        TRtfControlWord *cw = addWord(w, p);
        if (w == QLatin1String("bin")) {
            // The data is cut out by length and not scanned, so braces and backslashes in it have
            // no effect: "\bin3 a}b" stores "a}b". Without a positive number there is no data.
            const qint64 size = cw->ParamValue(0);
            if (size > 0) {
                // Comparing with the remaining length avoids adding a huge parameter to the index,
                // which could overflow.
                if (size > n_ - i_) {
                    if (!tolerant_)
                        fail(QStringLiteral("Unexpected end of line"));
                    i_ = n_;
                    return;
                }
                cw->Data = s_.mid(i_, size);
                i_ += size;
            }
        } else if (w == QLatin1String("ansicpg")) {
            setCodePage(cw->ParamValue(0));
        } else if (w == QLatin1String("fonttbl")) {
            fontTableDepth_ = int(stack_.size());
        } else if (w == QLatin1String("f") && !p.isEmpty()) {
            // The font of the runs that follow (in the font table: of the
            // entry, whose name is read in its own character set).
            fonts_.back() = cw->ParamValue(-1);
        } else if (w == QLatin1String("fcharset") && fontTableDepth_ > 0 && fonts_.back() >= 0) {
            // The font number must come before the character set: "\f1\fcharset204" maps font 1 to
            // code page 1251. A missing number reads as 1, the default set, which gives 0 and
            // removes any mapping an earlier entry for the same font left.
            const int cp = charsetCodePage(cw->ParamValue(1));
            if (cp)
                fontCodePages_.insert(fonts_.back(), cp);
            else
                fontCodePages_.remove(fonts_.back());
        } else if (w == QLatin1String("deff")) {
            // Just remembered: the current font stays as it is, and a later "\plain" outside the
            // font table switches to this one.
            defaultFont_ = cw->ParamValue(-1);
        } else if (w == QLatin1String("plain") && fontTableDepth_ < 0) {
            fonts_.back() = defaultFont_;
        }
    }

    // The code page of a font character set ("\fcharset"); 0 for the
    // default set and unknown ones, which read in the document's code page.
    static int charsetCodePage(qint64 charset)
    {
        switch (charset) {
        case 0:
        case 2: // symbol fonts: their bytes are read as Windows-1252
            return 1252;
        case 77:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        default:
            return 0;
        }
    }

    static QByteArray codecName(int cp)
    {
        switch (cp) {
        case 65001:
            return "UTF-8";
        case 10000:
            return "macintosh";
        case 437:
            return "IBM437";
        default:
            return "windows-" + QByteArray::number(cp);
        }
    }

    // The decoder of a code page (null: Windows-1251, read by our own codec).
    QStringDecoder *decoderFor(int cp)
    {
        if (cp == 1251)
            return nullptr;
        auto it = decoders_.find(cp);
        if (it == decoders_.end()) {
            // A name that Qt cannot resolve gives an invalid decoder. It is stored as null, so the
            // attempt is made once per code page and callers can fall back.
            auto d = std::make_unique<QStringDecoder>(codecName(cp).constData());
            if (!d->isValid())
                d.reset();
            it = decoders_.emplace(cp, std::move(d)).first;
        }
        return it->second.get();
    }

    // The flags describe the group that directly holds the word, not its parents. They are set
    // here, so words put into a group with Add() leave them unchanged.
    TRtfControlWord *addWord(const QString &w, const QString &p)
    {
        auto cw = std::make_unique<TRtfControlWord>(w, p);
        TRtfControlWord *r = cw.get();
        if (w == QLatin1String("pict"))
            group().HasPicture = true;
        else if (w == QLatin1String("trowd"))
            group().HasTableRow = true;
        else if (w == QLatin1String("lastrow"))
            group().HasLastRow = true;
        group().Add(std::move(cw));
        return r;
    }

    void setCodePage(qint64 cp)
    {
        // The Windows ANSI code pages (ASCII below 128, as "\'hh" escapes of
        // control characters expect); any other is read as Windows-1251.
        const bool ansi = cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950
                          || (cp >= 1250 && cp <= 1258) || cp == 65001;
        // Asking for the decoder here checks that Qt supports the code page; if not, the document
        // reads as Windows-1251.
        documentCodePage_ = cp == 1251 || !ansi || !decoderFor(int(cp)) ? 1251 : int(cp);
    }

    // "\'hh" bytes in a row are decoded together (multi-byte code pages),
    // in the code page of their font's character set, else the document's.
    void flushBytes()
    {
        if (bytes_.isEmpty() || stack_.empty())
            return;
        QString t;
        // The font wins over the document: with document code page 1252 and a font mapped to 1251,
        // "\'c0" becomes U+0410 and not U+00C0.
        int cp = fontCodePages_.value(fonts_.back(), documentCodePage_);
        QStringDecoder *decoder = decoderFor(cp);
        // Null is the expected answer for 1251, which goes to Cp1251 below. For another code page
        // it means that no decoder exists, and the document's is tried instead.
        if (!decoder && cp != 1251)
            decoder = decoderFor(documentCodePage_);
        if (decoder) {
            // Decoders are shared between runs and keep state, so an incomplete character at the
            // end of an earlier run must not spill into this one.
            decoder->resetState();
            t = decoder->decode(bytes_);
        } else {
            t = Cp1251::decode(bytes_);
        }
        bytes_.clear();
        group().AddText(t);
    }

    // Held by reference, so the text must outlive the parser. Both callers create the parser and
    // run it in a single statement.
    const QString &s_;
    const bool tolerant_;
    qsizetype i_ = 0;
    qsizetype n_ = 0;
    std::vector<TRtfGroup *> stack_;
    // Open braces beyond MaxDepth. Above zero, the stack is neither pushed nor popped.
    int flattened_ = 0;
    QByteArray bytes_;
    int documentCodePage_ = 1251;
    // The font of each open group, the code pages of the fonts' character
    // sets, the default font, and the depth of the font table being read.
    std::vector<qint64> fonts_;
    QHash<qint64, int> fontCodePages_;
    qint64 defaultFont_ = -1;
    // The stack size at which "\fonttbl" was read, or -1 outside a font table.
    int fontTableDepth_ = -1;
    std::map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

// ------------------------------------------------------------------ elements

bool IsRtfText(const QString &text)
{
    // Looks at the opening alone, case included, so true does not mean that the rest will parse.
    // Empty text gives false.
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= 32)
        ++i;
    return QStringView(text).mid(i).startsWith(QLatin1String("{\\rtf1"));
}

QString TRtfText::Describe() const
{
    const QString t = text_.GetText();
    QString r;
    r.reserve(t.size());
    // The code is not padded: "a", CR, LF, "b" is shown as "a#D#Ab".
    for (QChar c : t) {
        if (c.unicode() < 32)
            r += QLatin1Char('#') + QString::number(c.unicode(), 16).toUpper();
        else
            r += c;
    }
    return r;
}

QString TRtfText::RtfText() const
{
    const QString t = text_.GetText();
    QString r;
    r.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            r += QLatin1Char('\\');
            r += c;
        } else if (u < 32 && u != '\t') {
            r += QLatin1String("\\'") + rtfclasses_cpp::hex2(u).toLower();
        } else if (u > 127) {
            // A signed 16-bit number, the blank that ends it, and "?" for
            // readers that know no "\u".
            r += QLatin1String("\\u") + QString::number(u > 32767 ? int(u) - 65536 : int(u)) + QLatin1String(" ?");
        } else {
            r += c;
        }
    }
    return r;
}

TRtfControlWord::TRtfControlWord(const QString &token)
{
    // The leading "\" is optional. The split follows the same rules as the parser's, but without a
    // length limit.
    qsizetype i = token.startsWith(QLatin1Char('\\')) ? 1 : 0;
    for (; i < token.size(); ++i) {
        const QChar c = token.at(i);
        const bool minusAsLetter = c == QLatin1Char('-') && param_.IsEmpty();
        if (rtfclasses_cpp::isWordLetter(c) && (c != QLatin1Char('-') || minusAsLetter)) {
            if (!param_.IsEmpty())
                throw ERtfError(QStringLiteral("Invalid control word \"%1\"").arg(token));
            word_.Append(c);
        } else if (rtfclasses_cpp::isDigit(c) || c == QLatin1Char('-')) {
            if (word_.IsEmpty())
                throw ERtfError(QStringLiteral("Parameter without control word"));
            param_.Append(c);
        }
    }
}

// Takes both parts as they are, unchecked. A negative number may be given as "u-" with "5" or as
// "u" with "-5"; ParamValue reads both as -5.
TRtfControlWord::TRtfControlWord(const QString &word, const QString &param) : word_(word), param_(param) {}

// An empty parameter, one such as "1-2" or one too large for 64 bits returns def unchanged; the
// sign in the word is applied to converted numbers alone.
qint64 TRtfControlWord::ParamValue(qint64 def) const
{
    bool ok = false;
    qint64 v = param_.GetText().toLongLong(&ok);
    if (!ok)
        return def;
    const QString w = word_.GetText();
    if (w.size() > 1 && w.endsWith(QLatin1Char('-')))
        v = -v;
    return v;
}

// The "-" is taken off only when a parameter follows, and the word "-" on its own keeps its name.
QString TRtfControlWord::Name() const
{
    const QString w = word_.GetText();
    if (w.size() > 1 && w.endsWith(QLatin1Char('-')) && !param_.IsEmpty())
        return w.left(w.size() - 1);
    return w;
}

QChar TRtfControlWord::UnicodeChar() const
{
    // The default of 2^40 lies outside the accepted range, so a missing parameter gives the
    // replacement character through the same test. -3913 becomes -3913 + 65536 = 61623, U+F0B7.
    const qint64 v = ParamValue(qint64(1) << 40);
    return v < -32768 || v > 65535 ? QChar(QChar::ReplacementCharacter) : QChar(ushort(v < 0 ? v + 65536 : v));
}

QString TRtfControlWord::Describe() const
{
    QString r = QLatin1Char('\\') + word_.GetText();
    if (!param_.IsEmpty())
        r += QLatin1Char(' ') + param_.GetText();
    return r;
}

QString TRtfControlWord::RtfText() const
{
    QString r = QLatin1Char('\\') + word_.GetText() + param_.GetText();
    // This blank is the one the parser drops after a word; without it, data beginning with a blank
    // would lose its first character. The parameter must already match the length of Data, as it
    // is not recomputed here.
    if (!Data.isEmpty())
        r += QLatin1Char(' ') + Data;
    if (rtfclasses_cpp::isParWord(word_.GetText()))
        r += rtfclasses_cpp::CrLf;
    return r;
}

QString TRtfControlWord::PlainText() const { return rtfclasses_cpp::wordText(word_.GetText()); }

// ------------------------------------------------------------------ groups

TRtfGroup::~TRtfGroup() { Clear(); }

// Takes ownership. The element must not be null, since output calls its methods without a test.
void TRtfGroup::Add(std::unique_ptr<TRtfElement> element) { children_.push_back(std::move(element)); }

void TRtfGroup::Insert(int index, std::unique_ptr<TRtfElement> element)
{
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("Index %1 out of range.").arg(index));
    children_.insert(children_.begin() + index, std::move(element));
}

void TRtfGroup::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Index %1 out of range.").arg(index));
    children_.erase(children_.begin() + index);
}

// The three Has flags keep their values, which is why ParseTolerant resets them separately.
void TRtfGroup::Clear()
{
    // One by one, the last first.
    while (!children_.empty())
        children_.pop_back();
}

// Joining with the last run keeps text whole when it arrives in pieces: the parser reads "ab\{c"
// as the single run "ab{c". Empty text adds no run.
void TRtfGroup::AddText(const QString &text)
{
    if (text.isEmpty())
        return;
    if (!children_.empty()) {
        if (auto *t = dynamic_cast<TRtfText *>(children_.back().get())) {
            t->text_.Append(text);
            return;
        }
    }
    Add(std::make_unique<TRtfText>(text));
}

void TRtfGroup::AddParagraph() { Add(std::make_unique<TRtfControlWord>(QStringLiteral("par"), QString())); }

void TRtfGroup::AddHyperlink(const QString &target, const QString &visibleText, const QString &hint)
{
    auto field = std::make_unique<TRtfGroup>();
    field->Add(std::make_unique<TRtfControlWord>(QStringLiteral("field"), QString()));

    auto inst = std::make_unique<TRtfGroup>();
    // With "*" as its first child the group is skipped by plainText, so the plain text shows
    // visibleText but neither target nor hint.
    inst->Add(std::make_unique<TRtfControlWord>(QStringLiteral("*"), QString()));
    inst->Add(std::make_unique<TRtfControlWord>(QStringLiteral("fldinst"), QString()));
    // The "\o" is text here and not a control word, so RtfText writes its backslash doubled and it
    // reads back unchanged.
    inst->AddText(QStringLiteral("HYPERLINK \"") + target + QStringLiteral("\" \\o \"") + hint + QStringLiteral("\""));
    field->Add(std::move(inst));

    auto result = std::make_unique<TRtfGroup>();
    for (const char *w : {"fldrslt", "plain", "ul"})
        result->Add(std::make_unique<TRtfControlWord>(QLatin1String(w), QString()));
    result->Add(std::make_unique<TRtfControlWord>(QStringLiteral("chcbpat"), QStringLiteral("8")));
    result->AddText(visibleText);
    field->Add(std::move(result));

    Add(std::move(field));
    AddText(QStringLiteral("  "));
}

// Looks at direct children only and matches the first word exactly, so a group that begins with
// "\*" is found under "*". The result still belongs to this group; null means that none matched.
TRtfGroup *TRtfGroup::FindGroup(const QString &name) const
{
    for (const auto &c : children_) {
        auto *g = dynamic_cast<TRtfGroup *>(c.get());
        if (!g || g->children_.empty())
            continue;
        auto *w = dynamic_cast<const TRtfControlWord *>(g->children_.front().get());
        if (w && w->GetWord() == name)
            return g;
    }
    return nullptr;
}

void TRtfGroup::Parse(const QString &text)
{
    // Reading into a separate group lets an error pass through with this one untouched. The flags
    // must move along with the children, because they are set during parsing and not derived from
    // the list.
    TRtfGroup read;
    TRtfParser(text, false).Run(read);
    Clear();
    children_ = std::move(read.children_);
    HasPicture = read.HasPicture;
    HasTableRow = read.HasTableRow;
    HasLastRow = read.HasLastRow;
}

void TRtfGroup::ParseTolerant(const QString &text)
{
    // Reads in place, so the old content is gone even when nothing can be read from the new text.
    Clear();
    HasPicture = HasTableRow = HasLastRow = false;
    TRtfParser(text, true).Run(*this);
}

QString TRtfGroup::Describe() const
{
    QString r = QStringLiteral("{");
    if (!children_.empty())
        r += children_.front()->Describe();
    if (children_.size() > 1)
        r += QStringLiteral("...");
    return r + QLatin1Char('}');
}

QString TRtfGroup::RtfText() const
{
    QString r;
    rtfText(r);
    return r;
}

// Appends to one string through all levels. The line break after each closing brace is ignored
// when the source is read again.
void TRtfGroup::rtfText(QString &r) const
{
    r += QLatin1Char('{');
    const TRtfElement *prev = nullptr;
    for (const auto &c : children_) {
        if (auto *g = dynamic_cast<const TRtfGroup *>(c.get())) {
            g->rtfText(r);
            prev = g;
            continue;
        }
        const QString source = c->RtfText();
        if (dynamic_cast<const TRtfText *>(c.get())) {
            // A blank ends the control word before the text (not a "\par",
            // whose line break ends it, nor the data of a "\bin", nor before
            // a text that begins with an escape, which ends it too; control
            // symbols such as "\~" need none).
            auto *w = dynamic_cast<const TRtfControlWord *>(prev);
            // Without the blank, "fs" with 20 before the text "5 pt" would read back as size 205.
            // The test for an empty word must stand before at(0).
            if (w && !rtfclasses_cpp::isParWord(w->GetWord()) && w->Data.isEmpty()
                && !source.startsWith(QLatin1Char('\\')) && !w->GetWord().isEmpty()
                && !rtfclasses_cpp::isControlSymbol(w->GetWord().at(0)))
                r += QLatin1Char(' ');
        }
        r += source;
        prev = c.get();
    }
    r += QLatin1Char('}');
    r += rtfclasses_cpp::CrLf;
}

QString TRtfGroup::PlainText() const
{
    QString out;
    plainText(1, out);
    return out;
}

void TRtfGroup::plainText(int uc, QString &out) const
{
    // Also catches a "\pict" that is not the first child, which the destination test below would
    // miss.
    if (HasPicture)
        return;
    if (!children_.empty()) {
        auto *w = dynamic_cast<const TRtfControlWord *>(children_.front().get());
        if (w && rtfclasses_cpp::isSkippedDestination(w->GetWord()))
            return;
    }
    // Characters still to skip after a "\uN".
    qint64 pending = 0;
    for (const auto &c : children_) {
        if (auto *g = dynamic_cast<const TRtfGroup *>(c.get())) {
            // A group ends the run of fallback characters, so nothing inside or after it is
            // skipped.
            pending = 0;
            g->plainText(uc, out);
            continue;
        }
        if (auto *w = dynamic_cast<const TRtfControlWord *>(c.get())) {
            const QString name = w->Name();
            if (name == QLatin1String("uc")) {
                uc = int(std::clamp<qint64>(w->ParamValue(1), 0, 16));
                continue;
            }
            if (pending > 0) {
                --pending;
                continue;
            }
            if (name == QLatin1String("u") && !w->GetParam().isEmpty()) {
                out += w->UnicodeChar();
                pending = uc;
                continue;
            }
            out += w->PlainText();
            continue;
        }
        const QString t = c->PlainText();
        if (pending > 0) {
            const qsizetype k = std::min<qsizetype>(pending, t.size());
            pending -= k;
            out += QStringView(t).mid(k);
        } else {
            out += t;
        }
    }
}

// Gives a new document a valid start without parsing. Parsing replaces these children, and Fonts
// stays empty until then, since only parsing fills it.
TRootRtfGroup::TRootRtfGroup()
{
    Add(std::make_unique<TRtfControlWord>(QStringLiteral("rtf"), QStringLiteral("1")));
    auto fonts = std::make_unique<TRtfGroup>();
    fonts->Add(std::make_unique<TRtfControlWord>(QStringLiteral("fonttbl"), QString()));
    auto f0 = std::make_unique<TRtfGroup>();
    f0->Add(std::make_unique<TRtfControlWord>(QStringLiteral("f"), QStringLiteral("0")));
    f0->AddText(QStringLiteral("Arial;"));
    fonts->Add(std::move(f0));
    Add(std::move(fonts));
}

// ------------------------------------------------------------------ document

void TRtfDocument::Parse(const QString &text)
{
    // If this raises, the tables are not read again, so Colors and Fonts still match the old tree.
    root_.Parse(text);
    readTables();
}

void TRtfDocument::ParseTolerant(const QString &text)
{
    root_.ParseTolerant(text);
    readTables();
}

void TRtfDocument::readTables()
{
    Colors.clear();
    Fonts.clear();
    if (const TRtfGroup *t = root_.FindGroup(QStringLiteral("colortbl"))) {
        // -1 means that no red value has been seen yet, so a table starting with ";" gives an
        // empty first entry for the automatic colour.
        int red = -1, green = 0, blue = 0;
        for (int i = 1; i < t->Count(); ++i) {
            const TRtfElement *e = t->Child(i);
            if (auto *w = dynamic_cast<const TRtfControlWord *>(e)) {
                // The range 0 to 255 guarantees two digits per component in the entry.
                const int v = int(std::clamp<qint64>(w->ParamValue(0), 0, 255));
                if (w->GetWord() == QLatin1String("red"))
                    red = v;
                else if (w->GetWord() == QLatin1String("green"))
                    green = v;
                else if (w->GetWord() == QLatin1String("blue"))
                    blue = v;
            } else if (auto *x = dynamic_cast<const TRtfText *>(e)) {
                // Each ";" ends an entry.
                const qsizetype entries = x->GetText().count(QLatin1Char(';'));
                for (qsizetype k = 0; k < entries; ++k) {
                    if (red < 0)
                        Colors << QString();
                    else
                        Colors << QLatin1Char('#') + rtfclasses_cpp::hex2(red) + rtfclasses_cpp::hex2(green)
                                      + rtfclasses_cpp::hex2(blue);
                    // From the second entry on, missing components count as 0:
                    // ";;\red255\green128\blue0;" gives an empty entry, "#000000" and "#FF8000".
                    red = green = blue = 0;
                }
            }
        }
    }
    if (const TRtfGroup *t = root_.FindGroup(QStringLiteral("fonttbl"))) {
        for (int i = 1; i < t->Count(); ++i) {
            auto *g = dynamic_cast<const TRtfGroup *>(t->Child(i));
            if (!g)
                continue;
            QString number, name;
            bool found = false;
            for (int k = 0; k < g->Count(); ++k) {
                const TRtfElement *e = g->Child(k);
                if (auto *w = dynamic_cast<const TRtfControlWord *>(e)) {
                    // The first "\f" decides. The flag is separate from the number because the
                    // parameter may be empty. "{\f0\fcharset0 Arial;}" gives "0=Arial;".
                    if (!found && w->GetWord() == QLatin1String("f")) {
                        found = true;
                        number = w->GetParam();
                    }
                }
            }
            // The text runs joined ("\uN" read as its character).
            if (found)
                Fonts << number + QLatin1Char('=') + rtfclasses_cpp::fontName(*g);
        }
    }
}

// Parses strictly, so a damaged text raises and gives no partial result. Empty text gives an empty
// string.
QString RtfToPlainText(const QString &text)
{
    TRtfDocument d;
    d.Parse(text);
    return d.Root().PlainText();
}
