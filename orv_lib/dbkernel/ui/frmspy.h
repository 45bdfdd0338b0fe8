#pragma once
// "Performance spy": the window that lists the timing counters of the
// process's timer (querytimer.h) with their count, total, longest and
// average time in milliseconds.  It exists once per process, hidden until a
// host shows it, and refuses to close (a host hides it).

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/platform/data/db.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

class QTableView;
class QToolBar;
class QToolButton;
class TOrvClientDataSet;

// Read-only rows of a data set for a table view: the display texts of its
// fields, taken when the model is attached or reset.
class TDataSetGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TDataSetGridModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    // nullptr detaches the model (the view shows nothing).
    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const { return dataSet_; }
    // Takes the rows again.
    void Reload();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void take();
    QPointer<TDataSet> dataSet_;
    QStringList columns_;
    QList<QStringList> rows_;
    QList<bool> rightAligned_;
};

class TFrmSpy : public TForm
{
    ORV_COMPONENT_CLASS(TFrmSpy, TForm)
public:
    explicit TFrmSpy(QWidget *parent = nullptr);
    ~TFrmSpy() override;

    QToolBar *ToolBar;
    QToolButton *tbClear, *tbUpdateGrid, *tbShowTotals;
    QTableView *DbGrid;
    TDataSetGridModel *GridModel;
    TDataSource *ds;
    TOrvClientDataSet *cCounters;

    // Rebuilds cCounters from the timer's counters (times in milliseconds)
    // and brings the window to the front.
    void UpdateGrid();
    // Clears the counters, then UpdateGrid.
    void ClearStatistics();
    // "Total time: " and the timer's total in milliseconds, as a plain message.
    void ShowTotals();
    // Orders the rows by the column's field.
    void DbGridTitleClick(int column);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createCounters();
};

// The process's spy window (created hidden on the first call) and its end.
TFrmSpy *GetSpyWindow();
void FreeSpyWindow();
// Lets the query timer make the spy window when it is first used; a program
// with windows calls this at start (FreeSpyWindow before it ends).
void InstallSpyWindowHook();
