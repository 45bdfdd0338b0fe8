// ORVPack through its C interface, loaded with dlopen as a host program
// loads it.  Archives are checked and crafted with libzip on the side.
#include "tools/orvpack/orvpack.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zip.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace test_orvpack_cpp {

// A short string: the length byte and the text.
struct Str {
    // One length byte and up to 255 bytes of text. The length counts UTF-8 bytes, not characters,
    // so a Cyrillic letter takes two.
    uint8_t b[256];
    explicit Str(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        b[0] = uint8_t(u.size());
        std::memcpy(b + 1, u.constData(), size_t(u.size()));
    }
    // Lets a temporary Str be passed straight to the library. The pointer is valid until the end
    // of the full call expression, so it must not be stored.
    operator const uint8_t *() const { return b; }
};

// The header gives only the types of the functions, through decltype. Their addresses come from
// the loaded library, so a changed signature shows at compile time and a missing export as a null
// pointer at run time.
struct Lib {
    void *handle = nullptr;
    decltype(&ListArchive) list = nullptr;
    decltype(&ExtractArchive) extract = nullptr;
    decltype(&MoveFileToArchive) move = nullptr;
    decltype(&AddListToArchive) addList = nullptr;
    decltype(&AddFileToArchive) addFile = nullptr;
    decltype(&ORVPack_FreeString) freeString = nullptr;
    decltype(&ORVPack_LastError) lastError = nullptr;

    Lib()
    {
        // RTLD_NOW makes unresolved symbols fail here and not in the middle of a test; RTLD_LOCAL
        // keeps the library's symbols from being used to resolve those of libraries loaded later.
        handle = dlopen(ORVPACK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        // The pointers stay null in this case. SetUp() checks the handle and ends the test before
        // one of them is called.
        if (!handle)
            return;
        list = reinterpret_cast<decltype(list)>(dlsym(handle, "ListArchive"));
        extract = reinterpret_cast<decltype(extract)>(dlsym(handle, "ExtractArchive"));
        move = reinterpret_cast<decltype(move)>(dlsym(handle, "MoveFileToArchive"));
        addList = reinterpret_cast<decltype(addList)>(dlsym(handle, "AddListToArchive"));
        addFile = reinterpret_cast<decltype(addFile)>(dlsym(handle, "AddFileToArchive"));
        freeString = reinterpret_cast<decltype(freeString)>(dlsym(handle, "ORVPack_FreeString"));
        lastError = reinterpret_cast<decltype(lastError)>(dlsym(handle, "ORVPack_LastError"));
    }
};

Lib &lib()
{
    // Loaded at the first use and shared by the tests; it is not closed, so the pointers stay good
    // until the process ends.
    static Lib l;
    return l;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, so a comparison with expected
    // content fails with a readable value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Entry name -> (compression method, encryption method), read with libzip.
QMap<QString, QPair<int, int>> entries(const QString &archive)
{
    // A QMap sorts by name, so tests can compare keys() with a fixed list whatever the order of
    // the entries in the archive. An archive that does not open gives an empty map.
    QMap<QString, QPair<int, int>> r;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        r.insert(QString::fromUtf8(st.name), {st.comp_method, st.encryption_method});
    }
    zip_close(za);
    return r;
}

struct TEntry {
    const char *name;
    QByteArray data;
    bool deflate = true;
};

// An archive of the entries, made with libzip.
void makeZip(const QString &archive, const QList<TEntry> &list)
{
    // ZIP_CREATE opens an existing archive and would add to its entries, so a file left by an
    // earlier case has to go first.
    QFile::remove(archive);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &err);
    ASSERT_NE(za, nullptr);
    for (const TEntry &e : list) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it during
        // zip_close(), so the entries must live until then, which `list` ensures.
        zip_source_t *src = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t i = zip_file_add(za, e.name, src, 0);
        ASSERT_GE(i, 0);
        zip_set_file_compression(za, zip_uint64_t(i), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
    }
    // The data is compressed and written here, so this is where errors from those steps come out.
    ASSERT_EQ(zip_close(za), 0);
}

// Bytes that deflate to about a sixtieth of their size.
QByteArray packsWell(int size, uint32_t seed)
{
    // Runs of 'x' with one pseudo-random letter in every 100 bytes: the runs pack to almost
    // nothing and the letters set a floor. The same seed gives the same bytes, so a test can make
    // them again for comparison.
    QByteArray b(size, 'x');
    for (int i = 0; i < size; i += 100) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char('a' + (seed >> 16) % 26);
    }
    return b;
}

