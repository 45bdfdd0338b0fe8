// The replication settings document over RM_ tables on the stand-in:
// schemes by kind, mirror schemes under their main scheme, the master
// links of the tree, record texts and start times, the editor hooks.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/repldata.h"
#include "orv_lib/proto/ui/lists/treeform.h"
#include "tests/support/forms_folders.h"

#include "tests/support/kernel_db.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QTreeWidget>

#include <memory>

namespace test_repldata_cpp {

// Builds the RM_ tables and their metadata, fills them by SQL and reads them back through the
// caches of a TdmRepl module. One array entry defines a table both for the server and for the
// metadata that the requests use. A test inserts rows, gets a module from make(), places a master
// cache with at(), opens details with OpenDetail() and compares the texts that rows() collects.
// The last test puts such a module into a tree form and compares nodes with caches. Non-ASCII
// texts pass through u(), which reads them as UTF-8.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// SetUp splits columns at each comma followed by a blank, so a type may not contain that pair:
// 'decimal(10, 2)' would be cut in two.
struct TTableDef {
    const char *name;
    const char *columns; // "NAME type, ..." (the first is the key)
};

// The type words are compared exactly in SetUp: int, bit and text have their own data types, and
// whatever else stands there is taken as a string. Several inserts below give values without a
// column list, so the order of the columns matters as well.
const TTableDef Tables[] = {
    {"RM_DATABASES", "RM_DATABASES_ID int, DBNAME varchar(50), IS_CENTRAL bit, IS_LOCAL bit, LOCAL_NOTEBOOK bit, "
                     "WEB_SERVICE varchar(100), FM_ORG_ID int, CONNECTION_PARAMS text"},
    {"RM_SCHEMES", "RM_SCHEMES_ID int, SCHEME_NAME varchar(50), ENABLED bit, RM_MIRROR_SCHEMES_ID int, "
                   "OUT_DATABASE_ID int, IN_DATABASE_ID int, OUT_DIR varchar(100), IN_DIR varchar(100)"},
    {"RM_TABLES", "RM_TABLES_ID int, RM_SCHEMES_ID int, TABLE_NAME varchar(50), TITLE varchar(50), "
                  "KEY_FIELDS varchar(50), IN_TABLE_NAME varchar(50), IN_TITLE varchar(50), IN_KEY_FIELDS varchar(50), "
                  "IS_MAIN bit, USE_LOGICAL_NAMES bit, IS_VIEW bit, IS_KEY_SYNCHRO bit, IN_ALLOW_ADD bit, "
                  "IN_ALLOW_MODIFY bit, IN_ALLOW_DELETE bit, FILTER text, CHANGE_FILTER text"},
    {"RM_FIELDS", "RM_FIELDS_ID int, RM_TABLES_ID int, NAME varchar(50), TITLE varchar(50), IN_NAME varchar(50), "
                  "IN_TITLE varchar(50), ORD int, DATATYPE int, IS_REQUIRED bit, CONST_VALUE text, "
                  "USE_CONST_ADD int, USE_CONST_UPDATE int, USE_CONST_SEARCH int"},
    {"RM_LINKS", "RM_LINKS_ID int, RM_TABLES_ID int, MASTER_TABLE_ID int, KEY_FIELDS varchar(50), "
                 "IS_MASTER_DETAIL bit"},
    {"RM_SEARCH_KEYS", "RM_SEARCH_KEYS_ID int, RM_TABLES_ID int, RANG int, SEARCH_KEYS varchar(100)"},
    {"RM_TRANSPORTS", "RM_TRANSPORTS_ID int, RM_SCHEMES_ID int, LABEL varchar(50), TRANSPORT_TYPE int, "
                      "DAEMON_TYPE int, PARAMS text"},
    {"RM_CMD_STARTUP", "RM_CMD_STARTUP_ID int, RM_SCHEMES_ID int, START_TIME_HH int, START_TIME_MM int, "
                       "COMMAND_PARAMS varchar(100)"},
    {"RM_FILTER_PARAMS", "RM_FILTER_PARAMS_ID int, RM_SCHEMES_ID int, PARAM_NAME varchar(50), "
                         "PARAM_VALUE varchar(50), LABEL varchar(50), EDITABLE bit"},
    {"RM_QUERIES_TEMPLATES", "RM_QUERIES_TEMPLATES_ID int, RM_SCHEMES_ID int, TEMPLATE_CODE varchar(20), "
                             "TEMPLATE_NAME varchar(50), ENTITY_NAME varchar(50), PRIORITY int, ALL_RECORDS bit, "
                             "SQL_TEXT text, IS_GROUP bit"},
    {"RM_QUERIES_PARAMS", "RM_QUERIES_PARAMS_ID int, RM_QUERIES_TEMPLATES_ID int, PARAM_NAME varchar(50), "
                          "PARAM_TYPE int, PARAM_REQUIRED bit, LABEL varchar(50), EMPTY_VALUE varchar(50)"},
    {"RM_QUERIES_TEMPLATES_GROUPS", "RM_QUERIES_TEMPLATES_GROUPS_ID int, RM_QUERIES_TEMPLATES_MASTER_ID int, "
                                    "RM_QUERIES_TEMPLATES_DETAIL_ID int"},
};

// The fixture starts each test with empty RM_ tables; rows come from schemes() or from the test
// itself.
class ReplData : public kernel_db::StandinAccessTest
{
protected:
    ReplData() : StandinAccessTest(QStringLiteral("repldata")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        for (const TTableDef &t : Tables) {
            const QString name = QLatin1String(t.name);
            // The first item is the key column with its type, as in 'RM_LINKS_ID int'.
            const QStringList cols = QString::fromLatin1(t.columns).split(QStringLiteral(", "));
            // Only the key is made not null; the remaining columns are joined again as written and
            // accept null, which the tests use for unset flags and labels. No foreign keys are
            // declared either.
            access.ExecSQL(QStringLiteral("create table %1(%2 not null primary key, %3)")
                               .arg(SqlName(name), cols.first(), cols.mid(1).join(QStringLiteral(", "))));
            // KEY_FIELDS takes the part before the first blank, so 'RM_LINKS_ID int' is entered as
            // RM_LINKS_ID.
            access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                          "values (%1, %2, '', 'T')")
                               .arg(SqlStr(name), SqlStr(cols.first().section(QLatin1Char(' '), 0, 0))));
            // Starts again for each table; it is raised before use, so the first field gets ORD 1.
            int ord = 0;
            for (const QString &c : cols) {
                // The rest after the first blank: 'DBNAME varchar(50)' gives 'varchar(50)', which
                // equals none of the three words below and ends as dtString.
                const QString type = c.section(QLatin1Char(' '), 1);
                const int dt = type == QLatin1String("int") ? dtInteger
                               : type == QLatin1String("bit") ? dtBoolean
                               : type == QLatin1String("text") ? dtMemo
                                                                : dtString;
                // FSIZE is 50 for each field, whatever length the column was declared with, and no
                // field is marked as required.
                access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                              "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 50, '')")
                                   .arg(SqlStr(name), SqlStr(c.section(QLatin1Char(' '), 0, 0)), QString::number(++ord),
                                        QString::number(dt)));
            }
        }
        // Has to follow the loop, when the rows for tables and fields are all in place.
        access.LoadMetadata();
    }
    void TearDown() override
    {
        // The module goes first, because its requests point to the access that the base class
        // takes down.
        module.reset();
        // The hooks are global. Without this, a hook set by one test would still answer in the
        // next.
        DBDataEditorHooks() = {};
        StandinAccessTest::TearDown();
    }
    // The local databases 1 and 3, the remote 2, 4 without IS_LOCAL.
    void schemes()
    {
        // The ids group the schemes: 10 to 13 start at database 1, 20 comes in, 30 joins two local
        // databases, 40 is a mirror of 10 and 50 starts at the database without a flag. Scheme 11
        // can name database 99 because nothing in the tables enforces the reference.
        for (const char *sql : {
                 "insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (1, 'Clinic', 1)",
                 "insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (2, 'Centre', 0)",
                 "insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (3, 'Archive', 1)",
                 "insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (4, 'Unset', null)",
                 // out: to the centre, to a database that is gone, to none
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (10, 'ToCentre', 1, 2)",
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (11, 'ToGone', 1, 99)",
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (12, 'ToNone', 1, null)",
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (13, 'ToUnset', 1, 4)",
                 // in, import-export, a mirror of ToCentre, a scheme from the unset database
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (20, 'FromCentre', 2, 1)",
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (30, 'ToArchive', 1, 3)",
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID, RM_MIRROR_SCHEMES_ID) "
                 "values (40, 'MirrorOfCentre', 1, 2, 10)",
                 "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) values (50, 'FromUnset', 4, 1)",
             })
            access.ExecSQL(QLatin1String(sql));
    }
    TdmRepl *make()
    {
        // The fixture owns the module, so a second call in one test would destroy the first module
        // and leave its pointers and caches invalid.
        module.reset(CreateDataModule<TdmRepl>());
        // findChildren() searches at any depth, so requests nested below other objects get the
        // access as well.
        for (TDBRequest *r : module->findChildren<TDBRequest *>())
            r->SetDBAccess(&access);
        return module.get();
    }
    QStringList rows(TDBCache *c, const char *field = nullptr)
    {
        // Walks the cache from its first row and collects one text a row: the named field or, when
        // no field is given, the module's RecordText(). The walk moves the current record, so a
        // test that needs a certain row calls at() after it.
        QStringList out;
        if (!c->Active())
            c->Open();
        for (c->First(); !c->Eof(); c->Next())
            out << (field ? c->FieldByName(QLatin1String(field))->AsString() : module->RecordText(c));
        return out;
    }
    // Positions the cache on the row whose field has the value.
    void at(TDBCache *c, const char *field, const QVariant &value)
    {
        // Locate needs an open cache; one that is open already is not opened a second time.
        if (!c->Active())
            c->Open();
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes
        // on with whatever row is current.
        ASSERT_TRUE(c->Locate(QLatin1String(field), value, TLocateOptions())) << field;
    }
    std::unique_ptr<TdmRepl> module;
};

