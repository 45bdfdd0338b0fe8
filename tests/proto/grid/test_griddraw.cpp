// How the data grid paints its cells: the colour precedence (highlight,
// active row, operator, OnGetCellParams, CLR_ROW_ fields, marked rows),
// protected data masked by field and row category and by the state of the
// run-time parameters, CLR_CELL_ stripes, images and the view button by
// column kind, group header and total rows, titles with sort marks.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"
#include "orv_lib/proto/ui/grid/gridimages.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QMap>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace test_griddraw_cpp {

// An operator whose answers the test sets.
class DrawOperator : public TBaseGridOperator
{
public:
    // Not owned. SetUp points it at the fixture's cache; while it is null, ApplyRowColor finds no
    // field and leaves both colours alone.
    TDataSet *cache = nullptr;
    // Takes no row number, so a test's function has to read the cache's current record to know
    // which row is meant. Left empty, it makes each row grt_Normal.
    std::function<TGridRowType()> rowType;
    // Receives the column's field ID, the flag for the unit's colour, then the header flag, text,
    // background and font colour by reference. What the function does not assign keeps the value
    // the grid passed in.
    std::function<void(const QString &, bool, bool &, QString &, TColor &, TColor &)> cellParams;
    // ApplyRowColor as the list engine does it: a non-zero value of the
    // colour field is the row's colour, with white text on dark colours.
    QStringList rowColorFields;
    bool groupTree = false, expanded = true, groupMarks = false, groupMarked = false;

    TDataSet *GetCache() override { return cache; }
    void DataSetChanged(TDataSet *) override {}
    quint8 GetGroupingFlags() override { return 1; }
    TGridRowType GetRowType(int) override { return rowType ? rowType() : grt_Normal; }
    void ApplyRowColor(const QString &field, bool, TColor &color, TColor &fontColor) override
    {
        // Recorded before the field is looked at, so a request for a zero, null or missing field
        // counts as well.
        rowColorFields << field;
        TField *f = cache ? cache->FindField(field) : nullptr;
        if (!f || f->IsNull() || f->AsInteger() == 0)
            return;
        // A TColor holds red in its lowest byte and blue in the third: 0x00400000 is a dark blue
        // with blue 64, not a dark red.
        color = TColor(f->AsInteger());
        const QColor c = TColorToQColor(color);
        // Weighted brightness times 1000, with the limit at 128. For 0x00400000 it is 64 * 114 =
        // 7296, so the text is white; for 0x00F0F0F0 it is 240 * 1000 = 240000, so the text is
        // black.
        fontColor = c.red() * 299 + c.green() * 587 + c.blue() * 114 < 128000 ? clWhite : clBlack;
    }
    void GetCellParams(const QString &id, bool unit, bool &header, QString &text, TColor &color,
                       TColor &fontColor) override
    {
        // Without a function the arguments stay as the grid passed them, so an attached operator
        // alone changes no cell text or colour here.
        if (cellParams)
            cellParams(id, unit, header, text, color, fontColor);
    }
    void GetDisplayText(const QString &, QString &) override {}
    void GetMemoDisplayText(const QString &, QString &) override {}
    void AdjustCellText(const QString &, QString &) override {}
    void SetupLookupEdit(const QString &, QWidget *) override {}
    void SetupLookupControl(const QString &, QWidget *, QChar &) override {}
    void GridLayoutChanged() override {}
    void SaveGridState(bool) override {}
    bool IsLookupColumn(quint8 &) override { return false; }
    bool HandleLookupClick(quint8, const QString &) override { return false; }
    bool CanSortColumn(const QString &) override { return true; }
    bool IsGroupTree() override { return groupTree; }
    void ToggleGroup() override {}
    bool IsGroupExpanded(int) override { return expanded; }
    bool GroupMarksEnabled() override { return groupMarks; }
    bool IsGroupMarked() override { return groupMarked; }
    bool ChangeGroupMarks(quint8, int) override { return false; }
};

// Run-time parameters that answer one number, or cannot be read.
class Params : public IRtParamNumbers
{
public:
    // A bit mask of the hidden categories, as the cases of the protection test use it: 2 hides
    // category 2, and 6 hides categories 2 and 4. The same number is given whatever name is asked
    // for.
    double value = 0;
    bool fails = false;
    double GetNumber(const QString &) override
    {
        // Stands for a failed read. The grid has to catch it and treat every category as hidden.
        if (fails)
            throw Exception(QStringLiteral("no database"));
        return value;
    }
};

QColor rgb(TColor c)
{
    return TColorToQColor(c);
}

bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    // The tolerance limits the sum of the three channel differences, not each one. With 6, a
    // colour may be off by 2 in every channel or by 6 in a single one.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// A cache of 6 rows: ID, NAME, CLR_ROW_A, CLR_ROW_B, CLR_CELL_X, FLAG,
