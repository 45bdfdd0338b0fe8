/*
 * Builds typed right values, converts them to and from their stored bytes, and keeps the
 * per-computer lists and the table names of lookup classes. A descriptor's factory makes an empty
 * object, Create or Init fills it, and from then on a setter or SetData stores a differing value
 * first and calls Changed afterwards. Only Init attaches a change handler, so values from Create
 * change silently. Classes are compared by descriptor address, which is why each ClassType returns
 * one static object. Typed accessors that a class does not override raise ERTError, and so does
 * Compare when the other value is of an unsuitable kind.
 */
#include "rtvalues.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/identity.h"
#include "orv_lib/rights/rttree.h"

#include <QtCore/QMap>
#include <QtCore/QtEndian>

#include <cstring>
#include <limits>

namespace rtvalues_cpp {

const char *const kNotSupported = "Function is not supported in class \"%s\"";
const char *const kInvalidValue = "Invald value \"%s\" for class \"%s\"";
const char kLimitSeparator = '\x01';

// The value constructors are protected, so the local Made type opens one up for std::make_shared.
// The object must live in a shared_ptr because Changed calls shared_from_this.
template <typename T>
std::shared_ptr<TRTValue> makeOf(const TRTValueClass *cls)
{
    struct Made : T {
        explicit Made(const TRTValueClass *c) : T(c) {}
    };
    return std::make_shared<Made>(cls);
}

// The cast is unchecked: the factory of cls must really make a T or a class derived from it, as a
// derived descriptor does when it is given T's Make.
template <typename T>
std::shared_ptr<T> createOf(const TRTValueClass *cls)
{
    return std::static_pointer_cast<T>(cls->NewInstance());
}

// Returns a reference to the pointer itself, so callers can create the map on first use and set it
// back to null after deleting it.
QMap<QString, QString> *&lookupTables()
{
    static QMap<QString, QString> *tables = nullptr;
    return tables;
}

// Bitwise CRC-32 in the reflected form, low bit first. Empty input gives 0, since the start value
// is simply inverted again.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        // The mask 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

} // namespace rtvalues_cpp

// ---------------------------------------------------------- value classes

TRTValueClass::TRTValueClass(const QString &name, const TRTValueClass *parent, TFactory factory, int maxValue)
    : name_(name), parent_(parent), factory_(std::move(factory)), maxValue_(maxValue)
{
}

// Walks up the parent links starting at the class itself. A null ancestor gives false, because the
// loop ends before null is ever compared.
bool TRTValueClass::InheritsFrom(const TRTValueClass *ancestor) const
{
    for (const TRTValueClass *c = this; c; c = c->parent_)
        if (c == ancestor)
            return true;
    return false;
}

// The nearest class with a maximum of 0 or more decides. A class derived from TRTEnumVal without
// its own maximum gets 4; TRTDBLookID and its parent TRTIntVal set none, so the result is 0.
int TRTValueClass::MaxValue() const
{
    for (const TRTValueClass *c = this; c; c = c->parent_)
        if (c->maxValue_ >= 0)
            return c->maxValue_;
    return 0;
}

// Passes this descriptor, not the one the factory was written for, so a derived class reusing its
// parent's Make still reports its own class. The object keeps the bare pointer, so the descriptor
// must outlive it.
std::shared_ptr<TRTValue> TRTValueClass::NewInstance() const { return factory_(this); }

// ------------------------------------------------------------------ TRTValue

TRTValue::~TRTValue() = default;

IRTValuePtr TRTValue::Init(const TRTValueClass *valueClass, const QByteArray &data, bool isOwn, int position,
                           const TOnChange &onChange)
{
    if (!valueClass)
        valueClass = TRTNULLVal::ClassType();
    std::shared_ptr<TRTValue> v = valueClass->NewInstance();
    // The bytes are loaded before the handler is attached, so filling a new value does not report
    // a change to the profile.
    v->SetData(data);
    v->onChange_ = onChange;
    v->position_ = position;
    v->own_ = isOwn;
    return v;
}

void TRTValue::NotSupported() const { RaiseRightsError(QLatin1String(rtvalues_cpp::kNotSupported), ClassName()); }

void TRTValue::InvalidData(const QByteArray &data) const
{
    RaiseRightsError(QLatin1String(rtvalues_cpp::kInvalidValue), Cp1251::decode(data), ClassName());
}

