// A run of the pivot result kind: the run form opens the pivot view over
// the parameter form's result, titled by the report, with the views of
// the folder named like the report's file in its model folder.
#include "tests/stat/ui/runform_fixture.h"

#include "orv_lib/platform/olap/olapslicefile.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/olap/olapresultview.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

namespace test_olaprun_cpp {

class StatOlapRun : public runform_fixture::RunFormOnStandin
{
};

TEST_F(StatOlapRun, APivotRunOpensTheViewOverTheResult)
{
    TRPropForm &f = Open(StatResultKind::PivotTable);
    const QString file = ExtractFileName(Report().FileName);
    const QString base = file.isEmpty() ? Report().Name : file.left(file.lastIndexOf(QLatin1Char('.')));
    const QString folder = orvwin::LocalPath(GetModelFolder(Report()) + base + QLatin1Char('\\'));
    QDir().mkpath(folder);
    TOlapArrangement byName;
    byName.Rows = {QStringLiteral("NAME")};
    byName.Measures = {{QStringLiteral("CODE"), TOlapAggregate::Count, QString()}};
    SaveOlapViewFile(folder + QStringLiteral("Model1.mds"), byName);

    f.RunReport(0, nullptr);
    TfmFastCubeStatReportResultView *view = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<TfmFastCubeStatReportResultView *>(w); v && v->isVisible())
            view = v;
    ASSERT_NE(view, nullptr) << Messages().join(QLatin1Char('\n')).toStdString();
    const std::unique_ptr<TfmFastCubeStatReportResultView> owned(view);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("[%1] - ").arg(Report().Title) + QString::fromUtf8("Сводная таблица"));
    EXPECT_EQ(orvwin::LocalPath(view->ViewsFolder()), folder);
    EXPECT_EQ(view->fcCube1->RowCount(), 3);
    EXPECT_EQ(view->LoadedTitle(), QStringLiteral("Model1.mds"));
    // Ann, Bob and Cid with one code each, and the grand total.
    const TOlapTable &t = view->fcSlice1->Table();
    ASSERT_EQ(t.RowCount, 1 + 4);
    EXPECT_EQ(t.RowTexts(4), QStringList({QString::fromUtf8("Общий итог"), QStringLiteral("3")}));
    EXPECT_TRUE(Messages().isEmpty());
}

} // namespace test_olaprun_cpp
