#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/grid/gridmemo.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/sqlroutines.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/delayev.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "orv_lib/proto/ui/grid/configassistant.h"
#include "orv_lib/proto/ui/gridoperator/fixedcols.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/gridoperator/gridexporthook.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listregistry.h"
#include "orv_lib/proto/ui/panels/reportviewer.h"
#include "orv_lib/proto/ui/lists/listupdates.h"
#include "orv_lib/proto/lists/statquery.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace listform_cpp {

std::unique_ptr<IDelayClock> &nextClock()
{
    static std::unique_ptr<IDelayClock> c;
    return c;
}

QString dbList(int n) { return LCText(QStringLiteral("db_list"), n); }

// The pictures of the tool buttons, from the shared action pictures.
const QStringList &toolPictureNames()
{
    static const QStringList names = {
        QStringLiteral("document-new"),  QStringLiteral("document-open"), QStringLiteral("document-edit"),
        QStringLiteral("edit-delete"),   QStringLiteral("edit-find"),     QStringLiteral("view-list"),
        QStringLiteral("view-refresh"),  QStringLiteral("edit-select-all"), QStringLiteral("view-more"),
        QStringLiteral("document-properties"), QStringLiteral("document-save"), QStringLiteral("document-print"),
        QStringLiteral("window-close")};
    return names;
}

// Made once and kept to the end (no pixmap is freed after the application
// object): every list window's buttons share the icons.
QIcon toolPicture(const QString &name)
{
    static const QHash<QString, QIcon> *icons = [] {
        TSharedImageList pictures(nullptr, 24, true);
        LoadSharedImages(&pictures, QStringLiteral("24"), toolPictureNames());
        auto *made = new QHash<QString, QIcon>;
        for (int i = 0; i < toolPictureNames().size(); ++i)
            made->insert(toolPictureNames().at(i), QIcon(QPixmap::fromImage(pictures.Image(i))));
        return made;
    }();
    return icons->value(name);
}

TToolButton *button(QToolBar *bar, const char *name, const char *picture)
{
    auto *b = new TToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(name));
    b->setIcon(toolPicture(QString::fromLatin1(picture)));
    bar->addAction(b);
    return b;
}

QAction *menuItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// A drop-down button of a tool bar: the arrow opens the menu, the button
// runs its own click.
void dropDown(QToolBar *bar, QAction *button, QMenu *menu)
{
    button->setMenu(menu);
    if (auto *w = qobject_cast<QToolButton *>(bar->widgetForAction(button)))
        w->setPopupMode(QToolButton::MenuButtonPopup);
}

// Every button of the bar whose action has a menu shows the menu's arrow
// apart: a button made before its action had the menu is made again (as
// a tool bar makes it for such an action).
void menuArrows(QToolBar *bar)
{
    const QList<QAction *> actions = bar->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction *a = actions[i];
        auto *w = a->menu() ? qobject_cast<QToolButton *>(bar->widgetForAction(a)) : nullptr;
        if (!w || w->popupMode() == QToolButton::MenuButtonPopup)
            continue;
        bar->removeAction(a);
        bar->insertAction(i + 1 < actions.size() ? actions[i + 1] : nullptr, a);
    }
}

// Shows or hides a part of the window unless it already is so (showing a
// part of a window not shown yet lays the part out for nothing).
void setShown(QWidget *w, bool on)
{
    if (w->isHidden() == on)
        w->setVisible(on);
}

// The key of the cache's current record as text (empty when none).
QString currentKey(TDBCache *cache)
{
    if (!cache || !cache->Active() || cache->IsEmpty())
        return QString();
    QString keys;
    try {
        keys = cache->GetKeyFields();
    } catch (const std::exception &) {
        return QString();
    }
    if (keys.contains(QLatin1Char(',')) || keys.contains(QLatin1Char(';')))
        return QString();
    TField *f = cache->FindField(keys);
    return f && !f->IsNull() ? f->AsString() : QString();
}

// The request text of the count: a copy of the request without ORDER BY
// and without a row limit; a grouped or distinct request is wrapped, any
// other gets count(*) as its only column.
QString prepareCount(TDBRequest *counter, TDBRequest *source)
{
    counter->Assign(*source);
    counter->SetDBAccess(source->DBAccess());
    counter->Order().Clear();
    counter->ParentPacketRecords = false;
    counter->PacketRecords = -1;
    // The parameters of the compiled text come from its conditions; the
    // values the request holds now are laid over them.
    const auto prepare = [&](const QString &text) {
        counter->Params().AssignValues(source->Params());
        counter->PrepareQuery({text});
        return text;
    };
    // A request given as SQL text is counted around its text.
    if (!source->SQL().Text().trimmed().isEmpty()) {
        counter->Params().Assign(source->Params());
        return prepare(QStringLiteral("select count(*) CNT from ( ") + source->SQL().Text().trimmed() +
                       QStringLiteral(" ) query_cnt "));
    }
    if (counter->Group().Count() > 0 || counter->Distinct) {
        counter->Compile();
        return prepare(QStringLiteral("select count(*) CNT from ( ") + counter->CompiledSQL().Text().trimmed() +
                       QStringLiteral(" ) query_cnt "));
    }
    counter->Select().Clear();
    TSelectItem *count = counter->Select().Add();
    count->IsExpr = true;
    count->SetText(QStringLiteral("count(*)"));
    count->SetAlias(QStringLiteral("CNT"));
    counter->Compile();
    return prepare(counter->CompiledSQL().Text().trimmed());
}

} // namespace listform_cpp

QString SingleKeyFieldOf(TDBCache *cache)
{
    try {
        const QString keys = cache ? cache->GetKeyFields() : QString();
        if (!keys.isEmpty() && !keys.contains(QLatin1Char(',')) && !keys.contains(QLatin1Char(';')))
            return keys;
    } catch (const std::exception &) {
    }
    return QString();
}

// ------------------------------------------------------------ hooks


TListExportFactory &ListExportFactory()
{
    static TListExportFactory f;
    return f;
}

// ------------------------------------------------------------ status bar

TListStatusBar::TListStatusBar(QWidget *parent) : QWidget(parent)
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(2, 1, 2, 1);
    l->setSpacing(2);
    for (int i = 0; i < PanelCount; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        l->addWidget(panels_[i], i == PanelCount - 1 ? 1 : 0);
    }
    const int widths[PanelCount] = {80, 50, 80, 50, 80, 50, -1};
    for (int i = 0; i < PanelCount - 1; ++i)
        SetPanelWidth(i, widths[i]);
}

QString TListStatusBar::PanelText(int Index) const { return panels_[Index]->text(); }

void TListStatusBar::SetPanelText(int Index, const QString &Text)
{
    QLabel *p = panels_[Index];
    if (p->text() == Text)
        return;
    p->setText(Text);
    if (Index < PanelCount - 1 && !p->isHidden())
        fit(Index);
}
int TListStatusBar::PanelWidth(int Index) const { return panels_[Index]->isHidden() ? 0 : panels_[Index]->width(); }