// The flags of both databases decide the list. Scheme 10 runs from local 1 to remote 2 and is
// outgoing, 20 runs the other way and is incoming, 30 has two local ends. A target that is
// missing, null or without a flag still counts as outgoing, as 11 to 13 show. Scheme 50, whose
// source has no flag, and the mirror 40 are in none of the three scheme lists.
TEST_F(ReplData, SchemesLandInTheCacheOfTheirKind)
{
    schemes();
    TdmRepl *m = make();
    const struct {
        const char *cache;
        QStringList names;
    } cases[] = {
        {"COutScheme", {u("ToCentre"), u("ToGone"), u("ToNone"), u("ToUnset")}},
        {"CInScheme", {u("FromCentre")}},
        {"CImpScheme", {u("ToArchive")}},
        {"CDatabases", {u("Clinic"), u("Centre"), u("Archive"), u("Unset")}},
    };
    for (const auto &c : cases) {
        TDBCache *cache = m->FindCache(QLatin1String(c.cache));
        // Stops the test here, since the next line would use a null cache.
        ASSERT_TRUE(cache) << c.cache;
        QStringList got = rows(cache);
        // Both sides are sorted, so the test does not depend on the order of the rows.
        got.sort();
        QStringList want = c.names;
        want.sort();
        EXPECT_EQ(got, want) << c.cache;
    }
    // The local flags of both databases come with every scheme.
    TDBCache *out = m->FindCache(u("COutScheme"));
    // Database 99 does not exist, yet scheme 11 must stay in the list, with the missing flag read
    // as null.
    at(out, "RM_SCHEMES_ID", 11);
    EXPECT_EQ(out->FieldByName(u("OUT_IS_LOCAL"))->AsInteger(), 1);
    EXPECT_TRUE(out->FieldByName(u("IN_IS_LOCAL"))->IsNull());
}

