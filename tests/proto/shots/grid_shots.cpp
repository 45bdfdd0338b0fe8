// A screenshot of the data grid as a user sees it, for a look by eye on a
// display (for example under xvfb-run):
//   grid_shots <folder>
// writes grid.png: a grid over a table of a stand-in database, with the
// indicator at the current row, titles, rows of three lines and columns
// fitted proportionally to the grid's width; grid_marks.png: marked rows,
// rows coloured by their CLR_ROW_ field, CLR_CELL_ stripes, check boxes, a
// masked protected column and a sort mark; grid_titles.png: titles of two
// levels with a rotated caption; grid_input.png: rows marked by key and
// click, a sort of two columns chosen by title clicks and a record in edit
// state with its editor open; grid_insert.png: a record being inserted in
// a row of its own; grid_picklist.png, grid_datalist.png,
// grid_memo.png and grid_lookupbutton.png: the in-place editors with an open
// pick list, an open lookup list, the memo window and a lookup button;
// grid_search.png, grid_incremental.png and grid_filter.png: the search
// dialog, the incremental-search pop-up and the filter builder with three
// rows; prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/dbgridedit.h"
#include "orv_lib/proto/ui/grid/gridsearch.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtCore/QTextStream>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace grid_shots_cpp {

// The list engine's part the picture needs: CLR_ROW_ colours with a
// contrasting font.
class RowColours : public TBaseGridOperator
{
public:
    // Not owned. It has to be set before the operator is given to a grid, as ApplyRowColor uses it
    // without a test.
    TDataSet *cache = nullptr;
    TDataSet *GetCache() override { return cache; }
    void DataSetChanged(TDataSet *) override {}
    quint8 GetGroupingFlags() override { return 1; }
    TGridRowType GetRowType(int) override { return grt_Normal; }
    // Called with the name of a colour field. A field that is missing, null or 0 leaves both
    // colours as they came in, so 0 means no colour and a black row cannot be asked for.
    void ApplyRowColor(const QString &field, bool, TColor &color, TColor &fontColor) override
    {
        TField *f = cache->FindField(field);
        if (!f || f->IsNull() || f->AsInteger() == 0)
            return;
        color = TColor(f->AsInteger());
        const QColor c = TColorToQColor(color);
        // Weighs the brightness of the background, with weights that add up to 1000, against about
        // half the greatest sum of 255000. 0x00C0E0FF has red 255, green 224 and blue 192, which
        // gives 229621 and black text; 0x00603010 has 16, 48 and 96, which gives 43904 and white
        // text.
        fontColor = c.red() * 299 + c.green() * 587 + c.blue() * 114 < 128000 ? clWhite : clBlack;
    }
    void GetCellParams(const QString &, bool, bool &, QString &, TColor &, TColor &) override {}
    void GetDisplayText(const QString &, QString &) override {}
    void GetMemoDisplayText(const QString &, QString &) override {}
    void AdjustCellText(const QString &, QString &) override {}
    void SetupLookupEdit(const QString &, QWidget *) override {}
    void SetupLookupControl(const QString &, QWidget *, QChar &) override {}
    void GridLayoutChanged() override {}
    void SaveGridState(bool) override {}
    // No column is a lookup here, and style stays as it was. LookupColumn below overrides this for
    // the editor pictures.
    bool IsLookupColumn(quint8 &) override { return false; }
    bool HandleLookupClick(quint8, const QString &) override { return false; }
    bool CanSortColumn(const QString &) override { return true; }
    bool IsGroupTree() override { return false; }
    void ToggleGroup() override {}
    bool IsGroupExpanded(int) override { return false; }
    bool GroupMarksEnabled() override { return false; }
    bool IsGroupMarked() override { return false; }
    bool ChangeGroupMarks(quint8, int) override { return false; }
};

class Categories : public IRtParamNumbers
{
public:
    // Gives the same number whatever name is asked for. marksShot installs it as the grid's source
    // of parameters and puts the POLICY field in category 2.
    double GetNumber(const QString &) override { return 2; }
};

// Cuts the window with its frame and a margin of 10 pixels out of a grab of the whole screen. The
// windows stand at 20, 20, so the margin still lies on the screen.
void save(QWidget &window, const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).copy(window.frameGeometry().adjusted(-10, -10, 10, 10)).save(file);
}

