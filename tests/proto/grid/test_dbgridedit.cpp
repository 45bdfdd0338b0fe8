// The grid's in-place editor with real key and mouse events: the edit style
// of each kind of cell, pick lists (type-ahead, stepping, the drop-down list
// and its height), the lookup data list, the memo window, masks, lookup
// cells of the operator, SetFieldFromText and the row-height drag.
#include "orv_lib/proto/ui/grid/dbgridedit.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/support/recording_dialog.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace test_dbgridedit_cpp {

// An operator whose lookup column is LNAME: typed text is turned into a key
// ("k:" + text), a lookup click is recorded and answers `choose`.
class LookupOperator : public TBaseGridOperator
{
public:
    // Both pointers are borrowed and stay null until the fixture's SetUp points them at its
    // dataset and grid.
    TDataSet *ds = nullptr;
    TCustomPowerDBGrid *grid = nullptr;
    // Holds one "style:text" entry per HandleLookupClick call, so a test can check both how often
    // the lookup was asked and with what text.
    QStringList clicks;
    QString typed;
    // While false, HandleLookupClick reports that nothing was chosen. A test sets it to true to
    // act out a successful choice.
    bool choose = false;
    TDataSet *GetCache() override { return ds; }
    void DataSetChanged(TDataSet *) override {}
    quint8 GetGroupingFlags() override { return 1; }
    TGridRowType GetRowType(int) override { return grt_Normal; }
    void ApplyRowColor(const QString &, bool, TColor &, TColor &) override {}
    void GetCellParams(const QString &, bool, bool &, QString &, TColor &, TColor &) override {}
    void GetDisplayText(const QString &, QString &) override {}
    void GetMemoDisplayText(const QString &, QString &) override {}
    void AdjustCellText(const QString &field, QString &text) override
    {
        // Empty text passes through unchanged, so a cleared cell does not turn into a bare "k:".
        // "ab" becomes "k:ab".
        if (field == QLatin1String("LNAME") && !text.isEmpty())
            text = QStringLiteral("k:") + text;
    }
    void SetupLookupEdit(const QString &, QWidget *) override {}
    // The key arrives by reference and is left as it was, so recording it does not keep the
    // character from the editor.
    void SetupLookupControl(const QString &, QWidget *, QChar &key) override { typed += key; }
    void GridLayoutChanged() override {}
    void SaveGridState(bool) override {}
    // The column is not passed in. The answer depends on the grid's selected column, so the grid
    // pointer must be set and the column selected before the editor opens.
    bool IsLookupColumn(quint8 &style) override
    {
        TColumn *c = grid->GetSelectedColumn();
        if (!c || c->FieldName() != QLatin1String("LNAME"))
            return false;
        // The style is written only together with a true result. On false the caller's value stays
        // untouched.
        style = esLookupButton;
        return true;
    }
    bool HandleLookupClick(quint8 style, const QString &text) override
    {
        clicks << QStringLiteral("%1:%2").arg(style).arg(text);
        return choose;
    }
    bool CanSortColumn(const QString &) override { return true; }
    bool IsGroupTree() override { return false; }
    void ToggleGroup() override {}
    bool IsGroupExpanded(int) override { return true; }
    bool GroupMarksEnabled() override { return false; }
    bool IsGroupMarked() override { return false; }
    bool ChangeGroupMarks(quint8, int) override { return false; }
};

