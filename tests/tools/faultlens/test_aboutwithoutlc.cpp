// The about box: its texts file, the system information and the links.
#include "tools/faultlens/ui/aboutwithoutlc.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/identity.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_aboutwithoutlc {

// Drives the about box mostly through its form: a test creates it, calls Fill with an application
// record and the path of a texts file in a temporary folder, then reads labels, visibility and the
// collected system text. Since that folder is new each time, the texts file starts missing, empty
// or with just the entries the test wrote. Link targets and field defaults are checked through
// free functions, without a window. The helper reads the texts file back as Cp1251, so Cyrillic
// can be compared, and gives an empty text when the file can't be opened.
QString fileText(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return Cp1251::decode(f.readAll());
}

} // namespace test_aboutwithoutlc

TEST(AboutBox, EmptyTextsFileGetsTheDefaults)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("AboutAppDlg.ini"));
    // The unnamed QFile closes at the end of the statement and leaves a file of zero bytes, so
    // Fill meets an empty file here, not a missing one.
    QFile(ini).open(QIODevice::WriteOnly);
    TAppAboutInfo info;
    info.Title = QStringLiteral("Faultlens");
    info.VersionLine = QStringLiteral("1.0");
    std::unique_ptr<TfmAboutApp> box(CreateForm<TfmAboutApp>());
    box->Fill(info, ini);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("О программе Faultlens"));
    // Only the start is compared; what follows the bracket is left open.
    EXPECT_TRUE(box->lblVersion->text().startsWith(QStringLiteral("1.0 (")));
    EXPECT_EQ(box->bbtnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(box->btnSysInfo->text(), QStringLiteral("Рес&урсы"));
    const QString text = test_aboutwithoutlc::fileText(ini);
    // The file was empty before Fill, so a key found now was written by the form itself. Only
    // bbtnOk_Caption is checked together with its value.
    for (const char *key : {"AboutAppFmt=", "VersionFmt=", "UserLogin=", "Database=", "ServerProccessID=",
                            "WindowsLogin=", "Network=", "PrivateDir=", "ServerDir=", "PhoneFmt=",
                            "bbtnOk_Caption=OK", "btnSysInfo_Caption="})
        EXPECT_TRUE(text.contains(QLatin1String(key))) << key;
    // Searched without an equals sign, so these names fail the check wherever they stand in the
    // file.
    for (const char *key : {"ReleaseCode", "DatabseVer", "DatabseDir", "ComputerID"})
        EXPECT_FALSE(text.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(text.contains(QStringLiteral("Пользователь Windows: %S")));
}

TEST(AboutBox, TranslatedTextsAreUsed)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("AboutAppDlg.ini"));
    {
        // The inner block destroys the writer before Fill reads the same path.
        TIniFileFake f(ini);
        f.WriteString(QStringLiteral("About_LocalStrings"), QStringLiteral("AboutAppFmt"), QStringLiteral("About %s"));
        f.WriteString(QStringLiteral("About_LocalStrings"), QStringLiteral("Database"), QStringLiteral("Base: %s"));
        f.WriteString(QStringLiteral("About_ControlsLocalStrings"), QStringLiteral("btnSysInfo_Caption"),
                      QStringLiteral("&Resources"));
    }
    TAppAboutInfo info;
    info.Title = QStringLiteral("Faultlens");
    info.Database = QStringLiteral("CLINIC");
    info.ServerProcessID = QStringLiteral("57");
    std::unique_ptr<TfmAboutApp> box(CreateForm<TfmAboutApp>());
    box->Fill(info, ini);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Faultlens"));
    // Two fields are set, so two lines come out, each ended by CR LF. Database uses the format
    // from the file, while the process number falls back to the default text because the file has
    // no entry for it.
    EXPECT_EQ(box->SysInfoText(),
              QStringLiteral("Base: CLINIC\r\nID пользовательского процесса (@@SPID): 57\r\n"));
    EXPECT_EQ(box->btnSysInfo->text(), QStringLiteral("&Resources"));
    EXPECT_FALSE(box->btnSysInfo->isHidden());
    EXPECT_TRUE(box->memSysInfo->isHidden());
    // isVisible is true only when the parents are shown too, so the box must be shown before the
    // click; isHidden above has no such need.
    box->show();
    QTest::mouseClick(box->btnSysInfo, Qt::LeftButton);
    EXPECT_TRUE(box->memSysInfo->isVisible());
    // The edit hands its lines back with a plain LF where SysInfoText has CR LF.
    EXPECT_EQ(box->memSysInfo->toPlainText(), QStringLiteral("Base: CLINIC\nID пользовательского процесса (@@SPID): 57\n"));
}

