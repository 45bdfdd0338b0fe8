// The structure engine on a stand-in database file of 1,000 tables of 20
// columns (three indexes, one link, metadata rows each), each compared with
// a description that repeats it unchanged: loading and comparing every
// table, and the comparison alone over 1,000 models already loaded.
// "changes" counts the items written back (0 expected).
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_structcompare_cpp {

// fill() creates this many tables and TBench describes the same number, so each description has
// its table.
constexpr int tableCount = 1000;

// One column definition feeds both sides of the comparison. The SQL type goes into the create
// table statement, while type, size, precision and the required flag go into METAFIELD and into
// the description. The SQL type has to agree with the other values, or the engine could find
// differences in an unchanged table.
struct TColumn
{
    QString name, sqlType;
    TDataType type;
    int size, prec;
    bool required;
};

// Four fixed columns are followed by sixteen generated ones, whose type depends on the remainder
// of i by 4: N4 is an integer, S5 a string, D6 a date, M7 a memo, and so on up to M19. That gives
// four of each kind.
QList<TColumn> columnsOf(const QString &table)
{
    QList<TColumn> cols = {{table + QStringLiteral("_ID"), QStringLiteral("int identity not null"), dtAutoinc, 0, 0, true},
                           {QStringLiteral("CODE"), QStringLiteral("varchar(20) not null"), dtString, 20, 0, true},
                           {QStringLiteral("CLIENTS_ID"), QStringLiteral("int null"), dtInteger, 0, 0, false},
                           {QStringLiteral("AMOUNT"), QStringLiteral("numeric(12, 2) null"), dtNumeric, 12, 2, false}};
    for (int i = cols.size(); i < 20; ++i) {
        switch (i % 4) {
        case 0: cols.append({QStringLiteral("N%1").arg(i), QStringLiteral("int null"), dtInteger, 0, 0, false}); break;
        case 1:
            cols.append({QStringLiteral("S%1").arg(i), QStringLiteral("varchar(60) null"), dtString, 60, 0, false});
            break;
        case 2: cols.append({QStringLiteral("D%1").arg(i), QStringLiteral("datetime null"), dtDateTime, 0, 0, false}); break;
        default: cols.append({QStringLiteral("M%1").arg(i), QStringLiteral("text null"), dtMemo, 0, 0, false}); break;
        }
    }
    return cols;
}

// The number is padded to four digits, so table 7 is T0007 and the last one is T0999.
QString tableName(int t) { return QStringLiteral("T%1").arg(t, 4, 10, QLatin1Char('0')); }

void fill(TSqlServerStandin &db)
{
    auto s = db.Connect();
    // The metadata tables and CLIENTS come first, because the batches below insert into the former
    // and link each table to the latter.
    s->Execute(QStringLiteral(
        "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(255), SYSTEM bit, "
        "CUSTOM text, OWNER_NAME varchar(30), INSERT_HEAD text, INSERT_BODY text, UPDATE_HEAD text, UPDATE_BODY text, "
        "DELETE_HEAD text, DELETE_BODY text, REPL bit, BASE_TABLE varchar(30), OBJECT_KIND varchar(1), "
        "TRACE_LOG varchar(1), MIRROR_KEY_FIELDS varchar(255), IS_AUX varchar(1))\n"
        "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, REQUIRED bit, "
        "VISIBLE bit, METATYPE varchar(30), DATATYPE int, FSIZE int, FPREC int, CUSTOM text, ORIGIN varchar(30), "
        "NATIVE_NAME varchar(30), ORD int, primary key(TABLE_NAME, FIELD_NAME))\n"
        "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(255), "
        "REF_FIELDS varchar(255), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))\n"
        "create index idxCHILD on TABLELINK(CHILD)\n"
        "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)\n"
        "create table CLIENTS(CLIENTS_ID int not null primary key, NAME varchar(40))\n"
        "insert METATABLE(TABLE_NAME, KEY_FIELDS) values('CLIENTS', 'CLIENTS_ID')"));
    // One transaction spans the batches of all tables, so there is a single commit instead of one
    // for each statement. The statements must therefore go through this same session.
    s->Execute(QStringLiteral("begin transaction"));
    for (int t = 0; t < tableCount; ++t) {
        const QString name = tableName(t);
        QStringList defs;
        QString batch;
        // The order number restarts for each table and runs from 1 to 20.
        int ord = 0;
        for (const TColumn &c : columnsOf(name)) {
            // The same pass builds the column's SQL definition and its METAFIELD row. The insert
            // names no columns, so its values must follow the order in the create table statement
            // above. For AMOUNT in T0007 they include required 0, size 12, precision 2 and order
            // number 4.
            defs << c.name + QLatin1Char(' ') + c.sqlType;
            batch += QStringLiteral("insert METAFIELD values('%1', '%2', %3, 1, '', %4, %5, %6, 'Label=%2', null, "
                                    "null, %7)\n")
                         .arg(name, c.name)
                         .arg(c.required ? 1 : 0)
                         .arg(int(c.type))
                         .arg(c.size)
                         .arg(c.prec)
                         .arg(++ord);
        }
        // The index names and fields, the label and the link written here have to match what
        // describe() sets. A change on one side alone would show up in the "changes" counter.
        batch += QStringLiteral("create table %1(%2, constraint PK_%1 primary key clustered (%1_ID))\n"
                                "create unique index idx%1_CODE on %1(CODE)\n"
                                "create index idx%1_CLIENT on %1(CLIENTS_ID, CODE)\n"
                                "insert METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, REPL, TRACE_LOG, IS_AUX) "
                                "values('%1', '%1_ID', 'Label=Table %1', 0, 'F', 'F')\n"
                                "insert TABLELINK values('CLIENTS', '%1', 'CLIENTS_ID', 'CLIENTS_ID', 'R', '', 'R')\n")
                     .arg(name, defs.join(QStringLiteral(", ")));
        s->Execute(batch);
    }
    s->Execute(QStringLiteral("commit"));
}

// The description that repeats a table as it stands.
std::unique_ptr<TTableStruct> describe(int t, TDBVersion *version)
{
    const QString name = tableName(t);
    auto ts = std::make_unique<TTableStruct>();
    // The object name carries a suffix, T0007_2 for example, while TableName keeps the name of the
    // real table.
    ts->SetName(name + QStringLiteral("_2"));
    ts->SetDBVersion(version);
    ts->TableName = name;
    ts->UpgradeAction = uaAlter;
    // This text must equal the CUSTOM value that fill() stored in METATABLE, here "Label=Table
    // T0007" for table 7.
    ts->Custom->SetText(QStringLiteral("Label=Table ") + name);
    // Using columnsOf() again keeps the fields in the same order as the ORD numbers in METAFIELD.
    for (const TColumn &c : columnsOf(name)) {
        TFieldItem *f = ts->Fields->Add();
        f->FieldName = c.name;
        f->UpgradeAction = uaAlter;
        f->DataType = c.type;
        f->Size = c.size;
        f->Precision = c.prec;
        f->Custom->SetText(QStringLiteral("Label=") + c.name);
        if (c.required)
            f->Options.Include(foRequired);
    }
    auto index = [&](const QString &n, const QString &fields, TIndexStructOptions options) {
        TIndexItem *i = ts->Indexes->Add();
        i->Name = n;
        i->IndexFields = fields;
        i->Options = options;
    };
    // The description names the key "PRIMARY KEY", whereas the constraint in the database is
    // called PK_ plus the table name.
    index(QStringLiteral("PRIMARY KEY"), name + QStringLiteral("_ID"), {idxPrimary, idxUnique, idxClastered});
    index(QStringLiteral("idx%1_CODE").arg(name), QStringLiteral("CODE"), {idxUnique});
    index(QStringLiteral("idx%1_CLIENT").arg(name), QStringLiteral("CLIENTS_ID,CODE"), {});
    // Just the master side is set, because the child is the described table itself. This is the
    // counterpart of the TABLELINK row with CLIENTS as parent.
    TLinkItem *l = ts->Links->Add();
    l->MasterTable = QStringLiteral("CLIENTS");
    l->MasterFields = QStringLiteral("CLIENTS_ID");
    return ts;
}

// After AssignStructure the structure is expected to hold just what differs, so the list sizes can
// be added up. A changed field order and a changed custom text count as one each: two fields plus
// a custom text give 3.
int changes(const TTableStruct &ts)
{
    return ts.Fields->Count() + ts.Indexes->Count() + ts.Links->Count() + (ts.FieldsOrder.isEmpty() ? 0 : 1) +
           ts.ChangedTriggerParts + (ts.CustomChanged ? 1 : 0);
}

// A database file filled once per process, and an access connected to it.
struct TBench
{
    // Members are destroyed in reverse order: the descriptions go before the version they point
    // to, the version before its access, and the folder with the database file last.
    QTemporaryDir folder;
    QString file;
    TDBAccess access;
    TDBVersion version;
    std::vector<std::unique_ptr<TTableStruct>> descriptions;

    TBench()
    {
        file = folder.filePath(QStringLiteral("structbench.sdb"));
        // The file is filled before the access connects, so the access finds the committed tables.
        // The database name set below is also taken from this object.
        const auto db = StandinForDataSource(file);
        fill(*db);
        TDBConnectionParams &p = access.GetConnectionParams();
        p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
        p.SetServerName(file);
        p.SetDatabaseName(db->DatabaseName());
        access.Login = QStringLiteral("sa");
        access.CacheFolder = folder.path();
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        version.SetName(QStringLiteral("DBVersion2"));
        // The version gets its access before any description is given the version.
        version.SetAccess(&access);
        for (int t = 0; t < tableCount; ++t)
            descriptions.push_back(describe(t, &version));
    }
    ~TBench() { access.Disconnect(false, false); }
};

// Made on first use, freed before the application object.
std::unique_ptr<TBench> &benchHolder()
{
    // The holder starts empty and is separate from bench(), so main can free the object without
    // creating it first.
    static std::unique_ptr<TBench> b;
    return b;
}

TBench &bench()
{
    // Both benchmarks share one filled database. They call this before their timed loops, so
    // filling it is not measured.
    if (!benchHolder())
        benchHolder() = std::make_unique<TBench>();
    return *benchHolder();
}

} // namespace bench_structcompare_cpp

