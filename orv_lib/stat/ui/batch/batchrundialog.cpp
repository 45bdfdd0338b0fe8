#include "orv_lib/stat/ui/batch/batchrundialog.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutlists.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/batch/batchrun.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/ui/batch/batchnodeprops.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/params/statprmbatch.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/stat/results/resulttables.h"
#include "orv_lib/stat/ui/batch/batchdialogs.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/dbkernel/base/environment.h"

#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QDir>
#include <algorithm>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace batchrundialog_cpp {

const QString ModelsSection = QStringLiteral("Batch Report Models");
const QString FileNamesSection = QStringLiteral("DBF_FILE_NAMES");

QToolButton *button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    return b;
}

TBatchReportNode *nodeOf(const QTreeWidgetItem *Item)
{
    return Item ? reinterpret_cast<TBatchReportNode *>(Item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// The template questions.
QString templateText(int Index)
{
    switch (Index) {
    case 58:
        return QStringLiteral("Сохранить изменения в шаблоне?");
    case 59:
        return QStringLiteral("Загрузить шаблон, генерируемый автоматически?");
    case 60:
        return QStringLiteral("Удалить шаблон и использовать генерируемый автоматически? ");
    default:
        return QStringLiteral("Восстановить сохраненный ранее вид шаблона?");
    }
}

// The node's model as the batch's result model names it.
QString modelName(const TModelInfo &Model) { return Model.GetKey(); }

} // namespace batchrundialog_cpp

TBatchRunDialog::TBatchRunDialog(QWidget *Owner) : TRPropForm(Owner)
{
    using namespace batchrundialog_cpp;
    setObjectName(QStringLiteral("BatchRunDialog"));
    // The batch owns its run dialog.
    FreeOnClose = false;
    MyLC = new TLC(this);
    MyLC->SetName(QStringLiteral("MyLC"));
    MyLC->SetConsts(QStringList{QStringLiteral("1=Пакеты запросов"),
                                QStringLiteral("2=Результат сохранен в папку %s.")});

    // The batch tree at the left of the presentation page.
    pBatchTree = new QFrame(tsPresentation);
    pBatchTree->setObjectName(QStringLiteral("pBatchTree"));
    auto *treeLayout = new QVBoxLayout(pBatchTree);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    lBatchTree = new QLabel(QStringLiteral("Запросы"), pBatchTree);
    lBatchTree->setObjectName(QStringLiteral("lBatchTree"));
    treeLayout->addWidget(lBatchTree);
    tbrBatchButtons = new QToolBar(pBatchTree);
    tbrBatchButtons->setObjectName(QStringLiteral("tbrBatchButtons"));
    tbBatchRepInfo = button(pBatchTree, "tbBatchRepInfo", QStringLiteral("Page"), QStringLiteral("Printing settings"));
    tbViewCustomModel = button(pBatchTree, "tbViewCustomModel", QStringLiteral("Template"),
                               QStringLiteral("Template view mode"));
    tbViewCustomModel->setCheckable(true);
    tbRegenerateDefaultModel = button(pBatchTree, "tbRegenerateDefaultModel", QStringLiteral("Regenerate"),
                                      QStringLiteral("Cancel changes/Regenerate template"));
    PopupMenu1 = new QMenu(tbRegenerateDefaultModel);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    pmGenAll = PopupMenu1->addAction(QStringLiteral("Полностью"));
    pmGenAll->setObjectName(QStringLiteral("pmGenAll"));
    pmGenDetail = PopupMenu1->addAction(QStringLiteral("Только детали"));
    pmGenDetail->setObjectName(QStringLiteral("pmGenDetail"));
    tbRegenerateDefaultModel->setMenu(PopupMenu1);
    tbRegenerateDefaultModel->setPopupMode(QToolButton::MenuButtonPopup);
    tbDeleteCustomModel = button(pBatchTree, "tbDeleteCustomModel", QStringLiteral("Delete"),
                                 QStringLiteral("Delete template"));
    tbSaveCustomModelChanges = button(pBatchTree, "tbSaveCustomModelChanges", QStringLiteral("Save"),
                                      QStringLiteral("Save template changes"));
    tbBatchNodeRepInfo = button(pBatchTree, "tbBatchNodeRepInfo", QStringLiteral("Node"),
                                QStringLiteral("Report node generation settings"));
    // Pictures with the hints as tool tips, so that the six buttons fit
    // beside each other above the tree (a button whose picture the style
    // lacks shows its text).
    const std::pair<QToolButton *, QStyle::StandardPixmap> pictures[] = {
        {tbBatchRepInfo, QStyle::SP_FileDialogDetailedView},
        {tbViewCustomModel, QStyle::SP_FileDialogContentsView},
        {tbRegenerateDefaultModel, QStyle::SP_BrowserReload},
        {tbDeleteCustomModel, QStyle::SP_TrashIcon},
        {tbSaveCustomModelChanges, QStyle::SP_DialogSaveButton},
        {tbBatchNodeRepInfo, QStyle::SP_FileDialogInfoView},
    };
    for (const auto &[b, picture] : pictures) {
        b->setIcon(style()->standardIcon(picture, nullptr, b));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        tbrBatchButtons->addWidget(b)->setObjectName(b->objectName());
    }
    treeLayout->addWidget(tbrBatchButtons);
    BatchTree = new QTreeWidget(pBatchTree);
    BatchTree->setObjectName(QStringLiteral("BatchTree"));
    BatchTree->setHeaderHidden(true);
    BatchTree->setRootIsDecorated(false);
    BatchTree->setItemsExpandable(false);
    // No expand buttons: the tree is always open.
    BatchTree->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    BatchTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BatchTree->setContextMenuPolicy(Qt::PreventContextMenu);
    treeLayout->addWidget(BatchTree, 1);
    pBatchTree->setMinimumWidth(std::max(180, tbrBatchButtons->sizeHint().width() + 4));
    if (auto *page = qobject_cast<QVBoxLayout *>(tsPresentation->layout())) {
        // The tree beside the presentation's tool bar and lists.
        auto *row = new QSplitter(Qt::Horizontal, tsPresentation);
        row->setObjectName(QStringLiteral("spBatchTree"));
        pcPresentation = new QStackedWidget(row);
        pcPresentation->setObjectName(QStringLiteral("pcPresentation"));
        tsModel = new QWidget(pcPresentation);
        tsModel->setObjectName(QStringLiteral("tsModel"));
        auto *rightLayout = new QVBoxLayout(tsModel);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        while (page->count() > 0) {
            QLayoutItem *item = page->takeAt(0);
            if (QWidget *w = item->widget())
                rightLayout->addWidget(w, w == pRresentation ? 1 : 0);
            delete item;
        }
        tchBandsView = new QWidget(pcPresentation);
        tchBandsView->setObjectName(QStringLiteral("tchBandsView"));
        auto *bands = new QHBoxLayout(tchBandsView);
        bands->setContentsMargins(0, 0, 0, 0);
        F1CustomModel = new TF1BookView(tchBandsView);
        F1CustomModel->setObjectName(QStringLiteral("F1CustomModel"));
        F1CustomModel->hide();
        bands->addWidget(F1CustomModel, 1);
        lbNodeAvailableFieldList = new QListWidget(tchBandsView);
        lbNodeAvailableFieldList->setObjectName(QStringLiteral("lbNodeAvailableFieldList"));
        lbNodeAvailableFieldList->setMaximumWidth(220);
        bands->addWidget(lbNodeAvailableFieldList);
        pcPresentation->addWidget(tsModel);
        pcPresentation->addWidget(tchBandsView);
        row->addWidget(pBatchTree);
        row->addWidget(pcPresentation);
        row->setStretchFactor(1, 1);
        page->addWidget(row, 1);
    }

    // The batch's own model buttons in the report tool bar.
    tbRenameBatch = button(ToolBar1, "tbRenameBatch", QStringLiteral("Rename"), QStringLiteral("Change name of model"));
    tbSaveBatchAs = button(ToolBar1, "tbSaveBatchAs", QStringLiteral("Save as"), QStringLiteral("Save as..."));
    tbDelBatchMod = button(ToolBar1, "tbDelBatchMod", QStringLiteral("Delete"), QStringLiteral("Delete model"));

    connect(BatchTree, &QTreeWidget::currentItemChanged, this, [this] { BatchTreeChange(); });
    connect(lbNodeAvailableFieldList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *Item) { lbNodeAvailableFieldListDblClick(Item); });
    connect(BatchTree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *Item) { Item->setExpanded(true); });
    connect(tbBatchRepInfo, &QToolButton::clicked, this, [this] { tbBatchRepInfoClick(); });
    connect(tbViewCustomModel, &QToolButton::clicked, this, [this] { tbViewCustomModelClick(); });
    connect(tbRegenerateDefaultModel, &QToolButton::clicked, this, [this] { tbRegenerateDefaultModelClick(false); });
    connect(pmGenAll, &QAction::triggered, this, [this] { tbRegenerateDefaultModelClick(false); });
    connect(pmGenDetail, &QAction::triggered, this, [this] { tbRegenerateDefaultModelClick(true); });
    connect(tbDeleteCustomModel, &QToolButton::clicked, this, [this] { tbDeleteCustomModelClick(); });
    connect(tbSaveCustomModelChanges, &QToolButton::clicked, this, [this] { tbSaveCustomModelChangesClick(); });
    connect(tbBatchNodeRepInfo, &QToolButton::clicked, this, [this] { tbBatchNodeRepInfoClick(); });
    connect(tbRenameBatch, &QToolButton::clicked, this, [this] { RenameModel(tbRenameBatch); });
    connect(tbSaveBatchAs, &QToolButton::clicked, this, [this] { SaveModelAs(tbSaveBatchAs); });
    connect(tbDelBatchMod, &QToolButton::clicked, this, [this] { DeleteModel(tbDelBatchMod); });
}

