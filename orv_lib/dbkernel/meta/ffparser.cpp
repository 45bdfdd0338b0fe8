/*
 * Splits a text or a byte stream into identifiers, strings, numbers and single symbols, counting
 * lines on the way. A source object hides where the characters come from: a text is scanned in
 * place, a device through a buffer that ReadBuffer refills. NextToken skips blanks and comments,
 * marks the token's start and moves the read position past it; TokenString then cuts out what lies
 * between the two. Attaching a source clears the scan state but reads no token, while Reset goes
 * back to the beginning and reads the first one.
 */
#include "orv_lib/dbkernel/meta/ffparser.h"

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>

#include <algorithm>

// ------------------------------------------------------------------ sources

class TFFCustomParser::TSource
{
public:
    virtual ~TSource() = default;
    // Reads up to max characters; fewer only at the end of the source.
    virtual qint64 Read(QChar *to, qint64 max) = 0;
    virtual void Rewind() = 0;
    // Moves the read position by delta characters (negative: back).
    virtual void SeekBy(qint64 delta) = 0;
    // A source held in memory is scanned where it lies.
    virtual const QChar *Direct(qsizetype &size) const
    {
        // No direct memory by default, which makes the parser allocate a buffer and call Read.
        size = 0;
        return nullptr;
    }
};

class TFFCustomParser::TTextSource : public TSource
{
public:
    explicit TTextSource(const QString &text) : text_(text) {}
    qint64 Read(QChar *to, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, text_.size() - pos_);
        if (n > 0)
            std::copy_n(text_.constData() + pos_, n, to);
        pos_ += std::max<qint64>(n, 0);
        return std::max<qint64>(n, 0);
    }
    void Rewind() override { pos_ = 0; }
    void SeekBy(qint64 delta) override { pos_ = std::clamp<qint64>(pos_ + delta, 0, text_.size()); }
    // The pointer leads into text_, so it is valid as long as this source object lives.
    const QChar *Direct(qsizetype &size) const override
    {
        size = text_.size();
        return text_.constData();
    }

private:
    QString text_;
    qint64 pos_ = 0;
};

// Reads through a device it does not own. The parser still moves the device when it lets go of the
// source, so the device must outlive that moment.
class TFFCustomParser::TDeviceSource : public TSource
{
public:
    explicit TDeviceSource(QIODevice *device) : device_(device) {}
    qint64 Read(QChar *to, qint64 max) override
    {
        const QByteArray bytes = device_->read(max);
        // One cp1251 byte becomes one character, so character counts equal byte counts; SeekBy
        // relies on this when it moves the device.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            to[i] = Cp1251::fromByte(static_cast<unsigned char>(bytes[i]));
        return bytes.size();
    }
    // Goes to the start of the device, even if the device stood further on when it was handed to
    // SetSource.
    void Rewind() override { device_->seek(0); }
    void SeekBy(qint64 delta) override { device_->seek(std::max<qint64>(0, device_->pos() + delta)); }

private:
    QIODevice *device_;
};

// ------------------------------------------------------------------ parser

namespace ffparser_cpp {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHex(QChar c) { return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }
bool isIdentStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

} // namespace ffparser_cpp

TFFCustomParser::TFFCustomParser(QObject *owner) : TComponent(owner) {}

// Created on first request, although the method is const; the destructor deletes it.
TIdxStringList *TFFCustomParser::KeywordList() const
{
    if (!keywords_)
        keywords_ = new TIdxStringList();
    return keywords_;
}

TFFCustomParser::~TFFCustomParser()
{
    release();
    delete keywords_;
}

void TFFCustomParser::release()
{
    // The source is left at the start of the current token.
    if (source_)
        source_->SeekBy(tokenStart_ - fillEnd_);
    // For a text, buf_ points into the source's own memory, so it is cleared together with the
    // source and TokenString then returns an empty text.
    source_ = nullptr;
    owned_.reset();
    buffer_.clear();
    buf_ = nullptr;
}

