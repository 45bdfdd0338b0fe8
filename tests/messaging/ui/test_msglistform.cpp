// The message list: marking read and saved on the user's receiving rows
// (the first reading time kept, "YouAreNotReceiver" for a message the user
// did not receive), the questions and the work of a deletion per folder,
// the position after a deletion, the row colours, rejecting with an answer
// and the messaging interface's bridges to the open list.  Offscreen.
#include "tests/messaging/ui/msglist_fixture.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/grid/gridcolor.h"

#include <QtTest/QTest>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

namespace test_msglistform_cpp {

using msglist_fixture::fInbox;
using msglist_fixture::fSaved;
using msglist_fixture::fSent;

class MsgList : public msglist_fixture::MsgListDb
{
protected:
    using R = TRecipient;
    QString readTime(int id)
    {
        return access
            .SelectValue(QStringLiteral("select convert(varchar(19), READ_DATE_TIME, 120) from MSG_RECEIVING where "
                                        "MESSAGES_ID = %1 and USER_ID = 2")
                             .arg(id))
            .toString();
    }
};

TEST_F(MsgList, MarkingReadInTheSentFolderStopsAtAMessageTheUserDidNotReceive)
{
    // Sent by the user: the first went to the user as well, the second not.
    const int own = addMessage(QStringLiteral("to me too"), 2, {R{2}, R{3}});
    const int other = addMessage(QStringLiteral("to the third"), 2, {R{3}});
    const int after = addMessage(QStringLiteral("to me again"), 2, {R{2}});
    open();
    folder(fSent);
    at(own);
    for (int id : {own, other, after})
        mark(id);
    try {
        list->ToggleReadActionExecute();
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("YouAreNotReceiver")));
    }
    // The row before stays changed, the one after is not reached.
    EXPECT_EQ(row(own), QStringLiteral("R"));
    EXPECT_EQ(row(other, 3), QString());
    EXPECT_EQ(row(after), QString());
    EXPECT_EQ(list->CurrentMessageId(), own);
}

TEST_F(MsgList, TogglingSavedAndMarkingReadKeepTheFirstReadingTime)
{
    const struct {
        msglist_fixture::TFolder folder;
        int saved;
        const char *readTime; // empty: unread
        void (TMsgListForm::*command)();
        const char *after;
        bool timeKept;
    } cases[] = {
        {fInbox, 0, "", &TMsgListForm::ToggleSavedActionExecute, "RS", false},
        {fInbox, 0, "2024-03-01 08:30:00", &TMsgListForm::ToggleSavedActionExecute, "RS", true},
        {fSaved, 1, "", &TMsgListForm::ToggleSavedActionExecute, "R", false},
        {fSaved, 1, "2024-03-01 08:30:00", &TMsgListForm::ToggleSavedActionExecute, "R", true},
        {fInbox, 0, "", &TMsgListForm::ToggleReadActionExecute, "R", false},
        {fInbox, 0, "2024-03-01 08:30:00", &TMsgListForm::ToggleReadActionExecute, "R", true},
    };
    for (const auto &c : cases) {
        const bool read = *c.readTime != 0;
        const int id = addMessage(QStringLiteral("m%1").arg(nextMessage_), 1,
                                  {R{2, read ? 1 : 0, c.saved, 0, 0, 0, QLatin1String(c.readTime)}});
        open();
        folder(c.folder);
        // The saved button says what it would do here.
        EXPECT_EQ(list->ToggleSavedAction->toolTip(),
                  GetMsgLc()->ActionCaptions->GetConstByName(
                      QLatin1String(c.folder == fSaved ? "RemoveFromSaved" : "MoveToSaved")));
        at(id);
        (list.get()->*c.command)();
        EXPECT_EQ(row(id), QLatin1String(c.after)) << id;
        if (c.timeKept)
            EXPECT_EQ(readTime(id), QLatin1String(c.readTime)) << id;
        else
            EXPECT_FALSE(readTime(id).isEmpty()) << id;
        // The list's row was read again.
        EXPECT_TRUE(list->Cache()->FieldByName(QStringLiteral("Readed"))->AsBoolean()) << id;
        list.reset();
    }
}

