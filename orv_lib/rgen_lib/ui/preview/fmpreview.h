#pragma once
// The print preview window: a tool bar (previous and next page, print,
// close) over a paint box that shows the preview's current page fitted to
// its size.  The box redraws the page whenever its size changes.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/rgen_lib/preview/orvpreview.h"

#include <QtWidgets/QWidget>

#include <functional>

class QAction;
class QToolBar;
class TLC;

// The widget a TorvPreview draws its pages for.
class TPreviewPaintBox : public QWidget, public IPreviewPaintBox
{
public:
    explicit TPreviewPaintBox(QWidget *parent = nullptr);
    ~TPreviewPaintBox() override;

    // Binds the box to preview (null: none); the page shown is redrawn.
    void SetPreview(TorvPreview *preview);
    TorvPreview *Preview() const { return preview_; }

    QSize PaintBoxSize() const override { return size(); }
    void ShowPageImage(const QImage &image) override;
    // The box shows nothing more; OnPreviewDestroyed is told.
    void PreviewDestroyed(TorvPreview *preview) override;
    const QImage &PageImage() const { return image_; }
    std::function<void()> OnPreviewDestroyed;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TorvPreview *preview_ = nullptr;
    QImage image_;
};

class TfmPreview : public TForm
{
    ORV_COMPONENT_CLASS(TfmPreview, TForm)
public:
    explicit TfmPreview(QWidget *Owner = nullptr);
    ~TfmPreview() override;

    static TfmPreview *Create(QWidget *Owner = nullptr);

    QToolBar *ToolBar1;
    QAction *tbPrevios;
    QAction *tbNext;
    QAction *tbPrint;
    QAction *tbClose;
    TPreviewPaintBox *PB;
    TLC *LC1;

    // Shows preview's pages (not owned), from page 1.
    void SetPreview(TorvPreview *preview);
    TorvPreview *Preview() const { return preview_; }
    int Page() const { return page_; }
    // Shows page (from 1) and updates the buttons and the caption.
    void ShowPage(int page);
    // "Imprimer": prints the preview; a failure is shown, not raised.
    void PrintClick();

private:
    void pagePainted(TorvCustomPreviewPart *part);
    void updateButtons();

    TorvPreview *preview_ = nullptr;
    int page_ = 1;
};
