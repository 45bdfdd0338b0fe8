#pragma once
// Colours as the grid keeps and streams them: TColor values ($00BBGGRR, or
// a system colour code with the high byte $FF) and their identifiers.

#include "orv_lib/dbkernel/meta/metatypes.h"

#include <QtCore/QString>

constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clBlack = 0x000000u, clMaroon = 0x000080u, clGreen = 0x008000u, clOlive = 0x008080u,
                 clNavy = 0x800000u, clPurple = 0x800080u, clTeal = 0x808000u, clGray = 0x808080u,
                 clSilver = 0xC0C0C0u, clRed = 0x0000FFu, clLime = 0x00FF00u, clYellow = 0x00FFFFu,
                 clBlue = 0xFF0000u, clFuchsia = 0xFF00FFu, clAqua = 0xFFFF00u, clWhite = 0xFFFFFFu;
constexpr TColor clWindow = clSystemColor | 5, clWindowText = clSystemColor | 8, clBtnFace = clSystemColor | 15,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnText = clSystemColor | 18, clInfoBk = clSystemColor | 24, clNone = 0x1FFFFFFFu,
                 clDefault = 0x20000000u;

// The colours are painted through TColorToQColor (common/ui/controls/tcolor.h).
// "clWindow" for the named colours, else empty.
QString GridColorIdent(TColor value);
// The value of a colour identifier; false when it is none.
bool GridColorFromIdent(const QString &ident, TColor &value);
