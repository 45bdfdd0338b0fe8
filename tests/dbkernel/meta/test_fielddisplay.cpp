// Field display setup from the metadata, key/value data sets, cache field
// types, labels, duplicate keys, index names and active filters.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"

#include <gtest/gtest.h>

#include <QtCore/QHash>

namespace test_fielddisplay_cpp {

// A cache over a small metadata table: fields are found by name in it.
class DisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Format settings are shared by the whole program, so they are saved here and put back in
        // TearDown.
        savedFormat = FormatSettings();
        FormatSettings().DateSeparator = QLatin1Char('.');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        access = new TDBAccess(nullptr);
        // Language 2 selects the #rus# texts of the custom properties, which the tests expect.
        access->SetLanguage(2);
        table = new TTableProps(access);
        table->TableName = QStringLiteral("PATIENT");
        table->KeyFields = QStringLiteral("ID");
        addProps(QStringLiteral("ID"), dtInteger, 0, QString(), false);
        addProps(QStringLiteral("RATE"), dtTaux, 0, QString(), true);
        addProps(QStringLiteral("ACTIVE"), dtBit, 0, QString(), true);
        addProps(QStringLiteral("YESNO"), dtString, 1,
                 QStringLiteral("Label=#fra#Choix#rus#Выбор\nLookupKeys=Y,N\nLookupValues=#fra#Oui,Non#rus#Да,Нет"),
                 true);
        addProps(QStringLiteral("TM"), dtTime, 0, QString(), true);
        // The finder connects a field to its metadata. For a field of another data set it returns
        // the default info, so that field is handled without metadata. It reads the member cache
        // when called, so it can be installed before the cache is created.
        SetCacheFieldInfoFinder([this](TField *f) {
            TCacheFieldInfo info;
            if (f->DataSet() != cache)
                return info;
            info.IsCache = true;
            info.Access = access;
            info.Props = table->FindField(f->FieldName());
            return info;
        });
        cache = new TOrvClientDataSet(nullptr);
        // Field types differ from the metadata where a test needs it: ACTIVE is dtBit there but an
        // integer here. AMOUNT has no metadata at all.
        cache->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        cache->FieldDefs().Add(QStringLiteral("RATE"), ftFloat);
        cache->FieldDefs().Add(QStringLiteral("ACTIVE"), ftInteger);
        cache->FieldDefs().Add(QStringLiteral("YESNO"), ftString, 1);
        cache->FieldDefs().Add(QStringLiteral("TM"), ftDateTime);
        cache->FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
        cache->CreateDataSet();
    }
    void TearDown() override
    {
        // The finder captures this fixture, so it is taken out before the objects it reads are
        // deleted. access goes last, as table was built on it.
        SetCacheFieldInfoFinder(nullptr);
        delete cache;
        delete table;
        delete access;
        FormatSettings() = savedFormat;
    }
    void addProps(const QString &name, TDataType type, int size, const QString &custom, bool visible)
    {
        auto *p = new TFieldProps(table);
        p->TableName = table->TableName;
        p->FieldName = name;
        p->DataType = type;
        p->Size = size;
        p->Visible = visible;
        {
            TCustomPropEditScope scope;
            p->Custom->SetText(custom);
        }
        p->UpdateFromCustom();
        table->Fields->Add(p);
    }
    TField *f(const char *name) { return cache->FieldByName(QString::fromLatin1(name)); }

    TFormatSettings savedFormat;
    TDBAccess *access = nullptr;
    TTableProps *table = nullptr;
    TOrvClientDataSet *cache = nullptr;
};

} // namespace test_fielddisplay_cpp

using test_fielddisplay_cpp::DisplayFixture;

