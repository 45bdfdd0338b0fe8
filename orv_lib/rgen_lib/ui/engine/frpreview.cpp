/*
 * Shows finished reports in a tabbed preview window and lets the user page, zoom, print, export
 * and mail them. Each tab is a TRepTabSheet whose scroll area holds a TReportPagesView, and the
 * view paints the pages of its report engine one below the other. The toolbar acts on the current
 * tab and Refresh then brings the zoom box, page buttons and status line up to date; the view
 * calls back through OnPageChanged when scrolling changes the page. Report code reaches the window
 * through a preview factory: a modal preview gets a window of its own, the others share one that
 * is created on demand and given up when closed.
 */
#include "orv_lib/rgen_lib/ui/engine/frpreview.h"

#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/mail/sendmail.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace frpreview_cpp {

QString u(const char *text) { return QString::fromUtf8(text); }

// Screen pixels per millimetre at 96 dots per inch and zoom 1: an A4 page 210 mm wide takes about
// 794 pixels.
constexpr double pixelsPerMM = 96.0 / 25.4;
// Pixels around and between the pages. It isn't scaled by the zoom, so every layout formula adds
// it after scaling the page.
constexpr int pageGap = 12;

QPointer<TFRPreview> &shared()
{
    // A QPointer turns null by itself when the window is destroyed, so a deleted window is never
    // handed out again.
    static QPointer<TFRPreview> window;
    return window;
}

const QStringList &zoomItems()
{
    // The positions matter: ZoomBoxChosen, AddReportTab and the window's constructor treat index 8
    // as whole page and 9 as page width. The items before them are read as percentages from their
    // text, so a new percentage shifts both indexes.
    static const QStringList items{QStringLiteral("25%"),  QStringLiteral("50%"),  QStringLiteral("75%"),
                                   QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                                   QStringLiteral("200%"), QStringLiteral("400%"), u("По размеру страницы"),
                                   u("По ширине страницы")};
    return items;
}

// The server's window: a new one for a modal preview, else the shared one.
class TPreviewHost : public IReportPreviewHost
{
public:
    explicit TPreviewHost(bool modal) : modal_(modal)
    {
        window_ = modal ? new TFRPreview(nullptr) : GetFRPreview();
    }
    ~TPreviewHost() override
    {
        // Only the modal window belongs to the host. The shared one outlives it, as the user may
        // still be reading it. The QPointer guards against a modal window that has already been
        // destroyed.
        if (modal_ && window_)
            delete window_.data();
    }
    void AddReportTab(std::shared_ptr<IReportEngine> engine, const TReportContext &context) override
    {
        window_->AddReportTab(std::move(engine), context);
    }
    void ShowPreview() override
    {
        // The modal call returns after the window is closed. The shared window may already be open
        // behind others, so it is raised and activated as well.
        if (modal_) {
            window_->ShowModal();
        } else {
            window_->showMaximized();
            window_->raise();
            window_->activateWindow();
        }
    }

private:
    bool modal_;
    QPointer<TFRPreview> window_;
};

QToolButton *tool(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *t = new QToolButton(parent);
    t->setObjectName(QLatin1String(name));
    t->setIcon(parent->style()->standardIcon(icon));
    t->setToolTip(hint);
    t->setAutoRaise(true);
    return t;
}

} // namespace frpreview_cpp

// ------------------------------------------------------------ the page view

TReportPagesView::TReportPagesView(std::shared_ptr<IReportEngine> engine, QWidget *parent)
    : QWidget(parent), engine_(std::move(engine))
{
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
}

QSizeF TReportPagesView::pageSize() const
{
    // The first page's size stands for all pages, which lets page positions be computed by
    // multiplication. An empty report is laid out as A4.
    const QSizeF mm = engine_->PageCount() > 0 ? engine_->PageSizeMM(0) : QSizeF(210, 297);
    return mm * frpreview_cpp::pixelsPerMM * zoom_;
}

QSize TReportPagesView::sizeHint() const
{
    const QSizeF page = pageSize();
    const int n = std::max(1, PageCount());
    // One gap above each page and one below the last. Three A4 pages at zoom 1 are about 1122.5
    // pixels high each, which gives int(1134.5 * 3) + 12 = 3415, and a width of 793 + 24 = 817.
    return QSize(int(page.width()) + 2 * frpreview_cpp::pageGap,
                 int((page.height() + frpreview_cpp::pageGap) * n) + frpreview_cpp::pageGap);
}

