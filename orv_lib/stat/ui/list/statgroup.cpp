#include "orv_lib/stat/ui/list/statgroup.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/toolbutton.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace statgroup_cpp {

constexpr int IdRole = Qt::UserRole + 1;

const QString sID = QStringLiteral("ID");
const QString sValue = QStringLiteral("Value");
const QString sGroups = QStringLiteral("GROUPS");

bool nameLess(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

// Rows order by name without regard to letter case.
class TNameItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override { return nameLess(text(), other.text()); }
};

// The editor of a name takes at most MaxNameLength characters.
class TNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setMaxLength(TfStatGroup::MaxNameLength);
        return w;
    }
};

// The grid says whether a cell editor is open.
class TGroupGrid : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    bool Editing() const { return state() == EditingState; }
};

bool editing(QTableWidget *grid) { return static_cast<TGroupGrid *>(grid)->Editing(); }

} // namespace statgroup_cpp

std::vector<TStatGroupRow> ReadStatGroups(const QString &FileName, qint32 *LastID)
{
    using namespace statgroup_cpp;
    std::vector<TStatGroupRow> rows;
    if (LastID)
        *LastID = 0;
    if (!IniFileExists(FileName))
        return rows;
    TIniFileFake ini(FileName, true);
    if (LastID)
        *LastID = ini.ReadInteger(sID, sValue, 0);
    TStringList keys;
    ini.ReadSection(sGroups, &keys);
    for (int i = 0; i < keys.Count(); ++i) {
        const QString key = keys.Get(i);
        bool ok = false;
        const qint32 id = key.mid(1).toInt(&ok);
        rows.push_back({ok ? id : 0, ini.ReadString(sGroups, key, QString())});
    }
    return rows;
}

void WriteStatGroups(const QString &FileName, qint32 LastID, std::vector<TStatGroupRow> Rows)
{
    using namespace statgroup_cpp;
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const TStatGroupRow &a, const TStatGroupRow &b) { return nameLess(a.Name, b.Name); });
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    TIniFileFake ini(FileName);
    ini.WriteInteger(sID, sValue, LastID);
    ini.EraseSection(sGroups);
    for (const TStatGroupRow &r : Rows)
        ini.WriteString(sGroups, QStringLiteral("G") + QString::number(r.ID), r.Name);
    ini.UpdateFile();
}

TfStatGroup::TfStatGroup(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace statgroup_cpp;
    setObjectName(QStringLiteral("fStatGroup"));
    // A dialog of its owner window, not a part of it.
    setWindowFlags(Qt::Dialog);
    setWindowTitle(QStringLiteral("Groupes de rapports"));
    resize(360, 380);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QString::fromUtf8("1=Удалить группу?"),
                               QString::fromUtf8("2=Le nom du groupe ne peut pas être vide.")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    tbNew = AddStatToolButton(ToolBar, "tbNew", QStringLiteral("Nouveau groupe"), QStyle::SP_FileDialogNewFolder);
    tbDelete = AddStatToolButton(ToolBar, "tbDelete", QStringLiteral("Supprimer le groupe"), QStyle::SP_TrashIcon);
    layout->addWidget(ToolBar);

    Grid = new TGroupGrid(0, 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QString::fromUtf8("Группа")});
    Grid->setColumnWidth(0, 300);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    Grid->setItemDelegate(new TNameDelegate(Grid));
    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(6, 0, 6, 0);
    gridRow->addWidget(Grid);
    layout->addLayout(gridRow, 1);

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Annuler"));
    layout->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));

    connect(tbNew, &QToolButton::clicked, this, &TfStatGroup::NewClick);
    connect(tbDelete, &QToolButton::clicked, this, &TfStatGroup::DeleteClick);
    connect(bOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { ModalResult = 2; });
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { rowChanged(item->row()); });
}