TEST_F(DisplayFixture, HandlersFromMetadata)
{
    bool ownCalled = false;
    // Set before SetupFieldsDisplay(), which must find the handler in place and leave it there.
    f("AMOUNT")->OnGetText = [&](TField *, QString &t, bool) {
        ownCalled = true;
        t = QStringLiteral("own");
    };
    SetupFieldsDisplay(access, cache);
    // The fields accept texts because the new record is in edit state; it is not posted until near
    // the end.
    cache->Append();
    f("ID")->SetAsInteger(1);

    // Percentages: limits 0 stand for -100 and 100.
    f("RATE")->SetText(QStringLiteral("150"));
    EXPECT_EQ(f("RATE")->AsFloat(), 100.0);
    f("RATE")->SetText(QStringLiteral("-300"));
    EXPECT_EQ(f("RATE")->AsFloat(), -100.0);
    // An empty text clears the field and is not read as 0.
    f("RATE")->SetText(QString());
    EXPECT_TRUE(f("RATE")->IsNull());
    EXPECT_EQ(f("RATE")->DisplayFormat(), KrnDisplayFormats().TauxDisplay);

    // Bit stored in an integer: yes/no texts.
    EXPECT_EQ(f("ACTIVE")->DisplayText(), QString()); // nothing while the data set is empty
    f("ACTIVE")->SetText(QString());
    EXPECT_TRUE(f("ACTIVE")->IsNull());
    f("ACTIVE")->SetText(BoolToYesNoText(true));
    EXPECT_EQ(f("ACTIVE")->AsInteger(), 1);

    // Fixed value list: width of the longest resolved value + 1; values
    // typed in another letter case store their key.
    EXPECT_EQ(f("YESNO")->DisplayWidth(), 4);
    // The text matches the second entry of LookupValues, so the second of LookupKeys, N, is
    // stored.
    f("YESNO")->SetText(QStringLiteral("нет"));
    EXPECT_EQ(f("YESNO")->AsString(), QStringLiteral("N"));
    EXPECT_EQ(f("YESNO")->DisplayText(), QStringLiteral("Нет"));
    // A key typed directly is accepted too.
    f("YESNO")->SetText(QStringLiteral("Y"));
    EXPECT_EQ(f("YESNO")->AsString(), QStringLiteral("Y"));

    // Time: a time typed alone lands on the zero date.
    EXPECT_EQ(f("TM")->EditMask(), QStringLiteral("!99:99;1;_"));
    f("TM")->SetText(QStringLiteral("12:30"));
    // 12:30 is 12.5 / 24, about 0.5208 of a day; a whole part of 0 means that no current date was
    // added.
    EXPECT_DOUBLE_EQ(f("TM")->AsDateTime(), EncodeTime(12, 30, 0, 0));
    EXPECT_EQ(f("TM")->DisplayText(), QStringLiteral("12:30"));

    // A form's own handler is kept; floats take the float formats.
    EXPECT_EQ(f("AMOUNT")->DisplayText(), QStringLiteral("own"));
    EXPECT_TRUE(ownCalled);
    // Keeping the form's OnGetText does not stop the setup from giving the field its format and
    // from accepting typed text.
    EXPECT_EQ(f("AMOUNT")->DisplayFormat(), KrnDisplayFormats().FloatDisplay);
    f("AMOUNT")->SetText(QStringLiteral(" 2.5 "));
    EXPECT_EQ(f("AMOUNT")->AsFloat(), 2.5);
    cache->Post();
    // The record is posted now, so the text that was empty above appears.
    EXPECT_EQ(f("ACTIVE")->DisplayText(), BoolToYesNoText(true));
}

TEST_F(DisplayFixture, BinaryFieldShowsHex)
{
    TOrvClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("B"), ftBytes, 8);
    ds.FieldDefs().Add(QStringLiteral("BL"), ftBlob);
    ds.CreateDataSet();
    // B has its own OnSetText but no OnGetText. The hex display below shows that the setup looks
    // at the two handlers separately.
    ds.FieldByName(QStringLiteral("B"))->OnSetText = [](TField *, const QString &) {};
    // This data set is not the fixture's cache, so the finder gives no metadata and the field
    // types alone decide.
    SetupFieldsDisplay(access, &ds);
    ds.Append();
    ds.FieldByName(QStringLiteral("B"))->SetAsBytes(QByteArray::fromHex("0A1B2C3D4E"));
    ds.FieldByName(QStringLiteral("BL"))->SetAsBytes(QByteArray("xyz"));
    // Just the first four bytes are shown: of 0A1B2C3D4E the last byte, 4E, is dropped.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("B"))->DisplayText(), QStringLiteral("0x0A1B2C3D"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BL"))->DisplayText(), QStringLiteral("<BINARY>"));
}

