#pragma once
// The data controls of a record panel (formdsgncontrol.h): one object per
// element of a layout row, owning the widget it shows (and its label).
//
//   TDataControl                 position and width of one element
//   TLabeledDataControl          adds a label left of, above or without it
//     TDBEditDataControl         TDBEdit
//     TDBDateEditDataControl     TDBDateEdit
//     TDbMemoDataControl         TOrvDBMemo
//     TMultiLangDBEditDataControl / TMultiLangDBMemoDataControl
//     TDBFmtMemoDataControl      a frame with a rich-text toolbar and editor
//     TDBCheckBoxDataControl     TDBCheckBox (the caption on the box)
//     TDBLookUpDataControl       TDBLookup
//     TDBValuesCBoxDataControl   TDBValuesComboBox
//     TDBTextDataControl         TDBText (view-only panels)
//     TDividerControl            a line with an optional bold caption
//
// Placement of a labelled control at (X, Y) with width W:
//   label left (also centre and right, which serve dividers):
//                  label at X + LeftIndent, control 2 px right of the
//                  label, width W - label width - LeftIndent - 2;
//   label on top:  label at (X + LeftIndent, Y), control 2 px under it,
//                  width W - LeftIndent;
//   label hidden:  control at (X + LeftIndent, Y), width W - LeftIndent.

#include "orv_lib/proto/lists/panellayout.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class TControlRow;
class TDataSource;
class TDBCheckBox;
class TDBDateEdit;
class TDBEdit;
class TDBLookup;
class TDBText;
class TDBValuesComboBox;
class TField;
class TFormDsgnControl;
class TOrvDBMemo;
class TOrvFrame;
class TorvMultiLangDBEdit;
class TorvMultiLangDBMemo;

// ------------------------------------------------------------ the kinds

enum TDataControlKind {
    dckEdit, dckMemo, dckDate, dckValuesCombo, dckCheckBox, dckLookup,
    dckMultiLangEdit, dckMultiLangMemo, dckFmtMemo, dckText
};

// What decides a field's control (from the field and its metadata).
struct TDataControlChoice {
    TDataControlKind Kind = dckEdit;
    // A memo kind shown as text in view-only mode.
    bool Memo = false;
    // dckLookup: the table the field refers to.
    QString SearchTable;
};
// The control of a field: a field of a link of its table is a lookup, a
// field with LookupKeys a values combo, then check box, date edit, the
// memo kinds, the multi-language edit and the plain edit; ViewOnly makes
// every kind a text.
TDataControlChoice ChooseDataControl(TField *Field, bool ViewOnly);

// ------------------------------------------------- the formatted memo

// The rich-text editor and its toolbar inside a formatted memo's frame,
// made by the rich-text library once it registers its factory.
class TFmtMemoEditor
{
public:
    virtual ~TFmtMemoEditor();
    // May be null (no toolbar).
    virtual QWidget *ToolBar() const = 0;
    virtual QWidget *Editor() const = 0;
    virtual void SetDataSource(TDataSource *Source) = 0;
    virtual void SetDataField(const QString &Name) = 0;
    virtual void SetReadOnly(bool Value) = 0;
};
// Makes the parts as children of Frame.
using TFmtMemoEditorFactory = std::function<std::unique_ptr<TFmtMemoEditor>(QWidget *Frame)>;
// Without a factory a formatted memo shows its field's plain text, read-only.
void SetFmtMemoEditorFactory(const TFmtMemoEditorFactory &Factory);
const TFmtMemoEditorFactory &FmtMemoEditorFactory();

// ------------------------------------------------------------ controls

class TDataControl
{
public:
    TDataControl(TControlRow *Row, const QString &Caption);
    virtual ~TDataControl();
    TDataControl(const TDataControl &) = delete;
    TDataControl &operator=(const TDataControl &) = delete;

    virtual void SetLeft(int X);
    virtual void SetTop(int Y);
    virtual void SetWidth(int W);
    virtual int GetHeight() const;
    // The widget shown.
    virtual QWidget *GetControl() const { return control_; }
    virtual void SetReadOnly(bool Value);

    TFormDsgnControl *Panel() const;
    // The widget controls and labels sit on.
    QWidget *Host() const;

    TControlRow *Row;
    int Left = 0, Top = 0, Width = 0;
    bool ReadOnlyAttr = false;
    bool FixedWidth = false;
    int LeftIndent = 0;
    // The field shown (none for dividers).
    QPointer<TField> Field;

protected:
    // Owned; freed with the data control.
    QWidget *control_ = nullptr;
};

class TLabeledDataControl : public TDataControl
{
public:
    TLabeledDataControl(TControlRow *Row, const QString &Caption);
    ~TLabeledDataControl() override;

    void SetLeft(int X) override;
    void SetTop(int Y) override;
    void SetWidth(int W) override;
    int GetHeight() const override;
    virtual void SetLabelPlacement(TLabelPlacement Value);

    QLabel *Label() const { return label_; }
    TLabelPlacement LabelPlacement = lpTop;
    // Left, and centre and right (meant for dividers): the label stands
    // beside the control.
    bool LabelBeside() const { return LabelPlacement == lpLeft || LabelPlacement == lpCenter || LabelPlacement == lpRight; }

protected:
    // The control's geometry (composite edits place their edit part).
    virtual void moveControl(int X, int Y);
    virtual void resizeControl(int W);
    virtual int controlHeight() const;
    // Read-only and its colour (ApplyControlColor) for the editable kinds.
    void setEditableReadOnly(bool ReadOnly);
    virtual void applyReadOnly(bool ReadOnly);

    QLabel *label_ = nullptr;
};

