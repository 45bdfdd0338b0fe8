#pragma once
// Enabling or locking controls by kind: a lookup control is locked, a
// data-aware edit or memo becomes read-only with the read-only look of the
// record editors, any other widget, action or menu item is enabled or
// disabled.  Lookups and data-aware controls live in higher libraries: they
// install a handler for their kind at start-up.

#include <QtCore/QObject>

#include <functional>
#include <initializer_list>

// The kinds that higher libraries handle, in the order they are tried.
enum class TEnableControlKind { Lookup, DataEdit, DataMemo };
// Answers false when the component is not of the handler's kind (nothing
// done then).
using TEnableControlHandler = std::function<bool(bool enabled, QObject *component)>;
// Installs (or with an empty handler removes) the handler of a kind.
void SetEnableControlHandler(TEnableControlKind kind, const TEnableControlHandler &handler);

// Raises EDBKernelError "SetEnabledControls: Invalid control <name>
// <class>" for anything that is neither of the kinds above nor a widget or
// an action.
void SetEnabledControl(bool enabled, QObject *component);
void SetEnabledControls(bool enabled, std::initializer_list<QObject *> components);

// The read-only look of the record editors on a widget (the window colour
// behind its text), or its normal look back.
void SetReadOnlyLook(QWidget *widget, bool readOnly);