TEST_F(MsgList, DeletionAsksPerFolderAndWorksOnTheRightRows)
{
    signIn(true);
    const struct {
        msglist_fixture::TFolder folder;
        int moderation;
        bool yes;
        const char *question; // empty: none
        const char *mine;     // the user's receiving row after
        bool messageLeft;     // the sender's flag DELETED still off
    } cases[] = {
        {fInbox, 0, true, "ConfirmDelete", "RD", true},
        {fInbox, 0, false, "ConfirmDelete", "", true},
        // Waiting for moderation: rejected at once.
        {fInbox, 1, false, "", "D", true},
        {fSent, 0, true, "ConfirmFullDelete", "", false},
        {fSent, 0, false, "ConfirmFullDelete", "", true},
    };
    for (const auto &c : cases) {
        // From the user to the user and to the third, who read it (so the
        // sent message is not purged).
        const int sender = c.folder == fSent ? 2 : 1;
        const int id = addMessage(QStringLiteral("m%1").arg(nextMessage_), sender,
                                  {R{2, 0, 0, 0, c.moderation}, R{3, 1}});
        open();
        folder(c.folder);
        at(id);
        dialog->messages.clear();
        dialog->yes = c.yes;
        list->tbDeleteClick();
        if (*c.question)
            EXPECT_EQ(dialog->messages, QStringList{GetMsgLc()->LcCommon->GetConstByName(QLatin1String(c.question))})
                << id;
        else
            EXPECT_TRUE(dialog->messages.isEmpty()) << id;
        EXPECT_EQ(row(id), QLatin1String(c.mine)) << id;
        EXPECT_EQ(access.SelectValue(QStringLiteral("select DELETED from MSG_MESSAGES where MSG_MESSAGES_ID = %1").arg(id))
                          .toInt() == 0,
                  c.messageLeft)
            << id;
        list.reset();
    }
}

TEST_F(MsgList, AfterADeletionTheListStandsOnTheMessageThatFollowed)
{
    const struct {
        int current;
        QList<int> marked;
        QStringList after;
    } cases[] = {
        // The one that followed.
        {2, {}, {"m1", "[m3]", "m4", "m5"}},
        // It went as well: the first unmarked one after.
        {2, {2, 3}, {"m1", "[m4]", "m5"}},
        // Nothing unmarked after it: the first row.
        {4, {4, 5}, {"[m1]", "m2", "m3"}},
        // The last one: the first row.
        {5, {}, {"[m1]", "m2", "m3", "m4"}},
    };
    for (const auto &c : cases) {
        // m1..m5 in the inbox, new ones each time: the list's row order is
        // theirs.
        access.ExecSQL(QStringLiteral("delete MSG_RECEIVING delete MSG_MESSAGES"));
        QList<int> ids;
        for (int i = 1; i <= 5; ++i)
            ids << addMessage(QStringLiteral("m%1").arg(i), 1, {R{2}});
        open();
        folder(fInbox);
        ASSERT_EQ(rows().size(), 5);
        at(ids[c.current - 1]);
        for (int m : c.marked)
            mark(ids[m - 1]);
        dialog->messages.clear();
        list->tbDeleteClick();
        EXPECT_EQ(rows(), c.after) << c.current;
        // One question: the list's own for several rows, else the message's.
        EXPECT_EQ(dialog->messages.size(), 1) << c.current;
        EXPECT_EQ(list->Grid->GetMarkCount(), 0);
        list.reset();
    }
}

