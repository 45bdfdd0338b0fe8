// The band processor run through the report server: band requests over data
// sets, page fill with headers and footers, keep-together blocks, groups,
// sub-bands, copies and cancelling, against a recording workbook window.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/expr/rptfuncs.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/registry.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/bandproc/repmacro.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "tests/support/standin_access.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/words/amountwords.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace test_reportprocessor_cpp {

// The template lines of the next run and what the window was asked to do.
struct HostState {
    QString templateText; // written as <report>.rep at extraction
    QString reportName;
    int pagePoints = 100;
    bool confirmPrint = true;
    QStringList calls;
    std::vector<int> outputCopies;
    // The output list and page count as the window received them.
    std::vector<TOutputEntry> entries;
    QStringList rowHeights;
    int pageCount = 0;
};

HostState &hostState()
{
    static HostState s;
    return s;
}

class RecordingHost : public IReportWorkbookHost
{
public:
    void EnsureWindow() override {}
    bool GeneratorIdle() const override { return true; }
    void ResetPageSetup(const TObject *) override {}
    bool NoPageBreak() const override { return false; }
    void SetCopies(int) override {}
    bool AskPrintSettings(const QString &caption) override
    {
        hostState().calls << QStringLiteral("ask:") + caption;
        return hostState().confirmPrint;
    }
    void FreePrintDevice() override {}
    void PrepareResult(TReportRunnable *) override { hostState().calls << QStringLiteral("prepare"); }
    void BuildSheets(TReportRunnable *p, const QString &, bool) override
    {
        hostState().calls << QStringLiteral("build:") + p->RunReportName();
    }
    void ExtractBandTemplates(const QString &folder, const QString &) override
    {
        hostState().calls << QStringLiteral("extract");
        QFile f(folder + EncodeTemplateFileName(hostState().reportName) + QStringLiteral(".rep"));
        if (f.open(QIODevice::WriteOnly))
            f.write(Cp1251::encode(hostState().templateText)); // the system code page
    }
    void ApplyPageSetup(TReportRunnable *) override {}
    double PrintableHeight() const override
    {
        // The smallest height in centimetres (two decimals) that gives the
        // page its points.
        return std::ceil(hostState().pagePoints * 20 * 2.541 / 1440 * 100) / 100;
    }
    void Output(TReportRunnable *r, TReportAction, int, int copies) override
    {
        auto *p = dynamic_cast<TReportProcessor *>(r);
        hostState().entries = p->GetOutputBands();
        hostState().rowHeights = p->GetRowHeights();
        hostState().pageCount = p->PageCount();
        hostState().calls << QStringLiteral("output:%1").arg(copies);
        hostState().outputCopies.push_back(copies);
    }
    void CloseResultSheet() override { hostState().calls << QStringLiteral("close-sheet"); }
    void CloseWindow() override {}
    void ShowResult() override {}
};

// A band row: "<band>" with its height in points and the text of one cell.
struct Row {
    QString band;
    double height;
    QString cell;
    bool pageBreak = false;
};

QString templateText(const std::vector<Row> &rows)
{
    QString out;
    int n = 0;
    for (const Row &r : rows) {
        ++n;
        out += QStringLiteral("\"\"RN : %1.00;RH : %2;TEXT : \\\"%3\\\"%4\"")
                   .arg(n)
                   .arg(r.height)
                   .arg(r.band, r.pageBreak ? QStringLiteral(";PB : \\\"1\\\"") : QString());
        // Cells separated by "|".
        if (!r.cell.isEmpty())
            for (const QString &cell : r.cell.split(QLatin1Char('|')))
                out += QStringLiteral(";\"CW : 48.00;FONTSIZE : 10.00;FONTNAME : \\\"Arial\\\";FONTSTYLE : [0 , 0 , "
                                      "0];TEXT : \\\"%1\\\"\"")
                           .arg(cell);
        out += QStringLiteral("\"\r\n");
    }
    return out;
}

// The output as short names: a band's name after its last "." with its
// emitted cell texts, or the command entry's text.
QString shortOutput()
{
    QStringList out;
    for (const TOutputEntry &e : hostState().entries) {
        if (e.Kind != 0) {
            out << e.Text;
            continue;
        }
        QString name = e.Band->Name.mid(e.Band->Name.lastIndexOf(QLatin1Char('.')) + 1);
        // The texts of the cell records, joined by "|".
        static const QRegularExpression record(
            QStringLiteral("\\d+;\\d+;\\d+;\\d+;[0-9A-F]{2};[^;]*;\"((?:[^\"\\\\]|\\\\.)*)\";"));
        QStringList texts;
        for (auto it = record.globalMatch(e.Text, e.Text.indexOf(QStringLiteral("\" ;")) + 3); it.hasNext();)
            texts << it.next().captured(1);
        if (!texts.isEmpty())
            name += QLatin1Char('=') + texts.join(QLatin1Char('|'));
        out << name;
    }
    return out.join(QLatin1Char(' '));
}

class BandProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        hostState() = HostState();
        hostState().reportName = QStringLiteral("RPT");
        SetReportWorkbookHostFactory([] { return std::make_unique<RecordingHost>(); });
        server = std::make_unique<TReportServer>();
        proc = std::make_unique<TReportProcessor>();
        proc->setObjectName(QStringLiteral("Proc1"));
        proc->SetReportName(QStringLiteral("RPT"));
        proc->AddReportName(QStringLiteral("RPT"), QStringLiteral("rpt.vts"));
        dsp = std::make_unique<TClientDataSet>();
        dsp->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        dsp->FieldDefs().Add(QStringLiteral("PRICE"), ftInteger);
        dsp->CreateDataSet();
    }
    void TearDown() override
    {
        proc.reset();
        server.reset();
        SetReportWorkbookHostFactory(nullptr);
        SetUserSettingsPath(savedSettings);
    }
    void rows(int n)
    {
        for (int i = 1; i <= n; ++i)
            ds().AppendRecord({QStringLiteral("r%1").arg(i), i * 10});
        ds().First();
        proc->AddDataSet(&ds(), QStringLiteral("DS"));
    }
    bool run(const std::vector<Row> &tmpl, int copies = 1, TReportAction action = taPreview)
    {
        hostState().templateText = templateText(tmpl);
        proc->SetServer(server.get());
        return proc->Run(copies, action);
    }

    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    std::unique_ptr<TReportProcessor> proc;
    std::unique_ptr<TClientDataSet> dsp;
    TClientDataSet &ds() { return *dsp; }
};

using Script = std::function<void(TReportProcessor *)>;

void registerBands(TReportProcessor *p, const QStringList &first, const QStringList &headers, const QStringList &footers)
{
    p->OnFirstHeaderBand = [first](TReportProcessor *r, bool &) {
        for (const QString &b : first)
            r->ProcessBand(b);
    };
    p->OnAddHeaderBand = [headers](TReportProcessor *r) {
        for (const QString &b : headers)
            r->ProcessBand(b);
    };
    p->OnAddFooterBand = [footers](TReportProcessor *r) {
        for (const QString &b : footers)
            r->ProcessBand(b);
    };
}

} // namespace test_reportprocessor_cpp

using test_reportprocessor_cpp::BandProcessorTest;
using test_reportprocessor_cpp::Row;

