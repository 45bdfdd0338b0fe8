/*
 * Exports small data sets to dBase tables and compares the files with what each field, type and
 * code page should give. Most tests write a one-format ini file, pass it with a data set to
 * ExportWithFormatsFile and then read the bytes of the .dbf and .dbt it leaves. Where a case names
 * a codec, a Python reader also dumps the table, so that fields and values are checked by code
 * other than the writer's. The number and date texts are checked on TDbfWriter directly, and the
 * last test runs the exporter class on a cached request, where field sizes come from the database
 * server.
 */
#include "orv_lib/rgen_lib/export/dbaseexport.h"

#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/dbfwriter.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

#include "tests/rgen_lib/export/export_fixture.h"
#include "tests/support/kernel_db.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_dbaseexport_cpp {

// ID, the two long names, a price, a currency, a date-time, a flag and a
// memo; one full record and one of nulls.
std::unique_ptr<TClientDataSet> organisations()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    // Both long names begin with the same eight letters, so cutting them to ten characters needs a
    // counter: they become ORGANISA01 and ORGANISA02.
    ds->FieldDefs().Add(QStringLiteral("ORGANISATION_NAME"), ftString, 30);
    ds->FieldDefs().Add(QStringLiteral("ORGANISATION_CODE"), ftString, 8);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("COST"), ftCurrency);
    ds->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    ds->FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds->CreateDataSet();
    // Values picked for their edges: "€" exists in Windows-1251 but not in cp866, 10.1234 uses the
    // four decimals of a currency, 45000.75 is 2023-03-15 18:00 and so has a time that a date
    // field drops, and the memo's 608 characters do not fit one 512-byte block.
    ds->AppendRecord({42, QString::fromUtf8("Больница №1 €"), QStringLiteral("B-1"), 2.5, 10.1234, 45000.75, true,
                      QString::fromUtf8("Заметка ") + QString(600, QLatin1Char('x'))});
    ds->AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    ds->First();
    return ds;
}

// A formats file with one format of that type and code page.
QString formatsFile(const QString &dir, int type, int codePage)
{
    // Type and code page are both in the file name, so the cases of one test can share a directory
    // without overwriting each other's formats.
    const QString ini = dir + QStringLiteral("/formats%1_%2.ini").arg(QString::number(type), QString::number(codePage));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    // The caption has to equal the format name the tests pass to ExportWithFormatsFile, "dbf". The
    // file is closed when f goes out of scope on return, so its text is on disk before the export
    // reads it.
    f.write("[ADOExport1]\r\nCaption=dbf\r\nDefaultExt=*.dbf\r\nExporterType=" + ExporterTypeName(type).toLatin1() +
            "\r\nCodePage=" + CodePageName(codePage).toLatin1() + "\r\n");
    return ini;
}

// DbfShortFieldName also appends its result to the list it is given, and that list is how later
// calls know which names are taken. A name of up to ten characters stays as it is; a longer one
// keeps eight and gets two digits. Taken names are compared without regard to case:
// "organisation_x" would be "organisa01", but ORGANISA01 is there already, so it becomes
// "organisa02" with its own lower case kept.
TEST(DbfNames, ShortNamesCountPastTakenOnes)
{
    struct Case { QStringList fields; QStringList names; };
    const Case cases[] = {
        {{"ORGANISATION_NAME", "ORGANISATION_CODE"}, {"ORGANISA01", "ORGANISA02"}},
        {{"ORGANISA01", "organisation_x"}, {"ORGANISA01", "organisa02"}},
        {{"TEN_CHARSX", "ID"}, {"TEN_CHARSX", "ID"}},
    };
    for (const Case &c : cases) {
        // A fresh list for each case, since a name left from the case before would shift the
        // counters.
        QStringList names, got;
        for (const QString &f : c.fields)
            got << DbfShortFieldName(f, names);
        EXPECT_EQ(got, c.names);
        EXPECT_EQ(names, c.names);
    }
}

