#pragma once
// What the domain steps share besides their declarations: SQL on one table
// with its triggers off, resumable updates of large tables in key ranges
// (their progress kept in SYS_UPGRADE_VALUES), SQL scripts and row lists
// stored as the program's text resources, the repair of a key counter, a
// database option, and the custom upgraders run against the step's
// declarations.  Everything works on the setup form's access and request
// and runs at once, outside the version's transaction, unless it opens a
// transaction of its own.  The step module derives from TStepHelpers.

#include "tools/vx_setup/support/dbupgrader.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class TDBAccess;
class TDBCache;
class TDBRequest;
class TDBVersion;
class TLightQuery;

// The table that keeps the progress of the batched updates.
inline constexpr const char *UpgradeValuesTableName = "SYS_UPGRADE_VALUES";

// One key range of a batched update.
struct TUpdateRange
{
    int FromId = 0;
    int ToId = 0;
    int Count = 0;
    bool operator==(const TUpdateRange &) const = default;
};

class TStepHelpers
{
public:
    using TLogProc = std::function<void(const QString &Line)>;

    TStepHelpers(TDBAccess *Access = nullptr, TDBRequest *Request = nullptr, TLogProc Log = {});
    virtual ~TStepHelpers();
    TStepHelpers(const TStepHelpers &) = delete;
    TStepHelpers &operator=(const TStepHelpers &) = delete;

    // The setup form's access and request (the request gets the access when
    // it has none), and where the helpers write their log lines.
    TDBAccess *Access = nullptr;
    TDBRequest *RIns = nullptr;
    TLogProc Log;

    // "\r\nALTER TABLE <table> disable trigger ALL \r\n" ("enable" for the
    // other); a bare CR LF for an empty name.
    static QString DisableTriggersText(const QString &TableName);
    static QString EnableTriggersText(const QString &TableName);

    // Runs the SQL as one batch through the request, between the two texts
    // above (SQL Server).  A failure raises "Error table update on table
    // [<table>]" CR LF and the server's message, after the table's triggers
    // were switched on again.  Oracle: the kernel error "Oracle sql not
    // supported."; any other server: nothing.
    void ExecTableSQL(const QString &TableName, const QString &SQL);
    // The same inside a transaction of the access: committed after it,
    // rolled back and raised again on any failure.
    void ExecTableSQLInTransaction(const QString &TableName, const QString &SQL);

    // Updates the table in ranges of whole blocks of 10000 key values, each
    // range closed at 10000 rows or more: ":FIRST_VALUE" and ":LAST_VALUE"
    // (any letter case) in the SQL become the range's lowest and highest
    // key.  Each range runs with the table's triggers off and commits in
    // one transaction with its progress row, so a later run of the same
    // step (same stored versions, SQL and suffix) goes on after the last
    // committed range.
    void RunBatchedUpdate(const QString &TableName, const QString &KeyField, const QString &SQL,
                          const QString &Suffix = QString());
    // The progress key: "<DATABASE>.<RELEASE_VERSION> "<table>" [<MD5 of
    // the SQL>]" and "-<suffix>" when one is given.
    QString UpgradeProgressKey(const QString &TableName, const QString &SQL, const QString &Suffix);
    // The ranges still to do for a progress key, ordered by their lowest key.
    QList<TUpdateRange> PendingRanges(const QString &TableName, const QString &KeyField, const QString &ProgressKey);
    // Creates SYS_UPGRADE_VALUES when missing, checks its columns and
    // primary key (an Exception naming what is wrong) and widens a short
    // ALIAS_VERSION to 100 characters keeping the rows.
    void EnsureUpgradeValuesTable();
    // The stored version of a module (0 without a row).
    int StoredModuleVersion(const QString &Module);

