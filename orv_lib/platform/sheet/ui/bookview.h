#pragma once
// The window of a workbook: the current sheet of a TF1BookNew with
// headings, grid lines, scroll bars, frozen rows and columns, the selection
// and the active cell.  The view settings live in the book (ViewScale,
// TopRow, LeftCol, FixedRows, FixedCols, the Show* flags, BackColor,
// MousePointer, ShowSelections, RepaintFlag), so a book keeps them while it
// is not shown; after changing the book directly, call Refresh().  While
// RepaintFlag is off the window keeps showing what it showed last.

#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QHash>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

#include <vector>

class TF1BookView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kMinScale = 10, kMaxScale = 400;

    explicit TF1BookView(QWidget *parent = nullptr);
    ~TF1BookView() override;

    void SetBook(TF1BookNew *book); // not owned; null shows nothing
    TF1BookNew *Book() const { return book_; }

    int ViewScale() const;
    void SetViewScale(int percent); // kept within 10 to 400
    int TopRow() const;
    void SetTopRow(int row);
    int LeftCol() const;
    void SetLeftCol(int col);
    int Row() const;
    int Col() const;
    void SetActiveCell(int row, int col); // also selects it and scrolls it into view
    void SetSelection(int row1, int col1, int row2, int col2);
    int FixedRows() const;
    void SetFixedRows(int rows);
    int FixedCols() const;
    void SetFixedCols(int cols);
    TF1Color BackColor() const;
    void SetBackColor(TF1Color color);
    int ShowSelections() const; // 0 never, 1 while focused, 2 always
    void SetShowSelections(int mode);
    int MousePointer() const; // 0 default, 1 arrow, 2 cross, 3 text, 11 wait, others as registered
    void SetMousePointer(int pointer);
    void RegisterCursor(int pointer, const QCursor &cursor);
    bool RepaintFlag() const;
    void SetRepaintFlag(bool on); // on: scroll bars and picture catch up at once
    void SetShowHeadings(bool columns, bool rows);
    void SetShowGridLines(bool on);
    void SetShowScrollBars(bool horizontal, bool vertical);

    // The cell under a point of the viewport; false outside the cells.
    bool CellAt(const QPoint &pos, int *row, int *col) const;
    // The rectangle of a cell in the viewport, empty when it is not shown.
    QRect CellRect(int row, int col) const;
    // Rows and columns (in order, frozen ones first) that are on screen.
    std::vector<int> ShownRows() const;
    std::vector<int> ShownCols() const;

public Q_SLOTS:
    void Refresh();

Q_SIGNALS:
    void DblClick(int row, int col);
    // Setting key to 0 swallows it: the view then does nothing with it.
    void KeyDown(int &key, Qt::KeyboardModifiers shift);
    void KeyUp(int &key, Qt::KeyboardModifiers shift);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void SelChange();
    void TopLeftChanged();
    void RClick(int row, int col);
    // delta in eighths of a degree (120 a notch); setting handled keeps the
    // view from scrolling three rows a notch (columns with Shift).
    void MouseWheel(int delta, Qt::KeyboardModifiers shift, bool &handled);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Band {
        int Index;
        double Pos, Size; // viewport pixels
    };
    struct Layout {
        double HeadW = 0, HeadH = 0;
        double FrozenBottom = 0, FrozenRight = 0; // ends of the frozen rows and columns
        std::vector<Band> Rows, Cols;
        int FrozenRowCount = 0, FrozenColCount = 0; // bands of frozen rows and columns
    };

    TF1BookNew *book_ = nullptr;
    QImage frame_;
    QHash<int, QCursor> cursors_;
    bool syncing_ = false;
    bool dragging_ = false;

    double scale() const;
    Layout layout() const;
    void render(QImage &image) const;
    void updateScrollBars();
    void applyCursor();
    const Band *rowBand(const Layout &l, int row) const;
    const Band *colBand(const Layout &l, int col) const;
    int visibleStep(int from, int steps, bool rows) const; // moves over hidden rows or columns
    void ensureVisible(int row, int col);
    void setTopLeft(int row, int col);
    void moveActive(int row, int col, bool extend);
    void repaintNow();
};
