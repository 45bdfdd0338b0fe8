// The messaging interface on the stand-in's message store: the default
// host set-up, the recipient condition, message descriptions and fields,
// the source link, the defaults of a new outgoing message, forwarding,
// attachment folders, the settings tree and the default provider's texts.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/server/servermodule.h"
#include "tests/messaging/msgstore_fixture.h"

#include <QtCore/QTimer>

namespace test_msginterface_cpp {

// Compared in full with the error's text, so a change of the wording in the interface has to be
// repeated here.
const char *const NotInitialized = "MsgInterface is not initialized. Call MsgInit() before using MsgInterface";

// A tray image that counts what it is told.
class TFakeIndicator : public TMsgTrayIndicator
{
public:
    void SetBlinking(bool Value) override { Blinking = Value; }
    void SetError(bool Value) override { Error = Value; }
    bool IsBlinking() const override { return Blinking; }
    // Blinking starts as true so that StopBlinking has something to switch off.
    bool Blinking = true, Error = false;
};

// Adds to the message store a signed-in user, the settings trees and the registered messaging
// settings. MsgInitDefault is left to each test, because several of them must store settings or
// messages before the interface exists.
class MsgInterface : public msgstore_fixture::MsgStoreDb
{
protected:
    void SetUp() override
    {
        MsgStoreDb::SetUp();
        signIn(false);
        initSettings();
        RegisterMsgConfig(); // once only
    }
    void TearDown() override
    {
        // The chooser and the factory set by the tests capture local variables by reference. Those
        // are gone once the test body has ended, so both hooks are cleared here before anything
        // else is taken down.
        SetMsgForwardChooser(nullptr);
        SetMsgTrayIndicatorFactory(nullptr);
        freeSettings();
        MsgStoreDb::TearDown();
    }
    TCfgNode *user(const char *key) { return MsgUserConfig()->GetNode(QLatin1String(key)); }
    // A setting stored as the configuration dialog stores it.
    static void set(TCfgNode *node, const QString &value)
    {
        // Setting the text alone is not the whole way of the dialog: Apply follows it, and the
        // tests read their settings after both steps.
        node->SetAsString(value);
        node->Apply(true);
    }
    // The receiving row of the user: READED, DELETED, SAVED,
    // USER_ID_FORWARDER and whether READ_DATE_TIME is null; empty when
    // there is none.
    QString row(int message, int userId)
    {
        // Gives for example "111 - stamped" for a message read, deleted and saved, not forwarded
        // and with a reading time. The last word reflects READ_DATE_TIME alone, so "100 - unread"
        // is a row flagged as read that has no time. Without a row the value is null and the text
        // empty.
        const QVariant v = access.SelectValue(
            QStringLiteral("select convert(varchar(2), READED) + convert(varchar(2), DELETED) + convert(varchar(2), "
                           "SAVED) + ' ' + IsNull(convert(varchar(9), USER_ID_FORWARDER), '-') + ' ' + case when "
                           "READ_DATE_TIME is null then 'unread' else 'stamped' end from MSG_RECEIVING where "
                           "MESSAGES_ID = %1 and USER_ID = %2")
                .arg(message)
                .arg(userId));
        return v.toString();
    }
};

TEST_F(MsgInterface, NotInitializedUntilTheHostSetsItUp)
{
    // The second round starts from what MsgDone left behind. It shows that the interface is really
    // gone and can be set up again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(MsgInterfaceExists());
        try {
            GetMsgInterface();
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QLatin1String(NotInitialized));
        }
        // The message links' captions need the interface too.
        EXPECT_THROW(DescribeLinkedMessage(1), Exception);
        MsgInitDefault(&access);
        EXPECT_TRUE(MsgInterfaceExists());
        // No message is added in this test. The caption of an unknown message is an empty text, so
        // the call needs the interface but not the row.
        EXPECT_NO_THROW(DescribeLinkedMessage(1));
        MsgDone();
        // MsgDone also empties the list of user ids, which is kept outside the interface. Ids left
        // there would go into the next user's recipient condition.
        EXPECT_EQ(MsgUserIds()->Count(), 0);
    }
}

