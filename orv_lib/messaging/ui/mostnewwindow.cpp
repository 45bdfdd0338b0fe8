/*
 * Keeps a popup in the corner of the work area that lists new messages as clickable labels. Add
 * and Remove maintain entries_, and Layout turns the entries into labels, sizes and places the
 * window, and shows it, or hides it when none are left. Add does not bring up a hidden window, so
 * the caller has to run Layout for that. An event filter on the whole application notices modal
 * windows and makes the popup follow them. One shared instance is created by GetMostNewWindow on
 * demand and ends with FreeMostNewWindow.
 */
#include "orv_lib/messaging/ui/mostnewwindow.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mostnewwindow_cpp {

struct TUnit {
    TMostNewWindow *window = nullptr;
    // The application's own window (never shown) the popup belongs to.
    QWidget *appWindow = nullptr;
};

TUnit &unit()
{
    // The static is created on first use, so it does not depend on the initialisation order of
    // other globals.
    static TUnit u;
    return u;
}

QString applicationTitle()
{
    const QString title = KrnEnv().ApplicationTitle;
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

// The link colour of the palette on the label's text.
void paintAsLink(QLabel *Label)
{
    QPalette p = Label->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    Label->setPalette(p);
}

} // namespace mostnewwindow_cpp

// ------------------------------------------------------------ link label

TMsgLinkLabel::TMsgLinkLabel(QWidget *Parent) : QLabel(Parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void TMsgLinkLabel::setUnderline(bool On)
{
    QFont f = font();
    f.setUnderline(On);
    setFont(f);
}

void TMsgLinkLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setUnderline(true);
}

void TMsgLinkLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setUnderline(false);
}

void TMsgLinkLabel::mousePressEvent(QMouseEvent *event)
{
    // The label takes the press, so that the release comes back to it.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TMsgLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label cancels the click. The handler is called last, after the base
    // class is done with the event.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------- window

TMostNewWindow::TMostNewWindow(QWidget *Parent) : TPopupWindow(Parent)
{
    setObjectName(QStringLiteral("MostNewWindow"));
    setWindowTitle(QStringLiteral("New messages"));
    SetSizeBox(true);
    SetShowEffect(seTransparency);
    SetShowCaption(true);
    SetFormStyle(fsStayOnTop);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel is sized by hand: Layout sets its height and fitEntryPanel its width.
    ScrollBox->setWidgetResizable(false);
    {
        QPalette p = ScrollBox->palette();
        p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
        ScrollBox->setPalette(p);
        ScrollBox->viewport()->setPalette(p);
        ScrollBox->viewport()->setAutoFillBackground(true);
    }
    EntryPanel = new QWidget;
    EntryPanel->setObjectName(QStringLiteral("EntryPanel"));
    EntryPanel->setAutoFillBackground(true);
    // The scroll area takes ownership of the panel, which was created without a parent for that
    // reason.
    ScrollBox->setWidget(EntryPanel);
    // The viewport also changes its width when the scroll bar comes or goes, without a resize of
    // the window itself.
    ScrollBox->viewport()->installEventFilter(this);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setFixedHeight(BottomHeight);
    OpenListLabel = new TMsgLinkLabel(BottomPanel);
    OpenListLabel->setObjectName(QStringLiteral("OpenListLabel"));
    OpenListLabel->setText(QStringLiteral(" Open Inbox..."));
    SetupNotificationsLabel = new TMsgLinkLabel(BottomPanel);
    SetupNotificationsLabel->setObjectName(QStringLiteral("SetupNotificationsLabel"));
    SetupNotificationsLabel->setText(QStringLiteral("Setup notifications... "));
    mostnewwindow_cpp::paintAsLink(OpenListLabel);
    mostnewwindow_cpp::paintAsLink(SetupNotificationsLabel);
    OpenListLabel->OnClick = [this](TMsgLinkLabel *) { RunShowingErrors([this] { OpenListLabelClick(); }); };
    SetupNotificationsLabel->OnClick = [this](TMsgLinkLabel *) {
        RunShowingErrors([this] { SetupNotificationsLabelClick(); });
    };
    auto *bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(OpenListLabel);
    bottom->addStretch(1);
    bottom->addWidget(SetupNotificationsLabel);

    auto *client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    // The client height is the window's own (the scroll box scrolls).
    client->setSizeConstraint(QLayout::SetNoConstraint);
    client->addWidget(ScrollBox, 1);
    client->addWidget(BottomPanel);
    resize(DefaultWidth, MaxClientHeight);

    // Modal windows appearing and going, anywhere in the program.
    qApp->installEventFilter(this);
}

TMostNewWindow::~TMostNewWindow()
{
    // The application object may already be gone when the window is destroyed at exit.
    if (qApp)
        qApp->removeEventFilter(this);
}

// An id already listed is ignored, even when its text or priority differs; to update an entry,
// remove it first. Entries added while the window is hidden are kept for the next Layout.
void TMostNewWindow::Add(int Id, const QString &Text, TDateTime CreateDateTime, quint8 Priority)
{
    if (std::any_of(entries_.begin(), entries_.end(), [Id](const auto &e) { return e->Id == Id; }))
        return;
    auto info = std::make_unique<TMsgInfo>();
    info->Id = Id;
    info->Text = Text;
    info->CreateDateTime = CreateDateTime;
    info->Priority = Priority;
    entries_.push_back(std::move(info));
    if (Visible())
        Layout();
}

void TMostNewWindow::Remove(int Id)
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [Id](const auto &e) { return e->Id == Id; });
    if (it == entries_.end())
        return;
    entries_.erase(it);
    // Removing the last entry of a visible window hides it, through the empty case of Layout.
    if (Visible())
        Layout();
}

