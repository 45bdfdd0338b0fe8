/*
 * Checks the printer list, the papers of each printer, their measured margins and the printable
 * area a page setup derives from them, using a table of made-up printers instead of real devices.
 * A test passes FakePrinter records to a FakeSource and registers it with SetPrinterSource, after
 * which GetOrvPrinters answers from that table. The source counts paper reads and measurements, so
 * the tests can tell a cached answer from a repeated question. The registered source is shared
 * state, so the fixture clears it after each test. Expected centimetres come from the single sheet
 * in SheetMetrics.
 */
#include "orv_lib/rgen_lib/printers/printersorv.h"

#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QBuffer>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>

#include <map>

namespace test_printersorv_cpp {

struct FakePaper
{
    // Ids need not be unique: one test lists id 5 twice to see which entry wins.
    int Id;
    QString Name;
    // A refused paper is still listed by Papers, but MeasurePaper returns false for it, so the
    // refusal shows up only on measuring.
    bool Refused = false;
};

struct FakePrinter
{
    QString Name;
    // When false, Papers still hands out the paper list but reports no selected paper.
    bool Opened = true;
    // 0 stands for nothing selected; no paper in these tables has that id.
    int CurrentPaperId = 0;
    // Degrees by which landscape is turned: 90 or 270 here, and 0 for a printer without landscape.
    int Rotation = 90;
    std::vector<FakePaper> Papers;
};

// A sheet of 827 x 1169 pixels at 100 per inch (one pixel 0.02541 cm) with
// unprintable margins of 25 (left), 30 (top), 20 (right) and 40 (bottom).
TPaperMetrics SheetMetrics()
{
    TPaperMetrics m;
    m.PhysicalWidth = 827;
    m.PhysicalHeight = 1169;
    m.PhysicalOffsetX = 25;
    m.PhysicalOffsetY = 30;
    // The right margin is not stored, so it has to come out of the other figures: 827 - 25 - 782 =
    // 20. Likewise the bottom one: 1169 - 30 - 1099 = 40.
    m.HorzRes = 827 - 25 - 20;
    m.VertRes = 1169 - 30 - 40;
    m.PixelsPerInchX = 100;
    m.PixelsPerInchY = 100;
    return m;
}

// This is 2.541 / 100, while the footer height cases further down use 2.54 per inch. The exact
// comparisons of the paper getters leave no room to swap the two factors.
constexpr double kPx = 0.02541;
constexpr double kSheetW = 827 * kPx;
constexpr double kSheetH = 1169 * kPx;
// About 0.6353, 0.7623, 0.5082 and 1.0164 cm. All four differ, so a mix-up of two sides shows in
// the results.
constexpr double kL = 25 * kPx, kT = 30 * kPx, kR = 20 * kPx, kB = 40 * kPx;

// A table of printers, counting what is asked of it.
class FakeSource : public IPrinterSource
{
public:
    // The default name is independent of the table and may match none of its printers, or match
    // one in letter case only.
    FakeSource(std::vector<FakePrinter> printers, QString defaultName)
        : printers_(std::move(printers)), default_(std::move(defaultName))
    {
    }
    QStringList PrinterNames() override
    {
        // Table order is kept; the tests address printers by that index.
        QStringList out;
        for (const auto &p : printers_)
            out << p.Name;
        return out;
    }
    QString DefaultPrinterName() override { return default_; }
    TPrinterPapers Papers(const QString &printer) override
    {
        // Counted before the lookup, so a question about an unknown printer counts as well.
        ++paperReads[printer];
        TPrinterPapers out;
        const FakePrinter *p = find(printer);
        if (!p)
            return out;
        out.Opened = p->Opened;
        // "Closed" has 9 in the table, but 0 is reported because it cannot be opened.
        out.CurrentPaperId = p->Opened ? p->CurrentPaperId : 0;
        out.Rotation = p->Rotation;
        // Nameless, duplicate and refused papers are passed on as they are; sorting them out is
        // left to the code under test.
        for (const auto &paper : p->Papers)
            out.Papers.push_back(TPrinterPaper{paper.Id, paper.Name});
        return out;
    }
    bool MeasurePaper(const QString &printer, int paperId, TPaperMetrics &metrics) override
    {
        // Counted before anything can fail, so refused attempts add up too. WithPaperDevice
        // measures through here and therefore also raises the count.
        ++measures;
        const FakePrinter *p = find(printer);
        if (!p)
            return false;
        for (const auto &paper : p->Papers)
            if (paper.Id == paperId && !paper.Refused) {
                // Each accepted paper gets the same sheet whatever its name, so A3 measures like
                // A4 here.
                metrics = SheetMetrics();
                return true;
            }
        return false;
    }

