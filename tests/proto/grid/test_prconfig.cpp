// The XML configuration tree and its stream engine: instances, value types,
// copies, the loading and writing rules, files in both layouts and code
// pages, and refused input.
#include "orv_lib/proto/grid/prconfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_prconfig_cpp {

// Fixture that installs the XML engine before each test and removes it afterwards. The engine is
// state shared by the whole process, so a test that takes it away itself, as the refusal test
// does, leaves nothing behind for the next one. GoogleTest builds a new fixture object per test,
// so dir is a separate temporary directory each time, and files of one test can't be seen by
// another.
class PRConfig : public ::testing::Test
{
protected:
    void SetUp() override { InitXmlConfigEngine(); }
    void TearDown() override { SetConfigEngine(nullptr); }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        // EXPECT and not ASSERT, because ASSERT contains a bare return, which doesn't compile in a
        // function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static void writeAll(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        // A failure here leaves just this helper; the calling test goes on with the file
        // unwritten. WriteOnly truncates, so a test may write one path repeatedly.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(PRConfig, InstancesOfOneNameAndNumbering)
{
    TPRConfigInfo info;
    // Names match without regard to case, so the third element, written in lower case, joins the
    // two Column elements. The root therefore has two children, the Column master and Other, and
    // not four.
    ASSERT_TRUE(info.LoadFromXML(
        QStringLiteral("<grid><Column>a</Column><Column>b</Column><column>c</column><Other/></grid>")));
    EXPECT_EQ(info.Root()->Name, QStringLiteral("grid"));
    TPRConfigNode *c = info.FindNode(QStringLiteral("Column"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->InstanceCount(), 3);
    EXPECT_EQ(c->Instance(0), c);
    EXPECT_EQ(c->Instance(1)->Master, c);
    EXPECT_EQ(c->Instance(2)->GetValue(), QStringLiteral("c"));
    // An instance reports the master's spelling of the name, so the lower-case form in the input
    // is not kept.
    EXPECT_EQ(c->Instance(2)->Name, QStringLiteral("Column"));
    EXPECT_EQ(c->Instance(3), nullptr);
    EXPECT_EQ(c->Instance(-1), nullptr);
    // Asked through an instance, the master answers.
    EXPECT_EQ(c->Instance(1)->InstanceCount(), 3);
    EXPECT_EQ(c->Instance(2)->Instance(0), c);
    EXPECT_EQ(info.Root()->ChildCount(), 2);
    EXPECT_EQ(info.Root()->Child(2), nullptr);
}

TEST_F(PRConfig, AddInstanceReusesAFreshNode)
{
    TPRConfigInfo info;
    TPRConfigNode *n = info.Node(QStringLiteral("A"));
    // A node just created by Node() hands itself out on the first AddInstance(). Code that writes
    // a list can thus call Node(name)->AddInstance() for every record without leaving an empty
    // first element. The second call makes a real instance although the node still has no value.
    EXPECT_EQ(n->AddInstance(), n);
    TPRConfigNode *second = n->AddInstance();
    EXPECT_NE(second, n);
    EXPECT_EQ(n->InstanceCount(), 2);

    TPRConfigNode *v = info.Node(QStringLiteral("B"));
    v->SetValue(QStringLiteral("x"));
    // A node that already holds a value is not fresh, so the first AddInstance() already makes a
    // second node. That one reports the text type before anything is written to it.
    TPRConfigNode *i = v->AddInstance();
    EXPECT_NE(i, v);
    EXPECT_EQ(i->ValueType(), prvtText);
    // Asked of an instance, the master adds.
    EXPECT_EQ(i->AddInstance()->Master, v);
    EXPECT_EQ(v->InstanceCount(), 3);
}

TEST_F(PRConfig, ValueTypesAreSetOnce)
{
    TPRConfigNode n(nullptr, QStringLiteral("n"));
    EXPECT_EQ(n.ValueType(), prvtUnset);
    n.SetInteger(42);
    EXPECT_EQ(n.ValueType(), prvtInteger);
    EXPECT_EQ(n.AsInteger(), 42);
    // The first setter fixes the type; later setters replace just the content. The node stays an
    // integer node while its content is now "abc", which is not a number and reads as 0.
    n.SetCData(QStringLiteral("abc"));
    EXPECT_EQ(n.ValueType(), prvtInteger);
    EXPECT_EQ(n.AsInteger(), 0);
    // Clear() also releases the type, so the next setter can fix a new one.
    n.Clear();
    n.SetCData(QStringLiteral(" x "));
    EXPECT_EQ(n.ValueType(), prvtCData);
    // AsInteger() converts the stored text whatever the type is, so a CDATA node yields -7 here.
    n.SetValue(QStringLiteral("-7"));
    EXPECT_EQ(n.AsInteger(), -7);
    EXPECT_EQ(n.ValueType(), prvtCData);
}

TEST_F(PRConfig, AttributesDropEmptyValues)
{
    TPRConfigInfo info;
    // An attribute with an empty value is not stored, which leaves x and z. Attribute names are
    // looked up without regard to case, as the query for "X" shows.
    ASSERT_TRUE(info.LoadFromXML(QStringLiteral("<r><a x=\"1\" y=\"\" z=\"3\"/></r>")));
    TPRConfigNode *a = info.FindNode(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->AttributeCount(), 2);
    EXPECT_EQ(a->Attribute(QStringLiteral("X")), QStringLiteral("1"));
    EXPECT_EQ(a->Attribute(QStringLiteral("y")), QString());
    // Setting an empty value removes the attribute. The indexes close up: z moves from 1 to 0, so
    // indexes must not be kept across such a call.
    a->SetAttribute(QStringLiteral("x"), QString());
    EXPECT_EQ(a->AttributeCount(), 1);
    EXPECT_EQ(a->AttributeName(0), QStringLiteral("z"));
    EXPECT_EQ(a->AttributeName(5), QString());
}

TEST_F(PRConfig, LoadingRules)
{
    struct Case {
        const char *xml;
        const char *node; // child of the root whose value is checked
        const char *value;
        quint8 type;
    } cases[] = {
        // Leaf text trimmed.
        {"<r><a>  padded  </a></r>", "a", "padded", prvtText},
        // CDATA kept untrimmed, as CDATA.
        {"<r><a><![CDATA[  kept  ]]></a></r>", "a", "  kept  ", prvtCData},
        // Text first: a leaf, its whole text.
        {"<r><a>text<!-- c --></a></r>", "a", "text", prvtText},
        // Comment first: not a leaf; the text node sets the value.
        {"<r><a><!-- c -->text</a></r>", "a", "text", prvtText},
        // A leaf with mixed content takes all its text.
        {"<r><a>x<b>y</b></a></r>", "a", "xy", prvtText},
        // White space between elements is no text node.
        {"<r>\n  <a>\n    <b>1</b>\n  </a>\n</r>", "a", "", prvtUnset},
        {"<r><a/></r>", "a", "", prvtText},
        {"<r><a>&lt;&amp;&#x41;</a></r>", "a", "<&A", prvtText},
    };
    // The trace puts the XML of the running case into each failure message. A failed ASSERT ends
    // the whole test, so the cases after it don't run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        TPRConfigInfo info;
        ASSERT_TRUE(info.LoadFromXML(QString::fromUtf8(c.xml))) << info.LastError.toStdString();
        TPRConfigNode *n = info.FindNode(QString::fromUtf8(c.node));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->GetValue(), QString::fromUtf8(c.value));
        // An empty element and an element that holds just child elements both give an empty value.
        // The type tells them apart: text for the first, unset for the second.
        EXPECT_EQ(n->ValueType(), c.type);
    }
    // Mixed: the leaf keeps no children; a non-leaf keeps them.
    TPRConfigInfo info;
    // In a the text comes first, so b is flattened into the value "xy" and no node is made for it.
    // In c a comment comes first, so d survives as a child.
    ASSERT_TRUE(info.LoadFromXML(QStringLiteral("<r><a>x<b>y</b></a><c><!--k--><d>1</d></c></r>")));
    EXPECT_EQ(info.FindNode(QStringLiteral("a"))->ChildCount(), 0);
    ASSERT_NE(info.FindNode(QStringLiteral("c"))->FindChild(QStringLiteral("d")), nullptr);
    EXPECT_EQ(info.FindNode(QStringLiteral("c"))->FindChild(QStringLiteral("d"))->GetValue(), QStringLiteral("1"));
}

