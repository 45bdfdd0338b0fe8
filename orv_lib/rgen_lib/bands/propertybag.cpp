/*
 * Keeps an ordered set of named values, turns it into property text and reads such text back.
 * Parse pulls tokens one at a time from Tokenizer, looks each name up with Find and hands the
 * value to the item, which stores it if its class takes that kind. The first live_ entries of
 * items_ are the current properties; those behind them are spares from earlier texts, which create
 * takes up again by name and kind. AsText goes the other way, escaping texts for two rounds of
 * reading, the template line's and the property text's.
 */
#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "orv_lib/rgen_lib/bands/textscan.h"

#include <QtCore/QByteArray>

#include <cmath>
#include <limits>

// ------------------------------------------------------------ items

double TPropertyItem::GetFloat(int) const { return 0; }
// The base versions serve a property asked for a kind its class does not hold: reading gives 0 or
// an empty text and writing is dropped, so a text sent to a number property leaves the number
// alone.
QString TPropertyItem::GetStr() const { return QString(); }
void TPropertyItem::SetFloat(int, double) {}
void TPropertyItem::SetStr(const QString &) {}
QString TPropertyItem::AsText() const { return QString(); }

double TFloatProperty::GetFloat(int) const { return Value; }
void TFloatProperty::SetFloat(int, double value) { Value = value; }
int TFloatProperty::Kind() const { return TPropertyBag::pkNumber; }
int TStrProperty::Kind() const { return TPropertyBag::pkString; }
int TArrayProperty::Kind() const { return TPropertyBag::pkArrayElement; }

QString TFloatProperty::AsText() const { return Format(QStringLiteral("%s : %f"), Name, Value); }

QString TStrProperty::GetStr() const { return Value; }
void TStrProperty::SetStr(const QString &text) { Value = text; }
void TStrProperty::SetStr(QStringView text)
{
    if (Value.size() == text.size() && QStringView(Value) == text)
        return;
    // The buffer is reused while no other string shares it; changing a shared one would copy it
    // first, so a fresh string is made instead.
    if (Value.isDetached() && Value.capacity() >= text.size()) {
        Value.resize(0);
        Value.append(text);
    } else {
        Value = text.toString();
    }
}
QString TStrProperty::AsText() const
{
    // The enclosing quotes carry one backslash each because the property text itself sits in a
    // quoted field of the line; reading the line takes the backslash away before Parse sees the
    // quote.
    return Name + QLatin1String(" : \\\"") + EscapeTemplateText(Value, KeepQuoteBrackets) + QLatin1String("\\\"");
}

double TArrayProperty::GetFloat(int index) const
{
    // An array without elements gives -1 for index 0 too, and TPropertyBag::GetFloat passes that
    // on instead of its default.
    return index >= 0 && size_t(index) < Values.size() ? Values[size_t(index)] : -1.0;
}

void TArrayProperty::SetFloat(int index, double value)
{
    if (index < 0)
        return;
    // A gap is filled with zeros: setting element 2 of an empty array gives three elements, the
    // first two 0.
    if (size_t(index) >= Values.size())
        Values.resize(size_t(index) + 1, 0.0);
    Values[size_t(index)] = value;
}

QString TArrayProperty::AsText() const
{
    QString list;
    for (size_t i = 0; i < Values.size(); ++i) {
        // The spaces keep this comma apart from a decimal comma: the tokenizer takes a comma
        // straight after a digit into the number, so "12,75 , 25,5" reads as two numbers and
        // "1,2,3" as one token that does not convert.
        if (i)
            list += QLatin1String(" , ");
        list += FloatToStr(Values[i]);
    }
    return Name + QLatin1String(" : [") + list + QLatin1Char(']');
}

// ------------------------------------------------------------ helpers

double PropertyTextToFloat(QStringView text)
{
    // Digits and one separator.  Up to 15 significant digits the value is
    // exact as mantissa / 10^decimals; longer texts go to the library.
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    quint64 mantissa = 0;
    int significant = 0, decimals = 0;
    qsizetype separator = -1;
    bool valid = size > 0;
    for (qsizetype i = 0; valid && i < size; ++i) {
        const char16_t c = chars[i];
        if (c >= u'0' && c <= u'9') {
            // Nineteen digits always fit in 64 bits; a twentieth could overflow the mantissa.
            if (significant < 19) {
                mantissa = mantissa * 10 + (c - u'0');
                // Leading zeros leave the mantissa at 0 and do not count as significant.
                if (mantissa)
                    ++significant;
            } else {
                // Any value above 15 will do here: it sends the text to the library conversion
                // below.
                significant = 99;
            }
            if (separator >= 0)
                ++decimals;
        } else if ((c == u'.' || c == u',') && separator < 0) {
            separator = i;
        } else {
            valid = false;
        }
    }
    if (valid && size == 1 && separator == 0)
        valid = false; // a separator alone
    if (valid) {
        // 1e22 is the largest power of ten a double holds exactly. With an exact mantissa as well,
        // the single division is correctly rounded: "12,75" gives 1275 / 100 = 12.75.
        static const double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (significant <= 15 && decimals <= 22)
            return double(mantissa) / powers[decimals];
        QByteArray latin = text.toLatin1();
        if (separator >= 0)
            latin[separator] = '.';
        bool ok = false;
        // A text with too many digits for a double fails here and ends in the exception.
        const double value = latin.toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text.toString()));
}

