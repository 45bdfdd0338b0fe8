// The parameter form's rows: where each control stands in the plain,
// columns and groups layouts, with split buttons and active filters, and
// which value control each kind of row gets.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/durationpicker.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "tests/stat/ui/statprm_fixture.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_statprm_rows_cpp {

using statprm_fixture::StatPrmTest;

class StatPrmRowsTest : public StatPrmTest
{
protected:
    // A string row, a date range row with time (split button), a lookup
    // row and a typed parameter row.
    void FourRows()
    {
        str = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}, {"TITLE", "Surname of the patient"}});
        date = Row("F", {{"NAME", "DT"}, {"FILTER_KIND", "I"}, {"USE_TIME", true}, {"TITLE", "Visit"}});
        lookup = Row("L", {{"FTYPE", "R"}, {"TABLE_NAME", "CLIENTS"}, {"TABLE_ALIAS", "K"}, {"TITLE", "Client"}});
        param = Row("P", {{"FTYPE", "S"}, {"ALIAS", "CITY"}, {"TITLE", "City"}});
    }
    int str = 0, date = 0, lookup = 0, param = 0;
};

// Where the controls of one row stand, given its top, title column, value
// column and composed-button column.
void ExpectRow(const TfStatPrm::TRowControls &c, int top, int title, int vc, int comp, const TStatPrmMetrics &m,
               bool op, bool interval, bool isLookup, bool split, int shift)
{
    ASSERT_NE(c.Title, nullptr);
    EXPECT_EQ(c.Title->pos(), QPoint(title + shift, top + 1));
    if (op) {
        ASSERT_NE(c.Operator, nullptr);
        EXPECT_EQ(c.Operator->geometry(), QRect(vc - 102, top - 2, 100, 22));
    } else {
        EXPECT_EQ(c.Operator, nullptr);
    }
    ASSERT_NE(c.Value1, nullptr);
    const QRect v1 = TfStatPrm::ControlRect(c.Value1);
    const int left = op ? vc : vc - 102;
    EXPECT_EQ(v1.x(), left);
    EXPECT_EQ(v1.y(), top - 2);
    if (!isLookup) { // a lookup keeps the height of its code box
        EXPECT_EQ(v1.height(), 22);
    }
    if (isLookup)
        EXPECT_EQ(v1.width(), m.LookupWidth);
    else if (interval)
        EXPECT_EQ(v1.width(), m.HalfValueWidth + 1);
    else // an edit ends one pixel before the value width
        EXPECT_EQ(v1.x() + v1.width(), vc + m.ValueWidth - 1);
    if (interval) {
        ASSERT_NE(c.Dots, nullptr);
        EXPECT_EQ(c.Dots->x(), vc + m.HalfValueWidth + 2);
        ASSERT_NE(c.Value2, nullptr);
        const QRect v2 = TfStatPrm::ControlRect(c.Value2);
        EXPECT_EQ(v2.x(), c.Dots->x() + c.Dots->width());
        EXPECT_EQ(v2.width(), m.HalfValueWidth + 1);
        EXPECT_FALSE(c.Value2->isHidden());
    }
    if (split) {
        ASSERT_NE(c.Split, nullptr);
        EXPECT_EQ(c.Split->geometry(), QRect(vc - 22 - 102, top - 2, 22, 22));
    } else {
        EXPECT_EQ(c.Split, nullptr);
    }
    if (comp > 0) {
        ASSERT_NE(c.Composed, nullptr);
        EXPECT_EQ(c.Composed->geometry(), QRect(comp, top - 2, 22, 22));
    } else {
        EXPECT_EQ(c.Composed, nullptr);
    }
}

