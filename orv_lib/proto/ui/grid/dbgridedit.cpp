// The grid's in-place editor, its drop-down lists, the memo edit window and
// the row-height drag indicator (see dbgridedit.h).
#include "orv_lib/proto/ui/grid/dbgridedit.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace dbgridedit_cpp {

// Milliseconds since the first call rather than since system start, plus one, so the result is at
// least 1. It is meant for measuring the time between two calls.
qint64 tickCount()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed() + 1;
}

// The available area of the screen that holds point.
QRect screenArea(const QPoint &point)
{
    // screenAt() gives null for a point on no screen, so the primary screen stands in. With no
    // screen at all the huge rectangle makes a "does it fit" test succeed.
    QScreen *s = QGuiApplication::screenAt(point);
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
}

// Runs f, showing a failure of the framework's exception class.
template <class F>
void guarded(F &&f)
{
    // Other exception types pass through to the caller. After a caught failure the code following
    // guarded() still runs, so a caller that needs the outcome sets a flag as the last step inside
    // f.
    try {
        f();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

} // namespace dbgridedit_cpp

// ------------------------------------------------------------ TPopupListbox

TPopupListbox::TPopupListbox(QWidget *owner) : QListWidget(owner)
{
    // A Qt::Popup window is closed by Qt on a click outside it. That path arrives in hideEvent,
    // not in the key or mouse handlers.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setViewportMargins(1, 1, 1, 1);
    // Holds because SetItems gives each item the same height; rows of different heights would be
    // laid out wrongly.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    hide();
}

int TPopupListbox::ItemHeight() const
{
    return fontMetrics().height() + 2;
}

// Fills the list and fixes its size. With 20 items and rows = 7, seven rows show and the scroll
// bar's width is added; an empty list still gets the height of one row. The inner max(1, rows)
// keeps the clamp bounds in order when rows is 0 or negative.
void TPopupListbox::SetItems(const QStringList &items, int rows, int minWidth)
{
    clear();
    const int h = ItemHeight();
    int widest = 0;
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, this);
        item->setSizeHint(QSize(0, h));
        widest = std::max(widest, fontMetrics().horizontalAdvance(text) + 8);
    }
    const int shown = std::clamp(int(items.size()), 1, std::max(1, rows));
    if (int(items.size()) > shown)
        widest += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The 4 is the one-pixel frame plus the one-pixel viewport margin on both sides, as set in the
    // constructor.
    setFixedSize(std::max(minWidth, widest + 4), HeightFor(shown, h));
    SearchText.clear();
}

// Selects the first item that begins with the characters typed in quick succession, ignoring case:
// "m" and then "a" searches for "ma". After a pause longer than SearchPause the next character
// starts a new search. When nothing matches, the selection stays but the character remains in the
// search text.
void TPopupListbox::typeAhead(QChar ch)
{
    const qint64 now = dbgridedit_cpp::tickCount();
    if (now - SearchTickCount > SearchPause)
        SearchText.clear();
    SearchTickCount = now;
    if (SearchText.size() < MaxSearchText)
        SearchText += ch;
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(SearchText, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            break;
        }
}

// Enter and Alt+Up/Down close the list and accept the current row, Escape closes it without taking
// anything. Arrow keys and whatever else is not handled here go to the base class, which moves the
// selection.
void TPopupListbox::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const bool alt = e->modifiers() & Qt::AltModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !alt) {
        if (OnCloseUp)
            OnCloseUp(true);
        return;
    }
    if (key == Qt::Key_Escape) {
        SearchText.clear();
        if (OnCloseUp)
            OnCloseUp(false);
        return;
    }
    if (alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (OnCloseUp)
            OnCloseUp(true);
        return;
    }
    if (key == Qt::Key_Backspace) {
        // Drops the whole search text, not just its last character; the selected row stays.
        SearchText.clear();
        return;
    }
    const QString text = e->text();
    // Control characters and Ctrl combinations are not search text and go on to the base class.
    if (text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).isPrint() &&
        !(e->modifiers() & Qt::ControlModifier)) {
        typeAhead(text.at(0));
        return;
    }
    QListWidget::keyPressEvent(e);
}

// Releasing the left button inside the list accepts, outside it rejects. The item under the
// pointer is made current first, because the button may have been pressed on another row; below
// the last item the current row is the one accepted.
void TPopupListbox::mouseReleaseEvent(QMouseEvent *e)
{
    QListWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const bool inside = rect().contains(e->position().toPoint());
    if (inside)
        if (QListWidgetItem *it = itemAt(viewport()->mapFrom(this, e->position().toPoint())))
            setCurrentItem(it);
    if (OnCloseUp)
        OnCloseUp(inside);
}

void TPopupListbox::hideEvent(QHideEvent *e)
{
    // Also reached when the editor's CloseUp hides the list itself. CloseUp has cleared
    // listVisible_ by then, so this second call returns at once and cannot undo an accepted
    // choice.
    QListWidget::hideEvent(e);
    // Closed from outside (a click elsewhere): nothing is taken.
    if (OnCloseUp)
        OnCloseUp(false);
}

// ------------------------------------------------------------ TPopupDataList

TPopupDataList::TPopupDataList(QWidget *owner) : TPopupListbox(owner) {}

TPopupDataList::~TPopupDataList() = default;

