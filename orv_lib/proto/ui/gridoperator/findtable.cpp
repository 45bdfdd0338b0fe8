// The table picker.
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/ui/tablepicker.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace findtable_cpp {

// Each name doubles as the FieldID of its grid column, so a column and its filter panel are still
// matched after the columns have been moved.
const QString fnID = QStringLiteral("ID");
const QString fnNAME = QStringLiteral("NAME");
const QString fnTITLE = QStringLiteral("TITLE");
const QString fnCOMMENT = QStringLiteral("COMMENT");

// Guards the key routing from the filter edits to the grid.
bool &keyRouting()
{
    // One flag for all pickers, set only while routeKey is passing a key on to the grid.
    static bool flag = false;
    return flag;
}

QPointer<TFindTableDlg> &sharedPicker()
{
    // A weak pointer: it turns null when the picker is deleted, for instance together with its
    // parent window, and it does not delete the picker at program exit. FreeShared does that.
    static QPointer<TFindTableDlg> p;
    return p;
}

// A filter panel: the operator combo and the edit side by side, placed by
// AlignFilterPanels (no layout).
QFrame *filterPanel(QWidget *parent, const char *name, QComboBox *&op, QLineEdit *&edit, const char *opName,
                    const char *editName)
{
    // The combo and the edit are handed back through the reference parameters; the frame owns
    // both. The one-pixel right margin separates neighbouring panels.
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    auto *l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 1, 0);
    l->setSpacing(1);
    op = new QComboBox(p);
    op->setObjectName(QLatin1String(opName));
    edit = new QLineEdit(p);
    edit->setObjectName(QLatin1String(editName));
    l->addWidget(op);
    l->addWidget(edit, 1);
    return p;
}

// Restores a data set's controls on every way out.
struct ControlsGuard {
    explicit ControlsGuard(TDataSet *d) : ds(d)
    {
        if (ds)
            ds->DisableControls();
    }
    ~ControlsGuard()
    {
        if (ds)
            ds->EnableControls();
    }
    // Not owned; the data set has to outlive the guard.
    TDataSet *ds;
};

} // namespace findtable_cpp

// Tests one value against one filter box. An empty filter accepts everything, and so does an
// operator outside the known ones, such as the -1 of a combo without a selection.
bool TextMatchesOperator(int Operator, const QString &Value, const QString &Filter)
{
    if (Filter.isEmpty())
        return true;
    // Both texts are raised to upper case by the default locale, so case does not count: "ord"
    // matches the start of "Orders" at position 0, whereas in "Reorder" it is found at 2 and
    // counts only as contained.
    const QLocale loc;
    const QString v = loc.toUpper(Value);
    const QString f = loc.toUpper(Filter);
    switch (Operator) {
    case foStartsWith:
        return v.indexOf(f) == 0;
    case foContains:
        return v.contains(f);
    case foEndsWith: {
        const qsizetype at = v.indexOf(f);
        return at >= 0 && at == v.size() - f.size();
    }
    default:
        return true;
    }
}