TEST_F(StatPrmRowsTest, PlainLayoutTakesTheValueColumnFromTheWidestTitle)
{
    FourRows();
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "with active filters" : "without");
        TfStatPrm &f = Make();
        // One string entry offered: the string rows get an active-filter
        // button and every title moves right by the template button.
        TOrvClientDataSet source;
        source.FieldDefs().Add(QStringLiteral("V"), ftString, 20);
        source.CreateDataSet();
        source.Append();
        source.FieldByName(QStringLiteral("V"))->SetAsString(QStringLiteral("x"));
        source.Post();
        if (active)
            f.Hooks.CollectActiveFilters = [&](TStatFilterRows &rows) {
                rows.AddActiveFilter(source.FieldByName(QStringLiteral("V")), QStringLiteral("V"), QString(),
                                     QStringLiteral("Value"), ftString);
                return true;
            };
        f.Bind(&Holder(), box);
        const TStatPrmMetrics &m = f.Metrics();
        const int shift = active ? 23 : 0;
        EXPECT_EQ(m.ActiveFilterShift, shift);
        // The widest title plus 116, plus 26 for the split button.
        const int vc = TitleWidth(QStringLiteral("Surname of the patient")) + 116 + 26 + shift;
        EXPECT_EQ(m.ValueColumn, vc);
        const int comp = vc + 310 + 1;
        ExpectRow(Controls(str), 8, 8, vc, comp, m, true, false, false, false, shift);
        ExpectRow(Controls(date), 34, 8, vc, comp, m, true, true, false, true, shift);
        ExpectRow(Controls(lookup), 60, 8, vc, 0, m, true, false, true, false, shift);
        // A parameter row covers the operator box's place and ends with the
        // other rows' value controls.
        ExpectRow(Controls(param), 86, 8, vc, 0, m, false, false, false, false, shift);
        if (active) {
            ASSERT_NE(Controls(str).ActiveFilter, nullptr);
            EXPECT_EQ(Controls(str).ActiveFilter->geometry(), QRect(6, 6, 22, 22));
        } else {
            EXPECT_EQ(Controls(str).ActiveFilter, nullptr);
        }
    }
}

TEST_F(StatPrmRowsTest, ColumnsLayoutSharesOneLineBetweenTwoRows)
{
    FourRows();
    Header().RunOptions.ShowColumns = true;
    TfStatPrm &f = Bind();
    const TStatPrmMetrics &m = f.Metrics();
    EXPECT_EQ(m.ValueWidth, 198);
    EXPECT_EQ(m.HalfValueWidth, 90);
    EXPECT_EQ(m.LookupWidth, 221);
    // First column: the 1st and 3rd rows; second column: the 2nd and 4th.
    const int vc1 = TitleWidth(QStringLiteral("Surname of the patient")) + 116;
    const int comp1 = vc1 + 198 + 1;
    const int title2 = comp1 + 31;
    const int widest2 = std::max(TitleWidth(QStringLiteral("Visit")), TitleWidth(QStringLiteral("City")));
    const int vc2 = comp1 + 139 + widest2 + 26;
    const int comp2 = vc2 + 198 + 1;
    ExpectRow(Controls(str), 8, 8, vc1, comp1, m, true, false, false, false, 0);
    ExpectRow(Controls(date), 8, title2, vc2, comp2, m, true, true, false, true, 0);
    ExpectRow(Controls(lookup), 34, 8, vc1, 0, m, true, false, true, false, 0);
    ExpectRow(Controls(param), 34, title2, vc2, 0, m, false, false, false, false, 0);
}

