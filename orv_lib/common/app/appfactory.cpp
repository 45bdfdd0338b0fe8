/*
 * Keeps the process-wide factory of dialog, event and indicator handlers, and the routines through
 * which the program asks questions and shows messages. A dialog routine packs its arguments into a
 * TAppDialogRequest and passes it to Show() of the factory's dialog. The default dialog forwards
 * it to a window dialog if a creator was registered, and otherwise notifies the event handler and
 * returns a "no answer" value. The creator, message hook and caption source live outside the
 * factory, so Reset() does not clear them. The creator must be registered before the default
 * dialog is made, because only its constructor reads it.
 */
#include "orv_lib/common/app/appfactory.h"

#include <cstdio>

namespace appfactory_cpp {

// Owned here: made by the first Instance() call and deleted by FinalizeAppComponentFactory().
TOrvAppComponentFactory *instance = nullptr;
// Once set it is not cleared, so late calls during process exit cannot bring a new factory to
// life.
bool destroyed = false;

// A function-local static is built on first use, so static initializers of other units can
// register a creator whatever the initialization order. The two accessors below work the same way.
TAppWindowDialogCreator &windowDialogCreator()
{
    static TAppWindowDialogCreator creator;
    return creator;
}

TAppShowMessageHook &showMessageHook()
{
    static TAppShowMessageHook hook;
    return hook;
}

TMsgDlgCaptionSource &captionSource()
{
    static TMsgDlgCaptionSource source;
    return source;
}

// Destroys the factory at the end of the process, as the unit's
// finalization does.
struct Finalizer {
    ~Finalizer() { FinalizeAppComponentFactory(); }
};
// Exists only for its destructor, which runs during static destruction.
Finalizer finalizer;

// The project's Exception already carries a QString, so its text is taken without a detour through
// the local 8-bit encoding, which could lose characters. Other exceptions have only what().
QString exceptionMessage(const std::exception &E)
{
    if (auto *e = dynamic_cast<const Exception *>(&E))
        return e->Message();
    return QString::fromLocal8Bit(E.what());
}

} // namespace appfactory_cpp

// ------------------------------------------------------------------ factory

TOrvAppComponentFactory::TOrvAppComponentFactory()
{
    // Gives mode_ its first value; the handlers stay empty until they are asked for.
    Reset();
}

TOrvAppComponentFactory::~TOrvAppComponentFactory() = default;

// Creates the factory on demand, and throws once it has been finalized instead of returning a
// dangling reference.
TOrvAppComponentFactory &TOrvAppComponentFactory::Instance()
{
    if (appfactory_cpp::destroyed)
        throw EAssertionFailed(QStringLiteral("TOrvAppComponentFactory.Instance was destroyed"));
    if (!appfactory_cpp::instance)
        appfactory_cpp::instance = new TOrvAppComponentFactory();
    return *appfactory_cpp::instance;
}

// May be called again, since deleting a null pointer does nothing. A call before the first
// Instance() also bars the factory from being created later.
void FinalizeAppComponentFactory()
{
    delete appfactory_cpp::instance;
    appfactory_cpp::instance = nullptr;
    appfactory_cpp::destroyed = true;
}

// An interface is supported if it is one of the four setup interfaces named here or one the base
// class knows.
bool TOrvAppComponentFactory::Supports(const TIID &iid) const
{
    return iid == IAppIndicatorSetup::IID || iid == IAppEventSetup::IID || iid == IAppDialogSetup::IID ||
           iid == IAppModeSetup::IID || TOrvInterfacedWithoutRefCountObject::Supports(iid);
}

// Makes the default dialog only if none is set. The caller shares ownership, so a dialog in use
// outlives a Reset().
IAppDialogPtr TOrvAppComponentFactory::GetDialog()
{
    if (!dialog_)
        dialog_ = std::make_shared<TorvAppDialogDefault>();
    return dialog_;
}