TEST_F(MsgList, RowColoursByModerationReadingAndPriority)
{
    signIn(true);
    const TColor font = clWindowText, back = clWindow;
    const TColor moderation = 0x00112233;
    TCfgNode *colour = MsgCommonConfig()->GetNode(QStringLiteral("ColorMsgToModeration"));
    colour->SetAsInteger(int(moderation));
    colour->Apply(true);
    const struct {
        int moderation, read, priority;
        bool selected;
        TColor font, back;
    } cases[] = {
        {0, 1, 0, false, font, back},
        {0, 0, 0, false, TMsgListForm::HotLightColor, clInfoBk},
        {0, 0, 1, false, TMsgListForm::HotLightColor, TMsgListForm::PriorityColor},
        {0, 1, 2, false, font, TMsgListForm::PriorityColor},
        {0, 0, 1, true, font, back},
        {1, 0, 1, false, font, moderation},
        {1, 1, 0, true, font, moderation},
    };
    QList<int> ids;
    for (const auto &c : cases) {
        ids << addMessage(QStringLiteral("m%1").arg(nextMessage_), 1, {R{2, c.read, 0, 0, c.moderation}});
        access.ExecSQL(QStringLiteral("update MSG_MESSAGES set PRIORITY = %1 where MSG_MESSAGES_ID = %2")
                           .arg(c.priority)
                           .arg(ids.last()));
    }
    open();
    folder(fInbox);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto &c = cases[i];
        at(ids[i]);
        TColor f = font, b = back;
        QString text = QStringLiteral("x");
        list->Grid->OnGetCellParams(list->Grid, QStringLiteral("SUBJECT"), f, b, text, c.selected);
        EXPECT_EQ(f, c.font) << i;
        EXPECT_EQ(b, c.back) << i;
        EXPECT_EQ(text, QStringLiteral("x"));
    }
}

TEST_F(MsgList, RejectingWithAnAnswerRejectsOnlyAfterAModalReplyClosedWithOk)
{
    signIn(true);
    const struct {
        bool modal, ok;
        const char *after;
    } cases[] = {
        {false, true, "M"},
        {true, false, "M"},
        {true, true, "D"},
    };
    for (const auto &c : cases) {
        // To the third, waiting for the moderator (the user).
        const int id = addMessage(QStringLiteral("m%1").arg(nextMessage_), 1, {R{3, 0, 0, 0, 1}, R{4}});
        provider->Modal = c.modal;
        closeWithOk = c.ok;
        log = {};
        open();
        folder(fInbox);
        at(id);
        ASSERT_TRUE(list->IsModerationRow());
        EXPECT_TRUE(list->RejectWithAnswerAction->isEnabled());
        list->RejectWithAnswerActionExecute();
        EXPECT_EQ(log.Shown, 1) << c.modal << c.ok;
        EXPECT_TRUE(log.ToRejected);
        EXPECT_EQ(log.Subject, QStringLiteral("Re: m%1").arg(id));
        EXPECT_EQ(row(id, 3), QLatin1String(c.after)) << c.modal << c.ok;
        list.reset();
    }
    // Not a moderation row: the actions are off.
    const int plain = addMessage(QStringLiteral("plain"), 1, {R{2}});
    open();
    folder(fInbox);
    at(plain);
    list->UpdateControls();
    EXPECT_FALSE(list->AdmitAllAction->isEnabled());
    EXPECT_FALSE(list->RejectAction->isEnabled());
}

TEST_F(MsgList, TheViewKeepsItsHeightAndModerationShowsOnlyWhenOffered)
{
    addMessage(QStringLiteral("one"), 1, {R{2}});
    for (const bool moderator : {false, true}) {
        signIn(moderator);
        open();
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        EXPECT_EQ(list->ModerationBtn->isVisible(), moderator);
        EXPECT_EQ(list->MsgPanel->height(),
                  moderator ? 170 : TMsgListForm::DefaultBodyHeight);
        const int total = list->MsgSplitter->height();
        list->MsgSplitter->setSizes({total - 170, 170});
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->MsgPanel->height() == 170; }, 3000));
        list.reset();
    }
}

TEST_F(MsgList, TheInterfaceReachesTheOpenList)
{
    const int id = addMessage(QStringLiteral("news"), 1, {R{2}});
    TMsgInterface *intf = GetMsgInterface();
    EXPECT_EQ(intf->FindMessageList(), nullptr);
    intf->RefreshListRow(id); // no list: nothing
    intf->OpenMessageList();
    list.reset(static_cast<TMsgListForm *>(intf->FindMessageList()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QString::fromUtf8("Список сообщений"));
    EXPECT_TRUE(list->isVisible());
    folder(fInbox);
    at(id);
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set READED = 1 where MESSAGES_ID = %1").arg(id));
    EXPECT_FALSE(list->IsRead());
    intf->RefreshListRow(id);
    EXPECT_TRUE(list->IsRead());
    intf->RememberListPosition();
    EXPECT_EQ(list->NoteCurrent, id);
    list.reset();
    EXPECT_EQ(intf->FindMessageList(), nullptr);
}

} // namespace test_msglistform_cpp
