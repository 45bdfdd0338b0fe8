/*
 * Shows two modal dialogs of the table structure editor: one creates a link to a master table, the
 * other edits captions and lookup values in four languages. Each form works on a model built over
 * the engine: widgets are filled from the model, edits go back into it, and OK asks the model to
 * accept or apply them. The entry functions at the end create a form, fill it in a fixed order and
 * run it through ShowModal. Filling a grid fires the same signals as typing, so flags mark the
 * fills and the handlers stay quiet meanwhile.
 */
#include "orv_lib/dbkernel/ui/structdialogs.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/ui/named.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace structdialogs_cpp {

// The order is that of the language columns: title i heads grid column i + 1 and belongs to
// VAL[i].
const char *const languageTitles[4] = {"French", "Russian", "Spanish", "English"};
// The position is the value kept in the model's DeleteAction: "Set Null" is 3.
const char *const deleteActions[5] = {"None", "Cascade", "Restrict", "Set Null", "No delete"};

QTableWidgetItem *item(const QString &text, bool editable = true)
{
    auto *i = new QTableWidgetItem(text);
    if (!editable)
        i->setFlags(i->flags() & ~Qt::ItemIsEditable);
    return i;
}

// Setting the items fires itemChanged, so a caller with a handler on the grid raises its loading
// flag first.
void appendEmptyRow(QTableWidget *g)
{
    const int row = g->rowCount();
    g->setRowCount(row + 1);
    for (int c = 0; c < g->columnCount(); ++c)
        g->setItem(row, c, item(QString()));
}

QString cellText(const QTableWidget *g, int row, int column)
{
    const QTableWidgetItem *i = g->item(row, column);
    // A cell that was never given an item reads as empty text.
    return i ? i->text() : QString();
}

// A grid of the custom data: a first column (read-only in light 3-D colour
// with a blue font, or the lookup key) and the four language columns.
QTableWidget *languageGrid(QWidget *parent, const char *name, const QString &firstTitle)
{
    auto *g = Named(new QTableWidget(0, 5, parent), name);
    QStringList titles{firstTitle};
    for (const char *t : languageTitles)
        titles << QString::fromLatin1(t);
    g->setHorizontalHeaderLabels(titles);
    g->verticalHeader()->hide();
    // The title decides the width: 60 for the lookup key, 160 for names.
    g->setColumnWidth(0, firstTitle == QLatin1String("Key Value") ? 60 : 160);
    return g;
}

} // namespace structdialogs_cpp

// ------------------------------------------------------------ modal form

TStructDialogForm::TStructDialogForm(QWidget *parent) : TForm(parent) { setWindowFlag(Qt::Dialog); }

