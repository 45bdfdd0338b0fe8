// Cost of the data-set exporters, each beside what a user would pick
// instead, in the same run: 100,000 rows x 10 fields exported to a dBase
// table (against writing the same record bytes, prebuilt, with QFile), to
// delimited text (against QTextStream writing the same lines), to the
// row/field XML document (against QXmlStreamWriter writing the same
// elements from the data set directly) and to a
// data-set XLSX (against the C library of the format writing the same
// text cells, when it is installed).
#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/dbaseexport.h"
#include "orv_lib/rgen_lib/export/directexport.h"
#include "orv_lib/rgen_lib/export/xmlexport.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QXmlStreamWriter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#ifdef ORV_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace bench_export_cpp {

// Each side-by-side benchmark times an exporter and a simpler writer within the same iteration, so
// both meet the same state of the machine, and gathers the milliseconds of each in its own vector
// for ReportSideBySide. The rows live in one data set that data() builds on the first call and
// shares with all the benchmarks, cursor included, so nothing else may move that cursor while an
// export or a walk runs. exportWith is the common path into an exporter. The dBase, text and XLSX
// anchors get their input prepared before the loop, while the XML anchor reads the data set itself
// inside its timed part.
constexpr int kRows = 100000;

// The steady clock isn't moved by changes of the system time, and the double-based duration keeps
// fractions of a millisecond.
double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Ten fields: 3 integers, 3 texts, 2 floats, a date, a flag.
TClientDataSet &data()
{
    // Built on the first call and kept for the whole process. exportWith fetches the set before it
    // reads the clock, so building the rows never counts as export time.
    static std::unique_ptr<TClientDataSet> ds;
    if (!ds) {
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("PATIENT_ID"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("DEPT"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        ds->FieldDefs().Add(QStringLiteral("CITY"), ftString, 30);
        ds->FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        ds->FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
        ds->FieldDefs().Add(QStringLiteral("WHEN"), ftDate);
        ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
        ds->CreateDataSet();
        // The values follow from r alone, so each run exports the same data. Row 14287, for
        // example, gets PATIENT_ID 100009 % 100003 = 6, DEPT 7, date 45000 + 52 and FLAG false.
        // Names repeat after 5000 rows, cities after 300 and codes after 999.
        for (int r = 0; r < kRows; ++r)
            ds->AppendRecord({r, r * 7 % 100003, r % 17, QStringLiteral("Пациент %1").arg(r % 5000),
                              QStringLiteral("Город %1").arg(r % 300), QStringLiteral("C%1").arg(r % 999),
                              r * 0.25, r % 1000 + 0.5, 45000.0 + r % 365, r % 2 == 0});
    }
    // Each call rewinds the cursor, because the previous user normally leaves it at the end of the
    // set.
    ds->First();
    return *ds;
}

// E must offer DataSet, Item, FileName and WriteData(). The three members are set before the clock
// starts, so only WriteData() is measured; the exporter's destructor runs after the result has
// been computed and isn't in the figure either.
template <class E>
double exportWith(TExportItem *item, const QString &path)
{
    E e;
    e.DataSet = &data();
    e.Item = item;
    e.FileName = path;
    const auto t0 = std::chrono::steady_clock::now();
    e.WriteData();
    return msSince(t0);
}

// The table's bytes, cut into its header and its records, as the anchor
// writes them.
struct TPrebuilt
{
    QByteArray header;
    std::vector<QByteArray> records;
};

// Works on a finished table, so an export to the same path has to come first. It expects at least
// kRows records in the file; beyond the end, mid() would give short or empty pieces.
TPrebuilt prebuilt(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    // A dBase header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and
    // 11, low byte first. Bytes 61 01 (hex) give 97 + 256 = 353. The casts to quint8 matter: where
    // char is signed, a byte from 0x80 up would otherwise turn negative and spoil the result.
    const int headerSize = quint8(all[8]) | quint8(all[9]) << 8;
    const int recordSize = quint8(all[10]) | quint8(all[11]) << 8;
    TPrebuilt p;
    p.header = all.left(headerSize);
    // Record r starts at headerSize + r * recordSize. The product is taken in qsizetype, so a
    // large table can't overflow int.
    for (int r = 0; r < kRows; ++r)
        p.records.push_back(all.mid(headerSize + qsizetype(r) * recordSize, recordSize));
    return p;
}

// Opening and closing are part of the time, so whatever QFile still buffers has been handed to the
// system before the clock is read. Records go out one write at a time, as an exporter working row
// by row would do it.
double writeBytes(const TPrebuilt &p, const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(p.header);
    for (const QByteArray &r : p.records)
        f.write(r);
    // A dBase table ends with the byte 1A after the last record. It isn't part of the prebuilt
    // records, so it is added here.
    f.write("\x1A", 1);
    f.close();
    return msSince(t0);
}

void BM_DbfExportSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    TADOExportList list;
    TExportItem *item = list.AddItem(QStringLiteral("dbf"));
    item->CodePage = 1;
    const QString own = dir.filePath(QStringLiteral("own.dbf"));
    exportWith<TDBaseExporter4>(item, own);
    // The export just above has to be complete at this point, since the anchor's bytes are cut
    // from its file. The loop then overwrites own.dbf, while the cut pieces stay in memory.
    const TPrebuilt bytes = prebuilt(own);
    std::vector<double> o, a;
    for (auto _ : state) {
        o.push_back(exportWith<TDBaseExporter4>(item, own));
        a.push_back(writeBytes(bytes, dir.filePath(QStringLiteral("anchor.dbf"))));
    }
    ReportSideBySide(state, o, a, "own_ms", "anchor_ms");
}
// The reference of what reading the data set costs: every field's text of
// every record.
void BM_Walk(benchmark::State &state)
{
    for (auto _ : state) {
        TClientDataSet &ds = data();
        qint64 n = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int c = 0; c < ds.FieldCount(); ++c)
                n += ds.Fields()[c]->AsString().size();
        // Consuming the sum keeps the compiler from dropping the reads that produced it.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond)->Iterations(3);
// What the exporters read at the least: the cursor alone, and the cursor
// with every stored cell of every record read as the exporters read them.
void BM_Cursor(benchmark::State &state)
{
    for (auto _ : state) {
        TClientDataSet &ds = data();
        qint64 n = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Cursor)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_WalkCells(benchmark::State &state)
{
    using orvdata::SlotKind;
    for (auto _ : state) {
        TClientDataSet &ds = data();
        // The list of cells to read is settled once, before the walk. Each field is asked for each
        // of the four kinds, and a negative answer means there is no stored cell of that kind to
        // read.
        std::vector<std::pair<int, SlotKind>> cells;
        for (int c = 0; c < ds.FieldCount(); ++c)
            for (SlotKind k : {SlotKind::Bool, SlotKind::Int32, SlotKind::Double, SlotKind::Text})
                if (const int i = TCellReader::StoredCell(ds.Fields()[c], k); i >= 0)
                    cells.emplace_back(i, k);
        TCellReader reader(&ds);
        double n = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // The reader has to be loaded again after each move of the cursor, before any cell is
            // asked for.
            reader.Load();
            // Null cells are skipped. Doubles add their value, texts their size, and both Bool and
            // Int32 cells are read through Integer().
            for (const auto &[i, k] : cells)
                if (!reader.IsNull(i))
                    n += k == SlotKind::Double ? reader.Double(i)
                         : k == SlotKind::Text ? double(reader.Text(i).Size)
                                               : double(reader.Integer(i));
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_WalkCells)->Unit(benchmark::kMillisecond)->Iterations(3);
// The fixed count gives both vectors nine entries, one per iteration.
BENCHMARK(BM_DbfExportSideBySide)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_TextExportSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    TADOExportList list;
    const QString own = dir.filePath(QStringLiteral("own.txt"));
    exportWith<TTextDirectExport>(list.GetItem(0), own);
    // The same lines, ready as texts.
    QStringList lines;
    {
        // The lines are taken from the exporter's own output. A trailing carriage return is cut
        // off, because the anchor writes "\r\n" after each line itself. Latin-1 maps each byte to
        // one character, so no byte is lost whatever the file's code page.
        QFile f(own);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &l : f.readAll().split('\n'))
            lines << QString::fromLatin1(l.chopped(l.endsWith('\r') ? 1 : 0));
    }
    std::vector<double> o, a;
    for (auto _ : state) {
        o.push_back(exportWith<TTextDirectExport>(list.GetItem(0), own));
        const auto t0 = std::chrono::steady_clock::now();
        QFile f(dir.filePath(QStringLiteral("anchor.txt")));
        f.open(QIODevice::WriteOnly);
        QTextStream s(&f);
        for (const QString &l : lines)
            s << l << "\r\n";
        // The stream has a buffer of its own, which must reach the file before the file is closed.
        s.flush();
        f.close();
        a.push_back(msSince(t0));
    }
    ReportSideBySide(state, o, a, "own_ms", "anchor_ms");
}
BENCHMARK(BM_TextExportSideBySide)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_RowFieldXmlSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    TADOExportList list;
    TExportItem *item = list.AddItem(QStringLiteral("xml"));
    std::vector<double> o, a;
    for (auto _ : state) {
        o.push_back(exportWith<TXSLTExporter>(item, dir.filePath(QStringLiteral("own.xml"))));
        const auto t0 = std::chrono::steady_clock::now();
        QFile f(dir.filePath(QStringLiteral("anchor.xml")));
        f.open(QIODevice::WriteOnly);
        QXmlStreamWriter w(&f);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("dataSet"));
        TClientDataSet &ds = data();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            w.writeStartElement(QStringLiteral("row"));
            for (int c = 0; c < ds.FieldCount(); ++c) {
                TField *field = ds.Fields()[c];
                w.writeStartElement(QStringLiteral("field"));
                w.writeAttribute(QStringLiteral("name"), field->FieldName());
                w.writeCharacters(field->AsString());
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        // Closes the elements still open, here dataSet, which is why that one has no
        // writeEndElement() of its own.
        w.writeEndDocument();
        f.close();
        a.push_back(msSince(t0));
    }
    ReportSideBySide(state, o, a, "own_ms", "anchor_ms");
}
BENCHMARK(BM_RowFieldXmlSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef ORV_HAVE_XLSXWRITER
// In constant-memory mode the library keeps only the current row, so cells must arrive in row
// order, as these loops deliver them.
double xlsxAnchor(const std::vector<std::vector<QByteArray>> &cells, const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = path.toUtf8();
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Export");
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[r][c].constData(), nullptr);
    // Closing assembles the file and frees the workbook, so it belongs inside the measured time.
    workbook_close(book);
    return msSince(t0);
}
#endif

void BM_XlsxExportSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    TADOExportList list;
    // Serves only as a converter from field to text; it never writes a file here.
    TTextDirectExport texts;
    texts.DataSet = &data();
    // The texts the exporter writes, as UTF-8 once, as a C caller holds them.
    std::vector<std::vector<QByteArray>> cells;
    TClientDataSet &ds = data();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<QByteArray> row;
        for (int c = 0; c < ds.FieldCount(); ++c)
            row.push_back(texts.FieldText(ds.Fields()[c]).toUtf8());
        cells.push_back(std::move(row));
    }
    // Without the C library nothing is added to a, and it reaches the report empty.
    std::vector<double> o, a;
    for (auto _ : state) {
        o.push_back(exportWith<TXLSXExporter>(list.GetItem(5), dir.filePath(QStringLiteral("own.xlsx"))));
#ifdef ORV_HAVE_XLSXWRITER
        a.push_back(xlsxAnchor(cells, dir.filePath(QStringLiteral("anchor.xlsx"))));
#endif
    }
    ReportSideBySide(state, o, a, "own_ms", "anchor_ms");
}
BENCHMARK(BM_XlsxExportSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace bench_export_cpp

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
