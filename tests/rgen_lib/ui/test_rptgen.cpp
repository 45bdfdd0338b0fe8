// Whole generation runs: report items and a small data set through the
// template, the row buffers and the band processor into the sheets of the
// workbook window.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_rptgen_cpp {

class RptGenRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        RegisterF1WorkbookHost();
        server = std::make_unique<TReportServer>();
        server->SetTemplateDir(dir.path() + QLatin1Char('/'));
        data.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
        data.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        data.FieldDefs().Add(QStringLiteral("AMOUNT"), ftInteger);
        data.CreateDataSet();
        gen.SetServer(server.get());
        gen.SetSourceDataSet(&data);
        TReportPageInfo &page = gen.PageSetup();
        page.SetPageHeight(29.7);
        page.SetPageWidth(21);
        page.SetTopMargin(1);
        page.SetBottomMargin(1);
    }
    void TearDown() override
    {
        if (TfF1Processor *w = F1Processor())
            delete w;
        SetReportWorkbookHostFactory(nullptr);
        SetUserSettingsPath(savedSettings);
    }
    void addRows(std::initializer_list<std::tuple<const char *, const char *, int>> rows)
    {
        for (const auto &[city, name, amount] : rows)
            data.AppendRecord({QString::fromUtf8(city), QString::fromUtf8(name), amount});
    }
    TDetailItem *addDetail(const QString &field, const QString &heading)
    {
        TDetailItem *d = gen.DetailItems().Add();
        d->FieldName = field;
        d->Width = 3;
        if (!heading.isEmpty())
            gen.HeadItems().Add()->CellDefinition()->Text = heading;
        return d;
    }
    static TTotalDef *addSum(TTotalDefs &totals, const QString &field)
    {
        TTotalDef *t = totals.Add();
        t->FieldName = field;
        t->Expression = QStringLiteral("SUM([") + field + QStringLiteral("])");
        return t;
    }
    // The rows of the run's sheet, each its non-empty texts from column 2
    // joined by "|" (empty rows left out).
    static QStringList rows()
    {
        TF1BookNew *book = F1Processor() ? F1Processor()->Book() : nullptr;
        if (!book)
            return {QStringLiteral("<no book>")};
        QStringList out;
        for (int r = 1; r <= book->LastRow(); ++r) {
            QStringList cells;
            for (int c = 2; c <= book->LastColForRow(r); ++c)
                if (!book->Entry(r, c).isEmpty())
                    cells << book->Entry(r, c);
            if (!cells.isEmpty())
                out << cells.join(u'|');
        }
        return out;
    }
    // The row whose first printed cell is text.
    static int rowOf(const QString &text)
    {
        TF1BookNew *book = F1Processor()->Book();
        for (int r = 1; r <= book->LastRow(); ++r)
            if (book->Entry(r, 2) == text)
                return r;
        return -1;
    }

    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    TClientDataSet data;
    TRptGen gen;
};

} // namespace test_rptgen_cpp

using test_rptgen_cpp::RptGenRun;

