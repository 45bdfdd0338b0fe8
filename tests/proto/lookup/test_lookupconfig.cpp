// The lookups' configuration files: written with defaults on first load and
// read back, the fall-back to one search model, the sort order, the
// parameter lists per list key and the file name rule.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_lookupconfig {

// Checks LoadLookupConfig, MakeConfigName and FilterOrderFields against real ini files in a
// temporary folder. A test usually puts keys on disk with write, sets up a core or a TDBLookup
// widget, loads the configuration, then compares the lookup's fields, its search source and the
// file as read returns it. The lookups folder and the hooks are global state shared by the whole
// process, so SetUp points the folder at the temporary directory and TearDown clears it again.
// Keys must be written before the load that is meant to see them.
class LookupConfig : public lookup_fixture::LookupFixture
{
protected:
    LookupConfig() : LookupFixture(QStringLiteral("lookupconfig")) {}
    void SetUp() override
    {
        LookupFixture::SetUp();
        // The trailing slash is part of the value, because write, read and the expected names join
        // folder and file name with a plain +. filePath only composes the path and does not create
        // the subfolder.
        folder = dir.filePath(QStringLiteral("lookups")) + QLatin1Char('/');
        SetLookupsFolder(folder);
    }
    void TearDown() override
    {
        // The cores hold a pointer to the fixture's access object, so they go before the base
        // TearDown runs. The hooks are cleared as well, since one test installs a lambda that
        // captures this and would outlive the fixture.
        cores.clear();
        LookupRequestBuilder() = nullptr;
        LookupDataSubSetFilter() = nullptr;
        SetLookupsFolder(QString());
        LookupFixture::TearDown();
    }
    // Returns a borrowed pointer; the core belongs to cores and lives until TearDown. Each core is
    // allocated on its own, so earlier pointers stay valid when the vector grows.
    TDBLookupCore *core(const QString &table, const QString &codes, const QString &labels = QString())
    {
        cores.push_back(std::make_unique<TDBLookupCore>());
        TDBLookupCore *c = cores.back().get();
        c->SetAccess(&access);
        c->SetSearchTable(table);
        c->SearchCodes = codes;
        c->LabelFields = labels;
        return c;
    }
    void write(const QString &name, const QString &section, const QString &key, const QString &value)
    {
        TIniFileFake ini(folder + name);
        ini.WriteString(section, key, value);
    }
    QString read(const QString &name, const QString &section, const QString &key)
    {
        TIniFileFake ini(folder + name);
        return ini.ReadString(section, key, QStringLiteral("<none>"));
    }
    QTemporaryDir dir;
    QString folder;
    std::vector<std::unique_ptr<TDBLookupCore>> cores;
};

