/*
 * Runs small data sets through the text, xls and xlsx exports and compares what lands on disk with
 * expected bytes or, for a workbook, with what a Python reader finds in it. Three tests go through
 * exportTo, which picks a built-in format by its caption; the other two drive an exporter object,
 * setting DataSet and FileName before WriteData. Most of the data comes from
 * export_fixture::allKinds, and the expectations depend on its records and their order: two filled
 * ones, then one of nulls. Each test writes into a temporary folder of its own.
 */
#include "orv_lib/rgen_lib/export/directexport.h"

#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/export/adoexport.h"

#include "tests/rgen_lib/export/export_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_directexport_cpp {

// Captions that select the format. exportTo decodes them with fromUtf8, so this source has to stay
// in UTF-8.
const char *const textFormat = "Текстовые файлы (.txt)";
const char *const xlsFormat = "Формат MS Excel 97-2003 (.xls)";
const char *const xlsxFormat = "Формат MS Excel 2007 и выше (.xlsx)";

void exportTo(TDataSet *ds, const char *format, const QString &file, bool visibleOnly = false)
{
    // No formats file: the built-ins.
    ExportWithFormatsFile(QString(), ds, QString::fromUtf8(format), file, nullptr, visibleOnly);
}

TEST(DirectExport, TextLinesByteForByte)
{
    QTemporaryDir dir;
    auto ds = export_fixture::allKinds();
    ds->Next(); // the export starts at the first record and comes back here
    // "given" is the name passed in, "written" the file expected on disk. They differ only for a
    // name without a dot; "dot." keeps its name although nothing follows the dot. The separator
    // follows the format and not the extension, so kept.csv in the xls format is split by tabs.
    struct Case { const char *format; const char *given; const char *written; QChar sep; };
    const Case cases[] = {
        {textFormat, "plain", "plain.txt", QLatin1Char(';')},     // extension from the format
        {xlsFormat, "sheet", "sheet.xls", QLatin1Char('\t')},
        {xlsFormat, "kept.csv", "kept.csv", QLatin1Char('\t')},   // an extension of its own stays
        {textFormat, "dot.", "dot.", QLatin1Char(';')},
    };
    for (const Case &c : cases) {
        exportTo(ds.get(), c.format, dir.filePath(QString::fromLatin1(c.given)), true);
        // "|" holds the separator's place so that one list serves both formats. Labels and field
        // names each give a header line. The null record is nine empty texts, hence eight
        // separators.
        const QStringList lines = {
            QString::fromUtf8("ID|Name|Цена|COST|WHEN|DAY|FLAG|NOTE|BIG"),
            QStringLiteral("ID|NAME|PRICE|COST|WHEN|DAY|FLAG|NOTE|BIG"),
            QString::fromUtf8("1|Иванов; <A&B> \"q\"|10.5|1234.5678|15.03.2023|16.03.2023|True|Длинная заметка|9000000000"),
            QStringLiteral("2|Smith|0.3|0|01.01.2000|02.01.2000|False|n|-5"),
            QStringLiteral("||||||||"),
        };
        QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        // Works because no value contains "|". The name "Иванов; <A&B>" has a ";" of its own and
        // is expected unquoted even where ";" separates the columns.
        text.replace(QLatin1Char('|'), c.sep);
        EXPECT_EQ(export_fixture::readFile(dir.filePath(QString::fromLatin1(c.written))), Cp1251::encode(text))
            << c.written;
    }
    // Still the record chosen by Next above, after four exports in a row.
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST(DirectExport, OneHeaderLineAndTheUsersSeparator)
{
    QTemporaryDir dir;
    auto ds = export_fixture::allKinds(false);
    // A character the code page lacks becomes "?".
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8("A中B"));
    ds->Post();
    // The separator is a program-wide setting. It is put back before the first assertion, since a
    // failing ASSERT leaves the test at once and would carry the comma into later tests.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    exportTo(ds.get(), textFormat, file);
    FormatSettings().DecimalSeparator = saved;
    const QList<QByteArray> lines = export_fixture::readFile(file).split('\n');
    // The file ends with a line break, so the split gives an empty fifth piece. An ASSERT, because
    // the lines are indexed below.
    ASSERT_EQ(lines.size(), 5); // header, three records, the end
    // Only "\n" was split on, so the "\r" stays at the end of each line.
    EXPECT_EQ(lines[0], "ID;NAME;PRICE;COST;WHEN;DAY;FLAG;NOTE;BIG\r");
    EXPECT_TRUE(lines[1].startsWith("1;A?B;10,5;1234,5678;")) << lines[1].constData();
}

