#pragma once
// A default host set-up of the messaging, for a program that wants the
// messaging with the users of the kernel's user table as the only
// recipients: one personal inbox folder "Inbox", the current user as the
// recipient id, the poll timer from TimerEnabled and RereadInterval, the
// tray indicator only when ShowMsgSmallIcon (made by the indicator factory
// the messaging windows register; none: no indicator), the default
// provider and the description and membership queries.  No program of the
// system calls it: the messaging stays dormant there.

#include <functional>

class TDBAccess;
class TMsgTrayIndicator;

void MsgInitDefault(TDBAccess *Access);

using TMsgTrayIndicatorFactory = std::function<TMsgTrayIndicator *()>;
void SetMsgTrayIndicatorFactory(const TMsgTrayIndicatorFactory &Factory);
