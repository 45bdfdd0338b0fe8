#include "orv_lib/stat/ui/design/statquerywindow.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/stat/ui/props/statfield.h"
#include "orv_lib/stat/ui/props/temptableedit.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/currentmodelaf.h"
#include "orv_lib/stat/temptables/temptablestruct.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/stat/ui/design/statinsertmenu.h"
#include "orv_lib/stat/ui/dialogs/statinput.h"
#include "orv_lib/stat/ui/design/statsqlhighlighter.h"

#include <QtCore/QMimeData>
#include <QtGui/QCloseEvent>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace statquerywindow_cpp {

constexpr int kNodeRole = Qt::UserRole;
constexpr int kCandidateRole = Qt::UserRole + 1;

template <class T>
T *named(QWidget *parent, const char *name)
{
    T *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QToolButton *button(QToolBar *bar, const char *name, const QString &text)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b)->setObjectName(b->objectName());
    return b;
}

QLabel *caption(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The pictures of the Fields page's grids: 0 filter, 1 parameter, 2
// aggregate, 3 updatable, 4 grouped.
TSharedImageList *fieldImages(QObject *owner)
{
    auto *list = new TSharedImageList(owner, 16);
    const auto picture = [list](const std::function<void(QPainter &)> &paint) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
        p.end();
        list->Add(image);
    };
    const auto funnel = [](QPainter &p, const QColor &colour) {
        QPainterPath path;
        path.moveTo(2, 3);
        path.lineTo(14, 3);
        path.lineTo(9.5, 8.5);
        path.lineTo(9.5, 14);
        path.lineTo(6.5, 12);
        path.lineTo(6.5, 8.5);
        path.closeSubpath();
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        p.drawPath(path);
    };
    picture([&](QPainter &p) { funnel(p, QColor(0x1e, 0x5a, 0xc8)); });
    picture([&](QPainter &p) { funnel(p, QColor(0xd0, 0x8c, 0x1e)); });
    picture([](QPainter &p) {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6));
        p.drawPolyline(QPolygonF({{12, 3}, {4, 3}, {9, 8}, {4, 13}, {12, 13}}));
    });
    picture([](QPainter &p) {
        p.setPen(QPen(QColor(0xa0, 0x28, 0x28), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.drawLine(QPointF(2, 14), QPointF(6, 14));
    });
    picture([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x28, 0x8c, 0x3c));
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(3, 2.5 + i * 4, 10, 2.6));
    });
    return list;
}

