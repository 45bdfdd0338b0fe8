// Principals and permissions in the stand-in: logins, database users and
// role memberships, and the checks of GRANT/DENY for sessions whose user is
// neither dbo nor a member of db_owner.  Every object belongs to dbo, so
// inside a module or view (an ownership chain from dbo) nothing is checked.
#include "tsql_engine.h"

#include "tsql_parser.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsql_security_cpp {

// Keeps logins, users and role memberships in tables of the main schema and answers permission
// questions from them. The shared state is the pair userId_ and userName_, which loadSessionUser
// or switchUser sets and which has to be in place before a check. granteeNames expands that pair
// into the user, public and the user's roles, permitted matches those names against permission
// rows, and the check methods turn a refusal into an error. columnAccess prepares a per-column
// answer that checkColumn then uses. Separately, passwords are hashed for new logins and masked in
// statement text.
constexpr int kPublic = 0;
// Also the upper bound for user ids: execPrincipal numbers users below it and refuses to drop a
// principal at or above it.
constexpr int kDbOwner = 16384;

// The stored form of a login's password: 0x0200, a 4-byte salt and the
// SHA-512 of the UTF-16 password followed by the salt.
QByteArray PasswordHash(const QString &password)
{
    // A fresh random salt for each call gives two logins with the same password different hashes.
    QByteArray salt(4, '\0');
    for (char &c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    // size() counts UTF-16 units, hence two bytes each; no terminator is hashed.
    QByteArray data(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    // The explicit length 2 is needed because the prefix contains a zero byte, at which a plain C
    // string would end. The result is 2 + 4 + 64 = 70 bytes.
    return QByteArray("\x02\x00", 2) + salt + QCryptographicHash::hash(data + salt, QCryptographicHash::Sha512);
}

// Whether the text holds the word "password" in any letter case: every
// journalled statement passes here, so the scan looks for the word's one
// "w" (eight units at a time where the processor allows) and checks the
// word only around one.
bool mentionsPassword(const QString &text)
{
    static const char word[] = "password";
    constexpr qsizetype kW = 4;   // where the "w" is
    const char16_t *d = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    // Reads eight units from i without a bounds check, so callers pass only positions where the
    // whole word fits. Setting bit 0x20 maps 'P' (0x50) to 'p' (0x70) and leaves lower case as it
    // is.
    auto wordAt = [&](qsizetype i) {
        for (int k = 0; k < 8; ++k)
            if ((d[i + k] | 0x20) != word[k])
                return false;
        return true;
    };
    // Each unit j that may be the "w": kW <= j and j - kW + 8 <= n.
    qsizetype j = kW;
    // The last unit that can be the "w", since four units follow from it on. A text of 8 units
    // gives last = 4 and one candidate; a shorter one gives last < 4, so neither loop runs and the
    // result is false.
    const qsizetype last = n - (8 - kW);
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi16(0x20);
    const __m128i w = _mm_set1_epi16('w');
    // Runs only while all eight units j to j + 7 are candidates, which also keeps the unaligned
    // load inside the text.
    for (; j + 7 <= last; j += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + j));
        // The mask has two bits per 16-bit unit, so a match in unit 3 sets bits 6 and 7. That is
        // why the bit index is halved below and both bits are cleared together.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(units, lower), w)));
        while (mask) {
            const int at = __builtin_ctz(mask) / 2;
            if (wordAt(j + at - kW))
                return true;
            mask &= ~(3u << (2 * at));
        }
    }
#endif
    // Goes on from wherever the vector loop stopped, at most seven candidates, or does the whole
    // scan where SSE2 is not available.
    for (; j <= last; ++j)
        if ((d[j] | 0x20) == 'w' && wordAt(j - kW))
            return true;
    return false;
}

} // namespace tsql_security_cpp