TBatchRunDialog::~TBatchRunDialog()
{
    // The tree's items go with it: no tree change reaches a dialog half gone.
    BatchTree->blockSignals(true);
    SetSource(RSrc);
    freeNodeModels();
    // A dialog freed without closing lets the nodes go too (when the batch
    // frees its dialog, its nodes are gone already and none is listed).
    releaseNodes();
}

void TBatchRunDialog::FormCreate()
{
    TRPropForm::FormCreate();
    RSrc->OnAfterLoadSettings = [this](TIniFileFake *File) {
        if (File)
            ReadBatchModels(*File);
    };
    RSrc->OnAfterSaveSettings = [this](TIniFileFake *File) {
        if (File)
            WriteBatchModels(*File);
    };
}

// ------------------------------------------------------------ binding

void TBatchRunDialog::SetBatch(TStatReport *Header, TfStatPrm *ParamForm, TBatchReport *Batch)
{
    releaseNodes();
    batch_ = Batch;
    const QString total = LC1->GetConst(44);
    for (TBatchReportNode *node : Batch->Nodes()) {
        TBatchRptSource &source = node->Source();
        source.NumericPictures = RSrc->NumericPictures;
        source.DateTimePictures = RSrc->DateTimePictures;
        source.OnGroupDelete = RSrc->OnGroupDelete;
        auto gen = std::make_unique<TRptGen>();
        gen->CopyFunctionHandlers(*RGen);
        gen->SetServer(RGen->Server());
        source.SetGenerator(gen.get());
        nodeGens_[node] = std::move(gen);
        TRptSubTotalList &global = source.GenerationInfo().GlobalSubTotals;
        if (global.Text == QLatin1String("TOTAL GENERAL"))
            global.Text = total;
    }
    {
        const QSignalBlocker block(BatchTree);
        shownItem_ = nullptr;
        BatchTree->clear();
        for (int i = 0; i < Batch->RootCount(); ++i)
            addItem(Batch->GetRoot(i), nullptr);
        BatchTree->expandAll();
    }
    SetReport(Header, ParamForm, Batch);
    if (ParamForm)
        ParamSettingsFile = ParamForm->GetParamFormCfgFile();
    if (ParamForm && ParamForm->DataSet())
        SetSourceDataSet(ParamForm->DataSet());
    // The batch's model buttons right after the configuration button.
    const QList<QAction *> entries = ToolBar1->actions();
    QAction *next = nullptr;
    for (int i = 0; i + 1 < entries.size(); ++i)
        if (ToolBar1->widgetForAction(entries[i]) == tbConfig)
            next = entries[i + 1];
    for (QToolButton *b : {tbRenameBatch, tbSaveBatchAs, tbDelBatchMod})
        ToolBar1->insertWidget(next, b)->setObjectName(b->objectName());
    FixToolBarButtonOrder(ToolBar1);
    if (BatchTree->topLevelItemCount() > 0)
        BatchTree->setCurrentItem(BatchTree->topLevelItem(0));
    BatchTreeChange();
    UpdateBatchModelButtons();
}

