// The filter window of document lists and the active-filter picker.
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace filterpickers_cpp {

// These names serve both as field names of the picker's data set and as column FieldIDs, which
// AlignFilterPanels compares to find the panel of a column.
const QString fnID = QStringLiteral("ID");
const QString fnALIAS = QStringLiteral("ALIAS");
const QString fnTITLE = QStringLiteral("TITLE");

// The combo box that holds the focus widget (itself or its editor).
QComboBox *focusedCombo(QWidget *w)
{
    // The walk starts at the widget itself and climbs its parents: a plain combo has the focus
    // itself, while in an editable one the focus sits on the child line edit.
    for (; w; w = w->parentWidget())
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c;
    return nullptr;
}

} // namespace filterpickers_cpp

// Returned by reference so that the installer can assign to it. The static inside exists from the
// first call on, whichever unit makes that call. SetParamsForm tests it before use, since it
// starts out empty.
TPlaceParamControlsProc &PlaceRequiredParamControlsHook()
{
    static TPlaceParamControlsProc p;
    return p;
}

std::function<void(QWidget *)> &DBFilterShowHook()
{
    static std::function<void(QWidget *)> h;
    return h;
}

// ---------------------------------------------------------------- TDBFilter

TDBFilter::TDBFilter(QWidget *Owner) : TorvCustomForm(Owner)
{
    // The form is built in code: tool bar on top, the tab widget taking all spare height, the
    // default box and buttons below. No parameter form exists yet, so each handler that can run
    // before SetParamsForm checks for null.
    setObjectName(QStringLiteral("DBFilter"));
    setWindowTitle(QStringLiteral("Фильтр"));
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Параметры запроса"), QStringLiteral("2=Для загрузки")});

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbSeparator1 = ToolBar1->addSeparator();
    tbSeparator1->setObjectName(QStringLiteral("tbSeparator1"));
    tbConfig = ToolBar1->addAction(QStringLiteral("Настройки"));
    tbConfig->setObjectName(QStringLiteral("tbConfig"));
    Panel2 = new QFrame(ToolBar1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ToolBar1->addWidget(Panel2);
    main->addWidget(ToolBar1);

    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    pgSQL = new QWidget;
    pgSQL->setObjectName(QStringLiteral("pgSQL"));
    auto *sqlLayout = new QVBoxLayout(pgSQL);
    sqlLayout->setContentsMargins(2, 2, 2, 2);
    sbUserParams = new QScrollArea(pgSQL);
    sbUserParams->setObjectName(QStringLiteral("sbUserParams"));
    sbUserParams->setWidgetResizable(true);
    sqlLayout->addWidget(sbUserParams);
    pgOrder = new QWidget;
    pgOrder->setObjectName(QStringLiteral("pgOrder"));
    PC->addTab(pgSQL, QStringLiteral("Запрос"));
    PC->addTab(pgOrder, QStringLiteral("Сортировка"));
    main->addWidget(PC, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *bottom = new QHBoxLayout(Panel1);
    fDefault = new QCheckBox(QStringLiteral("Использовать при загрузке"), Panel1);
    fDefault->setObjectName(QStringLiteral("fDefault"));
    // Only a named parameter set can be the default, so the box stays disabled until SetFilterName
    // receives a name.
    fDefault->setEnabled(false);
    bOk = new QPushButton(QStringLiteral("Применить"), Panel1);
    bOk->setObjectName(QStringLiteral("bOk"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), Panel1);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bottom->addWidget(fDefault);
    bottom->addStretch(1);
    bottom->addWidget(bOk);
    bottom->addWidget(bCancel);
    main->addWidget(Panel1);

    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    // Cancel applies nothing to the query, but it still goes through close(), so closeEvent and
    // formClose run as they do after bOk.
    connect(bCancel, &QPushButton::clicked, this, [this] {
        ModalResult = 2;
        close();
    });
    connect(tbConfig, &QAction::triggered, this, [this] { tbConfigClick(); });

    // FormCreate
    SetOrderVisible(false);
    PC->setCurrentWidget(pgSQL);
    resize(520, 420);
}

TDBFilter::~TDBFilter()
{
    // The filter is installed on the application object, not on a child, so it has to be taken off
    // explicitly before this window is gone.
    qApp->removeEventFilter(this);
    // Its sort panel lives on pgOrder: the frame lets go of it first.
    delete OrderFrame;
    OrderFrame = nullptr;
}

// Ties the window to a parameter form: its tool bar goes in at position 0, ahead of the separator
// and tbConfig, and its save and load events come back here. Both handlers capture this window, so
// the form must not call them once the window is destroyed. A null Form only clears the pointer.
void TDBFilter::SetParamsForm(IStatParamsForm *Form)
{
    ParamsForm = Form;
    if (!Form)
        return;
    Form->DockParamToolbar(ToolBar1, 0);
    Form->SetSaveHandler([this] { SaveFilter(); });
    Form->SetParamSetLoadedHandler([this](const QString &Name, int Owner) { SetFilterName(Name, Owner); });
    if (PlaceRequiredParamControlsHook())
        PlaceRequiredParamControlsHook()(this, sbUserParams, Form);
}

// Keeps the window title and the default box in step with the loaded set. An empty name means no
// saved set: the title keeps just the base and the LC1 text, and the box is cleared and disabled.
void TDBFilter::SetFilterName(const QString &Name, int Owner)
{
    FilterName = Name;
    FilterOwner = Owner;
    QString caption = CaptionBase + QStringLiteral(" - ") + LC1->GetConst(1);
    if (Name.isEmpty()) {
        CaptionSuffix.clear();
        fDefault->setChecked(false);
        fDefault->setEnabled(false);
    } else {
        fDefault->setEnabled(true);
        CaptionSuffix = Name + QStringLiteral(" - [") + (ParamsForm ? ParamsForm->GetOwnerCaption(Owner) : QString()) +
                        QLatin1Char(']');
        caption += QStringLiteral(": ") + CaptionSuffix;
        // A name alone does not identify a set. With the default "Main" of owner 3, loading "main"
        // of owner 3 ticks the box, while "Main" of owner 4 leaves it clear.
        const bool isDefault = ParamsForm && ParamsForm->DefaultSetName().compare(Name, Qt::CaseInsensitive) == 0 &&
                               ParamsForm->DefaultSetOwner() == Owner;
        fDefault->setChecked(isDefault);
        WasDefault = isDefault;
    }
    setWindowTitle(caption);
}

void TDBFilter::SetCaptionBase(const QString &Text)
{
    CaptionBase = Text;
    // Running SetFilterName again with the stored name and owner rebuilds the whole title around
    // the new base.
    SetFilterName(FilterName, FilterOwner);
}

QString TDBFilter::GetFilterTitle() const
{
    if (CaptionSuffix.isEmpty())
        return CaptionBase;
    // The three texts go in by one arg call, so a "%1" inside a set name is not taken for a
    // placeholder. Base "Docs" and suffix "A - [X]" give "Docs - Параметры запроса: A - [X]".
    return QStringLiteral("%1 - %2: %3").arg(CaptionBase, LC1->GetConst(1), CaptionSuffix);
}

void TDBFilter::SetOrderVisible(bool Value)
{
    ShowOrder = Value;
    // With a single page left the tab bar has nothing to choose from, so it goes away together
    // with the order tab.
    PC->tabBar()->setVisible(Value);
    PC->setTabVisible(PC->indexOf(pgOrder), Value);
}

void TDBFilter::showEvent(QShowEvent *event)
{
    TorvCustomForm::showEvent(event);
    // The window can be shown repeatedly; removing first leaves one registration, placed ahead of
    // earlier filters. closing_ is reset below so that the next close runs formClose again.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    closing_ = false;
    if (ParamsForm)
        ParamsForm->RefreshActiveFilters();
    // The state at opening is the reference for formClose: clearing a box that was ticked here is
    // what removes the stored default.
    WasDefault = fDefault->isChecked();
    // The sort frame is made once, on the first show at which sorting is enabled and the form has
    // a data set. It stays hidden itself; only its sort panel is embedded in pgOrder.
    if (ShowOrder && !OrderFrame && ParamsForm && ParamsForm->DataSet()) {
        OrderFrame = new TfListConfig(this);
        OrderFrame->setObjectName(QStringLiteral("OrderFrame"));
        OrderFrame->setWindowFlags(Qt::Widget);
        OrderFrame->hide();
        OrderFrame->EmbedSortPanel(ParamsForm->DataSet(), pgOrder);
        OrderFrame->LoadSortOrder(ParamsForm->DataSet());
    }
    if (ParamsForm)
        ParamsForm->FocusFirstParam();
    if (DBFilterShowHook())
        DBFilterShowHook()(this);
}

void TDBFilter::bOkClick()
{
    // The filters are applied before the sort order, and both before close(), which triggers the
    // saving of the default choice in formClose.
    if (ParamsForm)
        ParamsForm->ApplyFilters();
    if (ShowOrder && OrderFrame && ParamsForm && ParamsForm->DataSet()) {
        TDBCache *cache = ParamsForm->DataSet();
        ApplySortOrder(OrderFrame->OrdIntList, cache);
        TIniFileFake ini(KrnEnv().UserFormsPath + QStringLiteral("forms.ini"));
        // The section is the report name and the key the table name plus a suffix, so table "DOCS"
        // is stored under "DOCS_ORDER". The value is read back from the cache after ApplySortOrder
        // and so holds the order in effect.
        ini.WriteString(ParamsForm->GetReport(), TDBCache::GetDataSetTableName(cache) + QStringLiteral("_ORDER"),
                        cache->IndexFieldNames());
        ini.UpdateFile();
    }
    ModalResult = 1;
    close();
}

// Writes the default set on closing. A ticked box stores the current name, a box cleared since
// opening stores an empty one, and a box that was clear all along writes nothing, leaving the
// default of another set alone.
void TDBFilter::formClose()
{
    if (!ParamsForm)
        return;
    if (fDefault->isChecked())
        ParamsForm->SaveDefaultModel(FilterName);
    else if (WasDefault)
        ParamsForm->SaveDefaultModel(QString());
}

void TDBFilter::closeEvent(QCloseEvent *event)
{
    TorvCustomForm::closeEvent(event);
    // The base class may refuse the close; then the window stays open and the key filter must stay
    // too. closing_ keeps a second close event in the same showing from saving twice.
    if (event->isAccepted() && !closing_) {
        closing_ = true;
        qApp->removeEventFilter(this);
        formClose();
    }
}

void TDBFilter::SaveFilter()
{
    if (!ParamsForm)
        return;
    // The box is handed to the form before the save dialog runs, and the default name is read back
    // after it, so the box ends up showing what the form then holds.
    if (fDefault->isChecked())
        ParamsForm->SetDefaultSetName(FilterName);
    else if (WasDefault)
        ParamsForm->SetDefaultSetName(QString());
    ParamsForm->SaveParamSetAs();
    const QString def = ParamsForm->DefaultSetName();
    fDefault->setChecked(!def.isEmpty() && def.compare(FilterName, Qt::CaseInsensitive) == 0);
}

void TDBFilter::tbConfigClick()
{
    // Focus leaves the parameter editors before the order of the inputs is edited.
    ToolBar1->setFocus();
    if (ParamsForm)
        ParamsForm->EditInputOrder();
}

void TDBFilter::keyPressEvent(QKeyEvent *event) { TorvCustomForm::keyPressEvent(event); }

// Makes Enter and Escape act as bOk and bCancel while a combo box has the focus. It sees the
// events of the whole application, so other objects must pass through untouched.
bool TDBFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Requiring the focus widget skips the same key press as it travels on to parent widgets.
        // An open drop-down list is a window of its own, so its Enter and Escape still reach the
        // list.
        if (w && w->window() == this && w == QApplication::focusWidget() && filterpickers_cpp::focusedCombo(w)) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                bOk->click();
                return true;
            }
            if (key == Qt::Key_Escape) {
                bCancel->click();
                return true;
            }
        }
    }
    return TorvCustomForm::eventFilter(watched, event);
}

