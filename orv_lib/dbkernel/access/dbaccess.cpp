/*
 * Runs the life of a database connection and binds light queries to it. Connect goes through
 * connectSequence, which opens the connection, sets up the session, checks versions and loads
 * metadata and macros; Disconnect undoes this and can close the registered caches. A light query
 * gets its adapter from its access, and when a statement fails it asks ReconnectAndRetry, which
 * may run Disconnect and Connect again before the query repeats the statement once. The error
 * numbers, the hooks, the default accesses and the query behind the component registry are shared
 * by the whole process.
 */
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/common/data/idpool.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/dbcomponent.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"

#include <QtCore/QRegularExpression>

#include <cstdlib>

namespace dbaccess_cpp {

// Built on first use, like the other function statics here, so code running during the static
// initialisation of another unit can already reach it.
TServerErrorNumbers &errorNumbers()
{
    static TServerErrorNumbers n;
    return n;
}

struct TDefaultList
{
    // QPointer items turn null when an access is destroyed, so readers of the list must skip
    // nulls.
    QList<QPointer<TDBAccess>> items;
};
TDefaultList &defaults()
{
    static TDefaultList l;
    return l;
}

TDBAccess::TAfterConnectHook &afterConnectHook()
{
    static TDBAccess::TAfterConnectHook h;
    return h;
}

TDBAccess::TTerminateHook &terminateHook()
{
    static TDBAccess::TTerminateHook h;
    return h;
}

// ---- routines of the database component registry

QPointer<TLightQuery> &sharedQuery()
{
    static QPointer<TLightQuery> q;
    return q;
}

// Pairs parameters and values by position and stops at the shorter list; a missing type counts as
// 0, which passes the value unconverted. With three parameters, two values and types {3}, the
// first is sent as an integer, the second as it stands, and the third is left untouched.
void bindValues(TLightQuery &q, const QVariantList &values, const TDBParamTypes &types)
{
    TParams &ps = q.Params();
    for (int i = 0; i < ps.Count() && i < values.size(); ++i) {
        TParam *p = ps.Items(i);
        const int t = i < types.size() ? types[i] : 0;
        switch (t) {
        case 1:
            p->DataType = ftString;
            p->SetValue(values[i].toString());
            break;
        case 3:
            p->DataType = ftInteger;
            p->SetValue(values[i].toInt());
            break;
        case 11:
            p->DataType = ftDateTime;
            p->SetValue(values[i]);
            break;
        case 15:
            p->DataType = ftBlob;
            // The blob is carried as text with one byte per character: U+0000 to U+00FF become the
            // bytes 0 to 255.
            p->SetValue(values[i].toString().toLatin1());
            break;
        default:
            p->SetValue(values[i]);
            break;
        }
    }
}

// The returned data set belongs to the shared query, not to the caller: the next call closes it
// and reuses the query for another statement.
TDataSet *openQuery(TObject *access, const QString &sql, const QVariantList &values, const TDBParamTypes &types)
{
    auto *a = dynamic_cast<TDBAccess *>(access);
    QPointer<TLightQuery> &q = sharedQuery();
    if (!q) {
        q = new TLightQuery(a);
        q->SetAccess(a);
    }
    q->Close();
    q->SetSQL(sql);
    bindValues(*q, values, types);
    q->Open();
    return q->GetDataSet();
}

// False also covers a statement that ran without error but gave a result of 0; a failure comes out
// as an exception.
bool execSql(TObject *access, const QString &sql, const QVariantList &values, const TDBParamTypes &types)
{
    TLightQuery q;
    q.SetAccess(dynamic_cast<TDBAccess *>(access));
    q.SetSQL(sql);
    bindValues(q, values, types);
    return q.ExecSQL() > 0;
}

void transaction(TObject *access, int kind)
{
    auto *a = dynamic_cast<TDBAccess *>(access);
    if (!a)
        return;
    if (kind == dbtBegin)
        a->Connection()->StartTransaction();
    else if (kind == dbtCommit)
        a->Connection()->Commit();
    else if (kind == dbtRollback)
        a->Connection()->Rollback();
}

// The unit's start: the registry routines, and the hooks of the lower
// layers that ask the access object.
const bool registered = [] {
    // Runs during static initialisation, before an access exists. The functions installed here
    // therefore look up or receive the access when they are called, and the user table name is
    // empty while there is no default access.
    RegisterDBComponent<TDBAccess>(openQuery, execSql, transaction);
    SetServerNowFunc([](TDBAccess *access) { return access->GetServerNow(); });
    SetUserTableNameFunc([] {
        TDBAccess *a = TDBAccess::GetDefaultDBAccess();
        return a ? a->UserTableName : QString();
    });
    return true;
}();

// "  go " counts as a separator; "GO 5" and "GO;" do not, because the whole trimmed line must
// match.
bool isGoLine(const QString &line) { return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0; }

} // namespace dbaccess_cpp

