// Column and DDL permissions of a mapped login, SQL-CLR assemblies and
// external functions, and passwords kept out of the journal.
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sqlserver/tsql_engine.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace test_sqlserver_serverobjects_cpp {

class ServerObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        s = db->Connect();
        dbName = s->Execute(QStringLiteral("select db_name()")).ResultSets().last().Rows[0][0].toString();
    }

    void run(const QString &sql) { s->Execute(sql); }

    QVariant scalar(const QString &sql)
    {
        const QList<TSqlResult> sets = s->Execute(sql).ResultSets();
        return sets.isEmpty() || sets.last().Rows.isEmpty() ? QVariant() : sets.last().Rows[0][0];
    }

    // The first error of the batch on the session (0 and "" when none).
    static std::pair<int, QString> errorOf(TSqlSession &on, const QString &sql)
    {
        try {
            on.Execute(sql);
        } catch (const ESqlServerError &e) {
            return {e.Number(), e.Errors().first().Text};
        }
        return {0, QString()};
    }

    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TSqlSession> s;
    QString dbName;
};

} // namespace test_sqlserver_serverobjects_cpp

using test_sqlserver_serverobjects_cpp::ServerObjectsTest;

// Column permissions: a user with SELECT on some columns reads those only
// (230 names the first other one); DENY on a column wins over the table's GRANT.
TEST_F(ServerObjectsTest, ColumnPermissionsAllowTheirColumnsOnly)
{
    run(QStringLiteral("create login clerk with password = 'Pa55word', check_policy = off\n"
                       "create user clerk for login clerk\n"
                       "create table PAT(ID int, NAME varchar(20), SECRET varchar(20))\n"
                       "insert PAT values(1, 'A', 'x')"));
    auto clerk = db->Connect(QStringLiteral("clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select ID from PAT")).first, 229);

    run(QStringLiteral("grant select (ID, NAME) on PAT to clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select ID, p.NAME from PAT p where ID = 1")).first, 0);
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select * from PAT")),
              std::make_pair(230, QStringLiteral("The SELECT permission was denied on the column 'SECRET' of the "
                                                 "object 'PAT', database '%1', schema 'dbo'.").arg(dbName)));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select ID from PAT where SECRET = 'x'")).first, 230);

    // The whole table granted, one column denied (the ON object (columns) form).
    run(QStringLiteral("grant select on PAT to clerk deny select on PAT (SECRET) to clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select ID, NAME from PAT")).first, 0);
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select count(*) from (select SECRET from PAT) x")).first, 230);
    run(QStringLiteral("revoke select on PAT (SECRET) to clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select * from PAT")).first, 0);

    // UPDATE on a column; INSERT takes no columns; the columns must exist.
    run(QStringLiteral("grant update (NAME) on PAT to clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("update PAT set NAME = 'B'")).first, 0);
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("update PAT set NAME = 'C', SECRET = 'y'")),
              std::make_pair(230, QStringLiteral("The UPDATE permission was denied on the column 'SECRET' of the "
                                                 "object 'PAT', database '%1', schema 'dbo'.").arg(dbName)));
    EXPECT_EQ(scalar(QStringLiteral("select NAME + SECRET from PAT")).toString(), QStringLiteral("Bx"));
    EXPECT_EQ(errorOf(*s, QStringLiteral("grant insert (NAME) on PAT to clerk")).first, 4606);
    EXPECT_EQ(errorOf(*s, QStringLiteral("grant select (NOPE) on PAT to clerk")).first, 207);
}

