// Linked-record key maps of generated workbooks and the column title tree.
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/rgen_lib/data/titletree.h"

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <gtest/gtest.h>

namespace test_fieldmap_cpp {

// Patients (PAT_ID, DOC_ID, NAME).
void makeSource(TClientDataSet &ds, int rows)
{
    ds.FieldDefs().Add(QStringLiteral("PAT_ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("DOC_ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        ds.AppendRecord({100 + i, i == 2 ? QVariant() : QVariant(200 + i), QStringLiteral("p%1").arg(i)});
    ds.First();
}

// Sets the linked records' key fields; the clean-up returned puts the
// former ones back.
auto keyFields(const QString &v)
{
    const QString saved = LinkedRecordKeyFields();
    LinkedRecordKeyFields() = v;
    return OnScopeExit([saved] { LinkedRecordKeyFields() = saved; });
}

} // namespace test_fieldmap_cpp

TEST(RgenFieldMap, KeyNamesAndCreation)
{
    TClientDataSet withRows, empty;
    test_fieldmap_cpp::makeSource(withRows, 2);
    test_fieldmap_cpp::makeSource(empty, 0);
    struct Case {
        const char *keys;
        TClientDataSet *ds;
        bool created;
    };
    const Case cases[] = {
        {"", &withRows, false},
        {"PAT_ID", &withRows, true},
        {"NOPE;doc_id", &withRows, true}, // only the second is a field
        {"NOPE;OTHER", &withRows, false},
        {"PAT_ID", &empty, false},
        {";", &withRows, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const auto keys = test_fieldmap_cpp::keyFields(QString::fromLatin1(c.keys));
        std::unique_ptr<TFieldMap> map = std::make_unique<TFieldMap>(QString(), c.ds);
        CreateFieldMap(map, c.ds);
        EXPECT_EQ(map != nullptr, c.created);
    }
    const auto none = test_fieldmap_cpp::keyFields(QString());
    QString name = QStringLiteral("x");
    EXPECT_FALSE(GetFieldMapKeyName(0, name));
    EXPECT_EQ(name, QString());
    // Positions count, empty ones included.
    const auto keys = test_fieldmap_cpp::keyFields(QStringLiteral("PAT_ID;;;;SCHED_ID"));
    EXPECT_TRUE(GetFieldMapKeyName(4, name));
    EXPECT_EQ(name, QStringLiteral("SCHED_ID"));
    EXPECT_TRUE(GetFieldMapKeyName(1, name));
    EXPECT_EQ(name, QString());
    EXPECT_FALSE(GetFieldMapKeyName(5, name));
    EXPECT_FALSE(GetFieldMapKeyName(-1, name));
}

TEST(RgenFieldMap, RowsValuesAndSheetSearch)
{
    TClientDataSet ds;
    test_fieldmap_cpp::makeSource(ds, 3);
    TFieldMap map(QStringLiteral("NOPE;PAT_ID;DOC_ID"), &ds);
    ASSERT_TRUE(map.Active());
    EXPECT_EQ(map.KeyFieldCount(), 3);
    // Output rows 1, 3, 5 on sheet rows 10, 20, 30; the third band does not
    // use DOC_ID; the second record's DOC_ID is null.
    const char *bandFields[] = {"PAT_ID, doc_id,NAME", "DOC_ID,PAT_ID", "PAT_ID"};
    for (int i = 0; i < 3; ++i, ds.Next()) {
        map.AddRow(2 * i + 1, QString::fromLatin1(bandFields[i]));
        map.SetSheetRow(2 * i + 1, 10 * (i + 1));
    }
    map.SetSheetRow(99, 5); // no such row: nothing
    ASSERT_EQ(map.RowCount(), 3);
    EXPECT_TRUE(map.UsesKeyField(QStringLiteral("pat_id")));
    EXPECT_TRUE(map.UsesKeyField(QStringLiteral("DOC_ID")));
    EXPECT_FALSE(map.UsesKeyField(QStringLiteral("NOPE")));

    struct Case {
        int sheetRow;
        QList<int> values; // per key index, and one past the end
    };
    const Case bySheet[] = {
        {9, {0, 0, 0, 0}},       // before the first
        {10, {0, 101, 201, 0}},
        {15, {0, 0, 0, 0}},      // between two
        {20, {0, 102, 0, 0}},    // null key
        {30, {0, 103, 0, 0}},    // key not among the band's fields
        {31, {0, 0, 0, 0}},      // after the last
    };
    for (const Case &c : bySheet) {
        SCOPED_TRACE(c.sheetRow);
        for (int i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(map.GetValueBySheetRow(c.sheetRow, i), c.values[i]) << i;
        EXPECT_EQ(map.HasValues(c.sheetRow, true), c.values[1] != 0);
    }
    EXPECT_EQ(map.GetValueByDataRow(3, 1), 102);
    EXPECT_EQ(map.GetValueByDataRow(4, 1), 0);
    EXPECT_TRUE(map.HasValues(5, false));
    EXPECT_FALSE(map.HasValues(10, false));
    EXPECT_EQ(map.FindRow(5), map.GetRow(2));
    map.GetRow(0)->SetValue(7, 1); // past the end: ignored
    EXPECT_EQ(map.GetRow(0)->Values.size(), 3);

    // An inactive map answers 0 by sheet row.
    TClientDataSet empty;
    test_fieldmap_cpp::makeSource(empty, 0);
    TFieldMap idle(QStringLiteral("PAT_ID"), &empty);
    EXPECT_FALSE(idle.Active());
    idle.AddRow(1, QStringLiteral("PAT_ID"));
    EXPECT_EQ(idle.GetValueBySheetRow(1, 0), 0);
}

TEST(RgenTitleTree, OrderLookupsAndDeletion)
{
    rpttree::TTree tree;
    rpttree::TTreeNodes &nodes = tree.Nodes();
    EXPECT_EQ(nodes.GetFirst(), nullptr);
    TObject a, b, c, d, e, f;
    rpttree::TTreeNode *ra = nodes.AddChild(nullptr, &a);
    rpttree::TTreeNode *rb = nodes.Add(ra, &b);        // sibling of a root: a root
    rpttree::TTreeNode *b1 = nodes.AddChild(rb, &c);
    rpttree::TTreeNode *b2 = nodes.Add(b1, &d);        // sibling of a child: a child
    rpttree::TTreeNode *b21 = nodes.AddChild(b2, &e);
    rpttree::TTreeNode *a1 = nodes.AddChild(ra, &f);
    rpttree::TTreeNode *rc = nodes.Add(nullptr, &a);

    EXPECT_EQ(nodes.Count(), 7);
    const QList<rpttree::TTreeNode *> order = {ra, rb, b1, b2, b21, a1, rc};
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(nodes.GetItem(i), order[i]) << i;
    EXPECT_EQ(nodes.GetItem(7), nullptr);
    EXPECT_EQ(b2->Data, &d);
    EXPECT_EQ(b2->Parent(), rb);
    EXPECT_EQ(rb->ChildCount(), 2);
    EXPECT_EQ(rb->GetFirstChild(), b1);
    EXPECT_EQ(rb->GetNextChild(b1), b2);
    EXPECT_EQ(rb->GetNextChild(b2), nullptr);
    EXPECT_EQ(rb->GetNextChild(a1), nullptr);
    EXPECT_EQ(b1->GetNextSibling(), b2);
    EXPECT_EQ(b2->GetNextSibling(), nullptr);
    EXPECT_EQ(ra->GetNextSibling(), rb);
    EXPECT_EQ(rc->GetNextSibling(), nullptr);
    EXPECT_FALSE(b21->HasChildren());

    // Deleting the second root takes exactly its subtree.
    rb->Delete();
    EXPECT_EQ(nodes.RootCount(), 2);
    EXPECT_EQ(nodes.Count(), 3);
    EXPECT_EQ(nodes.GetItem(0), ra);
    EXPECT_EQ(nodes.GetItem(1), a1);
    EXPECT_EQ(nodes.GetItem(2), rc);
    EXPECT_EQ(ra->GetNextSibling(), rc);
    EXPECT_EQ(ra->GetFirstChild(), a1);
    a1->Delete();
    EXPECT_FALSE(ra->HasChildren());
    // Emptied the way the configuration does it.
    while (nodes.Count() > 0)
        nodes.GetItem(0)->Delete();
    EXPECT_EQ(nodes.RootCount(), 0);
}