// Marked rows, coloured rows, stripes, check boxes and a masked column.
int marksShot(const QString &folder, QTextStream &out)
{
    Categories categories;
    // The source of parameters is shared by all grids, and categories is a local object. The
    // previous one is kept here so that it can be put back after the picture.
    IRtParamNumbers *saved = GridRtParams();
    SetGridRtParams(&categories);
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    rows.FieldDefs().Add(QStringLiteral("POLICY"), ftString, 20);
    rows.FieldDefs().Add(QStringLiteral("PAID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("CLR_CELL_STATE"), ftString, 40);
    rows.FieldDefs().Add(QStringLiteral("CLR_ROW_STATE"), ftInteger);
    rows.CreateDataSet();
    // The fifth value is a list of colour numbers split by commas, one stripe each: Boris has two,
    // David three, Clara none. The last value is the row's colour, where 0 leaves the row plain.
    const QVariantList data[] = {
        {1, "Anna Berg", "4400 1234 5678", 1, "65280", 0},
        {2, "Boris Lind", "4400 2222 1111", 0, "255,65535", 0x00C0E0FF},
        {3, "Clara Holm", "4400 9876 5432", 1, "", 0x00603010},
        {4, "David Strand", "4400 5555 0000", 0, "16711680,65280,255", 0},
        {5, "Eva Nyberg", "4400 1212 3434", 1, "", 0},
        {6, "Filip Sand", "4400 7777 8888", 0, "8421504", 0},
    };
    for (const QVariantList &r : data)
        rows.AppendRecord(r);
    TDBRequest request;
    TDBCache cache;
    // The cache gets a cursor of its own over the same records, so rows has to live longer than
    // the cache. It is declared earlier and so destroyed later.
    cache.CloneCursor(&rows, true);
    cache.SetRequest(&request);
    // The policy number is protected data of category 2.
    request.ProtectionOverrides.Add(QStringLiteral("POLICY=2"));
    // The field is hidden from view but stays in the data set, where ApplyRowColor still finds its
    // value.
    cache.FieldByName(QStringLiteral("CLR_ROW_STATE"))->SetVisible(false);
    TDataSource src;
    src.SetDataSet(&cache);
    RowColours op;
    op.cache = &cache;

    // Declared after the data, the source and the operator, so the window and its grid are
    // destroyed before the objects they point to.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Marked and coloured rows"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    struct Col {
        const char *field, *id, *title;
        int width;
        TColumnExtra extra;
    };
    const Col cols[] = {
        {"NAME", "NAME", "Patient name", 130, ceNormal},
        {"POLICY", "POLICY", "Policy", 120, ceNormal},
        {"PAID", "PAID", "Paid", 40, ceCheckBox},
        {"CLR_CELL_STATE", "CLR_CELL_STATE", "State", 90, ceNormal},
        {"ID", "ID", "Code", 50, ceNormal},
    };
    // The field name says where a column's text comes from; the field ID is the name that marks
    // and title trees refer to. Here both are the same.
    for (const Col &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.field));
        col->SetFieldID(QLatin1String(c.id));
        col->Title()->SetCaption(QLatin1String(c.title));
        col->SetWidth(c.width);
        col->SetExtraType(c.extra);
        if (c.extra == ceCheckBox)
            col->SetAlignment(taCenter);
    }
    // Index 4 is the Code column only while the marker column is missing. That one is put in front
    // by the next call and moves every index up by one, so this line must stay before it.
    grid->Columns()->Items(4)->SetAlignment(taRightJustify);
    // The marker column uses ID as the key, so the marks set below are ID values written as text.
    grid->EnsureMarkerColumn(QStringLiteral("ID"));
    grid->SetGridOperator(&op);
    grid->SetDataSource(&src);
    // Shows the sort mark on the name column. The rows were already entered in the order of their
    // names.
    grid->SetSortMarkedFields({QStringLiteral("NAME")});
    grid->SetKeyMarked(QStringLiteral("1"), true);
    grid->SetKeyMarked(QStringLiteral("4"), true);
    grid->SetKeyMarked(QStringLiteral("5"), true);
    window.resize(560, 230);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Done after the window is shown. Record 5 is also a marked one, so the picture shows a row
    // that is current and marked at once.
    cache.Locate(QStringLiteral("ID"), 5, {});
    window.activateWindow();
    grid->setFocus();
    // Column 2 is the policy: the marker column is 0 and the name 1. The first row holds 4400 1234
    // 5678, 14 characters with the spaces, and the check expects a star for each of them.
    const QString policy = grid->CellText(0, 2);
    out << "marks: " << grid->MarkedKeys().join(u',') << ", policy shown as " << policy << "\n";
    save(window, folder + QStringLiteral("/grid_marks.png"));
    grid->SetDataSource(nullptr);
    SetGridRtParams(saved);
    return policy == QStringLiteral("**************") ? 0 : 3;
}

