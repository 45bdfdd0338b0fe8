/*
 * Lets the user switch between open work windows with Ctrl+Tab, through a small popup that shows
 * one icon per window. An application-wide event filter records the order in which windows were
 * activated and turns keys into calls: the first Ctrl+Tab fills and shows the popup, further ones
 * step the selection, releasing Ctrl activates the selected form and Escape just hides the popup.
 * The candidate forms, the active form and the activation go through the replaceable functions of
 * WorkWindowSource. The filter and the drawing code share one switcher pointer, and the keys do
 * nothing while it is null.
 */
#include "orv_lib/proto/ui/lists/windowswitcher.h"

#include "orv_lib/dbkernel/cache/dbcache.h" // completes the forms' data pointers
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

namespace windowswitcher_cpp {

constexpr int Step = 32;
constexpr int Margin = 8;
constexpr int DefaultWidth = 360;

// The default pictures of the three kinds: a list, a plain window, a form.
QIcon kindIcon(int kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(3, 4, 25, 23);
    // The band tells the kinds apart: blue for 0, orange for 2, grey for 1. Kind 0 also gets grid
    // lines at y = 13, 17, 21 and 25, kind 2 three field rows at 13, 18 and 23.
    p.fillRect(4, 5, 24, 5, kind == 2 ? QColor(200, 120, 30) : kind == 0 ? QColor(40, 90, 170) : QColor(110, 110, 110));
    p.setPen(QColor(120, 120, 120));
    if (kind == 0) {
        for (int y = 13; y < 27; y += 4)
            p.drawLine(5, y, 26, y);
        p.drawLine(12, 11, 12, 26);
    } else if (kind == 2) {
        for (int y = 13; y < 26; y += 5) {
            p.fillRect(6, y, 6, 2, QColor(90, 90, 90));
            p.drawRect(14, y - 1, 11, 3);
        }
    }
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pm);
}

// Which top-level window was active last, and the keys of the switcher.
class Keys : public QObject
{
public:
    // Most recently active first. Guarded pointers, so a destroyed window turns null and is
    // dropped by the next touch that gets past its first check.
    QList<QPointer<QWidget>> recent;

    // Moves w to the front without leaving a duplicate: with A, B, C recorded, touching C gives C,
    // A, B. The switcher itself is never recorded.
    void touch(QWidget *w)
    {
        if (!w || w == WindowSwitcher().data())
            return;
        // Runs from the end so that a removal does not shift the entries still to be checked.
        for (qsizetype i = recent.size() - 1; i >= 0; --i)
            if (!recent.at(i) || recent.at(i) == w)
                recent.removeAt(i);
        recent.prepend(w);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                touch(static_cast<QWidget *>(watched));
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            return key(static_cast<QKeyEvent *>(event), event->type() == QEvent::ShortcutOverride);
        case QEvent::KeyRelease: {
            TWindowSwitcher *s = WindowSwitcher();
            // Ctrl is held for as long as the user is choosing, so its release is the
            // confirmation. With the switcher hidden the release passes through untouched.
            if (s && s->isVisible() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Control) {
                s->Finish();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Handles both the ShortcutOverride and the KeyPress of a key. The first pass only accepts the
    // event, which tells Qt to deliver it as a normal key press instead of firing a shortcut; the
    // action happens in the second. True means the event is consumed.
    bool key(QKeyEvent *e, bool overrideOnly)
    {
        TWindowSwitcher *s = WindowSwitcher();
        if (!s)
            return false;
        const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        if (s->isVisible() && e->key() == Qt::Key_Escape) {
            if (!overrideOnly)
                s->Cancel();
            e->accept();
            return !overrideOnly;
        }
        if (!tab || !(e->modifiers() & Qt::ControlModifier))
            return false;
        QWidget *form = QApplication::activeWindow();
        if (!s->isVisible()) {
            // An editor shows the switcher itself, and only while its list
            // menu shows (EditorWindowSwitcherHook).
            const int kind = form ? WindowKind(form) : 1;
            // Applies only to opening. Once the switcher is visible, Tab steps it whatever kind of
            // window is active.
            if (!form || kind != 0 || !IsWorkWindow(form))
                return false;
        }
        e->accept();
        if (overrideOnly)
            return true;
        // A held Tab keeps stepping an open switcher but cannot open one.
        if (e->isAutoRepeat() && !s->isVisible())
            return true;
        // Shift+Tab may arrive as Backtab or as Tab with the Shift modifier, so both count as
        // backward.
        const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        if (s->isVisible())
            StepWindowSwitcher(s, back);
        else
            ShowWindowSwitcher(s, back);
        return true;
    }
};

// Returns a reference so that installation can set the pointer and the filter's destruction can
// clear it.
Keys *&keys()
{
    static Keys *k = nullptr;
    return k;
}

// Active window first, then the recorded ones, then the remaining top-level widgets, each once.
// This order makes the first forward step land on the previously used window. Unsuitable widgets
// are left in; ShowWindowSwitcher filters them.
QList<QWidget *> defaultForms()
{
    QList<QWidget *> result;
    if (QWidget *active = QApplication::activeWindow())
        result.append(active);
    if (Keys *k = keys())
        for (const QPointer<QWidget> &w : k->recent)
            if (w && !result.contains(w.data()))
                result.append(w.data());
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!result.contains(w))
            result.append(w);
    return result;
}

void defaultActivate(QWidget *form)
{
    // Only a minimised window is restored, because showNormal would also undo a maximised state.
    if (form->isMinimized())
        form->showNormal();
    form->raise();
    form->activateWindow();
}

} // namespace windowswitcher_cpp

// ---------------------------------------------------------------- window

TWindowSwitcher::TWindowSwitcher(QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WindowSwitcher"));
    // The popup must not take activation or focus: the form below stays the active window while
    // the user steps.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    for (int k = 0; k < 3; ++k)
        KindIcons[k] = windowswitcher_cpp::kindIcon(k);
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("SelectionFrame"));
    frame_->setFrameShape(QFrame::Box);
    frame_->setLineWidth(2);
    frame_->setStyleSheet(QStringLiteral("QFrame#SelectionFrame { border: 2px solid palette(highlight); }"));
    frame_->hide();
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("CaptionLabel"));
    // Window titles are shown literally, even when they contain something that looks like markup.
    label_->setTextFormat(Qt::PlainText);
    resize(windowswitcher_cpp::DefaultWidth, 80);
}

