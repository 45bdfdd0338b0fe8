/*
 * Keeps a QTextEdit's formatting in step with a style sheet whose style numbers are stored as
 * properties in the text and paragraph formats. Conversions read those numbers, ask a callback for
 * new ones and write back formats built from the sheet; caretChanged() then reports a number that
 * differs from the last one seen. Loaded or inserted RTF and text is announced through
 * ItemsInserted() with its range. A drop is packed into a TRichDropRequest for OleDrop(), whose
 * result decides what the drag source is told. Mouse press and release together tell a link click
 * from a drag.
 */
#include "orv_lib/platform/rtf/ui/richviewedit.h"

#include "orv_lib/platform/rtf/ui/rtfdocument.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QApplication>

namespace richviewedit_cpp {

// Shared by all editors of the process, so that a picture name is not given out twice when content
// moves between documents.
QAtomicInteger<int> pictureCounter;

} // namespace richviewedit_cpp

QString FileGroupDescriptorFirstName(const QByteArray &Block)
{
    constexpr int countSize = 4, nameOffset = 72, nameSize = 260;
    // The first name starts at byte 76, so a shorter block cannot hold one. A block that ends
    // inside the name field is accepted, and mid() returns what there is.
    if (Block.size() < countSize + nameOffset)
        return QString();
    const auto *p = reinterpret_cast<const unsigned char *>(Block.constData());
    // Assembled from the lowest byte up, whatever the byte order of the machine; 01 00 00 00 gives
    // 1. The unsigned bytes keep values above 127 from turning negative.
    const quint32 count = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    if (count == 0)
        return QString();
    const QByteArray name = Block.mid(countSize + nameOffset, nameSize);
    const qsizetype end = name.indexOf('\0');
    // A name that fills its field has no terminating zero and is taken whole.
    return Cp1251::decode(end < 0 ? name : name.left(end));
}

TRichViewEdit::TRichViewEdit(QWidget *Parent) : QTextEdit(Parent)
{
    setAcceptRichText(true);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    setMouseTracking(true);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { caretChanged(true); });
    // The format can change while the caret stays put, so this signal checks the style numbers
    // without reporting a move.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this] { caretChanged(false); });
}

void TRichViewEdit::caretChanged(bool Moved)
{
    const QTextCursor c = textCursor();
    const int text = CurrentTextStyleNo(c), para = CurrentParaStyleNo(c);
    if (Moved && OnCaretMove)
        OnCaretMove(this);
    if (text != lastTextStyle_) {
        // Stored before the handler runs, so a handler that leads back here does not get the same
        // change again.
        lastTextStyle_ = text;
        if (OnCurTextStyleChanged)
            OnCurTextStyleChanged(this);
    }
    if (para != lastParaStyle_) {
        lastParaStyle_ = para;
        if (OnCurParaStyleChanged)
            OnCurParaStyleChanged(this);
    }
}

int TRichViewEdit::CurTextStyleNo() const { return CurrentTextStyleNo(textCursor()); }

int TRichViewEdit::CurParaStyleNo() const { return CurrentParaStyleNo(textCursor()); }

void TRichViewEdit::SetCurTextStyleNo(int StyleNo)
{
    QTextCursor c = textCursor();
    // On a cursor with a selection, setCharFormat() would restyle the selected text.
    if (c.hasSelection())
        c.clearSelection();
    c.setCharFormat(style_.TextStyle(StyleNo).CharFormat(StyleNo));
    // A cursor without a selection keeps the format for what is typed next.
    if (!textCursor().hasSelection())
        setTextCursor(c);
    caretChanged(false);
}

void TRichViewEdit::ApplyStyleConversion(int UserData)
{
    ConvertTextStyles([&](int From) {
        int to = From;
        if (OnStyleConversion)
            OnStyleConversion(this, From, UserData, to);
        return to;
    });
}

void TRichViewEdit::ConvertTextStyles(const std::function<int(int StyleNo)> &convert)
{
    QTextCursor sel = textCursor();
    if (!sel.hasSelection()) {
        SetCurTextStyleNo(convert(CurTextStyleNo()));
        return;
    }
    const int from = sel.selectionStart(), to = sel.selectionEnd();
    // The pieces are gathered before anything is changed, because a format change can split or
    // merge fragments under a running iterator. Their positions stay good, since no characters are
    // added or removed.
    struct TPiece {
        int Start, End;
        QTextCharFormat Format;
    };
    QList<TPiece> pieces;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Clips the fragment to the selection: 0..8 against a selection of 5..12 leaves 5..8.
            // Pictures are skipped, as a text format would replace the image format that names
            // them.
            const int s = qMax(from, f.position()), e = qMin(to, f.position() + f.length());
            if (s < e && !f.charFormat().isImageFormat())
                pieces.append({s, e, f.charFormat()});
        }
    QTextCursor c(document());
    c.beginEditBlock();
    for (const TPiece &p : pieces) {
        const int no = convert(p.Format.intProperty(rvpTextStyleNo));
        QTextCharFormat f = style_.TextStyle(no).CharFormat(no);
        // setCharFormat() below replaces the whole format, so the link's target and hint are lost
        // unless they are copied here.
        if (style_.TextStyle(no).Jump && p.Format.isAnchor()) {
            f.setAnchor(true);
            f.setAnchorHref(p.Format.anchorHref());
            f.setToolTip(p.Format.toolTip());
        }
        c.setPosition(p.Start);
        c.setPosition(p.End, QTextCursor::KeepAnchor);
        c.setCharFormat(f);
    }
    c.endEditBlock();
    // The caret has not moved, so no cursor signal can be relied on to report the new style.
    caretChanged(false);
}

