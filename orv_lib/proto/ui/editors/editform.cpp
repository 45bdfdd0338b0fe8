#include "orv_lib/proto/ui/editors/editform.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/dock/dockforms.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/editors/dbeditsticker.h"
#include "orv_lib/proto/ui/editors/editcontrols.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/formulafuncs.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/blocks.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/grid/gridcolor.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "orv_lib/proto/ui/panels/reportviewer.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lockrefusal.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/server/recordcode.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QMetaObject>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace editform_cpp {

QString dbEdit(int n) { return LCText(QStringLiteral("db_edit"), n); }

// The pictures of the tool buttons, from the shared action pictures.
const QStringList &pictureNames()
{
    static const QStringList names = {
        QStringLiteral("document-new"), QStringLiteral("document-save"), QStringLiteral("edit-undo"),
        QStringLiteral("window-close"), QStringLiteral("go-previous"),   QStringLiteral("go-next"),
        QStringLiteral("document-edit"), QStringLiteral("document-print")};
    return names;
}

QIcon picture(const char *name)
{
    static const std::unique_ptr<TSharedImageList> pictures = [] {
        auto list = std::make_unique<TSharedImageList>(nullptr, 24, true);
        LoadSharedImages(list.get(), QStringLiteral("24"), pictureNames());
        return list;
    }();
    return QIcon(QPixmap::fromImage(pictures->Image(int(pictureNames().indexOf(QLatin1String(name))))));
}

TToolButton *button(QToolBar *bar, const char *name, int tag, const QString &text, const char *image)
{
    auto *b = new TToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(picture(image));
    b->Tag = tag;
    bar->addAction(b);
    return b;
}

// Whether a data set stands on its first or its last row (or past it).
bool atFirst(const TDataSet *ds) { return ds->Bof() || ds->RecNo() <= 1; }
bool atLast(const TDataSet *ds) { return ds->Eof() || ds->RecNo() >= ds->RecordCount(); }

bool editing(const TDataSet *ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// One link of a cache's table as that table sees it: the linked table,
// the table's own field, and the kind flag (set for a link in which the
// table is the parent).  Name: the link's field as TABLE.FIELD of the
// table holding it, what the field-rights callback is asked about.
struct TTableLink {
    QString Table, Field, Name;
    bool Flag;
};

QList<TTableLink> tableLinks(TDBCache *Cache)
{
    QList<TTableLink> links;
    TTableProps *props = Cache ? Cache->GetTableProps() : nullptr;
    if (!props)
        return links;
    for (TLinkInfo *l : props->ParentLinks.Items())
        links.append({l->Parent, l->RefFields, l->Child + QLatin1Char('.') + l->RefFields, false});
    for (TLinkInfo *l : props->ChildLinks.Items())
        links.append({l->Child, l->KeyFields, l->Child + QLatin1Char('.') + l->RefFields, true});
    return links;
}

// A required value is missing: null, or an empty text (Text: the field's
// kind is a text or memo, whose empty text counts as missing too).
bool valueMissing(TField *f, bool Text)
{
    if (f->IsNull())
        return true;
    const QVariant v = f->Value();
    if (!v.isValid() || v.isNull())
        return true;
    if (Text || IsTextType(f->DataType()))
        return f->AsString().isEmpty();
    return false;
}

// Message 1159: a tool button the editor clicks once the events in hand
// are done.
class TClickButtonEvent : public QEvent
{
public:
    explicit TClickButtonEvent(TToolButton *Button)
        : QEvent(OrvMessageEventType(TDBEditForm::ClickButtonMessage)), Button(Button)
    {
    }
    QPointer<TToolButton> Button;
};

} // namespace editform_cpp

TEditorRichTextHooks &EditorRichTextHooks()
{
    static TEditorRichTextHooks hooks;
    return hooks;
}

TDataSetState CurrentEditorMode() { return TDataSetState(CurrentEditorState()); }

TDBEditForm::TDBEditForm(QWidget *Owner) : TWithGlossForm(Owner), formulas_(std::make_unique<TExprsOfContent>())
{
    setObjectName(QStringLiteral("DBEditForm"));
    setWindowTitle(QStringLiteral("Record Form"));
    createComponents();
    EditCache->OnTransactionStarted = [this](TDataSet *) { StartApplyHook(); };
    EditCache->OnBeforeCommit = [this](TDataSet *ds) { MyBeforeCommit(ds); };
    EditCache->OnApplyError = [this](TDBCache *, const std::exception &) { CommitFailedHook(); };
    EditCache->BeforeEdit = [this](TDataSet *) {
        if (mode_ == dsBrowse && !(currentCache_ && currentCache_->InBulkUpdate()))
            Abort();
    };
    EditCache->AfterEdit = [this](TDataSet *) {
        if (!(currentCache_ && currentCache_->InBulkUpdate()))
            tbCancel->setEnabled(true);
    };
    events_ = new TDbEvents(this);
    events_->AfterPost = [this](TDataSet *ds) { DataSetAfterPost(ds); };
    SetRecordCaption(windowTitle());
    LocalizeControls();
    EditRequest->IgnoreDataSubSets = true;
    AddFormulaMenuItem();
    DBEditReportViewer->OnRun = [this](TReportViewer *, int, bool &Handled) {
        if (!ConfirmPrintSave())
            Handled = true;
    };
}

TDBEditForm::~TDBEditForm()
{
    if (lockId_ > 0) {
        try {
            UnlockRecord();
        } catch (const std::exception &) {
            // A lost connection leaves the row to be taken over.
        }
    }
    events_->SetDBCache(nullptr);
    DS->SetDataSet(nullptr);
    UnregisterActiveFilters(EditCache);
    formulas_->SetExecutor(nullptr);
    delete waitWindow_;
}

// ------------------------------------------------------------ formulas

void TDBEditForm::RegisterExprDatasets(TExprExecutor *Executor)
{
    Executor->Datasets().Add(EditCache, QStringLiteral("Cache"));
    if (IRecordEditorList *list = CallerList(); mode_ != dsInsert && list && list->Cache())
        Executor->Datasets().Add(list->Cache(), QStringLiteral("ListCache"));
}

void TDBEditForm::prepareFormulas()
{
    formulas_->Name = ClassName();
    formulas_->OwnerClass = ClassName();
    if (formulas_->Executor())
        return;
    auto executor = std::make_unique<TExprExecutor>();
    executor->Name = ClassName();
    try {
        RegisterExprDatasets(executor.get());
    } catch (const std::exception &) {
        // A form whose data sets cannot be registered runs no formulas.
        return;
    }
    executor_ = std::move(executor);
    formulas_->SetExecutor(executor_.get());
    LoadFormulas();
}

TDBCache *TDBEditForm::CurrentCache() const { return currentCache_; }

TDBCache *TDBEditForm::ListCache() const { return listCache_; }

void TDBEditForm::LoadFormulas() { formulas_->LoadFromRtParam(); }

void TDBEditForm::FireFormulas(int Kind) { formulas_->Fire(Kind, QString()); }

void TDBEditForm::RunDeferredFormulas()
{
    if (!formulasDeferred_)
        return;
    formulasDeferred_ = false;
    FireFormulas(4);
}

bool TDBEditForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && currentCache_ && currentCache_->Active())
        RegisterActiveFilters(currentCache_);
    if (event->type() == OrvMessageEventType(ClickButtonMessage)) {
        if (auto *click = dynamic_cast<editform_cpp::TClickButtonEvent *>(event); click && click->Button)
            clickButton(click->Button);
        return true;
    }
    // The labels of required fields are marked only over an open record.
    if (event->type() == OrvMessageEventType(orvmsg::RequiredLabelsUpdate) &&
        !(currentCache_ && currentCache_->Active()))
        return true;
    return TWithGlossForm::event(event);
}

bool TDBEditForm::CheckFieldRight(const QString &MasterLink, const QString &DetailLink, TDataSet *DataSet,
                                  TDataSet *Master)
{
    const auto &right = DBEditFormHooks().FieldRight;
    return right && right(MasterLink, DetailLink, DataSet, Master);
}

bool TDBEditForm::IsAccepted()
{
    TField *f = currentCache_ ? currentCache_->FindField(QStringLiteral("ACCEPTED")) : nullptr;
    return f && f->AsBoolean();
}

bool TDBEditForm::TitleChecked() const { return cbShowTitle->isChecked(); }

void TDBEditForm::SetTitleChecked(bool Value) { cbShowTitle->setChecked(Value); }

void TDBEditForm::SetupReportViewer(TReportViewer *Viewer)
{
    Viewer->setProperty("EditorViewer", true);
    Viewer->LinksEnabled = true;
    if (IListMainForm *m = ListMainForm()) {
        Viewer->AddLinkedReportItems = m->LinkedReportItems();
        Viewer->LinkDialog = m->LinkReportsDialog();
    }
    Viewer->LoadLinks();
    Viewer->BuildMenu();
}

