// The timed question in window and silent mode, and the label layout
// helpers of the setup main form.
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/ui/labelfit.h"
#include "tools/vx_setup/ui/timedquery.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_timedquery_cpp {

class RecordingEvent : public IAppEvent
{
public:
    QStringList notes;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &Text) override { notes << Text; }
    void Notify(const QString &Text) override { notes << Text; }
};

QString u(const char *s) { return QString::fromUtf8(s); }

class TimedQuestion : public ::testing::Test
{
protected:
    void TearDown() override { TOrvAppComponentFactory::Instance().Reset(); }
};

TEST_F(TimedQuestion, AnswersYesByItselfAfterItsTime)
{
    InstallSetupHelperForms();
    EXPECT_EQ(ClassNameOf(std::unique_ptr<TTimedQueryForm>(CreateForm<TTimedQueryForm>()).get()),
              QStringLiteral("TTimedQueryForm"));
    std::unique_ptr<TTimedQueryForm> form(CreateForm<TTimedQueryForm>());
    EXPECT_EQ(form->TimeOut(), 5000);
    EXPECT_EQ(form->Timer->interval(), 55);
    EXPECT_DOUBLE_EQ(form->StepPerTick(), 55.0 * form->HandTravel() / 5000);
    EXPECT_EQ(form->size(), QSize(350, 120));
    EXPECT_TRUE(form->Yes->isDefault());

    form->SetTimeOut(400);
    form->QueryText->setText(QStringLiteral("Run the step now?"));
    bool sawHandMove = false, closeRefused = false;
    QTimer probe;
    probe.setInterval(150);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (form->HandPosition() > 0 && form->HandPosition() < form->HandTravel())
            sawHandMove = true;
        if (form->isVisible() && !closeRefused) {
            form->close(); // only Yes or No end it
            closeRefused = form->isVisible();
        }
    });
    probe.start();
    int yesClicks = 0; // the hand presses the button itself
    QObject::connect(form->Yes, &QPushButton::clicked, [&] { ++yesClicks; });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(form->ShowModal(), TTimedQueryForm::mrYes);
    EXPECT_GE(t.elapsed(), 400 + 220);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(sawHandMove);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(yesClicks, 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TimedQuestion, NoAnswersNoAtOnce)
{
    std::unique_ptr<TTimedQueryForm> form(CreateForm<TTimedQueryForm>());
    QTimer::singleShot(100, form->No, &QPushButton::click);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(form->ShowModal(), TTimedQueryForm::mrNo);
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(TimedQuestion, SilentModeGoesToTheSilentDialogWithYes)
{
    auto event = std::make_shared<RecordingEvent>();
    TOrvAppComponentFactory &f = TOrvAppComponentFactory::Instance();
    f.SetMode(AppModeSilent);
    f.SetAppEvent(event);
    f.SetDialog(std::make_shared<TAppDialogSilence>());
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(AskTimedQuestion(u("Обновить базу?")));
    EXPECT_LT(t.elapsed(), 1000);
    ASSERT_EQ(event->notes.size(), 1);
    EXPECT_TRUE(event->notes[0].startsWith(u("Dialog: message - Обновить базу?; defaultButton - ")));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST_F(TimedQuestion, Screenshot)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set ORV_SCREENSHOT_DIR to take the screenshot";
    std::unique_ptr<TTimedQueryForm> form(CreateForm<TTimedQueryForm>());
    form->QueryText->setText(u("Структура таблицы PATIENTS будет перестроена. Продолжить?"));
    QTimer::singleShot(2500, [&] {
        form->window()->grab().save(out + QStringLiteral("/timedquery.png"));
        form->No->click();
    });
    EXPECT_EQ(form->ShowModal(), TTimedQueryForm::mrNo);
}

TEST(LabelLayout, FitWrapShiftAndRestore)
{
    QWidget form;
    form.resize(200, 200);
    auto *label = new QLabel(&form);
    label->move(10, 10);
    auto *below = new QWidget(&form);
    below->setGeometry(10, 50, 100, 20);

    label->setText(QStringLiteral("short"));
    EXPECT_EQ(FitLabelWidth(label, &form, {below}), 0);
    EXPECT_EQ(below->y(), 50);

    TSavedPosition saved({below, label});
    label->setText(QStringLiteral("a long caption that cannot stand on one line of a narrow form at all"));
    const int grown = FitLabelWidth(label, &form, {below});
    EXPECT_GT(grown, 0);
    EXPECT_EQ(below->y(), 50 + grown);
    EXPECT_LE(label->x() + label->width(), form.width() - 10);
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()), QStringLiteral("a long caption that cannot stand on one line of a narrow form at all"));
    for (const QString &line : lines)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), form.width() - 20);

    saved.Restore();
    EXPECT_EQ(below->y(), 50);
    ShiftControlsDown({below, label}, 7);
    EXPECT_EQ(below->y(), 57);
    EXPECT_EQ(label->y(), 17);
}

} // namespace test_timedquery_cpp
