// The list engine: its search panel per field kind, find-as-you-type with
// its delay, the veto of a change, search models, clearing, and the
// operator attached to and detached from a grid, over a stand-in table
// with text, integer, date and linked fields.
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/lists/codekeys.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/platform/data/dbclient.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"
#include "tests/support/manual_delay_clock.h"

#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_gridoperator_cpp {

// The two operators that need no value. Text, number and date lists end with Empty and then
// Filled; the link list has them the other way round, so tests should find them by text or mind
// the index.
const QString Empty = QStringLiteral("Пусто");
const QString Filled = QStringLiteral("Заполнено");

// PATIENTS: NAME (text, 30), AGE (integer), BORN (date-time) and
// DOCTORS_ID (an integer linked to DOCTORS).
class GridOperator : public kernel_db::StandinAccessTest
{
protected:
    GridOperator() : StandinAccessTest(QStringLiteral("gridoper")) {}
    // The metadata is described and loaded before the cache opens, and the grid has its source
    // before the operator gets grid, panel and cache in that order. SetCursor throws when the grid
    // or its data source is missing.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        RegisterGridOperatorModule();
        // A global switch; TearDown turns it on again for the tests that follow.
        InsertRequestDebugInfoEnabled() = false;
        table("DOCTORS", "DOCTORS_ID", {{"DOCTORS_ID", dtInteger}, {"NAME", dtString}});
        table("PATIENTS", "PATIENTS_ID",
              {{"PATIENTS_ID", dtInteger},
               {"NAME", dtString},
               {"AGE", dtInteger},
               {"BORN", dtDateTime},
               {"DOCTORS_ID", dtInteger}});
        // This link makes PATIENTS.DOCTORS_ID a linked field. Without it the field would be
        // searched as a plain number and have no chooser button.
        access.ExecSQL("insert into TABLELINK values ('DOCTORS', 'PATIENTS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')");
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), AGE int, "
                       "BORN datetime, DOCTORS_ID int)");
        access.ExecSQL("insert into DOCTORS values (3, 'Ivanov')");
        access.ExecSQL("insert into PATIENTS values (1, 'Anna', 40, '1986-03-01', 3)");
        // Boris is older than Anna but has the higher key, so sorting by AGE descending and by
        // PATIENTS_ID ascending give different first rows.
        access.ExecSQL("insert into PATIENTS values (2, 'Boris', 52, '1974-07-12', null)");
        access.LoadMetadata();
        request.SetDBAccess(&access);
        TFromItem *from = request.From().Add();
        from->SetTableName("PATIENTS");
        TSelectItem *all = request.Select().Add();
        all->SetText("*");
        all->SetOrigin("PATIENTS");
        cache.SetName("Patients");
        cache.SetRequest(&request);
        // Two rows in a packet of two: the cache may not hold every row, so
        // a search goes to the server.
        cache.ParentPacketRecords = false;
        cache.PacketRecords = 2;
        cache.Open();
        source.SetDataSet(&cache);
        grid = new TPowerDBGrid(&window);
        grid->setObjectName(QStringLiteral("Grid"));
        grid->SetDataSource(&source);
        panel = new QWidget(&window);
        auto clock = std::make_unique<test_support::ManualDelayClock>();
        // The operator takes ownership of the clock. The fixture keeps a plain pointer to move
        // time by hand, valid as long as the operator lives.
        this->clock = clock.get();
        op = new TGridOperator(&window, std::move(clock));
        op->SetPowerDbGrid(grid);
        op->SetSearchPanel(panel);
        op->SetCursor(&cache);
        opens.SetDBCache(&cache);
        // Attached after the first Open, so requests starts at 0 and counts only what the tests
        // cause.
        opens.AfterOpen = [this](TDataSet *) { ++requests; };
        window.resize(700, 300);
        grid->setGeometry(0, 50, 700, 250);
        panel->setGeometry(0, 0, 700, 48);
    }
    // The counter is detached before anything else changes the cache. The grid belongs to the
    // window, which outlives source and cache, so it must let go of the source here. Deleting op
    // is harmless for the test that has already freed it and set it to null.
    void TearDown() override
    {
        opens.SetDBCache(nullptr);
        FinalizeDBLookupData();
        delete op;
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Writes only the metadata description; the real table is made by a separate statement.
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    // Null when the control is of another class; date fields pass because their masked edit is a
    // line edit too.
    QLineEdit *edit(int i) const { return qobject_cast<QLineEdit *>(op->GetSearchItem(i).Edit); }
    QComboBox *combo(int i) const { return qobject_cast<QComboBox *>(op->GetSearchItem(i).Combo); }
    // The search field's index by name.
    int at(const QString &field) const { return int(op->SearchFields().indexOf(field)); }

    test_support::FormsFolders forms;
    QWidget window;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    TPowerDBGrid *grid = nullptr;
    QWidget *panel = nullptr;
    TGridOperator *op = nullptr;
    // Owned by op; it must not be used after op is deleted.
    test_support::ManualDelayClock *clock = nullptr;
    TDbEvents opens;
    // Openings of the cache since SetUp, both new searches and reloads. Tests compare it with a
    // value taken just before the action.
    int requests = 0;
};