// Shared setup for the editor tests: a shown grid over 20 in-memory records, a small city table
// behind a lookup field, and a recording dialog in place of the application's. Settings outside
// the fixture are saved in SetUp and put back in TearDown.
class GridEdit : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The copy is taken before the two assignments below, because FormatSettings() hands out a
        // reference that other tests use too.
        oldFormat = FormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        FormatSettings().DateSeparator = QLatin1Char('.');
        // Error messages land in this object's list, where a test can read them, instead of in a
        // real dialog.
        dialog = std::make_shared<test_support::RecordingDialog>();
        oldDialog = TOrvAppComponentFactory::Instance().GetDialog();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);

        cities.FieldDefs().Add(QStringLiteral("CODE"), ftInteger);
        cities.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
        cities.CreateDataSet();
        for (const auto &[code, name] : std::vector<std::pair<int, const char *>>{
                 {1, "Москва"}, {2, "Париж"}, {3, "Рим"}, {4, "Осло"}})
            cities.AppendRecord({code, QString::fromUtf8(name)});
        // The cursor is parked on code 2 while the grid's records hold city 1. A list that moved
        // this cursor to find its key would therefore be noticed.
        cities.SetRecNo(2);

        // The order of these calls is the order of the values in AppendRecord below. They must
        // come before CreateDataSet, which builds the dataset from the definitions.
        add(new TIntegerField, "ID", ftInteger);
        add(new TStringField(20), "NAME", ftString, 20);
        // S61 and S60 sit on the two sides of a length limit: 61 characters get the ellipsis
        // button, 60 still get a plain edit.
        add(new TStringField(61), "S61", ftString, 61);
        add(new TStringField(60), "S60", ftString, 60);
        add(new TMemoField, "MEMO", ftMemo);
        add(new TStringField(10), "PICK", ftString, 10);
        add(new TFloatField, "NUM", ftFloat);
        add(new TDateField, "DT", ftDate);
        add(new TStringField(10), "MASKED", ftString, 10);
        add(new TStringField(20), "LNAME", ftString, 20);
        add(new TIntegerField, "CITY_ID", ftInteger);
        // The lookup field does not go through add(), since it has no stored column and so no
        // field definition. Its value is found by matching CITY_ID with CODE and reading CITY: key
        // 1 gives "Москва".
        TField *city = new TStringField(20);
        city->SetFieldName(QStringLiteral("CITY_NAME"));
        city->SetFieldKind(fkLookup);
        city->SetLookupDataSet(&cities);
        city->LookupKeyFields = QStringLiteral("CODE");
        city->LookupResultField = QStringLiteral("CITY");
        city->KeyFields = QStringLiteral("CITY_ID");
        city->SetDataSet(&ds);
        // Six digits with a dash that is stored along with them, so typing 123456 gives "123-456".
        ds.FieldByName(QStringLiteral("MASKED"))->SetEditMask(QStringLiteral("000-000;1;_"));
        ds.FieldByName(QStringLiteral("DT"))->SetDisplayLabel(QStringLiteral("Дата"));
        ds.CreateDataSet();
        // Eleven values in the order of the add() calls, ending with CITY_ID = 1. CITY_NAME gets
        // none because it is looked up.
        for (int i = 1; i <= 20; ++i)
            ds.AppendRecord({i, QStringLiteral("name %1").arg(i), QString(), QString(), QStringLiteral("memo %1").arg(i),
                             QVariant(), 0.0, QVariant(), QVariant(), QVariant(), 1});
        // Appending leaves the cursor at the end. The tests count on starting at record 1.
        ds.First();
        src.SetDataSet(&ds);
        // CITY_ID has no column of its own. It is changed through the CITY_NAME column.
        for (const char *name : {"ID", "NAME", "S61", "S60", "MEMO", "PICK", "NUM", "DT", "MASKED", "LNAME",
                                 "CITY_NAME"})
            grid.Columns()->Add()->SetFieldName(QString::fromLatin1(name));
        grid.SetDataSource(&src);
        // The operator is prepared here but not attached. Tests that need it call SetGridOperator,
        // and the others run without one.
        op.ds = &ds;
        op.grid = &grid;
        grid.resize(900, 300);
        grid.show();
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.activateWindow();
        grid.setFocus();
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so the operator goes before the grid. Detaching
        // it first leaves the grid no pointer to a destroyed object.
        grid.SetGridOperator(nullptr);
        grid.SetDataSource(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(oldDialog);
        FormatSettings() = oldFormat;
    }
    // Declares the stored column and attaches the field object under the same name. The size
    // reaches only the definition, so a string field's constructor must be given the same number.
    void add(TField *f, const char *name, TFieldType type, int size = 0)
    {
        ds.FieldDefs().Add(QString::fromLatin1(name), type, size);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataSet(&ds);
    }
    // Callers use the result of column() and field() without a check, so the name must be one that
    // SetUp created.
    TColumn *column(const char *name) const { return grid.FindColumnByFieldID(QString::fromLatin1(name)); }
    TField *field(const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
    // Makes the column current and opens its editor (F2).
    TPowerDBGridInplaceEdit *open(const char *name)
    {
        // Closing the editor first makes F2 start a fresh edit, which takes up settings changed
        // since the last one, such as a new pick list.
        grid.HideEditor();
        grid.SelectColumnIndex(column(name)->Index());
        QTest::keyClick(&grid, Qt::Key_F2);
        // The result can be null when no editor opened, so callers assert it before use.
        return grid.InplaceEditor();
    }
    void key(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, Qt::Key(k), m); }
    // Typed characters (any letters: key code 0 with the text).
    void type(QWidget *w, const QString &text)
    {
        // QTest::keyClicks goes through Latin-1, which would lose Cyrillic letters, so the events
        // are built by hand. Each character is one press without a release, and the receiver has
        // nothing but the text to go by.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }

    TFormatSettings oldFormat;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    IAppDialogPtr oldDialog;
    // The declaration order matters: the grid is destroyed before the source and the datasets it
    // shows, and the lookup field's table is declared ahead of everything that reads it.
    TClientDataSet cities, ds;
    TDataSource src;
    TPowerDBGrid grid;
    LookupOperator op;
};