static void BM_LoadAndCompare1000Tables(benchmark::State &state)
{
    using namespace bench_structcompare_cpp;
    TBench &b = bench();
    int changed = 0;
    for (auto _ : state) {
        // Each round starts with a new engine, which then serves the 1,000 tables one after
        // another. The changes are counted right after each comparison, before the next load.
        TTableStructEngine engine;
        // The count restarts in each round, so the counter reports one round and not the sum of
        // them.
        changed = 0;
        for (const auto &ts : b.descriptions) {
            engine.LoadTableStruct(ts.get());
            engine.AssignStructure(false, true);
            changed += changes(*engine.TS);
        }
    }
    state.counters["tables"] = tableCount;
    state.counters["changes"] = changed;
}
BENCHMARK(BM_LoadAndCompare1000Tables)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Compare1000LoadedModels(benchmark::State &state)
{
    using namespace bench_structcompare_cpp;
    TBench &b = bench();
    // Each description gets its own engine, loaded before the timed loop. This leaves just
    // overlaying and comparing to be measured.
    std::vector<std::unique_ptr<TTableStructEngine>> engines;
    for (const auto &ts : b.descriptions) {
        engines.push_back(std::make_unique<TTableStructEngine>());
        engines.back()->LoadTableStruct(ts.get());
    }
    int changed = 0;
    for (auto _ : state) {
        changed = 0;
        for (const auto &e : engines) {
            // The comparison changes the structure it works on, so the description is laid over it
            // again before each comparison. Without this step a later round would work on what the
            // previous one left behind.
            e->OverlayDescription();
            e->AssignStructure(false, true);
            changed += changes(*e->TS);
        }
    }
    state.counters["tables"] = tableCount;
    state.counters["changes"] = changed;
}
BENCHMARK(BM_Compare1000LoadedModels)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter on the command line selected no benchmark, the holder is still empty and the
    // reset does nothing.
    bench_structcompare_cpp::benchHolder().reset();
    return 0;
}