// Loads the list from source so that row i of the list belongs to keys_[i]; KeyValue and
// SetKeyValue depend on that pairing. A missing or inactive source, or a field name that is not
// found, gives an empty list.
void TPopupDataList::Bind(TDataSet *source, const QString &keyField, const QString &listField,
                          const QVariant &keyValue, int rows, int minWidth)
{
    Unbind();
    QStringList texts;
    if (!source || !source->Active()) {
        SetItems(texts, rows, minWidth);
        return;
    }
    auto read = [&](TDataSet *d) {
        TField *k = d->FindField(keyField);
        TField *l = d->FindField(listField);
        if (!k || !l)
            return;
        // Key and text are appended together for each record, which keeps the two lists the same
        // length.
        for (d->First(); !d->Eof(); d->Next()) {
            keys_ << k->Value();
            texts << l->DisplayText();
        }
    };
    if (auto *client = qobject_cast<TClientDataSet *>(source)) {
        // A second cursor over the same rows (with the source's index and
        // filter): the source's own cursor stays where it is.
        clone_ = std::make_unique<TClientDataSet>();
        clone_->CloneCursor(client, false);
        read(clone_.get());
    } else {
        // Without a clone the source's own cursor has to walk the rows. Controls are disabled so
        // that bound widgets do not follow it, and are enabled again after the cursor is back on
        // its record.
        const TBookmark here = source->GetBookmark();
        source->DisableControls();
        read(source);
        if (source->BookmarkValid(here))
            source->GotoBookmark(here);
        source->EnableControls();
    }
    // The rows must exist before SetKeyValue can make one of them current.
    SetItems(texts, rows, minWidth);
    SetKeyValue(keyValue);
}

// Closes the second cursor and forgets the keys. KeyValue returns an invalid variant afterwards,
// so the caller has to read the chosen key before this.
void TPopupDataList::Unbind()
{
    clone_.reset();
    keys_.clear();
    clear();
}

// An invalid variant means that no row is chosen; CloseUp then writes nothing.
QVariant TPopupDataList::KeyValue() const
{
    const int row = currentRow();
    return row >= 0 && row < keys_.size() ? keys_.at(row) : QVariant();
}

// Selects the row with the given key, or none if the key is null or not found. The first of
// several equal keys wins.
void TPopupDataList::SetKeyValue(const QVariant &value)
{
    setCurrentRow(-1);
    if (value.isNull() || !value.isValid())
        return;
    // The comparison as text lets a key match when the two variants hold different types, such as
    // the number 5 and the string "5".
    for (int i = 0; i < keys_.size(); ++i)
        if (keys_.at(i) == value || keys_.at(i).toString() == value.toString()) {
            setCurrentRow(i);
            return;
        }
}

// ------------------------------------------------------------ memo editors

TGridMemoEditor::~TGridMemoEditor()
{
    // Deleting the widget also takes it out of its parent's layout, so PrepareEditor can put
    // another editor in its place.
    delete control_;
}

// Has to run before the other methods of an editor, since the property accessors work directly on
// the control made here.
void TGridMemoEditor::Create(QWidget *owner)
{
    control_ = CreateControl(owner);
    if (owner->layout())
        owner->layout()->addWidget(control_);
}

// The single descriptor of this editor kind. PrepareEditor compares descriptors by address, so the
// same object must be returned on each call. The last member, CanEdit, is null: no test is made
// per field.
const TGridMemoEditorClass &TDBGridMemoEditor::Class()
{
    static const TGridMemoEditorClass cls{QStringLiteral("TDBGridMemoEditor"),
                                          [] { return std::make_unique<TDBGridMemoEditor>(); }, nullptr};
    return cls;
}

QWidget *TDBGridMemoEditor::CreateControl(QWidget *owner)
{
    auto *memo = new TOrvDBMemo(owner);
    memo->setFrameStyle(QFrame::NoFrame);
    return memo;
}

// The cast is valid because CreateControl of this class makes a TOrvDBMemo. A subclass that
// creates another kind of control must not use this accessor.
TOrvDBMemo *TDBGridMemoEditor::Memo() const
{
    return static_cast<TOrvDBMemo *>(Control());
}

QString TDBGridMemoEditor::GetDataField() const { return Memo()->DataField(); }
void TDBGridMemoEditor::SetDataField(const QString &value) { Memo()->SetDataField(value); }
TDataSource *TDBGridMemoEditor::GetDataSource() const { return Memo()->DataSource(); }
void TDBGridMemoEditor::SetDataSource(TDataSource *value) { Memo()->SetDataSource(value); }
int TDBGridMemoEditor::GetMaxLength() const { return Memo()->MaxLength(); }
void TDBGridMemoEditor::SetMaxLength(int value) { Memo()->SetMaxLength(value); }
bool TDBGridMemoEditor::GetReadOnly() const { return Memo()->ReadOnly(); }
void TDBGridMemoEditor::SetReadOnly(bool value)
{
    // Two different methods whose names differ in one letter's case. Both get the same value, so
    // the data-aware property and the widget's own flag agree.
    Memo()->SetReadOnly(value);
    Memo()->setReadOnly(value);
}
void TDBGridMemoEditor::UpdateRecord() { Memo()->DataLink()->UpdateRecord(); }

// -------------------------------------------------------- TDBGridEditControl

TDBGridEditControl::TDBGridEditControl(TPowerDBGridInplaceEdit *owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    setObjectName(QStringLiteral("GridEditControl"));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    glossButton_ = new QToolButton(this);
    glossButton_->setText(QStringLiteral("…"));
    glossButton_->setAutoRaise(true);
    // The button takes the top row; the editor control is added below it later, when
    // TGridMemoEditor::Create finds this layout.
    layout->addWidget(glossButton_, 0, Qt::AlignRight);
    glossButton_->setVisible(bool(owner->Grid()->OnGlossButtonClick));
    connect(glossButton_, &QToolButton::clicked, this, [this] { GlossButtonClick(); });
    resize(420, 240);
}

// The editor_ member is destroyed before the QWidget base deletes its children, so the control is
// deleted by its editor and not a second time by the window.
TDBGridEditControl::~TDBGridEditControl() = default;

