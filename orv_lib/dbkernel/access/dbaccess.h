#pragma once
// The database access object every program owns (TDBAccess): the kernel
// connection, the connect sequence with its option bits, disconnect,
// reconnect and the automatic reconnect-and-retry of light queries, the
// session work on a fresh connection (session options, process id, server
// version, rights, the session row and its context, the user id, the
// server time offset), the process-wide list of default accesses; and the
// light query (TLightQuery) bound to an access, with macro expansion, a
// field index and the one-statement helpers.

#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/access/transactionscope.h"
#include "orv_lib/dbkernel/meta/macroinfo.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class TDBAccess;
class TRunCache;
class TLightQuery;
class TSortedFieldList;
class TTablePropsList;
class TTableProps;
class TFieldProps;
class TLinksSet;
class TReportTempTablePropsStorage;
class TIDPoolList;
class IProgressBarIndicator;
class TField;

// Server error numbers of the connected server type, read by the kernel's
// error helpers.
struct TServerErrorNumbers
{
    int UserError = 51002;
    int FailedLogin = 18456;
    int DuplicateKey1 = 2601;
    int DuplicateKey2 = 2627;
    int LostConnection = 10025;
    int LowestApplicationError = 100000;
};
const TServerErrorNumbers &ServerErrorNumbers();
void SetServerErrorNumbers(int serverType);

// Whether the session table has TIME_OFFSET (set by each session
// registration); chooses the server date expression.
bool SessionTimeOffsetAvailable();
// The column of the user table that holds the login name (initially LOGIN).
QString LoginColumn();
void SetLoginColumn(const QString &column);
// An optional administrator check the owning program may install.
using TAdministratorCheck = std::function<bool(TDBAccess *access)>;
void SetAdministratorCheck(const TAdministratorCheck &fn);

class TDBCache;
struct TCalcExpr;

// What the connect sequence learns of the session; only the access writes
// it (at connect, reconnect and the server-time sync).
struct TSessionFacts {
    int SessionID = 0;
    bool HasAdminRights = false;
    QString ClientAddress;
    double ServerTimeOffset = -2147483647.0;
    double LastServerTimeSync = 0;
};

class TDBAccess : public TComponent
{
    Q_OBJECT
public:
    explicit TDBAccess(QObject *owner = nullptr);
    ~TDBAccess() override;

    // Option bits of Connect.
    static constexpr quint8 coSkipMetadata = 1;
    static constexpr quint8 coSkipVersionCheck = 2;
    static constexpr quint8 coSkipMacros = 4;
    static constexpr quint8 coVersionWarnOnly = 8;

    TDBConnection *Connection() const { return connection_; }
    // True while a query on the access's connection is opening its cursor
    // (a poll arriving through message processing then keeps away).
    bool IsOpeningCursor() const;
    // What the running setup run keeps of the database (runcache.h);
    // nullptr outside a run.
    TRunCache *RunCache() const;
    const TSessionFacts &Session() const { return session_; }
    QString Login, Password;
    QString UserTableName;
    int UserID = 0;
    int DepartmentID = 0, MedDepartmentID = 0;
    int DBUserID = -1;
    quint8 Language = 0;
    quint8 DbDefaultLanguage = 0;
    bool UseBooleanChar = false;
    bool Connected = false;
    bool Reconnecting = false;
    int BlobBytes = 0;
    QString CacheFolder;
    QString UpgradeProgram;
    QString ConnectionScript;
    bool AllowKernelUpgrade = false;
    int KernelVersion = 0;
    int DatabaseVersion = 0;
    TStringList ModuleVersions;
    TMacroInfo Macros;
    TStringList MacroLines;
    TStringList NameMap;
    TStringList LangFieldOverrides;
    QChar DecimalChar = u'.';
    int DefaultPacket = 30;
    // Cached data sets loaded through this access, in registration order
    // (each cache registers itself once when it loads and unregisters when
    // it is destroyed or loses its request).
    const QList<TDBCache *> &OpenCaches() const { return openCaches_; }
    void RegisterOpenCache(TDBCache *cache);
    void UnregisterOpenCache(TDBCache *cache);
    // Data sets behind calculated lookups, by upper-cased table name: those
    // the program registers (not owned) and those made on demand (owned,
    // with their requests) (cache/dbcache_lookups.cpp).
    QMap<QString, QPointer<TComponent>> LookupSources, AutoLookupSources;
    // A nil cache unregisters.
    void RegisterLookupSource(const QString &table, TDBCache *cache);
    TDBCache *FindLookupSource(const QString &table) const;
    // The registered source of the lookup table, else the one made before,
    // else a new one selecting the table's key fields; the displayed field
    // is added to its select list when missing (an open source closes).
    TDBCache *GetLookupSource(const TCalcExpr &expr);
    void FreeAutoLookupSources();
    TLightQuery *InternalQuery() const { return internalQuery_; }
    TLightQuery *InternalQuery2() const { return internalQuery2_; }