void TListStatusBar::SetPanelWidth(int Index, int Width)
{
    QLabel *p = panels_[Index];
    if (widths_[Index] == Width && p->isHidden() == (Width == 0))
        return;
    widths_[Index] = Width;
    p->setHidden(Width == 0);
    if (Width > 0)
        fit(Index);
}

void TListStatusBar::fit(int Index)
{
    QLabel *p = panels_[Index];
    p->setFixedWidth(std::max(widths_[Index], p->fontMetrics().horizontalAdvance(p->text()) + 12));
}

void TListStatusBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        for (int i = 0; i < PanelCount - 1; ++i)
            if (!panels_[i]->isHidden())
                fit(i);
}

// ------------------------------------------------------------ refresh

TCacheRefreshController::TCacheRefreshController(TDBListForm *List) : QObject(List), list_(List) {}

void TCacheRefreshController::Refresh()
{
    if (!list_->CanReload())
        return;
    const bool waitCursor = !QGuiApplication::overrideCursor() ||
                            QGuiApplication::overrideCursor()->shape() != Qt::BusyCursor;
    if (waitCursor)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    TGridOperator *op = list_->go;
    const bool wasBusy = op->Busy;
    const auto restore = OnScopeExit([&] {
        op->Busy = wasBusy;
        if (waitCursor)
            QGuiApplication::restoreOverrideCursor();
    });
    op->Busy = true;
    list_->ReloadKeepingPosition(true);
    list_->Changed = true;
}

// ------------------------------------------------------------ construction

TDBListForm::TDBListForm(QWidget *Owner) : TWithGlossForm(Owner)
{
    setObjectName(QStringLiteral("DBListForm"));
    createComponents();
    delay_ = new TDelayEvent(this, std::move(listform_cpp::nextClock()));
    delay_->setObjectName(QStringLiteral("DelayEvent"));
    fixedCols_ = new TGridFixedColsHelper(Grid, int(mGrid->actions().indexOf(pmiAfterFreezingDivider)) + 1, mGrid);
    // The outputs.
    ReportViewer = CreateReportViewer(this);
    ReportViewer->SetToolButton(tbPrint);
    ReportViewer->LinksEnabled = true;
    ReportViewer->InsertItem(0, QStringLiteral("Imprimer"), QStringLiteral("Imprimer"));
    ReportViewer->InsertItem(1, listform_cpp::dbList(58), listform_cpp::dbList(58));
    if (ListExportFactory())
        exportFormats_ = ListExportFactory()(this);
    ToolButton1->setVisible(exportFormats_ != nullptr || ExportGridToBookHook() != nullptr);
    if (exportFormats_) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("mExport"));
        exportFormats_->FillMenu(menu);
        listform_cpp::dropDown(tbSetting, ToolButton1, menu);
    }
    go->BeforeRequestHook = [this](TDBCache *Cache) { PostIfEditing(Cache); };
    // Loaded search settings: the search fields menu, the "load more" lock,
    // the list (re)joins the reload timer and shows its record panel where
    // the settings say.
    go->OnLoadSearch = [this](QObject *) {
        BuildSearchFieldsMenu(mSearchFields->menu(), nullptr);
        tbLoadAll->setEnabled(!go->LockLoadAll);
        GetReloadDataList()->RegisterList(this);
        SetRecordPanelPosition(go->ExtFldsP);
    };
    connectCommands();
    go->OnAfterSTextChange = [this](QObject *) {
        Changed = true;
        if (cache_)
            UpdateFilterState();
    };
}

TDBListForm::~TDBListForm()
{
    hookRowChanges(false);
    if (!reloadKey_.isEmpty())
        GetReloadDataList()->UnregisterList(this);
    UnregisterOpenList(this);
    dropActiveFilterEntries();
    if (panel_)
        panel_->SetCache(nullptr);
    events_->SetDBCache(nullptr);
    delete fixedCols_;
    fixedCols_ = nullptr;
    if (go) {
        go->BeforeRequestHook = nullptr;
        go->SetPowerDbGrid(nullptr);
    }
    Grid->SetDataSource(nullptr);
    RCnt->SetDBAccess(nullptr);
}