QByteArray random(int size, uint32_t seed)
{
    // Pseudo-random bytes hardly compress, so the size limit can be reached without touching the
    // ratio limit. The result depends on nothing but size and seed.
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 16);
    }
    return b;
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    // The cast to uchar comes before the widening: where char is signed, a byte such as 0x80 would
    // otherwise become 0xFFFFFF80 and overwrite the higher bytes.
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
         | quint32(uchar(b[at + 3])) << 24;
}

void setLe32(QByteArray &b, qsizetype at, quint32 v)
{
    // Lowest byte first, as ZIP stores its numbers: 1000 (0x3E8) becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// The archive of one entry (a one-letter name, no comment) with its
// unpacked size announced as `announced` in both headers.
QByteArray announcing(QByteArray zip, quint32 announced)
{
    // The local header of the first entry starts at byte 0 and holds the unpacked size at offset
    // 22. `zip` is a copy, so the caller's bytes stay as they were.
    setLe32(zip, 22, announced);   // local header
    // Without a comment the end record is exactly the last 22 bytes. Its field at offset 16 gives
    // the start of the central directory, where the only record has the unpacked size at offset
    // 24.
    const qsizetype eocd = zip.size() - 22;
    setLe32(zip, qsizetype(le32(zip, eocd + 16)) + 24, announced);   // central record
    return zip;
}

// The archive of one entry (a one-letter name, no comment) with `copies`
// further central records pointing at the same data, named b, c, ...
QByteArray overlapping(QByteArray zip, int copies)
{
    const qsizetype eocd = zip.size() - 22;
    // The end record holds the directory's size at offset 12 and its position at 16. With a single
    // entry the directory is that entry's record, so it can be copied whole.
    const quint32 cdOffset = le32(zip, eocd + 16), cdSize = le32(zip, eocd + 12);
    const QByteArray record = zip.mid(cdOffset, cdSize);
    QByteArray extra;
    for (int i = 1; i <= copies; ++i) {
        QByteArray r = record;
        // The name starts at byte 46 of a central record. Changing its one letter keeps the
        // record's length, and the offset of the local header stays the same, so the copies share
        // one piece of packed data. Five copies are named b to f.
        r[46] = char('a' + i);
        extra += r;
    }
    // The copies go in behind the original record, so the directory's start does not move; its
    // size and the entry count are what the end record needs changed.
    zip.insert(cdOffset + cdSize, extra);
    QByteArray end = zip.right(22);
    const quint16 count = quint16(1 + copies);
    // The count stands twice, for this disk (bytes 8 and 9) and in total (10 and 11), low byte
    // first. Five copies make 6 entries, stored as 06 00.
    end[8] = end[10] = char(count & 0xff);
    end[9] = end[11] = char(count >> 8);
    setLe32(end, 12, quint32(cdSize + extra.size()));
    zip.chop(22);
    return zip + end;
}

// Source files lie in "src" below a temporary folder that also serves as drive C:, so a test can
// name them by a local or a Windows path. The settings variable is process-wide: SetUp() keeps its
// old value, and a test that points it elsewhere relies on TearDown().
class OrvPack : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray savedSettings;

    void SetUp() override
    {
        ASSERT_TRUE(lib().handle) << dlerror();
        // Drive C: of the Windows paths is the temporary folder.
        savedSettings = qgetenv("ORV_MACHINE_SETTINGS");
        writeFile(path("machine.ini"), "[Paths]\nC:=" + QFile::encodeName(tmp.path()) + "\n");
        qputenv("ORV_MACHINE_SETTINGS", QFile::encodeName(path("machine.ini")));
        // The small tree covers what the tests tell apart: a file that packs well, a name with a
        // blank, another extension, and a subfolder with an extension in mixed case.
        writeFile(path("src/a.txt"), QByteArray(100000, 'a'));
        writeFile(path("src/my file.txt"), "blank");
        writeFile(path("src/c.dat"), "data");
        writeFile(path("src/sub/b.Txt"), "bee");
    }
    void TearDown() override { qputenv("ORV_MACHINE_SETTINGS", savedSettings); }

    QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    // Copied into a std::string at once, so the text no longer depends on the library's own buffer
    // when further calls follow.
    std::string error() const { return lib().lastError(); }
    QString listOf(const QString &archive)
    {
        char *text = nullptr;
        // A failure comes back as text, so that the comparison in the test prints the library's
        // reason.
        if (!lib().list(Str(archive), &text))
            return QStringLiteral("<failed: %1>").arg(QString::fromStdString(error()));
        const QString r = QString::fromLatin1(text);
        // The string was allocated by the library and goes back to it through its own function;
        // `r` already holds a copy.
        lib().freeString(text);
        return r;
    }
};

