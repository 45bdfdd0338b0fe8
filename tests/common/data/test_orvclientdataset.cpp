/*
 * Checks the fast field lookup of the client data set, which keeps a name index plus the last name
 * and field found. The index is filled by a lookup, emptied by closing, and has to agree with the
 * ordinary FieldByName throughout. Name translation and cloned cursors are covered as well, since
 * both could make the index return a wrong field.
 */
#include "orv_lib/common/data/orvclientdataset.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TOrvClientDataSet> makeT1()
{
    auto ds = std::make_unique<TOrvClientDataSet>();
    // The name matters: it becomes the prefix in the not-found message, 'T1.X'.
    ds->SetName(QStringLiteral("T1"));
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->CreateDataSet();
    ds->AppendRecord({1, QStringLiteral("one")});
    return ds;
}

// Maps a legacy column name to the stored one.
struct LegacyNames : TOrvClientDataSet {
    void TranslateFieldName(const QString &name, QString &result) override
    {
        // Other names must pass through unchanged, or ordinary lookups would fail.
        result = name.compare(QLatin1String("OLD_NAME"), Qt::CaseInsensitive) == 0 ? QStringLiteral("NAME") : name;
    }
};

} // namespace

TEST(OrvClientDataSet, FastLookup)
{
    auto ds = makeT1();
    TField *name = ds->FieldByNameFast(QStringLiteral("name"));
    EXPECT_EQ(name, ds->FieldByName(QStringLiteral("NAME")));
    EXPECT_EQ(ds->FieldByNameFast(QStringLiteral("NAME")), name); // from the last-lookup cache
    // Still the spelling of the first lookup: the second differed only in letter case, matched the
    // cached name and did not replace it.
    EXPECT_EQ(ds->FieldIndex().LastName(), QStringLiteral("name"));
    try {
        ds->FieldByNameFast(QStringLiteral("X"));
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'T1.X' not found"));
    }
    // A miss clears the cache.
    EXPECT_EQ(ds->FieldIndex().LastField(), nullptr);
    EXPECT_EQ(ds->FieldIndex().LastName(), QString());
    EXPECT_EQ(ds->FindFieldFast(QStringLiteral("ID")), ds->FieldByName(QStringLiteral("ID")));
}

TEST(OrvClientDataSet, IndexFollowsFieldsAndOpening)
{
    auto ds = makeT1();
    ds->FindFieldFast(QStringLiteral("ID"));
    EXPECT_EQ(ds->FieldIndex().Count(), 2);
    ds->Close();
    EXPECT_EQ(ds->FieldIndex().Count(), 0); // closing resets
    // A field added to the closed data set is found at the next lookup.
    TField *calc = new TIntegerField();
    calc->SetFieldName(QStringLiteral("CALC"));
    calc->SetFieldKind(fkCalculated);
    calc->SetDataSet(ds.get());
    EXPECT_EQ(ds->FindFieldFast(QStringLiteral("calc")), calc);

    LegacyNames legacy;
    legacy.FieldDefs().Add(QStringLiteral("NAME"), ftString, 10);
    legacy.CreateDataSet();
    EXPECT_EQ(legacy.FieldByNameFast(QStringLiteral("old_name")), legacy.FieldByName(QStringLiteral("NAME")));

    TOrvClientDataSet clone;
    // The source was closed above and has to be open again before its cursor can be cloned.
    ds->CreateDataSet();
    clone.CloneCursor(ds.get(), true);
    EXPECT_EQ(clone.FieldIndex().Count(), 0);
    // The clone must find its own field object, not the one that belongs to the source.
    EXPECT_EQ(clone.FieldByNameFast(QStringLiteral("ID"))->DataSet(), &clone);
}
