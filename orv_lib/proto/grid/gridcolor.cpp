#include "orv_lib/proto/grid/gridcolor.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace gridcolor_cpp {

struct Named
{
    TColor value;
    const char *name;
};

const Named names[] = {
    {clBlack, "clBlack"},         {clMaroon, "clMaroon"},         {clGreen, "clGreen"},
    {clOlive, "clOlive"},         {clNavy, "clNavy"},             {clPurple, "clPurple"},
    {clTeal, "clTeal"},           {clGray, "clGray"},             {clSilver, "clSilver"},
    {clRed, "clRed"},             {clLime, "clLime"},             {clYellow, "clYellow"},
    {clBlue, "clBlue"},           {clFuchsia, "clFuchsia"},       {clAqua, "clAqua"},
    {clWhite, "clWhite"},         {clSystemColor | 0, "clScrollBar"}, {clSystemColor | 1, "clBackground"},
    {clSystemColor | 2, "clActiveCaption"}, {clSystemColor | 3, "clInactiveCaption"}, {clSystemColor | 4, "clMenu"},
    {clWindow, "clWindow"},       {clSystemColor | 6, "clWindowFrame"}, {clSystemColor | 7, "clMenuText"},
    {clWindowText, "clWindowText"}, {clSystemColor | 9, "clCaptionText"}, {clSystemColor | 10, "clActiveBorder"},
    {clSystemColor | 11, "clInactiveBorder"}, {clSystemColor | 12, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clSystemColor | 16, "clBtnShadow"},
    {clSystemColor | 17, "clGrayText"}, {clBtnText, "clBtnText"}, {clSystemColor | 19, "clInactiveCaptionText"},
    {clSystemColor | 20, "clBtnHighlight"}, {clSystemColor | 21, "cl3DDkShadow"}, {clSystemColor | 22, "cl3DLight"},
    {clSystemColor | 23, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

QPalette::ColorRole role(quint32 index, QPalette::ColorGroup &group)
{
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
    default: return QPalette::Button;
    }
}

} // namespace gridcolor_cpp

QColor GridColorToQColor(TColor value)
{
    if ((value & 0xFF000000u) == clSystemColor) {
        QPalette::ColorGroup group;
        QPalette::ColorRole r = gridcolor_cpp::role(value & 0xFFu, group);
        return QGuiApplication::palette().color(group, r);
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QString GridColorIdent(TColor value)
{
    for (const auto &n : gridcolor_cpp::names)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    return {};
}

bool GridColorFromIdent(const QString &ident, TColor &value)
{
    for (const auto &n : gridcolor_cpp::names)
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            value = n.value;
            return true;
        }
    return false;
}
