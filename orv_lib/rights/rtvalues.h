#pragma once
// Typed values of access rights.
//
// Every right of a rights schema holds one value behind IRTValue: a Boolean
// switch, an access level (one byte), a number, a text, a date, a row id of
// a lookup table, or, in the global profile, a per-computer restriction
// (TRTCompListVal).  A value knows its stored bytes (Data: what a profile
// keeps for the right), orders itself against another value (Compare:
// positive when it is above the other, used to lower a value to a limit)
// and tells the profile that made it about each change.
//
// Value classes are described by TRTValueClass objects (the class
// reference of a value): a name, a parent and a factory.  The classes of
// this file have their descriptors; a domain class derives from one of them
// with a descriptor of its own (an enumeration with another MaxValue keeps
// the one-byte stored form).

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

// The exception of the rights model.
ORV_DECLARE_EXCEPTION(ERTError, Exception);

// Raises ERTError with the formatted message.
template <typename... Args>
[[noreturn]] void RaiseRightsError(const QString &format, const Args &...args)
{
    throw ERTError(Format(format, args...));
}

class IRTValue;
class IRTItem;
class IRTCompList;
class TRTValue;
using IRTValuePtr = std::shared_ptr<IRTValue>;
using IRTItemPtr = std::shared_ptr<IRTItem>;
using IRTCompListPtr = std::shared_ptr<IRTCompList>;

// ---------------------------------------------------------- value classes

class TRTValueClass
{
public:
    // Makes an object of the class (through the C++ class that implements
    // it) without setting a value.
    using TFactory = std::function<std::shared_ptr<TRTValue>(const TRTValueClass *cls)>;

    // MaxValue below 0 takes the parent's.
    TRTValueClass(const QString &name, const TRTValueClass *parent, TFactory factory, int maxValue = -1);
    TRTValueClass(const TRTValueClass &) = delete;
    TRTValueClass &operator=(const TRTValueClass &) = delete;

    const QString &ClassName() const { return name_; }
    const TRTValueClass *ClassParent() const { return parent_; }
    // The class itself or one of its ancestors is ancestor.
    bool InheritsFrom(const TRTValueClass *ancestor) const;
    // The highest value of an enumeration class (4 for TRTEnumVal); 0 for
    // classes that are no enumerations.
    int MaxValue() const;
    std::shared_ptr<TRTValue> NewInstance() const;

private:
    QString name_;
    const TRTValueClass *parent_;
    TFactory factory_;
    int maxValue_;
};

// ------------------------------------------------------------------ values

class IRTValue
{
public:
    virtual ~IRTValue() = default;

    virtual bool AsBoolean() const = 0;
    virtual void SetAsBoolean(bool value) = 0;
    virtual quint8 AsEnum() const = 0;
    virtual void SetAsEnum(quint8 value) = 0;
    virtual qint32 AsInteger() const = 0;
    virtual void SetAsInteger(qint32 value) = 0;
    virtual QString AsString() const = 0;
    virtual void SetAsString(const QString &value) = 0;
    virtual TDateTime AsDateTime() const = 0;
    virtual void SetAsDateTime(TDateTime value) = 0;
    // The stored bytes (format per class).
    virtual QByteArray Data() const = 0;
    virtual void SetData(const QByteArray &data) = 0;
    // Copies the stored bytes of a value of exactly the same class.
    virtual void Assign(const IRTValue &source) = 0;
    // Same class and same stored bytes.
    virtual bool Equals(const IRTValue &other) const = 0;
    // Negative, zero or positive as this value is below, equal to or above
    // the other.
    virtual int Compare(const IRTValue &other) const = 0;
    virtual const TRTValueClass *ValueClass() const = 0;
    virtual bool IsNull() const = 0;
    // The value was set in the profile it came from (not inherited).
    virtual bool IsOwn() const = 0;
    // Tree-order position of the right in its schema.
    virtual int Position() const = 0;
};