TEST_F(PRConfig, TextRootAttributesAreNotReadFileRootAttributesAre)
{
    const QByteArray doc("<grid version=\"2\"><Column><FieldName>A</FieldName></Column></grid>");
    TPRConfigInfo info;
    // The same document goes through both loading routes. The text route drops the attributes of
    // the root element, the file route keeps them; data that must survive both belongs in child
    // nodes.
    ASSERT_TRUE(info.LoadFromXML(QString::fromUtf8(doc)));
    EXPECT_EQ(info.Root()->AttributeCount(), 0);
    const QString file = dir.filePath(QStringLiteral("a.grid"));
    writeAll(file, doc);
    ASSERT_TRUE(info.LoadFromFile(file));
    EXPECT_EQ(info.Root()->Attribute(QStringLiteral("version")), QStringLiteral("2"));
    EXPECT_EQ(info.FindNode(QStringLiteral("Column"))->FindChild(QStringLiteral("FieldName"))->GetValue(),
              QStringLiteral("A"));
}

TEST_F(PRConfig, WritingIsCompactWithoutDeclaration)
{
    TPRConfigInfo info;
    TPRConfigNode *c = info.Node(QStringLiteral("Column"))->AddInstance();
    c->Node(QStringLiteral("FieldName"))->SetValue(QStringLiteral("NAME"));
    c->Node(QStringLiteral("Width"))->SetInteger(64);
    // Node() finds the existing Column here, and since its first instance is already in use,
    // AddInstance() appends a second element.
    TPRConfigNode *c2 = info.Node(QStringLiteral("Column"))->AddInstance();
    c2->Node(QStringLiteral("FieldName"))->SetValue(QStringLiteral("Имя <1>"));
    c2->SetAttribute(QStringLiteral("k"), QStringLiteral("v\"w"));
    // A CDATA section can't contain its own end mark, so the writer splits the value between "]]"
    // and ">". The first section holds " a]]" and the second ">b "; the reader joins them again.
    info.Node(QStringLiteral("Memo"))->SetCData(QStringLiteral(" a]]>b "));
    QString text;
    ASSERT_TRUE(info.SaveToXML(text));
    EXPECT_EQ(text, QStringLiteral("<config><Column><FieldName>NAME</FieldName><Width>64</Width></Column>"
                                   "<Column k=\"v&quot;w\"><FieldName>Имя &lt;1&gt;</FieldName></Column>"
                                   "<Memo><![CDATA[ a]]]]><![CDATA[>b ]]></Memo></config>"));
    // The file: UTF-8 without byte-order mark, the same text.
    info.SetRootName(QStringLiteral("grid"));
    // The directories sub and dir don't exist yet; saving has to create them.
    const QString file = dir.filePath(QStringLiteral("sub/dir/a.grid"));
    ASSERT_TRUE(info.SaveToFile(file));
    const QByteArray bytes = readAll(file);
    // A byte-order mark or an XML declaration would come before the root tag, so this check
    // excludes both.
    EXPECT_TRUE(bytes.startsWith("<grid><Column>"));
    EXPECT_TRUE(bytes.contains("\xD0\x98\xD0\xBC\xD1\x8F"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub/dir"))).entryList(QDir::Files).size(), 1);

    // Read back: the CDATA value is CDATA again and untrimmed.
    TPRConfigInfo back;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_EQ(back.FindNode(QStringLiteral("Memo"))->GetValue(), QStringLiteral(" a]]>b "));
    EXPECT_EQ(back.FindNode(QStringLiteral("Memo"))->ValueType(), prvtCData);
    EXPECT_EQ(back.FindNode(QStringLiteral("Column"))->InstanceCount(), 2);
    EXPECT_EQ(back.FindNode(QStringLiteral("Column"))->Instance(1)->Attribute(QStringLiteral("k")),
              QStringLiteral("v\"w"));
}

TEST_F(PRConfig, TextValueWithLeadingBlanksLosesThemOnReload)
{
    TPRConfigInfo info;
    info.SetRootName(QStringLiteral("r"));
    // SetValue() makes a text node, and text is trimmed on loading. Values whose outer blanks
    // matter need SetCData().
    info.Node(QStringLiteral("a"))->SetValue(QStringLiteral("  x"));
    QString text;
    info.SaveToXML(text);
    TPRConfigInfo back;
    ASSERT_TRUE(back.LoadFromXML(text));
    EXPECT_EQ(back.FindNode(QStringLiteral("a"))->GetValue(), QStringLiteral("x"));
}

TEST_F(PRConfig, FixturesInBothLayoutsAndCodePages)
{
    const QByteArray compact("<grid><Column><FieldName>NAME</FieldName><Width>120</Width></Column>"
                             "<Column><FieldName>CODE</FieldName><ExtraType>2</ExtraType><Width>40</Width></Column></grid>");
    const QByteArray indented("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<grid>\r\n\t<Column>\r\n\t\t<FieldName>"
                              "NAME</FieldName>\r\n\t\t<Width>120</Width>\r\n\t</Column>\r\n\t<Column>\r\n\t\t<FieldName>"
                              "CODE</FieldName>\r\n\t\t<ExtraType>2</ExtraType>\r\n\t\t<Width>40</Width>\r\n\t</Column>\r\n"
                              "</grid>\r\n");
    const QByteArray bom = QByteArray("\xEF\xBB\xBF") + indented;
    QString expected;
    for (const QByteArray &doc : {compact, indented, bom}) {
        const QString file = dir.filePath(QStringLiteral("f.grid"));
        writeAll(file, doc);
        TPRConfigInfo info;
        ASSERT_TRUE(info.LoadFromFile(file)) << info.LastError.toStdString();
        QString text;
        info.SaveToXML(text);
        // The first document sets the expected text and the other two are compared with it. White
        // space, declaration and byte-order mark must therefore leave no trace in the tree.
        if (expected.isEmpty())
            expected = text;
        EXPECT_EQ(text, expected);
    }
    // Ties the result to the literal, so that three equal but wrong results don't pass.
    EXPECT_EQ(expected, QString::fromUtf8(compact));

    // A declared single-byte code page.
    QByteArray cp("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<grid><Column><FieldName>");
    // These bytes are not valid UTF-8, so the name comes out right just when the declared code
    // page is followed.
    cp += QByteArray("\xC8\xEC\xFF"); // "Имя" in Windows-1251
    cp += "</FieldName></Column></grid>";
    const QString file = dir.filePath(QStringLiteral("cp.grid"));
    writeAll(file, cp);
    TPRConfigInfo info;
    ASSERT_TRUE(info.LoadFromFile(file)) << info.LastError.toStdString();
    EXPECT_EQ(info.FindNode(QStringLiteral("Column"))->FindChild(QStringLiteral("FieldName"))->GetValue(),
              QStringLiteral("Имя"));
}

TEST_F(PRConfig, RefusedInputClearsAndSaysWhy)
{
    // The error field is a fragment looked for in LastError, not the whole message.
    struct Case {
        const char *xml;
        const char *error;
    } cases[] = {
        {"<r><a></r>", ""},
        {"", ""},
        {"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", "document type"},
        {"<r>&undefined;</r>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        TPRConfigInfo info;
        // Gives the tree content beforehand; the child count of 0 at the end then proves that a
        // refused load also removes what was there.
        info.Node(QStringLiteral("old"))->SetValue(QStringLiteral("1"));
        EXPECT_FALSE(info.LoadFromXML(QString::fromUtf8(c.xml)));
        EXPECT_FALSE(info.LastError.isEmpty());
        EXPECT_TRUE(info.LastError.contains(QString::fromUtf8(c.error))) << info.LastError.toStdString();
        EXPECT_EQ(info.Root()->ChildCount(), 0);
    }
    // Too deep.
    QString deep;
    // The 300 elements are never closed, so the input is malformed as well. The message must still
    // name the nesting, which means the depth limit acts before the parser reaches the end of the
    // text.
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<a>");
    TPRConfigInfo info;
    EXPECT_FALSE(info.LoadFromXML(deep));
    EXPECT_TRUE(info.LastError.contains(QStringLiteral("nested")));
    // A missing file.
    EXPECT_FALSE(info.LoadFromFile(dir.filePath(QStringLiteral("none.grid"))));
    // Without an engine nothing is done.
    SetConfigEngine(nullptr);
    // The engine stays removed for the rest of this test, so checks that need it must come
    // earlier.
    EXPECT_FALSE(info.LoadFromXML(QStringLiteral("<r/>")));
    EXPECT_FALSE(info.SaveToFile(dir.filePath(QStringLiteral("x.grid"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.grid"))));
}

TEST_F(PRConfig, CopyFromAndCopyInstances)
{
    TPRConfigInfo src;
    ASSERT_TRUE(src.LoadFromXML(QStringLiteral(
        "<r><C a=\"1\"><F>x</F></C><C><F>y</F><F>z</F></C><M><![CDATA[ m ]]></M><E/><E/></r>")));
    TPRConfigInfo dst;
    dst.Node(QStringLiteral("junk"));
    dst.SetRootName(QStringLiteral("r"));
    // CopyFrom() replaces the children of the target, which is why junk is gone afterwards. Both
    // roots are named r, so the saved texts can be compared directly.
    dst.Root()->CopyFrom(*src.Root());
    QString a, b;
    src.SaveToXML(a);
    dst.SaveToXML(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(dst.FindNode(QStringLiteral("junk")), nullptr);
    EXPECT_EQ(dst.FindNode(QStringLiteral("M"))->ValueType(), prvtCData);
    // Empty elements stay apart in the copy too.
    EXPECT_EQ(dst.FindNode(QStringLiteral("E"))->InstanceCount(), 2);
    // ClearAll drops instances, Clear keeps them.
    TPRConfigNode *c = dst.FindNode(QStringLiteral("C"));
    c->Clear();
    EXPECT_EQ(c->InstanceCount(), 2);
    c->ClearAll();
    // The master counts as an instance of itself, so 1 is the lowest count after ClearAll().
    EXPECT_EQ(c->InstanceCount(), 1);
}

TEST_F(PRConfig, SavedTreeReadsBackTheSame)
{
    // Text next to child elements goes after them, so the node is no leaf
    // when read again.
    TPRConfigInfo info;
    // The comment makes a a non-leaf with both a value and a child. Were the text written in front
    // of b, reloading would find a leaf with the value "text1" and lose b.
    ASSERT_TRUE(info.LoadFromXML(QStringLiteral("<r><a><!--c-->text<b>1</b></a></r>")));
    QString first;
    info.SaveToXML(first);
    TPRConfigInfo back;
    ASSERT_TRUE(back.LoadFromXML(first));
    QString second;
    back.SaveToXML(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(back.FindNode(QStringLiteral("a"))->GetValue(), QStringLiteral("text"));
    EXPECT_NE(back.FindNode(QStringLiteral("a"))->FindChild(QStringLiteral("b")), nullptr);

    // A CDATA instance of a text node stays CDATA (untrimmed).
    TPRConfigInfo mixed;
    ASSERT_TRUE(mixed.LoadFromXML(QStringLiteral("<r><a>t</a><a><![CDATA[ c ]]></a></r>")));
    // The instance keeps its own type although its master is text. Written as plain text, " c "
    // would come back as "c".
    EXPECT_EQ(mixed.FindNode(QStringLiteral("a"))->Instance(1)->ValueType(), prvtCData);
    QString m;
    mixed.SaveToXML(m);
    EXPECT_EQ(m, QStringLiteral("<r><a>t</a><a><![CDATA[ c ]]></a></r>"));
}

} // namespace test_prconfig_cpp