IAppEventPtr TOrvAppComponentFactory::GetAppEvent()
{
    if (!appEvent_)
        appEvent_ = std::make_shared<TAppEventEmpty>();
    return appEvent_;
}

// Drops the factory's share of each handler. The next GetDialog() builds a new default dialog,
// which picks up the window creator registered by then.
void TOrvAppComponentFactory::Reset()
{
    mode_ = AppModeWindow;
    dialog_.reset();
    appEvent_.reset();
    indicator_.reset();
}

// Affects only default dialogs constructed afterwards; an existing one keeps the window it has
// until Reset() drops it.
void TOrvAppComponentFactory::SetWindowDialogCreator(const TAppWindowDialogCreator &Creator)
{
    appfactory_cpp::windowDialogCreator() = Creator;
}

void TOrvAppComponentFactory::SetShowMessageHook(const TAppShowMessageHook &Hook)
{
    appfactory_cpp::showMessageHook() = Hook;
}

const TAppShowMessageHook &TOrvAppComponentFactory::ShowMessageHook()
{
    return appfactory_cpp::showMessageHook();
}

IAppIndicatorPtr GetAppIndicator()
{
    return TOrvAppComponentFactory::Instance().GetIndicator();
}

// With the default event handler the text goes on to OrvShowMessage(), and so to the hook or
// stderr. After finalization, Instance() throws from here.
void ShowAppError(const std::exception &E)
{
    if (const IAppEventPtr ev = TOrvAppComponentFactory::Instance().GetAppEvent())
        ev->ShowError(E);
}

// ------------------------------------------------------- default handlers

void TAppEventEmpty::ShowError(const std::exception &E)
{
    OrvShowMessage(appfactory_cpp::exceptionMessage(E), mtWarning);
}

TorvAppDialogDefault::TorvAppDialogDefault()
{
    // Without a creator, or if it returns null, window_ stays empty and Show() takes the
    // unanswered path.
    if (const auto &creator = appfactory_cpp::windowDialogCreator())
        window_ = creator();
}

void TorvAppDialogDefault::Unanswered(const QString &Msg)
{
    TOrvAppComponentFactory::Instance().GetAppEvent()->Notify(Msg);
}

int TorvAppDialogDefault::Show(TAppDialogRequest &Request)
{
    if (window_)
        return window_->Show(Request);
    Unanswered(Request.Msg);
    // Nobody saw the check box, so it counts as unticked even if InitialChecked was true. The
    // comment kinds keep the Checked value they came with.
    if (Request.Kind == TAppDialogRequest::dkButtonsCheck || Request.Kind == TAppDialogRequest::dkCaptionsCheck)
        Request.Checked = false;
    // 0 is also what MsgDlgBtnToModalResult() gives for no button; -1 cannot be mistaken for an
    // index into the captions.
    return Request.StandardButtons() ? 0 : -1;
}

// ------------------------------------------------ the named dialog routines

int IAppDialog::MessageDlg(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                           const TNotifyEvent &OnShow, const QString &Key)
{
    // Fields not assigned here, such as Caption, keep the defaults of TAppDialogRequest.
    TAppDialogRequest r;
    r.Kind = TAppDialogRequest::dkCaptions;
    r.Msg = Msg;
    r.DlgType = DlgType;
    r.Captions = Buttons;
    r.DefaultIndex = DefaultIndex;
    r.OnShow = OnShow;
    r.Key = Key;
    return Show(r);
}

int IAppDialog::MessageDlgBtns(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                               int DefaultIndex, const QString &Key)
{
    TAppDialogRequest r;
    r.Kind = TAppDialogRequest::dkButtons;
    r.Msg = Msg;
    r.DlgType = DlgType;
    r.Buttons = Buttons;
    r.DefaultIndex = DefaultIndex;
    r.Key = Key;
    return Show(r);
}

