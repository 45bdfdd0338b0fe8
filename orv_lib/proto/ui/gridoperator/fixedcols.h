#pragma once
// Frozen columns of a data grid and the pop-up menu items that freeze and
// release them.
//
// The grid view has no frozen columns of its own: the frozen part is a
// second table view (TFrozenColumnsView) over the grid's model and
// selection model, laid over the grid's left edge just right of the
// indicator.  It shows the grid's first FixedCols - IndicatorOffset data
// columns with the grid's widths and row heights, follows the grid's
// vertical scrolling both ways and is rebuilt when the grid's columns are
// reset or moved.  The columns it covers still lie under it in the grid;
// the grid scrolls sideways only the columns after them, the first of
// which starts right of the frozen part (TCustomPowerDBGrid::
// SetFrozenColumns).

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>

#include <functional>

class TCustomPowerDBGrid;

// Inserts an action with Caption at Position of Menu (at the end when out
// of range) carrying Tag as its data; Handler runs when it is triggered.
QAction *InsertMenuItem(QMenu *Menu, int Position, const QString &Caption, int Tag,
                        const std::function<void()> &Handler);

class TFrozenColumnsView : public QTableView
{
    Q_OBJECT
public:
    explicit TFrozenColumnsView(TCustomPowerDBGrid *Grid);
    ~TFrozenColumnsView() override;

    // The data columns frozen: the grid's FixedCols less its indicator.
    int FrozenCount() const;
    // Re-reads the grid's fixed columns, widths and heights and places the
    // view (hidden with no frozen column).
    void Sync();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void place();
    TCustomPowerDBGrid *grid_;
    bool syncing_ = false;
};

class TGridFixedColsHelper : public QObject
{
    Q_OBJECT
public:
    // Without a grid nothing happens.  Menu nil: a new pop-up menu owned
    // by the grid (shown on the grid's context menu).
    TGridFixedColsHelper(TCustomPowerDBGrid *Grid, int Position, QMenu *Menu = nullptr);
    ~TGridFixedColsHelper() override;

    QMenu *Menu() const { return menu_; }
    QAction *FreezeItem() const { return freeze_; }
    QAction *CancelItem() const { return cancel_; }
    // Null until columns were first frozen.
    TFrozenColumnsView *FrozenView() const { return view_; }

    // The menu's pop-up: the cancel item is enabled exactly when the grid
    // has more than one fixed column.
    void MenuPopup();
    // Fixes the columns left of the current one; back to the indicator.
    void FreezeClick();
    void CancelClick();

private:
    QPointer<TCustomPowerDBGrid> grid_;
    QPointer<QMenu> menu_;
    bool ownMenu_ = false;
    QPointer<QAction> freeze_, cancel_;
    QPointer<TFrozenColumnsView> view_;
    QMetaObject::Connection popupConn_, contextConn_;
};