void TBatchRunDialog::SetupForBatch(TBatchReport *Batch)
{
    TfStatPrm *form = nullptr;
    if (auto *own = dynamic_cast<TStatPrmBatchForm *>(Batch->ParamForm.get()))
        form = own->Form();
    SetBatch(Batch->GetStatReport(), form, Batch);
}

QObject *TBatchRunDialog::ParamsHost() { return sbUserParams; }

void TBatchRunDialog::HidePresentation()
{
    SetPageVisible(tsPresentation, false, false);
    SetActivePage(tsFilters);
}

void TBatchRunDialog::addItem(TBatchReportNode *Node, QTreeWidgetItem *Parent)
{
    auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(BatchTree);
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Node)));
    item->setText(0, TreeItemText(Node));
    // Node 0 carries the batch's filters: an image of its own, as in the
    // batch editor.
    const bool first = !Parent && BatchTree->topLevelItemCount() == 1;
    item->setIcon(0, style()->standardIcon(first ? QStyle::SP_DirHomeIcon : QStyle::SP_FileIcon));
    for (int i = 0; i < Node->GetChildCount(); ++i)
        addItem(Node->GetChild(i), item);
}

QTreeWidgetItem *TBatchRunDialog::itemOf(TBatchReportNode *Node) const
{
    for (QTreeWidgetItemIterator it(BatchTree); *it; ++it)
        if (batchrundialog_cpp::nodeOf(*it) == Node)
            return *it;
    return nullptr;
}

