// The application component factory: default handlers, replacement
// through the setter interfaces, run modes and the dialog routines.
#include "orv_lib/common/app/appfactory.h"

#include <gtest/gtest.h>

namespace test_appfactory_cpp {

// Records what reaches the event sink.
class RecordingEvent : public IAppEvent
{
public:
    // Separate lists, so a test can tell which of the three calls delivered a text.
    QStringList errors, logs, notes;
    void ShowError(const std::exception &E) override { errors << QString::fromUtf8(E.what()); }
    void WriteLog(const QString &Text) override { logs << Text; }
    void Notify(const QString &Text) override { notes << Text; }
};

// A dialog handler that answers a fixed position and records the message.
class ScriptedDialog : public IAppDialog
{
public:
    // Position of the button to press, counted from 0.
    int answer = 0;
    QStringList messages;
    int Show(TAppDialogRequest &r) override
    {
        switch (r.Kind) {
        case TAppDialogRequest::dkCaptions: messages << r.Msg; return answer;
        // Button sets are answered with a modal result, not a position: answer 0 with [mbYes,
        // mbNo] returns 6, while the captions case above returns 0.
        case TAppDialogRequest::dkButtons: messages << r.Msg; return MsgDlgBtnToModalResult(r.Buttons, answer);
        // The message is not recorded here; no test in these cases sends a check box request to
        // this handler.
        case TAppDialogRequest::dkButtonsCheck: return 0;
        default: return -1;
        }
    }
};

class FactoryTest : public ::testing::Test
{
protected:
    // The factory is one object shared by all tests, so each one starts from the reset state
    // whatever ran before it.
    void SetUp() override { TOrvAppComponentFactory::Instance().Reset(); }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().Reset();
        TOrvAppComponentFactory::SetWindowDialogCreator(nullptr);
        // The hook set by the event sink test captures a local list by reference. Left in place,
        // it would write to a destroyed object when a later test shows an error.
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
    }
};

} // namespace test_appfactory_cpp

using test_appfactory_cpp::FactoryTest;

TEST_F(FactoryTest, DefaultsAreCreatedOnFirstUseAndComeBackAfterEmptySet)
{
    auto &f = TOrvAppComponentFactory::Instance();
    EXPECT_EQ(&f, &TOrvAppComponentFactory::Instance());
    EXPECT_EQ(f.GetMode(), AppModeWindow);
    // The indicator has no default object, unlike the dialog and the event sink below; it stays
    // null until one is set.
    EXPECT_EQ(f.GetIndicator(), nullptr);
    EXPECT_EQ(GetAppIndicator(), nullptr);

    IAppDialogPtr d1 = f.GetDialog();
    ASSERT_NE(dynamic_cast<TorvAppDialogDefault *>(d1.get()), nullptr);
    EXPECT_EQ(f.GetDialog(), d1); // kept
    ASSERT_NE(dynamic_cast<TAppEventEmpty *>(f.GetAppEvent().get()), nullptr);

    // An empty set means "back to the default", not "no handler".
    f.SetDialog(nullptr);
    // d1 still keeps the first handler alive, so the new one cannot reuse its address and the
    // inequality really proves a second object.
    IAppDialogPtr d2 = f.GetDialog();
    ASSERT_NE(d2, nullptr);
    EXPECT_NE(d2, d1); // a new default one
}

TEST_F(FactoryTest, SettersAreFoundByTheirIdentifiers)
{
    auto &f = TOrvAppComponentFactory::Instance();
    auto *mode = QueryInterface<IAppModeSetup>(&f);
    auto *ev = QueryInterface<IAppEventSetup>(&f);
    auto *dlg = QueryInterface<IAppDialogSetup>(&f);
    auto *ind = QueryInterface<IAppIndicatorSetup>(&f);
    // ASSERT ends the test here if an interface is not found, before the null pointer would be
    // used below.
    ASSERT_TRUE(mode && ev && dlg && ind);
    // An identifier that belongs to none of the setters has to be refused, or the lookups above
    // would prove little.
    EXPECT_FALSE(f.Supports(QUuid(QStringLiteral("{00000000-0000-0000-0000-000000000001}"))));

    mode->SetMode(AppModeSilent);
    EXPECT_TRUE(f.IsMode(AppModeSilent));
    auto sink = std::make_shared<test_appfactory_cpp::RecordingEvent>();
    ev->SetAppEvent(sink);
    EXPECT_EQ(f.GetAppEvent(), sink);
    auto handler = std::make_shared<test_appfactory_cpp::ScriptedDialog>();
    dlg->SetDialog(handler);
    EXPECT_EQ(f.GetDialog(), handler);

    // Reset: mode 0 and the handlers released.
    f.Reset();
    EXPECT_TRUE(f.IsMode(AppModeWindow));
    // A count of 1 leaves just the local variable: the factory gave up its reference, and the
    // temporary copies from the comparisons above are gone.
    EXPECT_EQ(sink.use_count(), 1);
    EXPECT_EQ(handler.use_count(), 1);
}

TEST_F(FactoryTest, DialogRoutinesGoThroughTheInstalledHandler)
{
    auto handler = std::make_shared<test_appfactory_cpp::ScriptedDialog>();
    handler->answer = 1;
    TOrvAppComponentFactory::Instance().SetDialog(handler);
    // The captions form returns the position unchanged, so 1 means "B".
    EXPECT_EQ(OrvMessageDlg(QStringLiteral("Continue?"), mtConfirmation, {QStringLiteral("A"), QStringLiteral("B")},
                            0),
              1);
    // [mbYes, mbNo] answered by the second button gives 7.
    EXPECT_EQ(OrvMessageDlgBtns(QStringLiteral("Save?"), mtConfirmation, {mbYes, mbNo}, 0), 7);
    EXPECT_EQ(handler->messages, QStringList({QStringLiteral("Continue?"), QStringLiteral("Save?")}));
}