TEST(DbaseExport, LevelsAndCodePagesReadBack)
{
    const QString python = export_fixture::pythonWith(QStringLiteral("dbf"));
    QTemporaryDir dir;
    // Version is the table's first byte and language its byte 29. The codec is the one the texts
    // must decode with, which need not follow the language byte: etDBaseOEM with code page 1 has
    // the same 0xC9 as etDBase4 but holds cp866 text. A null codec limits the case to the checks
    // on the files themselves.
    struct Case { int type; int codePage; int version; int language; const char *codec; };
    const Case cases[] = {
        {etDBase4, 0, 0x83, 0x26, "cp866"},   {etDBase4, 1, 0x83, 0xC9, "cp1251"},
        {etDBase4, 2, 0x83, 0x00, "cp866"},   {etDBaseOEM, 1, 0x83, 0xC9, "cp866"},
        {etDBase3, 1, 0x8B, 0xC9, nullptr},   {etDBase3, 2, 0x8B, 0x00, nullptr},
    };
    for (const Case &c : cases) {
        auto ds = organisations();
        const QString name = QStringLiteral("t%1_%2").arg(QString::number(c.type), QString::number(c.codePage));
        // The file name given without extension; the table gets ".dbf".
        ExportWithFormatsFile(formatsFile(dir.path(), c.type, c.codePage), ds.get(), QStringLiteral("dbf"),
                              dir.filePath(name), nullptr, false);
        const QByteArray bytes = export_fixture::readFile(dir.filePath(name + QStringLiteral(".dbf")));
        // Stops the test here when the table is absent or cut short, because the next lines index
        // into the 32-byte header.
        ASSERT_GT(bytes.size(), 32) << name.toStdString();
        EXPECT_EQ(quint8(bytes[0]), c.version) << name.toStdString();
        EXPECT_EQ(quint8(bytes[29]), c.language) << name.toStdString();
        EXPECT_EQ(bytes.back(), '\x1A');
        EXPECT_TRUE(QFile::exists(dir.filePath(name + QStringLiteral(".dbt"))));
        // Without the Python dbf module the test still passes on the header and memo file checks
        // above; only the read-back is left out.
        if (!c.codec || python.isEmpty())
            continue;
        QProcess p;
        p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/dbf/dbf_dump.py"),
                         dir.filePath(name + QStringLiteral(".dbf")), QString::fromLatin1(c.codec)});
        p.waitForFinished(60000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        const QJsonArray fields = dump.value(QStringLiteral("fields")).toArray();
        // A plain client data set has no server column to ask, so integers and floats get the
        // fixed size 19 with 6 decimals and currency 19 with 4. Texts keep their declared length,
        // a date-time becomes an eight-character date, and a memo field holds a ten-character
        // block number.
        const QStringList expectFields = {"ID N 19 6",        "ORGANISA01 C 30 0", "ORGANISA02 C 8 0",
                                          "PRICE N 19 6",     "COST N 19 4",       "WHEN D 8 0",
                                          "FLAG L 1 0",       "NOTE M 10 0"};
        QStringList gotFields;
        for (const QJsonValue &f : fields) {
            const QJsonArray a = f.toArray();
            gotFields << QStringLiteral("%1 %2 %3 %4")
                             .arg(a[0].toString(), a[1].toString(), QString::number(a[2].toInt()),
                                  QString::number(a[3].toInt()));
        }
        EXPECT_EQ(gotFields, expectFields) << name.toStdString();
        const QJsonArray records = dump.value(QStringLiteral("records")).toArray();
        ASSERT_EQ(records.size(), 2);
        const QJsonArray r = records[0].toArray();
        EXPECT_EQ(r[0].toDouble(), 42);
        // "€" is not in the OEM page: its substitute.
        EXPECT_EQ(r[1].toString(), c.codec == QByteArray("cp866") ? QString::fromUtf8("Больница №1 ?")
                                                                   : QString::fromUtf8("Больница №1 €"))
            << name.toStdString();
        EXPECT_EQ(r[2].toString(), QStringLiteral("B-1"));
        EXPECT_EQ(r[3].toDouble(), 2.5);
        EXPECT_EQ(r[4].toDouble(), 10.1234);
        EXPECT_EQ(r[5].toString(), QStringLiteral("2023-03-15"));
        EXPECT_EQ(r[6].toBool(), true);
        EXPECT_EQ(r[7].toString(), QString::fromUtf8("Заметка ") + QString(600, QLatin1Char('x')));
        // The record of nulls: date and flag must come back as null. For the text, toString()
        // gives an empty string for a JSON null as well, so either form passes.
        const QJsonArray nulls = records[1].toArray();
        EXPECT_TRUE(nulls[5].isNull()) << name.toStdString();
        EXPECT_TRUE(nulls[6].isNull());
        EXPECT_EQ(nulls[1].toString(), QString());
    }
}

