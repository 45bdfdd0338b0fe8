/*
 * Picks and builds the input controls of a data panel and places them row by row.
 * ChooseDataControl maps a field to a control kind; each kind's constructor puts a Qt widget into
 * control_, and TLabeledDataControl pairs it with a caption label. TControlRow::Layout copies the
 * panel's metrics, has the cell widths computed and passes them on through SetLeft, SetTop and
 * SetWidth, whose results depend on LabelPlacement and LeftIndent. A row's height is then read
 * back from its placed controls. The rich-text editor comes from a process-wide factory, with a
 * plain memo as fallback.
 */
#include "orv_lib/proto/ui/panels/datacontrols.h"

#include "orv_lib/common/ui/controls/orvframe.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace datacontrols_cpp {

// A function-local static is built on first use, so a factory may be set even during the start-up
// of other static objects.
TFmtMemoEditorFactory &factory()
{
    static TFmtMemoEditorFactory f;
    return f;
}

// The built-in stand-in for the rich-text editor: the field's plain text
// (the field's text event turns rich text into plain text), read-only.
class TPlainFmtMemo : public TFmtMemoEditor
{
public:
    // The memo is a child of Frame and is freed with it, so this class needs no destructor of its
    // own.
    explicit TPlainFmtMemo(QWidget *Frame) : memo_(new TOrvDBMemo(Frame))
    {
        memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo_->SetReadOnly(true);
        ApplyControlColor(memo_, true);
    }
    QWidget *ToolBar() const override { return nullptr; }
    QWidget *Editor() const override { return memo_; }
    void SetDataSource(TDataSource *Source) override { memo_->SetDataSource(Source); }
    void SetDataField(const QString &Name) override { memo_->SetDataField(Name); }
    // The request is ignored: the memo holds only the plain text of a rich-text field, so it stays
    // read-only and in its read-only colour.
    void SetReadOnly(bool) override {}

private:
    TOrvDBMemo *memo_;
};

// The table a field refers to through a link of its own table, empty when
// none.
QString linkedTable(const TFieldProps *Props)
{
    if (!Props || !Props->Table)
        return QString();
    // RefFields is compared as a whole, ignoring case and outer blanks. A link over several fields
    // therefore doesn't match any one of them, and of several matching links the first one wins.
    for (TLinkInfo *l : Props->Table->ParentLinks.Items())
        if (l && l->RefFields.trimmed().compare(Props->FieldName, Qt::CaseInsensitive) == 0)
            return l->Parent;
    return QString();
}

bool isMultiLang(const TFieldProps *Props)
{
    return Props && (Props->DataType == dtLangString || Props->DataType == dtLangMemo);
}

int labelHeight(const TDataControl *Control)
{
    return Control->Panel()->AbsFontHeight() + 2;
}

} // namespace datacontrols_cpp

TFmtMemoEditor::~TFmtMemoEditor() = default;

// Controls ask for their editor once, in their constructor, so a new factory affects only those
// made afterwards. An empty factory brings back the plain memo.
void SetFmtMemoEditorFactory(const TFmtMemoEditorFactory &Factory)
{
    datacontrols_cpp::factory() = Factory;
}

const TFmtMemoEditorFactory &FmtMemoEditorFactory()
{
    return datacontrols_cpp::factory();
}

// The tests run from the most specific to the most general, and their order matters: a boolean
// field with a link to another table becomes a lookup, not a check box, and a memo field with
// LookupKeys becomes a combo. Without a field the default choice is returned.
TDataControlChoice ChooseDataControl(TField *Field, bool ViewOnly)
{
    TDataControlChoice c;
    if (!Field)
        return c;
    // Props can be null here; each test below allows for that and falls back on the field's own
    // data type.
    const TCacheFieldInfo info = FindCacheFieldInfo(Field);
    const TFieldProps *props = info.Props;
    const TFieldType t = Field->DataType();
    c.SearchTable = datacontrols_cpp::linkedTable(props);
    if (!c.SearchTable.isEmpty())
        c.Kind = dckLookup;
    else if (props && !props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty())
        c.Kind = dckValuesCombo;
    else if (t == ftBoolean)
        c.Kind = dckCheckBox;
    else if (t == ftDate || t == ftTime || t == ftDateTime)
        c.Kind = dckDate;
    else if (t == ftBlob || t == ftMemo || t == ftWideMemo || t == ftFmtMemo) {
        c.Memo = true;
        if (datacontrols_cpp::isMultiLang(props))
            c.Kind = dckMultiLangMemo;
        else if (props ? props->DataType == dtFmtMemo : info.ItemType == dtFmtMemo)
            c.Kind = dckFmtMemo;
        else
            c.Kind = dckMemo;
    } else if (datacontrols_cpp::isMultiLang(props))
        c.Kind = dckMultiLangEdit;
    else
        c.Kind = dckEdit;
    // View-only replaces just the kind. SearchTable and Memo keep their values, so the caller can
    // still tell a linked or memo field shown as text.
    if (ViewOnly)
        c.Kind = dckText;
    return c;
}

