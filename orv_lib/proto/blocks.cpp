/*
 * Runs record locking as SQL batches over one shared light query. A statement method gets the
 * query from bound(), which closes it and ties it to the current access, then sets text and
 * parameters, executes, and reads the fields before a TCloser closes it again. AcquireRecordLock
 * joins these methods in one transaction: search, then insert, refuse or take over. Since the
 * query is shared, a nested call that uses it must come before the caller's own bound(). The free
 * functions forward to the module that DMBlocks() makes on demand.
 */
#include "orv_lib/proto/blocks.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>

namespace blocks_cpp {

// The one slot for the process-wide module, returned by reference so that DMBlocks() can fill it
// and the destructor can empty it.
TDMBlocks *&current()
{
    static TDMBlocks *p = nullptr;
    return p;
}

// A text parameter; a text that is empty after trimming goes as NULL.
void setTextOrNull(TLightQuery *q, const QString &name, const QString &value)
{
    TParam *p = q->ParamByName(name);
    p->SetAsString(value);
    // Only the test trims: " x " is sent with its blanks, while "   " becomes NULL.
    if (value.trimmed().isEmpty())
        p->Clear();
}

void setText(TLightQuery *q, const QString &name, const QString &value)
{
    q->ParamByName(name)->SetAsString(value);
}

// Closes the query when the scope ends, also on error.
struct TCloser {
    // Borrowed, not owned: the module's query outlives the scope.
    TLightQuery *q;
    ~TCloser()
    {
        // An exception leaving a destructor would end the program, most easily while an error from
        // the statement is already unwinding, so a failing Close is dropped and the first error
        // reaches the caller.
        try {
            q->Close();
        } catch (...) {
        }
    }
};

QString dateText(TDateTime value) { return DateTimeToStr(value); }

} // namespace blocks_cpp

TDMBlocks::TDMBlocks(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("DMBlocks"));
    params = new TLC(this);
    params->SetName(QStringLiteral("params"));
    operations = new TLC(this);
    operations->SetName(QStringLiteral("operations"));
    msg = new TLC(this);
    msg->SetName(QStringLiteral("msg"));
    // The number before "=" is the key passed to GetConst and FormatConst. Texts 14 and 16 take an
    // operation name for their %s, so they go through FormatConst; the others are used as they
    // stand.
    msg->SetConsts(QStringList{
        QStringLiteral("3=Не задано имя таблицы"),
        QStringLiteral("4=Не задан идентификатор записи"),
        QStringLiteral("5=Не задан идентификатор блока"),
        QStringLiteral("11=Дата блокирования: "),
        QStringLiteral("12=Имя пользователя: "),
        QStringLiteral("13=Имя компьютера: "),
        QStringLiteral("14=Операция \"%s\" "),
        QStringLiteral("15=заблокирована другим пользователем."),
        QStringLiteral("16=Заблокирована операцией: \"%s\""),
    });
    query_ = new TLightQuery(this);
    query_->setObjectName(QStringLiteral("Query"));
}

TDMBlocks::~TDMBlocks()
{
    // Another TDMBlocks instance may be destroyed while the shared one lives, so only the module
    // in the slot empties it. The next DMBlocks() then makes a new one instead of returning a
    // dangling pointer.
    if (blocks_cpp::current() == this)
        blocks_cpp::current() = nullptr;
}

TDBAccess *TDMBlocks::EffectiveAccess() const
{
    if (Access)
        return Access;
    if (ServerModule && ServerModule->DBAccess1)
        return ServerModule->DBAccess1;
    return TDBAccess::GetDefaultDBAccess();
}

// Called at the start of each statement. The access is worked out anew each time, so a changed
// Access or ServerModule takes effect with the next statement. Any result still open from an
// earlier statement is lost here, so its fields must have been read by then.
TLightQuery *TDMBlocks::bound()
{
    TDBAccess *access = EffectiveAccess();
    if (!access)
        RaiseDBKernelError(QStringLiteral("Record locks: no database access"));
    query_->Close();
    if (query_->Access() != access)
        query_->SetAccess(access);
    return query_;
}

void TDMBlocks::checkRecord(const QString &tableName, int recordId) const
{
    if (tableName.trimmed().isEmpty())
        RaiseDBKernelError(msg->GetConst(3));
    // Only 0 counts as not set; negative ids pass.
    if (recordId == 0)
        RaiseDBKernelError(msg->GetConst(4));
}

void TDMBlocks::checkBlockId(int blockId) const
{
    if (blockId == 0)
        RaiseDBKernelError(msg->GetConst(5));
}

