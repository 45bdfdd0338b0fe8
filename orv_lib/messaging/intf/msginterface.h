#pragma once
// The one object through which the messaging reaches its shared state: the
// inbox folders, the poll timer, the tray indicator, the provider the host
// supplies and two prepared queries; the host-set globals beside it; and
// the small services the messaging's forms call.  Only a host that
// initialises the messaging makes the interface (MsgInitDefault, or a
// host's own set-up through SetMsgInterface); until then GetMsgInterface
// raises "MsgInterface is not initialized. Call MsgInit() before using
// MsgInterface".

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QObject;
class QTimer;
class TDataSet;
class TIntegerList;
class TLightQuery;
class TMsgProvider;

// One inbox folder.
class TMsgFolder
{
public:
    // Topic kind the folder lists (0 for a personal folder).
    quint8 Category = 0;
    // Object within the category, -1 = any.
    int ResourceId = -1;
    QString Caption;
    // A disabled folder shows nothing.
    bool Enabled = true;
    // 0 = personal (messages to the user's recipient ids), 1 = category.
    quint8 Kind = 0;
};

// The tray image that shows new messages and the poll's failures (made by
// the host's set-up; the interface does not own it).
class TMsgTrayIndicator
{
public:
    virtual ~TMsgTrayIndicator() = default;
    virtual void SetBlinking(bool Value) = 0;
    virtual void SetError(bool Value) = 0;
    virtual bool IsBlinking() const = 0;
    // The text shown when the mouse rests on the image.
    virtual void SetHint(const QString &Value) { Hint = Value; }
    QString Hint;
    // The handler the host's set-up gives the indicator; the interface
    // clears it when it goes.
    std::function<void()> OnClick;
};

// Raised by the poll while the connection is busy opening a cursor.
class EServerBusy : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EServerBusy"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EServerBusy(*this); }
};

// What the poll asks of the windows and the desktop; the messaging windows
// fill it in (an empty entry does nothing).
struct TMsgPollWindows
{
    // The newest-message window: an entry unless it holds the id already.
    std::function<void(int Id, const QString &Text, TDateTime Created, quint8 Priority)> AddNewest;
    // The newest-message window laid out and shown.
    std::function<void()> ShowNewest;
    // The emergency alert, modal, for that many messages.
    std::function<void(int Count)> ShowEmergencyAlert;
    // The message opened read-only in its editor, shown modally.
    std::function<void(int MessageId, TMsgFolder *Folder)> OpenEmergencyMessage;
    // The two tones of a new message.
    std::function<void()> Beep;
    // The taskbar button flashed until the program comes to the foreground.
    std::function<void()> FlashTaskbar;
    // The indicator placed in the task panel's tray.
    std::function<void(TMsgTrayIndicator *Indicator)> PlaceIndicator;
};
void SetMsgPollWindows(const TMsgPollWindows &Windows);
TMsgPollWindows &MsgPollWindows();

// Ids of the messages announced in this run (made empty on first use,
// freed by MsgDone); a reminder takes its message's id out again.
TIntegerList *NotifiedMessageIds();

class TMsgInterface
{
public:
    TMsgInterface();
    ~TMsgInterface();
    TMsgInterface(const TMsgInterface &) = delete;
    TMsgInterface &operator=(const TMsgInterface &) = delete;

    // Owned; the first is the one the poll watches.
    QList<TMsgFolder *> Folders;
    // A new folder at the end of the list.
    TMsgFolder *AddFolder(const QString &Caption, quint8 Kind = 0, quint8 Category = 0, int ResourceId = -1);
    QTimer *PollTimer;
    bool SavedTimerState = false;
    TMsgTrayIndicator *TrayIndicator = nullptr;
    std::unique_ptr<TMsgProvider> Provider;
    bool Busy = false;
    // Parameter MSG_MESSAGES_ID; one row with USER_TYPE, USER_NAME,
    // CREATE_DATE_TIME and SUBJECT of the message and its sender.
    std::unique_ptr<TLightQuery> DescriptionQuery;
    // Parameters MSG_MESSAGES_ID and USER_ID; one row with the count CNT of
    // the user's relations to the message.
    std::unique_ptr<TLightQuery> MembershipQuery;

