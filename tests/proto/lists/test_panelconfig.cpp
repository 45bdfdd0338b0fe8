// Record panel configurations without widgets: file names, the XML file
// written and read back (also in the layout Windows clients write), the
// field-name and label swap, the older INI file and the choice by role.
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/panelconfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_panelconfig_cpp {

// Decodes as UTF-8 because several literals hold Cyrillic text, which QLatin1String would garble.
// The ASCII-only table columns use QLatin1String instead.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failed open therefore
// ends this helper only, and the calling test runs on. The QFile destructor closes and flushes the
// file before the caller reads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates no folders, so the parent must exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// "code|caption|roletype|role,role|layout line/layout line" per config.
QStringList describe(const TConfigList &list)
{
    // Flattens a list to plain strings, so one EXPECT_EQ covers order, codes, captions, flags,
    // roles and layout. A configuration without roles leaves an empty field, as in "0|Default
    // configuration|0||NAME:BORN:/NOTES:".
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const TRolesList *r = list.GetRoles(i);
        out << QStringList{list.Names(i), list.ValueFromIndex(i), r->RoleType ? u("1") : u("0"),
                           r->ToStringList().join(QLatin1Char(',')), r->Layout.ToStringList().join(QLatin1Char('/'))}
                   .join(QLatin1Char('|'));
        // The code is held twice, as the list entry's name and inside its TRolesList. Both must
        // agree, whichever way the list was filled.
        EXPECT_EQ(r->Code, list.Names(i));
    }
    return out;
}

void add(TConfigList &list, const QString &code, const QString &caption, bool typical, const QStringList &roles,
         const QStringList &layout)
{
    // AddConfig returns the new entry's index. The pointer refers to the list's own object, so the
    // assignments below change the list itself and nothing is deleted here.
    TRolesList *r = list.GetRoles(list.AddConfig(code, caption));
    r->RoleType = typical;
    r->Assign(roles);
    r->Layout.Assign(layout);
}

// Returns the text of the exception, or a marker that equals no expected message, so a load that
// wrongly succeeds fails in the caller's comparison.
QString loadError(TPanelConfigDocument &doc, const QByteArray &xml)
{
    try {
        // The document comes from the bytes. The path is only a label that must turn up in the
        // error text.
        doc.LoadFromXml(xml, u("C:/cfg/p.xml"));
    } catch (const Exception &e) {
        return e.Message();
    }
    return u("<no error>");
}

TEST(PanelConfig, FileNamesWithAndWithoutPathAndFieldsFile)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath(u("Config"));
    const QString own = dir.filePath(u("own"));
    const QString ext = cfg + u("/UserExtFields/");
    // The cases share one folder and their order matters: the first expects the .xml of
    // TfrmPatient while no .fields file exists, the second then creates that file and expects it
    // to be preferred. The names also show that a path with either kind of slash and an extension
    // are dropped, so "/a/b/TfrmEdit.old" gives TfrmEdit.
    const struct {
        const char *name, *path;
        bool fieldsFile;
        QString expected;
    } cases[] = {
        {"C:\\x\\TfrmPatient", "", false, ext + u("TfrmPatient.xml")},
        {"C:\\x\\TfrmPatient", "", true, ext + u("TfrmPatient.fields")},
        {"TfrmList_ExtP.cfg", "", false, ext + u("TfrmList_ExtP.xml")},
        {"/a/b/TfrmEdit.old", "own", true, own + u("/TfrmEdit.fields")},
        // A path given but no .fields file there: the .xml of UserExtFields.
        {"TfrmEdit2", "own", false, ext + u("TfrmEdit2.xml")},
    };
    for (const auto &c : cases) {
        // An empty path must stay empty to mean "none given". Passing it through dir.filePath
        // would yield the temporary folder itself.
        const QString path = QLatin1String(c.path).isEmpty() ? QString() : dir.filePath(QLatin1String(c.path));
        const TPanelConfigFileNames names = PanelConfigFileNames(QLatin1String(c.name), path, cfg);
        if (c.fieldsFile)
            writeFile(names.Fields, "<Configurations/>");
        EXPECT_EQ(ChoosePanelConfigFile(names), c.expected) << c.name;
        // The folder of the first candidate is made.
        EXPECT_TRUE(QFileInfo(names.Fields).absoluteDir().exists()) << c.name;
    }
}