// Shows the form and handles events until a result is set or the window is hidden, then returns
// true for result 1 alone. Result 2 means cancelled, and a form hidden without any result counts
// as not accepted too.
bool TStructDialogForm::ShowModal()
{
    // Clears the result of an earlier showing, which would end the loop at once.
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // Sleeps until events come instead of spinning; the conditions are checked again after each
    // batch.
    while (ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return ModalResult == 1;
}

void TStructDialogForm::closeWith(int result)
{
    // Ends ShowModal's loop the next time its condition is checked; the caller goes on running
    // until then.
    ModalResult = result;
    hide();
}

void TStructDialogForm::closeEvent(QCloseEvent *event)
{
    // Closing the window by its frame counts as Cancel; a result already set is kept.
    if (ModalResult == 0)
        ModalResult = 2;
    TForm::closeEvent(event);
}

// --------------------------------------------------------------- new link

TfNewLink::TfNewLink(QWidget *parent) : TStructDialogForm(parent)
{
    using namespace structdialogs_cpp;
    setObjectName(QStringLiteral("fNewLink"));
    setWindowTitle(QStringLiteral("New link"));
    setWindowFlag(Qt::Tool);
    resize(420, 430);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Master table"), this));
    fTList = Named(new QComboBox(this), "fTList");
    fTList->setEditable(true);
    // A typed table name is used as it stands and does not join the list.
    fTList->setInsertPolicy(QComboBox::NoInsert);
    top->addWidget(fTList, 1);
    layout->addLayout(top);

    G = Named(new QTableWidget(0, 2, this), "G");
    G->setHorizontalHeaderLabels({QStringLiteral("Master key"), QStringLiteral("Master field")});
    G->horizontalHeader()->setStretchLastSection(true);
    G->setColumnWidth(0, 180);
    layout->addWidget(G, 1);

    auto *kind = new QHBoxLayout;
    kind->addWidget(new QLabel(QString::fromUtf8("Тип связи"), this));
    fTableLinkKind = Named(new QComboBox(this), "fTableLinkKind");
    fTableLinkKind->setMaxVisibleItems(10);
    kind->addWidget(fTableLinkKind, 1);
    layout->addLayout(kind);

    fReq = Named(new QCheckBox(QStringLiteral("Required"), this), "fReq");
    fReq->setChecked(true);
    layout->addWidget(fReq);

    fAct = Named(new QGroupBox(QStringLiteral("Delete action"), this), "fAct");
    auto *acts = new QGridLayout(fAct);
    for (int i = 0; i < 5; ++i) {
        fActItems[i] = new QRadioButton(QString::fromLatin1(deleteActions[i]), fAct);
        // Four buttons to a row: the fifth, i = 4, goes to row 1, column 0.
        acts->addWidget(fActItems[i], i / 4, i % 4);
    }
    fActItems[0]->setChecked(true);
    layout->addWidget(fAct);

    layout->addWidget(new QLabel(QStringLiteral("Custom"), this));
    fCustom = Named(new QPlainTextEdit(this), "fCustom");
    fCustom->setMaximumHeight(60);
    layout->addWidget(fCustom);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bOK = Named(new QPushButton(QStringLiteral("OK"), this), "bOK");
    bOK->setDefault(true);
    // Stays off until showKeys finds the model ready.
    bOK->setEnabled(false);
    bCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "bCancel");
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);

    // Fires for a choice by the user, not for an index set in code, so AddNewLink can clear the
    // selection without choosing a master.
    connect(fTList, &QComboBox::activated, this, [this](int) { ChooseMaster(fTList->currentText()); });
    connect(fTList->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString text = fTList->currentText();
        // Editing also finishes when the field merely loses the focus; the same name is then not
        // chosen a second time. An empty text goes through regardless.
        if (text != enteredMaster_ || text.isEmpty())
            ChooseMaster(text);
    });
    connect(fTableLinkKind, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Clearing the list reports index -1, which has no kind behind it.
        if (i >= 0)
            SetKind(fTableLinkKind->itemData(i).toInt());
    });
    connect(G, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *i) {
        // showKeys writes cells itself; without the flag its own writes would come back here as
        // edits.
        if (filling_ || !model_)
            return;
        if (i->column() == 0)
            model_->SetKey(i->row(), i->text());
        else
            model_->SetReference(i->row(), i->text());
        // The model may have changed more than the edited cell. The refill replaces the items, so
        // i must not be used after this call.
        showKeys();
    });
    connect(bOK, &QPushButton::clicked, this, &TfNewLink::Accept);
    connect(bCancel, &QPushButton::clicked, this, [this] { closeWith(2); });
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TfNewLink::~TfNewLink() = default;

// Builds a fresh model over editor, which must not be null. The table names are copied from
// fTList, so the list has to be filled before this call.
void TfNewLink::SetEditor(TTableStructEngine *editor)
{
    model_ = std::make_unique<TNewLinkModel>(editor);
    for (int i = 0; i < fTList->count(); ++i)
        model_->AddTable(fTList->itemText(i));
    // Set before the kinds are filled: the first kind added becomes current and so calls SetKind,
    // which copies this box back into the model.
    fReq->setChecked(model_->Required);
    fTableLinkKind->clear();
    for (const TLinkKindRow &k : editor->LinkKinds)
        fTableLinkKind->addItem(k.LABEL, k.ID);
    showKeys();
}

// Passes the kind to the model and shows what follows from it. Before SetEditor there is no model
// and the call does nothing.
void TfNewLink::SetKind(int kind)
{
    if (!model_)
        return;
    // The user's tick goes in first, so that the model starts from it and showKind does not bring
    // back an older value.
    model_->Required = fReq->isChecked();
    model_->SetKind(kind);
    const int at = fTableLinkKind->findData(kind);
    // Moving the list fires its signal and calls SetKind again with the same kind; that inner call
    // finds the index already right, which ends the recursion.
    if (at >= 0 && at != fTableLinkKind->currentIndex())
        fTableLinkKind->setCurrentIndex(at);
    showKind();
}

void TfNewLink::showKind()
{
    fReq->setChecked(model_->Required);
    fReq->setEnabled(model_->RequiredEnabled);
    // DeleteAction serves as an index and has to stay within 0 to 4. Checking one button unchecks
    // the others in the group.
    fActItems[model_->DeleteAction]->setChecked(true);
    fAct->setEnabled(model_->DeleteActionEnabled);
}