// The parser owns the source wrapper in either case. The old source is released first, which puts
// its device back to the current token; attaching the same device again therefore continues from
// there.
void TFFCustomParser::attach(TSource *source, bool /*owned*/, int bufferSize)
{
    release();
    owned_.reset(source);
    source_ = source;
    qsizetype direct = 0;
    // A directly readable source needs no buffer, and ReadBuffer sets buf_ later. For others, a
    // size of zero or less means 65536 characters.
    if (source->Direct(direct))
        buffer_.clear();
    else
        buffer_.assign(size_t(bufferSize <= 0 ? 65536 : bufferSize), QChar());
    buf_ = buffer_.data();
    fillEnd_ = sourcePtr_ = sourceEnd_ = tokenStart_ = 0;
    origin_ = 0;
    line_ = 1;
    token_ = -1;
    eof_ = false;
    nameCloser_ = QChar();
    inName_ = false;
}

void TFFCustomParser::SetSource(QIODevice *stream, int bufferSize)
{
    attach(new TDeviceSource(stream), false, bufferSize);
}

void TFFCustomParser::SetText(const QString &text)
{
    attach(new TTextSource(text), true, 0);
}

void TFFCustomParser::Reset()
{
    if (!source_)
        return;
    source_->Rewind();
    origin_ = 0;
    StartScan();
}

// Drops whatever is buffered and reads the first token from the source's present position. It does
// not move the source or clear origin_, which is why Reset does both beforehand.
void TFFCustomParser::StartScan()
{
    fillEnd_ = sourcePtr_ = sourceEnd_ = tokenStart_ = 0;
    eof_ = false;
    line_ = 1;
    token_ = -1;
    nameCloser_ = QChar();
    inName_ = false;
    NextToken();
}

// Called with the scanned part used up. Afterwards index 0 is the first unscanned character, and
// origin_ has grown by the characters dropped, so origin_ plus an index is a position counted from
// where scanning began.
void TFFCustomParser::ReadBuffer()
{
    qsizetype directSize = 0;
    if (const QChar *direct = source_->Direct(directSize)) {
        // The whole text at once, the first time; nothing after it.
        origin_ += sourcePtr_;
        if (eof_) {
            fillEnd_ = 0;
        } else {
            buf_ = direct;
            fillEnd_ = directSize;
            eof_ = true;
        }
        sourcePtr_ = tokenStart_ = 0;
        sourceEnd_ = fillEnd_;
        return;
    }
    origin_ += sourcePtr_;
    // Characters read but not yet scanned, such as a partial last line, move to the front before
    // the free room is filled.
    const qsizetype rest = fillEnd_ - sourcePtr_;
    if (rest > 0 && sourcePtr_ > 0)
        std::copy(buffer_.begin() + sourcePtr_, buffer_.begin() + fillEnd_, buffer_.begin());
    fillEnd_ = rest;
    const qsizetype room = qsizetype(buffer_.size()) - fillEnd_;
    if (room > 0 && !eof_) {
        const qint64 n = source_->Read(buffer_.data() + fillEnd_, room);
        if (n < room)
            eof_ = true;
        fillEnd_ += n;
    }
    sourcePtr_ = tokenStart_ = 0;
    sourceEnd_ = fillEnd_;
    if (fillEnd_ == qsizetype(buffer_.size()) && !eof_) {
        // Only whole lines are scanned: the part after the last line break
        // waits for the next read.
        qsizetype p = fillEnd_;
        while (p > 0 && buf_[(p - 1)] != u'\n')
            --p;
        if (p == 0)
            Error(QStringLiteral("Line too long"));
        // With a buffer of 10 holding "ab", LF, "cd", LF, "efgh", scanning stops at 6 and "efgh"
        // moves to the front on the next call. Since a region ends after a line break or at the
        // end of the source, identifiers and numbers are not cut in two.
        sourceEnd_ = p;
    }
}

void TFFCustomParser::refill()
{
    if (source_)
        ReadBuffer();
}

void TFFCustomParser::newLine()
{
    ++line_;
    if (OnNextLine)
        OnNextLine(this);
}

