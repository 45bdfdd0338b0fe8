/*
 * Routes key presses to handlers registered by control class, so that keypad Enter and the up and
 * down arrows can move the focus as Tab does. InitControlKeyNavigation fills the registry and
 * installs a dispatcher, which maps the focused widget to its enclosing control and runs the
 * handlers for that class. A handler that takes a key reports true, and MoveFocusOnKey sets the
 * key to 0. Two configuration settings switch the Enter and arrow moves separately.
 * FinalizeControlKeyNavigation undoes the setup, so that it can be made again.
 */
#include "orv_lib/proto/ui/controls/keynav.h"

#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/extedit.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

namespace keynav_cpp {

struct TEntry {
    const QMetaObject *ControlClass;
    TControlKeyHandler Handler;
};

std::unique_ptr<std::vector<TEntry>> &registry()
{
    static std::unique_ptr<std::vector<TEntry>> list;
    return list;
}

bool &initialized()
{
    static bool done = false;
    return done;
}

bool isKeypadEnter(int Key, Qt::KeyboardModifiers Modifiers)
{
    return Key == Qt::Key_Enter && (Modifiers & Qt::KeypadModifier);
}

bool takesTabFocus(QWidget *w)
{
    // A widget with a focus proxy is passed over, since it would only hand the focus on to another
    // widget.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(w->window()) &&
           !w->focusProxy();
}

} // namespace keynav_cpp

const QString UseEnterForTabSetting = QStringLiteral("User\\DazForms\\UseEnterForTab");
const QString UseArrowForTabSetting = QStringLiteral("User\\DazForms\\UseArrowForTab");

void RegisterControlKeyHandler(const QMetaObject *ControlClass, TControlKeyHandler Handler)
{
    if (!ControlClass || !Handler)
        return;
    auto &list = keynav_cpp::registry();
    if (!list)
        list = std::make_unique<std::vector<keynav_cpp::TEntry>>();
    list->push_back({ControlClass, Handler});
}

QWidget *KeyNavigationControl(QWidget *Focused)
{
    QWidget *c = Focused;
    // From the line edit inside a TorvExtEdit this climbs to the TorvExtEdit, because the block's
    // focus proxy is that edit; handlers are registered for the block's class.
    while (c && c->parentWidget() && !c->isWindow() && c->parentWidget()->focusProxy() == c)
        c = c->parentWidget();
    return c;
}

bool DispatchControlKey(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers)
{
    const auto &list = keynav_cpp::registry();
    if (!Control || !list)
        return false;
    bool handled = false;
    // A copy: a handler may register further handlers.
    const std::vector<keynav_cpp::TEntry> entries = *list;
    for (const keynav_cpp::TEntry &e : entries) {
        // Classes must match exactly: a subclass with its own Q_OBJECT does not get its base's
        // handler.
        if (Control->metaObject() != e.ControlClass)
            continue;
        // Handlers work on copies, so changes by one that declines are dropped. There is no break:
        // a later entry for the class sees the key as the earlier one left it.
        int key = Key;
        Qt::KeyboardModifiers modifiers = Modifiers;
        if (e.Handler(Control, key, modifiers)) {
            Key = key;
            Modifiers = modifiers;
            handled = true;
        }
    }
    return handled;
}

void FocusNextControl(QWidget *Control, bool Forward)
{
    if (!Control)
        return;
    QWidget *from = Control;
    while (from->focusProxy())
        from = from->focusProxy();
    QWidget *window = from->window();
    QWidget *w = from;
    for (;;) {
        w = Forward ? w->nextInFocusChain() : w->previousInFocusChain();
        // Back at the start, no other widget qualified and the focus stays.
        if (!w || w == from)
            return;
        if (w->window() == window && w != window && keynav_cpp::takesTabFocus(w)) {
            w->setFocus(Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool MoveFocusOnKey(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers, TFocusDirection Direction)
{
    if (keynav_cpp::isKeypadEnter(Key, Modifiers) && !ReadConfigBool(UseEnterForTabSetting))
        return false;
    if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && !ReadConfigBool(UseArrowForTabSetting))
        return false;
    if (Direction == TFocusDirection::None)
        return false;
    FocusNextControl(Control, Direction == TFocusDirection::Next);
    // The key counts as used even when FocusNextControl found nowhere to go.
    Key = 0;
    return true;
}

bool EnterArrowKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers)
{
    // Masking drops KeypadModifier, which keypad Enter carries; otherwise that key would never
    // compare equal to NoModifier. Shift or Alt leaves the direction None, so the key is not
    // taken.
    const Qt::KeyboardModifiers shift = Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    TFocusDirection direction = TFocusDirection::None;
    if (shift == Qt::NoModifier || shift == Qt::ControlModifier) {
        if (Key == Qt::Key_Up)
            direction = TFocusDirection::Previous;
        else if (Key == Qt::Key_Down || keynav_cpp::isKeypadEnter(Key, Modifiers))
            direction = TFocusDirection::Next;
    }
    return MoveFocusOnKey(Control, Key, Modifiers, direction);
}

void InitControlKeyNavigation()
{
    // A second call would add the same handlers again, and DispatchControlKey runs each matching
    // entry.
    if (keynav_cpp::initialized())
        return;
    keynav_cpp::initialized() = true;
    RegisterControlKeyHandler<TorvExtEdit>(&EnterArrowKeyHandler);
    RegisterControlKeyHandler<TorvExtDBEdit>(&EnterArrowKeyHandler);
    RegisterControlKeyHandler<TorvExtDBMemo>(&EnterArrowKeyHandler);
    RegisterControlKeyHandler<TDBDateEdit>(&EnterArrowKeyHandler);
    RegisterControlKeyHandler<TDBValuesComboBox>(&ValuesComboKeyHandler);
    RegisterControlKeyHandler<TGroupButton>(&GroupButtonKeyHandler);
    ControlKeyDispatcher() = [](QWidget *Control, int &Key, int &Modifiers) {
        Qt::KeyboardModifiers m = Qt::KeyboardModifiers(Modifiers);
        const bool handled = DispatchControlKey(KeyNavigationControl(Control), Key, m);
        Modifiers = int(m.toInt());
        return handled;
    };
}

void FinalizeControlKeyNavigation()
{
    keynav_cpp::registry().reset();
    keynav_cpp::initialized() = false;
    ControlKeyDispatcher() = nullptr;
}
