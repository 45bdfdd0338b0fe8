/*
 * Connects the built-in link types to the desktop and to the record editor, and finds the link
 * under an editor's caret. InstallBuiltInLinkHandlers stores the handlers in the link centre's
 * types, which must exist by then; jump handlers open a link's target and browse handlers replace
 * a resource. HyperLinkAtCaret goes the other way and builds a link object from the text of an
 * editor.
 */
#include "orv_lib/messaging/ui/linkhandlers.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

namespace linkhandlers_cpp {

void openWeb(THyperLink *Link)
{
    const QString target = Link->GetTarget();
    const QUrl url(target, QUrl::StrictMode);
    // Both tests are needed: a bare word parses as a valid relative URL but has no host.
    if (!url.isValid() || url.host().isEmpty())
        throw Exception(QStringLiteral("Invalid URL: ") + target);
    OpenFileViaShellExecute(url.toString());
}

void openFile(THyperLink *Link)
{
    const QString path = orvwin::LocalPath(Link->Resource);
    // The test takes the converted path, the same one that is opened below.
    if (IsProgramFile(path)) {
        OrvShowMessage(QStringLiteral("The link names a program, which is not started from a link: ") + path,
                       mtWarning);
        return;
    }
    OpenFileViaShellExecute(path);
}

void browseFile(QString &Resource, bool &Result, QObject *Editor)
{
    const QString name = QFileDialog::getOpenFileName(qobject_cast<QWidget *>(Editor), QString(), Resource);
    // A cancelled dialog returns an empty name, and Resource then keeps its old value.
    Result = !name.isEmpty();
    if (Result)
        Resource = name;
}

void browseMessage(QString &Resource, bool &Result, QObject *)
{
    // A resource that is not a number starts the lookup at id 0 instead of raising.
    const int id = StrToIntDef(Resource, 0);
    if (!ServerModule)
        throw Exception(QStringLiteral("The server module is not created"));
    // The host on the stack owns the lookup, so both go on every way out, exceptions included.
    QWidget host;
    auto *lookup = new TDBLookup(&host);
    lookup->SetAccess(ServerModule->DBAccess1);
    lookup->SetSearchTable(QStringLiteral("MSG_MESSAGES"));
    lookup->SetKeyValue(id);
    lookup->bRun->click();
    const qint64 key = lookup->GetKeyValue();
    // Result is written just for a key above 0; otherwise the caller's initial value stands.
    if (key > 0) {
        Resource = QString::number(key);
        Result = true;
    }
}

void openMessage(THyperLink *Link) { OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), StrToInt(Link->Resource)); }

} // namespace linkhandlers_cpp

bool IsProgramFile(const QString &LocalPath)
{
    const QFileInfo info(LocalPath);
    // Folders usually carry execute permission as well, so they are ruled out before the
    // permission is looked at. A path that does not exist also gives false.
    if (!info.isFile())
        return false;
    return info.isExecutable() || info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0;
}

void InstallBuiltInLinkHandlers(TLinkCenter *Center)
{
    Center->WebType->OnLinkJump = linkhandlers_cpp::openWeb;
    Center->FileType->OnLinkJump = linkhandlers_cpp::openFile;
    Center->FileType->OnResourceBrowse = linkhandlers_cpp::browseFile;
    Center->MessageType->OnLinkJump = linkhandlers_cpp::openMessage;
    Center->MessageType->OnResourceBrowse = linkhandlers_cpp::browseMessage;
}

// Searches the caret's paragraph, so a link is not followed into the next one. Both ends of a
// fragment count: one at position 10 with length 5 matches carets from 10 to 15. Where two links
// touch, the earlier one wins.
std::unique_ptr<THyperLink> HyperLinkAtCaret(QTextEdit *Editor)
{
    QTextCursor cursor = Editor->textCursor();
    const int pos = cursor.position();
    std::vector<QTextFragment> fragments;
    for (QTextBlock::iterator it = cursor.block().begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid())
            fragments.push_back(it.fragment());
    for (size_t i = 0; i < fragments.size(); ++i) {
        const QTextFragment &f = fragments[i];
        const QTextCharFormat format = f.charFormat();
        if (pos < f.position() || pos > f.position() + f.length() || !format.isAnchor() ||
            format.anchorHref().isEmpty())
            continue;
        // The whole run of the link: neighbouring fragments with the same
        // target belong to it.
        const QString href = format.anchorHref();
        // Formatting splits a link: a bold word in the middle makes three fragments with one
        // target. The run grows both ways from the fragment at the caret.
        size_t first = i, last = i;
        while (first > 0 && fragments[first - 1].charFormat().anchorHref() == href)
            --first;
        while (last + 1 < fragments.size() && fragments[last + 1].charFormat().anchorHref() == href)
            ++last;
        cursor.setPosition(fragments[first].position());
        // Keeping the anchor turns the move into a selection, from which the link's text is read
        // below.
        cursor.setPosition(fragments[last].position() + fragments[last].length(), QTextCursor::KeepAnchor);
        Editor->setTextCursor(cursor);
        Editor->viewport()->update();
        return std::make_unique<THyperLink>(Editor, href, cursor.selectedText(), format.toolTip());
    }
    return nullptr;
}
