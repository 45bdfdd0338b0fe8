/*
 * Covers the way from an export name to a finished file: resolving folders, making sheet names
 * valid, saving a whole workbook, and walking its cells to write text or xlsx. Folders redirects
 * the program, database and drive paths, which are global, so a test that resolves paths creates
 * it before its first call and gets the old environment paths back at the end. sampleBook supplies
 * the workbook for the export tests, and its two sheet names are chosen to collide once they are
 * made valid. Results are read back by the workbook class, as raw bytes, or by Python readers
 * where those are installed.
 */
#include "export_fixture.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/rgen_lib/export/f1traversal.h"
#include "orv_lib/rgen_lib/export/workbookexport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_workbookexport_cpp {

// The program, database and drive C: folders under one temporary folder.
struct Folders {
    QTemporaryDir dir;
    // These initialisers run before the constructor's body, so they catch the paths before it
    // overwrites them.
    QString savedProgram = KrnEnv().ProgramPath, savedBase = KrnEnv().DatabasePath;
    QString program, base, drive;
    Folders()
    {
        // program and base end in a slash, so a name can be appended directly; drive does not, and
        // the expectations add the slash themselves.
        program = dir.filePath(QStringLiteral("prog")) + QLatin1Char('/');
        base = dir.filePath(QStringLiteral("db")) + QLatin1Char('/');
        drive = dir.filePath(QStringLiteral("c"));
        QDir().mkpath(program);
        QDir().mkpath(base);
        QDir().mkpath(drive);
        KrnEnv().ProgramPath = program;
        KrnEnv().DatabasePath = QDir::toNativeSeparators(base);
        // Maps drive C: to a temporary folder, so names such as C:\d\x.xls can be resolved without
        // touching a real drive. The file is closed before it is announced, so its content is on
        // disk by then.
        QFile ini(dir.filePath(QStringLiteral("machine.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[Paths]\nC:=%1\n").arg(drive).toUtf8());
        ini.close();
        orvwin::SetMachineSettingsFile(ini.fileName());
    }
    // Also runs when a failed ASSERT leaves the test early, so the temporary paths do not reach
    // the next test.
    ~Folders()
    {
        KrnEnv().ProgramPath = savedProgram;
        KrnEnv().DatabasePath = savedBase;
        orvwin::SetMachineSettingsFile(QString());
    }
};

// Returns the message of an Exception, or an empty string if nothing was thrown. Exceptions of
// other types pass through to the test framework.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// Two sheets with a bold text, a framed cell, a filled number with a
// format, a number typed as text and a hidden row.
std::unique_ptr<TF1BookNew> sampleBook()
{
    auto book = CreateFormulaOneBook();
    // "/", "[" and "]" are not allowed in an Excel sheet name; the exports are expected to turn
    // this one into "Jan-Feb _2024_".
    book->SetSheetName(1, QStringLiteral("Jan/Feb [2024]"));
    book->SetEntry(1, 1, QString::fromUtf8("Итого"));
    // The formatting calls take no cell and act on the active one, so the right cell has to be
    // made active before each group of them.
    book->SetActiveCell(1, 1);
    book->SetFontBold(true);
    // The exports keep this as text or turn it into a number, depending on the mode asked for.
    book->SetEntry(1, 2, QStringLiteral("12.5"));
    book->SetNumber(1, 3, 1234.5);
    book->SetActiveCell(1, 3);
    book->SetNumberFormat(QStringLiteral("0.00"));
    // The low byte is red: 0x0000FF comes back as FFFF0000 from the xlsx reader, which puts alpha
    // first and then red.
    book->SetPattern(1, 0x0000FF, 0xFFFFFF);
    book->SetActiveCell(2, 2);
    book->SetBorder(-1, 1, 1, 1, 1, -1, -1, 0, 0, 0, 0x00FF00);
    book->SetEntry(3, 1, QStringLiteral("hidden"));
    book->SetRowHidden(3, true);
    // Stretches the first sheet to four rows and three columns, on which the expected tabs and row
    // numbers below depend.
    book->SetEntry(4, 3, QStringLiteral("x"));
    book->InsertSheets(2, 1);
    // Already has the name that the first sheet's becomes, so an export must tell the two apart.
    book->SetSheetName(2, QStringLiteral("Jan-Feb _2024_"));
    book->SetSheet(2);
    book->SetEntry(1, 1, QStringLiteral("second"));
    // Entries go to the current sheet, so the book is handed over with the first one current
    // again.
    book->SetSheet(1);
    return book;
}

} // namespace test_workbookexport_cpp