TEST_F(GridOperator, PanelControlsPerFieldKind)
{
    struct Case {
        bool brief;
        const char *field;
        int comboWidth;
        QStringList items;
        const char *chosen;
        bool date, linkButton;
    };
    const QStringList text = {"Начинается", "Содержит", "Оканчивается", "Равно", Empty, Filled};
    const QStringList number = {"Равно", "Меньше", "Больше", Empty, Filled};
    const QStringList date = {"Равно", "Не равно", "Больше", "Меньше", Empty, Filled};
    const QStringList link = {"Включая", "Исключая", Filled, Empty};
    // BORN is the one field with a masked edit and DOCTORS_ID the one with a link button. Brief
    // mode changes the combo's width, not its items or its first choice.
    const Case cases[] = {
        {false, "NAME", 97, text, "Содержит", false, false},
        {false, "AGE", 97, number, "Равно", false, false},
        {false, "BORN", 97, date, "Равно", true, false},
        {false, "DOCTORS_ID", 97, link, "Включая", false, true},
        {true, "NAME", 43, text, "Содержит", false, false},
        {true, "AGE", 43, number, "Равно", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.brief ? " brief" : ""));
        op->BriefCombo = c.brief;
        // The panel is rebuilt for each case. Finding one link button afterwards shows that the
        // old controls are gone and have not piled up.
        op->BuildSearchPanel(QStringLiteral("NAME,AGE,BORN,DOCTORS_ID"));
        ASSERT_EQ(op->GetSearchFieldCount(), 4);
        const int i = at(QLatin1String(c.field));
        QComboBox *cb = combo(i);
        QLineEdit *e = edit(i);
        EXPECT_EQ(cb->width(), c.comboWidth);
        EXPECT_EQ(cb->geometry().top(), 20);
        QStringList items;
        for (int k = 0; k < cb->count(); ++k)
            items << cb->itemText(k);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(cb->currentText(), QString::fromUtf8(c.chosen));
        // The operator combos are left out of the tab order, so Tab goes from value to value.
        EXPECT_EQ(cb->focusPolicy() & Qt::TabFocus, 0);
        EXPECT_EQ(e->width(), 107);
        EXPECT_EQ(e->x(), cb->x() + c.comboWidth + 4);
        // A masked edit may show its mask while it holds no value, so only the plain edits must
        // have an empty text.
        EXPECT_EQ(e->text().isEmpty() || qobject_cast<TMaskEdit *>(e), true);
        EXPECT_EQ(qobject_cast<TMaskEdit *>(e) != nullptr, c.date);
        if (c.brief) {
            EXPECT_EQ(cb->toolTip(), cb->currentText());
        }
        const auto buttons = panel->findChildren<TLnkSpeedButton *>();
        EXPECT_EQ(buttons.size(), 1);
        if (c.linkButton) {
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->Edit, e);
            EXPECT_EQ(buttons[0]->TableName, QStringLiteral("DOCTORS"));
            EXPECT_EQ(buttons[0]->size(), QSize(22, 22));
        }
    }
    // The limit comes from the column, varchar(30).
    EXPECT_EQ(edit(at("NAME"))->maxLength(), 30);
    auto *born = qobject_cast<TMaskEdit *>(edit(at("BORN")));
    ASSERT_TRUE(born);
    EXPECT_TRUE(born->EditMask().contains(QStringLiteral("9999")));
    EXPECT_TRUE(panel->isVisibleTo(&window));
    // A label per field, navy, above its combo; the clear button last.
    const auto labels = panel->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("NAME"));
    EXPECT_EQ(labels[0]->buddy(), edit(0));
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    QToolButton *clear = panel->findChild<QToolButton *>(QStringLiteral("ClearSearchButton"));
    ASSERT_TRUE(clear);
    EXPECT_GT(clear->x(), edit(3)->x());
    EXPECT_FALSE(clear->toolTip().isEmpty());
}

TEST_F(GridOperator, FieldListsAbsentFieldsCaptionsAndMarkedFilter)
{
    TColumn *c = grid->Columns()->Add();
    // The grid's column title gives the label; AGE has no column of its own here.
    c->SetFieldName(QStringLiteral("NAME"));
    c->Title()->SetCaption(QStringLiteral("Patient"));
    op->ShowMarkedFilter = true;
    op->BuildSearchPanel(QStringLiteral("NOSUCH,NAME,AGE"));
    // The unknown field gets no controls, yet CurrentSearchFields keeps the list just as it was
    // asked for, so the two may differ in length.
    EXPECT_EQ(op->SearchFields(), QStringList({"NAME", "AGE"}));
    EXPECT_EQ(op->CurrentSearchFields, QStringLiteral("NOSUCH,NAME,AGE"));
    EXPECT_EQ(op->LastTexts, QStringList({"", ""}));
    // The indexes are kept as strings, one for each field: 1 is "contains" for NAME and 0 is
    // "equal" for AGE.
    EXPECT_EQ(op->LastComboIndexes, QStringList({"1", "0"}));
    EXPECT_EQ(panel->findChildren<QLabel *>().value(0)->text(), QStringLiteral("Patient"));
    QCheckBox *marked = panel->findChild<QCheckBox *>();
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->isChecked());
    EXPECT_TRUE(op->MarkedFilterOn);
    EXPECT_EQ(marked->pos(), QPoint(4, 23));
    // The check box for marked rows sits at the left edge and pushes the first field to the right;
    // without it the fields start at 4.
    EXPECT_EQ(combo(0)->x(), 104);

    // An empty list removes the controls and hides the panel as well.
    op->BuildSearchPanel(QString());
    EXPECT_EQ(op->GetSearchFieldCount(), 0);
    EXPECT_FALSE(panel->isVisibleTo(&window));
    EXPECT_TRUE(panel->findChildren<QLabel *>().isEmpty());
}

