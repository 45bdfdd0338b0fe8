/*
 * Inserts dropped data and links into the rich-text editors and loads message bodies into a
 * viewer. A drop enters at TRichEdit2::OleDrop and goes to the helper's Drop, which checks the
 * place, removes text that is being moved and tries one format after another until something is
 * inserted. The insert methods share one cursor, passed by reference, so that successive pieces
 * follow each other. Clicked links go to the link centre, and loaded content is reported to a
 * single conductor object if one exists.
 */
#include "orv_lib/messaging/ui/richedit2.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/simplechoice.h"
#include "orv_lib/messaging/ui/styleeditor.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace richedit2_cpp {

const QString rtfText = QStringLiteral("text/rtf");
const QString rtfApp = QStringLiteral("application/rtf");
const QString uriList = QStringLiteral("text/uri-list");
const QString mozUrl = QStringLiteral("text/x-moz-url");
const QString plainText = QStringLiteral("text/plain");
// A marker in the format list, not a type looked up in the data: offered answers it with hasImage.
const QString images = QStringLiteral("image/*");

bool isWebUrl(const QUrl &u)
{
    const QString s = u.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https");
}

QStringList localFiles(const QMimeData *Data)
{
    QStringList files;
    if (!Data->hasFormat(uriList))
        return files;
    for (const QUrl &u : Data->urls())
        if (u.isLocalFile())
            files << u.toLocalFile();
    return files;
}

// The address of a web drop: the first http(s) URL of the URI list, else
// the first line of a Mozilla URL (UTF-16: the address, a line feed, the
// title).
QString webAddress(const QMimeData *Data)
{
    if (Data->hasFormat(uriList))
        for (const QUrl &u : Data->urls())
            if (isWebUrl(u))
                return u.toString();
    if (Data->hasFormat(mozUrl)) {
        const QByteArray raw = Data->data(mozUrl);
        // The size is in bytes and fromUtf16 wants 16-bit units, so 40 bytes are 20 units; an odd
        // last byte is left out.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
        s = s.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (isWebUrl(QUrl(s)))
            return s;
    }
    return QString();
}

// A text file: UTF-8 when it is valid UTF-8, else Windows-1251.
QString decodeTextFile(const QByteArray &Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion takes place when the result becomes a QString, so hasError has to be asked
    // after this line. The bytes CF F0 are invalid as UTF-8 and are therefore read as
    // Windows-1251, giving "Пр".
    const QString s = utf8(Bytes);
    return utf8.hasError() ? Cp1251::decode(Bytes) : s;
}

QByteArray readFile(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file ") + Path);
    return f.readAll();
}

// Becomes null by itself when the conductor is deleted, whether by FreeConductor or by its owner,
// so Conductor can make a new one and a repeated FreeConductor deletes a null pointer, which does
// nothing.
QPointer<TRichEdit2Conductor> conductor;

} // namespace richedit2_cpp

// ------------------------------------------------------------------ helper

TRichEdit2Helper::TRichEdit2Helper(QWidget *Editor)
{
    protected_ = dynamic_cast<IRichEdit2Protected *>(Editor);
    view_ = qobject_cast<TRichViewEdit *>(Editor);
    // Both views of the same widget are required here, so the other methods use the two pointers
    // without testing them.
    if (!protected_ || !view_)
        throw Exception(QStringLiteral("ARVEdit must be RichEdit2 or DBRichEdit2 (IRichEdit2Protected)"));
}

// Takes the look from the given text style of the sheet and adds the anchor on top; an empty hint
// leaves the tooltip unset.
QTextCharFormat LinkCharFormat(const TRVStyle &Sheet, int StyleNo, const QString &Target, const QString &Hint)
{
    QTextCharFormat f = Sheet.TextStyle(StyleNo).CharFormat(StyleNo);
    f.setAnchor(true);
    f.setAnchorHref(Target);
    if (!Hint.isEmpty())
        f.setToolTip(Hint);
    return f;
}

