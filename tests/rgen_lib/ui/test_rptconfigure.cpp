// Report descriptions (result models) turned into the report items of a
// generator and run end to end over a stand-in table into an exported
// workbook that is read back: headings from "A|B" titles, iterated
// columns, explicit and automatic totals, detail rows off, rich text memos,
// null texts and titles.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/source/rptconfigure.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_rptconfigure_cpp {

class SourceRun : public ::testing::Test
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
        server->MarkPrintSettingsAsked();
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("rptconfigure"), db);
        connection.SetConnectionString(
            QStringLiteral("Provider=Standin;Data Source=memory:rptconfigure;Initial Catalog=CLINIC"));
        connection.Open();
        connection.Execute(QStringLiteral("create table ACTS(ID int not null primary key, CITY varchar(20), "
                                          "NAME varchar(20), YR int, AMOUNT int, NOTE text)"));
        connection.Execute(QStringLiteral(
            "insert into ACTS values (1, 'Lyon', 'Bilan', 9, 40, '{\\rtf1 Hello\\par World}'), "
            "(2, 'Paris', 'Suivi', 10, 15, NULL), (3, 'Lyon', 'Radio', 10, 60, 'plain'), "
            "(4, 'Lyon', 'Bilan', 10, 20, NULL)"));
        query.SetConnection(&connection);
        query.SetSQLText(QStringLiteral("select CITY, NAME, YR, AMOUNT, NOTE from ACTS order by ID"));
        query.Open();
        gen.SetServer(server.get());
        source.SetGenerator(&gen);
        source.SetDataSet(&query);
    }
    void TearDown() override
    {
        if (TfF1Processor *w = F1Processor())
            delete w;
        SetReportWorkbookHostFactory(nullptr);
        SetUserSettingsPath(savedSettings);
        query.Close();
        connection.Close();
        UnregisterStandinDatabase(QStringLiteral("rptconfigure"));
    }
    // Reads the result model text into the source, on an A4 page.
    void load(const QString &model)
    {
        const QString path = dir.filePath(QStringLiteral("model%1.rpt").arg(++models));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(model.toUtf8());
        f.close();
        source.LoadFromFile(path);
        TReportPageInfo &page = source.PageInfo();
        page.SetPageHeight(29.7);
        page.SetPageWidth(21);
        page.SetTopMargin(1);
        page.SetBottomMargin(1);
    }
    // Generates the report into a workbook file and reads it back: the rows'
    // non-empty texts joined by "|" (empty rows left out).
    QStringList run()
    {
        TExtendedParam params;
        params.ExportFile = dir.filePath(QStringLiteral("out%1.xls").arg(++runs));
        params.ExportType = 1;
        source.Generate(QStringLiteral("Actes"), taExport, params);
        TF1BookNew book;
        if (book.Read(params.ExportFile) != F1FileExcel5)
            return {QStringLiteral("<no workbook>")};
        QStringList out;
        for (int r = 1; r <= book.LastRow(); ++r) {
            QStringList cells;
            for (int c = 1; c <= book.LastCol(); ++c)
                if (!book.Entry(r, c).trimmed().isEmpty())
                    cells << book.Entry(r, c);
            if (!cells.isEmpty())
                out << cells.join(u'|');
        }
        return out;
    }

    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    std::shared_ptr<TSqlServerStandin> db;
    TADOConnection connection;
    TADOQuery query;
    TRptGen gen;
    TRptSource source;
    int runs = 0, models = 0;
};

// A column section of a model: its name and its keys.
QString column(const QString &name, const QString &keys)
{
    return QStringLiteral("[Fields Info\\%1]\n%2\n").arg(name, keys);
}

} // namespace test_rptconfigure_cpp

using test_rptconfigure_cpp::SourceRun;

