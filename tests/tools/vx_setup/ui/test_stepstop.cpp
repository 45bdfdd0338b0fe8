// The Stop button the setup program gives a step's progress window: the
// wait window shown with its caption and Stop, the row texts and steps on
// it, Stop pressed seen by the step, and no window at all in silent mode.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "tools/vx_setup/steps/engine/stepcontext.h"
#include "tools/vx_setup/ui/vxsteps.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_stepstop_cpp {

QList<TfRun *> shownWaitWindows()
{
    QList<TfRun *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *run = dynamic_cast<TfRun *>(w); run && run->isVisible())
            shown << run;
    return shown;
}

struct StepStop : ::testing::Test {
    void SetUp() override { InstallStepStopWindow(); }
    void TearDown() override
    {
        TStepProgress::SetStopWindowMaker(nullptr);
        TOrvAppComponentFactory::Instance().Reset();
    }
};

TEST_F(StepStop, TheWaitWindowShowsStopAndTheStepSeesItPressed)
{
    QStringList logged;
    {
        TStepProgress progress(QStringLiteral("Drugs..."), 3, [&](const QString &l) { logged << l; }, true);
        const QList<TfRun *> shown = shownWaitWindows();
        ASSERT_EQ(shown.size(), 1);
        TfRun *run = shown.first();
        EXPECT_EQ(run->pInfo->text(), QStringLiteral("Drugs..."));
        EXPECT_TRUE(run->bStop->isVisible());
        EXPECT_EQ(run->Indicator->maximum(), 3);
        progress.SetText(QStringLiteral("ID : 1"));
        progress.Step();
        EXPECT_EQ(run->Indicator->value(), 1);
        EXPECT_FALSE(progress.StopRequested());
        QTest::mouseClick(run->bStop, Qt::LeftButton);
        EXPECT_TRUE(progress.StopRequested());
    }
    // The window goes with the progress, and nothing was logged.
    EXPECT_TRUE(shownWaitWindows().isEmpty());
    EXPECT_TRUE(logged.isEmpty());

    // Without CanStop the step gets no Stop to ask.
    TStepProgress plain(QStringLiteral("Plain"), 1, {});
    EXPECT_FALSE(plain.StopRequested());
    for (TfRun *run : shownWaitWindows())
        EXPECT_FALSE(run->bStop->isVisible());
}

TEST_F(StepStop, ASilentRunHasNoWindowAndNoStop)
{
    TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
    QStringList logged;
    TStepProgress progress(QStringLiteral("Drugs..."), 2, [&](const QString &l) { logged << l; }, true);
    progress.SetText(QStringLiteral("ID : 1"));
    progress.Step();
    EXPECT_TRUE(shownWaitWindows().isEmpty());
    EXPECT_FALSE(progress.StopRequested());
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Drugs..."), QStringLiteral("ID : 1")}));
}

} // namespace test_stepstop_cpp