void TWindowSwitcher::ClearItems()
{
    items_.clear();
    selected_ = -1;
    frame_->hide();
    label_->clear();
    update();
}

// Returns the new count, which is the item's position counted from 1; its index is one less.
int TWindowSwitcher::AddItem(const QPixmap &Picture, const QString &Caption, QWidget *Form)
{
    items_.append(TItem{Picture, Caption, Form, QPoint()});
    return int(items_.size());
}

void TWindowSwitcher::LayoutItems()
{
    using namespace windowswitcher_cpp;
    const int w = width();
    const int n = Count();
    // Centres a single row, but never starts left of the margin. At width 360, three items start
    // at (360 - 96 - 8) / 2 = 128; eleven start at 8 and end exactly at 360, and a twelfth wraps
    // to the next row.
    int x = qMax(Margin, (w - n * Step - Margin) / 2);
    int y = Margin;
    for (TItem &item : items_) {
        if (x + Step > w) {
            y += Step;
            x = Margin;
        }
        item.Pos = QPoint(x, y);
        x += Step;
    }
    label_->setGeometry(Margin, y + Step, w - 2 * Margin, label_->sizeHint().height());
    // The width stays and the height follows the rows; bottom() is the last pixel inside the
    // label, hence the + 1.
    resize(w, label_->geometry().bottom() + 1 + Margin);
    update();
}

void TWindowSwitcher::Select(int Index)
{
    if (Index < 0 || Index >= Count()) {
        selected_ = -1;
        frame_->hide();
        label_->clear();
        return;
    }
    selected_ = Index;
    const TItem &item = items_.at(Index);
    // Uses the position set by LayoutItems, so the layout must come before the selection. The
    // frame extends 2 pixels beyond the icon on every side.
    frame_->setGeometry(item.Pos.x() - 2, item.Pos.y() - 2, IconSize().width() + 4, IconSize().height() + 4);
    frame_->show();
    label_->setText(QStringLiteral(" ") + item.Caption);
    update();
}

QWidget *TWindowSwitcher::SelectedForm() const
{
    return selected_ >= 0 && selected_ < Count() ? items_.at(selected_).Form.data() : nullptr;
}

void TWindowSwitcher::Finish()
{
    // Null when nothing is selected or the form is gone; the popup then only closes.
    QWidget *form = SelectedForm();
    hide();
    if (!form)
        return;
    if (const auto &activate = WorkWindowSource().Activate)
        activate(form);
    else
        windowswitcher_cpp::defaultActivate(form);
}

void TWindowSwitcher::Cancel() { hide(); }

void TWindowSwitcher::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (const TItem &item : items_)
        p.drawPixmap(item.Pos, item.Picture);
}

// ---------------------------------------------------------------- operations

