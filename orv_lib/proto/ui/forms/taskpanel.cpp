/*
 * Keeps a strip of buttons in step with the program's windows and switches between those windows.
 * THooks receives the light forms' notifications and passes them to the shared panel, which
 * creates, finds or deletes a button; a change in their number leads to LayoutButtons(), which
 * applies the geometry computed by TaskPanelLayout(). A click goes back through ActivateForm() to
 * the window. The panel is made on first use and, once freed, is not made again. Buttons hold a
 * plain pointer to their panel, so the panel's destructor deletes them while it is still intact.
 */
#include "orv_lib/proto/ui/forms/taskpanel.h"

#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/proto/ui/forms/lightform.h"

#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/qdrawutil.h>

#include <algorithm>

namespace taskpanel_cpp {

constexpr int CaptionWidth = 15;
constexpr int ArrowsWidth = 16;
constexpr int StartWidth = 486;

// The state of the one shared panel. Once destroyed is set, nothing here resets it, so a late
// request cannot bring the panel back while the program shuts down.
struct TUnit {
    TTaskPanelForm *panel = nullptr;
    bool destroyed = false;
    QWidget *appWindow = nullptr;
};

TUnit &unit()
{
    static TUnit u;
    return u;
}

// The application's own (never shown) window, to which the panel belongs.
QWidget *applicationWindow()
{
    TUnit &u = unit();
    if (!u.appWindow) {
        u.appWindow = new QWidget;
        u.appWindow->setObjectName(QStringLiteral("TaskPanelApplicationWindow"));
        u.appWindow->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return u.appWindow;
}

// Looks without creating: a changed caption, icon or activation must not make a panel just to find
// that it has no button for the form.
TTaskPanelForm *existingPanel() { return unit().destroyed ? nullptr : unit().panel; }

// What the base forms' hooks do with the panel.
class THooks : public IOrvTaskPanel
{
public:
    void AddFormButton(TOrvLightForm *Form) override
    {
        // The one notification that may create the panel. The test comes first because
        // GetTaskPanel() throws after the panel was freed.
        if (IsTaskPanelAvailable())
            GetTaskPanel()->AddFormButton(Form);
    }
    void RemoveFormButton(TOrvLightForm *Form) override
    {
        if (TTaskPanelForm *p = existingPanel())
            p->RemoveFormButton(Form);
    }
    void FormActivated(TOrvLightForm *Form, bool Active) override
    {
        if (TTaskFormButton *b = button(Form))
            b->SetActive(Active);
    }
    void FormCaptionChanged(TOrvLightForm *Form) override
    {
        if (TTaskFormButton *b = button(Form))
            b->UpdateText();
    }
    void FormIconChanged(TOrvLightForm *Form) override
    {
        if (TTaskFormButton *b = button(Form))
            b->UpdateGlyph();
    }
    void FormEnabledChanged(TOrvLightForm *Form) override
    {
        if (TTaskFormButton *b = button(Form))
            b->setEnabled(Form->isEnabled());
    }
    void ShowForm(TOrvLightForm *Form) override { TTaskPanelForm::ShowForm(Form); }

private:
    static TTaskFormButton *button(QWidget *Form)
    {
        TTaskPanelForm *p = existingPanel();
        return p ? p->FindFormButton(Form) : nullptr;
    }
};

} // namespace taskpanel_cpp

// ------------------------------------------------------- layout arithmetic

TTaskPanelLayout TaskPanelLayout(int Width, int ArrowsWidth, bool ArrowsShown, int Count, int Position)
{
    // The first share depends on whether the arrows are showing now, so the outcome can differ at
    // the border. With Width 463, arrows 16 wide and 18 buttons, hidden arrows give 463 / 18 = 25
    // and no paging, while shown arrows give 447 / 18 = 24 and paging stays. With no buttons, the
    // defaults (First 0, Last -1) make Visible() false for every index.
    TTaskPanelLayout r;
    r.AreaWidth = Width - (ArrowsShown ? ArrowsWidth : 0);
    if (Count <= 0)
        return r;
    const int share = r.AreaWidth / Count;
    if (share > 24) {
        r.Paging = false;
        r.ButtonWidth = std::min(share, 150);
        Position = 0;
    } else {
        r.Paging = true;
        r.ButtonWidth = 25;
    }
    // Measured again, since Paging may now differ from ArrowsShown: 19 buttons in 463 start from
    // hidden arrows, switch to paging (463 / 19 = 24) and leave 447 for the buttons.
    r.AreaWidth = Width - (r.Paging ? ArrowsWidth : 0);
    // At least one per page, even in a strip narrower than a button; a zero here would divide by
    // zero in the next step.
    r.PerPage = std::max(1, r.AreaWidth / r.ButtonWidth);
    // Pages count from 0, so an exact multiple needs one less: at 17 per page, 34 buttons give
    // MaxPage 1 and 35 give 2.
    r.MaxPage = Count % r.PerPage == 0 ? Count / r.PerPage - 1 : Count / r.PerPage;
    // Removing buttons or widening the strip can leave Position past the end; it then falls back
    // to the last page. For 19 buttons at 17 per page, page 1 shows indexes 17 to 18.
    r.Position = std::clamp(Position, 0, r.MaxPage);
    r.First = r.PerPage * r.Position;
    r.Last = std::min(Count, r.PerPage * (r.Position + 1)) - 1;
    return r;
}

QString FitTaskCaption(const QString &Caption, const QFontMetrics &Metrics, int Available)
{
    if (Metrics.horizontalAdvance(Caption) <= Available)
        return Caption;
    const QString dots = QStringLiteral("...");
    QString text = Caption;
    // Blanks go before measuring, so "Open file" cut after "Open " becomes "Open...", not "Open
    // ...". When not even one character fits, the result is the bare dots, which may themselves be
    // wider than Available.
    while (!text.isEmpty()) {
        text.chop(1);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        if (Metrics.horizontalAdvance(text + dots) <= Available)
            break;
    }
    return text + dots;
}

// ------------------------------------------------------------ the buttons

TTaskFormButton::TTaskFormButton(QWidget *Form, TTaskPanelForm *Panel)
    : QPushButton(Panel->ButtonsPanel), form_(Form), panel_(Panel)
{
    setObjectName(QStringLiteral("TaskFormButton"));
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    resize(width(), Panel->ButtonsPanel->height());
    setFont(Panel->InActiveFontLabel->font());
    // The button goes with its window.
    connect(Form, &QObject::destroyed, this, [this] { delete this; });
    connect(this, &QPushButton::clicked, this, [this] {
        if (form_)
            panel_->ActivateForm(form_);
    });
    UpdateGlyph();
    UpdateText();
    // Runs after UpdateText() because a window that is already active switches the button to the
    // other font and so needs its caption fitted again.
    SetActive(Form->isActiveWindow());
}

TTaskFormButton::~TTaskFormButton()
{
    // A button deleted on its own, as when its window goes, must leave the panel's list. While the
    // panel is being destroyed the list is already empty and no new layout is wanted.
    if (!panel_->destroying_)
        panel_->buttonGone(this);
}

void TTaskFormButton::SetActive(bool Value)
{
    if (Value == active_)
        return;
    active_ = Value;
    // The font is set before the caption is fitted, as the fitting measures with the button's
    // current font.
    setFont((Value ? panel_->ActiveFontLabel : panel_->InActiveFontLabel)->font());
    UpdateText();
}

void TTaskFormButton::UpdateGlyph()
{
    QIcon icon = form_ ? form_->windowIcon() : QIcon();
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_TitleBarNormalButton);
    glyph_ = icon.pixmap(GlyphSize, GlyphSize);
    update();
}

