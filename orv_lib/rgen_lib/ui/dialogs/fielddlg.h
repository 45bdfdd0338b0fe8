#pragma once
// The column properties dialog: one column of a report description on a
// working copy (title, fonts, colours, alignments, width, wrapping,
// display format, formulas, empty-value text, automatic subtotals, the
// conditional formats).  A column that numbers rows shows the embedded
// row-numbering panel in place of its data settings.  With a layout list
// box behind it, the dialog steps to the neighbouring columns.

#include "orv_lib/rgen_lib/settings/inifont.h"
#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TAlignPanel;
class TColorBox;
class TConditionFormatList;
class TDataFieldInfo;
class TfrmEnumRows;
class TLC;
class TRptSource;

// What a layout list box offers the dialog to step through its columns.
class IFieldNavigator
{
public:
    virtual ~IFieldNavigator() = default;
    // The column after (before) field, wrapping round; null when none.
    virtual TDataFieldInfo *NextField(TDataFieldInfo *field) = 0;
    virtual TDataFieldInfo *PriorField(TDataFieldInfo *field) = 0;
    virtual void SelectField(TDataFieldInfo *field) = 0;
};

class TFieldDialog : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TFieldDialog, TRptModalForm)
public:
    explicit TFieldDialog(QWidget *parent = nullptr);
    ~TFieldDialog() override;

    // The dialog for a column of source (not owned); navigator may be null.
    static TFieldDialog *Create(QWidget *owner, IFieldNavigator *navigator, TRptSource *source);

    QGroupBox *gbTitle;
    QLineEdit *TitleNameEdt;
    QLabel *TitleFontLbl;
    QPushButton *TitleFontBtn;
    TColorBox *TitleColorBox;
    QPushButton *TitleColorBtn;
    TAlignPanel *TitleAlign;
    QGroupBox *gbColumn;
    QLineEdit *WidthEdt;
    QLabel *lblRightMarginOffset;
    QLineEdit *edRightMarginOffset;
    QLabel *FieldFontLbl;
    QPushButton *FieldFontBtn;
    TColorBox *FieldColorBox;
    QPushButton *FieldColorBtn;
    TAlignPanel *FieldAlign;
    QCheckBox *cbWrapText, *cbRTF;
    QWidget *pnlData;
    QGroupBox *gbData;
    QLineEdit *FieldNameEdt;
    QComboBox *PictEdt;
    QLineEdit *ExprEdt, *ProdEdt;
    QCheckBox *chkShowNullAs;
    QLineEdit *edShowNullAsText;
    QToolButton *btnSimpleRowFormatting;
    QGroupBox *gbSubTotal;
    QLineEdit *STExprEdt;
    QCheckBox *AutoSTCheckBox;
    QToolButton *btnGroupSumFormatting;
    QGroupBox *gbGrandTotal;
    QLineEdit *GlbSTExprEdt;
    QCheckBox *GLBAutoSTCheckBox;
    QToolButton *btnTotalSumFormatting;
    QPushButton *btnOk, *btnCancel;
    QToolButton *btnNext, *btnPrev;
    QAction *acNext, *acPrev;
    TLC *LC1;

    TfrmEnumRows *NumberingPanel = nullptr;
    TRptSource *Source = nullptr;
    std::unique_ptr<TDataFieldInfo> Working;
    IFieldNavigator *Navigator = nullptr;
    TDataFieldInfo *Target = nullptr;
    bool Changed = false;

    // The choosers of fonts and colours (true on OK); the platform's font
    // dialog and the report colour dialog by default.
    std::function<bool(TRptFont &font)> OnSelectFont;
    std::function<bool(TRptColor &color)> OnSelectColor;

    void SetColumn(TDataFieldInfo *column);
    void FillControls();
    void StoreControls();
    void SetNumbering(bool on);
    // The name is not empty and, once typed (or taken from the title),
    // used by no column of the source.
    bool IsNameValid() const;
    // Saves the current column and moves to the next (forward) or the
    // previous one.
    void Navigate(bool forward);
    void UpdateNavigation();
    void FormCloseQuery();
    void EditConditions(int which);

private:
    void showFontSamples();
    void updateConditionImages();
    void updateWrap();
    void updateShowNull();
    bool nameTyped_ = false;
};
