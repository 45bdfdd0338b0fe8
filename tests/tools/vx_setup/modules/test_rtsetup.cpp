// The rights tables on a stand-in database with the kernel: the profile
// tables on the users' table, the module "RT_EXT" to versions 1 and 2 (a
// second run changes nothing), and MED_GROUP_VIEW in its three forms over
// a few users.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/rights/rtprofile.h"
#include "tests/support/kernel_db.h"
#include "tools/vx_setup/modules/rtsetup.h"
#include "tests/support/query_rows.h"

#include <gtest/gtest.h>

namespace test_rtsetup_cpp {

// Runs the rights setup steps on a SQL Server style database and checks what they leave behind:
// columns in the system catalog, METATABLE and VERSION rows, and how real rows behave under the
// keys. SetUp first builds what the steps lean on: the kernel tables, the objects that generated
// triggers call, a described MEDECINS table with three users, then the loaded metadata and the
// name of the users' table. The tests call the steps in ascending order over the shared access
// connection and read the results back through the small query helpers below.
class RightsSetupDb : public kernel_db::StandinAccessTest
{
protected:
    RightsSetupDb() : StandinAccessTest(QStringLiteral("rtsetup"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // A fatal failure here leaves SetUp at once and gtest then skips the test body, so no test
        // runs without the kernel tables that the next statements alter and fill.
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        access.AddTableLinkKind();
        access.ExecSQL(QStringLiteral("alter table METATABLE add MIRROR_KEY_FIELDS varchar(50) null, IS_AUX varchar(1) null"));
        // RM_DATABASES is made with plain SQL rather than through a TTableStruct, so its METATABLE
        // and METAFIELD rows have to be written by hand, and before LoadMetadata is called.
        access.ExecSQL(QStringLiteral("create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)"));
        access.ExecSQL(QStringLiteral("insert RM_DATABASES values(1, 1)"));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RM_DATABASES', 'RM_DATABASES_ID')"));
        // REQUIRED and ORD must agree with the table just created: the key is not null and comes
        // first, IS_LOCAL allows null and comes second.
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, DATATYPE, ORD) "
                                      "values('RM_DATABASES', 'RM_DATABASES_ID', 1, 1, 1, 0), ('RM_DATABASES', 'IS_LOCAL', 0, 1, 17, 1)"));
        // What the generated triggers call, as the later kernel steps
        // leave it.
        const std::pair<const char *, const char *> objects[] = {
            {"dbo.orv_guid", "create function dbo.orv_guid() returns nvarchar(36) as\r\nbegin\r\n"
                             "  return convert(varchar(36), newid())\r\nend"},
            {"dbo.TriggersEnabled", "create function dbo.TriggersEnabled() returns bit as begin return 1 end"},
            {"KRN_SYS_SESSIONS", "create table KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int)"},
            {"KRN_SYS_TRACE", "create table KRN_SYS_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
                              "ACTION varchar(1) not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int)"},
            {"KRN_SYS_DELETE_TRACE", "create table KRN_SYS_DELETE_TRACE(TABLE_NAME varchar(30) not null, "
                                     "REC_ID int not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int, "
                                     "KRN_CREATE_DATABASE_ID int)"},
            {"REC_VERSION", "create table REC_VERSION(TABLE_NAME varchar(30) not null, UNIREC_ID int not null, "
                            "REC_GUID varchar(36), VERSION_GUID varchar(36), ISDELETED int, PATIENTS_ID int)"},
        };
        // object_id gives null for a name that does not exist, so an object the kernel has already
        // made is kept as it is. Each text runs by itself because SQL Server wants create function
        // to be alone in its batch.
        for (const auto &[name, text] : objects)
            if (access.SelectValue(QStringLiteral("select object_id(%1)").arg(SqlStr(QLatin1String(name)))).isNull())
                access.ExecSQL(QLatin1String(text));
        // Messages added this way belong to the whole server, not to one database, so they may
        // remain from an earlier test; 'replace' overwrites them where a plain add would fail on
        // the existing number.
        access.ExecSQL(QStringLiteral("exec sp_addmessage 51001, 16, 'Cannot INSERT %s because %s does not exist.', "
                                      "'us_english', false, 'replace'"));
        access.ExecSQL(QStringLiteral("exec sp_addmessage 51002, 16, 'Cannot DELETE %s because %s exists.', "
                                      "'us_english', false, 'replace'"));
        // MEDECINS and its description must be there before LoadMetadata, or the loaded metadata
        // would not know the users' table.
        createUsers();
        access.LoadMetadata();
        // This is a static setting of TRTUserProfile, not of the fixture, so it is set again for
        // each test, before any rights step runs.
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    }
    // The users' table, described so that its metadata exists, with three
    // users of whom one is a system user ("US" in its flags).
    void createUsers()
    {
        // Declared before ts, which refers to it, so that ts is destroyed first.
        TDBVersion v;
        v.SetAccess(&access);
        TTableStruct ts;
        ts.TableName = QStringLiteral("MEDECINS");
        ts.SetDBVersion(&v);
        // The size matters for the string fields only; the others pass 0.
        auto field = [&](const char *name, TDataType type, int size, bool required) {
            TFieldItem *f = ts.Fields->Add();
            f->FieldName = QLatin1String(name);
            f->DataType = type;
            f->Size = size;
            if (required)
                f->Options.Include(foRequired);
        };
        field("MEDECINS_ID", dtInteger, 0, true);
        field("NOM", dtString, 50, false);
        field("PRENOM", dtString, 50, false);
        field("SYSTEM_FLAGS", dtString, 20, false);
        field("ACCESS_CODE", dtString, 20, false);
        field("LOGIN", dtString, 30, false);
        // This field and ARCHIVE are the two columns that the second and third forms of
        // MED_GROUP_VIEW add, so the users' table needs them from the start.
        field("RM_DATABASES_ID", dtInteger, 0, false);
        field("ARCHIVE", dtBoolean, 0, false);
        TIndexItem *pk = ts.Indexes->Add();
        pk->Name = QStringLiteral("PRIMARY KEY");
        pk->IndexFields = QStringLiteral("MEDECINS_ID");
        pk->Options.Include(idxPrimary);
        // The table and its description are committed together; if Execute throws, Commit is not
        // reached.
        access.StartTransaction();
        ts.Execute();
        access.Commit();
        // The flags cover three cases: empty, "US" in the middle of other letters ('XUSX'), and
        // letters without it ('DR'). A test on the whole value or on its start would miss user 2.
        // User 3 is the only archived one.
        access.ExecSQL(QStringLiteral("insert MEDECINS(MEDECINS_ID, NOM, PRENOM, SYSTEM_FLAGS, LOGIN, ARCHIVE) values"
                                      "(1, 'Ivanov', 'Ivan', '', 'ivan', 0), (2, 'Petrov', 'Petr', 'XUSX', 'sys', 0), "
                                      "(3, 'Sidorov', 'Sidor', 'DR', 'sid', 1)"));
    }
    // A null value would read as 0, but the queries passed here are all count(*), which always
    // gives a number.
    int count(const QString &sql) { return access.SelectValue(sql).toInt(); }
    // The table's columns in order, without the system columns.
    QStringList columns(const char *table)
    {
        // For a missing table object_id is null, the condition matches no row and the list stays
        // empty, so a comparison with the expected names fails. Ordering by colid makes the
        // comparisons check the column order too.
        QStringList r;
        for (const QString &name :
             test_support::Column(access, QStringLiteral("select name from syscolumns where id = object_id(%1) "
                                                         "order by colid")
                                              .arg(SqlStr(QLatin1String(table)))))
            if (!IsKernelAuditField(name))
                r << name;
        return r;
    }
    QString custom(const char *table)
    {
        // A null CUSTOM becomes an empty string, which fails the startsWith and contains checks of
        // the tests.
        return access.SelectValue(QStringLiteral("select CUSTOM from METATABLE where TABLE_NAME = %1")
                                      .arg(SqlStr(QLatin1String(table))))
            .toString();
    }
    int rtExtVersion()
    {
        return access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'RT_EXT'")).toInt();
    }
};