namespace TSql {

// The value after each PASSWORD =: a string of k quotes (k > 1 inside the text
// of EXEC('...')), in which 2k quotes stand for one; it ends at k quotes.
QString MaskPasswords(const QString &text)
{
    // The cheap scan comes first so that a statement without the word goes back unchanged, without
    // the slower case-insensitive search.
    if (!tsql_security_cpp::mentionsPassword(text))
        return text;
    QString out;
    // Everything before done is already in out; text from done onward is copied only when the next
    // value is masked or at the end.
    qsizetype done = 0;
    for (qsizetype at = text.indexOf(QLatin1String("password"), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("password"), at + 8, Qt::CaseInsensitive)) {
        // A letter or digit in front makes this the tail of a longer word and it is skipped. An
        // underscore is neither, so OLD_PASSWORD gets through.
        if (at > 0 && text[at - 1].isLetterOrNumber())   // OLD_PASSWORD too
            continue;
        qsizetype i = at + 8;
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i >= text.size() || text[i] != u'=')
            continue;
        ++i;
        while (i < text.size() && text[i].isSpace())
            ++i;
        // Steps over the prefix of a national string, N'...', so that the quote count starts at
        // the first quote.
        if (i < text.size() && (text[i] == u'N' || text[i] == u'n'))
            ++i;
        const qsizetype open = i;
        while (i < text.size() && text[i] == u'\'')
            ++i;
        const qsizetype k = i - open;
        if (k == 0)
            continue;
        // If no closing run is found, everything up to the end of the text counts as the value and
        // is masked.
        qsizetype end = text.size();
        while (i < text.size()) {
            if (text[i] != u'\'') {
                ++i;
                continue;
            }
            qsizetype r = 0;
            while (i + r < text.size() && text[i + r] == u'\'')
                ++r;
            // Pairs of k quotes inside the value are escapes, so only the remainder can close it.
            // With k = 1, the run in 'a''b' has r = 2 and rest 0, and the scan goes on. With k =
            // 2, a run of three has rest 3, so two quotes close the value and the third is left
            // for the enclosing string.
            const qsizetype rest = r % (2 * k);
            if (rest >= k) {
                end = i + (r - rest) + k;   // escaped quotes, then the closing ones
                break;
            }
            i += r;
        }
        // The copied part includes the N prefix. The mask has a fixed width, so it does not show
        // the length of the value.
        out += text.mid(done, open - done) + QString(k, u'\'') + QStringLiteral("******") + QString(k, u'\'');
        done = end;
        // The loop step adds 8, so end - 8 makes the search resume at end, and the word inside a
        // masked value is not found again.
        at = std::max(at, end - 8);
    }
    return out + text.mid(done);
}

// Sets the identity that the permission checks use, starting from dbo and replacing it when a user
// other than principal 1 is tied to the session's login. With no such row the session stays dbo.
void Engine::loadSessionUser()
{
    userId_ = 1;
    userName_ = QStringLiteral("dbo");
    eachRow(QStringLiteral("SELECT principal_id, name FROM main.__orv_principals WHERE type = 'S' AND login = ?1 "
                           "AND principal_id <> 1"),
            {login}, [&](sqlite3_stmt *st) {
        userId_ = sqlite3_column_int(st, 0);
        userName_ = ColumnText(st, 1);
    });
}

// EXECUTE AS of a module: OWNER (every object belongs to dbo) or a database user.
void Engine::switchUser(const QString &executeAs)
{
    // The keyword is compared in lower case. Both branches overwrite the current identity without
    // saving it, so a caller that needs the earlier one back must keep it itself.
    if (executeAs == QLatin1String("owner")) {
        userId_ = 1;
        userName_ = QStringLiteral("dbo");
        return;
    }
    bool found = false;
    eachRow(QStringLiteral("SELECT principal_id, name FROM main.__orv_principals WHERE name = ?1 AND type = 'S'"),
            {executeAs}, [&](sqlite3_stmt *st) {
        userId_ = sqlite3_column_int(st, 0);
        userName_ = ColumnText(st, 1);
        found = true;
    });
    if (!found)
        RaiseError(15517, QStringLiteral("Cannot execute as the database principal because the principal \"%1\" "
                                         "does not exist, this type of principal cannot be impersonated, or you do "
                                         "not have permission.").arg(executeAs));
}

