// Running versions on a stand-in database file through TDBVersion::Execute.
// A version of 50 create descriptions (15 fields each, a key, a second
// index and a link to the table before): the tables, their metadata rows
// and triggers, the VERSION row and the cache aliases in one transaction.
// A version that renames a column of a table of 100,000 rows: the table is
// rebuilt through a copy (rows, child links, permissions, indexes and
// triggers).  Target: under 5 s for each version.  The finance module from
// nothing to its last version: under 20 s.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"
#include "tests/tools/vx_setup/finance/finance_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace bench_versions_cpp {

// tableName() pads to two digits, so the tables are V00 to V49.
constexpr int kTables = 50;
// Counts the key as well: V00 has its key and F1 to F14, the later tables have the key, REF1 and
// F2 to F14.
constexpr int kFields = 15;
// Picked by f % 7, so the types repeat along the fields: F1 is dtInteger, F5 dtMemo, F7 dtString
// again. F14 also falls on dtString, and that is the field the second index is built on.
const TDataType kTypes[] = {dtString, dtInteger, dtDateTime, dtMoney, dtNumeric, dtMemo, dtBoolean};

QString tableName(int t) { return QStringLiteral("V%1").arg(t, 2, 10, QLatin1Char('0')); }

// Creates by plain SQL the tables, the role row and the two functions that have to be in the
// database before a version is executed on it. It runs once on each new database file, since the
// create statements would meet existing objects the second time.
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
        "create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
        "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))\n"
        "create table REC_VERSION(TABLE_NAME varchar(30) not null, UNIREC_ID int not null, "
        "REC_GUID varchar(36), VERSION_GUID varchar(36), ISDELETED int, PATIENTS_ID int)\n"
        "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)\n"
        "create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)\n"
        "create table KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int)\n"
        "create table VERSION(MODULE varchar(30) not null, VERSION int not null)\n"
        "create table CACHESYS(ALIAS varchar(60) not null, VERSION int not null)\n"
        "create table DBROLE(DBROLE_ID int not null primary key, NAME varchar(30), DBNAME varchar(30))\n"
        "insert DBROLE values(0, 'Standart', 'PUBLIC')"));
    // Each function goes in its own Execute call, because SQL Server wants create function to be
    // the only statement of its batch. This one returns 1 whatever the state of the database.
    s->Execute(QStringLiteral("create function dbo.TriggersEnabled() returns bit as begin return 1 end"));
    s->Execute(QStringLiteral("create function dbo.orv_guid() returns nvarchar(36) as\r\nbegin\r\n"
                              "  return convert(varchar(36), newid())\r\nend"));
}

// Adds the description of table number t to the version. The caller goes through t in rising
// order, so the table that a link points to has been described before the table that holds the
// link.
void describe(TComponent &module, TDBVersion &version, int t)
{
    // The module is passed as the owner and nothing here deletes the description, so the module
    // has to live until the version has been executed.
    auto *ts = new TTableStruct(&module);
    ts->SetName(tableName(t) + QStringLiteral("_1"));
    ts->SetDBVersion(&version);
    ts->TableName = tableName(t);
    TFieldItem *key = ts->Fields->Add();
    key->FieldName = tableName(t) + QStringLiteral("_ID");
    key->DataType = dtAutoinc;
    key->Options = {foRequired};
    // The next field number. The key counts as field 0, and REF1 takes number 1 where there is a
    // link, so both cases end with kFields fields.
    int f = 1;
    if (t > 0) {
        TFieldItem *ref = ts->Fields->Add();
        ref->FieldName = QStringLiteral("REF1");
        ref->DataType = dtInteger;
        TLinkItem *link = ts->Links->Add();
        // V07 points to V06, and so on down to V00, which has no link. The 50 tables form one
        // chain of 49 cascading links.
        link->MasterTable = tableName(t - 1);
        link->MasterFields = ref->FieldName;
        link->MasterKeyFields = tableName(t - 1) + QStringLiteral("_ID");
        link->DeleteAction = daCascade;
        ++f;
    }
    for (; f < kFields; ++f) {
        TFieldItem *field = ts->Fields->Add();
        field->FieldName = QStringLiteral("F%1").arg(f);
        field->DataType = kTypes[f % (sizeof kTypes / sizeof kTypes[0])];
        // Size and precision are set on every field whatever its type. Only the numeric ones, F4
        // and F11, get 12 and the rest 40.
        field->Size = field->DataType == dtNumeric ? 12 : 40;
        field->Precision = 2;
    }
    TIndexItem *pk = ts->Indexes->Add();
    pk->Name = QStringLiteral("PrimaryKey");
    pk->IndexFields = key->FieldName;
    pk->Options = {idxPrimary};
    TIndexItem *second = ts->Indexes->Add();
    // Gives idxV07_F14 for V07. The field number follows kFields, so the index stays on the last
    // field when that constant changes.
    second->Name = QStringLiteral("idx%1_F%2").arg(tableName(t)).arg(kFields - 1);
    second->IndexFields = QStringLiteral("F%1").arg(kFields - 1);
}

} // namespace bench_versions_cpp