bool TRTValue::AsBoolean() const { NotSupported(); }
void TRTValue::SetAsBoolean(bool) { NotSupported(); }
quint8 TRTValue::AsEnum() const { NotSupported(); }
void TRTValue::SetAsEnum(quint8) { NotSupported(); }
qint32 TRTValue::AsInteger() const { NotSupported(); }
void TRTValue::SetAsInteger(qint32) { NotSupported(); }
QString TRTValue::AsString() const { NotSupported(); }
void TRTValue::SetAsString(const QString &) { NotSupported(); }
TDateTime TRTValue::AsDateTime() const { NotSupported(); }
void TRTValue::SetAsDateTime(TDateTime) { NotSupported(); }

// Classes must match exactly; a derived class is refused even though its bytes may have the same
// form. The copy goes through SetData, so the handler runs only when the bytes differ.
void TRTValue::Assign(const IRTValue &source)
{
    if (source.ValueClass() != class_)
        RaiseRightsError(QStringLiteral("Can not assign value of \"%s\" class from value \"%s\" class"), ClassName(),
                         source.ValueClass()->ClassName());
    SetData(source.Data());
}

bool TRTValue::Equals(const IRTValue &other) const
{
    if (other.ValueClass() != class_)
        return false;
    // Must come before the byte comparison, because Data of a null value raises.
    if (IsNull())
        return true; // two null values hold nothing and are alike
    return Data() == other.Data();
}

bool TRTValue::IsNull() const { return class_ == TRTNULLVal::ClassType(); }

// Callers store the new state first, so a handler that reads Data here already sees it.
void TRTValue::Changed()
{
    if (onChange_)
        onChange_(shared_from_this(), position_);
}

// ---------------------------------------------------------------- Boolean

const TRTValueClass *TRTBoolVal::ClassType()
{
    static const TRTValueClass cls(QStringLiteral("TRTBoolVal"), nullptr, &TRTBoolVal::Make);
    return &cls;
}

std::shared_ptr<TRTValue> TRTBoolVal::Make(const TRTValueClass *cls) { return rtvalues_cpp::makeOf<TRTBoolVal>(cls); }

std::shared_ptr<TRTBoolVal> TRTBoolVal::Create(bool value) { return Create(ClassType(), value); }

std::shared_ptr<TRTBoolVal> TRTBoolVal::Create(const TRTValueClass *cls, bool value)
{
    auto v = rtvalues_cpp::createOf<TRTBoolVal>(cls);
    v->value_ = value;
    return v;
}

void TRTBoolVal::SetAsBoolean(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    Changed();
}

QByteArray TRTBoolVal::Data() const { return QByteArray(1, value_ ? '\x01' : '\x00'); }

// Accepts exactly one byte, 0 or 1. Bad data raises before value_ is touched, so the old value
// stays and no change is reported.
void TRTBoolVal::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    if (data.size() != 1 || quint8(data[0]) > 1)
        InvalidData(data);
    value_ = data[0] == '\x01';
    Changed();
}

int TRTBoolVal::Compare(const IRTValue &other) const { return (int(value_) - int(other.AsBoolean())); }

// ------------------------------------------------------------ enumeration

const TRTValueClass *TRTEnumVal::ClassType()
{
    // The 4 is the maximum that derived enumerations inherit through TRTValueClass::MaxValue
    // unless they give their own.
    static const TRTValueClass cls(QStringLiteral("TRTEnumVal"), nullptr, &TRTEnumVal::Make, 4);
    return &cls;
}

std::shared_ptr<TRTValue> TRTEnumVal::Make(const TRTValueClass *cls) { return rtvalues_cpp::makeOf<TRTEnumVal>(cls); }

std::shared_ptr<TRTEnumVal> TRTEnumVal::Create(quint8 value) { return Create(ClassType(), value); }

std::shared_ptr<TRTEnumVal> TRTEnumVal::Create(const TRTValueClass *cls, quint8 value)
{
    auto v = rtvalues_cpp::createOf<TRTEnumVal>(cls);
    v->value_ = value;
    return v;
}

void TRTEnumVal::SetAsEnum(quint8 value)
{
    if (value == value_)
        return;
    value_ = value;
    Changed();
}

