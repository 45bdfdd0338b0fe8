// Result tables: the columns of every field kind (names cut with the
// numbered clash rule, sizes, precision and scale), the dBase table read
// back by an independent reader, the Paradox table by the Paradox reader,
// the all-invalid error that leaves an existing file as it was, and the
// precision of a decimal result column on the stand-in.
#include "orv_lib/platform/data/paradoxtable.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/stat/results/resulttables.h"
#include "tests/rgen_lib/export/export_fixture.h"
#include "tests/stat/design/build_fixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

namespace test_resulttables_cpp {

// Every field kind, two rows (the second all null): names that clash when
// cut, a long string, floats with and without a definition's precision,
// money, dates, a flag, a blob, a memo and a hidden field.
std::unique_ptr<TClientDataSet> results()
{
    // The order of the definitions matters: it sets the order of the columns, decides which
    // clashing name keeps its form, and must agree with the values given to AppendRecord below.
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs &d = ds->FieldDefs();
    d.Add(QStringLiteral("WAREHOUSE_CODE"), ftString, 8);
    d.Add(QStringLiteral("WAREHOUSE_NAME"), ftString, 400);
    d.Add(QStringLiteral("WAREHOUSE_X"), ftInteger);
    d.Add(QStringLiteral("AMOUNT"), ftFloat);
    // For a BCD field the size given here is the number of decimals, and the total number of
    // digits is set afterwards on the definition just added. 25 digits with 20 decimals is more
    // than a result column takes, while 12 with 3 fits as it is.
    d.Add(QStringLiteral("WIDE_BCD"), ftBCD, 20);
    d.Items(d.Count() - 1).Precision = 25;
    d.Add(QStringLiteral("QTY"), ftBCD, 3);
    d.Items(d.Count() - 1).Precision = 12;
    d.Add(QStringLiteral("PRICE"), ftCurrency);
    d.Add(QStringLiteral("DAY"), ftDate);
    d.Add(QStringLiteral("SEEN"), ftDateTime);
    d.Add(QStringLiteral("PAID"), ftBoolean);
    d.Add(QStringLiteral("PHOTO"), ftBlob);
    d.Add(QStringLiteral("NOTE"), ftMemo);
    d.Add(QStringLiteral("SECRET"), ftString, 5);
    ds->CreateDataSet();
    // Visibility belongs to the field and not to its definition, so it can be set once
    // CreateDataSet has made the fields.
    ds->FieldByName(QStringLiteral("SECRET"))->SetVisible(false);
    // The second text is 6 + 300 = 306 characters, which fits the field of 400 but not a column of
    // 254. SEEN is given noon, so that the loss of the time in a date column can be seen.
    ds->AppendRecord({QStringLiteral("W-1"), QString::fromUtf8("Склад ") + QString(300, QLatin1Char('x')), 7, 2.5,
                      1.25, 10.125, 1234.5678, EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 16) + 0.5, true,
                      QByteArray("\x01\x02"), QString::fromUtf8("Заметка"), QStringLiteral("s")});
    ds->AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                      QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // Appending leaves the data set on the last record, so it is put back on the first for the
    // tests.
    ds->First();
    return ds;
}

// Writes each column as name, type letter, size and precision, so that a whole list can be
// compared at once and a failure shows readable text.
QStringList columnTexts(const QList<TResultTableColumn> &columns)
{
    QStringList out;
    for (const TResultTableColumn &c : columns)
        out << QStringLiteral("%1 %2 %3 %4").arg(c.Name, QString(QLatin1Char(c.Type)), QString::number(c.Size),
                                                 QString::number(c.Precision));
    return out;
}

// The columns with visible fields alone. Names are cut to ten characters, and a clash is numbered
// within eight: WAREHOUSE_NAME becomes WAREHOU1. Strings and memos end at 254, a float without a
// precision gets 19 and 6, and 25 digits with 20 decimals are held down to 19 and 15. Dates and
// flags carry size 0 here, as their width is settled when the file is written.
const QStringList kColumns = {"WAREHOUSE_ C 8 0", "WAREHOU1 C 254 0", "WAREHOU2 N 10 0", "AMOUNT N 19 6",
                              "WIDE_BCD N 19 15", "QTY N 12 3",       "PRICE N 19 4",    "DAY D 0 0",
                              "SEEN D 0 0",       "PAID L 0 0",       "NOTE C 254 0"};

