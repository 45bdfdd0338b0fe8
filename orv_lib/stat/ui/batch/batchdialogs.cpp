#include "orv_lib/stat/ui/batch/batchdialogs.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/stat/ui/batch/batchnodeprops.h"
#include "orv_lib/stat/ui/batch/batchrundialog.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtGui/QScreen>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace batchdialogs_cpp {

QString sysMsg(int Index, const char *Fallback)
{
    try {
        const QString s = LCText(QStringLiteral("sys_msg"), Index);
        if (!s.isEmpty())
            return s;
    } catch (const std::exception &) {
    }
    return QString::fromUtf8(Fallback);
}

bool run(QDialog *Dialog)
{
    if (const TBatchDialogRunner &runner = BatchDialogRunner())
        return runner(Dialog);
    return Dialog->exec() == QDialog::Accepted;
}

// The alias of the field a line stands for.
constexpr int AliasRole = Qt::UserRole;
// Six blanks before the title of a sort line.
const QString LineIndent = QStringLiteral("      ");

} // namespace batchdialogs_cpp

TBatchDialogRunner &BatchDialogRunner()
{
    static TBatchDialogRunner runner;
    return runner;
}

// ------------------------------------------------------------ link dialog

TfStatBatchLink::TfStatBatchLink(QWidget *Parent) : QDialog(Parent)
{
    using namespace batchdialogs_cpp;
    setObjectName(QStringLiteral("fStatBatchLink"));
    resize(520, 380);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Встраивание в пакет - %s")});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sbParams = statdialogs::Named<QScrollArea>(this, "sbParams");
    sbParams->setWidgetResizable(true);
    layout->addWidget(sbParams, 1);
    bOk = statdialogs::Button(this, "bOk", sysMsg(14, "&OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", sysMsg(15, "&Annuler"));
    layout->addWidget(statdialogs::ButtonPanel(this, "pButtons", {bOk, bCancel}));
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QObject *TfStatBatchLink::ParamsHost() { return sbParams; }

bool TfStatBatchLink::Execute(const QString &NodeCaption)
{
    setWindowTitle(LC1->FormatConst(1, NodeCaption));
    return batchdialogs_cpp::run(this);
}

// ------------------------------------------------------------ order dialog

TDbRequestOrderEditDialog::TDbRequestOrderEditDialog(QWidget *Parent) : QDialog(Parent)
{
    using namespace batchdialogs_cpp;
    setObjectName(QStringLiteral("DbRequestOrderEditDialog"));
    setWindowTitle(QStringLiteral("Задать сортировку результата запроса"));
    resize(620, 360);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=По возрастанию")});
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);

    GFields = statdialogs::Named<QTableWidget>(this, "GFields");
    GFields->setColumnCount(2);
    GFields->setHorizontalHeaderLabels({QStringLiteral("Алиас"), QStringLiteral("Заголовок")});
    GFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    GFields->setSelectionMode(QAbstractItemView::SingleSelection);
    GFields->verticalHeader()->hide();
    GFields->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(GFields, 1);

    auto *buttons = new QToolBar(this);
    buttons->setObjectName(QStringLiteral("tbButtons"));
    buttons->setOrientation(Qt::Vertical);
    const auto tool = [&](const char *Name, const QString &Text) {
        auto *b = statdialogs::Named<QToolButton>(buttons, Name);
        b->setText(Text);
        buttons->addWidget(b)->setObjectName(b->objectName());
        return b;
    };
    tbIn = tool("tbIn", QStringLiteral(">"));
    tbOut = tool("tbOut", QStringLiteral("<"));
    tbUp = tool("tbUp", QStringLiteral("↑"));
    tbUp->setProperty("Tag", -1);
    tbDown = tool("tbDown", QStringLiteral("↓"));
    tbDown->setProperty("Tag", 1);
    row->addWidget(buttons);

    ListBoxOrder = statdialogs::Named<QListWidget>(this, "ListBoxOrder");
    row->addWidget(ListBoxOrder, 1);

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("&Применить"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("&Отмена"));
    layout->addWidget(statdialogs::ButtonPanel(this, "pButtons", {bOk, bCancel}));

    connect(tbIn, &QToolButton::clicked, this, [this] { tbInClick(); });
    connect(GFields, &QTableWidget::cellDoubleClicked, this, [this] { tbInClick(); });
    connect(tbOut, &QToolButton::clicked, this, [this] { tbOutClick(); });
    connect(tbUp, &QToolButton::clicked, this, [this] { MoveLine(-1); });
    connect(tbDown, &QToolButton::clicked, this, [this] { MoveLine(1); });
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDbRequestOrderEditDialog::SetRequest(const TDBRequest &Request, const QString &Caption)
{
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + Caption);
    GFields->setRowCount(0);
    ListBoxOrder->clear();
    auto *header = new QListWidgetItem(LC1->GetConst(1), ListBoxOrder);
    header->setFlags(Qt::ItemIsEnabled);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    for (int i = 0; i < Request.Select().Count(); ++i) {
        const TSelectItem *item = Request.Select().GetItem(i);
        const QString alias = item->GetFieldName();
        if (alias.compare(QLatin1String(BatchRecordKey), Qt::CaseInsensitive) == 0 ||
            alias.compare(QLatin1String(BatchMasterKey), Qt::CaseInsensitive) == 0)
            continue;
        const int row = GFields->rowCount();
        GFields->insertRow(row);
        GFields->setItem(row, 0, new QTableWidgetItem(alias));
        GFields->setItem(row, 1, new QTableWidgetItem(item->Title));
    }
    for (int i = 0; i < Request.Order().Count(); ++i) {
        const TOrderItem *item = Request.Order().GetItem(i);
        for (int row = 0; row < GFields->rowCount(); ++row)
            if (GFields->item(row, 0)->text().compare(item->FieldName(), Qt::CaseInsensitive) == 0) {
                addLine(row, !item->Desc);
                break;
            }
    }
    if (GFields->rowCount() > 0)
        GFields->setCurrentCell(0, 0);
}

void TDbRequestOrderEditDialog::addLine(int Row, bool Ascending)
{
    const QString alias = GFields->item(Row, 0)->text();
    QString title = GFields->item(Row, 1)->text();
    if (title.isEmpty())
        title = alias;
    auto *line = new QListWidgetItem(batchdialogs_cpp::LineIndent + title, ListBoxOrder);
    line->setData(batchdialogs_cpp::AliasRole, alias);
    line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    line->setCheckState(Ascending ? Qt::Checked : Qt::Unchecked);
}

void TDbRequestOrderEditDialog::tbInClick()
{
    const int row = GFields->currentRow();
    if (row < 0)
        return;
    const QString alias = GFields->item(row, 0)->text();
    for (int i = 1; i < ListBoxOrder->count(); ++i)
        if (ListBoxOrder->item(i)->data(batchdialogs_cpp::AliasRole).toString() == alias)
            return;
    addLine(row, true);
    ListBoxOrder->setCurrentRow(ListBoxOrder->count() - 1);
}

void TDbRequestOrderEditDialog::tbOutClick()
{
    const int line = ListBoxOrder->currentRow();
    if (line < 1)
        return;
    delete ListBoxOrder->takeItem(line);
    if (ListBoxOrder->count() > 1)
        ListBoxOrder->setCurrentRow(line == 1 ? 1 : line - 1);
}

void TDbRequestOrderEditDialog::MoveLine(int Direction)
{
    const int line = ListBoxOrder->currentRow();
    const int target = line + Direction;
    if (line < 1 || target < 1 || target >= ListBoxOrder->count())
        return;
    QListWidgetItem *item = ListBoxOrder->takeItem(line);
    ListBoxOrder->insertItem(target, item);
    ListBoxOrder->setCurrentRow(target);
}

QStringList TDbRequestOrderEditDialog::OrderLines() const
{
    QStringList out;
    for (int i = 1; i < ListBoxOrder->count(); ++i) {
        const QListWidgetItem *line = ListBoxOrder->item(i);
        QString text = line->data(batchdialogs_cpp::AliasRole).toString();
        if (line->checkState() != Qt::Checked)
            text += QStringLiteral(" DESC");
        out << text;
    }
    return out;
}

void TDbRequestOrderEditDialog::Apply(TDBRequest &Request) const
{
    TOrderSection &order = Request.Order();
    order.Clear();
    for (int i = 1; i < ListBoxOrder->count(); ++i) {
        const QListWidgetItem *line = ListBoxOrder->item(i);
        TOrderItem *item = order.Add();
        item->SetText(line->data(batchdialogs_cpp::AliasRole).toString());
        item->Desc = line->checkState() != Qt::Checked;
    }
}

bool EditRequestOrder(TDBRequest *Request, const QString &Caption)
{
    if (!Request)
        return false;
    TDbRequestOrderEditDialog dialog;
    dialog.SetRequest(*Request, Caption);
    if (!batchdialogs_cpp::run(&dialog))
        return false;
    dialog.Apply(*Request);
    return true;
}

// ------------------------------------------------------------ export names

TSaveBatchDBFDialog::TSaveBatchDBFDialog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("SaveBatchDBFDialog"));
    setWindowTitle(QStringLiteral("Сохранение результатов запроса"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Каталог результата запроса"), QStringLiteral("2=Запрос"),
                               QStringLiteral("3=Имя файла"), QStringLiteral("4=Пожалуйста укажите имя файла!"),
                               QStringLiteral("5=Имя файла должно быть уникальным!")});
    auto *layout = new QVBoxLayout(this);
    auto *path = new QHBoxLayout;
    fPath = statdialogs::Named<QLineEdit>(this, "fPath");
    bSelPath = statdialogs::Named<QToolButton>(this, "bSelPath");
    bSelPath->setText(QStringLiteral("..."));
    path->addWidget(fPath, 1);
    path->addWidget(bSelPath);
    layout->addLayout(path);
    FileNamesList = statdialogs::Named<QTableWidget>(this, "FileNamesList");
    FileNamesList->setColumnCount(2);
    FileNamesList->setHorizontalHeaderLabels({LC1->GetConst(2), LC1->GetConst(3)});
    FileNamesList->verticalHeader()->hide();
    FileNamesList->horizontalHeader()->setStretchLastSection(true);
    FileNamesList->setColumnWidth(0, 200);
    FileNamesList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    layout->addWidget(FileNamesList, 1);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("Применить"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Отмена"));
    pBottom = statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel});
    layout->addWidget(pBottom);
    resize(480, 300);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bSelPath, &QToolButton::clicked, this, [this] { bSelPathClick(); });
    connect(FileNamesList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *Item) {
        if (filling_ || Item->column() != 1)
            return;
        SetFileName(Item->row(), Item->text());
    });
}