// Runs a table of cells through one grid: reset, apply the case's change, open the editor, compare
// the style. It also checks that a button area exists exactly when the style is not esSimple.
TEST_F(GridEdit, EditStyleForEachKindOfCell)
{
    struct Case {
        const char *column;
        // Runs after the reset and before the editor opens. A null setup means the column is
        // tested with its defaults.
        std::function<void(GridEdit *)> setup;
        TPowerDBGridEditStyle style;
    };
    // The cases also fix which rule wins: an explicit button style overrides the one derived from
    // the field, and read-only switches off pick lists and the data list.
    const std::vector<Case> cases = {
        {"NAME", nullptr, esSimple},
        {"S61", nullptr, esEllipsis},
        {"S60", nullptr, esSimple},
        {"MEMO", nullptr, esEllipsis},
        {"NAME", [](GridEdit *t) { t->column("NAME")->SetButtonStyle(cbsEllipsis); }, esEllipsis},
        {"MEMO", [](GridEdit *t) { t->column("MEMO")->SetButtonStyle(cbsNone); }, esSimple},
        {"PICK", [](GridEdit *t) { t->column("PICK")->SetPickList({"a", "b"}); }, esPickList},
        // A read-only column is no pick-list cell.
        {"PICK",
         [](GridEdit *t) {
             t->column("PICK")->SetPickList({"a", "b"});
             t->column("PICK")->SetReadOnly(true);
         },
         esSimple},
        {"S61",
         [](GridEdit *t) {
             // With the pick list ruled out by read-only, the cell falls back to what its length
             // of 61 gives, the ellipsis, and not to a plain edit.
             t->column("S61")->SetPickList({"a"});
             t->column("S61")->SetReadOnly(true);
         },
         esEllipsis},
        {"CITY_NAME", nullptr, esDataList},
        {"CITY_NAME", [](GridEdit *t) { t->grid.SetReadOnly(true); }, esSimple},
        {"LNAME", [](GridEdit *t) { t->grid.SetGridOperator(&t->op); }, esLookupButton},
        {"NAME", [](GridEdit *t) { t->grid.SetGridOperator(&t->op); }, esSimple},
    };
    for (const Case &c : cases) {
        // The case number comes from pointer arithmetic, so c must stay a reference into the
        // vector. It tells apart the cases that share a column name.
        SCOPED_TRACE(std::string(c.column) + " case " + std::to_string(&c - cases.data()));
        grid.HideEditor();
        grid.SetReadOnly(false);
        grid.SetGridOperator(nullptr);
        // All cases share one grid, so these four columns are put back to their defaults each
        // time. LNAME and CITY_NAME are not listed because their cases change grid settings only,
        // and those are reset above.
        for (const char *n : {"NAME", "MEMO", "PICK", "S61"}) {
            column(n)->SetButtonStyle(cbsAuto);
            column(n)->SetPickList({});
            column(n)->SetReadOnly(false);
        }
        if (c.setup)
            c.setup(this);
        TPowerDBGridInplaceEdit *ed = open(c.column);
        ASSERT_TRUE(ed);
        EXPECT_EQ(ed->EditStyle(), c.style);
        EXPECT_EQ(ed->ButtonRect().isEmpty(), c.style == esSimple);
        if (c.style == esLookupButton) {
            EXPECT_EQ(column(c.column)->Alignment(), taLeftJustify);
        }
    }
}

