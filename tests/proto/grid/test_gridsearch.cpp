// The grid's own search and filter: filter rows read and written, the
// conditions each kind of field offers, the grid's part of the Filter text
// beside an outside part, searches with their flags over Cyrillic texts, F3,
// the wait window's cancel, the search column, the incremental-search pop-up
// (placement and keys) and the filter builder opened by F4.
#include "orv_lib/proto/ui/grid/gridsearch.h"

#include "orv_lib/common/data/queryfake.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_gridsearch_cpp {

// The fields shared by the row tests: one for each kind of value, then CITY as a lookup and KIND
// with an extra flag, both of which offer fewer conditions. Captions differ from names, so a test
// can tell the displayed text from the filter text.
TFilterRows sampleFields()
{
    TFilterRows rows;
    rows.AddField(QStringLiteral("A"), QStringLiteral("Поле А"), ftInteger, fkData);
    rows.AddField(QStringLiteral("B"), QStringLiteral("Поле Б"), ftInteger, fkData);
    rows.AddField(QStringLiteral("NAME"), QStringLiteral("Фамилия"), ftString, fkData);
    rows.AddField(QStringLiteral("PRICE"), QStringLiteral("Цена"), ftFloat, fkData);
    rows.AddField(QStringLiteral("BORN"), QStringLiteral("Родился"), ftDate, fkData);
    rows.AddField(QStringLiteral("FLAG"), QStringLiteral("Флаг"), ftBoolean, fkData);
    rows.AddField(QStringLiteral("CITY"), QStringLiteral("Город"), ftString, fkLookup);
    rows.AddField(QStringLiteral("KIND"), QStringLiteral("Вид"), ftInteger, fkData, true);
    return rows;
}

