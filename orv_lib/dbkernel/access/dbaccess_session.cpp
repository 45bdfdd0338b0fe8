// The session work of the access object: session options, process id and
// server version, rights, the session row and its context, the user id
// and the server time offset.
#include "orv_lib/dbkernel/access/dbaccess.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QDateTime>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

namespace dbaccess_session_cpp {

// One instance of this state serves the whole process, so every access object shares the flag, the
// column name, the cached key field and the administrator check.
struct TSessionState
{
    bool timeOffsetAvailable = false;
    QString userKeyField;
    QString loginColumn = QStringLiteral("LOGIN");
    TAdministratorCheck adminCheck;
};
// A function-local static is built on first use, so the accessors below work even when called
// during static initialization.
TSessionState &state()
{
    static TSessionState s;
    return s;
}

const char *const kCrLf = "\r\n";

QString joinLines(const QStringList &lines) { return lines.join(QLatin1String(kCrLf)); }

// The first address of the host name; empty when any step fails.
QString localHostAddress()
{
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // terminated even if it fills the buffer.
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0)
        return QString();
    addrinfo hints{};
    // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    QString out;
    if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr, text, sizeof(text)))
        out = QString::fromLatin1(text);
    // The address has already been copied into the QString, so the list can be released here on
    // both outcomes of inet_ntop.
    freeaddrinfo(res);
    return out;
}

// The number indexes the table: 1 gives "fra", 4 gives "eng". 0 gives an empty string, and so does
// 5 or above, which the range test keeps away from the array.
QString languageCode(quint8 lang)
{
    static const char *const codes[] = {"", "fra", "rus", "esp", "eng"};
    return lang < 5 ? QString::fromLatin1(codes[lang]) : QString();
}

// The query runs its text and stays open (the caller reads it).
void openText(TLightQuery *q, const QString &text)
{
    // Closing drops the previous result, so a caller that shares the query must have read
    // everything it needs before the next openText.
    q->Close();
    q->SetSQL(text);
    q->Open();
}

