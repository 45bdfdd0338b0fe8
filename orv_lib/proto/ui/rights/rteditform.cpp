/*
 * Implements the editor of rights records: a tree of rights beside a two-column grid that shows
 * the current group, with in-place editing of values, search, a change log and a list of rights
 * overridden by the users of a role. A schema position is the common key: tree nodes carry it, the
 * grid adds its row to the position of the group's first right, and the profile is read by it. A
 * scroll of the record loads the profile and, the first time, builds the tree; later events only
 * move the grid, the in-place editor and the repaints. A change in the profile puts the record
 * into edit state, and accepting the record writes the profile as text into DATA. The text as last
 * stored is kept apart, so that a log of the differences can be written after a successful save.
 */
#include "orv_lib/proto/ui/rights/rteditform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/rights/rtsearch.h"
#include "orv_lib/proto/ui/rights/rtuserform.h"
#include "orv_lib/rights/ui/rtdomain.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace rteditform_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The selected cell's background ($F0C0B0 as the grid colour).
const QColor SelectedColor(0xB0, 0xC0, 0xF0);

// The mark of a value that is the profile's own.
QPixmap makeOwnMark()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(160, 60, 0));
    p.setBrush(QColor(240, 140, 40));
    p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    return pm;
}

// The pixmap is made on the first call and not at program start, because a QPixmap needs a running
// GUI application.
const QPixmap &ownMark()
{
    static const QPixmap mark = makeOwnMark();
    return mark;
}

// The closed folder, the open folder and the third picture of the tree
// images (the server's tree list, else the style's), made once.
QList<QPixmap> makeTreePictures()
{
    QList<QPixmap> result;
    const TSharedImageList *tree = ServerModule ? ServerModule->imTree : nullptr;
    // Pictures 1 to 3 of the list are taken, so it must hold at least four. Whatever the source,
    // the result has the same three places: 0 serves a right without a value image, 1 a collapsed
    // group and 2 an expanded one.
    if (tree && tree->Count() > 3) {
        for (int i = 1; i <= 3; ++i)
            result << QPixmap::fromImage(GetImageListBitmap(tree, i));
        return result;
    }
    QStyle *s = QApplication::style();
    result << s->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16) << s->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16)
           << s->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16);
    return result;
}

const QList<QPixmap> &treePictures()
{
    static const QList<QPixmap> pictures = makeTreePictures();
    return pictures;
}

// Removes the actions of a menu after a marker.
void removeAfter(QMenu *menu, QAction *marker)
{
    // The list is a copy, so removing actions from the menu does not disturb the loop. An unknown
    // marker gives -1, and the test of it in the loop then keeps the whole menu; without that test
    // the loop would start at 0 and delete everything.
    const QList<QAction *> all = menu->actions();
    const qsizetype at = all.indexOf(marker);
    for (qsizetype i = at + 1; at >= 0 && i < all.size(); ++i) {
        menu->removeAction(all[i]);
        delete all[i];
    }
}

} // namespace rteditform_cpp

// --------------------------------------------------------------- TRTDragObj

TRTDragObj::TRTDragObj(QWidget *parent) : QWidget(parent)
{
    // Mouse moves must arrive without a pressed button too, otherwise the cursor could not change
    // when it passes over the border.
    setMouseTracking(true);
    setMinimumWidth(MinWidth);
}

// The fitted control gets the full height and the width less the border strip at the right, which
// stays uncovered so that the mouse can grab it. qMax keeps the width from going negative when the
// widget is narrower than the strip.
void TRTDragObj::FitControl()
{
    if (Fitted)
        Fitted->setGeometry(0, 0, qMax(0, width() - BorderWidth), height());
}

// The child is fitted before OnSized runs, so the handler already sees the final layout. The form
// uses it to put the in-place editor back over its cell.
void TRTDragObj::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitControl();
    if (OnSized)
        OnSized();
}

void TRTDragObj::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onBorder(event->position().toPoint())) {
        sizing_ = true;
        pressX_ = int(event->globalPosition().x());
        pressWidth_ = width();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TRTDragObj::mouseMoveEvent(QMouseEvent *event)
{
    if (sizing_) {
        // The width is computed from the press point and not step by step, so rounding and the
        // lower limit leave no drift. Pressed at x 500 with width 200, a pointer at 530 gives 230;
        // far to the left the result stays at MinWidth.
        setFixedWidth(qMax(MinWidth, pressWidth_ + int(event->globalPosition().x()) - pressX_));
        return;
    }
    setCursor(onBorder(event->position().toPoint()) ? Qt::SplitHCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TRTDragObj::mouseReleaseEvent(QMouseEvent *event)
{
    sizing_ = false;
    QWidget::mouseReleaseEvent(event);
}

// ------------------------------------------------------------------- hooks

TRTEditHooks &RTEditHooks()
{
    // One set of hooks is shared by the rights forms of the process. ValueChanged and
    // ShowOverriddenView may be left empty, as they are tested before the call;
    // ShowOverriddenRights raises an error when UsersRequest is empty.
    static TRTEditHooks hooks;
    return hooks;
}

// ---------------------------------------------------------- grid painting

// Draws the grid's cells from the profile: the right's images and caption,
// its value's text.
class TRTGridDelegate : public QStyledItemDelegate
{
public:
    TRTGridDelegate(TfrmRTEdit *form) : QStyledItemDelegate(form->Grid), form_(form) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the value column of the current row takes the selection colour; the caption cell
        // beside it keeps the base colour.
        const bool selected = index.row() == form_->Grid->currentRow() && index.column() == 1;
        p->fillRect(option.rect, selected ? rteditform_cpp::SelectedColor : form_->Grid->palette().base().color());
        // The table cells hold no data of their own: the row is turned into a schema position and
        // everything is read from there. With a group that starts at 12, row 3 shows position 15.
        // Without a group, or with a position outside the schema, the cell stays blank.
        const int pos = form_->CurrentGroup() < 0 ? -1 : form_->CurrentGroup() + index.row();
        TRTSchema *schema = form_->Schema();
        if (!schema || pos < 0 || pos >= schema->Count())
            return;
        const QRect r = option.rect;
        p->setPen(option.palette.text().color());
        if (index.column() == 1) {
            const QString text = form_->ValueTextOf(pos);
            p->drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, r.width() - 5));
            return;
        }
        // The caption cell has three zones: the own mark from 1, the value image from 11 and the
        // text from 28 pixels. The 30 taken off the width for the elided text is the 28 on the
        // left plus 2 on the right. A group gets the collapsed folder in place of a value image.
        IRTItemPtr item = schema->ItemAt(pos);
        const QList<QPixmap> &img = form_->Images();
        const int top = r.top() + (r.height() - 16) / 2;
        if (item->HasValue()) {
            const int state = form_->GetStateImage(pos);
            if (state >= 0)
                p->drawPixmap(r.left() + 1, top, form_->ownMark_);
            const int image = form_->ImageIndexOf(form_->Profile()->GetValueByIndex(pos));
            if (image >= 0 && image < img.size())
                p->drawPixmap(r.left() + 11, top, img[image]);
        } else if (img.size() > 1) {
            p->drawPixmap(r.left() + 11, top, img[1]);
        }
        p->drawText(r.adjusted(28, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(item->Caption(), Qt::ElideRight, r.width() - 30));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(60, TfrmRTEdit::RowHeight);
    }

private:
    TfrmRTEdit *form_;
};

// The tree's pictures, made when a node is painted: a right's state and
// value images, a group's folder.
class TRTTreeDelegate : public QStyledItemDelegate
{
public:
    TRTTreeDelegate(TfrmRTEdit *form) : QStyledItemDelegate(form->treeV), form_(form) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The icon is asked for at each paint, so a changed value or an expanded group needs just
        // a repaint of its node and no update of the item. The decoration is 32 pixels wide
        // because it holds two pictures side by side.
        option->icon = form_->NodeIcon(index.data(Qt::UserRole).toInt());
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(32, 16);
    }

private:
    TfrmRTEdit *form_;
};