// Runs a user's action on a grid: a refusal shows its message.
template <class F>
void guardedAction(F &&action)
{
    try {
        action();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

bool yes(const QString &question)
{
    return OrvMessageDlgBtns(question, mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

// The link-kind filter's entries, in the order of TfStatQuery::LinkKindFilter.
QStringList linkKinds()
{
    return {QStringLiteral("Все ссылающиеся таблицы"), QStringLiteral("Таблицы - Справочники"),
            QStringLiteral("Родительские/Базовые таблицы"), QStringLiteral("Таблицы связки")};
}

} // namespace statquerywindow_cpp

IStatDesignerDialogs *&TfStatQueryWindow::Dialogs()
{
    static IStatDesignerDialogs *dialogs = nullptr;
    return dialogs;
}

TfStatQueryWindow::TfStatQueryWindow(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace statquerywindow_cpp;
    setObjectName(QStringLiteral("fStatQuery"));
    setAttribute(Qt::WA_DeleteOnClose);
    ShowInTaskPanel = true;
    setWindowTitle(QStringLiteral("Query wizard"));
    resize(900, 640);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbMain = named<QToolBar>(this, "tbMain");
    layout->addWidget(tbMain);
    tbSave = button(tbMain, "tbSave", QStringLiteral("Save report"));
    tbCreateView = button(tbMain, "tbCreateView", QStringLiteral("Создать представление"));
    tbMain->addSeparator();
    tbGenerateSQL = button(tbMain, "tbGenerateSQL", QStringLiteral("Show query result..."));
    tbReportRun = button(tbMain, "tbReportRun", QStringLiteral("Show report..."));
    tbMain->addSeparator();
    tbFilterConfig = button(tbMain, "tbFilterConfig", QStringLiteral("Порядок ввода параметров"));
    tbOptions = button(tbMain, "tbOptions", QStringLiteral("Options"));
    tbMain->addSeparator();
    tbClose = button(tbMain, "tbClose", QStringLiteral("Close"));

    // The subquery's name, link formula and distinct switch (subquery mode).
    pSQ = named<QWidget>(this, "pSQ");
    auto *sq = new QFormLayout(pSQ);
    sq->setContentsMargins(6, 4, 6, 4);
    fSubqueryName = named<QLineEdit>(pSQ, "fSubqueryName");
    sq->addRow(QStringLiteral("Subquery name:"), fSubqueryName);
    fLink = named<TStatConditionEdit>(pSQ, "fLink");
    fLink->setMaximumHeight(48);
    sq->addRow(QStringLiteral("Link formula:"), fLink);
    cbSelectDistinct = named<QCheckBox>(pSQ, "cbSelectDistinct");
    cbSelectDistinct->setText(QStringLiteral("SELECT DISTINCT"));
    sq->addRow(QString(), cbSelectDistinct);
    pSQ->hide();
    layout->addWidget(pSQ);

    PC = named<QTabWidget>(this, "PC");
    layout->addWidget(PC, 1);
    pgTables = named<QWidget>(PC, "pgTables");
    pgFields = named<QWidget>(PC, "pgFields");
    pgQuery = named<QWidget>(PC, "pgQuery");
    pgResult = named<QWidget>(PC, "pgResult");
    PC->addTab(pgTables, QStringLiteral("Tables"));
    PC->addTab(pgFields, QStringLiteral("Fields"));
    PC->addTab(pgQuery, QStringLiteral("Query"));
    PC->addTab(pgResult, QStringLiteral("Result"));
    buildTablesPage();
    buildQueryPages();

    connect(tbSave, &QToolButton::clicked, this, [this] { SaveReport(); });
    connect(tbGenerateSQL, &QToolButton::clicked, this, [this] {
        if (holder_)
            holder_->OpenResult();
    });
    connect(tbReportRun, &QToolButton::clicked, this, [this] {
        if (holder_)
            holder_->ValidateAndRun(0, nullptr);
    });
    const auto dialog = [this](void (IStatDesignerDialogs::*call)(TfStatQuery &)) {
        return [this, call] {
            if (holder_ && Dialogs())
                (Dialogs()->*call)(*holder_);
        };
    };
    connect(tbCreateView, &QToolButton::clicked, this, dialog(&IStatDesignerDialogs::CreateView));
    connect(tbFilterConfig, &QToolButton::clicked, this, dialog(&IStatDesignerDialogs::EditInputOrder));
    connect(tbOptions, &QToolButton::clicked, this, dialog(&IStatDesignerDialogs::EditOptions));
    connect(tbClose, &QToolButton::clicked, this, &QWidget::close);
    connect(PC, &QTabWidget::currentChanged, this, &TfStatQueryWindow::pageChanged);
}

TfStatQueryWindow::~TfStatQueryWindow()
{
    if (holder_ && holder_->Window == this)
        holder_->Window = nullptr;
}

void TfStatQueryWindow::buildTablesPage()
{
    using namespace statquerywindow_cpp;
    auto *page = new QHBoxLayout(pgTables);
    page->setContentsMargins(4, 4, 4, 4);
    spTables = named<QSplitter>(pgTables, "spTables");
    page->addWidget(spTables);

    // The tree and, under it, the tables that can be added.
    auto *left = named<QSplitter>(spTables, "spTree");
    left->setOrientation(Qt::Vertical);
    pTV1 = named<QWidget>(left, "pTV1");
    auto *treeBox = new QVBoxLayout(pTV1);
    treeBox->setContentsMargins(0, 0, 0, 0);
    // The tree's caption with its temporary tables button.
    auto *treeHead = new QHBoxLayout();
    treeHead->addWidget(caption(pTV1, QStringLiteral("Tables")));
    treeHead->addStretch();
    tbTree = named<QToolBar>(pTV1, "tbTree");
    treeHead->addWidget(tbTree);
    treeBox->addLayout(treeHead);
    TV = named<QTreeWidget>(pTV1, "TV");
    TV->setHeaderHidden(true);
    TV->setItemsExpandable(false);
    TV->setExpandsOnDoubleClick(false);
    treeBox->addWidget(TV);

    pTable = named<QWidget>(left, "pTable");
    auto *tableBox = new QVBoxLayout(pTable);
    tableBox->setContentsMargins(0, 0, 0, 0);
    lTable = caption(pTable, QStringLiteral("Root table"));
    lTable->setObjectName(QStringLiteral("lTable"));
    tableBox->addWidget(lTable);
    tbTables = named<QToolBar>(pTable, "tbTables");
    tableBox->addWidget(tbTables);
    bInTable = button(tbTables, "bInTable", QStringLiteral("Add table"));
    bOutTable = button(tbTables, "bOutTable", QStringLiteral("Remove table"));
    tbShowAll = button(tbTables, "tbShowAll", QStringLiteral("Show all tables..."));
    tbShowAll->setCheckable(true);
    // The second row: what the switch to every table allows.
    tbTables2 = named<QToolBar>(pTable, "tbTables2");
    tableBox->addWidget(tbTables2);
    tbAddTable = button(tbTables2, "tbAddTable", QStringLiteral("Add table..."));
    tbJoinMan = button(tbTables2, "tbJoinMan", QStringLiteral("Join table by expression..."));
    // The third row: the whole database, and the finder over the list.
    auto *tbTables3 = named<QToolBar>(pTable, "tbTables3");
    tableBox->addWidget(tbTables3);
    SpeedButton1 = button(tbTables3, "SpeedButton1", QStringLiteral("All tables of the database"));
    tbFindTable = button(tbTables3, "tbFindTable", QStringLiteral("Найти таблицу"));
    tbTempTable = button(tbTree, "tbTempTable", QStringLiteral("Временные таблицы"));
    auto *tempMenu = new QMenu(tbTempTable);
    tempMenu->setObjectName(QStringLiteral("mOpenTable"));
    miOpenTable = tempMenu->addAction(QStringLiteral("Open table"));
    miOpenTable->setObjectName(QStringLiteral("miOpenTable"));
    tempMenu->addSeparator();
    miAddTempTable = tempMenu->addAction(QStringLiteral("Подключить временную таблицу"));
    miAddTempTable->setObjectName(QStringLiteral("miAddTempTable"));
    miEditTempTable = tempMenu->addAction(QStringLiteral("Изменить структуру временной таблицы"));
    miEditTempTable->setObjectName(QStringLiteral("miEditTempTable"));
    tbTempTable->setMenu(tempMenu);
    tbTempTable->setPopupMode(QToolButton::InstantPopup);
    cbTableLinksFilter = named<QComboBox>(pTable, "cbTableLinksFilter");
    cbTableLinksFilter->addItems(linkKinds());
    tableBox->addWidget(cbTableLinksFilter);
    TL = named<QTreeWidget>(pTable, "TL");
    TL->setHeaderHidden(true);
    TL->setRootIsDecorated(false);
    TL->setContextMenuPolicy(Qt::ActionsContextMenu);
    mTName = new QAction(QStringLiteral("By name"), TL);
    mTName->setObjectName(QStringLiteral("mTName"));
    mTOrd = new QAction(QStringLiteral("Default"), TL);
    mTOrd->setObjectName(QStringLiteral("mTOrd"));
    TL->addAction(mTName);
    TL->addAction(mTOrd);
    tableBox->addWidget(TL);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);

    // The current table's properties, joins and conditions.
    pProps = named<QWidget>(spTables, "pProps");
    auto *props = new QVBoxLayout(pProps);
    props->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout();
    props->addLayout(form);
    fTableName = named<QLineEdit>(pProps, "fTableName");
    fTableName->setReadOnly(true);
    form->addRow(QStringLiteral("Table:"), fTableName);
    fTAlias = named<QLineEdit>(pProps, "fTAlias");
    form->addRow(QStringLiteral("Alias:"), fTAlias);
    fTTitle = named<TorvMultiLangEdit>(pProps, "fTTitle");
    tbRestoreTitle = new QToolButton(pProps);
    tbRestoreTitle->setObjectName(QStringLiteral("tbRestoreTitle"));
    tbRestoreTitle->setText(QStringLiteral("Восстановить по умолчанию"));
    tbRestoreTitle->setToolTip(tbRestoreTitle->text());
    tbRestoreTitle->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    tbRestoreTitle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(fTTitle, 1);
    titleRow->addWidget(tbRestoreTitle);
    form->addRow(QStringLiteral("Title:"), titleRow);
    fBased = named<QCheckBox>(pProps, "fBased");
    fBased->setText(QStringLiteral("Базовая "));
    fWhereAcceptNulls = named<QCheckBox>(pProps, "fWhereAcceptNulls");
    fWhereAcceptNulls->setText(QStringLiteral("Применять пустые параметры"));
    auto *flags = new QHBoxLayout();
    flags->addWidget(fBased);
    flags->addWidget(fWhereAcceptNulls);
    flags->addStretch();
    form->addRow(QString(), flags);
    fUnion = named<QComboBox>(pProps, "fUnion");
    form->addRow(QStringLiteral("Union:"), fUnion);
    fDataSubSetCode = named<QComboBox>(pProps, "fDataSubSetCode");
    form->addRow(QStringLiteral("Срез данных:"), fDataSubSetCode);
    fJoinHint = named<QComboBox>(pProps, "fJoinHint");
    form->addRow(QStringLiteral("Режим связывания:"), fJoinHint);
    fTableHint = named<QLineEdit>(pProps, "fTableHint");
    form->addRow(QStringLiteral("WITH"), fTableHint);

    // The join radio group's caption sits in the panel above it, after two
    // blanks.
    lJoin = caption(pProps, QStringLiteral("  Join formula"));
    lJoin->setObjectName(QStringLiteral("lJoin"));
    props->addWidget(lJoin);
    gbJoin = named<QGroupBox>(pProps, "gbJoin");
    auto *joins = new QHBoxLayout(gbJoin);
    rbInner = named<QRadioButton>(gbJoin, "rbInner");
    rbInner->setText(QStringLiteral("Inner"));
    rbLeft = named<QRadioButton>(gbJoin, "rbLeft");
    rbLeft->setText(QStringLiteral("Left"));
    rbRight = named<QRadioButton>(gbJoin, "rbRight");
    rbRight->setText(QStringLiteral("Right"));
    rbWhere = named<QRadioButton>(gbJoin, "rbWhere");
    rbWhere->setText(QStringLiteral("WHERE"));
    for (QRadioButton *r : {rbInner, rbLeft, rbRight, rbWhere})
        joins->addWidget(r);
    joins->addStretch();
    props->addWidget(gbJoin);
    fJoin = named<TStatConditionEdit>(pProps, "fJoin");
    fJoin->setMaximumHeight(60);
    props->addWidget(fJoin);
    auto *whereRow = new QHBoxLayout();
    whereRow->addWidget(caption(pProps, QStringLiteral("Row conditions")));
    whereRow->addStretch();
    tbWhere = named<QToolBar>(pProps, "tbWhere");
    tbInsSQ = button(tbWhere, "tbInsSQ", QStringLiteral("Subquery"));
    tbSQProp = button(tbWhere, "tbSQProp", QStringLiteral("Show subquery"));
    tbDelSQ = button(tbWhere, "tbDelSQ", QStringLiteral("Delete subquery"));
    // The insert menu of the conditions, rebuilt for the tree as it opens;
    // the text goes into the condition edit used last.
    tbInsWhere = button(tbWhere, "tbInsWhere", QStringLiteral("Insert"));
    mWhere = new QMenu(tbInsWhere);
    mWhere->setObjectName(QStringLiteral("mWhere"));
    tbInsWhere->setMenu(mWhere);
    tbInsWhere->setPopupMode(QToolButton::InstantPopup);
    connect(mWhere, &QMenu::aboutToShow, this, [this] {
        if (!holder_)
            return;
        TStatInsertMenuActions actions;
        TStatConditionEdit *target = insertTarget_ ? insertTarget_.data() : fWhere;
        actions.Insert = [this, target](const QString &text) { InsertIntoCondition(target, text); };
        // Subqueries go into the row conditions, not into a subquery.
        if (target == fWhere && !target->HasCurrentMarker())
            actions.InsertSubquery = [this] { InsertSubquery(); };
        addInsertPickers(actions);
        FillStatInsertMenu(mWhere, *holder_, actions);
    });
    whereRow->addWidget(tbWhere);
    props->addLayout(whereRow);
    fWhere = named<TStatConditionEdit>(pProps, "fWhere");
    props->addWidget(fWhere, 2);
    props->addWidget(caption(pProps, QStringLiteral("Aggregate conditions")));
    fHaving = named<TStatConditionEdit>(pProps, "fHaving");
    props->addWidget(fHaving, 1);
    spTables->setStretchFactor(0, 2);
    spTables->setStretchFactor(1, 3);
    spTables->setSizes({380, 520});

    bindTableEdits();
    connect(TV, &QTreeWidget::currentItemChanged, this, &TfStatQueryWindow::treeChanging);
    TV->viewport()->installEventFilter(this);
    TV->viewport()->setAcceptDrops(true);
    // The tree never collapses.
    connect(TV, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { TV->expandItem(item); });
    connect(TL, &QTreeWidget::itemDoubleClicked, this, [this] { AddCandidate(false, false); });
    connect(bInTable, &QToolButton::clicked, this, [this] { AddCandidate(false, false); });
    connect(tbAddTable, &QToolButton::clicked, this, [this] { AddCandidate(true, false); });
    connect(tbJoinMan, &QToolButton::clicked, this, [this] { AddCandidate(false, true); });
    connect(bOutTable, &QToolButton::clicked, this, &TfStatQueryWindow::RemoveCurrentTable);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfStatQueryWindow::ListEveryTable);
    connect(tbFindTable, &QToolButton::clicked, this, &TfStatQueryWindow::FindCandidate);
    mTree = new QMenu(TV);
    mTree->setObjectName(QStringLiteral("mTree"));
    miRemoveTable = mTree->addAction(QStringLiteral("Remove table..."));
    miRemoveTable->setObjectName(QStringLiteral("miRemoveTable"));
    mTree->addSeparator();
    mTree->addAction(miAddTempTable);
    mTree->addAction(miEditTempTable);
    connect(miRemoveTable, &QAction::triggered, this, &TfStatQueryWindow::RemoveCurrentTable);
    connect(miAddTempTable, &QAction::triggered, this, [this] { AddOrEditTempTable(false); });
    connect(miEditTempTable, &QAction::triggered, this, [this] { AddOrEditTempTable(true); });
    connect(miOpenTable, &QAction::triggered, this, &TfStatQueryWindow::OpenCurrentTable);
    // A double click opens the table's data, or a temporary table's structure.
    connect(TV, &QTreeWidget::itemDoubleClicked, this, &TfStatQueryWindow::OpenCurrentTable);
    connect(tbShowAll, &QToolButton::toggled, this, [this](bool on) {
        if (!holder_)
            return;
        holder_->ShowAllTables = on;
        RefreshCandidates();
    });
    connect(cbTableLinksFilter, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!holder_ || filling_)
            return;
        holder_->LinkKindFilter = std::max(0, index);
        RefreshCandidates();
    });
    connect(mTName, &QAction::triggered, this, [this] {
        if (holder_) {
            holder_->SortTablesByName = true;
            RefreshCandidates();
        }
    });
    connect(mTOrd, &QAction::triggered, this, [this] {
        if (holder_) {
            holder_->SortTablesByName = false;
            RefreshCandidates();
        }
    });
}

void TfStatQueryWindow::buildQueryPages()
{
    using namespace statquerywindow_cpp;
    pTV2 = named<QWidget>(pgFields, "pTV2");
    auto *fields = new QHBoxLayout(pgFields);
    fields->setContentsMargins(4, 4, 4, 4);
    new QVBoxLayout(pTV2);
    pTV2->layout()->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(pTV2, 2);
    buildFieldsPage(fields);

    auto *query = new QVBoxLayout(pgQuery);
    query->setContentsMargins(4, 4, 4, 4);
    fQuery = named<QPlainTextEdit>(pgQuery, "fQuery");
    fQuery->setReadOnly(true);
    fQuery->setLineWrapMode(QPlainTextEdit::NoWrap);
    query->addWidget(fQuery);
    Highlighter = new TStatSqlHighlighter(fQuery->document());

    auto *result = new QVBoxLayout(pgResult);
    result->setContentsMargins(4, 4, 4, 4);
    DSResult = new TDataSource(this);
    DSResult->setObjectName(QStringLiteral("DSResult"));
    gResult = named<TPowerDBGrid>(pgResult, "gResult");
    gResult->SetOptions(gResult->Options() & ~GridOpts(dgEditing, dgAllowAppend, dgAllowDelete));
    gResult->SetDataSource(DSResult);
    result->addWidget(gResult, 1);
    pRes = named<QLabel>(pgResult, "pRes");
    pRes->setFrameShape(QFrame::StyledPanel);
    result->addWidget(pRes);
}

TColumn *TfStatQueryWindow::addGridColumn(TPowerDBGrid *Grid, const char *Field, const QString &Title, int Width)
{
    TColumn *c = Grid->Columns()->Add();
    c->SetFieldName(QLatin1String(Field));
    c->SetFieldID(QLatin1String(Field));
    c->Title()->SetCaption(Title);
    c->SetWidth(Width);
    return c;
}

