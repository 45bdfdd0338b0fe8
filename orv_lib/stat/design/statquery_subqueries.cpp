// The subqueries a designer drops: one at the user's request, or those
// created since the window opened when the user leaves without saving;
// and Lookups.map after a change of the lookup table.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"

#include <memory>

void TfStatQuery::DeleteSubquery(const QString &name)
{
    dropSubqueriesOf(QLatin1Char('[') + name + QLatin1Char(']'));
}

void TfStatQuery::DiscardNewSubqueries()
{
    if (NewSubqueries.Count() == 0)
        return;
    const TStatReport *report = Header ? Header.get() : (ParentQuery ? ParentQuery->Header.get() : nullptr);
    const QString file = report ? GetFullFileName(*report) : QString();
    if (!file.isEmpty() && IniFileExists(file)) {
        TIniFileFake ini(file);
        ini.StartTransaction();
        try {
            for (int i = 0; i < NewSubqueries.Count(); ++i)
                eraseSubquerySections(ini, NewSubqueries.Names(i));
            ini.Commit();
        } catch (...) {
            if (ini.InTransaction())
                ini.Rollback();
            throw;
        }
        ini.UpdateFile();
    }
    for (int i = 0; i < NewSubqueries.Count(); ++i) {
        const int at = SubqueryNames.IndexOfName(NewSubqueries.ValueFromIndex(i));
        if (at >= 0)
            SubqueryNames.Delete(at);
    }
    NewSubqueries.Clear();
}

void TfStatQuery::UpdateLookupsMap() { updateLookupsMap(GetFullFileName(*GetStatReport())); }

void TfStatQuery::RenewSnapshot() { Snapshot = saveToText(); }
