#include "orv_lib/proto/ui/grid/gridmemo.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtf/rtftext.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>

namespace gridmemo_cpp {

// Without the rich-text library: the text of the rich text, read-only.
class PlainRichViewer : public IMemoRichViewer
{
public:
    explicit PlainRichViewer(QWidget *parent) : view_(new QPlainTextEdit(parent))
    {
        view_->setObjectName(QStringLiteral("RichViewer"));
        view_->setReadOnly(true);
    }
    QWidget *Widget() const override { return view_; }
    void LoadMessageBody(const QString &Text) override { view_->setPlainText(TConverterRtfToText::Convert(Text)); }

private:
    QPlainTextEdit *view_;
};

bool isMemoType(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftWideMemo; }

// The description of a field in a cache, null elsewhere.
TFieldProps *cacheFieldProps(TDataSet *ds, const QString &name)
{
    const auto *cache = dynamic_cast<TDBCache *>(ds);
    return cache ? TDBCache::FindCacheFieldProps(cache, name) : nullptr;
}

// The widget the strip docks under: the grid, or the splitter that holds it
// (beside a record panel), never a pane of its own in the splitter.
QWidget *dockedUnder(QWidget *grid)
{
    QWidget *above = grid;
    while (above && qobject_cast<QSplitter *>(above->parentWidget()))
        above = above->parentWidget();
    return above;
}

QWidget *dockParent(QWidget *grid)
{
    QWidget *above = dockedUnder(grid);
    return above ? above->parentWidget() : nullptr;
}

} // namespace gridmemo_cpp

TMemoRichViewerFactory &MemoRichViewerFactory()
{
    static TMemoRichViewerFactory factory;
    return factory;
}

