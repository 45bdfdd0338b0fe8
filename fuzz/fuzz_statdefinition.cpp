// Definition files of the statistic reports: any bytes load headless into a
// holder over a small metadata without crashing; what that load kept is
// saved, loaded again and saved again to the same bytes.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/stat/design/statquery.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

struct World {
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    QTemporaryDir dir;
    QTemporaryDir cache;
    TDBAccess access;

    World()
    {
        RegisterStandinDatabase(QStringLiteral("fuzz_statdefinition"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("fuzz_statdefinition"), db->DatabaseName());
        access.CacheFolder = cache.path();
        // The database is still empty at this point, so connecting skips metadata, macros and the
        // version check. The metadata tables are created and filled next, and only then does
        // LoadMetadata read them; the order matters.
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        kernel_db::DescribeTable(access, QStringLiteral("CLIENTS"), QStringLiteral("CLIENTS_ID"),
                                 {{QStringLiteral("CLIENTS_ID"), dtInteger},
                                  {QStringLiteral("NAME"), dtString},
                                  {QStringLiteral("BIRTH"), dtDate}},
                                 QStringLiteral("Label=Clients"));
        kernel_db::DescribeTable(access, QStringLiteral("ITEMS"), QStringLiteral("ITEMS_ID"),
                                 {{QStringLiteral("ITEMS_ID"), dtInteger},
                                  {QStringLiteral("CLIENTS_ID"), dtInteger},
                                  {QStringLiteral("PRICE"), dtMoney}},
                                 QStringLiteral("Label=Items"));
        // Joins the two tables on CLIENTS_ID, a column both descriptions above declare.
        kernel_db::DescribeLink(access, QStringLiteral("CLIENTS"), QStringLiteral("ITEMS"), QStringLiteral("CLIENTS_ID"),
                                QStringLiteral("CLIENTS_ID"), QStringLiteral("R"), QStringLiteral("Label=Owner"));
        access.LoadMetadata();
        // These paths belong to the environment, not to this object. The shared one must stay the
        // same folder that file() builds its names in.
        KrnEnv().SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
        KrnEnv().PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");
    }
    QString file(const char *name) const { return dir.path() + QStringLiteral("/Stat/") + QString::fromLatin1(name); }
};

World &world()
{
    // Built on the first input and never deleted, so the cost of the setup is paid once per
    // process.
    static World *w = new World;
    return *w;
}

// One load and save through a fresh holder, so the second pass can take nothing from the first
// except the file. Returns the bytes on disk, or an empty array if the result cannot be opened.
QByteArray loadAndSave(TDBAccess &access, const QString &from, const QString &to)
{
    TfStatQuery h;
    h.SetDBAccess(&access);
    h.Headless = true;
    h.CollectLoadMessages = true;
    h.LoadDefinition(from);
    // The output names repeat for every input, so a result left by the previous one has to go,
    // both on disk and in the INI engine.
    QFile::remove(to);
    IniFileForget(to);
    h.SaveDefinition(to);
    // The result is read below with QFile, past the INI engine, so the engine's cache is released
    // first.
    FreeIniFileCash();
    QFile f(to);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    World &w = world();
    // IN.ini is rewritten under the same name each time; content cached from the previous input
    // must not stand in for the new bytes.
    FreeIniFileCash();
    const QString input = w.file("IN.ini");
    QDir().mkpath(w.dir.path() + QStringLiteral("/Stat"));
    {
        // The inner scope closes the file, so its bytes are written out before the INI engine
        // looks at it.
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(fuzz_support::bytes(data, size));
    }
    // A file the INI engine holds for missing (an empty one) is refused with
    // the missing-file message and nothing else.
    if (!IniFileExists(input)) {
        TfStatQuery h;
        h.SetDBAccess(&w.access);
        h.Headless = true;
        try {
            h.LoadDefinition(input);
        } catch (const Exception &) {
            return 0;
        }
        std::abort();
    }
    // The request files of a definition saved with them are not there: the
    // load goes on from the definition.
    const QByteArray first = loadAndSave(w.access, input, w.file("A.ini"));
    const QByteArray second = loadAndSave(w.access, w.file("A.ini"), w.file("B.ini"));
    // The first save is the reference, not the input, because loading may drop or normalise what
    // arbitrary bytes held.
    fuzz_support::same(first == second, "definition saved, loaded and saved again");
    return 0;
}