void TSaveBatchDBFDialog::SetNames(const QString &Folder, const QStringList &Names)
{
    filling_ = true;
    fPath->setText(Folder);
    names_ = Names;
    FileNamesList->setRowCount(0);
    for (const QString &line : Names) {
        const int row = FileNamesList->rowCount();
        FileNamesList->insertRow(row);
        auto *caption = new QTableWidgetItem(line.section(QLatin1Char('='), 0, 0));
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        FileNamesList->setItem(row, 0, caption);
        FileNamesList->setItem(row, 1, new QTableWidgetItem(line.section(QLatin1Char('='), 1)));
    }
    filling_ = false;
}

QString TSaveBatchDBFDialog::Folder() const { return fPath->text(); }

QStringList TSaveBatchDBFDialog::Names() const { return names_; }

bool TSaveBatchDBFDialog::SetFileName(int Row, const QString &Name)
{
    const QString name = Name.trimmed();
    QString error;
    if (name.isEmpty())
        error = LC1->GetConst(4);
    for (int i = 0; error.isEmpty() && i < names_.size(); ++i)
        if (i != Row && names_[i].section(QLatin1Char('='), 1).compare(name, Qt::CaseInsensitive) == 0)
            error = LC1->GetConst(5);
    if (error.isEmpty() && !IsPlainBatchFileName(name))
        error = QStringLiteral("The file name \"%1\" is not a plain file name.").arg(name);
    if (!error.isEmpty()) {
        OrvShowMessage(error, mtError);
        filling_ = true;
        FileNamesList->item(Row, 1)->setText(names_[Row].section(QLatin1Char('='), 1));
        filling_ = false;
        return false;
    }
    names_[Row] = names_[Row].section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + name;
    if (FileNamesList->item(Row, 1)->text() != name) {
        filling_ = true;
        FileNamesList->item(Row, 1)->setText(name);
        filling_ = false;
    }
    return true;
}