void TDBListForm::createComponents()
{
    using listform_cpp::button;
    using listform_cpp::menuItem;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pAccess = new QWidget(this);
    pAccess->setObjectName(QStringLiteral("pAccess"));
    auto *accessLabel = new QLabel(QStringLiteral("Access Denied"), pAccess);
    accessLabel->setObjectName(QStringLiteral("lAccess"));
    accessLabel->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(pAccess))->addWidget(accessLabel);
    pAccess->hide();

    // Tool bars.
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    auto *top = new QHBoxLayout(pTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    ToolBarView = new QToolBar(pTop);
    ToolBarView->setObjectName(QStringLiteral("ToolBarView"));
    tbNew = button(ToolBarView, "tbNew", "document-new");
    tbView = button(ToolBarView, "tbView", "document-open");
    tbEdit = button(ToolBarView, "tbEdit", "document-edit");
    tbDelete = button(ToolBarView, "tbDelete", "edit-delete");
    ToolBarView->addSeparator();
    tbFind = button(ToolBarView, "tbFind", "edit-find");
    tbFind->setVisible(false);
    tbFilter = button(ToolBarView, "tbFilter", "view-list");
    tbRefresh = button(ToolBarView, "tbRefresh", "view-refresh");
    tbModify = button(ToolBarView, "tbModify", "edit-select-all");
    tbModify->setVisible(false);
    ToolBarMenu = new QToolBar(pTop);
    ToolBarMenu->setObjectName(QStringLiteral("ToolBarMenu"));
    tbWindows = button(ToolBarMenu, "tbWindows", "view-more");
    tbWindows->setToolTip(QStringLiteral("Main menu (F10)"));
    tbSetting = new QToolBar(pTop);
    tbSetting->setObjectName(QStringLiteral("tbSetting"));
    tbConfig = button(tbSetting, "tbConfig", "document-properties");
    ToolButton1 = button(tbSetting, "ToolButton1", "document-save");
    tbPrint = button(tbSetting, "tbPrint", "document-print");
    tbClose = button(tbSetting, "tbClose", "window-close");
    UserToolBar = new QToolBar(pTop);
    UserToolBar->setObjectName(QStringLiteral("UserToolBar"));
    top->addWidget(ToolBarView);
    top->addWidget(ToolBarMenu);
    top->addWidget(tbSetting);
    top->addWidget(UserToolBar, 1);

    // Menus.
    mFilter = new QMenu(this);
    mFilter->setObjectName(QStringLiteral("mFilter"));
    pmFilterEdit = menuItem(mFilter, "pmFilterEdit", QStringLiteral("Modifier le filtre"));
    mFilter->setDefaultAction(pmFilterEdit);
    pmFilterOn = menuItem(mFilter, "pmFilterOn", QStringLiteral("Activer le filtre"));
    pmFilterOn->setVisible(false);
    pmFilterDel = menuItem(mFilter, "pmFilterDel", QStringLiteral("Effacer le filtre"));
    pmFilterOff = menuItem(mFilter, "pmFilterOff", QStringLiteral("Désactiver le filtre"));
    pmFilterOff->setVisible(false);
    mFilter->addSeparator()->setObjectName(QStringLiteral("N1"));
    auto *searchFields = new QMenu(QStringLiteral("Search fields"), mFilter);
    searchFields->setObjectName(QStringLiteral("mSearchFieldsMenu"));
    mSearchFields = mFilter->addMenu(searchFields);
    mSearchFields->setObjectName(QStringLiteral("mSearchFields"));
    pmOptions = new QMenu(this);
    pmOptions->setObjectName(QStringLiteral("pmOptions"));
    miOptions = menuItem(pmOptions, "miOptions", QStringLiteral("Настройки"));
    miToolBarsSetup = menuItem(pmOptions, "miToolBarsSetup", QStringLiteral("Настройка панели инструментов"));
    miSepInf = pmOptions->addSeparator();
    miSepInf->setObjectName(QStringLiteral("miSepInf"));
    miKrnInfo = menuItem(pmOptions, "miKrnInfo", QStringLiteral("Просмотр сведений о записи"));
    mGrid = new QMenu(this);
    mGrid->setObjectName(QStringLiteral("mGrid"));
    mgNew = menuItem(mGrid, "mgNew", QStringLiteral("New"));
    mgView = menuItem(mGrid, "mgView", QStringLiteral("View"));
    mgEdit = menuItem(mGrid, "mgEdit", QStringLiteral("Edit"));
    mgDelete = menuItem(mGrid, "mgDelete", QStringLiteral("Delete"));
    mgCopyCell = menuItem(mGrid, "mgCopyCell", QStringLiteral("Копировать ячейку"));
    mgSelAll = menuItem(mGrid, "mgSelAll", QStringLiteral("Select all"));
    mgUnselAll = menuItem(mGrid, "mgUnselAll", QStringLiteral("Unselect all"));
    mGrid->addSeparator();
    pmiAfterFreezingDivider = mGrid->addSeparator();
    pmiAfterFreezingDivider->setObjectName(QStringLiteral("pmiAfterFreezingDivider"));
    mgLimit = menuItem(mGrid, "mgLimit", QStringLiteral("Ограничить число записей"));
    mgLimit->setCheckable(true);
    mgShowArchiveRecs = menuItem(mGrid, "mgShowArchiveRecs", QStringLiteral("Показывать архивные записи"));
    mgShowArchiveRecs->setCheckable(true);
    mgFind = menuItem(mGrid, "mgFind", QStringLiteral("Search"));
    mgFindNext = menuItem(mGrid, "mgFindNext", QStringLiteral("Search next"));
    auto *filterMenu = new QMenu(QStringLiteral("Filter"), mGrid);
    mgFilter = mGrid->addMenu(filterMenu);
    mgFilter->setObjectName(QStringLiteral("mgFilter"));
    mgFilterEdit = menuItem(filterMenu, "mgFilterEdit", QStringLiteral("Modifier le filtre"));
    mgFilterOff = menuItem(filterMenu, "mgFilterOff", QStringLiteral("Désactiver le filtre"));
    mgFilterOff->setVisible(false);
    mgFilterOn = menuItem(filterMenu, "mgFilterOn", QStringLiteral("Activer le filtre"));
    mgFilterOn->setVisible(false);
    mgFilterDel = menuItem(filterMenu, "mgFilterDel", QStringLiteral("Effacer le filtre"));
    mgRefresh = menuItem(mGrid, "mgRefresh", QStringLiteral("Refresh"));
    mGrid->addSeparator()->setObjectName(QStringLiteral("N100"));
    mgPrint = menuItem(mGrid, "mgPrint", QStringLiteral("Imprimer"));
    listform_cpp::dropDown(ToolBarView, tbFilter, mFilter);
    listform_cpp::dropDown(tbSetting, tbConfig, pmOptions);

    // The grid area.
    pGrid = new QWidget(this);
    pGrid->setObjectName(QStringLiteral("pGrid"));
    auto *gridLayout = new QVBoxLayout(pGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    pSearch = new QWidget(pGrid);
    pSearch->setObjectName(QStringLiteral("pSearch"));
    pSearch->setMinimumHeight(46);
    pSearch->hide();
    pZeroTop = new QWidget(pGrid);
    pZeroTop->setObjectName(QStringLiteral("pZeroTop"));
    lEmpty = new QLabel(QStringLiteral("Пустой результат (не заданы основные условия фильтра)"), pZeroTop);
    lEmpty->setObjectName(QStringLiteral("lEmpty"));
    (new QHBoxLayout(pZeroTop))->addWidget(lEmpty);
    pZeroTop->hide();
    GridPanel = new QWidget(pGrid);
    GridPanel->setObjectName(QStringLiteral("GridPanel"));
    auto *panelLayout = new QVBoxLayout(GridPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    Grid = new TPowerDBGrid(GridPanel);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mGrid->popup(Grid->viewport()->mapToGlobal(p)); });
    pBottom = new QWidget(GridPanel);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    auto *bottom = new QHBoxLayout(pBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    SB = new TListStatusBar(pBottom);
    SB->setObjectName(QStringLiteral("SB"));
    pNotFull = new QWidget(pBottom);
    pNotFull->setObjectName(QStringLiteral("pNotFull"));
    auto *notFull = new QHBoxLayout(pNotFull);
    notFull->setContentsMargins(0, 0, 0, 0);
    tbLoadAll = new QToolButton(pNotFull);
    tbLoadAll->setObjectName(QStringLiteral("tbLoadAll"));
    tbLoadAll->setText(QStringLiteral("Загрузить весь"));
    tbLoadAll->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lNotFull = new QLabel(QStringLiteral("Неполный список"), pNotFull);
    lNotFull->setObjectName(QStringLiteral("lNotFull"));
    notFull->addWidget(lNotFull);
    notFull->addWidget(tbLoadAll);
    pNotFull->hide();
    bottom->addWidget(SB, 1);
    bottom->addWidget(pNotFull);
    panelLayout->addWidget(Grid, 1);
    panelLayout->addWidget(pBottom);
    gridLayout->addWidget(pSearch);
    gridLayout->addWidget(pZeroTop);
    gridLayout->addWidget(GridPanel, 1);

    root->addWidget(pTop);
    root->addWidget(pAccess, 1);
    root->addWidget(pGrid, 1);

    DataSource = new TDataSource(this);
    DataSource->setObjectName(QStringLiteral("DataSource"));
    Grid->SetDataSource(DataSource);
    // The memo strip under the grid, closed to two pixels.
    (new TfrmMemo(Grid))->resize(328, TfrmMemo::InitialHeight);
    RCnt = new TDBRequest(this);
    RCnt->setObjectName(QStringLiteral("RCnt"));
    RCnt->ParentPacketRecords = false;
    RCnt->PacketRecords = 500;
    go = new TGridOperator(this);
    go->setObjectName(QStringLiteral("go"));
    go->SetPowerDbGrid(Grid);
    go->SetSearchPanel(pSearch);
    LCMultiEdit = new TLC(this);
    LCMultiEdit->setObjectName(QStringLiteral("LCMultiEdit"));
    LCMultiEdit->SetConsts(QStringList{QStringLiteral("3=Подождите, идет изменение данных..."),
                                        QStringLiteral("100=Загрузить еще +%d")});
    LCExport = new TLC(this);
    LCExport->setObjectName(QStringLiteral("LCExport"));
    LCExport->SetConsts(QStringList{QStringLiteral("1=Подождите, идет экспорт данных."),
                                    QStringLiteral("2=Экспорт успешно завершен."),
                                    QStringLiteral("3=Экспорт прерван пользователем.")});
    events_ = new TDbEvents(this);
    events_->setObjectName(QStringLiteral("DbEvents"));

    connect(tbLoadAll, &QToolButton::clicked, this, [this] { LoadMore(); });
    connect(mgLimit, &QAction::triggered, this, [this] { ToggleLoadAll(); });
    connect(tbRefresh, &QAction::triggered, this, [this] {
        if (CanRefresh())
            RefreshData();
    });
    connect(tbModify, &QAction::triggered, this, [this] {
        if (updates_)
            updates_->Execute();
    });
    connect(tbClose, &QAction::triggered, this, [this] { CloseList(); });
    connect(tbWindows, &QAction::triggered, this, [this] {
        if (IListMainForm *m = ListMainForm())
            m->WindowButtonClick(this);
    });
    connect(mFilter, &QMenu::aboutToShow, this, [this] { BuildSearchFieldsMenu(mSearchFields->menu(), nullptr); });
}

TDBCache *TDBListForm::Cache() const { return cache_; }

void TDBListForm::SetNextDelayClock(std::unique_ptr<IDelayClock> Clock)
{
    listform_cpp::nextClock() = std::move(Clock);
}

void TDBListForm::FormCreate()
{
    TWithGlossForm::FormCreate();
    MultiSelect = true;
    ReturnRowNumber = 0;
    Grid->SetAllowResizeRow(true);
    resize(760, 480);
    go->ConfigFile = KrnEnv().UserFormsPath + QStringLiteral("forms.ini");
    SB->SetPanelText(0, listform_cpp::dbList(43));
    SB->SetPanelText(2, listform_cpp::dbList(44));
    SB->SetPanelText(4, listform_cpp::dbList(45));
    events_->AfterOpen = [this](TDataSet *) { AfterCacheOpen(); };
}

TDBListForm *TDBListForm::CreateList(QWidget *Owner, const TDataModuleFactory &Factory, bool NoRightsCheck,
                                     bool SecondFlag, bool LoadWhole, const QString &Caption,
                                     const QString &ListName)
{
    return createList(Owner, Factory, NoRightsCheck, SecondFlag, LoadWhole, Caption, ListName,
                      [](QWidget *o) -> TDBListForm * { return new TDBListForm(o); });
}

TDBListForm *TDBListForm::CreateListOfClass(TOrvClass ListClass, QWidget *Owner, const TDataModuleFactory &Factory,
                                            bool NoRightsCheck, bool SecondFlag, bool LoadWhole,
                                            const QString &Caption, const QString &ListName)
{
    InstallFormTranslation();
    const TClassProperties *props = ListClass ? GetTranslator()->FindProperties(ListClass->Name()) : nullptr;
    if (!props || !props->Creator || !ListClass->InheritsFrom(TDBListForm::ClassInfo()))
        throw Exception(QStringLiteral("'%1' is not a list form class.")
                            .arg(ListClass ? ListClass->Name() : QStringLiteral("nil")));
    const auto creator = props->Creator;
    return createList(Owner, Factory, NoRightsCheck, SecondFlag, LoadWhole, Caption, ListName,
                      [creator](QWidget *o) -> TDBListForm * {
                          QObject *made = creator(o);
                          auto *list = dynamic_cast<TDBListForm *>(made);
                          if (!list) {
                              delete made;
                              throw Exception(QStringLiteral("The list form class did not make a list form."));
                          }
                          return list;
                      });
}

TDBListForm *TDBListForm::createList(QWidget *Owner, const TDataModuleFactory &Factory, bool NoRightsCheck,
                                     bool SecondFlag, bool LoadWhole, const QString &Caption,
                                     const QString &ListName, const TMaker &Maker)
{
    IListMainForm *main = ListMainForm();
    if (!main)
        throw Exception(QStringLiteral("MainForm is not assigned"));
    QString subKey;
    if (!Factory)
        if (TDBData *pending = main->PendingDataModule())
            subKey = pending->GetDocumentName();
    InstallFormTranslation();
    TDBListForm *list = Maker(Owner);
    try {
        list->NoRightsCheck = NoRightsCheck;
        list->SecondFlag = SecondFlag;
        if (!subKey.isEmpty())
            list->SettingsSubKey = subKey;
        RunFactoryPhases(list);
        if (!Caption.isEmpty()) {
            QString title = Caption;
            if (const qsizetype amp = title.indexOf(QLatin1Char('&')); amp >= 0)
                title.remove(amp, 1);
            list->setWindowTitle(title);
        }
        list->ListName = ListName;
        list->go->SetUsePacketRecords(!LoadWhole);
        TDBData *module = Factory ? Factory(list) : main->PendingDataModule();
        if (!module)
            throw Exception(QStringLiteral("DataModule is not assigned"));
        list->dataModule_ = module;
        if (QMenu *menu = main->MainMenu())
            list->tbWindows->setMenu(menu);
        if (!list->InitData())
            throw EAbort(QStringLiteral("Cannot prepare ") + list->objectName());
        if (!(NoRightsCheck || list->CanView()))
            throw EDBKernelError(listform_cpp::dbList(51));
        list->AfterShow = true;
        list->AfterCreateHook();
    } catch (...) {
        delete list;
        throw;
    }
    return list;
}

// ------------------------------------------------------------ data

bool TDBListForm::InitData()
{
    if (!dataModule_)
        throw EDBKernelError(QStringLiteral("Not defined datamodule for ") + objectName());
    hookRowChanges(true);
    TDBCache *chosen = dataModule_->GetMainCache();
    if (chosen && IsAccessDenied(chosen))
        for (TDBCache *c : dataModule_->Caches())
            if (c != chosen && c != dataModule_->AllCache && !IsAccessDenied(c)) {
                chosen = c;
                break;
            }
    if (chosen)
        SetCache(chosen);
    if (!cache_)
        throw EDBKernelError(ClassName() + QStringLiteral(": not assigned cache"));
    LocalizeControls();
    tbNew->setEnabled(cache_ != nullptr && tbNew->isEnabled());
    DataReady = cache_ != nullptr;
    return DataReady;
}

void TDBListForm::hookRowChanges(bool On)
{
    if (On == rowHooksOn_)
        return;
    rowHooksOn_ = On;
    for (TDbEvents *h : rowHooks_) {
        h->SetDBCache(nullptr);
        delete h;
    }
    rowHooks_.clear();
    if (!On || !dataModule_)
        return;
    for (TDBCache *c : dataModule_->Caches()) {
        if (c == dataModule_->AllCache)
            continue;
        auto *h = new TDbEvents(this);
        h->SetDBCache(c);
        QPointer<TDBCache> cache(c);
        h->AfterScroll = [this, cache](TDataSet *) {
            if (cache)
                rowChanged(cache);
        };
        rowHooks_ << h;
    }
}

void TDBListForm::rowChanged(TDBCache *Cache)
{
    if (Cache != cache_ || Cache->ControlsDisabled())
        return;
    UpdateControls();
    delay_->Schedule(Cache, RowChangeDelay, [this](TObject *Sender) {
        if (auto *c = dynamic_cast<TDBCache *>(Sender))
            CacheDataChanged(c);
    });
}

void TDBListForm::CacheDataChanged(TDBCache *Cache)
{
    if (Cache != cache_ || Cache->ControlsDisabled())
        return;
    UpdateControls();
    if (OnRowChanged)
        OnRowChanged(Cache);
}

int TDBListForm::DefaultPacketOf(TDBCache *Cache) const
{
    return searchStates_.contains(Cache) ? searchStates_.value(Cache).DefaultPacket : Cache->PacketRecords;
}

void TDBListForm::saveSearchState(TDBCache *Cache)
{
    TSearchState &s = searchStates_[Cache];
    s.Texts.clear();
    s.Conditions.clear();
    for (int i = 0; i < go->GetSearchFieldCount(); ++i) {
        const TSearchCondition c = go->GetSearchCondition(i);
        s.Texts << c.Text;
        s.Conditions << QString::number(c.ComboIndex);
    }
}

void TDBListForm::restoreSearchState(TDBCache *Cache)
{
    const TSearchState s = searchStates_.value(Cache);
    for (int i = 0; i < go->GetSearchFieldCount(); ++i)
        go->SetSearchCondition(i, TSearchCondition{s.Conditions.value(i).toInt(), s.Texts.value(i)});
}

void TDBListForm::SetCache(TDBCache *Cache)
{
    if (!Cache)
        return;
    if (TDBRequest *r = Cache->Request())
        r->SetAsyncExecute(isVisible());
    Cache->OnFilterRecord = nullptr;
    if (IsAccessDenied(Cache)) {
        cache_ = Cache;
        go->SetCursor(Cache);
        return;
    }
    TDBCache *previous = cache_;
    if (previous && previous != Cache) {
        saveSearchState(previous);
        go->ClearSearchValues(false);
    }
    const bool wasOpen = Cache->Active();
    const bool seen = searchStates_.contains(Cache);
    cache_ = Cache;
    if (!ListName.isEmpty())
        Cache->ListName = ListName;
    if (!seen) {
        TSearchState s;
        s.DefaultPacket = Cache->PacketRecords;
        if (Cache->ParentPacketRecords && Cache->Request())
            s.DefaultPacket = Cache->Request()->EffectivePacketRecords();
        searchStates_.insert(Cache, s);
    }
    go->SetCursor(Cache);
    if (exportFormats_)
        exportFormats_->SetDataSet(Cache, [this] {
            if (TTableProps *p = cache_ ? cache_->GetTableProps() : nullptr)
                if (!p->GetMultiLabel().isEmpty())
                    return p->GetMultiLabel();
            return windowTitle();
        });
    events_->SetDBCache(Cache);
    if (!NoOpen && !Cache->Active())
        Cache->Open();
    if (previous == Cache) {
        UpdateFilterState();
        return;
    }
    if (seen && wasOpen) {
        restoreSearchState(Cache);
        go->ApplySearch(false);
    } else if (seen) {
        TSearchState &s = searchStates_[Cache];
        s.Texts.clear();
        s.Conditions.clear();
    }
    UpdateControls();
    UpdateFilterState();
    InitToolbars();
    SetRecordPanelPosition(go->ExtFldsP);
}

void TDBListForm::SetListName(const QString &Name)
{
    ListName = Name;
    if (cache_) {
        cache_->ListName = Name;
        go->SetCursor(cache_);
    }
}

bool TDBListForm::IsAccessDenied(TDBCache *Cache)
{
    if (NoRightsCheck)
        return false;
    IListMainForm *m = ListMainForm();
    return !(m && m->CheckTableRight(Cache, 0, this));
}

bool TDBListForm::CanView()
{
    IListMainForm *m = ListMainForm();
    return m && m->CheckTableRight(cache_, 0, this);
}

bool TDBListForm::IsEditForbidden()
{
    IListMainForm *m = ListMainForm();
    return !(m && m->CheckTableRight(cache_, 1, this));
}

int TDBListForm::RightsMask() const { return NoRightsCheck ? 15 : 0; }

TOrvClass TDBListForm::GetRecordEditorClass(int)
{
    return dataModule_ ? dataModule_->GetEditorClass(cache_) : nullptr;
}

void TDBListForm::PostIfEditing(TDataSet *DataSet)
{
    if (DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert))
        DataSet->Post();
}

