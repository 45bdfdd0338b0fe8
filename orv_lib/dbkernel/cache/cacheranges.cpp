#include "orv_lib/dbkernel/cache/cacheranges.h"

namespace cacheranges_cpp {

bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

template <typename T>
int compareNumbers(T a, T b)
{
    if (a == b)
        return 1;
    return a > b ? 2 : 3;
}

} // namespace cacheranges_cpp

// ------------------------------------------------------------ TVarDataValue

QVariant TVarDataValue::Get() const
{
    switch (kind_) {
    case vdkUnassigned:
        throw ERangesException(QStringLiteral("Unassigned range VarDataValue"));
    case vdkInteger:
        return QVariant(int_);
    case vdkBoolean:
        return QVariant(int_ != 0);
    case vdkChar:
        return QVariant(str_.isEmpty() ? QChar() : str_.at(0));
    case vdkFloat:
        return QVariant(float_);
    case vdkString:
        return QVariant(str_);
    case vdkCurrency:
        return QVariant::fromValue(TRangeCurrency{int_});
    case vdkOther:
        break;
    }
    return QVariant();
}

void TVarDataValue::Set(const QVariant &value)
{
    int_ = 0;
    float_ = 0;
    str_.clear();
    const int id = value.metaType().id();
    if (cacheranges_cpp::isIntegerType(id)) {
        kind_ = vdkInteger;
        int_ = value.toLongLong();
    } else if (id == QMetaType::Bool) {
        kind_ = vdkBoolean;
        int_ = value.toBool() ? 1 : 0;
    } else if (id == QMetaType::QChar || id == QMetaType::Char || id == QMetaType::SChar || id == QMetaType::UChar) {
        kind_ = vdkChar;
        str_ = value.toString().left(1);
    } else if (id == QMetaType::Double || id == QMetaType::Float) {
        kind_ = vdkFloat;
        float_ = value.toDouble();
    } else if (id == QMetaType::QString) {
        kind_ = vdkString;
        str_ = value.toString();
    } else if (value.canConvert<TRangeCurrency>() && id == qMetaTypeId<TRangeCurrency>()) {
        kind_ = vdkCurrency;
        int_ = value.value<TRangeCurrency>().Scaled;
    } else {
        kind_ = vdkOther;
    }
}

int CompareRangeValues(const TVarDataValue &a, const TVarDataValue &b)
{
    if (a.Kind() != b.Kind())
        throw ERangesException(QStringLiteral("Ranges.compareVars(): cannot compare vars of different types"));
    switch (a.Kind()) {
    case vdkInteger:
    case vdkBoolean:
    case vdkCurrency:
        return cacheranges_cpp::compareNumbers(a.IntValue(), b.IntValue());
    case vdkFloat:
        return cacheranges_cpp::compareNumbers(a.FloatValue(), b.FloatValue());
    case vdkChar:
    case vdkString: {
        const int c = AnsiCompareText(a.StrValue(), b.StrValue());
        return c == 0 ? 1 : (c > 0 ? 2 : 3);
    }
    default:
        return 0;
    }
}

const TVarDataValue &RangeMin(const TVarDataValue &a, const TVarDataValue &b)
{
    return CompareRangeValues(a, b) == 3 ? a : b;
}

const TVarDataValue &RangeMax(const TVarDataValue &a, const TVarDataValue &b)
{
    return CompareRangeValues(a, b) == 2 ? a : b;
}

// ---------------------------------------------------------- TRangeCondition

bool TRangeCondition::Contains(const TVarDataValue &value) const
{
    const int lo = CompareRangeValues(Low, value);
    const int hi = CompareRangeValues(value, High);
    return (lo == 1 || lo == 3) && (hi == 1 || hi == 3);
}

bool TRangeCondition::Contains(const QVariant &value) const
{
    TVarDataValue v;
    v.Set(value);
    return Contains(v);
}

// --------------------------------------------------------------- TDataRange

