// The helpers the domain steps share: table SQL with the triggers off,
// batched updates with their progress table, scripts and row lists from
// resources, key counters, database options and the custom upgraders.
#include "tools/vx_setup/support/stephelpers.h"

#include "tools/vx_setup/support/dsutils.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/crypto/hashalg.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QRegularExpression>

#include <memory>

namespace stephelpers_cpp {

constexpr int RangeBlock = 10000;   // keys per block, and rows that close a range

// The table statements and batched updates are SQL Server's.
void refuseOracle(TDBAccess *access)
{
    if (access->GetServerType() == 2)
        RaiseDBKernelError(QStringLiteral("Oracle sql not supported."));
}

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

QString triggersText(const QString &TableName, const char *verb)
{
    if (TableName.isEmpty())
        return QStringLiteral("\r\n");
    return QStringLiteral("\r\nALTER TABLE %1 %2 trigger ALL \r\n")
        .arg(SqlQualifiedName(TableName), QLatin1String(verb));
}

// The ranges of the rows above the last completed key, in one batch: the
// keys grouped by blocks of 10000 values, the blocks gathered into ranges
// of 10000 rows or more (the last one may hold fewer).
QString rangesBatch(const QString &TableName, const QString &KeyField, const QString &ProgressKey)
{
    const QString key = SqlName(KeyField);
    return QStringLiteral(
               "declare @last int\r\n"
               "select @last = LAST_COMPLETED_ID from SYS_UPGRADE_VALUES with (nolock) where ALIAS_VERSION = %1\r\n"
               "if @last is null set @last = 0\r\n"
               "declare @groups table(GRP int, LO int, HI int, CNT int)\r\n"
               "insert into @groups(GRP, LO, HI, CNT)\r\n"
               "  select %2 / %4, min(%2), max(%2), count(*) from %3 with (nolock)\r\n"
               "  where %2 > @last group by %2 / %4\r\n"
               "declare @ranges table(frID int, toID int, cnt int)\r\n"
               "declare @fr int, @to int, @cnt int, @lo int, @hi int, @n int\r\n"
               "set @cnt = 0\r\n"
               "declare cr_groups cursor local fast_forward for select LO, HI, CNT from @groups order by GRP\r\n"
               "open cr_groups\r\n"
               "fetch next from cr_groups into @lo, @hi, @n\r\n"
               "while @@fetch_status = 0\r\n"
               "begin\r\n"
               "  if @cnt = 0 set @fr = @lo\r\n"
               "  set @to = @hi\r\n"
               "  set @cnt = @cnt + @n\r\n"
               "  if @cnt >= %4\r\n"
               "  begin\r\n"
               "    insert into @ranges(frID, toID, cnt) values(@fr, @to, @cnt)\r\n"
               "    set @cnt = 0\r\n"
               "  end\r\n"
               "  fetch next from cr_groups into @lo, @hi, @n\r\n"
               "end\r\n"
               "close cr_groups\r\n"
               "deallocate cr_groups\r\n"
               "if @cnt > 0 insert into @ranges(frID, toID, cnt) values(@fr, @to, @cnt)\r\n"
               "select frID, toID, cnt from @ranges order by frID")
        .arg(SqlStr(ProgressKey), key, SqlQualifiedName(TableName), QString::number(RangeBlock));
}

const QString createUpgradeValues =
    QStringLiteral("create table %1 (ALIAS_VERSION varchar(100) NOT NULL, LAST_COMPLETED_ID int NULL, "
                   "PRIMARY KEY (ALIAS_VERSION))");

} // namespace stephelpers_cpp

TStepHelpers::TStepHelpers(TDBAccess *Access_, TDBRequest *Request, TLogProc Log_)
    : Access(Access_), RIns(Request), Log(std::move(Log_))
{
}

TStepHelpers::~TStepHelpers() = default;

