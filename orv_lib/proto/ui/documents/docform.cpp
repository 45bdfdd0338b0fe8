/*
 * Implements the document list window: a database list with a parameter and filter dialog, saved
 * parameter templates, external prints, drill-down reports and patient actions, which also serves
 * as the chooser of a lookup field. InitData joins the data module, filter form and parameter
 * form, then opens the cache directly or through the filter dialog. RunQuery and ApplyTemplate
 * later change the same request and reopen the same cache, after which controls, edit masks and
 * filter state are refreshed. Program-wide hook objects let the host supply rights, reports and
 * patient commands, and features whose hook is empty stay hidden or do nothing.
 */
#include "orv_lib/proto/ui/documents/docform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/report/reportserver.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace docform_cpp {

// Texts of this window are looked up by number in the "db_list" language section, so a number used
// below must exist there.
QString dbList(int n) { return LCText(QStringLiteral("db_list"), n); }

// The object name also serves as the first caption. The bar is both the parent and the place where
// the button is shown, so the caller need not delete it.
TToolButton *button(QToolBar *bar, const char *name, const QString &hint)
{
    auto *b = new TToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(name));
    b->setToolTip(hint);
    bar->addAction(b);
    return b;
}

QAction *item(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Only an explicit Yes gives true; whatever other result the dialog returns counts as No.
bool yes(const QString &text)
{
    return OrvMessageDlgBtns(text, mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

} // namespace docform_cpp

// ------------------------------------------------------------ external prints

void TExtPrintList::Assign(const TExtPrintList &Other)
{
    // A deep copy: each list owns its own TExtPrint objects, so the ItemIndex values a form writes
    // into its copy do not reach the source list. Null entries are copied as null, which keeps
    // positions and Count() equal.
    items_.clear();
    for (const auto &p : Other.items_)
        items_.push_back(p ? std::make_unique<TExtPrint>(*p) : nullptr);
}

// A null result is an ordinary answer here: ReportViewerReportRun2 takes it to mean that the index
// belongs to someone else's report.
TExtPrint *TExtPrintList::FindByItemIndex(int N) const
{
    for (const auto &p : items_)
        if (p && p->ItemIndex == N)
            return p.get();
    return nullptr;
}

// One list for the whole program, created on the first call. Forms copy it when they add their
// prints, so entries registered later do not appear in a form that already has its copy.
TExtPrintList &ExternalPrints()
{
    static TExtPrintList list;
    return list;
}

TDocListReportHooks &DocListReportHooks()
{
    static TDocListReportHooks hooks;
    return hooks;
}

// Returns a reference to the pointer so that code opening a chooser can set it before the form is
// constructed; the constructor is where the form picks it up.
TDBLookup *&TDBDocForm::CurrentLookup()
{
    static TDBLookup *lookup = nullptr;
    return lookup;
}

// ------------------------------------------------------------ construction

TDBDocForm::TDBDocForm(QWidget *Owner) : TDBListForm(Owner)
{
    setObjectName(QStringLiteral("DBDocForm"));
    // Read once, at construction. A null value makes this an ordinary list, and a later change of
    // CurrentLookup() does not affect this form.
    lookup_ = CurrentLookup();
    createDocComponents();
    // Holds extra conditions of this list. The copier set in InitData appends them to whichever
    // request the parameter form hands over.
    condition_ = new TDBRequest(this);
    condition_->setObjectName(QStringLiteral("ConditionRequest"));
}

TDBDocForm::~TDBDocForm()
{
    // The lookup keeps pointers to its chooser form and data module; they are cleared so that it
    // does not reach for this form after its end.
    if (lookup_) {
        lookup_->ChooserForm = nullptr;
        lookup_->ChooserDataModule = nullptr;
    }
    restoreCustomPanel();
    // The installed handler captures this form, so it must not stay in the viewer. The earlier
    // handler is put back only if AddExternalPrints really replaced it.
    if (ReportViewer && extPrintsOffered_)
        ReportViewer->OnRun = previousRun_;
    runner_.reset();
    // The filter may belong to the caller and outlive this form, so it is detached from the
    // parameter form before params_ is destroyed below. Only a filter created by InitData is
    // deleted, and not while the application object is already closing down.
    if (filter_) {
        filter_->SetParamsForm(nullptr);
        if (ownsFilter_ && !QCoreApplication::closingDown())
            delete filter_;
    }
    params_.reset();
    // Any document list's end ends the host's new-record hook.
    DocFormHostHooks().NewRecord = nullptr;
}

void TDBDocForm::createDocComponents()
{
    using docform_cpp::button;
    using docform_cpp::item;
    tbSyn = button(ToolBarView, "tbSyn", QString());
    tbSyn->setVisible(false);
    tbPatDoc = button(ToolBarView, "tbPatDoc", QStringLiteral("Открыть ЭМК пациента"));
    btnPatInfo = button(ToolBarView, "btnPatInfo", QStringLiteral("Информация о пациенте"));
    btnCreatePatPlan =
        button(ToolBarView, "btnCreatePatPlan", QStringLiteral("Создать план лечения для выбранных пациентов"));
    pmCreatePatPlan = new QMenu(this);
    pmCreatePatPlan->setObjectName(QStringLiteral("pmCreatePatPlan"));
    miAutoActivatePlan = item(pmCreatePatPlan, "miAutoActivatePlan",
                              QStringLiteral("Автоматическая активация плана лечения"));
    miAutoActivatePlan->setCheckable(true);
    btnCreatePatPlan->setMenu(pmCreatePatPlan);
    tbOpenPlan = button(ToolBarView, "tbOpenPlan", QStringLiteral("Открыть расписание"));
    // The patient actions show only where the host handles them.
    for (QAction *a : {tbPatDoc, btnPatInfo, btnCreatePatPlan, tbOpenPlan})
        a->setVisible(false);

    mSQLFilter = new QMenu(this);
    mSQLFilter->setObjectName(QStringLiteral("mSQLFilter"));
    mQuery = item(mSQLFilter, "mQuery", QStringLiteral("Query"));
    mTempl = new QMenu(QStringLiteral("Templates"), mSQLFilter);
    mTempl->setObjectName(QStringLiteral("mTemplMenu"));
    mTemplItem = mSQLFilter->addMenu(mTempl);
    mTemplItem->setObjectName(QStringLiteral("mTempl"));
    mFilter1 = new QMenu(QStringLiteral("Filter"), mSQLFilter);
    mFilter1->setObjectName(QStringLiteral("mFilter1Menu"));
    mFilter1Item = mSQLFilter->addMenu(mFilter1);
    mFilter1Item->setObjectName(QStringLiteral("mFilter1"));
    pmFilterEdit1 = item(mFilter1, "pmFilterEdit1", pmFilterEdit->text());
    pmFilterOff1 = item(mFilter1, "pmFilterOff1", pmFilterOff->text());
    pmFilterOn1 = item(mFilter1, "pmFilterOn1", pmFilterOn->text());
    pmFilterDel1 = item(mFilter1, "pmFilterDel1", pmFilterDel->text());
    N3 = mFilter1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    mSearchFields1 = new QMenu(QStringLiteral("Search fields"), mFilter1);
    mSearchFields1->setObjectName(QStringLiteral("mSearchFields1Menu"));
    mSearchFields1Item = mFilter1->addMenu(mSearchFields1);
    mSearchFields1Item->setObjectName(QStringLiteral("mSearchFields1"));
    // The copies run the list's own filter items.
    for (auto [copy, original] : {std::pair{pmFilterEdit1, pmFilterEdit}, std::pair{pmFilterOff1, pmFilterOff},
                                  std::pair{pmFilterOn1, pmFilterOn}, std::pair{pmFilterDel1, pmFilterDel}})
        connect(copy, &QAction::triggered, original, &QAction::trigger);
    tbFilter->setMenu(mSQLFilter);
    // The default action tells which way of filtering comes first; InitData moves it to the filter
    // submenu when the list opens without the dialog.
    mSQLFilter->setDefaultAction(mQuery);
    // The available search fields can differ between openings, so the submenu is rebuilt each time
    // the menu is about to show.
    connect(mSQLFilter, &QMenu::aboutToShow, this, [this] { BuildSearchFieldsMenu(mSearchFields1, nullptr); });

    // The new entries are inserted before the menu's former first action, which gives the order
    // Query, Templates, separator, then the list's own items. If the menu is empty, first is null
    // and Qt appends them instead.
    QAction *first = mGrid->actions().value(0);
    mgQuery = new QAction(QStringLiteral("Query"), mGrid);
    mgQuery->setObjectName(QStringLiteral("mgQuery"));
    mGrid->insertAction(first, mgQuery);
    mgTempl = new QAction(QStringLiteral("Templates"), mGrid);
    mgTempl->setObjectName(QStringLiteral("mgTempl"));
    mGrid->insertAction(first, mgTempl);
    mS3 = mGrid->insertSeparator(first);
    mS3->setObjectName(QStringLiteral("mS3"));
    MT = new QMenu(this);
    MT->setObjectName(QStringLiteral("MT"));
    // This separator and mgClear belong to the form and not to MT. QMenu::clear() deletes only
    // actions the menu owns, so RebuildTemplateMenus can empty MT and add these two again.
    N2 = new QAction(this);
    N2->setSeparator(true);
    N2->setObjectName(QStringLiteral("N2"));
    mgClear = new QAction(QStringLiteral("Effacer"), this);
    mgClear->setObjectName(QStringLiteral("mgClear"));

    // The chooser's panel above the grid: the templates and search fields.
    pCustom = new QWidget(pGrid);
    pCustom->setObjectName(QStringLiteral("pCustom"));
    auto *custom = new QVBoxLayout(pCustom);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(0);
    pCustom->hide();
    LookupToolPanel = new QWidget(pGrid);
    LookupToolPanel->setObjectName(QStringLiteral("LookupToolPanel"));
    auto *tools = new QHBoxLayout(LookupToolPanel);
    tools->setContentsMargins(4, 2, 4, 2);
    tools->setSpacing(4);
    tools->addStretch(1);
    lSearch = new QLabel(LookupToolPanel);
    lSearch->setObjectName(QStringLiteral("lSearch"));
    cbSearchFields = new QComboBox(LookupToolPanel);
    cbSearchFields->setObjectName(QStringLiteral("cbSearchFields"));
    lTempl = new QLabel(LookupToolPanel);
    lTempl->setObjectName(QStringLiteral("lTempl"));
    cbTempl = new QComboBox(LookupToolPanel);
    cbTempl->setObjectName(QStringLiteral("cbTempl"));
    tools->addWidget(lSearch);
    tools->addWidget(cbSearchFields);
    tools->addSpacing(8);
    tools->addWidget(lTempl);
    tools->addWidget(cbTempl);
    LookupToolPanel->hide();
    // Positions 0 and 1 put both panels above the grid. With another kind of layout they are not
    // inserted and stay hidden children of pGrid.
    if (auto *gridLayout = qobject_cast<QVBoxLayout *>(pGrid->layout())) {
        gridLayout->insertWidget(0, pCustom);
        gridLayout->insertWidget(1, LookupToolPanel);
    }

    RUpd = new TDBRequest(this);
    RUpd->setObjectName(QStringLiteral("RUpd"));
    // Keeps a copy of the list's request while the filter dialog is open, so that RunQuery can go
    // back to the former conditions.
    RSave = new TDBRequest(this);
    RSave->setObjectName(QStringLiteral("RSave"));
    // The data set handed to external print handlers; FillExtPrintDataSet rebuilds its fields and
    // rows before each call.
    CExtPrint = new TClientDataSet(this);
    CExtPrint->setObjectName(QStringLiteral("CExtPrint"));
    LCCommon = new TLC(this);
    LCCommon->setObjectName(QStringLiteral("LCCommon"));
    // Each entry is "number=text", and GetConst(1) in AskContinueEmpty fetches the first one by
    // that number.
    LCCommon->SetConsts(QStringList{QStringLiteral("1=Выборка пуста - не заданы основные условия фильтра, продолжать ?"),
                                    QStringLiteral("2=Не выбрано ни одной записи.")});

    connect(mQuery, &QAction::triggered, this, [this] { RunQuery(); });
    connect(mgQuery, &QAction::triggered, this, [this] { RunQuery(); });
    // The templates open as a popup at the grid's top left corner; an empty menu is not shown at
    // all.
    connect(mgTempl, &QAction::triggered, this, [this] {
        if (!MT->isEmpty())
            MT->popup(Grid->mapToGlobal(QPoint(0, 0)));
    });
    connect(tbPatDoc, &QAction::triggered, this, [this] { tbPatDocClick(); });
    connect(tbOpenPlan, &QAction::triggered, this, [this] { tbOpenPlanClick(); });
    connect(btnCreatePatPlan, &QAction::triggered, this, [this] { btnCreatePatPlanClick(); });
    // The activated signal is sent for a choice by the user and not for setCurrentIndex(), so
    // RebuildTemplateMenus and ApplyTemplate can set the box without running a template again.
    connect(cbTempl, qOverload<int>(&QComboBox::activated), this, [this] { cbTemplClick(); });
    connect(cbSearchFields, qOverload<int>(&QComboBox::activated), this, [this] { cbSearchFieldsClick(); });
    // Checked on each opening of the grid menu. The filter entry is off only if the open cache is
    // empty with neither a filter nor a search; an empty result caused by a filter leaves it on,
    // so the user can change that filter.
    connect(mGrid, &QMenu::aboutToShow, this, [this] {
        TDBCache *c = Cache();
        const bool emptyNoFilter = c && c->Active() && c->IsEmpty() && !c->Filtered() && go->IsSearchEmpty();
        mgFilter->setEnabled(!emptyNoFilter);
    });
    // The list's own commands of these buttons run inside the document's.
    disconnect(tbFilter, &QAction::triggered, this, nullptr);
    // This connection must follow the disconnect, which removes every earlier connection from this
    // signal to the form. The button runs the query while the Query entry is usable and otherwise
    // acts as the plain filter button.
    connect(tbFilter, &QAction::triggered, this, [this] {
        if (mQuery->isEnabled() && mQuery->isVisible())
            RunQuery();
        else
            FilterButtonClick();
    });
    disconnect(tbNew, &QAction::triggered, this, nullptr);
    // The host's new-record hook runs first, then the list's own command.
    connect(tbNew, &QAction::triggered, this, [this] {
        tbNewClick();
        NewCommand();
    });
    disconnect(tbConfig, &QAction::triggered, this, nullptr);
    // The order is the reverse of the New button: the configuration comes first, so that the
    // marker column and the bold drill-down columns are put back on the columns it leaves behind.
    connect(tbConfig, &QAction::triggered, this, [this] {
        ConfigureCommand();
        tbConfigClick();
    });
    // Ctrl+double click runs the column's drill-down.
    Grid->viewport()->installEventFilter(this);
}

void TDBDocForm::FormCreate()
{
    TDBListForm::FormCreate();
    // Makes RunQuery set the packet size back to the cache's default before each query.
    resetPacketSize_ = true;
    ReloadRowsOnSave = false;
    SetupPatientInfoButton();
    // The hook may still be unset at this point; RunDrilldown tries again when a drill-down is
    // first needed.
    if (DocListReportHooks().MakeDrilldownRunner)
        runner_ = DocListReportHooks().MakeDrilldownRunner(this);
    // A chooser is hidden on closing and not destroyed, so the lookup can show the same form
    // again.
    if (lookup_)
        CloseAction = caHide;
}

// The caller keeps ownership of the filter. Call this before InitData, which creates a filter of
// its own only if none is set by then.
void TDBDocForm::SetFilterForm(TDBFilter *Filter)
{
    filter_ = Filter;
    ownsFilter_ = false;
}

// ------------------------------------------------------------ preparing the data

bool TDBDocForm::InitData()
{
    // The order below matters: rights are checked before anything is bound, the base form binds
    // the cache while it is still closed, the filter and parameter forms are connected, and only
    // then are rows read. The result tells whether the list has data to show and is also kept in
    // DataReady.
    TDBData *m = DataModule();
    if (!m)
        throw EDBKernelError(QStringLiteral("Not defined datamodule for ") + ClassName());
    const TDocFormHostHooks &hooks = DocFormHostHooks();
    // Bit 1 of the host's answer must be set for the main table. For example, 3 passes because 3 &
    // 1 is 1, while 2 is refused because 2 & 1 is 0. The check is left out when it is switched
    // off, when there is no hook or template request, or when the table name is empty.
    if (!NoRightsCheck && hooks.DocumentRights && m->TemplateRequest) {
        const QString table = m->TemplateRequest->GetMainTableName();
        if (!table.isEmpty() && !(hooks.DocumentRights(table) & 1)) {
            if (DBEditFormHooks().AccessDenied)
                DBEditFormHooks().AccessDenied(docform_cpp::dbList(51));
            else
                throw EDBKernelError(docform_cpp::dbList(51));
        }
    }
    // The list form binds the cache (closed: the parameters come first).
    {
        // The caller's NoOpen value is put back when the block is left, also if the base class
        // throws.
        const bool noOpen = NoOpen;
        NoOpen = true;
        const auto restore = OnScopeExit([this, noOpen] { NoOpen = noOpen; });
        TDBListForm::InitData();
    }

    // Created without an owner, so the destructor has to delete it; ownsFilter_ records that.
    if (!filter_) {
        filter_ = CreateForm<TDBFilter>(nullptr);
        ownsFilter_ = true;
    }
    // The report module may supply a full parameter form. If it has no hook, or the hook returns
    // nothing, the plain form is used, so params_ is not null from here on.
    if (DocListReportHooks().MakeParamsForm)
        params_ = DocListReportHooks().MakeParamsForm(this);
    if (!params_)
        params_ = std::make_unique<TPlainDocParamsForm>(Cache());
    SetDocumentRequest(m->TemplateRequest);
    AfterFormsHook();
    filter_->SetParamsForm(params_.get());
    params_->BindList(this, filter_->sbUserParams);
    params_->BuildFieldMenu(m->GetFileName());
    // A drill-down run opens the document with its values (the data
    // module's "OpenParams").
    const QVariant openParams = m->property("OpenParams");
    // Only the presence of the property counts: an empty map still marks a drill-down and makes
    // the list open without the dialog.
    const bool drilledDown = openParams.isValid();
    if (drilledDown) {
        // The map is turned into "name=value" lines, so an entry DEPT with the number 7 becomes
        // "DEPT=7".
        TDrilldownReportRunParams run;
        const QVariantMap values = openParams.toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            run.Values << it.key() + QLatin1Char('=') + it.value().toString();
        // The lambda holds its own copy of run, because the local variable is gone by the time the
        // parameter form may call it.
        params_->SetDrilldownValues([run](TDrilldownReportRunParams &p) { p = run; }, run);
    }
    params_->SetChangeHandler([this] { ParamsChangedHook(); });
    // The conditions are appended to those the target already has, each as a copy of its own, so
    // condition_ stays unchanged.
    params_->SetConditionCopier([this](TDBRequest *Target) {
        for (int i = 0; i < condition_->Where().Count(); ++i)
            Target->Where().Add()->Assign(*condition_->Where().GetItem(i));
    });
    params_->SetCaptionText(docform_cpp::dbList(48));
    // Must come before the choice of the opening path below, which reads the visibility of mgTempl
    // that is set here.
    UpdateTemplateMenus();
    if (!SkipSavedParamSets)
        params_->ListSavedParamSets();
    filter_->SetCaptionBase(windowTitle());
    params_->SetFirstOpen(true);

    bool result = false;
    // The dialog is skipped for a drill-down, or when there is no default parameter set and the
    // templates entry is hidden or SecondFlag is set. For example, with three active templates, no
    // default set and SecondFlag off, mgTempl is visible, direct is false and the filter dialog
    // opens.
    const bool direct =
        drilledDown || (!params_->HasDefaultParamSet() && (!mgTempl->isVisible() || SecondFlag));
    if (direct) {
        mSQLFilter->setDefaultAction(mFilter1Item);
        if (params_->TemplatesActive()) {
            BeforeFirstFilterHook();
            params_->ApplyFilters();
        }
        openData();
        result = true;
    } else {
        // A default parameter set is tried without asking. If rows come, or EmptyResultMode is 0,
        // the list is ready. In mode 1 the user may accept the empty list; with another mode, a No
        // or an error, result stays false and the filter dialog follows.
        if (params_->HasDefaultParamSet() && !SkipDefaultParamSet) {
            try {
                loadUnderWait([this] { openData(); });
                const bool empty = Cache()->IsEmpty();
                result = !(EmptyResultMode != 0 && empty);
                if (!result && EmptyResultMode == 1)
                    result = AskContinueEmpty();
            } catch (const std::exception &e) {
                ShowAppError(e);
                result = false;
            }
        }
        if (!result) {
            // The parameters are about to be shown to the user, so the first-open state ends
            // before the lookup parameters are searched.
            params_->SetFirstOpen(false);
            params_->SearchLookupParams();
            // Some filters need the fields of the result before they can be shown, so the
            // structure is fetched without rows first.
            if (filter_->StructureFirst)
                loadStructure();
            // If the dialog is not confirmed, result stays false, no rows are loaded here and
            // InitData reports that the list has no data to show.
            if (filter_->ShowModal() == 1) {
                loadUnderWait([this, &result] { result = LoadWithEmptyCheck(); });
                UpdateFilterState();
            }
        }
    }
    // Edit masks and bold columns are set only now, since masks need the fields of an open cache.
    if (result) {
        RebuildTemplateMenus();
        // FormCreate switches this off, so it takes effect only if something turned
        // ReloadRowsOnSave on in between. The options are added to those already set.
        if (ReloadRowsOnSave && Cache())
            Cache()->Options |= CacheOption(coRefreshReloadRecOnInsert) | CacheOption(coRefreshReloadRecOnUpdate);
        if (!filter_->GetFilterTitle().isEmpty())
            setWindowTitle(filter_->GetFilterTitle());
        applyEditMasks();
        boldDrilldownColumns();
    }
    DataReady = result;
    return result;
}

// May be called on a cache that is already open: the rows are then not read again, but the buttons
// and filter state are still refreshed.
void TDBDocForm::openData()
{
    TDBCache *c = Cache();
    if (!c)
        return;
    if (!c->Active())
        c->Open();
    UpdateControls();
    UpdateFilterState();
}

void TDBDocForm::loadStructure()
{
    TDBCache *c = Cache();
    TDBRequest *r = c ? c->Request() : nullptr;
    if (!r)
        return;
    // The condition "0=1" matches no row, so the reopened cache gets its fields but no records.
    TWhereItem *none = r->Where().Add();
    none->SetText(QStringLiteral("0=1"));
    // The condition has to go even if Reopen throws, or each later query would be empty. Its
    // position is looked up at that moment, because the list of conditions may have changed
    // meanwhile.
    const auto restore = OnScopeExit([r, none] {
        const int i = r->Where().IndexOf(none);
        if (i >= 0)
            r->Where().Delete(i);
    });
    c->Reopen(false);
}

void TDBDocForm::loadUnderWait(const std::function<void()> &Load)
{
    // The wait window appears only over a visible form. The unique_ptr takes it away when Load
    // returns and also when it throws.
    std::unique_ptr<TfRun> wait;
    if (isVisible()) {
        wait.reset(TfRun::Create(this));
        wait->Start(wait->Text(QStringLiteral("2")), 0, 0);
    }
    Load();
}

void TDBDocForm::applyEditMasks()
{
    TDBData *m = DataModule();
    TDBCache *c = Cache();
    if (!m || !m->Report || !c || !c->Active())
        return;
    // Each line is "field=mask" and is split at the first "=", so a mask may contain that sign:
    // "CODE=00=00" sets the mask "00=00" on CODE. Lines without "=" or with nothing before it are
    // skipped, as are names the cache does not have. Only the field name is trimmed, since spaces
    // can be part of a mask.
    for (const QString &line : m->Report->EditMasks) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        if (TField *f = c->FindField(line.left(eq).trimmed()))
            f->SetEditMask(line.mid(eq + 1));
    }
}

// Marks the columns whose field has a drill-down in the report, the ones RunDrilldown reacts to.
// The font is changed on a copy and set back, which keeps the column's other font settings.
void TDBDocForm::boldDrilldownColumns()
{
    TDBData *m = DataModule();
    if (!m || !m->Report || m->Report->Drilldowns.isEmpty())
        return;
    TPowerDBGridColumns *columns = Grid->Columns();
    for (int i = 0; columns && i < columns->Count(); ++i) {
        TColumn *col = columns->Items(i);
        if (!m->Report->FindDrilldown(col->FieldName()))
            continue;
        TGridFont font = col->Font();
        font.Font.setBold(true);
        col->SetFont(font);
    }
}

// Returns true when the list should stay with the rows just read and false when the user gives up;
// RunQuery answers false by going back to the former request. With EmptyResultMode 0 an empty
// result is accepted without a question.
bool TDBDocForm::LoadWithEmptyCheck()
{
    TDBCache *c = Cache();
    if (!c)
        return false;
    c->Reopen(false);
    applyEditMasks();
    UpdateFilterState();
    if (!c->IsEmpty() || EmptyResultMode == 0)
        return true;
    // Yes means different things by mode. In mode 2 it leads back to the filter dialog and No ends
    // with false; in the other modes Yes accepts the empty list and No leads to the dialog. For
    // example, in mode 1: no rows, the user answers No, changes the filter and confirms, twelve
    // rows come, and the result is true. Leaving the dialog unconfirmed ends with false.
    for (;;) {
        if (EmptyResultMode == 2) {
            if (!docform_cpp::yes(lccEmptySelection))
                return false;
        } else if (AskContinueEmpty()) {
            return true;
        }
        if (filter_->ShowModal() != 1)
            return false;
        loadUnderWait([c] { c->Reopen(false); });
        applyEditMasks();
        UpdateFilterState();
        if (!c->IsEmpty())
            return true;
    }
}

bool TDBDocForm::AskContinueEmpty()
{
    TDBCache *c = Cache();
    TDBRequest *r = c ? c->Request() : nullptr;
    // When the request reports that its main filter conditions are empty, the question says so;
    // otherwise, and without a request, the general text is used.
    const QString text = r && r->IsVoidFilterEmpty() ? LCCommon->GetConst(1) : lccEmptySetContinue;
    return docform_cpp::yes(text);
}

// ------------------------------------------------------------ query and templates

void TDBDocForm::RunQuery()
{
    // Does nothing until InitData has created the filter and parameter forms.
    TDBCache *c = Cache();
    if (!c || !filter_ || !params_)
        return;
    if (resetPacketSize_) {
        c->ParentPacketRecords = false;
        c->PacketRecords = DefaultPacketOf(c);
    }
    // The button shows whether the cache is filtered, not whether it was just clicked.
    tbFilter->setChecked(c->Filtered());
    if (params_->HasParams()) {
        params_->SetFirstOpen(false);
        params_->SearchLookupParams();
        // The dialog may change the request, so with parameters its present state is saved first.
        if (TDBRequest *r = c->Request()) {
            RSave->Assign(*r);
            RSave->SetDBAccess(r->DBAccess());
        }
    }
    if (filter_->ShowModal() == 1) {
        bool ok = false;
        loadUnderWait([this, &ok] { ok = LoadWithEmptyCheck(); });
        // The user refused the result, so the former conditions are put back and their rows read
        // again.
        if (!ok && c->Request()) {
            c->Request()->Assign(*RSave);
            c->Reopen(false);
        }
        // The marks belong to the rows of the former query.
        Grid->ClearMarks();
        Grid->viewport()->update();
        AfterQueryHook();
        UpdateControls();
    } else if (!c->Active() && c->Request()) {
        // The dialog was left unconfirmed while the cache was closed, so it must open below with
        // the former conditions. An open cache simply keeps its rows.
        c->Request()->Assign(*RSave);
    }
    RebuildTemplateMenus();
    // Whatever the user chose, the list is not left closed.
    if (!c->Active())
        c->Open();
    SetupMarkerColumn();
    // A search the user had active is run again over the new rows.
    if (go->IsSearchActive())
        go->ApplySearch(true);
    UpdateFilterState();
}

void TDBDocForm::RebuildTemplateMenus()
{
    if (!params_)
        return;
    // The saved sets go into two menus, the grid's popup and the filter button's submenu. Both are
    // emptied first, so repeated calls add no duplicates.
    MT->clear();
    mTempl->clear();
    const auto handler = [this](QAction *Item) { ApplyTemplate(Item); };
    params_->FillSavedParamSetMenu(MT, handler);
    MT->addAction(N2);
    MT->addAction(mgClear);
    params_->FillSavedParamSetMenu(mTempl, handler);
    // Copies of the templates at the top of the filter button's menu.
    for (QAction *a : templCopies_)
        delete a;
    templCopies_.clear();
    // Read only after the old copies are deleted, because one of them would have been the first
    // action. Inserting each copy before this same action keeps the order: templates A and B end
    // up as A, B, Query.
    QAction *top = mSQLFilter->actions().value(0);
    for (QAction *t : mTempl->actions()) {
        auto *copy = new QAction(t->text(), mSQLFilter);
        copy->setShortcut(t->shortcut());
        copy->setData(t->data());
        // A copy triggers its original, so ApplyTemplate receives the menu's own action whichever
        // entry was used.
        connect(copy, &QAction::triggered, t, &QAction::trigger);
        mSQLFilter->insertAction(top, copy);
        templCopies_ << copy;
    }
    // The box lists the templates in the order of mTempl's actions, and cbTemplClick relies on
    // that to go from index to action. If the filter's name is not found, findText gives -1 and
    // nothing is selected.
    if (IsChooser()) {
        cbTempl->clear();
        for (QAction *t : mTempl->actions())
            cbTempl->addItem(t->text());
        cbTempl->setCurrentIndex(cbTempl->findText(filter_ ? filter_->FilterName : QString()));
    }
    UpdateTemplateMenus();
}

void TDBDocForm::ApplyTemplate(QAction *Item)
{
    TDBCache *c = Cache();
    if (!Item || !params_ || !c)
        return;
    // The template is found by its caption. Its values must be applied before ApplyFilters puts
    // them to use, and both must come before the reopen that reads the rows.
    params_->ApplySavedParamSet(Item->text());
    Grid->ClearMarks();
    params_->ApplyFilters();
    if (filter_ && !filter_->GetFilterTitle().isEmpty())
        setWindowTitle(filter_->GetFilterTitle());
    c->Reopen(false);
    SetupMarkerColumn();
    applyEditMasks();
    UpdateControls();
    UpdateFilterState();
    if (IsChooser())
        cbTempl->setCurrentIndex(cbTempl->findText(Item->text()));
}

void TDBDocForm::UpdateTemplateMenus()
{
    // The template entries show only if templates are active, at least one exists and SecondFlag
    // is off. InitData also uses the visibility of mgTempl to choose how the list opens.
    const bool on = params_ && params_->TemplatesActive() && params_->TemplateCount() > 0 && !SecondFlag;
    for (QAction *a : {mS3, mgTempl, mgQuery})
        a->setVisible(on);
}

void TDBDocForm::LocalizeControls()
{
    // The base class must run first, since the copies below take their captions from the
    // translated original items.
    TDBListForm::LocalizeControls();
    using docform_cpp::dbList;
    mQuery->setText(dbList(21));
    mgQuery->setText(dbList(21));
    mgTempl->setText(dbList(23));
    mTemplItem->setText(dbList(23) + QStringLiteral("    (F1)"));
    for (auto [copy, original] : {std::pair{pmFilterEdit1, pmFilterEdit}, std::pair{pmFilterOff1, pmFilterOff},
                                  std::pair{pmFilterOn1, pmFilterOn}, std::pair{pmFilterDel1, pmFilterDel}})
        copy->setText(original->text());
    if (IsChooser()) {
        lSearch->setText(mSearchFields1Item->text());
        // Takes the caption without the key hint added above: "Templates    (F1)" is cut at the
        // four spaces and gives "Templates".
        lTempl->setText(mTemplItem->text().trimmed().section(QStringLiteral("    "), 0, 0));
        // In a chooser, New is moved to Ctrl+Insert and Edit loses its shortcut; the tooltip of
        // the New button names the changed key.
        if (QAction *n = mGrid->findChild<QAction *>(QStringLiteral("mgNew")))
            n->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
        if (QAction *e = mGrid->findChild<QAction *>(QStringLiteral("mgEdit")))
            e->setShortcut(QKeySequence());
        tbNew->setToolTip(dbList(5) + QStringLiteral(" (") +
                          QKeySequence(Qt::CTRL | Qt::Key_Insert).toString(QKeySequence::NativeText) +
                          QLatin1Char(')'));
    }
}

void TDBDocForm::UpdateFilterState()
{
    // The base class updates the original filter items, so it has to run before their state is
    // copied to the second set.
    TDBListForm::UpdateFilterState();
    for (auto [copy, original] : {std::pair{pmFilterEdit1, pmFilterEdit}, std::pair{pmFilterOff1, pmFilterOff},
                                  std::pair{pmFilterOn1, pmFilterOn}, std::pair{pmFilterDel1, pmFilterDel}}) {
        copy->setVisible(original->isVisible());
        copy->setEnabled(original->isEnabled());
    }
    if (extPrints_.Count() > 0)
        EnsureMarkerColumn();
}

void TDBDocForm::ReloadData()
{
    TDBCache *c = Cache();
    if (!c)
        return;
    // Filters may depend on values that have changed since the last read, so they are refreshed
    // and written to the request before the rows are fetched.
    if (params_) {
        params_->RefreshActiveFilters();
        if (c->Request())
            params_->WriteFilters(c->Request());
    }
    // When a search is on and the cache is not set to -1 packet records, the reload goes through
    // the search, so the rows keep matching it.
    if (c->Active() && c->PacketRecords != -1 && (go->IsSearchActive() || !go->AppliedSearchCondition.isEmpty()))
        go->ApplySearch(true);
    else
        TDBListForm::ReloadData();
}

void TDBDocForm::ReloadKeepingPosition(bool ReopenWhole)
{
    TDBListForm::ReloadKeepingPosition(ReopenWhole);
    if (IsNotReloadingAll())
        Grid->RefreshMarks();
}

void TDBDocForm::SetCache(TDBCache *Cache)
{
    TDBCache *current = this->Cache();
    // Carries the archive setting from the old cache to the new one, so that switching caches does
    // not change which records are shown; without an old request it is off. This must happen
    // before the base class replaces the cache. The parameter hides the method of the same name,
    // hence this->Cache() above.
    if (Cache && Cache != current && Cache->Request()) {
        TDBRequest *r = current ? current->Request() : nullptr;
        Cache->Request()->ShowArchive = r ? r->ShowArchive : false;
    }
    TDBListForm::SetCache(Cache);
}

void TDBDocForm::AfterCacheOpen()
{
    TDBListForm::AfterCacheOpen();
    updatePatientActions();
}

bool TDBDocForm::CanReload() { return TDBListForm::CanReload(); }

// A chooser may always show its rows, since the user has to pick a value; IsAccessDenied below
// makes the same exception.
bool TDBDocForm::CanView() { return IsChooser() || TDBListForm::CanView(); }

bool TDBDocForm::IsAccessDenied(TDBCache *Cache) { return !IsChooser() && TDBListForm::IsAccessDenied(Cache); }

void TDBDocForm::RegisterActiveFilters()
{
    // A chooser is a short-lived helper of another form, so its filters are not registered as
    // active ones.
    if (!IsChooser())
        TDBListForm::RegisterActiveFilters();
}

void TDBDocForm::UpdateControls()
{
    TDBListForm::UpdateControls();
    updatePatientActions();
    if (IsChooser()) {
        // The lookup can only take commands away: a button the base class disabled stays disabled
        // even if the lookup allows it. The base call above therefore has to come first.
        tbNew->setEnabled(tbNew->isEnabled() && lookup_->AllowNew);
        tbView->setEnabled(tbView->isEnabled() && lookup_->AllowView);
        tbDelete->setEnabled(tbDelete->isEnabled() && lookup_->AllowDelete);
        mS3->setVisible(false);
    }
}

QString TDBDocForm::GetSettingsKey() const
{
    const QString base = TDBListForm::GetSettingsKey();
    if (!lookup_)
        return base;
    // A chooser keeps settings apart from the plain list and from choosers for other tables or
    // subsets. For example, base "DocList", table "STAFF" and subset "ACTIVE" give
    // "DocList_STAFF_ACTIVE"; without a subset the key ends after the table.
    QString name = base + QLatin1Char('_') + lookup_->SearchTable();
    if (!lookup_->DataSubSetCode().isEmpty())
        name += QLatin1Char('_') + lookup_->DataSubSetCode();
    return name;
}

void TDBDocForm::ReadIniSettings(TIniFileFake *Ini, const QString &Section)
{
    TDBListForm::ReadIniSettings(Ini, Section);
    // Stored under the class and object name and not under Section, so reading and writing must
    // build the same name. The present state is the default, so a missing entry changes nothing.
    if (Ini)
        miAutoActivatePlan->setChecked(Ini->ReadBool(ClassName() + QLatin1Char('_') + objectName(),
                                                     QStringLiteral("miAutoActivatePlan"),
                                                     miAutoActivatePlan->isChecked()));
}

void TDBDocForm::WriteIniSettings(TIniFileFake *Ini, const QString &Section)
{
    TDBListForm::WriteIniSettings(Ini, Section);
    if (Ini)
        Ini->WriteBool(ClassName() + QLatin1Char('_') + objectName(), QStringLiteral("miAutoActivatePlan"),
                       miAutoActivatePlan->isChecked());
}

QString TDBDocForm::GetFilterContextCode() { return lookup_ ? lookup_->FilterContextCode : QString(); }

// ------------------------------------------------------------ external prints

void TDBDocForm::showEvent(QShowEvent *event)
{
    TDBListForm::showEvent(event);
    // The prints are added once, at the first show. The flag is set before the call, so another
    // show event during it does not add them twice.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (!IsChooser() && !NoExternalPrints)
            AddExternalPrints();
    }
    // The set-up is skipped once chooserSetUp_ is set, while the buttons are arranged again at
    // each show. Edit is hidden last, after ShowChooserButtons.
    if (IsChooser()) {
        if (!chooserSetUp_)
            SetupChooser();
        ShowChooserButtons();
        tbEdit->setVisible(false);
    }
}