// Each case: the template (heights in points), the page, the bound bands,
// the records of DS, the body and the expected entries.
TEST_F(BandProcessorTest, PagingWithHeadersFootersAndBlocks)
{
    struct Case {
        const char *name;
        int page;
        int records;
        double detail;
        bool block; // each record as BEGINBLOCK A B ENDBLOCK
        QStringList expected;
    };
    const QStringList none;
    const std::vector<Case> cases = {
        {"fits on one page", 100, 3, 15, false,
         {"H1", "H", "D=r1", "D=r2", "D=r3", "SPACE;15;", "F"}},
        {"no data", 100, 0, 15, false, {"H1", "H", "SPACE;60;", "F"}},
        // Detail ends at 95 points with 20 points of footers on 100: the last
        // detail moves to the next page behind footers, break and headers.
        {"detail over the page end", 100, 5, 15, false,
         {"H1", "H", "D=r1", "D=r2", "D=r3", "D=r4", "HIDEBEGIN", "F", "PAGEBREAK;", "H", "HIDEEND", "D=r5",
          "SPACE;55;", "F"}},
        // Two details per record; only the second overflows.
        {"without block only the overflowing band moves", 115, 3, 15, false,
         {"H1", "H", "A=r1", "B=r1", "A=r2", "B=r2", "A=r3", "HIDEBEGIN", "F", "PAGEBREAK;", "H", "HIDEEND",
          "B=r3", "SPACE;70;", "F"}},
        {"a block moves whole", 115, 3, 15, true,
         {"H1", "H", "A=r1", "B=r1", "A=r2", "B=r2", "HIDEBEGIN", "SPACE;15;", "F", "PAGEBREAK;", "H", "HIDEEND",
          "A=r3", "B=r3", "SPACE;55;", "F"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        test_reportprocessor_cpp::hostState().pagePoints = c.page;
        rows(c.records);
        test_reportprocessor_cpp::registerBands(proc.get(), {QStringLiteral("RPT.H1")}, {QStringLiteral("RPT.H")},
                                                {QStringLiteral("RPT.F")});
        const bool twoBands = QString::fromLatin1(c.name).contains(QLatin1String("block"));
        proc->OnRunReport = [&](TReportProcessor *p, TReportGroup *) {
            if (!twoBands) {
                p->ProcessBand(QStringLiteral("D"));
                return;
            }
            for (ds().First(); !ds().Eof(); ds().Next()) {
                if (c.block)
                    p->ProcessBand(QStringLiteral("BEGINBLOCK"));
                p->ProcessBand(QStringLiteral("A"));
                p->ProcessBand(QStringLiteral("B"));
                if (c.block)
                    p->ProcessBand(QStringLiteral("ENDBLOCK"));
            }
        };
        ASSERT_TRUE(run({{"RPT.H1", 10, "H1"},
                         {"RPT.H", 10, "H"},
                         {"RPT.D!DS", c.detail, "[DS.NAME]"},
                         {"RPT.A", 15, "[DS.NAME]"},
                         {"RPT.B", 15, "[DS.NAME]"},
                         {"RPT.F", 20, "F"}}));
        EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
                  c.expected.join(QLatin1Char(' ')));
    }
}

// Groups with their own headers and footers; a group whose alias begins
// with "?" gets no page break before it.
TEST_F(BandProcessorTest, GroupsWithHeadersAndFooters)
{
    struct Case {
        const char *name;
        const char *secondAlias;
        int page;
        int pageBreaks;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a page break between groups", "G2", 200, 1,
         {"H", "GH", "D=r1", "D=r2", "GF", "SPACE;75;", "F", "PAGEBREAK;", "H", "GH", "D=r1", "D=r2", "GF",
          "SPACE;75;", "F"}},
        {"none before a ? group", "?G2", 300, 0,
         {"H", "GH", "D=r1", "D=r2", "GF", "GH", "D=r1", "D=r2", "GF", "SPACE;80;", "F"}},
        // The page ends inside the second group: the group's footer, the
        // report's footer, the break, the report's and the group's headers.
        {"continued inside a group", "?G2", 200, 1,
         {"H", "GH", "D=r1", "D=r2", "GF", "GH", "D=r1", "HIDEBEGIN", "GF", "SPACE;10;", "F", "PAGEBREAK;", "H",
          "GH", "HIDEEND", "D=r2", "GF", "SPACE;105;", "F"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        test_reportprocessor_cpp::hostState().pagePoints = c.page;
        rows(2);
        test_reportprocessor_cpp::registerBands(proc.get(), {}, {QStringLiteral("RPT.H")}, {QStringLiteral("RPT.F")});
        for (const char *alias : {"G1", c.secondAlias}) {
            TReportGroup *g = proc->AddGroup(QString::fromLatin1(alias));
            g->OnAddHeaderBand = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("RPT.GH")); };
            g->OnAddFooterBand = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("RPT.GF")); };
            g->OnRunReport = [this](TReportProcessor *p, TReportGroup *) {
                ds().First();
                p->ProcessBand(QStringLiteral("D"));
            };
        }
        ASSERT_TRUE(run({{"RPT.H", 10, "H"},
                         {"RPT.GH", 20, "GH"},
                         {"RPT.D!DS", 30, "[DS.NAME]"},
                         {"RPT.GF", 15, "GF"},
                         {"RPT.F", 20, "F"}}));
        EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
                  c.expected.join(QLatin1Char(' ')));
        EXPECT_EQ(test_reportprocessor_cpp::hostState().pageCount, c.pageBreaks);
    }
}

// A band cut by page-break rows is output as its sub-bands with a full page
// break between them; spacer commands and markers in the output.
TEST_F(BandProcessorTest, SubBandsMarkersAndCommands)
{
    test_reportprocessor_cpp::hostState().pagePoints = 200;
    proc->OnAddFooterBand = [](TReportProcessor *p) {
        EXPECT_TRUE(p->ProcessBand(QStringLiteral("SPACE"))); // registered as "SPACE;1"
        EXPECT_TRUE(p->ProcessBand(QStringLiteral("RPT.F")));
        EXPECT_FALSE(p->ProcessBand(QStringLiteral("NOPE.X"))); // unknown: ignored
    };
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) {
        EXPECT_FALSE(p->ProcessBand(QStringLiteral("SPACE"))); // nothing outside registration
        EXPECT_FALSE(p->ProcessBand(QStringLiteral("GOTOMARKER"))); // no marker set
        p->ProcessBand(QStringLiteral("SETMARKER"));
        p->ProcessBand(QStringLiteral("T"));
        p->ProcessBand(QStringLiteral("GOTOMARKER"));
        p->ProcessBand(QStringLiteral("CLEARMARKER"));
        EXPECT_FALSE(p->ProcessBand(QStringLiteral("MISSING")));
    };
    ASSERT_TRUE(run({{"RPT.F", 20, "F"},
                     {"RPT.T", 10, "a"},
                     {"RPT.T", 10, "b"},
                     {"RPT.T", 10, "c", true},
                     {"RPT.T", 10, "d"}}));
    const TBand *t = proc->GetBands().Find(QStringLiteral("RPT.T"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->SubBands, QStringList({QStringLiteral("RPT.T2"), QStringLiteral("RPT.T4")}));
    // "SPACE;1" before the footer fills the page above it; the goto marker
    // goes back to the marker's height and clearing it returns below T4.
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
              QStringLiteral("SETMARKER; T2 SPACE;160; F PAGEBREAK; T4 GOTOMARKER; CLEARMARKER; SPACE;160; F"));
}