QList<TMsgLinkLabel *> TMostNewWindow::EntryLabels() const
{
    QList<TMsgLinkLabel *> labels;
    // Replaced labels remain children of the panel until their deferred deletion, so the orvLive
    // property tells the current ones apart. Sorting by y gives the order on screen.
    for (TMsgLinkLabel *l : EntryPanel->findChildren<TMsgLinkLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (l->property("orvLive").toBool())
            labels << l;
    std::sort(labels.begin(), labels.end(), [](const QLabel *a, const QLabel *b) { return a->y() < b->y(); });
    return labels;
}

// Rebuilds the whole popup from entries_. The order of steps matters: the labels give the panel's
// height, that gives the window's height, and the window's frame gives its position.
void TMostNewWindow::Layout()
{
    if (entries_.empty()) {
        hide();
        return;
    }
    // Newest messages come first. The stable sort keeps entries with equal times in their previous
    // order, so they do not swap places between calls.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto &a, const auto &b) { return a->CreateDateTime > b->CreateDateTime; });
    // The old labels go once the events in hand are done: Layout may run
    // from a label's own click.
    for (TMsgLinkLabel *l : EntryLabels()) {
        l->setProperty("orvLive", false);
        l->hide();
        l->deleteLater();
    }
    // top is where the next label goes and bottom is where the last one ended, so no gap follows
    // the last label. Two labels of 15 pixels give a panel height of 2 * LabelTop + 30 + LabelGap.
    int top = LabelTop, bottom = LabelTop;
    bool important = false;
    for (const auto &e : entries_) {
        auto *label = new TMsgLinkLabel(EntryPanel);
        label->setProperty("orvLive", true);
        label->setText(e->Text);
        label->Tag = e->Id;
        // Priority 0 is plain, 1 is red, and 2 is red and bold. One entry above 0 is enough to
        // colour the whole panel.
        if (e->Priority > 0) {
            important = true;
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, Qt::red);
            label->setPalette(p);
        }
        QFont f = label->font();
        f.setBold(e->Priority == 2);
        label->setFont(f);
        label->OnClick = [this](TMsgLinkLabel *l) { RunShowingErrors([this, l] { EntryLabelClick(l); }); };
        label->adjustSize();
        label->move(LabelLeft, top);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        label->show();
        bottom = top + label->height();
        top = bottom + LabelGap;
    }
    const int panelHeight = bottom + LabelTop;
    QPalette p = EntryPanel->palette();
    // The panel outlives each rebuild, so its normal colour has to be set back once no important
    // entry is left.
    p.setColor(QPalette::Window, important ? ImportantColor() : ScrollBox->palette().color(QPalette::Window));
    EntryPanel->setPalette(p);
    EntryPanel->resize(EntryPanel->width(), panelHeight);
    const QMargins m = contentsMargins();
    // Panel and bottom row together are capped at MaxClientHeight, and longer lists scroll. The
    // margins are added on top of the cap.
    resize(width(), std::min(panelHeight + BottomHeight, MaxClientHeight) + m.top() + m.bottom());
    if (QLayout *l = layout())
        l->activate();
    fitEntryPanel();

    const QRect area = workArea();
    // Works out the lower right corner afresh on each call, since the frame may change on showing.
    // With a work area of 1920x1040 at the origin and a frame of 300x200, the position is (1620 -
    // RightGap, 840).
    const auto place = [this, &area] {
        const QRect frame = frameGeometry();
        return QPoint(area.x() + area.width() - frame.width() - RightGap, area.y() + area.height() - frame.height());
    };
    PopupAt(place().x(), place().y());
    // The frame is known once the window is on screen.
    if (pos() != place())
        move(place());
}

