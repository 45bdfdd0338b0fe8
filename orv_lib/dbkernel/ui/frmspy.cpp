/*
 * Shows the process's timing counters in a grid, through two copies. UpdateGrid turns the timer's
 * counters into rows of the in-memory data set cCounters, and the grid model then copies that data
 * set's display texts for the view. Neither copy follows its source by itself: new measurements
 * appear after UpdateGrid, and a changed row order after the model's Reload. The window is held in
 * one process-wide pointer and can be created from the timer's hook.
 */
#include "frmspy.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/trace/querytimer.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

// ------------------------------------------------------------ grid model

void TDataSetGridModel::SetDataSet(TDataSet *dataSet)
{
    // The reset calls must enclose the whole change, since row and column counts may both differ
    // afterwards and the view must drop its old indexes.
    beginResetModel();
    dataSet_ = dataSet;
    take();
    endResetModel();
}

void TDataSetGridModel::Reload()
{
    beginResetModel();
    take();
    endResetModel();
}

// Copies the whole data set into lists, so painting the grid never moves the data set's cursor. A
// missing or closed data set leaves no rows and no columns.
void TDataSetGridModel::take()
{
    columns_.clear();
    rows_.clear();
    rightAligned_.clear();
    if (!dataSet_ || !dataSet_->Active())
        return;
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
        TField *f = dataSet_->Fields().Fields(i);
        columns_ << f->FieldName();
        // Only the two string types are left-aligned; numbers and every other type go to the
        // right.
        rightAligned_ << (f->DataType() != ftString && f->DataType() != ftWideString);
    }
    // The walk below moves the current record, so its place is remembered first and restored
    // before the controls are enabled again. With controls disabled, attached views do not follow
    // each step.
    const TBookmark mark = dataSet_->GetBookmark();
    dataSet_->DisableControls();
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
        QStringList row;
        for (int i = 0; i < dataSet_->FieldCount(); ++i)
            row << dataSet_->Fields().Fields(i)->DisplayText();
        rows_ << row;
    }
    if (!mark.isEmpty())
        dataSet_->GotoBookmark(mark);
    dataSet_->EnableControls();
}

int TDataSetGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TDataSetGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TDataSetGridModel::data(const QModelIndex &index, int role) const
{
    // All lists are filled together by take, so these two bounds also cover rightAligned_.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return rows_[index.row()][index.column()];
    if (role == Qt::TextAlignmentRole)
        return int((rightAligned_[index.column()] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return QVariant();
}

QVariant TDataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < columns_.size() ? QVariant(columns_[section]) : QVariant();
    return QVariant();
}

// ------------------------------------------------------------- the window

TFrmSpy::TFrmSpy(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("FrmSpy"));
    setWindowTitle(QStringLiteral("Performance spy"));
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ToolBar->addWidget(b);
        return b;
    };
    tbClear = button("tbClear", QStringLiteral("Clear statistics"));
    tbUpdateGrid = button("tbUpdateGrid", QStringLiteral("Update Grid"));
    tbShowTotals = button("tbShowTotals", QStringLiteral("Show Totals"));
    layout->addWidget(ToolBar);

    cCounters = new TOrvClientDataSet(this);
    cCounters->setObjectName(QStringLiteral("cCounters"));
    ds = new TDataSource(this);
    ds->setObjectName(QStringLiteral("ds"));
    ds->SetDataSet(cCounters);
    DbGrid = new QTableView(this);
    DbGrid->setObjectName(QStringLiteral("DbGrid"));
    GridModel = new TDataSetGridModel(DbGrid);
    DbGrid->setModel(GridModel);
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbGrid->verticalHeader()->setVisible(false);
    DbGrid->horizontalHeader()->setSectionsClickable(true);
    DbGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DbGrid);

    QObject::connect(tbClear, &QToolButton::clicked, this, [this] { ClearStatistics(); });
    QObject::connect(tbUpdateGrid, &QToolButton::clicked, this, [this] { UpdateGrid(); });
    QObject::connect(tbShowTotals, &QToolButton::clicked, this, [this] { ShowTotals(); });
    QObject::connect(DbGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int column) { DbGridTitleClick(column); });
}