// ALTER and DROP of existing objects: ALTER on the object lets it be
// altered (and indexed, truncated), dropping needs ALTER on the schema.
TEST_F(ServerObjectsTest, AlterAndDropNeedTheirPermissions)
{
    run(QStringLiteral("create login clerk with password = 'Pa55word'\n"
                       "create user clerk for login clerk\n"
                       "create table PAT(ID int)"));
    run(QStringLiteral("create procedure pA as select 1"));
    auto clerk = db->Connect(QStringLiteral("clerk"));
    const struct
    {
        const char *sql;
        int refused;   // before any grant
        int withObjectAlter;   // after GRANT ALTER on PAT and pA
    } cases[] = {
        {"alter table PAT add X int", 4902, 0},
        {"create index ixPAT on PAT(ID)", 1088, 0},
        {"truncate table PAT", 4701, 0},
        {"create trigger tPAT on PAT for insert as return", 4902, 0},
        {"alter procedure pA as select 2", 3701, 0},
        {"drop procedure pA", 3701, 3701},
        {"drop table PAT", 3701, 3701},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*clerk, QString::fromLatin1(c.sql)).first, c.refused) << c.sql;
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("alter procedure pA as select 2")).second,
              QStringLiteral("Cannot alter the procedure 'pA', because it does not exist or you do not have "
                             "permission."));
    run(QStringLiteral("grant alter on PAT to clerk grant alter on pA to clerk"));
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*clerk, QString::fromLatin1(c.sql)).first, c.withObjectAlter) << c.sql;
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from syscolumns where id = object_id('PAT') and name = 'X'")).toInt(), 1);
    // DENY on the object wins over the schema's GRANT; the schema lets the rest be dropped.
    run(QStringLiteral("deny alter on pA to clerk grant alter on schema::dbo to clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("alter procedure pA as select 3")).first, 3701);
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("drop table PAT")).first, 0);
    run(QStringLiteral("exec sp_addrolemember 'db_ddladmin', 'clerk' revoke alter on pA to clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("drop procedure pA")).first, 0);
    // The Agent's procedures are not the database's to grant.
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("exec msdb.dbo.sp_add_job 'J'")),
              std::make_pair(229, QStringLiteral("The EXECUTE permission was denied on the object 'sp_add_job', "
                                                 "database 'msdb', schema 'dbo'.")));
}

// A sequence is drawn with UPDATE on it and made with CREATE SEQUENCE or
// ALTER on the schema: the key routines run as a user holding the latter.
TEST_F(ServerObjectsTest, SequencesFollowTheirPermissions)
{
    run(QStringLiteral("create login clerk with password = 'Pa55word'\n"
                       "create user clerk for login clerk\n"
                       "create user _ORV_IDS without login\n"
                       "grant alter, update on schema::dbo to _ORV_IDS\n"
                       "create sequence S as int start with 1"));
    run(QStringLiteral("create procedure pKey @key varchar(30), @id int output with execute as '_ORV_IDS' as\n"
                       "if object_id('seq_dbk_' + @key) is null exec('create sequence seq_dbk_' + @key + ' as int "
                       "start with 0')\n"
                       "exec('declare @v int set @v = next value for seq_dbk_' + @key)\n"
                       "select @id = cast(current_value as int) from sys.sequences where name = 'seq_dbk_' + @key"));
    run(QStringLiteral("grant execute on pKey to clerk"));
    auto clerk = db->Connect(QStringLiteral("clerk"));
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("select next value for S")).first, 229);
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("create sequence S2")).first, 262);
    EXPECT_EQ(errorOf(*clerk, QStringLiteral("declare @f sql_variant exec sp_sequence_get_range 'S', 5, @f output"))
                  .first, 229);
    const QString draw = QStringLiteral("declare @id int exec pKey 'K', @id output select @id");
    EXPECT_EQ(clerk->Execute(draw).ResultSets().last().Rows[0][0].toInt(), 0);
    EXPECT_EQ(clerk->Execute(draw).ResultSets().last().Rows[0][0].toInt(), 1);
    run(QStringLiteral("grant update on S to clerk"));
    EXPECT_EQ(clerk->Execute(QStringLiteral("select next value for S")).ResultSets().last().Rows[0][0].toInt(), 1);
}

