// The drill-down bindings of a definition: written into and read from the
// definition file's DRILLDOWN sections (each erased before it is written),
// removed with their field, copied into the header by the generator, and
// the checks before the binding window.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "tests/stat/design/build_fixture.h"

namespace test_drilldownprocessor_cpp {

using build_fixture::BuildTest;

class DrilldownTest : public BuildTest
{
protected:
    // NAME opens VISITS.ini as a grid, CODE opens nothing, the expression
    // TOTAL opens the batch B1.ini as a report.
    void SetUp() override
    {
        BuildTest::SetUp();
        const int clients = Root(QStringLiteral("CLIENTS"));
        Field(clients, QStringLiteral("NAME"), {{"DRILLDOWN_STAT", QStringLiteral("VISITS.ini")}, {"DRILLDOWN_KIND", "T"}});
        Field(clients, QStringLiteral("CODE"));
        Row(QStringLiteral("E"), {{"SQL", QStringLiteral("1")},
                                  {"ALIAS", QStringLiteral("TOTAL")},
                                  {"DRILLDOWN_STAT", QStringLiteral("B1.ini")},
                                  {"DRILLDOWN_KIND", "R"},
                                  {"DRILLDOWN_REPORT_KIND", "B"}});
        TDrilldownBaseProcessor *p = Holder().Drilldown;
        TStatDrilldown *name = p->AddDrilldownFieldParams(QStringLiteral("NAME"));
        name->ReportName = QStringLiteral("VISITS.ini");
        name->Kind = 2;
        *name->Params.Find(QStringLiteral("PARAMS")) = QStringList{"L12=5", "H12=9"};
        *name->Params.Find(QStringLiteral("MANUAL_FILTER")) = QStringList{"Lines=1", "L0=x = 'y'"};
        p->AddDrilldownFieldParams(QStringLiteral("TOTAL"))->ReportName = QStringLiteral("B1.ini");
    }
    static QStringList Section(const QString &file, const QString &section)
    {
        TIniFileFake ini(file);
        TStringList lines;
        ini.ReadSectionValues(section, &lines);
        return lines.ToStringList();
    }
    static QStringList DrilldownSections(const QString &file)
    {
        TIniFileFake ini(file);
        TStringList sections;
        ini.ReadSections(&sections);
        QStringList out;
        for (const QString &s : sections.ToStringList())
            if (s.startsWith(QLatin1String("DRILLDOWN ")))
                out << s;
        return out;
    }
};

TEST_F(DrilldownTest, BindingsAreWrittenReadAndErased)
{
    TfStatQuery &h = Holder();
    {
        // A state left from an earlier binding of CODE and of NAME.
        TIniFileFake ini(ReportFile());
        ini.WriteString(QStringLiteral("DRILLDOWN CODE PARAMS"), QStringLiteral("L1"), QStringLiteral("old"));
        ini.WriteString(QStringLiteral("DRILLDOWN NAME SPLIT"), QStringLiteral("SPLIT12"), QStringLiteral("1"));
    }
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    QStringList sections = DrilldownSections(ReportFile());
    sections.sort();
    EXPECT_EQ(sections, (QStringList{"DRILLDOWN NAME MANUAL_FILTER", "DRILLDOWN NAME PARAMS"}));
    EXPECT_EQ(Section(ReportFile(), QStringLiteral("DRILLDOWN NAME PARAMS")), (QStringList{"L12=5", "H12=9"}));
    EXPECT_EQ(Section(ReportFile(), QStringLiteral("DRILLDOWN NAME MANUAL_FILTER")), (QStringList{"Lines=1", "L0=x = 'y'"}));

    // Loading makes a binding for every row with a target, from the row
    // and its sections.
    TfStatQuery back;
    back.SetDBAccess(&access);
    back.LoadDefinition(ReportFile());
    TStatDrilldownParams *params = back.Drilldown->GetDrilldownParams();
    ASSERT_EQ(params->Count(), 2);
    const TStatDrilldown *name = params->FindField(QStringLiteral("name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->ReportName, QStringLiteral("VISITS.ini"));
    EXPECT_EQ(name->Kind, 2);
    EXPECT_FALSE(name->TargetIsBatch);
    EXPECT_EQ(name->Params, h.Drilldown->FindDrilldownFieldParams(QStringLiteral("NAME"))->Params);
    const TStatDrilldown *total = params->FindField(QStringLiteral("TOTAL"));
    ASSERT_TRUE(total);
    EXPECT_EQ(total->Kind, 1);
    EXPECT_TRUE(total->TargetIsBatch);
    EXPECT_FALSE(params->FindField(QStringLiteral("CODE")));

    // A field removed takes its binding along; the next save erases the
    // sections of rows without one.
    h.TSelect->SetFiltered(false);
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("ALIAS"), QStringLiteral("TOTAL"), {}));
    h.ConfirmDelete = [](const QString &) { return true; };
    h.MarkedSelect.clear();
    h.RemoveSelectedFields();
    EXPECT_FALSE(h.Drilldown->FindDrilldownFieldParams(QStringLiteral("TOTAL")));
    h.Drilldown->DeleteDrilldownFieldParams(QStringLiteral("NAME"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    EXPECT_TRUE(DrilldownSections(ReportFile()).isEmpty());
}

TEST_F(DrilldownTest, TheBuildCopiesTheBindingsIntoTheHeader)
{
    TfStatQuery &h = Holder();
    Build();
    const TStatReport &header = *h.Header;
    ASSERT_EQ(header.Drilldowns.size(), 2);
    const TStatDrilldown *name = header.FindDrilldown(QStringLiteral("NAME"));
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, *h.Drilldown->FindDrilldownFieldParams(QStringLiteral("NAME")));
    // A copy: later changes of the binding do not reach the header.
    h.Drilldown->FindDrilldownFieldParams(QStringLiteral("NAME"))->Kind = 0;
    EXPECT_EQ(header.FindDrilldown(QStringLiteral("NAME"))->Kind, 2);
    // Emptying the definition drops the bindings with their rows.
    h.ClearDefinition();
    EXPECT_EQ(h.Drilldown->GetDrilldownParams()->Count(), 0);
}

TEST_F(DrilldownTest, TheBindingWindowNeedsABindingWithATarget)
{
    TDrilldownBaseProcessor *p = Holder().Drilldown;
    p->AddDrilldownFieldParams(QStringLiteral("CODE"));
    struct Case {
        const char *Alias, *Message;
    };
    const Case cases[] = {
        {"NOTE", "TDrilldownStatProcessor.EditDrilldownLinkParams(NOTE) - params weren't found by key"},
        {"CODE", "TDrilldownStatProcessor.EditDrilldownLinkParams(CODE) - no report file is set for this key"},
        {"NAME", "The drill-down binding window is not available."},
    };
    for (const Case &c : cases) {
        try {
            p->EditDrilldownLinkParams(QString::fromLatin1(c.Alias));
            ADD_FAILURE() << c.Alias;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
    TDrilldownStatProcessor::SetLinkEditor([](TfStatQuery &, TStatDrilldown &binding) {
        *binding.Params.Find(QStringLiteral("SPLIT")) = QStringList{"SPLIT12=1"};
    });
    p->EditDrilldownLinkParams(QStringLiteral("NAME"));
    TDrilldownStatProcessor::SetLinkEditor({});
    EXPECT_EQ(*p->FindDrilldownFieldParams(QStringLiteral("NAME"))->Params.Find(QStringLiteral("SPLIT")),
              QStringList{"SPLIT12=1"});
}

} // namespace test_drilldownprocessor_cpp
