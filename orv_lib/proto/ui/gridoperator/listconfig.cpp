/*
 * Runs the dialog where a user sets up a grid list: visible columns, sort order, search models and
 * query options. LoadSettings copies the state of the cache and the stored settings into in-memory
 * data sets and controls, the user edits those copies, and bOkClick carries them back to cache,
 * request, grid and storage. Cache must be set before LoadSettings, which dereferences it at once.
 * Operator may be null; when set, its events can veto edits. The field and sort panel can also be
 * moved to another page, and loading and saving can run without showing a window.
 */
#include "orv_lib/proto/ui/gridoperator/listconfig.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/listconfigparts.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace listconfig_cpp {

using namespace listconfigparts;

// Column names of the in-memory data sets built here. They are also the field names the dialog's
// grids bind to, so a change must reach the FieldDefs and the columns alike.
const QString fnFIRST = QStringLiteral("FIRST");
const QString fnKEY = QStringLiteral("KEY");
const QString fnID = QStringLiteral("ID");
const QString fnDEFAULT = QStringLiteral("DEFAULT");
const QString fnPROP = QStringLiteral("PROP");

// Name of the title column for slot i, so T(0) is "T0". It pairs with F(i), which holds the field
// name of the same slot: the user sees and edits T, and saving reads F.
QString T(int i) { return QStringLiteral("T") + QString::number(i); }

// Types a search model may use.
bool isSearchType(TFieldType t)
{
    // This decides which fields FillFieldList puts in TLook, and through it the pick lists of the
    // models and the barcode combo. A stored model that uses a field of another type still works,
    // because LoadSearchModels adds that field to TLook itself.
    switch (t) {
    case ftString: case ftWideString: case ftFixedChar: case ftSmallint: case ftInteger: case ftWord:
    case ftLargeint: case ftAutoInc: case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime:
    case ftDateTime: case ftMemo: case ftWideMemo: case ftFmtMemo:
        return true;
    default:
        return false;
    }
}

// The field names of a model or display row, non-empty ones, with ",".
QString joinedFields(TDataSet *ds)
{
    // Reads the F columns, which are filled from the T columns when a record is posted, so a
    // pending edit must be posted first. Empty slots leave no gap: names A, blank, C give "A,C",
    // and a row with no names gives an empty string.
    QStringList names;
    for (int i = 0; i < TfListConfig::MaxModelFields; ++i) {
        const QString n = ds->FieldByName(F(i))->AsString().trimmed();
        if (!n.isEmpty())
            names << n;
    }
    return names.join(QLatin1Char(','));
}

TColumn *addColumn(TPowerDBGrid *g, const QString &field, const QString &title, int width)
{
    // Field name and field ID are given the same value. LoadSearchModels depends on that when it
    // finds the model columns by ID to give them their pick lists.
    TColumn *c = g->Columns()->Add();
    c->SetFieldName(field);
    c->SetFieldID(field);
    c->Title()->SetCaption(title);
    c->SetWidth(width);
    return c;
}

} // namespace listconfig_cpp

TBarcodeFormulaEditProc &BarcodeFormulaEditHook()
{
    // A function-local static is built on the first call, so code in other units can assign the
    // hook during start-up whatever the order of static initialisation. Until it is assigned it is
    // empty, and callers test it before calling.
    static TBarcodeFormulaEditProc hook;
    return hook;
}

TDocumentListLookupProc &DocumentListLookupHook()
{
    // Same pattern as the barcode hook. While it is empty, loadDisplay finds no lookup and keeps
    // the display panel hidden.
    static TDocumentListLookupProc hook;
    return hook;
}

int &TfListConfig::LastPageIndex()
{
    // One value for the whole process, so a dialog opens on the page the last one was closed on.
    // It starts at 1, the grid page, because page 0 is the hidden general page. The reference lets
    // done write it and other code preset it.
    static int index = 1;
    return index;
}