// Drives a pick-list cell from the keyboard with the list closed. Each accepted key shows in the
// field at once, without Enter.
TEST_F(GridEdit, PickListTypeAheadStepAndClear)
{
    column("PICK")->SetPickList({"Abc", "Abd", "Xyz"});
    TPowerDBGridInplaceEdit *ed = open("PICK");
    ASSERT_TRUE(ed);
    ASSERT_EQ(ed->EditStyle(), esPickList);
    // Characters choose by prefix (case-sensitive); the caret follows the
    // prefix.
    type(ed, "A");
    EXPECT_EQ(field("PICK")->AsString(), "Abc");
    // The caret marks how much of the text counts as typed. After "A" it stands at 1, so the next
    // "b" makes the prefix "Ab", which still picks "Abc", the first match.
    EXPECT_EQ(ed->cursorPosition(), 1);
    type(ed, "b");
    EXPECT_EQ(field("PICK")->AsString(), "Abc");
    EXPECT_EQ(ed->text(), "Abc");
    EXPECT_EQ(ed->cursorPosition(), 2);
    // No entry begins with "Abq" or "a": nothing changes.
    type(ed, "q");
    EXPECT_EQ(field("PICK")->AsString(), "Abc");
    // With the caret at 0 the next character is a prefix on its own, so "a" is compared with the
    // beginning of the entries and fails on case alone.
    ed->setCursorPosition(0);
    type(ed, "a");
    EXPECT_EQ(field("PICK")->AsString(), "Abc");
    // Stepping keys walk the list and stop at its ends.
    struct Step {
        int key;
        const char *value;
    };
    // Starting from "Abc", Right and Left must act like Down and Up. The repeated "Xyz" and "Abc"
    // show that the list does not wrap around.
    for (const Step &s : {Step{Qt::Key_Down, "Abd"}, Step{Qt::Key_Right, "Xyz"}, Step{Qt::Key_Down, "Xyz"},
                          Step{Qt::Key_Up, "Abd"}, Step{Qt::Key_Left, "Abc"}, Step{Qt::Key_Up, "Abc"}}) {
        key(ed, s.key);
        EXPECT_EQ(field("PICK")->AsString(), QString::fromLatin1(s.value));
        // Left and Right would normally move to another cell, so the column is checked after each
        // step.
        EXPECT_EQ(grid.GetSelectedColumnIndex(), column("PICK")->Index());
    }
    // Likewise, Up and Down must not have reached the grid as record moves.
    EXPECT_EQ(ds.RecNo(), 1);
    key(ed, Qt::Key_Delete);
    EXPECT_TRUE(field("PICK")->IsNull());
    // From an empty value the first step lands on the first entry, not the second.
    key(ed, Qt::Key_Down);
    EXPECT_EQ(field("PICK")->AsString(), "Abc");
    key(ed, Qt::Key_Backspace);
    EXPECT_TRUE(field("PICK")->IsNull());
    // A read-only grid refuses the value.
    grid.SetReadOnly(true);
    // The same key on the same empty value chose "Abc" a moment ago, so a null here can only come
    // from the read-only setting.
    key(ed, Qt::Key_Down);
    EXPECT_TRUE(field("PICK")->IsNull());
}

