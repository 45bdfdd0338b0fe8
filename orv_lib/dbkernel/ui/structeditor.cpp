#include "orv_lib/dbkernel/ui/structeditor.h"
#include "orv_lib/dbkernel/schema/tablestruct.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/ui/named.h"
#include "orv_lib/dbkernel/ui/structdialogs.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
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

// The state image of a change mark (or of a column that belongs to a link).
QPixmap markImage(QChar letter, const QColor &color)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker(140));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    painter.setPen(Qt::white);
    QFont f = painter.font();
    f.setPixelSize(10);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString(letter));
    return p;
}

const QPixmap &image(int which)
{
    static const QPixmap created = markImage(QLatin1Char('+'), QColor(0x2e, 0x8b, 0x57));
    static const QPixmap altered = markImage(QLatin1Char('*'), QColor(0x1e, 0x6f, 0xc8));
    static const QPixmap dropped = markImage(QLatin1Char('x'), QColor(0xc0, 0x39, 0x2b));
    static const QPixmap linked = markImage(QLatin1Char('L'), QColor(0x8e, 0x44, 0xad));
    switch (which) {
    case 9:
        return created;
    case 4:
        return altered;
    case 5:
        return dropped;
    default:
        return linked;
    }
}

// The grids' editors: pick lists for DT, ACT and KIND_LIB (DT accepts any
// typed text, which the window completes or refuses).
class TPickDelegate : public QStyledItemDelegate
{
public:
    explicit TPickDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
    QStringList Items;
    bool Editable = false;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(parent);
        c->addItems(Items);
        c->setEditable(Editable);
        c->setMaxVisibleItems(15);
        if (Editable)
            c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        const int at = c->findText(text);
        if (at >= 0)
            c->setCurrentIndex(at);
        else if (Editable)
            c->setEditText(text);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

QToolButton *toolButton(QToolBar *bar, const char *name, const QString &hint)
{
    auto *b = Named(new QToolButton(bar), name);
    b->setText(hint.trimmed());
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

QTableView *grid(QWidget *parent, const char *name, TStructGridModel *model)
{
    auto *g = Named(new QTableView(parent), name);
    g->setModel(model);
    model->View = g;
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setColumnWidth(0, 26);
    return g;
}

bool isStringType(int t) { return t == dtString || t == dtLangString; }

} // namespace structeditor_cpp

// =================================================================== engine

TStructEditEngine::TStructEditEngine(TTableStrEditDlg *dlg) : TTableStructEngine(dlg), dlg_(dlg) {}

QString TStructEditEngine::GetCaptionPrefix() const { return dlg_->GetCaptionPrefix(); }
bool TStructEditEngine::ValidateStructure(bool raiseErrors) { return dlg_->ValidateStructure(raiseErrors); }
void TStructEditEngine::DoStructureAssigned() { dlg_->DoStructureAssigned(); }
bool TStructEditEngine::WindowShown() const { return dlg_->isVisible(); }
void TStructEditEngine::ShowProblem(TStructPage page, int row, const QString &cell)
{
    dlg_->showProblem(page, row, cell);
}

void TStructEditEngine::BindAndLoad(const QString &name)
{
    TableRow.TABLE_NAME = name;
    bindTableQueries(name);
    loadAll();
}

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
    loadLinks();
}

// ============================================================== grid model

TStructGridModel::TStructGridModel(TTableStrEditDlg *dlg, TKind kind, QObject *parent)
    : QAbstractTableModel(parent), dlg_(dlg), kind_(kind)
{
    switch (kind) {
    case kFields:
        Columns = {"UA", "NEW_NAME", "DT", "SIZE", "PREC", "REQUIRED", "HIDDEN"};
        Titles = {QString(), "Field name", "Data type", "Size", "Prec.", "Required", "Hidden"};
        break;
    case kIndexes:
        Columns = {"UA", "NEW_NAME", "UNIQUE", "CLASTERED"};
        Titles = {QString(), "Name", "Unique", "Clastered"};
        break;
    case kLinks:
        Columns = {"UA", "MASTER", "ACT", "REFERENCE", "KIND_LIB"};
        Titles = {" * ", "Master table", "Delete action", "Master fields", QString::fromUtf8("Тип связи")};
        break;
    }
}

// The rows are shown afresh; the grid keeps its current cell (the row
// number clamped to the rows there are).
void TStructGridModel::Refresh()
{
    const QModelIndex current = View ? View->currentIndex() : QModelIndex();
    const bool filling = dlg_->filling_;
    dlg_->filling_ = true;
    beginResetModel();
    endResetModel();
    if (View && current.isValid() && rowCount() > 0)
        View->setCurrentIndex(index(std::min(current.row(), rowCount() - 1), current.column()));
    dlg_->filling_ = filling;
}

int TStructGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const TStructEditEngine *e = dlg_->Engine;
    switch (kind_) {
    case kFields:
        return int(e->FieldRows.size());
    case kIndexes:
        return int(e->IndexRows.size());
    default:
        return int(e->LinkRows.size());
    }
}

int TStructGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(Columns.size()); }

QVariant TStructGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < Titles.size())
        return Titles[section];
    return QVariant();
}