TFindTableDlg::TFindTableDlg(QWidget *parent) : QDialog(parent)
{
    using namespace findtable_cpp;
    setObjectName(QStringLiteral("FindTableDlg"));
    setWindowTitle(QStringLiteral("Поиск таблицы"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Начинается"), QStringLiteral("2=Содержит"),
                               QStringLiteral("3=Заканчивается"), QStringLiteral("4=Поиск таблицы"),
                               QStringLiteral("5=Поиск поля в таблице %s"), QStringLiteral("6=Имя поля")});
    // Needed before CreateItemsDataSet below, which attaches the new data set to it.
    DataSource1 = new TDataSource(this);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    pName = filterPanel(Panel1, "pName", fNameOP, fName, "fNameOP", "fName");
    pTitle = filterPanel(Panel1, "pTitle", fTitleOP, fTitle, "fTitleOP", "fTitle");
    pComment = filterPanel(Panel1, "pComment", fCommentOP, fComment, "fCommentOP", "fComment");
    // Stays hidden until AddCommentColumn adds the column it belongs to.
    pComment->hide();
    // The panels lie in no layout, so the strip needs a fixed height. The 4 extra pixels are the 2
    // above and 2 below that AlignFilterPanels leaves: a hint of 22 gives a strip of 26 and panels
    // 22 high.
    Panel1->setFixedHeight(pName->sizeHint().height() + 4);
    main->addWidget(Panel1);

    G = new TPowerDBGrid(this);
    G->setObjectName(QStringLiteral("G"));
    G->SetOptions(GridOpts(dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs));
    G->SetReadOnly(true);
    // The grid takes focus only by a click, so Tab stays among the filter boxes and buttons;
    // routeKey lets the user move through the rows from there.
    G->setFocusPolicy(Qt::ClickFocus);
    G->setTabKeyNavigation(false);
    G->SetResizeType(rtLastColumn);
    auto addColumn = [this](const QString &field, const QString &title, int width) {
        TColumn *c = G->Columns()->Add();
        c->SetFieldName(field);
        c->SetFieldID(field);
        c->Title()->SetCaption(title);
        c->SetWidth(width);
    };
    addColumn(fnNAME, QStringLiteral("Имя таблицы"), 266);
    addColumn(fnTITLE, QStringLiteral("Внешнее название"), 257);
    G->OnDblClick = [this](TCustomPowerDBGrid *) { Accept(); };
    G->OnColumnMoved = [this](TCustomPowerDBGrid *, int, int) { AlignFilterPanels(); };
    G->OnColWidthChange = [this](TCustomPowerDBGrid *) {
        // Widths changed before the window is visible need no pass here, since showEvent aligns
        // the panels anyway.
        if (isVisible())
            AlignFilterPanels();
    };
    main->addWidget(G, 1);

    pBottom = new QFrame(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    auto *bl = new QHBoxLayout(pBottom);
    bl->addStretch(1);
    bOk = new QPushButton(QStringLiteral("Применить"), pBottom);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), pBottom);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bl->addWidget(bOk);
    bl->addWidget(bCancel);
    main->addWidget(pBottom);
    connect(bOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Called from the constructor, this reaches the version of this class even for a derived
    // picker; a derived class that wants other fields must call its own version again in its
    // constructor.
    CreateItemsDataSet();
    for (QComboBox *op : {fNameOP, fTitleOP, fCommentOP}) {
        op->addItems({LC1->GetConst(1), LC1->GetConst(2), LC1->GetConst(3)});
        // The combos are filled and set before their signals are connected, so building them
        // starts no refiltering. The index is passed to TextMatchesOperator as the operator, so
        // the order of the items must agree with the fo constants.
        op->setCurrentIndex(0);
        connect(op, &QComboBox::activated, this, [this] { fNameChange(); });
        connect(op, &QComboBox::currentIndexChanged, this, [this] { fNameChange(); });
        op->installEventFilter(this);
    }
    for (QLineEdit *e : {fName, fTitle, fComment}) {
        connect(e, &QLineEdit::textChanged, this, [this] { fNameChange(); });
        e->installEventFilter(this);
    }
    LocateField.clear();
    LocateValue.clear();
    resize(560, 420);
    AlignFilterPanels();
}

TFindTableDlg::~TFindTableDlg()
{
    // Unhooks grid, source and data set from one another before the child objects are deleted, so
    // none of them reaches for one that is already gone.
    G->SetDataSource(nullptr);
    DataSource1->SetDataSet(nullptr);
}

void TFindTableDlg::CreateItemsDataSet()
{
    using namespace findtable_cpp;
    T = new TOrvClientDataSet(this);
    T->setObjectName(QStringLiteral("T"));
    T->FieldDefs().Add(fnID, ftInteger);
    T->FieldDefs().Add(fnNAME, ftString, 150);
    T->FieldDefs().Add(fnTITLE, ftString, 150);
    T->FieldDefs().Add(fnCOMMENT, ftString, 255);
    T->CreateDataSet();
    T->SetLogChanges(false);
    T->AddIndex(QStringLiteral("idxNAME"), fnNAME, 0);
    T->AddIndex(QStringLiteral("idxTITLE"), fnTITLE, 0);
    // Rows appear in name order, not in the order they were added.
    T->SetIndexFieldNames(fnNAME);
    // The filter goes through the virtual MatchesFilter, so a derived picker can test other
    // fields. It reads the boxes afresh for each record, which is why a changed box needs a
    // Refilter.
    T->SetOnFilterRecord([this](TDataSet *, bool &accept) { accept = MatchesFilter(); });
    T->SetFiltered(true);
    DataSource1->SetDataSet(T);
}