    // The MD5 digest of the text's Windows-1251 bytes as 32 upper-case
    // hexadecimal digits.
    static QString MD5Hex(const QString &Text);
    // Each byte as two upper-case hexadecimal digits.
    static QString BytesToHex(const QByteArray &Data);
    // Close, set the text, open (or execute).
    static void OpenQueryText(TLightQuery *Query, const QString &SQL);
    static void ExecQueryText(TLightQuery *Query, const QString &SQL);
    // Every row of a query sent as written (no parameters, no macros), its
    // columns in order.
    static QList<QVariantList> QueryRows(TDBAccess *Access, const QString &SQL);
    // A cached data set on the request that writes each posted row at once.
    static std::unique_ptr<TDBCache> NewWriteThroughCache(TDBRequest *Request);
    // Every row of a table keyed by <table>_ID (keys 0 to 2147483647) in
    // such a data set.
    static std::unique_ptr<TDBCache> LoadWholeTable(TDBRequest *Request, const QString &Table,
                                                    const QString &Fields);
    // Loads every row of the key range into the cache in one packet (from
    // then on the cache reads whole ranges): a cache keeps only the rows of
    // its first packet, and what it does not hold it neither finds nor
    // visits.
    static void LoadWholeRange(TDBCache *Cache, const QString &Table, const QString &KeyFields,
                               const QVariantList &Low, const QVariantList &High,
                               const QString &Fields = QStringLiteral("*"));

    // Raises the counter of ID_VALUES for the key to the table's highest
    // <key>_ID; nothing without exactly one counter row or when the counter
    // is already as high.
    static void FixIdValue(TDBAccess *Access, const QString &KeyName);

    // Runs a text resource (batches cut at GO) on the access; a missing
    // resource raises EResNotFound.
    void ExecResourceScript(const QString &ResourceName);
    void ExecSQLScript(const QString &SQL);
    // Appends one row to the table per line of the resource: the parts of
    // the line (cut at the delimiter) go to the fields in order, the key
    // field takes a new key of the table's key counter.
    void ImportResourceRows(const QString &ResourceName, const QString &TableName, const QString &KeyField,
                            const QStringList &Fields, QChar Delimiter);

    // EXEC sp_dboption '<database>', '<option>', '<value>' on the version's
    // access.
    virtual void SetDatabaseOption(TDBVersion *Version, const QString &Option, const QString &Value);

    // Makes an upgrader of the class, binds its callbacks to the step's
    // declarations (the Upgrader... operations below) and lets it declare
    // the version's changes; the upgrader is freed also on failure.
    void RunUpgrader(TCustomDBUpgraderClass UpgraderClass, TDBVersion *Version);

protected:
    // The database name that sp_dboption is given: the one the setup form
    // shows; here the version's access's database.
    virtual QString OptionDatabaseName(TDBVersion *Version) const;

    // The step's declaration buffer, which the step module gives: a new
    // current table bound to the version (with the version's access), and
    // the items of the current table (the table argument is not used).
    // Here they raise EDBKernelError: no declarations are running.
    virtual TTableStruct *UpgraderNewTable(TDBVersion *Version);
    virtual void UpgraderAddField(TTableStruct *Table, const QString &FieldName, const QString &NewName,
                                  TDataType DataType, int Size, int Precision, TFieldOptions Options,
                                  TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomLines);
    virtual void UpgraderAddIndex(TTableStruct *Table, const QString &Name, const QString &NewName,
                                  const QString &IndexFields, TIndexStructOptions Options,
                                  TUpgradeAction UpgradeAction, bool Primary);
    virtual void UpgraderAddLink(TTableStruct *Table, const QString &MasterTable, const QString &MasterFields,
                                 const QString &NewMasterFields, const QString &MasterKeyFields,
                                 TDeleteAction DeleteAction, TUpgradeAction UpgradeAction, const QString &Caption,
                                 TStrings *CustomLines);

    void WriteLog(const QString &Line) const;

private:
    TDBRequest *request();
    // Switches the table's triggers on; a failure is only logged (the
    // caller reports its own error).
    void enableTriggersAfterFailure(const QString &TableName);
    void runRange(const QString &TableName, const QString &SQL, const TUpdateRange &Range,
                  const QString &ProgressKey);
};
