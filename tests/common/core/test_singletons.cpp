/*
 * Tests the singleton registry and two services built on it: maps from classes to item classes,
 * and helpers that answer whether a control is bound to data and has a value. Singletons are
 * created on first request, one for each exact class, and are freed singly or all together with
 * their factory. The class maps search upwards from a control's class for the nearest registered
 * one. Factory, hooks and maps are shared by the whole process, so each test releases or clears
 * what it used.
 */
#include "orv_lib/common/core/singletons.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

namespace {

// The list is made on first use and shared by the hooks of both classes; the test that reads it
// clears it first.
QStringList &events()
{
    static QStringList e;
    return e;
}

class First : public TorvCustomSingleton
{
public:
    explicit First(const TorvSingletonKey &k) : TorvCustomSingleton(k) {}
    int Value = 0;

protected:
    void AfterCreate() override { events() << QStringLiteral("create First"); }
    void BeforeDestroy() override { events() << QStringLiteral("free First"); }
};

// Derives from First to show that instances go by exact class. Its hooks do not call the inherited
// ones, so each creation or release records one line.
class Second : public First
{
public:
    explicit Second(const TorvSingletonKey &k) : First(k) {}

protected:
    void AfterCreate() override { events() << QStringLiteral("create Second"); }
    void BeforeDestroy() override { events() << QStringLiteral("free Second"); }
};

class Items : public TorvCustomClassMaps
{
public:
    explicit Items(const TorvSingletonKey &k) : TorvCustomClassMaps(k) {}
};

} // namespace

// Stand-ins for the classes of the layers above, as their Q_OBJECT names.
class TDBLookup : public QObject
{
    Q_OBJECT
};
class TBoundEdit : public QObject
{
    Q_OBJECT
};
class TSubLookup : public TDBLookup
{
    Q_OBJECT
};

TEST(Singletons, OneInstancePerExactClassFreedNewestFirst)
{
    // Start without instances, since one left from elsewhere would spoil the count of 2 below.
    TorvSingletonFactory::ReleaseFactory();
    events().clear();
    First *a = TorvCustomSingleton::Instance<First>();
    EXPECT_EQ(TorvCustomSingleton::Instance<First>(), a);
    Second *b = TorvCustomSingleton::Instance<Second>();
    EXPECT_NE(static_cast<First *>(b), a); // a subclass has its own instance
    EXPECT_EQ(TorvSingletonFactory::GetFactory(0)->Count(), 2);

    a->Value = 7;
    // a points to a freed object from here on. Existing only looks and gives null, while Instance
    // creates a new object whose Value is 0, not 7.
    TorvCustomSingleton::ReleaseInstance<First>();
    EXPECT_EQ(TorvCustomSingleton::Existing<First>(), nullptr);
    EXPECT_EQ(TorvCustomSingleton::Instance<First>()->Value, 0); // a new one

    try {
        TorvCustomSingleton::GetInstance(typeid(First), 3, nullptr);
        FAIL();
    } catch (const EorvSingleton &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Illegal AccessCode 3 in GetInstance"));
    }
    // First was made again after Second, so it is now the newest and is freed first. Releasing
    // First before that did not touch Second, although it is a subclass.
    TorvSingletonFactory::ReleaseFactory();
    EXPECT_EQ(events(), (QStringList{QStringLiteral("create First"), QStringLiteral("create Second"),
                                     QStringLiteral("free First"), QStringLiteral("create First"),
                                     QStringLiteral("free First"), QStringLiteral("free Second")}));
    // With access code 0 the factory is only looked up, not created, so null shows it is gone.
    EXPECT_EQ(TorvSingletonFactory::GetFactory(0), nullptr);
}

