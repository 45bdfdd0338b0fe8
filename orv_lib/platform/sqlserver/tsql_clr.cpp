// SQL-CLR in the stand-in: CREATE ASSEMBLY reads the file (a Windows path
// through the machine's path mapping) and keeps it with its hash in
// sys.assemblies; a function declared AS EXTERNAL NAME runs the C++ body set
// for its assembly, class and method through SetSqlClrFunction.
#include "tsql_engine.h"

#include "tsql_parser.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <sqlite3.h>

namespace tsql_clr_cpp {

struct Registry
{
    QMutex mutex;
    QHash<QString, TSqlClrFunction> bodies;   // key: assembly.class.method, upper-cased
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString key(const QString &assembly, const QString &className, const QString &method)
{
    return Cp1251::upper(assembly + u'\x1f' + className + u'\x1f' + method);
}

} // namespace tsql_clr_cpp

void SetSqlClrFunction(const QString &assembly, const QString &className, const QString &method, TSqlClrFunction body)
{
    tsql_clr_cpp::Registry &r = tsql_clr_cpp::registry();
    QMutexLocker lock(&r.mutex);
    const QString k = tsql_clr_cpp::key(assembly, className, method);
    if (body)
        r.bodies.insert(k, std::move(body));
    else
        r.bodies.remove(k);
}

namespace TSql {

void Engine::execAssembly(const Stmt &s)
{
    const QString name = s.target.last();
    const QVariant existing =
        queryValue(QStringLiteral("SELECT assembly_id FROM main.__orv_assemblies WHERE name = ?1"), {name});
    if (s.name == QLatin1String("drop")) {
        for (const QStringList &n : s.dropNames) {
            const QVariant id =
                queryValue(QStringLiteral("SELECT assembly_id FROM main.__orv_assemblies WHERE name = ?1"), {n.last()});
            if (!id.isValid() || (permissionChecked() && !permitted(QStringLiteral("alter"), QVariant(), true)))
                RaiseError(3701, QStringLiteral("Cannot drop the assembly '%1', because it does not exist or you do "
                                                "not have permission.").arg(n.last()));
            // A function bound to it keeps it.
            eachRow(QStringLiteral("SELECT name, text, coalesce(qi, 1) FROM main.__orv_objects WHERE rtrim(xtype) = "
                                   "'FS'"),
                    {}, [&](sqlite3_stmt *st) {
                QStringList external;
                try {
                    external = ParseModule(ColumnText(st, 1), sqlite3_column_int(st, 2) != 0).externalName;
                } catch (const ESqlServerError &) {
                }
                if (!external.isEmpty() && SameName(external.first(), n.last()))
                    RaiseError(6590, QStringLiteral("DROP ASSEMBLY failed because '%1' is referenced by object "
                                                    "'%2'.").arg(n.last(), ColumnText(st, 0)));
            });
            stepOnce(QStringLiteral("DELETE FROM main.__orv_assemblies WHERE assembly_id = ?1"), {id});
        }
        return;
    }
    checkDatabasePermission("CREATE ASSEMBLY");
    if (existing.isValid())
        RaiseError(6246, QStringLiteral("Assembly \"%1\" already exists in database \"%2\".")
                             .arg(name, currentDatabase()));
    int permissionSet = 1;
    if (s.optionValue == QLatin1String("EXTERNAL_ACCESS"))
        permissionSet = 2;
    else if (s.optionValue == QLatin1String("UNSAFE"))
        permissionSet = 3;
    else if (!s.optionValue.isEmpty() && s.optionValue != QLatin1String("SAFE"))
        RaiseError(102, QStringLiteral("Incorrect syntax near '%1'.").arg(s.optionValue), 15);
    const QVariant from = evalScalar(s.expr);
    QByteArray content;
    QString fileName;
    if (from.metaType().id() == QMetaType::QByteArray) {
        content = from.toByteArray();
    } else {
        const QString path = from.toString();
        fileName = path;
        QFile f(orvwin::LocalPath(path));
        // A file as the server reads one: not a device or a pipe.
        if (path.trimmed().isEmpty() || !QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly))
            RaiseError(6501, QStringLiteral("CREATE ASSEMBLY failed because it could not open the physical file "
                                            "'%1': 2(The system cannot find the file specified.).").arg(path));
        content = f.readAll();
    }
    // What the server takes is a program file (it starts with "MZ").
    if (!content.startsWith("MZ"))
        RaiseError(6218, QStringLiteral("CREATE ASSEMBLY for assembly '%1' failed because assembly '%1' is malformed "
                                        "or not a pure .NET assembly.").arg(name));
    stepOnce(QStringLiteral("INSERT INTO main.__orv_assemblies(assembly_id, name, permission_set, file_name, content, "
                            "hash, create_date) SELECT max(65535, coalesce(max(assembly_id), 0)) + 1, ?1, ?2, ?3, ?4, "
                            "?5, ?6 FROM main.__orv_assemblies"),
             {name, permissionSet, fileName.isEmpty() ? name : fileName.section(u'\\', -1).section(u'/', -1), content,
              QCryptographicHash::hash(content, QCryptographicHash::Sha512),
              DateTimeToCanonical(QDateTime::currentDateTime())});
}

QVariant Engine::callExternal(const ModuleDef &m, const QString &name, const QVariantList &args)
{
    if (configValue("clr enabled") == 0)
        RaiseError(6263, QStringLiteral("Execution of user code in the .NET Framework is disabled. Enable \"clr "
                                        "enabled\" configuration option."));
    const QStringList &x = m.externalName;
    TSqlClrFunction body;
    {
        tsql_clr_cpp::Registry &r = tsql_clr_cpp::registry();
        QMutexLocker lock(&r.mutex);
        body = r.bodies.value(tsql_clr_cpp::key(x[0], x[1], x[2]));
    }
    if (!body)
        RaiseError(6506, QStringLiteral("Could not find method '%1' for type '%2' in assembly '%3'")
                             .arg(x[2], x[1], x[0]));
    QVariantList given;
    for (qsizetype i = 0; i < args.size() && i < qsizetype(m.params.size()); ++i)
        given << convertAssign(args[i], TypeOfValue(args[i]), m.params[size_t(i)].type, false);
    QVariant result;
    try {
        result = body(given);
    } catch (const std::exception &e) {
        RaiseError(6522, QStringLiteral("A .NET Framework error occurred during execution of user-defined routine or "
                                        "aggregate \"%1\": \n%2").arg(name, QString::fromLocal8Bit(e.what())));
    }
    return convertAssign(result, TypeOfValue(result), m.returnType, false);
}

// CREATE FUNCTION ... AS EXTERNAL NAME: the assembly must be there.
void Engine::checkExternalName(const ModuleDef &m)
{
    if (m.externalName.isEmpty())
        return;
    if (!queryValue(QStringLiteral("SELECT 1 FROM main.__orv_assemblies WHERE name = ?1"), {m.externalName.first()})
             .isValid())
        RaiseError(6528, QStringLiteral("Assembly '%1' was not found in SQL catalog of database '%2'.")
                             .arg(m.externalName.first(), currentDatabase()));
}

} // namespace TSql