void TStepHelpers::WriteLog(const QString &Line) const
{
    if (Log)
        Log(Line);
}

TDBRequest *TStepHelpers::request()
{
    if (!RIns)
        RaiseDBKernelError(QStringLiteral("The step helpers have no request."));
    if (!RIns->DBAccess())
        RIns->SetDBAccess(Access);
    return RIns;
}

QString TStepHelpers::DisableTriggersText(const QString &TableName)
{
    return stephelpers_cpp::triggersText(TableName, "disable");
}

QString TStepHelpers::EnableTriggersText(const QString &TableName)
{
    return stephelpers_cpp::triggersText(TableName, "enable");
}

// ------------------------------------------------------------ table SQL

void TStepHelpers::enableTriggersAfterFailure(const QString &TableName)
{
    if (TableName.isEmpty())
        return;
    try {
        TLightQuery q;
        q.SetAccess(Access);
        q.ParamCheck = false;
        q.MacroCheck = false;
        q.SetSQL(EnableTriggersText(TableName));
        q.ExecSQL();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Triggers of table [%1] not enabled again: %2")
                     .arg(TableName, stephelpers_cpp::messageOf(e)));
    }
}

void TStepHelpers::ExecTableSQL(const QString &TableName, const QString &SQL)
{
    stephelpers_cpp::refuseOracle(Access);
    if (Access->GetServerType() != 1)
        return;
    TDBRequest *r = request();
    try {
        r->SetSQL(DisableTriggersText(TableName) + SQL + EnableTriggersText(TableName));
        r->ExecSQL();
    } catch (const std::exception &e) {
        // The batch may have stopped between its two trigger statements.
        enableTriggersAfterFailure(TableName);
        throw Exception(QStringLiteral("Error table update on table [%1]\r\n%2")
                            .arg(TableName, stephelpers_cpp::messageOf(e)));
    }
}

void TStepHelpers::ExecTableSQLInTransaction(const QString &TableName, const QString &SQL)
{
    try {
        Access->InTransaction([&] { ExecTableSQL(TableName, SQL); });
    } catch (...) {
        // Only a server of the statement's own dialect got anything to undo.
        if (Access->GetServerType() == 1)
            enableTriggersAfterFailure(TableName);
        throw;
    }
}

// ------------------------------------------------------- batched updates