void TRichEdit2Helper::InsertLink(const QString &Prefix, const QString &Resource, const QString &Text,
                                  const QString &Hint)
{
    if (!view_->PrepareInsert())
        return;
    TRVStyle &sheet = view_->Style();
    QTextCursor c = view_->textCursor();
    // Read before ApplyStyle switches the editor to the link style, so that the text after the
    // link can go back to it.
    const int remembered = CurrentTextStyleNo(c);
    const QString text = Text.isEmpty() ? Resource : Text;
    const int linkStyle = ApplyStyle(view_, sheet, StylesCenter()->GetLinkStyleName());
    c.beginEditBlock();
    c.insertText(text, LinkCharFormat(sheet, linkStyle, Prefix + QStringLiteral("://") + Resource, Hint));
    const QTextCharFormat back = sheet.TextStyle(remembered).CharFormat(remembered);
    c.clearSelection();
    // The space in the earlier style ends the anchor. Together with setCurrentCharFormat below it
    // keeps text typed next from becoming part of the link.
    c.insertText(QStringLiteral(" "), back);
    c.endEditBlock();
    view_->setTextCursor(c);
    view_->setCurrentCharFormat(back);
}

void TRichEdit2Helper::ContentLoaded()
{
    // Asks for the existing conductor and does not create one, so without a conductor the event is
    // dropped.
    if (TRichEdit2Conductor *c = richedit2_cpp::conductor.data(); c && c->OnEditorLoaded)
        c->OnEditorLoaded(this);
}

// A format counts when the editor lists it among its drop formats and the data really holds it.
bool TRichEdit2Helper::offered(const QString &Format, const QMimeData *Data) const
{
    if (!protected_->DragDropFormats().contains(Format))
        return false;
    if (Format == richedit2_cpp::images)
        return Data->hasImage();
    // Dropped files often come with their paths as plain text. Refusing the text in that case lets
    // the drop go on to insertFiles.
    if (Format == richedit2_cpp::plainText)
        return Data->hasFormat(Format) && richedit2_cpp::localFiles(Data).isEmpty();
    return Data->hasFormat(Format);
}

// Inserts the data in one format at the cursor. False means that this format gave nothing, and
// Drop then goes on to the next one.
bool TRichEdit2Helper::insertFormat(const QString &Format, const TRichDropRequest &Request, QTextCursor &At)
{
    using namespace richedit2_cpp;
    const QMimeData *data = Request.Data;
    if (Format == uriList || Format == mozUrl) {
        // A URI list may carry files instead: those come last.
        return offered(Format, data) && insertWebAddress(data, At);
    }
    if (!offered(Format, data))
        return false;
    if (Format == plainText) {
        view_->InsertTextAt(At, data->text());
        return true;
    }
    if (Format == images) {
        if (!view_->CanPasteImage)
            return false;
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return false;
        view_->InsertPictureAt(At, image);
        return true;
    }
    // RTF: the editors' own or another program's.
    try {
        // Latin-1 maps each byte to the character with the same code, so the RTF reaches the
        // parser unchanged.
        view_->InsertRtfAt(At, QString::fromLatin1(data->data(Format)));
        return true;
    } catch (const ERtfError &) {
        return false;
    }
}

bool TRichEdit2Helper::insertWebAddress(const QMimeData *Data, QTextCursor &At)
{
    const QString address = richedit2_cpp::webAddress(Data);
    if (address.isEmpty())
        return false;
    QString text = address;
    for (const char *f : {FileGroupDescriptorMime, FileGroupDescriptorWinMime})
        if (Data->hasFormat(QLatin1String(f))) {
            const QString name = FileGroupDescriptorFirstName(Data->data(QLatin1String(f)));
            // Drops a four-character extension: "News.url" becomes "News". Requiring at least five
            // characters keeps the text from becoming empty, and a shorter name leaves the address
            // as the text.
            if (name.size() >= 5)
                text = name.chopped(4);
            break;
        }
    // Without a handler the address goes in as ordinary text and a title found above is not used.
    if (!view_->OnReadHyperlink) {
        At.insertText(address);
        return true;
    }
    int style = CurrentTextStyleNo(At);
    QString tag;
    // The handler may change style, text and tag. An empty tag gives plain styled text, any other
    // becomes the link target; the handler set by TRichEdit2 uses the address itself.
    view_->OnReadHyperlink(address, style, text, tag);
    const TRVStyle &sheet = view_->Style();
    if (tag.isEmpty())
        At.insertText(text, sheet.TextStyle(style).CharFormat(style));
    else
        At.insertText(text, LinkCharFormat(sheet, style, tag, QString()));
    return true;
}

