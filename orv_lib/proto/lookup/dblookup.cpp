/*
 * Holds the process-wide lookups folder, which the environment sets through a hook, and reads a
 * lookup's key from its bound field or single selected key.
 */
#include "dblookup.h"

#include "orv_lib/dbkernel/base/environment.h"

namespace dblookup_cpp {
QString &folder()
{
    static QString f;
    return f;
}

qint64 toInt(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}
} // namespace dblookup_cpp

QString LookupsFolder() { return dblookup_cpp::folder(); }
void SetLookupsFolder(const QString &folder) { dblookup_cpp::folder() = folder; }

qint64 LookupKeyValue(TDataSource *source, const QString &fieldName, const QStringList &selectedKeys)
{
    // Once the field is found its text decides: an empty field gives 0 even when a key is
    // selected.
    if (source && !fieldName.isEmpty() && source->DataSet() && source->DataSet()->Active())
        if (TField *f = source->DataSet()->FindField(fieldName))
            return dblookup_cpp::toInt(f->AsString());
    if (selectedKeys.size() == 1)
        return dblookup_cpp::toInt(selectedKeys.first());
    return 0;
}

void InitDBLookupUnit() { SetLookupsFolderHook([](const QString &f) { SetLookupsFolder(f); }); }
