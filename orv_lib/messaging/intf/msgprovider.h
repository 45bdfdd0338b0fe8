#pragma once
// What the host supplies to the messaging: the recipient kinds with their
// tables, documents and SQL texts, the checks of the editor and what the
// editor offers.  TMsgDefaultProvider offers the users of the kernel's
// user table as the only recipient kind (0).

#include <QtCore/QString>

class QObject;
class TDBAccess;
class TDataSet;

class TMsgProvider
{
public:
    virtual ~TMsgProvider() = default;

    virtual void GetCategoryCaption(int Category, int ResourceId, const QString &Default, QString &Text) = 0;
    // The editor's main control after the inherited one.
    virtual QObject *GetMainEditor(QObject *EditorForm, QObject *Control) = 0;
    // Empty: no link.
    virtual void GetCategoryLinkPrefix(int Category, QString &Prefix) = 0;
    virtual void GetRecipientSearchTable(int Kind, QString &TableName) = 0;
    // 0 single choice, 1 multiple choice.
    virtual quint8 GetRecipientLookupStyle(int Kind) = 0;
    virtual void GetRecipientRequestFile(int Kind, QString &FileName) = 0;
    virtual void GetRecipientDocFile(int Kind, QString &FileName) = 0;
    virtual void GetUserTypePrefix(int Kind, QString &Text) = 0;
    // Parameter MESSAGES_ID; columns USER_TYPE, USER_NAME, READED.
    virtual void GetRecipientsSQL(QString &SQL) = 0;
    virtual void GetSenderCaption(TDataSet *Message, QString &Text) = 0;
    // Parameters SOURCE, USER_ID; columns USER_TYPE, USER_NAME,
    // CREATE_DATE_TIME, SUBJECT, MSG_MESSAGES_ID.
    virtual void GetRepliesSQL(QString &SQL) = 0;
    // Parameter MSG_ID; columns msg_receiving_id, user_name.
    virtual void GetModerationRecipientsSQL(QString &SQL) = 0;
    virtual void AcceptMessage(TDataSet *Message, TDataSet *Receiving, bool &Accept, QString &Error) = 0;
    virtual void EditorShown(QObject *EditorForm) = 0;
    virtual bool EmergencyAllowed() = 0;
    virtual bool AttachmentsAllowed() = 0;
    virtual bool ModerationAvailable() = 0;
    virtual bool ReplyEditorModal() = 0;

    // The recipient kind of the message being composed.
    quint8 UserType = 0;
};

class TMsgDefaultProvider : public TMsgProvider
{
public:
    explicit TMsgDefaultProvider(TDBAccess *Access);

    void GetCategoryCaption(int Category, int ResourceId, const QString &Default, QString &Text) override;
    QObject *GetMainEditor(QObject *EditorForm, QObject *Control) override;
    void GetCategoryLinkPrefix(int Category, QString &Prefix) override;
    void GetRecipientSearchTable(int Kind, QString &TableName) override;
    quint8 GetRecipientLookupStyle(int Kind) override;
    void GetRecipientRequestFile(int Kind, QString &FileName) override;
    void GetRecipientDocFile(int Kind, QString &FileName) override;
    void GetUserTypePrefix(int Kind, QString &Text) override;
    void GetRecipientsSQL(QString &SQL) override;
    void GetSenderCaption(TDataSet *Message, QString &Text) override;
    void GetRepliesSQL(QString &SQL) override;
    void GetModerationRecipientsSQL(QString &SQL) override;
    // Refuses a message without recipients ("NeedReceiver").
    void AcceptMessage(TDataSet *Message, TDataSet *Receiving, bool &Accept, QString &Error) override;
    void EditorShown(QObject *) override {}
    // The right dskMsgCanSendExtraPriority.
    bool EmergencyAllowed() override;
    // TempDir is set.
    bool AttachmentsAllowed() override;
    // The right dskMsgModeration.
    bool ModerationAvailable() override;
    bool ReplyEditorModal() override { return true; }

    // The users' name as one text column (the kernel's user-name fields
    // joined by blanks, else the key) of the users table under Alias.
    QString UserNameSQL(const QString &Alias) const;
    // The description and membership queries' texts.
    QString DescriptionSQL() const;
    QString MembershipSQL() const;

private:
    TDBAccess *access_;
};