    // A paper it measures is opened as a PDF device of that size.
    bool WithPaperDevice(const QString &printer, int paperId,
                         const std::function<void(QPagedPaintDevice &device)> &onDevice) override
    {
        TPaperMetrics m;
        if (!MeasurePaper(printer, paperId, m))
            return false;
        // Declared before the writer, so it is destroyed after it and the writer has somewhere to
        // write until its end. The PDF itself is thrown away.
        QBuffer out;
        QPdfWriter device(&out);
        // Pixels to points: 827 * 72 / 100 = 595.44 wide and 1169 * 72 / 100 = 841.68 high.
        // Dividing both by the horizontal resolution works because the sheet has 100 per inch in
        // both directions.
        device.setPageSize(QPageSize(QSizeF(m.PhysicalWidth, m.PhysicalHeight) * 72 / m.PixelsPerInchX,
                                     QPageSize::Point, QString(), QPageSize::ExactMatch));
        // The device lives only as long as this call, so a callback must not keep a reference to
        // it.
        onDevice(device);
        return true;
    }

    // Keyed by printer name; a printer that was not asked about reads as 0.
    std::map<QString, int> paperReads;
    int measures = 0;

private:
    // Compares names exactly. A lookup that ignores letter case must therefore be done by the
    // caller, which then asks with the name as listed. The pointer points into printers_, which
    // does not change after construction.
    const FakePrinter *find(const QString &name) const
    {
        for (const auto &p : printers_)
            if (p.Name == name)
                return &p;
        return nullptr;
    }
    std::vector<FakePrinter> printers_;
    QString default_;
};

// The office's printers: "Laser" (the default, A4 selected, turning
// landscape by 90 degrees), "Plotter" (270 degrees, nothing selected),
// "Closed" (cannot be opened), "Bare" (no papers) and "Portrait only".
std::vector<FakePrinter> Office()
{
    // Paper 70 of "Laser" has no name and drops out of the offered list, which makes the indexes
    // A4 = 0, A5 = 1, A3 = 2 and Refused = 3.
    return {
        {QStringLiteral("Laser"), true, 9, 90,
         {{9, QStringLiteral("A4")}, {11, QStringLiteral("A5")}, {70, QString()}, {8, QStringLiteral("A3")},
          {99, QStringLiteral("Refused"), true}}},
        {QStringLiteral("Plotter"), true, 0, 270, {{9, QStringLiteral("A4")}, {8, QStringLiteral("A3")}}},
        {QStringLiteral("Closed"), false, 9, 90, {{9, QStringLiteral("A4")}}},
        {QStringLiteral("Bare"), true, 9, 90, {}},
        {QStringLiteral("Portrait only"), true, 9, 0, {{9, QStringLiteral("A4")}}},
    };
}

// Each test registers its own source and leaves none behind.
class PrintersTest : public ::testing::Test
{
protected:
    FakeSource *Install(std::vector<FakePrinter> printers, const QString &defaultName)
    {
        auto source = std::make_unique<FakeSource>(std::move(printers), defaultName);
        // Taken before the move, which leaves the smart pointer empty. The source belongs to the
        // registry from then on, so a test may use the raw pointer only until the next
        // SetPrinterSource.
        FakeSource *raw = source.get();
        SetPrinterSource(std::move(source));
        return raw;
    }
    void TearDown() override { SetPrinterSource(nullptr); }
};

TEST_F(PrintersTest, ListFindAndDefault)
{
    // Lower case on purpose: the default name comes back as the source spells it, yet it still
    // finds "Laser".
    Install(Office(), QStringLiteral("laser"));
    TorvPrinters *printers = GetOrvPrinters();
    ASSERT_EQ(printers->GetCount(), 5);
    EXPECT_EQ(printers->GetPrinter(1)->Name(), QStringLiteral("Plotter"));
    // One past the last index gives null instead of failing.
    EXPECT_EQ(printers->GetPrinter(5), nullptr);
    EXPECT_EQ(printers->FindPrinter(QStringLiteral("PLOTTER")), printers->GetPrinter(1));
    // The beginning of a name is not enough for a match.
    EXPECT_EQ(printers->FindPrinter(QStringLiteral("Plot")), nullptr);
    EXPECT_EQ(printers->GetDefaultPrinterName(), QStringLiteral("laser"));
    EXPECT_EQ(printers->GetDefaultPrinter(), printers->GetPrinter(0));

    // A default that is no printer of the list, and no default at all.
    Install(Office(), QStringLiteral("Laser on LPT1:"));
    // The list is fetched anew after each Install instead of reusing the pointer from before.
    EXPECT_EQ(GetOrvPrinters()->GetDefaultPrinter(), nullptr);
    Install(Office(), QString());
    EXPECT_EQ(GetOrvPrinters()->GetDefaultPrinter(), nullptr);
}

TEST_F(PrintersTest, NoPrintersAtAll)
{
    // No source registered, and a source without printers.
    for (bool withSource : {false, true}) {
        if (withSource)
            Install({}, QString());
        else
            SetPrinterSource(nullptr);
        // Even without a source there is a list object to call, only an empty one.
        TorvPrinters *printers = GetOrvPrinters();
        EXPECT_EQ(printers->GetCount(), 0);
        EXPECT_EQ(printers->GetDefaultPrinter(), nullptr);
        EXPECT_EQ(printers->FindPrinter(QString()), nullptr);
    }
}

TEST_F(PrintersTest, NewSourceAndRefreshReadThePrintersAgain)
{
    Install(Office(), QStringLiteral("Laser"));
    // Asking for the count first fills the list, so a list kept from the old source would show up
    // after the next Install.
    ASSERT_EQ(GetOrvPrinters()->GetCount(), 5);
    Install({{QStringLiteral("Other"), true, 0, 90, {}}}, QString());
    ASSERT_EQ(GetOrvPrinters()->GetCount(), 1);
    EXPECT_EQ(GetOrvPrinters()->GetPrinter(0)->Name(), QStringLiteral("Other"));

    FakeSource source(Office(), QString());
    // Works on a borrowed source, without the registry. The source is declared first and so
    // outlives the list.
    TorvPrinters own(&source);
    TorvPrinter *before = own.GetPrinter(0);
    // Reading the papers marks the printer as loaded, which gives Refresh something to undo. Five
    // papers in the table less the nameless one make 4.
    ASSERT_EQ(before->GetPaperCount(), 4);
    own.Refresh();
    EXPECT_EQ(own.GetCount(), 5);
    // The printer is fetched again here, since a pointer from before the refresh should not be
    // relied on.
    EXPECT_FALSE(own.GetPrinter(0)->Loaded());
}

TEST_F(PrintersTest, PapersOfEachPrinter)
{
    FakeSource *source = Install(Office(), QStringLiteral("Laser"));
    struct Case
    {
        const char *printer;
        QStringList papers;
        const char *defaultPaper; // nullptr: none
        int rotation;
    };
    // "Bare" has rotation 90 and paper 9 selected in the table, yet 0 and no default are expected,
    // because it offers no papers. "Closed" keeps its 90 although it cannot be opened.
    const Case cases[] = {
        // The nameless paper 70 is left out; the paper the printer refuses
        // to measure is still offered.
        {"Laser", {"A4", "A5", "A3", "Refused"}, "A4", 90},
        {"Plotter", {"A4", "A3"}, nullptr, 270},
        // A printer that cannot be opened has papers but none selected.
        {"Closed", {"A4"}, nullptr, 90},
        {"Bare", {}, nullptr, 0},
        {"Portrait only", {"A4"}, "A4", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printer);
        TorvPrinter *p = GetOrvPrinters()->FindPrinter(QString::fromUtf8(c.printer));
        ASSERT_NE(p, nullptr);
        // Has to come before any question about papers, since the first one loads them.
        EXPECT_FALSE(p->Loaded());
        QStringList names;
        for (int i = 0; i < p->GetPaperCount(); ++i)
            names << p->GetPaper(i)->Name();
        EXPECT_EQ(names, c.papers);
        EXPECT_TRUE(p->Loaded());
        EXPECT_EQ(p->Rotation(), c.rotation);
        if (c.defaultPaper)
            EXPECT_EQ(p->GetDefaultPaper(), p->FindPaperByName(QString::fromUtf8(c.defaultPaper)));
        else
            EXPECT_EQ(p->GetDefaultPaper(), nullptr);
        EXPECT_EQ(p->GetPaper(-1), nullptr);
        EXPECT_EQ(p->GetPaper(p->GetPaperCount()), nullptr);
        // Count, names, rotation and default paper have all been asked by now, so 1 shows that one
        // read served them all.
        EXPECT_EQ(source->paperReads[p->Name()], 1) << "papers are read once";
    }
    TorvPrinter *laser = GetOrvPrinters()->GetPrinter(0);
    EXPECT_EQ(laser->FindPaperByName(QStringLiteral("a5")), laser->GetPaper(1));
    EXPECT_EQ(laser->FindPaperByName(QStringLiteral("Letter")), nullptr);
    EXPECT_EQ(laser->FindPaperById(8), laser->GetPaper(2));
    // A paper left out for lack of a name cannot be found by its id either.
    EXPECT_EQ(laser->FindPaperById(70), nullptr);
    EXPECT_EQ(laser->GetPaper(2)->Printer(), laser);
}

TEST_F(PrintersTest, PaperNamesEndAtNulAndTheLastSelectedWins)
{
    // Holds no NUL in its 64 characters, so it must come through uncut.
    const QString longName = QString(64, QLatin1Char('x'));
    FakeSource source({{QStringLiteral("P"), true, 5, 90,
                        {{5, QStringLiteral("First")},
                         {6, longName},
                         {7, QStringLiteral("Cut") + QChar(u'\0') + QStringLiteral("rest")},
                         {8, QChar(u'\0') + QStringLiteral("hidden")},
                         {5, QStringLiteral("Second")}}}},
                      QString());
    TorvPrinters printers(&source);
    TorvPrinter *p = printers.GetPrinter(0);
    // Of the five entries the fourth starts with NUL, is cut down to nothing and is dropped like a
    // nameless paper.
    ASSERT_EQ(p->GetPaperCount(), 4);
    EXPECT_EQ(p->GetPaper(1)->Name(), longName);
    EXPECT_EQ(p->GetPaper(2)->Name(), QStringLiteral("Cut"));
    // Id 5 is selected and listed twice: the default paper is the later entry, while the search by
    // id stops at the first.
    EXPECT_EQ(p->GetDefaultPaper()->Name(), QStringLiteral("Second"));
    EXPECT_EQ(p->FindPaperById(5)->Name(), QStringLiteral("First"));
}

TEST_F(PrintersTest, PaperMetricsAreMeasuredOnceAndRetriedWhileRefused)
{
    FakeSource *source = Install(Office(), QStringLiteral("Laser"));
    TorvPrinter *laser = GetOrvPrinters()->GetPrinter(0);
    TorvPaperFormat *a4 = laser->FindPaperByName(QStringLiteral("A4"));
    // Finding a paper does not measure it; the first getter does.
    EXPECT_FALSE(a4->Measured());
    EXPECT_EQ(a4->GetLeftMarginDevice(), 25);
    EXPECT_TRUE(a4->Measured());
    EXPECT_EQ(a4->GetTopMarginDevice(), 30);
    EXPECT_EQ(a4->GetRightMarginDevice(), 20);
    EXPECT_EQ(a4->GetBottomMarginDevice(), 40);
    EXPECT_EQ(a4->GetPhysicalWidth(), 827);
    EXPECT_EQ(a4->GetPhysicalHeight(), 1169);
    EXPECT_EQ(a4->GetPixelsPerInchX(), 100);
    EXPECT_EQ(a4->GetPixelsPerInchY(), 100);
    EXPECT_DOUBLE_EQ(a4->GetLeftMarginCm(), kL);
    EXPECT_DOUBLE_EQ(a4->GetTopMarginCm(), kT);
    EXPECT_DOUBLE_EQ(a4->GetRightMarginCm(), kR);
    EXPECT_DOUBLE_EQ(a4->GetBottomMarginCm(), kB);
    EXPECT_DOUBLE_EQ(a4->GetPageWidthCm(), kSheetW);
    EXPECT_DOUBLE_EQ(a4->GetPageHeightCm(), kSheetH);
    // 827 - 25 - 20 = 782 pixels, about 19.87 cm; the height is 1169 - 30 - 40 = 1099 pixels.
    EXPECT_DOUBLE_EQ(a4->GetPrintableWidthCm(), 782 * kPx);
    EXPECT_DOUBLE_EQ(a4->GetPrintableHeightCm(), 1099 * kPx);
    EXPECT_EQ(source->measures, 1);

    TorvPaperFormat *refused = laser->FindPaperByName(QStringLiteral("Refused"));
    // A failed measurement gives zeros, not an error, and is not remembered.
    EXPECT_EQ(refused->GetPhysicalWidth(), 0);
    EXPECT_EQ(refused->GetRightMarginDevice(), 0);
    EXPECT_EQ(refused->GetPageWidthCm(), 0.0);
    EXPECT_EQ(refused->GetBottomMarginCm(), 0.0);
    EXPECT_FALSE(refused->Measured());
    // One measurement for A4 plus one for each of the four getters above; Measured itself does not
    // ask.
    EXPECT_EQ(source->measures, 5) << "every getter of a refused paper asks again";
}

TEST_F(PrintersTest, WithPaperDCOpensThePaperOnlyWhenThePrinterTakesIt)
{
    Install(Office(), QStringLiteral("Laser"));
    TorvPrinter *laser = GetOrvPrinters()->GetPrinter(0);
    QSizeF size;
    int calls = 0;
    const auto onDevice = [&](QPagedPaintDevice &device) {
        ++calls;
        size = device.pageLayout().fullRect(QPageLayout::Point).size();
    };
    laser->FindPaperByName(QStringLiteral("A4"))->WithPaperDC(onDevice);
    EXPECT_EQ(calls, 1);
    // 595.44 points are rounded by the page size, hence the wide tolerance.
    EXPECT_NEAR(size.width(), 827 * 0.72, 1); // whole points
    laser->FindPaperByName(QStringLiteral("Refused"))->WithPaperDC(onDevice);
    EXPECT_EQ(calls, 1);
    // A printer read without a source.
    TorvPrinter alone(nullptr, QStringLiteral("Laser"));
    // Built directly on a printer that has no source: no device is opened, and sizes read as 0,
    // just as for a refused paper.
    TorvPaperFormat paper(&alone, 9, QStringLiteral("A4"));
    paper.WithPaperDC(onDevice);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(paper.GetPageWidthCm(), 0.0);
}

TEST_F(PrintersTest, MarginsTurnWithTheLandscapeRotation)
{
    Install(Office(), QString());
    struct Case
    {
        const char *printer;
        bool landscape;
        TPageMargins<int> device; // left, top, right, bottom
    };
    // At 90 degrees the portrait right, bottom and left become top, right and bottom: 20, 40, 25.
    // At 270 the portrait left, top and right do: 25, 30, 20.
    const Case cases[] = {
        {"Laser", false, {25, 30, 20, 40}},
        {"Laser", true, {30, 20, 40, 25}},        // 90: left is the portrait top
        {"Plotter", false, {25, 30, 20, 40}},
        {"Plotter", true, {40, 25, 30, 20}},      // 270: left is the portrait bottom
        {"Portrait only", true, {25, 30, 20, 40}}, // no landscape: as portrait
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.printer) + (c.landscape ? " landscape" : " portrait"));
        TorvPrinter *p = GetOrvPrinters()->FindPrinter(QString::fromUtf8(c.printer));
        TorvPaperFormat *a4 = p->FindPaperByName(QStringLiteral("A4"));
        const TPageMargins<int> d = p->GetMarginsDevice(a4, c.landscape);
        EXPECT_EQ(d.Left, c.device.Left);
        EXPECT_EQ(d.Top, c.device.Top);
        EXPECT_EQ(d.Right, c.device.Right);
        EXPECT_EQ(d.Bottom, c.device.Bottom);
        // The same turn applied to centimetres: the left margin of "Laser" in landscape is 30 *
        // 0.02541 = 0.7623.
        const TPageMargins<double> cm = p->GetMarginsCm(a4, c.landscape);
        EXPECT_DOUBLE_EQ(cm.Left, c.device.Left * kPx);
        EXPECT_DOUBLE_EQ(cm.Top, c.device.Top * kPx);
        EXPECT_DOUBLE_EQ(cm.Right, c.device.Right * kPx);
        EXPECT_DOUBLE_EQ(cm.Bottom, c.device.Bottom * kPx);
    }
}

