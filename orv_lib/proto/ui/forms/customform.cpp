/*
 * Gives windows shared handling of keys, activation, modal runs and label colours. Key presses
 * meet two handlers registered once per process: one offers the key to the installed dispatcher,
 * the other tries shortcuts and then the form's KeyDown; setting Message to 0 drops the key.
 * Window activation and tab changes are passed on to the embedded lists, and a modal run notifies
 * the form that was active before it. Focus changes post a message that recolours the labels. The
 * dispatcher, state hooks and marking switch are shared by all forms.
 */
#include "orv_lib/proto/ui/forms/customform.h"

#include "orv_lib/common/core/singletons.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/forms/msghook.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>

namespace customform_cpp {

// Both properties are kept on the tab widget itself: one marks it as connected, the other holds
// the page that was current last.
const char *const WatchedProperty = "orvCustomFormTabsWatched";
const char *const PreviousPageProperty = "orvCustomFormPreviousPage";

struct TUnit {
    TControlKeyDispatcher dispatcher;
    TFormStateHooks formState;
    bool requiredMarking = false;
};

TUnit &unit()
{
    // Built on first use, so another unit can install its hooks during static initialisation
    // whatever the order of the units.
    static TUnit u;
    return u;
}

// The form whose key handling applies to a control: its top-level window.
TorvCustomForm *topForm(QWidget *Control)
{
    return Control ? dynamic_cast<TorvCustomForm *>(Control->window()) : nullptr;
}

// Enter as Tab: a key of a window that asks for it goes to the control-key
// dispatcher first; a key it turns into 0 is dropped.
void enterAsTabHandler(QWidget *Control, int &Message, qint64 &WParam, qint64 &LParam)
{
    TorvCustomForm *form = topForm(Control);
    if (!form || !form->IsEnterAsTab() || !unit().dispatcher)
        return;
    // The dispatcher takes int references while the message carries qint64 values, so it works on
    // copies, which are written back only when it reports the key as taken.
    int key = int(WParam), modifiers = int(LParam);
    if (unit().dispatcher(Control, key, modifiers)) {
        WParam = key;
        LParam = modifiers;
    }
    // Tested whatever the dispatcher answered: a key set to 0 is dropped even when the answer was
    // false.
    if (key == 0)
        Message = 0;
}

// Shortcuts, then the key preview of the window.
void formKeyHandler(QWidget *Control, int &Message, qint64 &WParam, qint64 &LParam)
{
    // An earlier handler may have set Message to 0; such a key is no longer looked at.
    if (Message != orvmsg::KeyDown)
        return;
    TorvCustomForm *form = topForm(Control);
    if (!form)
        return;
    // Rebuilt from the message because IsShortCut works on a key event. It lives only during this
    // call, so an override must not keep the pointer.
    QKeyEvent key(QEvent::KeyPress, int(WParam), Qt::KeyboardModifiers(int(LParam)));
    // Shortcuts come before the preview: an action with Ctrl+A wins over the select-all in
    // KeyDown.
    if (form->IsShortCut(&key)) {
        Message = 0;
        return;
    }
    if (!form->KeyPreview)
        return;
    int k = int(WParam);
    form->KeyDown(Control, k, Qt::KeyboardModifiers(int(LParam)));
    if (k == 0)
        Message = 0;
    else
        WParam = k;
}

void registerHandlers()
{
    static bool done = false;
    // Without an application object nothing is registered and done stays false, so the next form
    // tries again.
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    // Enter-as-Tab is registered before the form's keys, so that the form sees the key the
    // dispatcher has put in place of the original.
    RegisterMessageHandler(orvmsg::KeyDown, &enterAsTabHandler);
    RegisterMessageHandler(orvmsg::KeyDown, &formKeyHandler);
}

bool isKeyOf(const QKeySequence &seq, const QKeyEvent *key)
{
    // Only single-key shortcuts match; a sequence such as Ctrl+K, Ctrl+C does not. The modifiers
    // must be exactly equal.
    return seq.count() == 1 && seq[0] == QKeyCombination(key->modifiers(), Qt::Key(key->key()));
}

// The window that owns an action: the nearest form, or window other than a
// menu, up its parents.
QWidget *ownerWindow(QObject *o)
{
    // An embedded TForm counts as an owner although it is no top-level window, while popup menus
    // are passed over, so a menu's action belongs to the window the menu hangs on.
    for (; o; o = o->parent())
        if (auto *w = qobject_cast<QWidget *>(o))
            if (dynamic_cast<TForm *>(w) || (w->isWindow() && w->windowType() != Qt::Popup))
                return w;
    return nullptr;
}

// The window's own shortcuts: the first enabled action of the window (not
// of a window inside it) whose shortcut is the key runs.
bool ownShortCut(QWidget *Window, QKeyEvent *Key)
{
    // Actions added to the window come before those that are merely its children; this order
    // decides when two have the same shortcut.
    QList<QAction *> actions = Window->actions();
    for (QAction *a : Window->findChildren<QAction *>())
        if (!actions.contains(a))
            actions << a;
    for (QAction *a : actions) {
        // findChildren also reaches the actions of forms inside this window; those belong to their
        // own form and are left to its IsShortCut.
        if (!a->isEnabled() || ownerWindow(a) != Window)
            continue;
        for (const QKeySequence &s : a->shortcuts())
            if (isKeyOf(s, Key)) {
                a->trigger();
                return true;
            }
    }
    return false;
}

bool isTextEdit(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w);
}