void TTaskFormButton::UpdateText()
{
    // Once the window is gone form_ is null, and the last caption is kept.
    if (parentWidget() && form_)
        SetCaption(form_->windowTitle());
}

void TTaskFormButton::SetCaption(const QString &Text)
{
    caption_ = Text;
    setToolTip(Text);
    // At the full 150 pixels this leaves 150 - 32 = 118 for text, 4 less than the rectangle
    // paintEvent() draws in. At the paged width of 25 it is -7, so text() becomes just the dots,
    // which are not painted.
    const int available = width() - (2 * Margin + GlyphSize + 2 * Spacing);
    setText(FitTaskCaption(Text, QFontMetrics(font()), available));
    update();
}

void TTaskFormButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.state &= ~QStyle::State_HasFocus;
    opt.features &= ~(QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton);
    // The active window's button is drawn pressed in, although the button is not checkable and
    // holds no such state itself.
    if (active_)
        opt.state |= QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver;
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    const int y = (height() - GlyphSize) / 2;
    if (!glyph_.isNull())
        p.drawPixmap(Margin, y, glyph_);
    const QColor ink = (active_ ? panel_->ActiveFontLabel : panel_->InActiveFontLabel)->palette().color(
        isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    p.setPen(isEnabled() ? ink : palette().color(QPalette::Disabled, QPalette::ButtonText));
    const QRect textRect(Margin + GlyphSize + Spacing, 0, width() - (Margin + GlyphSize + Spacing) - Margin, height());
    if (textRect.width() > 0) // a paged button has room for its glyph only
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void TTaskFormButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    UpdateText();
}