TEST(PanelConfig, WrittenAndReadBackPerLinkContext)
{
    TConfigList list;
    add(list, u("0"), u("Default configuration"), false, {}, {u("NAME:BORN:"), u("NOTES:")});
    add(list, u("DOC"), u("Doctors"), false, {u("DOCTOR"), u("head nurse")}, {u("NAME:")});
    add(list, u("TU"), u("Typical"), true, {u("TU1")}, {u("<TAB>Main:"), u("PHONE:")});
    TPanelConfigDocument doc;
    // An empty link context code addresses the shared DefaultLinkContextCode element, and a code
    // such as WARD gets its own LinkContextCode element.
    WritePanelConfigurations(doc, QString(), QString(), list);
    TConfigList ward;
    add(ward, u("0"), u("Ward default"), false, {}, {u("BORN:")});
    add(ward, u("DOC"), u("Ward doctors"), false, {u("DOCTOR")}, {u("PHONE:")});
    WritePanelConfigurations(doc, u("WARD"), u("Ward"), ward);
    // Writing a context again replaces its configurations only.
    WritePanelConfigurations(doc, u("WARD"), u("Ward 2"), ward);

    const QByteArray xml = doc.SaveToXml();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Configurations>\n  "
                               "<DefaultLinkContextCode>\n    <Config Code=\"0\""))
        << xml.constData();
    // The line ends must be written as character references. An XML parser turns raw line breaks
    // in an attribute value into blanks, which would join the layout lines on reading.
    EXPECT_TRUE(xml.contains("Text=\"NAME:BORN:&#13;&#10;NOTES:&#13;&#10;\"")) << xml.constData();
    EXPECT_EQ(xml.count("<LinkContextCode "), 1);
    EXPECT_TRUE(xml.contains("Caption=\"Ward 2\""));

    // Reads the saved bytes into a fresh document, so nothing kept in memory by the writer can
    // hide a loss in the file.
    TPanelConfigDocument back;
    back.LoadFromXml(xml, u("mem"));
    const struct {
        const char *link;
        QStringList expected;
        const char *caption;
    } cases[] = {
        {"",
         {u("0|Default configuration|0||NAME:BORN:/NOTES:"), u("DOC|Doctors|0|DOCTOR,head nurse|NAME:"),
          u("TU|Typical|1|TU1|<TAB>Main:/PHONE:")},
         ""},
        // The context's own, then the shared role configurations it lacks.
        {"WARD",
         {u("0|Ward default|0||BORN:"), u("DOC|Ward doctors|0|DOCTOR|PHONE:"), u("TU|Typical|1|TU1|<TAB>Main:/PHONE:")},
         "Ward 2"},
    };
    for (const auto &c : cases) {
        TConfigList read;
        QString caption;
        // For WARD the result takes 0 and DOC from the context and adds only TU from the shared
        // part. A code present in both is not merged: DOC keeps the single role DOCTOR and the
        // layout PHONE:, without "head nurse".
        ReadPanelConfigurations(back, QLatin1String(c.link), caption, {}, read);
        EXPECT_EQ(describe(read), c.expected) << c.link;
        EXPECT_EQ(caption, QLatin1String(c.caption));
    }
    // A context the file lacks gets the default configuration, in the
    // document too; an empty document element gets DefaultLinkContextCode.
    TConfigList read;
    // The caption works in both directions. An existing context overwrites it with the stored one,
    // while for a missing context it is the input that the new element receives.
    QString caption = u("New");
    // The field list passed in becomes the layout of configuration 0, so NAME: stands here instead
    // of the shared NAME:BORN:/NOTES:. DOC and TU still come from the shared part.
    ReadPanelConfigurations(back, u("NEW"), caption, {u("NAME:")}, read);
    EXPECT_EQ(describe(read), (QStringList{u("0|Default configuration|0||NAME:"), u("DOC|Doctors|0|DOCTOR,head nurse|NAME:"),
                                           u("TU|Typical|1|TU1|<TAB>Main:/PHONE:")}));
    EXPECT_TRUE(back.SaveToXml().contains("<LinkContextCode Value=\"NEW\" Caption=\"New\">"));
    TPanelConfigDocument bare;
    bare.LoadFromXml("<Configurations/>", u("mem"));
    // The list still holds the three entries of the previous read. Expecting a single one shows
    // that reading replaces the content and does not append.
    ReadPanelConfigurations(bare, QString(), caption, {}, read);
    EXPECT_EQ(describe(read), QStringList{u("0|Default configuration|0||")});
    EXPECT_TRUE(bare.SaveToXml().contains("<DefaultLinkContextCode>"));
}

