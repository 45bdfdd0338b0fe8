#pragma once
// The scroll bar of the report workbook window that pages through a
// report: a range Min to Max (the top edge of the last row, in twips) and a
// page (the height of the visible part), shown as a proportional thumb.
// As with a scroll bar whose page is set, the position runs from Min to
// Max - page + 1, so the last page ends at Max.

#include <QtWidgets/QScrollBar>

class TPageScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit TPageScrollBar(Qt::Orientation Orientation, QWidget *Parent = nullptr);
    explicit TPageScrollBar(QWidget *Parent = nullptr) : TPageScrollBar(Qt::Vertical, Parent) {}

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetMin(int Value);
    void SetMax(int Value);
    void SetRange(int MinValue, int MaxValue);

    // The page in scroll units, 0 at first.
    int PageSize() const { return pageSize_; }
    // Ignored when Value equals the page or lies beyond Max; otherwise kept
    // and applied with a redraw.
    void SetPageSize(int Value);

private:
    void apply();

    int min_ = 0;
    int max_ = 100;
    int pageSize_ = 0;
};
