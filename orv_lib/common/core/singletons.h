#pragma once
// Process-wide objects: every singleton class derives from
// TorvCustomSingleton, is reached only through Instance<T>(), and is
// registered with the one TorvSingletonFactory, which frees all singletons,
// newest first, when the process ends.  On it stand class factories
// (singletons holding a list of registered item classes), class maps
// (factories that pick the item class made for a given class or its nearest
// ancestor), and the component helpers, which tell for any control whether
// it is bound to a data field and whether it holds a value.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>

#include <functional>
#include <typeindex>
#include <typeinfo>

class QMetaObject;

ORV_DECLARE_EXCEPTION(EorvSingleton, Exception);

// ------------------------------------------------------------ singletons

class TorvSingletonFactory;

// Only the singleton machinery can make a key, so a singleton can be
// constructed only through Instance (a direct construction does not compile).
class TorvSingletonKey
{
    friend class TorvCustomSingleton;
    friend class TorvSingletonFactory;
    TorvSingletonKey() = default;
};

class TorvCustomSingleton : public TObject
{
public:
    // The instance of exactly T, created on the first call.
    template <typename T>
    static T *Instance()
    {
        return static_cast<T *>(GetInstance(typeid(T), 1, &create<T>));
    }
    // The instance of exactly T, or nothing.
    template <typename T>
    static T *Existing()
    {
        return static_cast<T *>(GetInstance(typeid(T), 0, nullptr));
    }
    // Frees the instance of T when there is one.
    template <typename T>
    static void ReleaseInstance()
    {
        ReleaseInstance(typeid(T));
    }
    static void ReleaseInstance(const std::type_info &cls);

    using TCreator = TorvCustomSingleton *(*)(const TorvSingletonKey &);
    // 0: the registered instance of exactly this class, or nothing; 1: the
    // same, created first when missing; other codes raise EorvSingleton
    // "Illegal AccessCode %d in GetInstance".
    static TorvCustomSingleton *GetInstance(const std::type_info &cls, int accessCode, TCreator creator);

    // BeforeDestroy, then the object is freed (and unregistered).
    void Free();

protected:
    explicit TorvCustomSingleton(const TorvSingletonKey &) {}
    ~TorvCustomSingleton() override;

    virtual void RegisterInstance();
    virtual void UnregisterInstance();
    // Called while the object is whole, before it is freed.
    virtual void BeforeDestroy() {}
    virtual void AfterCreate() {}

private:
    template <typename T>
    static TorvCustomSingleton *create(const TorvSingletonKey &key)
    {
        return new T(key);
    }
    friend class TorvSingletonFactory;
};

class TorvSingletonFactory : public TorvCustomSingleton
{
public:
    explicit TorvSingletonFactory(const TorvSingletonKey &key) : TorvCustomSingleton(key) {}

    // 0: the current factory or nothing; 1: created when missing; 2: the
    // process-wide variable is cleared.
    static TorvSingletonFactory *GetFactory(int accessCode);
    // Frees every singleton, newest first, then the factory.
    static void ReleaseFactory();

    int IndexOfClass(const std::type_info &cls) const;
    void Add(TorvCustomSingleton *instance);
    void Remove(TorvCustomSingleton *instance);
    int Count() const { return int(items_.size()); }
    TorvCustomSingleton *Items(int index) const { return items_.at(index); }

protected:
    ~TorvSingletonFactory() override;
    void RegisterInstance() override {}
    void UnregisterInstance() override;
    void BeforeDestroy() override;

private:
    QList<TorvCustomSingleton *> items_;
};

// ------------------------------------------------------------ object cache

class TorvCustomObjectCache : public TObject
{
public:
    ~TorvCustomObjectCache() override;
    int Add(TObject *obj);
    int Count() const { return int(items_.size()); }
    TObject *Items(int index) const { return items_.at(index); }
    virtual void Clear();

private:
    QList<TObject *> items_;
};

// --------------------------------------------------------- class factories

class TorvCustomClassMapItem;

// An item class of a class factory: its name, the class (a QObject class,
// by class name) it is made for, and how to create an item.
struct TorvItemClass {
    const char *Name;
    const char *HandledClass; // nullptr: made for nothing
    std::function<TorvCustomClassMapItem *(QObject *component)> Create;
};

class TorvClassList
{
public:
    bool Contains(const TorvItemClass *cls) const { return items_.contains(cls); }
    int IndexOf(const TorvItemClass *cls) const { return int(items_.indexOf(cls)); }
    void Insert(int index, const TorvItemClass *cls, bool unique);
    void Remove(const TorvItemClass *cls) { items_.removeAll(cls); }
    int Count() const { return int(items_.size()); }
    const TorvItemClass *Items(int index) const { return items_.at(index); }
    void Clear() { items_.clear(); }

private:
    QList<const TorvItemClass *> items_;
};