TfListConfig::TfListConfig(QWidget *parent) : QDialog(parent), reader_(std::make_unique<TGridPropReader>())
{
    setObjectName(QStringLiteral("fListConfig"));
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(600);
    // Must come before the pages are built: buildGridPage and buildSearchPage attach their grids
    // to the data sources made here.
    createDataSets();

    auto *main = new QVBoxLayout(this);
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    main->addWidget(PC, 1);

    pgGen = new QWidget;
    pgGen->setObjectName(QStringLiteral("pgGen"));
    auto *gl = new QVBoxLayout(pgGen);
    // The reference to the member pointer lets one lambda both create the check box and store it.
    // All boxes start checked; LoadSettings later replaces that with the stored values.
    auto box = [this, gl](QCheckBox *&cb, const char *name, const QString &text) {
        cb = new QCheckBox(text, pgGen);
        cb->setObjectName(QLatin1String(name));
        cb->setChecked(true);
        gl->addWidget(cb);
    };
    // These boxes stay in use although their page is hidden. LoadSettings fills them, cbAuto still
    // governs bSave, and bOkClick writes their values back through the reader.
    box(cbAuto, "cbAuto", QStringLiteral("Enregistrer la configuration en quittant"));
    box(cbGrid, "cbGrid", QStringLiteral("Grille"));
    box(cbOrder, "cbOrder", QStringLiteral("Ordre de tri"));
    box(cbPos, "cbPos", QStringLiteral("Position de la fenêtre"));
    box(cbState, "cbState", QStringLiteral("Etat de la fenêtre"));
    box(cbHint, "cbHint", QStringLiteral("Montrer les conseils"));
    gl->addStretch(1);
    PC->addTab(pgGen, QStringLiteral("Général"));
    // The general page's tab is hidden: the page is never shown.
    PC->setTabVisible(0, false);
    connect(cbAuto, &QCheckBox::clicked, this, [this] { cbAutoClick(); });

    // The order of these two calls fixes the tab indexes, grid page 1 and search page 2, which
    // LastPageIndex and showEvent count on.
    buildGridPage();
    buildSearchPage();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Локальные настройки"), this));
    bottom->addStretch(1);
    bOk = new QPushButton(QStringLiteral("&OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bSave = new QPushButton(QStringLiteral("&Save"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bottom->addWidget(bOk);
    bottom->addWidget(bCancel);
    bottom->addWidget(bSave);
    main->addLayout(bottom);
    // Both buttons apply the settings to the list in the same way. The flag picks how they are
    // stored: false writes through the dialog's own reader, true goes through SaveGridPropsTo.
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(false); });
    connect(bSave, &QPushButton::clicked, this, [this] { bOkClick(true); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 520);
}

TfListConfig::~TfListConfig()
{
    // The data sets and sources are created with the dialog as parent and before the grids, so
    // they may be deleted first when the children go. Detaching here keeps a grid from reaching
    // into a source that is already gone. The null test covers grids that were not built.
    for (TPowerDBGrid *g : {GFields, gModels, gDisplay})
        if (g)
            g->SetDataSource(nullptr);
}

void TfListConfig::createDataSets()
{
    using namespace listconfig_cpp;
    auto make = [this](const char *name) {
        auto *ds = new TOrvClientDataSet(this);
        ds->setObjectName(QLatin1String(name));
        return ds;
    };
    TFields = make("TFields");
    TLook = make("TLook");
    TModels = make("TModels");
    TDisplay = make("TDisplay");
    TBarcodeSearch = make("TBarcodeSearch");
    DSFields = new TDataSource(this);
    DSModels = new TDataSource(this);
    DSDisplay = new TDataSource(this);
    DSFields->SetDataSet(TFields);
    DSModels->SetDataSet(TModels);
    DSDisplay->SetDataSet(TDisplay);
    // Runs on each data change of TModels, so the Delete button follows the number of models. The
    // test of bDelMod is needed because this handler is installed before buildSearchPage creates
    // the button.
    DSModels->OnDataChange = [this](TObject *, TField *) {
        if (bDelMod)
            bDelMod->setEnabled(TModels->Active() && !TModels->IsEmpty());
    };
}

void TfListConfig::buildGridPage()
{
    using namespace listconfig_cpp;
    pgGrid = new QWidget;
    pgGrid->setObjectName(QStringLiteral("pgGrid"));
    auto *l = new QVBoxLayout(pgGrid);
    pMain = new QWidget(pgGrid);
    pMain->setObjectName(QStringLiteral("pMain"));
    auto *ml = new QHBoxLayout(pMain);
    ml->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    LFields = new QLabel(QStringLiteral("Aviable fields"), pMain);
    left->addWidget(LFields);
    GFields = new TPowerDBGrid(pMain);
    GFields->setObjectName(QStringLiteral("GFields"));
    GFields->SetOptions(GridOpts(dgTitles, dgColLines, dgRowLines, dgColumnResize));
    // The grid itself never edits TFields. Ticks are changed by ToggleVisible, so the Operator is
    // asked before a value changes.
    GFields->SetReadOnly(true);
    TColumn *vis = addColumn(GFields, fnVISIBLE, QString(), 20);
    vis->SetExtraType(ceCheckBox);
    addColumn(GFields, fnTITLE, QStringLiteral("Champ"), 220);
    GFields->SetResizeType(rtLastColumn);
    GFields->OnCellClick = [this](TColumn *c) {
        if (c && c->FieldName() == fnVISIBLE)
            ToggleVisible();
    };
    // A double click adds to the sort list only from the title column; in the check box column it
    // would clash with the toggling done by OnCellClick. Passing true keeps the current row where
    // it is, unlike the Add button.
    GFields->OnDblClick = [this](TCustomPowerDBGrid *) {
        TColumn *c = GFields->GetSelectedColumn();
        if (c && c->FieldName() == fnTITLE && tbIn->isEnabled())
            bInClick(true);
    };
    // Space toggles the current field and steps to the next one, so a run of fields can be ticked
    // from the keyboard. If the change is refused, the row stays current. Setting key to 0 marks
    // the key as handled, in the VCL manner.
    GFields->OnKeyDown = [this](TCustomPowerDBGrid *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Space) {
            key = 0;
            if (ToggleVisible())
                TFields->Next();
        }
    };
    pmFields = new QMenu(GFields);
    QAction *mSelect = pmFields->addAction(QStringLiteral("Select all"));
    mSelect->setObjectName(QStringLiteral("mSelect"));
    QAction *mUnselect = pmFields->addAction(QStringLiteral("Unselect all"));
    mUnselect->setObjectName(QStringLiteral("mUnselect"));
    connect(mSelect, &QAction::triggered, this, [this] { mSelectClick(true); });
    connect(mUnselect, &QAction::triggered, this, [this] { mSelectClick(false); });
    GFields->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GFields, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmFields->popup(GFields->mapToGlobal(p)); });
    left->addWidget(GFields, 1);
    ml->addLayout(left, 1);

    pSettings = new QWidget(pMain);
    pSettings->setObjectName(QStringLiteral("pSettings"));
    auto *bl = new QVBoxLayout(pSettings);
    bl->addStretch(1);
    auto tool = [this, bl](QToolButton *&b, const char *name, Qt::ArrowType arrow, const QString &tip) {
        b = new QToolButton(pSettings);
        b->setObjectName(QLatin1String(name));
        b->setArrowType(arrow);
        b->setToolTip(tip);
        bl->addWidget(b);
    };
    tool(tbIn, "tbIn", Qt::RightArrow, QStringLiteral("Add"));
    tool(tbOut, "tbOut", Qt::LeftArrow, QStringLiteral("Remove"));
    tool(tbUp, "tbUp", Qt::UpArrow, QStringLiteral("Up"));
    tool(tbDown, "tbDown", Qt::DownArrow, QStringLiteral("Down"));
    bl->addStretch(1);
    // The Add button passes false, so after a successful add TFields moves to the next row and
    // repeated clicks walk down the field list.
    connect(tbIn, &QToolButton::clicked, this, [this] { bInClick(false); });
    connect(tbOut, &QToolButton::clicked, this, [this] { bOutClick(); });
    // The argument is the step in the list: -1 swaps with the row above, 1 with the row below.
    connect(tbUp, &QToolButton::clicked, this, [this] { bUpClick(-1); });
    connect(tbDown, &QToolButton::clicked, this, [this] { bUpClick(1); });
    ml->addWidget(pSettings);

    pOrder = new QWidget(pMain);
    pOrder->setObjectName(QStringLiteral("pOrder"));
    auto *ol = new QVBoxLayout(pOrder);
    ol->setContentsMargins(0, 0, 0, 0);
    LOrder = new QLabel(QStringLiteral("Order by"), pOrder);
    ol->addWidget(LOrder);
    OrdList = new QListWidget(pOrder);
    OrdList->setObjectName(QStringLiteral("OrdList"));
    OrdList->setDragDropMode(QAbstractItemView::InternalMove);
    connect(OrdList, &QListWidget::currentRowChanged, this, [this] { OrdListClick(); });
    connect(OrdList, &QListWidget::itemDoubleClicked, this, [this] { bOutClick(); });
    // A drop moves the caption; the name list follows.
    connect(OrdList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                // Qt gives the target as a row counted before the moved row is taken out. Dragging
                // row 0 below the last of three rows reports to = 3, while the row ends up at
                // index 2, so a downward move is corrected by one.
                if (to > from)
                    --to;
                if (from == to)
                    return;
                // OrdIntList still has the old order here, so value(from) is the dragged field and
                // value(to) the one whose place it takes. Both are needed for the question to the
                // Operator and for the pinned test.
                bool ok = true;
                if (Operator && Operator->OnChangeSortOrder)
                    Operator->OnChangeSortOrder(OrdIntList.value(from), from, to, ok);
                // The view has already moved the row, so a refusal means undoing it: the caption
                // is taken from its new place and put back at the old one. OrdIntList was not
                // touched yet and needs no repair.
                if (!ok || isPinned(OrdIntList.value(from)) || isPinned(OrdIntList.value(to))) {
                    const QSignalBlocker block(OrdList->model());
                    QListWidgetItem *it = OrdList->takeItem(to);
                    OrdList->insertItem(from, it);
                    OrdList->setCurrentRow(from);
                    return;
                }
                // The names now follow the captions. From here on index i means the same field in
                // both lists again, which bOutClick and bUpClick rely on.
                OrdIntList.move(from, to);
                OrdListClick();
            });
    ol->addWidget(OrdList, 1);
    fDesc = new QCheckBox(QStringLiteral("Descending"), pOrder);
    fDesc->setObjectName(QStringLiteral("fDesc"));
    ol->addWidget(fDesc);
    ml->addWidget(pOrder, 1);
    l->addWidget(pMain, 1);
    TitlesOptionsPanel = new QWidget(pgGrid);
    TitlesOptionsPanel->setObjectName(QStringLiteral("TitlesOptionsPanel"));
    l->addWidget(TitlesOptionsPanel);
    PC->addTab(pgGrid, QStringLiteral("Grille"));
    // Attached last, when the columns of GFields are already set up.
    GFields->SetDataSource(DSFields);
}