TBatchReportNode *TBatchRunDialog::SelectedNode() const
{
    return batchrundialog_cpp::nodeOf(BatchTree->currentItem());
}

TModelList *TBatchRunDialog::NodeModels(TBatchReportNode *Node)
{
    if (!Node || !Node->Header())
        return nullptr;
    auto &list = nodeModels_[Node];
    if (!list)
        list = CreateModelList(&Node->Source(), Node->Header());
    return list.get();
}

QString TBatchRunDialog::TreeItemText(TBatchReportNode *Node)
{
    const TModelList *models = NodeModels(Node);
    if (models && models->Default)
        return QStringLiteral("%1 <%2>").arg(Node->Caption(), models->Default->Title);
    return Node->Caption();
}

void TBatchRunDialog::RefreshTreeTexts()
{
    for (QTreeWidgetItemIterator it(BatchTree); *it; ++it)
        if (TBatchReportNode *node = batchrundialog_cpp::nodeOf(*it))
            (*it)->setText(0, TreeItemText(node));
}

void TBatchRunDialog::freeNodeModels() { nodeModels_.clear(); }

TRptGen *TBatchRunDialog::NodeGenerator(TBatchReportNode *Node) const
{
    const auto it = nodeGens_.find(Node);
    return it == nodeGens_.end() ? nullptr : it->second.get();
}

void TBatchRunDialog::releaseNodes()
{
    if (batch_)
        for (TBatchReportNode *node : batch_->Nodes()) {
            TBatchRptSource &source = node->Source();
            source.OnGroupDelete = nullptr;
            if (source.Generator() == NodeGenerator(node))
                source.SetGenerator(nullptr);
        }
    nodeGens_.clear();
}

// ------------------------------------------------------------ the batch model

void TBatchRunDialog::WriteBatchModels(TIniFileFake &Ini)
{
    if (!batch_)
        return;
    Ini.EraseSection(batchrundialog_cpp::ModelsSection);
    for (TBatchReportNode *node : batch_->Nodes()) {
        const TModelList *models = NodeModels(node);
        if (models && models->Default)
            Ini.WriteString(batchrundialog_cpp::ModelsSection, node->Caption(),
                            batchrundialog_cpp::modelName(*models->Default));
    }
    batch_->PageSetup().SaveToIni(&Ini);
}