// Stops at the first character of a token and returns false when the source is used up. Everything
// up to code 32 counts as blank, also inside a quoted name.
bool TFFCustomParser::skipBlanks()
{
    for (;;) {
        if (atRegionEnd())
            return false;
        const QChar c = buf_[(sourcePtr_)];
        if (c == u'\n') {
            ++sourcePtr_;
            newLine();
            continue;
        }
        if (c.unicode() <= 32) {
            ++sourcePtr_;
            continue;
        }
        // Inside a quoted name the comment marks are ordinary characters, so [a--b] is not cut
        // short.
        if (SkipComments && nameCloser_.isNull() && sourcePtr_ + 1 < sourceEnd_) {
            const QChar d = buf_[(sourcePtr_ + 1)];
            if (c == u'-' && d == u'-') {
                // To the line feed, which the loop then counts.
                while (sourcePtr_ < sourceEnd_ && buf_[(sourcePtr_)] != u'\n')
                    ++sourcePtr_;
                continue;
            }
            if (c == u'/' && d == u'*') {
                sourcePtr_ += 2;
                for (;;) {
                    // A block comment may run over several regions, so the end is checked for each
                    // character; a line comment ends within its region. An unclosed block comment
                    // runs to the end of the source.
                    if (atRegionEnd())
                        return false;
                    const QChar e = buf_[(sourcePtr_)];
                    if (e == u'*' && sourcePtr_ + 1 < sourceEnd_ && buf_[(sourcePtr_ + 1)] == u'/') {
                        sourcePtr_ += 2;
                        break;
                    }
                    ++sourcePtr_;
                    if (e == u'\n')
                        newLine();
                }
                continue;
            }
        }
        return true;
    }
}

// Joins adjacent quoted pieces and # character codes into one value: 'ab'#65'c' becomes abAc, and
// 'it''s' becomes it's. With EncloseStrings the latter keeps its outer and doubled quotes.
void TFFCustomParser::scanQuoted()
{
    using namespace ffparser_cpp;
    string_.clear();
    while (sourcePtr_ < sourceEnd_) {
        const QChar c = buf_[(sourcePtr_)];
        if (c == u'#') {
            ++sourcePtr_;
            int v = 0;
            // Stops taking digits once the value exceeds 255, so it cannot overflow; the low eight
            // bits are then used, and #300 gives code 44.
            while (sourcePtr_ < sourceEnd_ && isDigit(buf_[(sourcePtr_)]) && v <= 255) {
                v = v * 10 + (buf_[(sourcePtr_)].unicode() - u'0');
                ++sourcePtr_;
            }
            string_ += Cp1251::fromByte(static_cast<unsigned char>(v & 0xFF));
        } else if (c == u'\'') {
            // A doubled quote inside a text stands for one quote; enclosed
            // texts keep it doubled, so they equal the source.
            const bool doubled = sourcePtr_ > tokenStart_ && buf_[(sourcePtr_ - 1)] == u'\'';
            if (EncloseStrings || doubled)
                string_ += u'\'';
            ++sourcePtr_;
            while (sourcePtr_ < sourceEnd_ && buf_[(sourcePtr_)] != u'\'')
                string_ += buf_[(sourcePtr_++)];
            // A text without a closing quote ends with the region, and no closing quote is added.
            if (sourcePtr_ < sourceEnd_) {
                if (EncloseStrings)
                    string_ += u'\'';
                ++sourcePtr_;
            }
        } else {
            break;
        }
    }
}