QString TDBListForm::GetCaptionText()
{
    if (!dataModule_)
        return QString();
    return dataModule_->GetDocumentName(ListName);
}

// ------------------------------------------------------------ state

void TDBListForm::UpdateRecordCounts()
{
    TDBCache *c = cache_;
    if (!c)
        return;
    if (c->HasOption(coNoCount)) {
        SB->SetPanelWidth(0, 0);
        SB->SetPanelWidth(1, 0);
    } else {
        SB->SetPanelWidth(0, 80);
        SB->SetPanelWidth(1, 50);
        TDBRequest *r = c->Request();
        if (r && r->DBAccess() && c->Active()) {
            lastCountSql_ = listform_cpp::prepareCount(RCnt, r);
            TLightQuery *q = RCnt->Query();
            const auto close = OnScopeExit([q] { q->Close(); });
            q->Open();
            c->SetTotalRecs(q->GetDataSet()->FieldByName(QStringLiteral("CNT"))->AsInteger());
        }
        SB->SetPanelText(1, QString::number(c->TotalRecs()));
    }
    SB->SetPanelText(3, QString::number(c->Active() ? c->LoadedRecordCount : 0));
    SB->SetPanelText(5, QString::number(c->Active() ? std::max(0, c->RecordCount()) : 0));
}