void TBatchRunDialog::ReadBatchModels(TIniFileFake &Ini)
{
    if (!batch_)
        return;
    const QString section = batchrundialog_cpp::ModelsSection;
    for (TBatchReportNode *node : batch_->Nodes()) {
        QString name = Ini.ReadString(section, node->Caption(), QString());
        if (name.isEmpty() && node->Header())
            name = Ini.ReadString(section, node->Header()->Name, QString());
        TModelList *models = NodeModels(node);
        if (name.isEmpty() || !models)
            continue;
        for (int i = 0; i < models->Count(); ++i)
            if (batchrundialog_cpp::modelName(*models->GetModel(i)).compare(name, Qt::CaseInsensitive) == 0) {
                models->GetModel(i)->SetDefault(true);
                break;
            }
    }
    batch_->PageSetup().LoadFromIni(&Ini);
    RefreshTreeTexts();
}

// ------------------------------------------------------------ handlers

void TBatchRunDialog::BatchTreeChange()
{
    QTreeWidgetItem *current = BatchTree->currentItem();
    if (shownItem_ && current != shownItem_ && !QueryTemplateChanges()) {
        const QSignalBlocker block(BatchTree);
        BatchTree->setCurrentItem(shownItem_);
        return;
    }
    shownItem_ = current;
    TBatchReportNode *node = SelectedNode();
    if (!node)
        return;
    SetDesignModels(NodeModels(node));
    SetSource(&node->Source());
    TRPropForm::SyncModelCombos(RunModels());
    ShowNodeTemplate();
    tbViewCustomModel->setChecked(node->Source().CustomBook() != nullptr);
    pcPresentation->setCurrentWidget(tbViewCustomModel->isChecked() ? tchBandsView : tsModel);
    FillFieldList();
    UpdateTemplateButtons();
}

// ------------------------------------------------------------ template view

bool TBatchRunDialog::question(int Text, bool WithNo, bool &No)
{
    TMsgDlgButtons buttons = {mbYes, mbCancel};
    if (WithNo)
        buttons = {mbYes, mbNo, mbCancel};
    const int answer = OrvMessageDlgBtns(batchrundialog_cpp::templateText(Text), mtConfirmation, buttons, 0);
    No = answer == MsgDlgBtnModalResult(mbNo);
    return answer == MsgDlgBtnModalResult(mbYes);
}

bool TBatchRunDialog::TemplateShown() const { return !F1CustomModel->isHidden() && F1CustomModel->Book(); }

void TBatchRunDialog::ShowNodeTemplate()
{
    TBatchReportNode *node = SelectedNode();
    TF1BookNew *custom = node ? node->Source().CustomBook() : nullptr;
    F1CustomModel->SetBook(nullptr);
    if (!custom) {
        templateCopy_.reset();
        F1CustomModel->hide();
        return;
    }
    templateCopy_ = std::make_unique<TF1BookNew>();
    templateCopy_->CopyBook(custom->BookHandle());
    templateCopy_->SetModified(false);
    F1CustomModel->SetBook(templateCopy_.get());
    F1CustomModel->show();
}

bool TBatchRunDialog::QueryTemplateChanges()
{
    if (!templateCopy_ || !templateCopy_->Modified())
        return true;
    bool no = false;
    if (question(58, true, no)) {
        const TModelList *models = DesignModels();
        SaveNodeTemplate(models ? models->Default : nullptr);
        return true;
    }
    if (no) {
        templateCopy_->SetModified(false);
        return true;
    }
    return false;
}

void TBatchRunDialog::SaveNodeTemplate(TModelInfo *Model)
{
    // The node whose template is shown (the tree may be moving away from it).
    TBatchReportNode *node = batchrundialog_cpp::nodeOf(shownItem_ ? shownItem_ : BatchTree->currentItem());
    if (!node)
        return;
    TBatchRptSource &source = node->Source();
    if (source.CustomBook()) {
        source.BatchInfo().CustomF1FileName =
            node->Caption() + QLatin1Char('_') + (Model ? Model->Title : QString()) + QStringLiteral(".vts");
        if (templateCopy_) {
            auto book = std::make_unique<TF1BookNew>();
            book->CopyBook(templateCopy_->BookHandle());
            source.SetCustomBook(std::move(book));
        }
    } else {
        source.BatchInfo().CustomF1FileName.clear();
    }
    if (templateCopy_)
        templateCopy_->SetModified(false);
    UpdateTemplateButtons();
}

