#include "orv_lib/platform/rtf/rtftext.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QStringDecoder>
#include <QtCore/QVector>

#include <algorithm>
#include <memory>

namespace rtftext_cpp {

TConverterRtfToText::TConverter &converter()
{
    static TConverterRtfToText::TConverter c;
    return c;
}

// Destinations whose text is not part of the document's text.
bool isSkippedDestination(const QString &w)
{
    static const QStringList words = {
        QStringLiteral("fonttbl"),     QStringLiteral("colortbl"),    QStringLiteral("stylesheet"),
        QStringLiteral("info"),        QStringLiteral("pict"),        QStringLiteral("object"),
        QStringLiteral("listtable"),   QStringLiteral("listoverridetable"), QStringLiteral("revtbl"),
        QStringLiteral("rsidtbl"),     QStringLiteral("filetbl"),     QStringLiteral("fldinst"),
        QStringLiteral("themedata"),   QStringLiteral("colorschememapping"), QStringLiteral("latentstyles"),
        QStringLiteral("datastore"),   QStringLiteral("xmlnstbl"),    QStringLiteral("generator"),
        QStringLiteral("pgdsctbl"),    QStringLiteral("header"),      QStringLiteral("headerl"),
        QStringLiteral("headerr"),     QStringLiteral("headerf"),     QStringLiteral("footer"),
        QStringLiteral("footerl"),     QStringLiteral("footerr"),     QStringLiteral("footerf"),
        QStringLiteral("footnote"),    QStringLiteral("mmathPr"),     QStringLiteral("nonshppict"),
    };
    return words.contains(w);
}

// Control words that stand for characters.
QString specialText(const QString &w)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("par"), QStringLiteral("\r\n")},     {QStringLiteral("line"), QStringLiteral("\r\n")},
        {QStringLiteral("sect"), QStringLiteral("\r\n")},    {QStringLiteral("page"), QStringLiteral("\r\n")},
        {QStringLiteral("row"), QStringLiteral("\r\n")},     {QStringLiteral("tab"), QStringLiteral("\t")},
        {QStringLiteral("cell"), QStringLiteral("\t")},      {QStringLiteral("emdash"), QString(QChar(0x2014))},
        {QStringLiteral("endash"), QString(QChar(0x2013))},  {QStringLiteral("bullet"), QString(QChar(0x2022))},
        {QStringLiteral("lquote"), QString(QChar(0x2018))},  {QStringLiteral("rquote"), QString(QChar(0x2019))},
        {QStringLiteral("ldblquote"), QString(QChar(0x201C))}, {QStringLiteral("rdblquote"), QString(QChar(0x201D))},
        {QStringLiteral("emspace"), QStringLiteral(" ")},    {QStringLiteral("enspace"), QStringLiteral(" ")},
        {QStringLiteral("qmspace"), QStringLiteral(" ")},
    };
    return map.value(w);
}

struct TGroup {
    bool skip = false;
    int uc = 1;
};

class TReader
{
public:
    explicit TReader(const QString &text) : s_(text) {}

    QString Run()
    {
        // The document's own group.
        while (i_ < s_.size() && s_.at(i_) != QLatin1Char('{'))
            ++i_;
        while (i_ < s_.size()) {
            const QChar c = s_.at(i_++);
            if (c == QLatin1Char('{')) {
                flush();
                stack_.append(stack_.isEmpty() ? TGroup() : stack_.last());
                groupStart_ = true;
                pendingSkip_ = 0;
                continue;
            }
            if (c == QLatin1Char('}')) {
                flush();
                stack_.removeLast();
                pendingSkip_ = 0;
                if (stack_.isEmpty())
                    break; // the end of the document
                continue;
            }
            if (c == QLatin1Char('\\')) {
                controlWord();
                groupStart_ = false;
                continue;
            }
            groupStart_ = false;
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                continue;
            if (consumeFallback())
                continue;
            flush();
            if (!skipping())
                out_.append(c);
        }
        flush();
        return out_;
    }

private:
    bool skipping() const { return stack_.isEmpty() || stack_.last().skip; }

    // One fallback character of the last "\uN" is left out.
    bool consumeFallback()
    {
        if (pendingSkip_ <= 0)
            return false;
        --pendingSkip_;
        return true;
    }

    void flush()
    {
        if (bytes_.isEmpty())
            return;
        if (!skipping()) {
            if (decoder_ && decoder_->isValid())
                out_.append(decoder_->decode(bytes_));
            else
                out_.append(Cp1251::decode(bytes_));
        }
        bytes_.clear();
    }

    void setCodePage(qint64 cp)
    {
        if (cp == 1251 || cp <= 0) {
            decoder_.reset();
            return;
        }
        const QByteArray name = cp == 65001 ? QByteArray("UTF-8") : "windows-" + QByteArray::number(cp);
        auto d = std::make_unique<QStringDecoder>(name.constData());
        if (d->isValid())
            decoder_ = std::move(d);
        else
            decoder_.reset();
    }