// Goes down the tree, each control before its children. Child windows are left out, as they are
// not part of this window's surface.
void sendHidden(QWidget *w)
{
    // A control that was never made on screen is passed over with its children.
    if (!w->testAttribute(Qt::WA_WState_Created))
        return;
    SendOrvMessage(w, orvmsg::WindowHidden);
    for (QObject *child : w->children())
        if (auto *c = qobject_cast<QWidget *>(child); c && !c->isWindow())
            sendHidden(c);
}

} // namespace customform_cpp

TControlKeyDispatcher &ControlKeyDispatcher() { return customform_cpp::unit().dispatcher; }
TFormStateHooks &FormStateHooks() { return customform_cpp::unit().formState; }
bool &RequiredMarkingOn() { return customform_cpp::unit().requiredMarking; }

// ---------------------------------------------------------------- form

TorvCustomForm::TorvCustomForm(QWidget *Owner) : TOrvLightForm(Owner)
{
    resize(696, 466);
    // The custom form active at construction is remembered; hideEvent may hand the activation back
    // to it.
    if (auto *active = dynamic_cast<TorvCustomForm *>(QApplication::activeWindow()))
        PreviousWindow = active;
    customform_cpp::registerHandlers();
    // The required labels follow the focus.
    connect(qApp, &QApplication::focusChanged, &childWatch_, [this](QWidget *, QWidget *now) {
        // Posted, not sent, so the labels are looked at after the focus change is over. Focus on a
        // widget without a parent is ignored.
        if (now && now->parentWidget() && now->window() == this)
            PostOrvMessage(this, orvmsg::RequiredLabelsUpdate);
    });
}

TorvCustomForm::~TorvCustomForm() { embeddedLists_.clear(); }

void TorvCustomForm::Loaded()
{
    // The lock taken at construction (the first point where the window's
    // own UpdateLockChanged can be called).
    UpdateLockChanged();
    TOrvLightForm::Loaded();
    // Catches the tab widgets that exist by now; those around a list registered later are picked
    // up by RegisterEmbeddedListForm.
    WatchTabs(this);
}

void TorvCustomForm::SaveSettings()
{
    TOrvLightForm::SaveSettings();
    if (const auto &save = customform_cpp::unit().formState.Save)
        save(this);
}

void TorvCustomForm::RestoreSettings()
{
    TOrvLightForm::RestoreSettings();
    if (const auto &restore = customform_cpp::unit().formState.Restore)
        restore(this);
}

void TorvCustomForm::MaximizeWindow() { setWindowState(windowState() | Qt::WindowMaximized); }

// ---------------------------------------------------------- show and hide

void TorvCustomForm::showEvent(QShowEvent *event)
{
    TOrvLightForm::showEvent(event);
    if (event->spontaneous()) // coming back from the task bar
        return;
    // UpdateLock starts at 1, so the first show brings it to 0 and reports the change; each hide
    // adds 1 and the next show takes it off. If other code has raised it to 2, a show leaves 1 and
    // reports nothing.
    if (UpdateLock > 0) {
        --UpdateLock;
        if (UpdateLock == 0)
            UpdateLockChanged();
    }
}

void TorvCustomForm::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        // Reported only on the step from 0 to 1; a window that was already locked just counts up.
        if (UpdateLock++ == 0)
            UpdateLockChanged();
        customform_cpp::sendHidden(this);
        // Only a previous window that is itself modal and still on screen gets the activation, and
        // only when ReactivatePrevious is set.
        if (ReactivatePrevious && PreviousWindow && PreviousWindow->isModal() && PreviousWindow->isVisible())
            SendActivateToChain(PreviousWindow);
    }
    TOrvLightForm::hideEvent(event);
}

void TorvCustomForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    // Closing without a choice counts as result 2, which also ends the loop in ShowModal. A result
    // already set is kept.
    if (inModal_ && ModalResult == 0)
        ModalResult = 2;
    TOrvLightForm::closeEvent(event);
}

void TorvCustomForm::FormCloseQuery(QObject *, bool &CanClose) { CanClose = !Busy; }

int TorvCustomForm::ShowModal()
{
    // A guarded pointer, because the form active now may be deleted while the modal loop runs.
    QPointer<TorvCustomForm> active = dynamic_cast<TorvCustomForm *>(QApplication::activeWindow());
    if (active == this)
        active = nullptr;
    if (active)
        SendDeactivateToChain(active);
    ModalResult = 0;
    inModal_ = true;
    // Must come before show(): Qt does not apply a change of modality to a visible window until it
    // is hidden and shown again.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    QPointer<TorvCustomForm> self(this);
    // Ends when the form is deleted, gets a result or is hidden. self is tested first, since the
    // other two conditions read members of the form. Each pass sleeps until events arrive.
    while (self && ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // The form was deleted inside the loop, so no member may be touched from here on.
    if (!self)
        return 2;
    inModal_ = false;
    hide();
    setWindowModality(Qt::NonModal);
    if (active)
        SendActivateToChain(active);
    // 0 is left when the window was hidden without being closed; it is reported like a cancelled
    // one.
    return ModalResult == 0 ? 2 : ModalResult;
}

// ---------------------------------------------------------- activation

void TorvCustomForm::Activate()
{
    // Works on a copy, so that lists may be registered or removed while the notices are being
    // handled. An entry whose widget is gone is null and skipped.
    const QList<QPointer<QWidget>> lists = embeddedLists_;
    for (const QPointer<QWidget> &l : lists)
        if (l)
            SendActivateToChain(l);
}

void TorvCustomForm::Deactivate()
{
    const QList<QPointer<QWidget>> lists = embeddedLists_;
    for (const QPointer<QWidget> &l : lists)
        if (l)
            SendDeactivateToChain(l);
}

bool TorvCustomForm::event(QEvent *event)
{
    // The base handles the event first, so the lists are told once the window's own handling is
    // done.
    const bool result = TOrvLightForm::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        Activate();
        break;
    case QEvent::WindowDeactivate:
        Deactivate();
        break;
    default:
        // Compared here because the event type comes from a function call and not from a fixed
        // QEvent constant. The result is true whatever the base answered.
        if (event->type() == OrvMessageEventType(orvmsg::RequiredLabelsUpdate)) {
            RequiredLabelsMessage();
            return true;
        }
        break;
    }
    return result;
}

