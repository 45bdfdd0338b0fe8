#pragma once
// The message builder: one outgoing message composed from code and either
// stored at once (a message row, its attachments and one receiving row per
// recipient in one transaction) or handed to the message editor for the
// user to finish.  It serves other subsystems (CreateMessage, and the
// workbook window through the IMsgBuilder factory), replies and replies to
// all, and the moderator's rejection with an answer.
//
// The builder reaches the message editor through IMsgComposeEditor: the
// messaging windows register the opener (an editor of MSG_MESSAGES opened
// for a new record, not shown yet).

#include "orv_lib/common/lists/msgusersinfo.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/mail/msgbuilder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TDataSet;
class TDBAccess;

// What the builder asks of a message editor opened for a new message.
class IMsgComposeEditor
{
public:
    virtual ~IMsgComposeEditor() = default;
    // The editor's message record (in insert state) and its receiving rows.
    virtual TDataSet *MessageData() = 0;
    virtual TDataSet *ReceivingData() = 0;
    virtual void SetTempAttachmentName(const QString &Name) = 0;
    virtual void SetRecipientKind(quint8 Kind) = 0;
    // The recipient lookup reloaded from the receiving rows by USER_ID; its
    // code box yellow when Highlight.
    virtual void ReloadRecipients(bool Highlight) = 0;
    virtual void SetSource(TDataSet *Source, bool AnswerToRejected) = 0;
    // The editor's before-show event, when one is assigned.
    virtual void FireBeforeShow() = 0;
    // The editor's open hook asked with kind 0 (true without a hook).
    virtual bool OpenAllowed() = 0;
    // Shows the editor; modal: true when it closed with OK (the editor then
    // goes its own way), not modal: false.
    virtual bool ShowEditor(bool Modal) = 0;
    // Frees an editor that was not shown.
    virtual void FreeEditor() = 0;
};

// Opens a message editor for a new record, not shown; raises when none can
// be opened.
using TMsgComposeEditorOpener = std::function<IMsgComposeEditor *()>;
void SetMsgComposeEditorOpener(const TMsgComposeEditorOpener &Opener);

class TMsgBuilder : public IMsgBuilder
{
public:
    // The defaults: no ids, server time as creation, 30 days to live, the
    // access's current user as sender (the default access when none).
    explicit TMsgBuilder(TDBAccess *Access = nullptr);
    ~TMsgBuilder() override;
    TMsgBuilder(const TMsgBuilder &) = delete;
    TMsgBuilder &operator=(const TMsgBuilder &) = delete;

    int MessageId = -1;
    quint8 Category = 0;
    int ResourceId = 0;
    int SenderId = 0;
    TMsgUsersInfo Recipients{true};
    quint8 Priority = 0;
    QString Subject;
    THyperRtfBuilder Body;
    TDateTime CreateDate = 0;
    TDateTime DeadDate = 0;
    // 0 = not set.
    TDateTime DeliverOn = 0;
    bool NoRecipients = false;
    int SourceId = -1;
    int RootId = -1;
    quint8 RecipientType = 0;
    QStringList Attachments;
    QString TempAttachmentName;
    int MotconsuId = -1;

    // The entry other subsystems call: a message from the current user
    // without MOTCONSU_ID.  Times are used when above 0, days to live when
    // above 0 (winning over the end time).  Returns the message id (the
    // editor's new record's when the editor is shown).
    static int CreateMessage(const QString &RecipientsText, bool Important, TDateTime CreateTime, TDateTime EndTime,
                             TDateTime DeliveryTime, int DaysToLive, const QString &Subject, const QString &BodyText,
                             quint8 Category, int ResourceId, TLinkType *LinkType, const QString &LinkData,
                             bool ShowEditor, quint8 RecipientKind, const QStringList &Attachments);
    // The full call: sender -1 = the current user, MOTCONSU_ID -1 = none.
    int Build(const QString &RecipientsText, bool Important, TDateTime CreateTime, TDateTime EndTime,
              TDateTime DeliveryTime, int DaysToLive, const QString &Subject, const QString &BodyText,
              quint8 Category, int ResourceId, TLinkType *LinkType, const QString &LinkData, bool ShowEditor,
              quint8 RecipientKind, const QStringList &Attachments, int Sender = -1, int Motconsu = -1);

    // A reply to the message of the source's current row (to its sender,
    // or to everybody it went to but the current user); true when a modal
    // editor closed with OK.
    bool Reply(TDataSet *Source, bool ToAll, bool AnswerToRejected);

    // Stores the message: "NeedReceiver" without recipients (nothing
    // written); any failure rolls the whole message back and is raised.
    void SendDirectly();
    bool OpenInEditor(bool Modal, bool AnswerToRejected, TDataSet *Source);
    // The message's fields on the data set's current row (in edit or insert
    // state).
    void FillMessageRecord(TDataSet *DataSet);
    // The attachments copied to the message's attachment folder.
    void CopyAttachmentsToMessageFolder();
    // The attachments copied to a new temporary attachment folder
    // (TempAttachmentName) under the program's temporary folder.
    void CopyAttachmentsToTempFolder();

    // IMsgBuilder: the workbook window's call (no recipients, the subject
    // and files, 100 days to live from now, the editor shown); false when
    // the editor's open hook refused it.
    void SetSubject(const QString &Value) override { Subject = Value; }
    void AddAttachment(const QString &FileName) override { Attachments.append(FileName); }
    bool Execute() override;

private:
    TDBAccess *access_;
    bool editorShown_ = false;
};

// The factory the messaging's start-up gives the report output windows.
std::unique_ptr<IMsgBuilder> NewMsgBuilder();
