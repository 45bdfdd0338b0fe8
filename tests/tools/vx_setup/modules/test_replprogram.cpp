// The setup program on a database whose kernel stopped at version 16 and
// which has the users' table (and the other clinical tables): the kernel's step 17 sets up the replication
// module through the program's setup.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/data/paradoxtable.h"
#include "tools/vx_setup/migrations/clinicalbase.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_replprogram_cpp {

void pointAtFile(TDBAccess &access, const QString &file)
{
    TDBConnectionParams &p = access.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
    p.SetServerName(file);
    p.SetDatabaseName(QStringLiteral("VARNODEX"));
    access.Login = QStringLiteral("sa");
    access.Password = QStringLiteral("secret");
}

TEST(ReplicationProgram, Step17OfASilentRunInstallsReplicationVersion1)
{
    QTemporaryDir tmp;
    const QString base = tmp.filePath(QStringLiteral("base"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/upgrade")));
    const QString file = base + QStringLiteral("/VARNODEX.standin");
    InitSchemaEngine();
    {
        TDBAccess access;
        pointAtFile(access, file);
        access.Connect(7);
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        access.AddTableLinkKind();
        for (int v = 8; v <= 16; ++v)
            if (v == 11)
                access.ExecSQL(QStringLiteral("update VERSION set VERSION = 11 where MODULE = 'DBKERNEL'"));
            else
                ASSERT_TRUE(TKrnUpgrade::RunStep(&access, v)) << v;
        // The clinical tables an installed database has, the users' table
        // among them (the finance module the program carries alters them).
        access.SetUserTableName(QStringLiteral("MEDECINS"));
        ASSERT_TRUE(clinicalbase::CreateIfNewDatabase(&access));
        access.Disconnect(false, false);
    }
    {
        QFile f(base + QStringLiteral("/VARNODEX.VER"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n");
        // The folder's diagnosis classification (empty) that a domain step reads.
        TParadoxWriter::ClassificationTable().Write(base + QStringLiteral("/CIM10.DB"));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), tmp.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("ORV_MACHINE_SETTINGS"), tmp.filePath(QStringLiteral("machine.ini")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(tmp.path());
    p.start(QStringLiteral(VX_SETUP_PROGRAM),
            {QStringLiteral("-silence"), QStringLiteral("-usewinntauth"), QStringLiteral("-config"), base});
    // As long as the run takes (minutes under the sanitizers): the test's own
    // time limit bounds it.
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString();
    QFile logFile(base + QStringLiteral("/UpgradeLog.txt"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QStringDecoder("windows-1251").decode(logFile.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("Module DBKernel, version was set to 26"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Module TESSAFIN, version was set to 56"))) << log.toStdString();

    TDBAccess access;
    pointAtFile(access, file);
    access.Connect(7);
    // Version 1 from step 17; the domain steps 72077, 72134, 75018, 75074, 75107 and 75127 bring it to 2,
    // 3, 4, 5, 6, then 7, the steps from 75132 on to 11, 75201 and 75217 to 12 and 13, and 75372 to 14.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'REPLICATION'")).toInt(), 14);
    // The module's two links of MEDECINS (later steps may add others).
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from TABLELINK where PARENT = 'RM_DATABASES' and "
                                                "CHILD = 'MEDECINS' and REF_FIELDS in ('KRN_CREATE_DATABASE_ID', "
                                                "'KRN_MODIFY_DATABASE_ID')"))
                  .toInt(),
              2);
    access.Disconnect(false, false);
}

} // namespace test_replprogram_cpp