TEST_F(MsgInterface, DefaultSetUpFollowsTheSettings)
{
    int made = 0;
    TFakeIndicator indicator;
    // Hands out the address of a local object, so the interface may use the indicator but must not
    // delete it. The counter shows whether the factory was asked at all.
    SetMsgTrayIndicatorFactory([&]() -> TMsgTrayIndicator * {
        ++made;
        return &indicator;
    });
    // The setting is in minutes and the timer in milliseconds: 2 gives 2 * 60000 = 120000 and 0.5
    // gives 30000. Zero and a text that is no number both fall back to two minutes. The interval
    // is set even if the timer stays off.
    const struct {
        const char *interval;
        bool timer, icon;
        int intervalMs;
    } cases[] = {
        {"2", true, true, 120000},
        {"0.5", false, false, 30000}, // 30 seconds as the interval editor stores them
        {"0", true, false, 120000},   // no interval: the default
        {"abc", true, true, 120000},
    };
    for (const auto &c : cases) {
        made = 0;
        set(user("RereadInterval"), QLatin1String(c.interval));
        set(user("TimerEnabled"), QLatin1String(c.timer ? "1" : "0"));
        set(user("ShowMsgSmallIcon"), QLatin1String(c.icon ? "1" : "0"));
        // The settings are stored first, because what is checked below is what the set-up made of
        // them.
        MsgInitDefault(&access);
        TMsgInterface *i = GetMsgInterface();
        // Has to hold before the first folder is looked at below, so a wrong count ends the test.
        ASSERT_EQ(i->Folders.size(), 1);
        EXPECT_EQ(i->Folders[0]->Caption, QStringLiteral("Inbox"));
        EXPECT_EQ(i->Folders[0]->Kind, 0);
        EXPECT_TRUE(i->Folders[0]->Enabled);
        EXPECT_EQ(MsgUserIds()->Items(), QList<qint32>{2});
        EXPECT_EQ(i->PollTimer->interval(), c.intervalMs) << c.interval;
        EXPECT_EQ(i->PollTimer->isActive(), c.timer) << c.interval;
        // With the icon switched off the factory must not be called, and TrayIndicator stays null.
        EXPECT_EQ(made, c.icon ? 1 : 0) << c.interval;
        EXPECT_EQ(i->TrayIndicator, c.icon ? &indicator : nullptr);
        ASSERT_NE(dynamic_cast<TMsgDefaultProvider *>(i->Provider.get()), nullptr);
        if (c.icon) {
            // Puts a handler in place, so the check after MsgDone proves that it was cleared and
            // not merely that it was never set.
            indicator.OnClick = [] {};
            i->StopBlinking();
            EXPECT_FALSE(indicator.Blinking);
        }
        MsgDone();
        // The interface clears the handler it gave the indicator.
        EXPECT_FALSE(indicator.OnClick);
    }
}

TEST_F(MsgInterface, PollingSuspendedAndResumed)
{
    MsgInitDefault(&access);
    TMsgInterface *i = GetMsgInterface();
    // Resuming restores the state found at suspension. A timer that was already stopped must stay
    // stopped and not be started by ResumePolling.
    for (const bool running : {true, false}) {
        if (running)
            i->PollTimer->start();
        else
            i->PollTimer->stop();
        i->SuspendPolling();
        EXPECT_FALSE(i->PollTimer->isActive());
        i->ResumePolling();
        EXPECT_EQ(i->PollTimer->isActive(), running);
    }
}

TEST_F(MsgInterface, RecipientConditionOverTheUsersIds)
{
    // One id is compared directly and several go into a list. With no ids the condition is one
    // that holds for no row, since an empty list in brackets would not be valid SQL.
    const struct {
        QList<int> ids;
        const char *condition;
    } cases[] = {
        {{7}, "MSG_RECEIVING.USER_ID = 7"},
        {{7, 9}, "MSG_RECEIVING.USER_ID in (7,9)"},
        {{}, "0=1"},
    };
    MsgInitDefault(&access);
    for (const auto &c : cases) {
        // MsgInitDefault has already entered the signed-in user's id, so the list is emptied
        // before the ids of the case are added.
        MsgUserIds()->Clear();
        for (int id : c.ids)
            MsgUserIds()->AddValue(id);
        EXPECT_EQ(GetMsgInterface()->BuildRecipientCondition(), QLatin1String(c.condition));
    }
}