QString TFindTableDlg::TNAME() const { return T->FieldByName(findtable_cpp::fnNAME)->AsString(); }
QString TFindTableDlg::TTITLE() const { return T->FieldByName(findtable_cpp::fnTITLE)->AsString(); }
int TFindTableDlg::TID() const { return T->FieldByName(findtable_cpp::fnID)->AsInteger(); }

// The three boxes are combined with "and", and an empty box accepts any value. The comment box
// stays empty while its panel is hidden, so it then excludes nothing.
bool TFindTableDlg::MatchesFilter()
{
    using namespace findtable_cpp;
    return TextMatchesOperator(fNameOP->currentIndex(), T->FieldByName(fnNAME)->AsString(), fName->text()) &&
           TextMatchesOperator(fTitleOP->currentIndex(), T->FieldByName(fnTITLE)->AsString(), fTitle->text()) &&
           TextMatchesOperator(fCommentOP->currentIndex(), T->FieldByName(fnCOMMENT)->AsString(),
                               fComment->text());
}

void TFindTableDlg::fNameChange() { Refilter(); }

void TFindTableDlg::Refilter()
{
    // An unfiltered set is left alone, so this cannot switch the filter on while ClearItems has it
    // off.
    if (!T || !T->Filtered())
        return;
    findtable_cpp::ControlsGuard guard(T);
    // Switching the filter off and on makes the set test its records again; the guard keeps the
    // grid from showing the unfiltered state in between.
    T->SetFiltered(false);
    T->SetFiltered(true);
}

void TFindTableDlg::Accept() { done(QDialog::Accepted); }

// Places each filter panel over its grid column, walking the columns in their present order. It
// has to run again whenever columns are moved, resized or added.
void TFindTableDlg::AlignFilterPanels()
{
    int left = 0;
    // The grid's frame and its row header, if visible, push the first column to the right. With a
    // frame of 1, no row header and widths of 266 and 257, the panels start at 1 and 267.
    const int base = G->frameWidth() + (G->verticalHeader()->isVisible() ? G->verticalHeader()->width() : 0);
    for (int i = 0; i < G->Columns()->Count(); ++i) {
        TColumn *c = G->Columns()->Items(i);
        QFrame *panel = nullptr;
        const QString id = c->FieldID();
        if (id == findtable_cpp::fnNAME)
            panel = pName;
        else if (id == findtable_cpp::fnTITLE)
            panel = pTitle;
        else if (id == findtable_cpp::fnCOMMENT)
            panel = pComment;
        if (!panel)
            continue;
        // A column's section is its width and its grid line.
        const int w = G->horizontalHeader()->sectionSize(i) > 0 ? G->horizontalHeader()->sectionSize(i) : c->Width();
        panel->setGeometry(base + left, 2, w, Panel1->height() - 4);
        left += w;
    }
}

void TFindTableDlg::addRow(int Id, const QString &Name, const QString &Title, const QString &Comment)
{
    T->AppendRecord({Id, Name, Title, Comment});
}

// Brings the picker back to an empty list for the next filling. The grid is detached meanwhile and
// ShowAndAccept attaches it again. The texts are cleared, while the chosen operators are kept.
void TFindTableDlg::ClearItems()
{
    G->SetDataSource(nullptr);
    // The filter must be off before the emptiness test: rows hidden by an old filter text would
    // otherwise make the set look empty and stay in it.
    T->SetFiltered(false);
    if (!T->IsEmpty())
        T->EmptyDataSet();
    for (QLineEdit *e : {fName, fTitle, fComment}) {
        // Blocked signals keep the clearing from starting a refilter for each box.
        const QSignalBlocker b(e);
        e->clear();
    }
    T->SetFiltered(true);
}

// Both field and value must be set for a starting row to be searched; otherwise the cursor stays
// on the first row, where ShowAndAccept has put it.
void TFindTableDlg::LocateInitialItem()
{
    if (!LocateField.isEmpty() && !LocateValue.isEmpty())
        T->Locate(LocateField, LocateValue, 0);
}

void TFindTableDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Covers a window shown without ShowAndAccept after ClearItems had detached the grid.
    if (G->DataSource() != DataSource1)
        G->SetDataSource(DataSource1);
    AlignFilterPanels();
    // Typing filters the names at once, while the arrow keys still move through the rows.
    fName->setFocus();
}

