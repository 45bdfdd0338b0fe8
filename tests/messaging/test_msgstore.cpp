// The message store on the stand-in: the folders' filters checked by the
// rows they return, the refresh that keeps the position, the deletion and
// moderation worker on receiving rows, the poll query and the texts.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/store/msgdbw.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "tests/messaging/msgstore_fixture.h"

#include <memory>

namespace test_msgstore_cpp {

// Fixture for the tests that look at the folders through the data module. build() puts copies of
// the given folders into the messaging interface and creates a module over them; subjects() then
// reads a cache's rows in a form that can be compared. A test may call build() repeatedly, with
// each call replacing the module and the folders of the one before.
class MsgStore : public msgstore_fixture::MsgStoreDb
{
protected:
    void TearDown() override
    {
        // The module goes first, while the database set up by the base fixture is still there for
        // its caches.
        module.reset();
        MsgStoreDb::TearDown();
    }
    // A module over an interface with copies of the folders.
    TMsgDataModule *build(const QList<TMsgFolder> &folders)
    {
        // The old module is released before the folders it was built over are deleted below.
        module.reset();
        // The interface is created once and kept for later builds; only its folder list is
        // replaced.
        if (!MsgInterfaceExists())
            SetMsgInterface(std::make_unique<TMsgInterface>());
        TMsgInterface *i = GetMsgInterface();
        qDeleteAll(i->Folders);
        i->Folders.clear();
        // The list holds heap copies, freed by qDeleteAll on the next build. A test that wants to
        // change a folder under a live module has to change the interface's copy, not the
        // TMsgFolder it passed in.
        for (const TMsgFolder &f : folders)
            i->Folders.append(new TMsgFolder(f));
        module.reset(CreateDataModule<TMsgDataModule>());
        return module.get();
    }
    // Opens the data set if it is closed, walks it from the first row and leaves it at the end.
    // The result is sorted, so expected lists are written in alphabetical order and say nothing
    // about the order in which the rows came.
    static QStringList subjects(TDataSet *ds)
    {
        QStringList out;
        if (!ds->Active())
            ds->Open();
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("SUBJECT"))->AsString();
        out.sort();
        return out;
    }
    std::unique_ptr<TDBMsgRequest> keep_;
    std::unique_ptr<TMsgDataModule> module;
};