// ------------------------------------------------------------- TfrmRTEdit

TfrmRTEdit::TfrmRTEdit(QWidget *Owner) : TDBEditForm(Owner)
{
    using rteditform_cpp::u;
    // An access already given to the request is kept. Otherwise the default one is taken, then the
    // one of the server module, and with neither the request gets none.
    if (!EditRequest->DBAccess()) {
        TDBAccess *access = TDBAccess::GetDefaultDBAccess();
        EditRequest->SetDBAccess(access ? access : ServerModule ? ServerModule->DBAccess1 : nullptr);
    }
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The number before the equals sign is what GetConst is called with, so the texts can be
    // reworded but not renumbered. The order of the %s marks must match the Format calls: text 4
    // gets the message first and the caption second. The object has to exist before the grid,
    // whose headers use texts 1 and 2.
    LC1->SetConsts(QStringList{u("1=Свойство"), u("2=Значение"), u("3=<Нет значения>"),
                               u("4=Некорректное значение '%s' для '%s'"),
                               u("5=Нет перекрытых прав в данной ветке дерева прав"),
                               u("6=В данной роле нет пользователей"), u("7=Нет перекрытых прав в дереве прав"),
                               u("8=\"%s\" не найден")});

    auto *recordLayout = new QHBoxLayout(RecordPanel);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(RecordPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    recordLayout->addWidget(Panel1);
    auto *panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    TreeHolder = new TRTDragObj(Panel1);
    TreeHolder->setObjectName(QStringLiteral("TreeHolder"));
    treeV = new QTreeWidget(TreeHolder);
    treeV->setObjectName(QStringLiteral("treeV"));
    treeV->setHeaderHidden(true);
    treeV->setColumnCount(1);
    treeV->setIconSize(QSize(32, 16));
    // A double click cycles the value of the right instead, so the tree must not also expand or
    // collapse the node.
    treeV->setExpandsOnDoubleClick(false);
    treeV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeV->setContextMenuPolicy(Qt::CustomContextMenu);
    treeV->setUniformRowHeights(true);
    treeV->setItemDelegate(new TRTTreeDelegate(this));
    TreeHolder->Fitted = treeV;
    TreeHolder->setFixedWidth(DesignTreeWidth + TRTDragObj::BorderWidth);
    panelLayout->addWidget(TreeHolder);

    Grid = new QTableWidget(Panel1);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColumnCount(2);
    Grid->setHorizontalHeaderLabels({LC1->GetConst(1), LC1->GetConst(2)});
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->horizontalHeader()->setMinimumSectionSize(MinColWidth);
    Grid->horizontalHeader()->resizeSection(0, DesignColWidth);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->setItemDelegate(new TRTGridDelegate(this));
    panelLayout->addWidget(Grid, 1);

    // The menus.
    pmSearch = new QMenu(this);
    pmSearch->setObjectName(QStringLiteral("pmSearch"));
    acShowSearch = new QAction(u("Найти..."), this);
    acShowSearch->setObjectName(QStringLiteral("acShowSearch"));
    acShowSearch->setShortcut(QKeySequence::Find);
    acShowSearch->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context covers the widget with its children, so the action has to belong to the
    // form itself for the keys to work from the tree, the grid and the in-place editors alike.
    addAction(acShowSearch);
    acFindNext = new QAction(u("Найти далее"), this);
    acFindNext->setObjectName(QStringLiteral("acFindNext"));
    acFindNext->setShortcut(QKeySequence::FindNext);
    acFindNext->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acFindNext);
    connect(acShowSearch, &QAction::triggered, this, [this] { acShowSearchExecute(); });
    connect(acFindNext, &QAction::triggered, this, [this] { acFindNextExecute(); });
    mniShowSearch = acShowSearch;
    mniFindNext = acFindNext;
    pmSearch->addAction(mniShowSearch);
    pmSearch->addAction(mniFindNext);

    mnu = new QMenu(this);
    mnu->setObjectName(QStringLiteral("mnu"));
    // Both menus show the same action objects. They stand before the separator N3, which keeps
    // them out of the clean-up that PrepareMenu does behind it.
    for (QAction *a : pmSearch->actions())
        mnu->addAction(a);
    SeparatorSearch = mnu->addSeparator();
    SeparatorSearch->setObjectName(QStringLiteral("SeparatorSearch"));
    NDef = mnu->addAction(u("Значение по умолчанию"));
    NDef->setObjectName(QStringLiteral("NDef"));
    // The tag -1 stands for the reset to the default value; the tags of real values come from the
    // editor's own menu and are not negative.
    connect(NDef, &QAction::triggered, this, [this] { ValMenuClick(-1, false); });
    NTree = mnu->addMenu(u("Установить для вложенных"));
    NTree->setObjectName(QStringLiteral("NTree"));
    NDef2 = NTree->addAction(u("Значение по умолчанию"));
    NDef2->setObjectName(QStringLiteral("NDef2"));
    connect(NDef2, &QAction::triggered, this, [this] { ValMenuClick(-1, true); });
    N32 = NTree->addSeparator();
    N32->setObjectName(QStringLiteral("N32"));
    // N3 in the main menu and N32 in the submenu are markers as well as separators: what follows
    // them is thrown away and rebuilt for each right the menu opens on. A permanent entry must
    // therefore be added before them.
    N3 = mnu->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));

    mOverridenRigths = new QMenu(this);
    mOverridenRigths->setObjectName(QStringLiteral("mOverridenRigths"));
    miAll = mOverridenRigths->addAction(u("По всем правам"));
    miAll->setObjectName(QStringLiteral("miAll"));
    miBranch = mOverridenRigths->addAction(u("По выбранной ветке"));
    miBranch->setObjectName(QStringLiteral("miBranch"));
    connect(miAll, &QAction::triggered, this, [this] { ShowOverriddenRights(true); });
    connect(miBranch, &QAction::triggered, this, [this] { ShowOverriddenRights(false); });

    ToolButton1 = new TToolButton(ToolBarMenu);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setSeparator(true);
    ToolBarMenu->addAction(ToolButton1);
    tbOverridenRights = new TToolButton(ToolBarMenu);
    tbOverridenRights->setObjectName(QStringLiteral("tbOverridenRights"));
    tbOverridenRights->setText(u("Перекрытые права"));
    tbOverridenRights->setMenu(mOverridenRigths);
    connect(tbOverridenRights, &QAction::triggered, this, [this] { ShowOverriddenRights(true); });
    ToolBarMenu->addAction(tbOverridenRights);
    tbFind = new TToolButton(ToolBarMenu);
    tbFind->setObjectName(QStringLiteral("tbFind"));
    tbFind->setText(acShowSearch->text());
    tbFind->setMenu(pmSearch);
    connect(tbFind, &QAction::triggered, this, [this] { acShowSearchExecute(); });
    ToolBarMenu->addAction(tbFind);

    // Events.
    connect(treeV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Node, QTreeWidgetItem *Previous) {
        // Changes made by the form itself, while it fills the tree or lets it follow the grid, are
        // ignored here; the code that makes them finishes the work on its own.
        if (building_ || changingNode_)
            return;
        // The value in the editor is applied before the node is left. If it is refused, the old
        // node becomes current again with signals blocked, as the return would otherwise enter
        // this handler once more.
        if (Previous && !treeVChanging()) {
            const QSignalBlocker block(treeV);
            treeV->setCurrentItem(Previous);
            return;
        }
        treeVChange(Node);
    });
    connect(treeV, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Node) { updateNodeImage(Node); });
    connect(treeV, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *Node) { updateNodeImage(Node); });
    connect(treeV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Node) {
        if (Mode() != dsBrowse && Node == treeV->currentItem())
            CycleCurrentValue();
    });
    connect(treeV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { PrepareMenu(true, Pos); });
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        PrepareMenu(false, Pos);
    });
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int PreviousRow, int) {
        if (building_ || Row == PreviousRow)
            return;
        // The grid has the same veto as the tree: a refused value brings the old row back,
        // silently. A move within the row is filtered out above, so changing the column does not
        // apply anything.
        if (PreviousRow >= 0 && !treeVChanging()) {
            const QSignalBlocker block(Grid);
            Grid->setCurrentCell(PreviousRow, 1);
            return;
        }
        // The tree follows the grid's row.
        const int pos = currentGroup_ < 0 || Row < 0 ? -1 : currentGroup_ + Row;
        if (QTreeWidgetItem *node = NodeOf(pos)) {
            // The flag keeps the tree's handler from answering this selection with a change of the
            // grid, which is already on the right row.
            const QScopedValueRollback<bool> quiet(changingNode_, true);
            treeV->setCurrentItem(node);
        }
        // Forgetting the edited position makes PlaceEditor load the value of the new row into the
        // editor, even when both rows use the same editor.
        editedPosition_ = -1;
        PlaceEditor();
        Grid->viewport()->update();
    });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) { gridDoubleClick(Row); });
    connect(Grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PositionEditor(); });
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PositionEditor(); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PositionEditor(); });
    TreeHolder->OnSized = [this] { PositionEditor(); };
    treeV->installEventFilter(this);
    Grid->installEventFilter(this);

    CUser = new TClientDataSet(this);
    CUser->setObjectName(QStringLiteral("CUser"));

    // PlaceEditor itself checks the mode, so one call serves both directions: it shows the editor
    // when editing starts and hides it on the return to browsing.
    Editor->OnSetMode = [this](TDataSetState) { PlaceEditor(); };
    Editor->OnAcceptRecord = [this](TDBCache *Cache, bool &Accept) { EditorAcceptRecord(Cache, Accept); };
    Editor->AfterScroll = [this](TDataSet *) { EditorAfterScroll(); };
    // EditorAfterScroll skips a record whose key equals the profile's id. Setting the id to 0
    // breaks that match for a record with a non-zero key, so the next scroll event loads the
    // stored rights again and drops the cancelled ones.
    EditCache->BeforeCancel = [this](TDataSet *) {
        if (profile_)
            profile_->SetId(0);
    };
}