// Measures only version->Execute(). Building the database, the access and the 50 descriptions, and
// taking them down again, happens with the timer paused.
static void BM_ExecuteVersionOf50Creates(benchmark::State &state)
{
    using namespace bench_versions_cpp;
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass has a file and a registered name of its own, bench_versions_1 and onwards,
        // because version 1 has to start from a database without the tables.
        const QString name = QStringLiteral("bench_versions_%1").arg(++run);
        auto db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        kernelObjects(*db);
        auto access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->CacheFolder = dir.path();
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        auto module = std::make_unique<TComponent>();
        auto *version = new TDBVersion(module.get());
        version->SetName(QStringLiteral("BenchVersion1"));
        version->ModuleName = QStringLiteral("BENCH");
        version->Version = 1;
        version->SetAccess(access.get());
        for (int t = 0; t < kTables; ++t)
            describe(*module, *version, t);
        state.ResumeTiming();

        version->Execute();

        state.PauseTiming();
        // The version holds a plain pointer to the access, so the module that owns it goes first,
        // then the access, and the registration of the database last.
        module.reset();
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
        // The timer must be running when the pass ends: the next pass begins with PauseTiming, and
        // the library stops the timer itself after the last one.
        state.ResumeTiming();
    }
    state.counters["tables"] = kTables;
}
BENCHMARK(BM_ExecuteVersionOf50Creates)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace bench_versions_cpp {

// Tied to the insert in patients(), which joins five digit tables and so yields 10 to the power of
// 5 rows. Changing this number alone makes the check after the rebuild fail.
constexpr int kRows = 100000;

// The database of one run: a stand-in file with the kernel objects and an
// access connected to it.
struct TBenchDb
{
    QString name;
    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TDBAccess> access;

    // The order matters: the database is registered before the access is pointed at it, and the
    // kernel objects exist before the access connects.
    TBenchDb(const QTemporaryDir &dir, const QString &dbName) : name(dbName)
    {
        db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        kernelObjects(*db);
        access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->CacheFolder = dir.path();
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    }
    // Versions made on this access keep a plain pointer to it, so their module has to be destroyed
    // before this object.
    ~TBenchDb()
    {
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
    }
};

// Makes an empty version of module BENCH to which the caller attaches table descriptions. The
// returned pointer belongs to the module and is valid only as long as the module is.
TDBVersion *newVersion(TComponent &module, TDBAccess *access, int number)
{
    auto *version = new TDBVersion(&module);
    version->SetName(QStringLiteral("BenchVersion%1").arg(number));
    version->ModuleName = QStringLiteral("BENCH");
    version->Version = number;
    version->SetAccess(access);
    return version;
}

// PATIENTS (key, 8 columns, an index) with kRows rows, and VISITS pointing
// to it.
void patients(TDBAccess *access)
{
    // Local on purpose: the descriptions are needed only until Execute has run, and what remains
    // for the rebuild is the content of the database.
    TComponent module;
    TDBVersion *version = newVersion(module, access, 1);
    auto *ts = new TTableStruct(&module);
    ts->SetName(QStringLiteral("Patients"));
    ts->SetDBVersion(version);
    ts->TableName = QStringLiteral("PATIENTS");
    TFieldItem *key = ts->Fields->Add();
    key->FieldName = QStringLiteral("PATIENTS_ID");
    // A plain integer rather than the dtAutoinc used in describe(), since the insert below
    // supplies the key values itself.
    key->DataType = dtInteger;
    key->Options = {foRequired};
    for (int f = 1; f <= 8; ++f) {
        TFieldItem *field = ts->Fields->Add();
        field->FieldName = QStringLiteral("F%1").arg(f);
        // Odd fields are strings and even ones integers. The insert below alternates its values in
        // the same way, and F3, the field renamed later, is a string of size 40.
        field->DataType = f % 2 ? dtString : dtInteger;
        field->Size = 40;
    }
    TIndexItem *pk = ts->Indexes->Add();
    pk->Name = QStringLiteral("PrimaryKey");
    pk->IndexFields = key->FieldName;
    pk->Options = {idxPrimary};
    TIndexItem *second = ts->Indexes->Add();
    second->Name = QStringLiteral("idxF1");
    second->IndexFields = QStringLiteral("F1");
    auto *visits = new TTableStruct(&module);
    visits->SetName(QStringLiteral("Visits"));
    visits->SetDBVersion(version);
    visits->TableName = QStringLiteral("VISITS");
    TFieldItem *vkey = visits->Fields->Add();
    vkey->FieldName = QStringLiteral("VISITS_ID");
    vkey->DataType = dtInteger;
    vkey->Options = {foRequired};
    TFieldItem *ref = visits->Fields->Add();
    ref->FieldName = QStringLiteral("PATIENTS_ID");
    ref->DataType = dtInteger;
    TIndexItem *vpk = visits->Indexes->Add();
    vpk->Name = QStringLiteral("PrimaryKey");
    vpk->IndexFields = vkey->FieldName;
    vpk->Options = {idxPrimary};
    TLinkItem *link = visits->Links->Add();
    link->MasterTable = QStringLiteral("PATIENTS");
    link->MasterFields = QStringLiteral("PATIENTS_ID");
    link->DeleteAction = daCascade;
    version->Execute();

    // The digits 0 to 9, one row each. Joined with itself five times, this table counts through
    // all five-digit numbers.
    access->ExecSQL(QStringLiteral("create table N10(N int) insert N10 values(0) insert N10 values(1) "
                                   "insert N10 values(2) insert N10 values(3) insert N10 values(4) "
                                   "insert N10 values(5) insert N10 values(6) insert N10 values(7) "
                                   "insert N10 values(8) insert N10 values(9)"));
    // Keeps the table's triggers from firing for the bulk insert. They are enabled again straight
    // after it, so that the rebuild meets the table with its triggers active.
    access->ExecSQL(QStringLiteral("alter table PATIENTS disable trigger all"));
    // The five digits make the key: all zeros give 1 and all nines give 99999 + 1 = 100000, so the
    // keys run from 1 to kRows without gaps or duplicates. KRN_GUID is not among the fields
    // described above, and the insert fills it itself while the triggers are off.
    access->ExecSQL(QStringLiteral(
        "insert PATIENTS(PATIENTS_ID, F1, F2, F3, F4, F5, F6, F7, F8, KRN_GUID) "
        "select a.N * 10000 + b.N * 1000 + c.N * 100 + d.N * 10 + e.N + 1, 'name', 1, 'street', 2, 'town', 3, "
        "'note', 4, convert(varchar(36), newid()) from N10 a, N10 b, N10 c, N10 d, N10 e"));
    access->ExecSQL(QStringLiteral("alter table PATIENTS enable trigger all"));
    // Patient 5 exists (digits 0, 0, 0, 0, 4, plus 1), so the child link has a row behind it when
    // PATIENTS is rebuilt.
    access->ExecSQL(QStringLiteral("insert VISITS(VISITS_ID, PATIENTS_ID) values(1, 5)"));
}

} // namespace bench_versions_cpp

