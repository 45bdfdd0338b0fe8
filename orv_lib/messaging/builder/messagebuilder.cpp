/*
 * Composes one message from values set by the caller, then either writes it to the database or
 * passes it to an editor window. Build and Reply both fill the same public fields; Build then
 * picks one of the two ways out, while Reply goes to the editor. FillMessageRecord serves both
 * paths, so a stored message and an edited one get their columns from the same code. MessageId is
 * set on either path before the fields are written, and the attachment folder is derived from it.
 * The data access given to the constructor is used for ids, rows and the transaction alike.
 */
#include "orv_lib/messaging/builder/messagebuilder.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QFileInfo>

namespace messagebuilder_cpp {

// The function-local static is built on first use, so the opener can be registered at any point of
// start-up. Until then it is an empty function, which OpenInEditor tests for.
TMsgComposeEditorOpener &opener()
{
    static TMsgComposeEditorOpener o;
    return o;
}

TDBAccess *sharedAccess() { return ServerModule ? ServerModule->DBAccess1 : TDBAccess::GetDefaultDBAccess(); }

TField *field(TDataSet *ds, const char *name) { return ds->FieldByName(QLatin1String(name)); }

void setIntOrNull(TDataSet *ds, const char *name, int value, bool isNull)
{
    if (isNull)
        field(ds, name)->Clear();
    else
        field(ds, name)->SetAsInteger(value);
}

// The file name of an attachment (a Windows path from a caller too).
QString fileNameOf(const QString &path)
{
    // QFileInfo splits at a backslash only on Windows, so the separators are unified first:
    // C:\docs\a.pdf becomes C:/docs/a.pdf and gives a.pdf.
    return QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

// Folder must end with a separator, because the file name is simply appended to it. An entry may
// be a file or a whole directory. The first missing entry raises and stops the loop, with the
// entries before it already copied.
void copyAttachments(const QStringList &files, const QString &folder)
{
    for (const QString &f : files) {
        // A file that is gone is not sent as if it were there.
        if (!PlainFileExists(f) && !DirExists(f))
            throw Exception(QStringLiteral("Attachment not found: %1").arg(f));
        CopyFileOrFolder(f, folder + fileNameOf(f));
    }
}

// A cache of the table on the server module's shared request, else (no
// module, or a module on another connection than the send's transaction)
// one of its own for the duration of the send.
TDBCache *tableCache(TDBAccess *access, const QString &table, std::unique_ptr<TDBCache> &own)
{
    // The shared cache is taken only when it works on the same access object, so that the rows are
    // written by the connection whose transaction is open.
    if (ServerModule && ServerModule->DBAccess1 == access)
        return ServerModule->GetCache(table);
    // The caller's own keeps the new cache alive; the returned plain pointer is valid only as long
    // as that holder is.
    own = NewMsgCache(access);
    own->LoadTable(table);
    return own.get();
}

// Accepts null, since the send may fail before a cache was obtained. A data set that is neither
// inserting nor editing is left as it is.
void cancelPending(TDataSet *ds)
{
    if (ds && (ds->State() == dsInsert || ds->State() == dsEdit))
        ds->Cancel();
}

} // namespace messagebuilder_cpp

void SetMsgComposeEditorOpener(const TMsgComposeEditorOpener &Opener) { messagebuilder_cpp::opener() = Opener; }

TMsgBuilder::TMsgBuilder(TDBAccess *Access) : access_(Access ? Access : messagebuilder_cpp::sharedAccess())
{
    // Creation time comes from the server's clock, and the end date is counted from it in days.
    // Build may replace both later.
    CreateDate = KrnServerNow(access_);
    DeadDate = CreateDate + 30;
    SenderId = access_->GetUserID();
}

TMsgBuilder::~TMsgBuilder() = default;

int TMsgBuilder::CreateMessage(const QString &RecipientsText, bool Important, TDateTime CreateTime,
                               TDateTime EndTime, TDateTime DeliveryTime, int DaysToLive, const QString &Subject,
                               const QString &BodyText, quint8 Category, int ResourceId, TLinkType *LinkType,
                               const QString &LinkData, bool ShowEditor, quint8 RecipientKind,
                               const QStringList &Attachments)
{
    // The builder lives only for this call, so nothing carries over from one message to the next.
    // Sender and Motconsu keep their defaults of -1.
    TMsgBuilder builder;
    return builder.Build(RecipientsText, Important, CreateTime, EndTime, DeliveryTime, DaysToLive, Subject, BodyText,
                         Category, ResourceId, LinkType, LinkData, ShowEditor, RecipientKind, Attachments);
}

int TMsgBuilder::Build(const QString &RecipientsText, bool Important, TDateTime CreateTime, TDateTime EndTime,
                       TDateTime DeliveryTime, int DaysToLive, const QString &Subject, const QString &BodyText,
                       quint8 Category, int ResourceId, TLinkType *LinkType, const QString &LinkData,
                       bool ShowEditor, quint8 RecipientKind, const QStringList &Attachments, int Sender, int Motconsu)
{
    // With -1 the sender found by the constructor stays.
    if (Sender != -1)
        SenderId = Sender;
    RecipientType = RecipientKind;
    this->Attachments = Attachments;
    MotconsuId = Motconsu;

    // Entries that are not positive integers are skipped without an error: "12,abc,-3,40" gives
    // recipients 12 and 40. All of them get the same RecipientKind.
    TStringList ids;
    ids.SetCommaText(RecipientsText);
    for (int i = 0; i < ids.Count(); ++i) {
        bool ok = false;
        const int id = ids.Strings(i).toInt(&ok);
        if (ok && id > 0)
            Recipients.Add(RecipientKind, id, QString());
    }
    // Tells OpenInEditor to leave the editor's receiving rows alone when the caller named nobody.
    NoRecipients = Recipients.Count() == 0;

    this->Category = Category;
    this->ResourceId = ResourceId;
    this->Subject = Subject;

    if (!BodyText.isEmpty())
        Body.AddText(BodyText);
    if (LinkType && !LinkData.isEmpty()) {
        // The link starts a paragraph of its own only when text precedes it; a message made of a
        // link alone gets no empty first paragraph.
        if (!Body.PlainText().isEmpty())
            Body.AddParagraph();
        Body.AddLink(LinkType, LinkData);
    }

    Priority = Important ? 1 : 0;

    // The order of these date steps matters: CreateDate has to be final before the delivery time
    // falls back to it and before the days to live are added to it. With 10 days to live the
    // message ends at CreateDate + 10, whatever EndTime said.
    if (CreateTime > 0)
        CreateDate = CreateTime;
    if (EndTime > 0)
        DeadDate = EndTime;
    DeliverOn = DeliveryTime > 0 ? DeliveryTime : CreateDate;
    if (DaysToLive > 0)
        DeadDate = CreateDate + DaysToLive;

    if (ShowEditor) {
        // Must run before the editor opens, because OpenInEditor hands TempAttachmentName over to
        // it.
        CopyAttachmentsToTempFolder();
        OpenInEditor(false, false, nullptr);
    } else {
        SendDirectly();
    }
    return MessageId;
}

// Takes over category, resource and priority from the source row and links the reply to it through
// SourceId and RootId. The body is not filled here; the editor receives the source itself through
// SetSource.
bool TMsgBuilder::Reply(TDataSet *Source, bool ToAll, bool AnswerToRejected)
{
    using messagebuilder_cpp::field;
    RecipientType = quint8(field(Source, "SENDER_TYPE")->AsInteger());
    SourceId = field(Source, "MSG_MESSAGES_ID")->AsInteger();
    RootId = field(Source, "ROOT")->AsInteger();
    // A source without a root starts the thread itself. Replying to message 70 with root 0 gives
    // root 70; replying to that reply keeps root 70.
    if (RootId <= 0)
        RootId = SourceId;

    Category = quint8(field(Source, "CATEGORY")->AsInteger());
    ResourceId = field(Source, "RESOURCE_ID")->AsInteger();
    TMsgProvider *provider = GetMsgInterface()->Provider.get();
    Priority = quint8(field(Source, "PRIORITY")->AsInteger());
    // Priority 2 is kept only if the provider permits it; without a provider it drops to 1.
    if (Priority == 2 && !(provider && provider->EmergencyAllowed()))
        Priority = 1;

    Subject = QStringLiteral("Re: ") + field(Source, "SUBJECT")->AsString();

    // Stays false even if the list ends up empty, so OpenInEditor replaces the editor's receiving
    // rows in every case.
    NoRecipients = false;
    Recipients.Clear();
    if (!field(Source, "SENDER_ID")->IsNull())
        Recipients.Add(quint8(field(Source, "SENDER_TYPE")->AsInteger()), field(Source, "SENDER_ID")->AsInteger(),
                       field(Source, "SENDER_ADDRESS")->AsString());

    if (ToAll) {
        std::unique_ptr<TDBCache> rows = NewMsgCache(access_);
        if (ServerModule && ServerModule->DBAccess1 == access_)
            rows->SetRequest(ServerModule->GetRequest());
        // Equal lower and upper bounds select just the receiving rows of the source message.
        rows->AppendRange(QStringLiteral("MSG_RECEIVING"), QStringLiteral("MESSAGES_ID"), {SourceId}, {SourceId});
        for (rows->First(); !rows->Eof(); rows->Next())
            Recipients.Add(quint8(field(rows.get(), "USER_TYPE")->AsInteger()),
                           field(rows.get(), "USER_ID")->AsInteger(), field(rows.get(), "USER_ADDERSS")->AsString());
        // Done after all additions, so the current user is also taken out when he was the sender
        // of the source.
        Recipients.Remove(0, access_->GetUserID(), QString());
    }

    return OpenInEditor(provider && provider->ReplyEditorModal(), AnswerToRejected, Source);
}

void TMsgBuilder::SendDirectly()
{
    using messagebuilder_cpp::field;
    if (Recipients.Count() == 0)
        throw Exception(GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("NeedReceiver")));
    TDBAccess *a = access_;
    const int messageId = a->GetID(QStringLiteral("MSG_MESSAGES"));
    // Reserves one id per recipient in a single call; the loop below hands them out as first + i.
    // With 3 recipients and a first id of 500 the rows get 500, 501 and 502.
    const int firstReceiving = a->GetID(QStringLiteral("MSG_RECEIVING"), QString(), Recipients.Count());
    MessageId = messageId;

