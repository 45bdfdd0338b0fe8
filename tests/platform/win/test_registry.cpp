// The registry stand-in: keys by path, string values, the per-user file
// and the machine-wide settings file.
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/platform/win/registry.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_registry_cpp {

// Points the per-user file at a folder that does not exist yet, so the first write has to create
// cfg/tessaron as well.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("cfg/tessaron/registry.ini"));
        orvwin::SetUserRegistryFile(file);
    }
    // gtest calls this even when an ASSERT ended the test early, and the path is withdrawn while
    // the temporary directory still exists.
    void TearDown() override { orvwin::SetUserRegistryFile(QString()); }
    // A missing file and an empty one both give an empty array, so a test that must tell them
    // apart checks for existence itself.
    QByteArray text()
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString file;
};

} // namespace test_registry_cpp

using test_registry_cpp::Registry;

TEST_F(Registry, KeysAreCreatedOnDemandAndFoundIgnoringCase)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\tessafin"), false));
    EXPECT_FALSE(QFileInfo::exists(file)); // a read creates nothing
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\tessafin"), true));
    reg.WriteString(QStringLiteral("Template"), QStringLiteral("C:\\Reports\\"));
    reg.CloseKey();

    // One section holds the full key path; the parent Software gets no line of its own, and
    // backslashes in a plain value are written singly.
    EXPECT_EQ(text(), QByteArray("[Software\\tessafin]\nTemplate=C:\\Reports\\\n"));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    TRegistry other;
    // Software exists only because a key below it does.
    EXPECT_TRUE(other.KeyExists(QStringLiteral("SOFTWARE")));
    // Leading, doubled and trailing backslashes do not matter, and the current path comes back in
    // the spelling used when the key was created.
    ASSERT_TRUE(other.OpenKeyReadOnly(QStringLiteral("\\software\\\\TESSAFIN\\")));
    EXPECT_EQ(other.CurrentPath(), QStringLiteral("Software\\tessafin"));
    EXPECT_TRUE(other.ValueExists(QStringLiteral("template")));
    EXPECT_EQ(other.ReadString(QStringLiteral("TEMPLATE")), QStringLiteral("C:\\Reports\\"));
    EXPECT_EQ(other.ReadString(QStringLiteral("Missing")), QString());

    // Relative paths go from the open key; a leading "\" from the root.
    ASSERT_TRUE(other.OpenKey(QStringLiteral("Sub"), true));
    EXPECT_EQ(other.CurrentPath(), QStringLiteral("Software\\tessafin\\Sub"));
    ASSERT_TRUE(other.OpenKey(QStringLiteral("\\Software"), false));
    // Only direct children are listed: Sub lies one level deeper and does not appear.
    EXPECT_EQ(other.GetKeyNames(), QStringList{QStringLiteral("tessafin")});
    // A "]" closes the section line in the file, so a key name containing one is turned down even
    // when creation is asked for.
    EXPECT_FALSE(other.OpenKey(QStringLiteral("bad]name"), true));
}

TEST_F(Registry, AwkwardNamesAndValuesReadBackAsWritten)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\t"), true));
    // Names and values with characters that could be taken for part of the file's syntax, along
    // with line breaks, outer spaces and Cyrillic. The unnamed value must stay apart from the one
    // named "@".
    const QList<QPair<QString, QString>> cases = {
        {QString(), QStringLiteral("default value")},
        {QStringLiteral("@"), QStringLiteral("at")},
        {QStringLiteral("a=b"), QStringLiteral("x=y")},
        {QStringLiteral("[sect"), QStringLiteral("  padded  ")},
        {QStringLiteral(";c"), QStringLiteral("line1\r\nline2\t\"q\"\\")},
        {QStringLiteral("\"q"), QStringLiteral("\"starts with a quote")},
        {QStringLiteral("empty"), QString()},
        {QString::fromUtf8("Имя"), QString::fromUtf8("Значение")},
    };
    for (const auto &c : cases)
        reg.WriteString(c.first, c.second);
    TRegistry again;
    ASSERT_TRUE(again.OpenKey(QStringLiteral("Software\\t"), false));
    // Eight entries must give eight names: none merged with another, and the line break inside a
    // value started no new entry.
    EXPECT_EQ(again.GetValueNames().size(), cases.size());
    for (const auto &c : cases) {
        EXPECT_TRUE(again.ValueExists(c.first)) << c.first.toStdString();
        EXPECT_EQ(again.ReadString(c.first), c.second) << c.first.toStdString();
    }
    // Deleting ignores case, so the second call finds nothing left, and the other object sees the
    // removal too.
    EXPECT_TRUE(again.DeleteValue(QStringLiteral("A=B")));
    EXPECT_FALSE(again.DeleteValue(QStringLiteral("a=b")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("a=b")));
}