// _PROTECTED_DATA_CATEGORY, PIC.
class GridDraw : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Kept for TearDown, because the parameters are global to all grids. SetUp and TearDown
        // have to run in pairs, or the fixture's own object would be saved as the earlier one.
        savedParams = GridRtParams();
        SetGridRtParams(&params);
        params.value = 2;
        // The protection test runs SetUp again on the same fixture, so the members may still hold
        // an earlier layout. The request is taken off and both data sets are closed before the
        // fields are defined anew.
        cache.SetRequest(nullptr);
        request.ProtectionOverrides.Clear();
        cache.Close();
        rows.Close();
        // Without this a second run would add the same field names to those already defined.
        rows.FieldDefs().Clear();
        rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        rows.FieldDefs().Add(QStringLiteral("CLR_ROW_A"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("CLR_ROW_B"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("CLR_CELL_X"), ftString, 40);
        rows.FieldDefs().Add(QStringLiteral("FLAG"), ftInteger);
        rows.FieldDefs().Add(ProtectedCategoryFieldName, ftInteger);
        rows.FieldDefs().Add(QStringLiteral("PIC"), ftInteger);
        rows.CreateDataSet();
        // The values follow the order of the field definitions, and row index n has ID n + 1. Row
        // 0 has zero in CLR_ROW_A but green in CLR_ROW_B, which would show if the grid went on to
        // the second colour field. PIC 5 lies outside the two images the image test loads.
        const QVariantList data[] = {
            {1, "Anna", 0, 0x00FF00, "", 1, 2, 0},
            {2, "Boris", 0x00F0F0F0, 0, "255", 0, 0, 1},
            {3, "Clara", 0x00400000, 0, "255,65280", 1, 2, 0},
            {4, "David", 0, 0, QVariant(), 0, 0, 5},
            {5, "Eva", 0, 0, "x,16711680", 1, 1, 0},
            {6, "Filip", 0, 0, "", 0, 3, 0},
        };
        for (const QVariantList &r : data)
            rows.AppendRecord(r);
        // The cache is a second cursor over the records of rows, which is why rows is created and
        // filled first.
        cache.CloneCursor(&rows, true);
        // Makes row 0 the current one. The tests of the active row, the selected cell and the row
        // flag count on it.
        cache.First();
        // The request gives the fields' protection categories.
        cache.SetRequest(&request);
        src.SetDataSet(&cache);
        op.cache = &cache;
    }
    void TearDown() override
    {
        // A test that calls TearDown itself has already deleted its grid and set the pointer to
        // null, so this part is then skipped. Otherwise the grid lets go of the data source before
        // it is deleted.
        if (grid)
            grid->SetDataSource(nullptr);
        delete grid;
        SetGridRtParams(savedParams);
        // The highlight is set by a free function and not on a grid, so it would outlast this test
        // and colour the active row in the next one.
        SetCurrentRowHighlight(false, 0);
        cache.SetRequest(nullptr);
    }
    // A shown grid over the cache with columns ID, NAME, CLR_CELL_X, FLAG
    // (and what more asks for); the current row is the first.
    void show(const std::function<void(TPowerDBGrid *)> &more = {})
    {
        grid = new TPowerDBGrid;
        TPowerDBGridColumns *cols = grid->Columns();
        // The order fixes the column numbers used in the tests: ID 0, NAME 1, CLR_CELL_X 2, FLAG
        // 3. A marker column left at the front moves each of them up by one.
        for (const char *name : {"ID", "NAME", "CLR_CELL_X", "FLAG"}) {
            TColumn *c = cols->Add();
            c->SetFieldName(QLatin1String(name));
            // Operator and events are given this ID, not the field name. Both are equal here; the
            // image test shows one field in two columns and tells them apart by the ID.
            c->SetFieldID(QLatin1String(name));
            // Four columns take 280 of the 420 pixels, which leaves room for those a test adds
            // without scrolling.
            c->SetWidth(70);
        }
        // Runs before the data source is attached, so an operator or extra column set here is in
        // place when the grid first sees data. Settings made after show() reach a grid that has
        // already been shown.
        if (more)
            more(grid);
        grid->SetDataSource(&src);
        grid->resize(420, 240);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
        QApplication::processEvents();
    }
    QImage shot()
    {
        // Delivers waiting updates and layout changes first, so that the picture shows the state
        // the test has just set.
        QApplication::processEvents();
        return grid->grab().toImage();
    }
    // The rectangle of a cell in the grid's own coordinates.
    QRect cellRect(int row, int col)
    {
        // visualRect answers in viewport coordinates, while shot() takes the whole grid with its
        // header and frame. Without the shift each sample would land too far up and to the left.
        return grid->visualRect(grid->model()->index(row, col)).translated(grid->viewport()->pos());
    }
    // A background pixel of a cell: its lower right, away from the text.
    QColor back(const QImage &img, int row, int col)
    {
        const QRect r = cellRect(row, col);
        // Four pixels in from the right and three up from the bottom also keep clear of the grid
        // lines.
        return img.pixelColor(r.right() - 4, r.bottom() - 3);
    }
    bool hasColour(const QImage &img, const QRect &r, const QColor &c, int tolerance = 60)
    {
        // right() and bottom() of a QRect are its last pixels, so the loops include them. One
        // matching pixel is enough, which makes a negative check strict: no pixel of the area may
        // come near the colour.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (near(img.pixelColor(x, y), c, tolerance))
                    return true;
        return false;
    }

    IRtParamNumbers *savedParams = nullptr;
    Params params;
    QObject owner;
    TDBRequest request;
    TClientDataSet rows;
    TDBCache cache;
    TDataSource src;
    DrawOperator op;
    // Created by show() or by the test and owned by the fixture. A test that deletes it in a loop
    // sets it to null again, so TearDown does not delete it twice.
    TPowerDBGrid *grid = nullptr;
};