    // Declared outside the lambda so that the caches still exist in the catch block, where their
    // pending rows are cancelled.
    std::unique_ptr<TDBCache> ownMessages, ownReceiving;
    TDBCache *messages = nullptr, *receiving = nullptr;
    try {
        a->InTransaction([&] {
            messages = messagebuilder_cpp::tableCache(a, QStringLiteral("MSG_MESSAGES"), ownMessages);
            messages->Append();
            FillMessageRecord(messages);
            field(messages, "MSG_MESSAGES_ID")->SetAsInteger(MessageId);
            messages->Post();
            // Copied inside the transaction: a missing file or folder raises here, and the message
            // row posted above is not committed.
            CopyAttachmentsToMessageFolder();
            receiving = messagebuilder_cpp::tableCache(a, QStringLiteral("MSG_RECEIVING"), ownReceiving);
            for (int i = 0; i < Recipients.Count(); ++i) {
                const TMsgUserInfo &to = Recipients.Items.at(i);
                // Appends only when no row is open already; a row in insert or edit state is
                // filled instead.
                if (receiving->State() != dsInsert && receiving->State() != dsEdit)
                    receiving->Append();
                receiving->FieldByName(receiving->GetKeyFields())->SetAsInteger(firstReceiving + i);
                field(receiving, "MESSAGES_ID")->SetAsInteger(MessageId);
                field(receiving, "USER_TYPE")->SetAsInteger(to.Kind);
                field(receiving, "USER_ID")->SetAsInteger(to.ID);
                field(receiving, "USER_ADDERSS")->SetAsString(to.Name);
                field(receiving, "EXTERNAL_SEND_STATUS")->SetAsInteger(0);
                field(receiving, "MODERATION_REQUIRED")->SetAsBoolean(false);
                // A new row: not read, not deleted, not saved (the columns
                // are not null).
                field(receiving, "READED")->SetAsBoolean(false);
                field(receiving, "DELETED")->SetAsBoolean(false);
                field(receiving, "SAVED")->SetAsBoolean(false);
                receiving->Post();
            }
        });
    } catch (...) {
        // The shared caches do not keep a half-written row for the next
        // message.
        messagebuilder_cpp::cancelPending(messages);
        messagebuilder_cpp::cancelPending(receiving);
        throw;
    }
}

