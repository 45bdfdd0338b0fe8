#include "orv_lib/common/lists/multyhash.h"

#include <gtest/gtest.h>

namespace test_multyhash_cpp {

// A named object that counts its destruction.
struct Item : TDoubleNamedObject {
    Item(const QString &name, const QString &second = QString(), int *freed = nullptr)
        : name(name), second(second), freed(freed)
    {
    }
    ~Item() override
    {
        if (freed)
            ++*freed;
    }
    QString GetName() const override { return name; }
    QString GetSecondName() const override { return second; }
    QString name, second;
    int *freed;
};

// Only a first name.
struct Single : TNamedObject {
    explicit Single(const QString &name) : name(name) {}
    QString GetName() const override { return name; }
    QString name;
};



TEST(MultyHash, HashValuesAndEmptyKey)
{
    EXPECT_EQ(TMultyHash::Hash(QStringLiteral("a")), 0x23456761u);
    // The top four bits are kept and folded into bits 4..7.
    EXPECT_EQ(TMultyHash::Hash(QStringLiteral("TABLE_ONE_LONGNAME")), 0x1cf0be15u);
    EXPECT_EQ(TMultyHash::Hash(QStringLiteral("table_one_longname")), 0x3e510035u);
    // Windows-1251 bytes are hashed: a Cyrillic letter is one byte.
    EXPECT_EQ(TMultyHash::Hash(QString(QChar(0x0430))), 0x234567E0u);
    try {
        TMultyHash::Hash(QString());
        FAIL() << "no exception";
    } catch (const EHashInvalidKeyError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Key cannot be an empty string"));
    }

    TMultyHashList list;
    Single unnamed{QString()};
    EXPECT_THROW(list.Add(&unnamed), EHashInvalidKeyError);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.FindAll(QString()), EHashInvalidKeyError);
    EXPECT_THROW(list.IndexOfObject(&unnamed), EHashInvalidKeyError);
    TDoubleMultyHashList dbl;
    EXPECT_THROW(dbl.FindAll2(QString()), EHashInvalidKeyError);
}

TEST(MultyHash, CaseVariantsShareAKeyOnlyWithEqualHashes)
{
    // "Name" and "name" hash alike (the top bits folded back set the case
    // bit of the last letter), so they are one key; "NAME" hashes apart and
    // is a key of its own, and so is the upper-case long name.
    TMultyHashList list;
    Single a{QStringLiteral("Name")}, b{QStringLiteral("name")}, c{QStringLiteral("NAME")};
    Single d{QStringLiteral("TABLE_ONE_LONGNAME")}, e{QStringLiteral("table_one_longname")};
    for (Single *s : {&a, &b, &c, &d, &e})
        list.Add(s);
    EXPECT_EQ(list.FindAll(QStringLiteral("name")), (TObjectArray{&a, &b}));
    EXPECT_EQ(list.FindAll(QStringLiteral("NAME")), (TObjectArray{&c}));
    EXPECT_EQ(list.FindAll(QStringLiteral("nAME")), (TObjectArray{&c}));
    EXPECT_EQ(list.FindAll(QStringLiteral("TABLE_ONE_LONGNAME")), (TObjectArray{&d}));
    EXPECT_EQ(list.FindAll(QStringLiteral("Table_one_longname")), (TObjectArray{&e}));
    EXPECT_TRUE(list.FindAll(QStringLiteral("other")).isEmpty());
    EXPECT_EQ(list.IndexOfObject(&b), 1);
}