// The common end of the Execute methods: sets the starting row, attaches the grid and runs the
// dialog modally. OK counts only if the filter leaves a row, so after true the caller can read
// TNAME, TTITLE and TID from the current record.
bool TFindTableDlg::ShowAndAccept()
{
    T->First();
    LocateInitialItem();
    G->SetDataSource(DataSource1);
    const bool ok = exec() == QDialog::Accepted;
    return ok && !T->IsEmpty();
}

// Without an Access the window still opens, but with no rows, and the result is false.
bool TFindTableDlg::ExecuteForDatabase(TDBAccess *Access)
{
    ClearItems();
    FillFromDatabase(Access);
    return ShowAndAccept();
}

void TFindTableDlg::FillFromDatabase(TDBAccess *Access)
{
    if (!Access || !Access->TablePropsList)
        return;
    findtable_cpp::ControlsGuard guard(T);
    const TTablePropsList *list = Access->TablePropsList;
    for (int i = 0; i < list->Count(); ++i) {
        const TTableProps *t = Access->FindTableProps(list->Get(i));
        if (!t || t->IsStatHidden())
            continue;
        // The ID is the position in the table list, not a running count: with the second of three
        // tables hidden, the rows get 0 and 2.
        addRow(i, t->TableName, t->GetLabel());
    }
}

bool TFindTableDlg::ExecuteForFields(TDBAccess *Access, const QString &TableName)
{
    ClearItems();
    setWindowTitle(LC1->FormatConst(5, TableName));
    // The grid is the one used for tables, so its name column is relabelled for fields.
    if (TColumn *c = G->Columns()->FindColumnByFieldID(findtable_cpp::fnNAME))
        c->Title()->SetCaption(LC1->GetConst(6));
    if (const TTableProps *t = Access ? Access->FindTableProps(TableName) : nullptr) {
        findtable_cpp::ControlsGuard guard(T);
        for (int i = 0; i < t->GetFieldCount(); ++i) {
            const QString name = t->Fields->Get(i);
            const TFieldProps *f = t->FieldByName(name);
            // A field without properties is still listed, with its name standing in for the label.
            addRow(i, name, f ? f->GetLabel() : name);
        }
    }
    return ShowAndAccept();
}