// Returns false when the column is missing from the result. Values are compared trimmed and
// without regard to case, so "DB_OWNER " matches "db_owner". Each call rewinds with First, which
// lets callers test several values in a row on one open result.
bool hasRowWith(TLightQuery *q, const QString &column, const QString &value)
{
    TField *f = q->FindField(column);
    if (!f)
        return false;
    for (q->First(); !q->Eof(); q->Next())
        if (f->AsString().trimmed().compare(value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Exception carries its message as a QString, which is taken unchanged; for other exceptions the
// bytes of what() are decoded in the local 8-bit encoding.
QString messageOf(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace dbaccess_session_cpp

// False until RegisterSession finds the TIME_OFFSET column. It gates InitConnectionContext and
// selects the clock function used in GetServerNow.
bool SessionTimeOffsetAvailable() { return dbaccess_session_cpp::state().timeOffsetAvailable; }
QString LoginColumn() { return dbaccess_session_cpp::state().loginColumn; }
void SetLoginColumn(const QString &column) { dbaccess_session_cpp::state().loginColumn = column; }
// The check can only widen IsAdministrator, never narrow it. Passing an empty function removes it.
void SetAdministratorCheck(const TAdministratorCheck &fn) { dbaccess_session_cpp::state().adminCheck = fn; }

// Returns a reference, so a caller can replace the local clock for all access objects. The
// function must not be left empty, because GetServerNow calls it without a test.
std::function<TDateTime()> &TDBAccess::LocalNow()
{
    static std::function<TDateTime()> fn = [] { return Now(); };
    return fn;
}

// Applies only to server type 1. The options go out as one batch; ConnectionScript follows as a
// batch of its own, so it can override any of them. SessionSetup uses this for the main connection
// and the secondary-connect callback uses it for the other one.
void TDBAccess::RunSessionOptions(TLightQuery *query)
{
    if (GetServerType() != 1)
        return;
    query->Close();
    query->SetSQL(dbaccess_session_cpp::joinLines({QStringLiteral("set quoted_identifier off"),
                                            QStringLiteral("set ansi_nulls off"), QStringLiteral("set ansi_warnings off"),
                                            QStringLiteral("set ansi_padding off"),
                                            QStringLiteral("set concat_null_yields_null off"),
                                            QStringLiteral("set language us_english")}));
    query->ExecSQL();
    if (!ConnectionScript.isEmpty()) {
        query->SetSQL(ConnectionScript);
        query->ExecSQL();
    }
}

// Does nothing until RegisterSession has found the TIME_OFFSET column, since the batch selects
// that column. A failure is shown to the user and not passed on, so the connection stays in use
// without the context.
void TDBAccess::InitConnectionContext(TLightQuery *query)
{
    if (!SessionTimeOffsetAvailable() || GetServerType() != 1)
        return;
    try {
        query->Close();
        // The row is looked up by the stored SessionID and not by @@SPID, because this batch also
        // runs on the secondary connection, where the row to read is the one registered for the
        // main connection.
        const QString sid = QString::number(session_.SessionID);
        query->SetSQL(dbaccess_session_cpp::joinLines(
            {QStringLiteral("declare @Timeoffs int, @DepId int, @OrgId int, @MeddepId int, @MedId int "),
             QStringLiteral("select @Timeoffs = TIME_OFFSET, @DepId = FM_DEP_ID, @MeddepId = MEDDEP_ID, @MedId = "
                            "[USER_ID] "),
             QStringLiteral("  from KRN_SYS_SESSIONS with (nolock) where SESSION_ID = %1 ").arg(sid),
             QStringLiteral("select @OrgId = MAIN_ORG_ID from FM_DEP with (nolock) where FM_DEP_ID = @DepId "),
             QStringLiteral("exec dbo.set_session_PARAMS @Timeoffs, %1, %2, @OrgId, @MeddepId, @MedId, %3")
                 .arg(SqlStr(dbaccess_session_cpp::languageCode(Language)), sid, SqlStr(QStringLiteral("M")))}));
        query->ExecSQL();
    } catch (const std::exception &e) {
        ShowErrorMessage(QStringLiteral("InitConnectionContext: ") + dbaccess_session_cpp::messageOf(e));
    }
}

// Prepares a fresh connection. The order matters: the server version must be known before the
// rights are determined, because the rights queries and the permission test branch on it.
void TDBAccess::SessionSetup()
{
    TLightQuery *q = internalQuery_;
    q->SetAccess(this);
    if (GetServerType() == 1) {
        RunSessionOptions(q);
        dbaccess_session_cpp::openText(q, QStringLiteral("select @@SPID"));
        session_.SessionID = q->GetField(0)->AsInteger();
        dbaccess_session_cpp::openText(q, QStringLiteral("exec master..xp_msver ProductVersion"));
        const QString version = q->IsEmpty() ? QString() : q->FieldByName(QStringLiteral("Character_Value"))->AsString();
        // Only the part before the first dot counts: "15.0.2000" gives 15. An empty or unreadable
        // version gives 7, which sends the later tests down their oldest-server branches.
        serverMajorVersion_ = StrToIntDef(version.section(u'.', 0, 0), 7);
        q->Close();
        // The callback is held by the connection and may fire after this object is gone; the
        // QPointer then reads as null and the callback returns.
        QPointer<TDBAccess> self(this);
        connection_->OnSecondaryConnect = [self](TDBProvider *provider) {
            if (!self)
                return;
            try {
                TLightQuery sq;
                sq.SetAccess(self);
                // Must be set before the two calls below, so that both the options and the context
                // reach the secondary instance and not the main one.
                sq.SetRunOnSecondROInstance(true);
                self->RunSessionOptions(&sq);
                self->InitConnectionContext(&sq);
            } catch (const std::exception &e) {
                // The error is reported here and does not leave the callback. Node and database
                // stay empty in the message when the provider has no connection to ask.
                QString node, db;
                if (provider && provider->Connection())
                    provider->Connection()->GetSecondaryInfo(node, db);
                ShowErrorMessage(QStringLiteral("Secondary ") + node + QStringLiteral(" connection script error: ") +
                                 QLatin1String(dbaccess_session_cpp::kCrLf) + dbaccess_session_cpp::messageOf(e));
            }
        };
    }
    DetermineUserRights();
    // The grant comes before the test below, so an administrator's connection can give the
    // permission to "public" first and then be tested with it in place.
    if (IsAdministrator())
        GrantViewServerState(QStringLiteral("public"));
    // The connection is closed before the error is raised, so the caller is not left with an open
    // but rejected session.
    if (!HasViewServerState()) {
        Disconnect(false, false);
        RaiseDBKernelError(QStringLiteral("User or role does't have grant for permission \"view server state\". "
                                          "Launch programs with admin privileges."));
    }
}

// Fills isDbOwner_, adminState_, session_.HasAdminRights and then the user id. adminState_ is 0
// while undetermined, 1 for an administrator and 2 for anyone else; ensureRights relies on it
// being non-zero after this method.
void TDBAccess::DetermineUserRights()
{
    TLightQuery *q = internalQuery_;
    QString userName;
    const int type = GetServerType();
    if (type == 1) {
        dbaccess_session_cpp::openText(q, QStringLiteral("select user_name() UNAME"));
        userName = q->FieldByName(QStringLiteral("UNAME"))->AsString();
        q->Close();
        // Below version 9 the user name "dbo" alone decides. From 9 on, the role list of
        // sp_helpuser is searched for db_owner, so a user with another name can also count as
        // owner.
        if (serverMajorVersion_ < 9) {
            isDbOwner_ = userName.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
        } else {
            q->SetSQL(QStringLiteral("EXEC sp_helpuser :UNAME"));
            q->ParamByName(QStringLiteral("UNAME"))->SetAsString(userName);
            q->Open();
            // The role column is named GroupName on version 9 and RoleName from 10 on. With the
            // wrong name hasRowWith would find no field and report false.
            isDbOwner_ = !q->IsEmpty() &&
                            dbaccess_session_cpp::hasRowWith(q, serverMajorVersion_ < 10 ? QStringLiteral("GroupName")
                                                                                 : QStringLiteral("RoleName"),
                                                      QStringLiteral("db_owner"));
            q->Close();
        }
    } else if (type == 2) {
        dbaccess_session_cpp::openText(q, QStringLiteral("select uid() UID"));
        isDbOwner_ = q->FieldByName(QStringLiteral("UID"))->AsInteger() == 1;
        q->Close();
    } else {
        isDbOwner_ = false;
    }
    // Being owner is enough on older servers and on type 2. On type 1 from version 9 on, an owner
    // without ALTER ANY LOGIN at server level drops back to state 2, while isDbOwner_ stays true.
    if (isDbOwner_) {
        adminState_ = 1;
        if (type == 1 && serverMajorVersion_ > 8) {
            q->SetSQL(QStringLiteral("SELECT * FROM master..fn_my_permissions(NULL, 'SERVER') where "
                                     "permission_name=:PERMISSION"));
            q->ParamByName(QStringLiteral("PERMISSION"))->SetAsString(QStringLiteral("ALTER ANY LOGIN"));
            q->Open();
            if (q->IsEmpty())
                adminState_ = 2;
            q->Close();
        }
    } else {
        adminState_ = 2;
    }
    // IsDbAdmin is reached only for a non-owner, and it reuses internalQuery_, which every branch
    // above has closed by now. On server types other than 1 the name is empty, so it returns false
    // without a query.
    session_.HasAdminRights = isDbOwner_ || IsDbAdmin(userName);
    // Comes after adminState_ is set: listeners told about the user may ask for rights, and with
    // the state still 0 that would start this method again.
    DetermineUserID();
}

// Determines the rights on first demand only; while adminState_ is non-zero the stored answer is
// used, with no query.
void TDBAccess::ensureRights()
{
    if (adminState_ == 0)
        DetermineUserRights();
}

// Without a connection the answer is false and nothing is queried. Otherwise state 1 is enough,
// and the installed check, if any, is asked only when the state is not 1.
bool TDBAccess::IsAdministrator()
{
    if (!GetConnected())
        return false;
    ensureRights();
    const TAdministratorCheck &check = dbaccess_session_cpp::state().adminCheck;
    if (!check)
        return adminState_ == 1;
    return adminState_ == 1 || check(this);
}

// Raises an error instead of returning a result. The operation text completes the sentence, so
// "grant view server state" ends the message with "only system administrator can grant view server
// state."
void TDBAccess::CheckAdministrator(const QString &operation)
{
    if (!IsAdministrator())
        RaiseDBKernelError(Format(QStringLiteral("%s. Unsufficient rights for operation: only system administrator "
                                                 "can %s."),
                                  Name(), operation));
}

bool TDBAccess::IsDbOwner()
{
    ensureRights();
    return isDbOwner_;
}

// Accepts "sa" and "dbo" by name without asking the server and rejects a blank name. Any other
// name is judged by its roles: db_owner alone is enough, while db_ddladmin counts only together
// with db_securityadmin.
bool TDBAccess::IsDbAdmin(const QString &loginName)
{
    if (loginName.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0 ||
        loginName.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0)
        return true;
    if (loginName.trimmed().isEmpty())
        return false;
    TLightQuery *q = internalQuery_;
    q->Close();
    // The login is placed in the text as a literal, so parameter scanning is turned off to keep a
    // colon in the name from being read as a parameter.
    q->ParamCheck = false;
    q->SetSQL(QStringLiteral("exec sp_helpuser ") + SqlStr(loginName));
    // The query is shared with the other methods, so the guard restores ParamCheck and closes it
    // on every exit, including an exception from Open.
    const auto restore = OnScopeExit([q] {
        q->ParamCheck = true;
        q->Close();
    });
    q->Open();
    // The column name is taken from the result itself, so this works without knowing the server
    // version.
    const QString column = q->FindField(QStringLiteral("GroupName")) ? QStringLiteral("GroupName")
                                                                    : QStringLiteral("RoleName");
    return dbaccess_session_cpp::hasRowWith(q, column, QStringLiteral("db_owner")) ||
           (dbaccess_session_cpp::hasRowWith(q, column, QStringLiteral("db_ddladmin")) &&
            dbaccess_session_cpp::hasRowWith(q, column, QStringLiteral("db_securityadmin")));
}

// Gives the database's own id for the connected user, unlike GetUserID, which returns the key from
// the application's user table. It replaces whatever internalQuery_ held.
int TDBAccess::GetDbUserID()
{
    TLightQuery *q = internalQuery_;
    dbaccess_session_cpp::openText(q, GetServerType() == 2 ? QStringLiteral("select uid() UID")
                                                    : QStringLiteral("select user_id() UID"));
    const int id = q->FieldByName(QStringLiteral("UID"))->AsInteger();
    q->Close();
    return id;
}

// Does nothing up to version 8; above that it raises an error unless the caller is an
// administrator.
void TDBAccess::GrantViewServerState(const QString &principal)
{
    if (serverMajorVersion_ <= 8)
        return;
    CheckAdministrator(QStringLiteral("grant view server state"));
    TLightQuery q;
    q.SetAccess(this);
    q.ParamCheck = false;
    q.MacroCheck = false;
    // The server accepts a server-level grant only while master is the current database, so the
    // batch switches there and then back. Without the last "use", later queries on this connection
    // would run in master.
    q.SetSQL(QStringLiteral("use master; grant view server state to %1; use %2;")
                 .arg(SqlName(principal), SqlName(GetDatabaseName())));
    q.ExecSQL();
}

// Versions below 9 have no such permission to query, so they pass. Later ones pass if the server
// lists the permission for the current login, which means at least one row.
bool TDBAccess::HasViewServerState()
{
    if (serverMajorVersion_ < 9)
        return true;
    TLightQuery *q = internalQuery_;
    dbaccess_session_cpp::openText(q, QStringLiteral("select * from fn_my_permissions(NULL, 'server') where permission_name = "
                                              "'view server state'"));
    const bool has = !q->IsEmpty();
    q->Close();
    return has;
}

// The first call may run the whole rights determination, since the user id is found as its last
// step.
int TDBAccess::GetUserID()
{
    ensureRights();
    return DBUserID;
}

// Sources are tried in order: the OnGetUserID callback, then a lookup in the user table. With
// neither a callback nor a table name, DBUserID keeps its value.
void TDBAccess::DetermineUserID()
{
    if (OnGetUserID) {
        DBUserID = OnGetUserID();
        return;
    }
    if (UserTableName.isEmpty())
        return;
    // Stands until the lookup finishes, so -1 remains if an error is raised on the way, while 0
    // means the lookup ran and found no row.
    DBUserID = -1;
    const QString table = SqlName(UserTableName);
    // The key column is the table name plus "_ID": for a table USERS the text begins with "select
    // USERS_ID from USERS where".
    QString text = QStringLiteral("select %1 from %2 where ").arg(SqlName(UserTableName + QStringLiteral("_ID")), table);
    bool byLogin = false;
    // DBUSER_ID is preferred because the server can match it with user_id() itself; the login
    // column is the fallback and needs the Login value as a parameter.
    if (FieldExistsInDatabase(UserTableName, QStringLiteral("DBUSER_ID"), this)) {
        text += SqlName(QStringLiteral("DBUSER_ID")) + QStringLiteral(" = user_id()");
    } else if (FieldExistsInDatabase(UserTableName, LoginColumn(), this)) {
        text += SqlName(LoginColumn()) + QStringLiteral(" = :LOGIN");
        byLogin = true;
    } else {
        RaiseDBKernelError(QStringLiteral("Neither LOGIN nor DBUSER_ID exists in ") + UserTableName +
                           QStringLiteral(".") + QLatin1String(dbaccess_session_cpp::kCrLf) +
                           QStringLiteral("Should be at least one"));
    }
    TLightQuery q;
    q.SetAccess(this);
    q.MacroCheck = false;
    q.SetSQL(text);
    if (byLogin) {
        TParam *p = q.ParamByName(QStringLiteral("LOGIN"));
        p->DataType = ftString;
        p->SetAsString(Login);
    }
    q.Open();
    DBUserID = q.IsEmpty() ? 0 : q.GetField(0)->AsInteger();
    q.Close();
    NotifyUserChanged();
}

// Takes the id from the callback again, if there is one, so that listeners see the current value.
void TDBAccess::NotifyUserChanged()
{
    if (OnGetUserID)
        DBUserID = OnGetUserID();
    // The loop runs over a copy, so a listener may add or remove entries while being called; such
    // changes count from the next notification.
    const auto listeners = UserChangedListeners;
    for (const auto &l : listeners)
        if (l)
            l(this);
}

// The value is cached for the process once found. An empty result is not remembered as an answer,
// so the next call queries METATABLE again.
QString TDBAccess::GetUserKeyField()
{
    QString &cached = dbaccess_session_cpp::state().userKeyField;
    if (!cached.isEmpty() || UserTableName.isEmpty())
        return cached;
    TLightQuery q;
    q.SetAccess(this);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select KEY_FIELDS from METATABLE where TABLE_NAME = ") + SqlStr(UserTableName));
    q.Open();
    if (!q.IsEmpty())
        cached = q.FieldByName(QStringLiteral("KEY_FIELDS"))->AsString();
    return cached;
}

// Finds out which optional columns the session table has, writes the row for this connection, and
// then sets up what depends on it: the context, the callback and the server time.
void TDBAccess::RegisterSession()
{
    // The flag follows the database connected last: a connection without a
    // session row (no user) must not keep the previous database's answer.
    dbaccess_session_cpp::state().timeOffsetAvailable = false;
    if (UserID <= 0)
        return;
    using dbaccess_session_cpp::joinLines;
    TLightQuery *q = internalQuery_;
    bool hasClientIp = false;
    bool hasTimeOffset = false;
    // The two counts are subqueries inside the select list, so a single row brings both column
    // checks and the client address of this connection.
    dbaccess_session_cpp::openText(
        q, joinLines({QStringLiteral("select"),
                      QStringLiteral("    (select count(*) from sys.columns where object_id = "
                                     "object_id('KRN_SYS_SESSIONS') and name = 'CLIENT_IP') as HAS_CLIENT_IP,"),
                      QStringLiteral("    (select count(*) from sys.columns where object_id = "
                                     "object_id('KRN_SYS_SESSIONS') and name = 'TIME_OFFSET') as HAS_TIME_OFFSET,"),
                      QStringLiteral("    client_net_address"),
                      QStringLiteral("  from sys.dm_exec_connections where session_id = @@SPID")}));
    if (!q->IsEmpty()) {
        hasClientIp = q->FieldByName(QStringLiteral("HAS_CLIENT_IP"))->AsInteger() > 0;
        hasTimeOffset = q->FieldByName(QStringLiteral("HAS_TIME_OFFSET"))->AsInteger() > 0;
        dbaccess_session_cpp::state().timeOffsetAvailable = hasTimeOffset;
        session_.ClientAddress = q->FieldByName(QStringLiteral("client_net_address"))->AsString();
    }
    q->Close();
    // The server's value is kept only if it contains a dot. Something like "::1" or a text for a
    // local connection is replaced by the address of this host, which may itself be empty.
    if (!session_.ClientAddress.contains(u'.'))
        session_.ClientAddress = dbaccess_session_cpp::localHostAddress();

    const QString user = QString::number(UserID);
    const QString dep = QString::number(DepartmentID);
    const QString meddep = QString::number(MedDepartmentID);
    const QString address = SqlStr(session_.ClientAddress);
    QString text;
    if (hasTimeOffset) {
        // The commas travel with the fragments: one after the assignment, one before the column
        // and one before the value. When CLIENT_IP is missing all three are empty and the
        // statement stays well formed.
        const QString setIp = hasClientIp ? QStringLiteral("CLIENT_IP = ") + address + u',' : QString();
        const QString ipColumn = hasClientIp ? QStringLiteral(",CLIENT_IP") : QString();
        const QString ipValue = hasClientIp ? QStringLiteral(", ") + address : QString();
        // The select starts from a one-row table and uses left joins, so a row always comes back
        // and a missing department or organization gives offset 0. The department of the MEDDEP
        // row wins over DepartmentID: with DepartmentID 5 and a MEDDEP row pointing to 7, the
        // offset comes through department 7. The insert depends on @@RowCount, which each
        // statement resets, so nothing may be put between the update and that test.
        text = joinLines({QStringLiteral("declare @TIME_OFFSET int"), QStringLiteral("select"),
                          QStringLiteral("    @TIME_OFFSET = coalesce(O.TIME_OFFSET, 0)"),
                          QStringLiteral("  from (select %1 as FM_DEP_ID) A").arg(dep),
                          QStringLiteral("  left join dbo.MEDDEP M with (nolock)"),
                          QStringLiteral("     on M.MEDDEP_ID = %1").arg(meddep),
                          QStringLiteral("  left join FM_DEP D with (nolock)"),
                          QStringLiteral("     on D.FM_DEP_ID = coalesce(M.FM_DEP_ID, A.FM_DEP_ID)"),
                          QStringLiteral("  left join FM_ORG O with (nolock)"),
                          QStringLiteral("     on O.FM_ORG_ID = D.MAIN_ORG_ID"), QString(),
                          QStringLiteral("update KRN_SYS_SESSIONS"), QStringLiteral("    set USER_ID = %1,").arg(user),
                          QStringLiteral("        START_DATE = GetDate(),"),
                          QStringLiteral("        FM_DEP_ID = %1,").arg(dep),
                          QStringLiteral("        MEDDEP_ID = %1,").arg(meddep), QStringLiteral("        ") + setIp,
                          QStringLiteral("        TIME_OFFSET = @TIME_OFFSET"),
                          QStringLiteral("  where SESSION_ID = @@SPID"), QStringLiteral("if @@RowCount = 0"),
                          QStringLiteral("  insert KRN_SYS_SESSIONS(USER_ID, FM_DEP_ID, MEDDEP_ID, TIME_OFFSET%1)")
                              .arg(ipColumn),
                          QStringLiteral("    values(%1, %2, %3, @TIME_OFFSET%4)").arg(user, dep, meddep, ipValue),
                          QStringLiteral("select @@spid")});
    } else if (hasClientIp) {
        // Without TIME_OFFSET neither the offset nor the departments are written. The same
        // update-then-insert pattern keeps a repeated registration on one connection from adding a
        // second row.
        text = joinLines({QStringLiteral("update KRN_SYS_SESSIONS"), QStringLiteral("    set USER_ID = %1,").arg(user),
                          QStringLiteral("        START_DATE = GetDate(),"),
                          QStringLiteral("        CLIENT_IP = %1").arg(address),
                          QStringLiteral("  where SESSION_ID = @@SPID"), QStringLiteral("if @@RowCount = 0"),
                          QStringLiteral("  insert KRN_SYS_SESSIONS(USER_ID, CLIENT_IP)"),
                          QStringLiteral("    values(%1, %2)").arg(user, address), QStringLiteral("select @@spid")});
    } else {
        text = joinLines({QStringLiteral("update KRN_SYS_SESSIONS"), QStringLiteral("    set USER_ID = %1,").arg(user),
                          QStringLiteral("        START_DATE = GetDate()"),
                          QStringLiteral("  where SESSION_ID = @@SPID"), QStringLiteral("if @@RowCount = 0"),
                          QStringLiteral("  insert KRN_SYS_SESSIONS(USER_ID)"),
                          QStringLiteral("    values(%1)").arg(user), QStringLiteral("select @@spid")});
    }
    q->ParamCheck = false;
    {
        // Restores parameter scanning on the shared query even if the batch fails; it was turned
        // off because the text holds ready-made literals.
        const auto cleanUp = OnScopeExit([&] { q->ParamCheck = true; });
        dbaccess_session_cpp::openText(q, text);
    }
    // The batch ends with "select @@spid", so its result is the id under which the row was just
    // written.
    if (!q->IsEmpty())
        session_.SessionID = q->GetField(0)->AsInteger();
    q->Close();
    // Must follow both the write and the SessionID update, because it reads the row back by that
    // id.
    InitConnectionContext(q);
    if (OnSessionRegistered)
        OnSessionRegistered(this);
    // Zero makes the difference to the local time far larger than the limit in GetServerNow, so
    // the next line measures the offset afresh with the clock function that suits this database.
    session_.LastServerTimeSync = 0;
    GetServerNow();
}

// Deletes only the row of the current connection. Without a user no row was registered, and
// without a connection there is nothing to ask, so both cases return at once.
void TDBAccess::EndSession()
{
    if (UserID <= 0 || !GetConnected())
        return;
    TLightQuery q;
    q.SetAccess(this);
    q.SetSQL(QStringLiteral("delete from KRN_SYS_SESSIONS where SESSION_ID = @@SPID"));
    q.ExecSQL();
}

// Meant for a changed user or department on a live connection. Deleting first makes the
// registration insert a new row. It is skipped during destruction.
void TDBAccess::ReRegisterSession()
{
    if (destroying_)
        return;
    EndSession();
    RegisterSession();
}

// Compares the server's current process id with the stored one. A difference means the connection
// is no longer the one that was registered, so registration runs again and false tells the caller
// so.
bool TDBAccess::CheckSessionID()
{
    TLightQuery *q = internalQuery_;
    dbaccess_session_cpp::openText(q, QStringLiteral("select @@SPID"));
    const int spid = q->GetField(0)->AsInteger();
    q->Close();
    if (spid == session_.SessionID)
        return true;
    RegisterSession();
    return false;
}

// Returns the local time plus a stored offset, so most calls need no query. Server types other
// than 1 get the plain local time.
TDateTime TDBAccess::GetServerNow()
{
    const TDateTime local = LocalNow()();
    if (GetServerType() != 1)
        return local;
    // The limit is a fraction of a day: 0.00347222 × 86400 is about 300 seconds. The absolute
    // difference also catches a local clock that was set back.
    if (std::abs(local - session_.LastServerTimeSync) > 0.00347222) {
        TLightQuery q;
        q.SetAccess(this);
        q.MacroCheck = false;
        q.SetSQL(SessionTimeOffsetAvailable() ? QStringLiteral("select dbo.fnGetDateLocal()")
                                              : QStringLiteral("select GetDate()"));
        q.Open();
        // If the server says 12:00 when the local clock says 11:57, the offset is plus three
        // minutes, and a call at local 11:59 returns 12:02 without a query. An empty result gives
        // offset 0, which is the local time.
        session_.ServerTimeOffset = q.IsEmpty() ? 0.0 : q.GetField(0)->AsDateTime() - local;
        session_.LastServerTimeSync = local;
    }
    return local + session_.ServerTimeOffset;
}
