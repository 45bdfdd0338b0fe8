// Loading a list's settings: ReadAll of a user and a shared options set
// (every key of the ten groups) plus the ".grid" column file of 300
// columns, side by side with its anchor: the same keys read with
// TIniFileFake directly plus the same file parsed by QXmlStreamReader
// alone.  Both sides start from a cold INI cache.  Target: within 2x of
// the anchor.
//   BM_LoadListSettings: the column file read into a column collection
//     (300 grid columns made and bound to their fields);
//   BM_LoadListSettingsTree: the column file loaded by the XML engine into
//     its configuration tree, as far as the anchor goes.
#include "bench/sidebyside.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/grid/prconfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>

#include <chrono>

namespace bench_gridprops {

// Writes two INI option sets and a column file into a temporary folder, then times loading them
// through the list's own reader against readAnchor, which reads the same keys and walks the same
// XML. A Fixture makes the files and points the environment's form paths at them, so it must exist
// before ReadAll runs. The two benchmarks differ in how far they take the column file: to a
// configuration tree, or to a full column collection. Emptying the INI cache before each side
// keeps one from warming it for the other.
constexpr int Columns = 300;

// Stands in for a grid without any window: fixed answers for fonts, colours and widths, and a data
// set given from outside.
class BenchGrid : public TColumnGrid
{
public:
    QString GridName() const override { return QStringLiteral("Grid"); }
    TGridFont GridFont() const override { return TGridFont(); }
    TGridFont GridTitleFont() const override { return TGridFont(); }
    TColor GridColor() const override { return clWindow; }
    TColor GridFixedColor() const override { return clBtnFace; }
    bool GridReadOnly() const override { return false; }
    int DefaultColWidth() const override { return 64; }
    bool ShowTitles() const override { return true; }
    TDataSet *GridDataSet() const override { return dataSet; }
    // Not owned. Null until the Fixture sets it to its own data set.
    TDataSet *dataSet = nullptr;
};

// The keys one set holds: every key ReadAll reads, with values.
QList<QPair<QString, QString>> setKeys()
{
    // The Fixture writes from this list and readAnchor reads by it, so a key added here reaches
    // the files and the anchor together.
    QList<QPair<QString, QString>> k;
    for (const char *v : {"FieldsVersion", "SortVersion", "GroupVersion", "SearchVersion", "BarcodeSearchVersion",
                          "ParamsVersion"})
        k.append({QString::fromLatin1(v), QStringLiteral("3")});
    for (const char *b : {"Autosave", "Grid", "Order", "State", "Position", "Hint", "UseSums", "UseTitles",
                          "DescendingSort", "UseGroup", "GroupTree", "ShowMemo", "ShowLookup", "LockLoadAll",
                          "BriefCombo", "OverrideWithProfileSettings", "UseReloadData", "DisableManualSort",
                          "SelectedAltColor", "ReloadRecAfterEditor", "PatDblClk", "NoRecordCount", "LocalFilter",
                          "LookupShowArchiveRecs", "EmptyOnVoidFilter"})
        k.append({QString::fromLatin1(b), QStringLiteral("1")});
    for (const char *i : {"MemoHeight", "LinesInRow", "LinesInHeader", "ReloadDataInterval", "ExtFldsP", "ExtFldsW",
                          "LookupShowArchiveRecsN", "PacketRecords", "SortMode", "Models", "DefaultModel"})
        k.append({QString::fromLatin1(i), QStringLiteral("2")});
    k.append({QStringLiteral("FilterFields"), QStringLiteral("F1,F2,F3")});
    k.append({QStringLiteral("SubSumFlags"), QStringLiteral("F4,F5")});
    // This key and the next carry the field names listed in SubSumFlags above, so a change to that
    // list needs a change here.
    k.append({QStringLiteral("F4_SumCond"), QStringLiteral("F4>0")});
    k.append({QStringLiteral("F5_SumCond"), QStringLiteral("F5>0")});
    k.append({QStringLiteral("SortOrderFields"), QStringLiteral("F1;F2")});
    k.append({QStringLiteral("SortOrderCondition"), QStringLiteral("0,1")});
    k.append({QStringLiteral("HeaderFields"), QStringLiteral("F6")});
    k.append({QStringLiteral("Search_1"), QStringLiteral("F1,F2")});
    k.append({QStringLiteral("Search_2"), QStringLiteral("F3")});
    k.append({QStringLiteral("BarcodeSearch"), QStringLiteral("F7")});
    k.append({QStringLiteral("BarcodeExpr"), QStringLiteral("F7+1")});
    k.append({QStringLiteral("FontDescr"), QStringLiteral("Arial,9,0,0")});
    for (const char *l : {"LookupCodes", "LookupLabels", "LookupHints"})
        k.append({QString::fromLatin1(l), QStringLiteral("F1")});
    return k;
}

// The members are destroyed in reverse order: the grid goes before the data set it points to, and
// the folder with its files goes last.
struct Fixture {
    QTemporaryDir dir;
    QString userSet, globalSet, gridFile;
    TClientDataSet ds;
    BenchGrid grid;