    // Events (all optional).
    std::function<void(const std::exception &e, bool &reraise)> OnConnectError;
    std::function<bool(TDBAccess *sender)> OnVersionCheck;
    std::function<int()> OnGetUserID;
    std::function<void(int userId, QString &name)> OnGetUserName;
    std::function<void(TDBAccess *sender, bool &retry)> OnReconnect;
    std::function<void(TDBAccess *sender)> OnSessionRegistered;
    QList<std::function<void(TDBAccess *access)>> UserChangedListeners;

    // Steps of the connect sequence that later layers plug in (metadata,
    // macros, version check); none by default.
    std::function<void(TDBAccess *access)> MetadataLoader;
    std::function<void(TDBAccess *access)> MacroLoader;
    std::function<bool(TDBAccess *access, bool warnOnly)> VersionChecker;

    void Connect(quint8 options);
    void Disconnect(bool keepCaches, bool connectionFlag);
    void Reconnect(bool keepCaches);
    bool GetConnected() const;
    bool IsConnectionError(const std::exception &e, int code) const;
    // Called by light queries when an operation failed: true when the
    // access reconnected and the operation may be repeated once.  Only the
    // lost-connection error counts, never inside an open transaction (the
    // transaction is gone with the connection), and never while a
    // reconnect is running.
    bool ReconnectAndRetry(const std::exception &e);
    // Connect attempts of one reconnect before it gives up.
    static int MaxReconnectAttempts;
    // The text of the retry question.
    static QString &ReconnectErrorText();
    // What ends the application when the user chooses to close it.
    using TTerminateHook = std::function<void()>;
    static void SetTerminateHook(const TTerminateHook &hook);

    TDBConnectionParams &GetConnectionParams() const { return connection_->Params(); }
    int GetServerType() const { return connection_->Params().GetServerKind(); }
    QString GetServerName() const { return connection_->Params().GetServerName(); }
    QString GetDatabaseName() const { return connection_->Params().GetDatabaseName(); }
    void SetUserTableName(const QString &name);
    bool IsMappedName(const QString &name) const;
    QString MapName(const QString &name) const;
    virtual QString MapTableName(const QString &name) const { return name; }
    virtual QString MapFieldName(const QString &name) const { return name; }
    bool ResourceModeEnabled() const { return false; }
    QString GetUserDisplayName(int userId) const;
    TQueryAdapter *CreateQueryAdapter(TCustomLightQuery *query);

    // One-statement helpers on a temporary light query.
    qint64 ExecSQL(const QString &text);
    QVariant SelectValue(const QString &text);
    // Pieces separated by lines that hold GO alone (blanks around it and
    // letter case ignored) run in order, without parameters or macros; a
    // "go" inside a string, a comment or a longer line does not cut.
    void ExecScript(const QString &script);
    bool TableExists(const QString &name);

    // ---- session, rights and user
    void SessionSetup();
    void RunSessionOptions(TLightQuery *query);
    void InitConnectionContext(TLightQuery *query);
    void DetermineUserRights();
    bool IsAdministrator();
    void CheckAdministrator(const QString &operation);
    bool IsDbOwner();
    bool IsServer2005OrLater() const { return serverMajorVersion_ > 8; }
    // The server's major version as it reported it when connecting (7 when
    // it did not say).
    int GetServerMajorVersion() const { return serverMajorVersion_; }
    bool IsDbAdmin(const QString &loginName);
    int GetDbUserID();
    void GrantViewServerState(const QString &principal);
    bool HasViewServerState();
    int GetUserID();
    void DetermineUserID();
    void NotifyUserChanged();
    QString GetUserKeyField();
    void RegisterSession();
    void EndSession();
    void ReRegisterSession();
    bool CheckSessionID();
    TDateTime GetServerNow();
    // The local clock of the server-time offset (tests replace it).
    static std::function<TDateTime()> &LocalNow();

    // ---- default accesses (the list does not own its items)
    static void RegisterDefaultDBAccess(TDBAccess *access);
    static void UnregisterDefaultDBAccess(TDBAccess *access);
    static TDBAccess *GetDefaultDBAccess();
    using TAfterConnectHook = std::function<void(TDBAccess *access)>;
    static void SetAfterConnectHook(const TAfterConnectHook &hook);

    // What ends the application (the terminate hook, else exit code 1).
    static void TerminateApplication();

