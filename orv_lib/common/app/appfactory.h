#pragma once
// The application component factory: one process-wide object that hands out
// the dialog handler, the event sink and the progress-indicator source, and
// holds the run mode (window or silent).  Framework code asks it for a
// dialog, reports errors and progress through it, and is the same in both
// modes; a program that runs without a user replaces the handlers at start.

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

// ------------------------------------------------------------ enumerations

enum TMsgDlgType : unsigned char { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

enum TMsgDlgBtn : unsigned char {
    mbYes = 0,
    mbNo = 1,
    mbOK = 2,
    mbCancel = 3,
    mbAbort = 4,
    mbRetry = 5,
    mbIgnore = 6,
    mbAll = 7,
    mbNoToAll = 8,
    mbYesToAll = 9,
    mbHelp = 10
};

using TMsgDlgButtons = QList<TMsgDlgBtn>;

// Run modes of the process.
constexpr unsigned char AppModeWindow = 0;
constexpr unsigned char AppModeSilent = 1;

// --------------------------------------------------------- service interfaces

// One dialog as a handler receives it: what it shows, and what the user
// gave back (the check box's state and the comment, which hold the caller's
// values until the handler changes them).
struct TAppDialogRequest {
    enum TKind : unsigned char {
        dkCaptions,         // buttons by caption; answers the chosen position
        dkButtons,          // standard buttons; answers the chosen button's modal result
        dkButtonsCheck,     // standard buttons and a check box
        dkCaptionsCheck,    // buttons by caption and a check box
        dkComment,          // buttons by caption, a comment field and/or a check box
        dkCommentReadOnly,  // the same, the comment possibly read-only
        dkGlossary          // the same with a glossary for the comment
    };
    TKind Kind = dkCaptions;
    QString Msg;
    TMsgDlgType DlgType = mtInformation;
    QStringList Captions;   // the caption kinds
    TMsgDlgButtons Buttons; // dkButtons, dkButtonsCheck
    int DefaultIndex = 0;
    TNotifyEvent OnShow;    // dkCaptions
    QString Key;            // dkCaptions, dkButtons: the remembered-choice key
    QString CheckCaption;   // dkButtonsCheck, dkCaptionsCheck
    bool InitialChecked = false;
    bool ShowComment = false, ShowCheck = false, ReadOnly = false;
    QString GlossaryName, GlossaryParam;
    // The box's title; empty: the title of the dialog type.
    QString Caption;
    // Out: the check box's state, the comment.
    bool Checked = false;
    QString Comment;

    bool StandardButtons() const { return Kind == dkButtons || Kind == dkButtonsCheck; }
};

// The dialog handler: one operation, Show, answers a request (the chosen
// caption's position, or -1 when closed without a button; for standard
// buttons the chosen button's modal result, or 0).  The named operations
// are thin routines over it.
class IAppDialog
{
public:
    virtual ~IAppDialog() = default;
    virtual int Show(TAppDialogRequest &Request) = 0;

    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                   const TNotifyEvent &OnShow, const QString &Key);
    int MessageDlgBtns(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int DefaultIndex,
                       const QString &Key);
    int MessageDlgBtnsCheck(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                            int DefaultIndex, bool &Checked, const QString &CheckCaption, bool InitialChecked);
    int MessageDlgCheck(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                        bool &Checked, const QString &CheckCaption, bool InitialChecked);
    int MessageDlgComment(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                          bool ShowComment, bool ShowCheck, QString &Comment, bool &Checked);
    int MessageDlgCommentReadOnly(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                  int DefaultIndex, bool ShowComment, bool ShowCheck, QString &Comment,
                                  bool &Checked, bool ReadOnly);
    int MessageDlgGlossary(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                           bool ShowComment, bool ShowCheck, QString &Comment, bool &Checked, bool ReadOnly,
                           const QString &GlossaryName, const QString &GlossaryParam);

private:
    int ShowCommentDialog(TAppDialogRequest::TKind Kind, const QString &Msg, TMsgDlgType DlgType,
                          const QStringList &Buttons, int DefaultIndex, bool ShowComment, bool ShowCheck,
                          QString &Comment, bool &Checked, bool ReadOnly, const QString &GlossaryName,
                          const QString &GlossaryParam);
};