QPointer<TWindowSwitcher> &WindowSwitcher()
{
    static QPointer<TWindowSwitcher> switcher;
    return switcher;
}

QList<const QMetaObject *> &WorkWindowClasses()
{
    static QList<const QMetaObject *> classes;
    return classes;
}

TWorkWindowSource &WorkWindowSource()
{
    static TWorkWindowSource source{windowswitcher_cpp::defaultForms, [] { return QApplication::activeWindow(); },
                                    windowswitcher_cpp::defaultActivate};
    return source;
}

bool IsWorkWindow(QWidget *Form)
{
    if (!Form || !Form->isEnabled() || !Form->isVisible())
        return false;
    // List and edit forms qualify by themselves; other windows only when their class, or a base of
    // it, is in WorkWindowClasses.
    if (qobject_cast<TDBListForm *>(Form) || qobject_cast<TDBEditForm *>(Form))
        return true;
    for (const QMetaObject *mo : WorkWindowClasses())
        if (mo && Form->metaObject()->inherits(mo))
            return true;
    return false;
}

int WindowKind(QWidget *Form)
{
    if (qobject_cast<TDBListForm *>(Form))
        return 0;
    if (qobject_cast<TDBEditForm *>(Form))
        return 2;
    return 1;
}

void ShowWindowSwitcher(TWindowSwitcher *Switcher, bool Backward)
{
    if (!Switcher)
        return;
    Switcher->ClearItems();
    const TWorkWindowSource &source = WorkWindowSource();
    const QList<QWidget *> forms = source.Forms ? source.Forms() : QList<QWidget *>();
    QWidget *active = source.Active ? source.Active() : QApplication::activeWindow();
    int activeItem = -1;
    for (QWidget *form : forms) {
        if (!form || form == Switcher)
            continue;
        // Tag is the form's number in the switcher, counted from 1, with 0 for a form that is not
        // offered. Resetting it first clears the number of an earlier showing.
        form->setProperty("Tag", 0);
        if (!IsWorkWindow(form))
            continue;
        const QPixmap picture = Switcher->KindIcons[WindowKind(form)].pixmap(Switcher->IconSize());
        const int n = Switcher->AddItem(picture, form->windowTitle(), form);
        form->setProperty("Tag", n);
        if (form == active)
            activeItem = n - 1;
    }
    // With one window or none there is nothing to switch to.
    if (Switcher->Count() <= 1) {
        Switcher->hide();
        return;
    }
    Switcher->LayoutItems();
    // Selects the active form only as the starting point; the step that follows moves to its
    // neighbour. If the active form is not listed, the index is -1 and the step picks the first
    // item, or the last when going backward.
    Switcher->Select(activeItem);
    StepWindowSwitcher(Switcher, Backward);
    // Centred over the active window, else on its screen.
    const QRect over = active ? active->frameGeometry()
                              : (Switcher->screen() ? Switcher->screen()->availableGeometry() : QRect());
    if (over.isValid())
        Switcher->move(over.center() - QPoint(Switcher->width() / 2, Switcher->height() / 2));
    Switcher->show();
    Switcher->raise();
}

void StepWindowSwitcher(TWindowSwitcher *Switcher, bool Backward)
{
    if (!Switcher || Switcher->Count() == 0)
        return;
    const int n = Switcher->Count();
    const int from = Switcher->Selected();
    int next;
    // Wraps at both ends. With three items, forward from 2 gives 0 and backward from 0 gives 2.
    if (Backward)
        next = from <= 0 ? n - 1 : from - 1;
    else
        next = from + 1 >= n ? 0 : from + 1;
    Switcher->Select(next);
}

void InstallWindowSwitcherKeys()
{
    // An editor shows the switcher itself while its list menu shows.
    EditorWindowSwitcherHook() = [](QWidget *) {
        TWindowSwitcher *s = WindowSwitcher();
        // False leaves an open switcher alone; its stepping belongs to the key filter.
        if (!s || s->isVisible())
            return false;
        ShowWindowSwitcher(s);
        return true;
    };
    auto *&k = windowswitcher_cpp::keys();
    // A repeated call must not install a second filter, and without an application object there is
    // nothing to install it on.
    if (k || !qApp)
        return;
    k = new windowswitcher_cpp::Keys;
    k->setParent(qApp);
    // The application owns the filter, so the shared pointer is cleared when it goes, and a later
    // call can install a new one.
    QObject::connect(k, &QObject::destroyed, [] { windowswitcher_cpp::keys() = nullptr; });
    // Records the window that is already active, whose activation the filter did not see.
    k->touch(QApplication::activeWindow());
    qApp->installEventFilter(k);
}
