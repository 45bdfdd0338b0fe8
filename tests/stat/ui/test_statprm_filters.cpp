// The parameter form's manual filter box and composed filter grid.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tests/stat/ui/statprm_fixture.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

using statprm_fixture::StatPrmTest;

class StatPrmFiltersTest : public StatPrmTest
{
protected:
    void SetUp() override
    {
        StatPrmTest::SetUp();
        TfStatPrm::SaveFilterNameDialog() = [this](const TStrings &names, QString &name) {
            offered = names.Count();
            name = answer;
            return !answer.isEmpty();
        };
    }
    void TearDown() override
    {
        TfStatPrm::SaveFilterNameDialog() = nullptr;
        StatPrmTest::TearDown();
    }
    void SetValues(int id, const QVariant &low, const QVariant &high = QVariant())
    {
        filters->Locate(QStringLiteral("FILTER_ID"), id, {});
        TOrvClientDataSet *v = form->Rows().Values();
        v->Edit();
        v->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString())->SetAsVariant(low);
        if (high.isValid())
            v->FieldByName(filters->FieldByName(QStringLiteral("F2"))->AsString())->SetAsVariant(high);
        v->Post();
    }
    // "ROOT|FIELD|OP|OPER|SVAL" of every line, and the grid's texts.
    QStringList Lines()
    {
        QStringList lines;
        TOrvClientDataSet *c = form->Rows().ComposedFilter();
        for (c->First(); !c->Eof(); c->Next())
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(c->FieldByName(QStringLiteral("ROOT"))->AsBoolean() ? 1 : 0)
                         .arg(c->FieldByName(QStringLiteral("FIELD"))->AsString(),
                              c->FieldByName(QStringLiteral("OP"))->AsString(),
                              c->FieldByName(QStringLiteral("OPER"))->AsString(),
                              c->FieldByName(QStringLiteral("SVAL"))->AsString());
        c->First();
        return lines;
    }
    QStringList GridValues()
    {
        QStringList texts;
        for (int r = 0; r < form->gComp->rowCount(); ++r)
            texts << form->gComp->item(r, 2)->text() + QLatin1Char('|') + form->gComp->item(r, 4)->text();
        return texts;
    }
    QString answer;
    int offered = -1;
};

// Lines added from a row's button, deleted (the captions moving to the
// next line of the row), cleared, saved and loaded again.
TEST_F(StatPrmFiltersTest, ComposedLinesAddedDeletedClearedSavedAndLoaded)
{
    const int num = Row("F", {{"NAME", "NUM"}, {"FILTER_KIND", "V"}, {"TITLE", "Amount"}});
    TfStatPrm &f = Bind();
    EXPECT_TRUE(f.gbComposed->isHidden());
    // "Equal" 5, then "In a range" 7 to 9, then "Is Null", which adds nothing.
    f.OperBoxClick(num, 2);
    SetValues(num, 5);
    f.SB1Click(num);
    EXPECT_FALSE(f.gbComposed->isHidden());
    TField *low = f.Rows().Values()->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString());
    EXPECT_TRUE(low->IsNull());
    f.OperBoxClick(num, 0);
    SetValues(num, 7, 9);
    f.SB1Click(num);
    f.OperBoxClick(num, 5);
    SetValues(num, 3);
    f.SB1Click(num);
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("1|Amount|1|equal|5"),
                                    QStringLiteral("0||1|in a range|от 7 до 9")}));
    EXPECT_EQ(GridValues(), (QStringList{QStringLiteral("|5"), QStringLiteral("or|от 7 до 9")}));
    EXPECT_TRUE(f.tbSaveCompFlt->isEnabled());
    EXPECT_FALSE(f.tbLoadCompFlt->isEnabled());

    // Saved under a name, cleared, loaded back.
    answer = QStringLiteral("Two lines");
    f.tbSaveCompFltClick();
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(f.tbLoadCompFlt->isEnabled());
    const QStringList saved = Lines();
    f.Clear1Click();
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(f.gComp->rowCount(), 0);
    f.LoadSavedFilter(true, 1);
    EXPECT_EQ(Lines(), saved);
    EXPECT_EQ(f.gComp->rowCount(), 2);

    // Deleting the first line: the second becomes the row's first line.
    f.gComp->setCurrentCell(0, 0);
    f.Delete1Click();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("1|Amount|1|in a range|от 7 до 9")});
    EXPECT_EQ(GridValues(), QStringList{QStringLiteral("|от 7 до 9")});

    // The saved filter deleted: the load button goes off.
    f.DeleteSavedFilter(true, 1);
    EXPECT_FALSE(f.tbLoadCompFlt->isEnabled());
}