bool TRichEdit2Helper::insertFileContent(const QString &Path, QTextCursor &At)
{
    if (view_->CanPasteImage) {
        // Tried before the extension is looked at, so a picture that Qt can read is inserted as a
        // picture whatever its file name says.
        const QImage image(Path);
        if (!image.isNull()) {
            view_->InsertPictureAt(At, image);
            return true;
        }
    }
    const QString ext = QFileInfo(Path).suffix().toLower();
    if (ext == QLatin1String("rtf")) {
        view_->InsertRtfAt(At, QString::fromLatin1(richedit2_cpp::readFile(Path)));
        return true;
    }
    if (ext == QLatin1String("rvf")) {
        // Only the RTF form of the pack's own files can be read here.
        const QString text = QString::fromLatin1(richedit2_cpp::readFile(Path));
        if (!IsRtfText(text))
            return false;
        view_->InsertRtfAt(At, text);
        return true;
    }
    if (ext == QLatin1String("txt")) {
        view_->InsertTextAt(At, richedit2_cpp::decodeTextFile(richedit2_cpp::readFile(Path)));
        return true;
    }
    return false;
}

// Inserts dropped local files as links or as their contents, according to DropAction: 0 for a
// link, 1 for the content, 2 to cancel. Returns true as soon as one of the files went in.
bool TRichEdit2Helper::insertFiles(const QMimeData *Data, QTextCursor &At)
{
    if (!protected_->DragDropFormats().contains(richedit2_cpp::uriList))
        return false;
    const QStringList files = richedit2_cpp::localFiles(Data);
    if (files.isEmpty())
        return false;
    // When the data also holds an image nobody is asked, and the DropAction from before applies.
    if (!Data->hasImage()) {
        quint8 action = DropAction;
        bool handled = false;
        if (OnChooseDropAction)
            OnChooseDropAction(files, action, handled);
        if (!handled) {
            TStringList names;
            for (const QString &f : files)
                names.Add(f);
            // The numbers belong to the three choices in order and are the values tested below.
            action = quint8(TSimpleChoiceForm::Execute(
                names.DelimitedText(),
                {QStringLiteral("InsertLink"), QStringLiteral("InsertContent"), QStringLiteral("Cancel")}, {0, 1, 2}));
        }
        DropAction = action;
    }
    if (DropAction == 2)
        return false;
    if (view_->OnDropFiles) {
        int fileAction = 0;
        bool doDefault = true;
        view_->OnDropFiles(view_, files, fileAction, doDefault);
        // A handler that clears doDefault has taken over the files, and its non-zero action counts
        // as an insertion.
        if (!doDefault)
            return fileAction != 0;
    }
    bool inserted = false;
    for (const QString &path : files) {
        try {
            if (DropAction == 0) {
                QString file = path;
                QString caption = QFileInfo(path).fileName();
                bool handled = false;
                if (OnInsertFileLink)
                    OnInsertFileLink(file, caption, handled);
                if (!handled) {
                    // InsertLink works at the editor's own cursor, so the drop cursor is put there
                    // first and read back afterwards; that way the next file follows this link.
                    view_->setTextCursor(At);
                    InsertLink(QStringLiteral("file"), file, caption, file);
                    At = view_->textCursor();
                }
                inserted = true;
            } else if (insertFileContent(path, At)) {
                inserted = true;
            }
        } catch (const std::exception &) {
            // One file that cannot be read does not stop the others.
        }
    }
    return inserted;
}

