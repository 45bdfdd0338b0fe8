/*
 * Checks the list of export formats and the exporter base class: built-in formats, loading and
 * saving them as ini sections, lookups by caption, and a run with its dialog, progress window,
 * messages and events. A list holds the items, and an item carries the exporter type and
 * connection string; Execute settles the file name and then calls WriteData, which a probe class
 * records here. Dialogs, progress, messages and events are reached through process-wide hooks. The
 * fixture therefore resets them, and the remembered save folder, after each test.
 */
#include "orv_lib/rgen_lib/export/adoexport.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/export/exportertable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_adoexport_cpp {

// Writes the bytes as they are, so the caller chooses the encoding. A failed assertion leaves only
// this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An exporter that records what the base made of its arguments.
class TProbeExporter : public TCustomExporter
{
public:
    void WriteData() override
    {
        // A count of 0 after Execute means that the export stopped before writing. The file name
        // is copied here to show what it was at the moment of writing.
        ++writes;
        seenFile = FileName;
    }
    int writes = 0;
    QString seenFile;
};

// Used as a list's menu item, from which the report name in the export event is taken.
class TNamedObject : public QObject, public IReportNameSource
{
public:
    QString GetReportName() const override { return QStringLiteral("Report A"); }
};

// Installs the message and event hooks for one test and records their calls.
class AdoExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TOrvAppComponentFactory::SetShowMessageHook(
            [this](const QString &msg, TMsgDlgType) { messages << msg; });
        SetReportEventHook([this](int kind, const QString &name, const QString &text) {
            events << QStringLiteral("%1|%2|%3").arg(QString::number(kind), name, text);
        });
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        SetReportEventHook(nullptr);
        // Tests set these three hooks themselves with lambdas that refer to their local variables,
        // so none may stay installed after the test.
        SetExportSaveDialogHook(nullptr);
        SetExportProgressHook(nullptr);
        SetExportSettingsHook(nullptr);
        // The remembered folder outlives a list, and the dialog test expects to start without one.
        SetSavedPath(QString());
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QStringList messages, events;
};

TEST_F(AdoExportTest, BuiltInFormatsComeFirst)
{
    TADOExportList list;
    ASSERT_EQ(list.DefaultCount, 7);
    ASSERT_EQ(list.GetCount(), 7);
    struct Row { const char *caption; const char *ext; int type; };
    // The order counts: the position in this table is the index in the list, and items added or
    // loaded later start at index 7.
    const Row rows[] = {
        {"Текстовые файлы (.txt)", "*.txt", etTextDirect},
        {"Формат dBASE IV, V (.dbf)", "*.dbf", etDBase3},
        {"Формат dBASE III (.dbf)", "*.dbf", etDBase4},
        {"Формат XML (.xml)", "*.xml", etXML},
        {"Формат XML(2)   (.xml)", "*.xml", etClientXML},
        {"Формат MS Excel 2007 и выше (.xlsx)", "*.xlsx", etXLSX},
        {"Формат MS Excel 97-2003 (.xls)", "*.xls", etExcelText},
    };
    for (int i = 0; i < 7; ++i) {
        const TExportItem *item = list.GetItem(i);
        EXPECT_EQ(item->Caption, QString::fromUtf8(rows[i].caption)) << i;
        EXPECT_EQ(item->DefaultExt, QString::fromLatin1(rows[i].ext)) << i;
        EXPECT_EQ(item->ExporterType, rows[i].type) << i;
        EXPECT_TRUE(item->BuiltIn);
        EXPECT_EQ(item->CodePage, 0);
        EXPECT_FALSE(list.IsFormatAvailable(item));
    }
    EXPECT_EQ(list.GetItem(1)->Filter, QString::fromUtf8("Файлы dBASE IV, V(*.dbf)|*.dbf"));
    EXPECT_EQ(list.GetItem(5)->ConnectionString, QStringLiteral("Provider=xml\""));
}

