/*
 * Checks the writer that builds an xlsx package in a temporary folder and zips it to the target
 * path on Finish. Text cells become indexes into a list of shared strings and looks become style
 * indexes, so building a cell already changes the writer's state, before its row is written. The
 * full order is Create, AddSheet, WriteText for columns and rows, EndSheet and Finish;
 * Finish(false) or the destructor drops the work. Results are read back with unzip and, where
 * installed, a Python reader. The last test compares field texts with those of the plain text base
 * writer.
 */
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_xlsxwriter_cpp {

const QString Decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");

// Restores the process's number settings after a test changed them.
struct LocaleGuard {
    // Copied when the guard is built, so the guard has to exist before the settings are first
    // changed.
    TFormatSettings saved = FormatSettings();
    // Runs also when an ASSERT leaves the test early, so changed settings do not leak into later
    // tests.
    ~LocaleGuard() { FormatSettings() = saved; }
    void use(QLocale::Language language, QLocale::Territory territory)
    {
        FormatSettings() = TFormatSettings::FromLocale(QLocale(language, territory));
    }
};

// Returns the raw bytes of one part, as unzip -p prints just the content. When unzip cannot run or
// the part is absent the result is empty, so the comparison in the caller fails.
QByteArray partOf(const QString &package, const QString &part)
{
    QProcess p;
    // unzip reads "[" as the start of a wildcard class.
    QString pattern = part;
    // [Content_Types].xml becomes [[]Content_Types].xml, with a class that holds just the opening
    // bracket.
    pattern.replace(QLatin1Char('['), QStringLiteral("[[]"));
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), package, pattern});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// unzip -Z1 prints one name per line in the order of the archive directory, so a caller that
// compares the list also checks the order.
QStringList entriesOf(const QString &package)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What the independent readers find (tests/fixtures/xlsx/xlsx_dump.py); an
// empty object when they are not installed.
QJsonObject dump(const QString &package)
{
    // An empty result makes the callers skip the read-back checks instead of failing them.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return {};
    // The first Python that has the reader (a user's Python may lack the
    // system's packages).
    QString python;
    for (const QString &candidate :
         {QStandardPaths::findExecutable(QStringLiteral("python3")), QStringLiteral("/usr/bin/python3")}) {
        // findExecutable gives an empty string for a program that is not on the path.
        if (candidate.isEmpty() || !QFile::exists(candidate))
            continue;
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        probe.waitForFinished(30000);
        // The exit code means something only after a normal exit, so a crashed interpreter is
        // passed over.
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty())
        return {};
    QProcess p;
    p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/xlsx/xlsx_dump.py"), package});
    p.waitForFinished(60000);
    // A failing script is reported with its own error output; output that is not JSON then gives
    // an empty object.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A writer on dir/name with its sheet open.
std::unique_ptr<TorvXLSXWriter> openWriter(const QString &path, int rows = 1, int cols = 1)
{
    auto w = TorvXLSXWriter::Create(path, 0);
    w->AddSheet(QStringLiteral("Sheet"), rows, cols);
    // The element is left open: EndSheet, or Finish for a sheet still open, writes its closing
    // tag.
    w->WriteText(QStringLiteral("<sheetData>"));
    return w;
}

} // namespace test_xlsxwriter_cpp

