// Building the conditions of 100 filter rows of mixed kinds (text
// patterns, equal values, number and date intervals), all with values,
// beside writing the same WHERE texts by plain concatenation from the same
// rows and values; and applying the filters to a report's request beside
// building the conditions over a plain copy of the definition's request.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/filterrows.h"
#include "bench/sidebyside.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_statfilters_cpp {

// A multiple of the four row kinds, so each kind gets 25 rows.
constexpr int kRows = 100;

struct TRowSpec {
    const char *Column, *Kind;
    int Operator;
};
// Contains, equal number, number interval, date interval.
const TRowSpec kSpecs[] = {{"S", "V", 3}, {"NUM", "V", 2}, {"NUM", "I", 0}, {"DT", "I", 0}};

// The same conditions by concatenation.
QString concatenated(TStatFilterRows &rows, TDataSet *filters)
{
    // Walks the filter rows with the data set's own cursor and leaves it at the end, so a caller
    // that needs a certain row must locate it again.
    QString where;
    for (filters->First(); !filters->Eof(); filters->Next()) {
        const QString e = filters->FieldByName(QStringLiteral("TABLE_ALIAS"))->AsString() + QLatin1Char('.') +
                          filters->FieldByName(QStringLiteral("NAME"))->AsString();
        // F1 and F2 hold names, not values: they name fields of the value record and serve as
        // parameter names in the text.
        const QString f1 = filters->FieldByName(QStringLiteral("F1"))->AsString();
        const QString f2 = filters->FieldByName(QStringLiteral("F2"))->AsString();
        // Recovers the row kind from the ID, which starts at 1: row 6 gives (6 - 1) % 4 = 1, the
        // equal number. The constructor of TWorld picks its kinds by the same formula, so the two
        // must change together.
        const int spec = (filters->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger() - 1) % 4;
        QString c;
        switch (spec) {
        // The only kind that puts the value itself into the text, which is why it passes through
        // SqlStr; the others just name their parameters.
        case 0: c = e + QStringLiteral(" like ") + SqlStr(QLatin1Char('%') + rows.Values()->FieldByName(f1)->AsString() + QLatin1Char('%')); break;
        case 1: c = e + QStringLiteral(" = :") + f1; break;
        case 2: c = e + QStringLiteral(" between :") + f1 + QStringLiteral(" and :") + f2; break;
        // A half-open interval that takes in the whole last day: with 31 March as the upper value,
        // 31 March 15:00 still matches and 1 April 00:00 does not.
        default: c = e + QStringLiteral(" >= :") + f1 + QStringLiteral(" and ") + e + QStringLiteral(" < :") + f2 + QStringLiteral(" + 1"); break;
        }
        // Tests the text built so far, so the first condition gets no leading AND.
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        where += QLatin1Char('(') + c + QLatin1Char(')');
    }
    return where;
}

// The stand-in, a described table, 100 filter rows of mixed kinds with
// their values, and the definition's request they filter.
struct TWorld {
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    QTemporaryDir cache;
    TDBAccess access;
    TfStatQuery holder;
    // Bound to the rows as a plain pointer. It is declared before them and therefore destroyed
    // after them.
    std::unique_ptr<TStatReport> header;
    // Borrowed from the holder, which must live as long as this pointer is used.
    TDataSet *filters = nullptr;
    TStatFilterRows rows;
    TComponent owner;
    TDBRequest *definition = nullptr;

