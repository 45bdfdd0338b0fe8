/*
 * Keeps the text of a line edit in the shape of its mask by replacing characters in place instead
 * of inserting or removing them. Keys, pasted text and input method commits go through TypeText,
 * which hands each character to typeChar; deletions go through blankRange. Both finish in
 * setMaskedText, which writes the text and then places the cursor. Positions are 0-based and index
 * the text and the mask alike, so under a mask the two must have the same length. With an empty
 * mask the event handlers leave the work to QLineEdit.
 */
#include "orv_lib/common/ui/controls/maskedit.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

TMaskEdit::TMaskEdit(QWidget *parent) : QLineEdit(parent) {}

void TMaskEdit::SetEditMask(const QString &mask, const TFormatSettings &fs)
{
    // Read before mask_ is replaced, because Value() extracts it with the mask the present text
    // was built under.
    const QString value = Value();
    mask_ = TEditMask(mask, fs);
    // A dropped text would go in past the mask.
    setAcceptDrops(mask_.IsEmpty());
    if (mask_.IsEmpty()) {
        setText(value);
        return;
    }
    setMaskedText(mask_.FormatValue(value), mask_.NextEditPos(0));
}

void TMaskEdit::SetValue(const QString &value)
{
    if (mask_.IsEmpty())
        setText(value);
    else
        setMaskedText(mask_.FormatValue(value), mask_.NextEditPos(0));
}

void TMaskEdit::Clear()
{
    if (mask_.IsEmpty())
        clear();
    else
        setMaskedText(mask_.EmptyText(), mask_.NextEditPos(0));
}

// An incomplete text is searched from the left for the first editable position that is blank
// though required, or that holds a character the mask refuses. The cursor goes there before
// InvalidInput is sent, so a handler already finds it in place.
bool TMaskEdit::ValidateEdit()
{
    if (IsComplete())
        return true;
    const QString t = text();
    for (int pos = 0; pos < mask_.Length(); ++pos) {
        if (mask_.IsLiteral(pos))
            continue;
        const QChar c = t.at(pos);
        // A space counts as blank too, whatever blank character the mask uses.
        const bool blank = c == mask_.BlankChar() || c == QLatin1Char(' ');
        if ((blank && mask_.Item(pos).Required) || (!blank && mask_.AcceptChar(pos, c).isNull())) {
            setCursorPosition(pos);
            break;
        }
    }
    Q_EMIT InvalidInput();
    return false;
}

void TMaskEdit::setMaskedText(const QString &t, int cursor)
{
    // setText moves the cursor to the end, so the cursor must be placed after it. An unchanged
    // text is not set again and sends no change signal.
    if (t != text())
        setText(t);
    setCursorPosition(std::min(cursor, int(t.size())));
}

// Blanks the editable positions from "from" up to but not including "to"; literals stay and
// nothing shifts. With "12.34", "." a literal and "_" the blank, the range 1 to 4 gives "1_._4"
// with the cursor at 1.
void TMaskEdit::blankRange(int from, int to)
{
    QString t = text();
    for (int pos = from; pos < to && pos < mask_.Length(); ++pos)
        if (!mask_.IsLiteral(pos))
            t[pos] = mask_.BlankChar();
    setMaskedText(t, from);
}

// True when the character was used, whether it was stored or only matched a literal. Take a digit
// mask shown as "__.__": after "1" the cursor is at 1 and "." jumps to 3; after "12" the cursor
// has already passed the literal to 3, and "." is accepted without moving. Both ways the next
// digit lands at 3.
bool TMaskEdit::typeChar(QChar c)
{
    int pos = cursorPosition();
    // A literal typed where the mask shows it moves over it.
    if (pos < mask_.Length() && mask_.IsLiteral(pos) && mask_.Item(pos).Literal == c) {
        setCursorPosition(pos + 1);
        return true;
    }
    // The original cursor is kept because the check for a literal just passed looks at the
    // character before it, not before the next editable position.
    const int cursor = pos;
    pos = mask_.NextEditPos(pos);
    const QChar a = pos < mask_.Length() ? mask_.AcceptChar(pos, c) : QChar();
    if (a.isNull()) {
        // A separator typed right after the cursor went over it is taken;
        // typed inside a section it moves on to the next section.
        if (cursor > 0 && mask_.IsLiteral(cursor - 1) && mask_.Item(cursor - 1).Literal == c)
            return true;
        if (pos < mask_.Length()) {
            // Finds the literal that ends the current section; only that one can be jumped to, not
            // a later one.
            int lit = pos;
            while (lit < mask_.Length() && !mask_.IsLiteral(lit))
                ++lit;
            if (lit < mask_.Length() && mask_.Item(lit).Literal == c) {
                setCursorPosition(lit + 1);
                return true;
            }
        }
        return false;
    }
    QString t = text();
    // The character given back by AcceptChar is stored, not the typed one, as the two may differ.
    t[pos] = a;
    setMaskedText(t, mask_.NextEditPos(pos + 1));
    return true;
}

