/*
 * Supplies cell text and colours for a grid, remembering costly results. Rich text is converted
 * once per checksum and kept in a bounded first-in, first-out cache. Lookup keys are split by
 * keyNumber: numeric ones go to a hash table of slots, others to a set of missing texts. The table
 * is allocated by the first insert, and slotOf may run only once it exists.
 */
#include "orv_lib/proto/grid/celltexts.h"

#include "orv_lib/platform/rtf/rtftext.h"

#include <zlib.h>

#include <algorithm>
#include <bit>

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
    // Only a new checksum gets here, so order_ and texts_ hold the same keys. A hit does not move
    // its entry, so the oldest inserted text leaves first, however often it is used.
    order_.append(sum);
    if (order_.size() > MaxEntries)
        texts_.remove(order_.takeFirst());
    return text;
}

TColor ContrastFontColour(TColor background)
{
    const int red = int(background & 0xFF), green = int((background >> 8) & 0xFF),
              blue = int((background >> 16) & 0xFF);
    // Green weighs most: pure green gives about 182 and gets black text, pure red about 54 and
    // gets white.
    return 0.213 * red + 0.715 * green + 0.072 * blue > 160 ? TColor(0x000000u) : TColor(0xFFFFFFu);
}

void ApplyRowColour(TColor value, bool selected, bool selectedAltColor, TColor &background, TColor &fontColour)
{
    if (value == 0)
        return;
    if (selected) {
        if (!selectedAltColor)
            return;
        // Each part is lowered separately so that none borrows from its neighbour: 200, 120 and 60
        // become 120, 40 and 0.
        const auto lower = [value](int shift) { return TColor(std::max(0, int((value >> shift) & 0xFF) - 80)) << shift; };
        background = lower(0) | lower(8) | lower(16);
    } else {
        if (value == background)
            return;
        background = value;
    }
    fontColour = ContrastFontColour(background);
}

namespace celltexts_cpp {

// The number of a key text: plain decimal digits (with an optional leading
// minus) are read here, anything else as QString reads integers.
bool keyNumber(const QString &key, qint64 &number)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(key.constData());
    const qsizetype n = key.size();
    qsizetype i = n > 0 && p[0] == u'-' ? 1 : 0;
    // Up to 18 digits cannot overflow a qint64; longer keys are left to toLongLong, which reports
    // overflow.
    if (n - i >= 1 && n - i <= 18) {
        qint64 v = 0;
        for (qsizetype k = i; k < n; ++k) {
            const char16_t c = p[k];
            if (c < u'0' || c > u'9') {
                // Digits alone never make v negative, so -1 marks a key this loop cannot read.
                v = -1;
                break;
            }
            v = v * 10 + (c - u'0');
        }
        if (v >= 0) {
            number = i == 1 ? -v : v;
            return true;
        }
    }
    bool ok = false;
    number = key.toLongLong(&ok);
    return ok;
}

} // namespace celltexts_cpp

// The top bits of the product choose the start slot, and probing wraps round through mask_. The
// loop ends because insert keeps at least half the slots empty.
TLookupTextCache::TSlot *TLookupTextCache::slotOf(qint64 key) const
{
    TSlot *slots = slots_.get();
    quint64 i = (quint64(key) * 0x9E3779B97F4A7C15ull) >> shift_;
    while (slots[i].State != ssEmpty && slots[i].Key != key)
        i = (i + 1) & mask_;
    return slots + i;
}

void TLookupTextCache::grow()
{
    const quint64 capacity = slots_ ? (mask_ + 1) * 2 : 64;
    std::unique_ptr<TSlot[]> old = std::move(slots_);
    const quint64 oldCapacity = old ? mask_ + 1 : 0;
    slots_ = std::make_unique<TSlot[]>(capacity);
    mask_ = capacity - 1;
    // For 64 slots the shift is 58, leaving six bits, an index from 0 to 63.
    shift_ = 64 - std::countr_zero(capacity);
    // Positions depend on shift_, so old entries are placed anew, after the new table and its mask
    // are set.
    for (quint64 i = 0; i < oldCapacity; ++i)
        if (old[i].State != ssEmpty)
            *slotOf(old[i].Key) = std::move(old[i]);
}

void TLookupTextCache::insert(qint64 key, const QString &text, TSlotState state)
{
    // With 64 slots, the 33rd key doubles the table first, since 33 * 2 exceeds 64. The slot is
    // looked up afterwards because growing moves them all.
    if (!slots_ || quint64(count_ + 1) * 2 > mask_ + 1)
        grow();
    TSlot *slot = slotOf(key);
    if (slot->State == ssEmpty)
        ++count_;
    slot->Key = key;
    slot->Text = text;
    slot->State = state;
}

QString TLookupTextCache::Text(const QString &key)
{
    if (key.isEmpty())
        return {};
    qint64 number = 0;
    if (!celltexts_cpp::keyNumber(key, number)) {
        if (missingTexts_.contains(key))
            return {};
        missingTexts_.insert(key);
        return key;
    }
    if (slots_) {
        const TSlot *slot = slotOf(number);
        if (slot->State != ssEmpty)
            return slot->Text;
    }
    const QString text = resolve_ ? resolve_(number) : QString();
    insert(number, text, text.isEmpty() ? ssMissing : ssText);
    // Only this first miss shows the key; the stored empty text answers from then on.
    return text.isEmpty() ? key : text;
}

bool TLookupTextCache::IsMissing(const QString &key) const
{
    qint64 number = 0;
    if (!celltexts_cpp::keyNumber(key, number))
        return missingTexts_.contains(key);
    return slots_ && slotOf(number)->State == ssMissing;
}

// A numeric key loses any text already stored, and Text then answers empty at once, without
// showing the key first.
void TLookupTextCache::MarkMissing(const QString &key)
{
    qint64 number = 0;
    if (celltexts_cpp::keyNumber(key, number))
        insert(number, QString(), ssMissing);
    else if (!key.isEmpty())
        missingTexts_.insert(key);
}

void TLookupTextCache::Clear()
{
    // The reset shift_ is not usable for hashing. Text and IsMissing test slots_ first, and insert
    // grows the table before probing.
    slots_.reset();
    mask_ = 0;
    shift_ = 64;
    count_ = 0;
    missingTexts_.clear();
}
