#pragma once
// The base frame of the framework's composite controls: a panel with an
// outer (raised) and inner bevel and a border between them, painted by the
// frame itself; its client area is what the bevels and border leave.

#include <QtWidgets/QFrame>

class QMenu;
class QAbstractButton;

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TOrvFrame : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
public:
    explicit TOrvFrame(QWidget *parent = nullptr);

    TBevelCut BevelInner() const { return bevelInner_; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    int BevelWidth() const { return bevelWidth_; }
    int BorderWidth() const { return borderWidth_; }
    void SetBevelInner(TBevelCut V);
    void SetBevelOuter(TBevelCut V);
    void SetBevelWidth(int V);
    void SetBorderWidth(int V);

    virtual bool GetTabStop() const;
    virtual void SetTabStop(bool Value);

    // A TColor (0x00BBGGRR); 0 (black) stands for the button face.
    int Color() const { return color_; }
    void SetColor(int Value);
    QColor PaintColor() const;

    // The client rectangle less the border and the bevels.
    QRect AdjustClientRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void PaintBorder(QPainter &Canvas);

private:
    void updateMargins();
    TBevelCut bevelInner_ = bvNone;
    TBevelCut bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    int color_ = -1; // the button face
};

// Pops the menu up below the button, at its horizontal middle.
void PopupMenuUnderButton(QAbstractButton *Button, QMenu *Menu);