TEST_F(RightsSetupDb, ProfileTablesStandOnTheUsersTable)
{
    // Counted beforehand so that the later check holds whatever rows the kernel's creation has put
    // into VERSION.
    const int versionRows = count(QStringLiteral("select count(*) from VERSION"));
    RunRightsStructStep(&access);
    EXPECT_EQ(columns("RT_USER"), (QStringList{"RT_USER_ID", "MEDECINS_ID", "RT_ROLE_ID", "DATA"}));
    EXPECT_EQ(columns("RT_ROLE"), (QStringList{"RT_ROLE_ID", "CODE", "DATA"}));
    EXPECT_EQ(columns("RT_GLOB"), (QStringList{"RT_GLOB_ID", "DATA"}));
    EXPECT_TRUE(custom("RT_ROLE").startsWith(QStringLiteral("Label=Роли пользователей")));
    // Version 0 of the kernel is executed, never recorded.
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), versionRows);

    // The user's key is unique and deleting the user deletes the row.
    access.ExecSQL(QStringLiteral("insert RT_ROLE(RT_ROLE_ID, CODE) values(1, 'admin')"));
    access.ExecSQL(QStringLiteral("insert RT_USER(RT_USER_ID, MEDECINS_ID, RT_ROLE_ID) values(1, 1, 1)"));
    // RT_USER_ID 2 is new and the role exists, so the repeated MEDECINS_ID 1 is what must be
    // refused.
    EXPECT_ANY_THROW(access.ExecSQL(QStringLiteral("insert RT_USER(RT_USER_ID, MEDECINS_ID, RT_ROLE_ID) values(2, 1, 1)")));
    // The role of a user cannot go.
    EXPECT_ANY_THROW(access.ExecSQL(QStringLiteral("delete RT_ROLE where RT_ROLE_ID = 1")));
    // Both statements before this one failed, so the first RT_USER row is still there, and the
    // count of 0 shows that it went with its user.
    access.ExecSQL(QStringLiteral("delete MEDECINS where MEDECINS_ID = 1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from RT_USER")), 0);
}