void TDBEditForm::showEvent(QShowEvent *event)
{
    TWithGlossForm::showEvent(event);
    for (TReportViewer *v : findChildren<TReportViewer *>())
        if (CanUseReportViewer(v))
            SetupReportViewer(v);
    ClearFirstShowFlag();
    tbrDBEditPrint->setVisible(PrintBarVisible);
    RunDeferredFormulas();
}

void TDBEditForm::withTextControlsDetached(const std::function<void()> &Work)
{
    QList<QPair<QWidget *, TDataSource *>> detached;
    const TEditorRichTextHooks &rich = EditorRichTextHooks();
    for (QWidget *w : findChildren<QWidget *>()) {
        if (auto *memo = qobject_cast<TOrvDBMemo *>(w)) {
            if (memo->DataSource() == DS) {
                memo->SetDataSource(nullptr);
                detached << qMakePair(w, DS);
            }
        } else if (rich.IsRichText && rich.DataSource && rich.SetDataSource && rich.IsRichText(w) &&
                   rich.DataSource(w) == DS) {
            rich.SetDataSource(w, nullptr);
            detached << qMakePair(w, DS);
        }
    }
    const auto reattach = OnScopeExit([&] {
        for (const auto &d : detached) {
            if (auto *memo = qobject_cast<TOrvDBMemo *>(d.first))
                memo->SetDataSource(d.second);
            else
                rich.SetDataSource(d.first, d.second);
        }
    });
    Work();
}

void TDBEditForm::createComponents()
{
    using editform_cpp::button;
    resize(841, 513);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setFocusPolicy(Qt::StrongFocus);
    auto *top = new QHBoxLayout(pTop);
    top->setContentsMargins(0, 0, 0, 0);
    pLeft = new QWidget(pTop);
    pLeft->setObjectName(QStringLiteral("pLeft"));
    auto *left = new QHBoxLayout(pLeft);
    left->setContentsMargins(0, 0, 0, 0);
    ToolBarMenu = new QToolBar(pLeft);
    ToolBarMenu->setObjectName(QStringLiteral("ToolBarMenu"));
    left->addWidget(ToolBarMenu);
    tbWindows = button(ToolBarMenu, "tbWindows", 0, QStringLiteral("Меню"), "view-more");
    pLeft->setVisible(false);
    top->addWidget(pLeft);
    pTool = new QWidget(pTop);
    pTool->setObjectName(QStringLiteral("pTool"));
    auto *tool = new QHBoxLayout(pTool);
    tool->setContentsMargins(0, 0, 0, 0);
    ToolBarInsert = new QToolBar(pTool);
    ToolBarInsert->setObjectName(QStringLiteral("ToolBarInsert"));
    tbNew = button(ToolBarInsert, "tbNew", 3, QStringLiteral("Создать"), "document-new");
    tbNewOK = button(ToolBarInsert, "tbNewOK", 5, QStringLiteral("OK"), "document-save");
    tbNewCancel = button(ToolBarInsert, "tbNewCancel", 6, QStringLiteral("Отмена"), "edit-undo");
    tbNewClose = button(ToolBarInsert, "tbNewClose", 0, QStringLiteral("Сохранить и закрыть"), "window-close");
    ToolBarBrowse = new QToolBar(pTool);
    ToolBarBrowse->setObjectName(QStringLiteral("ToolBarBrowse"));
    tbPrior = button(ToolBarBrowse, "tbPrior", 1, QString(), "go-previous");
    tbNext = button(ToolBarBrowse, "tbNext", 2, QString(), "go-next");
    tbEdit = button(ToolBarBrowse, "tbEdit", 0, QString(), "document-edit");
    tbEdit->setCheckable(true);
    tbCancel = button(ToolBarBrowse, "tbCancel", 0, QString(), "edit-undo");
    tbClose = button(ToolBarBrowse, "tbClose", 7, QString(), "window-close");
    tool->addWidget(ToolBarInsert);
    tool->addWidget(ToolBarBrowse);
    UserToolBar = new QToolBar(pTool);
    UserToolBar->setObjectName(QStringLiteral("UserToolBar"));
    tool->addWidget(UserToolBar, 1);
    cbShowTitle = new QCheckBox(pTool);
    cbShowTitle->setObjectName(QStringLiteral("cbShowTitle"));
    cbShowTitle->setChecked(true);
    tool->addWidget(cbShowTitle);
    top->addWidget(pTool, 1);
    layout->addWidget(pTop);
    pBody = new QWidget(this);
    pBody->setObjectName(QStringLiteral("pBody"));
    auto *body = new QVBoxLayout(pBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    pRecord = new QScrollArea(pBody);
    pRecord->setObjectName(QStringLiteral("pRecord"));
    pRecord->setWidgetResizable(true);
    RecordPanel = new QWidget(pRecord);
    RecordPanel->setObjectName(QStringLiteral("RecordPanel"));
    pRecord->setWidget(RecordPanel);
    body->addWidget(pRecord, 1);
    layout->addWidget(pBody, 1);
    connect(cbShowTitle, &QCheckBox::toggled, this, [this] { cbShowTitleClick(); });
    StickerIcons = new TCfgImageList(this, 16, 16, 1);
    StickerIcons->setObjectName(QStringLiteral("StickerIcons"));
    {
        // A yellow note with a darker edge.
        QImage sticker(16, 16, QImage::Format_ARGB32);
        sticker.fill(QColor(200, 160, 40));
        for (int y = 1; y < 15; ++y)
            for (int x = 1; x < 15; ++x)
                sticker.setPixelColor(x, y, QColor(255, 236, 140));
        StickerIcons->SetImage(0, sticker);
    }
    StickerCaptions = new TLC(this);
    StickerCaptions->SetName(QStringLiteral("StickerCaptions"));
    StickerCaptions->SetConsts(QStringList{QStringLiteral("Sticker=Additional fields"),
                                           QStringLiteral("SetupSticker=Setup additional fields..."),
                                           QStringLiteral("StickerTitle=Title of panel of additional fields"),
                                           QStringLiteral("EditExprs=Редактор формул...")});
    tbrDBEditPrint = new QToolBar(pTool);
    tbrDBEditPrint->setObjectName(QStringLiteral("tbrDBEditPrint"));
    tbDBEditPrint = button(tbrDBEditPrint, "tbDBEditPrint", 1, QStringLiteral("Печать"), "document-print");
    tool->insertWidget(2, tbrDBEditPrint);
    DBEditReportViewer = CreateReportViewer(this);
    DBEditReportViewer->setObjectName(QStringLiteral("DBEditReportViewer"));
    DBEditReportViewer->SetToolButton(tbDBEditPrint);

    DS = new TDataSource(this);
    DS->setObjectName(QStringLiteral("DS"));
    Editor = new TDBEditor(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    EditRequest = new TDBRequest(this);
    EditRequest->SetName(QStringLiteral("EditRequest"));
    EditRequest->AutoJoin = true;
    EditRequest->PacketRecords = 500;
    if (ServerModule && ServerModule->DBAccess1)
        EditRequest->SetDBAccess(ServerModule->DBAccess1);
    else
        EditRequest->SetDBAccess(TDBAccess::GetDefaultDBAccess());
    EditCache = new TDBCache(this);
    EditCache->setObjectName(QStringLiteral("EditCache"));
    EditCache->SetRequest(EditRequest);
    EditCache->PacketRecords = 1;
    EditCache->AutoFields = EditCache->AutoFormats = EditCache->AutoDisplay = true;
    // Changes saved elsewhere do not reach the edited record; its own saves
    // still reach the other caches of the table (the calling list gets a
    // new record and the changed values), so only the option is set, not a
    // suspended refresh.
    EditCache->Options |= CacheOption(coNoRefresh);

    connect(tbNew, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbNewClick(); }); });
    connect(tbNewOK, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbNewOKClick(); }); });
    connect(tbNewCancel, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbNewCancelClick(); }); });
    connect(tbNewClose, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbCloseClick(); }); });
    connect(tbEdit, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbEditClick(); }); });
    connect(tbCancel, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbCancelClick(); }); });
    connect(tbClose, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbCloseClick(); }); });
    connect(tbPrior, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbPriorClick(); }); });
    connect(tbNext, &QAction::triggered, this, [this] { RunShowingErrors([this] { tbNextClick(); }); });
}

