#pragma once
// The columns of the current filter row (or of any data set) read by name:
// a missing column reads as empty, zero or false.

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QString>

namespace stat_rowcolumns {

inline QString str(TDataSet *ds, const char *name)
{
    TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}
inline int num(TDataSet *ds, const char *name)
{
    TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? f->AsInteger() : 0;
}
inline bool flag(TDataSet *ds, const char *name)
{
    TField *f = ds->FindField(QString::fromLatin1(name));
    return f && f->AsBoolean();
}

} // namespace stat_rowcolumns