// Parse and Collect must be exact inverses: each text comes back unchanged, including the two
// spaces in front of a starts-with pattern.
TEST(GridFilterRows, TextsReadAndWrittenBack)
{
    const TFilterRows rows = sampleFields();
    struct Case {
        const char *text;
        int count;
        bool secondOr;
        const char *display; // of the last row
    };
    const Case cases[] = {
        {"A = 1 OR B = 2", 2, true, " OR Поле Б = 2"},
        {"NAME =  'Ив*'", 1, false, "Фамилия =  'Ив*'"},
        {"NAME = NULL AND PRICE <> NULL", 2, false, " AND Цена <> NULL"},
        {"NAME = 'O''Neil' AND NAME <> 'a AND b'", 2, false, " AND Фамилия <> 'a AND b'"},
        {"BORN >= '01.02.2020' OR PRICE <= -1.5", 2, true, " OR Цена <= -1.5"},
        {"A = [B]", 1, false, "Поле А = Поле Б"},
        {"FLAG = true AND KIND <> 3", 2, false, " AND Вид <> 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QList<TFilterRow> parsed;
        ASSERT_TRUE(rows.Parse(QString::fromUtf8(c.text), parsed));
        ASSERT_EQ(parsed.size(), c.count);
        // The connector is kept in the row that follows it, so OR between two rows is a property
        // of the second.
        EXPECT_EQ(parsed.size() > 1 && parsed.at(1).Or, c.secondOr);
        // A single row is also the first and shows no connector; a later one begins with " OR " or
        // " AND ". The display uses captions, while Collect below writes field names.
        EXPECT_EQ(rows.RowText(parsed.last(), parsed.size() == 1, true), QString::fromUtf8(c.display));
        QString error;
        EXPECT_EQ(rows.Collect(parsed, nullptr, &error), QString::fromUtf8(c.text));
        EXPECT_TRUE(error.isEmpty());
    }
    // The value of a starts-with row and of a quoted text.
    QList<TFilterRow> parsed;
    ASSERT_TRUE(rows.Parse(QStringLiteral("NAME =  'Ив*' OR NAME = 'O''Neil'"), parsed));
    EXPECT_EQ(parsed.at(0).Condition, fcStartsWith);
    // The row keeps the bare text: the star becomes the condition, and the doubled quote in
    // 'O''Neil' becomes a single one.
    EXPECT_EQ(parsed.at(0).Value, QStringLiteral("Ив"));
    EXPECT_EQ(parsed.at(1).Value, QStringLiteral("O'Neil"));
    // Texts that are no rows over the fields are refused as a whole.
    for (const char *bad : {"X = 1", "A = 'x'", "NAME = Ivanov", "A = 1 OR", "(A = 1)", "NAME = 'open",
                            "PRICE > 1e5", "A > 1 AND CITY > 'x'", "FLAG <> true", "NAME = ''"}) {
        SCOPED_TRACE(bad);
        QList<TFilterRow> out;
        // One bad part refuses the whole text. In "A > 1 AND CITY > 'x'" the first row is fine,
        // but a lookup field has no "greater", so the output stays empty.
        EXPECT_FALSE(rows.Parse(QString::fromUtf8(bad), out));
        EXPECT_TRUE(out.isEmpty());
    }
}

// A row lists, in order, its connector, field index, condition, kind of value, the value text and
// the index of a compared field, -1 when there is none.
TEST(GridFilterRows, RowsBuiltFromTheEditors)
{
    const TFilterRows rows = sampleFields();
    // Indexes are looked up by name, so the cases do not depend on the order in sampleFields().
    const int name = rows.FieldIndex(QStringLiteral("NAME")), price = rows.FieldIndex(QStringLiteral("PRICE"));
    const int a = rows.FieldIndex(QStringLiteral("A"));
    struct Case {
        TFilterRow row;
        const char *text;
        const char *error; // part of the message
    };
    const Case cases[] = {
        {{false, name, fcStartsWith, fvkValue, QStringLiteral("Ив"), -1}, "NAME =  'Ив*'", ""},
        // Empty whatever the value held.
        {{false, name, fcEmpty, fvkValue, QStringLiteral("x"), -1}, "NAME = NULL", ""},
        {{false, name, fcFilled, fvkValue, QString(), -1}, "NAME <> NULL", ""},
        {{false, name, fcEqual, fvkData, QStringLiteral("it's"), -1}, "NAME = 'it''s'", ""},
        // Numbers in the filter language's form, either separator typed.
        {{false, price, fcGreater, fvkValue, QStringLiteral("1,5"), -1}, "PRICE > 1.5", ""},
        {{false, price, fcGreater, fvkValue, QStringLiteral(" 2.50 "), -1}, "PRICE > 2.5", ""},
        {{false, a, fcLess, fvkValue, QStringLiteral("12"), -1}, "A < 12", ""},
        {{false, price, fcEqual, fvkValue, QStringLiteral("1 OR 1=1"), -1}, "", "Цена"},
        {{false, a, fcEqual, fvkValue, QStringLiteral("1.5"), -1}, "", "Поле А"},
        {{false, a, fcEqual, fvkFields, QString(), price}, "A = [PRICE]", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        // Numbers are parsed and written anew: "1,5" gives 1.5 and " 2.50 " gives 2.5. "1 OR 1=1"
        // is no number, so it yields an empty text and an error instead of getting into the
        // filter; 1.5 is refused for the integer field A.
        EXPECT_EQ(rows.Collect({c.row}, nullptr, &error), QString::fromUtf8(c.text));
        // Every string contains the empty one, so for good rows this check passes by itself and
        // the next one requires that there was no error.
        EXPECT_EQ(error.contains(QString::fromUtf8(c.error)), true);
        EXPECT_EQ(error.isEmpty(), *c.error == 0);
    }
    // Undefined rows are left out; a connector only between rows.
    TFilterRow undefined;
    // Its connector is OR, but with the undefined row left out it becomes the first one written,
    // so the result is plain "A = 3".
    TFilterRow second{true, a, fcEqual, fvkValue, QStringLiteral("3"), -1};
    EXPECT_EQ(rows.Collect({undefined, second}), QStringLiteral("A = 3"));
}

// Text offers all nine conditions, numbers and dates lose starts-with, and a boolean keeps only
// equality. The lookup and the flagged field keep equality and the two emptiness checks. The order
// of the list is compared as well.
TEST(GridFilterRows, ConditionsPerKindOfField)
{
    const TFilterRows rows = sampleFields();
    const QList<int> all{fcEqual, fcNotEqual, fcGreater, fcNotLess, fcLess, fcNotGreater, fcStartsWith, fcEmpty,
                         fcFilled};
    const QList<int> noPrefix{fcEqual, fcNotEqual, fcGreater, fcNotLess, fcLess, fcNotGreater, fcEmpty, fcFilled};
    const QList<int> fixed{fcEqual, fcNotEqual, fcEmpty, fcFilled};
    struct Case {
        const char *field;
        QList<int> conditions;
    };
    for (const Case &c : {Case{"NAME", all}, Case{"A", noPrefix}, Case{"BORN", noPrefix}, Case{"FLAG", {fcEqual}},
                          Case{"CITY", fixed}, Case{"KIND", fixed}}) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(rows.ConditionsFor(rows.FieldIndex(QString::fromLatin1(c.field))), c.conditions);
    }
    EXPECT_EQ(FilterConditionCaption(fcStartsWith), GridText(32));
}

// A visible grid over a six-record data set, with the application's dialog object swapped for one
// that records messages. Tests drive it with real key and mouse events and then look at the data
// set's record number, filter and record count.
class GridSearch : public ::testing::Test
{
public:
    void SetUp() override
    {
        dialog = std::make_shared<test_support::RecordingDialog>();
        // Kept so that TearDown can put it back; the factory is shared by the whole process.
        oldDialog = TOrvAppComponentFactory::Instance().GetDialog();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        ds.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
        ds.CreateDataSet();
        // The expected record numbers rest on this order. Ignoring case, "петров" begins records
        // 2, 3 and 6 and is the whole of 3 only. The cities alternate: Тула for 1, 3, 5 and Омск
        // for 2, 4, 6.
        const char *names[] = {"Иванов", "ПЕТРОВ-ВОДКИН", "петров", "Сидорова", "Ёлкин", "Петровская"};
        for (int i = 0; i < 6; ++i)
            ds.AppendRecord({i + 1, QString::fromUtf8(names[i]), i % 2 ? QStringLiteral("Омск") : QStringLiteral("Тула")});
        ds.First();
        src.SetDataSet(&ds);
        for (const char *name : {"ID", "NAME", "CITY"})
            grid.Columns()->Add()->SetFieldName(QString::fromLatin1(name));
        grid.SetDataSource(&src);
        // Searches run without the wait window unless a test turns it on again.
        grid.SetShowSearchWait(false);
        grid.resize(420, 200);
        grid.show();
        // Key events and cell geometry need a window that is really on screen; a failed assertion
        // here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.activateWindow();
        grid.setFocus();
    }
    void TearDown() override
    {
        grid.SetDataSource(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(oldDialog);
    }
    // Runs act on the first visible dialog of class T once it shows.
    template <class T>
    void onDialog(std::function<void(T *)> act)
    {
        // Call this before the action that opens the dialog, since that action returns only when
        // the dialog is closed. The zero timer runs inside the dialog's own event loop and looks
        // for it there, so act must also close the dialog.
        auto *timer = new QTimer(&grid);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
                    // Stopped before act runs: act may process events itself, and a live timer
                    // would then enter it a second time.
                    timer->stop();
                    // Deleted later, not at once, because this code is running in the timer's own
                    // signal.
                    timer->deleteLater();
                    act(d);
                    return;
                }
        });
        timer->start();
    }
    // Typed characters (any letters: key code 0 with the text).
    static void type(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            // Delivered synchronously, so the result can be checked as soon as type() returns.
            QApplication::sendEvent(w, &press);
        }
    }

    std::shared_ptr<test_support::RecordingDialog> dialog;
    IAppDialogPtr oldDialog;
    TClientDataSet ds;
    TDataSource src;
    // Declared last and so destroyed first, before the data source and the data set it shows.
    TPowerDBGrid grid;
};

