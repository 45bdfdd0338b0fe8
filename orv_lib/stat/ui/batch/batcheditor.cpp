#include "orv_lib/stat/ui/batch/batcheditor.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/structure/newlink.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/header/statrestypes.h"
#include "orv_lib/stat/ui/descr/resdescr.h"
#include "orv_lib/stat/ui/list/statinfo.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/list/statopen.h"
#include "orv_lib/stat/ui/options/batchoptions.h"
#include "orv_lib/stat/ui/toolbutton.h"

#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace batcheditor_cpp {

QStringList texts()
{
    QStringList t(11);
    t[1] = QString::fromUtf8("Пакет запросов - %s");
    t[3] = QString::fromUtf8("Невозможно загрузить пакет %s: не определена структура данных.");
    t[4] = QString::fromUtf8("Имя запроса '%s' уже используется.");
    t[10] = QString::fromUtf8("Невозможно вставить локальный запрос в глобальный пакет.");
    QStringList lines;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!t[i].isEmpty())
            lines << QString::number(i) + QLatin1Char('=') + t[i];
    return lines;
}

// A text of the table with its "%s" replaced.
QString format(const QString &Text, const QString &Arg)
{
    QString s = Text;
    return s.replace(QStringLiteral("%s"), Arg);
}

constexpr int NodeRole = Qt::UserRole + 1;

// The right to edit resource descriptions; a rights store that cannot
// answer refuses.
bool canEditDescriptions()
{
    try {
        return CanEditDescriptionResource();
    } catch (const Exception &) {
        return false;
    }
}

// A resource description text: the type's description and the title in
// double quotes.
QString described(int ResType, const QString &Title)
{
    return GetResTypeDesc(ResType) + QStringLiteral(" \"") + Title + QLatin1Char('"');
}

} // namespace batcheditor_cpp

// ---------------------------------------------------------------- the tree view