// Carries out CREATE and DROP for logins and database users: objKind separates logins from users,
// and s.name is "drop" for removal, with anything else treated as creation. The existence tests
// come before the writes and rely on RaiseError not returning.
void Engine::execPrincipal(const Stmt &s)
{
    const QString name = s.target.last();
    const QString now = DateTimeToCanonical(QDateTime::currentDateTime());
    if (s.objKind == QLatin1String("login")) {
        const bool exists =
            queryValue(QStringLiteral("SELECT 1 FROM main.__orv_logins WHERE name = ?1"), {name}).isValid();
        if (s.name == QLatin1String("drop")) {
            if (!exists)
                RaiseError(15151, QStringLiteral("Cannot drop the login '%1', because it does not exist or you do "
                                                 "not have permission.").arg(name));
            // Removes only the login's row. Users refer to a login by name, so their rows keep
            // that name.
            stepOnce(QStringLiteral("DELETE FROM main.__orv_logins WHERE name = ?1"), {name});
            return;
        }
        if (exists)
            RaiseError(15025, QStringLiteral("The server principal '%1' already exists.").arg(name));
        // The policy stays on unless the option is given as "off" in any letter case. optionNames
        // and withOptions are parallel lists, read by the same index.
        bool checkPolicy = true;
        QString password;
        for (int i = 0; i < s.optionNames.size(); ++i) {
            if (s.optionNames[i] == QLatin1String("password"))
                password = s.withOptions[i];
            else if (s.optionNames[i] == QLatin1String("check_policy"))
                checkPolicy = s.withOptions[i].compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
        }
        // The next id is one above the highest, and at least 257. On an empty table
        // max(principal_id) is NULL, and coalesce is needed because SQLite's two-argument max
        // returns NULL if either argument is NULL.
        stepOnce(QStringLiteral("INSERT INTO main.__orv_logins(principal_id, name, type, create_date, check_policy, "
                                "password_hash) SELECT max(256, coalesce(max(principal_id), 0)) + 1, ?1, 'S', ?2, ?3, "
                                "?4 FROM main.__orv_logins"),
                 {name, now, checkPolicy ? 1 : 0, tsql_security_cpp::PasswordHash(password)});
        return;
    }
    // The lookup does not filter by type, so a new user's name must differ from role names as well
    // as from other users.
    const QVariant id = queryValue(QStringLiteral("SELECT principal_id FROM main.__orv_principals WHERE name = ?1"),
                                   {name});
    if (s.name == QLatin1String("drop")) {
        // Only ids 5 to 16383 can be dropped, the range from which the INSERT below numbers users.
        if (!id.isValid() || id.toInt() < 5 || id.toInt() >= tsql_security_cpp::kDbOwner)
            RaiseError(15151, QStringLiteral("Cannot drop the user '%1', because it does not exist or you do not "
                                             "have permission.").arg(name));
        // Memberships have to go too, because ids are reused: with users 5 and 6, dropping 6 and
        // creating another user gives 6 again, and the new user would inherit the old roles.
        stepOnce(QStringLiteral("DELETE FROM main.__orv_role_members WHERE member_id = ?1"), {id});
        stepOnce(QStringLiteral("DELETE FROM main.__orv_principals WHERE principal_id = ?1"), {id});
        return;
    }
    if (id.isValid())
        RaiseError(15023, QStringLiteral("User, group, or role '%1' already exists in the current database.").arg(name));
    // Stays an invalid QVariant when the user is created without a login.
    QVariant loginName;
    if (!s.parent.isEmpty()) {
        loginName = s.parent.last();
        if (!queryValue(QStringLiteral("SELECT 1 FROM main.__orv_logins WHERE name = ?1"), {loginName}).isValid())
            RaiseError(15007, QStringLiteral("'%1' is not a valid login or you do not have permission.")
                                  .arg(loginName.toString()));
        if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_principals WHERE login = ?1"), {loginName}).isValid())
            RaiseError(15063, QStringLiteral("The login already has an account under a different user name."));
    } else if (s.optionValue.isEmpty()) {
        // CREATE USER name with neither FOR LOGIN nor WITHOUT LOGIN: the login of the same name.
        if (!queryValue(QStringLiteral("SELECT 1 FROM main.__orv_logins WHERE name = ?1"), {name}).isValid())
            RaiseError(15007, QStringLiteral("'%1' is not a valid login or you do not have permission.").arg(name));
        loginName = name;
    }
    // The WHERE keeps the high role ids out of the maximum: with users 5 and 6 and role 16384 the
    // next id is 7. Without it, new users would be numbered in the range of the fixed roles.
    stepOnce(QStringLiteral("INSERT INTO main.__orv_principals(principal_id, name, type, login, create_date) "
                            "SELECT max(4, coalesce(max(principal_id), 0)) + 1, ?1, 'S', ?2, ?3 "
                            "FROM main.__orv_principals WHERE principal_id < 16384"),
             {name, loginName, now});
}