// Without flags a search matches the beginning of the value and respects case: "Петров" finds 6
// (Петровская), and with sfWhole it finds nothing. "ро" begins no name, but with sfSubString it is
// found inside ПЕТРОВ-ВОДКИН.
TEST_F(GridSearch, FlagsOverCyrillicTexts)
{
    using G = TCustomPowerDBGrid;
    struct Case {
        const char *text;
        int flags;
        int recNo; // 0: nothing found
    };
    const Case cases[] = {
        {"пе", G::sfIgnoreCase, 2},
        {"ро", G::sfIgnoreCase, 0},
        {"ро", G::sfIgnoreCase | G::sfSubString, 2},
        {"петров", G::sfIgnoreCase | G::sfWhole, 3},
        {"петров", 0, 3},
        {"Петров", 0, 6},
        {"Петров", G::sfWhole, 0},
        {"ёлк", G::sfIgnoreCase, 5},
        {"ВОДКИН", G::sfSubString, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        ds.First();
        // For a search that ignores case the text is set in upper case, the form in which the F7
        // dialog stores it too.
        grid.SetSearchText(c.flags & G::sfIgnoreCase ? QString::fromUtf8(c.text).toUpper() : QString::fromUtf8(c.text));
        // Each case searches from the top; First() above also fixes record 1 as the place to
        // return to when nothing is found.
        grid.SetSearchFlags(c.flags | G::sfFromStart);
        const bool found = grid.FindValue(QStringLiteral("NAME"), true);
        EXPECT_EQ(found, c.recNo != 0);
        // Nothing found: back on the record the search started from.
        EXPECT_EQ(ds.RecNo(), c.recNo ? c.recNo : 1);
    }
}

TEST_F(GridSearch, F3RepeatsAfterTheFoundRecordAndF7AsksFirst)
{
    grid.SelectColumnIndex(1);
    // F3 without a search text does nothing.
    QTest::keyClick(&grid, Qt::Key_F3);
    EXPECT_EQ(ds.RecNo(), 1);
    // F7: the dialog takes the text and the flags.
    onDialog<TPfSearch>([](TPfSearch *d) {
        EXPECT_TRUE(d->cbAddFilter->isVisible());
        EXPECT_TRUE(d->windowTitle().endsWith(QStringLiteral("NAME")));
        d->ES->setText(QStringLiteral("петров"));
        d->cbSubString->click();
        d->cbFromStart->setChecked(true);
        d->bOk->click();
    });
    QTest::keyClick(&grid, Qt::Key_F7);
    EXPECT_EQ(grid.SearchText(), QStringLiteral("ПЕТРОВ"));
    // The text typed in lower case is kept in upper case, because ignoring case is on when the
    // dialog opens, and record 2 is the first match.
    EXPECT_EQ(ds.RecNo(), 2);
    // F3 goes on from the current record although the dialog had "from start" checked: 3, then 6.
    // After 6 nothing matches, so the third press stays there and does not wrap round.
    for (int expected : {3, 6, 6}) {
        QTest::keyClick(&grid, Qt::Key_F3);
        EXPECT_EQ(ds.RecNo(), expected);
    }
    EXPECT_EQ(grid.GetSelectedColumnIndex(), 1);
    // Whole value and substring exclude each other; Cancel changes nothing.
    onDialog<TPfSearch>([](TPfSearch *d) {
        d->cbWhole->click();
        EXPECT_FALSE(d->cbSubString->isChecked());
        d->cbSubString->click();
        EXPECT_FALSE(d->cbWhole->isChecked());
        d->ES->setText(QStringLiteral("x"));
        d->bCancel->click();
    });
    QTest::keyClick(&grid, Qt::Key_F7);
    // The "x" typed before Cancel must not replace the text that F3 repeats.
    EXPECT_EQ(grid.SearchText(), QStringLiteral("ПЕТРОВ"));
    // Add to filter: the field equals the quoted text.
    onDialog<TPfSearch>([](TPfSearch *d) {
        d->ES->setText(QStringLiteral("Тула"));
        // Case counts here, so the text goes into the filter as typed, not in upper case.
        d->cbIgnoreCase->setChecked(false);
        d->cbAddFilter->setChecked(true);
        d->bOk->click();
    });
    grid.SelectColumnIndex(2);
    QTest::keyClick(&grid, Qt::Key_F7);
    EXPECT_EQ(ds.Filter(), QStringLiteral("CITY = 'Тула'"));
    // Тула is the city of records 1, 3 and 5.
    EXPECT_EQ(ds.RecordCount(), 3);
}

// The text occurs in none of the 5000 rows, so the walk lasts long enough for the wait window to
// open, and Escape in that window ends it.
TEST_F(GridSearch, WaitWindowCancelsTheWalk)
{
    TClientDataSet big;
    big.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    big.CreateDataSet();
    QList<QVariantList> rows;
    for (int i = 0; i < 5000; ++i)
        rows.append({QStringLiteral("row %1").arg(i)});
    big.AppendRows(rows);
    // Starting away from the first record shows that a cancelled search returns to where it began.
    big.SetRecNo(10);
    src.SetDataSet(&big);
    grid.SetShowSearchWait(true);
    grid.SetSearchText(QStringLiteral("NONE"));
    grid.SetSearchFlags(TCustomPowerDBGrid::sfIgnoreCase | TCustomPowerDBGrid::sfSubString);
    bool shown = false;
    onDialog<TfWait>([&](TfWait *w) {
        shown = true;
        EXPECT_EQ(w->windowTitle(), GridText(7));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(grid.FindValue(QStringLiteral("NAME"), false));
    EXPECT_TRUE(shown);
    EXPECT_EQ(big.RecNo(), 10);
    // The grid must leave the local data set before that goes out of scope.
    src.SetDataSet(&ds);
}

// The grid's own condition and a condition set from outside share one Filter text. The steps build
// on each other: setting replaces only the own part, adding extends it with AND, and clearing
// leaves the outside part untouched.
TEST_F(GridSearch, ExtraFilterBesideAnOutsideFilter)
{
    ds.SetFilter(QStringLiteral("ID > 1"));
    ds.SetFiltered(true);
    struct Step {
        std::function<void(TCustomPowerDBGrid &)> act;
        const char *filter;
        int rows;
    };
    const Step steps[] = {
        {[](TCustomPowerDBGrid &g) { g.SetExtraFilter(QStringLiteral("CITY = 'Омск'")); }, "ID > 1 AND CITY = 'Омск'", 3},
        {[](TCustomPowerDBGrid &g) { g.SetExtraFilter(QStringLiteral("CITY = 'Тула'")); }, "ID > 1 AND CITY = 'Тула'", 2},
        {[](TCustomPowerDBGrid &g) { g.AddExtraFilter(QStringLiteral("ID < 5")); },
         "ID > 1 AND CITY = 'Тула' AND ID < 5", 1},
        {[](TCustomPowerDBGrid &g) { g.ClearExtraFilter(); }, "ID > 1", 5},
        // The same condition inside the outside part stays there.
        {[](TCustomPowerDBGrid &g) { g.SetExtraFilter(QStringLiteral("ID > 1")); }, "ID > 1 AND ID > 1", 5},
        {[](TCustomPowerDBGrid &g) { g.ClearExtraFilter(); }, "ID > 1", 5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.filter);
        s.act(grid);
        EXPECT_EQ(ds.Filter(), QString::fromUtf8(s.filter));
        EXPECT_TRUE(ds.Filtered());
        // Of records 2 to 6, three are in Омск and two (3 and 5) in Тула; ID < 5 then leaves only
        // record 3.
        EXPECT_EQ(ds.RecordCount(), s.rows);
    }
    // A part holding OR is one term.
    ds.SetFilter(QStringLiteral("ID = 1 OR ID = 2"));
    grid.SetExtraFilter(QStringLiteral("CITY = 'Тула'"));
    // AND binds tighter than OR, so the outside part is put in brackets before the own part is
    // joined to it.
    EXPECT_EQ(ds.Filter(), QStringLiteral("(ID = 1 OR ID = 2) AND CITY = 'Тула'"));
    EXPECT_EQ(ds.RecordCount(), 1);
    // The brackets belong to the joined text only and are not part of what OutsideFilter returns.
    EXPECT_EQ(grid.OutsideFilter(), QStringLiteral("ID = 1 OR ID = 2"));
    // F8 clears the own part.
    QTest::keyClick(&grid, Qt::Key_F8);
    EXPECT_EQ(ds.Filter(), QStringLiteral("ID = 1 OR ID = 2"));
    // Someone else rewrote the Filter text: the own part is gone with it.
    grid.SetExtraFilter(QStringLiteral("ID < 3"));
    // The new text no longer holds the grid's "ID < 3", so the part added next starts afresh and
    // the old one does not come back.
    ds.SetFilter(QStringLiteral("ID > 4"));
    grid.AddExtraFilter(QStringLiteral("CITY = 'Омск'"));
    EXPECT_EQ(ds.Filter(), QStringLiteral("ID > 4 AND CITY = 'Омск'"));
}

TEST_F(GridSearch, SearchColumnByTitleDoubleClick)
{
    QList<std::pair<int, bool>> events;
    grid.OnChangeSearchState = [&](TCustomPowerDBGrid *, TColumn *c, bool on) { events.append({c->Index(), on}); };
    QHeaderView *titles = grid.horizontalHeader();
    // Clicks five pixels inside the title, clear of the edge where a header section is resized.
    auto dbl = [&](int col) {
        QTest::mouseDClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(titles->sectionViewportPosition(col) + 5, titles->height() / 2));
    };
    // A double click makes the column the search column, and a second one on the same title takes
    // it away again.
    dbl(2);
    EXPECT_EQ(grid.Columns()->SearchColumn(), grid.Columns()->Items(2));
    dbl(1);
    EXPECT_EQ(grid.Columns()->SearchColumn(), grid.Columns()->Items(1));
    dbl(1);
    EXPECT_EQ(grid.Columns()->SearchColumn(), nullptr);
    // Moving the search column reports the old one going off before the new one comes on: {2,
    // false}, then {1, true}.
    EXPECT_EQ(events, (QList<std::pair<int, bool>>{{2, true}, {2, false}, {1, true}, {1, false}}));
    // Without a search column, preference 1 searches the current column.
    grid.SelectColumnIndex(2);
    EXPECT_EQ(grid.SearchTargetColumn(), grid.Columns()->Items(2));
    dbl(1);
    EXPECT_EQ(grid.SearchTargetColumn(), grid.Columns()->Items(1));
    // With preference 0 the current column is searched even though column 1 is still the search
    // column.
    grid.SetSearchColumnPreference(0);
    EXPECT_EQ(grid.SearchTargetColumn(), grid.Columns()->Items(2));
}

// The pop-up opens beside the cell, on the side facing the middle of the screen. The grid is put
// in each corner in turn to cover the four placements.
TEST_F(GridSearch, IncrementalPopupPlacementAndKeys)
{
    // Editing is taken out of the options so that a typed letter starts a search in the cell.
    grid.SetOptions(grid.Options() & ~GridOpt(dgEditing));
    grid.SelectColumnIndex(1);
    const QRect area = grid.screen()->geometry();
    struct Quadrant {
        bool right, bottom;
    };
    for (const Quadrant &q : {Quadrant{false, false}, Quadrant{true, false}, Quadrant{false, true},
                              Quadrant{true, true}}) {
        SCOPED_TRACE(std::to_string(q.right) + std::to_string(q.bottom));
        const QPoint corner(q.right ? area.right() - grid.frameGeometry().width() : area.left(),
                            q.bottom ? area.bottom() - grid.frameGeometry().height() : area.top());
        grid.move(corner);
        // The window system may carry out a move later, so the geometry is read only once the
        // position has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid.pos() == corner; }));
        ds.First();
        // Remembered before typing: the search moves the current record to 2, but the pop-up stays
        // by the row where typing began.
        const int row = grid.currentIndex().row();
        type(&grid, QStringLiteral("п"));
        auto *popup = qobject_cast<TfSearch2 *>(grid.IncrementalSearchPopup());
        ASSERT_TRUE(popup);
        ASSERT_TRUE(popup->isVisible());
        // Beside the cell of the row current when typing began.
        const QRect local = grid.visualRect(grid.model()->index(row, 1));
        const QRect cell(grid.viewport()->mapToGlobal(local.topLeft()), local.size());
        // Both sides are doubled centres, left + right of the cell against twice the middle of the
        // screen, which avoids halving whole numbers.
        const bool leftHalf = cell.left() + cell.right() < area.left() * 2 + area.width();
        const bool upperHalf = cell.top() + cell.bottom() < area.top() * 2 + area.height();
        EXPECT_EQ(leftHalf, !q.right);
        EXPECT_EQ(upperHalf, !q.bottom);
        // QRect::right() is the last pixel inside the cell, so the pop-up starts at right() + 1;
        // on the other side its width ends exactly at cell.left(). In both cases they touch
        // without overlapping.
        if (leftHalf)
            EXPECT_EQ(popup->x(), cell.right() + 1);
        else
            EXPECT_EQ(popup->x() + popup->width(), cell.left());
        if (upperHalf)
            EXPECT_EQ(popup->y(), cell.bottom() + 1);
        else
            EXPECT_EQ(popup->y() + popup->height(), cell.top());
        // "п" found "ПЕТРОВ-ВОДКИН" (case-insensitive, by prefix).
        EXPECT_EQ(ds.RecNo(), 2);
        EXPECT_EQ(popup->Panel1->text(), QStringLiteral(" п_"));
        // The pop-up is deleted some time after close(); the guarded pointer turns null then, and
        // the next corner must not start before that.
        QPointer<TfSearch2> guard(popup);
        popup->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }));
    }
    // Typing narrows, Backspace widens; Down goes to the grid on key-down
    // and the pop-up closes on key-up.
    ds.First();
    type(&grid, QStringLiteral("п"));
    auto *popup = qobject_cast<TfSearch2 *>(grid.IncrementalSearchPopup());
    ASSERT_TRUE(popup);
    type(popup, QStringLiteral("етровс"));
    // The letters add to the "п" that opened the pop-up, and of the three matching names only
    // record 6 begins with "петровс".
    EXPECT_EQ(popup->Text(), QStringLiteral("петровс"));
    EXPECT_EQ(popup->Panel1->text(), QStringLiteral(" петровс_"));
    EXPECT_EQ(ds.RecNo(), 6);
    // No record begins with it: the record stays.
    type(popup, QStringLiteral("z"));
    // The unmatched "z" still joins the text, which is why two Backspaces are needed below to get
    // back to "петров".
    EXPECT_EQ(ds.RecNo(), 6);
    QTest::keyClick(popup, Qt::Key_Backspace);
    QTest::keyClick(popup, Qt::Key_Backspace);
    EXPECT_EQ(popup->Text(), QStringLiteral("петров"));
    // A shorter text searches again from the top: record 6 also begins with "петров", but 2 is the
    // first that does.
    EXPECT_EQ(ds.RecNo(), 2);
    QPointer<TfSearch2> guard(popup);
    // Press and release are sent apart because they do different things: the press moves the grid
    // from 2 to 3, the release closes the pop-up.
    QTest::keyPress(popup, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ds.RecNo() == 3; }));
    EXPECT_TRUE(guard && guard->isVisible());
    QTest::keyRelease(popup, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }));
    EXPECT_EQ(ds.RecNo(), 3);
}