void TDBDocForm::AddExternalPrints()
{
    extPrints_.Assign(ExternalPrints());
    // Saved only the first time. On a second call OnRun is already this form's handler, and saving
    // it would make ReportViewerReportRun2 call itself without end.
    if (!extPrintsOffered_)
        previousRun_ = ReportViewer->OnRun;
    extPrintsOffered_ = true;
    ReportViewer->OnRun = [this](TReportViewer *Viewer, int Index, bool &Handled) {
        ReportViewerReportRun2(Viewer, Index, Handled);
    };
    for (int i = 0; i < extPrints_.Count(); ++i) {
        TExtPrint *p = extPrints_.Item(i);
        // A print without a handler is not offered, nor is one whose filter rejects this cache; a
        // print without a filter is accepted for each list.
        if (!p || !p->PrintHandler || (p->FilterHandler && !p->FilterHandler(Cache(), p)))
            continue;
        // The print takes the next free place in the viewer: with four reports there, the first
        // one gets index 4. This index is how a menu choice or button finds its print again.
        p->ItemIndex = int(ReportViewer->Items.size());
        ReportViewer->InsertItem(p->ItemIndex, p->Caption, p->Caption);
        EnsureMarkerColumn();
        // One button at most: the button of a list is "BtnPatJournal".
        if (p->ButtonHandler && !extButton_) {
            auto *b = new TToolButton(tbSetting);
            b->setObjectName(QStringLiteral("BtnPatJournal"));
            b->setText(p->Hint);
            b->setToolTip(p->Hint);
            // Links the button to its print; ExtPrintButtonClick looks it up by this value.
            b->Tag = p->ItemIndex;
            b->ImageIndex = p->ImageIndex > 0 ? p->ImageIndex : 39;
            QAction *firstAction = tbSetting->actions().value(0);
            tbSetting->insertAction(firstAction, b);
            connect(b, &QAction::triggered, this, [this, b] { ExtPrintButtonClick(b); });
            extButton_ = b;
        }
    }
    // Built once, after all prints have been inserted.
    ReportViewer->BuildMenu();
}