void TBatchRunDialog::tbViewCustomModelClick()
{
    if (tbViewCustomModel->isChecked()) {
        ShowNodeTemplate();
        pcPresentation->setCurrentWidget(tchBandsView);
    } else if (QueryTemplateChanges()) {
        pcPresentation->setCurrentWidget(tsModel);
    } else {
        tbViewCustomModel->setChecked(true);
    }
    UpdateTemplateButtons();
}

void TBatchRunDialog::tbRegenerateDefaultModelClick(bool DetailsOnly)
{
    TBatchReportNode *node = SelectedNode();
    if (!node)
        return;
    const bool custom = node->Source().CustomBook() != nullptr;
    bool no = false;
    if (!question(custom ? 61 : 59, false, no))
        return;
    const int run = cbRunModels->currentIndex(), design = cbDesignModels->currentIndex();
    if (!custom)
        node->RegenerateTemplate(DetailsOnly);
    ShowNodeTemplate();
    cbRunModels->setCurrentIndex(run);
    cbDesignModels->setCurrentIndex(design);
    UpdateTemplateButtons();
}

void TBatchRunDialog::tbDeleteCustomModelClick()
{
    TBatchReportNode *node = SelectedNode();
    bool no = false;
    if (!node || !question(60, false, no))
        return;
    node->Source().SetCustomBook(nullptr);
    F1CustomModel->SetBook(nullptr);
    templateCopy_.reset();
    F1CustomModel->hide();
    UpdateTemplateButtons();
}

void TBatchRunDialog::tbSaveCustomModelChangesClick()
{
    const TModelList *models = DesignModels();
    SaveNodeTemplate(models ? models->Default : nullptr);
}

void TBatchRunDialog::UpdateTemplateButtons()
{
    const bool selected = SelectedNode() != nullptr;
    for (QToolButton *b : {tbBatchRepInfo, tbViewCustomModel, tbRegenerateDefaultModel, tbDeleteCustomModel,
                           tbSaveCustomModelChanges, tbBatchNodeRepInfo})
        b->setEnabled(selected);
    const bool templatePage = pcPresentation->currentWidget() == tchBandsView;
    tbSaveCustomModelChanges->setEnabled(selected && templateCopy_ && templateCopy_->Modified());
    tbRegenerateDefaultModel->setEnabled(selected && templatePage);
    tbDeleteCustomModel->setEnabled(selected && templatePage && TemplateShown());
}

void TBatchRunDialog::FillFieldList()
{
    lbNodeAvailableFieldList->clear();
    TBatchReportNode *node = SelectedNode();
    if (!node)
        return;
    const auto columns = [this](TBatchReportNode *n, const QString &band) {
        TInfoList &list = n->Source().Columns();
        const QString prefix = band.isEmpty() ? QString() : band + QStringLiteral(": ");
        for (int i = 0; i < list.Count(); ++i) {
            const TDataFieldInfo *c = list.GetItem(i);
            if (c->Order(TDataFieldInfo::DetailOrder) < 0)
                continue;
            auto *item = new QListWidgetItem(prefix + (c->Title.isEmpty() ? c->Name() : c->Title),
                                             lbNodeAvailableFieldList);
            // The data set's field of the column; its name when the data
            // set has no such field (yet).
            QString field = c->GetFieldName();
            if (field == QLatin1String("Unknown field name"))
                field = c->Name();
            item->setData(Qt::UserRole, band);
            item->setData(Qt::UserRole + 1, field);
        }
    };
    columns(node, QString());
    for (int i = 0; i < node->GetChildCount(); ++i)
        columns(node->GetChild(i), node->GetChild(i)->Caption());
}

QString TBatchRunDialog::TemplateBand(const QString &Marker)
{
    int i = Marker.indexOf(QLatin1Char('.')) + 1;
    while (i < Marker.size() && Marker[i].isDigit())
        ++i;
    const QString band = Marker.mid(i);
    if (band.size() >= 4 && band.size() <= 6 && band.startsWith(QLatin1String("DET"))) {
        bool digits = true;
        for (int k = 3; k < band.size(); ++k)
            digits = digits && band[k].isDigit();
        if (digits)
            return QStringLiteral("DET");
    }
    return band;
}

