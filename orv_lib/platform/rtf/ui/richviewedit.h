#pragma once
// The rich-text editor control that the system's editors build on: a
// QTextEdit over a document whose fragments carry the numbers of the
// editor's own style sheet (TRVStyle, owned), with
//   - RTF in and out through the project's reader and writer (links keep
//     their target as the fragment's anchor, the "tag" of the link);
//   - link activation: a click on a link fragment of a read-only editor, or
//     a click with Ctrl held in an editable one, calls OnJump with the
//     anchor (a click that selected text jumps nowhere);
//   - hints: a fragment's tool tip shows as the item's hint;
//   - drag and drop: a drag out of the editor carries the selection as RTF
//     under RichViewMimeType (and as plain text), so that tags and styles
//     survive a drag between editors; a drop is handed to OleDrop, which a
//     derived editor replaces.  The drop's own undo and the source's
//     deletion are the editor's business: an internal move reports a copy
//     to the drag, so the drag's source deletes nothing again;
//   - updates: BeginUpdate / EndUpdate nest and switch drawing off and on;
//   - the caret: OnCaretMove after every caret move, OnCurTextStyleChanged
//     and OnCurParaStyleChanged when the style number at the caret changed;
//     style conversions of the selection through OnStyleConversion and
//     OnParaStyleConversion; PopupMenu, when set, as the context menu.
//
// Main thread only.

#include "orv_lib/platform/rtf/ui/rvstyle.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QTextEdit>

#include <functional>

class QMenu;
class QMimeData;

// The MIME type under which the editors exchange RTF of their own writer.
inline constexpr const char *RichViewMimeType = "application/x-orv-richtext";
// The web-shortcut descriptor that a Windows drag offers beside an address
// (Qt's name for it on Windows, and the plain name for other sources).
inline constexpr const char *FileGroupDescriptorMime = "FileGroupDescriptor";
inline constexpr const char *FileGroupDescriptorWinMime = "application/x-qt-windows-mime;value=\"FileGroupDescriptor\"";

// The first file name of a FILEGROUPDESCRIPTOR block (the ANSI form: a
// 32-bit count, then descriptors whose name of up to 260 bytes starts 72
// bytes in), decoded as Windows-1251; empty when the block has no entry.
QString FileGroupDescriptorFirstName(const QByteArray &Block);

// What a drop asks for: the data, the place (a document position), the
// effect asked, the modifiers held and whether the drag started in the
// same editor.
struct TRichDropRequest {
    const QMimeData *Data = nullptr;
    int Position = 0;
    QPoint Point; // in the editor's coordinates
    Qt::DropAction Action = Qt::CopyAction;
    Qt::KeyboardModifiers Modifiers;
    bool Internal = false;
};

