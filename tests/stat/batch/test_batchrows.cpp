// The band rules of a node's generation: the bands that go with its rows
// (title, table header, page breaks, blocks) for each print setting, on
// the first node and on a child generated under each of two parent rows.
#include "orv_lib/stat/batch/batchrows.h"

#include <gtest/gtest.h>

namespace {

// The bands written for a generation of rows rows, as the row event asks
// for them; "|" marks where a page of the processor breaks by itself
// after the row of that number.
struct Sim {
    // Must be declared before settings, which is a reference into this object and is bound while
    // the members are initialised in order.
    TBatchRptSource source{nullptr};
    TBatchReportGenerationInfo &settings = source.BatchInfo();
    QStringList out;
    // The DetailsEmpty hook reads this when it is called, so a test can set it at any time before
    // generate().
    bool detailsEmpty = false;

    // Plays the part of the report processor. It asks rows before each detail row and reports back
    // after it, but does not call WriteTitle or WriteHeadBand itself: rows calls these hooks when
    // a band is due. What is written lands in out in order.
    void generate(TBatchNodeRows &rows, int count, int pageBreakAfter = -1)
    {
        // The same rows object serves several generations. Clearing it starts a new one, in which
        // the title and header are due again.
        rows.Clear();
        rows.Emit = [this](const QString &b) { out << b; };
        // Does nothing, because the PAGEBREAK words in the expected texts arrive through Emit.
        rows.BreakPage = [] {};
        rows.DetailsEmpty = [this] { return detailsEmpty; };
        // The hooks capture rows and this by reference, so both must outlive their use. A band is
        // written and confirmed with its After call just when its Before call agrees.
        rows.WriteTitle = [&rows, this] {
            if (rows.BeforeTitle()) {
                out << QStringLiteral("TITLE");
                rows.AfterTitle();
            }
        };
        rows.WriteHeadBand = [&rows, this] {
            if (rows.BeforeTableHeader()) {
                out << QStringLiteral("HEAD");
                rows.AfterTableHeader();
            }
        };
        for (int r = 1; r <= count; ++r) {
            // A refused row leaves no ROW entry and gets no AfterDetailRow call.
            if (!rows.BeforeDetailRow())
                continue;
            out << QStringLiteral("ROW%1").arg(r);
            rows.AfterDetailRow();
            // Rows count from 1, so the default of -1 matches none of them and no page ends by
            // itself.
            if (r == pageBreakAfter) {
                out << QStringLiteral("|");
                // Tells rows that a new page has begun. With the header on each page and a break
                // after row 2, the output runs "ROW2 | HEAD ROW3".
                rows.AfterPageBreak();
            }
        }
    }
};

TEST(BatchRows, PrintSettingsGiveTheBandsOfEachRow)
{
    struct Case {
        const char *Name;
        std::function<void(TBatchReportGenerationInfo &)> Set;
        bool FirstNode;
        bool DetailsEmpty;
        int PageBreakAfter;
        const char *Expected; // two generations, "/" between them
    };
    // With "title always", rows 2 and 3 each open a block of their own that holds TITLE but no
    // HEAD, so three rows give three blocks. With "details empty" both generations write nothing
    // and just the separator is left.
    const Case cases[] = {
        {"defaults", [](auto &) {}, true, false, -1,
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 ROW3 / BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 ROW3"},
        {"no title", [](auto &s) { s.PrintTitle = false; }, true, false, -1,
         "BEGINBLOCK HEAD ROW1 ENDBLOCK ROW2 ROW3 / BEGINBLOCK HEAD ROW1 ENDBLOCK ROW2 ROW3"},
        {"title always", [](auto &s) { s.PrintTitleAlways = true; }, false, false, -1,
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK BEGINBLOCK TITLE ROW2 ENDBLOCK BEGINBLOCK TITLE ROW3 ENDBLOCK / "
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK BEGINBLOCK TITLE ROW2 ENDBLOCK BEGINBLOCK TITLE ROW3 ENDBLOCK"},
        {"header always, no title", [](auto &s) { s.PrintTitle = false; s.PrintTableHeaderAlways = true; }, false,
         false, -1,
         "BEGINBLOCK HEAD ROW1 ENDBLOCK BEGINBLOCK HEAD ROW2 ENDBLOCK BEGINBLOCK HEAD ROW3 ENDBLOCK / "
         "BEGINBLOCK HEAD ROW1 ENDBLOCK BEGINBLOCK HEAD ROW2 ENDBLOCK BEGINBLOCK HEAD ROW3 ENDBLOCK"},
        {"each row on a new page, first node", [](auto &s) { s.PrintEachRowOnNewPage = true; }, true, false, -1,
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK PAGEBREAK ROW2 PAGEBREAK ROW3 / "
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK PAGEBREAK ROW2 PAGEBREAK ROW3"},
        {"each row on a new page, child", [](auto &s) { s.PrintEachRowOnNewPage = true; }, false, false, -1,
         "PAGEBREAK BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK PAGEBREAK ROW2 PAGEBREAK ROW3 / "
         "PAGEBREAK BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK PAGEBREAK ROW2 PAGEBREAK ROW3"},
        {"start new page", [](auto &s) { s.StartNewPage = true; }, false, false, -1,
         "PAGEBREAK BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 ROW3 / PAGEBREAK BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 ROW3"},
        {"header on each page", [](auto &s) { s.PrintTableHeaderOnEachPage = true; }, true, false, 2,
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 | HEAD ROW3 / BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 | HEAD ROW3"},
        {"header on each page, but always anyway",
         [](auto &s) { s.PrintTableHeaderOnEachPage = true; s.PrintTableHeaderAlways = true; s.PrintTitle = false; },
         true, false, 2,
         "BEGINBLOCK HEAD ROW1 ENDBLOCK BEGINBLOCK HEAD ROW2 ENDBLOCK | BEGINBLOCK HEAD ROW3 ENDBLOCK / "
         "BEGINBLOCK HEAD ROW1 ENDBLOCK BEGINBLOCK HEAD ROW2 ENDBLOCK | BEGINBLOCK HEAD ROW3 ENDBLOCK"},
        {"details empty", [](auto &s) { s.DontPrintIfDetailsEmpty = true; }, true, true, -1,
         "/"},
        {"details present", [](auto &s) { s.DontPrintIfDetailsEmpty = true; }, true, false, -1,
         "BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 ROW3 / BEGINBLOCK TITLE HEAD ROW1 ENDBLOCK ROW2 ROW3"},
    };
    for (const Case &c : cases) {
        Sim sim;
        // The settings are changed before rows is built from them, and a new Sim for each case
        // brings back the defaults.
        c.Set(sim.settings);
        sim.detailsEmpty = c.DetailsEmpty;
        TBatchNodeRows rows(sim.settings, c.FirstNode);
        // Two generations: a child under two parent rows, or a root run twice.
        sim.generate(rows, 3, c.PageBreakAfter);
        sim.out << QStringLiteral("/");
        // Runs the same rows object again, so state left over from the first generation would show
        // as a difference after the "/".
        sim.generate(rows, 3, c.PageBreakAfter);
        EXPECT_EQ(sim.out.join(QLatin1Char(' ')), QString::fromLatin1(c.Expected)) << c.Name;
    }
}

TEST(BatchRows, ALeafThatNeedsDetailsPrintsNothing)
{
    Sim sim;
    sim.settings.DontPrintIfDetailsEmpty = true;
    TBatchNodeRows rows(sim.settings, true);
    // No children: no details hook answers.
    rows.Emit = [&sim](const QString &b) { sim.out << b; };
    // DetailsEmpty has not been set, and that must count as having no details rather than as
    // permission to print.
    EXPECT_FALSE(rows.PrintCheck());
    EXPECT_FALSE(rows.BeforeDetailRow());
    EXPECT_FALSE(rows.BeforeTitle());
    EXPECT_FALSE(rows.BeforeTableHeader());
    // The refused calls must not leave a BEGINBLOCK or PAGEBREAK behind either.
    EXPECT_TRUE(sim.out.isEmpty());
}

} // namespace