// The event sink.
class IAppEvent
{
public:
    virtual ~IAppEvent() = default;
    // An error that ended an operation.
    virtual void ShowError(const std::exception &E) = 0;
    // A line for the program's log.
    virtual void WriteLog(const QString &Text) = 0;
    // A transient notification (progress steps, logged dialogs); may be dropped.
    virtual void Notify(const QString &Text) = 0;
};

// A progress bar handed out by a host's indicator source.
class IProgressBarIndicator
{
public:
    virtual ~IProgressBarIndicator() = default;
    virtual bool GetHidden() const = 0;
    virtual void SetHidden(bool Value) = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int Value) = 0;
    virtual void SetText(const QString &Value) = 0;
    virtual void GetText(QString &Value) const = 0;
    virtual int GetMin() const = 0;
    virtual int GetMax() const = 0;
    virtual void StepBy(int Delta) = 0;
    // The maximum a long operation sets once it knows its size; a bar that
    // keeps its own ignores it.
    virtual void SetMax(int Value) { Q_UNUSED(Value); }
};

// The progress-indicator source; nothing in the framework implements it.
class IAppIndicator
{
public:
    virtual ~IAppIndicator() = default;
    virtual void CreateIndicator(int Kind, TObject *Owner, int Reserved, const QString &Caption,
                                 std::shared_ptr<IProgressBarIndicator> &Indicator) = 0;
};

using IAppDialogPtr = std::shared_ptr<IAppDialog>;
using IAppEventPtr = std::shared_ptr<IAppEvent>;
using IAppIndicatorPtr = std::shared_ptr<IAppIndicator>;

// ------------------------------------------ setters found by their identifiers

// The one-operation setter interfaces, found on the factory by their
// identifiers (Supports / QueryInterface<I>), so start-up code can change
// the factory without knowing its class.
class IAppIndicatorSetup
{
public:
    static constexpr TIID IID{0x4142B265, 0xFA68, 0x4A6C, 0x9C, 0xD7, 0xBD, 0xE5, 0x9C, 0x7E, 0xD4, 0xFF};
    virtual void SetIndicator(const IAppIndicatorPtr &Value) = 0;

protected:
    ~IAppIndicatorSetup() = default;
};

class IAppEventSetup
{
public:
    static constexpr TIID IID{0xCC1E028F, 0xEFB2, 0x440F, 0xBC, 0x58, 0xF2, 0xFC, 0xA1, 0x3C, 0x46, 0x3A};
    virtual void SetAppEvent(const IAppEventPtr &Value) = 0;

protected:
    ~IAppEventSetup() = default;
};

class IAppDialogSetup
{
public:
    static constexpr TIID IID{0xF6E0FA34, 0xEA6F, 0x45E0, 0x8E, 0x20, 0x15, 0x1F, 0x45, 0xC2, 0x4D, 0x59};
    virtual void SetDialog(const IAppDialogPtr &Value) = 0;

protected:
    ~IAppDialogSetup() = default;
};

class IAppModeSetup
{
public:
    static constexpr TIID IID{0xACFCE3EC, 0x226E, 0x47DF, 0x83, 0x0C, 0x7C, 0x6F, 0xE0, 0x0C, 0x55, 0xD5};
    virtual void SetMode(unsigned char Value) = 0;

protected:
    ~IAppModeSetup() = default;
};

// ------------------------------------------------------------------ factory

// Creates the default window dialog handler.  The window layer registers
// it at start-up; without it the factory's default handler answers every
// dialog as closed without a button and passes the message to the event
// sink's Notify, so nothing asked is lost.
using TAppWindowDialogCreator = std::function<IAppDialogPtr()>;
// Shows a plain message (the default event sink's error display).  The
// window layer registers it; without it the message goes to the standard
// error stream.
using TAppShowMessageHook = std::function<void(const QString &Msg, TMsgDlgType DlgType)>;