void TReportPagesView::SetZoom(double zoom)
{
    // An explicit zoom ends the fitting mode; otherwise the next resize of the tab would replace
    // it through fitZoom. The factor is kept between 0.1 and 10, that is 10% to 1000%.
    zoomMode_ = 0;
    zoom_ = std::clamp(zoom, 0.1, 10.0);
    resize(sizeHint());
    update();
}

void TReportPagesView::SetZoomMode(int mode)
{
    // Mode 0 is a fixed zoom, 1 fits the whole page and 2 the page width.
    zoomMode_ = mode;
    // QScrollArea puts its widget under the viewport, so the scroll area is the grandparent.
    // Outside a scroll area the mode is only remembered.
    if (auto *scroll = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        fitZoom(scroll->viewport()->size());
}

void TReportPagesView::fitZoom(const QSize &viewport)
{
    if (zoomMode_ == 0 || viewport.isEmpty())
        return;
    const QSizeF mm = engine_->PageCount() > 0 ? engine_->PageSizeMM(0) : QSizeF(210, 297);
    const QSizeF at1 = mm * frpreview_cpp::pixelsPerMM;
    // Both gaps are taken off before dividing. For A4 in a 900 by 700 viewport the width gives 876
    // / 793.7 = 1.10 and the height 676 / 1122.5 = 0.60, so mode 1 takes 0.60 and mode 2 takes
    // 1.10.
    const double byWidth = (viewport.width() - 2.0 * frpreview_cpp::pageGap) / at1.width();
    const double byHeight = (viewport.height() - 2.0 * frpreview_cpp::pageGap) / at1.height();
    // The lower limit also covers a viewport smaller than the gaps, where the factors would come
    // out negative.
    zoom_ = std::max(0.1, zoomMode_ == 1 ? std::min(byWidth, byHeight) : byWidth);
    resize(sizeHint());
    update();
}

void TReportPagesView::SetPage(int page)
{
    // Pages count from 1. Callers may pass a page outside the range: Page() - 1 on the first page
    // stays at 1, and an empty report gives 1.
    page = std::clamp(page, 1, std::max(1, PageCount()));
    // Set before scrolling, because moving the scroll bar runs the handler in TRepTabSheet at
    // once, and that handler compares with page_.
    page_ = page;
    if (auto *scroll = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        scroll->verticalScrollBar()->setValue(
            int((page - 1) * (pageSize().height() + frpreview_cpp::pageGap)));
    if (OnPageChanged)
        OnPageChanged();
}

void TReportPagesView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QSizeF page = pageSize();
    // Centres the page, but never closer to the left edge than the gap. mouseDoubleClickEvent
    // repeats this geometry, so the two have to change together.
    const double x = std::max<double>(frpreview_cpp::pageGap, (width() - page.width()) / 2);
    for (int i = 0; i < PageCount(); ++i) {
        const QRectF r(x, frpreview_cpp::pageGap + i * (page.height() + frpreview_cpp::pageGap), page.width(),
                       page.height());
        // Only pages touching the area to repaint are handed to the engine, so scrolling through a
        // long report doesn't draw all of it.
        if (!r.intersects(event->rect()))
            continue;
        // The shadow is painted first, three pixels down and right, and the page then covers all
        // but its edge.
        painter.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
        engine_->PaintPage(i, &painter, r);
    }
}

void TReportPagesView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QSizeF page = pageSize();
    const double x = std::max<double>(frpreview_cpp::pageGap, (width() - page.width()) / 2);
    const QPointF at = event->position();
    // The division gives the page band, a page with the gap below it. The cast cuts towards zero,
    // so a click in the gap above the first page also yields index 0; its negative offset
    // inPage.y() then fails the test below, as a click between two pages fails by exceeding the
    // page height.
    const int index = int((at.y() - frpreview_cpp::pageGap) / (page.height() + frpreview_cpp::pageGap));
    const double top = frpreview_cpp::pageGap + index * (page.height() + frpreview_cpp::pageGap);
    const QPointF inPage(at.x() - x, at.y() - top);
    if (index >= 0 && index < PageCount() && inPage.x() >= 0 && inPage.x() <= page.width() && inPage.y() >= 0 &&
        inPage.y() <= page.height()) {
        // The engine is asked in millimetres from the page's corner, so the zoom is divided out:
        // at zoom 0.5 a point 189 pixels from the left edge is about 100 mm in.
        const double perMM = frpreview_cpp::pixelsPerMM * zoom_;
        const QVariant value = engine_->ObjectValueAt(index, inPage / perMM);
        if (value.isValid())
            ReportWorkflow().ObjectDoubleClicked(value);
    }
    QWidget::mouseDoubleClickEvent(event);
}

