#include "orv_lib/proto/grid/celltexts.h"

#include "orv_lib/platform/rtf/rtftext.h"

#include <zlib.h>

#include <algorithm>

TRtfTextCache::TRtfTextCache(TConverter converter) : converter_(std::move(converter)) {}

QString TRtfTextCache::Checksum(const QString &rtf)
{
    const QByteArray bytes = rtf.toUtf8();
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    return QString::number(quint32(crc));
}

bool TRtfTextCache::Contains(const QString &rtf) const
{
    return texts_.contains(Checksum(rtf));
}

QString TRtfTextCache::PlainText(const QString &rtf)
{
    const QString sum = Checksum(rtf);
    const auto it = texts_.constFind(sum);
    if (it != texts_.constEnd())
        return it.value();
    const QString text = converter_ ? converter_(rtf) : TConverterRtfToText::Convert(rtf);
    texts_.insert(sum, text);
    order_.append(sum);
    if (order_.size() > MaxEntries)
        texts_.remove(order_.takeFirst());
    return text;
}

TColor ContrastFontColour(TColor background)
{
    const int red = int(background & 0xFF), green = int((background >> 8) & 0xFF),
              blue = int((background >> 16) & 0xFF);
    return 0.213 * red + 0.715 * green + 0.072 * blue > 160 ? TColor(0x000000u) : TColor(0xFFFFFFu);
}

void ApplyRowColour(TColor value, bool selected, bool selectedAltColor, TColor &background, TColor &fontColour)
{
    if (value == 0)
        return;
    if (selected) {
        if (!selectedAltColor)
            return;
        const auto lower = [value](int shift) { return TColor(std::max(0, int((value >> shift) & 0xFF) - 80)) << shift; };
        background = lower(0) | lower(8) | lower(16);
    } else {
        if (value == background)
            return;
        background = value;
    }
    fontColour = ContrastFontColour(background);
}

QString TLookupTextCache::Text(const QString &key)
{
    if (key.isEmpty())
        return {};
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    if (!ok) {
        if (missingTexts_.contains(key))
            return {};
        missingTexts_.insert(key);
        return key;
    }
    const auto it = texts_.constFind(number);
    if (it != texts_.constEnd())
        return it->Text;
    const QString text = resolve_ ? resolve_(number) : QString();
    texts_.insert(number, TEntry{text, text.isEmpty()});
    return text.isEmpty() ? key : text;
}

bool TLookupTextCache::IsMissing(const QString &key) const
{
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    if (!ok)
        return missingTexts_.contains(key);
    const auto it = texts_.constFind(number);
    return it != texts_.constEnd() && it->Missing;
}

void TLookupTextCache::MarkMissing(const QString &key)
{
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    if (ok)
        texts_.insert(number, TEntry{QString(), true});
    else if (!key.isEmpty())
        missingTexts_.insert(key);
}

void TLookupTextCache::Clear()
{
    texts_.clear();
    missingTexts_.clear();
}