// Titles of two levels with a rotated caption.
int titlesShot(const QString &folder, QTextStream &out)
{
    TClientDataSet rows;
    for (const char *n : {"NAME", "BORN", "AGE", "CITY", "STREET", "NOTE"})
        rows.FieldDefs().Add(QLatin1String(n), ftString, 30);
    rows.CreateDataSet();
    rows.AppendRecord({"Anna Berg", "1961-04-12", "65", "Lund", "Storgatan 4", "checks every spring"});
    rows.AppendRecord({"Boris Lind", "1978-11-02", "48", "Malmo", "Hamngatan 12", "new patient"});
    rows.AppendRecord({"Clara Holm", "1990-01-30", "36", "Ystad", "Kyrkogatan 1", ""});
    // Appending leaves the cursor on the last record, so it is moved back for the picture to start
    // at the first row.
    rows.First();
    TDataSource src;
    src.SetDataSet(&rows);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Titles of two levels"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    // The columns are added in another order than the title tree below lists them. The check later
    // expects NAME in front, which shows that the tree has rearranged them, as columns under one
    // parent title must stand side by side.
    for (const char *n : {"NOTE", "CITY", "STREET", "NAME", "BORN", "AGE"}) {
        TColumn *c = grid->Columns()->Add();
        c->SetFieldName(QLatin1String(n));
        c->SetFieldID(QLatin1String(n));
        // The name is wrapped in a QByteArray because comparing two plain char pointers would
        // compare addresses. AGE is kept narrow, as its caption is the rotated one.
        c->SetWidth(QByteArray(n) == "AGE" ? 34 : 90);
    }
    grid->SetDataSource(&src);
    // Each entry is a field ID, an equals sign and the path of titles, with a bar between the
    // levels: NAME stands under Patient as Name. The star after Age marks the caption to rotate,
    // and Note has no parent title.
    grid->SetTitleTree({QStringLiteral("NAME=Patient|Name"), QStringLiteral("BORN=Patient|Born"),
                        QStringLiteral("AGE=Patient|Age*"), QStringLiteral("CITY=Address|City"),
                        QStringLiteral("STREET=Address|Street"), QStringLiteral("NOTE=Note")});
    grid->SetUseTitleTree(true);
    grid->SetSortMarkedFields({QStringLiteral("CITY")});
    window.resize(580, 200);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Read back from the grid after it is shown, so it is the order on the screen and not the
    // order in which the columns were added.
    QStringList order;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        order << grid->Columns()->Items(i)->FieldID();
    out << "title lines " << grid->LinesInHeader() << ", columns " << order.join(u',') << "\n";
    save(window, folder + QStringLiteral("/grid_titles.png"));
    // The tree has two levels, yet more than two title lines are expected, which leaves room for
    // the rotated caption. Result 4 stands for a failure in this picture.
    const int rc = order.first() == QStringLiteral("NAME") && grid->LinesInHeader() > 2 ? 0 : 4;
    grid->SetDataSource(nullptr);
    return rc;
}

