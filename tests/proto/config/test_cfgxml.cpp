// The settings files of the configuration tree: the XML dialect written
// byte for byte and read back, defaults left out, missing and damaged
// files, and two writers of one file.
#include "orv_lib/platform/win/sharemode.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgxml.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace test_cfgxml {

// A file that cannot be opened gives "<missing>" and not an empty array, so a comparison can tell
// an absent file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the folder when needed and replaces the old content. It returns void because ASSERT_TRUE
// needs that, and a failed assertion leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test its own temporary folder and a way to build equal trees over one file. Calling
// tree() again acts as a second program, or a later run, that knows the same settings but shares
// no nodes with the first.
class CfgXml : public ::testing::Test
{
protected:
    // A tree "Local" bound to the file (CreateUnknownNodes as given).
    std::unique_ptr<TCfgNode> tree(bool createUnknown = false)
    {
        auto root = std::make_unique<TCfgNode>(QStringLiteral("Local"));
        root->DefineGroup(QString());
        auto storer = std::make_unique<TCfgXmlStorer>(file);
        // Decides what loading does with file entries that have no node defined below: false drops
        // them, true adds nodes for them.
        storer->CreateUnknownNodes = createUnknown;
        root->SetStorer(std::move(storer));
        root->GetNode(QStringLiteral("A"))->DefineString(QString(), QStringLiteral("x"));
        root->GetNode(QStringLiteral("B"))->DefineInteger(QString(), 5);
        TCfgNode *g = root->GetNode(QStringLiteral("G"))->DefineGroup(QString());
        g->GetNode(QStringLiteral("C"))->DefineBoolean(QString(), false);
        // The tests leave E/F at its default, so the group E is missing from the expected files: a
        // group with nothing to store is not written.
        root->GetNode(QStringLiteral("E"))->DefineGroup(QString())->GetNode(QStringLiteral("F"))->DefineInteger(
            QString(), 1);
        TCfgNode *d = root->GetNode(QStringLiteral("D"))->DefineDynamicGroup(QString());
        // What is defined on the template appears in the children of D, both those added by
        // AddChild and those read from the file. An item therefore has X with the value "d"
        // without storing it.
        TCfgNode *tpl = static_cast<TDynamicGroupEditProps *>(d->EditProps())->Template();
        tpl->DefineGroup(QStringLiteral("Item"));
        tpl->GetNode(QStringLiteral("X"))->DefineString(QString(), QStringLiteral("d"));
        root->GetNode(QStringLiteral("R"))->DefineString(QString(), QString());
        return root;
    }
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it. The folder "sub" does not exist at first,
    // and the storer has to create it.
    QString file = dir.filePath(QStringLiteral("sub/local.XML"));
};