// Covers the drop-down list: its size and place, which keys take or drop the choice, and the
// search text that builds up as characters are typed.
TEST_F(GridEdit, PickListPopupHeightKeysAndTypeAhead)
{
    TColumn *pick = column("PICK");
    pick->SetDropDownRows(7);
    struct Case {
        // The number of entries and the number of rows the list should show for them.
        int items, rows;
        bool scrolls;
    };
    // Three entries fit under the limit of 7 and get three rows. Ten are cut to seven rows, and
    // the scroll bar must have somewhere to go.
    for (const Case &c : {Case{3, 3, false}, Case{10, 7, true}}) {
        SCOPED_TRACE(c.items);
        QStringList entries;
        for (int i = 0; i < c.items; ++i)
            entries << QStringLiteral("Item%1").arg(QChar('A' + i));
        pick->SetPickList(entries);
        grid.HideEditor();
        // The first pass leaves "ItemB" in an unposted edit. Cancelling brings back the empty
        // value, so two Down keys reach "ItemB" again in the second pass.
        if (ds.State() != dsBrowse)
            ds.Cancel();
        TPowerDBGridInplaceEdit *ed = open("PICK");
        ASSERT_TRUE(ed);
        key(ed, Qt::Key_Down, Qt::AltModifier);
        TPopupListbox *list = ed->PickList();
        ASSERT_TRUE(ed->ListVisible());
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(list->height(), c.rows * list->ItemHeight() + 4);
        EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_GE(list->width(), ed->width());
        // Below the cell.
        EXPECT_EQ(list->y(), ed->mapToGlobal(QPoint(0, 0)).y() + ed->height());
        // The pop-up takes the keys: stepping, then Alt+Down takes the item.
        key(list, Qt::Key_Down);
        key(list, Qt::Key_Down);
        key(list, Qt::Key_Down, Qt::AltModifier);
        EXPECT_FALSE(ed->ListVisible());
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(field("PICK")->AsString(), "ItemB");
        // Escape closes without taking.
        key(ed, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(list->isVisible());
        // Reopening selects the row of the current value: "ItemB" is row 1, counted from zero.
        EXPECT_EQ(list->currentRow(), 1);
        // Moves to "ItemC", so that Escape has a different choice to throw away.
        key(list, Qt::Key_Down);
        key(list, Qt::Key_Escape);
        EXPECT_FALSE(ed->ListVisible());
        EXPECT_EQ(field("PICK")->AsString(), "ItemB");
        EXPECT_EQ(ed->cursorPosition(), 0);
    }
    // Type-ahead in the list: the typed text picks the first item that
    // begins with it; a pause starts a new text; it never exceeds 32.
    pick->SetPickList({"Anna", "Boris", "Борис", "Борислав", "Вера"});
    TPowerDBGridInplaceEdit *ed = open("PICK");
    key(ed, Qt::Key_Down, Qt::AltModifier);
    TPopupListbox *list = ed->PickList();
    // "Борис" fits the first five letters, and the sixth moves the choice on to "Борислав".
    type(list, QStringLiteral("Борисл"));
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Борислав"));
    // Setting the stored tick back by one more than the pause makes the next key look late,
    // without really waiting.
    list->SearchTickCount -= TPopupListbox::SearchPause + 1;
    // This is a Latin B, so it finds "Boris" and not the Cyrillic "Борис". The search text is just
    // "B", which shows that the old text was dropped.
    type(list, QStringLiteral("B"));
    EXPECT_EQ(list->SearchText, "B");
    EXPECT_EQ(list->currentItem()->text(), "Boris");
    // No entry begins with "Bx", so the selection stays on "Boris" while the search text fills up
    // to its limit. Enter relies on that below.
    type(list, QString(40, QLatin1Char('x')));
    EXPECT_EQ(list->SearchText.size(), TPopupListbox::MaxSearchText);
    // Backspace empties the whole search text, not just its last character.
    key(list, Qt::Key_Backspace);
    EXPECT_TRUE(list->SearchText.isEmpty());
    // Enter takes the item.
    key(list, Qt::Key_Return);
    EXPECT_EQ(field("PICK")->AsString(), "Boris");
}

TEST_F(GridEdit, PickListOpensAboveNearTheScreenBottom)
{
    column("PICK")->SetPickList({"a", "b", "c", "d"});
    const QRect area = grid.screen()->availableGeometry();
    // QRect::bottom() is top + height - 1, hence the + 1. With a bottom of 1079 and a frame of 330
    // the window starts at 750 and its last row is 1079.
    const QPoint bottomLeft(area.left(), area.bottom() - grid.frameGeometry().height() + 1);
    grid.move(bottomLeft);
    // The window system may apply the move later, so the position is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.pos() == bottomLeft; }));
    // The last record puts the edited cell lower in the grid, leaving less room beneath it.
    ds.Last();
    TPowerDBGridInplaceEdit *ed = open("PICK");
    ASSERT_TRUE(ed);
    key(ed, Qt::Key_Down, Qt::AltModifier);
    TPopupListbox *list = ed->PickList();
    ASSERT_TRUE(list->isVisible());
    const int top = ed->mapToGlobal(QPoint(0, 0)).y();
    // If the list would still fit under the cell, opening upwards cannot be tested, so the test is
    // skipped rather than failed.
    if (top + ed->height() + list->height() <= area.bottom() + 1)
        GTEST_SKIP() << "the window manager kept the grid away from the screen bottom";
    EXPECT_EQ(list->y(), top - list->height());
}

// Checks that choosing from the lookup list writes the key field, and that the lookup table's own
// cursor stays on record 2 throughout.
TEST_F(GridEdit, DataListChoosesKeyWithoutMovingTheLookupCursor)
{
    ASSERT_EQ(cities.RecNo(), 2);
    TPowerDBGridInplaceEdit *ed = open("CITY_NAME");
    ASSERT_TRUE(ed);
    ASSERT_EQ(ed->EditStyle(), esDataList);
    key(ed, Qt::Key_Down, Qt::AltModifier);
    TPopupDataList *list = ed->DataList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Рим"));
    // The current key (1) is selected.
    EXPECT_EQ(list->KeyValue().toInt(), 1);
    EXPECT_EQ(cities.RecNo(), 2);
    // Two steps from key 1 select key 3, "Рим". Nothing is written until Enter.
    key(list, Qt::Key_Down);
    key(list, Qt::Key_Down);
    EXPECT_EQ(cities.RecNo(), 2);
    key(list, Qt::Key_Return);
    EXPECT_FALSE(ed->ListVisible());
    // The chosen key goes into CITY_ID, and CITY_NAME follows from it by lookup.
    EXPECT_EQ(field("CITY_ID")->AsInteger(), 3);
    EXPECT_EQ(field("CITY_NAME")->AsString(), QStringLiteral("Рим"));
    // The choice starts an edit but does not post it.
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(cities.RecNo(), 2);
    // The clone is let go when the list closes.
    EXPECT_EQ(list->Clone(), nullptr);
    // A click on the button drops the list down, a second one closes it.
    const QPoint button = ed->ButtonRect().center();
    QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_TRUE(ed->ListVisible());
    // The reopened list starts on key 3, read from the record that is still being edited.
    EXPECT_EQ(list->KeyValue().toInt(), 3);
    // Closing with the button takes nothing, so the key stays 3.
    QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(field("CITY_ID")->AsInteger(), 3);
}

// Covers the separate window for long text: Ctrl+Enter opens it and, pressed inside, saves. Escape
// discards, and a click handler on the grid replaces the window altogether.
TEST_F(GridEdit, MemoWindowWritesBackOrCancels)
{
    TPowerDBGridInplaceEdit *ed = open("MEMO");
    ASSERT_TRUE(ed);
    ASSERT_EQ(ed->EditStyle(), esEllipsis);
    key(ed, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(ed->MemoVisible());
    TDBGridEditControl *win = ed->MemoEdit();
    ASSERT_TRUE(win->isVisible());
    // The grid text table's "Поле" (when the table is loaded) and the label.
    const QString label = lccGridTexts[37].isEmpty() ? QStringLiteral("Поле") : lccGridTexts[37];
    // MEMO was given no display label, so its field name stands in the title.
    EXPECT_EQ(win->windowTitle(), label + QStringLiteral(": MEMO"));
    auto *memo = qobject_cast<TOrvDBMemo *>(win->Editor()->Control());
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), "memo 1");
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " more");
    // A plain Enter belongs to the text and adds a line break, which is why saving needs Ctrl.
    key(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "line");
    key(win, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(ed->MemoVisible());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(field("MEMO")->AsString(), "memo 1 more\nline");
    // Once closed, the window's editor is no longer bound to the field.
    EXPECT_TRUE(win->Editor()->GetDataField().isEmpty());
    EXPECT_EQ(grid.InplaceEditor(), ed);
    // Posting makes the saved text the record's value, so the Cancel further down cannot undo this
    // half of the test.
    ds.Post();

    // Escape drops what was typed.
    QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, ed->ButtonRect().center());
    ASSERT_TRUE(ed->MemoVisible());
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " dropped");
    key(win, Qt::Key_Escape);
    EXPECT_FALSE(ed->MemoVisible());
    // Any edit left open is cancelled, and the field must then hold the text posted above.
    if (ds.State() != dsBrowse)
        ds.Cancel();
    EXPECT_EQ(field("MEMO")->AsString(), "memo 1 more\nline");

    // With OnEditButtonClick the handler runs instead.
    int clicks = 0;
    // The count must reach 2: one for Ctrl+Enter and one for the mouse click on the button.
    grid.OnEditButtonClick = [&](TCustomPowerDBGrid *) { ++clicks; };
    ed = open("S61");
    key(ed, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, ed->ButtonRect().center());
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(ed->MemoVisible());
}