    // ---- multi-language texts (access/dbaccess_langtext.cpp).  Languages: 0 none, 1 fra,
    // 2 rus, 3 esp, 4 eng.
    static QString LangCode(int lang);
    static QString LangMarker(int lang);
    bool HasLangPart(const QString &value, int lang, int &pos) const;
    bool HasLangPart(const QString &value, int &pos) const { return HasLangPart(value, Language, pos); }
    QString ExtractLangText(const QString &value, int lang) const;
    QString GetLangText(const QString &value) const { return ExtractLangText(value, Language); }
    QString GetLangTextStrict(const QString &value, int lang) const;
    // texts[0..4] by language (texts[0] used only when the data language is 0).
    QString BuildLangString(const QStringList &texts) const;
    // Raises EDBKernelError when newText holds a "#" that is not one of the
    // language markers: such a text cannot be stored in the format.
    void MergeLangText(QString &value, const QString &newText) const;
    void MergeLangTextTo(const QString &oldValue, const QString &newText, QString &result) const;
    QString GetLangTextSQL(const QString &columnExpr) const { return GetLangTextSQLFor(columnExpr, Language); }
    QString GetLangTextSQLFor(const QString &columnExpr, int lang) const;
    int GetDataLanguage() const { return DbDefaultLanguage != 0 ? DbDefaultLanguage : Language; }
    void SetLanguage(int lang) { Language = quint8(lang); }
    static int LangFieldStorageSize(int length) { return (length + 5) * 4; }
    void LangGetText(TField *field, QString &text) const;
    void LangSetText(TField *field, const QString &text) const;
    // When set, merging replaces a value wholesale.
    static bool &MultiLangDisabled();

    // ---- metadata (meta/metadata.cpp, access/dbaccess_metaload.cpp)
    TTablePropsList *TablePropsList = nullptr;
    TLinksSet *LinksSet = nullptr;
    bool HasDurationFields = false, HasLangFields = false, HasMoneyFields = false;
    // Waits for the machine-wide metadata lock before the user is asked
    // (count and length of one wait).
    static int MetadataLockWaits;
    static int MetadataLockWaitMs;
    void LoadMetadata() { LoadMetadataWithProgress(nullptr); }
    // Without a caller's indicator the load shows the wait window ("Загрузка
    // метаданных...") that the kernel's window library makes
    // (InstallMetadataWaitWindow); without that library, the application's
    // indicator source is asked.
    void LoadMetadataWithProgress(IProgressBarIndicator *progress);
    using TWaitWindowMaker = std::function<std::shared_ptr<IProgressBarIndicator>(const QString &caption)>;
    static void SetMetadataWaitWindowMaker(const TWaitWindowMaker &maker);
    void ReloadTableMetadata(const QString &name, bool invalidate);
    void InvalidateMetadataCache();
    void AddMetaMacroProps();
    void ReplaceTableProps(TTablePropsList *list, TTableProps *props);
    // Every open cache that refers to old refers to replacement instead
    // (nil: forgets it); called before a description is freed.
    void RepointOpenCaches(TTableProps *old, TTableProps *replacement);
    // The lock file of the metadata load: in the cache folder (the access's
    // CacheFolder, else the program environment's folder of this server and
    // database).
    QString MetadataLockFileName() const;
    TTableProps *FindTableProps(const QString &name) const;
    QString GetTableKeyFields(const QString &name) const;
    bool AreFieldsLinked(const TFieldProps *f1, const TFieldProps *f2) const;
    QString GetAuditFieldLabel(int kind) const;
    static int GetRefTableKind(const TStrings *custom);
    static bool IsExtRefLink(const TStrings *custom);
    // Temporary tables of statistic reports, per report name (schema/table/temptables.cpp).
    TReportTempTablePropsStorage *TempTableStorage = nullptr;
    // Nil when the report or its table is unknown.
    TTableProps *FindTempTableProps(const QString &report, const QString &table) const;
    // Creates the report's list unless props is nil (then nothing happens
    // for an unknown report), then puts the table (nil removes it).
    void SetTempTableProps(const QString &report, const QString &table, TTableProps *props);

    // ---- SQL dialect (meta/dialect.cpp)
    bool LoadMacros();
    QStringList BuiltInMacroLines() const;
    int GetKrnSysFlag(int index);
    int ReadKrnSysFlag(const QString &name);
    void ReadDbDefaultLanguage();
    QString SqlTypeName(TFieldType fieldType, int size) const;
    QString BuildCastExpr(const QString &expr, TFieldType fieldType, int size) const;
    QString GetConnectionCaption(bool withType) const;
    QString GetTempStatResultName() const;
    void PrepareParams(TParams &params) const;
    bool IsCurrencyConversionAvailable() const;
    // The name of the macro of the temporary statistic result table.
    static QString &TempStatResultMacroName();

