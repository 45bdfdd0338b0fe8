// The structure editor window: its engine, its controls and the table page;
// the columns, indexes and links pages are structeditor_<page>.cpp.
#include "orv_lib/dbkernel/ui/structeditor.h"
#include "orv_lib/dbkernel/ui/named.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/ui/structdialogs.h"
#include "orv_lib/dbkernel/ui/tablepicker.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QColor>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace structeditor_cpp {


// The hint serves twice: trimmed it becomes the visible text, untrimmed it is the tooltip. "Custom
// data editor " therefore shows on the button without its trailing space.
QToolButton *toolButton(QToolBar *bar, const char *name, const QString &hint)
{
    auto *b = Named(new QToolButton(bar), name);
    b->setText(hint.trimmed());
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}


// Builds a grid with the settings the three pages share. The caller gets it with its model already
// set, so it can size columns, set delegates and later connect to selectionModel() at once.
QTableView *grid(QWidget *parent, const char *name, TStructGridModel *model)
{
    auto *g = Named(new QTableView(parent), name);
    // The model must come before the column width below and before a caller uses selectionModel():
    // the columns come from the model, and QTableView creates a new selection model on each
    // setModel call.
    g->setModel(model);
    // The model keeps a pointer back to its view, so the two are tied one to one; giving the same
    // model to a second grid would redirect this pointer.
    model->View = g;
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    g->horizontalHeader()->setStretchLastSection(true);
    // Column 0 is a narrow strip. Code that places the cursor in a grid starts at column 1 for
    // that reason.
    g->setColumnWidth(0, 26);
    return g;
}


} // namespace structeditor_cpp

// =================================================================== engine

TStructEditEngine::TStructEditEngine(TTableStrEditDlg *dlg) : TTableStructEngine(dlg), dlg_(dlg) {}

// The engine passes these questions and notices on to the window, which can answer or override
// them. The window's GetCaptionPrefix goes back to the engine's base class by a qualified call,
// which is what stops the two from calling each other without end.
QString TStructEditEngine::GetCaptionPrefix() const { return dlg_->GetCaptionPrefix(); }
bool TStructEditEngine::ValidateStructure(bool raiseErrors) { return dlg_->ValidateStructure(raiseErrors); }
void TStructEditEngine::DoStructureAssigned() { dlg_->DoStructureAssigned(); }
bool TStructEditEngine::WindowShown() const { return dlg_->isVisible(); }
void TStructEditEngine::ShowProblem(TStructPage page, int row, const QString &cell)
{
    dlg_->showProblem(page, row, cell);
}

// Used by ChangePage for an Alter that was opened without a table. The name goes into TableRow and
// into the queries before loadAll runs, because the load works on the table bound here.
void TStructEditEngine::BindAndLoad(const QString &name)
{
    TableRow.TABLE_NAME = name;
    bindTableQueries(name);
    loadAll();
}

// Both collections are emptied before either load starts, and columns are loaded ahead of links
// because links are laid over the column rows (see ReloadLinks).
void TStructEditEngine::ReloadFieldsAndLinks()
{
    TS->Fields->Clear();
    TS->Links->Clear();
    loadFields();
    loadLinks();
}

void TStructEditEngine::ReloadIndexes()
{
    TS->Indexes->Clear();
    loadIndexes();
}

void TStructEditEngine::ReloadLinks()
{
    TS->Links->Clear();
    // The links are laid over the columns as they stand: the columns keep
    // their edits, only their link numbers are given afresh.
    for (TStructFieldRow &r : FieldRows)
        r.LINK_ID = 0;
    // Must follow the reset above; run earlier, the numbers it gives to the columns would be wiped
    // to 0 again.
    loadLinks();
}

// ================================================================== window