TEST(ResultTables, ColumnsOfEveryFieldKind)
{
    auto ds = results();
    // The blob gives no column; the hidden field one unless only visible
    // fields are asked for.
    EXPECT_EQ(columnTexts(ResultTableColumns(ds.get(), true)), kColumns);
    // SECRET comes last because it was defined last; the other columns do not change when it is
    // let in.
    EXPECT_EQ(columnTexts(ResultTableColumns(ds.get(), false)), kColumns + QStringList{"SECRET C 5 0"});
}

// The number takes its place from the name, so the stem shrinks as the number grows: seven letters
// and one digit up to WAREHOU9, then six letters and two digits from WAREHO10.
TEST(ResultTables, ClashingNamesAreNumberedWithinEightCharacters)
{
    TClientDataSet ds;
    // Eleven fields share the same first ten characters. The first keeps WAREHOUSE_, and the other
    // ten take the numbers 1 to 10.
    for (const char *suffix : {"CODE", "NAME", "X", "A", "B", "C", "D", "E", "F", "G", "H"})
        ds.FieldDefs().Add(QStringLiteral("WAREHOUSE_") + QString::fromLatin1(suffix), ftInteger);
    // This name is short enough to need no cut, but the second field already holds it. With 1 to
    // 10 all in use it ends up as WAREHO11.
    ds.FieldDefs().Add(QStringLiteral("WAREHOU1"), ftInteger);
    ds.CreateDataSet();
    QStringList names;
    for (const TResultTableColumn &c : ResultTableColumns(&ds, false))
        names << c.Name;
    // A name already taken by a number goes on to the next one.
    EXPECT_EQ(names, (QStringList{"WAREHOUSE_", "WAREHOU1", "WAREHOU2", "WAREHOU3", "WAREHOU4", "WAREHOU5",
                                  "WAREHOU6", "WAREHOU7", "WAREHOU8", "WAREHOU9", "WAREHO10", "WAREHO11"}));
}

