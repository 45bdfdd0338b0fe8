/*
 * Loads an error report into the widgets and turns mouse work on the screenshot into marks kept in
 * the report. OpenFile fills report_ and then display copies it to the screen; SaveFile carries
 * back only the comments, because marks go into the report as they are drawn. Marks are stored in
 * screenshot pixels, so drawing, hit tests and painting convert between those and the paint box
 * whenever autofit is on. Report texts are CP1251 bytes, decoded for the widgets and encoded again
 * on saving. A process-wide table maps file extensions to view classes, and InitErrRepViewUnit
 * must run before FindFileView can find this view.
 */
#include "errrepview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QHash>

#include <map>

namespace errrepview_cpp {

// The families are tried in order, and the style hint asks for some fixed-pitch font when none is
// installed. The size is in pixels, so it does not follow the screen's DPI.
QFont courier(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixels);
    return f;
}

// Small glyphs of the image tools.
QIcon toolIcon(int kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case 0: { // drag: a four-way arrow
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.drawLine(8, 2, 8, 14);
        p.drawLine(2, 8, 14, 8);
        for (const QPolygonF &tip : {QPolygonF({QPointF(8, 0), QPointF(5, 4), QPointF(11, 4)}),
                                     QPolygonF({QPointF(8, 16), QPointF(5, 12), QPointF(11, 12)}),
                                     QPolygonF({QPointF(0, 8), QPointF(4, 5), QPointF(4, 11)}),
                                     QPolygonF({QPointF(16, 8), QPointF(12, 5), QPointF(12, 11)})}) {
            p.setBrush(QColor(40, 40, 40));
            p.drawPolygon(tip);
        }
        break;
    }
    case 1: { // draw: a pencil stroke
        p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        QPainterPath path(QPointF(2, 13));
        path.cubicTo(5, 3, 9, 15, 14, 3);
        p.drawPath(path);
        break;
    }
    default: { // delete: a cross over a stroke
        p.setPen(QPen(QColor(120, 120, 120), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(2, 12, 14, 6);
        p.setPen(QPen(QColor(210, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    }
    }
    return QIcon(pm);
}

// Red sits in the low byte, the reverse of QRgb: Maroon, a dark red, is 0x000080 and Navy is
// 0x800000. ErfColorToQColor must convert a value before Qt can draw with it.
struct NamedColor {
    const char *name;
    quint32 value; // 0x00BBGGRR
};
// The constructor puts the value of each entry into ColorBox as item data, and marks take their
// colour from there. It also selects the entry named "Red" by its text, so renaming that entry
// would leave the box without a start selection.
constexpr NamedColor colorBoxColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
};

QIcon swatch(quint32 color)
{
    QPixmap pm(14, 14);
    pm.fill(ErfColorToQColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // An outline drawn with a one-pixel pen reaches one pixel beyond the given width and height,
    // so 13 covers pixels 0 to 13 of the 14-pixel square.
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

// Makes the key for comparing variable names without regard to letter case. It works byte by byte
// on CP1251 text, so Cyrillic letters follow that code page and not the system locale. The
// parameter is a copy, so the caller's bytes stay as they are.
QByteArray upperBytes(QByteArray s)
{
    for (char &c : s)
        c = char(Cp1251::upperByte(uchar(c)));
    return s;
}

// A new document like the editor's, filled while no layout follows it and
// then given to the editor: a large report fills many times faster so.
QTextDocument *freshDocument(QTextEdit *Edit)
{
    // The font and indent width set up in the constructor belong to the document, not the editor,
    // so each replacement has to copy them or the text would fall back to Qt's defaults. Undo
    // stays off because the editors are read-only and recording a large fill would cost memory.
    QTextDocument *old = Edit->document();
    auto *doc = new QTextDocument(Edit);
    doc->setDefaultFont(old->defaultFont());
    doc->setIndentWidth(old->indentWidth());
    doc->setUndoRedoEnabled(false);
    return doc;
}

// Puts Doc into the editor and disposes of the one it replaces. Documents from freshDocument are
// children of Edit, so without the delete one would pile up for every report opened.
void showDocument(QTextEdit *Edit, QTextDocument *Doc)
{
    QTextDocument *old = Edit->document();
    // Asked before the switch, while the old document surely still exists; setDocument may delete
    // a document that the editor made for itself.
    const bool ownOld = old->parent() == Edit;
    Edit->setDocument(Doc);
    if (ownOld)
        delete old;
}

// The table is built on the first call, so a registration can never meet it before it is
// constructed. Its keys must come from extensionKey, or lookups will miss them.
std::map<QString, TFileViewClass> &fileViews()
{
    static std::map<QString, TFileViewClass> views;
    return views;
}

// Gives the one spelling under which an extension is stored and sought: " .erf" and "Erf" both
// become "ERF". One leading dot is dropped, not more, and trimming comes first so that a blank
// before the dot does not hide it.
QString extensionKey(const QString &Extension)
{
    QString e = Extension.trimmed().toUpper();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return e;
}

} // namespace errrepview_cpp

// --------------------------------------------------------------- helpers

TErfPaintBox::TErfPaintBox(QWidget *parent) : QWidget(parent)
{
    // The box lies over the screenshot, so its own background must not be painted; only the marks
    // drawn by OnPaint cover the image.
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is down, which is all that
    // drawing and dragging need.
    setMouseTracking(false);
}

void TErfPaintBox::paintEvent(QPaintEvent *)
{
    // An unset callback is tested for here and in the mouse handlers, since calling an empty
    // std::function throws.
    QPainter p(this);
    if (OnPaint)
        OnPaint(p);
}

// The base handler is not called, as it would ignore the event and pass it to the parent. Keeping
// the press makes this box the receiver of the moves and the release that follow, even when the
// pointer leaves it.
void TErfPaintBox::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(event);
}

void TErfPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

void TErfPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(event);
}

TErfImage::TErfImage(QWidget *parent) : QWidget(parent) {}

// Only stores the picture and, with AutoSize, takes its size. In the frame, LayoutImage has to
// follow, since it also places the paint box and the host to match.
void TErfImage::SetImage(const QImage &Image)
{
    image_ = Image;
    if (AutoSize)
        resize(image_.size());
    update();
}

void TErfImage::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    if (Stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image_);
    } else {
        p.drawImage(0, 0, image_);
    }
}