TEST_F(OrvPack, ExportsTheSevenFunctions)
{
    // dlsym() gives null for a name the library does not export, and Lib keeps that null.
    for (void *fn : {(void *)lib().list, (void *)lib().extract, (void *)lib().move, (void *)lib().addList,
                     (void *)lib().addFile, (void *)lib().freeString, (void *)lib().lastError})
        EXPECT_NE(fn, nullptr);
}

TEST_F(OrvPack, DeflatedAndStoredEntriesRoundTripWithSubfolders)
{
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress);
        const QString arc = path(compress ? "d.zip" : "s.zip");
        ASSERT_TRUE(lib().addFile(Str(arc), Str(path("src")), Str(""), compress, 1)) << error();
        const auto e = entries(arc);
        // Names are relative to the given folder, without "src", and use '/' for the subfolder.
        EXPECT_EQ(e.keys(), (QStringList{"a.txt", "c.dat", "my file.txt", "sub/b.Txt"}));
        EXPECT_EQ(e.value("a.txt").first, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE);
        // A successful call leaves the error text empty, so what is read after a later failure
        // belongs to that failure.
        EXPECT_EQ(error(), "");
        EXPECT_TRUE(QFile::exists(path("src/a.txt"))); // adding keeps the files

        // The output folder does not exist yet; the extraction makes it and the subfolder "sub".
        const QString out = path(compress ? "outd" : "outs");
        ASSERT_TRUE(lib().extract(Str(arc), Str(out), Str(""))) << error();
        EXPECT_EQ(readFile(out + "/a.txt"), readFile(path("src/a.txt")));
        EXPECT_EQ(readFile(out + "/sub/b.Txt"), "bee");
    }
}

TEST_F(OrvPack, WindowsMaskMatchesIgnoringCaseInSubfolders)
{
    const QString arc = path("m.zip");
    // Drive letter, folder and extension all differ in case from the files on disk, and still
    // match. The mask is applied in "sub" as well, and c.dat stays out.
    ASSERT_TRUE(lib().addFile(Str(arc), Str("c:\\SRC\\*.TXT"), Str(""), 1, 0)) << error();
    EXPECT_EQ(entries(arc).keys(), (QStringList{"a.txt", "my file.txt", "sub/b.Txt"}));
    // A name that matches nothing is an error that names the file, not a success with nothing
    // added.
    EXPECT_FALSE(lib().addFile(Str(arc), Str("C:\\src\\nothere.txt"), Str(""), 1, 0));
    EXPECT_NE(error().find("nothere.txt"), std::string::npos);
}

TEST_F(OrvPack, PasswordRoundTripAndWrongPasswordKeepsExistingFiles)
{
    const QString arc = path("p.zip");
    ASSERT_TRUE(lib().addFile(Str(arc), Str(path("src/a.txt")), Str("s3cret"), 1, 0)) << error();
    EXPECT_EQ(entries(arc).value("a.txt").second, ZIP_EM_TRAD_PKWARE);

    writeFile(path("out/a.txt"), "old content");
    EXPECT_FALSE(lib().extract(Str(arc), Str(path("out")), Str("")));
    EXPECT_NE(error().find("a.txt"), std::string::npos) << error();
    // Traditional ZIP encryption checks a password against very little data, so a wrong one may be
    // noticed only by the checksum at the end. The file already in the folder must therefore not
    // be replaced before the entry is fully unpacked.
    EXPECT_FALSE(lib().extract(Str(arc), Str(path("out")), Str("wrong")));
    EXPECT_EQ(readFile(path("out/a.txt")), "old content");

    ASSERT_TRUE(lib().extract(Str(arc), Str(path("out")), Str("s3cret"))) << error();
    EXPECT_EQ(readFile(path("out/a.txt")), readFile(path("src/a.txt")));
}

