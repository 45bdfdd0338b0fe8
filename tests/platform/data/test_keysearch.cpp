// Key search through the index fields (SetKey / EditKey, GotoKey,
// GotoNearest).
#include "orv_lib/platform/data/dbclient.h"

#include <gtest/gtest.h>

TEST(ClientKeySearch, GotoKeyAndNearest)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("K"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 5);
    ds.CreateDataSet();
    for (int k : {30, 10, 20})
        ds.AppendRecord({k, QStringLiteral("r%1").arg(k)});
    TField *key = ds.FieldByName(QStringLiteral("K"));
    EXPECT_THROW(ds.SetKey(), EDatabaseError); // no index
    ds.SetIndexFieldNames(QStringLiteral("K"));
    struct Case {
        int key;
        bool found;
        QString exact, nearest; // the row after GotoKey, after GotoNearest
        bool eof;
    };
    const Case cases[] = {
        {20, true, "r20", "r20", false},
        {15, false, "r10", "r20", false}, // GotoKey keeps the row it was on
        {5, false, "r10", "r10", false},
        {40, false, "r10", "r30", true},  // nearest past the last: last row, Eof
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ds.First();
        ds.SetKey();
        EXPECT_EQ(ds.State(), dsSetKey);
        key->SetValue(c.key);
        EXPECT_EQ(ds.GotoKey(), c.found);
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("S"))->AsString(), c.exact);
        ds.EditKey(); // the key is kept
        EXPECT_EQ(key->AsInteger(), c.key);
        ds.GotoNearest();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("S"))->AsString(), c.nearest);
        EXPECT_EQ(ds.Eof(), c.eof);
    }
    // SetKey starts from an empty key.
    ds.SetKey();
    EXPECT_TRUE(key->IsNull());
    ds.Cancel();
}
