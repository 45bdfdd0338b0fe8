/*
 * Paints configuration values, cell colours and node images with a painter the caller supplies.
 * DrawCfgValue picks a drawing by the run-time type of the edit properties and falls back to their
 * display text. Text goes through one eliding helper, and Windows colour values through one
 * converter. DrawCfgValue and DrawModifiedMark restore the painter, whereas SetCellColors leaves
 * its changes in force for what is drawn next.
 */
#include "cfgdraw.h"

#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/config/cfgres.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOptionButton>

namespace cfgdraw_cpp {

// Elides by the painter's current font metrics, so a caller has to set its font first. A cell 100
// pixels wide leaves 94 for the text.
void drawText(QPainter *p, const QRect &rect, const QString &text)
{
    const QRect r = rect.adjusted(3, 2, -3, 0);
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                p->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
}

// A Windows colour value (0x00BBGGRR); the system colours (negative) as
// the palette's base colour.
QColor windowsColor(int value)
{
    if (value < 0)
        return QApplication::palette().color(QPalette::Base);
    // The low byte is red: 0x000080FF gives red 255, green 128 and blue 0.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace cfgdraw_cpp

void DrawCfgValue(TEditProps *Props, TCfgControlContext *Context, QPainter *Painter, QStyle::State State,
                  const QRect &Rect)
{
    if (!Props || !Context || !Painter)
        return;
    const QString value = Context->PendingText;
    Painter->save();
    // The first matching type wins, so a type derived from another one tested here has to come
    // before it.
    if (dynamic_cast<TUserButtonEditProps *>(Props)) {
        // nothing
    } else if (dynamic_cast<TBooleanEditProps *>(Props)) {
        // A cell 20 pixels high gives a 16-pixel box, 2 pixels from the top. Only the exact text
        // "1" ticks it.
        const int side = Rect.height() - 4;
        QStyleOptionButton opt;
        opt.rect = QRect(Rect.left() + 3, Rect.top() + (Rect.height() - side) / 2, side, side);
        opt.state = (State & QStyle::State_Enabled) | (value == QLatin1String("1") ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, Painter);
    } else if (auto *combo = dynamic_cast<TComboEditProps *>(Props)) {
        cfgdraw_cpp::drawText(Painter, Rect, combo->ItemText(value));
    } else if (dynamic_cast<TGroupEditProps *>(Props)) {
        const QImage img = GetCfgResources()->Images->Image(5);
        const int w = img.width() * 3;
        // With 16-pixel images in a cell 100 wide, w is 48 and the first image starts 26 pixels
        // in.
        int x = Rect.left() + (Rect.width() - w) / 2;
        const int y = Rect.top() + (Rect.height() - img.height()) / 2;
        for (int i = 0; i < 3; ++i, x += img.width())
            Painter->drawImage(x, y, img);
    } else if (auto *interval = dynamic_cast<TIntervalEditProps *>(Props)) {
        // Holds the raw text already, so a failed conversion still leaves something to draw.
        QString text = value;
        try {
            text = interval->IntervalText(value);
        } catch (const Exception &) {
        }
        cfgdraw_cpp::drawText(Painter, Rect, text);
    } else if (dynamic_cast<TDialogColorEditProps *>(Props)) {
        bool ok = false;
        const int color = value.trimmed().toInt(&ok);
        if (ok)
            Painter->fillRect(Rect.adjusted(3, 2, -2, -2), cfgdraw_cpp::windowsColor(color));
        else
            cfgdraw_cpp::drawText(Painter, Rect, value);
    } else if (dynamic_cast<TDialogFontEditProps *>(Props)) {
        TCfgFont f;
        try {
            CfgTextToFont(value, f);
            QFont font(f.Name);
            // The limit affects only the drawing: a 24-point font is drawn at 12 points but still
            // labelled (24).
            font.setPointSize(qBound(1, f.Size, 12));
            font.setBold(f.Bold);
            font.setItalic(f.Italic);
            font.setUnderline(f.Underline);
            font.setStrikeOut(f.StrikeOut);
            Painter->setFont(font);
            Painter->setPen(cfgdraw_cpp::windowsColor(f.Color));
            cfgdraw_cpp::drawText(Painter, Rect, f.Name + QStringLiteral("(") + QString::number(f.Size) + QStringLiteral(")"));
        } catch (const Exception &) {
            cfgdraw_cpp::drawText(Painter, Rect, value);
        }
    } else {
        cfgdraw_cpp::drawText(Painter, Rect, Props->DisplayText(Context));
    }
    Painter->restore();
}

void SetCellColors(QPainter *Painter, bool Selected)
{
    // Nothing is filled here, and an unselected cell keeps whatever brush the painter had.
    const TCfgColorMap &map = GetCfgResources()->ColorMap;
    if (Selected) {
        Painter->setBrush(cfgdraw_cpp::windowsColor(map.SelectedColor));
        Painter->setPen(cfgdraw_cpp::windowsColor(map.SelectedFontColor));
    } else {
        Painter->setPen(QApplication::palette().color(QPalette::Text));
    }
}

void DrawModifiedMark(QPainter *Painter, const QRect &Rect)
{
    Painter->save();
    QFont f = Painter->font();
    f.setBold(true);
    Painter->setFont(f);
    Painter->setPen(QColor(128, 0, 0));
    const QFontMetrics fm(f);
    const QString mark = QStringLiteral(" *");
    Painter->drawText(QRect(Rect.right(), Rect.top(), fm.horizontalAdvance(mark) + 2, Rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, mark);
    Painter->restore();
}

void DrawCfgNodeImage(QPainter *Painter, const QPoint &Pos, const TCfgImageList *List, int Index, bool Overlay)
{
    // An index outside the list draws no image, yet the overlay still appears, and it comes from
    // the shared images even when List is given.
    const TCfgImageList *images = List ? List : GetCfgResources()->Images;
    if (Index >= 0 && Index < images->Count)
        Painter->drawImage(Pos, images->Image(Index));
    if (Overlay)
        Painter->drawImage(Pos, GetCfgResources()->Images->Image(13));
}