    Fixture()
    {
        const QString root = dir.path() + QLatin1Char('/');
        // These paths are process-wide, so two Fixtures cannot be in use at once: the later one
        // would redirect the reader to its own folder.
        KrnEnv().UserFormsPath = root + QStringLiteral("user/");
        KrnEnv().SharedFormsPath = root + QStringLiteral("prog/");
        KrnEnv().DatabaseFormsPath = root + QStringLiteral("work/");
        // The file name joins List and T, the Name and Key the benchmarks give their reader;
        // renaming one side alone would leave the reader without these files.
        userSet = root + QStringLiteral("user/Grids/List_T.ini");
        globalSet = root + QStringLiteral("work/Grids/List_T.ini");
        gridFile = root + QStringLiteral("user/Grids/List_T.grid");
        QDir().mkpath(root + QStringLiteral("user/Grids"));
        QDir().mkpath(root + QStringLiteral("work/Grids"));
        // Both sets get the same keys and values, so each key is present at the user level and at
        // the shared one.
        for (const QString &f : {userSet, globalSet}) {
            TIniFileFake ini(f);
            for (const auto &k : setKeys())
                ini.WriteString(QStringLiteral("List"), k.first, k.second);
            ini.WriteString(QStringLiteral("TITLES"), QStringLiteral("F1"), QStringLiteral("First"));
        }
        // Drops what writing left in the INI cache.
        FreeIniFileCash();
        for (int i = 0; i < Columns; ++i)
            ds.FieldDefs().Add(QStringLiteral("F%1").arg(i), ftInteger);
        ds.CreateDataSet();
        // Set before the column collection is made, so GridDataSet already answers with the 300
        // fields when columns are given their field names.
        grid.dataSet = &ds;
        InitXmlConfigEngine();
        TPowerDBGridColumns cols(&grid);
        for (int i = 0; i < Columns; ++i) {
            TColumn *c = cols.Add();
            c->SetFieldName(QStringLiteral("F%1").arg(i));
            // Widths run from 40 to 89 and start over: column 49 gets 89, column 50 gets 40 again.
            // Every seventh column from 0 on, 43 in all, also gets a check box, so the file holds
            // columns of differing content.
            c->SetWidth(40 + i % 50);
            if (i % 7 == 0)
                c->SetExtraType(ceCheckBox);
        }
        WriteColumnsFile(&cols, gridFile);
    }
};

// The anchor: the keys of both sets through TIniFileFake and the column
// file through QXmlStreamReader.
void readAnchor(const Fixture &f, const QList<QPair<QString, QString>> &keys)
{
    // The lengths are summed and handed to DoNotOptimize, so the compiler cannot drop the reads.
    int sum = 0;
    for (const QString &file : {f.userSet, f.globalSet}) {
        TIniFileFake ini(file);
        for (const auto &k : keys)
            sum += int(ini.ReadString(QStringLiteral("List"), k.first, QString()).size());
    }
    QFile in(f.gridFile);
    in.open(QIODevice::ReadOnly);
    QXmlStreamReader x(in.readAll());
    // atEnd also turns true on a parse error, so a malformed file ends the loop instead of hanging
    // it.
    while (!x.atEnd())
        x.readNext();
    benchmark::DoNotOptimize(sum);
}

void BM_LoadListSettingsTree(benchmark::State &state)
{
    // No iteration count is fixed, so the library may call this function several times while
    // settling one; each call builds a new Fixture outside the timing loop.
    Fixture f;
    const QList<QPair<QString, QString>> keys = setKeys();
    std::vector<double> own, anchor;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        FreeIniFileCash();
        auto t0 = clock::now();
        {
            // The reader and the tree are destroyed at the end of this block, before t1, so their
            // teardown counts. The anchor's objects likewise die inside readAnchor.
            TGridPropReader r;
            r.Name = QStringLiteral("List");
            r.Key = QStringLiteral("T");
            r.ReadAll();
            TPRConfigInfo info;
            info.LoadFromFile(r.GetColumnsFileForRead());
            benchmark::DoNotOptimize(info.FindNode(QStringLiteral("Column"))->InstanceCount());
        }
        auto t1 = clock::now();
        // Done between t1 and t2, so emptying the cache is charged to neither side.
        FreeIniFileCash();
        auto t2 = clock::now();
        readAnchor(f, keys);
        auto t3 = clock::now();
        // Microseconds, as the counter names say, while the library's own time column is in
        // milliseconds.
        own.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        anchor.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }
    ReportSideBySide(state, own, anchor, "own_us", "anchor_us");
}
BENCHMARK(BM_LoadListSettingsTree)->Unit(benchmark::kMillisecond);

void BM_LoadListSettings(benchmark::State &state)
{
    Fixture f;
    const QList<QPair<QString, QString>> keys = setKeys();
    std::vector<double> own, anchor, readPart;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        FreeIniFileCash();
        auto t0 = clock::now();
        auto tRead = t0;
        {
            TGridPropReader r;
            r.Name = QStringLiteral("List");
            r.Key = QStringLiteral("T");
            r.ReadAll();
            // Splits the own time: up to here the options alone, from here the column file.
            tRead = clock::now();
            // A new collection in each round, so the columns are built from nothing every time.
            TPowerDBGridColumns cols(&f.grid);
            ReadColumnsFile(&cols, &f.ds, r.GetColumnsFileForRead());
            benchmark::DoNotOptimize(cols.Count());
        }
        auto t1 = clock::now();
        FreeIniFileCash();
        auto t2 = clock::now();
        readAnchor(f, keys);
        auto t3 = clock::now();
        readPart.push_back(std::chrono::duration<double, std::micro>(tRead - t0).count());
        own.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        anchor.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }
    ReportSideBySide(state, own, anchor, "own_us", "anchor_us");
    // The options' share of own_us; what remains is roughly the cost of the column file.
    state.counters["own_readall_us"] = MedianOf(readPart);
}
BENCHMARK(BM_LoadListSettings)->Unit(benchmark::kMillisecond);

} // namespace bench_gridprops

int main(int argc, char **argv)
{
    // Columns measure text with fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform is settled, because the constructor reads the variable; a value
    // already set by the caller is kept.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