// The active editor is cleared first, so a focus event raised while the controls go away does not
// try to apply a value. A control is deleted before its editor, because the editor is what gives
// access to it.
TfrmRTEdit::~TfrmRTEdit()
{
    // The editors' controls may sit in the grid: they go with their editors.
    activeEditor_ = nullptr;
    for (TRTEdit *e : std::as_const(editors_)) {
        if (QWidget *c = e->GetEditControl())
            delete c;
        delete e;
    }
    editors_.clear();
}

QString TfrmRTEdit::formsIni() const { return KrnEnv().UserFormsPath + QStringLiteral("forms.ini"); }

void TfrmRTEdit::FormCreate()
{
    TDBEditForm::FormCreate();
    {
        // The saved width is that of the tree alone, so the border is added here and subtracted in
        // FormClose. Both must stay in step, or the panel would change its width with each
        // opening. Values below the minimum, which could leave a panel out of reach, are raised to
        // it.
        TIniFileFake ini(formsIni());
        const int tree = qMax(int(MinTreeWidth), ini.ReadInteger(GetSettingsSection(), QStringLiteral("Splitter"),
                                                                 DesignTreeWidth));
        const int col = qMax(int(MinColWidth), ini.ReadInteger(GetSettingsSection(), QStringLiteral("GridColWidth"),
                                                               DesignColWidth));
        TreeHolder->setFixedWidth(tree + TRTDragObj::BorderWidth);
        Grid->horizontalHeader()->resizeSection(0, col);
    }
    editedPosition_ = -1;
    // The tree pictures take the first places of the list, and EditorFor appends the images of
    // each new editor behind them. This assignment replaces the whole list, so it has to come
    // before the first editor is made.
    img_ = rteditform_cpp::treePictures();
    ownMark_ = rteditform_cpp::ownMark();
}

void TfrmRTEdit::FormClose()
{
    TDBEditForm::FormClose();
    TIniFileFake ini(formsIni());
    ini.WriteInteger(GetSettingsSection(), QStringLiteral("Splitter"), TreeHolder->width() - TRTDragObj::BorderWidth);
    ini.WriteInteger(GetSettingsSection(), QStringLiteral("GridColWidth"), Grid->horizontalHeader()->sectionSize(0));
    ini.UpdateFile();
}

void TfrmRTEdit::resizeEvent(QResizeEvent *event)
{
    TreeHolder->FitControl();
    TDBEditForm::resizeEvent(event);
    PositionEditor();
}

TDataSet *TfrmRTEdit::GetProfileDataSet() { return CurrentCache(); }

// Answers 1 for a value that is present and the profile's own, and -1 for one that is null or
// comes from elsewhere. The callers only test whether the result is negative.
int TfrmRTEdit::GetStateImage(int Position)
{
    if (!profile_)
        return -1;
    IRTValuePtr v = profile_->GetValueByIndex(Position);
    return !v->IsNull() && v->IsOwn() ? 1 : -1;
}