TEST(PanelConfig, ReadsTheFileWindowsClientsWrite)
{
    // CR LF, tab indentation, Windows-1251, line breaks as character
    // references, RoleType other than 0/1, attributes in another order.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
                     "<Configurations>\r\n"
                     "\t<DefaultLinkContextCode>\r\n"
                     "\t\t<Config Code=\"0\" Caption=\"Default configuration\" RoleType=\"0\" Roles=\"\" "
                     "Text=\"FAM:&#xD;&#xA;DR:&#xD;&#xA;\"/>\r\n"
                     "\t\t<Config Roles=\"&quot;Врач ОРИТ&quot;,NURSE\" Text=\"{W10}FAM:\" Code=\"R1\" "
                     "Caption=\"Врачи\" RoleType=\"2\"></Config>\r\n"
                     "\t</DefaultLinkContextCode>\r\n"
                     "</Configurations>\r\n";
    // The literal is UTF-8 in this source but its declaration says windows-1251, so the bytes are
    // converted to match before loading.
    xml = Cp1251::encode(QString::fromUtf8(xml));
    TPanelConfigDocument doc;
    doc.LoadFromXml(xml, u("win.xml"));
    TConfigList list;
    QString caption;
    ReadPanelConfigurations(doc, QString(), caption, {}, list);
    // RoleType 2 reads as not typical, the quotes around the role with a blank are removed, and
    // the pair &#xD;&#xA; separates FAM: from DR:.
    EXPECT_EQ(describe(list), (QStringList{u("0|Default configuration|0||FAM:/DR:"),
                                           u("R1|Врачи|0|Врач ОРИТ,NURSE|{W10}FAM:")}));
    EXPECT_EQ(list.FindCodeByRole(u("врач орит")), u("R1"));
}

TEST(PanelConfig, FieldNamesAndLabelsSwap)
{
    // NOTE has an empty label, so its name must stay in the text in both directions. Otherwise the
    // token would be blank and could not be turned back.
    const TPanelFieldNames fields = {{u("NAME"), u("Name")}, {u("BORN"), u("Birth date")}, {u("NOTE"), u("")},
                                     {u("FAM"), u("Фамилия")}};
    const struct {
        const char *names, *labels;
    } cases[] = {
        {"{W10}{R}NAME:{LL}BORN:", "{W10}{R}Name:{LL}Birth date:"},
        {"FAM:NOTE:UNKNOWN:", "Фамилия:NOTE:UNKNOWN:"},
        {"<TAB>Main:", "<TAB>Main:"},
        // The same field twice: each token its own occurrence.
        {"NAME:{DName}NAME:", "Name:{DName}Name:"},
        {"", ""},
    };
    for (const auto &c : cases) {
        QStringList l{QString::fromUtf8(c.names)};
        LabelsFromFieldNames(l, fields, QLatin1Char(':'));
        EXPECT_EQ(l.value(0), QString::fromUtf8(c.labels)) << c.names;
        // Both calls edit the list in place, so the second starts from the first one's output. It
        // must restore the exact original text, including attributes, tabs and unknown names.
        FieldNamesFromLabels(l, fields, QLatin1Char(':'));
        EXPECT_EQ(l.value(0), QString::fromUtf8(c.names)) << c.names;
    }
    // Labels are found without case.
    QStringList l{u("birth DATE:")};
    FieldNamesFromLabels(l, fields, QLatin1Char(':'));
    EXPECT_EQ(l, QStringList{u("BORN:")});
}