TEST_F(GridDraw, ColourPrecedence)
{
    // Written as blue, green, red: the unit's colour 0x00F0C0B0 is the light blue with red 0xB0
    // and blue 0xF0. The colours differ by far more than the tolerance of 6, so a match tells
    // which rule won.
    const QColor window = rgb(clWindow), unit = rgb(0x00F0C0B0), own = rgb(0x00C0FFC0), marked = rgb(0x00FBEEEA);
    const QColor operatorBack = rgb(0x0000C0FF), eventBack = rgb(0x00FFC0C0);
    struct Case {
        const char *what;
        // Called after show() with the fixture as argument. The table is built before any grid
        // exists, so the functions reach the grid through that pointer instead of capturing it.
        std::function<void(GridDraw *)> setup;
        int row, col;
        QColor expected;
    };
    const Case cases[] = {
        {"a plain row", nullptr, 1, 1, window},
        {"the active row in the unit's colour", [](GridDraw *) { SetCurrentRowHighlight(true, 0x00F0C0B0); }, 0, 1,
         unit},
        {"the grid's own background drawing wins over the unit's colour",
         [](GridDraw *t) {
             // Both colours are offered for the active row. Cell 0,1 is looked at because cell 0,0
             // is the selected one and may follow the rule for the selection.
             SetCurrentRowHighlight(true, 0x00F0C0B0);
             t->grid->DrawBackGround = true;
             t->grid->BackGroundColor = 0x00C0FFC0;
         },
         0, 1, own},
        {"the selected cell of a focused grid",
         [](GridDraw *t) {
             SetCurrentRowHighlight(true, 0x00F0C0B0);
             // The highlight is expected only on a grid with focus, so the window is activated as
             // well. The other cases leave the focus alone and sample column 1.
             t->grid->setFocus();
             t->grid->activateWindow();
         },
         0, 0, rgb(clHighlight)},
        {"the operator's colour over the active row",
         [](GridDraw *t) {
             SetCurrentRowHighlight(true, 0x00F0C0B0);
             t->grid->SetGridOperator(&t->op);
             // Colours only when the flag is set, so the case also proves that the grid passes
             // true for the cells of the active row.
             t->op.cellParams = [](const QString &, bool unitColour, bool &, QString &, TColor &c, TColor &) {
                 if (unitColour)
                     c = 0x0000C0FF;
             };
         },
         0, 1, operatorBack},
        {"OnGetCellParams over the operator",
         [](GridDraw *t) {
             t->grid->SetGridOperator(&t->op);
             // Checked on row 3, whose two CLR_ROW_ fields are zero; a row colour would otherwise
             // hide which of the two answers won.
             t->op.cellParams = [](const QString &, bool, bool &, QString &, TColor &c, TColor &) { c = 0x0000C0FF; };
             t->grid->OnGetCellParams = [](TCustomPowerDBGrid *, const QString &, TColor &, TColor &b, QString &,
                                           bool) { b = 0x00FFC0C0; };
         },
         3, 1, eventBack},
        {"the row's CLR_ROW_ colour over OnGetCellParams",
         [](GridDraw *t) {
             // The operator belongs to the fixture and keeps its cellParams from the cases before.
             // Here and in the two cases that follow, the row's colour therefore has to win over
             // the operator's cell colour too. Moving cases about changes what they prove.
             t->grid->SetGridOperator(&t->op);
             t->grid->OnGetCellParams = [](TCustomPowerDBGrid *, const QString &, TColor &, TColor &b, QString &,
                                           bool) { b = 0x00FFC0C0; };
         },
         1, 1, rgb(0x00F0F0F0)},
        {"a light CLR_ROW_ colour through the operator", [](GridDraw *t) { t->grid->SetGridOperator(&t->op); }, 1, 1,
         rgb(0x00F0F0F0)},
        {"a dark CLR_ROW_ colour through the operator", [](GridDraw *t) { t->grid->SetGridOperator(&t->op); }, 2, 1,
         rgb(0x00400000)},
        {"CLR_ROW_ fields need an operator", nullptr, 2, 1, window},
        {"a marked row",
         [](GridDraw *t) {
             // Marks go by the key's text, not by row number: key 2 is the ID of row 1. No
             // operator is attached, so the row's own CLR_ROW_A colour does not interfere.
             t->grid->SetKeyMarked(QStringLiteral("2"), true);
         },
         1, 1, marked},
        {"a marked row that is the current row keeps its background",
         [](GridDraw *t) {
             // Key 1 is row 0, where SetUp left the cursor.
             t->grid->SetKeyMarked(QStringLiteral("1"), true);
         },
         0, 1, window},
        {"a marked row whose colour OnGetCellParams set",
         [](GridDraw *t) {
             t->grid->SetKeyMarked(QStringLiteral("2"), true);
             t->grid->OnGetCellParams = [](TCustomPowerDBGrid *, const QString &, TColor &, TColor &b, QString &,
                                           bool) { b = 0x00FFC0C0; };
         },
         1, 1, eventBack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The marker column is moved behind the first three, so ID and NAME keep the numbers 0 and
        // 1 that the cases use.
        show([](TPowerDBGrid *g) { g->EnsureMarkerColumn(QStringLiteral("ID"))->SetIndex(3); });
        if (c.setup)
            c.setup(this);
        // The setup changes plain members such as DrawBackGround and the event functions, so a
        // repaint is asked for explicitly.
        grid->Invalidate();
        const QImage img = shot();
        EXPECT_TRUE(near(back(img, c.row, c.col), c.expected, 6))
            << back(img, c.row, c.col).name().toStdString() << " " << c.expected.name().toStdString();
        grid->SetDataSource(nullptr);
        delete grid;
        grid = nullptr;
        // The next case starts without a highlight; the plain row and the marked current row
        // expect the window colour.
        SetCurrentRowHighlight(false, 0);
    }
}

TEST_F(GridDraw, RowColourFieldFontAndFirstField)
{
    show();
    grid->SetGridOperator(&op);
    const QImage img = shot();
    // Only the first CLR_ROW_ field in field order is asked for.
    ASSERT_FALSE(op.rowColorFields.isEmpty());
    // Taken first because removeDuplicates shortens the list itself and returns how many entries
    // it dropped. If the same field was asked for six times, five go and one is left, so size
    // minus one proves a single name.
    const qsizetype asked = op.rowColorFields.size();
    EXPECT_EQ(op.rowColorFields.removeDuplicates(), asked - 1);
    EXPECT_EQ(op.rowColorFields, QStringList{QStringLiteral("CLR_ROW_A")});
    // Dark row: white text; light row: black text.
    EXPECT_TRUE(hasColour(img, cellRect(2, 1), Qt::white, 30));
    EXPECT_TRUE(hasColour(img, cellRect(1, 1), Qt::black, 30));
    // The row's background, with only blue at 64, is 64 away from black. With a tolerance of 30 it
    // is not mistaken for black text.
    EXPECT_FALSE(hasColour(img, cellRect(2, 1), Qt::black, 30));
}

TEST_F(GridDraw, ProtectedDataIsMaskedByFieldRowAndParameters)
{
    struct Case {
        const char *what;
        // installed false means no parameter object at all; fails means that one is there but
        // throws. Both have to end in masked data.
        bool installed, fails;
        double value;
        bool rowField;
        // NAME of rows 0 (row category 2) and 5 (row category 3); FLAG of row 0.
        const char *name0, *name5, *flag0;
    };
    // With the row field a value is masked only if field, row and parameters share a bit. For
    // value 6, NAME (2) in row 5 (3 = 1 + 2) shares bit 2 and is masked, while FLAG (4) in row 0
    // (2) shares none and stays readable. Without the row field the row no longer counts, so FLAG
    // is masked. A mask has one star per character.
    const Case cases[] = {
        {"the user may not see category 2", true, false, 2, true, "****", "*****", "1"},
        {"categories 2 and 4 with the row's categories", true, false, 6, true, "****", "*****", "1"},
        {"without the row field the field's category decides", true, false, 6, false, "****", "*****", "*"},
        {"category 1 only hides neither", true, false, 1, true, "Anna", "Filip", "1"},
        {"nothing hidden", true, false, 0, true, "Anna", "Filip", "1"},
        {"no parameters: every category hidden", false, false, 0, false, "****", "*****", "*"},
        {"parameters that cannot be read: every category hidden", true, true, 0, false, "****", "*****", "*"},
        {"fail closed with the row's categories", false, false, 0, true, "****", "*****", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.rowField) {
            // The request is detached while the layout changes and is set again once the cache has
            // its new fields.
            cache.SetRequest(nullptr);
            cache.Close();
            rows.Close();
            rows.FieldDefs().Clear();
            rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
            rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
            rows.FieldDefs().Add(QStringLiteral("FLAG"), ftInteger);
            rows.CreateDataSet();
            rows.AppendRecord({1, "Anna", 1});
            // Fillers that keep Filip at row index 5, so the same expectations serve both layouts.
            for (int i = 2; i <= 5; ++i)
                rows.AppendRecord({i, "x", 0});
            rows.AppendRecord({6, "Filip", 0});
            cache.CloneCursor(&rows, true);
            cache.First();
            cache.SetRequest(&request);
        }
        // NAME is of category 2 (bit 1), FLAG of category 4 (bit 2).
        request.ProtectionOverrides.Clear();
        request.ProtectionOverrides.Add(QStringLiteral("NAME=2"));
        request.ProtectionOverrides.Add(QStringLiteral("FLAG=4"));
        SetGridRtParams(c.installed ? &params : nullptr);
        params.value = c.value;
        params.fails = c.fails;
        // This grid is never shown. The mask has to be in the texts themselves, not only in the
        // painting.
        grid = new TPowerDBGrid;
        for (const char *name : {"ID", "NAME", "FLAG"}) {
            TColumn *col = grid->Columns()->Add();
            col->SetFieldName(QLatin1String(name));
            col->SetFieldID(QLatin1String(name));
        }
        grid->SetDataSource(&src);
        EXPECT_EQ(grid->CellText(0, 1), QLatin1String(c.name0));
        EXPECT_EQ(grid->CellText(5, 1), QLatin1String(c.name5));
        EXPECT_EQ(grid->CellText(0, 2), QLatin1String(c.flag0));
        // The model's data is a second way to the text and has to be masked like CellText.
        EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QLatin1String(c.name0));
        // ID has no category, so it stays unprotected even when every category counts as hidden.
        EXPECT_EQ(grid->IsFieldProtected(cache.FieldByName(QStringLiteral("ID"))), false);
        grid->SetDataSource(nullptr);
        delete grid;
        grid = nullptr;
        // Brings back the six rows with all their fields and the earlier parameters before the
        // next case. The grid pointer must be null by now.
        TearDown();
        SetUp();
    }
}

