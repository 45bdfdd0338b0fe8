// The expression language: expanding the kernel's SQL macros in a large
// text (target: 1 MB under 50 ms) and parsing a 2,000-character formula
// (target: under 1 ms).
#include "orv_lib/dbkernel/meta/macroinfo.h"
#include "orv_lib/expr/exprparser.h"

#include <benchmark/benchmark.h>

namespace bench_expr_cpp {

// Macros of the kind the kernel builds for SQL Server, and a body that
// reads its arguments in the way the language-text macros do.
TMacroInfo *kernelMacros()
{
    auto *m = new TMacroInfo();
    m->AddMacros(QStringLiteral("%add=+\n%coalesce=coalesce(%1,%2)\n%join=\n%user=user_id()\n%true=1\n%false=0\n"
                                "%case=case %1 when %2 then %3 else %4 end\n"
                                "%ParseLangString=case when charindex(%2, %1) > 0 then substring(%1, charindex(%2, "
                                "%1) + 4, 4000) else %1 end\n"
                                "%ParseLangStringDef=%ParseLangString(%1, '~RU~')"));
    return m;
}

QString sqlText(int bytes)
{
    const QString piece = QStringLiteral(
        "select P.ID, %coalesce(P.NAME, 'it''s %user') as NAME, %ParseLangStringDef(P.TITLE) as T\n"
        "  from PATIENTS P -- the patient's rows, %user\n"
        " where P.OWNER = %user and P.ACTIVE = %true /* don't touch */ and P.KIND = "
        "%case(P.K, 1, 'a', 'b')\n");
    QString s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes)
        s += piece;
    return s;
}

void BM_ExpandKernelMacros1MB(benchmark::State &state)
{
    std::unique_ptr<TMacroInfo> m(kernelMacros());
    const QString text = sqlText(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(m->Expand(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ExpandKernelMacros1MB)->Unit(benchmark::kMillisecond);

QString formula(int chars)
{
    const QString piece = QStringLiteral("([Amount] * 1.5 + 2 - [Tax] / 3 > 10 AND 'abc' + [Name] <> 'ABC') OR ");
    QString s;
    while (s.size() + piece.size() < chars)
        s += piece;
    return s + QStringLiteral("[Amount] = 0");
}

void BM_ParseFormula2000(benchmark::State &state)
{
    const QString text = formula(2000);
    for (auto _ : state) {
        TExprParser p;
        p.OnField = [](TExprParser *ps, const QString &name) -> TExprNode * {
            return name == QLatin1String("Name") ? new TConstNode(ps, QStringLiteral("x"))
                                                 : new TConstNode(ps, 1.0);
        };
        benchmark::DoNotOptimize(p.Parse(text));
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_ParseFormula2000)->Unit(benchmark::kMicrosecond);

} // namespace bench_expr_cpp

BENCHMARK_MAIN();