TTableStrEditDlg::TTableStrEditDlg(QWidget *parent) : TForm(parent), Engine(new TStructEditEngine(this))
{
    using namespace structeditor_cpp;
    setObjectName(QStringLiteral("TableStrEditDlg"));
    setWindowTitle(QStringLiteral("Edit table structure"));
    // Qt::Dialog includes the window bit, so the form is a top-level window even when it has a
    // parent; without it a parented widget would be drawn inside the parent.
    setWindowFlag(Qt::Dialog);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);

    PC = Named(new QTabWidget(this), "PC");
    layout->addWidget(PC, 1);

    // ------------------------------------------------------------ Table
    pgTable = Named(new QWidget(PC), "pgTable");
    {
        auto *l = new QVBoxLayout(pgTable);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Table name"), pgTable));
        fTName = Named(new QComboBox(pgTable), "fTName");
        fTName->setEditable(true);
        fTName->setInsertPolicy(QComboBox::InsertAlphabetically);
        row->addWidget(fTName, 1);
        row->addWidget(new QLabel(QStringLiteral("New name"), pgTable));
        fNewName = Named(new QLineEdit(pgTable), "fNewName");
        row->addWidget(fNewName, 1);
        l->addLayout(row);
        fAction = Named(new QGroupBox(pgTable), "fAction");
        auto *al = new QHBoxLayout(fAction);
        al->addWidget(new QRadioButton(QStringLiteral("CREATE"), fAction));
        al->addWidget(new QRadioButton(QStringLiteral("ALTER"), fAction));
        fAction->hide();
        fAction->setEnabled(false);
        l->addWidget(fAction);
        auto *opts = new QHBoxLayout;
        DBCheckBox1 = Named(new QCheckBox(QStringLiteral("ENABLE REPLICATION"), pgTable), "DBCheckBox1");
        cbAuxAction = Named(new QCheckBox(QString::fromUtf8("Вспомогательная таблица"), pgTable), "cbAuxAction");
        bGetTable = Named(new QPushButton(QStringLiteral("Assign existing table structure"), pgTable), "bGetTable");
        opts->addWidget(DBCheckBox1);
        opts->addWidget(cbAuxAction);
        opts->addStretch();
        opts->addWidget(bGetTable);
        l->addLayout(opts);
        l->addWidget(new QLabel(QStringLiteral("Custom"), pgTable));
        fCustom = Named(new QPlainTextEdit(pgTable), "fCustom");
        l->addWidget(fCustom, 1);
    }
    // The order of the addTab calls fixes the page numbers: Table, Fields, Indexes, Links, then
    // the three triggers. The pg...Ix constants are used as tab indexes and ChangePage treats
    // everything from pgTIIx up as a trigger page, so a tab added or moved here needs the
    // constants changed with it.
    PC->addTab(pgTable, QStringLiteral("Table"));

    // ----------------------------------------------------------- Fields
    pgFields = Named(new QWidget(PC), "pgFields");
    {
        auto *l = new QVBoxLayout(pgFields);
        auto *bar = Named(new QToolBar(pgFields), "ToolBar1");
        tbNewFld = toolButton(bar, "tbNewFld", QStringLiteral("Add column"));
        tbDelFld = toolButton(bar, "tbDelFld", QStringLiteral("Drop column"));
        tbRevFld = toolButton(bar, "tbRevFld", QStringLiteral("Revert column"));
        tbUp = toolButton(bar, "tbUp", QStringLiteral("Move column up"));
        tbDown = toolButton(bar, "tbDown", QStringLiteral("Move column down"));
        tbRestFld = toolButton(bar, "tbRestFld", QStringLiteral("Undo changes"));
        bar->addSeparator();
        tbCustom = toolButton(bar, "tbCustom", QStringLiteral("Custom data editor "));
        l->addWidget(bar);
        auto *split = new QSplitter(Qt::Vertical, pgFields);
        mFields = new TStructGridModel(this, TStructGridModel::kFields, this);
        gFields = grid(split, "gFields", mFields);
        // Column 0 already has its 26 pixels from grid(). With these widths the first six columns
        // take 26 + 190 + 140 + 60 + 50 + 70 = 536 pixels, which fits the initial window width of
        // 640; the last section stretches over what is left.
        for (const auto &[column, width] : {std::pair{1, 190}, {2, 140}, {3, 60}, {4, 50}, {5, 70}})
            gFields->setColumnWidth(column, width);
        auto *pick = new TPickDelegate(gFields);
        pick->Items = DataTypeList();
        pick->Editable = true;
        // The view does not take ownership of a column delegate. It lives as long as the grid
        // because the grid was given as its parent above. The number 2 is a position in the
        // model's columns and has to follow them if they are reordered.
        gFields->setItemDelegateForColumn(2, pick);
        auto *bottom = new QWidget(split);
        auto *bl = new QVBoxLayout(bottom);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new QLabel(QStringLiteral("Custom"), bottom));
        fFieldCustom = Named(new QPlainTextEdit(bottom), "fFieldCustom");
        bl->addWidget(fFieldCustom);
        // Extra height is shared 3 to 1 between the column grid and the custom text below it.
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        l->addWidget(split, 1);
    }
    PC->addTab(pgFields, QStringLiteral("Fields"));

    // ---------------------------------------------------------- Indexes
    pgInd = Named(new QWidget(PC), "pgInd");
    {
        auto *l = new QVBoxLayout(pgInd);
        auto *bar = Named(new QToolBar(pgInd), "ToolBar2");
        tbNewInd = toolButton(bar, "tbNewInd", QStringLiteral("New index"));
        tbDelInd = toolButton(bar, "tbDelInd", QStringLiteral("Drop index"));
        tbRevInd = toolButton(bar, "tbRevInd", QStringLiteral("Revert index"));
        tbRestInd = toolButton(bar, "tbRestInd", QStringLiteral("Undo changes"));
        l->addWidget(bar);
        auto *members = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addWidget(new QLabel(QStringLiteral("Index Members"), pgInd));
        IndList = Named(new QListWidget(pgInd), "IndList");
        IndList->setDragDropMode(QAbstractItemView::InternalMove);
        left->addWidget(IndList);
        members->addLayout(left, 1);
        auto *buttons = new QVBoxLayout;
        buttons->addStretch();
        bIn = Named(new QPushButton(QStringLiteral("<"), pgInd), "bIn");
        bOut = Named(new QPushButton(QStringLiteral(">"), pgInd), "bOut");
        bUp = Named(new QPushButton(QStringLiteral("Up"), pgInd), "bUp");
        bDown = Named(new QPushButton(QStringLiteral("Down"), pgInd), "bDown");
        // The four buttons stand between the two lists: "<" points from the available fields on
        // the right to the members on the left, ">" the other way.
        for (QPushButton *b : {bIn, bOut, bUp, bDown}) {
            b->setFixedWidth(48);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        members->addLayout(buttons);
        auto *right = new QVBoxLayout;
        right->addWidget(new QLabel(QStringLiteral("Available Fields"), pgInd));
        SrcList = Named(new QListWidget(pgInd), "SrcList");
        right->addWidget(SrcList);
        members->addLayout(right, 1);
        l->addLayout(members, 1);
        mInd = new TStructGridModel(this, TStructGridModel::kIndexes, this);
        gInd = grid(pgInd, "gInd", mInd);
        gInd->setColumnWidth(1, 300);
        gInd->setColumnWidth(2, 70);
        l->addWidget(gInd, 1);
    }
    PC->addTab(pgInd, QStringLiteral("Indexes"));

    // ------------------------------------------------------------ Links
    pgLink = Named(new QWidget(PC), "pgLink");
    {
        auto *l = new QVBoxLayout(pgLink);
        auto *bar = Named(new QToolBar(pgLink), "ToolBar3");
        tbNewLink = toolButton(bar, "tbNewLink", QStringLiteral("New link"));
        tbDelLink = toolButton(bar, "tbDelLink", QStringLiteral("Drop link"));
        tbRevLink = toolButton(bar, "tbRevLink", QStringLiteral("Revert link"));
        tbRestLink = toolButton(bar, "tbRestLink", QStringLiteral("Undo changes"));
        l->addWidget(bar);
        mLink = new TStructGridModel(this, TStructGridModel::kLinks, this);
        gLink = grid(pgLink, "gLink", mLink);
        gLink->setColumnWidth(1, 130);
        gLink->setColumnWidth(2, 90);
        gLink->setColumnWidth(3, 150);
        auto *act = new TPickDelegate(gLink);
        act->Items = DeleteActions();
        act->Editable = true;
        gLink->setItemDelegateForColumn(2, act);
        auto *kinds = new TPickDelegate(gLink);
        // The labels are copied once, while the window is being built, so LinkKinds must be filled
        // by the time the engine's constructor returns. A kind added to the engine later would not
        // appear in this list.
        for (const TLinkKindRow &k : Engine->LinkKinds)
            kinds->Items << k.LABEL;
        gLink->setItemDelegateForColumn(4, kinds);
        l->addWidget(gLink, 3);
        l->addWidget(new QLabel(QStringLiteral("Custom"), pgLink));
        fLinkCustom = Named(new QPlainTextEdit(pgLink), "fLinkCustom");
        l->addWidget(fLinkCustom, 1);
    }
    PC->addTab(pgLink, QStringLiteral("Links"));

    // --------------------------------------------------------- triggers
    const char *pages[3] = {"pgTI", "pgTU", "pgTD"};
    const char *captions[3] = {"Insert trigger", "Update trigger", "Delete trigger"};
    QWidget **pageVars[3] = {&pgTI, &pgTU, &pgTD};
    // One pass per trigger, in the order insert, update, delete. The same index i picks the
    // editors in fillTableControls and takeTableControls, whose arrays must keep this order, or
    // one trigger's script would be stored as another's. The page pointers are filled through
    // pageVars so that the members pgTI, pgTU and pgTD are set by the loop.
    for (int i = 0; i < 3; ++i) {
        QWidget *page = Named(new QWidget(PC), pages[i]);
        *pageVars[i] = page;
        auto *l = new QVBoxLayout(page);
        auto *split = new QSplitter(Qt::Vertical, page);
        auto *top = new QWidget(split);
        auto *tl = new QVBoxLayout(top);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->addWidget(new QLabel(QStringLiteral("Variables"), top));
        triggerHeads[i] = new QPlainTextEdit(top);
        triggerHeads[i]->setObjectName(QStringLiteral("mHead%1").arg(i));
        tl->addWidget(triggerHeads[i]);
        auto *bottom = new QWidget(split);
        auto *bl = new QVBoxLayout(bottom);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new QLabel(QStringLiteral("Script"), bottom));
        triggerBodies[i] = new QPlainTextEdit(bottom);
        triggerBodies[i]->setObjectName(QStringLiteral("mBody%1").arg(i));
        bl->addWidget(triggerBodies[i]);
        split->setStretchFactor(1, 3);
        l->addWidget(split);
        PC->addTab(page, QString::fromLatin1(captions[i]));
    }

    // ---------------------------------------------------------- bottom
    auto *bottom = new QHBoxLayout;
    cbWordWrap = Named(new QCheckBox(QString::fromUtf8("Перенос строк"), this), "cbWordWrap");
    // Wrapping concerns the trigger editors alone, so the box stays hidden until ChangePage
    // reaches a trigger page.
    cbWordWrap->hide();
    bottom->addWidget(cbWordWrap);
    bottom->addStretch();
    bOK = Named(new QPushButton(QStringLiteral("OK"), this), "bOK");
    bOK->setDefault(true);
    CancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton");
    bottom->addWidget(bOK);
    bottom->addWidget(CancelButton);
    layout->addLayout(bottom);
    // Called by hand because the toggled signal is not connected yet and the initial state emits
    // none. It touches all six trigger editors, so it has to come after the loop that creates
    // them.
    cbWordWrapClick();

    // -------------------------------------------------------- find dialog
    dlgFind = Named(new QDialog(this), "dlgFind");
    dlgFind->setWindowTitle(QStringLiteral("Find"));
    {
        auto *l = new QHBoxLayout(dlgFind);
        dlgFindText = new QLineEdit(dlgFind);
        dlgFindMatchCase = new QCheckBox(QStringLiteral("Match case"), dlgFind);
        dlgFindDown = new QCheckBox(QStringLiteral("Down"), dlgFind);
        dlgFindDown->setChecked(true);
        auto *next = new QPushButton(QStringLiteral("Find Next"), dlgFind);
        next->setDefault(true);
        l->addWidget(dlgFindText, 1);
        l->addWidget(dlgFindMatchCase);
        l->addWidget(dlgFindDown);
        l->addWidget(next);
        // One search closes the dialog whatever its result. Closing just hides it, so the text and
        // the two boxes keep their values and F3 can repeat the search from them.
        connect(next, &QPushButton::clicked, this, [this] {
            FindField(dlgFindText->text(), dlgFindDown->isChecked(), dlgFindMatchCase->isChecked());
            dlgFind->close();
        });
    }
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { openFind(); });
    auto *again = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(again, &QShortcut::activated, this, [this] {
        FindField(dlgFindText->text(), dlgFindDown->isChecked(), dlgFindMatchCase->isChecked());
    });

    // ---------------------------------------------------------- events
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    // hide() sends no close event, so the result has to be set here; closeEvent covers the
    // window's own close button.
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        ModalResult = 2;
        hide();
    });
    connect(cbWordWrap, &QCheckBox::toggled, this, [this] { cbWordWrapClick(); });
    // The tab widget reports a change after it has made it. The handler therefore puts the old
    // page back and lets ChangePage decide: going from Table (0) to Fields (1), the signal brings
    // 1, the tabs return to 0, and ChangePage(1) sees 0 as the page being left. pageGuard_ keeps
    // the setCurrentIndex calls, which emit this same signal, from starting the process again.
    // Connected after all tabs were added, so building the window triggers no page change.
    connect(PC, &QTabWidget::currentChanged, this, [this](int page) {
        if (pageGuard_)
            return;
        const int target = page;
        pageGuard_ = true;
        PC->setCurrentIndex(lastPage_);
        pageGuard_ = false;
        ChangePage(target);
    });
    // For a new table the name follows each keystroke and the caption with it. For Alter the text
    // is left alone here, as it names a table to load; ChangePage reads it when the Table page is
    // left.
    connect(fTName, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (filling_)
            return;
        if (Engine->Action == TStructAction::Create) {
            Engine->TableRow.TABLE_NAME = text.trimmed();
            UpdateCaption();
        }
    });
    // textEdited comes from user input and not from setText, so this handler needs no filling_
    // check. The signals used below also fire when code sets the value.
    connect(fNewName, &QLineEdit::textEdited, this, [this](const QString &t) { Engine->TableRow.NEW_NAME = t; });
    connect(fCustom, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_)
            Engine->TableRow.CUSTOM = fCustom->toPlainText();
    });
    connect(DBCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            Engine->TableRow.REPL = on;
    });
    connect(cbAuxAction, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            Engine->TableRow.IS_AUX = on;
    });
    connect(bGetTable, &QPushButton::clicked, this, [this] { bGetTableClick(); });
    // A change in one of the six editors copies all six into the table row. That is why filling_
    // matters here: while the editors are being filled, some still hold the previous text.
    for (int i = 0; i < 3; ++i) {
        connect(triggerHeads[i], &QPlainTextEdit::textChanged, this, [this] {
            if (!filling_)
                takeTableControls();
        });
        connect(triggerBodies[i], &QPlainTextEdit::textChanged, this, [this] {
            if (!filling_)
                takeTableControls();
        });
    }

    connect(tbNewFld, &QToolButton::clicked, this, [this] { tbNewFldClick(); });
    connect(tbDelFld, &QToolButton::clicked, this, [this] { tbDelFldClick(); });
    connect(tbRevFld, &QToolButton::clicked, this, [this] { tbRevFldClick(); });
    connect(tbUp, &QToolButton::clicked, this, [this] { tbUpClick(-2); });
    connect(tbDown, &QToolButton::clicked, this, [this] { tbUpClick(1); });
    connect(tbRestFld, &QToolButton::clicked, this, [this] { tbRestFldClick(); });
    connect(tbCustom, &QToolButton::clicked, this, [this] { tbCustomClick(); });
    // Leaving a row with a pending column edit posts that edit first. If the post is refused, the
    // rest is skipped and the custom text box is not refilled from the newly selected row. Moving
    // between cells of the same row posts nothing.
    connect(gFields->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (filling_)
                    return;
                if (before.isValid() && now.row() != before.row() && pendingField_ >= 0 && !postFields(false))
                    return;
                // Without the flag, setPlainText would reach the textChanged handler below, and
                // merely selecting a column would make it pending. CurrentField() gives the
                // position in Engine->FieldRows, which need not equal the grid row, or a negative
                // number when there is no column.
                filling_ = true;
                const int at = CurrentField();
                fFieldCustom->setPlainText(at >= 0 ? Engine->FieldRows[at].CUSTOM : QString());
                filling_ = false;
                UpdateFieldButtons();
            });
    // These two columns are flags switched by a click on the cell. They are found by name, so they
    // may be moved within the model's columns without touching this code.
    connect(gFields, &QTableView::clicked, this, [this](const QModelIndex &i) {
        const QString col = mFields->Columns[i.column()];
        if (col == QLatin1String("REQUIRED") || col == QLatin1String("HIDDEN"))
            ToggleField(i.row(), col);
    });
    // Typing is ignored when no column is selected or when the column is marked to be dropped.
    // Otherwise the text is stored at once and the column becomes pending, to be checked by the
    // next post. A column that is already pending keeps its place.
    connect(fFieldCustom, &QPlainTextEdit::textChanged, this, [this] {
        const int at = CurrentField();
        if (filling_ || at < 0 || Engine->FieldRows[at].UA == TStructMark::Drop)
            return;
        Engine->FieldRows[at].CUSTOM = fFieldCustom->toPlainText();
        if (pendingField_ < 0)
            pendingField_ = at;
    });
    gFields->installEventFilter(this);

    connect(tbNewInd, &QToolButton::clicked, this, [this] { tbNewIndClick(); });
    connect(tbDelInd, &QToolButton::clicked, this, [this] { tbDelIndClick(); });
    connect(tbRevInd, &QToolButton::clicked, this, [this] { tbRevIndClick(); });
    connect(tbRestInd, &QToolButton::clicked, this, [this] { tbRestIndClick(); });
    // A double click does what the button beside the lists does: on an available field it acts as
    // "<", on a member as ">".
    connect(bIn, &QPushButton::clicked, this, [this] { bInClick(); });
    connect(SrcList, &QListWidget::itemDoubleClicked, this, [this] { bInClick(); });
    connect(bOut, &QPushButton::clicked, this, [this] { bOutClick(); });
    connect(IndList, &QListWidget::itemDoubleClicked, this, [this] { bOutClick(); });
    connect(bUp, &QPushButton::clicked, this, [this] { bUpClick(-1); });
    connect(bDown, &QPushButton::clicked, this, [this] { bUpClick(1); });
    connect(IndList, &QListWidget::currentRowChanged, this, [this] { UpdateIndexButtons(); });
    // A member dragged to another place stores the new order, as Up and
    // Down do.
    connect(IndList->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        QStringList members;
        for (int i = 0; i < IndList->count(); ++i)
            members << IndList->item(i)->text();
        writeMembers(members);
    });
    IndList->installEventFilter(this);
    // Same pattern as for the columns: a pending index is posted before the cursor settles on
    // another row, and a refused post leaves the member lists as they are.
    connect(gInd->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (filling_)
                    return;
                if (before.isValid() && now.row() != before.row() && pendingIndex_ >= 0 && !PostIndexes())
                    return;
                RefreshIndexMembers();
                UpdateIndexButtons();
            });
    connect(gInd, &QTableView::clicked, this, [this](const QModelIndex &i) {
        const QString col = mInd->Columns[i.column()];
        if (col == QLatin1String("UNIQUE") || col == QLatin1String("CLASTERED"))
            ToggleIndex(i.row(), col);
    });
    gInd->installEventFilter(this);

    connect(tbNewLink, &QToolButton::clicked, this, [this] { tbNewLinkClick(); });
    connect(tbDelLink, &QToolButton::clicked, this, [this] { tbDelLinkClick(); });
    connect(tbRevLink, &QToolButton::clicked, this, [this] { tbRevLinkClick(); });
    connect(tbRestLink, &QToolButton::clicked, this, [this] { tbRestLinkClick(); });
    // Unlike the column and index handlers this one does not stop on filling_, and it leaves the
    // flag false when it ends. refreshAll and showProblem therefore select a link without setting
    // the flag, and rely on this handler to fill the text box and update the buttons. Code that
    // holds filling_ set across a link selection would lose it here.
    connect(gLink->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        filling_ = true;
        const int at = CurrentLink();
        fLinkCustom->setPlainText(at >= 0 ? Engine->LinkRows[at].CUSTOM : QString());
        fLinkCustom->setReadOnly(at < 0 || Engine->NoAuxOptions);
        filling_ = false;
        UpdateLinkButtons();
    });
    connect(fLinkCustom, &QPlainTextEdit::textChanged, this, [this] {
        const int at = CurrentLink();
        if (filling_ || at < 0)
            return;
        TStructLinkRow &r = Engine->LinkRows[at];
        r.CUSTOM = fLinkCustom->toPlainText();
        // A link edit marks its row Alter straight away, where a column edit becomes pending for
        // PostFields. A row that already carries another mark, such as a new link, keeps it.
        if (r.UA == TStructMark::None)
            r.UA = TStructMark::Alter;
    });
    // Comes last, since it fills controls of every page and relies on the link selection handler
    // connected above.
    refreshAll();
}