int TStepHelpers::StoredModuleVersion(const QString &Module)
{
    TLightQuery q;
    q.SetAccess(Access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select VERSION from VERSION where MODULE = %1").arg(SqlStr(Module)));
    q.Open();
    return q.IsEmpty() ? 0 : q.GetField(0)->AsInteger();
}

QString TStepHelpers::UpgradeProgressKey(const QString &TableName, const QString &SQL, const QString &Suffix)
{
    QString key = QStringLiteral("%1.%2 \"%3\" [%4]")
                      .arg(QString::number(StoredModuleVersion(QStringLiteral("DATABASE"))),
                           QString::number(StoredModuleVersion(QStringLiteral("RELEASE_VERSION"))), TableName,
                           MD5Hex(SQL));
    if (!Suffix.isEmpty())
        key += QLatin1Char('-') + Suffix;
    return key;
}

QList<TUpdateRange> TStepHelpers::PendingRanges(const QString &TableName, const QString &KeyField,
                                                const QString &ProgressKey)
{
    TLightQuery q;
    q.SetAccess(Access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(stephelpers_cpp::rangesBatch(TableName, KeyField, ProgressKey));
    q.Open();
    QList<TUpdateRange> ranges;
    for (q.First(); !q.Eof(); q.Next())
        ranges << TUpdateRange{q.FieldByName(QStringLiteral("frID"))->AsInteger(),
                               q.FieldByName(QStringLiteral("toID"))->AsInteger(),
                               q.FieldByName(QStringLiteral("cnt"))->AsInteger()};
    return ranges;
}

void TStepHelpers::runRange(const QString &TableName, const QString &SQL, const TUpdateRange &Range,
                            const QString &ProgressKey)
{
    QString text = SQL;
    text.replace(QStringLiteral(":FIRST_VALUE"), QString::number(Range.FromId), Qt::CaseInsensitive);
    text.replace(QStringLiteral(":LAST_VALUE"), QString::number(Range.ToId), Qt::CaseInsensitive);
    // The range and its progress row commit together: a run that stops
    // after the commit never applies the range again.
    try {
        Access->InTransaction([&] {
            ExecTableSQL(TableName, text);
            TLightQuery q;
            q.SetAccess(Access);
            q.ParamCheck = false;
            q.MacroCheck = false;
            q.SetSQL(QStringLiteral("update SYS_UPGRADE_VALUES set LAST_COMPLETED_ID = %1 where ALIAS_VERSION = %2")
                         .arg(QString::number(Range.ToId), SqlStr(ProgressKey)));
            q.ExecSQL();
        });
    } catch (...) {
        enableTriggersAfterFailure(TableName);
        throw;
    }
}

void TStepHelpers::RunBatchedUpdate(const QString &TableName, const QString &KeyField, const QString &SQL,
                                    const QString &Suffix)
{
    stephelpers_cpp::refuseOracle(Access);
    const int databaseVersion = StoredModuleVersion(QStringLiteral("DATABASE"));
    const QString progressKey = UpgradeProgressKey(TableName, SQL, Suffix);
    EnsureUpgradeValuesTable();
    {
        TLightQuery q;
        q.SetAccess(Access);
        q.ParamCheck = false;
        q.MacroCheck = false;
        q.SetSQL(QStringLiteral("if not exists(select 1 from SYS_UPGRADE_VALUES with (nolock) where ALIAS_VERSION = %1)\r\n"
                                "  insert into SYS_UPGRADE_VALUES (ALIAS_VERSION, LAST_COMPLETED_ID) values (%1, 0)")
                     .arg(SqlStr(progressKey)));
        q.ExecSQL();
    }
    const QList<TUpdateRange> ranges = PendingRanges(TableName, KeyField, progressKey);
    std::shared_ptr<IProgressBarIndicator> wait =
        StartSetupWait(QStringLiteral("Version ") + QString::number(databaseVersion), int(ranges.size()));
    const auto closeWait = OnScopeExit([&] {
        if (wait)
            wait->SetHidden(true);
        wait.reset();
    });
    int position = 0;
    for (const TUpdateRange &range : ranges) {
        runRange(TableName, SQL, range, progressKey);
        if (wait)
            wait->SetPosition(++position);
    }
}

void TStepHelpers::EnsureUpgradeValuesTable()
{
    const QString table = QLatin1String(UpgradeValuesTableName);
    TLightQuery q;
    q.SetAccess(Access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("if object_id('dbo.SYS_UPGRADE_VALUES') is null\r\n  ") +
             stephelpers_cpp::createUpgradeValues.arg(table));
    q.ExecSQL();

    q.SetSQL(QStringLiteral("select c.name as FIELD_NAME, t.name as TYPE_NAME, c.max_length as MAX_LENGTH\r\n"
                            "from sys.columns c join sys.types t on t.user_type_id = c.user_type_id\r\n"
                            "where c.object_id = object_id('dbo.SYS_UPGRADE_VALUES')"));
    q.Open();
    QStringList missing{QStringLiteral("ALIAS_VERSION"), QStringLiteral("LAST_COMPLETED_ID")};
    int aliasLength = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString field = q.FieldByName(QStringLiteral("FIELD_NAME"))->AsString().toUpper();
        const QString type = q.FieldByName(QStringLiteral("TYPE_NAME"))->AsString().toUpper();
        const int index = int(missing.indexOf(field));
        if (index < 0)
            continue;   // other columns are none of ours
        const QString wanted = field == QLatin1String("ALIAS_VERSION") ? QStringLiteral("VARCHAR") : QStringLiteral("INT");
        if (type != wanted)
            throw Exception(QStringLiteral("Invalid field type: \"%1\" (Table: \"%2\", field: \"%3\").")
                                .arg(type, table, field));
        if (field == QLatin1String("ALIAS_VERSION"))
            aliasLength = q.FieldByName(QStringLiteral("MAX_LENGTH"))->AsInteger();
        missing.removeAt(index);
    }
    q.Close();
    if (!missing.isEmpty())
        throw Exception(QStringLiteral("Missing field(s) \"%1\" in \"%2\".").arg(missing.join(QLatin1Char(',')), table));

    q.SetSQL(QStringLiteral("declare @ind int\r\n"
                            "select @ind = index_id from sys.indexes\r\n"
                            "where object_id = object_id('dbo.SYS_UPGRADE_VALUES') and is_primary_key = 1\r\n"
                            "select @ind as IND, index_col('dbo.SYS_UPGRADE_VALUES', @ind, 1) as FIRST_KEY"));
    q.Open();
    const bool hasKey = !q.FieldByName(QStringLiteral("IND"))->IsNull();
    const QString firstKey = q.FieldByName(QStringLiteral("FIRST_KEY"))->AsString();
    q.Close();
    if (!hasKey)
        throw Exception(QStringLiteral("Missing primary key in \"%1\".").arg(table));
    if (firstKey.compare(QLatin1String("ALIAS_VERSION"), Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Invalid 1-st primary key field: \"%1\" (Table: \"%2\").").arg(firstKey, table));

    if (aliasLength >= 100)
        return;
    // Too short for the keys of today: rebuilt at 100 characters with its
    // rows, in one transaction so that no row is lost on the way.
    WriteLog(QStringLiteral("Table %1: ALIAS_VERSION widened to 100 characters").arg(table));
    Access->InTransaction([&] {
        q.SetSQL(stephelpers_cpp::createUpgradeValues.arg(QStringLiteral("Tmp_SYS_UPGRADE_VALUES")));
        q.ExecSQL();
        q.SetSQL(QStringLiteral("if exists(select * from SYS_UPGRADE_VALUES)\r\n"
                                "  insert into Tmp_SYS_UPGRADE_VALUES (ALIAS_VERSION, LAST_COMPLETED_ID)\r\n"
                                "  select ALIAS_VERSION, LAST_COMPLETED_ID from SYS_UPGRADE_VALUES with (HOLDLOCK TABLOCKX)"));
        q.ExecSQL();
        q.SetSQL(QStringLiteral("drop table SYS_UPGRADE_VALUES"));
        q.ExecSQL();
        q.SetSQL(QStringLiteral("exec sp_rename 'Tmp_SYS_UPGRADE_VALUES', 'SYS_UPGRADE_VALUES', 'OBJECT'"));
        q.ExecSQL();
    });
}

// ----------------------------------------------------------- small tools

QString TStepHelpers::MD5Hex(const QString &Text)
{
    const QByteArray bytes = Cp1251::encode(Text);
    return BytesToHex(orvcrypto::HashBytes(orvcrypto::CALG_MD5, bytes.constData(), size_t(bytes.size())));
}

QString TStepHelpers::BytesToHex(const QByteArray &Data)
{
    return QString::fromLatin1(Data.toHex()).toUpper();
}

void TStepHelpers::OpenQueryText(TLightQuery *Query, const QString &SQL)
{
    Query->Close();
    Query->SetSQL(SQL);
    Query->Open();
}

std::unique_ptr<TDBCache> TStepHelpers::NewWriteThroughCache(TDBRequest *Request)
{
    auto cache = std::make_unique<TDBCache>();
    cache->SetRequest(Request);
    cache->CachedUpdates = false;
    return cache;
}

std::unique_ptr<TDBCache> TStepHelpers::LoadWholeTable(TDBRequest *Request, const QString &Table,
                                                       const QString &Fields)
{
    std::unique_ptr<TDBCache> cache = NewWriteThroughCache(Request);
    LoadWholeRange(cache.get(), Table, Table + QStringLiteral("_ID"), {0}, {2147483647}, Fields);
    return cache;
}

void TStepHelpers::LoadWholeRange(TDBCache *Cache, const QString &Table, const QString &KeyFields,
                                  const QVariantList &Low, const QVariantList &High, const QString &Fields)
{
    // In one packet: not the access's default.
    Cache->ParentPacketRecords = false;
    Cache->PacketRecords = -1;
    Cache->LoadRange(Table, KeyFields, Low, High, Fields);
}

QList<QVariantList> TStepHelpers::QueryRows(TDBAccess *Access, const QString &SQL)
{
    TLightQuery q;
    q.SetAccess(Access);
    q.MacroCheck = false;
    q.ParamCheck = false;
    OpenQueryText(&q, SQL);
    QList<QVariantList> out;
    const int columns = q.GetFieldCount();
    for (q.First(); !q.Eof(); q.Next()) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << q.GetField(c)->Value();
        out << row;
    }
    return out;
}