void TBatchRunDialog::lbNodeAvailableFieldListDblClick(QListWidgetItem *Item)
{
    if (!Item || !TemplateShown() || !templateCopy_)
        return;
    const int row = F1CustomModel->Row(), col = F1CustomModel->Col();
    if (row < 1 || col < 1)
        return;
    QString band = Item->data(Qt::UserRole).toString();
    if (band.isEmpty())
        band = TemplateBand(templateCopy_->TextAt(row, 1));
    templateCopy_->SetEntry(row, col, QStringLiteral("[%1.%2]").arg(band, Item->data(Qt::UserRole + 1).toString()));
    F1CustomModel->Refresh();
    F1CustomModel->setFocus();
    UpdateTemplateButtons();
}

void TBatchRunDialog::tbBatchRepInfoClick()
{
    if (batch_ && batch_->NodeCount() > 0)
        EditBatchPageSetup(*batch_);
}

void TBatchRunDialog::tbBatchNodeRepInfoClick()
{
    if (TBatchReportNode *node = SelectedNode())
        node->EditNodeSettings();
}

void TBatchRunDialog::UpdateBatchModelButtons()
{
    const bool save = GetReport()->RunOptions.ModelRights != 0 && IsReportOrExcelKind();
    tbSaveBatchAs->setEnabled(save);
    const bool any = save && RunModels() && RunModels()->Count() > 0;
    tbRenameBatch->setEnabled(any);
    tbDelBatchMod->setEnabled(any);
    ExitBtn->setEnabled(true);
}

// ------------------------------------------------------------ the run

bool TBatchRunDialog::PrepareData()
{
    TBatchReportNode *first = batch_ ? batch_->GetNode(0) : nullptr;
    const bool wasOpen = first && first->Cache() && first->Cache()->Active();
    if (TfStatPrm *form = ParamForm())
        form->Rows().ApplyRunParameterFrame();
    const bool ok = TRPropForm::PrepareData();
    if (ok && !wasOpen && batch_)
        batch_->LoadData();
    return ok;
}

void TBatchRunDialog::AfterSaveModelAs(TModelInfo *Model)
{
    TRPropForm::AfterSaveModelAs(Model);
    SaveNodeTemplate(Model);
}

void TBatchRunDialog::BeforeDeleteModel(TModelInfo *Model)
{
    if (TBatchReportNode *node = SelectedNode(); node && Model) {
        QString file = Model->GetFullFileName();
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        file = (dot > file.lastIndexOf(QLatin1Char('/')) ? file.left(dot) : file) + QStringLiteral(".vts");
        if (QFile::exists(file))
            QFile::remove(file);
    }
    TRPropForm::BeforeDeleteModel(Model);
}

void TBatchRunDialog::ProduceReport(int Mode, TExtendedParam &Params)
{
    TBatchResultParams result;
    result.Text = GetReportTitle();
    result.Extended = Params;
    const TModelList *models = RunModels();
    const QString model = models && models->Default ? models->Default->GetFullFileName() : QString();
    batch_->Generate(Mode, result, model);
}