TRepTabSheet::TRepTabSheet(std::shared_ptr<IReportEngine> engine, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Scroll = new QScrollArea(this);
    Scroll->setAlignment(Qt::AlignHCenter);
    Scroll->setBackgroundRole(QPalette::Dark);
    // The view takes over the engine, so the report lives as long as its tab unless someone else
    // shares it.
    Preview = new TReportPagesView(std::move(engine), Scroll);
    Scroll->setWidget(Preview);
    layout->addWidget(Scroll);
    connect(Scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const double step = Preview->pageSize().height() + frpreview_cpp::pageGap;
        // Adding 0.5 makes the page whose top is nearest the current one. With a step of 1134
        // pixels a scroll value of 500 is still page 1, and 600 is page 2.
        const int page = std::clamp(int(value / step + 0.5) + 1, 1, std::max(1, Preview->PageCount()));
        if (page != Preview->page_) {
            // page_ is written directly, since SetPage would move the scroll bar to the top of the
            // page while the user is scrolling.
            Preview->page_ = page;
            if (Preview->OnPageChanged)
                Preview->OnPageChanged();
        }
    });
}

void TRepTabSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Refits the page to the new size in the two fitting modes; with a fixed zoom fitZoom returns
    // at once.
    Preview->fitZoom(Scroll->viewport()->size());
}

// ---------------------------------------------------------------- the window

QString TFRPreview::LC1(int index)
{
    // Text 0 takes the current page and the page count in Refresh, text 1 starts the caption of an
    // unnamed document. Other indexes give an empty string.
    switch (index) {
    case 0:
        return frpreview_cpp::u("Страница %1 из %2");
    case 1:
        return frpreview_cpp::u("Документ");
    default:
        return {};
    }
}

const QList<QPair<QString, QString>> &TFRPreview::FilterEntries()
{
    using frpreview_cpp::u;
    static const QList<QPair<QString, QString>> entries{
        {u("Документ PDF"), QLatin1String(ReportFilters::PDF)},
        {u("Документ Microsoft Word"), QLatin1String(ReportFilters::RTF)},
        {u("Документ Microsoft Excel"), QLatin1String(ReportFilters::XLS)},
        {u("Документ HTML"), QLatin1String(ReportFilters::HTML)},
        {u("Open Document Таблица"), QLatin1String(ReportFilters::ODT)},
        {u("Open Document Текст"), QLatin1String(ReportFilters::ODS)},
        {u("Рисунок BMP"), QLatin1String(ReportFilters::BMP)},
        {u("Рисунок JPEG"), QLatin1String(ReportFilters::JPEG)},
        {u("Рисунок TIFF"), QLatin1String(ReportFilters::TIFF)},
    };
    return entries;
}

