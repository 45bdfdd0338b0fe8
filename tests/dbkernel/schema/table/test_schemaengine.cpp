// The schema engine's existence tests on the stand-in, their texts for
// both servers, and the translation of descriptions through the language
// store.
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/langstore.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "tests/common/lang/lang_fixture.h"
#include "tests/support/kernel_db.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_schemaengine_cpp {

class ExistDb : public kernel_db::StandinAccessTest
{
protected:
    ExistDb() : StandinAccessTest(QStringLiteral("schemaexist")) {}
    void SetUp() override
    {
        // The base set-up runs first, as the statements below go through the access it prepares.
        StandinAccessTest::SetUp();
        access.ExecSQL("create table JOBS(JOBS_ID int not null, CODE varchar(10), NOTE varchar(20))");
        // One plain and one unique index, so that a question with idxUnique has both a false and a
        // true answer.
        access.ExecSQL("create index idxJOBS_NOTE on JOBS(NOTE)");
        access.ExecSQL("create unique index idxJOBS_CODE on JOBS(CODE)");
        // The second row gives the open work query in a later test somewhere to move to.
        access.ExecSQL("insert into JOBS values (1, 'a', 'x'), (2, 'b', 'y')");
        ts.OwnAccess = &access;
        // Lower case while the table was created in upper case: the journal can then show whether
        // a probe changed the name before sending it.
        ts.TableName = QStringLiteral("jobs");
        ts.SetName(QStringLiteral("JOBS_1"));
    }
    TTableStruct ts;
};

// Returns the message of a thrown Exception, or an empty string if nothing was thrown. A test that
// only needs some error therefore checks that the result is not empty. Exceptions of other types
// pass through and fail the test.
template <class F> QString errorOf(F &&fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

TEST_F(ExistDb, ObjectsIndexesAndFieldsAnswerFromTheCatalog)
{
    // Each question is a closure over the fixture, so nothing is asked until the loop below calls
    // it; `what` names the case in a failure.
    struct Case {
        const char *what;
        std::function<bool()> ask;
        bool expected;
    } cases[] = {
        {"table", [&] { return ts.TableExists(); }, true},
        // Any object of the name counts on SQL Server, whatever the kind.
        {"kind not checked", [&] { return ts.ObjectExists(QStringLiteral("JOBS"), QStringLiteral("VIEW")); }, true},
        {"missing object", [&] { return ts.ObjectExists(QStringLiteral("NO_SUCH"), QStringLiteral("TABLE")); }, false},
        {"index", [&] { return ts.IndexExists(QStringLiteral("idxJOBS_NOTE"), {}); }, true},
        // Only a unique index counts when idxUnique is asked for.
        {"unique asked, not unique", [&] { return ts.IndexExists(QStringLiteral("idxJOBS_NOTE"), {idxUnique}); }, false},
        {"unique asked, unique", [&] { return ts.IndexExists(QStringLiteral("idxJOBS_CODE"), {idxUnique}); }, true},
        {"missing index", [&] { return ts.IndexExists(QStringLiteral("idxNONE"), {}); }, false},
        {"field", [&] { return ts.FieldExists(QStringLiteral("CODE")); }, true},
        {"missing field", [&] { return ts.FieldExists(QStringLiteral("NAME")); }, false},
        {"free table helper", [&] { return TableExistsInDatabase(QStringLiteral("jobs"), &access); }, true},
        {"free index helper",
         [&] { return IndexExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("idxJOBS_CODE"), &access); }, true},
        {"free field helper",
         [&] { return FieldExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("NOTE"), &access); }, true},
        // Names holding quotes or brackets are values, never SQL.
        {"quote in a name", [&] { return TableExistsInDatabase(QStringLiteral("x') or 1=1 --"), &access); }, false},
        {"quote in a field",
         [&] { return FieldExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("x' or '1'='1"), &access); }, false},
        {"quote in an index",
         [&] { return IndexExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("a' or 1=1 --"), &access); }, false},
    };
    // EXPECT rather than ASSERT, so one wrong answer does not hide the cases after it.
    for (const Case &c : cases)
        EXPECT_EQ(c.ask(), c.expected) << c.what;

    // The free table helper passes the name as given; the description's
    // own test upper-cases it.
    const qsizetype m = mark();
    // The answers are dropped here; only the texts sent since the mark matter.
    TableExistsInDatabase(QStringLiteral("jobs"), &access);
    ts.TableExists();
    // Comparing the whole list also holds each probe to a single statement.
    EXPECT_EQ(journal(m), (QStringList{QStringLiteral("select id from sysobjects where id = object_id('jobs')"),
                                       QStringLiteral("select id from sysobjects where id = object_id('JOBS')")}));
}

