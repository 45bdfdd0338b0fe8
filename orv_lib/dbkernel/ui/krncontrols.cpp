/*
 * Guards focus changes and activation notices with tests on the widget's state, and turns a font
 * into a comma-separated text and back. The two notices share one walk up the parents and differ
 * in the test they hand to it. FontToString and StringToFont are counterparts: items have to keep
 * the same order in both, and both go through the style-bit helpers.
 */
#include "orv_lib/dbkernel/ui/krncontrols.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <cmath>

namespace krncontrols_cpp {

// Every widget from Control up to its window passes the test.
template <class Test>
bool chainPasses(QWidget *Control, Test test)
{
    // The native handle is asked of the top-level window, as a child widget often has none; it is
    // null until that window has been created.
    if (!Control || !Control->window()->windowHandle())
        return false;
    // The walk ends at a widget without a parent, so for a dialog with a parent widget the test
    // also covers that parent's chain.
    for (QWidget *w = Control; w; w = w->parentWidget())
        if (!test(w))
            return false;
    return true;
}

// Qt gives -1 for the unit a font was not set in. Pixels are converted at 96 per inch: 16 pixels
// give 16 * 72 / 96 = 12 points.
int pointSize(const QFont &Font)
{
    if (Font.pointSize() > 0)
        return Font.pointSize();
    if (Font.pixelSize() > 0)
        return int(std::lround(Font.pixelSize() * 72.0 / 96.0));
    return 0;
}

} // namespace krncontrols_cpp

bool CanFocusControl(QWidget *Control)
{
    try {
        // A widget without a parent, such as a main window, is refused.
        if (!Control || !Control->parentWidget())
            return false;
        QWidget *form = Control->window();
        if (!form || !form->isVisible() || !form->isEnabled())
            return false;
        return Control->isVisible() && Control->isEnabled() && Control->focusPolicy() != Qt::NoFocus;
    } catch (...) {
        return false;
    }
}

void SetFocusSafe(QWidget *Control)
{
    if (CanFocusControl(Control))
        Control->setFocus();
}

bool SendActivateToChain(QWidget *Control)
{
    if (!krncontrols_cpp::chainPasses(Control, [](QWidget *w) { return w->isVisible() && w->isEnabled(); }))
        return false;
    QEvent e(QEvent::WindowActivate);
    // Sent directly, so the event may live on the stack. Just Control receives it, not its
    // parents, and true says it was sent, not that it was handled.
    QCoreApplication::sendEvent(Control, &e);
    return true;
}

bool SendDeactivateToChain(QWidget *Control)
{
    if (!krncontrols_cpp::chainPasses(Control, [](QWidget *w) { return w->isEnabled(); }))
        return false;
    QEvent e(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(Control, &e);
    return true;
}

int FontStyleBits(const QFont &Font)
{
    // Bold and underlined gives 1 | 4 = 5.
    return (Font.bold() ? FontStyleBold : 0) | (Font.italic() ? FontStyleItalic : 0) |
           (Font.underline() ? FontStyleUnderline : 0) | (Font.strikeOut() ? FontStyleStrikeOut : 0);
}

void ApplyFontStyleBits(QFont &Font, int Bits)
{
    // All four styles are set from Bits, so a missing bit switches its style off.
    Font.setBold(Bits & FontStyleBold);
    Font.setItalic(Bits & FontStyleItalic);
    Font.setUnderline(Bits & FontStyleUnderline);
    Font.setStrikeOut(Bits & FontStyleStrikeOut);
}

QString FontToString(const QFont &Font, int Color)
{
    return Font.family() + QLatin1Char(',') + QString::number(krncontrols_cpp::pointSize(Font)) + QLatin1Char(',') +
           QString::number(Color) + QLatin1Char(',') + QString::number(FontStyleBits(Font));
}

bool StringToFont(const QString &Text, QFont &Font, int &Color)
{
    if (Text.isEmpty())
        return false;
    const QStringList items = Text.split(QLatin1Char(','));
    // A missing item reads as empty, so "Arial" alone changes the family and leaves the rest.
    const auto item = [&items](int i) { return i < items.size() ? items[i] : QString(); };
    if (!item(0).isEmpty())
        Font.setFamily(item(0));
    if (!item(1).isEmpty()) {
        int size = 0;
        // The 0 that FontToString writes for a font without a size is passed over here.
        if (TryStrToInt(item(1), size) && size > 0)
            Font.setPointSize(size);
    }
    if (!item(2).isEmpty()) {
        int c = 0;
        if (TryStrToInt(item(2), c))
            Color = c;
    }
    if (!item(3).isEmpty())
        ApplyFontStyleBits(Font, StrToIntDef(item(3), 0));
    return true;
}
