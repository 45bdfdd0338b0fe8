// The kernel's own tables and session statements through the ADO layer on
// the server stand-in, under the session options the kernel sets.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

namespace test_standin_kernel_cpp {

// The kernel's session options.
const QString kSessionOptions = QStringLiteral(
    "set quoted_identifier off\r\nset ansi_nulls off\r\nset ansi_warnings off\r\nset ansi_padding off\r\n"
    "set concat_null_yields_null off\r\nset language us_english");

// Differs from a plain connection test in that SetUp opens the connection at once: every test
// starts inside one session with the kernel's options already set, and that session lasts until
// TearDown.
class KernelOnStandin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("kernel"), db);
        connection.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:kernel;Initial Catalog=CLINIC"));
        // Must come before Open, since the batch is sent as part of opening.
        connection.SetSessionBatch(kSessionOptions);
        connection.Open();
    }
    void TearDown() override
    {
        connection.Close();
        UnregisterStandinDatabase(QStringLiteral("kernel"));
    }

    void exec(const QString &sql) { connection.Execute(sql); }

    // Returns the first column of the first row, through a query of its own on the shared
    // connection, so options set by exec are in force here too. It does not look for an empty
    // result, so callers pass selects that give a row.
    QVariant scalar(const QString &sql)
    {
        TADOQuery q;
        q.SetConnection(&connection);
        // Without parameter checking, a colon in the SQL stays plain text and is not read as the
        // start of a parameter name.
        q.SetParamCheck(false);
        q.SetSQLText(sql);
        q.Open();
        return q.Fields()[0]->Value();
    }

    // Reads the first column of all rows as text, in the order the server gives. NULL comes back
    // as an empty string; the ':' literals in the catalog test need the parameter check switched
    // off here.
    QStringList column(const QString &sql)
    {
        TADOQuery q;
        q.SetConnection(&connection);
        q.SetParamCheck(false);
        q.SetSQLText(sql);
        q.Open();
        QStringList r;
        for (q.First(); !q.Eof(); q.Next())
            r << q.Fields()[0]->AsString();
        return r;
    }

    // Makes eight tables and no rows. The catalog test lists them by name, so a table added here
    // has to be added there.
    void createKernelTables()
    {
        // SESSION_ID and START_DATE have defaults, which lets the session test insert a row with
        // USER_ID alone and still get the number of its own session.
        exec(QStringLiteral(
            "create table METATABLE(TABLE_NAME varchar(50) not null primary key, LABEL varchar(255) null, "
            "KEY_FIELDS varchar(255) null, CUSTOM text null)\r\n"
            "create table METAFIELD(TABLE_NAME varchar(50) not null, FIELD_NAME varchar(50) not null, "
            "DATATYPE int not null, FIELD_SIZE int null, ORD int null, LABEL varchar(255) null, "
            "constraint PK_METAFIELD primary key(TABLE_NAME, FIELD_NAME))\r\n"
            "create table TABLELINK(TABLELINK_ID int not null primary key, TABLE_NAME varchar(50) not null, "
            "FIELD_NAME varchar(50) not null, LINK_TABLE varchar(50) not null, LINK_FIELD varchar(50) not null)\r\n"
            "create table VERSION(MODULE varchar(50) not null primary key, VERSION int not null)\r\n"
            "create table CACHESYS(CACHESYS_ID int not null primary key, ALIAS varchar(100) not null, "
            "VERSION int not null, VER_GUID varchar(40) null)\r\n"
            "create table ID_VALUES(KEY_NAME varchar(50) not null primary key, LAST_VALUE int not null)\r\n"
            "create table KRN_SYS_SESSIONS(SESSION_ID int not null default @@spid, USER_ID int null, "
            "START_DATE datetime not null default GetDate())"));
        exec(QStringLiteral("create table PATIENTS(PATIENTS_ID int not null primary key, NOM varchar(60) not null, "
                            "PRENOM varchar(60) null, NE_LE datetime null, KRN_GUID uniqueidentifier null)"));
    }

    std::shared_ptr<TSqlServerStandin> db;
    TADOConnection connection;
};

} // namespace test_standin_kernel_cpp

using test_standin_kernel_cpp::KernelOnStandin;