// Dragging anything over a button brings its window forward; nothing is
// dropped here.
void TTaskFormButton::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    // Uses the same path as a real click, so a disabled button does nothing and ActivateForm()
    // still refuses while a modal window is open.
    click();
}

void TTaskFormButton::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void TTaskFormButton::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void TTaskFormButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPushButton::mouseDoubleClickEvent(event);
    if (QWidget *active = QApplication::activeWindow())
        active->activateWindow();
}

// ------------------------------------------------------------ the panel

TTaskPanelForm::TTaskPanelForm(QWidget *parent)
    : TPopupWindow(parent), CaptionPanel(new TGradientLabel(this)), Tray(new QWidget(this)),
      InActiveFontLabel(new QLabel(Tray)), ActiveFontLabel(new QLabel(Tray)), ButtonsPanel(new QWidget(this)),
      UpDownPanel(new QWidget(this)), UpButton(new QToolButton(UpDownPanel)),
      DownButton(new QToolButton(UpDownPanel)), KeepOnTopTimer(new QTimer(this))
{
    // Members are initialised in the order the class declares them: Tray before its two labels and
    // UpDownPanel before its arrows. Reordering the fields would hand an unset pointer to a child
    // as its parent.
    setObjectName(QStringLiteral("TaskPanelForm"));
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    CaptionPanel->setObjectName(QStringLiteral("CaptionPanel"));
    CaptionPanel->setText(QStringLiteral(" "));
    CaptionPanel->SetStartColor(16750125);
    CaptionPanel->SetEndColor(5449984);
    Tray->setObjectName(QStringLiteral("Tray"));
    // The two labels are never shown; they only hold the font and text colour for inactive and
    // active buttons. The buttons take the font when their state changes and read the colour at
    // each painting.
    InActiveFontLabel->setObjectName(QStringLiteral("InActiveFontLabel"));
    InActiveFontLabel->hide();
    ActiveFontLabel->setObjectName(QStringLiteral("ActiveFontLabel"));
    ActiveFontLabel->hide();
    QFont active = f;
    active.setBold(true);
    ActiveFontLabel->setFont(active);
    QPalette ap = ActiveFontLabel->palette();
    ap.setColor(QPalette::WindowText, QColor(0, 0, 128));
    ActiveFontLabel->setPalette(ap);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    UpDownPanel->setObjectName(QStringLiteral("UpDownPanel"));
    UpDownPanel->hide();
    UpButton->setObjectName(QStringLiteral("UpButton"));
    UpButton->setArrowType(Qt::UpArrow);
    DownButton->setObjectName(QStringLiteral("DownButton"));
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {UpButton, DownButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
    }
    QObject::connect(UpButton, &QToolButton::clicked, this, [this] { PageUp(); });
    QObject::connect(DownButton, &QToolButton::clicked, this, [this] { PageDown(); });
    // Moving the strip by its caption or the free part of the buttons area.
    CaptionPanel->installEventFilter(this);
    ButtonsPanel->installEventFilter(this);

    // The minimum and maximum heights are equal, so only the width can be changed.
    setMinimumSize(taskpanel_cpp::CaptionWidth + taskpanel_cpp::ArrowsWidth + 30, PanelHeight);
    setMaximumHeight(PanelHeight);
    resize(taskpanel_cpp::StartWidth, PanelHeight);
    SetSizeBox(true);
    SetFormStyle(fsStayOnTop);
    SetShowEffect(seTransparency);
    SetAlpha(200);
    // Places the child panels now, without waiting for a resize event; with no controls the tray
    // gets width 0.
    ArrangeTray();

    KeepOnTopTimer->setObjectName(QStringLiteral("KeepOnTopTimer"));
    KeepOnTopTimer->setInterval(2000);
    QObject::connect(KeepOnTopTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            raise(); // to the top, without activating, moving or resizing it
    });
    KeepOnTopTimer->start();
}

