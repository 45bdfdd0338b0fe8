#pragma once
// The memo strip docked under a list's grid: it shows the whole text of the
// grid's selected cell, in a plain memo or, for formatted-memo fields of a
// cache, in a read-only rich-text viewer.  It starts two pixels high; its
// top ten pixels are a sizing edge the user drags to open it.  While it is
// no more than four pixels high it does not follow the grid.
//
// The strip chains its own handlers in front of the grid's column-enter
// event and of its data source's data-change event and restores the old
// ones when it goes.

#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QFrame;
class QPlainTextEdit;
class TDataSet;

// The read-only rich-text view of the strip, made by the rich-text
// library when it registers its factory.
class IMemoRichViewer
{
public:
    virtual ~IMemoRichViewer() = default;
    virtual QWidget *Widget() const = 0;
    // Loads Text as a message body.
    virtual void LoadMessageBody(const QString &Text) = 0;
};
using TMemoRichViewerFactory = std::function<std::unique_ptr<IMemoRichViewer>(QWidget *Parent)>;
// Unset: a read-only plain-text view of the rich text's text.
TMemoRichViewerFactory &MemoRichViewerFactory();

class TfrmMemo : public QWidget
{
    Q_OBJECT
public:
    // The grid owns the strip; it docks under the grid from the event loop
    // or when its window is first shown, whichever comes first.
    explicit TfrmMemo(TCustomPowerDBGrid *Grid);
    ~TfrmMemo() override;

    TCustomPowerDBGrid *Grid() const { return grid_; }
    QPlainTextEdit *Memo() const;
    // Null until a formatted memo was shown.
    IMemoRichViewer *RichViewer() const { return rich_.get(); }
    // The data set whose table description resolves value lists.
    TDataSet *DataSet = nullptr;
    // The height before docking.
    QSize SizeBeforeDock() const { return undockedSize_; }
    bool IsDocked() const { return docked_; }

    // Shows the selected cell's text (only above four pixels of height).
    void RefreshMemo();
    void FormResize();
    void FormClose();

    static constexpr int InitialHeight = 2;
    static constexpr int SizingEdge = 10;
    static constexpr int TopStrip = 4;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect textRect() const;
    Q_INVOKABLE void dock();
    void setPanelHeight(int Height);

    QPointer<TCustomPowerDBGrid> grid_;
    QPointer<TDataSource> source_;
    std::function<void(TCustomPowerDBGrid *)> prevColEnter_;
    TDataChangeEvent prevDataChange_;
    QFrame *bevel_;
    mutable QPlainTextEdit *memo_ = nullptr;
    std::unique_ptr<IMemoRichViewer> rich_;
    QSize undockedSize_;
    bool docked_ = false;
    int dragFrom_ = -1;
    int dragHeight_ = 0;
};