TEST_F(GridSearch, FilterDialogBuildsTheOwnPart)
{
    ds.SetFilter(QStringLiteral("ID > 1"));
    ds.SetFiltered(true);
    // Counts the OnSetFilter calls; accepting the dialog must make exactly one, although three
    // rows were entered.
    int setFilterCalls = 0;
    grid.OnSetFilter = [&](TCustomPowerDBGrid *, QString &value, bool &filtered) {
        ++setFilterCalls;
        EXPECT_TRUE(filtered);
        Q_UNUSED(value);
    };
    // Three rows: NAME starts with "П", OR CITY is "Тула", AND ID not empty.
    onDialog<TfPFilter>([](TfPFilter *d) {
        EXPECT_EQ(d->windowTitle(), GridText(15));
        // No OnGetDistinctValues handler is set in this test, so there are no values to offer and
        // the button is off.
        EXPECT_FALSE(d->bData->isEnabled());
        // A new filter opens with one undefined row, ready to be filled through the editors.
        ASSERT_EQ(d->ListBox2->count(), 1);
        EXPECT_EQ(d->ListBox2->item(0)->text(), GridText(25));
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("NAME")));
        // Looked up by condition code, since the offered list differs from field to field and a
        // position in it means nothing by itself.
        d->cbCondition->setCurrentIndex(d->cbCondition->findData(int(fcStartsWith)));
        d->eValue->setText(QStringLiteral("П"));
        EXPECT_TRUE(d->bNew->isEnabled());
        // Appends a row and makes it current, so bOr and the editors below work on the new one.
        d->bNew->click();
        d->bOr->click();
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("CITY")));
        d->cbCondition->setCurrentIndex(d->cbCondition->findData(int(fcEqual)));
        d->eValue->setText(QStringLiteral("Тула"));
        d->bNew->click();
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("ID")));
        d->cbCondition->setCurrentIndex(d->cbCondition->findData(int(fcFilled)));
        EXPECT_EQ(d->ListBox2->item(1)->text(), QStringLiteral(" OR CITY = 'Тула'"));
        d->bOk->click();
    });
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(grid.ExtraFilter(), QStringLiteral("NAME =  'П*' OR CITY = 'Тула' AND ID <> NULL"));
    // The own part holds an OR, so this time it is the one put in brackets; the outside condition
    // needs none.
    EXPECT_EQ(ds.Filter(), QStringLiteral("ID > 1 AND (NAME =  'П*' OR CITY = 'Тула' AND ID <> NULL)"));
    EXPECT_EQ(setFilterCalls, 1);
    // AND binds first, so the rows mean "П at the start, or Тула with a filled ID". Past ID 1 that
    // gives 2 and 6 by name and 3 and 5 by city.
    EXPECT_EQ(ds.RecordCount(), 4);

    // Opened again, the rows come back; a number that does not parse is
    // refused with the field named, and Cancel keeps everything.
    onDialog<TfPFilter>([&](TfPFilter *d) {
        // The rows are parsed back from the grid's own part alone; the outside "ID > 1" does not
        // show up among them.
        ASSERT_EQ(d->ListBox2->count(), 3);
        // Only rows after the first have a connector.
        EXPECT_FALSE(d->bOr->isEnabled());
        d->SelectRow(1);
        EXPECT_TRUE(d->bOr->isEnabled());
        EXPECT_TRUE(d->bOr->isChecked());
        EXPECT_EQ(d->eValue->text(), QStringLiteral("Тула"));
        d->SelectRow(2);
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("ID")));
        d->cbCondition->setCurrentIndex(d->cbCondition->findData(int(fcEqual)));
        d->eValue->setText(QStringLiteral("1 OR 1=1"));
        d->bOk->click();
        // A refused value keeps the dialog open with a message, so the entry can be corrected or
        // cancelled.
        EXPECT_TRUE(d->isVisible());
        ASSERT_FALSE(dialog->messages.isEmpty());
        EXPECT_TRUE(dialog->messages.last().contains(QStringLiteral("ID")));
        d->bCancel->click();
    });
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(ds.Filter(), QStringLiteral("ID > 1 AND (NAME =  'П*' OR CITY = 'Тула' AND ID <> NULL)"));

    // A part that is no rows opens the builder empty and is kept as an
    // outside condition.
    grid.SetExtraFilter(QStringLiteral("ID < 5.5"));
    EXPECT_EQ(ds.Filter(), QStringLiteral("ID > 1 AND ID < 5.5"));
    onDialog<TfPFilter>([](TfPFilter *d) {
        EXPECT_FALSE(d->Parsed);
        EXPECT_EQ(d->ListBox2->count(), 1);
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("CITY")));
        d->cbCondition->setCurrentIndex(d->cbCondition->findData(int(fcEqual)));
        d->eValue->setText(QStringLiteral("Омск"));
        d->bOk->click();
    });
    QTest::keyClick(&grid, Qt::Key_F4);
    // What the builder could not show is kept, and the new row is joined after it with AND instead
    // of replacing it.
    EXPECT_EQ(ds.Filter(), QStringLiteral("ID > 1 AND ID < 5.5 AND CITY = 'Омск'"));
}