// A selection is blanked first, even if all the new characters are then refused, and typing starts
// at its left end. A refused character does not stop those after it. Literals moved over count in
// the result, so 0 means that nothing was accepted.
int TMaskEdit::TypeText(const QString &s)
{
    if (mask_.IsEmpty()) {
        insert(s);
        return int(s.size());
    }
    if (hasSelectedText()) {
        const int from = selectionStart();
        blankRange(from, from + int(selectedText().size()));
    }
    int placed = 0;
    for (const QChar c : s)
        if (typeChar(c))
            ++placed;
    return placed;
}

void TMaskEdit::PasteText()
{
    // Needed here because setText changes a read-only edit as well.
    if (isReadOnly())
        return;
    TypeText(QGuiApplication::clipboard()->text());
}

void TMaskEdit::blankSelection()
{
    if (!hasSelectedText())
        return;
    const int from = selectionStart();
    blankRange(from, from + int(selectedText().size()));
}

// Under a mask the base class is bypassed, since it would insert the committed text without regard
// to the mask.
void TMaskEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (mask_.IsEmpty() || isReadOnly()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only the committed text counts, typed as the keyboard would.
    if (!event->commitString().isEmpty())
        TypeText(event->commitString());
    event->accept();
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (mask_.IsEmpty()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // The line edit's menu, with cut, paste and delete going through the mask
    // (Qt's own texts, so that its translations apply).
    auto tr = [](const char *t) { return QCoreApplication::translate("QLineEdit", t); };
    auto *menu = new QMenu(this);
    const bool editable = !isReadOnly();
    menu->addAction(tr("&Undo"), this, &QLineEdit::undo)->setEnabled(editable && isUndoAvailable());
    menu->addAction(tr("&Redo"), this, &QLineEdit::redo)->setEnabled(editable && isRedoAvailable());
    menu->addSeparator();
    QAction *cut = menu->addAction(tr("Cu&t"), this, [this] {
        // The copy must come first, as blanking the text drops the selection.
        copy();
        blankSelection();
    });
    // With any other echo mode, such as a password's, the text must not reach the clipboard.
    cut->setEnabled(editable && hasSelectedText() && echoMode() == Normal);
    menu->addAction(tr("&Copy"), this, &QLineEdit::copy)->setEnabled(hasSelectedText() && echoMode() == Normal);
    QAction *paste = menu->addAction(tr("&Paste"), this, &TMaskEdit::PasteText);
    paste->setObjectName(QStringLiteral("edit-paste"));
    paste->setEnabled(editable && !QGuiApplication::clipboard()->text().isEmpty());
    menu->addAction(tr("Delete"), this, &TMaskEdit::blankSelection)->setEnabled(editable && hasSelectedText());
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, &QLineEdit::selectAll);
    // popup returns at once, so the menu outlives this call and frees itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TMaskEdit::focusInEvent(QFocusEvent *event)
{
    // The base class goes first because it may select the whole text on entry by Tab; setting the
    // cursor afterwards clears that selection. A text with content keeps what the base class did.
    QLineEdit::focusInEvent(event);
    if (!mask_.IsEmpty() && IsEmptyText())
        setCursorPosition(mask_.NextEditPos(0));
}

void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    if (mask_.IsEmpty() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Paste and cut are caught before the base class, whose own versions would insert or remove
    // characters and shift the literals.
    if (event->matches(QKeySequence::Paste)) {
        PasteText();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        copy();
        blankSelection();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (hasSelectedText()) {
            const int from = selectionStart();
            blankRange(from, from + int(selectedText().size()));
        } else {
            // Literals to the left are skipped, and a negative position means there is nothing to
            // blank. The cursor ends on the blanked position, so repeated presses walk left.
            const int pos = mask_.PrevEditPos(cursorPosition());
            if (pos >= 0)
                blankRange(pos, pos + 1);
        }
        return;
    case Qt::Key_Delete:
        if (hasSelectedText()) {
            const int from = selectionStart();
            blankRange(from, from + int(selectedText().size()));
        } else {
            const int pos = mask_.NextEditPos(cursorPosition());
            if (pos < mask_.Length())
                blankRange(pos, pos + 1);
        }
        return;
    default:
        break;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    // Combinations with Ctrl or Meta go to the base class even when they carry text.
    if (!printable) {
        QLineEdit::keyPressEvent(event); // moves, selection, copy, undo
        return;
    }
    if (TypeText(typed) == 0)
        QApplication::beep();
}