QVariant TStructGridModel::data(const QModelIndex &index, int role) const
{
    using namespace structeditor_cpp;
    if (!index.isValid())
        return QVariant();
    const TStructEditEngine *e = dlg_->Engine;
    const QString col = Columns[index.column()];
    const bool alter = e->Action == 1;
    auto markImage = [&](TStructMark ua, bool linked) -> QVariant {
        if (linked)
            return image(12);
        if (ua == TStructMark::Drop)
            return image(5);
        if (ua == TStructMark::Alter)
            return image(4);
        if (ua == TStructMark::Create && alter)
            return image(9);
        return QVariant();
    };
    auto flagValue = [&](bool on) -> QVariant {
        if (role == Qt::CheckStateRole)
            return on ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    };
    auto dropped = [&](TStructMark ua) -> QVariant {
        if (role == Qt::ForegroundRole && ua == TStructMark::Drop)
            return QColor(Qt::gray);
        return QVariant();
    };
    if (kind_ == kFields) {
        const TStructFieldRow &r = e->FieldRows[dlg_->FieldAt(index.row())];
        if (col == QLatin1String("UA"))
            return role == Qt::DecorationRole ? markImage(r.UA, r.LINK_ID != 0) : QVariant();
        if (col == QLatin1String("REQUIRED"))
            return flagValue(r.REQUIRED);
        if (col == QLatin1String("HIDDEN"))
            return flagValue(r.HIDDEN);
        if (role == Qt::ForegroundRole)
            return dropped(r.UA);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        if (col == QLatin1String("NEW_NAME"))
            return r.NEW_NAME;
        if (col == QLatin1String("DT"))
            return r.DT;
        if (col == QLatin1String("SIZE"))
            return r.SIZE ? QVariant(r.SIZE) : QVariant(QString());
        if (col == QLatin1String("PREC"))
            return r.PREC ? QVariant(r.PREC) : QVariant(QString());
        return QVariant();
    }
    if (kind_ == kIndexes) {
        const TStructIndexRow &r = e->IndexRows[index.row()];
        if (col == QLatin1String("UA"))
            return role == Qt::DecorationRole ? markImage(r.UA, false) : QVariant();
        if (col == QLatin1String("UNIQUE"))
            return flagValue(r.UNIQUE);
        if (col == QLatin1String("CLASTERED"))
            return flagValue(r.CLASTERED);
        if (role == Qt::ForegroundRole)
            return dropped(r.UA);
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && col == QLatin1String("NEW_NAME"))
            return r.NEW_NAME;
        return QVariant();
    }
    const TStructLinkRow &r = e->LinkRows[index.row()];
    if (col == QLatin1String("UA"))
        return role == Qt::DecorationRole ? markImage(r.UA, false) : QVariant();
    if (role == Qt::ForegroundRole)
        return dropped(r.UA);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (col == QLatin1String("MASTER"))
        return r.MASTER;
    if (col == QLatin1String("ACT"))
        return r.ACT;
    if (col == QLatin1String("REFERENCE"))
        return r.REFERENCE;
    if (col == QLatin1String("KIND_LIB"))
        return r.KIND_LIB;
    return QVariant();
}

Qt::ItemFlags TStructGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!index.isValid())
        return f;
    const QString col = Columns[index.column()];
    switch (kind_) {
    case kFields:
        if (dlg_->ColumnEditable(dlg_->FieldAt(index.row()), col))
            f |= Qt::ItemIsEditable;
        break;
    case kIndexes: {
        const TStructIndexRow &r = dlg_->Engine->IndexRows[index.row()];
        if (col == QLatin1String("NEW_NAME") && !r.PK && r.UA != TStructMark::Drop)
            f |= Qt::ItemIsEditable;
        break;
    }
    case kLinks:
        if (dlg_->LinkEditable(index.row(), col))
            f |= Qt::ItemIsEditable;
        break;
    }
    return f;
}

bool TStructGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString col = Columns[index.column()];
    bool done = false;
    switch (kind_) {
    case kFields:
        done = dlg_->SetFieldText(index.row(), col, value.toString());
        break;
    case kIndexes:
        done = col == QLatin1String("NEW_NAME") && dlg_->SetIndexName(index.row(), value.toString());
        break;
    case kLinks:
        done = dlg_->SetLinkText(index.row(), col, value.toString());
        break;
    }
    return done;
}

// ================================================================== window

TTableStrEditDlg::TTableStrEditDlg(QWidget *parent) : TForm(parent), Engine(new TStructEditEngine(this))
{
    using namespace structeditor_cpp;
    setObjectName(QStringLiteral("TableStrEditDlg"));
    setWindowTitle(QStringLiteral("Edit table structure"));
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
        for (const auto &[column, width] : {std::pair{1, 190}, {2, 140}, {3, 60}, {4, 50}, {5, 70}})
            gFields->setColumnWidth(column, width);
        auto *pick = new TPickDelegate(gFields);
        pick->Items = DataTypeList();
        pick->Editable = true;
        gFields->setItemDelegateForColumn(2, pick);
        auto *bottom = new QWidget(split);
        auto *bl = new QVBoxLayout(bottom);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new QLabel(QStringLiteral("Custom"), bottom));
        fFieldCustom = Named(new QPlainTextEdit(bottom), "fFieldCustom");
        bl->addWidget(fFieldCustom);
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
    cbWordWrap->hide();
    bottom->addWidget(cbWordWrap);
    bottom->addStretch();
    bOK = Named(new QPushButton(QStringLiteral("OK"), this), "bOK");
    bOK->setDefault(true);
    CancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton");
    bottom->addWidget(bOK);
    bottom->addWidget(CancelButton);
    layout->addLayout(bottom);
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
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        ModalResult = 2;
        hide();
    });
    connect(cbWordWrap, &QCheckBox::toggled, this, [this] { cbWordWrapClick(); });
    connect(PC, &QTabWidget::currentChanged, this, [this](int page) {
        if (pageGuard_)
            return;
        const int target = page;
        pageGuard_ = true;
        PC->setCurrentIndex(lastPage_);
        pageGuard_ = false;
        ChangePage(target);
    });
    connect(fTName, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (filling_)
            return;
        if (Engine->Action == 0) {
            Engine->TableRow.TABLE_NAME = text.trimmed();
            UpdateCaption();
        }
    });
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
    connect(gFields->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (filling_)
                    return;
                if (before.isValid() && now.row() != before.row() && pendingField_ >= 0 && !postFields(false))
                    return;
                filling_ = true;
                const int at = CurrentField();
                fFieldCustom->setPlainText(at >= 0 ? Engine->FieldRows[at].CUSTOM : QString());
                filling_ = false;
                UpdateFieldButtons();
            });
    connect(gFields, &QTableView::clicked, this, [this](const QModelIndex &i) {
        const QString col = mFields->Columns[i.column()];
        if (col == QLatin1String("REQUIRED") || col == QLatin1String("HIDDEN"))
            ToggleField(i.row(), col);
    });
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
        if (r.UA == TStructMark::None)
            r.UA = TStructMark::Alter;
    });
    refreshAll();
}

TTableStrEditDlg::~TTableStrEditDlg() = default;

QStringList TTableStrEditDlg::DeleteActions()
{
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << TTableStructEngine::DeleteActionText(i);
    return out;
}

QStringList TTableStrEditDlg::DataTypeList()
{
    QStringList out;
    for (int i = 1; i < 20; ++i)
        out << QString::fromLatin1(DataTypeNames[i]);
    return out;
}

QString TTableStrEditDlg::GetCaptionPrefix() const { return Engine->TTableStructEngine::GetCaptionPrefix(); }

void TTableStrEditDlg::UpdateCaption()
{
    const QString name = Engine->TableRow.TABLE_NAME;
    setWindowTitle(name.isEmpty() ? GetCaptionPrefix()
                                  : GetCaptionPrefix() + QStringLiteral(" - [") + name + QLatin1Char(']'));
}

