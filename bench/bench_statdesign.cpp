// Adding every column of a 200-column table to the select fields of a
// definition holder, beside appending the same rows (the values the holder
// made) to a bare client data set of the same columns: the holder's work per
// row is its alias and title rules, the metadata look-up and marking the
// available row selected.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/stat/design/statquery.h"
#include "bench/sidebyside.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_statdesign_cpp {

// Describes the table WIDE with its key and COLUMN_001 to COLUMN_199, 200 fields together. The
// types repeat in steps of five, so the rows added later are of mixed types. The caller must load
// the metadata afterwards.
void describeWideTable(TDBAccess &access)
{
    kernel_db::CreateMetadataTables(access);
    QList<QPair<QString, int>> fields{{QStringLiteral("WIDE_ID"), dtInteger}};
    const TDataType types[] = {dtString, dtInteger, dtDateTime, dtMoney, dtNumeric};
    for (int i = 1; i < 200; ++i)
        fields.append({QStringLiteral("COLUMN_%1").arg(i, 3, 10, QLatin1Char('0')), types[i % 5]});
    kernel_db::DescribeTable(access, QStringLiteral("WIDE"), QStringLiteral("WIDE_ID"), fields,
                             QStringLiteral("Label=Wide table"));
}

} // namespace bench_statdesign_cpp

static void BM_AddAllFieldsOf200ColumnTable(benchmark::State &state)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_statdesign"), db);
    QTemporaryDir cache;
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("bench_statdesign"), db->DatabaseName());
    access.CacheFolder = cache.path();
    // The connect leaves out the metadata, since its tables are created by describeWideTable()
    // just below.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    bench_statdesign_cpp::describeWideTable(access);
    access.LoadMetadata();

    TfStatQuery holder;
    holder.SetDBAccess(&access);
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    for (auto _ : state) {
        // Without this the select rows of earlier rounds would stay and the work would grow from
        // round to round. The group counter is set back too, so rounds start alike.
        holder.ClearDefinition();
        holder.GroupCounter = 1;
        const int node = holder.AddTable(QStringLiteral("WIDE"), 0, nullptr, false);
        holder.SelectedNode = node;
        holder.FillAvailableFields(node);
        holder.MarkedFields.clear();
        // Marks the ID of each available field, the key included. Filling and marking happen
        // before the clock starts, so only AddSelectedFields() is measured.
        for (holder.TFields->First(); !holder.TFields->Eof(); holder.TFields->Next())
            holder.MarkedFields << holder.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
        auto t0 = Clock::now();
        holder.AddSelectedFields();
        own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

        // The same rows into a bare data set of the same columns.
        QList<QVariantList> rows;
        // The values are copied out first, so that reading the holder's data set is not charged to
        // the bare one.
        for (holder.TSelect->First(); !holder.TSelect->Eof(); holder.TSelect->Next()) {
            QVariantList row;
            // Values are taken by position and written back by position below, which works because
            // the bare set gets its field definitions from this same data set.
            for (int i = 0; i < holder.TSelect->FieldDefs().Count(); ++i)
                row << holder.TSelect->Fields().list().at(i)->Value();
            rows << row;
        }
        TOrvClientDataSet bare;
        // The order matters: the definitions must be there before the data set is created from
        // them, and the index needs the ORDER field to exist.
        bare.FieldDefs().Assign(holder.TSelect->FieldDefs());
        bare.SetLogChanges(false);
        bare.CreateDataSet();
        bare.AddIndex(QStringLiteral("idxORDER"), QStringLiteral("ORDER"), 0);
        // With this index active, the bare side also pays for keeping its rows sorted by ORDER as
        // they are posted.
        bare.SetIndexName(QStringLiteral("idxORDER"));
        t0 = Clock::now();
        for (const QVariantList &row : rows) {
            bare.Append();
            for (int i = 0; i < row.size(); ++i)
                bare.Fields().list().at(i)->SetValue(row.at(i));
            bare.Post();
        }
        anchor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        benchmark::DoNotOptimize(bare.RecordCount());
    }
    // The count after the last round; it should equal the 200 columns of the table, as each round
    // starts from an empty definition.
    state.counters["rows"] = holder.TSelect->RecordCount();
    ReportSideBySide(state, own, anchor, "holder_us", "bare_us");
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_statdesign"));
}
// Thirty rounds give thirty samples a side. The unit applies to the library's own time columns,
// which span both halves and the untimed preparation; the two counters are in microseconds.
BENCHMARK(BM_AddAllFieldsOf200ColumnTable)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