TBatchTreeView::TBatchTreeView(QWidget *Parent) : QTreeWidget(Parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TBatchTreeView::drawBranches(QPainter *, const QRect &, const QModelIndex &) const
{
    // No buttons and no lines: the items never collapse.
}

void TBatchTreeView::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->source() == this && (!MayDrag || MayDrag()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TBatchTreeView::dragMoveEvent(QDragMoveEvent *Event)
{
    QTreeWidgetItem *target = itemAt(Event->position().toPoint());
    if (Event->source() == this && target && target != currentItem() && (!MayDrag || MayDrag())) {
        Event->acceptProposedAction();
        setDropTarget(indexFromItem(target));
    } else {
        Event->ignore();
        setDropTarget({});
    }
}

void TBatchTreeView::dragLeaveEvent(QDragLeaveEvent *Event)
{
    setDropTarget({});
    QTreeWidget::dragLeaveEvent(Event);
}

void TBatchTreeView::startDrag(Qt::DropActions Actions)
{
    QTreeWidget::startDrag(Actions);
    setDropTarget({});
}

QTreeWidgetItem *TBatchTreeView::DropTarget() const
{
    return dropTarget_.isValid() ? itemFromIndex(dropTarget_) : nullptr;
}

void TBatchTreeView::setDropTarget(const QModelIndex &Index)
{
    if (QModelIndex(dropTarget_) == Index)
        return;
    dropTarget_ = Index;
    viewport()->update();
}

void TBatchTreeView::paintEvent(QPaintEvent *Event)
{
    QTreeWidget::paintEvent(Event);
    if (!dropTarget_.isValid())
        return;
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(visualRect(dropTarget_).adjusted(1, 1, -1, -1));
}

void TBatchTreeView::dropEvent(QDropEvent *Event)
{
    setDropTarget({});
    QTreeWidgetItem *target = itemAt(Event->position().toPoint());
    // The view moves nothing itself: the editor moves the node.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    if (target && target != currentItem() && OnDropOn)
        OnDropOn(target, Event->modifiers().testFlag(Qt::ControlModifier));
}

// ---------------------------------------------------------------- the editor

TfrmBatchReportEditor::TfrmBatchReportEditor(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace batcheditor_cpp;
    setObjectName(QStringLiteral("frmBatchReportEditor"));
    setWindowTitle(QStringLiteral("Query Batch constructor"));
    resize(640, 460);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(texts());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setIconSize(QSize(16, 16));
    tbSave = AddStatToolButton(tbMain, "tbSave", QStringLiteral("Save report"), QStyle::SP_DialogSaveButton);
    tbRun = AddStatToolButton(tbMain, "tbRun", QString::fromUtf8("Загрузить пакет..."), QStyle::SP_MediaPlay);
    tbOptions = AddStatToolButton(tbMain, "tbOptions", QString::fromUtf8("Настройки"), QStyle::SP_FileDialogDetailedView);
    tbMain->addSeparator();
    tbClose = AddStatToolButton(tbMain, "tbClose", QString::fromUtf8("Закрыть"), QStyle::SP_DialogCloseButton);
    // The top row: the tool bar, and at its right the resource description
    // button.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(tbMain, 1);
    pResInfo = new QWidget(this);
    pResInfo->setObjectName(QStringLiteral("pResInfo"));
    auto *resLayout = new QHBoxLayout(pResInfo);
    resLayout->setContentsMargins(2, 2, 2, 2);
    sbResDescription = new QToolButton(pResInfo);
    sbResDescription->setObjectName(QStringLiteral("sbResDescription"));
    sbResDescription->setAutoRaise(true);
    sbResDescription->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    sbResDescription->setIconSize(QSize(16, 16));
    resLayout->addWidget(sbResDescription);
    pResInfo->hide();
    top->addWidget(pResInfo);
    layout->addLayout(top);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    auto *treePanel = new QWidget(this);
    treePanel->setObjectName(QStringLiteral("pTree"));
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    treeLayout->setSpacing(2);
    lTreeTitle = new QLabel(QString::fromUtf8("Структура пакета"), treePanel);
    lTreeTitle->setObjectName(QStringLiteral("pTreeTitle"));
    lTreeTitle->setFrameShape(QFrame::Panel);
    lTreeTitle->setFrameShadow(QFrame::Raised);
    treeLayout->addWidget(lTreeTitle);
    BatchToolBar = new QToolBar(treePanel);
    BatchToolBar->setObjectName(QStringLiteral("BatchToolBar"));
    BatchToolBar->setIconSize(QSize(16, 16));
    tbAddReport = AddStatToolButton(BatchToolBar, "tbAddReport", QString::fromUtf8("Добавить запрос"), QStyle::SP_FileIcon);
    tbOpenLink = AddStatToolButton(BatchToolBar, "tbOpenLink", QString::fromUtf8("Параметры встраивания запроса"),
                        QStyle::SP_FileLinkIcon);
    tbReportInfo = AddStatToolButton(BatchToolBar, "tbReportInfo", QString::fromUtf8("Информация о запросе"),
                          QStyle::SP_FileDialogInfoView);
    tbEditReport = AddStatToolButton(BatchToolBar, "tbEditReport", QString::fromUtf8("Modifier la requête"),
                          QStyle::SP_FileDialogContentsView);
    tbMoveUp = AddStatToolButton(BatchToolBar, "tbMoveUp", QString(), QStyle::SP_ArrowUp);
    tbMoveDown = AddStatToolButton(BatchToolBar, "tbMoveDown", QString(), QStyle::SP_ArrowDown);
    tbDeleteReport = AddStatToolButton(BatchToolBar, "tbDeleteReport", QString::fromUtf8("Удалить запрос"), QStyle::SP_TrashIcon);
    treeLayout->addWidget(BatchToolBar);
    TV = new TBatchTreeView(treePanel);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setIndentation(27);
    TV->setRootIsDecorated(false);
    TV->setItemsExpandable(false);
    TV->setExpandsOnDoubleClick(false);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV->setContextMenuPolicy(Qt::CustomContextMenu);
    treeLayout->addWidget(TV, 1);
    body->addWidget(treePanel, 1);
    pParams = new QWidget(this);
    pParams->setObjectName(QStringLiteral("pParams"));
    pParams->setToolTip(QString::fromUtf8("Параметры управления"));
    pParams->hide();
    body->addWidget(pParams);
    layout->addLayout(body, 1);

    mTree = new QMenu(this);
    mTree->setObjectName(QStringLiteral("mTree"));
    auto item = [this](const char *name, const QString &caption, const QKeySequence &key) {
        QAction *a = mTree->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    pmAddReport = item("pmAddReport", QString::fromUtf8("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    pmOpenLink = item("pmOpenLink", QString::fromUtf8("Параметры встраивания"), QKeySequence(Qt::CTRL | Qt::Key_P));
    pmReportInfo = item("pmReportInfo", QString::fromUtf8("Информация"), QKeySequence(Qt::CTRL | Qt::Key_I));
    pmEditReport = item("pmEditReport", QString::fromUtf8("Редактировать запрос"),
                        QKeySequence(Qt::CTRL | Qt::Key_Return));
    pmEditReportOrder = item("pmEditReportOrder", QString::fromUtf8("Задать сортировку"),
                             QKeySequence(Qt::CTRL | Qt::Key_O));
    pmRenameItem = item("pmRenameItem", QString::fromUtf8("Переименовать"), QKeySequence(Qt::Key_F2));
    pmDeleteReport = item("pmDeleteReport", QString::fromUtf8("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    miStResDescription = item("miStResDescription", QString(), QKeySequence());
    miStResDescription->setVisible(false);

    ChooseReport = [this](bool sharedOnly, std::unique_ptr<TStatReport> &report) {
        return ChooseStatReport(access_, server_, sharedOnly, 2, report);
    };
    OpenLinkDialog = [](TBatchReportNode *node) { node->EditParentLink(); };
    OpenOrderDialog = [](TBatchReportNode *node) { node->EditResultOrder(); };
    ResourceAccess = [](int kind, const QString &name) { return ConfirmResourceAccess(kind, name); };
    ReportInfoDialog = [this](TStatReport &report) {
        return EditStatReportProperties(QStringLiteral("TfStatInfo"), report, 3, this);
    };
    // All model rights.
    EditReport = [this](TStatReport &report) { OpenStatReport(access_, server_, {}, {}, nullptr, 3, -1, true, report); };
    ResourceDescriptionsEnabled = [this] {
        if (!batch_ || !access_)
            return false;
        const TfStatQuery *holder = batch_->GetQuery();
        return access_->ResourceModeEnabled() && holder->IsShared() && !holder->SavingCopy &&
               batcheditor_cpp::canEditDescriptions();
    };

    auto click = [this](QToolButton *b, void (TfrmBatchReportEditor::*handler)()) {
        connect(b, &QToolButton::clicked, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    auto trigger = [this](QAction *a, void (TfrmBatchReportEditor::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    click(tbSave, &TfrmBatchReportEditor::tbSaveClick);
    click(tbRun, &TfrmBatchReportEditor::tbRunClick);
    connect(tbClose, &QToolButton::clicked, this, &QWidget::close);
    click(tbOptions, &TfrmBatchReportEditor::tbOptionsClick);
    click(tbReportInfo, &TfrmBatchReportEditor::tbReportInfoClick);
    click(tbEditReport, &TfrmBatchReportEditor::tbEditReportClick);
    click(sbResDescription, &TfrmBatchReportEditor::sbResDescriptionClick);
    click(tbAddReport, &TfrmBatchReportEditor::tbAddReportClick);
    click(tbOpenLink, &TfrmBatchReportEditor::tbOpenLinkClick);
    click(tbMoveUp, &TfrmBatchReportEditor::tbMoveUpClick);
    click(tbMoveDown, &TfrmBatchReportEditor::tbMoveDownClick);
    click(tbDeleteReport, &TfrmBatchReportEditor::tbDeleteReportClick);
    trigger(pmAddReport, &TfrmBatchReportEditor::tbAddReportClick);
    trigger(pmOpenLink, &TfrmBatchReportEditor::tbOpenLinkClick);
    trigger(pmEditReportOrder, &TfrmBatchReportEditor::pmEditReportOrderClick);
    trigger(pmReportInfo, &TfrmBatchReportEditor::tbReportInfoClick);
    trigger(pmEditReport, &TfrmBatchReportEditor::tbEditReportClick);
    trigger(miStResDescription, &TfrmBatchReportEditor::miStResDescriptionClick);
    trigger(pmDeleteReport, &TfrmBatchReportEditor::tbDeleteReportClick);
    connect(pmRenameItem, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *i = TV->currentItem(); i && pmRenameItem->isEnabled())
            TV->editItem(i);
    });
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([this] { tbOpenLinkClick(); }); });
    connect(TV, &QTreeWidget::currentItemChanged, this, [this] {
        if (!rebuilding_)
            UpdateButtons();
    });
    // Items never collapse.
    connect(TV, &QTreeWidget::itemCollapsed, TV, [this](QTreeWidgetItem *i) { TV->expandItem(i); });
    connect(TV, &QTreeWidget::itemChanged, this, &TfrmBatchReportEditor::itemChanged);
    connect(TV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mTree->popup(TV->viewport()->mapToGlobal(p)); });
    TV->OnDropOn = [this](QTreeWidgetItem *target, bool ctrl) {
        guarded([&] { DropOn(NodeOf(target), ctrl); });
    };
    TV->MayDrag = [this] { return !readOnly_; };
    UpdateButtons();
}

TfrmBatchReportEditor::~TfrmBatchReportEditor()
{
    RemoveFromReportsList(this);
    // The items go before the nodes they show.
    TV->clear();
    delete batch_;
}

void TfrmBatchReportEditor::guarded(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

// ---------------------------------------------------------------- opening

void TfrmBatchReportEditor::OpenBatch(const QString &FileName, TDBAccess *Access, quint8 ModelRights, bool RunOnly,
                                      TReportServer *Server)
{
    TV->clear();
    delete batch_;
    batch_ = new TBatchReport(nullptr);
    batch_->DBAccess = Access;
    batch_->ReportServer = Server;
    access_ = Access;
    server_ = Server;
    runOnly_ = RunOnly;
    TfStatQuery *holder = batch_->GetQuery();
    TBatchReport *batch = batch_;
    holder->OnLoadDefinition = [batch](TIniFileFake &ini) { batch->LoadFromIni(ini); };
    holder->OnSaveDefinition = [batch](TIniFileFake &ini) { batch->SaveToIni(ini); };
    holder->Headless = RunOnly;
    holder->SetDBAccess(Access);
    fileName_ = FileName;
    holder->LoadDefinition(FileName);
    holder->GetStatReport()->RunOptions.ModelRights = ModelRights;
    setWindowTitle(batcheditor_cpp::format(LC1->GetConst(1), holder->GetStatReport()->Title));
    rebuildTree(nullptr);
}

void TfrmBatchReportEditor::RunBatch(const TBatchOpenParams *Open)
{
    if (!batch_ || batch_->NodeCount() == 0)
        RaiseDBKernelError(batcheditor_cpp::format(LC1->GetConst(3), fileName_));
    batch_->Run(Open);
}

void TfrmBatchReportEditor::tbRunClick()
{
    tbMain->setFocus();
    RunBatch(nullptr);
}

QString TfrmBatchReportEditor::GetNodeNumber(QTreeWidgetItem *Item) const
{
    const TBatchReportNode *n = NodeOf(Item);
    return n ? n->TreeKey() : QString();
}

void TfrmBatchReportEditor::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    if (!shown_) {
        shown_ = true;
        if (batch_ && !ResourceAccess(3, ExtractFileName(fileName_))) {
            readOnly_ = true;
            batch_->GetQuery()->ReadOnly = true;
        }
    }
    UpdateResInfo();
    UpdateButtons();
}

void TfrmBatchReportEditor::closeEvent(QCloseEvent *Event)
{
    if (!CloseQuery()) {
        Event->ignore();
        return;
    }
    TorvCustomForm::closeEvent(Event);
    if (!Event->isAccepted())
        return;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // A closed editor is freed (its open-reports item goes with it).
    deleteLater();
}

bool TfrmBatchReportEditor::CloseQuery()
{
    if (!batch_ || readOnly_ || runOnly_)
        return true;
    TfStatQuery *holder = batch_->GetQuery();
    if (!holder->IsModified())
        return true;
    const int answer = OrvMessageDlgBtns(holder->LC1->GetConst(32), mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
    if (answer == MsgDlgBtnModalResult(mbNo))
        return true;
    if (answer != MsgDlgBtnModalResult(mbYes))
        return false;
    try {
        return save();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
}

void TfrmBatchReportEditor::ShowEditor()
{
    show();
    raise();
    activateWindow();
}

void TfrmBatchReportEditor::HideEditor() { hide(); }

// ---------------------------------------------------------------- the tree

void TfrmBatchReportEditor::addItems(QTreeWidgetItem *Parent, TBatchReportNode *Node)
{
    auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(TV);
    item->setText(0, Node->Caption());
    item->setData(0, batcheditor_cpp::NodeRole, QVariant::fromValue(quintptr(Node)));
    // Node 0 carries the batch's filters: an image of its own.
    const bool first = !Parent && TV->topLevelItemCount() == 1;
    item->setIcon(0, style()->standardIcon(first ? QStyle::SP_DirHomeIcon : QStyle::SP_FileIcon));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    for (int i = 0; i < Node->GetChildCount(); ++i)
        addItems(item, Node->GetChild(i));
}

void TfrmBatchReportEditor::rebuildTree(TBatchReportNode *Select)
{
    rebuilding_ = true;
    TV->clear();
    if (batch_)
        for (int i = 0; i < batch_->RootCount(); ++i)
            addItems(nullptr, batch_->GetRoot(i));
    TV->expandAll();
    if (QTreeWidgetItem *i = ItemOf(Select))
        TV->setCurrentItem(i);
    else
        TV->setCurrentItem(nullptr);
    rebuilding_ = false;
    UpdateButtons();
}

TBatchReportNode *TfrmBatchReportEditor::NodeOf(const QTreeWidgetItem *Item) const
{
    return Item ? reinterpret_cast<TBatchReportNode *>(Item->data(0, batcheditor_cpp::NodeRole).value<quintptr>())
                : nullptr;
}

QTreeWidgetItem *TfrmBatchReportEditor::ItemOf(const TBatchReportNode *Node) const
{
    if (!Node)
        return nullptr;
    for (QTreeWidgetItemIterator it(TV); *it; ++it)
        if (NodeOf(*it) == Node)
            return *it;
    return nullptr;
}

TBatchReportNode *TfrmBatchReportEditor::SelectedNode() const { return NodeOf(TV->currentItem()); }

void TfrmBatchReportEditor::SelectNode(TBatchReportNode *Node)
{
    if (QTreeWidgetItem *i = ItemOf(Node))
        TV->setCurrentItem(i);
    UpdateButtons();
}

void TfrmBatchReportEditor::UpdateButtons()
{
    TBatchReportNode *n = SelectedNode();
    const bool selected = n != nullptr;
    const int last = batch_ ? batch_->NodeCount() - 1 : -1;
    tbEditReport->setEnabled(selected);
    tbDeleteReport->setEnabled(selected && !readOnly_);
    tbReportInfo->setEnabled(selected);
    pmRenameItem->setEnabled(selected && !readOnly_);
    pmEditReportOrder->setEnabled(selected);
    tbOpenLink->setEnabled(selected && n->GetLevel() >= 1);
    tbAddReport->setEnabled(!readOnly_ && batch_);
    tbMoveUp->setEnabled(!readOnly_ && selected && n->GetAbsoluteIndex() > 0);
    tbMoveDown->setEnabled(!readOnly_ && selected && n->GetAbsoluteIndex() < last);
    tbSave->setEnabled(!readOnly_ && batch_);
    pmAddReport->setEnabled(tbAddReport->isEnabled());
    pmOpenLink->setEnabled(tbOpenLink->isEnabled());
    pmReportInfo->setEnabled(tbReportInfo->isEnabled());
    pmEditReport->setEnabled(tbEditReport->isEnabled());
    pmDeleteReport->setEnabled(tbDeleteReport->isEnabled());
}

// ---------------------------------------------------------------- the commands

void TfrmBatchReportEditor::tbSaveClick()
{
    if (readOnly_ || !batch_)
        return;
    tbMain->setFocus();
    save();
}

bool TfrmBatchReportEditor::save()
{
    TfStatQuery *holder = batch_->GetQuery();
    if (!holder->SaveDefinition(GetFullFileName(*holder->GetStatReport())))
        return false;
    // What is saved is no longer a change to ask about.
    holder->RenewSnapshot();
    return true;
}

void TfrmBatchReportEditor::tbOptionsClick()
{
    TfBatchOptions options(this);
    options.SetBatch(batch_);
    options.exec();
}

void TfrmBatchReportEditor::tbReportInfoClick()
{
    TBatchReportNode *n = SelectedNode();
    if (!n)
        return;
    std::unique_ptr<TStatReport> report = LoadStatReportFile(access_, n->FullFileName());
    const QString before = report->Title;
    if (!ReportInfoDialog(*report))
        return;
    const QString title = report->Title;
    if (readOnly_ || title.isEmpty() || title == before || n->Caption() != before)
        return;
    for (TBatchReportNode *other : batch_->Nodes())
        if (other != n && other->Caption().compare(title, Qt::CaseInsensitive) == 0)
            return;
    n->Rename(title);
    rebuildTree(n);
}

void TfrmBatchReportEditor::tbEditReportClick()
{
    TBatchReportNode *n = SelectedNode();
    if (!n)
        return;
    n->CloseData();
    std::unique_ptr<TStatReport> report = LoadStatReportFile(access_, n->FullFileName());
    EditReport(*report);
}

void TfrmBatchReportEditor::UpdateResInfo()
{
    const bool on = ResourceDescriptionsEnabled && ResourceDescriptionsEnabled();
    pResInfo->setVisible(on);
    miStResDescription->setVisible(on);
    if (!on)
        return;
    const QString caption = GetResDescriptionCaption(-1) + QStringLiteral(" \"");
    sbResDescription->setToolTip(caption + GetResTypeDesc(rtBatchReport) + QStringLiteral("\"..."));
    miStResDescription->setText(caption + GetResTypeDesc(rtBatchItem) + QStringLiteral("\"..."));
}

void TfrmBatchReportEditor::sbResDescriptionClick()
{
    if (!batch_)
        return;
    using batcheditor_cpp::described;
    const TStatDescriptionEditorMaker &maker = GetStatDescriptionEditorMaker();
    std::unique_ptr<IStatDescriptionEditor> editor = maker ? maker() : nullptr;
    if (!editor)
        throw Exception(QStringLiteral("The resource description editor is not available."));
    const QString dash = QStringLiteral(" - ");
    const QString batchKey = QLatin1Char('[') + ExtractFileName(fileName_).toUpper() + QLatin1Char(']');
    const QString batchText = described(rtBatchReport, batch_->GetStatReport()->Title);
    editor->AddEntry(batchKey, batchText, batchKey + dash + batchText);
    for (TBatchReportNode *n : batch_->Nodes()) {
        const QString key = n->ReportFileName();
        const QString text = described(GetStatReportResType(*n->Header()), n->Caption());
        editor->AddEntry(key, text, key + dash + text);
    }
    editor->Execute(rtBatchReport, ExtractFileName(fileName_));
}

void TfrmBatchReportEditor::miStResDescriptionClick()
{
    TBatchReportNode *n = SelectedNode();
    if (!n)
        return;
    std::unique_ptr<TStatReport> report = LoadStatReportFile(access_, n->FullFileName());
    // The select fields of the item's definition.
    const auto holder = std::make_unique<TfStatQuery>();
    holder->Headless = true;
    holder->SetDBAccess(access_);
    holder->LoadDefinition(n->FullFileName());
    EditStatReportDescription(*report, access_, holder->TSelect);
}

void TfrmBatchReportEditor::tbAddReportClick()
{
    if (readOnly_ || !batch_)
        return;
    const TStatReport *own = batch_->GetStatReport();
    std::unique_ptr<TStatReport> chosen;
    if (!ChooseReport(own->Shared, chosen) || !chosen)
        return;
    if (own->Shared && !chosen->Shared)
        RaiseDBKernelError(LC1->GetConst(10));
    TBatchReportNode *node = batch_->AddNode(SelectedNode());
    const QString caption = batch_->UniqueCaption(chosen->Title);
    node->LoadReportHeader(own->Name, chosen->Name, chosen->Kind, chosen->Locked, chosen->Shared, chosen->GroupID,
                           caption);
    node->ItemId = ++batch_->LastItemID;
    rebuildTree(node);
    OpenLinkDialog(node);
    TV->expandAll();
}

void TfrmBatchReportEditor::tbDeleteReportClick()
{
    TBatchReportNode *n = SelectedNode();
    if (readOnly_ || !n)
        return;
    // The selection goes to the previous sibling, else the next, else the
    // parent.
    TBatchReportNode *parent = n->GetParentNode();
    const int index = n->SiblingIndex();
    auto sibling = [&](int i) -> TBatchReportNode * {
        if (i < 0)
            return nullptr;
        return parent ? parent->GetChild(i) : (i < batch_->RootCount() ? batch_->GetRoot(i) : nullptr);
    };
    TBatchReportNode *next = sibling(index - 1);
    if (!next)
        next = sibling(index + 1);
    if (!next)
        next = parent;
    TV->clear();
    batch_->DeleteNode(n);
    rebuildTree(next);
}

void TfrmBatchReportEditor::tbOpenLinkClick()
{
    if (TBatchReportNode *n = SelectedNode(); n && tbOpenLink->isEnabled())
        OpenLinkDialog(n);
}

void TfrmBatchReportEditor::pmEditReportOrderClick()
{
    if (TBatchReportNode *n = SelectedNode())
        OpenOrderDialog(n);
}

void TfrmBatchReportEditor::afterMove(TBatchReportNode *Moved, const QList<TBatchReportNode *> &LinkNodes)
{
    rebuildTree(Moved);
    for (TBatchReportNode *n : LinkNodes) {
        SelectNode(n);
        OpenLinkDialog(n);
    }
    TV->expandAll();
    UpdateButtons();
}

void TfrmBatchReportEditor::tbMoveUpClick()
{
    TBatchReportNode *n = SelectedNode();
    if (readOnly_ || !n)
        return;
    afterMove(n, batch_->MoveNodeUp(n));
}

void TfrmBatchReportEditor::tbMoveDownClick()
{
    TBatchReportNode *n = SelectedNode();
    if (readOnly_ || !n)
        return;
    afterMove(n, batch_->MoveNodeDown(n));
}

void TfrmBatchReportEditor::DropOn(TBatchReportNode *Target, bool Ctrl)
{
    TBatchReportNode *n = SelectedNode();
    if (readOnly_ || !n || !Target || Target == n)
        return;
    afterMove(n, batch_->MoveNode(n, Target, Ctrl));
}

bool TfrmBatchReportEditor::TVEdited(QTreeWidgetItem *Item, const QString &Text)
{
    TBatchReportNode *n = NodeOf(Item);
    if (!n)
        return false;
    auto restore = [&] {
        rebuilding_ = true;
        Item->setText(0, n->Caption());
        rebuilding_ = false;
    };
    if (readOnly_ || Text.isEmpty()) {
        restore();
        return false;
    }
    for (TBatchReportNode *other : batch_->Nodes())
        if (other != n && other->Caption().compare(Text, Qt::CaseInsensitive) == 0) {
            restore();
            RaiseDBKernelUserAbort(batcheditor_cpp::format(LC1->GetConst(4), Text));
        }
    n->Rename(Text);
    restore();
    return true;
}

void TfrmBatchReportEditor::itemChanged(QTreeWidgetItem *Item, int Column)
{
    if (rebuilding_ || Column != 0)
        return;
    const QString text = Item->text(0);
    if (NodeOf(Item) && text == NodeOf(Item)->Caption())
        return;
    guarded([&] { TVEdited(Item, text); });
}