void TTableStrEditDlg::LoadTableStruct(TTableStruct *ts)
{
    Engine->Unattended = false;
    Engine->LoadTableStruct(ts);
    pendingField_ = pendingIndex_ = -1;
    insertingField_ = insertingIndex_ = false;
    refreshAll();
    const bool toFields = (Engine->Action == 0 && !Engine->TableRow.TABLE_NAME.isEmpty()) ||
                          (Engine->Action == 1 && !Engine->BoundTableName().isEmpty());
    pageGuard_ = true;
    PC->setCurrentIndex(toFields ? pgFieldsIx : pgTableIx);
    lastPage_ = PC->currentIndex();
    pageGuard_ = false;
    cbWordWrap->setVisible(false);
}

bool TTableStrEditDlg::ShowModal()
{
    ModalResult = 0;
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
    if (ModalResult == 0)
        ModalResult = 2;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    TForm::closeEvent(event);
}

void TTableStrEditDlg::showEvent(QShowEvent *event)
{
    UpdateCaption();
    TForm::showEvent(event);
}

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
    filling_ = true;
    const TStructTableRow &t = Engine->TableRow;
    const bool alter = Engine->Action == 1;
    fTName->setEditText(t.TABLE_NAME);
    fTName->setEditable(true);
    fNewName->setText(t.NEW_NAME);
    fNewName->setEnabled(alter);
    QPalette p = fNewName->palette();
    p.setColor(QPalette::Base, alter ? QColor(Qt::white) : QColor(0xc0, 0xc0, 0xc0));
    fNewName->setPalette(p);
    fCustom->setPlainText(t.CUSTOM);
    DBCheckBox1->setChecked(t.REPL);
    cbAuxAction->setChecked(t.IS_AUX);
    cbAuxAction->setVisible(Engine->AuxOffered);
    DBCheckBox1->setVisible(!Engine->NoAuxOptions);
    bGetTable->setVisible(Engine->Action == 0);
    const QString *heads[3] = {&t.INSERT_HEAD, &t.UPDATE_HEAD, &t.DELETE_HEAD};
    const QString *bodies[3] = {&t.INSERT_BODY, &t.UPDATE_BODY, &t.DELETE_BODY};
    for (int i = 0; i < 3; ++i) {
        triggerHeads[i]->setPlainText(*heads[i]);
        triggerBodies[i]->setPlainText(*bodies[i]);
    }
    filling_ = false;
}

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
        const int gridRow = row >= 0 ? FieldGridRow(row) : -1;
        if (gridRow >= 0) {
            const int col = std::max<int>(1, int(mFields->Columns.indexOf(cell)));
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
        mInd->Refresh();
        RefreshIndexMembers();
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
    if (tableListsLoaded_ || Engine->Unattended || !Engine->Access())
        return;
    TDBAccess *access = Engine->Access();
    TLightQuery q;
    q.SetAccess(access);
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select * from METATABLE where OBJECT_KIND = 'T'"));
    q.Open();
    TField *name = q.FieldByName(QStringLiteral("TABLE_NAME"));
    TField *system = q.FindField(QStringLiteral("SYSTEM"));
    TField *custom = q.FindField(QStringLiteral("CUSTOM"));
    for (q.First(); !q.Eof(); q.Next()) {
        const QString s = system && !system->IsNull() ? system->AsString().trimmed() : QString();
        if (!(s == QLatin1String("1") || s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
              s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0))
            continue;
        const QString table = name->AsString().trimmed();
        TStringList lines;
        lines.SetText(custom && !custom->IsNull() ? custom->AsString() : QString());
        QString label = access->GetLangText(lines.Values(QStringLiteral("Label")));
        if (label.isEmpty())
            label = table;
        FSystemTables << table;
        FTableList << table + QLatin1Char('=') + label;
    }
    q.Close();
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
    tableListsLoaded_ = true;
    if (Engine->Action == 1 && fTName->count() == 0) {
        filling_ = true;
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

bool TTableStrEditDlg::ChangePage(int page)
{
    const int from = PC->currentIndex();
    if (page == from)
        return true;
    try {
        if (from == pgTableIx) {
            const QString name = fTName->currentText().trimmed();
            if (name.isEmpty())
                RaiseDBKernelError(QStringLiteral("Table name is required."));
            if (Engine->Action == 1 && Engine->BoundTableName().isEmpty()) {
                Engine->BindAndLoad(name);
                refreshAll();
            } else if (Engine->Action == 0) {
                Engine->TableRow.TABLE_NAME = name;
            }
        }
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        if (isVisible())
            fTName->setFocus();
        return false;
    }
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
    if (page == pgIndIx)
        RefreshIndexMembers();
    cbWordWrap->setVisible(page >= pgTIIx);
    return true;
}

// ----------------------------------------------------------------- columns

int TTableStrEditDlg::FieldAt(int gridRow) const
{
    const QList<int> order = Engine->FieldOrder();
    return gridRow >= 0 && gridRow < order.size() ? order[gridRow] : -1;
}

int TTableStrEditDlg::FieldGridRow(int fieldIndex) const { return int(Engine->FieldOrder().indexOf(fieldIndex)); }

int TTableStrEditDlg::CurrentFieldRow() const
{
    const QModelIndex i = gFields->currentIndex();
    return i.isValid() && i.row() < Engine->FieldRows.size() ? i.row() : -1;
}

int TTableStrEditDlg::CurrentField() const { return FieldAt(CurrentFieldRow()); }

void TTableStrEditDlg::SetCurrentField(int gridRow, const QString &column)
{
    const int col = column.isEmpty() ? 1 : std::max<int>(0, int(mFields->Columns.indexOf(column)));
    gFields->setCurrentIndex(mFields->index(gridRow, col));
}

int TTableStrEditDlg::fieldByNewName(const QString &name) const
{
    for (qsizetype i = 0; i < Engine->FieldRows.size(); ++i)
        if (SameDbName(Engine->FieldRows[i].NEW_NAME, name))
            return int(i);
    return -1;
}

bool TTableStrEditDlg::ColumnEditable(int fieldIndex, const QString &column) const
{
    if (fieldIndex < 0 || fieldIndex >= Engine->FieldRows.size())
        return false;
    const TStructFieldRow &r = Engine->FieldRows[fieldIndex];
    if (r.UA == TStructMark::Drop)
        return false;
    if (column == QLatin1String("NEW_NAME") || column == QLatin1String("DT"))
        return true;
    if (column == QLatin1String("SIZE"))
        return r.DATATYPE == dtString || r.DATATYPE == dtNumeric || r.DATATYPE == dtLangString;
    if (column == QLatin1String("PREC"))
        return r.DATATYPE == dtNumeric;
    return false;
}

bool TTableStrEditDlg::SetFieldText(int gridRow, const QString &column, const QString &text)
{
    using namespace structeditor_cpp;
    const int at = FieldAt(gridRow);
    if (at < 0 || !ColumnEditable(at, column))
        return false;
    TStructFieldRow &r = Engine->FieldRows[at];
    try {
        if (column == QLatin1String("NEW_NAME")) {
            r.NEW_NAME = text.trimmed();
        } else if (column == QLatin1String("DT")) {
            const QStringList types = DataTypeList();
            int type = int(types.indexOf(text)) + 1;
            if (type == 0) {
                for (qsizetype i = 0; i < types.size(); ++i)
                    if (!text.isEmpty() && types[i].startsWith(text, Qt::CaseInsensitive)) {
                        type = int(i) + 1;
                        break;
                    }
            }
            // An unknown type is refused; the row keeps its type.
            if (type == 0)
                RaiseDBKernelError(text + QStringLiteral(" is invalid datatype"));
            if (type != r.DATATYPE) {
                r.DATATYPE = type;
                r.PREC = 0;
                if (!isStringType(type))
                    r.SIZE = 0;
            }
            r.DT = types[type - 1];
        } else {
            bool ok = true;
            const int n = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&ok);
            if (!ok || n < 0)
                RaiseDBKernelError(QStringLiteral("'%1' is not a valid integer value").arg(text));
            (column == QLatin1String("SIZE") ? r.SIZE : r.PREC) = n;
        }
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    pendingField_ = at;
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at), column);
    filling_ = false;
    return true;
}

