#pragma once
// Record locks in the server table BLOCK.  Whoever holds the row of
// (table name, record id) holds the record: the record editors take the
// lock when they switch a record into edit mode and release it when they
// leave it.  A lock is re-entrant for the connection that holds it under
// the same description, and a row left behind by a connection that no
// longer exists is taken over by the next connection that asks; there is
// no time-out.
//
// Taking a lock is one atomic step: the test and the insert or take-over
// run in one transaction of the access, the test reading the record's row
// with update and range locks, so that two connections never both hold
// one record's lock.  The plain reads (FindRecordLock, ReadRecordLock)
// read without locks.
//
// The process-wide data module DMBlocks runs every statement through its
// one light query, bound to the program's database access (the server
// module's DBAccess1, else the default access) unless its Access names
// another one.  Main thread only.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBAccess;
class TLC;
class TLightQuery;

// One lock row of BLOCK; BlockId -1: no lock, or a refusal (the row then
// describes the holder).
struct TBlockItem {
    int BlockId = -1;
    int ProcessId = 0;
    QString TableName;
    int RecordId = 0;
    QString Description;
    QString UserName;
    TDateTime CreationDate = 0;
    QString HostName;
};

class TDMBlocks : public TDataModule
{
    ORV_COMPONENT_CLASS(TDMBlocks, TDataModule)
public:
    explicit TDMBlocks(QObject *owner = nullptr);
    ~TDMBlocks() override;

    // params and operations are empty; msg holds the texts of the unit.
    TLC *params, *operations, *msg;
    // The access the statements run on; nil: the program's access.
    TDBAccess *Access = nullptr;

    // The size of BLOCK.HOST_NAME: longer computer names are cut to it.
    static constexpr int HostNameSize = 20;

    // Takes the lock of (table name, record id) or reports its holder.  An
    // empty table name or a record id of 0 raises EDBKernelError.
    void AcquireRecordLock(const QString &tableName, int recordId, const QString &userName,
                           const QString &description, bool compareDescription, TBlockItem &item);
    void AcquireRecordLockChecked(const QString &tableName, int recordId, const QString &userName,
                                  const QString &description, TBlockItem &item)
    {
        AcquireRecordLock(tableName, recordId, userName, description, true, item);
    }
    // Deletes the lock row (a row already gone is no error); a block id of 0
    // raises EDBKernelError.
    void ReleaseRecordLock(int blockId);
    // The lock of a record (read without locks); BlockId -1 when none.
    void FindRecordLock(const QString &tableName, int recordId, TBlockItem &item);
    // A lock row by its id; BlockId -1 unless exactly one row is found.
    void ReadRecordLock(int blockId, TBlockItem &item);
    // A new row for item on this connection; the new block id.
    int InsertRecordLock(const TBlockItem &item);
    // Rewrites item's row for this connection (process id, user name,
    // description, date, host name); reads back the process id, the date
    // and the host name into item.
    void TakeOverRecordLock(TBlockItem &item);
    // Through the schema's procedure IsExistsProcId.
    bool IsLockProcessAlive(int processId);
    int GetServerProcessId();
    int GetCurrentDatabaseId();
    // "dbo.fnGetDateLocal()" when the sessions have a time offset, else
    // "GetDate()".
    QString GetLockDateExpression() const;

    TDBAccess *EffectiveAccess() const;
    TLightQuery *Query() const { return query_; }

private:
    void checkRecord(const QString &tableName, int recordId) const;
    void checkBlockId(int blockId) const;
    TLightQuery *bound();
    // The record's row; forUpdate reads it with update and range locks.
    void findRecordLock(const QString &tableName, int recordId, TBlockItem &item, bool forUpdate);
    TLightQuery *query_;
};

// The process-wide module, made on first use and freed with the application.
TDMBlocks *DMBlocks();
void FreeDMBlocks();
void RegisterDMBlocksModule();

// The unit's operations on DMBlocks.
void AcquireRecordLock(const QString &tableName, int recordId, const QString &userName, const QString &description,
                       bool compareDescription, TBlockItem &item);
void AcquireRecordLockChecked(const QString &tableName, int recordId, const QString &userName,
                              const QString &description, TBlockItem &item);
void ReleaseRecordLock(int blockId);
void FindRecordLock(const QString &tableName, int recordId, TBlockItem &item);
void ReadRecordLock(int blockId, TBlockItem &item);
bool IsLockProcessAlive(int processId);
int GetServerProcessId();
int GetCurrentDatabaseId();
QString GetLockDateExpression();
// This computer's name, cut to the size of BLOCK.HOST_NAME.
QString GetLocalComputerName();

// The refusal as one text: the requested operation "is locked by another
// user.", CR LF, the holder's date, host and user, and the holder's
// operation when it differs from the requested one.
QString BuildLockRefusalText(const TBlockItem &refused, const QString &requested);
// The header lines and the details lines of the refusal dialog.
void LockRefusalDialogTexts(const TBlockItem &refused, const QString &requested, QStringList &header,
                            QStringList &details);

// The tables whose records the record editors lock in edit mode, and the
// user name they write into BLOCK.USER_NAME; both empty unless the
// application fills them.
QStringList &LockableTables();
QString &LockUserName();