// A login whose text the stand-in refuses is journalled (and quoted in the
// error) with its password masked, as every statement is.
TEST_F(ServerObjectsTest, PasswordsNeverReachTheJournal)
{
    const auto refused = errorOf(*s, QStringLiteral("create login lx with password = 'Secret-1''s', sid = 0x01"));
    EXPECT_NE(refused.first, 0);
    EXPECT_FALSE(refused.second.contains(QStringLiteral("Secret-1"))) << refused.second.toStdString();
    errorOf(*s, QStringLiteral("create login ly from certificate c with password = N'Other-2'"));
    run(QStringLiteral("exec('create login lz with password = ''Third-3''')"));
    bool seen = false;
    for (const TSqlJournalEntry &j : db->Journal()) {
        for (const char *secret : {"Secret-1", "Other-2", "Third-3"})
            EXPECT_FALSE(j.Statement.contains(QLatin1String(secret))) << j.Statement.toStdString();
        seen = seen || j.Statement.contains(QStringLiteral("create login lx with password = '******'"));
    }
    EXPECT_TRUE(seen);
}

// CREATE ASSEMBLY reads its file (a Windows path through the machine's
// mapping) and records its hash; a function bound to it runs the C++ body
// set for it, once 'clr enabled' is 1.
TEST_F(ServerObjectsTest, AssemblyFunctionsRunTheirRegisteredBodies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("mnt/srv/share/upgrade")));
    const QByteArray image = QByteArray("MZ") + QByteArray(300, '\x07');
    {
        QFile f(dir.filePath(QStringLiteral("mnt/srv/share/upgrade/clr_orv.dll")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        QFile ini(dir.filePath(QStringLiteral("machine.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Paths]\nUNC=" + dir.filePath(QStringLiteral("mnt")).toUtf8() + "\n");
    }
    orvwin::SetMachineSettingsFile(dir.filePath(QStringLiteral("machine.ini")));
    auto restore = OnScopeExit([] {
        orvwin::SetMachineSettingsFile(QString());
        SetSqlClrFunction(QStringLiteral("clr_orv"), QStringLiteral("clr_orv"), QStringLiteral("orv_guid"), nullptr);
        SetSqlClrFunction(QStringLiteral("clr_orv"), QStringLiteral("clr_orv"), QStringLiteral("twice"), nullptr);
    });

    EXPECT_EQ(errorOf(*s, QStringLiteral("create assembly clr_orv from '\\\\srv\\share\\upgrade\\none.dll' with "
                                         "permission_set = safe")).first, 6501);
    EXPECT_EQ(errorOf(*s, QStringLiteral("create function dbo.orv_guid() returns nvarchar(36) as external name "
                                         "clr_orv.clr_orv.orv_guid")).first, 6528);
    EXPECT_EQ(errorOf(*s, QStringLiteral("create assembly junk from 0x0102")).first, 6218);
    run(QStringLiteral("create assembly clr_orv from '\\\\srv\\share\\upgrade\\CLR_ORV.dll' "
                       "with permission_set = safe"));
    EXPECT_EQ(errorOf(*s, QStringLiteral("create assembly clr_orv from 0x4D5A")).first, 6246);
    const QList<TSqlResult> sets = s->Execute(QStringLiteral(
        "select name, permission_set_desc, hash from sys.assemblies")).ResultSets();
    ASSERT_EQ(sets.last().Rows.size(), 1);
    EXPECT_EQ(sets.last().Rows[0][0].toString(), QStringLiteral("clr_orv"));
    EXPECT_EQ(sets.last().Rows[0][1].toString(), QStringLiteral("SAFE_ACCESS"));
    EXPECT_EQ(sets.last().Rows[0][2].toByteArray(), QCryptographicHash::hash(image, QCryptographicHash::Sha512));

    run(QStringLiteral("create function dbo.orv_guid() returns nvarchar(36) with execute as caller as external name "
                       "[clr_orv].[clr_orv].[orv_guid]"));
    run(QStringLiteral("create function dbo.twice(@x int) returns int as external name clr_orv.clr_orv.twice"));
    EXPECT_TRUE(scalar(QStringLiteral("select object_id('dbo.orv_guid', 'FS')")).isValid());
    EXPECT_EQ(scalar(QStringLiteral("select type_desc from sys.objects where name = 'orv_guid'")).toString(),
              QStringLiteral("CLR_SCALAR_FUNCTION"));

    // 'clr enabled' off: no user code runs; on: an unset body is named.
    EXPECT_EQ(errorOf(*s, QStringLiteral("select dbo.orv_guid()")).first, 6263);
    run(QStringLiteral("exec sp_configure 'clr enabled', 1 reconfigure"));
    EXPECT_EQ(errorOf(*s, QStringLiteral("select dbo.orv_guid()")),
              std::make_pair(6506, QStringLiteral("Could not find method 'orv_guid' for type 'clr_orv' in assembly "
                                                  "'clr_orv'")));

    int calls = 0;
    SetSqlClrFunction(QStringLiteral("CLR_ORV"), QStringLiteral("clr_orv"), QStringLiteral("orv_guid"),
                      [&](const QVariantList &) { return QVariant(QStringLiteral("Z%1").arg(++calls)); });
    SetSqlClrFunction(QStringLiteral("clr_orv"), QStringLiteral("clr_orv"), QStringLiteral("twice"),
                      [](const QVariantList &a) -> QVariant {
        if (a.value(0).toInt() < 0)
            throw std::runtime_error("negative");
        return a.value(0).toInt() * 2;
    });
    EXPECT_EQ(scalar(QStringLiteral("select dbo.twice('21')")).toInt(), 42);
    EXPECT_EQ(errorOf(*s, QStringLiteral("select dbo.twice(-1)")).first, 6522);
    // The GUID default of the kernel: one value per inserted row.
    run(QStringLiteral("create table G(a int, KRN_GUID varchar(36) null constraint DF_G_KRN_GUID default "
                       "convert(varchar(36), dbo.orv_guid()))\n"
                       "insert G(a) values(1) insert G(a) select a + 1 from G union all select a + 2 from G"));
    EXPECT_EQ(scalar(QStringLiteral("select count(distinct KRN_GUID) from G")).toInt(), 3);

    EXPECT_EQ(errorOf(*s, QStringLiteral("drop assembly clr_orv")).first, 6590);
    run(QStringLiteral("drop function dbo.twice drop table G drop function dbo.orv_guid drop assembly clr_orv"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys.assemblies")).toInt(), 0);
}

TEST(StandinMaskPasswords, MasksEveryPasswordValueWhateverItsQuoting)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"create login a with password = 'x''y', check_policy = off",
         "create login a with password = '******', check_policy = off"},
        {"CREATE LOGIN a WITH PASSWORD=N'p' MUST_CHANGE", "CREATE LOGIN a WITH PASSWORD=N'******' MUST_CHANGE"},
        {"exec('create login b with password = ''s''''t''')", "exec('create login b with password = ''******''')"},
        {"alter login c with password = 'new' old_password = 'old'",
         "alter login c with password = '******' old_password = '******'"},
        {"create login d with password = 'unterminated", "create login d with password = '******'"},
        {"select passwords = 'kept', password_hash from t", "select passwords = 'kept', password_hash from t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSql::MaskPasswords(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The word is found wherever it stands in the text, the text read several
// characters at a time; texts with its letters but not the word stay as they are.
TEST(StandinMaskPasswords, FindsTheWordAtEveryOffset)
{
    for (int before = 0; before <= 17; ++before) {
        // Letters that are the word's own but no word before it (a letter just before would make it OLD_PASSWORD).
        const QString pad = before ? QString(before - 1, u'w') + u' ' : QString();
        EXPECT_EQ(TSql::MaskPasswords(pad + QStringLiteral("PassWord='x'")), pad + QStringLiteral("PassWord='******'"))
            << before;
        EXPECT_EQ(TSql::MaskPasswords(pad + QStringLiteral("password='")), pad + QStringLiteral("password='******'"))
            << before;
    }
    for (const char *kept : {"", "w", "password", "passwor", "assword='x'", "pass word = 'x'", "wwwwwwwwwwwwwwwwww",
                             "select pwd = 'x', swords from t", "p\u00e1ssword = 'x'"})
        EXPECT_EQ(TSql::MaskPasswords(QString::fromUtf8(kept)), QString::fromUtf8(kept)) << kept;
}