TEST_F(FactoryTest, DefaultDialogUsesWindowHandlerOrAnswersClosed)
{
    auto sink = std::make_shared<test_appfactory_cpp::RecordingEvent>();
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    // No window layer: answered as closed, the message goes to Notify.
    bool checked = true;
    // Closed must be -1 here, because 0 would mean the first button. The two calls after it return
    // modal results, where mbOK would give 1, so 0 can tell closed from pressed.
    EXPECT_EQ(OrvMessageDlg(QStringLiteral("Q1"), mtWarning, {QStringLiteral("Ok")}, 0), -1);
    EXPECT_EQ(OrvMessageDlgBtns(QStringLiteral("Q2"), mtWarning, {mbOK}, 0), 0);
    EXPECT_EQ(TOrvAppComponentFactory::Instance().GetDialog()->MessageDlgBtnsCheck(
                  QStringLiteral("Q3"), mtWarning, {mbOK}, 0, checked, QString(), true),
              0);
    // The variable started as true, so false shows that the call wrote to it.
    EXPECT_FALSE(checked);
    EXPECT_EQ(sink->notes, QStringList({QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3")}));

    // With the window layer's creator registered, a new default handler
    // hands dialogs to it.
    auto window = std::make_shared<test_appfactory_cpp::ScriptedDialog>();
    window->answer = 0;
    // The lambda holds its own reference to the handler and returns the same object on each call,
    // so the recorded messages can be checked through window.
    TOrvAppComponentFactory::SetWindowDialogCreator([window] { return window; });
    // Drops the default handler created by the calls above, which GetDialog would otherwise go on
    // returning.
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
    // Answer 0 picks mbYes, whose modal result is 6.
    EXPECT_EQ(OrvMessageDlgBtns(QStringLiteral("Q4"), mtConfirmation, {mbYes, mbNo}, 0), 6);
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("Q4")});
}

TEST_F(FactoryTest, DefaultEventSinkShowsErrorsAsPlainMessages)
{
    QStringList shown;
    // Text and type number are joined with "/", so a single comparison checks both.
    TOrvAppComponentFactory::SetShowMessageHook(
        [&](const QString &msg, TMsgDlgType type) { shown << msg + QStringLiteral("/") + QString::number(type); });
    auto ev = TOrvAppComponentFactory::Instance().GetAppEvent();
    ev->ShowError(Exception(QStringLiteral("Нет связи")));
    // Neither this call nor the next may reach the hook: the expected list has the error as its
    // one entry.
    ev->WriteLog(QStringLiteral("dropped"));
    ev->Notify(QStringLiteral("dropped"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Нет связи/0")});
}

TEST(MsgDlgButtons, ModalResultsAndCaptions)
{
    const TMsgDlgButtons all = {mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};
    // results[i] belongs to all[i], so the two lists must keep the same order and length. mbHelp
    // at position 10 has the result 0, the same value as a position out of range.
    const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(MsgDlgBtnToModalResult(all, i), results[i]) << i;
    // -1 and 11 lie just outside the valid positions 0 to 10.
    EXPECT_EQ(MsgDlgBtnToModalResult(all, -1), 0);
    EXPECT_EQ(MsgDlgBtnToModalResult(all, 11), 0);

    EXPECT_EQ(BuildCustomBtnNames({mbYes, mbCancel, mbYesToAll}),
              QStringList({QStringLiteral("Да"), QStringLiteral("Отмена"), QStringLiteral("Да для всех")}));
    try {
        // A try block is used because the message text is compared as well. If nothing is thrown,
        // FAIL() records the failure and leaves the test at once.
        GetMsgDlgButtonCaption(11);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("OrvMessageDlg: unknown TMsgDlgBtn type [11]"));
    }
    // Translated captions come from the registered source.
    SetMsgDlgCaptionSource([](int n, const QString &def) {
        // Number 10 is the request made for mbYes, as the check below shows. Other numbers hand
        // back def, so mbNo keeps its built-in caption.
        return n == 10 ? QStringLiteral("Oui") : def;
    });
    EXPECT_EQ(GetMsgDlgButtonCaption(mbYes), QStringLiteral("Oui"));
    EXPECT_EQ(GetMsgDlgButtonCaption(mbNo), QStringLiteral("Нет"));
    // The source outlives the test, and there is no fixture here to clear it; other tests would
    // otherwise get the replaced caption.
    SetMsgDlgCaptionSource(nullptr);
}

TEST(FactoryLifetime, UseAfterFinalizationFailsTheAssertion)
{
    // In a child process, so the factory stays usable here.
    EXPECT_EXIT(
        {
            TOrvAppComponentFactory::Instance();
            FinalizeAppComponentFactory();
            try {
                // Expected to throw. If it returns, control falls through to exit code 1 and the
                // test fails.
                TOrvAppComponentFactory::Instance();
            } catch (const EAssertionFailed &e) {
                // Code 3 is reached only with this exact message, so an assertion with another
                // text also ends in code 1. _Exit ends the child without running static
                // destructors.
                if (e.Message() == QStringLiteral("TOrvAppComponentFactory.Instance was destroyed"))
                    std::_Exit(3);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(3), "");
}
