// The totals accumulator as the report generator drives it: SUM, AVG and
// COUNT, each with one key argument, over 1,000,000 rows in 1,000 groups
// (target: under 1 s).
#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/data/dbclient.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace bench_accumulator_cpp {

// A stub that declines each request for a field value and reports -1 as the ancestor of any group.
class TGenerator : public IRptGenerator
{
public:
    bool GetFieldValue(TDataSet *, TField *, QVariant &) override { return false; }
    int GetAncestorGroupId(int, int) override { return -1; }
};

// Reads the field anew on each Eval, so its value follows the data set's current row. The field
// belongs to the data set.
class TRowField : public TExprNode
{
public:
    TRowField(TExprParser *owner, TField *f) : TExprNode(owner), field(f) {}
    QString GetText() const override { return field->FieldName(); }
    QVariant Eval() override { return field->Value(); }
    TField *field;
};

void BM_SumAvgCountWithKeys(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int groups = 1000;
    TClientDataSet src;
    src.FieldDefs().Add(QStringLiteral("GRP"), ftInteger);
    src.FieldDefs().Add(QStringLiteral("X"), ftFloat);
    src.FieldDefs().Add(QStringLiteral("K"), ftInteger);
    src.CreateDataSet();
    QList<QVariantList> data;
    data.reserve(rows);
    // The rows come in equal blocks by group: with 1,000,000 rows, row 2500 gets GRP 2, X 75 and K
    // 0. There must be at least 1,000 rows, or the block size becomes zero and the division fails.
    for (int i = 0; i < rows; ++i)
        data.append({i / (rows / groups), double(i % 97), i % 10});
    src.AppendRows(data);
    for (auto _ : state) {
        TGenerator gen;
        TAccumulator acc(&gen);
        // A stack of the functions being parsed, the innermost last; it is empty outside any call.
        QList<int> aggregates;
        struct TExpr
        {
            TExprParser parser;
            TExprNode *root = nullptr;
            TAccFieldList fields;
        };
        std::vector<std::unique_ptr<TExpr>> exprs;
        for (const char *f : {"SUM([X], 0, [K])", "AVG([X], 0, [K])", "COUNT([X], 0, [K])"}) {
            auto e = std::make_unique<TExpr>();
            TAccFieldList *fields = &e->fields;
            e->parser.OnFunction = [&](TExprParser *ps, const QString &name) -> TExprNode * {
                // Pushed before the arguments are parsed, because OnField looks at the top of the
                // stack while they are. It is popped afterwards, so an enclosing function would be
                // on top again.
                aggregates.append(AggregateIndexOf(name));
                TExprNodeList args;
                ps->ParseArguments(args);
                const int agg = aggregates.takeLast();
                return new TAccFunc(ps, args, agg, &acc);
            };
            // The pointer is captured by value because the local variable ends with this round of
            // the loop, while the TExpr it points into stays in place on the heap when e is moved.
            e->parser.OnField = [&, fields](TExprParser *ps, const QString &name) -> TExprNode * {
                TField *fld = src.FieldByName(name);
                // In SUM([X], 0, [K]) the field X is met before any separator and becomes an
                // accumulated field; K comes after two separators and is a plain row value, used
                // as the key.
                if (aggregates.isEmpty() || ps->ArgSeparators > 0)
                    return new TRowField(ps, fld);
                // For COUNT the inner field is accumulated with agMax, while the TAccFunc around
                // it still gets agCount.
                const int agg = aggregates.last() == agCount ? agMax : aggregates.last();
                TAccField *a = agg == agAvg ? new TAVGAccField(ps, nullptr, fld, &acc)
                                            : new TAccField(ps, agg, nullptr, fld, &acc);
                fields->Add(a);
                return a;
            };
            e->root = e->parser.Parse(QString::fromLatin1(f));
            exprs.push_back(std::move(e));
        }
        // Parsing creates the fields and functions that refer to acc, so the table is built only
        // after all three expressions are parsed.
        acc.BuildTable();
        acc.SetAccumulating(true);
        TField *grp = src.FieldByName(QStringLiteral("GRP"));
        for (src.First(); !src.Eof(); src.Next()) {
            // The group number selects the accumulator's record, so this has to precede
            // AccumulateAll for the row.
            acc.SelectRecord(grp->AsInteger());
            for (auto &e : exprs)
                e->fields.AccumulateAll();
        }
        acc.SetAccumulating(false);
        acc.SelectRecord(0);
        // Evaluates AVG for group 0, the record selected just above.
        benchmark::DoNotOptimize(exprs[1]->root->Eval());
        exprs.clear();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SumAvgCountWithKeys)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace bench_accumulator_cpp

BENCHMARK_MAIN();
