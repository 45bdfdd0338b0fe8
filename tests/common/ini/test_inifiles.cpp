/*
 * Drives the INI layer from raw bytes to raw bytes: text is put into a temporary folder, a
 * TIniFileFake facade reads or changes it, and the file is read back and compared byte for byte.
 * Facades on the same path share one TIFile image in a process-wide cache keyed by the upper-cased
 * name, so the cache is emptied around fixture tests and wherever the next read has to come from
 * disk. A change reaches the disk on UpdateFile, on Commit, or when a facade is destroyed outside
 * a transaction. That is why many facades live in an inner block: its closing brace is the flush
 * that the next check relies on.
 */
#include "orv_lib/common/ini/iniexchange.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Source literals are UTF-8 while the INI files hold Windows-1251, where a Cyrillic letter such as
// Ё takes one byte, not two. Expected bytes with Cyrillic must pass through here or they would not
// match the file.
QByteArray cp(const char *utf8) { return Cp1251::encode(QString::fromUtf8(utf8)); }

} // namespace

// googletest builds a new fixture object per test, so the folder is new each time, but the cache
// and the shared-files prefix belong to the process and have to be reset by hand.
class IniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An image left by an earlier test would still be in the process-wide cache, so start from
        // an empty one.
        FreeIniFileCash();
        // Paths that begin with this prefix count as network files. Temporary paths do not begin
        // with two backslashes, so the tests work on local files unless they set another prefix,
        // and this line also undoes such a change made by an earlier test.
        SetSharedFilesPrefix(QStringLiteral("\\\\"));
        ASSERT_TRUE(dir.isValid());
    }
    // Runs before the fixture's members are destroyed, so the cached images go while the folder
    // they came from still exists.
    void TearDown() override { FreeIniFileCash(); }

    QString path(const QString &name) const { return dir.filePath(name); }
    // A failed ASSERT_TRUE returns from this helper, not from the calling test, which goes on with
    // the failure recorded. The QFile closes on return, so the bytes are on disk before the caller
    // opens a facade.
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The marker keeps a file that is absent apart from one that is there but empty, which would
    // give an empty array.
    QByteArray get(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Bytes written after loading the given text and changing one value, so
    // that the image is rewritten.
    QByteArray rewritten(const QByteArray &text)
    {
        put(QStringLiteral("rw.ini"), text);
        {
            TIniFileFake ini(path(QStringLiteral("rw.ini")));
            ini.WriteString(QStringLiteral("zz"), QStringLiteral("touch"), QStringLiteral("1"));
            ini.DeleteKey(QStringLiteral("zz"), QStringLiteral("touch"));
            // This key stays, so the image differs from the loaded text and destroying the facade
            // writes the file. Callers therefore expect "[zz]\r\nt=1\r\n" after their own
            // sections, as zz sorts behind them.
            ini.WriteString(QStringLiteral("zz"), QStringLiteral("t"), QStringLiteral("1"));
        }
        // The facade is gone by now, so the image can be dropped and the caller's next facade has
        // to parse the rewritten file.
        FreeIniFileCash();
        return get(QStringLiteral("rw.ini"));
    }

    // Removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST(IniHash, TimesThirtyThreeFromTheLastByte)
{
    // The running value starts at 0 and no byte changes it.
    EXPECT_EQ(TIFile::Hash(QByteArray()), 0u);
    // 'b' first: h = 98, then h = 98 * 33 + 97.
    EXPECT_EQ(TIFile::Hash("ab"), 98u * 33u + 97u);
    // Bytes of 0xff have to count as 255, not as a signed -1, and a hundred steps overflow 32 bits
    // many times, so this pins both the unsigned reading and the wrap-around. The bytes are equal,
    // so direction plays no part here.
    QByteArray big(100, '\xff');
    quint32 h = 0;
    for (int i = 0; i < 100; ++i)
        h = h * 33u + 255u;
    EXPECT_EQ(TIFile::Hash(big), h);
}

TEST_F(IniTest, ReadingRules)
{
    // One row is a whole file with a single key line. A null expectation means that ReadString
    // must hand back its default, which covers both a key that was not stored and one with an
    // empty value.
    struct Case {
        const char *line; // one line after "[S]\r\n"
        const char *key;
        const char *expected; // nullptr: no value
    };
    const Case cases[] = {
        {"k= 'x'", "k", "'x'"},            // blank after "=": quotes stay
        {"k=' a b '  \t", "k", " a b "},   // quote right after "=": exact text
        {"k='abc", "k", "'abc"},           // unclosed quote stays
        {"k='", "k", nullptr},             // one quote: nothing
        {"k=''", "k", nullptr},            // two quotes: nothing
        {"k=''  ", "k", nullptr},
        {"k=a;b=c[d]", "k", "a;b=c[d]"},   // no comments after a value
        {"  k \t=  v v  ", "k", "v v"},     // key and value trimmed
        {"=x", "", nullptr},               // empty key: ignored
        {"  ;c=1", ";c", "1"},             // comment after blanks is a key
        {"noequals", "noequals", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The rows reuse one file name. Without this, the second row would be answered from the
        // image cached for the first.
        FreeIniFileCash();
        put(QStringLiteral("r.ini"), QByteArray("[S]\r\n") + c.line + "\r\n");
        TIniFileFake ini(path(QStringLiteral("r.ini")));
        const QString v = ini.ReadString(QStringLiteral("S"), QString::fromLatin1(c.key), QStringLiteral("<def>"));
        EXPECT_EQ(v, c.expected ? QString::fromLatin1(c.expected) : QStringLiteral("<def>"));
    }
}

TEST_F(IniTest, LineStructureRules)
{
    // Expected walk: top=1 goes to the nameless section, [ Sp ] keeps its inner blanks and
    // receives in=2, the unclosed [Sec leaves more=3 in the same section, and [SEC] collects x and
    // y.
    put(QStringLiteral("s.ini"),
        QByteArray("top=1\n"                // before any header: the nameless section
                   "[ Sp ]\rin=2\r\n"       // CR alone and LF alone end lines
                   "[Sec\r\n"               // no "]": current section stays
                   "more=3\r\n"
                   "[sec] trailing\r\n"     // no keys: no section made yet
                   "[SEC]\r\n"               // the section takes this spelling
                   "x=1\r\n"
                   "X=2\r\n"                // repeated key: last value, first place
                   "y=5\r\n"
                   "y=\r\n"                 // empty value removes
                   "  [Hidden]\r\n"         // not a header
                   ";comment=9\r\n"));
    TIniFileFake ini(path(QStringLiteral("s.ini")));
    // The nameless section can be read through an empty name, although WriteString refuses that
    // name.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("top"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral(" Sp ")));
    // SectionExists compares the name as given, blanks included, whereas ReadString on the facade
    // trims it first. The next two checks depend on that difference.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Sp")));
    EXPECT_EQ(ini.ReadString(QStringLiteral(" Sp "), QStringLiteral("in"), QString()), QString()); // trimmed away
    // Asking the image directly skips the facade's trimming, so " Sp " is found. The 3 also proves
    // that the unclosed header did not start a section of its own.
    EXPECT_EQ(ini.GetIFile()->ReadString(QStringLiteral(" Sp "), QStringLiteral("more"), QString()), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("sec"), QStringLiteral("x"), QString()), QStringLiteral("2"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("sec"), QStringLiteral("y")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Hidden")));
    TStringList names;
    ini.ReadSections(&names);
    // Sections come sorted, not in file order: the empty name first, then the one starting with a
    // blank, then letters.
    EXPECT_EQ(names.ToStringList(), (QStringList{QString(), QStringLiteral(" Sp "), QStringLiteral("SEC")}));
    ini.ReadSection(QStringLiteral("SEC"), &names);
    // X=2 merged into x and kept the first spelling, y was removed by its empty value, and the
    // comment line left no key.
    EXPECT_EQ(names.ToStringList(), (QStringList{QStringLiteral("x")}));
}

// Parsing gives the image that setting the lines one by one gives: last
// value wins in the first key's place and spelling, an empty value removes,
// a key added again goes last; a second parse adds to the image.  The
// content hash is the hash of the canonical text.
TEST(IniParse, SameImageAsSettingLineByLine)
{
    // One key line with the section it belongs to, in UTF-8. The same rows feed both the parser
    // and the setter calls.
    struct Line {
        const char *section, *key, *value;
    };
    // In the first row the first parse gets b=1 and a=2, and the second gets B=3, x=1 in T and
    // c=4. B lands on b, so S must end as b=3, a=2, c=4.
    const std::vector<std::vector<Line>> cases = {
        {{"S", "b", "1"}, {"S", "a", "2"}, {"S", "B", "3"}, {"T", "x", "1"}, {"S", "c", "4"}},
        {{"S", "k", "1"}, {"S", "k", ""}, {"S", "j", "2"}, {"S", "K", "5"}, {"S", "k", "6"}},
        {{"S", "k", ""}, {"S", "gone", "1"}, {"S", "GONE", ""}},
        {{"S", "z", "1"}, {"T", "y", "2"}, {"s", "a", "3"}, {"T", "y", "4"}, {"S", "Z", "7"}},
        {{"Ёлка", "ключ", "значение"}, {"ЁЛКА", "КЛЮЧ", "другое"}, {"ёлка", "б", " 'q' "}, {"S", "u", "\u4e00"}},
        {{"S", "q", "'"}, {"S", "r", "' x '"}, {"S", "t", " lead"}},
        // Order by the code page's upper case: prefixes first, ё/Ё apart from е.
        {{"S", "Key10", "1"}, {"S", "key1", "2"}, {"S", "ёж", "3"}, {"S", "Ель", "4"}, {"S", "ЁЖ", "5"},
         {"S", "ab", "6"}, {"S", "a", "7"}, {"S", "KEY1", "8"}, {"S", "ж", "9"}, {"S", "Ж", ""}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        TIFile parsed(QStringLiteral("p.ini")), byLine(QStringLiteral("r.ini"));
        // The first half as a first parse, the rest as a second one.
        const size_t half = cases[c].size() / 2;
        // Every row brings its own header, so sections are left and entered again within one text
        // and across the two parses.
        QByteArray first, second;
        for (size_t i = 0; i < cases[c].size(); ++i) {
            const Line &l = cases[c][i];
            // A value that starts with a blank or a quote is wrapped in quotes, because the reader
            // trims bare values and strips an enclosing pair. For example " lead" is written as '
            // lead' and a single quote becomes three.
            const QString value = QString::fromUtf8(l.value);
            (i < half ? first : second) += "[" + cp(l.section) + "]\r\n" + cp(l.key) + "="
                + (value.startsWith(QLatin1Char(' ')) || value.startsWith(QLatin1Char('\'')) ? "'" + cp(l.value) + "'" : cp(l.value)) + "\r\n";
            // The value goes through the code page and back because the parsed side sees nothing
            // but code page bytes. U+4E00 has no place in Windows-1251, so both sides must hold
            // the same substitute.
            byLine.SelectOrAddSection(QString::fromUtf8(l.section))
                ->SetValue(QString::fromUtf8(l.key), Cp1251::decode(Cp1251::encode(value)));
        }
        parsed.Parse(first);
        parsed.Parse(second);
        EXPECT_EQ(parsed.GetText(), byLine.GetText());
        EXPECT_EQ(parsed.GetRawText(), byLine.GetRawText());
        // Equal text does not prove equal inner state, so NextId and the stored key entries are
        // compared as well. Equal section counts follow from the text checks above.
        for (int i = 0; i < parsed.SectionCount(); ++i) {
            EXPECT_EQ(parsed.SectionAt(i)->NextId, byLine.SectionAt(i)->NextId);
            for (int k = 0; k < parsed.SectionAt(i)->Keys.Count(); ++k)
                EXPECT_EQ(parsed.SectionAt(i)->Keys.Get(k), byLine.SectionAt(i)->Keys.Get(k));
        }
    }
}

TEST_F(IniTest, ContentHashIsTheHashOfTheCanonicalText)
{
    // The file's own bytes differ from the canonical text: sections are unsorted, and the lone
    // quote counts as no value. The hash therefore has to come from the image, not from the bytes
    // read.
    put(QStringLiteral("h.ini"), "[b]\r\nz=1\r\nq=' spaced '\r\nquote='\r\n[a]\r\n" + cp("ключ=Ёж") + "\r\n");
    TIniFileFake ini(path(QStringLiteral("h.ini")));
    TIFile *f = ini.GetIFile();
    EXPECT_EQ(f->ContentHash(), TIFile::Hash(f->GetRawText()));
    ini.WriteString(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("'x'  "));
    // A character outside the code page: the hash must be taken over the encoded bytes that
    // GetRawText returns, not over the Unicode string.
    ini.WriteString(QStringLiteral("c"), QStringLiteral("u"), QString(QChar(0x4e00)));
    // The stored hash is compared after UpdateFile, once the pending changes have been written.
    ini.UpdateFile();
    EXPECT_EQ(f->ContentHash(), TIFile::Hash(f->GetRawText()));
    ini.EraseSection(QStringLiteral("a"));
    ini.EraseSection(QStringLiteral("b"));
    ini.EraseSection(QStringLiteral("c"));
    ini.UpdateFile();
    // With no sections left the canonical text is one blank rather than nothing, and its hash is
    // 32, the code of that blank.
    EXPECT_EQ(f->GetRawText(), QByteArray(" "));
    EXPECT_EQ(f->ContentHash(), TIFile::Hash(" "));
}

TEST_F(IniTest, WritingRulesAreByteExact)
{
    const QString f = path(QStringLiteral("w.ini"));
    {
        TIniFileFake ini(f);
        ini.WriteString(QStringLiteral("zeta"), QStringLiteral("b"), QStringLiteral("2"));
        ini.WriteString(QStringLiteral("zeta"), QStringLiteral("a"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral(" Alpha "), QStringLiteral("k"), QStringLiteral("  v  "));
        ini.WriteString(QString::fromUtf8("Ёлка"), QString::fromUtf8("ключ"), QString::fromUtf8("значение"));
        ini.WriteString(QStringLiteral("zeta"), QStringLiteral("B"), QStringLiteral("3")); // keeps its place
        // Two quotes stand for an empty value, which removes the key. A section without keys is
        // not written, so [empty] is absent from the expected bytes.
        ini.WriteString(QStringLiteral("empty"), QStringLiteral("gone"), QStringLiteral("''"));
        ini.WriteInteger(QStringLiteral("num"), QStringLiteral("i"), -5);
        ini.WriteBool(QStringLiteral("num"), QStringLiteral("b"), true);
    }
    // Sections are sorted by upper-cased name while keys keep the order in which they were first
    // added: b stays before a although its value was replaced through "B". Names and bare values
    // are trimmed, and true is stored as 1.
    const QByteArray expected = QByteArray("[Alpha]\r\nk=v\r\n[num]\r\ni=-5\r\nb=1\r\n[zeta]\r\nb=3\r\na=1\r\n[")
        + cp("Ёлка") + "]\r\n" + cp("ключ") + "=" + cp("значение") + "\r\n";
    EXPECT_EQ(get(QStringLiteral("w.ini")), expected);
}

TEST_F(IniTest, UnchangedImageIsNeverWrittenBack)
{
    // The comment, the empty line, the blanks around "=" and the section order would be lost in a
    // rewrite, so any needless write shows up in the bytes.
    const QByteArray original("; a comment\r\n[b]\r\nx = 1\r\n\r\n[a]\r\ny=2\r\n");
    put(QStringLiteral("u.ini"), original);
    const QString f = path(QStringLiteral("u.ini"));
    {
        TIniFileFake ini(f);
        ini.WriteString(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1")); // same value
        ini.WriteString(QStringLiteral("a"), QStringLiteral("new"), QStringLiteral("v"));
        ini.DeleteKey(QStringLiteral("a"), QStringLiteral("new"));
        // The flag stays set after a change and its reversal. UpdateFile must therefore decide by
        // comparing content, not by the flag alone.
        EXPECT_TRUE(ini.GetIFile()->Modified());
        ini.UpdateFile();
    }
    EXPECT_EQ(get(QStringLiteral("u.ini")), original);
    {
        TIniFileFake ini(f);
        ini.WriteString(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("9"));
    }
    // One real change rewrites the whole file in canonical form: sections sorted, spacing
    // normalized, comment and empty line gone.
    EXPECT_EQ(get(QStringLiteral("u.ini")), QByteArray("[a]\r\ny=2\r\n[b]\r\nx=9\r\n"));
}

TEST_F(IniTest, FileWithoutKeysIsOneBlankAndStillExists)
{
    put(QStringLiteral("e.ini"), "[a]\r\nx=1\r\n");
    const QString f = path(QStringLiteral("e.ini"));
    {
        TIniFileFake ini(f);
        ini.DeleteKey(QStringLiteral("a"), QStringLiteral("x"));
        EXPECT_TRUE(ini.SectionExists(QStringLiteral("a"))); // a section without keys counts
    }
    // The last key is gone, so the file holds a single blank instead of being empty or deleted.
    EXPECT_EQ(get(QStringLiteral("e.ini")), QByteArray(" "));
    FreeIniFileCash();
    EXPECT_TRUE(IniFileExists(f));
    // Asking about a missing file leaves an entry in the cache, which the next check finds under
    // another letter case because the cache key is upper-cased.
    EXPECT_FALSE(IniFileExists(path(QStringLiteral("none.ini"))));
    EXPECT_TRUE(IsIniFileCached(path(QStringLiteral("NONE.INI")))); // stays cached
}

// Mend: a value with surrounding blanks or quotes used to change when the
// file was rewritten (written bare, then trimmed or unquoted on reading).
TEST_F(IniTest, ValuesSurviveRewriting)
{
    // The blank after "=" in the second line makes the quotes part of the value, so it loads as
    // 'q'. The last line has its quotes right after "=", so one pair is stripped and it loads as
    // 'x'.
    const QByteArray text("[s]\r\n"
                          "blanks=' padded '\r\n"
                          "quoted= 'q'\r\n"
                          "open='open\r\n"
                          "inner=a 'b' c\r\n"
                          "both=''x''\r\n");
    const QByteArray out = rewritten(text);
    // Quotes are added where a bare value would read back differently: padded would lose its
    // blanks and 'q' its quotes. An unclosed quote and quotes in the middle read back unchanged,
    // so those values stay bare.
    EXPECT_EQ(out, QByteArray("[s]\r\n"
                              "blanks=' padded '\r\n"
                              "quoted=''q''\r\n"
                              "open='open\r\n"
                              "inner=a 'b' c\r\n"
                              "both=''x''\r\n"
                              "[zz]\r\nt=1\r\n"));
    FreeIniFileCash();
    TIniFileFake ini(path(QStringLiteral("rw.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("blanks"), QString()), QStringLiteral(" padded "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("quoted"), QString()), QStringLiteral("'q'"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("open"), QString()), QStringLiteral("'open"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("both"), QString()), QStringLiteral("'x'"));
}

TEST_F(IniTest, KeysAfterLeadingBlanksThatLookLikeCommentsSurviveRewriting)
{
    // Leading control characters are trimmed like blanks, so the second line yields the key "[b"
    // and the first yields ";a".
    const QByteArray out = rewritten("[s]\r\n  ;a=1\r\n\x01\t[b=2\r\n");
    // One blank is put before such keys. Without it the next load would take ";a=1" as a comment
    // and "[b=2" as a header line.
    EXPECT_EQ(out, QByteArray("[s]\r\n ;a=1\r\n [b=2\r\n[zz]\r\nt=1\r\n"));
    FreeIniFileCash();
    TIniFileFake ini(path(QStringLiteral("rw.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral(";a"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("[b"), QString()), QStringLiteral("2"));
}

// Here B=3 lands on b, "a=" drops a, and A=5 starts a new key behind c with the new spelling. [t]
// gets no value and is not written, and the second [s] continues the first, so d comes last.
TEST_F(IniTest, RepeatedAndRemovedKeysLoadAsWrittenOneByOne)
{
    // A later line replaces the value and keeps the key's place; an empty
    // value removes it, and a key added again goes to the end.
    EXPECT_EQ(rewritten("[s]\r\nb=1\r\na=2\r\nB=3\r\na=\r\nc=4\r\nA=5\r\n[t]\r\nx=\r\n[s]\r\nd=6\r\n"),
              QByteArray("[s]\r\nb=3\r\nc=4\r\nA=5\r\nd=6\r\n[zz]\r\nt=1\r\n"));
}

TEST_F(IniTest, WriteStringQuoteRule)
{
    TIniFileFake ini(path(QStringLiteral("q.ini")));
    // Trimming comes before the quotes are stripped, so the blanks after the closing quote do not
    // matter while those inside the quotes are kept.
    ini.WriteString(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("' keep '  "));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("  trim me  "));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("x"));
    // Removes the existing key instead of storing two quotes, so the read below falls back to its
    // default.
    ini.WriteString(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("''"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("a"), QString()), QStringLiteral(" keep "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("b"), QString()), QStringLiteral("trim me"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(IniTest, ReadInteger)
{
    // Hexadecimal is accepted after 0x, 0X or $, so 1F gives 31. Trailing letters, a prefix
    // without digits, and 99999999999, which exceeds the 32-bit maximum of 2147483647, are not
    // numbers.
    put(QStringLiteral("i.ini"), "[n]\r\na=0x1F\r\nb=0X1F\r\nc=$1F\r\nd=12a\r\ne=-7\r\nf=0x\r\ng=99999999999\r\n");
    TIniFileFake ini(path(QStringLiteral("i.ini")));
    const struct {
        const char *key;
        int expected;
    } cases[] = {{"a", 31}, {"b", 31}, {"c", 31}, {"d", -1}, {"e", -7}, {"f", -1}, {"g", -1}, {"missing", -1}};
    // The default of -1 marks a refusal, and no valid row uses that value.
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), QString::fromLatin1(c.key), -1), c.expected) << c.key;
    // Booleans follow the integer rules: 0x1F is 31, and a nonzero number is true.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("n"), QStringLiteral("a"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("n"), QStringLiteral("missing"), true));
}

TEST_F(IniTest, BadNamesAreRefusedWithClearErrors)
{
    const QString f = path(QStringLiteral("bad.ini"));
    TIniFileFake ini(f);
    // These messages name the file by its upper-cased cache key, not by the spelling passed to the
    // constructor.
    const QString upper = Cp1251::upper(f);
    // Runs one operation and turns its exception into text, with a marker for success, so several
    // refusals can be checked in one test. Exceptions of other types pass through and fail the
    // test.
    auto message = [&](const std::function<void()> &op) {
        try {
            op();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(message([&] { ini.WriteString(QString(), QStringLiteral("k"), QStringLiteral("v")); }),
              QStringLiteral("Unable to write to %1. Empty [Section] descriptor.").arg(upper));
    EXPECT_EQ(message([&] { ini.WriteString(QStringLiteral("s"), QString(), QStringLiteral("v")); }),
              QStringLiteral("Unable to write to %1. Empty [Ident] descriptor for section [s].").arg(upper));
    EXPECT_EQ(message([&] { ini.EraseSection(QString()); }),
              QStringLiteral("Unable to write to %1. Empty [Section] descriptor.").arg(upper));
    // Names and values that would break the file's lines.
    EXPECT_NE(message([&] { ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("a\r\n[x]")); }),
              QStringLiteral("<no error>"));
    // Written out, this would be the line "k=1=v", which reads back as key k with the value 1=v.
    EXPECT_NE(message([&] { ini.WriteString(QStringLiteral("s"), QStringLiteral("k=1"), QStringLiteral("v")); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(message([&] { ini.WriteString(QStringLiteral("s]"), QStringLiteral("k"), QStringLiteral("v")); }),
              QStringLiteral("<no error>"));
    // A key starting with a semicolon can come from a file that has blanks before it, but it
    // cannot be created through WriteString.
    EXPECT_NE(message([&] { ini.WriteString(QStringLiteral("s"), QStringLiteral(";k"), QStringLiteral("v")); }),
              QStringLiteral("<no error>"));
    // Refusal has to happen before the image is touched. Otherwise destroying the facade would
    // write part of a rejected change.
    EXPECT_FALSE(ini.GetIFile()->Modified());
}

TEST_F(IniTest, TransactionsAndTheirErrors)
{
    const QString f = path(QStringLiteral("t.ini"));
    put(QStringLiteral("t.ini"), "[a]\r\nx=1\r\n");
    TIniFileFake ini(f);
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // sees nothing but exceptions from the call itself.
    try {
        ini.Commit();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TIniFileFake.Commit: IniFile is not in transaction"));
    }
    try {
        ini.Rollback();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TIniFileFake.Rollback: IniFile is not in transaction"));
    }
    ini.StartTransaction();
    try {
        // The refused second start leaves the first transaction open, which the write and Rollback
        // below depend on.
        ini.StartTransaction();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TIniFileFake.StartTransaction: Transaction is already started for file '%1'")
                                   .arg(Cp1251::upper(f)));
    }
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    // Brings back the value held before the transaction, so x reads 1 again.
    ini.Rollback();
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    // StartTransaction returns an object to write through, so calls can be chained, and the write
    // belongs to the transaction that ini commits.
    ini.StartTransaction().WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("3"));
    ini.Commit();
    // The facade is still alive here, so these bytes come from Commit and not from a flush on
    // destruction.
    EXPECT_EQ(get(QStringLiteral("t.ini")), QByteArray("[a]\r\nx=3\r\n"));
    EXPECT_FALSE(ini.InTransaction());
}

TEST_F(IniTest, FacadesShareOneImage)
{
    const QString f = path(QStringLiteral("two.ini"));
    auto first = std::make_unique<TIniFileFake>(f);
    first->StartTransaction();
    first->WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1"));
    {
        TIniFileFake second(f); // same file, another facade
        // The uncommitted value is visible to the second facade because both use one image.
        // Section and key lookups ignore case.
        EXPECT_EQ(second.ReadString(QStringLiteral("A"), QStringLiteral("X"), QString()), QStringLiteral("1"));
    } // destroyed outside a transaction: flushes the first one's change
    // A transaction holds back its own facade, not the image: the second facade was outside one,
    // so its destruction wrote the change.
    EXPECT_EQ(get(QStringLiteral("two.ini")), QByteArray("[a]\r\nx=1\r\n"));
    // Ends the transaction before the facade is destroyed.
    first->Rollback();
    first.reset();
}

// Mend: SaveAs used to write nothing for an unchanged image and took over
// the content hash, so the source's pending changes never reached it.
TEST_F(IniTest, SaveAsAlwaysWritesAndKeepsPendingChangesForTheSource)
{
    put(QStringLiteral("src.ini"), "[a]\r\nx=1\r\n");
    const QString src = path(QStringLiteral("src.ini"));
    // The folder "sub" does not exist yet, so SaveAs has to create it.
    const QString dst = path(QStringLiteral("sub/dst.ini"));
    TIniFileFake ini(src);
    ini.SaveAs(dst); // unchanged image: still written
    EXPECT_EQ(get(QStringLiteral("sub/dst.ini")), QByteArray("[a]\r\nx=1\r\n"));
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    ini.SaveAs(dst);
    EXPECT_EQ(get(QStringLiteral("sub/dst.ini")), QByteArray("[a]\r\nx=2\r\n"));
    // Saving elsewhere leaves the source file alone and the change still pending for it.
    EXPECT_EQ(get(QStringLiteral("src.ini")), QByteArray("[a]\r\nx=1\r\n"));
    ini.UpdateFile(); // the pending change reaches the source
    EXPECT_EQ(get(QStringLiteral("src.ini")), QByteArray("[a]\r\nx=2\r\n"));
    EXPECT_FALSE(IsIniFileCached(dst));
}

// Mend: the file is opened by the spelling it was given (or found ignoring
// case); the upper-cased name is only the cache key.
TEST_F(IniTest, FileIsOpenedByItsSpelling)
{
    QDir(dir.path()).mkdir(QStringLiteral("Conf"));
    put(QStringLiteral("Conf/Mixed.Ini"), "[a]\r\nx=1\r\n");
    {
        TIniFileFake ini(path(QStringLiteral("Conf/Mixed.Ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
        // The reported name is the cache key, so it must not be used to open the file on a
        // case-sensitive disk.
        EXPECT_EQ(ini.GetFileName(), Cp1251::upper(path(QStringLiteral("Conf/Mixed.Ini"))));
    }
    FreeIniFileCash();
    {
        // Spelled otherwise, as a Windows client would: found ignoring case.
        TIniFileFake ini(path(QStringLiteral("CONF/mixed.ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    }
    // The change went into the existing file under its real spelling. The next check makes sure
    // that no second folder was created from the spelling the caller used.
    EXPECT_EQ(get(QStringLiteral("Conf/Mixed.Ini")), QByteArray("[a]\r\nx=2\r\n"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("CONF"))));
}

TEST_F(IniTest, SectionOperations)
{
    // The line "c=" stores no value but still creates [three], which gives the test a section
    // without keys.
    put(QStringLiteral("o.ini"), "[one]\r\na=1\r\n[two]\r\nb=2\r\n[three]\r\nc=\r\n");
    TIniFileFake ini(path(QStringLiteral("o.ini")));
    EXPECT_FALSE(ini.RenameSection(QStringLiteral("none"), QStringLiteral("x")));
    EXPECT_TRUE(ini.RenameSection(QStringLiteral("one"), QStringLiteral("two"))); // replaces [two]
    // The target's old keys are dropped, not merged: a=1 came along and b is gone.
    EXPECT_EQ(ini.ReadString(QStringLiteral("two"), QStringLiteral("a"), QString()), QStringLiteral("1"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("two"), QStringLiteral("b")));
    // A rename that differs in case alone changes the spelling and must not treat the section as
    // its own replaced target.
    EXPECT_TRUE(ini.RenameSection(QStringLiteral("TWO"), QStringLiteral("Two")));
    TStringList names;
    ini.ReadSections(&names);
    // The order follows the upper-cased names, THREE before TWO. Each call replaces what the list
    // held before.
    EXPECT_EQ(names.ToStringList(), (QStringList{QStringLiteral("three"), QStringLiteral("Two")}));
    EXPECT_TRUE(ini.IsSectionEmpty(QStringLiteral("three")));
    ini.DeleteEmptySections(true);
    ini.ReadSections(&names);
    EXPECT_EQ(names.ToStringList(), (QStringList{QStringLiteral("Two")}));
    ini.ReadSectionValues(QStringLiteral("two"), &names);
    EXPECT_EQ(names.ToStringList(), (QStringList{QStringLiteral("a=1")}));
    // The name is trimmed and matched ignoring case, so " two " erases [Two].
    ini.EraseSection(QStringLiteral(" two "));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Two")));
}

TEST_F(IniTest, LockedFileRaisesAfterRetries)
{
    put(QStringLiteral("l.ini"), "[a]\r\nx=1\r\n");
    const QString f = path(QStringLiteral("l.ini"));
    {
        // Another open writing the file (an exclusive lock) blocks reading.
        orvwin::TShareFile holder;
        ASSERT_EQ(holder.CreateExclusive(f), orvwin::TOpenResult::Ok);
        try {
            TIniFileFake ini(f);
            ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString());
            FAIL();
        } catch (const Exception &e) {
            // Unlike the refusals on writing, this message shows the path in the spelling it was
            // given.
            EXPECT_EQ(e.Message(), QStringLiteral("File %1 temporary locked. Please, wait.").arg(f));
        }
        // A load that failed must leave nothing in the cache, or later facades would get an image
        // without the file's content.
        EXPECT_FALSE(IsIniFileCached(f));
    }
    // Gives the file known contents again after the exclusive open, so the second half does not
    // depend on what the holder left behind.
    put(QStringLiteral("l.ini"), "[a]\r\nx=1\r\n");
    TIniFileFake ini(f);
    // Done before the reader opens the file, so the image is already loaded and what follows tests
    // the flush alone.
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    {
        // A reader that denies writing blocks the flush; the change stays.
        orvwin::TShareFile reader;
        ASSERT_EQ(reader.OpenReadDenyWrite(f), orvwin::TOpenResult::Ok);
        EXPECT_THROW(ini.UpdateFile(), EFileStreamError);
        EXPECT_TRUE(ini.GetIFile()->Modified());
        // The open has to fail before anything is truncated, so the old bytes are still complete.
        EXPECT_EQ(get(QStringLiteral("l.ini")), QByteArray("[a]\r\nx=1\r\n"));
    }
    // The reader was closed at the end of the block. The change is still marked as pending, so the
    // same call now writes it.
    ini.UpdateFile();
    EXPECT_EQ(get(QStringLiteral("l.ini")), QByteArray("[a]\r\nx=2\r\n"));
}

TEST_F(IniTest, BinaryAndFolderInput)
{
    // 512 bytes: all 256 byte values twice, including zero, CR and LF, so the parser meets line
    // ends, brackets and quotes in odd places.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    binary += binary;
    put(QStringLiteral("bin.ini"), binary);
    {
        TIniFileFake ini(path(QStringLiteral("bin.ini")));
        ini.ReadString(QStringLiteral("a"), QStringLiteral("b"), QString());
        EXPECT_TRUE(ini.GetIFile()->Exists());
    }
    EXPECT_EQ(get(QStringLiteral("bin.ini")), binary); // nothing lost

    // A folder where the file should be: a clear error, nothing cached.
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    try {
        TIniFileFake ini(path(QStringLiteral("folder.ini")));
        ini.ReadString(QStringLiteral("a"), QStringLiteral("b"), QString());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(IsIniFileCached(path(QStringLiteral("folder.ini"))));
}

TEST_F(IniTest, FolderThatCannotBeCreatedKeepsTheChange)
{
    // An ordinary file stands where a folder is needed, so creating the path fails whatever rights
    // the user running the test has.
    put(QStringLiteral("blocker"), "file, not folder");
    const QString f = path(QStringLiteral("blocker/sub/x.ini"));
    TIniFileFake ini(f);
    // Writing to the image succeeds although the path cannot exist. The trouble shows up at the
    // flush.
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1"));
    try {
        ini.UpdateFile();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unable to create folder"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(ini.GetIFile()->Modified());
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    ini.GetIFile()->SetModified(false); // let the facade go quietly
}

TEST_F(IniTest, AnotherProcessesCommitIsSeen)
{
    const QString f = path(QStringLiteral("shared.ini"));
    put(QStringLiteral("shared.ini"), "[a]\r\nx=1\r\n");
    TIniFileFake mine(f);
    EXPECT_EQ(mine.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));

    // Makes a change from a real second process with a cache of its own. Returns 0 on success, 1
    // if the child caught an exception and -1 if it did not exit normally.
    auto otherProcess = [&](const char *value) {
        const pid_t pid = fork();
        if (pid == 0) {
            int rc = 0;
            try {
                // The child inherits a copy of the parent's cache through fork and has to drop it
                // to read the file from disk.
                FreeIniFileCash();
                TIniFileFake ini(f);
                ini.StartTransaction();
                ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QString::fromLatin1(value));
                ini.Commit();
            } catch (...) {
                rc = 1;
            }
            // Leaves without running destructors or exit handlers. The inherited fixture would
            // otherwise delete the temporary folder that the parent is still using.
            _exit(rc);
        }
        int status = 0;
        // Waiting makes sure that the child's commit is finished before the parent looks at the
        // file.
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    ASSERT_EQ(otherProcess("2"), 0);
    EXPECT_EQ(mine.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1")); // not re-read by itself
    {
        // The flag makes the facade compare the cached image with the disk and load the newer
        // content.
        TIniFileFake again(f, true); // ReloadIfChanged
        EXPECT_EQ(again.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("2"));
    }
    ASSERT_EQ(otherProcess("3"), 0);
    mine.Reload();
    EXPECT_EQ(mine.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("3"));

    // A local file: the first change writes the cached content over the newer file.
    ASSERT_EQ(otherProcess("4"), 0);
    mine.WriteString(QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("1"));
    mine.UpdateFile();
    // The 4 from the other process is gone: x=3 came from this process's image, with y added.
    EXPECT_EQ(get(QStringLiteral("shared.ini")), QByteArray("[a]\r\nx=3\r\ny=1\r\n"));

    // A network file: the first change loads the newer content first.
    FreeIniFileCash();
    // The same file now lies under the shared prefix and therefore counts as a network file.
    SetSharedFilesPrefix(dir.path());
    SetIniCacheServiceOff(true);
    {
        TIniFileFake net(f);
        EXPECT_FALSE(net.GetIFile()->IsLocal());
        EXPECT_EQ(net.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("3"));
        ASSERT_EQ(otherProcess("5"), 0);
        // The change triggers a reload first, so x=5 from the other process is kept and z joins
        // it, which the final bytes confirm.
        net.WriteString(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("1"));
    }
    // This switch is process-wide and SetUp does not reset it, so it is put back here.
    SetIniCacheServiceOff(false);
    EXPECT_EQ(get(QStringLiteral("shared.ini")), QByteArray("[a]\r\nx=5\r\ny=1\r\nz=1\r\n"));
}

TEST_F(IniTest, MissingFileCreatedLaterIsSeenOnReloadIfChanged)
{
    const QString f = path(QStringLiteral("later.ini"));
    {
        TIniFileFake ini(f);
        // The absence is now remembered in the cache, which is the state the second facade has to
        // get past.
        EXPECT_FALSE(ini.GetIFile()->Exists());
    }
    put(QStringLiteral("later.ini"), "[a]\r\nx=1\r\n");
    TIniFileFake ini(f, true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
}

TEST_F(IniTest, CacheForgetsFilesTouchedByFileRoutines)
{
    const QString f = path(QStringLiteral("c.ini"));
    put(QStringLiteral("c.ini"), "[a]\r\nx=1\r\n");
    put(QStringLiteral("new.ini"), "[a]\r\nx=2\r\n");
    {
        TIniFileFake ini(f);
        EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    }
    // The copy must drop the cached image of its target. The next facade does not ask for a
    // reload, so a stale image would still give 1.
    CopyFileOrRaise(path(QStringLiteral("new.ini")), f);
    {
        TIniFileFake ini(f);
        EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("2"));
    }
    EXPECT_TRUE(TIFileCash::RenameFile(f, path(QStringLiteral("d.ini"))));
    EXPECT_FALSE(IsIniFileCached(f));
    EXPECT_TRUE(TIFileCash::DeleteFile(path(QStringLiteral("d.ini"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("d.ini"))));
}

TEST_F(IniTest, ScratchRunsCompareWithoutTouchingTheDisk)
{
    const QString cwd = QDir::currentPath();
    // Scratch names such as DUMMY1 are relative. With the temporary folder as the current one, a
    // file written by mistake would land there and be caught by the listing below.
    QDir::setCurrent(dir.path());
    bool same = false;
    auto save = [](int v) {
        return [v](TIniFileFake *ini) {
            ini->WriteInteger(QStringLiteral("s"), QStringLiteral("v"), v);
            ini->WriteString(QStringLiteral("t"), QStringLiteral("w"), QStringLiteral("x"));
        };
    };
    auto compare = [&](TIniFileFake *a, TIniFileFake *b) { same = a->SameContent(*b); };
    // The two save operations fill separate scratch images and the compare operation then receives
    // both.
    RunIniOperation(compare, save(1), save(1));
    EXPECT_TRUE(same);
    RunIniOperation(compare, save(1), save(2));
    EXPECT_FALSE(same);
    QStringList seen;
    // Operations in one list run in order on shared content, so the second reads the value the
    // first wrote.
    RunIniOperations({[&](TIniFileFake *ini) {
                          seen << ini->GetFileName();
                          ini->WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
                      },
                      [&](TIniFileFake *ini) { seen << ini->ReadString(QStringLiteral("a"), QStringLiteral("b"), QString()); }});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("DUMMY1"), QStringLiteral("c")}));
    EXPECT_EQ(GetIniFileCash()->Count(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Restored before the fixture removes the folder, so later tests do not run in a deleted
    // current folder.
    QDir::setCurrent(cwd);
}

TEST(IniFolders, ForceDirectoriesCached)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_TRUE(ForceDirectoriesCached(f));
    EXPECT_TRUE(QFileInfo(f).isDir());
    QDir(f).removeRecursively();
    // The process remembers folders it has made and does not look at the disk again. A result of
    // true thus means created or remembered, and the folder itself may have been removed since.
    EXPECT_TRUE(ForceDirectoriesCached(f)); // remembered: nothing done
    EXPECT_FALSE(QFileInfo(f).isDir());
}