TFRPreview::TFRPreview(QWidget *Owner) : TorvCustomForm(Owner)
{
    using frpreview_cpp::tool;
    using frpreview_cpp::u;
    setObjectName(QStringLiteral("FRPreview"));
    setWindowTitle(u("Предварительный просмотр"));
    setWindowFlag(Qt::Window);
    resize(900, 700);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(1);
    tbPrint = tool(this, "tbPrint", QStyle::SP_DialogSaveButton, u("Печать"));
    tbPrint->setText(u("Печать"));
    tbPrint->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pmPrint = new QMenu(this);
    QAction *single = pmPrint->addAction(u("Печатать текущий документ"), this, [this] { PrintCurrent(); });
    pmPrint->addAction(u("Печатать все документы"), this, [this] { PrintAll(); });
    pmPrint->setDefaultAction(single);
    tbPrint->setMenu(pmPrint);
    tbPrint->setPopupMode(QToolButton::MenuButtonPopup);
    connect(tbPrint, &QToolButton::clicked, this, [this] { PrintCurrent(); });

    // Print and close: the print button's click and entries, then closing
    // when the print went out.
    tbPrintAndClose = tool(this, "tbPrintAndClose", QStyle::SP_DialogApplyButton, u("Распечатать и закрыть окно"));
    // Has to come after tbPrint has its menu and default entry, because ChainButtonClick copies
    // the entries that exist at the time of the call.
    ChainButtonClick(tbPrint, tbPrintAndClose, [this] {
        if (PrintDone)
            close();
    });

    tbSave = tool(this, "tbSave", QStyle::SP_DriveFDIcon, u("Сохранить"));
    tbSendEmail = tool(this, "tbSendEmail", QStyle::SP_ArrowForward, u("Отправить по электронной почте"));
    pmSave = new QMenu(this);
    pmSend = new QMenu(this);
    for (const auto &[caption, filter] : FilterEntries()) {
        // A plain copy for the lambdas: before C++20 a structured binding can't be captured. Each
        // entry keeps its own filter this way.
        const QString f = filter;
        pmSave->addAction(caption, this, [this, f] { SaveAs(f); });
        pmSend->addAction(caption, this, [this, f] { SendAs(f); });
    }
    // The first format of FilterEntries becomes the default, and a click on the button itself
    // triggers it, so the order of that list decides what a plain click does.
    pmSave->setDefaultAction(pmSave->actions().first());
    pmSend->setDefaultAction(pmSend->actions().first());
    tbSave->setMenu(pmSave);
    tbSave->setPopupMode(QToolButton::MenuButtonPopup);
    tbSendEmail->setMenu(pmSend);
    tbSendEmail->setPopupMode(QToolButton::MenuButtonPopup);
    connect(tbSave, &QToolButton::clicked, this, [this] { pmSave->defaultAction()->trigger(); });
    connect(tbSendEmail, &QToolButton::clicked, this, [this] { pmSend->defaultAction()->trigger(); });

    tbZoomIn = tool(this, "tbZoomIn", QStyle::SP_ArrowUp, u("Увеличить"));
    tbZoomOut = tool(this, "tbZoomOut", QStyle::SP_ArrowDown, u("Уменьшить"));
    tbZoom = new QComboBox(this);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbZoom->setEditable(true);
    // Typed percentages must not become list items, because the fitting modes are recognised by
    // their index.
    tbZoom->setInsertPolicy(QComboBox::NoInsert);
    tbZoom->addItems(frpreview_cpp::zoomItems());
    // Whole page, the mode AddReportTab gives a new tab for this index.
    tbZoom->setCurrentIndex(8);
    tbZoom->setMinimumContentsLength(16);
    tbFirst = tool(this, "tbFirst", QStyle::SP_MediaSkipBackward, u("Перейти на первую страницу"));
    tbPrev = tool(this, "tbPrev", QStyle::SP_MediaSeekBackward, u("Предыдущая страница"));
    tbNext = tool(this, "tbNext", QStyle::SP_MediaSeekForward, u("Следующая страница"));
    tbLast = tool(this, "tbLast", QStyle::SP_MediaSkipForward, u("Перейти на последнюю страницу"));
    tbClose = tool(this, "tbClose", QStyle::SP_DialogCloseButton, u("Закрыть"));
    for (QWidget *w : std::initializer_list<QWidget *>{tbPrint, tbPrintAndClose, tbSave, tbSendEmail, tbZoomIn,
                                                       tbZoomOut, tbZoom, tbFirst, tbPrev, tbNext, tbLast})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(tbClose);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setTabPosition(QTabWidget::South);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(Tabs, 1);
    layout->addWidget(Status);

    connect(Tabs, &QTabWidget::currentChanged, this, [this] { Refresh(); });
    // Steps from the zoom in effect, also a fitted one: a page fitted at 0.60 goes to 0.85, and
    // SetZoom turns the fitting off.
    const auto zoomBy = [this](double delta) {
        if (TReportPagesView *p = CurrentPreview()) {
            p->SetZoom(p->Zoom() + delta);
            Refresh();
        }
    };
    connect(tbZoomIn, &QToolButton::clicked, this, [zoomBy] { zoomBy(0.25); });
    connect(tbZoomOut, &QToolButton::clicked, this, [zoomBy] { zoomBy(-0.25); });
    // The activated signal comes from the user's choice only, so setting the index or text in code
    // doesn't zoom.
    connect(tbZoom, &QComboBox::activated, this, [this](int index) { ZoomBoxChosen(index); });
    connect(tbZoom->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyZoomText(tbZoom->currentText()); });
    // Takes a function from the view to the wanted page, so the four buttons share the check for
    // an open tab and the refresh. The range is left to SetPage.
    const auto go = [this](const std::function<int(TReportPagesView *)> &to) {
        if (TReportPagesView *p = CurrentPreview()) {
            p->SetPage(to(p));
            Refresh();
        }
    };
    connect(tbFirst, &QToolButton::clicked, this, [go] { go([](TReportPagesView *) { return 1; }); });
    connect(tbPrev, &QToolButton::clicked, this, [go] { go([](TReportPagesView *p) { return p->Page() - 1; }); });
    connect(tbNext, &QToolButton::clicked, this, [go] { go([](TReportPagesView *p) { return p->Page() + 1; }); });
    connect(tbLast, &QToolButton::clicked, this, [go] { go([](TReportPagesView *p) { return p->PageCount(); }); });
    connect(tbClose, &QToolButton::clicked, this, [this] { close(); });

    // Printing, saving and mailing go through function members, so a caller can replace these
    // dialogs. This one returns false without asking when there is no printer source or no
    // printer.
    PrintDialog = [this](IReportEngine *, QString &printer) {
        IPrinterSource *source = GetPrinterSource();
        const QStringList names = source ? source->PrinterNames() : QStringList();
        if (names.isEmpty())
            return false;
        bool ok = false;
        // indexOf gives -1 when the default printer isn't in the list; the first name is
        // preselected then.
        const int current = std::max(0, int(names.indexOf(source->DefaultPrinterName())));
        printer = QInputDialog::getItem(this, frpreview_cpp::u("Печать"), frpreview_cpp::u("Принтер"), names,
                                        current, false, &ok);
        return ok;
    };
    SaveDialog = [this](const QString &filter, const QString &suggested) {
        const QString ext = ReportFilterExtension(filter);
        return QFileDialog::getSaveFileName(this, QString(), suggested + ext,
                                            QStringLiteral("%1 (*%2)").arg(filter, ext));
    };
    SendMail = [this](const std::function<QString(QObject *)> &make) {
        SendReportByMail(QString(), QString(), make, this);
    };
    // No tab exists yet, so this disables the page buttons and empties the status line.
    Refresh();
}

