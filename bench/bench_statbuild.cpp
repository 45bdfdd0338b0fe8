// Building and compiling the request of a definition with 200 select
// columns over 10 joined tables, beside writing the same SELECT text by
// plain string concatenation from the same metadata: the generator's work
// is reading the definition's rows into request items and the kernel's
// compile of those items.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "bench/sidebyside.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_statbuild_cpp {

// These sizes multiply to the 200 columns in the benchmark's name: 10 tables with 20 data columns
// each. The two key fields of each table come on top and stay out of the SELECT list.
constexpr int kTables = 10;
constexpr int kColumnsPerTable = 20;

// Pads the number to two digits, so 1 gives T01 and 10 gives T10.
QString tableName(int i) { return QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')); }

// T01 ... T10, each referring to the one before by PARENT_ID.
void describeChain(TDBAccess &access)
{
    // The metadata tables come first, then the tables and links are described; the caller loads
    // the metadata only after this function has returned.
    kernel_db::CreateMetadataTables(access);
    const TDataType types[] = {dtString, dtInteger, dtDateTime, dtMoney, dtNumeric};
    for (int t = 1; t <= kTables; ++t) {
        const QString name = tableName(t);
        // The two key fields take positions 0 and 1. concatenated() relies on this order when it
        // starts at field 2.
        QList<QPair<QString, int>> fields{{name + QStringLiteral("_ID"), dtInteger},
                                          {QStringLiteral("PARENT_ID"), dtInteger}};
        // c starts at 1, so column 1 is dtInteger and column 5 wraps round to dtString; with 20
        // columns each type occurs four times per table. The names begin with C, as in C3_7 for
        // table 3, and the benchmark picks the data columns by that letter.
        for (int c = 1; c <= kColumnsPerTable; ++c)
            fields.append({QStringLiteral("C%1_%2").arg(QString::number(t), QString::number(c)), types[c % 5]});
        kernel_db::DescribeTable(access, name, name + QStringLiteral("_ID"), fields);
        // T01 has nothing before it, so links start at T02, where T01.T01_ID meets T02.PARENT_ID.
        // Counting upwards means the parent is already described when the link is made.
        if (t > 1)
            kernel_db::DescribeLink(access, tableName(t - 1), name, tableName(t - 1) + QStringLiteral("_ID"),
                                    QStringLiteral("PARENT_ID"));
    }
}

// Returns the first parent link of the child whose parent name matches, ignoring case, or nullptr
// if there is none. The child must be in the loaded metadata, because its properties are used
// directly.
TLinkInfo *linkTo(TDBAccess &access, const QString &parent, const QString &child)
{
    for (TLinkInfo *l : access.FindTableProps(child)->ParentLinks.Items())
        if (l->Parent.compare(parent, Qt::CaseInsensitive) == 0)
            return l;
    return nullptr;
}

// The same statement by concatenation: every data column of every table,
// then the tables joined by their links.
QString concatenated(TDBAccess &access)
{
    // Both halves of the statement grow in one pass over the tables and are put together only at
    // the end.
    QString select = QStringLiteral("SELECT ");
    QString from = QStringLiteral("FROM ");
    bool first = true;
    for (int t = 1; t <= kTables; ++t) {
        const TTableProps *props = access.FindTableProps(tableName(t));
        for (int i = 2; i < props->GetFieldCount(); ++i) {
            // The flag lives outside both loops, so a comma also separates the last column of one
            // table from the first of the next.
            if (!first)
                select += QStringLiteral(", ");
            first = false;
            select += props->TableName + QLatin1Char('.') + props->GetField(i)->FieldName;
        }
        // T01 opens the FROM; later tables add text such as JOIN T02 T02 ON T01.T01_ID =
        // T02.PARENT_ID. Each name doubles as its alias, which matches the prefixes in the SELECT
        // list.
        if (t == 1) {
            from += props->TableName + QLatin1Char(' ') + props->TableName;
        } else {
            const TLinkInfo *l = linkTo(access, tableName(t - 1), props->TableName);
            from += QStringLiteral("\n JOIN ") + props->TableName + QLatin1Char(' ') + props->TableName +
                    QStringLiteral(" ON ") + l->Parent + QLatin1Char('.') + l->KeyFields + QStringLiteral(" = ") +
                    props->TableName + QLatin1Char('.') + l->RefFields;
        }
    }
    return select + QLatin1Char('\n') + from;
}

} // namespace bench_statbuild_cpp

static void BM_BuildRequestOf200ColumnsOver10Tables(benchmark::State &state)
{
    using namespace bench_statbuild_cpp;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_statbuild"), db);
    QTemporaryDir cache;
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("bench_statbuild"), db->DatabaseName());
    access.CacheFolder = cache.path();
    // Metadata is skipped here because its tables do not exist until describeChain() has run;
    // LoadMetadata() reads them afterwards.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    describeChain(access);
    access.LoadMetadata();

    TfStatQuery holder;
    holder.SetDBAccess(&access);
    holder.SetHeader(CreateStatReport(QStringLiteral("BENCH"), QStringLiteral("Bench"), 0, false, true, 0));
    // Zero stands for no parent at the first table. Each new node then becomes the parent of the
    // next, which gives a chain ten tables deep, not a star.
    int parent = 0;
    for (int t = 1; t <= kTables; ++t) {
        const int node = holder.AddTable(tableName(t), parent,
                                         t == 1 ? nullptr : linkTo(access, tableName(t - 1), tableName(t)), false);
        holder.SelectedNode = node;
        holder.FillAvailableFields(node);
        // The marks refer to rows of the list just filled, so those left from the table before
        // must go first.
        holder.MarkedFields.clear();
        for (holder.TFields->First(); !holder.TFields->Eof(); holder.TFields->Next())
            if (holder.TFields->FieldByName(QStringLiteral("NAME"))->AsString().startsWith(QLatin1Char('C')))
                holder.MarkedFields << holder.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
        holder.AddSelectedFields();
        parent = node;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor, compileOnly;
    qsizetype ownLength = 0, anchorLength = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The holder's rows stay the same during the loop, so each round builds the same request
        // again.
        holder.BuildRequest(holder.Request, holder.TFilters, true);
        const auto t1 = Clock::now();
        // Compiling is timed both as part of the whole (t0 to t2) and alone (t1 to t2). The text's
        // length is read after t2 and costs neither figure anything.
        holder.Request->SetCompiled(true);
        const auto t2 = Clock::now();
        own.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
        compileOnly.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        ownLength = holder.Request->CompiledSQL().Text().size();

        t0 = Clock::now();
        const QString text = concatenated(access);
        anchor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        anchorLength = text.size();
        benchmark::DoNotOptimize(text.size());
    }
    // These counts and lengths come from the last round and show whether both sides handled a
    // statement of the intended size.
    state.counters["columns"] = holder.Request->Select().Count();
    state.counters["tables"] = holder.Request->From().Count();
    state.counters["chars"] = double(ownLength);
    state.counters["compile_us"] = MedianOf(compileOnly);
    state.counters["anchor_chars"] = double(anchorLength);
    ReportSideBySide(state, own, anchor, "build_us", "concat_us");
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_statbuild"));
}
BENCHMARK(BM_BuildRequestOf200ColumnsOver10Tables)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