// Returns SQL text, not a date. It is spliced into the insert and update batches, so the server
// computes the lock's date when it runs them and the workstation's clock plays no part.
QString TDMBlocks::GetLockDateExpression() const
{
    return SessionTimeOffsetAvailable() ? QStringLiteral("dbo.fnGetDateLocal()") : QStringLiteral("GetDate()");
}

// With forUpdate the hints keep the row, or the gap where it would be, locked until the
// transaction ends. They exclude other connections only inside a transaction, as in
// AcquireRecordLock; outside one the locks would go as soon as the statement is done. NOLOCK
// neither waits nor blocks, but may show a row whose transaction is later rolled back.
void TDMBlocks::findRecordLock(const QString &tableName, int recordId, TBlockItem &item, bool forUpdate)
{
    checkRecord(tableName, recordId);
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    // The table name is bound as a parameter because it is free text; the record id is an integer
    // and can be written into the statement. Should several rows exist for one record, the order
    // makes the lowest BLOCK_ID the one that counts.
    q->SetSQL(QStringLiteral("select BLOCK_ID, PROCESS_ID, BLOCK_DESC, USER_NAME, CREATION_DATE, HOST_NAME "
                             "from BLOCK %1 where TABLE_NAME = :TableName and BLOCK_ITEM_ID = %2 order by BLOCK_ID")
                  .arg(forUpdate ? QStringLiteral("WITH (UPDLOCK, HOLDLOCK)") : QStringLiteral("WITH(NOLOCK)"),
                       QString::number(recordId)));
    blocks_cpp::setText(q, QStringLiteral("TableName"), tableName);
    q->Open();
    // Reset only after Open has succeeded, so a failing query leaves the caller's item as it was.
    // When no row is found, item keeps BlockId -1 but names the table and record asked for.
    item = TBlockItem();
    item.TableName = tableName;
    item.RecordId = recordId;
    if (q->IsEmpty())
        return;
    item.BlockId = q->FieldByName(QStringLiteral("BLOCK_ID"))->AsInteger();
    item.ProcessId = q->FieldByName(QStringLiteral("PROCESS_ID"))->AsInteger();
    item.Description = q->FieldByName(QStringLiteral("BLOCK_DESC"))->AsString();
    item.UserName = q->FieldByName(QStringLiteral("USER_NAME"))->AsString();
    item.CreationDate = q->FieldByName(QStringLiteral("CREATION_DATE"))->AsDateTime();
    item.HostName = q->FieldByName(QStringLiteral("HOST_NAME"))->AsString();
}

void TDMBlocks::FindRecordLock(const QString &tableName, int recordId, TBlockItem &item)
{
    findRecordLock(tableName, recordId, item, false);
}

void TDMBlocks::ReadRecordLock(int blockId, TBlockItem &item)
{
    checkBlockId(blockId);
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("select PROCESS_ID, TABLE_NAME, BLOCK_ITEM_ID, BLOCK_DESC, USER_NAME, CREATION_DATE, "
                             "HOST_NAME from BLOCK WITH(NOLOCK) where BLOCK_ID = %1")
                  .arg(blockId));
    q->Open();
    item = TBlockItem();
    // Here the item stays fully default, with no table name or record id, unlike the result of an
    // unsuccessful findRecordLock.
    if (q->GetRecordCount() != 1)
        return;
    item.BlockId = blockId;
    item.ProcessId = q->FieldByName(QStringLiteral("PROCESS_ID"))->AsInteger();
    item.TableName = q->FieldByName(QStringLiteral("TABLE_NAME"))->AsString();
    item.RecordId = q->FieldByName(QStringLiteral("BLOCK_ITEM_ID"))->AsInteger();
    item.Description = q->FieldByName(QStringLiteral("BLOCK_DESC"))->AsString();
    item.UserName = q->FieldByName(QStringLiteral("USER_NAME"))->AsString();
    item.CreationDate = q->FieldByName(QStringLiteral("CREATION_DATE"))->AsDateTime();
    item.HostName = q->FieldByName(QStringLiteral("HOST_NAME"))->AsString();
}

// Takes only the record, description, user and host from item. The block id comes from up_get_id,
// the process id from @@spid and the date from the server, so whatever item holds in those fields
// is ignored. The closing select returns the new id, which is why the batch is opened rather than
// executed.
int TDMBlocks::InsertRecordLock(const TBlockItem &item)
{
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("declare @id int\r\n"
                             "execute dbo.up_get_id @KEYNAME = 'BLOCK', @SHIFT = 1, @ID = @id output\r\n"
                             "insert into BLOCK (BLOCK_ID, PROCESS_ID, TABLE_NAME, BLOCK_ITEM_ID, BLOCK_DESC, "
                             "USER_NAME, CREATION_DATE, HOST_NAME)\r\n"
                             "values (@id, @@spid, :TableName, %1, :Desc, :UserName, %2, :HostName)\r\n"
                             "select @id as rec_id")
                  .arg(QString::number(item.RecordId), GetLockDateExpression()));
    blocks_cpp::setTextOrNull(q, QStringLiteral("TableName"), item.TableName);
    blocks_cpp::setTextOrNull(q, QStringLiteral("Desc"), item.Description);
    blocks_cpp::setText(q, QStringLiteral("UserName"), item.UserName);
    blocks_cpp::setText(q, QStringLiteral("HostName"), item.HostName);
    q->Open();
    return q->FieldByName(QStringLiteral("rec_id"))->AsInteger();
}

