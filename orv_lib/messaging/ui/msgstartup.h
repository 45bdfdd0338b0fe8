#pragma once
// The start-up of the messaging and rich-text library: the layout of the
// style configuration and of the messaging's settings (InitStylesConfig
// and InitMsgConfig, added to CommonConfigInitializes, so call it before
// the rights schema is registered), the forward chooser, the hyperlink
// dialog's form class, and the browse and activation handlers of the
// built-in link types (given to the link centre when it is made, and to
// one that exists already), the message builder's factory for the report
// output windows and its way to the message editor, the message list
// (its form classes and the interface's list bridges), and the rich text
// offered to the list and editor forms (richtexthooks.h).  Host programs
// call it beside InitRgenLibWindows; FinalizeMessagingWindows takes it
// back, ends the messaging (MsgDone) and frees the link and style centres.
void InitMessagingWindows();
void FinalizeMessagingWindows();
