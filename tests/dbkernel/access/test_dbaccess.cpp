// The access object against the stand-in: the connect sequence and the
// session statements, reconnect-and-retry on a lost connection, the user
// lookup, server time, default accesses; the light query; scripts split at
// GO lines; existence helpers.
#include "tests/dbkernel/kernel_fixture.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/dbcomponent.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "tests/dbkernel/meta_fixture.h"
#include "tests/support/query_rows.h"
#include "tests/support/recording_dialog.h"

namespace test_dbaccess_cpp {

// Gives each test an in-memory database, registered under a name, and an access object pointed at
// it but not yet connected, so that a test can set properties before Connect. Tables are prepared
// and results read through the database object, not through the access, so a check does not rest
// on the code it is checking.
class AccessDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("accesstest"), db);
        access = std::make_unique<TDBAccess>();
        access->setObjectName(QStringLiteral("DBAccess1"));
        kernel_db::PointAtStandin(*access, QStringLiteral("accesstest"), db->DatabaseName());
    }
    void TearDown() override
    {
        // The access is destroyed while its database is still registered. Injected errors that a
        // test did not use up are dropped afterwards, for example the rest of the 100 in
        // ReconnectAttemptsAreBounded.
        access.reset();
        db->ClearInjectedErrors();
        UnregisterStandinDatabase(QStringLiteral("accesstest"));
    }
    void raw(const QString &sql)
    {
        // Opens a session of its own, so the statement stays outside any transaction the access
        // has open.
        auto s = db->Connect();
        s->Execute(sql);
    }
    void createSessions(bool clientIp)
    {
        // SESSION_ID defaults to the id of the inserting connection, which ties a row to its
        // session even when the insert does not name the column. The two variants of the table let
        // the tests check that the client address is written only where a column for it exists.
        raw(QStringLiteral("create table KRN_SYS_SESSIONS(SESSION_ID int not null default @@spid, USER_ID int, "
                           "START_DATE datetime default getdate()") +
            (clientIp ? QStringLiteral(", CLIENT_IP varchar(40))") : QStringLiteral(")")));
    }
    QStringList journal() { return kernel_db::Journal(*db); }
    int journalCount(const QString &text) { return kernel_db::JournalCount(*db, text); }
    QVariant value(const QString &sql) { return test_support::Value(*db, sql); }

    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TDBAccess> access;
};

// Binary 111: the three low option bits together make Connect skip the metadata loader, the macro
// loader and the version check. Connect(0) runs all three.
constexpr quint8 kNoMetadataNoMacrosNoVersion = 7;

} // namespace test_dbaccess_cpp

using test_dbaccess_cpp::AccessDb;
using test_dbaccess_cpp::kNoMetadataNoMacrosNoVersion;

