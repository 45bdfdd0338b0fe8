// Message dialogs: layout rules, answers by position, remembered choices,
// comment and check boxes, the interceptor and the emergency exit.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/msgdlg.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_msgdlg_cpp {

// Acts on the next message dialog that shows (polled from the event loop).
// Counts how many dialogs were shown.
struct DialogDriver {
    // Runs on over the whole test, so the expected counts below are cumulative.
    int shown = 0;
    std::function<void(TMessageDialog *)> action;

    // Has to be called before the blocking dialog call: the poll timer then fires inside the
    // dialog's own event loop. One call serves one dialog, so a further dialog needs a new one.
    void Arm(std::function<void(TMessageDialog *)> act)
    {
        action = std::move(act);
        poll();
    }
    void poll()
    {
        // A single shot that renews itself until a visible dialog turns up. Finding one ends the
        // chain, so the action runs once and a dialog opened later is not touched. The lambda
        // holds this, so the driver must live as long as a shot is pending.
        QTimer::singleShot(10, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<TMessageDialog *>(w);
                if (d && d->isVisible()) {
                    ++shown;
                    if (action)
                        action(d);
                    return;
                }
            }
            poll();
        });
    }
};

// Clicks the button at position i.
std::function<void(TMessageDialog *)> click(int i)
{
    // The index is not checked, so i must be below the number of buttons. The click ends the modal
    // loop, and the waiting call returns its answer.
    return [i](TMessageDialog *d) { d->Buttons[i]->click(); };
}

// GoogleTest builds a new fixture for each test, so folder, driver and dialog object start fresh.
// The hooks set in SetUp() outlive the fixture, which is why TearDown() takes them back.
struct MsgDlgTest : ::testing::Test {
    QTemporaryDir dir;
    DialogDriver driver;
    TorvAppDialog dlg;
    static void SetUpTestSuite() { InitOrvMessageDialogs(); }
    void SetUp() override
    {
        // The filer is a singleton; pointing it at a file in this test's own folder keeps a
        // remembered choice from answering a dialog in another test.
        TOrvMsgDlgUserChoiceParamFiler::Instance().SetConfig(std::make_shared<TMsgDlgUserChoiceParamFilerConfigXML>(
            dir.filePath(QStringLiteral("UserDialogs.cfg"))));
        // A fixed answer replaces the real keyboard state, so a Shift key held during the run
        // cannot bring back a remembered dialog.
        SetMessageDlgShiftState([] { return false; });
    }
    void TearDown() override
    {
        // The temporary folder goes away with the fixture, after this method, so the singleton
        // must let go of the file first.
        TOrvMsgDlgUserChoiceParamFiler::Instance().SetConfig(nullptr);
        SetMessageDlgShiftState(nullptr);
        SetConfigBoolReader(nullptr);
        // The interceptor test registers the address of a local object that is gone by now.
        SetMessageInterceptor(nullptr);
    }
};

TEST_F(MsgDlgTest, ButtonWidthsFollowCaptionsAndWidenTheBox)
{
    const QStringList wide{QStringLiteral("Сохранить все изменения и закрыть окно"),
                           QStringLiteral("Закрыть без сохранения изменений в документе"),
                           QStringLiteral("Вернуться к редактированию документа")};
    std::unique_ptr<TMessageDialog> d(
        CreateMessageDialogForm(QStringLiteral("Q"), mtConfirmation, wide, 0, false, false, QString(), false, nullptr));
    QFontMetrics fm(d->font());
    int total = 0;
    for (const QString &c : wide)
        total += MessageDlgButtonWidth(fm, c) + 4;
    // total counts a 4-pixel gap after each button, the last one included; the other 64 pixels are
    // a 32-pixel margin on each side.
    EXPECT_EQ(d->width(), total + 64);
    EXPECT_EQ(d->Buttons[0]->x(), 32);
    // Walks the row: the second button starts at 32 plus the first one's width plus 4. A 200-pixel
    // first button would put it at 236.
    int x = 32;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->Buttons[i]->width(), fm.horizontalAdvance(wide[i]) + 24);
        EXPECT_EQ(d->Buttons[i]->x(), x);
        EXPECT_EQ(d->Buttons[i]->text(), wide[i]);
        x += d->Buttons[i]->width() + 4;
    }
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Подтверждение"));

    // Narrow captions: 60-pixel buttons, the row centred in the standard box.
    std::unique_ptr<TMessageDialog> n(CreateMessageDialogForm(QStringLiteral("Q"), mtWarning,
                                                              {QStringLiteral("Ok"), QStringLiteral("No")}, 1, false,
                                                              false, QString(), false, nullptr));
    EXPECT_EQ(n->Buttons[0]->width(), 60);
    EXPECT_EQ(n->Buttons[1]->width(), 60);
    // 128 is two buttons of 60 with a gap of 4 behind each, so in a 400-pixel box the row would
    // start at 136.
    EXPECT_EQ(n->Buttons[0]->x(), (n->width() - 128) / 2);
    EXPECT_TRUE(n->Buttons[1]->isDefault());
    EXPECT_FALSE(n->Buttons[0]->isDefault());
    EXPECT_EQ(n->windowTitle(), QStringLiteral("Предупреждение"));
    // 60 is a lower limit, so even an empty caption gets a button of that width.
    EXPECT_EQ(MessageDlgButtonWidth(fm, QString()), 60);
}

