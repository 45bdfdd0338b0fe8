/*
 * Lets message-building code run against the test's own database access while the two parties it
 * deals with, the provider and the editor window, are replaced. The fixture installs an opener
 * that makes a fresh fake editor on each call. The editor offers two in-memory data sets, writes
 * what is done to it into a log held by the fixture, and deletes itself once shown or freed, so
 * tests read the log and not the editor. Set-up also swaps the server module's access for the
 * test's, and tear-down puts the original back before freeing the module.
 */
#pragma once
// The message builder's tests: the message store's database with the
// messaging initialised over the server module (its shared request and
// caches), a provider whose answers the test sets, and a fake message
// editor over in-memory copies of the editor's two data sets.
#include "orv_lib/messaging/builder/messagebuilder.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/server/servermodule.h"
#include "tests/messaging/msgstore_fixture.h"

#include <QtCore/QTemporaryDir>

namespace msgbuilder_fixture {

// The answers are plain fields read on each call, so a test may change them through the fixture's
// pointer after the provider has been installed.
class TTestProvider : public TMsgDefaultProvider
{
public:
    using TMsgDefaultProvider::TMsgDefaultProvider;
    bool EmergencyAllowed() override { return Emergency; }
    bool ReplyEditorModal() override { return Modal; }
    bool Emergency = false, Modal = true;
};

// What the builder did to the editor.
struct TEditorLog
{
    // Counts instead of flags, so that a second opening, or a freeing on top of a showing, can be
    // told from a single pass.
    int Opened = 0, Freed = 0, Shown = 0, BeforeShow = 0;
    bool ShownModal = false, Highlight = false, Reloaded = false;
    QString TempName;
    // SetRecipientKind takes a quint8, so -1 can only mean that it was not called.
    int Kind = -1;
    TDataSet *Source = nullptr;
    bool ToRejected = false;
    // The message record and the receiving rows (USER_TYPE:USER_ID:address)
    // when the editor was shown.
    QString Subject, Body, BodyPlain;
    QStringList Rows;
};

// Must live on the heap: ShowEditor and FreeEditor both end in "delete this", so only one of them
// may be called, and nothing may touch the editor or its data sets afterwards.
class TFakeEditor : public IMsgComposeEditor
{
public:
    // Without: a field of the message record the editor lacks.
    TFakeEditor(TEditorLog &Log, int NewId, const QStringList &LastChosen, const char *Without = nullptr) : log_(Log)
    {
        ++log_.Opened;
        struct F
        {
            const char *name;
            TFieldType type;
            int size;
        };
        // Without leaves one field out. This class itself looks up MSG_MESSAGES_ID, SUBJECT, BODY
        // and BODY_PLAIN by name, so it is meant for the other fields.
        for (const F &f : {F{"MSG_MESSAGES_ID", ftInteger, 0}, F{"MOTCONSU_ID", ftInteger, 0},
                           F{"CATEGORY", ftSmallint, 0}, F{"RESOURCE_ID", ftInteger, 0},
                           F{"SENDER_TYPE", ftSmallint, 0}, F{"SENDER_ID", ftInteger, 0},
                           F{"PRIORITY", ftSmallint, 0}, F{"SUBJECT", ftString, 255}, F{"BODY", ftMemo, 0},
                           F{"BODY_PLAIN", ftMemo, 0}, F{"CREATE_DATE_TIME", ftDateTime, 0},
                           F{"DEAD_DATE_TIME", ftDateTime, 0}, F{"DELIVER_ON", ftDateTime, 0},
                           F{"SOURCE", ftInteger, 0}, F{"ROOT", ftInteger, 0}})
            if (!Without || qstrcmp(Without, f.name) != 0)
                message_.FieldDefs().Add(QLatin1String(f.name), f.type, f.size);
        message_.CreateDataSet();
        // The record stays in the insert state without a Post, so the caller can go on writing its
        // fields through MessageData.
        message_.Append();
        message_.FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->SetAsInteger(NewId);
        for (const F &f : {F{"USER_TYPE", ftSmallint, 0}, F{"USER_ID", ftInteger, 0}, F{"USER_ADDERSS", ftString, 255},
                           F{"EXTERNAL_SEND_STATUS", ftInteger, 0}, F{"MODERATION_REQUIRED", ftBoolean, 0}})
            rows_.FieldDefs().Add(QLatin1String(f.name), f.type, f.size);
        rows_.CreateDataSet();
        // The recipients last chosen in an editor.
        for (const QString &id : LastChosen) {
            rows_.Append();
            rows_.FieldByName(QStringLiteral("USER_TYPE"))->SetAsInteger(0);
            // Only the type and the id are filled in; text that is no number becomes the id 0.
            rows_.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(id.toInt());
            rows_.Post();
        }
    }
    TDataSet *MessageData() override { return &message_; }
    TDataSet *ReceivingData() override { return &rows_; }
    void SetTempAttachmentName(const QString &Name) override { log_.TempName = Name; }
    void SetRecipientKind(quint8 Kind) override { log_.Kind = Kind; }
    void ReloadRecipients(bool Highlight) override
    {
        log_.Reloaded = true;
        log_.Highlight = Highlight;
    }
    void SetSource(TDataSet *Source, bool AnswerToRejected) override
    {
        log_.Source = Source;
        log_.ToRejected = AnswerToRejected;
    }
    void FireBeforeShow() override { ++log_.BeforeShow; }
    bool OpenAllowed() override { return Allow; }
    bool ShowEditor(bool Modal) override
    {
        ++log_.Shown;
        log_.ShownModal = Modal;
        // Everything a test wants to see is copied here, because the data sets die with the editor
        // at the end of this method.
        log_.Subject = message_.FieldByName(QStringLiteral("SUBJECT"))->AsString();
        log_.Body = message_.FieldByName(QStringLiteral("BODY"))->AsString();
        log_.BodyPlain = message_.FieldByName(QStringLiteral("BODY_PLAIN"))->AsString();
        // The walk moves the cursor of the receiving rows. A row of type 0 for user 3 with an
        // empty address is logged as "0:3:".
        for (rows_.First(); !rows_.Eof(); rows_.Next())
            log_.Rows << QStringLiteral("%1:%2:%3")
                             .arg(rows_.FieldByName(QStringLiteral("USER_TYPE"))->AsInteger())
                             .arg(rows_.FieldByName(QStringLiteral("USER_ID"))->AsInteger())
                             .arg(rows_.FieldByName(QStringLiteral("USER_ADDERSS"))->AsString());
        // Worked out before the deletion, since CloseWithOk is a member. An editor shown without
        // Modal reports false whatever CloseWithOk says.
        const bool ok = Modal && CloseWithOk;
        delete this;
        return ok;
    }
    void FreeEditor() override
    {
        ++log_.Freed;
        delete this;
    }
    bool Allow = true, CloseWithOk = true;

private:
    // A reference, so the log has to outlive the editor.
    TEditorLog &log_;
    TClientDataSet message_, rows_;
};

class MsgBuilderDb : public msgstore_fixture::MsgStoreDb
{
protected:
    void SetUp() override
    {
        MsgStoreDb::SetUp();
        signIn(false);
        initSettings();
        // Comes before the provider is replaced, as the replacement is stored in the interface
        // that GetMsgInterface returns.
        MsgInitDefault(&access);
        auto p = std::make_unique<TTestProvider>(&access);
        // The interface takes over ownership below; this raw pointer is only for setting the
        // answers and must not be deleted.
        provider = p.get();
        GetMsgInterface()->Provider = std::move(p);
        server.reset(CreateServerModule());
        ServerModule = server.get();
        // Kept so that TearDown can hand the module its own access back before the module is
        // destroyed.
        ownAccess = server->DBAccess1;
        server->DBAccess1 = &access;
        // The module's own access is not connected: the test's stays the
        // default.
        TDBAccess::UnregisterDefaultDBAccess(ownAccess);
        TDBAccess::RegisterDefaultDBAccess(&access);
        // The lambda reads allow, closeWithOk and lastChosen when an editor is opened, so a test
        // sets them before it calls the builder. Each editor's message record starts with the id
        // 777.
        SetMsgComposeEditorOpener([this] {
            auto *e = new TFakeEditor(log, 777, lastChosen);
            e->Allow = allow;
            e->CloseWithOk = closeWithOk;
            return e;
        });
    }
    void TearDown() override
    {
        // The opener captured this fixture, so it is removed before the fixture goes away.
        SetMsgComposeEditorOpener(nullptr);
        server->DBAccess1 = ownAccess;
        ServerModule = nullptr;
        server.reset();
        FreeLinkCenter();
        SetDescribeMessageHook(nullptr);
        freeSettings();
        // Comes last, because the steps above still use what the base set up.
        MsgStoreDb::TearDown();
    }
    void setTempDir(const QString &path)
    {
        TCfgNode *node = MsgCommonConfig()->GetNode(QStringLiteral("TempDir"));
        node->SetAsString(path);
        node->Apply(true);
    }
    // A null result counts as 0.
    int count(const QString &sql) { return access.SelectValue(sql).toInt(); }
    int messages() { return count(QStringLiteral("select count(*) from MSG_MESSAGES")); }
    int receivingRows() { return count(QStringLiteral("select count(*) from MSG_RECEIVING")); }

    std::unique_ptr<TServer> server;
    TDBAccess *ownAccess = nullptr;
    TTestProvider *provider = nullptr;
    TEditorLog log;
    QStringList lastChosen;
    bool allow = true, closeWithOk = true;
};

} // namespace msgbuilder_fixture