TEST_F(StatPrmRowsTest, GroupsLayoutStacksBoxesAndLinesUpSubSubGroups)
{
    str = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}, {"GROUP_ID", 1}, {"GROUP_TITLE", "Patient"}});
    date = Row("F", {{"NAME", "DT"}, {"FILTER_KIND", "I"}, {"GROUP_ID", 1}, {"SUB_ID", 5}, {"SUB_TITLE", "Visits"},
                     {"SGROUP_ID", 1}, {"SGROUP_TITLE", "Dates"}});
    param = Row("P", {{"FTYPE", "S"}, {"GROUP_ID", 2}, {"GROUP_TITLE", "Other"}});
    Header().RunOptions.ShowGroups = true;
    TfStatPrm &f = Bind();
    const TStatPrmMetrics &m = f.Metrics();
    // Short titles: the default value column 300.
    EXPECT_EQ(m.ValueColumn, 300);
    EXPECT_EQ(m.ComposedColumn, 611);
    const TfStatPrm::TRowControls &a = Controls(str), &b = Controls(date), &p = Controls(param);
    ASSERT_NE(a.Box, nullptr);
    EXPECT_EQ(a.Box->title(), QStringLiteral("Patient"));
    EXPECT_EQ(a.Box->geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(a.Box->width(), 660);
    ExpectRow(a, 16, 8, 300, 611, m, true, false, false, false, 0);
    // The sub-sub-group box stands 16 in from the group box; its value
    // controls line up with the group box's rows, its title is indented.
    ASSERT_NE(b.Box, nullptr);
    EXPECT_EQ(b.Box->title(), QStringLiteral("Dates"));
    EXPECT_EQ(b.Box->width(), 660 - 32);
    EXPECT_EQ(b.Title->mapTo(a.Box, QPoint(0, 0)).x(), 8 + 16);
    EXPECT_EQ(b.Value1->mapTo(a.Box, QPoint(0, 0)).x(), a.Value1->x());
    EXPECT_EQ(TfStatPrm::ControlRect(b.Value1).x() + b.Box->mapTo(a.Box, QPoint(0, 0)).x(),
              TfStatPrm::ControlRect(a.Value1).x());
    EXPECT_EQ(b.Operator->mapTo(a.Box, QPoint(0, 0)).x(), a.Operator->x());
    // The second group box below the first, 8 apart.
    ASSERT_NE(p.Box, nullptr);
    EXPECT_EQ(p.Box->y(), a.Box->geometry().bottom() + 1 + 8);
    EXPECT_EQ(p.Title->y(), 16 + 1);
}

TEST_F(StatPrmRowsTest, AWideTitleInGroupsMovesTheColumnsAndTheRightEdge)
{
    Row("F", {{"NAME", "S"}, {"GROUP_ID", 1}, {"TITLE", QString(60, QLatin1Char('W'))}});
    Header().RunOptions.ShowGroups = true;
    TfStatPrm &f = Bind();
    const int vc = TitleWidth(QString(60, QLatin1Char('W'))) + 116;
    ASSERT_GT(vc, 300);
    EXPECT_EQ(f.Metrics().ValueColumn, vc);
    EXPECT_EQ(f.Metrics().ComposedColumn, 611 + vc - 300);
    EXPECT_EQ(f.Metrics().RightEdge, 660 + vc - 300);
}

