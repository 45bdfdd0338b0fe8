// Column files of the grid property set (".grid" written and read, the
// column stream for other names), the reload's adjustments, and the cache
// options with the request's Order section.
#include "orv_lib/proto/grid/gridprops.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/prconfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_gridpropfiles_cpp {

// The least a column collection needs from its grid: fixed answers for fonts, colours and widths,
// and a data set that the fixture plugs in.
class FilesGrid : public TColumnGrid
{
public:
    QString GridName() const override { return QStringLiteral("Grid1"); }
    TGridFont GridFont() const override { return TGridFont(); }
    TGridFont GridTitleFont() const override { return TGridFont(); }
    TColor GridColor() const override { return clWindow; }
    TColor GridFixedColor() const override { return clBtnFace; }
    bool GridReadOnly() const override { return false; }
    int DefaultColWidth() const override { return 64; }
    bool ShowTitles() const override { return true; }
    TDataSet *GridDataSet() const override { return dataSet; }
    TDataSet *dataSet = nullptr;
};

// Keeps the lines sent to the program log and ignores errors and notices, so a test can check
// exactly what was logged.
class RecordingLog : public IAppEvent
{
public:
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &text) override { lines << text; }
    void Notify(const QString &) override {}
    QStringList lines;
};

// Each test gets an open data set without records, a stub grid and a temporary folder. Column
// files are written or laid down there, read back into a collection and compared as one line of
// text.
class GridPropFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration engine is set for the whole process and .grid files depend on it, so
        // it is installed for each test and removed in TearDown.
        InitXmlConfigEngine();
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        // At 200 characters this field's default column would be wider than the limit, which the
        // reload test needs.
        ds.FieldDefs().Add(QStringLiteral("WIDE"), ftString, 200);
        ds.FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
        ds.CreateDataSet();
        grid.dataSet = &ds;
    }
    void TearDown() override { SetConfigEngine(nullptr); }
    QString file(const QString &name) const { return dir.filePath(name); }
    // A file that cannot be opened gives an empty array, so a missing file shows up as a failed
    // comparison.
    static QByteArray bytes(const QString &f)
    {
        QFile in(f);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Puts the columns in order as name/id/extra type/width, separated by spaces: "ID/ID_2/1/11"
    // is a column on ID with the id ID_2, extra type 1 and width 11. One comparison then covers
    // order, count and values.
    static QString layout(const TPowerDBGridColumns &cols)
    {
        QStringList out;
        for (int i = 0; i < cols.Count(); ++i) {
            TColumn *c = cols.Items(i);
            out << c->FieldName() + QLatin1Char('/') + c->FieldID() + QLatin1Char('/') +
                       QString::number(int(c->ExtraType())) + QLatin1Char('/') + QString::number(c->Width());
        }
        return out.join(QLatin1Char(' '));
    }
    FilesGrid grid;
    TClientDataSet ds;
    QTemporaryDir dir;
};

TEST_F(GridPropFiles, GridFileWrittenCompactAndReadInOrder)
{
    TPowerDBGridColumns cols(&grid);
    TColumn *a = cols.Add();
    a->SetFieldName(QStringLiteral("NAME"));
    a->SetWidth(120);
    TColumn *b = cols.Add();
    b->SetFieldName(QStringLiteral("ID"));
    b->SetFieldID(QStringLiteral("ID_2"));
    b->SetExtraType(ceMarker);
    b->SetWidth(11);
    cols.Add(); // no field name: not written
    TColumn *d = cols.Add();
    d->SetFieldName(QStringLiteral("FLAG"));
    d->SetFieldID(QStringLiteral("FLAG"));
    d->SetWidth(30);
    // The Grids folder does not exist yet in the temporary directory, so writing has to create it.
    const QString f = file(QStringLiteral("Grids/List.grid"));
    WriteColumnsFile(&cols, f);
    // Values that can be worked out again are left out: an id equal to the field name, as for
    // FLAG, and an extra type of 0. The output has no XML header and no white space between
    // elements.
    EXPECT_EQ(bytes(f), QByteArray("<grid><Column><FieldName>NAME</FieldName><Width>120</Width></Column>"
                                   "<Column><FieldName>ID</FieldName><FieldID>ID_2</FieldID><ExtraType>1</ExtraType>"
                                   "<Width>11</Width></Column><Column><FieldName>FLAG</FieldName><Width>30</Width>"
                                   "</Column></grid>"));

    TPowerDBGridColumns back(&grid);
    ReadColumnsFile(&back, &ds, f);
    // Reading fills in what was left out: a missing id becomes the field name and a missing extra
    // type becomes 0.
    EXPECT_EQ(layout(back), QStringLiteral("NAME/NAME/0/120 ID/ID_2/1/11 FLAG/FLAG/0/30"));
    EXPECT_EQ(back.Items(1)->ExtraType(), ceMarker);
}