TEST_F(GridOperator, CharactersTheValueControlsAccept)
{
    op->BuildSearchPanel(QStringLiteral("NAME,AGE"));
    window.show();
    struct Case {
        const char *field;
        const char *typed;
        const char *result;
    };
    // The integer field drops unwanted characters one by one and keeps the rest: "a4x2" leaves
    // "42", and the minus sign is dropped too.
    const Case cases[] = {
        {"NAME", "Ab1", "Ab1"},
        {"AGE", "a4x2", "42"},
        {"AGE", "-7", "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit *e = edit(at(QLatin1String(c.field)));
        e->clear();
        QTest::keyClicks(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.result));
    }
    // Enter inserts nothing and applies nothing by itself.
    QLineEdit *name = edit(0);
    // Lets the search started by the typing above run out, so the count taken next belongs to
    // Enter alone.
    clock->Advance(1000);
    const int before = requests;
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), QStringLiteral("Ab1"));
    EXPECT_FALSE(op->Delay()->Enabled());
    EXPECT_EQ(requests, before);
    // Paste passes in the integer field.
    QLineEdit *age = edit(1);
    age->clear();
    QApplication::clipboard()->setText(QStringLiteral("123"));
    // Ctrl+V arrives as a control character, which the digit filter has to let through.
    QTest::keyClick(age, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(age->text(), QStringLiteral("123"));
    // Down moves to the grid.
    age->setFocus();
    QTest::keyClick(age, Qt::Key_Down);
    // Waits for the focus, as the move may need the event loop to run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }));
}

TEST_F(GridOperator, KeystrokesWithinTheDelayMakeOneRequest)
{
    op->BuildSearchPanel(QStringLiteral("NAME,AGE"));
    window.show();
    QLineEdit *name = edit(0);
    const int before = requests;
    int applied = 0;
    op->OnAfterSTextChange = [&](QObject *sender) {
        ++applied;
        EXPECT_EQ(sender, name);
    };
    // Each key starts the delay again. The pauses add up to 600 ms, but just 200 have passed since
    // the last key, so nothing has been requested when the loop ends.
    for (const char *key : {"I", "v", "a"}) {
        QTest::keyClicks(name, QLatin1String(key));
        clock->Advance(200);
    }
    EXPECT_EQ(requests, before);
    EXPECT_TRUE(op->Delay()->Enabled());
    // 200 + 399 = 599 ms after the last key is still too early; the next millisecond completes the
    // 600 and makes the request.
    clock->Advance(399);
    EXPECT_EQ(requests, before);
    clock->Advance(1);
    EXPECT_EQ(requests, before + 1);
    EXPECT_EQ(applied, 1);
    // A \r stands before each value, the empty one included: "\r" + "Iva" for NAME, then "\r"
    // alone for AGE.
    EXPECT_EQ(op->AppliedValues, QStringLiteral("\rIva\r"));
    EXPECT_TRUE(op->IsSearchActive());
    EXPECT_FALSE(op->IsSearchEmpty());
    EXPECT_EQ(op->LastTexts.value(0), QStringLiteral("Iva"));
    // ApplyPendingSearch runs a waiting search at once (a shorter text
    // widens the search: the server answers it).
    QTest::keyClick(name, Qt::Key_Backspace);
    op->ApplyPendingSearch();
    EXPECT_EQ(requests, before + 2);
    EXPECT_FALSE(op->Delay()->Enabled());
}