// A row without operator box takes no operator: its button, an operator
// click, and a saved composed filter or parameter set naming it raise
// "Wrong operation control", the latter two before anything changes.
TEST_F(StatPrmFiltersTest, ARowWithoutOperatorBoxRaises)
{
    const int num = Row("F", {{"NAME", "NUM"}, {"FILTER_KIND", "V"}, {"TITLE", "Amount"}});
    const int p = Row("P", {{"FTYPE", "S"}, {"ALIAS", "CITY"}});
    TfStatPrm &f = Bind();
    auto raises = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    const QString wrong = QStringLiteral("Wrong operation control");
    EXPECT_EQ(raises([&] { f.SB1Click(p); }), wrong);
    EXPECT_EQ(raises([&] { f.OperBoxClick(p, 0); }), wrong);
    EXPECT_EQ(raises([&] { f.Rows().AddComposedLine(p, 0, 1, false, false, QString(), QStringLiteral("x"), false,
                                                    false); }),
              wrong);

    // A saved line turned into one of the parameter row.
    f.OperBoxClick(num, 2);
    SetValues(num, 5);
    f.SB1Click(num);
    answer = QStringLiteral("Edited");
    f.tbSaveCompFltClick();
    {
        TIniFileFake settings(orvwin::LocalPath(f.SettingsFile()));
        settings.WriteInteger(QStringLiteral("COMPOSED_FILTER1"), QStringLiteral("FILTER_ID_1"), p);
        settings.UpdateFile();
    }
    const QStringList before = Lines();
    EXPECT_EQ(raises([&] { f.LoadSavedFilter(true, 1); }), wrong);
    EXPECT_EQ(Lines(), before);
    TParamStateSections state;
    f.Rows().GetParamState(state);
    QStringList *composed = state.Find(QStringLiteral("COMPOSED_FILTER"));
    ASSERT_NE(composed, nullptr);
    composed->replaceInStrings(QStringLiteral("FILTER_ID_1=%1").arg(num), QStringLiteral("FILTER_ID_1=%1").arg(p));
    EXPECT_EQ(raises([&] { f.Rows().SetParamState(state); }), wrong);
    EXPECT_EQ(Lines(), before);
}