void TTableStrEditDlg::ToggleField(int gridRow, const QString &column)
{
    const int at = FieldAt(gridRow);
    if (at < 0)
        return;
    TStructFieldRow &r = Engine->FieldRows[at];
    if (r.UA == TStructMark::Drop)
        return;
    if (column == QLatin1String("REQUIRED")) {
        if (r.REQUIRED && !Engine->IndexRows.isEmpty()) {
            const QStringList key =
                SplitNameList(Engine->IndexRows.first().FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
            for (const QString &k : key)
                if (SameDbName(k, r.FIELD_NAME) || SameDbName(k, r.NEW_NAME)) {
                    const QString name = Engine->Source() ? Engine->Source()->Name() : QString();
                    ShowErrorMessage(name + QStringLiteral(". Primary key field must be required"));
                    return;
                }
        }
        r.REQUIRED = !r.REQUIRED;
    } else if (column == QLatin1String("HIDDEN")) {
        r.HIDDEN = !r.HIDDEN;
    } else {
        return;
    }
    pendingField_ = at;
    PostFields();
}

bool TTableStrEditDlg::PostFields() { return postFields(true); }

bool TTableStrEditDlg::postFields(bool keepCurrent)
{
    if (pendingField_ < 0 || pendingField_ >= Engine->FieldRows.size()) {
        pendingField_ = -1;
        return true;
    }
    const int at = pendingField_;
    try {
        Engine->ValidateFieldRow(at);
        TStructFieldRow &r = Engine->FieldRows[at];
        if (r.FIELD_NAME.isEmpty())
            r.FIELD_NAME = r.NEW_NAME;
        if (r.UA != TStructMark::Drop && r.UA != TStructMark::Create)
            Engine->CompareField(r);
        // The link of a renamed column follows its new name.
        for (TStructLinkRow &link : Engine->LinkRows) {
            if (link.LINK_ID == 0 || link.LINK_ID != r.LINK_ID)
                continue;
            QStringList refs;
            for (const QString &col : SplitNameList(link.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep)) {
                int f = -1;
                for (qsizetype i = 0; i < Engine->FieldRows.size(); ++i)
                    if (SameDbName(Engine->FieldRows[i].FIELD_NAME, col))
                        f = int(i);
                refs << (f >= 0 ? Engine->FieldRows[f].NEW_NAME : col);
            }
            link.NEW_REFERENCE = refs.join(QLatin1Char(','));
        }
        Engine->CheckDuplicateFieldNames();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        filling_ = true;
        SetCurrentField(FieldGridRow(at));
        filling_ = false;
        return false;
    }
    pendingField_ = -1;
    insertingField_ = false;
    renumberFields(-1);
    if (keepCurrent) {
        mFields->Refresh();
        filling_ = true;
        SetCurrentField(FieldGridRow(at));
        filling_ = false;
    }
    mLink->Refresh();
    UpdateFieldButtons();
    return true;
}

// Rows ordered by ORDER; the row just written sorts after the rows that
// already have its value; then ORDER is 1, 2, ... in that order.  A row
// whose position changes is compared with its live column again.
void TTableStrEditDlg::renumberFields(int written)
{
    QList<TStructFieldRow> &rows = Engine->FieldRows;
    QList<int> order = Engine->FieldOrder();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (rows[a].ORDER != rows[b].ORDER)
            return rows[a].ORDER < rows[b].ORDER;
        return a != written && b == written;
    });
    for (qsizetype i = 0; i < order.size(); ++i) {
        TStructFieldRow &r = rows[order[i]];
        if (r.ORDER == int(i) + 1)
            continue;
        r.ORDER = int(i) + 1;
        if (r.UA == TStructMark::None || r.UA == TStructMark::Alter)
            Engine->CompareField(r);
    }
}

void TTableStrEditDlg::InsertFieldBefore()
{
    if (!PostFields())
        return;
    const int gridRow = CurrentFieldRow();
    const QList<int> order = Engine->FieldOrder();
    int orderValue = 0;
    if (!order.isEmpty()) {
        const int above = gridRow > 0 ? gridRow - 1 : 0;
        orderValue = Engine->FieldRows[order[above]].ORDER;
    }
    TStructFieldRow r;
    r.UA = TStructMark::Create;
    r.ORDER = orderValue;
    Engine->FieldRows << r;
    const int at = int(Engine->FieldRows.size()) - 1;
    renumberFields(at);
    pendingField_ = at;
    insertingField_ = true;
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at), QStringLiteral("NEW_NAME"));
    filling_ = false;
    if (isVisible())
        gFields->setFocus();
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbNewFldClick()
{
    if (!PostFields())
        return;
    TStructFieldRow r;
    r.UA = TStructMark::Create;
    const QList<int> order = Engine->FieldOrder();
    r.ORDER = order.isEmpty() ? 0 : Engine->FieldRows[order.last()].ORDER;
    Engine->FieldRows << r;
    const int at = int(Engine->FieldRows.size()) - 1;
    renumberFields(at);
    pendingField_ = at;
    insertingField_ = true;
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at), QStringLiteral("NEW_NAME"));
    filling_ = false;
    if (isVisible())
        gFields->setFocus();
    UpdateFieldButtons();
}