int IAppDialog::MessageDlgBtnsCheck(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                                    int DefaultIndex, bool &Checked, const QString &CheckCaption,
                                    bool InitialChecked)
{
    TAppDialogRequest r;
    r.Kind = TAppDialogRequest::dkButtonsCheck;
    r.Msg = Msg;
    r.DlgType = DlgType;
    r.Buttons = Buttons;
    r.DefaultIndex = DefaultIndex;
    r.CheckCaption = CheckCaption;
    r.InitialChecked = InitialChecked;
    // Checked travels in with the request and is copied back after Show(), whatever the answer. If
    // Show() throws, the caller's variable is unchanged.
    r.Checked = Checked;
    const int answer = Show(r);
    Checked = r.Checked;
    return answer;
}

int IAppDialog::MessageDlgCheck(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                int DefaultIndex, bool &Checked, const QString &CheckCaption, bool InitialChecked)
{
    TAppDialogRequest r;
    r.Kind = TAppDialogRequest::dkCaptionsCheck;
    r.Msg = Msg;
    r.DlgType = DlgType;
    r.Captions = Buttons;
    r.DefaultIndex = DefaultIndex;
    r.CheckCaption = CheckCaption;
    r.InitialChecked = InitialChecked;
    r.Checked = Checked;
    const int answer = Show(r);
    Checked = r.Checked;
    return answer;
}

int IAppDialog::MessageDlgComment(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                  int DefaultIndex, bool ShowComment, bool ShowCheck, QString &Comment,
                                  bool &Checked)
{
    // The plain form is editable and has no glossary, hence false and the two empty names.
    return ShowCommentDialog(TAppDialogRequest::dkComment, Msg, DlgType, Buttons, DefaultIndex, ShowComment,
                             ShowCheck, Comment, Checked, false, QString(), QString());
}

int IAppDialog::MessageDlgCommentReadOnly(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                          int DefaultIndex, bool ShowComment, bool ShowCheck, QString &Comment,
                                          bool &Checked, bool ReadOnly)
{
    return ShowCommentDialog(TAppDialogRequest::dkCommentReadOnly, Msg, DlgType, Buttons, DefaultIndex, ShowComment,
                             ShowCheck, Comment, Checked, ReadOnly, QString(), QString());
}

int IAppDialog::MessageDlgGlossary(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                   int DefaultIndex, bool ShowComment, bool ShowCheck, QString &Comment,
                                   bool &Checked, bool ReadOnly, const QString &GlossaryName,
                                   const QString &GlossaryParam)
{
    return ShowCommentDialog(TAppDialogRequest::dkGlossary, Msg, DlgType, Buttons, DefaultIndex, ShowComment,
                             ShowCheck, Comment, Checked, ReadOnly, GlossaryName, GlossaryParam);
}

// Common body of the three comment dialogs, which differ in Kind and in the values they fix.
// Comment and Checked are copied back for every answer, so a caller that treats an answer as a
// refusal must ignore them itself.
int IAppDialog::ShowCommentDialog(TAppDialogRequest::TKind Kind, const QString &Msg, TMsgDlgType DlgType,
                                  const QStringList &Buttons, int DefaultIndex, bool ShowComment, bool ShowCheck,
                                  QString &Comment, bool &Checked, bool ReadOnly, const QString &GlossaryName,
                                  const QString &GlossaryParam)
{
    TAppDialogRequest r;
    r.Kind = Kind;
    r.Msg = Msg;
    r.DlgType = DlgType;
    r.Captions = Buttons;
    r.DefaultIndex = DefaultIndex;
    r.ShowComment = ShowComment;
    r.ShowCheck = ShowCheck;
    r.ReadOnly = ReadOnly;
    r.GlossaryName = GlossaryName;
    r.GlossaryParam = GlossaryParam;
    r.Comment = Comment;
    r.Checked = Checked;
    const int answer = Show(r);
    Comment = r.Comment;
    Checked = r.Checked;
    return answer;
}