// ------------------------------------------------------ error numbers

const TServerErrorNumbers &ServerErrorNumbers() { return dbaccess_cpp::errorNumbers(); }

// Type 1 restores the defaults of the struct, type 2 sets its own numbers, and other types leave
// the current ones in place. A 0 in LostConnection switches the automatic reconnect off, since
// ReconnectAndRetry gives up at once on it.
void SetServerErrorNumbers(int serverType)
{
    TServerErrorNumbers &n = dbaccess_cpp::errorNumbers();
    if (serverType == 2) {
        n.UserError = -20001;
        n.FailedLogin = 0;
        n.DuplicateKey1 = 0;
        n.DuplicateKey2 = 0;
        n.LostConnection = 0;
        n.LowestApplicationError = -20999;
    } else if (serverType == 1) {
        n = TServerErrorNumbers();
    }
}

// ------------------------------------------------------------- access

int TDBAccess::MaxReconnectAttempts = 10;

// Returns a reference to the stored text, so a program can assign its own wording, for instance a
// translation.
QString &TDBAccess::ReconnectErrorText()
{
    static QString text = QStringLiteral(
        "Error at executing of the SQL statement: it is impossible to restore connection with the server.");
    return text;
}

void TDBAccess::SetTerminateHook(const TTerminateHook &hook) { dbaccess_cpp::terminateHook() = hook; }

void TDBAccess::TerminateApplication()
{
    if (const TTerminateHook &hook = dbaccess_cpp::terminateHook())
        hook();
    else
        std::exit(1);
}

TRunCache *TDBAccess::RunCache() const
{
    TRunCache &cache = connection_->RunCacheState();
    return cache.Active() ? &cache : nullptr;
}

bool TDBAccess::IsOpeningCursor() const { return connection_ && connection_->IsOpeningCursor(); }

TDBAccess::TDBAccess(QObject *owner)
    : TComponent(owner), connection_(new TDBConnection(this)), internalQuery_(new TLightQuery(nullptr)),
      internalQuery2_(new TLightQuery(nullptr))
{
    (void)dbaccess_cpp::registered;
    // The constructor of a light query binds it to the default access, which may be a different
    // one, so both queries are bound to this access explicitly.
    internalQuery_->SetAccess(this);
    internalQuery2_->SetAccess(this);
    ModuleVersions.SetValue(QStringLiteral("DBKERNEL"), QStringLiteral("26"));
    createKernelParts();
}

TDBAccess::~TDBAccess()
{
    destroying_ = true;
    // An exception leaving a destructor would end the program, so the rest of the clean-up goes on
    // whatever the disconnect throws.
    try {
        Disconnect(false, false);
    } catch (...) {
    }
    UnregisterDefaultDBAccess(this);
    FreeAutoLookupSources();
    // Created without an owner, so they must be deleted here.
    delete internalQuery_;
    delete internalQuery2_;
    internalQuery_ = internalQuery2_ = nullptr;
    freeKernelParts();
}

bool TDBAccess::GetConnected() const { return Connected && connection_->GetConnected(); }

// Returning normally does not prove there is a connection: OnConnectError may swallow the error,
// and a failed version check disconnects without raising. Callers that need one must ask
// GetConnected().
void TDBAccess::Connect(quint8 options)
{
    if (GetConnected())
        return;
    try {
        connectSequence(options);
    } catch (const std::exception &e) {
        // A connect that failed half-way leaves no half-set session behind.
        Connected = false;
        // The close has its own handler so that a second error cannot replace the first: once that
        // handler has ended, the throw below raises the connect error again.
        try {
            connection_->SetConnected(false);
        } catch (const std::exception &) {
        }
        if (!OnConnectError)
            throw;
        bool reraise = false;
        OnConnectError(e, reraise);
        if (reraise)
            throw;
    }
}