    // ---- module and cache versions (dbaccess_versions.cpp)
    std::function<void(int storedVersion, int requiredVersion)> OnKernelUpgrade;
    std::function<void(const QString &module, int version, QString &alias)> OnGetCacheAlias;
    std::function<void(const QString &alias)> OnCacheVersionChanged;
    // The kernel steps the schema engine owns (7 to 10, 12 to 26); false
    // ends the upgrade.  Without it such a step fails.
    std::function<bool(TDBAccess *access, int step)> KernelSchemaStep;
    // The process-wide default of KernelSchemaStep (the schema engine's
    // start-up sets it).
    static std::function<bool(TDBAccess *access, int step)> &DefaultKernelSchemaStep();
    static int &KernelVersionCap();
    void RegisterModuleVersion(const QString &name, int version);
    void SetVersionCheckHandler(const std::function<bool(TDBAccess *sender)> &handler) { OnVersionCheck = handler; }
    bool CheckModuleVersions(bool warnOnly);
    void LaunchUpgradeProgram();
    void SetModuleVersion(const QString &module, int version);
    void IncCacheVersion(const QString &aliases);
    bool UpgradeKernel(int storedVersion, int requiredVersion);
    void AddTableLinkKind();
    // How the upgrade program is started (program, arguments, folder);
    // by default a detached process.
    using TStartProgramHook = std::function<bool(const QString &program, const QStringList &args, const QString &folder)>;
    static void SetStartProgramHook(const TStartProgramHook &hook);

    // ---- keys and transactions (dbaccess_keys.cpp)
    TIDPoolList *IDPool = nullptr;
    int GetID(const QString &keyName, const QString &ignored = QString(), int count = 1);
    int FetchIDs(const QString &keyName, int count);
    QString GetKeyField(const QString &keyName);
    int InitKeyValue(const QString &keyName);
    void StartTransaction(int ignored = 0);
    void Commit();
    void Rollback();
    // Runs fn in a transaction: commit on return, rollback on an exception,
    // whose error goes on unchanged (transactionscope.h).
    template <class F>
    decltype(auto) InTransaction(F &&fn)
    {
        return RunInTransaction(*this, std::forward<F>(fn));
    }

private:
    void connectSequence(quint8 options);
    void closeOpenCaches();
    void ensureRights();
    void createKernelParts();
    void freeKernelParts();
    void loadMetadataLocked(IProgressBarIndicator *progress);
    bool kernelStep(int step);
    bool destroying_ = false;
    TDBConnection *connection_;
    TLightQuery *internalQuery_;
    TLightQuery *internalQuery2_;
    QList<TDBCache *> openCaches_;
    TSessionFacts session_;
    // What the connect sequence learns of the server and of the session's
    // user: 0 rights not read yet, 1 administrator, 2 not.
    int serverMajorVersion_ = 0;
    quint8 adminState_ = 0;
    bool isDbOwner_ = false;
};

// The light query of the kernel: bound to an access (the default access
// when none is given), with macro expansion, a field index over the
// result, untyped parameters sent as strings, and one repetition after the
// access reconnected a lost connection.
class TLightQuery : public TCustomLightQuery
{
    Q_OBJECT
public:
    explicit TLightQuery(QObject *owner = nullptr);
    ~TLightQuery() override;

    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *value);

    TQueryAdapter *GetAdapter() override;
    QString GetSQLText() const override;
    void SetActive(bool value) override;
    qint64 ExecSQL() override;

    TField *FindField(const QString &name);
    // EDatabaseError "Field '<query>.<field>' not found" when absent.
    TField *FieldByName(const QString &name);
    QVariant GetFieldValue(const QString &name) { return FieldByName(name)->Value(); }

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    void untypedParamsToStrings();
    QPointer<TDBAccess> access_;
    QObject *accessObject_ = nullptr; // the same object, for comparing while it goes away
    std::unique_ptr<TSortedFieldList> fieldIndex_;
};

// Whether a table (any object of that name), an index of a table or a
// column exists on the server of the access, asked through a temporary
// table description (schema/table/schemaengine.cpp).  Absence is false; server
// errors pass unchanged; without an access EDBKernelError.
bool TableExistsInDatabase(const QString &tableName, TDBAccess *access);
bool IndexExistsInDatabase(const QString &tableName, const QString &indexName, TDBAccess *access);
bool FieldExistsInDatabase(const QString &tableName, const QString &fieldName, TDBAccess *access);

// The server expression that extracts the part of a multi-language column:
// col the column expression, quotedMarker the marker as an SQL literal (or
// a macro argument standing for one).  Four lines joined by CR LF, with a
// line break before the first and after the last.
QString LangPartExtractionSQL(const QString &col, const QString &quotedMarker);

// Splits a script at lines holding GO alone (the pieces as they stand,
// including the line breaks around them; a script ending with a GO line
// gives a final piece of the last line break).
QStringList SplitScriptAtGo(const QString &script);