TEST_F(GridEdit, MaskedTextAndRefusedCharacters)
{
    struct Case {
        const char *typed;
        const char *stored;
    };
    // The second case runs on the same record after "123-456" was stored, so it shows that
    // clearing the text also clears the field.
    for (const Case &c : {Case{"123456", "123-456"}, Case{"", ""}}) {
        SCOPED_TRACE(c.typed);
        TPowerDBGridInplaceEdit *ed = open("MASKED");
        ASSERT_TRUE(ed);
        ASSERT_EQ(ed->EditMask(), "000-000;1;_");
        ed->Clear();
        // Typing has to start at the first mask position to fill the digits in order.
        ed->setCursorPosition(0);
        // Letters are refused by the mask.
        QTest::keyClicks(ed, QString::fromLatin1(c.typed) + QStringLiteral("ab"));
        key(ed, Qt::Key_Return);
        // The editor may close after the key event has returned, so its state is polled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.EditorShown(); }));
        // The blank mask text is written as empty.
        EXPECT_EQ(field("MASKED")->AsString(), QString::fromLatin1(c.stored));
    }
    // A numeric cell refuses letters as the first key: no editor opens.
    grid.HideEditor();
    // No editor is open here. The "z" goes to the grid itself, which has to refuse it before
    // opening one.
    grid.SelectColumnIndex(column("NUM")->Index());
    QTest::keyClicks(&grid, "z");
    EXPECT_FALSE(grid.EditorShown());
}

// A text that is no date must bring up a message naming the field by its label, while the edit,
// the old value and the current record stay as they were.
TEST_F(GridEdit, BadTextKeepsTheRecordInEditState)
{
    field("DT")->SetDisplayLabel(QStringLiteral("Дата"));
    // DT is empty after SetUp. A posted date gives the test an old value that can be seen to
    // survive.
    ds.Edit();
    field("DT")->SetAsDateTime(EncodeDate(2020, 2, 1));
    ds.Post();
    const QString before = field("DT")->AsString();
    TPowerDBGridInplaceEdit *ed = open("DT");
    ASSERT_TRUE(ed);
    // With everything selected, the typed text replaces the old date instead of being added to it.
    ed->selectAll();
    QTest::keyClicks(ed, "45.13.2020");
    key(ed, Qt::Key_Return);
    // The message may come after the key event is handled, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->messages.isEmpty(); }));
    ASSERT_FALSE(dialog->messages.isEmpty());
    EXPECT_TRUE(dialog->messages.last().contains(QStringLiteral("Дата"))) << dialog->messages.last().toStdString();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(field("DT")->AsString(), before);
    EXPECT_EQ(ds.RecNo(), 1);
}