// ----------------------------------------------------------- TFindFilterDlg

TFindFilterDlg::TFindFilterDlg(QWidget *parent) : TFindTableDlg(parent)
{
    using namespace filterpickers_cpp;
    setObjectName(QStringLiteral("FindFilterDlg"));
    setWindowTitle(QStringLiteral("Активные фильтры"));
    // The base constructor has already run its own CreateItemsDataSet, as virtual calls there do
    // not reach this class. This call replaces that set. Column 0 is then rebound from NAME to
    // ALIAS; column 1 needs only a new caption, because TITLE exists in both sets.
    CreateItemsDataSet();
    TColumn *alias = G->Columns()->Items(0);
    alias->SetFieldName(fnALIAS);
    alias->SetFieldID(fnALIAS);
    alias->Title()->SetCaption(QStringLiteral("Алиас фильтра"));
    alias->SetWidth(264);
    TColumn *title = G->Columns()->Items(1);
    title->Title()->SetCaption(QStringLiteral("Название фильтра"));
    title->SetWidth(400);
    resize(700, 420);
    LocateField.clear();
    LocateValue.clear();
}

TFindFilterDlg::~TFindFilterDlg() = default;

void TFindFilterDlg::CreateItemsDataSet()
{
    using namespace filterpickers_cpp;
    TOrvClientDataSet *old = T;
    // The order matters: the data source lets go of the old set, F is built and attached, and only
    // then is the old set deleted, so nothing shown is bound to a freed object.
    DataSource1->SetDataSet(nullptr);
    F = new TOrvClientDataSet(this);
    F->setObjectName(QStringLiteral("F"));
    F->FieldDefs().Add(fnID, ftInteger);
    F->FieldDefs().Add(fnALIAS, ftString, 150);
    F->FieldDefs().Add(fnTITLE, ftString, 150);
    F->CreateDataSet();
    F->SetLogChanges(false);
    F->AddIndex(QStringLiteral("idxALIAS"), fnALIAS, 0);
    F->AddIndex(QStringLiteral("idxTITLE"), fnTITLE, 0);
    F->SetIndexFieldNames(fnALIAS);
    F->SetOnFilterRecord([this](TDataSet *, bool &accept) { accept = MatchesFilter(); });
    F->SetFiltered(true);
    // The inherited methods work through T, so it must point to the same set as F; ClearItems,
    // Refilter and ShowAndAccept then need no override.
    T = F;
    DataSource1->SetDataSet(F);
    delete old;
}