// The entry text of a band: its properties, then one record per field with
// colours, style, indent and the escaped text; row heights beside.
TEST_F(BandProcessorTest, BandEntryText)
{
    rows(1);
    ds().Edit();
    ds().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("A \"B\" C\\D"));
    ds().Post();
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("D")); };
    proc->OnGetCellParams = [](const QString &field, TRowType, int, TDataSet *ds, TGetCellParamsData &d) {
        EXPECT_EQ(field, QStringLiteral("DS.NAME"));
        EXPECT_TRUE(ds);
        d.FillColor = 255;
        d.Indent = 0.5;
    };
    ASSERT_TRUE(run({{"RPT.D!DS", 12.75, "Name: [DS.NAME]."}}));
    const auto &entries = test_reportprocessor_cpp::hostState().entries;
    ASSERT_EQ(entries.size(), 2u); // the band and the last spacer
    EXPECT_EQ(entries[0].Text,
              QStringLiteral("\"TSR : 1.00;TER : 1.00;H : [12.75]\" ;0;1;255;0;00;0.50;\"Name: A \\\"B\\\" C\\\\D.\";"));
    EXPECT_EQ(test_reportprocessor_cpp::hostState().rowHeights.first(), QStringLiteral("12.75"));
}

// Copies: the handler of OnCreateReport decides each round; the remote mode
// runs the processor without any workbook step.
TEST_F(BandProcessorTest, CopiesRemoteModeAndNotifications)
{
    struct Case {
        const char *name;
        int copies;
        int perRound; // what the handler answers, -1: no handler
        TServerMode mode;
        std::vector<int> rounds;
    };
    const std::vector<Case> cases = {
        {"three copies at once", 3, -1, smF1, {3}},
        {"one of three per round", 3, 1, smF1, {1, 1, 1}},
        {"more than asked is cut back", 2, 5, smF1, {2}},
        {"no copy ends the rounds", 3, 0, smF1, {}},
        {"remote builds nothing", 2, -1, smRemote, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        server->SetServerMode(c.mode);
        int events = 0;
        if (c.perRound >= 0)
            proc->OnCreateReport = [&](TReportProcessor *, int &copies, TReportAction action) {
                EXPECT_EQ(action, taPreview);
                copies = c.perRound;
                ++events;
            };
        int executed = 0;
        proc->OnStartReport = [&](TReportProcessor *) { ++executed; };
        ASSERT_TRUE(run({{"RPT.D", 10, "x"}}, c.copies));
        EXPECT_EQ(executed, 1);
        EXPECT_EQ(test_reportprocessor_cpp::hostState().outputCopies, c.rounds);
        if (c.perRound >= 0) {
            EXPECT_EQ(events, std::max<int>(1, int(c.rounds.size())));
        }
        const QStringList &calls = test_reportprocessor_cpp::hostState().calls;
        EXPECT_EQ(calls.contains(QStringLiteral("build:RPT")), c.mode == smF1);
        EXPECT_TRUE(proc->GetOutputBands().empty()); // reset after the output
    }
}

// A refused print dialog and a cancel by the progress end the run without
// output; a cancelled server runs nothing until PrepareRun.
TEST_F(BandProcessorTest, CancelledRuns)
{
    rows(30);
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("D")); };
    TRptCountingProgress progress;
    progress.StepSize = 5;
    proc->Progress = &progress;
    proc->OnAfterPageBreak = [&](TReportProcessor *) { progress.Cancel(); };
    test_reportprocessor_cpp::hostState().pagePoints = 100;
    EXPECT_THROW(run({{"RPT.D!DS", 30, "[DS.NAME]"}}), EBreakException);
    EXPECT_TRUE(test_reportprocessor_cpp::hostState().calls.contains(QStringLiteral("close-sheet")));
    EXPECT_TRUE(test_reportprocessor_cpp::hostState().outputCopies.empty());

    proc->Progress = nullptr;
    server->PrepareRun(); // the print settings are asked again
    test_reportprocessor_cpp::hostState().confirmPrint = false;
    int copies = 1;
    EXPECT_FALSE(proc->Run(copies, taPrint));
    EXPECT_TRUE(test_reportprocessor_cpp::hostState().calls.contains(QStringLiteral("ask:Отчеты")));
    EXPECT_TRUE(server->Cancelled());
    EXPECT_FALSE(proc->Run(copies, taPreview));
    server->PrepareRun();
    ds().First();
    EXPECT_TRUE(proc->Run(copies, taPreview));
    EXPECT_EQ(test_reportprocessor_cpp::hostState().outputCopies, std::vector<int>{1});
}