void TfStatQueryWindow::buildFieldsPage(QBoxLayout *Page)
{
    using namespace statquerywindow_cpp;
    auto *split = named<QSplitter>(pgFields, "spFields");
    split->setOrientation(Qt::Vertical);
    Page->addWidget(split, 5);
    const auto panel = [&](QWidget *parent, const char *name, const QString &caption, QLabel *&label) {
        auto *w = named<QWidget>(parent, name);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        label = named<QLabel>(w, (QByteArray("l") + name).constData());
        label->setText(caption);
        label->setFrameShape(QFrame::StyledPanel);
        l->addWidget(label);
        return w;
    };
    const auto grid = [&](QWidget *parent, const char *name, TDataSource *&source) {
        source = new TDataSource(this);
        source->setObjectName(QStringLiteral("DS") + QLatin1String(name + 1));
        auto *g = named<TPowerDBGrid>(parent, name);
        g->SetOptions(g->Options() & ~GridOpts(dgAllowAppend, dgAllowDelete));
        g->SetDataSource(source);
        parent->layout()->addWidget(g);
        return g;
    };
    QLabel *caption = nullptr;
    pSelect = panel(split, "pSelect", QStringLiteral("Query fields"), caption);
    tbFields = named<QToolBar>(pSelect, "tbFields");
    tbUp = button(tbFields, "tbUp", QStringLiteral("Up"));
    tbDown = button(tbFields, "tbDown", QStringLiteral("Down"));
    tbDelete = button(tbFields, "tbDelete", QStringLiteral("Remove field"));
    tbExpr = button(tbFields, "tbExpr", QStringLiteral("Expression"));
    tbParam = button(tbFields, "tbParam", QStringLiteral("Parameter"));
    tbProps = button(tbFields, "tbProps", QStringLiteral("Properties"));
    pSelect->layout()->addWidget(tbFields);
    FieldImages = fieldImages(this);
    const auto special = [](TColumn *c, TColumnExtra extra) {
        c->SetExtraType(extra);
        c->SetReadOnly(true);
        c->SetAlignment(taCenter);
        c->Title()->SetCaption(QString());
        return c;
    };
    gSelect = grid(pSelect, "gSelect", DSSelect);
    gSelect->SetImages(FieldImages);
    special(addGridColumn(gSelect, "ID", QString(), 22), ceMarker);
    special(addGridColumn(gSelect, "FILTER", QString(), 22), ceImage);
    special(addGridColumn(gSelect, "GROUP", QString(), 22), ceImage);
    addGridColumn(gSelect, "AGGR_LIB", QStringLiteral("Агрегация"), 80)->SetReadOnly(true);
    addGridColumn(gSelect, "TABLE_TITLE", QStringLiteral("Origin"), 140)->SetReadOnly(true);
    addGridColumn(gSelect, "TITLE", QStringLiteral("Title"), 140);
    addGridColumn(gSelect, "ALIAS", QStringLiteral("Alias"), 110);
    addGridColumn(gSelect, "NAME", QStringLiteral("Field"), 110)->SetReadOnly(true);
    addGridColumn(gSelect, "TYPE", QStringLiteral("Type"), 70)->SetReadOnly(true);
    special(addGridColumn(gSelect, "UPDATE", QString(), 22), ceImage);
    special(addGridColumn(gSelect, "VISIBLE", QStringLiteral("Visible"), 50), ceCheckBox)
        ->Title()->SetCaption(QStringLiteral("Visible"));

    auto *bottom = named<QSplitter>(split, "spFieldsBottom");
    pLink = panel(bottom, "pLink", QStringLiteral("References"), caption);
    auto *linkBar = named<QToolBar>(pLink, "tbLinks");
    tbLinkProp = button(linkBar, "tbLinkProp", QStringLiteral("Details"));
    pLink->layout()->addWidget(linkBar);
    gLink = grid(pLink, "gLink", DSLink);
    gLink->SetImages(FieldImages);
    special(addGridColumn(gLink, "ACTIVE", QString(), 22), ceImage);
    addGridColumn(gLink, "TITLE", QStringLiteral("Title"), 160)->SetReadOnly(true);
    addGridColumn(gLink, "REFERENCE", QStringLiteral("Reference"), 110)->SetReadOnly(true);
    special(addGridColumn(gLink, "UPDATE", QString(), 22), ceImage);
    pClasses = panel(bottom, "pClasses", QStringLiteral("Classificateurs"), caption);
    gClasses = grid(pClasses, "gClasses", DSClasses);
    gClasses->SetImages(FieldImages);
    special(addGridColumn(gClasses, "ACTIVE", QString(), 22), ceImage);
    addGridColumn(gClasses, "CLASS_NAME", QStringLiteral("Nom"), 110)->SetReadOnly(true);
    addGridColumn(gClasses, "TITLE", QStringLiteral("Niveau"), 110)->SetReadOnly(true);
    special(addGridColumn(gClasses, "SHOW", QStringLiteral("Show"), 50), ceCheckBox)
        ->Title()->SetCaption(QStringLiteral("Show"));
    pFields = panel(bottom, "pFields", QStringLiteral("Aviable fields"), caption);
    tbFieldList = named<QToolBar>(pFields, "tbFieldList");
    bInField = button(tbFieldList, "bInField", QStringLiteral("Add field"));
    bAddAll = button(tbFieldList, "bAddAll", QStringLiteral("Add all fields"));
    tbFindFld = button(tbFieldList, "tbFindFld", QStringLiteral("Найти поле"));
    QToolButton *marks = button(tbFieldList, "tbFieldMarks", QStringLiteral("Select"));
    mFields = new QMenu(marks);
    mFields->setObjectName(QStringLiteral("mFields"));
    miSelectAll = mFields->addAction(QStringLiteral("Select all"));
    miUnselectAll = mFields->addAction(QStringLiteral("Unselect all"));
    miSelectUnselect = mFields->addAction(QStringLiteral("Select/Unselect"));
    mFields->addSeparator();
    mFOrdPhysical = mFields->addAction(QStringLiteral("Physical"));
    mFOrdByName = mFields->addAction(QStringLiteral("By name"));
    for (QAction *a : {mFOrdPhysical, mFOrdByName})
        a->setCheckable(true);
    mFOrdPhysical->setChecked(true);
    marks->setMenu(mFields);
    marks->setPopupMode(QToolButton::InstantPopup);
    pFields->layout()->addWidget(tbFieldList);
    gFields = grid(pFields, "gFields", DSFields);
    gFields->SetOptions(gFields->Options() & ~GridOpts(dgEditing));
    special(addGridColumn(gFields, "ID", QString(), 22), ceMarker);
    addGridColumn(gFields, "TITLE", QStringLiteral("Title"), 140);
    addGridColumn(gFields, "NAME", QStringLiteral("Field"), 110);
    bindFieldGrids();
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    connect(tbUp, &QToolButton::clicked, this, [this] {
        if (holder_)
            holder_->MoveSelectRow(false);
    });
    connect(tbDown, &QToolButton::clicked, this, [this] {
        if (holder_)
            holder_->MoveSelectRow(true);
    });
    connect(tbDelete, &QToolButton::clicked, this, [this] {
        if (holder_)
            holder_->RemoveSelectedFields();
        syncMarks();
        refreshFieldPanels();
    });
    const auto addFields = [this] {
        if (!holder_)
            return;
        holder_->AddSelectedFields();
        syncMarks();
        refreshFieldPanels();
    };
    const auto newRow = [this](bool expression) {
        if (!holder_)
            return;
        statquerywindow_cpp::guardedAction([&] {
            expression ? holder_->NewExpression() : holder_->NewParameter();
            refreshFieldPanels();
            // The field dialog edits the new row; without one it stays in
            // the grid for the user to complete.
            showFieldDialog();
            gSelect->setFocus();
        });
    };
    connect(tbProps, &QToolButton::clicked, this, [this] { ShowFieldProperties(); });
    gSelect->OnDblClick = [this](TCustomPowerDBGrid *) { ShowFieldProperties(); };
    const auto markFields = [this](int how) {
        if (how == 0)
            gFields->MarkAll();
        else if (how == 1)
            gFields->ClearMarks();
        else if (TField *key = gFields->GetMarkerKeyField(); key && !holder_->TFields->IsEmpty())
            gFields->ToggleMark(key->DisplayText());
        if (holder_) {
            holder_->MarkedFields.clear();
            for (const QString &k : gFields->MarkedKeys())
                holder_->MarkedFields << k.toInt();
        }
        gFields->Invalidate();
    };
    connect(miSelectAll, &QAction::triggered, this, [markFields] { markFields(0); });
    connect(miUnselectAll, &QAction::triggered, this, [markFields] { markFields(1); });
    connect(miSelectUnselect, &QAction::triggered, this, [markFields] { markFields(2); });
    connect(bAddAll, &QToolButton::clicked, this, [this, markFields, addFields] {
        if (!holder_ || holder_->TFields->IsEmpty())
            return;
        markFields(0);
        addFields();
    });
    const auto order = [this](bool byName) {
        mFOrdPhysical->setChecked(!byName);
        mFOrdByName->setChecked(byName);
        if (holder_)
            holder_->TFields->SetIndexFieldNames(byName ? QStringLiteral("NAME") : QStringLiteral("ORD"));
    };
    connect(mFOrdPhysical, &QAction::triggered, this, [order] { order(false); });
    connect(mFOrdByName, &QAction::triggered, this, [order] { order(true); });
    connect(tbFindFld, &QToolButton::clicked, this, [this] {
        if (!holder_)
            return;
        const TStatTableNode *n = holder_->FindNode(CurrentNode());
        TDBAccess *access = holder_->DBAccess();
        if (!n || !access)
            return;
        QString field;
        const bool chosen = FieldFinder() ? FieldFinder()(access, n->TableName, field) : [&] {
            TFindTableDlg finder(this);
            if (!finder.ExecuteForFields(access, n->TableName))
                return false;
            field = finder.TNAME();
            return true;
        }();
        if (!chosen)
            return;
        const int where = holder_->LocateFoundField(field);
        if (where == 1)
            gFields->setFocus();
        else if (where == 2)
            gSelect->setFocus();
    });
    connect(tbExpr, &QToolButton::clicked, this, [newRow] { newRow(true); });
    connect(tbParam, &QToolButton::clicked, this, [newRow] { newRow(false); });
    connect(bInField, &QToolButton::clicked, this, addFields);
    gFields->OnDblClick = [addFields](TCustomPowerDBGrid *) { addFields(); };
}