// An inactive cache, an absent key field and a null key all give 0, so 0 means that there is no
// saved record to refer to.
int TfrmRTEdit::recordKey() const
{
    TDBCache *c = CurrentCache();
    TField *f = c && c->Active() ? c->FindField(KeyField()) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

QByteArray TfrmRTEdit::StoredProfileText() const
{
    // While the copy is known it wins over the field. EditorAcceptRecord overwrites DATA before
    // the save has succeeded, and after a failed save the comparison for the log must still start
    // from the text that was last stored. Without the copy the field is read, and a null or absent
    // field gives an empty text.
    if (storedTextKnown_)
        return storedText_;
    TDataSet *ds = const_cast<TfrmRTEdit *>(this)->GetProfileDataSet();
    TField *f = ds && ds->Active() ? ds->FindField(QStringLiteral("DATA")) : nullptr;
    return f && !f->IsNull() ? f->AsBytes() : QByteArray();
}

// ---- loading

void TfrmRTEdit::EditorAfterScroll()
{
    // A repeated event for the record already shown does nothing while browsing, so the group and
    // the row stay where they are. In the other modes the profile is loaded even if the key is the
    // same.
    const int key = recordKey();
    if (profile_ && profile_->Id() == key && Mode() == dsBrowse)
        return;
    try {
        const bool first = !profile_;
        // The copy is declared unknown before CreateProfile, which reads the text through
        // StoredProfileText; otherwise the new record would get the rights of the previous one.
        // Only then is the text of the new record remembered.
        storedTextKnown_ = false;
        CreateProfile();
        storedText_ = StoredProfileText();
        storedTextKnown_ = true;
        profile_->SetId(key);
        // The tree depends on the schema and not on the record, so it is built once. The change
        // handler is attached after the first load, so that load does not reach the form as if the
        // user had edited the rights.
        if (first) {
            currentGroup_ = -1;
            currentParent_.clear();
            profile_->OnChange = [this](const IRTValuePtr &Value) { OnRightChanged(Value); };
            BuildTree();
        }
        treeVChange(nullptr);
        treeV->viewport()->update();
    } catch (...) {
        // The close is queued because this runs inside an event of the data set: the form must not
        // close before the exception has left the handler.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        throw;
    }
}

void TfrmRTEdit::BuildTree()
{
    const QScopedValueRollback<bool> quiet(building_, true);
    treeV->setUpdatesEnabled(false);
    const auto done = OnScopeExit([this] { treeV->setUpdatesEnabled(true); });
    treeV->clear();
    nodes_.assign(size_t(Schema()->Count()), nullptr);
    fillChildren(QString(), nullptr);
    // The flag is lowered before the first node is selected, because this selection has to pass
    // through the handler that fills the grid with the first group. The rollback at the end sets
    // the same value again.
    building_ = false;
    if (treeV->topLevelItemCount() > 0)
        treeV->setCurrentItem(treeV->topLevelItem(0));
}

void TfrmRTEdit::fillChildren(const QString &Parent, QTreeWidgetItem *ParentNode)
{
    TRTSchema *schema = Schema();
    IRTItemPtr first = schema->FirstChildItem(Parent);
    IRTItemPtr last = schema->LastChildItem(Parent);
    // A parent without children answers with a negative position. The loops rely on the children
    // of one parent holding consecutive positions: first 12 and last 17 means six siblings, with
    // none of their own children in between.
    if (first->Position() < 0 || last->Position() < first->Position())
        return;
    QList<QTreeWidgetItem *> made;
    for (int pos = first->Position(); pos <= last->Position(); ++pos) {
        IRTItemPtr item = schema->ItemAt(pos);
        auto *node = new QTreeWidgetItem(QStringList{item->Caption()});
        // The position stored here is what PositionOf and the tree delegate read back; nodes_ is
        // the same link in the other direction. Both stay valid because the nodes are neither
        // moved nor removed until the tree is rebuilt.
        node->setData(0, Qt::UserRole, pos);
        nodes_[size_t(pos)] = node;
        // Every right's class must have an editor (raises otherwise); the
        // editors themselves are made when a value is first shown.
        if (item->HasValue())
            TRTEdit::FindEditorClass(item->ValueClass());
        made << node;
    }
    if (ParentNode)
        ParentNode->addChildren(made);
    else
        treeV->addTopLevelItems(made);
    // The second pass starts when the siblings already hang in the tree and stand in nodes_, so
    // each call finds its parent node ready. Adding siblings as one list also spares the tree a
    // separate insertion for each.
    for (int pos = first->Position(); pos <= last->Position(); ++pos) {
        IRTItemPtr item = schema->ItemAt(pos);
        if (item->HasChildren())
            fillChildren(item->Name(), nodes_[size_t(pos)]);
    }
}

QIcon TfrmRTEdit::iconOf(int Image, int State)
{
    // The key joins both numbers without a clash, as State + 1 stays below 4: image 3 with the own
    // mark (state 1) gives 14, and without it (state -1) gives 12. Cached icons hold for the life
    // of the form, since images are only appended after the form is created.
    const int key = Image * 4 + (State + 1);
    auto it = icons_.constFind(key);
    if (it != icons_.constEnd())
        return *it;
    QPixmap pm(32, 16);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        if (State >= 0)
            p.drawPixmap(0, 0, ownMark_);
        if (Image >= 0 && Image < img_.size())
            p.drawPixmap(16, 0, img_[Image]);
    }
    QIcon icon(pm);
    icons_.insert(key, icon);
    return icon;
}

void TfrmRTEdit::updateNodeImage(QTreeWidgetItem *Node)
{
    if (Node)
        treeV->viewport()->update(treeV->visualItemRect(Node));
}

QIcon TfrmRTEdit::NodeIcon(int Position)
{
    if (!profile_ || Position < 0 || Position >= Schema()->Count())
        return QIcon();
    IRTItemPtr item = Schema()->ItemAt(Position);
    if (item->HasValue())
        return iconOf(ImageIndexOf(profile_->GetValueByIndex(Position)), GetStateImage(Position));
    QTreeWidgetItem *node = NodeOf(Position);
    // A group is drawn by its state in the tree, which is why expanding and collapsing repaint the
    // node. It carries no own mark, hence the -1.
    return iconOf(node && node->isExpanded() ? 2 : 1, -1);
}

QTreeWidgetItem *TfrmRTEdit::NodeOf(int Position) const
{
    return Position >= 0 && size_t(Position) < nodes_.size() ? nodes_[size_t(Position)] : nullptr;
}

int TfrmRTEdit::PositionOf(QTreeWidgetItem *Node) const
{
    return Node ? Node->data(0, Qt::UserRole).toInt() : -1;
}

int TfrmRTEdit::CurrentPosition() const
{
    const int row = Grid->currentRow();
    return currentGroup_ < 0 || row < 0 ? -1 : currentGroup_ + row;
}

// Brings the grid to the group and row of a node. A null node means that another record was
// loaded: the group is kept, its first row becomes current and the cells are repainted with the
// new values.
void TfrmRTEdit::treeVChange(QTreeWidgetItem *Node)
{
    bool regrouped = !Node;
    int row = 0;
    if (Node && Schema()) {
        IRTItemPtr item = Schema()->ItemAt(PositionOf(Node));
        // The grid is resized only when the node has another parent than the group shown. A group
        // from 12 to 17 gives six rows, and a node at 15 is row 3.
        if (currentGroup_ < 0 || item->ParentName() != currentParent_) {
            currentParent_ = item->ParentName();
            IRTItemPtr first = Schema()->FirstChildItem(currentParent_);
            IRTItemPtr last = Schema()->LastChildItem(currentParent_);
            currentGroup_ = first->Position();
            const QScopedValueRollback<bool> quiet(building_, true);
            Grid->setRowCount(currentGroup_ < 0 ? 1 : last->Position() - currentGroup_ + 1);
            regrouped = true;
        }
        row = item->Position() - currentGroup_;
    }
    {
        // Without the flag the selection would reach the grid's own handler, which would apply the
        // editor again and send the tree after the grid.
        const QScopedValueRollback<bool> quiet(building_, true);
        Grid->setCurrentCell(row, 1);
    }
    if (regrouped)
        Grid->viewport()->update();
    // The editor has to read the value again even if the position is unchanged, because the record
    // behind it may be another one.
    editedPosition_ = -1;
    PlaceEditor();
    Grid->viewport()->update();
}

bool TfrmRTEdit::treeVChanging()
{
    // Only a rights error is turned into a refusal, which the callers answer by going back to the
    // old node or row. Other exceptions pass through.
    try {
        ApplyActiveEditor();
        return true;
    } catch (const ERTError &e) {
        showApplyError(e.Message());
        return false;
    }
}

void TfrmRTEdit::showApplyError(const QString &Text)
{
    OrvMessageBox(Text, QCoreApplication::applicationName(), mtError, TMsgDlgButtons{mbOK}, 0);
    // The focus goes back to the refused value so that the user can correct it at once; the typed
    // text is still in the control.
    if (activeEditor_ && activeEditor_->GetEditControl()->isVisible())
        activeEditor_->GetEditControl()->setFocus();
}

// ---- in-place editors

