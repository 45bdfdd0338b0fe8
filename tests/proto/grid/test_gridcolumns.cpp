// The grid's column model: assigned values against defaults, what a column
// file holds, rebuilding from the fields and reading column files.
#include "orv_lib/proto/grid/gridcolumns.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_gridcolumns_cpp {

// Stands in for a grid without any widget. The column model asks its defaults here, and the
// answers come straight from public fields, so a test changes a default by assigning a field.
// Calls in the other direction are recorded: the marker column, the column file name, the number
// of layout changes and of ready calls. The pointers to data set, cache and marker are only held,
// and nothing here deletes them.
class TestGrid : public TColumnGrid
{
public:
    QString GridName() const override { return QStringLiteral("Grid1"); }
    TGridFont GridFont() const override { return font; }
    TGridFont GridTitleFont() const override { return titleFont; }
    TColor GridColor() const override { return color; }
    TColor GridFixedColor() const override { return fixedColor; }
    bool GridReadOnly() const override { return readOnly; }
    // Equal to the width a column reports with no grid at all, so a result of 64 alone does not
    // show that the grid was asked.
    int DefaultColWidth() const override { return 64; }
    bool ShowTitles() const override { return titles; }
    TDataSet *GridDataSet() const override { return dataSet; }
    bool InLayoutUpdate() const override { return inLayout; }
    void LayoutChanged() override { ++layouts; }
    void SetMarkerColumn(TColumn *c) override { marker = c; }
    TColumn *MarkerColumn() const override { return marker; }
    void SetColumnFileName(const QString &f) override { fileName = f; }
    TDBCache *GridLookupCache() const override { return lookupCache; }
    // props is a reference to the pointer, so a hook can put in another description or null. With
    // no hook set, the description passed in stays as it is.
    void GridFieldProps(TColumn *c, TFieldProps *&props) override
    {
        // Calling an empty std::function throws, and most tests set no hook.
        if (propsHook)
            propsHook(c, props);
    }
    void GridColumnsReady() override { ++columnsReady; }

    TGridFont font, titleFont;
    TColor color = clWindow, fixedColor = clBtnFace;
    bool readOnly = false, titles = true, inLayout = false;
    TDataSet *dataSet = nullptr;
    TColumn *marker = nullptr;
    int layouts = 0;
    TDBCache *lookupCache = nullptr;
    std::function<void(TColumn *, TFieldProps *&)> propsHook;
    int columnsReady = 0;
    QString fileName;
};

// Gives each test a fresh grid and a data set with three fields. The tests keep their column
// collections as locals, which are destroyed before these members, so the grid pointer held by a
// collection stays valid.
class GridColumns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.font.Font = QFont(QStringLiteral("Sans"));
        // Set in pixels because pixelSize() gives -1 for a font sized in points.
        // ColumnFileWrittenAndReadBack expects this 13 again after loading.
        grid.font.Font.setPixelSize(13);
        grid.titleFont = grid.font;
        // The order ID, NAME, CITY gives the indexes 0, 1 and 2 that the tests use after
        // RebuildColumns.
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.FieldDefs().Add(QStringLiteral("CITY"), ftString, 10);
        // Must follow the field definitions, since the fields are created from them.
        ds.CreateDataSet();
        grid.dataSet = &ds;
    }
    // The stored property names of every column.
    static QStringList streamed(const TPowerDBGridColumns &cols)
    {
        // The bytes are parsed as a plain property tree, not loaded into columns, so the result
        // shows what is really stored and not what loading would fill in.
        QByteArray bytes;
        cols.SaveToStream(bytes);
        const TStreamComponent tree = ReadComponentStream(bytes, QStringLiteral("t"));
        QStringList out;
        // The stream must hold a Columns property, as the result of Find is used directly.
        for (const TStreamCollectionItem &it : tree.Find(QStringLiteral("Columns"))->Value.Items) {
            QStringList names;
            for (const TStreamProperty &p : it.Properties)
                names << p.Name;
            // One string per column with the names in stored order, so comparing it checks the
            // order too.
            out << names.join(QLatin1Char(','));
        }
        return out;
    }
    TestGrid grid;
    TClientDataSet ds;
};

TEST(GridColumnsAlone, ColumnWithoutGridReportsFixedDefaults)
{
    TColumn c;
    EXPECT_EQ(c.Width(), 64);
    EXPECT_EQ(c.Color(), clWindow);
    EXPECT_EQ(c.Alignment(), taLeftJustify);
    EXPECT_EQ(c.Title()->Color(), clBtnFace);
    // Reading the defaults above must not have marked them as assigned.
    EXPECT_EQ(c.AssignedValues(), 0);
}