void TRichViewEdit::ApplyParaStyleConversion(int UserData)
{
    const QTextCursor sel = textCursor();
    QTextCursor c(document());
    c.beginEditBlock();
    for (QTextBlock b = document()->findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
        const int from = b.blockFormat().intProperty(rvpParaStyleNo);
        int to = from;
        if (OnParaStyleConversion)
            OnParaStyleConversion(this, from, UserData, to);
        const TParaStyleInfo &p = style_.ParaStyle(to);
        // Starts from the paragraph's present format, so properties that the style does not set
        // survive. A list item also keeps its left margin.
        QTextBlockFormat f = b.blockFormat();
        f.setAlignment(p.Alignment);
        if (!b.textList())
            f.setLeftMargin(p.LeftIndent);
        f.setProperty(rvpParaStyleNo, to);
        c.setPosition(b.position());
        c.setBlockFormat(f);
        // Tested after the conversion, so without a selection exactly the caret's paragraph is
        // done. A selection that ends at the very start of a paragraph includes that paragraph
        // too.
        if (b.contains(sel.selectionEnd()) || b.position() >= sel.selectionEnd())
            break;
    }
    c.endEditBlock();
    caretChanged(false);
}

void TRichViewEdit::contextMenuEvent(QContextMenuEvent *Event)
{
    // A QPointer turns null when the menu is deleted elsewhere, and the standard menu then comes
    // back.
    if (PopupMenu) {
        PopupMenu->popup(Event->globalPos());
        Event->accept();
        return;
    }
    QTextEdit::contextMenuEvent(Event);
}

TRichViewEdit::~TRichViewEdit() = default;

void TRichViewEdit::LoadRtf(const QString &Rtf)
{
    LoadRtfDocument(*document(), style_, Rtf);
    // characterCount() includes the closing paragraph separator, hence the -1: an empty document
    // gives the range 0..0. A load that throws does not get here.
    ItemsInserted(0, document()->characterCount() - 1);
}

QString TRichViewEdit::SaveRtf() const { return SaveRtfDocument(*document(), style_); }

void TRichViewEdit::InsertRtfAt(QTextCursor &Cursor, const QString &Rtf)
{
    const int from = Cursor.selectionStart();
    InsertRtf(Cursor, style_, Rtf);
    ItemsInserted(from, Cursor.position());
}

void TRichViewEdit::InsertTextAt(QTextCursor &Cursor, const QString &Text)
{
    // insertText() replaces a selection, so the new text begins at the selection's start. Three
    // characters over 4..9 are reported as 4..7.
    const int from = Cursor.selectionStart();
    Cursor.insertText(Text);
    ItemsInserted(from, Cursor.position());
}

void TRichViewEdit::InsertPictureAt(QTextCursor &Cursor, const QImage &Image)
{
    const QString name =
        QStringLiteral("rvpicture:%1").arg(richviewedit_cpp::pictureCounter.fetchAndAddRelaxed(1) + 1);
    // The document holds the image under its name and the text refers to it only by that name, so
    // it is registered before the insertion. The deep copy makes it independent of the caller's
    // pixel buffer.
    document()->addResource(QTextDocument::ImageResource, QUrl(name), Image.copy());
    QTextImageFormat img;
    // Merged first, so that the picture takes on the formatting at the cursor and its own
    // properties set below win.
    img.merge(Cursor.charFormat());
    img.setName(name);
    img.setWidth(Image.width());
    img.setHeight(Image.height());
    img.setProperty(rvpPictureKind, QStringLiteral("png"));
    Cursor.insertImage(img);
}

QStringList TRichViewEdit::AcceptedDropFormats() const
{
    return {QString::fromLatin1(RichViewMimeType),
            QStringLiteral("text/rtf"),
            QStringLiteral("application/rtf"),
            QStringLiteral("text/uri-list"),
            QStringLiteral("text/x-moz-url"),
            QStringLiteral("text/plain"),
            QStringLiteral("image/*")};
}

void TRichViewEdit::BeginUpdate()
{
    // Only the outermost call switches drawing off; inner pairs just count.
    if (updateLevel_++ == 0)
        setUpdatesEnabled(false);
}

