/*
 * Binds a line edit and a memo to a dataset field through a TFieldDataLink each control owns.
 * Changes travel inward through the link's callbacks, which refresh the shown text and the
 * read-only state, and outward when focus leaves: UpdateRecord has the link call UpdateData, which
 * writes the text to the field. The widgets stay read-only until the link is editing, so a key
 * that changes text must start editing before the base class handles it. The settingText_ flag
 * separates text set by the program from text the user changed, and only the latter marks the link
 * modified.
 */
#include "orv_lib/proto/ui/controls/dbedit.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>

namespace dbedit_cpp {

bool fieldCanModify(const TFieldDataLink *link)
{
    return !link->ReadOnly && link->Field() && link->Field()->CanModify();
}

// The link goes into edit mode when its field may change.
bool linkEdit(TFieldDataLink *link)
{
    // The result is the link's state afterwards, so a refused or unavailable edit shows up as
    // false rather than as an error here.
    if (fieldCanModify(link))
        link->Edit();
    return link->Editing();
}

// The typed character of a key press (null for keys that type nothing).
QChar typedChar(const QKeyEvent *e)
{
    // Control and Meta combinations count as typing nothing, so a shortcut such as Ctrl+C neither
    // starts an edit nor gets checked against the field's valid characters.
    const QString t = e->text();
    if (t.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return QChar();
    return t.at(0);
}

} // namespace dbedit_cpp

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget *parent) : TMaskEdit(parent), link_(std::make_unique<TFieldDataLink>())
{
    setReadOnly(true);
    link_->OnDataChange = [this](TObject *) { dataChange(); };
    link_->OnEditingChange = [this](TObject *) { editingChange(); };
    link_->OnActiveChange = [this](TObject *) { editingChange(); };
    // The call is virtual, so a descendant such as the date field stores its text through its own
    // UpdateData.
    link_->OnUpdateData = [this](TObject *) { UpdateData(); };
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!settingText_)
            link_->SetModified();
    });
}

TDBEdit::~TDBEdit()
{
    // The callbacks are dropped before the data source is detached, so that detaching cannot call
    // back into a control being destroyed.
    link_->OnDataChange = nullptr;
    link_->OnEditingChange = nullptr;
    link_->OnActiveChange = nullptr;
    link_->OnUpdateData = nullptr;
    link_->SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    dataChange();
    editingChange();
}

void TDBEdit::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    dataChange();
}

void TDBEdit::SetReadOnly(bool Value)
{
    link_->ReadOnly = Value;
    editingChange();
}

bool TDBEdit::CanModify() const { return dbedit_cpp::fieldCanModify(link_.get()); }

bool TDBEdit::EditCanModify()
{
    if (OnBeforeCanModify)
        OnBeforeCanModify();
    return dbedit_cpp::linkEdit(link_.get());
}

void TDBEdit::setShownText(const QString &Text)
{
    // The same text again leaves the cursor where it is.
    if ((EditMask().isEmpty() ? Text : Mask().FormatValue(Text)) == text())
        return;
    settingText_ = true;
    SetValue(Text);
    settingText_ = false;
    // Without focus the cursor goes to the start, so a text longer than the edit shows its
    // beginning.
    if (!focused_ && EditMask().isEmpty())
        setCursorPosition(0);
}

// Refreshes mask, length limit and text, in that order, since the text is formatted under the
// mask. With no field, both mask and text are cleared. Every change here is made with settingText_
// raised, because textChanged would otherwise mark the link modified just for showing a record.
void TDBEdit::dataChange()
{
    TField *f = link_->Field();
    if (!f) {
        settingText_ = true;
        SetEditMask(QString());
        clear();
        settingText_ = false;
        return;
    }
    if (f->EditMask() != EditMask()) {
        settingText_ = true;
        SetEditMask(f->EditMask());
        settingText_ = false;
    }
    // A text field limits the typing unless a limit was set (a mask has
    // its own length).
    if ((f->DataType() == ftString || f->DataType() == ftWideString) && f->Size() > 0 && maxLength() == 32767 &&
        f->EditMask().isEmpty())
        setMaxLength(f->Size());
    // Focus alone is not enough: a focused edit on a field that cannot be changed keeps its
    // display text.
    const bool editText = focused_ && CanModify();
    const QString shown = FieldText(f, editText);
    // The display text of a masked field that is not a string (a date, a
    // duration) stands as the field gives it; a string, and an empty
    // value, show under the mask.
    if (!editText && !shown.isEmpty() && !EditMask().isEmpty() && f->DataType() != ftString &&
        f->DataType() != ftWideString) {
        if (shown != text()) {
            settingText_ = true;
            setText(shown);
            settingText_ = false;
            setCursorPosition(0);
        }
        return;
    }
    setShownText(shown);
}

QString TDBEdit::FieldText(TField *Field, bool EditText) const
{
    return EditText ? Field->Text() : Field->DisplayText();
}

