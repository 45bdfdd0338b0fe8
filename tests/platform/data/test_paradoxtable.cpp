// Paradox tables: what the writer makes the reader gives back (field types,
// blanks, code pages, several blocks, rows out of key order), and a damaged
// file gives a clear error naming the file and what is wrong.
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/paradoxdataset.h"
#include "orv_lib/platform/data/paradoxtable.h"

#include <QtCore/QDate>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace test_paradoxtable_cpp {

// Eight fields of eight different types, ID first because KeyFields = 1 makes the leading field
// the key. The tests address columns by position (1 is NAME, 3 is BIG, 4 and 5 are the
// floating-point ones), so a new field belongs at the end. Rows are left to the caller.
TParadoxWriter everyType()
{
    TParadoxWriter w;
    w.TableName = QStringLiteral("TYPES");
    w.KeyFields = 1;
    w.Fields = {{QStringLiteral("ID"), TPdxFieldType::AutoInc},
                {QStringLiteral("NAME"), TPdxFieldType::Alpha, 20},
                {QStringLiteral("SMALL"), TPdxFieldType::Short},
                {QStringLiteral("BIG"), TPdxFieldType::Long},
                {QStringLiteral("AMOUNT"), TPdxFieldType::Number},
                {QStringLiteral("PRICE"), TPdxFieldType::Currency},
                {QStringLiteral("FLAG"), TPdxFieldType::Logical},
                {QStringLiteral("BORN"), TPdxFieldType::Date}};
    return w;
}