void TRichViewEdit::EndUpdate()
{
    // A surplus EndUpdate() is ignored, so the level never drops below zero. The last matching
    // call repaints once for everything changed meanwhile.
    if (updateLevel_ > 0 && --updateLevel_ == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

bool TRichViewEdit::PositionInSelection(int Position) const
{
    const QTextCursor c = textCursor();
    return c.hasSelection() && Position > c.selectionStart() && Position < c.selectionEnd();
}

Qt::DropAction TRichViewEdit::OleDrop(const TRichDropRequest &Request)
{
    QTextCursor c(document());
    // The caret goes to the drop position because insertFromMimeData() inserts there. This also
    // drops the old selection, which the insertion would otherwise replace.
    c.setPosition(Request.Position);
    setTextCursor(c);
    insertFromMimeData(Request.Data);
    return Request.Action;
}

QMimeData *TRichViewEdit::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const QTextCursor c = textCursor();
    // Without a selection the result is an empty object, not null; the caller owns it either way.
    if (!c.hasSelection())
        return data;
    QTextDocument part;
    QTextCursor(&part).insertFragment(c.selection());
    // The pictures' data goes with them.
    for (QTextBlock b = part.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat()) {
                // The inserted fragment brings only the picture's name. Both resources, the image
                // and the data under PictureDataUrl(), belong to the source document and have to
                // be handed to the temporary one before it is saved.
                const QUrl name(f.toImageFormat().name());
                part.addResource(QTextDocument::ImageResource, name,
                                 document()->resource(QTextDocument::ImageResource, name));
                const QUrl dataUrl = PictureDataUrl(name.toString());
                part.addResource(QTextDocument::UserResource, dataUrl,
                                 document()->resource(QTextDocument::UserResource, dataUrl));
            }
    // Saved with this editor's sheet, since the style numbers in the temporary document refer to
    // it.
    data->setData(QString::fromLatin1(RichViewMimeType), SaveRtfDocument(part, style_).toLatin1());
    data->setText(c.selection().toPlainText());
    return data;
}

bool TRichViewEdit::offers(const QMimeData *Data) const
{
    if (!Data)
        return false;
    for (const QString &f : AcceptedDropFormats()) {
        if (f == QLatin1String("image/*") ? Data->hasImage() : Data->hasFormat(f))
            return true;
    }
    return false;
}

void TRichViewEdit::dragEnterEvent(QDragEnterEvent *Event)
{
    // A set OnOleDrop lets the drag in even where CanInsert() refuses.
    if (!CanInsert() && !OnOleDrop) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

void TRichViewEdit::dragMoveEvent(QDragMoveEvent *Event)
{
    const QTextCursor at = cursorForPosition(Event->position().toPoint());
    const bool internal = Event->source() == this || Event->source() == viewport();
    // The selection cannot be dropped into itself, but its edges are allowed: for 4..9 only 5 to 8
    // are refused.
    if (internal && PositionInSelection(at.position())) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

void TRichViewEdit::dropEvent(QDropEvent *Event)
{
    TRichDropRequest r;
    r.Data = Event->mimeData();
    r.Point = Event->position().toPoint();
    r.Position = cursorForPosition(r.Point).position();
    // Whatever is not a move, a link action included, is treated as a copy.
    r.Action = Event->dropAction() == Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction;
    r.Modifiers = Event->modifiers();
    r.Internal = Event->source() == this || Event->source() == viewport();
    const Qt::DropAction effect = OleDrop(r);
    // An internal move was done here (the selection deleted before the
    // insertion): the drag must not delete the source again.
    Event->setDropAction(r.Internal && effect == Qt::MoveAction ? Qt::CopyAction : effect);
    if (effect == Qt::IgnoreAction)
        Event->ignore();
    else
        Event->accept();
}

void TRichViewEdit::mousePressEvent(QMouseEvent *Event)
{
    // Another button clears the flag, so its release is not taken for a link click.
    pressed_ = Event->button() == Qt::LeftButton;
    pressPos_ = Event->position().toPoint();
    QTextEdit::mousePressEvent(Event);
}

void TRichViewEdit::mouseMoveEvent(QMouseEvent *Event)
{
    const QString href = anchorAt(Event->position().toPoint());
    // The hand appears under the same condition on which mouseReleaseEvent() follows a link:
    // read-only, or Ctrl held.
    viewport()->setCursor(!href.isEmpty() && (isReadOnly() || (Event->modifiers() & Qt::ControlModifier))
                              ? Qt::PointingHandCursor
                              : (isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
    QTextEdit::mouseMoveEvent(Event);
}

void TRichViewEdit::mouseReleaseEvent(QMouseEvent *Event)
{
    QTextEdit::mouseReleaseEvent(Event);
    const QPoint p = Event->position().toPoint();
    // A press that travels as far as a drag is no click. With a drag distance of 10, a move of (3,
    // 4) counts 7 and passes, while (6, 5) counts 11 and does not.
    const bool click = pressed_ && Event->button() == Qt::LeftButton &&
                       (p - pressPos_).manhattanLength() < QApplication::startDragDistance();
    // Cleared before the early returns, so a later release without its own press cannot jump.
    pressed_ = false;
    if (!click || !OnJump)
        return;
    if (!isReadOnly() && !(Event->modifiers() & Qt::ControlModifier))
        return;
    const QString href = anchorAt(p);
    if (!href.isEmpty())
        OnJump(this, href);
}