TEST(PanelConfig, LegacyIniInBothForms)
{
    QTemporaryDir dir;
    // Stands in for the role table and knows only the ids 5 and 7. Id 99 gives an empty string,
    // and its section is still kept, as "||0||NAME:".
    const auto roles = [](int id) { return id == 5 ? u("DOCTOR") : id == 7 ? u("Медсестра") : QString(); };
    const struct {
        const char *name;
        QByteArray text;
        // In the first case [r0] supplies the default layout and [R5] shows that the section
        // letter may be a capital. The blank line is dropped, and [rx] has no number, so its lines
        // vanish.
        QStringList expected;
    } cases[] = {
        {"converted",
         "[Convert]\r\nConfigConverted=1\r\n[r0]\r\nNAME:BORN:\r\n\r\nNOTES:\r\n[R5]\r\n{W10}NAME:\r\n"
         "[r7]\r\nPHONE:\r\n[r99]\r\nNAME:\r\n[rx]\r\nIGNORED:\r\n",
         {u("0|Default configuration|0||NAME:BORN:/NOTES:"), u("DOCTOR|DOCTOR|0|DOCTOR|{W10}NAME:"),
          u("Медсестра|Медсестра|0|Медсестра|PHONE:"), u("||0||NAME:")}},
        // Without ConfigConverted (or with no number there) the whole file
        // is the default layout.
        {"older", "NAME:BORN:\r\nNOTES:\r\n", {u("0|Default configuration|0||NAME:BORN:/NOTES:")}},
        {"older2", "[Convert]\r\nConfigConverted=yes\r\nNAME:\r\n",
         {u("0|Default configuration|0||[Convert]/ConfigConverted=yes/NAME:")}},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        writeFile(path, Cp1251::encode(QString::fromUtf8(c.text)));
        TConfigList list;
        list.LoadLegacy(path, roles);
        EXPECT_EQ(describe(list), c.expected) << c.name;
    }
    TConfigList list;
    // A missing file is no error: the list then holds just the default configuration with an empty
    // layout.
    list.LoadLegacy(dir.filePath(u("missing.ini")), roles);
    EXPECT_EQ(describe(list), QStringList{u("0|Default configuration|0||")});
    // No roles lookup: the role sections get empty codes.
    writeFile(dir.filePath(u("noroles")), "[Convert]\r\nConfigConverted=1\r\n[r5]\r\nA:\r\n");
    // The file has no [r0] section, yet the default configuration still comes first, with an empty
    // layout. The list was filled before, so this also checks that loading replaces its content.
    list.LoadLegacy(dir.filePath(u("noroles")), {});
    EXPECT_EQ(describe(list), (QStringList{u("0|Default configuration|0||"), u("||0||A:")}));
}

TEST(PanelConfig, ChoiceByRoleAndTypicalUser)
{
    // DOCTOR matches both A and B, since roles are compared without case, and the later entry
    // wins. T is marked typical and is reached only through the typical user code; without any
    // match the choice falls back to "0".
    TConfigList list;
    add(list, u("0"), u("Default"), false, {}, {});
    add(list, u("A"), u("A"), false, {u("DOCTOR"), u("NURSE")}, {});
    add(list, u("B"), u("B"), false, {u("doctor")}, {});
    add(list, u("T"), u("T"), true, {u("TU1")}, {});
    const struct {
        const char *typical, *file, *role, *expected;
    } cases[] = {
        {"", "", "DOCTOR", "B"}, // the later of two
        {"", "", "Nurse", "A"},
        {"", "", "CLERK", "0"},
        {"", "", "", "0"},
        {"TU1", "users.ini", "DOCTOR", "T"},
        {"TU1", "", "NURSE", "A"},        // no lookup file: the typical user is not used
        {"TU9", "users.ini", "NURSE", "A"}, // no configuration for it: by role
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChoosePanelConfigCode(list, QLatin1String(c.typical), QLatin1String(c.file), QLatin1String(c.role)),
                  QLatin1String(c.expected))
            << c.typical << " " << c.role;
    // Codes are found without case. Entries are counted from zero in the order added, so B is at
    // 2, and an unknown code gives -1.
    EXPECT_EQ(list.IndexOfCode(u("b")), 2);
    EXPECT_EQ(list.IndexOfCode(u("Z")), -1);
}