// The converter works both ways: rows to data set text when the filter is set, and data set text
// back to rows when the dialog opens again. The builder itself sees only the plain field name.
TEST_F(GridSearch, FilterRowsGoThroughTheConverter)
{
    // The data set's text names the city field in brackets; the rows do not.
    grid.OnConvertFilter = [](TCustomPowerDBGrid *, bool toDataSet, QString &internal, QString &external) {
        if (toDataSet)
            external = QString(internal).replace(QStringLiteral("CITY"), QStringLiteral("[CITY]"));
        else
            internal = QString(external).replace(QStringLiteral("[CITY]"), QStringLiteral("CITY"));
    };
    onDialog<TfPFilter>([](TfPFilter *d) {
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("CITY")));
        d->cbCondition->setCurrentIndex(d->cbCondition->findData(int(fcNotEqual)));
        d->eValue->setText(QStringLiteral("Омск"));
        d->bOk->click();
    });
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(ds.Filter(), QStringLiteral("[CITY] <> 'Омск'"));
    EXPECT_EQ(ds.RecordCount(), 3);
    QString shown;
    onDialog<TfPFilter>([&](TfPFilter *d) {
        // Parsing succeeds only because the brackets were taken off first.
        EXPECT_TRUE(d->Parsed);
        shown = d->ListBox2->item(0)->text();
        d->bCancel->click();
    });
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(shown, QStringLiteral("CITY <> 'Омск'"));
}