TEST_F(MsgInterface, DescriptionsFieldsAndSourceLinks)
{
    using R = TRecipient;
    // Names the column from which user names are put together; the expected "Sender" below depends
    // on it.
    KrnEnv().UserNameFields = QStringLiteral("NOM");
    // The subject holds one part for each language, and the fixed time lets the description be
    // compared in full.
    const int received = addMessage(QStringLiteral("#rus#Анализы#eng#Tests"), 1, {R{2}}, 0, 0, QString(),
                                    QStringLiteral("20240105 08:30:00"));
    const int sent = addMessage(QStringLiteral("mine"), 2, {R{3}});
    const int foreign = addMessage(QStringLiteral("foreign"), 1, {R{3}});
    MsgInitDefault(&access);
    TMsgInterface *i = GetMsgInterface();

    // A link is offered if the user is a recipient or the sender of the message. Id 0, a message
    // between other users and an id without a row give none.
    const struct {
        int id;
        bool link;
    } links[] = {{0, false}, {foreign, false}, {received, true}, {sent, true}, {9999, false}};
    for (const auto &c : links)
        EXPECT_EQ(i->ShowSourceLink(c.id), c.link) << c.id;

    // Formatted with the same function family as the program's texts, so the expected value
    // follows the current date settings and is not a fixed string.
    const QString when = DateTimeToStr(EncodeDateTime(2024, 1, 5, 8, 30, 0, 0));
    // Sender, time and subject are joined by single blanks. The subject is reduced to the current
    // language by GetLangText, so the stored text with its language marks does not appear.
    EXPECT_EQ(i->DescribeMessage(received),
              QStringLiteral(" Sender ") + when + QLatin1Char(' ') + access.GetLangText(QString::fromUtf8("#rus#Анализы#eng#Tests")));
    EXPECT_EQ(i->DescribeMessage(9999), QString());
    // The message links' caption.
    EXPECT_EQ(DescribeLinkedMessage(received), i->DescribeMessage(received));

    // Over the server module's shared request.
    std::unique_ptr<TServer> server(CreateServerModule());
    ServerModule = server.get();
    TDBAccess *own = server->DBAccess1;
    // The subject and field requests run through the server module, so its access is exchanged for
    // the one connected to the test's store.
    server->DBAccess1 = &access;
    // Declared after the server and therefore run before the server is destroyed. By then the
    // server has its own access back, the global pointer no longer points at it, and the test's
    // access is registered as the default again.
    const auto restore = OnScopeExit([&] {
        server->DBAccess1 = own;
        ServerModule = nullptr;
        TDBAccess::UnregisterDefaultDBAccess(own);
        TDBAccess::RegisterDefaultDBAccess(&access);
    });
    EXPECT_EQ(i->GetMessageSubject(sent), QStringLiteral("mine"));
    EXPECT_EQ(i->GetMessageField(sent, QStringLiteral("SENDER_ID")), QStringLiteral("2"));
    // A missing record gives this text through the shared request, while DescribeMessage answers
    // the same id with an empty string.
    EXPECT_EQ(i->GetMessageSubject(9999), QStringLiteral("Error: record is not exists"));
}