TEST_F(AdoExportTest, TypeTableAndNames)
{
    const auto &table = ExporterTypeTable();
    for (int i = 0; i < ExporterTypeCount; ++i) {
        const TExporterTypeRow &r = table[size_t(i)];
        // The table is indexed by the type number itself, so a row out of place would create the
        // wrong exporter.
        EXPECT_EQ(r.Index, i);
        // Every type has its exporter, of the class its row names.
        ASSERT_TRUE(r.Create) << i;
        EXPECT_EQ(r.Create()->ClassName(), QString::fromLatin1(r.ClassName)) << i;
    }
    struct Case { const char *name; int type; };
    // Names match regardless of case and surrounding spaces. An unknown or empty name gives the
    // SQL exporter and not an error.
    const Case cases[] = {
        {"Text Exporter", etText},        {"  text exporter ", etText},  {"EXCEL EXPORTER", etExcel},
        {"XLSX Excel Exporter", etXLSX},  {"DBase Exporter OEM", etDBaseOEM}, {"Net XSLT Exporter", etDotNetXSLT},
        {"Bogus", etSQL},                 {"", etSQL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExporterTypeByName(QString::fromLatin1(c.name)), c.type) << c.name;
    // Every name written reads back as the first row of that name.
    for (int i = 0; i < ExporterTypeCount; ++i) {
        const int back = ExporterTypeByName(ExporterTypeName(i));
        // etTextDirect shares its name with etText, and etExcelText with etExcel. The name alone
        // cannot tell them apart, so the lookup returns the earlier type of each pair.
        EXPECT_EQ(back, i == etTextDirect ? etText : i == etExcelText ? etExcel : i) << i;
    }
    // A number without a row falls back to the SQL exporter, as an unknown name does.
    EXPECT_EQ(ExporterTypeName(200), QStringLiteral("SQL Exporter"));
    EXPECT_EQ(CodePageByName(QStringLiteral("cp1251")), 1);
    EXPECT_EQ(CodePageByName(QStringLiteral("Default")), 2);
    // Only the two names above have numbers of their own here; the other code page falls back to
    // 0.
    EXPECT_EQ(CodePageByName(QStringLiteral("koi8-r")), 0);
}

TEST_F(AdoExportTest, LoadsEverySectionWithDefaults)
{
    const QString ini = path(QStringLiteral("ADOExport.ini"));
    // The numbering has a gap, the third section has no number and no caption, and one type name
    // ends in a space. The Cyrillic caption is written in code page 1251, the encoding in which
    // the loader has to read it.
    writeFile(ini, "[ADOExport1]\r\nCaption=First\r\nExporterType=text exporter \r\nCodePage=cp1251\r\n"
                   "DefaultExt=*.csv\r\nFilter=CSV|*.csv\r\nConnectionString=Provider=x;Data=%FilePath%\r\n"
                   "[ADOExport3]\r\nCaption=" +
                       Cp1251::encode(QString::fromUtf8("Второй")) +
                       "\r\nExporterType=Unknown\r\nCodePage=koi8\r\n"
                       "[Other]\r\nExporterType=XLSX Excel Exporter\r\nCodePage=Default\r\n");
    TADOExportList list;
    list.LoadFromFile(ini);
    ASSERT_EQ(list.GetCount(), 10);
    struct Row { const char *caption; int type; int codePage; };
    // The gap at number 2 does not stop the load. The section without a caption gets "2", its
    // position among the loaded sections counted from 0.
    const Row rows[] = {{"First", etText, 1}, {"Второй", etSQL, 0}, {"2", etXLSX, 2}};
    for (int i = 0; i < 3; ++i) {
        const TExportItem *item = list.GetItem(7 + i);
        EXPECT_EQ(item->Caption, QString::fromUtf8(rows[i].caption));
        EXPECT_EQ(item->ExporterType, rows[i].type);
        EXPECT_EQ(item->CodePage, rows[i].codePage);
        EXPECT_FALSE(item->BuiltIn);
    }
    // The value contains equals signs itself, so only the first one on the line separates key and
    // value. The %FilePath% placeholder stays as written, since it is filled in by the export and
    // not by the load.
    EXPECT_EQ(list.GetItem(7)->ConnectionString, QStringLiteral("Provider=x;Data=%FilePath%"));
    EXPECT_EQ(list.GetItem(7)->Filter, QStringLiteral("CSV|*.csv"));

    // A missing file gives the built-ins only.
    list.LoadFromFile(path(QStringLiteral("none.ini")));
    // Loading replaces the earlier contents: the three items from the first file are gone and only
    // the seven built-ins remain.
    EXPECT_EQ(list.GetCount(), 7);
}

TEST_F(AdoExportTest, SaveErasesEveryNumberedSection)
{
    const QString ini = path(QStringLiteral("ADOExport.ini"));
    writeFile(ini, "[ADOExport1]\r\nCaption=A\r\n[ADOExport3]\r\nCaption=B\r\n[adoexport7]\r\nCaption=C\r\n"
                   "[Other]\r\nCaption=Keep\r\n");
    {
        TADOExportList list;
        list.LoadFromFile(ini);
        // Seven built-ins and four sections. The lower-case [adoexport7] and the unnumbered
        // [Other] count as well.
        ASSERT_EQ(list.GetCount(), 11);
        list.Remove(list.FindByCaption(QStringLiteral("B")));
        TExportItem *added = list.AddItem(QStringLiteral("New"));
        added->ExporterType = etXSLT;
        added->CodePage = 1;
        added->ConnectionString = QStringLiteral("style.xsl");
        list.SaveToFile(ini);
    }
    IniFileForget(ini);
    TADOExportList back;
    back.LoadFromFile(ini);
    QStringList captions;
    // Starting at DefaultCount skips the built-ins, which a new list contains anyway.
    for (int i = back.DefaultCount; i < back.GetCount(); ++i)
        captions << back.GetItem(i)->Caption;
    // No built-in and no stale numbered section; a section of another name
    // stays as it is (and its format is written once more, numbered).
    captions.sort();
    // A, C, Keep and New are written as numbered sections, and the untouched [Other] section adds
    // the second Keep, which makes five.
    EXPECT_EQ(captions, (QStringList{"A", "C", "Keep", "Keep", "New"}));
    const QByteArray text = readFile(ini);
    EXPECT_FALSE(text.contains("[ADOExport5]"));
    // Erasing ignores the case of the section name; otherwise this one would survive and bring C
    // back twice.
    EXPECT_FALSE(text.contains("[adoexport7]"));
    // The built-in text format has the extension .txt and no item of the file does, so this text
    // would show that a built-in had been saved.
    EXPECT_FALSE(text.contains(".txt"));
    // The type goes into the file by its name and not by its number.
    EXPECT_TRUE(text.contains("ExporterType=XML XSLT Exporter"));
    EXPECT_TRUE(text.contains("CodePage=cp1251"));
    const TExportItem *n = back.FindByCaption(QStringLiteral("new"));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->ExporterType, etXSLT);
    EXPECT_EQ(n->ConnectionString, QStringLiteral("style.xsl"));
}