void TfNewLink::ChooseMaster(const QString &name)
{
    if (!model_)
        return;
    // Remembered so that the end of editing after a choice from the list is not taken for a new
    // name.
    enteredMaster_ = name;
    model_->ChooseMaster(name);
    showKeys();
}

void TfNewLink::showKeys()
{
    using namespace structdialogs_cpp;
    // Rebuilds the whole grid from the model, with the flag up to keep itemChanged from writing
    // back. OK is judged again afterwards, so each change of the keys should end here.
    filling_ = true;
    G->setRowCount(int(model_->Keys.size()));
    for (int r = 0; r < model_->Keys.size(); ++r) {
        const TNewLinkKeyRow &k = model_->Keys[r];
        // A stored key's name is read-only; its master field stays editable.
        G->setItem(r, 0, item(k.KEY, !k.STORED));
        G->setItem(r, 1, item(k.REFERENCE));
    }
    filling_ = false;
    bOK->setEnabled(model_->OkEnabled());
}

void TfNewLink::InsertKeyRow()
{
    // The tests run from left to right, so a row is added only where the model allows it. Without
    // a current cell the row passed is -1.
    if (model_ && model_->CanInsertOrDelete(G->currentRow()) && model_->AddKeyRow())
        showKeys();
}

void TfNewLink::DeleteKeyRow()
{
    if (model_ && model_->DeleteKeyRow(G->currentRow()))
        showKeys();
}

void TfNewLink::Accept()
{
    if (!model_)
        return;
    // The key cells are in the model already, posted as they were edited; the tick and the delete
    // action are collected here.
    model_->Required = fReq->isChecked();
    for (int i = 0; i < 5; ++i)
        if (fActItems[i]->isChecked())
            model_->DeleteAction = i;
    try {
        model_->Accept();
    } catch (const Exception &e) {
        // A refusal leaves the dialog open with its entries, to be corrected and tried again.
        ShowErrorMessage(e.Message());
        return;
    }
    closeWith(1);
}

// ------------------------------------------------------------ custom data

TfCustomEdit::TfCustomEdit(QWidget *parent) : TStructDialogForm(parent)
{
    using namespace structdialogs_cpp;
    setObjectName(QStringLiteral("fCustomEdit"));
    setWindowTitle(QStringLiteral("Custom data - "));
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);

    GTable = languageGrid(this, "GTable", QStringLiteral("Property"));
    GTable->setMaximumHeight(90);
    layout->addWidget(GTable);
    cbStatHidden = Named(new QCheckBox(QStringLiteral("Table hidden for stat module"), this), "cbStatHidden");
    layout->addWidget(cbStatHidden);

    GFields = languageGrid(this, "GFields", QStringLiteral("Field"));
    layout->addWidget(GFields, 2);
    cbLook = Named(new QCheckBox(QStringLiteral("Enable lookup values"), this), "cbLook");
    layout->addWidget(cbLook);
    pLook = Named(new QFrame(this), "pLook");
    auto *look = new QVBoxLayout(pLook);
    look->setContentsMargins(0, 0, 0, 0);
    pLookHeader = Named(new QLabel(QStringLiteral("  Lookup values"), pLook), "pLookHeader");
    look->addWidget(pLookHeader);
    GLook = languageGrid(pLook, "GLook", QStringLiteral("Key Value"));
    look->addWidget(GLook);
    layout->addWidget(pLook, 1);

    pLink = Named(new QFrame(this), "pLink");
    auto *link = new QVBoxLayout(pLink);
    link->setContentsMargins(0, 0, 0, 0);
    link->addWidget(new QLabel(QStringLiteral(" Links"), pLink));
    GLink = languageGrid(pLink, "GLink", QStringLiteral("Property"));
    link->addWidget(GLink);
    layout->addWidget(pLink, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bOK = Named(new QPushButton(QStringLiteral("OK"), this), "bOK");
    bOK->setDefault(true);
    bCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "bCancel");
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);

    connect(GFields, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Fires for a move to another column as well, and SelectField then posts and refills the
        // same field.
        if (!loading_)
            SelectField(row);
    });
    // Switching the box shows or hides the panel and leaves the lookup rows alone.
    connect(cbLook, &QCheckBox::toggled, pLook, &QWidget::setVisible);
    connect(GLook, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *) {
        if (!loading_)
            takeLookups();
    });
    connect(bOK, &QPushButton::clicked, this, &TfCustomEdit::Accept);
    connect(bCancel, &QPushButton::clicked, this, [this] { closeWith(2); });
}