void TDBDocForm::ExtPrintButtonClick(QAction *Button)
{
    auto *b = qobject_cast<TToolButton *>(Button);
    // The form's own copy of the list is searched, since only its entries carry the viewer
    // indexes.
    TExtPrint *p = b ? extPrints_.FindByItemIndex(b->Tag) : nullptr;
    if (!p || !p->ButtonHandler)
        return;
    FillExtPrintDataSet(p->FieldNames);
    p->ButtonHandler(CExtPrint, ReportViewer->ReportAction == taPreview);
}

void TDBDocForm::ReportViewerReportRun2(TReportViewer *Viewer, int Index, bool &Handled)
{
    TExtPrint *p = extPrints_.FindByItemIndex(Index);
    // Indexes that are not external prints go to the handler that was installed before this
    // form's.
    if (!p) {
        if (previousRun_)
            previousRun_(Viewer, Index, Handled);
        return;
    }
    TDBCache *c = Cache();
    // With a closed or empty list the print is not run, yet the call is still reported as handled
    // below.
    if (c && c->Active() && !c->IsEmpty() && p->PrintHandler) {
        FillExtPrintDataSet(p->FieldNames);
        p->PrintHandler(CExtPrint, Viewer->ReportAction == taPreview);
    }
    // The viewer runs no report of its own.
    Viewer->ReportAction = taDialog;
    Handled = true;
}