// ------------------------------------------------ routines of the dialogs

int MsgDlgBtnModalResult(TMsgDlgBtn Btn)
{
    // Indexed by the button's enumerator, so the order must follow TMsgDlgBtn: position 0 gives 6,
    // position 3 gives 2. The last entry, mbHelp, gives 0, as do values out of range.
    static const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
    int i = int(Btn);
    return i >= 0 && i <= int(mbHelp) ? results[i] : 0;
}

// Turns a position in Buttons into a modal result; a position outside the list, such as -1, gives
// 0.
int MsgDlgBtnToModalResult(const TMsgDlgButtons &Buttons, int Index)
{
    if (Index < 0 || Index >= Buttons.size())
        return 0;
    return MsgDlgBtnModalResult(Buttons[Index]);
}

QString GetMsgDlgButtonCaption(int Btn)
{
    static const char16_t *const captions[] = {u"Да",      u"Нет",          u"Ok",          u"Отмена",
                                               u"Прервать", u"Повторить",    u"Игнорировать", u"Все",
                                               u"Нет для всех", u"Да для всех", u"Помощь"};
    // Must come before the table lookup, which has entries only for mbYes to mbHelp.
    if (Btn < int(mbYes) || Btn > int(mbHelp))
        throw Exception(Format(QStringLiteral("OrvMessageDlg: unknown TMsgDlgBtn type [%d]"), Btn));
    QString def = QString::fromUtf16(captions[Btn]);
    if (const auto &source = appfactory_cpp::captionSource())
        return source(10 + Btn, def);
    // Caption numbers start at 10, so button 3 is asked for as 13, with the built-in text passed
    // along as the default.
    return def;
}

// Keeps the order of Buttons, so an index into the captions is also valid for
// MsgDlgBtnToModalResult(). One unknown button raises and no list is returned.
QStringList BuildCustomBtnNames(const TMsgDlgButtons &Buttons)
{
    QStringList names;
    for (TMsgDlgBtn b : Buttons)
        names << GetMsgDlgButtonCaption(int(b));
    return names;
}

// An empty source brings the built-in captions back.
void SetMsgDlgCaptionSource(const TMsgDlgCaptionSource &Source)
{
    appfactory_cpp::captionSource() = Source;
}

int OrvMessageDlg(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons, int DefaultIndex,
                  const TNotifyEvent &OnShow, const QString &Key)
{
    // The temporary pointer from GetDialog() lasts until the call returns, so a Reset() made while
    // the dialog is open does not destroy it.
    return TOrvAppComponentFactory::Instance().GetDialog()->MessageDlg(Msg, DlgType, Buttons, DefaultIndex, OnShow,
                                                                       Key);
}

int OrvMessageDlgBtns(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int DefaultIndex,
                      const QString &Key)
{
    return TOrvAppComponentFactory::Instance().GetDialog()->MessageDlgBtns(Msg, DlgType, Buttons, DefaultIndex,
                                                                           Key);
}

int OrvMessageBox(const QString &Msg, const QString &Caption, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                  int DefaultIndex)
{
    // Builds the request itself because the named MessageDlg methods have no parameter for a
    // window caption.
    TAppDialogRequest r;
    r.Kind = TAppDialogRequest::dkButtons;
    r.Msg = Msg;
    r.Caption = Caption;
    r.DlgType = DlgType;
    r.Buttons = Buttons;
    r.DefaultIndex = DefaultIndex;
    return TOrvAppComponentFactory::Instance().GetDialog()->Show(r);
}

// Does not touch the factory, so it does not throw after finalization as the dialog routines do.
// On stderr DlgType is dropped, and characters outside the local encoding may be lost.
void OrvShowMessage(const QString &Msg, TMsgDlgType DlgType)
{
    if (const auto &hook = appfactory_cpp::showMessageHook()) {
        hook(Msg, DlgType);
        return;
    }
    QByteArray text = Msg.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}