TEST_F(GridOperator, EmptinessOperatorMakesTheValueReadOnlyAndApplies)
{
    op->BuildSearchPanel(QStringLiteral("NAME,AGE"));
    const int before = requests;
    for (const QString &choice : {Empty, Filled}) {
        SCOPED_TRACE(choice.toStdString());
        combo(1)->setCurrentIndex(combo(1)->findText(choice));
        EXPECT_TRUE(edit(1)->isReadOnly());
        // The value box takes the button colour, so that it looks disabled while it is read-only.
        EXPECT_EQ(edit(1)->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
        combo(1)->setCurrentIndex(0);
        EXPECT_FALSE(edit(1)->isReadOnly());
    }
    // The changes in the loop ran without time passing, so they and this one share a single delay
    // and end in one request.
    combo(1)->setCurrentIndex(combo(1)->findText(Empty));
    clock->Advance(600);
    EXPECT_EQ(requests, before + 1);
    // 3 is the place of the "empty" operator in the number list, after "equal", "less" and
    // "greater". The condition applies although its text is empty.
    EXPECT_EQ(op->LastComboIndexes.value(1), QStringLiteral("3"));
    EXPECT_EQ(op->GetSearchCondition(1).ComboIndex, 3);
    EXPECT_TRUE(op->GetSearchCondition(1).Text.isEmpty());
}

TEST_F(GridOperator, VetoRestoresTheOldValueAndOperator)
{
    op->BuildSearchPanel(QStringLiteral("NAME,AGE"));
    window.show();
    QStringList asked;
    bool allow = true;
    // Asked before a change is accepted, with the new operator index and the new text. Setting ok
    // to false makes the operator put the former state back.
    op->OnChangeFindValue = [&](const TSearchItem &item, int comboIndex, const QString &text, bool &ok) {
        asked << QStringLiteral("%1:%2:%3").arg(item.FieldName).arg(comboIndex).arg(text);
        ok = allow;
    };
    QTest::keyClicks(edit(0), QStringLiteral("Ab"));
    EXPECT_EQ(edit(0)->text(), QStringLiteral("Ab"));
    allow = false;
    QTest::keyClicks(edit(0), QStringLiteral("c"));
    // The refused "c" is taken out again, and LastTexts keeps the last accepted text, which is
    // where the old value comes from.
    EXPECT_EQ(edit(0)->text(), QStringLiteral("Ab"));
    EXPECT_EQ(op->LastTexts.value(0), QStringLiteral("Ab"));
    // The flag must be back to true after the restore, or later typing would be refused as well.
    EXPECT_TRUE(op->AllowTextChange);
    combo(1)->setCurrentIndex(2);
    EXPECT_EQ(combo(1)->currentIndex(), 0);
    EXPECT_EQ(op->LastComboIndexes.value(1), QStringLiteral("0"));
    combo(1)->setCurrentIndex(combo(1)->findText(Empty));
    EXPECT_EQ(combo(1)->currentIndex(), 0);
    // A refused "empty" operator must not leave the value box read-only.
    EXPECT_FALSE(edit(1)->isReadOnly());
    // One entry for each attempt, refused ones included. Putting back the old text or index asks
    // no question of its own, otherwise "NAME:1:Ab" would appear twice.
    EXPECT_EQ(asked, QStringList({"NAME:1:A", "NAME:1:Ab", "NAME:1:Abc", "AGE:2:", "AGE:3:"}));
}

TEST_F(GridOperator, ModelsSwitchTheSearchFields)
{
    op->SearchModels = {QStringLiteral("NAME,AGE"), QStringLiteral("BORN")};
    op->BuildSearchModelItems();
    ASSERT_EQ(op->SearchModelItems().size(), 2);
    EXPECT_EQ(op->SearchModelItems()[0]->text(), QStringLiteral("NAME,AGE"));
    // The model is recognised although case and blanks differ from the stored "NAME,AGE".
    op->BuildSearchPanel(QStringLiteral("name, age"));
    EXPECT_EQ(op->GetSearchModelIndex(), 0);
    QList<QObject *> senders;
    op->OnBeforeSetModel = [&](QObject *s) { senders << s; };
    // Choosing a model rebuilds the panel at once, after OnBeforeSetModel has been told which item
    // was chosen.
    op->SearchModelItems()[1]->trigger();
    EXPECT_EQ(op->SearchFields(), QStringList({"BORN"}));
    EXPECT_EQ(op->GetSearchModelIndex(), 1);
    EXPECT_EQ(senders, QList<QObject *>({op->SearchModelItems()[1]}));
    QMenu menu;
    op->AddSearchModelItems(&menu);
    QObject other;
    // An object that is not a menu is passed over without an error.
    op->AddSearchModelItems(&other);
    ASSERT_EQ(menu.actions().size(), 2);
    menu.actions()[0]->trigger();
    EXPECT_EQ(op->SearchFields(), QStringList({"NAME", "AGE"}));
    // The whole field list must match a model. AGE is part of the first one, but alone it gives
    // -1.
    op->BuildSearchPanel(QStringLiteral("AGE"));
    EXPECT_EQ(op->GetSearchModelIndex(), -1);

    EXPECT_EQ(InitialSearchModel(op->SearchModels, QStringLiteral("BORN"), 1), 1);
    // A field list that matches no model falls back to the first one, while an empty list, in the
    // next check, gives -1.
    EXPECT_EQ(InitialSearchModel(op->SearchModels, QStringLiteral("AGE"), 1), 0);
    EXPECT_EQ(InitialSearchModel(op->SearchModels, QString(), 3), -1);
    // The field moves to the front and the others keep their order.
    EXPECT_EQ(PutBarcodeFieldFirst(QStringLiteral("NAME,CODE,AGE"), QStringLiteral("CODE")),
              QStringLiteral("CODE,NAME,AGE"));
}

TEST_F(GridOperator, ClearingTheSearch)
{
    op->BuildSearchPanel(QStringLiteral("NAME,AGE,BORN"));
    // Index 3 means a different operator in each list: "equal" for the text field NAME, "empty"
    // for the number field AGE, whose value box turns read-only.
    op->SetSearchCondition(0, {3, QStringLiteral("Anna")});
    op->SetSearchCondition(1, {3, QString()});
    // An index outside the panel is ignored here, and reading one gives an empty condition.
    op->SetSearchCondition(7, {1, QStringLiteral("x")});
    EXPECT_EQ(op->GetSearchCondition(0).ComboIndex, 3);
    EXPECT_EQ(op->GetSearchCondition(0).Text, QStringLiteral("Anna"));
    EXPECT_TRUE(edit(1)->isReadOnly());
    // Conditions set from code do not start the delay; the caller decides when to apply them.
    EXPECT_FALSE(op->Delay()->Enabled());
    EXPECT_EQ(op->GetSearchCondition(-1).Text, QString());
    // ClearSearch leaves the controls alone and applies what they hold, so "Anna" gets into
    // AppliedValues. Emptying them is the work of ClearSearchValues.
    op->ClearSearch(false);
    EXPECT_EQ(op->AppliedValues, QStringLiteral("\rAnna\r\r"));
    QLineEdit extra;
    op->AddExtraSearchControl(&extra, 0);
    extra.setText(QStringLiteral("5"));
    {
        QLineEdit gone;
        op->AddExtraSearchControl(&gone, 1);
        EXPECT_EQ(op->ExtraSearchControls().size(), 2);
    }
    EXPECT_EQ(op->ExtraSearchControls(), QList<QLineEdit *>({&extra}));

    const int before = requests;
    // Empties the values and the extra control without a request. An operator that needs a value
    // stays, so NAME keeps "equal", while AGE goes from "empty" back to its first one.
    op->ClearSearchValues(false);
    EXPECT_TRUE(op->IsSearchEmpty());
    EXPECT_TRUE(extra.text().isEmpty());
    EXPECT_EQ(combo(0)->currentIndex(), 3);
    EXPECT_EQ(combo(1)->currentIndex(), 0);
    EXPECT_FALSE(edit(1)->isReadOnly());
    EXPECT_EQ(requests, before);
    // Still active, because this is judged by the values last applied, not by what the controls
    // hold now.
    EXPECT_TRUE(op->IsSearchActive());
    // ClearSearch applies at once, with a new request.
    op->ClearSearch(false);
    EXPECT_EQ(requests, before + 1);
    EXPECT_FALSE(op->IsSearchActive());
    // Four separators: three fields and the one extra control that is left.
    EXPECT_EQ(op->AppliedValues, QStringLiteral("\r\r\r\r"));
    // A new request closed the cache: Reload reads nothing more.  When the
    // search is served locally, Reload reads the cache again.
    op->ClearSearch(true);
    EXPECT_EQ(requests, before + 2);
    // With -1 the cache may be taken to hold every row, so the search runs on the loaded rows and
    // makes no request; only the reload below opens the cache again.
    cache.PacketRecords = -1;
    op->ClearSearch(false);
    EXPECT_EQ(requests, before + 2);
    op->ClearSearch(true);
    EXPECT_EQ(requests, before + 3);
    cache.PacketRecords = 2;
    // A double-click on the panel clears and applies.
    QTest::keyClicks(edit(0), QStringLiteral("Bo"));
    QTest::mouseDClick(panel, Qt::LeftButton);
    EXPECT_TRUE(op->IsSearchEmpty());
    // The delay may still run, but then no applied search is left behind it.
    EXPECT_FALSE(op->Delay()->Enabled() && op->IsSearchActive());
}

TEST_F(GridOperator, FailingBeforeRequestHookEmptiesTheChangedControl)
{
    op->BuildSearchPanel(QStringLiteral("NAME"));
    int hooks = 0;
    // Runs just before a request is made and is given the cache; an exception here stops the
    // search.
    op->BeforeRequestHook = [&](TDBCache *c) {
        EXPECT_EQ(c, &cache);
        ++hooks;
        throw Exception(QStringLiteral("no access"));
    };
    // Called directly, the error passes to the caller.
    edit(0)->blockSignals(true);
    edit(0)->setText(QStringLiteral("Anna"));
    edit(0)->blockSignals(false);
    // Skips the delay for one search, so the exception comes straight out of SearchChanged.
    op->Immediate = true;
    EXPECT_THROW(op->SearchChanged(edit(0)), Exception);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(edit(0)->text().isEmpty());
    // Both flags must be cleared on the way out of the exception, or no later search could run.
    EXPECT_FALSE(op->Applying);
    EXPECT_FALSE(op->Busy);
    // From the delay it goes to the application's error display.
    edit(0)->setText(QStringLiteral("Anna"));
    // Setting the text has only started the delay, since the earlier Immediate has been used up.
    // The hook is called once the 600 ms are over.
    EXPECT_EQ(hooks, 1);
    clock->Advance(600);
    EXPECT_EQ(hooks, 2);
    EXPECT_TRUE(edit(0)->text().isEmpty());
    // The next change searches again.
    op->BeforeRequestHook = nullptr;
    edit(0)->setText(QStringLiteral("B"));
    const int before = requests;
    clock->Advance(600);
    EXPECT_EQ(requests, before + 1);
}

TEST_F(GridOperator, AfterSearchCallbackRunsOnce)
{
    op->BuildSearchPanel(QStringLiteral("NAME"));
    QObject owner;
    QList<QPair<QObject *, TCustomPowerDBGrid *>> calls;
    op->SetAfterSearchCallback(grid, [&](QObject *o, TCustomPowerDBGrid *g) { calls.append({o, g}); }, &owner);
    op->Immediate = true;
    edit(0)->setText(QStringLiteral("A"));
    // Set again because each search uses the flag up, as the last check shows.
    op->Immediate = true;
    edit(0)->setText(QStringLiteral("An"));
    // The second search does not call back: the callback is dropped after its first use. The owner
    // object and the grid are handed back as they were given.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].first, &owner);
    EXPECT_EQ(calls[0].second, grid);
    EXPECT_FALSE(op->Immediate);
}

// A code-key handler of the list's table rewrites the typed text.
class UpperCodes : public TCodeKeyHandler
{
public:
    void GetTableName(QString &Name) override { Name = QStringLiteral("PATIENTS"); }
    void GetCodeFields(QString &Names) override { Names = QStringLiteral("NAME"); }
    // The changed key is what the edit receives, so "ab" arrives as "AB".
    void KeyPress(TKeyPressParams &p) override { p.Key = p.Key.toUpper(); }
    void KeyDown(TKeyDownParams &) override {}
};

TEST_F(GridOperator, CodeKeyHandlerOfTheSearchField)
{
    op->BuildSearchPanel(QStringLiteral("NAME"));
    window.show();
    // Registered after the panel was built, so handlers must be looked up when a key is pressed.
    // Removed before the check to keep the shared list as it was.
    TCodeKeyHandler *h = EnsureCodeKeyHandlerList().Add(std::make_unique<UpperCodes>());
    QTest::keyClicks(edit(0), QStringLiteral("ab"));
    EnsureCodeKeyHandlerList().Remove(h);
    EXPECT_EQ(edit(0)->text(), QStringLiteral("AB"));
}

TEST_F(GridOperator, AttachedToAndDetachedFromGrids)
{
    EXPECT_EQ(grid->GridOperator(), op);
    EXPECT_EQ(TGridOperator::GridOperatorOf(grid), op);
    // Attaching fills these three hooks of the grid; detaching has to empty them again, since they
    // lead into the operator.
    EXPECT_TRUE(grid->OnSortChange && grid->OnSortState && grid->OnColWidthChange);
    EXPECT_EQ(grid->GetGridCache(), &cache);
    // The table's name follows from the cache, and is emptied together with it when the cursor is
    // set to null.
    EXPECT_EQ(op->TableName, QStringLiteral("PATIENTS"));
    EXPECT_TRUE(op->ConfigFile.endsWith(QStringLiteral("forms.ini")));
    EXPECT_EQ(cache.FilterOptions() & foCaseInsensitive, foCaseInsensitive);
    op->SetCursor(nullptr);
    EXPECT_EQ(op->Cache(), nullptr);
    EXPECT_TRUE(op->TableName.isEmpty());
    // Finds the cache again through the grid's data source, without being given it.
    op->Reconnect();
    EXPECT_EQ(op->Cache(), &cache);
    EXPECT_EQ(op->TableName, QStringLiteral("PATIENTS"));

    TPowerDBGrid other(&window);
    TDataSource otherSource;
    other.SetDataSource(&otherSource);
    // Moving to another grid releases the first one completely: its operator pointer and its three
    // hooks are empty afterwards.
    op->SetPowerDbGrid(&other);
    EXPECT_EQ(grid->GridOperator(), nullptr);
    EXPECT_FALSE(grid->OnSortChange || grid->OnSortState || grid->OnColWidthChange);
    EXPECT_EQ(other.GridOperator(), op);
    EXPECT_EQ(TGridOperator::GridOperatorOf(grid), nullptr);
    op->SetPowerDbGrid(grid);
    // The local source is destroyed before the local grid, so the grid must be detached from it
    // here.
    other.SetDataSource(nullptr);

    // The grid's hooks: column widths reach the owner only while the form
    // shows; a sort request orders the loaded rows and is the sort state.
    int widths = 0;
    op->GridColWidthChange = [&](QObject *sender) {
        EXPECT_EQ(sender, grid);
        ++widths;
    };
    // The window is not shown yet, so this change is not passed on; only the call after show
    // counts.
    grid->OnColWidthChange(grid);
    window.show();
    grid->OnColWidthChange(grid);
    EXPECT_EQ(widths, 1);
    QString result;
    // The last argument is the direction, and 0 sorts downwards. The comma list becomes the
    // cache's semicolon list, and Boris with age 52 comes before Anna with 40.
    grid->OnSortChange(grid, QStringLiteral("AGE,NAME"), result, 0);
    EXPECT_EQ(result, QStringLiteral("AGE,NAME"));
    EXPECT_EQ(cache.IndexFieldNames(), QStringLiteral("AGE;NAME"));
    EXPECT_TRUE(cache.Descending());
    cache.First();
    EXPECT_EQ(cache.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Boris"));
    QString state;
    // Starts at 1, so that the 0 read back must have been written by the hook.
    quint8 direction = 1;
    grid->OnSortState(grid, state, direction);
    EXPECT_EQ(state, QStringLiteral("AGE,NAME"));
    EXPECT_EQ(direction, 0);
    // Direction 1 sorts upwards; this puts Anna back into row 0 for the cell checks after the
    // operator is gone.
    grid->OnSortChange(grid, QStringLiteral("PATIENTS_ID"), result, 1);
    cache.First();

    // The grid goes on without its operator once that is freed.
    delete op;
    // TearDown deletes op again, which does nothing on a null pointer.
    op = nullptr;
    EXPECT_EQ(grid->GridOperator(), nullptr);
    EXPECT_EQ(grid->GetGridCache(), &cache);
    EXPECT_EQ(grid->CellText(0, 1), QStringLiteral("Anna"));
    cache.Next();
    EXPECT_EQ(grid->CellText(1, 1), QStringLiteral("Boris"));
}

TEST_F(GridOperator, SetCursorAndConfigureErrors)
{
    TGridOperator lone(&window);
    try {
        // Without a grid the operator has no place to take the cursor to, and refuses with a
        // message.
        lone.SetCursor(&cache);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Grid not assigned."));
    }
    TPowerDBGrid bare(&window);
    bare.setObjectName(QStringLiteral("Bare"));
    lone.SetPowerDbGrid(&bare);
    try {
        lone.SetCursor(&cache);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TGridOperator.SetCursor: Grid Bare has no DataSource assigned."));
    }
    struct Case {
        bool grid, source, dataSet;
        int text;
    };
    TDataSource empty;
    // The three parts are checked in the order grid, source, data set. Each case adds one part and
    // expects the text for the next one missing: 7, 8 and 9.
    for (const Case &c : {Case{false, false, false, 7}, Case{true, false, false, 8}, Case{true, true, false, 9}}) {
        TGridOperator probe(&window);
        probe.SetPowerDbGrid(c.grid ? &bare : nullptr);
        bare.SetDataSource(c.source ? &empty : nullptr);
        try {
            probe.Configure(0);
            FAIL();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), probe.Resources()->LC1->GetConst(c.text));
        }
    }
    // The source was declared after the grid and is destroyed first, so the grid has to let go of
    // it.
    bare.SetDataSource(nullptr);
    // With everything in place the registered dialog gets grid, cache and
    // mode.
    int mode = -1;
    // Takes the place of the dialog and captures local variables, so it is emptied right after the
    // call.
    GridConfigDialogHook() = [&](TGridOperator *o, TCustomPowerDBGrid *g, TDBCache *c, int m) {
        EXPECT_EQ(o, op);
        EXPECT_EQ(g, grid);
        EXPECT_EQ(c, &cache);
        mode = m;
    };
    op->Configure(2);
    GridConfigDialogHook() = nullptr;
    EXPECT_EQ(mode, 2);
}

} // namespace test_gridoperator_cpp