TEST_F(CfgXml, WritesTheDialectByteForByte)
{
    auto root = tree();
    // The value holds the characters the dialect replaces: "=" becomes &eq, "<" &lt, ">" &gt, the
    // quote &quot, "/" &fwsl, and CR and LF become &cr and &lf. The names carry no closing
    // semicolon, and the ampersand at the end stays as it is.
    root->GetNode(QStringLiteral("A"))->SetAsString(QStringLiteral("v=1<>\"/\r\n&"));
    root->GetNodeByPath(QStringLiteral("G/C"))->SetAsBoolean(true);
    // The four Cyrillic letters are expected as four bytes in the file, so the text is stored in a
    // single-byte code page and not in UTF-8.
    root->GetNode(QStringLiteral("R"))->SetAsString(QString::fromUtf8("Тест"));
    TCfgNode *d = root->GetNode(QStringLiteral("D"));
    auto *dyn = static_cast<TDynamicGroupEditProps *>(d->EditProps());
    dyn->AddChild(d, QStringLiteral("Item_1"), QStringLiteral("First"));
    dyn->AddChild(d, QStringLiteral("Item_2"), QStringLiteral("Second / 2"));
    root->Apply(false);
    // B and E are absent because they hold defaults. The two items are written although their X is
    // a default, since their existence and caption are themselves data. Only the second carries an
    // Order, which is 1.
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n"
                                         "\t<A Value=\"v&eq1&lt&gt&quot&fwsl&cr&lf&\"/>\r\n"
                                         "\t<G>\r\n"
                                         "\t\t<C Value=\"1\"/>\r\n"
                                         "\t</G>\r\n"
                                         "\t<D>\r\n"
                                         "\t\t<Item_1 Caption=\"First\">\r\n"
                                         "\t\t</Item_1>\r\n"
                                         "\t\t<Item_2 Caption=\"Second &fwsl 2\" Order=\"1\">\r\n"
                                         "\t\t</Item_2>\r\n"
                                         "\t</D>\r\n"
                                         "\t<R Value=\"\xD2\xE5\xF1\xF2\"/>\r\n"
                                         "</Local>\r\n"));
    // After the save the flag tells which nodes the file holds: A was written, B was left out as a
    // default.
    EXPECT_TRUE(root->GetNode(QStringLiteral("A"))->InStorage);
    EXPECT_FALSE(root->GetNode(QStringLiteral("B"))->InStorage);

    // Read back by another tree: the same values, the children of the
    // dynamic group with their captions.
    auto again = tree();
    // No explicit load is needed: asking for a value reads the file first.
    EXPECT_EQ(again->GetNode(QStringLiteral("A"))->GetValue(), QStringLiteral("v=1<>\"/\r\n&"));
    EXPECT_TRUE(again->GetNodeByPath(QStringLiteral("G/C"))->GetAsBoolean());
    EXPECT_EQ(again->GetNode(QStringLiteral("R"))->GetValue(), QString::fromUtf8("Тест"));
    EXPECT_EQ(again->GetNodeByPath(QStringLiteral("D/Item_2"))->EditProps()->Caption(), QStringLiteral("Second / 2"));
    EXPECT_EQ(again->GetNodeByPath(QStringLiteral("D/Item_2"))->Order, 1);
    // X is not in the file; it comes from the template of D.
    EXPECT_EQ(again->GetNodeByPath(QStringLiteral("D/Item_1/X"))->GetValue(), QStringLiteral("d"));
}

TEST_F(CfgXml, ReadsValuesUnknownLeavesAndTimeStamps)
{
    writeFile(file, "<Local>\r\n"
                    "\t<A Value=\"a&ltb &amp; c\"/>\r\n"
                    "\t<Unknown Value=\"1\"/>\r\n"
                    "\t<G>\r\n"
                    "\t\t<C Value=\"1\" UserModified=\"05.03.2024 14:07:09\"/>\r\n"
                    "\t\t<New Value=\"n\"/>\r\n"
                    "\t</G>\r\n"
                    "\t<R Value=\"\xD2\xE5\xF1\xF2\"/>\r\n"
                    "</Local>\r\n");
    auto root = tree(false);
    // "&lt" written by hand reads as "<": the ampersand is not escaped.
    EXPECT_EQ(root->GetNode(QStringLiteral("A"))->GetValue(), QStringLiteral("a<b &amp; c"));
    // HasChild is used because GetNode makes a node that is not there, as tree() relies on, and
    // would hide the result.
    EXPECT_FALSE(root->HasChild(QStringLiteral("Unknown")));
    EXPECT_FALSE(root->GetNode(QStringLiteral("G"))->HasChild(QStringLiteral("New")));
    TCfgNode *c = root->GetNodeByPath(QStringLiteral("G/C"));
    EXPECT_TRUE(c->GetAsBoolean());
    // The stamp in the file is day first: 05.03.2024 is the 5th of March. In the format string
    // "mm" is the month and "nn" the minutes.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), c->UserModified),
              QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_EQ(root->GetNode(QStringLiteral("R"))->GetValue(), QString::fromUtf8("Тест"));

    auto open = tree(true);
    // The unknown nodes exist only once the file has been read, so the load is asked for before
    // they are looked up.
    open->Load(false);
    EXPECT_EQ(open->GetNode(QStringLiteral("Unknown"))->ValueText(), QStringLiteral("1"));
    EXPECT_EQ(open->GetNodeByPath(QStringLiteral("G/New"))->ValueText(), QStringLiteral("n"));
}