TFRPreview::~TFRPreview()
{
    // A modal window is never the shared one, so its end must leave the shared pointer alone.
    if (frpreview_cpp::shared() == this)
        frpreview_cpp::shared() = nullptr;
}

void TFRPreview::AddReportTab(std::shared_ptr<IReportEngine> engine, const TReportContext &context)
{
    // Read before the engine is moved into the tab, since the pointer is empty afterwards.
    const QString own = engine->ReportName();
    auto *tab = new TRepTabSheet(std::move(engine), Tabs);
    tab->ReportName = context.ReportName;
    QString caption = context.Caption;
    // The caption comes from the context, else from the engine, else it is a numbered document
    // name. The counter advances only for such unnamed documents, so these are numbered without
    // gaps.
    if (caption.isEmpty())
        caption = own;
    if (caption.isEmpty())
        caption = LC1(1) + QLatin1Char(' ') + QString::number(++DocumentCounter);
    tab->Preview->OnPageChanged = [this] { Refresh(); };
    Tabs->setCurrentIndex(Tabs->addTab(tab, caption));
    // Done once the tab is in place. Only index 9 gives page width; with any other entry, a
    // percentage included, the new tab starts with the whole page.
    tab->Preview->SetZoomMode(tbZoom->currentIndex() == 9 ? 2 : 1);
    Refresh();
}

TRepTabSheet *TFRPreview::CurrentTab() const { return qobject_cast<TRepTabSheet *>(Tabs->currentWidget()); }

TReportPagesView *TFRPreview::CurrentPreview() const
{
    TRepTabSheet *tab = CurrentTab();
    return tab ? tab->Preview : nullptr;
}