// Saved manual filters: a new name takes the first free number, its blank
// lines are dropped on loading; the save button follows the text.
TEST_F(StatPrmFiltersTest, ManualFiltersAreNumberedAfterAGapAndLoadWithoutBlankLines)
{
    Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    Header().RunOptions.CustomWhere = true;
    TfStatPrm &f = Bind();
    ASSERT_FALSE(f.SettingsFile().isEmpty());
    {
        TIniFileFake ini(orvwin::LocalPath(f.SettingsFile()));
        ini.WriteString(QStringLiteral("MANUAL_FILTERS"), QStringLiteral("1"), QStringLiteral("First"));
        ini.WriteString(QStringLiteral("MANUAL_FILTERS"), QStringLiteral("3"), QStringLiteral("Third"));
    }
    f.RefreshSavedFilterLists();
    EXPECT_TRUE(f.tbLoadManFlt->isEnabled());
    f.fManFlt->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(f.tbSaveManFlt->isEnabled());
    f.fManFlt->setPlainText(QStringLiteral("K.NUM > 1\n\nand K.S is not null"));
    EXPECT_TRUE(f.tbSaveManFlt->isEnabled());
    answer = QStringLiteral("Second");
    f.tbSaveManFltClick();
    EXPECT_EQ(offered, 2);
    {
        TIniFileFake ini(orvwin::LocalPath(f.SettingsFile()));
        EXPECT_EQ(ini.ReadString(QStringLiteral("MANUAL_FILTERS"), QStringLiteral("2"), QString()),
                  QStringLiteral("Second"));
    }
    f.fManFlt->clear();
    f.LoadSavedFilter(false, 2);
    EXPECT_EQ(f.fManFlt->toPlainText(), QStringLiteral("K.NUM > 1\nand K.S is not null"));
    // Cancel saves nothing.
    answer.clear();
    f.fManFlt->setPlainText(QStringLiteral("K.NUM = 4"));
    f.tbSaveManFltClick();
    TIniFileFake ini(orvwin::LocalPath(f.SettingsFile()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANUAL_FILTERS"), QStringLiteral("4"), QString()), QString());
}

} // namespace

namespace {

// An open list's field offered as active filter through the host's
// collector: a plain row takes it with one click, a range row offers it in
// its two-level menu; when the list closes its title leaves the rows.
TEST_F(StatPrmFiltersTest, ActiveFilterChoicesFollowTheOpenList)
{
    TOrvClientDataSet list;
    list.FieldDefs().Add(QStringLiteral("NUM"), ftInteger, 0);
    list.CreateDataSet();
    list.Append();
    list.FieldByName(QStringLiteral("NUM"))->SetAsInteger(10);
    list.Post();
    bool open = true;
    const int plain = Row("F", {{"NAME", "REF"}, {"FILTER_KIND", "V"}});
    const int range = Row("F", {{"NAME", "REF"}, {"FILTER_KIND", "I"}});
    TfStatPrm &f = Make();
    f.Hooks.CollectActiveFilters = [&](TStatFilterRows &rows) {
        if (open)
            rows.AddActiveFilter(list.FieldByName(QStringLiteral("NUM")), QStringLiteral("LIST_NUM"), QString(),
                                 QStringLiteral("List amount"), ftInteger);
        return true;
    };
    f.Bind(&Holder(), box);
    f.OperBoxClick(plain, 2);
    const TfStatPrm::TRowControls &p = Controls(plain);
    ASSERT_NE(p.ActiveFilter, nullptr);
    ASSERT_NE(p.ActiveFilterList1, nullptr);

    // One candidate, a plain operator: taken without a menu.
    f.sbAFClick(plain, true);
    EXPECT_EQ(f.ActiveFilterMenu(), nullptr);
    EXPECT_EQ(f.Rows().State(plain)->ActiveFilter1, QStringLiteral("List amount"));
    EXPECT_EQ(p.ActiveFilterList1->currentText(), QStringLiteral("List amount"));
    EXPECT_FALSE(p.ActiveFilterList1->isHidden());
    EXPECT_TRUE(p.ActiveFilter->isChecked());
    TParamStateSections state;
    f.Rows().GetParamState(state);
    EXPECT_TRUE(state.Find(QStringLiteral("PARAMS"))->contains(QStringLiteral("AF1_%1=LIST_NUM").arg(plain)));

    // A range row: "От...", "До..." and "Отключить", even with one candidate.
    f.OperBoxClick(range, 0);
    f.sbAFClick(range, true);
    QMenu *menu = f.ActiveFilterMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction *> top = menu->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), QStringLiteral("От..."));
    EXPECT_EQ(top[1]->text(), QStringLiteral("До..."));
    EXPECT_FALSE(top[3]->isEnabled());
    top[1]->menu()->actions().first()->trigger();
    EXPECT_EQ(f.Rows().State(range)->ActiveFilter2, QStringLiteral("List amount"));
    EXPECT_TRUE(f.Rows().State(range)->ActiveFilter1.isEmpty());
    EXPECT_FALSE(Controls(range).ActiveFilterList2->isHidden());

    // The list closes: its title leaves both rows at the next refresh.
    open = false;
    f.RefreshActiveFilters();
    EXPECT_TRUE(f.Rows().State(plain)->ActiveFilter1.isEmpty());
    EXPECT_TRUE(f.Rows().State(range)->ActiveFilter2.isEmpty());
    EXPECT_EQ(p.ActiveFilterList1->count(), 0);
    EXPECT_TRUE(p.ActiveFilterList1->isHidden());
    EXPECT_FALSE(p.ActiveFilter->isChecked());
}

} // namespace

namespace {

// The insert-field menu: the tables of the report file that the definition
// joins (a line of four items or a table not joined passed over), each
// field inserting its alias and name at the caret.
TEST_F(StatPrmFiltersTest, TheInsertFieldMenuInsertsAJoinedTablesField)
{
    Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    Header().RunOptions.CustomWhere = true;
    TFromItem *from = Holder().Request->From().Add();
    from->SetTableName(QStringLiteral("KINDS"));
    from->SetAlias(QStringLiteral("K"));
    const QString file = Root() + QStringLiteral("fields.ini");
    {
        TIniFileFake ini(file);
        ini.WriteString(QStringLiteral("TABLES"), QStringLiteral("T1"), QStringLiteral("KINDS,0,K,\"Every kind\",0"));
        ini.WriteString(QStringLiteral("TABLES"), QStringLiteral("T2"), QStringLiteral("KINDS,0,K,Short"));
        ini.WriteString(QStringLiteral("TABLES"), QStringLiteral("T3"), QStringLiteral("TIMES,0,T,Times,0"));
    }
    TfStatPrm &f = Bind();
    f.BuildFieldMenu(file);
    const QList<QAction *> tables = f.mTables->actions();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->text(), QStringLiteral("Every kind"));
    EXPECT_TRUE(f.tbInsFld->isEnabled());
    QAction *s = nullptr;
    for (QAction *a : tables[0]->menu()->actions())
        if (a->text().compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0)
            s = a;
    ASSERT_NE(s, nullptr);
    f.fManFlt->setPlainText(QStringLiteral("and "));
    QTextCursor at = f.fManFlt->textCursor();
    at.setPosition(0);
    f.fManFlt->setTextCursor(at);
    s->trigger();
    EXPECT_EQ(f.fManFlt->toPlainText(), QStringLiteral("K.S and "));
}

} // namespace
