// Hashes by handle, of files and lists of files, the flat form of a set of
// file hashes, and the files of clinical records.
#include "sign_fixture.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QThread>

#include <cstring>

#include <openssl/evp.h>

namespace test_hashing_cpp {

using signtest::Lib;

// Runs one complete handle cycle and returns the value in hex. The other tests use it as the
// reference for hashes obtained by pieces, files and lists.
QByteArray hashOf(uint8_t type, const QByteArray &data)
{
    THashHandle h{0, 0};
    SIGNBOOL ok = 0;
    Lib().StartHash(type, &h, &ok);
    EXPECT_TRUE(ok);
    // An empty block makes HashData report false, as a later test shows, so the hash of an empty
    // message is taken by starting a hash and feeding it nothing.
    if (!data.isEmpty()) {
        Lib().HashDataS(&h, data.constData(), int32_t(data.size()), &ok);
        EXPECT_TRUE(ok);
    }
    TData v{nullptr, 0};
    Lib().GetHash(&h, &v, &ok);
    EXPECT_TRUE(ok);
    Lib().EndHash(&h, &ok);
    EXPECT_TRUE(ok);
    return signtest::Take(v).toHex();
}

TEST(SignHashing, KnownVectorsOfEachType)
{
    struct Case { uint8_t type; const char *data; const char *hex; } cases[] = {
        // GOST R 34.11-94 with the RFC 4357 parameters (RFC 5831, nettle's
        // gosthash94cp tests): the value's bytes in the order printed there.
        {0, "", "981e5f3ca30c841487830f84fb433e13ac1101569b9c13584ac483234cd656c0"},
        {0, "abc", "b285056dbf18d7392d7677369524dd14747459ed8143997e163b2986f92fd42c"},
        {0, "message digest", "bc6041dd2aa401ebfa6e9886734174febdb4729aa972d60f549ac39b29721ba0"},
        // SHA-1, FIPS 180
        {1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // MD2, RFC 1319
        {2, "", "8350e5a3e24c153df2275c9f80692773"},
        {2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        // MD5, RFC 1321
        {3, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {3, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        // any other type: SHA-1
        {9, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hashOf(c.type, QByteArray(c.data)), QByteArray(c.hex)) << int(c.type) << " " << c.data;
}

TEST(SignHashing, GostValueHasTheGostEnginesByteOrder)
{
    if (!signtest::GostAvailable())
        GTEST_SKIP() << "the GOST engine is not installed";
    const QByteArray data("The byte order of the hash value");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The digest is looked up by name and exists when the GOST engine is loaded, hence the skip
    // above. Comparing whole values catches a reversed byte order, which a length check would
    // miss.
    ASSERT_EQ(EVP_Digest(data.constData(), size_t(data.size()), md, &len, EVP_get_digestbyname("md_gost94"), nullptr), 1);
    EXPECT_EQ(hashOf(0, data), QByteArray(reinterpret_cast<const char *>(md), int(len)).toHex());
}

TEST(SignHashing, PiecesEqualOneCallAndHandleRules)
{
    const QByteArray data = QByteArray("0123456789abcdef").repeated(1000);
    for (uint8_t type : {0, 1, 2, 3}) {
        THashHandle h{0, 0};
        SIGNBOOL ok = 0;
        Lib().StartHash(type, &h, &ok);
        ASSERT_TRUE(ok);
        // The refused empty block must not disturb the running hash: the pieces fed afterwards
        // still have to give the right value.
        const TData empty{nullptr, 0};
        Lib().HashData(&h, &empty, &ok);
        EXPECT_FALSE(ok);   // nothing hashed
        // The 16000 bytes go in as 20 pieces of 777 and a last one of 460. As 777 is not a
        // multiple of 16 or 64, pieces end inside the algorithms' blocks and the remainder must be
        // carried over.
        for (int at = 0; at < data.size(); at += 777) {
            const QByteArray piece = data.mid(at, 777);
            const TData d = signtest::View(piece);
            Lib().HashData(&h, &d, &ok);
            EXPECT_TRUE(ok);
        }
        // Reading the value closes the hash to new data but not to further reads, so both calls
        // must deliver the same bytes, each in its own block.
        TData v{nullptr, 0}, again{nullptr, 0};
        Lib().GetHash(&h, &v, &ok);
        Lib().GetHash(&h, &again, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(signtest::Take(v).toHex(), hashOf(type, data));
        EXPECT_EQ(signtest::Take(again).toHex(), hashOf(type, data));
        Lib().HashDataS(&h, "x", 1, &ok);
        EXPECT_FALSE(ok);   // the value was read: no more data
        // EndHash sets the fields of h to zero, so a copy is kept to try the old numbers after the
        // hash has ended.
        THashHandle stale = h;
        Lib().EndHash(&h, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(h.Prov, 0u);
        EXPECT_EQ(h.Hash, 0u);
        // Three kinds of dead handle are tried: one already ended, the zero handle, and one whose
        // Hash number was not given out here. Each must be refused by feeding, reading and ending
        // alike.
        for (const THashHandle &dead : {stale, THashHandle{0, 0}, THashHandle{stale.Prov, stale.Hash + 1000}}) {
            Lib().HashDataS(&dead, "x", 1, &ok);
            EXPECT_FALSE(ok);
            TData none{nullptr, 0};
            Lib().GetHash(&dead, &none, &ok);
            EXPECT_FALSE(ok);
            EXPECT_EQ(none.Data, nullptr);
            // EndHash writes to the handle it gets, and dead is const, so it works on a copy.
            THashHandle end = dead;
            Lib().EndHash(&end, &ok);
            EXPECT_FALSE(ok);
        }
    }
}

TEST(SignHashing, StartHashByProviderNameTypeAndAlgorithm)
{
    // The settings add a provider named Clinic RSA with type 1, which the table below then asks
    // for by name.
    signtest::WriteMachineSettings(QStringLiteral("[Sign]\nMachineStores=%1/machine\n[SignProviders]\nClinic RSA=1\n")
                                       .arg(signtest::Env()));
    // A null or empty name leaves the choice to the type. A given name is matched without regard
    // to case and must agree with the type, so the default RSA provider is refused with type 75.
    // The algorithm must also belong to the type: 0x801E works with 75 but not with 1, and 0x8004
    // the other way round.
    struct Case { const char *provider; uint32_t type, alg; bool ok; } cases[] = {
        {nullptr, 1, 0x8004, true},
        {"", 1, 0x8003, true},
        {"Default RSA Provider", 1, 0x8001, true},
        {"default rsa provider", 1, 0x8004, true},
        {"Clinic RSA", 1, 0x8004, true},
        {nullptr, 75, 0x801E, true},
        {nullptr, 75, 0x8004, false},
        {"Default RSA Provider", 75, 0x801E, false},
        {"Unknown Provider", 1, 0x8004, false},
        {nullptr, 1, 0x801E, false},
        {nullptr, 1, 0x1234, false},
        {nullptr, 24, 0x8004, false},
    };
    for (const Case &c : cases) {
        // The handle starts as 7, 7 so that a refused call is seen to reset Hash to zero. Left
        // untouched, it would look like a valid handle to the caller.
        THashHandle h{7, 7};
        SIGNBOOL ok = 2;
        EXPECT_EQ(Lib().StartHash_(c.provider, c.type, c.alg, &h, &ok), 0u);
        EXPECT_EQ(bool(ok), c.ok) << (c.provider ? c.provider : "(nil)") << " " << c.type << " " << c.alg;
        EXPECT_EQ(h.Hash != 0, c.ok);
        Lib().EndHash(&h, &ok);
    }
}

// Gives each test its own temporary folder with a short, a large and an empty file; the test
// framework builds a new fixture object per test.
class SignFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lib();
        ASSERT_TRUE(dir.isValid());
        signtest::WriteFile(path("one.txt"), "first file");
        // 70000 bytes exceed 64 KiB, so a reader that stopped after one buffer of that size would
        // give a different hash.
        signtest::WriteFile(path("two.bin"), QByteArray(70000, '\x5a'));
        signtest::WriteFile(path("empty"), QByteArray());
    }
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // Returns the raw hash bytes, or the word "failed" when ok is false. That word has 6 bytes and
    // cannot be mistaken for a hash of 16, 20 or 32 bytes.
    QByteArray fileHash(int type, const QString &file)
    {
        TData v{nullptr, 0};
        SIGNBOOL ok = 0;
        Lib().GetHashFile(type, file.toLocal8Bit().constData(), &v, &ok);
        return ok ? signtest::Take(v) : QByteArray("failed");
    }
    QTemporaryDir dir;
};

// An empty file has a valid hash, the one of the empty message, while a missing file, a folder and
// a null name are failures.
TEST_F(SignFiles, FileHashAndEmptyFile)
{
    EXPECT_EQ(fileHash(1, path("one.txt")).toHex(), hashOf(1, "first file"));
    EXPECT_EQ(fileHash(0, path("two.bin")).toHex(), hashOf(0, QByteArray(70000, '\x5a')));
    EXPECT_EQ(fileHash(0x103, path("one.txt")).toHex(), hashOf(3, "first file"));   // the low byte is the type
    EXPECT_EQ(fileHash(3, path("empty")).toHex(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(fileHash(3, path("missing")), "failed");
    EXPECT_EQ(fileHash(3, dir.path()), "failed");
    TData v{nullptr, 0};
    SIGNBOOL ok = 1;
    Lib().GetHashFile(3, nullptr, &v, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(SignFiles, FileListWithOverallHash)
{
    // The list ends with a line break, which must not count as a fourth, empty name.
    const QByteArray list = (path("one.txt") + QStringLiteral("\r\n") + path("two.bin") + QStringLiteral("\r\n")
                             + path("empty") + QStringLiteral("\r\n")).toLocal8Bit();
    TFilesHash *files = nullptr;
    SIGNBOOL ok = 0;
    EXPECT_EQ(Lib().GetHashFiles(2, list.constData(), &files, &ok), 0u);
    ASSERT_TRUE(ok);
    ASSERT_EQ(files->Count, 3);
    EXPECT_STREQ(files->Items[0].FileName, path("one.txt").toLocal8Bit().constData());
    EXPECT_STREQ(files->Items[2].FileName, path("empty").toLocal8Bit().constData());
    // The overall hash is taken over the files' raw hash values joined in list order, here 3 times
    // 16 bytes, and not over names or contents. Reordering the list therefore changes it.
    QByteArray joined;
    for (int i = 0; i < 3; ++i)
        joined += QByteArray(reinterpret_cast<const char *>(files->Items[i].Hash.Data), int(files->Items[i].Hash.Size));
    EXPECT_EQ(joined.left(16), fileHash(2, path("one.txt")));
    EXPECT_EQ(signtest::Hex(files->Hash), hashOf(2, joined));
    // The function takes the address of the pointer so that it can clear it. The second call then
    // sees null and reports false instead of freeing again.
    Lib().FreeFilesHash(&files, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(files, nullptr);
    Lib().FreeFilesHash(&files, &ok);
    EXPECT_FALSE(ok);

    // One missing file fails the whole list, and no partial result is handed out. The start value
    // 8 is no real block: the call must overwrite it without reading or releasing it.
    const QByteArray withMissing = (path("one.txt") + QStringLiteral("\r\n") + path("nope")).toLocal8Bit();
    files = reinterpret_cast<TFilesHash *>(8);
    Lib().GetHashFiles(1, withMissing.constData(), &files, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(files, nullptr);
}

// The drive Q: is mapped to the test folder, and the rest of the path is found although its case
// differs from the file on disk. The result keeps the name as the caller wrote it, not the
// resolved path.
TEST_F(SignFiles, WindowsPathsInAListResolve)
{
    signtest::WriteMachineSettings(
        QStringLiteral("[Sign]\nMachineStores=%1/machine\n[Paths]\nQ:=%2\n").arg(signtest::Env(), dir.path()));
    signtest::WriteFile(path("Archive/Scan1.TXT"), "scan");
    TFilesHash *files = nullptr;
    SIGNBOOL ok = 0;
    Lib().GetHashFiles(3, "Q:\\ARCHIVE\\scan1.txt", &files, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(files->Items[0].FileName, "Q:\\ARCHIVE\\scan1.txt");
    EXPECT_EQ(signtest::Hex(files->Items[0].Hash), hashOf(3, "scan"));
    Lib().FreeFilesHash(&files, &ok);
}

// The caller owns the returned block and must release it with FreeFilesHash.
TFilesHash *oneEntryBlock()
{
    // Built through the library: decode a hand-made flat form.
    QByteArray flat;
    // Numbers are appended as 4 bytes in the machine's own byte order.
    auto put32 = [&](uint32_t v) { flat.append(reinterpret_cast<const char *>(&v), 4); };
    // The form holds the entry count at offset 0, the name length at 4, the name at 8, the hash
    // size at 9, the hash at 13, the overall hash size at 29 and the overall hash at 33. The name
    // has no terminating zero.
    put32(1);
    put32(1);
    flat += 'a';
    put32(16);
    flat += QByteArray(16, '\x11');
    put32(16);
    flat += QByteArray(16, '\x22');
    const TData d = signtest::View(flat);
    TFilesHash *files = nullptr;
    SIGNBOOL ok = 0;
    Lib().DecodeFilesHash(&d, &files, &ok);
    EXPECT_TRUE(ok);
    return files;
}

TEST(SignFlatForm, OneEntryIs49BytesAndRoundTrips)
{
    TFilesHash *files = oneEntryBlock();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->Count, 1);
    EXPECT_STREQ(files->Items[0].FileName, "a");
    EXPECT_EQ(signtest::Hex(files->Items[0].Hash), QByteArray(16, '\x11').toHex());
    EXPECT_EQ(signtest::Hex(files->Hash), QByteArray(16, '\x22').toHex());
    TData flat{nullptr, 0};
    SIGNBOOL ok = 0;
    Lib().EncodeFilesHash(files, &flat, &ok);
    ASSERT_TRUE(ok);
    // 4 + 4 + 1 + 4 + 16 + 4 + 16 makes 49.
    EXPECT_EQ(flat.Size, 49u);
    TFilesHash *back = nullptr;
    Lib().DecodeFilesHash(&flat, &back, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(back->Items[0].FileName, "a");
    TData again{nullptr, 0};
    Lib().EncodeFilesHash(back, &again, &ok);
    // Encoding the decoded copy must give the same bytes, which compares all fields at once.
    EXPECT_EQ(signtest::Take(again), signtest::Take(flat));
    Lib().FreeFilesHash(&back, &ok);
    Lib().FreeFilesHash(&files, &ok);
}

TEST(SignFlatForm, TruncatedNegativeAndOversizedFormsAreRejected)
{
    TFilesHash *files = oneEntryBlock();
    TData flat{nullptr, 0};
    SIGNBOOL ok = 0;
    Lib().EncodeFilesHash(files, &flat, &ok);
    Lib().FreeFilesHash(&files, &ok);
    const QByteArray whole = signtest::Take(flat);
    // Tells whether a form is accepted, and checks that ok and the pointer agree: a block on
    // success, null on failure.
    auto decodes = [](const QByteArray &bytes) {
        const TData d = signtest::View(bytes);
        TFilesHash *f = reinterpret_cast<TFilesHash *>(8);
        SIGNBOOL ok = 1;
        EXPECT_EQ(Lib().DecodeFilesHash(&d, &f, &ok), 0u);
        EXPECT_EQ(ok != 0, f != nullptr);
        // FreeFilesHash overwrites ok, so for an accepted form the lambda's answer is the result
        // of the release.
        if (f)
            Lib().FreeFilesHash(&f, &ok);
        return ok != 0;
    };
    EXPECT_TRUE(decodes(whole));
    // Every proper prefix, from 0 to 48 bytes, has to be refused, so each length field and each
    // body is cut at least once.
    for (int n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(decodes(whole.left(n))) << n;
    // Overwrites one 4-byte number in a copy. The offsets used below are those of the count (0),
    // the name length (4), the entry's hash size (9) and the overall hash size (29).
    auto patched = [&](int at, uint32_t v) {
        QByteArray b = whole;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    EXPECT_FALSE(decodes(patched(0, 0xFFFFFFFFu)));   // negative count
    EXPECT_FALSE(decodes(patched(0, 0x7FFFFFFFu)));   // more entries than bytes
    EXPECT_FALSE(decodes(patched(4, 0xFFFFFFFEu)));   // negative name length
    // Adding this size to the position 13 would overflow a signed 32-bit sum, so a bounds check
    // written that way could let it pass.
    EXPECT_FALSE(decodes(patched(9, 0x7FFFFFFFu)));   // hash longer than the form
    // The overall hash starts at 33, and 33 + 17 is 50, one more than the 49 bytes present.
    EXPECT_FALSE(decodes(patched(29, 17)));           // overall hash one byte past the end
    TFilesHash *none = nullptr;
    Lib().FreeFilesHash(&none, &ok);
    EXPECT_FALSE(ok);
    TFileHash *entry = nullptr;
    Lib().FreeFileHash(&entry, &ok);
    EXPECT_FALSE(ok);
}

// A stand-in database made here, with the files its rows name under a base
// folder mapped to the drive D: of the settings.
class SignRecordFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lib();
        ASSERT_TRUE(dir.isValid());
        signtest::WriteMachineSettings(
            QStringLiteral("[Sign]\nMachineStores=%1/machine\n[Paths]\nD:=%2\n").arg(signtest::Env(), dir.path()));
        dbFile = dir.path() + QStringLiteral("/clinic.db");
        db = TSqlServerStandin::Open(dbFile);
        auto s = db->Connect();
        // Image 5 lies on a disk whose path contains [basepath]; image 7 has a disk without a path
        // and image 9 no disk, so both fall back to the IMAGES folder. Image 11 has no file name.
        // Row 7 is inserted before row 5, so ascending output cannot come from insertion order.
        s->Execute(QStringLiteral(
            "create table virtual_disks (virtual_disks_id int, physical_path varchar(255));"
            "create table images (Images_ID int, FileName varchar(255), virtual_disks_id int);"
            "create table Letters (Letters_ID int, FileName varchar(255), virtual_disks_id int);"
            "insert into virtual_disks values (1, '[basepath]\\Scans');"
            "insert into virtual_disks values (2, null);"
            "insert into images values (7, 'b.jpg', 2);"
            "insert into images values (5, 'a.jpg', 1);"
            "insert into images values (9, 'c.jpg', null);"
            "insert into images values (11, null, 1);"
            "insert into Letters values (3, 'l.rtf', null);"));
        // D: stands for the temporary folder, so D:\Archive\Scans\a.jpg is looked for at this
        // place.
        signtest::WriteFile(dir.path() + QStringLiteral("/Archive/Scans/a.jpg"), "image a");
        signtest::WriteFile(dir.path() + QStringLiteral("/Archive/IMAGES/b.jpg"), "image b");
        signtest::WriteFile(dir.path() + QStringLiteral("/Archive/IMAGES/c.jpg"), "image c");
        signtest::WriteFile(dir.path() + QStringLiteral("/Archive/LETTERS/l.rtf"), "letter");
        connection = ("Provider=Standin;Data Source=" + dbFile).toLocal8Bit();
    }
    // Calls GetHashDazData with the fixture's connection and checks that ok and the pointer agree.
    // After a true result the caller has to release the block.
    bool run(const char *images, const char *letters, TFilesHash **files, int type = 3,
             const char *base = "D:\\Archive\\")
    {
        SIGNBOOL ok = 0;
        *files = reinterpret_cast<TFilesHash *>(8);
        EXPECT_EQ(Lib().GetHashDazData(type, connection.constData(), base, images, letters, files, &ok), 0u);
        EXPECT_EQ(ok != 0, *files != nullptr);
        return ok;
    }
    // Counts the journal's statements that read the images table, in any letter case. Tests
    // compare the count before and after a call to see whether a query reached the database.
    int imageSelects()
    {
        db->FlushJournal();
        int n = 0;
        for (const TSqlJournalEntry &e : db->Journal())
            if (e.Statement.contains(QLatin1String("from images"), Qt::CaseInsensitive))
                ++n;
        return n;
    }
    // Declared first and so destroyed last: db lets go of the database before the folder holding
    // its file is removed.
    QTemporaryDir dir;
    QString dbFile;
    std::shared_ptr<TSqlServerStandin> db;
    QByteArray connection;
};

TEST_F(SignRecordFiles, ImagesThenLettersWithBasePathAndDefaultFolders)
{
    TFilesHash *files = nullptr;
    // The ids are unsorted and have spaces around them, and both must be tolerated.
    ASSERT_TRUE(run(" 7, 5 ,9", "3", &files));
    ASSERT_EQ(files->Count, 4);
    EXPECT_STREQ(files->Items[0].FileName, "D:\\Archive\\Scans\\a.jpg");   // ascending ids
    EXPECT_STREQ(files->Items[1].FileName, "D:\\Archive\\IMAGES\\b.jpg");
    EXPECT_STREQ(files->Items[2].FileName, "D:\\Archive\\IMAGES\\c.jpg");
    EXPECT_STREQ(files->Items[3].FileName, "D:\\Archive\\LETTERS\\l.rtf");
    EXPECT_EQ(signtest::Hex(files->Items[0].Hash), hashOf(3, "image a"));
    EXPECT_EQ(signtest::Hex(files->Items[3].Hash), hashOf(3, "letter"));
    QByteArray joined;
    for (int i = 0; i < 4; ++i)
        joined += QByteArray(reinterpret_cast<const char *>(files->Items[i].Hash.Data), 16);
    EXPECT_EQ(signtest::Hex(files->Hash), hashOf(3, joined));
    SIGNBOOL ok = 0;
    Lib().FreeFilesHash(&files, &ok);

    // A null list means that no records of that kind are wanted, which is allowed as long as the
    // other list is given.
    ASSERT_TRUE(run(nullptr, "3", &files, 0));   // letters only, GOST
    EXPECT_EQ(files->Count, 1);
    Lib().FreeFilesHash(&files, &ok);
}

// Any record that cannot be resolved fails the whole call. Ids 5 and 7 are good, yet 404 beside
// them leaves no result at all.
TEST_F(SignRecordFiles, FailuresLeaveNothing)
{
    TFilesHash *files = nullptr;
    EXPECT_FALSE(run("5,7,404", nullptr, &files));   // an id without a row
    EXPECT_FALSE(run("5,5", nullptr, &files));       // a repeated id
    EXPECT_FALSE(run("11", nullptr, &files));        // a row without a file name
    EXPECT_FALSE(run(nullptr, nullptr, &files));
    // The path of image 5 is built from the base folder, so another base makes its file
    // unreachable although the row is fine.
    EXPECT_FALSE(run("5", nullptr, &files, 3, "D:\\NoSuchFolder\\"));
    QFile::remove(dir.path() + QStringLiteral("/Archive/IMAGES/c.jpg"));
    EXPECT_FALSE(run("9", nullptr, &files));         // the file is missing
    SIGNBOOL ok = 1;
    files = nullptr;
    Lib().GetHashDazData(3, "Provider=Standin;Data Source=memory:nosuch", "D:\\Archive", "5", nullptr, &files, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(SignRecordFiles, NonNumericIdsFailBeforeAnyQuery)
{
    TFilesHash *files = nullptr;
    // One valid run sets the baseline of a single select on images, which the loop below must not
    // raise.
    ASSERT_TRUE(run("5", nullptr, &files));
    SIGNBOOL ok = 0;
    Lib().FreeFilesHash(&files, &ok);
    ASSERT_EQ(imageSelects(), 1);
    // An empty text is a malformed list and fails, unlike a null pointer, which stands for no
    // list. A trailing comma, a fraction and SQL after a number are refused as well.
    for (const char *ids : {"5,x", "5;delete from images", "5)", "", "1.5", "5,"}) {
        EXPECT_FALSE(run(ids, nullptr, &files)) << ids;
        // The images list is valid here and the letters list is not. The count staying at 1 shows
        // that both lists are checked before the first select is sent.
        EXPECT_FALSE(run("5", ids, &files)) << ids;
    }
    EXPECT_EQ(imageSelects(), 1);
    auto s = db->Connect();
    // The four rows put in by SetUp are still there, so the delete text in the id list was not
    // executed. This select runs after the last count and does not affect it.
    EXPECT_EQ(s->Execute(QStringLiteral("select count(*) from images")).ResultSets().value(0).Rows.value(0).value(0).toInt(),
              4);
}

} // namespace test_hashing_cpp
