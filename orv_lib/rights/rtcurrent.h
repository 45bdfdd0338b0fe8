#pragma once
// The current user's rights: the process-wide profile of the logged-in
// user (role values with the user's own over them) and the global
// restriction profile, and the lookups every subsystem asks.
//
// A right is lowered to the global limit of RT_GLOB on a computer that is
// not among the right's allowed computers.  Before the first
// LoadCurrentUserRights there is no profile: FindUserRight then answers a
// null value and GetUserRight raises, as for an unknown right.

#include "orv_lib/rights/rtprofile.h"

class TDBAccess;
class TStatRightsClass;

// Reads the RT_USER row of the user (by the users' key field), the RT_ROLE
// row of its role and the RT_GLOB row 1, and (re)loads both profiles.  A
// missing row reads as id 0 and an empty text.  A text that fails its
// checks propagates: a failed user or role text leaves the role's values
// or the defaults, with the global limits read over them.
void LoadCurrentUserRights(qint32 userId, TDBAccess *access);
// The current user's profile; nullptr before the first load.
TRTUserProfile *CurrentUserProfile();
// The global profile; nullptr before the first load.
TRTGlobProfile *GlobalProfile();

// The current user's effective value: a null value for an unknown right, a
// group, or when no profile is loaded.
IRTValuePtr FindUserRight(const QString &name);
// FindUserRight; a null result raises EDBKernelError
// "Rights string "<name>" not found.".
IRTValuePtr GetUserRight(const QString &name);
// Whether the current computer may use the full right; ERTError
// "IRTCompList is not supported by value of <name>" when the global value
// is not a computer list.
bool GetGlobalRightMode(const QString &name);
// The limit of the right on this computer: false when the computer is not
// restricted (limit not set).
bool GetGlobalRightLimit(const QString &name, IRTValuePtr &limit);

// The class of the rights on statistic reports (nullptr: no report rights
// in force).  Not owned.
void SetStatRights(const TStatRightsClass *rightsClass);
const TStatRightsClass *GetStatRights();

// Frees both profiles (the end of the rights unit).
void FinalizeCurrentRights();