TEST(AboutBox, NoSystemInformationHidesItsButton)
{
    QTemporaryDir dir;
    TAppAboutInfo info;
    std::unique_ptr<TfmAboutApp> box(CreateForm<TfmAboutApp>());
    // Nothing created this file, so Fill has to manage without one.
    box->Fill(info, dir.filePath(QStringLiteral("AboutAppDlg.ini")));
    EXPECT_EQ(box->SysInfoText(), QString());
    EXPECT_TRUE(box->btnSysInfo->isHidden());
}

TEST(AboutBox, LinkTargets)
{
    // A target comes out in lower case, stops at a space or comma and gets its scheme put in front
    // unless the text already has it. A text with no link gives an empty string.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("Mail: Support@Tessaron.Example"), QStringLiteral("mailto:support@tessaron.example")},
        {QStringLiteral("E-mail:John.Doe@Clinic.ORG, any day"), QStringLiteral("mailto:john.doe@clinic.org")},
        {QStringLiteral("Site: WWW.Tessaron.Example/Help more"), QStringLiteral("http://www.tessaron.example/help")},
        {QStringLiteral("see HTTP://Host.Example, thanks"), QStringLiteral("http://host.example")},
        {QStringLiteral("Write to help@example.org"), QString()}, // no "mail" word: not a mail link
        {QStringLiteral("Tessaron"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AboutLinkTarget(c.first), c.second) << c.first.toStdString();
}

TEST(AboutBox, LinkLabelsOpenThroughTheShellInLowerCase)
{
    QTemporaryDir dir;
    TAppAboutInfo info;
    info.Title = QStringLiteral("Faultlens");
    std::unique_ptr<TfmAboutApp> box(CreateForm<TfmAboutApp>());
    box->Fill(info, dir.filePath(QStringLiteral("AboutAppDlg.ini")));
    QStringList opened;
    // Takes the place of the real opener, so a click only adds to the list and starts no mail
    // program or browser.
    box->OpenLink = [&](const QString &target) { opened << target; };
    box->show();
    EXPECT_EQ(box->lblMailTo->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(box->lblMailTo->font().underline());
    EXPECT_FALSE(box->lblAppTitle->font().underline());
    QTest::mouseClick(box->lblMailTo, Qt::LeftButton);
    QTest::mouseClick(box->lblWebSite, Qt::LeftButton);
    // The title is no link: this third click must add nothing to the two targets expected below.
    QTest::mouseClick(box->lblAppTitle, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("mailto:support@tessaron.example"),
                                   QStringLiteral("http://www.tessaron.example")}));
    EXPECT_TRUE(box->lOurName->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(box->lOurName->text().contains(QStringLiteral("%s")));
}

TEST(AboutBox, DefaultsFillTheEmptyFields)
{
    TAppAboutInfo info;
    info.ExtraText = QStringLiteral("extra");
    info.Network = QStringLiteral("CLINICNET");
    // Network was set and stays, WindowsLogin was empty and gets the login name, but ExtraText is
    // cleared although it had a value.
    FillAboutDefaults(info);
    EXPECT_EQ(info.WindowsLogin, orvwin::LoginName());
    EXPECT_EQ(info.Network, QStringLiteral("CLINICNET"));
    EXPECT_TRUE(info.VersionLine.startsWith(QStringLiteral("Версия ")));
    EXPECT_EQ(info.ExtraText, QString());
}

TEST(AboutBoxScreenshot, WrittenOnRequest)
{
    // An unset variable and an empty one both read as empty, and both skip the test.
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    QTemporaryDir dir;
    TAppAboutInfo info;
    info.Title = QStringLiteral("Faultlens");
    info.Description = QStringLiteral("Error report viewer");
    info.Database = QStringLiteral("CLINIC");
    info.UserLogin = QStringLiteral("doctor");
    FillAboutDefaults(info);
    std::unique_ptr<TfmAboutApp> box(CreateForm<TfmAboutApp>());
    box->Fill(info, dir.filePath(QStringLiteral("AboutAppDlg.ini")));
    box->show();
    QTest::mouseClick(box->btnSysInfo, Qt::LeftButton);
    // Runs the event loop for 200 ms, so the opened system information is laid out before the
    // picture is taken.
    QTest::qWait(200);
    EXPECT_TRUE(box->grab().save(out + QStringLiteral("/faultlens-about.png")));
}
