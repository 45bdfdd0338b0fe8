/*
 * Installs the callback that reads a TDBLookup's key value, answering 0 for other objects.
 */
#include "dblookup.h"

#include "orv_lib/common/core/singletons.h"

void InitDBLookupControls()
{
    SetLookupKeyValue([](QObject *o) -> qint64 {
        const auto *lookup = qobject_cast<TDBLookup *>(o);
        return lookup ? lookup->GetKeyValue() : 0;
    });
}
