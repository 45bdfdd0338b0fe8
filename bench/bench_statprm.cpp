// Binding the statistic parameter form to a report of 200 filter rows of
// mixed kinds and laying it out (value controls made, titles measured, rows
// placed, the host shown and painted; offscreen) beside making the same
// controls in a plain widget with a grid layout, side by side in one run.
#include "bench/sidebyside.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/durationpicker.h"
#include "orv_lib/proto/ui/controls/extedit.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/params/statprm.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_statprm_cpp {

constexpr int kRows = 200;

// The kinds in turn: text, number, date range, flag, duration, a listed
// parameter, a typed parameter.
const char *const kKinds[] = {"ES", "EN", "ED", "EL", "EM", "PL", "PS"};

// A batch node over a filters table of 200 rows.
struct TWorld : QObject, IStatPrmBatchNode {
    // The owner is declared before the cache and the two requests because their initialisers pass
    // its address, and members are initialised in the order of declaration.
    TComponent owner;
    TOrvClientDataSet filters;
    std::unique_ptr<TStatReport> report = CreateStatReport(QStringLiteral("BENCH"), QString(), 2, false, false, 0);
    TDBCache *cache = new TDBCache(&owner);
    TDBRequest *target = new TDBRequest(&owner);
    TDBRequest *definition = new TDBRequest(&owner);
    TWorld()
    {
        // The columns come from StatFilterColumns, so the table has the layout the parameter form
        // works with. They must all be defined before CreateDataSet builds the table.
        for (const TStatFilterColumn &c : StatFilterColumns())
            filters.FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
        filters.CreateDataSet();
        for (int id = 1; id <= kRows; ++id) {
            // The kinds repeat every seven rows: id 1 is ES, id 7 is PS and id 8 is ES again. As
            // 200 is 28 * 7 + 4, the first four kinds occur 29 times and the other three 28 times.
            const char *kind = kKinds[(id - 1) % 7];
            filters.Append();
            filters.FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(id);
            filters.FieldByName(QStringLiteral("ORDER"))->SetAsInteger(id);
            // A kind is two letters: the first fills TYPE and IN_TYPE, the second FTYPE. "ED", for
            // instance, is a row of type E with field type D.
            const QString type = QString(QLatin1Char(kind[0]));
            filters.FieldByName(QStringLiteral("TYPE"))->SetAsString(type);
            filters.FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(type);
            filters.FieldByName(QStringLiteral("FTYPE"))->SetAsString(QString(QLatin1Char(kind[1])));
            filters.FieldByName(QStringLiteral("EXPR"))->SetAsString(QStringLiteral("T.C%1").arg(id));
            filters.FieldByName(QStringLiteral("ALIAS"))->SetAsString(QStringLiteral("P%1").arg(id));
            filters.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Filter row number %1").arg(id));
            filters.FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
            filters.FieldByName(QStringLiteral("FILTER_KIND"))
                ->SetAsString(kind[1] == 'D' ? QStringLiteral("I") : QStringLiteral("V"));
            if (kind[0] == 'P' && kind[1] == 'L')
                filters.FieldByName(QStringLiteral("FILTER_LIST"))->SetAsString(QStringLiteral("one\r\ntwo\r\nthree"));
            // The L of "PL" only marks a listed parameter here, while in "EL" it is a real field
            // type. So the FTYPE of L written above is replaced by S before the row is posted.
            if (kind[0] == 'P' && kind[1] == 'L')
                filters.FieldByName(QStringLiteral("FTYPE"))->SetAsString(QStringLiteral("S"));
            filters.Post();
        }
    }
    const TStatReport *NodeReport() const override { return report.get(); }
    TDBCache *NodeCache() const override { return cache; }
    TDBRequest *NodeTargetRequest() const override { return target; }
    TDBRequest *NodeDefinitionRequest() const override { return definition; }
    // The method is const but has to return a data set that can be changed, hence the cast. The
    // world keeps ownership of everything these methods return, so it must outlive each form bound
    // to it.
    TDataSet *NodeFilters() const override { return const_cast<TOrvClientDataSet *>(&filters); }
};