// ---------------------------------------------------------------- TDataControl

TDataControl::TDataControl(TControlRow *Row, const QString &) : Row(Row) {}

// Deleting a child widget takes it off its parent, so Host() won't free it a second time. For the
// same reason this object has to go before Host() does.
TDataControl::~TDataControl()
{
    delete control_;
}

TFormDsgnControl *TDataControl::Panel() const
{
    return Row->Panel;
}

QWidget *TDataControl::Host() const
{
    return Row->Panel->Content();
}

void TDataControl::SetLeft(int X)
{
    Left = X;
}

void TDataControl::SetTop(int Y)
{
    Top = Y;
}

void TDataControl::SetWidth(int W)
{
    Width = W;
}

int TDataControl::GetHeight() const
{
    return control_ ? control_->height() : 0;
}

// Does nothing here, so a control without editable data, such as the divider, can be told to be
// read-only like the others.
void TDataControl::SetReadOnly(bool) {}

// ---------------------------------------------------------------- TLabeledDataControl

TLabeledDataControl::TLabeledDataControl(TControlRow *Row, const QString &Caption) : TDataControl(Row, Caption)
{
    label_ = new QLabel(Caption, Host());
    // Captions are shown literally; without this Qt could take markup characters in them for rich
    // text.
    label_->setTextFormat(Qt::PlainText);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, Panel()->LabelColor);
    label_->setPalette(pal);
    label_->adjustSize();
    // The width fits the text, but the height comes from the panel's font, so labels of one panel
    // are equally high.
    label_->resize(label_->width(), datacontrols_cpp::labelHeight(this));
    // A child added to a parent that is already visible stays hidden until it is shown.
    label_->show();
}

TLabeledDataControl::~TLabeledDataControl()
{
    delete label_;
}

// moveControl, resizeControl and controlHeight are the hooks through which the base places the
// input part. These versions treat control_ as one plain widget; kinds made of several parts
// override them to use their own setters.
void TLabeledDataControl::moveControl(int X, int Y)
{
    control_->move(X, Y);
}

void TLabeledDataControl::resizeControl(int W)
{
    control_->resize(std::max(W, 0), control_->height());
}

int TLabeledDataControl::controlHeight() const
{
    return control_->height();
}

// The sum is made in 64 bits and then clamped, so a large X can't overflow. With X 10, LeftIndent
// 5 and a label 60 wide, the label stands at 15 and a control beside it at 15 + 60 + 2 = 77;
// otherwise the control shares the label's 15.
void TLabeledDataControl::SetLeft(int X)
{
    Left = X;
    const int lx = ClampLayoutExtent(qint64(X) + LeftIndent);
    label_->move(lx, label_->y());
    const int cx = LabelBeside() ? label_->x() + label_->width() + 2 : label_->x();
    moveControl(cx, control_->y());
}

void TLabeledDataControl::SetTop(int Y)
{
    Top = Y;
    label_->move(label_->x(), Y);
    // With the label on top, a label 16 high at Y 100 puts the control at 118; in the other
    // placements both start at Y.
    const int cy = LabelPlacement == lpTop ? label_->y() + label_->height() + 2 : Y;
    moveControl(control_->x(), cy);
}

void TLabeledDataControl::SetWidth(int W)
{
    Width = W;
    // What is subtracted matches the offsets of SetLeft, so the control ends at the cell's right
    // edge: W 200, label 60 and indent 5 leave 133. In a cell narrower than its label the result
    // is negative, and resizeControl turns it into 0.
    const qint64 w = LabelBeside() ? qint64(W) - label_->width() - LeftIndent - 2 : qint64(W) - LeftIndent;
    resizeControl(ClampLayoutExtent(w));
}