TEST_F(CfgXml, DefaultsAreNotWrittenAndAMissingFileIsCreatedEmpty)
{
    auto root = tree();
    // Reading a value is enough to create the missing file and its folder; the file stays at zero
    // bytes because there is nothing but defaults.
    EXPECT_EQ(root->GetNode(QStringLiteral("B"))->GetAsInteger(), 5);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // Foreign text is planted after the load. Save with no changes must not write, so the text
    // survives; the Apply further down, with B changed to 6, replaces it completely.
    writeFile(file, "kept as it was");
    root->Storer()->Save();
    EXPECT_EQ(readFile(file), QByteArray("kept as it was"));

    // A value put back to its default leaves the file.
    root->GetNode(QStringLiteral("B"))->SetAsInteger(6);
    root->Apply(false);
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n\t<B Value=\"6\"/>\r\n</Local>\r\n"));
    // 5 is the default of B, so its line disappears, while A, changed in the same step, is
    // written.
    root->GetNode(QStringLiteral("B"))->SetAsInteger(5);
    root->GetNode(QStringLiteral("A"))->SetAsString(QStringLiteral("y"));
    root->Apply(false);
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n\t<A Value=\"y\"/>\r\n</Local>\r\n"));
}

TEST_F(CfgXml, ADamagedFileIsSetAsideAndTheDefaultsHold)
{
    // Several cases hold readable values ahead of the damage, such as "bad" for A or 1 for G/C.
    // They must not reach the tree: a damaged file counts as a whole, even when only text after
    // the closed root is wrong.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"root not closed", "<Local>\r\n\t<A Value=\"bad\"/>\r\n"},
        {"group not closed", "<Local>\r\n\t<G>\r\n\t\t<C Value=\"1\"/>\r\n</Local>\r\n"},
        {"no node name", "<Local>\r\n\t<1A Value=\"bad\"/>\r\n</Local>\r\n"},
        {"cut inside a tag", "<Local>\r\n\t<A Val"},
        {"no element", "just text"},
        {"text after the root", "<Local>\r\n\t<A Value=\"bad\"/>\r\n</Local>\r\nmore"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.bytes);
        auto root = tree();
        // The first read of a value loads the file, finds the damage and moves the file away,
        // leaving the defaults in force.
        EXPECT_EQ(root->GetNode(QStringLiteral("A"))->GetValue(), QStringLiteral("x"));
        EXPECT_FALSE(root->GetNodeByPath(QStringLiteral("G/C"))->GetAsBoolean());
        EXPECT_FALSE(QFileInfo::exists(file));
        // The first file set aside is local.XML.bad. Later ones get a number so that none is
        // overwritten: the second case gives local.XML.2.bad, the sixth local.XML.6.bad.
        const QString bad = ++n == 1 ? file + QStringLiteral(".bad")
                                     : file + QLatin1Char('.') + QString::number(n) + QStringLiteral(".bad");
        EXPECT_EQ(readFile(bad), c.bytes);
    }
    const QByteArray log = readFile(dir.filePath(QStringLiteral("sub/CfgErrors.log")));
    // The log lies beside the settings file and is appended to: one entry per damaged file, so it
    // must match the n counted by the loop.
    EXPECT_EQ(log.count("Damaged settings file"), n);
    EXPECT_TRUE(log.contains("root element is not closed")) << log.constData();

    // Saving afterwards writes a new file; the set-aside ones stay.
    auto root = tree();
    root->GetNode(QStringLiteral("A"))->SetAsString(QStringLiteral("z"));
    root->Apply(false);
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n\t<A Value=\"z\"/>\r\n</Local>\r\n"));
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".bad")));

    // What the writer makes of a root without groups reads fine.
    for (const QByteArray &ok : {QByteArray(), QByteArray("<Local/>\r\n"), QByteArray("<Local>\r\n</Local>\r\n")}) {
        writeFile(file, ok);
        auto t = tree();
        EXPECT_EQ(t->GetNode(QStringLiteral("A"))->GetValue(), QStringLiteral("x"));
        EXPECT_EQ(readFile(file), ok);
    }
}