TEST_F(DisplayFixture, LookupDataSets)
{
    TFieldProps *props = table->FindField(QStringLiteral("YESNO"));
    TOrvClientDataSet *lk = GetLookupDataSet(access, props);
    ASSERT_NE(lk, nullptr);
    // Both calls return the same object, so a caller must not delete it.
    EXPECT_EQ(GetLookupDataSet(access, props), lk); // kept under PATIENT.YESNO
    EXPECT_EQ(lk->RecordCount(), 2);
    // Rows follow the order of LookupKeys and ORD counts from 1, so the first row holds the value
    // for Y.
    EXPECT_EQ(lk->FieldByName(QStringLiteral("VALUE"))->AsString(), QStringLiteral("Да"));
    EXPECT_EQ(lk->FieldByName(QStringLiteral("ORD"))->AsInteger(), 1);
    EXPECT_FALSE(lk->FieldByName(QStringLiteral("KEY"))->Visible());
    EXPECT_FALSE(lk->LogChanges());
    // ID has no lookup entries in its metadata, which gives null and not an empty data set.
    EXPECT_EQ(CreateLookupDataSet(access, table->FindField(QStringLiteral("ID"))), nullptr);

    std::unique_ptr<TOrvClientDataSet> ints(CreateKeyValueDataSet(
        access, {QStringLiteral("3=three"), QStringLiteral("1=one")}, ftInteger, nullptr));
    // Detached from any Qt parent, so that the unique_ptr is the sole owner.
    ints->setParent(nullptr);
    // The key text "3" is converted to the requested integer type, and the rows keep the order of
    // the list: 3 stays before 1.
    EXPECT_EQ(ints->FieldByName(QStringLiteral("KEY"))->AsInteger(), 3);
}

TEST_F(DisplayFixture, LabelsAndDuplicateKeys)
{
    // With false the visibility is taken from the metadata too, which hides ID. AMOUNT has no
    // metadata and stays as it was.
    SetupLabelsFromMetadata(cache, false);
    EXPECT_EQ(f("YESNO")->DisplayLabel(), QStringLiteral("Выбор"));
    EXPECT_FALSE(f("ID")->Visible());
    EXPECT_TRUE(f("AMOUNT")->Visible());
    f("ID")->SetVisible(true);
    // With true the visibility set by hand on the line before survives.
    SetupLabelsFromMetadata(cache, true);
    EXPECT_TRUE(f("ID")->Visible());

    // The rows fill the leading fields ID and RATE. ID 1 occurs twice, so two of the three rows
    // remain.
    cache->AppendRows({{1, 1.0}, {1, 2.0}, {2, 3.0}});
    // The filter text is set but not switched on; the removal must leave both the text and the off
    // state as they are.
    cache->SetFilter(QStringLiteral("ID > 0"));
    RemoveDuplicateKeys(cache, QStringLiteral("ID"));
    EXPECT_FALSE(cache->Filtered());
    EXPECT_EQ(cache->Filter(), QStringLiteral("ID > 0"));
    EXPECT_EQ(cache->RecordCount(), 2);
    EXPECT_THROW(RemoveDuplicateKeys(cache, QStringLiteral("NOPE")), Exception);
}

