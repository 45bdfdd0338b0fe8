// keystamp_sampledb <database folder> [rows]: writes the stand-in database
// CLINIC.standin into the folder, with the kernel's tables and two
// application tables whose KRN_GUID is empty: PATIENTS (integer key, 5000
// rows or as many as asked) and CODES (text key, 1500 rows).  It stands in
// for a database made by the setup program, for trying Keystamp by hand.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "tests/tools/keystamp/keystamp_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: keystamp_sampledb <database folder> [rows]\n");
        return 2;
    }
    try {
        const QString folder = QDir(args[1]).absolutePath();
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath(QStringLiteral("CLINIC.standin")));
        TDBAccess a;
        keystamp_fixture::ConnectToFolder(a, folder, QStringLiteral("CLINIC"));
        keystamp_fixture::CreateKernelTables(a);
        keystamp_fixture::AddTable(a, QStringLiteral("PATIENTS"));
        keystamp_fixture::AddManyRows(a, QStringLiteral("PATIENTS"), args.size() > 2 ? args[2].toInt() : 5000);
        keystamp_fixture::AddTable(a, QStringLiteral("CODES"), true);
        keystamp_fixture::AddRows(a, QStringLiteral("CODES"), 1, 1500, 1, true);
        a.Disconnect(false, false);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