// sp_addrolemember 'role', 'member' / sp_droprolemember 'role', 'member'
void Engine::routineRoleMember(std::vector<QVariant> &a, bool add)
{
    const QString role = a[0].toString().trimmed(), member = a[1].toString().trimmed();
    const QVariant roleId = queryValue(
        QStringLiteral("SELECT principal_id FROM main.__orv_principals WHERE name = ?1 AND type = 'R'"), {role});
    // Membership of public cannot be edited; granteeNames adds public for everyone without a
    // membership row.
    if (!roleId.isValid() || roleId.toInt() == tsql_security_cpp::kPublic)
        RaiseError(15151, QStringLiteral("Cannot alter the role '%1', because it does not exist or you do not have "
                                         "permission.").arg(role));
    const QVariant memberId =
        queryValue(QStringLiteral("SELECT principal_id FROM main.__orv_principals WHERE name = ?1"), {member});
    // Principal 1 is dbo, whose memberships cannot be changed.
    if (!memberId.isValid() || memberId.toInt() == 1)
        RaiseError(15151, QStringLiteral("Cannot add the principal '%1', because it does not exist or you do not "
                                         "have permission.").arg(member));
    // Deleting first serves both calls: adding an existing member leaves a single row, and
    // dropping someone who is not a member does nothing and raises no error.
    stepOnce(QStringLiteral("DELETE FROM main.__orv_role_members WHERE role_id = ?1 AND member_id = ?2"),
             {roleId, memberId});
    if (add)
        stepOnce(QStringLiteral("INSERT INTO main.__orv_role_members(role_id, member_id) VALUES(?1, ?2)"),
                 {roleId, memberId});
}

// A denied column loses even if the whole object is permitted; otherwise either the whole object
// or a grant on the column is enough. Names are compared in the upper-case form that columnAccess
// stores, so both places must fold case the same way.
bool ColumnAccess::allows(const QString &column) const
{
    const QString key = Cp1251::upper(column);
    return !denied.contains(key) && (whole || granted.contains(key));
}