TEST_F(GridDraw, EventAndOperatorTextsOfAProtectedFieldAreMasked)
{
    // Together with the parameter value 2 from SetUp this hides NAME in rows whose category
    // contains 2, such as rows 0 and 5.
    request.ProtectionOverrides.Add(QStringLiteral("NAME=2"));
    show();
    grid->SetGridOperator(&op);
    op.cellParams = [](const QString &id, bool, bool &, QString &text, TColor &, TColor &) {
        if (id == QLatin1String("ID"))
            text = QStringLiteral("from the operator");
    };
    // One text per column: a row painted later replaces the one before it. Columns without a
    // replaced text get no entry.
    QMap<int, QString> drawn;
    grid->OnDrawColumnCell = [&](TCustomPowerDBGrid *g, QPainter *, const QRect &, int col, TColumn *,
                                 TGridDrawState) {
        QString text;
        // Answers true only if event or operator replaced the text of the cell being drawn, and
        // gives the text after masking. "Visible name" has 12 characters and so becomes 12 stars.
        if (g->CellTextOverride(text))
            drawn[col] = text;
    };
    // The event's text of the protected NAME: masked with its own length.
    grid->OnGetCellParams = [](TCustomPowerDBGrid *, const QString &id, TColor &, TColor &, QString &text, bool) {
        if (id == QLatin1String("NAME"))
            text = QStringLiteral("Visible name");
    };
    shot();
    EXPECT_EQ(drawn.value(1), QStringLiteral("************"));
    EXPECT_EQ(drawn.value(0), QStringLiteral("from the operator"));
    // The operator's text of a protected field is masked as well.
    grid->OnGetCellParams = nullptr;
    // Old entries would otherwise satisfy the next checks even if nothing were drawn again.
    drawn.clear();
    op.cellParams = [](const QString &, bool, bool &, QString &text, TColor &, TColor &) {
        text = QStringLiteral("lookup");
    };
    grid->Invalidate();
    shot();
    EXPECT_EQ(drawn.value(1), QStringLiteral("******"));
    EXPECT_EQ(drawn.value(0), QStringLiteral("lookup"));
    // An operator's text in a right-aligned column turns the column left.
    grid->Columns()->Items(3)->SetAlignment(taRightJustify);
    shot();
    // Painting changes the column's own alignment, not just the way this one cell is drawn.
    EXPECT_EQ(grid->Columns()->Items(3)->Alignment(), taLeftJustify);
}