bool TMsgBuilder::OpenInEditor(bool Modal, bool AnswerToRejected, TDataSet *Source)
{
    using messagebuilder_cpp::field;
    // Reset first, because Execute reads the flag afterwards to tell a refused editor from a shown
    // one.
    editorShown_ = false;
    TMsgInterface *intf = GetMsgInterface();
    if (intf->Provider)
        intf->Provider->UserType = RecipientType;
    const TMsgComposeEditorOpener &open = messagebuilder_cpp::opener();
    if (!open)
        throw Exception(QStringLiteral("Cannot open record: editor for table 'MSG_MESSAGES' was not registered."));
    IMsgComposeEditor *editor = open();
    try {
        TDataSet *message = editor->MessageData();
        // The editor's new record already has its key. It is taken over here, and
        // FillMessageRecord does not write that column.
        MessageId = field(message, "MSG_MESSAGES_ID")->AsInteger();
        editor->SetTempAttachmentName(TempAttachmentName);
        FillMessageRecord(message);
        editor->SetRecipientKind(RecipientType);

        if (!NoRecipients) {
            TDataSet *rows = editor->ReceivingData();
            rows->First();
            while (!rows->IsEmpty())
                rows->Delete();
            for (const TMsgUserInfo &to : Recipients.Items) {
                // A recipient with the same type, id and name as a row already added is skipped,
                // so duplicates in the list yield one row.
                if (rows->Locate(QStringLiteral("USER_TYPE;USER_ID;USER_ADDERSS"), QVariantList{to.Kind, to.ID, to.Name},
                                 0))
                    continue;
                rows->Append();
                field(rows, "USER_TYPE")->SetAsInteger(to.Kind);
                field(rows, "USER_ID")->SetAsInteger(to.ID);
                field(rows, "USER_ADDERSS")->SetAsString(to.Name);
                field(rows, "EXTERNAL_SEND_STATUS")->SetAsInteger(0);
                field(rows, "MODERATION_REQUIRED")->SetAsBoolean(false);
                rows->Post();
            }
            editor->ReloadRecipients(RecipientType != 0);
        }

        editor->SetSource(Source, AnswerToRejected);
        editor->FireBeforeShow();
        if (!editor->OpenAllowed()) {
            // Refused: nothing is shown, and the editor does not linger.
            editor->FreeEditor();
            return false;
        }
        // Set before the call: from here on the editor is no longer freed by the catch block, even
        // if showing it raises.
        editorShown_ = true;
        return editor->ShowEditor(Modal);
    } catch (...) {
        if (!editorShown_)
            editor->FreeEditor();
        throw;
    }
}

