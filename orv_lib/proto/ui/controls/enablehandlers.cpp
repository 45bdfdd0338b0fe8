// Lookups locked, data-aware edits and memos made read-only with the
// record editors' read-only look.
#include "orv_lib/proto/ui/controls/enablehandlers.h"

#include "orv_lib/dbkernel/ui/enablecontrols.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

// Registers a handler for each of three control kinds, which turns the enabled flag into its
// opposite, locked or read-only, on the control itself.
void InstallEnableControlHandlers()
{
    SetEnableControlHandler(TEnableControlKind::Lookup, [](bool enabled, QObject *component) {
        auto *lookup = qobject_cast<TDBLookup *>(component);
        if (lookup)
            lookup->SetLocked(!enabled);
        // False tells the caller that component was not of the expected class and nothing was
        // changed; a null component gives false too, as qobject_cast passes null through.
        return lookup != nullptr;
    });
    SetEnableControlHandler(TEnableControlKind::DataEdit, [](bool enabled, QObject *component) {
        auto *edit = qobject_cast<TDBEdit *>(component);
        if (edit) {
            edit->SetReadOnly(!enabled);
            SetReadOnlyLook(edit, !enabled);
        }
        return edit != nullptr;
    });
    SetEnableControlHandler(TEnableControlKind::DataMemo, [](bool enabled, QObject *component) {
        auto *memo = qobject_cast<TOrvDBMemo *>(component);
        if (memo) {
            memo->SetReadOnly(!enabled);
            SetReadOnlyLook(memo, !enabled);
        }
        return memo != nullptr;
    });
}