TFrmSpy::~TFrmSpy()
{
    // Child objects are destroyed after this body, so the model lets go of cCounters while both
    // still exist.
    GridModel->SetDataSet(nullptr);
}

// Rebuilds the empty data set from its field definitions. The display formats are set after
// CreateDataSet because they belong to the fields, which are looked up by name in the finished
// data set.
void TFrmSpy::createCounters()
{
    cCounters->Close();
    cCounters->FieldDefs().Clear();
    cCounters->FieldDefs().Add(QStringLiteral("F_Name"), ftString, 100);
    cCounters->FieldDefs().Add(QStringLiteral("F_Count"), ftInteger);
    cCounters->FieldDefs().Add(QStringLiteral("F_Total"), ftFloat);
    cCounters->FieldDefs().Add(QStringLiteral("F_Max"), ftFloat);
    cCounters->FieldDefs().Add(QStringLiteral("F_Average"), ftFloat);
    cCounters->CreateDataSet();
    cCounters->FieldByName(QStringLiteral("F_Count"))->SetDisplayFormat(QStringLiteral("#,##0"));
    for (const char *f : {"F_Total", "F_Max", "F_Average"})
        cCounters->FieldByName(QString::fromLatin1(f))->SetDisplayFormat(QStringLiteral("#,##0.00"));
}

void TFrmSpy::UpdateGrid()
{
    // The model is detached while the data set is closed and refilled, and attached again only
    // when the rows are complete, so it copies them once.
    GridModel->SetDataSet(nullptr);
    createCounters();
    TKrnTimer &timer = GetTimer();
    QList<QVariantList> rows;
    for (int i = 0; i < timer.Count(); ++i) {
        const TKrnCounter *c = timer.Counters(i);
        // Counter times are in units of 10 microseconds, so dividing by 100 gives milliseconds.
        // With a total of 500 over 2 calls the row shows a total of 5 ms and an average of 250 /
        // 100 = 2.5 ms.
        rows.append({timer.CounterName(i), c->Count, double(c->Total) / 100, double(c->Max) / 100,
                     c->Average() / 100});
    }
    if (!rows.isEmpty())
        cCounters->AppendRows(rows);
    GridModel->SetDataSet(cCounters);
    DbGrid->resizeColumnToContents(0);
    // This changes only the stacking order; a hidden window stays hidden.
    raise();
}

void TFrmSpy::ClearStatistics()
{
    GetTimer().Clear();
    UpdateGrid();
}

void TFrmSpy::ShowTotals()
{
    OrvShowMessage(QStringLiteral("Total time: ") + FloatToStr(double(GetTimer().TotalTime()) / 100), mtCustom);
}

void TFrmSpy::DbGridTitleClick(int column)
{
    // The data set stays closed until the first UpdateGrid, so an early click on a title has
    // nothing to sort.
    if (!cCounters->Active() || column < 0 || column >= cCounters->FieldCount())
        return;
    // Model columns are taken in field order, so the clicked column is also the field's index. The
    // model holds a copy in the old order and must be reloaded afterwards.
    cCounters->SetIndexFieldNames(cCounters->Fields().Fields(column)->FieldName());
    GridModel->Reload();
}

void TFrmSpy::closeEvent(QCloseEvent *event) { event->ignore(); }

// ------------------------------------------------------- process's window

namespace frmspy_cpp {

// The QPointer turns null when the window is deleted elsewhere, so GetSpyWindow then makes a new
// one instead of returning a dead pointer.
QPointer<TFrmSpy> &window()
{
    static QPointer<TFrmSpy> w;
    return w;
}

} // namespace frmspy_cpp

TFrmSpy *GetSpyWindow()
{
    if (!frmspy_cpp::window())
        frmspy_cpp::window() = CreateForm<TFrmSpy>();
    return frmspy_cpp::window();
}

void FreeSpyWindow()
{
    // Deleting is harmless when no window was ever made, as the pointer is then null.
    delete frmspy_cpp::window().data();
    frmspy_cpp::window() = nullptr;
}

void InstallSpyWindowHook()
{
    // The window is created inside the next GetTimer call, so that call has to come from the GUI
    // thread.
    SetSpyWindowHook([] { GetSpyWindow(); });
}