TEST_F(SourceRun, ModelsIntoWorkbooks)
{
    using test_rptconfigure_cpp::column;
    struct Case {
        const char *name;
        QString model;
        QStringList rows;
    };
    const QString subtotals =
        QStringLiteral("[Fields Info]\nItems=CITY,NAME,AMOUNT,YR\n") + column("CITY", "Detail order=0\nDisplayValue=1") +
        column("NAME", "Detail order=1") + column("AMOUNT", "Detail order=2\nAuto ST=1\nGLB Auto ST=1") +
        QStringLiteral("[Groups info]\nItems=Group0\n[Groups info\\Group0]\nOrder fields=CITY\nText=Ville\n"
                       "[Report info\\Total info]\nText=Total\n");
    const std::vector<Case> cases = {
        // Sales|Q1-like titles two columns apart share one heading; the
        // rows are sorted by name.
        {"headings",
         QStringLiteral("[Fields Info]\nItems=NAME,CITY,AMOUNT\n") +
             column("NAME", "Detail order=0\nSort order=0") + column("NAME\\TITLE", "Text=Soins|Acte") +
             column("CITY", "Detail order=1") + column("CITY\\TITLE", "Text=Ville") +
             column("AMOUNT", "Detail order=2") + column("AMOUNT\\TITLE", "Text=Soins|Montant"),
         {"Soins|Ville", "Acte|Montant", "Bilan|40|Lyon", "Bilan|20|Lyon", "Radio|60|Lyon", "Suivi|15|Paris"}},
        // One printed column per year, 10 before 9 (text order), each with
        // its automatic grand total; an iteration without values prints
        // nothing.
        {"iterated",
         QStringLiteral("[Fields Info]\nItems=NAME,PERYEAR,NONE\n") + column("NAME", "Detail order=0\nSort order=0") +
             column("PERYEAR", "IsVirtual=1\nExpression=IF([YR] = $, [AMOUNT], 0)\nIt Expression=[YR]\n"
                               "Detail order=1\nGLB Auto ST=1") +
             column("PERYEAR\\TITLE", "Text=Annee|$") +
             column("NONE", "IsVirtual=1\nExpression=$\nIt Expression=IF([YR] > 100, [NAME], '')\n"
                            "Detail order=2\nGLB Auto ST=1") +
             QStringLiteral("[Report info\\Total info]\nText=Total\n"),
         {"NAME|Annee", "10|9", "Bilan|0|40", "Bilan|20|0", "Radio|60|0", "Suivi|15|0", "Total|95|40"}},
        // Automatic subtotals in the innermost group and grand totals; a
        // total of a column that is not printed is left out.
        {"automatic totals",
         subtotals + QStringLiteral("[Groups info\\Group0\\Total info]\nText=S/T\nItems=YR\n"
                                    "[Groups info\\Group0\\Total info\\YR]\nExpression=SUM([YR])\n"),
         {"CITY|NAME|AMOUNT", "Ville Lyon", "Lyon|Bilan|40", "Lyon|Radio|60", "Lyon|Bilan|20", "S/T|120",
          "Ville Paris", "Paris|Suivi|15", "S/T|15", "Total|135"}},
        // An explicit subtotal replaces the automatic one in its group only.
        {"explicit totals",
         subtotals + QStringLiteral("[Groups info\\Group0\\Total info]\nText=S/T\nItems=AMOUNT\n"
                                    "[Groups info\\Group0\\Total info\\AMOUNT]\nExpression=SUM([AMOUNT]) * 2\n"),
         {"CITY|NAME|AMOUNT", "Ville Lyon", "Lyon|Bilan|40", "Lyon|Radio|60", "Lyon|Bilan|20", "S/T|240",
          "Ville Paris", "Paris|Suivi|15", "S/T|30", "Total|135"}},
        // Text values are quoted in the expansion; an explicit subtotal of
        // an iterated column gives one total per value.
        {"iterated subtotals",
         QStringLiteral("[Fields Info]\nItems=NAME,PERCITY\n") + column("NAME", "Detail order=0") +
             column("PERCITY", "IsVirtual=1\nExpression=IF([CITY] = $, [AMOUNT], 0)\nIt Expression=[CITY]\n"
                               "Detail order=1\nGLB Auto ST=1") +
             column("PERCITY\\TITLE", "Text=$") +
             QStringLiteral("[Groups info]\nItems=Group0\n[Groups info\\Group0]\nOrder fields=NAME\n"
                            "[Groups info\\Group0\\Total info]\nText=S/T\nItems=PERCITY\n"
                            "[Groups info\\Group0\\Total info\\PERCITY]\nExpression=SUM([PERCITY])\n"
                            "[Report info\\Total info]\nText=Total\n"),
         {"NAME|Lyon|Paris", "Bilan|40|0", "Bilan|20|0", "S/T|60|0", "Radio|60|0", "S/T|60|0", "Suivi|0|15",
          "S/T|0|15", "Total|120|15"}},
        // The outer group and the report total the global expression, the
        // innermost group the plain one.
        {"two levels",
         QStringLiteral("[Fields Info]\nItems=CITY,NAME,AMOUNT\n") + column("CITY", "Detail order=0") +
             column("NAME", "Detail order=1") +
             column("AMOUNT", "Detail order=2\nAuto ST=1\nGLB Auto ST=1\nGLB ST Expression=SUM([AMOUNT]) * 10") +
             QStringLiteral("[Groups info]\nItems=Group0,Group1\n[Groups info\\Group0]\nOrder fields=CITY\n"
                            "[Groups info\\Group0\\Total info]\nText=S/V\n[Groups info\\Group1]\n"
                            "Order fields=NAME\n[Groups info\\Group1\\Total info]\nText=S/N\n"
                            "[Report info\\Total info]\nText=Total\n"),
         {"CITY|NAME|AMOUNT", "Lyon|Bilan|40", "Lyon|Bilan|20", "S/N|60", "Lyon|Radio|60", "S/N|60", "S/V|1200",
          "Paris|Suivi|15", "S/N|15", "S/V|150", "Total|1350"}},
        // "+" over two text fields joins the texts; with a number it adds.
        {"joined texts",
         QStringLiteral("[Fields Info]\nItems=NAME,PLACE,NEXT\n") + column("NAME", "Detail order=0") +
             column("PLACE", "IsVirtual=1\nExpression=[CITY] + [NAME]\nDetail order=1") +
             column("NEXT", "IsVirtual=1\nExpression=[YR] + [AMOUNT]\nDetail order=2"),
         {"NAME|PLACE|NEXT", "Bilan|LyonBilan|49", "Suivi|ParisSuivi|25", "Radio|LyonRadio|70",
          "Bilan|LyonBilan|30"}},
        // Without detail rows the printed column that is neither a key nor
        // totalled becomes a key of the innermost group.
        {"detail off",
         subtotals + QStringLiteral("[Groups info\\Group0\\Total info]\nText=S/T\n[Report info]\nShow detail=0\n"),
         {"CITY|NAME|AMOUNT", "Lyon|Bilan|60", "Lyon|Radio|60", "Paris|Suivi|15", "Total|135"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.model);
        EXPECT_EQ(run(), c.rows);
    }
}

// Rich text memos print as their plain text, empty values as the column's
// null text; the report title comes twice (first small and white); the
// page setup's footer prints on the sheets of the run only.
TEST_F(SourceRun, RichTextNullTextsTitlesAndFooter)
{
    using test_rptconfigure_cpp::column;
    load(QStringLiteral("[Fields Info]\nItems=NAME,NOTE\n") + column("NAME", "Detail order=0") +
         column("NOTE", "Detail order=1\nRtfToTxt=1\nShowNullAsActive=1\nShowNullAsText=n.c.") +
         QStringLiteral("[Report info]\nText=Actes 2026\n[Report info\\Font]\nStyle=3\nSize=12\n"));
    source.Columns().FindByName(QStringLiteral("NOTE"))->DataType = 16;
    source.PageInfo().SetFootingStyle(fpFootText);
    source.PageInfo().SetFooterText(QStringLiteral("Clinique"));
    source.Generate(QStringLiteral("Actes"), taPreview, TExtendedParam());
    TF1BookNew *book = F1Processor()->Book();
    QStringList rows;
    for (int r = 1; r <= book->LastRow(); ++r) {
        QStringList cells;
        for (int c = 1; c <= book->LastColForRow(r); ++c)
            if (!book->Entry(r, c).trimmed().isEmpty())
                cells << book->Entry(r, c);
        if (!cells.isEmpty())
            rows << cells.join(u'|');
    }
    EXPECT_EQ(rows, QStringList({"Actes 2026", "Actes 2026", "NAME|NOTE", "Bilan|Hello World", "Suivi|n.c.",
                                 "Radio|plain", "Bilan|n.c."}));
    // The report's rows took the plain text; the table keeps its own.
    query.First();
    EXPECT_EQ(query.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("Hello\r\nWorld"));
    TADOQuery stored;
    stored.SetConnection(&connection);
    stored.SetSQLText(QStringLiteral("select NOTE from ACTS where ID = 1"));
    stored.Open();
    EXPECT_EQ(stored.Fields()[0]->AsString(), QStringLiteral("{\\rtf1 Hello\\par World}"));
    ASSERT_EQ(gen.TitleItems().Count(), 2);
    const TCellDefinition &small = *gen.TitleItems().Item(0)->CellDefinition();
    EXPECT_EQ(small.Font.Size, 6);
    EXPECT_EQ(small.Font.Style, fsBold);
    EXPECT_EQ(small.Font.Color, clRptWhite);
    const TCellDefinition &title = *gen.TitleItems().Item(1)->CellDefinition();
    EXPECT_EQ(title.Font.Size, 12);
    EXPECT_EQ(title.Font.Style, fsBold | fsItalic);
    EXPECT_TRUE(book->PrintFooter().contains(QStringLiteral("Clinique")));
    EXPECT_TRUE(F1FooterCodes().isEmpty());
}

// The configuration itself: nothing of an earlier one stays, headings hang
// under their upper heading, groups take their keys with transforms, and
// the run parameters get the page-break switch and the first printed
// numbering column.
TEST_F(SourceRun, ConfiguredItems)
{
    using test_rptconfigure_cpp::column;
    load(QStringLiteral("[Fields Info]\nItems=CITY,NAME,AMOUNT\n") +
         column("CITY", "Detail order=1\nDisplayValue=1\nTransform=>") + column("CITY\\TITLE", "Text=Lieu|Ville") +
         column("NAME", "Detail order=0") + column("AMOUNT", "Sort order=0") +
         QStringLiteral("[Groups info]\nItems=Group0\n[Groups info\\Group0]\nOrder fields=CITY\nDescending=1\n"
                        "Sort rules=SUM([AMOUNT]);[NAME]\n[Report info]\nMaxDetailRowHeight=1.5\nNonPageBreak=1\n"));
    TDataFieldInfo *name = source.Columns().FindByName(QStringLiteral("NAME"));
    name->Enum = std::make_unique<TEnumInfo>();
    name->Title = QStringLiteral("N");
    TExtendedParam params;
    for (int pass = 0; pass < 2; ++pass) {
        source.ConfigureGenerator(QStringLiteral("Actes"), params);
        EXPECT_EQ(gen.DetailItems().Count(), 2);
        EXPECT_EQ(gen.GroupItems().Count(), 1);
        EXPECT_EQ(gen.TitleItems().Count(), 1); // no report title
    }
    EXPECT_EQ(gen.DetailBandName(), QStringLiteral("DET!1.5"));
    EXPECT_EQ(gen.DetailItems().Item(0)->FieldName, QStringLiteral("NAME"));
    EXPECT_EQ(gen.DetailItems().Item(1)->FieldName, QStringLiteral("CITY"));
    ASSERT_EQ(gen.HeadItems().Count(), 3);
    const THeadItem *lieu = gen.HeadItems().Item(1), *ville = gen.HeadItems().Item(2);
    EXPECT_EQ(lieu->CellDefinition()->Text, QStringLiteral("Lieu"));
    EXPECT_EQ(ville->CellDefinition()->Text, QStringLiteral("Ville"));
    EXPECT_EQ(ville->Master(), lieu->ID());
    EXPECT_EQ(gen.HeadItems().Item(0)->Master(), -1);
    const TReportGroupItem *g = gen.GroupItems().Item(0);
    EXPECT_EQ(g->OrderFields, QStringLiteral("CITY;>"));
    EXPECT_EQ(g->ShowFields, QStringLiteral("CITY"));
    EXPECT_TRUE(g->DescendIndex);
    EXPECT_EQ(g->SortItems, QStringList({"SUM([AMOUNT])", "[NAME]"}));
    EXPECT_EQ(gen.SortOrder, QStringLiteral("AMOUNT"));
    EXPECT_TRUE(params.NonPageBreak);
    ASSERT_EQ(params.EnumInfo, name->Enum.get());
    EXPECT_EQ(params.EnumInfo->Column, 0);
    EXPECT_EQ(params.EnumInfo->FieldName, QStringLiteral("N"));
    // A numbering column that is not printed numbers nothing.
    name->SetOrder(TDataFieldInfo::DetailOrder, -1);
    source.ConfigureGenerator(QStringLiteral("Actes"), params);
    EXPECT_EQ(params.EnumInfo, nullptr);
}

// Expanding an iterated column's expression for one value.
TEST(RptExpandForValue, Cases)
{
    const QStringList iterated{"PERYEAR"};
    struct Case {
        const char *text;
        bool quote;
        const char *expected;
    };
    const Case cases[] = {
        {"IF([YR] = $, [AMOUNT], 0)", false, "IF([YR] = 10, [AMOUNT], 0)"},
        {"[CITY] = $", true, "[CITY] = '10'"},
        {"'$ [PERYEAR]' + [PERYEAR] + [peryear]", false, "'$ [PERYEAR]' + [PERYEAR_3] + [peryear_3]"},
        {"'open $", false, "'open 10"},
        {"[open $", false, "[open 10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RptExpandForValue(QString::fromLatin1(c.text), QStringLiteral("10"), c.quote, 3, iterated,
                                    QStringLiteral("PERYEAR")),
                  QString::fromLatin1(c.expected))
            << c.text;
    const QString fits = QString(kRptExpansionLimit - 2, u'x') + u'$';
    EXPECT_EQ(RptExpandForValue(fits, QStringLiteral("10"), false, 0, {}, QStringLiteral("C")).size(),
              kRptExpansionLimit);
    try {
        RptExpandForValue(fits + u'y', QStringLiteral("10"), false, 0, {}, QStringLiteral("PERYEAR"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("PERYEAR"))) << e.Message().toStdString();
    }
}

// A too long expansion stops the configuration, an unknown field the run;
// either error names its column or field, and the page setup's footer is
// gone afterwards.
TEST_F(SourceRun, ErrorsStopTheReport)
{
    using test_rptconfigure_cpp::column;
    const QList<QPair<QString, QString>> cases = {
        {column("BAD", QStringLiteral("IsVirtual=1\nExpression=$ + %1\nIt Expression=[YR]\nDetail order=0")
                           .arg(QString(kRptExpansionLimit - 4, u'1'))),
         QStringLiteral("BAD")},
        {column("BAD", "IsVirtual=1\nExpression=[NOSUCH] + 1\nDetail order=0"), QStringLiteral("NOSUCH")},
    };
    for (const auto &[model, name] : cases) {
        load(QStringLiteral("[Fields Info]\nItems=BAD\n") + model);
        source.PageInfo().SetFootingStyle(fpFootText);
        source.PageInfo().SetFooterText(QStringLiteral("Clinique"));
        try {
            source.Generate(QStringLiteral("Actes"), taPreview, TExtendedParam());
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
        }
        EXPECT_TRUE(F1FooterCodes().isEmpty());
    }
}

// The null text of an iterated column answers its value columns (name, "_"
// and an integer other than -1) only; a plain column its own field.
TEST(RptSourceNullText, Matches)
{
    TClientDataSet data;
    for (const char *name : {"AMOUNT", "AMOUNT_0", "AMOUNT_12", "AMOUNT_-1", "AMOUNT_X", "NAME"})
        data.FieldDefs().Add(QString::fromLatin1(name), ftString, 10);
    data.CreateDataSet();
    data.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    TRptSource source;
    source.SetInternalFields(false);
    TDataFieldInfo *amount = source.AddField(QStringLiteral("AMOUNT"), QStringLiteral("$"), 0);
    amount->ItExpression = QStringLiteral("[NAME]");
    amount->ShowNullAsActive = true;
    amount->ShowNullAsText = QStringLiteral("-");
    source.SetDataSet(&data);
    const QMap<QString, bool> expected{{"AMOUNT", false}, {"AMOUNT_0", true}, {"AMOUNT_12", true},
                                       {"AMOUNT_-1", false}, {"AMOUNT_X", false}, {"NAME", false}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QString text;
        EXPECT_EQ(source.NullFieldText(&data, data.FieldByName(it.key()), text), it.value()) << it.key().toStdString();
    }
    // A value is no null.
    data.Edit();
    data.FieldByName(QStringLiteral("AMOUNT_0"))->SetAsString(QStringLiteral("5"));
    data.Post();
    QString text;
    EXPECT_FALSE(source.NullFieldText(&data, data.FieldByName(QStringLiteral("AMOUNT_0")), text));
}