void TDBEditForm::LocalizeControls()
{
    using editform_cpp::dbEdit;
    tbClose->setToolTip(dbEdit(1));
    tbNewClose->setToolTip(dbEdit(1));
    tbPrior->setToolTip(dbEdit(2) + QStringLiteral(" (Ctrl+Left)"));
    tbNext->setToolTip(dbEdit(3) + QStringLiteral(" (Ctrl+Right)"));
    tbNew->setToolTip(dbEdit(4) + QStringLiteral(" (Ctrl+Insert)"));
    tbNewOK->setToolTip(dbEdit(5) + QStringLiteral(" (Ctrl+Enter)"));
    tbCancel->setToolTip(dbEdit(6) + QStringLiteral(" (Esc)"));
    tbNewCancel->setToolTip(tbCancel->toolTip());
    tbEdit->setToolTip(LCText(QStringLiteral("db_list"), 7) + QStringLiteral(" (Ctrl+Enter)"));
    tbEdit->setText(LCText(QStringLiteral("db_list"), 7));
    tbCancel->setText(dbEdit(6));
    tbClose->setText(dbEdit(1));
    ViewCaptionFormat = dbEdit(7);
    InsertCaptionFormat = dbEdit(8);
    EditCaptionFormat = dbEdit(9);
    cbShowTitle->setText(dbEdit(17));
}

void TDBEditForm::AdjustClientHeight() {}

QString TDBEditForm::KeyField() const
{
    TDBCache *c = currentCache_ ? currentCache_.data() : EditCache;
    return c->OwnKeyField.isEmpty() ? c->GetKeyFields() : c->OwnKeyField;
}

TField *TDBEditForm::FieldByName(const QString &Name) const { return currentCache_->FieldByName(Name); }

TObject *TDBEditForm::GetMainDataSet() { return currentCache_; }

TDBCache *TDBEditForm::GetCurrentCache(TDataSetState ForMode) const
{
    TDBCache *list = listCache_;
    switch (ForMode) {
    case dsBrowse:
        return SharesListCache && list && list->Active() ? list : EditCache;
    case dsEdit:
    case dsInsert:
        return SharesListCache && list && list->CachedUpdates ? list : EditCache;
    default:
        RaiseDBKernelError(QStringLiteral("TDBEditForm.GetCurrentCache: Unknown Cache State"));
    }
}

void TDBEditForm::SetRecordCaption(const QString &Text) { RecordTitle = Text; }

void TDBEditForm::AddDetailCache(TDBCache *Cache)
{
    if (detailCaches_.contains(Cache))
        return;
    detailCaches_ << Cache;
    if (currentCache_)
        Cache->SetMaster(currentCache_);
    if (Cache->CachedUpdates)
        HookDetailCache(Cache);
}

void TDBEditForm::HookDetailCache(TDBCache *Cache)
{
    QPointer<TDBEditForm> self(this);
    auto changed = [self](TDataSetNotifyEvent previous) -> TDataSetNotifyEvent {
        return [self, previous](TDataSet *ds) {
            auto *detail = static_cast<TDBCache *>(ds);
            if (detail->InBulkUpdate())
                return;
            if (previous)
                previous(ds);
            // The record counts as changed: Save and Cancel cover the
            // detail's changes too.
            if (self && self->mode_ != dsBrowse && self->currentCache_ &&
                self->currentCache_->State() == dsBrowse)
                self->currentCache_->Edit();
        };
    };
    Cache->AfterInsert = changed(Cache->AfterInsert);
    Cache->AfterEdit = changed(Cache->AfterEdit);
    Cache->AfterPost = changed(Cache->AfterPost);
    Cache->AfterDelete = changed(Cache->AfterDelete);
    TDataSetNotifyEvent beforePost = Cache->BeforePost;
    Cache->BeforePost = [self, beforePost](TDataSet *ds) {
        auto *detail = static_cast<TDBCache *>(ds);
        if (detail->InBulkUpdate())
            return;
        if (beforePost)
            beforePost(ds);
        if (!self || detail->FindField(QStringLiteral("MAP_ID")))
            return;
        self->CopyMasterKey(detail);
        if (!detail->HasOption(coNoCheckNulls))
            self->CheckRequiredFields(detail, QStringList());
    };
}

void TDBEditForm::CopyMasterKey(TDBCache *Detail)
{
    TDBCache *master = currentCache_;
    if (!master || !master->Active())
        return;
    QString link = Detail->MasterFields.section(QLatin1Char(','), 0, 0).trimmed();
    if (link.isEmpty())
        link = KeyField();
    TField *field = Detail->FindField(link);
    if (!field || (!field->IsNull() && field->AsInteger() != 0))
        return;
    TField *key = master->FindField(KeyField());
    if (!key)
        return;
    if ((key->IsNull() || key->AsInteger() == 0) && master->State() != dsBrowse) {
        TDBAccess *access = master->Request() ? master->Request()->DBAccess() : nullptr;
        if (!access)
            return;
        key->SetAsInteger(access->GetID(master->GetTableName()));
    }
    field->SetAsInteger(key->AsInteger());
}

bool TDBEditForm::FindMasterCache(TDBCache *&Master, QString &LinkField, TDataSet *Source) const
{
    auto *cache = qobject_cast<TDBCache *>(Source);
    Master = cache ? cache->Master() : nullptr;
    if (!Master)
        return false;
    LinkField = cache->MasterFields.section(QLatin1Char(','), 0, 0).trimmed();
    if (LinkField.isEmpty())
        LinkField = Master->GetKeyFields().section(QLatin1Char(','), 0, 0).trimmed();
    return true;
}

void TDBEditForm::EditDetail(TDBCache *Cache)
{
    if (mode_ != dsBrowse && (editform_cpp::editing(Cache) || Cache->GetLogRecordCount() > 0))
        EditDetailCache(Cache, false);
}

void TDBEditForm::DeleteDetailRecord(TDBCache *Cache)
{
    if (mode_ == dsBrowse || !Cache->Active() || Cache->IsEmpty())
        return;
    if (!ConfirmRecordQuestion(Cache))
        return;
    if (!Cache->CachedUpdates) {
        EditDetailCache(Cache, false);
        Cache->Delete();
        return;
    }
    Cache->Delete();
    if (currentCache_ && currentCache_->State() == dsBrowse)
        currentCache_->Edit();
}

void TDBEditForm::GridDeleteDetail(TCustomPowerDBGrid *Grid, TDataSet *DataSet)
{
    const QStringList keys = Grid->MarkedKeys();
    auto *cache = qobject_cast<TDBCache *>(DataSet ? DataSet : Grid->DataSet());
    if (!cache)
        throw Exception(QStringLiteral("TDBEditForm.GridDeleteDetail: can`t find DBCache!"));
    delete deleteWaitWindow_;
    deleteWaitWindow_ = nullptr;
    cache->DisableControls();
    const auto restore = OnScopeExit([this, cache] {
        if (deleteWaitWindow_)
            deleteWaitWindow_->Close();
        cache->EnableControls();
    });
    const QString key = cache->GetKeyFields().section(QLatin1Char(','), 0, 0).trimmed();
    if (keys.size() == 1)
        cache->Locate(key, keys.first().toLongLong(), 0);
    if (keys.size() <= 1) {
        DeleteDetailRecord(cache);
        Grid->RefreshMarks();
        return;
    }
    if (mode_ == dsBrowse || !AskYesNo(editform_cpp::dbEdit(18)))
        return;
    if (keys.size() > MarkedDeleteWaitThreshold) {
        deleteWaitWindow_ = TfRun::Create(this);
        deleteWaitWindow_->Start(editform_cpp::dbEdit(19), 6, int(keys.size()));
    }
    if (currentCache_ && currentCache_->State() == dsBrowse)
        currentCache_->Edit();
    for (const QString &k : keys) {
        if (cache->Locate(key, k.toLongLong(), 0))
            cache->Delete();
        Grid->SetKeyMarked(k, false);
        if (deleteWaitWindow_)
            deleteWaitWindow_->StepIt();
    }
}

void TDBEditForm::LockMasterLookups()
{
    auto *nav = qobject_cast<TDBCache *>(navigation_.data());
    TDBCache *current = currentCache_;
    if (!nav || !current || !dynamic_cast<TDBData *>(nav->parent()))
        return;
    TDBCache *master = nullptr;
    QString link;
    if (!FindMasterCache(master, link, nav))
        return;
    const QString currentTable = current->GetTableName();
    const QList<editform_cpp::TTableLink> own = editform_cpp::tableLinks(current);
    for (QWidget *w : findChildren<QWidget *>()) {
        auto *lookup = dynamic_cast<TDBLookup *>(w);
        if (!lookup || lookup->Locked() || lookup->DataSource() != DS || DS->DataSet() != current)
            continue;
        const QString search = lookup->SearchTable();
        const QString field = lookup->DataField();
        // The record's own link to the lookup's table through its field.
        const editform_cpp::TTableLink *ownLink = nullptr;
        for (const editform_cpp::TTableLink &d : own)
            if (d.Table.compare(search, Qt::CaseInsensitive) == 0 && d.Field.compare(field, Qt::CaseInsensitive) == 0) {
                ownLink = &d;
                break;
            }
        // The master and its own masters in turn: the direct link of each
        // level fixes the lookup of that level's table; a flagged link of
        // the record fixes its lookup, and so does a reference the record
        // shares with a master where the field rights allow the pair.
        TDBCache *level = master;
        QString levelLink = link;
        while (level && !lookup->Locked()) {
            if (search.compare(level->GetTableName(), Qt::CaseInsensitive) == 0 &&
                field.compare(levelLink, Qt::CaseInsensitive) == 0) {
                lookup->SetLocked(true);
            } else if (ownLink && ownLink->Flag) {
                lookup->SetLocked(true);
            } else if (ownLink) {
                for (const editform_cpp::TTableLink &m : editform_cpp::tableLinks(level))
                    if (!m.Flag && m.Table.compare(search, Qt::CaseInsensitive) == 0 &&
                        m.Table.compare(currentTable, Qt::CaseInsensitive) != 0 &&
                        CheckFieldRight(m.Name, ownLink->Name, current, level)) {
                        lookup->SetLocked(true);
                        break;
                    }
            }
            TDBCache *next = nullptr;
            if (!FindMasterCache(next, levelLink, level))
                break;
            level = next;
        }
    }
}