TEST_F(MsgStore, FolderFiltersShowTheirRows)
{
    using R = TRecipient;
    // The values of R are, in order: user, read, saved, deleted, waiting for moderation, outside
    // sending, read time. R{} is an unread row for user 2. After the recipients, addMessage takes
    // the category, the resource and the SQL expression for the time from which the message is
    // shown.
    addMessage(QStringLiteral("new"), 1, {R{}});
    addMessage(QStringLiteral("for3"), 1, {R{3}});
    addMessage(QStringLiteral("read"), 1, {R{2, 1, 0, 0, 0, 0, QStringLiteral("20240101 10:00:00")}});
    addMessage(QStringLiteral("saved"), 1, {R{2, 1, 1}});
    addMessage(QStringLiteral("deleted"), 1, {R{2, 1, 0, 1}});
    addMessage(QStringLiteral("waiting"), 1, {R{2, 0, 0, 0, 1}});
    addMessage(QStringLiteral("future"), 1, {R{}}, 0, 0, QStringLiteral("getdate() + 1"));
    addMessage(QStringLiteral("past"), 1, {R{}}, 0, 0, QStringLiteral("getdate() - 1"));
    // The category messages go to user 4, who is in no case's id list, so they can only show up
    // through a category folder.
    addMessage(QStringLiteral("cat5"), 1, {R{4}}, 5, 0);
    addMessage(QStringLiteral("cat5r7"), 1, {R{4}}, 5, 7);
    addMessage(QStringLiteral("cat6"), 1, {R{4}}, 6, 7);

    const struct {
        const char *what;
        bool enabled;
        // Kind 0 is a personal folder, filtered by the ids in MsgUserIds(); kind 1 is filtered by
        // category and resource instead. A resource of -1 puts no condition on the resource:
        // category 5 then gives both cat5 (resource 0) and cat5r7 (resource 7).
        int kind, category, resource;
        QList<int> ids;
        // A moderator also sees rows waiting for moderation, even with an empty id list; without
        // that right an empty list shows nothing, not everything.
        bool moderator;
        QStringList rows;
    } cases[] = {
        {"disabled", false, 0, 0, -1, {2}, false, {}},
        {"one id", true, 0, 0, -1, {2}, false, {"new", "past", "read"}},
        {"several ids", true, 0, 0, -1, {2, 3}, false, {"for3", "new", "past", "read"}},
        {"no id", true, 0, 0, -1, {}, false, {}},
        {"no id, moderator", true, 0, 0, -1, {}, true, {"waiting"}},
        {"moderator", true, 0, 0, -1, {2}, true, {"new", "past", "read", "waiting"}},
        {"category", true, 1, 5, -1, {2}, false, {"cat5", "cat5r7"}},
        {"category and resource", true, 1, 5, 7, {2}, false, {"cat5r7"}},
        {"disabled category", false, 1, 5, -1, {2}, false, {}},
    };
    for (const auto &c : cases) {
        signIn(c.moderator);
        // The list is global and would carry over from the previous case, so it is emptied and
        // filled after signing in, leaving exactly the ids of this case.
        MsgUserIds()->Clear();
        for (int id : c.ids)
            MsgUserIds()->AddValue(id);
        TMsgFolder folder;
        folder.Enabled = c.enabled;
        folder.Kind = quint8(c.kind);
        folder.Category = quint8(c.category);
        folder.ResourceId = c.resource;
        folder.Caption = QStringLiteral("Mine");
        TMsgDataModule *m = build({folder});
        // Folder caches come before the fixed ones, so with a single folder the inbox is at index
        // 0.
        TDBCache *inbox = m->GetCache(0);
        EXPECT_EQ(subjects(inbox), c.rows) << c.what;
        EXPECT_EQ(inbox->Title, QString::fromUtf8("Входящие (Mine)")) << c.what;
        EXPECT_EQ(inbox->CodeFields, QStringLiteral("SUBJECT"));
    }
}

