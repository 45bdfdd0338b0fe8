#include "orv_lib/platform/data/rowfeed.h"

#include "orv_lib/platform/data/dataset.h"

#include <cmath>
#include <cstring>

TRowFeed::TRowFeed(const std::vector<TFieldType> &types) : types_(types)
{
    std::vector<orvdata::SlotKind> kinds;
    kinds.reserve(types_.size());
    for (TFieldType t : types_)
        kinds.push_back(FieldSlotKind(t));
    orvdata::RowLayout l;
    l.build(kinds);
    store_ = std::make_shared<orvdata::RowStore>(l);
    buf_.init(store_->layout());
    empty_ = buf_.fixed;
}

TRowFeed::~TRowFeed() { Clear(); }

char *TRowFeed::cell(int column)
{
    return buf_.fixed.data() + store_->layout().slots[size_t(column)].fixedOffset;
}

void TRowFeed::setPresent(int column) { buf_.fixed[size_t(column >> 3)] &= char(~(1 << (column & 7))); }

void TRowFeed::SetNull(int column)
{
    buf_.fixed[size_t(column >> 3)] |= char(1 << (column & 7));
    const int vi = store_->layout().slots[size_t(column)].varIndex;
    if (vi >= 0)
        buf_.var[size_t(vi)].resize(0);
}

bool TRowFeed::SetInteger(int column, qint64 value)
{
    const TFieldType t = types_[size_t(column)];
    switch (store_->layout().slots[size_t(column)].kind) {
    case orvdata::SlotKind::Bool: {
        const uint8_t b = value != 0 ? 1 : 0;
        std::memcpy(cell(column), &b, 1);
        break;
    }
    case orvdata::SlotKind::Int32: {
        const qint64 lo = t == ftSmallint ? -32768 : t == ftWord ? 0 : INT32_MIN;
        const qint64 hi = t == ftSmallint ? 32767 : t == ftWord ? 65535 : INT32_MAX;
        if (value < lo || value > hi)
            return false;
        const int32_t v = int32_t(value);
        std::memcpy(cell(column), &v, 4);
        break;
    }
    case orvdata::SlotKind::Int64: std::memcpy(cell(column), &value, 8); break;
    case orvdata::SlotKind::Double:
        if (t != ftFloat && t != ftCurrency && t != ftBCD)
            return false;
        return SetFloat(column, double(value));
    default: return false;
    }
    setPresent(column);
    return true;
}

bool TRowFeed::SetFloat(int column, double value)
{
    const TFieldType t = types_[size_t(column)];
    if ((t != ftFloat && t != ftCurrency && t != ftBCD) || !std::isfinite(value))
        return false;
    std::memcpy(cell(column), &value, 8);
    setPresent(column);
    return true;
}

bool TRowFeed::SetDateTime(int column, const QDate &date, const QTime &time)
{
    double d = 0;
    switch (types_[size_t(column)]) {
    case ftDateTime: d = QDateTimeToDateTime(date, time); break;
    case ftDate: d = DateOf(QDateTimeToDateTime(date, QTime(0, 0))); break;
    case ftTime: d = TimeOf(time.msecsSinceStartOfDay() / MSecsPerDay); break;
    default: return false;
    }
    if (!std::isfinite(d))
        return false;
    std::memcpy(cell(column), &d, 8);
    setPresent(column);
    return true;
}

bool TRowFeed::SetText(int column, const QString &text)
{
    const orvdata::FieldSlot &s = store_->layout().slots[size_t(column)];
    if (s.kind != orvdata::SlotKind::Text)
        return false;
    bool wide = false;
    buf_.var[size_t(s.varIndex)] = orvdata::encodeText(text, wide);
    buf_.wide[size_t(s.varIndex)] = wide ? 1 : 0;
    setPresent(column);
    return true;
}

bool TRowFeed::SetText(int column, const char *utf8, int size)
{
    const orvdata::FieldSlot &s = store_->layout().slots[size_t(column)];
    if (s.kind != orvdata::SlotKind::Text)
        return false;
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80)
            return SetText(column, QString::fromUtf8(utf8, size));
    // Plain ASCII is its own code page form.
    QByteArray &b = buf_.var[size_t(s.varIndex)];
    b.resize(size);
    if (size > 0)
        std::memcpy(b.data(), utf8, size_t(size));
    buf_.wide[size_t(s.varIndex)] = 0;
    setPresent(column);
    return true;
}

bool TRowFeed::SetBytes(int column, const char *data, int size)
{
    const orvdata::FieldSlot &s = store_->layout().slots[size_t(column)];
    if (s.kind != orvdata::SlotKind::Binary)
        return false;
    QByteArray &b = buf_.var[size_t(s.varIndex)];
    b.resize(size);
    if (size > 0)
        std::memcpy(b.data(), data, size_t(size));
    buf_.wide[size_t(s.varIndex)] = 0;
    setPresent(column);
    return true;
}

void TRowFeed::EndRow()
{
    rows_.push_back(store_->makeRow(buf_));
    std::memcpy(buf_.fixed.data(), empty_.data(), empty_.size());
    for (QByteArray &v : buf_.var)
        v.resize(0); // keeps its room for the next row
    std::fill(buf_.wide.begin(), buf_.wide.end(), uint8_t(0));
}

void TRowFeed::Clear()
{
    if (store_)
        for (char *row : rows_)
            store_->discardRow(row);
    rows_.clear();
}

std::shared_ptr<orvdata::RowStore> TRowFeed::TakeStore()
{
    if (!store_)
        return nullptr;
    store_->appendRows(rows_);
    rows_.clear();
    return std::move(store_);
}
