// A statistic report's dBase result table of 100,000 rows by 10 fields
// beside the dBase writer alone writing the same rows from the same data
// set with its columns given by hand: the column rules cost nothing per
// row.
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/dbfwriter.h"
#include "orv_lib/stat/results/resulttables.h"
#include "bench/sidebyside.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// CODE, NAME, CITY strings; ID, QTY, CLIENT_ID integers; PRICE, RATE
// floats; DAY a date; PAID a flag.
void fill(TClientDataSet &ds, int rows)
{
    // The order of these definitions is the field numbering that writeByHand relies on, and the
    // row values below follow it as well.
    TFieldDefs &d = ds.FieldDefs();
    d.Add(QStringLiteral("ID"), ftInteger);
    d.Add(QStringLiteral("CODE"), ftString, 12);
    d.Add(QStringLiteral("NAME"), ftString, 40);
    d.Add(QStringLiteral("CITY"), ftString, 30);
    d.Add(QStringLiteral("QTY"), ftInteger);
    d.Add(QStringLiteral("CLIENT_ID"), ftInteger);
    d.Add(QStringLiteral("PRICE"), ftFloat);
    d.Add(QStringLiteral("RATE"), ftFloat);
    d.Add(QStringLiteral("DAY"), ftDate);
    d.Add(QStringLiteral("PAID"), ftBoolean);
    ds.CreateDataSet();
    // The rows are collected first and appended in one call.
    QList<QVariantList> all;
    all.reserve(rows);
    // Row 100 gets code C100, City 3, quantity 9, client 100, price 25.0, rate 1/101, 10 April
    // 2024 and a true flag. The rate divides by i + 1 because i starts at 0. Dates repeat after
    // 365 rows, so they stay within 2024.
    for (int i = 0; i < rows; ++i)
        all << QVariantList{i, QStringLiteral("C%1").arg(i), QString::fromUtf8("Пациент номер %1").arg(i),
                            QStringLiteral("City %1").arg(i % 97), i % 13, i % 1000, i * 0.25, 1.0 / (i + 1),
                            EncodeDate(2024, 1, 1) + i % 365, i % 2 == 0};
    ds.AppendRows(all);
}

// The writer alone: the same columns as the result table rules give.
void writeByHand(TClientDataSet &ds, const QString &file)
{
    // Listed in the data set's field order, so column n is filled from field n below. The text
    // widths equal the sizes given in fill().
    const QList<TDbfFieldDef> defs = {{"ID", 'N', 10, 0},      {"CODE", 'C', 12, 0},    {"NAME", 'C', 40, 0},
                                      {"CITY", 'C', 30, 0},    {"QTY", 'N', 10, 0},     {"CLIENT_ID", 'N', 10, 0},
                                      {"PRICE", 'N', 19, 6},   {"RATE", 'N', 19, 6},    {"DAY", 'D', 0, 0},
                                      {"PAID", 'L', 0, 0}};
    // The names hold Cyrillic text, hence the Windows-1251 encoder.
    TDbfWriter table(file, 3, 0xC9, TCodePageEncoder::Ansi1251());
    table.Create(defs);
    // The ten fields are looked up once, so the row loop pays only for reading values and writing
    // them.
    std::vector<TField *> f;
    for (int i = 0; i < 10; ++i)
        f.push_back(ds.Fields()[i]);
    // Starts from First() because an earlier pass leaves the cursor at the end.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // Every row is opened by Append and finished by Post, with all ten columns set in between.
        table.Append();
        table.SetInteger(0, f[0]->AsLargeInt());
        table.SetText(1, f[1]->AsString());
        table.SetText(2, f[2]->AsString());
        table.SetText(3, f[3]->AsString());
        table.SetInteger(4, f[4]->AsLargeInt());
        table.SetInteger(5, f[5]->AsLargeInt());
        table.SetNumber(6, f[6]->AsFloat());
        table.SetNumber(7, f[7]->AsFloat());
        int y, m, d;
        // The date goes to the writer as year, month and day, so the stored value is split first.
        DecodeDate(f[8]->AsDateTime(), y, m, d);
        table.SetDate(8, y, m, d);
        table.SetLogical(9, f[9]->AsBoolean());
        table.Post();
    }
    // Closing happens inside the timed call, so it counts towards the writer's time.
    table.Close(true);
}

void BM_ResultTableSideBySide(benchmark::State &state)
{
    TClientDataSet ds;
    // Filled once, outside the timing; both sides read this same data set in every round.
    fill(ds, 100000);
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.dbf")), anchor = dir.filePath(QStringLiteral("anchor.dbf"));
    using Clock = std::chrono::steady_clock;
    std::vector<double> ownMs, anchorMs;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The anchor runs first in each round, and each side has its own file, written again every
        // time.
        writeByHand(ds, anchor);
        anchorMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        t0 = Clock::now();
        ExportDataSetToDbf(&ds, own, 2, false);
        ownMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ReportSideBySide(state, ownMs, anchorMs, "export_ms", "writer_ms");
}
BENCHMARK(BM_ResultTableSideBySide)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