// With no folders configured the module still has its fixed caches: saved at 0, sent at 1, and the
// discussion at 2 once a discussion category is set. Each group of messages holds rows that differ
// from the expected one in a single respect, such as the owner, the deleted flag or the resource.
TEST_F(MsgStore, SavedSentAndDiscussionFolders)
{
    using R = TRecipient;
    signIn(false);
    addMessage(QStringLiteral("saved"), 1, {R{2, 1, 1}});
    addMessage(QStringLiteral("saved3"), 1, {R{3, 1, 1}});
    addMessage(QStringLiteral("saved deleted"), 1, {R{2, 1, 1, 1}});
    addMessage(QStringLiteral("mine"), 2, {R{3}});
    const int gone = addMessage(QStringLiteral("mine deleted"), 2, {R{3}});
    // This is the deleted flag of the message itself, which takes it out of the sender's sent
    // folder; the flag in MSG_RECEIVING belongs to one recipient.
    access.ExecSQL(QStringLiteral("update MSG_MESSAGES set DELETED = 1 where MSG_MESSAGES_ID = %1").arg(gone));
    addMessage(QStringLiteral("talk"), 3, {R{2, 1}}, 9, 44);
    addMessage(QStringLiteral("talk elsewhere"), 3, {R{2}}, 9, 45);
    addMessage(QStringLiteral("talk not to me"), 3, {R{4}}, 9, 44);

    TMsgDataModule *m = build({});
    ASSERT_EQ(m->GetCacheCount(), 2);
    EXPECT_EQ(m->DiscussionCache(), nullptr);
    EXPECT_EQ(subjects(m->GetCache(0)), QStringList{"saved"});
    EXPECT_EQ(m->GetCache(0)->Tag, 1);
    EXPECT_EQ(m->GetCache(0)->Title, QString::fromUtf8("К исполнению"));
    EXPECT_EQ(subjects(m->GetCache(1)), QStringList{"mine"});
    EXPECT_EQ(m->GetCache(1)->Title, QString::fromUtf8("Отправленные"));

    KrnEnv().UserNameFields = QStringLiteral("NOM");
    // The discussion settings have to be in place before the module is created: the build above,
    // made without them, gave two caches and no discussion.
    MsgDiscussionCategory() = 9;
    MsgDiscussionResourceId() = 44;
    m = build({});
    ASSERT_EQ(m->GetCacheCount(), 3);
    TDBCache *talk = m->DiscussionCache();
    ASSERT_EQ(talk, m->GetCache(2));
    EXPECT_EQ(talk->Title, QString::fromUtf8("Обсуждение"));
    // The discussion selects by category 9 and resource 44, not by recipient, so the message
    // addressed only to user 4 is listed too, while the one with resource 45 is not.
    EXPECT_EQ(subjects(talk), (QStringList{"talk", "talk not to me"}));
    for (talk->First(); !talk->Eof(); talk->Next()) {
        // The name field comes from the sender, user 3 for every talk message, and not from the
        // recipient.
        EXPECT_EQ(talk->FieldByName(QStringLiteral("NOM"))->AsString(), QStringLiteral("Third"));
        // Only the current user's receiving row joins.
        EXPECT_EQ(talk->FieldByName(QStringLiteral("USER_ID"))->IsNull(),
                  talk->FieldByName(QStringLiteral("SUBJECT"))->AsString() != QLatin1String("talk"));
    }
    // Building again on the same module replaces the caches; if it appended, the count would grow
    // beyond 3.
    m->BuildFolderCaches();
    EXPECT_EQ(m->GetCacheCount(), 3);
}

TEST_F(MsgStore, RefreshKeepsThePositionAndFollowsTheFolder)
{
    using R = TRecipient;
    signIn(false);
    addMessage(QStringLiteral("a"), 1, {R{}});
    const int b = addMessage(QStringLiteral("b"), 1, {R{}});
    addMessage(QStringLiteral("c"), 1, {R{}});
    TMsgFolder one;
    one.Caption = QStringLiteral("One");
    TMsgDataModule *m = build({one});
    // A reference to the interface's own copy. Changing the local variable one after build() would
    // not reach the module.
    TMsgFolder &folder = *GetMsgInterface()->Folders.first();
    TDBCache *inbox = m->GetCache(0);
    EXPECT_FALSE(inbox->Active());
    m->RefreshFolders(); // closed: stays closed
    EXPECT_FALSE(inbox->Active());
    inbox->Open();
    // The position is put on b, neither the first nor the last message added, so that staying
    // there after the refresh is not just the effect of reopening at one end.
    ASSERT_TRUE(inbox->Locate(QStringLiteral("MSG_MESSAGES_ID"), b, 0));
    folder.Caption = QStringLiteral("Two");
    addMessage(QStringLiteral("d"), 1, {R{}});
    m->RefreshFolders();
    EXPECT_TRUE(inbox->Active());
    EXPECT_EQ(inbox->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger(), b);
    EXPECT_EQ(inbox->RecordCount(), 4);
    EXPECT_EQ(inbox->Title, QString::fromUtf8("Входящие (Two)"));
    // Disabling the folder empties the cache through its filter: after the refresh it can still be
    // asked for its count, which is 0.
    folder.Enabled = false;
    m->RefreshFolders();
    EXPECT_EQ(inbox->RecordCount(), 0);
    // The filter is rebuilt, not added to.
    int group1 = 0;
    // By now the filter has been set for captions One and Two and for the disabled folder.
    // Conditions left over from earlier rounds would make the count of group 1 higher than one.
    for (int i = 0; i < inbox->Request()->Where().Count(); ++i)
        group1 += inbox->Request()->Where().GetItem(i)->SectionGroup == 1;
    EXPECT_EQ(group1, 1);
    // The folder's condition sits in group 1, yet the current group must read 0 again once the
    // refresh is done.
    EXPECT_EQ(inbox->Request()->Where().CurrentGroup(), 0);
}

} // namespace test_msgstore_cpp