TEST(ParadoxTable, EveryFieldTypeAndBlanksComeBack)
{
    TParadoxWriter w = everyType();
    // The lowest integers used here and in the next row are -32767 and -2147483647, one above each
    // type's minimum. Paradox stores integers with the sign bit inverted, so the minimum itself
    // would be all zero bytes, which is how a blank is stored.
    const QVariantList full{1, QStringLiteral("Перелом"), -32767, 2147483647, -2.5, 0.0, false, QDate(1, 1, 1)};
    const QVariantList other{2, QStringLiteral("A01.1"), 32767, -2147483647, 1e300, 19.99, true, QDate(2024, 2, 29)};
    const QVariantList blank{3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
    // Zeros have to stay apart from blanks: 0, 0.0 and the date 30 December 1899, day zero of
    // TDateTime, must come back as values, while the empty NAME and the unset FLAG come back null.
    const QVariantList zero{4, QString(), 0, 0, 0.0, -0.0, QVariant(), QDate(1899, 12, 30)};
    w.Rows = {full, other, blank, zero};
    const TParadoxTable t = TParadoxTable::FromBytes(w.Bytes(), QStringLiteral("TYPES.DB"));
    ASSERT_EQ(t.RecordCount(), 4);
    // The test sets no code page, so this is the writer's default.
    EXPECT_EQ(t.CodePage(), 1251);
    EXPECT_EQ(t.KeyFieldCount(), 1);
    EXPECT_EQ(t.Fields().size(), 8);
    // Field names are matched without regard to case.
    EXPECT_EQ(t.FieldIndex(QStringLiteral("name")), 1);
    // The typed readers: a blank is 0 or an empty text.
    EXPECT_EQ(t.AsInteger(1, 3), -2147483647);
    EXPECT_EQ(t.AsInteger(2, 3), 0);
    EXPECT_EQ(t.AsString(0, 1), QStringLiteral("Перелом"));
    EXPECT_EQ(t.AsString(2, 1), QString());
    for (int r = 0; r < 4; ++r) {
        const QVariantList &want = w.Rows[r];
        for (int f = 0; f < want.size(); ++f) {
            QVariant expect = want[f];
            if (f == 1 && expect.toString().isEmpty())
                expect = QVariant(); // an empty text is a blank field
            const QVariant got = t.Value(r, f);
            // Nullness is compared first and on its own, since a blank read as 0 would otherwise
            // pass for a real zero.
            EXPECT_EQ(got.isNull(), expect.isNull()) << r << "/" << f;
            if (!expect.isNull()) {
                // Number and Currency are compared as doubles with no tolerance: 1e300 and 19.99
                // must survive the round trip exactly.
                if (f == 4 || f == 5)
                    EXPECT_EQ(got.toDouble(), expect.toDouble()) << r << "/" << f;
                else
                    EXPECT_EQ(got, expect) << r << "/" << f << " " << got.toString().toStdString();
            }
        }
    }
}

TEST(ParadoxTable, RowsInKeyOrderOverSeveralBlocksAndLookupByKey)
{
    TParadoxWriter w = TParadoxWriter::ClassificationTable();
    // A block is 1024 bytes with a head of 6, which leaves 1018 and so room for three records; the
    // ten keys below need four blocks.
    w.BlockSizeKB = 1; // three records of 295 bytes a block
    // Keys written out of order, one negative.
    const QList<int> keys{50, 7, -3, 1000, 8, 1, 49, 2, 33, 12};
    for (int k : keys)
        w.Rows.append({k, QStringLiteral("C%1").arg(k), QStringLiteral("Описание №%1").arg(k), 0});
    TParadoxTable t = TParadoxTable::FromBytes(w.Bytes(), QStringLiteral("CIM10.DB"));
    ASSERT_EQ(t.RecordCount(), keys.size());
    EXPECT_EQ(t.Value(0, QStringLiteral("ID")).toInt(), 50); // file order until ordered
    // Reorders the rows by ID, so the row numbers used from here on follow the key and no longer
    // the file.
    t.SetIndexFieldName(QStringLiteral("id"));
    QList<int> sorted = keys;
    // An independent sort to compare with: -3 must come first and 1000 last, which fails if keys
    // are compared as unsigned numbers or as text.
    std::sort(sorted.begin(), sorted.end());
    for (int r = 0; r < t.RecordCount(); ++r) {
        EXPECT_EQ(t.Value(r, 0).toInt(), sorted[r]);
        EXPECT_EQ(t.Value(r, 2).toString(), QStringLiteral("Описание №%1").arg(sorted[r]));
    }
    // FindKey returns a row number in the current order, which is why it can go straight into
    // Value.
    for (int k : keys)
        EXPECT_EQ(t.Value(t.FindKey(k), 1).toString(), QStringLiteral("C%1").arg(k));
    // Misses at different places: 0 and 51 fall in gaps between keys, -4 lies below the smallest,
    // 2^40 is above the largest and beyond 32 bits, and the last is null.
    for (const QVariant &missing : {QVariant(0), QVariant(51), QVariant(-4), QVariant(1LL << 40), QVariant()})
        EXPECT_EQ(t.FindKey(missing), -1) << missing.toString().toStdString();
}

TEST(ParadoxTable, ServesAsAReadOnlyDataSetInKeyOrder)
{
    TParadoxWriter w = everyType();
    w.Rows = {{9, QStringLiteral("Девять"), 3, 30, 0.5, 1.25, true, QDate(2001, 2, 3)},
              {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
    TParadoxTable t = TParadoxTable::FromBytes(w.Bytes(), QStringLiteral("TYPES.DB"));
    // Set before loading, so the data set starts with key 2 although 9 was written first.
    t.SetIndexFieldName(QStringLiteral("ID"));
    TClientDataSet ds;
    LoadParadoxTable(t, ds);
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_TRUE(ds.ReadOnly());
    // The expected types stand in the field order of everyType(), so the two lists must change
    // together.
    const TFieldType types[] = {ftAutoInc, ftString, ftSmallint, ftInteger, ftFloat, ftCurrency, ftBoolean, ftDate};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ds.Fields()[i]->DataType(), types[i]) << i;
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // Blanks arrive as null fields, unlike in the table's typed readers, which turn them into 0 or
    // an empty text.
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(ds.Fields()[i]->IsNull()) << i;
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 9);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Девять"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BIG"))->AsInteger(), 30);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 1.25);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("FLAG"))->AsBoolean());
    // TDateTime counts days from 30 December 1899, so 3 February 2001 is 36925.
    EXPECT_EQ(double(ds.FieldByName(QStringLiteral("BORN"))->AsDateTime()), double(QDate(1899, 12, 30).daysTo(QDate(2001, 2, 3))));
    EXPECT_ANY_THROW(ds.Edit());
}

