/*
 * Offers key presses to registered handlers ahead of the control, and carries numbered messages
 * between objects as user events. RegisterMessageHandler() creates the one THook on demand; the
 * application then owns it and runs it as an event filter. Its eventFilter() reads the same
 * handler table that registering and unregistering edit, while posting and sending messages do not
 * touch that table.
 */
#include "orv_lib/proto/ui/forms/msghook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

namespace msghook_cpp {

class THook : public QObject
{
public:
    std::vector<std::vector<TMessageHookHandler>> handlers; // by message number
    bool redelivering = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || redelivering)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !isFirstReceiver(w))
            return false;
        int message = orvmsg::KeyDown;
        if (std::size_t(message) >= handlers.size() || handlers[message].empty())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        qint64 wParam = key->key();
        qint64 lParam = qint64(key->modifiers().toInt());
        // A handler may destroy the control, so target is checked after each call; once it is gone
        // the press is swallowed, as there is nothing left to deliver to.
        QPointer<QWidget> target(w);
        // A copy: a handler may register or unregister handlers.
        const std::vector<TMessageHookHandler> list = handlers[message];
        // The handlers share these variables, so each sees what the earlier ones changed, and
        // setting message to 0 does not stop the rest from running.
        for (TMessageHookHandler h : list) {
            h(w, message, wParam, lParam);
            if (!target)
                return true;
        }
        if (message == 0)
            return true;
        if (message != orvmsg::KeyDown || wParam != key->key() || lParam != qint64(key->modifiers().toInt())) {
            // Delivered as changed by the handlers.
            if (message == orvmsg::KeyDown) {
                QKeyEvent changed(QEvent::KeyPress, int(wParam), Qt::KeyboardModifiers(int(lParam)),
                                  wParam == key->key() ? key->text() : QString(), key->isAutoRepeat(),
                                  ushort(key->count()));
                // sendEvent() passes through this same filter; the flag lets the replacement
                // through instead of offering it to the handlers again.
                redelivering = true;
                QCoreApplication::sendEvent(target, &changed);
                redelivering = false;
            }
            return true;
        }
        return false;
    }

    // A key press reaches the focused control first and then, while it is
    // not taken, the control's parents: the hook sees it once, at the
    // control it is meant for.
    static bool isFirstReceiver(QWidget *w)
    {
        if (QWidget *focus = QApplication::focusWidget())
            return w == focus;
        if (QWidget *windowFocus = w->window()->focusWidget())
            return w == windowFocus;
        return w->isWindow();
    }
};

THook *&hookRef()
{
    static THook *hook = nullptr;
    return hook;
}

THook *hook()
{
    THook *&h = hookRef();
    if (!h) {
        h = new THook;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            h->setParent(app);
            app->installEventFilter(h);
            // The application deletes the hook as its child. Clearing the pointer keeps a later
            // UnregisterMessageHandler() from reaching a freed object.
            QObject::connect(h, &QObject::destroyed, [] { hookRef() = nullptr; });
        }
    }
    return h;
}

} // namespace msghook_cpp

QEvent::Type OrvMessageEventType(int Message) { return QEvent::Type(QEvent::User + Message); }

void PostOrvMessage(QObject *Receiver, int Message)
{
    if (Receiver)
        QCoreApplication::postEvent(Receiver, new QEvent(OrvMessageEventType(Message)));
}

bool SendOrvMessage(QObject *Receiver, int Message)
{
    if (!Receiver)
        return false;
    QEvent e(OrvMessageEventType(Message));
    return QCoreApplication::sendEvent(Receiver, &e);
}

void RegisterMessageHandler(int Message, TMessageHookHandler Handler)
{
    if (Message <= 0 || !Handler)
        return;
    auto &table = msghook_cpp::hook()->handlers;
    // Lists are indexed by message number, so 256 needs 257 of them. Growing comes first because
    // it can move the lists and invalidate a reference to one.
    if (table.size() <= std::size_t(Message))
        table.resize(std::size_t(Message) + 1);
    auto &list = table[Message];
    if (std::find(list.begin(), list.end(), Handler) == list.end())
        list.push_back(Handler);
}

void UnregisterMessageHandler(int Message, TMessageHookHandler Handler)
{
    // Reads the pointer instead of calling hook(), so unregistering does not create a hook.
    msghook_cpp::THook *h = msghook_cpp::hookRef();
    if (!h || Message <= 0 || std::size_t(Message) >= h->handlers.size())
        return;
    auto &list = h->handlers[Message];
    list.erase(std::remove(list.begin(), list.end(), Handler), list.end());
}