TRTEdit *TfrmRTEdit::EditorFor(const TRTValueClass *ValueClass)
{
    // Editors are made on first demand and kept by the name of their class, so value classes
    // served by the same editor class share one object. A null class or that of the null value has
    // no editor, and callers must expect nullptr.
    if (!ValueClass || ValueClass == TRTNULLVal::ClassType())
        return nullptr;
    const TRTEditClass *cls = TRTEdit::FindEditorClass(ValueClass);
    if (TRTEdit *e = editors_.value(cls->Name))
        return e;
    TRTEdit *e = cls->Create(this);
    e->hide();
    e->Access = EditRequest->DBAccess();
    editors_.insert(cls->Name, e);
    // The offset is where this editor's images start in the common list. With three tree pictures,
    // a first editor that has four images gets offset 3 and places 3 to 6, and the next one starts
    // at 7. The images are read until GetImage refuses an index.
    imageOffsets_.insert(e, int(img_.size()));
    for (int i = 0;; ++i) {
        QPixmap pm;
        if (!e->GetImage(pm, i))
            break;
        img_ << pm;
    }
    return e;
}

int TfrmRTEdit::ImageIndexOf(const IRTValuePtr &Value)
{
    if (!Value || Value->IsNull())
        return 0;
    // The editor is requested before its offset is looked up, because making it is what loads the
    // images. An image 2 of an editor with offset 3 gives 5; a value without an image falls back
    // to picture 0.
    TRTEdit *e = EditorFor(Value->ValueClass());
    const int index = e ? e->GetValueImageIndex(Value) : -1;
    return index < 0 ? 0 : index + imageOffsets_.value(e);
}

QString TfrmRTEdit::ValueTextOf(int Position)
{
    IRTValuePtr v = profile_ ? profile_->GetValueByIndex(Position) : IRTValuePtr();
    if (!v || v->IsNull())
        return LC1->GetConst(3);
    TRTEdit *e = EditorFor(v->ValueClass());
    return e ? e->TextOf(v) : QString();
}

// Chooses the editor for the current position and mode, loads the value into it and hides the
// previous one. It may be called at any time: with the position unchanged the value is not loaded
// again, so the text being typed survives. A caller that wants a fresh value sets editedPosition_
// to -1 first.
void TfrmRTEdit::PlaceEditor()
{
    if (!profile_)
        return;
    TRTEdit *previous = activeEditor_;
    // During the switch there is no active editor, so a loss of focus caused by hiding the old
    // control does not apply its content to the newly selected right. The new one is set only
    // after that.
    activeEditor_ = nullptr;
    TRTEdit *editor = nullptr;
    const int pos = CurrentPosition();
    if (Mode() != dsBrowse && pos >= 0 && pos < Schema()->Count() && Schema()->ItemAt(pos)->HasValue()) {
        editor = EditorFor(Schema()->ItemAt(pos)->ValueClass());
        if (editor && pos != editedPosition_) {
            const QScopedValueRollback<bool> quiet(inApply_, true);
            editor->SetValue(profile_->GetValueByIndex(pos));
            QWidget *control = editor->GetEditControl();
            // The control is a child of the viewport so that it shares the coordinates of the
            // cells and is clipped with them. The parent test also makes sure that the event
            // filter is installed once and not at each visit.
            if (control->parentWidget() != Grid->viewport()) {
                control->setParent(Grid->viewport());
                control->installEventFilter(this);
            }
            editor->SetValue(profile_->GetValueByIndex(pos));
            editedPosition_ = pos;
        }
    }
    if (!editor)
        editedPosition_ = -1;
    if (previous && previous != editor)
        previous->GetEditControl()->hide();
    activeEditor_ = editor;
    PositionEditor();
}

void TfrmRTEdit::PositionEditor()
{
    if (!activeEditor_)
        return;
    QWidget *control = activeEditor_->GetEditControl();
    const QRect cell = Grid->visualRect(Grid->model()->index(Grid->currentRow(), 1));
    const bool visible = cell.isValid() && Grid->viewport()->rect().intersects(cell);
    // The control overlaps the cell's edges to cover the grid lines: a cell at 100, 40 of size 80
    // by 20 gives a control at 99, 39 of size 83 by 22. When the cell is scrolled out of view the
    // control is hidden until it returns.
    if (visible)
        control->setGeometry(cell.left() - 1, cell.top() - 1, cell.width() + 3, cell.height() + 2);
    control->setVisible(visible);
}

// Passes the content of the visible editor to the profile. No editor, or a hidden one, counts as
// applied. A rights error is raised again with the caption of the right added, so that the callers
// can show its message as it is.
void TfrmRTEdit::ApplyActiveEditor()
{
    if (!activeEditor_ || !activeEditor_->GetEditControl()->isVisible())
        return;
    try {
        activeEditor_->ApplyEdit();
    } catch (const ERTError &e) {
        const int pos = CurrentPosition();
        const QString caption = pos >= 0 ? Schema()->ItemAt(pos)->Caption() : QString();
        throw ERTError(Format(LC1->GetConst(4), e.Message(), caption));
    }
}

// Called when the focus leaves the in-place control. There is nobody above to catch the error in
// an event, so it is shown here and the focus returns to the control.
void TfrmRTEdit::ControlExit()
{
    if (!activeEditor_ || !activeEditor_->GetEditControl()->isVisible())
        return;
    try {
        ApplyActiveEditor();
    } catch (const ERTError &e) {
        showApplyError(e.Message());
    }
}

bool TfrmRTEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Grid || watched == treeV)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && Mode() != dsBrowse) {
            // The key is consumed after the value was cycled, as the tree or the grid would
            // otherwise act on the space as well. While browsing, or with a modifier, it goes on
            // to the widget.
            CycleCurrentValue();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && activeEditor_ && watched == activeEditor_->GetEditControl())
        ControlExit();
    return TDBEditForm::eventFilter(watched, event);
}

// Receives the changes of the profile, whether they come from the in-place editor, the menu or a
// cycled value, and brings the screen and the record in line. Positions outside the group shown
// need no repaint of the grid, but their tree nodes are still updated.
void TfrmRTEdit::OnRightChanged(const IRTValuePtr &Value)
{
    const int pos = Value->Position();
    if (currentGroup_ >= 0 && pos >= currentGroup_ && pos - currentGroup_ < Grid->rowCount())
        Grid->viewport()->update();
    if (QTreeWidgetItem *node = NodeOf(pos))
        updateNodeImage(node);
    // The editor is refreshed only if it shows the changed right. The flag stops a loop, in which
    // loading the editor reports a change that would load the editor again.
    if (activeEditor_ && editedPosition_ == pos && !inApply_) {
        const QScopedValueRollback<bool> quiet(inApply_, true);
        activeEditor_->SetValue(profile_->GetValueByIndex(pos));
    }
    // The rights live in the profile and not in a field, so the cache would not notice the change
    // by itself. Edit state is what gets the record saved.
    if (Mode() != dsBrowse) {
        TDBCache *c = CurrentCache();
        if (c && c->Active() && c->State() == dsBrowse)
            c->Edit();
    }
    if (RTEditHooks().ValueChanged)
        RTEditHooks().ValueChanged(Value);
}

void TfrmRTEdit::CycleCurrentValue()
{
    const int pos = CurrentPosition();
    if (Mode() == dsBrowse || pos < 0 || !Schema()->ItemAt(pos)->HasValue())
        return;
    IRTValuePtr v = profile_->GetValueByIndex(pos);
    if (TRTEdit *e = EditorFor(v->ValueClass()))
        e->CycleValue(v);
}