void TDBAccess::connectSequence(quint8 options)
{
    // Only an unset language is derived from the interface language; a value the program chose
    // beforehand stays.
    if (Language == 0) {
        switch (GetCurrentLang()) {
        case lang_FRA:
            Language = 1;
            break;
        case lang_RUS:
            Language = 2;
            break;
        case lang_ENG:
            Language = 4;
            break;
        case Lang_ANY:
            Language = 3;
            break;
        default:
            Language = 0;
            break;
        }
    }
    // Done before the connection opens, so an error during connecting is already judged by the
    // numbers of this server type.
    SetServerErrorNumbers(GetServerType());
    connection_->SetConnected(false);
    connection_->SetLogin(Login, Password);
    if (!KrnEnv().DatabaseDriver.isEmpty())
        connection_->Params().SetParam(QStringLiteral("DRIVER"), KrnEnv().DatabaseDriver);
    connection_->SetConnected(true);
    if (connection_->GetConnected()) {
        // Set before the session work, so GetConnected() is already true for the code that runs
        // there; if that code throws, Connect resets the flag.
        Connected = true;
        internalQuery_->SetAccess(this);
        SessionSetup();
        ReRegisterSession();
    }
    if (!(options & coSkipVersionCheck)) {
        const bool warnOnly = (options & coVersionWarnOnly) != 0;
        // An installed checker replaces the built-in check rather than adding to it, as do the
        // metadata and macro loaders below.
        if (!(VersionChecker ? VersionChecker(this, warnOnly) : CheckModuleVersions(warnOnly))) {
            Disconnect(false, false);
            return;
        }
    }
    // The parameter counts in units of 1024 bytes: 64 gives 65536.
    BlobBytes = connection_->Params().GetBlobSize() * 1024;
    if (!(options & coSkipMetadata)) {
        if (MetadataLoader)
            MetadataLoader(this);
        else
            LoadMetadata();
    }
    if (!(options & coSkipMacros)) {
        if (MacroLoader)
            MacroLoader(this);
        else
            LoadMacros();
    }
    // Last step, so the hook finds metadata and macros loaded unless the options skipped them. It
    // runs after reconnects too.
    if (const TAfterConnectHook &hook = dbaccess_cpp::afterConnectHook())
        hook(this);
}

// connectionFlag is the value DetachDataSetsOnClose has during this one close; the previous
// setting comes back afterwards.
void TDBAccess::Disconnect(bool keepCaches, bool connectionFlag)
{
    if (!Reconnecting) {
        // A lost connection cannot delete its row; the close goes on.
        try {
            EndSession();
        } catch (const std::exception &) {
        }
    }
    if (internalQuery_)
        internalQuery_->Close();
    if (internalQuery2_)
        internalQuery2_->Close();
    const bool detach = connection_->DetachDataSetsOnClose;
    connection_->DetachDataSetsOnClose = connectionFlag;
    {
        // Runs even when the close throws, so the access never goes on claiming to be connected.
        // In that case the ID pool and the caches below are not reached.
        const auto cleanUp = OnScopeExit([&] {
            connection_->DetachDataSetsOnClose = detach;
            Connected = false;
        });
        connection_->SetConnected(false);
    }
    if (IDPool)
        IDPool->ResetPool(QString());
    if (!keepCaches)
        closeOpenCaches();
}

// The list holds plain pointers, so a cache must unregister before it is destroyed.
void TDBAccess::RegisterOpenCache(TDBCache *cache)
{
    if (cache && !openCaches_.contains(cache))
        openCaches_.append(cache);
}

void TDBAccess::UnregisterOpenCache(TDBCache *cache) { openCaches_.removeAll(cache); }

