#pragma once
// Sheet tabs of the report workbook window with a multi-selection: tabs
// picked with Shift (a range up to the active tab) or Ctrl (one more or one
// less) are remembered, drawn apart and printed together.  A plain click
// changes the active tab as usual.

#include <QtCore/QObject>
#include <QtWidgets/QTabBar>

#include <functional>
#include <vector>

class TTabsOperator;

// A tab bar whose mouse, drawing and measuring go through its operator.
class TOperatedTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TOperatedTabBar(QWidget *Parent = nullptr);
    ~TOperatedTabBar() override;
    TTabsOperator *Operator() const { return operator_; }

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    QSize tabSizeHint(int Index) const override;
    void tabRemoved(int Index) override;

private:
    friend class TTabsOperator;
    TTabsOperator *operator_ = nullptr;
};

class TTabsOperator
{
public:
    // Serves TabSet (not owned); selects tab 0 when there are tabs.
    explicit TTabsOperator(TOperatedTabBar *TabSet);
    ~TTabsOperator();
    TTabsOperator(const TTabsOperator &) = delete;
    TTabsOperator &operator=(const TTabsOperator &) = delete;

    void Select(int Index);
    void Unselect(int Index);
    void Clear();
    // Every tab, then a repaint.
    void SelectAll();
    int Count() const { return int(selected_.size()); }
    // The i-th selected tab index, ascending.
    int Item(int I) const { return selected_.at(std::size_t(I)); }
    bool IsSelected(int Index) const;
    const std::vector<int> &Selected() const { return selected_; }

    // Raised on every change of the selection.
    std::function<void()> OnSelectionChanged;
    // The tab set's change handler: called with the new active tab when the
    // change was allowed.
    std::function<void(int)> OnChange;

    // A mouse press on tab Index with the given modifiers; true when the
    // change of the active tab is refused (Shift or Ctrl).
    bool MouseDown(int Index, Qt::KeyboardModifiers Modifiers);

private:
    friend class TOperatedTabBar;
    void activeChanged(int Index);
    void changed();
    void dropBeyond(int Count);

    TOperatedTabBar *tabSet_;
    std::vector<int> selected_;
    // The context of the tab set's connections into this operator: they go
    // with it, so that a tab set it leaves behind no longer calls it.
    QObject context_;
};