// Fits by width first, then by height if the result is too tall. A box of 420x300 and an image of
// 800x600 give a ratio of 0.75 and h = 400 * 0.75 = 300; as 300 < 300 + 20, h becomes 280, w =
// int(280 / 0.75) = 373, and the place is (23, 10) with size 373x280. Both image sides must be
// above zero because they end up as divisors; LayoutImage checks this before the call.
QRect ErfAutofitRect(const QSize &ScrollBox, const QSize &Image)
{
    const double ratio = double(Image.height()) / double(Image.width());
    int h = int((ScrollBox.width() - 20) * ratio);
    if (ScrollBox.height() < h + 20)
        h = ScrollBox.height() - 20;
    const int w = int(h / ratio);
    return QRect((ScrollBox.width() - w) / 2, (ScrollBox.height() - h) / 2, w, h);
}

// ------------------------------------------------------------ the frame

TErrorReportView::TErrorReportView(QWidget *parent)
    : TOrvFrame(parent), Lc(new TLC(this)), report_(new TErrorReportData(this))
{
    using namespace errrepview_cpp;
    setObjectName(QStringLiteral("ErrorReportView"));
    SetBevelOuter(bvNone);
    resize(760, 560);
    Lc->SetName(QStringLiteral("Lc"));
    // Entries have the form name=text. OpenFile and SaveFile fetch theirs by name and put the
    // caught message in place of %s, so the names and the placeholder must stay as they are.
    Lc->SetConsts(QStringList{QStringLiteral("lcOpenFailed=Open failed with message \"%s\""),
                              QStringLiteral("lcSaveFailed=Save failed with message: \"%s\""),
                              QStringLiteral("lcFileNamePrefixIn=File name prefix in"),
                              QStringLiteral("lcCurrentValue=Current value"),
                              QStringLiteral("lcFileNotFound=File not found")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spltComments = new QSplitter(Qt::Vertical, this);
    spltComments->setObjectName(QStringLiteral("spltComments"));
    layout->addWidget(spltComments);

    pcMain = new QTabWidget(spltComments);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    tsDesktopScreen = new QWidget;
    tsDesktopScreen->setObjectName(QStringLiteral("tsDesktopScreen"));
    tsCallStack = new QWidget;
    tsCallStack->setObjectName(QStringLiteral("tsCallStack"));
    pcMain->addTab(tsDesktopScreen, QStringLiteral("Desktop Screen"));
    pcMain->addTab(tsCallStack, QStringLiteral("Call Stack and Variables"));

    // The first page: the tool bar over the screenshot.
    auto *screenLayout = new QVBoxLayout(tsDesktopScreen);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);
    // A plain bar, so that the host can show a button by itself.
    ImageToolBar = new QFrame(tsDesktopScreen);
    ImageToolBar->setObjectName(QStringLiteral("ImageToolBar"));
    // Stays hidden until the report calls the screenshot handler set below, so there are no image
    // tools without an image.
    ImageToolBar->setVisible(false);
    auto *barLayout = new QHBoxLayout(ImageToolBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->setSpacing(2);
    auto makeButton = [&](const QString &name, const QString &hint, const QIcon &icon) {
        auto *b = new QToolButton(ImageToolBar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        return b;
    };
    SaveButton = makeButton(QStringLiteral("SaveButton"), QStringLiteral("Save file"),
                            style()->standardIcon(QStyle::SP_DialogSaveButton));
    tbAttachToCrewdesk = makeButton(QStringLiteral("tbAttachToCrewdesk"), QStringLiteral("Attach to the active task"),
                                    style()->standardIcon(QStyle::SP_FileLinkIcon));
    tbDrag = makeButton(QStringLiteral("tbDrag"), QStringLiteral("Drag image"), toolIcon(0));
    tbDraw = makeButton(QStringLiteral("tbDraw"), QStringLiteral("Draw"), toolIcon(1));
    tbDeleteDrawObject =
        makeButton(QStringLiteral("tbDeleteDrawObject"), QStringLiteral("Delete drawing objects"), toolIcon(2));
    for (QToolButton *b : {tbDrag, tbDraw, tbDeleteDrawObject})
        b->setCheckable(true);
    ColorBox = new QComboBox(ImageToolBar);
    ColorBox->setObjectName(QStringLiteral("ColorBox"));
    for (const NamedColor &c : colorBoxColors)
        ColorBox->addItem(swatch(c.value), QString::fromLatin1(c.name), QVariant::fromValue<quint32>(c.value));
    // Must come after the loop that adds the items, as findText searches what is already there.
    ColorBox->setCurrentIndex(ColorBox->findText(QStringLiteral("Red")));
    tbAttachToCrewdesk->setVisible(false);
    auto *separator = new QFrame(ImageToolBar);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    for (QWidget *w : std::initializer_list<QWidget *>{SaveButton, tbAttachToCrewdesk, separator, tbDrag, tbDraw,
                                                       tbDeleteDrawObject, ColorBox})
        barLayout->addWidget(w);
    barLayout->addStretch(1);
    screenLayout->addWidget(ImageToolBar);

    scbImage = new QScrollArea(tsDesktopScreen);
    scbImage->setObjectName(QStringLiteral("scbImage"));
    // The scroll area must not size the host itself: LayoutImage does it, and the host's size
    // decides how far the view can scroll.
    scbImage->setWidgetResizable(false);
    scbImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("scbImageHost"));
    imgDesktop = new TErfImage(host);
    imgDesktop->setObjectName(QStringLiteral("imgDesktop"));
    // Created after imgDesktop under the same parent, so it is stacked above the image and gets
    // the mouse. LayoutImage gives both the same geometry, which lets box coordinates stand for
    // image positions.
    PaintImage = new TErfPaintBox(host);
    PaintImage->setObjectName(QStringLiteral("PaintImage"));
    scbImage->setWidget(host);
    // Lets eventFilter see the area being resized, so that an autofitted image can be fitted
    // again.
    scbImage->installEventFilter(this);
    screenLayout->addWidget(scbImage);

    // The second page: call stacks beside the variables.
    auto *stackLayout = new QVBoxLayout(tsCallStack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    spltCallStack = new QSplitter(Qt::Horizontal, tsCallStack);
    spltCallStack->setObjectName(QStringLiteral("spltCallStack"));
    stackLayout->addWidget(spltCallStack);
    auto makeRich = [&](const QString &name) {
        auto *e = new QTextEdit(spltCallStack);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setLineWrapMode(QTextEdit::NoWrap);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->setFont(courier(12));
        // Set on the document as well because freshDocument copies the font from the document.
        e->document()->setDefaultFont(courier(12));
        e->document()->setUndoRedoEnabled(false);
        return e;
    };
    reCallStack = makeRich(QStringLiteral("reCallStack"));
    QPalette pal = reCallStack->palette();
    pal.setColor(QPalette::Base, QColor(254, 249, 226));
    reCallStack->setPalette(pal);
    // The text area's mouse and tooltip events go to the viewport, not to the QTextEdit, so the
    // filter has to sit there.
    reCallStack->viewport()->installEventFilter(this);
    reVariables = makeRich(QStringLiteral("reVariables"));
    // The width in pixels of one list indent level; the section bullets of fillVariables use level
    // 1. freshDocument carries it over to later documents.
    reVariables->document()->setIndentWidth(10);
    spltCallStack->setSizes({480, 280});

    // At the bottom: the message and the comments.
    PageControl1 = new QTabWidget(spltComments);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    ErrorMessageTab = new QWidget;
    ErrorMessageTab->setObjectName(QStringLiteral("ErrorMessageTab"));
    CommentsTab = new QWidget;
    CommentsTab->setObjectName(QStringLiteral("CommentsTab"));
    PageControl1->addTab(ErrorMessageTab, QStringLiteral("Error Message"));
    PageControl1->addTab(CommentsTab, QStringLiteral("User Comments"));
    auto makeMemo = [&](QWidget *page, const QString &name) {
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        auto *m = new QPlainTextEdit(page);
        m->setObjectName(name);
        m->setFont(courier(12));
        l->addWidget(m);
        return m;
    };
    mErrorMessage = makeMemo(ErrorMessageTab, QStringLiteral("mErrorMessage"));
    mErrorMessage->setReadOnly(true);
    mComments = makeMemo(CommentsTab, QStringLiteral("mComments"));
    // When the frame grows, the tabs above take the extra height and the message and comments keep
    // theirs.
    spltComments->setStretchFactor(0, 1);
    spltComments->setSizes({440, 120});

    // Wiring (no virtual calls, no I/O).
    report_->SetScreenshotLoadedHandler([this](TObject *Sender) { showImageTools(Sender); });
    QObject::connect(SaveButton, &QToolButton::clicked, this, [this] {
        // No error may leave an event handler: the host's failure is shown.
        try {
            if (OnSaveRequest)
                OnSaveRequest(this);
        } catch (const Exception &e) {
            OrvShowMessage(e.Message(), mtError);
        }
    });
    // A click on a checkable button toggles it before clicked is sent, so clicking the active tool
    // would switch it off; toolButtonClick sets all three states again.
    for (QToolButton *b : {tbDrag, tbDraw, tbDeleteDrawObject})
        QObject::connect(b, &QToolButton::clicked, this, [this, b] { toolButtonClick(b); });
    PaintImage->OnPaint = [this](QPainter &p) { paintMarks(p); };
    PaintImage->OnMouseDown = [this](QMouseEvent *e) { paintBoxMouseDown(e); };
    PaintImage->OnMouseMove = [this](QMouseEvent *e) { paintBoxMouseMove(e); };
    PaintImage->OnMouseUp = [this](QMouseEvent *e) { paintBoxMouseUp(e); };
    toolMode_ = tmDrag;
    tbDrag->setChecked(true);
    PaintImage->setCursor(Qt::OpenHandCursor);
    // The timer must run before elapsed is read; paintBoxMouseMove measures its repaint interval
    // on it.
    ticks_.start();
    lastRepaint_ = ticks_.elapsed();
}

TErrorReportView::~TErrorReportView() = default;

void TErrorReportView::Loaded()
{
}

quint32 TErrorReportView::SelectedColor() const
{
    return ColorBox->currentData().value<quint32>();
}

// Both kinds of exception are rethrown as one Exception with the localized text, so a host has a
// single type to catch. The call to display stands outside the try block: it runs only after a
// successful load, and an error in it is not reported as a failed open.
void TErrorReportView::OpenFile(const QString &FileName)
{
    try {
        report_->LoadFromFile(FileName);
    } catch (const Exception &e) {
        throw Exception(Format(Lc->GetConstByName(QStringLiteral("lcOpenFailed")), e.Message()));
    } catch (const std::exception &e) {
        throw Exception(Format(Lc->GetConstByName(QStringLiteral("lcOpenFailed")), QString::fromLocal8Bit(e.what())));
    }
    display();
}

void TErrorReportView::SaveFile(const QString &FileName)
{
    try {
        // The memo is the only place where edited comments live, so they are moved into the report
        // before it is written. If the write then fails, the report already holds the new comments
        // and the memo still shows them.
        report_->SetComments(ErfSplitLines(Cp1251::encode(mComments->toPlainText())));
        report_->SaveToFile(FileName);
    } catch (const Exception &e) {
        throw Exception(Format(Lc->GetConstByName(QStringLiteral("lcSaveFailed")), e.Message()));
    } catch (const std::exception &e) {
        throw Exception(Format(Lc->GetConstByName(QStringLiteral("lcSaveFailed")), QString::fromLocal8Bit(e.what())));
    }
}

void TErrorReportView::SetAutofit(bool Value)
{
    if (Value == autofit_)
        return;
    autofit_ = Value;
    LayoutImage();
}

// OnChange is called only when the value really changes. Opening a second report while the first
// is shown therefore gives no call, unless the host has set the flag back to false in between.
void TErrorReportView::SetReportShown(bool Value)
{
    if (Value == reportShown_)
        return;
    reportShown_ = Value;
    if (OnChange)
        OnChange(this);
}

// Brings image, paint box and host into line with the current image and autofit state. It must run
// after each change of either; it reads the image's size, so the new image has to be set first.
void TErrorReportView::LayoutImage()
{
    scbImage->horizontalScrollBar()->setValue(0);
    scbImage->verticalScrollBar()->setValue(0);
    const QImage &image = imgDesktop->Image();
    QRect place;
    if (autofit_ && image.width() > 0 && image.height() > 0)
        place = ErfAutofitRect(scbImage->size(), image.size());
    else
        place = QRect(QPoint(0, 0), image.size());
    // With autofit the control is sized here and the picture stretched to it, so AutoSize is off
    // to keep SetImage from resizing it to the full screenshot.
    imgDesktop->AutoSize = !autofit_;
    imgDesktop->Stretch = autofit_;
    imgDesktop->setGeometry(place);
    PaintImage->setGeometry(place);
    PaintImage->raise();
    QWidget *host = scbImage->widget();
    // With autofit the host fills at least the viewport, giving the centred image its margins.
    // QRect::right is the last column inside, hence the + 1: x = 23 and width 373 give right() =
    // 395 and a needed width of 396. Without autofit the host is exactly as large as the image.
    if (autofit_)
        host->resize(scbImage->viewport()->size().expandedTo(QSize(place.right() + 1, place.bottom() + 1)));
    else
        host->resize(place.size());
    imgDesktop->update();
    PaintImage->update();
}

QPoint TErrorReportView::ToImagePoint(const QPoint &BoxPoint) const
{
    // Marks live in screenshot pixels; a stretched image scales them.
    const QSize image = imgDesktop->Image().size();
    const QSize box = PaintImage->size();
    // Unscaled, a box point already is an image pixel. The empty sizes are caught here too, since
    // the box's sides are divisors below.
    if (!autofit_ || image.isEmpty() || box.isEmpty())
        return BoxPoint;
    // Multiplying before dividing keeps the precision, in 64 bits so the product cannot overflow.
    // With an image 800 wide in a box 373 wide, x = 100 gives 80000 / 373 = 214.
    return QPoint(int(qint64(BoxPoint.x()) * image.width() / box.width()),
                  int(qint64(BoxPoint.y()) * image.height() / box.height()));
}

// The reverse of ToImagePoint: the canvas is scaled by box size over image size, so marks in
// screenshot pixels land on the stretched picture. Both must use the same condition and sizes, or
// a mark would appear away from where it was drawn.
void TErrorReportView::paintMarks(QPainter &Canvas)
{
    const QSize image = imgDesktop->Image().size();
    const QSize box = PaintImage->size();
    if (autofit_ && !image.isEmpty() && !box.isEmpty()) {
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.scale(double(box.width()) / image.width(), double(box.height()) / image.height());
    }
    report_->DrawObjects()->Paint(Canvas);
}

// Called by the report through its screenshot handler. It goes back to the drag tool, so a press
// on the new image does not draw or delete by a mode left over from before.
void TErrorReportView::showImageTools(TObject *)
{
    ImageToolBar->setVisible(true);
    toolButtonClick(tbDrag);
}

void TErrorReportView::toolButtonClick(QToolButton *Sender)
{
    if (Sender == tbDraw) {
        PaintImage->setCursor(Qt::CrossCursor);
        toolMode_ = tmDraw;
    } else if (Sender == tbDeleteDrawObject) {
        PaintImage->setCursor(Qt::DragMoveCursor);
        toolMode_ = tmDelete;
    } else {
        // Whatever is neither draw nor delete counts as drag. Sender is redirected so that the
        // loop below checks the drag button.
        Sender = tbDrag;
        PaintImage->setCursor(Qt::OpenHandCursor);
        toolMode_ = tmDrag;
    }
    // Keeps exactly one of the three buttons checked. setChecked does not send clicked, so this
    // does not call the method again.
    for (QToolButton *b : {tbDrag, tbDraw, tbDeleteDrawObject})
        b->setChecked(b == Sender);
    PaintImage->raise();
}

void TErrorReportView::paintBoxMouseDown(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint pos = Event->position().toPoint();
    switch (toolMode_) {
    case tmDrag:
        // Kept in box coordinates, not image pixels, because the moves are compared with it in the
        // same terms.
        dragOrigin_ = pos;
        break;
    case tmDraw: {
        TDrawObjItem *mark = report_->DrawObjects()->Add();
        // The colour is fixed when the stroke starts; a later choice in ColorBox affects only new
        // marks.
        mark->Color = SelectedColor();
        const QPoint p = ToImagePoint(pos);
        mark->AddPoint(p.x(), p.y());
        PaintImage->update();
        break;
    }
    case tmDelete: {
        const QPoint p = ToImagePoint(pos);
        const int index = report_->DrawObjects()->FindAt(p.x(), p.y());
        // A negative index means that no mark lies under the point; the test comes first, so the
        // question is asked only when there is something to delete.
        if (index >= 0 && OrvMessageDlgBtns(QStringLiteral("Delete draw object?"), mtConfirmation, {mbYes, mbNo}, 0) ==
                              MsgDlgBtnModalResult(mbYes)) {
            report_->DrawObjects()->Delete(index);
            PaintImage->update();
        }
        break;
    }
    }
}

void TErrorReportView::paintBoxMouseMove(QMouseEvent *Event)
{
    // A move event names no single button, so the set of buttons held is tested, unlike in the
    // press and release handlers.
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = Event->position().toPoint();
    if (toolMode_ == tmDraw) {
        TDrawObjectsList *marks = report_->DrawObjects();
        // With no marks there is no stroke to extend, and Count() - 1 below would be -1.
        if (marks->Count() == 0)
            return;
        const QPoint p = ToImagePoint(pos);
        marks->Items(marks->Count() - 1)->AddPoint(p.x(), p.y());
        const qint64 now = ticks_.elapsed();
        // Every point is stored, but repaints are limited: after one at 1000 ms, a move at 1015
        // only adds its point and one at 1021 repaints. The release handler shows what is left.
        if (now - lastRepaint_ > 20) {
            PaintImage->update();
            lastRepaint_ = now;
        }
    } else if (toolMode_ == tmDrag) {
        QScrollBar *h = scbImage->horizontalScrollBar();
        QScrollBar *v = scbImage->verticalScrollBar();
        // Scrolling moves the paint box under the pointer, so dragOrigin_ needs no update. Pressed
        // at x = 100 and moved to 90, the bar goes up by 10, the box shifts 10 to the left and the
        // pointer is over its x = 100 again.
        h->setValue(h->value() + (dragOrigin_.x() - pos.x()));
        v->setValue(v->value() + (dragOrigin_.y() - pos.y()));
    }
}

void TErrorReportView::paintBoxMouseUp(QMouseEvent *Event)
{
    // The points added since the last throttled repaint are shown too.
    if (Event->button() == Qt::LeftButton && toolMode_ == tmDraw)
        PaintImage->update();
}

// Only watches the presses, releases and resizes and hands them on to the base class, so selecting
// text in the call stack still works. The one event it can swallow is the tooltip, when no hint is
// held.
bool TErrorReportView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scbImage && event->type() == QEvent::Resize && autofit_) {
        LayoutImage();
    } else if (watched == reCallStack->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton)
                callStackPress(me->position().toPoint(), me->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                callStackRelease();
        } else if (event->type() == QEvent::ToolTip) {
            // The hint shows only while the left button holds it.
            return callStackHint_.isEmpty();
        }
    }
    return TOrvFrame::eventFilter(watched, event);
}