void TDBEdit::editingChange() { setReadOnly(!link_->Editing()); }

void TDBEdit::UpdateData()
{
    TField *f = link_->Field();
    if (!f)
        return;
    if (!ValidateEdit())
        throw Exception(QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
    // Under a mask the field gets Value() and not the text on screen. The exception above leaves
    // the field untouched and, on focus loss, is caught in focusOutEvent.
    f->SetText(EditMask().isEmpty() ? text() : Value());
}

void TDBEdit::setFocused(bool Value)
{
    if (focused_ == Value)
        return;
    // The flag must change before Reset, because dataChange chooses between edit text and display
    // text by it. The early return above also matters: regaining focus after a failed store does
    // not reset the text.
    focused_ = Value;
    link_->Reset();
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    TField *f = link_->Field();
    const int key = event->key();
    if (key == Qt::Key_Delete || (key == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier)))
        EditCanModify();
    // Escape takes back a changed text; otherwise it goes on to the window
    // (a dialog's Cancel).
    if (key == Qt::Key_Escape && link_->Modified()) {
        link_->Reset();
        selectAll();
        event->accept();
        return;
    }
    const QChar c = dbedit_cpp::typedChar(event);
    // The check comes before EditCanModify, so a rejected character does not put the data set into
    // edit mode.
    if (!c.isNull() && c.isPrint() && f && !f->IsValidChar(c)) {
        QApplication::beep();
        event->accept();
        return;
    }
    // Editing has to start before the base class sees the key, since editingChange lifts the
    // read-only state that would make the edit ignore it.
    if (key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        (!c.isNull() && c.isPrint()))
        EditCanModify();
    TMaskEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    setFocused(true);
    TMaskEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    TMaskEdit::focusOutEvent(event);
    // An error cannot pass through the event loop: the edit keeps the
    // focus and the error is shown.
    try {
        // Both failure paths return before setFocused(false), so focused_ stays true and the
        // refused text remains for correction. A user abort is handled without a message; other
        // exceptions show theirs.
        link_->UpdateRecord();
    } catch (const EDBKernelUserAbort &) {
        selectAll();
        setFocus();
        return;
    } catch (const Exception &e) {
        selectAll();
        setFocus();
        ShowErrorMessage(e.Message());
        return;
    }
    setFocused(false);
}

// ---------------------------------------------------------------- TOrvDBMemo

TOrvDBMemo::TOrvDBMemo(QWidget *parent) : QPlainTextEdit(parent), link_(std::make_unique<TFieldDataLink>())
{
    setReadOnly(true);
    // Tab moves to the next control instead of inserting a tab character.
    setTabChangesFocus(true);
    link_->OnDataChange = [this](TObject *) { DataChange(); };
    link_->OnEditingChange = [this](TObject *) { EditingChange(); };
    link_->OnActiveChange = [this](TObject *) { EditingChange(); };
    link_->OnUpdateData = [this](TObject *) { UpdateData(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { textChange(); });
}

TOrvDBMemo::~TOrvDBMemo()
{
    link_->OnDataChange = nullptr;
    link_->OnEditingChange = nullptr;
    link_->OnActiveChange = nullptr;
    link_->OnUpdateData = nullptr;
    link_->SetDataSource(nullptr);
}

void TOrvDBMemo::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    DataChange();
}

void TOrvDBMemo::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    DataChange();
}

void TOrvDBMemo::SetReadOnly(bool Value)
{
    link_->ReadOnly = Value;
    EditingChange();
}

void TOrvDBMemo::SetAutoDisplay(bool Value)
{
    if (autoDisplay_ == Value)
        return;
    // Switching this on loads a pending blob at once; switching it off leaves text that is already
    // loaded on screen.
    autoDisplay_ = Value;
    if (Value)
        LoadMemo();
}

void TOrvDBMemo::SetMaxLength(int Value)
{
    // Negative limits become 0, which means no limit.
    maxLength_ = qMax(0, Value);
    // A longer text is cut (through textChange, as typing would be).
    if (maxLength_ > 0 && toPlainText().size() > maxLength_)
        textChange();
}

bool TOrvDBMemo::CanModify() const { return dbedit_cpp::fieldCanModify(link_.get()); }

bool TOrvDBMemo::linkEdit()
{
    if (OnBeforeCanModify)
        OnBeforeCanModify();
    return dbedit_cpp::linkEdit(link_.get());
}

void TOrvDBMemo::setShownText(const QString &Text)
{
    settingText_ = true;
    if (Text != toPlainText())
        setPlainText(Text);
    settingText_ = false;
}