TEST(ResultTables, DBaseTableReadsBack)
{
    // Reading back needs a Python with the dbf module. Where there is none the test is skipped, so
    // a run without it says nothing about the dBase file.
    const QString python = export_fixture::pythonWith(QStringLiteral("dbf"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-dbf is not installed";
    QTemporaryDir dir;
    auto ds = results();
    // Moves to the second row before the export. That shows two things at once: the export starts
    // from the first record whatever the current one is, and it returns to the place it found.
    ds->Next();
    const QString file = dir.filePath(QStringLiteral("result.dbf"));
    // Mode 2 writes a dBase table and mode 1 a Paradox one. The last argument limits the columns
    // to visible fields, so SECRET is absent here.
    ExportDataSetToDbf(ds.get(), file, 2, true);
    // The data set keeps its place.
    EXPECT_EQ(ds->RecNo(), 2);
    QProcess p;
    p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/dbf/dbf_dump.py"), file, QStringLiteral("cp1251")});
    p.waitForFinished(60000);
    // A failed script leaves no usable output, so the test stops here and shows what the script
    // wrote to its error stream.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(dump.value(QStringLiteral("language")).toInt(), 0xC9);
    QStringList fields;
    for (const QJsonValue &f : dump.value(QStringLiteral("fields")).toArray()) {
        const QJsonArray a = f.toArray();
        fields << QStringLiteral("%1 %2 %3 %4").arg(a[0].toString(), a[1].toString(), QString::number(a[2].toInt()),
                                                    QString::number(a[3].toInt()));
    }
    // The same columns as in kColumns, except that the file gives dates and flags their real
    // widths, 8 and 1.
    EXPECT_EQ(fields, (QStringList{"WAREHOUSE_ C 8 0", "WAREHOU1 C 254 0", "WAREHOU2 N 10 0", "AMOUNT N 19 6",
                                   "WIDE_BCD N 19 15", "QTY N 12 3", "PRICE N 19 4", "DAY D 8 0", "SEEN D 8 0",
                                   "PAID L 1 0", "NOTE C 254 0"}));
    const QJsonArray records = dump.value(QStringLiteral("records")).toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonArray r = records[0].toArray();
    EXPECT_EQ(r[0].toString(), QStringLiteral("W-1"));
    // The text is cut to its first 254 characters, counting letters: the Cyrillic ones take a
    // single byte in cp1251.
    EXPECT_EQ(r[1].toString(), (QString::fromUtf8("Склад ") + QString(300, QLatin1Char('x'))).left(254));
    EXPECT_EQ(r[2].toDouble(), 7);
    EXPECT_EQ(r[3].toDouble(), 2.5);
    EXPECT_EQ(r[4].toDouble(), 1.25);
    EXPECT_EQ(r[5].toDouble(), 10.125);
    EXPECT_EQ(r[6].toDouble(), 1234.5678);
    EXPECT_EQ(r[7].toString(), QStringLiteral("2024-03-15"));
    // The value was noon on this day; a date column keeps the day and drops the time.
    EXPECT_EQ(r[8].toString(), QStringLiteral("2024-03-16"));
    EXPECT_EQ(r[9].toBool(), true);
    EXPECT_EQ(r[10].toString(), QString::fromUtf8("Заметка"));
    const QJsonArray nulls = records[1].toArray();
    // Empty dates and flags are read back as null, but an empty text column comes back as an empty
    // string, so in dBase a null text can't be told from an empty one.
    EXPECT_TRUE(nulls[7].isNull());
    EXPECT_TRUE(nulls[9].isNull());
    EXPECT_EQ(nulls[0].toString(), QString());
}

// Writes hidden fields as well, so SECRET is the twelfth column. The names are cut and numbered by
// the same rule as for dBase.
TEST(ResultTables, ParadoxTableReadsBack)
{
    QTemporaryDir dir;
    auto ds = results();
    const QString file = dir.filePath(QStringLiteral("RESULT.DB"));
    ExportDataSetToDbf(ds.get(), file, 1, false);
    const TParadoxTable t = TParadoxTable::Open(file);
    QStringList fields;
    for (const TPdxField &f : t.Fields())
        fields << QStringLiteral("%1 %2 %3").arg(f.Name, QString::number(int(f.Type)), QString::number(f.Size));
    // Each entry is name, Paradox type number and size. Texts are type 1, whole numbers 4, dates 2
    // and flags 9. Floats and BCD values are all type 6 with eight bytes, while PRICE keeps a
    // currency type of its own, 5, where dBase has a plain number.
    EXPECT_EQ(fields, (QStringList{"WAREHOUSE_ 1 8", "WAREHOU1 1 254", "WAREHOU2 4 4", "AMOUNT 6 8", "WIDE_BCD 6 8",
                                   "QTY 6 8", "PRICE 5 8", "DAY 2 4", "SEEN 2 4", "PAID 9 1", "NOTE 1 254",
                                   "SECRET 1 5"}));
    ASSERT_EQ(t.RecordCount(), 2);
    const QVariantList expected = {QStringLiteral("W-1"),
                                   (QString::fromUtf8("Склад ") + QString(300, QLatin1Char('x'))).left(254),
                                   7, 2.5, 1.25, 10.125, 1234.5678, QDate(2024, 3, 15), QDate(2024, 3, 16), true,
                                   QString::fromUtf8("Заметка"), QStringLiteral("s")};
    for (int i = 0; i < int(expected.size()); ++i) {
        EXPECT_EQ(t.Value(0, i), expected[i]) << i;
        // Unlike dBase, Paradox gives back null for every column of the second row, the texts
        // included.
        EXPECT_TRUE(t.IsNull(1, i)) << i;
    }
}

// A blob never gives a column and the integer is hidden, so asking for visible fields leaves
// nothing to write. The error has to come before the old contents of the file are lost.
TEST(ResultTables, NoColumnAtAllLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PHOTO"), ftBlob);
    ds.FieldDefs().Add(QStringLiteral("VISIBLE_ID"), ftInteger);
    ds.CreateDataSet();
    ds.AppendRecord({QByteArray("x"), 5});
    ds.FieldByName(QStringLiteral("VISIBLE_ID"))->SetVisible(false);
    // Both formats must behave alike. The dBase message is expected for the Paradox mode too.
    for (const int mode : {2, 1}) {
        const QString file = dir.filePath(QStringLiteral("old%1").arg(mode));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old table");
        f.close();
        try {
            ExportDataSetToDbf(&ds, file, mode, true);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Cannot create result table: all result fields are invalid for DBase table"));
        }
        // The error alone is not enough: a file emptied before the columns were checked would show
        // up here.
        EXPECT_EQ(export_fixture::readFile(file), QByteArray("old table"));
        // With the integer shown, the table has that column alone.
        ds.FieldByName(QStringLiteral("VISIBLE_ID"))->SetVisible(true);
        // The same path is now written successfully, which shows that an existing file is replaced
        // when there is a column to write.
        ExportDataSetToDbf(&ds, file, mode, true);
        // Hidden again, so that the next mode starts from a data set without columns as well.
        ds.FieldByName(QStringLiteral("VISIBLE_ID"))->SetVisible(false);
        // The filter takes every file whose name contains this one, so a temporary or companion
        // file left beside the table would fail the comparison.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("old%1").arg(mode)),
                  QStringList{QStringLiteral("old%1").arg(mode)});
        if (mode == 1) {
            const TParadoxTable t = TParadoxTable::Open(file);
            ASSERT_EQ(t.Fields().size(), 1);
            EXPECT_EQ(t.Value(0, 0), QVariant(5));
        } else {
            EXPECT_NE(export_fixture::readFile(file), QByteArray("old table"));
        }
    }
}

class ResultTablesDb : public build_fixture::BuildTest
{
};

TEST_F(ResultTablesDb, DecimalResultColumnsKeepTheirPrecisionAndScale)
{
    // A table without metadata, so the result's definitions decide; the
    // request begins with a variable, which a rewritten query would break.
    access.ExecSQL("create table AMOUNTS(AMOUNTS_ID int not null primary key, TOTAL numeric(12,3) null, "
                   "HUGE numeric(30,25) null, RATIO float null)");
    access.ExecSQL("insert AMOUNTS values(1, 12.345, 1.5, 0.25)");
    TDBCache cache;
    // The star asks for all columns of the table, so their types and sizes come from the result
    // and are not named one by one in the request.
    TDBRequest *r = CacheOf(cache, QStringLiteral("AMOUNTS"), {"*"});
    r->Variables().Add()->SetText(QStringLiteral("declare @from int set @from = 0"));
    r->Where().Add()->SetText(QStringLiteral("T.AMOUNTS_ID > @from"));
    cache.Open();
    QStringList columns = columnTexts(ResultTableColumns(&cache, false));
    // numeric(12,3) passes unchanged, and numeric(30,25) is held down to 19 and 15. The float has
    // no precision of its own and gets 19 and 6, as AMOUNT does in the tests above.
    EXPECT_EQ(columns, (QStringList{"AMOUNTS_ID N 10 0", "TOTAL N 12 3", "HUGE N 19 15", "RATIO N 19 6"}));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("amounts.dbf"));
    ExportDataSetToDbf(&cache, file, 2, false);
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ResultTablesDb, TheCachesChangeLogColumnIsNoResultColumn)
{
    TDBCache cache;
    CacheOf(cache, QStringLiteral("ITEMS"), {"ITEMS_ID", "CODE"});
    cache.Open();
    // Makes sure the cache really has the extra column. Without it the comparison below would
    // succeed with nothing to leave out.
    ASSERT_FALSE(cache.UpdateIdField.isEmpty());
    // Hidden fields are asked for too, so the column is left out for what it is and not because it
    // is invisible.
    EXPECT_EQ(columnTexts(ResultTableColumns(&cache, false)), (QStringList{"ITEMS_ID N 10 0", "CODE C 30 0"}));
}

} // namespace test_resulttables_cpp