TEST_F(BandProcessorTest, Errors)
{
    // An alias that names no data set.
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("D")); };
    try {
        run({{"RPT.D!NOSUCH", 10, "[NOSUCH.X]"}});
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Для бенда отчета \"RPT.D\" не найден набор данных с именем \"NOSUCH\". "
                                              "Необходимо проверить корректность макета отчета."));
    }
    // A band without "." needs exactly one report name.
    proc->AddReportName(QStringLiteral("RPT2"), QStringLiteral("rpt.vts"));
    try {
        run({{"RPT.D", 10, "x"}});
        ADD_FAILURE() << "no error";
    } catch (const EReportException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Band alias expected in Proc1: \"D\". Only ReportProcessors with one "
                                              "item in ReportNames allows implicit bands alias."));
    }
    // No merged file: the processor cannot register.
    TReportProcessor other;
    other.setObjectName(QStringLiteral("Other"));
    other.SetReportName(QStringLiteral("X"));
    other.AddReportName(QStringLiteral("A"), QStringLiteral("a.vts"));
    other.AddReportName(QStringLiteral("B"), QStringLiteral("b.vts"));
    EXPECT_THROW(other.SetServer(server.get()), EReportException);
    // No workbook window registered.
    SetReportWorkbookHostFactory(nullptr);
    TReportServer bare;
    TReportProcessor p2;
    p2.SetReportName(QStringLiteral("RPT"));
    p2.AddReportName(QStringLiteral("RPT"), QStringLiteral("rpt.vts"));
    p2.SetServer(&bare);
    int copies = 1;
    EXPECT_THROW(p2.Run(copies, taPreview), EReportException);
}

// The registry: a new RegPath reads the three settings, the same path again
// writes them; setting a value writes it.
TEST(ReportServerSettings, RegPathReadsAndWrites)
{
    QTemporaryDir dir;
    orvwin::SetUserRegistryFile(dir.filePath(QStringLiteral("registry.ini")));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\rs"), true));
        reg.WriteString(QStringLiteral("Template"), QStringLiteral("C:\\T\\"));
        reg.WriteString(QStringLiteral("ServerMode"), QStringLiteral("anything"));
    }
    TReportServer rs;
    rs.SetTempDir(QStringLiteral("C:\\Tmp"));
    rs.SetRegPath(QStringLiteral("rs"));
    EXPECT_EQ(rs.TemplateDir(), QStringLiteral("C:\\T\\"));
    EXPECT_EQ(rs.TempDir(), QStringLiteral("C:\\Tmp\\")); // absent: kept
    EXPECT_EQ(rs.ServerMode(), smRemote);
    rs.SetRegPath(QStringLiteral("rs"));
    rs.SetServerMode(smExcel);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\rs")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("TempDir")), QStringLiteral("C:\\Tmp\\"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ServerMode")), QStringLiteral("Excel 97"));
    orvwin::SetUserRegistryFile(QString());
}

// Template fields: each kind of name with the text its cell shows.
TEST_F(BandProcessorTest, FieldKinds)
{
    rows(2);
    proc->SetParam(QStringLiteral("TITLE"), QStringLiteral("ignored here"));
    const QString first = proc->AddStaticText(QStringLiteral("first text"));
    EXPECT_EQ(first, QStringLiteral("[STATIC_TEXT.0]"));
    proc->AddStaticText(QStringLiteral("second \"text\""));
    QStringList calcSeen, getSeen;
    proc->OnCalcField = [&](TReportProcessor *, const QString &alias, const QString &field, QString &text, QVariant &) {
        calcSeen << alias + QLatin1Char('.') + field;
        if (field == QLatin1String("KNOWN"))
            text = QStringLiteral("calc");
    };
    proc->OnGetValue = [&](TReportProcessor *, TDataSet *ds, const QString &field, QString &text, QVariant &) {
        getSeen << (ds ? QStringLiteral("DS:") : QStringLiteral("none:")) + field;
        if (field == QLatin1String("NOFIELD"))
            text = QStringLiteral("got");
    };
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("D")); };
    ASSERT_TRUE(run({{"RPT.D!DS", 10,
                      "[DS.NAME]|[STATIC_TEXT.1]|[ENUM.N]|[ENUM.L,A-Z*]|[ENUM.X,X-Y]|[CALC.KNOWN]|[CALC.OTHER]|"
                      "[DS.NOFIELD]|<[DS.NAME]-[DS.PRICE]>"}}));
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
              QStringLiteral("D=r1|second \\\"text\\\"|1|A|Error: unknown enumeration type \\\"X-Y\\\"|calc||got|<r1-10> "
                             "D=r2|second \\\"text\\\"|2|B|Error: unknown enumeration type \\\"X-Y\\\"|calc||got|<r2-20> "
                             "SPACE;80;"));
    EXPECT_TRUE(calcSeen.contains(QStringLiteral("CALC.OTHER")));
    EXPECT_TRUE(calcSeen.contains(QStringLiteral("DS.NOFIELD")));
    EXPECT_TRUE(getSeen.contains(QStringLiteral("DS:NOFIELD")));
    EXPECT_TRUE(getSeen.contains(QStringLiteral("none:OTHER")));
    EXPECT_FALSE(getSeen.contains(QStringLiteral("DS:NAME"))); // a data set field is resolved by the data set
}

