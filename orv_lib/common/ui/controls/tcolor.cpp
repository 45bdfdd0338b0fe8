/*
 * Turns a stored colour number into a colour to paint. A high byte of $FF sends the low byte
 * through role to the application palette, read at each call, so a palette change shows at the
 * next conversion; other values are split into bytes.
 */
#include "orv_lib/common/ui/controls/tcolor.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace tcolor_cpp {

// The palette role of a system colour index.
QPalette::ColorRole role(quint32 index, QPalette::ColorGroup &group)
{
    // Preset for all indexes; only 17 switches to the disabled group.
    group = QPalette::Active;
    switch (index) {
    case 5: return QPalette::Base;
    case 6: case 21: return QPalette::Shadow;
    case 7: case 8: return QPalette::Text;
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Dark;
    case 17: group = QPalette::Disabled; return QPalette::Text;
    case 18: case 9: case 19: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    // The hot-tracked item (a link's colour).
    case 26: return QPalette::Link;
    // Unlisted indexes fall back to the button face.
    default: return QPalette::Button;
    }
}

} // namespace tcolor_cpp

QColor TColorToQColor(quint32 value)
{
    // 0xFF000005 is index 5 and gives the palette's Base; 0x00FF0000 is plain blue, as red is the
    // lowest byte.
    if ((value & 0xFF000000u) == 0xFF000000u) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole r = tcolor_cpp::role(value & 0xFFu, group);
        return QGuiApplication::palette().color(group, r);
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