TEST(ExportPaths, FolderAndFileResolution)
{
    test_workbookexport_cpp::Folders f;
    // "name" goes in; "folder" and "file" are expected out. [basepath] counts in either case, a
    // doubled backslash adds no folder level, a bare file name goes to DOCS under the program
    // folder, and a relative one below the program folder itself. Characters not allowed in names
    // become "_", so "e:f*.xls" ends as "e_f_.xls".
    struct Case {
        QString name, folder, file;
    } cases[] = {
        {QStringLiteral("[basepath]\\out\\r.xls"), f.base + QStringLiteral("out/"), QStringLiteral("r.xls")},
        {QStringLiteral("[BASEPATH]\\\\r.xls"), f.base, QStringLiteral("r.xls")},
        {QStringLiteral("r.xls"), f.program + QStringLiteral("DOCS/"), QStringLiteral("r.xls")},
        {QStringLiteral("sub\\a?b\\r<1>.xls"), f.program + QStringLiteral("sub/a_b/"), QStringLiteral("r_1_.xls")},
        {QStringLiteral("C:\\a|b\\c.xls"), f.drive + QStringLiteral("/a_b/"), QStringLiteral("c.xls")},
        {QStringLiteral("C:\\d\\e:f*.xls"), f.drive + QStringLiteral("/d/"), QStringLiteral("e_f_.xls")},
    };
    for (const Case &c : cases) {
        QString folder, file;
        ResolveExportFolder(c.name, folder, file);
        EXPECT_EQ(folder, c.folder) << c.name.toStdString();
        EXPECT_EQ(file, c.file) << c.name.toStdString();
        // Apart from the database folder, none of these existed before, so resolving a name also
        // has to create its folder.
        EXPECT_TRUE(QDir(folder).exists()) << c.name.toStdString();
    }
    // A UNC name maps through the shares' mount folder.
    QFile ini(orvwin::MachineSettingsFile());
    // [Paths] is the only section in the file, so the line appended at the end belongs to it.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(QStringLiteral("UNC=%1\n").arg(f.dir.filePath(QStringLiteral("unc"))).toUtf8());
    ini.close();
    // Server and share become two folder levels below the mount folder: \\srv\share is
    // unc/srv/share.
    QDir().mkpath(f.dir.filePath(QStringLiteral("unc/srv/share")));
    QString folder, file;
    ResolveExportFolder(QStringLiteral("\\\\srv\\share\\rep\\r.xls"), folder, file);
    EXPECT_EQ(folder, f.dir.filePath(QStringLiteral("unc/srv/share/rep/")));
    // The same call serves folders and files: "exp" comes back as a folder with a closing slash,
    // "exp\t.xls" as a file within it.
    EXPECT_EQ(MakeExportFileName(QStringLiteral("[BASEPATH]\\exp"), true, true), f.base + QStringLiteral("exp/"));
    EXPECT_EQ(MakeExportFileName(QStringLiteral("[BASEPATH]\\exp\\t.xls"), true, true),
              f.base + QStringLiteral("exp/t.xls"));
}

