/*
 * Keeps the rights of the logged-in user for the whole process and answers lookups against them.
 * LoadCurrentUserRights reads three rows and fills a user profile and a global profile inside one
 * shared structure. FindUserRight takes a value from the first and lowers it to the limit found in
 * the second; GetUserRight adds the demand that the right exists. The structure has no lock, so
 * loading, lookups and FinalizeCurrentRights must not overlap on different threads.
 */
#include "rtcurrent.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"

#include <exception>

namespace rtcurrent_cpp {

struct TCurrentRights {
    std::unique_ptr<TRTUserProfile> user;
    std::unique_ptr<TRTGlobProfile> global;
    const TStatRightsClass *statRights = nullptr;
};

TCurrentRights &current()
{
    static TCurrentRights c;
    return c;
}

qint32 intField(TDBCache &cache, const QString &name)
{
    return cache.IsEmpty() ? 0 : cache.FieldByName(name)->AsInteger();
}

QByteArray dataField(TDBCache &cache)
{
    return cache.IsEmpty() ? QByteArray() : cache.FieldByName(QStringLiteral("DATA"))->AsBytes();
}

// Both profiles are built on the schema of this name, so it must equal the name
// RegisterDomainRightsSchema registers.
const QString kRoleSchema = QStringLiteral("RT_ROLE");

} // namespace rtcurrent_cpp

void LoadCurrentUserRights(qint32 userId, TDBAccess *access)
{
    using rtcurrent_cpp::current;
    QByteArray userText, roleText, globText;
    qint32 roleId = 0, userRowId = 0;
    {
        // One cache serves all three queries, so the fields of a row are copied out before the
        // next OpenRightsRow refills it.
        TDBCache cache;
        OpenRightsRow(access, QStringLiteral("RT_USER"), &cache, userId, TRTUserProfile::GetUserKeyField());
        userText = rtcurrent_cpp::dataField(cache);
        roleId = rtcurrent_cpp::intField(cache, QStringLiteral("RT_ROLE_ID"));
        userRowId = rtcurrent_cpp::intField(cache, QStringLiteral("RT_USER_ID"));
        OpenRightsRow(access, QStringLiteral("RT_ROLE"), &cache, roleId, QStringLiteral("RT_ROLE_ID"));
        roleText = rtcurrent_cpp::dataField(cache);
        OpenRightsRow(access, QStringLiteral("RT_GLOB"), &cache, 1, QStringLiteral("RT_GLOB_ID"));
        globText = rtcurrent_cpp::dataField(cache);
    }
    auto &c = current();
    // A reload fills the existing objects instead of replacing them, so pointers from
    // CurrentUserProfile and GlobalProfile stay valid until FinalizeCurrentRights.
    if (!c.user)
        c.user = std::make_unique<TRTUserProfile>(rtcurrent_cpp::kRoleSchema);
    if (!c.global)
        c.global = std::make_unique<TRTGlobProfile>(rtcurrent_cpp::kRoleSchema);
    c.user->SetAccess(access);
    c.user->SetId(userRowId);
    c.user->SetUserId(userId);
    c.user->SetRoleId(roleId);
    // A user text that fails leaves the role's values (or the defaults);
    // the global limits are still read so that they hold over them.
    std::exception_ptr userError;
    try {
        c.user->LoadFromText(userText, roleText);
    } catch (...) {
        userError = std::current_exception();
    }
    c.global->SetId(1);
    c.global->LoadFromText(globText);
    if (userError)
        std::rethrow_exception(userError);
}

TRTUserProfile *CurrentUserProfile() { return rtcurrent_cpp::current().user.get(); }
TRTGlobProfile *GlobalProfile() { return rtcurrent_cpp::current().global.get(); }

IRTValuePtr FindUserRight(const QString &name)
{
    TRTUserProfile *user = CurrentUserProfile();
    if (!user)
        return TRTNULLVal::Create();
    IRTValuePtr value = user->GetValue(name);
    IRTValuePtr limit;
    // The null test comes first so that an unknown right returns as null and is not looked up in
    // the global profile, where a value without a computer list raises ERTError. With a value of 4
    // and a limit of 2 the limit is returned; with a value of 1 the user's own value stays.
    if (!value->IsNull() && GetGlobalRightLimit(name, limit) && value->Compare(*limit) > 0)
        return limit;
    return value;
}

IRTValuePtr GetUserRight(const QString &name)
{
    IRTValuePtr value = FindUserRight(name);
    if (value->IsNull())
        RaiseDBKernelError(Format(QStringLiteral("Rights string \"%s\" not found."), name));
    return value;
}

namespace rtcurrent_cpp {
// The global value of a right (a null value without a global profile).
IRTValuePtr globalValue(const QString &name)
{
    TRTGlobProfile *g = GlobalProfile();
    return g ? g->GetValue(name) : IRTValuePtr(TRTNULLVal::Create());
}
} // namespace rtcurrent_cpp

bool GetGlobalRightMode(const QString &name)
{
    IRTCompListPtr list = AsCompList(rtcurrent_cpp::globalValue(name));
    if (!list)
        throw ERTError(QStringLiteral("IRTCompList is not supported by value of ") + name);
    return list->IsUnrestricted();
}

bool GetGlobalRightLimit(const QString &name, IRTValuePtr &limit)
{
    IRTValuePtr value = rtcurrent_cpp::globalValue(name);
    IRTCompListPtr list = AsCompList(value);
    if (!list)
        throw ERTError(QStringLiteral("IRTCompList is not supported by value of ") + name);
    if (list->IsUnrestricted())
        return false;
    limit = list->GetLimit();
    return true;
}

void SetStatRights(const TStatRightsClass *rightsClass) { rtcurrent_cpp::current().statRights = rightsClass; }
const TStatRightsClass *GetStatRights() { return rtcurrent_cpp::current().statRights; }

void FinalizeCurrentRights()
{
    auto &c = rtcurrent_cpp::current();
    // Pointers handed out earlier dangle from here on. The report rights class is not owned and
    // stays set.
    c.user.reset();
    c.global.reset();
}