void TFRPreview::Refresh()
{
    TReportPagesView *p = CurrentPreview();
    refreshing_ = true;
    // Writes the percentage only for a fixed zoom, 0.85 becoming "85%". In a fitting mode the box
    // keeps its text instead of showing the computed factor.
    if (p && p->ZoomMode() == 0)
        tbZoom->setEditText(QStringLiteral("%1%").arg(std::lround(p->Zoom() * 100)));
    refreshing_ = false;
    // Without a tab both numbers are 0, all four page buttons are off and the status is empty.
    const int page = p ? p->Page() : 0, count = p ? p->PageCount() : 0;
    tbFirst->setEnabled(p && page > 1);
    tbPrev->setEnabled(p && page > 1);
    tbNext->setEnabled(p && page < count);
    tbLast->setEnabled(p && page < count);
    Status->setText(p ? LC1(0).arg(QString::number(page), QString::number(count)) : QString());
}

void TFRPreview::ZoomBoxChosen(int index)
{
    TReportPagesView *p = CurrentPreview();
    // Index -1 stands for no item in a combo box and is ignored.
    if (!p || index < 0)
        return;
    if (index == 8 || index == 9)
        p->SetZoomMode(index == 8 ? 1 : 2);
    else
        ApplyZoomText(tbZoom->itemText(index));
    Refresh();
}

void TFRPreview::ApplyZoomText(const QString &text)
{
    TReportPagesView *p = CurrentPreview();
    if (!p)
        return;
    QString t = text;
    t.remove(QLatin1Char('%')).remove(QLatin1Char(' '));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || value <= 0)
        return;
    p->SetZoom(value / 100.0);
    Refresh();
}

void TFRPreview::PrintCurrent()
{
    TRepTabSheet *tab = CurrentTab();
    if (!tab)
        return;
    QString printer;
    // Set on every attempt, so a cancelled dialog clears an earlier success. The print and close
    // button reads it after the click to decide whether the window may close.
    PrintDone = PrintDialog && PrintDialog(tab->Preview->Engine(), printer);
    if (PrintDone) {
        tab->Preview->Engine()->Print(printer, 1);
        NotifyReportPrinted(tab->ReportName, printer);
    }
    Refresh();
}

void TFRPreview::PrintAll()
{
    // The printer is asked for separately for each tab, and cancelling one skips that document but
    // goes on with the next.
    for (int i = 0; i < Tabs->count(); ++i) {
        auto *tab = qobject_cast<TRepTabSheet *>(Tabs->widget(i));
        QString printer;
        if (PrintDialog && PrintDialog(tab->Preview->Engine(), printer)) {
            PrintDone = true;
            tab->Preview->Engine()->Print(printer, 1);
            NotifyReportPrinted(tab->ReportName, printer);
        }
    }
    Refresh();
}

void TFRPreview::SaveAs(const QString &filter)
{
    TRepTabSheet *tab = CurrentTab();
    if (!tab || !SaveDialog)
        return;
    // The tab's caption is the suggested name; SaveDialog adds the extension of the filter. An
    // empty result means the user cancelled, and then neither the export nor the notification
    // takes place.
    const QString file = SaveDialog(filter, Tabs->tabText(Tabs->currentIndex()));
    if (file.isEmpty())
        return;
    tab->Preview->Engine()->Export(filter, file);
    NotifyReportExported(tab->ReportName, file, false);
}

QString TFRPreview::MakeSendAttachment(const QString &filter)
{
    TRepTabSheet *tab = CurrentTab();
    if (!tab)
        return {};
    QString name = Tabs->tabText(Tabs->currentIndex());
    // The caption becomes a file name, so characters that Windows doesn't allow in one are
    // replaced: "Sales 1/2: May" turns into "Sales 1_2_ May".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    // In a folder of the user's own, never in the temporary folder that all
    // local users share.
    const QString file = NewMailAttachment(name + ReportFilterExtension(filter));
    try {
        tab->Preview->Engine()->Export(filter, file);
    } catch (...) {
        // When the export fails, the attachment's folder goes with whatever was already written,
        // and the exception passes on to the caller.
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
        throw;
    }
    KeepMailAttachmentPrivate(file);
    return file;
}

void TFRPreview::SendAs(const QString &filter)
{
    TRepTabSheet *tab = CurrentTab();
    if (!tab || !SendMail)
        return;
    // The name is copied into the lambda, so the notification doesn't reach through the tab
    // pointer when the mail code calls it.
    const QString reportName = tab->ReportName;
    // The attachment is made only when SendMail calls this function. The notification follows a
    // successful export, and its last argument is true here and false in SaveAs, which tells
    // mailing from saving.
    SendMail([this, filter, reportName](QObject *) {
        const QString files = MakeSendAttachment(filter);
        NotifyReportExported(reportName, files, true);
        return files;
    });
}

