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

#include <cstdlib>
#include <cstring>

namespace test_orvpack_cpp {

// A short string: the length byte and the text.
struct Str {
    uint8_t b[256];
    explicit Str(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        b[0] = uint8_t(u.size());
        std::memcpy(b + 1, u.constData(), size_t(u.size()));
    }
    operator const uint8_t *() const { return b; }
};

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
        handle = dlopen(ORVPACK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Entry name -> (compression method, encryption method), read with libzip.
QMap<QString, QPair<int, int>> entries(const QString &archive)
{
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
        writeFile(path("src/a.txt"), QByteArray(100000, 'a'));
        writeFile(path("src/my file.txt"), "blank");
        writeFile(path("src/c.dat"), "data");
        writeFile(path("src/sub/b.Txt"), "bee");
    }
    void TearDown() override { qputenv("ORV_MACHINE_SETTINGS", savedSettings); }

    QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    std::string error() const { return lib().lastError(); }
    QString listOf(const QString &archive)
    {
        char *text = nullptr;
        if (!lib().list(Str(archive), &text))
            return QStringLiteral("<failed: %1>").arg(QString::fromStdString(error()));
        const QString r = QString::fromLatin1(text);
        lib().freeString(text);
        return r;
    }
};

TEST_F(OrvPack, ExportsTheSevenFunctions)
{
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
        EXPECT_EQ(e.keys(), (QStringList{"a.txt", "c.dat", "my file.txt", "sub/b.Txt"}));
        EXPECT_EQ(e.value("a.txt").first, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE);
        EXPECT_EQ(error(), "");
        EXPECT_TRUE(QFile::exists(path("src/a.txt"))); // adding keeps the files

        const QString out = path(compress ? "outd" : "outs");
        ASSERT_TRUE(lib().extract(Str(arc), Str(out), Str(""))) << error();
        EXPECT_EQ(readFile(out + "/a.txt"), readFile(path("src/a.txt")));
        EXPECT_EQ(readFile(out + "/sub/b.Txt"), "bee");
    }
}

TEST_F(OrvPack, WindowsMaskMatchesIgnoringCaseInSubfolders)
{
    const QString arc = path("m.zip");
    ASSERT_TRUE(lib().addFile(Str(arc), Str("c:\\SRC\\*.TXT"), Str(""), 1, 0)) << error();
    EXPECT_EQ(entries(arc).keys(), (QStringList{"a.txt", "my file.txt", "sub/b.Txt"}));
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
    char *text = static_cast<char *>(std::malloc(8));
    std::strcpy(text, "before");
    ASSERT_TRUE(lib().list(Str(arc), &text)) << error();
    EXPECT_STREQ(text, "\"a,b.txt\",a.txt,\"say \"\"hi\"\".txt\"");
    lib().freeString(text);

    const QString arc2 = path("l2.zip");
    ASSERT_TRUE(lib().addFile(Str(arc2), Str(path("src/*.txt")), Str(""), 1, 0)) << error();
    EXPECT_EQ(listOf(arc2), "a.txt,\"my file.txt\",sub/b.Txt");
    EXPECT_FALSE(lib().list(Str(arc2), nullptr));
}

TEST_F(OrvPack, CyrillicNamesArriveInWindows1251AndAreStoredInUtf8)
{
    writeFile(path(QString::fromUtf8("ru/Отчёт.txt")), "x");
    const QByteArray spec = QFile::encodeName(path("ru/")) + "\xce\xf2\xf7\xb8\xf2.txt"; // Отчёт.txt
    uint8_t shortSpec[256];
    shortSpec[0] = uint8_t(spec.size());
    std::memcpy(shortSpec + 1, spec.constData(), size_t(spec.size()));
    ASSERT_TRUE(lib().addFile(Str(path("ru.zip")), shortSpec, Str(""), 1, 0)) << error();

    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path("ru.zip")).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(QString::fromUtf8(zip_get_name(za, 0, ZIP_FL_ENC_STRICT)), QString::fromUtf8("Отчёт.txt")); // UTF-8 flag set
    zip_close(za);
    char *text = nullptr;
    ASSERT_TRUE(lib().list(Str(path("ru.zip")), &text)) << error();
    EXPECT_STREQ(text, "\xce\xf2\xf7\xb8\xf2.txt");
    lib().freeString(text);
}

TEST_F(OrvPack, ListFileStoresUnderItsFolders)
{
    const QString arc = path("list.zip");
    writeFile(path("files.lst"), "C:\\src\\a.txt=Docs\r\nC:\\src\\sub\\*.txt=Texts\\Deep\r\n\r\n" +
                                     QFile::encodeName(path("src/c.dat")) + "=\r\n");
    ASSERT_TRUE(lib().addList(Str(arc), Str(path("files.lst")), Str(""), 0)) << error();
    EXPECT_EQ(entries(arc).keys(), (QStringList{"Docs/a.txt", "Texts/Deep/b.Txt", "c.dat"}));
    EXPECT_EQ(entries(arc).value("Docs/a.txt").first, ZIP_CM_STORE);

    writeFile(path("empty.lst"), "");
    EXPECT_TRUE(lib().addList(Str(path("none.zip")), Str(path("empty.lst")), Str(""), 1));
    EXPECT_FALSE(QFile::exists(path("none.zip")));
    EXPECT_FALSE(lib().addList(Str(path("none.zip")), Str(path("missing.lst")), Str(""), 1));
    EXPECT_NE(error().find("missing.lst"), std::string::npos);

    writeFile(path("out.lst"), "C:\\src\\a.txt=..\\..\\etc");
    EXPECT_FALSE(lib().addList(Str(arc), Str(path("out.lst")), Str(""), 1));
}

TEST_F(OrvPack, MoveDeletesOnlyWhatWasArchivedWithoutRecursion)
{
    const QString arc = path("mv.zip");
    ASSERT_TRUE(lib().move(Str(arc), Str("C:\\src\\*.txt"), Str(""), 1, 1)) << error();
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
    EXPECT_FALSE(lib().move(Str(path("bad.zip")), Str(path("src/sub/b.Txt")), Str(""), 1, 0));
    EXPECT_TRUE(QFile::exists(path("src/sub/b.Txt")));
    EXPECT_EQ(readFile(path("bad.zip")), "not an archive");
}

TEST_F(OrvPack, EntriesLeavingTheFolderRefuseTheWholeArchive)
{
    for (const char *evil : {"../evil.txt", "/tmp/orvpack-abs.txt", "ok/../../evil.txt", "..\\evil.txt", "C:/evil.txt"}) {
        SCOPED_TRACE(evil);
        const QString arc = path("evil.zip");
        QFile::remove(arc);
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(arc).constData(), ZIP_CREATE, &err);
        ASSERT_NE(za, nullptr);
        for (const char *name : {"good.txt", evil}) {
            zip_source_t *src = zip_source_buffer(za, "payload", 7, 0);
            ASSERT_GE(zip_file_add(za, name, src, 0), 0);
        }
        ASSERT_EQ(zip_close(za), 0);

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
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(lib().list(Str(path("missing.zip")), &text));
    EXPECT_NE(error().find("missing.zip"), std::string::npos);
}

} // namespace test_orvpack_cpp