void TfStatQueryWindow::bindFieldGrids()
{
    using namespace statquerywindow_cpp;
    const auto fieldId = [](TColumn *c) { return c ? c->FieldID() : QString(); };
    gSelect->OnGetImageIndex = [this](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        Index = holder_ ? holder_->SelectRowImage(FieldID) : -1;
    };
    gSelect->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &FieldID, TColor &Font, TColor &Back,
                                      QString &Text, bool Highlight) {
        if (!holder_)
            return;
        holder_->SelectRowColors(FieldID, Highlight, Font, Back);
        if (FieldID == QLatin1String("AGGR_LIB"))
            Text = holder_->AggregateText();
        else if (FieldID == QLatin1String("TYPE"))
            Text = holder_->TypeCaption();
    };
    gSelect->OnCellClick = [this, fieldId](TColumn *Column) {
        if (holder_ && Column && Column->ExtraType() != ceMarker)
            guardedAction([&] {
                if (holder_->ToggleSelectCell(fieldId(Column)))
                    gSelect->Invalidate();
            });
    };
    gSelect->OnMarkerToggled = [this](TCustomPowerDBGrid *, bool) {
        if (!holder_)
            return;
        holder_->MarkedSelect.clear();
        for (const QString &key : gSelect->MarkedKeys())
            holder_->MarkedSelect << key.toInt();
    };
    gFields->OnMarkerToggled = [this](TCustomPowerDBGrid *, bool) {
        if (!holder_)
            return;
        holder_->MarkedFields.clear();
        for (const QString &key : gFields->MarkedKeys())
            holder_->MarkedFields << key.toInt();
    };
    const auto lookFlag = [this](const char *name) {
        return holder_ && !holder_->TLook->IsEmpty() &&
               holder_->TLook->FieldByName(QLatin1String(name))->AsBoolean();
    };
    gLink->OnGetImageIndex = [lookFlag](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        Index = FieldID == QLatin1String("ACTIVE") && lookFlag("ACTIVE")   ? 0
                : FieldID == QLatin1String("UPDATE") && lookFlag("UPDATE") ? 3
                                                                           : -1;
    };
    gLink->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &FieldID, TColor &, TColor &,
                                    QString &Text, bool) {
        // The title in the current language.
        if (holder_ && FieldID == QLatin1String("TITLE") && !holder_->TLook->IsEmpty())
            Text = shownTitle(holder_->TLook->FieldByName(QStringLiteral("TITLE"))->AsString());
    };
    // A double click edits the title on its cell, else opens the details.
    gLink->OnDblClick = [this](TCustomPowerDBGrid *) {
        TColumn *c = gLink->GetSelectedColumn();
        if (c && c->FieldID() == QLatin1String("TITLE"))
            EditLinkTitle();
        else
            ShowLinkProperties();
    };
    connect(tbLinkProp, &QToolButton::clicked, this, [this] { ShowLinkProperties(); });
    // An inactive reference is not edited.
    DSLink->OnDataChange = [this](TObject *, TField *Field) {
        if (holder_ && !Field)
            gLink->SetReadOnly(holder_->TLook->IsEmpty() ||
                               !holder_->TLook->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean());
    };
    gLink->OnCellClick = [this, fieldId](TColumn *Column) {
        if (holder_)
            guardedAction([&] {
                if (holder_->ToggleLookCell(fieldId(Column)))
                    gLink->Invalidate();
            });
    };
    gClasses->OnGetImageIndex = [this](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        Index = holder_ && FieldID == QLatin1String("ACTIVE") && !holder_->TClass->IsEmpty() &&
                        holder_->TClass->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean()
                    ? 0
                    : -1;
    };
    gClasses->OnGetCellParams = [](TCustomPowerDBGrid *, const QString &FieldID, TColor &, TColor &Back,
                                   QString &, bool Highlight) {
        if (Highlight && (FieldID == QLatin1String("ACTIVE") || FieldID == QLatin1String("SHOW")))
            Back = 15777968;
    };
    gClasses->OnCellClick = [this, fieldId](TColumn *Column) {
        if (holder_)
            guardedAction([&] {
                if (holder_->ToggleClassCell(fieldId(Column)))
                    gClasses->Invalidate();
            });
    };
    // The aggregate cell offers the current row's choices, and only while
    // the query groups, for rows that can take an aggregate.
    DSSelect->OnDataChange = [this](TObject *, TField *Field) {
        if (!holder_ || Field || holder_->TSelect->State() != dsBrowse)
            return;
        const QList<int> choices = holder_->AggregateChoices();
        holder_->TAggr->SetOnFilterRecord([choices](TDataSet *DataSet, bool &Accept) {
            Accept = choices.contains(DataSet->FieldByName(QStringLiteral("OP"))->AsInteger());
        });
        holder_->TAggr->SetFiltered(false);
        holder_->TAggr->SetFiltered(true);
        if (TColumn *c = gSelect->FindColumnByFieldID(QStringLiteral("AGGR_LIB")))
            c->SetReadOnly(!holder_->AggregateEditable());
    };
    // The check boxes toggle through the holder's rules, not the grid's own.
    gSelect->CheckBoxToggleHook = [](TField *, bool &Allow) { Allow = false; };
    gClasses->CheckBoxToggleHook = [](TField *, bool &Allow) { Allow = false; };
}

void TfStatQueryWindow::syncMarks()
{
    if (!holder_)
        return;
    const auto apply = [](TPowerDBGrid *grid, const QList<int> &keys) {
        grid->ClearMarks();
        for (int key : keys)
            grid->SetKeyMarked(QString::number(key), true);
        grid->Invalidate();
    };
    apply(gSelect, holder_->MarkedSelect);
    apply(gFields, holder_->MarkedFields);
}

std::function<bool(TDBAccess *, const QString &, QString &)> &TfStatQueryWindow::FieldFinder()
{
    static std::function<bool(TDBAccess *, const QString &, QString &)> finder;
    return finder;
}

void TfStatQueryWindow::ShowFieldProperties()
{
    if (!holder_ || holder_->TSelect->IsEmpty())
        return;
    statquerywindow_cpp::guardedAction([this] {
        holder_->RecountGroups();
        showFieldDialog();
        refreshFieldPanels();
        gSelect->Invalidate();
    });
}

bool TfStatQueryWindow::InsertIntoCondition(TStatConditionEdit *Edit, const QString &Text)
{
    if (!Edit)
        return false;
    // Nothing goes into a subquery's marker.
    const int at = Edit->textCursor().selectionStart(), end = Edit->textCursor().selectionEnd();
    for (const TStatConditionEdit::TMarker &m : Edit->Markers())
        if (end > m.Start && at < m.Start + m.Length)
            return false;
    StatInsertText(Edit, Text);
    return true;
}

void TfStatQueryWindow::FillConditionMenu(QMenu *Menu, TStatConditionEdit *Edit)
{
    if (!holder_)
        return;
    TStatInsertMenuActions actions;
    actions.Insert = [this, Edit](const QString &text) { InsertIntoCondition(Edit, text); };
    if (Edit == fWhere && !Edit->HasCurrentMarker())
        actions.InsertSubquery = [this, Edit] {
            insertTarget_ = Edit;
            InsertSubquery();
        };
    addInsertPickers(actions);
    FillStatInsertMenu(Menu, *holder_, actions);
}

std::function<void(TfStatQueryWindow &, TfStatQuery &, const TfStatQueryWindow::TLinkDialogContext &)> &
TfStatQueryWindow::LinkDialog()
{
    static std::function<void(TfStatQueryWindow &, TfStatQuery &, const TLinkDialogContext &)> dialog;
    return dialog;
}

std::function<bool(QString &)> &TfStatQueryWindow::TitleEditor()
{
    static std::function<bool(QString &)> editor;
    return editor;
}

void TfStatQueryWindow::ShowLinkProperties()
{
    if (!holder_ || holder_->TLook->IsEmpty() || !LinkDialog())
        return;
    statquerywindow_cpp::guardedAction([this] {
        TLinkDialogContext context;
        context.UpdateEnabled = holder_->LookUpdateAllowed();
        context.LeftJoin = holder_->LookLeftJoined();
        context.DataSubSets =
            holder_->DataSubSets(holder_->TLook->FieldByName(QStringLiteral("TABLE_NAME"))->AsString());
        LinkDialog()(*this, *holder_, context);
        gLink->Invalidate();
    });
}

void TfStatQueryWindow::EditLinkTitle()
{
    if (!holder_ || holder_->TLook->IsEmpty())
        return;
    statquerywindow_cpp::guardedAction([this] {
        const QString old = holder_->TLook->FieldByName(QStringLiteral("TITLE"))->AsString();
        QString title = old;
        const bool changed = TitleEditor() ? TitleEditor()(title)
                                           : EditMultiLangValue(title, gLink->mapToGlobal(QPoint(0, 0)));
        if (changed && title != old)
            holder_->SetLookTitle(title);
        gLink->Invalidate();
    });
}

TStatInsertMenuActions &TfStatQueryWindow::InsertPickers()
{
    static TStatInsertMenuActions pickers;
    return pickers;
}

void TfStatQueryWindow::addInsertPickers(TStatInsertMenuActions &Actions)
{
    const TStatInsertMenuActions &given = InsertPickers();
    Actions.ChooseActiveFilter = given.ChooseActiveFilter;
    Actions.ChooseRecordCode = given.ChooseRecordCode;
    Actions.SetupMacros = given.SetupMacros;
    TDBAccess *access = holder_ ? holder_->DBAccess() : nullptr;
    // Tables and their fields come from the database description's pickers
    // unless others are given.
    Actions.ChooseTable = given.ChooseTable;
    if (!Actions.ChooseTable && access)
        Actions.ChooseTable = [access](QString &Table) { return TFindTableDlg::SelectTable(access, Table); };
    Actions.ChooseTableField = given.ChooseTableField;
    if (!Actions.ChooseTableField && access)
        Actions.ChooseTableField = [access](QString &Table, QString &Field) {
            if (!TFindTableDlg::SelectTable(access, Table))
                return false;
            const TTableProps *props = access->FindTableProps(Table);
            if (!props)
                return false;
            QStringList lines;
            for (int i = 0; i < props->GetFieldCount(); ++i)
                lines << props->GetField(i)->FieldName + QLatin1Char('=') + props->GetField(i)->GetLabel();
            return TFindTools::SelectFromList(lines, Field);
        };
}

std::function<void(TfStatQueryWindow &, TfStatQuery &)> &TfStatQueryWindow::FieldDialog()
{
    static std::function<void(TfStatQueryWindow &, TfStatQuery &)> dialog;
    return dialog;
}

void TfStatQueryWindow::refreshFieldPanels()
{
    if (!holder_)
        return;
    TfStatQuery &h = *holder_;
    const int node = CurrentNode();
    if (node != 0)
        h.FillAvailableFields(node);
    // The classifier panel shows only for a table with classifier levels.
    pClasses->setVisible(node != 0 && !h.TClass->IsEmpty());
    const bool rows = !h.TSelect->IsEmpty();
    for (QToolButton *b : {tbUp, tbDown, tbDelete, tbProps})
        b->setEnabled(rows);
}

void TfStatQueryWindow::FormCreate()
{
    // A window larger than the screen is put at the origin with the
    // screen's size.
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (width() > area.width() || height() > area.height())
            setGeometry(area);
    }
    fWhere->clear();
    PC->setCurrentWidget(pgTables);
    TV->expandAll();
}