TEST_F(MsgDlgTest, AnswersByPosition)
{
    const QStringList three{QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий")};
    driver.Arm(click(1));
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, three, 0, TNotifyEvent(), QString()), 1);
    driver.Arm(click(2));
    EXPECT_EQ(OrvMessageDlg(QStringLiteral("Q"), mtConfirmation, three, 0), 2); // through the factory

    driver.Arm(click(1));
    // With a button set the answer is the button's own result, not its position: mbNo stands at
    // index 1 and gives 7.
    EXPECT_EQ(dlg.MessageDlgBtns(QStringLiteral("Q"), mtConfirmation, {mbYes, mbNo}, 0, QString()), 7);
    driver.Arm([](TMessageDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
    // Leaving without a button gives 0 here but -1 for the caption list below, where 0 already
    // means the first button.
    EXPECT_EQ(dlg.MessageDlgBtns(QStringLiteral("Q"), mtConfirmation, {mbYes, mbNo}, 0, QString()), 0);
    driver.Arm([](TMessageDialog *d) { d->close(); });
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, three, 0, TNotifyEvent(), QString()), -1);

    // The caller's OnShow receives the dialog.
    bool isDialog = false;
    driver.Arm(click(0));
    dlg.MessageDlg(
        QStringLiteral("Q"), mtInformation, three, 0,
        [&isDialog](TObject *s) { isDialog = dynamic_cast<TMessageDialog *>(s) != nullptr; }, QString());
    EXPECT_TRUE(isDialog);
    EXPECT_EQ(driver.shown, 6);
}

TEST_F(MsgDlgTest, RememberedChoiceSkipsTheDialogUnlessShiftIsHeld)
{
    const QStringList yn{QStringLiteral("Да"), QStringLiteral("Нет")};
    // No key: no remember box, nothing stored.
    driver.Arm([](TMessageDialog *d) {
        EXPECT_EQ(d->RememberCheck, nullptr);
        d->Buttons[1]->click();
    });
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, yn, 0, TNotifyEvent(), QString()), 1);

    driver.Arm([](TMessageDialog *d) {
        ASSERT_NE(d->RememberCheck, nullptr);
        EXPECT_EQ(d->RememberCheck->text(),
                  QStringLiteral("Запомнить выбор и не показывать это окно в дальнейшем"));
        EXPECT_FALSE(d->RememberCheck->isChecked());
        EXPECT_EQ(d->RememberCheck->x(), 16);
        EXPECT_EQ(d->RememberCheck->y(), d->Buttons[0]->y() - 24);
        d->RememberCheck->click();
        d->Buttons[1]->click();
    });
    // The last argument is the key the choice is stored under; it becomes an element name in the
    // file, and the element holds the position, 1 for the second button.
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, yn, 0, TNotifyEvent(), QStringLiteral("delrow")), 1);
    EXPECT_EQ(driver.shown, 2);
    QFile f(dir.filePath(QStringLiteral("UserDialogs.cfg")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("<delrow>1</delrow>")));

    // Answered at once, no dialog.
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, yn, 0, TNotifyEvent(), QStringLiteral("delrow")), 1);
    // What is stored is a position, so it serves both kinds of call: 1 comes back as 1 for
    // captions and as mbNo's 7 for a button set.
    EXPECT_EQ(dlg.MessageDlgBtns(QStringLiteral("Q"), mtConfirmation, {mbYes, mbNo}, 0, QStringLiteral("delrow")), 7);
    EXPECT_EQ(driver.shown, 2);

    // With Shift: shown, the box checked; unchecking forgets the choice.
    SetMessageDlgShiftState([] { return true; });
    driver.Arm([](TMessageDialog *d) {
        EXPECT_TRUE(d->RememberCheck->isChecked());
        d->RememberCheck->click();
        d->Buttons[0]->click();
    });
    // Answering with the box unchecked drops the stored entry rather than storing 0; the next
    // call, without Shift, proves it by opening the dialog again.
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, yn, 0, TNotifyEvent(), QStringLiteral("delrow")), 0);
    SetMessageDlgShiftState([] { return false; });
    driver.Arm(click(0));
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("Q"), mtConfirmation, yn, 0, TNotifyEvent(), QStringLiteral("delrow")), 0);
    EXPECT_EQ(driver.shown, 4);
}