TEST(PageInfoFooterHeight, BottomMarginOrFooterFont)
{
    struct Case
    {
        TFootingStyle parts;
        double bottom;
        double offset;
        double expected;
    };
    // The larger of the bottom margin and font height plus offset wins. At 10 pixels and 96 per
    // inch the font takes 0.2646 cm: with offset 0.5 it beats a margin of 0.5 but not one of 1.
    const Case cases[] = {
        {0, 1.5, 0.5, 1.5},                              // no part on: the font does not count
        {fpPageNumbers, 0.5, 0.5, 10 * 2.54 / 96 + 0.5}, // about 0.7646
        {fpPageNumbers, 1, 0.5, 1},
        {fpFootText | fpDate, 0, 0, 10 * 2.54 / 96},
    };
    for (const Case &c : cases) {
        TReportPageInfo page;
        TRptFont font = page.FooterFont();
        font.Size = 10;
        page.SetFooterFont(font);
        page.SetFootingStyle(c.parts);
        page.SetBottomMargin(c.bottom);
        page.SetFooterOffset(c.offset);
        EXPECT_DOUBLE_EQ(page.GetFooterHeight(96), c.expected) << c.parts << ' ' << c.bottom;
    }
    TReportPageInfo page;
    page.SetFootingStyle(fpTime);
    // Without an argument the resolution of the screen is used, so the expected value has to ask
    // for it too.
    EXPECT_DOUBLE_EQ(page.GetFooterHeight(), page.FooterFont().Size * 2.54 / ScreenPixelsPerInchY());
}