TEST_F(StatPrmRowsTest, EachKindGetsItsValueControl)
{
    const int memo = Row("F", {{"NAME", "MEMO"}});
    const int flag = Row("F", {{"NAME", "FLAG"}});
    const int check = Row("F", {{"NAME", "STATE"}, {"EXPR", "DEF_VALUE=2"}});
    const int dur = Row("F", {{"NAME", "MINUTES"}, {"TABLE_NAME", "TIMES"}, {"FILTER_KIND", "V"}});
    const int listed = Row("F", {{"NAME", "S"}, {"FILTER_SOURCE", "L"}, {"FILTER_LIST", "a\r\nb"}});
    const int dateList = Row("F", {{"NAME", "DT"}, {"FILTER_SOURCE", "E"}, {"FILTER_KIND", "V"}});
    const int pairs = Row("P", {{"FTYPE", "I"}, {"FILTER_LIST", "1=One\r\n2=Two"}});
    const int lines = Row("P", {{"FTYPE", "S"}, {"FILTER_LIST", "only"}});
    const int boolParam = Row("P", {{"FTYPE", "L"}, {"REQUIRED", true}});
    const int lookupParam = Row("P", {{"FTYPE", "R"}, {"TABLE_NAME", "CLIENTS"}});
    Bind();
    // A memo row: one value control, no second.
    EXPECT_NE(qobject_cast<TorvExtDBEdit *>(Controls(memo).Value1), nullptr);
    EXPECT_EQ(Controls(memo).Value2, nullptr);
    // A boolean row: the operator box only, its items the values.
    EXPECT_EQ(Controls(flag).Value1, nullptr);
    EXPECT_EQ(Controls(flag).Operator->count(), 3);
    // A check list: at most 4 rows tall, the default key ticked.
    QTableWidget *grid = Controls(check).CheckList;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Controls(check).Composed, nullptr);
    EXPECT_NE(qobject_cast<TorvDurationPicker *>(Controls(dur).Value1), nullptr);
    // Listed values: an editable drop-down of the lines.
    auto *box = qobject_cast<QComboBox *>(Controls(listed).Value1);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->count(), 2);
    // A date drop-down: a list with a date edit inside.
    auto *dateBox = qobject_cast<QComboBox *>(Controls(dateList).Value1);
    ASSERT_NE(dateBox, nullptr);
    EXPECT_FALSE(dateBox->isEditable());
    // ... over the box's text, its button past the box's arrow, within the
    // value width.
    auto *inner = qobject_cast<TDBDateEdit *>(Controls(dateList).Inner1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parentWidget(), dateBox->parentWidget());
    const QRect innerRect = TfStatPrm::ControlRect(inner);
    EXPECT_EQ(innerRect.x(), dateBox->x() + 1);
    EXPECT_EQ(innerRect.y(), dateBox->y() + 3);
    EXPECT_EQ(innerRect.height(), 18);
    EXPECT_EQ(dateBox->width(), 310 - inner->ButtonWidth() - 2);
    EXPECT_LE(innerRect.right(), dateBox->x() + 310);
    EXPECT_EQ(inner->ButtonLeftSpace(), 19);
    EXPECT_FALSE(dateBox->focusPolicy() & Qt::TabFocus);
    // key=value lines: a list of the values; one plain line: editable.
    auto *pairBox = qobject_cast<QComboBox *>(Controls(pairs).Value1);
    ASSERT_NE(pairBox, nullptr);
    EXPECT_FALSE(pairBox->isEditable());
    EXPECT_EQ(pairBox->itemText(1), QStringLiteral("Two"));
    EXPECT_EQ(pairBox->itemData(1).toString(), QStringLiteral("2"));
    EXPECT_TRUE(qobject_cast<QComboBox *>(Controls(lines).Value1)->isEditable());
    // A required boolean parameter: "Yes" and "No" only.
    ASSERT_NE(Controls(boolParam).Operator, nullptr);
    EXPECT_EQ(Controls(boolParam).Operator->count(), 2);
    // A lookup parameter: a single-select lookup, no operator box.
    EXPECT_NE(Controls(lookupParam).Lookup, nullptr);
    EXPECT_EQ(Controls(lookupParam).Operator, nullptr);
    EXPECT_EQ(Controls(lookupParam).Lookup->objectName(), QStringLiteral("ML_1"));
}

TEST_F(StatPrmRowsTest, TheOperatorShowsOrGreysTheValueControls)
{
    const int s = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    const int r = Row("F", {{"NAME", "NUM"}, {"FILTER_KIND", "V"}, {"REQUIRED", true}});
    TfStatPrm &f = Bind();
    const TfStatPrm::TRowControls &c = Controls(s);
    EXPECT_TRUE(c.Value2->isHidden());
    // "In a range": the second control shown, both half wide.
    f.OperBoxClick(s, 0);
    EXPECT_FALSE(c.Value2->isHidden());
    EXPECT_EQ(TfStatPrm::ControlRect(c.Value1).width(), 146);
    EXPECT_EQ(TfStatPrm::ControlRect(c.Value2).width(), 146);
    // "Equal": hidden again, the first back to full width.
    f.OperBoxClick(s, 6);
    EXPECT_TRUE(c.Value2->isHidden());
    EXPECT_EQ(TfStatPrm::ControlRect(c.Value1).width(), 309);
    EXPECT_TRUE(c.Dots->isHidden());
    // "Is Null" greys and disables the value controls.
    f.OperBoxClick(s, 9);
    EXPECT_FALSE(c.Value1->isEnabled());
    f.OperBoxClick(s, 3);
    EXPECT_TRUE(c.Value1->isEnabled());
    // A required row offers no null test and stays enabled on every entry.
    const TfStatPrm::TRowControls &q = Controls(r);
    EXPECT_EQ(q.Operator->count(), 4);
    for (int i = 0; i < q.Operator->count(); ++i) {
        f.OperBoxClick(r, i);
        EXPECT_TRUE(q.Value1->isEnabled()) << i;
    }
}