TEST_F(MsgDlgTest, CommentAndCheckLayout)
{
    QString comment = QStringLiteral("old");
    bool checked = false;
    driver.Arm([](TMessageDialog *d) {
        ASSERT_NE(d->Comment, nullptr);
        ASSERT_NE(d->Check, nullptr);
        EXPECT_EQ(d->Check->text(), QStringLiteral("Для всех"));
        EXPECT_EQ(d->CommentLabel->text(), QStringLiteral("Комментарий:"));
        // The other controls are placed upwards from the button row. With top at 200 the label
        // starts at 96, the 60-pixel field runs from 112 to 171 and the check box starts at 176.
        const int top = d->Buttons[0]->y();
        EXPECT_EQ(d->CommentLabel->geometry(), QRect(24, top - 24 - 80, d->width() - 48, d->CommentLabel->height()));
        EXPECT_EQ(d->Comment->geometry(), QRect(24, top - 24 - 64, d->width() - 48, 60));
        // The check box lies between the comment field and the buttons.
        EXPECT_EQ(d->Check->y(), top - 24);
        EXPECT_GE(d->Check->y(), d->Comment->geometry().bottom());
        EXPECT_EQ(d->Check->x(), d->Buttons[0]->x());
        EXPECT_EQ(d->Check->x() + d->Check->width(), d->width() - 4);
        d->Comment->setPlainText(QStringLiteral("note"));
        d->Check->setChecked(true);
        d->Buttons[0]->click();
    });
    EXPECT_EQ(dlg.MessageDlgComment(QStringLiteral("Q"), mtInformation, {QStringLiteral("Ok")}, 0, true, true, comment,
                                    checked),
              0);
    EXPECT_EQ(comment, QStringLiteral("note"));
    EXPECT_TRUE(checked);

    // The check operations report the box only for an answer.
    driver.Arm([](TMessageDialog *d) {
        d->Check->setChecked(true);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.MessageDlgBtnsCheck(QStringLiteral("Q"), mtWarning, {mbOK, mbCancel}, 0, checked,
                                      QStringLiteral("Больше не спрашивать"), true),
              0);
    // checked was true on entry and the box was ticked, yet Escape leaves false, so a caller reads
    // no tick from a dismissed dialog.
    EXPECT_FALSE(checked);
    driver.Arm([](TMessageDialog *d) {
        EXPECT_EQ(d->Check->text(), QStringLiteral("Больше не спрашивать"));
        // checked holds false here, so the tick comes from the last argument, not from the
        // variable.
        EXPECT_TRUE(d->Check->isChecked());
        d->Buttons[1]->click();
    });
    EXPECT_EQ(dlg.MessageDlgBtnsCheck(QStringLiteral("Q"), mtWarning, {mbOK, mbCancel}, 0, checked,
                                      QStringLiteral("Больше не спрашивать"), true),
              2);
    EXPECT_TRUE(checked);
}

TEST_F(MsgDlgTest, InterceptorAnswersWithoutADialog)
{
    TMessageInterceptor i;
    QString seen;
    // The handler fills two answers and the call picks one: MessageDlg() returns result, here 2,
    // and MessageDlgBtns() returns extra, here 6.
    i.Handler = [&seen](TMessageInterceptor *, const QString &msg, unsigned char, int &extra, int &result) {
        seen = msg;
        extra = 6;
        result = 2;
    };
    SetMessageInterceptor(&i);
    EXPECT_EQ(dlg.MessageDlg(QStringLiteral("M"), mtError, {QStringLiteral("a")}, 0, TNotifyEvent(), QString()), 2);
    EXPECT_EQ(dlg.MessageDlgBtns(QStringLiteral("B"), mtError, {mbYes, mbNo}, 0, QString()), 6);
    OrvShowMessage(QStringLiteral("S"), mtError);
    EXPECT_EQ(seen, QStringLiteral("S"));
    EXPECT_EQ(driver.shown, 0);
}

TEST_F(MsgDlgTest, EmergencyExitButtonFollowsTheUserSwitch)
{
    std::unique_ptr<TMessageDialog> off(CreateMessageDialogForm(QStringLiteral("Q"), mtError, {QStringLiteral("Ok")},
                                                                0, false, false, QString(), false, nullptr));
    EXPECT_EQ(off->EmergencyButton, nullptr);
    // The button is decided while the form is built, so the reader must be in place before the
    // second dialog is created.
    SetConfigBoolReader([](const QString &p) { return p == QLatin1String("User\\EmergencyExit"); });
    std::unique_ptr<TMessageDialog> on(CreateMessageDialogForm(QStringLiteral("Q"), mtError, {QStringLiteral("Ok")},
                                                               0, false, false, QString(), false, nullptr));
    ASSERT_NE(on->EmergencyButton, nullptr);
    EXPECT_EQ(on->EmergencyButton->x(), 10);
    EXPECT_EQ(on->EmergencyButton->y(), on->Buttons[0]->y());
    EXPECT_EQ(on->EmergencyButton->toolTip(), QStringLiteral("Аварийный выход"));
}

TEST_F(MsgDlgTest, StandardCaptionsComeFromTheDialogTexts)
{
    EXPECT_EQ(BuildCustomBtnNames({mbYes, mbNo, mbOK, mbCancel, mbHelp}),
              (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Ok"), QStringLiteral("Отмена"),
                           QStringLiteral("Помощь")}));
    // Puts a whole key=value line at index 4. The caption is looked up anew at the next call, so
    // the change shows at once.
    TfMessageDlgForm::Instance()->LC1->Consts()->Put(4, QStringLiteral("10=Oui"));
    EXPECT_EQ(GetMsgDlgButtonCaption(mbYes), QStringLiteral("Oui"));
    // The texts belong to a shared instance, so the Russian caption must be put back for the tests
    // that follow.
    TfMessageDlgForm::Instance()->LC1->Consts()->Put(4, QStringLiteral("10=Да"));
}

} // namespace test_msgdlg_cpp