TTableStrEditDlg::~TTableStrEditDlg() = default;

// Returns the five texts for actions 0 to 4 in the engine's numbering; they fill the picker in the
// links grid.
QStringList TTableStrEditDlg::DeleteActions()
{
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << TTableStructEngine::DeleteActionText(i);
    return out;
}

// Entry 0 of DataTypeNames is left out, so the list holds the 19 names from 1 to 19 and a name's
// position here is one less than its index in the array.
QStringList TTableStrEditDlg::DataTypeList()
{
    QStringList out;
    for (int i = 1; i < 20; ++i)
        out << QString::fromLatin1(DataTypeNames[i]);
    return out;
}

// The qualified name calls the base class version directly. A plain Engine->GetCaptionPrefix()
// would reach the override in TStructEditEngine, which calls this method, and the two would
// recurse until the stack ran out.
QString TTableStrEditDlg::GetCaptionPrefix() const { return Engine->TTableStructEngine::GetCaptionPrefix(); }

// With a table named STOCK the caption is the prefix followed by " - [STOCK]"; without a name it
// is the prefix alone.
void TTableStrEditDlg::UpdateCaption()
{
    const QString name = Engine->TableRow.TABLE_NAME;
    setWindowTitle(name.isEmpty() ? GetCaptionPrefix()
                                  : GetCaptionPrefix() + QStringLiteral(" - [") + name + QLatin1Char(']'));
}

