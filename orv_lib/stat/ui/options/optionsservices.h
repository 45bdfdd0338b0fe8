#pragma once
// What the option dialogs give the rest of the library: the designer's
// options button and the FastReport layouts of the model lists.

class IStatDesignerDialogs;

// The designer's dialogs of this library: the options, the input order and
// the view (through the view dialog registered with StatQueryViewDialog).
IStatDesignerDialogs *StatOptionsDesignerDialogs();
// Registers the designer's options dialog (unless another library's
// dialogs are in) and the FastReport layouts of the report folders;
// UnregisterStatOptionsServices takes back what it registered.
void RegisterStatOptionsServices();
void UnregisterStatOptionsServices();