TEST_F(RightsSetupDb, RtExtReachesItsVersionsAndASecondRunChangesNothing)
{
    RunRightsStructStep(&access);
    TModuleSetup::UpgradeModule<TdmRTEXTSetup>(&access, 1);
    EXPECT_EQ(rtExtVersion(), 1);
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("RT_USER_EXT"), &access));
    // RT_REPORT must not exist yet: the upgrade stops at the version asked for, even though a
    // later one is declared.
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("RT_REPORT"), &access));
    EXPECT_EQ(columns("RT_NODE"), (QStringList{"RT_NODE_ID", "RIGHT_CODE", "PARENT_NODE_ID", "NODE_LEVEL", "SHORT_NAME",
                                               "LONG_NAME", "FOLDER", "NODE_INDEX"}));

    // Starts from the recorded version 1, so only the step to version 2 is left to do.
    TModuleSetup::UpgradeModule<TdmRTEXTSetup>(&access, 2);
    EXPECT_EQ(rtExtVersion(), 2);
    EXPECT_EQ(columns("RT_REPORT_RIGHTS"),
              (QStringList{"RT_REPORT_RIGHTS_ID", "RT_REPORT_ID", "RT_VALUE_ID", "RT_USER_ID", "RT_ROLE_ID"}));

    // The node tree cascades: a node's tree rows go with it.
    access.ExecSQL(QStringLiteral("insert RT_NODE(RT_NODE_ID, RIGHT_CODE, NODE_LEVEL, SHORT_NAME, LONG_NAME, FOLDER) "
                                  "values(1, 'a', 0, 'A', 'A', 1), (2, 'b', 1, 'B', 'B', 0)"));
    // The row hangs on node 1 as its main node and on node 2 as its child. Deleting node 2
    // therefore tests the link through CHILD_NODE_ID, while the main node stays.
    access.ExecSQL(QStringLiteral("insert RT_TREE(RT_TREE_ID, MAIN_NODE_ID, CHILD_NODE_ID, CHILD_LEVEL) values(1, 1, 2, 1)"));
    access.ExecSQL(QStringLiteral("delete RT_NODE where RT_NODE_ID = 2"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from RT_TREE")), 0);

    // Taken after the inserts and deletes above, so that writes(before) lists only what the
    // repeated upgrade writes.
    const qsizetype before = mark();
    TModuleSetup::UpgradeModule<TdmRTEXTSetup>(&access, 2);
    EXPECT_TRUE(writes(before).isEmpty()) << writes(before).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rtExtVersion(), 2);
}

TEST_F(RightsSetupDb, GroupViewInItsThreeForms)
{
    const int versionRows = count(QStringLiteral("select count(*) from VERSION"));
    // The columns of the first form; each later form must keep them in this order and add its own
    // at the end.
    const QStringList first{"MEDECINS_ID", "NOM", "PRENOM", "SYSTEM_FLAGS", "ACCESS_CODE", "LOGIN", "MED_GROUP_VIEW_ID"};
    RunRightsUpgradeStep1(&access);
    EXPECT_EQ(columns("MED_GROUP_VIEW"), first);
    RunRightsUpgradeStep2(&access);
    EXPECT_EQ(columns("MED_GROUP_VIEW"), (first + QStringList{"RM_DATABASES_ID"}));
    RunRightsUpgradeStep3(&access);
    EXPECT_EQ(columns("MED_GROUP_VIEW"), (first + QStringList{"RM_DATABASES_ID", "ARCHIVE"}));
    EXPECT_TRUE(custom("MED_GROUP_VIEW").contains(QStringLiteral("Группы пациентов"))) << custom("MED_GROUP_VIEW").toStdString();

    // System users stay out.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from MED_GROUP_VIEW")).toInt(), 2);
    // Of the ids 1, 2 and 3 only the pair 1 and 3 adds up to 4, so with the count of 2 this shows
    // both that user 2 is the one left out and that MED_GROUP_VIEW_ID carries the user's id.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select sum(MED_GROUP_VIEW_ID) from MED_GROUP_VIEW")).toInt(), 4);
    // Archived users stay in the view and are only marked: this row is user 3.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from MED_GROUP_VIEW where ARCHIVE = 1")).toInt(), 1);
    // The three view steps, like the profile step, leave no row in VERSION.
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), versionRows);
}

} // namespace test_rtsetup_cpp