bool TTableStrEditDlg::CanDropField(int at) const
{
    if (at < 0 || at >= Engine->FieldRows.size())
        return false;
    const TStructFieldRow &r = Engine->FieldRows[at];
    return r.UA != TStructMark::Drop && r.LINK_ID == 0 && !(insertingField_ && pendingField_ == at);
}

bool TTableStrEditDlg::CanRevertField(int at) const
{
    if (at < 0 || at >= Engine->FieldRows.size())
        return false;
    const TStructFieldRow &r = Engine->FieldRows[at];
    if (insertingField_ && pendingField_ == at)
        return true;
    if (r.UA == TStructMark::Drop)
        return r.LINK_ID == 0;
    return r.UA == TStructMark::Alter;
}

void TTableStrEditDlg::tbDelFldClick()
{
    const int at = CurrentField();
    if (!CanDropField(at) || !PostFields())
        return;
    TStructFieldRow &r = Engine->FieldRows[at];
    if (r.UA == TStructMark::Create) {
        Engine->FieldRows.removeAt(at);
        renumberFields(-1);
    } else {
        r.UA = TStructMark::Drop;
    }
    mFields->Refresh();
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbRevFldClick()
{
    const int at = CurrentField();
    if (!CanRevertField(at))
        return;
    if (insertingField_ && pendingField_ == at) {
        Engine->FieldRows.removeAt(at);
        pendingField_ = -1;
        insertingField_ = false;
        renumberFields(-1);
        mFields->Refresh();
        UpdateFieldButtons();
        return;
    }
    TStructFieldRow &r = Engine->FieldRows[at];
    const TStructFieldRow *src = nullptr;
    for (const TStructFieldRow &s : Engine->SrcFieldRows)
        if (SameDbName(s.FIELD_NAME, r.FIELD_NAME))
            src = &s;
    if (!src)
        return;
    const QString oldName = r.NEW_NAME;
    const int linkId = r.LINK_ID;
    int order = src->ORDER;
    if (order < r.ORDER)
        --order;
    r = *src;
    r.LINK_ID = linkId;
    r.ORDER = order;
    r.UA = TStructMark::None;
    for (TStructLinkRow &link : Engine->LinkRows) {
        if (link.LINK_ID != linkId || linkId == 0)
            continue;
        QStringList refs = SplitNameList(link.NEW_REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep);
        for (QString &s : refs)
            if (SameDbName(s, oldName))
                s = r.NEW_NAME;
        link.NEW_REFERENCE = refs.join(QLatin1Char(','));
    }
    pendingField_ = -1;
    renumberFields(at);
    r.UA = TStructMark::None;
    mFields->Refresh();
    mLink->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at));
    filling_ = false;
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbUpClick(int step)
{
    const int at = CurrentField();
    if (at < 0 || !PostFields())
        return;
    const int n = int(Engine->FieldRows.size());
    TStructFieldRow &r = Engine->FieldRows[at];
    if ((step < 0 && r.ORDER <= 1) || (step > 0 && r.ORDER >= n))
        return;
    r.ORDER += step;
    renumberFields(at);
    if (r.UA == TStructMark::None || r.UA == TStructMark::Alter)
        Engine->CompareField(r);
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at));
    filling_ = false;
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbRestFldClick()
{
    if (!AskYesNo(QStringLiteral("Are you sure you want to cancel all changes for fields?")))
        return;
    pendingField_ = -1;
    insertingField_ = false;
    Engine->ReloadFieldsAndLinks();
    refreshAll();
}

void TTableStrEditDlg::tbCustomClick()
{
    if (!PostFields())
        return;
    if (EditCustomData(Engine)) {
        mFields->Refresh();
        refreshAll();
    }
}

void TTableStrEditDlg::UpdateFieldButtons()
{
    const int at = CurrentField();
    const int n = int(Engine->FieldRows.size());
    tbDelFld->setEnabled(CanDropField(at));
    tbRevFld->setEnabled(CanRevertField(at));
    tbUp->setEnabled(at >= 0 && Engine->FieldRows[at].ORDER > 1);
    tbDown->setEnabled(at >= 0 && Engine->FieldRows[at].ORDER < n);
    fFieldCustom->setReadOnly(at < 0 || Engine->FieldRows[at].UA == TStructMark::Drop);
}

bool TTableStrEditDlg::FindField(const QString &text, bool down, bool matchCase)
{
    const int n = int(Engine->FieldRows.size());
    const int current = CurrentFieldRow();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int r = current + (down ? 1 : -1); r >= 0 && r < n; r += down ? 1 : -1)
        if (Engine->FieldRows[FieldAt(r)].NEW_NAME.startsWith(text, cs)) {
            SetCurrentField(r);
            FLastFoundRecord = r + 1;
            return true;
        }
    ShowErrorMessage(Engine->LC->FormatConst(0, text));
    if (n > 0)
        SetCurrentField(down ? 0 : n - 1);
    return false;
}

void TTableStrEditDlg::openFind()
{
    FLastFoundRecord = 0;
    PC->setCurrentIndex(pgFieldsIx);
    dlgFind->show();
    dlgFindText->setFocus();
}

