#pragma once
// The message builder's way to the message editor: the record editor of
// MSG_MESSAGES opened for a new record, not shown yet (the messaging's
// start-up registers it with the builder).

class IMsgComposeEditor;

// Raises the editor registry's error while no editor of MSG_MESSAGES is
// registered, and an error naming the table when the registered editor
// cannot compose a message.
IMsgComposeEditor *OpenMsgComposeEditor();
