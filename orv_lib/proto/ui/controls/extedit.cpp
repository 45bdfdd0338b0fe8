/*
 * Joins an edit and a push button into one block, which lays out both parts and forwards text,
 * read-only state and clicks. Each derived constructor makes or takes an editor and hands it with
 * a button to SetEditor; the glyph comes later, at the first polish, when virtual hooks reach the
 * most derived class. Sizes meet in LayoutButton: setters and outside resizes store fullWidth_ and
 * height_, then it places the parts and resizes the block. A click runs through DoButtonClick to
 * ButtonClick, while text changes reach OnChange through TextChanged.
 */
#include "orv_lib/proto/ui/controls/extedit.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

namespace extedit_cpp {

constexpr int MemoButtonHeight = 22;

} // namespace extedit_cpp

// ---------------------------------------------------------------- button holder

TorvExtEditButton::TorvExtEditButton(QWidget *Owner) : QWidget(Owner), button_(new QToolButton(this))
{
    setFocusPolicy(Qt::NoFocus);
    button_->setObjectName(QStringLiteral("SpeedButton"));
    button_->setAutoRaise(false);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QIcon TorvExtEditButton::Glyph() const { return button_->icon(); }

void TorvExtEditButton::SetGlyph(const QIcon &Glyph) { button_->setIcon(Glyph); }

void TorvExtEditButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    button_->setGeometry(rect());
}

// ---------------------------------------------------------------- the block

