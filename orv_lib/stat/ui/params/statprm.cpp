#include "orv_lib/stat/ui/params/statprm.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/docform.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/stat/params/rowcolumns.h"
#include "orv_lib/stat/ui/dialogs/statinput.h"
#include "orv_lib/stat/ui/dialogs/statrun.h"
#include "orv_lib/stat/ui/dialogs/statsaveas.h"
#include "orv_lib/stat/ui/params/statappprm.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace statprm_cpp {

QString localPath(const QString &windowsPath) { return orvwin::LocalPath(windowsPath); }

void makeFolder(const QString &windowsFolder)
{
    if (!windowsFolder.isEmpty())
        QDir().mkpath(localPath(windowsFolder));
}

QString withDelimiter(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))
               ? folder
               : folder + QLatin1Char('\\');
}

} // namespace statprm_cpp

// ------------------------------------------------------------ folder rules

QString StatPrmSubFolderName(const QString &ContextCode)
{
    QString name = ContextCode;
    for (QChar &c : name)
        if (QStringLiteral("\"*/:<>?\\|").contains(c))
            c = QLatin1Char('_');
    return name;
}

QString StatPrmSettingsFile(const TStatReport &Report, const QString &Candidate, const QString &SubFolder)
{
    using namespace statprm_cpp;
    if (Report.Shared && Report.RunContext != 2) {
        QString folder = withDelimiter(KrnEnv().PrivateTemplatesPath);
        if (Report.Kind == 1)
            folder += QStringLiteral("BATCHES\\");
        const QString file = folder + ExtractFileName(Candidate);
        if (!QFileInfo::exists(localPath(file))) {
            makeFolder(folder);
            if (QFileInfo::exists(localPath(Candidate)))
                QFile::copy(localPath(Candidate), localPath(file));
        }
        return file;
    }
    if (!SubFolder.isEmpty()) {
        const QString folder = ExtractFilePath(Candidate) + SubFolder + QLatin1Char('\\');
        makeFolder(folder);
        return folder + ExtractFileName(Candidate);
    }
    return Candidate;
}

QString StatPrmSavedSetFolder(const TStatReport &Report, const QString &Candidate, const QString &SubFolder)
{
    using namespace statprm_cpp;
    QString folder = withDelimiter(Candidate);
    if (Report.Shared) {
        folder = withDelimiter(KrnEnv().SharedDocsPath) + QStringLiteral("SAV\\");
        if (Report.RunContext != 2)
            folder += Report.Kind == 1 ? QStringLiteral("BATCHES\\") : QStringLiteral("REPORTS\\");
    }
    makeFolder(folder);
    if (!SubFolder.isEmpty()) {
        folder += SubFolder + QLatin1Char('\\');
        makeFolder(folder);
    }
    return folder;
}

QString StatPrmBatchSettingsCandidate(const TStatReport &Report)
{
    return statprm_cpp::withDelimiter(KrnEnv().PrivateTemplatesPath) + Report.Name + QStringLiteral(".cfg");
}

QString StatPrmBatchSetFolderCandidate(const TStatReport &Report)
{
    return Report.Shared ? statprm_cpp::withDelimiter(KrnEnv().SharedDocsPath) + QStringLiteral("SAV\\REPORTS\\")
                         : statprm_cpp::withDelimiter(KrnEnv().PrivateModelsPath) + QStringLiteral("BATCHES\\");
}

TStatPrmMetrics StatPrmMetrics(bool ShowColumns, bool ShowGroups)
{
    TStatPrmMetrics m;
    if (ShowColumns && !ShowGroups) {
        m.ValueWidth = 198;
        m.HalfValueWidth = 90;
        m.LookupWidth = 221;
    }
    return m;
}

QString CurrentSelectionParamName(const QString &TableName)
{
    return TableName + QStringLiteral(".$CURRENT_SELECTION$");
}

// ------------------------------------------------------------ the form

