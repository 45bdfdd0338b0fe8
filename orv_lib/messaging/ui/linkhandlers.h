#pragma once
// What the built-in link types do with windows and the desktop:
//   - web: the whole target opens as a URL with the desktop's handler (a
//     target that is no valid URL with a host raises "Invalid URL: ");
//   - file: browsing through the open-file dialog; activation opens the
//     document or folder the resource names (a Windows path, made local)
//     with the desktop's handler.  A program (a file with execute
//     permission, or a desktop entry) is never started from a link: a
//     warning names the file instead;
//   - message: browsing through a lookup over MSG_MESSAGES on the server
//     module's access; activation opens the record editor of MSG_MESSAGES
//     on the id (a resource that is not a number raises the conversion
//     error).

#include "orv_lib/messaging/links/hyperlinks.h"

class QTextEdit;

void InstallBuiltInLinkHandlers(TLinkCenter *Center);

// Whether a local path names a program that a file link must not start.
bool IsProgramFile(const QString &LocalPath);

// The link whose text is at the editor's caret: the run of that link is
// selected and its target (the anchor), text and hint (the tool tip) read;
// the target's errors raise.  nullptr when the caret is on no link.
std::unique_ptr<THyperLink> HyperLinkAtCaret(QTextEdit *Editor);