TEST_F(AccessDb, ConnectAsAdministratorSendsTheSessionStatementsInOrder)
{
    createSessions(true);
    // Emptied here so that the journal starts with what Connect sends.
    db->ClearJournal();
    access->UserID = 12;
    access->ConnectionScript = QStringLiteral("set dateformat ymd");
    access->Connect(kNoMetadataNoMacrosNoVersion);
    ASSERT_TRUE(access->GetConnected());
    EXPECT_EQ(access->GetServerMajorVersion(), 10);
    EXPECT_TRUE(access->IsDbOwner());
    EXPECT_TRUE(access->IsAdministrator());
    EXPECT_TRUE(access->Session().HasAdminRights);
    EXPECT_EQ(access->BlobBytes, 32 * 1024);

    // These are fragments to be found inside the sent statements, not whole statements. The one
    // with CLIENT_IP stops at the opening quote because the address that follows is not fixed. The
    // connection script comes after the fixed options and before the session number is read, and
    // "use standin" returns to the working database after the grant made in master.
    const QStringList expected = {
        QStringLiteral("set quoted_identifier off"),
        QStringLiteral("set ansi_nulls off"),
        QStringLiteral("set ansi_warnings off"),
        QStringLiteral("set ansi_padding off"),
        QStringLiteral("set concat_null_yields_null off"),
        QStringLiteral("set language us_english"),
        QStringLiteral("set dateformat ymd"),
        QStringLiteral("select @@SPID"),
        QStringLiteral("exec master..xp_msver ProductVersion"),
        QStringLiteral("select user_name() UNAME"),
        QStringLiteral("EXEC sp_helpuser 'dbo'"),
        QStringLiteral("SELECT * FROM master..fn_my_permissions(NULL, 'SERVER') where permission_name='ALTER ANY LOGIN'"),
        QStringLiteral("use master"),
        QStringLiteral("grant view server state to [public]"),
        QStringLiteral("use standin"),
        QStringLiteral("select * from fn_my_permissions(NULL, 'server') where permission_name = 'view server state'"),
        QStringLiteral("delete from KRN_SYS_SESSIONS where SESSION_ID = @@SPID"),
        QStringLiteral("from sys.dm_exec_connections where session_id = @@SPID"),
        QStringLiteral("update KRN_SYS_SESSIONS\r\n    set USER_ID = 12,\r\n        START_DATE = GetDate(),\r\n"
                       "        CLIENT_IP = '"),
        QStringLiteral("select GetDate()"),
    };
    const QStringList sent = journal();
    int at = 0;
    // Walks both lists once. The index only moves forward, so each fragment must be found after
    // the one before it, and statements in between are passed over. With A, X, B sent and A, B
    // wanted, it matches at 0, steps to 1, skips X, matches at 2 and ends at 3. The step after a
    // match keeps one statement from answering two entries.
    for (const QString &want : expected) {
        while (at < sent.size() && !sent[at].contains(want, Qt::CaseInsensitive))
            ++at;
        ASSERT_LT(at, sent.size()) << "not sent in order: " << want.toStdString() << "\nsent:\n"
                                   << sent.join(QStringLiteral("\n----\n")).toStdString();
        ++at;
    }
    // The session row of this connection, with the client address.
    EXPECT_EQ(value(QStringLiteral("select count(*) from KRN_SYS_SESSIONS where USER_ID = 12")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select SESSION_ID from KRN_SYS_SESSIONS")).toInt(), access->Session().SessionID);
    EXPECT_TRUE(access->Session().ClientAddress.contains(u'.'));
    EXPECT_FALSE(SessionTimeOffsetAvailable());

    // Connect on a connected access does nothing; disconnect ends the row.
    db->ClearJournal();
    // Option 0 asks for every later step, yet on an open connection not a single statement may go
    // out.
    access->Connect(0);
    EXPECT_TRUE(journal().isEmpty());
    access->Disconnect(false, false);
    EXPECT_FALSE(access->GetConnected());
    EXPECT_EQ(value(QStringLiteral("select count(*) from KRN_SYS_SESSIONS")).toInt(), 0);
}

TEST_F(AccessDb, WithoutUserIdNoSessionRowIsWritten)
{
    createSessions(false);
    db->ClearJournal();
    access->Connect(kNoMetadataNoMacrosNoVersion);
    ASSERT_TRUE(access->GetConnected());
    // The journal is counted first, since the query on the next line names the same table. A count
    // of 0 shows that the session step was left out altogether, not run with an empty user.
    EXPECT_EQ(journalCount(QStringLiteral("KRN_SYS_SESSIONS")), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from KRN_SYS_SESSIONS")).toInt(), 0);
}

TEST_F(AccessDb, SessionRowWithoutClientColumnAndReregistration)
{
    createSessions(false);
    access->UserID = 3;
    access->Connect(kNoMetadataNoMacrosNoVersion);
    EXPECT_EQ(value(QStringLiteral("select USER_ID from KRN_SYS_SESSIONS")).toInt(), 3);
    access->UserID = 4;
    // The row is replaced, not added to: the count stays 1 while the user changes from 3 to 4.
    access->ReRegisterSession();
    EXPECT_EQ(value(QStringLiteral("select count(*) from KRN_SYS_SESSIONS")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select USER_ID from KRN_SYS_SESSIONS")).toInt(), 4);
    EXPECT_TRUE(access->CheckSessionID());
}

TEST_F(AccessDb, ConnectSkipsTheLaterStepsByOptionBitsAndCallsTheAfterConnectHook)
{
    int metadata = 0, macros = 0, versions = 0, hook = 0;
    access->MetadataLoader = [&](TDBAccess *) { ++metadata; };
    access->MacroLoader = [&](TDBAccess *) { ++macros; };
    access->VersionChecker = [&](TDBAccess *, bool) {
        ++versions;
        return true;
    };
    // The hook belongs to the class, not to this access, and it holds a reference to a local
    // variable. It must be taken off before the test ends, or a later Connect in another test
    // would write to a variable that is gone.
    TDBAccess::SetAfterConnectHook([&](TDBAccess *) { ++hook; });
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // The counters only grow, so a sum of 0 means that none of the three steps ran. The hook is
    // called regardless of the option bits.
    EXPECT_EQ(metadata + macros + versions, 0);
    EXPECT_EQ(hook, 1);
    access->Disconnect(true, false);
    access->Connect(0);
    EXPECT_EQ(metadata, 1);
    EXPECT_EQ(macros, 1);
    EXPECT_EQ(versions, 1);
    // A failed version check leaves the access disconnected.
    access->Disconnect(false, false);
    access->VersionChecker = [](TDBAccess *, bool) { return false; };
    access->Connect(0);
    EXPECT_FALSE(access->GetConnected());
    TDBAccess::SetAfterConnectHook(nullptr);
}

TEST_F(AccessDb, ConnectErrorHandlerDecidesWhetherToRaise)
{
    // No database is registered under this name, so opening the connection fails.
    access->GetConnectionParams().SetServerName(QStringLiteral("memory:nosuchdatabase"));
    EXPECT_ANY_THROW(access->Connect(kNoMetadataNoMacrosNoVersion));
    bool called = false;
    access->OnConnectError = [&](const std::exception &, bool &reraise) {
        called = true;
        // With the flag set to false Connect returns normally although there is no connection. A
        // caller that installs such a handler has to test GetConnected afterwards.
        reraise = false;
    };
    EXPECT_NO_THROW(access->Connect(kNoMetadataNoMacrosNoVersion));
    EXPECT_TRUE(called);
    EXPECT_FALSE(access->GetConnected());
    access->OnConnectError = [](const std::exception &, bool &reraise) { reraise = true; };
    EXPECT_ANY_THROW(access->Connect(kNoMetadataNoMacrosNoVersion));
}

TEST_F(AccessDb, LostConnectionReconnectsAndRetriesOnceOutsideATransaction)
{
    raw(QStringLiteral("create table T(ID int not null)"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // Kept to prove later that the statement was repeated on a new session and not on the old one.
    const int firstSpid = access->Session().SessionID;
    int reconnects = 0;
    access->OnReconnect = [&](TDBAccess *, bool &) { ++reconnects; };
    // The arguments are the error number, how many times it strikes, and the statement text it
    // applies to. Here the first insert fails and the repeated one goes through.
    db->InjectError(10025, 1, QStringLiteral("insert into T"));
    db->ClearJournal();
    EXPECT_EQ(access->ExecSQL(QStringLiteral("insert into T values (1)")), 1);
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(access->Reconnecting);
    EXPECT_TRUE(access->GetConnected());
    EXPECT_NE(access->Session().SessionID, firstSpid);
    // Two inserts were sent, the failed one and its repeat, but only one row exists, so the failed
    // attempt left nothing behind.
    EXPECT_EQ(journalCount(QStringLiteral("insert into T")), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from T")).toInt(), 1);

    // An open also retries.
    db->InjectError(10025, 1, QStringLiteral("select count(*) as N from T"));
    EXPECT_EQ(access->SelectValue(QStringLiteral("select count(*) as N from T")).toInt(), 1);
    EXPECT_EQ(reconnects, 2);

    // The same error twice: one retry only, then it propagates.
    db->InjectError(10025, 2, QStringLiteral("insert into T"));
    EXPECT_THROW(access->ExecSQL(QStringLiteral("insert into T values (2)")), EOleException);
    EXPECT_EQ(reconnects, 3);
    EXPECT_EQ(value(QStringLiteral("select count(*) from T")).toInt(), 1);
}

TEST_F(AccessDb, NoRetryInsideATransactionAndNoneForOtherErrors)
{
    raw(QStringLiteral("create table T(ID int not null)"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    const int spid = access->Session().SessionID;
    int reconnects = 0;
    access->OnReconnect = [&](TDBAccess *, bool &) { ++reconnects; };

    // A new session would have lost the first insert. Repeating only the second one there would
    // store half of the transaction, so the error has to reach the caller instead.
    access->Connection()->StartTransaction();
    access->ExecSQL(QStringLiteral("insert into T values (1)"));
    db->InjectError(10025, 1, QStringLiteral("insert into T"));
    db->ClearJournal();
    EXPECT_THROW(access->ExecSQL(QStringLiteral("insert into T values (2)")), EOleException);
    EXPECT_EQ(journalCount(QStringLiteral("insert into T")), 1);
    EXPECT_EQ(reconnects, 0);
    // The session is still the same one, which is what lets the Rollback below undo the first
    // insert.
    EXPECT_EQ(access->Session().SessionID, spid);
    access->Connection()->Rollback();
    EXPECT_EQ(value(QStringLiteral("select count(*) from T")).toInt(), 0);

    // A deadlock is not a lost connection.
    db->InjectError(1205, 1, QStringLiteral("insert into T"));
    EXPECT_THROW(access->ExecSQL(QStringLiteral("insert into T values (3)")), EOleException);
    EXPECT_EQ(reconnects, 0);

    // A disconnect forgets the transaction count.
    access->Connection()->StartTransaction();
    access->Disconnect(false, false);
    // A count left over from the old session would make the next connection look as if it had a
    // transaction open.
    EXPECT_EQ(access->Connection()->TranCount(), 0);
}

TEST_F(AccessDb, ReconnectAttemptsAreBounded)
{
    raw(QStringLiteral("create table T(ID int not null)"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // The limit is shared by all access objects, so it is put back to 10 at the end of the test.
    TDBAccess::MaxReconnectAttempts = 3;
    int asked = 0;
    access->OnReconnect = [&](TDBAccess *, bool &retry) {
        ++asked;
        // The handler always asks for another try, so only the limit can end the loop.
        retry = true;
    };
    // Every new connection fails in its session options.
    db->InjectError(10025, 1, QStringLiteral("insert into T"));
    // This is the first statement of a new session, so each attempt breaks off there. The count of
    // 100 lies far above the limit of 3 and cannot run out before it.
    db->InjectError(50000, 100, QStringLiteral("set quoted_identifier off"));
    EXPECT_ANY_THROW(access->ExecSQL(QStringLiteral("insert into T values (1)")));
    EXPECT_EQ(asked, 3);
    // The flag is put back even when reconnecting is given up with an exception.
    EXPECT_FALSE(access->Reconnecting);
    TDBAccess::MaxReconnectAttempts = 10;
}

TEST_F(AccessDb, UnansweredReconnectAsksTheUserAndClosing)
{
    access->Connect(kNoMetadataNoMacrosNoVersion);
    raw(QStringLiteral("create table T(ID int not null)"));
    int terminated = 0;
    // No OnReconnect handler is set in this test, so the decision goes to the dialog. With this
    // hook in place, a choice to close the application only raises the counter and the test can go
    // on.
    TDBAccess::SetTerminateHook([&] { ++terminated; });
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    // The answer is the position of the chosen caption counted from 0, so 1 is the second of the
    // two captions checked below.
    dialog->answer = [](int) { return 1; }; // close application
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    db->InjectError(10025, 1, QStringLiteral("insert into T"));
    // One failed attempt is enough, because the question is put after it and the answer ends the
    // trying.
    db->InjectError(50000, 1, QStringLiteral("set quoted_identifier off"));
    EXPECT_ANY_THROW(access->ExecSQL(QStringLiteral("insert into T values (1)")));
    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(dialog->requests.size(), 1);
    EXPECT_EQ(dialog->requests[0].Kind, TAppDialogRequest::dkCaptions);
    EXPECT_EQ(dialog->messages[0], TDBAccess::ReconnectErrorText());
    EXPECT_EQ(dialog->requests[0].Captions,
              (QStringList{QStringLiteral("Try restore again"), QStringLiteral("Close application")}));
    // The dialog and the terminate hook are shared by the whole process and would otherwise stay
    // in force for the tests that follow.
    TOrvAppComponentFactory::Instance().Reset();
    TDBAccess::SetTerminateHook(nullptr);
}

TEST_F(AccessDb, UserIdIsLookedUpByLoginParameterOrDatabaseUser)
{
    raw(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null, LOGIN varchar(40))"));
    // The doubled quote stores o'brien. The lookup has to double it in the same way when it puts
    // the login into its own statement, or it would not find row 7.
    raw(QStringLiteral("insert into MEDECINS values (7, 'o''brien')"));
    raw(QStringLiteral("insert into MEDECINS values (8, 'sa')"));
    access->Login = QStringLiteral("o'brien");
    access->SetUserTableName(QStringLiteral("MEDECINS"));
    int notified = 0;
    access->UserChangedListeners.append([&](TDBAccess *) { ++notified; });
    access->Connect(kNoMetadataNoMacrosNoVersion);
    EXPECT_EQ(access->GetUserID(), 7);
    EXPECT_EQ(notified, 1);
    // No row: 0.
    access->Login = QStringLiteral("nobody");
    // The lookup can be repeated on an open connection. Finding nothing gives 0 and raises no
    // error.
    access->DetermineUserID();
    EXPECT_EQ(access->DBUserID, 0);
    // DBUSER_ID wins over the login column.
    raw(QStringLiteral("alter table MEDECINS add DBUSER_ID int"));
    raw(QStringLiteral("update MEDECINS set DBUSER_ID = user_id() where MEDECINS_ID = 8"));
    // Login is still "nobody", so the 8 can only come from the new column.
    access->DetermineUserID();
    EXPECT_EQ(access->DBUserID, 8);
    // The event replaces the lookup.
    access->OnGetUserID = [] { return 42; };
    access->DetermineUserID();
    EXPECT_EQ(access->DBUserID, 42);
}

TEST_F(AccessDb, UserTableWithoutLoginColumnsIsAnError)
{
    raw(QStringLiteral("create table USERS2(USERS2_ID int)"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // The table name is set only after Connect, so that the error comes from the explicit call
    // below and not from the lookup made while connecting.
    access->SetUserTableName(QStringLiteral("USERS2"));
    try {
        access->DetermineUserID();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Neither LOGIN nor DBUSER_ID exists in USERS2.\r\nShould be at least one"));
    }
}

TEST_F(AccessDb, RightsAdministratorAndDbAdmin)
{
    access->Connect(kNoMetadataNoMacrosNoVersion);
    EXPECT_TRUE(access->IsAdministrator());
    EXPECT_TRUE(access->IsDbOwner());
    EXPECT_TRUE(access->IsServer2005OrLater());
    EXPECT_NO_THROW(access->CheckAdministrator(QStringLiteral("do it")));
    EXPECT_TRUE(access->IsDbAdmin(QStringLiteral("SA")));
    // A blank name is simply answered with false, while the unknown name further down raises an
    // error.
    EXPECT_FALSE(access->IsDbAdmin(QStringLiteral("  ")));
    EXPECT_EQ(access->GetDbUserID(), 1);
    // An unknown user name is the server's error, quoted as a literal.
    db->ClearJournal();
    EXPECT_ANY_THROW(access->IsDbAdmin(QStringLiteral("x'y")));
    // The quote inside the name is doubled, so x'y is sent as 'x''y' and the server sees one
    // literal.
    EXPECT_EQ(journalCount(QStringLiteral("exec sp_helpuser 'x''y'")), 1);

    // A user of the database that does not own it.
    kernel_db::ConnectAsClerk(*access, kNoMetadataNoMacrosNoVersion);
    EXPECT_FALSE(access->IsDbOwner());
    EXPECT_FALSE(access->IsAdministrator());
    EXPECT_FALSE(access->Session().HasAdminRights);
    try {
        access->CheckAdministrator(QStringLiteral("grant view server state"));
        FAIL();
    } catch (const EDBKernelError &e) {
        // The text begins with the object name given in SetUp and ends with the operation passed
        // to CheckAdministrator.
        EXPECT_EQ(e.Message(), QStringLiteral("DBAccess1. Unsufficient rights for operation: only system administrator "
                                              "can grant view server state."));
    }
    // The installed check outweighs the database rights: the clerk counts as administrator while
    // it is set. It applies to the whole process, so it is removed right after.
    SetAdministratorCheck([](TDBAccess *) { return true; });
    EXPECT_TRUE(access->IsAdministrator());
    SetAdministratorCheck(nullptr);
    access->Disconnect(false, false);
    EXPECT_FALSE(access->IsAdministrator());
}

TEST_F(AccessDb, ServerTimeIsAskedOncePerFiveMinutes)
{
    access->Connect(kNoMetadataNoMacrosNoVersion);
    TDateTime local = EncodeDate(2024, 3, 1) + 0.5;
    // Replaces the clock that the access reads, so the test can move time by changing a variable.
    // A TDateTime counts days: 0.5 is noon and 1/1440 is one minute.
    TDBAccess::LocalNow() = [&] { return local; };
    // Connect asks for the server time as well; clearing the journal here leaves only the
    // questions asked by the calls below.
    db->ClearJournal();
    const TDateTime first = KrnGetServerDateTime(access.get());
    local += 1.0 / 1440; // a minute later
    // No new question is sent for this call. The answer is the local clock plus the stored offset,
    // which is why it lies exactly one minute after the first.
    const TDateTime second = access->GetServerNow();
    EXPECT_EQ(journalCount(QStringLiteral("select GetDate()")), 1);
    EXPECT_NEAR(second - first, 1.0 / 1440, 1e-9);
    EXPECT_NEAR(access->Session().ServerTimeOffset, Now() - EncodeDate(2024, 3, 1) - 0.5, 0.01);
    // One minute and six more make seven since the server was last asked, which is over the limit,
    // so a second question goes out.
    local += 6.0 / 1440;
    access->GetServerNow();
    EXPECT_EQ(journalCount(QStringLiteral("select GetDate()")), 2);
    // The replaced clock refers to a local variable and must not outlive this test.
    TDBAccess::LocalNow() = [] { return Now(); };
    EXPECT_THROW(KrnGetServerDateTime(nullptr), EDBKernelError);
}

TEST_F(AccessDb, DefaultAccessListAndUserTableName)
{
    TDBAccess other;
    other.UserTableName = QStringLiteral("MEDECINS");
    // Nothing may be registered at this point. The list is shared by the whole process, so a test
    // that registers an access also has to take it out.
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), nullptr);
    TDBAccess::RegisterDefaultDBAccess(access.get());
    TDBAccess::RegisterDefaultDBAccess(&other);
    // The last entry is the default. The list holds access and then other; registering access
    // again does not move it to the end, so other stays the default.
    TDBAccess::RegisterDefaultDBAccess(access.get()); // already there: stays second-last
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), &other);
    // The free function takes the table name from the default access, here other.
    EXPECT_EQ(GetUserTableName(), QStringLiteral("MEDECINS"));
    {
        // A query without access takes the default one.
        TLightQuery q;
        EXPECT_EQ(q.Access(), &other);
    }
    // Taking out the last entry makes the one before it the default again. It also has to happen
    // before other is destroyed at the end of the test, because the list refers to it.
    TDBAccess::UnregisterDefaultDBAccess(&other);
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), access.get());
    TDBAccess::UnregisterDefaultDBAccess(access.get());
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), nullptr);
}

TEST_F(AccessDb, LightQueryMacrosFieldsAndAccess)
{
    raw(QStringLiteral("create table T(ID int not null, NAME varchar(20))"));
    raw(QStringLiteral("insert into T values (1, 'one')"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // Each line defines one macro as name=value. The query below therefore becomes "select NAME
    // from T where ID = :ID" before it is sent.
    access->Macros.AddMacros(QStringLiteral("%tab=T\r\n%name=NAME"));
    TLightQuery q;
    q.setObjectName(QStringLiteral("Q1"));
    q.SetAccess(access.get());
    q.SetSQL(QStringLiteral("select %name from %tab where ID = :ID"));
    q.ParamByName(QStringLiteral("ID"))->SetValue(1);
    q.ParamByName(QStringLiteral("ID"))->DataType = ftUnknown; // no data type: sent as a string
    q.Open();
    // Field names are found without regard to case: "name" finds NAME.
    EXPECT_EQ(q.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("one"));
    EXPECT_EQ(q.ParamByName(QStringLiteral("ID"))->DataType, ftString);
    try {
        q.FieldByName(QStringLiteral("NOPE"));
        FAIL();
    } catch (const EDatabaseError &e) {
        // The error names both the query object and the field, so a failed lookup can be traced to
        // its query.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Q1.NOPE"))) << e.Message().toStdString();
    }
    q.Close();
    // Without macro checking the text reaches the server unexpanded.
    q.MacroCheck = false;
    EXPECT_ANY_THROW(q.Open());

    // The same access keeps the adapter, another drops it.
    TLightQuery r;
    r.SetAccess(access.get());
    r.SetSQL(QStringLiteral("select 1 as X"));
    r.Open();
    TQueryAdapter *adapter = r.Adapter();
    r.SetAccess(access.get());
    // Setting the same access again must not throw away the adapter, and the open query with it.
    // Only a real change does that, as the null check below shows.
    EXPECT_EQ(r.Adapter(), adapter);
    TDBAccess other;
    r.SetAccess(&other);
    EXPECT_EQ(r.Adapter(), nullptr);
    // An access never connected has nothing to run the query on: opening
    // and executing raise (they crashed before).
    for (const bool open : {true, false}) {
        try {
            // The cast to void gives both branches of the conditional the same type, so one loop
            // can cover opening and executing.
            open ? r.Open() : void(r.ExecSQL());
            FAIL() << open;
        } catch (const EDBKernelError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected"));
        }
        EXPECT_FALSE(r.Active());
    }
    // Without any access the message is a different one, so the two causes can be told apart. This
    // call also cuts the link to other, which is declared after r and therefore destroyed before
    // it.
    r.SetAccess(nullptr);
    try {
        r.Open();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TLightQuery error: cannot create query becouse not assigend DBAccess"));
    }
}

TEST(ScriptSplit, OnlyLinesHoldingGoAloneCut)
{
    struct Case
    {
        const char *script;
        QStringList pieces;
    };
    // A cut removes the line break before GO together with the GO line, and the break after it
    // begins the next piece. So "select 1\r\nGO\r\nselect 2" gives "select 1" and "\r\nselect 2".
    // GO on the first line leaves an empty first piece, and GO on the last line can leave a piece
    // holding only a line break. Quotes are not looked at, so a line with go alone cuts even
    // inside a string, while "go 5" and GOTO do not cut.
    const Case cases[] = {
        {"select 1\r\nGO\r\nselect 2", {QStringLiteral("select 1"), QStringLiteral("\r\nselect 2")}},
        {"select 1\r\n  go  \r\nselect 2\r\nGo\r\n", {QStringLiteral("select 1"), QStringLiteral("\r\nselect 2"),
                                                     QStringLiteral("\r\n")}},
        {"GO\nselect 1", {QString(), QStringLiteral("\nselect 1")}},
        {"select 'a\r\ngo\r\nb'", {QStringLiteral("select 'a"), QStringLiteral("\r\nb'")}},
        {"select 'x go y' -- go on\r\n/* go */ select 2", {QStringLiteral("select 'x go y' -- go on\r\n/* go */ select 2")}},
        {"select 1\r\nGOTO x\r\ngo 5", {QStringLiteral("select 1\r\nGOTO x\r\ngo 5")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitScriptAtGo(QString::fromLatin1(c.script)), c.pieces) << c.script;
}

TEST_F(AccessDb, ExecScriptRunsEachPieceWithoutParametersOrMacros)
{
    access->Connect(kNoMetadataNoMacrosNoVersion);
    access->Macros.AddMacros(QStringLiteral("%x=1"));
    // This splits into three pieces: the create, the two inserts together, because "-- go here" is
    // not a cut, and a last piece holding only a line break, which must not cause an error. The
    // texts ":now" and "%x" look like a parameter and a macro but have to reach the table
    // unchanged, although %x is defined.
    access->ExecScript(QStringLiteral("create table S(V varchar(40))\r\ngo\r\n"
                                      "insert into S values ('let''s go :now %x')\r\n"
                                      "-- go here\r\ninsert into S values ('b')\r\nGO\r\n"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from S")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select V from S where V like 'let%'")).toString(), QStringLiteral("let's go :now %x"));
}

TEST_F(AccessDb, ExistenceHelpers)
{
    raw(QStringLiteral("create table T(ID int not null)"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // The lower-case name finds table T.
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("t"), access.get()));
    EXPECT_TRUE(access->TableExists(QStringLiteral("T")));
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("NOPE"), access.get()));
    // The quote has to stay part of the name. Put into the statement as it is, it would end the
    // literal, and "or 1=1" would make the answer true for a table that does not exist.
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("x') or 1=1 --"), access.get()));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("T"), QStringLiteral("ID"), access.get()));
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("T"), QStringLiteral("NAME"), access.get()));
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("T"), QStringLiteral("x' or '1'='1"), access.get()));
    EXPECT_EQ(access->SelectValue(QStringLiteral("select count(*) from T where 1 = 0")).toInt(), 0);
}