class TRTValue : public IRTValue, public std::enable_shared_from_this<TRTValue>
{
public:
    using TOnChange = std::function<void(const IRTValuePtr &value, int position)>;

    ~TRTValue() override;

    // An object of the class whose stored bytes are data (an invalid text
    // raises as SetData does), with its own flag, position and change
    // handler.
    static IRTValuePtr Init(const TRTValueClass *valueClass, const QByteArray &data, bool isOwn, int position,
                            const TOnChange &onChange);

    // Typed forms: ERTError "Function is not supported in class "<name>""
    // except for the class's own pair.
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    quint8 AsEnum() const override;
    void SetAsEnum(quint8 value) override;
    qint32 AsInteger() const override;
    void SetAsInteger(qint32 value) override;
    QString AsString() const override;
    void SetAsString(const QString &value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    void Assign(const IRTValue &source) override;

    bool Equals(const IRTValue &other) const override;
    const TRTValueClass *ValueClass() const override { return class_; }
    bool IsNull() const override;
    bool IsOwn() const override { return own_; }
    int Position() const override { return position_; }

    QString ClassName() const { return class_->ClassName(); }
    // Calls the change handler, when one is set, with this value.
    void Changed();

protected:
    explicit TRTValue(const TRTValueClass *cls) : class_(cls) {}
    [[noreturn]] void NotSupported() const;
    // ERTError "Invald value "<text>" for class "<name>"".
    [[noreturn]] void InvalidData(const QByteArray &data) const;

private:
    const TRTValueClass *class_;
    TOnChange onChange_;
    int position_ = 0;
    bool own_ = false;
};

class TRTBoolVal : public TRTValue
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTBoolVal> Create(bool value);
    static std::shared_ptr<TRTBoolVal> Create(const TRTValueClass *cls, bool value);
    // The factory of descriptors of derived classes.
    static std::shared_ptr<TRTValue> Make(const TRTValueClass *cls);

    bool AsBoolean() const override { return value_; }
    void SetAsBoolean(bool value) override;
    // One byte, 0 or 1.
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    int Compare(const IRTValue &other) const override;

protected:
    using TRTValue::TRTValue;

private:
    bool value_ = false;
};

// An access level: 0 no access, 1 view, 2 change, 3 create and change,
// 4 create, change and delete.
class TRTEnumVal : public TRTValue
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTEnumVal> Create(quint8 value);
    // A value of a class derived from TRTEnumVal.
    static std::shared_ptr<TRTEnumVal> Create(const TRTValueClass *cls, quint8 value);
    // The factory of descriptors of derived enumeration classes.
    static std::shared_ptr<TRTValue> Make(const TRTValueClass *cls);
    static int MaxValue() { return 4; }

    quint8 AsEnum() const override { return value_; }
    void SetAsEnum(quint8 value) override;
    // One byte, any value (not checked against MaxValue).
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    int Compare(const IRTValue &other) const override;

protected:
    using TRTValue::TRTValue;

private:
    quint8 value_ = 0;
};

class TRTIntVal : public TRTValue
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTIntVal> Create(qint32 value);
    static std::shared_ptr<TRTValue> Make(const TRTValueClass *cls);

    qint32 AsInteger() const override { return value_; }
    void SetAsInteger(qint32 value) override;
    // Four bytes, little-endian.
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    // The difference, kept within the 32-bit range (its sign is always
    // right).
    int Compare(const IRTValue &other) const override;

protected:
    using TRTValue::TRTValue;

private:
    qint32 value_ = 0;
};

// A row id of the lookup table registered for the class.
class TRTDBLookID : public TRTIntVal
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTDBLookID> Create(qint32 value);
    static std::shared_ptr<TRTDBLookID> Create(const TRTValueClass *cls, qint32 value);
    // The factory of descriptors of derived lookup classes.
    static std::shared_ptr<TRTValue> Make(const TRTValueClass *cls);
    // Always 2147483647: a row id is never below a limit.
    int Compare(const IRTValue &other) const override;