void TfStatGroup::SetFileName(const QString &FileName)
{
    fileName_ = FileName;
    filling_ = true;
    Grid->setRowCount(0);
    for (const TStatGroupRow &r : ReadStatGroups(FileName, &lastId_)) {
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        auto *item = new statgroup_cpp::TNameItem(r.Name);
        item->setData(statgroup_cpp::IdRole, r.ID);
        Grid->setItem(row, 0, item);
    }
    filling_ = false;
    sortRows();
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, 0);
}

std::vector<TStatGroupRow> TfStatGroup::Rows() const
{
    std::vector<TStatGroupRow> rows;
    for (int i = 0; i < Grid->rowCount(); ++i)
        if (const QTableWidgetItem *item = Grid->item(i, 0))
            rows.push_back({item->data(statgroup_cpp::IdRole).toInt(), item->text()});
    std::stable_sort(rows.begin(), rows.end(), [](const TStatGroupRow &a, const TStatGroupRow &b) {
        return statgroup_cpp::nameLess(a.Name, b.Name);
    });
    return rows;
}

// A changed current cell commits the open editor.
void TfStatGroup::commitEdit()
{
    if (!statgroup_cpp::editing(Grid))
        return;
    const QModelIndex current = Grid->currentIndex();
    Grid->setCurrentIndex(QModelIndex());
    Grid->setCurrentIndex(current);
}

// A row posted without an id takes the next one.
void TfStatGroup::rowChanged(int Row)
{
    if (filling_)
        return;
    QTableWidgetItem *item = Grid->item(Row, 0);
    if (!item)
        return;
    filling_ = true;
    if (item->data(statgroup_cpp::IdRole).toInt() == 0 && !item->text().isEmpty())
        item->setData(statgroup_cpp::IdRole, ++lastId_);
    filling_ = false;
    if (item->data(statgroup_cpp::IdRole).toInt() != 0) {
        sortRows();
        Grid->setCurrentItem(item);
    }
}

void TfStatGroup::sortRows()
{
    filling_ = true;
    Grid->sortItems(0, Qt::AscendingOrder);
    filling_ = false;
}

void TfStatGroup::NewClick()
{
    commitEdit();
    const int row = Grid->rowCount();
    filling_ = true;
    Grid->insertRow(row);
    auto *item = new statgroup_cpp::TNameItem(QString());
    item->setData(statgroup_cpp::IdRole, 0);
    Grid->setItem(row, 0, item);
    filling_ = false;
    Grid->setCurrentCell(row, 0);
    Grid->setFocus();
    Grid->editItem(item);
}

void TfStatGroup::DeleteClick()
{
    const int row = Grid->currentRow();
    if (row < 0 || row >= Grid->rowCount())
        return;
    if (OrvMessageDlgBtns(LC1->GetConst(1), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
        return;
    // The editor of the row goes without being posted.
    if (statgroup_cpp::editing(Grid))
        Grid->setCurrentIndex(QModelIndex());
    Grid->removeRow(row);
}

bool TfStatGroup::OkClick()
{
    commitEdit();
    // A new row whose name was never entered was not posted: it goes.
    for (int i = Grid->rowCount() - 1; i >= 0; --i) {
        const QTableWidgetItem *item = Grid->item(i, 0);
        if (!item || (item->data(statgroup_cpp::IdRole).toInt() == 0 && item->text().isEmpty()))
            Grid->removeRow(i);
    }
    for (int i = 0; i < Grid->rowCount(); ++i)
        if (Grid->item(i, 0)->text().trimmed().isEmpty()) {
            Grid->setCurrentCell(i, 0);
            Grid->setFocus();
            ShowErrorMessage(LC1->GetConst(2));
            return false;
        }
    WriteStatGroups(fileName_, lastId_, Rows());
    ModalResult = 1;
    return true;
}

bool EditStatGroups(const QString &FileName, QWidget *Parent)
{
    RegisterFormClass<TfStatGroup>();
    std::unique_ptr<TfStatGroup> form(CreateForm<TfStatGroup>(Parent));
    form->SetFileName(FileName);
    return form->ShowModal() == 1;
}