int TLabeledDataControl::GetHeight() const
{
    switch (LabelPlacement) {
    case lpTop:
        return controlHeight() + label_->height();
    case lpHidden:
        return controlHeight();
    default:
        // Beside each other, the lower of the two bottoms counts, measured from Top. The value is
        // therefore meaningful only after SetTop has placed both.
        return std::max(label_->y() + label_->height(), control_->y() + controlHeight()) - Top;
    }
}

// Only stores the placement and shows or hides the label. Nothing moves until the setters run
// again, so set it before the row's Layout.
void TLabeledDataControl::SetLabelPlacement(TLabelPlacement Value)
{
    LabelPlacement = Value;
    label_->setVisible(Value != lpHidden);
}

// Passes the state to the kind through applyReadOnly, then colours the control to match. A kind
// that doesn't override the hook gets the colour alone.
void TLabeledDataControl::setEditableReadOnly(bool ReadOnly)
{
    applyReadOnly(ReadOnly);
    ApplyControlColor(control_, ReadOnly);
}

void TLabeledDataControl::applyReadOnly(bool) {}

// ---------------------------------------------------------------- kinds

TDBEditDataControl::TDBEditDataControl(TControlRow *Row, const QString &Caption) : TLabeledDataControl(Row, Caption)
{
    auto *e = new TDBEdit(Host());
    e->clear();
    // The row layout sets position and width but not height, so the height is fixed here and the
    // row's height follows from it.
    e->resize(e->width(), e->sizeHint().height());
    control_ = e;
}

TDBEdit *TDBEditDataControl::Edit() const
{
    // The cast holds because the constructor stored a TDBEdit in control_. The accessors of the
    // other kinds rely on the same rule, so control_ must not be given a widget of another class.
    return static_cast<TDBEdit *>(control_);
}

void TDBEditDataControl::applyReadOnly(bool ReadOnly)
{
    Edit()->SetReadOnly(ReadOnly);
}

TDBDateEditDataControl::TDBDateEditDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    auto *e = new TDBDateEdit(Host());
    e->SetButtonLeftSpace(2);
    control_ = e;
}

TDBDateEdit *TDBDateEditDataControl::DateEdit() const
{
    return static_cast<TDBDateEdit *>(control_);
}

void TDBDateEditDataControl::SetWidth(int W)
{
    // The block (edit, gap and button) fits the width; the button stands 2
    // pixels off the edit.
    DateEdit()->SetButtonLeftSpace(2);
    TLabeledDataControl::SetWidth(W);
}

// Placement goes through the date edit's own setters because its button stands beside the edit and
// has to move with it.
void TDBDateEditDataControl::moveControl(int X, int Y)
{
    DateEdit()->SetLeft(X);
    DateEdit()->SetTop(Y);
}

void TDBDateEditDataControl::resizeControl(int W)
{
    DateEdit()->SetWidth(std::max(W, 0));
}

int TDBDateEditDataControl::controlHeight() const
{
    return DateEdit()->Height();
}

void TDBDateEditDataControl::applyReadOnly(bool ReadOnly)
{
    DateEdit()->SetReadOnly(ReadOnly);
}

TDbMemoDataControl::TDbMemoDataControl(TControlRow *Row, const QString &Caption) : TLabeledDataControl(Row, Caption)
{
    auto *m = new TOrvDBMemo(Host());
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->resize(m->width(), Panel()->MemoHeight);
    control_ = m;
}

TOrvDBMemo *TDbMemoDataControl::Memo() const
{
    return static_cast<TOrvDBMemo *>(control_);
}

void TDbMemoDataControl::applyReadOnly(bool ReadOnly)
{
    Memo()->SetReadOnly(ReadOnly);
}

TMultiLangDBEditDataControl::TMultiLangDBEditDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    control_ = new TorvMultiLangDBEdit(Host());
}

TorvMultiLangDBEdit *TMultiLangDBEditDataControl::Edit() const
{
    return static_cast<TorvMultiLangDBEdit *>(control_);
}

void TMultiLangDBEditDataControl::moveControl(int X, int Y)
{
    Edit()->SetLeft(X);
    Edit()->SetTop(Y);
}

void TMultiLangDBEditDataControl::resizeControl(int W)
{
    Edit()->SetWidth(std::max(W, 0));
}

int TMultiLangDBEditDataControl::controlHeight() const
{
    return Edit()->Height();
}