TEST_F(GridPropFiles, GridFileSkipsMissingFieldsAndReadsIndentedFiles)
{
    // The extension is in capitals on purpose: the choice of file format must not depend on its
    // case.
    const QString f = file(QStringLiteral("x.GRID"));
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // GONE is not a field of the data set, so its column is dropped. The width "abc" is not a
    // number and becomes 0. The name "id" finds the field ID, and the column takes the field's
    // spelling.
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<grid>\r\n"
              "  <Column>\r\n    <FieldName>GONE</FieldName>\r\n    <Width>50</Width>\r\n  </Column>\r\n"
              "  <Column>\r\n    <FieldName>NAME</FieldName>\r\n    <Width>abc</Width>\r\n  </Column>\r\n"
              "  <Column>\r\n    <FieldName>id</FieldName>\r\n    <ExtraType>2</ExtraType>\r\n"
              "    <Width>40</Width>\r\n  </Column>\r\n</grid>\r\n");
    // Closing flushes the buffered text to disk before the file is read through another handle.
    out.close();
    TPowerDBGridColumns cols(&grid);
    ReadColumnsFile(&cols, &ds, f);
    EXPECT_EQ(layout(cols), QStringLiteral("NAME/NAME/0/0 ID/ID/2/40"));
}

TEST_F(GridPropFiles, RepeatedColumnsAreFoundByFieldAndId)
{
    // A second entry of a field (any case) with its own id is the same
    // column, moved to where it comes now; another id is another column.
    const QString f = file(QStringLiteral("rep.grid"));
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The fourth entry matches the first, because the id Name equals the field name apart from
    // case: NAME moves behind NAME_2 and its width goes from 10 to 40. The last entry finds NAME_2
    // in the same way, moves it behind FLAG and sets 60.
    out.write("<grid><Column><FieldName>NAME</FieldName><Width>10</Width></Column>"
              "<Column><FieldName>ID</FieldName><Width>20</Width></Column>"
              "<Column><FieldName>name</FieldName><FieldID>NAME_2</FieldID><Width>30</Width></Column>"
              "<Column><FieldName>name</FieldName><FieldID>Name</FieldID><Width>40</Width></Column>"
              "<Column><FieldName>FLAG</FieldName><Width>50</Width></Column>"
              "<Column><FieldName>NAME</FieldName><FieldID>name_2</FieldID><Width>60</Width></Column></grid>");
    out.close();
    TPowerDBGridColumns cols(&grid);
    ReadColumnsFile(&cols, &ds, f);
    // The moved column keeps the spelling its id had first, NAME_2, although the later entry wrote
    // it in lower case.
    EXPECT_EQ(layout(cols), QStringLiteral("ID/ID/0/20 NAME/NAME/0/40 FLAG/FLAG/0/50 NAME/NAME_2/0/60"));
}

TEST_F(GridPropFiles, OtherNamesUseTheColumnStream)
{
    TPowerDBGridColumns cols(&grid);
    cols.Add()->SetFieldName(QStringLiteral("NAME"));
    const QString f = file(QStringLiteral("List.dat"));
    WriteColumnsFile(&cols, f);
    // TPF0 is the signature that opens a Delphi binary component stream, so this file was not
    // written as XML.
    EXPECT_TRUE(bytes(f).startsWith("TPF0"));
    TPowerDBGridColumns back(&grid);
    ReadColumnsFile(&back, &ds, f);
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0)->FieldName(), QStringLiteral("NAME"));
}