void TfStatQueryWindow::SetHolder(TfStatQuery *Holder)
{
    holder_ = Holder;
    if (!holder_)
        return;
    holder_->Window = this;
    DSResult->SetDataSet(holder_->Cache);
    DSSelect->SetDataSet(holder_->TSelect);
    DSLink->SetDataSet(holder_->TLook);
    DSClasses->SetDataSet(holder_->TClass);
    DSFields->SetDataSet(holder_->TFields);
    setWindowTitle(holder_->LC1->GetConst(holder_->SubqueryMode() ? 12 : 13));
    tbExpr->setText(holder_->LC1->GetConst(16));
    tbParam->setText(holder_->LC1->GetConst(22));
    filling_ = true;
    cbTableLinksFilter->setCurrentIndex(std::clamp(holder_->LinkKindFilter, 0, cbTableLinksFilter->count() - 1));
    fJoinHint->clear();
    fJoinHint->addItem(holder_->LC1->GetConst(59), QString());
    for (const char *hint : {"LOOP", "MERGE", "HASH"})
        fJoinHint->addItem(QString::fromLatin1(hint), QString::fromLatin1(hint));
    filling_ = false;
    tbShowAll->setChecked(holder_->ShowAllTables);
    // A subquery shows its panel.
    pSQ->setVisible(holder_->SubqueryMode());
    if (holder_->SubqueryMode()) {
        fSubqueryName->setText(holder_->SubqueryName);
        fLink->SetConditionText(holder_->LinkFormula);
        cbSelectDistinct->setChecked(holder_->Header && holder_->Header->RunOptions.SelectDistinct);
    }
    RebuildTree(holder_->SelectedNode);
    PC->setCurrentWidget(pgTables);
    updateResultPage();
}

TfStatQueryWindow *CreateStatQueryWindow(TfStatQuery *Holder, bool OwnHolder)
{
    auto *window = CreateForm<TfStatQueryWindow>();
    if (OwnHolder && Holder)
        Holder->setParent(window);
    window->SetHolder(Holder);
    return window;
}

// ------------------------------------------------------------ the tree

QTreeWidgetItem *TfStatQueryWindow::ItemOfNode(int Node) const
{
    for (QTreeWidgetItemIterator it(TV); *it; ++it)
        if ((*it)->data(0, statquerywindow_cpp::kNodeRole).toInt() == Node)
            return *it;
    return nullptr;
}

int TfStatQueryWindow::CurrentNode() const
{
    const QTreeWidgetItem *item = TV->currentItem();
    return item ? item->data(0, statquerywindow_cpp::kNodeRole).toInt() : 0;
}

void TfStatQueryWindow::addItem(const TStatTableNode *Node)
{
    QTreeWidgetItem *parent = Node->Parent ? ItemOfNode(Node->Parent->Node) : nullptr;
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV);
    item->setData(0, statquerywindow_cpp::kNodeRole, Node->Node);
    QString title;
    TOrvClientDataSet *tables = holder_->TTables;
    tables->SetFiltered(false);
    if (tables->Locate(QStringLiteral("NODE"), Node->Node, {}))
        title = shownTitle(tables->FieldByName(QStringLiteral("TITLE"))->AsString());
    item->setText(0, title.isEmpty() ? Node->TableName : title);
}

void TfStatQueryWindow::RebuildTree(int Node)
{
    if (!holder_)
        return;
    {
        const QSignalBlocker block(TV);
        TV->clear();
        for (const TStatTableNode *n : holder_->Nodes())
            addItem(n);
        TV->expandAll();
        QTreeWidgetItem *item = ItemOfNode(Node);
        if (!item && TV->topLevelItemCount() > 0)
            item = TV->topLevelItem(0);
        TV->setCurrentItem(item);
    }
    treeChanged();
}

bool TfStatQueryWindow::SelectNode(int Node)
{
    QTreeWidgetItem *item = ItemOfNode(Node);
    if (!item)
        return false;
    TV->setCurrentItem(item);
    return CurrentNode() == Node;
}

void TfStatQueryWindow::treeChanging(QTreeWidgetItem *Current, QTreeWidgetItem *Previous)
{
    if (changingBack_)
        return;
    // A node is left only when the tables validate.
    if (Previous && Current != Previous && holder_ && !holder_->ValidateTables()) {
        changingBack_ = true;
        TV->setCurrentItem(Previous);
        changingBack_ = false;
        return;
    }
    treeChanged();
}

void TfStatQueryWindow::treeChanged()
{
    if (!holder_)
        return;
    TfStatQuery &h = *holder_;
    const int node = CurrentNode();
    currentNode_ = node;
    h.SelectedNode = node;
    const TStatTableNode *n = h.FindNode(node);
    // The union choices: the siblings of the node (nothing for a root).
    h.TUnion->SetFilterOptions(0);
    h.TUnion->SetFilter(n && n->Parent ? QStringLiteral("NODE <> %1 and PARENT_NODE=%2").arg(QString::number(node), QString::number(n->Parent->Node))
                                       : QStringLiteral("NODE = -1"));
    h.TUnion->SetFiltered(true);
    // The references and classifier levels of the node.
    h.TLook->SetFilterOptions(0);
    h.TLook->SetFilter(QStringLiteral("NODE=%1").arg(node));
    h.TLook->SetFiltered(true);
    h.TClass->SetFilterOptions(0);
    h.TClass->SetFilter(QStringLiteral("NODE=%1").arg(node));
    h.TClass->SetFiltered(true);
    refreshFieldPanels();
    RefreshCandidates();
    showTableProps();
}

void TfStatQueryWindow::showTableProps()
{
    TfStatQuery &h = *holder_;
    const int node = CurrentNode();
    const TStatTableNode *n = h.FindNode(node);
    TOrvClientDataSet *t = h.TTables;
    t->SetFiltered(false);
    const bool found = n && t->Locate(QStringLiteral("NODE"), node, {});
    const auto text = [&](const char *name) {
        return found ? t->FieldByName(QString::fromLatin1(name))->AsString() : QString();
    };
    const auto flag = [&](const char *name) {
        return found && t->FieldByName(QString::fromLatin1(name))->AsBoolean();
    };
    const bool wasFilling = filling_;
    filling_ = true;
    fTableName->setText(text("NAME"));
    fTAlias->setText(text("ALIAS"));
    fTTitle->SetMultiLangValue(found ? t->FieldByName(QStringLiteral("TITLE"))->AsString() : QString());
    fBased->setChecked(flag("BASE"));
    fWhereAcceptNulls->setChecked(flag("WHERE_ACCEPT_NULLS"));
    fTableHint->setText(text("TABLE_HINT"));
    fJoin->SetConditionText(text("JOIN_EXPR"));
    fWhere->SetConditionText(text("SQL"));
    fHaving->SetConditionText(text("HAVING"));

    // The union box: the sibling tables, enabled only when there are any.
    fUnion->clear();
    fUnion->addItem(QString(), QString());
    for (h.TUnion->First(); !h.TUnion->Eof(); h.TUnion->Next())
        fUnion->addItem(h.TUnion->FieldByName(QStringLiteral("TITLE"))->AsString(),
                        h.TUnion->FieldByName(QStringLiteral("ALIAS"))->AsString());
    fUnion->setCurrentIndex(std::max(0, fUnion->findData(text("UNION_ALIAS"), Qt::UserRole, Qt::MatchFixedString)));
    fUnion->setEnabled(fUnion->count() > 1);
    fJoinHint->setCurrentIndex(std::max(0, fJoinHint->findData(text("JOIN_HINT"))));
    // The data subsets of the table.
    fDataSubSetCode->clear();
    fDataSubSetCode->addItem(QString(), QString());
    for (const auto &[code, title] : h.DataSubSets(text("NAME")))
        fDataSubSetCode->addItem(title, code);
    fDataSubSetCode->setCurrentIndex(std::max(0, fDataSubSetCode->findData(text("DATA_SUBSET_CODE"))));

    const bool byFormula = flag("JOIN_MAN");
    const bool isRoot = n && !n->Parent;
    const QString joinType = text("JOIN_TYPE");
    rbInner->setChecked(joinType.isEmpty() || joinType == QLatin1String("I"));
    rbLeft->setChecked(joinType == QLatin1String("L"));
    rbRight->setChecked(joinType == QLatin1String("R"));
    rbWhere->setChecked(joinType == QLatin1String("W"));
    // A root that is not joined by a formula has no join to choose.
    gbJoin->setEnabled(n && !(isRoot && !byFormula));
    fJoinHint->setEnabled(n && !isRoot);
    fJoin->setVisible(byFormula);
    updateSubqueryButtons();
    for (QWidget *w : std::initializer_list<QWidget *>{fTAlias, fTTitle, fBased, fWhereAcceptNulls, fTableHint,
                                                        fDataSubSetCode, fWhere, fHaving})
        w->setEnabled(n != nullptr);
    bOutTable->setEnabled(n != nullptr);
    miEditTempTable->setEnabled(n && dynamic_cast<const TTempTableProps *>(h.NodeTable(node)));
    miOpenTable->setEnabled(n && !miEditTempTable->isEnabled());
    updateRestoreTitle();
    filling_ = wasFilling;
}

QString TfStatQueryWindow::shownTitle(const QString &Title) const
{
    const TDBAccess *access = holder_ ? holder_->DBAccess() : nullptr;
    return access ? access->GetLangText(Title) : Title;
}

void TfStatQueryWindow::updateRestoreTitle()
{
    TOrvClientDataSet *t = holder_->TTables;
    const bool found = CurrentNode() != 0 && t->FieldByName(QStringLiteral("NODE"))->AsInteger() == CurrentNode();
    tbRestoreTitle->setEnabled(found && shownTitle(fTTitle->GetMultiLangValue()) !=
                                            shownTitle(t->FieldByName(QStringLiteral("DEF_TITLE"))->AsString()));
}

// ------------------------------------------------------------ table rows