void TMultiLangDBEditDataControl::applyReadOnly(bool ReadOnly)
{
    Edit()->SetReadOnly(ReadOnly);
}

TMultiLangDBMemoDataControl::TMultiLangDBMemoDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    auto *m = new TorvMultiLangDBMemo(Host());
    m->Memo()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    control_ = m;
    SetMemoHeight(Panel()->MemoHeight);
}

TorvMultiLangDBMemo *TMultiLangDBMemoDataControl::Memo() const
{
    return static_cast<TorvMultiLangDBMemo *>(control_);
}

void TMultiLangDBMemoDataControl::SetMemoHeight(int Value)
{
    // Negative heights become 0. The constructor calls this with the panel's MemoHeight, after
    // control_ has been set, since Memo() reads it.
    Memo()->SetHeight(std::max(Value, 0));
}

void TMultiLangDBMemoDataControl::moveControl(int X, int Y)
{
    Memo()->SetLeft(X);
    Memo()->SetTop(Y);
}

void TMultiLangDBMemoDataControl::resizeControl(int W)
{
    Memo()->SetWidth(std::max(W, 0));
}

int TMultiLangDBMemoDataControl::controlHeight() const
{
    return Memo()->Height();
}

void TMultiLangDBMemoDataControl::applyReadOnly(bool ReadOnly)
{
    Memo()->SetReadOnly(ReadOnly);
}

TDBFmtMemoDataControl::TDBFmtMemoDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    auto *frame = new TOrvFrame(Host());
    frame->SetBevelOuter(bvNone);
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    control_ = frame;
    // Both an unset factory and one that returns nothing lead to the plain memo below, so editor_
    // is set from here on.
    if (FmtMemoEditorFactory())
        editor_ = FmtMemoEditorFactory()(frame);
    if (!editor_) {
        editor_ = std::make_unique<datacontrols_cpp::TPlainFmtMemo>(frame);
        fallback_ = true;
    }
    if (QWidget *bar = editor_->ToolBar()) {
        // The bar itself takes no focus by Tab or click, so using it doesn't pull the focus away
        // from the text.
        bar->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(bar);
    }
    QWidget *ed = editor_->Editor();
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Base, Qt::white);
    // The plain memo keeps the read-only colour given by its constructor; only an editor from the
    // factory gets the white background.
    if (!fallback_)
        ed->setPalette(pal);
    // The stretch factor gives the editor all the height the tool bar leaves over.
    lay->addWidget(ed, 1);
    SetEditorHeight(Panel()->MemoHeight);
}

// The editor goes first; its parts are children of the frame, which the
// base frees.
TDBFmtMemoDataControl::~TDBFmtMemoDataControl() = default;

TOrvFrame *TDBFmtMemoDataControl::Frame() const
{
    return static_cast<TOrvFrame *>(control_);
}

// Value is the height of the text part alone; the frame grows by the tool bar when there is one.
// With Value 100 and a bar of 26 the frame becomes 126. isHidden tests the bar's own state, so a
// bar on a form not yet shown still counts.
void TDBFmtMemoDataControl::SetEditorHeight(int Value)
{
    QWidget *bar = editor_->ToolBar();
    const int barHeight = bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
    control_->resize(control_->width(), std::max(Value, 0) + barHeight);
}

void TDBFmtMemoDataControl::SetReadOnly(bool Value)
{
    // ReadOnlyAttr wins: a control marked with it stays read-only even when the caller asks for
    // editing.
    const bool ro = Value || ReadOnlyAttr;
    editor_->SetReadOnly(ro);
    if (QWidget *bar = editor_->ToolBar()) {
        // The text height has to be taken before the bar changes state, or the bar would be
        // counted wrongly. A frame of 126 with a visible bar of 26 gives 100 and shrinks to 100
        // when the bar hides; showing it again brings back 126.
        const int h = control_->height() - (bar->isHidden() ? 0 : bar->sizeHint().height());
        bar->setHidden(ro);
        SetEditorHeight(h);
    }
    if (!fallback_)
        ApplyControlColor(editor_->Editor(), ro);
}

TDBCheckBoxDataControl::TDBCheckBoxDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    auto *b = new TDBCheckBox(Host());
    // The box shows the caption itself, so the label made by the base stays hidden, or the text
    // would appear twice.
    b->setText(Caption);
    QPalette pal = b->palette();
    pal.setColor(QPalette::WindowText, Panel()->LabelColor);
    b->setPalette(pal);
    b->resize(b->width(), b->sizeHint().height());
    control_ = b;
    TLabeledDataControl::SetLabelPlacement(lpHidden);
}

