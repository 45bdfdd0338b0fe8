#include "orv_lib/common/lists/lists.h"

#include <gtest/gtest.h>

namespace {

// An object that reports its destruction.
class Probe : public TObject
{
public:
    explicit Probe(int *deaths) : deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }

private:
    int *deaths_;
};

QString cyr(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST(QStringList, ComparesThroughTheCodePageTables)
{
    TQStringList l;
    EXPECT_EQ(l.CompareStrings(cyr("ёлка"), cyr("ЁЛКА")), 0);
    EXPECT_EQ(l.CompareStrings(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_LT(l.CompareStrings(QString(), QStringLiteral("a")), 0);
    // Cyrillic sorts after Latin by byte value.
    EXPECT_LT(l.CompareStrings(QStringLiteral("z"), cyr("а")), 0);
    l.SetCaseSensitive(true);
    EXPECT_LT(l.CompareStrings(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    EXPECT_LT(l.CompareStrings(cyr("Я"), cyr("а")), 0); // 0xDF < 0xE0
}

TEST(QStringList, IndexOfNameNeverMatchesRowsWithoutSeparator)
{
    TQStringList l;
    l.Add(QStringLiteral("plain"));
    l.Add(QStringLiteral("=empty name"));
    l.Add(QStringLiteral("Key=1"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("KEY")), 2);
    EXPECT_EQ(l.IndexOfName(QString()), 1);
    EXPECT_EQ(l.IndexOfName(QStringLiteral("plain")), -1);
}

TEST(IdxStringList, LookupsIgnoreCaseAndFollowInsertsAndDeletes)
{
    TIdxStringList l;
    l.SetCaseSensitive(true);
    l.Add(QStringLiteral("b=2"));
    l.Add(QStringLiteral("a=1"));
    l.Add(cyr("Ж=3"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("A=1")), 1);
    EXPECT_EQ(l.IndexOfName(cyr("ж")), 2);
    EXPECT_TRUE(l.StringIndexValid());
    EXPECT_TRUE(l.NameIndexValid());

    l.Insert(0, QStringLiteral("c=0")); // renumbers without a rebuild
    EXPECT_TRUE(l.StringIndexValid());
    EXPECT_EQ(l.IndexOf(QStringLiteral("a=1")), 2);
    EXPECT_EQ(l.IndexOfName(QStringLiteral("b")), 1);
    l.Delete(1);
    EXPECT_EQ(l.IndexOf(QStringLiteral("b=2")), -1);
    EXPECT_EQ(l.IndexOfName(cyr("Ж")), 2);
    l.Put(0, QStringLiteral("d=9"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("c")), -1);
    EXPECT_EQ(l.IndexOfName(QStringLiteral("d")), 0);
}

// A list of a row or two is searched without an index, and answers as the
// index would: letter case ignored, the first of equal keys.
TEST(IdxStringList, ShortListsAnswerAsTheirIndexWould)
{
    int deaths = 0;
    Probe probe(&deaths);
    Probe *p = &probe;
    TIdxStringList l;
    EXPECT_EQ(l.IndexOf(QStringLiteral("a")), -1);
    l.AddObject(QStringLiteral("Key=1"), p);
    l.Add(QStringLiteral("KEY=2"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("key")), 0);
    EXPECT_EQ(l.IndexOf(QStringLiteral("key=2")), 1);
    EXPECT_EQ(l.IndexOfObject(p), 0);
    EXPECT_EQ(l.IndexOfName(cyr("ж")), -1);
    EXPECT_FALSE(l.NameIndexValid());
    l.Add(cyr("Ж=3"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("KEY")), 0);
    EXPECT_EQ(l.IndexOfName(cyr("ж")), 2);
    EXPECT_TRUE(l.NameIndexValid());
}

TEST(IdxStringList, EmptyNameFindsRowWithoutSeparator)
{
    TIdxStringList l;
    l.Add(QStringLiteral("x=1"));
    l.Add(QStringLiteral("plain"));
    EXPECT_EQ(l.IndexOfName(QString()), 1);
}

TEST(IdxStringList, SortExchangeAndUpdatesRebuildTheIndexes)
{
    TIdxStringList l;
    l.Add(QStringLiteral("c"));
    l.Add(QStringLiteral("a"));
    l.Add(QStringLiteral("b"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("c")), 0);
    l.Exchange(0, 1);
    EXPECT_FALSE(l.StringIndexValid());
    EXPECT_EQ(l.IndexOf(QStringLiteral("c")), 1);
    l.Sort();
    EXPECT_EQ(l.IndexOf(QStringLiteral("c")), 2);

    l.BeginUpdate();
    l.Add(QStringLiteral("d"));
    l.Add(QStringLiteral("e"));
    EXPECT_FALSE(l.StringIndexValid());
    l.EndUpdate();
    EXPECT_EQ(l.IndexOf(QStringLiteral("E")), 4);
}

TEST(IdxStringList, ObjectIndexAndOwnership)
{
    int deaths = 0;
    std::unique_ptr<TIdxStringList> l(TIdxStringList::CreateOwning(true));
    auto *p1 = new Probe(&deaths);
    auto *p2 = new Probe(&deaths);
    l->AddObject(QStringLiteral("one"), p1);
    l->AddObject(QStringLiteral("two"), p2);
    EXPECT_EQ(l->IndexOfObject(p2), 1);
    l->ChangeString(0, QStringLiteral("uno"));
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(l->IndexOfObject(p1), 1);
    EXPECT_EQ(l->IndexOf(QStringLiteral("uno")), 1);
    EXPECT_EQ(l->IndexOf(QStringLiteral("one")), -1);
    l->Delete(0);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(l->IndexOfObject(p1), 0);
    l.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(IdxStringList, SortedListUsesItsOwnSearchAndChangeStringKeepsOrder)
{
    TIdxStringList l;
    l.SetSorted(true);
    l.Add(QStringLiteral("b"));
    l.Add(QStringLiteral("d"));
    l.Add(QStringLiteral("a"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("d")), 2);
    EXPECT_FALSE(l.StringIndexValid());
    l.ChangeString(0, QStringLiteral("e"));
    EXPECT_EQ(l.ToStringList(), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_THROW(l.ChangeString(0, QStringLiteral("d")), EStringListError);
    EXPECT_EQ(l.Count(), 3);
}

TEST(IntegerList, UniqueAndPlain)
{
    TIntegerList plain;
    plain.AddValue(5);
    plain.AddValue(5);
    EXPECT_EQ(plain.Count(), 2);
    TIntegerList unique(true);
    unique.AddValue(5);
    EXPECT_EQ(unique.AddValue(5), 0);
    EXPECT_EQ(unique.Count(), 1);
    EXPECT_TRUE(unique.Contains(5));
    EXPECT_EQ(plain.RemoveValue(5), 0);
    EXPECT_EQ(plain.IndexOfValue(5), 0);
    EXPECT_THROW(plain.GetValue(3), EListError);
}

TEST(MethodList, CallsEveryCopyInOrder)
{
    TNotifyEventList l;
    QStringList calls;
    TObject sender;
    l.AddMethod([&](TObject *s) { calls << (s == &sender ? QStringLiteral("1") : QStringLiteral("?")); });
    l.AddMethod([&](TObject *) { calls << QStringLiteral("2"); });
    l.CallAll(&sender);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    l.Extract(0);
    EXPECT_EQ(l.Count(), 1);
}

TEST(FreeStringsWithObjects, FreesObjectsOnceEvenForOwningLists)
{
    int deaths = 0;
    auto *l = new TStringList(true);
    l->AddObject(QStringLiteral("a"), new Probe(&deaths));
    l->AddObject(QStringLiteral("b"), new Probe(&deaths));
    FreeStringsWithObjects(l);
    EXPECT_EQ(deaths, 2);
    FreeStringsWithObjects(nullptr);
}