// The fixed parts, and the parts completed for a sheet of one text cell
// and no styles, byte for byte.
TEST(RgenXlsxWriter, FixedPartsByteForByte)
{
    using namespace test_xlsxwriter_cpp;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    auto w = openWriter(path, 1, 1);
    // The folder name has to be read before Finish, which removes the folder. It ends in a
    // separator, as xl/media is appended to it directly.
    const QString folder = w->PackageFolder();
    EXPECT_TRUE(QDir(folder + QStringLiteral("xl/media")).exists());
    // Row numbers start at 1 while cell indexes start at 0 by default. A height of -1 writes no ht
    // attribute and leaves the two spaces seen in the expected row.
    w->WriteText(w->Row(1, 1, -1, w->TextCell(QStringLiteral("x"), 0, 0)));
    w->EndSheet();
    w->Finish(true);
    EXPECT_FALSE(QDir(folder).exists());

    EXPECT_EQ(QStringList(entriesOf(path)),
              QStringList({QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                           QStringLiteral("docProps/core.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                           QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml"),
                           QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/worksheets/sheet1.xml")}));

    // Several parts follow from this one cell: count and uniqueCount are 1, and the cell holds 0,
    // the index of x. The styles part has its defaults even when no style is used: Arial 12, one
    // border, one cell format and two fills, none and gray125, which the spreadsheet format
    // reserves as the first two.
    const struct {
        const char *Part;
        QString Text;
    } parts[] = {
        {"[Content_Types].xml",
         Decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
                "Extension=\"emf\" ContentType=\"image/x-emf\"/><Override PartName=\"/xl/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
                "officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package."
                "core-properties+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
        {"_rels/.rels",
         Decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId4000\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId5000\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
                "Target=\"docProps/core.xml\"/></Relationships>"},
        {"docProps/core.xml",
         Decl + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/"
                "dc/terms/\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/"
                "XMLSchema-instance\"><dc:creator>TessaManager</dc:creator></cp:coreProperties>"},
        {"xl/workbook.xml",
         Decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://"
                "schemas.openxmlformats.org/officeDocument/2006/relationships\"><fileVersion appName=\"xl\" "
                "lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/><workbookPr defaultThemeVersion=\"124226\"/>"
                "<bookViews><workbookView xWindow=\"120\" yWindow=\"75\" windowWidth=\"19095\" "
                "windowHeight=\"11760\"/></bookViews><sheets><sheet name=\"Sheet\" sheetId=\"1\" r:id=\"rId1\"/>"
                "</sheets><calcPr calcId=\"125725\"/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         Decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1000\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3000\" Type=\"http://"
                "schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml",
         Decl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\" "
                "uniqueCount=\"1\"><si><t>x</t></si></sst>"},
        {"xl/styles.xml",
         Decl + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<fonts count=\"1\">\r\n<font>  <name val=\"Arial\" /> <sz val=\"12\" /> <charset val=\"204\" />  "
                "</font>\r\n</fonts>"
                "<fills count=\"2\">\r\n<fill><patternFill patternType=\"none\"></patternFill></fill>\r\n"
                "<fill><patternFill patternType=\"gray125\"></patternFill></fill>\r\n\r\n</fills>"
                "<borders count=\"1\">\r\n<border>\r\n <left  />\r\n<right  />\r\n<top  />\r\n<bottom  />\r\n"
                "<diagonal  />\r\n \r\n </border>\r\n\r\n</borders>"
                "<cellXfs count=\"1\">\r\n<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />"
                "\r\n</cellXfs>"
                "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
                "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>"},
        {"xl/worksheets/sheet1.xml",
         Decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://"
                "schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1:A1\"/>"
                "<sheetViews><sheetView showGridLines=\"1\" workbookViewId=\"0\"/></sheetViews><sheetData>"
                "<row r=\"1\"  spans=\"1:1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
    };
    for (const auto &p : parts)
        EXPECT_EQ(QString::fromUtf8(partOf(path, QString::fromLatin1(p.Part))), p.Text) << p.Part;
}

// Cells of every kind and look, read back by the independent readers.
TEST(RgenXlsxWriter, ReadBackByIndependentReaders)
{
    using namespace test_xlsxwriter_cpp;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("styled.xlsx"));
    auto w = TorvXLSXWriter::Create(path, 4096); // buffered streams on this one
    // showGridLines stands in the sheet head, ahead of columns and rows, so it is set before
    // AddSheet.
    w->ShowGridLines = false;
    w->SetDefaultFont(QStringLiteral("Liberation Sans"), 10, 204);
    // The name is longer than the 31 characters allowed for a sheet name; the title read back
    // below ends after "сорок з".
    w->AddSheet(QStringLiteral("Отчёт <1> & \"всё\" и ещё сорок знаков в имени листа"), 3, 4);
    // The cols element has to come before sheetData in a worksheet, so the columns are written
    // first.
    w->WriteText(w->ColumnsXml({12.5, 8, 30.25, 1.0 / 3}) + QStringLiteral("<sheetData>"));

    // The formats are not attached by hand: passing one to a cell method connects it to the
    // writer's lists.
    TorvXlCellFormat bold;
    bold.Font.Name = QStringLiteral("Times & Co");
    bold.Font.Size = 14;
    bold.Font.Charset = 204;
    bold.Font.Color = 0x0000FF; // red
    bold.Font.Bold = bold.Font.Italic = bold.Font.Underline = bold.Font.Strike = 1;
    // 3 is read back as center, and the vertical 1 as top.
    bold.Horizontal = 3;
    bold.Vertical = 1;
    TorvXlCellFormat money;
    money.Font.Name = QStringLiteral("Liberation Sans");
    money.Font.Size = 10;
    money.Font.Charset = 204;
    money.NumberFormat = QStringLiteral("# ##0.00");
    money.Border.Sides[xbsBottom] = {2, 0x008000};
    money.Fill.Pattern = 1;
    // Red and green fill the two low bytes, so the reader sees FFFFFF00.
    money.Fill.FgColor = 0x00FFFF; // yellow
    money.WrapText = 1;
    money.Vertical = 3;
    TorvXlCellFormat dated;
    dated.Font = TorvXlFont();
    dated.Font.Name = QStringLiteral("Liberation Sans");
    dated.Font.Size = 10;
    dated.Font.Charset = 204;
    dated.NumberFormat = QStringLiteral("dd.mm.yyyy \"г.\"");
    dated.Border.Sides[xbsLeft] = {1, 0};
    // Style 6 is a double line, and blue sits in the high byte, which gives FF0000FF.
    dated.Border.Sides[xbsRight] = {6, 0xFF0000};
    dated.Horizontal = 2;

    // The tab is dropped and not replaced by a space, so the two words join up in the value read
    // back.
    QString row = w->TextCell(QStringLiteral("Жирный\tтекст"), 0, 0, &bold);
    row += w->NumberCell(1234.5, 0, 1, &money);
    // A spreadsheet date is a day number shown through a date format; 45000 is 15 March 2023.
    row += w->NumberCell(45000, 0, 2, &dated);
    // There is no text, but the border of money still calls for a cell at D1.
    row += w->TextCell(QString(), 0, 3, &money);
    w->WriteText(w->Row(1, 4, 30, row));
    // RowStart gives only the opening tag, so this row adds its own closing tag; the third
    // argument marks the row hidden.
    row = w->RowStart(2, 4, true, -1);
    row += w->Cell(true, QStringLiteral("-12.000"), 1, 0);
    row += w->TextCell(QStringLiteral("a\r\nb"), 1, 1);
    w->WriteText(row + QStringLiteral("</row>"));
    w->WriteText(w->Row(3, 4, -1, w->TextCell(QStringLiteral("<&>\""), 2, 3)));
    w->EndSheet();
    w->Finish(true);

    const QJsonObject d = dump(path);
    // The skip comes only here, so the export itself has run even without the readers.
    if (d.isEmpty())
        GTEST_SKIP() << "python3-openpyxl or xmllint is not installed";
    EXPECT_EQ(d[QStringLiteral("bad_parts")].toArray().size(), 0) << QJsonDocument(d).toJson().toStdString();
    EXPECT_EQ(d[QStringLiteral("parts")].toArray().size(), 8);
    EXPECT_EQ(d[QStringLiteral("title")].toString(), QStringLiteral("Отчёт <1> & \"всё\" и ещё сорок з"));
    // Taken from the 3 rows and 4 columns given to AddSheet: D is the fourth column.
    EXPECT_EQ(d[QStringLiteral("dimension")].toString(), QStringLiteral("A1:D3"));
    const QJsonObject cells = d[QStringLiteral("cells")].toObject();

    const QJsonObject a1 = cells[QStringLiteral("A1")].toObject();
    EXPECT_EQ(a1[QStringLiteral("value")].toString(), QStringLiteral("Жирныйтекст"));
    const QJsonObject f = a1[QStringLiteral("font")].toObject();
    EXPECT_EQ(f[QStringLiteral("name")].toString(), QStringLiteral("Times & Co"));
    EXPECT_EQ(f[QStringLiteral("size")].toDouble(), 14);
    EXPECT_TRUE(f[QStringLiteral("bold")].toBool() && f[QStringLiteral("italic")].toBool()
                && f[QStringLiteral("underline")].toBool() && f[QStringLiteral("strike")].toBool());
    EXPECT_EQ(f[QStringLiteral("color")].toString(), QStringLiteral("FFFF0000"));
    EXPECT_EQ(a1[QStringLiteral("halign")].toString(), QStringLiteral("center"));
    EXPECT_EQ(a1[QStringLiteral("valign")].toString(), QStringLiteral("top"));

    const QJsonObject b1 = cells[QStringLiteral("B1")].toObject();
    EXPECT_EQ(b1[QStringLiteral("value")].toDouble(), 1234.5);
    EXPECT_EQ(b1[QStringLiteral("numfmt")].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(b1[QStringLiteral("fill")][QStringLiteral("pattern")].toString(), QStringLiteral("solid"));
    EXPECT_EQ(b1[QStringLiteral("fill")][QStringLiteral("fg")].toString(), QStringLiteral("FFFFFF00"));
    EXPECT_EQ(b1[QStringLiteral("border")][QStringLiteral("bottom")][QStringLiteral("style")].toString(),
              QStringLiteral("medium"));
    EXPECT_EQ(b1[QStringLiteral("border")][QStringLiteral("bottom")][QStringLiteral("color")].toString(),
              QStringLiteral("FF008000"));
    // A side that was not set comes back without a style.
    EXPECT_TRUE(b1[QStringLiteral("border")][QStringLiteral("left")][QStringLiteral("style")].isNull());
    EXPECT_TRUE(b1[QStringLiteral("wrap")].toBool());
    EXPECT_EQ(b1[QStringLiteral("valign")].toString(), QStringLiteral("center"));
    EXPECT_EQ(b1[QStringLiteral("font")][QStringLiteral("name")].toString(), QStringLiteral("Liberation Sans"));

    const QJsonObject c1 = cells[QStringLiteral("C1")].toObject();
    EXPECT_EQ(c1[QStringLiteral("numfmt")].toString(), QStringLiteral("dd.mm.yyyy \"г.\""));
    EXPECT_EQ(c1[QStringLiteral("halign")].toString(), QStringLiteral("right"));
    EXPECT_EQ(c1[QStringLiteral("border")][QStringLiteral("right")][QStringLiteral("style")].toString(),
              QStringLiteral("double"));
    EXPECT_EQ(c1[QStringLiteral("border")][QStringLiteral("right")][QStringLiteral("color")].toString(),
              QStringLiteral("FF0000FF"));
    // A bordered cell without text is a styled empty cell.
    ASSERT_TRUE(cells.contains(QStringLiteral("D1")));
    EXPECT_TRUE(cells[QStringLiteral("D1")][QStringLiteral("value")].isNull());

    EXPECT_EQ(cells[QStringLiteral("A2")][QStringLiteral("value")].toDouble(), -12);
    // XML readers turn CR LF into a single line feed, so the CR written above does not come back.
    EXPECT_EQ(cells[QStringLiteral("B2")][QStringLiteral("value")].toString(), QStringLiteral("a\nb"));
    EXPECT_EQ(cells[QStringLiteral("D3")][QStringLiteral("value")].toString(), QStringLiteral("<&>\""));
    // A cell without a format uses style 0, whose font is the one given to SetDefaultFont.
    EXPECT_EQ(cells[QStringLiteral("D3")][QStringLiteral("font")][QStringLiteral("name")].toString(),
              QStringLiteral("Liberation Sans"));
}

TEST(RgenXlsxWriter, CellRefAtTheLetterLimits)
{
    QTemporaryDir dir;
    auto w = TorvXLSXWriter::Create(dir.filePath(QStringLiteral("r.xlsx")), 0);
    // Column letters count without a zero digit: after Z (25) comes AA (26), and after ZZ (701 =
    // 26 + 26 * 26 - 1) comes AAA. 675 is 26 + 24 * 26 + 25, which gives Y and then Z. Row 1048576
    // is the last one a worksheet may have.
    const struct {
        bool ZeroBased;
        int Column, Row;
        const char *Ref;
    } cases[] = {
        {true, 0, 0, "A1"},     {true, 25, 0, "Z1"},      {true, 26, 0, "AA1"},  {true, 51, 9, "AZ10"},
        {true, 52, 0, "BA1"},   {true, 675, 0, "YZ1"},    {true, 701, 0, "ZZ1"}, {true, 702, 0, "AAA1"},
        {true, 3, 1048575, "D1048576"}, {false, 1, 1, "A1"}, {false, 27, 2, "AA2"}, {false, 702, 1, "ZZ1"},
    };
    for (const auto &c : cases) {
        // The flag takes effect at the next call and applies to both column and row, so it can
        // change between the entries of the table.
        w->ZeroBasedIndexes = c.ZeroBased;
        EXPECT_EQ(w->CellRef(c.Column, c.Row), QLatin1String(c.Ref)) << c.Column << "," << c.Row;
    }
    w->ZeroBasedIndexes = false;
    // With one-based indexes column 0 lies before A.
    EXPECT_THROW(w->CellRef(0, 1), EInvalidArgument);
    w->Finish(false);
}

// Number detection of Cell(tryNumber) under Russian and English settings.
TEST(RgenXlsxWriter, NumberDetectionByLocale)
{
    using namespace test_xlsxwriter_cpp;
    LocaleGuard guard;
    QTemporaryDir dir;
    auto w = TorvXLSXWriter::Create(dir.filePath(QStringLiteral("n.xlsx")), 0);
    w->AddSheet(QStringLiteral("S"), 1, 1);
    // A number needs digits on both sides of the decimal separator, so ",5" and "12." stay texts.
    // Grouping signs are removed without a check of the group length: under English settings
    // "12,5" gives 125, and a space is dropped too. A fraction of zeros goes, "12,000" to 12, but
    // "-0,50" keeps its last zero. The decimal separator is rewritten as a point, and an exponent
    // or plus sign is kept.
    const struct {
        bool Russian;
        const char *Text; // UTF-8
        const char *Number; // null: a text cell
    } cases[] = {
        {true, "12,000", "12"},       {true, "1 234,5", "1234.5"},    {true, "1\u00a0234,5", "1234.5"},
        {true, "12a", nullptr},       {true, "-0,50", "-0.50"},       {true, "12.5", nullptr},
        {true, "1,5E3", "1.5E3"},     {true, "", nullptr},            {true, ",5", nullptr},
        {false, "12.000", "12"},      {false, "1,234.5", "1234.5"},   {false, "12,5", "125"},
        {false, "1 234", "1234"},     {false, "+7", "+7"},            {false, "1.2.3", nullptr},
        {false, "12.", nullptr},      {false, "e5", nullptr},
    };
    for (const auto &c : cases) {
        guard.use(c.Russian ? QLocale::Russian : QLocale::English,
                  c.Russian ? QLocale::Russia : QLocale::UnitedStates);
        const QString text = QString::fromUtf8(c.Text);
        const QString xml = w->Cell(true, text, 0, 0);
        // Three outcomes: a number cell with the normalised text, no cell at all for an empty
        // text, and a shared string for the rest.
        if (c.Number)
            EXPECT_EQ(xml, QStringLiteral("<c r=\"A1\"><v>") + QLatin1String(c.Number) + QStringLiteral("</v></c>"))
                << c.Text;
        else if (text.isEmpty())
            EXPECT_EQ(xml, QString()) << c.Text;
        else
            EXPECT_TRUE(xml.contains(QStringLiteral("t=\"s\""))) << c.Text << " " << xml.toStdString();
    }
    // NumberCell takes a double, and its text has a point even under Russian settings, as the
    // package format requires.
    guard.use(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(w->NumberCell(1234.5, 0, 1), QStringLiteral("<c r=\"B1\"><v>1234.5</v></c>"));
    EXPECT_EQ(w->NumberCell(3, 0, 1), QStringLiteral("<c r=\"B1\"><v>3</v></c>"));
    guard.use(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(w->NumberCell(-0.25, 0, 1), QStringLiteral("<c r=\"B1\"><v>-0.25</v></c>"));
    w->Finish(false);
}

// Shared strings match case-sensitively and count every reference; texts
// lose their control characters but keep CR LF.
TEST(RgenXlsxWriter, SharedStringsAndEmptyCells)
{
    using namespace test_xlsxwriter_cpp;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.xlsx"));
    auto w = openWriter(path, 2, 5);
    // Indexes are handed out as the cells are built: Abc gets 0, abc gets 1, and the second Abc
    // finds 0 again.
    QString cells = w->TextCell(QStringLiteral("Abc"), 0, 0);
    cells += w->TextCell(QStringLiteral("abc"), 0, 1);
    cells += w->TextCell(QStringLiteral("Abc"), 0, 2);
    cells += w->TextCell(QStringLiteral("a\tb\r\nc"), 0, 3);
    // Nothing is left of this text, so no cell is made and no string counted: four references,
    // three unique strings.
    cells += w->TextCell(QStringLiteral("\t\x01"), 0, 4);
    EXPECT_EQ(cells, QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                    "<c r=\"C1\" t=\"s\"><v>0</v></c><c r=\"D1\" t=\"s\"><v>2</v></c>"));
    EXPECT_EQ(w->StringReferences(), 4);
    EXPECT_EQ(w->UniqueStrings(), 3);

    TorvXlCellFormat plain, bordered, across;
    plain.Font.Name = QStringLiteral("Arial");
    bordered.Border.Sides[xbsTop].Style = 1;
    // 6 is centerContinuous, where the text of one cell spreads over empty neighbours with the
    // same alignment; leaving such a cell out would cut the spread short.
    across.Horizontal = 6;
    // A font alone shows nothing in an empty cell, so the cell is left out.
    EXPECT_EQ(w->TextCell(QString(), 1, 0, &plain), QString());
    EXPECT_EQ(w->TextCell(QString(), 1, 0), QString());
    const QString b = w->TextCell(QString(), 1, 1, &bordered);
    const QString a = w->TextCell(QStringLiteral("\t"), 1, 2, &across);
    // Resolve works here because TextCell attached the format, and it returns the index already
    // used in the cell.
    EXPECT_EQ(b, QStringLiteral("<c r=\"B2\" s=\"%1\"/>").arg(bordered.Resolve()));
    EXPECT_EQ(a, QStringLiteral("<c r=\"C2\" s=\"%1\"/>").arg(across.Resolve()));
    w->WriteText(w->Row(1, 5, -1, cells) + w->Row(2, 5, 12.75, b + a));
    w->Finish(true); // ends the open sheet

    EXPECT_EQ(QString::fromUtf8(partOf(path, QStringLiteral("xl/sharedStrings.xml"))),
              Decl + QStringLiteral("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                    "count=\"4\" uniqueCount=\"3\"><si><t>Abc</t></si><si><t>abc</t></si>"
                                    "<si><t>ab\r\nc</t></si></sst>"));
    const QByteArray sheet = partOf(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("<row r=\"2\" ht=\"12.75\" customHeight=\"1\" spans=\"1:5\">")) << sheet.constData();
    // Finish on an open sheet closes both sheetData and worksheet.
    EXPECT_TRUE(sheet.endsWith("</row></sheetData></worksheet>"));
    const QJsonObject d = dump(path);
    if (d.isEmpty())
        GTEST_SKIP() << "python3-openpyxl or xmllint is not installed";
    EXPECT_EQ(d[QStringLiteral("bad_parts")].toArray().size(), 0);
    EXPECT_EQ(d[QStringLiteral("cells")][QStringLiteral("B1")][QStringLiteral("value")].toString(),
              QStringLiteral("abc"));
    EXPECT_EQ(d[QStringLiteral("cells")][QStringLiteral("B2")][QStringLiteral("border")][QStringLiteral("top")]
                  [QStringLiteral("style")]
                      .toString(),
              QStringLiteral("thin"));
}

TEST(RgenXlsxWriter, RowsColumnsAndSheetHead)
{
    using test_xlsxwriter_cpp::partOf;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.xlsx"));
    auto w = TorvXLSXWriter::Create(path, 0);
    // The schema does not allow an empty cols element, so no columns give no text.
    EXPECT_EQ(w->ColumnsXml({}), QString());
    // Widths are cut to nine decimals, not rounded: 2/3 ends in 6, not 7.
    EXPECT_EQ(w->ColumnsXml({10, 2.0 / 3}),
              QStringLiteral("<cols><col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\" />"
                             "<col min=\"2\" max=\"2\" width=\"0.666666666\" customWidth=\"1\" /></cols>"));
    EXPECT_EQ(w->RowStart(7, 3, true, 15.5),
              QStringLiteral("<row r=\"7\" ht=\"15.5\" customHeight=\"1\" spans=\"1:3\" hidden=\"1\">"));
    // Row joins the opening tag, the given cells and the closing tag.
    EXPECT_EQ(w->Row(1, 2, -1, QStringLiteral("<c/>")), QStringLiteral("<row r=\"1\"  spans=\"1:2\"><c/></row>"));
    // There is no sheet part to write to until AddSheet.
    EXPECT_THROW(w->WriteText(QStringLiteral("<sheetData>")), EInvalidOperation);

    w->ZeroBasedIndexes = false;
    w->ShowGridLines = false;
    w->AddSheet(QString(40, QLatin1Char('N')), 10, 28);
    // A second sheet is refused while the first is open, and the first stays usable.
    EXPECT_THROW(w->AddSheet(QStringLiteral("second"), 1, 1), EInvalidOperation);
    w->WriteText(QStringLiteral("<sheetData>"));
    w->EndSheet();
    EXPECT_THROW(w->EndSheet(), EInvalidOperation);
    w->Finish(true);
    // In one-based mode the last column is 28 itself: 26 + 2, so AB.
    EXPECT_TRUE(partOf(path, QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains("<dimension ref=\"A1:AB10\"/><sheetViews><sheetView showGridLines=\"0\" "
                              "workbookViewId=\"0\"/></sheetViews><sheetData></sheetData></worksheet>"));
    EXPECT_TRUE(partOf(path, QStringLiteral("xl/workbook.xml"))
                    .contains("<sheet name=\"" + QByteArray(31, 'N') + "\" sheetId=\"1\""));

    // Zero-based counts: the last cell is one before them.
    const QString zpath = dir.filePath(QStringLiteral("z.xlsx"));
    // The same counts give the same AB10: the last zero-based column is 27, which is 26 + 1 and
    // again AB.
    auto z = TorvXLSXWriter::Create(zpath, 0);
    z->AddSheet(QStringLiteral("Z"), 10, 28);
    z->Finish(true);
    EXPECT_TRUE(partOf(zpath, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<dimension ref=\"A1:AB10\"/>"));
}

// A cancelled, abandoned or failed export leaves an earlier file at the
// target as it was and removes its temporary files.
TEST(RgenXlsxWriter, FailureAndCancelKeepTheTarget)
{
    using namespace test_xlsxwriter_cpp;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.xlsx"));
    // A failed ASSERT leaves only this lambda, not the test around it.
    const auto writeOld = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("earlier export");
    };
    // A missing file gives a text of its own, so a deleted target cannot pass for an empty one.
    const auto old = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    writeOld();
    const std::function<void(TorvXLSXWriter &)> failures[] = {
        [](TorvXLSXWriter &w) { w.Finish(false); },           // cancelled
        [](TorvXLSXWriter &) {},                              // abandoned: the destructor
        [](TorvXLSXWriter &w) {                               // a failing export
            // The error is caught here and the writer is never finished, so the cleanup falls to
            // the destructor, as in the abandoned case.
            EXPECT_THROW(w.CellRef(-1, 0), EInvalidArgument);
        },
    };
    for (const auto &fail : failures) {
        QString folder;
        {
            // The inner block ends the writer's life before the checks, so its destructor has done
            // the cleanup by then.
            auto w = openWriter(path, 1, 1);
            folder = w->PackageFolder();
            w->WriteText(w->Row(1, 1, -1, w->TextCell(QStringLiteral("new"), 0, 0)));
            fail(*w);
        }
        EXPECT_FALSE(QDir(folder).exists());
        EXPECT_EQ(old(), QByteArray("earlier export"));
    }
    // Nothing else may remain beside the target, such as a half-written package.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.xlsx")});

    // The target's folder does not exist: Finish raises, nothing is left.
    {
        auto w = openWriter(dir.filePath(QStringLiteral("missing/x.xlsx")));
        const QString folder = w->PackageFolder();
        EXPECT_THROW(w->Finish(true), EWriteError);
        // Finish closes the writer and removes its folder even when it raises; both are checked
        // while the writer is still alive, so the destructor takes no part.
        EXPECT_TRUE(w->Closed());
        EXPECT_FALSE(QDir(folder).exists());
    }
    // A package without a sheet is refused.
    {
        auto w = TorvXLSXWriter::Create(path, 0);
        EXPECT_THROW(w->Finish(true), EInvalidOperation);
        EXPECT_EQ(old(), QByteArray("earlier export"));
    }
    // A finished export replaces the earlier file.
    {
        auto w = openWriter(path);
        w->Finish(true);
        // PK is the signature that a zip archive begins with.
        EXPECT_TRUE(old().startsWith("PK"));
        w->Finish(true); // nothing once closed
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.xlsx")});
}

// Field texts of the base writer and of the package writer: numbers as
// numbers ("." in the package), everything else a shared string there.
TEST(RgenXlsxWriter, FieldTexts)
{
    using namespace test_xlsxwriter_cpp;
    LocaleGuard guard;
    // Russian settings make the separator visible: a comma in the base writer, a point in the
    // package.
    guard.use(QLocale::Russian, QLocale::Russia);
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("I"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 20);
    ds.CreateDataSet();
    ds.AppendRecord({42, 1234.5, QDateTime(QDate(2024, 3, 9), QTime(13, 45)), QStringLiteral("Текст")});
    ds.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant()});

    QTemporaryDir dir;
    auto text = TCustomTextWriter::Create(dir.filePath(QStringLiteral("t.txt")), 0);
    auto xlsx = TorvXLSXWriter::Create(dir.filePath(QStringLiteral("t.xlsx")), 0);
    ds.First();
    // The writer is taken by base reference, so FieldText runs the override of the writer passed
    // in.
    const auto texts = [&](TCustomTextWriter &w) {
        QStringList out;
        for (const QString &name : {QStringLiteral("I"), QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("S")})
            out << w.FieldText(ds.FieldByName(name));
        return out;
    };
    // The date loses its time of 13:45.
    EXPECT_EQ(texts(*text), QStringList({QStringLiteral("42"), QStringLiteral("1234,5"), QStringLiteral("09.03.2024"),
                                         QStringLiteral("Текст")}));
    // The date and the string are the first two shared texts, so their results are the indexes 0
    // and 1.
    EXPECT_EQ(texts(*xlsx), QStringList({QStringLiteral("42"), QStringLiteral("1234.5"), QStringLiteral("0"),
                                         QStringLiteral("1")}));
    ds.Next();
    EXPECT_EQ(texts(*text), QStringList({QString(), QString(), QString(), QString()}));
    // Nulls give empty texts here and not the index of an empty string.
    EXPECT_EQ(texts(*xlsx), QStringList({QString(), QString(), QString(), QString()}));
    text->WriteText(QStringLiteral("a"), true);
    // The second argument is the index of the last text written, so d is left out; the true in the
    // call above adds the CR LF.
    text->WriteTexts({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, 1);
    // Destroying the writer closes its file, so the read below sees the whole content.
    text.reset();
    QFile f(dir.filePath(QStringLiteral("t.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a\r\nbc"));
    EXPECT_THROW(TCustomTextWriter::Create(QString(), 0), Exception);
    xlsx->Finish(false);
}