void TfListConfig::buildSearchPage()
{
    using namespace listconfig_cpp;
    pgSearch = new QWidget;
    pgSearch->setObjectName(QStringLiteral("pgSearch"));
    auto *l = new QVBoxLayout(pgSearch);
    auto *top = new QHBoxLayout;
    gModels = new TPowerDBGrid(pgSearch);
    gModels->setObjectName(QStringLiteral("gModels"));
    gModels->SetOptions(GridOpts(dgTitles, dgColLines, dgRowLines, dgColumnResize, dgEditing));
    addColumn(gModels, fnDEFAULT, QStringLiteral("Default"), 50)->SetExtraType(ceCheckBox);
    // One column for each slot of a model, bound to T0, T1 and so on, with captions that count
    // from 1: T0 is shown as "Field1".
    for (int i = 0; i < MaxModelFields; ++i) {
        addColumn(gModels, T(i), QStringLiteral("Field") + QString::number(i + 1), 110);
    }
    // A click on the default mark goes through ToggleDefaultModel, which clears the mark of the
    // other models when one is set.
    gModels->OnCellClick = [this](TColumn *c) {
        if (c && c->FieldName() == fnDEFAULT)
            ToggleDefaultModel();
    };
    // Keeps the grid from flipping the check box by itself. Otherwise the click would be applied
    // twice, and several models could be marked as default.
    gModels->CheckBoxToggleHook = [](TField *, bool &allow) { allow = false; };
    // Delete empties the selected slot instead of removing the model; a whole model is removed
    // with bDelMod.
    gModels->OnKeyDown = [this](TCustomPowerDBGrid *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Delete) {
            key = 0;
            ClearModelField(gModels);
        }
    };
    top->addWidget(gModels, 1);
    auto *mb = new QVBoxLayout;
    bNewMod = new QPushButton(QStringLiteral("New model"), pgSearch);
    bNewMod->setObjectName(QStringLiteral("bNewMod"));
    bDelMod = new QPushButton(QStringLiteral("Delete"), pgSearch);
    bDelMod->setObjectName(QStringLiteral("bDelMod"));
    // Disabled until a model exists. OnDataChange and the loading code enable it later.
    bDelMod->setEnabled(false);
    mb->addWidget(bNewMod);
    mb->addWidget(bDelMod);
    mb->addStretch(1);
    top->addLayout(mb);
    l->addLayout(top, 1);
    connect(bNewMod, &QPushButton::clicked, this, [this] { bNewModClick(); });
    connect(bDelMod, &QPushButton::clicked, this, [this] { bDelModClick(); });

    Panel4 = new QWidget(pgSearch);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *p4 = new QVBoxLayout(Panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    auto *labels = new QHBoxLayout;
    for (const char *text : {"Ввод:", "Label:", "Hint:"})
        labels->addWidget(new QLabel(QString::fromUtf8(text), Panel4));
    labels->addStretch(1);
    labels->addWidget(new QLabel(QStringLiteral("Дополнительная информация"), Panel4));
    p4->addLayout(labels);
    gDisplay = new TPowerDBGrid(Panel4);
    gDisplay->setObjectName(QStringLiteral("gDisplay"));
    gDisplay->SetOptions(GridOpts(dgTitles, dgColLines, dgRowLines, dgEditing));
    for (int i = 0; i < MaxModelFields; ++i)
        addColumn(gDisplay, T(i), QStringLiteral("Field") + QString::number(i + 1), 110);
    gDisplay->OnKeyDown = [this](TCustomPowerDBGrid *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Delete) {
            key = 0;
            ClearModelField(gDisplay);
        }
    };
    p4->addWidget(gDisplay);
    // Stays hidden until loadDisplay finds a lookup on the owner form whose search table matches
    // the key of this list.
    Panel4->hide();
    l->addWidget(Panel4);

    SearchOptionsPanel = new QWidget(pgSearch);
    SearchOptionsPanel->setObjectName(QStringLiteral("SearchOptionsPanel"));
    auto *g = new QGridLayout(SearchOptionsPanel);
    // All boxes made here share one click handler. It does no more than match the enabled state of
    // fPR to fUsePR, so for the other boxes it changes nothing.
    auto check = [this](QCheckBox *&cb, const char *name, const QString &text) {
        cb = new QCheckBox(text, SearchOptionsPanel);
        cb->setObjectName(QLatin1String(name));
        connect(cb, &QCheckBox::clicked, this, [this] { fUsePRClick(); });
        return cb;
    };
    auto *pr = new QHBoxLayout;
    pr->addWidget(check(fUsePR, "fUsePR", QStringLiteral("Limiter la sélection :")));
    fPR = new QLineEdit(SearchOptionsPanel);
    fPR->setObjectName(QStringLiteral("fPR"));
    fPR->setMaximumWidth(70);
    pr->addWidget(fPR);
    pr->addWidget(check(cbSavePR, "cbSavePR", QStringLiteral("Save")));
    pr->addStretch(1);
    g->addLayout(pr, 0, 0, 1, 2);
    g->addWidget(check(cbNoCount, "cbNoCount", QStringLiteral("Dont display the total number of records")), 1, 0);
    g->addWidget(check(cbLocalFilter, "cbLocalFilter", QStringLiteral("Search only on loaded records")), 2, 0);
    cbBriefCombo = new QCheckBox(QStringLiteral("Show icon in search criteria"), SearchOptionsPanel);
    cbBriefCombo->setObjectName(QStringLiteral("cbBriefCombo"));
    g->addWidget(cbBriefCombo, 3, 0);
    cbMemo = new QCheckBox(QStringLiteral("Show memo fields viewer"), SearchOptionsPanel);
    cbMemo->setObjectName(QStringLiteral("cbMemo"));
    g->addWidget(cbMemo, 4, 0);
    auto *lines = new QHBoxLayout;
    edRInLine = new QLineEdit(QStringLiteral("1"), SearchOptionsPanel);
    edRInLine->setObjectName(QStringLiteral("edRInLine"));
    // Two characters still allow values up to 99; edRInLineExit brings the number into the range 1
    // to 10.
    edRInLine->setMaxLength(2);
    edRInLine->setMaximumWidth(40);
    connect(edRInLine, &QLineEdit::editingFinished, this, [this] { edRInLineExit(); });
    lines->addWidget(edRInLine);
    lines->addWidget(new QLabel(QStringLiteral("Lines in grid row (to 10)"), SearchOptionsPanel));
    lines->addStretch(1);
    g->addLayout(lines, 5, 0);
    g->addWidget(check(cbSaveGl, "cbSaveGl", QStringLiteral("Сохранить глобально")), 1, 1);
    g->addWidget(check(cbShowArchiveRecs, "cbShowArchiveRecs", QStringLiteral("Показывать архивные записи")), 2, 1);
    g->addWidget(
        check(cbEmptyOnVoidFilter, "cbEmptyOnVoidFilter", QStringLiteral("Скрывать данные при пустых фильтрах")), 3,
        1);
    cbSortMode = new QComboBox(SearchOptionsPanel);
    cbSortMode->setObjectName(QStringLiteral("cbSortMode"));
    // The position of an entry is the sort mode itself: LoadSettings sets the index from
    // Cache->SortMode() and bOkClick stores the index back. New entries must not shift the
    // existing ones.
    cbSortMode->addItems({QStringLiteral("сортировка по умолчанию"), QStringLiteral("сортировка на сервере"),
                          QStringLiteral("сортировка на клиенте")});
    g->addWidget(cbSortMode, 4, 1);
    auto *bc = new QHBoxLayout;
    bc->addWidget(new QLabel(QStringLiteral("Автопоиск по штрих-коду"), SearchOptionsPanel));
    cbBarcodeSearch = new QComboBox(SearchOptionsPanel);
    cbBarcodeSearch->setObjectName(QStringLiteral("cbBarcodeSearch"));
    bc->addWidget(cbBarcodeSearch, 1);
    bBarcodeFormula = new QToolButton(SearchOptionsPanel);
    bBarcodeFormula->setObjectName(QStringLiteral("bBarcodeFormula"));
    bBarcodeFormula->setText(QStringLiteral("f(x)"));
    connect(bBarcodeFormula, &QToolButton::clicked, this, [this] { bBarcodeFormulaClick(); });
    bc->addWidget(bBarcodeFormula);
    g->addLayout(bc, 5, 1);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the combo does not write back. The choice is kept in the single record of TBarcodeSearch,
    // which is created if it is missing.
    connect(cbBarcodeSearch, &QComboBox::activated, this, [this] {
        if (!TBarcodeSearch->Active())
            return;
        TBarcodeSearch->First();
        if (TBarcodeSearch->IsEmpty())
            TBarcodeSearch->Append();
        else
            TBarcodeSearch->Edit();
        // The item text is the title of the field; its item data is the field name, and the name
        // is what gets stored.
        TBarcodeSearch->FieldByName(listconfig_cpp::fnNAME)->SetAsString(cbBarcodeSearch->currentData().toString());
        TBarcodeSearch->Post();
    });
    l->addWidget(SearchOptionsPanel);
    PC->addTab(pgSearch, QStringLiteral("Search"));
    gModels->SetDataSource(DSModels);
    gDisplay->SetDataSource(DSDisplay);
}

// ---------------------------------------------------------------- loading

QString TfListConfig::SettingsName() const
{
    // The hook gets the name by reference and may replace it, as CopyListSettingsForUser does with
    // the Operator's SaveKey. Loading and saving both ask this method, so they work on the same
    // set.
    QString name = GetGridSettingsName(Grid);
    if (SettingsNameHook)
        SettingsNameHook(name);
    return name;
}

void TfListConfig::LoadSettings()
{
    TDBRequest *request = Cache->Request();
    // A negative PacketRecords means no limit, as PacketSize returns -1 for an unticked box. The
    // text 50 is then just a proposal for when the user turns the limit on.
    fUsePR->setChecked(Cache->PacketRecords >= 0);
    fPR->setText(Cache->PacketRecords >= 0 ? QString::number(Cache->PacketRecords) : QStringLiteral("50"));
    fDesc->setChecked(Cache->Descending());
    // Clamps the mode to the three entries of the combo: a value of 5 selects index 2 and a value
    // of -1 selects index 0.
    cbSortMode->setCurrentIndex(qBound(0, Cache->SortMode(), 2));
    cbNoCount->setChecked(Cache->HasOption(coNoCount));
    // A Distinct request always gets coNoCount in bOkClick, so the box is locked for it, as it is
    // when there is no request.
    cbNoCount->setEnabled(request && !request->Distinct);
    cbLocalFilter->setChecked(Cache->HasOption(coLocalFilter));
    // Without a request these two boxes keep the state they were created with, and bOkClick skips
    // the matching assignments. The archive box is hidden for a request with no update table.
    if (request) {
        cbShowArchiveRecs->setVisible(!request->UpdateTable().isEmpty());
        cbShowArchiveRecs->setChecked(request->ShowArchive);
        cbEmptyOnVoidFilter->setChecked(request->EmptyOnVoidFilter);
    }

    const QString name = SettingsName();
    // The reader is used again for each load, so values of an earlier one are cleared first.
    // Cache, Name and Global must be in place before ReadAll.
    reader_->Reset();
    reader_->SetCache(Cache);
    reader_->Name = name;
    reader_->CheckOwnColumnsFile();
    reader_->Global = LoadGlobal;
    reader_->ReadAll();
    // Remembers that the shown settings came from the global set. bOkClick then writes the columns
    // file even if no column changed.
    globalLoaded_ = LoadGlobal;

    cbAuto->setChecked(reader_->Autosave);
    cbGrid->setChecked(reader_->SaveGrid);
    cbOrder->setChecked(reader_->SaveOrder);
    cbPos->setChecked(reader_->SavePosition);
    cbState->setChecked(reader_->SaveState);
    cbHint->setChecked(reader_->ShowHints);
    // setChecked does not emit clicked, so the handlers that enable the dependent controls are
    // called by hand, here and for fUsePR below.
    cbAutoClick();
    cbBriefCombo->setChecked(reader_->BriefCombo);
    cbMemo->setChecked(reader_->ShowMemo);
    edRInLine->setText(QString::number(reader_->LinesInRow));
    BarcodeExpr = reader_->BarcodeExpr;
    fUsePRClick();

    // FillFieldList builds TLook only when it is closed. Closing it here makes a repeated load
    // start from the fields of the present cache.
    TLook->Close();
    LoadSortOrder(Cache);
    // Must run before LoadSearchModels, which resolves model fields and fills the pick lists from
    // TLook. The false argument asks for TLook to be built.
    FillFieldList(false);
    LoadSearchModels(name);
    // With no editor registered the button would do nothing, so it is hidden.
    bBarcodeFormula->setVisible(bool(BarcodeFormulaEditHook()));
}