QString EscapeTemplateText(QStringView text, bool keepQuoteBrackets)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most texts need nothing: hand them back as they are.
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c.unicode() < 32)
            break;
    }
    if (i == n)
        return text.toString();
    QString out;
    out.reserve(n + 16);
    out += text.left(i);
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            // The neighbours are looked up in the source text, not in the output, so the test also
            // holds for the first character the scan above stopped at.
            if (keepQuoteBrackets && i > 0 && text[i - 1] == QLatin1Char('[') && i + 1 < n &&
                text[i + 1] == QLatin1Char(']'))
                out += c;
            else
                out += QLatin1String("\\\\\\\"");
        } else if (c == QLatin1Char('\\')) {
            // Reading the line halves the four backslashes to two, and reading the property text
            // leaves one.
            out += QLatin1String("\\\\\\\\");
        } else if (c.unicode() < 32) {
            // Codes below 32 need at most two digits, and the leading zero is kept: a tab becomes
            // "\009".
            const int code = c.unicode();
            out += QLatin1String("\\0");
            out += QLatin1Char(char('0' + code / 10));
            out += QLatin1Char(char('0' + code % 10));
        } else {
            out += c;
        }
    }
    return out;
}

// ------------------------------------------------------------ the reader

namespace propertybag_detail {

enum class Tok { End, String, Number, Name, Comma, Colon, Semicolon, Open, Close, Other };

// Splits a property text into tokens. The views in token and textView point into s, so the text
// must outlive their use, and each call of next replaces the token before it.
struct Tokenizer {
    QStringView s;
    qsizetype pos = 0;
    Tok kind = Tok::End;
    QStringView token; // name or number
    QString text;      // string with escapes; null for one without
    QStringView textView; // string without escapes

    // Digits are no part of a name: "A1 : 5" yields the name "A" and then a number, where Parse
    // expects a colon and stops.
    static bool isNameChar(char16_t c)
    {
        if (c < 0x80)
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        return QChar(c).isLetter();
    }
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    Tok next()
    {
        const char16_t *const b = s.utf16();
        const qsizetype n = s.size();
        while (pos < n && (b[pos] == u' ' || b[pos] == u'\t'))
            ++pos;
        if (pos >= n)
            return kind = Tok::End;
        const char16_t c = b[pos];
        const qsizetype start = pos;
        if (c == u'"') {
            // To the next quote (optional at the end of the text); a
            // backslash takes the next character as it stands.
            ++pos;
            qsizetype run = pos;
            pos = bandscan::FindEither(b, pos, n, u'"', u'\\');
            // Without a backslash the value is a plain slice of the source and needs no copy; the
            // null text tells Parse to take textView.
            if (pos >= n || b[pos] == u'"') {
                text = QString();
                textView = s.mid(run, pos - run);
            } else {
                text = QStringLiteral("");
                text.reserve(n - run);
                while (pos < n && b[pos] != u'"') {
                    // Copies the run before the backslash, then the escaped character, which can
                    // be a quote without ending the string. A backslash at the very end of the
                    // text has nothing to escape and stays in the value.
                    if (b[pos] == u'\\' && pos + 1 < n) {
                        text += s.mid(run, pos - run);
                        text += QChar(b[pos + 1]);
                        pos += 2;
                        run = pos;
                    } else {
                        ++pos;
                    }
                }
                text += s.mid(run, pos - run);
            }
            if (pos < n)
                ++pos;
            return kind = Tok::String;
        }
        // A number has to begin with a digit; a sign or a leading separator comes out as another
        // token.
        if (isDigit(c)) {
            ++pos;
            while (pos < n && (isDigit(b[pos]) || b[pos] == u',' || b[pos] == u'.'))
                ++pos;
            token = s.mid(start, pos - start);
            return kind = Tok::Number;
        }
        if (isNameChar(c)) {
            ++pos;
            while (pos < n && isNameChar(b[pos]))
                ++pos;
            token = s.mid(start, pos - start);
            return kind = Tok::Name;
        }
        ++pos;
        switch (c) {
        case u',': return kind = Tok::Comma;
        case u':': return kind = Tok::Colon;
        case u';': return kind = Tok::Semicolon;
        case u'[': return kind = Tok::Open;
        case u']': return kind = Tok::Close;
        default: return kind = Tok::Other;
        }
    }
};

} // namespace propertybag_detail

TPropertyBag::~TPropertyBag() = default;

// Drops the spares as well, unlike Parse, so items made afterwards start with the defaults of
// their class.
void TPropertyBag::Clear()
{
    items_.clear();
    live_ = 0;
}

