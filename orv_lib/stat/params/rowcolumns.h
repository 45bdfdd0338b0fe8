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

// One column of a data set found once for a pass over its rows; it reads
// the current row (a missing column as empty, zero or false).
class TRowColumn
{
public:
    TRowColumn(TDataSet *ds, const char *name) : f_(ds ? ds->FindField(QString::fromLatin1(name)) : nullptr) {}
    QString str() const { return f_ ? f_->AsString() : QString(); }
    int num() const { return f_ ? f_->AsInteger() : 0; }
    bool flag() const { return f_ && f_->AsBoolean(); }

private:
    TField *f_;
};

} // namespace stat_rowcolumns
