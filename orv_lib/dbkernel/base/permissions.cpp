#include "orv_lib/dbkernel/base/permissions.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/sysutils.h"

// ----------------------------------------------------------- permissions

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
    static const char *const privileges[] = {" SELECT", " INSERT", " UPDATE", " DELETE"};
    const QString privilege = QString::fromLatin1(privileges[ParsePermissionKind(kind)]);
    const QString verb = mode < 0 ? QStringLiteral("DENY") : mode == 0 ? QStringLiteral("REVOKE")
                                                                       : QStringLiteral("GRANT");
    const QString object = SqlQualifiedName(objectName);
    if (serverKind == 2) {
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
    statement = Format(QStringLiteral("%s %s on %s to %s"), verb, privilege, object, SqlName(grantee));
}
