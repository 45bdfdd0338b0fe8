#pragma once
// The small dialogs with which the group list of the report layout edits
// the grouping of a report description: a group's properties, one
// subtotal of a column, a whole subtotal line (of a group or of the grand
// total), and the display mask of a date group key.  Each works on a copy
// or on plain values; the caller takes the result only on OK.

#include "orv_lib/rgen_lib/source/condformat.h"
#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TAlignPanel;
class TColorBox;
class TRptGroupInfo;
class TRptSource;
class TRptSubTotalInfo;
class TRptSubTotalList;

// Font and colour choosers of the dialogs below (true on OK); the
// platform's font dialog and the report colour dialog by default.
using TRptFontChooser = std::function<bool(QWidget *parent, TRptFont &font)>;
using TRptColorChooser = std::function<bool(QWidget *parent, TRptColor &color)>;
TRptFontChooser DefaultRptFontChooser();
TRptColorChooser DefaultRptColorChooser();

class TGroupDialog : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TGroupDialog, TRptModalForm)
public:
    explicit TGroupDialog(QWidget *parent = nullptr);
    ~TGroupDialog() override;

    static TGroupDialog *Create(QWidget *owner, TRptSource *source);

    QLineEdit *CaptionTextEdt;
    QLabel *TitleFontLbl;
    QPushButton *TitleFontBtn;
    TColorBox *TitleColorBox;
    QPushButton *TitleColorBtn;
    TAlignPanel *GroupTitleAlign;
    QCheckBox *PageBreakBox, *ShowValuesBox, *EntireGroupBox, *DescCheckBox;
    QLineEdit *SRulesEdt, *SNumEdt, *OtherTextEdt, *OtherTTEdt;
    QLabel *OtherTitleFontLbl, *OtherTotalFontLbl;
    QPushButton *OtherTitleFontBtn, *OtherTotalFontBtn;
    QPushButton *btnOk, *btnCancel;

    std::unique_ptr<TRptGroupInfo> Working;
    TRptSource *Source = nullptr;
    TRptFontChooser OnSelectFont = DefaultRptFontChooser();
    TRptColorChooser OnSelectColor = DefaultRptColorChooser();

    void LoadGroup(const TRptGroupInfo &group);
    void Exchange(bool store);
    // The font of button tag 0 (title), 1 (others) or 2 (others' subtotal).
    void SelectFont(int tag);
    void SelectColor();

private:
    void showSamples();
};

class TTotalDialog : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TTotalDialog, TRptModalForm)
public:
    explicit TTotalDialog(QWidget *parent = nullptr);
    ~TTotalDialog() override;

    static TTotalDialog *Create(QWidget *owner, TRptSource *source);

    QLineEdit *ExpressionEdt;
    QComboBox *PictEdt;
    QLineEdit *eNewLineFormat;
    QCheckBox *ExSortCheckBox, *cbNewLine;
    TAlignPanel *SubTotalAlign;
    QToolButton *btnTotalFormatting;
    QLabel *FieldFontLbl;
    QPushButton *FieldFontBtn;
    TColorBox *FieldColorBox;
    QPushButton *FieldColorBtn;
    QPushButton *btnOk, *btnCancel;

    TConditionFormatList Conditions;
    TRptSource *Source = nullptr;
    TRptColor Color;
    TRptFont Font;
    TRptFontChooser OnSelectFont = DefaultRptFontChooser();
    TRptColorChooser OnSelectColor = DefaultRptColorChooser();

    // Fills the controls from total (store false) or stores them into it;
    // storing with an empty formula raises "Expression empty." and changes
    // nothing.
    void ExchangeTotal(bool store, TRptSubTotalInfo *total);
    // OK: closes with result 1 unless the formula is empty (the failure
    // is shown and the dialog stays open).
    void OkClick();
    void EditConditions();

private:
    void checkExpression() const;
    void updateConditionImage();
};

class TSubPropertyForm : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TSubPropertyForm, TRptModalForm)
public:
    explicit TSubPropertyForm(QWidget *parent = nullptr);
    ~TSubPropertyForm() override;

    static TSubPropertyForm *Create(QWidget *owner, TRptSource *source);

    QLineEdit *TitleTextEdt;
    QLabel *FontLbl;
    QPushButton *FontBtn;
    TColorBox *SubColorBox;
    QPushButton *ColorBtn;
    QCheckBox *SeparateBox, *ShowValuesBox, *chkStartNewPage;
    QPushButton *btnOk, *btnCancel;

    std::unique_ptr<TRptSubTotalList> Working;
    TRptSource *Source = nullptr;
    TRptFontChooser OnSelectFont = DefaultRptFontChooser();
    TRptColorChooser OnSelectColor = DefaultRptColorChooser();

    void LoadTotals(const TRptSubTotalList &list);
    void Exchange(bool store);
    void SelectFont();
    void SelectColor();
};

class TCastDataDlg : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TCastDataDlg, TRptModalForm)
public:
    explicit TCastDataDlg(QWidget *parent = nullptr);

    static TCastDataDlg *Create(QWidget *owner = nullptr);

    QComboBox *ComboBox1;
    QCheckBox *CheckBox1;
    QPushButton *btnOk, *btnCancel;
};

// The dialogs run on a group, a subtotal, a subtotal line and a date key;
// true on OK, when the object has taken the dialog's values.
bool EditGroupProperties(TRptGroupInfo *group, QWidget *parent = nullptr);
bool EditSubTotal(TRptSubTotalInfo *total, QWidget *parent = nullptr);
bool EditSubTotalLine(TRptSubTotalList *list, QWidget *parent = nullptr);
bool EditDateKey(QString &mask, bool &showInTitle, QWidget *parent = nullptr);