TEST_F(LookupConfig, FirstLoadWritesTheDefaultsAndTheFileIsReadBack)
{
    // No file exists yet, so the codes and labels passed here are what the first load has to
    // store: CODE becomes Search1 and NAME becomes Labels.
    TDBLookupCore *l = core(QStringLiteral("DOCTORS"), QStringLiteral("CODE"), QStringLiteral("NAME"));
    TLookupConfigFlags flags;
    LoadLookupConfig(l, QString(), QString(), flags);
    EXPECT_TRUE(flags.ConfigLoaded);
    EXPECT_EQ(l->KeyField(), QStringLiteral("DOCTORS_ID"));
    // On disk, as the other programs read it.
    QFile f(folder + QStringLiteral("DOCTORS"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The search runs on the raw bytes, so it also pins the spelling of the keys and the absence
    // of blanks around the equals sign.
    for (const char *line : {"[LOOKUP]", "Labels=NAME", "Search1=CODE", "DefaultModel=1", "Models=1"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    // The core has no hint fields, and then the key is left out of the file instead of being
    // written empty.
    EXPECT_FALSE(text.contains("Hints"));

    // A second model chosen by the user, hints and an order with both
    // separators, of which FOO is no field of the table.
    write(QStringLiteral("DOCTORS"), QStringLiteral("LOOKUP"), QStringLiteral("Labels"), QStringLiteral("CODE,NAME"));
    write(QStringLiteral("DOCTORS"), QStringLiteral("LOOKUP"), QStringLiteral("Hints"), QStringLiteral("DEPTS_ID"));
    write(QStringLiteral("DOCTORS"), QStringLiteral("LOOKUP"), QStringLiteral("Models"), QStringLiteral("2"));
    write(QStringLiteral("DOCTORS"), QStringLiteral("LOOKUP"), QStringLiteral("Search2"), QStringLiteral("NAME,FOO"));
    write(QStringLiteral("DOCTORS"), QStringLiteral("LOOKUP"), QStringLiteral("DefaultModel"), QStringLiteral("2"));
    write(QStringLiteral("DOCTORS"), QStringLiteral("DataSet"), QStringLiteral("Order"), QStringLiteral("NAME;FOO,CODE"));
    // The new core starts with the same codes and labels as the first one, so differences after
    // the load come from the file: Labels replaces NAME with CODE,NAME.
    TDBLookupCore *again = core(QStringLiteral("DOCTORS"), QStringLiteral("CODE"), QStringLiteral("NAME"));
    TLookupConfigFlags flags2;
    LoadLookupConfig(again, QString(), QString(), flags2);
    EXPECT_EQ(again->LabelFields, QStringLiteral("CODE,NAME"));
    EXPECT_EQ(again->HintFields, QStringLiteral("DEPTS_ID"));
    // DefaultModel=2 selects Search2 in place of the core's own CODE. Of its value NAME,FOO only
    // NAME survives, because FOO is unknown to the table.
    EXPECT_EQ(again->SearchCodes, QStringLiteral("NAME"));
    TDBCache *source = again->SearchSource();
    ASSERT_NE(source, nullptr);
    // The stored order NAME;FOO,CODE ends up in two forms: field names joined by a semicolon for
    // the client index, and one request item holding the field expressions joined by a comma and a
    // blank.
    EXPECT_EQ(source->IndexFieldNames(), QStringLiteral("NAME;CODE"));
    ASSERT_GT(source->Request()->Order().Count(), 0);
    EXPECT_EQ(source->Request()->Order().GetItem(0)->FieldName(),
              again->FieldExpression(QStringLiteral("NAME")) + QStringLiteral(", ") +
                  again->FieldExpression(QStringLiteral("CODE")));
    // A default model that has codes is left as it was in the file; the reset to 1 belongs to the
    // fall-back tested below.
    EXPECT_EQ(read(QStringLiteral("DOCTORS"), QStringLiteral("LOOKUP"), QStringLiteral("DefaultModel")),
              QStringLiteral("2"));
    // The rows come sorted by the order.
    source->Open();
    QStringList names;
    for (source->First(); !source->Eof(); source->Next())
        names << source->FieldByName(QStringLiteral("NAME"))->AsString();
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("First twin,Ivanov,Petrov,Quote,Second twin"));
    EXPECT_EQ(again->PacketRecords, 50);
}

// Both files ask for model 2 but have no Search2, so the load must settle on a single model. With
// an empty Search0 the core keeps its own CODE; with Search0=NAME it searches by NAME. The file is
// repaired the same way in both cases: Search1 gets the core's original CODE, while DefaultModel
// and Models become 1.
TEST_F(LookupConfig, ADefaultModelWithoutCodesFallsBackToOneModel)
{
    const struct {
        const char *saveTale, *search0, *codes;
    } cases[] = {{"A", "", "CODE"}, {"B", "NAME", "NAME"}};
    for (const auto &c : cases) {
        // The tail passed to the load is joined to the table with an underscore, so each case
        // works on its own file, DOCTORS_A or DOCTORS_B.
        const QString name = QStringLiteral("DOCTORS_") + QLatin1String(c.saveTale);
        write(name, QStringLiteral("LOOKUP"), QStringLiteral("DefaultModel"), QStringLiteral("2"));
        write(name, QStringLiteral("LOOKUP"), QStringLiteral("Models"), QStringLiteral("2"));
        write(name, QStringLiteral("LOOKUP"), QStringLiteral("Search0"), QLatin1String(c.search0));
        TDBLookupCore *l = core(QStringLiteral("DOCTORS"), QStringLiteral("CODE"));
        TLookupConfigFlags flags;
        LoadLookupConfig(l, QLatin1String(c.saveTale), QString(), flags);
        EXPECT_EQ(l->SearchCodes, QLatin1String(c.codes)) << c.saveTale;
        EXPECT_EQ(read(name, QStringLiteral("LOOKUP"), QStringLiteral("Search1")), QStringLiteral("CODE"));
        EXPECT_EQ(read(name, QStringLiteral("LOOKUP"), QStringLiteral("DefaultModel")), QStringLiteral("1"));
        EXPECT_EQ(read(name, QStringLiteral("LOOKUP"), QStringLiteral("Models")), QStringLiteral("1"));
    }
    // Without search codes the default-codes hook is asked.
    LookupDefaultSearchCodes() = [](TDBLookupCore *l) { l->SearchCodes = QStringLiteral("NAME"); };
    TDBLookupCore *l = core(QStringLiteral("DEPTS"), QString());
    TLookupConfigFlags flags;
    LoadLookupConfig(l, QString(), QString(), flags);
    // TearDown does not reset this hook, so it is cleared here, before the checks. The codes it
    // supplied must reach both the core and Search1 in the file.
    LookupDefaultSearchCodes() = nullptr;
    EXPECT_EQ(l->SearchCodes, QStringLiteral("NAME"));
    EXPECT_EQ(read(QStringLiteral("DEPTS"), QStringLiteral("LOOKUP"), QStringLiteral("Search1")), QStringLiteral("NAME"));
}

TEST_F(LookupConfig, OrderAndCodesKeepWhatTheSearchRowsOffer)
{
    // A DISTINCT request of codes and an upper-cased name.
    LookupRequestBuilder() = [this](const QString &table, TDBRequest *r) {
        // Returning false declines the table; only DEPTS gets the request built below.
        if (table != QStringLiteral("DEPTS"))
            return false;
        r->SetDBAccess(&access);
        TFromItem *from = r->From().Add();
        from->SetTableName(table);
        from->SetAlias(table);
        for (const char *f : {"DEPTS_ID", "CODE"}) {
            TSelectItem *s = r->Select().Add();
            s->SetText(QLatin1String(f));
            s->SetOrigin(table);
        }
        TSelectItem *e = r->Select().Add();
        e->SetText(QStringLiteral("upper(DEPTS.NAME)"));
        e->IsExpr = true;
        e->SetAlias(QStringLiteral("UNAME"));
        // Standard SQL lets a SELECT DISTINCT be sorted only by what it selects. The table's NAME
        // occurs here just inside upper(), so an order by NAME has to be dropped although the
        // table has that field.
        r->Distinct = true;
        return true;
    };
    TDBLookupCore *l = core(QStringLiteral("DEPTS"), QStringLiteral("CODE"));
    l->PrepareSearchSource(true);
    // The source must still be closed, so that the next check covers the case where the selectable
    // fields are taken from the request and not from an open data set.
    ASSERT_FALSE(l->SearchSource()->Active());
    // NAME is not selected by itself and FOO does not exist, which leaves the alias UNAME and the
    // column CODE, in the order given.
    EXPECT_EQ(FilterOrderFields(l, QStringLiteral("NAME,UNAME,CODE,FOO")), QStringLiteral("UNAME,CODE"));
    write(QStringLiteral("DEPTS"), QStringLiteral("DataSet"), QStringLiteral("Order"), QStringLiteral("NAME;UNAME"));
    TLookupConfigFlags flags;
    LoadLookupConfig(l, QString(), QString(), flags);
    TDBCache *source = l->SearchSource();
    EXPECT_EQ(source->IndexFieldNames(), QStringLiteral("UNAME"));
    source->Open();
    QStringList names;
    for (source->First(); !source->Eof(); source->Next())
        names << source->FieldByName(QStringLiteral("UNAME"))->AsString();
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("CARDIOLOGY,SURGERY,X-RAY"));
    // Open, the source's own fields count.
    EXPECT_EQ(FilterOrderFields(l, QStringLiteral("NAME,UNAME,DEPTS_ID")), QStringLiteral("UNAME,DEPTS_ID"));
}

TEST_F(LookupConfig, TheFileNameFollowsTableTailAndSubset)
{
    const struct {
        const char *tale, *subset;
        int filter; // -1 no hook, 0 the hook says no, 1 yes
        const char *name;
    } cases[] = {
        {"MAIN", "", -1, "PATIENTS_MAIN"}, {" ", "", -1, "PATIENTS"},         {"", "S1", -1, "PATIENTS_S1"},
        {"MAIN", "S1", 1, "PATIENTS_MAIN_S1"}, {"MAIN", "S1", 0, "PATIENTS_MAIN"},
    };
    TDBLookupCore *l = core(QString(), QString());
    for (const auto &c : cases) {
        // One core serves all the cases, so table and subset are set anew each time; otherwise the
        // S1 of one case would leak into the next.
        l->SetSearchTable(QStringLiteral("PATIENTS"));
        l->SetDataSubSetCode(QLatin1String(c.subset));
        LookupDataSubSetFilter() = nullptr;
        if (c.filter >= 0)
            LookupDataSubSetFilter() = [c](TDBLookupCore *) { return c.filter == 1; };
        // The parts follow the order table, tail, subset: PATIENTS with MAIN and S1 gives
        // PATIENTS_MAIN_S1. A blank tail counts as none, and the subset is left out only when a
        // hook is set and answers false.
        EXPECT_EQ(MakeConfigName(l, QLatin1String(c.tale)), folder + QLatin1String(c.name)) << c.name;
    }
    // With no folder set there is nothing to build a path on, and the call must raise an error
    // instead of returning a bare file name.
    SetLookupsFolder(QString());
    try {
        MakeConfigName(l, QString());
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Non defined lookups configuration path"));
    }
}

TEST_F(LookupConfig, ParameterListsComeFromTheirListKeysSection)
{
    // Keys and the V entries pair up by position, counted from zero: key 1 shows V0, Yes, and key
    // 2 shows V1, No. The section is PARAMLIST plus an underscore and the list key, or plain
    // PARAMLIST when the key is empty.
    write(QStringLiteral("DEPTS"), QStringLiteral("PARAMLIST_X"), QStringLiteral("Keys"), QStringLiteral("1,2"));
    write(QStringLiteral("DEPTS"), QStringLiteral("PARAMLIST_X"), QStringLiteral("V0"), QStringLiteral("Yes"));
    write(QStringLiteral("DEPTS"), QStringLiteral("PARAMLIST_X"), QStringLiteral("V1"), QStringLiteral("No"));
    write(QStringLiteral("DEPTS"), QStringLiteral("PARAMLIST"), QStringLiteral("Keys"), QStringLiteral("5"));
    write(QStringLiteral("DEPTS"), QStringLiteral("PARAMLIST"), QStringLiteral("V0"), QStringLiteral("Other"));
    QWidget window;
    // SetSearchTable comes last because it triggers the load; style, list key and search codes
    // have to be in place by then, or the wrong section would be read.
    auto make = [&](const QString &listKey) {
        auto *l = new TDBLookup(&window);
        l->SetAccess(&access);
        l->SetStyle(lsParamList);
        l->ListKey = listKey;
        l->SetSearchCodes(QStringLiteral("NAME"));
        l->SetSearchTable(QStringLiteral("DEPTS")); // reads the configuration
        return l;
    };
    TDBLookup *x = make(QStringLiteral("X"));
    EXPECT_EQ(x->ParamKeys(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    ASSERT_EQ(x->Code->count(), 2);
    EXPECT_EQ(x->Code->itemText(1), QStringLiteral("No"));
    // Dropping the list down keeps the configured items.
    x->CodeDropDown();
    EXPECT_EQ(x->Code->count(), 2);
    TDBLookup *plain = make(QString());
    EXPECT_EQ(plain->ParamKeys(), QStringList{QStringLiteral("5")});
    ASSERT_EQ(plain->Code->count(), 1);
    EXPECT_EQ(plain->Code->itemText(0), QStringLiteral("Other"));
}

} // namespace test_lookupconfig
