// The moderation dialog on the message store: the waiting recipients
// listed unchecked, OK admitting the checked ones and rejecting the rest,
// the select and unselect buttons, Cancel changing nothing, a user
// without the moderation right refused.  Offscreen.
#include "orv_lib/messaging/ui/msgmoderation.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/store/msgdbw.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "tests/messaging/msgstore_fixture.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <functional>

namespace test_msgmoderation_cpp {

// Fixture that puts the dialog on a real message store: a moderator is signed in, and the
// messaging interface uses the default provider over the test's own access. A test adds a message,
// binds the worker to it, lets AdmitSeparately run the dialog and then reads the outcome from the
// database with states, not from the worker or the cache.
class MsgModeration : public msgstore_fixture::MsgStoreDb
{
protected:
    MsgModeration() : MsgStoreDb(QStringLiteral("msgmoderation")) {}
    void SetUp() override
    {
        MsgStoreDb::SetUp();
        KrnEnv().UserNameFields = QStringLiteral("NOM");
        // The dialog keeps its settings there.
        KrnEnv().UserProfilePath = docs.path() + QStringLiteral("/profile/");
        // The provider has to be set before the interface is handed over: std::move leaves i null,
        // so it cannot be used afterwards.
        auto i = std::make_unique<TMsgInterface>();
        i->Provider = std::make_unique<TMsgDefaultProvider>(&access);
        SetMsgInterface(std::move(i));
        // Each test starts as a moderator; the refusal test signs in again without the right.
        signIn(true);
    }
    void TearDown() override
    {
        // Released in the reverse of the order bind made them: the worker is bound to the cache,
        // the cache runs the request, and the request uses the access of the base fixture, which
        // is torn down last.
        worker.reset();
        message.reset();
        request.reset();
        MsgStoreDb::TearDown();
    }
    // The worker on the message as the sent folder shows it.
    void bind(int id)
    {
        request = std::make_unique<TDBRequest>();
        request->SetDBAccess(&access);
        LoadMsgRequest(request.get(), QStringLiteral("MSG_OUTBOX.INI"));
        // Narrows the outbox request to the one message; it must be in place before Open runs the
        // request.
        request->Where().Add()->SetText(QStringLiteral("MSG_MESSAGES.MSG_MESSAGES_ID = %1").arg(id));
        message = std::make_unique<TDBCache>();
        message->SetAccess(&access);
        message->SetRequest(request.get());
        message->Open();
        worker = std::make_unique<TMsgDbwMessage>();
        worker->Bind(message.get());
    }
    // User id: "new", "deleted", "waiting" or "read" of each receiving row.
    QStringList states(int id)
    {
        // The checks run in a fixed order and the first match wins: a row that is both read and
        // waiting is reported as "waiting". A user without a receiving row counts zero in all
        // three and so comes out as "new", just like an untouched row.
        QStringList out;
        for (int user = 1; user <= 4; ++user) {
            const QString where = QStringLiteral(" from MSG_RECEIVING where MESSAGES_ID = %1 and USER_ID = %2 ")
                                      .arg(id)
                                      .arg(user);
            const QString state =
                value(QStringLiteral("select count(*)") + where + QStringLiteral("and MODERATION_REQUIRED = 1"))
                    ? QStringLiteral("waiting")
                : value(QStringLiteral("select count(*)") + where + QStringLiteral("and DELETED = 1"))
                    ? QStringLiteral("deleted")
                : value(QStringLiteral("select count(*)") + where + QStringLiteral("and READED = 1"))
                    ? QStringLiteral("read")
                    : QStringLiteral("new");
            out << QString::number(user) + QLatin1Char(':') + state;
        }
        return out;
    }
    std::unique_ptr<TDBRequest> request;
    std::unique_ptr<TDBCache> message;
    std::unique_ptr<TMsgDbwMessage> worker;
};

// Looks through the application's top-level windows for a visible one of type T and gives nullptr
// if there is none. Hidden windows are passed over, so a dialog that was closed but still exists
// does not count as open.
template <class T = TMsgModerationSeparatelyForm>
T *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = dynamic_cast<T *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

TEST_F(MsgModeration, OkAdmitsTheCheckedRecipientsAndRejectsTheOthers)
{
    using Act = std::function<void(TMsgModerationSeparatelyForm *)>;
    // The returned action keeps its own copy of the names, because it runs later, from the timer,
    // when the parameter of this call is gone. It compares the item texts, so it does not depend
    // on the order of the list.
    const auto check = [](const QStringList &names) {
        return [names](TMsgModerationSeparatelyForm *f) {
            for (int i = 0; i < f->listUsers->count(); ++i)
                if (names.contains(f->listUsers->item(i)->text()))
                    f->listUsers->item(i)->setCheckState(Qt::Checked);
        };
    };
    // Each case is what is done in the dialog, the button that closes it, the result of
    // AdmitSeparately and the four states after. User 2 starts as read and saved, yet "all
    // selected" expects "2:new": admitting must also clear the read mark, or states would say
    // "2:read".
    const struct {
        const char *what;
        Act act;
        QPushButton *TMsgModerationSeparatelyForm::*button;
        bool result;
        QStringList after;
    } cases[] = {
        {"none checked", [](auto *) {}, &TMsgModerationSeparatelyForm::btOK, true,
         {"1:read", "2:deleted", "3:deleted", "4:deleted"}},
        {"one checked", check({QStringLiteral("Third")}), &TMsgModerationSeparatelyForm::btOK, true,
         {"1:read", "2:deleted", "3:new", "4:deleted"}},
        {"all selected", [](auto *f) { f->btSelectAll->click(); }, &TMsgModerationSeparatelyForm::btOK, true,
         {"1:read", "2:new", "3:new", "4:new"}},
        {"selected, then unselected",
         [](auto *f) {
             f->btSelectAll->click();
             f->btUnselectAll->click();
         },
         &TMsgModerationSeparatelyForm::btOK, true, {"1:read", "2:deleted", "3:deleted", "4:deleted"}},
        {"cancelled", check({QStringLiteral("Third")}), &TMsgModerationSeparatelyForm::btCancel, false,
         {"1:read", "2:waiting", "3:waiting", "4:waiting"}},
    };
    for (const auto &c : cases) {
        // The sender's own read row does not wait and is not listed.
        const int id = addMessage(QString::fromLatin1(c.what), 1,
                                  {TRecipient{1, 1}, TRecipient{2, 1, 1, 0, 1}, TRecipient{3, 0, 0, 0, 1},
                                   TRecipient{4, 0, 0, 0, 1}});
        bind(id);
        QStringList listed;
        bool checkedAtStart = false;
        // AdmitSeparately does not return until the dialog is closed, so the clicks are queued
        // beforehand and run inside the dialog's event loop. The locals captured by reference are
        // still alive then.
        QTimer::singleShot(0, [&] {
            TMsgModerationSeparatelyForm *f = openDialog();
            ASSERT_TRUE(f) << c.what;
            for (int i = 0; i < f->listUsers->count(); ++i) {
                listed << f->listUsers->item(i)->text();
                checkedAtStart = checkedAtStart || f->listUsers->item(i)->checkState() != Qt::Unchecked;
            }
            c.act(f);
            (f->*c.button)->click();
        });
        EXPECT_EQ(TMsgModerationSeparatelyForm::AdmitSeparately(worker.get()), c.result) << c.what;
        // The names are expected in alphabetical order, although the recipients were added as
        // Receiver, Third, Fourth (users 2, 3, 4). User 1, whose row does not wait, must be
        // missing.
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Fourth"), QStringLiteral("Receiver"), QStringLiteral("Third")}))
            << c.what;
        EXPECT_FALSE(checkedAtStart) << c.what;
        EXPECT_EQ(states(id), c.after) << c.what;
        EXPECT_EQ(openDialog(), nullptr) << c.what;
    }
}

// The refusal has to come before the moderation dialog: AdmitSeparately shows the rights error,
// returns false and leaves the waiting rows as they were.
TEST_F(MsgModeration, AUserWithoutTheModerationRightIsRefused)
{
    signIn(false);
    const int id = addMessage(QStringLiteral("waiting"), 1, {TRecipient{2, 0, 0, 0, 1}, TRecipient{3, 0, 0, 0, 1}});
    bind(id);
    bool refused = false, dialogShown = false;
    // Queued before the call for the same reason as above, but it polls for the error window for
    // up to 3 seconds. If none comes, both flags keep what was found and the checks below fail.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return openDialog<TfrmRTError>() != nullptr; }, 3000);
        // Looked up while the error window is still open, so that a moderation dialog standing
        // behind it would be noticed.
        dialogShown = openDialog() != nullptr;
        if (TfrmRTError *f = openDialog<TfrmRTError>()) {
            // The name of the right is compared too, so a refusal over some other right does not
            // pass.
            refused = f->RightName == QLatin1String("dskMsgModeration");
            f->btnOK->click();
        }
    });
    EXPECT_FALSE(TMsgModerationSeparatelyForm::AdmitSeparately(worker.get()));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(dialogShown);
    // Users 1 and 4 have no receiving row for this message, hence "new"; the two real recipients
    // still wait.
    EXPECT_EQ(states(id), (QStringList{"1:new", "2:waiting", "3:waiting", "4:new"}));
}

} // namespace test_msgmoderation_cpp