void TDBListForm::UpdateFilterState()
{
    TDBCache *c = cache_;
    if (!c)
        return;
    Grid->OutsideFilter();
    const bool hasText = !Grid->ExtraFilter().trimmed().isEmpty();
    const bool filterOn = hasText && c->Filtered();
    if (filterOn) {
        tbFilter->setChecked(true);
        tbFilter->ImageIndex = 9;
        for (QAction *a : {pmFilterOn, mgFilterOn})
            a->setVisible(false);
        for (QAction *a : {pmFilterOff, mgFilterOff}) {
            a->setVisible(true);
            a->setEnabled(hasText);
        }
        pmFilterDel->setEnabled(true);
        mgFilterDel->setEnabled(true);
    } else {
        for (QAction *a : {pmFilterOff, mgFilterOff})
            a->setVisible(false);
        for (QAction *a : {pmFilterOn, mgFilterOn}) {
            a->setVisible(true);
            a->setEnabled(hasText);
        }
        tbFilter->setChecked(false);
        tbFilter->ImageIndex = 6;
        pmFilterDel->setEnabled(hasText);
        mgFilterDel->setEnabled(hasText);
    }
    if (go->IsSearchEmpty())
        for (QAction *a : {pmFilterOn, mgFilterOn, pmFilterOff, mgFilterOff})
            a->setEnabled(false);
    UpdateRecordCounts();
    TDBRequest *r = c->Request();
    const bool voidFilter = r && r->IsVoidFilterEmpty();
    listform_cpp::setShown(pZeroTop, voidFilter);
    listform_cpp::setShown(pNotFull, c->Active() && c->ReloadOnOrderChange() && !voidFilter);
    mgLimit->setChecked(c->PacketRecords != -1);
    const int step = r ? r->PacketIncrement : -1;
    tbLoadAll->setText(step < 0 ? QString() : LCMultiEdit->FormatConst(100, step));
}

