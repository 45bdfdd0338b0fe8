// The clinical tables a new database starts from.
#include "tools/vx_setup/migrations/clinicalbase.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tools/vx_setup/migrations/legacyconvert.h"
#include "tools/vx_setup/support/dsutils.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QVariant>

// The text lives in this static library: registered on first use, outside
// any namespace as the resource compiler asks.
static void initClinicalBaseResource()
{
    // The linker may drop a static library's resource initializer because nothing refers to it, so
    // the explicit call is needed before the first access to the ":/" path. The flag keeps later
    // calls from registering it again.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(clinicalbase);
        done = true;
    }
}

namespace clinicalbase {

QString DeclarationText()
{
    initClinicalBaseResource();
    QFile f(QStringLiteral(":/vx_setup/migrations/clinicalbase.txt"));
    // A missing text has to raise an error: an empty one would name no tables, and the version
    // would then be executed without creating any.
    if (!f.open(QIODevice::ReadOnly))
        throw EDBKernelError(QStringLiteral("Clinical base tables: the declaration text is missing."));
    return QString::fromUtf8(f.readAll());
}

const tabledecl::TDeclSource &Source()
{
    // The static object lets callers keep the returned reference.
    static const tabledecl::TDeclSource source{QStringLiteral("Clinical base tables"), QStringLiteral("base_")};
    return source;
}

QStringList TableNames(const QString &text)
{
    // Each line is matched on its own, so "^" means the start of that line. For example, "Table
    // 45200 create ABC" yields ABC, while a line with "alter" in place of "create" yields nothing.
    // Since \S+ stops at white space, a carriage return at the line's end stays out of the name.
    static const QRegularExpression create(QStringLiteral("^\\s*table\\s+\\d+\\s+create\\s+(\\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = create.match(line); m.hasMatch())
            out << m.captured(1);
    return out;
}

bool CreateIfNewDatabase(TDBAccess *Access, const std::function<void(const QString &)> &Log)
{
    // The text is read before the database is looked at, so a missing resource raises an error
    // even on a database that is not new.
    return CreateIfNewDatabase(Access, DeclarationText(), Log);
}

bool CreateIfNewDatabase(TDBAccess *Access, const QString &Text, const std::function<void(const QString &)> &Log)
{
    if (!IsNewDatabase(Access))
        return false;
    // Nothing of a database that already holds one of the tables is
    // replaced: the run stops before anything is created.
    QStringList present;
    for (const QString &table : TableNames(Text)) {
        QVariant id;
        // OBJECT_ID answers null when nothing has that name. It finds other objects too, so a view
        // of the same name also stops the run. All names are checked first, so that the error can
        // list every one found.
        QuerySingleValueWithParams(QStringLiteral("select OBJECT_ID(:T)"), {QStringLiteral("T"), table}, id, Access);
        if (id.isValid() && !id.isNull())
            present << table;
    }
    if (!present.isEmpty())
        throw EDBKernelError(
            QStringLiteral("The database has no version of module DATABASE but already holds %1 %2 of the clinical "
                           "base tables: none of them is created (nothing was changed or dropped).")
                .arg(present.size() == 1 ? QStringLiteral("the table") : QStringLiteral("the tables"),
                     present.join(QStringLiteral(", "))));
    // The replication module's RM_DATABASES, which the database-id columns
    // of every table link to, comes after the users' table (below): until
    // then the tables are made without those links, as the kernel's are.
    bool &withoutLinks = TTableStruct::WithoutDatabaseIdLinks();
    // The flag is shared beyond this function, so its former value is kept and put back on every
    // way out, including an exception. A flag that was already set stays set.
    const bool before = withoutLinks;
    withoutLinks = withoutLinks || !TableExistsInDatabase(QStringLiteral("RM_DATABASES"), Access);
    const auto restore = OnScopeExit([&] { withoutLinks = before; });
    TComponent owner;
    // The version belongs to the local owner and goes with it at the end of the function.
    auto *version = new TDBVersion(&owner);
    version->SetName(QStringLiteral("ClinicalBase"));
    version->ModuleName = QStringLiteral("DATABASE");
    version->Version = BaseVersion;
    version->SetAccess(Access);
    // The map ties number 45200 in the text to this version object. The two table flags are set
    // before Execute, which creates the tables.
    for (TTableStruct *ts : tabledecl::Declare(Text, {{BaseVersion, version}}, {}, Source())) {
        ts->System = true;
        ts->Replication = false;
    }
    // The tables and the version's record in one transaction.
    version->Execute();
    if (Log)
        Log(QStringLiteral("New database: the clinical base tables created (module DATABASE, version %1).")
                .arg(BaseVersion));
    return true;
}

bool CompleteReplicationSetup(TDBAccess *Access)
{
    const QString users = Access->UserTableName;
    // The tests run from left to right, so an empty user table name ends the check before any
    // query about it.
    if (users.isEmpty() || TableExistsInDatabase(QStringLiteral("RM_DATABASES"), Access) ||
        !TableExistsInDatabase(users, Access))
        return false;
    const QVariant stored = Access->SelectValue(
        QStringLiteral("select max(VERSION) from VERSION where upper(MODULE) = 'DATABASE'"));
    // The maximum over no rows is null, which counts as not being at the base. The comparison is
    // exact: at 45201 the function already answers false.
    if (stored.isNull() || stored.toInt() != BaseVersion)
        return false;
    const auto &setup = TKrnUpgrade::ReplicationSetupHook();
    // Without an installed hook the run stops with an error instead of going on with tables that
    // lack their links.
    if (!setup)
        throw EDBKernelError(QStringLiteral("The new database needs the replication module (table RM_DATABASES) "
                                            "and no replication setup is installed in this program."));
    // The setup has to come first, since the links added next refer to RM_DATABASES.
    setup(Access, 1);
    TKrnUpgrade::AddDatabaseLinksToAllTables(Access);
    return true;
}

bool PrepareNewDatabase(TDBAccess *Access, const std::function<void(const QString &)> &Log)
{
    const bool created = CreateIfNewDatabase(Access, Log);
    // The call stands before the test of Log on purpose: in the other order a caller without a log
    // would skip the replication setup. It runs whether or not the base was created just now, and
    // the result reports the creation alone.
    if (CompleteReplicationSetup(Access) && Log)
        Log(QStringLiteral("New database: the replication module set up."));
    return created;
}

} // namespace clinicalbase