QString TfListConfig::lookTitle(const QString &fieldName) const
{
    using namespace listconfig_cpp;
    // A linear search that ignores case and moves the cursor of TLook. Callers that are stepping
    // through TLook must finish their own loop first. If the name is not found, or TLook is
    // closed, the name itself serves as the title.
    if (TLook->Active())
        for (TLook->First(); !TLook->Eof(); TLook->Next())
            if (TLook->FieldByName(fnNAME)->AsString().compare(fieldName, Qt::CaseInsensitive) == 0)
                return TLook->FieldByName(fnTITLE)->AsString();
    return fieldName;
}

QString TfListConfig::fieldCaption(const QString &fieldName) const
{
    // The caption on screen wins, so the sort list shows the words the user knows from the grid.
    // Next comes the label of the cache field, and the bare name if the cache has no such field.
    TColumn *c = Grid ? TCustomPowerDBGrid::FindGridColumnByFieldName(Grid, fieldName) : nullptr;
    if (c && !c->Title()->Caption().isEmpty())
        return c->Title()->Caption();
    TField *f = Cache ? Cache->FindField(fieldName) : nullptr;
    return f ? f->DisplayLabel() : fieldName;
}

void TfListConfig::LoadSortOrder(TDBCache *DataSet)
{
    // OrdList holds captions and OrdIntList the field names at the same indexes. The two are
    // cleared and filled together, and a name the cache does not know is left out of both.
    OrdList->clear();
    OrdIntList.clear();
    for (const QString &n : SplitNameList(DataSet->IndexFieldNames())) {
        if (!DataSet->FindField(n))
            continue;
        OrdList->addItem(fieldCaption(n));
        OrdIntList << n;
    }
    if (OrdList->count() > 0)
        OrdList->setCurrentRow(0);
    // Called directly as well, because an empty list has no row to select and the buttons must
    // still be disabled.
    OrdListClick();
}

void TfListConfig::FillFieldList(bool SkipSearchFields)
{
    using namespace listconfig_cpp;
    const TControlsOff off(TFields);
    // The structure is built once. While TFields stays open, as in embedded use, a later call
    // updates the records already there instead.
    if (!TFields->Active()) {
        TFields->FieldDefs().Clear();
        TFields->FieldDefs().Add(fnORDER, ftInteger);
        TFields->FieldDefs().Add(fnNAME, ftString, 64);
        TFields->FieldDefs().Add(fnTITLE, ftString, 128);
        TFields->FieldDefs().Add(fnOLD_TITLE, ftString, 128);
        TFields->FieldDefs().Add(fnVISIBLE, ftBoolean);
        TFields->FieldDefs().Add(fnCALC, ftBoolean);
        TFields->FieldDefs().Add(fnFIELD_ID, ftString, 64);
        // Called before CreateDataSet, so extra field definitions still become part of the
        // structure.
        AddFieldColumns();
        TFields->CreateDataSet();
        // TFields is a scratch copy that is read back by hand, so no change log is kept for it.
        TFields->SetLogChanges(false);
        TFields->AddIndex(QStringLiteral("FIELD_ORDER"), fnORDER, 0);
        TFields->SetIndexName(QStringLiteral("FIELD_ORDER"));
        TFields->FieldByName(fnTITLE)->SetDisplayLabel(QStringLiteral("Champ"));
    } else {
        // Clears all ticks first. The loop below sets them again for fields it meets, so a record
        // whose field has left the cache ends up unticked.
        for (TFields->First(); !TFields->Eof(); TFields->Next()) {
            TFields->Edit();
            TFields->FieldByName(fnVISIBLE)->SetAsBoolean(false);
            TFields->Post();
        }
    }
    // EmbedSortPanel passes true, since the embedded panel has no search page. TLook then stays
    // closed, and the code that reads it tests Active first.
    if (!SkipSearchFields && !TLook->Active()) {
        TLook->FieldDefs().Clear();
        TLook->FieldDefs().Add(fnNAME, ftString, 64);
        TLook->FieldDefs().Add(fnTITLE, ftString, 128);
        TLook->FieldDefs().Add(fnFIRST, ftBoolean);
        TLook->FieldDefs().Add(fnKEY, ftBoolean);
        TLook->FieldDefs().Add(fnORDER, ftInteger);
        TLook->CreateDataSet();
        TLook->SetLogChanges(false);
        TLook->AddIndex(QStringLiteral("FIELD_ORDER"), fnORDER, 0);
        TLook->SetIndexName(QStringLiteral("FIELD_ORDER"));
    }
    for (int i = 0; i < Cache->FieldCount(); ++i) {
        TField *f = Cache->Fields()[i];
        TColumn *byName = Grid ? TCustomPowerDBGrid::FindGridColumnByFieldName(Grid, f->FieldName()) : nullptr;
        // A hidden field is still listed if the grid has a column for it. A hidden field without a
        // column is left out, which is why ShowAllFields makes the fields visible again when the
        // dialog closes.
        if ((!f->Visible() && !byName) || f->IsHiddenOrigin())
            continue;
        // The update ID field of the cache is not offered, neither as a column nor for sorting or
        // searching.
        if (!Cache->UpdateIdField.isEmpty() && f->FieldName().compare(Cache->UpdateIdField, Qt::CaseInsensitive) == 0)
            continue;
        TColumn *byId = Grid ? Grid->Columns()->FindColumnByFieldID(f->FieldName()) : nullptr;
        // Looking the name up first keeps one record for each field when TFields was already
        // filled by an earlier call.
        if (TFields->Locate(fnNAME, f->FieldName(), {}))
            TFields->Edit();
        else
            TFields->Append();
        TFields->FieldByName(fnNAME)->SetAsString(f->FieldName());
        TFields->FieldByName(fnVISIBLE)->SetAsBoolean(byName && byId);
        // From here the Visible flag of the field mirrors the presence of a grid column.
        // ApplyFieldVisibility later compares the ticks with this flag to tell whether anything
        // changed.
        f->SetVisible(byName != nullptr);
        TFields->FieldByName(fnFIELD_ID)->SetAsString(byName && !byName->FieldID().isEmpty() ? byName->FieldID()
                                                                                             : f->FieldName());
        TFields->FieldByName(fnTITLE)->SetAsString(f->DisplayLabel());
        TFields->FieldByName(fnOLD_TITLE)->SetAsString(f->DisplayLabel());
        TFields->FieldByName(fnORDER)->SetAsInteger(f->Index());
        // Marks fields computed on the client. bInClick refuses them as sort fields on the
        // strength of this flag.
        TFields->FieldByName(fnCALC)->SetAsBoolean(f->Calculated() || f->Lookup());
        TFields->Post();
        // The Locate test prevents duplicates when TLook was already open with this field in it.
        if (!SkipSearchFields && isSearchType(f->DataType()) && !TLook->Locate(fnNAME, f->FieldName(), {})) {
            TLook->Append();
            TLook->FieldByName(fnNAME)->SetAsString(f->FieldName());
            TLook->FieldByName(fnTITLE)->SetAsString(f->DisplayLabel());
            TLook->FieldByName(fnORDER)->SetAsInteger(f->Index());
            TLook->Post();
        }
    }
    TFields->First();
}

void TfListConfig::fillBarcodeCombo()
{
    using namespace listconfig_cpp;
    cbBarcodeSearch->clear();
    // The empty entry stands for no barcode search. It is also the fallback: findData returns -1
    // for an unknown name, and qMax turns that into index 0.
    cbBarcodeSearch->addItem(QString(), QString());
    if (TLook->Active())
        for (TLook->First(); !TLook->Eof(); TLook->Next())
            cbBarcodeSearch->addItem(TLook->FieldByName(fnTITLE)->AsString(), TLook->FieldByName(fnNAME)->AsString());
    const QString current = TBarcodeSearch->Active() && !TBarcodeSearch->IsEmpty()
                                ? TBarcodeSearch->FieldByName(fnNAME)->AsString()
                                : QString();
    cbBarcodeSearch->setCurrentIndex(qMax(0, cbBarcodeSearch->findData(current)));
}