void TErrorReportView::callStackPress(const QPoint &Pos, const QPoint &GlobalPos)
{
    reCallStack->setToolTip(QString());
    // fillCallStack writes one text block per title and per stack line, so the block number is the
    // line number that the report expects. An extra or missing block there would bring up the
    // wrong message here.
    const int line = reCallStack->cursorForPosition(Pos).blockNumber();
    callStackHint_ = Cp1251::decode(report_->GetExceptionMessageAtLine(line));
    reCallStack->setToolTip(callStackHint_);
    if (!callStackHint_.isEmpty())
        QToolTip::showText(GlobalPos, callStackHint_, reCallStack->viewport());
}

void TErrorReportView::callStackRelease()
{
    QToolTip::hideText();
    callStackHint_.clear();
    reCallStack->setToolTip(QString());
}

// Copies the loaded report into all the widgets. The image is set before LayoutImage, which needs
// its size, and the shown flag comes last so that a host called through OnChange finds everything
// filled.
void TErrorReportView::display()
{
    // The two texts are replaced by fresh documents below.
    mComments->clear();
    imgDesktop->SetImage(report_->Screenshot());
    LayoutImage();
    scbImage->update();

    fillCallStack();

    QStringList comments;
    comments.reserve(report_->Comments().size());
    for (const QByteArray &line : report_->Comments())
        comments << Cp1251::decode(line);
    mComments->setPlainText(comments.join(QLatin1Char('\n')));

    mErrorMessage->clear();
    try {
        mErrorMessage->setPlainText(Cp1251::decode(report_->GetExceptionMessageAtLine(0)));
    } catch (const Exception &) {
    }

    fillVariables();
    SetReportShown(true);
}

