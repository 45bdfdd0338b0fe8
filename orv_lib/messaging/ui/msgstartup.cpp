/*
 * Hands the messaging library's factories, callbacks and form classes to setters and hook slots,
 * so that calls made through those slots reach the editors, viewers and link handlers of this
 * library. The finalizer empties slots and uninstalls forms first, and ends the messaging after
 * that. The link and style centres are freed last, when the hooks set here have been withdrawn.
 */
#include "orv_lib/messaging/ui/msgstartup.h"

#include "orv_lib/messaging/builder/messagebuilder.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/extramessage.h"
#include "orv_lib/messaging/ui/hyperlinkedit.h"
#include "orv_lib/messaging/ui/linkhandlers.h"
#include "orv_lib/messaging/ui/mostnewwindow.h"
#include "orv_lib/messaging/ui/msgcomposeopen.h"
#include "orv_lib/messaging/ui/msgeditform.h"
#include "orv_lib/messaging/ui/msgforward.h"
#include "orv_lib/messaging/ui/msglistform.h"
#include "orv_lib/messaging/ui/msgmoderation.h"
#include "orv_lib/messaging/ui/msgnotify.h"
#include "orv_lib/messaging/ui/richtexthooks.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/grid/gridmemo.h"
#include "orv_lib/proto/ui/panels/datacontrols.h"

void InitMessagingWindows()
{
    RegisterStylesConfig();
    RegisterMsgConfig();
    SetMsgForwardChooser(ChooseForwardRecipients);
    RegisterFormClass<THyperLinkEditForm>();
    RegisterFormClass<TMostNewWindow>();
    RegisterFormClass<TMsgModerationSeparatelyForm>();
    RegisterFormClass<TfrmExtraMessage>();
    SetLinkCenterSetup(InstallBuiltInLinkHandlers);
    if (LinkCenterExists())
        InstallBuiltInLinkHandlers(LinkCenter());
    SetMsgComposeEditorOpener(OpenMsgComposeEditor);
    SetMsgBuilderFactory(NewMsgBuilder);
    SetFmtMemoEditorFactory(MakeFmtMemoEditor);
    MemoRichViewerFactory() = MakeMemoRichViewer;
    // The accessor gives access to one shared slot, so this assignment replaces whatever hooks
    // were there before; the finalizer puts a default-constructed set back.
    EditorRichTextHooks() = RichTextEditorHooks();
    InstallMsgPollWindows();
    InstallMsgListForm();
    InstallMsgEditForm();
}

void FinalizeMessagingWindows()
{
    // Cleared first, so that a link centre made during the remaining steps does not get the
    // built-in handlers installed again.
    SetLinkCenterSetup(nullptr);
    SetFmtMemoEditorFactory(nullptr);
    MemoRichViewerFactory() = nullptr;
    EditorRichTextHooks() = TEditorRichTextHooks();
    SetMsgForwardChooser(nullptr);
    FreeMostNewWindow();
    SetMsgPollWindows({});
    UninstallMsgListForm();
    UninstallMsgEditForm();
    SetMsgTrayIndicatorFactory(nullptr);
    SetMsgBuilderFactory(nullptr);
    SetMsgComposeEditorOpener(nullptr);
    // Comes after the factories and forms have been withdrawn, so they are no longer registered
    // while the messaging shuts down.
    MsgDone();
    FreeLinkCenter();
    FreeStylesCenter();
}
