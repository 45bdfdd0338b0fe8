#pragma once
// What the lookup controls of the statistic report parameter forms ask
// about the records behind them: whether the search table has a record
// editor, and the opening of a lookup's record.  The record editor
// registry fills both at start-up; until then no table has an editor and
// opening does nothing.

#include <QtCore/QString>

#include <functional>

class TDBLookup;

struct TLookupEditorHooks {
    std::function<bool(const QString &SearchTable)> IsTableEditorRegistered;
    std::function<void(TDBLookup *Lookup)> OpenLookupRecord;
};
TLookupEditorHooks &LookupEditorHooks();

// The hooks' answers with their defaults.
bool LookupTableHasEditor(const QString &SearchTable);
void OpenLookupRecordThroughHook(TDBLookup *Lookup);
