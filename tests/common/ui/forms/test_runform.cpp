// The wait window and its progress indicator: silent mode, notifications in
// 10 % steps, counters and messages, and the small controls it stands on.
#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/common/ui/controls/orvframe.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/common/ui/forms/superlightform.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_runform_cpp {

class NoteSink : public IAppEvent
{
public:
    QStringList notes;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &) override {}
    void Notify(const QString &Text) override { notes << Text; }
};

struct RunFormTest : ::testing::Test {
    std::shared_ptr<NoteSink> sink = std::make_shared<NoteSink>();
    qint64 now = 1000000;
    void SetUp() override { TOrvAppComponentFactory::Instance().SetAppEvent(sink); }
    // The window-mode test sets no mode itself, so silent mode must not outlast the tests that
    // choose it.
    void TearDown() override { TOrvAppComponentFactory::Instance().Reset(); }
    // A clock that moves half a second at each reading.
    void steppingClock(TfRun &run)
    {
        // Notifications are held back by time as well as by percentage; moving at each reading
        // lets the percentage alone decide, without real waiting.
        run.Indicator->TickCount = [this] { return now += 500; };
    }
};

TEST_F(RunFormTest, SilentStartShowsNothingYetNotifiesInTenPercentSteps)
{
    TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
    std::unique_ptr<TfRun> runp(TfRun::Create());
    TfRun &run = *runp;
    steppingClock(run);
    run.Start(QStringLiteral("Export"), 4, 20);
    EXPECT_FALSE(run.isVisible());
    run.SetMessage(QStringLiteral("Rows"));
    for (int i = 0; i < 25; ++i)
        run.StepIt(); // stops at the maximum
    EXPECT_EQ(run.Indicator->value(), 20);
    // Twenty steps of 5 % each: every second step reaches a new ten, which makes ten notes from 10
    // to 100. The five surplus steps add none.
    QStringList expected;
    for (int p = 10; p <= 100; p += 10)
        expected << QStringLiteral("Indicator: %1% Rows").arg(p); // no header text in silent mode
    EXPECT_EQ(sink->notes, expected);
    EXPECT_FALSE(run.isVisible());

    // A later run through the same window reports only higher percentages.
    sink->notes.clear();
    // Start() does not lower the mark of 100 % left by the first run, so none of the ten new steps
    // gets above it.
    run.Start(QStringLiteral("Export"), 4, 10);
    for (int i = 0; i < 10; ++i)
        run.StepIt();
    EXPECT_TRUE(sink->notes.isEmpty());
}

TEST_F(RunFormTest, FastStepsNotifyOnlyAtTheMaximumAndEmptyRangeNever)
{
    TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
    std::unique_ptr<TfRun> runp(TfRun::Create());
    TfRun &run = *runp;
    run.Indicator->TickCount = [this] { return now; }; // the clock stands still
    run.Start(QString(), 0, 5);
    for (int i = 0; i < 5; ++i)
        run.StepIt();
    // Steps of 20 %: 20, 40, 60 and 80 are held back by the clock, while the step that reaches the
    // maximum is reported regardless.
    EXPECT_EQ(sink->notes, QStringList{QStringLiteral("Indicator: 100% wait...")});

    TProgressBarIndicator bar;
    bar.TickCount = [this] { return now += 1000; };
    // Minimum equals maximum, so no percentage can be worked out. The clock runs here, so the
    // silence is not due to the time limit; the one note counted below is the earlier 100 %.
    bar.setRange(3, 3);
    bar.SetPosition(3);
    bar.StepBy(1);
    EXPECT_EQ(sink->notes.size(), 1);
}

TEST_F(RunFormTest, MessagesAndCounter)
{
    TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
    std::unique_ptr<TfRun> runp(TfRun::Create());
    TfRun &run = *runp;
    run.SetMessage(QStringLiteral("   "));
    EXPECT_EQ(run.Message, QStringLiteral("wait..."));
    EXPECT_EQ(run.ProgressLabel->text(), QStringLiteral("wait..."));
    QString t;
    run.Indicator->GetText(t);
    EXPECT_EQ(t, QStringLiteral("wait..."));

    run.Start(QString(), 0, 1200);
    run.SetPosition(1199);
    run.StepWithCounter();
    // The separator comes from the format settings, so the expected number is built with it: 1200
    // is 1,200 where that is a comma.
    const QString n = QStringLiteral("1") + FormatSettings().ThousandSeparator + QStringLiteral("200");
    // arg() replaces both %1 markers, which fits because the step from 1199 makes current and
    // total equal.
    EXPECT_EQ(run.Message, QStringLiteral("Обработано %1 / %1").arg(n));
    run.StepIt(); // at the maximum: nothing
    EXPECT_EQ(run.Indicator->value(), 1200);
    run.StepWithCounter(); // still rewrites the counter (the bar wraps)
    EXPECT_TRUE(run.Message.startsWith(QStringLiteral("Обработано ")));
}