QByteArray TRTEnumVal::Data() const { return QByteArray(1, char(value_)); }

void TRTEnumVal::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    if (data.size() != 1)
        InvalidData(data);
    // Read as unsigned, so a stored byte of 200 stays 200 and does not turn negative in Compare.
    value_ = quint8(data[0]);
    Changed();
}

int TRTEnumVal::Compare(const IRTValue &other) const { return int(value_) - int(other.AsEnum()); }

// ---------------------------------------------------------------- integer

const TRTValueClass *TRTIntVal::ClassType()
{
    static const TRTValueClass cls(QStringLiteral("TRTIntVal"), nullptr, &TRTIntVal::Make);
    return &cls;
}

std::shared_ptr<TRTValue> TRTIntVal::Make(const TRTValueClass *cls) { return rtvalues_cpp::makeOf<TRTIntVal>(cls); }

std::shared_ptr<TRTIntVal> TRTIntVal::Create(qint32 value)
{
    auto v = rtvalues_cpp::createOf<TRTIntVal>(ClassType());
    v->value_ = value;
    return v;
}

void TRTIntVal::SetAsInteger(qint32 value)
{
    if (value == value_)
        return;
    value_ = value;
    Changed();
}

QByteArray TRTIntVal::Data() const
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(value_, b.data());
    return b;
}

// Needs exactly four bytes, lowest first: 01 02 00 00 becomes 1 + 2 * 256 = 513. Any other length
// raises and keeps the old number.
void TRTIntVal::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    if (data.size() != 4)
        InvalidData(data);
    value_ = qFromLittleEndian<qint32>(data.constData());
    Changed();
}

int TRTIntVal::Compare(const IRTValue &other) const
{
    // A plain 32-bit difference overflows at the limits (2147483647 against
    // -1 would come out negative and a limit would not hold).
    const qint64 d = qint64(value_) - qint64(other.AsInteger());
    // 2147483647 against -1 gives 2147483648, which is cut to 2147483647; the cast to int then
    // cannot flip the sign.
    return int(qBound(qint64(std::numeric_limits<int>::min()), d, qint64(std::numeric_limits<int>::max())));
}

// ------------------------------------------------------------- lookup id

const TRTValueClass *TRTDBLookID::ClassType()
{
    // Asking for the parent here builds TRTIntVal's descriptor first, so the parent link is valid
    // from the start.
    static const TRTValueClass cls(QStringLiteral("TRTDBLookID"), TRTIntVal::ClassType(), &TRTDBLookID::Make);
    return &cls;
}

std::shared_ptr<TRTValue> TRTDBLookID::Make(const TRTValueClass *cls)
{
    return rtvalues_cpp::makeOf<TRTDBLookID>(cls);
}

std::shared_ptr<TRTDBLookID> TRTDBLookID::Create(qint32 value) { return Create(ClassType(), value); }

std::shared_ptr<TRTDBLookID> TRTDBLookID::Create(const TRTValueClass *cls, qint32 value)
{
    auto v = rtvalues_cpp::createOf<TRTDBLookID>(cls);
    // The number is private to TRTIntVal, so it is passed in as that class's stored bytes. No
    // handler exists yet, so nothing is reported.
    v->SetData(TRTIntVal::Create(value)->Data());
    return v;
}

int TRTDBLookID::Compare(const IRTValue &) const { return 2147483647; }

// ------------------------------------------------------------------- text

const TRTValueClass *TRTStrVal::ClassType()
{
    static const TRTValueClass cls(QStringLiteral("TRTStrVal"), nullptr, rtvalues_cpp::makeOf<TRTStrVal>);
    return &cls;
}

std::shared_ptr<TRTStrVal> TRTStrVal::Create(const QString &value)
{
    auto v = rtvalues_cpp::createOf<TRTStrVal>(ClassType());
    v->value_ = value;
    return v;
}

void TRTStrVal::SetAsString(const QString &value)
{
    if (value == value_)
        return;
    value_ = value;
    Changed();
}

QByteArray TRTStrVal::Data() const { return Cp1251::encode(value_); }

void TRTStrVal::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    value_ = Cp1251::decode(data);
    Changed();
}