TEST(ParadoxTable, AlphaTextInTheHeadersCodePage)
{
    for (int cp : {866, 1251}) {
        TParadoxWriter w = TParadoxWriter::ClassificationTable();
        w.CodePage = cp;
        w.Rows = {{1, QStringLiteral("Ж1"), QStringLiteral("Ёлка и щука"), 0}};
        const QByteArray bytes = w.Bytes();
        // The text is stored in the code page's single bytes.
        const QByteArray stored = cp == 866 ? QByteArray("\xf0\xab\xaa\xa0", 4) : QByteArray("\xa8\xeb\xea\xe0", 4);
        // Looking at the raw bytes matters because a writer and a reader that made the same
        // mapping mistake would still agree with each other below.
        EXPECT_TRUE(bytes.contains(stored)) << cp;
        const TParadoxTable t = TParadoxTable::FromBytes(bytes, QStringLiteral("CIM10.DB"));
        EXPECT_EQ(t.CodePage(), cp);
        EXPECT_EQ(t.Value(0, 2).toString(), QStringLiteral("Ёлка и щука")) << cp;
    }
    TParadoxWriter bad = TParadoxWriter::ClassificationTable();
    // The euro sign exists in code page 1251 but not in 866, so it is this setting that makes
    // Bytes() throw instead of storing a substitute.
    bad.CodePage = 866;
    bad.Rows = {{1, QStringLiteral("€"), QString(), 0}};
    EXPECT_THROW(bad.Bytes(), EParadoxTable);
}

TEST(ParadoxTable, AnEmptyTableReadsAsNoRows)
{
    const TParadoxTable t =
        TParadoxTable::FromBytes(TParadoxWriter::ClassificationTable().Bytes(), QStringLiteral("CIM10.DB"));
    // With no rows there is nothing to read but the header, which still describes the four fields.
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.Fields().size(), 4);
}

// A small file of two blocks (1 KB each) to damage.
QByteArray twoBlocks()
{
    // At three records a block, keys 1 to 3 fill the first block and 4 and 5 go to the second.
    TParadoxWriter w = TParadoxWriter::ClassificationTable();
    w.BlockSizeKB = 1;
    for (int k = 1; k <= 5; ++k)
        w.Rows.append({k, QStringLiteral("C%1").arg(k), QString(), 0});
    return w.Bytes();
}

// Overwrites two bytes with the low byte first, the order of the file's 16-bit numbers: 0x80 at
// offset 2 becomes 80 00. Both bytes must lie inside the array, and bits of v above the sixteenth
// are dropped.
void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