TorvExtControl::TorvExtControl(QWidget *Parent, bool Memo) : QWidget(Parent), memo_(Memo), height_(Memo ? 89 : 22)
{
    setFocusPolicy(Qt::NoFocus);
    // Stretched by layouts as line edits are.
    setSizePolicy(QSizePolicy::Expanding, Memo ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

TorvExtControl::~TorvExtControl() = default;

void TorvExtControl::SetEditor(QWidget *Editor, TorvExtEditButton *Button)
{
    editor_ = Editor;
    editor_->setObjectName(QStringLiteral("Edit"));
    editor_->installEventFilter(this);
    // The block takes no focus itself; the proxy sends it to the edit, and KeyNavigationControl
    // follows the same link back to the block.
    setFocusProxy(editor_);
    button_ = Button;
    button_->setObjectName(QStringLiteral("Button"));
    connect(button_->SpeedButton(), &QToolButton::clicked, this, [this] { DoButtonClick(); });
    button_->lower();
    button_->resize(buttonWidth_, memo_ ? extedit_cpp::MemoButtonHeight : 22);
    buttonShown_ = true;
    LayoutButton();
}

void TorvExtControl::CreateButton()
{
    FreeButton();
    button_ = NewButton();
    button_->setObjectName(QStringLiteral("Button"));
    button_->resize(buttonWidth_, memo_ ? extedit_cpp::MemoButtonHeight : editorHeight());
    LoadButtonGlyph(button_);
    button_->NumGlyphs = 1;
    connect(button_->SpeedButton(), &QToolButton::clicked, this, [this] { DoButtonClick(); });
    button_->lower();
    glyphLoaded_ = true;
    // A child made after its parent was shown starts hidden, so it has to be shown explicitly,
    // unless SetButtonVisible turned the button off.
    UpdateButton();
    applyButtonEnabled(buttonWhenReadOnly_);
    LayoutButton();
}

void TorvExtControl::FreeButton()
{
    delete button_;
    // Null makes the layout code treat the block as having no button; the edit takes the full
    // width at the next LayoutButton.
    button_ = nullptr;
}

TorvExtEditButton *TorvExtControl::NewButton() { return new TorvExtEditButton(this); }

void TorvExtControl::LoadButtonGlyph(TorvExtEditButton *) {}

void TorvExtControl::UpdateButton()
{
    if (!button_)
        return;
    button_->setVisible(buttonShown_);
}

bool TorvExtControl::IsButtonShown() const { return button_ && buttonShown_; }

void TorvExtControl::SetButtonVisible(bool Value)
{
    buttonShown_ = Value;
    if (button_)
        button_->setVisible(Value);
    LayoutButton();
}

int TorvExtControl::editorHeight() const
{
    if (!editor_)
        return height_;
    if (!memo_ && autoSize_)
        return editor_->sizeHint().height();
    return height_;
}

int TorvExtControl::editorTop() const { return editor_ ? editor_->y() : 0; }

// Places both parts from fullWidth_ and the edit's height, then fits the block around them. With
// the defaults the edit is 121 - 22 - 1 = 98 wide and the button starts at 99. inLayout_ keeps the
// resize below from coming back through adoptGeometry.
void TorvExtControl::LayoutButton()
{
    if (inLayout_ || !editor_)
        return;
    inLayout_ = true;
    const int editH = editorHeight();
    // A positive ButtonBottomSpace pushes the edit down, a negative one the button: 3 gives edit
    // top 3 and button top 0, -3 gives edit top 0 and button top 3.
    const int editY = qMax(0, buttonBottomSpace_);
    int editW = fullWidth_;
    int bottom = editY + editH;
    if (button_) {
        const int btnH = memo_ ? extedit_cpp::MemoButtonHeight : editH;
        const int btnY = editY - buttonBottomSpace_;
        int btnX;
        if (buttonShown_) {
            editW = fullWidth_ - button_->width() - buttonLeftSpace_;
            btnX = editW + buttonLeftSpace_;
            bottom = qMax(bottom, btnY + btnH);
        } else {
            btnX = editW - buttonWidth_;
        }
        button_->setGeometry(btnX, btnY, button_->width(), btnH);
    }
    editor_->setGeometry(0, editY, qMax(0, editW), editH);
    if (size() != QSize(fullWidth_, bottom)) {
        resize(fullWidth_, bottom);
        updateGeometry();
    }
    inLayout_ = false;
}

void TorvExtControl::SetAutoSize(bool Value)
{
    if (autoSize_ == Value)
        return;
    // The height in use is kept before the flag changes, so switching AutoSize off does not make
    // the edit jump to an older height_.
    if (!Value && editor_)
        height_ = editorHeight();
    autoSize_ = Value;
    LayoutButton();
}

void TorvExtControl::SetLeft(int Value)
{
    move(Value, y());
    LayoutButton();
}

int TorvExtControl::Top() const { return y() + editorTop(); }

void TorvExtControl::SetTop(int Value)
{
    // Top counts from the edit, not the block: with the edit 3 pixels down, SetTop(50) moves the
    // block to 47.
    move(x(), Value - editorTop());
    LayoutButton();
}

int TorvExtControl::Width() const
{
    const int w = editor_ ? editor_->width() : fullWidth_;
    return IsButtonShown() ? w + buttonLeftSpace_ + button_->width() : w;
}

void TorvExtControl::SetWidth(int Value)
{
    fullWidth_ = Value;
    LayoutButton();
}

int TorvExtControl::Height() const { return editorHeight(); }

void TorvExtControl::SetHeight(int Value)
{
    height_ = Value;
    LayoutButton();
}

bool TorvExtControl::ReadOnly() const { return EditorReadOnly(); }

void TorvExtControl::applyButtonEnabled(bool KeepWhenReadOnly)
{
    if (button_)
        button_->setEnabled(isEnabled() && (!ReadOnly() || KeepWhenReadOnly));
}

void TorvExtControl::SetReadOnly(bool Value)
{
    // The editor has to change first, because applyButtonEnabled reads the state back through
    // ReadOnly.
    SetEditorReadOnly(Value);
    applyButtonEnabled(buttonWhenReadOnly_);
}

void TorvExtControl::SetButtonWhenReadOnly(bool Value)
{
    buttonWhenReadOnly_ = Value;
    applyButtonEnabled(buttonWhenReadOnly_);
}

void TorvExtControl::SetButtonWidth(int Value)
{
    buttonWidth_ = Value;
    // LayoutButton takes the width from the button itself, so the button is resized before it
    // runs.
    if (button_)
        button_->resize(Value, button_->height());
    LayoutButton();
}

void TorvExtControl::DoButtonClick()
{
    if (!isEnabled() || isHidden())
        return;
    if (OnBeforeButtonClick) {
        bool done = false;
        OnBeforeButtonClick(this, done);
        if (done)
            return;
    }
    ButtonClick();
}

void TorvExtControl::TextChanged()
{
    if (OnChange)
        OnChange(this);
}

QSize TorvExtControl::sizeHint() const
{
    const int editY = qMax(0, buttonBottomSpace_);
    int h = editY + editorHeight();
    if (IsButtonShown())
        h = qMax(h, editY - buttonBottomSpace_ + (memo_ ? extedit_cpp::MemoButtonHeight : editorHeight()));
    return QSize(fullWidth_, h);
}

QSize TorvExtControl::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Leaves 20 pixels of edit beside the button, 22 + 1 + 20 = 43 by default. A memo may shrink
    // to 22 pixels in height, a line edit not below its hint.
    return QSize(IsButtonShown() ? buttonWidth_ + buttonLeftSpace_ + 20 : 20, memo_ ? 22 : hint.height());
}

bool TorvExtControl::event(QEvent *event)
{
    // Runs once, unless CreateButton has already loaded the glyph. The base constructor could not
    // do it, as LoadButtonGlyph would not yet reach a derived override.
    if (event->type() == QEvent::Polish && !glyphLoaded_ && button_) {
        glyphLoaded_ = true;
        LoadButtonGlyph(button_);
        UpdateButton();
        LayoutButton();
    }
    return QWidget::event(event);
}

void TorvExtControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adoptGeometry();
}