// The caller must have found no live property of this name, since create does not check for one.
TPropertyItem *TPropertyBag::create(QStringView name, int kind)
{
    for (size_t i = live_; i < items_.size(); ++i) {
        TPropertyItem *item = items_[i].get();
        if (item->Name == name && item->Kind() == kind) {
            // Swapping the spare to the end of the live range keeps live items together and in the
            // order they were created.
            std::swap(items_[i], items_[live_]);
            item->Reset();
            ++live_;
            return item;
        }
    }
    if (items_.size() > live_ + 32)
        items_.resize(live_); // no end of names never seen again
    const QString owned = name.toString();
    std::unique_ptr<TPropertyItem> item;
    if (kind == pkString)
        item = std::make_unique<TStrProperty>(owned);
    else if (kind == pkNumber)
        item = std::make_unique<TFloatProperty>(owned);
    else
        item = std::make_unique<TArrayProperty>(owned);
    return add(std::move(item));
}

TPropertyItem *TPropertyBag::add(std::unique_ptr<TPropertyItem> item)
{
    items_.push_back(std::move(item));
    // The new item takes the first spare's place and that spare moves to the back.
    std::swap(items_.back(), items_[live_]);
    return items_[live_++].get();
}

// Searches live items only, so a spare from an earlier text is not taken for a property of this
// one. The bag keeps ownership, and the next Parse may reuse or free the item.
TPropertyItem *TPropertyBag::Find(QStringView name) const
{
    const qsizetype size = name.size();
    const char16_t *wanted = name.utf16();
    for (size_t i = 0; i < live_; ++i) {
        const QString &n = items_[i]->Name;
        if (n.size() != size)
            continue;
        const QChar *have = n.constData();
        qsizetype k = 0;
        while (k < size && have[k].unicode() == wanted[k])
            ++k;
        if (k == size)
            return items_[i].get();
    }
    return nullptr;
}

void TPropertyBag::SetValue(const QString &name, int kind, double number, const QString &text, int index)
{
    TPropertyItem *item = Find(name);
    if (!item)
        item = create(name, kind);
    if (kind == pkString)
        item->SetStr(text);
    else if (kind == pkNumber)
        item->SetFloat(0, number);
    else
        item->SetFloat(index, number);
}

void TPropertyBag::Parse(QStringView text)
{
    using propertybag_detail::Tok;
    live_ = 0; // the properties read last time wait for the same names
    propertybag_detail::Tokenizer t;
    t.s = text;
    for (;;) {
        if (t.next() != Tok::Name)
            return;
        const QStringView name = t.token;
        if (t.next() != Tok::Colon)
            return;
        switch (t.next()) {
        case Tok::String: {
            TPropertyItem *item = Find(name);
            if (!item) {
                item = create(name, pkString);
                // The cast holds because create has just made this item for pkString; an item that
                // was already there may be of another class and goes through the virtual SetStr
                // below.
                if (t.text.isNull())
                    static_cast<TStrProperty *>(item)->SetStr(t.textView);
                else
                    item->SetStr(t.text);
            } else {
                item->SetStr(t.text.isNull() ? t.textView.toString() : t.text);
            }
            break;
        }
        case Tok::Number: {
            // Converted before the item is created, so a number that raises leaves no property
            // behind.
            const double value = PropertyTextToFloat(t.token);
            TPropertyItem *item = Find(name);
            (item ? item : create(name, pkNumber))->SetFloat(0, value);
            break;
        }
        case Tok::Open: {
            TPropertyItem *item = Find(name);
            if (!item)
                item = create(name, pkArrayElement);
            // Commas are skipped without counting: "[1 , , 2]" gives two elements. When the name
            // was already read as an array, elements past the new list keep their old values.
            int index = 0;
            for (;;) {
                const Tok k = t.next();
                if (k == Tok::Number)
                    item->SetFloat(index++, PropertyTextToFloat(t.token));
                else if (k == Tok::Comma)
                    continue;
                else if (k == Tok::Close)
                    break;
                else
                    return; // a text or anything else ends the reading
            }
            break;
        }
        default:
            return;
        }
        if (t.next() != Tok::Semicolon)
            return;
    }
}

QString TPropertyBag::AsText() const
{
    QString out;
    for (size_t i = 0; i < live_; ++i) {
        if (i)
            out += QLatin1Char(';');
        out += items_[i]->AsText();
    }
    return out;
}

double TPropertyBag::GetFloat(const QString &name, double def) const
{
    const TPropertyItem *item = Find(name);
    return item ? item->GetFloat(0) : def;
}

int TPropertyBag::GetInt(const QString &name, int def) const
{
    const TPropertyItem *item = Find(name);
    if (!item)
        return def;
    const double v = std::trunc(item->GetFloat(0));
    // Clamped first, because converting a double outside the range of int is undefined.
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

QString TPropertyBag::GetStr(const QString &name, const QString &def) const
{
    const TPropertyItem *item = Find(name);
    return item ? item->GetStr() : def;
}
