// The band processor's run of 100,000 detail rows with one group level into
// an output list, beside a plain loop that formats the same cell texts into
// the same kind of list.
#include "sidebyside.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRows = 100000;
// Gives 2,000 groups for the 100,000 rows.
constexpr int kGroupRows = 50;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Makes one line of the template file: the row's properties with the band name, then one quoted
// property list per cell. For row 3 with height 12.75 and band RPT.D it starts with RN : 3.00;RH :
// 12.75. The quotes around names and texts carry a backslash, as they sit inside a quoted list.
QString row(int n, const QString &band, double height, const QStringList &cells)
{
    QString out = QStringLiteral("\"\"RN : %1.00;RH : %2;TEXT : \\\"%3\\\"\"").arg(n).arg(height).arg(band);
    for (const QString &c : cells)
        out += QStringLiteral(";\"CW : 48.00;FONTSIZE : 10.00;FONTNAME : \\\"Arial\\\";FONTSTYLE : [0 , 0 , 0];TEXT : "
                              "\\\"%1\\\"\"")
                   .arg(c);
    return out + QStringLiteral("\"\r\n");
}

// Stands in for the workbook window. It does two things: it supplies the template as a file, and
// it notes how many bands came out. The other methods do nothing or give a fixed answer.
class NullHost : public IReportWorkbookHost
{
public:
    QString text;
    size_t entries = 0;
    void EnsureWindow() override {}
    bool GeneratorIdle() const override { return true; }
    void ResetPageSetup(const TObject *) override {}
    bool NoPageBreak() const override { return false; }
    void SetCopies(int) override {}
    bool AskPrintSettings(const QString &) override { return true; }
    void FreePrintDevice() override {}
    void PrepareResult(TReportRunnable *) override {}
    void BuildSheets(TReportRunnable *, const QString &, bool) override {}
    void ExtractBandTemplates(const QString &folder, const QString &) override
    {
        // The file name has to match the report name RPT set on the processor. The folder is
        // joined without a separator, so it must already end with one.
        QFile f(folder + QStringLiteral("RPT.rep"));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    void ApplyPageSetup(TReportRunnable *) override {}
    double PrintableHeight() const override { return 27.0; }
    void Output(TReportRunnable *r, TReportAction, int, int) override
    {
        // The cast holds because the runnable in this benchmark is a TReportProcessor. The number
        // is replaced on each output, so it belongs to the latest run.
        entries = static_cast<TReportProcessor *>(r)->GetOutputBands().size();
    }
    void CloseResultSheet() override {}
    void CloseWindow() override {}
    void ShowResult() override {}
};

// The host most recently made by the factory. It is owned by whoever received it from there, so
// this pointer is valid only while that owner keeps it.
NullHost *gHost = nullptr;

void fill(TClientDataSet &ds)
{
    ds.FieldDefs().Add(QStringLiteral("GRP"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
    ds.CreateDataSet();
    // Row 120 gets group 2, the name "name 120" and the amount 150. The groups lie in unbroken
    // blocks, which both loops below rely on when they detect a new group by comparing with the
    // previous row.
    for (int i = 0; i < kRows; ++i)
        ds.AppendRecord({i / kGroupRows, QStringLiteral("name %1").arg(i), i * 1.25});
}

} // namespace

void BM_Run100kRowsSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    // The path is a process-wide setting, so the old value is kept and put back at the end.
    const QString savedSettings = GetUserSettingsPath();
    SetUserSettingsPath(dir.path() + QLatin1Char('/'));
    // The prefix RPT is the report name and DS is the name under which the data set is added; both
    // have to agree with the calls on proc below.
    const QString tmpl = row(1, QStringLiteral("RPT.H"), 20, {QStringLiteral("Title")})
                         + row(2, QStringLiteral("RPT.GH"), 15, {QStringLiteral("Group [DS.GRP]")})
                         + row(3, QStringLiteral("RPT.D"), 12.75, {QStringLiteral("[DS.NAME]"), QStringLiteral("[DS.AMOUNT]")})
                         + row(4, QStringLiteral("RPT.GF"), 15, {QStringLiteral("End")})
                         + row(5, QStringLiteral("RPT.F"), 20, {QStringLiteral("Footer")});
    // The template text is captured by copy, so each host gets its own, whenever the factory is
    // called.
    SetReportWorkbookHostFactory([tmpl] {
        auto h = std::make_unique<NullHost>();
        h->text = tmpl;
        gHost = h.get();
        return h;
    });
    TClientDataSet ds;
    fill(ds);
    TReportServer server;
    server.MarkPrintSettingsAsked();
    TReportProcessor proc;
    proc.SetReportName(QStringLiteral("RPT"));
    proc.AddReportName(QStringLiteral("RPT"), QStringLiteral("rpt.vts"));
    proc.AddDataSet(&ds, QStringLiteral("DS"));
    proc.OnAddHeaderBand = [](TReportProcessor *p) { p->ProcessBand(QStringLiteral("RPT.H")); };
    proc.OnAddFooterBand = [](TReportProcessor *p) { p->ProcessBand(QStringLiteral("RPT.F")); };
    proc.OnRunReport = [&ds](TReportProcessor *p, TReportGroup *) {
        // Group numbers start at 0, so -1 differs from all of them: the first row opens a group
        // without closing one before it.
        int last = -1;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const int g = ds.FieldByName(QStringLiteral("GRP"))->Value().toInt();
            if (g != last) {
                if (last >= 0)
                    p->ProcessBand(QStringLiteral("GF"));
                p->ProcessBand(QStringLiteral("GH"));
                last = g;
            }
            p->ProcessBand(QStringLiteral("D"));
        }
        // No change of group follows the last row, so the last group's footer is processed here.
        p->ProcessBand(QStringLiteral("GF"));
    };
    proc.SetServer(&server);