class TRichViewEdit : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(bool CanPasteImage MEMBER CanPasteImage)
public:
    explicit TRichViewEdit(QWidget *Parent = nullptr);
    ~TRichViewEdit() override;

    TRVStyle &Style() { return style_; }
    const TRVStyle &Style() const { return style_; }

    // Pictures may be dropped and pasted.
    bool CanPasteImage = false;

    // Link activation: the editor and the link's anchor.
    std::function<void(QObject *Sender, const QString &Tag)> OnJump;
    // A dropped web address becoming a link: the target, the style number
    // to use (the current one on entry), the name shown and the tag.
    std::function<void(const QString &Target, int &StyleNo, QString &Name, QString &Tag)> OnReadHyperlink;
    // Asked before a drop is handled: clearing DoDefault makes Effect the
    // drop's result.
    std::function<void(QWidget *Sender, const TRichDropRequest &Request, Qt::DropAction &Effect, bool &DoDefault)>
        OnOleDrop;
    // Asked before dropped files are inserted: clearing DoDefault makes the
    // drop succeed exactly when FileAction was set (not 0).
    std::function<void(QWidget *Sender, const QStringList &Files, int &FileAction, bool &DoDefault)> OnDropFiles;

    // Replaces the content with an RTF text (ERtfError when it is not
    // readable, the document left empty).
    void LoadRtf(const QString &Rtf);
    QString SaveRtf() const;
    // Inserts RTF at the cursor (styles added to the sheet as needed).
    void InsertRtfAt(QTextCursor &Cursor, const QString &Rtf);
    // Inserts text at the cursor in its character format.
    void InsertTextAt(QTextCursor &Cursor, const QString &Text);
    // After content entered the document between the two positions (read,
    // inserted as RTF or text); a derived editor adjusts the new items.
    virtual void ItemsInserted(int From, int To)
    {
        (void)From;
        (void)To;
    }
    // A picture inserted at the cursor (a copy of the image).
    void InsertPictureAt(QTextCursor &Cursor, const QImage &Image);

    // The MIME types a drop may be read from, in no order.
    virtual QStringList AcceptedDropFormats() const;
    // The format an internal drag is read from when it offers it.
    virtual QString InternalDropFormat() const { return QString::fromLatin1(RichViewMimeType); }

    void BeginUpdate();
    void EndUpdate();
    int UpdateLevel() const { return updateLevel_; }

    // The caret's notifications (Sender: the editor).
    using TCaretEvent = std::function<void(QObject *Sender)>;
    TCaretEvent OnCaretMove, OnCurTextStyleChanged, OnCurParaStyleChanged;
    // The style a conversion makes of StyleNo for UserData (NewStyleNo is
    // StyleNo on entry).
    using TStyleConversionEvent = std::function<void(QObject *Sender, int StyleNo, int UserData, int &NewStyleNo)>;
    TStyleConversionEvent OnStyleConversion, OnParaStyleConversion;
    // The context menu (not owned); none: the text editor's own.
    QPointer<QMenu> PopupMenu;

    // The text style that typing goes on with, and the caret's paragraph
    // style.  Setting the text style changes no text.
    int CurTextStyleNo() const;
    void SetCurTextStyleNo(int StyleNo);
    int CurParaStyleNo() const;
    // Converts the text styles of the selection's fragments, without a
    // selection the current text style, through OnStyleConversion (one
    // undo step).  A link keeps its target only in a hyperlink style.
    void ApplyStyleConversion(int UserData);
    // The same with a conversion of style numbers of the caller's.
    void ConvertTextStyles(const std::function<int(int StyleNo)> &Convert);
    // Converts the paragraph styles of the selected paragraphs (the caret's
    // without a selection) through OnParaStyleConversion.
    void ApplyParaStyleConversion(int UserData);

    // What a drag of the selection carries.
    QMimeData *SelectionMimeData() const { return createMimeDataFromSelection(); }
    // Whether the position lies strictly inside the current selection.
    bool PositionInSelection(int Position) const;
    // Before content is dropped or inserted (a data-aware editor puts its
    // record into edit here); false: nothing can be inserted.
    virtual bool PrepareInsert() { return !isReadOnly(); }
    // Whether content may enter at the position (not inside a protected
    // item), and whether the range may be deleted (it splits none).
    virtual bool CanInsertAt(int Position) const
    {
        (void)Position;
        return true;
    }
    virtual bool CanDeleteRange(int From, int To) const
    {
        (void)From;
        (void)To;
        return true;
    }
    // Whether a drag may be dropped here (PrepareInsert may still refuse).
    virtual bool CanInsert() const { return !isReadOnly(); }
    // Handles a drop as the editor's policy says; the effect that the drag
    // gets.  The default inserts as QTextEdit does.
    virtual Qt::DropAction OleDrop(const TRichDropRequest &Request);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    bool offers(const QMimeData *Data) const;
    void caretChanged(bool Moved);
    int lastTextStyle_ = -1;
    int lastParaStyle_ = -1;
    TRVStyle style_;
    int updateLevel_ = 0;
    QPoint pressPos_;
    bool pressed_ = false;
};