// Parameters and the page number stay tokens outside the quotes for the
// workbook window.
TEST_F(BandProcessorTest, ParameterAndPageNumberTokens)
{
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("T")); };
    ASSERT_TRUE(run({{"RPT.T", 10, "Title: [PARAMS.TITLE]|[CALC.PAGENUMBER]"}}));
    const auto &entries = test_reportprocessor_cpp::hostState().entries;
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries[0].Text.endsWith(
        QStringLiteral(";0;1;0;0;00;0.00;\"Title: \"PARAMS.TITLE\"\";0;2;0;0;00;0.00;\"\"PAGENUMBER\"\";")))
        << qPrintable(entries[0].Text);
}

// Counters run on over many rows and restart with every run.
TEST_F(BandProcessorTest, EnumerationsOverLongRunsAndRestarts)
{
    rows(28);
    proc->OnRunReport = [this](TReportProcessor *p, TReportGroup *) {
        ds().First();
        p->ProcessBand(QStringLiteral("D"));
    };
    test_reportprocessor_cpp::hostState().pagePoints = 1000;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(run({{"RPT.D!DS", 10, "[ENUM.N,A-Z*]|[ENUM.R,А-Я]"}}));
        const QString out = test_reportprocessor_cpp::shortOutput();
        EXPECT_TRUE(out.startsWith(QStringLiteral("D=A|а D=B|б "))) << qPrintable(out);
        EXPECT_TRUE(out.contains(QStringLiteral("D=Y|щ D=Z|ь D=AA|ы D=AB|ъ "))) << qPrintable(out);
    }
    struct Case {
        const char *kind;
        int steps;
        const char *last;
    };
    for (const Case &c : std::vector<Case>{{"A-Z", 27, "aa"}, {"A-Z", 52, "az"}, {"A-Z", 53, "ba"},
                                           {"A-Z", 702, "zz"}, {"A-Z", 703, "aaa"}, {"0-9", 12, "12"},
                                           {"", 3, "3"}, {"А-Я*", 31, "Я"}, {"А-Я*", 32, "АА"}}) {
        TEnumerations e;
        QString text;
        QVariant value;
        for (int i = 0; i < c.steps; ++i)
            e.GetNextValue(QStringLiteral(" n , ") + QString::fromUtf8(c.kind), text, value);
        EXPECT_EQ(text, QString::fromUtf8(c.last)) << c.kind << " " << c.steps;
        EXPECT_EQ(value.toString(), text);
    }
}

// A footer's SUM shows what was added since it was last written; written
// again without new values it keeps showing that sum while CNT shows 0.
// Footers moved to an earlier place by a page break show the sum as of
// that place.
TEST_F(BandProcessorTest, SumsAndCountsAcrossRepeatedFooters)
{
    rows(3);
    proc->OnRunReport = [this](TReportProcessor *p, TReportGroup *) {
        ds().First();
        p->ProcessBand(QStringLiteral("D"));
        p->ProcessBand(QStringLiteral("S"));
        p->ProcessBand(QStringLiteral("S"));
        ds().First();
        ds().Next();
        p->ProcessBand(QStringLiteral("D"));
        p->ProcessBand(QStringLiteral("S"));
    };
    test_reportprocessor_cpp::hostState().pagePoints = 1000;
    ASSERT_TRUE(run({{"RPT.D!DS", 10, "[DS.PRICE]"}, {"RPT.S", 10, "SUM[DS.PRICE]|CNT[DS.PRICE]|SUMT[DS.PRICE]"}}));
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
              QStringLiteral("D=10 D=20 D=30 S=60|3|60 S=60|0|60 D=20 D=30 S=50|2|50 SPACE;920;"));

    // The page footer carries the page's sum; the page ends inside the
    // details, so the footer is written before the moved detail.
    TearDown();
    SetUp();
    rows(4);
    test_reportprocessor_cpp::hostState().pagePoints = 40;
    test_reportprocessor_cpp::registerBands(proc.get(), {}, {}, {QStringLiteral("RPT.S")});
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("D")); };
    ASSERT_TRUE(run({{"RPT.D!DS", 10, "[DS.PRICE]"}, {"RPT.S", 10, "SUM[DS.PRICE]"}}));
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
              QStringLiteral("D=10 D=20 D=30 HIDEBEGIN S=60 PAGEBREAK; HIDEEND D=40 SPACE;20; S=40"));
}

