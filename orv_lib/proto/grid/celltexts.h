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

private:
    // One entry per asked key: its text, or a miss (an empty text).
    struct TEntry {
        QString Text;
        bool Missing = false;
    };
    TResolve resolve_;
    QHash<qint64, TEntry> texts_;
    QSet<QString> missingTexts_; // keys that are not numbers

};