void TDBListForm::UpdateControls()
{
    const bool denied = cache_ ? IsAccessDenied(cache_) : false;
    listform_cpp::setShown(pAccess, denied);
    listform_cpp::setShown(pGrid, !denied);
    const bool gridShown = !denied;
    for (QAction *a : {static_cast<QAction *>(tbFind), static_cast<QAction *>(tbFilter),
                       static_cast<QAction *>(tbRefresh), static_cast<QAction *>(tbConfig),
                       static_cast<QAction *>(ToolButton1), static_cast<QAction *>(tbPrint)})
        a->setEnabled(gridShown);
    if (denied) {
        for (QAction *a : {tbNew, tbEdit, tbView, tbDelete})
            a->setEnabled(false);
        return;
    }
    if (!cache_)
        throw EDBKernelError(ClassName() + QStringLiteral(": not assigned Cache"));
    const bool notEmpty = cache_->Active() && !cache_->IsEmpty();
    tbPrint->setEnabled(notEmpty);
    mgPrint->setEnabled(notEmpty);
    UpdateToolButtons(RightsMask());
    if (Grid->GetSelectedField()) {
        UpdateModifyButton();
    } else {
        tbFind->setEnabled(false);
        mgFind->setEnabled(false);
        mgFindNext->setEnabled(false);
    }
    mgFilter->setEnabled(tbFilter->isEnabled());
    if (auto *tree = findChild<QAction *>(QStringLiteral("mmFindTree")))
        tree->setEnabled(tbEdit->isEnabled());
    AfterUpdateControls();
}

void TDBListForm::UpdateToolButtons(int RightsMask)
{
    const bool visible = pGrid->isVisibleTo(this) || !pAccess->isVisibleTo(this);
    const bool notEmpty = cache_ && cache_->Active() && !cache_->IsEmpty();
    const TDBDataEditorHooks &hooks = DBDataEditorHooks();
    const bool registered =
        cache_ && hooks.IsEditorRegistered && hooks.IsEditorRegistered(TDBCache::GetDataSetTableName(cache_));
    tbNew->setEnabled(visible && dataModule_ && dataModule_->GetTableEditorKind(cache_) != 0 && (RightsMask & 4));
    tbEdit->setEnabled(visible && notEmpty && registered && (RightsMask & 2));
    tbDelete->setEnabled(visible && notEmpty && (RightsMask & 8));
    tbView->setEnabled(visible && notEmpty && registered && (RightsMask & 1));
}

void TDBListForm::BuildSearchFieldsMenu(QMenu *Item, QAction *Divider)
{
    if (!Item)
        return;
    Item->clear();
    for (const QString &f : go->SearchFields())
        Item->addAction(go->SearchFieldCaption(f));
    if (Divider)
        Divider->setVisible(!Item->isEmpty());
}

// ------------------------------------------------------------ loading

void TDBListForm::ReloadData()
{
    if (!cache_)
        return;
    if (TDBRequest *r = cache_->Request())
        r->SetAsyncExecute(isVisible());
    cache_->Reopen(false);
}

bool TDBListForm::CanReload() { return tbRefresh->isVisible() && tbRefresh->isEnabled(); }

void TDBListForm::RefreshData() { GetRefreshController()->Refresh(); }

TCacheRefreshController *TDBListForm::GetRefreshController()
{
    if (!refresh_)
        refresh_ = new TCacheRefreshController(this);
    return refresh_;
}

void TDBListForm::ReloadKeepingPosition(bool ReopenWhole)
{
    TDBCache *c = cache_;
    if (!c)
        return;
    const QString key = listform_cpp::currentKey(c);
    const QString keyField = SingleKeyFieldOf(c);
    BeforeReloadHook();
    {
        c->DisableControls();
        const auto enable = OnScopeExit([c] { c->EnableControls(); });
        if (TDataSet *shown = Grid->DataSet())
            if (shown->State() == dsEdit || shown->State() == dsInsert)
                shown->Cancel();
        go->SaveGridState(true);
        if (TDBRequest *r = c->Request())
            r->SetAsyncExecute(isVisible());
        if (!c->Active() || (ReopenWhole && c->PacketRecords == -1))
            c->Reopen(false);
        else if (go->IsSearchActive() || !go->AppliedSearchCondition.isEmpty())
            go->ApplySearch(true);
        else
            c->Reopen(false);
        if (!key.isEmpty() && !keyField.isEmpty())
            c->Locate(keyField, key, 0);
        if (go->ShowsGroupedView() && !key.isEmpty() && !keyField.isEmpty())
            go->GroupedDataSet()->Locate(keyField, key, 0);
        UpdateFilterState();
        if (listform_cpp::currentKey(c) != key && ReturnRowNumber > 0) {
            c->SetRecNo(std::min(ReturnRowNumber, c->RecordCount()));
            ReturnRowNumber = 0;
        }
    }
    AfterReloadHook();
    Changed = true;
    CacheDataChanged(c);
}

void TDBListForm::setPacketSize(TDBCache *Cache, int Size)
{
    Cache->ParentPacketRecords = false;
    Cache->PacketRecords = Size;
    // The request limits the rows it asks for to the same size.
    if (TDBRequest *r = Cache->Request()) {
        r->ParentPacketRecords = false;
        r->PacketRecords = Size;
    }
}

void TDBListForm::afterPacketReload(int)
{
    // The loaded rows are filtered exactly while a search is active.
    cache_->SetFiltered(go->IsSearchActive());
    UpdateFilterState();
}

void TDBListForm::ToggleLoadAll()
{
    TDBCache *c = cache_;
    if (!c)
        return;
    TFxBookmark position;
    SaveCachePosition(c, position);
    const bool all = c->PacketRecords != -1;
    setPacketSize(c, all ? -1 : DefaultPacketOf(c));
    {
        c->DisableControls();
        const auto enable = OnScopeExit([c] { c->EnableControls(); });
        if (all)
            ReopenData();
        else
            c->Reopen(false);
    }
    afterPacketReload(0);
    if (c->IsClientSort())
        c->First();
    else
        RestoreCachePosition(c, position, false);
}