// Follows a lookup cell through its operator: typed characters, the request to choose, refusal,
// acceptance, and the adjustment of text on leaving the cell.
TEST_F(GridEdit, LookupButtonCellsGoThroughTheOperator)
{
    grid.SetGridOperator(&op);
    TPowerDBGridInplaceEdit *ed = open("LNAME");
    ASSERT_TRUE(ed);
    ASSERT_EQ(ed->EditStyle(), esLookupButton);
    ed->clear();
    // Every character is shown to the operator and also lands in the editor, so both must end up
    // with "ab".
    QTest::keyClicks(ed, "ab");
    EXPECT_EQ(op.typed, "ab");
    EXPECT_EQ(ed->text(), "ab");
    // Enter asks the operator's lookup; a refusal keeps the editor open.
    key(ed, Qt::Key_Return);
    // The 4 is the number of the esLookupButton style, passed on by the editor together with the
    // current text.
    EXPECT_EQ(op.clicks, QStringList{"4:ab"});
    EXPECT_TRUE(grid.EditorShown());
    // Tab writes the typed text adjusted by the operator.
    key(ed, Qt::Key_Tab);
    // Here the text passes through AdjustCellText. The lookup request above received it without
    // the "k:".
    EXPECT_EQ(field("LNAME")->AsString(), "k:ab");
    // A click on the button asks too; a chosen key by Enter closes the
    // editor.
    ed = open("LNAME");
    QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, ed->ButtonRect().center());
    // The operator still refuses, so the click is merely recorded and the editor can take the next
    // key.
    EXPECT_EQ(op.clicks.size(), 2);
    op.choose = true;
    // Alt+Down asks the operator as well. This time the answer is true, and the editor closes.
    key(ed, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(op.clicks.size(), 3);
    EXPECT_FALSE(grid.EditorShown());
}