// Amounts in words of a sum, of a field and of a text, and picture cells.
TEST_F(BandProcessorTest, AmountsInWordsAndPictures)
{
    rows(3);
    QTemporaryDir pics;
    const QString photo = pics.filePath(QStringLiteral("photo.png"));
    QFile(photo).open(QIODevice::WriteOnly);
    proc->OnCalcField = [&](TReportProcessor *, const QString &, const QString &field, QString &text, QVariant &value) {
        if (field == QLatin1String("PHOTO") || field == QLatin1String("GONE")) {
            text = field == QLatin1String("PHOTO") ? photo : pics.filePath(QStringLiteral("gone.png"));
            value = text;
        } else if (field == QLatin1String("NEG")) {
            value = -12.5;
            text = QStringLiteral("-12.5");
        } else if (field == QLatin1String("CUR")) {
            text = QStringLiteral("GBP");
            value = text;
        }
    };
    proc->OnRunReport = [this](TReportProcessor *p, TReportGroup *) {
        ds().First();
        p->ProcessBand(QStringLiteral("D"));
        p->ProcessBand(QStringLiteral("S"));
        p->ProcessBand(QStringLiteral("W"));
    };
    test_reportprocessor_cpp::hostState().pagePoints = 1000;
    ASSERT_TRUE(run({{"RPT.D!DS", 10, "[DS.PRICE]"},
                     {"RPT.S", 10, "[SUMSTR(SUM[DS.PRICE];EUR;ENG)]|[SUMSTR(CNT[DS.PRICE];NUM;ENG)]"},
                     {"RPT.W", 10,
                      "[SUMSTR(CALC.NEG;CALC.CUR;RUS)]|[SUMSTR(12.5 0;;)]|[SUMSTR(abc;;)]|"
                      "[CALC.IMAGE;CALC.PHOTO;1;2.5;CALC.NEG]|[CALC.IMAGE;CALC.GONE;1;2;3]"}}));
    const QString out = test_reportprocessor_cpp::shortOutput();
    const QStringList bands = out.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto escaped = [](QString t) { return t.replace(QLatin1Char('"'), QStringLiteral("\\\"")); };
    EXPECT_TRUE(out.contains(QStringLiteral("S=") + escaped(AmountInWords(60, acEuro, true)) + QLatin1Char('|')
                             + escaped(AmountInWords(3, acNum, true))))
        << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("W=moins ") + escaped(AmountInWords(12.5, acPound, false)) + QLatin1Char('|')
                             + escaped(AmountInWords(12.5, acRouble, false)) + QStringLiteral("|Convert error: ")))
        << qPrintable(out);
    const auto &entries = test_reportprocessor_cpp::hostState().entries;
    const TOutputEntry &w = entries[4];
    EXPECT_TRUE(w.Text.contains(QStringLiteral(";0;4;0;16777215;00;0.00;\"IMAGE;'") + photo
                                + QStringLiteral("';1.00;2.50;-12.50\";")))
        << qPrintable(w.Text);
    EXPECT_TRUE(w.Text.contains(QStringLiteral(";0;5;0;0;00;0.00;\"ERR_IMG;File \\\"")
                                + pics.filePath(QStringLiteral("gone.png"))
                                + QStringLiteral("\\\" is not exists;1.00;2.00;3.00\";")))
        << qPrintable(w.Text);
}

// SQL macros from the macro sheet of a template book, run on a stand-in
// database: a band iterating a macro's rows, a macro field, a sum of a
// report data set inside the SQL, the export file macro, and a failing
// macro leaving its SQL in rep_bad.sql.
TEST_F(BandProcessorTest, SqlMacrosFromTheMacroSheet)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("rgenmacros"), db);
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("rgenmacros"), db->DatabaseName());
    access.Connect(7);
    access.ExecSQL(QStringLiteral("create table ITEMS(NAME varchar(10), PRICE int)"));
    access.ExecSQL(QStringLiteral("insert into ITEMS values ('a', 5), ('b', 15), ('c', 25)"));
    server->SetAccess(&access);

    QTemporaryDir templates;
    server->SetTemplateDir(templates.path());
    {
        TF1BookNew book;
        book.SetSheetName(1, QStringLiteral("Macros"));
        const char *macros[][2] = {
            {" %ITEMS ", "select NAME, PRICE from ITEMS where PRICE > :PRM.MINPRICE order by PRICE"},
            {"%TOTAL", "select SUM[ds.PRICE] as TOTAL"},
            {"", "select 1"},
            {"%EXCEL_FILE_NAME", "select 'out.xls' as F"},
            {"%BAD", "select * from NOPE"},
        };
        int row = 0;
        for (const auto &m : macros) {
            ++row;
            book.SetEntry(row, 1, QString::fromLatin1(m[0]));
            book.SetEntry(row, 3, QString::fromLatin1(m[1]));
        }
        QFile f(templates.filePath(QStringLiteral("macros.xls")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BookFile::Encode(book, F1FileExcel5));
    }
    proc->MacroSheet = QStringLiteral("macros.xls:MACROS");
    proc->SetParam(QStringLiteral("MINPRICE"), 10);
    rows(3);
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) {
        p->ProcessBand(QStringLiteral("M"));
        p->ProcessBand(QStringLiteral("T"));
    };
    test_reportprocessor_cpp::hostState().pagePoints = 1000;
    ASSERT_TRUE(run({{"RPT.M!%ITEMS", 10, "[CALC.%ITEMS.NAME]|[CALC.$ITEMS.PRICE]"},
                     {"RPT.T", 10, "[CALC.%TOTAL.TOTAL]|[CALC.%NOSUCH.X]"},
                     {"RPT.B!%BAD", 10, "x"}}));
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(), QStringLiteral("M=b|15 M=c|25 T=60| SPACE;970;"));
    EXPECT_EQ(proc->GetParam(QStringLiteral("EXPORT_FILE")).toString(), QStringLiteral("out.xls"));

    // The failing macro: its SQL beside the program when that folder is
    // writable, else in the user's settings folder.
    QTemporaryDir programDir;
    const QString savedProgram = GetProgramFileName();
    for (const QString &program : {programDir.filePath(QStringLiteral("prog")), QStringLiteral("/proc/none/prog")}) {
        SetProgramFileName(program);
        proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("B")); };
        try {
            int copies = 1;
            proc->Run(copies, taPreview);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" in rpt.vts. Macro: %BAD."))) << qPrintable(e.Message());
        }
        const QString bad = program.startsWith(QLatin1String("/proc"))
                                ? QDir(dir.path()).filePath(QStringLiteral("rep_bad.sql"))
                                : programDir.filePath(QStringLiteral("rep_bad.sql"));
        EXPECT_EQ(TRepMacro::BadSqlFileName(), bad);
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(bad);
        EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QStringLiteral("select * from NOPE"));
    }
    SetProgramFileName(savedProgram);
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("rgenmacros"));
}