TfCustomEdit::~TfCustomEdit() = default;

// Has to come before Load and the other methods that use the model, as they don't test for it. A
// null editor gives a model without an access object.
void TfCustomEdit::SetSource(TTableStructEngine *editor)
{
    editor_ = editor;
    model_ = std::make_unique<TCustomDataModel>(editor, editor ? editor->Access() : nullptr);
}

void TfCustomEdit::fillGrid(QTableWidget *grid, const QList<TCustomTextRow> &rows, bool withKey)
{
    using namespace structdialogs_cpp;
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // With a key the first column is KEY and can be edited; without one it is the fixed field
        // name.
        QTableWidgetItem *first = item(withKey ? rows[r].KEY : rows[r].FIELD_NAME, withKey);
        if (!withKey) {
            first->setBackground(palette().midlight());
            first->setForeground(Qt::blue);
        }
        grid->setItem(r, 0, first);
        for (int l = 0; l < 4; ++l)
            grid->setItem(r, l + 1, item(rows[r].VAL.value(l)));
    }
}

void TfCustomEdit::takeGrid(QTableWidget *grid, QList<TCustomTextRow> &rows, bool withKey)
{
    using namespace structdialogs_cpp;
    // Rows are matched by position, so the grid must keep the order fillGrid gave it. The shorter
    // of the two sets the end.
    for (int r = 0; r < rows.size() && r < grid->rowCount(); ++r) {
        if (withKey)
            rows[r].KEY = cellText(grid, r, 0);
        for (int l = 0; l < 4; ++l)
            rows[r].VAL[l] = cellText(grid, r, l + 1);
    }
}

void TfCustomEdit::Load()
{
    {
        loading_ = true;
        // Drops the flag at the end of this block, also when the model's Load throws; otherwise
        // the handlers would stay off.
        const auto loaded = OnScopeExit([this] { loading_ = false; });
        model_->Load();
        fillGrid(GTable, model_->TableRows, false);
        cbStatHidden->setChecked(model_->StatHidden);
        fillGrid(GFields, model_->FieldRows, false);
        fillGrid(GLink, model_->LinkRows, false);
        pLink->setVisible(!model_->LinkRows.isEmpty());
    }
    // With no field current, SelectField skips posting, so what the lookup grid still holds from
    // before does not get into the newly loaded model.
    field_ = -1;
    SelectField(model_->FieldRows.isEmpty() ? -1 : 0);
}

// The lookup grid shows the field's rows and one empty row for a new key.
void TfCustomEdit::SelectField(int row)
{
    // Posts the rows of the field being left, so it has to run before field_ changes.
    takeLookups();
    field_ = row;
    QList<TCustomTextRow> rows;
    // For row -1 the list stays empty: the grid gets its one blank row, the panel is hidden and
    // the box disabled.
    if (row >= 0 && row < model_->FieldRows.size()) {
        const QString name = model_->FieldRows[row].FIELD_NAME;
        rows = model_->LookupRowsOf(name);
        pLookHeader->setText(QStringLiteral("%1 - [Lookup values]").arg(name));
    }
    loading_ = true;
    fillGrid(GLook, rows, true);
    structdialogs_cpp::appendEmptyRow(GLook);
    loading_ = false;
    const bool has = !rows.isEmpty();
    cbLook->setChecked(has);
    // Set directly as well, since the box signals just a change of its state and may already have
    // had this one.
    pLook->setVisible(has);
    cbLook->setEnabled(row >= 0 && model_->LookupSwitchEnabled(row));
}

