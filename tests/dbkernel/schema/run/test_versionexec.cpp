// Running a version on the stand-in: its descriptions, handlers and
// recording share one transaction (a failure leaves nothing), a
// passed-over version only records itself, and scripts run as their
// GO-separated batches.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "tests/dbkernel/schema/table/triggergen_fixture.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

namespace test_versionexec_cpp {

// Stands for a progress bar: the two properties the version sets.
class TFakeBar : public QObject
{
public:
    // The class declares no such properties, so the values live as dynamic properties of the
    // QObject. One that was never set reads back as 0, so a run that forgets the bar shows up as 0
    // instead of the expected 2.
    int max() const { return property("maximum").toInt(); }
    int pos() const { return property("value").toInt(); }
};

// Gives each test one version of module Jobs, number 7, over empty VERSION and CACHESYS tables.
// The tests attach descriptions with table(), run the version and read back the catalogue, the
// METATABLE rows and the two recording tables.
class VersionDb : public triggergen_fixture::TriggerDbTest
{
protected:
    VersionDb() : TriggerDbTest(QStringLiteral("versionexec")) {}

    void SetUp() override
    {
        // The base class goes first: exec() and access, used just below, are inherited from it.
        TriggerDbTest::SetUp();
        exec("create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
             "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))");
        exec("create table VERSION(MODULE varchar(30) not null, VERSION int not null)");
        exec("create table CACHESYS(ALIAS varchar(60) not null, VERSION int not null)");
        // Owned by module, like the descriptions, so the tests never delete it.
        version = new TDBVersion(&module);
        version->SetName(QStringLiteral("JobsVersion7"));
        version->ModuleName = QStringLiteral("Jobs");
        version->Version = 7;
        version->SetAccess(&access);
    }

    // A description owned by the module: an id key and a name.
    TTableStruct *table(const char *name, TDBVersion *v = nullptr)
    {
        auto *ts = new TTableStruct(&module);
        // The component name differs from the table name by "_D". A test that looks a description
        // up with FindComponent has to use the suffixed name.
        ts->SetName(QLatin1String(name) + QStringLiteral("_D"));
        ts->TableName = QLatin1String(name);
        // Without a second argument the description joins the fixture's version. Passing another
        // one keeps the table out of this run.
        ts->SetDBVersion(v ? v : version);
        TFieldItem *id = ts->Fields->Add();
        id->FieldName = QLatin1String(name) + QStringLiteral("_ID");
        id->DataType = dtInteger;
        id->Options = {foRequired};
        TFieldItem *n = ts->Fields->Add();
        n->FieldName = QStringLiteral("NAME");
        n->DataType = dtString;
        n->Size = 40;
        // The primary key is the first index item. The rollback test relies on that when it breaks
        // GetItem(0).
        TIndexItem *pk = ts->Indexes->Add();
        pk->Name = QStringLiteral("PK_") + QLatin1String(name);
        pk->IndexFields = id->FieldName;
        pk->Options = {idxPrimary};
        return ts;
    }

    int count(const QString &sql) { return value(sql).toInt(); }
    // object_id yields NULL for an unknown name, so a null value means the object is absent.
    bool exists(const char *name) { return !value(QStringLiteral("select object_id(%1)").arg(SqlStr(QLatin1String(name)))).isNull(); }

