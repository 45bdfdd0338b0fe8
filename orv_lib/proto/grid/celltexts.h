#pragma once
// Cell display services of a list: the plain text of rich-text values
// (cached by checksum), row colours from a colour field and the key → text
// caches of a lookup column.

#include "orv_lib/dbkernel/meta/metatypes.h" // TColor

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>

// The plain text of rich-text cells. Conversions are cached under the
// CRC-32 of the rich text (unsigned decimal); the cache holds at most
// MaxEntries texts and drops its oldest entry when a new one would exceed it.
class TRtfTextCache
{
public:
    static constexpr int MaxEntries = 200;
    using TConverter = std::function<QString(const QString &rtf)>;

    // converter: empty uses TConverterRtfToText.
    explicit TRtfTextCache(TConverter converter = {});

    // The plain text of rtf (a text that is not rich text comes back as it is).
    QString PlainText(const QString &rtf);
    int Count() const { return int(order_.size()); }
    bool Contains(const QString &rtf) const;
    static QString Checksum(const QString &rtf);

private:
    TConverter converter_;
    QList<QString> order_;          // checksums, oldest first
    QHash<QString, QString> texts_; // checksum → plain text
};

// Row colours from the integer value of a colour field. 0 changes nothing.
// A selected row is coloured only with selectedAltColor, with each of the
// colour's red, green and blue parts lowered by 80 (not below 0); another
// row takes the colour when it differs from the background. Whenever the
// background is set, the font becomes black on a light colour and white on a
// dark one.
void ApplyRowColour(TColor value, bool selected, bool selectedAltColor, TColor &background, TColor &fontColour);
// The contrasting font colour of a background ($00BBGGRR).
TColor ContrastFontColour(TColor background);

// The key → text cache of one lookup column. Resolve answers a key's text,
// or an empty string when the key is unknown; an unknown key is shown as the
// key itself once and remembered as missing (an empty text afterwards)
// until Clear.
class TLookupTextCache
{
public:
    using TResolve = std::function<QString(qint64 key)>;

    explicit TLookupTextCache(TResolve resolve = {}) : resolve_(std::move(resolve)) {}
    void SetResolve(TResolve resolve) { resolve_ = std::move(resolve); }

    // key as the cache field's text ("" gives "").
    QString Text(const QString &key);
    void Clear();
    bool IsMissing(const QString &key) const;
    // Remembers key as missing without resolving it.
    void MarkMissing(const QString &key);
    // The number of keys asked for (texts and misses).
    int Count() const { return count_ + int(missingTexts_.size()); }

private:
    // Every cell of a lookup column asks here: the numeric keys sit in an
    // open-addressing table (linear probing, at most half full), one slot
    // per asked key with its text or a miss.
    enum TSlotState : quint8 { ssEmpty, ssText, ssMissing };
    struct TSlot {
        qint64 Key = 0;
        QString Text;
        TSlotState State = ssEmpty;
    };
    // The slot of key, or the empty slot where it belongs.
    TSlot *slotOf(qint64 key) const;
    void insert(qint64 key, const QString &text, TSlotState state);
    void grow();

    TResolve resolve_;
    std::unique_ptr<TSlot[]> slots_;
    quint64 mask_ = 0;
    int shift_ = 64;
    int count_ = 0;
    QSet<QString> missingTexts_; // keys that are not numbers
};