TEST_F(RunFormTest, WindowModeShowsStopsAndRefusesAltF4)
{
    std::unique_ptr<TfRun> runp(TfRun::Create());
    TfRun &run = *runp;
    run.Start(QStringLiteral("Export"), 4, 10);
    EXPECT_TRUE(run.isVisible());
    EXPECT_EQ(run.pInfo->text(), QStringLiteral("Export"));
    EXPECT_EQ(run.Animate1->CommonAVI, 5);
    EXPECT_TRUE(run.Animate1->Active());
    EXPECT_EQ(run.size(), QSize(384, 163));
    // The stop button appears with the first IsStopRequested() call, so work that does not ask
    // offers no button that would do nothing.
    EXPECT_TRUE(run.bStop->isHidden());
    run.SetMessage(QStringLiteral("Rows"));
    QString t;
    run.Indicator->GetText(t);
    EXPECT_EQ(t, QStringLiteral("Export - Rows"));

    EXPECT_FALSE(run.IsStopRequested());
    EXPECT_FALSE(run.bStop->isHidden());
    run.bStop->click();
    EXPECT_TRUE(run.IsStopRequested());

    QTest::keyClick(&run, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(run.isVisible());
    // Close() also clears the stop request and halts the animation, so the next run through the
    // window starts unstopped.
    run.Close();
    EXPECT_FALSE(run.isVisible());
    EXPECT_FALSE(run.StopRequested);
    EXPECT_EQ(run.Animate1->CommonAVI, 1);
    EXPECT_FALSE(run.Animate1->Active());
}

TEST(GradientLabel, LineColoursRunFromStartToEnd)
{
    // 100 pixels from black to white: 101 columns, the last one white.
    EXPECT_EQ(TGradientLabel::GradientColor(0, 0xFFFFFF, 100, 100), QColor(255, 255, 255));
    EXPECT_EQ(TGradientLabel::GradientColor(0, 0xFFFFFF, 99, 100), QColor(252, 252, 252));
    // The sum is cut, not the change: 255 - 127.5 gives 127, while cutting 127.5 first would give
    // 128.
    EXPECT_EQ(TGradientLabel::GradientColor(0xFF, 0, 1, 2), QColor(127, 0, 0)); // cut towards zero
    EXPECT_EQ(TGradientLabel::GradientColor(0x0000FF, 0xFF0000, 0, 0), QColor(255, 0, 0));

    TGradientLabel l;
    l.SetFillDirection(fdLeftToRight);
    l.SetStartColor(0);
    l.SetEndColor(0xFFFFFF);
    l.resize(100, 10);
    QImage img = l.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 5), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(50, 5), QColor(127, 127, 127));
    // The step is taken over the width, 100, and the last visible column is 99, so the end colour
    // itself is not reached.
    EXPECT_EQ(img.pixelColor(99, 5), QColor(252, 252, 252));
}

TEST(OrvFrame, DefaultsClientRectAndBlackColour)
{
    TOrvFrame f;
    EXPECT_EQ(f.size(), QSize(185, 105));
    EXPECT_EQ(f.objectName(), QString());
    EXPECT_EQ(f.AdjustClientRect(), QRect(1, 1, 183, 103));
    f.SetBorderWidth(2);
    f.SetBevelInner(bvLowered);
    // Inset per side: border 2, outer bevel 1, inner bevel 1, so 4. That leaves 185 - 8 = 177 by
    // 105 - 8 = 97.
    EXPECT_EQ(f.AdjustClientRect(), QRect(4, 4, 177, 97));
    f.SetColor(0);
    // Colour 0 stands for the palette's button colour, not for black.
    EXPECT_EQ(f.PaintColor(), f.palette().color(QPalette::Button));
    f.SetColor(0x0000FF);
    EXPECT_EQ(f.PaintColor(), QColor(255, 0, 0));
}

TEST(SuperLightForm, InheritsHelpAndGetsTheNullPresenter)
{
    QWidget active;
    SetHelpContext(&active, 500);
    active.show();
    // The form takes its help context from the window active at creation, so this must come before
    // CreateForm().
    QApplication::setActiveWindow(&active);
    std::unique_ptr<TSuperOrvLightForm> f(CreateForm<TSuperOrvLightForm>());
    EXPECT_EQ(GetHelpContext(f.get()), 500);
    QString name = QStringLiteral("x");
    ASSERT_TRUE(f->Presenter());
    f->Presenter()->GetName(name);
    EXPECT_EQ(name, QString());
    EXPECT_NE(std::dynamic_pointer_cast<TNullFormPresenter>(f->Presenter()), nullptr);

    // The null presenter wraps the presenter event: the form's handler still runs.
    int calls = 0;
    TNotifyEvent wrapped;
    f->GetPresenterEvent(wrapped);
    f->SetPresenterEvent([&calls](TObject *) { ++calls; });
    f->DoPresenterEvent();
    EXPECT_EQ(calls, 1);
}

TEST(SuperLightForm, F1WalksUpToTheFirstControlWithHelp)
{
    std::unique_ptr<TSuperOrvLightForm> f(CreateForm<TSuperOrvLightForm>());
    auto *outer = new QWidget(f.get());
    auto *panel = new QWidget(outer);
    auto *label = new QLabel(panel);
    SetHelpContext(outer, 77);
    // 0 counts as no help, so the search from label passes panel and stops at outer.
    SetHelpContext(panel, 0);
    std::vector<TOrvHelpRequest> asked;
    SetOrvHelpHandler([&asked](const TOrvHelpRequest &r) { asked.push_back(r); });
    EXPECT_TRUE(f->ShowContextHelp(label));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Context, 77);
    // A keyword is enough to stop the search, so panel now answers before outer although its
    // context is still 0.
    SetHelpKeyword(panel, QStringLiteral("lists"));
    EXPECT_TRUE(f->ShowContextHelp(label));
    EXPECT_EQ(asked[1].Keyword, QStringLiteral("lists"));
    // The handler refers to the local asked, so it is removed before that goes out of scope.
    SetOrvHelpHandler(nullptr);
    QWidget lone;
    EXPECT_EQ(FindHelpControl(&lone), nullptr);
}

} // namespace test_runform_cpp