namespace test_msgstore_cpp {

// The worker over the sent folder's request on one message (the message
// data set) and its receiving rows loaded by Bind.
class MsgWorker : public MsgStore
{
protected:
    // Must be called again after receiving rows are changed by direct SQL, because the worker goes
    // on with the rows it loaded here.
    void bind(int id)
    {
        messageRequest = std::make_unique<TDBRequest>();
        messageRequest->SetDBAccess(&access);
        LoadMsgRequest(messageRequest.get(), QStringLiteral("MSG_OUTBOX.INI"));
        // Narrows the sent folder's request to a single message; the record count below confirms
        // that exactly one row is left.
        messageRequest->Where().Add()->SetText(QStringLiteral("MSG_MESSAGES.MSG_MESSAGES_ID = %1").arg(id));
        message = std::make_unique<TDBCache>();
        message->SetAccess(&access);
        message->SetRequest(messageRequest.get());
        message->Open();
        ASSERT_EQ(message->RecordCount(), 1);
        worker = std::make_unique<TMsgDbwMessage>();
        worker->Bind(message.get());
    }
    // Each receiving row of the message by user: the letters of its set
    // flags (R read, S saved, D deleted, M waiting for moderation).
    QStringList rows(int id)
    {
        // Reads the table directly, not the worker's data set, so it shows what was really stored.
        // A row of user 2 that is read and deleted gives "2:RD", a row of user 3 without flags
        // gives "3:". Ordering by user keeps the list comparable.
        QStringList out;
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select USER_ID, READED, SAVED, DELETED, MODERATION_REQUIRED from MSG_RECEIVING "
                                "where MESSAGES_ID = %1 order by USER_ID")
                     .arg(id));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QString s = QString::number(q.FieldByName(QStringLiteral("USER_ID"))->AsInteger()) + QLatin1Char(':');
            for (const auto &[field, letter] : {std::pair{"READED", 'R'}, std::pair{"SAVED", 'S'},
                                                std::pair{"DELETED", 'D'}, std::pair{"MODERATION_REQUIRED", 'M'}})
                if (q.FieldByName(QLatin1String(field))->AsBoolean())
                    s += QLatin1Char(letter);
            out << s;
        }
        return out;
    }
    // True when the message row itself is gone, as opposed to being marked with DELETED = 1.
    bool purged(int id)
    {
        return value(QStringLiteral("select count(*) from MSG_MESSAGES where MSG_MESSAGES_ID = %1").arg(id)) == 0;
    }
    void TearDown() override
    {
        // Released in reverse order of dependence: the worker uses the message cache, and the
        // cache uses the request.
        worker.reset();
        message.reset();
        messageRequest.reset();
        MsgStore::TearDown();
    }
    std::unique_ptr<TDBRequest> messageRequest;
    std::unique_ptr<TDBCache> message;
    std::unique_ptr<TMsgDbwMessage> worker;
};