namespace test_gridoperator_cpp {

// An operator whose AGE field has a value list.
class ValueListOperator : public TGridOperator
{
public:
    using TGridOperator::TGridOperator;
    // Only AGE gets a list; null for the other fields leaves them with the usual operator combo
    // and edit.
    TDataSet *GetValueListDataSet(const QString &FieldName) override
    {
        return FieldName == QStringLiteral("AGE") ? &values : nullptr;
    }
    TClientDataSet values;
};

TEST_F(GridOperator, ValueListFieldChoosesKeysAtOnce)
{
    QWidget panel2(&window);
    // A second operator with its own clock and panel. It takes over the fixture's grid for the
    // length of the test.
    ValueListOperator vop(&window, std::make_unique<test_support::ManualDelayClock>());
    vop.values.FieldDefs().Add(QStringLiteral("KEY"), ftInteger);
    vop.values.FieldDefs().Add(QStringLiteral("VALUE"), ftString, 40);
    vop.values.CreateDataSet();
    vop.values.AppendRecord({40, QStringLiteral("Forty")});
    vop.values.AppendRecord({52, QStringLiteral("Fifty-two, the longest text of the list")});
    vop.SetPowerDbGrid(grid);
    vop.SetSearchPanel(&panel2);
    vop.SetCursor(&cache);
    vop.BuildSearchPanel(QStringLiteral("AGE,NAME"));
    auto *e = qobject_cast<QLineEdit *>(vop.GetSearchItem(0).Edit);
    auto *c = qobject_cast<QComboBox *>(vop.GetSearchItem(0).Combo);
    // Both usual controls still exist but are hidden; the edit goes on holding the chosen key,
    // which is what the search reads.
    EXPECT_TRUE(e->isHidden());
    EXPECT_TRUE(c->isHidden());
    QComboBox *values = nullptr;
    // The value combo has no name to find it by, so it is recognised by its first item, the entry
    // that stands for no choice.
    for (QComboBox *b : panel2.findChildren<QComboBox *>())
        if (b != c && !b->isHidden() && b->itemText(0) == vop.Resources()->LC1->GetConst(5))
            values = b;
    ASSERT_TRUE(values);
    EXPECT_EQ(values->count(), 3);
    EXPECT_EQ(values->currentIndex(), 0);
    // The box grows with the longest text plus 36 pixels, and the next field starts 4 pixels
    // behind it.
    const int longest = values->fontMetrics().horizontalAdvance(values->itemText(2)) + 36;
    EXPECT_EQ(values->width(), longest);
    EXPECT_EQ(qobject_cast<QComboBox *>(vop.GetSearchItem(1).Combo)->x(), 4 + longest + 4);

    const int before = requests;
    values->setCurrentIndex(2);
    // Qt sends activated for a user's choice, not for setCurrentIndex, so the test sends it
    // itself.
    Q_EMIT values->activated(2);
    EXPECT_EQ(e->text(), QStringLiteral("52"));
    // The request comes at once: the clock has not been moved, so no delay was involved.
    EXPECT_EQ(requests, before + 1);
    EXPECT_EQ(vop.GetSearchCondition(0).ComboIndex, 2);
    // The first entry empties the key and searches again, which takes the condition off.
    values->setCurrentIndex(0);
    Q_EMIT values->activated(0);
    EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(requests, before + 2);
    // Hands the grid back before vop goes out of scope, so TearDown finds it with the fixture's
    // operator.
    op->SetPowerDbGrid(grid);
}

TEST_F(GridOperator, DateLookupAndLabelControls)
{
    op->BuildSearchPanel(QStringLiteral("NAME,BORN,DOCTORS_ID"));
    window.show();
    // A date counts once it is whole.
    QLineEdit *born = edit(1);
    QTest::keyClicks(born, QStringLiteral("0103"));
    // Day and month alone count as no value, so a half-typed date does not narrow the search.
    EXPECT_TRUE(op->GetSearchCondition(1).Text.isEmpty());
    EXPECT_TRUE(op->IsSearchEmpty());
    QTest::keyClicks(born, QStringLiteral("1986"));
    EXPECT_TRUE(op->GetSearchCondition(1).Text.contains(QStringLiteral("1986")));
    EXPECT_FALSE(op->IsSearchEmpty());

    // The link button writes the chosen key as text (and so searches).
    int chosen = 0;
    SetLookupsFolder(cacheDir.path());
    // Stands in for the chooser and counts its calls; the count later shows that a click was
    // ignored.
    LookupTableChooser() = [&](TDBLookup *who, const QString &, int) {
        ++chosen;
        who->SelectedKeys() = QStringList{QStringLiteral("3")};
        return true;
    };
    TLnkSpeedButton *link = panel->findChild<TLnkSpeedButton *>();
    ASSERT_TRUE(link);
    link->click();
    LookupTableChooser() = nullptr;
    SetLookupsFolder(QString());
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(edit(2)->text(), QStringLiteral("3"));
    // The key is written into the edit like typed text, so it starts the ordinary delay and is not
    // applied at once.
    EXPECT_TRUE(op->Delay()->Enabled());
    // Not while the operator is "empty" or "filled".
    combo(2)->setCurrentIndex(3);
    edit(2)->clear();
    link->click();
    EXPECT_EQ(chosen, 1);

    // A double-click on a label empties its field and searches.
    QTest::keyClicks(edit(0), QStringLiteral("An"));
    const int before = requests;
    // Without this flag the double-click would only start the delay and the count would not change
    // yet.
    op->Immediate = true;
    QTest::mouseDClick(panel->findChildren<QLabel *>().value(0), Qt::LeftButton);
    EXPECT_TRUE(edit(0)->text().isEmpty());
    EXPECT_EQ(requests, before + 1);
}

TEST_F(GridOperator, CtrlSpaceMarksTheGridRow)
{
    grid->EnsureMarkerColumn(QStringLiteral("PATIENTS_ID"));
    grid->Columns()->Items(0)->SetIndex(0);
    QList<int> keys;
    // Shows that the key reached the grid, although the search field has the focus.
    grid->OnKeyDown = [&](TCustomPowerDBGrid *, int &key, Qt::KeyboardModifiers) { keys << key; };
    op->BuildSearchPanel(QStringLiteral("NAME"));
    window.show();
    QTest::keyClick(edit(0), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(keys, QList<int>({Qt::Key_Space}));
    EXPECT_TRUE(edit(0)->text().isEmpty());
    // The flag holds back the character of the forwarded key. Left set, it would swallow the next
    // one, and "a b" could not be typed.
    EXPECT_FALSE(op->SuppressKeyPress);
    QTest::keyClicks(edit(0), QStringLiteral("a b"));
    EXPECT_EQ(edit(0)->text(), QStringLiteral("a b"));
}

TEST(GridOperatorModel, OperatorKindsKeysAndTexts)
{
    struct Kind {
        TFieldType type;
        bool linked;
        TSearchOperatorKind kind;
    };
    // A link matters only for integer and auto-increment fields: a linked float stays a number. An
    // unlinked auto-increment field and a pure date are searched as text.
    for (const Kind &k : {Kind{ftString, false, sokText}, Kind{ftMemo, false, sokText},
                          Kind{ftInteger, false, sokNumber}, Kind{ftInteger, true, sokLink},
                          Kind{ftAutoInc, true, sokLink}, Kind{ftAutoInc, false, sokText},
                          Kind{ftFloat, true, sokNumber}, Kind{ftCurrency, false, sokNumber},
                          Kind{ftDateTime, false, sokDate}, Kind{ftDate, false, sokText}})
        EXPECT_EQ(SearchOperatorKindOf(k.type, k.linked), k.kind) << int(k.type) << k.linked;
    // Besides digits the filter passes Ctrl+C, Ctrl+V and Ctrl+X, which arrive as the control
    // characters 3, 22 and 24. Other control characters, such as 1 and 26 below, are refused.
    for (QChar c : QStringLiteral("0123456789\x03\x16\x18"))
        EXPECT_TRUE(AcceptIntegerSearchChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("a-.,+ \x01\x1a"))
        EXPECT_FALSE(AcceptIntegerSearchChar(c)) << int(c.unicode());
    const TSearchOperatorLists lists = TSearchOperatorLists::Load();
    EXPECT_EQ(DefaultOperatorIndex(sokText, lists), 1);
    // Numbers have no preferred operator; on the panel their combo still starts at its first item,
    // "equal".
    EXPECT_EQ(DefaultOperatorIndex(sokNumber, lists), -1);
    EXPECT_TRUE(IsEmptinessOperatorText(lists.Text.value(4)));
    EXPECT_TRUE(IsEmptinessOperatorText(lists.Date.value(5)));
    EXPECT_FALSE(IsEmptinessOperatorText(lists.Text.value(0)));
    // Separators alone mean that no value is applied; "\r\r5" from the next check has one.
    EXPECT_FALSE(IsAppliedValuesActive(QStringLiteral("\r\r\r")));
    EXPECT_TRUE(IsAppliedValuesActive(JoinAppliedValues({QString(), QStringLiteral("5")})));
    // Case and outer blanks are ignored, but the order of fields counts: "B,A" is not the model
    // "A,B".
    EXPECT_EQ(SearchModelIndexOf({QStringLiteral("A,B"), QStringLiteral("c")}, QStringLiteral(" C ")), 1);
    EXPECT_EQ(SearchModelIndexOf({QStringLiteral("A,B")}, QStringLiteral("B,A")), -1);
    // The list is split at the commas, each trimmed name goes through the function, and the
    // results are joined without the blank.
    EXPECT_EQ(SearchModelCaption(QStringLiteral("A, B"), [](const QString &f) { return f + f; }),
              QStringLiteral("AA,BB"));
}

} // namespace test_gridoperator_cpp

namespace test_gridoperator_cpp {

TEST_F(GridOperator, FreedCacheIsDropped)
{
    // Made on the heap so that it can be freed while the operator still works with it.
    auto *other = new TDBCache;
    other->SetRequest(&request);
    other->Open();
    source.SetDataSet(other);
    op->SetCursor(other);
    op->BuildSearchPanel(QStringLiteral("NAME"));
    // The source lets go of the cache before it is deleted; the operator is not told, and must
    // notice the deletion itself.
    source.SetDataSet(nullptr);
    delete other;
    EXPECT_EQ(op->Cache(), nullptr);
    EXPECT_EQ(op->GetCache(), nullptr);
    // With no cache left the search still notes its values, and there is nothing to send a request
    // to.
    op->Immediate = true;
    edit(0)->setText(QStringLiteral("x"));
    EXPECT_EQ(op->AppliedValues, QStringLiteral("\rx"));
    // Gives the grid its old cache back, so that TearDown meets the state it expects.
    source.SetDataSet(&cache);
}

} // namespace test_gridoperator_cpp
