// The poll on the stand-in's message store: announcing new messages once
// (and again after a reminder), the settings that choose sound, blinking
// and popup, the indicator's hint and error state, the newest-message
// window's entries and the emergency loop, with fakes for the windows.
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "tests/messaging/msgstore_fixture.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>

namespace test_msgpoll_cpp {

class TFakeIndicator : public TMsgTrayIndicator
{
public:
    void SetBlinking(bool Value) override { Blinking = Value; }
    void SetError(bool Value) override { Error = Value; }
    bool IsBlinking() const override { return Blinking; }
    bool Blinking = false, Error = false;
};

const QString DefHint = QStringLiteral("Список сообщений");

class MsgPolling : public msgstore_fixture::MsgStoreDb
{
protected:
    void SetUp() override
    {
        MsgStoreDb::SetUp();
        signIn(false);
        initSettings();
        RegisterMsgConfig();
        setting("ShowMsgSmallIcon", "1");
        setting("TimerEnabled", "1");
        settings(1, 1, 1);
        SetMsgTrayIndicatorFactory([this]() -> TMsgTrayIndicator * { return &indicator; });
        TMsgPollWindows w;
        w.AddNewest = [this](int id, const QString &text, TDateTime, quint8 priority) {
            if (!entries.contains(id))
                entries << id;
            texts << text;
            priorities << priority;
        };
        w.ShowNewest = [this] { ++popups; };
        w.Beep = [this] { ++beeps; };
        w.FlashTaskbar = [this] { ++flashes; };
        w.PlaceIndicator = [this](TMsgTrayIndicator *i) {
            EXPECT_EQ(i, &indicator);
            ++placed;
        };
        w.ShowEmergencyAlert = [this](int count) {
            alerts << count;
            EXPECT_FALSE(GetMsgInterface()->PollTimer->isActive());
        };
        w.OpenEmergencyMessage = [this](int id, TMsgFolder *folder) {
            EXPECT_EQ(folder, GetMsgInterface()->Folders.first());
            opened << id;
            if (editorMarksRead)
                access.ExecSQL(
                    QStringLiteral("update MSG_RECEIVING set READED = 1 where USER_ID = 2 and MESSAGES_ID = %1").arg(id));
        };
        SetMsgPollWindows(w);
        MsgInitDefault(&access);
    }
    void TearDown() override
    {
        db->SetBatchTrace(nullptr);
        db->ClearInjectedErrors();
        MsgDone();
        SetMsgPollWindows({});
        SetMsgTrayIndicatorFactory(nullptr);
        freeSettings();
        MsgStoreDb::TearDown();
    }
    void setting(const char *key, const QString &value)
    {
        TCfgNode *node = MsgUserConfig()->GetNode(QLatin1String(key));
        node->SetAsString(value);
        node->Apply(true);
    }
    void settings(int beep, int blink, int popup)
    {
        setting("Beep", QString::number(beep));
        setting("BlinkSmallIcon", QString::number(blink));
        setting("Popup", QString::number(popup));
    }
    int message(const QString &subject, int priority, const QString &created = QString())
    {
        const int id = addMessage(subject, 1, {TRecipient{2}}, 0, 0, QString(), created);
        access.ExecSQL(QStringLiteral("update MSG_MESSAGES set PRIORITY = %1 where MSG_MESSAGES_ID = %2").arg(priority).arg(id));
        return id;
    }
    void poll() { GetMsgInterface()->PollMessages(); }
    TFakeIndicator indicator;
    QList<int> entries, alerts, opened;
    QStringList texts;
    QList<int> priorities;
    int popups = 0, beeps = 0, flashes = 0, placed = 0;
    bool editorMarksRead = true;
};

TEST_F(MsgPolling, TheTimerPollsAndAMessageIsAnnouncedOnceUntilReminded)
{
    const int id = message(QStringLiteral("hello"), 0, QStringLiteral("20240305 14:07:00"));
    // The poll timer of the set-up is bound to the poll.
    GetMsgInterface()->PollTimer->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return beeps > 0; }));
    GetMsgInterface()->PollTimer->stop();
    // "/" is the locale's date separator.
    const QChar sep = FormatSettings().DateSeparator;
    EXPECT_EQ(texts.first(), QStringLiteral("05") + sep + QStringLiteral("03") + sep + QStringLiteral("24 14:07: hello"));
    EXPECT_EQ(indicator.Hint, QStringLiteral("В категории Inbox есть 1 непрочитанных сообщений.\r\n"));
    poll();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(NotifiedMessageIds()->Items(), QList<qint32>{id});

    // Read, then a reminder: the editor takes the id out, the job makes the
    // message unread again, and the next poll announces it once more.
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set READED = 1, REMEMBER_ON = getdate() - 1 where MESSAGES_ID = %1")
                       .arg(id));
    poll();
    // Nothing unread while the indicator still blinks: no hint.
    EXPECT_EQ(indicator.Hint, QString());
    NotifiedMessageIds()->RemoveValue(id);
    runJob(QStringLiteral("MsgProcessRemember"));
    poll();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(flashes, 2);
}

TEST_F(MsgPolling, SettingsDecideSoundBlinkAndPopup)
{
    const struct
    {
        int value;
        bool important, on;
    } cases[] = {{0, false, false}, {0, true, false}, {1, false, true},
                 {1, true, true},   {2, false, false}, {2, true, true}};
    for (const auto &c : cases) {
        settings(c.value, c.value, c.value);
        beeps = popups = flashes = 0;
        indicator.Blinking = false;
        GetMsgInterface()->NotifyNewMessages(c.important);
        const int on = c.on ? 1 : 0;
        EXPECT_EQ(beeps, on) << c.value << c.important;
        EXPECT_EQ(popups, on) << c.value << c.important;
        EXPECT_EQ(indicator.Blinking, c.on) << c.value << c.important;
        EXPECT_EQ(flashes, 1) << c.value << c.important;
    }
}

