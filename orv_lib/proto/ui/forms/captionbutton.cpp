/*
 * Lays out small tool buttons along the top-right edge of a form's client area and keeps them
 * there. Buttons hold no links to each other: each layout collects the form's TCaptionButton
 * children, sorts them by placement number and adds up the room of the visible ones placed
 * earlier. A change of one button's visibility, spacing or form therefore makes the buttons beside
 * it compute their rectangles again, while resizes of the form reach each button through its own
 * event filter.
 */
#include "orv_lib/proto/ui/forms/captionbutton.h"

#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/forms/cfgicons.h"

#include <QtCore/QEvent>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace captionbutton_cpp {
quint16 nextIdentifier = TCaptionButton::FirstIdentifier;
// Starts at 1, so a placement of 0 means the button was never put on a form.
quint64 nextPlacement = 1;

// The caption buttons of a form in the order they were placed on it (the
// order of the form's children changes as buttons are raised).
std::vector<TCaptionButton *> buttonsOf(const QWidget *form)
{
    std::vector<TCaptionButton *> v;
    if (!form)
        return v;
    for (QObject *o : form->children())
        if (auto *b = qobject_cast<TCaptionButton *>(o))
            v.push_back(b);
    std::sort(v.begin(), v.end(), [](const TCaptionButton *a, const TCaptionButton *b) {
        return a->Placement() < b->Placement();
    });
    return v;
}
} // namespace captionbutton_cpp

// The widest case is tested first, so a minimise or maximise box outweighs a help button when both
// are set. With a ButtonWidth of 20 the results are 64, 44 and 22.
int CaptionSystemButtonsRoom(int ButtonWidth, bool SystemMenu, bool MinMaxBox, bool HelpButton)
{
    if (!SystemMenu)
        return 0;
    if (MinMaxBox)
        return 3 * ButtonWidth + 4;
    if (HelpButton)
        return 2 * ButtonWidth + 4;
    return ButtonWidth + 2;
}

QRect CaptionButtonRect(const TCaptionArea &Area, int Width, int Height, int Spacing,
                        const std::vector<int> &SpacingsBefore)
{
    // Example: a window 400 wide with no frame or system buttons, a button of 20 x 18, Spacing 5
    // and earlier spacings 0 and 3. The right edge goes 398, 378, 355, 350, so the button stands
    // at x 330, y 2.
    int right = Area.WindowWidth - Area.FrameThickness - 2 - Area.SystemButtons;
    for (int s : SpacingsBefore)
        right -= Width + s;
    right -= Spacing;
    return QRect(right - Width, Area.FrameThickness + 2, Width, Height);
}

// The base gets no parent, so that SetParentForm alone sets the form, the placement number and the
// event filter together.
TCaptionButton::TCaptionButton(QWidget *Form) : QToolButton(nullptr), id_(captionbutton_cpp::nextIdentifier++)
{
    setAutoRaise(true); // flat; raised while hot
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    QObject::connect(this, &QToolButton::clicked, this, [this] {
        // Tested at each click, so the handler may be set, changed or cleared at any time after
        // construction.
        if (OnClick)
            OnClick(this);
    });
    if (Form)
        SetParentForm(Form);
}

TCaptionButton::~TCaptionButton()
{
    if (form_) {
        form_->removeEventFilter(this);
        QWidget *form = form_;
        form_ = nullptr;
        // Leaves the form's children before the loop below, so that the siblings are laid out
        // without this button and close the gap. form_ is cleared first, which is why the form is
        // kept in a local.
        setParent(nullptr);
        for (TCaptionButton *b : captionbutton_cpp::buttonsOf(form))
            b->UpdatePosition();
    }
}

void TCaptionButton::SetParentForm(QWidget *Form)
{
    // Placing a button on the form it is already on keeps its place in the row.
    if (Form == form_)
        return;
    QWidget *old = form_;
    if (old)
        old->removeEventFilter(this);
    form_ = Form;
    // A new number on each move: a button that comes back to an earlier form goes to the left end
    // of the row, not to its old place.
    placed_ = captionbutton_cpp::nextPlacement++;
    setParent(Form);
    if (old)
        for (TCaptionButton *b : captionbutton_cpp::buttonsOf(old))
            b->UpdatePosition();
    if (Form) {
        Form->installEventFilter(this);
        // The icon leaves 2 pixels on each side: a button of 20 x 18 gets an icon of 16 x 14.
        const QSize s = ButtonSize(Form);
        setFixedSize(s);
        setIconSize(QSize(s.width() - 4, s.height() - 4));
        UpdatePosition();
    }
    updateToolTip();
}

QSize TCaptionButton::ButtonSize(const QWidget *Form)
{
    const QStyle *st = Form ? Form->style() : nullptr;
    const int metric = st ? st->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, Form) : 0;
    // 18 is the least height, used also without a form: a metric of 14 gives a button of 20 x 18,
    // a metric of 24 one of 26 x 24.
    const int h = std::max(metric, 18);
    return QSize(h + 2, h);
}

