/*
 * Builds the text of a permission statement into the caller's string and runs nothing. The kind's
 * first letter picks the privilege, the sign of the mode picks the verb, and the server kind
 * decides how the identifiers are quoted and whether DENY is written at all.
 */
#include "orv_lib/dbkernel/base/permissions.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/sysutils.h"

// ----------------------------------------------------------- permissions

namespace permissions_cpp {

// An Oracle identifier: a plain name as it stands, any other between double
// quotes with every inner double quote doubled (brackets mean nothing there).
QString oracleName(const QString &name)
{
    // SqlName hands back just a plain name unchanged, so equality is the test for one; an empty
    // name raises EInvalidArgument there.
    if (SqlName(name) == name)
        return name;
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace permissions_cpp

int ParsePermissionKind(const QString &kind)
{
    if (kind.isEmpty())
        throw EDBKernelError(QStringLiteral("Empty permission kind"));
    switch (AnsiUpperCase(kind).at(0).unicode()) {
    case 'S': return 0;
    case 'I': return 1;
    case 'U': return 2;
    case 'D': return 3;
    default: throw EDBKernelError(kind + QStringLiteral(" is invalid permission kind"));
    }
}

void BuildPermissionStatement(const QString &objectName, const QString &grantee, const QString &kind,
                              QString &statement, int serverKind, int mode)
{
    // Indexed by ParsePermissionKind's result, so the order must match its numbers. The leading
    // blank separates the privilege from REVOKE where the Oracle branch joins the strings
    // directly.
    static const char *const privileges[] = {" SELECT", " INSERT", " UPDATE", " DELETE"};
    const QString privilege = QString::fromLatin1(privileges[ParsePermissionKind(kind)]);
    const QString verb = mode < 0 ? QStringLiteral("DENY") : mode == 0 ? QStringLiteral("REVOKE")
                                                                       : QStringLiteral("GRANT");
    if (serverKind == 2) {
        QStringList parts;
        // Each part is quoted by itself, so the dot stays a separator: HR.My Table becomes HR."My
        // Table".
        for (const QString &part : objectName.split(QLatin1Char('.')))
            parts << permissions_cpp::oracleName(part);
        const QString object = parts.join(QLatin1Char('.'));
        QString g = grantee;
        g.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString quoted = QLatin1Char('"') + g + QLatin1Char('"');
        if (mode <= 0)
            statement = QStringLiteral("REVOKE") + privilege + QStringLiteral(" on ") + object +
                        QStringLiteral(" from ") + quoted;
        else
            statement = Format(QStringLiteral("%s %s on %s to %s"), verb, privilege, object, quoted);
        return;
    }
    // One "to" serves all three verbs, since Transact-SQL accepts it after REVOKE as well.
    statement = Format(QStringLiteral("%s %s on %s to %s"), verb, privilege, SqlQualifiedName(objectName),
                       SqlName(grantee));
}