void TDBDocForm::FillExtPrintDataSet(const QString &FieldNames)
{
    TDBCache *c = Cache();
    // The field list differs from print to print, so the data set is closed and its definitions
    // are cleared before new ones are added. If the cache is not open it stays closed and empty.
    CExtPrint->Close();
    CExtPrint->FieldDefs().Clear();
    if (!c || !c->Active())
        return;
    QList<TField *> fields;
    for (const QString &name : SplitNameList(FieldNames, TNameSeparators::Comma)) {
        TField *f = c->FindField(name);
        // Names the list does not have are left out, so a print gets only the columns that exist
        // here.
        if (!f)
            continue;
        fields << f;
        CExtPrint->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), false);
    }
    CExtPrint->CreateDataSet();
    const QString keyField = SingleKeyFieldOf(c);
    TField *key = keyField.isEmpty() ? nullptr : c->FindField(keyField);
    // Reads the values of the cache's current record, in the order of the field definitions; the
    // caller positions the cache first.
    const auto row = [&fields] {
        QVariantList values;
        for (TField *f : fields)
            values << f->Value();
        return values;
    };
    QList<QVariantList> rows;
    const QStringList marked = Grid->MarkedKeys();
    // Marked rows win over the current one. The cache is walked from the start, so rows come in
    // list order and not in the order of marking; marked keys that are not among the loaded rows
    // give no row. The position and the controls are restored on leaving, also after an exception.
    if (!marked.isEmpty() && key) {
        const TBookmark position = c->GetBookmark();
        c->DisableControls();
        const auto back = OnScopeExit([c, position] {
            if (c->BookmarkValid(position))
                c->GotoBookmark(position);
            c->EnableControls();
        });
        for (c->First(); !c->Eof(); c->Next())
            if (marked.contains(key->AsString()))
                rows << row();
    } else if (key && !key->IsNull()) {
        // Without marks only the current record is used. The next branch does the same for lists
        // without a single key field, where marks cannot be matched.
        rows << row();
    } else if (!key && !c->IsEmpty()) {
        rows << row();
    }
    if (!rows.isEmpty())
        CExtPrint->AppendRows(rows);
}