// Changes the width alone; the height set by Layout stays.
void TMostNewWindow::fitEntryPanel()
{
    EntryPanel->resize(ScrollBox->viewport()->width(), EntryPanel->height());
}

QRect TMostNewWindow::workArea() const
{
    // A work area function that has been set takes precedence over the desktop's own work area.
    if (workArea_)
        return workArea_();
    QRect r;
    GetDesktopWorkArea(r);
    return r;
}

void TMostNewWindow::resizeEvent(QResizeEvent *Event)
{
    TPopupWindow::resizeEvent(Event);
    fitEntryPanel();
}

void TMostNewWindow::OpenListLabelClick() { GetMsgInterface()->OpenMessageList(); }

void TMostNewWindow::SetupNotificationsLabelClick() { ShowConfigDialog(MsgUserConfig()); }

void TMostNewWindow::EntryLabelClick(TMsgLinkLabel *Label)
{
    // Layout stored the message's id in Tag.
    OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), Label->Tag, true, nullptr, nullptr, false, this);
}

// ------------------------------------------------- living beside modal windows

bool TMostNewWindow::eventFilter(QObject *Watched, QEvent *Event)
{
    // With the filter on the application, events of every object in its main thread pass through
    // here, so cheap tests come first. isWidgetType has to hold before the static cast below.
    const QEvent::Type t = Event->type();
    if (Watched == ScrollBox->viewport() && t == QEvent::Resize) {
        fitEntryPanel();
    } else if ((t == QEvent::Show || t == QEvent::Hide) && Watched != this && Watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(Watched);
        // A modal window is registered as such only after its show event,
        // so the window follows once the events in hand are done.
        if (w->isWindow() && w->windowModality() != Qt::NonModal && !followQueued_) {
            // Several windows showing or hiding in one go lead to a single followModal. The timer
            // is bound to this window and does not fire once the window is destroyed.
            followQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                followQueued_ = false;
                followModal();
            });
        }
    }
    return TPopupWindow::eventFilter(Watched, Event);
}

bool TMostNewWindow::event(QEvent *Event)
{
    const bool done = TPopupWindow::event(Event);
    // Qt sends this event when a modal window starts to block the popup.
    if (Event->type() == QEvent::WindowBlocked)
        followModal();
    return done;
}

// Ties the popup to the active modal window, or releases it when there is none. The popup itself
// and a modal window that is no longer visible count as none. host_ remembers the last choice, so
// repeated calls without a change do nothing.
void TMostNewWindow::followModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == this || (modal && !modal->isVisible()))
        modal = nullptr;
    if (modal == host_)
        return;
    host_ = modal;
    QWindow *own = windowHandle();
    if (!own)
        return; // never on screen yet: it is placed when it is first shown
    // A window shown without a parent has no transient parent of its own.
    own->setTransientParent(modal ? modal->windowHandle() : nullptr);
}

// ------------------------------------------------------------ the unit

TMostNewWindow *GetMostNewWindow()
{
    mostnewwindow_cpp::TUnit &u = mostnewwindow_cpp::unit();
    // The first call creates both windows and later calls return the same popup. The application
    // window comes first because the popup is attached to it.
    if (!u.window) {
        u.appWindow = new QWidget;
        u.appWindow->setObjectName(QStringLiteral("MostNewApplicationWindow"));
        u.appWindow->setAttribute(Qt::WA_DontShowOnScreen);
        u.window = CreateForm<TMostNewWindow>();
        u.window->SetParentWindow(u.appWindow);
        u.window->setWindowTitle(mostnewwindow_cpp::applicationTitle() + QStringLiteral(" - ") +
                                 QStringLiteral("New messages"));
        // If the popup is destroyed elsewhere, the shared pointer is cleared, so
        // MostNewWindowExists reports false and no dangling pointer is handed out.
        QObject::connect(u.window, &QObject::destroyed, [] { mostnewwindow_cpp::unit().window = nullptr; });
    }
    return u.window;
}

// Lets callers test for the popup without creating it, which GetMostNewWindow would do.
bool MostNewWindowExists() { return mostnewwindow_cpp::unit().window != nullptr; }

void FreeMostNewWindow()
{
    mostnewwindow_cpp::TUnit &u = mostnewwindow_cpp::unit();
    // The popup goes before the window it belongs to. Without a popup both deletes act on null and
    // do nothing, so a repeated call is allowed, and GetMostNewWindow can create a new pair
    // afterwards.
    delete u.window;
    u.window = nullptr;
    delete u.appWindow;
    u.appWindow = nullptr;
}
