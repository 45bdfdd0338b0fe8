// The files the workbook and the exporters write, opened by the spreadsheet
// program users open them with: LibreOffice Calc, one headless process for
// the whole set (tests/fixtures/calc/calc_dump.py).  A file it refuses, or
// a value, text, date or number format it reads otherwise than written, is
// a fault of the writer.
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/f1traversal.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include "tests/rgen_lib/export/export_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace test_calcopens_cpp {

// What Calc read in one file: cells by (sheet, row, column), all from 0.
struct TRead
{
    bool Loaded = false;
    QString Error;
    std::map<std::tuple<int, int, int>, QJsonObject> Cells;

    const QJsonObject cell(int sheet, int row, int col) const
    {
        const auto it = Cells.find({sheet, row, col});
        return it == Cells.end() ? QJsonObject() : it->second;
    }
};

// One file for Calc: its import filter and the filter's options.
struct TFile
{
    QString Name, Filter, Options;
};

// Text files: their separator, Windows-1251 (Calc's code 34), from line 1,
// the language whose decimal separator the file uses (1049 Russian ",",
// 1033 English "."), quoted texts not forced to text, dates and other
// special numbers recognised.
QString textOptions(int separator, int language)
{
    return QStringLiteral("%1,34,34,1,,%2,false,true").arg(separator).arg(language);
}

// The workbook the checks compare against: texts (Cyrillic among them),
// numbers under number formats, dates and a date-time, and the three
// vertical alignments.
void fillBook(TF1BookNew &b)
{
    b.SetSheetName(1, QString::fromUtf8("Отчёт"));
    b.SetEntry(1, 1, QString::fromUtf8("Пациент"));
    b.SetEntry(1, 2, QStringLiteral("plain text"));
    b.SetEntry(1, 3, QString::fromUtf8("Сумма, руб."));
    const struct {
        int col;
        double value;
        const char *format;
    } numbers[] = {
        {1, 1234.5, "0.00"},      {2, 1234567, "#,##0"},          {3, 0.25, "0%"},
        {4, 45000, "dd.mm.yyyy"}, {5, 45000.75, "dd.mm.yyyy hh:mm"}, {6, -3.125, "General"},
    };
    for (const auto &n : numbers) {
        b.SetNumber(2, n.col, n.value);
        b.SetSelection(2, n.col, 2, n.col);
        b.SetNumberFormat(QString::fromLatin1(n.format));
    }
    const int aligns[] = {F1VAlignTop, F1VAlignCenter, F1VAlignBottom};
    for (int i = 0; i < 3; ++i) {
        b.SetEntry(3, i + 1, QStringLiteral("v%1").arg(i + 1));
        b.SetSelection(3, i + 1, 3, i + 1);
        b.SetVAlign(aligns[i]);
    }
}

// Calc's vertical alignment of a cell (VertJustify: 0 standard, which is
// bottom, 1 top, 2 center, 3 bottom) in the workbook's terms.
int f1Vertical(int calc)
{
    return calc == 1 ? F1VAlignTop : calc == 2 ? F1VAlignCenter : F1VAlignBottom;
}

