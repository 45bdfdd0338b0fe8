#pragma once
// The key ranges a cache has already loaded from the server.  A cache that
// loads rows on demand by key ranges records each loaded range here, so a
// later request inside a loaded range is answered from memory.  Ranges on
// one key field merge when they overlap or (integer keys) touch; ranges on
// several key fields are kept as they are.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

ORV_DECLARE_EXCEPTION(ERangesException, Exception);

// The kind of a stored constant.  Integers of any width are kept as 64-bit
// integers; currency values are 64-bit fixed point with four decimals.
enum TVarDataKind { vdkUnassigned, vdkInteger, vdkBoolean, vdkChar, vdkFloat, vdkString, vdkCurrency, vdkOther };

// A currency constant: the value times 10,000.
struct TRangeCurrency {
    qint64 Scaled = 0;
};
Q_DECLARE_METATYPE(TRangeCurrency)

class TVarDataValue
{
public:
    TVarDataKind Kind() const { return kind_; }
    bool Assigned() const { return kind_ != vdkUnassigned; }
    // The stored constant; "Unassigned range VarDataValue" when never set.
    QVariant Get() const;
    // Integers (int, unsigned, 64-bit), Boolean, QChar, double/float,
    // QString, TRangeCurrency; any other type is kept as its kind alone.
    void Set(const QVariant &value);

    qint64 IntValue() const { return int_; }
    double FloatValue() const { return float_; }
    const QString &StrValue() const { return str_; }

private:
    TVarDataKind kind_ = vdkUnassigned;
    qint64 int_ = 0;
    double float_ = 0;
    QString str_;
};

// 1 equal, 2 a greater, 3 a less, 0 not comparable.  Values of different
// kinds raise ERangesException.
int CompareRangeValues(const TVarDataValue &a, const TVarDataValue &b);
const TVarDataValue &RangeMin(const TVarDataValue &a, const TVarDataValue &b);
const TVarDataValue &RangeMax(const TVarDataValue &a, const TVarDataValue &b);

class TRangeCondition
{
public:
    QString FieldName;
    TVarDataValue Low, High;

    // Low <= value <= High (value stored as a TVarDataValue of its kind).
    bool Contains(const TVarDataValue &value) const;
    bool Contains(const QVariant &value) const;
    QVariant GetLow() const { return Low.Get(); }
    QVariant GetHigh() const { return High.Get(); }
    void SetLow(const QVariant &v) { Low.Set(v); }
    void SetHigh(const QVariant &v) { High.Set(v); }
};

class TDataRange
{
public:
    // One condition per array position i, named keyFields[i].  The arrays
    // are checked first (see TDataRangeList).
    TDataRange(const QStringList &keyFields, const QVariantList &lowValues, const QVariantList &highValues);

    int Count() const { return int(conditions_.size()); }
    TRangeCondition &Condition(int i) { return *conditions_[size_t(i)]; }
    const TRangeCondition &Condition(int i) const { return *conditions_[size_t(i)]; }

    // No more conditions than count, and the conditions' names equal the
    // first key field names in order (ignoring case).
    bool MatchesKeys(const QStringList &keyFields, int count) const;
    bool CanMerge(const TDataRange &other) const;
    // Widens this range by other when they can merge.
    bool Merge(const TDataRange &other);

private:
    std::vector<std::unique_ptr<TRangeCondition>> conditions_;
};

class TDataRangeList : public TComponent
{
    Q_OBJECT
public:
    explicit TDataRangeList(QObject *owner = nullptr);
    ~TDataRangeList() override;

    int Count() const { return int(ranges_.size()); }
    TDataRange *Items(int index) const { return ranges_[size_t(index)].get(); }
    void Clear() { ranges_.clear(); }

    // Records a loaded range, merging every recorded range it can merge
    // with (visited from the last to the first) into it.  A failed call
    // leaves the list unchanged.
    void AddRange(const QStringList &keyFields, const QVariantList &lowValues, const QVariantList &highValues);
    // True when one recorded range holds both bounds.
    bool FindInRanges(const QStringList &keyFields, const QVariantList &lowValues,
                      const QVariantList &highValues) const;

    // The arrays must have equal lengths and keyFields at least as many
    // names; ERangesException otherwise.
    static void CheckArrays(const QStringList &keyFields, const QVariantList &lowValues,
                            const QVariantList &highValues);

private:
    std::vector<std::unique_ptr<TDataRange>> ranges_;
};