TEST(ClassMaps, NearestAncestorWinsAndLaterRegistrationWinsTies)
{
    // Items are registered and compared by address; being static, they outlive the map that holds
    // them. The second field names the class served, and a null there matches no control in this
    // test.
    static const TorvItemClass forObject{"ForObject", "QObject", nullptr};
    static const TorvItemClass forLookup{"ForLookup", "TDBLookup", nullptr};
    static const TorvItemClass forLookup2{"ForLookup2", "TDBLookup", nullptr};
    static const TorvItemClass forNothing{"ForNothing", nullptr, nullptr};
    Items *maps = TorvCustomSingleton::Instance<Items>();
    maps->RegisterClass(&forLookup);
    maps->RegisterClass(&forObject);
    maps->RegisterClass(&forLookup); // kept once
    maps->RegisterClass(&forNothing);
    EXPECT_EQ(maps->Count(), 3);
    // TDBLookup is one step up from TSubLookup and QObject is two, so forLookup wins although
    // forObject was registered after it.
    EXPECT_EQ(maps->FindItemClass(&TSubLookup::staticMetaObject), &forLookup);
    EXPECT_EQ(maps->FindItemClass(&TBoundEdit::staticMetaObject), &forObject);
    maps->RegisterClass(&forLookup2);
    EXPECT_EQ(maps->FindItemClass(&TSubLookup::staticMetaObject), &forLookup2);
    // An exact match ends the search at once.
    EXPECT_EQ(maps->FindItemClass(&TDBLookup::staticMetaObject), &forLookup);
    EXPECT_EQ(maps->FindItemClass(nullptr), nullptr);
    TorvCustomSingleton::ReleaseInstance<Items>();
}

TEST(ComponentHelpers, DataAwarenessAndValues)
{
    // Hooks are global and the ones set below refer to locals, so they are cleared both before use
    // and at the end.
    ClearComponentHelperHooks();
    QObject panel;
    TBoundEdit edit;
    TDBLookup lookup;
    TObject field;
    QString text;
    // A query returns false for a control it does not know and leaves the field alone; for a known
    // one it sets the field and returns true.
    AddDataLinkQuery([&](QObject *c, TObject *&f) {
        if (c != &edit && c != &lookup)
            return false;
        f = &field;
        return true;
    });
    SetFieldHasValue([&](TObject *f) { return f == &field && !text.isEmpty(); });

    TorvComponentHelperCache *cache = GetComponentHelperCache();
    // A null control still gets a helper, one that answers no to everything, so callers need no
    // null check on it.
    TorvComponentHelper *h = cache->GetHelper(nullptr);
    EXPECT_FALSE(h->IsDataAware());
    EXPECT_FALSE(h->HasValue());
    EXPECT_EQ(h->GetField(), nullptr);

    h = cache->GetHelper(&panel);
    EXPECT_FALSE(h->IsDataAware());
    EXPECT_FALSE(h->HasValue());

    // A QObject that is not a widget falls to the component helper; the
    // lookup class has its own helper, which asks the data link.
    h = cache->GetHelper(&lookup);
    EXPECT_EQ(TorvComponentHelperFactory::Instance()->GetHelperClass(&lookup), TorvDBLookupHelper::ItemClass());
    EXPECT_TRUE(h->IsDataAware());
    EXPECT_FALSE(h->HasValue());
    text = QStringLiteral("x");
    EXPECT_TRUE(h->HasValue());
    // Once this hook is set, the key decides instead of the field: text is still x, but a key of 0
    // means no value.
    SetLookupKeyValue([](QObject *) { return qint64(0); }); // the lookup layer's key
    EXPECT_FALSE(h->HasValue());
    SetLookupKeyValue([](QObject *) { return qint64(5); });
    EXPECT_TRUE(h->HasValue());

    // One helper per helper class, moved to the control asked for.
    TDBLookup other;
    EXPECT_EQ(cache->GetHelper(&other), h);
    // h has been moved to the other control, so a helper must not be kept across a later GetHelper
    // call for another control of the same kind.
    EXPECT_EQ(h->Component, &other);
    ClearComponentHelperHooks();
    cache->Clear();
    TorvCustomSingleton::ReleaseInstance<TorvComponentHelperFactory>();
}

#include "test_singletons.moc"
