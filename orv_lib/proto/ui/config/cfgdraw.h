#pragma once
// Drawing of a configuration value in a cell of a value list (a delegate
// calls it for the node's edit properties).

#include <QtCore/QRect>
#include <QtWidgets/QStyle>

class QPainter;
class TEditProps;
class TCfgControlContext;

// By kind: the pending text on one line, elided, in the cell less 3 pixels
// left and right and 2 at the top (string, integer, node chooser, folder);
// a check box as high as the cell less 4, 3 pixels from the left (Boolean);
// the chosen item (combo); the configuration image 5 three times, centred
// (groups); nothing (user buttons); "1.5 min" or "90 sec" (intervals); the
// colour filling the cell 3 pixels in from the left and 2 from the other
// sides (colours); the font's name and size in that font, at most 12
// points (fonts).  A value that does not read is drawn as its text.
void DrawCfgValue(TEditProps *Props, TCfgControlContext *Context, QPainter *Painter, QStyle::State State,
                  const QRect &Rect);

// Cell colours of the configuration views: selected, the brush in the
// colour map's SelectedColor and the pen in its SelectedFontColor;
// otherwise the pen in the palette's text colour.
void SetCellColors(QPainter *Painter, bool Selected);
// " *" in maroon bold, starting at the right edge of Rect (the end of an
// item's text), centred in its height.
void DrawModifiedMark(QPainter *Painter, const QRect &Rect);
// A node's image at Pos: Index of List (or of the configuration images
// when List is nullptr), with image 13 drawn over it when Overlay is set.
class TCfgImageList;
void DrawCfgNodeImage(QPainter *Painter, const QPoint &Pos, const TCfgImageList *List, int Index, bool Overlay);
