/*
 * Keeps a process-wide flag for directory use, worked out anew from the settings and the
 * registered field question at each UpdateActiveDirectoryAccess; it reads false before the first.
 */
#include "adusers.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace adusers_cpp {
TUserTableHasField &query()
{
    static TUserTableHasField q;
    return q;
}
bool &flag()
{
    static bool f = false;
    return f;
}
} // namespace adusers_cpp

void SetUserTableHasFieldQuery(const TUserTableHasField &fn) { adusers_cpp::query() = fn; }

void UpdateActiveDirectoryAccess(TDBAccess *access)
{
    if (!access)
        throw Exception(QStringLiteral("UpdateActiveDirectoryAccess : ADBAccess is not assigned"));
    const TUserTableHasField &q = adusers_cpp::query();
    // Without a registered question the answer is false, not an error.
    adusers_cpp::flag() = KrnEnv().ActiveDirectoryAccessEnabled && q &&
                          q(access, QStringLiteral("ACTIVE_DIRECTORY_GUID"));
}

bool ActiveDirectoryAccess() { return adusers_cpp::flag(); }