void TTableStrEditDlg::LoadTableStruct(TTableStruct *ts)
{
    // Cleared before the load because a person is now at the window; while it is set,
    // LoadTableLists returns without reading anything.
    Engine->Unattended = false;
    Engine->LoadTableStruct(ts);
    // The pending numbers are positions in the rows of the structure shown before. They must be
    // dropped before refreshAll, or a later post would apply to unrelated rows of the new
    // structure.
    pendingField_ = pendingIndex_ = -1;
    insertingField_ = insertingIndex_ = false;
    refreshAll();
    // The window opens on the columns when the table is already known: a new table that has a
    // name, or an existing one whose queries are bound. Otherwise it opens on the Table page,
    // where the name has to be entered first.
    const bool toFields = (Engine->Action == TStructAction::Create && !Engine->TableRow.TABLE_NAME.isEmpty()) ||
                          (Engine->Action == TStructAction::Alter && !Engine->BoundTableName().isEmpty());
    // Set around setCurrentIndex so that the jump bypasses ChangePage and its checks. Since the
    // handler is skipped, lastPage_ must be updated by hand; a stale value would send the next tab
    // click back to the wrong page. The same four steps recur wherever the code moves the tabs
    // itself.
    pageGuard_ = true;
    PC->setCurrentIndex(toFields ? pgFieldsIx : pgTableIx);
    lastPage_ = PC->currentIndex();
    pageGuard_ = false;
    // Both possible start pages lie before the trigger pages, so the wrap box is hidden again.
    cbWordWrap->setVisible(false);
}

