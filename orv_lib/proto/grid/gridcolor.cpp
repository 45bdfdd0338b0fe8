/*
 * Translates grid colours between their numeric values and their identifiers. Both directions scan
 * one shared table from the top, so an entry added there works for reading and writing alike, and
 * the first match wins.
 */
#include "orv_lib/proto/grid/gridcolor.h"

namespace gridcolor_cpp {

// The name points to a string literal, so an entry owns no memory.
struct Named
{
    TColor value;
    const char *name;
};

// System colours are clSystemColor combined with an index, so they are matched as symbolic values,
// not as the red, green and blue they appear in on screen.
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

} // namespace gridcolor_cpp

// Matches the exact value; a colour outside the table gives an empty string, which the caller has
// to handle.
QString GridColorIdent(TColor value)
{
    for (const auto &n : gridcolor_cpp::names)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    return {};
}

// Letter case is ignored, so "CLRED" finds clRed. On failure value keeps what the caller put
// there.
bool GridColorFromIdent(const QString &ident, TColor &value)
{
    for (const auto &n : gridcolor_cpp::names)
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            value = n.value;
            return true;
        }
    return false;
}