class TOrvAppComponentFactory : public TOrvInterfacedWithoutRefCountObject,
                                public IAppIndicatorSetup,
                                public IAppEventSetup,
                                public IAppDialogSetup,
                                public IAppModeSetup
{
public:
    // The process's factory, created on first call.  After the factory's
    // finalization, raises EAssertionFailed
    // "TOrvAppComponentFactory.Instance was destroyed".
    static TOrvAppComponentFactory &Instance();

    bool Supports(const TIID &iid) const override;

    IAppDialogPtr GetDialog();
    IAppEventPtr GetAppEvent();
    IAppIndicatorPtr GetIndicator() const { return indicator_; }
    unsigned char GetMode() const { return mode_; }
    bool IsMode(unsigned char Value) const { return mode_ == Value; }

    void SetDialog(const IAppDialogPtr &Value) override { dialog_ = Value; }
    void SetAppEvent(const IAppEventPtr &Value) override { appEvent_ = Value; }
    void SetIndicator(const IAppIndicatorPtr &Value) override { indicator_ = Value; }
    void SetMode(unsigned char Value) override { mode_ = Value; }

    // Mode 0; the kept handlers are released.
    void Reset();

    static void SetWindowDialogCreator(const TAppWindowDialogCreator &Creator);
    static void SetShowMessageHook(const TAppShowMessageHook &Hook);
    static const TAppShowMessageHook &ShowMessageHook();

    ~TOrvAppComponentFactory() override;

private:
    TOrvAppComponentFactory();
    friend void FinalizeAppComponentFactory();

    IAppDialogPtr dialog_;
    IAppEventPtr appEvent_;
    IAppIndicatorPtr indicator_;
    unsigned char mode_ = AppModeWindow;
};

// The factory's finalization (run at the end of the process): destroys the
// factory and marks it destroyed, so late callers fail instead of
// recreating it.
void FinalizeAppComponentFactory();

// Same as TOrvAppComponentFactory::Instance().GetIndicator().
IAppIndicatorPtr GetAppIndicator();

// Shows E through the application's event sink (nothing without one).
void ShowAppError(const std::exception &E);

// Runs Work; an error it raises is shown (ShowAppError) and goes no
// further, so it never leaves a Qt event handler.  True when Work ended
// without one.
template <class F>
bool RunShowingErrors(F &&Work)
{
    try {
        Work();
        return true;
    } catch (const std::exception &e) {
        ShowAppError(e);
        return false;
    }
}

// ------------------------------------------------------- default handlers

// The default event sink: ShowError shows the exception's message as a
// plain message; WriteLog and Notify do nothing.
class TAppEventEmpty : public IAppEvent
{
public:
    void ShowError(const std::exception &E) override;
    void WriteLog(const QString &) override {}
    void Notify(const QString &) override {}
};

// The default dialog handler: hands each dialog to the window dialog
// handler of the window layer when one is registered; otherwise answers it
// as closed without a button (-1, or 0 for the operations over standard
// buttons; Checked false) after passing the message to the event sink's
// Notify.
class TorvAppDialogDefault : public IAppDialog
{
public:
    TorvAppDialogDefault();
    int Show(TAppDialogRequest &Request) override;

    // The window handler in use, or nullptr.
    IAppDialog *Window() const { return window_.get(); }

private:
    void Unanswered(const QString &Msg);
    IAppDialogPtr window_;
};

// ------------------------------------------------ routines of the dialogs

// Modal result of a standard button: yes 6, no 7, OK 1, cancel 2, abort 3,
// retry 4, ignore 5, all 8, no to all 9, yes to all 10, help 0.
int MsgDlgBtnModalResult(TMsgDlgBtn Btn);
// 0 when Index is outside Buttons, else the modal result of Buttons[Index].
int MsgDlgBtnToModalResult(const TMsgDlgButtons &Buttons, int Index);
// Caption of a standard button; a value outside mbYes .. mbHelp raises
// Exception "OrvMessageDlg: unknown TMsgDlgBtn type [%d]".
QString GetMsgDlgButtonCaption(int Btn);
QStringList BuildCustomBtnNames(const TMsgDlgButtons &Buttons);
// Source of the translated button captions (number 10 + button: the texts
// of the dialogs' localized constants).  The localization layer registers
// it; without it the built-in texts are used.
using TMsgDlgCaptionSource = std::function<QString(int TextNumber, const QString &Default)>;
void SetMsgDlgCaptionSource(const TMsgDlgCaptionSource &Source);

// The routines through which the framework asks the user: the current
// dialog handler of the factory.
int OrvMessageDlg(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                  const TNotifyEvent &OnShow = TNotifyEvent(), const QString &Key = QString());
int OrvMessageDlgBtns(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int DefaultIndex,
                      const QString &Key = QString());
// The same with the caller's title on the box (the window's own texts).
int OrvMessageBox(const QString &Msg, const QString &Caption, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                  int DefaultIndex);
// A plain message through the registered show-message hook.
void OrvShowMessage(const QString &Msg, TMsgDlgType DlgType);
