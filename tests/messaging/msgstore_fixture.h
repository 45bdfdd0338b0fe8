/*
 * Prepares a message store for each test and undoes the global registrations afterwards. Set-up
 * goes from the base database to the message tables, the current user, the document folders and
 * the designer that reads the documents; the configuration and the rights are left to the tests
 * that call initSettings and signIn. Messages are written by direct SQL with ids from counters in
 * the fixture, so a test knows its ids in advance. Much of the state lies in process-wide objects,
 * which is why a derived fixture has to call both SetUp and TearDown of this class.
 */
#pragma once
// The message store's tests' database (msgstore_db.h) on an in-memory
// stand-in with the setup modules' kernel and users' table MEDECINS; the
// signed-in user 2 reads for the recipient ids {2}; helpers write messages
// and run a registered job.

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace msgstore_fixture {

using msgstore_db::PrepareMsgStoreDb;

class MsgStoreDb : public setupmods_fixture::SetupModsDb
{
protected:
    explicit MsgStoreDb(const QString &name = QStringLiteral("msgstore")) : SetupModsDb(name) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        PrepareMsgStoreDb(access);
        // Set before DetermineUserID, so that the access finds user 2 when it determines the
        // current user.
        access.OnGetUserID = [] { return 2; };
        access.DetermineUserID();
        TDBAccess::RegisterDefaultDBAccess(&access);
        // The separator at the end is needed: file names are appended to the folder as they are,
        // as WriteMsgDocuments does.
        KrnEnv().SharedDocsPath = docs.path() + QLatin1Char('/');
        KrnEnv().PrivateTemplatesPath = docs.path() + QStringLiteral("/private/");
        msgstore_db::WriteMsgDocuments(docs.path() + QLatin1Char('/'));
        RegisterStatQueryDesigner([] { return std::make_unique<msgstore_db::TMsgDocDesigner>(); });
        MsgUserIds()->AddValue(2);
    }
    void TearDown() override
    {
        // The messaging is shut down while the access is still registered and the base database
        // still exists.
        MsgDone();
        FreeMsgLc();
        // An empty function takes the designer's factory out again, so it does not carry over to
        // the next test.
        RegisterStatQueryDesigner({});
        FreeIniFileCash();
        ResetEnvironment();
        TDBAccess::UnregisterDefaultDBAccess(&access);
        SetupModsDb::TearDown();
    }
    void signIn(bool moderator) { msgstore_db::SignInMsgUser(access, 2, moderator); }
    // The configuration tree with the styles' and the messaging's settings
    // over a profile folder of the test's own, no rights loaded; freed by
    // freeSettings.
    void initSettings()
    {
        // Drops any tree left from before, so the settings registered below start afresh.
        FinalizeAllConfig();
        KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
        InitCommonConfigUnit();
        RegisterStylesConfig();
        RegisterMsgConfig();
        DefineSettingsRights(nullptr);
    }
    void freeSettings()
    {
        FreeStylesCenter();
        FinalizeAllConfig();
    }
    // A message from the sender with its receiving rows; returns its id.
    struct TRecipient
    {
        // Not explicit, so a bare user id will do: the list {2, 3} makes two recipients, both
        // unread, not saved and not deleted.
        TRecipient(int user = 2, int readed = 0, int saved = 0, int deleted = 0, int moderation = 0,
                   int external = 0, const QString &readTime = QString())
            : User(user), Readed(readed), Saved(saved), Deleted(deleted), Moderation(moderation), External(external),
              ReadTime(readTime)
        {
        }
        int User, Readed, Saved, Deleted, Moderation, External;
        QString ReadTime; // empty: null
    };
    // deliverOn goes into the statement as an SQL expression, so "getdate() + 1" works and a
    // literal date must bring its own quotes; created is quoted here and must be a plain date
    // text. Left empty, they give null and the present time. The message expires 30 days ahead.
    int addMessage(const QString &subject, int sender, const QList<TRecipient> &to, int category = 0,
                   int resource = 0, const QString &deliverOn = QString(), const QString &created = QString())
    {
        const int id = nextMessage_++;
        access.ExecSQL(QStringLiteral("insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, "
                                      "SUBJECT, PRIORITY, RESOURCE_ID, DEAD_DATE_TIME, DELIVER_ON, SENDER_TYPE, "
                                      "DELETED) values(%1, %2, %3, %4, %5, 0, %6, getdate() + 30, %7, 0, 0)")
                           .arg(id)
                           .arg(sender)
                           .arg(created.isEmpty() ? QStringLiteral("getdate()") : SqlStr(created))
                           .arg(category)
                           .arg(SqlStr(subject))
                           .arg(resource)
                           .arg(deliverOn.isEmpty() ? QStringLiteral("null") : deliverOn));
        // arg() fills the lowest marker left, so the values follow %1 to %9 and not the column
        // order: the row's id is the first column but is marked %9 and so is passed last. An empty
        // list writes a message without receiving rows.
        for (const TRecipient &r : to)
            access.ExecSQL(QStringLiteral("insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, "
                                          "READ_DATE_TIME, SAVED, USER_TYPE, EXTERNAL_SEND_STATUS, "
                                          "MODERATION_REQUIRED) values(%9, %1, %2, %3, %4, %5, %6, 0, %7, %8)")
                               .arg(id)
                               .arg(r.User)
                               .arg(r.Readed)
                               .arg(r.Deleted)
                               .arg(r.ReadTime.isEmpty() ? QStringLiteral("null") : SqlStr(r.ReadTime))
                               .arg(r.Saved)
                               .arg(r.External)
                               .arg(r.Moderation)
                               .arg(nextReceiving_++));
        return id;
    }
    // Runs the command text of a job registered in JOBS.
    void runJob(const QString &code)
    {
        const QString body =
            access.SelectValue(QStringLiteral("select SQL_BODY from JOBS where CODE = ") + SqlStr(code)).toString();
        // A job that is not found gives an empty text and fails here. ASSERT leaves only this
        // helper, so the calling test runs on.
        ASSERT_FALSE(body.isEmpty()) << code.toStdString();
        access.ExecSQL(body);
    }
    // The folders are removed when the fixture is destroyed, which is after TearDown.
    QTemporaryDir docs, profile;
    // Different starting points keep the ids apart: the first message is 100 and the first
    // receiving row 1000, so a mix-up of the two shows in a test.
    int nextMessage_ = 100, nextReceiving_ = 1000;
};

} // namespace msgstore_fixture