TEST_F(MsgInterface, NewOutgoingRecordOfTheSentFolder)
{
    signIn(false);
    MsgInitDefault(&access);
    // Two values, so that a fixed 30 days in the code could not pass. The setting is stored before
    // the data module of the round is created.
    for (const int days : {30, 7}) {
        set(user("DaysToKill"), QString::number(days));
        std::unique_ptr<TMsgDataModule> m(CreateDataModule<TMsgDataModule>());
        TDBCache *sent = m->GetCache(2); // inbox, saved, sent
        // Guards the position used above: if the order of the caches changed, the checks below
        // would run on another folder.
        ASSERT_EQ(sent->Title, QString::fromUtf8("Отправленные"));
        sent->Open();
        // Appending is what fills in the defaults; the test itself sets no field.
        sent->Append();
        const auto f = [&](const char *name) { return sent->FieldByName(QLatin1String(name)); };
        const TDateTime created = f("CREATE_DATE_TIME")->AsDateTime();
        // One hour either way is allowed, as the record takes the time from the server and the
        // comparison uses the local clock.
        EXPECT_LT(std::abs(created - Now()), 1.0 / 24) << "server time";
        EXPECT_EQ(f("DEAD_DATE_TIME")->AsDateTime(), created + days);
        // Delivery equals creation exactly, so one reading of the clock has to serve both fields.
        EXPECT_EQ(f("DELIVER_ON")->AsDateTime(), created);
        EXPECT_EQ(f("SENDER_TYPE")->AsInteger(), 0);
        EXPECT_EQ(f("SENDER_ID")->AsInteger(), 2);
        EXPECT_EQ(f("SENDER_ADDRESS")->AsString(), QString());
        EXPECT_EQ(f("PRIORITY")->AsInteger(), 0);
        EXPECT_EQ(f("CATEGORY")->AsInteger(), 0);
        // Checked apart from the value, so that a field left null doesn't pass as false.
        EXPECT_FALSE(f("MSG_MESSAGES_DELETED")->IsNull());
        EXPECT_FALSE(f("MSG_MESSAGES_DELETED")->AsBoolean());
        // Drops the new record, so nothing is written to the store and the next round starts
        // without it.
        sent->Cancel();
    }
}

TEST_F(MsgInterface, ForwardRevivesOrAppendsRowsOfTheChosenUsers)
{
    using R = TRecipient;
    // User 3 read, saved and deleted it; user 4 never had it.
    const int id = addMessage(QStringLiteral("fwd"), 1, {R{2, 1}, R{3, 1, 1, 1, 0, 0, QStringLiteral("20240101 10:00:00")}});
    MsgInitDefault(&access);
    QString asked;
    QList<int> answer;
    // The chooser returns whatever the answer list holds at the time of the call. The test changes
    // that list between the two calls and doesn't register the chooser again.
    SetMsgForwardChooser([&](const QString &caption) {
        asked = caption;
        return answer;
    });
    TDBCache message;
    message.SetAccess(&access);
    // Loads just the message's subject into the cache; Forward is then given this cache in place
    // of an id.
    ASSERT_TRUE(LoadMsgField(&message, id, QStringLiteral("SUBJECT")));

    GetMsgInterface()->Forward(&message); // nobody chosen
    EXPECT_EQ(asked, QString::fromUtf8("Выберите адресатов для пересылки"));
    // An empty choice is a cancelled forward: still two rows, and user 3's row unchanged.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from MSG_RECEIVING where MESSAGES_ID = %1").arg(id)).toInt(), 2);
    EXPECT_EQ(row(id, 3), QStringLiteral("111 - stamped"));

    // User 4 has no row and gets a new one, user 3 has one that is used again. Both must end up
    // alike: flags cleared, user 2 as the forwarder and no reading time.
    answer = {4, 3};
    GetMsgInterface()->Forward(&message);
    EXPECT_EQ(row(id, 3), QStringLiteral("000 2 unread"));
    EXPECT_EQ(row(id, 4), QStringLiteral("000 2 unread"));
    EXPECT_EQ(row(id, 2), QStringLiteral("100 - unread")); // untouched
    // The new row's remaining columns: kind 0, an address that is empty and not null, both status
    // flags 0 and no reminder.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select convert(varchar(5), USER_TYPE) + '|' + IsNull(USER_ADDERSS, "
                                                "'null') + '|' + convert(varchar(5), EXTERNAL_SEND_STATUS) + '|' + "
                                                "convert(varchar(5), MODERATION_REQUIRED) + '|' + case when "
                                                "REMEMBER_ON is null then 'never' else 'set' end from MSG_RECEIVING "
                                                "where MESSAGES_ID = %1 and USER_ID = 4")
                                     .arg(id))
                  .toString(),
              QStringLiteral("0||0|0|never"));
    // The appended row's key follows the table's keys.
    EXPECT_GT(access.SelectValue(QStringLiteral("select MSG_RECEIVING_ID from MSG_RECEIVING where MESSAGES_ID = %1 "
                                                "and USER_ID = 4")
                                     .arg(id))
                  .toInt(),
              1000);
}

