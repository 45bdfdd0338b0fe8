// TIniFile: the private-profile behaviour the launcher and the viewer rely
// on (read at every call, case-insensitive names, trimmed values, keys
// without "=", write-through in Windows-1251 with CR LF).
#include "orv_lib/platform/rtl/inifile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_inifile_cpp {

// Gives each test its own temporary folder and ini path. The helpers work on raw bytes, so line
// ends and the Windows-1251 encoding are compared exactly.
class IniFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so dir has to be declared first: members are initialised in the order of
    // declaration.
    QString name = dir.filePath(QStringLiteral("Varnodex.ini"));
    // Replaces the whole file. The QFile closes on return, which puts the bytes on disk before a
    // TIniFile reads them. The assertion needs a void function and leaves only this helper, not
    // the test.
    void write(const QByteArray &bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened reads as empty, which then fails the comparison in the test.
    QByteArray read()
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniFile, ReadsLikeThePrivateProfileFunctions)
{
    // Mixes CR LF and bare LF line ends. The escaped bytes spell a Cyrillic section, key value and
    // all, in Windows-1251.
    write("; comment\r\n[Database]\r\n  Server =  \\\\srv\\base  \r\nQuoted=\" a \"\r\n"
          "[SimpleUpgrades]\r\nReports\\*.fr3\r\n*.dll=ignored\r\n;x=1\r\n[Start]\nIsLogBroker=1\n"
          "Hex=$1F\nBad=abc\n[\xcf\xf0\xe8\xec\xe5\xf0]\nKey=\xe7\xed\xe0\xf7\xe5\xed\xe8\xe5\n");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("DATABASE", "server", "x"), "\\\\srv\\base");
    // Blanks outside the quotes are trimmed, those inside them survive, and the quotes go.
    EXPECT_EQ(ini.ReadString("Database", "Quoted", "x"), " a ");
    EXPECT_EQ(ini.ReadString("Database", "Missing", "def"), "def");
    // A line without "=" counts as a key; a line starting with ";" does not.
    EXPECT_EQ(ini.ReadSection("simpleupgrades"), (QStringList{"Reports\\*.fr3", "*.dll"}));
    EXPECT_EQ(ini.ReadInteger("Start", "IsLogBroker", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Start", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Start", "Bad", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Start", "IsLogBroker", false));
    EXPECT_TRUE(ini.ReadBool("Start", "None", true));
    EXPECT_EQ(ini.ReadString(QString::fromUtf8("пример"), "key", ""), QString::fromUtf8("значение"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Database", "SimpleUpgrades", "Start", QString::fromUtf8("Пример")}));
    EXPECT_TRUE(ini.ValueExists("start", "HEX"));
    EXPECT_FALSE(ini.SectionExists("Items"));

    // Nothing is cached: a change on disk shows at the next call.
    write("[Start]\r\nIsLogBroker=0\r\n");
    // The default 5 tells a stored 0 from a missing key.
    EXPECT_EQ(ini.ReadInteger("Start", "IsLogBroker", 5), 0);
}

TEST_F(IniFile, WritesThroughKeepingTheOtherLines)
{
    write("; keep me\r\n[Start]\r\nIsLogBroker=0\r\n\r\n[Other]\r\nA=1\r\n");
    TIniFile ini(name);
    ini.WriteString("START", "islogbroker", "1");
    ini.WriteString("Start", "CacheServiceUpdateStatus", "202612151405_01_06");
    ini.WriteString(QString::fromUtf8("Новая"), "Key", QString::fromUtf8("да"));
    // A replaced line takes the caller's spelling of the key. A new key goes after the section's
    // last filled line, ahead of the blank one, and a new section goes to the end behind a blank
    // line.
    EXPECT_EQ(read(), "; keep me\r\n[Start]\r\nislogbroker=1\r\nCacheServiceUpdateStatus=202612151405_01_06\r\n\r\n"
                      "[Other]\r\nA=1\r\n\r\n[\xcd\xee\xe2\xe0\xff]\r\nKey=\xe4\xe0\r\n");
    ini.DeleteKey("Other", "a");
    ini.EraseSection("start");
    // Deleting the last key leaves the header [Other], while erasing a section also removes the
    // blank line that closed it.
    EXPECT_EQ(read(), "; keep me\r\n[Other]\r\n\r\n[\xcd\xee\xe2\xe0\xff]\r\nKey=\xe4\xe0\r\n");

    TIniFile missingFolder(dir.filePath("no/such/folder.ini"));
    EXPECT_THROW(missingFolder.WriteString("A", "B", "C"), EIniFileException);
}

} // namespace test_inifile_cpp