TfrmMemo::TfrmMemo(TCustomPowerDBGrid *Grid) : QWidget(gridmemo_cpp::dockParent(Grid)), grid_(Grid)
{
    // A sibling of the grid from the start: the grid's own destruction
    // never runs into the strip.  Without a parent the strip goes with
    // the grid.
    connect(Grid, &QObject::destroyed, this, [this] {
        if (!parentWidget())
            deleteLater();
    });
    setObjectName(QStringLiteral("frmMemo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    hide();
    bevel_ = new QFrame(this);
    bevel_->setObjectName(QStringLiteral("Bevel1"));
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Raised);
    resize(328, 52);

    prevColEnter_ = grid_->OnColEnter;
    grid_->OnColEnter = [this](TCustomPowerDBGrid *Sender) {
        if (prevColEnter_)
            prevColEnter_(Sender);
        RefreshMemo();
    };
    source_ = grid_->DataSource();
    if (source_) {
        prevDataChange_ = source_->OnDataChange;
        source_->OnDataChange = [this](TObject *Sender, TField *Field) {
            if (prevDataChange_)
                prevDataChange_(Sender, Field);
            RefreshMemo();
        };
    }
    // Laid out only: the strip shows a text once it is docked and open.
    bevel_->setGeometry(0, 0, width(), qMin(TopStrip, height()));
    QMetaObject::invokeMethod(this, "dock", Qt::QueuedConnection);
}

// The text view is made when the strip first shows a text or when asked
// for: a strip that stays closed does without it.
QPlainTextEdit *TfrmMemo::Memo() const
{
    if (!memo_) {
        auto *self = const_cast<TfrmMemo *>(this);
        memo_ = new QPlainTextEdit(self);
        memo_->setObjectName(QStringLiteral("Memo"));
        memo_->setReadOnly(true);
        memo_->setTabChangesFocus(true);
        memo_->setFocusPolicy(Qt::ClickFocus);
        memo_->viewport()->installEventFilter(self);
        memo_->viewport()->setMouseTracking(true);
        memo_->setGeometry(textRect());
        memo_->setVisible(!(rich_ && rich_->Widget()->isVisibleTo(self)));
    }
    return memo_;
}

QRect TfrmMemo::textRect() const { return QRect(0, TopStrip, width(), qMax(0, height() - TopStrip)); }

TfrmMemo::~TfrmMemo()
{
    if (grid_)
        grid_->OnColEnter = prevColEnter_;
    if (source_)
        source_->OnDataChange = prevDataChange_;
}

// Under the grid in the grid's parent: right after the grid in its box
// layout, or at the grid's bottom when the parent has none.
bool TfrmMemo::event(QEvent *event)
{
    // Polished when its window is first shown: docked then, so that the
    // window is laid out once with the strip in place (unless it must move
    // to another parent, which waits for the event loop).
    if (event->type() == QEvent::Polish && !docked_ && grid_ && parentWidget() &&
        parentWidget() == gridmemo_cpp::dockParent(grid_))
        dock();
    return QWidget::event(event);
}

void TfrmMemo::dock()
{
    if (docked_)
        return;
    undockedSize_ = size();
    QWidget *above = grid_ ? gridmemo_cpp::dockedUnder(grid_) : nullptr;
    QWidget *parent = above ? above->parentWidget() : nullptr;
    if (!parent)
        return;
    docked_ = true;
    if (parentWidget() != parent)
        setParent(parent);
    auto *box = qobject_cast<QBoxLayout *>(parent->layout());
    const int at = box ? box->indexOf(above) : -1;
    if (at >= 0) {
        box->insertWidget(at + 1, this);
    } else {
        const QRect g = above->geometry();
        above->setGeometry(g.x(), g.y(), g.width(), qMax(0, g.height() - height()));
        setGeometry(g.x(), g.bottom() + 1 - height(), g.width(), height());
    }
    setFixedHeight(height());
    show();
    FormResize();
}

void TfrmMemo::setPanelHeight(int Height)
{
    Height = qMax(InitialHeight, Height);
    if (docked_)
        setFixedHeight(Height);
    else
        resize(width(), Height);
}

void TfrmMemo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TfrmMemo::FormResize()
{
    bevel_->setGeometry(0, 0, width(), qMin(TopStrip, height()));
    const QRect below = textRect();
    if (memo_)
        memo_->setGeometry(below);
    if (rich_)
        rich_->Widget()->setGeometry(below);
    RefreshMemo();
}

void TfrmMemo::RefreshMemo()
{
    if (height() <= TopStrip || !grid_)
        return;
    QPlainTextEdit *memo = Memo();
    TField *f = grid_->GetSelectedField();
    if (!f) {
        memo->clear();
        if (rich_)
            rich_->LoadMessageBody(QString());
        setWindowTitle(QString());
        return;
    }
    const TFieldProps *own = gridmemo_cpp::cacheFieldProps(f->DataSet(), f->FieldName());
    const bool rich = (f->DataType() == ftMemo || f->DataType() == ftFmtMemo) && own && own->DataType == dtFmtMemo;

    QString text = f->DisplayText();
    if (const TFieldProps *props = gridmemo_cpp::cacheFieldProps(DataSet, f->FieldName());
        props && !props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty())
        text = props->GetLookupText(f->AsString());
    else if (!f->OnGetText && gridmemo_cpp::isMemoType(f->DataType()))
        text = f->AsString();

    if (rich) {
        if (!rich_) {
            if (const TMemoRichViewerFactory &make = MemoRichViewerFactory())
                rich_ = make(this);
            if (!rich_)
                rich_ = std::make_unique<gridmemo_cpp::PlainRichViewer>(this);
            rich_->Widget()->setGeometry(textRect());
            if (QWidget *w = rich_->Widget(); QWidget *vp = w->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport")))
                vp->installEventFilter(this);
        }
        memo->hide();
        rich_->Widget()->show();
        rich_->LoadMessageBody(text);
    } else {
        if (rich_)
            rich_->Widget()->hide();
        memo->show();
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
    }
    TColumn *column = grid_->GetSelectedColumn();
    setWindowTitle(column ? column->Title()->Caption() : QString());
}

void TfrmMemo::FormClose() { close(); }

void TfrmMemo::closeEvent(QCloseEvent *event) { QWidget::closeEvent(event); }

// The top edge: pressing within it and dragging sizes the strip.
void TfrmMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < SizingEdge) {
        dragFrom_ = int(event->globalPosition().y());
        dragHeight_ = height();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TfrmMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (dragFrom_ >= 0) {
        setPanelHeight(dragHeight_ + dragFrom_ - int(event->globalPosition().y()));
        return;
    }
    setCursor(event->position().y() < SizingEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TfrmMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragFrom_ >= 0 && event->button() == Qt::LeftButton) {
        dragFrom_ = -1;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// The part of the sizing edge that lies over the text view.
bool TfrmMemo::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease) &&
        watched->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPointF local = mapFromGlobal(me->globalPosition());
        if (dragFrom_ >= 0 || local.y() < SizingEdge) {
            QMouseEvent mapped(t, local, me->scenePosition(), me->globalPosition(), me->button(), me->buttons(),
                               me->modifiers());
            if (t == QEvent::MouseButtonPress)
                mousePressEvent(&mapped);
            else if (t == QEvent::MouseMove)
                mouseMoveEvent(&mapped);
            else
                mouseReleaseEvent(&mapped);
            static_cast<QWidget *>(watched)->setCursor(Qt::SizeVerCursor);
            return dragFrom_ >= 0 || t == QEvent::MouseButtonRelease;
        }
        static_cast<QWidget *>(watched)->setCursor(Qt::IBeamCursor);
    }
    return QWidget::eventFilter(watched, event);
}