    TWorld()
    {
        RegisterStandinDatabase(QStringLiteral("bench_statfilters"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("bench_statfilters"), db->DatabaseName());
        access.CacheFolder = cache.path();
        // The metadata tables are created only after connecting, so loading them is put off until
        // KINDS has been described.
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        kernel_db::DescribeTable(access, QStringLiteral("KINDS"), QStringLiteral("KINDS_ID"),
                                 {{QStringLiteral("KINDS_ID"), dtInteger},
                                  {QStringLiteral("S"), dtString},
                                  {QStringLiteral("NUM"), dtNumeric},
                                  {QStringLiteral("DT"), dtDateTime}});
        access.LoadMetadata();

        holder.SetDBAccess(&access);
        header = CreateStatReport(QStringLiteral("BENCH"), QStringLiteral("Bench"), 0, false, true, 0);
        filters = holder.TFilters;
        rows.Bind(filters, header.get(), &access);
        for (int id = 1; id <= kRows; ++id) {
            // Kinds go round by ID: rows 1 to 4 take the four specs in turn and row 5 starts again
            // with the text pattern.
            const TRowSpec &s = kSpecs[(id - 1) % 4];
            filters->Append();
            filters->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(id);
            filters->FieldByName(QStringLiteral("TYPE"))->SetAsString(QStringLiteral("F"));
            filters->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QStringLiteral("F"));
            filters->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(id);
            filters->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(QStringLiteral("KINDS"));
            filters->FieldByName(QStringLiteral("TABLE_ALIAS"))->SetAsString(QStringLiteral("K"));
            filters->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(s.Column));
            filters->FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Row %1").arg(id));
            filters->FieldByName(QStringLiteral("FILTER_KIND"))->SetAsString(QString::fromLatin1(s.Kind));
            filters->FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
            filters->Post();
            // Called for each row once it is posted. The loop itself does not write F1 and F2,
            // although the code below reads the names of the value fields from them.
            rows.PlaceRow();
        }
        // Comes after the loop, when the 100 rows are in place, and before the first value is set.
        rows.CreateValueRecord();
        TDateTime from = 0, to = 0;
        TryEncodeDate(2024, 3, 1, from);
        TryEncodeDate(2024, 3, 31, to);
        // The values of the 100 rows sit in one record, so a single Edit and Post enclose the
        // whole loop.
        rows.Values()->Edit();
        for (int id = 1; id <= kRows; ++id) {
            const TRowSpec &s = kSpecs[(id - 1) % 4];
            // Moves the filter set to the row, because the field names F1 and F2 are read from its
            // current record.
            filters->Locate(QStringLiteral("FILTER_ID"), id, {});
            rows.SetOperator(id, s.Operator);
            TField *f1 = rows.Values()->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString());
            TField *f2 = rows.Values()->FieldByName(filters->FieldByName(QStringLiteral("F2"))->AsString());
            switch ((id - 1) % 4) {
            // The apostrophe makes the value one that has to be quoted when it becomes part of a
            // statement's text.
            case 0: f1->SetAsString(QStringLiteral("O'Brien %1").arg(id)); break;
            case 1: f1->SetAsFloat(id); break;
            // Row 3 gets 3 to 6 and row 7 gets 7 to 14; as IDs are positive, the lower bound stays
            // below the upper.
            case 2: f1->SetAsFloat(id), f2->SetAsFloat(id * 2); break;
            default: f1->SetAsDateTime(from), f2->SetAsDateTime(to); break;
            }
        }
        rows.Values()->Post();
        definition = new TDBRequest(&owner);
        definition->SetDBAccess(&access);
        // The smallest request the filters can work on: K.KINDS_ID from KINDS under the alias K.
        // The alias has to equal TABLE_ALIAS of the filter rows, since their conditions are
        // written against K.
        TFromItem *f = definition->From().Add();
        f->SetTableName(QStringLiteral("KINDS"));
        f->SetAlias(QStringLiteral("K"));
        TSelectItem *s = definition->Select().Add();
        s->SetText(QStringLiteral("KINDS_ID"));
        s->SetOrigin(QStringLiteral("K"));
        rows.Definition = definition;
    }
    ~TWorld()
    {
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_statfilters"));
    }
};

} // namespace bench_statfilters_cpp

static void BM_ConditionsOf100FilterRows(benchmark::State &state)
{
    using namespace bench_statfilters_cpp;
    TWorld w;
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    int conditions = 0;
    for (auto _ : state) {
        // A new request each round, so conditions from the round before cannot add to the count.
        // Creating it stays outside the clock.
        TComponent owner;
        auto *request = new TDBRequest(&owner);
        request->SetDBAccess(&w.access);
        auto t0 = Clock::now();
        w.rows.BuildFilterConditions(request);
        own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // Read after the clock has stopped; the counter below shows the figure of the last round.
        conditions = request->Where().Count();

        t0 = Clock::now();
        // Includes stepping through the filter rows and looking up their fields by name, so the
        // anchor is more than string joining.
        const QString text = concatenated(w.rows, w.filters);
        anchor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        benchmark::DoNotOptimize(text.size());
    }
    state.counters["conditions"] = conditions;
    ReportSideBySide(state, own, anchor, "build_us", "concat_us");
}
BENCHMARK(BM_ConditionsOf100FilterRows)->Iterations(50)->Unit(benchmark::kMillisecond);

// Applying the filters (the request rebuilt from the definition, its
// parameters bound, the conditions, the description) beside the conditions
// alone over a plain copy of the definition's request.
static void BM_ApplyFiltersOf100FilterRows(benchmark::State &state)
{
    using namespace bench_statfilters_cpp;
    TWorld w;
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    TComponent owner;
    // Target and plain are each created once and used again in every round, so the two sides both
    // work on requests that already hold the last round's content.
    auto *target = new TDBRequest(&owner);
    target->SetDBAccess(&w.access);
    // Added once before the loop and only to the target; the definition has no sort order of its
    // own.
    target->Order().Add()->SetText(QStringLiteral("K.KINDS_ID"));
    auto *plain = new TDBRequest(&owner);
    plain->SetDBAccess(&w.access);
    for (auto _ : state) {
        auto t0 = Clock::now();
        w.rows.ApplyFilters(target, false);
        own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

        t0 = Clock::now();
        // The copy is timed on purpose: applying the filters also starts from the definition, so
        // leaving it out would make the two figures harder to compare.
        plain->Assign(*w.definition);
        w.rows.BuildFilterConditions(plain);
        anchor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // Taken from the target after the last round, so it counts the conditions of one application
    // and not a sum over rounds.
    state.counters["conditions"] = target->Where().Count();
    ReportSideBySide(state, own, anchor, "apply_us", "build_and_copy_us");
}
// Sets 50 rounds, hence 50 samples for each side. The reported counters are in microseconds,
// although the library's own times are shown in milliseconds.
BENCHMARK(BM_ApplyFiltersOf100FilterRows)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Created before the benchmarks run and alive until main returns, so the Qt application object
    // is there throughout.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