// Compares encoded bytes as unsigned numbers, so Cyrillic letters, stored above 127, sort after
// Latin ones. When one text begins the other, the length decides: "ab" against "abc" gives -1.
int TRTStrVal::Compare(const IRTValue &other) const
{
    const QByteArray a = Data(), b = Cp1251::encode(other.AsString());
    const int n = int(qMin(a.size(), b.size()));
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int(quint8(a[i])) - int(quint8(b[i]));
    return int(a.size() - b.size());
}

// -------------------------------------------------------------- date-time

const TRTValueClass *TRTDateTimeVal::ClassType()
{
    static const TRTValueClass cls(QStringLiteral("TRTDateTimeVal"), nullptr, rtvalues_cpp::makeOf<TRTDateTimeVal>);
    return &cls;
}

std::shared_ptr<TRTDateTimeVal> TRTDateTimeVal::Create(TDateTime value)
{
    auto v = rtvalues_cpp::createOf<TRTDateTimeVal>(ClassType());
    v->value_ = value;
    return v;
}

void TRTDateTimeVal::SetAsDateTime(TDateTime value)
{
    // A value neither below nor above the current one counts as unchanged; this also drops a NaN.
    if (!(value < value_ || value > value_))
        return;
    value_ = value;
    Changed();
}

QByteArray TRTDateTimeVal::Data() const
{
    QByteArray b(8, '\0');
    qToLittleEndian<double>(value_, b.data());
    return b;
}

void TRTDateTimeVal::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    if (data.size() != 8)
        InvalidData(data);
    value_ = qFromLittleEndian<double>(data.constData());
    Changed();
}

int TRTDateTimeVal::Compare(const IRTValue &other) const
{
    const double d = value_ - other.AsDateTime();
    // Only the sign is returned: a cast of the difference to int would turn half a day, 0.5, into
    // 0 and make the two dates look equal.
    return d > 0 ? 1 : d == 0 ? 0 : -1;
}

// ------------------------------------------------------------------- null

const TRTValueClass *TRTNULLVal::ClassType()
{
    static const TRTValueClass cls(QStringLiteral("TRTNULLVal"), nullptr, rtvalues_cpp::makeOf<TRTNULLVal>);
    return &cls;
}

std::shared_ptr<TRTNULLVal> TRTNULLVal::Create() { return rtvalues_cpp::createOf<TRTNULLVal>(ClassType()); }

QByteArray TRTNULLVal::Data() const { NotSupported(); }
void TRTNULLVal::SetData(const QByteArray &) { NotSupported(); }
int TRTNULLVal::Compare(const IRTValue &) const { NotSupported(); }

// --------------------------------------------------------- computer lists

const TRTValueClass *TRTCompListVal::ClassType()
{
    static const TRTValueClass cls(QStringLiteral("TRTCompListVal"), nullptr, rtvalues_cpp::makeOf<TRTCompListVal>);
    return &cls;
}

std::shared_ptr<TRTCompListVal> TRTCompListVal::Create() { return rtvalues_cpp::createOf<TRTCompListVal>(ClassType()); }

// An empty limit_ means that no limit is set, and then the separator is left out as well.
QByteArray TRTCompListVal::Data() const
{
    QByteArray d = Cp1251::encode(entries_);
    if (!limit_.isEmpty()) {
        d += rtvalues_cpp::kLimitSeparator;
        d += limit_;
    }
    return d;
}

void TRTCompListVal::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    // Only the first separator splits the data, because the limit may hold the same byte. With no
    // entries and a Boolean limit of true the data is 01 01: the first byte separates, the second
    // is the limit.
    const qsizetype sep = data.indexOf(rtvalues_cpp::kLimitSeparator);
    if (sep < 0) {
        entries_ = Cp1251::decode(data);
        limit_.clear();
    } else {
        entries_ = Cp1251::decode(data.left(sep));
        limit_ = data.mid(sep + 1);
    }
    Changed();
}

int TRTCompListVal::Compare(const IRTValue &) const { return 2147483647; }

// Looks at the entries only; a limit without entries still counts as unrestricted. The key is
// matched whole, code and name together.
bool TRTCompListVal::IsUnrestricted() const
{
    return IsEmpty() || CommaTextToList(entries_).contains(RTCurrentComputerKey());
}

QString TRTCompListVal::GetNames() const
{
    TStringList out;
    for (const QString &e : CommaTextToList(entries_))
        out.Add(e.mid(8));
    return out.CommaText();
}