// Runs a local event loop until a result is set or the window is hidden. OK gives 1, Cancel and
// closing give 2; a window hidden by other means leaves 0, which also returns false.
bool TTableStrEditDlg::ShowModal()
{
    // A second call would otherwise find the result of the previous one and end at once.
    ModalResult = 0;
    // Has to precede show(): Qt does not apply a changed modality to a window that is already
    // visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    while (ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return ModalResult == 1;
}

void TTableStrEditDlg::closeEvent(QCloseEvent *event)
{
    // Closing without a choice counts as Cancel; a result that is already set is kept.
    if (ModalResult == 0)
        ModalResult = 2;
    // A widget that still grabs the mouse would go on receiving all mouse input after the window
    // has closed.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    TForm::closeEvent(event);
}

void TTableStrEditDlg::showEvent(QShowEvent *event)
{
    UpdateCaption();
    TForm::showEvent(event);
}

// Brings all controls in line with the engine's rows. The models are refreshed first, then a first
// cell is selected where a grid has rows but no current cell; an existing position is left alone.
// The column and index selections are made under filling_ so that they post nothing, and the work
// their handlers then skip is done by the calls at the end.
void TTableStrEditDlg::refreshAll()
{
    fillTableControls();
    mFields->Refresh();
    mInd->Refresh();
    mLink->Refresh();
    if (!Engine->FieldRows.isEmpty() && !gFields->currentIndex().isValid()) {
        filling_ = true;
        gFields->setCurrentIndex(mFields->index(0, 1));
        filling_ = false;
    }
    if (!Engine->IndexRows.isEmpty() && !gInd->currentIndex().isValid()) {
        filling_ = true;
        gInd->setCurrentIndex(mInd->index(0, 1));
        filling_ = false;
    }
    // Selected without filling_, because the link handler sets the flag itself and is what fills
    // the link's custom text.
    if (!Engine->LinkRows.isEmpty() && !gLink->currentIndex().isValid())
        gLink->setCurrentIndex(mLink->index(0, 1));
    const int at = CurrentField();
    filling_ = true;
    fFieldCustom->setPlainText(at >= 0 ? Engine->FieldRows[at].CUSTOM : QString());
    filling_ = false;
    RefreshIndexMembers();
    UpdateFieldButtons();
    UpdateIndexButtons();
    UpdateLinkButtons();
    UpdateCaption();
}