void TfStatQueryWindow::editRow(const char *Column, const QVariant &Value, bool Post)
{
    if (!holder_ || filling_ || CurrentNode() == 0)
        return;
    TfStatQuery &h = *holder_;
    try {
        h.BeginTableRowEdit(CurrentNode());
        if (!h.TableRowEditing())
            return;
        h.TTables->FieldByName(QString::fromLatin1(Column))->SetAsVariant(Value);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    if (Post)
        PostTableRow();
}

bool TfStatQueryWindow::PostTableRow()
{
    if (!holder_ || !holder_->TableRowEditing())
        return true;
    try {
        holder_->TTables->Post();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    return true;
}

void TfStatQueryWindow::bindTableEdits()
{
    connect(fTAlias, &QLineEdit::textEdited, this, [this](const QString &v) { editRow("ALIAS", v, false); });
    // Leaving the alias edit posts the row.
    connect(fTAlias, &QLineEdit::editingFinished, this, [this] {
        if (!filling_)
            PostTableRow();
    });
    fTTitle->OnChange = [this](QWidget *) {
        editRow("TITLE", fTTitle->GetMultiLangValue(), false);
        updateRestoreTitle();
    };
    connect(fTTitle->Edit(), &QLineEdit::editingFinished, this, [this] {
        if (!filling_)
            PostTableRow();
    });
    connect(tbRestoreTitle, &QToolButton::clicked, this, [this] {
        if (!holder_ || CurrentNode() == 0)
            return;
        const QString def = holder_->TTables->FieldByName(QStringLiteral("DEF_TITLE"))->AsString();
        editRow("TITLE", def, true);
    });
    connect(fBased, &QCheckBox::clicked, this, [this](bool on) { editRow("BASE", on, true); });
    connect(fWhereAcceptNulls, &QCheckBox::clicked, this,
            [this](bool on) { editRow("WHERE_ACCEPT_NULLS", on, true); });
    const auto boxValue = [](QComboBox *box) {
        const QString v = box->currentData().toString();
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    connect(fUnion, &QComboBox::activated, this, [this, boxValue] { editRow("UNION_ALIAS", boxValue(fUnion), true); });
    connect(fDataSubSetCode, &QComboBox::activated, this,
            [this, boxValue] { editRow("DATA_SUBSET_CODE", boxValue(fDataSubSetCode), true); });
    connect(fJoinHint, &QComboBox::activated, this,
            [this] { editRow("JOIN_HINT", fJoinHint->currentData().toString(), true); });
    // Delete in the union, data subset and join hint boxes clears them.
    for (QComboBox *box : {fUnion, fDataSubSetCode, fJoinHint})
        box->installEventFilter(this);
    connect(fTableHint, &QLineEdit::textEdited, this, [this](const QString &v) { editRow("TABLE_HINT", v, false); });
    connect(fTableHint, &QLineEdit::editingFinished, this, [this] {
        if (!filling_)
            PostTableRow();
    });
    const std::pair<QRadioButton *, const char *> joins[] = {
        {rbInner, "I"}, {rbLeft, "L"}, {rbRight, "R"}, {rbWhere, "W"}};
    for (const auto &[radio, code] : joins) {
        const QString type = QString::fromLatin1(code);
        connect(radio, &QRadioButton::clicked, this, [this, type] {
            // WHERE only for a table joined by a formula.
            QString value = type;
            if (value == QLatin1String("W") && !holder_->TTables->FieldByName(QStringLiteral("JOIN_MAN"))->AsBoolean()) {
                value = QStringLiteral("I");
                const QSignalBlocker block(rbInner);
                rbInner->setChecked(true);
            }
            editRow("JOIN_TYPE", value, true);
        });
    }
    // Every condition edit's own menu has the insert menu for the tree.
    for (TStatConditionEdit *e : {fJoin, fWhere, fHaving, fLink}) {
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint &at) {
            if (!holder_)
                return;
            QMenu *menu = e->createStandardContextMenu(at);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addSeparator();
            QMenu *insert = menu->addMenu(QStringLiteral("Insert"));
            insert->setObjectName(QStringLiteral("mInsert"));
            FillConditionMenu(insert, e);
            menu->popup(e->viewport()->mapToGlobal(at));
        });
    }
    const std::pair<TStatConditionEdit *, const char *> texts[] = {
        {fJoin, "JOIN_EXPR"}, {fWhere, "SQL"}, {fHaving, "HAVING"}};
    for (const auto &[edit, column] : texts) {
        TStatConditionEdit *e = edit;
        const char *c = column;
        connect(e, &QTextEdit::textChanged, this, [this, e, c] { editRow(c, e->toPlainText(), false); });
        // The subquery under the caret is current in the last edit used.
        connect(e, &TStatConditionEdit::CurrentMarkerChanged, this, [this, e] {
            insertTarget_ = e;
            updateSubqueryButtons();
        });
        connect(e, &TStatConditionEdit::DeleteMarkerRequested, this, [this, e](const QString &name) {
            insertTarget_ = e;
            DeleteSubquery(name);
        });
    }
    connect(tbInsSQ, &QToolButton::clicked, this, [this] { InsertSubquery(); });
    connect(tbSQProp, &QToolButton::clicked, this, [this] {
        if (insertTarget_ && insertTarget_->HasCurrentMarker())
            ShowSubquery(insertTarget_->CurrentMarker());
    });
    connect(tbDelSQ, &QToolButton::clicked, this, [this] {
        if (insertTarget_ && insertTarget_->HasCurrentMarker())
            DeleteSubquery(insertTarget_->CurrentMarker());
    });
    updateSubqueryButtons();
}

void TfStatQueryWindow::TableRowPosted(int Node)
{
    // The tree node takes the row's title; the edits of the current row
    // show what the post made of it.
    QTreeWidgetItem *item = ItemOfNode(Node);
    if (!item || !holder_)
        return;
    TOrvClientDataSet *t = holder_->TTables;
    if (!t->Locate(QStringLiteral("NODE"), Node, {}))
        return;
    const QString title = t->FieldByName(QStringLiteral("TITLE"))->AsString();
    item->setText(0, shownTitle(title));
    if (CurrentNode() == Node && title != fTTitle->GetMultiLangValue()) {
        const bool wasFilling = filling_;
        filling_ = true;
        fTTitle->SetMultiLangValue(title);
        filling_ = wasFilling;
    }
    updateRestoreTitle();
}

void TfStatQueryWindow::FocusTableAlias()
{
    PC->setCurrentWidget(pgTables);
    fTAlias->setFocus();
}

// ------------------------------------------------------------ drag and drop

bool TfStatQueryWindow::DropNode(int Dragged, int Target)
{
    if (!holder_ || !PostTableRow() || !holder_->DropTableNode(Dragged, Target))
        return false;
    RebuildTree(Dragged);
    return true;
}

bool TfStatQueryWindow::treeDragEvent(QEvent *Event)
{
    using namespace statquerywindow_cpp;
    const auto nodeAt = [this](const QPoint &at) {
        const QTreeWidgetItem *item = TV->itemAt(at);
        return item ? item->data(0, kNodeRole).toInt() : 0;
    };
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(Event);
        const int node = nodeAt(e->position().toPoint());
        if (e->button() == Qt::RightButton) {
            // A right click selects the node under the mouse, then the
            // tree's menu opens at the cursor.
            if (node != 0 && !SelectNode(node))
                return true;
            miRemoveTable->setEnabled(CurrentNode() != 0);
            mTree->popup(e->globalPosition().toPoint());
            return true;
        }
        dragNode_ = (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) && node != 0 &&
                     node == CurrentNode())
                        ? node
                        : 0;
        dragStart_ = e->position().toPoint();
        return dragNode_ != 0;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(Event);
        if (dragNode_ == 0 || (e->position().toPoint() - dragStart_).manhattanLength() < QApplication::startDragDistance())
            return false;
        auto *drag = new QDrag(TV);
        auto *data = new QMimeData;
        data->setData(QStringLiteral("application/x-stat-table-node"), QByteArray::number(dragNode_));
        drag->setMimeData(data);
        dragNode_ = 0;
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(Event);
        const QByteArray data = e->mimeData()->data(QStringLiteral("application/x-stat-table-node"));
        const bool ok = !data.isEmpty() && holder_ && holder_->CanDropTableNode(data.toInt(), nodeAt(e->position().toPoint()));
        if (Event->type() == QEvent::DragEnter && !data.isEmpty())
            e->acceptProposedAction();
        else if (ok)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(Event);
        const QByteArray data = e->mimeData()->data(QStringLiteral("application/x-stat-table-node"));
        if (!data.isEmpty() && DropNode(data.toInt(), nodeAt(e->position().toPoint())))
            e->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

bool TfStatQueryWindow::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == TV->viewport())
        return treeDragEvent(Event);
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        const std::pair<QComboBox *, const char *> boxes[] = {
            {fUnion, "UNION_ALIAS"}, {fDataSubSetCode, "DATA_SUBSET_CODE"}, {fJoinHint, "JOIN_HINT"}};
        for (const auto &[box, column] : boxes)
            if (Watched == box) {
                box->setCurrentIndex(0);
                editRow(column, box == fJoinHint ? QVariant(QString()) : QVariant(), true);
                return true;
            }
    }
    return TorvCustomForm::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ candidates

void TfStatQueryWindow::RefreshCandidates()
{
    if (!holder_)
        return;
    using namespace statquerywindow_cpp;
    TfStatQuery &h = *holder_;
    const bool showAll = tbShowAll->isChecked();
    h.ShowAllTables = showAll;
    h.SelectedNode = CurrentNode();
    h.FillTableList();
    fillCandidateList();
    const QTreeWidgetItem *current = TV->currentItem();
    if (showAll || !current)
        lTable->setText(h.LC1->GetConst(14));
    else
        lTable->setText(current->text(0) + QStringLiteral(" - ") + h.LC1->GetConst(15));
    // The link kinds matter only for the links of a selected node.
    cbTableLinksFilter->setVisible(current && !showAll);
    tbJoinMan->setEnabled(showAll && current);
    tbAddTable->setEnabled(showAll);
}

void TfStatQueryWindow::fillCandidateList()
{
    using namespace statquerywindow_cpp;
    TL->clear();
    for (qsizetype i = 0; i < holder_->TableList.size(); ++i) {
        auto *item = new QTreeWidgetItem(TL);
        item->setText(0, holder_->TableList[i].Text);
        item->setData(0, kCandidateRole, int(i));
    }
    if (TL->topLevelItemCount() > 0)
        TL->setCurrentItem(TL->topLevelItem(0));
    bInTable->setEnabled(TL->topLevelItemCount() > 0);
}

void TfStatQueryWindow::ListEveryTable()
{
    if (!holder_)
        return;
    TfStatQuery &h = *holder_;
    h.TableList.clear();
    if (TDBAccess *access = h.DBAccess(); access && access->TablePropsList) {
        const TTablePropsList *list = access->TablePropsList;
        for (int i = 0; i < list->Count(); ++i)
            if (TTableProps *t = list->GetItem(i))
                h.TableList.append({t, nullptr, t->GetLabel()});
    }
    fillCandidateList();
}

void TfStatQueryWindow::FindCandidate()
{
    if (!holder_ || TL->topLevelItemCount() == 0)
        return;
    using namespace statquerywindow_cpp;
    const auto tableOf = [this](const QTreeWidgetItem *item) {
        const int index = item->data(0, kCandidateRole).toInt();
        return index >= 0 && index < holder_->TableList.size() ? holder_->TableList[index].Props->TableName
                                                               : QString();
    };
    // Row n of the finder is item n of the list.
    QStringList lines;
    for (int i = 0; i < TL->topLevelItemCount(); ++i)
        lines << tableOf(TL->topLevelItem(i)) + QLatin1Char('=') + TL->topLevelItem(i)->text(0);
    TFindTableDlg finder(this);
    // The finder starts on the current candidate.
    if (QTreeWidgetItem *current = TL->currentItem()) {
        finder.LocateField = QStringLiteral("ID");
        finder.LocateValue = QString::number(TL->indexOfTopLevelItem(current));
    }
    if (!finder.ExecuteForList(&lines))
        return;
    const int row = finder.TID();
    if (row >= 0 && row < TL->topLevelItemCount()) {
        TL->setCurrentItem(TL->topLevelItem(row));
        TL->scrollToItem(TL->currentItem());
    }
}

