#include "orv_lib/platform/rtf/quickstring.h"

#include <algorithm>

QString TFxQuickString::GetText() const
{
    if (length_ == buffer_.size())
        return buffer_;
    return buffer_.left(length_);
}

void TFxQuickString::SetText(const QString &text)
{
    buffer_ = text;
    length_ = text.size();
}

void TFxQuickString::reserveFor(qsizetype length)
{
    if (buffer_.size() >= length)
        return;
    // Whole steps of Delta, as many as the text needs.
    const qsizetype missing = length - buffer_.size();
    const qsizetype steps = (missing + delta_ - 1) / delta_;
    const qsizetype capacity = buffer_.size() + steps * delta_;
    // The memory below grows by half at least, so that many small steps do
    // not copy the text each time.
    if (capacity > buffer_.capacity())
        buffer_.reserve(std::max(capacity, buffer_.capacity() + buffer_.capacity() / 2));
    buffer_.resize(capacity);
}

void TFxQuickString::Append(const QString &text)
{
    if (text.isEmpty())
        return;
    reserveFor(length_ + text.size());
    std::copy(text.cbegin(), text.cend(), buffer_.begin() + length_);
    length_ += text.size();
}

void TFxQuickString::Append(QChar c)
{
    reserveFor(length_ + 1);
    buffer_[length_++] = c;
}

void TFxQuickString::Pack() { buffer_.resize(length_); }

void TFxQuickString::Remove(qsizetype count)
{
    count = qBound<qsizetype>(0, count, length_);
    buffer_.remove(0, count);
    length_ -= count;
}