static void BM_RebuildTableOf100000RowsThroughACopy(benchmark::State &state)
{
    using namespace bench_versions_cpp;
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The rename can be done only once on a database, as F3 is gone afterwards, so each pass
        // builds and fills a new one outside the measured time.
        auto base = std::make_unique<TBenchDb>(dir, QStringLiteral("bench_rebuild_%1").arg(++run));
        patients(base->access.get());
        auto module = std::make_unique<TComponent>();
        // Number 2 follows the version 1 that patients() has executed for the same module.
        TDBVersion *version = newVersion(*module, base->access.get(), 2);
        auto *ts = new TTableStruct(module.get());
        ts->SetName(QStringLiteral("PatientsRename"));
        ts->SetDBVersion(version);
        ts->TableName = QStringLiteral("PATIENTS");
        ts->UpgradeAction = uaAlter;
        TFieldItem *renamed = ts->Fields->Add();
        renamed->FieldName = QStringLiteral("F3");
        renamed->NewName = QStringLiteral("STREET");
        renamed->DataType = dtString;
        // Type and size repeat those F3 was created with, so the name is the only thing that
        // changes.
        renamed->Size = 40;
        renamed->UpgradeAction = uaAlter;
        state.ResumeTiming();

        version->Execute();

        state.PauseTiming();
        // Counting by the new column name and the old value checks both halves of the work: the
        // column has its new name, and all 100,000 rows kept their text.
        if (base->access->SelectValue(QStringLiteral("select count(*) from PATIENTS where STREET = 'street'")).toInt() !=
            kRows)
            state.SkipWithError("the rebuilt table lost rows");
        module.reset();
        base.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_RebuildTableOf100000RowsThroughACopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// The finance benchmark below is run from here too, since BENCHMARK registers its function during
// static initialisation, before main starts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The finance module TESSAFIN from nothing to version 56 (191 table
// descriptions with their seed rows, procedure, default object and
// triggers) on the setup modules' fixture database with its clinical
// tables, in a stand-in file.  Target: under 20 s.
static void BM_FinanceModuleVersions1To56(benchmark::State &state)
{
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("bench_finance_%1").arg(++run);
        auto db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        auto access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->Connect(7);
        access->CacheFolder = dir.path();
        // Works through the access, so it comes after Connect. Like the construction of the
        // modules object, it is finished before the timer resumes.
        finance_fixture::PrepareFinanceDb(*access);
        finance_fixture::TFinanceModules modules;
        state.ResumeTiming();

        modules.Run(*access);

        state.PauseTiming();
        // The highest version recorded for the module shows whether the run got to its end. A run
        // that stopped earlier would otherwise give a time that looks too good.
        if (access->SelectValue(QStringLiteral("select max(VERSION) from VERSION where MODULE = 'TESSAFIN'")).toInt() != 56)
            state.SkipWithError("the module did not reach version 56");
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
        state.ResumeTiming();
    }
}
// A single pass, so the figure is one measurement and not an average.
BENCHMARK(BM_FinanceModuleVersions1To56)->Unit(benchmark::kMillisecond)->Iterations(1);