void TDBDocForm::EnsureMarkerColumn()
{
    TDBCache *c = Cache();
    const QString key = SingleKeyFieldOf(c);
    // Marks are kept by key value, so a list without a single key field gets no marker column.
    if (!c || key.isEmpty())
        return;
    MultiSelect = true;
    go->EnsureMarkerColumn(key);
}

// ------------------------------------------------------------ drill-down

bool TDBDocForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Grid->viewport() && Event->type() == QEvent::MouseButtonDblClick &&
        (static_cast<QMouseEvent *>(Event)->modifiers() & Qt::ControlModifier)) {
        // The cell under the mouse becomes current first (the grid's own
        // handling), then the drill-down of its column runs.
        QPointer<TDBDocForm> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->RunDrilldown();
            },
            Qt::QueuedConnection);
    }
    return TDBListForm::eventFilter(Watched, Event);
}

void TDBDocForm::RunDrilldown()
{
    TDBData *m = DataModule();
    TField *field = Grid->GetSelectedField();
    // The flag stops a second run from starting while the first is still going, for instance from
    // another Ctrl+double click during a modal report.
    if (drilldownRunning_ || !m || !m->Report || !field)
        return;
    const TStatDrilldown *found = m->Report->FindDrilldown(field->FieldName());
    if (!found)
        return;
    if (!runner_ && DocListReportHooks().MakeDrilldownRunner)
        runner_ = DocListReportHooks().MakeDrilldownRunner(this);
    if (!runner_)
        return;
    drilldownRunning_ = true;
    const auto done = OnScopeExit([this] { drilldownRunning_ = false; });
    // A copy, so that the option added below does not stay in the report's own definition. The
    // runner has to be bound to the drill-down, cache and report before it runs.
    TStatDrilldown drilldown = *found;
    drilldown.RunParams.SetOption(QStringLiteral("SHOW_MODAL"), QStringList());
    runner_->Bind(drilldown, Cache(), m->Report.get());
    runner_->Run();
}