// Calls the static conversion directly, without an editor, for several field types and for both
// decimal separators.
TEST_F(GridEdit, SetFieldFromTextByFieldType)
{
    struct Case {
        const char *field;
        QString text;
        // The type of the value selects the check below: null expects an empty field, a double is
        // compared as a number, and anything else as text.
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {"NUM", "1.5", 1.5},
        {"NUM", "1,5", 1.5},
        {"NUM", "-2,25", -2.25},
        {"ID", "12", 12},
        {"NAME", "O'Brien", "O'Brien"},
        {"MEMO", "a\nb", "a\nb"},
        {"DT", "", QVariant()},
        {"DT", "2", 2.0},
    };
    for (QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        // The thousand separator of a locale differs from its decimal one.
        FormatSettings().DecimalSeparator = sep;
        // In the "." round the comma is the thousand separator, yet "1,5" must still be read as
        // 1.5 and not as 15.
        FormatSettings().ThousandSeparator = sep == QLatin1Char(',') ? QChar(0xA0) : QLatin1Char(',');
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 sep %3").arg(c.field, c.text, sep).toStdString());
            TCustomPowerDBGrid::SetFieldFromText(field(c.field), c.text);
            // The previous state was browse, so the conversion itself has put the dataset into
            // edit.
            EXPECT_EQ(ds.State(), dsEdit);
            if (c.expected.isNull())
                EXPECT_TRUE(field(c.field)->IsNull());
            else if (c.expected.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(field(c.field)->AsFloat(), c.expected.toDouble());
            else
                EXPECT_EQ(field(c.field)->AsString(), c.expected.toString());
            // Dropping the edit gives the next case the original record in browse state.
            ds.Cancel();
        }
    }
    // A date through the field's text rules; a bad one raises the field's
    // error with its label.
    TCustomPowerDBGrid::SetFieldFromText(field("DT"), DateToStr(EncodeDate(2021, 3, 4)));
    EXPECT_EQ(field("DT")->AsDateTime(), EncodeDate(2021, 3, 4));
    try {
        // The exception must come out of this call. If it returns normally, the next line reports
        // the failure.
        TCustomPowerDBGrid::SetFieldFromText(field("DT"), QStringLiteral("zz"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Дата")));
    }
    ds.Cancel();
}

// Checks how a dragged border turns into whole lines of text, first on the drag object alone, then
// with mouse events on the row indicator, then for the title row.
TEST_F(GridEdit, RowHeightDragSnapsToLines)
{
    const int h = GridTextHeight(grid.font());
    // Row positions are relative to the viewport, while the drag object works in grid coordinates,
    // so the viewport's top is added.
    const int rowTop = grid.viewport()->geometry().top() + grid.rowViewportPosition(1);
    const int border = rowTop + grid.rowHeight(1);
    TDragObj drag(&grid, border);
    EXPECT_FALSE(drag.IsTitle);
    const int top = drag.RowTop;
    struct Case {
        int y, lines;
    };
    // Heights snap to the nearest line. If h were 15, an offset of 54 (three lines, 4 pixels and a
    // third of a line) gives 3, and 63 gives 4. Positions above the row give 1, and far below it
    // the maximum applies.
    for (const Case &c : {Case{top - 50, 1}, Case{top + 1 * h + 4, 1}, Case{top + 2 * h + 4, 2},
                          Case{top + 3 * h + 4 + h / 3, 3}, Case{top + 3 * h + 4 + h - 1, 4},
                          Case{top + 40 * h, TDragObj::MaxRowLines}}) {
        SCOPED_TRACE(c.y - top);
        EXPECT_EQ(drag.LinesAt(c.y), c.lines);
    }
    drag.MoveTo(top + 2 * h + 5);
    EXPECT_EQ(drag.CurrentLines(), 2);

    // A drag on the indicator's row border sets the lines of the rows.
    grid.SetAllowResizeRow(true);
    QHeaderView *indicator = grid.verticalHeader();
    QWidget *vp = indicator->viewport();
    const int x = indicator->width() / 2;
    const int rowBorder = indicator->sectionViewportPosition(1) + indicator->sectionSize(1);
    // The row top is converted to grid coordinates so that the target can be measured from it,
    // then mapped back for the mouse events sent to the indicator.
    const int rowTopInGrid = vp->mapTo(&grid, QPoint(x, indicator->sectionViewportPosition(1))).y();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(x, rowBorder));
    const QPoint to = vp->mapFrom(&grid, QPoint(x, rowTopInGrid + 3 * h + 4));
    // A move event names no button of its own, but its button state must show the left one held,
    // as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
    // The release was 3 * h + 4 below the row's top, which the table above also maps to 3 lines.
    EXPECT_EQ(grid.LinesInRow(), 3);

    const int titleBorder = grid.horizontalHeader()->geometry().bottom() + 1;
    TDragObj title(&grid, titleBorder);
    EXPECT_TRUE(title.IsTitle);
    // The title starts at the top of the grid, so its lines are measured from 0. It has a maximum
    // of its own, separate from that of the rows.
    EXPECT_EQ(title.RowTop, 0);
    EXPECT_EQ(title.LinesAt(titleBorder + 100 * h), TDragObj::MaxTitleLines);
    EXPECT_EQ(title.LinesAt(0), 1);
}

// Over a cache: a multi-language field gets the language button; a field
// the cache does not describe is a plain cell.
TEST(GridEditOverCache, LanguageButtonByTheFieldDescription)
{
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 40);
    rows.CreateDataSet();
    rows.AppendRecord({1, QStringLiteral("text")});
    TDBCache cache;
    // The test owns this description and hands the cache a plain pointer, so it must stay alive
    // while the grid is in use.
    const auto title = std::make_unique<TFieldProps>(nullptr);
    title->DataType = dtLangString;
    // Only TITLE is described. ID is left out on purpose as the plain cell to compare with.
    cache.BindFieldProps(QStringLiteral("TITLE"), title.get());
    // The cache takes its records from rows by cloning the cursor, after the field description has
    // been bound.
    cache.CloneCursor(&rows, true);
    cache.First();
    TDataSource src;
    src.SetDataSet(&cache);
    TPowerDBGrid grid;
    for (const char *name : {"ID", "TITLE"}) {
        TColumn *c = grid.Columns()->Add();
        c->SetFieldName(QString::fromLatin1(name));
        // The columns here get a field ID as well as a field name.
        c->SetFieldID(QString::fromLatin1(name));
    }
    grid.SetDataSource(&src);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Column 0 is ID and column 1 is TITLE, in the order they were added above.
    for (const auto &[col, style] : std::vector<std::pair<int, TPowerDBGridEditStyle>>{{0, esSimple}, {1, esLangButton}}) {
        grid.HideEditor();
        grid.SelectColumnIndex(col);
        ASSERT_TRUE(grid.ShowEditor());
        ASSERT_TRUE(grid.InplaceEditor());
        EXPECT_EQ(grid.InplaceEditor()->EditStyle(), style);
    }
    grid.HideEditor();
    grid.SetDataSource(nullptr);
}

} // namespace test_dbgridedit_cpp