TTaskPanelForm::~TTaskPanelForm()
{
    // Set first, so that the buttons deleted below do not call back into buttonGone(). They must
    // go here: left to the parent widget's destructor, they would read panel_ after this part of
    // the object had ended.
    destroying_ = true;
    const std::vector<TTaskFormButton *> buttons = buttons_;
    // Emptied before the deletions, so a form notification arriving meanwhile finds no button
    // instead of one already deleted.
    buttons_.clear();
    for (TTaskFormButton *b : buttons)
        delete b;
    taskpanel_cpp::TUnit &u = taskpanel_cpp::unit();
    // Only the shared panel marks the unit as destroyed; another instance of the class leaves it
    // alone.
    if (u.panel == this) {
        u.panel = nullptr;
        u.destroyed = true;
    }
}

void TTaskPanelForm::AddFormButton(QWidget *Form)
{
    // One button per window: asking again for the same window changes nothing.
    if (!Form || FindFormButton(Form))
        return;
    buttons_.push_back(new TTaskFormButton(Form, this));
    LayoutButtons();
}

void TTaskPanelForm::RemoveFormButton(QWidget *Form)
{
    // The button's destructor takes it off the list through buttonGone(), so it is not erased
    // here. Deleting null, for a window without a button, does nothing.
    delete FindFormButton(Form);
}

TTaskFormButton *TTaskPanelForm::FindFormButton(QWidget *Form) const
{
    for (TTaskFormButton *b : buttons_)
        if (b->Form() == Form)
            return b;
    return nullptr;
}

void TTaskPanelForm::buttonGone(TTaskFormButton *Button)
{
    // Erased before the new layout, which would otherwise set the geometry of a button in the
    // middle of its destruction.
    std::erase(buttons_, Button);
    LayoutButtons();
}

void TTaskPanelForm::AddToTray(QWidget *Control)
{
    if (!Control)
        return;
    Control->setParent(Tray);
    // Needed because setParent() hides a widget, even one that was visible before.
    Control->show();
    ArrangeTray();
}

void TTaskPanelForm::ArrangeTray()
{
    QList<QWidget *> controls;
    for (QObject *o : Tray->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w != InActiveFontLabel && w != ActiveFontLabel)
            controls << w;
    // One pixel before, between and after the controls: widths 20 and 30 are placed at 1 and 22,
    // and the tray becomes 53 wide.
    int x = 1;
    for (int i = 0; i < controls.size(); ++i) {
        QWidget *c = controls[i];
        c->move(x, std::max(0, (Tray->height() - c->height()) / 2));
        x += c->width();
        if (i + 1 < controls.size())
            x += 1;
    }
    Tray->setFixedWidth(controls.isEmpty() ? 0 : x + 1);
    alignPanels();
    LayoutButtons();
}