TEST_F(GridPropFiles, ReloadAdjustsColumns)
{
    // WIDE's default width is over 200; ID was an image column; FLAG is a
    // Boolean field; NAME was a check box.
    const QString f = file(QStringLiteral("r.grid"));
    {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The image type 3 on ID and the check box 2 on the text field NAME are both reset to 0.
        // FLAG names no type and gets 2 because its field is Boolean. Widths from the file stay as
        // they are.
        out.write("<grid><Column><FieldName>ID</FieldName><ExtraType>3</ExtraType><Width>20</Width></Column>"
                  "<Column><FieldName>NAME</FieldName><ExtraType>2</ExtraType><Width>60</Width></Column>"
                  "<Column><FieldName>FLAG</FieldName><Width>20</Width></Column></grid>");
    }
    TPowerDBGridColumns cols(&grid);
    int after = 0;
    // The callback passed as the last argument runs once per reload. The other calls in this test
    // leave it out.
    ReloadGridColumnsCore(&cols, &ds, f, [&] { ++after; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(layout(cols), QStringLiteral("ID/ID/0/20 NAME/NAME/0/60 FLAG/FLAG/2/20"));

    // Missing file: default columns from the fields, wide ones at 200.
    ReloadGridColumnsCore(&cols, &ds, file(QStringLiteral("none.grid")));
    // One column per field of the data set. The three columns of the previous load are replaced,
    // not added to.
    ASSERT_EQ(cols.Count(), 4);
    EXPECT_EQ(cols.Items(2)->FieldName(), QStringLiteral("WIDE"));
    EXPECT_EQ(cols.Items(2)->Width(), MaxDefaultColumnWidth);
    EXPECT_EQ(cols.Items(3)->ExtraType(), ceCheckBox);

    // Damaged: default columns as well.
    const QString bad = file(QStringLiteral("bad.grid"));
    {
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The elements are never closed, so the file exists but cannot be parsed.
        out.write("<grid><Column><FieldName>ID</FieldName>");
    }
    auto sink = std::make_shared<RecordingLog>();
    const IAppEventPtr old = TOrvAppComponentFactory::Instance().GetAppEvent();
    // The event sink belongs to a process-wide factory, so the recording one is in place only for
    // the single reload below.
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    ReloadGridColumnsCore(&cols, &ds, bad);
    // Restored before the checks, so that a failing ASSERT cannot leave the recording sink
    // installed for later tests.
    TOrvAppComponentFactory::Instance().SetAppEvent(old);
    EXPECT_EQ(cols.Count(), 4);
    // One line in the program log naming the file.
    const QStringList &logged = sink->lines;
    // Stops the test when the count is wrong, because the next line reads the first entry.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(bad)) << logged[0].toStdString();

    // A marker column first loses its title.
    {
        // The block ends the QFile's life, which closes the file, before the reload reads it.
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("<grid><Column><FieldName>ID</FieldName><FieldID>_PDBG_marker_</FieldID><ExtraType>1</ExtraType>"
                  "<Width>11</Width></Column><Column><FieldName>NAME</FieldName><Width>60</Width></Column></grid>");
    }
    ReloadGridColumnsCore(&cols, &ds, f);
    // The marker column and NAME are both kept, so only the caption of the first one is affected.
    ASSERT_EQ(cols.Count(), 2);
    EXPECT_EQ(cols.Items(0)->Title()->Caption(), QString());

    // A field whose origin is "HIDDEN" (any case) loses its column, whether
    // the file names it or the columns are the defaults.
    ds.FieldByName(QStringLiteral("NAME"))->SetOrigin(QStringLiteral("hidden"));
    // The file still lists the marker column and NAME. With NAME hidden only the marker, which is
    // bound to ID, is left.
    ReloadGridColumnsCore(&cols, &ds, f);
    ASSERT_EQ(cols.Count(), 1);
    EXPECT_EQ(cols.Items(0)->FieldName(), QStringLiteral("ID"));
    ReloadGridColumnsCore(&cols, &ds, file(QStringLiteral("none.grid")));
    // Four fields less the hidden one make three default columns.
    EXPECT_EQ(cols.Count(), 3);
    EXPECT_EQ(cols.FindColumnByFieldID(QStringLiteral("NAME")), nullptr);
    ds.FieldByName(QStringLiteral("NAME"))->SetOrigin(QString());
}

TEST_F(GridPropFiles, WithoutEngineNothingIsWrittenOrRead)
{
    // Takes away the engine that SetUp installed. Writing must then do nothing quietly: no
    // exception and no file.
    SetConfigEngine(nullptr);
    TPowerDBGridColumns cols(&grid);
    cols.Add()->SetFieldName(QStringLiteral("NAME"));
    const QString f = file(QStringLiteral("n.grid"));
    WriteColumnsFile(&cols, f);
    EXPECT_FALSE(QFile::exists(f));
}

// Points the form folders at a temporary directory, writes an ini file for a grid set named L, and
// loads it into a cache joined to a request with two selected columns.
class CacheProps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ini files are cached across the process, so entries left from other tests are dropped
        // before the paths change.
        FreeIniFileCash();
        const QString root = dir.path() + QLatin1Char('/');
        KrnEnv().UserFormsPath = root + QStringLiteral("user/");
        KrnEnv().SharedFormsPath = root + QStringLiteral("prog/");
        KrnEnv().DatabaseFormsPath = root + QStringLiteral("work/");
        // The set name gives both the file, Grids/L.ini, and the section inside it, so put has to
        // write to section L for the loader to find the keys.
        userSet = root + QStringLiteral("user/Grids/L.ini");
        QDir().mkpath(root + QStringLiteral("user/Grids"));
        request.Select().Add()->SetText(QStringLiteral("A"));
        TSelectItem *b = request.Select().Add();
        // Text and alias differ here, which lets the test see whether a sort field is looked up by
        // its alias and written to the order as the full expression.
        b->SetText(QStringLiteral("x.B2"));
        b->SetAlias(QStringLiteral("B"));
        cache.SetRequest(&request);
    }
    void TearDown() override
    {
        // Parts the cache from the request while both still exist. The environment paths are reset
        // as well, since the temporary folder goes away with the fixture.
        cache.SetRequest(nullptr);
        FreeIniFileCash();
        ResetEnvironment();
    }
    void put(const QList<QPair<QString, QString>> &keys)
    {
        {
            // The ini object's life ends with this block, and only then is the cache of ini files
            // dropped, so the next load sees the new values and not an older copy.
            TIniFileFake ini(userSet);
            for (const auto &k : keys)
                ini.WriteString(QStringLiteral("L"), k.first, k.second);
        }
        FreeIniFileCash();
    }
    QTemporaryDir dir;
    QString userSet;
    TDBRequest request;
    TDBCache cache;
};