bool TTableStrEditDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == gFields && key->key() == Qt::Key_Insert) {
            InsertFieldBefore();
            return true;
        }
        if (watched == gFields && key->key() == Qt::Key_Space) {
            const QModelIndex i = gFields->currentIndex();
            if (i.isValid()) {
                const QString col = mFields->Columns[i.column()];
                if (col == QLatin1String("REQUIRED") || col == QLatin1String("HIDDEN")) {
                    ToggleField(i.row(), col);
                    return true;
                }
            }
        }
        if (watched == gInd && key->key() == Qt::Key_Space) {
            const QModelIndex i = gInd->currentIndex();
            if (i.isValid()) {
                ToggleIndex(i.row(), mInd->Columns[i.column()]);
                return true;
            }
        }
        if (watched == IndList && key->key() == Qt::Key_Delete) {
            bOutClick();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

// ----------------------------------------------------------------- indexes

int TTableStrEditDlg::CurrentIndex() const
{
    const QModelIndex i = gInd->currentIndex();
    return i.isValid() && i.row() < Engine->IndexRows.size() ? i.row() : -1;
}

void TTableStrEditDlg::SetCurrentIndex(int row) { gInd->setCurrentIndex(mInd->index(row, 1)); }

void TTableStrEditDlg::RefreshIndexMembers()
{
    const int at = CurrentIndex();
    const QString selected = IndList->currentItem() ? IndList->currentItem()->text() : QString();
    IndList->clear();
    SrcList->clear();
    if (at < 0) {
        UpdateIndexButtons();
        return;
    }
    const TStructIndexRow &row = Engine->IndexRows[at];
    const QStringList members = SplitNameList(row.FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    IndList->addItems(members);
    for (int i = 0; i < IndList->count(); ++i)
        if (IndList->item(i)->text() == selected)
            IndList->setCurrentRow(i);
    for (int f : Engine->FieldOrder()) {
        const TStructFieldRow &r = Engine->FieldRows[f];
        if (r.UA == TStructMark::Drop || r.NEW_NAME.isEmpty())
            continue;
        if (r.DATATYPE == dtMemo || r.DATATYPE == dtBlob || r.DATATYPE == dtLangMemo)
            continue;
        if (std::any_of(members.begin(), members.end(), [&](const QString &m) { return SameDbName(m, r.NEW_NAME); }))
            continue;
        if (row.PK && !r.REQUIRED)
            continue;
        SrcList->addItem(r.NEW_NAME);
    }
    if (SrcList->count() > 0)
        SrcList->setCurrentRow(0);
    UpdateIndexButtons();
}

void TTableStrEditDlg::writeMembers(const QStringList &members)
{
    const int at = CurrentIndex();
    if (at < 0)
        return;
    TStructIndexRow &row = Engine->IndexRows[at];
    row.FIELDS = members.join(QLatin1Char(','));
    if (!members.isEmpty()) {
        pendingIndex_ = at;
        PostIndexes();
    }
    RefreshIndexMembers();
}

void TTableStrEditDlg::bInClick()
{
    const int at = CurrentIndex();
    if (at < 0 || SrcList->count() == 0 || Engine->IndexRows[at].UA == TStructMark::Drop)
        return;
    const TStructIndexRow &row = Engine->IndexRows[at];
    QListWidgetItem *pick = row.PK ? SrcList->item(0) : SrcList->currentItem();
    if (!pick)
        return;
    QStringList members = SplitNameList(row.FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    members << pick->text();
    writeMembers(members);
}

void TTableStrEditDlg::bOutClick()
{
    const int at = CurrentIndex();
    if (at < 0 || !IndList->currentItem() || Engine->IndexRows[at].UA == TStructMark::Drop)
        return;
    QStringList members = SplitNameList(Engine->IndexRows[at].FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    members.removeAt(IndList->currentRow());
    writeMembers(members);
}

void TTableStrEditDlg::bUpClick(int step)
{
    const int at = CurrentIndex();
    const int m = IndList->currentRow();
    if (at < 0 || m < 0)
        return;
    QStringList members = SplitNameList(Engine->IndexRows[at].FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    const int to = m + step;
    if (to < 0 || to >= members.size())
        return;
    members.swapItemsAt(m, to);
    const QString moved = members[to];
    writeMembers(members);
    for (int i = 0; i < IndList->count(); ++i)
        if (IndList->item(i)->text() == moved)
            IndList->setCurrentRow(i);
    UpdateIndexButtons();
}

void TTableStrEditDlg::ToggleIndex(int rowIx, const QString &column)
{
    if (rowIx < 0 || rowIx >= Engine->IndexRows.size())
        return;
    TStructIndexRow &row = Engine->IndexRows[rowIx];
    if (row.UA == TStructMark::Drop || row.NEW_NAME.isEmpty() || row.FIELDS.trimmed().isEmpty())
        return;
    if (column == QLatin1String("UNIQUE")) {
        if (row.PK)
            return;
        row.UNIQUE = !row.UNIQUE;
    } else if (column == QLatin1String("CLASTERED")) {
        row.CLASTERED = !row.CLASTERED;
        if (row.CLASTERED)
            for (qsizetype i = 0; i < Engine->IndexRows.size(); ++i) {
                TStructIndexRow &other = Engine->IndexRows[i];
                if (i != rowIx && other.CLASTERED) {
                    other.CLASTERED = false;
                    if (other.UA == TStructMark::None)
                        other.UA = TStructMark::Alter;
                }
            }
    } else {
        return;
    }
    pendingIndex_ = rowIx;
    PostIndexes();
}

bool TTableStrEditDlg::SetIndexName(int rowIx, const QString &name)
{
    if (rowIx < 0 || rowIx >= Engine->IndexRows.size())
        return false;
    TStructIndexRow &row = Engine->IndexRows[rowIx];
    if (row.PK || row.UA == TStructMark::Drop)
        return false;
    row.NEW_NAME = name.trimmed();
    pendingIndex_ = rowIx;
    mInd->Refresh();
    return true;
}

bool TTableStrEditDlg::PostIndexes()
{
    if (pendingIndex_ < 0 || pendingIndex_ >= Engine->IndexRows.size()) {
        pendingIndex_ = -1;
        return true;
    }
    const int at = pendingIndex_;
    try {
        Engine->ValidateIndexRow(at);
        TStructIndexRow &row = Engine->IndexRows[at];
        if (row.UA != TStructMark::Drop && row.UA != TStructMark::Create) {
            const TStructIndexRow *src = nullptr;
            for (const TStructIndexRow &s : Engine->SrcIndexRows)
                if (s.NAME == row.NAME)
                    src = &s;
            if (src) {
                const bool same = SameDbName(src->NEW_NAME, row.NEW_NAME) &&
                                  src->FIELDS.compare(row.FIELDS, Qt::CaseInsensitive) == 0 &&
                                  src->UNIQUE == row.UNIQUE && src->CLASTERED == row.CLASTERED && src->PK == row.PK;
                row.UA = same ? TStructMark::None : TStructMark::Alter;
            }
        }
        Engine->CheckDuplicateIndexNames();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    pendingIndex_ = -1;
    insertingIndex_ = false;
    mInd->Refresh();
    filling_ = true;
    SetCurrentIndex(at);
    filling_ = false;
    RefreshIndexMembers();
    return true;
}

bool TTableStrEditDlg::CanDeleteIndex(int at) const
{
    if (at < 0 || at >= Engine->IndexRows.size())
        return false;
    const TStructIndexRow &r = Engine->IndexRows[at];
    return r.UA != TStructMark::Drop && !r.PK && !(insertingIndex_ && pendingIndex_ == at);
}

void TTableStrEditDlg::tbNewIndClick()
{
    if (!PostIndexes())
        return;
    TStructIndexRow r;
    r.UA = TStructMark::Create;
    Engine->IndexRows << r;
    pendingIndex_ = int(Engine->IndexRows.size()) - 1;
    insertingIndex_ = true;
    mInd->Refresh();
    filling_ = true;
    SetCurrentIndex(pendingIndex_);
    filling_ = false;
    RefreshIndexMembers();
    if (isVisible()) {
        gInd->setFocus();
        gInd->edit(mInd->index(pendingIndex_, 1));
    }
}

void TTableStrEditDlg::tbDelIndClick()
{
    const int at = CurrentIndex();
    if (!CanDeleteIndex(at))
        return;
    if (Engine->IndexRows[at].UA == TStructMark::Create) {
        Engine->IndexRows.removeAt(at);
        if (pendingIndex_ == at)
            pendingIndex_ = -1;
    } else {
        Engine->IndexRows[at].UA = TStructMark::Drop;
    }
    mInd->Refresh();
    RefreshIndexMembers();
}

void TTableStrEditDlg::tbRevIndClick()
{
    const int at = CurrentIndex();
    if (at < 0)
        return;
    if (insertingIndex_ && pendingIndex_ == at) {
        Engine->IndexRows.removeAt(at);
        pendingIndex_ = -1;
        insertingIndex_ = false;
    } else {
        TStructIndexRow &row = Engine->IndexRows[at];
        if (row.UA != TStructMark::Alter && row.UA != TStructMark::Drop)
            return;
        for (const TStructIndexRow &s : Engine->SrcIndexRows)
            if (s.NAME == row.NAME) {
                row = s;
                break;
            }
        row.UA = TStructMark::None;
    }
    mInd->Refresh();
    RefreshIndexMembers();
}

void TTableStrEditDlg::tbRestIndClick()
{
    if (!AskYesNo(QStringLiteral("Are you sure you want to cancel all changes for indexes?")))
        return;
    pendingIndex_ = -1;
    insertingIndex_ = false;
    Engine->ReloadIndexes();
    mInd->Refresh();
    if (!Engine->IndexRows.isEmpty())
        SetCurrentIndex(0);
    RefreshIndexMembers();
}

void TTableStrEditDlg::UpdateIndexButtons()
{
    const int at = CurrentIndex();
    const int m = IndList->currentRow();
    tbDelInd->setEnabled(CanDeleteIndex(at));
    tbRevInd->setEnabled(at >= 0 && ((insertingIndex_ && pendingIndex_ == at) ||
                                     Engine->IndexRows[at].UA == TStructMark::Alter ||
                                     Engine->IndexRows[at].UA == TStructMark::Drop));
    bUp->setEnabled(m > 0);
    bDown->setEnabled(m >= 0 && m < IndList->count() - 1);
    bOut->setEnabled(IndList->count() > 0);
    bIn->setEnabled(SrcList->count() > 0);
}

// ------------------------------------------------------------------- links

int TTableStrEditDlg::CurrentLink() const
{
    const QModelIndex i = gLink->currentIndex();
    return i.isValid() && i.row() < Engine->LinkRows.size() ? i.row() : -1;
}

void TTableStrEditDlg::SetCurrentLink(int row) { gLink->setCurrentIndex(mLink->index(row, 1)); }

QList<TLinkKindRow> TTableStrEditDlg::OfferedLinkKinds() const
{
    int counts[4] = {0, 0, 0, 0};
    for (const TStructLinkRow &l : Engine->LinkRows)
        if (l.KIND >= 0 && l.KIND < 4)
            ++counts[l.KIND];
    if (counts[tlkParent] + counts[tlkBase] + counts[tlkJoin] == 0)
        return Engine->LinkKinds;
    QList<TLinkKindRow> out;
    for (const TLinkKindRow &k : Engine->LinkKinds)
        if (k.ID == tlkReference || (k.ID == tlkJoin && counts[tlkJoin] == 1))
            out << k;
    return out;
}

void TTableStrEditDlg::tbNewLinkClick()
{
    if (!PostFields())
        return;
    int joins = 0;
    for (const TStructLinkRow &l : Engine->LinkRows)
        joins += l.KIND == tlkJoin ? 1 : 0;
    if (FTableList.isEmpty())
        LoadTableLists();
    QStringList tables;
    for (const QString &line : FTableList)
        tables << line.section(QLatin1Char('='), 0, 0);
    const QList<TLinkKindRow> all = Engine->LinkKinds;
    Engine->LinkKinds = OfferedLinkKinds();
    SetCurrentLink(CurrentLink());
    bool added = false;
    {
        const auto cleanUp = OnScopeExit([&] { Engine->LinkKinds = all; });
        added = AddNewLink(Engine, windowTitle(), tables, joins == 1);
    }
    if (added) {
        mFields->Refresh();
        mLink->Refresh();
        SetCurrentLink(int(Engine->LinkRows.size()) - 1);
        UpdateFieldButtons();
    }
    UpdateLinkButtons();
}

bool TTableStrEditDlg::LinkEditable(int row, const QString &column) const
{
    if (Engine->NoAuxOptions || row < 0 || row >= Engine->LinkRows.size())
        return false;
    return column == QLatin1String("ACT") || column == QLatin1String("KIND_LIB");
}

bool TTableStrEditDlg::SetLinkText(int rowIx, const QString &column, const QString &text)
{
    if (!LinkEditable(rowIx, column))
        return false;
    TStructLinkRow &r = Engine->LinkRows[rowIx];
    if (column == QLatin1String("ACT")) {
        const QStringList acts = DeleteActions();
        int action = int(acts.indexOf(text));
        if (action < 0)
            for (qsizetype i = 0; i < acts.size(); ++i)
                if (!text.isEmpty() && acts[i].startsWith(text, Qt::CaseInsensitive)) {
                    action = int(i);
                    break;
                }
        if (action < 0) {
            ShowErrorMessage(text + QStringLiteral(" is invalid delete action"));
            return false;
        }
        r.ACTION = action;
        r.ACT = acts[action];
    } else {
        int kind = -1;
        for (const TLinkKindRow &k : Engine->LinkKinds)
            if (k.LABEL == text)
                kind = k.ID;
        if (kind < 0)
            return false;
        r.KIND = kind;
        r.KIND_LIB = text;
    }
    // Compared with the row as read (by its number): altered or unchanged.
    if (r.UA == TStructMark::None || r.UA == TStructMark::Alter) {
        const TStructLinkRow *src = nullptr;
        for (const TStructLinkRow &s : Engine->SrcLinkRows)
            if (s.LINK_ID == r.LINK_ID)
                src = &s;
        if (src)
            r.UA = src->ACTION == r.ACTION && src->KIND == r.KIND && src->CUSTOM == r.CUSTOM &&
                           SplitNameList(r.NEW_REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep)
                                   .join(QLatin1Char(','))
                                   .compare(src->REFERENCE, Qt::CaseInsensitive) == 0
                       ? TStructMark::None
                       : TStructMark::Alter;
    }
    mLink->Refresh();
    UpdateLinkButtons();
    return true;
}

void TTableStrEditDlg::tbDelLinkClick()
{
    const int at = CurrentLink();
    if (at < 0)
        return;
    TStructLinkRow &r = Engine->LinkRows[at];
    if (r.UA == TStructMark::Drop || r.MASTER.isEmpty())
        return;
    if (r.UA != TStructMark::Create) {
        r.UA = TStructMark::Drop;
    } else {
        // A new link goes with its first column when that column is new too;
        // a column that existed before is dropped and the link row stays.
        int column = -1;
        for (int f : Engine->FieldOrder())
            if (Engine->FieldRows[f].LINK_ID == r.LINK_ID) {
                column = f;
                break;
            }
        if (column >= 0 && Engine->FieldRows[column].UA != TStructMark::Create) {
            Engine->FieldRows[column].UA = TStructMark::Drop;
        } else {
            const int id = r.LINK_ID;
            Engine->LinkRows.removeAt(at);
            if (column >= 0)
                Engine->FieldRows.removeAt(column);
            for (TStructFieldRow &f : Engine->FieldRows)
                if (f.LINK_ID == id)
                    f.LINK_ID = 0;
            renumberFields(-1);
        }
    }
    mFields->Refresh();
    mLink->Refresh();
    UpdateLinkButtons();
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbRevLinkClick()
{
    const int at = CurrentLink();
    if (at < 0)
        return;
    TStructLinkRow &r = Engine->LinkRows[at];
    if (r.UA != TStructMark::Alter && r.UA != TStructMark::Drop)
        return;
    const bool wasDropped = r.UA == TStructMark::Drop;
    for (const TStructLinkRow &s : Engine->SrcLinkRows)
        if (s.LINK_ID == r.LINK_ID) {
            const QString newRef = r.NEW_REFERENCE;
            r = s;
            r.NEW_REFERENCE = newRef;
            break;
        }
    r.UA = TStructMark::None;
    if (wasDropped)
        for (TStructFieldRow &f : Engine->FieldRows)
            if (f.LINK_ID == r.LINK_ID && (f.UA == TStructMark::None || f.UA == TStructMark::Alter))
                Engine->CompareField(f);
    mLink->Refresh();
    mFields->Refresh();
    UpdateLinkButtons();
}

void TTableStrEditDlg::tbRestLinkClick()
{
    if (!AskYesNo(QStringLiteral("Are you sure you want to cancel all changes for links?")))
        return;
    // New columns that belong to a link go with the new links.
    for (qsizetype i = Engine->FieldRows.size() - 1; i >= 0; --i)
        if (Engine->FieldRows[i].UA == TStructMark::Create && Engine->FieldRows[i].LINK_ID != 0)
            Engine->FieldRows.removeAt(i);
    renumberFields(-1);
    Engine->ReloadLinks();
    mFields->Refresh();
    mLink->Refresh();
    UpdateLinkButtons();
}

void TTableStrEditDlg::UpdateLinkButtons()
{
    const int at = CurrentLink();
    const TStructLinkRow *r = at >= 0 ? &Engine->LinkRows[at] : nullptr;
    tbDelLink->setEnabled(r && r->UA != TStructMark::Drop && !r->MASTER.isEmpty());
    tbRevLink->setEnabled(r && (r->UA == TStructMark::Alter || r->UA == TStructMark::Drop));
    gLink->setEditTriggers(Engine->LinkRows.isEmpty() || Engine->NoAuxOptions
                               ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
}

// ------------------------------------------------------------ other controls

void TTableStrEditDlg::bGetTableClick()
{
    if (Engine->Action != 0)
        return;
    if (FTableList.isEmpty())
        LoadTableLists();
    TFindTableDlg picker;
    if (!picker.ExecuteForList(FTableList, this))
        return;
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
    pendingField_ = pendingIndex_ = -1;
    refreshAll();
    pageGuard_ = true;
    PC->setCurrentIndex(pgFieldsIx);
    lastPage_ = pgFieldsIx;
    pageGuard_ = false;
    DoStructureAssigned();
}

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
    if (Engine->Action == 0)
        Engine->TableRow.TABLE_NAME = fTName->currentText().trimmed();
    takeTableControls();
    if (!postAll())
        return;
    const bool stored = Engine->StoreStructure(false);
    mFields->Refresh();
    mInd->Refresh();
    mLink->Refresh();
    if (!stored)
        return;
    ModalResult = 1;
    hide();
}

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

// ============================================================ table picker

bool TFindTableDlg::ExecuteForList(const QStringList &lines, QWidget *parent)
{
    Name.clear();
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Select table"));
    auto *l = new QVBoxLayout(&dlg);
    auto *filter = new QLineEdit(&dlg);
    filter->setPlaceholderText(QStringLiteral("Filter"));
    auto *list = new QListWidget(&dlg);
    for (const QString &line : lines) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        const QString title = line.section(QLatin1Char('='), 1);
        auto *item = new QListWidgetItem(title == name ? name : name + QStringLiteral(" - ") + title, list);
        item->setData(Qt::UserRole, name);
    }
    list->sortItems();
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dlg);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addWidget(filter);
    l->addWidget(list, 1);
    l->addLayout(buttons);
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString &t) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!list->item(i)->text().contains(t, Qt::CaseInsensitive));
    });
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    if (dlg.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    Name = list->currentItem()->data(Qt::UserRole).toString();
    return true;
}