void TfListConfig::LoadSearchModels(const QString &SettingsName)
{
    Q_UNUSED(SettingsName);
    using namespace listconfig_cpp;
    // Closed and defined anew on each load, so no models of an earlier load remain.
    TModels->Close();
    TModels->FieldDefs().Clear();
    TModels->FieldDefs().Add(fnID, ftInteger);
    TModels->FieldDefs().Add(fnDEFAULT, ftBoolean);
    for (int i = 0; i < MaxModelFields; ++i)
        TModels->FieldDefs().Add(F(i), ftString, 64);
    for (int i = 0; i < MaxModelFields; ++i)
        TModels->FieldDefs().Add(T(i), ftString, 128);
    TModels->CreateDataSet();
    TModels->SetLogChanges(false);
    // Ordering by ID keeps the models in the order in which they were added, as nextModelId_ grows
    // with each new record. SaveSearchAndDisplay numbers the models in this order.
    TModels->AddIndex(QStringLiteral("idxID"), fnID, 0);
    TModels->SetIndexName(QStringLiteral("idxID"));
    // Gives each new model its ID and marks it as default when the set is still empty, so the
    // first model made by hand becomes the default. LoadSearchModels overwrites the mark with the
    // stored one before posting.
    TModels->OnNewRecord = [this](TDataSet *ds) {
        ds->FieldByName(fnID)->SetAsInteger(nextModelId_++);
        ds->FieldByName(fnDEFAULT)->SetAsBoolean(ds->RecordCount() == 0);
    };
    TDisplay->Close();
    TDisplay->FieldDefs().Clear();
    TDisplay->FieldDefs().Add(fnID, ftInteger);
    for (int i = 0; i < MaxModelFields; ++i)
        TDisplay->FieldDefs().Add(F(i), ftString, 64);
    for (int i = 0; i < MaxModelFields; ++i)
        TDisplay->FieldDefs().Add(T(i), ftString, 128);
    TDisplay->FieldDefs().Add(fnPROP, ftString, 64);
    TDisplay->CreateDataSet();
    TDisplay->SetLogChanges(false);
    // A model's fields show the titles of TLook; a title picked or typed
    // gives the field its name.
    auto syncNames = [this](TDataSet *ds) {
        // For each slot the text in T is matched to a title exactly or to a field name without
        // regard to case. With NAME "QTY" and TITLE "Quantity", the text "qty" gives F = "QTY" and
        // T = "Quantity". Text that matches nothing clears both, so no unknown name can be saved.
        for (int i = 0; i < MaxModelFields; ++i) {
            const QString title = ds->FieldByName(T(i))->AsString().trimmed();
            QString name;
            if (!title.isEmpty() && TLook->Active())
                for (TLook->First(); !TLook->Eof(); TLook->Next())
                    if (TLook->FieldByName(fnTITLE)->AsString() == title ||
                        TLook->FieldByName(fnNAME)->AsString().compare(title, Qt::CaseInsensitive) == 0) {
                        name = TLook->FieldByName(fnNAME)->AsString();
                        break;
                    }
            ds->FieldByName(F(i))->SetAsString(name);
            ds->FieldByName(T(i))->SetAsString(name.isEmpty() ? QString() : lookTitle(name));
        }
    };
    // Set before the first Append, because the loading code below and loadDisplay put plain field
    // names in the T columns and leave it to this handler to fill F and the titles.
    TModels->BeforePost = syncNames;
    TDisplay->BeforePost = syncNames;
    QStringList picks;
    // The pick lists offer titles in TLook's order, the order of the fields in the cache.
    if (TLook->Active())
        for (TLook->First(); !TLook->Eof(); TLook->Next())
            picks << TLook->FieldByName(fnTITLE)->AsString();
    for (TPowerDBGrid *g : {gModels, gDisplay})
        for (int i = 0; i < MaxModelFields; ++i)
            if (TColumn *c = g->Columns()->FindColumnByFieldID(T(i)))
                c->SetPickList(picks);

    const TControlsOff off(TModels);
    int n = 0;
    for (const QString &model : reader_->SearchModels) {
        // Counted before empty entries are skipped, because DefaultModel is a position, from 1, in
        // the stored list. With models "A,B", "" and "C" and DefaultModel 3, the model "C" is
        // marked although it is the second row.
        ++n;
        const QStringList names = SplitNameList(model, TNameSeparators::Comma);
        if (names.isEmpty())
            continue;
        TModels->Append();
        int slot = 0;
        for (const QString &name : names) {
            // Names beyond MaxModelFields are dropped. slot moves on only when a name is used, so
            // a field missing from the cache leaves no gap between the others.
            if (slot >= MaxModelFields)
                break;
            TField *f = Cache->FindField(name);
            if (!f)
                continue;
            // A model may name a field that FillFieldList did not put in TLook, for instance
            // because of its type. It is added here; otherwise syncNames would find no match on
            // Post and clear the slot.
            if (TLook->Active() && !TLook->Locate(fnNAME, f->FieldName(), {})) {
                // Places the added field after the existing ones: if the highest ORDER is 7 it
                // gets 8, and in an empty TLook it gets 0.
                int last = -1;
                for (TLook->First(); !TLook->Eof(); TLook->Next())
                    last = qMax(last, TLook->FieldByName(fnORDER)->AsInteger());
                TLook->Append();
                TLook->FieldByName(fnNAME)->SetAsString(f->FieldName());
                TLook->FieldByName(fnTITLE)->SetAsString(f->DisplayLabel());
                TLook->FieldByName(fnORDER)->SetAsInteger(last + 1);
                TLook->Post();
            }
            TModels->FieldByName(T(slot++))->SetAsString(f->FieldName());
        }
        TModels->FieldByName(fnDEFAULT)->SetAsBoolean(n == reader_->DefaultModel);
        TModels->Post();
    }
    TModels->First();
    TBarcodeSearch->Close();
    TBarcodeSearch->FieldDefs().Clear();
    TBarcodeSearch->FieldDefs().Add(fnNAME, ftString, 64);
    TBarcodeSearch->CreateDataSet();
    TBarcodeSearch->SetLogChanges(false);
    // Exactly one record is made, even for an empty name. The combo handler and
    // SaveSearchAndDisplay both work on this record.
    TBarcodeSearch->Append();
    TBarcodeSearch->FieldByName(fnNAME)->SetAsString(reader_->BarcodeSearch);
    TBarcodeSearch->Post();
    // Comes after the models are loaded, so the combo also offers the fields that were added to
    // TLook on their account.
    fillBarcodeCombo();
    loadDisplay();
    bDelMod->setEnabled(!TModels->IsEmpty());
}

TDBLookupCore *TfListConfig::DocLookup() const { return docLookup_; }

void TfListConfig::loadDisplay()
{
    using namespace listconfig_cpp;
    // Reset first, so that saveDisplay does nothing if this load finds no matching lookup.
    docLookup_ = nullptr;
    QWidget *form = Grid ? GridOwnerForm(Grid) : nullptr;
    TDBLookupCore *lookup = form && DocumentListLookupHook() ? DocumentListLookupHook()(form) : nullptr;
    // The panel applies just when the lookup searches the same table this list is stored under.
    // Otherwise it is hidden, and the archive box takes its state from the list's own settings, in
    // place of what LoadSettings read from the request.
    if (!lookup || lookup->SearchTable().compare(reader_->Key, Qt::CaseInsensitive) != 0) {
        Panel4->hide();
        cbShowArchiveRecs->setChecked(reader_->LookupShowArchiveRecs);
        return;
    }
    docLookup_ = lookup;
    TGridPropReader r;
    r.Name = GetLookupSettingsName(lookup);
    r.Key = lookup->SearchTable();
    // The lookup's own lists go in before LoadLookups, which then reads the stored settings into
    // the same reader.
    r.LookupCodes = lookup->SearchCodes;
    r.LookupLabels = lookup->LabelFields;
    r.LookupHints = lookup->HintFields;
    r.LoadLookups();
    Panel4->show();
    const TControlsOff off(TDisplay);
    const QString lists[] = {r.LookupCodes, r.LookupLabels, r.LookupHints};
    // Row 1 holds the code fields, row 2 the label fields and row 3 the hint fields. saveDisplay
    // finds them again by this ID, not by their position.
    for (int id = 1; id <= 3; ++id) {
        TDisplay->Append();
        TDisplay->FieldByName(fnID)->SetAsInteger(id);
        int slot = 0;
        // Names the cache does not know are skipped, and so are those beyond the last slot. The
        // field name goes in T; syncNames fills F on Post.
        for (const QString &name : SplitNameList(lists[id - 1], TNameSeparators::Comma))
            if (slot < MaxModelFields && Cache->FindField(name))
                TDisplay->FieldByName(T(slot++))->SetAsString(name);
        TDisplay->Post();
    }
    TDisplay->First();
    cbShowArchiveRecs->setChecked(r.LookupShowArchiveRecsN == 1);
}

void TfListConfig::saveDisplay(bool global)
{
    using namespace listconfig_cpp;
    if (!docLookup_ || !TDisplay->Active())
        return;
    // joinedFields reads the F columns, which are set on Post, so an open edit must be finished
    // first.
    PostIfEditing(TDisplay);
    QString lists[3];
    for (TDisplay->First(); !TDisplay->Eof(); TDisplay->Next()) {
        // The ID selects the list and is checked against the array bounds, so a row with another
        // ID is ignored.
        const int id = TDisplay->FieldByName(fnID)->AsInteger();
        if (id >= 1 && id <= 3)
            lists[id - 1] = joinedFields(TDisplay);
    }
    // The local set is written in any case, the global one only when asked for.
    for (bool g : {false, true}) {
        if (g && !global)
            continue;
        TGridPropReader r;
        r.Name = GetLookupSettingsName(docLookup_);
        r.Key = docLookup_->SearchTable();
        r.Global = g;
        // Loading before setting the three lists keeps the other lookup settings of that scope;
        // without it SaveLookups would work from a fresh reader's values.
        r.LoadLookups();
        r.LookupCodes = lists[0];
        r.LookupLabels = lists[1];
        r.LookupHints = lists[2];
        r.SaveLookups();
    }
}

// ---------------------------------------------------------------- sort list

bool TfListConfig::allow(const std::function<void(bool &)> &ask) const
{
    // Consent is the default: with no Operator, or with a handler that leaves ok alone, the action
    // goes ahead. A handler must set ok to false to refuse.
    bool ok = true;
    if (Operator && ask)
        ask(ok);
    return ok;
}