// Returns a token kind, or the character's own code for a single symbol. The end is final: further
// calls keep returning fftEnd until the scan is started again.
int TFFCustomParser::NextToken()
{
    using namespace ffparser_cpp;
    if (token_ == fftEnd || !source_)
        return token_ = fftEnd;
    floatType_ = QChar();
    inName_ = false;
    if (!skipBlanks()) {
        tokenStart_ = sourcePtr_;
        return token_ = fftEnd;
    }
    tokenStart_ = sourcePtr_;
    const QChar c = buf_[(sourcePtr_)];
    // A quoted name comes out in parts: [a]]b] gives [, a, ], b and ]. The doubled closer is one
    // token with inName_ set, although TokenString shows both characters; the last one ends the
    // name.
    if (QuotedNames) {
        if (nameCloser_.isNull()) {
            if (c == u'[' || c == u'"') {
                nameCloser_ = c == u'[' ? u']' : u'"';
                ++sourcePtr_;
                return token_ = c.unicode();
            }
        } else if (c == nameCloser_) {
            ++sourcePtr_;
            if (sourcePtr_ < sourceEnd_ && buf_[(sourcePtr_)] == c) {
                // Doubled, it stands for the character itself.
                ++sourcePtr_;
                inName_ = true;
            } else {
                nameCloser_ = QChar();
            }
            return token_ = c.unicode();
        } else {
            inName_ = true;
            // Inside a name these characters are plain symbols; otherwise an apostrophe in [it's]
            // would open a string and swallow the closing bracket.
            if (c == u'\'' || c == u'#') {
                ++sourcePtr_;
                return token_ = c.unicode();
            }
        }
    }
    if (c == u'#' || c == u'\'') {
        scanQuoted();
        return token_ = fftString;
    }
    // The minus belongs to the number, so a-1 gives a and -1. Hex digits are taken even without a
    // leading $, which makes 12ab one fftInteger token.
    if (c == u'$' || c == u'-' || isDigit(c)) {
        ++sourcePtr_;
        while (sourcePtr_ < sourceEnd_ && isHex(buf_[(sourcePtr_)]))
            ++sourcePtr_;
        token_ = fftInteger;
        if (sourcePtr_ < sourceEnd_ && buf_[(sourcePtr_)] == u'.') {
            ++sourcePtr_;
            while (sourcePtr_ < sourceEnd_) {
                const QChar d = buf_[(sourcePtr_)];
                if (!(isDigit(d) || d == u'+' || d == u'-' || d == u'E' || d == u'e'))
                    break;
                ++sourcePtr_;
            }
            if (sourcePtr_ < sourceEnd_) {
                const QChar t = buf_[(sourcePtr_)];
                // A type letter may follow the fraction: 1.5c gives fftFloat with floatType_ C.
                // TokenString still contains the letter, so it must be removed before conversion.
                if (QStringView(u"CDScds").contains(t)) {
                    floatType_ = t.toUpper();
                    ++sourcePtr_;
                }
            }
            token_ = fftFloat;
        }
        return token_;
    }
    if (isIdentStart(c)) {
        ++sourcePtr_;
        while (sourcePtr_ < sourceEnd_ &&
               (isIdentStart(buf_[(sourcePtr_)]) || isDigit(buf_[(sourcePtr_)])))
            ++sourcePtr_;
        return token_ = fftIdent;
    }
    ++sourcePtr_;
    return token_ = c.unicode();
}

// Strings come from the decoded string_, other tokens as a copy of the source characters, which
// stays valid after the buffer is refilled.
QString TFFCustomParser::TokenString() const
{
    if (token_ == fftString)
        return string_;
    if (!buf_ || sourcePtr_ <= tokenStart_)
        return QString();
    return QString(buf_ + tokenStart_, sourcePtr_ - tokenStart_);
}

// Gives -1 without a keyword list. The kind of token is not checked, so a string whose text equals
// a keyword also matches; test the token first.
int TFFCustomParser::TokenKeywordIndex() const
{
    return keywords_ ? keywords_->IndexOf(TokenString()) : -1;
}

// The line reported is the one the scan has reached, counted from 1.
void TFFCustomParser::Error(const QString &message) const
{
    throw EParserError(Format(QStringLiteral("Parse error on line %d:"), line_) + QStringLiteral("\n\r") + message);
}

// Replaces the previous keywords with the contents of the given list, creating the parser's own
// list if needed.
void TFFCustomParser::SetKeywordList(const TStrings &list)
{
    KeywordList()->Assign(list);
}