int TfStatQueryWindow::AddCandidate(bool AsRoot, bool ByFormula)
{
    if (!holder_)
        return 0;
    const QTreeWidgetItem *item = TL->currentItem();
    if (!item)
        return 0;
    const int index = item->data(0, statquerywindow_cpp::kCandidateRole).toInt();
    if (index < 0 || index >= holder_->TableList.size())
        return 0;
    const TStatTableCandidate c = holder_->TableList[index];
    const bool showAll = tbShowAll->isChecked();
    const bool root = TV->topLevelItemCount() == 0 || (showAll && AsRoot);
    return AddTable(c.Props, ByFormula, false, showAll ? nullptr : c.Link, root);
}

int TfStatQueryWindow::AddTable(TTableProps *Props, bool JoinByFormula, bool KeepCandidate, TLinkInfo *Link,
                                bool AsRoot)
{
    using namespace statquerywindow_cpp;
    TfStatQuery &h = *holder_;
    h.TTables->CheckBrowseMode();
    // The candidate after the one added, to select once it is gone.
    QString next;
    if (const QTreeWidgetItem *cur = TL->currentItem()) {
        const int at = TL->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(cur));
        if (const QTreeWidgetItem *after = TL->topLevelItem(at + 1))
            next = after->text(0);
    }
    const int parent = AsRoot ? 0 : CurrentNode();
    const int node = h.AddTable(Props->TableName, parent, parent ? Link : nullptr, JoinByFormula && parent);
    const TStatTableNode *n = h.FindNode(node);
    {
        const QSignalBlocker block(TV);
        addItem(n);
        TV->expandAll();
    }
    bool becomesCurrent = KeepCandidate || (TV->topLevelItemCount() == 1 && !n->Parent);
    if (!KeepCandidate) {
        delete TL->currentItem();
        becomesCurrent = becomesCurrent || TL->topLevelItemCount() == 0;
    }
    if (becomesCurrent) {
        SelectNode(node);
    } else {
        // The fields of the new node are ready for the Fields page.
        h.FillAvailableFields(node);
        const QSignalBlocker block(TL);
        QTreeWidgetItem *select = nullptr;
        for (int i = 0; i < TL->topLevelItemCount() && !next.isEmpty(); ++i)
            if (TL->topLevelItem(i)->text(0) == next)
                select = TL->topLevelItem(i);
        if (!select && TL->topLevelItemCount() > 0)
            select = TL->topLevelItem(TL->topLevelItemCount() - 1);
        TL->setCurrentItem(select);
        // The current node's union choices now hold the new sibling.
        showTableProps();
    }
    bInTable->setEnabled(TL->topLevelItemCount() > 0);
    return node;
}

void TfStatQueryWindow::RemoveCurrentTable()
{
    if (!holder_)
        return;
    TfStatQuery &h = *holder_;
    const int node = CurrentNode();
    if (node == 0)
        return;
    const auto *temp = dynamic_cast<const TTempTableProps *>(h.NodeTable(node));
    if (temp && !statquerywindow_cpp::yes(h.LC1->GetConst(71)))
        return;
    const QString tempName = temp ? temp->TableName : QString();
    const QTreeWidgetItem *first = TV->topLevelItem(0);
    if (first && first->data(0, statquerywindow_cpp::kNodeRole).toInt() == node) {
        emptyDefinition();
    } else {
        const TStatTableNode *n = h.FindNode(node);
        const int parent = n && n->Parent ? n->Parent->Node : 0;
        h.RemoveTableNode(node);
        RebuildTree(parent);
    }
    // The definition is saved and read again without the temporary table.
    if (!tempName.isEmpty()) {
        QList<const TStatTableNode *> nodes = h.Nodes();
        const int at = int(nodes.indexOf(h.FindNode(CurrentNode())));
        reloadForTempTable(tempName, QString(), QString(), nullptr, at, QString());
    }
}

