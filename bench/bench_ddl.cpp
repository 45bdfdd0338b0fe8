// Applying 200 create descriptions of 20 fields each (a key, two further
// indexes, up to four links to earlier tables) on a stand-in database file,
// in one transaction as a version run does: tables, system columns, metadata
// rows, indexes, link rows and the generated triggers.
// Target: under 10 s for the 200 tables.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_ddl_cpp {

constexpr int kTables = 200;
// Counts the key and the link columns too, so a table with four links gets 15 plain fields.
constexpr int kFields = 20;
constexpr int kLinks = 4;
// Indexed by link distance: the link to table t-1 cascades, t-2 restricts, t-3 sets null and t-4
// has daNoDelete.
const TDeleteAction kActions[kLinks] = {daCascade, daRestrict, daSetNull, daNoDelete};
const TDataType kTypes[] = {dtString, dtInteger, dtDateTime, dtMoney, dtNumeric, dtMemo, dtBoolean, dtLangString};

// Pads to three digits, so 7 gives T007. The key, index and link names are built from this text,
// so all of them follow a change here.
QString tableName(int t) { return QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0')); }

// What the kernel holds before any description is applied.
void kernelObjects(TSqlServerStandin &db)
{
    auto s = db.Connect();
    s->Execute(QStringLiteral(
        "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
        "SYSTEM bit, CUSTOM text, OWNER_NAME varchar(30), INSERT_HEAD text, INSERT_BODY text, "
        "UPDATE_HEAD text, UPDATE_BODY text, DELETE_HEAD text, DELETE_BODY text, REPL bit, "
        "BASE_TABLE varchar(30), OBJECT_KIND varchar(1), TRACE_LOG varchar(1), "
        "MIRROR_KEY_FIELDS varchar(255), IS_AUX varchar(1))\n"
        "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
        "REQUIRED bit, VISIBLE bit, METATYPE varchar(30), CUSTOM text, DATATYPE int, FSIZE int, FPREC int, "
        "ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int, primary key(TABLE_NAME, FIELD_NAME))\n"
        "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
        "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))\n"
        "create index TABLELINK_CHILD on TABLELINK(CHILD)\n"
        "create index TABLELINK_PARENT on TABLELINK(PARENT)\n"
        "create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
        "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))\n"
        "create table REC_VERSION(TABLE_NAME varchar(30) not null, UNIREC_ID int not null, "
        "REC_GUID varchar(36), VERSION_GUID varchar(36), ISDELETED int, PATIENTS_ID int)\n"
        "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)\n"
        "create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)\n"
        "create table KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int)"));
    // Each function goes in an Execute of its own, because T-SQL wants CREATE FUNCTION to be the
    // first statement of its batch.
    s->Execute(QStringLiteral("create function dbo.TriggersEnabled() returns bit as begin return 1 end"));
    s->Execute(QStringLiteral("create function dbo.orv_guid() returns nvarchar(36) as\r\nbegin\r\n"
                              "  return convert(varchar(36), newid())\r\nend"));
}

// Fills ts as the description of table t. Its links point only to lower numbers, so the
// descriptions have to be executed in ascending order for each master table to exist first.
void describe(TTableStruct &ts, TDBVersion &version, int t)
{
    ts.SetName(tableName(t) + QStringLiteral("_1"));
    ts.SetDBVersion(&version);
    ts.TableName = tableName(t);
    TFieldItem *key = ts.Fields->Add();
    key->FieldName = tableName(t) + QStringLiteral("_ID");
    key->DataType = dtAutoinc;
    key->Options = {foRequired};
    int f = 1;
    // The t - l test stops at table 0: T000 gets no link, T002 gets REF1 to T001 and REF2 to T000.
    // f advances with each link, so from T004 on it leaves the loop at 5.
    for (int l = 1; l <= kLinks && t - l >= 0; ++l, ++f) {
        TFieldItem *ref = ts.Fields->Add();
        ref->FieldName = QStringLiteral("REF%1").arg(l);
        ref->DataType = dtInteger;
        TLinkItem *link = ts.Links->Add();
        link->MasterTable = tableName(t - l);
        link->MasterFields = ref->FieldName;
        link->MasterKeyFields = tableName(t - l) + QStringLiteral("_ID");
        link->DeleteAction = kActions[l - 1];
    }
    // Continues from the f the links left: T000 gets F1 to F19, T004 and later F5 to F19. F17 to
    // F19 therefore exist in every table, and the indexes below count on that.
    for (; f < kFields; ++f) {
        TFieldItem *field = ts.Fields->Add();
        field->FieldName = QStringLiteral("F%1").arg(f);
        // The type follows the field number, so a given F name has the same type in each table.
        // F17, F18 and F19 come out as dtInteger, dtDateTime and dtMoney. Raising kFields moves
        // the indexes to other types: with 22, F21 would be a dtMemo.
        field->DataType = kTypes[f % (sizeof kTypes / sizeof kTypes[0])];
        field->Size = field->DataType == dtNumeric ? 12 : 40;
        field->Precision = 2;
        field->Custom->Add(QStringLiteral("Label=Field %1").arg(f));
    }
    TIndexItem *pk = ts.Indexes->Add();
    pk->Name = QStringLiteral("PrimaryKey");
    pk->IndexFields = key->FieldName;
    pk->Options = {idxPrimary};
    TIndexItem *second = ts.Indexes->Add();
    // The table name is part of the index name, as in idxT007_F19, which keeps the names distinct
    // across the database.
    second->Name = QStringLiteral("idx%1_F%2").arg(tableName(t)).arg(kFields - 1);
    second->IndexFields = QStringLiteral("F%1").arg(kFields - 1);
    TIndexItem *third = ts.Indexes->Add();
    third->Name = QStringLiteral("idx%1_F%2").arg(tableName(t)).arg(kFields - 2);
    third->IndexFields = QStringLiteral("F%1,F%2").arg(kFields - 2).arg(kFields - 3);
}

} // namespace bench_ddl_cpp

// Only the transaction is timed; building the database, the connection and the descriptions
// happens with the clock paused. An iteration covers all 200 tables, so the reported time compares
// directly with the target.
static void BM_Create200DescribedTables(benchmark::State &state)
{
    using namespace bench_ddl_cpp;
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new number each iteration gives a new file and registered name, so no run meets the
        // tables of the one before.
        const QString name = QStringLiteral("bench_ddl_%1").arg(++run);
        auto db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        // Creates the metadata tables before the access object connects and the descriptions write
        // their rows to them.
        kernelObjects(*db);
        auto access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->CacheFolder = dir.path();
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        TDBVersion version;
        version.SetName(QStringLiteral("DBVersion1"));
        version.SetAccess(access.get());
        std::vector<std::unique_ptr<TTableStruct>> tables;
        for (int t = 0; t < kTables; ++t) {
            tables.push_back(std::make_unique<TTableStruct>());
            describe(*tables.back(), version, t);
        }
        state.ResumeTiming();

        // The commit is inside the timed part, so its cost counts as well.
        version.StartTransaction();
        for (auto &ts : tables)
            ts->Execute();
        version.Commit();

        state.PauseTiming();
        // The descriptions hold a pointer to version, and version one to access, so they go before
        // the connection is closed.
        tables.clear();
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
        // The next iteration begins with PauseTiming, which needs a running timer.
        state.ResumeTiming();
    }
    state.counters["tables"] = kTables;
}
BENCHMARK(BM_Create200DescribedTables)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