bool TfListConfig::allowField(TOperateField TGridOperator::*Event, const QString &FieldName) const
{
    return allow([&](bool &ok) {
        // The pointer to member picks which event of the Operator is asked, so adding and removing
        // share this code. It is dereferenced inside the callback, which allow runs only when
        // there is an Operator. An unassigned event counts as consent.
        if (const TOperateField &event = Operator.data()->*Event)
            event(FieldName, ok);
    });
}

bool TfListConfig::chooseField(QListWidget *List, QStringList &Names, const QString &Caption, const QString &Name,
                               bool FromGrid, TOperateField TGridOperator::*Event)
{
    // The Operator is asked before anything changes, so a refusal needs no undoing.
    if (!allowField(Event, Name))
        return false;
    // Caption and name go through one helper that holds both lists, so they stay matched by index.
    listconfigparts::TChosenFields(List, Names).Append(Caption, Name);
    if (!FromGrid)
        TFields->Next();
    return true;
}

bool TfListConfig::dropChosen(QListWidget *List, QStringList &Names, int Index, TOperateField TGridOperator::*Event)
{
    if (!allowField(Event, Names.at(Index)))
        return false;
    // The name was read for the question above, before the entry goes; after Remove the index
    // points at the next entry or past the end.
    listconfigparts::TChosenFields(List, Names).Remove(Index);
    return true;
}