TEST(CacheFieldTypes, Mapping)
{
    TTableProps table(nullptr);
    // Declared after table, so both are destroyed before the table they refer to.
    TFieldProps lang(&table), flag(&table);
    lang.DataType = dtLangString;
    lang.Size = 60;
    flag.DataType = dtBit;
    struct Case {
        TFieldType source;
        const TFieldProps *props;
        int size;
        bool oracle;
        TFieldType type;
        int outSize;
    };
    const QList<TExprItemInfo> items = {{QStringLiteral("X"), dtMoney}, {QStringLiteral("B"), dtBoolean}};
    // A string without a size gets size 1. A language string becomes a memo even though its size
    // is known, and an integer becomes boolean because its metadata says dtBit.
    const Case cases[] = {
        {ftString, nullptr, 0, false, ftString, 1},   {ftString, &lang, 60, false, ftMemo, 0},
        {ftWideString, nullptr, 30, false, ftString, 30}, {ftBCD, nullptr, 0, false, ftCurrency, 0},
        {ftAutoInc, nullptr, 0, false, ftInteger, 0}, {ftInteger, &flag, 0, false, ftBoolean, 0},
    };
    for (const Case &c : cases) {
        TFieldType t;
        int s;
        MapCacheFieldType(QStringLiteral("F"), c.source, c.props, c.size, c.oracle, true, {}, t, s);
        EXPECT_EQ(t, c.type);
        EXPECT_EQ(s, c.outSize);
    }
    // Without field metadata the expression items decide by name: X is money and turns from float
    // into currency, B turns into boolean, and C is not listed and keeps its source type.
    TFieldDefs defs;
    AddMappedFieldDef(defs, QStringLiteral("X"), ftFloat, nullptr, 0, false, true, items);
    AddMappedFieldDef(defs, QStringLiteral("B"), ftInteger, nullptr, 0, true, false, items);
    AddMappedFieldDef(defs, QStringLiteral("C"), ftInteger, nullptr, 0, false, true, items);
    EXPECT_EQ(defs.Items(0).DataType, ftCurrency);
    EXPECT_EQ(defs.Items(1).DataType, ftBoolean);
    EXPECT_EQ(defs.Items(2).DataType, ftInteger);
}

TEST(CacheIndexes, NamesAndReuse)
{
    TOrvClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("M"), ftMemo);
    ds.CreateDataSet();
    const QString a = FindOrAddCacheIndex(&ds, QStringLiteral("ID"), false);
    // The last letter of the name gives the direction, A for ascending and D for descending, so
    // both can exist for the same field.
    EXPECT_TRUE(a.startsWith(QStringLiteral("idx")) && a.endsWith(QStringLiteral("0A"))) << a.toStdString();
    // Field names are compared without case, so the existing index is reused.
    EXPECT_EQ(FindOrAddCacheIndex(&ds, QStringLiteral("id"), false), a);
    const QString d = FindOrAddCacheIndex(&ds, QStringLiteral("ID"), true);
    EXPECT_TRUE(d.endsWith(QStringLiteral("D")));
    EXPECT_NE(d, a);
    TTableProps table(nullptr);
    table.KeyFields = QStringLiteral("ID");
    // A memo cannot be indexed and NOPE does not exist, so nothing is left of the list and the
    // table's key steps in.
    EXPECT_EQ(CleanIndexFieldNames(&ds, QStringLiteral("M,NOPE"), &table), QStringLiteral("ID"));
    EXPECT_EQ(CleanIndexFieldNames(&ds, QStringLiteral("NOPE;ID"), nullptr), QStringLiteral("ID"));
    table.KeyFields = QStringLiteral("ID,M");
    // The key is used whole or not at all: as it contains the memo M, the result is empty and not
    // ID.
    EXPECT_EQ(CleanIndexFieldNames(&ds, QStringLiteral("M"), &table), QString());
}