bool TCaptionButton::formHasCaption() const
{
    return form_ && !(form_->windowFlags() & Qt::FramelessWindowHint);
}

QRect TCaptionButton::ButtonRect() const
{
    if (!form_)
        throw Exception(QStringLiteral("Parent is not assigned"));
    std::vector<int> before;
    // Buttons placed later stand farther left and do not matter here, so the walk stops at this
    // one; hidden ones take no room.
    for (TCaptionButton *b : captionbutton_cpp::buttonsOf(form_)) {
        if (b == this)
            break;
        if (b->visible_)
            before.push_back(b->spacing_);
    }
    TCaptionArea area;
    area.WindowWidth = form_->width();
    const QSize s = ButtonSize(form_);
    return CaptionButtonRect(area, s.width(), s.height(), spacing_, before);
}

void TCaptionButton::UpdatePosition()
{
    if (!form_)
        return;
    // visible_ keeps the wish even while a frameless form suppresses the button, so it returns
    // once the form has a caption and is laid out again.
    const bool shown = visible_ && formHasCaption();
    if (shown) {
        setGeometry(ButtonRect());
        raise();
    }
    // The base version is called by name: the override would store this value as the user's wish
    // and lay out the siblings again, which leads back here without end.
    QToolButton::setVisible(shown);
}

void TCaptionButton::relayoutSiblings()
{
    for (TCaptionButton *b : captionbutton_cpp::buttonsOf(form_))
        b->UpdatePosition();
}

bool TCaptionButton::eventFilter(QObject *watched, QEvent *event)
{
    // Show is watched as well as Resize because changing a window's flags hides it; the caption is
    // then tested again when the form reappears.
    if (watched == form_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ParentChange:
            UpdatePosition();
            break;
        default:
            break;
        }
    }
    // The event is only observed, not consumed, so the form and the filters of its other buttons
    // still get it.
    return QToolButton::eventFilter(watched, event);
}

void TCaptionButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // This also arrives when the form as a whole is disabled or enabled, so the icon follows the
    // effective state and not just SetEnabled.
    if (event->type() == QEvent::EnabledChange)
        updateIcon();
}

void TCaptionButton::SetImages(TCfgImageList *Images)
{
    images_ = Images;
    updateIcon();
}

void TCaptionButton::SetImageIndex(int Index)
{
    imageIndex_ = Index;
    updateIcon();
}

void TCaptionButton::SetThemedImageIndex(int Index)
{
    themedImageIndex_ = Index;
    updateIcon();
}

void TCaptionButton::SetDisabledImageIndex(int Index)
{
    disabledImageIndex_ = Index;
    updateIcon();
}

void TCaptionButton::SetThemedDisabledImageIndex(int Index)
{
    themedDisabledImageIndex_ = Index;
    updateIcon();
}

// Example: with image 3, disabled image 5 and both themed indexes -1, the result is 3 while
// enabled and 5 while disabled. A disabled button without a disabled image falls through to the
// normal choice.
int TCaptionButton::CurrentImageIndex() const
{
    // The style draws the faces, so the themed indexes apply.
    if (!isEnabled()) {
        if (themedDisabledImageIndex_ >= 0)
            return themedDisabledImageIndex_;
        if (disabledImageIndex_ >= 0)
            return disabledImageIndex_;
    }
    return themedImageIndex_ >= 0 ? themedImageIndex_ : imageIndex_;
}

void TCaptionButton::updateIcon()
{
    // The image of the state is the icon's normal image, so that a disabled
    // image of its own is not greyed again.
    setIcon(CfgImageListIcon(images_, CurrentImageIndex()));
}

void TCaptionButton::SetSpacing(int Pixels)
{
    if (Pixels == spacing_)
        return;
    spacing_ = Pixels;
    // The spacing shifts this button and those placed after it, so the whole row is laid out.
    relayoutSiblings();
}

void TCaptionButton::SetHint(const QString &Hint)
{
    hint_ = Hint;
    updateToolTip();
}

void TCaptionButton::SetShowHint(bool Value)
{
    showHint_ = Value;
    updateToolTip();
}

void TCaptionButton::updateToolTip() { setToolTip(visible_ && showHint_ ? hint_ : QString()); }

void TCaptionButton::setVisible(bool visible)
{
    // Stored before the layout, since UpdatePosition and the siblings' ButtonRect read it. Qt's
    // show() and hide() come through here too.
    visible_ = visible;
    updateToolTip();
    if (form_)
        relayoutSiblings();
    else
        QToolButton::setVisible(visible);
}

void TCaptionButton::SetEnabled(bool Value)
{
    setEnabled(Value);
    updateToolTip();
}

int CaptionButtonHitTest(const QWidget *Form, const QPoint &Pos)
{
    // isVisible is the state on screen, not the wish in visible_, so a button suppressed by a
    // frameless form is not hit. A null Form has no buttons and gives 0.
    for (TCaptionButton *b : captionbutton_cpp::buttonsOf(Form))
        if (b->isVisible() && b->geometry().contains(Pos))
            return b->Identifier();
    return 0;
}