TDBCheckBox *TDBCheckBoxDataControl::CheckBox() const
{
    return static_cast<TDBCheckBox *>(control_);
}

// The position setters are replaced as a whole, since with the label hidden only the indent
// matters here.
void TDBCheckBoxDataControl::SetLeft(int X)
{
    Left = X;
    control_->move(ClampLayoutExtent(qint64(X) + LeftIndent), control_->y());
}

void TDBCheckBoxDataControl::SetTop(int Y)
{
    Top = Y;
    control_->move(control_->x(), ClampLayoutExtent(qint64(Y) + 2));
}

void TDBCheckBoxDataControl::SetWidth(int W)
{
    Width = W;
    control_->resize(std::max(ClampLayoutExtent(qint64(W) - LeftIndent), 0), control_->height());
}

int TDBCheckBoxDataControl::GetHeight() const
{
    return control_->height();
}

// The requested placement is ignored, which keeps the base's label hidden whatever the panel asks
// for.
void TDBCheckBoxDataControl::SetLabelPlacement(TLabelPlacement)
{
    TLabeledDataControl::SetLabelPlacement(lpHidden);
}

void TDBCheckBoxDataControl::SetReadOnly(bool Value)
{
    CheckBox()->SetReadOnly(Value || ReadOnlyAttr);
}

TDBLookUpDataControl::TDBLookUpDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    control_ = new TDBLookup(Host());
}

TDBLookUpDataControl::~TDBLookUpDataControl()
{
    // Detaches the lookup from its data while it still exists; the base destructor deletes the
    // widget only after this body has run.
    Lookup()->SetDataSource(nullptr);
}

TDBLookup *TDBLookUpDataControl::Lookup() const
{
    return static_cast<TDBLookup *>(control_);
}

void TDBLookUpDataControl::SetWidth(int W)
{
    TLabeledDataControl::SetWidth(W);
    const int button = Lookup()->bRun ? Lookup()->bRun->width() : 0;
    // The code part gets what the button and a gap of 2 leave over: 133 wide with a button of 20
    // gives 111. It reads the control's new width, so the base's SetWidth must come first.
    Lookup()->SetCodeWidth(std::max(control_->width() - button - 2, 0));
}

void TDBLookUpDataControl::SetReadOnly(bool Value)
{
    // A lookup is locked through its own setter instead of the applyReadOnly hook; ReadOnlyAttr
    // again overrides a request for editing.
    Lookup()->SetLocked(Value || ReadOnlyAttr);
}

TDBValuesCBoxDataControl::TDBValuesCBoxDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    auto *c = new TDBValuesComboBox(Host());
    c->resize(c->width(), c->sizeHint().height());
    control_ = c;
}

TDBValuesComboBox *TDBValuesCBoxDataControl::Combo() const
{
    return static_cast<TDBValuesComboBox *>(control_);
}

void TDBValuesCBoxDataControl::applyReadOnly(bool ReadOnly)
{
    Combo()->SetReadOnly(ReadOnly);
}

TDBTextDataControl::TDBTextDataControl(TControlRow *Row, const QString &Caption)
    : TLabeledDataControl(Row, Caption)
{
    control_ = new TDBText(Host());
}

TDBText *TDBTextDataControl::Text() const
{
    return static_cast<TDBText *>(control_);
}

void TDBTextDataControl::SetTop(int Y)
{
    TLabeledDataControl::SetTop(Y);
    // Takes back the gap of 2 that the base leaves under a label on top, so the text follows its
    // label directly.
    if (LabelPlacement == lpTop)
        control_->move(control_->x(), control_->y() - 2);
    else if (LabelBeside())
        control_->move(control_->x(), Y);
}

void TDBTextDataControl::SetWidth(int W)
{
    Width = W;
    control_->resize(std::max(W, 0), control_->height());
}

// ---------------------------------------------------------------- TDividerControl

