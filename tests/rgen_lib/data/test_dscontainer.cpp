// The generator's temporary data set: built from field and index
// definitions, walked in index order, narrowed by ranges, searched by key.
#include "orv_lib/rgen_lib/data/dscontainer.h"

#include "orv_lib/common/data/orvclientdataset.h"

#include <gtest/gtest.h>

namespace test_dscontainer_cpp {

// Rows (G, N, S): G and N integers, S text.
std::unique_ptr<TAbstractDSContainer> filled()
{
    auto c = NewDSContainer(false);
    c->GetFieldDefs().Add(QStringLiteral("G"), ftInteger);
    c->GetFieldDefs().Add(QStringLiteral("N"), ftInteger);
    c->GetFieldDefs().Add(QStringLiteral("S"), ftString, 10);
    c->GetIndexDefs().Add(QStringLiteral("BY_GN"), QStringLiteral("G;N"), 0);
    c->GetIndexDefs().Add(QStringLiteral("BY_N_DESC"), QStringLiteral("N"), ixDescending);
    c->GetIndexDefs().Add(QStringLiteral("BY_S_UNIQUE"), QStringLiteral("S"), ixUnique);
    c->Open();
    TDataSet *ds = c->GetDataSet();
    const QList<QVariantList> rows = {{2, 1, "b1"}, {1, 3, "a3"}, {1, 1, "a1"}, {3, 2, "c2"}, {2, 2, "b2"}, {1, 2, "a2"}};
    for (const QVariantList &r : rows)
        ds->AppendRecord(r);
    return c;
}

QStringList walk(TDataSet *ds)
{
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(QStringLiteral("S"))->AsString();
    return out;
}

} // namespace test_dscontainer_cpp

TEST(RgenDSContainer, OpensFromDefinitionsWithoutChangeLog)
{
    auto c = test_dscontainer_cpp::filled();
    auto *cds = dynamic_cast<TOrvClientDataSet *>(c->GetDataSet());
    ASSERT_NE(cds, nullptr);
    EXPECT_TRUE(cds->Active());
    EXPECT_FALSE(cds->LogChanges());
    EXPECT_EQ(cds->RecordCount(), 6);
    c->Open(); // already open: the rows stay
    EXPECT_EQ(cds->RecordCount(), 6);
    c->SetFolder(QStringLiteral("C:\\TEMP\\")); // nothing on disk
    // A container asked to keep its rows on disk is the in-memory one too.
    EXPECT_NE(dynamic_cast<TClientDSContainer *>(NewDSContainer(true).get()), nullptr);
}

TEST(RgenDSContainer, IndexOrderAndRanges)
{
    auto c = test_dscontainer_cpp::filled();
    TDataSet *ds = c->GetDataSet();
    struct Case {
        const char *index;
        QVariantList from, to; // empty: no range
        QStringList rows;
    };
    const Case cases[] = {
        {"BY_GN", {}, {}, {"a1", "a2", "a3", "b1", "b2", "c2"}},
        {"BY_N_DESC", {}, {}, {"a3", "c2", "b2", "a2", "b1", "a1"}},
        {"BY_S_UNIQUE", {}, {}, {"a1", "a2", "a3", "b1", "b2", "c2"}},
        {"BY_GN", {1}, {1}, {"a1", "a2", "a3"}},         // first field only
        {"BY_GN", {1, 2}, {2, 1}, {"a2", "a3", "b1"}},   // both fields
        {"BY_GN", {4}, {9}, {}},                         // beyond the rows
        {"BY_N_DESC", {2}, {1}, {"c2", "b2", "a2", "b1", "a1"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.index) + " " + QVariant(k.from).toStringList().join(u',').toStdString());
        c->SetIndexName(QString::fromLatin1(k.index));
        EXPECT_EQ(c->GetIndexName(), QString::fromLatin1(k.index));
        if (!k.from.isEmpty())
            c->SetRange(k.from, k.to);
        EXPECT_EQ(test_dscontainer_cpp::walk(ds), k.rows);
        dynamic_cast<TClientDataSet *>(ds)->CancelRange();
    }
    // The same range set field by field.
    c->SetIndexName(QStringLiteral("BY_GN"));
    c->SetRangeStart();
    ds->FieldByName(QStringLiteral("G"))->SetValue(2);
    c->SetRangeEnd();
    ds->FieldByName(QStringLiteral("G"))->SetValue(3);
    c->ApplyRange();
    EXPECT_EQ(test_dscontainer_cpp::walk(ds), QStringList({"b1", "b2", "c2"}));
}

TEST(RgenDSContainer, KeySearchAndUniqueIndex)
{
    auto c = test_dscontainer_cpp::filled();
    TDataSet *ds = c->GetDataSet();
    TField *g = ds->FieldByName(QStringLiteral("G"));
    TField *n = ds->FieldByName(QStringLiteral("N"));
    c->SetIndexName(QStringLiteral("BY_GN"));
    c->EditKey();
    g->SetValue(2);
    n->SetValue(2);
    EXPECT_TRUE(c->GotoKey());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("b2"));
    // EditKey keeps the key: one field changed.
    c->EditKey();
    n->SetValue(9);
    EXPECT_FALSE(c->GotoKey());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("b2")); // cursor kept
    // A partial key finds the first record of the group.
    c->EditKey();
    n->Clear();
    g->SetValue(3);
    EXPECT_TRUE(c->GotoKey());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("c2"));
    // A unique index refuses a second row with its key and keeps the rows.
    c->SetIndexName(QStringLiteral("BY_S_UNIQUE"));
    EXPECT_THROW(ds->AppendRecord({9, 9, "a1"}), EDatabaseError);
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 6);
    // No index: no key search.
    c->SetIndexName(QString());
    EXPECT_THROW(c->EditKey(), EDatabaseError);
}
