#pragma once
// The messaging's settings: the user node "Messaging" (polling, the three
// announcements, the life of a new message, the reply box, the tray image)
// and the common node "Messaging" (quote style, attachment folder, colour
// of rows waiting for moderation), captions from the texts module.

#include <QtCore/QString>

class TCfgNode;
class TObject;

// The handler of CommonConfigInitializes that lays the settings out and
// remembers the user node.
void InitMsgConfig(TObject *Sender);
// Adds InitMsgConfig to CommonConfigInitializes (once).
void RegisterMsgConfig();

// The user and common nodes "Messaging".
TCfgNode *MsgUserConfig();
TCfgNode *MsgCommonConfig();

// The poll interval in milliseconds: RereadInterval is kept in minutes
// (the interval editor shows seconds on request, storing minutes); an
// unreadable or non-positive value gives the default 2 minutes.
int MsgRereadIntervalMs();
// The common TempDir (a Windows path; empty: no attachments).
QString MsgTempDir();
