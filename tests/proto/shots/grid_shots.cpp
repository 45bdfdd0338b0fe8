// A screenshot of the data grid as a user sees it, for a look by eye on a
// display (for example under xvfb-run):
//   grid_shots <folder>
// writes grid.png: a grid over a table of a stand-in database, with the
// indicator at the current row, titles, rows of three lines and columns
// fitted proportionally to the grid's width; prints what it checked.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);

    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("gridshot"), db);
    int rc = 0;
    {
        TADOConnection connection;
        connection.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:gridshot;Initial Catalog=X"));
        connection.Execute(QStringLiteral(
            "create table PATIENT(ID int not null primary key, NAME varchar(60), BORN datetime, NOTE varchar(200))\n"
            "insert PATIENT values(1, 'Anna Berg', '1961-04-12', 'Allergic to penicillin; checks every spring')\n"
            "insert PATIENT values(2, 'Boris Lind', '1978-11-02', 'New patient')\n"
            "insert PATIENT values(3, 'Clara Holm', '1990-01-30', 'Referred by the district clinic, see the letter of March')\n"
            "insert PATIENT values(4, 'David Strand', '1955-07-19', '')\n"
            "insert PATIENT values(5, 'Eva Nyberg', '2001-09-09', 'Moved from another region; records asked for')\n"
            "insert PATIENT values(6, 'Filip Sand', '1969-03-03', 'Diet advice given')"));
        TADOQuery query;
        query.SetConnection(&connection);
        query.SetSQLText(QStringLiteral("select ID, NAME, BORN, NOTE from PATIENT order by ID"));
        query.Open();
        query.FieldByName(QStringLiteral("ID"))->SetDisplayLabel(QStringLiteral("Code"));
        query.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Patient name"));
        query.FieldByName(QStringLiteral("BORN"))->SetDisplayLabel(QStringLiteral("Date of birth"));
        query.FieldByName(QStringLiteral("NOTE"))->SetDisplayLabel(QStringLiteral("Note"));
        query.FieldByName(QStringLiteral("NAME"))->SetDisplayWidth(16);
        query.FieldByName(QStringLiteral("BORN"))->SetDisplayWidth(12);
        query.FieldByName(QStringLiteral("NOTE"))->SetDisplayWidth(30);
        // The current row's colour every program's environment switches on.
        SetCurrentRowHighlight(true, 0x00F0C0B0u);
        TDataSource src;
        src.SetDataSet(&query);

        QWidget window;
        window.setWindowTitle(QStringLiteral("Patients"));
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new TPowerDBGrid(&window);
        grid->setObjectName(QStringLiteral("grdPatients"));
        layout->addWidget(grid);
        grid->SetDataSource(&src);
        grid->SetLinesInRow(3);
        grid->SetResizeType(rtPropResize);
        window.resize(640, 300);
        window.move(20, 20);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        query.Locate(QStringLiteral("ID"), 3, {});
        window.activateWindow();
        grid->setFocus();
        QApplication::processEvents();

        const int available = grid->width() - grid->ScrollBarWidth() - 12 - 4;
        int total = 0;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            total += grid->Columns()->Items(i)->Width() + 1;
        out << "columns " << grid->Columns()->Count() << ", widths fill " << total << " of " << available
            << " pixels\n";
        out << "row height " << grid->DefaultRowHeight() << " (3 lines), title " << grid->TitleRowHeight() << "\n";
        out << "current row " << grid->currentIndex().row() << " for record " << query.RecNo() << "\n";
        if (std::abs(total - available) > 1 || grid->currentIndex().row() != 2)
            rc = 2;
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).copy(window.frameGeometry().adjusted(-10, -10, 10, 10))
            .save(folder + QStringLiteral("/grid.png"));
        grid->SetDataSource(nullptr);
    }
    UnregisterStandinDatabase(QStringLiteral("gridshot"));
    return rc;
}