TEST_F(OrvPack, ListGivesCommaTextAndReleasesThePreviousValue)
{
    const QString arc = path("l.zip");
    writeFile(path("q/say \"hi\".txt"), "x");
    writeFile(path("q/a.txt"), "x");
    writeFile(path("q/a,b.txt"), "x");
    ASSERT_TRUE(lib().addFile(Str(arc), Str(path("q")), Str(""), 1, 0)) << error();
    // The call releases the string the variable holds and stores a new one, so the old value has
    // to come from malloc(). This is also why listOf() starts with a null pointer.
    char *text = static_cast<char *>(std::malloc(8));
    std::strcpy(text, "before");
    ASSERT_TRUE(lib().list(Str(arc), &text)) << error();
    // Names with a comma, a blank or a quote are put in quotes, and a quote inside is doubled;
    // a.txt needs none of this and stays bare.
    EXPECT_STREQ(text, "\"a,b.txt\",a.txt,\"say \"\"hi\"\".txt\"");
    lib().freeString(text);

    const QString arc2 = path("l2.zip");
    ASSERT_TRUE(lib().addFile(Str(arc2), Str(path("src/*.txt")), Str(""), 1, 0)) << error();
    EXPECT_EQ(listOf(arc2), "a.txt,\"my file.txt\",sub/b.Txt");
    // Without a variable for the result the call reports failure.
    EXPECT_FALSE(lib().list(Str(arc2), nullptr));
}

TEST_F(OrvPack, CyrillicNamesArriveInWindows1251AndAreStoredInUtf8)
{
    writeFile(path(QString::fromUtf8("ru/Отчёт.txt")), "x");
    // Str would encode the name in UTF-8, so the short string is built by hand: the folder in the
    // file system's encoding, then the file name in Windows-1251 bytes.
    const QByteArray spec = QFile::encodeName(path("ru/")) + "\xce\xf2\xf7\xb8\xf2.txt"; // Отчёт.txt
    uint8_t shortSpec[256];
    shortSpec[0] = uint8_t(spec.size());
    std::memcpy(shortSpec + 1, spec.constData(), size_t(spec.size()));
    ASSERT_TRUE(lib().addFile(Str(path("ru.zip")), shortSpec, Str(""), 1, 0)) << error();

    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path("ru.zip")).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    // With ZIP_FL_ENC_STRICT libzip follows the ZIP specification and reads a name without the
    // UTF-8 flag as CP437. The text would then come out garbled, so the comparison checks the flag
    // too.
    EXPECT_EQ(QString::fromUtf8(zip_get_name(za, 0, ZIP_FL_ENC_STRICT)), QString::fromUtf8("Отчёт.txt")); // UTF-8 flag set
    zip_close(za);
    char *text = nullptr;
    ASSERT_TRUE(lib().list(Str(path("ru.zip")), &text)) << error();
    // The list goes back to the caller in Windows-1251, the encoding the name arrived in.
    EXPECT_STREQ(text, "\xce\xf2\xf7\xb8\xf2.txt");
    lib().freeString(text);
}

TEST_F(OrvPack, ListFileStoresUnderItsFolders)
{
    const QString arc = path("list.zip");
    // A line is "files=folder in the archive". The blank line is skipped, backslashes in the
    // folder become '/', and an empty folder after '=' puts the file at the top level.
    writeFile(path("files.lst"), "C:\\src\\a.txt=Docs\r\nC:\\src\\sub\\*.txt=Texts\\Deep\r\n\r\n" +
                                     QFile::encodeName(path("src/c.dat")) + "=\r\n");
    ASSERT_TRUE(lib().addList(Str(arc), Str(path("files.lst")), Str(""), 0)) << error();
    EXPECT_EQ(entries(arc).keys(), (QStringList{"Docs/a.txt", "Texts/Deep/b.Txt", "c.dat"}));
    EXPECT_EQ(entries(arc).value("Docs/a.txt").first, ZIP_CM_STORE);

    writeFile(path("empty.lst"), "");
    // An empty list succeeds but leaves no archive behind, while a list file that cannot be found
    // is an error.
    EXPECT_TRUE(lib().addList(Str(path("none.zip")), Str(path("empty.lst")), Str(""), 1));
    EXPECT_FALSE(QFile::exists(path("none.zip")));
    EXPECT_FALSE(lib().addList(Str(path("none.zip")), Str(path("missing.lst")), Str(""), 1));
    EXPECT_NE(error().find("missing.lst"), std::string::npos);

    // A target folder that climbs out with ".." is refused when packing, so such a name does not
    // get into an archive.
    writeFile(path("out.lst"), "C:\\src\\a.txt=..\\..\\etc");
    EXPECT_FALSE(lib().addList(Str(arc), Str(path("out.lst")), Str(""), 1));
}