bool TFindTableDlg::ExecuteForList(const QStringList *Lines)
{
    if (!Lines)
        return false;
    ClearItems();
    {
        // The inner block ends the guard before the dialog opens, so the controls of T are on
        // again when the grid is shown.
        findtable_cpp::ControlsGuard guard(T);
        int id = 0;
        for (const QString &line : *Lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // A line splits at its first "=" only: "A=x=y" becomes name "A" and title "x=y", and
            // "A" alone gets an empty title. IDs count the lines from 0.
            addRow(id++, eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
        }
    }
    return ShowAndAccept();
}

void TFindTableDlg::ExecuteForTree(QTreeWidget *Tree)
{
    if (!Tree)
        return;
    ClearItems();
    const auto nameOf = [](QTreeWidgetItem *it) { return it->text(0); };
    // The label is the data stored under UserRole + 1 of column 0 if there is any, else the text
    // of column 1.
    const auto labelOf = [](QTreeWidgetItem *it) {
        const QVariant v = it->data(0, Qt::UserRole + 1);
        return v.isValid() ? v.toString() : it->text(1);
    };
    // The nodes are listed once and used twice, to fill the rows and, after the dialog, to find
    // the chosen one.
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        nodes << *it;
    {
        findtable_cpp::ControlsGuard guard(T);
        for (int i = 0; i < nodes.size(); ++i)
            addRow(i, nameOf(nodes[i]), labelOf(nodes[i]));
    }
    if (!ShowAndAccept())
        return;
    const QString chosen = TNAME();
    // The choice is traced back by its name, and the search stops at the first node that carries
    // it. On cancel the tree keeps its current item.
    for (QTreeWidgetItem *n : nodes)
        if (nameOf(n) == chosen) {
            Tree->setCurrentItem(n);
            break;
        }
}

bool TFindTableDlg::FillFromDataSet(TDataSet *DataSet, const QString &IdField, const QString &NameField,
                                    const QString &TitleField, const QString &CommentField)
{
    // A missing or empty source gives false without opening the window.
    if (!DataSet || DataSet->IsEmpty())
        return false;
    ClearItems();
    // This guard lasts until the method returns, so the controls of the source stay off during the
    // dialog too, while the guard for T covers only the filling.
    findtable_cpp::ControlsGuard sourceGuard(DataSet);
    const TBookmark mark = DataSet->GetBookmark();
    {
        findtable_cpp::ControlsGuard guard(T);
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
            addRow(DataSet->FieldByName(IdField)->AsInteger(), DataSet->FieldByName(NameField)->AsString(),
                   DataSet->FieldByName(TitleField)->AsString(),
                   CommentField.isEmpty() ? QString() : DataSet->FieldByName(CommentField)->AsString());
    }
    // The scan has left the source at its end. Going back to the bookmark before the dialog means
    // that a cancel leaves the source on its former record; only an accepted choice moves it, by
    // ID.
    DataSet->GotoBookmark(mark);
    if (!CommentField.isEmpty())
        AddCommentColumn(DataSet->FieldByName(CommentField)->DisplayLabel());
    if (!ShowAndAccept())
        return false;
    DataSet->Locate(IdField, TID(), 0);
    return true;
}

void TFindTableDlg::AddCommentColumn(const QString &Title)
{
    using namespace findtable_cpp;
    // A picker that already has the column keeps it unchanged, so repeated calls do not widen the
    // window further.
    if (G->Columns()->FindColumnByFieldID(fnCOMMENT))
        return;
    G->SetResizeType(rtNormal);
    TColumn *title = G->Columns()->FindColumnByFieldID(fnTITLE);
    TColumn *c = G->Columns()->Add();
    c->SetFieldName(fnCOMMENT);
    c->SetFieldID(fnCOMMENT);
    c->Title()->SetCaption(Title);
    // The new column is as wide as the title column, and the window grows by the same amount: with
    // a title of 257, a window of 560 becomes 817. It is centred again below because of that
    // growth.
    c->SetWidth(title ? title->Width() : 200);
    resize(width() + c->Width(), height());
    G->SetResizeType(rtLastColumn);
    pComment->show();
    CenterControlOnWorkArea(this);
    AlignFilterPanels();
}

// Adjusts the look before the dialog runs. An empty caption keeps the present one, and a
// percentage outside 1 to 100, such as 0, leaves the name column as it is.
void TFindTableDlg::SetupView(const QString &Caption, bool HideTitles, int NameWidthPercent)
{
    if (!Caption.isEmpty())
        setWindowTitle(Caption);
    if (HideTitles)
        G->SetOptions(G->Options() & ~GridOpt(dgTitles));
    if (NameWidthPercent >= 1 && NameWidthPercent <= 100)
        if (TColumn *c = G->Columns()->FindColumnByFieldID(findtable_cpp::fnNAME)) {
            // The grid's width as the form will show it.
            if (layout() && !isVisible()) {
                // Before the first show the layout has not run and the grid has no real width, so
                // it is laid out here to the size of the window.
                layout()->setGeometry(rect());
                layout()->activate();
            }
            // A hidden grid has not placed its viewport yet.
            const int client = G->isVisible()
                                   ? G->viewport()->width()
                                   : G->width() - 2 * G->frameWidth() - G->verticalScrollBar()->sizeHint().width();
            // The percentage is taken of the client width less 25: 50 percent of a client width of
            // 525 gives 250.
            c->SetWidth(int(double(NameWidthPercent) * (client - 25) / 100));
        }
}

// Lets the rows be moved through while the focus is elsewhere in the dialog. True means the key
// has been used up. A focused grid handles its own keys.
bool TFindTableDlg::routeKey(QKeyEvent *e)
{
    bool &routing = findtable_cpp::keyRouting();
    if (routing || G->hasFocus())
        return false;
    const int key = e->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) {
        // If the grid ignores the key, Qt passes it on to the parent, which is this dialog, and
        // keyPressEvent would route it to the grid again. The flag ends that loop.
        routing = true;
        // Dropping the keypad flag lets the grid see the arrows of the number pad as ordinary
        // ones; other modifiers are kept.
        QKeyEvent copy(QEvent::KeyPress, key, e->modifiers() & ~Qt::KeypadModifier);
        QCoreApplication::sendEvent(G, &copy);
        routing = false;
        return true;
    }
    // Only with Ctrl do Home and End jump to the first or last row. Without it they stay with the
    // edit, where they move the text cursor.
    if ((e->modifiers() & Qt::ControlModifier) && (key == Qt::Key_End || key == Qt::Key_Home)) {
        if (key == Qt::Key_End)
            T->Last();
        else
            T->First();
        return true;
    }
    return false;
}