// Chooses what the memo shows and sets memoLoaded_, which tells whether that is the field's own
// text. For a blob not loaded it is the field's label in parentheses, and such a placeholder must
// never be edited or stored. A blob already loaded while editing is loaded again even with
// AutoDisplay off, so an edit in progress does not fall back to the placeholder.
void TOrvDBMemo::DataChange()
{
    TField *f = link_->Field();
    if (!f) {
        setShownText(QString());
        memoLoaded_ = false;
    } else if (!f->IsBlob()) {
        setShownText(focused_ && CanModify() ? f->Text() : f->DisplayText());
        memoLoaded_ = true;
    } else if (autoDisplay_ || (link_->Editing() && memoLoaded_)) {
        // Cleared first because GetFieldText returns at once when the text counts as loaded.
        memoLoaded_ = false;
        GetFieldText();
    } else {
        setShownText(QStringLiteral("(%1)").arg(f->DisplayLabel()));
        memoLoaded_ = false;
        EditingChange();
    }
    viewport()->update();
}

void TOrvDBMemo::GetFieldText()
{
    TField *f = link_->Field();
    if (memoLoaded_ || !f || !f->IsBlob())
        return;
    // The text itself (a blob's display text is only its kind).
    try {
        setShownText(f->Text());
        memoLoaded_ = true;
    } catch (const Exception &e) {
        // The error text stands in for the content while memoLoaded_ stays false, so EditingChange
        // below keeps the memo read-only and the message cannot be typed over.
        setShownText(QStringLiteral("(%1)").arg(e.Message()));
    }
    EditingChange();
}

void TOrvDBMemo::LoadMemo()
{
    if (memoLoaded_ || !link_->Field() || !link_->Field()->IsBlob())
        return;
    GetFieldText();
}

// Both conditions are needed: editing alone would open a placeholder for typing. Code that changes
// memoLoaded_ for a blob therefore calls this again.
void TOrvDBMemo::EditingChange() { setReadOnly(!(link_->Editing() && memoLoaded_)); }

void TOrvDBMemo::UpdateData()
{
    if (TField *f = link_->Field())
        f->SetText(toPlainText());
}

void TOrvDBMemo::SetFocused(bool Value)
{
    if (focused_ == Value)
        return;
    focused_ = Value;
    // A field that is not a blob shows its edit text while focused.
    if (link_->Field() && !link_->Field()->IsBlob())
        link_->Reset();
}

void TOrvDBMemo::textChange()
{
    // Text placed by setShownText is neither cut nor marked modified when it arrives.
    if (settingText_)
        return;
    if (maxLength_ > 0 && toPlainText().size() > maxLength_) {
        // Typed or pasted past the limit: the excess before the cursor goes.
        QTextCursor c = textCursor();
        // With a limit of 10, a text of 12 and the cursor at 8, the excess is 2 and characters 6
        // to 8 go. The removal fires textChanged again, and that nested call, now within the
        // limit, marks the link modified; hence the return here.
        const int excess = int(toPlainText().size()) - maxLength_;
        const int end = c.position();
        c.setPosition(qMax(0, end - excess));
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        return;
    }
    if (memoLoaded_)
        link_->SetModified();
    memoLoaded_ = true;
}

void TOrvDBMemo::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (memoLoaded_ &&
        (key == Qt::Key_Delete || (key == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier))))
        linkEdit();
    const QChar c = dbedit_cpp::typedChar(event);
    const bool typing = (!c.isNull() && c.isPrint()) || key == Qt::Key_Backspace || enter ||
                        event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    // While a placeholder is shown, Enter loads the text and typing keys are swallowed, including
    // that Enter, so it adds no line break. Other keys, such as the arrows, still reach the base
    // class.
    if (!memoLoaded_) {
        if (enter)
            LoadMemo();
        if (typing) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Escape) {
        if (!link_->Modified()) {
            // With nothing to take back, Escape is passed on to the parent, where a dialog can act
            // on it.
            event->ignore();
            return;
        }
        link_->Reset();
        event->accept();
        return;
    }
    if (!c.isNull() && c.isPrint() && link_->Field() && !link_->Field()->IsValidChar(c)) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (typing)
        linkEdit();
    QPlainTextEdit::keyPressEvent(event);
}

void TOrvDBMemo::focusInEvent(QFocusEvent *event)
{
    SetFocused(true);
    QPlainTextEdit::focusInEvent(event);
}

void TOrvDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    try {
        // As in TDBEdit, a failed store returns before SetFocused(false), so the text is kept and
        // focus comes back.
        link_->UpdateRecord();
    } catch (const EDBKernelUserAbort &) {
        setFocus();
        return;
    } catch (const Exception &e) {
        setFocus();
        ShowErrorMessage(e.Message());
        return;
    }
    SetFocused(false);
}

void TOrvDBMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!memoLoaded_)
        LoadMemo();
    else
        QPlainTextEdit::mouseDoubleClickEvent(event);
}

void TOrvDBMemo::insertFromMimeData(const QMimeData *source)
{
    // Pastes and drops can arrive here without a key press, so editing is started here too. If the
    // memo is still read-only afterwards, the content is dropped.
    linkEdit();
    if (!isReadOnly())
        QPlainTextEdit::insertFromMimeData(source);
}
