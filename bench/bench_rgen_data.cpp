// The report generator's temporary data set: 100,000 rows of 10 columns
// copied into a container through its column loader and walked in the
// order of one index, side by side with the same work done straight on an
// in-memory data set (target: within 2x of it).
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/rgen_lib/data/datacharger.h"
#include "orv_lib/rgen_lib/data/dscontainer.h"

#include "bench/sidebyside.h"

#include <QtCore/QElapsedTimer>

namespace bench_rgen_data_cpp {

// Times two routes for the same rows. Both define their columns with defineColumns, add the same
// IDX index before the data set is opened or created, copy src row by row, select the index after
// the last Post and finish in walk. They differ in the copy: viaContainer lets a TDataCharger fill
// each row, direct moves the values field by field. Each route moves the cursor of the shared src,
// so the two run one after the other, and their checksums are compared on every pass.
constexpr int kColumns = 10;

QString columnName(int i) { return QStringLiteral("C%1").arg(i); }
// Types repeat in threes: columns 0, 3, 6 and 9 are integers, 1, 4 and 7 floats, 2, 5 and 8
// strings. The index C3;C2 therefore has an integer key followed by a string key.
TFieldType columnType(int i) { return i % 3 == 0 ? ftInteger : i % 3 == 1 ? ftFloat : ftString; }

void defineColumns(TFieldDefs &defs)
{
    for (int i = 0; i < kColumns; ++i)
        defs.Add(columnName(i), columnType(i), columnType(i) == ftString ? 20 : 0);
}

void makeSource(TClientDataSet &src, int rows)
{
    defineColumns(src.FieldDefs());
    src.CreateDataSet();
    QList<QVariantList> data;
    data.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        for (int i = 0; i < kColumns; ++i) {
            switch (columnType(i)) {
            // 7919 and 1000 share no factor, so in 100,000 rows each C3 value occurs 100 times and
            // C2 has to order the ties. The product stays within int up to about 271,000 rows.
            case ftInteger: row << (r * 7919 + i) % 1000; break;
            case ftFloat: row << double(r % 977) / 4; break;
            default: row << QStringLiteral("row %1 col %2").arg(r % 5003).arg(i); break;
            }
        }
        data.append(row);
    }
    src.AppendRows(data);
}

const QString kIndexFields = QStringLiteral("C3;C2");

// Reads every column of every row in the index's order; a checksum keeps
// the reads.
qint64 walk(TDataSet *ds, const std::vector<TField *> &fields)
{
    qint64 sum = 0;
    for (ds->First(); !ds->Eof(); ds->Next())
        for (TField *f : fields)
            sum += f->Value().toString().size();
    return sum;
}

std::vector<TField *> fieldsOf(TDataSet *ds)
{
    std::vector<TField *> out;
    for (int i = 0; i < kColumns; ++i)
        out.push_back(ds->FieldByName(columnName(i)));
    return out;
}

double viaContainer(TClientDataSet &src, qint64 &check)
{
    QElapsedTimer t;
    t.start();
    auto container = NewDSContainer(false);
    defineColumns(container->GetFieldDefs());
    container->GetIndexDefs().Add(QStringLiteral("IDX"), kIndexFields, 0);
    container->Open();
    TDataCharger charger;
    for (int i = 0; i < kColumns; ++i)
        charger.Add(new TDataSourcer(nullptr, QString(), src.FieldByName(columnName(i))));
    TDataSet *ds = container->GetDataSet();
    charger.Bind(ds, 0, 0);
    for (src.First(); !src.Eof(); src.Next()) {
        // CopyRecord fills the row that Append has opened, so it has to sit between Append and
        // Post.
        ds->Append();
        charger.CopyRecord();
        ds->Post();
    }
    container->SetIndexName(QStringLiteral("IDX"));
    check = walk(ds, fieldsOf(ds));
    return double(t.nsecsElapsed()) / 1e6;
}

double direct(TClientDataSet &src, qint64 &check)
{
    QElapsedTimer t;
    t.start();
    TOrvClientDataSet ds;
    defineColumns(ds.FieldDefs());
    ds.IndexDefs().Add(QStringLiteral("IDX"), kIndexFields, 0);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    // Fields are looked up by name once, before the loop, so the copy costs no name search per
    // row.
    const std::vector<TField *> from = fieldsOf(&src), to = fieldsOf(&ds);
    for (src.First(); !src.Eof(); src.Next()) {
        ds.Append();
        for (int i = 0; i < kColumns; ++i)
            to[size_t(i)]->SetValue(from[size_t(i)]->Value());
        ds.Post();
    }
    ds.SetIndexName(QStringLiteral("IDX"));
    check = walk(&ds, to);
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_ContainerFillAndWalk(benchmark::State &state)
{
    TClientDataSet src;
    makeSource(src, int(state.range(0)));
    std::vector<double> own, anchor;
    for (auto _ : state) {
        qint64 a = 0, b = 0;
        own.push_back(viaContainer(src, a));
        anchor.push_back(direct(src, b));
        if (a != b)
            state.SkipWithError("the two walks read different rows");
    }
    // The library's own time covers both routes together; the separate figures come from these two
    // vectors.
    ReportSideBySide(state, own, anchor, "container_ms", "direct_ms");
}

} // namespace bench_rgen_data_cpp

BENCHMARK(bench_rgen_data_cpp::BM_ContainerFillAndWalk)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