// What the user's keys and clicks leave: rows marked with Space and a click
// on the marker cell, a sort of two columns chosen by title clicks (the
// second with Shift), and a record changed in the editor and not posted yet
// (the pencil at the current row).
int inputShot(const QString &folder, QTextStream &out)
{
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    rows.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
    rows.FieldDefs().Add(QStringLiteral("VISITS"), ftInteger);
    rows.CreateDataSet();
    rows.AppendRecord({1, "Anna Berg", "Lund", 4});
    rows.AppendRecord({2, "Boris Lind", "Malmo", 1});
    rows.AppendRecord({3, "Clara Holm", "Ystad", 7});
    rows.AppendRecord({4, "David Strand", "Lund", 2});
    rows.AppendRecord({5, "Eva Nyberg", "Malmo", 3});
    rows.AppendRecord({6, "Filip Sand", "Ystad", 5});
    rows.First();
    TDataSource src;
    src.SetDataSet(&rows);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Marks, sort and editing"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    // ID comes last as a visible column, and it is also the key of the marker column.
    const std::pair<const char *, const char *> cols[] = {
        {"NAME", "Patient name"}, {"CITY", "City"}, {"VISITS", "Visits"}, {"ID", "Code"}};
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->SetFieldID(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(QByteArray(c.first) == "NAME" ? 140 : 80);
    }
    // With the marker column in front, the cells used below are 0 for the marker, 1 for the name,
    // 2 for the city, 3 for the visits and 4 for the code.
    grid->EnsureMarkerColumn(QStringLiteral("ID"));
    grid->SetDataSource(&src);
    // Accepts the sort the grid proposes by handing the text back unchanged. It does not reorder
    // the records itself, so the row numbers used after the title clicks still mean the same
    // patients.
    grid->OnSortChange = [](TCustomPowerDBGrid *, const QString &text, QString &newText, quint8) { newText = text; };
    window.resize(520, 230);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    // Space marks rows 1 and 2 and moves on; a click on row 5's marker.
    QTest::keyClick(grid, Qt::Key_Space);
    // The first Space has already moved the current row down, so this one marks row 2.
    QTest::keyClick(grid, Qt::Key_Space);
    // Gives the middle of a cell in the viewport's coordinates, so the click has to go to the
    // viewport and not to the grid. Rows count from 0: cell(4, 0) is the marker of the fifth
    // record, key 5.
    const auto cell = [&](int row, int col) { return grid->visualRect(grid->model()->index(row, col)).center(); };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(4, 0));
    // Titles: City, then Shift+Patient name.
    QHeaderView *titles = grid->horizontalHeader();
    // The same for a title: the middle of a section, in the coordinates of the header's viewport.
    // A point well inside the section keeps clear of the edges, where a drag would resize the
    // column.
    const auto title = [&](int col) {
        return QPoint(titles->sectionViewportPosition(col) + titles->sectionSize(col) / 2, titles->height() / 2);
    };
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title(2));
    // With Shift the name joins the sort as its second column, so the order of these two clicks
    // gives the expected result of CITY before NAME.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::ShiftModifier, title(1));
    // Row 4's visits changed and the editor left open on its city.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(3, 3));
    // The current cell is now the fourth record's visits, and F2 opens its editor.
    QTest::keyClick(grid, Qt::Key_F2);
    // The editor is found as the widget over the current cell. Its text is selected first so that
    // 12 replaces the old 2; Tab then takes the value over and moves on without leaving the
    // record, which therefore stays unposted.
    if (auto *ed = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()))) {
        ed->selectAll();
        QTest::keyClicks(ed, QStringLiteral("12"));
        QTest::keyClick(ed, Qt::Key_Tab);
    }
    // Tab went from the visits to the code, column 4, so two steps to the left reach the city,
    // column 2, where F2 opens the editor that the picture shows.
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_F2);
    QApplication::processEvents();
    out << "input: marks " << grid->MarkedKeys().join(u',') << ", sort " << grid->SortMarkedFields().join(u',')
        << ", state " << int(rows.State()) << ", visits " << rows.FieldByName(QStringLiteral("VISITS"))->AsString()
        << "\n";
    save(window, folder + QStringLiteral("/grid_input.png"));
    // The record must still be in edit state at this point. Moving to another row before this
    // check would post it and make the check fail.
    const bool ok = grid->MarkedKeys() == QStringList({"1", "2", "5"}) &&
                    grid->SortMarkedFields() == QStringList({"CITY", "NAME"}) && rows.State() == dsEdit;
    grid->SetDataSource(nullptr);
    return ok ? 0 : 5;
}

// A record inserted before the fourth one, its name typed in the editor:
// it has a row of its own (the star in the indicator) and the rows from
// the fourth on moved down by one.
int insertShot(const QString &folder, QTextStream &out)
{
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    rows.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
    rows.CreateDataSet();
    rows.AppendRecord({1, "Anna Berg", "Lund"});
    rows.AppendRecord({2, "Boris Lind", "Malmo"});
    rows.AppendRecord({3, "Clara Holm", "Ystad"});
    rows.AppendRecord({4, "David Strand", "Lund"});
    rows.AppendRecord({5, "Eva Nyberg", "Malmo"});
    // Record numbers start at 1, so this is David Strand. The new record is inserted in front of
    // him, at row index 3.
    rows.SetRecNo(4);
    TDataSource src;
    src.SetDataSet(&rows);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Inserted record"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    // This grid has no marker column, so the name is column 1, both for SelectColumnIndex and for
    // CellText below.
    for (const char *name : {"ID", "NAME", "CITY"}) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(name));
        col->SetWidth(QByteArray(name) == "NAME" ? 140 : 80);
    }
    grid->SetDataSource(&src);
    window.resize(420, 200);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_Insert);
    // Typing starts in the selected column, so the name is chosen before the first key is sent.
    grid->SelectColumnIndex(1);
    // The first key opens the editor; the rest goes into it.
    QTest::keyClick(grid, Qt::Key_N, Qt::ShiftModifier);
    // The capital N went to the grid and opened the editor. The editor is looked up only now
    // because it did not exist before that key; with the rest typed, the name reads New patient.
    if (auto *ed = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex())))
        QTest::keyClicks(ed, QStringLiteral("ew patient"));
    QApplication::processEvents();
    out << "insert: state " << int(rows.State()) << ", rows " << grid->model()->rowCount() << ", current row "
        << grid->currentIndex().row() << ", row 4 " << grid->CellText(4, 1) << "\n";
    save(window, folder + QStringLiteral("/grid_insert.png"));
    // Five records and the inserted one make six rows. The new row is current at index 3, and
    // David Strand has moved from index 3 to 4.
    const bool ok = rows.State() == dsInsert && grid->model()->rowCount() == 6 && grid->currentIndex().row() == 3 &&
                    grid->CellText(4, 1) == QStringLiteral("David Strand");
    grid->SetDataSource(nullptr);
    return ok ? 0 : 6;
}

