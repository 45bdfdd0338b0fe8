#pragma once
// The task panel: a small strip over the program's windows, one per
// process, with a button for every open window that asked for one (clicking
// it, or dragging anything over it, brings the window forward) and a tray
// where other units put small controls.  Base forms add and remove their
// buttons through the light form's task-panel hooks, which
// InstallTaskPanel() fills; the panel is made on first use.

#include "orv_lib/common/ui/forms/popupwindow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>

#include <vector>

class QFontMetrics;
class QLabel;
class QTimer;
class QToolButton;
class TGradientLabel;
class TTaskPanelForm;

// ------------------------------------------------------- layout arithmetic

struct TTaskPanelLayout {
    int ButtonWidth = 0;
    bool Paging = false; // the paging arrows are shown
    int PerPage = 0;
    int MaxPage = 0;
    int Position = 0; // the page shown
    int First = 0;    // index of the first visible button
    int Last = -1;    // index of the last visible button
    int AreaWidth = 0; // the width the buttons are laid out in
    // The left edge of a visible button (X = 1, then width + 1 each).
    int ButtonLeft(int Index) const { return 1 + (Index - First) * (ButtonWidth + 1); }
    bool Visible(int Index) const { return Index >= First && Index <= Last; }
};

// Count buttons in a strip of Width pixels (the buttons' area with the
// paging arrows' place, ArrowsWidth, included), the arrows shown now or not,
// on page Position: a button is the area's width shared out, at most 150;
// at 24 or less the arrows show, buttons are 25 wide and come in pages.
TTaskPanelLayout TaskPanelLayout(int Width, int ArrowsWidth, bool ArrowsShown, int Count, int Position);

// A caption fitted into Available pixels: unchanged when it fits, else cut
// character by character (blanks at its end dropped) until it fits with
// "..." after it.
QString FitTaskCaption(const QString &Caption, const QFontMetrics &Metrics, int Available);

// ------------------------------------------------------------ the buttons

class TTaskFormButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int ButtonHeight = 22, Margin = 4, Spacing = 4, GlyphSize = 16;

    TTaskFormButton(QWidget *Form, TTaskPanelForm *Panel);
    ~TTaskFormButton() override;

    QWidget *Form() const { return form_; }
    TTaskPanelForm *Panel() const { return panel_; }
    bool Active() const { return active_; }
    void SetActive(bool Value);
    void UpdateGlyph();
    void UpdateText();
    // The full caption (also the hint); text() is the fitted one.
    QString Caption() const { return caption_; }
    void SetCaption(const QString &Text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> form_;
    TTaskPanelForm *panel_;
    bool active_ = false;
    QString caption_;
    QPixmap glyph_;
};

// ------------------------------------------------------------ the panel

class TTaskPanelForm : public TPopupWindow
{
    ORV_COMPONENT_CLASS(TTaskPanelForm, TPopupWindow)
public:
    static constexpr int SizingFrame = 4;
    static constexpr int PanelHeight = 2 * SizingFrame + 22;

    explicit TTaskPanelForm(QWidget *parent = nullptr);
    ~TTaskPanelForm() override;

    void AddFormButton(QWidget *Form);
    void RemoveFormButton(QWidget *Form);
    TTaskFormButton *FindFormButton(QWidget *Form) const;
    void AddToTray(QWidget *Control);
    void ArrangeTray();
    void LayoutButtons();
    // Brings Form forward unless a modal window is open (the buttons' click).
    void ActivateForm(QWidget *Form);
    // A shown and enabled Form comes back from minimised and forward.
    static void ShowForm(QWidget *Form);
    // The buttons in their order.
    const std::vector<TTaskFormButton *> &Buttons() const { return buttons_; }
    int PagePosition() const { return position_; }
    int PageMax() const { return maxPage_; }
    void PageUp();
    void PageDown();

    TGradientLabel *CaptionPanel;
    QWidget *Tray;
    QLabel *InActiveFontLabel;
    QLabel *ActiveFontLabel;
    QWidget *ButtonsPanel;
    QWidget *UpDownPanel;
    QToolButton *UpButton;
    QToolButton *DownButton;
    QTimer *KeepOnTopTimer;

    void AppMinimize() override;
    void AppRestore() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TTaskFormButton;
    void buttonGone(TTaskFormButton *Button);
    void alignPanels();
    void UpDownClick();

    std::vector<TTaskFormButton *> buttons_;
    int position_ = 0, maxPage_ = 0;
    bool destroying_ = false;
};

// The process-wide panel, made on first use; "TaskPanel was destroyed"
// once it was freed.
TTaskPanelForm *GetTaskPanel();
bool IsTaskPanelAvailable();
// Frees the panel (at the end of the program).
void FreeTaskPanel();
// Lets the base forms' task-panel hooks reach the panel (start-up).
void InstallTaskPanel();
