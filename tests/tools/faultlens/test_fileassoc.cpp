// The registration of the report file type: the open-with letters, the
// desktop entry's command and the default application list.
#include "tools/faultlens/fileassoc.h"

#include "orv_lib/platform/win/registry.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_fileassoc_cpp {

// One row of the letter table. values is the content of the key in stored order, MRUList included,
// while mru is that same list passed on its own. write tells whether the letter's value has to be
// written or already holds the program.
struct LetterCase {
    const char *title;
    QList<TOpenWithValue> values;
    QString mru;
    QString letter;
    bool write;
    QString newMru;
};

TOpenWithValue v(const char *name, const char *data) { return {QString::fromLatin1(name), QString::fromLatin1(data)}; }

// Fills every letter with data different from the program under test, so no letter matches and one
// has to be reused.
QList<TOpenWithValue> allLetters()
{
    QList<TOpenWithValue> values;
    for (char c = 'a'; c <= 'z'; ++c)
        values.append({QString(QLatin1Char(c)), QStringLiteral("prog%1").arg(c)});
    return values;
}

TEST(OpenWithList, LetterRule)
{
    // With a and b in use the next letter is c, and it goes to the front: "ba" becomes "cba". Only
    // a completely empty key gives a; one that holds values but no letter, even just MRUList,
    // gives b. With all letters in use the last in the list, the oldest, is reused and moved to
    // the front while the rest keep their order.
    const LetterCase cases[] = {
        {"new program after a and b", {v("a", "x"), v("b", "y"), v("MRUList", "ba")}, "ba", "c", true, "cba"},
        {"b already holds it", {v("a", "x"), v("b", "faultlens"), v("MRUList", "ab")}, "ab", "b", false, "ba"},
        {"only MRUList", {v("MRUList", "")}, "", "b", true, "b"},
        {"empty key", {}, "", "a", true, "a"},
        {"data compared trimmed", {v("a", "x"), v("b", " faultlens "), v("MRUList", "ab")}, "ab", "b", false, "ba"},
        {"letter case of the data counts", {v("a", "Faultlens"), v("MRUList", "a")}, "a", "b", true, "ba"},
        {"the first match wins", {v("c", "faultlens"), v("a", "faultlens"), v("MRUList", "ac")}, "ac", "c", false, "ca"},
        {"other names do not count", {v("aa", "x"), v("q1", "y"), v("MRUList", "")}, "", "b", true, "b"},
        {"a letter in MRUList without its value", {v("a", "x"), v("MRUList", "ba")}, "ba", "b", true, "ba"},
        {"every letter taken: the oldest is reused",
         allLetters() + QList<TOpenWithValue>{v("MRUList", "zyxwvutsrqponmlkjihgfedcba")},
         "zyxwvutsrqponmlkjihgfedcba", "a", true, "azyxwvutsrqponmlkjihgfedcb"},
        {"every letter taken, no list: z is reused", allLetters(), "", "z", true, "z"},
    };
    for (const LetterCase &c : cases) {
        const TOpenWithUpdate u = OpenWithListUpdate(c.values, c.mru, QStringLiteral("faultlens"));
        EXPECT_EQ(u.Letter, c.letter) << c.title;
        EXPECT_EQ(u.WriteLetter, c.write) << c.title;
        EXPECT_EQ(u.MRUList, c.newMru) << c.title;
    }
}

TEST(OpenWithList, AppliedToTheRegistryKey)
{
    QTemporaryDir dir;
    // Sends the registry of the whole process to a file in the temporary folder. The inner block
    // destroys reg before the setting is taken back at the end.
    orvwin::SetUserRegistryFile(dir.filePath(QStringLiteral("registry.ini")));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test\\OpenWithList"), true));
        reg.WriteString(QStringLiteral("a"), QStringLiteral("editor"));
        reg.WriteString(QStringLiteral("b"), QStringLiteral("viewer"));
        reg.WriteString(QStringLiteral("MRUList"), QStringLiteral("ba"));
        RegisterOpenWithList(reg, QStringLiteral("faultlens"));
        // The letters a and b are in use, so the program gets c and leads the list.
        EXPECT_EQ(reg.ReadString(QStringLiteral("c")), QStringLiteral("faultlens"));
        EXPECT_EQ(reg.ReadString(QStringLiteral("MRUList")), QStringLiteral("cba"));
        // Again: nothing new, the program stays first.
        RegisterOpenWithList(reg, QStringLiteral("faultlens"));
        // The four names are a, b, c and MRUList. A second registration must find the program
        // under c and not take d.
        EXPECT_EQ(reg.GetValueNames().size(), 4);
        EXPECT_EQ(reg.ReadString(QStringLiteral("MRUList")), QStringLiteral("cba"));
    }
    orvwin::SetUserRegistryFile(QString());
}

// Two layers of escaping meet here. Inside the quotes $ and " get a backslash, and the desktop
// file's own string rule then doubles that backslash, so $ ends up as two backslashes and $. A
// percent sign is doubled because a single one starts a field code. The real code %f stays outside
// the quotes.
TEST(DesktopEntry, ExecLineQuotesThePath)
{
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/opt/tessaron/faultlens")), QStringLiteral("\"/opt/tessaron/faultlens\" %f"));
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/opt/my apps/fault$lens")),
              QStringLiteral("\"/opt/my apps/fault\\\\$lens\" %f"));
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/x/100%/a\"b")), QStringLiteral("\"/x/100%%/a\\\\\"b\" %f"));
}

TEST(MimeApps, DefaultSetAndOtherLinesKept)
{
    const QString t = QStringLiteral("application/x-erf-report");
    const QString d = QStringLiteral("faultlens.desktop");
    // A missing section is added at the end after a blank line. In an existing one a new entry
    // goes after the last entry, before the blank line that parts it from the next section.
    // Repeated entries for the type shrink to one, even without a closing semicolon. Text that is
    // already right must come back unchanged to the byte, which lets a second registration leave
    // the file as it is.
    struct Case {
        const char *title;
        const char *in;
        const char *out;
    } cases[] = {
        {"no file", "", "[Default Applications]\napplication/x-erf-report=faultlens.desktop;\n"},
        {"another section",
         "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "application/x-erf-report=faultlens.desktop;\n"},
        {"section with other defaults",
         "[Default Applications]\ntext/plain=gedit.desktop;\n\n[Removed Associations]\nx/y=z.desktop;\n",
         "[Default Applications]\ntext/plain=gedit.desktop;\napplication/x-erf-report=faultlens.desktop;\n\n"
         "[Removed Associations]\nx/y=z.desktop;\n"},
        {"another default replaced, duplicates dropped",
         "[Default Applications]\napplication/x-erf-report=other.desktop;\napplication/x-erf-report=b.desktop\n",
         "[Default Applications]\napplication/x-erf-report=faultlens.desktop;\n"},
        {"already there",
         "[Default Applications]\napplication/x-erf-report=faultlens.desktop;\n",
         "[Default Applications]\napplication/x-erf-report=faultlens.desktop;\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MimeAppsWithDefault(QString::fromLatin1(c.in), t, d), QString::fromLatin1(c.out)) << c.title;
}

} // namespace test_fileassoc_cpp