bool TFindTableDlg::eventFilter(QObject *o, QEvent *e)
{
    // Runs for the filter edits and operator combos, ahead of the widget itself, so Up and Down in
    // a combo move the grid row and do not change the operator.
    if (e->type() == QEvent::KeyPress && routeKey(static_cast<QKeyEvent *>(e)))
        return true;
    return QDialog::eventFilter(o, e);
}

void TFindTableDlg::keyPressEvent(QKeyEvent *e)
{
    // Catches keys that the focused child did not take. Keys that routeKey leaves go to QDialog,
    // which handles Enter and Escape.
    if (!routeKey(e))
        QDialog::keyPressEvent(e);
}

// Null until SelectTable has first been called, and again after the picker has been deleted.
TFindTableDlg *TFindTableDlg::Shared() { return findtable_cpp::sharedPicker(); }

// Harmless when there is no picker, as deleting null does nothing. The weak pointer clears itself,
// so a later SelectTable builds a new one.
void TFindTableDlg::FreeShared() { delete findtable_cpp::sharedPicker().data(); }

bool TFindTableDlg::SelectTable(TDBAccess *Access, QString &TableName)
{
    QPointer<TFindTableDlg> &p = findtable_cpp::sharedPicker();
    // The picker is kept between calls but belongs to the window active when it was made. If that
    // window is destroyed, the picker goes with it and the next call makes another.
    if (!p)
        p = new TFindTableDlg(QApplication::activeWindow());
    if (!p->ExecuteForDatabase(Access))
        return false;
    // Written only on success, so a cancel leaves the caller's name as it was.
    TableName = p->TNAME();
    return true;
}

bool TFindTableDlg::SelectTableRecord(TDBAccess *Access, QString &TableName, QString &Key)
{
    // A name passed in skips the table choice. One chosen here is already in TableName even if the
    // choice of a record then fails and the result is false.
    if (TableName.isEmpty() && !SelectTable(Access, TableName))
        return false;
    TDBLookup lookup;
    lookup.SetAccess(Access);
    lookup.SetStyle(lsSingleSelect);
    lookup.SetSearchTable(TableName);
    // The lookup is never shown; its own button is clicked to start the selection, and the key is
    // read once the click has returned.
    if (lookup.bRun)
        lookup.bRun->click();
    const qint64 key = lookup.GetKeyValue();
    // Zero or a negative key counts as no record chosen, and Key is then left untouched.
    if (key <= 0)
        return false;
    Key = QString::number(key);
    return true;
}

bool TFindTools::SelectFromList(const QStringList &Lines, QString &Name, const QString &Caption, bool HideTitles,
                                int NameWidthPercent, QWidget *Parent)
{
    TFindTableDlg dlg(Parent);
    // The view is set up before the dialog is shown, the case for which SetupView lays the window
    // out itself.
    dlg.SetupView(Caption, HideTitles, NameWidthPercent);
    if (!dlg.ExecuteForList(&Lines))
        return false;
    Name = dlg.TNAME();
    return true;
}

int ChooseUserFromList()
{
    QString table = GetUserTableName();
    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    QString key;
    // The table name is known not to be empty here, so SelectTableRecord goes straight to choosing
    // the record. 0 stands for no user: no table name, no access or no choice.
    if (table.isEmpty() || !access || !TFindTableDlg::SelectTableRecord(access, table, key))
        return 0;
    return key.toInt();
}

void InstallTablePicker()
{
    // The picker installed here uses the default view: an empty caption keeps the dialog's own
    // title, column titles stay, and 0 keeps the name width.
    SetTableListPicker([](const QStringList &Lines, QString &Name, QWidget *Parent) {
        return TFindTools::SelectFromList(Lines, Name, QString(), false, 0, Parent);
    });
}

void FreeTablePicker()
{
    // The hook is withdrawn first, then the shared picker is deleted. As that is a widget, this
    // must run while QApplication still exists.
    SetTableListPicker(nullptr);
    TFindTableDlg::FreeShared();
}
