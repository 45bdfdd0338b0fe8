#pragma once
// A label that paints a colour gradient behind its text (the header of the
// wait window and of several panels).  Colours are TColor values
// (0x00BBGGRR).

#include <QtWidgets/QLabel>

enum TFillDirection { fdTopToBottom, fdLeftToRight };

class TGradientLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int StartColor READ StartColor WRITE SetStartColor)
    Q_PROPERTY(int EndColor READ EndColor WRITE SetEndColor)
public:
    explicit TGradientLabel(QWidget *parent = nullptr);

    // While the process-wide override is on, both colours read as the
    // override's pair.
    int StartColor() const;
    int EndColor() const;
    TFillDirection FillDirection() const { return fillDirection_; }
    // A new value repaints the label.
    void SetStartColor(int Value);
    void SetEndColor(int Value);
    void SetFillDirection(TFillDirection Value);

    bool Transparent = false;
    bool ShowAccelChar = true;

    // Colour of line Index of Count lines (Count = width or height): each of
    // red, green and blue is start + Index * (end - start) / Count, cut
    // towards zero.  Count 0 gives the start colour.
    static QColor GradientColor(int Start, int End, int Index, int Count);

    static void SetColorOverride(bool On);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int startColor_ = 0xFF0000;
    int endColor_ = 0x0000FF;
    TFillDirection fillDirection_ = fdTopToBottom;
};