void TDBListForm::LoadMore()
{
    TDBCache *c = cache_;
    if (!c)
        return;
    TFxBookmark position;
    SaveCachePosition(c, position);
    int size = c->PacketRecords;
    if (size != -1) {
        TDBRequest *r = c->Request();
        size += r ? std::max(0, r->PacketIncrement) : 0;
        if (r && r->MaxRecords > 0 && r->MaxRecords < size)
            size = r->MaxRecords;
    }
    setPacketSize(c, size);
    const int savedMode = ReloadMode;
    ReloadMode = 2;
    {
        c->DisableControls();
        const auto enable = OnScopeExit([this, c, savedMode] {
            c->EnableControls();
            ReloadMode = savedMode;
        });
        ReloadListForm(this);
    }
    if (c->IsClientSort())
        c->First();
    else
        RestoreCachePosition(c, position, false);
}

void TDBListForm::ReloadKeepingMarks()
{
    TDBCache *c = cache_;
    if (!c)
        return;
    Grid->setUpdatesEnabled(false);
    const auto paint = OnScopeExit([this] { Grid->setUpdatesEnabled(true); });
    ++ReloadDepth;
    {
        c->DisableControls();
        const auto enable = OnScopeExit([this, c] {
            c->EnableControls();
            --ReloadDepth;
        });
        const TBookmark mark = c->Active() && !c->IsEmpty() ? c->GetBookmark() : TBookmark();
        TDataSet *shown = Grid->DataSet();
        const bool otherShown = shown && shown != c && shown->Active() && !shown->IsEmpty();
        const TBookmark shownMark = otherShown ? shown->GetBookmark() : TBookmark();
        const QStringList marked = Grid->MarkedKeys();
        ReloadData();
        Grid->ApplyMarks(&marked);
        if (c->Active() && !c->IsEmpty() && c->BookmarkValid(mark))
            c->GotoBookmark(mark);
        if (otherShown && shown->Active() && shown->BookmarkValid(shownMark))
            shown->GotoBookmark(shownMark);
        UpdateFilterState();
    }
    UpdateControls();
}

void TDBListForm::RefreshCurrentRecord()
{
    TDBCache *c = cache_;
    if (!c)
        return;
    const QString key = listform_cpp::currentKey(c);
    ReloadKeepingMarks();
    bool ok = false;
    const int id = key.toInt(&ok);
    if (ok && id > 0) {
        c->RefreshRecord(id);
        if (const QString field = SingleKeyFieldOf(c); !field.isEmpty())
            c->Locate(field, id, 0);
    }
}

bool TDBListForm::LocateRecord(bool Forward)
{
    TDataSet *ds = Grid->DataSet();
    TDBCache *c = cache_;
    if (!ds || !c || !ds->Active() || ds->IsEmpty())
        return false;
    const QString keyField = SingleKeyFieldOf(c);
    if (keyField.isEmpty() || !ds->FindField(keyField))
        return false;
    const QString start = ds->FieldByName(keyField)->AsString();
    const auto isGroupRow = [this] {
        return go->ShowsGroupedView() && go->GroupedDataSet()->RowType() != grt_Normal;
    };
    bool found = false;
    {
        ds->DisableControls();
        const auto enable = OnScopeExit([ds] { ds->EnableControls(); });
        for (;;) {
            if (Forward)
                ds->Next();
            else
                ds->Prior();
            if (Forward ? ds->Eof() : ds->Bof())
                break;
            if (ds->FieldByName(keyField)->AsString() != start && !isGroupRow()) {
                found = true;
                break;
            }
        }
        if (!found)
            ds->Locate(keyField, start, 0);
    }
    if (go->ShowsGroupedView())
        c->Locate(keyField, ds->FieldByName(keyField)->Value(), 0);
    return found;
}

void TDBListForm::RememberRowNumber()
{
    if (cache_ && cache_->Active())
        ReturnRowNumber = cache_->RecNo();
}

void TDBListForm::SyncMarkedKeys() { MarkedKeys = Grid->MarkedKeys(); }

QString TDBListForm::GetSelectedKeysText()
{
    SyncMarkedKeys();
    if (!MarkedKeys.isEmpty())
        return MarkedKeys.join(QLatin1Char(','));
    return listform_cpp::currentKey(cache_);
}

void TDBListForm::SetupMarkerColumn()
{
    if (!MultiSelect || !cache_)
        return;
    // A single key field that the cache's rows carry.
    const QString key = SingleKeyFieldOf(cache_);
    if (!key.isEmpty() && (!cache_->Active() || cache_->FindField(key)))
        go->EnsureMarkerColumn(key);
}

void TDBListForm::AfterCacheOpen()
{
    if (isActiveWindow() || (HostForm && HostForm->isActiveWindow()) || ReRegisterOnOpen)
        RegisterActiveFilters();
}

// ------------------------------------------------------------ small parts

void TDBListForm::CloseList() { close(); }

bool TDBListForm::GetGridTabStop() const { return Grid->focusPolicy() & Qt::TabFocus; }

void TDBListForm::SetGridTabStop(bool On) { Grid->setFocusPolicy(On ? Qt::StrongFocus : Qt::ClickFocus); }

void TDBListForm::GridDoubleClicked(QObject *)
{
    if (cache_ && cache_->Active() && !cache_->IsEmpty())
        ViewCommand();
}

void TDBListForm::ReadIniSettings(TIniFileFake *Ini, const QString &Section)
{
    TWithGlossForm::ReadIniSettings(Ini, Section);
    if (Ini)
        CsvFile = Ini->ReadString(Section, QStringLiteral("CSVFile"), CsvFile);
    ReportViewer->LoadLinks();
}

void TDBListForm::WriteIniSettings(TIniFileFake *Ini, const QString &Section)
{
    TWithGlossForm::WriteIniSettings(Ini, Section);
    if (Ini)
        Ini->WriteString(Section, QStringLiteral("CSVFile"), CsvFile);
}

QString TDBListForm::GetSettingsKey() const
{
    const QString base = TWithGlossForm::GetSettingsKey();
    return SettingsSubKey.isEmpty() ? base : base + QLatin1Char('_') + SettingsSubKey;
}

void TDBListForm::InitToolbars()
{
    if (cache_ && cache_->Request()) {
        TDBData *m = dataModule_;
        const QString file = m ? m->GetFileName() : QString();
        if (!file.isEmpty())
            SettingsSubKey = QFileInfo(file).completeBaseName();
        else
            SettingsSubKey = cache_->Request()->GetMainTableName();
    }
    TWithGlossForm::InitToolbars();
}

void TDBListForm::GetCurrentSelection(const QString &, QString &Text)
{
    Text = cache_ && cache_->Active() ? GetSelectedKeysText() : QString();
}

void TDBListForm::RestoreAndShow()
{
    if (isEnabled()) {
        TWithGlossForm::RestoreAndShow();
        return;
    }
    if (auto *editor = qobject_cast<TOrvLightForm *>(GetActiveEditor()))
        if (IOrvTaskPanel *panel = OrvTaskPanel())
            panel->ShowForm(editor);
}