    // "MSG_RECEIVING.USER_ID = " + id, or "... in (" + ids + ")".
    QString BuildRecipientCondition() const;
    bool IsRelated(int MessageId);
    // Id above 0 and related to the current user.
    bool ShowSourceLink(int MessageId);
    // Sender kind's prefix, sender name, creation time and subject; empty
    // for a message that does not exist.
    QString DescribeMessage(int MessageId);
    // The field's text, or "Error: record is not exists".
    QString GetMessageField(int MessageId, const QString &FieldName);
    QString GetMessageSubject(int MessageId) { return GetMessageField(MessageId, QStringLiteral("Subject")); }
    // The local path of TempDir (a Windows path, made local) + year/month/
    // id/ of the message's creation time; empty for a message that does not
    // exist and while TempDir is empty.
    QString GetAttachmentFolder(int MessageId);
    // The same for a message created at that time (one being written).
    static QString GetAttachmentFolder(int MessageId, TDateTime Created);
    // year/month/ (two digits) of the date.
    static QString GetDateFolder(TDateTime Date);
    QString NewTempAttachmentName() const;
    // The defaults of a new outgoing message on the data set's current row.
    void NewOutgoingRecord(TDataSet *DataSet);
    void StopBlinking();
    // The poll tick: the first folder checked, the indicator's hint and
    // error state set from the outcome (see the source for the order).
    void PollMessages();
    // Reads the folder's newest unread messages (at most 20) into the
    // newest-message window, announces those not announced before and
    // forces unread emergency messages on the user; the number read.
    int CheckFolder(TMsgFolder *Folder);
    // Sound, blinking and popup as the settings Beep, BlinkSmallIcon and
    // Popup say (1 always, 2 only when important, else never); the taskbar
    // flash always.
    void NotifyNewMessages(bool Important);
    // The first folder of the category; nullptr when none.
    TMsgFolder *FindFolderByCategory(quint8 Category) const;
    void SuspendPolling();
    void ResumePolling();
    QString GetModerationSQL();
    // Forwards the message of the data set's current row to the users the
    // forward chooser answers (nothing when it answers none).
    void Forward(TDataSet *MessageDataSet);
    // Forwards the message to the users given, in that order: an existing
    // row of the user is revived as new with the forwarder, a missing one
    // is appended.
    void ForwardTo(int MessageId, const QList<int> &UserIds);

    // A reply through the message builder (made and freed here): true when
    // a modal editor closed with OK.
    bool Reply(TDataSet *Source, bool ToAll, bool ToRejected);

    // The message list's bridges (through the list windows the messaging
    // windows register): nothing while no list is open.
    // The first message list that exists, or nullptr.
    QObject *FindMessageList();
    // The message list over a new folder module, captioned "MessageList".
    void OpenMessageList();
    // Titles and filters of the open list's inbox folders.
    void RefreshListFolders();
    // The open list's row of the message read again, its controls updated.
    void RefreshListRow(int MessageId);
    void RememberListPosition();
    void RestoreListPosition();
};

// What the interface's list bridges ask of the message list windows (the
// messaging windows fill it in; an empty entry does nothing).
struct TMsgListWindows
{
    std::function<QObject *()> Find;
    std::function<void()> Open;
    std::function<void(QObject *List)> RefreshFolders;
    std::function<void(QObject *List, int MessageId)> RefreshRow;
    std::function<void(QObject *List)> RememberPosition;
    std::function<void(QObject *List)> RestorePosition;
};
void SetMsgListWindows(const TMsgListWindows &Windows);

// The interface; Exception "MsgInterface is not initialized. Call MsgInit()
// before using MsgInterface" while none was set.
TMsgInterface *GetMsgInterface();
bool MsgInterfaceExists();
// Makes the interface the process's (the previous one is freed) and gives
// the message links their captions through it.
void SetMsgInterface(std::unique_ptr<TMsgInterface> Interface);
// The end of the messaging: the interface freed (the indicator's handler
// cleared), the message links' captions taken back, the globals back to
// empty.
void MsgDone();

// The host-set globals (none set by the framework; empty, zero or off until
// a host sets them).
// The recipient ids the user reads messages for (made empty on first use,
// freed by MsgDone).
TIntegerList *MsgUserIds();
// The discussion folder's category (0 = none) and object.
quint8 &MsgDiscussionCategory();
int &MsgDiscussionResourceId();
// The messaging's own light queries run on the kernel's second read-only
// connection.
bool &MsgUseReadOnlyInstance();

// "MSG_RECEIVING.USER_ID = " + id for one recipient id, else
// "MSG_RECEIVING.USER_ID in (" + the ids joined by "," + ")"; "0=1" for
// none (no row is the user's).
QString BuildRecipientCondition();
// Whether the current user holds the moderation right.
bool MsgUserIsModerator();

// What Forward asks for the users to forward to (in the chooser's order;
// empty: none chosen).  The messaging windows set the chooser over the
// users table; without one nobody is chosen.
using TMsgForwardChooser = std::function<QList<int>(const QString &Caption)>;
void SetMsgForwardChooser(const TMsgForwardChooser &Chooser);