TEST(ParadoxTable, DamagedFilesGiveAClearError)
{
    const QByteArray good = twoBlocks();
    // The header size is at offset 2. The casts to quint8 keep a byte of 0x80 or more from being
    // extended as a negative number.
    const int header = quint8(good[2]) | (quint8(good[3]) << 8);
    // The damages below rely on this layout, so the test stops here if the writer's output
    // differs. Reading the undamaged file first shows that later errors come from the damage.
    ASSERT_EQ(header % 1024, 0);
    ASSERT_EQ(good.size(), header + 2 * 1024);
    ASSERT_NO_THROW(TParadoxTable::FromBytes(good, QStringLiteral("CIM10.DB")));
    // Offsets used below: field descriptors start at 0x78, two bytes each, type then size, so 0x78
    // + 2 is the type of field 2. A block begins with the number of the next block, and at + 4 has
    // the offset of its last record: 590 for three records of 295 bytes. Writing 295 * 5 there
    // claims six records where three fit, and 7 is no multiple of 295. Chopping 100 bytes leaves
    // the second block incomplete, hence one block held.
    const struct
    {
        const char *name;
        // A std::function rather than a plain function pointer, because some of the lambdas
        // capture header.
        std::function<void(QByteArray &)> damage;
        // A fragment of the expected message, so that a file refused for a different reason than
        // the intended one fails the test.
        const char *error;
    } cases[] = {
        {"shorter than a header", [](QByteArray &b) { b.truncate(40); }, "shorter than a table header"},
        {"header longer than the file", [](QByteArray &b) { put16(b, 2, 0xFFFF); b.truncate(0x1000); },
         "is longer than the file"},
        {"header smaller than its fields", [](QByteArray &b) { put16(b, 2, 0x80); },
         "is smaller than its 4 field descriptors"},
        {"a field name past the header",
         [header](QByteArray &b) { std::memset(b.data() + 409, 'x', size_t(header - 409)); },
         "runs past the header"},
        {"unknown field type", [](QByteArray &b) { b[0x78 + 2] = char(0x0C); }, "field 2 has the unknown type 0x0c"},
        {"a fixed field of the wrong size", [](QByteArray &b) { b[0x78 + 1] = char(2); }, "has the size 2"},
        {"record size off the fields", [](QByteArray &b) { put16(b, 0, 200); }, "the fields take 295 bytes"},
        {"record count beyond the blocks", [](QByteArray &b) { b[6] = char(9); },
         "the header counts 9 records, the blocks hold 5"},
        {"fewer records than the blocks", [](QByteArray &b) { b[6] = char(4); }, "more records than the header's 4"},
        {"a block outside the file", [header](QByteArray &b) { put16(b, header, 7); }, "block 7 lies outside"},
        {"a loop in the block chain", [header](QByteArray &b) { put16(b, header + 1024, 1); },
         "the block chain loops back to block 1"},
        {"a first block outside", [](QByteArray &b) { put16(b, 0x0E, 3); }, "block 3 lies outside"},
        {"truncated file", [](QByteArray &b) { b.chop(100); }, "the header counts 2 blocks, the file holds 1"},
        {"a block's last record off the record size", [header](QByteArray &b) { put16(b, header + 4, 7); },
         "no multiple of the record size"},
        {"a block claiming too many records", [header](QByteArray &b) { put16(b, header + 4, 295 * 5); },
         "more than a block holds"},
        {"unknown block size", [](QByteArray &b) { b[5] = char(5); }, "unknown block size 5 KB"},
        {"not a data file", [](QByteArray &b) { b[4] = char(1); }, "file type 1 is no data table"},
        {"unknown version", [](QByteArray &b) { b[0x39] = char(0x30); }, "unknown file version 48"},
        {"unknown code page", [](QByteArray &b) { put16(b, 0x6A, 4242); }, "unknown code page 4242"},
        {"no fields", [](QByteArray &b) { put16(b, 0x21, 0); }, "the table has no fields"},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case, so damages do not add up; the first write to it detaches it
        // from good.
        QByteArray bytes = good;
        c.damage(bytes);
        try {
            TParadoxTable::FromBytes(bytes, QStringLiteral("/db/CIM10.DB"));
            // Records the failure and goes on, so one run reports several wrong cases.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EParadoxTable &e) {
            // The bytes come from memory and the path serves as a label, which must open the
            // message so a user can tell which file is broken.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Paradox table /db/CIM10.DB: "))) << c.name;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.error))) << c.name << ": " << e.Message().toStdString();
        }
    }
}

TEST(ParadoxTable, FilesAreReadAndWritten)
{
    // The directory and its contents are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("CIM10.DB"));
    TParadoxWriter w = TParadoxWriter::ClassificationTable();
    w.Rows = {{1, QStringLiteral("A00"), QStringLiteral("Холера"), 0}};
    w.Write(name);
    const TParadoxTable t = TParadoxTable::Open(name);
    EXPECT_EQ(t.Value(0, QStringLiteral("Description")).toString(), QStringLiteral("Холера"));
    try {
        // A missing file must raise the same exception type as a damaged one, not read as an empty
        // table.
        TParadoxTable::Open(dir.filePath(QStringLiteral("NONE.DB")));
        ADD_FAILURE();
    } catch (const EParadoxTable &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NONE.DB: cannot be read"))) << e.Message().toStdString();
    }
}

} // namespace test_paradoxtable_cpp