TEST_F(PrintersTest, PrintableAreaOfAPageSetup)
{
    struct Case
    {
        const char *name;
        const char *printer;
        const char *paper;
        bool landscape;
        double width;
        double height;
    };
    // Margins 0.5 everywhere (below every unprintable margin but the right
    // one's 0.5082), 2 at the left; no footer parts, so the footer height
    // is the bottom margin.
    const double top = 0.5, left = 2, right = 0.5, bottom = 0.5;
    // On each side the larger of the set margin and the unprintable one is subtracted. Portrait:
    // 21.014 - (2 + 0.5082) = 18.506 wide. Landscape at 90 has the portrait bottom on the right:
    // 29.704 - (2 + 1.0164) = 26.688.
    const Case cases[] = {
        {"portrait", "Laser", "A4", false, kSheetW - (left + kR), kSheetH - (kT + kB)},
        {"landscape 90", "Laser", "A4", true, kSheetH - (left + kB), kSheetW - (kR + kL)},
        {"landscape 270", "Plotter", "A4", true, kSheetH - (left + kT), kSheetW - (kL + kR)},
        {"no printer name: the default printer", "", "A4", false, kSheetW - (left + kR), kSheetH - (kT + kB)},
        {"unknown printer: the default printer", "Gone", "A4", false, kSheetW - (left + kR), kSheetH - (kT + kB)},
        {"paper not offered: the selected one", "Laser", "Letter", false, kSheetW - (left + kR),
         kSheetH - (kT + kB)},
        // Nothing selected and the paper not offered: the page setup's own size.
        {"no paper", "Plotter", "Letter", false, 20 - (left + right), 30 - (bottom + top)},
        {"no paper, landscape", "Plotter", "Letter", true, 30 - (left + right), 20 - (bottom + top)},
        // A paper the printer refuses to measure is 0 wide.
        {"refused paper", "Laser", "Refused", false, -(left + right), -(top + bottom)},
    };
    Install(Office(), QStringLiteral("Laser"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReportPageInfo page;
        page.SetPrinterName(QString::fromUtf8(c.printer));
        page.SetPageFormatType(QString::fromUtf8(c.paper));
        page.SetLandscape(c.landscape);
        // 20 x 30 differs from the measured sheet, so a result shows whether the paper or the
        // page's own size was used.
        page.SetPageWidth(20);
        page.SetPageHeight(30);
        page.SetLeftMargin(left);
        page.SetRightMargin(right);
        page.SetTopMargin(top);
        page.SetBottomMargin(bottom);
        // A tolerance, since the margins may be summed in another order than in the table.
        EXPECT_NEAR(page.GetPrintableWidth(), c.width, 1e-9);
        EXPECT_NEAR(page.GetPrintableHeight(), c.height, 1e-9);
    }
}

TEST_F(PrintersTest, PrintableAreaWithoutPrintersOrDefault)
{
    // No printers; then printers but no default and no name given.
    for (bool printers : {false, true}) {
        SCOPED_TRACE(printers);
        if (printers)
            Install(Office(), QString());
        else
            Install({}, QString());
        TReportPageInfo page;
        // The format name leads nowhere here: no printer can be chosen, so no paper is looked up.
        page.SetPageFormatType(QStringLiteral("A4"));
        page.SetPageWidth(21);
        page.SetPageHeight(29.7);
        page.SetLandscape(true);
        page.SetLeftMargin(1);
        page.SetRightMargin(1.5);
        page.SetTopMargin(2);
        page.SetBottomMargin(1.25);
        // Landscape swaps the page's own sides: 29.7 - (1 + 1.5) = 27.2 wide and 21 - 3.25 = 17.75
        // high.
        EXPECT_DOUBLE_EQ(page.GetPrintableWidth(), 29.7 - 2.5);
        EXPECT_DOUBLE_EQ(page.GetPrintableHeight(), 21 - (1.25 + 2));
    }
}

} // namespace test_printersorv_cpp