void TDBEditForm::SetNavigationState(QList<TDBCache *> &Details)
{
    QList<QObject *> holders{this};
    for (const QPointer<QWidget> &w : OwnedWindows)
        if (w && w != this)
            holders << w.data();
    for (QObject *holder : holders) {
        for (TDBCache *c : holder->findChildren<TDBCache *>()) {
            if (c == EditCache || Details.contains(c) || !c->Master() || c->Master() != EditCache)
                continue;
            Details << c;
        }
        // Detail grids save the record before they read their rows again.
        QPointer<TDBEditForm> self(this);
        for (TGridOperator *op : holder->findChildren<TGridOperator *>()) {
            op->OwnerForm = this;
            op->SaveHook = [self](TDBCache *Cache) {
                if (self && Cache)
                    self->EditDetail(Cache);
            };
        }
    }
}

void TDBEditForm::OpenMapLink(TDBCache *Cache, TDBCache *DetailCache)
{
    TDBRequest *r = DetailCache->Request();
    if (!r || r->From().Count() < 2 || !Cache->Active())
        return;
    TFromItem *first = r->From().GetItem(0);
    TFromItem *second = r->From().GetItem(1);
    QString keys;
    if (TDBAccess *access = r->DBAccess())
        if (TTableProps *props = access->FindTableProps(first->TableName()))
            keys = props->KeyFields;
    if (keys.isEmpty())
        keys = DetailCache->GetKeyFields();
    const QString masterFields = DetailCache->MasterFields.isEmpty() ? keys : DetailCache->MasterFields;
    const QString key = Cache->GetKeyFields().section(QLatin1Char(','), 0, 0).trimmed();
    const QString join = QStringLiteral("%1.%2 = %3.%4 %join and %5.%6 %join = %7")
                             .arg(first->Alias(), keys, second->Alias(), masterFields, second->Alias(), key,
                                  QString::number(Cache->GetKeyValue()));
    if (second->JoinExpr() == join)
        return;
    DetailCache->Close();
    second->SetJoinExpr(join);
    DetailCache->Open();
}

void TDBEditForm::UpdateMapLink(TDataSet *DataSet, bool Clear)
{
    TDBCache *current = currentCache_;
    if (mode_ == dsBrowse || !current || !current->Active() || current->GetKeyValue() <= 0)
        return;
    const QString key = KeyField();
    const int value = current->GetKeyValue();
    DataSet->DisableControls();
    const auto enable = OnScopeExit([DataSet] {
        DataSet->First();
        DataSet->EnableControls();
    });
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        if (!CanEditHook(DataSet, Clear))
            continue;
        DataSet->Edit();
        if (Clear) {
            DataSet->FieldByName(QStringLiteral("MAP_ID"))->Clear();
            DataSet->FieldByName(key)->Clear();
        } else {
            DataSet->FieldByName(key)->SetAsInteger(value);
            DataSet->FieldByName(QStringLiteral("MAP_ID"))->SetAsInteger(DataSet->Fields()[0]->AsInteger());
        }
        DataSet->Post();
    }
}

void TDBEditForm::MapRecord(TColumn *Column)
{
    TColumnGrid *grid = Column ? Column->Grid() : nullptr;
    TDBCache *current = currentCache_;
    const QString key = KeyField();
    if (!grid || grid->GridReadOnly() || mode_ == dsBrowse || !current || key.isEmpty() ||
        Column->FieldName().compare(key, Qt::CaseInsensitive) != 0)
        return;
    TDataSet *ds = grid->GridDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    TField *map = ds->FindField(QStringLiteral("MAP_ID"));
    TField *link = ds->FindField(key);
    if (!map || !link)
        return;
    ds->Edit();
    if (!link->IsNull() && link->AsInteger() != 0) {
        link->Clear();
        map->Clear();
    } else {
        TField *own = current->FindField(key);
        if (own && (own->IsNull() || own->AsInteger() == 0)) {
            TDBAccess *access = current->Request() ? current->Request()->DBAccess() : nullptr;
            if (!access)
                RaiseDBKernelError(QStringLiteral("TDBEditForm.MapRecord: no connection for a new key"));
            if (current->State() == dsBrowse)
                current->Edit();
            own->SetAsInteger(access->GetID(current->GetTableName()));
        }
        link->SetAsInteger(current->GetKeyValue());
        map->SetAsInteger(ds->Fields()[0]->AsInteger());
    }
    if (auto *powerGrid = dynamic_cast<TCustomPowerDBGrid *>(grid))
        if (Column->Index() + 1 < powerGrid->Columns()->Count())
            powerGrid->SelectColumnIndex(Column->Index() + 1);
    ds->Post();
    if (current->State() == dsBrowse)
        current->Edit();
}

void TDBEditForm::RedirectMap(TDBCache *Cache, int &Result)
{
    TField *link = Cache->FindField(KeyField());
    if (!link || link->IsNull() || link->AsString().isEmpty()) {
        Result = 2;
        return;
    }
    const QString ownKey = Cache->GetKeyFields().section(QLatin1Char(','), 0, 0).trimmed();
    TField *own = Cache->FindField(ownKey);
    if (own && (own->IsNull() || own->AsInteger() == 0)) {
        QString name;
        GetMapCacheIDValuesKeyName(Cache, name);
        TDBAccess *access = Cache->Request() ? Cache->Request()->DBAccess() : nullptr;
        if (!access)
            RaiseDBKernelError(QStringLiteral("TDBEditForm.RedirectMap: no connection for a new key"));
        if (Cache->State() == dsBrowse)
            Cache->Edit();
        own->SetAsInteger(access->GetID(name));
    }
    if (editform_cpp::editing(Cache))
        Cache->Post();
    Result = 1;
}

void TDBEditForm::GetMapCellParams(TCustomPowerDBGrid *, const QString &FieldID, TColor &, TColor &BackColor,
                                   QString &, bool Highlight)
{
    if (FieldID.compare(KeyField(), Qt::CaseInsensitive) == 0 || !Highlight)
        BackColor = clWindow;
}

void TDBEditForm::GetMapCacheIDValuesKeyName(TDataSet *DataSet, QString &Name)
{
    Name = TDBCache::GetDataSetTableName(qobject_cast<TDBCache *>(DataSet));
}

void TDBEditForm::InheritMasterValues()
{
    auto *nav = qobject_cast<TDBCache *>(navigation_.data());
    TDBCache *current = currentCache_;
    if (!nav || !current)
        return;
    if (ParentEditor && ParentEditor->detailCaches_.contains(nav)) {
        ParentEditor->CopyMasterKey(current);
        return;
    }
    TDBCache *master = nullptr;
    QString link;
    if (!FindMasterCache(master, link, nav) || !master->Active())
        return;
    TField *target = current->FindField(link);
    TField *source = master->FindField(master->GetKeyFields().section(QLatin1Char(','), 0, 0).trimmed());
    if (target && source && !source->IsNull())
        target->SetAsInteger(source->AsInteger());
    const QString currentTable = current->GetTableName();
    if (master->GetTableName().compare(currentTable, Qt::CaseInsensitive) == 0)
        return;
    CopyFieldsByProps(master, current);
    // References the record shares with its masters (the same table through
    // a link of each side) take the master's value where the field rights
    // allow the pair.
    const QList<editform_cpp::TTableLink> own = editform_cpp::tableLinks(current);
    for (TDBCache *level = master; level && level->Active();) {
        const QString levelTable = level->GetTableName();
        for (const editform_cpp::TTableLink &m : editform_cpp::tableLinks(level)) {
            if (m.Flag || m.Table.compare(levelTable, Qt::CaseInsensitive) == 0)
                continue;
            TField *from = level->FindField(m.Field);
            if (!from || from->IsNull())
                continue;
            for (const editform_cpp::TTableLink &d : own) {
                if (d.Flag || d.Table.compare(m.Table, Qt::CaseInsensitive) != 0 || IsKernelAuditField(d.Field))
                    continue;
                TField *to = current->FindField(d.Field);
                if (!to || !CheckFieldRight(m.Name, d.Name, current, level))
                    continue;
                to->SetValue(from->Value());
                CopyFieldsByProps(master, current);
            }
        }
        TDBCache *next = nullptr;
        QString nextLink;
        if (!FindMasterCache(next, nextLink, level))
            break;
        level = next;
    }
}