TEST_F(GridDraw, CellStripesForOneAndSeveralColours)
{
    show();
    const QImage img = shot();
    // Row 1: one colour (red) over the whole cell; row 2: red then green
    // halves; row 4: an item that is no number is white, then blue; rows 0
    // and 3: empty or null values draw the text as usual.
    const QRect one = cellRect(1, 2), two = cellRect(2, 2), bad = cellRect(4, 2);
    // The numbers are colours with red in the low byte: 255 is red, 65280 is green and 16711680 is
    // blue. Sampling 3 pixels in from each end avoids the cell's border.
    EXPECT_TRUE(near(img.pixelColor(one.left() + 3, one.center().y()), Qt::red, 6));
    EXPECT_TRUE(near(img.pixelColor(one.right() - 3, one.center().y()), Qt::red, 6));
    EXPECT_TRUE(near(img.pixelColor(two.left() + 3, two.center().y()), Qt::red, 6));
    EXPECT_TRUE(near(img.pixelColor(two.right() - 3, two.center().y()), QColor(0, 255, 0), 6));
    // The next two samples lie 3 pixels on either side of the middle. In a 70 pixel column that is
    // at 32 and 38, so two colours have to meet at half the width.
    EXPECT_TRUE(near(img.pixelColor(two.left() + two.width() / 2 - 3, two.center().y()), Qt::red, 6));
    EXPECT_TRUE(near(img.pixelColor(two.left() + two.width() / 2 + 3, two.center().y()), QColor(0, 255, 0), 6));
    EXPECT_TRUE(near(img.pixelColor(bad.left() + 3, bad.center().y()), Qt::white, 6));
    EXPECT_TRUE(near(img.pixelColor(bad.right() - 3, bad.center().y()), Qt::blue, 6));
    EXPECT_TRUE(near(back(img, 0, 2), rgb(clWindow), 6));
    EXPECT_TRUE(near(back(img, 3, 2), rgb(clWindow), 6));
}