// A dBase IV table with a memo, byte for byte as the format describes it
// (the date of the last update left out).
TEST(DbaseExport, LevelFourBytes)
{
    QTemporaryDir dir;
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 5);
    ds->FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds->CreateDataSet();
    ds->AppendRecord({7, QStringLiteral("Ab"), QString::fromUtf8("Да")});
    ExportWithFormatsFile(formatsFile(dir.path(), etDBase3, 1), ds.get(), QStringLiteral("dbf"),
                          dir.filePath(QStringLiteral("t4.dbf")), nullptr, false);

    // The expected table is built from zeros, so each header byte not set below is also checked to
    // be zero. Multi-byte numbers are little-endian; the values here are small enough for their
    // low byte alone.
    QByteArray dbf(32, '\0');
    dbf[0] = char(0x8B);
    dbf[4] = 1;                        // records
    dbf[8] = char(129);                // header: 32 + 3 * 32 + 1
    dbf[10] = 35;                      // record: 1 + 19 + 5 + 10
    dbf[29] = char(0xC9);
    // One 32-byte field descriptor: name from byte 0, padded with zeros, type at 11, length at 16,
    // decimals at 17.
    const auto field = [](const char *name, char type, int size, int dec) {
        QByteArray f(32, '\0');
        f.replace(0, int(qstrlen(name)), name);
        f[11] = type;
        f[16] = char(size);
        f[17] = char(dec);
        return f;
    };
    dbf += field("ID", 'N', 19, 6) + field("NAME", 'C', 5, 0) + field("NOTE", 'M', 10, 0);
    dbf += '\x0D';
    // The leading blank marks a record that is not deleted. Then come 19 characters of ID (11
    // blanks and "7.000000"), NAME padded to 5, and the memo's block number right-aligned in 10.
    // The number is 1 because block 0 is the memo file's header.
    dbf += QByteArray(" ") + QByteArray(11, ' ') + "7.000000" + "Ab   " + QByteArray(9, ' ') + "1";
    dbf += '\x1A';
    QByteArray got = export_fixture::readFile(dir.filePath(QStringLiteral("t4.dbf")));
    ASSERT_EQ(got.size(), dbf.size());
    // Bytes 1 to 3 hold the date of the last update, which changes with the day of the run.
    got.replace(1, 3, QByteArray(3, '\0'));
    EXPECT_EQ(got.toHex(' '), dbf.toHex(' '));

    // Two blocks of 512 bytes: the header and the only memo.
    QByteArray dbt(1024, '\0');
    dbt[0] = 2;                                   // next free block
    dbt.replace(8, 2, "T4");                      // table name
    dbt[21] = 2;                                  // block length 512
    // The memo block: a four-byte mark, the length 0A 00 00 00, then "Да" in Windows-1251. The
    // length is 10 because it counts the 8 bytes before the text as well as the 2 of the text. The
    // explicit size 10 is needed, as the literal has zero bytes inside.
    dbt.replace(512, 10, QByteArray("\xFF\xFF\x08\x00\x0A\x00\x00\x00\xC4\xE0", 10));
    EXPECT_EQ(export_fixture::readFile(dir.filePath(QStringLiteral("t4.dbt"))).toHex(' '), dbt.toHex(' '));
}