// ------------------------------------------------------------ patient actions

QString TDBDocForm::keyFieldName(int Index) const
{
    // The host translates an index into a field name. Here 0 is the patient, 1 a further key sent
    // along with the patient, and 4 the schedule. An empty name means the field is not available,
    // and intValue then gives 0.
    QString name;
    if (DocFormHostHooks().LinkedKeyFieldName && DocFormHostHooks().LinkedKeyFieldName(Index, name))
        return name;
    return QString();
}

// Gives 0 for a closed cache, an unknown field or a null value, so callers treat 0 as "no key".
int TDBDocForm::intValue(const QString &FieldName)
{
    TDBCache *c = Cache();
    TField *f = c && c->Active() && !FieldName.isEmpty() ? c->FindField(FieldName) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

int TDBDocForm::CurrentPatientKey() { return intValue(keyFieldName(0)); }

void TDBDocForm::SetupPatientInfoButton()
{
    const TDocFormHostHooks &hooks = DocFormHostHooks();
    if (!hooks.PatientInfoButton)
        return;
    QAction *b = btnPatInfo;
    // The hook may put another action into b; it is taken over if it is a TToolButton. The
    // function passed in reads the patient key when it is called, so it follows the current row.
    hooks.PatientInfoButton(this, b, [this] { return CurrentPatientKey(); }, std::function<int()>());
    if (auto *replaced = qobject_cast<TToolButton *>(b))
        btnPatInfo = replaced;
    btnPatInfo->setVisible(true);
}

void TDBDocForm::updatePatientActions()
{
    TDBCache *c = Cache();
    const TDocFormHostHooks &hooks = DocFormHostHooks();
    const bool hasData = c && c->Active();
    const QString patient = keyFieldName(0);
    const bool patientField = hasData && !patient.isEmpty() && c->FindField(patient);
    // The patient record needs the host's handler; the info button its
    // set-up hook.
    tbPatDoc->setVisible(patientField && bool(ProtoMainHostHooks().PostToClientMain));
    btnPatInfo->setVisible(patientField && bool(hooks.PatientInfoButton));
    // Relies on the line before: btnPatInfo is visible only with an open cache, so c is not null
    // when its fields are looked up here. The plan button also needs both fields and the host's
    // consent.
    btnCreatePatPlan->setVisible(btnPatInfo->isVisible() && hooks.CreatePlan && c->FindField(QStringLiteral("CP_GEN")) &&
                                 c->FindField(QStringLiteral("PATIENTS_ID")) && hooks.PlanAvailable &&
                                 hooks.PlanAvailable(c->FindField(QStringLiteral("PATIENTS_ID"))));
    const QString schedule = keyFieldName(4);
    // hasData is tested first and keeps c from being used when there is no cache.
    tbOpenPlan->setVisible(hasData && !schedule.isEmpty() && c->FindField(schedule) &&
                           bool(ProtoMainHostHooks().PostToClientMain));
    tbOpenPlan->setEnabled(hasData && !c->IsEmpty());
}

bool TDBDocForm::SetPatientCardEnabled(bool Enabled)
{
    // The former state is returned so that the caller can restore it later.
    const bool was = tbPatDoc->isEnabled();
    tbPatDoc->setEnabled(Enabled);
    return was;
}

void TDBDocForm::tbPatDocClick()
{
    const int patient = CurrentPatientKey();
    // Without a patient nothing is sent. The second key is optional and goes out as 0 if its field
    // is missing or empty.
    if (patient != 0 && ProtoMainHostHooks().PostToClientMain)
        ProtoMainHostHooks().PostToClientMain(6024, intValue(keyFieldName(1)), patient);
}

void TDBDocForm::tbOpenPlanClick()
{
    const int schedule = intValue(keyFieldName(4));
    if (schedule != 0 && ProtoMainHostHooks().PostToClientMain)
        ProtoMainHostHooks().PostToClientMain(6053, 0, schedule);
}

void TDBDocForm::btnCreatePatPlanClick()
{
    TDBCache *c = Cache();
    const auto &create = DocFormHostHooks().CreatePlan;
    const QString keyField = SingleKeyFieldOf(c);
    if (!create || !c || !c->Active() || keyField.isEmpty())
        return;
    // The loop moves through the marked rows, so the key of the current row is kept to return to
    // it after the reload.
    const QVariant current = c->IsEmpty() ? QVariant() : c->FieldByName(keyField)->Value();
    // Locate makes each marked row current, so that intValue reads that row's fields. Keys that
    // are not found are skipped, and so are rows whose CP_GEN is not above 0. An error is shown
    // and the next patient still gets its turn.
    for (const QString &key : Grid->MarkedKeys()) {
        try {
            if (!c->Locate(keyField, key, 0))
                continue;
            if (intValue(QStringLiteral("CP_GEN")) > 0)
                create(intValue(QStringLiteral("PATIENTS_ID")), miAutoActivatePlan->isChecked());
        } catch (const std::exception &e) {
            ShowAppError(e);
        }
    }
    // Read again so that the list shows what the new plans changed.
    c->Reopen(false);
    if (current.isValid())
        c->Locate(keyField, current, 0);
}

void TDBDocForm::tbNewClick()
{
    if (DocFormHostHooks().NewRecord)
        DocFormHostHooks().NewRecord(this);
}

void TDBDocForm::tbConfigClick()
{
    if (extPrints_.Count() > 0)
        EnsureMarkerColumn();
    boldDrilldownColumns();
}

void TDBDocForm::GridDoubleClicked(QObject *Sender)
{
    if (IsChooser()) {
        ChooseRecord(Sender);
        return;
    }
    // A double click is tried in a fixed order: choose the record in a chooser, open the patient
    // if the button is usable and the host wants it, and otherwise do what the plain list does.
    const auto &opens = DocFormHostHooks().DoubleClickOpensPatient;
    TDBCache *c = Cache();
    const QString patient = keyFieldName(0);
    if (tbPatDoc->isVisible() && tbPatDoc->isEnabled() && c && !patient.isEmpty() && c->FindField(patient) &&
        opens && opens(this)) {
        tbPatDocClick();
        return;
    }
    TDBListForm::GridDoubleClicked(Sender);
}

void TDBDocForm::cbTemplClick()
{
    // The box index is the index in the menu. With nothing selected it is -1, for which value()
    // gives null, and nothing happens.
    if (QAction *a = mTempl->actions().value(cbTempl->currentIndex()))
        a->trigger();
}

void TDBDocForm::cbSearchFieldsClick()
{
    // The menu is otherwise filled only when it opens, so it is rebuilt here before the box
    // position is used to find the action.
    BuildSearchFieldsMenu(mSearchFields1, nullptr);
    if (QAction *a = mSearchFields1->actions().value(cbSearchFields->currentIndex()))
        a->trigger();
}

void TDBDocForm::closeEvent(QCloseEvent *event)
{
    TDBListForm::closeEvent(event);
}

void TDBDocForm::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    TDBListForm::KeyDown(Control, Key, Modifiers);
    // Key is passed by reference, and 0 means that the key has been used. The base class has
    // already had its chance, so nothing more may react to it.
    if (Key == 0)
        return;
    // Of Ctrl, Alt and Shift only Ctrl may be held, so Ctrl+Shift+Q does not match, while other
    // modifier bits such as the keypad's are ignored.
    if (Key == Qt::Key_Q && (Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) ==
                                Qt::ControlModifier) {
        Key = 0;
        RunQuery();
        return;
    }
    if (IsChooser() && LookupKeyDown(Key, Modifiers))
        Key = 0;
}