TEST_F(GridSearch, FilterDialogOffersFieldsAndRestoresAQueryFake)
{
    TQueryFake fake;
    fake.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    fake.FieldDefs().Add(QStringLiteral("SUM"), ftFloat);
    fake.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 20);
    fake.Open();
    TDataSource fakeSource;
    fakeSource.SetDataSet(&fake);
    grid.SetDataSource(&fakeSource);
    // The values are handed over as -b before -a; the list shows -a first, so the dialog sorts
    // them.
    grid.OnGetDistinctValues = [](TCustomPowerDBGrid *, QStringList &values, const QString &field) {
        values << field + QStringLiteral("-b") << field + QStringLiteral("-a");
    };
    // Closed on purpose: the dialog has to open the query to get at its fields and then put it
    // back as it was.
    fake.Close();
    QStringList offered;
    onDialog<TfPFilter>([&](TfPFilter *d) {
        for (const TFilterFieldInfo &f : d->Rows().Fields)
            offered << f.Name;
        EXPECT_TRUE(fake.Active());
        EXPECT_TRUE(d->bData->isEnabled());
        d->cbFields->setCurrentIndex(d->Rows().FieldIndex(QStringLiteral("TITLE")));
        d->bData->click();
        EXPECT_EQ(d->cbData->currentText(), QStringLiteral("TITLE-a"));
        d->bCancel->click();
    });
    grid.ShowFilterDialog();
    // No float field; the closed query was opened and closed again.
    EXPECT_EQ(offered, (QStringList{"ID", "TITLE"}));
    EXPECT_FALSE(fake.Active());
    // fakeSource and fake are local, so the grid goes back to the fixture's source before they are
    // destroyed.
    grid.SetDataSource(&src);
}