    QString errorOf(const std::function<void()> &fn)
    {
        // Other exception types pass through and fail the test. The marker text returned without
        // an exception makes a missing error visible in a comparison.
        try {
            fn();
        } catch (const EDBKernelError &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }

    // Members of this class are destroyed before its base, so the module and the components it
    // owns go while the inherited access still exists.
    TComponent module;
    TDBVersion *version = nullptr;
};

TEST_F(VersionDb, AppliesItsTablesInComponentOrderAndRecordsTheVersion)
{
    table("FIRST_T");
    TTableStruct *other = table("OTHER_T", new TDBVersion(&module)); // another version's
    (void)other;
    // SECOND_T is declared after the foreign OTHER_T, so the run has to skip a component in the
    // middle of the module and carry on.
    table("SECOND_T");
    QStringList events;
    version->BeforeExecute = [&](TObject *, bool &) { events << QStringLiteral("before"); };
    version->AfterExecute = [&](TObject *, bool &) {
        // Counting METATABLE inside the handler shows that the rows of both tables are already
        // written when it is called.
        events << QStringLiteral("after:") + QString::number(count(QStringLiteral("select count(*) from METATABLE")));
    };
    // Hooked on SECOND_T alone, hence the single table name in the expected events although two
    // tables are created.
    static_cast<TTableStruct *>(module.FindComponent(QStringLiteral("SECOND_T_D")))->OnBeforeExecute2 =
        [&](TObject *sender, bool &) { events << static_cast<TTableStruct *>(sender)->GetTableName(); };
    TFakeBar bar;
    TStringList log;
    QObject status;
    version->SetOutputs(&bar, &status, &log);

    version->Execute();

    EXPECT_EQ(events, (QStringList{"before", "SECOND_T", "after:2"}));
    EXPECT_TRUE(exists("FIRST_T"));
    EXPECT_TRUE(exists("SECOND_T"));
    EXPECT_FALSE(exists("OTHER_T"));
    EXPECT_EQ(log.Text(), QStringLiteral("Table FIRST_T created.\r\nTable SECOND_T created.\r\n"));
    // The status text is overwritten per table and keeps the last one, whereas the log collects a
    // line for both.
    EXPECT_EQ(status.property("text").toString(), QStringLiteral("Creating table SECOND_T..."));
    // Two steps for the version's own two tables; OTHER_T does not count.
    EXPECT_EQ(bar.max(), 2);
    EXPECT_EQ(bar.pos(), 2);
    EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'Jobs'").toInt(), 7);
    // The alias is built from the upper-cased module name and the version number: Jobs and 7 give
    // JOBS#7.
    EXPECT_EQ(value("select VERSION from CACHESYS where ALIAS = 'JOBS#7'").toInt(), 1);
    EXPECT_EQ(value("select VERSION from CACHESYS where ALIAS = 'META_Tables'").toInt(), 1);
    // The run's outputs and current table do not outlive it.
    EXPECT_EQ(version->ProgressBar, nullptr);
    EXPECT_EQ(version->LogLines, nullptr);
    EXPECT_EQ(version->CurrentTable, nullptr);
}

TEST_F(VersionDb, AFailureInALaterTableRollsTheWholeVersionBack)
{
    table("FIRST_T");
    table("SECOND_T");
    TTableStruct *bad = table("THIRD_T");
    // The bad key sits in the third table, so two tables have already been created when the error
    // comes and there is something to roll back.
    bad->Indexes->GetItem(0)->IndexFields = QStringLiteral("NO_SUCH_COLUMN");
    bool afterRan = false;
    version->AfterExecute = [&](TObject *, bool &) { afterRan = true; };

    const QString error = errorOf([&] { version->Execute(); });

    EXPECT_TRUE(error.startsWith(QStringLiteral("Table: THIRD_T. "))) << qPrintable(error);
    EXPECT_FALSE(afterRan);
    for (const char *t : {"FIRST_T", "SECOND_T", "THIRD_T"})
        EXPECT_FALSE(exists(t)) << t;
    EXPECT_EQ(count(QStringLiteral("select count(*) from METATABLE")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS")), 0);
    EXPECT_EQ(version->CurrentTable, nullptr);

    // A failing after-handler names no table and leaves nothing either.
    bad->SetDBVersion(nullptr);
    // With THIRD_T detached, both remaining tables are created before this handler raises. The
    // exact comparison below proves that no "Table:" prefix is added.
    version->AfterExecute = [](TObject *, bool &) { RaiseDBKernelError(QStringLiteral("after failed")); };
    EXPECT_EQ(errorOf([&] { version->Execute(); }), QStringLiteral("after failed"));
    EXPECT_FALSE(exists("FIRST_T"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), 0);
}

TEST_F(VersionDb, HandlersPassOverTheVersionOrOneTable)
{
    // Clearing the flag skips this one table; the run goes on to SECOND_T.
    table("FIRST_T")->BeforeExecute = [](TObject *, bool &go) { go = false; };
    table("SECOND_T");
    version->Execute();
    EXPECT_FALSE(exists("FIRST_T"));
    EXPECT_TRUE(exists("SECOND_T"));

    // The version's before-handler ends the run: nothing recorded.
    exec("delete from VERSION delete from CACHESYS");
    version->BeforeExecute = [](TObject *, bool &go) { go = false; };
    version->Execute();
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS")), 0);
}

TEST_F(VersionDb, APassedOverVersionRecordsItsNumberAndChangesNoTable)
{
    table("FIRST_T");
    bool afterRan = false;
    version->AfterExecute = [&](TObject *, bool &) { afterRan = true; };
    version->TablesPassedOver = true;
    version->Execute();
    EXPECT_FALSE(exists("FIRST_T"));
    EXPECT_FALSE(afterRan);
    EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'Jobs'").toInt(), 7);
    // The metadata alias is recorded although no table changed.
    EXPECT_EQ(value("select VERSION from CACHESYS where ALIAS = 'META_Fields'").toInt(), 1);
}

TEST_F(VersionDb, NoModuleWritesNoVersionAndKeepMetadataCacheLeavesTheAliases)
{
    table("FIRST_T");
    // Two independent switches: the empty module name suppresses the VERSION row, and
    // KeepMetadataCache suppresses the CACHESYS rows. The table itself is still created.
    version->ModuleName.clear();
    version->KeepMetadataCache = true;
    version->Execute();
    EXPECT_TRUE(exists("FIRST_T"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS")), 0);
}

TEST_F(VersionDb, RefusesWithoutAccessOrRestructureRight)
{
    TDBVersion bare;
    bare.SetName(QStringLiteral("Bare"));
    EXPECT_EQ(errorOf([&] { bare.Execute(); }), QStringLiteral("DBVersion Bare: not assigned DBAccess."));

    // The version is complete here apart from the rights of the connected user, so the refusal can
    // come from the restructure check alone.
    kernel_db::ConnectAsClerk(access);
    table("FIRST_T");
    EXPECT_EQ(errorOf([&] { version->Execute(); }),
              QStringLiteral("Database restructure is not permited for current user."));
    EXPECT_FALSE(exists("FIRST_T"));
}

TEST_F(VersionDb, ScriptRunsAsItsBatches)
{
    exec("create table T(ID int)");
    TStringList lines;
    // The second batch declares the variable again: one batch would fail.
    for (const char *l : {"declare @Value int set @value = 5", "insert T values(@VALUE)", "GO", "   ", "go ",
                          "declare @value int set @value = 6", "insert T values(@value)"})
        lines.Add(QLatin1String(l));
    TFakeBar bar;
    TStringList log;
    version->SetOutputs(&bar, nullptr, &log);
    const qsizetype from = mark();

    version->ExecuteScript(lines, QStringLiteral("Filling T"));

    // The journal holds the declaration and the assignment as separate statements, with the
    // variable's three spellings all as @VALUE.
    EXPECT_EQ(journal(from), (QStringList{"declare @VALUE int", "set @VALUE = 5", "insert T values(@VALUE)",
                                          "declare @VALUE int", "set @VALUE = 6", "insert T values(@VALUE)"}));
    // One row per batch: 5 + 6 = 11.
    EXPECT_EQ(value("select sum(ID) from T").toInt(), 11);
    // The blank line between "GO" and "go " forms no batch, so the bar counts two, not three.
    EXPECT_EQ(bar.max(), 2);
    EXPECT_EQ(bar.pos(), 2);
    EXPECT_EQ(log.Text(), QStringLiteral("Filling T\r\n"));

    // A failing batch raises the server's error; the batches before it ran.
    lines.Clear();
    for (const char *l : {"insert T values(7)", "GO", "insert NO_SUCH_TABLE values(1)"})
        lines.Add(QLatin1String(l));
    EXPECT_ANY_THROW(version->ExecuteScript(lines, QStringLiteral("Failing")));
    // The row of the first batch stays after the second one fails: unlike Execute, the script is
    // not undone as a whole.
    EXPECT_EQ(value("select count(*) from T where ID = 7").toInt(), 1);
}

} // namespace test_versionexec_cpp