TEST_F(MsgPolling, ImportanceLooksAtEveryRowRead)
{
    settings(2, 2, 2);
    message(QStringLiteral("old important"), 1, QStringLiteral("20240101 10:00:00"));
    poll();
    EXPECT_EQ(beeps, 1);
    // A new ordinary message with the older important one still unread.
    message(QStringLiteral("new ordinary"), 0, QStringLiteral("20240102 10:00:00"));
    poll();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(priorities.last(), 1); // newest first: the important one came last
}

TEST_F(MsgPolling, HintAndPlacement)
{
    // Blinking: the count stays in the hint; not blinking: the default hint.
    message(QStringLiteral("a"), 0);
    message(QStringLiteral("b"), 0);
    poll();
    EXPECT_TRUE(indicator.Blinking);
    EXPECT_EQ(indicator.Hint, QStringLiteral("В категории Inbox есть 2 непрочитанных сообщений.\r\n"));
    GetMsgInterface()->StopBlinking();
    poll();
    EXPECT_EQ(indicator.Hint, DefHint);
    EXPECT_EQ(placed, 2);

    // No folder: the default hint, the indicator still placed.
    qDeleteAll(GetMsgInterface()->Folders);
    GetMsgInterface()->Folders.clear();
    indicator.Blinking = true;
    indicator.Error = true;
    poll();
    EXPECT_EQ(indicator.Hint, QString());
    indicator.Blinking = false;
    poll();
    EXPECT_EQ(indicator.Hint, DefHint);
    EXPECT_EQ(placed, 4);
    EXPECT_FALSE(indicator.Error);

    // No indicator: nothing happens.
    GetMsgInterface()->TrayIndicator = nullptr;
    poll();
    EXPECT_EQ(placed, 4);
    GetMsgInterface()->TrayIndicator = &indicator;
}

TEST_F(MsgPolling, OnlyTheTwentyNewestReachTheWindow)
{
    QList<int> ids;
    for (int i = 0; i < 25; ++i)
        ids << message(QStringLiteral("m%1").arg(i), 0, QStringLiteral("20240101 10:%1:00").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(GetMsgInterface()->CheckFolder(GetMsgInterface()->Folders.first()), 20);
    QList<int> newest;
    for (int i = 24; i >= 5; --i)
        newest << ids[i];
    EXPECT_EQ(entries, newest);
    EXPECT_EQ(NotifiedMessageIds()->Count(), 20);
}

TEST_F(MsgPolling, FailuresPutTheIndicatorInErrorUntilAGoodPoll)
{
    message(QStringLiteral("a"), 0);
    // The connection busy opening a cursor when the tick arrives (a poll
    // reached through message processing while another query opens).
    bool inside = false;
    db->SetBatchTrace([&](int, const QString &batch, const QList<TSqlParam> &, bool) {
        if (!inside && batch.contains(QLatin1String("BUSY_PROBE"))) {
            inside = true;
            EXPECT_TRUE(access.IsOpeningCursor());
            poll();
        }
    });
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select 1 as BUSY_PROBE"));
        q.Open();
    }
    db->SetBatchTrace(nullptr);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(access.IsOpeningCursor());
    EXPECT_TRUE(indicator.Error);
    EXPECT_EQ(indicator.Hint, QStringLiteral("Сервер занят"));
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(beeps, 0);

    poll();
    EXPECT_FALSE(indicator.Error);
    EXPECT_EQ(beeps, 1);

    // A failing query: its message in the hint; the busy flag cleared.
    db->InjectError(50000, 1, QStringLiteral("TOP 20"));
    poll();
    EXPECT_TRUE(indicator.Error);
    EXPECT_FALSE(indicator.Hint.isEmpty());
    EXPECT_NE(indicator.Hint, DefHint);
    EXPECT_FALSE(GetMsgInterface()->Busy);
    poll();
    EXPECT_FALSE(indicator.Error);
}

TEST_F(MsgPolling, EmergencyMessagesAreForcedUntilReadOrUnreadable)
{
    const int e1 = message(QStringLiteral("fire"), 2, QStringLiteral("20240101 10:00:00"));
    const int e2 = message(QStringLiteral("flood"), 2, QStringLiteral("20240101 11:00:00"));
    message(QStringLiteral("plain"), 0, QStringLiteral("20240101 12:00:00"));
    int nested = 0;
    TMsgPollWindows &w = MsgPollWindows();
    const auto alert = w.ShowEmergencyAlert;
    // A second tick while the alert is open does nothing.
    w.ShowEmergencyAlert = [&](int count) {
        const int before = int(texts.size());
        poll();
        nested += int(texts.size()) - before;
        alert(count);
    };

    // The editor marks them read: one pass.
    poll();
    EXPECT_EQ(alerts, QList<int>{2});
    EXPECT_EQ(opened, (QList<int>{e2, e1}));
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(GetMsgInterface()->PollTimer->isActive());
    EXPECT_FALSE(GetMsgInterface()->Busy);

    // An editor that cannot mark read: the loop ends after one pass, and
    // the next poll shows the message again.
    editorMarksRead = false;
    const int e3 = message(QStringLiteral("quake"), 2, QStringLiteral("20240101 13:00:00"));
    alerts.clear();
    opened.clear();
    poll();
    EXPECT_EQ(alerts, QList<int>{1});
    EXPECT_EQ(opened, QList<int>{e3});
    poll();
    EXPECT_EQ(alerts, (QList<int>{1, 1}));
    EXPECT_TRUE(GetMsgInterface()->PollTimer->isActive());
}

} // namespace test_msgpoll_cpp