// Rows of other schemes are mixed in on purpose: DOCTORS belongs to scheme 20 and 'Mirror mail' to
// scheme 40. A detail that ignored its master link would show them below scheme 10.
TEST_F(ReplData, MasterLinksSelectTheRowsOfTheCurrentRecord)
{
    schemes();
    for (const char *sql : {
             "insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE, KEY_FIELDS, IN_TABLE_NAME, IN_TITLE) "
             "values (100, 10, 'PATIENTS', 'Patients', 'PATIENTS_ID', 'PAT_IN', 'Patients in')",
             "insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE, KEY_FIELDS) "
             "values (101, 10, 'VISITS', 'Visits', 'VISITS_ID')",
             "insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE, IN_TABLE_NAME, IN_TITLE) "
             "values (200, 20, 'DOCTORS', 'Doctors', 'DOCS', 'Docs')",
             "insert into RM_FIELDS(RM_FIELDS_ID, RM_TABLES_ID, NAME, TITLE, IN_NAME, IN_TITLE, ORD) "
             "values (1, 100, 'NAME', 'Name', 'FIO', 'Full name', 1)",
             "insert into RM_FIELDS(RM_FIELDS_ID, RM_TABLES_ID, NAME, TITLE, ORD) values (2, 100, 'BORN', 'Born', 0)",
             "insert into RM_FIELDS(RM_FIELDS_ID, RM_TABLES_ID, NAME, TITLE, IN_NAME, IN_TITLE, ORD) "
             "values (3, 200, 'CODE', 'Code', 'KOD', 'Kod', 0)",
             // VISITS refers to PATIENTS and is its sub-table.
             "insert into RM_LINKS values (7, 101, 100, 'PATIENTS_ID', 1)",
             "insert into RM_SEARCH_KEYS values (1, 100, 2, 'NAME,BORN')",
             "insert into RM_SEARCH_KEYS values (2, 100, 1, 'PATIENTS_ID')",
             "insert into RM_TRANSPORTS(RM_TRANSPORTS_ID, RM_SCHEMES_ID, LABEL) values (1, 10, 'Mail')",
             "insert into RM_TRANSPORTS(RM_TRANSPORTS_ID, RM_SCHEMES_ID, LABEL) values (2, 40, 'Mirror mail')",
             "insert into RM_CMD_STARTUP values (1, 10, 10, 30, '')",
             "insert into RM_CMD_STARTUP values (2, 10, 7, 5, '')",
             "insert into RM_CMD_STARTUP values (3, 40, 0, 0, '')",
             "insert into RM_FILTER_PARAMS values (1, 10, 'DEPT', '5', 'Department', 1)",
             "insert into RM_FILTER_PARAMS values (2, 10, 'DAYS', '30', null, 1)",
             "insert into RM_FILTER_PARAMS values (3, null, 'ORG', '1', 'Branch', 0)",
             "insert into RM_FILTER_PARAMS values (4, 0, 'YEAR', '2024', '', 0)",
             "insert into RM_QUERIES_TEMPLATES values (1, 10, 'T1', 'By name', 'PATIENTS', 1, 0, 'select 1', 0)",
             "insert into RM_QUERIES_TEMPLATES values (2, 10, 'G1', 'Group', 'PATIENTS', 1, 0, '', 1)",
             "insert into RM_QUERIES_PARAMS values (1, 1, 'NAME', 1, 1, null, '')",
             "insert into RM_QUERIES_TEMPLATES_GROUPS values (1, 2, 1)",
         })
        access.ExecSQL(QLatin1String(sql));
    TdmRepl *m = make();
    TDBCache *out = m->FindCache(u("COutScheme"));
    // Details select by the master's current row, so scheme 10 has to be current before any of
    // them is opened.
    at(out, "RM_SCHEMES_ID", 10);
    // Every detail of the scheme, opened for its current record.
    const struct {
        const char *cache;
        QStringList texts;
    } cases[] = {
        {"COutTable", {u("PATIENTS   (Patients)"), u("VISITS   (Visits)")}},
        {"COutTransports", {u("Mail")}},
        {"COutCmdStartup", {u("07:05"), u("10:30")}},
        {"COutFilterParams", {u("Department"), u("DAYS")}},
        {"COutQueriesTemplates", {u("By name")}},
        {"COutQueriesGroups", {u("Group")}},
        {"CMirrorOutScheme", {u("MirrorOfCentre")}},
    };
    // The start time 10:30 is inserted before 07:05 but expected after it, so this detail sorts by
    // time. The parameter DAYS has a null label and shows its name. IS_GROUP divides the query
    // templates: record 1 goes to the templates and record 2 to the groups.
    for (const auto &c : cases) {
        TDBCache *d = m->FindCache(QLatin1String(c.cache));
        ASSERT_TRUE(d) << c.cache;
        EXPECT_EQ(d->Master(), out) << c.cache;
        // Opened through the module and not by rows(), which would only call Open() on a closed
        // cache.
        m->OpenDetail(d);
        EXPECT_EQ(rows(d), c.texts) << c.cache;
    }
    // Below the first table, its fields by ORD, sub-tables and search keys
    // by RANG.
    TDBCache *tables = m->FindCache(u("COutTable"));
    // The loop above left the table cache wherever its walk ended, so PATIENTS is made current
    // again.
    at(tables, "RM_TABLES_ID", 100);
    const struct {
        const char *cache;
        QStringList texts;
    } below[] = {
        {"COutFields", {u("BORN   (Born)"), u("NAME   (Name)")}},
        {"COutChilds", {u("VISITS   (Visits)   (PATIENTS_ID)")}},
        {"COutLinks", {}},
        {"COutSKeys", {u("PATIENTS_ID"), u("NAME,BORN")}},
    };
    // BORN has ORD 0 and comes before NAME with ORD 1; the search key with RANG 1 comes before the
    // one with RANG 2. Link 7 names VISITS as its table and PATIENTS as the master, so seen from
    // PATIENTS it is a sub-table and COutLinks stays empty.
    for (const auto &c : below) {
        TDBCache *d = m->FindCache(QLatin1String(c.cache));
        EXPECT_EQ(d->Master(), tables) << c.cache;
        m->OpenDetail(d);
        EXPECT_EQ(rows(d), c.texts) << c.cache;
    }
    // The link seen from the referring table: the referred entity.
    at(tables, "RM_TABLES_ID", 101);
    m->OpenDetail(m->FindCache(u("COutLinks")));
    EXPECT_EQ(rows(m->FindCache(u("COutLinks"))), QStringList{u("PATIENTS   (Patients)   (PATIENTS_ID)")});
    m->OpenDetail(m->FindCache(u("COutChilds")));
    EXPECT_TRUE(rows(m->FindCache(u("COutChilds"))).isEmpty());

    // The mirror scheme's own details; query parameters and group members.
    TDBCache *mirror = m->FindCache(u("CMirrorOutScheme"));
    // Scheme 40 is the only row of the mirror cache, so it is current without a call of at().
    for (const char *name : {"CMirrorOutTransports", "CMirrorOutCmdStartup"})
        m->OpenDetail(m->FindCache(QLatin1String(name)));
    EXPECT_EQ(rows(m->FindCache(u("CMirrorOutTransports"))), QStringList{u("Mirror mail")});
    EXPECT_EQ(rows(m->FindCache(u("CMirrorOutCmdStartup"))), QStringList{u("00:00")});
    // HM_STR offers the time as a field, with the same text that RecordText() gives for the row.
    EXPECT_EQ(rows(m->FindCache(u("COutCmdStartup")), "HM_STR"), (QStringList{u("07:05"), u("10:30")}));
    EXPECT_EQ(m->FindCache(u("COutCmdStartup"))->FieldByName(u("HM_STR"))->DisplayLabel(), u("Время"));
    EXPECT_EQ(m->FindCache(u("CMirrorOutTransports"))->Master(), mirror);
    // Template 1 is the only row of its cache, and parameter 1 belongs to it. The parameter's
    // label is null, so its name is shown.
    m->OpenDetail(m->FindCache(u("COutQueriesParams")));
    EXPECT_EQ(rows(m->FindCache(u("COutQueriesParams"))), QStringList{u("NAME")});
    // Group 2 has one member, template 1, which appears under its template name and not its code.
    m->OpenDetail(m->FindCache(u("COutQueriesTemplatesGroups")));
    EXPECT_EQ(rows(m->FindCache(u("COutQueriesTemplatesGroups"))), QStringList{u("By name")});

    // Incoming tables and fields read with their incoming names.
    TDBCache *in = m->FindCache(u("CInScheme"));
    at(in, "RM_SCHEMES_ID", 20);
    m->OpenDetail(m->FindCache(u("CInTable")));
    // An incoming table shows both names with an arrow. PATIENTS above also has an incoming name,
    // but as an outgoing table it shows only its own.
    EXPECT_EQ(rows(m->FindCache(u("CInTable"))), QStringList{u("DOCTORS -> DOCS   (Doctors -> Docs)")});
    m->OpenDetail(m->FindCache(u("CInFields")));
    EXPECT_EQ(rows(m->FindCache(u("CInFields"))), QStringList{u("CODE -> KOD   (Code -> Kod)")});

    // Common filter parameters: no scheme or scheme 0; a blank label shows
    // the name.
    EXPECT_EQ(rows(m->FindCache(u("CCommonFilterParams"))), (QStringList{u("Branch"), u("YEAR")}));
}

