// Loading the metadata of a large database from the server stand-in: 2,000
// tables with 40,000 fields (20 each, with audit columns) and 6,000 links;
// the audit columns add 4,000 automatic links from the user table.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

namespace bench_metadata_cpp {

// Creates the metadata tables over a connection of its own and fills them inside one explicit
// transaction. Names are built by the same pattern wherever they appear, so a link's parent, its
// key field and its reference field all name rows that the loop also writes.
void fill(TSqlServerStandin &db)
{
    auto s = db.Connect();
    s->Execute(QStringLiteral(
        "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
        "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))\n"
        "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
        "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, FPREC int, "
        "CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int, primary key(TABLE_NAME, FIELD_NAME))\n"
        "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
        "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))\n"
        "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)\n"
        "create table MEDECINS(MEDECINS_ID int not null primary key, LOGIN varchar(30))"));
    s->Execute(QStringLiteral("begin transaction"));
    for (int t = 0; t < 2000; ++t) {
        // Four digits padded with zeros, so t = 7 gives T0007. The link parents below are
        // formatted the same way and have to stay in step with this, or the links would point at
        // tables that do not exist.
        const QString name = QStringLiteral("T%1").arg(t, 4, 10, QLatin1Char('0'));
        QString batch = QStringLiteral("insert into METATABLE values ('%1', '%1_ID', 'F', null, "
                                       "'Label=#rus#Таблица %1#fra#Table %1', 'F', 'T')\n")
                            .arg(name);
        for (int f = 0; f < 20; ++f) {
            // Field 0 is the key, 1 to 17 become F1 to F17, and 18 and 19 are the audit columns.
            // F1, F2 and F3 must exist, because the links name them as reference fields.
            const QString field = f == 0    ? name + QStringLiteral("_ID")
                                  : f == 18 ? QStringLiteral("KRN_CREATE_USER_ID")
                                  : f == 19 ? QStringLiteral("KRN_MODIFY_USER_ID")
                                            : QStringLiteral("F%1").arg(f);
            // The three-argument arg fills %1 to %3 in one pass, then the single calls fill %4 and
            // %5. The last value runs backwards from the insertion order: the key gets 20 and the
            // last audit column 1.
            batch += QStringLiteral("insert into METAFIELD values ('%1', '%2', '%3', 'T', '', %4, 30, 0, "
                                    "'Label=#rus#Поле %2', null, null, %5)\n")
                         .arg(name, field, f == 0 ? QStringLiteral("T") : QStringLiteral("F"))
                         .arg(f == 0 || f >= 18 ? 1 : 3)
                         .arg(20 - f);
        }
        for (int l = 1; l <= 3; ++l) {
            // The parents lie 7, 14 and 21 tables further on, wrapping at the end: table 1990 with
            // l = 2 gives 2004 % 2000, so T0004. The steps are smaller than the table count, so no
            // table becomes its own parent.
            const QString parent = QStringLiteral("T%1").arg((t + l * 7) % 2000, 4, 10, QLatin1Char('0'));
            batch += QStringLiteral("insert into TABLELINK values ('%1', '%2', '%1_ID', 'F%3', 'N', "
                                    "'Label=Link %3', 'R')\n")
                         .arg(parent, name)
                         .arg(l);
        }
        // One batch carries a whole table: 1 table row, 20 field rows and 3 links.
        s->Execute(batch);
    }
    // The user table needs metadata of its own, as the access object is later told to use MEDECINS
    // as its user table. It brings the totals to 2,001 table rows and 40,001 field rows.
    s->Execute(QStringLiteral("insert into METATABLE values ('MEDECINS', 'MEDECINS_ID', 'F', null, '', 'F', 'T')\n"
                              "insert into METAFIELD values ('MEDECINS', 'MEDECINS_ID', 'T', 'T', '', 1, 0, 0, '', "
                              "null, null, 1)"));
    s->Execute(QStringLiteral("commit"));
}

} // namespace bench_metadata_cpp

static void BM_LoadMetadata2000Tables(benchmark::State &state)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // The name has to match the one after "memory:" in the server name below, and it must be
    // registered before Connect.
    RegisterStandinDatabase(QStringLiteral("bench_meta"), db);
    bench_metadata_cpp::fill(*db);
    // Declared before the access object, so the folder is removed only after that object is
    // destroyed.
    QTemporaryDir cache;
    TDBAccess access;
    TDBConnectionParams &p = access.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
    p.SetServerName(QStringLiteral("memory:bench_meta"));
    p.SetDatabaseName(db->DatabaseName());
    access.Login = QStringLiteral("sa");
    access.UserTableName = QStringLiteral("MEDECINS");
    access.Language = 2;
    access.CacheFolder = cache.path();
    // Metadata is left out of the connection so that its loading falls entirely inside the timed
    // loop.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    // Every round loads over the same open connection, so the second and third rounds start from
    // an object that already holds metadata. The counters below show the state after the last
    // round.
    for (auto _ : state)
        access.LoadMetadata();
    state.counters["tables"] = access.TablePropsList->Count();
    state.counters["links"] = access.LinksSet->LinkCount();
    // The connection is closed first, while the database it uses is still registered.
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_meta"));
}
BENCHMARK(BM_LoadMetadata2000Tables)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