TEST_F(MsgWorker, OperationsOnTheReceivingRows)
{
    using R = TRecipient;
    using Op = std::function<void(TMsgDbwMessage &, int id)>;
    // AdmitOne and RejectOne take the key of the receiving row, unlike DeleteForRecipient, which
    // takes the user id; this looks the key up.
    const auto rowId = [this](int id, int user) {
        return value(QStringLiteral("select MSG_RECEIVING_ID from MSG_RECEIVING where MESSAGES_ID = %1 and "
                                    "USER_ID = %2")
                         .arg(id)
                         .arg(user));
    };
    const Op deleteFor2 = [](TMsgDbwMessage &w, int) { w.DeleteForRecipient(2); };
    const Op deleteForAll = [](TMsgDbwMessage &w, int) { w.DeleteForAll(); };
    const Op rejectAll = [](TMsgDbwMessage &w, int) { w.RejectAll(); };
    const Op admitAll = [](TMsgDbwMessage &w, int) { w.AdmitAll(); };
    const struct {
        const char *what;
        // Every message is sent by user 1, so a row of user 1 is the sender's own copy. That is
        // why R{1, 1} does not stop DeleteForAll from purging, while R{2, 1} does.
        QList<R> before;
        // A category other than 0 keeps the message from being purged in any of these cases, and
        // so does a row with outside sending pending. senderDeleted sets the message's own flag
        // beforehand; RejectAll and DeleteForRecipient purge only when it is set and no
        // recipient's row is left undeleted.
        int category, senderDeleted;
        Op op;
        // Compared only when the message survives; purging cases leave it empty.
        QStringList after;
        bool purged;
    } cases[] = {
        {"recipient deletes", {R{2}, R{3}}, 0, 0, deleteFor2, {"2:RD", "3:"}, false},
        {"last recipient deletes after the sender", {R{2}, R{3, 1, 0, 1}}, 0, 1, deleteFor2, {}, true},
        {"sender deletes, nobody read", {R{2}, R{3}}, 0, 0, deleteForAll, {}, true},
        {"sender's own read row passed over", {R{1, 1}, R{2}}, 0, 0, deleteForAll, {}, true},
        {"a read row keeps it", {R{2, 1}, R{3}}, 0, 0, deleteForAll, {"2:R", "3:"}, false},
        {"category never purged", {R{2}}, 5, 0, deleteForAll, {"2:"}, false},
        {"outside sending pending", {R{2, 0, 0, 0, 0, 1}}, 0, 0, deleteForAll, {"2:"}, false},
        {"reject all after one admit",
         {R{2, 0, 0, 0, 1}, R{3, 0, 0, 0, 1}, R{4, 0, 0, 0, 1}},
         0,
         0,
         [&](TMsgDbwMessage &w, int id) {
             // Admitting row 3 clears its waiting flag, so RejectAll, which acts on waiting rows
             // only, deletes rows 2 and 4 and leaves 3 alone.
             w.AdmitOne(rowId(id, 3));
             w.RejectAll();
         },
         {"2:D", "3:", "4:D"},
         false},
        {"reject all of a deleted message purges", {R{2, 0, 0, 0, 1}}, 0, 1, rejectAll, {}, true},
        {"reject all of a deleted category message", {R{2, 0, 0, 0, 1}}, 5, 1, rejectAll, {"2:D"}, false},
        {"reject all with outside sending", {R{2, 0, 0, 0, 1, 1}}, 0, 1, rejectAll, {"2:D"}, false},
        {"admit all clears read and saved", {R{2, 1, 1, 0, 1}, R{3, 1}}, 0, 0, admitAll, {"2:", "3:R"}, false},
        {"reject one", {R{2, 0, 0, 0, 1}, R{3, 0, 0, 0, 1}}, 0, 1,
         [&](TMsgDbwMessage &w, int id) { w.RejectOne(rowId(id, 2)); }, {"2:D", "3:M"}, false},
        {"admit one that does not wait", {R{2, 1}}, 0, 0,
         [&](TMsgDbwMessage &w, int id) { w.AdmitOne(rowId(id, 2)); }, {"2:R"}, false},
    };
    for (const auto &c : cases) {
        const int id = addMessage(QString::fromLatin1(c.what), 1, c.before, c.category);
        // Set before bind(), which opens the message data set, so that the worker sees the flag.
        if (c.senderDeleted)
            access.ExecSQL(QStringLiteral("update MSG_MESSAGES set DELETED = 1 where MSG_MESSAGES_ID = %1").arg(id));
        bind(id);
        c.op(*worker, id);
        EXPECT_EQ(purged(id), c.purged) << c.what;
        if (!c.purged) {
            EXPECT_EQ(rows(id), c.after) << c.what;
        }
    }
}