TDataRange::TDataRange(const QStringList &keyFields, const QVariantList &lowValues, const QVariantList &highValues)
{
    TDataRangeList::CheckArrays(keyFields, lowValues, highValues);
    for (int i = 0; i < lowValues.size(); ++i) {
        auto c = std::make_unique<TRangeCondition>();
        c->FieldName = keyFields.at(i);
        c->Low.Set(lowValues.at(i));
        c->High.Set(highValues.at(i));
        conditions_.push_back(std::move(c));
    }
}

bool TDataRange::MatchesKeys(const QStringList &keyFields, int count) const
{
    if (Count() > count || Count() > keyFields.size())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Condition(i).FieldName.compare(keyFields.at(i), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

bool TDataRange::CanMerge(const TDataRange &other) const
{
    if (Count() != 1 || other.Count() != 1)
        return false;
    const TRangeCondition &mine = Condition(0);
    const TRangeCondition &theirs = other.Condition(0);
    if (mine.FieldName.compare(theirs.FieldName, Qt::CaseInsensitive) != 0)
        return false;
    if (mine.Low.Kind() != theirs.Low.Kind() || mine.High.Kind() != theirs.High.Kind())
        return false; // different kinds never merge (and never raise here)
    if (mine.Contains(theirs.Low) || mine.Contains(theirs.High))
        return true;
    if (mine.Low.Kind() == vdkInteger && mine.High.Kind() == vdkInteger)
        return mine.High.IntValue() + 1 == theirs.Low.IntValue() || mine.Low.IntValue() == theirs.High.IntValue() + 1;
    return false;
}

bool TDataRange::Merge(const TDataRange &other)
{
    if (!CanMerge(other))
        return false;
    TRangeCondition &mine = Condition(0);
    const TRangeCondition &theirs = other.Condition(0);
    const TVarDataValue high = RangeMax(theirs.High, mine.High);
    const TVarDataValue low = RangeMin(theirs.Low, mine.Low);
    mine.High = high;
    mine.Low = low;
    return true;
}

// ----------------------------------------------------------- TDataRangeList

TDataRangeList::TDataRangeList(QObject *owner) : TComponent(owner) {}

TDataRangeList::~TDataRangeList() = default;

void TDataRangeList::CheckArrays(const QStringList &keyFields, const QVariantList &lowValues,
                                 const QVariantList &highValues)
{
    if (lowValues.size() != highValues.size())
        throw ERangesException(
            QStringLiteral("TDataRangeList.Add: different dimension of arrays MinValues and MaxValues"));
    if (keyFields.size() < lowValues.size())
        throw ERangesException(QStringLiteral("TDataRangeList.Add: KeyFields count equal of KeyValues array"));
}

void TDataRangeList::AddRange(const QStringList &keyFields, const QVariantList &lowValues,
                              const QVariantList &highValues)
{
    auto range = std::make_unique<TDataRange>(keyFields, lowValues, highValues);
    // Merge on a copy first, so that an error leaves the list as it was.
    std::vector<size_t> merged;
    for (size_t i = ranges_.size(); i-- > 0;)
        if (range->Merge(*ranges_[i]))
            merged.push_back(i); // descending order
    for (size_t i : merged)
        ranges_.erase(ranges_.begin() + qsizetype(i));
    ranges_.push_back(std::move(range));
}

bool TDataRangeList::FindInRanges(const QStringList &keyFields, const QVariantList &lowValues,
                                  const QVariantList &highValues) const
{
    CheckArrays(keyFields, lowValues, highValues);
    for (const auto &range : ranges_) {
        if (!range->MatchesKeys(keyFields, int(lowValues.size())))
            continue;
        bool holds = true;
        for (int i = 0; i < range->Count() && holds; ++i) {
            const TRangeCondition &c = range->Condition(i);
            TVarDataValue lo, hi;
            lo.Set(lowValues.at(i));
            hi.Set(highValues.at(i));
            if (lo.Kind() != c.Low.Kind() || hi.Kind() != c.Low.Kind())
                holds = false; // a bound of another kind is not inside
            else
                holds = c.Contains(lo) && c.Contains(hi);
        }
        if (holds)
            return true;
    }
    return false;
}
