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

class MsgStore : public msgstore_fixture::MsgStoreDb
{
protected:
    void TearDown() override
    {
        module.reset();
        MsgStoreDb::TearDown();
    }
    TMsgDataModule *build(QList<TMsgFolder *> folders)
    {
        module.reset();
        folders_ = folders;
        MsgInboxFolders() = [this] { return folders_; };
        module.reset(CreateDataModule<TMsgDataModule>());
        return module.get();
    }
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
    QList<TMsgFolder *> folders_;
    std::unique_ptr<TMsgDataModule> module;
};

TEST_F(MsgStore, FolderFiltersShowTheirRows)
{
    using R = TRecipient;
    addMessage(QStringLiteral("new"), 1, {R{}});
    addMessage(QStringLiteral("for3"), 1, {R{3}});
    addMessage(QStringLiteral("read"), 1, {R{2, 1, 0, 0, 0, 0, QStringLiteral("20240101 10:00:00")}});
    addMessage(QStringLiteral("saved"), 1, {R{2, 1, 1}});
    addMessage(QStringLiteral("deleted"), 1, {R{2, 1, 0, 1}});
    addMessage(QStringLiteral("waiting"), 1, {R{2, 0, 0, 0, 1}});
    addMessage(QStringLiteral("future"), 1, {R{}}, 0, 0, QStringLiteral("getdate() + 1"));
    addMessage(QStringLiteral("past"), 1, {R{}}, 0, 0, QStringLiteral("getdate() - 1"));
    addMessage(QStringLiteral("cat5"), 1, {R{4}}, 5, 0);
    addMessage(QStringLiteral("cat5r7"), 1, {R{4}}, 5, 7);
    addMessage(QStringLiteral("cat6"), 1, {R{4}}, 6, 7);

    const struct {
        const char *what;
        bool enabled;
        int kind, category, resource;
        QList<int> ids;
        bool moderator;
        QStringList rows;
    } cases[] = {
        {"disabled", false, 0, 0, -1, {2}, false, {}},
        {"one id", true, 0, 0, -1, {2}, false, {"new", "past", "read"}},
        {"several ids", true, 0, 0, -1, {2, 3}, false, {"for3", "new", "past", "read"}},
        {"moderator", true, 0, 0, -1, {2}, true, {"new", "past", "read", "waiting"}},
        {"category", true, 1, 5, -1, {2}, false, {"cat5", "cat5r7"}},
        {"category and resource", true, 1, 5, 7, {2}, false, {"cat5r7"}},
        {"disabled category", false, 1, 5, -1, {2}, false, {}},
    };
    for (const auto &c : cases) {
        signIn(c.moderator);
        MsgUserIds() = c.ids;
        TMsgFolder folder;
        folder.Enabled = c.enabled;
        folder.Kind = quint8(c.kind);
        folder.Category = quint8(c.category);
        folder.ResourceId = c.resource;
        folder.Caption = QStringLiteral("Mine");
        TMsgDataModule *m = build({&folder});
        TDBCache *inbox = m->GetCache(0);
        EXPECT_EQ(subjects(inbox), c.rows) << c.what;
        EXPECT_EQ(inbox->Title, QString::fromUtf8("Входящие (Mine)")) << c.what;
        EXPECT_EQ(inbox->CodeFields, QStringLiteral("SUBJECT"));
    }
}

TEST_F(MsgStore, SavedSentAndDiscussionFolders)
{
    using R = TRecipient;
    signIn(false);
    addMessage(QStringLiteral("saved"), 1, {R{2, 1, 1}});
    addMessage(QStringLiteral("saved3"), 1, {R{3, 1, 1}});
    addMessage(QStringLiteral("saved deleted"), 1, {R{2, 1, 1, 1}});
    addMessage(QStringLiteral("mine"), 2, {R{3}});
    const int gone = addMessage(QStringLiteral("mine deleted"), 2, {R{3}});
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
    MsgDiscussionCategory() = 9;
    MsgDiscussionResourceId() = 44;
    m = build({});
    ASSERT_EQ(m->GetCacheCount(), 3);
    TDBCache *talk = m->DiscussionCache();
    ASSERT_EQ(talk, m->GetCache(2));
    EXPECT_EQ(talk->Title, QString::fromUtf8("Обсуждение"));
    EXPECT_EQ(subjects(talk), (QStringList{"talk", "talk not to me"}));
    for (talk->First(); !talk->Eof(); talk->Next()) {
        EXPECT_EQ(talk->FieldByName(QStringLiteral("NOM"))->AsString(), QStringLiteral("Third"));
        // Only the current user's receiving row joins.
        EXPECT_EQ(talk->FieldByName(QStringLiteral("USER_ID"))->IsNull(),
                  talk->FieldByName(QStringLiteral("SUBJECT"))->AsString() != QLatin1String("talk"));
    }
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
    TMsgFolder folder;
    folder.Caption = QStringLiteral("One");
    TMsgDataModule *m = build({&folder});
    TDBCache *inbox = m->GetCache(0);
    EXPECT_FALSE(inbox->Active());
    m->RefreshFolders(); // closed: stays closed
    EXPECT_FALSE(inbox->Active());
    inbox->Open();
    ASSERT_TRUE(inbox->Locate(QStringLiteral("MSG_MESSAGES_ID"), b, 0));
    folder.Caption = QStringLiteral("Two");
    addMessage(QStringLiteral("d"), 1, {R{}});
    m->RefreshFolders();
    EXPECT_TRUE(inbox->Active());
    EXPECT_EQ(inbox->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger(), b);
    EXPECT_EQ(inbox->RecordCount(), 4);
    EXPECT_EQ(inbox->Title, QString::fromUtf8("Входящие (Two)"));
    folder.Enabled = false;
    m->RefreshFolders();
    EXPECT_EQ(inbox->RecordCount(), 0);
    // The filter is rebuilt, not added to.
    int group1 = 0;
    for (int i = 0; i < inbox->Request()->Where().Count(); ++i)
        group1 += inbox->Request()->Where().GetItem(i)->SectionGroup == 1;
    EXPECT_EQ(group1, 1);
    EXPECT_EQ(inbox->Request()->Where().CurrentGroup(), 0);
}

} // namespace test_msgstore_cpp