// The distinct values of a value box are read through the kernel, so that
// the table's row mask applies; once per box, and the row's second box gets
// the same list without a second query.
TEST_F(StatPrmRowsTest, TheValuesListIsLoadedOnceThroughTheKernelWithTheRowMask)
{
    access.ExecSQL("if object_id('KINDS_MASK') is not null drop table KINDS_MASK");
    access.ExecSQL("create table KINDS_MASK(KINDS_ID int not null primary key)");
    access.ExecSQL("insert KINDS_MASK values(2) insert KINDS_MASK values(3)");
    const int id = Row("F", {{"NAME", "S"}, {"FILTER_SOURCE", "E"}, {"FILTER_KIND", "I"}});
    auto itemsOf = [](QWidget *w) {
        QStringList items;
        auto *box = qobject_cast<QComboBox *>(w);
        for (int i = 0; box && i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    };
    TfStatPrm &f = Bind();
    const TfStatPrm::TRowControls &c = Controls(id);
    auto *first = qobject_cast<QComboBox *>(c.Value1.data());
    ASSERT_NE(first, nullptr);
    f.DBComboBoxDropDown(first);
    EXPECT_EQ(itemsOf(first),
              (QStringList{QStringLiteral("Ivanova"), QStringLiteral("O'Brien"), QStringLiteral("Иванов")}));
    EXPECT_EQ(itemsOf(c.Value2), itemsOf(first));
    // Loaded: a new row is not listed by a later drop-down of either box.
    access.ExecSQL("insert KINDS(KINDS_ID, S) values(9, N'Zorro')");
    f.DBComboBoxDropDown(first);
    f.DBComboBoxDropDown(qobject_cast<QComboBox *>(c.Value2.data()));
    EXPECT_EQ(itemsOf(first).size(), 3);
    EXPECT_EQ(itemsOf(c.Value2).size(), 3);
    // With the mask in force the rows the user may not see are left out.
    access.NameMap.Add(QStringLiteral("KINDS=KINDS_MASK"));
    TfStatPrm &g = Bind();
    g.DBComboBoxDropDown(qobject_cast<QComboBox *>(Controls(id).Value1.data()));
    access.NameMap.Clear();
    EXPECT_EQ(itemsOf(Controls(id).Value1), QStringList{QStringLiteral("Иванов")});
}

TEST_F(StatPrmRowsTest, ValueControlsWriteTheValueRecord)
{
    const int s = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    const int d = Row("F", {{"NAME", "DT"}, {"FILTER_KIND", "V"}, {"USE_TIME", true}});
    TfStatPrm &f = Bind();
    auto *edit = qobject_cast<TorvExtDBEdit *>(Controls(s).Value1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->DataSource(), f.DSValues);
    filters->Locate(QStringLiteral("FILTER_ID"), s, {});
    EXPECT_EQ(edit->DataField(), filters->FieldByName(QStringLiteral("F1"))->AsString());
    // The split button stores its state in SPLIT<id>.
    Controls(d).Split->setChecked(true);
    EXPECT_TRUE(f.Rows().Values()->FieldByName(QStringLiteral("SPLIT%1").arg(d))->AsBoolean());
}


TEST_F(StatPrmRowsTest, ValueChangesTellTheHostAndEmptyTextsStoreNull)
{
    const int s = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    const int check = Row("F", {{"NAME", "STATE"}});
    TfStatPrm &f = Make();
    int changes = 0;
    f.SetChangeHandler([&] { ++changes; });
    QStringList toggled;
    f.Hooks.ValueListToggled = [&](TFieldProps *field, TDataSet *list, const QString &key) {
        EXPECT_NE(field, nullptr);
        EXPECT_EQ(list, f.Rows().State(check)->CheckList);
        toggled << key;
    };
    f.Bind(&Holder(), box);
    changes = 0;
    filters->Locate(QStringLiteral("FILTER_ID"), s, {});
    TField *v = f.Rows().Values()->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString());
    f.Rows().Values()->Edit();
    EXPECT_EQ(changes, 1);
    v->SetAsString(QString());
    f.Rows().Values()->Post();
    EXPECT_TRUE(v->IsNull());
    // Ticking a value of a check list.
    Controls(check).CheckList->item(2, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(toggled, QStringList{QStringLiteral("3")});
    EXPECT_EQ(changes, 2);
}

} // namespace test_statprm_rows_cpp