TEST(ActiveFilters, RegisterFindAndConstants)
{
    TActiveFiltersSet *set = GetActiveFiltersSet();
    ASSERT_NE(set, nullptr);
    // There is one set for the program, so building a second one throws.
    EXPECT_THROW(TActiveFiltersSet(), EDBKernelError);

    TOrvClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PAT"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("DEP"), ftString, 10);
    ds.CreateDataSet();
    // PAT gets the value 7 and DEP stays null, which matters for FindField() below.
    ds.AppendRows({{7, QVariant()}});
    // The shared set may already hold entries, so the test compares with this count and not with
    // zero.
    const int before = set->GetCount();
    set->Register(ds.FieldByName(QStringLiteral("PAT")), QStringLiteral("AF_PATIENT"), false, QString(),
                  QStringLiteral("Current patient"));
    // Registering the same field under the same name again adds no entry.
    set->Register(ds.FieldByName(QStringLiteral("PAT")), QStringLiteral("AF_PATIENT"), false, QString(),
                  QStringLiteral("Current patient"));
    EXPECT_EQ(set->GetCount(), before + 1);
    set->Register(ds.FieldByName(QStringLiteral("DEP")), QStringLiteral("DEPT"), false, QStringLiteral("the key"),
                  QStringLiteral("Department now"));
    const int idx = set->IndexOf(QStringLiteral("af_patient"));
    ASSERT_GE(idx, 0);
    EXPECT_FALSE(set->IsUserFilter(idx));
    EXPECT_TRUE(set->IsUserFilter(set->IndexOf(QStringLiteral("DEPT"))));
    // Blanks in the alias and in its value become underscores, so both can be written as one word.
    EXPECT_EQ(set->GetAliasValue(QStringLiteral("the_key")), QStringLiteral("Department_now"));

    // FindField() takes the alias with underscores or the filter name in angle brackets, but not
    // the alias with its blank.
    EXPECT_EQ(set->FindField(QStringLiteral("Current_patient")), ds.FieldByName(QStringLiteral("PAT")));
    EXPECT_EQ(set->FindField(QStringLiteral("Current patient")), nullptr);
    EXPECT_EQ(set->FindField(QStringLiteral("<AF_PATIENT>")), ds.FieldByName(QStringLiteral("PAT")));
    EXPECT_EQ(set->FindField(QStringLiteral("DEPT")), nullptr); // null value

    // The set outlives the local data set, so both of its entries must go before ds does.
    set->RemoveDataSet(&ds);
    EXPECT_EQ(set->GetCount(), before);

    TCustomConstAF *consts = GetConstActiveFilters();
    TOrvClientDataSet *c = consts->GetCache(QStringLiteral("CONSTS"));
    EXPECT_EQ(consts->GetCache(QStringLiteral("consts")), c);
    // Just the field definition is added; the test never calls CreateDataSet() on this cache
    // itself.
    c->FieldDefs().Add(QStringLiteral("AF_YEAR"), ftInteger);
    EXPECT_THROW(SetConstActiveFilter(c, QStringLiteral("AF_NONE"), 1, QString()), EActiveFilterNotExists);
    SetConstActiveFilter(c, QStringLiteral("AF_YEAR"), 2026, QStringLiteral("Year"));
    EXPECT_EQ(c->FieldByName(QStringLiteral("AF_YEAR"))->AsInteger(), 2026);
    int posts = 0;
    c->AfterPost = [&](TDataSet *) { ++posts; };
    // Setting the value it already has posts nothing, so handlers on the data set are not called
    // without a change.
    SetConstActiveFilter(c, QStringLiteral("AF_YEAR"), 2026, QStringLiteral("Year"));
    EXPECT_EQ(posts, 0);
    SetConstActiveFilter(c, QStringLiteral("AF_YEAR"), 2027, QStringLiteral("Year"));
    EXPECT_EQ(posts, 1);
    // A new value overwrites the single record and adds none.
    EXPECT_EQ(c->RecordCount(), 1);
    EXPECT_EQ(set->FindField(QStringLiteral("AF_YEAR"))->AsInteger(), 2027);
    // Remove() returns the index the cache had and -1 once it is gone. The constant filters of the
    // cache leave the shared set with it.
    EXPECT_EQ(consts->Remove(QStringLiteral("CONSTS")), 0);
    EXPECT_EQ(consts->Remove(QStringLiteral("CONSTS")), -1);
    EXPECT_EQ(set->IndexOf(QStringLiteral("AF_YEAR")), -1);
}
