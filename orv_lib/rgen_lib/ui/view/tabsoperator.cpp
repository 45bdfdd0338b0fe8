/*
 * Keeps a sorted list of selected tab indexes beside the tab bar's own current tab, and uses it to
 * steer the bar's mouse handling, painting and tab widths. A left press on a tab goes to MouseDown
 * first; if that returns true the base class never sees it and the active tab stays. Otherwise
 * QTabBar switches tabs, and its currentChanged signal leads to activeChanged, which adjusts the
 * selection. Bar and operator point at each other, and each destructor clears the other's pointer,
 * so either may be destroyed first.
 */
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionTab>
#include <QtWidgets/QStylePainter>

#include <algorithm>

TOperatedTabBar::TOperatedTabBar(QWidget *Parent) : QTabBar(Parent)
{
}

TOperatedTabBar::~TOperatedTabBar()
{
    if (operator_)
        operator_->tabSet_ = nullptr;
}

void TOperatedTabBar::mousePressEvent(QMouseEvent *Event)
{
    if (operator_ && Event->button() == Qt::LeftButton) {
        // tabAt gives -1 beside the tabs; such a press goes to the base class.
        const int index = tabAt(Event->position().toPoint());
        if (index >= 0 && operator_->MouseDown(index, Event->modifiers())) {
            Event->accept();
            return;
        }
    }
    QTabBar::mousePressEvent(Event);
}

void TOperatedTabBar::paintEvent(QPaintEvent *Event)
{
    if (!operator_) {
        QTabBar::paintEvent(Event);
        return;
    }
    QStylePainter painter(this);
    // With a single selected tab the colour would say nothing new, so the dark red text appears
    // only from two upwards.
    const bool several = operator_->Count() > 1;
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        if (several && operator_->IsSelected(i))
            painter.setPen(QColor(0x80, 0, 0));
        else
            painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
}

QSize TOperatedTabBar::tabSizeHint(int Index) const
{
    QSize size = QTabBar::tabSizeHint(Index);
    if (operator_)
        size.setWidth(fontMetrics().horizontalAdvance(tabText(Index)) + 5
                      + style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this));
    return size;
}

void TOperatedTabBar::tabRemoved(int Index)
{
    // The tab is already gone here: removing one of four leaves count() at 3, so a selected index
    // 3 is dropped.
    QTabBar::tabRemoved(Index);
    if (operator_)
        operator_->dropBeyond(count());
}

TTabsOperator::TTabsOperator(TOperatedTabBar *TabSet) : tabSet_(TabSet)
{
    tabSet_->operator_ = this;
    QObject::connect(tabSet_, &QTabBar::currentChanged, &context_, [this](int index) {
        // Does nothing once another operator has taken over the bar.
        if (tabSet_ && tabSet_->operator_ == this)
            activeChanged(index);
    });
    if (tabSet_->count() > 0)
        selected_.push_back(0);
    tabSet_->update();
}

TTabsOperator::~TTabsOperator()
{
    // Gives the tab set back its own mouse, drawing and measuring.
    if (tabSet_) {
        tabSet_->operator_ = nullptr;
        tabSet_->update();
    }
}

bool TTabsOperator::IsSelected(int Index) const
{
    // The binary search needs selected_ ascending and without duplicates, so each change to the
    // list must keep that order.
    return std::binary_search(selected_.begin(), selected_.end(), Index);
}

void TTabsOperator::Select(int Index)
{
    auto at = std::lower_bound(selected_.begin(), selected_.end(), Index);
    if (at == selected_.end() || *at != Index)
        selected_.insert(at, Index);
    changed();
}

void TTabsOperator::Unselect(int Index)
{
    auto at = std::lower_bound(selected_.begin(), selected_.end(), Index);
    if (at != selected_.end() && *at == Index)
        selected_.erase(at);
    changed();
}

void TTabsOperator::Clear()
{
    selected_.clear();
    changed();
}

void TTabsOperator::SelectAll()
{
    selected_.clear();
    const int count = tabSet_ ? tabSet_->count() : 0;
    for (int i = 0; i < count; ++i)
        selected_.push_back(i);
    changed();
    if (tabSet_)
        tabSet_->update();
}

bool TTabsOperator::MouseDown(int Index, Qt::KeyboardModifiers Modifiers)
{
    const int active = tabSet_ ? tabSet_->currentIndex() : -1;
    if (Modifiers & Qt::ShiftModifier) {
        if (Index == active)
            return true;
        selected_.clear();
        // With tab 4 active, Shift on tab 2 selects 2, 3 and 4. With no active tab the range
        // starts at -1, which the test below skips.
        for (int i = std::min(Index, active); i <= std::max(Index, active); ++i)
            if (i >= 0)
                selected_.push_back(i);
        changed();
    } else if (Modifiers & Qt::ControlModifier) {
        if (IsSelected(Index))
            Unselect(Index);
        else
            Select(Index);
    } else {
        return false;
    }
    if (tabSet_)
        tabSet_->update();
    return true;
}

void TTabsOperator::activeChanged(int Index)
{
    const int tabs = tabSet_ ? tabSet_->count() : 0;
    // Moving to a tab inside a partial selection keeps it: with 1 and 3 of five selected, going to
    // 3 keeps both, going to 2 leaves only 2. When every tab is selected, a change of tab reduces
    // the selection to that one.
    if (Index >= 0 && (!IsSelected(Index) || (tabs > 0 && Count() == tabs))) {
        selected_.assign(1, Index);
        changed();
    }
    if (tabSet_)
        tabSet_->update();
    // Also called with -1 when no tab is current.
    if (OnChange)
        OnChange(Index);
}

void TTabsOperator::changed()
{
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TTabsOperator::dropBeyond(int Count)
{
    // The sizes are compared so that listeners hear only of a real loss.
    const auto old = selected_.size();
    std::erase_if(selected_, [Count](int i) { return i >= Count; });
    if (selected_.size() != old)
        changed();
}