TfStatPrm::TfStatPrm(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("fStatPrm"));
    setWindowTitle(QStringLiteral("Query parametres"));
    auto make = [this](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    pToolBar = make(new QFrame(this), "pToolBar");
    ToolBar1 = make(new QToolBar(pToolBar), "ToolBar1");
    auto button = [&](const char *name, const QString &text) {
        auto *b = make(new QToolButton(ToolBar1), name);
        b->setText(text);
        b->setToolTip(text);
        ToolBar1->addWidget(b)->setObjectName(QString::fromLatin1(name));
        return b;
    };
    tbSaveParams = button("tbSaveParams", QStringLiteral("Save filter"));
    tbLoadParams = button("tbLoadParams", QStringLiteral("Load filter"));
    tbClear = button("tbClear", QStringLiteral("Clear filters"));
    tbDelParams = button("tbDelParams", QStringLiteral("Delete filter"));
    mParams = make(new QMenu(this), "mParams");
    mDelParams = make(new QMenu(this), "mDelParams");
    tbLoadParams->setMenu(mParams);
    tbLoadParams->setPopupMode(QToolButton::InstantPopup);
    tbDelParams->setMenu(mDelParams);
    tbDelParams->setPopupMode(QToolButton::InstantPopup);
    pToolBar->setGeometry(0, 0, 630, 26);
    ToolBar1->setGeometry(0, 0, 630, 26);

    pTop = make(new QFrame(this), "pTop");
    p1 = make(new QFrame(pTop), "p1");
    Label2 = make(new QLabel(QStringLiteral("Query parametres"), p1), "Label2");
    Memo1 = make(new QPlainTextEdit(pTop), "Memo1");
    Memo1->setReadOnly(true);
    pWarn = make(new QFrame(pTop), "pWarn");
    pInit = make(new QFrame(this), "pInit");
    cbInit = make(new QCheckBox(QStringLiteral("Выполнить инициализацию"), pInit), "cbInit");
    pInit->hide();
    SB = make(new QScrollArea(this), "SB");
    p2 = make(new QFrame(SB), "p2");
    Label3 = make(new QLabel(QStringLiteral("Update parametres"), p2), "Label3");
    gbComposed = make(new QGroupBox(QStringLiteral("Composed filter"), this), "gbComposed");
    sbComp = make(new QToolButton(gbComposed), "sbComp");
    gComp = make(new QTableWidget(gbComposed), "gComp");
    gbComposed->hide();
    gbSQL = make(new QGroupBox(QStringLiteral("Manual filter"), this), "gbSQL");
    tbManFlt = make(new QToolButton(gbSQL), "tbManFlt");
    fManFlt = make(new QPlainTextEdit(gbSQL), "fManFlt");
    gbSQL->hide();
    pBottom = make(new QFrame(this), "pBottom");
    bOk = make(new QPushButton(QStringLiteral("Execute"), pBottom), "bOk");
    bCancel = make(new QPushButton(QStringLiteral("Cancel"), pBottom), "bCancel");
    cbSave = make(new QCheckBox(QStringLiteral("Save setting"), pBottom), "cbSave");
    OPTitleList = make(new QListWidget(this), "OPTitleList");
    MemoOpList = make(new QListWidget(this), "MemoOpList");
    OPValList = make(new QListWidget(this), "OPValList");
    SB1 = make(new QToolButton(this), "SB1");
    SB1->setText(QStringLiteral("+"));
    SB1->setToolTip(QStringLiteral("Composed filter"));
    sbSplit = make(new QToolButton(this), "sbSplit");
    sbSplit->setText(QStringLiteral("±"));
    sbAF = make(new QToolButton(this), "sbAF");
    sbAF->setText(QStringLiteral("A"));
    LTest = make(new QLabel(this), "LTest");
    LRepSize = make(new QLabel(this), "LRepSize");
    for (QWidget *w : std::initializer_list<QWidget *>{OPTitleList, MemoOpList, OPValList, SB1, sbSplit, sbAF, LTest,
                                                       LRepSize})
        w->hide();
    DSValues = new TDataSource(this);
    DSValues->SetName(QStringLiteral("DSValues"));
    ReportRequest = new TDBRequest(this);
    ReportRequest->SetName(QStringLiteral("ReportRequest"));
    ReportCache = new TDBCache(this);
    ReportCache->SetName(QStringLiteral("ReportCache"));
    ReportCache->PacketRecords = 500;
    ReportCache->SetRequest(ReportRequest);
    UpdateRequest = new TDBRequest(this);
    UpdateRequest->SetName(QStringLiteral("UpdateRequest"));
    DSUpdate = new TDataSource(this);
    DSUpdate->SetName(QStringLiteral("DSUpdate"));

    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
}