TEST_F(AccessDb, DatabaseComponentRegistryRoutines)
{
    raw(QStringLiteral("create table T(ID int not null, NAME varchar(20))"));
    access->Connect(kNoMetadataNoMacrosNoVersion);
    // The routines below take the access as a general database component, which depends on its
    // class being registered.
    EXPECT_TRUE(IsDBComponentRegistered(typeid(TDBAccess)));
    // Values are matched to :ID and :NAME by position, and the last list runs parallel to them: 3
    // goes with the ID here and again in the query below.
    EXPECT_TRUE(DBExecSQLEx(access.get(), QStringLiteral("insert into T values (:ID, :NAME)"),
                            {5, QStringLiteral("five")}, {3, 1}));
    DBTransaction(access.get(), dbtBegin);
    DBExecSQL(access.get(), QStringLiteral("insert into T values (6, 'six')"));
    DBTransaction(access.get(), dbtRollback);
    TDataSet *ds = DBOpenQueryEx(access.get(), QStringLiteral("select NAME from T where ID = :ID"), {5}, {3});
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("five"));
    // Only the row with ID 5 remains. The row with ID 6 went away with the rollback, which shows
    // that DBExecSQL ran inside the transaction begun by DBTransaction.
    EXPECT_EQ(value(QStringLiteral("select count(*) from T")).toInt(), 1);
}