TEST_F(RptGenRun, GroupsTotalsTitlesAndHeadings)
{
    addRows({{"Lyon", "Bilan", 40}, {"Paris", "Consultation", 25}, {"Lyon", "Radio", 60}, {"Paris", "Suivi", 15}});
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    addDetail(QStringLiteral("AMOUNT"), QStringLiteral("Montant"));
    TReportGroupItem *g = gen.GroupItems().Add();
    g->OrderFields = QStringLiteral("CITY;");
    g->ShowFields = QStringLiteral("CITY");
    g->CellDefinition()->Text = QStringLiteral("Ville");
    g->Totals.Caption = QStringLiteral("Sous-total");
    addSum(g->Totals, QStringLiteral("AMOUNT"));
    gen.Totals().Caption = QStringLiteral("Total");
    addSum(gen.Totals(), QStringLiteral("AMOUNT"));
    gen.TitleItems().Add()->CellDefinition()->Text = QStringLiteral("Tarifs 2026");
    const QStringList expected{"Tarifs 2026",         "Acte|Montant", "Ville Lyon",  "Bilan|40",
                               "Radio|60",            "Sous-total Lyon|100", "Ville Paris", "Consultation|25",
                               "Suivi|15",            "Sous-total Paris|40", "Total|140"};
    gen.Execute(QStringLiteral("Tarifs 2026"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(F1Processor()->Book()->SheetNames(), QStringList({"Tarifs 2026"}));
    // The run's objects are gone; the template stayed in memory.
    EXPECT_EQ(gen.Processor(), nullptr);
    EXPECT_EQ(gen.Cascade(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(gen.TemplateFileName()));
    EXPECT_TRUE(F1Processor()->GeneratorIdle);

    // The same generator runs again over changed rows, into a new viewer.
    data.Last();
    data.Edit();
    data.FieldByName(QStringLiteral("AMOUNT"))->SetAsInteger(35);
    data.Post();
    gen.Execute(QStringLiteral("Tarifs 2026"), taPreview, TExtendedParam());
    QStringList changed = expected;
    changed[8] = QStringLiteral("Suivi|35");
    changed[9] = QStringLiteral("Sous-total Paris|60");
    changed[10] = QStringLiteral("Total|160");
    EXPECT_EQ(rows(), changed);
    EXPECT_EQ(F1Processor()->Viewers().Count(), 2);
}

// Without rows the head band is left out; the titles, the empty band and
// the data footer print.
TEST_F(RptGenRun, NoDataRun)
{
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    TReportGroupItem *g = gen.GroupItems().Add();
    g->OrderFields = QStringLiteral("CITY;");
    addSum(gen.Totals(), QStringLiteral("AMOUNT"));
    gen.TitleItems().Add()->CellDefinition()->Text = QStringLiteral("Aucun acte");
    gen.DataFooter().Text = QStringLiteral("Fin du rapport");
    gen.Execute(QStringLiteral("Vide"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), QStringList({"Aucun acte", "Fin du rapport"}));
}

// A calculated detail column; condition formats colour detail cells and a
// total; the band hook sees each band kind.
TEST_F(RptGenRun, CalculatedColumnsConditionsAndHooks)
{
    addRows({{"Lyon", "Bilan", 40}, {"Lyon", "Radio", 60}});
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    TDetailItem *amount = addDetail(QStringLiteral("AMOUNT"), QStringLiteral("Montant"));
    TConditionFormat *c = amount->ConditionFormats.Add();
    c->Expression = QStringLiteral("[AMOUNT] > 50");
    c->CellColor = 0x0000FF;
    c->FontColor = 0xFF0000;
    gen.VirtualFields().AddField(QStringLiteral("TTC"))->SetExpression(QStringLiteral("[AMOUNT] * 1.2"));
    addDetail(QStringLiteral("TTC"), QStringLiteral("TTC"));
    TTotalDef *total = addSum(gen.Totals(), QStringLiteral("AMOUNT"));
    TConditionFormat *tc = total->ConditionFormats.Add();
    tc->Expression = QStringLiteral("SUM([AMOUNT]) = 100");
    tc->CellColor = 0x00FF00;
    QList<int> kinds;
    gen.BandHook = [&kinds](TDataSet *, int kind, bool &, bool before) {
        if (before)
            kinds << kind;
    };
    gen.Execute(QStringLiteral("Actes"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), QStringList({"Acte|Montant|TTC", "Bilan|40|48", "Radio|60|72", "100"}));
    TF1BookNew *book = F1Processor()->Book();
    auto fillOf = [book](const QString &text) {
        for (int r = 1; r <= book->LastRow(); ++r)
            for (int c = 2; c <= book->LastColForRow(r); ++c)
                if (book->Entry(r, c) == text)
                    return book->CellFormat(r, c);
        return TF1Format();
    };
    EXPECT_EQ(fillOf(QStringLiteral("60")).PatternFG, 0x0000FF);
    EXPECT_EQ(fillOf(QStringLiteral("60")).FontColor, 0xFF0000);
    EXPECT_NE(fillOf(QStringLiteral("40")).PatternFG, 0x0000FF);
    EXPECT_NE(fillOf(QStringLiteral("40")).FontColor, 0xFF0000);
    EXPECT_EQ(fillOf(QStringLiteral("100")).PatternFG, 0x00FF00);
    // Page header, head, two detail rows, the report totals.
    EXPECT_EQ(kinds, QList<int>({4, 5, 0, 0, 1}));
}
