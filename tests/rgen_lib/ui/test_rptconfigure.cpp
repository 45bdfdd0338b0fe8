// Report descriptions (result models) turned into the report items of a
// generator and run end to end over a stand-in table into an exported
// workbook that is read back: headings from "A|B" titles, iterated
// columns, explicit and automatic totals, detail rows off, rich text memos,
// null texts and titles.
#include "orv_lib/platform/ado/adodb.h"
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