Qt::DropAction TRichEdit2Helper::Drop(const TRichDropRequest &Request)
{
    using namespace richedit2_cpp;
    // Text dropped back onto its own selection would land inside the range being moved or copied,
    // so nothing is done.
    if (!Request.Data || (Request.Internal && view_->PositionInSelection(Request.Position)))
        return Qt::IgnoreAction;
    if (!view_->CanInsertAt(Request.Position) || !view_->PrepareInsert())
        return Qt::IgnoreAction;
    // Checked before anything changes: a move has to delete its source, and protected text there
    // refuses the whole drop.
    if (Request.Internal && Request.Action == Qt::MoveAction) {
        const QTextCursor sel = view_->textCursor();
        if (!view_->CanDeleteRange(sel.selectionStart(), sel.selectionEnd()))
            return Qt::IgnoreAction;
    }
    QString preferred;
    if (Request.Internal) {
        const QString f = protected_->AcceptableDropFormat();
        if (!f.isEmpty() && Request.Data->hasFormat(f))
            preferred = f;
    }
    QTextDocument *doc = view_->document();
    QTextCursor at(doc);
    // characterCount includes the final paragraph mark, so "abc" counts 4 and its last cursor
    // position is 3. The cursor is made before the deletion because Qt then shifts it: a drop at
    // 50 with 10 to 20 removed continues at 40.
    at.setPosition(std::min(Request.Position, doc->characterCount() - 1));
    view_->BeginUpdate();
    // Runs on an exception as well, so the editor is not left in its update state.
    const auto endUpdate = OnScopeExit([this] { view_->EndUpdate(); });
    // Deletion and insertion: one undo step.
    QTextCursor group(doc);
    group.beginEditBlock();
    bool moved = false;
    if (Request.Internal && Request.Action == Qt::MoveAction) {
        QTextCursor sel = view_->textCursor();
        if (sel.hasSelection()) {
            sel.removeSelectedText();
            moved = true;
        }
    }
    bool ok = false;
    bool decided = false;
    Qt::DropAction effect = Request.Action;
    if (view_->OnOleDrop) {
        bool doDefault = true;
        view_->OnOleDrop(view_, Request, effect, doDefault);
        // A handler that clears doDefault has settled the drop, and its effect is returned. The
        // insertion below is then skipped, and so is the undo of a move.
        decided = !doDefault;
    }
    if (!decided) {
        // An internal drag that carries the editor's preferred format uses that one alone, with no
        // fallback to the others.
        if (!preferred.isEmpty()) {
            ok = insertFormat(preferred, Request, at);
        } else {
            // The first format that inserts wins, so RTF comes before plain text to keep the
            // formatting. Files are tried when none of these worked.
            for (const QString &f : {QString::fromLatin1(RichViewMimeType), rtfText, rtfApp, uriList, mozUrl,
                                     plainText, images})
                if (insertFormat(f, Request, at)) {
                    ok = true;
                    break;
                }
            if (!ok)
                ok = insertFiles(Request.Data, at);
        }
        effect = ok ? Request.Action : Qt::IgnoreAction;
    }
    // Closed before the undo below, so that the deletion is a finished step that undo can take
    // back.
    group.endEditBlock();
    // A move whose data could not be inserted gives the deleted text back.
    if (moved && !decided && !ok)
        doc->undo();
    if (ok) {
        view_->setTextCursor(at);
    }
    return effect;
}

// --------------------------------------------------------------- conductor

TRichEdit2Conductor::TRichEdit2Conductor(QObject *Owner) : TComponent(Owner)
{
    setObjectName(QStringLiteral("RichEdit2Conductor"));
}

TRichEdit2Conductor *Conductor()
{
    // Made on first use and owned by the application object, which deletes it at the latest when
    // it is destroyed itself.
    if (!richedit2_cpp::conductor)
        richedit2_cpp::conductor = new TRichEdit2Conductor(QCoreApplication::instance());
    return richedit2_cpp::conductor.data();
}

void FreeConductor() { delete richedit2_cpp::conductor.data(); }

// ------------------------------------------------------------------ editor

void JumpThroughLinkCenter(QObject *Editor, const QString &Target)
{
    try {
        LinkCenter()->Jump(Editor, Target);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

TRichEdit2::TRichEdit2(QWidget *Owner) : TRichViewEdit(Owner)
{
    setObjectName(QStringLiteral("RichEdit2"));
    OnJump = JumpThroughLinkCenter;
    OnReadHyperlink = [](const QString &Target, int &, QString &, QString &Tag) { Tag = Target; };
    // The helper casts the widget to the types it needs. That works in the constructor's body,
    // where the base classes are complete and the object already counts as a TRichEdit2.
    helper_ = std::make_unique<TRichEdit2Helper>(this);
    OnContentLoaded = [this](QObject *) { helper_->ContentLoaded(); };
}

TRichEdit2::~TRichEdit2() = default;

void TRichEdit2::InsertTextW(const QString &Text) { textCursor().insertText(Text); }

Qt::DropAction TRichEdit2::OleDrop(const TRichDropRequest &Request) { return helper_->Drop(Request); }

// Replaces the viewer's content with an RTF body. On a parse error the viewer is cleared again, so
// no partly loaded text remains, and the error goes on as a general Exception; the message view
// answers it by showing the body as plain text.
void LoadMessageBody(TRichEdit2 *Viewer, const QString &Body)
{
    Viewer->BeginUpdate();
    const auto endUpdate = OnScopeExit([Viewer] { Viewer->EndUpdate(); });
    Viewer->clear();
    try {
        Viewer->LoadRtf(Body);
    } catch (const ERtfError &) {
        Viewer->clear();
        throw Exception(QStringLiteral("Cannot load a message body to the rich viewer"));
    }
    // Reached after a successful load only. In a TRichEdit2 the callback leads through the helper
    // to the conductor's OnEditorLoaded.
    if (Viewer->OnContentLoaded)
        Viewer->OnContentLoaded(Viewer);
}

QString GetRichViewPlainText(const QTextEdit *Editor) { return DocumentPlainText(*Editor->document()); }