TEST_F(AdoExportTest, AssignAndLookups)
{
    TADOExportList source;
    // The ampersand marks a menu shortcut. Lookups ignore it along with the case, so "MINE" and
    // "mine" both find this item.
    TExportItem *a = source.AddItem(QStringLiteral("&Mine"));
    a->Filter = QStringLiteral("Mine|*.my");
    a->DefaultExt = QStringLiteral("*.my");
    a->ExporterType = etDBaseOEM;
    a->CodePage = 2;
    TADOExportList copy;
    copy.Assign(source);
    // Seven built-ins and one own item: assigning does not add the source's built-ins a second
    // time.
    ASSERT_EQ(copy.GetCount(), 8);
    const TExportItem *c = copy.FindByCaption(QStringLiteral("MINE"));
    ASSERT_TRUE(c);
    // The item belongs to the copy and not to the source, so the two lists do not share it.
    EXPECT_EQ(c->Owner, &copy);
    EXPECT_EQ(c->ExporterType, etDBaseOEM);
    EXPECT_EQ(c->CodePage, 2);
    // The case is ignored for Cyrillic letters too, so the comparison has to be Unicode-aware.
    EXPECT_EQ(copy.FindByCaption(QStringLiteral("формат xml (.xml)")), copy.GetItem(3));
    EXPECT_EQ(copy.FindByCaption(QStringLiteral("nothing")), nullptr);

    const QString ini = path(QStringLiteral("f.ini"));
    copy.SaveToFile(ini);
    struct Case { const char *caption; bool found; const char *ext; };
    // Ext is the item's DefaultExt without the asterisk, so "*.my" gives ".my". Built-ins are
    // found as well, although saving leaves them out of the file, and an unknown caption gives
    // empty fields.
    const Case cases[] = {
        {"Формат MS Excel 2007 и выше (.xlsx)", true, ".xlsx"},
        {"mine", true, ".my"},
        {"Unknown", false, ""},
    };
    for (const Case &k : cases) {
        const TExportItemShortInfo info = GetExportFormatInfoFromFile(ini, QString::fromUtf8(k.caption));
        EXPECT_EQ(info.Found, k.found) << k.caption;
        EXPECT_EQ(info.Ext, QString::fromLatin1(k.ext)) << k.caption;
    }
    EXPECT_EQ(GetExportFormatInfoFromFile(ini, QStringLiteral("mine")).Filter, QStringLiteral("Mine|*.my"));
    EXPECT_TRUE(GetExportFormatInfoFromFile(ini, QStringLiteral("Unknown")).Filter.isEmpty());
}