void TMsgBuilder::FillMessageRecord(TDataSet *DataSet)
{
    using messagebuilder_cpp::field;
    messagebuilder_cpp::setIntOrNull(DataSet, "MOTCONSU_ID", MotconsuId, MotconsuId < 1);
    field(DataSet, "CATEGORY")->SetAsInteger(Category);
    field(DataSet, "RESOURCE_ID")->SetAsInteger(ResourceId);
    // The sender's type is written as 0 on both paths; RecipientType describes the recipients
    // only.
    field(DataSet, "SENDER_TYPE")->SetAsInteger(0);
    field(DataSet, "SENDER_ID")->SetAsInteger(SenderId);
    field(DataSet, "PRIORITY")->SetAsInteger(Priority);
    field(DataSet, "SUBJECT")->SetAsString(Subject);
    // Both body columns come from this one RTF text, so the plain version cannot differ from the
    // formatted one.
    const QString rtf = Body.RtfText();
    field(DataSet, "BODY")->SetAsString(rtf);
    field(DataSet, "BODY_PLAIN")->SetAsString(RtfToPlainText(rtf));
    field(DataSet, "CREATE_DATE_TIME")->SetAsDateTime(CreateDate);
    field(DataSet, "DEAD_DATE_TIME")->SetAsDateTime(DeadDate);
    // An unset delivery time leaves the column untouched instead of writing a zero date. Replies
    // come here with it unset, as only Build assigns it.
    if (DeliverOn > 0)
        field(DataSet, "DELIVER_ON")->SetAsDateTime(DeliverOn);
    messagebuilder_cpp::setIntOrNull(DataSet, "SOURCE", SourceId, SourceId == -1);
    messagebuilder_cpp::setIntOrNull(DataSet, "ROOT", RootId, RootId == -1);
}

void TMsgBuilder::CopyAttachmentsToMessageFolder()
{
    if (Attachments.isEmpty())
        return;
    // MessageId and CreateDate determine the folder, so both must be final before this call.
    const QString folder = TMsgInterface::GetAttachmentFolder(MessageId, CreateDate);
    // Without the shared attachment folder the files would go nowhere.
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Attachments cannot be stored: the messaging's attachment folder is not set"));
    if (!ForceDirectories(folder))
        throw Exception(QStringLiteral("Cannot create the folder %1").arg(folder));
    messagebuilder_cpp::copyAttachments(Attachments, folder);
}

void TMsgBuilder::CopyAttachmentsToTempFolder()
{
    if (Attachments.isEmpty())
        return;
    // Without attachments this is not reached, and the editor gets an empty name.
    TempAttachmentName = GetMsgInterface()->NewTempAttachmentName();
    const QString folder = GetTempPathWithSlash() + TempAttachmentName;
    if (!ForceDirectories(folder))
        throw Exception(QStringLiteral("Cannot create the folder %1").arg(folder));
    messagebuilder_cpp::copyAttachments(Attachments, folder + QLatin1Char('/'));
}

bool TMsgBuilder::Execute()
{
    const TDateTime now = Now();
    Build(QString(), false, now, now + 100, now, 100, Subject, QString(), 0, 0, nullptr, QString(), true, 0,
          Attachments);
    // Build's message id would not show whether the open hook refused, and ShowEditor gives false
    // for a window that is not modal; the flag answers it.
    return editorShown_;
}

std::unique_ptr<IMsgBuilder> NewMsgBuilder() { return std::make_unique<TMsgBuilder>(); }