QWidget *TDBListForm::GetActiveEditor() const
{
    for (qsizetype i = OpenEditors.size() - 1; i >= 0; --i)
        if (OpenEditors[i])
            return OpenEditors[i];
    return nullptr;
}

TDataSet *TDBListForm::GridDataSet() const { return Grid ? Grid->DataSet() : nullptr; }

void TDBListForm::SetGridEnabled(bool Enabled)
{
    if (Grid)
        Grid->setEnabled(Enabled);
}

bool TDBListForm::ReloadsRecordAfterEditor() const { return go && go->ReloadRecAfterEditor; }

int TDBListForm::ShowListModal()
{
    if (CloseAction == caFree)
        CloseAction = caHide;
    return ShowModal();
}

void TDBListForm::FormActivate()
{
    if (!cache_)
        throw EDBKernelError(QStringLiteral("Failed set active data for the list..."));
    RegisterActiveFilters();
}

QString TDBListForm::GetReloadKey()
{
    if (reloadKey_.isEmpty())
        reloadKey_ = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    return reloadKey_;
}

bool TDBListForm::GetReloadEnabled() { return go->UseReloadData && !go->Busy; }
int TDBListForm::GetReloadInterval() { return go->ReloadDataInterval; }

bool TDBListForm::ReloadNow()
{
    if (ReloadSuspended || !isVisible() || window() != QApplication::activeWindow())
        return false;
    ReloadKeepingMarks();
    return true;
}

bool TDBListForm::TakeSearchChanged() { return std::exchange(Changed, false); }

// ------------------------------------------------------------ window

void TDBListForm::PostUserMessage(int Message)
{
    QPointer<TDBListForm> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, Message] {
            if (self)
                self->HandleUserMessage(Message);
        },
        Qt::QueuedConnection);
}

void TDBListForm::HandleUserMessage(int Message)
{
    if (Message == UserMessageAfterShow) {
        if (FocusSearch && go->GetSearchFieldCount() > 0)
            if (auto *e = qobject_cast<QWidget *>(go->GetSearchItem(0).Edit); e && e->isVisible())
                e->setFocus();
        if (AfterShow && !customHookDone_) {
            customHookDone_ = true;
            CustomMessageHook();
        }
    } else if (Message == UserMessageView) {
        ViewCommand();
    }
}

void TDBListForm::showEvent(QShowEvent *event)
{
    TWithGlossForm::showEvent(event);
    if (event->spontaneous())
        return;
    hookRowChanges(true);
    if (cache_ && cache_->Request())
        cache_->Request()->SetAsyncExecute(true);
    if (go->IsGroupingActive() && Grid->DataSet() && Grid->DataSet()->Active())
        Grid->DataSet()->First();
    // A list whose cache was closed meanwhile reads again with its search.
    if (cache_ && !cache_->Active() && !NoOpen && !IsAccessDenied(cache_)) {
        if (go->IsSearchActive() || !go->AppliedSearchCondition.isEmpty())
            go->ApplySearch(true);
        else
            cache_->Open();
    }
    if (cache_)
        UpdateControls();
    if (IListMainForm *m = ListMainForm()) {
        ReportViewer->AddLinkedReportItems = m->LinkedReportItems();
        ReportViewer->LinkDialog = m->LinkReportsDialog();
    }
    ReportViewer->BuildMenu();
    // The tool bars' buttons already stand in the order of their actions;
    // a button whose action has a menu shows its arrow apart.
    for (QToolBar *bar : {ToolBarView, ToolBarMenu, tbSetting})
        listform_cpp::menuArrows(bar);
    createUpdatesController();
    QWidget *outer = this;
    while (outer->parentWidget())
        outer = outer->parentWidget();
    if (outer->objectName().compare(QStringLiteral("VXMAIN"), Qt::CaseInsensitive) != 0)
        PostUserMessage(UserMessageAfterShow);
}

void TDBListForm::hideEvent(QHideEvent *event)
{
    TWithGlossForm::hideEvent(event);
    if (event->spontaneous())
        return;
    hookRowChanges(false);
    if (cache_ && cache_->Request())
        cache_->Request()->SetAsyncExecute(false);
    if (cache_)
        UnregisterActiveFilters(cache_);
    dropActiveFilterEntries();
}

void TDBListForm::closeEvent(QCloseEvent *event)
{
    TWithGlossForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (QWidget *grabber = QWidget::mouseGrabber(); grabber && isAncestorOf(grabber))
        grabber->releaseMouse();
    // A pending edit is saved; when it cannot be, the window stays open.
    try {
        go->SaveGridState(false);
        if (TDataSet *ds = Grid->DataSet())
            ds->CheckBrowseMode();
    } catch (const std::exception &e) {
        event->ignore();
        ShowAppError(e);
        return;
    }
    if (CloseAction == caFree)
        setAttribute(Qt::WA_DeleteOnClose);
}

bool TDBListForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Nothing may leave an event handler: the application shows it.
        try {
            FormActivate();
        } catch (const std::exception &e) {
            ShowAppError(e);
        }
    }
    return TWithGlossForm::event(event);
}

// ------------------------------------------------------------ unit helpers

// The group update needs a document query naming an update table with
// updatable fields, and the edit right.
void TDBListForm::createUpdatesController()
{
    if (!updates_ && cache_ && dataModule_ && dataModule_->Report &&
        !dataModule_->Report->UpdateTable.isEmpty() && !dataModule_->Report->UpdateFields.isEmpty() &&
        (NoRightsCheck || (ListMainForm() && ListMainForm()->CheckTableRight(cache_, 1, this))))
        updates_ = new TDBListUpdatesController(this);
    tbModify->setVisible(updates_ != nullptr);
}

bool TDBListForm::IsGroupUpdateField(const QString &FieldName) const
{
    return updates_ && updates_->IsUpdateField(FieldName);
}

void ReloadListForm(TDBListForm *List) { List->GetRefreshController()->Refresh(); }

bool ListFormSettingsKey(const QWidget *Owner, TDBCache *Cache, QString &Key)
{
    const auto *list = qobject_cast<const TDBListForm *>(Owner);
    TDBData *module = list ? list->DataModule() : nullptr;
    if (!module || module->GetFileName().isEmpty() || !Cache)
        return false;
    Key = module->GetDocumentName();
    if (Cache != module->GetMainCache() && !Cache->Name().isEmpty())
        Key += QLatin1Char('_') + Cache->Name();
    return true;
}

bool ListFormDocument(QObject *Grid, QString &DocFile, QString &ClassName)
{
    for (QObject *o = Grid; o; o = o->parent()) {
        auto *list = qobject_cast<TDBListForm *>(o);
        if (!list)
            continue;
        if (!list->DataModule())
            return false;
        DocFile = list->DataModule()->GetFileName();
        ClassName = QString::fromLatin1(list->metaObject()->className());
        return true;
    }
    return false;
}

void InstallListForm()
{
    RegisterFormClass<TDBListForm>();
    ListFormSaveKeyHook() = &ListFormSettingsKey;
    GridListDocumentHook() = &ListFormDocument;
}
