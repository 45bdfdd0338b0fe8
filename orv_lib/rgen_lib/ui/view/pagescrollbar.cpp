/*
 * Keeps a scroll range with an inclusive maximum and a page size, and maps them onto QScrollBar,
 * whose maximum is the last start position. The setters store values; apply derives Qt's.
 */
#include "orv_lib/rgen_lib/ui/view/pagescrollbar.h"

#include <algorithm>

TPageScrollBar::TPageScrollBar(Qt::Orientation Orientation, QWidget *Parent) : QScrollBar(Orientation, Parent)
{
    setSingleStep(1);
    apply();
}

void TPageScrollBar::SetMin(int Value)
{
    // Pushes the maximum along: 10 over a range of 0 to 5 gives 10 to 10.
    SetRange(Value, std::max(Value, max_));
}

void TPageScrollBar::SetMax(int Value)
{
    SetRange(std::min(min_, Value), Value);
}

void TPageScrollBar::SetRange(int MinValue, int MaxValue)
{
    min_ = MinValue;
    max_ = std::max(MinValue, MaxValue);
    apply();
}

void TPageScrollBar::SetPageSize(int Value)
{
    // Set the range first, as a size above the current maximum is ignored.
    if (Value == pageSize_ || Value > max_)
        return;
    pageSize_ = Value;
    apply();
    update();
}

void TPageScrollBar::apply()
{
    // The page never passes the whole range; a negative one counts as none.
    const qint64 span = qint64(max_) - min_ + 1;
    const int page = int(std::clamp<qint64>(pageSize_, 0, span));
    // Range 0 to 99 with page 10 ends at 90, so the last page shows 90 to 99.
    const int last = page > 0 ? int(std::max<qint64>(min_, qint64(max_) - page + 1)) : max_;
    setRange(min_, last);
    setPageStep(std::max(page, 1));
}