// Numbered group rows: the group band's first cell starts with the number
// of the current level, the numbered field of the detail shows it.
TEST_F(BandProcessorTest, NumberedGroupRows)
{
    rows(2);
    TEnumInfo numbers;
    numbers.SetLevelCount(2);
    numbers.FieldName = QStringLiteral("NAME");
    numbers.Reset();
    proc->EnumInfo = &numbers;
    proc->OnRunReport = [&](TReportProcessor *p, TReportGroup *) {
        numbers.CurrentLevel = 0;
        numbers.Increment(0);
        p->ProcessBand(QStringLiteral("RepGROUPS.1"));
        numbers.CurrentLevel = 1;
        ds().First();
        for (int i = 0; i < 2; ++i) {
            numbers.Increment(1);
            p->ProcessBand(QStringLiteral("D"));
            ds().Next();
        }
    };
    test_reportprocessor_cpp::hostState().pagePoints = 1000;
    ASSERT_TRUE(run({{"RepGROUPS.1", 10, "Group [DS.PRICE]|[DS.PRICE]"}, {"RPT.D", 10, "[DS.NAME]"}}));
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(),
              QStringLiteral("1=1  Group 10|10 D=1.1 D=1.2 SPACE;970;"));
}

// A calc procedure of the host program named by a field, its arguments
// evaluated as fields.
TEST_F(BandProcessorTest, CalcProcedures)
{
    rows(2);
    RegisterCalcProcedure(QStringLiteral("TWICE"), [](TFunctionParams &params, const QString &, QString &text,
                                                      QVariant &value) {
        QString t;
        QVariant v;
        params.ArgGetter(0, t, v);
        value = v.toInt() * 2;
        text = QString::number(value.toInt()) + QLatin1Char('/') + QString::number(params.Params->Count());
        return true;
    });
    proc->OnRunReport = [](TReportProcessor *p, TReportGroup *) { p->ProcessBand(QStringLiteral("D")); };
    test_reportprocessor_cpp::hostState().pagePoints = 1000;
    const bool ok = run({{"RPT.D!DS", 10, "[TWICE(DS.PRICE;x)]"}});
    UnregisterCalcProcedure(QStringLiteral("TWICE"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(test_reportprocessor_cpp::shortOutput(), QStringLiteral("D=20/2 D=40/2 SPACE;980;"));
}

namespace {
// A processor that records, as it goes, whether its server still lists it.
class TWatchedProcessor : public TReportProcessor
{
public:
    TWatchedProcessor(QObject *owner, bool *listed) : TReportProcessor(owner), listed_(listed) {}
    ~TWatchedProcessor() override
    {
        if (Server())
            *listed_ = Server()->IsRegistered(this);
    }

private:
    bool *listed_;
};
} // namespace

TEST(ReportServerOwnership, AServerFreesItsOwnProcessorsWhileItsListStillStands)
{
    bool listed = false;
    auto *server = new TReportServer;
    auto *proc = new TWatchedProcessor(server, &listed);
    proc->SetReportName(QStringLiteral("RPT"));
    proc->AddReportName(QStringLiteral("RPT"), QStringLiteral("rpt.vts"));
    proc->SetServer(server);
    ASSERT_TRUE(server->IsRegistered(proc));
    delete server;
    EXPECT_TRUE(listed);
}