TDividerControl::TDividerControl(TControlRow *Row, const QString &Caption) : TDataControl(Row, Caption)
{
    auto *bevel = new QFrame(Host());
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->resize(bevel->width(), 6);
    control_ = bevel;
    label_ = new QLabel(Caption, Host());
    label_->setTextFormat(Qt::PlainText);
    QFont f = label_->font();
    f.setBold(true);
    label_->setFont(f);
    // The label paints its own background, so it covers the line behind it and the caption stands
    // in a break of the bevel.
    label_->setAutoFillBackground(true);
    label_->adjustSize();
    label_->setVisible(!Caption.isEmpty());
    label_->raise();
}

TDividerControl::~TDividerControl()
{
    delete label_;
}

QFrame *TDividerControl::Bevel() const
{
    return static_cast<QFrame *>(control_);
}

bool TDividerControl::labelShown() const
{
    // Asks whether the label itself was hidden, not whether it is on screen, so the layout is also
    // right before the form is shown.
    return !label_->isHidden();
}

void TDividerControl::SetLabelPlacement(TLabelPlacement Value)
{
    // Without a visible label the placement isn't even stored. Once lpHidden has hidden the label,
    // later calls return here and it stays hidden.
    if (!labelShown())
        return;
    LabelPlacement = Value;
    if (Value == lpHidden)
        label_->hide();
    place();
}

// Recomputes everything from Left, Top and Width, so the three setters may come in any order.
// Without a shown label the bevel simply starts at Top.
void TDividerControl::place()
{
    control_->setGeometry(Left, Top, std::max(Width, 0), 6);
    if (!labelShown())
        return;
    const int lw = label_->width(), lh = label_->height();
    int lx = label_->x();
    // With Left 10, Width 200, a label 60 wide and no indent, lpLeft gives 15, lpCenter 10 + 140 /
    // 2 = 80 and lpRight 210 - 60 - 5 = 145. A placement not listed keeps the label's present x.
    switch (LabelPlacement) {
    case lpLeft: lx = ClampLayoutExtent(qint64(Left) + LeftIndent + 5); break;
    case lpTop: lx = ClampLayoutExtent(qint64(Left) + LeftIndent); break;
    case lpCenter: lx = Left + (Width - lw) / 2; break;
    case lpRight: lx = ClampLayoutExtent(qint64(Left) + Width - lw - LeftIndent - 5); break;
    default: break;
    }
    label_->move(lx, Top);
    // On top, a label 16 high at Top 100 puts the bevel at 118. Otherwise the bevel runs behind
    // the caption at about mid-height: 100 + (16 - 6) / 2 + 1 = 106.
    if (LabelPlacement == lpTop)
        control_->move(Left, Top + lh + 2);
    else
        control_->move(Left, Top + (lh - 6) / 2 + 1);
}

void TDividerControl::SetLeft(int X)
{
    Left = X;
    place();
}

void TDividerControl::SetTop(int Y)
{
    Top = Y;
    place();
}

void TDividerControl::SetWidth(int W)
{
    Width = W;
    place();
}

int TDividerControl::GetHeight() const
{
    if (!labelShown())
        return control_->height();
    if (LabelPlacement == lpTop)
        return control_->height() + label_->height();
    return std::max(label_->y() + label_->height(), control_->y() + control_->height()) - Top;
}

// ---------------------------------------------------------------- rows

void TControlRow::Layout(int Y)
{
    TRowMetrics m;
    m.ClientWidth = Panel->ClientWidth();
    m.StartPositionX = Panel->StartPositionX;
    m.ColSpan = Panel->ColSpan;
    m.MinControlWidth = Panel->MinControlWidth;
    m.AutoStretch = Panel->AutoStretch();
    QList<TRowCell> cells;
    for (const auto &c : Controls) {
        TRowCell cell;
        cell.Fixed = c->FixedWidth;
        // SetWidth below stores its result in the control's Width, so a repeated Layout starts
        // from the widths of the one before.
        cell.Width = c->Width;
        cells << cell;
    }
    LayoutRowCells(m, cells);
    // The cells are in the order of Controls, one for each, so the same index links a result to
    // its control.
    for (size_t i = 0; i < Controls.size(); ++i) {
        TDataControl *c = Controls[i].get();
        c->SetLeft(cells[qsizetype(i)].Left);
        c->SetTop(Y);
        c->SetWidth(cells[qsizetype(i)].Width);
    }
}

// The height of the tallest control, 0 for an empty row. Call it after Layout, since some controls
// measure their height from the Top they were given.
int TControlRow::Height() const
{
    int h = 0;
    for (const auto &c : Controls)
        h = std::max(h, c->GetHeight());
    return h;
}