    // The benchmark's own time covers both halves of a round together; these lists keep them
    // apart, with one value per round in each.
    std::vector<double> own, anchor;
    size_t ownEntries = 0, plainEntries = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int copies = 1;
        proc.Run(copies, taPreview);
        // The run asks for 104,002 bands: 100,000 detail rows, a header and a footer for each of
        // 2,000 groups, and the report's own header and footer.
        ownEntries = gHost->entries;
        own.push_back(msSince(t0));

        // The plain loop: the same cell texts, formatted the same way, into
        // the same kind of output list.
        t0 = std::chrono::steady_clock::now();
        std::vector<TOutputEntry> out;
        // Builds one entry from the band's properties and a numbered piece for each text. A first
        // cell with "name 7" adds 0;1;0;0;00;0.00;"name 7"; to the text.
        auto add = [&out](const QString &props, const QStringList &texts, double h) {
            TOutputEntry e;
            e.Text = props;
            for (int i = 0; i < texts.size(); ++i)
                e.Text += QStringLiteral("0;%1;0;0;00;0.00;\"%2\";").arg(i + 1).arg(texts[i]);
            e.Height = h;
            e.HeightText = FloatToStr(h);
            out.push_back(std::move(e));
        };
        // The same test for a new group as in OnRunReport, over the same rows.
        int last = -1;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const int g = ds.FieldByName(QStringLiteral("GRP"))->Value().toInt();
            if (g != last) {
                if (last >= 0)
                    add(QStringLiteral("\"TSR : 4.00;TER : 4.00;H : [15]\" ;"), {}, 15);
                add(QStringLiteral("\"TSR : 2.00;TER : 2.00;H : [15]\" ;"),
                    {QStringLiteral("Group ") + TReportServer::FormatValue(ds.FieldByName(QStringLiteral("GRP"))->Value())},
                    15);
                last = g;
            }
            add(QStringLiteral("\"TSR : 3.00;TER : 3.00;H : [12.75]\" ;"),
                {TReportServer::FormatValue(ds.FieldByName(QStringLiteral("NAME"))->Value()),
                 TReportServer::FormatValue(ds.FieldByName(QStringLiteral("AMOUNT"))->Value())},
                12.75);
        }
        // Comes to 103,999: 100,000 rows, 2,000 group headers and the 1,999 group footers written
        // when a group changes.
        plainEntries = out.size();
        benchmark::DoNotOptimize(out);
        // Taken while the list still exists, so freeing it is not counted.
        anchor.push_back(msSince(t0));
    }
    state.counters["entries"] = double(ownEntries);
    state.counters["plain_entries"] = double(plainEntries);
    ReportSideBySide(state, own, anchor, "own_ms", "plain_ms");
    // The factory is global too, so it is reset before the benchmark returns.
    SetReportWorkbookHostFactory(nullptr);
    SetUserSettingsPath(savedSettings);
}
BENCHMARK(BM_Run100kRowsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