// The operator's part for a lookup-button column: CITY is one.
class LookupColumn : public RowColours
{
public:
    // Has to be set before the operator is given to the grid, since IsLookupColumn reads the
    // selected column through it.
    TCustomPowerDBGrid *grid = nullptr;
    // No column is passed in, so the answer is for the one selected in the grid at the moment. It
    // is true for DOCTOR only, and style is written only in that case.
    bool IsLookupColumn(quint8 &style) override
    {
        TColumn *c = grid->GetSelectedColumn();
        if (!c || c->FieldName() != QLatin1String("DOCTOR"))
            return false;
        style = esLookupButton;
        return true;
    }
};

// The in-place editors: an open pick list, an open lookup data list, the
// memo window and a lookup-button editor.
int editorsShot(const QString &folder, QTextStream &out)
{
    TClientDataSet cities;
    cities.FieldDefs().Add(QStringLiteral("CODE"), ftInteger);
    cities.FieldDefs().Add(QStringLiteral("CITY"), ftString, 30);
    cities.CreateDataSet();
    // Raised before each use, so the codes run from 1 for Berlin to 7 for Tallinn. The CITY_ID
    // values below refer to these codes.
    int code = 0;
    for (const char *c : {"Berlin", "Copenhagen", "Helsinki", "Oslo", "Reykjavik", "Stockholm", "Tallinn"})
        cities.AppendRecord({++code, QString::fromLatin1(c)});
    cities.First();
    TClientDataSet rows;
    // Adds both the definition of a stored field and a field object made by hand. The objects are
    // built here and not left to CreateDataSet because the CITY lookup below needs one of its own,
    // with settings that a definition does not carry.
    auto add = [&](TField *f, const char *name, TFieldType type, int size) {
        rows.FieldDefs().Add(QString::fromLatin1(name), type, size);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataSet(&rows);
    };
    add(new TIntegerField, "ID", ftInteger, 0);
    add(new TStringField(30), "NAME", ftString, 30);
    add(new TStringField(12), "STATUS", ftString, 12);
    add(new TIntegerField, "CITY_ID", ftInteger, 0);
    add(new TMemoField, "NOTE", ftMemo, 0);
    add(new TStringField(30), "DOCTOR", ftString, 30);
    // CITY is not stored and so has no definition. Its text is found by matching the row's CITY_ID
    // with CODE in cities: Boris has 1 and shows Berlin, Clara has 6 and shows Stockholm.
    TField *city = new TStringField(30);
    city->SetFieldName(QStringLiteral("CITY"));
    city->SetFieldKind(fkLookup);
    city->SetLookupDataSet(&cities);
    city->LookupKeyFields = QStringLiteral("CODE");
    city->LookupResultField = QStringLiteral("CITY");
    city->KeyFields = QStringLiteral("CITY_ID");
    city->SetDataSet(&rows);
    rows.CreateDataSet();
    // Six values for seven fields: the lookup field comes last and gets none, as it is worked out
    // from CITY_ID, the fourth value.
    const QVariantList data[] = {
        {1, "Anna Berg", "Active", 4, "Allergic to penicillin.\nChecks every spring.", "Dr. Holm"},
        {2, "Boris Lind", "Waiting", 1, "New patient", "Dr. Sand"},
        {3, "Clara Holm", "Discharged", 6, "Referred by the district clinic", "Dr. Holm"},
        {4, "David Strand", "Active", 3, "", "Dr. Berg"},
    };
    for (const QVariantList &r : data)
        rows.AppendRecord(r);
    rows.First();
    TDataSource src;
    src.SetDataSet(&rows);
    // Only a carrier for the lookup, so it is hidden; the user sees and changes the city through
    // the CITY column.
    rows.FieldByName(QStringLiteral("CITY_ID"))->SetVisible(false);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Editors"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    // Only field names are set. The searches by field ID below still find these columns, so a
    // column without an ID of its own answers to its field name.
    for (const char *name : {"ID", "NAME", "STATUS", "CITY", "NOTE", "DOCTOR"})
        grid->Columns()->Add()->SetFieldName(QString::fromLatin1(name));
    grid->FindColumnByFieldID(QStringLiteral("STATUS"))->SetPickList({"Active", "Waiting", "Discharged", "Deceased"});
    grid->SetDataSource(&src);
    // Declared after the window and so destroyed before it. That is why the grid has to be told to
    // let go of the operator at the end of this function.
    LookupColumn op;
    op.cache = &rows;
    op.grid = grid;
    grid->SetGridOperator(&op);
    window.resize(700, 260);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.activateWindow();
    grid->setFocus();
    // The first three editors are shown on Boris's row, which leaves space below it for the lists
    // that drop down.
    rows.SetRecNo(2);
    // Closes an open editor, moves to the named column and opens the editor there with F2. The
    // result may be null, so it is tested after each call, and the next call may make an earlier
    // pointer out of date.
    auto openAt = [&](const char *name) {
        grid->HideEditor();
        grid->SelectColumnIndex(grid->FindColumnByFieldID(QString::fromLatin1(name))->Index());
        QTest::keyClick(grid, Qt::Key_F2);
        QApplication::processEvents();
        return grid->InplaceEditor();
    };
    auto grab = [&](const QRect &area, const QString &file) {
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(folder + file);
    };
    // Reaches 160 pixels below the window, because an open list is a window of its own and can
    // hang over the lower edge.
    const QRect around = window.frameGeometry().adjusted(-10, -10, 10, 160);
    int rc = 0;

    TPowerDBGridInplaceEdit *ed = openAt("STATUS");
    if (!ed || ed->EditStyle() != esPickList)
        return 6;
    // Alt+Down opens the list. The plain Down that follows goes to the list itself and moves its
    // selection, as the open list is what the user's keys would reach.
    QTest::keyClick(ed, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(ed->PickList(), Qt::Key_Down);
    out << "pick list: " << ed->PickList()->count() << " items, " << ed->PickList()->height() << " pixels high\n";
    grab(around, QStringLiteral("/grid_picklist.png"));
    // Escape closes the list without taking the selected item, so the record is not changed by the
    // picture.
    QTest::keyClick(ed->PickList(), Qt::Key_Escape);

    ed = openAt("CITY");
    if (!ed || ed->EditStyle() != esDataList)
        return 7;
    QTest::keyClick(ed, Qt::Key_Down, Qt::AltModifier);
    out << "data list: " << ed->DataList()->count() << " cities, lookup cursor at " << cities.RecNo() << "\n";
    grab(around, QStringLiteral("/grid_datalist.png"));
    QTest::keyClick(ed->DataList(), Qt::Key_Escape);
    // Opening the list and leaving it with Escape must not move the cursor of cities, which First
    // put on record 1. A failure is only noted, so the remaining pictures are still taken.
    if (cities.RecNo() != 1)
        rc = 8;

    // This column holds plain text. The lookup button comes only from the operator's answer, so
    // this also checks that the grid asks it.
    ed = openAt("DOCTOR");
    if (!ed || ed->EditStyle() != esLookupButton)
        return 9;
    grab(window.frameGeometry().adjusted(-10, -10, 10, 10), QStringLiteral("/grid_lookupbutton.png"));

    // Goes to Anna's row, whose note has two lines, so that the memo window has something to show.
    rows.SetRecNo(1);
    ed = openAt("NOTE");
    if (!ed || ed->EditStyle() != esEllipsis)
        return 10;
    // Ctrl+Enter opens the memo window from the cell's editor; the pointer tested next stays null
    // if it did not open.
    QTest::keyClick(ed, Qt::Key_Return, Qt::ControlModifier);
    if (!ed->MemoEdit())
        return 11;
    // Puts the window at a fixed place over the grid, inside the area grabbed below whatever place
    // it chose for itself.
    ed->MemoEdit()->move(window.frameGeometry().left() + 120, window.frameGeometry().top() + 90);
    out << "memo window: " << ed->MemoEdit()->windowTitle() << "\n";
    grab(window.frameGeometry().adjusted(-10, -10, 10, 160), QStringLiteral("/grid_memo.png"));
    ed->MemoEdit()->CloseEditor(false);
    grid->HideEditor();
    // The operator is a local object that is gone before the grid, so the grid must not keep its
    // pointer.
    grid->SetGridOperator(nullptr);
    grid->SetDataSource(nullptr);
    return rc;
}

// The grid's search dialog, the incremental-search pop-up over the grid and
// the filter builder with three rows.
int searchShot(const QString &folder, QTextStream &out)
{
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    rows.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
    rows.CreateDataSet();
    // The names are chosen for the searches below: records 2 and 3 both contain the text of the
    // first search, so the check also shows that the nearer one is found, and record 4 alone
    // begins with the text of the second.
    const char *names[] = {"Иванов Пётр", "Петров-Водкин Кузьма", "Петровская Анна", "Сидорова Вера", "Ёлкин Илья"};
    const char *cities[] = {"Тула", "Омск", "Тула", "Пермь", "Омск"};
    for (int i = 0; i < 5; ++i)
        rows.AppendRecord({i + 1, QString::fromUtf8(names[i]), QString::fromUtf8(cities[i])});
    rows.First();
    TDataSource src;
    src.SetDataSet(&rows);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Search"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    for (const char *name : {"ID", "NAME", "CITY"})
        grid->Columns()->Add()->SetFieldName(QString::fromLatin1(name));
    grid->SetDataSource(&src);
    // With editing on, a typed letter would open the cell's editor. It is switched off so that
    // letters start the incremental search.
    grid->SetOptions(grid->Options() & ~GridOpt(dgEditing));
    window.resize(560, 220);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.activateWindow();
    grid->setFocus();
    // Both searches work in the selected column, here the name.
    grid->SelectColumnIndex(1);
    // Takes a fixed part of the screen, large enough for the window and the dialogs, which the
    // code below moves to places within it.
    auto grabAll = [&](const QString &file) {
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).copy(QRect(0, 0, 760, 520)).save(folder + file);
    };
    // A modal dialog is caught once it shows.
    auto whenShown = [&](const char *cls, std::function<void(QWidget *)> act) {
        // Has to be set up before the key that opens the dialog, because that call returns only
        // when the dialog is closed. The timer goes on ticking in the dialog's own event loop and
        // looks every 20 ms for a visible window of the class.
        auto *timer = new QTimer(&window);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, cls, act] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits(cls) && w->isVisible()) {
                    // Stopped before act runs, since act processes events for its picture and a
                    // further tick would call it a second time. The timer is deleted later because
                    // this code is running inside its own signal.
                    timer->stop();
                    timer->deleteLater();
                    act(w);
                    return;
                }
        });
        timer->start();
    };

    whenShown("TPfSearch", [&](QWidget *w) {
        // The cast relies on whenShown having matched the class by name.
        auto *d = static_cast<TPfSearch *>(w);
        d->ES->setText(QStringLiteral("петров"));
        // Lets the text match anywhere in the name. The text is in lower case while the names
        // begin with a capital, so the expected hit also depends on case being ignored.
        d->cbSubString->setChecked(true);
        d->move(120, 140);
        grabAll(QStringLiteral("/grid_search.png"));
        d->bOk->click();
    });
    // Returns only after the code above has pressed OK, so the record number can be read right
    // away: 2, the first name with the text.
    QTest::keyClick(grid, Qt::Key_F7);
    out << "search: found record " << rows.RecNo() << "\n";
    const bool foundPetrov = rows.RecNo() == 2;

    // The search left the cursor on record 2, so it goes back for the next search to start from
    // the top.
    rows.First();
    window.activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    for (QChar c : QStringLiteral("сид")) {
        // The first letter goes to the grid, which opens the pop-up, and the others go to the
        // pop-up, as the user's typing would. U+0441 is that first letter, and the test works
        // because it occurs only once in the text.
        QWidget *to = c == QChar(0x0441) ? static_cast<QWidget *>(grid) : grid->IncrementalSearchPopup();
        if (!to) {
            out << "no incremental-search pop-up\n";
            return 13;
        }
        // Built by hand with a key code of 0 and only the text set, because the letters are
        // Cyrillic and QTest's key functions take Latin ones.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &press);
        QApplication::processEvents();
    }
    out << "incremental: record " << rows.RecNo() << "\n";
    grabAll(QStringLiteral("/grid_incremental.png"));
    const bool foundSidorova = rows.RecNo() == 4;
    if (QWidget *popup = grid->IncrementalSearchPopup())
        popup->close();

    // Set before the dialog opens, which is to split it into its three conditions, one to a row.
    grid->SetExtraFilter(QStringLiteral("NAME =  'П*' OR CITY = 'Тула' AND ID <> NULL"));
    // The dialog is left with Cancel after the picture. The number of rows is printed for a look
    // and does not affect the result.
    whenShown("TfPFilter", [&](QWidget *w) {
        auto *d = static_cast<TfPFilter *>(w);
        d->SelectRow(1);
        d->move(100, 120);
        out << "filter rows: " << d->ListBox2->count() << "\n";
        grabAll(QStringLiteral("/grid_filter.png"));
        d->bCancel->click();
    });
    QTest::keyClick(grid, Qt::Key_F4);
    grid->SetDataSource(nullptr);
    // One result for both searches; the printed record numbers, 2 and 4 when all is well, tell
    // which one failed.
    return foundPetrov && foundSidorova ? 0 : 12;
}

} // namespace grid_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);

    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // The name has to be the one in the connection string below, after memory:, or the connection
    // does not find the database.
    RegisterStandinDatabase(QStringLiteral("gridshot"), db);
    int rc = 0;
    {
        // The block sees to it that the grid, the query and the connection are gone before the
        // database is unregistered.
        TADOConnection connection;
        connection.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:gridshot;Initial Catalog=X"));
        connection.Execute(QStringLiteral(
            "create table PATIENT(ID int not null primary key, NAME varchar(60), BORN datetime, NOTE varchar(200))\n"
            "insert PATIENT values(1, 'Anna Berg', '1961-04-12', 'Allergic to penicillin; checks every spring')\n"
            "insert PATIENT values(2, 'Boris Lind', '1978-11-02', 'New patient')\n"
            "insert PATIENT values(3, 'Clara Holm', '1990-01-30', 'Referred by the district clinic, see the letter of March')\n"
            "insert PATIENT values(4, 'David Strand', '1955-07-19', '')\n"
            "insert PATIENT values(5, 'Eva Nyberg', '2001-09-09', 'Moved from another region; records asked for')\n"
            "insert PATIENT values(6, 'Filip Sand', '1969-03-03', 'Diet advice given')"));
        TADOQuery query;
        query.SetConnection(&connection);
        // The order by ID matters: the check below expects the patient with ID 3 at row index 2.
        query.SetSQLText(QStringLiteral("select ID, NAME, BORN, NOTE from PATIENT order by ID"));
        query.Open();
        // No columns are added to this grid, so it makes them from the query's fields, and the
        // labels and display widths have to be set before the grid gets its source.
        query.FieldByName(QStringLiteral("ID"))->SetDisplayLabel(QStringLiteral("Code"));
        query.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Patient name"));
        query.FieldByName(QStringLiteral("BORN"))->SetDisplayLabel(QStringLiteral("Date of birth"));
        query.FieldByName(QStringLiteral("NOTE"))->SetDisplayLabel(QStringLiteral("Note"));
        query.FieldByName(QStringLiteral("NAME"))->SetDisplayWidth(16);
        query.FieldByName(QStringLiteral("BORN"))->SetDisplayWidth(12);
        query.FieldByName(QStringLiteral("NOTE"))->SetDisplayWidth(30);
        // The current row's colour every program's environment switches on.
        SetCurrentRowHighlight(true, 0x00F0C0B0u);
        TDataSource src;
        src.SetDataSet(&query);

        QWidget window;
        window.setWindowTitle(QStringLiteral("Patients"));
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new TPowerDBGrid(&window);
        grid->setObjectName(QStringLiteral("grdPatients"));
        layout->addWidget(grid);
        grid->SetDataSource(&src);
        grid->SetLinesInRow(3);
        // The columns share the grid's width in proportion, which the sum of the widths below
        // checks.
        grid->SetResizeType(rtPropResize);
        window.resize(640, 300);
        window.move(20, 20);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        // Moves the query and not the grid; that the grid's current row follows is part of the
        // check.
        query.Locate(QStringLiteral("ID"), 3, {});
        window.activateWindow();
        grid->setFocus();
        QApplication::processEvents();

        // The width left for the columns, without the scroll bar and the fixed parts at the side.
        // The loop counts each column with one pixel more than its width.
        const int available = grid->width() - grid->ScrollBarWidth() - 12 - 4;
        int total = 0;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            total += grid->Columns()->Items(i)->Width() + 1;
        out << "columns " << grid->Columns()->Count() << ", widths fill " << total << " of " << available
            << " pixels\n";
        out << "row height " << grid->DefaultRowHeight() << " (3 lines), title " << grid->TitleRowHeight() << "\n";
        out << "current row " << grid->currentIndex().row() << " for record " << query.RecNo() << "\n";
        // One pixel of difference is allowed for, as proportional widths are rounded to whole
        // pixels. On a failure the picture is still saved, so that it can be looked at.
        if (std::abs(total - available) > 1 || grid->currentIndex().row() != 2)
            rc = 2;
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).copy(window.frameGeometry().adjusted(-10, -10, 10, 10))
            .save(folder + QStringLiteral("/grid.png"));
        grid->SetDataSource(nullptr);
    }
    UnregisterStandinDatabase(QStringLiteral("gridshot"));
    // From here on each picture is taken only if all before it succeeded, so the first failure
    // skips the rest and its number reaches the caller unchanged.
    if (rc == 0)
        rc = grid_shots_cpp::marksShot(folder, out);
    if (rc == 0)
        rc = grid_shots_cpp::titlesShot(folder, out);
    if (rc == 0)
        rc = grid_shots_cpp::inputShot(folder, out);
    if (rc == 0)
        rc = grid_shots_cpp::insertShot(folder, out);
    if (rc == 0)
        rc = grid_shots_cpp::editorsShot(folder, out);
    if (rc == 0)
        rc = grid_shots_cpp::searchShot(folder, out);
    return rc;
}
