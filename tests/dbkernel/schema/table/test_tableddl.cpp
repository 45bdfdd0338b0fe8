// Applying table descriptions on the stand-in: the statements of a create,
// an alter, a rename and a drop against golden files (tests/dbkernel/golden,
// one per case: each statement as the server received it, followed by a GO
// line; an installed trigger shows its first line only, its text has golden
// files of the generator's own), the catalog afterwards, and the guards
// (a create meeting rows, bad field items, a failing boolean fill, nested
// trigger switches).  ORV_WRITE_GOLDEN=1 writes a missing golden file.
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/ado/dbdriver.h"
#include "tests/dbkernel/schema/table/triggergen_fixture.h"
#include "tests/support/query_rows.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

namespace test_tableddl_cpp {

QString goldenPath(const QString &name)
{
    return QStringLiteral(ORV_TEST_FIXTURES "/../dbkernel/golden/") + name + QStringLiteral(".sql");
}

// Joins the statements into one byte string and compares it with the stored file.
void expectGolden(const QString &name, const QStringList &statements)
{
    QByteArray actual;
    for (const QString &s : statements)
        actual += s.toUtf8() + QByteArrayLiteral("\r\nGO\r\n");
    QFile f(goldenPath(name));
    // Writing needs both a missing file and the variable. An existing file is always compared and
    // never overwritten, so renewing one means deleting it first.
    if (!f.exists() && qEnvironmentVariableIsSet("ORV_WRITE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    // Opened without text mode, so the carriage returns in the file take part in the comparison. A
    // missing file without the variable fails here.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(goldenPath(name));
    EXPECT_EQ(actual.toStdString(), f.readAll().toStdString()) << qPrintable(name);
}

// Gives back a fixed marker when nothing was thrown, so a test can demand success by comparing
// with the marker and failure by differing from it, and an exception with an empty message still
// counts as an error.
template <class F> QString errorOf(F &&fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The fixture for all the tests here. It keeps the helpers that build descriptions and those that
// read the catalog back as one line of text, so that expectations can be plain strings.
class DdlDb : public triggergen_fixture::TriggerDbTest
{
protected:
    DdlDb() : TriggerDbTest(QStringLiteral("tableddl")) {}

    // Leaves a connected version and a JOB_CATEGORIES table holding one row. The golden test also
    // calls this by itself between cases, so it has to work repeatedly on the same fixture object.
    void SetUp() override
    {
        TriggerDbTest::SetUp();
        // Holds the role rows that belong to a table; later checks count them under the new name
        // after a rename and expect none after a drop.
        exec("create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
             "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))");
        access.Language = 4;
        version.SetName(QStringLiteral("DBVersion1"));
        // Descriptions find their connection through the version, so it needs its access before
        // the first Execute.
        version.SetAccess(&access);
        // The master every case links to.
        TTableStruct cat;
        describe(cat, "JOB_CATEGORIES");
        field(cat, "JOB_CATEGORIES_ID", dtAutoinc, 0, {foRequired});
        field(cat, "NAME", dtString, 40);
        // Clustered here, while the key of JOBS is not: the rename test uses the pair to check
        // that each kind is kept.
        index(cat, "PrimaryKey", "JOB_CATEGORIES_ID", {idxPrimary, idxClastered});
        // The master is made by the engine itself, not by plain SQL, so it has the triggers that
        // the cascade checks depend on.
        cat.Execute();
        // The JOBS rows refer to category 1, so this row has to be there before them.
        exec("insert JOB_CATEGORIES(JOB_CATEGORIES_ID, NAME) values(1, 'Main')");
    }

public:
    using TriggerDbTest::exec;

    // Sets the component name to the table name plus `_1`. Error messages quote that name, which
    // is why a description of JOBS is reported as JOBS_1.
    void describe(TTableStruct &ts, const char *table, TUpgradeAction action = uaCreate)
    {
        ts.SetName(QLatin1String(table) + QStringLiteral("_1"));
        ts.TableName = QLatin1String(table);
        ts.UpgradeAction = action;
        ts.SetDBVersion(&version);
    }

    // Appends a field item and returns it, so a caller can set what the parameters do not cover,
    // such as Precision or KeepColumn. The item stays in the description's own list. Static, so
    // that case lambdas without a fixture can use it.
    static TFieldItem *field(TTableStruct &ts, const char *name, TDataType type, int size = 0,
                             TFieldOptions options = {}, TUpgradeAction action = uaCreate)
    {
        TFieldItem *f = ts.Fields->Add();
        f->FieldName = QLatin1String(name);
        f->DataType = type;
        f->Size = size;
        f->Options = options;
        f->UpgradeAction = action;
        return f;
    }

    // The index counterpart of field. A primary key is given the name PrimaryKey, and the catalog
    // later shows it as PK_ plus the table name.
    static TIndexItem *index(TTableStruct &ts, const char *name, const char *fields, TIndexStructOptions options = {},
                             TUpgradeAction action = uaCreate)
    {
        TIndexItem *i = ts.Indexes->Add();
        i->Name = QLatin1String(name);
        i->IndexFields = QLatin1String(fields);
        i->Options = options;
        i->UpgradeAction = action;
        return i;
    }

    // JOBS as the alters find it: a nonclustered key, a unique code, a
    // cascade link to JOB_CATEGORIES, two rows.
    void createJobs()
    {
        // A local description is enough: it only has to live until Execute, and later tests
        // describe the table anew.
        TTableStruct ts;
        describe(ts, "JOBS");
        fillJobs(ts);
        ts.Execute();
        // Lists only the described columns; the audit columns are left to the insert trigger.
        exec("insert JOBS(JOBS_ID, CODE, NAME, JOB_CATEGORIES_ID) values(1, 'A', 'first', 1)");
        exec("insert JOBS(JOBS_ID, CODE, NAME, JOB_CATEGORIES_ID) values(2, 'B', 'second', 1)");
    }

    // Shared by the golden create and by createJobs, so the alter, rename and drop cases start
    // from the same table that the create case pins.
    static void fillJobs(TTableStruct &ts)
    {
        field(ts, "JOBS_ID", dtAutoinc, 0, {foRequired});
        field(ts, "CODE", dtString, 10, {foRequired});
        field(ts, "NAME", dtString, 50)->Custom->Add(QStringLiteral("Label=Name"));
        field(ts, "PRICE", dtNumeric, 12, {}, uaCreate)->Precision = 2;
        field(ts, "JOB_CATEGORIES_ID", dtInteger);
        index(ts, "PrimaryKey", "JOBS_ID", {idxPrimary});
        // The code index takes the clustered place, which leaves the primary key nonclustered.
        index(ts, "idxJOBS_CODE", "CODE", {idxUnique, idxClastered});
        // A statistics object carried over from a live table.
        index(ts, "_WA_Sys_00000002_1234", "NAME");
        // With daCascade, deleting a category deletes its jobs; a later test relies on this after
        // the table has been renamed.
        TLinkItem *l = ts.Links->Add();
        l->MasterTable = QStringLiteral("JOB_CATEGORIES");
        l->MasterFields = QStringLiteral("JOB_CATEGORIES_ID");
        l->MasterKeyFields = QStringLiteral("JOB_CATEGORIES_ID");
        l->DeleteAction = daCascade;
    }

    // The journal from m on; a trigger text shows its first line.
    QStringList ddlJournal(qsizetype m) const
    {
        QStringList out;
        for (const QString &s : journal(m)) {
            // Sixteen characters are enough for the longer of the two beginnings, `create trigger`
            // with fourteen, and spare lowering a whole trigger text.
            const QString lower = s.left(16).toLower();
            out << (lower.startsWith(QLatin1String("create trigger")) || lower.startsWith(QLatin1String("alter trigger"))
                        ? s.section(QStringLiteral("\r\n"), 0, 0)
                        : s);
        }
        return out;
    }

    // The rows of a query: cells joined by "|", rows by ";".
    QString rows(const QString &sql) { return test_support::RowsText(access, sql); }

    // name:type:length:nullable of each column, in column order.
    QString columns(const char *table)
    {
        // The table name goes in as a quoted SQL literal. Ordering by colid puts added columns
        // last, and length is the storage size in bytes, not the declared precision.
        return rows(QStringLiteral("select c.name, t.name, c.length, c.isnullable from syscolumns c, systypes t "
                                   "where c.id = object_id(%1) and t.xtype = c.xtype order by c.colid")
                        .arg(SqlStr(QLatin1String(table))));
    }

    // name|indid>1 (nonclustered)|unique|primary key, by name.
    QString indexes(const char *table)
    {
        // The masked status prints 2 for a unique index and 2048 for a primary key, else 0, so a
        // nonclustered key reads `nonclustered|2|2048`. The limits on indid leave out entry 0, a
        // table without a clustered index, and 255, its text data.
        return rows(QStringLiteral("select name, case when indid = 1 then 'clustered' else 'nonclustered' end, "
                                   "status & 2, status & 2048 from sysindexes where id = object_id(%1) and indid > 0 "
                                   "and indid < 255 order by name")
                        .arg(SqlStr(QLatin1String(table))));
    }

    // A member, so it outlives the descriptions, which are locals of the tests and point to it.
    TDBVersion version;
};

// ------------------------------------------------------------ golden cases

struct GoldenCase {
    // The file name without its extension; it also labels the case in a failure.
    const char *golden;
    // Receives the fixture as DdlDb, so it can only use the helpers that are public there.
    std::function<void(DdlDb &)> before;      // not journalled
    std::function<void(TTableStruct &)> fill; // the description
    // Left null when the statements alone are the test; `rows` is only read when this is set.
    const char *after = nullptr;              // a query and its rows afterwards
    const char *rows = nullptr;
};

// Runs each case on a database of its own, and compares the full sequence of statements, so a
// changed order fails just as a changed text does.
TEST_F(DdlDb, StatementsOfCreateAlterRenameAndDropFollowTheTemplates)
{
    const GoldenCase cases[] = {
        {"ddl_create", nullptr,
         [](TTableStruct &ts) {
             ts.TableName = QStringLiteral("JOBS");
             DdlDb::fillJobs(ts);
         }},
        // Add, drop and alter a column; a column that exists is not added
        // again; an altered index is dropped and made again.
        {"ddl_alter_columns", [](DdlDb &t) { t.createJobs(); },
         [](TTableStruct &ts) {
             ts.TableName = QStringLiteral("JOBS");
             ts.UpgradeAction = uaAlter;
             DdlDb::field(ts, "NOTE", dtMemo);
             DdlDb::field(ts, "NAME", dtString, 50); // exists: nothing
             DdlDb::field(ts, "PRICE", dtNumeric, 0, {}, uaDrop);
             // Widens CODE from 10 to 20 while an index stands on it; the index item below belongs
             // to the same alter.
             DdlDb::field(ts, "CODE", dtString, 20, {foRequired}, uaAlter);
             DdlDb::field(ts, "GONE", dtInteger, 0, {}, uaDrop); // missing: nothing
             // Leaves out idxClastered, which the original index had, so the index comes back
             // nonclustered.
             DdlDb::index(ts, "idxJOBS_CODE", "CODE", {idxUnique}, uaAlter);
             DdlDb::index(ts, "idxJOBS_NAME", "NAME");
         }},
        // A new Logical column stored as a character, filled with 'F'
        // while the triggers are off.
        {"ddl_alter_boolean_char",
         [](DdlDb &t) {
             t.createJobs();
             // The flag has to be stored before the alter runs, as it decides how the new Logical
             // column is stored. The bit case below differs by not having this row.
             t.exec("insert _KRN_SYS_FLAGS values('USE_BOOLEAN_CHAR', 1)");
         },
         [](TTableStruct &ts) {
             ts.TableName = QStringLiteral("JOBS");
             ts.UpgradeAction = uaAlter;
             DdlDb::field(ts, "IS_DONE", dtBoolean);
         },
         "select IS_DONE from JOBS", "F;F"},
        // Bit booleans: a Logical and a Bit column, each filled with 0.
        {"ddl_alter_boolean_bit", [](DdlDb &t) { t.createJobs(); },
         [](TTableStruct &ts) {
             ts.TableName = QStringLiteral("JOBS");
             ts.UpgradeAction = uaAlter;
             DdlDb::field(ts, "IS_DONE", dtBoolean);
             DdlDb::field(ts, "IS_BILLED", dtBit);
         },
         "select IS_DONE, IS_BILLED from JOBS", "False|False;False|False"},
        {"ddl_rename", [](DdlDb &t) { t.createJobs(); },
         [](TTableStruct &ts) {
             // A rename is an alter with NewName set; it needs no field or index items.
             ts.TableName = QStringLiteral("JOBS");
             ts.NewName = QStringLiteral("TASKS");
             ts.UpgradeAction = uaAlter;
         }},
        {"ddl_drop", [](DdlDb &t) { t.createJobs(); },
         [](TTableStruct &ts) {
             ts.TableName = QStringLiteral("JOBS");
             ts.UpgradeAction = uaDrop;
             TLinkItem *l = ts.Links->Add();
             l->MasterTable = QStringLiteral("JOB_CATEGORIES");
             l->MasterFields = QStringLiteral("JOB_CATEGORIES_ID");
         }},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.golden);
        // The framework has already run SetUp once before the body, so each case first tears that
        // down and then builds afresh. The framework's own TearDown ends the last case.
        TearDown();
        SetUp();
        if (c.before)
            c.before(*this);
        // Created after SetUp and destroyed at the end of the round, so no description lives on
        // into the next tear-down.
        TTableStruct ts;
        ts.SetName(QStringLiteral("JOBS_2"));
        ts.SetDBVersion(&version);
        c.fill(ts);
        // Taken after the preparation, so that the statements of createJobs stay out of the golden
        // file.
        const qsizetype m = mark();
        ts.Execute();
        expectGolden(QLatin1String(c.golden), ddlJournal(m));
        // Queried after the journal was compared, so this select is not part of the golden text
        // either.
        if (c.after) {
            EXPECT_EQ(rows(QLatin1String(c.after)), QLatin1String(c.rows));
        }
    }
}

// ------------------------------------------------------------ catalog

TEST_F(DdlDb, TheCatalogMatchesTheDescriptionAfterCreateAlterAndRename)
{
    // One long run on the same table: each step works on what the steps before left, so the counts
    // further down depend on all of them.
    createJobs();
    // Five described columns plus seven KRN columns that the engine adds make twelve. PRICE shows
    // 9 because a numeric of precision 12 takes nine bytes.
    EXPECT_EQ(columns("JOBS"),
              QStringLiteral("JOBS_ID|int|4|0;CODE|varchar|10|0;NAME|varchar|50|1;PRICE|numeric|9|1;"
                             "JOB_CATEGORIES_ID|int|4|1;KRN_CREATE_DATE|datetime|8|1;KRN_CREATE_USER_ID|int|4|1;"
                             "KRN_MODIFY_DATE|datetime|8|1;KRN_MODIFY_USER_ID|int|4|1;KRN_CREATE_DATABASE_ID|int|4|1;"
                             "KRN_MODIFY_DATABASE_ID|int|4|1;KRN_GUID|varchar|36|1"));
    // The carried-over `_WA_Sys` item produced no index, while two indexes on KRN columns were
    // made without being described.
    EXPECT_EQ(indexes("JOBS"), QStringLiteral("idxJOBS_CODE|clustered|2|0;"
                                              "idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID|nonclustered|0|0;"
                                              "idxSYS_AUTOGENERATED_KRN_GUID|nonclustered|2|0;"
                                              "PK_JOBS|nonclustered|2|2048"));
    // The GUID default fills a row that the triggers do not reach.
    EXPECT_EQ(rows("select count(*) from sysobjects where name = 'DF_JOBS_KRN_GUID' and "
                   "OBJECTPROPERTY(id, N'IsDefaultCnst') = 1"),
              QStringLiteral("1"));
    // With the triggers off, only the column default can fill KRN_GUID, so the next insert tests
    // the default alone.
    exec("alter table JOBS disable trigger all");
    // Gets no category, and for that reason survives the cascade near the end of this test.
    exec("insert JOBS(JOBS_ID, CODE) values(9, 'Z')");
    exec("alter table JOBS enable trigger all");
    // 36 is the length of a GUID written as text with its hyphens.
    EXPECT_EQ(rows("select len(KRN_GUID) from JOBS where JOBS_ID = 9"), QStringLiteral("36"));
    // The triggers run: audit columns and the cascade from the master.
    EXPECT_EQ(rows("select KRN_CREATE_USER_ID, KRN_CREATE_DATABASE_ID from JOBS where JOBS_ID = 1"),
              QStringLiteral("7|5"));
    EXPECT_EQ(rows("select KEY_FIELDS, OBJECT_KIND from METATABLE where TABLE_NAME = 'JOBS'"),
              QStringLiteral("JOBS_ID|T"));

    TTableStruct alter;
    describe(alter, "JOBS", uaAlter);
    field(alter, "NOTE", dtString, 30);
    field(alter, "IS_DONE", dtBoolean);
    field(alter, "PRICE", dtNumeric, 0, {}, uaDrop);
    field(alter, "NAME", dtString, 80, {}, uaAlter);
    index(alter, "idxJOBS_CODE", "CODE", {idxUnique}, uaAlter);
    alter.Execute();
    // Sections 0 to 2 are the first three columns; NAME has grown from 50 to 80 and kept its
    // place.
    EXPECT_EQ(columns("JOBS").section(QLatin1Char(';'), 0, 2), QStringLiteral("JOBS_ID|int|4|0;CODE|varchar|10|0;"
                                                                             "NAME|varchar|80|1"));
    EXPECT_EQ(rows("select count(*) from syscolumns where id = object_id('JOBS') and name = 'PRICE'"),
              QStringLiteral("0"));
    // Three values for the two rows of createJobs and row 9: the new flag was filled in every row
    // already there.
    EXPECT_EQ(rows("select IS_DONE from JOBS order by JOBS_ID"), QStringLiteral("False;False;False"));
    // The altered item no longer asks for a clustered index, so the same name now shows as
    // nonclustered.
    EXPECT_EQ(indexes("JOBS").section(QLatin1Char(';'), 0, 0), QStringLiteral("idxJOBS_CODE|nonclustered|2|0"));
    // Twelve columns less PRICE leave eleven, so the two new ones stand at 12 and 13, and PRICE
    // itself returns no row.
    EXPECT_EQ(rows("select FIELD_NAME, ORD from METAFIELD where TABLE_NAME = 'JOBS' and FIELD_NAME in "
                   "('NOTE', 'IS_DONE', 'PRICE') order by ORD"),
              QStringLiteral("NOTE|12;IS_DONE|13"));

    // A child whose insert trigger checks its master by name.
    TTableStruct child;
    // Created before the rename on purpose: its trigger and its link row still say JOBS, and the
    // rename has to bring both up to date.
    describe(child, "JOB_STEPS");
    field(child, "JOB_STEPS_ID", dtInteger, 0, {foRequired});
    field(child, "JOBS_ID", dtInteger, 0, {foRequired});
    index(child, "PrimaryKey", "JOB_STEPS_ID", {idxPrimary});
    TLinkItem *toJobs = child.Links->Add();
    toJobs->MasterTable = QStringLiteral("JOBS");
    toJobs->MasterFields = QStringLiteral("JOBS_ID");
    toJobs->MasterKeyFields = QStringLiteral("JOBS_ID");
    // A restricting link: a job cannot be deleted while a step refers to it.
    toJobs->DeleteAction = daRestrict;
    child.Execute();

    // A rename keeps the key nonclustered, the GUID default and the rows.
    TTableStruct rename;
    describe(rename, "JOBS", uaAlter);
    rename.NewName = QStringLiteral("TASKS");
    rename.Execute();
    EXPECT_EQ(indexes("TASKS").section(QLatin1Char(';'), -1), QStringLiteral("PK_TASKS|nonclustered|2|2048"));
    // Four objects are expected under the new name: the GUID default and the insert, update and
    // delete triggers.
    EXPECT_EQ(rows("select count(*) from sysobjects where name in ('DF_TASKS_KRN_GUID', 'tI_TASKS', 'tU_TASKS', "
                   "'tD_TASKS')"),
              QStringLiteral("4"));
    // The patterns catch names that begin or end with JOBS, so neither a constraint nor a trigger
    // may keep the old name. JOB_STEPS does not match them.
    EXPECT_EQ(rows("select count(*) from sysobjects where name like '%JOBS' or name like 'JOBS%'"), QStringLiteral("0"));
    EXPECT_EQ(rows("select count(*) from TASKS"), QStringLiteral("3"));
    // Joins four answers with slashes. The 13 comes from twelve fields, less PRICE, plus NOTE and
    // IS_DONE; the two names show the links rewritten both where the table is the child and where
    // it is the parent.
    EXPECT_EQ(rows("select count(*) from METAFIELD where TABLE_NAME = 'TASKS'") + QLatin1Char('/') +
                  rows("select CHILD from TABLELINK where PARENT = 'JOB_CATEGORIES'") + QLatin1Char('/') +
                  rows("select PARENT from TABLELINK where CHILD = 'JOB_STEPS' and REF_FIELDS = 'JOBS_ID'") +
                  QLatin1Char('/') +
                  rows("select count(*) from ROLEPERM where TABLE_NAME = 'TASKS'"),
              QStringLiteral("13/TASKS/TASKS/4"));
    // The child checks and protects its renamed master.
    exec("insert JOB_STEPS(JOB_STEPS_ID, JOBS_ID) values(1, 2)");
    // Job 77 does not exist, so the child's insert has to fail, while the insert for job 2 just
    // before has to pass.
    EXPECT_NE(errorOf([&] { exec("insert JOB_STEPS(JOB_STEPS_ID, JOBS_ID) values(2, 77)"); }), QStringLiteral("<no error>"));
    // Step 1 refers to job 2, so the restricting link must refuse this delete.
    EXPECT_NE(errorOf([&] { exec("delete TASKS where JOBS_ID = 2"); }), QStringLiteral("<no error>"));
    // Removes the step first, since it would keep the cascade below from deleting job 2.
    exec("delete JOB_STEPS");
    // The master's cascade reaches the renamed table.
    exec("delete JOB_CATEGORIES where JOB_CATEGORIES_ID = 1");
    // Jobs 1 and 2 belonged to the deleted category; row 9 had none and stays.
    EXPECT_EQ(rows("select JOBS_ID from TASKS"), QStringLiteral("9"));

    // A clustered key stays clustered.
    TTableStruct again;
    describe(again, "JOB_CATEGORIES", uaAlter);
    again.NewName = QStringLiteral("CATEGORIES");
    again.Execute();
    EXPECT_EQ(indexes("CATEGORIES").section(QLatin1Char(';'), -1), QStringLiteral("PK_CATEGORIES|clustered|2|2048"));

    // Drop: table, triggers and metadata rows go.
    TTableStruct drop;
    describe(drop, "TASKS", uaDrop);
    drop.Execute();
    EXPECT_EQ(rows("select count(*) from sysobjects where name like '%TASKS%'"), QStringLiteral("0"));
    // Counts cannot be negative, so a sum of 0 means that each of the four is 0.
    EXPECT_EQ(rows("select (select count(*) from METATABLE where TABLE_NAME = 'TASKS') + (select count(*) from "
                   "METAFIELD where TABLE_NAME = 'TASKS') + (select count(*) from ROLEPERM where TABLE_NAME = "
                   "'TASKS') + (select count(*) from TABLELINK where CHILD = 'TASKS')"),
              QStringLiteral("0"));
}

// ------------------------------------------------------------ guards

TEST_F(DdlDb, ACreateMeetingRowsIsRefusedAndAnEmptyTableIsReplaced)
{
    createJobs();
    TTableStruct ts;
    describe(ts, "JOBS");
    // Describes a single column, so a create that went ahead would show at once in the counts
    // below.
    field(ts, "JOBS_ID", dtInteger);
    const qsizetype m = mark();
    EXPECT_EQ(errorOf([&] { ts.Execute(); }),
              QStringLiteral("TableStruct JOBS_1: table JOBS exists and holds rows; a create would drop them, so "
                             "nothing was changed (alter the table instead)."));
    // Looks at writes only, because the engine has to read before it can tell that the table holds
    // rows.
    EXPECT_TRUE(writes(m).isEmpty()) << writes(m).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows("select count(*) from JOBS"), QStringLiteral("2"));
    // Still the twelve fields of the original table, so the metadata was not touched either.
    EXPECT_EQ(rows("select count(*) from METAFIELD where TABLE_NAME = 'JOBS'"), QStringLiteral("12"));

    // Without rows there is nothing to lose, and the same kind of create may now replace the
    // table.
    exec("delete JOBS");
    TTableStruct empty;
    describe(empty, "JOBS");
    field(empty, "JOBS_ID", dtInteger, 0, {foRequired});
    index(empty, "PrimaryKey", "JOBS_ID", {idxPrimary});
    empty.Execute();
    // One described column plus the seven the engine adds; the columns of the old JOBS are gone.
    EXPECT_EQ(rows("select count(*) from syscolumns where id = object_id('JOBS')"), QStringLiteral("8"));
    EXPECT_EQ(rows("select count(*) from METAFIELD where TABLE_NAME = 'JOBS'"), QStringLiteral("8"));
}

TEST_F(DdlDb, BadFieldItemsAreRefusedBeforeAnythingIsSentAndServerErrorsNameTheTable)
{
    struct Case {
        const char *what;
        std::function<void(TTableStruct &)> fill;
        const char *error;
    } cases[] = {
        {"no name", [](TTableStruct &ts) { DdlDb::field(ts, "A", dtInteger); DdlDb::field(ts, "", dtInteger); },
         "TableStruct NEW_1: not specified FieldName for field item 1."},
        {"unknown type", [](TTableStruct &ts) { DdlDb::field(ts, "A", dtUnknown); },
         "TableStruct NEW_1 field A is unknown datatype."},
        {"alter, unknown type", [](TTableStruct &ts) {
             ts.UpgradeAction = uaAlter;
             DdlDb::field(ts, "A", dtUnknown, 0, {}, uaAlter);
         },
         "TableStruct NEW_1 field A is unknown datatype."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTableStruct ts;
        // Comes before the case's own fill, which may then override the action, as the alter case
        // does.
        describe(ts, "NEW");
        c.fill(ts);
        const qsizetype m = mark();
        // Items are counted from 0 in the message, so the nameless second field is item 1.
        EXPECT_EQ(errorOf([&] { ts.Execute(); }), QLatin1String(c.error));
        // Stricter than a check for writes: not even a catalog read may be sent before the items
        // have been checked.
        EXPECT_TRUE(journal(m).isEmpty());
    }
    // An alter's drop item needs no type; a column only carried over
    // neither.
    createJobs();
    TTableStruct ok;
    describe(ok, "JOBS", uaAlter);
    field(ok, "PRICE", dtUnknown, 0, {}, uaDrop);
    // KeepColumn is what excuses the unknown type here; the same alter item without it is refused
    // in the cases above.
    field(ok, "CODE", dtUnknown, 0, {}, uaAlter)->KeepColumn = true;
    // Needs no expectation, as an exception from here would fail the test.
    ok.Execute();

    // A required column added to a table with rows: the server's error,
    // its number kept, the table named.
    TTableStruct bad;
    describe(bad, "JOBS", uaAlter);
    // An integer has no fill of its own, so the server refuses a required one for the two rows
    // already there. A required flag is handled differently, as a later test shows.
    field(bad, "MUST", dtInteger, 0, {foRequired});
    try {
        bad.Execute();
        ADD_FAILURE() << "no error";
    } catch (const EOleException &e) {
        // Caught as EOleException because the error number is checked as well: the table's name is
        // put before the message without losing the type or the code.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Table JOBS: "))) << e.Message().toStdString();
        EXPECT_EQ(e.ErrorCode, 4901);
    }
    // Without a version's access.
    TDBVersion bare;
    bare.SetName(QStringLiteral("DBVersion2"));
    TTableStruct orphan;
    // Filled by hand, since describe would tie it to the connected version. The error then names
    // the version, which is the object lacking the access.
    orphan.SetName(QStringLiteral("ORPHAN_1"));
    orphan.TableName = QStringLiteral("ORPHAN");
    orphan.SetDBVersion(&bare);
    EXPECT_EQ(errorOf([&] { orphan.Execute(); }), QStringLiteral("DBVersion DBVersion2: not assigned DBAccess."));
}

TEST_F(DdlDb, AFailingBooleanFillLeavesTheTriggersOn)
{
    createJobs();
    TTableStruct ts;
    describe(ts, "JOBS", uaAlter);
    field(ts, "IS_DONE", dtBoolean);
    // Aims at the statement that fills the new column, which runs between switching the triggers
    // off and on again.
    db->InjectError(50000, 1, QStringLiteral("update JOBS set IS_DONE"));
    const qsizetype m = mark();
    EXPECT_NE(errorOf([&] { ts.Execute(); }), QStringLiteral("<no error>"));
    // One switch-off followed by one switch-on, although the fill between them failed.
    EXPECT_EQ(kernel_db::JournalStarting(*db, {QStringLiteral("alter table JOBS disable"), QStringLiteral("alter table JOBS enable")}, m),
              (QStringList{QStringLiteral("alter table JOBS disable trigger all"),
                           QStringLiteral("alter table JOBS enable trigger all")}));
    // A count left above 0 would make later switches believe that the triggers are still off.
    EXPECT_EQ(ts.TriggersDisabledCount, 0);
    // A new row still gets its audit columns from the insert trigger.
    exec("insert JOBS(JOBS_ID, CODE) values(5, 'E')");
    // The insert gives no user, so the 7 can only come from a trigger that is running again.
    EXPECT_EQ(rows("select KRN_CREATE_USER_ID from JOBS where JOBS_ID = 5"), QStringLiteral("7"));
}

TEST_F(DdlDb, NestedTriggerSwitchesDisableOnceAndEnableOnce)
{
    createJobs();
    TTableStruct ts;
    describe(ts, "JOBS", uaAlter);
    const QStringList verbs{QStringLiteral("alter table JOBS")};
    const qsizetype m = mark();
    // Switches nest by counting: only the first switch-off and the last switch-on reach the
    // server, so the four calls below send two statements.
    ts.SetTriggersEnabled(false);
    ts.SetTriggersEnabled(false);
    EXPECT_EQ(kernel_db::JournalStarting(*db, verbs, m), QStringList{QStringLiteral("alter table JOBS disable trigger all")});
    ts.SetTriggersEnabled(true);
    // The inner switch-on only lowers the count; the journal still holds just the disable.
    EXPECT_EQ(kernel_db::JournalStarting(*db, verbs, m).size(), 1);
    ts.SetTriggersEnabled(true);
    EXPECT_EQ(kernel_db::JournalStarting(*db, verbs, m),
              (QStringList{QStringLiteral("alter table JOBS disable trigger all"),
                           QStringLiteral("alter table JOBS enable trigger all")}));
    // An extra switch-on finds the counter at 0 and enables again.
    ts.SetTriggersEnabled(true);
    // The count stops at 0 instead of going below it.
    EXPECT_EQ(ts.TriggersDisabledCount, 0);
}

TEST_F(DdlDb, AViewIsDroppedWithItsRowsInATransaction)
{
    TTableStruct view;
    describe(view, "CAT_VIEW");
    field(view, "JOB_CATEGORIES_ID", dtInteger);
    TStringList lines;
    lines.SetText(QStringLiteral("select JOB_CATEGORIES_ID from JOB_CATEGORIES"));
    view.CreateViewFromSQL(&access, lines);
    // The one category made in SetUp shows through the view.
    EXPECT_EQ(rows("select count(*) from CAT_VIEW"), QStringLiteral("1"));
    // A description applied to a view's name alters it as a view: no
    // system columns, no triggers.
    TTableStruct alter;
    describe(alter, "CAT_VIEW", uaAlter);
    alter.Custom->Add(QStringLiteral("Label=Categories"));
    // Set along with the text, so that the alter treats the description's Custom list as changed.
    alter.CustomChanged = true;
    alter.Execute();
    // Execute leaves the description as it was: not marked as a view, and with no system fields
    // added to it.
    EXPECT_FALSE(alter.IsView);
    EXPECT_EQ(alter.Fields->Count(), 0);
    EXPECT_EQ(rows("select CUSTOM from METATABLE where TABLE_NAME = 'CAT_VIEW'"), QStringLiteral("Label=Categories"));

    TTableStruct drop;
    // Has neither a name nor a version, as DropInTransaction is given the access directly.
    drop.TableName = QStringLiteral("CAT_VIEW");
    drop.DropInTransaction(&access);
    EXPECT_EQ(rows("select count(*) from sysobjects where name = 'CAT_VIEW'"), QStringLiteral("0"));
    EXPECT_EQ(rows("select count(*) from METATABLE where TABLE_NAME = 'CAT_VIEW'"), QStringLiteral("0"));
}

} // namespace test_tableddl_cpp

namespace test_tableddl_cpp {

TEST_F(DdlDb, OtherServersGetNoGuidDefaultAndNoTriggerSwitch)
{
    // Made while the connection still counts as SQL Server; only the two calls under test run as
    // Oracle.
    createJobs();
    TTableStruct ts;
    describe(ts, "JOBS", uaAlter);
    // Binds the work queries by hand, because the steps below are called directly and not through
    // Execute.
    ts.BindWorkQueries(&access);
    TIdxStringList &params = access.GetConnectionParams().Params();
    params.SetValue(QStringLiteral("Server"), QStringLiteral("ORACLE"));
    const qsizetype m = mark();
    ts.AddGuidDefault();
    ts.SetTriggersEnabled(false);
    params.SetValue(QStringLiteral("Server"), QStringLiteral("MSSQL"));
    EXPECT_TRUE(journal(m).isEmpty());
    // A switch-off that sent nothing must not be counted either, or a later switch-on would be out
    // of step.
    EXPECT_EQ(ts.TriggersDisabledCount, 0);
}

} // namespace test_tableddl_cpp


namespace test_tableddl_cpp {

// A required flag joins a table with rows: added nullable, filled, then
// made required; the metadata keeps it required.
TEST_F(DdlDb, ARequiredFlagIsAddedToATableWithRows)
{
    createJobs();
    TTableStruct ts;
    describe(ts, "JOBS", uaAlter);
    field(ts, "IS_KEY", dtBoolean, 0, {foRequired});
    const qsizetype m = mark();
    EXPECT_EQ(errorOf([&] { ts.Execute(); }), QStringLiteral("<no error>"));
    // Two statements: the column is added first and altered afterwards. The prefixes keep the
    // trigger switches, which also begin with `alter table JOBS`, out of the count.
    EXPECT_EQ(kernel_db::JournalStarting(*db, {QStringLiteral("alter table JOBS add"), QStringLiteral("alter table JOBS alter")}, m).size(), 2);
    EXPECT_EQ(rows("select count(*) from JOBS where IS_KEY is null"), QStringLiteral("0"));
    // Guards the check above, which would also pass on an empty table.
    EXPECT_NE(rows("select count(*) from JOBS"), QStringLiteral("0"));
    EXPECT_EQ(rows("select REQUIRED from METAFIELD where TABLE_NAME = 'JOBS' and FIELD_NAME = 'IS_KEY'"),
              QStringLiteral("True"));
    // The description still says required after the run, although the column was first added as
    // nullable.
    EXPECT_TRUE(ts.Fields->GetItem(0)->Options.Contains(foRequired));
    // The last 0 is the nullable flag: the catalog itself now refuses nulls.
    EXPECT_TRUE(columns("JOBS").contains(QStringLiteral("IS_KEY|bit|1|0"))) << columns("JOBS").toStdString();
}

// Within a run an alter reads the table's columns and indexes once: its
// own column statements (and the trigger switch of a flag's fill) leave
// what was read as they changed it, and the probes after them answer as a
// read would.
TEST_F(DdlDb, WithinARunAnAlterReadsTheTablesColumnsOnceAndItsProbesFollowItsChanges)
{
    // Done before the run begins, so that the reads of the create are not part of it.
    createJobs();
    // Lives to the end of the test, so the probes after Execute still fall within the same run.
    const TRunCacheScope run(&access);
    TTableStruct alter;
    describe(alter, "JOBS", uaAlter);
    field(alter, "NOTE", dtString, 30);
    field(alter, "IS_DONE", dtBoolean, 0, {foRequired});
    field(alter, "PRICE", dtNumeric, 0, {}, uaDrop);
    field(alter, "NAME", dtString, 80, {}, uaAlter);
    field(alter, "NOTE", dtString, 30); // there now: not added twice
    const qsizetype m = mark();
    EXPECT_EQ(errorOf([&] { alter.Execute(); }), QStringLiteral("<no error>"));
    // A single read of columns and indexes serves all five field items, including the second NOTE,
    // which has to be found although that read came before it was added.
    EXPECT_EQ(journalCount(QStringLiteral("select 'C' as KIND"), m), 1);
    EXPECT_EQ(journalCount(QStringLiteral("alter table JOBS add  NOTE "), m), 1);
    // Covers each way a column can stand after the alter: added, dropped, altered, untouched and
    // never there. The lower-case `is_done` shows that the case of a name does not matter.
    const std::pair<const char *, bool> probes[] = {
        {"NOTE", true}, {"is_done", true}, {"PRICE", false}, {"NAME", true}, {"KRN_GUID", true}, {"OTHER", false}};
    for (const auto &[column, there] : probes)
        EXPECT_EQ(FieldExistsInDatabase(QStringLiteral("JOBS"), QLatin1String(column), &access), there) << column;
    EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("JOBS"), QStringLiteral("idxJOBS_CODE"), &access));
    // This goes to the catalog itself, to confirm what the probes said: with PRICE gone,
    // JOB_CATEGORIES_ID follows directly after NAME.
    EXPECT_EQ(columns("JOBS").section(QLatin1Char(';'), 2, 3), QStringLiteral("NAME|varchar|80|1;JOB_CATEGORIES_ID|int|4|1"));
    // New columns come after the seven KRN ones, in the order of their items, and the required
    // flag ends up not nullable.
    EXPECT_TRUE(columns("JOBS").endsWith(QStringLiteral("NOTE|varchar|30|1;IS_DONE|bit|1|0")))
        << columns("JOBS").toStdString();
}

} // namespace test_tableddl_cpp