void TDBEditForm::setKeyParam(int Id)
{
    const QString key = KeyField();
    for (int i = 0; i < EditRequest->Where().Count(); ++i) {
        TWhereItem *w = EditRequest->Where().GetItem(i);
        if (TParam *p = w->Params.FindParam(key)) {
            p->SetValue(Id);
            return;
        }
    }
    TWhereItem *w = EditRequest->Where().Add();
    w->SetText(key + QStringLiteral(" = :") + key);
    w->Params.ParamByName(key)->SetValue(Id);
}

void TDBEditForm::OpenRecord(TDataSetState NewMode, int Id, IRecordEditorList *List, TDataSet *Navigation)
{
    callerList_ = List ? List->ListWindow() : nullptr;
    if (List) {
        listCache_ = List->Cache();
        navigation_ = List->Cache();
    } else {
        auto *shared = qobject_cast<TDBCache *>(Navigation);
        listCache_ = SharesListCache && shared && shared->CachedUpdates ? shared : nullptr;
        navigation_ = Navigation;
    }
    if (List) {
        List->OpenEditorList() << QPointer<QWidget>(this);
        List->ListWindow()->setEnabled(false);
    }
    if (NewMode != dsInsert)
        setKeyParam(Id);
    SetFormulasDeferred();
    SetMode(NewMode);
    SetupLangEdits();
    if (isVisible())
        RunDeferredFormulas();
}

void TDBEditForm::BindCache(TDBCache *Cache)
{
    currentCache_ = Cache;
    if (detailCaches_.isEmpty()) {
        QList<TDBCache *> found;
        SetNavigationState(found);
        for (TDBCache *d : found)
            AddDetailCache(d);
    }
    for (TDBCache *d : detailCaches_)
        d->SetMaster(Cache);
    DS->SetDataSet(Cache);
    const bool fireEdit = !formulas_->Executor() && (mode_ == dsEdit || mode_ == dsInsert);
    prepareFormulas();
    BeforeShowHook();
    if (mode_ == dsInsert) {
        if (Cache != MasterDataSet)
            OpenEmptyStructure();
    } else if (SharesListCache && listCache_ && Cache != listCache_ && listCache_->Active()) {
        OpenLinkAndActivate(listCache_, Cache, Cache->GetKeyFields());
    } else if (Cache != MasterDataSet) {
        if (Cache == EditCache && Cache->Active() && mode_ == dsEdit && !noAutoEditOnStep_ && Cache->GetKeyValue() > 0)
            Cache->RefreshRecord(Cache->GetKeyValue());
        else if (!Cache->Active())
            Cache->Open();
    }
    if (fireEdit)
        FireFormulas(2);
    AfterRecordScroll();
    events_->SetDBCache(Cache);
    HookDecimalKeys();
}

void TDBEditForm::OpenEmptyStructure()
{
    TDBCache *c = currentCache_;
    if (c->Active())
        c->Close();
    bool temporary = false;
    if (EditRequest->Where().Count() == 0) {
        TWhereItem *w = EditRequest->Where().Add();
        w->SetText(QStringLiteral("0=1"));
        temporary = true;
    }
    {
        const auto drop = OnScopeExit([&] {
            if (temporary)
                EditRequest->Where().Delete(EditRequest->Where().Count() - 1);
        });
        c->Open();
    }
    c->Append();
    InheritMasterValues();
}

void TDBEditForm::AfterRecordScroll()
{
    for (TDBCache *d : detailCaches_)
        openDetail(d);
    Saved = false;
    if (Editor->AfterScroll && currentCache_)
        Editor->AfterScroll(currentCache_);
}

bool TDBEditForm::CheckRight(TDBCache *Cache, int Kind)
{
    if (DBEditFormHooks().CheckTableRight)
        return DBEditFormHooks().CheckTableRight(Cache, Kind, this);
    if (ListMainForm())
        return ListMainForm()->CheckTableRight(Cache, Kind, CallerList() ? CallerList()->ListForm() : nullptr);
    return true;
}

bool TDBEditForm::checkModeRights(TDataSetState NewMode)
{
    const int kind = NewMode == dsEdit ? 1 : NewMode == dsInsert ? 2 : 0;
    TDBCache *asked = SharesListCache && listCache_ ? listCache_.data() : EditCache;
    const bool allowed = CheckRight(asked, kind);
    if (!allowed) {
        if (NewMode == dsEdit) {
            ReadOnlyRecord = true;
            SetMode(dsBrowse);
        } else if (DBEditFormHooks().AccessDenied) {
            DBEditFormHooks().AccessDenied(editform_cpp::dbEdit(20));
        } else {
            RaiseDBKernelError(editform_cpp::dbEdit(20));
        }
        return false;
    }
    if (kind == 0 && !ReadOnlyRecord)
        ReadOnlyRecord = !CheckRight(asked, 1);
    return true;
}

void TDBEditForm::updateNavigationButtons(bool EditMode)
{
    TDataSet *nav = navigation_;
    if (!EditMode) {
        tbPrior->setEnabled(nav != nullptr);
        tbNext->setEnabled(nav != nullptr);
        return;
    }
    tbPrior->setEnabled(nav && !editform_cpp::atFirst(nav));
    tbNext->setEnabled(nav && !editform_cpp::atLast(nav));
}

void TDBEditForm::SetMode(TDataSetState NewMode)
{
    if (mode_ == NewMode)
        return;
    if (ReadOnlyRecord && NewMode != dsBrowse)
        RaiseDBKernelError(QStringLiteral("Record at read only mode."));
    CurrentEditorState() = int(NewMode);
    if (NewMode == dsEdit || NewMode == dsInsert)
        FireFormulas(2);
    mode_ = NewMode;
    tbEdit->setChecked(false);
    tbEdit->setToolTip(LCText(QStringLiteral("db_list"), 7) + QStringLiteral(" (F4)"));
    tbCancel->setEnabled(false);
    const bool saved = Saved;
    BindCache(GetCurrentCache(NewMode));
    if (InPlace)
        Saved = saved;
    if (!checkModeRights(NewMode))
        return;
    switch (NewMode) {
    case dsBrowse:
        DS->AutoEdit = false;
        if (SharesListCache && EditCache != MasterDataSet && EditCache->Active())
            EditCache->Close();
        tbEdit->setEnabled(!ReadOnlyRecord && !EditDisabled);
        updateNavigationButtons(false);
        ToolBarBrowse->setVisible(true);
        ToolBarInsert->setVisible(false);
        break;
    case dsEdit:
        if (currentCache_ == MasterDataSet && editform_cpp::editing(currentCache_) && !SharesListCache)
            snapshotMemos();
        DS->AutoEdit = true;
        updateNavigationButtons(true);
        tbEdit->setEnabled(true);
        tbEdit->setChecked(true);
        tbEdit->setToolTip(tbNewOK->toolTip());
        ToolBarBrowse->setVisible(true);
        ToolBarInsert->setVisible(false);
        break;
    default:
        if (IRecordEditorList *list = CallerList())
            list->AfterReloadHook();
        tbPrior->setEnabled(false);
        tbNext->setEnabled(false);
        tbEdit->setEnabled(false);
        ToolBarBrowse->setVisible(false);
        ToolBarInsert->setVisible(true);
        cbShowTitle->setChecked(true);
        break;
    }
    if (!manageRecordLock(NewMode))
        return;
    SetControlReadOnly(RecordPanel, NewMode == dsBrowse);
    SetControlsReadOnly(NewMode == dsBrowse);
    RebindStickers();
    if (NewMode != dsBrowse)
        LockMasterLookups();
    if (currentCache_ && currentCache_->Active())
        RegisterActiveFilters(currentCache_);
    if (Editor->OnSetMode)
        Editor->OnSetMode(NewMode);
    UpdateModeCaption();
    if (VATCalculator)
        VATCalculator->Refresh();
    if (DBEditFormHooks().ForbidNewAndEdit)
        for (TToolButton *b : {tbNew, tbNewOK, tbNewCancel, tbNewClose, tbEdit})
            b->setEnabled(false);
}

void TDBEditForm::UpdateModeCaption()
{
    const QString &format =
        mode_ == dsInsert ? InsertCaptionFormat : mode_ == dsEdit ? EditCaptionFormat : ViewCaptionFormat;
    setWindowTitle(QString(format).replace(QStringLiteral("%s"), RecordTitle));
}

void TDBEditForm::SetControlReadOnly(QWidget *Control, bool ReadOnly)
{
    ApplyReadOnly(Control, ReadOnly, this, false, {}, false);
}