// The block's size set from outside (a layout, a move or resize) becomes
// the full width (and, where the height is not the font's, the edit's
// height), and the parts are laid out again.
void TorvExtControl::adoptGeometry()
{
    if (inLayout_)
        return;
    if (width() != 0)
        fullWidth_ = width();
    // The stored height is the edit's alone: a memo block 103 high with its edit at 3 stores 100.
    // A line edit with AutoSize ignores the outside height, and LayoutButton sets the block back
    // to its own.
    if ((memo_ || !autoSize_) && height() > editorTop())
        height_ = height() - editorTop();
    LayoutButton();
}

void TorvExtControl::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move lays out again too (a changed gap or offset takes effect).
    adoptGeometry();
}

void TorvExtControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateButton();
    LayoutButton();
}

void TorvExtControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // False suspends the SetButtonWhenReadOnly exception: a read-only block that is enabled again
    // has its button disabled until SetReadOnly, SetButtonWhenReadOnly or CreateButton applies the
    // setting anew.
    if (event->type() == QEvent::EnabledChange)
        applyButtonEnabled(false);
    else if (event->type() == QEvent::FontChange)
        LayoutButton();
}

bool TorvExtControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor_ && event->type() == QEvent::FontChange)
        LayoutButton();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TorvExtEdit

TorvExtEdit::TorvExtEdit(QWidget *Parent) : TorvExtEdit(Parent, nullptr) {}

TorvExtEdit::TorvExtEdit(QWidget *Parent, QLineEdit *Edit) : TorvExtControl(Parent, false), edit_(Edit)
{
    if (!edit_)
        edit_ = new QLineEdit(this);
    connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    SetEditor(edit_, new TorvExtEditButton(this));
}

QString TorvExtEdit::Text() const { return edit_->text(); }
void TorvExtEdit::SetText(const QString &Value)
{
    edit_->setText(Value);
    // A text set from outside shows from its start.
    if (!edit_->hasFocus())
        edit_->setCursorPosition(0);
}
int TorvExtEdit::MaxLength() const { return edit_->maxLength(); }
// Zero or less lifts a limit set earlier by going back to 32767, the default of QLineEdit.
void TorvExtEdit::SetMaxLength(int Value) { edit_->setMaxLength(Value > 0 ? Value : 32767); }
bool TorvExtEdit::EditorReadOnly() const { return edit_->isReadOnly(); }
void TorvExtEdit::SetEditorReadOnly(bool Value) { edit_->setReadOnly(Value); }

// ---------------------------------------------------------------- TorvExtMemo

TorvExtMemo::TorvExtMemo(QWidget *Parent) : TorvExtControl(Parent, true), memo_(new QPlainTextEdit(this))
{
    memo_->setTabChangesFocus(true);
    // limitText comes before TextChanged, so OnChange sees the text after any cut. The cut is
    // itself a text change and passes through here again.
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        limitText();
        TextChanged();
    });
    SetEditor(memo_, new TorvExtEditButton(this));
}

QString TorvExtMemo::Text() const { return memo_->toPlainText(); }