TEST_F(CacheProps, OptionsPacketsSortModeAndOrder)
{
    put({{QStringLiteral("NoRecordCount"), QStringLiteral("0")},
         {QStringLiteral("LocalFilter"), QStringLiteral("1")},
         {QStringLiteral("PacketRecords"), QStringLiteral("200")},
         {QStringLiteral("EmptyOnVoidFilter"), QStringLiteral("1")},
         {QStringLiteral("SortMode"), QStringLiteral("1")},
         {QStringLiteral("DescendingSort"), QStringLiteral("1")},
         {QStringLiteral("SortOrderFields"), QStringLiteral("B;A")}});
    LoadCachePropsFrom(&cache, QStringLiteral("L"), false);
    EXPECT_FALSE(cache.HasOption(coNoCount));
    EXPECT_TRUE(cache.HasOption(coLocalFilter));
    // No key in the file names these two options, so the loader turns them on by itself.
    EXPECT_TRUE(cache.HasOption(coAutoFormats) && cache.HasOption(coAutoDisplay));
    // A packet size given in the file makes the cache use its own 200 instead of the parent's
    // setting.
    EXPECT_FALSE(cache.ParentPacketRecords);
    EXPECT_EQ(cache.PacketRecords, 200);
    EXPECT_TRUE(request.EmptyOnVoidFilter);
    EXPECT_EQ(cache.SortMode(), 1);
    EXPECT_TRUE(cache.Descending());
    ASSERT_EQ(request.Order().Count(), 2);
    // The sort list "B;A" puts B first, and its alias resolves to the selected expression x.B2.
    // The order therefore follows the list and not the sequence of the Select section.
    EXPECT_EQ(request.Order().GetItem(0)->GetText(), QStringLiteral("x.B2"));
    EXPECT_TRUE(request.Order().GetItem(0)->Desc);
    // The index may still be waiting to be applied or may already be set. The check takes the
    // pending one if there is one, so it holds in both states.
    EXPECT_EQ(cache.PendingIndexFieldNames().isEmpty() ? cache.IndexFieldNames() : cache.PendingIndexFieldNames(),
              QStringLiteral("B;A"));

    // Distinct forces no count; client sort leaves the Order section empty;
    // an unknown sort field leaves it alone.
    request.Distinct = true;
    put({{QStringLiteral("SortMode"), QStringLiteral("2")}});
    LoadCachePropsFrom(&cache, QStringLiteral("L"), false);
    EXPECT_TRUE(cache.HasOption(coNoCount));
    // The previous load left two items here, so switching to sort mode 2 has to clear them and not
    // merely add none.
    EXPECT_EQ(request.Order().Count(), 0);
    put({{QStringLiteral("SortMode"), QStringLiteral("1")}, {QStringLiteral("SortOrderFields"), QStringLiteral("Z")}});
    // This item shows whether the section is touched. Z matches neither selected column, so the
    // loader must neither clear the section nor add to it, and the count stays at one.
    request.Order().Add()->SetText(QStringLiteral("keep"));
    LoadCachePropsFrom(&cache, QStringLiteral("L"), false);
    EXPECT_EQ(request.Order().Count(), 1);
}

} // namespace test_gridpropfiles_cpp