TEST_F(AdoExportTest, UnknownCaptionRaisesAndWritesNothing)
{
    const QString target = path(QStringLiteral("out.txt"));
    auto ds = std::make_unique<TClientDataSet>();
    try {
        // The ini file does not exist, so only the built-in captions can be searched and "No such"
        // matches none of them.
        ExportWithFormatsFile(path(QStringLiteral("none.ini")), ds.get(), QStringLiteral("No such"), target,
                              nullptr, false);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Не найдены настройки для выгрузки через ADO \"No such\""));
    }
    EXPECT_FALSE(QFile::exists(target));
    // The forced file name is state outside the list, so it has to be empty after a failure too.
    EXPECT_TRUE(ForcedExportFileName().isEmpty());
}

TEST_F(AdoExportTest, ExecuteWithoutFileNameRunsWithoutDialog)
{
    int dialogs = 0;
    // The comma expression counts the call and then returns true, so a dialog would be accepted
    // and noticed in the count.
    SetExportSaveDialogHook([&](TExportSaveDialog &) { return ++dialogs, true; });
    TADOExportList list;
    TExportItem *item = list.AddItem(QStringLiteral("Driver"));
    // Unlike the connection string in the next test, this one has no %FilePath% placeholder, so
    // there is no file name to ask for.
    item->ConnectionString = QStringLiteral("Provider=standin;Data Source=x");
    TProbeExporter e;
    // The null arguments do no harm, because the probe's WriteData reads no data.
    e.Execute(nullptr, item, nullptr);
    EXPECT_EQ(e.writes, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(e.FileName.isEmpty());
    EXPECT_EQ(e.ConnectionString, item->ConnectionString);
    // No file: neither the report event nor the done message.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(AdoExportTest, SaveDialogDecidesAndIsRemembered)
{
    TADOExportList list;
    TNamedObject named;
    list.MenuItem = &named;
    TExportItem *item = list.AddItem(QStringLiteral("File"));
    item->ConnectionString = QStringLiteral("Data Source=%FilePath%");
    item->Filter = QStringLiteral("Text|*.txt");
    item->DefaultExt = QStringLiteral("*.txt");
    // The sub folder is never created. That is enough here, since the probe only records the name
    // and opens no file.
    const QString chosen = path(QStringLiteral("sub/out.txt"));
    TExportSaveDialog seen;
    bool confirm = false;
    // The dialog is copied before the file name is set, so seen holds what the exporter proposed.
    // The return value plays the user's answer: false cancels, true accepts.
    SetExportSaveDialogHook([&](TExportSaveDialog &d) {
        seen = d;
        d.FileName = chosen;
        return confirm;
    });

    TProbeExporter cancelled;
    cancelled.Execute(nullptr, item, nullptr);
    // The hook has filled in a file name here as well, but the answer false alone stops the export
    // and keeps the folder from being remembered.
    EXPECT_EQ(cancelled.writes, 0);
    EXPECT_EQ(seen.Title, QString::fromUtf8("Задайте имя файла"));
    // The dialog gets the bare extension: "*.txt" in the item becomes "txt".
    EXPECT_EQ(seen.DefaultExt, QStringLiteral("txt"));
    EXPECT_EQ(seen.Filter, item->Filter);
    // No folder is remembered yet, so the dialog starts in the application's own folder.
    EXPECT_EQ(seen.InitialDir, QCoreApplication::applicationDirPath());
    EXPECT_TRUE(GetSavedPath().isEmpty());

    confirm = true;
    TProbeExporter done;
    done.Execute(nullptr, item, nullptr);
    EXPECT_EQ(done.writes, 1);
    EXPECT_EQ(done.seenFile, chosen);
    // Only the folder of the chosen file is kept, without the file name.
    EXPECT_EQ(GetSavedPath(), path(QStringLiteral("sub")));
    EXPECT_EQ(events, QStringList{QStringLiteral("2|Report A|") + chosen});
    EXPECT_EQ(messages,
              QStringList{QString::fromUtf8("Экспорт данных завершен, данные сохранены в файл  \"%1\"").arg(chosen)});

    // The next dialog starts in the remembered folder; no done message when
    // the list says so.
    list.ShowDoneMessage = false;
    TProbeExporter again;
    again.Execute(nullptr, item, nullptr);
    EXPECT_EQ(seen.InitialDir, path(QStringLiteral("sub")));
    // This run was confirmed too, so the one message left is that of the run before.
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(AdoExportTest, ForEachRecordWalksStopsAndReturns)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->CreateDataSet();
    for (int i = 1; i <= 5; ++i)
        ds->AppendRecord({i});
    ds->First();
    ds->Next();
    // The cursor is deliberately not on the first record, so that both the rewind at the start and
    // the return at the end can be seen.
    ds->Next(); // on ID 3

    struct TProgress : IProgress {
        int steps = 0, stopAt = -1, closed = 0;
        void SetMessage(const QString &) override {}
        void SetMax(int) override {}
        void SetPosition(int) override {}
        void StepIt() override { ++steps; }
        void GetBounds(QRect &) const override {}
        void SetBounds(const QRect &) override {}
        // Asks for a stop at exactly stopAt steps. With -1 this never happens, because steps
        // counts upwards from 0.
        bool IsStopRequested() override { return steps == stopAt; }
        void ShowProgress(const QString &, int) override {}
        void Close() override { ++closed; }
    };
    auto progress = std::make_shared<TProgress>();
    QString caption;
    int max = 0;
    SetExportProgressHook([&](const QString &c, int m) -> IProgressPtr {
        caption = c;
        max = m;
        // The test shares ownership of the progress object, so its counters can still be read
        // after the exporter has closed it.
        return progress;
    });
    TProbeExporter e;
    e.DataSet = ds.get();
    QList<int> seen;
    e.ForEachRecord([&] { seen << ds->FieldByName(QStringLiteral("ID"))->AsInteger(); });
    // The walk covers the whole data set from the first record on, although the cursor stood on ID
    // 3.
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(caption, QString::fromUtf8("Экспорт данных"));
    EXPECT_EQ(max, 5);
    EXPECT_EQ(progress->closed, 1);
    // Afterwards the cursor is back on the record where it stood before the walk.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);

    // Stop after two records.
    seen.clear();
    // The first walk left steps at 5, and the stop test compares for equality, so without the
    // reset the value 2 would never be met.
    progress->steps = 0;
    progress->stopAt = 2;
    e.ForEachRecord([&] { seen << ds->FieldByName(QStringLiteral("ID"))->AsInteger(); });
    EXPECT_EQ(seen, (QList<int>{1, 2}));
    // The closed counter is not reset between the walks, so it goes from 1 to 2: a stopped walk
    // closes its window once, like a full one.
    EXPECT_EQ(progress->closed, 2);

    // A failing routine leaves the controls enabled and the window closed.
    progress->stopAt = -1;
    // The exception must reach the caller, but only after the window is closed and the controls of
    // the data set are enabled again.
    EXPECT_THROW(e.ForEachRecord([] { throw Exception(QStringLiteral("boom")); }), Exception);
    EXPECT_EQ(progress->closed, 3);
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST_F(AdoExportTest, MenuExportRunsHandlersAroundTheExport)
{
    TADOExportList list;
    QStringList calls;
    TExportItem *item = list.AddItem(QStringLiteral("X"));
    item->OnBeforeExport = [&](TObject *) { calls << QStringLiteral("before"); };
    item->OnAfterExport = [&](TObject *) { calls << QStringLiteral("after"); };
    // No data set: both handlers, nothing exported (an export attempt of
    // the SQL exporter without a connection string would raise).
    list.MenuExport(item);
    EXPECT_EQ(calls, (QStringList{"before", "after"}));

    // A failing export still runs the after handler, and the failure passes.
    auto ds = std::make_unique<TClientDataSet>();
    // With a data set assigned, MenuExport now really attempts the export.
    list.SetDataSet(ds.get());
    calls.clear();
    item->ExporterType = 99; // no row: the SQL exporter, with no connection
    EXPECT_ANY_THROW(list.MenuExport(item));
    // The after handler may undo what the before handler set up, so it has to run even though the
    // exception leaves MenuExport.
    EXPECT_EQ(calls, (QStringList{"before", "after"}));
}

TEST_F(AdoExportTest, SettingsEntryNeedsAnEditor)
{
    TADOExportList list;
    EXPECT_FALSE(list.SettingsEntryShown());
    int opened = 0, rebuilt = 0;
    // Adds 1 only if the hook is given this very list, so the count also checks the argument.
    SetExportSettingsHook([&](TADOExportList *l) { opened += l == &list; });
    list.RebuildMenus = [&](TADOExportList *) { ++rebuilt; };
    EXPECT_TRUE(list.SettingsEntryShown());
    list.ShowSettingsItem = false;
    // The entry needs both an installed editor hook and the list's own ShowSettingsItem switch.
    EXPECT_FALSE(list.SettingsEntryShown());
    // The switch only hides the entry: a direct call still opens the editor, and the menus are
    // rebuilt once so that they can show changed formats.
    list.ShowSettings();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rebuilt, 1);
    // This is the name used when no handler supplies one.
    EXPECT_EQ(list.GetTableName(), QStringLiteral("Table1"));
    // The handler receives the name by reference and overwrites it.
    list.OnGetTableName = [](QString &name) { name = QStringLiteral("People"); };
    EXPECT_EQ(list.GetTableName(), QStringLiteral("People"));
}

} // namespace test_adoexport_cpp
