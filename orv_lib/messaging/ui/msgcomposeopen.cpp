/*
 * Opens the record editor of MSG_MESSAGES on a new record and hands it out as a compose editor,
 * turning a closed form and a form of the wrong kind into exceptions.
 */
#include "orv_lib/messaging/ui/msgcomposeopen.h"

#include "orv_lib/messaging/builder/messagebuilder.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"

IMsgComposeEditor *OpenMsgComposeEditor()
{
    TDBEditForm *form = OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), 0, false, nullptr, nullptr, true);
    if (!form)
        throw Exception(QStringLiteral("Cannot open record: the editor of table 'MSG_MESSAGES' was closed."));
    auto *editor = dynamic_cast<IMsgComposeEditor *>(form);
    if (!editor) {
        // The caller never gets this pointer, so the form is freed before the throw.
        delete form;
        throw Exception(QStringLiteral("The editor of table 'MSG_MESSAGES' cannot compose a message."));
    }
    return editor;
}