void TfrmRTEdit::gridDoubleClick(int Row)
{
    const int pos = currentGroup_ < 0 ? -1 : currentGroup_ + Row;
    if (pos < 0 || pos >= Schema()->Count())
        return;
    IRTItemPtr item = Schema()->ItemAt(pos);
    // A group has no value to cycle, so a double click goes into it: its first child becomes the
    // current node, and the grid then switches to the child's group.
    if (!item->HasValue()) {
        QTreeWidgetItem *node = NodeOf(pos);
        if (node && node->childCount() > 0) {
            node->setExpanded(true);
            SelectNode(node->child(0));
        }
        return;
    }
    CycleCurrentValue();
}

// ---- the context menu

void TfrmRTEdit::PrepareMenu(bool OnTree, const QPoint &Pos, bool Popup)
{
    // The menu's target is cleared first, so every early return leaves ValMenuClick without a
    // position and it does nothing. While browsing only the search menu is offered. With Popup
    // false the menu is prepared but not shown.
    MenuEditor = nullptr;
    MenuPosition = -1;
    QWidget *viewport = OnTree ? treeV->viewport() : Grid->viewport();
    if (Mode() == dsBrowse) {
        if (Popup)
            pmSearch->popup(viewport->mapToGlobal(Pos));
        return;
    }
    int pos = -1;
    if (OnTree) {
        if (QTreeWidgetItem *node = treeV->itemAt(Pos)) {
            treeV->setCurrentItem(node);
            // The selection may have been refused because the value being left was invalid. The
            // position is taken only if the clicked node really became current; otherwise no menu
            // appears for a right that is not selected.
            if (treeV->currentItem() == node)
                pos = PositionOf(node);
        }
    } else {
        const int row = Grid->rowAt(Pos.y());
        if (row >= 0) {
            Grid->setCurrentCell(row, 1);
            if (Grid->currentRow() == row)
                pos = CurrentPosition();
        }
    }
    if (pos < 0 || !Schema() || pos >= Schema()->Count())
        return;
    IRTItemPtr item = Schema()->ItemAt(pos);
    MenuPosition = pos;
    NDef->setEnabled(item->HasValue());
    rteditform_cpp::removeAfter(mnu, N3);
    rteditform_cpp::removeAfter(NTree, N32);
    // The rights of a group: the class of its rights when they share one.
    const TRTValueClass *cls = item->HasValue() ? item->ValueClass()
                               : item->IsUniformGroup() ? item->ValueClass()
                                                        : nullptr;
    // The menu of a group offers values only if its rights share one class, because a single
    // editor has to supply them. A mixed group keeps just the reset to default.
    MenuEditor = cls && cls != TRTNULLVal::ClassType() ? EditorFor(cls) : nullptr;
    if (QMenu *values = MenuEditor ? MenuEditor->GetValueMenu(cls) : nullptr) {
        for (QAction *source : values->actions()) {
            const int tag = source->data().toInt();
            // The entries are copied from the editor's menu, since the originals belong to it and
            // act on one value. For a right the copy goes into the main menu and sets that right;
            // for a group it goes into the submenu and sets what lies below.
            auto add = [&](QMenu *menu, bool branch) {
                QAction *a = menu->addAction(source->icon(), source->text());
                a->setData(tag);
                a->setEnabled(source->isEnabled());
                connect(a, &QAction::triggered, this, [this, tag, branch] { ValMenuClick(tag, branch); });
            };
            if (item->HasValue())
                add(mnu, false);
            else
                add(NTree, true);
        }
    }
    NTree->setEnabled(item->HasChildren());
    NTree->menuAction()->setEnabled(item->HasChildren());
    const auto hasAfter = [](QMenu *menu, QAction *marker) {
        const QList<QAction *> all = menu->actions();
        return all.indexOf(marker) < all.size() - 1;
    };
    // A separator with nothing behind it is hidden. Without value entries the main menu has six
    // actions and N3 is at index 5, the last; three values make it nine actions, and the separator
    // shows.
    N3->setVisible(hasAfter(mnu, N3));
    N32->setVisible(hasAfter(NTree, N32));
    if (Popup)
        mnu->popup(viewport->mapToGlobal(Pos));
}

// Sets one right from the menu. Groups are passed over, and a negative tag drops the value back to
// its default. A chosen value is assigned only where the class matches, so setting a branch leaves
// rights of another class as they were.
void TfrmRTEdit::applyValue(int Position, int Tag, const IRTValuePtr &Chosen)
{
    IRTItemPtr item = Schema()->ItemAt(Position);
    if (!item->HasValue())
        return;
    if (Tag < 0) {
        profile_->ResetValue(item->Name());
        return;
    }
    IRTValuePtr v = profile_->GetValueByIndex(Position);
    if (Chosen && v->ValueClass() == Chosen->ValueClass())
        v->Assign(*Chosen);
}

// Goes through the children and then into their own children. A right can have both a value and
// children, so the value is applied before and independently of the descent.
void TfrmRTEdit::applyBelow(const QString &Name, int Tag, const IRTValuePtr &Chosen)
{
    IRTItemPtr first = Schema()->FirstChildItem(Name);
    IRTItemPtr last = Schema()->LastChildItem(Name);
    if (first->Position() < 0)
        return;
    for (int pos = first->Position(); pos <= last->Position(); ++pos) {
        IRTItemPtr item = Schema()->ItemAt(pos);
        applyValue(pos, Tag, Chosen);
        if (item->HasChildren())
            applyBelow(item->Name(), Tag, Chosen);
    }
}

void TfrmRTEdit::ValMenuClick(int Tag, bool Branch)
{
    if (Mode() == dsBrowse || MenuPosition < 0 || !profile_)
        return;
    // One value is made and then assigned to each matching right. Without an editor it stays null,
    // and applyValue then changes nothing.
    IRTValuePtr chosen = Tag >= 0 && MenuEditor ? MenuEditor->MakeMenuValue(Tag) : IRTValuePtr();
    applyValue(MenuPosition, Tag, chosen);
    if (Branch)
        applyBelow(Schema()->ItemAt(MenuPosition)->Name(), Tag, chosen);
}

// ---- saving

void TfrmRTEdit::EditorAcceptRecord(TDBCache *Cache, bool &Accept)
{
    // The value still open in the editor is applied first, otherwise the last thing typed would be
    // missing from the saved text. If it is refused, the save is called off and the user stays at
    // the field.
    try {
        ApplyActiveEditor();
    } catch (const ERTError &e) {
        showApplyError(e.Message());
        Accept = false;
        return;
    }
    if (Cache->State() == dsBrowse)
        Cache->Edit();
    TField *key = Cache->FindField(KeyField());
    // A null key means a new record. It gets its number now, and the profile takes the same id, so
    // that the scroll event after the save recognises the record as the one already shown.
    if (key && key->IsNull()) {
        const int id = EditRequest->DBAccess()->GetID(TDBCache::GetDataSetTableName(Cache));
        key->SetAsInteger(id);
        profile_->SetId(id);
    }
    const QByteArray text = profile_->SaveToText();
    ChangeLog = DescribeChanges();
    TDataSet *ds = GetProfileDataSet();
    if (ds->State() == dsBrowse)
        ds->Edit();
    ds->FieldByName(QStringLiteral("DATA"))->SetAsBytes(text);
    // The text is only pending here: it becomes the stored text in AfterSaveHook once the save has
    // succeeded. After a failed save the next attempt thus still compares with the old state.
    pendingText_ = text;
}