TEST_F(MsgInterface, AttachmentFoldersAndNames)
{
    // The date decides the folder: a message of 15 March 2024 belongs under 2024/03.
    const int id = addMessage(QStringLiteral("att"), 2, {}, 0, 0, QString(), QStringLiteral("20240315 12:00:00"));
    MsgInitDefault(&access);
    TMsgInterface *i = GetMsgInterface();
    // Without a configured directory the answer is an empty text and not an exception. Callers
    // have to check for it before they append a file name.
    EXPECT_EQ(i->GetAttachmentFolder(id), QString()); // no TempDir
    QTemporaryDir temp;
    set(MsgCommonConfig()->GetNode(QStringLiteral("TempDir")), temp.path());
    // The directory is followed by year, two-digit month and message id, with a closing slash. The
    // setting was changed after the set-up, so it is read at each call.
    EXPECT_EQ(i->GetAttachmentFolder(id), temp.path() + QStringLiteral("/2024/03/%1/").arg(id));
    set(MsgCommonConfig()->GetNode(QStringLiteral("TempDir")), temp.path() + QLatin1Char('/'));
    // The same folder as before: a slash at the end of the setting is not doubled.
    EXPECT_EQ(i->GetAttachmentFolder(id), temp.path() + QStringLiteral("/2024/03/%1/").arg(id));
    // Without a row there is no date to build the folder from, so the result is empty here too.
    EXPECT_EQ(i->GetAttachmentFolder(9999), QString());
    EXPECT_EQ(TMsgInterface::GetDateFolder(EncodeDate(2025, 11, 2)), QStringLiteral("2025/11/"));
    const QString name = i->NewTempAttachmentName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("msg_2_"))) << name.toStdString();
    // The prefix has six characters, so at least seven more must follow it to keep the names of
    // one user apart.
    EXPECT_GT(name.size(), 12);
}

