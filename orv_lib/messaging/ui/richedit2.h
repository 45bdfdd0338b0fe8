#pragma once
// The rich-text editors of the system and what they share.
//
// TRichEdit2 is the free-standing editor and viewer (message view, memo and
// description windows); TDBRichEdit2 (dbrichedit2.h) the data-aware one.
// Both are TRichViewEdit controls with a style sheet of their own, whose
// links keep their typed target (prefix "://" resource) as the fragment's
// anchor, unchanged through RTF reading and writing; a click on a link
// activates it through the link centre; RTF read adds the styles it needs
// to the sheet.
//
// TRichEdit2Helper carries the behaviour both editors share: link
// insertion, the drop policy and the load notification to the process-wide
// TRichEdit2Conductor.  It reaches the editor's protected operations
// through IRichEdit2Protected.
//
// The drop policy, on Qt's drag and drop:
//   1. a drop onto the dragged selection, or where nothing can be inserted,
//      does nothing;
//   2. a drag out of the same editor is read from the editors' own format
//      only (RichViewMimeType) when it offers it; a move deletes the dragged
//      selection first, and the deletion and insertion are one undo step;
//   3. the editor's OnOleDrop is asked first;
//   4. otherwise the first format that the data offers and that inserts
//      wins: the editors' own RTF, RTF ("text/rtf", "application/rtf"), a
//      web address (an http or https URL of "text/uri-list", or
//      "text/x-moz-url"), text ("text/plain"; not when the data carries file
//      URLs, as a file drop carries no text), a picture (only with
//      CanPasteImage), dropped files (the "file:" URLs of "text/uri-list");
//   5. a web address becomes a link through the editor's OnReadHyperlink;
//      its text is the address, or, when the data offers a
//      FILEGROUPDESCRIPTOR whose first name has at least 5 characters, that
//      name without its last 4 (a web shortcut's extension);
//   6. dropped files: the action (DropAction) is asked of OnChooseDropAction,
//      else of the drop choice dialog (not when a picture is offered too:
//      the last action stands); 2 cancels; the editor's OnDropFiles may take
//      over; else each file is inserted as a link (0) or by its content (1:
//      a picture when CanPasteImage, else by the lower-case extension: ".rtf"
//      as RTF, ".rvf" as RTF when it is RTF, ".txt" as text, others skipped);
//      an error with one file skips it.  The drop succeeds when a file was
//      inserted.
//
// Main thread only.

#include "orv_lib/platform/rtf/ui/richviewedit.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class TLetterFieldWorker;
class TRichEdit2Helper;

// What the helper needs of an editor beyond its public face.
class IRichEdit2Protected
{
public:
    virtual ~IRichEdit2Protected() = default;
    // Inserts Unicode text at the caret.
    virtual void InsertTextW(const QString &Text) = 0;
    // The format an internal drag is read from.
    virtual QString AcceptableDropFormat() const = 0;
    // The MIME types drops may be read from.
    virtual QStringList DragDropFormats() const = 0;
    // The editor's own drop target object (none on this platform).
    virtual QObject *DropTarget() const = 0;
};

using TChooseDropActionEvent = std::function<void(const QStringList &Files, quint8 &Action, bool &Handled)>;
using TInsertFileLinkEvent = std::function<void(QString &FileName, QString &Caption, bool &Handled)>;

class TRichEdit2Helper
{
public:
    // Exception "ARVEdit must be RichEdit2 or DBRichEdit2
    // (IRichEdit2Protected)" for an editor without the interface.
    explicit TRichEdit2Helper(QWidget *Editor);

    TChooseDropActionEvent OnChooseDropAction;
    TRichViewEdit *Editor() const { return view_; }
    TInsertFileLinkEvent OnInsertFileLink;
    // 0 link, 1 content, 2 cancel; kept between drops.
    quint8 DropAction = 0;

    // Inserts a link at the caret in the link style, then a space in the
    // style that was current; an empty text shows the resource.
    void InsertLink(const QString &Prefix, const QString &Resource, const QString &Text, const QString &Hint);
    // The drop policy (above); the effect the drag gets.
    Qt::DropAction Drop(const TRichDropRequest &Request);
    // After content was loaded: Conductor()->OnEditorLoaded.
    void ContentLoaded();

private:
    bool insertFormat(const QString &Format, const TRichDropRequest &Request, QTextCursor &At);
    bool insertWebAddress(const QMimeData *Data, QTextCursor &At);
    bool insertFiles(const QMimeData *Data, QTextCursor &At);
    bool insertFileContent(const QString &Path, QTextCursor &At);
    bool offered(const QString &Format, const QMimeData *Data) const;

