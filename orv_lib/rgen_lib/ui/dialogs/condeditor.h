#pragma once
// The editor of a conditional format list: one row per condition (its
// number, the formula, a colour panel showing the cell colour and the font
// colour), the number of rows in a spin edit, and a menu on the panels to
// change either colour.  OK keeps the rows whose formula is not blank.

#include "orv_lib/rgen_lib/source/condformat.h"
#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"

#include <QtWidgets/QLabel>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TfmConditionListEditor;
class TLC;

// A panel showing a cell colour with a sample text in a font colour; a
// mouse-up on it is handed to OnMouseUp with the point on the screen.
class TColorPanel : public QLabel
{
public:
    explicit TColorPanel(QWidget *parent = nullptr);
    TRptColor Color() const { return color_; }
    TRptColor FontColor() const { return fontColor_; }
    void SetColor(TRptColor color);
    void SetFontColor(TRptColor color);
    std::function<void(TColorPanel *panel, const QPoint &globalPos)> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void restyle();
    TRptColor color_ = 0xFFFFFF;
    TRptColor fontColor_ = 0;
};

// One row of the editor.  Its three controls live on the editor's scroll
// box and go with the row.
class TConditionControlSet
{
public:
    TConditionControlSet(TConditionFormat *condition, TfmConditionListEditor *editor, QWidget *parent);
    ~TConditionControlSet();
    TConditionControlSet(const TConditionControlSet &) = delete;
    TConditionControlSet &operator=(const TConditionControlSet &) = delete;

    TConditionFormat *Condition;
    QLabel *Label;
    QLineEdit *Edit;
    TColorPanel *Panel;
    TfmConditionListEditor *Editor;

    // Places the row as row n (from 1) within a box width pixels wide.
    void Layout(int n, int width);
};

class TfmConditionListEditor : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TfmConditionListEditor, TRptModalForm)
public:
    explicit TfmConditionListEditor(QWidget *parent = nullptr);
    ~TfmConditionListEditor() override;

    static TfmConditionListEditor *Create(QWidget *parent = nullptr);

    QLabel *Label1;
    QSpinBox *seRowCount;
    QScrollArea *sbConditions;
    QWidget *sbContent;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QMenu *pm1;
    QAction *miCellColor;
    QAction *miFontColor;
    TLC *LC1;

    std::vector<std::unique_ptr<TConditionControlSet>> Rows;
    TConditionFormatList Working;
    // The colour panel last clicked (null: none).
    TColorPanel *ChosenPanel = nullptr;
    // Runs the colour dialog from a colour (with a caption); false when
    // cancelled.  The platform's colour dialog by default.
    std::function<bool(TRptColor &color, const QString &caption)> ChooseColor;

    void LoadConditions(const TConditionFormatList &list);
    void SaveConditions();
    TConditionControlSet *AddCondition(TConditionFormat *condition);
    // Shows count rows (removing rows from the end or appending new
    // conditions).
    void SetRowCount(int count);
    void LayoutRows();

    // The menu's two items on the chosen panel.
    void ChangeCellColor();
    void ChangeFontColor();
    // A mouse-up on a row's panel: remembered and the menu opened there.
    void PanelMouseUp(TColorPanel *panel, const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool loading_ = false;
};

// Edits list in the dialog; on OK the list takes the rows (true).
bool EditConditionFormats(TConditionFormatList &list, QWidget *parent = nullptr);
