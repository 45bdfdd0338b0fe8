#pragma once
// Base object types of the framework: interface-implementing objects, owning
// interface wrappers, the coded exception family, class references and the
// class lists (a name-keyed object table with pluggable lookup strategies, a
// class-to-class map and a class-to-object map, each with an iterator).
//
// Interfaces.  An interface is an abstract class with a constant IID.  An
// object says which interfaces it implements through Supports(IID), and
// QueryInterface<I>(obj) combines that answer with the cast.  Interfaces of
// reference-counted objects are held through std::shared_ptr (the last
// reference frees the object); objects without reference counting
// (singletons, factories) hand out plain pointers that never own.
//
// Class references.  A class is represented by a TOrvClassInfo: its name and
// its parent's info.  A class declares its info with ORV_CLASS_INFO inside
// its body and is then referred to as T::ClassInfo().  Class infos register
// themselves in a process-wide table, so that a class written as text (its
// info's address as upper-case hexadecimal digits, see ClassToHexName) reads
// back only to a class that exists.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QUuid>

#include <memory>

using TIID = QUuid;

// The basic interface every object answers to.
inline constexpr TIID IID_IInterface{0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// --------------------------------------------------------------- exceptions

class EOrvException : public Exception
{
public:
    explicit EOrvException(const QString &message = QString(), qint64 code = 0) : Exception(message), Code(code) {}
    QString ClassName() const override { return QStringLiteral("EOrvException"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EOrvException(*this); }

    // The decimal code.
    virtual QString GetCodeText() const;
    // "<Code = N>; message" when the code is not 0, else the message.
    virtual QString GetFullMessage() const;

    qint64 Code = 0;
};

ORV_DECLARE_EXCEPTION(EHashtableException, EOrvException);
ORV_DECLARE_EXCEPTION(EHTableClassListException, EHashtableException);
ORV_DECLARE_EXCEPTION(ESingletonException, EOrvException);
ORV_DECLARE_EXCEPTION(EWinShellExecuteException, EOrvException);

// Raises an exception of class E with a message and a code.
template <class E>
[[noreturn]] void RaiseOrvError(const QString &message, qint64 code = 0)
{
    throw E(message, code);
}

// Formats the message first (Format's specifiers).
template <class E>
[[noreturn]] void RaiseOrvErrorFmt(const QString &format, const QVariantList &args, qint64 code = 0)
{
    throw E(FormatArgs(format, args), code);
}

// The value a singleton's instance variable holds once the singleton has
// been destroyed.
const void *OrvDestroyedMarker();
// Raises ESingletonException with message when condition holds.
void CheckSingleton(bool condition, const QString &message);
// Raises ESingletonException with message when instance is the destroyed
// marker.
void CheckNotDestroyed(const void *instance, const QString &message);

// ------------------------------------------------------ interfaced objects

// Implements interfaces without reference counting: interface pointers
// handed out by such an object never own it.
class TOrvInterfacedWithoutRefCountObject : public TObject
{
public:
    // Whether the object implements the interface iid.
    virtual bool Supports(const TIID &iid) const;
};

// Reference-counted: create with std::make_shared and hand out its
// interfaces as std::shared_ptr.
class TOrvInterfacedObject : public TObject, public std::enable_shared_from_this<TOrvInterfacedObject>
{
public:
    virtual bool Supports(const TIID &iid) const;
};

// The interface I of obj when obj says it supports I, else nullptr.
template <class I, class T>
I *QueryInterface(T *obj)
{
    return obj && obj->Supports(I::IID) ? dynamic_cast<I *>(obj) : nullptr;
}

template <class I, class T>
std::shared_ptr<I> QueryInterface(const std::shared_ptr<T> &obj)
{
    return obj && obj->Supports(I::IID) ? std::dynamic_pointer_cast<I>(obj) : nullptr;
}

// ------------------------------------------------------ auto-destroy wrappers

class IOrvAutoDestroy
{
public:
    static constexpr TIID IID{0xFD54B938, 0x421A, 0x41D7, 0x8B, 0x3A, 0x41, 0xAF, 0xFE, 0x5F, 0x52, 0x9F};
    virtual ~IOrvAutoDestroy() = default;
    // The owned object (nullptr once released or freed).
    virtual TObject *GetObject() const = 0;
    // Hands the object over: the wrapper will not free it.
    virtual TObject *ReleaseObject() = 0;
    // Frees the owned object now.
    virtual void FreeObject() = 0;
};

class IOrvAutoDestroyStrings : public virtual IOrvAutoDestroy
{
public:
    static constexpr TIID IID{0xF9630900, 0xDE9D, 0x4532, 0x99, 0xEB, 0xF6, 0xAF, 0x24, 0x1B, 0x03, 0xE4};
    virtual TStrings *Strings() const = 0;
};

// Owns an object and frees it when the last interface reference goes.
class TOrvAutoDestroyObject : public TOrvInterfacedObject, public virtual IOrvAutoDestroy
{
public:
    explicit TOrvAutoDestroyObject(TObject *owned);
    ~TOrvAutoDestroyObject() override;

    bool Supports(const TIID &iid) const override;
    TObject *GetObject() const override { return owned_; }
    TObject *ReleaseObject() override;
    void FreeObject() override;

private:
    TObject *owned_;
};

class TOrvAutoDestroyStringList : public TOrvAutoDestroyObject, public IOrvAutoDestroyStrings
{
public:
    explicit TOrvAutoDestroyStringList(TStrings *owned);
    bool Supports(const TIID &iid) const override;
    TStrings *Strings() const override;
};

// A wrapper owning a new empty string list, or the given one.
std::shared_ptr<IOrvAutoDestroyStrings> NewAutoDestroyStringList();
std::shared_ptr<IOrvAutoDestroyStrings> NewAutoDestroyStringList(TStrings *list);

// ---------------------------------------------------------------- wait cursor

// The process-wide hourglass with a nesting depth (implemented by
// TOrvWinCursor of the window library).
class IOrvWinCursor
{
public:
    static constexpr TIID IID{0x16B13A39, 0xE5B4, 0x42A5, 0xBD, 0x5A, 0x3A, 0x56, 0x6F, 0xF5, 0x7C, 0x41};
    virtual ~IOrvWinCursor() = default;
    virtual bool IsBusy() const = 0;
    virtual void Start() = 0;
    virtual void Reset() = 0;
    virtual void Stop() = 0;
};

// ---------------------------------------------------------- class references

class TOrvClassInfo;
using TOrvClass = const TOrvClassInfo *;

class TOrvClassInfo : public TObject
{
public:
    TOrvClassInfo(const QString &name, TOrvClass parent);
    ~TOrvClassInfo() override;

    QString Name() const { return name_; }
    TOrvClass Parent() const { return parent_; }
    // This class or one of its ancestors is cls.
    bool InheritsFrom(TOrvClass cls) const;

private:
    QString name_;
    TOrvClass parent_;
};

// A class written as text: its info's address in upper-case hexadecimal
// digits without padding; empty for no class.
QString ClassToHexName(TOrvClass cls);
// The class a hexadecimal name (optionally after "$") stands for; nullptr
// for an empty or unreadable text and for a value that is not a class.
TOrvClass HexNameToClass(const QString &name);

// Declares the class info of a class inside its body:
//   class TBase  { public: ORV_ROOT_CLASS_INFO(TBase) ... };
//   class TChild : public TBase { public: ORV_CLASS_INFO(TChild, TBase) ... };
#define ORV_ROOT_CLASS_INFO(Name)                                                                  \
    static TOrvClass ClassInfo()                                                                   \
    {                                                                                              \
        static const TOrvClassInfo info(QStringLiteral(#Name), nullptr);                           \
        return &info;                                                                              \
    }
#define ORV_CLASS_INFO(Name, ParentName)                                                           \
    static TOrvClass ClassInfo()                                                                   \
    {                                                                                              \
        static const TOrvClassInfo info(QStringLiteral(#Name), ParentName::ClassInfo());           \
        return &info;                                                                              \
    }

// --------------------------------------------------------------- iterators

class IOrvIterator
{
public:
    static constexpr TIID IID{0x2F2152DF, 0x6E3D, 0x4194, 0xB9, 0x05, 0xA4, 0xCA, 0x10, 0x8E, 0x9D, 0x57};
    virtual ~IOrvIterator() = default;
    // The object at the current position (a list error when done).
    virtual TObject *Current() const = 0;
    // To the first item (done at once when the list is empty).
    virtual void First() = 0;
    virtual bool IsDone() const = 0;
    virtual void Next() = 0;
};

// Base of objects that can copy themselves and give an iterator.
class TOrvPrototypeObject : public TObject
{
public:
    // A new copy; nullptr when the class cannot copy itself.
    virtual TOrvPrototypeObject *Clone() const { return nullptr; }
    virtual std::shared_ptr<IOrvIterator> GetIterator() const { return nullptr; }
    // Copies this object into dest; raises EConvertError
    // "Cannot assign a %s to a %s" for a target of another kind.
    virtual void AssignTo(TObject *dest) const;
};

// ------------------------------------------------------------- class lists

class TOrvTableClassList;

// How a name is looked up in a table; strategies are stateless, used
// through their Instance().
class TOrvTableClassListLookupStrategy
{
public:
    virtual ~TOrvTableClassListLookupStrategy() = default;
    // The name of the entry that Find would find.
    virtual QString ResolveName(const TOrvTableClassList &list, const QString &name) const = 0;
    virtual bool Find(const TOrvTableClassList &list, const QString &name, int &index) const = 0;
};
using TOrvLookupStrategy = const TOrvTableClassListLookupStrategy *;

// The name itself (the list's IndexOf).  The default.
class TOrvTableClassListLazyLookupStrategy : public TOrvTableClassListLookupStrategy
{
public:
    static TOrvLookupStrategy Instance();
    QString ResolveName(const TOrvTableClassList &list, const QString &name) const override;
    bool Find(const TOrvTableClassList &list, const QString &name, int &index) const override;
};

// Names are classes (ClassToHexName); a class not present is found through
// its nearest registered ancestor.
class TOrvTableClassListInheritClassLookupStrategy : public TOrvTableClassListLookupStrategy
{
public:
    static TOrvLookupStrategy Instance();
    // The name of the entry found (empty when none).
    QString ResolveName(const TOrvTableClassList &list, const QString &name) const override;
    bool Find(const TOrvTableClassList &list, const QString &name, int &index) const override;
};

// A table of names with objects (not owned).  The last successful lookup is
// remembered (per strategy) and answered again without a search.
class TOrvTableClassList : public TOrvPrototypeObject
{
public:
    // A sorted table refuses duplicate names; strategy nullptr = lazy.
    explicit TOrvTableClassList(bool sorted = false, TOrvLookupStrategy strategy = nullptr);
    ~TOrvTableClassList() override;

    // Raises EHTableClassListException for a duplicate in a sorted table.
    void Add(const QString &name, TObject *obj);
    // strategy nullptr: the table's own strategy.
    bool Find(const QString &name, TOrvLookupStrategy strategy, int &index) const;
    bool Contains(const QString &name, TOrvLookupStrategy strategy = nullptr) const;
    TObject *Lookup(const QString &name) const;
    bool IsRegistered(const QString &name, const TObject *obj) const;
    bool Remove(const QString &name);
    QString ResolveName(const QString &name, TOrvLookupStrategy strategy = nullptr) const;
    void Clear();

    int Count() const { return Items.Count(); }
    bool IsEmpty() const { return Items.Count() == 0; }
    TObject *GetObject(int index) const { return Items.Objects(index); }
    QString GetName(int index) const { return Items.Strings(index); }
    // Plain IndexOf of the rows (what the lazy strategy uses).
    int IndexOf(const QString &name) const { return Items.IndexOf(name); }
    bool Sorted() const { return Items.Sorted(); }
    TOrvLookupStrategy Strategy() const { return strategy_; }

    std::shared_ptr<IOrvIterator> GetIterator() const override;
    // dest must be a TOrvTableClassList: it is emptied and gets every row.
    void AssignTo(TObject *dest) const override;

protected:
    void ForgetLastLookup() const;

private:
    TStringList Items;
    TOrvLookupStrategy strategy_;
    mutable QString lastName_;
    mutable int lastIndex_ = -1;
    mutable TOrvLookupStrategy lastStrategy_ = nullptr;
};

// Classes to classes.
class TOrvMapClassList : public TOrvPrototypeObject
{
public:
    explicit TOrvMapClassList(bool sorted = false, TOrvLookupStrategy strategy = nullptr);

    void Add(TOrvClass cls, TOrvClass valueClass);
    TOrvClass Lookup(TOrvClass cls) const;
    bool Contains(TOrvClass cls, TOrvLookupStrategy strategy = nullptr) const;
    bool IsRegistered(TOrvClass cls, TOrvClass valueClass) const;
    bool Remove(TOrvClass cls);
    int Count() const { return table_.Count(); }
    bool IsEmpty() const { return table_.IsEmpty(); }
    const TOrvTableClassList &Table() const { return table_; }

    // Iterates the value classes (their TOrvClassInfo objects).
    std::shared_ptr<IOrvIterator> GetIterator() const override { return table_.GetIterator(); }
    // dest must be a TOrvMapClassList.
    void AssignTo(TObject *dest) const override;

private:
    TOrvTableClassList table_;
};

// Classes to objects, owned when asked.
class TOrvMapClassToObjectList : public TOrvPrototypeObject
{
public:
    explicit TOrvMapClassToObjectList(bool ownsObjects = false, TOrvLookupStrategy strategy = nullptr,
                                      bool sorted = false);
    ~TOrvMapClassToObjectList() override;

    void Add(TOrvClass cls, TObject *obj);
    TObject *Lookup(TOrvClass cls) const;
    bool Contains(TOrvClass cls, TOrvLookupStrategy strategy = nullptr) const;
    int Count() const { return table_.Count(); }
    bool IsEmpty() const { return table_.IsEmpty(); }
    bool OwnsObjects() const { return ownsObjects_; }
    // Owned objects are freed, then the table is emptied.
    void Clear();
    std::shared_ptr<IOrvIterator> GetIterator() const override;

private:
    TOrvTableClassList table_;
    bool ownsObjects_;
};

// Iterator over the objects of a table (the table must outlive it).
class TOrvTableClassListIterator : public TOrvInterfacedObject, public IOrvIterator
{
public:
    explicit TOrvTableClassListIterator(const TOrvTableClassList *list) : List(list) {}
    bool Supports(const TIID &iid) const override;
    TObject *Current() const override;
    void First() override;
    bool IsDone() const override;
    void Next() override { ++Index; }

    const TOrvTableClassList *List;
    int Index = -1;
};

class TOrvMapClassToObjectListIterator : public TOrvTableClassListIterator
{
public:
    using TOrvTableClassListIterator::TOrvTableClassListIterator;
};

// ---------------------------------------------------------------- routines

// A new string list, sorted as asked, refusing duplicates when dupError.
std::unique_ptr<TStringList> NewStringList(bool sorted = false, bool dupError = false);
// Frees every object of a list and clears it.
void FreeListObjects(TStrings *list);
// Text holds at least one of chars.
bool HasAny(const QString &text, const QString &chars);
// Name holds none of < > : " | / \ *.
bool IsValidFileName(const QString &name);
// IsValidFileName of the path without its drive and one leading backslash,
// so a path with folders is refused.
bool IsValidFilePath(const QString &path);
// The message of a failed shell "open" (result 0..32); %s is the file name.
QString ShellExecuteErrorMessage(int result, const QString &fileName);