void TStepHelpers::ExecQueryText(TLightQuery *Query, const QString &SQL)
{
    Query->Close();
    Query->SetSQL(SQL);
    Query->ExecSQL();
}

void TStepHelpers::FixIdValue(TDBAccess *Access, const QString &KeyName)
{
    TLightQuery q;
    q.SetAccess(Access);
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select * from ID_VALUES where KEY_NAME=:KEY"));
    q.ParamByName(QStringLiteral("KEY"))->SetAsString(KeyName);
    q.Open();
    if (q.GetRecordCount() != 1)
        return;
    const int lastValue = q.FieldByName(QStringLiteral("LAST_VALUE"))->AsInteger();
    q.Close();
    TLightQuery m;
    m.SetAccess(Access);
    m.ParamCheck = false;
    m.MacroCheck = false;
    m.SetSQL(QStringLiteral("select max( %1 ) from %2")
                 .arg(SqlName(KeyName + QStringLiteral("_ID")), SqlQualifiedName(KeyName)));
    m.Open();
    const int highest = m.IsEmpty() ? 0 : m.GetField(0)->AsInteger();
    if (highest <= lastValue)
        return;
    q.SetSQL(QStringLiteral("update ID_VALUES set LAST_VALUE=:VAL where KEY_NAME=:KEY"));
    q.ParamByName(QStringLiteral("VAL"))->SetAsInteger(highest);
    q.ParamByName(QStringLiteral("KEY"))->SetAsString(KeyName);
    q.ExecSQL();
}