void TDBAccess::closeOpenCaches()
{
    // Last registered first; a close handler may free other caches.
    QList<QPointer<TDBCache>> caches;
    // Prepending turns the order round: caches registered as A, B, C are closed as C, B, A. The
    // QPointer copy also lets the real list shrink during the loop.
    for (TDBCache *c : openCaches_)
        caches.prepend(c);
    // One failing cache does not keep the others open: the first error is kept and raised after
    // the last cache has had its turn.
    std::exception_ptr failure;
    for (const QPointer<TDBCache> &c : caches) {
        if (!c)
            continue;
        try {
            c->CloseCache();
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TDBAccess::RepointOpenCaches(TTableProps *old, TTableProps *replacement)
{
    if (!old || old == replacement)
        return;
    // Iterates over a copy, so caches may register, unregister or be destroyed while their
    // descriptions are replaced.
    for (const QPointer<TDBCache> &c : QList<QPointer<TDBCache>>(openCaches_.begin(), openCaches_.end()))
        if (c)
            c->ReplaceTableProps(old, replacement);
}

// Metadata and macros in memory are kept as they are, whereas ReconnectAndRetry loads the macros
// again. Reconnecting stays false here, so Disconnect also ends the session.
void TDBAccess::Reconnect(bool keepCaches)
{
    Disconnect(keepCaches, false);
    Connect(coSkipMetadata | coSkipVersionCheck | coSkipMacros);
}

bool TDBAccess::IsConnectionError(const std::exception &e, int code) const
{
    return connection_->IsErrorCode(e, code);
}

bool TDBAccess::ReconnectAndRetry(const std::exception &e)
{
    // Connect itself runs light queries; without this test, one that failed there would start a
    // second reconnect inside the first.
    if (Reconnecting)
        return false;
    const int lost = ServerErrorNumbers().LostConnection;
    if (lost == 0 || !IsConnectionError(e, lost))
        return false;
    // Work of an open transaction died with the connection: repeating one
    // statement on a new connection would commit half of it.
    if (connection_->TranCount() > 0)
        return false;
    // While set, Disconnect leaves out EndSession, which would need the lost connection. The scope
    // guard clears it on every way out, exceptions included.
    Reconnecting = true;
    const auto reconnected = OnScopeExit([this] { Reconnecting = false; });
    Disconnect(true, true);
    int attempts = 0;
    // With the default limit of 10, Connect runs at most ten times. After an attempt that throws,
    // the handler or the user decides whether to go on, but the tenth failure is passed on
    // whatever the answer. An attempt that ends unconnected without an exception goes round again
    // without a question.
    for (;;) {
        ++attempts;
        try {
            Connect(coSkipMetadata | coSkipVersionCheck);
            if (GetConnected()) {
                // The handler is told of success as well as failure; here its retry answer is not
                // used.
                if (OnReconnect) {
                    bool retry = false;
                    OnReconnect(this, retry);
                }
                break;
            }
            if (attempts >= MaxReconnectAttempts)
                RaiseDBKernelError(ReconnectErrorText());
        } catch (const std::exception &) {
            bool retry = false;
            if (OnReconnect) {
                OnReconnect(this, retry);
            } else {
                const int answer =
                    OrvMessageDlg(ReconnectErrorText(), mtError,
                                  {QStringLiteral("Try restore again"), QStringLiteral("Close application")}, 0);
                // The answer is the position of the button, so 0 is "Try restore again"; any other
                // result leads to closing.
                retry = answer == 0;
                if (!retry) {
                    // A hook may return instead of ending the process; control then reaches the
                    // throw below, and the caller sees the error of this last attempt.
                    if (const TTerminateHook &hook = dbaccess_cpp::terminateHook())
                        hook();
                    else
                        std::exit(1);
                }
            }
            if (!retry || attempts >= MaxReconnectAttempts)
                throw;
        }
    }
    return GetConnected();
}

void TDBAccess::SetUserTableName(const QString &name)
{
    // A change of letter case alone keeps the old spelling.
    if (UserTableName.compare(name, Qt::CaseInsensitive) != 0)
        UserTableName = name;
}

// Searches the right-hand side of the map, the names that MapName returns, not those it accepts.
bool TDBAccess::IsMappedName(const QString &name) const
{
    for (int i = 0; i < NameMap.Count(); ++i)
        if (NameMap.ValueFromIndex(i).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TDBAccess::MapName(const QString &name) const
{
    const int i = NameMap.IndexOfName(name);
    return i < 0 ? name : NameMap.ValueFromIndex(i);
}

QString TDBAccess::GetUserDisplayName(int userId) const
{
    QString name;
    if (OnGetUserName)
        OnGetUserName(userId, name);
    return name;
}

TQueryAdapter *TDBAccess::CreateQueryAdapter(TCustomLightQuery *query) { return connection_->CreateQueryAdapter(query); }

qint64 TDBAccess::ExecSQL(const QString &text)
{
    TLightQuery q;
    q.SetAccess(this);
    q.SetSQL(text);
    return q.ExecSQL();
}

// Gives the first field of the first row; an invalid QVariant means there was no open result, no
// row or no field.
QVariant TDBAccess::SelectValue(const QString &text)
{
    TLightQuery q;
    q.SetAccess(this);
    q.SetSQL(text);
    q.Open();
    if (!q.Active() || q.IsEmpty() || q.GetFieldCount() == 0)
        return QVariant();
    return q.GetField(0)->Value();
}

// Gives one piece more than there are GO lines. For "A\r\nGO\r\nB" the GO line starts at 3 and the
// break before it at 1, so the first piece is "A"; the next starts at 5, where the GO line ends,
// and is "\r\nB". An empty script gives one empty piece.
QStringList SplitScriptAtGo(const QString &script)
{
    QStringList pieces;
    // The pair comes first in the pattern so that CR LF counts as one line break, not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    qsizetype pieceStart = 0;
    qsizetype lineStart = 0;
    qsizetype prevBreak = 0; // where the line break before the current line starts
    for (;;) {
        const QRegularExpressionMatch m = lineEnd.match(script, lineStart);
        const qsizetype lineEndPos = m.hasMatch() ? m.capturedStart() : script.size();
        if (dbaccess_cpp::isGoLine(script.mid(lineStart, lineEndPos - lineStart))) {
            // The piece before ends before the line break that leads to the
            // GO line; the next starts with the line break after it.
            const qsizetype end = lineStart == 0 ? 0 : prevBreak;
            // The length cannot go negative: after a GO line, pieceStart equals the break before
            // the next line, so two GO lines in a row give an empty piece.
            pieces << script.mid(pieceStart, end - pieceStart);
            pieceStart = lineEndPos;
        }
        if (!m.hasMatch())
            break;
        prevBreak = m.capturedStart();
        lineStart = m.capturedEnd();
    }
    pieces << script.mid(pieceStart);
    return pieces;
}

void TDBAccess::ExecScript(const QString &script)
{
    TLightQuery q;
    q.SetAccess(this);
    // With both checks off, colons and macro-like text in the script reach the server unchanged.
    q.ParamCheck = false;
    q.MacroCheck = false;
    // The first failing piece ends the run with its exception; the pieces before it have already
    // been executed.
    for (const QString &piece : SplitScriptAtGo(script)) {
        q.SetSQL(piece);
        q.ExecSQL();
    }
}

bool TDBAccess::TableExists(const QString &name) { return TableExistsInDatabase(name, this); }

// ------------------------------------------------------ default accesses

void TDBAccess::RegisterDefaultDBAccess(TDBAccess *access)
{
    if (!access)
        return;
    auto &l = dbaccess_cpp::defaults().items;
    // Registering an access again does not move it to the end, so it does not become the default
    // that way.
    for (const QPointer<TDBAccess> &p : l)
        if (p == access)
            return;
    l.append(access);
}

void TDBAccess::UnregisterDefaultDBAccess(TDBAccess *access)
{
    auto &l = dbaccess_cpp::defaults().items;
    // Walks backwards because removing an item shifts those after it; entries of destroyed
    // accesses are swept out as well.
    for (qsizetype i = l.size() - 1; i >= 0; --i)
        if (l[i] == access || l[i].isNull())
            l.removeAt(i);
}

// The live access registered last is the default. After A and B it is B, and once B is
// unregistered it is A again.
TDBAccess *TDBAccess::GetDefaultDBAccess()
{
    auto &l = dbaccess_cpp::defaults().items;
    for (qsizetype i = l.size() - 1; i >= 0; --i)
        if (!l[i].isNull())
            return l[i];
    return nullptr;
}

void TDBAccess::SetAfterConnectHook(const TAfterConnectHook &hook) { dbaccess_cpp::afterConnectHook() = hook; }

// ----------------------------------------------------------- light query

TLightQuery::TLightQuery(QObject *owner) : TCustomLightQuery(owner), fieldIndex_(std::make_unique<TSortedFieldList>())
{
    SetAccess(TDBAccess::GetDefaultDBAccess());
}

TLightQuery::~TLightQuery()
{
    // The index refers to the data set of the adapter, so it lets go before the adapter is freed;
    // SetAccess and Notification keep the same order.
    fieldIndex_->SetDataSet(nullptr);
    FreeAdapter();
}

// Changing the access drops the adapter and with it an open result; setting the same access again
// changes nothing.
void TLightQuery::SetAccess(TDBAccess *value)
{
    if (value == access_)
        return;
    if (access_)
        access_->RemoveFreeNotification(this);
    fieldIndex_->SetDataSet(nullptr);
    FreeAdapter();
    access_ = value;
    accessObject_ = value;
    if (value)
        value->FreeNotification(this);
}

void TLightQuery::Notification(TComponent *component, TOperation operation)
{
    TCustomLightQuery::Notification(component, operation);
    // The access tells while it is being destroyed, when only its component
    // part is left: it is compared as an object and forgotten without a call.
    if (operation == opRemove && accessObject_ && static_cast<QObject *>(component) == accessObject_) {
        // Done by hand rather than through SetAccess(nullptr), which would call
        // RemoveFreeNotification on the access being destroyed.
        fieldIndex_->SetDataSet(nullptr);
        FreeAdapter();
        access_.clear();
        accessObject_ = nullptr;
    }
}

TQueryAdapter *TLightQuery::GetAdapter()
{
    if (Adapter())
        return Adapter();
    if (!access_)
        RaiseDBKernelError(QStringLiteral("TLightQuery error: cannot create query becouse not assigend DBAccess"));
    // The new adapter is expected to be attached to this query, so success is judged by Adapter()
    // and not by the returned pointer.
    access_->CreateQueryAdapter(this);
    // Without a connection there is nothing to run the query on.
    if (!Adapter())
        RaiseDBKernelError(QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected"));
    return Adapter();
}

// Macros are expanded on each read while the stored text keeps its macros, so a change to the
// access's macros takes effect at the next read.
QString TLightQuery::GetSQLText() const
{
    const QString text = TCustomLightQuery::GetSQLText();
    if (!MacroCheck || !access_ || access_->Macros.Count() == 0)
        return text;
    return access_->Macros.Expand(text);
}

void TLightQuery::untypedParamsToStrings() { UntypedParamsToStrings(); }

void TLightQuery::SetActive(bool value)
{
    // The index must not outlive the result it was built on, so it is detached before the state
    // changes and attached again at the end if the query is open.
    if (!IsDestroying())
        fieldIndex_->SetDataSet(nullptr);
    if (!access_)
        SetAccess(TDBAccess::GetDefaultDBAccess());
    untypedParamsToStrings();
    try {
        TCustomLightQuery::SetActive(value);
    } catch (const std::exception &e) {
        // The repetition stands outside the try block, so a second failure goes straight to the
        // caller. If the reconnect itself fails with an exception, that one replaces the original
        // error.
        if (!access_ || !access_->ReconnectAndRetry(e))
            throw;
        TCustomLightQuery::SetActive(value);
    }
    if (Active())
        fieldIndex_->SetDataSet(GetDataSet());
}

qint64 TLightQuery::ExecSQL()
{
    untypedParamsToStrings();
    try {
        return TCustomLightQuery::ExecSQL();
    } catch (const std::exception &e) {
        if (!access_ || !access_->ReconnectAndRetry(e))
            throw;
        return TCustomLightQuery::ExecSQL();
    }
}

// Uses the index when a result is attached to it, else asks the data set directly. Without an
// adapter it returns nullptr instead of creating one.
TField *TLightQuery::FindField(const QString &name)
{
    if (fieldIndex_->DataSet())
        return fieldIndex_->FindField(name);
    if (!Adapter())
        return nullptr;
    return GetDataSet()->FindField(name);
}

TField *TLightQuery::FieldByName(const QString &name)
{
    if (TField *f = FindField(name))
        return f;
    DatabaseError(Format(QStringLiteral("Field '%s' not found"), Name() + u'.' + name));
}