protected:
    using TRTIntVal::TRTIntVal;
};

class TRTStrVal : public TRTValue
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTStrVal> Create(const QString &value);

    QString AsString() const override { return value_; }
    void SetAsString(const QString &value) override;
    // The text in Windows-1251.
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    // Case-sensitive ordinal comparison of the stored texts.
    int Compare(const IRTValue &other) const override;

protected:
    using TRTValue::TRTValue;

private:
    QString value_;
};

class TRTDateTimeVal : public TRTValue
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTDateTimeVal> Create(TDateTime value);

    TDateTime AsDateTime() const override { return value_; }
    void SetAsDateTime(TDateTime value) override;
    // Eight bytes: the IEEE double, little-endian.
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    // 1, 0 or -1.
    int Compare(const IRTValue &other) const override;

protected:
    using TRTValue::TRTValue;

private:
    TDateTime value_ = 0;
};

// No value: a group or an unknown right.
class TRTNULLVal : public TRTValue
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTNULLVal> Create();

    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    int Compare(const IRTValue &other) const override;

protected:
    using TRTValue::TRTValue;
};

// ------------------------------------------------------- computer lists

// The per-computer restriction of a right in the global profile: the
// computers allowed the full right (entries, each an 8-digit hexadecimal
// computer code followed by the computer's name) and the limit that holds
// on every other computer.
class IRTCompList
{
public:
    virtual ~IRTCompList() = default;
    // No entries, or an entry that is the current computer's key.
    virtual bool IsUnrestricted() const = 0;
    virtual QString GetNames() const = 0;
    // Rebuilds the entries from two comma texts of equal length; a code
    // must be 8 hexadecimal digits.
    virtual void SetEntries(const QString &codes, const QString &names) = 0;
    virtual void GetEntries(QString &codes, QString &names) const = 0;
    virtual bool IsEmpty() const = 0;
    // The limit as a value of the item's class (the item's default when no
    // limit was set); changing it changes this value.
    virtual IRTValuePtr GetLimit() = 0;
    virtual IRTItemPtr GetItem() const = 0;
    virtual void SetItem(const IRTItemPtr &item) = 0;
};

class TRTCompListVal : public TRTValue, public IRTCompList
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTCompListVal> Create();

    // The entries' comma text; when a limit is set, byte 1 and the limit's
    // stored bytes follow (also when there are no entries).
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    // Always 2147483647.
    int Compare(const IRTValue &other) const override;

    bool IsUnrestricted() const override;
    QString GetNames() const override;
    void SetEntries(const QString &codes, const QString &names) override;
    void GetEntries(QString &codes, QString &names) const override;
    bool IsEmpty() const override { return entries_.isEmpty(); }
    IRTValuePtr GetLimit() override;
    IRTItemPtr GetItem() const override { return item_; }
    void SetItem(const IRTItemPtr &item) override { item_ = item; }

    QByteArray LimitData() const { return limit_; }

protected:
    using TRTValue::TRTValue;

private:
    QString entries_;
    QByteArray limit_;
    IRTItemPtr item_;
};

// The composite side of a value; null when the value is of another class.
IRTCompListPtr AsCompList(const IRTValuePtr &value);

// The code of a computer in composite entries: the CRC-32 of its
// upper-cased name (Windows-1251) in 8 upper-case hexadecimal digits.
QString RTComputerCode(const QString &computerName);
// The key of the current computer: its code followed by its upper-cased
// name (the host identity of orvwin::LocalComputerName).
QString RTCurrentComputerKey();

// ------------------------------------------------------------ lookup tables

// The lookup table behind a class derived from TRTDBLookID.  Registering a
// class again replaces its table; asking for a class never registered
// raises the string list's "List index out of bounds (-1)".
void SetLookupTable(const TRTValueClass *valueClass, const QString &tableName);
QString GetLookupTable(const TRTValueClass *valueClass);

// Frees the lookup-table registry (the end of the rights unit).
void FinalizeRightsLookupTables();
