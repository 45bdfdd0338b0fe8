#pragma once
// Moving between the controls of a form by key: a process-wide registry of
// key handlers per control class.  A custom form that turns Enter into a
// field-to-field move (IsEnterAsTab) offers each key press to
// DispatchControlKey first; a key that comes back as 0 is dropped.
//
// A handler belongs to one exact class: a descendant gets no handler of its
// ancestors unless its own class is registered.  The control whose class
// counts is the focused widget, or the composite control around it that
// hands its focus to it (its focus proxy).
//
// Keys are Qt keys with Qt modifiers; the keypad's Enter is Qt::Key_Enter
// with Qt::KeypadModifier (the main Enter key is Qt::Key_Return).

#include <QtCore/QtGlobal>
#include <QtCore/QString>

class QWidget;
struct QMetaObject;

// A handler: the control, the key and the modifiers (both changeable; a key
// set to 0 is dropped); true when it handled the key.
using TControlKeyHandler = bool (*)(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers);

// Adds an entry (class, handler); the list is made by the first
// registration and freed by FinalizeControlKeyNavigation.
void RegisterControlKeyHandler(const QMetaObject *ControlClass, TControlKeyHandler Handler);
template <class T>
void RegisterControlKeyHandler(TControlKeyHandler Handler)
{
    RegisterControlKeyHandler(&T::staticMetaObject, Handler);
}
// Every entry whose class is exactly Control's, in registration order, gets
// a copy of the key and the modifiers; when one answers true, its key and
// modifiers are taken over.  True when any handler answered true.
bool DispatchControlKey(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers);

// The composite control a focused widget stands for (itself when none).
QWidget *KeyNavigationControl(QWidget *Focused);

// The control's window moves the focus to the next (or previous) control
// in tab order; only enabled, visible controls that take the focus by Tab
// count.
void FocusNextControl(QWidget *Control, bool Forward);

enum class TFocusDirection { None, Next, Previous };

// The user settings of the moves (read through ReadConfigBool).
extern const QString UseEnterForTabSetting; // "User\DazForms\UseEnterForTab"
extern const QString UseArrowForTabSetting; // "User\DazForms\UseArrowForTab"

// False when the key is the keypad Enter and "UseEnterForTab" is off, when
// it is Up or Down and "UseArrowForTab" is off, or when there is no
// direction; otherwise the focus moves, Key := 0 and the answer is true.
bool MoveFocusOnKey(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers, TFocusDirection Direction);

// The handler of the edits: with no modifier or Ctrl alone, Up moves back,
// Down and the keypad Enter move on (through MoveFocusOnKey).
bool EnterArrowKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers);

// Puts DispatchControlKey behind the custom forms' control-key dispatcher
// and registers the side-button edits (TorvExtEdit, TorvExtDBEdit,
// TorvExtDBMemo, the date edit) with
// EnterArrowKeyHandler, and the values combo and the group button with
// their own handlers.  Runs once.
void InitControlKeyNavigation();
// Frees the registry and removes the dispatcher.
void FinalizeControlKeyNavigation();