namespace test_msgdlg_cpp {

// A box with the caller's title keeps the buttons' answers of the standard
// buttons; without a title the dialog type's shows.
TEST_F(MsgDlgTest, CallersTitleReplacesTheTypesTitle)
{
    // OrvMessageBox() takes its dialog from the factory, so one is registered here and removed at
    // the end.
    TOrvAppComponentFactory::Instance().SetDialog(std::make_shared<TorvAppDialog>());
    QString title;
    driver.Arm([&title](TMessageDialog *d) {
        title = d->windowTitle();
        d->Buttons[0]->click();
    });
    // Button 1 is the default but button 0 is clicked, so the answer has to follow the click.
    EXPECT_EQ(OrvMessageBox(QStringLiteral("Import?"), QStringLiteral("Импорт"), mtConfirmation, {mbYes, mbNo}, 1),
              MsgDlgBtnModalResult(mbYes));
    EXPECT_EQ(title, QStringLiteral("Импорт"));
    driver.Arm([&title](TMessageDialog *d) {
        title = d->windowTitle();
        d->Buttons[1]->click();
    });
    EXPECT_EQ(OrvMessageBox(QStringLiteral("Import?"), QString(), mtConfirmation, {mbYes, mbNo}, 1),
              MsgDlgBtnModalResult(mbNo));
    EXPECT_EQ(title, QStringLiteral("Подтверждение"));
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
}

} // namespace test_msgdlg_cpp
