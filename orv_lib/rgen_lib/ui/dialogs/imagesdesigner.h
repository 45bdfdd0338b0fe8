#pragma once
// The picture designer of report pages: the pictures of a page setup shown
// on a page of the print preview (an empty page of the page setup's paper,
// or the first page of a finished report loaded from a file), added,
// removed, dragged and resized with eight handles, sized in millimetres,
// kept proportional, marked as background or for the first page only.
// The designer works on a copy; OK and Apply give it to the page setup.

#include "orv_lib/rgen_lib/preview/orvpreview.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class TF1BookNew;
class TfmPreviewImagesDesigner;

// A box on the paint box in pixels, its edges as they are dragged (a
// right edge left of the left one is possible until it is put right).
struct TLogoBox
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TLogoBox &o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

// One picture of the page being designed.
class TLogo
{
public:
    TLogo(TfmPreviewImagesDesigner *designer, TLogotip *part);

    TfmPreviewImagesDesigner *Designer;
    // The picture's place (cm) when the designer listed it.
    double PartLeft, PartTop, PartWidth, PartHeight;
    TLogotip *Part;
    bool Proportional = true;
    TLogoBox Box;
    bool Selected = false;
    // Height over width.
    double AspectRatio = 1;

    // The handle (1 to 8 around the box, from the left middle clockwise)
    // within 3 pixels of point; 0 when none or not selected.
    int HandleAt(const QPoint &point) const;
    QPoint HandlePoint(int handle) const;
    // The box becomes the picture's place and size in centimetres.
    void Commit();
};

// The paint box of the designer: the preview's page with the selection
// drawn over it.
class TDesignerPaintBox : public TPreviewPaintBox
{
public:
    explicit TDesignerPaintBox(TfmPreviewImagesDesigner *designer, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TfmPreviewImagesDesigner *designer_;
};

class TfmPreviewImagesDesigner : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TfmPreviewImagesDesigner, TRptModalForm)
public:
    explicit TfmPreviewImagesDesigner(QWidget *parent = nullptr);
    ~TfmPreviewImagesDesigner() override;

    static TfmPreviewImagesDesigner *Create(QWidget *parent = nullptr);

    QLabel *lblImages;
    QListWidget *lbxImages;
    QToolButton *btnAddImage;
    QToolButton *btnDeleteImage;
    QPushButton *btnLoadBook;
    QLabel *lblTop, *lblLeft, *lblWidth, *lblHeight;
    QSpinBox *sedTop;
    QSpinBox *sedLeft;
    QSpinBox *sedWidth;
    QSpinBox *sedHeight;
    QCheckBox *chbBackground;
    QCheckBox *chbProportional;
    QCheckBox *chbOnlyOnFirstPage;
    TDesignerPaintBox *PaintBox1;
    QPushButton *btnOk;
    QPushButton *btnApply;
    QPushButton *btnCancel;

    // The caller's page setup (not owned) and the copy being designed.
    TReportPageInfo *Target = nullptr;
    TReportPageInfo Working;
    bool Modified = false;
    std::vector<std::unique_ptr<TLogo>> Logos;
    // Where the page lies on the paint box at the last painting.
    QRectF PrintableRect;
    QRectF PaperRect;
    // Centimetres per pixel.
    double Scale = 0;
    TLogo *Grabbed = nullptr;
    int GrabbedHandle = 0;
    bool Dragging = false;

    // Working becomes a copy of pageInfo and the page is built.
    void SetTarget(TReportPageInfo *pageInfo);
    // Target takes Working; Apply is disabled again.
    void Apply();
    void BuildPreview();
    void FillLogoList();
    void UpdateControls();
    void Repaint();
    TorvPreview *Preview() const { return preview_.get(); }
    const TF1BookNew *Book() const { return book_.get(); }

    // A picture file becomes a new picture of the page, selected; a file
    // that cannot be read as a picture raises Exception naming it and
    // nothing is added.
    void AddImage(const QString &fileName);
    void DeleteImage();
    // A finished report (.vts or .xls) is the page shown; a file that
    // cannot be read raises its error.
    void LoadWorkbook(const QString &fileName);

    TLogo *LogoAt(const QPoint &point) const;
    TLogo *SelectedLogo() const;
    // Selects logo in the list and on the page (null: none).
    void SelectLogo(TLogo *logo);
    // The rule that keeps the picture's proportions when edge (1 left,
    // 3 top, 5 right, 7 bottom) was moved, the grabbed handle deciding
    // which corner stays.
    void KeepProportions(TLogo *logo, int edge, int handle) const;

    void MouseDown(const QPoint &point);
    void MouseMove(const QPoint &point, bool leftButton);
    void MouseUp(const QPoint &point);
    // The picture's changes reached Working: Apply is enabled.
    void SetModified();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void dragBox(const QPoint &point);
    void sizeEdited(bool width);
    void positionEdited(bool left);

    std::unique_ptr<TF1BookNew> book_;
    std::unique_ptr<TorvPreview> preview_;
    QPoint lastPoint_;
    int controlLock_ = 0;
};

// Runs the designer on pageInfo; OK (or Apply) gives it the pictures.
void EditPreviewImages(TReportPageInfo *pageInfo, QWidget *parent = nullptr);