// Deleting also marks a row as read. An unread row gets the current time as its read time; one
// already read keeps the time it had.
TEST_F(MsgWorker, DeletionStampsTheFirstReadTimeOnly)
{
    using R = TRecipient;
    const int unread = addMessage(QStringLiteral("unread"), 1, {R{2}, R{3}});
    const int read = addMessage(QStringLiteral("read"), 1, {R{2, 1, 0, 0, 0, 0, QStringLiteral("20240105 08:30:00")}, R{3}});
    bind(unread);
    worker->DeleteForRecipient(2);
    // The stamp is checked against the server's clock with a minute of leeway, since the exact
    // moment is not known here.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_RECEIVING where MESSAGES_ID = %1 and USER_ID = 2 and "
                                   "READ_DATE_TIME >= dateadd(minute, -1, getdate())")
                        .arg(unread)),
              1);
    EXPECT_EQ(rows(unread), (QStringList{"2:RD", "3:"}));
    bind(read);
    worker->DeleteForRecipient(2);
    // Style 120 gives yyyy-mm-dd hh:mi:ss, which allows an exact text comparison.
    EXPECT_EQ(access
                  .SelectValue(QStringLiteral("select convert(varchar(20), READ_DATE_TIME, 120) from MSG_RECEIVING "
                                              "where MESSAGES_ID = %1 and USER_ID = 2")
                                   .arg(read))
                  .toString(),
              QStringLiteral("2024-01-05 08:30:00"));
    EXPECT_EQ(rows(read), (QStringList{"2:RD", "3:"}));
    // A user without a row changes nothing.
    worker->DeleteForRecipient(4);
    EXPECT_EQ(rows(read), (QStringList{"2:RD", "3:"}));
}

TEST_F(MsgWorker, WalksPutThePositionBackWhenTheyRunToTheEnd)
{
    using R = TRecipient;
    const int id = addMessage(QStringLiteral("m"), 1, {R{2, 1}, R{3}, R{4, 0, 0, 0, 0, 1}});
    bind(id);
    TDataSet *rows = worker->Receiving();
    ASSERT_EQ(rows->RecordCount(), 3);
    rows->First();
    // Position 2 is the row of user 3, between the two others, so both a walk that stops on user 4
    // and one that fails to return can be told from no movement.
    rows->Next();
    EXPECT_FALSE(worker->AllDeleted()); // the message is not deleted: no walk
    EXPECT_EQ(rows->RecNo(), 2);
    EXPECT_TRUE(worker->HasExternalSending()); // stops on the row
    EXPECT_EQ(rows->FieldByName(QStringLiteral("USER_ID"))->AsInteger(), 4);
    rows->First();
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set EXTERNAL_SEND_STATUS = 0 where MESSAGES_ID = %1").arg(id));
    // Binds again to load the changed status. The new worker has its own receiving data set, so it
    // is asked for again below instead of using rows.
    bind(id);
    worker->Receiving()->First();
    worker->Receiving()->Next();
    EXPECT_FALSE(worker->HasExternalSending()); // runs to the end
    EXPECT_EQ(worker->Receiving()->RecNo(), 2);
}

class MsgPoll : public MsgStore
{
};