// Builds the log text by comparing the edited profile with a second one loaded from the stored
// text. It must run while StoredProfileText still answers with the old text.
QString TfrmRTEdit::DescribeChanges()
{
    std::unique_ptr<TRTProfile> edited = std::move(profile_);
    std::unique_ptr<TRTProfile> stored;
    {
        // The edited profile is moved aside so that CreateProfile makes a new object instead of
        // overwriting the edits. The exchange back sits in a scope guard, because an exception in
        // the load would otherwise leave the form without the edited rights.
        const auto back = OnScopeExit([&] {
            stored = std::move(profile_);
            profile_ = std::move(edited);
        });
        CreateProfile();
        profile_->OnChange = nullptr;
    }
    const QString table = TDBCache::GetDataSetTableName(CurrentCache());
    QString log;
    // For these two tables the log starts with the name of the role or user. It is therefore not
    // empty even if no right has changed, and AfterSaveHook writes an entry in that case too.
    if (table.compare(QLatin1String("RT_ROLE"), Qt::CaseInsensitive) == 0) {
        TField *code = CurrentCache()->FindField(QStringLiteral("CODE"));
        log = QStringLiteral("RoleName = ") + (code ? code->AsString() : QString());
    } else if (table.compare(QLatin1String("RT_USER"), Qt::CaseInsensitive) == 0) {
        TField *user = CurrentCache()->FindField(TRTUserProfile::GetUserKeyField());
        log = QStringLiteral("UserName = ") +
              EditRequest->DBAccess()->GetUserDisplayName(user && !user->IsNull() ? user->AsInteger() : 0);
    }
    for (int pos = 0; pos < Schema()->Count(); ++pos) {
        IRTValuePtr before = stored->GetValueByIndex(pos), after = profile_->GetValueByIndex(pos);
        // The comparison uses the texts shown to the user, so a line reads like the caption, the
        // old text and the new one. A right that is null on either side is left out.
        if (before->IsNull() || after->IsNull())
            continue;
        TRTEdit *e = EditorFor(after->ValueClass());
        const QString was = e ? e->TextOf(before) : QString(), now = e ? e->TextOf(after) : QString();
        if (was != now)
            log += Format(QStringLiteral("\r\n%s: %s => %s"), Schema()->ItemAt(pos)->Caption(), was, now);
    }
    return log;
}

bool TfrmRTEdit::SaveRecord()
{
    try {
        return TDBEditForm::SaveRecord();
    } catch (...) {
        // The description belongs to the attempt that failed. It is dropped so that a later save
        // cannot log it.
        ChangeLog.clear();
        throw;
    }
}

// Runs after the save and does nothing if the base class did not mark the record as saved. It
// makes the written text the new stored state, then adds one row to the trace log from ChangeLog.
void TfrmRTEdit::AfterSaveHook()
{
    TDBEditForm::AfterSaveHook();
    if (!Saved)
        return;
    storedText_ = pendingText_;
    storedTextKnown_ = true;
    if (ChangeLog.isEmpty())
        return;
    TDBAccess *access = EditRequest->DBAccess();
    TDBCache *cache = CurrentCache();
    const QString table = TDBCache::GetDataSetTableName(cache);
    const QString keyField = KeyField();
    const int key = recordKey();
    const QString now = access->GetServerType() == 2 ? QStringLiteral("SYSDATE()") : QStringLiteral("GetDate()");
    QStringList sql;
    sql << QStringLiteral("insert into KRN_SYS_TRACE_LOG(TABLE_NAME, REC_ID, EXTERNAL_USER_ID,DATE_CHANGE, "
                          "ACTION,LOG,LOG_DATA, %1)")
               .arg(QStringLiteral("KRN_GUID"));
    // The select supplies the values in the order of the column list above, and its trailing comma
    // is continued by the next line, which fetches KRN_GUID from the saved record itself. The log
    // goes in as a memo parameter, because it contains free text with quotes and line breaks.
    sql << QStringLiteral("select %1, %2, %3, %4, 'UPDATE',:LOG,'',")
               .arg(SqlStr(table), QString::number(key), QString::number(access->UserID), now);
    sql << QStringLiteral("  (select %1 from %2 with(nolock) where %3 = %4)")
               .arg(QStringLiteral("KRN_GUID"), SqlName(table), SqlName(keyField), QString::number(key));
    // The log is cleared even if the statement fails, so it cannot be written a second time with
    // the next save.
    const auto clear = OnScopeExit([this] { ChangeLog.clear(); });
    TLightQuery q;
    q.SetAccess(access);
    q.SetSQL(sql.join(QStringLiteral("\r\n")));
    TParam *log = q.ParamByName(QStringLiteral("LOG"));
    log->DataType = ftMemo;
    log->SetValue(ChangeLog);
    q.ExecSQL();
}

// ---- overridden rights

void TfrmRTEdit::collectBranch(int Position, QList<int> &Positions) const
{
    // Collects the position itself first and then its descendants, depth first. The test for a
    // negative position ends the loop at once if the schema finds no child.
    Positions << Position;
    IRTItemPtr item = Schema()->ItemAt(Position);
    if (!item->HasChildren())
        return;
    IRTItemPtr first = Schema()->FirstChildItem(item->Name());
    IRTItemPtr last = Schema()->LastChildItem(item->Name());
    for (int pos = first->Position(); pos >= 0 && pos <= last->Position(); ++pos)
        collectBranch(pos, Positions);
}