TEST_F(Registry, ChangesOfAnotherWriterAreKept)
{
    TRegistry a, b;
    ASSERT_TRUE(a.OpenKey(QStringLiteral("Software\\k"), true));
    ASSERT_TRUE(b.OpenKey(QStringLiteral("Software\\k"), true));
    a.WriteString(QStringLiteral("One"), QStringLiteral("1"));
    b.WriteString(QStringLiteral("Two"), QStringLiteral("2"));
    // This write comes after b added Two. If a wrote back only what it knew from its own first
    // write, Two would be lost.
    a.WriteString(QStringLiteral("One"), QStringLiteral("one"));
    EXPECT_EQ(b.ReadString(QStringLiteral("One")), QStringLiteral("one"));
    EXPECT_EQ(a.ReadString(QStringLiteral("Two")), QStringLiteral("2"));

    // Deleting a key takes its sub-keys and closes it when open.
    ASSERT_TRUE(b.OpenKey(QStringLiteral("Sub"), true));
    // The leading backslash is needed because a still has Software\k open, and a relative path
    // would be looked up below that key.
    EXPECT_TRUE(a.DeleteKey(QStringLiteral("\\Software\\K")));
    EXPECT_FALSE(a.HasCurrentKey());
    EXPECT_FALSE(a.KeyExists(QStringLiteral("\\Software\\k\\Sub")));
    // With no key open the path counts from the root. Software existed only through k, so it is
    // gone as well.
    EXPECT_FALSE(a.KeyExists(QStringLiteral("Software")));
    EXPECT_FALSE(a.DeleteKey(QStringLiteral("Software\\k")));
}

TEST_F(Registry, FailuresAreReported)
{
    TRegistry reg;
    EXPECT_THROW(reg.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException); // no key open

    // A file that cannot be written: creation fails, writing raises.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    orvwin::SetUserRegistryFile(dir.filePath(QStringLiteral("blocker/registry.ini")));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\x"), true));

    // The machine's keys are read from the machine-wide settings file and
    // are read-only here.
    const QString machine = dir.filePath(QStringLiteral("machine.ini"));
    orvwin::SetMachineSettingsFile(machine);
    ASSERT_TRUE(orvwin::WriteMachineSetting(QStringLiteral("Software\\tessafin"), QStringLiteral("Root"),
                                            QStringLiteral("D:\\Tessaron")));
    TRegistry lm(TRegRoot::LocalMachine);
    // Key and value names are matched without regard to case here too: SOFTWARE\Tessafin and root
    // find what was written as Software\tessafin and Root.
    ASSERT_TRUE(lm.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Tessafin")));
    EXPECT_EQ(lm.ReadString(QStringLiteral("root")), QStringLiteral("D:\\Tessaron"));
    // Writing a value raises an exception although the key is open, while asking to create a key
    // just returns false.
    EXPECT_THROW(lm.WriteString(QStringLiteral("Root"), QStringLiteral("x")), ERegistryException);
    EXPECT_FALSE(lm.OpenKey(QStringLiteral("\\Software\\New"), true));
    // TearDown resets only the per-user file, so the machine-wide path is withdrawn here.
    orvwin::SetMachineSettingsFile(QString());
}