void TTableStrEditDlg::fillTableControls()
{
    // The row is held by reference, so the flag protects the data as well as the controls. Without
    // it, setting the first trigger editor would run takeTableControls, which would copy the old
    // text of the other five over the row before it was shown.
    filling_ = true;
    const TStructTableRow &t = Engine->TableRow;
    const bool alter = Engine->Action == TStructAction::Alter;
    fTName->setEditText(t.TABLE_NAME);
    fTName->setEditable(true);
    fNewName->setText(t.NEW_NAME);
    // A new name makes sense just for an existing table; for Create the field is disabled and its
    // background turned grey.
    fNewName->setEnabled(alter);
    QPalette p = fNewName->palette();
    p.setColor(QPalette::Base, alter ? QColor(Qt::white) : QColor(0xc0, 0xc0, 0xc0));
    fNewName->setPalette(p);
    fCustom->setPlainText(t.CUSTOM);
    DBCheckBox1->setChecked(t.REPL);
    cbAuxAction->setChecked(t.IS_AUX);
    cbAuxAction->setVisible(Engine->AuxOffered);
    DBCheckBox1->setVisible(!Engine->NoAuxOptions);
    bGetTable->setVisible(Engine->Action == TStructAction::Create);
    const QString *heads[3] = {&t.INSERT_HEAD, &t.UPDATE_HEAD, &t.DELETE_HEAD};
    const QString *bodies[3] = {&t.INSERT_BODY, &t.UPDATE_BODY, &t.DELETE_BODY};
    for (int i = 0; i < 3; ++i) {
        triggerHeads[i]->setPlainText(*heads[i]);
        triggerBodies[i]->setPlainText(*bodies[i]);
    }
    filling_ = false;
}

// Copies the six trigger texts from the editors to the table row. The order insert, update, delete
// must match fillTableControls.
void TTableStrEditDlg::takeTableControls()
{
    TStructTableRow &t = Engine->TableRow;
    QString *heads[3] = {&t.INSERT_HEAD, &t.UPDATE_HEAD, &t.DELETE_HEAD};
    QString *bodies[3] = {&t.INSERT_BODY, &t.UPDATE_BODY, &t.DELETE_BODY};
    for (int i = 0; i < 3; ++i) {
        *heads[i] = triggerHeads[i]->toPlainText();
        *bodies[i] = triggerBodies[i]->toPlainText();
    }
}