TEST_F(MsgInterface, SettingsTreeKeysDefaultsAndCaptions)
{
    // The three settings with a combo box share this list. They store a number, and their default
    // is 1.
    const auto combo = QStringList{QString::fromUtf8("Никогда"), QString::fromUtf8("Любое сообщение"),
                                   QString::fromUtf8("Важное сообщение")};
    // The values are the defaults, since this test stores no setting before reading them. The last
    // column is the class name of the editor's properties, which decides how the dialog lets the
    // value be edited.
    const struct {
        bool common;
        const char *key, *value, *caption, *kind;
    } cases[] = {
        {false, "TimerEnabled", "1", "Проверять наличие сообщений", "TBooleanEditProps"},
        {false, "RereadInterval", "2", "Интервал опроса, минут", "TIntervalEditProps"},
        {false, "Beep", "1", "Звуковой сигнал", "TComboEditProps"},
        {false, "BlinkSmallIcon", "1", "Мигать маленькой иконкой", "TComboEditProps"},
        {false, "Popup", "1", "Всплывающее окно", "TComboEditProps"},
        {false, "DaysToKill", "30", "Срок актуальности сообщений, дней", "TIntegerEditProps"},
        {false, "DeleteSourceMessageAfterReply", "0", "Удалить исходное сообщение при ответе", "TBooleanEditProps"},
        {false, "ShowMsgSmallIcon", "1", "Отображать маленькую иконку сообщений", "TBooleanEditProps"},
        {true, "QuoteStyle", "", "Стиль для цитирования сообщений", "TNodeChooserEditProps"},
        {true, "TempDir", "", "Временный каталог системы сообщений", "TDirPathEditProps"},
        {true, "ColorMsgToModeration", "8421376", "Цвет сообщений, пришедших для модерации", "TDialogColorEditProps"},
    };
    for (TCfgNode *group : {MsgUserConfig(), MsgCommonConfig()}) {
        // Ends the test if a group was not registered, as the caption is read through this pointer
        // next.
        ASSERT_NE(group->EditProps(), nullptr);
        EXPECT_EQ(group->EditProps()->Caption(), QString::fromUtf8("Обмен сообщениями"));
    }
    // Both ways must lead to the same node object, so a value set through one is seen through the
    // other.
    EXPECT_EQ(MsgUserConfig(), UserConfig()->GetNode(QStringLiteral("Messaging")));
    QStringList userOrder;
    for (int k = 0; k < MsgUserConfig()->GetCount(); ++k)
        userOrder << MsgUserConfig()->GetChild(k)->Name();
    // The order of the children matters as well as their presence, which the lookups by key below
    // would not notice.
    EXPECT_EQ(userOrder, (QStringList{"TimerEnabled", "RereadInterval", "Beep", "BlinkSmallIcon", "Popup", "DaysToKill",
                                      "DeleteSourceMessageAfterReply", "ShowMsgSmallIcon"}));
    for (const auto &c : cases) {
        TCfgNode *node = (c.common ? MsgCommonConfig() : MsgUserConfig())->GetNode(QLatin1String(c.key));
        ASSERT_NE(node->EditProps(), nullptr) << c.key;
        EXPECT_EQ(node->GetAsString(), QLatin1String(c.value)) << c.key;
        EXPECT_EQ(node->EditProps()->Caption(), QString::fromUtf8(c.caption)) << c.key;
        EXPECT_EQ(node->EditProps()->ClassName(), QLatin1String(c.kind)) << c.key;
        // Null for the other kinds of properties, so the list is compared only for Beep,
        // BlinkSmallIcon and Popup.
        if (auto *items = dynamic_cast<TComboEditProps *>(node->EditProps())) {
            EXPECT_EQ(items->Items(), combo) << c.key;
        }
    }
    // The quote style chooses among the common styles.
    auto *chooser = static_cast<TNodeChooserEditProps *>(MsgCommonConfig()->GetNode(QStringLiteral("QuoteStyle"))->EditProps());
    // The chooser finds its source group starting from the node it belongs to, so it is resolved
    // here before SourceGroup is compared.
    chooser->ResolveSource(MsgCommonConfig()->GetNode(QStringLiteral("QuoteStyle")));
    EXPECT_EQ(chooser->SourceGroup, CommonConfig()->GetNode(QStringLiteral("Styles")));
}

