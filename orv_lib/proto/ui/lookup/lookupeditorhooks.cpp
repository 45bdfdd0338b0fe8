/*
 * Keeps the record editor hooks in one shared static and answers for an empty hook: no editor, and
 * nothing is opened.
 */
#include "orv_lib/proto/ui/lookup/lookupeditorhooks.h"

TLookupEditorHooks &LookupEditorHooks()
{
    static TLookupEditorHooks hooks;
    return hooks;
}

bool LookupTableHasEditor(const QString &SearchTable)
{
    const auto &ask = LookupEditorHooks().IsTableEditorRegistered;
    return ask && ask(SearchTable);
}

void OpenLookupRecordThroughHook(TDBLookup *Lookup)
{
    if (const auto &open = LookupEditorHooks().OpenLookupRecord)
        open(Lookup);
}