// Returns the names under which permission rows can apply to the current user and sets fixed to
// what role ids alone decide: 2 for db_owner, -1 for a denial, 1 for a grant, 0 for neither. perm
// must be in lower case.
QStringList Engine::granteeNames(const QString &perm, int &fixed)
{
    QStringList names{userName_, QStringLiteral("public")};
    bool owner = false;
    bool fixedGrant = false, fixedDeny = false;
    const bool reads = perm == QLatin1String("select");
    const bool writes = perm == QLatin1String("insert") || perm == QLatin1String("update") ||
                        perm == QLatin1String("delete");
    const bool ddl = perm == QLatin1String("alter") || perm.startsWith(QLatin1String("create "));
    eachRow(QStringLiteral("SELECT R.principal_id, R.name FROM main.__orv_role_members M JOIN main.__orv_principals R "
                           "ON R.principal_id = M.role_id WHERE M.member_id = ?1"),
            {userId_}, [&](sqlite3_stmt *st) {
        const int id = sqlite3_column_int(st, 0);
        owner = owner || id == tsql_security_cpp::kDbOwner;
        fixedGrant = fixedGrant || (reads && id == 16390) || (writes && id == 16391) || (ddl && id == 16387);
        fixedDeny = fixedDeny || (reads && id == 16392) || (writes && id == 16393);
        names << ColumnText(st, 1);
    });
    // The order is the precedence. A member of both 16390 and 16392 asking for select gets -1,
    // while a member of db_owner gets 2 whatever the other roles say.
    fixed = owner ? 2 : fixedDeny ? -1 : fixedGrant ? 1 : 0;
    return names;
}

// The user, public and the user's roles; db_owner allows all, then DENY
// (on the object, the schema or the database) wins over GRANT.  CONTROL
// holds every permission.
bool Engine::permitted(const QString &perm, const QVariant &objectId, bool drop)
{
    int fixed = 0;
    const QStringList names = granteeNames(perm, fixed);
    if (fixed == 2)
        return true;
    if (fixed < 0)
        return false;
    QStringList marks;
    // The first three binds are fixed, so names start at ?4: the size after each push_back is the
    // number of the parameter just added. Names reach the SQL only as bound values.
    std::vector<QVariant> binds{perm, objectId, currentDatabase()};
    for (const QString &n : names) {
        binds.push_back(n);
        marks << QStringLiteral("?%1").arg(binds.size());
    }
    // For a drop, a row on the object itself counts only if it is for control. Rows for the schema
    // or the database are matched the same way in both cases.
    const QString objectLevel = drop ? QStringLiteral("permission = 'control'")
                                     : QStringLiteral("permission IN (?1, 'all', 'control')");
    // Rows for single columns are left out here; columnAccess reads those. When no object is asked
    // about, object_id = ?2 is not true for a NULL, which leaves only rows for the schema or the
    // database.
    const QString where = QStringLiteral(
        "database_name = ?3 AND principal IN (%1) AND column_name IS NULL AND "
        "((object_id IS NOT NULL AND object_id = ?2 AND %2) OR (object_id IS NULL AND (object_name IS NULL OR "
        "object_name = 'SCHEMA::dbo') AND permission IN (?1, 'all', 'control')))")
                              .arg(marks.join(QStringLiteral(", ")), objectLevel);
    // DENY is looked up before the grant from a fixed role is considered, so an explicit denial
    // also overrides fixed == 1.
    if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_permissions WHERE action = 'DENY' AND ") + where, binds)
            .isValid())
        return false;
    return fixed == 1 ||
           queryValue(QStringLiteral("SELECT 1 FROM main.__orv_permissions WHERE action = 'GRANT' AND ") + where, binds)
               .isValid();
}

// Returns silently when checking is off or the permission is held, and raises error 229 otherwise.
void Engine::checkObjectPermission(const char *perm, int objectId, const QString &objectName)
{
    if (!permissionChecked() || permitted(QString::fromLatin1(perm).toLower(), objectId))
        return;
    RaiseError(229, QStringLiteral("The %1 permission was denied on the object '%2', database '%3', schema 'dbo'.")
                        .arg(QString::fromLatin1(perm).toUpper(), objectName, currentDatabase()));
}