namespace test_statprm_rows_cpp {

// Toggling a check list; the last ticked value of a required row is ticked
// again, an optional row may have none.
TEST_F(StatPrmRowsTest, CheckListTogglingKeepsOneValueOfARequiredRow)
{
    const int optional = Row("F", {{"NAME", "STATE"}});
    const int required = Row("F", {{"NAME", "STATE"}, {"REQUIRED", true}});
    TfStatPrm &f = Bind();
    auto ticked = [&](int id) {
        QStringList keys;
        TDataSet *cl = f.Rows().State(id)->CheckList;
        for (cl->First(); !cl->Eof(); cl->Next())
            if (cl->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean())
                keys << cl->FieldByName(QStringLiteral("KEY"))->AsString();
        return keys;
    };
    for (int id : {optional, required}) {
        const bool kept = id == required;
        QTableWidget *grid = Controls(id).CheckList;
        ASSERT_NE(grid, nullptr);
        // Clearing every value: the required row keeps the last one cleared.
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->item(r, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(ticked(id), kept ? QStringList{QStringLiteral("3")} : QStringList()) << id;
        grid->item(1, 0)->setCheckState(Qt::Checked);
        grid->item(2, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(ticked(id), QStringList{QStringLiteral("2")}) << id;
        grid->item(1, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(ticked(id), kept ? QStringList{QStringLiteral("2")} : QStringList()) << id;
        EXPECT_EQ(grid->item(1, 0)->checkState(), kept ? Qt::Checked : Qt::Unchecked) << id;
    }
}

} // namespace test_statprm_rows_cpp

namespace test_statprm_rows_cpp {

// A null test greys and disables what takes the row's value besides its
// value controls: the check list (grey text on the light colour) and the
// active-filter lists; another entry gives them back.
TEST_F(StatPrmRowsTest, ANullTestGreysTheCheckListAndTheActiveFilterLists)
{
    TOrvClientDataSet source;
    source.FieldDefs().Add(QStringLiteral("V"), ftString, 20);
    source.CreateDataSet();
    source.Append();
    source.FieldByName(QStringLiteral("V"))->SetAsString(QStringLiteral("x"));
    source.Post();
    const int check = Row("F", {{"NAME", "STATE"}});
    const int s = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Make();
    f.Hooks.CollectActiveFilters = [&](TStatFilterRows &rows) {
        rows.AddActiveFilter(source.FieldByName(QStringLiteral("V")), QStringLiteral("V"), QString(),
                             QStringLiteral("Value"), ftString);
        return true;
    };
    f.Bind(&Holder(), box);
    QTableWidget *grid = Controls(check).CheckList;
    QComboBox *list = Controls(s).ActiveFilterList1;
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(list, nullptr);
    const int checkNull = Controls(check).Operator->count() - 1;
    const int stringNull = Controls(s).Operator->count() - 1;
    struct Case {
        int CheckEntry, StringEntry;
        bool Enabled;
    } cases[] = {{checkNull, stringNull, false}, {0, 2, true}, {checkNull - 1, stringNull - 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Enabled ? "a value entry" : "a null test");
        f.OperBoxClick(check, c.CheckEntry);
        f.OperBoxClick(s, c.StringEntry);
        EXPECT_EQ(grid->isEnabled(), c.Enabled);
        EXPECT_EQ(grid->palette().color(QPalette::Disabled, QPalette::Text),
                  c.Enabled ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(grid->palette().color(QPalette::Base), c.Enabled ? QColor(Qt::white) : QColor(0xE3, 0xE3, 0xE3));
        EXPECT_EQ(list->isEnabled(), c.Enabled);
        EXPECT_EQ(list->palette().color(QPalette::Base), grid->palette().color(QPalette::Base));
    }
}

// Lookup rows over a department and its doctors, the doctors taking the
// department as master filter.
class StatPrmLookupRowsTest : public StatPrmRowsTest
{
protected:
    void describe() override
    {
        StatPrmRowsTest::describe();
        kernel_db::DescribeTable(access, QStringLiteral("DEPTS"), QStringLiteral("DEPTS_ID"),
                                 {{QStringLiteral("DEPTS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}});
        kernel_db::DescribeTable(access, QStringLiteral("DOCTORS"), QStringLiteral("DOCTORS_ID"),
                                 {{QStringLiteral("DOCTORS_ID"), dtInteger},
                                  {QStringLiteral("DEPTS_ID"), dtInteger},
                                  {QStringLiteral("NAME"), dtString}});
        kernel_db::DescribeLink(access, QStringLiteral("DEPTS"), QStringLiteral("DOCTORS"),
                                QStringLiteral("DEPTS_ID"), QStringLiteral("DEPTS_ID"));
    }
};

// The keys a lookup holds are the row's keys; a range entry of a
// multi-select lookup with entries clears the lookups depending on it, a
// null test clears its own.
TEST_F(StatPrmLookupRowsTest, LookupKeysReachTheRowAndARangeEntryClearsTheDependents)
{
    const int dept = Row("L", {{"TABLE_NAME", "DEPTS"}, {"TABLE_ALIAS", "D"}, {"TITLE", "Department"}});
    const int doctor = Row("L", {{"TABLE_NAME", "DOCTORS"}, {"TABLE_ALIAS", "DR"}, {"TITLE", "Doctor"}});
    Header().RunOptions.UseLookupMasterFilters = true;
    TfStatPrm &f = Bind();
    TDBLookup *d = Controls(dept).Lookup, *dr = Controls(doctor).Lookup;
    ASSERT_NE(d, nullptr);
    ASSERT_NE(dr, nullptr);
    auto choose = [](TDBLookup *l, const QStringList &keys) {
        l->SelectedKeys() = keys;
        l->OnChange(l);
    };
    // No department chosen: "Excluding" leaves the doctor as it is.
    choose(dr, {QStringLiteral("12")});
    EXPECT_EQ(f.Rows().State(doctor)->LookupKeys, QStringList{QStringLiteral("12")});
    f.OperBoxClick(dept, 1);
    EXPECT_EQ(f.Rows().State(doctor)->LookupKeys, QStringList{QStringLiteral("12")});
    // With a department: "Including" clears the doctor.
    choose(d, {QStringLiteral("3"), QStringLiteral("7")});
    EXPECT_EQ(f.Rows().State(dept)->LookupKeys, (QStringList{QStringLiteral("3"), QStringLiteral("7")}));
    f.OperBoxClick(dept, 0);
    EXPECT_TRUE(dr->SelectedKeys().isEmpty());
    EXPECT_TRUE(f.Rows().State(doctor)->LookupKeys.isEmpty());
    EXPECT_EQ(f.Rows().State(dept)->LookupKeys.size(), 2);
    // "Is Null" empties the department itself.
    f.OperBoxClick(dept, 3);
    EXPECT_TRUE(f.Rows().State(dept)->LookupKeys.isEmpty());
}

} // namespace test_statprm_rows_cpp