void TDBEditForm::SetControlsReadOnly(bool ReadOnly)
{
    // Every child outside pRecord and pTool; a child holding one of them is
    // walked child by child.
    std::function<void(QWidget *)> walk = [&](QWidget *Parent) {
        const QObjectList children = Parent->children();
        for (QObject *o : children) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w->isWindow() || w == pRecord || w == pTool)
                continue;
            if (w->isAncestorOf(pRecord) || w->isAncestorOf(pTool))
                walk(w);
            else
                SetControlReadOnly(w, ReadOnly);
        }
    };
    walk(this);
}

// ------------------------------------------------------------ locks

bool TDBEditForm::manageRecordLock(TDataSetState NewMode)
{
    const QString table = TDBCache::GetDataSetTableName(currentCache_);
    if (!LockableTables().contains(table, Qt::CaseInsensitive))
        return true;
    if (NewMode == dsBrowse) {
        UnlockRecord();
    } else if (NewMode == dsEdit) {
        lockId_ = LockRecord(table, currentCache_->GetKeyValue(), QString(), false, editform_cpp::dbEdit(21));
        if (lockId_ == -1) {
            SetMode(dsBrowse);
            return false;
        }
    }
    return true;
}

int TDBEditForm::LockRecord(const QString &Table, int Id, const QString &Prefix, bool RaiseOnRefusal,
                            const QString &Description)
{
    TBlockItem item;
    AcquireRecordLockChecked(Table, Id, LockUserName(), Description, item);
    if (item.BlockId > 0 && item.ProcessId == GetServerProcessId())
        return item.BlockId;
    if (RaiseOnRefusal) {
        const QString text = BuildLockRefusalText(item, Description);
        RaiseDBKernelUserAbort(Prefix.isEmpty() ? text : Prefix + QStringLiteral("\r\n") + text);
    }
    ShowLockRefusalDialog(item, Description, KrnEnv().ApplicationTitle);
    return -1;
}

void TDBEditForm::UnlockRecord()
{
    if (lockId_ > 0)
        ReleaseRecordLock(lockId_);
    lockId_ = -1;
}

// ------------------------------------------------------------ saving

void TDBEditForm::commitActiveControl()
{
    if (!isVisible() || !isEnabled())
        return;
    try {
        QWidget *active = focusWidget();
        pTop->setFocus();
        if (active)
            active->setFocus();
    } catch (const std::exception &) {
        // The control keeps its value; the save reports it.
    }
}

bool TDBEditForm::hasPendingChanges() const
{
    if (editform_cpp::editing(currentCache_) || (currentCache_ && currentCache_->HasPendingChanges()))
        return true;
    for (TDBCache *d : detailCaches_)
        if (editform_cpp::editing(d) || d->GetLogRecordCount() > 0)
            return true;
    return false;
}

void TDBEditForm::focusFieldControls(TDataSet *DataSet, const QString &Field, bool Lookups)
{
    // Focus errors (a hidden page, a disabled control) are not the user's
    // problem: the message still names the field.
    try {
        for (QWidget *w : findChildren<QWidget *>()) {
            TDataSource *source = nullptr;
            QString bound;
            if (auto *edit = qobject_cast<TDBEdit *>(w)) {
                source = edit->DataSource();
                bound = edit->DataField();
            } else if (auto *memo = qobject_cast<TOrvDBMemo *>(w)) {
                source = memo->DataSource();
                bound = memo->DataField();
            } else {
                continue;
            }
            if (source && source->DataSet() == DataSet && bound.compare(Field, Qt::CaseInsensitive) == 0) {
                w->setFocus();
                break;
            }
        }
        if (Lookups)
            for (QWidget *w : findChildren<QWidget *>())
                if (auto *lookup = dynamic_cast<TDBLookup *>(w))
                    if (lookup->DataSource() && lookup->DataSource()->DataSet() == DataSet &&
                        lookup->DataField().compare(Field, Qt::CaseInsensitive) == 0)
                        w->setFocus();
    } catch (const std::exception &) {
    }
}

void TDBEditForm::CheckRequiredFields(TDataSet *DataSet, const QStringList &Exceptions)
{
    auto *cache = qobject_cast<TDBCache *>(DataSet);
    if (!cache) {
        // Any other data set: the fields the form marked with Tag 1.
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField *f = DataSet->Fields()[i];
            if (f->Tag != 1 || !editform_cpp::valueMissing(f, false))
                continue;
            focusFieldControls(DataSet, f->FieldName(), true);
            RaiseDBKernelUserAbort(QString(lccFieldRequiredFmt).replace(QStringLiteral("%s"), f->DisplayLabel()));
        }
        return;
    }
    const QString key = cache->GetKeyFields().section(QLatin1Char(','), 0, 0).trimmed();
    TTableProps *table = cache->GetTableProps();
    for (int i = 0; i < cache->GetFieldPropsCount(); ++i) {
        const QString field = cache->GetFieldPropsName(i);
        TFieldProps *props = cache->GetFieldPropsAt(i);
        TField *f = cache->FindField(field);
        if (!f || !props || Exceptions.contains(field, Qt::CaseInsensitive))
            continue;
        if (!props->Required && f->Tag != 1)
            continue;
        // Required by the metadata counts only where this cache writes it.
        if (props->Required && !cache->IsOwnTableField(props, field))
            continue;
        const bool text = props->DataType == dtString || props->DataType == dtMemo ||
                          props->DataType == dtLangString || props->DataType == dtLangMemo;
        if (!editform_cpp::valueMissing(f, text))
            continue;
        if (!key.isEmpty() && field.compare(key, Qt::CaseInsensitive) == 0) {
            // The record's own key is drawn, not asked for.
            if (cache->State() == dsBrowse)
                cache->Edit();
            TDBAccess *access = cache->Request() ? cache->Request()->DBAccess() : nullptr;
            if (!access)
                RaiseDBKernelError(QStringLiteral("TDBEditForm.CheckRequiredFields: no connection for a new key"));
            f->SetAsInteger(access->GetID(cache->GetTableName()));
            continue;
        }
        while (cache->ControlsDisabled())
            cache->EnableControls();
        // A reference is named after its link (its own label, else the
        // label of the table it points to).
        TLinkInfo *link = nullptr;
        if (table)
            for (TLinkInfo *l : table->ParentLinks.Items())
                if (l->Child.compare(table->TableName, Qt::CaseInsensitive) == 0 &&
                    l->RefFields.compare(field, Qt::CaseInsensitive) == 0) {
                    link = l;
                    break;
                }
        QString label;
        if (link) {
            label = link->GetRawLabel();
            if (label.isEmpty() && link->Access)
                if (TTableProps *parent = link->Access->FindTableProps(link->Parent))
                    label = parent->GetLabel();
        }
        if (label.isEmpty())
            label = f->DisplayLabel();
        focusFieldControls(cache, field, link != nullptr);
        RaiseDBKernelUserAbort(QString(lccFieldRequiredFmt).replace(QStringLiteral("%s"), label));
    }
}

void TDBEditForm::closeWaitWindow()
{
    if (waitWindow_)
        waitWindow_->Close();
}

void TDBEditForm::postDetails()
{
    for (TDBCache *d : detailCaches_)
        if (editform_cpp::editing(d))
            d->Post();
}

bool TDBEditForm::SaveRecord()
{
    Saved = false;
    TDBCache *cache = currentCache_;
    if (editform_cpp::editing(cache))
        cache->UpdateRecord();
    formulasDeferred_ = true;
    const auto undefer = OnScopeExit([this] { formulasDeferred_ = false; });
    FireFormulas(1);
    bool accept = true;
    if (Editor->OnAcceptRecord)
        Editor->OnAcceptRecord(cache, accept);
    if (!accept)
        return false;
    BeforeSaveHook();
    if (!SkipRequiredCheck)
        CheckRequiredFields(cache, RequiredExceptions);
    Saved = true;
    if (cache != MasterDataSet || !InPlace) {
        if (DBEditFormHooks().CheckSessionBeforeSave)
            EditRequest->DBAccess()->CheckSessionID();
        postDetails();
        if (editform_cpp::editing(cache)) {
            {
                // On failure, after the wait window closed: the record
                // stays in edit, not saved.
                auto failed = OnScopeExit([&] {
                    if (cache->State() == dsBrowse)
                        cache->Edit();
                    Saved = false;
                });
                const auto closed = OnScopeExit([this] { closeWaitWindow(); });
                cache->Post();
                failed.Dismiss();
            }
            AfterPost();
        }
        // A record without changes of its own writes nothing, so its
        // transaction never ran: the details are saved in one of their own
        // around the same hooks.
        bool details = false;
        for (TDBCache *d : detailCaches_)
            details = details || d->GetLogRecordCount() > 0;
        if (details) {
            TDBAccess *access = EditRequest->DBAccess();
            // On failure, after the wait window closed: the commit's failure
            // hook, not saved.
            auto failed = OnScopeExit([this] {
                CommitFailedHook();
                Saved = false;
            });
            const auto closed = OnScopeExit([this] { closeWaitWindow(); });
            access->InTransaction([&] {
                StartApplyHook();
                MyBeforeCommit(cache);
            });
            failed.Dismiss();
        }
        AfterSaveHook();
    } else if (!editform_cpp::editing(cache)) {
        Saved = false;
    }
    return true;
}