// Posts the lookup grid's rows into the model: a refused row is shown and
// stays in the grid as typed.
void TfCustomEdit::takeLookups()
{
    using namespace structdialogs_cpp;
    if (field_ < 0 || field_ >= model_->FieldRows.size())
        return;
    const QString name = model_->FieldRows[field_].FIELD_NAME;
    // Maps grid rows to places in LookRows, which holds the rows of all fields. If its fields are
    // A, B, A and A is current, at is {0, 2}: grid row 1 updates entry 2, and grid row 2 is new
    // and posted with -1. This relies on LookupRowsOf keeping the same order.
    QList<int> at;
    for (int i = 0; i < model_->LookRows.size(); ++i)
        if (model_->LookRows[i].FIELD_NAME == name)
            at << i;
    for (int r = 0; r < GLook->rowCount(); ++r) {
        TCustomTextRow row;
        row.KEY = cellText(GLook, r, 0);
        for (int l = 0; l < 4; ++l)
            row.VAL[l] = cellText(GLook, r, l + 1);
        const bool isNew = r >= at.size();
        // The blank row at the end is not posted; an existing row emptied by the user still is.
        if (isNew && row.KEY.isEmpty() && row.VAL.join(QString()).isEmpty())
            continue;
        try {
            model_->PostLookupRow(field_, row, isNew ? -1 : at[r]);
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
            // Rows below the refused one wait; the next call starts again from the first row.
            return;
        }
        if (isNew) {
            // The new row is taken to be the last in LookRows, so posting the grid again updates
            // it instead of adding it twice.
            at << int(model_->LookRows.size()) - 1;
            // The blank row's items fire itemChanged, which would call this method again from
            // inside its own loop. The loop does reach the added row, finds it blank and ends.
            loading_ = true;
            structdialogs_cpp::appendEmptyRow(GLook);
            loading_ = false;
        }
    }
    cbLook->setEnabled(model_->LookupSwitchEnabled(field_));
}

void TfCustomEdit::Accept()
{
    // The other three grids have no change handler, so their cells are read here in one go before
    // the model applies everything.
    takeLookups();
    takeGrid(GTable, model_->TableRows, false);
    takeGrid(GFields, model_->FieldRows, false);
    takeGrid(GLink, model_->LinkRows, false);
    model_->StatHidden = cbStatHidden->isChecked();
    try {
        model_->Apply();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        // The dialog stays open when the changes can't be applied.
        return;
    }
    closeWith(1);
}

// Shares the width left by the first column among the others. With 5 columns, a viewport of 700
// and a first column of 160, 700 - 165 = 535 remains and each gets 535 / 4 = 133; none goes below
// 20.
void TfCustomEdit::sizeColumns(QTableWidget *grid)
{
    const int columns = grid->columnCount();
    int width = grid->viewport()->width();
    // A grid with fewer than two rows keeps room for a scroll bar that may appear as rows are
    // added.
    if (grid->rowCount() < 2)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    width -= grid->columnWidth(0) + columns;
    const int each = std::max(20, width / (columns - 1));
    for (int c = 1; c < columns; ++c)
        grid->setColumnWidth(c, each);
}

void TfCustomEdit::sizeAllColumns()
{
    for (QTableWidget *g : {GTable, GFields, GLook, GLink})
        sizeColumns(g);
}

void TfCustomEdit::resizeEvent(QResizeEvent *event)
{
    TStructDialogForm::resizeEvent(event);
    sizeAllColumns();
}

// The grids have their widths only once the window is laid out.
void TfCustomEdit::showEvent(QShowEvent *event)
{
    TStructDialogForm::showEvent(event);
    if (layout())
        layout()->activate();
    sizeAllColumns();
}

// ------------------------------------------------------------ entry points

bool AddNewLink(TTableStructEngine *editor, const QString &caption, const QStringList &tables, bool offerJoin)
{
    // The form is freed when the function returns, after ShowModal has read its result.
    std::unique_ptr<TfNewLink> dlg(CreateForm<TfNewLink>());
    dlg->setWindowTitle(caption + QStringLiteral(" - [create link]"));
    QStringList sorted = tables;
    sorted.sort(Qt::CaseInsensitive);
    dlg->fTList->addItems(sorted);
    // Adding items makes the first one current; -1 leaves the master open for the user to choose.
    dlg->fTList->setCurrentIndex(-1);
    dlg->SetEditor(editor);
    // Comes after SetEditor, which creates the model and the list of kinds this call selects from.
    dlg->SetKind(offerJoin ? 3 : 0);
    return dlg->ShowModal();
}

bool EditCustomData(TTableStructEngine *editor)
{
    std::unique_ptr<TfCustomEdit> dlg(CreateForm<TfCustomEdit>());
    dlg->SetSource(editor);
    // Reads the table's name from the editor, so here it must not be null.
    dlg->setWindowTitle(QStringLiteral("Custom data - ") + editor->TableRow.TABLE_NAME);
    dlg->Load();
    // True means that the model applied the changes without an Exception.
    return dlg->ShowModal();
}

void InstallStructDialogs()
{
    RegisterFormClass<TfNewLink>();
    RegisterFormClass<TfCustomEdit>();
}