// Works out once what the user may do with an object's columns, for checkColumn to test one by
// one. A null result means that no column is restricted, so callers must test for it before they
// dereference.
std::shared_ptr<const ColumnAccess> Engine::columnAccess(const char *perm, int objectId, const QString &objectName)
{
    if (!permissionChecked())
        return nullptr;
    const QString p = QString::fromLatin1(perm).toLower();
    auto access = std::make_shared<ColumnAccess>();
    access->perm = QString::fromLatin1(perm).toUpper();
    access->object = objectName;
    access->whole = permitted(p, objectId);
    int fixed = 0;
    const QStringList names = granteeNames(p, fixed);
    if (fixed == 2)
        return nullptr;
    // With a denial from a fixed role the column rows are not read: whole is false and granted
    // stays empty, which leads to the error below.
    if (fixed >= 0) {
        QStringList marks;
        std::vector<QVariant> binds{p, objectId, currentDatabase()};
        for (const QString &n : names) {
            binds.push_back(n);
            marks << QStringLiteral("?%1").arg(binds.size());
        }
        // Column rows are matched on the exact permission only, unlike the object rows in
        // permitted, where 'all' and 'control' count too.
        eachRow(QStringLiteral("SELECT action, column_name FROM main.__orv_permissions WHERE permission = ?1 AND "
                               "object_id = ?2 AND database_name = ?3 AND column_name IS NOT NULL AND "
                               "principal IN (%1)")
                    .arg(marks.join(QStringLiteral(", "))),
                binds, [&](sqlite3_stmt *st) {
            (ColumnText(st, 0) == QLatin1String("DENY") ? access->denied : access->granted)
                << Cp1251::upper(ColumnText(st, 1));
        });
    }
    if (access->whole && access->denied.isEmpty())
        return nullptr;
    // With neither the object nor any column granted, the failure is reported for the object, not
    // for a column. If some column is granted, the result is returned and the decision is left to
    // checkColumn.
    if (!access->whole && access->granted.isEmpty())
        checkObjectPermission(perm, objectId, objectName);   // raises 229
    return access;
}

void Engine::checkColumn(const ColumnAccess &access, const QString &column)
{
    if (access.allows(column))
        return;
    RaiseError(230, QStringLiteral("The %1 permission was denied on the column '%2' of the object '%3', database "
                                   "'%4', schema 'dbo'.")
                        .arg(access.perm, column, access.object, currentDatabase()));
}

// Truncating and index work also need alter on the object. The kind, given in lower case, selects
// the error number and text; one without its own case gets 3701 with the kind in the message.
void Engine::checkAlterPermission(int objectId, const QString &objectName, const QString &kind)
{
    if (!permissionChecked() || permitted(QStringLiteral("alter"), objectId))
        return;
    if (kind == QLatin1String("table"))
        RaiseError(4902, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have "
                                        "permissions.").arg(objectName));
    if (kind == QLatin1String("truncate"))
        RaiseError(4701, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have "
                                        "permissions.").arg(objectName));
    if (kind == QLatin1String("index"))
        RaiseError(1088, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have "
                                        "permissions.").arg(objectName));
    RaiseError(3701, QStringLiteral("Cannot alter the %1 '%2', because it does not exist or you do not have "
                                    "permission.").arg(kind, objectName));
}

// Asks for alter with the drop flag set. ALTER granted on the object alone therefore passes
// checkAlterPermission but not this check, while ALTER granted on the schema or the database
// passes both.
void Engine::checkDropPermission(int objectId, const QString &objectName, const QString &kind)
{
    if (!permissionChecked() || permitted(QStringLiteral("alter"), objectId, true))
        return;
    RaiseError(3701, QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have "
                                    "permission.").arg(kind, objectName));
}
// Passes no object id, so only rows for the schema or the database and the fixed roles can decide.
// Lower-casing matters because granteeNames recognises permissions such as "create table" by the
// prefix "create ".
void Engine::checkDatabasePermission(const char *perm)
{
    if (!permissionChecked() || permitted(QString::fromLatin1(perm).toLower(), QVariant()))
        return;
    RaiseError(262, QStringLiteral("%1 permission denied in database '%2'.")
                        .arg(QString::fromLatin1(perm).toUpper(), currentDatabase()));
}

} // namespace TSql