// The user may not see category 2.
class HiddenCategory : public IRtParamNumbers
{
public:
    // Gives 2 whatever parameter is asked for.
    double GetNumber(const QString &) override { return 2; }
};

// The override puts NAME into category 2, the hidden one, so cells show a star for each letter.
// Searching must work on the stars and not on the names, or a hit would reveal what the cell
// conceals.
TEST(GridSearchProtected, ProtectedCellsAreSearchedByWhatTheyShow)
{
    HiddenCategory params;
    // The parameters are global to the grids; the old pointer goes back at the end because params
    // lives only in this test.
    IRtParamNumbers *saved = GridRtParams();
    SetGridRtParams(&params);
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    rows.CreateDataSet();
    for (const auto &[id, name] : std::vector<std::pair<int, const char *>>{{1, "Bo"}, {2, "Anna"}, {3, "Ann"}})
        rows.AppendRecord({id, QString::fromLatin1(name)});
    TDBRequest request;
    request.ProtectionOverrides.Add(QStringLiteral("NAME=2"));
    TDBCache cache;
    cache.CloneCursor(&rows, true);
    cache.SetRequest(&request);
    cache.First();
    TDataSource src;
    src.SetDataSet(&cache);
    TPowerDBGrid grid;
    for (const char *name : {"ID", "NAME"})
        grid.Columns()->Add()->SetFieldName(QString::fromLatin1(name));
    grid.SetDataSource(&src);
    grid.SetShowSearchWait(false);
    grid.SetOptions(grid.Options() & ~GridOpt(dgEditing));
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Confirms that the protection is in force before the searches are judged; row 1 is Anna.
    ASSERT_EQ(grid.CellText(1, 1), QStringLiteral("****"));
    using G = TCustomPowerDBGrid;
    struct Case {
        const char *text;
        int flags;
        int recNo; // 0: nothing found
    };
    // By their stored text, "ANN" would find record 2. By the shown text, four stars as a whole
    // value find Anna in 2 and three find Ann in 3.
    for (const Case &c : {Case{"ANN", G::sfIgnoreCase, 0}, Case{"NN", G::sfIgnoreCase | G::sfSubString, 0},
                          Case{"ANNA", G::sfWhole, 0}, Case{"****", G::sfWhole, 2}, Case{"***", G::sfWhole, 3}}) {
        SCOPED_TRACE(c.text);
        cache.First();
        grid.SetSearchText(QString::fromLatin1(c.text));
        grid.SetSearchFlags(c.flags | G::sfFromStart);
        EXPECT_EQ(grid.FindValue(QStringLiteral("NAME"), true), c.recNo != 0);
        EXPECT_EQ(cache.RecNo(), c.recNo ? c.recNo : 1);
    }
    // The incremental search does not find a protected value by its text.
    grid.SelectColumnIndex(1);
    cache.First();
    QTest::keyClick(&grid, Qt::Key_A);
    // Matching the stored text would have moved to Anna in record 2.
    EXPECT_EQ(cache.RecNo(), 1);
    if (QWidget *popup = grid.IncrementalSearchPopup())
        popup->close();
    grid.SetDataSource(nullptr);
    SetGridRtParams(saved);
}

} // namespace test_gridsearch_cpp