void TSaveBatchDBFDialog::FitToLines(int MaxHeight)
{
    const int line = FileNamesList->verticalHeader()->defaultSectionSize() + (FileNamesList->showGrid() ? 1 : 0);
    const int borders = 2 * FileNamesList->frameWidth();
    int lines = FileNamesList->rowCount();
    const auto listHeight = [&] { return line * (lines + 1) + borders; };
    const auto dialogHeight = [&] {
        const QMargins m = layout()->contentsMargins();
        return m.top() + fPath->sizeHint().height() + layout()->spacing() + listHeight() + layout()->spacing() +
               pBottom->sizeHint().height() + m.bottom() + 9;
    };
    while (lines > 0 && dialogHeight() > MaxHeight)
        --lines;
    FileNamesList->setFixedHeight(listHeight());
    resize(width(), dialogHeight());
}

void TSaveBatchDBFDialog::bSelPathClick()
{
    QString folder = fPath->text();
    bool ok = false;
    if (BrowseFolder) {
        ok = BrowseFolder(folder, LC1->GetConst(1));
    } else {
        folder = QFileDialog::getExistingDirectory(this, LC1->GetConst(1), orvwin::LocalPath(folder));
        ok = !folder.isEmpty();
    }
    if (ok)
        fPath->setText(folder);
}

