#pragma once
// What the lookup control's unit keeps apart from the control itself: the
// folder of the lookups' per-table settings files, and the rule that gives
// a lookup's key value.  The control (ui/lookup/dblookup.h) uses both.

#include "orv_lib/platform/data/db.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// The folder in which lookup controls keep their per-table settings files
// (with its delimiter).  The program environment sets it at start-up;
// lookup controls only read it.
QString LookupsFolder();
void SetLookupsFolder(const QString &folder);

// The key value of a lookup: when it is bound to a field (source, field
// name) of an active data set that has the field, the field's text read as
// an integer; otherwise, when exactly one key is selected, that key read as
// an integer; otherwise 0.  A text that is not an integer reads as 0.
qint64 LookupKeyValue(TDataSource *source, const QString &fieldName, const QStringList &selectedKeys);

// Connects the unit to the program environment (the lookups folder);
// called once at program start.
void InitDBLookupUnit();