TEST_F(MsgInterface, DefaultProviderTextsRunWithTheirColumns)
{
    using R = TRecipient;
    KrnEnv().UserNameFields = QStringLiteral("NOM");
    // Users 3 and 4 are marked for moderation and user 2 is not. The moderation query must return
    // the first two and the recipients query all three.
    const int source = addMessage(QStringLiteral("question"), 1, {R{2}, R{3, 0, 0, 0, 1}, R{4, 0, 0, 0, 1}});
    const int answer = addMessage(QStringLiteral("answer"), 3, {R{2}});
    access.ExecSQL(QStringLiteral("update MSG_MESSAGES set SOURCE = %1 where MSG_MESSAGES_ID = %2").arg(source).arg(answer));
    // Answers the same source but goes to user 4. The replies query for user 2 has to leave it
    // out.
    addMessage(QStringLiteral("answer to others"), 3, {R{4}});
    access.ExecSQL(QStringLiteral("update MSG_MESSAGES set SOURCE = %1 where SUBJECT = 'answer to others'").arg(source));
    MsgInitDefault(&access);
    TMsgProvider *p = GetMsgInterface()->Provider.get();

    QString recipients, replies, moderation;
    p->GetRecipientsSQL(recipients);
    p->GetRepliesSQL(replies);
    p->GetModerationRecipientsSQL(moderation);
    // The interface's own method must pass on the provider's text unchanged.
    EXPECT_EQ(GetMsgInterface()->GetModerationSQL(), moderation);
    // Rows are compared in order, and the names come sorted: Fourth, Receiver, Third. The replies
    // query names the sender of the reply, user 3, and finds one row because the other reply was
    // not sent to user 2.
    const struct {
        QString sql;
        QList<std::pair<const char *, int>> params;
        QStringList columns;
        QStringList rows; // the name column of each row
    } cases[] = {
        {recipients, {{"MESSAGES_ID", source}}, {"USER_TYPE", "USER_NAME", "READED"}, {"Fourth", "Receiver", "Third"}},
        {replies, {{"SOURCE", source}, {"USER_ID", 2}}, {"USER_TYPE", "USER_NAME", "CREATE_DATE_TIME", "SUBJECT", "MSG_MESSAGES_ID"}, {"Third"}},
        {moderation, {{"MSG_ID", source}}, {"msg_receiving_id", "user_name"}, {"Fourth", "Third"}},
    };
    for (const auto &c : cases) {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(c.sql);
        // Fails if a query text renames a parameter, since callers fill them by these names.
        for (const auto &[name, value] : c.params)
            q.ParamByName(QLatin1String(name))->SetAsInteger(value);
        q.Open();
        for (const QString &column : c.columns)
            EXPECT_NE(q.FindField(column), nullptr) << column.toStdString();
        QStringList names;
        // The name is the second column in each of the three lists above, so a new case has to
        // keep to that order.
        for (; !q.Eof(); q.Next())
            names << q.FindField(c.columns[1])->AsString();
        EXPECT_EQ(names, c.rows) << c.sql.toStdString();
    }

    QString table, file;
    p->GetRecipientSearchTable(0, table);
    EXPECT_EQ(table, QStringLiteral("MEDECINS"));
    p->GetRecipientDocFile(0, file);
    EXPECT_EQ(file, QStringLiteral("MEDECINS.INI"));
    EXPECT_EQ(p->GetRecipientLookupStyle(0), 1);
    TDBCache message;
    message.SetAccess(&access);
    ASSERT_TRUE(LoadMsgField(&message, answer, QStringLiteral("SENDER_ID")));
    // Reuses the string that held the table name. The caption is found from SENDER_ID alone, the
    // one field loaded into this cache.
    p->GetSenderCaption(&message, table);
    EXPECT_EQ(table, QStringLiteral("Third"));

    // Without recipients a message is refused.
    std::unique_ptr<TDBCache> none = OpenMsgRecipients(&access, 9999), some = OpenMsgRecipients(&access, source);
    // The answer comes back through the two reference arguments. Accept starts as true, so the
    // refusal must set it to false.
    bool accept = true;
    QString error;
    p->AcceptMessage(&message, none.get(), accept, error);
    EXPECT_FALSE(accept);
    EXPECT_EQ(error, QString::fromUtf8("Заполните поле \"Кому\""));
    // Both are set back, or the refusal just tested would carry over into the second call.
    accept = true;
    error.clear();
    p->AcceptMessage(&message, some.get(), accept, error);
    EXPECT_TRUE(accept);
    EXPECT_EQ(error, QString());

    // What the editor offers follows the rights and the attachment folder.
    for (const bool holder : {false, true}) {
        signIn(holder);
        CurrentUserProfile()->GetValue(QStringLiteral("dskMsgCanSendExtraPriority"))->SetAsBoolean(holder);
        EXPECT_EQ(p->ModerationAvailable(), holder);
        EXPECT_EQ(p->EmergencyAllowed(), holder);
    }
    // No attachment directory is stored yet. The editor therefore doesn't offer what the send
    // would have to refuse.
    EXPECT_FALSE(p->AttachmentsAllowed());
    set(MsgCommonConfig()->GetNode(QStringLiteral("TempDir")), QStringLiteral("\\\\srv\\msg"));
    // Nothing here creates this directory: storing the path is enough for the provider to allow
    // attachments.
    EXPECT_TRUE(p->AttachmentsAllowed());
    EXPECT_TRUE(p->ReplyEditorModal());
}

} // namespace test_msginterface_cpp