// ------------------------------------------------------------ resources

void TStepHelpers::ExecResourceScript(const QString &ResourceName)
{
    ExecSQLScript(ResourceText(ResourceName));
}

void TStepHelpers::ExecSQLScript(const QString &SQL)
{
    Access->ExecScript(SQL);
}

void TStepHelpers::ImportResourceRows(const QString &ResourceName, const QString &TableName,
                                      const QString &KeyField, const QStringList &Fields, QChar Delimiter)
{
    TStringList lines;
    LoadResourceText(&lines, ResourceName);
    QStringList columns{KeyField};
    for (const QString &f : Fields)
        if (!f.isEmpty())
            columns << f;

    auto cache = std::make_unique<TDBCache>();
    auto *request = new TDBRequest(cache.get());
    request->SetDBAccess(Access);
    cache->SetRequest(request);
    cache->OwnsRequest = true;
    // The rows go to the server together: a bad line leaves the table as it was.
    cache->SetCachedUpdates(true);
    Access->LoadMetadata();
    cache->LoadTable(TableName, columns.join(QStringLiteral(", ")));
    QStringList parts;
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Strings(i);
        if (line.trimmed().isEmpty())
            continue;
        SplitToArray(line, 0, parts, Delimiter);
        if (parts.size() > Fields.size())
            throw Exception(QStringLiteral("Resource %1, line %2: %3 values for %4 fields")
                                .arg(ResourceName, QString::number(i + 1), QString::number(parts.size()),
                                     QString::number(Fields.size())));
        cache->Append();
        cache->FieldByName(KeyField)->SetAsInteger(Access->GetID(TableName));
        for (qsizetype k = 0; k < parts.size(); ++k)
            if (!Fields[k].isEmpty())
                cache->FieldByName(Fields[k])->SetAsString(parts[k]);
        cache->Post();
    }
    cache->ApplyUpdates();
}