void TfStatQueryWindow::ReloadDefinition()
{
    if (!holder_)
        return;
    TfStatQuery &h = *holder_;
    const QList<const TStatTableNode *> nodes = h.Nodes();
    const int at = int(nodes.indexOf(h.FindNode(CurrentNode())));
    const QString file = GetFullFileName(*h.GetStatReport());
    // The result grid and the tree stay still meanwhile.
    DSResult->SetEnabled(false);
    {
        const QSignalBlocker block(TV);
        TV->clear();
        try {
            h.ClearDefinition();
            h.LoadDefinition(file);
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    }
    DSResult->SetEnabled(true);
    const QList<const TStatTableNode *> now = h.Nodes();
    RebuildTree(at >= 0 && at < now.size() ? now[at]->Node : 0);
}

void TfStatQueryWindow::ResaveDefinition(const QString &FileName)
{
    if (!holder_)
        return;
    holder_->ClearDefinition();
    holder_->LoadDefinition(FileName);
    holder_->SaveDefinition(FileName);
    RebuildTree();
}

// ------------------------------------------------------------ temporary tables

TfStatQueryWindow::TTempTableEditor &TfStatQueryWindow::TempTableEditor()
{
    static TTempTableEditor editor;
    return editor;
}

void TfStatQueryWindow::reloadForTempTable(const QString &Name, const QString &PreviousName, const QString &Structure,
                                           std::unique_ptr<TTableProps> Props, int Index, const QString &Table)
{
    TfStatQuery &h = *holder_;
    try {
        h.SaveAndReloadForTempTable(Name, PreviousName, Structure, std::move(Props));
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
    const QList<const TStatTableNode *> nodes = h.Nodes();
    int node = Index >= 0 && Index < nodes.size() ? nodes[Index]->Node : 0;
    if (!Table.isEmpty())
        for (const TStatTableNode *n : nodes)
            if (n->TableName.compare(Table, Qt::CaseInsensitive) == 0)
                node = n->Node;
    RebuildTree(node);
}

void TfStatQueryWindow::OpenCurrentTable()
{
    if (!holder_)
        return;
    const TStatTableNode *n = holder_->FindNode(CurrentNode());
    if (!n)
        return;
    const TTableProps *table = holder_->NodeTable(n->Node);
    if (dynamic_cast<const TTempTableProps *>(table)) {
        AddOrEditTempTable(true);
        return;
    }
    if (!table) {
        ShowErrorMessage(n->TableName + QStringLiteral(": metadata does not exits"));
        return;
    }
    try {
        QString chosen;
        LookupChooseKey(holder_->DBAccess(), table->TableName, QString(), 0, TLookupChooserContext(), QString(), chosen,
                        QString());
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

void TfStatQueryWindow::AddOrEditTempTable(bool Edit)
{
    using namespace statquerywindow_cpp;
    if (!holder_ || !PostTableRow())
        return;
    TfStatQuery &h = *holder_;
    const int node = CurrentNode();
    const auto *temp = Edit ? dynamic_cast<const TTempTableProps *>(h.NodeTable(node)) : nullptr;
    if (Edit && !temp)
        return;
    const QString file = GetFullFileName(*h.GetStatReport());
    QString structure, previous;
    if (temp) {
        previous = temp->TableName;
        TIniFileFake ini(file);
        structure = UnwrapIniBlanks(ini.ReadString(QStringLiteral("TEMP_TABLES"), previous, QString()));
    }
    QStringList existing;
    for (int i = 0; i < h.TempTableNames.Count(); ++i)
        existing << h.TempTableNames[i].toUpper();
    const bool accepted = TempTableEditor() ? TempTableEditor()(h.DBAccess(), structure, existing)
                                            : EditTempTable(h.DBAccess(), structure, existing);
    if (!accepted)
        return;
    std::unique_ptr<TTempTableProps> props;
    try {
        TTempTableStructHelper helper(h.DBAccess());
        props = helper.GetTempTableProps(structure);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    const QString name = props->TableName;
    const QList<const TStatTableNode *> nodes = h.Nodes();
    const int at = int(nodes.indexOf(h.FindNode(node)));
    if (Edit) {
        reloadForTempTable(name, previous.compare(name, Qt::CaseInsensitive) != 0 ? previous : QString(), structure,
                           std::move(props), at, QString());
        return;
    }
    // The new table is known under the report before it joins the tree.
    {
        TTempTableStructHelper helper(h.DBAccess());
        h.DBAccess()->SetTempTableProps(file, name, helper.GetTempTableProps(structure).release());
    }
    const int added = h.AddTable(name, node, nullptr, node != 0);
    h.GetStatReport()->InitProc.AutoRun = true;
    const QList<const TStatTableNode *> now = h.Nodes();
    reloadForTempTable(name, QString(), structure, std::move(props), int(now.indexOf(h.FindNode(added))), QString());
    if (node != 0) {
        // Joined under a node: its join formula is what the user writes next.
        PC->setCurrentWidget(pgTables);
        fJoin->setFocus();
    }
}

void TfStatQueryWindow::emptyDefinition()
{
    TfStatQuery &h = *holder_;
    // The subqueries of the definition leave the file at the next save.
    for (int i = 0; i < h.SubqueryNames.Count(); ++i) {
        const QString number = h.SubqueryNames.ValueFromIndex(i);
        if (h.RemovedSubqueries.IndexOfName(number) < 0)
            h.RemovedSubqueries.Add(number + QLatin1Char('=') + h.SubqueryNames.Names(i));
    }
    h.SubqueryNames.Clear();
    h.NewSubqueries.Clear();
    if (h.Header)
        h.Header->UpdateTable.clear();
    for (const TStatTableNode *root : h.Roots())
        h.RemoveTableNode(root->Node);
    h.SelectedNode = 0;
    h.LinkKindFilter = 0;
    {
        const QSignalBlocker block(cbTableLinksFilter);
        cbTableLinksFilter->setCurrentIndex(0);
    }
    RebuildTree();
}

// ------------------------------------------------------------ subqueries

std::function<int(TfStatQueryWindow &)> &TfStatQueryWindow::SubqueryDialog()
{
    static std::function<int(TfStatQueryWindow &)> dialog;
    return dialog;
}

void TfStatQueryWindow::updateSubqueryButtons()
{
    const bool current = insertTarget_ && insertTarget_->HasCurrentMarker();
    tbSQProp->setEnabled(current);
    tbDelSQ->setEnabled(current);
    // Nothing is inserted into a marker.
    tbInsSQ->setEnabled(!current && CurrentNode() != 0);
}

int TfStatQueryWindow::runSubquery(int Number, const QString &Name, QString &NewName)
{
    TfStatQuery &h = *holder_;
    auto *sub = new TfStatQuery;
    sub->SetDBAccess(h.DBAccess());
    sub->SetSubqueryMode(true);
    sub->ParentQuery = &h;
    const QString file = GetFullFileName(*h.GetStatReport());
    if (IniFileExists(file)) {
        sub->LoadDefinition(file, Number);
    } else {
        // A report not saved yet: the subquery starts empty under the
        // report's header.
        sub->SetHeader(std::make_unique<TStatReport>(*h.GetStatReport()));
        sub->SubqueryNumber = Number;
    }
    sub->SubqueryName = Name;
    sub->LoadedSubqueryName = Name;
    QPointer<TfStatQueryWindow> window = CreateStatQueryWindow(sub, true);
    window->setWindowState(Qt::WindowNoState);
    const int result = SubqueryDialog() ? SubqueryDialog()(*window) : window->ShowModal();
    NewName = sub->SubqueryName;
    delete window.data();
    return result;
}

void TfStatQueryWindow::SetInsertTarget(TStatConditionEdit *Edit) { insertTarget_ = Edit; }

void TfStatQueryWindow::showFieldDialog()
{
    if (!FieldDialog())
        return;
    FieldDialog()(*this, *holder_);
    // The field window's editor was the subquery actions' target while it
    // was shown; the row conditions are again.
    insertTarget_ = fWhere;
    updateSubqueryButtons();
}

bool TfStatQueryWindow::saveFieldRow()
{
    try {
        auto *field = findChild<TfStatField *>(QString(), Qt::FindDirectChildrenOnly);
        if (field && field->DS->DataSet())
            field->SaveRow();
        else if (holder_->TSelect->State() == dsEdit || holder_->TSelect->State() == dsInsert)
            holder_->TSelect->Post();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    return true;
}

void TfStatQueryWindow::InsertSubquery()
{
    if (!holder_ || CurrentNode() == 0)
        return;
    TStatConditionEdit *target = insertTarget_ ? insertTarget_.data() : fWhere;
    if (target->HasCurrentMarker() || !saveFieldRow())
        return;
    TfStatQuery &h = *holder_;
    const int number = h.NextSubqueryNumber();
    QString name;
    if (runSubquery(number, QString(), name) != MsgDlgBtnModalResult(mbOK))
        return;
    h.NewSubqueries.Add(QString::number(number) + QLatin1Char('=') + name);
    h.SubqueryNames.Add(name + QLatin1Char('=') + QString::number(number));
    target->InsertMarker(name);
}

void TfStatQueryWindow::ShowSubquery(const QString &Name)
{
    if (!holder_)
        return;
    TfStatQuery &h = *holder_;
    const int at = h.SubqueryNames.IndexOfName(Name);
    if (at < 0)
        return;
    const int number = h.SubqueryNames.ValueFromIndex(at).trimmed().toInt();
    if (!saveFieldRow())
        return;
    QString name;
    if (runSubquery(number, h.SubqueryNames.Names(at), name) != MsgDlgBtnModalResult(mbOK) ||
        name == h.SubqueryNames.Names(at))
        return;
    // A renamed subquery: its marker and its entries take the new name.
    h.SubqueryNames.Put(at, name + QLatin1Char('=') + QString::number(number));
    const int fresh = h.NewSubqueries.IndexOfName(QString::number(number));
    if (fresh >= 0)
        h.NewSubqueries.Put(fresh, QString::number(number) + QLatin1Char('=') + name);
    TStatConditionEdit *target = insertTarget_ ? insertTarget_.data() : fWhere;
    target->ReplaceMarker(Name, name);
}

void TfStatQueryWindow::DeleteSubquery(const QString &Name)
{
    if (!holder_ || !saveFieldRow() || !statquerywindow_cpp::yes(holder_->LC1->FormatConst(41, Name)))
        return;
    TStatConditionEdit *target = insertTarget_ ? insertTarget_.data() : fWhere;
    target->RemoveMarker(Name);
    holder_->DeleteSubquery(Name);
    updateSubqueryButtons();
}

// ------------------------------------------------------------ pages

void TfStatQueryWindow::ShowWindow()
{
    show();
    raise();
    activateWindow();
}

void TfStatQueryWindow::ShowPage(TStatDesignerPage Page)
{
    QWidget *pages[] = {pgTables, pgFields, pgQuery, pgResult};
    updateResultPage();
    PC->setCurrentWidget(pages[int(Page)]);
}

void TfStatQueryWindow::SQLTextChanged()
{
    if (!holder_)
        return;
    Highlighter->SetTopRows(holder_->Request->PacketRecords);
    fQuery->setPlainText(holder_->SQLText);
}

void TfStatQueryWindow::ResultTextChanged()
{
    if (holder_)
        pRes->setText(holder_->ResultText);
    updateResultPage();
}

void TfStatQueryWindow::updateResultPage()
{
    const bool open = holder_ && holder_->Cache->GetActive();
    PC->setTabVisible(PC->indexOf(pgResult), open);
}

void TfStatQueryWindow::pageChanged(int Index)
{
    if (!holder_ || changingBack_)
        return;
    QWidget *page = PC->widget(Index);
    // Leaving the Tables page requires valid tables.
    if (PC->widget(lastPage_) == pgTables && page != pgTables && !holder_->ValidateTables()) {
        changingBack_ = true;
        PC->setCurrentIndex(lastPage_);
        changingBack_ = false;
        return;
    }
    lastPage_ = Index;
    if (page == pgFields) {
        // The tree moves onto the Fields page.
        pTV2->layout()->addWidget(TV);
        TV->expandAll();
        if (holder_->TSelect->IsEmpty() && TV->topLevelItemCount() > 0)
            SelectNode(TV->topLevelItem(0)->data(0, statquerywindow_cpp::kNodeRole).toInt());
        if (CurrentNode() != 0)
            holder_->FillAvailableFields(CurrentNode());
    } else if (page == pgTables) {
        static_cast<QVBoxLayout *>(pTV1->layout())->addWidget(TV);
    } else if (page == pgQuery) {
        if (holder_->ValidateFields())
            holder_->GenerateSQL(false);
    }
}

void TfStatQueryWindow::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    if (Event->spontaneous() || !holder_)
        return;
    // The run model published to the active filters is none while the
    // designer is open.
    TCurrentModelAF::SetCurrentModel(nullptr);
    tbSave->setEnabled(!holder_->ReadOnly);
    if (!holder_->Roots().isEmpty())
        PC->setCurrentWidget(pgFields);
}

// ------------------------------------------------------------ saving and closing

void TfStatQueryWindow::takeSubqueryPanel()
{
    if (!holder_ || !holder_->SubqueryMode())
        return;
    holder_->SubqueryName = fSubqueryName->text().trimmed();
    holder_->LinkFormula = fLink->toPlainText();
    if (holder_->Header)
        holder_->Header->RunOptions.SelectDistinct = cbSelectDistinct->isChecked();
}

bool TfStatQueryWindow::saveDefinition()
{
    TfStatQuery &h = *holder_;
    if (!PostTableRow())
        return false;
    takeSubqueryPanel();
    const TStatReport *report = h.Header ? h.Header.get() : h.ParentQuery ? h.ParentQuery->Header.get() : nullptr;
    if (!report)
        return false;
    bool saved = false;
    try {
        saved = h.SaveDefinition(GetFullFileName(*report));
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    if (!saved)
        return false;
    h.RenewSnapshot();
    h.LoadedSubqueryName = h.SubqueryName;
    return true;
}

bool TfStatQueryWindow::SaveReport()
{
    if (!holder_ || !saveDefinition())
        return false;
    // A subquery designer closes with OK once saved.
    if (holder_->SubqueryMode()) {
        ModalResult = MsgDlgBtnModalResult(mbOK);
        close();
    }
    return true;
}

bool TfStatQueryWindow::closeQuery()
{
    if (!holder_)
        return true;
    TfStatQuery &h = *holder_;
    if (!PostTableRow())
        return false;
    takeSubqueryPanel();
    const bool modified = h.IsModified();
    const bool lookupChanged = h.LookupTableName != h.SavedLookupTableName;
    if (!modified && !lookupChanged)
        return true;
    const int answer = OrvMessageDlgBtns(h.LC1->GetConst(32), mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
    if (answer == MsgDlgBtnModalResult(mbNo)) {
        // What was created for the definition since it opened goes again.
        try {
            h.DiscardNewSubqueries();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
            return false;
        }
        return true;
    }
    if (answer != MsgDlgBtnModalResult(mbYes))
        return false;
    if (modified) {
        if (!saveDefinition())
            return false;
    } else if (!h.SubqueryMode()) {
        h.UpdateLookupsMap();
    }
    if (h.SubqueryMode())
        ModalResult = MsgDlgBtnModalResult(mbOK);
    return true;
}

void TfStatQueryWindow::closeEvent(QCloseEvent *Event)
{
    if (!closeQuery()) {
        Event->ignore();
        return;
    }
    TorvCustomForm::closeEvent(Event);
    if (Event->isAccepted())
        TCurrentModelAF::ClearCurrentModel();
}

TStatInputOrderDialog &StatQueryInputOrderDialog()
{
    static TStatInputOrderDialog dialog;
    return dialog;
}

bool EditStatQueryInputOrder(TfStatQuery &Holder, QWidget *Parent)
{
    TStatReport *report = Holder.GetStatReport();
    Holder.BuildRequest(Holder.Request, Holder.Filters(), false);
    QStringList order = Holder.InputOrder.ToStringList();
    bool groups = report->RunOptions.ShowGroups, columns = report->RunOptions.ShowColumns;
    if (StatQueryInputOrderDialog()) {
        if (!StatQueryInputOrderDialog()(Holder.Filters(), order, groups, columns))
            return false;
    } else {
        TfStatInput dialog(Parent);
        if (!dialog.Execute(Holder.Filters(), order, columns, groups))
            return false;
        order = dialog.NewOrder();
        groups = dialog.cbGroups->isChecked();
        columns = dialog.cbColumns->isChecked();
    }
    Holder.InputOrder.Assign(order);
    report->RunOptions.ShowGroups = groups;
    report->RunOptions.ShowColumns = columns;
    return true;
}

TStatViewDialog &StatQueryViewDialog()
{
    static TStatViewDialog dialog;
    return dialog;
}

bool EditStatQueryView(TfStatQuery &Holder)
{
    if (!StatQueryViewDialog() || !Holder.ValidateTables() || !Holder.ValidateFields())
        return false;
    Holder.GenerateSQL(true);
    TStatViewDefinition view;
    view.Name = Holder.ViewName;
    view.Title = Holder.ViewTitle;
    view.AutoLinks = Holder.AutoLinks;
    view.Overrides = Holder.ViewOverrides.ToStringList();
    view.SQL = Holder.SQLText;
    view.Holder = &Holder;
    const QList<const TStatTableNode *> roots = Holder.Roots();
    if (view.Name.isEmpty() && !roots.isEmpty())
        view.Name = roots.first()->TableName + QStringLiteral("_STAT_VIEW_1");
    if (view.Title.isEmpty())
        view.Title = Holder.GetStatReport()->Title + Holder.LC1->GetConst(49);
    if (!StatQueryViewDialog()(view))
        return false;
    Holder.ViewName = view.DropName ? QString() : view.Name.trimmed();
    Holder.ViewTitle = view.Title;
    Holder.ViewOverrides.Assign(view.Overrides);
    Holder.AutoLinks = view.AutoLinks;
    return true;
}
