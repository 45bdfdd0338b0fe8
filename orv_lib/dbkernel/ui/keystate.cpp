/*
 * Turns Qt key events into a set of held virtual-key codes and answers the kernel's key queries
 * from it. The event filter translates a key with VirtualKeyOfQtKey before it touches the set, and
 * the query looks there first and then at the live modifiers. Both reach the one tracker through
 * tracker(), which stays empty until InstallKernelKeyState fills it. The set has no lock, so
 * queries have to come from the thread that handles the events.
 */
#include "orv_lib/dbkernel/ui/keystate.h"

#include "orv_lib/dbkernel/base/krnsystem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include <memory>

namespace keystate_cpp {

constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

class TKeyTracker : public QObject
{
public:
    QSet<int> down;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            // A held key repeats as flagged presses and releases; taking them would make the key
            // flicker between down and up.
            if (key->isAutoRepeat())
                break;
            // Keys without a code give 0 and are left out. One press can pass the filter several
            // times on its way up the parents, which a set absorbs.
            if (const int vk = VirtualKeyOfQtKey(key->key())) {
                if (event->type() == QEvent::KeyPress)
                    down.insert(vk);
                else
                    down.remove(vk);
            }
            break;
        }
        case QEvent::ApplicationStateChange:
            // A key let go in another application sends no release here and would stay down for
            // good.
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                down.clear();
            break;
        default:
            break;
        }
        // The base filter returns false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

std::unique_ptr<TKeyTracker> &tracker()
{
    static std::unique_ptr<TKeyTracker> t;
    return t;
}

} // namespace keystate_cpp

int VirtualKeyOfQtKey(int QtKey)
{
    // Qt uses the Latin-1 codes here: Key_A is 0x41 and Key_0 is 0x30, as in the virtual-key
    // table.
    if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
        return QtKey; // the same codes
    // Both ranges run without gaps, so F5 gives 0x70 + 4 = 0x74.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return 0x70 + (QtKey - Qt::Key_F1);
    switch (QtKey) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return keystate_cpp::VK_CONTROL;
    case Qt::Key_Alt:
        return keystate_cpp::VK_MENU;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_ScrollLock:
        return 0x91;
    default:
        return 0;
    }
}

void InstallKernelKeyState()
{
    auto &t = keystate_cpp::tracker();
    // A second call, or one before the application object exists, changes nothing and leaves the
    // query as it was.
    if (t || !QCoreApplication::instance())
        return;
    t = std::make_unique<keystate_cpp::TKeyTracker>();
    QCoreApplication::instance()->installEventFilter(t.get());
    SetKeyDownQuery([](int virtualKey) {
        const auto &tracker = keystate_cpp::tracker();
        if (tracker && tracker->down.contains(virtualKey))
            return true;
        // Asks for the state at this moment, so a Shift pressed before the application became
        // active counts too.
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        switch (virtualKey) {
        case VK_SHIFT:
            return bool(mods & Qt::ShiftModifier);
        case keystate_cpp::VK_CONTROL:
            return bool(mods & Qt::ControlModifier);
        case keystate_cpp::VK_MENU:
            return bool(mods & Qt::AltModifier);
        default:
            return false;
        }
    });
}

void FreeKernelKeyState()
{
    // The query goes before the tracker it reads. When the application object is already gone
    // there is no filter to take off, but the tracker is still freed.
    SetKeyDownQuery(nullptr);
    auto &t = keystate_cpp::tracker();
    if (t && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(t.get());
    t.reset();
}