// Leads the user to the place of an error. The row is a position in the engine's rows for that
// page, and -1 or an out-of-range value selects the page alone. The page is switched under
// pageGuard_, so no pending edit is posted on the way. Focus is moved only when the window is
// visible, as the engine may report a problem without it.
void TTableStrEditDlg::showProblem(TStructPage page, int row, const QString &cell)
{
    pageGuard_ = true;
    switch (page) {
    case TStructPage::Table:
        PC->setCurrentIndex(pgTableIx);
        if (isVisible())
            fTName->setFocus();
        break;
    case TStructPage::Fields: {
        PC->setCurrentIndex(pgFieldsIx);
        // Column rows are translated to grid rows and may have no counterpart there, hence the
        // second check; index and link rows are used as grid rows directly.
        const int gridRow = row >= 0 ? FieldGridRow(row) : -1;
        if (gridRow >= 0) {
            // indexOf gives -1 for a name that is not a column, such as the empty one passed by
            // postAll, and max turns that into 1, the first column after the narrow strip. A
            // column found at 3 stays 3.
            const int col = std::max<int>(1, int(mFields->Columns.indexOf(cell)));
            // Keeps the row handler from posting the pending column again while its own problem is
            // being shown.
            filling_ = true;
            gFields->setCurrentIndex(mFields->index(gridRow, col));
            filling_ = false;
            if (isVisible())
                gFields->setFocus();
        }
        break;
    }
    case TStructPage::Indexes:
        PC->setCurrentIndex(pgIndIx);
        if (row >= 0 && row < Engine->IndexRows.size()) {
            filling_ = true;
            gInd->setCurrentIndex(mInd->index(row, 1));
            filling_ = false;
        }
        // The selection above was made under filling_, so the member lists have to be refreshed
        // here instead of by the row handler.
        mInd->Refresh();
        RefreshIndexMembers();
        // The members are not typed into the grid, so a complaint about them leads to the list of
        // available fields from which they are added.
        if (isVisible() && cell == QLatin1String("FIELDS"))
            SrcList->setFocus();
        break;
    case TStructPage::Links:
        PC->setCurrentIndex(pgLinkIx);
        if (row >= 0 && row < Engine->LinkRows.size())
            gLink->setCurrentIndex(mLink->index(row, 1));
        break;
    }
    lastPage_ = PC->currentIndex();
    pageGuard_ = false;
}

// ------------------------------------------------------------ table lists