// ------------------------------------------------- options and upgraders

QString TStepHelpers::OptionDatabaseName(TDBVersion *Version) const
{
    TDBAccess *access = Version && Version->Access() ? Version->Access() : Access;
    return access->GetDatabaseName();
}

void TStepHelpers::SetDatabaseOption(TDBVersion *Version, const QString &Option, const QString &Value)
{
    TLightQuery q;
    q.SetAccess(Version && Version->Access() ? Version->Access() : Access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("EXEC sp_dboption %1, %2, %3")
                 .arg(SqlStr(OptionDatabaseName(Version)), SqlStr(Option), SqlStr(Value)));
    q.ExecSQL();
}

void TStepHelpers::RunUpgrader(TCustomDBUpgraderClass UpgraderClass, TDBVersion *Version)
{
    std::unique_ptr<TCustomDBUpgrader> upgrader = UpgraderClass();
    upgrader->OnNewTable = [this](TDBVersion *v) { return UpgraderNewTable(v); };
    upgrader->OnAddField = [this](TTableStruct *t, const QString &name, const QString &newName, TDataType type,
                                  int size, int precision, TFieldOptions options, TUpgradeAction action,
                                  const QString &caption, TStrings *custom) {
        UpgraderAddField(t, name, newName, type, size, precision, options, action, caption, custom);
    };
    upgrader->OnAddIndex = [this](TTableStruct *t, const QString &name, const QString &newName,
                                  const QString &fields, TIndexStructOptions options, TUpgradeAction action,
                                  bool primary) { UpgraderAddIndex(t, name, newName, fields, options, action, primary); };
    upgrader->OnAddLink = [this](TTableStruct *t, const QString &master, const QString &masterFields,
                                 const QString &newMasterFields, const QString &masterKeyFields,
                                 TDeleteAction deleteAction, TUpgradeAction action, const QString &caption,
                                 TStrings *custom) {
        UpgraderAddLink(t, master, masterFields, newMasterFields, masterKeyFields, deleteAction, action, caption,
                        custom);
    };
    upgrader->OnExecResource = [this](const QString &name) { ExecResourceScript(name); };
    upgrader->Execute(Version);
}

TTableStruct *TStepHelpers::UpgraderNewTable(TDBVersion *)
{
    RaiseDBKernelError(QStringLiteral("No step declarations are running."));
}

void TStepHelpers::UpgraderAddField(TTableStruct *, const QString &, const QString &, TDataType, int, int,
                                    TFieldOptions, TUpgradeAction, const QString &, TStrings *)
{
    RaiseDBKernelError(QStringLiteral("No step declarations are running."));
}

void TStepHelpers::UpgraderAddIndex(TTableStruct *, const QString &, const QString &, const QString &,
                                    TIndexStructOptions, TUpgradeAction, bool)
{
    RaiseDBKernelError(QStringLiteral("No step declarations are running."));
}

void TStepHelpers::UpgraderAddLink(TTableStruct *, const QString &, const QString &, const QString &,
                                   const QString &, TDeleteAction, TUpgradeAction, const QString &, TStrings *)
{
    RaiseDBKernelError(QStringLiteral("No step declarations are running."));
}