// Numbers, integers and dates as the record bytes hold them: right-aligned,
// fixed notation rounded half away from zero, dates as yyyyMMdd.
TEST(DbfWriter, NumberAndDateTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.dbf"));
    TDbfWriter w(path, 3, 0x57, TCodePageEncoder::Ansi1251());
    w.Create({{QStringLiteral("P2"), 'N', 12, 2}, {QStringLiteral("P0"), 'N', 6, 0}, {QStringLiteral("I3"), 'N', 10, 3},
              {QStringLiteral("D"), 'D', 8, 0}});
    // The expected bytes are the four fields run together, 12 + 6 + 10 + 8 = 36 characters.
    // Rounding works on the stored double: 99999.005 is held slightly above the half and gives
    // 99999.01. An integer in a field with decimals gets zeros after the point, and a date that
    // does not exist is written as eight blanks.
    struct Case {
        double p2, p0;
        qint64 i3;
        int y, m, d;
        const char *bytes;
    } cases[] = {
        {0.125, 2.5, 7, 2026, 12, 18, "        0.13     3     7.00020261218"},
        {-0.125, -2.5, -7, 1, 1, 1, "       -0.13    -3    -7.00000010101"},
        {9.995, 9.5, 0, 9999, 12, 31, "        9.99    10     0.00099991231"}, // 9.995 lies below the half
        {99999.005, 0.4, 123456, 0, 1, 1, "    99999.01     0123456.000        "}, // no year 0
        {1.0 / 3, -0.5, -1, 1900, 2, 29, "        0.33    -1    -1.000        "}, // no such day
    };
    for (const Case &c : cases) {
        w.Append();
        w.SetNumber(0, c.p2);
        w.SetNumber(1, c.p0);
        w.SetInteger(2, c.i3);
        w.SetDate(3, c.y, c.m, c.d);
        w.Post();
    }
    // Too wide a number must throw and not be cut: 1234567 needs 7 characters of 6, and 12345678
    // with its ".000" needs 12 of 10. 123456 above, with ".000", fills its 10 exactly.
    EXPECT_THROW(w.SetNumber(1, 1234567.0), std::exception); // does not fit
    EXPECT_THROW(w.SetInteger(2, 12345678), std::exception);
    w.Close(true);
    const QByteArray all = export_fixture::readFile(path);
    const int header = quint8(all[8]) | quint8(all[9]) << 8;
    // A record takes 37 bytes, the deletion mark and 36 of data; the + 1 steps over the mark.
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(all.mid(header + i * 37 + 1, 36), QByteArray(cases[i].bytes)) << i;
}