TEST_F(AccessDb, SessionWithTimeOffsetGetsItsContextAndLocalServerTime)
{
    raw(QStringLiteral("create table KRN_SYS_SESSIONS(SESSION_ID int not null default @@spid, USER_ID int, "
                       "START_DATE datetime default getdate(), CLIENT_IP varchar(40), FM_DEP_ID int, MEDDEP_ID int, "
                       "TIME_OFFSET int)"));
    // The offset is found through a chain of keys: medical department 9 belongs to department 7,
    // whose main organisation is 5, and that one has an offset of 120.
    raw(QStringLiteral("create table FM_ORG(FM_ORG_ID int not null primary key, TIME_OFFSET int)\n"
                       "create table FM_DEP(FM_DEP_ID int not null primary key, MAIN_ORG_ID int)\n"
                       "create table MEDDEP(MEDDEP_ID int not null primary key, FM_DEP_ID int)\n"
                       "create table SESSION_CONTEXT(TIMEOFFS int, LANG varchar(3), SID int, ORG_ID int, "
                       "MEDDEP_ID int, MED_ID int, KIND varchar(1))\n"
                       "insert FM_ORG values(5, 120)\ninsert FM_DEP values(7, 5)\ninsert MEDDEP values(9, 7)"));
    // This procedure only stores its arguments in a table, so that the test can read back what
    // Connect passed to it.
    raw(QStringLiteral("create procedure dbo.set_session_PARAMS @Timeoffs int, @Lang varchar(3), @Sid int, "
                       "@OrgId int, @MeddepId int, @MedId int, @Kind varchar(1)\nas\n"
                       "insert SESSION_CONTEXT values(@Timeoffs, @Lang, @Sid, @OrgId, @MeddepId, @MedId, @Kind)"));
    // The presence of this function is what sets this database apart from the second one below,
    // where the time offset flag turns false.
    raw(QStringLiteral("create function dbo.fnGetDateLocal() returns datetime\nas\nbegin\n"
                       "  return dateadd(minute, 120, getdate())\nend"));
    db->ClearJournal();
    // All three numbers have to be set before Connect, which writes the session row and calls the
    // context procedure.
    access->UserID = 12;
    access->DepartmentID = 7;
    access->MedDepartmentID = 9;
    access->Connect(kNoMetadataNoMacrosNoVersion);
    ASSERT_TRUE(access->GetConnected());
    EXPECT_TRUE(SessionTimeOffsetAvailable());
    // The session row takes the organisation's offset; the context procedure receives it.
    EXPECT_EQ(value(QStringLiteral("select TIME_OFFSET from KRN_SYS_SESSIONS")).toInt(), 120);
    // Five values are joined into one text so that a single comparison checks them all: offset
    // 120, organisation 5, medical department 9, user 12 and kind M.
    EXPECT_EQ(value(QStringLiteral("select convert(varchar(10), TIMEOFFS) + '/' + convert(varchar(10), ORG_ID) + '/' + "
                                   "convert(varchar(10), MEDDEP_ID) + '/' + convert(varchar(10), MED_ID) + '/' + KIND "
                                   "from SESSION_CONTEXT"))
                  .toString(),
              QStringLiteral("120/5/9/12/M"));
    EXPECT_EQ(value(QStringLiteral("select SID from SESSION_CONTEXT")).toInt(), access->Session().SessionID);
    EXPECT_EQ(journalCount(QStringLiteral("select dbo.fnGetDateLocal()")), 1);
    // The update of the session row contains GetDate() too, but not directly after select, so it
    // is not counted here.
    EXPECT_EQ(journalCount(QStringLiteral("select GetDate()")), 0);

    // Another database without the function, connected without a user: the
    // flag follows it, and its server time is its own.
    auto other = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("accesstest2"), other);
    {
        TDBAccess second;
        kernel_db::PointAtStandin(second, QStringLiteral("accesstest2"), other->DatabaseName());
        second.Connect(kNoMetadataNoMacrosNoVersion);
        // The flag belongs to the process, not to one access. It now answers for the database
        // connected last, although the first access is still connected to one that has the
        // function.
        EXPECT_FALSE(SessionTimeOffsetAvailable());
        // Asking for the local time here would call a function this database does not have, so the
        // call passes only if the plain server time is used.
        EXPECT_NO_THROW(second.GetServerNow());
        second.Disconnect(false, false);
    }
    // The block above has already destroyed the second access, so its database is unregistered
    // only after its last use.
    UnregisterStandinDatabase(QStringLiteral("accesstest2"));
}