// The panels side by side inside the frame: caption and tray at the left,
// the paging arrows (when shown) at the right, the buttons in between.
void TTaskPanelForm::alignPanels()
{
    const QRect inner = rect().adjusted(SizingFrame, SizingFrame, -SizingFrame, -SizingFrame);
    int left = inner.left();
    CaptionPanel->setGeometry(left, inner.top(), taskpanel_cpp::CaptionWidth, inner.height());
    left += taskpanel_cpp::CaptionWidth;
    Tray->setGeometry(left, inner.top(), Tray->width(), inner.height());
    left += Tray->width();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. At a panel width of
    // 486 with an empty tray, the buttons run from 19 to 482, which is 463 pixels, or 447 with the
    // arrows shown.
    int right = inner.right() + 1;
    // isHidden() rather than isVisible(): the latter is also false while the whole panel is not
    // shown yet, and the arrows would then get no place.
    if (!UpDownPanel->isHidden()) {
        right -= taskpanel_cpp::ArrowsWidth;
        UpDownPanel->setGeometry(right, inner.top(), taskpanel_cpp::ArrowsWidth, inner.height());
        const int half = inner.height() / 2;
        UpButton->setGeometry(0, 0, 15, half);
        DownButton->setGeometry(0, half, 15, inner.height() - half);
    }
    ButtonsPanel->setGeometry(left, inner.top(), std::max(0, right - left), inner.height());
}

void TTaskPanelForm::LayoutButtons()
{
    if (destroying_)
        return;
    // Adds the arrows' place back, so the same full width goes into the arithmetic whether they
    // are showing or not (447 + 16 = 463).
    const int width = ButtonsPanel->width() + (UpDownPanel->isHidden() ? 0 : taskpanel_cpp::ArrowsWidth);
    const TTaskPanelLayout r = TaskPanelLayout(width, taskpanel_cpp::ArrowsWidth, !UpDownPanel->isHidden(),
                                               int(buttons_.size()), position_);
    position_ = r.Position;
    maxPage_ = r.MaxPage;
    // Must come before alignPanels(), which reads this state to decide how much room the buttons
    // get.
    UpDownPanel->setHidden(!r.Paging);
    alignPanels();
    // The up arrow leads to higher page numbers, that is to later buttons, and the down arrow back
    // to the first ones.
    UpButton->setEnabled(position_ < maxPage_);
    DownButton->setEnabled(position_ > 0);
    for (int i = 0; i < int(buttons_.size()); ++i) {
        TTaskFormButton *b = buttons_[i];
        if (r.Visible(i)) {
            b->setGeometry(r.ButtonLeft(i), 0, r.ButtonWidth, ButtonsPanel->height());
            // Also makes a new button appear: a child created after its parent was shown stays
            // hidden until told otherwise.
            b->setHidden(false);
        } else {
            b->setHidden(true);
        }
    }
}

void TTaskPanelForm::PageUp()
{
    if (position_ < maxPage_)
        ++position_;
    UpDownClick();
}

void TTaskPanelForm::PageDown()
{
    if (position_ > 0)
        --position_;
    UpDownClick();
}

void TTaskPanelForm::UpDownClick() { LayoutButtons(); }

