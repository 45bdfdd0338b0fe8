#include "orv_lib/messaging/ui/msgstartup.h"

#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/hyperlinkedit.h"
#include "orv_lib/messaging/ui/linkhandlers.h"

void InitMessagingWindows()
{
    RegisterStylesConfig();
    RegisterFormClass<THyperLinkEditForm>();
    SetLinkCenterSetup(InstallBuiltInLinkHandlers);
    if (LinkCenterExists())
        InstallBuiltInLinkHandlers(LinkCenter());
}

void FinalizeMessagingWindows()
{
    SetLinkCenterSetup(nullptr);
    FreeLinkCenter();
    FreeStylesCenter();
}
