// The letter-field operations of TRichEdit2.
#include "orv_lib/messaging/letters/letterfields.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/styleeditor.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace richedit2fields_cpp {

// A field found by the scan in ItemsInserted: its document position and length, its tag, and the
// text style number it had before protection. The positions hold only until text before the field
// changes.
struct TFieldItem {
    int start, length;
    QString tag;
    int styleNo;
};

} // namespace richedit2fields_cpp

// The text a field shows; the tag itself lives in the fragment's rvpFieldTag property. A field
// already in the document keeps its old text when LetterMode changes, as setting that member
// renders nothing.
QString TRichEdit2::RenderField(const QString &Tag) const
{
    TLetterFieldParser parser(LetterContext, Tag);
    switch (LetterMode) {
    case 0:
        return parser.GetDisplayText();
    case 1:
        return parser.GetValue();
    default:
        throw Exception(QStringLiteral("Unsupported letter mode!"));
    }
}

// Works on a copy of the style, so that unprotected text which shares StyleNo is not changed
// through it. Callers must use the returned number, which may differ from the one passed.
int TRichEdit2::ProtectedTextStyle(int StyleNo)
{
    TTextStyleInfo t = Style().TextStyle(StyleNo);
    t.Protection = rvprFieldProtection;
    return FindOrAddTextStyle(Style(), StyleNo, t);
}

int TRichEdit2::UnprotectedTextStyle(int StyleNo)
{
    // Clears all protection bits, not just those that ProtectedTextStyle sets.
    TTextStyleInfo t = Style().TextStyle(StyleNo);
    t.Protection = 0;
    return FindOrAddTextStyle(Style(), StyleNo, t);
}

// Looks only in the paragraph of Position. A field that contains or starts at Position wins over
// one that ends there: with fields at 5..9 and 9..12, position 9 gives the second, and position 12
// still gives the second. Start, Length and Tag are left untouched when the result is false.
bool TRichEdit2::fieldAt(int Position, int &Start, int &Length, QString &Tag) const
{
    const QTextBlock b = document()->findBlock(Position);
    bool found = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QString tag = FieldItemTag(f.charFormat());
        if (tag.isEmpty())
            continue;
        const int end = f.position() + f.length();
        if (Position >= f.position() && Position < end) {
            Start = f.position();
            Length = f.length();
            Tag = tag;
            return true;
        }
        // Only remembered, because the next fragment may be a field that starts here and takes
        // precedence.
        if (Position == end) {
            Start = f.position();
            Length = f.length();
            Tag = tag;
            found = true;
        }
    }
    return found;
}

bool TRichEdit2::IsFieldAtCaret() const
{
    int start = 0, length = 0;
    QString tag;
    return fieldAt(textCursor().position(), start, length, tag);
}

void TRichEdit2::EditFieldAtCaret()
{
    int start = 0, length = 0;
    QString tag;
    if (!fieldAt(textCursor().position(), start, length, tag))
        return;
    TLetterFieldParser parser(LetterContext, tag);
    if (!parser.Edit())
        return;
    const QString fresh = parser.BuildTag();
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    // With the selection's end as the cursor position, this is the format of the field's last
    // character, so the new text keeps the field's style and protection and only the tag is
    // replaced.
    QTextCharFormat f = c.charFormat();
    f.setProperty(rvpFieldTag, fresh);
    c.insertText(RenderField(fresh), f);
}

void TRichEdit2::InsertField(TLetterFieldWorker *Worker, const TStrings &Data)
{
    QTextCursor c = textCursor();
    const QString tag = BuildLetterFieldTag(Worker->GetName(), Data);
    const int prot = ProtectedTextStyle(CurrentTextStyleNo(c));
    QTextCharFormat f = Style().TextStyle(prot).CharFormat(prot);
    f.setProperty(rvpFieldTag, tag);
    // Rendered before the edit block opens: an unsupported letter mode throws here, while the
    // document is still unchanged.
    const QString text = RenderField(tag);
    const int unprot = UnprotectedTextStyle(prot);
    const QTextCharFormat after = Style().TextStyle(unprot).CharFormat(unprot);
    c.beginEditBlock();
    c.insertText(text, f);
    c.insertText(QStringLiteral(" "), after);
    c.endEditBlock();
    setTextCursor(c);
    // Must follow setTextCursor, since moving the caret sets the current format anew from the text
    // around it.
    setCurrentCharFormat(after);
}

// Works in two passes: fields are collected first and replaced afterwards, because replacing text
// would upset the block and fragment iterators.
void TRichEdit2::ItemsInserted(int From, int To)
{
    using richedit2fields_cpp::TFieldItem;
    std::vector<TFieldItem> items;
    QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(From); b.isValid() && b.position() <= To; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int start = f.position(), length = f.length();
            // Keeps fragments that overlap From..To, and takes them whole. For 10..20, a fragment
            // at 8..12 counts, while those at 5..10 and 20..25 only touch the range and are
            // skipped.
            if (start >= To || start + length <= From)
                continue;
            const QTextCharFormat format = f.charFormat();
            QString tag = FieldItemTag(format);
            // A fragment without the property counts only when its entire text is a tag; a tag
            // inside longer text is not found here.
            if (tag.isEmpty()) {
                const QString text = f.text();
                if (IsLetterFieldTag(text))
                    tag = text;
            }
            if (IsLetterFieldTag(tag))
                items.push_back({start, length, tag, format.intProperty(rvpTextStyleNo)});
        }
    if (items.empty())
        return;
    // From the last, so that the earlier positions stay valid; one edit
    // block, so that the layout hears of the changes once.
    QTextCursor c(doc);
    c.beginEditBlock();
    int lastStyle = -1;
    QTextCharFormat protectedFormat;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // The protected format is looked up once per run of fields with the same style. The test
        // for the first item forces a lookup even if its number equals the initial -1.
        if (it->styleNo != lastStyle || it == items.rbegin()) {
            const int prot = ProtectedTextStyle(it->styleNo);
            protectedFormat = Style().TextStyle(prot).CharFormat(prot);
            lastStyle = it->styleNo;
        }
        QTextCharFormat f = protectedFormat;
        f.setProperty(rvpFieldTag, it->tag);
        c.setPosition(it->start);
        c.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
        c.insertText(RenderField(it->tag), f);
    }
    c.endEditBlock();
}

