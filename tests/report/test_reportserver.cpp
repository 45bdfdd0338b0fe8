// The report server's folders and where they are recorded.
#include "orv_lib/platform/win/registry.h"
#include "orv_lib/report/reportserver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

TEST(ReportServer, FoldersGetTheirDelimiterAndAreRecordedForTheUser)
{
    QTemporaryDir dir;
    orvwin::SetUserRegistryFile(dir.filePath(QStringLiteral("registry.ini")));
    TReportServer rs;
    rs.RegPath = QStringLiteral("tessafin");
    rs.SetTemplateDir(QStringLiteral("C:\\Reports"));
    rs.SetTempDir(QStringLiteral("\\\\srv\\share\\Temp\\"));
    EXPECT_EQ(rs.TemplateDir(), QStringLiteral("C:\\Reports\\"));
    EXPECT_EQ(rs.TempDir(), QStringLiteral("\\\\srv\\share\\Temp\\"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\tessafin")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Template")), QStringLiteral("C:\\Reports\\"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("TempDir")), QStringLiteral("\\\\srv\\share\\Temp\\"));

    // An empty folder stays empty (and is recorded so); without a RegPath
    // nothing is written.
    rs.SetTempDir(QString());
    EXPECT_EQ(rs.TempDir(), QString());
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("TempDir")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("TempDir")), QString());
    TReportServer quiet;
    quiet.SetTemplateDir(QStringLiteral("D:\\Other"));
    EXPECT_EQ(quiet.TemplateDir(), QStringLiteral("D:\\Other\\"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Template")), QStringLiteral("C:\\Reports\\"));

    // A registry that cannot be written is an error, the folder is kept.
    orvwin::SetUserRegistryFile(dir.filePath(QStringLiteral("registry.ini/blocked")));
    EXPECT_THROW(rs.SetTemplateDir(QStringLiteral("E:\\R")), ERegistryException);
    EXPECT_EQ(rs.TemplateDir(), QStringLiteral("E:\\R\\"));
    orvwin::SetUserRegistryFile(QString());
}