// Asks one question per case under the server type that the case names and compares the first
// statement sent, line breaks included.
TEST_F(ExistDb, TextsOfBothServers)
{
    // Oracle is not here: its texts reach the stand-in, which refuses them,
    // and the journal shows what was sent.
    struct Case {
        // 2 selects Oracle and 1 SQL Server; the loop turns it into the connection's Server
        // parameter.
        int server;
        std::function<void()> ask;
        const char *text;
    } cases[] = {
        {1, [&] { ts.IndexExists(QStringLiteral("IX"), {idxUnique}); },
         "select id from sysindexes where id = object_id('JOBS') and NAME = 'IX'\r\n and status & 2 = 2"},
        {1, [&] { ts.FieldExists(QStringLiteral("CODE")); },
         "select id from syscolumns where id=object_id('JOBS') and name = 'CODE'"},
        {2, [&] { ts.ObjectExists(QStringLiteral("JOBS"), QStringLiteral("table")); },
         "select OBJECT_ID as id from USER_OBJECTS where OBJECT_NAME = UPPER('JOBS')\r\n  and OBJECT_TYPE = "
         "UPPER('table')"},
        {2, [&] { ts.IndexExists(QStringLiteral("IX"), {idxUnique}); },
         "select INDEX_NAME from SYS.ALL_INDEXES\r\nwhere (TABLE_NAME = Upper('JOBS') and INDEX_NAME = Upper('IX'))"},
        {2, [&] { ts.FieldExists(QStringLiteral("CODE")); },
         "select COLUMN_ID as id from USER_TAB_COLUMNS where TABLE_NAME = 'JOBS' and Upper(COLUMN_NAME) = "
         "Upper('CODE')"},
    };
    // The server type is switched under the open connection.
    TIdxStringList &params = access.GetConnectionParams().Params();
    for (const Case &c : cases) {
        // Set for every case, since the text is chosen by the server type in force when the
        // question is asked.
        params.SetValue(QStringLiteral("Server"), c.server == 2 ? QStringLiteral("ORACLE") : QStringLiteral("MSSQL"));
        // Taken anew per case, so that the first journal entry after it belongs to this case's
        // question.
        const qsizetype m = mark();
        try {
            c.ask();
        } catch (const Exception &) {
            EXPECT_EQ(c.server, 2); // the stand-in knows no Oracle catalog
        }
        // Must stop the test if nothing was sent: constFirst on an empty list is not allowed.
        ASSERT_FALSE(journal(m).isEmpty());
        // Only the first entry is compared, so this does not pin what a probe may send after it.
        EXPECT_EQ(journal(m).constFirst(), QString::fromLatin1(c.text));
    }
    // Puts the connection back to SQL Server for whatever still uses it, such as the tear-down.
    params.SetValue(QStringLiteral("Server"), QStringLiteral("MSSQL"));
}

TEST_F(ExistDb, WithoutAccessTheDescriptionSaysSo)
{
    // Has a name and a table but neither an access of its own nor a version to get one from. The
    // name is needed because the message quotes it.
    TTableStruct bare;
    bare.SetName(QStringLiteral("JOBS_2"));
    bare.TableName = QStringLiteral("JOBS");
    EXPECT_EQ(errorOf([&] { bare.TableExists(); }), QStringLiteral("TTableStruct JOBS_2: not assigned DBAccess."));
    EXPECT_EQ(errorOf([&] { bare.AddSystemColumns(); }), QStringLiteral("TTableStruct JOBS_2: not assigned DBAccess."));
    EXPECT_EQ(errorOf([&] { bare.InsertTableMetadata(); }),
              QStringLiteral("TTableStruct JOBS_2: not assigned DBAccess."));
    // A free helper has no description to name, so its message carries the function's own name
    // instead.
    EXPECT_EQ(errorOf([&] { TableExistsInDatabase(QStringLiteral("JOBS"), nullptr); }),
              QStringLiteral("TTableStruct TableExistsInDatabase: not assigned DBAccess."));
    EXPECT_EQ(errorOf([&] { FieldExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("CODE"), nullptr); }),
              QStringLiteral("TTableStruct FieldExistsInDatabase: not assigned DBAccess."));
    // A failing catalog query passes the server's error on.
    db->InjectError(50000, 1, QStringLiteral("sysobjects"));
    // Only the presence of a message is checked, not its wording, because the text comes from the
    // server side.
    EXPECT_FALSE(errorOf([&] { ts.TableExists(); }).isEmpty());
}