void RegisterEmbeddedListForm(TorvCustomForm *Form, QWidget *ListForm)
{
    // A second registration is ignored; otherwise the list would get each notice twice.
    if (!Form || !ListForm || Form->embeddedLists_.contains(ListForm))
        return;
    Form->embeddedLists_.append(ListForm);
    // A freed list leaves the list.
    QObject::connect(ListForm, &QObject::destroyed, &Form->childWatch_, [Form, ListForm] {
        // The stored guarded pointer may still hold the address or may already be null when
        // destroyed is emitted; the two removals cover both cases.
        Form->embeddedLists_.removeAll(ListForm);
        Form->embeddedLists_.removeAll(QPointer<QWidget>());
    });
    // The tab pages it sits on.
    for (QWidget *w = ListForm->parentWidget(); w && w != Form; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            Form->WatchTabs(tabs);
}

void UnregisterEmbeddedListForm(TorvCustomForm *Form, QWidget *ListForm)
{
    if (Form && ListForm)
        Form->embeddedLists_.removeAll(ListForm);
}

void TorvCustomForm::WatchTabs(QWidget *From)
{
    QList<QTabWidget *> all = From->findChildren<QTabWidget *>();
    // findChildren does not return the starting widget itself, so a tab widget passed in is added
    // by hand.
    if (auto *t = qobject_cast<QTabWidget *>(From))
        all << t;
    for (QTabWidget *tabs : all) {
        // Makes repeated calls harmless. With nested forms, the first form to reach a tab widget
        // keeps the connection.
        if (tabs->property(customform_cpp::WatchedProperty).toBool())
            continue;
        tabs->setProperty(customform_cpp::WatchedProperty, true);
        // currentChanged tells only the new index, so the page being left has to be known
        // beforehand.
        tabs->setProperty(customform_cpp::PreviousPageProperty,
                          QVariant::fromValue(QPointer<QWidget>(tabs->currentWidget())));
        connect(tabs, &QTabWidget::currentChanged, &childWatch_, [this, tabs](int index) { TabChanged(tabs, index); });
    }
}

// The page left deactivates its lists (it is hidden already), the page
// shown activates its own.
void TorvCustomForm::TabChanged(QTabWidget *Tabs, int Index)
{
    const QPointer<QWidget> previous =
        Tabs->property(customform_cpp::PreviousPageProperty).value<QPointer<QWidget>>();
    // Null when the last page is removed (index -1); then only the page left is handled.
    QWidget *current = Tabs->widget(Index);
    // Recorded before the early return below, so the page is right even if the first list is
    // registered later.
    Tabs->setProperty(customform_cpp::PreviousPageProperty, QVariant::fromValue(QPointer<QWidget>(current)));
    if (embeddedLists_.isEmpty())
        return;
    const QList<QPointer<QWidget>> lists = embeddedLists_;
    // The two pages are equal when only the index of the current page changed; its lists then are
    // not deactivated.
    if (previous && previous != current)
        for (const QPointer<QWidget> &l : lists)
            if (l && previous->isAncestorOf(l))
                SendDeactivateToChain(l);
    if (current)
        for (const QPointer<QWidget> &l : lists)
            if (l && current->isAncestorOf(l))
                SendActivateToChain(l);
}

// -------------------------------------------------------------- keyboard

void TorvCustomForm::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    // Only Ctrl is required, so Ctrl+Shift+A selects all as well. Controls other than text edits
    // keep their keys.
    if (!(Modifiers & Qt::ControlModifier) || !customform_cpp::isTextEdit(Control))
        return;
    if (Key == Qt::Key_A) {
        if (auto *e = qobject_cast<QLineEdit *>(Control))
            e->selectAll();
        else if (auto *t = qobject_cast<QTextEdit *>(Control))
            t->selectAll();
        else if (auto *p = qobject_cast<QPlainTextEdit *>(Control))
            p->selectAll();
        Key = 0;
    } else if (Key == Qt::Key_U) {
        if (auto *e = qobject_cast<QLineEdit *>(Control)) {
            // Read before deselect(), after which the selection's end is lost. With "bcd" selected
            // in "abcdef" the cursor goes to 4, behind the "d"; without a selection it stays.
            const int end = e->hasSelectedText() ? e->selectionEnd() : e->cursorPosition();
            e->deselect();
            e->setCursorPosition(end);
        } else if (auto *t = qobject_cast<QTextEdit *>(Control)) {
            QTextCursor c = t->textCursor();
            // Moving the position without keeping the anchor drops the selection. textCursor()
            // returns a copy, so the changed cursor has to be set back on the edit.
            c.setPosition(c.selectionEnd());
            t->setTextCursor(c);
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(Control)) {
            QTextCursor c = p->textCursor();
            c.setPosition(c.selectionEnd());
            p->setTextCursor(c);
        }
        Key = 0;
    }
}

bool TorvCustomForm::IsShortCut(QKeyEvent *Message)
{
    // Only a top-level form routes to other forms. An embedded form asked from here goes straight
    // to its own steps below, so the search does not run back up.
    if (isWindow()) {
        // The custom forms around the focused control, innermost first.
        QWidget *focus = focusWidget();
        for (QWidget *w = focus ? focus->parentWidget() : nullptr; w && w != this; w = w->parentWidget())
            if (auto *inner = dynamic_cast<TorvCustomForm *>(w))
                if (inner->IsShortCut(Message))
                    return true;
        // The windows it owns, in order.
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            // Owned windows that are not TForm take no part. An owned custom form routes the key
            // in its own turn, any other TForm offers just its actions.
            if (!w || !w->isWindow() || !dynamic_cast<TForm *>(w))
                continue;
            if (auto *owned = dynamic_cast<TorvCustomForm *>(w)) {
                if (owned->IsShortCut(Message))
                    return true;
            } else if (customform_cpp::ownShortCut(w, Message)) {
                return true;
            }
        }
    }
    // SkipOwnShortCut bypasses only HandleOwnShortCut, which also needs an active window; the
    // form's own actions are still tried afterwards.
    if (!SkipOwnShortCut(Message) && window()->isActiveWindow() && HandleOwnShortCut(Message))
        return true;
    return customform_cpp::ownShortCut(this, Message);
}