// Each property follows its default (the grid or the field) until it is
// set on the column; a later change of the default then no longer shows.
TEST_F(GridColumns, DefaultsFollowUntilAssigned)
{
    // followsDefault is asked of two columns: one left on its defaults, where it must be true, and
    // one changed by assign, where it must be false.
    struct Case
    {
        const char *name;
        std::function<void()> changeDefault;
        std::function<void(TColumn *)> assign;
        std::function<bool(TColumn *)> followsDefault; // after changeDefault
    };
    // The lambdas go through grid.dataSet when they run, so they reach the data set of the current
    // pass and not ds. In the width case, 40 characters must come out above 100 pixels, while the
    // assigned width of 7 stays below.
    const Case cases[] = {
        {"font", [&] { grid.font.Font.setBold(true); },
         [](TColumn *c) { TGridFont f = c->Font(); f.Font.setItalic(true); c->SetFont(f); },
         [&](TColumn *c) { return c->Font() == grid.font; }},
        {"colour", [&] { grid.color = clYellow; }, [](TColumn *c) { c->SetColor(clRed); },
         [&](TColumn *c) { return c->Color() == grid.color; }},
        {"alignment", [&] { grid.dataSet->FieldByName(QStringLiteral("NAME"))->SetAlignment(taCenter); },
         [](TColumn *c) { c->SetAlignment(taRightJustify); },
         [](TColumn *c) { return c->Alignment() == taCenter; }},
        {"caption", [&] { grid.dataSet->FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Who")); },
         [](TColumn *c) { c->Title()->SetCaption(QStringLiteral("Mine")); },
         [](TColumn *c) { return c->Title()->Caption() == QLatin1String("Who"); }},
        {"title colour", [&] { grid.fixedColor = clSilver; }, [](TColumn *c) { c->Title()->SetColor(clAqua); },
         [&](TColumn *c) { return c->Title()->Color() == clSilver; }},
        {"width", [&] { grid.dataSet->FieldByName(QStringLiteral("NAME"))->SetDisplayWidth(40); },
         [](TColumn *c) { c->SetWidth(7); }, [](TColumn *c) { return c->Width() > 100; }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The grid is shared by all passes, so the defaults changed by earlier cases are put back;
        // the font case, for one, leaves bold switched on. Field settings need no reset because
        // each pass creates its own data set.
        grid.font.Font.setBold(false);
        grid.color = clWindow;
        grid.fixedColor = clBtnFace;
        // Declared before cols, so the columns are destroyed while their fields still exist.
        TClientDataSet local;
        local.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        local.CreateDataSet();
        grid.dataSet = &local;
        TPowerDBGridColumns cols(&grid);
        TColumn *following = cols.Add();
        following->SetFieldName(QStringLiteral("NAME"));
        TColumn *own = cols.Add();
        own->SetFieldName(QStringLiteral("NAME"));
        // Assigned before the default changes, so the test shows that a later change no longer
        // reaches this column.
        k.assign(own);
        k.changeDefault();
        EXPECT_TRUE(k.followsDefault(following));
        EXPECT_FALSE(k.followsDefault(own));
    }
}

TEST_F(GridColumns, OnlyAssignedValuesThatDifferAreStreamed)
{
    TPowerDBGridColumns cols(&grid);
    TColumn *plain = cols.Add();
    plain->SetFieldName(QStringLiteral("ID"));
    TColumn *sameAsDefault = cols.Add();
    sameAsDefault->SetFieldName(QStringLiteral("NAME"));
    // This colour, the alignment and the caption below all equal the current defaults. Setting
    // them must leave nothing in the stream but FieldName.
    sameAsDefault->SetColor(grid.color);
    sameAsDefault->SetAlignment(taLeftJustify);
    sameAsDefault->Title()->SetCaption(QStringLiteral("NAME"));
    TColumn *own = cols.Add();
    own->SetFieldName(QStringLiteral("CITY"));
    own->SetColor(clRed);
    own->SetWidth(150);
    own->Title()->SetCaption(QStringLiteral("Town"));
    own->SetExtraType(ceCheckBox);
    // Differs from the field name CITY and is stored; the two columns above set no FieldID and
    // store none.
    own->SetFieldID(QStringLiteral("C1"));
    own->SetDropDownRows(9);
    own->PickListEx = true;
    // The order counts: it is not the order of the calls above, and ExtraType, FieldID and
    // PickListEx come after Width.
    EXPECT_EQ(streamed(cols), (QStringList{
                                  QStringLiteral("FieldName"),
                                  QStringLiteral("FieldName"),
                                  QStringLiteral("Color,DropDownRows,FieldName,Title.Caption,Width,ExtraType,FieldID,"
                                                 "PickListEx"),
                              }));
    // An assigned font is written whatever it is.
    plain->SetFont(plain->Font());
    // Unlike the colour above, a font equal to the default is stored once assigned, split into
    // five properties.
    EXPECT_EQ(streamed(cols).first(),
              QStringLiteral("FieldName,Font.Charset,Font.Color,Font.Height,Font.Name,Font.Style"));
}

TEST_F(GridColumns, ResizableFalseKeepsWidthAndMarkerRegisters)
{
    TPowerDBGridColumns cols(&grid);
    TColumn *c = cols.Add();
    c->SetFieldName(QStringLiteral("NAME"));
    const int w = c->Width();
    c->SetResizable(false);
    // The call is ignored without an exception. Adding 50 makes sure the refused width differs
    // from the current one.
    c->SetWidth(w + 50);
    EXPECT_EQ(c->Width(), w);
    // The column reports itself through SetMarkerColumn, and going back to ceNormal must clear the
    // grid's pointer again.
    c->SetExtraType(ceMarker);
    EXPECT_EQ(grid.marker, c);
    c->SetExtraType(ceNormal);
    EXPECT_EQ(grid.marker, nullptr);
}

TEST_F(GridColumns, MissingFieldRaisesOutsideLoading)
{
    TPowerDBGridColumns cols(&grid);
    TColumn *c = cols.Add();
    // A try block and not EXPECT_THROW, because the text is compared too. FAIL leaves the test at
    // once if nothing is raised.
    try {
        c->SetFieldName(QStringLiteral("NOPE"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PDBGrid Grid1: field NOPE not found."));
    }
    // While Loading is set, the name is kept although the data set still has no such field.
    cols.Loading = true;
    c->SetFieldName(QStringLiteral("NOPE"));
    EXPECT_EQ(c->FieldName(), QStringLiteral("NOPE"));
}

TEST_F(GridColumns, RebuildKeepsWidthAndOrderByFieldID)
{
    TPowerDBGridColumns cols(&grid);
    cols.RebuildColumns();
    ASSERT_EQ(cols.Count(), 3);
    const int defaultCity = cols[2]->Width();
    // The user moves CITY first and widens it; NAME becomes invisible.
    cols[2]->SetWidth(150);
    // The order is now CITY, ID, NAME. Hiding NAME must then drop its column without disturbing
    // the other two.
    cols.Move(2, 0);
    ds.FieldByName(QStringLiteral("NAME"))->SetVisible(false);
    cols.RebuildColumns();
    // ASSERT, so that a wrong count ends the test before the columns are indexed.
    ASSERT_EQ(cols.Count(), 2);
    EXPECT_EQ(cols[0]->FieldName(), QStringLiteral("CITY"));
    EXPECT_EQ(cols[0]->Width(), 150);
    EXPECT_EQ(cols[1]->FieldName(), QStringLiteral("ID"));
    // NAME visible again: a column at its field position with the default width.
    ds.FieldByName(QStringLiteral("NAME"))->SetVisible(true);
    cols.RebuildColumns();
    ASSERT_EQ(cols.Count(), 3);
    EXPECT_EQ(cols[0]->FieldName(), QStringLiteral("CITY"));
    EXPECT_EQ(cols[1]->FieldName(), QStringLiteral("ID"));
    // NAME is field 1 but stands at index 2: CITY keeps the front place the user gave it, and NAME
    // comes after ID as in the data set.
    EXPECT_EQ(cols[2]->FieldName(), QStringLiteral("NAME"));
    EXPECT_FALSE(cols[2]->IsAssigned(cvWidth));
    EXPECT_NE(defaultCity, 0);
    // Without a data set the collection is emptied.
    grid.dataSet = nullptr;
    // The columns built earlier must not outlive the loss of the data set.
    cols.RebuildColumns();
    EXPECT_EQ(cols.Count(), 0);
}

// Setting the default width keeps the column on its default, whichever of
// the field's text width and the title's width decides it; any other width
// is kept as set.
TEST_F(GridColumns, DefaultWidthFromTextOrTitle)
{
    TPowerDBGridColumns cols(&grid);
    TColumn *c = cols.Add();
    c->SetFieldName(QStringLiteral("CITY"));
    TField *f = ds.FieldByName(QStringLiteral("CITY"));
    const struct {
        const char *title;
        bool titles;
    } cases[] = {
        {"C", true},                                                // text width decides
        {"A title far wider than ten characters of text", true},    // the title decides
        {"A title far wider than ten characters of text", false},   // no titles shown
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.title);
        grid.titles = k.titles;
        f->SetDisplayLabel(QString::fromLatin1(k.title));
        // Clears the width set in the previous pass, so that each title starts from an unassigned
        // column.
        c->RestoreDefaults();
        // Asked of the column and not written as a number, since text widths depend on the fonts
        // of the machine.
        const int def = c->DefaultWidth();
        // Keeps the four probes apart: with a default of 5 they are 4, 5, 6 and 1, while a default
        // of 2 would make the first and last equal.
        ASSERT_GT(def, 4);
        for (int w : {def - 1, def, def + 1, 1}) {
            c->RestoreDefaults();
            c->SetWidth(w);
            EXPECT_EQ(c->IsAssigned(cvWidth), w != def) << w;
            EXPECT_EQ(c->Width(), w);
            EXPECT_EQ(c->IsDefaultWidth(w), w == def);
        }
    }
    // The title's width counts only when it is wider than the text.
    grid.titles = true;
    f->SetDisplayLabel(QStringLiteral("C"));
    const int narrowTitle = c->DefaultWidth();
    f->SetDisplayLabel(QStringLiteral("A title far wider than ten characters of text"));
    EXPECT_GT(c->DefaultWidth(), narrowTitle);
}

TEST_F(GridColumns, PassthroughColumnsWriteIntoTheField)
{
    // The factory makes the collection create pass-through columns, also when RebuildColumns adds
    // them.
    TPowerDBGridColumns cols(&grid, [](TPowerDBGridColumns *o) { return new TPassthroughColumn(o); });
    cols.RebuildColumns();
    EXPECT_EQ(cols.State(), csDefault);
    TColumn *name = cols[1];
    TField *f = ds.FieldByName(QStringLiteral("NAME"));
    name->SetAlignment(taCenter);
    name->Title()->SetCaption(QStringLiteral("Who"));
    // Pixels are turned into a display width in characters. The check below is only a lower bound
    // of 20, the size of NAME, because the exact figure depends on the font.
    name->SetWidth(300);
    EXPECT_EQ(f->Alignment(), taCenter);
    EXPECT_EQ(f->DisplayLabel(), QStringLiteral("Who"));
    EXPECT_GT(f->DisplayWidth(), 20);
    // The value went to the field, so the column itself must hold no assigned copy.
    EXPECT_FALSE(name->IsAssigned(cvAlignment));
    EXPECT_FALSE(name->IsAssigned(cvTitleCaption));
    // Inside the grid's layout update a pass-through column keeps no width.
    grid.inLayout = true;
    cols[0]->SetWidth(200);
    EXPECT_FALSE(cols[0]->IsAssigned(cvWidth));
    // inLayout is still true, yet the column reports the width just set.
    name->SetWidth(10);
    EXPECT_EQ(name->Width(), 10);
    // Same grid but ordinary columns: the kind of column makes the state csCustomized here and
    // csDefault above.
    TPowerDBGridColumns custom(&grid);
    custom.Add();
    EXPECT_EQ(custom.State(), csCustomized);
}

TEST_F(GridColumns, ColumnFileWrittenAndReadBack)
{
    // Removes the directory and the file in it when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("col12.dat"));
    TPowerDBGridColumns cols(&grid);
    cols.RebuildColumns();
    // The three columns carry different kinds of value: a width, a caption with a font, and a pick
    // list with the search mark.
    cols[0]->SetWidth(99);
    cols[1]->Title()->SetCaption(QStringLiteral("Name of"));
    TGridFont f = cols[1]->Font();
    f.Font.setBold(true);
    f.Color = clMaroon;
    cols[1]->SetFont(f);
    cols[2]->SetPickList({QStringLiteral("a"), QStringLiteral("b")});
    cols[2]->SearchActive = true;
    cols.SaveToFile(file);

    TPowerDBGridColumns back(&grid);
    back.LoadFromFile(file);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(grid.fileName, file);
    EXPECT_EQ(back[0]->Width(), 99);
    EXPECT_EQ(back[1]->Title()->Caption(), QStringLiteral("Name of"));
    EXPECT_TRUE(back[1]->Font().Font.bold());
    EXPECT_EQ(back[1]->Font().Color, clMaroon);
    EXPECT_EQ(back[1]->Font().Font.pixelSize(), 13);
    EXPECT_EQ(back[2]->PickList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Compares pointers: the search mark must land on the new collection's own third column.
    EXPECT_EQ(back.SearchColumn(), back[2]);
    QByteArray a, b;
    // Saving both again and comparing bytes also catches stored values that the checks above do
    // not name.
    cols.SaveToStream(a);
    back.SaveToStream(b);
    EXPECT_EQ(a, b);
}

// A column file laid out byte by byte as the Windows clients wrote it.
TEST_F(GridColumns, HandBuiltColumnFileIsRead)
{
    // A short string: one length byte, then the text, so "Who" becomes 3, W, h, o. An empty string
    // is a single zero byte, which also ends a property list or a set.
    auto ss = [](const char *s) { return QByteArray(1, char(qstrlen(s))) + s; };
    QByteArray b("TPF0");
    // The class name, followed by an empty component name.
    b += ss("TColumnsWrapper") + ss("");
    b += ss("Columns") + char(vaCollection);
    // Opens one collection item; its properties run up to the empty name.
    b += char(vaList);
    b += ss("Alignment") + char(vaIdent) + ss("taCenter");
    b += ss("Color") + char(vaIdent) + ss("clInfoBk");
    b += ss("FieldName") + char(vaString) + ss("NAME");
    b += ss("Font.Charset") + char(vaIdent) + ss("RUSSIAN_CHARSET");
    b += ss("Font.Color") + char(vaIdent) + ss("clWindowText");
    // A negative height gives the character height in pixels, so -11 is read as a pixel size of
    // 11.
    b += ss("Font.Height") + char(vaInt8) + char(-11);
    b += ss("Font.Name") + char(vaString) + ss("Tahoma");
    b += ss("Font.Style") + char(vaSet) + ss("fsBold") + ss("");
    b += ss("Title.Caption") + char(vaString) + ss("Who");
    // Low byte first: 00 80 00 00 is 0x8000. The length 4 must be given because the literal begins
    // with a zero byte, where a plain C string would end.
    b += ss("Title.Color") + char(vaInt32) + QByteArray("\x00\x80\x00\x00", 4);
    // Low byte first: 2c 01 is 0x012c, which is 300.
    b += ss("Width") + char(vaInt16) + QByteArray("\x2c\x01", 2);
    b += ss("ExtraType") + char(vaIdent) + ss("ceMarker");
    b += ss("FieldID") + char(vaString) + ss("N1");
    b += ss("");
    b += char(vaList) + ss("FieldName") + char(vaString) + ss("ID") + ss("");
    // Ends the collection; what follows belongs to the wrapper again.
    b += char(vaNull);
    // The index of the search column: 0 makes the first column active and leaves the second
    // inactive.
    b += ss("Current") + char(vaInt8) + char(0);
    // The first zero byte ends the wrapper's properties, the second its empty list of children.
    b += ss("") + char(0);

    TPowerDBGridColumns cols(&grid);
    // The bytes come from b alone; the name only tells where they are from.
    cols.LoadFromStream(b, QStringLiteral("col7.dat"));
    ASSERT_EQ(cols.Count(), 2);
    TColumn *c = cols[0];
    EXPECT_EQ(c->Alignment(), taCenter);
    EXPECT_EQ(c->Color(), clInfoBk);
    EXPECT_EQ(c->Font().Charset, 204);
    EXPECT_EQ(c->Font().Font.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(c->Font().Font.pixelSize(), 11);
    EXPECT_TRUE(c->Font().Font.bold());
    EXPECT_EQ(c->Title()->Caption(), QStringLiteral("Who"));
    EXPECT_EQ(c->Title()->Color(), TColor(0x8000));
    EXPECT_EQ(c->Width(), 300);
    EXPECT_EQ(c->ExtraType(), ceMarker);
    EXPECT_EQ(grid.marker, c);
    EXPECT_EQ(c->FieldID(), QStringLiteral("N1"));
    EXPECT_TRUE(c->SearchActive);
    // The second item stores no FieldID, so the field name takes its place.
    EXPECT_EQ(cols[1]->FieldID(), QStringLiteral("ID"));
    EXPECT_FALSE(cols[1]->SearchActive);
}

TEST_F(GridColumns, DamagedFileRaisesAndKeepsColumns)
{
    TPowerDBGridColumns cols(&grid);
    cols.RebuildColumns();
    QByteArray good;
    cols.SaveToStream(good);
    // The entries are evaluated in order, and replace changes good itself, so it has to come last
    // or the half stream would be altered too. FieldNamX has the same length as FieldName, so the
    // length bytes still fit and only the property name is unknown.
    const QByteArray cases[] = {
        good.left(good.size() / 2),
        QByteArray("garbage"),
        good.replace("FieldName", "FieldNamX"),
    };
    for (const QByteArray &bad : cases) {
        try {
            cols.LoadFromStream(bad, QStringLiteral("col3.dat"));
            // Does not stop the test, so the remaining streams are still tried. The bytes are
            // shown as hex because they are binary.
            ADD_FAILURE() << bad.toHex().constData();
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("col3.dat"))) << e.Message().toStdString();
        }
        // A failed load must leave the three columns built above, neither emptied nor half
        // replaced.
        ASSERT_EQ(cols.Count(), 3);
        EXPECT_EQ(cols[1]->FieldName(), QStringLiteral("NAME"));
    }
}

// A field description with lookup keys and their texts.
std::unique_ptr<TFieldProps> lookupProps(const QString &keys, const QString &values)
{
    auto props = std::make_unique<TFieldProps>(nullptr);
    // Lives until the function returns, so both additions to Custom happen inside the scope.
    TCustomPropEditScope edit;
    // Keys and texts are comma-separated and paired by position: "1,2" with "Lund,Malmo" becomes
    // 1=Lund and 2=Malmo.
    props->Custom->Add(QStringLiteral("LookupKeys=") + keys);
    props->Custom->Add(QStringLiteral("LookupValues=") + values);
    return props;
}

TEST_F(GridColumns, LookupPickListsComeFromTheCachesFieldDescriptions)
{
    TDBCache cache;
    const auto city = lookupProps(QStringLiteral("1,2"), QStringLiteral("Lund,Malmo"));
    const auto name = lookupProps(QStringLiteral("A"), QStringLiteral("Anna"));
    const auto plain = std::make_unique<TFieldProps>(nullptr);
    cache.BindFieldProps(QStringLiteral("CITY"), city.get());
    cache.BindFieldProps(QStringLiteral("ID"), plain.get());
    TPowerDBGridColumns cols(&grid);

    // Without a cache nothing is set up and the ready hook is not called.
    cols.RebuildColumns();
    EXPECT_FALSE(cols[2]->PickListEx);
    EXPECT_EQ(grid.columnsReady, 0);

    grid.lookupCache = &cache;
    // The description bound to ID has no lookup keys, so the setup must leave this alignment
    // alone.
    cols[0]->SetAlignment(taRightJustify);
    // Called by hand because the columns were built before the cache was set; fresh below gets the
    // same setup through RebuildColumns.
    cols.SetupLookupColumns();
    EXPECT_TRUE(cols[2]->PickListEx);
    EXPECT_EQ(cols[2]->PickList(), (QStringList{QStringLiteral("1=Lund"), QStringLiteral("2=Malmo")}));
    EXPECT_EQ(cols[2]->Alignment(), taLeftJustify);
    // A description without lookup keys, and no description at all.
    EXPECT_FALSE(cols[0]->PickListEx);
    EXPECT_EQ(cols[0]->Alignment(), taRightJustify);
    EXPECT_FALSE(cols[1]->PickListEx);
    // One call for the whole setup, not one for each of the three columns.
    EXPECT_EQ(grid.columnsReady, 1);

    // The grid's hook replaces what was found: NAME gets a description,
    // CITY loses its own.
    grid.propsHook = [&](TColumn *c, TFieldProps *&props) {
        // NAME has nothing bound in the cache, so its pick list can only come from here. ID is
        // passed through unchanged.
        if (c->FieldName() == QLatin1String("NAME"))
            props = name.get();
        else if (c->FieldName() == QLatin1String("CITY"))
            props = nullptr;
    };
    TPowerDBGridColumns fresh(&grid);
    fresh.RebuildColumns();
    EXPECT_EQ(fresh[1]->PickList(), QStringList{QStringLiteral("A=Anna")});
    EXPECT_FALSE(fresh[2]->PickListEx);
    // One call from cols and one from fresh.
    EXPECT_EQ(grid.columnsReady, 2);
    // The cache was declared first and so is destroyed last. The bindings are dropped here, while
    // the descriptions they point to still exist.
    cache.ClearFieldProps();
}

} // namespace test_gridcolumns_cpp