TEST_F(ExistDb, HelpersLeaveAnOpenWorkQueryAlone)
{
    // The query belongs to the description and is left open on its first row while the helpers run
    // their own catalog queries.
    TLightQuery *q = ts.WorkQuery();
    q->SetSQL(QStringLiteral("select JOBS_ID from JOBS order by JOBS_ID"));
    q->Open();
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("JOBS"), &access));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("CODE"), &access));
    // Stops here if a helper closed the query, as reading a field from it would then mean nothing.
    ASSERT_TRUE(q->Active());
    q->Next();
    // The rows come as 1, 2. One Next from the first row must give 2; a query that had been
    // reused, reopened or moved would give something else.
    EXPECT_EQ(q->GetField(0)->AsInteger(), 2);
    q->Close();
}

// ------------------------------------------------------------ translation

class TdmSchemaLang : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmSchemaLang, TDataModule)
public:
    // Fills the descriptions with their design texts during construction, so they are in place
    // before CreateDataModule hands the module back. The descriptions are created with the module
    // as owner, hence no delete here.
    explicit TdmSchemaLang(QObject *owner = nullptr) : TDataModule(owner)
    {
        setObjectName(QStringLiteral("dmSchemaLang"));
        // The module's texts component starts its translation.
        (new TLC(this))->setObjectName(QStringLiteral("lc"));
        jobs = new TTableStruct(this);
        jobs->SetName(QStringLiteral("JOBS_1"));
        jobs->TableName = QStringLiteral("JOBS");
        // Codes and titles pair up by position: A with Open, B with Closed. A translation for code
        // B therefore replaces the second title.
        jobs->Custom->SetText(QStringLiteral("Label=Jobs\r\nMultiLabel=All jobs\r\nDataSubSetCodes=A,B\r\n"
                                             "DataSubSetTitles=Open,Closed\r\nSystemTable=1"));
        TFieldItem *f = jobs->Fields->Add();
        f->FieldName = QStringLiteral("STATE");
        // Keys and values pair in the same way, 0 with New and 1 with Done.
        f->Custom->SetText(QStringLiteral("Label=State\r\nLookupKeys=0,1\r\nLookupValues=New,Done"));
        TFieldItem *g = jobs->Fields->Add();
        g->FieldName = QStringLiteral("KIND");
        // Lists of unequal length stay as they are.
        g->Custom->SetText(QStringLiteral("LookupKeys=0,1,2\r\nLookupValues=Short,Long"));
        // The link's label is looked up by its MasterFields, which gives the key
        // `Link[JOB_CATEGORIES_ID]`.
        TLinkItem *l = jobs->Links->Add();
        l->MasterTable = QStringLiteral("JOB_CATEGORIES");
        l->MasterFields = QStringLiteral("JOB_CATEGORIES_ID");
        l->Custom->SetText(QStringLiteral("Label=Category"));
        odd = new TTableStruct(this);
        odd->SetName(QStringLiteral("ODD_1"));
        // Three codes against two titles: the subset counterpart of the unequal lookup lists
        // above.
        odd->Custom->SetText(QStringLiteral("DataSubSetCodes=A,B,C\r\nDataSubSetTitles=One,Two"));
    }
    TTableStruct *jobs;
    TTableStruct *odd;
};

