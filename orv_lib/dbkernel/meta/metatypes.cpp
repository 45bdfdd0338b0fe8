/*
 * Tests whether a column name is one of the kernel's seven audit columns, comparing the whole name
 * with a fixed list and ignoring case.
 */
#include "orv_lib/dbkernel/meta/metatypes.h"

bool IsKernelAuditField(const QString &name)
{
    static const char *const names[] = {"KRN_CREATE_DATE",        "KRN_CREATE_USER_ID",     "KRN_MODIFY_DATE",
                                        "KRN_MODIFY_USER_ID",     "KRN_CREATE_DATABASE_ID", "KRN_MODIFY_DATABASE_ID",
                                        "KRN_GUID"};
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