// ------------------------------------------------------------- protection

bool TRichEdit2::isProtected(const QTextCharFormat &Format) const
{
    // Protection is read from the style sheet by the format's style number. A format without a
    // number reads as 0, so style 0 then decides.
    return Style().TextStyle(Format.intProperty(rvpTextStyleNo)).Protection & rvprModifyProtect;
}

// An empty range touches a fragment only strictly inside it: for a field at 5..9, caret 7 widens
// to 5..9, while 5 and 9 stay. A real range needs an overlap: 7..12 becomes 5..12, but 9..12 is
// unchanged. Since the comparisons are strict, a neighbouring field that merely abuts the widened
// range is not drawn in.
void TRichEdit2::protectedExtent(int &From, int &To) const
{
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(From); b.isValid() && b.position() <= To; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int start = f.position(), end = start + f.length();
            const bool touches = From == To ? (From > start && From < end) : (start < To && end > From);
            if (touches && isProtected(f.charFormat())) {
                From = std::min(From, start);
                To = std::max(To, end);
            }
        }
}

bool TRichEdit2::CanInsertAt(int Position) const
{
    int from = Position, to = Position;
    protectedExtent(from, to);
    return from == Position && to == Position;
}

bool TRichEdit2::CanDeleteRange(int From, int To) const
{
    int from = From, to = To;
    protectedExtent(from, to);
    return from == From && to == To;
}

// Built from the style sheet rather than from the neighbouring text, so that the field's tag is
// not copied along.
QTextCharFormat TRichEdit2::unprotectedFormat(const QTextCursor &At)
{
    const int n = UnprotectedTextStyle(CurrentTextStyleNo(At));
    return Style().TextStyle(n).CharFormat(n);
}

void TRichEdit2::keyPressEvent(QKeyEvent *Event)
{
    const QString t = Event->text();
    const bool ctrl = Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const int key = Event->key();
    const bool typed = !t.isEmpty() && !ctrl && t.at(0).isPrint();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool back = key == Qt::Key_Backspace, del = key == Qt::Key_Delete;
    const bool paste = Event->matches(QKeySequence::Paste), cut = Event->matches(QKeySequence::Cut);
    // Keys that change no text, such as caret movement, and all keys of a read-only editor need no
    // field check.
    if (isReadOnly() || !(typed || enter || back || del || paste || cut)) {
        TRichViewEdit::keyPressEvent(Event);
        return;
    }
    QTextCursor c = textCursor();
    int from = c.selectionStart(), to = c.selectionEnd();
    // Without a selection, the range is the one character the key would remove. The document's
    // character count includes the final paragraph separator, hence the -1 that stops Delete at
    // the end.
    if (!c.hasSelection() && (back || del)) {
        if (back && from > 0)
            --from;
        else if (del && to < document()->characterCount() - 1)
            ++to;
    }
    int wideFrom = from, wideTo = to;
    protectedExtent(wideFrom, wideTo);
    // Backspace at 9, behind a field at 5..9, gives 8..9, which widens to 5..9 and is selected.
    // Pressed again, the range is already 5..9, so the key goes on to the base class.
    if (wideFrom != from || wideTo != to) {
        // The whole field is selected instead.
        c.setPosition(wideFrom);
        c.setPosition(wideTo, QTextCursor::KeepAnchor);
        setTextCursor(c);
        Event->accept();
        return;
    }
    if (typed) {
        // Typed text never takes on a field's protection or tag.
        QTextCharFormat before = c.charFormat();
        if (c.hasSelection()) {
            QTextCursor first(document());
            // A cursor reports the format of the character before it, so one position past the
            // start reads the first selected character.
            first.setPosition(c.selectionStart() + 1);
            before = first.charFormat();
        }
        if (isProtected(before) || !FieldItemTag(before).isEmpty()) {
            c.insertText(t, unprotectedFormat(c));
            setTextCursor(c);
            Event->accept();
            return;
        }
    }
    TRichViewEdit::keyPressEvent(Event);
}

void TRichEdit2::insertFromMimeData(const QMimeData *Source)
{
    QTextCursor c = textCursor();
    // Both checks come before any change, so that a refused paste leaves the selection as it was.
    if (!CanDeleteRange(c.selectionStart(), c.selectionEnd()) || !CanInsertAt(c.selectionStart()))
        return;
    TRichDropRequest r;
    r.Data = Source;
    // The start of the selection is where the caret stands once the selected text is removed. From
    // there a paste follows the same policy as a drop.
    r.Position = c.selectionStart();
    c.removeSelectedText();
    setTextCursor(c);
    Helper()->Drop(r);
}