// Codes "0000000A,0000000B" with names "PC1,PC2" become the entries 0000000APC1 and 0000000BPC2.
// All pairs are checked before entries_ is replaced, so a failure leaves the list as it was. The
// limit is not touched.
void TRTCompListVal::SetEntries(const QString &codes, const QString &names)
{
    const QStringList c = CommaTextToList(codes), n = CommaTextToList(names);
    if (c.size() != n.size())
        throw EStringListError(Format(QStringLiteral("List index out of bounds (%d)"), int(qMin(c.size(), n.size()))));
    TStringList entries;
    for (qsizetype i = 0; i < n.size(); ++i) {
        for (const QChar ch : c[i])
            if (!rtvalues_cpp::isHexDigit(ch))
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ch));
        // The entries are split after 8 characters: a code of another
        // length would run into the name.
        if (c[i].size() != 8)
            InvalidData(Cp1251::encode(c[i]));
        entries.Add(c[i] + n[i]);
    }
    const QString text = entries.CommaText();
    if (text == entries_)
        return;
    entries_ = text;
    Changed();
}

// Undoes SetEntries by cutting each entry after its 8 code characters, so both texts keep the same
// order and count.
void TRTCompListVal::GetEntries(QString &codes, QString &names) const
{
    TStringList c, n;
    for (const QString &e : CommaTextToList(entries_)) {
        c.Add(e.left(8));
        n.Add(e.mid(8));
    }
    codes = c.CommaText();
    names = n.CommaText();
}

// Needs SetItem first, since the item supplies the class and the default. Each call returns a
// separate value whose handler writes its bytes back into limit_ and passes the change on to this
// list's own handler. Setting the limit to what it already holds runs no handler, so a default
// stays unset.
IRTValuePtr TRTCompListVal::GetLimit()
{
    if (!item_)
        RaiseRightsError(QStringLiteral("IRTCompList has no item for its limit"));
    const QByteArray data = limit_.isEmpty() ? item_->GetDefault() : limit_;
    // The handler holds this shared pointer, so the list stays alive as long as the returned limit
    // does.
    std::shared_ptr<TRTCompListVal> self = std::static_pointer_cast<TRTCompListVal>(shared_from_this());
    return TRTValue::Init(item_->ValueClass(), data, false, 0, [self](const IRTValuePtr &v, int) {
        self->limit_ = v->Data();
        self->Changed();
    });
}

// The two interfaces are unrelated, so a dynamic cast is needed to cross between them; the result
// shares ownership with the value.
IRTCompListPtr AsCompList(const IRTValuePtr &value) { return std::dynamic_pointer_cast<IRTCompList>(value); }

// Upper-casing first makes the code independent of letter case. The width of 8 keeps leading
// zeros, which the fixed split of the entries relies on.
QString RTComputerCode(const QString &computerName)
{
    return IntToHex(rtvalues_cpp::crc32(Cp1251::encode(computerName.toUpper())), 8).toUpper();
}

QString RTCurrentComputerKey()
{
    const QString name = orvwin::LocalComputerName().toUpper();
    return RTComputerCode(name) + name;
}

// ------------------------------------------------------------ lookup tables

void SetLookupTable(const TRTValueClass *valueClass, const QString &tableName)
{
    auto &tables = rtvalues_cpp::lookupTables();
    if (!tables)
        tables = new QMap<QString, QString>;
    // Keyed by class name, not by descriptor address.
    tables->insert(valueClass->ClassName(), tableName);
}

// Looks up the class's own name only; a table registered for a parent class is not found for a
// derived one.
QString GetLookupTable(const TRTValueClass *valueClass)
{
    const auto *tables = rtvalues_cpp::lookupTables();
    const auto it = tables ? tables->constFind(valueClass->ClassName()) : QMap<QString, QString>::const_iterator();
    // The null test comes first, so the default-made iterator is not compared when there is no
    // registry.
    if (!tables || it == tables->constEnd())
        throw EStringListError(QStringLiteral("List index out of bounds (-1)"));
    return it.value();
}

void FinalizeRightsLookupTables()
{
    delete rtvalues_cpp::lookupTables();
    // Clearing the pointer makes a second call harmless and lets a later SetLookupTable start a
    // new registry.
    rtvalues_cpp::lookupTables() = nullptr;
}
