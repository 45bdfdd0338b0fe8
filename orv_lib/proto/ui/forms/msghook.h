#pragma once
// The framework's messages inside a process and its key-press hook.
//
// Messages between windows of one process travel as events of their own
// type, one per message number (QEvent::User + number):
//   2258  a custom form re-marks the labels of its required fields (posted
//         by the form to itself after the focus moved, and by a lookup after
//         a choice);
//   3025  a lookup's deferred refresh (posted to itself);
//   4102  a custom form was hidden (sent to the form and its child controls).
//
// The key-press hook is one application event filter: every key press is
// offered, before the control sees it, to the handlers registered for
// message 256 (a key going down), with the control the key is meant for (the
// focused control).  A handler may change the message number, the key or the
// key data; a message number of 0 drops the key press, a changed key or key
// data is delivered in place of the original one.

#include <QtCore/QEvent>

class QWidget;

namespace orvmsg {
constexpr int RequiredLabelsUpdate = 2258;
constexpr int LookupDeferredRefresh = 3025;
constexpr int WindowHidden = 4102;
constexpr int KeyDown = 256;
} // namespace orvmsg

// The event type of a message number (1..64535).
QEvent::Type OrvMessageEventType(int Message);
// Posts the message to Receiver (handled once the events in hand are done).
void PostOrvMessage(QObject *Receiver, int Message);
// Sends the message to Receiver now; true when it was accepted.
bool SendOrvMessage(QObject *Receiver, int Message);

// A handler of the hook: the control, the message number, WParam (for a key:
// the Qt key code) and LParam (for a key: its Qt keyboard modifiers), all
// changeable.
using TMessageHookHandler = void (*)(QWidget *Control, int &Message, qint64 &WParam, qint64 &LParam);
// Adds Handler to the handlers of Message unless it is there already; the
// hook is installed with the first handler (an application object must
// exist).
void RegisterMessageHandler(int Message, TMessageHookHandler Handler);
void UnregisterMessageHandler(int Message, TMessageHookHandler Handler);
