#include "orv_lib/rgen_lib/bands/propertybag.h"

#include <QtCore/QByteArray>

#include <cmath>
#include <limits>

// ------------------------------------------------------------ items

double TPropertyItem::GetFloat(int) const { return 0; }
QString TPropertyItem::GetStr() const { return QString(); }
void TPropertyItem::SetFloat(int, double) {}
void TPropertyItem::SetStr(const QString &) {}
QString TPropertyItem::AsText() const { return QString(); }

double TFloatProperty::GetFloat(int) const { return Value; }
void TFloatProperty::SetFloat(int, double value) { Value = value; }
QString TFloatProperty::AsText() const { return Format(QStringLiteral("%s : %f"), Name, Value); }

QString TStrProperty::GetStr() const { return Value; }
void TStrProperty::SetStr(const QString &text) { Value = text; }
QString TStrProperty::AsText() const
{
    return Name + QLatin1String(" : \\\"") + EscapeTemplateText(Value, KeepQuoteBrackets) + QLatin1String("\\\"");
}

double TArrayProperty::GetFloat(int index) const
{
    return index >= 0 && size_t(index) < Values.size() ? Values[size_t(index)] : -1.0;
}

void TArrayProperty::SetFloat(int index, double value)
{
    if (index < 0)
        return;
    if (size_t(index) >= Values.size())
        Values.resize(size_t(index) + 1, 0.0);
    Values[size_t(index)] = value;
}

QString TArrayProperty::AsText() const
{
    QString list;
    for (size_t i = 0; i < Values.size(); ++i) {
        if (i)
            list += QLatin1String(" , ");
        list += FloatToStr(Values[i]);
    }
    return Name + QLatin1String(" : [") + list + QLatin1Char(']');
}

// ------------------------------------------------------------ helpers

double PropertyTextToFloat(QStringView text)
{
    QByteArray digits;
    digits.reserve(text.size());
    bool separator = false, valid = !text.isEmpty();
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += char(c.unicode());
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator) {
            separator = true;
            digits += '.';
        } else {
            valid = false;
            break;
        }
    }
    bool ok = false;
    const double value = valid ? digits.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text.toString()));
    return value;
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
            if (keepQuoteBrackets && i > 0 && text[i - 1] == QLatin1Char('[') && i + 1 < n &&
                text[i + 1] == QLatin1Char(']'))
                out += c;
            else
                out += QLatin1String("\\\\\\\"");
        } else if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\\\\\");
        } else if (c.unicode() < 32) {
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

struct Tokenizer {
    QStringView s;
    qsizetype pos = 0;
    Tok kind = Tok::End;
    QStringView token; // name or number
    QString text;      // string

    static bool isNameChar(QChar c) { return c == QLatin1Char('_') || c.isLetter(); }
    static bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    Tok next()
    {
        const qsizetype n = s.size();
        while (pos < n && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('\t')))
            ++pos;
        if (pos >= n)
            return kind = Tok::End;
        const QChar c = s[pos];
        const qsizetype start = pos;
        if (c == QLatin1Char('"')) {
            // To the next quote (optional at the end of the text); a
            // backslash takes the next character as it stands.
            text.clear();
            ++pos;
            qsizetype run = pos;
            while (pos < n && s[pos] != QLatin1Char('"')) {
                if (s[pos] == QLatin1Char('\\') && pos + 1 < n) {
                    text += s.mid(run, pos - run);
                    text += s[pos + 1];
                    pos += 2;
                    run = pos;
                } else {
                    ++pos;
                }
            }
            text += s.mid(run, pos - run);
            if (pos < n)
                ++pos;
            return kind = Tok::String;
        }
        if (isDigit(c)) {
            ++pos;
            while (pos < n && (isDigit(s[pos]) || s[pos] == QLatin1Char(',') || s[pos] == QLatin1Char('.')))
                ++pos;
            token = s.mid(start, pos - start);
            return kind = Tok::Number;
        }
        if (isNameChar(c)) {
            ++pos;
            while (pos < n && isNameChar(s[pos]))
                ++pos;
            token = s.mid(start, pos - start);
            return kind = Tok::Name;
        }
        ++pos;
        switch (c.unicode()) {
        case ',': return kind = Tok::Comma;
        case ':': return kind = Tok::Colon;
        case ';': return kind = Tok::Semicolon;
        case '[': return kind = Tok::Open;
        case ']': return kind = Tok::Close;
        default: return kind = Tok::Other;
        }
    }
};

} // namespace propertybag_detail

TPropertyBag::~TPropertyBag() = default;

void TPropertyBag::Clear() { items_.clear(); }

TPropertyItem *TPropertyBag::add(std::unique_ptr<TPropertyItem> item)
{
    items_.push_back(std::move(item));
    return items_.back().get();
}

TPropertyItem *TPropertyBag::Find(QStringView name) const
{
    for (const auto &item : items_)
        if (item->Name == name)
            return item.get();
    return nullptr;
}

void TPropertyBag::SetValue(const QString &name, int kind, double number, const QString &text, int index)
{
    TPropertyItem *item = Find(name);
    if (!item) {
        if (kind == pkString)
            item = add(std::make_unique<TStrProperty>(name));
        else if (kind == pkNumber)
            item = add(std::make_unique<TFloatProperty>(name));
        else
            item = add(std::make_unique<TArrayProperty>(name));
    }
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
    Clear();
    propertybag_detail::Tokenizer t;
    t.s = text;
    for (;;) {
        if (t.next() != Tok::Name)
            return;
        const QString name = t.token.toString();
        if (t.next() != Tok::Colon)
            return;
        switch (t.next()) {
        case Tok::String:
            SetValue(name, pkString, 0, t.text);
            break;
        case Tok::Number:
            SetValue(name, pkNumber, PropertyTextToFloat(t.token), QString());
            break;
        case Tok::Open: {
            TPropertyItem *item = Find(name);
            if (!item)
                item = add(std::make_unique<TArrayProperty>(name));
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
    for (size_t i = 0; i < items_.size(); ++i) {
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