// Needs the BlockId of an existing row. Update and read-back travel in one batch, so the process
// id and date put into item are those just written. Table name and record id are not touched.
void TDMBlocks::TakeOverRecordLock(TBlockItem &item)
{
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("update BLOCK set PROCESS_ID = @@spid, USER_NAME = :UserName, BLOCK_DESC = :Desc, "
                             "CREATION_DATE = %2, HOST_NAME = :HostName where BLOCK_ID = %1\r\n"
                             "select @@spid as pr_id, creation_date, host_name from BLOCK where BLOCK_ID = %1")
                  .arg(QString::number(item.BlockId), GetLockDateExpression()));
    blocks_cpp::setText(q, QStringLiteral("UserName"), item.UserName);
    blocks_cpp::setTextOrNull(q, QStringLiteral("Desc"), item.Description);
    blocks_cpp::setText(q, QStringLiteral("HostName"), item.HostName);
    q->Open();
    item.ProcessId = q->FieldByName(QStringLiteral("pr_id"))->AsInteger();
    item.CreationDate = q->FieldByName(QStringLiteral("creation_date"))->AsDateTime();
    item.HostName = q->FieldByName(QStringLiteral("host_name"))->AsString();
}

// Deletes by id alone, whichever connection holds the row, so pass only the id of a lock that was
// granted.
void TDMBlocks::ReleaseRecordLock(int blockId)
{
    checkBlockId(blockId);
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("delete block where block_id = %1").arg(blockId));
    q->ExecSQL();
}

bool TDMBlocks::IsLockProcessAlive(int processId)
{
    // Must run before bound(): it uses the same query and would replace the SQL and close the
    // result of this method.
    const int databaseId = GetCurrentDatabaseId();
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("declare @res bit execute IsExistsProcId %1, %2, @res output select @res as res")
                  .arg(QString::number(processId), QString::number(databaseId)));
    q->Open();
    return q->FieldByName(QStringLiteral("RES"))->AsBoolean();
}

int TDMBlocks::GetServerProcessId()
{
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("SELECT @@spid as p_id"));
    q->Open();
    return q->FieldByName(QStringLiteral("p_id"))->AsInteger();
}

int TDMBlocks::GetCurrentDatabaseId()
{
    TLightQuery *q = bound();
    blocks_cpp::TCloser closer{q};
    q->SetSQL(QStringLiteral("SELECT db_id() AS DB_ID"));
    q->Open();
    return q->FieldByName(QStringLiteral("DB_ID"))->AsInteger();
}

void TDMBlocks::AcquireRecordLock(const QString &tableName, int recordId, const QString &userName,
                                  const QString &description, bool compareDescription, TBlockItem &item)
{
    // Tested before the transaction starts, so a bad argument raises without opening one.
    checkRecord(tableName, recordId);
    // The test and the write in one transaction, the test holding the
    // record's range: a second connection waits until this one commits and
    // then finds the row written here.
    TDBAccess *access = EffectiveAccess();
    if (!access)
        RaiseDBKernelError(QStringLiteral("Record locks: no database access"));
    // Filled inside the transaction and copied to item only after InTransaction returns; when
    // anything raises, the caller's item is unchanged.
    TBlockItem result;
    access->InTransaction([&] {
        TBlockItem found;
        findRecordLock(tableName, recordId, found, true);
        if (found.BlockId <= 0) {
            TBlockItem fresh;
            fresh.TableName = tableName;
            fresh.RecordId = recordId;
            fresh.Description = description;
            fresh.UserName = userName;
            fresh.HostName = GetLocalComputerName();
            const int id = InsertRecordLock(fresh);
            // The insert returns only the id, so the row is read back for the process id and date
            // set by the server. It runs on the same access, inside the transaction, and so finds
            // the uncommitted row.
            ReadRecordLock(id, result);
            return;
        }
        // Suppose process 57 holds the record under "Edit". While 57 is alive, process 60 is
        // refused, and 57 itself is refused for "Print" if compareDescription is set. Process 57
        // asking for "Edit", or for "Print" without the comparison, falls through to the
        // take-over, as does anyone once 57 is gone.
        if (IsLockProcessAlive(found.ProcessId) &&
            (GetServerProcessId() != found.ProcessId || (compareDescription && found.Description != description))) {
            result = found;
            // The other fields still describe the holder for the refusal texts, but the holder's
            // block id is withheld, so -1 is how a caller recognizes a refusal.
            result.BlockId = -1;
            return;
        }
        // The row and its block id are kept, so asking again on the same connection returns the
        // same id. Nothing counts the requests: a single ReleaseRecordLock ends the lock for all
        // of them.
        result = found;
        result.UserName = userName;
        result.Description = description;
        result.HostName = GetLocalComputerName();
        TakeOverRecordLock(result);
    });
    item = result;
}