TEST_F(MsgPoll, TheNewestTwentyUnreadInBothBooleanModes)
{
    using R = TRecipient;
    // Creation times rise with i: i / 10 picks the day and i % 10 * 5 the minute, so m13 is
    // created on 2024-01-02 at 10:15. Newest first therefore means highest number first.
    for (int i = 0; i < 23; ++i)
        addMessage(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), 1, {R{}}, 0, 0, QString(),
                   QStringLiteral("2024010%1 10:%2:00").arg(1 + i / 10).arg(i % 10 * 5, 2, 10, QLatin1Char('0')));
    addMessage(QStringLiteral("read"), 1, {R{2, 1}}, 0, 0, QString(), QStringLiteral("20250101 00:00:00"));
    // Among the newest by creation, but shown only from 1 March 2024, which is after the time of 1
    // February given to the query; it must be left out.
    addMessage(QStringLiteral("later"), 1, {R{}}, 0, 0, QStringLiteral("'20240301 00:00:00'"),
               QStringLiteral("20250101 00:00:00"));
    const int nullDeleted = addMessage(QStringLiteral("null deleted"), 1, {R{}}, 0, 0, QString(),
                                       QStringLiteral("20250102 00:00:00"));
    // The column is made nullable so that a row can hold null in DELETED; the query has to treat
    // such a row as not deleted.
    access.ExecSQL(QStringLiteral("alter table MSG_RECEIVING alter column DELETED bit null"));
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set DELETED = null where MESSAGES_ID = %1").arg(nullDeleted));
    addMessage(QStringLiteral("cat"), 1, {R{}}, 5, 7, QString(), QStringLiteral("20250103 00:00:00"));

    TMsgFolder personal, category;
    category.Kind = 1;
    category.Category = 5;
    category.ResourceId = 7;
    // A fixed time makes the result independent of the clock. It limits the time from which a
    // message is shown, not its creation time, so messages created in 2025 are still listed.
    const TDateTime now = EncodeDate(2024, 2, 1);
    for (const bool chars : {false, true}) {
        access.UseBooleanChar = chars;
        std::unique_ptr<TLightQuery> q = NewMsgUnreadQuery(&access, personal, now);
        // The false value is passed as a parameter whose type follows UseBooleanChar: the letter F
        // for character columns, a real false for bits.
        EXPECT_EQ(q->ParamByName(QStringLiteral("Lie"))->Value(), chars ? QVariant(QStringLiteral("F")) : QVariant(false));
        if (chars)
            continue; // the stand-in's columns are bits
        q->Open();
        QStringList got;
        for (; !q->Eof(); q->Next())
            got << q->FieldByName(QStringLiteral("SUBJECT"))->AsString();
        // 25 messages qualify: the 23 numbered ones, "null deleted" and "cat". The limit of 20
        // leaves those last two and the 18 from m22 down to m05.
        ASSERT_EQ(got.size(), 20);
        EXPECT_EQ(got.first(), QStringLiteral("cat")); // a personal folder lists every category
        EXPECT_EQ(got[1], QStringLiteral("null deleted"));
        EXPECT_EQ(got.last(), QStringLiteral("m05"));
        EXPECT_FALSE(got.contains(QStringLiteral("later")));
        EXPECT_FALSE(got.contains(QStringLiteral("read")));
    }
    // The loop ends in character mode, which would not fit the bit columns when the next query is
    // opened.
    access.UseBooleanChar = false;
    std::unique_ptr<TLightQuery> q = NewMsgUnreadQuery(&access, category, now);
    q->Open();
    EXPECT_EQ(q->GetRecordCount(), 1);
    const QString text = MsgUnreadSQL(category, now);
    EXPECT_TRUE(text.contains(QStringLiteral("  and MSG_MESSAGES.Category = 5\r\n  and MSG_MESSAGES.RESOURCE_ID = 7\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<= '20240201 00:00:00'")));
    // The switch is read when a query is made, so a new one is created to see it take effect.
    MsgUseReadOnlyInstance() = true;
    EXPECT_TRUE(NewMsgUnreadQuery(&access, category, now)->RunOnSecondROInstance());
}