void TDBDocForm::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the window itself (none of its controls has the
    // focus) go through the same handling as the key preview's.
    int k = event->key();
    KeyDown(this, k, event->modifiers());
    // A used key ends here and is not given to the base class a second time.
    if (k == 0)
        return;
    TDBListForm::keyPressEvent(event);
}

void TDBDocForm::keyReleaseEvent(QKeyEvent *event)
{
    // When no new record can be added, releasing Enter on a group update field passes a pending
    // edit on to the record. In the browse state there is nothing to write.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(tbNew->isEnabled() && tbNew->isVisible())) {
        TDBCache *c = Cache();
        TField *f = Grid->GetSelectedField();
        if (c && f && IsGroupUpdateField(f->FieldName()) && c->State() != dsBrowse)
            c->UpdateRecord();
    }
    TDBListForm::keyReleaseEvent(event);
}

// ------------------------------------------------------------ start-up

void InstallDocForm()
{
    // Has to run before the first document list or lookup is used: it makes the form class known
    // by name and connects the lookups to this module, which they call through the two hooks
    // below.
    RegisterFormClass<TDBDocForm>();
    LookupDocumentProvider() = [](TDBLookupCore *Lookup, const QString &DocFileName, QString &SearchTable,
                                  bool RaiseErrors) {
        PrepareLookupSource(Lookup, DocFileName, SearchTable, RaiseErrors);
    };
    LookupDocumentChooser() = [](TDBLookup *Lookup, const QString &Filter) { return ChooseByLookup(Lookup, Filter); };
    // The list configuration shows the display fields of the lookup a
    // document list chooses for.
    DocumentListLookupHook() = [](QWidget *OwnerForm) -> TDBLookupCore * {
        // For a form of another kind, or a list opened without a lookup, the answer is null.
        auto *form = qobject_cast<TDBDocForm *>(OwnerForm);
        return form && form->Lookup() ? form->Lookup()->Core() : nullptr;
    };
}