// Values off the common way: numbers in exponent notation, dates before
// the year 1000 or just before midnight, a text longer than the writer's
// buffer, flags with texts of their own.  Each line is the record's field
// texts joined, byte for byte.
TEST(DirectExport, RareValuesAsTheirFieldTexts)
{
    QTemporaryDir dir;
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("DAY"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds.FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.CreateDataSet();
    // The text for true comes first, the one for false second.
    static_cast<TBooleanField *>(ds.FieldByName(QStringLiteral("FLAG")))->SetDisplayValues(QString::fromUtf8("Да;Нет"));
    // "ё" takes one byte in the code page, so this text is 70001 bytes long.
    ds.AppendRecord({1e20, EncodeDate(999, 1, 2), QString(70000, QLatin1Char('x')) + QString::fromUtf8("ё"), true, 7});
    // The time is 1e-10 of a day, about 9 microseconds, before midnight. Day 45000 is 15.03.2023,
    // but the expected text below is 16.03.2023: the time rounds up and takes the date along.
    ds.AppendRecord({-0.000001234, 45000.9999999999, QString(), false, QVariant()});
    ds.AppendRecord({123456.789, 45000.25, QStringLiteral("n"), true, -2147483647});
    TTextDirectExport e;
    e.DataSet = &ds;
    e.FileName = dir.filePath(QStringLiteral("r.txt"));
    e.WriteData();
    QByteArray expected = "PRICE;DAY;NOTE;FLAG;ID\r\n";
    // The expected lines are built from FieldText after the file is written, so the written bytes
    // are held against the exporter's own field texts. The two literal checks below pin some of
    // those texts, which this comparison alone could not do.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList texts;
        for (int i = 0; i < ds.FieldCount(); ++i)
            texts << e.FieldText(ds.Fields()[i]);
        expected += Cp1251::encode(texts.join(QLatin1Char(';'))) + "\r\n";
    }
    EXPECT_TRUE(expected.contains(";02.01.0999;")) << expected.left(40).constData();
    // The empty note and the null ID both come out as empty texts: ";;" in the middle and a ";"
    // right before the line end.
    EXPECT_TRUE(expected.contains("\n-1.234E-6;16.03.2023;;\xCD\xE5\xF2;\r\n"));
    EXPECT_EQ(export_fixture::readFile(e.FileName), expected);
}

TEST(DirectExport, XlsxOfTextCells)
{
    const QString python = export_fixture::pythonWith(QStringLiteral("openpyxl"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    QTemporaryDir dir;
    // Prints the sheet title and, for each row, its cells as [type, value] pairs, with null for a
    // cell that has no value.
    const QString code = QStringLiteral(
        "import json,sys,openpyxl\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print(json.dumps({'title':ws.title,'rows':[[None if c.value is None else [c.data_type,c.value] "
        "for c in r] for r in ws.iter_rows()]},ensure_ascii=False))\n");
    for (const bool labels : {true, false}) {
        auto ds = export_fixture::allKinds(labels);
        // Passed without an extension; the format adds ".xlsx", which is why the reader is given
        // the longer name.
        const QString file = dir.filePath(labels ? QStringLiteral("l") : QStringLiteral("n"));
        exportTo(ds.get(), xlsxFormat, file);
        const QJsonObject out = export_fixture::runPython(python, code, {file + QStringLiteral(".xlsx")}).object();
        EXPECT_EQ(out.value(QStringLiteral("title")).toString(), QStringLiteral("Export"));
        const QJsonArray rows = out.value(QStringLiteral("rows")).toArray();
        // Index of the first data row: after labels and names it is 2, after names alone 1. With
        // the two filled records that makes 4 or 3 rows.
        const int first = labels ? 2 : 1;
        // The record of nulls is a row without cells.
        ASSERT_EQ(rows.size(), first + 2) << labels;
        EXPECT_EQ(rows[0].toArray()[2].toArray()[1].toString(), labels ? QString::fromUtf8("Цена") : "PRICE");
        if (labels) {
            EXPECT_EQ(rows[1].toArray()[2].toArray()[1].toString(), QStringLiteral("PRICE"));
        }
        const QJsonArray rec = rows[first].toArray();
        const QStringList expected = {"1", QString::fromUtf8("Иванов; <A&B> \"q\""), "10.5", "1234.5678",
                                      "15.03.2023", "16.03.2023", "True", QString::fromUtf8("Длинная заметка"),
                                      "9000000000"};
        for (int c = 0; c < expected.size(); ++c) {
            // "s" is openpyxl's type code for a string cell.
            EXPECT_EQ(rec[c].toArray()[0].toString(), QStringLiteral("s")) << c; // numbers too
            EXPECT_EQ(rec[c].toArray()[1].toString(), expected[c]) << c;
        }
    }
}

// A field text that fails on the second record.
class TFailingXlsx : public TXLSXExporter
{
public:
    // The first record still gets its real text, so the failure comes when the export is already
    // under way and not before it has begun.
    QString FieldText(TField *field) override
    {
        if (DataSet->RecNo() == 2)
            throw Exception(QStringLiteral("broken field"));
        return TXLSXExporter::FieldText(field);
    }
};

TEST(DirectExport, FailureLeavesTheTargetAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.xlsx"));
    {
        // The inner block closes the file, so "old" is on disk before the export starts.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    auto ds = export_fixture::allKinds();
    TADOExportList list;
    TFailingXlsx e;
    e.FileName = file;
    e.DataSet = ds.get();
    EXPECT_THROW(e.WriteData(), Exception);
    EXPECT_EQ(export_fixture::readFile(file), QByteArray("old"));
    // No half-written file may remain beside the target either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"x.xlsx"});
}

} // namespace test_directexport_cpp