TEST_F(GridDraw, ImagesByColumnKind)
{
    TSharedImageList images(nullptr, 32);
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    images.Add(blue);
    show([&](TPowerDBGrid *g) {
        // Takes index 0 and shifts the four usual columns to 1 to 4, which makes the check box
        // column 5 and the picture column 6.
        g->EnsureMarkerColumn(QStringLiteral("ID"));
        TColumn *check = g->Columns()->Add();
        check->SetFieldName(QStringLiteral("FLAG"));
        // The FLAG field is already shown in another column, so this one gets an ID of its own.
        check->SetFieldID(QStringLiteral("FLAGBOX"));
        check->SetExtraType(ceCheckBox);
        check->SetWidth(30);
        TColumn *pic = g->Columns()->Add();
        pic->SetFieldName(QStringLiteral("PIC"));
        pic->SetFieldID(QStringLiteral("PIC"));
        pic->SetExtraType(ceImage);
        pic->SetWidth(60);
        g->SetImages(&images);
    });
    grid->SetKeyMarked(QStringLiteral("3"), true);
    int asked = 0;
    // The index arrives as the field's value and may be changed. The value 5 of row 3 has no image
    // in the list, so red at that cell proves that the changed index was used.
    grid->OnGetImageIndex = [&](TCustomPowerDBGrid *, const QString &id, int &index) {
        ++asked;
        EXPECT_EQ(id, QStringLiteral("PIC"));
        if (index == 5)
            index = 0;
    };
    const QImage img = shot();
    const int marker = 0, check = 5, pic = 6;
    const QColor emerald(0x1E, 0xA0, 0x46);
    EXPECT_TRUE(hasColour(img, cellRect(2, marker), emerald, 20));
    EXPECT_FALSE(hasColour(img, cellRect(1, marker), emerald, 20));
    // FLAG 1: the checked box has its black tick; FLAG 0: an empty box.
    const QRect on = cellRect(0, check), off = cellRect(1, check);
    EXPECT_TRUE(hasColour(img, on.adjusted(8, 4, -8, -4), Qt::black, 30));
    // Cut in further than above, so that the dark frame of the empty box is not taken for a tick.
    EXPECT_FALSE(hasColour(img, off.adjusted(10, 6, -10, -6), Qt::black, 30));
    // Images are shrunk to the row height and centred, never enlarged; an
    // index the event changes is drawn; a value that is no image, nothing.
    const QRect r0 = cellRect(0, pic), r1 = cellRect(1, pic), r3 = cellRect(3, pic);
    EXPECT_TRUE(near(img.pixelColor(r0.center()), Qt::red, 6));
    EXPECT_TRUE(near(img.pixelColor(r1.center()), Qt::blue, 6));
    // The column is 60 pixels wide and the picture is no wider than the row is high, so the cell's
    // edge has to keep its background.
    EXPECT_TRUE(near(img.pixelColor(r1.left() + 3, r1.center().y()), rgb(clWindow), 6));
    EXPECT_TRUE(near(img.pixelColor(r3.center()), Qt::red, 6));
    EXPECT_GT(asked, 0);
    const QRect fitted = FitPictureRect(r0.adjusted(0, 0, -1, -1), QSize(32, 32), false);
    EXPECT_LE(fitted.height(), r0.height());
}