class CalcOpens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        python_ = export_fixture::pythonWith(QStringLiteral("uno"));
        if (python_.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "LibreOffice Calc is not installed (libreoffice-calc-nogui and python3-uno, "
                            "which scripts/install-deps.sh installs)";
        ASSERT_TRUE(dir_.isValid());
    }

    QString path(const QString &name) const { return dir_.filePath(name); }

    // Opens every file in one Calc process; what it read, by file name.
    std::map<QString, TRead> open(const std::vector<TFile> &files)
    {
        QJsonArray list;
        for (const TFile &f : files)
            list.append(QJsonObject{{QStringLiteral("path"), path(f.Name)},
                                    {QStringLiteral("filter"), f.Filter},
                                    {QStringLiteral("options"), f.Options}});
        QFile listing(path(QStringLiteral("files.json")));
        EXPECT_TRUE(listing.open(QIODevice::WriteOnly));
        listing.write(QJsonDocument(list).toJson());
        listing.close();
        QProcess p;
        p.start(python_, {QStringLiteral(ORV_TEST_FIXTURES "/calc/calc_dump.py"), listing.fileName()});
        EXPECT_TRUE(p.waitForFinished(240000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::map<QString, TRead> out;
        const QJsonArray files_ = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        for (const QJsonValue &v : files_) {
            const QJsonObject o = v.toObject();
            TRead r;
            r.Loaded = o.value(QLatin1String("loaded")).toBool();
            r.Error = o.value(QLatin1String("error")).toString();
            const QJsonArray sheets = o.value(QLatin1String("sheets")).toArray();
            for (int s = 0; s < sheets.size(); ++s)
                for (const QJsonValue &c : sheets[s].toObject().value(QLatin1String("cells")).toArray()) {
                    const QJsonObject cell = c.toObject();
                    r.Cells[{s, cell.value(QLatin1String("row")).toInt(), cell.value(QLatin1String("col")).toInt()}] =
                        cell;
                }
            out[QFileInfo(o.value(QLatin1String("path")).toString()).fileName()] = r;
        }
        return out;
    }

    QString python_;
    QTemporaryDir dir_;
};

// The workbook's own files (Excel 97-2003, XLSX, HTML, tab-separated text)
// and the data-set exports (";" text, XLSX of texts, dBase IV), each opened
// by Calc once.
TEST_F(CalcOpens, WorkbooksAndExportsReadAsWritten)
{
    // Shown texts as a Russian user's workbook shows them: "," before
    // decimals, blanks between thousands.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = OnScopeExit([&] { QLocale::setDefault(locale); });
    TF1BookNew book;
    fillBook(book);
    book.Write(path(QStringLiteral("book.xls")), F1FileExcel5);
    book.Write(path(QStringLiteral("book.html")), F1FileHtml);
    book.Write(path(QStringLiteral("book.txt")), F1FileTabbedText);
    {
        TorvF1ExportXLSX x(book, path(QStringLiteral("book.xlsx")), true);
        ASSERT_TRUE(x.Run());
    }
    // The data set's exports under Russian settings: "," before decimals.
    // The text exports do not quote a separator inside a value (their
    // format has it so): the texts here hold none.
    auto ds = export_fixture::allKinds();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8("Иванов <A&B> \"q\""));
    ds->Post();
    const QChar point = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    for (const auto &[format, name] : {std::pair{"Текстовые файлы (.txt)", "data.txt"},
                                       std::pair{"Формат MS Excel 2007 и выше (.xlsx)", "data.xlsx"}})
        ExportWithFormatsFile(QString(), ds.get(), QString::fromUtf8(format), path(QLatin1String(name)), nullptr, false);
    FormatSettings().DecimalSeparator = point;
    {
        QFile ini(path(QStringLiteral("formats.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ADOExport1]\r\nCaption=dbf\r\nDefaultExt=*.dbf\r\nExporterType=" +
                  ExporterTypeName(etDBase4).toLatin1() + "\r\nCodePage=" + CodePageName(1).toLatin1() + "\r\n");
    }
    ExportWithFormatsFile(path(QStringLiteral("formats.ini")), ds.get(), QStringLiteral("dbf"),
                          path(QStringLiteral("data")), nullptr, false);
    // A package of the writer's six vertical alignments, one cell each.
    {
        auto w = TorvXLSXWriter::Create(path(QStringLiteral("aligned.xlsx")), 0);
        w->AddSheet(QStringLiteral("Aligned"), 1, 6);
        w->WriteText(QStringLiteral("<sheetData>"));
        std::vector<TorvXlCellFormat> formats(6);
        QString cells;
        for (int v = 1; v <= 6; ++v) {
            formats[size_t(v - 1)].Vertical = quint8(v);
            cells += w->TextCell(QStringLiteral("v%1").arg(v), 0, v - 1, &formats[size_t(v - 1)]);
        }
        w->WriteText(w->Row(1, 6, -1, cells));
        w->EndSheet();
        w->Finish(true);
    }

    const auto read = open({
        {QStringLiteral("book.xls"), QStringLiteral("MS Excel 97"), QString()},
        {QStringLiteral("book.xlsx"), QStringLiteral("Calc MS Excel 2007 XML"), QString()},
        // HTML: Russian numbers (the texts the cells show), dates and exponents recognised.
        {QStringLiteral("book.html"), QStringLiteral("HTML (StarCalc)"), QStringLiteral("1049 1 1")},
        {QStringLiteral("book.txt"), QStringLiteral("Text - txt - csv (StarCalc)"), textOptions(9, 1049)},
        {QStringLiteral("data.txt"), QStringLiteral("Text - txt - csv (StarCalc)"), textOptions(59, 1049)},
        {QStringLiteral("data.xlsx"), QStringLiteral("Calc MS Excel 2007 XML"), QString()},
        {QStringLiteral("data.dbf"), QStringLiteral("dBase"), QStringLiteral("34")},
        {QStringLiteral("aligned.xlsx"), QStringLiteral("Calc MS Excel 2007 XML"), QString()},
    });
    for (const char *name : {"book.xls", "book.xlsx", "book.html", "book.txt", "data.txt", "data.xlsx", "data.dbf",
                             "aligned.xlsx"}) {
        ASSERT_TRUE(read.count(QLatin1String(name))) << name;
        EXPECT_TRUE(read.at(QLatin1String(name)).Loaded) << name << ": " << read.at(QLatin1String(name)).Error.toStdString();
    }

    // Workbooks: every cell's kind and value; the formats and alignment
    // where the file carries them.  HTML carries the texts the cells show,
    // under a heading row with the sheet's name.
    for (const char *name : {"book.xls", "book.xlsx", "book.html", "book.txt"}) {
        const TRead &r = read.at(QLatin1String(name));
        const bool formats = QByteArray(name).endsWith("xls") || QByteArray(name).endsWith("xlsx");
        const bool html = QByteArray(name).endsWith("html");
        const int top = html ? 1 : 0;
        if (html) {
            EXPECT_EQ(r.cell(0, 0, 0).value(QLatin1String("text")).toString(), book.SheetName(1));
        }
        for (int row = 1; row <= book.LastRow(); ++row)
            for (int col = 1; col <= book.LastCol(); ++col) {
                const int type = book.CellType(row, col);
                if (type == F1TypeEmpty)
                    continue;
                const std::string where = std::string(name) + " " + std::to_string(row) + "," + std::to_string(col);
                const QJsonObject c = r.cell(0, top + row - 1, col - 1);
                ASSERT_FALSE(c.isEmpty()) << where;
                const TF1Format f = book.CellFormat(row, col);
                if (html) {
                    // Numbers as they are shown: a date's text is the cell's, not a number Calc takes back.
                    if (c.value(QLatin1String("kind")).toString() == QLatin1String("VALUE")) {
                        EXPECT_NEAR(c.value(QLatin1String("value")).toDouble(), book.Number(row, col), 1e-9) << where;
                    } else {
                        EXPECT_EQ(c.value(QLatin1String("text")).toString(), book.TextAt(row, col)) << where;
                    }
                } else if (type == F1TypeNumber) {
                    EXPECT_EQ(c.value(QLatin1String("kind")).toString(), QStringLiteral("VALUE")) << where;
                    // The texts show the number as the cell does: dates to the minute.
                    EXPECT_NEAR(c.value(QLatin1String("value")).toDouble(), book.Number(row, col), 1e-9) << where;
                } else {
                    EXPECT_EQ(c.value(QLatin1String("kind")).toString(), QStringLiteral("TEXT")) << where;
                    EXPECT_EQ(c.value(QLatin1String("text")).toString(), book.Entry(row, col)) << where;
                }
                if (formats) {
                    EXPECT_EQ(c.value(QLatin1String("format")).toString().toLower(), f.NumberFormat.toLower()) << where;
                    EXPECT_EQ(f1Vertical(c.value(QLatin1String("valign")).toInt()), f.VAlign) << where;
                }
            }
    }

    // The writer's vertical codes 1 top, 2 bottom, 3 center, 5 justify as
    // such; 4 (fill) and 6 (centred across), which the format does not allow
    // vertically, as justify and center (Calc: 1 top, 2 center, 3 bottom, 4 justify).
    {
        const TRead &r = read.at(QStringLiteral("aligned.xlsx"));
        const int calc[6] = {1, 3, 2, 4, 4, 2};
        for (int v = 1; v <= 6; ++v) {
            EXPECT_EQ(r.cell(0, 0, v - 1).value(QLatin1String("text")).toString(), QStringLiteral("v%1").arg(v));
            EXPECT_EQ(r.cell(0, 0, v - 1).value(QLatin1String("valign")).toInt(), calc[v - 1]) << "vertical " << v;
        }
    }

    // Data-set exports: the header line, then each record's values.  The
    // XLSX export writes texts; the others give numbers and dates back as such.
    ds->First();
    for (const char *name : {"data.txt", "data.xlsx", "data.dbf"}) {
        const TRead &r = read.at(QLatin1String(name));
        const bool texts = QByteArray(name).endsWith("xlsx");
        const bool dbf = QByteArray(name).endsWith("dbf");
        // The labels and then the names head the text and XLSX files; the field descriptions the table.
        const int first = dbf ? 1 : 2;
        int row = first;
        for (ds->First(); !ds->Eof(); ds->Next(), ++row) {
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField *field = ds->Fields()[i];
                const std::string where = std::string(name) + " " + std::to_string(row) + " " +
                                          field->FieldName().toStdString();
                const QJsonObject c = r.cell(0, row, i);
                if (field->IsNull()) {
                    // dBase pads absent texts and numbers with blanks: Calc may read them empty or blank.
                    EXPECT_TRUE(c.isEmpty() || c.value(QLatin1String("text")).toString().trimmed().isEmpty()) << where;
                    continue;
                }
                ASSERT_FALSE(c.isEmpty()) << where;
                const QString kind = c.value(QLatin1String("kind")).toString();
                const double value = c.value(QLatin1String("value")).toDouble();
                const TFieldType type = field->DataType();
                const bool number = type == ftInteger || type == ftLargeint || type == ftFloat || type == ftCurrency;
                const bool date = type == ftDate || type == ftDateTime;
                if (number || date) {
                    // The XLSX export writes texts; the others numbers and dates as such.
                    EXPECT_EQ(kind, texts ? QStringLiteral("TEXT") : QStringLiteral("VALUE")) << where;
                    if (!texts && number) {
                        EXPECT_NEAR(value, field->AsFloat(), 1e-9 * std::max(1.0, std::abs(field->AsFloat()))) << where;
                    } else if (!texts) {
                        // The text and dBase forms keep the day.
                        EXPECT_EQ(value, std::floor(field->AsDateTime())) << where;
                        const QString format = c.value(QLatin1String("format")).toString().toUpper();
                        EXPECT_TRUE(format.contains(QLatin1String("YY")) && format.contains(QLatin1String("DD")))
                            << where << " " << format.toStdString();
                    }
                } else if (type == ftBoolean) {
                    if (dbf) {
                        EXPECT_EQ(value != 0, field->AsBoolean()) << where;
                    }
                } else {
                    EXPECT_EQ(kind, QStringLiteral("TEXT")) << where;
                    EXPECT_EQ(c.value(QLatin1String("text")).toString(), field->AsString()) << where;
                }
            }
        }
        ASSERT_EQ(row, first + 3) << name;
    }
}

} // namespace test_calcopens_cpp