// Without rows the roots must still be there, in a fixed order and with their titles.
TEST_F(ReplData, TheTreeOnAnEmptyDatabaseAndTheEditorsByTableName)
{
    TdmRepl *m = make();
    QStringList roots;
    for (TDBCache *c : m->RootCaches()) {
        // Name and title are joined by a slash; CDatabases has no title, so its entry ends at the
        // slash.
        roots << c->Name() + QLatin1Char('/') + c->Title;
        EXPECT_TRUE(rows(c).isEmpty()) << c->Name().toStdString();
    }
    EXPECT_EQ(roots, (QStringList{u("CDatabases/"), u("COutScheme/Схемы выхода"), u("CInScheme/Схемы входа"),
                                  u("CImpScheme/Схемы экспорта-импорта"),
                                  u("CCommonFilterParams/Общие параметры фильтров")}));
    QStringList imp;
    for (TDBCache *c : m->DetailCaches(m->FindCache(u("CImpScheme"))))
        imp << c->Name();
    // Schemes with two local ends have three details only; query templates and filter parameters
    // are not among them.
    EXPECT_EQ(imp, (QStringList{u("CImpTable"), u("CImpTransports"), u("CImpCmdStartup")}));
    EXPECT_EQ(m->GetDocumentName(), u("TdmRepl"));
    // FindCache() answers null for a name the module does not have, which shows that incoming
    // schemes have no start-up detail.
    EXPECT_EQ(m->FindCache(u("CInCmdStartup")), nullptr);
    EXPECT_EQ(m->FindCache(u("CImpQueriesTemplates")), nullptr);
    // Each part is padded to two digits: 7 and 5 give 07:05.
    EXPECT_EQ(FormatStartTime(7, 5), u("07:05"));
    EXPECT_EQ(FormatStartTime(10, 30), u("10:30"));

    // The editors are found once their classes are registered; other
    // tables keep what the hooks answered before.
    DBDataEditorHooks().IsEditorRegistered = [](const QString &t) { return t == QLatin1String("OTHER"); };
    // Called after the hook above is set, so that questions about other tables can be passed on to
    // that hook. In the reverse order the assignment would replace what is registered here.
    RegisterReplicationEditors();
    // No editor class is registered in this test, so RM_SCHEMES is answered with false although
    // the name of its editor is known.
    EXPECT_FALSE(DBDataEditorHooks().IsEditorRegistered(u("RM_SCHEMES")));
    EXPECT_TRUE(DBDataEditorHooks().IsEditorRegistered(u("OTHER")));
    EXPECT_EQ(ReplicationEditorClassNames().size(), 5);
}