// Follows one module from design texts to translated ones, then looks at what the language store
// gathered on the way.
TEST(SchemaTranslation, LabelsTitlesLookupValuesAndLinkLabels)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    RegisterComponentClass<TdmSchemaLang>();
    // The class, the hook and the language file are all in place before the module is created,
    // because the results are read straight after its creation.
    InitSchemaEngine();
    InitSchemaEngine(); // once only
    // Some entries are left out on purpose, such as `DATASUBSET[A]` and `STATE[0]`, while KIND and
    // ODD_1 get entries that must have no effect.
    env.write(QStringLiteral("prog.RUS"),
              {QStringLiteral("begin"), QStringLiteral("TdmSchemaLang.JOBS_1_Label=Работы"),
               QStringLiteral("TdmSchemaLang.JOBS_1_MultiLabel=Все работы"),
               QStringLiteral("TdmSchemaLang.JOBS_1.DATASUBSET[B]=Закрытые"),
               QStringLiteral("TdmSchemaLang.JOBS_1.STATE=Состояние"),
               QStringLiteral("TdmSchemaLang.JOBS_1.STATE[1]=Готово"),
               QStringLiteral("TdmSchemaLang.JOBS_1.KIND[1]=Длинная"),
               QStringLiteral("TdmSchemaLang.JOBS_1.Link[JOB_CATEGORIES_ID]=Категория"),
               QStringLiteral("TdmSchemaLang.ODD_1.DATASUBSET[A]=Один"), QStringLiteral("end; {TRANSLATE}")});
    std::unique_ptr<TdmSchemaLang> dm(CreateDataModule<TdmSchemaLang>());
    const TStrings *c = dm->jobs->Custom;
    EXPECT_EQ(c->Values(QStringLiteral("Label")), QStringLiteral("Работы"));
    EXPECT_EQ(c->Values(QStringLiteral("MultiLabel")), QStringLiteral("Все работы"));
    // Only B has an entry, so `Open,Closed` becomes `Open,Закрытые`: a title without a translation
    // keeps its design text and its place.
    EXPECT_EQ(c->Values(QStringLiteral("DataSubSetTitles")), QStringLiteral("Open,Закрытые"));
    // A setting that is not a text goes through translation unchanged.
    EXPECT_EQ(c->Values(QStringLiteral("SystemTable")), QStringLiteral("1"));
    const TStrings *state = dm->jobs->Fields->GetItem(0)->Custom;
    EXPECT_EQ(state->Values(QStringLiteral("Label")), QStringLiteral("Состояние"));
    // Key 1 is the second in `0,1`, so the second value, Done, is the one replaced.
    EXPECT_EQ(state->Values(QStringLiteral("LookupValues")), QStringLiteral("New,Готово"));
    const TStrings *kind = dm->jobs->Fields->GetItem(1)->Custom;
    // The file offers a text for `KIND[1]`, but three keys against two values cannot be paired, so
    // the list stays whole.
    EXPECT_EQ(kind->Values(QStringLiteral("LookupValues")), QStringLiteral("Short,Long"));
    EXPECT_EQ(kind->IndexOfName(QStringLiteral("Label")), -1); // no label is made up
    EXPECT_EQ(dm->jobs->Links->GetItem(0)->Custom->Values(QStringLiteral("Label")), QStringLiteral("Категория"));
    EXPECT_EQ(dm->odd->Custom->Values(QStringLiteral("DataSubSetTitles")), QStringLiteral("One,Two"));

    // The store collected the keys with the design texts.
    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TdmSchemaLang"));
    // The store is dereferenced below, so a missing one has to end the test.
    ASSERT_NE(store, nullptr);
    // `DATASUBSET[A]` and `STATE[0]` are not in the file, so finding them shows that the keys come
    // from the descriptions themselves.
    for (const char *key : {"JOBS_1_Label", "JOBS_1.DATASUBSET[A]", "JOBS_1.STATE[0]", "JOBS_1.Link[JOB_CATEGORIES_ID]"})
        EXPECT_NE(store->GetItems()->Find(QLatin1String(key)), nullptr) << key;
    // The entry exists because the file names it, yet its design text is empty: unequal lists are
    // not handed to the store.
    EXPECT_EQ(store->GetItems()->Find(QStringLiteral("ODD_1.DATASUBSET[A]"))->DesignText(), QString());

    // Anything else is not the hook's.
    TComponentTranslator other(store, nullptr, dm.get());
    // The translator is given the module itself, not a table description, and the hook answers
    // false to show it did not handle it.
    EXPECT_FALSE(TranslateTableStruct(&other));
}

} // namespace test_schemaengine_cpp