TEST(MultyHash, RemoveEmptiesTheSlotAndReusesItLastFreedFirst)
{
    int freed = 0;
    TMultyHashList list(true);
    auto *a1 = new Item(QStringLiteral("A"), {}, &freed);
    auto *a2 = new Item(QStringLiteral("A"), {}, &freed);
    auto *a3 = new Item(QStringLiteral("A"), {}, &freed);
    auto *b = new Item(QStringLiteral("B"), {}, &freed);
    EXPECT_EQ(list.Add(a1), 0);
    EXPECT_EQ(list.Add(a2), 1);
    EXPECT_EQ(list.Add(a3), 2);
    EXPECT_EQ(list.Add(b), 3);
    EXPECT_EQ(list.IndexOfObject(a2), 1);

    list.Remove(0, true); // a1 freed; a3 (the last slot of "A") takes its place
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetObject(0), nullptr);
    EXPECT_EQ(list.FindAll(QStringLiteral("A")), (TObjectArray{a3, a2}));

    list.Remove(3, false); // b handed back, not freed
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(list.FindAll(QStringLiteral("B")).isEmpty());
    list.Remove(3, true); // no record holds slot 3 any more: nothing happens
    list.Remove(99, true);
    EXPECT_EQ(freed, 1);

    auto *c = new Item(QStringLiteral("C"), {}, &freed);
    auto *d = new Item(QStringLiteral("D"), {}, &freed);
    EXPECT_EQ(list.Add(c), 3); // the slot freed last
    EXPECT_EQ(list.Add(d), 0);
    EXPECT_EQ(list.Add(b), 4);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.IndexOfObject(b), 4);
    EXPECT_EQ(list.IndexOfObject(d), 0);

    for (int bad : {-1, 5}) {
        try {
            list.GetObject(bad);
            FAIL() << bad;
        } catch (const EListError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
    }

    list.Clear();
    EXPECT_EQ(freed, 6);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.FindAll(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(list.Add(new Item(QStringLiteral("E"), {}, &freed)), 0);
}

TEST(MultyHash, OwningListFreesOnDestructionOnly)
{
    int freed = 0;
    {
        TMultyHashList owning(true);
        owning.Add(new Item(QStringLiteral("x"), {}, &freed));
        owning.Add(new Item(QStringLiteral("y"), {}, &freed));
    }
    EXPECT_EQ(freed, 2);
    Item kept(QStringLiteral("z"), {}, &freed);
    {
        TMultyHashList borrowing;
        borrowing.Add(&kept);
        borrowing.Clear();
    }
    EXPECT_EQ(freed, 2);
}

TEST(DoubleMultyHash, ListsObjectsUnderBothNames)
{
    int freed = 0;
    TDoubleMultyHashList links(true);
    auto *ab = new Item(QStringLiteral("Orders"), QStringLiteral("Clients"), &freed);
    auto *ac = new Item(QStringLiteral("Orders"), QStringLiteral("GOODS"), &freed);
    auto *bc = new Item(QStringLiteral("INVOICES"), QStringLiteral("clients"), &freed);
    links.Add(ab);
    links.Add(ac);
    links.Add(bc);
    Single plain{QStringLiteral("Orders")};
    const int plainSlot = links.Add(&plain); // no second name

    EXPECT_EQ(links.FindAll(QStringLiteral("orders")), (TObjectArray{ab, ac, &plain}));
    EXPECT_EQ(links.FindAll2(QStringLiteral("clients")), (TObjectArray{ab, bc}));
    EXPECT_TRUE(links.FindAll2(QStringLiteral("Orders")).isEmpty());

    links.Remove(0, true);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(links.FindAll(QStringLiteral("Orders")), (TObjectArray{&plain, ac}));
    EXPECT_EQ(links.FindAll2(QStringLiteral("clients")), (TObjectArray{bc}));
    links.Remove(plainSlot, false);

    // An object with an empty second name is refused before anything changes.
    auto *bad = new Item(QStringLiteral("Orders"), QString(), &freed);
    EXPECT_THROW(links.Add(bad), EHashInvalidKeyError);
    EXPECT_EQ(links.FindAll(QStringLiteral("Orders")), (TObjectArray{ac}));
    delete bad;

    links.Clear();
    EXPECT_EQ(freed, 4);
    EXPECT_TRUE(links.FindAll2(QStringLiteral("clients")).isEmpty());
    auto *again = new Item(QStringLiteral("X"), QStringLiteral("Y"), &freed);
    links.Add(again);
    EXPECT_EQ(links.FindAll2(QStringLiteral("y")), (TObjectArray{again}));
}

} // namespace test_multyhash_cpp