void TTableStrEditDlg::LoadTableLists()
{
    // The lists are read once per window. A call made while unattended or without a database
    // access returns without setting tableListsLoaded_, so a later call can still load them.
    if (tableListsLoaded_ || Engine->Unattended || !Engine->Access())
        return;
    TDBAccess *access = Engine->Access();
    TLightQuery q;
    q.SetAccess(access);
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select * from METATABLE where OBJECT_KIND = 'T'"));
    q.Open();
    TField *name = q.FieldByName(QStringLiteral("TABLE_NAME"));
    // SYSTEM and CUSTOM are looked up with FindField and tested for null before use, so a
    // METATABLE without these columns is tolerated. TABLE_NAME is required.
    TField *system = q.FindField(QStringLiteral("SYSTEM"));
    TField *custom = q.FindField(QStringLiteral("CUSTOM"));
    for (q.First(); !q.Eof(); q.Next()) {
        // The flag may be stored as 1, T or True in any case. A missing column or a null value
        // gives an empty string, and the row is skipped.
        const QString s = system && !system->IsNull() ? system->AsString().trimmed() : QString();
        if (!(s == QLatin1String("1") || s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
              s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0))
            continue;
        const QString table = name->AsString().trimmed();
        // CUSTOM holds lines of the form name=value. The label is the value of "Label" passed
        // through GetLangText; if that yields nothing, the table name stands in for it.
        TStringList lines;
        lines.SetText(custom && !custom->IsNull() ? custom->AsString() : QString());
        QString label = access->GetLangText(lines.Values(QStringLiteral("Label")));
        if (label.isEmpty())
            label = table;
        FSystemTables << table;
        // Entries have the form name=label, so a table STOCK without a label is listed as
        // "STOCK=STOCK". FSystemTables takes the bare name for the combo box.
        FTableList << table + QLatin1Char('=') + label;
    }
    q.Close();
    // Adds the user tables that have no METATABLE row, apart from the named internal ones. They go
    // into FTableList alone: they can be picked as a model for a new table but are not offered in
    // the combo box for Alter.
    q.SetSQL(QStringLiteral("select name from sysobjects where type = 'U'\r\n"
                            "and not exists(select * from METATABLE where TABLE_NAME = sysobjects.name)\r\n"
                            "and not name in ('METAFIELD','META_MACRO', 'DBROLE', 'ROLEPERM', 'BLOCK',\r\n"
                            "'DBUSER', 'BLOCK_PARAMS', 'USERROLE', 'REC_VERSION', '_KRN_SYS_FLAGS',\r\n"
                            "'KRN_SYS_TRACE', 'KRN_SYS_TRACE_LOG', 'KRN_SYS_SESSIONS', 'KRN_SYS_DELETE_TRACE',\r\n"
                            "'CACHESYS', 'VERSION', 'METATABLE', 'TABLELINK', 'ID_VALUES', 'ID_VALUES_IDENT', "
                            "'ID_VALUES_SEQ')"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const QString table = q.FieldByName(QStringLiteral("name"))->AsString().trimmed();
        FTableList << table + QLatin1Char('=') + table;
    }
    q.Close();
    // Set after both queries have run, so an exception in either leaves the lists marked as not
    // loaded.
    tableListsLoaded_ = true;
    if (Engine->Action == TStructAction::Alter && fTName->count() == 0) {
        filling_ = true;
        // Adding items to an empty combo box selects the first one and overwrites the edit text,
        // so the name is saved and put back. The sort is on a copy and leaves FSystemTables in
        // query order.
        const QString text = fTName->currentText();
        QStringList sorted = FSystemTables;
        sorted.sort(Qt::CaseInsensitive);
        fTName->addItems(sorted);
        fTName->setEditText(text);
        filling_ = false;
    }
}

// ------------------------------------------------------------------- pages

int TTableStrEditDlg::CurrentPage() const { return PC->currentIndex(); }

// Moves to another page if the current one may be left; false means the user ends up somewhere
// else than asked. It expects the tabs to still show the old page, which the currentChanged
// handler ensures by switching back before the call.
bool TTableStrEditDlg::ChangePage(int page)
{
    const int from = PC->currentIndex();
    if (page == from)
        return true;
    try {
        if (from == pgTableIx) {
            const QString name = fTName->currentText().trimmed();
            // Raised inside the try, so a missing name takes the same way as a failed load:
            // message, focus on the name, and the page stays.
            if (name.isEmpty())
                RaiseDBKernelError(QStringLiteral("Table name is required."));
            // An Alter opened without a name loads its table here, when the Table page is left for
            // the first time. Once a table is bound, the text in the box no longer causes a load.
            if (Engine->Action == TStructAction::Alter && Engine->BoundTableName().isEmpty()) {
                Engine->BindAndLoad(name);
                refreshAll();
            } else if (Engine->Action == TStructAction::Create) {
                Engine->TableRow.TABLE_NAME = name;
            }
        }
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        if (isVisible())
            fTName->setFocus();
        return false;
    }
    // The switch comes before the posts, so a refused post below has to move the tabs itself,
    // again under the guard and with lastPage_ kept in step.
    pageGuard_ = true;
    PC->setCurrentIndex(page);
    lastPage_ = page;
    pageGuard_ = false;
    // Pending edits are posted in the order columns, indexes, links; a
    // refused post returns to its page.
    if (!PostFields()) {
        pageGuard_ = true;
        PC->setCurrentIndex(pgFieldsIx);
        lastPage_ = pgFieldsIx;
        pageGuard_ = false;
        return false;
    }
    if (!PostIndexes()) {
        pageGuard_ = true;
        PC->setCurrentIndex(pgIndIx);
        lastPage_ = pgIndIx;
        pageGuard_ = false;
        return false;
    }
    // Done after the columns have been posted, so that the lists are built from their current
    // state.
    if (page == pgIndIx)
        RefreshIndexMembers();
    cbWordWrap->setVisible(page >= pgTIIx);
    return true;
}

// ------------------------------------------------------------ other controls

void TTableStrEditDlg::bGetTableClick()
{
    // The button is hidden for Alter; the check keeps the method harmless if it is called another
    // way, since it replaces the whole structure.
    if (Engine->Action != TStructAction::Create)
        return;
    if (FTableList.isEmpty())
        LoadTableLists();
    TStructTablePicker picker;
    if (!picker.ExecuteForList(FTableList, this))
        return;
    // Read before the load, because SetTableName works with the picked table's name. It is put
    // back afterwards, so typing ORDERS2 and picking STOCK gives the structure of STOCK under the
    // name ORDERS2. With nothing typed the row is left as the load set it.
    const QString typed = fTName->currentText().trimmed();
    Engine->TS->Clear();
    try {
        Engine->SetTableName(picker.Name);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    if (!typed.isEmpty())
        Engine->TableRow.TABLE_NAME = typed;
    // The rows these numbers pointed to have just been replaced.
    pendingField_ = pendingIndex_ = -1;
    refreshAll();
    pageGuard_ = true;
    PC->setCurrentIndex(pgFieldsIx);
    lastPage_ = pgFieldsIx;
    pageGuard_ = false;
    DoStructureAssigned();
}

// Posts columns before indexes, in the order ChangePage uses. A refusal leads to the pending row
// on its page and stops the rest; a pending number of -1 selects the page without a row.
bool TTableStrEditDlg::postAll()
{
    if (!PostFields()) {
        showProblem(TStructPage::Fields, pendingField_, QString());
        return false;
    }
    if (!PostIndexes()) {
        showProblem(TStructPage::Indexes, pendingIndex_, QString());
        return false;
    }
    return true;
}

void TTableStrEditDlg::bOKClick()
{
    // OK can be pressed on the Table page without any page change, so the name is taken from the
    // box here as well.
    if (Engine->Action == TStructAction::Create)
        Engine->TableRow.TABLE_NAME = fTName->currentText().trimmed();
    takeTableControls();
    if (!postAll())
        return;
    const bool stored = Engine->StoreStructure(false);
    // Refreshed before the result is tested: when the store fails the window stays open, and the
    // grids should show the rows as the attempt left them.
    mFields->Refresh();
    mInd->Refresh();
    mLink->Refresh();
    if (!stored)
        return;
    // Set before hide(), so that ShowModal finds 1 when its loop ends and returns true.
    ModalResult = 1;
    hide();
}

// Applies the box to all six trigger editors. Wrapped text fits the width, so the horizontal bar
// is switched off; unwrapped lines can run past the edge and get it when needed.
void TTableStrEditDlg::cbWordWrapClick()
{
    const bool wrap = cbWordWrap->isChecked();
    for (int i = 0; i < 3; ++i)
        for (QPlainTextEdit *m : {triggerHeads[i], triggerBodies[i]}) {
            m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            m->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
}