    static int hexValue(QChar c)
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

    void controlWord()
    {
        if (i_ >= s_.size())
            return;
        const QChar c = s_.at(i_);
        const bool start = groupStart_;
        if (!c.isLetter() || c.unicode() > 127) {
            ++i_;
            controlSymbol(c, start);
            return;
        }
        const qsizetype b = i_;
        while (i_ < s_.size() && i_ - b < 32 && s_.at(i_).unicode() < 128 && s_.at(i_).isLetter())
            ++i_;
        const QString word = s_.mid(b, i_ - b);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (i_ < s_.size() && s_.at(i_) == QLatin1Char('-')) {
            negative = true;
            ++i_;
        }
        int digits = 0;
        while (i_ < s_.size() && s_.at(i_).unicode() >= '0' && s_.at(i_).unicode() <= '9') {
            if (digits++ < 10)
                param = param * 10 + (s_.at(i_).unicode() - '0');
            hasParam = true;
            ++i_;
        }
        if (negative)
            param = -param;
        if (i_ < s_.size() && s_.at(i_) == QLatin1Char(' '))
            ++i_;

        if (word == QLatin1String("bin")) {
            // Binary data: skipped whole.
            flush();
            if (hasParam && param > 0)
                i_ = std::min<qint64>(s_.size(), i_ + param);
            return;
        }
        if (word == QLatin1String("u") && hasParam) {
            if (consumeFallback())
                return;
            flush();
            if (!skipping())
                out_.append(param < -32768 || param > 65535 ? QChar(QChar::ReplacementCharacter)
                                                            : QChar(ushort(param < 0 ? param + 65536 : param)));
            pendingSkip_ = stack_.isEmpty() ? 1 : stack_.last().uc;
            return;
        }
        if (consumeFallback())
            return;
        if (stack_.isEmpty())
            return;
        if (word == QLatin1String("uc")) {
            stack_.last().uc = hasParam ? int(std::clamp<qint64>(param, 0, 16)) : 1;
            return;
        }
        if (word == QLatin1String("ansicpg")) {
            flush();
            setCodePage(param);
            return;
        }
        if (isSkippedDestination(word)) {
            flush();
            stack_.last().skip = true;
            return;
        }
        Q_UNUSED(start);
        const QString t = specialText(word);
        if (!t.isEmpty()) {
            flush();
            if (!skipping())
                out_.append(t);
        }
    }

    void controlSymbol(QChar c, bool groupStart)
    {
        switch (c.unicode()) {
        case '\'': {
            const int hi = i_ < s_.size() ? hexValue(s_.at(i_)) : -1;
            const int lo = i_ + 1 < s_.size() ? hexValue(s_.at(i_ + 1)) : -1;
            if (hi < 0 || lo < 0) {
                // A broken escape: its hexadecimal digit is dropped with it.
                i_ += hi < 0 ? 0 : 1;
                return;
            }
            i_ += 2;
            if (consumeFallback())
                return;
            bytes_.append(char(hi * 16 + lo));
            return;
        }
        case '*':
            // An optional destination this reader does not know.
            if (!stack_.isEmpty() && groupStart)
                stack_.last().skip = true;
            return;
        case '\\':
        case '{':
        case '}':
            if (consumeFallback())
                return;
            flush();
            if (!skipping())
                out_.append(c);
            return;
        case '~':
            plain(QChar(0x00A0));
            return;
        case '_':
            plain(QChar(0x2011));
            return;
        case '\r':
        case '\n':
            plain(QString(QStringLiteral("\r\n")));
            return;
        case '\t':
            plain(QString(QLatin1Char('\t')));
            return;
        default:
            return; // "\-" (optional hyphen), "\:" and unknown symbols
        }
    }

    void plain(const QString &t)
    {
        if (consumeFallback())
            return;
        flush();
        if (!skipping())
            out_.append(t);
    }

    const QString &s_;
    qsizetype i_ = 0;
    QVector<TGroup> stack_;
    bool groupStart_ = false;
    int pendingSkip_ = 0;
    QByteArray bytes_;
    std::unique_ptr<QStringDecoder> decoder_;
    QString out_;
};

} // namespace rtftext_cpp

bool IsRtfText(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= 32)
        ++i;
    return QStringView(text).mid(i).startsWith(QLatin1String("{\\rtf1"));
}

QString TConverterRtfToText::Convert(const QString &text)
{
    if (const TConverter &c = rtftext_cpp::converter())
        return c(text);
    return ConvertPlain(text);
}

QString TConverterRtfToText::ConvertPlain(const QString &text)
{
    if (!IsRtfText(text))
        return text;
    return rtftext_cpp::TReader(text).Run();
}

void TConverterRtfToText::SetConverter(TConverter converter) { rtftext_cpp::converter() = std::move(converter); }