TEST_F(CfgXml, AFileThatCannotBeCreatedRaises)
{
    // A plain file takes the name the storer needs for its folder, so neither the folder nor the
    // settings file can be created.
    writeFile(dir.filePath(QStringLiteral("plain")), "a file, not a folder");
    auto root = std::make_unique<TCfgNode>(QStringLiteral("Local"));
    root->SetStorer(std::make_unique<TCfgXmlStorer>(dir.filePath(QStringLiteral("plain/local.XML"))));
    root->GetNode(QStringLiteral("A"))->DefineString(QString(), QStringLiteral("x"));
    // A try block instead of EXPECT_THROW, because the text of the error is checked too. FAIL
    // catches the case where nothing is raised.
    try {
        root->GetNode(QStringLiteral("A"))->GetValue();
        FAIL();
    } catch (const EFCreateError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TCfgFileStorer.LoadFromFile - "))) << e.Message().toStdString();
    }
    // ValueText does not raise after the failed load and still gives the default.
    EXPECT_EQ(root->GetNode(QStringLiteral("A"))->ValueText(), QStringLiteral("x"));
}

TEST_F(CfgXml, AWriterWaitsForTheOtherAndEachFileIsWhole)
{
    auto first = tree();
    auto second = tree();
    first->GetNode(QStringLiteral("A"))->SetAsString(QStringLiteral("first"));
    second->GetNode(QStringLiteral("B"))->SetAsInteger(2);

    // Another process reads the file and denies writers for a while.
    orvwin::TShareFile reader;
    ASSERT_EQ(reader.OpenReadDenyWrite(file), orvwin::TOpenResult::Ok);
    // Apply runs on this thread, so the file has to be released from another one. The thread uses
    // reader by reference and is joined before reader goes out of scope.
    std::thread release([&reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reader.Close();
    });
    QElapsedTimer t;
    t.start();
    first->Apply(false);
    release.join();
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n\t<A Value=\"first\"/>\r\n</Local>\r\n"));

    // While a writer holds the file the other waits, then writes its tree
    // whole over it.
    orvwin::TShareFile writer;
    ASSERT_EQ(writer.OpenWriteDenyAll(file), orvwin::TOpenResult::Ok);
    std::thread done([&writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writer.Close();
    });
    second->Apply(false);
    done.join();
    // A="first" is gone: the second tree writes its own content and does not merge what the first
    // one saved in between.
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n\t<B Value=\"2\"/>\r\n</Local>\r\n"));
    // Waiting and writing leave nothing beside the settings file: no temporary file, no set-aside
    // copy, no error log.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"local.XML"});

    // A writer that never gets the file fails with the file-creation error
    // and leaves the file as it was.
    ASSERT_EQ(writer.OpenReadDenyWrite(file), orvwin::TOpenResult::Ok);
    first->GetNode(QStringLiteral("A"))->SetAsString(QStringLiteral("third"));
    EXPECT_THROW(first->Apply(false), EFCreateError);
    writer.Close();
    EXPECT_EQ(readFile(file), QByteArray("<Local>\r\n\t<B Value=\"2\"/>\r\n</Local>\r\n"));
}

} // namespace test_cfgxml