// Gets the window ready for the grid's selected field. The grid's preferred editor is used if it
// has no CanEdit test or the test accepts this field; otherwise the standard memo is used. An
// editor of the same class is kept from one opening to the next.
void TDBGridEditControl::PrepareEditor()
{
    TCustomPowerDBGrid *grid = owner_->Grid();
    TField *f = grid->GetSelectedField();
    const QString fieldName = f ? f->FieldName() : QString();
    const TGridMemoEditorClass *cls = &TDBGridMemoEditor::Class();
    if (const TGridMemoEditorClass *preferred = grid->PreferredMemoEditor;
        preferred && (!preferred->CanEdit || preferred->CanEdit(grid->DataSource(), fieldName)))
        cls = preferred;
    if (!editor_ || editorClass_ != cls) {
        // The old editor goes first, so that its control has left the layout before the new one is
        // added.
        editor_.reset();
        editor_ = cls->Make();
        editor_->Create(this);
        editorClass_ = cls;
        editor_->SetDataSource(grid->DataSource());
    }
    // HideMemoEdit blanks the field name on closing, so a reopened window normally binds to its
    // field again here.
    if (editor_->GetDataField() != fieldName)
        editor_->SetDataField(fieldName);
    // Repeated on each opening because the grid's handler may have been set or removed since the
    // window was built.
    glossButton_->setVisible(bool(grid->OnGlossButtonClick));
}

// Has no effect until PrepareEditor has made an editor; the same holds for SetEditorMaxLength.
void TDBGridEditControl::SetEditorReadOnly(bool value)
{
    if (editor_)
        editor_->SetReadOnly(value);
}

void TDBGridEditControl::SetEditorMaxLength(int value)
{
    if (editor_)
        editor_->SetMaxLength(value);
}

// Common end of all ways to close the window. Hiding it can change the active window and so lead
// back here through changeEvent; closing_ stops that inner call.
void TDBGridEditControl::CloseEditor(bool accept)
{
    if (closing_)
        return;
    closing_ = true;
    owner_->HideMemoEdit(accept);
    closing_ = false;
}

void TDBGridEditControl::GlossButtonClick()
{
    TCustomPowerDBGrid *grid = owner_->Grid();
    if (!grid->OnGlossButtonClick)
        return;
    // The handler may open a window of its own, which deactivates this one. While inGloss_ is set,
    // changeEvent does not take that as a reason to close.
    inGloss_ = true;
    grid->OnGlossButtonClick(grid, this);
    inGloss_ = false;
}

// Escape discards and Ctrl+Enter accepts. Escape must not reach QDialog, whose own handling would
// hide the window without going through HideMemoEdit.
void TDBGridEditControl::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_Escape) {
        CloseEditor(false);
        return;
    }
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
        CloseEditor(true);
        return;
    }
    // Enter belongs to the memo.
    if (enter)
        return;
    QDialog::keyPressEvent(e);
}

void TDBGridEditControl::closeEvent(QCloseEvent *e)
{
    // Closing from the title bar accepts the text. This is done before the base handler runs,
    // while the window is still open.
    CloseEditor(true);
    QDialog::closeEvent(e);
}

void TDBGridEditControl::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Another window became active: the text is written back and the
    // window closes (not while the glossary handler runs, nor for windows
    // of this one).
    if (e->type() != QEvent::ActivationChange || isActiveWindow() || inGloss_ || !isVisible())
        return;
    QWidget *active = QApplication::activeWindow();
    // A window opened from this one has it among its parents, so its activation does not close the
    // editor.
    for (QWidget *w = active; w; w = w->parentWidget())
        if (w == this)
            return;
    // With no active window the user has switched to another application; the memo then stays open
    // with its text.
    if (active)
        CloseEditor(true);
}

// ----------------------------------------------------- TPowerDBGridInplaceEdit