TEST_F(KernelOnStandin, KernelAndDomainTablesReadBackThroughTheCatalog)
{
    createKernelTables();
    QStringList tables = column(QStringLiteral(
        "select name from sysobjects where xtype = 'U' order by name"));
    EXPECT_EQ(tables, (QStringList{"CACHESYS", "ID_VALUES", "KRN_SYS_SESSIONS", "METAFIELD", "METATABLE", "PATIENTS",
                                   "TABLELINK", "VERSION"}));
    // Builds one string per column: name, type, length in bytes and nullability, as in
    // "NOM:varchar:60:0". The join goes by xusertype, because xtype is shared between a base type
    // and its aliases and could give a column twice.
    QStringList cols = column(QStringLiteral(
        "select c.name + ':' + t.name + ':' + convert(varchar(10), c.length) + ':' + convert(varchar(1), c.isnullable) "
        "from syscolumns c join systypes t on t.xusertype = c.xusertype "
        "where c.id = object_id('PATIENTS') order by c.colid"));
    EXPECT_EQ(cols, (QStringList{"PATIENTS_ID:int:4:0", "NOM:varchar:60:0", "PRENOM:varchar:60:1",
                                 "NE_LE:datetime:8:1", "KRN_GUID:uniqueidentifier:16:1"}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys.columns where object_id = object_id('METAFIELD')")).toInt(), 6);
}

TEST_F(KernelOnStandin, KeysFromUpGetId)
{
    createKernelTables();
    // The procedure hands the key back through an output parameter, and the final select turns @P1
    // into a result set that scalar can read.
    auto fetch = [&](int shift) {
        return scalar(QStringLiteral("declare @P1 int\r\nexec up_get_id @KeyName = 'PATIENTS', @Shift = %1, @ID = @P1 output\r\n"
                                     "select @P1 Result").arg(shift)).toInt();
    };
    // The first call returns 1 and takes ten keys, 1 to 10, so the next one must start at 11.
    EXPECT_EQ(fetch(10), 1);
    EXPECT_EQ(fetch(10), 11);
}

TEST_F(KernelOnStandin, SessionRowRegisteredOnceThenUpdated)
{
    createKernelTables();
    // A single arg call fills both %1 marks. The test of @@RowCount has to follow the update
    // directly, because every statement resets it; a statement put between them would break the
    // choice between update and insert.
    const QString batch = QStringLiteral("update KRN_SYS_SESSIONS\r\n    set USER_ID = %1,\r\n        START_DATE = GetDate()\r\n"
                                         "  where SESSION_ID = @@SPID\r\nif @@RowCount = 0\r\n"
                                         "  insert KRN_SYS_SESSIONS(USER_ID)\r\n    values(%1)\r\nselect @@spid");
    int spid = scalar(QStringLiteral("select @@SPID")).toInt();
    EXPECT_EQ(scalar(batch.arg(7)).toInt(), spid);   // the row is inserted
    EXPECT_EQ(scalar(batch.arg(8)).toInt(), spid);   // and then updated
    // One row with user 8 proves that the second call changed the row of the first: a second
    // insert would have left two, "/7" and "/8".
    EXPECT_EQ(column(QStringLiteral("select convert(varchar(10), SESSION_ID) + '/' + convert(varchar(10), USER_ID) "
                                    "from KRN_SYS_SESSIONS")),
              QStringList{QString::number(spid) + QStringLiteral("/8")});
}

TEST_F(KernelOnStandin, SessionOptionsDecideNullsConcatenationAndCase)
{
    createKernelTables();
    exec(QStringLiteral("insert PATIENTS(PATIENTS_ID, NOM, PRENOM) values(1, 'ЁЛКИН', null)\r\n"
                        "insert PATIENTS(PATIENTS_ID, NOM, PRENOM) values(2, 'Ivanov', 'Ivan')"));
    // The kernel's options: NULL concatenates as empty, "= NULL" matches NULLs, "..." is a string.
    EXPECT_EQ(scalar(QStringLiteral("select 'a' + NULL")).toString(), QStringLiteral("a"));
    // With ansi_nulls off, "= NULL" finds the one row whose PRENOM is NULL.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from PATIENTS where PRENOM = NULL")).toInt(), 1);
    // With quoted_identifier off, double quotes make a string; otherwise "text" would be looked up
    // as a column.
    EXPECT_EQ(scalar(QStringLiteral("select \"text\"")).toString(), QStringLiteral("text"));
    // Letter case (Cyrillic too) and trailing blanks do not count.
    EXPECT_EQ(scalar(QStringLiteral("select PATIENTS_ID from PATIENTS where NOM = 'ёлкин  '")).toInt(), 1);
    // Switched back to the server's defaults within the session.
    exec(QStringLiteral("set concat_null_yields_null on\r\nset ansi_nulls on"));
    // The options changed by exec apply here because scalar uses the same connection and therefore
    // the same session.
    EXPECT_TRUE(scalar(QStringLiteral("select 'a' + NULL")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from PATIENTS where PRENOM = NULL")).toInt(), 0);
}

TEST_F(KernelOnStandin, RolledBackTransactionLeavesNeitherTableNorRows)
{
    createKernelTables();
    connection.BeginTrans();
    // Covers both cases: a table born inside the transaction, and a row in VERSION, which existed
    // before it. The rollback must remove the first entirely and only empty the second.
    exec(QStringLiteral("create table TMP_STEP(ID int not null)\r\ninsert TMP_STEP values(1)\r\n"
                        "insert VERSION(MODULE, VERSION) values('DATABASE', 75001)"));
    connection.RollbackTrans();
    EXPECT_TRUE(scalar(QStringLiteral("select object_id('TMP_STEP')")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from VERSION")).toInt(), 0);
    EXPECT_THROW(exec(QStringLiteral("select * from TMP_STEP")), EOleException);
}

TEST_F(KernelOnStandin, JournalShowsTheSessionOptionsFirst)
{
    // The fixture's own opening has already filled the journal, so it is cleared to make index 0
    // the first option of the second connection.
    db->ClearJournal();
    TADOConnection second;
    second.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:kernel"));
    second.SetSessionBatch(test_standin_kernel_cpp::kSessionOptions);
    second.Open();
    second.Execute(QStringLiteral("select 1"));
    QList<TSqlJournalEntry> j = db->Journal();
    // Six options and the select make at least seven entries. The select is looked up as the last
    // entry and not by a fixed index.
    ASSERT_GE(j.size(), 7);
    EXPECT_EQ(j[0].Statement.trimmed(), QStringLiteral("set quoted_identifier off"));
    EXPECT_EQ(j[5].Statement.trimmed(), QStringLiteral("set language us_english"));
    EXPECT_EQ(j.last().Statement.trimmed(), QStringLiteral("select 1"));
    second.Close();
}