void TTaskPanelForm::ActivateForm(QWidget *Form)
{
    if (QApplication::activeModalWidget())
        return;
    // Guarded because CanLeaveByTaskPanel() below runs the active form's own code, and Form may be
    // gone when it returns.
    QPointer<QWidget> target = Form;
    // If the active light form refuses to be left, it becomes the target itself and is brought
    // forward in place of the requested one. Windows of other classes are not asked.
    if (auto *active = dynamic_cast<TOrvLightForm *>(QApplication::activeWindow());
        active && active != Form && !active->CanLeaveByTaskPanel())
        target = active;
    if (!target)
        return;
    if (auto *form = dynamic_cast<TOrvLightForm *>(target.data()))
        form->RestoreAndShow();
    else
        ShowForm(target);
}

void TTaskPanelForm::ShowForm(QWidget *Form)
{
    // A minimised window still counts as visible in Qt, so it passes this test and is restored
    // below; a hidden or disabled one is left as it is.
    if (!Form || !Form->isEnabled() || !Form->isVisible())
        return;
    if (Form->windowState() & Qt::WindowMinimized)
        Form->setWindowState((Form->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    Form->show();
    Form->raise();
    Form->activateWindow();
}

void TTaskPanelForm::resizeEvent(QResizeEvent *event)
{
    TPopupWindow::resizeEvent(event);
    // Back to the first page, then laid out for the new width.
    position_ = 0;
    // Comes first because LayoutButtons() starts from the width of ButtonsPanel, which still has
    // its old value here.
    alignPanels();
    LayoutButtons();
}

void TTaskPanelForm::paintEvent(QPaintEvent *event)
{
    TPopupWindow::paintEvent(event);
    QPainter p(this);
    qDrawWinPanel(&p, rect(), palette(), false);
}

bool TTaskPanelForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == CaptionPanel || watched == ButtonsPanel) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The native window exists only once the panel has been realised; without it the press is
        // still consumed, but no move starts.
        if (QWindow *w = windowHandle())
            w->startSystemMove();
        return true;
    }
    return TPopupWindow::eventFilter(watched, event);
}

void TTaskPanelForm::AppMinimize()
{
    TPopupWindow::AppMinimize();
    KeepOnTopTimer->stop();
}

void TTaskPanelForm::AppRestore()
{
    TPopupWindow::AppRestore();
    if (Visible()) {
        ApplyShowState(true);
        raise();
    }
    // Started even if the panel is not visible, as the timer's handler checks that at each tick.
    KeepOnTopTimer->start();
}

// ------------------------------------------------------------ unit

TTaskPanelForm *GetTaskPanel()
{
    taskpanel_cpp::TUnit &u = taskpanel_cpp::unit();
    // An error, not a null result, so code that may run during shutdown should ask
    // IsTaskPanelAvailable() first.
    if (u.destroyed)
        throw Exception(QStringLiteral("TaskPanel was destroyed"));
    if (!u.panel) {
        u.panel = CreateForm<TTaskPanelForm>();
        u.panel->SetHideWhenInactive(true);
        u.panel->SetParentWindow(taskpanel_cpp::applicationWindow());
        // At the bottom right of the screen, inside its work area.
        const QScreen *s = QGuiApplication::primaryScreen();
        // The 1 makes up for QRect's inclusive right and bottom: in a 1920 x 1040 work area
        // starting at 0, 0 a panel of 486 x 30 goes to 1434, 1010.
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        u.panel->PopupAt(area.right() + 1 - u.panel->width(), area.bottom() + 1 - u.panel->height());
    }
    return u.panel;
}

bool IsTaskPanelAvailable() { return !taskpanel_cpp::unit().destroyed; }

void FreeTaskPanel()
{
    taskpanel_cpp::TUnit &u = taskpanel_cpp::unit();
    // The panel's destructor clears u.panel, so a second call deletes null. The flag is set below
    // as well, for the case where no panel was ever made; the window the panel was attached to
    // goes last.
    delete u.panel;
    u.destroyed = true;
    delete u.appWindow;
    u.appWindow = nullptr;
}

void InstallTaskPanel()
{
    // Static, because the forms keep using it through the pointer after this function returns.
    static taskpanel_cpp::THooks hooks;
    SetOrvTaskPanel(&hooks);
}