void TfrmRTEdit::ShowOverriddenRights(bool WholeTree)
{
    if (!RTEditHooks().UsersRequest)
        RaiseDBKernelError(QStringLiteral("Not assigned event to make users request."));
    TDBAccess *access = EditRequest->DBAccess();
    // The result of the last call is released before the new cache is made. The cache stays with
    // the form after this method, since the view shown at the end may still read it.
    users_.reset();
    users_ = std::make_unique<TDBCache>();
    auto *request = new TDBRequest(users_.get());
    request->SetDBAccess(access);
    RTEditHooks().UsersRequest(request);
    // Every user of the role is examined, not a first packet of them.
    request->ParentPacketRecords = false;
    request->PacketRecords = -1;
    users_->Options = CacheOption(coAutoFields) | CacheOption(coAutoFormats) | CacheOption(coAutoDisplay);
    users_->SetRequest(request);
    // Whatever condition the hook has put into the request is replaced: the list covers the users
    // of the current role and no others. PrepareUsersRequest comes after this and can still add to
    // it.
    request->Where().Clear();
    TField *role = FieldByName(QStringLiteral("RT_ROLE_ID"));
    request->Where().Add()->SetText(QStringLiteral("RT_USER") + QStringLiteral(".") + QStringLiteral("RT_ROLE_ID") +
                                    QStringLiteral(" = ") + QString::number(role->AsInteger()));
    PrepareUsersRequest(request);
    for (int i = 0; i < request->Select().Count(); ++i) {
        TSelectItem *s = request->Select().GetItem(i);
        if (s->Origin().compare(QLatin1String("RT_USER"), Qt::CaseInsensitive) == 0 &&
            s->GetText().compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0)
            s->SetAlias(QStringLiteral("USR_") + QStringLiteral("DATA"));
    }
    users_->Open();
    if (users_->IsEmpty())
        RaiseDBKernelUserAbort(LC1->GetConst(6));

    QList<int> examined;
    if (WholeTree) {
        // The positions up to the last top-level item are the roots, and collectBranch adds what
        // lies below each. For a single branch the current tree node is the root.
        IRTItemPtr last = Schema()->LastChildItem(QString());
        for (int pos = 0; pos <= last->Position(); ++pos)
            collectBranch(pos, examined);
    } else if (QTreeWidgetItem *node = treeV->currentItem()) {
        collectBranch(PositionOf(node), examined);
    }

    CUser->Close();
    CUser->FieldDefs().Clear();
    // The result has the users' columns plus four of its own, and one row per user and overridden
    // right. A user with two such rights followed by one with a single right gives rows 1 to 3 in
    // ROW_ID.
    CUser->FieldDefs().Assign(users_->FieldDefs());
    CUser->FieldDefs().Add(QStringLiteral("RIGHT_ID"), ftString, 150);
    CUser->FieldDefs().Add(QStringLiteral("RIGHT_CAP"), ftString, 150);
    CUser->FieldDefs().Add(QStringLiteral("RIGHT_VAL"), ftString, 150);
    CUser->FieldDefs().Add(QStringLiteral("ROW_ID"), ftInteger);
    CUser->CreateDataSet();
    const QByteArray roleText = FieldByName(QStringLiteral("DATA"))->AsBytes();
    auto user = std::make_unique<TRTUserProfile>(QStringLiteral("RT_ROLE"));
    int row = 0;
    for (users_->First(); !users_->Eof(); users_->Next()) {
        user->SetId(users_->FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger());
        user->SetRoleId(users_->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger());
        // One profile object serves all users in turn. It is loaded with the user's text and the
        // role's text together, so that it can tell the user's own values from those of the role.
        user->LoadFromText(users_->FieldByName(QStringLiteral("USR_DATA"))->AsBytes(), roleText);
        for (int pos : std::as_const(examined)) {
            IRTValuePtr v = user->GetValueByIndex(pos);
            // Only own values count as overridden; what a user takes over from the role is
            // skipped.
            if (v->IsNull() || !v->IsOwn())
                continue;
            CUser->Append();
            for (int f = 0; f < users_->Fields().Count(); ++f) {
                TField *source = users_->Fields()[f];
                if (TField *target = CUser->FindField(source->FieldName()))
                    target->SetValue(source->Value());
            }
            IRTItemPtr item = Schema()->ItemAt(pos);
            CUser->FieldByName(QStringLiteral("RIGHT_ID"))->SetAsString(item->Name());
            TRTEdit *e = EditorFor(v->ValueClass());
            CUser->FieldByName(QStringLiteral("RIGHT_VAL"))->SetAsString(e ? e->TextOf(v) : QString());
            CUser->FieldByName(QStringLiteral("RIGHT_CAP"))->SetAsString(item->Caption());
            CUser->FieldByName(QStringLiteral("ROW_ID"))->SetAsInteger(++row);
            CUser->Post();
        }
    }
    if (CUser->IsEmpty())
        RaiseDBKernelUserAbort(LC1->GetConst(WholeTree ? 7 : 5));
    CUser->First();
    if (RTEditHooks().ShowOverriddenView)
        RTEditHooks().ShowOverriddenView(CUser, users_.get(), user.get());
}

// ---- search

QTreeWidgetItem *TfrmRTEdit::FindItem(QTreeWidgetItem *StartNode, const QString &Text, bool Down, bool SubString,
                                      bool IgnoreCase) const
{
    TRTSchema *schema = Schema();
    if (!schema || schema->Count() == 0)
        return nullptr;
    int pos = StartNode ? PositionOf(StartNode) : Down ? 0 : schema->Count() - 1;
    // The start node itself is excluded, so a repeated search moves on instead of finding the same
    // right again: from position 5 downwards it begins at 6. Without a start node it begins at the
    // end that suits the direction. There is no wrap-around.
    if (StartNode)
        pos += Down ? 1 : -1;
    const QString text = IgnoreCase ? Text.toUpper() : Text;
    for (; pos >= 0 && pos < schema->Count(); pos += Down ? 1 : -1) {
        const QString caption = IgnoreCase ? schema->ItemAt(pos)->Caption().toUpper() : schema->ItemAt(pos)->Caption();
        const bool match = SubString ? caption.contains(text)
                                     : caption.compare(text, Qt::CaseInsensitive) == 0;
        if (match)
            return NodeOf(pos);
    }
    return nullptr;
}

void TfrmRTEdit::SelectNode(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    // The ancestors are expanded first, as the tree cannot scroll to a node inside a collapsed
    // branch. Making the node current then runs the usual handler, which can refuse the move if
    // the edited value is invalid.
    for (QTreeWidgetItem *p = Node->parent(); p; p = p->parent())
        p->setExpanded(true);
    treeV->scrollToItem(Node);
    treeV->setCurrentItem(Node);
}

// The answer tells whether the right exists in the tree. It does not tell whether the selection
// moved, since an invalid value in the editor can hold it back.
bool TfrmRTEdit::GotoRight(const QString &Name)
{
    IRTItemPtr item = Schema() ? Schema()->FindItem(Name) : IRTItemPtr();
    QTreeWidgetItem *node = item ? NodeOf(item->Position()) : nullptr;
    SelectNode(node);
    return node != nullptr;
}

void TfrmRTEdit::acShowSearchExecute()
{
    if (!acShowSearch->isEnabled())
        return;
    // A new search does not continue from the node found last. The dialog gets the remaining
    // parameters, so the previous text and options are offered again, and returns the ones to keep
    // for the next search.
    SearchParams.StartNode = nullptr;
    SearchParams = TfrmRTSearch::Run(this, SearchParams);
}

void TfrmRTEdit::acFindNextExecute()
{
    if (!acFindNext->isEnabled() || SearchParams.Text.isEmpty())
        return;
    const quint8 o = SearchParams.Options;
    // The search goes on from the current node and not from the last match, so it follows the user
    // when another right was selected in between.
    QTreeWidgetItem *found = FindItem(treeV->currentItem(), SearchParams.Text, o & TRTSearchParams::soDown,
                                      o & TRTSearchParams::soSubString, o & TRTSearchParams::soIgnoreCase);
    if (found) {
        SelectNode(found);
        SearchParams.StartNode = found;
    } else {
        ShowWarningMessage(Format(LC1->GetConst(8), SearchParams.Text));
    }
}

void TfrmRTEdit::EnsureRoleSchema()
{
    // FindRightsSchema reports an absent schema by raising an error. That is the signal to
    // register the rights here, so the registration is not repeated for later forms.
    try {
        FindRightsSchema(QStringLiteral("RT_ROLE"));
    } catch (const ERTError &) {
        TRTMMedicine::RegisterDomainRights();
    }
}

// ------------------------------------------------------------- TfrmRTRole

TfrmRTRole::TfrmRTRole(QWidget *Owner) : TfrmRTEdit(Owner)
{
    TableName = QStringLiteral("RT_ROLE");
}

// Creates the profile on the first call and reloads the same object afterwards, which keeps the
// change handler attached to it. DescribeChanges relies on the creating path by calling this with
// an empty ProfileRef. The schema has to be registered before the profile is made, and a record
// without a key gets the id -1 for the load.
void TfrmRTRole::CreateProfile()
{
    std::unique_ptr<TRTProfile> &p = ProfileRef();
    if (!p) {
        EnsureRoleSchema();
        p = std::make_unique<TRTProfile>(QStringLiteral("RT_ROLE"));
    }
    TDBCache *c = CurrentCache();
    TField *key = c ? c->FindField(KeyField()) : nullptr;
    p->SetId(key && !key->IsNull() ? key->AsInteger() : -1);
    p->LoadFromText(StoredProfileText());
}

void InstallRightsEditors()
{
    RegisterFormClass<TfrmRTRole>();
    RegisterFormClass<TfrmRTSearch>();
    // An editor registered earlier for this table is kept, so a program can install its own before
    // this call.
    if (!IsTableEditorRegistered(QStringLiteral("RT_ROLE")))
        RegisterTableEditor(TfrmRTRole::ClassInfo(), QStringLiteral("RT_ROLE"));
    InstallUserRightsForms();
}
