/*
 * Creates singletons on demand, at most one per exact class through GetInstance, and builds on
 * them to pick a helper object for a Qt control. A central factory holds the instances in creation
 * order and frees them newest first at program exit or on release. Class factories are such
 * singletons: they keep item classes, and a search over the control's meta-object chain returns
 * the closest match. The helper cache then creates one helper per item class and points it at the
 * control asked about. Helpers learn about data fields only through process-wide hooks, which have
 * to be installed beforehand.
 */
#include "orv_lib/common/core/singletons.h"

#include <QtCore/QMetaObject>

#include <climits>
#include <cstring>

const char *const DBLookupClassName = "TDBLookup";
const char *const DBLookupControlClassName = "TDBLookupControl";

namespace singletons_cpp {

// Returned by reference so that callers can replace the pointer. A plain pointer has no
// destructor, so it stays readable while other statics are being destroyed.
TorvSingletonFactory *&factoryVar()
{
    static TorvSingletonFactory *f = nullptr;
    return f;
}

// Looks the factory up at exit instead of storing it, so a factory recreated after a release is
// freed too.
struct FactoryFinalizer {
    ~FactoryFinalizer() { TorvSingletonFactory::ReleaseFactory(); }
};

struct Hooks {
    QList<TDataLinkQuery> dataLinks;
    TFieldHasValue fieldHasValue;
    TLookupKeyValue lookupKey;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

// How many steps up from cls its ancestor named name is (0: cls itself);
// -1 when cls does not inherit from it.
int depthOf(const QMetaObject *cls, const char *name)
{
    // Classes are compared by name, so a handled class can be given as text without linking to it.
    // For QPushButton, "QWidget" gives 2, by way of QAbstractButton.
    int d = 0;
    for (const QMetaObject *m = cls; m; m = m->superClass(), ++d)
        if (std::strcmp(m->className(), name) == 0)
            return d;
    return -1;
}

bool queryDataLink(QObject *control, TObject *&field)
{
    field = nullptr;
    if (!control)
        return false;
    // Queries are asked in the order they were added, and the first to accept the control wins. It
    // may accept with a null field, so the result and the field are separate answers.
    for (const TDataLinkQuery &q : hooks().dataLinks) {
        TObject *f = nullptr;
        if (q && q(control, f)) {
            field = f;
            return true;
        }
    }
    return false;
}

TorvComponentHelperCache *&helperCache()
{
    static TorvComponentHelperCache *c = nullptr;
    return c;
}

struct HelperCacheFinalizer {
    ~HelperCacheFinalizer()
    {
        delete helperCache();
        helperCache() = nullptr;
    }
};

} // namespace singletons_cpp

// ------------------------------------------------------------ singletons

TorvCustomSingleton::~TorvCustomSingleton()
{
    // Covers an instance deleted without Free; after Free the entry is already gone and Remove
    // finds nothing. The factory itself is not in its own list.
    TorvSingletonFactory *f = singletons_cpp::factoryVar();
    if (f && f != this)
        f->Remove(this);
}

TorvCustomSingleton *TorvCustomSingleton::GetInstance(const std::type_info &cls, int accessCode, TCreator creator)
{
    // The factory can't be looked up in itself, so it is handled first; it also accepts code 2,
    // which the check below rejects for other classes.
    if (cls == typeid(TorvSingletonFactory))
        return TorvSingletonFactory::GetFactory(accessCode);
    if (accessCode != 0 && accessCode != 1)
        throw EorvSingleton(Format(QStringLiteral("Illegal AccessCode %d in GetInstance"), accessCode));
    TorvSingletonFactory *f = TorvSingletonFactory::GetFactory(accessCode);
    if (!f)
        return nullptr;
    const int i = f->IndexOfClass(cls);
    if (i >= 0)
        return f->Items(i);
    if (accessCode == 0 || !creator)
        return nullptr;
    TorvCustomSingleton *obj = creator(TorvSingletonKey());
    // Registration comes before AfterCreate, so a GetInstance for the same class made from inside
    // AfterCreate finds this object instead of creating a second one.
    obj->RegisterInstance();
    try {
        obj->AfterCreate();
    } catch (...) {
        // BeforeDestroy runs here on an object whose AfterCreate did not finish, so overrides must
        // cope with partly built state.
        obj->Free();
        throw;
    }
    return obj;
}

void TorvCustomSingleton::ReleaseInstance(const std::type_info &cls)
{
    if (cls == typeid(TorvSingletonFactory)) {
        TorvSingletonFactory::ReleaseFactory();
        return;
    }
    // Code 0 only looks, so nothing is created just to be destroyed.
    if (TorvCustomSingleton *obj = GetInstance(cls, 0, nullptr))
        obj->Free();
}

void TorvCustomSingleton::Free()
{
    // BeforeDestroy runs while the object is still complete and registered, so virtual calls reach
    // the derived class, which they would not from the base destructor.
    BeforeDestroy();
    UnregisterInstance();
    delete this;
}

void TorvCustomSingleton::RegisterInstance() { TorvSingletonFactory::GetFactory(1)->Add(this); }

void TorvCustomSingleton::UnregisterInstance()
{
    if (TorvSingletonFactory *f = singletons_cpp::factoryVar())
        f->Remove(this);
}

// Code 0 returns the factory or null, 1 creates it when needed, and 2 forgets the pointer without
// freeing the object.
TorvSingletonFactory *TorvSingletonFactory::GetFactory(int accessCode)
{
    TorvSingletonFactory *&f = singletons_cpp::factoryVar();
    switch (accessCode) {
    case 0:
        return f;
    case 1:
        if (!f) {
            static singletons_cpp::FactoryFinalizer finalizer;
            f = new TorvSingletonFactory(TorvSingletonKey());
            f->AfterCreate();
        }
        return f;
    case 2:
        f = nullptr;
        return nullptr;
    default:
        throw EorvSingleton(Format(QStringLiteral("Illegal AccessCode %d in GetInstance"), accessCode));
    }
}

void TorvSingletonFactory::ReleaseFactory()
{
    if (TorvSingletonFactory *f = singletons_cpp::factoryVar())
        f->Free();
}

TorvSingletonFactory::~TorvSingletonFactory()
{
    if (singletons_cpp::factoryVar() == this)
        singletons_cpp::factoryVar() = nullptr;
}

void TorvSingletonFactory::UnregisterInstance()
{
    if (singletons_cpp::factoryVar() == this)
        singletons_cpp::factoryVar() = nullptr;
}

void TorvSingletonFactory::BeforeDestroy()
{
    // Newest first; each destruction unregisters itself.
    while (!items_.isEmpty())
        items_.last()->Free();
}

int TorvSingletonFactory::IndexOfClass(const std::type_info &cls) const
{
    // The dynamic type must match exactly: an instance of a derived class does not answer for its
    // base.
    for (int i = 0; i < items_.size(); ++i)
        if (typeid(*items_[i]) == cls)
            return i;
    return -1;
}

void TorvSingletonFactory::Add(TorvCustomSingleton *instance) { items_.append(instance); }

void TorvSingletonFactory::Remove(TorvCustomSingleton *instance)
{
    items_.removeAll(instance);
    // Assigning a new list also gives up the storage that the emptied one may still hold.
    if (items_.isEmpty())
        items_ = QList<TorvCustomSingleton *>();
}

// ------------------------------------------------------------ object cache

TorvCustomObjectCache::~TorvCustomObjectCache()
{
    qDeleteAll(items_);
    items_.clear();
}

int TorvCustomObjectCache::Add(TObject *obj)
{
    items_.append(obj);
    return int(items_.size()) - 1;
}

void TorvCustomObjectCache::Clear()
{
    // The list is emptied before the objects are deleted, so a destructor that looks into the
    // cache meets no dangling pointers.
    const QList<TObject *> old = items_;
    items_.clear();
    qDeleteAll(old);
}

// --------------------------------------------------------- class factories

void TorvClassList::Insert(int index, const TorvItemClass *cls, bool unique)
{
    // A class already present keeps its old position; registering it again does not make it the
    // newest.
    if (unique && items_.contains(cls))
        return;
    items_.insert(qBound(0, index, int(items_.size())), cls);
}

void TorvCustomClassFactory::AfterCreate() { classes_ = new TorvClassList(); }

void TorvCustomClassFactory::BeforeDestroy()
{
    delete classes_;
    classes_ = nullptr;
}

void TorvCustomClassFactory::RegisterClass(const TorvItemClass *cls)
{
    if (!classes_)
        classes_ = new TorvClassList();
    // New classes go to the front, an order that FindItemClass relies on.
    classes_->Insert(0, cls, true);
}

void TorvCustomClassFactory::UnregisterClass(const TorvItemClass *cls)
{
    if (classes_)
        classes_->Remove(cls);
}

void TorvCustomClassFactory::ClearClasses()
{
    if (classes_)
        classes_->Clear();
}

// The smallest inheritance distance wins. At equal distance above 0 the later registration
// replaces the earlier, but an exact match ends the scan, so there the earliest one stays. With
// the standard helpers, QPushButton (distance 2 to QWidget) gets TorvWinControlHelper, while a
// plain QWidget gets TorvControlHelper.
const TorvItemClass *TorvCustomClassMaps::FindItemClass(const QMetaObject *cls) const
{
    if (!cls)
        return nullptr;
    const TorvItemClass *result = nullptr;
    int resultDepth = INT_MAX;
    // From the earliest registered (at the back) to the latest.
    for (int i = Count() - 1; i >= 0; --i) {
        const TorvItemClass *item = Classes(i);
        // Entries without a handled class, such as the null helper, cannot be found by this
        // search.
        if (!item->HandledClass)
            continue;
        const int d = singletons_cpp::depthOf(cls, item->HandledClass);
        if (d < 0)
            continue;
        if (!result || d <= resultDepth) {
            result = item;
            resultDepth = d;
        }
        if (resultDepth == 0)
            break;
    }
    return result;
}

// ------------------------------------------------------ component helpers

void AddDataLinkQuery(const TDataLinkQuery &query) { singletons_cpp::hooks().dataLinks.append(query); }
void SetFieldHasValue(const TFieldHasValue &fn) { singletons_cpp::hooks().fieldHasValue = fn; }
void SetLookupKeyValue(const TLookupKeyValue &fn) { singletons_cpp::hooks().lookupKey = fn; }
void ClearComponentHelperHooks() { singletons_cpp::hooks() = singletons_cpp::Hooks(); }

const TorvItemClass *TorvComponentHelper::ItemClass()
{
    // The static gives the item class one fixed address, which registration and the helper cache
    // use as its identity.
    static const TorvItemClass c{"TorvComponentHelper", "QObject",
                                 [](QObject *o) { return new TorvComponentHelper(o); }};
    return &c;
}

bool TorvComponentHelper::HasValue() const
{
    TObject *field = GetField();
    if (!field)
        return false;
    const TFieldHasValue &fn = singletons_cpp::hooks().fieldHasValue;
    // Without a hook, having a field at all counts as having a value.
    return fn ? fn(field) : true;
}

const TorvItemClass *TorvNullComponentHelper::ItemClass()
{
    static const TorvItemClass c{"TorvNullComponentHelper", nullptr,
                                 [](QObject *o) { return new TorvNullComponentHelper(o); }};
    return &c;
}

const TorvItemClass *TorvControlHelper::ItemClass()
{
    static const TorvItemClass c{"TorvControlHelper", "QWidget", [](QObject *o) { return new TorvControlHelper(o); }};
    return &c;
}

const TorvItemClass *TorvWinControlHelper::ItemClass()
{
    static const TorvItemClass c{"TorvWinControlHelper", "QWidget",
                                 [](QObject *o) { return new TorvWinControlHelper(o); }};
    return &c;
}

TObject *TorvWinControlHelper::GetField() const
{
    TObject *field = nullptr;
    singletons_cpp::queryDataLink(Component, field);
    return field;
}

bool TorvWinControlHelper::IsDataAware() const
{
    TObject *field = nullptr;
    return singletons_cpp::queryDataLink(Component, field);
}

const TorvItemClass *TorvDBLookupHelper::ItemClass()
{
    static const TorvItemClass c{"TorvDBLookupHelper", DBLookupClassName,
                                 [](QObject *o) { return new TorvDBLookupHelper(o); }};
    return &c;
}

bool TorvDBLookupHelper::HasValue() const
{
    // With the hook set, the key decides instead of the field: 0 or a negative key means no value.
    const TLookupKeyValue &fn = singletons_cpp::hooks().lookupKey;
    if (!fn)
        return TorvWinControlHelper::HasValue();
    return Component && fn(Component) > 0;
}

const TorvItemClass *TorvDBLookupControlHelper::ItemClass()
{
    static const TorvItemClass c{"TorvDBLookupControlHelper", DBLookupControlClassName,
                                 [](QObject *o) { return new TorvDBLookupControlHelper(o); }};
    return &c;
}

void TorvComponentHelperFactory::AfterCreate()
{
    // Must come first: the base step assigns a new empty list and would drop classes registered
    // before it. The two QWidget helpers also depend on their order here, as they tie in the
    // search.
    TorvCustomClassMaps::AfterCreate();
    RegisterClass(TorvComponentHelper::ItemClass());
    RegisterClass(TorvControlHelper::ItemClass());
    RegisterClass(TorvWinControlHelper::ItemClass());
    RegisterClass(TorvDBLookupHelper::ItemClass());
    RegisterClass(TorvDBLookupControlHelper::ItemClass());
}

const TorvItemClass *TorvComponentHelperFactory::FindItemClass(const QMetaObject *cls) const
{
    if (!cls)
        return TorvNullComponentHelper::ItemClass();
    return TorvCustomClassMaps::FindItemClass(cls);
}

const TorvItemClass *TorvComponentHelperFactory::GetHelperClass(QObject *control) const
{
    return FindItemClass(control ? control->metaObject() : nullptr);
}

TorvComponentHelper *TorvComponentHelperCache::GetHelper(QObject *control)
{
    const TorvItemClass *cls = TorvComponentHelperFactory::Instance()->GetHelperClass(control);
    // Reached when nothing matches, for instance after ClearClasses removed the QObject entry.
    if (!cls)
        cls = TorvNullComponentHelper::ItemClass();
    // classes_ and the cached objects run in parallel: index i in one belongs to index i in the
    // other, so both must grow and shrink together.
    int i = int(classes_.indexOf(cls));
    if (i < 0) {
        i = Add(cls->Create(control));
        classes_.append(cls);
    }
    auto *helper = static_cast<TorvComponentHelper *>(Items(i));
    // The helper is shared by all controls of its item class, so a pointer obtained earlier now
    // refers to this control too. Finish with one control before asking for the next.
    helper->Component = control;
    return helper;
}

void TorvComponentHelperCache::Clear()
{
    classes_.clear();
    TorvCustomObjectCache::Clear();
}

TorvComponentHelperCache *GetComponentHelperCache()
{
    // Frees whichever cache exists at exit; the cache itself is created on first use.
    static singletons_cpp::HelperCacheFinalizer finalizer;
    TorvComponentHelperCache *&c = singletons_cpp::helperCache();
    if (!c)
        c = new TorvComponentHelperCache();
    return c;
}