void TfStatPrm::SetDrilldownFill(const TDrilldownFillParams &Fill)
{
    if (!Fill)
        return;
    Hooks.CollectActiveFilters = [Fill, this](TStatFilterRows &Rows) {
        Fill(
            [&Rows](const TActiveFilterOffer &Offer) {
                if (Offer.Field)
                    Rows.AddActiveFilter(Offer.Field, Offer.Name, Offer.ParentTable, Offer.Title,
                                         Offer.Field->DataType());
            },
            this);
        return true;
    };
}

TfStatPrm::~TfStatPrm()
{
    // The update settings go into the settings file; a file that cannot be
    // written loses only them.
    try {
        WriteUpdateSettings();
    } catch (const std::exception &) {
    }
    freeRowControls();
    // What stands in the host's windows goes with the form.
    delete framePanel_.data();
    delete frame_.data();
    for (QWidget *w : std::initializer_list<QWidget *>{pToolBar, pInit, gbComposed, gbSQL})
        if (w && w->parentWidget() != this)
            delete w;
}

void TfStatPrm::FormCreate()
{
    TorvCustomForm::FormCreate();
    resize(630, height());
    rows_.Controls = this;
    sets_.Rows = &rows_;
    makeFilterButtons();
    TLC *texts = rows_.Texts();
    for (int n : {5, 6, 14, 15, 3, 4})
        OPTitleList->addItem(texts->GetConst(n));
    for (int n : {16, 1, 2, 25, 14, 15, 3, 4})
        MemoOpList->addItem(texts->GetConst(n));
    for (const char *op : {"", "", "=", "<>"})
        OPValList->addItem(QString::fromLatin1(op));
    OPValList->addItem(texts->GetConst(3));
    OPValList->addItem(texts->GetConst(4));
    rows_.CloseResult = [this] { ParamsChanged(); };
    rows_.OnRequestPrepared = [this](TDBRequest *target) {
        if (copier_)
            copier_(target);
        if (Hooks.RequestPrepared)
            Hooks.RequestPrepared(target);
    };
    rows_.OnBeforeOpen = [this](TDBRequest *request, const QString &file) {
        if (Hooks.BeforeOpen)
            Hooks.BeforeOpen(request, file);
    };
    rows_.CollectActiveFilters = [this](TStatFilterRows &r) {
        return Hooks.CollectActiveFilters && Hooks.CollectActiveFilters(r);
    };
    sets_.OnParamsChanged = [this](const QString &name, int owner) {
        if (Hooks.ParamsChanged)
            Hooks.ParamsChanged(name, owner);
        if (loadedHandler_)
            loadedHandler_(name, owner);
    };
    sets_.ApplyFilters = [this] { ApplyFilters(); };
    connect(tbClear, &QToolButton::clicked, this, [this] { tbClearClick(); });
    connect(tbSaveParams, &QToolButton::clicked, this, [this] {
        if (saveHandler_)
            saveHandler_();
        else
            SaveParamSetAs();
    });
    connect(mParams, &QMenu::aboutToShow, this, [this] {
        FillSavedParamSetMenu(mParams, [this](int index) { sets_.ChooseParamSet(index); });
    });
    connect(mDelParams, &QMenu::aboutToShow, this, [this] {
        FillSavedParamSetMenu(
            mDelParams, [this](int index) { sets_.DeleteParamSet(index); }, true);
    });
    ReportCache->BeforeOpen = [this](TDataSet *) { ReportCacheBeforeOpen(); };
    connect(bOk, &QPushButton::clicked, this, [this] {
        try {
            bOkClick();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    connect(bCancel, &QPushButton::clicked, this, [this] { ModalResult = 2; });
    // The fields made by the load take the titles too: the run form's
    // report columns and the result grid know the result by them.
    ReportCache->OnAfterOpen = [this](TDataSet *) { ReportCacheAfterOpen(); };
    connect(fManFlt, &QPlainTextEdit::textChanged, this, [this] {
        rows_.ManualFilter = fManFlt->toPlainText();
        ParamsChanged();
    });
    updateToolButtons();
}

TStatReport *TfStatPrm::GetStatReport() const
{
    if (!report_)
        throw Exception(QStringLiteral("Error at fStatPrm: not assigned report."));
    return report_.get();
}

TDataSet *TfStatPrm::GetFiltersTable() const
{
    if (!filters_)
        throw Exception(QStringLiteral("Error at fStatPrm: not assigned filters table."));
    return filters_;
}

QString TfStatPrm::GetReport() { return report_ ? report_->Name : QString(); }

void TfStatPrm::ReportCacheBeforeOpen() { titleResultFields(ReportCache->Options & CacheOption(coAutoFields)); }

void TfStatPrm::ReportCacheAfterOpen() { titleResultFields(true); }

void TfStatPrm::titleResultFields(bool Titles)
{
    if (Titles) {
        const TSelectSection &select = target_ ? target_->Select() : ReportRequest->Select();
        for (int i = 0; i < select.Count(); ++i) {
            const auto *item = static_cast<const TSelectItem *>(select.Item(i));
            if (!item->Enabled() || item->Title.isEmpty())
                continue;
            if (TField *f = ReportCache->FindField(item->Alias()))
                f->SetDisplayLabel(item->Title);
        }
    }
    if (const int cap = KrnEnv().MaxDisplayWidth; cap > 0)
        for (int i = 0; i < ReportCache->FieldCount(); ++i)
            if (TField *f = ReportCache->Fields()[i]; f->DisplayWidth() > cap)
                f->SetDisplayWidth(cap);
}

// ---- binding

void TfStatPrm::resolveSource(QObject *Source)
{
    using namespace statprm_cpp;
    batchSource_ = false;
    if (auto *doc = qobject_cast<TDBDocForm *>(Source)) {
        // A list without a data module has no query to filter.
        TDBData *dm = doc->DataModule();
        if (!dm) {
            source_ = Source;
            cache_ = doc->Cache();
            return;
        }
        AssignStatReportCopy(report_, dm->Report.get());
        // The copy is hosted by a document list.
        if (report_)
            report_->SetRunContext(2);
        cache_ = dm->MainCache ? dm->MainCache : doc->Cache();
        target_ = dm->Request;
        definition_ = dm->TemplateRequest ? dm->TemplateRequest : dm->Request;
        filters_ = dm->TFilters;
        subFolder_ = StatPrmSubFolderName(doc->GetFilterContextCode());
        const QString shared = withDelimiter(KrnEnv().SharedDocsPath);
        if (report_) {
            settingsFile_ = StatPrmSettingsFile(*report_, shared + dm->GetDocumentName() + QStringLiteral(".cfg"),
                                                subFolder_);
            sets_.Folder = StatPrmSavedSetFolder(*report_, shared, subFolder_);
        }
    } else if (auto *query = dynamic_cast<TfStatQuery *>(Source)) {
        AssignStatReportCopy(report_, query->Report());
        cache_ = ReportCache;
        target_ = ReportRequest;
        definition_ = query->Request;
        filters_ = query->TFilters;
        subFolder_.clear();
        if (report_) {
            if (report_->Kind == 1) {
                settingsFile_ = StatPrmSettingsFile(*report_, StatPrmBatchSettingsCandidate(*report_), QString());
                sets_.Folder = StatPrmSavedSetFolder(*report_, StatPrmBatchSetFolderCandidate(*report_), QString());
            } else {
                settingsFile_ =
                    StatPrmSettingsFile(*report_, ChangeFileExt(GetFullFileName(*report_), QStringLiteral(".cfg")),
                                        QString());
                sets_.Folder = StatPrmSavedSetFolder(*report_, KrnEnv().PrivateModelsPath, QString());
            }
        }
    } else if (auto *node = dynamic_cast<IStatPrmBatchNode *>(Source)) {
        AssignStatReportCopy(report_, node->NodeReport());
        cache_ = node->NodeCache();
        target_ = node->NodeTargetRequest();
        definition_ = node->NodeDefinitionRequest();
        filters_ = node->NodeFilters();
        batchSource_ = true;
    } else if (auto *batch = dynamic_cast<IStatPrmBatchReport *>(Source)) {
        AssignStatReportCopy(report_, batch->BatchHeader());
        const IStatPrmBatchNode *first = batch->NodeCount() > 0 ? batch->Node(0) : nullptr;
        if (report_ && first && first->NodeReport())
            report_->InitProc = first->NodeReport()->InitProc;
        if (first) {
            cache_ = first->NodeCache();
            target_ = first->NodeTargetRequest();
            definition_ = first->NodeDefinitionRequest();
            filters_ = first->NodeFilters();
        }
        batchSource_ = true;
        if (report_) {
            settingsFile_ = StatPrmSettingsFile(*report_, StatPrmBatchSettingsCandidate(*report_), QString());
            sets_.Folder = StatPrmSavedSetFolder(*report_, StatPrmBatchSetFolderCandidate(*report_), QString());
        }
    } else {
        definition_ = nullptr;
        throw Exception(
            QStringLiteral("TfStatpParams error: can not install controller - unrecognized request source."));
    }
    source_ = Source;
}

void TfStatPrm::Bind(QObject *Source, QWidget *Container)
{
    resolveSource(Source);
    container_ = Container;
    if (auto *area = qobject_cast<QScrollArea *>(Container)) {
        if (!area->widget()) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("ParamRows"));
            area->setWidget(w);
        }
        rowsParent_ = area->widget();
    } else {
        rowsParent_ = Container;
    }
    access_ = definition_ ? definition_->DBAccess() : nullptr;
    sets_.ReportName = report_ ? report_->Name : QString();
    sets_.SettingsFile = settingsFile_;
    sets_.SharedReport = report_ && report_->Shared;
    rows_.Bind(filters_, report_.get(), access_);
    rows_.Definition = definition_;
    rows_.ResultCache = cache_;
    rows_.Binding = true;
    // The row-limit question before a run, unless the host asks it.
    if (!rows_.AskRunOptions)
        rows_.AskRunOptions = [](TStatRunOptions &options) {
            const TRunOptionsDialog &dialog = RunOptionsDialog();
            return dialog ? dialog(options) : ShowRunOptions(options);
        };
    placeFrame(Container);
    hasFilters_ = frameHeight_ > 0 || (filters_ && filters_->Active() && !filters_->IsEmpty());
    if (filters_ && filters_->Active()) {
        // The active-filter controls of an earlier binding are forgotten.
        for (filters_->First(); !filters_->Eof(); filters_->Next()) {
            filters_->Edit();
            for (const char *name : {"AF_BTN", "AF_LIST1", "AF_LIST2"})
                if (TField *f = filters_->FindField(QString::fromLatin1(name)))
                    f->Clear();
            if (TField *f = filters_->FindField(QStringLiteral("AF_EXISTS")))
                f->SetAsBoolean(false);
            filters_->Post();
        }
        rows_.RefreshActiveFilters();
    }
    const bool custom = report_ && report_->RunOptions.CustomWhere;
    const bool optionalInit = report_ && !report_->InitProc.ResolvedScript.isEmpty() && !report_->InitProc.AutoRun;
    const bool noRows = (!filters_ || !filters_->Active() || filters_->IsEmpty()) && !custom && !optionalInit;
    if (!noRows)
        BuildFilterRows(definition_, filters_, Container);
    updateToolButtons();
    if (cache_)
        rows_.ResultFiltered = cache_->Filtered();
    rows_.Binding = false;
}

void TfStatPrm::placeFrame(QWidget *Container)
{
    delete framePanel_.data();
    delete frame_.data();
    frame_ = nullptr;
    frameHeight_ = 0;
    rows_.Frame = nullptr;
    if (!report_ || report_->RunContext != 1 || report_->Kind == 2)
        return;
    QWidget *owner = Container ? Container->window() : nullptr;
    TfrmStatAppPrm *frame = CreateRegisteredFrame(owner);
    if (!frame)
        return;
    frame_ = frame;
    rows_.Frame = frame;
    sets_.SaveFrame = [this](TIniFileFake &ini) {
        if (frame_)
            frame_->SaveToIni(ini);
    };
    sets_.LoadFrame = [this](TIniFileFake &ini) {
        if (frame_)
            frame_->LoadFromIni(ini);
    };
    QObject *bindTo = static_cast<QObject *>(definition_);
    if (batchSource_ && dynamic_cast<IStatPrmBatchReport *>(source_.data()))
        bindTo = source_.data();
    if (!frame->BindSource(bindTo, report_.get(), filters_))
        return;
    QWidget *parent = rowsParent_ ? rowsParent_.data() : Container;
    frame->pCustom->setParent(parent);
    framePanel_ = frame->pCustom;
    frame->pCustom->move(0, 0);
    frame->pCustom->show();
    frameHeight_ = frame->pCustom->height();
    if (owner && Container) {
        const int excess = frame->pCustom->x() + frame->pCustom->width() + 100 - Container->width();
        if (excess > 0) {
            const int screenWidth =
                owner->screen() ? owner->screen()->availableGeometry().width() : owner->width() + excess;
            owner->resize(std::min(owner->width() + excess, screenWidth), owner->height());
        }
    }
}

TfrmStatAppPrm *TfStatPrm::CreateRegisteredFrame(QWidget *Owner)
{
    const TStatAppPrmClassRegistry::TClassInfo *c = TStatAppPrmClassRegistry::RegisteredClass();
    if (!c || !c->Create)
        return nullptr;
    QObject *made = c->Create(Owner);
    auto *frame = qobject_cast<TfrmStatAppPrm *>(made);
    if (!frame) {
        delete made;
        throw Exception(QStringLiteral("The registered run-parameter frame is not a TfrmStatAppPrm."));
    }
    return frame;
}

void TfStatPrm::updateToolButtons()
{
    if (!pToolBar)
        return;
    const bool any = (filters_ && filters_->Active() && !filters_->IsEmpty()) ||
                     (report_ && report_->RunOptions.CustomWhere);
    for (QToolButton *b : {tbSaveParams, tbClear, tbLoadParams, tbDelParams})
        b->setEnabled(any);
    if (any) {
        tbLoadParams->setEnabled(!sets_.Sets.isEmpty());
        tbDelParams->setEnabled(!sets_.Sets.isEmpty());
    }
}

void TfStatPrm::ParamsChanged()
{
    TDBCache *cache = batchSource_ ? cache_ : ReportCache;
    if (cache)
        cache->CloseCache();
    if (changeHandler_)
        changeHandler_();
}

const TfStatPrm::TRowControls *TfStatPrm::RowControls(int FilterId) const
{
    auto it = controls_.constFind(FilterId);
    return it == controls_.constEnd() ? nullptr : &it.value();
}

// ---- host operations

void TfStatPrm::FillSavedParamSetMenu(QMenu *Menu, const std::function<void(int)> &Handler, bool ForDelete)
{
    if (!Menu)
        return;
    Menu->clear();
    for (const TStatParamSetMenuItem &item : sets_.MenuItems(ForDelete)) {
        QAction *a = Menu->addAction(item.Caption);
        a->setData(item.Index);
        const int index = item.Index;
        connect(a, &QAction::triggered, this, [Handler, index] { Handler(index); });
    }
}

void TfStatPrm::FillSavedParamSetMenu(QMenu *Menu, const std::function<void(QAction *)> &Handler)
{
    if (!Menu)
        return;
    Menu->clear();
    // A document list applies the set named by the item's text.
    for (const TStatParamSetMenuItem &item : sets_.MenuItems(false)) {
        QAction *a = Menu->addAction(sets_.Sets.value(item.Index).Name);
        a->setData(item.Index);
        connect(a, &QAction::triggered, this, [Handler, a] { Handler(a); });
    }
}

void TfStatPrm::DockParamToolbar(QToolBar *Bar, int Position)
{
    if (!Bar || !pToolBar)
        return;
    pToolBar->setParent(Bar);
    pToolBar->move(Position, 0);
    pToolBar->resize(ToolBar1->sizeHint().width(), Bar->height() > 0 ? Bar->height() : pToolBar->height());
    pToolBar->show();
}

QString TfStatPrm::GetOwnerCaption(int OwnerId) { return sets_.GetOwnerCaption(OwnerId); }

void TfStatPrm::ApplyFilters()
{
    if (target_)
        rows_.ApplyFilters(target_, false);
}

void TfStatPrm::WriteFilters(TDBRequest *Request)
{
    if (Request)
        rows_.ApplyFilters(Request, true);
}

TfStatPrm::TSaveAsDialog &TfStatPrm::SaveAsDialog()
{
    static TSaveAsDialog dialog;
    return dialog;
}

TfStatPrm::TRunOptionsDialog &TfStatPrm::RunOptionsDialog()
{
    static TRunOptionsDialog dialog;
    return dialog;
}

TfStatPrm::TInputOrderDialog &TfStatPrm::InputOrderDialog()
{
    static TInputOrderDialog dialog;
    return dialog;
}

void TfStatPrm::SaveParamSetAs()
{
    TStatSaveAsResult result;
    bool ok = false;
    if (SaveAsDialog()) {
        ok = SaveAsDialog()(sets_.SaveAsData(), result);
    } else {
        TfStatSaveAs dialog(container_ ? container_->window() : window());
        dialog.SetData(sets_.SaveAsData());
        ok = dialog.exec() == QDialog::Accepted;
        if (ok)
            result = dialog.Result();
    }
    if (ok) {
        sets_.SaveParamSetAs(result);
        updateToolButtons();
    }
}

void TfStatPrm::SaveDefaultModel(const QString &Name) { sets_.SaveDefaultModel(Name); }

void TfStatPrm::EditInputOrder()
{
    if (!report_ || !filters_)
        return;
    QStringList order;
    bool groups = report_->RunOptions.ShowGroups, columns = report_->RunOptions.ShowColumns;
    if (!settingsFile_.isEmpty() && QFileInfo::exists(statprm_cpp::localPath(settingsFile_))) {
        TIniFileFake settings(statprm_cpp::localPath(settingsFile_));
        order = rows_.ReadInputOrder(settings);
        groups = report_->RunOptions.ShowGroups;
        columns = report_->RunOptions.ShowColumns;
    }
    if (InputOrderDialog()) {
        if (!InputOrderDialog()(filters_, order, groups, columns))
            return;
    } else {
        TfStatInput dialog(container_ ? container_->window() : window());
        if (!dialog.Execute(filters_, definitionOrder_, columns, groups))
            return;
        order = dialog.NewOrder();
        groups = dialog.cbGroups->isChecked();
        columns = dialog.cbColumns->isChecked();
    }
    report_->RunOptions.ShowGroups = groups;
    report_->RunOptions.ShowColumns = columns;
    if (!settingsFile_.isEmpty()) {
        QDir().mkpath(QFileInfo(statprm_cpp::localPath(settingsFile_)).absolutePath());
        TIniFileFake settings(statprm_cpp::localPath(settingsFile_));
        settings.StartTransaction();
        try {
            WriteInputOrder(settings, order, groups, columns);
            settings.Commit();
        } catch (...) {
            settings.Rollback();
            throw;
        }
        settings.UpdateFile();
    }
    BuildFilterRows(nullptr, filters_, container_);
    ParamsChanged();
    FocusFirstParam();
}

void TfStatPrm::RefreshActiveFilters()
{
    rows_.RefreshActiveFilters();
    // Titles that are gone leave the rows' lists.
    const QStringList titles = [this] {
        QStringList t;
        TDataSet *atf = rows_.ActiveFilters();
        atf->SetFiltered(false);
        for (atf->First(); !atf->Eof(); atf->Next())
            t << atf->FieldByName(QStringLiteral("TITLE"))->AsString();
        return t;
    }();
    for (auto it = controls_.begin(); it != controls_.end(); ++it) {
        // A row whose chosen filter is gone forgets it, also when it has no
        // candidate left.
        if (TStatFilterRowState *st = rows_.State(it.key()))
            for (QString *chosen : {&st->ActiveFilter1, &st->ActiveFilter2})
                if (!chosen->isEmpty() && !titles.contains(*chosen, Qt::CaseInsensitive))
                    chosen->clear();
        for (QComboBox *list : {it->ActiveFilterList1.data(), it->ActiveFilterList2.data()}) {
            if (!list)
                continue;
            const QSignalBlocker block(list);
            for (int i = list->count() - 1; i >= 0; --i)
                if (!titles.contains(list->itemText(i), Qt::CaseInsensitive))
                    list->removeItem(i);
        }
        syncActiveFilterControls(it.key());
    }
}

void TfStatPrm::FocusFirstParam()
{
    try {
        QWidget *w = firstControl_;
        if (auto *lookup = qobject_cast<TDBLookup *>(w))
            w = lookup->Code;
        if (w && w->isEnabled() && w->isVisible())
            w->setFocus();
    } catch (const Exception &) {
    }
}

void TfStatPrm::BindList(TDBListForm *List, QWidget *Panel) { Bind(List, Panel); }

void TfStatPrm::BuildFieldMenu(const QString &DocumentFile) { buildFieldMenu(DocumentFile); }

void TfStatPrm::SetCaptionText(const QString &Text)
{
    captionText_ = Text;
    Label2->setText(Text.isEmpty() ? QStringLiteral("Query parametres") : Text);
}

void TfStatPrm::SetDrilldownValues(const std::function<void(TDrilldownReportRunParams &)> &,
                                   const TDrilldownReportRunParams &)
{
}

bool TfStatPrm::HasParams() { return hasFilters_; }

void TfStatPrm::ApplySavedParamSet(const QString &Name) { sets_.ApplySavedParamSet(Name, false); }

void TfStatPrm::tbClearClick()
{
    rows_.ClearFilterRows(false);
    if (!sets_.ReportName.isEmpty() && !sets_.IndexFileName().isEmpty()) {
        TIniFileFake index(statprm_cpp::localPath(sets_.IndexFileName()));
        index.WriteString(QStringLiteral("ST_PRM"), sets_.ReportName + QStringLiteral(".SAV"), QString());
        index.UpdateFile();
    }
    if (Hooks.ParamsChanged)
        Hooks.ParamsChanged(QString(), 0);
    sets_.RefreshSavedParamSets(false);
    updateToolButtons();
}

void TfStatPrm::ClearManualFilter()
{
    if (gbSQL)
        fManFlt->clear();
}

void TfStatPrm::ClearRunParameters()
{
    if (frame_)
        frame_->ClearValues();
}

// ---- the required rows of a host box

void PlaceRequiredParamControls(QWidget *HostForm, QScrollArea *HostBox, IStatParamsForm *Form)
{
    auto *form = dynamic_cast<TfStatPrm *>(Form);
    auto *host = qobject_cast<TorvCustomForm *>(HostForm);
    if (!form || !HostBox || !host)
        return;
    const QList<QLabel *> labels = HostBox->findChildren<QLabel *>();
    for (QLabel *l : labels)
        host->SetLabelColor(l, QColor(0x00, 0x00, 0x80));
    TDataSet *filters = form->GetFiltersTable();
    const TBookmark mark = filters->GetBookmark();
    const bool filtered = filters->Filtered();
    filters->SetFiltered(false);
    TStatFilterRows &rows = form->Rows();
    for (filters->First(); !filters->Eof(); filters->Next()) {
        if (!stat_rowcolumns::flag(filters, "REQUIRED"))
            continue;
        const int id = stat_rowcolumns::num(filters, "FILTER_ID");
        bool hasValue = false;
        if (const TStatFilterRowState *state = rows.State(id)) {
            if (rows.IsBooleanRow())
                hasValue = true;
            else if (rows.IsLookupFilterRow())
                hasValue = !state->LookupKeys.isEmpty();
            else if (state->CheckList) {
                TDataSet *cl = state->CheckList;
                for (cl->First(); !cl->Eof() && !hasValue; cl->Next())
                    hasValue = stat_rowcolumns::flag(cl, "ACTIVE");
            } else {
                for (const char *col : {"F1", "F2"}) {
                    const QString name = stat_rowcolumns::str(filters, col);
                    TField *f = name.isEmpty() || !rows.Values() ? nullptr : rows.Values()->FindField(name);
                    hasValue = hasValue || (f && !f->IsNull() && !f->AsString().isEmpty());
                }
                hasValue = hasValue || !rows.ComposedLines.value(id).isEmpty();
            }
        }
        if (hasValue)
            continue;
        const QString title = stat_rowcolumns::str(filters, "TITLE");
        for (QLabel *l : labels)
            if (l->text() == title) {
                host->SetLabelColor(l, QColor(0xFF, 0x00, 0x00));
                break;
            }
    }
    filters->SetFiltered(filtered);
    filters->GotoBookmark(mark);
}
