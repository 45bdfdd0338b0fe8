#pragma once
// The record editor of MSG_MESSAGES: composes a new message (insert mode),
// lets the sender change an own message (edit mode) and shows a received
// one (view mode).  Its detail is the message's receiving rows
// (ReceivingCache); the recipient lookup chooses them.  The reader marks
// the message read (also on leaving it), saved, or asks to be reminded;
// the editor replies, forwards and moderates.  It is also the message
// builder's editor (IMsgComposeEditor).

#include "orv_lib/messaging/builder/messagebuilder.h"
#include "orv_lib/proto/ui/editors/editform.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDBEdit;
class TDBRichEdit2;
class TDBValuesComboBox;
class TGridOperator;
class TMsgDbwMessage;
class TMsgFolder;
class TPowerDBGrid;
class TRVToolBar;

class TMsgEditForm : public TDBEditForm, public IMsgComposeEditor
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TMsgEditForm, TDBEditForm)
public:
    explicit TMsgEditForm(QWidget *Owner = nullptr);
    ~TMsgEditForm() override;

    // The display format of the three date-time fields and their edit mask.
    static QString DateFormat() { return QStringLiteral("dd/mm/yyyy hh:nn"); }
    static QString DateEditMask() { return QStringLiteral("!99/99/9999 99:99;1;"); }
    // The recipients last chosen in any editor of the process (the
    // recipient lookup's key list as text).
    static QString &LastRecipients();
    // Asked with kind 0 before the builder shows an editor, kind 1 before
    // the moderation actions are enabled; empty: every answer is true.
    using TOpenHook = std::function<bool(TMsgEditForm *Editor, int Kind)>;
    static TOpenHook &OpenHook();

    // ---- handlers and overrides
    void FormCreate() override;
    void EditCacheNewRecord();
    void EditorSetMode();
    void SetMode(TDataSetState NewMode) override;
    void EditorAfterScroll();
    void EditorBeforeScroll();
    void EditorAcceptRecord(bool &Accept);
    // The recipient lookup's chosen keys changed.
    void setMaster();
    void btnAddReceiversClick();
    void btnDeleteReceiversClick();
    // The receivers grid's settings dialog (all rows, no packets), then
    // the rows read again.
    void btnCfgReceiversClick();
    // The grid's settings applied: a 16-pixel marker column of
    // MSG_RECEIVING_ID first (no caption, no search).
    void ReceiversGridOperatorLoadSearch();
    void ReadedClick();
    void MarkReadOnLeave();
    void tbSavedClick();
    // A timed reminder item: Minutes after the server's time.
    void RememberInMinutes(int Minutes);
    void RememberNeverClick();
    void BtnSendClick();
    void BtnReplyClick();
    void ReplyAllMenuItemClick();
    void mniForwardClick();
    void FormShow();
    void FormDestroy();
    // A new message saved: its list row refreshed and the attachments of
    // the temporary folder copied into its own folder; a saved reply with
    // "delete the source" checked deletes the source for the user.
    bool SaveRecord() override;
    void AfterSaveHook() override;
    // Opens the message's attachment folder (made first) in the desktop's
    // file manager; the folder.
    QString tbAttachmentsClick();
    // The folder attachments go to: a temporary one for a new message.
    QString AttachmentFolder();
    // The one-cell table quoting Body (rich text) with the link to the
    // source message (above 0) at the caret.
    void InsertQuote(const QString &Body, int SourceId);
    // Focus, the mode again, the source panel and the quote of the source
    // object (a message view, a data set, a message list or an editor).
    void DoShow();
    void UpdateSourcePanel();
    // The topic: the caption of the folder of the record's category, then
    // the provider's; the label a link for a folder of a category above 0.
    virtual void UpdateCategoryDisplay();
    virtual QString GetCategoryCaption();
    void DisplayCategoryClick();
    void btResetCategoryClick();
    // The four moderation actions, on the edited record.
    void ModeraionAllowAllActionExecute();
    void ModerationAllowSeparatelyActionExecute();
    void ModerationBanWithAnswerActionExecute();
    void ModerationBanAllActionExecute();
    bool ModerationEnabled();
    QObject *GetMainEditor(QObject *Argument);
    void cbxDeleteSourceMessageAfterReplyClick();
    void ExpandSourceButtonClick();
    // The source message deleted for the current user; EDBKernelError
    // "YouAreNotReceiver" without a receiving row of the user.
    void DeleteSourceMessage();
    // The bottom bar's right part laid out on the form's width.
    void pnlBottomRightResize();

    // Changes the current user's own receiving row (a date not above 0
    // clears the field); Exception "You are not a receiver" without one.
    void SetMyReceivingField(const QString &Field, const QVariant &Value);
    // The reminder button's caption for the current user's row.
    QString ReminderCaption() const;
    void UpdateReminderCaption();
    void UpdateControls();
    bool IsOwnMessage() const;
    bool IsReceiver() const;
    int MessageId() const;
    TMsgDbwMessage *Worker() const { return worker_.get(); }

    // ---- IMsgComposeEditor
    TDataSet *MessageData() override;
    TDataSet *ReceivingData() override;
    void SetTempAttachmentName(const QString &Name) override { TempAttachmentName = Name; }
    void SetRecipientKind(quint8 Kind) override { RecipientKind = Kind; }
    void ReloadRecipients(bool Highlight) override;
    void SetSource(TDataSet *Source, bool AnswerToRejected) override;
    void FireBeforeShow() override;
    bool OpenAllowed() override;
    bool ShowEditor(bool Modal) override;
    void FreeEditor() override;

    // ---- components
    TDBEdit *SUBJECT, *CREATE_DATE_TIME, *DEAD_DATE_TIME, *DELIVER_ON;
    TDBLookup *SenderLookup, *RecipientLookup;
    QLabel *DisplayCategory;
    QToolButton *btResetCategory, *BtnReply, *SpeedButton1, *tbAttachments;
    QMenu *ReplyMenu;
    QAction *ReplyMenuItem, *ReplyAllMenuItem, *mniForward;
    QCheckBox *Saved, *Readed, *cbxDeleteSourceMessageAfterReply;
    QTabWidget *Pages;
    QWidget *tsBody, *tsReceiving;
    TPowerDBGrid *ReceiversGrid;
    TGridOperator *ReceiversGridOperator;
    QPushButton *btnAddReceivers, *btnDeleteReceivers, *btnCfgReceivers;
    TDBValuesComboBox *PRIORITY;
    QWidget *pnlBottom, *pnlBottomLeft, *pnlBottomCenter, *pnlBottomRight;
    QLabel *lblRemember, *lblDeliverOn;
    QToolButton *RememberButton, *ModerationButton;
    QMenu *ModerationMenu;
    QAction *ModeraionAllowAllAction, *ModerationAllowSeparatelyAction, *ModerationBanWithAnswerAction,
        *ModerationBanAllAction;
    QMenu *RememberMenu;
    QPushButton *BtnSend;
    QWidget *pnlSource;
    QLabel *SourceLink;
    QToolButton *ExpandSourceButton;
    TDBCache *ReceivingCache;
    TDBRequest *ReceivingRequest;
    TDataSource *ReceivingSource;
    TDBRichEdit2 *RichEdit = nullptr;
    TRVToolBar *RichToolBar = nullptr;

    // ---- state
    quint8 RecipientKind = 0;
    QPointer<QObject> SourceObject;
    bool AnswerToRejected = false;
    QString TempAttachmentName, TempPath;
    bool WasShown = false;
    std::function<void(TMsgEditForm *)> OnBeforeShow;

protected:
    void Loaded() override;
    void showEvent(QShowEvent *event) override;
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The receiving rows of the message, all of them, in a cache of their
    // own over ReceivingRequest's text.
    std::unique_ptr<TDBCache> allReceivingRows();
    bool anyRowWith(const char *Field);
    int currentUserId() const;
    std::unique_ptr<TMsgDbwMessage> worker_;
    void copyAttachments();
    void bindWorker();
    void moderate(const std::function<bool()> &Action);
    TMsgFolder *categoryFolder() const;
    bool inReadedUpdate_ = false;
    bool savedNew_ = false;
    bool destroyed_ = false;
};

// Registers the editor with the form factory and as the record editor of
// MSG_MESSAGES (the messaging windows' start-up); Uninstall takes the
// registration back.
void InstallMsgEditForm();
void UninstallMsgEditForm();