// ---------------------------------------------------------------- the unit

TDMBlocks *DMBlocks()
{
    if (!blocks_cpp::current()) {
        blocks_cpp::current() = CreateDataModule<TDMBlocks>();
        // Set once per process, so the clean-up routine is registered a single time even when the
        // module is freed and made again. Qt runs it when the application object is destroyed.
        static bool routineAdded = false;
        if (!routineAdded) {
            routineAdded = true;
            qAddPostRoutine(&FreeDMBlocks);
        }
    }
    return blocks_cpp::current();
}

// The destructor empties the slot, so a second call deletes a null pointer and does nothing.
void FreeDMBlocks() { delete blocks_cpp::current(); }

void RegisterDMBlocksModule() { RegisterComponentClass<TDMBlocks>(); }

// Like the forwarders below, creates the module on its first use.
void AcquireRecordLock(const QString &tableName, int recordId, const QString &userName, const QString &description,
                       bool compareDescription, TBlockItem &item)
{
    DMBlocks()->AcquireRecordLock(tableName, recordId, userName, description, compareDescription, item);
}

void AcquireRecordLockChecked(const QString &tableName, int recordId, const QString &userName,
                              const QString &description, TBlockItem &item)
{
    DMBlocks()->AcquireRecordLockChecked(tableName, recordId, userName, description, item);
}

void ReleaseRecordLock(int blockId) { DMBlocks()->ReleaseRecordLock(blockId); }
void FindRecordLock(const QString &tableName, int recordId, TBlockItem &item)
{
    DMBlocks()->FindRecordLock(tableName, recordId, item);
}
void ReadRecordLock(int blockId, TBlockItem &item) { DMBlocks()->ReadRecordLock(blockId, item); }
bool IsLockProcessAlive(int processId) { return DMBlocks()->IsLockProcessAlive(processId); }
int GetServerProcessId() { return DMBlocks()->GetServerProcessId(); }
int GetCurrentDatabaseId() { return DMBlocks()->GetCurrentDatabaseId(); }
QString GetLockDateExpression() { return DMBlocks()->GetLockDateExpression(); }

// Both the insert and the take-over get the host name here, so it fits the column: a name of 25
// characters keeps its first 20.
QString GetLocalComputerName() { return QSysInfo::machineHostName().left(TDMBlocks::HostNameSize); }

QString BuildLockRefusalText(const TBlockItem &refused, const QString &requested)
{
    TLC *msg = DMBlocks()->msg;
    QString text = msg->FormatConst(14, requested) + msg->GetConst(15) + QStringLiteral("\r\n") +
                   blocks_cpp::dateText(refused.CreationDate) + QStringLiteral(" [") + refused.HostName +
                   QStringLiteral("] ") + QStringLiteral(" - ") + refused.UserName;
    // Two users can want the same operation; naming it twice would add nothing. If "Edit" is
    // refused because of "Print", the second line ends with the operation "Print"; if both are
    // "Edit", it ends with the user.
    if (refused.Description != requested)
        text += QStringLiteral(" - ") + msg->FormatConst(14, refused.Description);
    return text + QLatin1Char('.');
}

// Both lists are replaced, not appended to. Unlike BuildLockRefusalText, the details name the
// holder's operation even when it equals the requested one.
void LockRefusalDialogTexts(const TBlockItem &refused, const QString &requested, QStringList &header,
                            QStringList &details)
{
    TLC *msg = DMBlocks()->msg;
    header = QStringList{msg->FormatConst(14, requested), msg->GetConst(15)};
    details = QStringList{msg->FormatConst(16, refused.Description), msg->GetConst(12) + refused.UserName,
                          msg->GetConst(11) + blocks_cpp::dateText(refused.CreationDate),
                          msg->GetConst(13) + refused.HostName};
}

// Returned by reference so that the application fills the list in place; being a local static, it
// exists from the first call on, whatever the order of start-up.
QStringList &LockableTables()
{
    static QStringList tables;
    return tables;
}

QString &LockUserName()
{
    static QString name;
    return name;
}