void TFRPreview::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TorvCustomForm::keyPressEvent(event);
}

void TFRPreview::wheelEvent(QWheelEvent *event)
{
    // A wheel turn that reaches the window itself, for instance over the toolbar, goes on to the
    // current tab's page area.
    if (TRepTabSheet *tab = CurrentTab())
        QApplication::sendEvent(tab->Scroll->viewport(), event);
}

void TFRPreview::closeEvent(QCloseEvent *event)
{
    TorvCustomForm::closeEvent(event);
    // The base class may refuse the close, so the event is checked first. The shared pointer is
    // cleared at once because deleteLater leaves the window alive until the event loop runs, and
    // GetFRPreview must not return it in that time. A modal window is skipped here, as its host
    // deletes it.
    if (event->isAccepted() && frpreview_cpp::shared() == this) {
        frpreview_cpp::shared() = nullptr;
        deleteLater();
    }
}

void ChainButtonClick(QToolButton *source, QToolButton *target, const std::function<void()> &after)
{
    // The buttons and entries may be destroyed in any order, so the lambdas hold guarded pointers
    // and do nothing once the original is gone. after runs whatever the click led to and has to
    // test the outcome itself, as the print and close button does with PrintDone.
    const QPointer<QToolButton> from(source);
    QObject::connect(target, &QToolButton::clicked, target, [from, after] {
        if (!from)
            return;
        from->click();
        if (after)
            after();
    });
    QMenu *menu = source->menu();
    if (!menu)
        return;
    QMenu *own = target->menu();
    // A menu the target already has is extended, and its popup mode is left as it was.
    if (!own) {
        own = new QMenu(target);
        target->setMenu(own);
        target->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Mirrors the entries present now; ones added to the source menu later aren't copied. A copy
    // triggers the original action, so the work stays defined in one place.
    for (QAction *entry : menu->actions()) {
        const QPointer<QAction> e(entry);
        QAction *copy = AppendMenuItem(own, entry->text(), [e, after] {
            if (!e)
                return;
            e->trigger();
            if (after)
                after();
        });
        // Carries the default mark over, so both menus highlight the same entry.
        if (menu->defaultAction() == entry)
            own->setDefaultAction(copy);
    }
}

QAction *InsertMenuItem(QMenu *parent, const QString &caption, int index, int tag,
                        const std::function<void()> &click)
{
    // The parent owns the action, but the action appears in the menu only through insertAction
    // below. Without a click function the entry is shown and does nothing.
    auto *action = new QAction(caption, parent);
    action->setData(tag);
    if (click)
        QObject::connect(action, &QAction::triggered, parent, [click] { click(); });
    const QList<QAction *> actions = parent->actions();
    // Inserting before a null action appends. In a menu of three entries index 1 places the new
    // one second, while 3 or -1 places it last.
    parent->insertAction(index >= 0 && index < actions.size() ? actions.at(index) : nullptr, action);
    return action;
}

QAction *AppendMenuItem(QMenu *parent, const QString &caption, const std::function<void()> &click)
{
    return InsertMenuItem(parent, caption, -1, 0, click);
}

TFRPreview *GetFRPreview()
{
    // Creates the shared window on first use and again after the previous one was closed, since
    // closeEvent clears the pointer.
    if (!frpreview_cpp::shared())
        frpreview_cpp::shared() = new TFRPreview(nullptr);
    return frpreview_cpp::shared();
}

void InitReportPreviewWindows()
{
    // From here on the report code gets its preview windows through this factory. The host creates
    // or fetches its window in its constructor, so each call already yields one.
    SetReportPreviewFactory(
        [](bool modal) { return std::unique_ptr<IReportPreviewHost>(new frpreview_cpp::TPreviewHost(modal)); });
}

void FinalizeReportPreviewWindows()
{
    // The factory is taken away first, so no new host can bring the shared window back. Deleting a
    // null pointer is harmless when no window is open, and the window's destructor clears the
    // shared pointer.
    SetReportPreviewFactory(nullptr);
    delete frpreview_cpp::shared().data();
}