TEST_F(OrvPack, MoveDeletesOnlyWhatWasArchivedWithoutRecursion)
{
    const QString arc = path("mv.zip");
    ASSERT_TRUE(lib().move(Str(arc), Str("C:\\src\\*.txt"), Str(""), 1, 1)) << error();
    // The last argument is 1 here, and the names carry the folder "src/"; the call with 0 below
    // stores plain "c.dat". b.Txt fits the mask but lies in a subfolder, so it is neither packed
    // nor deleted.
    EXPECT_EQ(entries(arc).keys(), (QStringList{"src/a.txt", "src/my file.txt"}));
    EXPECT_FALSE(QFile::exists(path("src/a.txt")));
    EXPECT_FALSE(QFile::exists(path("src/my file.txt")));
    EXPECT_TRUE(QFile::exists(path("src/sub/b.Txt")));
    EXPECT_TRUE(QFile::exists(path("src/c.dat")));

    ASSERT_TRUE(lib().move(Str(arc), Str(path("src/c.dat")), Str(""), 1, 0)) << error();
    EXPECT_TRUE(entries(arc).contains("c.dat"));
    EXPECT_FALSE(QFile::exists(path("src/c.dat")));

    // A failed write deletes nothing.
    writeFile(path("bad.zip"), "not an archive");
    // The existing file is not an archive, so adding fails. Both sides must survive: the source is
    // not deleted and the target keeps its bytes.
    EXPECT_FALSE(lib().move(Str(path("bad.zip")), Str(path("src/sub/b.Txt")), Str(""), 1, 0));
    EXPECT_TRUE(QFile::exists(path("src/sub/b.Txt")));
    EXPECT_EQ(readFile(path("bad.zip")), "not an archive");
}

TEST_F(OrvPack, EntriesLeavingTheFolderRefuseTheWholeArchive)
{
    // The ways out that are tried: a parent folder, an absolute path, climbing back out of a
    // folder that looks harmless, a backslash, a drive letter, and the extraction folder itself as
    // a file name.
    for (const char *evil : {"../evil.txt", "/tmp/orvpack-abs.txt", "ok/../../evil.txt", "..\\evil.txt", "C:/evil.txt", "."}) {
        SCOPED_TRACE(evil);
        const QString arc = path("evil.zip");
        QFile::remove(arc);
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(arc).constData(), ZIP_CREATE, &err);
        ASSERT_NE(za, nullptr);
        // The good entry comes first, so unpacking in order would write it before meeting the bad
        // one. Its absence below shows that the names are checked before anything is written.
        for (const char *name : {"good.txt", evil}) {
            zip_source_t *src = zip_source_buffer(za, "payload", 7, 0);
            ASSERT_GE(zip_file_add(za, name, src, 0), 0);
        }
        ASSERT_EQ(zip_close(za), 0);

        // Two levels deep, so that "../evil.txt" would land in "target", still inside the
        // temporary folder, where the check below can find it.
        const QString out = path("target/inner");
        EXPECT_FALSE(lib().extract(Str(arc), Str(out), Str("")));
        EXPECT_NE(error().find("leads out"), std::string::npos) << error();
        EXPECT_FALSE(QFile::exists(out + "/good.txt"));
        EXPECT_FALSE(QFile::exists(path("target/evil.txt")));
        EXPECT_FALSE(QFile::exists("/tmp/orvpack-abs.txt"));
    }
}