TEST(ExportPaths, MakeExportPathFailures)
{
    test_workbookexport_cpp::Folders f;
    // An empty root gives an empty result, even with the flag that makes a missing root throw
    // below.
    EXPECT_EQ(MakeExportPath(QString(), QString(), QStringLiteral("a"), true, true), QString());
    const QString missing = f.dir.filePath(QStringLiteral("none"));
    // The fourth argument decides what a missing root does: false returns an empty string, true
    // throws with the path in the message.
    EXPECT_EQ(MakeExportPath(missing, QString(), QStringLiteral("a"), false, true), QString());
    EXPECT_EQ(test_workbookexport_cpp::errorOf([&] { MakeExportPath(missing, QString(), "a", true, true); }),
              QStringLiteral("Path: %1 not found!").arg(missing));
    // A plain file stands where a folder is needed, so "file/x" cannot be created whatever rights
    // the user has.
    QFile blocker(f.base + QStringLiteral("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(test_workbookexport_cpp::errorOf([&] { MakeExportPath(f.base, QStringLiteral("file\\x"), "a", true, true); }),
              QStringLiteral("Directory %1file/x/ can't be created!").arg(f.base));
    // Subfolder and file name are both cleaned: "s|t" becomes "s_t" and "a:b.xls" becomes
    // "a_b.xls".
    EXPECT_EQ(MakeExportPath(f.base, QStringLiteral("s|t"), QStringLiteral("a:b.xls"), true, true),
              f.base + QStringLiteral("s_t/a_b.xls"));
}

TEST(ExportPaths, SheetNames)
{
    // Slashes of both kinds become "-", other forbidden characters "_". An empty name becomes "_",
    // since a sheet must have one, and 34 characters are cut to Excel's limit of 31.
    const struct {
        const char *in, *out;
    } cases[] = {{"Jan/Feb [2024]", "Jan-Feb _2024_"},
                 {"a\\b*c:d?e", "a-b_c_d_e"},
                 {"", "_"},
                 {"0123456789012345678901234567890123", "0123456789012345678901234567890"}};
    for (const auto &c : cases)
        EXPECT_EQ(ValidSheetName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(WorkbookExport, TypesNamesAndAppend)
{
    test_workbookexport_cpp::Folders f;
    auto book = test_workbookexport_cpp::sampleBook();
    // Export types: 1 and 2 Excel workbooks, 3 a ".vts" workbook.
    for (const int type : {1, 2, 3}) {
        const QString file = f.base + QStringLiteral("t%1.%2").arg(QString::number(type), type == 3 ? QStringLiteral("vts") : QStringLiteral("xls"));
        ExportWorkbook(*book, true, false, type, file);
        auto back = CreateFormulaOneBook();
        // Read returns the kind of file it found, so this checks the content and not just the
        // extension. Types 1 and 2 both give the same Excel kind.
        EXPECT_EQ(back->Read(file), type == 3 ? int(F1FileBookVts) : int(F1FileExcel5)) << type;
        // Made valid, the first name equals the second sheet's, so the second gets one more "_".
        EXPECT_EQ(back->SheetNames(), (QStringList{"Jan-Feb _2024_", "Jan-Feb _2024__"})) << type;
        back->SetSheet(1);
        EXPECT_EQ(back->TextAt(1, 1), QString::fromUtf8("Итого"));
        EXPECT_TRUE(back->CellFormat(1, 1).FontBold);
        EXPECT_EQ(back->CellType(1, 2), F1TypeText);
    }
    // An unknown type has no format: nothing is written.
    EXPECT_FALSE(test_workbookexport_cpp::errorOf([&] { ExportWorkbook(*book, true, false, 7, f.base + "u.xls"); })
                     .isEmpty());
    EXPECT_FALSE(QFile::exists(f.base + QStringLiteral("u.xls")));

    // Numbers, then appended to the file: its sheets first, names kept
    // unique.
    const QString file = f.base + QStringLiteral("t1.xls");
    // The second argument replaces the file: t1.xls is left over from the loop, and its two sheets
    // must not be counted below. The third asks for numbers.
    ExportWorkbook(*book, true, true, 1, file);
    // Appends the same book as text, so sheets 1 and 2 hold numbers while 3 and 4 hold text.
    ExportWorkbook(*book, false, false, 1, file);
    auto back = CreateFormulaOneBook();
    back->Read(file);
    // Each sheet that would repeat a name gets a further "_", up to four at the end of the last.
    EXPECT_EQ(back->SheetNames(), (QStringList{"Jan-Feb _2024_", "Jan-Feb _2024__", "Jan-Feb _2024___",
                                               "Jan-Feb _2024____"}));
    back->SetSheet(1);
    EXPECT_EQ(back->CellType(1, 2), F1TypeNumber);
    back->SetSheet(3);
    EXPECT_EQ(back->CellType(1, 2), F1TypeText);

    // Read back by an independent reader as well.
    const QString python = export_fixture::pythonWith(QStringLiteral("xlrd"));
    // Not a skip: the checks above have already run, and only this extra reading depends on xlrd.
    if (!python.isEmpty()) {
        const QJsonArray names =
            export_fixture::runPython(python,
                                      QStringLiteral("import json,sys,xlrd\nb=xlrd.open_workbook(sys.argv[1])\n"
                                                     "print(json.dumps([s.name for s in b.sheets()]))\n"),
                                      {file})
                .array();
        EXPECT_EQ(names.size(), 4);
        EXPECT_EQ(names.at(3).toString(), QStringLiteral("Jan-Feb _2024____"));
    }
}

TEST(WorkbookExport, TargetErrors)
{
    test_workbookexport_cpp::Folders f;
    auto book = test_workbookexport_cpp::sampleBook();
    QFile blocker(f.base + QStringLiteral("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The message names the folder without a closing slash, unlike the one from MakeExportPath.
    EXPECT_EQ(test_workbookexport_cpp::errorOf([&] { ExportWorkbook(*book, true, false, 1, f.base + "file/x/r.xls"); }),
              QString::fromUtf8("Невозможно создать папку \"%1\"").arg(f.base + QStringLiteral("file/x")));
    // A forbidden character in the file name is refused here, whereas ResolveExportFolder replaces
    // it with "_".
    EXPECT_EQ(test_workbookexport_cpp::errorOf([&] { ExportWorkbook(*book, true, false, 1, f.base + "r|1.xls"); }),
              QString::fromUtf8("Недопустимое имя файла \"%1\"").arg(f.base + QStringLiteral("r|1.xls")));
}

TEST(TraversalExport, TextBytes)
{
    QTemporaryDir dir;
    auto book = test_workbookexport_cpp::sampleBook();
    // Makes the second sheet current, to show that the walk still begins with the first and comes
    // back here.
    book->SetSheet(2);
    const QString file = dir.filePath(QStringLiteral("t.xls"));
    TorvF1ExportText text(*book, file);
    ASSERT_TRUE(text.Run());
    // Row 2 has only a border and still gives three tabs, as the width is that of its sheet; the
    // second sheet has one column and so one tab. The number appears as 1234.5 although its format
    // is "0.00".
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Every cell and a tab (three columns: three tabs), the hidden row
    // passed over, Windows-1251 without byte-order mark; the sheet current
    // before stays current.
    EXPECT_EQ(in.readAll(), QByteArray("\xC8\xF2\xEE\xE3\xEE\t12.5\t1234.5\t\r\n"
                                       "\t\t\t\r\n"
                                       "\t\tx\t\r\n"
                                       "second\t\r\n"));
    // Row 3 is passed over but counted, and its text is not among the bytes.
    EXPECT_EQ(text.HiddenRows, 1);
    EXPECT_EQ(book->Sheet(), 2);
}

TEST(TraversalExport, XlsxReadBack)
{
    const QString python = export_fixture::pythonWith(QStringLiteral("openpyxl"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    QTemporaryDir dir;
    auto book = test_workbookexport_cpp::sampleBook();
    // Cells are addressed as c(row, column) from 1. Only the first worksheet is examined, because
    // both sheets of the book should end up on it.
    const QString code = QStringLiteral(
        "import json,sys,openpyxl\n"
        "wb=openpyxl.load_workbook(sys.argv[1]);ws=wb.worksheets[0]\n"
        "c=lambda r,k:ws.cell(r,k)\n"
        "print(json.dumps({'n':len(wb.worksheets),'title':ws.title,'a1':c(1,1).value,'bold':c(1,1).font.b,"
        "'b1':c(1,2).value,'c1':c(1,3).value,'fmt':c(1,3).number_format,'fill':c(1,3).fill.fill_type,"
        "'fg':c(1,3).fill.fgColor.rgb,'bl':c(2,2).border.left.style,'bb':c(2,2).border.bottom.color.rgb,"
        "'hid':ws.row_dimensions[3].hidden,'a3':c(3,1).value,'a5':c(5,1).value,'max':ws.max_row},"
        "ensure_ascii=False))\n");
    // The mode matters only for B1, the number typed as text; C1 was set as a number and stays one
    // both times.
    for (const bool numbers : {false, true}) {
        const QString file = dir.filePath(QStringLiteral("x%1.xlsx").arg(numbers));
        TorvF1ExportXLSX x(*book, file, numbers);
        ASSERT_TRUE(x.Run());
        const QJsonObject o = export_fixture::runPython(python, code, {file}).object();
        // Stops here if the reader returned nothing, instead of failing on each value below.
        ASSERT_FALSE(o.isEmpty()) << numbers;
        EXPECT_EQ(o["n"].toInt(), 1);
        // The single sheet takes the name of the book's first, made valid.
        EXPECT_EQ(o["title"].toString(), QStringLiteral("Jan-Feb _2024_"));
        EXPECT_EQ(o["a1"].toString(), QString::fromUtf8("Итого"));
        EXPECT_TRUE(o["bold"].toBool());
        if (numbers)
            EXPECT_EQ(o["b1"].toDouble(), 12.5);
        else
            EXPECT_EQ(o["b1"].toString(), QStringLiteral("12.5"));
        EXPECT_EQ(o["c1"].toDouble(), 1234.5);
        EXPECT_EQ(o["fmt"].toString(), QStringLiteral("0.00"));
        EXPECT_EQ(o["fill"].toString(), QStringLiteral("solid"));
        EXPECT_EQ(o["fg"].toString(), QStringLiteral("FFFF0000"));
        EXPECT_EQ(o["bl"].toString(), QStringLiteral("thin"));
        EXPECT_EQ(o["bb"].toString(), QStringLiteral("FF00FF00"));
        // Hidden rows go over hidden; the second sheet follows the first.
        EXPECT_TRUE(o["hid"].toBool());
        EXPECT_EQ(o["a3"].toString(), QStringLiteral("hidden"));
        // The first sheet fills rows 1 to 4, so the second sheet's only row becomes row 5, the
        // last one.
        EXPECT_EQ(o["a5"].toString(), QStringLiteral("second"));
        EXPECT_EQ(o["max"].toInt(), 5);
    }
}

TEST(TraversalExport, XlsxCancelKeepsEarlierFile)
{
    QTemporaryDir dir;
    auto book = test_workbookexport_cpp::sampleBook();
    const QString file = dir.filePath(QStringLiteral("c.xlsx"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TorvF1ExportXLSX x(*book, file, false);
    bool told = false;
    x.OnCancel = [&](TorvCustomF1TraversExport &) { told = true; };
    // Cancels from within the walk, after the second of five rows, when part of the output has
    // already been produced.
    x.OnEndRow = [](TorvCustomF1TraversExport &s, int row) {
        if (row == 2)
            s.Cancel();
    };
    EXPECT_FALSE(x.Run());
    EXPECT_TRUE(told);
    // The row in which the cancel came is still counted, and none after it.
    EXPECT_EQ(x.Rows, 2);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // Only the earlier file is left, with no working file or folder beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}