// ---------------------------------------------------------------- labels

void TorvCustomForm::RequiredLabelsMessage()
{
    if (!IsRequiredMarkingOn())
        return;
    BeforeRequiredCheck();
    MarkRequiredLabels();
}

QWidget *TorvCustomForm::GetLabelDataControl(QLabel *Label)
{
    QWidget *control = Label ? Label->buddy() : nullptr;
    if (!control)
        return nullptr;
    // A buddy that has no helper, or whose helper is not data-aware, gives no control, so its
    // label is never marked red.
    TorvComponentHelper *helper = GetComponentHelperCache()->GetHelper(control);
    return helper && helper->IsDataAware() ? control : nullptr;
}

bool TorvCustomForm::IsControlRequired(QWidget *Control)
{
    if (!Control)
        return false;
    TorvComponentHelper *helper = GetComponentHelperCache()->GetHelper(Control);
    auto *field = helper ? dynamic_cast<TComponent *>(helper->GetField()) : nullptr;
    // A Tag of 1 on the field is what marks it as required here; a control without a field is not
    // required.
    return field && field->Tag == 1;
}

bool TorvCustomForm::IsDataLabel(QWidget *Control)
{
    auto *label = qobject_cast<QLabel *>(Control);
    return label && label->buddy();
}

void TorvCustomForm::SetLabelColor(QWidget *Control, const QColor &Color)
{
    if (auto *label = qobject_cast<QLabel *>(Control)) {
        // Changes a copy of the label's own palette, so its other colours stay as they are.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Color);
        label->setPalette(p);
    }
}

bool TorvCustomForm::NeedsMark(QWidget *Control)
{
    TorvComponentHelper *helper = GetComponentHelperCache()->GetHelper(Control);
    // True while the control is empty and marking is on; a control without a helper is never
    // marked.
    return helper && !helper->HasValue() && IsRequiredMarkingOn();
}

void TorvCustomForm::MarkRequiredLabels()
{
    const QColor navy(0, 0, 128), red(255, 0, 0);
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!IsDataLabel(label))
            continue;
        // Set to navy first on each pass, so a label that was red turns back once its control has
        // a value.
        SetLabelColor(label, navy);
        QWidget *control = GetLabelDataControl(label);
        if (!control)
            continue;
        TorvComponentHelper *helper = GetComponentHelperCache()->GetHelper(control);
        auto *field = helper ? dynamic_cast<TField *>(helper->GetField()) : nullptr;
        auto *cache = field ? dynamic_cast<TDBCache *>(field->DataSet()) : nullptr;
        if (TFieldProps *props = cache ? TDBCache::FindCacheFieldProps(cache, field->FieldName()) : nullptr) {
            // With cached field properties either source makes the field required: Required set
            // and Tag 0 still gives red while the control is empty. Without them only
            // IsControlRequired decides.
            if ((props->Required || IsControlRequired(control)) && NeedsMark(control))
                SetLabelColor(label, red);
            continue;
        }
        if (IsControlRequired(control) && NeedsMark(control))
            SetLabelColor(label, red);
    }
}

// ------------------------------------------------------------- helpers

void FixToolBarButtonOrder(QToolBar *ToolBar)
{
    if (!ToolBar)
        return;
    // The list is a copy, and removeAction does not delete the actions, so they can be added again
    // in their old order.
    const QList<QAction *> actions = ToolBar->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        ToolBar->removeAction(*it);
    for (QAction *a : actions)
        ToolBar->addAction(a);
}

TorvCustomForm *ParentCustomForm(QWidget *Control) { return customform_cpp::topForm(Control); }

void PostRequiredLabelsUpdate(QWidget *Control)
{
    // Starts at Control itself and stops at the nearest custom form, which may be an embedded one;
    // ParentCustomForm looks only at the top-level window.
    for (QWidget *w = Control; w; w = w->parentWidget())
        if (auto *form = dynamic_cast<TorvCustomForm *>(w)) {
            PostOrvMessage(form, orvmsg::RequiredLabelsUpdate);
            return;
        }
}

TPatchedXpScrollBox::TPatchedXpScrollBox(QWidget *parent) : QScrollArea(parent)
{
    // The content widget follows the box's size; graphic children paint
    // themselves (nothing to patch here).
    setWidgetResizable(true);
}