class TorvCustomClassFactory : public TorvCustomSingleton
{
public:
    explicit TorvCustomClassFactory(const TorvSingletonKey &key) : TorvCustomSingleton(key) {}
    // Inserted at the front, unless already present.
    virtual void RegisterClass(const TorvItemClass *cls);
    virtual void UnregisterClass(const TorvItemClass *cls);
    virtual void ClearClasses();
    int Count() const { return classes_ ? classes_->Count() : 0; }
    const TorvItemClass *Classes(int index) const { return classes_->Items(index); }

protected:
    void AfterCreate() override;
    void BeforeDestroy() override;

private:
    TorvClassList *classes_ = nullptr;
};

class TorvCustomClassMaps : public TorvCustomClassFactory
{
public:
    explicit TorvCustomClassMaps(const TorvSingletonKey &key) : TorvCustomClassFactory(key) {}
    // The item class made for cls or its nearest ancestor; among items for
    // the same class the one registered later wins.  cls is a QObject class.
    virtual const TorvItemClass *FindItemClass(const QMetaObject *cls) const;
};

class TorvCustomClassMapItem : public TObject
{
};

// ------------------------------------------------------ component helpers

// Data-aware controls (filled by the data layer and its controls): whether
// a control has a data link, and its field.  Queries are asked in the order
// they were added; the first that knows the control answers.
using TDataLinkQuery = std::function<bool(QObject *control, TObject *&field)>;
void AddDataLinkQuery(const TDataLinkQuery &query);
// Whether a field holds a value: a string field when its text is not empty,
// any other when it is not null.  Until the data layer sets it, a field
// counts as holding a value.
using TFieldHasValue = std::function<bool(TObject *field)>;
void SetFieldHasValue(const TFieldHasValue &fn);
// The key value of a lookup control (TDBLookup.GetKeyValue), set by the
// layer that defines the lookup control.
using TLookupKeyValue = std::function<qint64(QObject *lookup)>;
void SetLookupKeyValue(const TLookupKeyValue &fn);
void ClearComponentHelperHooks();

class TorvComponentHelper : public TorvCustomClassMapItem
{
public:
    explicit TorvComponentHelper(QObject *component) : Component(component) {}
    static const TorvItemClass *ItemClass();

    QObject *Component;
    virtual TObject *GetField() const { return nullptr; }
    // From GetField: no field, false; otherwise whether it holds a value.
    virtual bool HasValue() const;
    virtual bool IsDataAware() const { return false; }
};

class TorvNullComponentHelper : public TorvComponentHelper
{
public:
    using TorvComponentHelper::TorvComponentHelper;
    static const TorvItemClass *ItemClass();
    bool HasValue() const override { return false; }
};

class TorvControlHelper : public TorvComponentHelper
{
public:
    using TorvComponentHelper::TorvComponentHelper;
    static const TorvItemClass *ItemClass();
};

class TorvWinControlHelper : public TorvControlHelper
{
public:
    using TorvControlHelper::TorvControlHelper;
    static const TorvItemClass *ItemClass();
    TObject *GetField() const override;
    bool IsDataAware() const override;
};

class TorvDBLookupHelper : public TorvWinControlHelper
{
public:
    using TorvWinControlHelper::TorvWinControlHelper;
    static const TorvItemClass *ItemClass();
    // The lookup's key value is above 0 (as the parent until the lookup
    // layer has set its key-value hook).
    bool HasValue() const override;
};

class TorvDBLookupControlHelper : public TorvWinControlHelper
{
public:
    using TorvWinControlHelper::TorvWinControlHelper;
    static const TorvItemClass *ItemClass();
    bool IsDataAware() const override { return true; }
};

class TorvComponentHelperFactory : public TorvCustomClassMaps
{
public:
    explicit TorvComponentHelperFactory(const TorvSingletonKey &key) : TorvCustomClassMaps(key) {}
    static TorvComponentHelperFactory *Instance() { return TorvCustomSingleton::Instance<TorvComponentHelperFactory>(); }
    // Nothing: the null helper.
    const TorvItemClass *FindItemClass(const QMetaObject *cls) const override;
    const TorvItemClass *GetHelperClass(QObject *control) const;

protected:
    void AfterCreate() override;
};

class TorvComponentHelperCache : public TorvCustomObjectCache
{
public:
    // One helper per helper class serves every control in turn: a helper is
    // valid until the next GetHelper.
    TorvComponentHelper *GetHelper(QObject *control);
    void Clear() override;

private:
    QList<const TorvItemClass *> classes_;
};

TorvComponentHelperCache *GetComponentHelperCache();

// Class names of the lookup controls, as the layer that defines them names
// them (their Q_OBJECT class names).
extern const char *const DBLookupClassName;
extern const char *const DBLookupControlClassName;