TEST_F(MsgPoll, SmallReadsOfOneMessage)
{
    using R = TRecipient;
    const int id = addMessage(QStringLiteral("subject"), 1, {R{2}, R{3}}, 0, 0, QString(),
                              QStringLiteral("20240105 08:30:00"));
    // The cache comes back already open, and the caller owns it.
    std::unique_ptr<TDBCache> recipients = OpenMsgRecipients(&access, id);
    EXPECT_EQ(recipients->RecordCount(), 2);
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(MsgCreateTimeSQL(id));
        q.Open();
        // In this format nn stands for minutes, mm for the month.
        EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymmdd hh:nn"), q.FieldByName(QStringLiteral("CREATE_DATE_TIME"))->AsDateTime()),
                  QStringLiteral("20240105 08:30"));
    }
    TDBCache one;
    one.SetAccess(&access);
    ASSERT_TRUE(LoadMsgField(&one, id, QStringLiteral("SUBJECT")));
    EXPECT_EQ(one.FieldByName(QStringLiteral("SUBJECT"))->AsString(), QStringLiteral("subject"));
    // No message has this id; the call reports that by returning false.
    EXPECT_FALSE(LoadMsgField(&one, id + 1, QStringLiteral("SUBJECT")));
    TDBCache mine;
    mine.SetAccess(&access);
    // Both users 2 and 3 have a row for this message; only the current user's is loaded.
    ASSERT_TRUE(LoadMsgOwnReceiving(&mine, id));
    EXPECT_EQ(mine.FieldByName(QStringLiteral("USER_ID"))->AsInteger(), 2);
}

TEST_F(MsgStore, TheReminderJobMakesAMessageUnreadAgain)
{
    using R = TRecipient;
    const int id = addMessage(QStringLiteral("remind"), 1, {R{2, 1}});
    // A reminder time of yesterday is already due, so the job has to act on the row.
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set REMEMBER_ON = getdate() - 1 where MESSAGES_ID = %1").arg(id));
    runJob(QStringLiteral("MsgProcessRemember"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_RECEIVING where MESSAGES_ID = %1 and READED = 0").arg(id)),
              1);
}

TEST(MsgTexts, ByNameAndAMissingName)
{
    // Repeated calls return the same form, until FreeMsgLc() at the end, after which lc must not
    // be used.
    TMsgLcForm *lc = GetMsgLc();
    EXPECT_EQ(GetMsgLc(), lc);
    const struct {
        TLC *table;
        // The last entry shows that an unknown name comes back as its own text, not as an empty
        // string. The text of MsgSavedForSomeone begins with a Latin C, so retyping it with the
        // Cyrillic letter would break the comparison.
        const char *name, *text;
    } cases[] = {
        {lc->lcCategories, "Saved", "К исполнению"},
        {lc->lcCategories, "InBox", "Входящие"},
        {lc->LcConfig, "DaysToKill", "Срок актуальности сообщений, дней"},
        {lc->LcCommon, "MsgSavedForSomeone", "C\xd0\xbe\xd0\xbe\xd0\xb1\xd1\x89\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5 "
                                              "сохранено получателем, его нельзя редактировать."},
        {lc->LcCommon, "NeedReceiver", "Заполните поле \"Кому\""},
        {lc->ActionCaptions, "MoveToSaved", "Поместить в папку \"К исполнению\""},
        {lc->LcCommon, "NoSuchText", "NoSuchText"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.table->GetConstByName(QLatin1String(c.name)), QString::fromUtf8(c.text)) << c.name;
    // Only the beginning of this text is compared.
    EXPECT_TRUE(lc->LcConfig->GetConstByName(QStringLiteral("NeedForSetQuoteStyle")).startsWith(
        QString::fromUtf8("Не выбран стиль для цитирования сообщений.")));
    ASSERT_EQ(lc->ReminderMenu.size(), 8);
    EXPECT_EQ(lc->ReminderMenu.first().Tag, -1);
    EXPECT_EQ(lc->ReminderMenu[6].Tag, 1440);
    EXPECT_FALSE(lc->ReminderMenu.last().Enabled);
    FreeMsgLc();
}

} // namespace test_msgstore_cpp
