/*
 * Prepares a patient database, two template folders and a recording dialog for tests of the stat
 * tools, and puts the process-wide settings back afterwards. The database comes from the base
 * fixture, so its SetUp runs first and its TearDown last. Template paths lead into a temporary
 * directory that disappears with the fixture.
 */
#pragma once
// The patient database of the kernel's tests with the schema engine's
// metadata columns, a report root for Setup.ini and script files, and the
// user at the message boxes.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"

#include "tests/dbkernel/patient_fixture.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace test_stat_tools {

class ToolsDb : public patientfixture::LinksDb
{
protected:
    void SetUp() override
    {
        LinksDb::SetUp();
        kernel_db::CreateSchemaMetadataTables(access);
        access.ExecSQL("create table CACHESYS(ALIAS varchar(60) not null, VERSION int not null)");
        FreeIniFileCash();
        // Shared path first, private path second; TearDown restores them by these positions.
        saved_ = {KrnEnv().SharedTemplatesPath, KrnEnv().PrivateTemplatesPath};
        KrnEnv().SharedTemplatesPath = root.path() + QStringLiteral("/Stat/");
        KrnEnv().PrivateTemplatesPath = root.path() + QStringLiteral("/Priv/");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        FreeIniFileCash();
        KrnEnv().SharedTemplatesPath = saved_[0];
        KrnEnv().PrivateTemplatesPath = saved_[1];
        LinksDb::TearDown();
    }
    QString value(const QString &sql) { return access.SelectValue(sql).toString(); }
    // A file that cannot be opened reads as empty, so a check for absence needs more than this
    // result.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir root;
    std::shared_ptr<test_support::RecordingDialog> dialogs;

private:
    QStringList saved_;
};

} // namespace test_stat_tools