TEST(PanelConfig, DamagedDocumentsAreRefusedAndChangeNothing)
{
    TPanelConfigDocument doc;
    // A good document is loaded first, so the loop can check that each refused load leaves its
    // file name and root element as they were.
    doc.LoadFromXml("<Configurations><DefaultLinkContextCode/></Configurations>", u("good.xml"));
    // The last case replaces each of 70 "<" by "<a>", giving 70 open elements. The depth error
    // must come before the missing end tags are noticed.
    const struct {
        QByteArray xml;
        const char *error;
    } cases[] = {
        {"", "TFormDsgnControl: xml config file isn't loaded [C:/cfg/p.xml]: Premature end of document. (line 1)"},
        {"<Configurations><Config></Configurations>",
         "TFormDsgnControl: xml config file isn't loaded [C:/cfg/p.xml]: Opening and ending tag mismatch. (line 1)"},
        {"<!DOCTYPE x [<!ENTITY a \"aaaa\">]><Configurations/>",
         "TFormDsgnControl: xml config file isn't loaded [C:/cfg/p.xml]: a document type declaration is not accepted"},
        {QByteArray(70, '<').replace("<", "<a>") + "x",
         "TFormDsgnControl: xml config file isn't loaded [C:/cfg/p.xml]: elements nested too deep"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loadError(doc, c.xml), QLatin1String(c.error)) << c.xml.left(40).constData();
        EXPECT_EQ(doc.FileName, u("good.xml"));
        // ASSERT instead of EXPECT, because the next line dereferences Root.
        ASSERT_TRUE(doc.Root);
        EXPECT_EQ(doc.Root->Name, u("Configurations"));
    }
    // A well-formed file of another kind: the not-found error names it.
    TPanelConfigDocument other;
    // Loading accepts any well-formed root element. The error appears only when configurations are
    // read, and the lower-case "config" does not count as Configurations.
    other.LoadFromXml("<config><Config Code=\"0\"/></config>", u("C:/cfg/other.xml"));
    TConfigList list;
    // The entry is put in beforehand to prove that a failed read does not clear the caller's list.
    add(list, u("X"), u("X"), false, {}, {});
    QString caption;
    try {
        ReadPanelConfigurations(other, QString(), caption, {}, list);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  u("TFormDsgnControl: <Configurations> node is not found in xml config file [C:/cfg/other.xml]"));
    }
    EXPECT_EQ(describe(list), QStringList{u("X|X|0||")});

    // Characters XML has no form for (a layout converted from an INI file
    // may hold them) are left out, so the file reads again.
    TConfigList odd;
    // The literal is split because "\x01B" would be read as one hexadecimal escape. QChar(0xD800)
    // is half of a surrogate pair, which is no character on its own. Caption, role and layout each
    // hold such a character and must come back as AB, R and NAME:.
    add(odd, u("0"), QStringLiteral("A\x01" "B") + QChar(0xD800), false, {u("R\x1f")}, {u("NA\x02ME:")});
    TPanelConfigDocument written;
    WritePanelConfigurations(written, QString(), QString(), odd);
    TPanelConfigDocument again;
    again.LoadFromXml(written.SaveToXml(), u("odd.xml"));
    ReadPanelConfigurations(again, QString(), caption, {}, list);
    EXPECT_EQ(describe(list), QStringList{u("0|AB|0|R|NAME:")});
}

} // namespace test_panelconfig_cpp