bool ChooseBatchExportFiles(QString &Folder, QStringList &Names)
{
    TSaveBatchDBFDialog dialog;
    dialog.SetNames(Folder, Names);
    if (const QScreen *screen = dialog.screen())
        dialog.FitToLines(screen->availableGeometry().height());
    if (!batchdialogs_cpp::run(&dialog))
        return false;
    Folder = dialog.Folder();
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')) && !Folder.endsWith(QLatin1Char('\\')))
        Folder += QLatin1Char('/');
    Names = dialog.Names();
    return true;
}

bool IsPlainBatchFileName(const QString &Name)
{
    return !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) && !Name.contains(QLatin1Char(':')) &&
           !Name.contains(QStringLiteral(".."));
}

// ------------------------------------------------------------ registration

void RegisterBatchDialogs()
{
    TBatchDialogs &d = BatchDialogs();
    d.MakeLinkDialog = [] { return std::make_unique<TfStatBatchLink>(); };
    d.EditOrder = [](TDBRequest *Design, const QString &NodeCaption) { return EditRequestOrder(Design, NodeCaption); };
    d.EditNodeSettings = EditBatchNodeSettings;
    d.MakeRunDialog = []() -> std::unique_ptr<IBatchRunDialog> {
        auto dialog = std::unique_ptr<TBatchRunDialog>(CreateForm<TBatchRunDialog>());
        return dialog;
    };
}

void UnregisterBatchDialogs()
{
    TBatchDialogs &d = BatchDialogs();
    d.MakeLinkDialog = {};
    d.EditOrder = {};
    d.EditNodeSettings = {};
    d.MakeRunDialog = {};
}