QString TFindFilterDlg::FALIAS() const { return F->FieldByName(filterpickers_cpp::fnALIAS)->AsString(); }
QString TFindFilterDlg::FTITLE() const { return F->FieldByName(filterpickers_cpp::fnTITLE)->AsString(); }

// Replaces the inherited test, which reads NAME and COMMENT, fields that F does not have. The name
// box is matched against ALIAS. Until F exists each row passes.
bool TFindFilterDlg::MatchesFilter()
{
    using namespace filterpickers_cpp;
    if (!F)
        return true;
    return TextMatchesOperator(fNameOP->currentIndex(), F->FieldByName(fnALIAS)->AsString(), fName->text()) &&
           TextMatchesOperator(fTitleOP->currentIndex(), F->FieldByName(fnTITLE)->AsString(), fTitle->text());
}

void TFindFilterDlg::AlignFilterPanels()
{
    using namespace filterpickers_cpp;
    int left = 0;
    const int base = G->frameWidth() + (G->verticalHeader()->isVisible() ? G->verticalHeader()->width() : 0);
    for (int i = 0; i < G->Columns()->Count(); ++i) {
        TColumn *c = G->Columns()->Items(i);
        // The comment panel is left out, as this picker has no such column. With a base offset of
        // 1 and sections of 264 and 400, pName lands at x 1 and pTitle at x 265.
        QFrame *panel = c->FieldID() == fnALIAS ? pName : c->FieldID() == fnTITLE ? pTitle : nullptr;
        if (!panel)
            continue;
        const int w = G->horizontalHeader()->sectionSize(i) > 0 ? G->horizontalHeader()->sectionSize(i) : c->Width();
        panel->setGeometry(base + left, 2, w, Panel1->height() - 4);
        left += w;
    }
}

bool TFindFilterDlg::Execute(const QStringList *Items)
{
    if (!Items)
        return false;
    ClearItems();
    F->DisableControls();
    int id = 0;
    for (const QString &line : *Items) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // F has three fields, so the row is appended here and not through addRow, which passes
        // four values. Only the first "=" splits: "A=B=C" gives alias "A" and title "B=C", and a
        // line without one gets an empty title.
        F->AppendRecord({id++, eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1)});
    }
    F->EnableControls();
    return ShowAndAccept();
}