void TorvExtMemo::SetText(const QString &Value)
{
    // setPlainText resets the cursor and the undo history, so an equal text is not set again.
    if (Value != memo_->toPlainText())
        memo_->setPlainText(Value);
}

void TorvExtMemo::SetMaxLength(int Value)
{
    maxLength_ = qMax(0, Value);
    limitText();
}

// Removes the excess from just before the cursor, where typing put it: with a limit of 10 and 12
// characters, cursor at 7, the characters from 5 to 7 go and the rest stays.
void TorvExtMemo::limitText()
{
    const int excess = int(memo_->toPlainText().size()) - maxLength_;
    if (maxLength_ <= 0 || excess <= 0)
        return;
    QTextCursor c = memo_->textCursor();
    const int end = c.position();
    c.setPosition(qMax(0, end - excess));
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

bool TorvExtMemo::EditorReadOnly() const { return memo_->isReadOnly(); }
void TorvExtMemo::SetEditorReadOnly(bool Value) { memo_->setReadOnly(Value); }

// ---------------------------------------------------------------- TorvExtDBEdit

TorvExtDBEdit::TorvExtDBEdit(QWidget *Parent) : TorvExtDBEdit(Parent, nullptr) {}

TorvExtDBEdit::TorvExtDBEdit(QWidget *Parent, TDBEdit *Edit) : TorvExtControl(Parent, false), edit_(Edit)
{
    // An edit handed in becomes a child of the block, so it is placed in the block's coordinates
    // and deleted with it.
    if (!edit_)
        edit_ = new TDBEdit(this);
    else
        edit_->setParent(this);
    // OnBeforeChange is looked up at each call, so it may be set later; its sender is the block,
    // not the inner edit.
    edit_->OnBeforeCanModify = [this] {
        if (OnBeforeChange)
            OnBeforeChange(this);
    };
    connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    SetEditor(edit_, new TorvExtDBEditButton(this));
}

QString TorvExtDBEdit::Text() const { return edit_->text(); }
void TorvExtDBEdit::SetText(const QString &Value) { edit_->SetValue(Value); }
int TorvExtDBEdit::MaxLength() const { return edit_->maxLength(); }
void TorvExtDBEdit::SetMaxLength(int Value) { edit_->setMaxLength(Value > 0 ? Value : 32767); }
TorvExtEditButton *TorvExtDBEdit::NewButton() { return new TorvExtDBEditButton(this); }
bool TorvExtDBEdit::EditorReadOnly() const { return edit_->ReadOnly(); }
void TorvExtDBEdit::SetEditorReadOnly(bool Value) { edit_->SetReadOnly(Value); }

// Bypasses DoButtonClick: no test for a disabled or hidden block and no OnBeforeButtonClick, so a
// ButtonClick override has to test what it needs itself.
void TorvExtDBEdit::ClickButton()
{
    if (Button())
        ButtonClick();
}

void TorvExtDBEdit::PopupMenuAtButton(QMenu *Menu)
{
    if (!Menu)
        return;
    // With the defaults 121 - 22 = 99, the button's left edge; Top() - y() is the edit's top
    // inside the block.
    const int x = Width() - (IsButtonShown() ? Button()->width() : 0);
    Menu->popup(mapToGlobal(QPoint(x, Top() - y())));
}

// ---------------------------------------------------------------- TorvExtDBMemo

TorvExtDBMemo::TorvExtDBMemo(QWidget *Parent) : TorvExtControl(Parent, true), memo_(new TOrvDBMemo(this))
{
    memo_->OnBeforeCanModify = [this] {
        if (OnBeforeChange)
            OnBeforeChange(this);
    };
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    SetEditor(memo_, new TorvExtDBEditButton(this));
}

QString TorvExtDBMemo::Text() const { return memo_->toPlainText(); }

void TorvExtDBMemo::SetText(const QString &Value)
{
    if (Value != memo_->toPlainText())
        memo_->setPlainText(Value);
}

// CreateButton calls it, so a rebuilt button is of the same class as the constructor's.
TorvExtEditButton *TorvExtDBMemo::NewButton() { return new TorvExtDBEditButton(this); }
bool TorvExtDBMemo::EditorReadOnly() const { return memo_->ReadOnly(); }
void TorvExtDBMemo::SetEditorReadOnly(bool Value) { memo_->SetReadOnly(Value); }
