// Generating the three triggers of 1,000 tables with five links each from
// the metadata rows of the server stand-in (texts built, not installed).
// Target: under 1 s for all 3,000 triggers.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_triggergen_cpp {

// Names are padded to four digits, so t runs from 0 to 999 as T0000 to T0999.
constexpr int kTables = 1000;
constexpr int kLinks = 5;
// One DEL_ACT value for each link, read as kActions[l - 1]. The array needs at least kLinks
// entries, so raising kLinks means adding letters here too.
const char kActions[] = {'C', 'R', 'N', 'X', ' '};

QString tableName(int t) { return QStringLiteral("T%1").arg(t, 4, 10, QLatin1Char('0')); }

// Creates the metadata tables and fills them so that each table has one METATABLE row, six
// METAFIELD rows and five TABLELINK rows as a child. The table set-up in the benchmark repeats the
// same link formula, so the two have to change together.
void fill(TSqlServerStandin &db)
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
        "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)"));
    // One transaction spans all 1,000 batches, which saves a commit for each of them.
    s->Execute(QStringLiteral("begin transaction"));
    for (int t = 0; t < kTables; ++t) {
        const QString name = tableName(t);
        // The two flags vary independently: TRACE_LOG is T for every third table and REPL is 1 for
        // every fourth. T0003 has only the first, T0004 only the second, T0012 both and T0001
        // neither. Columns not listed stay null.
        QString batch = QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, OBJECT_KIND, TRACE_LOG, IS_AUX, "
                                       "REPL) values ('%1', '%1_ID', 'T', '%2', 'F', %3)\n")
                            .arg(name, t % 3 == 0 ? QStringLiteral("T") : QStringLiteral("F"),
                                 t % 4 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        batch += QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, DATATYPE) "
                                "values ('%1', '%1_ID', 1, 1)\n")
                     .arg(name);
        for (int l = 1; l <= kLinks; ++l) {
            // The modulo wraps the last tables round to the first: t = 998 with l = 1 gives 1005 %
            // 1000, so T0005. The offsets 7, 14, 21, 28 and 35 never lead back to the table itself
            // and give five different parents, and each table is in turn the parent of five
            // others.
            const QString parent = tableName((t + l * 7) % kTables);
            batch += QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, DATATYPE) "
                                    "values ('%1', 'F%2', %3, 1)\n")
                         .arg(name, QString::number(l), QString::number(l % 2));
            // There is no column list, so the values must keep the column order of the create
            // statement above: parent, child, key field, referring field, delete action, custom
            // text, kind.
            batch += QStringLiteral("insert into TABLELINK values ('%1', '%2', '%1_ID', 'F%3', '%4', '', 'R')\n")
                         .arg(parent, name, QString::number(l), QString(QLatin1Char(kActions[l - 1])));
        }
        s->Execute(batch);
    }
    s->Execute(QStringLiteral("commit"));
}

} // namespace bench_triggergen_cpp

static void BM_GenerateTriggers1000Tables(benchmark::State &state)
{
    using namespace bench_triggergen_cpp;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // The access finds the database by this registered name, so registration comes before the
    // access is pointed at it and connected.
    RegisterStandinDatabase(QStringLiteral("bench_triggergen"), db);
    fill(*db);
    QTemporaryDir cache;
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("bench_triggergen"), db->DatabaseName());
    access.CacheFolder = cache.path();
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);

    // The descriptions as a version would apply them: created, fields declared.
    std::vector<std::unique_ptr<TTableStruct>> tables;
    for (int t = 0; t < kTables; ++t) {
        auto ts = std::make_unique<TTableStruct>();
        // The description keeps a plain pointer to the local access. The tables vector is declared
        // after the access and is therefore destroyed before it.
        ts->OwnAccess = &access;
        ts->TableName = tableName(t);
        // No create is executed in this benchmark, so the flags are set by hand.
        ts->CreateAuditAdded = ts->ModifyAuditAdded = ts->GuidAdded = true;
        for (int l = 1; l <= kLinks; ++l) {
            TFieldItem *f = ts->Fields->Add();
            f->FieldName = QStringLiteral("F%1").arg(l);
            f->DataType = dtInteger;
            // F1, F3 and F5 are required, matching the REQUIRED values l % 2 that fill() wrote to
            // METAFIELD.
            if (l % 2)
                f->Options = {foRequired};
            TLinkItem *link = ts->Links->Add();
            link->MasterTable = tableName((t + l * 7) % kTables);
            link->MasterFields = f->FieldName;
        }
        tables.push_back(std::move(ts));
    }
    qint64 lines = 0;
    for (auto _ : state) {
        for (auto &ts : tables) {
            // Each table gets a new generator, whose construction is part of the measured time.
            // The line counts are read after each call and give the work a visible result.
            TTriggerGenerator gen(*ts);
            gen.GenerateInsertTrigger();
            lines += ts->WorkLines->Count();
            gen.GenerateUpdateTrigger();
            lines += ts->WorkLines->Count();
            gen.GenerateDeleteTrigger(ts->GetTableName(), ts->GetTableName());
            lines += ts->WorkLines->Count();
        }
    }
    // The sum runs over all iterations, and kAvgIterations divides it by their number, so the
    // counter shows the lines of one pass over the 1,000 tables.
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_triggergen"));
}
BENCHMARK(BM_GenerateTriggers1000Tables)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