void TBatchRunDialog::ExportToFile(TExtendedParam &Params)
{
    using namespace batchrundialog_cpp;
    TStatReport *header = GetReport();
    const int kind = ResultKind();
    // 1. The folder.
    QString folder;
    if (!Params.ExportFile.isEmpty()) {
        const QString local = orvwin::LocalPath(Params.ExportFile);
        folder = QFileInfo(local).isDir() ? local : QFileInfo(local).path();
    } else {
        folder = GetUserSettingsPath() + MyLC->GetConst(1) + QLatin1Char('/') + header->Title;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // 2. The names, the stored ones first.
    if (NodeFileNames.isEmpty())
        for (TBatchReportNode *node : batch_->Nodes())
            NodeFileNames << node->Caption() + QLatin1Char('=') + node->Caption();
    std::unique_ptr<TIniFileFake> settings;
    if (!ParamSettingsFile.isEmpty())
        settings = std::make_unique<TIniFileFake>(ParamSettingsFile);
    if (settings)
        for (QString &line : NodeFileNames) {
            const QString caption = line.section(QLatin1Char('='), 0, 0);
            const QString stored = settings->ReadString(FileNamesSection, caption, QString());
            if (!stored.isEmpty())
                line = caption + QLatin1Char('=') + stored;
        }
    // 3. The names dialog.
    if (header->RunOptions.SelectFile) {
        QStringList names = NodeFileNames;
        if (!ChooseBatchExportFiles(folder, names))
            return;
        folder = orvwin::LocalPath(folder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        if (names != NodeFileNames) {
            NodeFileNames = names;
            if (settings) {
                settings->EraseSection(FileNamesSection);
                for (const QString &line : NodeFileNames)
                    settings->WriteString(FileNamesSection, line.section(QLatin1Char('='), 0, 0),
                                          line.section(QLatin1Char('='), 1));
                settings->UpdateFile();
            }
        }
    }
    // 4. The extension.
    QString ext = kind == StatResultKind::Paradox ? QStringLiteral(".db") : QStringLiteral(".dbf");
    if (kind == StatResultKind::ADO) {
        const TExportItemShortInfo info = GetExportFormatInfo(header->RunOptions.ADOExportTypeName);
        if (info.Found && !info.Ext.isEmpty())
            ext = info.Ext.startsWith(QLatin1Char('.')) ? info.Ext : QLatin1Char('.') + info.Ext;
    }
    // Every name is checked before a file is written.
    QList<std::pair<TBatchReportNode *, QString>> files;
    for (TBatchReportNode *node : batch_->Nodes()) {
        QString name = node->Caption();
        for (const QString &line : NodeFileNames)
            if (line.section(QLatin1Char('='), 0, 0) == node->Caption() && !line.section(QLatin1Char('='), 1).isEmpty())
                name = line.section(QLatin1Char('='), 1);
        if (!IsPlainBatchFileName(name))
            throw EStatBatchError(QStringLiteral("The export file name \"%1\" of \"%2\" is not a plain file name.")
                                      .arg(name, node->Caption()));
        files << std::make_pair(node, name + ext);
    }
    QDir().mkpath(folder);
    // 5. The files.
    batch_->PrepareExport();
    QStringList written;
    for (const auto &[node, name] : files) {
        written << name;
        const QString file = folder + name;
        if (IsFileResultKind(node->ResultKind) && QFile::exists(file))
            continue;
        if (!node->Cache())
            continue;
        if (kind == StatResultKind::ADO)
            ExportDataSetToFile(node->Cache(), header->RunOptions.ADOExportTypeName, file, nullptr,
                                RunFlags.OnlyVisibleFields);
        else
            ExportDataSetToDbf(node->Cache(), file, kind == StatResultKind::DBase ? 2 : 1, RunFlags.OnlyVisibleFields);
    }
    // 6, 7. The report event and the message.
    QString shown = folder;
    shown.chop(1);
    if (!written.isEmpty())
        NotifyReportExported(GetReportTitle(), folder + QLatin1Char('"') + written.join(QLatin1Char(';')) + QLatin1Char('"'),
                             false);
    if (!RunFormShowFlag())
        OrvShowMessage(MyLC->FormatConst(2, shown), mtWarning);
}

void TBatchRunDialog::SyncModelCombos(TModelList *Models)
{
    TRPropForm::SyncModelCombos(Models);
    if (!batch_)
        return;
    UpdateBatchModelButtons();
    if (Models && Models == RunModels()) {
        if (DesignModels())
            TRPropForm::SyncModelCombos(DesignModels());
    } else if (QTreeWidgetItem *item = BatchTree->currentItem()) {
        item->setText(0, TreeItemText(batchrundialog_cpp::nodeOf(item)));
    }
}

bool TBatchRunDialog::QueryRunClick()
{
    if (!QueryTemplateChanges())
        return false;
    keptCombos_.emplace_back(cbRunModels->currentIndex(), cbDesignModels->currentIndex());
    return true;
}

void TBatchRunDialog::RunClickDone()
{
    if (keptCombos_.empty())
        return;
    const auto [run, design] = keptCombos_.back();
    keptCombos_.pop_back();
    if (run < cbRunModels->count() && cbRunModels->currentIndex() != run)
        cbRunModels->setCurrentIndex(run);
    if (design < cbDesignModels->count() && cbDesignModels->currentIndex() != design)
        cbDesignModels->setCurrentIndex(design);
}

void TBatchRunDialog::closeEvent(QCloseEvent *Event)
{
    TRPropForm::closeEvent(Event);
    if (!Event->isAccepted())
        return;
    SetSource(RSrc);
    freeNodeModels();
    releaseNodes();
}