void TDBEditForm::MyBeforeCommit(TDataSet *Param)
{
    int total = 0;
    for (TDBCache *d : detailCaches_)
        total += d->GetLogRecordCount();
    delete waitWindow_;
    waitWindow_ = nullptr;
    if (total > DetailWaitThreshold && isVisible()) {
        waitWindow_ = TfRun::Create(this);
        waitWindow_->Start(LCText(QStringLiteral("sys_msg"), 26), 4, total);
    }
    for (TDBCache *d : detailCaches_) {
        d->Progress = waitWindow_;
        const auto lend = OnScopeExit([d] { d->Progress = nullptr; });
        d->ApplyUpdates(true);
    }
    if (Editor->BeforeCommit)
        Editor->BeforeCommit(Param);
    for (TDBCache *d : detailCaches_)
        d->ResetLoggedKeys();
}

void TDBEditForm::AfterPost()
{
    // A tree list refreshes the saved record's node and its detail levels.
    if (IRecordEditorList *list = CallerList(); mode_ == dsEdit && list)
        list->UpdateSavedRecordNode(detailCaches_);
    if (mode_ != dsInsert)
        return;
    TDBCache *list = CallerList() ? CallerList()->Cache() : qobject_cast<TDBCache *>(navigation_.data());
    if (!list || !list->Active())
        return;
    const QString key = KeyField();
    if (TField *f = currentCache_->FindField(key))
        list->Locate(key, f->AsString(), 0);
}

void TDBEditForm::DataSetAfterPost(TDataSet *DataSet)
{
    if (IRecordEditorList *list = CallerList(); list && DataSet->State() == dsBrowse)
        list->RememberRowNumber();
}

bool TDBEditForm::EditDetailCache(TDataSet *DataSet, bool ToBrowse)
{
    if (mode_ == dsBrowse)
        return true;
    const bool marked = DataSet && DataSet->Active() && !DataSet->IsEmpty();
    const TBookmark mark = marked ? DataSet->GetBookmark() : TBookmark();
    const auto back = [&] {
        if (marked && DataSet->State() == dsBrowse && DataSet->BookmarkValid(mark))
            DataSet->GotoBookmark(mark);
    };
    if (!SaveRecord()) {
        back();
        return false;
    }
    if (mode_ == dsInsert) {
        if (IRecordEditorList *caller = CallerList()) {
            caller->BeforeReloadHook();
            caller->UpdateFilterState();
            if (TDBCache *list = caller->Cache()) {
                const int key = currentCache_->GetKeyValue();
                if (list->Active() && key > 0 && !list->Locate(KeyField(), key, 0)) {
                    list->RefreshRecordFromTable(key, TDBCache::GetDataSetTableName(currentCache_));
                    list->Locate(KeyField(), key, 0);
                }
            }
        }
        setKeyParam(currentCache_->GetKeyValue());
        InsertAfterEdit = true;
        const auto reset = OnScopeExit([this] { InsertAfterEdit = false; });
        SetMode(dsEdit);
    } else if (ToBrowse) {
        SetMode(dsBrowse);
    } else {
        tbCancel->setEnabled(false);
    }
    back();
    return true;
}

void TDBEditForm::snapshotMemos()
{
    memoSnapshots_.clear();
    TDBCache *c = currentCache_;
    for (int i = 0; i < c->FieldCount(); ++i) {
        TField *f = c->Fields()[i];
        const TFieldType t = f->DataType();
        if ((t == ftMemo || t == ftWideMemo || t == ftFmtMemo) && c->IsOwnTableField(f->FieldName()))
            memoSnapshots_.insert(f->FieldName(), f->AsString());
    }
}

TDBEditForm::TDetailGridItem *TDBEditForm::detailGridOf(TDBCache *Detail)
{
    for (TDetailGridItem &item : DetailGrids) {
        if (!item.Grid)
            continue;
        TDataSet *shown = item.Grid->DataSet();
        if (TGridOperator *op = TGridOperator::GridOperatorOf(item.Grid))
            if (op->Cache())
                shown = op->Cache();
        if (shown == Detail)
            return &item;
    }
    return nullptr;
}

void TDBEditForm::openDetail(TDBCache *Detail)
{
    // The settings of a detail grid are read the first time its detail
    // opens (a line not yet "1"), not at every record change.
    TDetailGridItem *grid = detailGridOf(Detail);
    bool number = false;
    const int flag = grid ? grid->Flag.toInt(&number) : 1;
    const int loadFlag = grid && !number ? 0 : flag;
    if (loadFlag < 1) {
        const int packet = Detail->PacketRecords;
        const bool parentPacket = Detail->ParentPacketRecords;
        LoadCacheProps(Detail);
        Detail->PacketRecords = packet;
        Detail->ParentPacketRecords = parentPacket;
    }
    // The form may open the detail itself.
    bool handled = false;
    if (Editor->OnOpenLink)
        Editor->OnOpenLink(Detail, handled);
    if (!handled) {
        TDBCache *master = currentCache_;
        if (master && Detail->Master() == master && master->Active())
            OpenLinkAndActivate(master, Detail, Detail->MasterFields);
        else if (!Detail->Active())
            Detail->Open();
    }
    if (loadFlag < 1 && grid->Grid) {
        if (loadFlag < 0)
            LoadGridProps(grid->Grid);
        else
            ApplyGridColumnsFrom(grid->Grid, Detail, QString(), false, false);
        grid->Flag = QStringLiteral("1");
    }
}

void TDBEditForm::ReopenDetails(bool CancelFirst)
{
    for (TDBCache *d : detailCaches_) {
        if (CancelFirst && d->GetLogRecordCount() > 0)
            d->ClearLog();
        if (CancelFirst && editform_cpp::editing(d))
            d->Cancel();
        if (d->Active())
            d->Close();
        openDetail(d);
    }
}

void TDBEditForm::CancelChanges()
{
    TDBCache *c = currentCache_;
    QStringList memos;
    if (mode_ == dsEdit && c && !memoSnapshots_.isEmpty()) {
        TStringList changed;
        c->GetChangedFields(changed);
        for (const QString &name : changed.ToStringList())
            if (memoSnapshots_.contains(name))
                memos << name;
    }
    if (c && editform_cpp::editing(c))
        c->Cancel();
    for (TDBCache *d : detailCaches_)
        if (editform_cpp::editing(d))
            d->Cancel();
    if (mode_ == dsEdit) {
        if (!memos.isEmpty()) {
            c->BeginUpdate();
            const auto end = OnScopeExit([c] { c->EndUpdate(); });
            c->Edit();
            for (const QString &name : memos)
                c->FieldByName(name)->SetAsString(memoSnapshots_.value(name));
            c->Post();
        }
        ReopenDetails(true);
    } else {
        ReopenDetails(true);
    }
    MarkRequiredLabels();
}

bool TDBEditForm::RefreshAroundCommand(bool Before, QVariant &State)
{
    if (Before) {
        State = mode_ == dsEdit || mode_ == dsInsert;
        return EditDetailCache(currentCache_, true);
    }
    if (currentCache_ && currentCache_->GetKeyValue() > 0)
        currentCache_->RefreshRecord(currentCache_->GetKeyValue());
    if (State.toBool())
        SetMode(dsEdit);
    RefreshListOnClose = true;
    return true;
}

// ------------------------------------------------------------ buttons

void TDBEditForm::tbNewClick()
{
    try {
        commitActiveControl();
        if (SaveRecord()) {
            EditCache->Close();
            OpenEmptyStructure();
            RegisterActiveFilters(currentCache_);
            for (TDBCache *d : detailCaches_)
                d->Reopen(false);
            ClearFirstShowFlag();
            if (Editor->OnSetMode)
                Editor->OnSetMode(dsInsert);
        }
    } catch (...) {
        // The availability of the fields follows the record in every case.
        try {
            FireFormulas(4);
        } catch (const std::exception &) {
            // The save's error is the one reported.
        }
        throw;
    }
    FireFormulas(4);
}

void TDBEditForm::tbNewOKClick()
{
    commitActiveControl();
    if (CanSaveHook() && SaveRecord()) {
        ModalResult = 1;
        close();
    }
}

void TDBEditForm::tbNewCancelClick()
{
    CancelChanges();
    close();
}