TEST_F(GridDraw, ViewButtonByColumnWidthAlignmentAndEvent)
{
    struct Case {
        const char *what;
        // The panel is 18 pixels wide, so a column of 17 cannot hold it.
        int width;
        TAlignment align;
        bool hide;
        bool shown;
        bool atLeft;
    };
    const Case cases[] = {
        {"a wide button column", 60, taLeftJustify, false, true, false},
        {"a right-aligned one shows it at the left", 60, taRightJustify, false, true, true},
        {"17 pixels never show it", 17, taLeftJustify, false, false, false},
        {"OnDrawViewButton hides it", 60, taLeftJustify, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        show([&](TPowerDBGrid *g) {
            TColumn *b = g->Columns()->Items(1);
            b->SetExtraType(ceButton);
            b->SetWidth(c.width);
            b->SetAlignment(c.align);
        });
        int clicks = 0, asked = 0;
        grid->OnDrawViewButton = [&](TColumn *column, QAbstractButton *button, bool &hide) {
            ++asked;
            EXPECT_EQ(column, grid->Columns()->Items(1));
            EXPECT_EQ(button, grid->ViewButton());
            hide = c.hide;
        };
        grid->OnViewButtonClick = [&](TCustomPowerDBGrid *) { ++clicks; };
        // The button belongs to the current cell. Starting in a column without one shows that the
        // panel is hidden first and appears only with the move to column 1.
        grid->SelectColumnIndex(0);
        shot();
        EXPECT_FALSE(grid->ViewButtonPanel()->isVisible());
        grid->SelectColumnIndex(1);
        grid->viewport()->update();
        shot();
        (void)QTest::qWaitFor([&] { return grid->ViewButtonPanel()->isVisible() == c.shown; }, 1000);
        // The wait before this only gives the panel time to change and its result is dropped; this
        // line is the check. When no button is expected the wait ends at once.
        EXPECT_EQ(grid->ViewButtonPanel()->isVisible(), c.shown);
        if (c.shown) {
            // Left in viewport coordinates, unlike cellRect, because the panel's position is
            // compared in the same system.
            const QRect cell = grid->visualRect(grid->currentIndex());
            EXPECT_EQ(grid->ViewButtonPanel()->size(), QSize(18, 18));
            EXPECT_EQ(grid->ViewButtonPanel()->y(), cell.top());
            if (c.atLeft)
                EXPECT_EQ(grid->ViewButtonPanel()->x(), cell.left());
            else
                EXPECT_EQ(grid->ViewButtonPanel()->geometry().right(), cell.right() - 1);
            QTest::mouseClick(grid->ViewButton(), Qt::LeftButton);
            EXPECT_EQ(clicks, 1);
        }
        // For the column that is too narrow it is left open whether the event is asked.
        if (c.width > 17) {
            EXPECT_GT(asked, 0);
        }
        grid->SetDataSource(nullptr);
        delete grid;
        grid = nullptr;
    }
}

TEST_F(GridDraw, GroupHeaderAndTotalRows)
{
    // Row 1 is a group header, row 3 a total row.
    op.rowType = [this] {
        // Relies on the grid moving the cache to the row it asks about. IDs 2 and 4 are row
        // indices 1 and 3.
        const int id = cache.FieldByName(QStringLiteral("ID"))->AsInteger();
        return id == 2 ? grt_GroupHeader : id == 4 ? grt_Total : grt_Normal;
    };
    // Needed for the toggle sign that is looked for in the group column further down.
    op.groupTree = true;
    op.cellParams = [this](const QString &id, bool, bool &header, QString &text, TColor &color, TColor &) {
        const int key = cache.FieldByName(QStringLiteral("ID"))->AsInteger();
        if (key == 2) {
            header = true;
            text = QStringLiteral("Group of the second row");
            color = 0x00E0E0E0;
        } else if (key == 4 && id == QLatin1String("FLAG")) {
            text = QStringLiteral("99");
        }
    };
    show([&](TPowerDBGrid *g) {
        // Attached before the data source, so the row types are known from the first painting.
        g->SetGridOperator(&op);
        g->GroupColumn = 0;
    });
    const QImage img = shot();
    EXPECT_EQ(grid->GetRowTypeAt(1), grt_GroupHeader);
    EXPECT_EQ(grid->GetRowTypeAt(3), grt_Total);
    // The cache has six rows; an index past the end has to give a normal row.
    EXPECT_EQ(grid->GetRowTypeAt(40), grt_Normal);
    // The header's text starts at the group column's left + 10 (after the
    // indicator's 12 pixels) and runs on across the next column; no line
    // parts its cells.
    const QRect h0 = cellRect(1, 0), h1 = cellRect(1, 1);
    // 12 + 10 = 22 pixels from the cell's left edge.
    const int textX = h0.left() + grid->GetColumnLeft(0) + 10;
    EXPECT_EQ(grid->GetColumnLeft(0), 12);
    EXPECT_TRUE(hasColour(img, QRect(textX, h0.top(), 8, h0.height()), Qt::black, 60));
    // Covers pixels 16 to 20 of the cell: behind the toggle sign's 16 pixels and just short of the
    // text at 22. Black here would mean that the text starts too early.
    EXPECT_FALSE(hasColour(img, QRect(h0.left() + 16, h0.top(), textX - h0.left() - 17, h0.height()), Qt::black, 60));
    EXPECT_TRUE(hasColour(img, h1.adjusted(0, 2, 0, -2), Qt::black, 60));
    // The pixel just before the second cell is where a line between the columns would be. It has
    // to show the header's own background.
    EXPECT_TRUE(near(img.pixelColor(h1.left() - 1, h1.bottom() - 1), rgb(0x00E0E0E0), 6));
    // The toggle sign of a group tree in the group column's first 16 pixels.
    EXPECT_TRUE(hasColour(img, QRect(h0.left(), h0.top(), 16, h0.height()), Qt::black, 60));
    // Total row: bold text right-aligned 3 pixels from the right.
    const QRect t = cellRect(3, 3);
    // Covers the 12 pixels that end 3 before the right edge. The check after it wants the left
    // part empty, so the text is really right-aligned and not merely long.
    EXPECT_TRUE(hasColour(img, QRect(t.right() - 14, t.top(), 12, t.height()), Qt::black, 60));
    EXPECT_FALSE(hasColour(img, QRect(t.left() + 2, t.top(), 20, t.height()), Qt::black, 60));
}

TEST_F(GridDraw, CellParamsGetTheCurrentRowFlagWhenAsked)
{
    // Keeps the selection visible without focus, so the flag does not depend on whether the window
    // is active.
    show([](TPowerDBGrid *g) { g->SetOptions(g->Options() | GridOpt(dgAlwaysShowSelection)); });
    QMap<QString, bool> flags;
    grid->OnGetCellParams = [&](TCustomPowerDBGrid *, const QString &id, TColor &, TColor &, QString &, bool flag) {
        // The cache stands on the row being painted, so its ID and the field ID together name the
        // cell, such as 1.NAME.
        flags[cache.FieldByName(QStringLiteral("ID"))->AsString() + u'.' + id] = flag;
    };
    shot();
    // The highlight: only the selected cell.
    EXPECT_TRUE(flags.value(QStringLiteral("1.ID")));
    // The default of true makes a missing entry fail, so this proves that the cell was asked about
    // and got false.
    EXPECT_FALSE(flags.value(QStringLiteral("1.NAME"), true));
    EXPECT_FALSE(flags.value(QStringLiteral("2.ID"), true));
    grid->CellParamsCurrentRow = true;
    flags.clear();
    grid->Invalidate();
    shot();
    // The current row: every cell of the first row.
    EXPECT_TRUE(flags.value(QStringLiteral("1.ID")));
    EXPECT_TRUE(flags.value(QStringLiteral("1.NAME")));
    EXPECT_FALSE(flags.value(QStringLiteral("2.NAME"), true));
    // Controls disabled: the event is not asked.
    flags.clear();
    cache.DisableControls();
    // repaint() paints at once, while the controls are still disabled. An update() would wait for
    // the event loop and run after they are enabled again.
    grid->viewport()->repaint();
    cache.EnableControls();
    EXPECT_TRUE(flags.isEmpty());
}

TEST_F(GridDraw, MarkerOfAGroupHeaderShowsTheGroupsMark)
{
    op.rowType = [this] {
        return cache.FieldByName(QStringLiteral("ID"))->AsInteger() == 2 ? grt_GroupHeader : grt_Normal;
    };
    op.groupMarks = true;
    // No key is marked in this test, so a tick in the header row can only come from the operator's
    // answer.
    op.groupMarked = true;
    show([&](TPowerDBGrid *g) {
        g->EnsureMarkerColumn(QStringLiteral("ID"));
        g->SetGridOperator(&op);
    });
    const QColor emerald(0x1E, 0xA0, 0x46);
    EXPECT_TRUE(hasColour(shot(), cellRect(1, 0), emerald, 20));
    op.groupMarked = false;
    // The operator's answer changed without the grid being told, so the repaint has to be asked
    // for.
    grid->Invalidate();
    EXPECT_FALSE(hasColour(shot(), cellRect(1, 0), emerald, 20));
}

TEST_F(GridDraw, SortMarksFollowTheDirection)
{
    show();
    const QRect title = grid->horizontalHeader()->geometry();
    const int right = grid->horizontalHeader()->sectionViewportPosition(1) + grid->horizontalHeader()->sectionSize(1);
    // Where the mark is widest: below (+1) or above (-1) its middle; 0 when
    // there is no mark.
    auto widest = [&](const QImage &img) {
        // A strip of 13 pixels at the right end of the NAME title, starting 16 before the
        // section's edge and leaving out its border lines.
        const QImage sub = img.copy(title.left() + right - 16, title.top() + 2, 13, title.height() - 5);
        int first = -1, last = -1, best = -1, bestCount = 0;
        for (int y = 0; y < sub.height(); ++y) {
            int n = 0;
            for (int x = 0; x < sub.width(); ++x)
                n += near(sub.pixelColor(x, y), QColor(0x80, 0x80, 0x80), 40) ? 1 : 0;
            if (n == 0)
                continue;
            if (first < 0)
                first = y;
            last = y;
            // Strictly greater, so among equally wide lines the topmost one is kept.
            if (n > bestCount) {
                bestCount = n;
                best = y;
            }
        }
        if (first < 0)
            return 0;
        return 2 * best > first + last ? 1 : -1;
    };
    EXPECT_EQ(widest(shot()), 0);
    // Given in lower case although the field is NAME, so the match has to ignore case.
    grid->SetSortMarkedFields({QStringLiteral("name")});
    grid->SetSortDirection(1);
    EXPECT_EQ(widest(shot()), 1);
    grid->SetSortDirection(0);
    EXPECT_EQ(widest(shot()), -1);
}

TEST(GridImages, OwnPicturesHaveTheirIndices)
{
    EXPECT_EQ(GridIndicatorImages().size(), 5);
    EXPECT_EQ(GridCheckImages().size(), 6);
    // Narrow enough for the 12 pixels the indicator takes in the group column.
    for (const QImage &i : GridIndicatorImages())
        EXPECT_LE(i.width(), 10);
    // Compares each pair once by its pixels, so two indices cannot share the same picture.
    for (int i = 0; i < GridCheckImages().size(); ++i)
        for (int j = i + 1; j < GridCheckImages().size(); ++j)
            EXPECT_NE(GridCheckImages()[i], GridCheckImages()[j]) << i << " " << j;
}

} // namespace test_griddraw_cpp
