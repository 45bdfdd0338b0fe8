// Whole generation runs: report items and a small data set through the
// template, the row buffers and the band processor into the sheets of the
// workbook window.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSet>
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

// The progress of batches as the generator shows it: the bars and windows
// it made, the bar positions and the questions asked.
struct TBatchLog {
    QList<int> Bars;
    QList<bool> BarShown;
    TRptCountingProgress *Window = nullptr;
    QStringList Questions, Messages;
    int Answer = 0;
};
TBatchLog &batchLog()
{
    static TBatchLog log;
    return log;
}

class TLogBar : public TRptCountingBar
{
public:
    void SetProgress(qint64 position, qint64 max) override
    {
        TRptCountingBar::SetProgress(position, max);
        batchLog().Bars << Position();
    }
    void SetVisible(bool visible) override { batchLog().BarShown << visible; }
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
    // The component's cell handler stays (no condition formats): it sees
    // the heading cells as the template is written, then the run's cells.
    QSet<QString> seen;
    gen.SetOnGetCellParams([&seen](const QString &field, TRowType type, int level, TDataSet *, TGetCellParamsData &) {
        seen << field + u'/' + QString::number(type) + u'/' + QString::number(level);
    });
    gen.Execute(QStringLiteral("Tarifs 2026"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), expected);
    const QString detail = QString::number(rtDetail), total = QString::number(rtTotal);
    EXPECT_EQ(seen, QSet<QString>({"/" + QString::number(rtTitle) + "/0", "NAME/" + detail + "/0",
                                   "AMOUNT/" + detail + "/0", "CITY/" + QString::number(rtGroupHeader) + "/0",
                                   "AMOUNT/" + total + "/1", "AMOUNT/" + total + "/0",
                                   "TITLE_ITEM0/" + QString::number(rtTitle) + "/0"}));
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

// A calculated detail column; a picture on a number column; condition
// formats colour detail cells and a total; the band hook sees each band
// kind.
TEST_F(RptGenRun, CalculatedColumnsConditionsAndHooks)
{
    addRows({{"Lyon", "Bilan", 40}, {"Lyon", "Radio", 60}});
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    TDetailItem *amount = addDetail(QStringLiteral("AMOUNT"), QStringLiteral("Montant"));
    amount->Picture = QStringLiteral("0.00");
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
    EXPECT_EQ(rows(), QStringList({"Acte|Montant|TTC", "Bilan|40.00|48", "Radio|60.00|72", "100"}));
    TF1BookNew *book = F1Processor()->Book();
    auto fillOf = [book](const QString &text) {
        for (int r = 1; r <= book->LastRow(); ++r)
            for (int c = 2; c <= book->LastColForRow(r); ++c)
                if (book->Entry(r, c) == text || book->Entry(r, c) == text + QStringLiteral(".00"))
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

// Steps of a batch share one progress: its bar at step x 100 / (count - 1)
// (full for a batch of one step), closed after the last step; a stop asks
// whether to go on, and "Нет" stops the whole batch.
TEST_F(RptGenRun, BatchSteps)
{
    namespace t = test_rptgen_cpp;
    t::batchLog() = t::TBatchLog();
    SetRptBarProgressFactory([] { return std::make_unique<t::TLogBar>(); });
    SetRptProgressFactory([](QObject *) {
        auto p = std::make_unique<TRptCountingProgress>();
        t::batchLog().Window = p.get();
        return p;
    });
    // Every question goes into the log, answered the log's Answer.
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    dialog->answer = [d = dialog.get()](int) {
        const TAppDialogRequest &r = d->requests.back();
        t::batchLog().Questions << r.Caption + u':' + r.Msg + u':' + r.Captions.join(u'/');
        return t::batchLog().Answer;
    };
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    TOrvAppComponentFactory::SetShowMessageHook([](const QString &msg, TMsgDlgType) { t::batchLog().Messages << msg; });
    struct TReset {
        ~TReset()
        {
            SetRptBarProgressFactory(nullptr);
            SetRptProgressFactory(nullptr);
            TOrvAppComponentFactory::SetShowMessageHook(nullptr);
            TOrvAppComponentFactory::Instance().Reset();
        }
    } reset;
    addRows({{"Lyon", "Bilan", 40}});
    addDetail(QStringLiteral("NAME"), QString());

    // One step: a full bar, closed at its end.
    server->StepOnBatch = 0;
    server->StepBatchCount = 1;
    gen.Execute(QStringLiteral("Lot"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), QStringList({"Bilan"}));
    EXPECT_EQ(t::batchLog().Bars, QList<int>({100}));
    EXPECT_EQ(t::batchLog().BarShown, QList<bool>({true, false}));

    // Three steps; the user stops during the second and then goes on.
    t::batchLog() = t::TBatchLog();
    server->StepBatchCount = 3;
    server->StepOnBatch = 0;
    gen.Execute(QStringLiteral("Lot"), taPreview, TExtendedParam());
    EXPECT_EQ(t::batchLog().BarShown, QList<bool>({true}));
    ASSERT_NE(t::batchLog().Window, nullptr);
    t::batchLog().Window->Cancel();
    server->StepOnBatch = 1;
    gen.Execute(QStringLiteral("Lot"), taPreview, TExtendedParam());
    EXPECT_EQ(t::batchLog().Questions,
              QStringList({QStringLiteral("Предупреждение:Продолжить формирование других документов?:Да/Нет")}));
    EXPECT_FALSE(t::batchLog().Window->IsCancelled());
    server->StepOnBatch = 2;
    gen.Execute(QStringLiteral("Lot"), taPreview, TExtendedParam());
    EXPECT_EQ(t::batchLog().Bars, QList<int>({0, 50, 100}));
    EXPECT_EQ(t::batchLog().BarShown.last(), false);
    EXPECT_EQ(F1Processor()->Viewers().Count(), 4);

    // "Нет": the batch stops, the step makes no report.
    t::batchLog() = t::TBatchLog();
    t::batchLog().Answer = 1;
    server->StepOnBatch = 0;
    gen.Execute(QStringLiteral("Lot"), taPreview, TExtendedParam());
    t::batchLog().Window->Cancel();
    server->StepOnBatch = 1;
    gen.Execute(QStringLiteral("Lot"), taPreview, TExtendedParam());
    EXPECT_TRUE(server->Cancelled());
    EXPECT_EQ(t::batchLog().Messages, QStringList({QStringLiteral("Операция прервана пользователем")}));
    EXPECT_EQ(t::batchLog().BarShown.last(), false);
    EXPECT_EQ(F1Processor()->Viewers().Count(), 5);
}

// With a key field list the rows of detail records carry their keys into
// the viewer, found again by sheet row; the key column need not print.
TEST_F(RptGenRun, LinkedRecordKeys)
{
    const QString saved = LinkedRecordKeyFields();
    LinkedRecordKeyFields() = QStringLiteral("AMOUNT");
    const auto restore = OnScopeExit([saved] { LinkedRecordKeyFields() = saved; });
    addRows({{"Lyon", "Bilan", 40}, {"Paris", "Radio", 60}});
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    gen.Execute(QStringLiteral("Actes"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), QStringList({"Acte", "Bilan", "Radio"}));
    TF1Viewer *viewer = F1Processor()->Viewers().GetActiveViewer();
    ASSERT_EQ(viewer->FieldMaps.size(), 1u);
    const TFieldMap &map = *viewer->FieldMaps.front();
    EXPECT_EQ(map.GetValueBySheetRow(rowOf(QStringLiteral("Bilan")), 0), 40);
    EXPECT_EQ(map.GetValueBySheetRow(rowOf(QStringLiteral("Radio")), 0), 60);
    EXPECT_EQ(map.GetValueBySheetRow(rowOf(QStringLiteral("Acte")), 0), 0);
    EXPECT_EQ(gen.FieldMap(), nullptr); // handed over
}

namespace test_rptgen_cpp {

// A generator whose pages have a footer, as batch reports have.
class TFooterGen : public TRptGen
{
protected:
    bool HasPageFooter() override { return true; }
};

} // namespace test_rptgen_cpp

// Top groups with an "others" line and its totals; page footers with the
// page number and a value the translation hook gives.
TEST_F(RptGenRun, TopGroupsAndPageFooters)
{
    addRows({{"Lyon", "Bilan", 40}, {"Nice", "Radio", 60}, {"Paris", "Suivi", 15}, {"Paris", "Bilan", 5}});
    test_rptgen_cpp::TFooterGen g;
    g.SetServer(server.get());
    g.SetSourceDataSet(&data);
    g.PageSetup().Assign(gen.PageSetup());
    // The amounts print in the totals only, under a column of their own
    // (the others line re-reads them from the detail rows).
    g.DetailItems().Add()->FieldName = QStringLiteral("NAME");
    g.DetailItems().Add()->FieldName = QStringLiteral("S");
    g.VirtualFields().AddField(QStringLiteral("S"))->SetExpression(QStringLiteral("1"));
    TReportGroupItem *city = g.GroupItems().Add();
    city->OrderFields = QStringLiteral("CITY;");
    city->ShowFields = QStringLiteral("CITY");
    city->SelectionNumber = 2;
    city->OtherTitle = QStringLiteral("Autres villes");
    city->OtherTitleTotal = QStringLiteral("Autres");
    addSum(city->Totals, QStringLiteral("AMOUNT"))->FieldName = QStringLiteral("S");
    TFooterItem *page = g.FooterItems().Add();
    page->Kind = fkPagenum;
    page->CellDefinition()->Text = QStringLiteral("Page");
    g.Execute(QStringLiteral("Villes"), taPreview, TExtendedParam());
    // Two cities, then the rest (Paris: 15 + 5) on one line.
    EXPECT_EQ(rows(), QStringList({"Lyon", "Bilan|1", " Lyon|40", "Nice", "Radio|1", " Nice|60", "Autres villes",
                                   "Autres|20", "Page 1/1"}));
}

// A stop by the user ends the run quietly; an unknown column is an error
// that names it; either way the run's objects go and the window takes its
// templates from files again.
TEST_F(RptGenRun, StopsAndErrors)
{
    for (int i = 0; i < 30; ++i)
        addRows({{"Lyon", "Bilan", i}});
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    SetRptProgressFactory([](QObject *) {
        auto p = std::make_unique<TRptCountingProgress>();
        p->Cancel();
        return p;
    });
    struct TReset {
        ~TReset() { SetRptProgressFactory(nullptr); }
    } reset;
    EXPECT_NO_THROW(gen.Execute(QStringLiteral("Stop"), taPreview, TExtendedParam()));
    EXPECT_EQ(gen.Processor(), nullptr);
    EXPECT_EQ(gen.Cascade(), nullptr);
    ASSERT_NE(F1Processor(), nullptr);
    EXPECT_TRUE(F1Processor()->GeneratorIdle);
    const int viewers = F1Processor()->Viewers().Count();
    EXPECT_EQ(viewers, 0); // stopped while the rows were read

    SetRptProgressFactory(nullptr);
    addDetail(QStringLiteral("Inconnu"), QString());
    try {
        gen.Execute(QStringLiteral("Erreur"), taPreview, TExtendedParam());
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Champ Inconnu non trouvé."));
    }
    EXPECT_EQ(gen.Processor(), nullptr);
    EXPECT_TRUE(F1Processor()->GeneratorIdle);
    EXPECT_EQ(F1Processor()->Viewers().Count(), viewers);

    // The same generator runs again once the column is gone.
    gen.DetailItems().Delete(1);
    gen.Execute(QStringLiteral("Encore"), taPreview, TExtendedParam());
    EXPECT_EQ(rows().size(), 31);
}

// The field-text hook of a run gives texts for values, in printed cells and
// in the expressions of calculated fields; it is the process's hook only
// during the run.
TEST_F(RptGenRun, FieldTextHook)
{
    data.AppendRecord({QStringLiteral("Lyon"), QStringLiteral("Bilan"), QVariant()});
    addRows({{"Lyon", "Radio", 60}});
    addDetail(QStringLiteral("NAME"), QString());
    addDetail(QStringLiteral("AMOUNT"), QString());
    gen.VirtualFields().AddField(QStringLiteral("V"))->SetExpression(QStringLiteral("[NAME] + '!'"));
    addDetail(QStringLiteral("V"), QString());
    gen.FieldTextHook = [](TDataSet *, TField *field, QString &text) {
        if (field->FieldName() == QLatin1String("NAME") && field->AsString() == QLatin1String("Radio")) {
            text = QStringLiteral("Radiographie");
            return true;
        }
        if (!field->IsNull())
            return false;
        text = QStringLiteral("n.c.");
        return true;
    };
    gen.Execute(QStringLiteral("Textes"), taPreview, TExtendedParam());
    EXPECT_EQ(rows(), QStringList({"Bilan|n.c.|Bilan!", "Radiographie|60|Radiographie!"}));
    EXPECT_FALSE(GeneratorFieldTextHook());
}

// An export run writes the workbook into the file it is given.
TEST_F(RptGenRun, ExportRun)
{
    addRows({{"Lyon", "Bilan", 40}});
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    TExtendedParam params;
    params.ExportFile = dir.filePath(QStringLiteral("actes.xls"));
    params.ExportType = 1;
    server->MarkPrintSettingsAsked();
    gen.Execute(QStringLiteral("Actes"), taExport, params);
    EXPECT_TRUE(QFileInfo::exists(params.ExportFile));
}

// Rows numbered on two levels: groups 1, 2 in front of their row, the
// detail rows 1.1, 1.2 ... in the numbered column instead of its value.
TEST_F(RptGenRun, NumberedRows)
{
    addRows({{"Lyon", "Bilan", 40}, {"Paris", "Suivi", 15}, {"Lyon", "Radio", 60}});
    addDetail(QStringLiteral("AMOUNT"), QStringLiteral("N"));
    addDetail(QStringLiteral("NAME"), QStringLiteral("Acte"));
    TReportGroupItem *g = gen.GroupItems().Add();
    g->OrderFields = QStringLiteral("CITY;");
    g->ShowFields = QStringLiteral("CITY");
    TEnumInfo numbering;
    numbering.SetLevelCount(2);
    numbering.FieldName = QStringLiteral("AMOUNT");
    numbering.Reset();
    TExtendedParam params;
    params.EnumInfo = &numbering;
    gen.Execute(QStringLiteral("Numéros"), taPreview, params);
    EXPECT_EQ(rows(), QStringList({"N|Acte", "1  Lyon", "1.1|Bilan", "1.2|Radio", "2  Paris", "2.1|Suivi"}));
}

// A total of an inner group read against its outer group (level -1): the
// share of each act in its city's amount.
TEST_F(RptGenRun, TotalsAgainstTheOuterGroup)
{
    addRows({{"Lyon", "Bilan", 40}, {"Paris", "Suivi", 15}, {"Lyon", "Radio", 60}, {"Lyon", "Bilan", 20}});
    addDetail(QStringLiteral("NAME"), QString());
    addDetail(QStringLiteral("AMOUNT"), QString());
    TReportGroupItem *city = gen.GroupItems().Add();
    city->OrderFields = QStringLiteral("CITY;");
    addSum(city->Totals, QStringLiteral("AMOUNT"));
    TReportGroupItem *act = gen.GroupItems().Add();
    act->OrderFields = QStringLiteral("NAME;");
    act->ShowFields = QStringLiteral("NAME");
    TTotalDef *share = act->Totals.Add();
    share->FieldName = QStringLiteral("AMOUNT");
    share->Expression = QStringLiteral("SUM([AMOUNT]) * 100 / SUM([AMOUNT], -1)");
    gen.SetShowDetail(false);
    gen.Execute(QStringLiteral("Parts"), taPreview, TExtendedParam());
    // Lyon: Bilan 40 + 20 and Radio 60 of 120; Paris: Suivi 15 of 15.
    EXPECT_EQ(rows(), QStringList({"Bilan|50", "Radio|50", "120", "Suivi|100", "15"}));
}
