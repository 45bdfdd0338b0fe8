#pragma once
// Directory users: whether users may be chosen from the directory for the
// connected database.

#include <QtCore/QString>

#include <functional>

class TDBAccess;

// Whether the user table's metadata of an access object has a field; the
// access layer registers the answer.
using TUserTableHasField = std::function<bool(TDBAccess *access, const QString &fieldName)>;
void SetUserTableHasFieldQuery(const TUserTableHasField &fn);

// The after-connect hook of the access object: raises
// "UpdateActiveDirectoryAccess : ADBAccess is not assigned" for no access;
// otherwise the directory flag becomes: directory use is enabled in the
// settings and the user table has the field ACTIVE_DIRECTORY_GUID.
void UpdateActiveDirectoryAccess(TDBAccess *access);
bool ActiveDirectoryAccess();