// The last argument of ExportWithFormatsFile decides whether hidden fields are left out; with
// true, PRICE goes and seven of the eight fields remain. The second half exports a field type the
// table cannot take and expects an error that names the field.
TEST(DbaseExport, VisibleOnlyAndRefusedTypes)
{
    QTemporaryDir dir;
    auto ds = organisations();
    ds->FieldByName(QStringLiteral("PRICE"))->SetVisible(false);
    const QString ini = formatsFile(dir.path(), etDBase4, 1);
    ExportWithFormatsFile(ini, ds.get(), QStringLiteral("dbf"), dir.filePath(QStringLiteral("v.dbf")), nullptr,
                          true);
    const QByteArray bytes = export_fixture::readFile(dir.filePath(QStringLiteral("v.dbf")));
    EXPECT_EQ(quint8(bytes[8]) | quint8(bytes[9]) << 8, 32 + 7 * 32 + 1); // seven fields
    EXPECT_FALSE(bytes.contains("PRICE"));

    // A binary field stops the export before a file exists.
    auto blob = std::make_unique<TClientDataSet>();
    blob->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    blob->FieldDefs().Add(QStringLiteral("PHOTO"), ftBlob);
    blob->CreateDataSet();
    blob->AppendRecord({1, QByteArray("\x01\x02")});
    try {
        ExportWithFormatsFile(ini, blob.get(), QStringLiteral("dbf"), dir.filePath(QStringLiteral("b.dbf")),
                              nullptr, false);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("PHOTO"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.dbf"))));
}

// Adds only constructor arguments; access and journalCount, used in the test below, come from the
// base class.
class FloatTuner : public kernel_db::StandinAccessTest
{
protected:
    FloatTuner() : StandinAccessTest(QStringLiteral("tunertest"), false) {}
};

// A cached data set without metadata properties: the request, compiled for
// one record, fills the temporary table once, each numeric field's size
// and decimals come from its column there (a precision above 19 becomes 19),
// and the table is dropped at the end.
TEST_F(FloatTuner, SizesFromTheServer)
{
    // The precisions lie on both sides of the limit: numeric(38,4) has to come down to 19 with its
    // 4 decimals kept, while numeric(10,2) passes through unchanged.
    access.ExecSQL(QStringLiteral("create table ITEMS(ID int, AMOUNT numeric(38,4), PRICE numeric(10,2), RATE float)"));
    access.ExecSQL(QStringLiteral("insert into ITEMS values (1, 12.5, 3.25, 0.5)"));
    // The request and the cache are created with this owner and are not deleted by hand.
    TComponent owner;
    auto *r = new TDBRequest(&owner);
    r->SetName(QStringLiteral("R"));
    r->SetDBAccess(&access);
    r->IgnoreDataSubSets = true;
    TFromItem *from = r->From().Add();
    from->SetTableName(QStringLiteral("ITEMS"));
    from->SetAlias(QStringLiteral("I"));
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    // The origin is the alias given to ITEMS above, so "*" brings in its four columns.
    all->SetOrigin(QStringLiteral("I"));
    auto *c = new TDBCache(&owner);
    c->SetName(QStringLiteral("C"));
    c->SetRequest(r);
    c->Open();
    QTemporaryDir dir;
    TADOExportList list;
    TExportItem *item = list.AddItem(QStringLiteral("dbf"));
    {
        // The exporter lives in a block of its own, so it is gone before the file is read and the
        // journal is checked for the dropped table. The list that made the item outlives it.
        TDBaseExporter4 e;
        e.DataSet = c;
        e.Item = item;
        e.FileName = dir.filePath(QStringLiteral("items.dbf"));
        e.WriteData();
    }
    const QByteArray bytes = export_fixture::readFile(dir.filePath(QStringLiteral("items.dbf")));
    ASSERT_GT(bytes.size(), 32 + 4 * 32);
    QStringList fields;
    for (int i = 0; i < 4; ++i) {
        // The name ends at its first zero byte, so reading 11 bytes as a C string drops the
        // padding.
        const QByteArray f = bytes.mid(32 + i * 32, 32);
        fields << QStringLiteral("%1 %2 %3 %4")
                      .arg(QString::fromLatin1(f.left(11).constData()), QString(QLatin1Char(f[11])),
                           QString::number(quint8(f[16])), QString::number(quint8(f[17])));
    }
    EXPECT_EQ(fields, QStringList({"ID N 10 0", "AMOUNT N 19 4", "PRICE N 10 2", "RATE N 19 0"}));
    const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    // Skips the deletion mark and the 10 characters of ID, then takes AMOUNT (19) and PRICE (10),
    // each right-aligned with the decimals of its own column.
    EXPECT_EQ(bytes.mid(header + 1 + 10, 19 + 10), QByteArray("            12.5000      3.25"));
    // The probe ran once; the tuner's end dropped its table.
    EXPECT_EQ(journalCount(QStringLiteral("SELECT TOP 1")), 1);
    // One size query for each of the four columns.
    EXPECT_EQ(journalCount(QStringLiteral("select prec, scale from tempdb..syscolumns")), 4);
    EXPECT_EQ(journalCount(QStringLiteral("drop table tempdb..#temp_dbf_field_data")), 1);
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('tempdb..#temp_dbf_field_data')"))
                    .isNull());
}

} // namespace test_dbaseexport_cpp