// Showing a widget leaves layout and paint events in the queue. Processing them and then calling
// repaint, which paints at once, makes this work happen inside the measured round instead of after
// it.
void showAndPaint(QWidget &w)
{
    w.show();
    QApplication::processEvents();
    w.repaint();
}

// Binds a new form to the shared world and returns the thread's CPU time in seconds. The inner
// block ends before the clock is read again, so destroying the form and its host counts too. The
// form is declared last and therefore goes first, while its box still exists.
double formRound(TWorld &world)
{
    const double t0 = ThreadCpuSeconds();
    {
        QWidget host;
        host.resize(720, 600);
        auto *box = new QScrollArea(&host);
        box->setGeometry(0, 0, 720, 600);
        std::unique_ptr<TfStatPrm> form(CreateForm<TfStatPrm>());
        form->Bind(&world, box);
        showAndPaint(host);
    }
    return ThreadCpuSeconds() - t0;
}

// The same controls in a grid: a title, an operator box (not on typed
// parameters) and the value controls of each row.
double gridRound()
{
    const double t0 = ThreadCpuSeconds();
    {
        QWidget host;
        host.resize(720, 600);
        auto *box = new QScrollArea(&host);
        box->setGeometry(0, 0, 720, 600);
        // This widget and the controls below are made without a parent. The layout gives the
        // controls to it, and setWidget gives it to the scroll area, so all of them are freed with
        // the host.
        auto *rows = new QWidget;
        auto *grid = new QGridLayout(rows);
        // The id serves as the grid row, so counting from 1 leaves row 0 empty.
        for (int id = 1; id <= kRows; ++id) {
            const char *kind = kKinds[(id - 1) % 7];
            grid->addWidget(new QLabel(QStringLiteral("Filter row number %1").arg(id)), id, 0);
            // Only the kinds beginning with E get an operator box; both parameter kinds are left
            // out.
            if (QByteArray(kind) != "PS" && QByteArray(kind) != "PL") {
                auto *op = new QComboBox;
                op->addItems({QStringLiteral("Equal"), QStringLiteral("Not equal"), QStringLiteral("Is Null")});
                grid->addWidget(op, id, 1);
            }
            // The second letter chooses the value control. S and N fall to the default editor,
            // which covers ES, EN and PS.
            switch (kind[1]) {
            case 'D':
                grid->addWidget(new TDBDateEdit, id, 2);
                grid->addWidget(new TDBDateEdit, id, 3);
                break;
            case 'M': grid->addWidget(new TorvDurationPicker, id, 2); break;
            case 'L':
                // Both EL and PL arrive here. PL gets an editable list with the same three entries
                // as its filter row, while EL adds no value control, so a flag row has just its
                // title and operator box.
                if (kind[0] == 'P') {
                    auto *list = new QComboBox;
                    list->setEditable(true);
                    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
                    grid->addWidget(list, id, 2);
                }
                break;
            default: grid->addWidget(new TorvExtDBEdit, id, 2); break;
            }
        }
        box->setWidget(rows);
        showAndPaint(host);
    }
    return ThreadCpuSeconds() - t0;
}

void BM_BindAndLayOut(benchmark::State &state)
{
    TWorld world;
    std::vector<double> own, anchor;
    // One round of each kind runs unmeasured, so that costs paid only on first use, such as
    // loading fonts, stay out of the samples.
    formRound(world);
    gridRound();
    for (auto _ : state) {
        // The two sides alternate within each iteration, so a slow spell of the machine tends to
        // touch both.
        own.push_back(formRound(world));
        anchor.push_back(gridRound());
    }
    ReportSideBySide(state, own, anchor, "form_s", "grid_s");
}
BENCHMARK(BM_BindAndLayOut)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace bench_statprm_cpp

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this line must stay
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The forms keep their settings in a folder of the run.
    QTemporaryDir settings;
    // The paths are set before the benchmarks run because the forms are created inside them, and
    // the folder lives until main returns.
    KrnEnv().UserProfilePath = settings.path() + QStringLiteral("/profile/");
    KrnEnv().UserFormsPath = settings.path() + QStringLiteral("/forms/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