    TRichViewEdit *view_ = nullptr;
    IRichEdit2Protected *protected_ = nullptr;
};

// The process-wide hook of the editors (a host program's).
class TRichEdit2Conductor : public TComponent
{
    Q_OBJECT
public:
    explicit TRichEdit2Conductor(QObject *Owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TRichEdit2Conductor"); }
    std::function<void(TRichEdit2Helper *Helper)> OnEditorLoaded;
};

// The conductor, made on first use (owned by the application object when
// there is one).
TRichEdit2Conductor *Conductor();
void FreeConductor();

class TRichEdit2 : public TRichViewEdit, public IRichEdit2Protected
{
    Q_OBJECT
public:
    explicit TRichEdit2(QWidget *Owner = nullptr);
    ~TRichEdit2() override;

    // Handed to letter-field workers; 0 unless a host sets it.
    int LetterContext = 0;
    // 0 template mode, 1 letter mode.
    quint8 LetterMode = 0;

    // Letter fields (letterfields.h): a field is a fragment whose
    // rvpFieldTag property holds its tag, shown rendered in a protected
    // text style; saved as its tag.  Content that enters the document (read,
    // inserted as RTF or text, dropped) is scanned: a fragment whose text is
    // a field tag becomes a field, and every field is rendered and
    // protected.
    bool IsFieldAtCaret() const;
    // Re-edits the field at the caret through its worker; a cancelled edit
    // or a field without a registered worker changes nothing.
    void EditFieldAtCaret();
    // The field's display text (LetterMode 0) or value (1); Exception
    // "Unsupported letter mode!" otherwise.
    QString RenderField(const QString &Tag) const;
    // A field of the worker at the caret, then a space in the unprotected
    // style, which stays current.
    void InsertField(TLetterFieldWorker *Worker, const TStrings &Data);
    int ProtectedTextStyle(int StyleNo);
    int UnprotectedTextStyle(int StyleNo);
    void ItemsInserted(int From, int To) override;
    // Protected fields: nothing enters inside one, and a deletion takes
    // whole fields or none; a key that would split, change or join one
    // selects the field(s) it touches instead, so that a second key
    // deletes them as a unit.
    bool CanInsertAt(int Position) const override;
    bool CanDeleteRange(int From, int To) const override;
    TRichEdit2Helper *Helper() const { return helper_.get(); }
    // After content was loaded (the helper's load notification).
    std::function<void(QObject *Sender)> OnContentLoaded;

    void InsertTextW(const QString &Text) override;
    QString AcceptableDropFormat() const override { return InternalDropFormat(); }
    QStringList DragDropFormats() const override { return AcceptedDropFormats(); }
    QObject *DropTarget() const override { return nullptr; }

    Qt::DropAction OleDrop(const TRichDropRequest &Request) override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void insertFromMimeData(const QMimeData *Source) override;

private:
    // The range widened to whole protected fragments.
    void protectedExtent(int &From, int &To) const;
    bool isProtected(const QTextCharFormat &Format) const;
    // The character format of the current style without protection.
    QTextCharFormat unprotectedFormat(const QTextCursor &At);
    // The field fragment at (after, else before) the position.
    bool fieldAt(int Position, int &Start, int &Length, QString &Tag) const;
    std::unique_ptr<TRichEdit2Helper> helper_;
};

// Loads a message body (RTF) into a viewer: drawing off, cleared, loaded,
// OnContentLoaded, drawing on again in every case.  Exception "Cannot load
// a message body to the rich viewer" when the body is not readable RTF (the
// viewer left cleared).
void LoadMessageBody(TRichEdit2 *Viewer, const QString &Body);

// The plain text of an editor's document: its texts in order, CR LF before
// every paragraph but the first.
QString GetRichViewPlainText(const QTextEdit *Editor);

// A link fragment's character format: the text style with its number, the
// target as its anchor and the hint as its tool tip.
QTextCharFormat LinkCharFormat(const TRVStyle &Sheet, int StyleNo, const QString &Target, const QString &Hint);

// Activates a link through the link centre; its errors are shown to the
// user.
void JumpThroughLinkCenter(QObject *Editor, const QString &Target);