TPowerDBGridInplaceEdit::TPowerDBGridInplaceEdit(TCustomPowerDBGrid *grid, QWidget *parent)
    : TMaskEdit(parent), grid_(grid)
{
    // At least 18 pixels, even where the style's scroll bars are narrower.
    buttonWidth_ = std::max(18, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setFrame(false);
}

TPowerDBGridInplaceEdit::~TPowerDBGridInplaceEdit()
{
    // The lists are child widgets and outlive this destructor body; they are deleted by the
    // QObject base. Clearing the flags and callbacks keeps a late hide event from calling CloseUp
    // on an editor that is already partly destroyed.
    listVisible_ = false;
    memoVisible_ = false;
    if (pickList_)
        pickList_->OnCloseUp = nullptr;
    if (dataList_)
        dataList_->OnCloseUp = nullptr;
}

TColumn *TPowerDBGridInplaceEdit::column() const
{
    return grid_->GetSelectedColumn();
}

TField *TPowerDBGridInplaceEdit::field() const
{
    TColumn *c = column();
    return c ? c->Field() : nullptr;
}

// An empty rectangle for esSimple, so hit tests against it fail. Otherwise it is a strip at the
// right edge, as wide as the text margin set in SetEditStyle.
QRect TPowerDBGridInplaceEdit::ButtonRect() const
{
    return editStyle_ == esSimple ? QRect() : QRect(width() - buttonWidth_, 0, buttonWidth_, height());
}

// Switches the kind of button and creates the matching list on first use; a list is then kept for
// later cells. activeList_ stays null for styles without a list, and DropDown and the painting
// code rely on that.
void TPowerDBGridInplaceEdit::SetEditStyle(TPowerDBGridEditStyle style)
{
    if (style == editStyle_)
        return;
    editStyle_ = style;
    activeList_ = nullptr;
    switch (style) {
    case esEllipsis:
        // With a button handler on the grid the memo window is not needed here. ShowMemoEdit
        // creates it if it is still missing when called.
        if (!grid_->OnEditButtonClick && !memoEdit_)
            memoEdit_ = new TDBGridEditControl(this);
        break;
    case esPickList:
        if (!pickList_) {
            pickList_ = new TPopupListbox(this);
            pickList_->OnCloseUp = [this](bool accept) { CloseUp(accept); };
        }
        activeList_ = pickList_;
        break;
    case esDataList:
        if (!dataList_) {
            dataList_ = new TPopupDataList(this);
            dataList_->OnCloseUp = [this](bool accept) { CloseUp(accept); };
        }
        activeList_ = dataList_;
        break;
    case esLookupButton:
        // This changes the column itself, not just the editor, so its cells become left-aligned
        // too.
        if (TColumn *c = column())
            c->SetAlignment(taLeftJustify);
        break;
    default:
        break;
    }
    // Keeps the text from running under the button.
    setTextMargins(0, 0, style == esSimple ? 0 : buttonWidth_, 0);
    update();
}

// Prepares the editor for the current cell: style first, then mask and length limit, and the text
// last, because the mask decides how the text is set. For an automatic column the order is lookup
// list, pick list, language button, ellipsis. A string field of size 100 gets the ellipsis, one of
// size 60 stays plain.
void TPowerDBGridInplaceEdit::UpdateContents(const QString &text)
{
    TPowerDBGridEditStyle style = esSimple;
    TColumn *c = column();
    TField *f = c ? c->Field() : nullptr;
    if (c && c->ButtonStyle() == cbsEllipsis) {
        style = esEllipsis;
    } else if (c && c->ButtonStyle() == cbsAuto && f) {
        TDataSet *ds = f->DataSet();
        TField *key = f->Lookup() && ds ? ds->FindField(f->KeyFields) : nullptr;
        TGridDataLink *link = grid_->DataLink();
        // Choosing from a lookup list changes the key field, so it is the key that has to be
        // modifiable, not the lookup field.
        if (key && key->CanModify() && !c->ReadOnly() && !grid_->ReadOnly() && link->Active() && !link->ReadOnly) {
            style = esDataList;
        } else if (!c->PickList().isEmpty() && !c->ReadOnly()) {
            style = esPickList;
        } else if (grid_->IsMultiLangFieldID(c->FieldID())) {
            style = esLangButton;
        } else if (f->DataType() == ftBlob || f->DataType() == ftMemo || f->DataType() == ftFmtMemo ||
                   (f->DataType() == ftString && f->Size() > 60)) {
            style = esEllipsis;
        }
        // The grid operator has the last word for automatic columns: it receives the style chosen
        // so far and may put another in its place.
        if (TBaseGridOperator *op = grid_->GridOperator()) {
            quint8 s = style;
            if (op->IsLookupColumn(s))
                style = TPowerDBGridEditStyle(s);
        }
    }
    SetEditStyle(style);
    // The mask of the field, the length limit of a string field.
    const QString mask = f && style != esPickList && style != esLookupButton ? f->EditMask() : QString();
    // Setting the mask is skipped when it has not changed.
    if (mask != EditMask())
        SetEditMask(mask);
    // A string field without a mask is limited to its size. 32767 stands for "no limit" here, and
    // ShowMemoEdit tests for this same number.
    setMaxLength(f && f->DataType() == ftString && f->Size() > 0 && mask.isEmpty() ? f->Size() : 32767);
    if (mask.isEmpty())
        setText(text);
    else
        SetValue(text);
}

// A mask with nothing filled in counts as empty text, so its fixed characters are not taken for a
// value.
QString TPowerDBGridInplaceEdit::EditedText() const
{
    if (!EditMask().isEmpty() && IsEmptyText())
        return QString();
    return EditMask().isEmpty() ? text() : Value();
}

// Takes the text from the grid again after the field has changed, so that the editor shows what
// the field made of the value.
void TPowerDBGridInplaceEdit::refreshText()
{
    const QString t = grid_->GetEditText();
    if (EditMask().isEmpty())
        setText(t);
    else
        SetValue(t);
}

QStringList TPowerDBGridInplaceEdit::pickEntries() const
{
    TColumn *c = column();
    return c ? c->PickList() : QStringList();
}

// The part before the first "=": "1=Open" gives "1". An entry without "=" is returned whole.
QString TPowerDBGridInplaceEdit::entryName(const QString &entry)
{
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

// The part after the first "=": "1=Open" gives "Open" and "a=b=c" gives "b=c". Without "=" the
// result is empty, unlike entryName.
QString TPowerDBGridInplaceEdit::entryValue(const QString &entry)
{
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

// Writes text to the field if the grid lets it be modified; false means that nothing was written.
// The field's OnSetText handler replaces the plain assignment when there is one. Failures are not
// caught here, so callers wrap the call in guarded().
bool TPowerDBGridInplaceEdit::SetValueText(TField *f, const QString &text)
{
    if (!f || !grid_->CanEditModify())
        return false;
    if (f->OnSetText)
        f->OnSetText(f, text);
    else
        f->SetAsString(text);
    refreshText();
    setCursorPosition(0);
    return true;
}

void TPowerDBGridInplaceEdit::ResetCaret()
{
    if (editStyle_ == esPickList || editStyle_ == esLookupButton)
        setCursorPosition(0);
}

// Moves the field's value by delta entries in the pick list, without wrapping at either end. With
// PickListEx the current entry is found by its name part and the new one is written by its value
// part.
void TPowerDBGridInplaceEdit::StepPickList(int delta)
{
    TColumn *c = column();
    TField *f = field();
    if (!c || !f)
        return;
    const QStringList pick = pickEntries();
    const bool ex = c->PickListEx;
    const QString current = ex ? f->AsString() : f->Text();
    int at = -1;
    for (int i = 0; i < pick.size(); ++i)
        if ((ex ? entryName(pick.at(i)) : pick.at(i)) == current) {
            at = i;
            break;
        }
    // A value that is not in the list leaves at = -1, so a step of +1 gives 0 and selects the
    // first entry, while a step back does nothing.
    const int to = at + delta;
    if (at < 0 && delta < 0)
        return;
    if (to < 0 || to >= pick.size())
        return;
    dbgridedit_cpp::guarded([&] { SetValueText(f, ex ? entryValue(pick.at(to)) : pick.at(to)); });
}

// Completes from the pick list while typing. The text left of the caret is what has been matched
// so far: with "Open" and the caret after "O", typing "p" looks for "Op". Case matters, the first
// match is taken, and without a match nothing changes.
void TPowerDBGridInplaceEdit::SelectPickListPrefix(QChar ch)
{
    TColumn *c = column();
    TField *f = field();
    if (!c || !f)
        return;
    const QString prefix = text().left(cursorPosition()) + ch;
    for (const QString &entry : pickEntries()) {
        const QString value = c->PickListEx ? entryValue(entry) : entry;
        if (value.startsWith(prefix, Qt::CaseSensitive)) {
            bool done = false;
            dbgridedit_cpp::guarded([&] { done = SetValueText(f, value); });
            // SetValueText left the caret at the start. Placing it after the matched part lets the
            // next character extend the prefix.
            if (done)
                setCursorPosition(int(prefix.size()));
            return;
        }
    }
}

void TPowerDBGridInplaceEdit::ClearValue()
{
    TField *f = field();
    dbgridedit_cpp::guarded([&] {
        if (f && grid_->CanEditModify()) {
            // Clears the field instead of assigning an empty string, so OnSetText is not called
            // from here.
            f->Clear();
            refreshText();
        }
    });
}

// Fills the active list anew on each opening, selects the field's current value and shows the
// list. It does nothing if the list is already open or the style has none.
void TPowerDBGridInplaceEdit::DropDown()
{
    if (listVisible_ || !activeList_)
        return;
    TColumn *c = column();
    TField *f = field();
    if (!c || !f)
        return;
    activeList_->setFont(font());
    activeList_->setPalette(palette());
    const int rows = c->DropDownRows();
    if (activeList_ == dataList_) {
        TDataSet *ds = f->DataSet();
        TField *key = ds ? ds->FindField(f->KeyFields) : nullptr;
        dataList_->Bind(grid_->GetLookupListDataSet(f), f->LookupKeyFields, f->LookupResultField,
                        key ? key->Value() : QVariant(), rows, width());
    } else {
        const QStringList pick = pickEntries();
        QStringList items;
        for (const QString &entry : pick)
            items << (c->PickListEx ? entryValue(entry) : entry);
        pickList_->SetItems(items, rows, width());
        int selected = -1;
        // A null field selects no row, so it is not mistaken for an entry whose name is empty.
        if (!f->IsNull()) {
            for (int i = 0; i < pick.size(); ++i)
                if (c->PickListEx ? entryName(pick.at(i)) == f->AsString() : pick.at(i) == f->Text()) {
                    selected = i;
                    break;
                }
        }
        pickList_->setCurrentRow(selected);
    }
    // Below the editor, or above it when it would pass the bottom of the
    // screen.
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const QRect area = dbgridedit_cpp::screenArea(topLeft);
    int y = topLeft.y() + height();
    // QRect::bottom() is the last row inside the area, hence the + 1. On an area from 0 to 1079, a
    // 200-pixel list at y = 880 ends exactly at the edge and stays below; at 881 it moves above
    // the editor.
    if (y + activeList_->height() > area.bottom() + 1)
        y = topLeft.y() - activeList_->height();
    activeList_->move(topLeft.x(), y);
    listVisible_ = true;
    activeList_->show();
    if (QListWidgetItem *it = activeList_->currentItem())
        activeList_->scrollToItem(it);
    update();
}

// Closes the list and, if accepted, writes the chosen value. The order matters: the flag is
// cleared first because hide() calls back into this method, and the value is read before Unbind
// drops the keys.
void TPowerDBGridInplaceEdit::CloseUp(bool accept)
{
    if (!listVisible_ || !activeList_)
        return;
    listVisible_ = false;
    QVariant value;
    TPopupListbox *list = activeList_;
    if (list == dataList_) {
        value = dataList_->KeyValue();
    } else if (const int row = pickList_->currentRow(); row >= 0) {
        const QStringList pick = pickEntries();
        TColumn *c = column();
        if (c && c->PickListEx && row < pick.size())
            value = entryValue(pick.at(row));
        else if (pickList_->item(row))
            value = pickList_->item(row)->text();
    }
    // The list is already hidden when its own hide event led here.
    if (list->isVisible())
        list->hide();
    if (dataList_ && list == dataList_)
        dataList_->Unbind();
    update();
    if (!accept) {
        setCursorPosition(0);
        return;
    }
    TField *f = field();
    // Accepting with no row selected leaves the field as it was.
    if (!f || !value.isValid())
        return;
    dbgridedit_cpp::guarded([&] {
        if (list == dataList_) {
            TDataSet *ds = f->DataSet();
            TField *key = ds ? ds->FindField(f->KeyFields) : nullptr;
            // A lookup choice is stored in the key field; the text is then read again through the
            // grid.
            if (key && key->CanModify() && grid_->CanEditModify()) {
                key->SetValue(value);
                refreshText();
            }
        } else {
            SetValueText(f, value.toString());
        }
    });
}

// Opens the memo window on the current field. PrepareEditor comes before the read-only flag and
// length limit, because those setters act on an existing editor.
void TPowerDBGridInplaceEdit::ShowMemoEdit()
{
    TColumn *c = column();
    TField *f = field();
    if (!c || !f)
        return;
    if (!memoEdit_)
        memoEdit_ = new TDBGridEditControl(this);
    // Entry 37 of the grid text table is the caption word; if it is empty, a built-in Russian word
    // is used.
    const QString label = lccGridTexts[37].isEmpty() ? QStringLiteral("Поле") : lccGridTexts[37];
    memoEdit_->setWindowTitle(Format(QStringLiteral("%s: %s"), label, f->DisplayName()));
    memoEdit_->PrepareEditor();
    memoEdit_->SetEditorReadOnly(c->ReadOnly() || grid_->ReadOnly());
    // The editor's "no limit" value 32767 is passed to the memo as 0; a smaller limit goes through
    // unchanged.
    memoEdit_->SetEditorMaxLength(maxLength() < 32767 ? maxLength() : 0);
    // The editor's pending text goes into the field first.
    dbgridedit_cpp::guarded([&] {
        // If nothing was typed, the grid is not asked for permission to modify, so just opening
        // the window leaves the record alone.
        if (grid_->DataLink()->Modified() || text() != grid_->GetEditText()) {
            if (grid_->CanEditModify()) {
                grid_->SetEditText(EditedText());
                grid_->DataLink()->UpdateRecord();
            }
        }
    });
    memoVisible_ = true;
    memoEdit_->show();
    memoEdit_->raise();
    memoEdit_->activateWindow();
    if (TGridMemoEditor *ed = memoEdit_->Editor())
        ed->Control()->setFocus();
}

// Closes the memo window, writing its text back if accepted, and returns to the cell editor.
// memoVisible_ is cleared first so that a nested call finds nothing to do.
void TPowerDBGridInplaceEdit::HideMemoEdit(bool accept)
{
    if (!memoVisible_ || !memoEdit_)
        return;
    memoVisible_ = false;
    TGridMemoEditor *ed = memoEdit_->Editor();
    TDataSet *ds = grid_->DataSet();
    if (accept && ed && ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        dbgridedit_cpp::guarded([&] { ed->UpdateRecord(); });
    else if (accept && ed && ds && !ed->GetReadOnly() && ds->Active())
        // The memo put the data set into edit state as it was typed into;
        // an untouched record stays as it is.
        dbgridedit_cpp::guarded([&] { ed->UpdateRecord(); });
    memoEdit_->hide();
    // Detaches the memo from the field while the window is hidden, after any write-back is done.
    if (ed)
        ed->SetDataField(QString());
    refreshText();
    update();
    // The cell editor may itself be hidden by now; focus is taken only if it is still on screen.
    if (isVisible())
        setFocus();
}

void TPowerDBGridInplaceEdit::langButtonClick()
{
    TField *f = field();
    if (!f)
        return;
    // The dialog edits this copy in place and returns false when nothing is to be taken. The
    // result goes straight to SetAsString, bypassing the OnSetText step of SetValueText.
    QString value = f->AsString();
    if (!EditMultiLangValue(value, mapToGlobal(QPoint(0, height()))))
        return;
    dbgridedit_cpp::guarded([&] {
        if (grid_->CanEditModify()) {
            f->SetAsString(value);
            refreshText();
        }
    });
}

// Runs the action of the current style. For the lookup and language buttons a handler on the grid
// replaces the built-in action; for the ellipsis, the grid's EditButtonClick makes the same
// choice.
void TPowerDBGridInplaceEdit::ButtonClick()
{
    switch (editStyle_) {
    case esEllipsis:
        grid_->EditButtonClick();
        break;
    case esLookupButton:
        if (grid_->OnEditButtonClick)
            grid_->OnEditButtonClick(grid_);
        else if (TBaseGridOperator *op = grid_->GridOperator())
            dbgridedit_cpp::guarded([&] { op->HandleLookupClick(esLookupButton, text()); });
        break;
    case esLangButton:
        if (grid_->OnEditButtonClick)
            grid_->OnEditButtonClick(grid_);
        else
            langButtonClick();
        break;
    case esPickList:
    case esDataList:
        if (listVisible_)
            CloseUp(false);
        else
            DropDown();
        break;
    default:
        break;
    }
}

// Returns true if the key is used up and false if it should get its normal handling. Alt+Up/Down
// opens a list, or closes and accepts an open one, before the keys of each style are looked at.
bool TPowerDBGridInplaceEdit::HandleKey(QKeyEvent *e)
{
    const int key = e->key();
    // Keypad keys carry an extra modifier. Without removing it, keypad Enter would fail the tests
    // for no modifiers below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool alt = mods & Qt::AltModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if ((editStyle_ == esPickList || editStyle_ == esDataList) && alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (listVisible_)
            CloseUp(true);
        else
            DropDown();
        return true;
    }
    switch (editStyle_) {
    case esSimple:
        // Ctrl+Enter is swallowed in a plain cell, since there is no button for it to press.
        return enter && ctrl;
    case esEllipsis:
        if (enter && ctrl) {
            ButtonClick();
            return true;
        }
        return false;
    case esPickList:
        if (mods != Qt::NoModifier)
            return false;
        switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            ClearValue();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            StepPickList(-1);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            StepPickList(1);
            return true;
        default:
            break;
        }
        // The character is used up even if no entry matches, so free text cannot be typed into a
        // pick-list cell this way.
        if (!e->text().isEmpty() && e->text().at(0).unicode() >= 32) {
            SelectPickListPrefix(e->text().at(0));
            return true;
        }
        return false;
    case esLookupButton: {
        TBaseGridOperator *op = grid_->GridOperator();
        if (!op)
            return false;
        if ((enter && mods == Qt::NoModifier) || (alt && key == Qt::Key_Down)) {
            bool chosen = false;
            dbgridedit_cpp::guarded([&] { chosen = op->HandleLookupClick(esLookupButton, text()); });
            // The editor is closed only after a choice was made; the key counts as handled either
            // way.
            if (chosen)
                grid_->HideEditor();
            return true;
        }
        if (!ctrl && !e->text().isEmpty() && e->text().at(0).unicode() > 31) {
            QChar ch = e->text().at(0);
            TColumn *c = column();
            // The operator may change ch. A null character means that the key is to be ignored, a
            // different one is typed in its place, and an unchanged one leads to normal handling.
            op->SetupLookupControl(c ? c->FieldID() : QString(), this, ch);
            if (ch.isNull())
                return true;
            if (ch != e->text().at(0)) {
                // The replacement event has no key code; its text alone carries the character to
                // insert.
                QKeyEvent copy(QEvent::KeyPress, 0, e->modifiers(), QString(ch));
                TMaskEdit::keyPressEvent(&copy);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// Draws the button over the finished text editor. While pressed, its picture moves by one pixel to
// look pushed in.
void TPowerDBGridInplaceEdit::paintEvent(QPaintEvent *e)
{
    TMaskEdit::paintEvent(e);
    if (editStyle_ == esSimple)
        return;
    QPainter p(this);
    const QRect r = ButtonRect();
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.state |= pressed_ ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    const int mid = buttonWidth_ / 2 + (pressed_ ? 1 : 0) - 1;
    if (editStyle_ == esPickList || editStyle_ == esDataList) {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = r.adjusted(4, 4, -4, -4).translated(pressed_ ? 1 : 0, pressed_ ? 1 : 0);
        if (!activeList_)
            arrow.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    } else if (editStyle_ == esLookupButton) {
        // A magnifier: a ring and its handle.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
        const QPoint c(r.left() + mid - 1, r.top() + r.height() / 2 - 2 + (pressed_ ? 1 : 0));
        p.drawEllipse(c, 4, 4);
        p.drawLine(c + QPoint(3, 3), c + QPoint(6, 6));
    } else {
        // Three square dots scaled to the height: at 24 pixels each is 3 wide and their centers
        // are 6 apart. Below 8 pixels they shrink to single points.
        const int s = height() > 7 ? height() / 8 : 1;
        const int y = r.top() + r.height() / 2 - s / 2 + (pressed_ ? 1 : 0);
        for (int x : {r.left() + mid - 2 * s, r.left() + mid, r.left() + mid + 2 * s})
            p.fillRect(QRect(x - s / 2, y, s, s), Qt::black);
    }
}

// Shows the button as pressed only while the pointer is over it during a drag that began there,
// and repaints only on a change.
void TPowerDBGridInplaceEdit::updatePressed(const QPoint &pos)
{
    const bool now = tracking_ && ButtonRect().contains(pos);
    if (now != pressed_) {
        pressed_ = now;
        update(ButtonRect());
    }
}

void TPowerDBGridInplaceEdit::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && editStyle_ != esSimple && ButtonRect().contains(pos)) {
        if (listVisible_) {
            CloseUp(false);
        } else {
            tracking_ = true;
            updatePressed(pos);
            // List styles open on the press itself; the other styles wait for the release.
            if (activeList_)
                DropDown();
        }
        return;
    }
    TMaskEdit::mousePressEvent(e);
}

void TPowerDBGridInplaceEdit::mouseMoveEvent(QMouseEvent *e)
{
    if (tracking_) {
        updatePressed(e->position().toPoint());
        return;
    }
    if (editStyle_ != esSimple)
        setCursor(ButtonRect().contains(e->position().toPoint()) ? Qt::ArrowCursor : Qt::IBeamCursor);
    TMaskEdit::mouseMoveEvent(e);
}

// The states are copied and reset before ButtonClick, which may open another window. Releasing
// outside the button cancels the click, and list styles are left out because the press already
// opened their list.
void TPowerDBGridInplaceEdit::mouseReleaseEvent(QMouseEvent *e)
{
    const bool wasPressed = pressed_;
    const bool wasTracking = tracking_;
    tracking_ = false;
    if (pressed_) {
        pressed_ = false;
        update(ButtonRect());
    }
    if (wasTracking) {
        if (e->button() == Qt::LeftButton && wasPressed && editStyle_ != esPickList && editStyle_ != esDataList)
            ButtonClick();
        return;
    }
    TMaskEdit::mouseReleaseEvent(e);
}

void TPowerDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press of a double click on the button is dropped, so that it does not select a
    // word in the text.
    if (editStyle_ != esSimple && ButtonRect().contains(e->position().toPoint()))
        return;
    TMaskEdit::mouseDoubleClickEvent(e);
}

void TPowerDBGridInplaceEdit::resizeEvent(QResizeEvent *e)
{
    TMaskEdit::resizeEvent(e);
    // Hides the editor if the grid stopped allowing edits while the editor was being resized.
    if (!grid_->HasOption(dgEditing))
        hide();
}

void TPowerDBGridInplaceEdit::wheelEvent(QWheelEvent *e)
{
    // Turning the wheel over the open editor scrolls the grid instead of acting on the text.
    QApplication::sendEvent(grid_->viewport(), e);
}

// ------------------------------------------------------------------ TDragObj

TDragObj::TDragObj(TCustomPowerDBGrid *grid, int y) : QFrame(grid), grid_(grid)
{
    const int titleBottom = grid->horizontalHeader()->isVisible()
                                ? grid->horizontalHeader()->geometry().bottom() + 1
                                : grid->viewport()->geometry().top();
    // A press less than 3 pixels below the title still belongs to it: with titleBottom = 24, y =
    // 26 drags the title and y = 27 a row. The y here is in grid coordinates, which include the
    // header.
    IsTitle = y - 3 < titleBottom;
    // A title shown as a tree cannot be resized this way; the object returns early and stays
    // hidden.
    if (IsTitle && grid->IsTitleTreeActive())
        return;
    // The border of the row: walking up from below it to the first pixel
    // the grid reports in the row (or above it).
    const int vpTop = grid->viewport()->geometry().top();
    auto rowAtY = [&](int gy) { return gy < vpTop ? -1 : grid->rowAt(gy - vpTop); };
    int border = y + 3;
    if (IsTitle) {
        while (border > 0 && border >= titleBottom)
            --border;
        // StartY is the distance from the border to the point where the mouse took hold. With y =
        // 26 and titleBottom = 24 the walk ends at 23, so StartY is 3; LinesAt subtracts it again.
        StartY = y - border;
        RowTop = 0;
    } else {
        const int row = rowAtY(y - 3);
        while (border > vpTop && (rowAtY(border) > row || rowAtY(border) < 0))
            --border;
        StartY = y - border;
        // Relies on rows having the default height: a border at 71 with rows of 20 puts the row's
        // top at 51.
        RowTop = border - grid->DefaultRowHeight();
    }
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setGeometry(0, y, grid->width(), 2);
    if (!IsTitle) {
        rowLine_ = new QFrame(grid);
        rowLine_->setAutoFillBackground(true);
        rowLine_->setPalette(pal);
        rowLine_->setGeometry(0, RowTop - 1, grid->width(), 2);
        rowLine_->show();
        // The second line is a child of the grid, not of this object, so it has to be removed
        // explicitly when the drag ends.
        connect(this, &QObject::destroyed, rowLine_, &QObject::deleteLater);
    }
    show();
    raise();
}

int TDragObj::lineWidth() const
{
    return grid_->HasOption(dgRowLines) ? 1 : 0;
}

// Title height for n text lines. A fixed TitleHeight wins whatever n is; otherwise the tallest
// column font decides, so a text height of 16 with n = 2 gives 36. Without columns the grid's
// title font is used.
int TDragObj::TitleHeightFor(int n) const
{
    if (grid_->TitleHeight() != 0)
        return grid_->TitleHeight();
    int best = 0;
    TPowerDBGridColumns *cols = grid_->Columns();
    for (int i = 0; i < cols->Count(); ++i)
        best = std::max(best, n * GridTextHeight(cols->Items(i)->Title()->Font().Font) + 4);
    if (cols->Count() == 0)
        best = n * GridTextHeight(grid_->TitleFont()) + 4;
    return best;
}

// Turns a mouse position into the nearest whole number of text lines, from 1 to the maximum. With
// StartY = 0, text height 16 and row lines on, extra is 4: 40 pixels below the row's top is
// nearest to 36 and gives 2, while 46 is nearer to 52 and gives 3.
int TDragObj::LinesAt(int y) const
{
    int d = y - StartY - RowTop;
    int h, extra, max;
    if (IsTitle) {
        h = TitleHeightFor(1) - 4;
        extra = 4;
        max = MaxTitleLines;
    } else {
        h = GridTextHeight(grid_->font());
        extra = 3 + lineWidth();
        max = MaxRowLines;
    }
    // Guards the division below against a text height of zero or less.
    if (h <= 0)
        return 1;
    d -= extra;
    int n = d >= 0 ? d / h : -1;
    const int at = y - RowTop;
    auto boundary = [&](int k) { return k * h + extra; };
    if (std::abs(boundary(n + 1) - at) < std::abs(boundary(n) - at))
        ++n;
    return std::clamp(n, 1, max);
}

void TDragObj::MoveTo(int y)
{
    const int n = LinesAt(y);
    // The line jumps between possible heights instead of following the mouse. With RowTop = 51,
    // two lines of 16 and row lines on, it lands at 51 + 32 + 4 = 87.
    const int top = RowTop + (IsTitle ? TitleHeightFor(n) : n * GridTextHeight(grid_->font()) + 3 + lineWidth());
    move(x(), top);
}

// ------------------------------------------------------------ SetFieldFromText

void TCustomPowerDBGrid::SetFieldFromText(TField *Field, const QString &Text)
{
    TDataSet *ds = Field->DataSet();
    // A data set in browse state is put into edit state first; one already editing or inserting is
    // left as it is.
    if (ds && ds->State() == dsBrowse)
        ds->Edit();
    // Clearing first means that an empty text leaves a date field null.
    Field->Clear();
    if (qobject_cast<TDateTimeField *>(Field)) {
        if (Text.isEmpty())
            return;
        double number = 0;
        // Text that parses as a number is stored as the numeric form of the date; anything else is
        // left to the field to parse.
        if (TryStrToFloat(Text, number))
            Field->SetAsFloat(number);
        else
            Field->SetText(Text);
        return;
    }
    switch (Field->DataType()) {
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        Field->SetAsString(Text);
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        QString s = Text;
        // Point and comma both become the configured decimal separator, so "1.5" and "1,5" are
        // read alike whatever the locale.
        const QChar sep = FormatSettings().DecimalSeparator;
        for (QChar &c : s)
            if (c == QLatin1Char('.') || c == QLatin1Char(','))
                c = sep;
        Field->SetText(s);
        return;
    }
    default:
        Field->SetText(Text);
    }
}

// A handler on the grid replaces the memo window. Without one the window opens through the active
// cell editor, and nothing happens if no cell is being edited.
void TCustomPowerDBGrid::EditButtonClick()
{
    if (OnEditButtonClick) {
        OnEditButtonClick(this);
        return;
    }
    if (auto *editor = InplaceEditor())
        editor->ShowMemoEdit();
}

TPowerDBGridInplaceEdit *TCustomPowerDBGrid::InplaceEditor() const
{
    // Null if no editor is open, or if the widget in the current cell is of another class; callers
    // have to check.
    return EditorShown() ? qobject_cast<TPowerDBGridInplaceEdit *>(indexWidget(currentIndex())) : nullptr;
}

// True if the grid's cache describes the field as a multi-language string or memo. Without such a
// cache, an ID or a known field the answer is false, and the editor shows no language button.
bool TCustomPowerDBGrid::IsMultiLangFieldID(const QString &FieldID) const
{
    auto *cache = qobject_cast<TDBCache *>(GetGridCache());
    if (!cache || FieldID.isEmpty())
        return false;
    TFieldProps *props = cache->FindFieldProps(FieldID);
    return props && (props->DataType == dtLangString || props->DataType == dtLangMemo);
}