bool TfListConfig::isPinned(const QString &fieldName) const
{
    // A pinned field belongs to the active key range of the cache. ApplySortOrder puts those
    // fields first in any case, so the dialog does not let the user move or remove them.
    if (!Cache)
        return false;
    for (const QString &f : SplitNameList(Cache->RangeFields()))
        if (f.compare(fieldName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TfListConfig::canAddField(TField *field, const QString &caption, const QString &name) const
{
    // Fields computed on the client and blobs cannot serve as sort keys. A null field, one the
    // cache does not know, is refused here too, so callers need not test it.
    if (!field || field->Calculated() || field->Lookup() || field->IsBlob())
        return false;
    if (OrdIntList.size() >= MaxSortFields)
        return false;
    // The caption is checked besides the name, as the user could not tell two entries with the
    // same caption apart.
    if (listconfigparts::HasCaption(OrdList, caption))
        return false;
    return !OrdIntList.contains(name, Qt::CaseInsensitive);
}

bool TfListConfig::bInClick(bool FromGrid)
{
    using namespace listconfig_cpp;
    if (!TFields->Active() || TFields->IsEmpty())
        return false;
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    const QString caption = TFields->FieldByName(fnTITLE)->AsString();
    // The CALC mark is tested first, then the cache field and the limits of the sort list. The
    // lookup is by name, because TFields is a copy and holds no field pointers.
    if (TFields->FieldByName(fnCALC)->AsBoolean() || !canAddField(Cache->FindField(name), caption, name))
        return false;
    if (!chooseField(OrdList, OrdIntList, caption, name, FromGrid, &TGridOperator::OnAddToSort))
        return false;
    OrdListClick();
    return true;
}

bool TfListConfig::bOutClick()
{
    const int i = OrdList->currentRow();
    // tbOut is enabled whenever the list has entries, so a click may come with no current row,
    // which Qt reports as -1.
    if (i < 0 || i >= OrdIntList.size())
        return false;
    const QString name = OrdIntList.at(i);
    if (isPinned(name))
        return false;
    if (!dropChosen(OrdList, OrdIntList, i, &TGridOperator::OnRemoveFromSort))
        return false;
    OrdListClick();
    return true;
}

bool TfListConfig::bUpClick(int Tag)
{
    const int i = OrdList->currentRow();
    // j is the target row. On the first row with Tag -1 it is -1, on the last with Tag 1 it equals
    // count, and both are refused.
    const int j = i + Tag;
    if (i < 0 || j < 0 || j >= OrdList->count())
        return false;
    // Both ends are tested: moving a free field over a pinned one would displace the pinned one
    // just as well.
    if (isPinned(OrdIntList.at(i)) || isPinned(OrdIntList.at(j)))
        return false;
    if (Operator && !allow([&](bool &ok) {
            if (Operator->OnChangeSortOrder)
                Operator->OnChangeSortOrder(OrdIntList.at(i), i, j, ok);
        }))
        return false;
    listconfigparts::TChosenFields(OrdList, OrdIntList).Move(i, j, OrdList->model());
    OrdListClick();
    return true;
}

void TfListConfig::OrdListClick()
{
    const int i = OrdList->currentRow();
    const int n = OrdList->count();
    // With no selection the current row is -1, so both move buttons go grey. For three rows and
    // row 2 current, only Up stays enabled.
    tbUp->setEnabled(i > 0);
    tbDown->setEnabled(i >= 0 && i < n - 1);
    tbOut->setEnabled(n > 0);
}

// ---------------------------------------------------------------- fields

bool TfListConfig::ToggleVisible()
{
    using namespace listconfig_cpp;
    if (!TFields->Active() || TFields->IsEmpty())
        return false;
    // Name and new value are read before the question, so a handler that moves the cursor of
    // TFields cannot change what it was asked about.
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    const bool value = !TFields->FieldByName(fnVISIBLE)->AsBoolean();
    if (Operator && !allow([&](bool &ok) {
            if (Operator->OnChangeVisible)
                Operator->OnChangeVisible(name, value, ok);
        }))
        return false;
    TFields->Edit();
    TFields->FieldByName(fnVISIBLE)->SetAsBoolean(value);
    TFields->Post();
    return true;
}

void TfListConfig::mSelectClick(bool Visible)
{
    using namespace listconfig_cpp;
    const TControlsOff off(TFields);
    for (TFields->First(); !TFields->Eof(); TFields->Next()) {
        // Fields that already have the wanted state are skipped, so the Operator is not asked
        // about changes that are none.
        if (TFields->FieldByName(fnVISIBLE)->AsBoolean() == Visible)
            continue;
        const QString name = TFields->FieldByName(fnNAME)->AsString();
        // A refusal concerns this one field; the loop goes on with the rest.
        if (Operator && !allow([&](bool &ok) {
                if (Operator->OnChangeVisible)
                    Operator->OnChangeVisible(name, Visible, ok);
            }))
            continue;
        TFields->Edit();
        TFields->FieldByName(fnVISIBLE)->SetAsBoolean(Visible);
        TFields->Post();
    }
    TFields->First();
}

void TfListConfig::ShowAllFields()
{
    using namespace listconfig_cpp;
    // Undoes the hiding that FillFieldList and ApplyFieldVisibility did on the cache fields. Which
    // columns are shown is by then held by the grid. It needs TFields open, so done calls it
    // before closing that set.
    if (!TFields->Active() || !Cache)
        return;
    for (TFields->First(); !TFields->Eof(); TFields->Next())
        if (TField *f = Cache->FindField(TFields->FieldByName(fnNAME)->AsString()))
            f->SetVisible(true);
}

bool TfListConfig::ApplyFieldVisibility()
{
    using namespace listconfig_cpp;
    bool changed = false;
    // A grid without columns is not compared; otherwise each ticked field would count as a change.
    const bool hasColumns = Grid && Grid->Columns()->Count() > 0;
    for (TFields->First(); !TFields->Eof(); TFields->Next()) {
        TField *f = Cache->FindField(TFields->FieldByName(fnNAME)->AsString());
        if (!f)
            continue;
        const bool v = TFields->FieldByName(fnVISIBLE)->AsBoolean();
        // Two comparisons feed the result: the tick against the field's old flag, and the tick
        // against the actual presence of a column. Either difference makes bOkClick rebuild the
        // columns. The old flag must be read before SetVisible replaces it.
        if (f->Visible() != v)
            changed = true;
        f->SetVisible(v);
        if (hasColumns) {
            const bool hasColumn = TCustomPowerDBGrid::FindGridColumnByFieldName(Grid, f->FieldName()) != nullptr;
            if (v != hasColumn)
                changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------- models

void TfListConfig::bNewModClick()
{
    // An edit still open in another model is posted first, so that its slots are resolved before
    // the cursor moves to the new record.
    listconfig_cpp::PostIfEditing(TModels);
    TModels->Append();
    TModels->Post();
    bDelMod->setEnabled(true);
}

void TfListConfig::bDelModClick()
{
    if (TModels->Active() && !TModels->IsEmpty())
        TModels->Delete();
    bDelMod->setEnabled(TModels->Active() && !TModels->IsEmpty());
}

void TfListConfig::ToggleDefaultModel()
{
    using namespace listconfig_cpp;
    if (!TModels->Active() || TModels->IsEmpty())
        return;
    PostIfEditing(TModels);
    // The ID is kept because the loop below moves the cursor; Locate uses it to return to the
    // clicked model.
    const int id = TModels->FieldByName(fnID)->AsInteger();
    if (id == 0)
        return;
    const bool value = !TModels->FieldByName(fnDEFAULT)->AsBoolean();
    {
        const TControlsOff off(TModels);
        // Turning a mark on clears the others first, so at most one model is the default. Turning
        // it off leaves none marked, and SaveSearchAndDisplay then stores 1.
        if (value)
            for (TModels->First(); !TModels->Eof(); TModels->Next())
                if (TModels->FieldByName(fnDEFAULT)->AsBoolean()) {
                    TModels->Edit();
                    TModels->FieldByName(fnDEFAULT)->SetAsBoolean(false);
                    TModels->Post();
                }
        TModels->Locate(fnID, id, {});
        TModels->Edit();
        TModels->FieldByName(fnDEFAULT)->SetAsBoolean(value);
        TModels->Post();
    }
}

void TfListConfig::ClearModelField(TPowerDBGrid *Grid)
{
    TColumn *c = Grid->GetSelectedColumn();
    TDataSet *ds = Grid == gModels ? static_cast<TDataSet *>(TModels) : TDisplay;
    // Only title columns can be cleared. Their names begin with T, while the default column is
    // bound to DEFAULT.
    if (!c || !ds->Active() || ds->IsEmpty() || !c->FieldName().startsWith(QLatin1Char('T')))
        return;
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    // Emptying T is enough: BeforePost finds no title and clears F of the same slot as well.
    ds->FieldByName(c->FieldName())->SetAsString(QString());
    ds->Post();
}

void TfListConfig::bBarcodeFormulaClick()
{
    if (!BarcodeFormulaEditHook())
        return;
    // The editor works on a copy, so BarcodeExpr changes only when the hook returns true. It is
    // stored later, by SaveSearchAndDisplay.
    QString formula = BarcodeExpr;
    if (BarcodeFormulaEditHook()(Cache, formula))
        BarcodeExpr = formula;
}

// ---------------------------------------------------------------- options

void TfListConfig::cbAutoClick()
{
    // With automatic saving on, the explicit Save button is not needed; with it off, there is no
    // point in choosing what gets saved on leaving.
    bSave->setEnabled(!cbAuto->isChecked());
    cbGrid->setEnabled(cbAuto->isChecked());
    cbOrder->setEnabled(cbAuto->isChecked());
}

void TfListConfig::fUsePRClick() { fPR->setEnabled(fUsePR->isChecked()); }

void TfListConfig::edRInLineExit()
{
    // Text that is no number, or one below 1, becomes 1; above 10 becomes 10, so "25" gives "10".
    // SaveSearchAndDisplay calls this before reading the box, since editingFinished need not have
    // fired by then.
    bool ok = false;
    const int n = edRInLine->text().trimmed().toInt(&ok);
    if (!ok || n < 1)
        edRInLine->setText(QStringLiteral("1"));
    else if (n > 10)
        edRInLine->setText(QStringLiteral("10"));
}

int TfListConfig::PacketSize() const
{
    // The value -1 means no limit. It is returned for an unticked box and also for text that is
    // not a number, so a typing error loads all records instead of none.
    if (!fUsePR->isChecked())
        return -1;
    bool ok = false;
    const int n = fPR->text().trimmed().toInt(&ok);
    return ok ? n : -1;
}

// ---------------------------------------------------------------- saving

bool TfListConfig::CanSaveGlobal() const { return CanSaveGlobalSettings(); }

void TfListConfig::SaveSearchAndDisplay()
{
    using namespace listconfig_cpp;
    const QString name = SettingsName();
    PostIfEditing(TModels);
    QStringList models;
    // Models are numbered from 1 in the order they are saved, and 1 also stands when none is
    // marked. Empty models are skipped and do not count: after one empty row, a marked second row
    // is stored as model 1.
    int defaultModel = 1;
    {
        const TControlsOff off(TModels);
        for (TModels->First(); !TModels->Eof(); TModels->Next()) {
            const QString fields = joinedFields(TModels);
            if (fields.isEmpty())
                continue;
            models << fields;
            if (TModels->FieldByName(fnDEFAULT)->AsBoolean())
                defaultModel = int(models.size());
        }
    }
    // The right is tested here as well, since this method decides on the global write by itself.
    const bool global = cbSaveGl->isChecked() && CanSaveGlobal();
    // The dialog's own reader takes the values too (its SaveAll writes
    // every group); each set is written through a reader of its own.
    auto save = [&](const std::function<void(TGridPropReader &)> &set,
                    const std::function<void(TGridPropReader &)> &store) {
        set(*reader_);
        // First the user's own set, then the shared one if allowed.
        for (bool g : {false, true}) {
            if (g && !global)
                continue;
            TGridPropReader r;
            r.SetCache(Cache);
            r.Name = name;
            r.Global = g;
            // LoadParams comes before set, so the values from the dialog win over the loaded ones.
            r.LoadParams();
            set(r);
            store(r);
        }
    };
    save(
        [&](TGridPropReader &r) {
            r.SearchModels = models;
            r.Models = int(models.size());
            r.DefaultModel = defaultModel;
        },
        [](TGridPropReader &r) { r.SaveSearch(); });
    // A choice not yet posted would otherwise be missed by the read below.
    PostIfEditing(TBarcodeSearch);
    const QString barcode = TBarcodeSearch->Active() && !TBarcodeSearch->IsEmpty()
                                ? TBarcodeSearch->FieldByName(fnNAME)->AsString()
                                : QString();
    save(
        [&](TGridPropReader &r) {
            r.BarcodeSearch = barcode;
            r.BarcodeExpr = BarcodeExpr;
        },
        [](TGridPropReader &r) { r.SaveBarcode(); });
    edRInLineExit();
    save(
        [&](TGridPropReader &r) {
            r.BriefCombo = cbBriefCombo->isChecked();
            r.ShowMemo = cbMemo->isChecked();
            r.LinesInRow = edRInLine->text().toInt();
        },
        [](TGridPropReader &r) { r.SaveParams(); });
    saveDisplay(global);
}

void ApplySortOrder(const QStringList &FieldNames, TDBCache *Cache)
{
    using namespace listconfig_cpp;
    // The fields of an active key range lead whatever the user chose.
    QStringList fields = SplitNameList(JoinExistingFieldNames(FieldNames, Cache));
    const QStringList range = SplitNameList(Cache->RangeFields());
    // The range fields are taken from last to first, since each is put at the front. With sort
    // A;C;B and range B;C, C goes first and gives C;A;B, then B gives B;C;A.
    for (qsizetype i = range.size() - 1; i >= 0; --i) {
        // Removes the field from where the user had it, so it does not occur twice. Counting down
        // keeps the remaining indexes valid after removeAt.
        for (qsizetype j = fields.size() - 1; j >= 0; --j)
            if (fields[j].compare(range[i], Qt::CaseInsensitive) == 0)
                fields.removeAt(j);
        fields.prepend(range[i]);
    }
    Cache->ApplyIndexFieldNames(fields.join(QLatin1Char(';')));
    TDBRequest *request = Cache->Request();
    if (!request)
        return;
    // Cleared before the early return, so a list sorted by the client, or a request without
    // tables, keeps no old server order.
    request->Order().Clear();
    if (Cache->IsClientSort() || request->From().Count() == 0)
        return;
    for (const QString &f : fields) {
        TOrderItem *o = request->Order().Add();
        o->SetText(GetRequestFieldSQLLang(request, f));
        // One direction holds for all fields, as the dialog has a single Descending box.
        // SetDescending must therefore have been called before this function.
        o->Desc = Cache->Descending();
    }
}

void TfListConfig::bOkClick(bool Save)
{
    using namespace listconfig_cpp;
    bool columnsChanged = false;
    {
        const TControlsOff f(TFields), m(TModels), d(TDisplay);
        // Runs first, while the ticks and the old field flags can still be compared; the result is
        // kept for the rebuilding of the columns further down.
        columnsChanged = ApplyFieldVisibility();
        TFields->First();
    }
    TDBRequest *request = Cache->Request();
    bool reopen = false;
    const int packets = PacketSize();
    // The old value is compared before it is overwritten. A new packet size takes effect only
    // through a new fetch, so the cache is marked for reopening.
    if (fUsePR->isEnabled() && Cache->PacketRecords != packets)
        reopen = true;
    Cache->PacketRecords = packets;
    Cache->RememberedPacketRecords = packets;
    // The list's own packet size from now on, not its connection's.
    Cache->ParentPacketRecords = false;
    if (request) {
        const bool archive = cbShowArchiveRecs->isChecked();
        // A hidden box does not cause a reopening, and neither does a request without an update
        // table.
        if (!cbShowArchiveRecs->isHidden() && !request->UpdateTable().isEmpty() && request->ShowArchive != archive)
            reopen = true;
        request->ShowArchive = archive;
        const bool empty = cbEmptyOnVoidFilter->isChecked();
        if (!cbEmptyOnVoidFilter->isHidden() && request->EmptyOnVoidFilter != empty)
            reopen = true;
        request->EmptyOnVoidFilter = empty;
    }

    const QString sort = JoinExistingFieldNames(OrdIntList, Cache);
    // No fields: the cache's own order by its key.
    const bool sameSort = sort.isEmpty() ? GetCacheOwnSortFields(Cache).isEmpty() : sort == Cache->IndexFieldNames();
    // Field list, direction and mode are compared together, so an unchanged order costs neither a
    // new sort nor a new query.
    if (!sameSort || fDesc->isChecked() != Cache->Descending() ||
        cbSortMode->currentIndex() != Cache->SortMode()) {
        // Direction and mode are set before ApplySortOrder, which reads Descending and
        // IsClientSort from the cache to build the order of the request.
        Cache->SetDescending(fDesc->isChecked());
        Cache->SetSortMode(cbSortMode->currentIndex());
        ApplySortOrder(OrdIntList, Cache);
        // A sort on the client is done on the records already loaded. An order applied by the
        // server needs the query to run again, and only if the cache is open.
        reopen = reopen || (Cache->Active() && !Cache->IsClientSort());
        // The grid may show another data set than the cache. That set is given the same index
        // fields, so the screen follows the new order.
        if (Grid && Grid->DataSet() && Grid->DataSet() != Cache)
            if (auto *shown = qobject_cast<TClientDataSet *>(Grid->DataSet()))
                shown->SetIndexFieldNames(Cache->IndexFieldNames());
    }
    if (cbNoCount->isChecked() || (request && request->Distinct))
        Cache->Options |= CacheOption(coNoCount);
    else
        Cache->Options &= TDBCacheOptions(~CacheOption(coNoCount));
    if (cbLocalFilter->isChecked())
        Cache->Options |= CacheOption(coLocalFilter);
    else
        Cache->Options &= TDBCacheOptions(~CacheOption(coLocalFilter));

    // A cache that was closed is opened here even when no setting asks for it.
    if (reopen || !Cache->Active()) {
        // The earlier value of Busy is restored rather than false, so a caller that had already
        // set it does not lose it.
        const bool wasBusy = Operator ? Operator->Busy : false;
        if (Operator)
            Operator->Busy = true;
        Cache->Close();
        Cache->Open();
        if (Operator)
            Operator->Busy = wasBusy;
        // The ticks are applied again after Open, so the chosen visibility holds for the fields as
        // they are now. RebuildColumns below comes after this.
        for (TFields->First(); !TFields->Eof(); TFields->Next())
            if (TField *f = Cache->FindField(TFields->FieldByName(fnNAME)->AsString()))
                f->SetVisible(TFields->FieldByName(fnVISIBLE)->AsBoolean());
        TFields->First();
    }
    if (columnsChanged && Grid) {
        // Rebuilding follows the visibility set above. The captions are then taken from the field
        // labels.
        Grid->Columns()->RebuildColumns();
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumn *c = Grid->Columns()->Items(i);
            if (TField *f = Cache->FindField(c->FieldName()))
                c->Title()->SetCaption(f->DisplayLabel());
            // Narrows only those columns that are too wide by default; a width that differs from
            // the default is left as it is.
            if (c->Width() > MaxDefaultColumnWidth && c->Width() == c->DefaultWidth())
                c->SetWidth(MaxDefaultColumnWidth);
        }
    }

    // The shared set is written only by those with the right to.
    bool global = cbSaveGl->isChecked();
    // Without the right the user is told, and saving goes on for the local set alone.
    if (global && !CanSaveGlobal()) {
        OrvShowMessage(QStringLiteral("Недостаточно прав для сохранения глобальных настроек"), mtWarning);
        global = false;
    }
    const QString name = SettingsName();
    // Runs for both buttons and before SaveAll, so the reader already holds the new models and
    // barcode settings when it writes its groups.
    SaveSearchAndDisplay();
    if (Save) {
        // The flag is raised just for the time of this save. The scope guard lowers it again on
        // any way out of the block, including an exception.
        GridConfigDialogSaving() = true;
        const auto restore = OnScopeExit([&] { GridConfigDialogSaving() = false; });
        SaveGridPropsTo(Grid, Cache, name, false, global);
    } else {
        TGridPropReader &r = *reader_;
        r.SetCache(Cache);
        r.Name = name;
        r.Global = global;
        r.Autosave = cbAuto->isChecked();
        r.SaveGrid = cbGrid->isChecked();
        r.SaveOrder = cbOrder->isChecked();
        r.SavePosition = cbPos->isChecked();
        r.SaveState = cbState->isChecked();
        r.ShowHints = cbHint->isChecked();
        if (fDesc->isEnabled())
            r.DescendingSort = fDesc->isChecked();
        // The cache separates index fields with semicolons and the settings use commas: "A;B" is
        // stored as "A,B". The cache is read rather than OrdIntList, so the range fields put in
        // front are included.
        if (OrdList->isEnabled())
            r.SortOrderFields = QString(Cache->IndexFieldNames()).replace(QLatin1Char(';'), QLatin1Char(','));
        r.NoRecordCount = Cache->HasOption(coNoCount);
        r.LocalFilter = cbLocalFilter->isChecked();
        // The limit takes effect for the open list in any case, but it is stored only if the user
        // ticks cbSavePR. Otherwise the reader keeps the value it had.
        if (cbSavePR->isChecked() && fUsePR->isEnabled())
            r.PacketRecords = packets;
        r.LookupShowArchiveRecs = cbShowArchiveRecs->isChecked();
        r.EmptyOnVoidFilter = cbEmptyOnVoidFilter->isChecked();
        r.SortMode = cbSortMode->currentIndex();
        r.BriefCombo = cbBriefCombo->isChecked();
        r.ShowMemo = cbMemo->isChecked();
        r.LinesInRow = edRInLine->text().toInt();
        r.BarcodeExpr = BarcodeExpr;
        r.SaveAll();
        // The columns file is rewritten after a column change, for a global save, or when the
        // settings were loaded from the global set, since those columns must then be written for
        // the chosen scope too. Clearing globalLoaded_ keeps later saves from repeating this
        // without need.
        if ((columnsChanged || global || globalLoaded_) && Grid) {
            const QString file = r.GetColumnsFileForWrite(true);
            // The folder may not exist yet at the first save.
            QDir().mkpath(QFileInfo(file).absolutePath());
            WriteColumnsFile(Grid->Columns(), file);
            globalLoaded_ = false;
        }
    }
    if (Grid)
        if (QWidget *form = GridOwnerForm(Grid)) {
            // The owner form gets the results at once. The two interface casts give null for a
            // form that does not implement them, and that step is then skipped.
            SetFormShowHint(form, cbHint->isChecked());
            if (auto *list = GridOwnerAs<IGridPropsListForm>(Grid))
                list->SetupMarkerColumn();
            if (auto *edit = GridOwnerAs<IGridPropsEditForm>(Grid))
                edit->BeforeCloseHook(Grid);
        }
    // True once showEvent has run. It ties the closing of the dialog to a window that was really
    // shown.
    if (closeAfterOk_)
        accept();
}

// ---------------------------------------------------------------- embedding and life cycle

void TfListConfig::EmbedSortPanel(TDBCache *cache, QWidget *Page)
{
    // The panel can be moved only once. A second call would also delete another column of GFields.
    if (embedded_)
        return;
    embedded_ = true;
    Cache = cache;
    // Cache must be set by now, as the field list is built from it. True leaves out TLook, which
    // serves the search page alone.
    FillFieldList(true);
    pMain->setParent(Page);
    // The page may arrive without a layout, and addWidget below needs one.
    if (!Page->layout())
        new QVBoxLayout(Page);
    Page->layout()->addWidget(pMain);
    pMain->show();
    // Drops the check box column, leaving the field title; in this use the panel serves for
    // choosing the sort order.
    if (GFields->Columns()->Count() > 0)
        GFields->Columns()->Delete(0);
}

void TfListConfig::showEvent(QShowEvent *event)
{
    closeAfterOk_ = true;
    int page = LastPageIndex();
    // The remembered index may be out of range or point to a hidden tab, such as page 0. The grid
    // page is used then.
    if (page < 0 || page >= PC->count() || !PC->isTabVisible(page))
        page = 1;
    PC->setCurrentIndex(page);
    if (PC->currentWidget() == pgGrid)
        GFields->setFocus();
    cbNoCount->setVisible(true);
    QDialog::showEvent(event);
}

void TfListConfig::done(int result)
{
    // Must come before TFields is closed, because ShowAllFields takes the field names from it and
    // returns at once when it is closed.
    ShowAllFields();
    LastPageIndex() = PC->currentIndex();
    // An embedded panel goes on showing TFields after the dialog ends, so the set stays open for
    // it.
    if (!embedded_)
        TFields->Close();
    QDialog::done(result);
}

void TfListConfig::keyPressEvent(QKeyEvent *event)
{
    // Delete removes the current sort field only while the sort list has the focus; elsewhere the
    // key goes to the base class, as do all others.
    if (event->key() == Qt::Key_Delete && OrdList->hasFocus()) {
        bOutClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CopyListSettingsForUser(TGridOperator *Operator, TCustomPowerDBGrid *Grid, TDBCache *Cache)
{
    // The dialog is used as a worker and not shown: it loads the settings and applies them as if
    // OK had been pressed. showEvent does not run, so nothing here depends on a visible window.
    TfListConfig dlg;
    dlg.Grid = Grid;
    dlg.Cache = Cache;
    dlg.Operator = Operator;
    const QString key = Operator ? Operator->SaveKey : QString();
    // The key is captured by value, so the hook holds its own copy for as long as the dialog
    // lives. With no key the usual name of the grid is used.
    if (!key.isEmpty())
        dlg.SettingsNameHook = [key](QString &name) { name = key; };
    // Reads the global set, while cbSaveGl stays unticked, so bOkClick writes to the user's own
    // set. That makes the copy. LoadGlobal must be set before LoadSettings, which hands it to the
    // reader.
    dlg.LoadGlobal = true;
    dlg.LoadSettings();
    dlg.bOkClick(false);
}

// Stores the function in a hook, so that the code which starts the copy need not know this dialog.
// Until this has been called, the hook does not lead here.
void RegisterListConfigSettingsCopy() { GridSettingsCopyHook() = &CopyListSettingsForUser; }