// The settings shown as the tree list they are made for: the roots, a
// scheme's detail levels and the rows of one of them in the grid.
TEST_F(ReplData, OpenAsATreeListOfSchemesAndTheirLevels)
{
    // A main form with no menu and no pending module that grants each table right, so rights do
    // not limit what the tree shows.
    struct Main : IListMainForm {
        TDBData *PendingDataModule() override { return nullptr; }
        QMenu *MainMenu() override { return nullptr; }
        void WindowButtonClick(TDBListForm *) override {}
        bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
        bool IsVisible() const override { return true; }
    } main;
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    // The program name, the profile path and the main form are global settings. They lead to
    // folders and an object of this test, so the end of the test takes them back.
    SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    RegisterGridOperatorModule();
    SetListMainForm(&main);
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    schemes();
    access.ExecSQL("insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE) values (100, 10, 'PATIENTS', 'P')");
    access.ExecSQL("insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE) values (101, 10, 'VISITS', 'V')");
    // The form calls the function to get its module. It creates one with the form as owner and
    // leaves the fixture's own module member empty.
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateListOf<TDBTreeForm>(
        nullptr,
        [this](TDBListForm *owner) {
            TdmRepl *m = CreateDataModule<TdmRepl>(owner);
            // The access is set before the module is handed over, so the form finds requests that
            // are ready to run.
            for (TDBRequest *r : m->findChildren<TDBRequest *>())
                r->SetDBAccess(&access);
            return m;
        },
        false, false, true, u("Replication"), u("Replication")));
    // CreateListOf was asked for a TDBTreeForm above, so the cast names the class that was
    // created.
    auto *tree = static_cast<TDBTreeForm *>(list.get());
    auto *m = static_cast<TdmRepl *>(tree->DataModule());
    EXPECT_EQ(tree->RootCaches(), m->RootCaches());
    // Index 1 is the outgoing schemes, since the databases are the first root.
    QTreeWidgetItem *out = tree->TV->topLevelItem(1);
    ASSERT_EQ(out->text(0), u("Схемы выхода"));
    out->setExpanded(true);
    QStringList schemes;
    for (int i = 0; i < out->childCount(); ++i)
        schemes << out->child(i)->text(0);
    // The mirror scheme 40 is not a node of its own beside the main schemes.
    EXPECT_EQ(schemes, (QStringList{u("ToCentre"), u("ToGone"), u("ToNone"), u("ToUnset")}));
    QTreeWidgetItem *centre = out->child(0);
    centre->setExpanded(true);
    QStringList levels;
    for (int i = 0; i < centre->childCount(); ++i) {
        // Below a scheme come level nodes, one for each detail cache, and not records.
        EXPECT_EQ(TDBTreeForm::NodeState(centre->child(i)), TDBTreeForm::nsLevel);
        levels << TDBTreeForm::GetNodeCache(centre->child(i))->Name();
    }
    QStringList details;
    for (TDBCache *d : m->DetailCaches(m->FindCache(u("COutScheme"))))
        details << d->Name();
    // Compared as ordered lists: the levels must follow the order of DetailCaches().
    EXPECT_EQ(levels, details);
    QTreeWidgetItem *tables = centre->child(0);
    tables->setExpanded(true);
    // The next step takes child 1, so a wrong count has to stop the test first.
    ASSERT_EQ(tables->childCount(), 2);
    // Selecting a record node makes its level the form's cache and its record the current one; the
    // checks below read both.
    tree->TV->setCurrentItem(tables->child(1));
    EXPECT_EQ(tree->Cache(), m->FindCache(u("COutTable")));
    EXPECT_EQ(tree->Cache()->RecordCount(), 2);
    // For a record node NodeState() gives the record's key, while a level node gives nsLevel. That
    // is why it can be compared with RM_TABLES_ID.
    EXPECT_EQ(tree->Cache()->FieldByName(u("RM_TABLES_ID"))->AsInteger(), TDBTreeForm::NodeState(tables->child(1)));
    // The form is closed while the main form and the access still exist; only then are the global
    // settings cleared.
    list.reset();
    SetListMainForm(nullptr);
    SetProgramFileName(QString());
    KrnEnv().UserProfilePath.clear();
}

} // namespace test_repldata_cpp