TEST_F(OrvPack, DamagedArchivesFailWithAMessage)
{
    ASSERT_TRUE(lib().addFile(Str(path("good.zip")), Str(path("src")), Str(""), 1, 0)) << error();
    const QByteArray good = readFile(path("good.zip"));
    // Plain text, an empty file, an archive cut in half, which loses the directory at its end, and
    // one with 200 bytes overwritten from offset 40. The last keeps its length, so offsets in it
    // still point to the same places.
    const QList<QByteArray> damaged = {
        "garbage that is no archive",
        QByteArray(),
        good.left(good.size() / 2),
        QByteArray(good).replace(40, 200, QByteArray(200, '\x55')),
    };
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        writeFile(path("bad.zip"), bytes);
        EXPECT_FALSE(lib().extract(Str(path("bad.zip")), Str(path("bad_out")), Str("")));
        EXPECT_NE(error(), "");
    }
    writeFile(path("bad.zip"), "garbage");
    char *text = nullptr;
    EXPECT_FALSE(lib().list(Str(path("bad.zip")), &text));
    // A failed call leaves the variable null, so there is nothing to free.
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(lib().list(Str(path("missing.zip")), &text));
    EXPECT_NE(error().find("missing.zip"), std::string::npos);
}

// A symbolic link already in the extraction folder must not carry an entry
// out of it; a link that stays inside, or a destination that is itself a
// link, is followed.
TEST_F(OrvPack, SymbolicLinksInTheFolderDoNotLeadEntriesOut)
{
    writeFile(path("outside/f.txt"), "keep");
    const QString out = path("linked");
    QDir().mkpath(out + "/real");
    // The links cover the cases: "sub" leads to a folder outside, "f.txt" to a file outside,
    // "alias" to a folder inside, "dangling" to a target that does not exist, and "destlink" is a
    // link to the destination itself.
    ASSERT_EQ(symlink(QFile::encodeName(path("outside")).constData(), QFile::encodeName(out + "/sub").constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(path("outside/f.txt")).constData(), QFile::encodeName(out + "/f.txt").constData()), 0);
    ASSERT_EQ(symlink("real", QFile::encodeName(out + "/alias").constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(path("nowhere")).constData(), QFile::encodeName(out + "/dangling").constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(out).constData(), QFile::encodeName(path("destlink")).constData()), 0);
    struct Case {
        const char *entry;
        const char *dest;
        const char *lands;   // null: refused
    } cases[] = {
        {"sub/evil.txt", "linked", nullptr},
        {"sub/deeper/evil.txt", "linked", nullptr},
        {"sub/", "linked", nullptr},
        {"f.txt", "linked", nullptr},
        {"dangling/evil.txt", "linked", nullptr},
        {"alias/x.txt", "linked", "linked/real/x.txt"},
        {"alias/y.txt", "destlink", "linked/real/y.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        makeZip(path("l.zip"), {{"good.txt", "payload"}, {c.entry, "payload"}});
        const bool ok = lib().extract(Str(path("l.zip")), Str(path(c.dest)), Str(""));
        // Only the two "alias" cases have a landing place and must succeed; the others must fail
        // and name the entry.
        EXPECT_EQ(ok, c.lands != nullptr) << error();
        if (c.lands) {
            EXPECT_EQ(readFile(path(c.lands)), "payload");
            QFile::remove(path(c.lands));
        } else {
            EXPECT_NE(error().find("symbolic link"), std::string::npos) << error();
            EXPECT_NE(error().find(c.entry), std::string::npos) << error();
        }
        // good.txt stands first in the archive but exists afterwards only on success: one refused
        // entry refuses the whole archive.
        EXPECT_EQ(ok, QFile::exists(out + "/good.txt"));
        QFile::remove(out + "/good.txt");
        // The complete listing also catches a folder such as "deeper" made through the link, not
        // just a written file.
        EXPECT_EQ(QDir(path("outside")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"f.txt"});
        EXPECT_EQ(readFile(path("outside/f.txt")), "keep");
        // Writing through the dangling link would create its target.
        EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
    }
}

// Limits of one extraction (machine-wide settings): an entry or an archive
// that unpacks past them is refused whole, whether it announces its sizes or
// hides them, and what was written goes again.
TEST_F(OrvPack, ExtractionStopsAtTheSizeAndRatioLimits)
{
    // 2 MiB of zeros stay below the size limit of 3000000 set below but deflate to roughly a
    // thousandth, so the ratio limit of 100 is the one they hit.
    const QByteArray zeros(2 << 20, '\0');
    makeZip(path("zeros.zip"), {{"z", zeros}});
    makeZip(path("wide.zip"), {{"w", packsWell(1200000, 7)}});
    // When `craft` is set it supplies the archive and `entries` is ignored. Two cases rest on
    // their numbers. Two stored files of 1600000 bytes make 3200000, so the second, b.bin, passes
    // 3000000. The shared data unpacks at about 1:60 for "w" alone, but "b" adds another 1200000
    // bytes from the same packed data, about 1:120, which passes 100 while 2400000 is still below
    // the size limit.
    struct Case {
        const char *name;
        QList<TEntry> entries;
        QByteArray (*craft)(const QByteArray &);   // the archive's bytes changed
        const char *setting;                       // null: extracts
        const char *entry;                         // named in the error
    } cases[] = {
        {"a small entry may pack better than the ratio",
         {{"keep.txt", "new"}, {"small.bin", QByteArray(300000, '\0')}}, nullptr, nullptr, nullptr},
        {"an entry packed past the ratio", {{"keep.txt", "new"}, {"zeros.bin", zeros}}, nullptr, "MaxExtractRatio",
         "zeros.bin"},
        {"entries together past the size",
         {{"keep.txt", "new"}, {"a.bin", random(1600000, 1), false}, {"b.bin", random(1600000, 2), false}},
         nullptr, "MaxExtractSize", "b.bin"},
        {"an entry that announces less than it unpacks to", {},
         [](const QByteArray &) { return announcing(readFile(QStringLiteral("zeros.zip")), 1000); },
         "MaxExtractRatio", "z"},
        {"entries sharing their packed data",
         {}, [](const QByteArray &) { return overlapping(readFile(QStringLiteral("wide.zip")), 5); },
         "MaxExtractRatio", "\"b\""},
    };
    // The lambdas in the table capture nothing, as a function pointer requires, so they cannot
    // call path() and read their archives by relative names.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    writeFile(path("limits.ini"), "[ORVPack]\nMaxExtractRatio=100\nMaxExtractSize=3000000\n");
    qputenv("ORV_MACHINE_SETTINGS", QFile::encodeName(path("limits.ini")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString arc = path("limits.zip");
        if (c.craft)
            writeFile(arc, c.craft(QByteArray()));
        else
            makeZip(arc, c.entries);
        QDir(path("dest")).removeRecursively();
        writeFile(path("dest/keep.txt"), "old");
        // Neither "new" nor "inner" exists yet, so a refused extraction also has to remove the
        // folders it made.
        const QString out = path("dest/new/inner");
        const bool ok = lib().extract(Str(arc), Str(out), Str(""));
        EXPECT_EQ(ok, c.setting == nullptr) << error();
        if (!c.setting) {
            EXPECT_EQ(readFile(out + "/keep.txt"), "new");
            continue;
        }
        EXPECT_NE(error().find(c.setting), std::string::npos) << error();
        EXPECT_NE(error().find(c.entry), std::string::npos) << error();
        // Nothing of it stays: no file, no temporary file, no folder made.
        EXPECT_EQ(QDir(path("dest")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList{"keep.txt"});
        EXPECT_EQ(readFile(path("dest/keep.txt")), "old");
    }
    // Into a folder that holds the old file, the same refusal keeps it.
    makeZip(path("limits.zip"), {{"keep.txt", "new"}, {"zeros.bin", zeros}});
    // keep.txt precedes the refused zeros.bin in the archive, so its new content has been dealt
    // with by the time the limit is hit, and the old file must still be there.
    EXPECT_FALSE(lib().extract(Str(path("limits.zip")), Str(path("dest")), Str("")));
    EXPECT_EQ(readFile(path("dest/keep.txt")), "old");
    EXPECT_EQ(QDir(path("dest")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"keep.txt"});
    // Without the settings the defaults (1:1000, 4 GB) hold: the archive of
    // shared data (about 1:350) goes through.
    qputenv("ORV_MACHINE_SETTINGS", QFile::encodeName(path("machine.ini")));
    // machine.ini has no [ORVPack] section. Six entries of 1200000 bytes make 7200000, far below 4
    // GB.
    writeFile(path("limits.zip"), overlapping(readFile(path("wide.zip")), 5));
    EXPECT_TRUE(lib().extract(Str(path("limits.zip")), Str(path("dest")), Str(""))) << error();
    // "f" is the last of the five copies. Comparing inside EXPECT_TRUE keeps a failure from
    // printing both buffers of 1200000 bytes.
    EXPECT_TRUE(readFile(path("dest/f")) == packsWell(1200000, 7));
}

} // namespace test_orvpack_cpp
