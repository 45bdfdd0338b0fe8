#pragma once
// The replication settings document: the RM_ tables of the database shown
// as one tree of cached requests.  Schemes are grouped by kind, from the
// IS_LOCAL flag of their two databases ("local": the database of this
// installation):
//   outgoing       outgoing database local, incoming not local or none;
//   incoming       outgoing database not local;
//   import-export  both local;
// a mirror scheme (RM_MIRROR_SCHEMES_ID set) is listed under its main
// scheme only.  The rule is kept as the outside replication service,
// which reads the same tables, applies it: an incoming database whose
// IS_LOCAL is NULL counts as not local, while a scheme whose outgoing
// database has a NULL IS_LOCAL is in none of the groups (the database
// editor stores 1 or 0).
//
// Each cache has a master cache whose current record selects its rows
// (MasterFields names the detail column when it is not the master's key)
// and a kind of record text (RecordText).  The RM_ tables' record editors
// are found by table name through the document editor hooks
// (RegisterReplicationEditors).

#include "orv_lib/proto/lists/dbdata.h"

#include <QtCore/QHash>
#include <QtCore/QString>

class TDBAccess;
class TDBCache;
class TDBRequest;

// How a cache's current record reads in the document.
enum TReplRecordText {
    rrtCode,        // the value of the cache's code field
    rrtTable,       // TABLE_NAME   (TITLE)
    rrtInTable,     // TABLE_NAME -> IN_TABLE_NAME   (TITLE -> IN_TITLE)
    rrtField,       // NAME   (TITLE)
    rrtInField,     // NAME -> IN_NAME   (TITLE -> IN_TITLE)
    rrtLink,        // TABLE_NAME   (TITLE)   (KEY_FIELDS)
    rrtStartTime,   // HH:MM
    rrtParameter,   // LABEL, else PARAM_NAME
};

// "HH:MM", both parts two digits.
QString FormatStartTime(int Hours, int Minutes);

class TdmRepl : public TDBData
{
    ORV_COMPONENT_CLASS(TdmRepl, TDBData)
public:
    // Builds every request and cache (none is opened).  The requests use
    // Access, else the server data module's DBAccess1.
    explicit TdmRepl(QObject *owner = nullptr, TDBAccess *Access = nullptr);
    ~TdmRepl() override;

    TDBRequest *FindRequest(const QString &Name) const;
    TDBCache *FindCache(const QString &Name) const;
    // The text of the cache's current record.
    QString RecordText(TDBCache *Cache) const;
    TReplRecordText RecordTextKind(TDBCache *Cache) const { return textKinds_.value(Cache, rrtCode); }
    // The field whose value is the record text of an rrtCode cache.
    QString CodeField(TDBCache *Cache) const { return codeFields_.value(Cache); }
    // The roots of the tree: the database list, the three scheme kinds and
    // the common filter parameters.
    QList<TDBCache *> RootCaches() const;
    // The caches whose master is Cache, in creation order.
    QList<TDBCache *> DetailCaches(TDBCache *Cache) const;
    // Opens Detail for the current record of its master.
    void OpenDetail(TDBCache *Detail);

private:
    void build(TDBAccess *access);
    QHash<TDBCache *, TReplRecordText> textKinds_;
    QHash<TDBCache *, QString> codeFields_;
};

// The record editors of the RM_ tables by table name: RM_DATABASES
// TfDBEditor, RM_SCHEMES TfScheme, RM_TABLES TfRTable, RM_TRANSPORTS
// TfRTransport, RM_CMD_STARTUP TfCmdStartup.
const QList<QPair<QString, QString>> &ReplicationEditorClassNames();
// Chains the document editor hooks: a table of the list has an editor
// once its class is registered with the class registry.
void RegisterReplicationEditors();
// Registers TdmRepl with the class registry (start-up).
void RegisterReplicationDocumentClass();