void TErrorReportView::fillCallStack()
{
    QTextDocument *doc = errrepview_cpp::freshDocument(reCallStack);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextCharFormat red, black;
    red.setForeground(QColor(255, 0, 0));
    black.setForeground(QColor(0, 0, 0));
    bool first = true;
    TExceptionList *list = report_->Exceptions();
    for (int i = list->Count() - 1; i >= 0; --i) {
        TExceptionItem *e = list->Items(i);
        if (!first)
            cursor.insertBlock(QTextBlockFormat(), red);
        first = false;
        cursor.insertText(Cp1251::decode(e->Title), red);
        if (!e->CallStack.isEmpty()) {
            QString lines;
            for (const QByteArray &l : e->CallStack) {
                // insertText starts a new block at each paragraph separator, so the whole stack
                // goes in with one call and still gives one block per line.
                lines += QChar::ParagraphSeparator;
                lines += Cp1251::decode(l);
            }
            cursor.insertText(lines, black);
        }
    }
    cursor.endEditBlock();
    errrepview_cpp::showDocument(reCallStack, doc);
}

// Builds three levels: a heading per group, a bulleted section with its name in braces, and a
// "name = value" row per variable. All edits form one edit block on a document that is not yet
// shown, which keeps a large report fast.
void TErrorReportView::fillVariables()
{
    QTextDocument *doc = errrepview_cpp::freshDocument(reVariables);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextCharFormat heading, section, name, value;
    heading.setFontPointSize(10);
    heading.setForeground(QColor(128, 0, 128));
    section.setFontPointSize(9);
    section.setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    name.setFontPointSize(9);
    name.setForeground(QColor(128, 0, 0));
    value.setFontPointSize(8);
    value.setForeground(QColor(0, 0, 255));
    QTextBlockFormat headingBlock, entryBlock;
    headingBlock.setTextIndent(2);
    entryBlock.setTextIndent(20);
    QTextListFormat bullet;
    bullet.setStyle(QTextListFormat::ListDisc);
    bullet.setIndent(1);
    bool first = true;
    // Reuses the empty block of the new document for the first heading and inserts a block for
    // later ones, so the text does not start with a blank line.
    auto newBlock = [&](const QTextBlockFormat &f, const QTextCharFormat &c) {
        if (first)
            cursor.setBlockFormat(f);
        else
            cursor.insertBlock(f, c);
        first = false;
    };
    TVarsInfoGroups *groups = report_->VarGroups();
    for (int g = 0; g < groups->Count(); ++g) {
        TVarsInfoGroup *group = groups->Groups(g);
        newBlock(headingBlock, heading);
        cursor.insertText(QLatin1Char('[') + VarsGroupKindName(group->Kind()) + QLatin1Char(']'), heading);
        for (int s = 0; s < group->Count(); ++s) {
            TVarsInfoSection *sec = group->Sections(s);
            cursor.insertBlock(QTextBlockFormat(), section);
            // createList turns the block the cursor is in into a list item, so the section's block
            // has to be inserted before it.
            cursor.createList(bullet);
            cursor.insertText(QLatin1Char('{') + Cp1251::decode(sec->Name) + QLatin1Char('}'), section);
            const TVarList &vars = sec->Vars;
            // The value shown is that of the first entry of the name.
            QHash<QByteArray, QByteArray> firstValues;
            // Walks from last to first because insert replaces the value of an equal key, leaving
            // the first entry's value at the end. For x=1 and X=2 the key X holds 2, then 1, so
            // both rows show 1 under their own spelling. The hash also spares a search through the
            // list for each row.
            for (int v = vars.Count() - 1; v >= 0; --v)
                firstValues.insert(errrepview_cpp::upperBytes(vars.Names(v)), vars.ValueFromIndex(v));
            for (int v = 0; v < vars.Count(); ++v) {
                cursor.insertBlock(entryBlock, name); // outside the section's list
                const QByteArray n = vars.Names(v);
                cursor.insertText(Cp1251::decode(n) + QStringLiteral(" = "), name);
                cursor.insertText(Cp1251::decode(firstValues.value(errrepview_cpp::upperBytes(n))), value);
            }
        }
    }
    cursor.endEditBlock();
    errrepview_cpp::showDocument(reVariables, doc);
}

void TErrorReportView::OpenLangStoreEditor()
{
    ShowLangStoreEditor();
}

// ------------------------------------------------ views by file extension

void RegisterFileView(const QString &Extension, TOrvClass Class, const TFileViewCreator &Create)
{
    // Registering an extension again replaces its earlier entry.
    errrepview_cpp::fileViews()[errrepview_cpp::extensionKey(Extension)] = TFileViewClass{Class, Create};
}

// For an unknown extension Class is null and Create is empty, so a caller has to test the result
// before calling Create.
TFileViewClass FindFileView(const QString &Extension)
{
    const auto &views = errrepview_cpp::fileViews();
    const auto it = views.find(errrepview_cpp::extensionKey(Extension));
    return it == views.end() ? TFileViewClass() : it->second;
}

// The form class is registered along with the extension, since the view's creator goes through
// CreateForm.
void InitErrRepViewUnit()
{
    RegisterFormClass<TErrorReportView>();
    RegisterFileView<TErrorReportView>(QStringLiteral("erf"));
}