void TDBEditForm::tbEditClick()
{
    if (mode_ == dsBrowse) {
        SetMode(dsEdit);
        FireFormulas(4);
        ClearFirstShowFlag();
        return;
    }
    tbEdit->setChecked(true);
    commitActiveControl();
    if (SaveRecord())
        SetMode(dsBrowse);
}

void TDBEditForm::tbCancelClick()
{
    if (!tbCancel->isEnabled())
        return;
    CancelChanges();
    SetMode(dsBrowse);
}

void TDBEditForm::PostCancel() { postClick(mode_ == dsInsert ? tbNewCancel : tbCancel); }

void TDBEditForm::postClick(TToolButton *Button)
{
    QCoreApplication::postEvent(this, new editform_cpp::TClickButtonEvent(Button));
}

void TDBEditForm::clickButton(TToolButton *Button)
{
    if (!Button || !Button->isEnabled())
        return;
    if (Button == tbEdit)
        RunShowingErrors([this] { tbEditClick(); });
    else
        Button->trigger();
}

void TDBEditForm::tbCloseClick()
{
    commitActiveControl();
    saveOnClose_ = mode_ != dsBrowse;
    close();
}

// ------------------------------------------------------------ stepping

void TDBEditForm::tbPriorClick()
{
    MoveToRecord(false);
    FireFormulas(4);
}

void TDBEditForm::tbNextClick()
{
    MoveToRecord(true);
    FireFormulas(4);
}

void TDBEditForm::MoveToRecord(bool Forward)
{
    if (Editor->BeforeScroll)
        Editor->BeforeScroll(currentCache_);
    const TDataSetState was = mode_;
    withTextControlsDetached([&] { CommitAndBrowse(Forward); });
    if (was == dsEdit && RecordMoved && tbEdit->isEnabled()) {
        noAutoEditOnStep_ = true;
        const auto reset = OnScopeExit([this] { noAutoEditOnStep_ = false; });
        SetMode(dsEdit);
    }
    if (IRecordEditorList *caller = CallerList(); caller && RecordMoved) {
        TOrvClass cls = caller->GetRecordEditorClass(1);
        if (cls && cls->Name() != ClassName()) {
            QPointer<QWidget> list = callerList_;
            QMetaObject::invokeMethod(
                list, [list] {
                    if (auto *l = dynamic_cast<IRecordEditorList *>(list.data()))
                        l->ViewCommand();
                },
                Qt::QueuedConnection);
            close();
        }
    }
}

void TDBEditForm::CommitAndBrowse(bool Forward)
{
    RecordMoved = false;
    if (mode_ == dsEdit) {
        commitActiveControl();
        if (!SaveRecord())
            return;
        SetMode(dsBrowse);
    }
    tbCancel->setEnabled(false);
    TDataSet *nav = navigation_;
    if (!nav)
        return;
    const QString key = KeyField();
    const QString oldKey = nav->FieldByName(key)->AsString();
    IRecordEditorList *caller = CallerList();
    if (caller && caller->GridDataSet() && caller->GridDataSet() != caller->Cache()) {
        const bool moved = caller->LocateRecord(Forward);
        tbPrior->setEnabled(Forward || moved);
        tbNext->setEnabled(moved || !Forward);
    } else {
        if (Forward)
            nav->Next();
        else
            nav->Prior();
        tbPrior->setEnabled(!editform_cpp::atFirst(nav));
        tbNext->setEnabled(!editform_cpp::atLast(nav));
    }
    const QString newKey = nav->FieldByName(key)->AsString();
    if (newKey != oldKey) {
        if (!SharesListCache && currentCache_ != listCache_) {
            currentCache_->Close();
            setKeyParam(newKey.toInt());
            currentCache_->Open();
        }
        AfterRecordScroll();
        UpdateModeCaption();
    }
    RecordMoved = true;
}

bool TDBEditForm::GotoRecord(int Id)
{
    if (Editor->BeforeScroll)
        Editor->BeforeScroll(currentCache_);
    const TDataSetState was = mode_;
    bool saved = true;
    withTextControlsDetached([&] {
        if (mode_ == dsEdit) {
            if (!SaveRecord()) {
                saved = false;
                return;
            }
            SetMode(dsBrowse);
        }
        tbCancel->setEnabled(false);
        tbPrior->setEnabled(false);
        tbNext->setEnabled(false);
        currentCache_->Close();
        setKeyParam(Id);
        currentCache_->Open();
        AfterRecordScroll();
        UpdateModeCaption();
    });
    if (!saved)
        return false;
    if (was == dsEdit && tbEdit->isEnabled())
        SetMode(dsEdit);
    return true;
}

// ------------------------------------------------------------ closing

bool TDBEditForm::CloseQuery()
{
    bool allow = true;
    if (saveOnClose_ && (hasPendingChanges() || ForceSaveQuery)) {
        saveOnClose_ = false;
        ForceSaveQuery = false;
        allow = CanSaveHook() && SaveRecord();
    } else if (!InPlace) {
        CancelChanges();
    }
    saveOnClose_ = false;
    return allow && CanCloseHook();
}

void TDBEditForm::FormClose()
{
    BeforeCloseHook();
    if (lockId_ > 0)
        UnlockRecord();
    if (IRecordEditorList *list = CallerList()) {
        if (editform_cpp::editing(currentCache_))
            currentCache_->Cancel();
        list->SetGridEnabled(true);
        if (mode_ != dsBrowse) {
            list->BeforeReloadHook();
            list->UpdateFilterState();
        }
        list->UpdateControls();
        QList<QPointer<QWidget>> &open = list->OpenEditorList();
        open.removeAll(QPointer<QWidget>(this));
        open.removeAll(QPointer<QWidget>());
        if (open.isEmpty()) {
            QWidget *window = list->ListWindow();
            window->setEnabled(true);
            if (window->isVisible()) {
                window->raise();
                window->activateWindow();
            }
        }
        TDBCache *listCache = list->Cache();
        if (RefreshListOnClose) {
            list->RefreshCurrentRecord();
        } else if (list->ReloadsRecordAfterEditor() && listCache && listCache->Active()) {
            if (const int key = listCache->GetKeyValue(); key > 0)
                listCache->RefreshRecord(key);
        }
    }
    if (TDBEditForm *parent = ParentEditor) {
        parent->setEnabled(true);
        parent->raise();
        parent->activateWindow();
        parent->ChildEditors.removeAll(QPointer<TDBEditForm>(this));
        parent->ChildEditors.removeAll(QPointer<TDBEditForm>());
        TDBEditForm *top = parent;
        while (top->ParentEditor)
            top = top->ParentEditor;
        bool pending = false;
        for (TDBCache *d : top->detailCaches_)
            pending = pending || d->GetLogRecordCount() > 0;
        if (pending && top->currentCache_ && top->currentCache_->State() == dsBrowse)
            top->currentCache_->Edit();
        else if (!pending)
            top->tbCancel->setEnabled(false);
    }
}

void TDBEditForm::closeEvent(QCloseEvent *event)
{
    if (closing_) {
        event->ignore();
        return;
    }
    bool allow = false;
    try {
        allow = CloseQuery();
    } catch (const std::exception &e) {
        // A failed save keeps the window open with the user's values.
        event->ignore();
        ShowAppError(e);
        return;
    }
    if (!allow) {
        event->ignore();
        return;
    }
    closing_ = true;
    const auto reset = OnScopeExit([this] { closing_ = false; });
    FormClose();
    TWithGlossForm::closeEvent(event);
}

void TDBEditForm::keyPressEvent(QKeyEvent *event)
{
    // The key preview (KeyDown) sees the keys of the focused control first;
    // a key sent to the form itself, or passed up by a control that did not
    // take it, is decided here for the focused control in the same way.
    QWidget *focus = QApplication::focusWidget();
    int key = event->key();
    // A lookup combo's own handler of Delete ran in the preview already.
    const bool comboDelete = key == Qt::Key_Delete && focus && focus->inherits("TDBLookupComboBox");
    if (!comboDelete)
        FormKeyDown(focus && isAncestorOf(focus) ? focus : this, key, event->modifiers());
    if (key == 0)
        return;
    TWithGlossForm::keyPressEvent(event);
}

namespace editform_cpp {

// Every record editor: the windows and the editors embedded in them.
QList<TDBEditForm *> openEditors()
{
    QList<TDBEditForm *> editors;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *e = qobject_cast<TDBEditForm *>(w))
            editors << e;
        editors << w->findChildren<TDBEditForm *>();
    }
    return editors;
}

} // namespace editform_cpp

void InstallDBEditForm()
{
    RegisterFormClass<TDBEditForm>();
    // Event formulas that switch a field read-only reach the editors'
    // controls of that field (a viewed record stays read-only).
    FieldReadOnlySwitch() = [](TField *Field, bool ReadOnly) {
        for (TDBEditForm *e : editform_cpp::openEditors())
            SetFieldControlsReadOnly(e, Field, ReadOnly || e->Mode() == dsBrowse);
    };
}