class TDBEditDataControl : public TLabeledDataControl
{
public:
    TDBEditDataControl(TControlRow *Row, const QString &Caption);
    TDBEdit *Edit() const;
    void SetReadOnly(bool Value) override { setEditableReadOnly(Value || ReadOnlyAttr); }

protected:
    void applyReadOnly(bool ReadOnly) override;
};

class TDBDateEditDataControl : public TLabeledDataControl
{
public:
    TDBDateEditDataControl(TControlRow *Row, const QString &Caption);
    TDBDateEdit *DateEdit() const;
    void SetWidth(int W) override;
    void SetReadOnly(bool Value) override { setEditableReadOnly(Value || ReadOnlyAttr); }

protected:
    void moveControl(int X, int Y) override;
    void resizeControl(int W) override;
    int controlHeight() const override;
    void applyReadOnly(bool ReadOnly) override;
};

class TDbMemoDataControl : public TLabeledDataControl
{
public:
    TDbMemoDataControl(TControlRow *Row, const QString &Caption);
    TOrvDBMemo *Memo() const;
    void SetReadOnly(bool Value) override { setEditableReadOnly(Value || ReadOnlyAttr); }

protected:
    void applyReadOnly(bool ReadOnly) override;
};

class TMultiLangDBEditDataControl : public TLabeledDataControl
{
public:
    TMultiLangDBEditDataControl(TControlRow *Row, const QString &Caption);
    TorvMultiLangDBEdit *Edit() const;
    void SetReadOnly(bool Value) override { setEditableReadOnly(Value || ReadOnlyAttr); }

protected:
    void moveControl(int X, int Y) override;
    void resizeControl(int W) override;
    int controlHeight() const override;
    void applyReadOnly(bool ReadOnly) override;
};

class TMultiLangDBMemoDataControl : public TLabeledDataControl
{
public:
    TMultiLangDBMemoDataControl(TControlRow *Row, const QString &Caption);
    TorvMultiLangDBMemo *Memo() const;
    void SetReadOnly(bool Value) override { setEditableReadOnly(Value || ReadOnlyAttr); }
    // The memo's height (the block follows).
    void SetMemoHeight(int Value);

protected:
    void moveControl(int X, int Y) override;
    void resizeControl(int W) override;
    int controlHeight() const override;
    void applyReadOnly(bool ReadOnly) override;
};

class TDBFmtMemoDataControl : public TLabeledDataControl
{
public:
    TDBFmtMemoDataControl(TControlRow *Row, const QString &Caption);
    ~TDBFmtMemoDataControl() override;
    TOrvFrame *Frame() const;
    TFmtMemoEditor *Editor() const { return editor_.get(); }
    // Without a registered editor the plain text is shown read-only.
    bool PlainFallback() const { return fallback_; }
    void SetEditorHeight(int Value);
    void SetReadOnly(bool Value) override;

private:
    std::unique_ptr<TFmtMemoEditor> editor_;
    bool fallback_ = false;
};

class TDBCheckBoxDataControl : public TLabeledDataControl
{
public:
    TDBCheckBoxDataControl(TControlRow *Row, const QString &Caption);
    TDBCheckBox *CheckBox() const;
    void SetLeft(int X) override;
    void SetTop(int Y) override;
    void SetWidth(int W) override;
    int GetHeight() const override;
    void SetLabelPlacement(TLabelPlacement Value) override;
    void SetReadOnly(bool Value) override;
};

class TDBLookUpDataControl : public TLabeledDataControl
{
public:
    TDBLookUpDataControl(TControlRow *Row, const QString &Caption);
    ~TDBLookUpDataControl() override;
    TDBLookup *Lookup() const;
    void SetWidth(int W) override;
    void SetReadOnly(bool Value) override;
};

class TDBValuesCBoxDataControl : public TLabeledDataControl
{
public:
    TDBValuesCBoxDataControl(TControlRow *Row, const QString &Caption);
    TDBValuesComboBox *Combo() const;
    void SetReadOnly(bool Value) override { setEditableReadOnly(Value || ReadOnlyAttr); }

protected:
    void applyReadOnly(bool ReadOnly) override;
};

class TDBTextDataControl : public TLabeledDataControl
{
public:
    TDBTextDataControl(TControlRow *Row, const QString &Caption);
    TDBText *Text() const;
    void SetTop(int Y) override;
    void SetWidth(int W) override;
    void SetReadOnly(bool) override {}
};

class TDividerControl : public TDataControl
{
public:
    TDividerControl(TControlRow *Row, const QString &Caption);
    ~TDividerControl() override;
    QFrame *Bevel() const;
    QLabel *Label() const { return label_; }

    void SetLeft(int X) override;
    void SetTop(int Y) override;
    void SetWidth(int W) override;
    int GetHeight() const override;
    void SetReadOnly(bool) override {}
    void SetLabelPlacement(TLabelPlacement Value);
    TLabelPlacement LabelPlacement = lpTop;

private:
    void place();
    bool labelShown() const;
    QLabel *label_ = nullptr;
};

// ---------------------------------------------------------------- rows

// Owning lists.
using TDataControlsList = std::vector<std::unique_ptr<TDataControl>>;

class TControlRow
{
public:
    explicit TControlRow(TFormDsgnControl *Panel) : Panel(Panel) {}
    // Places the controls at Y (the row arithmetic of panellayout.h).
    void Layout(int Y);
    // The largest height of its controls (0 for none).
    int Height() const;

    TFormDsgnControl *Panel;
    TDataControlsList Controls;
    int Spacing = -1;
};

using TRowsList = std::vector<std::unique_ptr<TControlRow>>;
