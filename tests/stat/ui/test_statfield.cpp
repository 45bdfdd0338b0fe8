// The designer's property windows offscreen on the generator's fixture:
// the type letters offered, the enabling rules of the field window per row
// kind and type letter, the changes that follow a new type letter, the join
// condition, the cast boxes, the currency panel, the protected categories
// through their mask, the checks of a parameter's values on save, the
// drill-down binding kept with the row, the reference window, the
// temporary-table dialog's name rules and the drill-down binding window.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/ui/structeditor.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/temptables/temptablestruct.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/props/statcategories.h"
#include "orv_lib/stat/ui/props/statdrilldownlink.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/stat/ui/props/statfield.h"
#include "orv_lib/stat/ui/props/temptableedit.h"
#include "tests/stat/design/build_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_statfield_cpp {

using build_fixture::BuildTest;
using build_fixture::TValues;

// The letter list and the filter text are two views of one rule, so each case checks both. The
// filter names just those of C, R and M that the offered letters lack. For a plain field with no
// duration and no currency it drops all three, and the letters are S D T I N L F.
TEST(StatTypeLetters, EachKindOffersItsLettersAndTheListFilterExcludesTheOthers)
{
    struct Case {
        bool Parameter, Duration, Currency;
        const char *Letters, *Filter;
    };
    // The first case sets both the duration and the currency flag, yet a parameter gets neither M
    // nor C; being a parameter is what brings in R. The last case has the same two flags without
    // the parameter one, and there C and M appear and R is gone.
    const Case cases[] = {
        {true, true, true, "S D T I N L R F", "(KEY <> 'C') and (KEY <> 'M')"},
        {false, false, false, "S D T I N L F", "(KEY <> 'C') and (KEY <> 'R') and (KEY <> 'M')"},
        {false, true, false, "S D T I N L M F", "(KEY <> 'C') and (KEY <> 'R')"},
        {false, true, true, "S D T I N C L M F", "(KEY <> 'R')"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatOfferedTypeLetters(c.Parameter, c.Duration, c.Currency).join(QLatin1Char(' ')),
                  QLatin1String(c.Letters));
        // The filter is compared as text, so the order C, R, M of its conditions and their
        // brackets count as well as their meaning.
        EXPECT_EQ(StatTypeListFilter(c.Parameter, c.Duration, c.Currency), QLatin1String(c.Filter));
    }
}

// The tests drive one field window against the holder's TSelect dataset. Show picks the row, the
// widgets or the dataset are then changed, and Value reads the result back from the same current
// row. Moving TSelect in between therefore changes what Value reports.
class StatFieldTest : public BuildTest
{
protected:
    void describe() override
    {
        // The base description has to come first, because the update below only touches a
        // METAFIELD row that already exists. Categories 1 and 3 become the mask 0b101, as category
        // n takes bit n-1.
        BuildTest::describe();
        // The code of a client is protected by categories 1 and 3.
        access.ExecSQL("update METAFIELD set CUSTOM = 'ProtectedDataCategories=1,3' "
                       "where TABLE_NAME = 'CLIENTS' and FIELD_NAME = 'CODE'");
    }
    void SetUp() override
    {
        BuildTest::SetUp();
        dialogs = std::make_shared<test_support::RecordingDialog>();
        // Messages that would open a box are collected in dialogs->messages instead, where the
        // tests count and compare them. The factory is a shared instance, so TearDown has to take
        // the recorder out again.
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        KrnEnv().UserProfilePath = Root() + QStringLiteral("profile/");
        // CLIENTS is the root of the report, and PAYMENTS and ITEMS hang below it. The join tests
        // depend on this, since only a child table is given a join type there.
        clients = Root(QStringLiteral("CLIENTS"));
        payments = Child(QStringLiteral("PAYMENTS"), clients, QStringLiteral("CLIENTS"));
        items = Child(QStringLiteral("ITEMS"), clients, QStringLiteral("CLIENTS"));
        window = std::make_unique<TfStatField>();
        // The window gets the addresses of the holder and of the category list. The list is still
        // empty here, so a test that fills it has to call Setup again.
        window->Setup(&Holder(), &categories);
    }
    void TearDown() override
    {
        // The window is destroyed first because it works on the holder's dataset, which belongs to
        // the base fixture and must still be there while the window goes.
        window.reset();
        // Undoes the registration made by the currency test. It stands here and not in that test
        // because a failed ASSERT leaves the test body early, and the class would then leak into
        // the tests that follow.
        TStatAppPrmClassRegistry::UnregisterClass();
        KrnEnv().UserProfilePath.clear();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        BuildTest::TearDown();
    }
    // The select row of an alias made current and shown in the window.
    void Show(const QString &alias)
    {
        TfStatQuery &h = Holder();
        // A filter left on the dataset could hide the wanted row from Locate, so it is switched
        // off first.
        h.TSelect->SetFiltered(false);
        // A failed ASSERT returns from Show only, not from the calling test. The test is marked as
        // failed but runs on with the window still on its former row.
        ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("ALIAS"), alias, {})) << alias.toStdString();
        window->BindRow();
    }
    QString Value(const char *column) const
    {
        return holder->TSelect->FieldByName(QString::fromLatin1(column))->AsString();
    }
    // isVisibleTo tells whether the widget would appear if the window were shown. The window stays
    // closed in these tests, so isVisible would answer false for each widget.
    bool Shown(QWidget *w) const { return w->isVisibleTo(window.get()); }
    void Choose(TDBValuesComboBox *box, const QString &value)
    {
        // The box is searched by its stored values, such as the letter I, and not by the captions
        // it displays. An unknown value gives -1 and stops here before the index is used.
        const int at = int(box->Values().indexOf(value));
        ASSERT_GE(at, 0) << value.toStdString();
        box->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user. It is emitted by hand so that the window's reaction to a user's choice runs.
        Q_EMIT box->activated(at);
    }
    void SetJoin(int node, const char *type) { SetTable(node, {{"JOIN_TYPE", QString::fromLatin1(type)}}); }

    std::shared_ptr<test_support::RecordingDialog> dialogs;
    TStringList categories;
    std::unique_ptr<TfStatField> window;
    // The node numbers of the three tables, set in SetUp and passed to Field and SetJoin to say
    // which table is meant.
    int clients = 0, payments = 0, items = 0;
};

// The rows cover field, expression and parameter, with the type letters that make a difference.
// One window serves them in turn without being unbound, so each case also shows that a panel
// opened for the row before it is closed again.
TEST_F(StatFieldTest, ThePanelsFollowTheRowKindAndTheTypeLetter)
{
    Field(payments, QStringLiteral("PAID"));
    Field(payments, QStringLiteral("REMARK"));
    Field(payments, QStringLiteral("AMOUNT"));
    Field(clients, QStringLiteral("BIRTH"));
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("E_S")}, {"FTYPE", QStringLiteral("S")}});
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("E_L")}, {"FTYPE", QStringLiteral("L")}});
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("E_NONE")}});
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("P_D")}, {"FTYPE", QStringLiteral("D")}});
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("P_L")}, {"FTYPE", QStringLiteral("L")}});
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("P_R")}, {"FTYPE", QStringLiteral("R")}});
    // The flags stand in the order of the checks in the loop below, so a new flag has to go into
    // the same place in the struct, in each row and in the loop.
    struct Case {
        const char *Alias, *Caption;
        bool Cast, Bool2Char, Size, UseTime, UseTimePrm, Filter, Standard, Reference, Logical, UseFilter, Pages;
    };
    // Read P_D as an example: of the panels and boxes only the time box for parameters and the
    // standard value are shown, the filter switch is enabled, and both pages are hidden. E_NONE
    // has no type letter, and it is the one row whose filter switch is disabled.
    const Case cases[] = {
        {"PAID", "Field properties", true, true, false, false, false, true, false, false, false, true, true},
        {"REMARK", "Field properties", true, false, true, false, false, true, false, false, false, true, true},
        {"AMOUNT", "Field properties", false, false, false, false, false, true, false, false, false, true, true},
        {"BIRTH", "Field properties", false, false, false, true, false, true, false, false, false, true, true},
        {"E_S", "Exspression properties", false, false, false, false, false, true, false, false, false, true, true},
        {"E_L", "Exspression properties", true, false, false, false, false, true, false, false, false, true, true},
        {"E_NONE", "Exspression properties", false, false, false, false, false, true, false, false, false, false, true},
        {"P_D", "Parameter properties", false, false, false, false, true, false, true, false, false, true, false},
        {"P_L", "Parameter properties", false, false, false, false, false, false, false, false, true, true, false},
        {"P_R", "Parameter properties", false, false, false, false, false, false, false, true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Alias);
        Show(QString::fromLatin1(c.Alias));
        TfStatField &w = *window;
        EXPECT_EQ(w.windowTitle(), QLatin1String(c.Caption));
        EXPECT_EQ(Shown(w.pCast), c.Cast);
        EXPECT_EQ(Shown(w.fConvBool2Char), c.Bool2Char);
        EXPECT_EQ(Shown(w.fSize), c.Size);
        EXPECT_EQ(Shown(w.fUseTime), c.UseTime);
        EXPECT_EQ(Shown(w.fUseTimePrm), c.UseTimePrm);
        EXPECT_EQ(Shown(w.pFilter), c.Filter);
        EXPECT_EQ(Shown(w.pStdValue), c.Standard);
        EXPECT_EQ(Shown(w.pRefValue), c.Reference);
        EXPECT_EQ(Shown(w.pLogValue), c.Logical);
        EXPECT_EQ(w.fUseFilter->isEnabled(), c.UseFilter);
        // The tab is asked and not the page widget, because a page that is not the current one is
        // hidden by the tab widget anyway. Its own visibility would say nothing about whether the
        // row kind allows it.
        EXPECT_EQ(w.PC->isTabVisible(w.PC->indexOf(w.pgCategories)), c.Pages);
        EXPECT_EQ(w.PC->isTabVisible(w.PC->indexOf(w.pgDrillDown)), c.Pages);
    }
    // A memo field casts as string, a boolean one as integer.
    Show(QStringLiteral("REMARK"));
    EXPECT_EQ(window->fConv->text(), QStringLiteral("Cast as string"));
    Show(QStringLiteral("PAID"));
    EXPECT_EQ(window->fConv->text(), QStringLiteral("Cast as integer"));
}

TEST_F(StatFieldTest, ANewTypeLetterClearsWhatBelongedToTheOldOne)
{
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("DAY")},
                              {"FTYPE", QStringLiteral("D")},
                              {"TYPE", QStringLiteral("Date")},
                              {"DEF_VALUE", QStringLiteral("01.02.2020")},
                              {"USE_TIME", true}});
    Show(QStringLiteral("DAY"));
    ASSERT_TRUE(Shown(window->fUseTimePrm));
    Choose(window->fType, QStringLiteral("I"));
    EXPECT_EQ(Value("FTYPE"), QStringLiteral("I"));
    EXPECT_EQ(Value("DEF_VALUE"), QString());
    EXPECT_EQ(Value("TYPE"), QString());
    EXPECT_FALSE(holder->TSelect->FieldByName(QStringLiteral("USE_TIME"))->AsBoolean());
    EXPECT_FALSE(Shown(window->fUseTimePrm));
    // A logical parameter defaults to Yes and a value filter.
    Choose(window->fType, QStringLiteral("L"));
    EXPECT_EQ(Value("DEF_VALUE"), QStringLiteral("T"));
    EXPECT_EQ(Value("FILTER_KIND"), QStringLiteral("V"));
    EXPECT_EQ(window->fLogical->currentText(), QStringLiteral("Yes"));
    // The index is the position in the list of the logical values. Yes is the shown text for T,
    // and position 1 writes F into DEF_VALUE.
    window->LogicalChosen(1);
    EXPECT_EQ(Value("DEF_VALUE"), QStringLiteral("F"));
    // The changes so far sit in a row under edit. Saving posts it, which the browse state
    // confirms, and an empty message list shows that the checks found nothing to object to.
    ASSERT_TRUE(window->SaveClick());
    EXPECT_EQ(holder->TSelect->State(), dsBrowse);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(u'|').toStdString();
}

TEST_F(StatFieldTest, DeleteInTheTypeListClearsTheTypeOfAnUnfilteredExpressionOnly)
{
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("FREE")}, {"FTYPE", QStringLiteral("S")}});
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("FILTERED")}, {"FTYPE", QStringLiteral("S")}, {"FILTER", true}});
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("PRM")}, {"FTYPE", QStringLiteral("S")}});
    struct Case {
        const char *Alias, *Type;
        bool FilterEnabled;
    };
    // The key takes effect only on FREE: its letter S goes, and with it the filter switch is
    // disabled. FILTERED keeps S because its filter is on, and PRM keeps S because it is a
    // parameter.
    for (const Case &c : {Case{"FREE", "", false}, Case{"FILTERED", "S", true}, Case{"PRM", "S", true}}) {
        Show(QString::fromLatin1(c.Alias));
        QTest::keyClick(window->fType, Qt::Key_Delete);
        EXPECT_EQ(Value("FTYPE"), QLatin1String(c.Type)) << c.Alias;
        EXPECT_EQ(window->fUseFilter->isEnabled(), c.FilterEnabled) << c.Alias;
        window->Unbind();
    }
}

TEST_F(StatFieldTest, TheJoinConditionNeedsALeftJoinedTable)
{
    // All three rows have their filter on from the start. The join switch being disabled below is
    // thus due to the join type and not to a missing filter.
    Field(clients, QStringLiteral("CODE"), {{"FILTER", true}});
    Field(items, QStringLiteral("CODE"), {{"FILTER", true}});
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("EXPR")}, {"FTYPE", QStringLiteral("S")}, {"FILTER", true}});
    // Two fields are named CODE, so the alias of the ITEMS one is looked up by its node instead of
    // being assumed. Value reads the current row, and the loop returns while standing on the row
    // it found.
    const QString itemCode = [&] {
        holder->TSelect->SetFiltered(false);
        for (holder->TSelect->First(); !holder->TSelect->Eof(); holder->TSelect->Next())
            if (holder->TSelect->FieldByName(QStringLiteral("NODE"))->AsInteger() == items)
                return Value("ALIAS");
        return QString();
    }();
    // No table is left-joined yet, so the switch is closed for the root's field, the child's field
    // and the expression alike.
    for (const QString &alias : {QStringLiteral("CODE"), itemCode, QStringLiteral("EXPR")}) {
        Show(alias);
        EXPECT_FALSE(window->fUseInJoin->isEnabled()) << alias.toStdString();
    }
    // ITEMS left-joined: its field and any expression may use it.
    SetJoin(items, "L");
    struct Case {
        QString Alias;
        bool Enabled;
    };
    // After the left join of ITEMS, CODE stays closed because it belongs to CLIENTS. The field of
    // ITEMS opens, and so does the expression, which has no table of its own.
    for (const Case &c : {Case{QStringLiteral("CODE"), false}, Case{itemCode, true}, Case{QStringLiteral("EXPR"), true}}) {
        Show(c.Alias);
        EXPECT_EQ(window->fUseInJoin->isEnabled(), c.Enabled) << c.Alias.toStdString();
    }
    // The expression's join table follows its join condition.
    Show(QStringLiteral("EXPR"));
    window->fUseInJoin->click();
    EXPECT_TRUE(window->fJoinTable->isEnabled());
    // Ticking the box preselects the first table on offer. The next check is needed too: with no
    // table on offer, value(0) would give an empty string and this comparison would pass on two
    // empty values.
    EXPECT_EQ(Value("JOIN_ALIAS"), window->fJoinTable->Values().value(0));
    EXPECT_FALSE(Value("JOIN_ALIAS").isEmpty());
    window->fUseInJoin->click();
    EXPECT_EQ(Value("JOIN_ALIAS"), QString());
    EXPECT_FALSE(window->fJoinTable->isEnabled());
}

TEST_F(StatFieldTest, CastAsIntegerAndCastAsCharExcludeEachOther)
{
    Field(payments, QStringLiteral("PAID"));
    Show(QStringLiteral("PAID"));
    // Reads the dataset columns and not the check boxes, so the test sees that the exclusion
    // reaches the row that is saved.
    const auto on = [this](const char *c) { return holder->TSelect->FieldByName(QLatin1String(c))->AsBoolean(); };
    // The clicks go from integer to char and back, since each box has to clear the other. One
    // direction alone would not show that the rule works both ways.
    window->fConv->click();
    EXPECT_TRUE(on("CONVERT"));
    window->fConvBool2Char->click();
    EXPECT_TRUE(on("CONVERT_BOOL2CHAR"));
    EXPECT_FALSE(on("CONVERT"));
    window->fConv->click();
    EXPECT_TRUE(on("CONVERT"));
    EXPECT_FALSE(on("CONVERT_BOOL2CHAR"));
}

TEST_F(StatFieldTest, RateFieldsAreOfferedOnlyWhenCurrencyCanBeConverted)
{
    Field(payments, QStringLiteral("AMOUNT"));
    Show(QStringLiteral("AMOUNT"));
    // With no currency support there is no rate to choose, so the list, the panel and the type
    // letter C are missing together.
    EXPECT_TRUE(window->CoursList().isEmpty());
    EXPECT_FALSE(Shown(window->pCurrency));
    EXPECT_FALSE(window->fType->Values().contains(QStringLiteral("C")));
    window->Unbind();

    // Two conditions are switched on together: the database has money fields, and a currency class
    // is registered whose function answers true. The following Show builds the rate list anew,
    // which is why the row is shown a second time.
    access.HasMoneyFields = true;
    TStatAppPrmClassRegistry::RegisterClass({QStringLiteral("TfrmCurrency"), [] { return true; }});
    Show(QStringLiteral("AMOUNT"));
    ASSERT_EQ(window->CoursList().size(), 1);
    // This refers to an entry of the window's own list. It is last read when the row SUM_C is
    // created, before the next Show can rebuild that list.
    const TfStatField::TCoursEntry &rate = window->CoursList()[0];
    EXPECT_EQ(rate.Field, QStringLiteral("RATE"));
    EXPECT_EQ(rate.Node, payments);
    EXPECT_EQ(rate.Caption, QStringLiteral("Payments [Справочник].RATE"));
    EXPECT_TRUE(Shown(window->pCurrency));
    EXPECT_FALSE(window->fCours->isEnabled());
    // The rate box opens only with the conversion ticked. The click also writes the sole entry
    // into the row, its alias as COURS_TABLE and its field as COURS_FIELD, so no further choice is
    // needed.
    window->fConvCurrency->click();
    EXPECT_TRUE(window->fCours->isEnabled());
    EXPECT_EQ(Value("COURS_TABLE"), rate.Alias);
    EXPECT_EQ(Value("COURS_FIELD"), QStringLiteral("RATE"));
    // A new type letter of an expression drops the conversion.
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("SUM_C")},
                              {"FTYPE", QStringLiteral("C")},
                              {"CONVERT_CURRENCY", true},
                              {"COURS_TABLE", rate.Alias},
                              {"COURS_FIELD", QStringLiteral("RATE")}});
    Show(QStringLiteral("SUM_C"));
    EXPECT_TRUE(window->fType->Values().contains(QStringLiteral("C")));
    EXPECT_TRUE(Shown(window->pCurrency));
    // The change from C to N has to clear the switch and both rate columns. Otherwise the row
    // would keep a conversion whose panel is now hidden and out of the user's reach.
    Choose(window->fType, QStringLiteral("N"));
    EXPECT_FALSE(holder->TSelect->FieldByName(QStringLiteral("CONVERT_CURRENCY"))->AsBoolean());
    // The two values are joined so that one comparison covers both: the sum is empty only when
    // each of them is.
    EXPECT_EQ(Value("COURS_TABLE") + Value("COURS_FIELD"), QString());
    EXPECT_FALSE(Shown(window->pCurrency));
}

TEST_F(StatFieldTest, ProtectedCategoriesRoundTripThroughTheirMask)
{
    // The mask equals the one set in the metadata by describe, so the field opens as not
    // overridden.
    Field(clients, QStringLiteral("CODE"), {{"PROTECTED_CATEGORIES", 0b101}});
    access.ExecSQL("create table RT_PARAMS(CODE varchar(60) null, TYPE_CUSTOM varchar(255) null)");
    access.ExecSQL("insert RT_PARAMS values('PROTECTED_DATA_CATEGORY', '1=Diagnoses,3=Finance,5=Psychiatry,32=Last')");
    LoadProtectedDataCategories(&access, categories);
    // The list of SetUp was built from no categories. Setup runs again so that the four loaded
    // ones become items, in the order of the parameter text.
    window->Setup(&Holder(), &categories);
    QListWidget *list = window->ProtectedCategoriesList;
    ASSERT_EQ(list->count(), 4);
    struct Case {
        // Back differs from Mask where a bit has no item in the list, since the way back collects
        // ticked items only. The type is unsigned because category 32 uses the top bit.
        quint32 Mask, Back;
        const char *Ticked;
    };
    // Category n is bit n-1. Thus 0x80000010 has bits 31 and 4 and ticks categories 32 and 5. The
    // mask 0b11 asks for 1 and 2, but there is no item for 2, so only 0b1 comes back.
    const Case cases[] = {
        {0, 0, ""},
        {0b101, 0b101, "Diagnoses Finance"},
        // Category 2 is not in the list.
        {0b11, 0b1, "Diagnoses"},
        {0x80000010u, 0x80000010u, "Psychiatry Last"},
    };
    for (const Case &c : cases) {
        CheckCategoriesFromMask(list, c.Mask);
        QStringList ticked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->text();
        EXPECT_EQ(ticked.join(QLatin1Char(' ')), QLatin1String(c.Ticked)) << c.Mask;
        EXPECT_EQ(CheckedCategoriesToMask(list), c.Back) << c.Mask;
    }

    // A field with its metadata's mask opens read-only until overridden.
    Show(QStringLiteral("CODE"));
    EXPECT_EQ(window->DefaultCategoryMask(), 0b101u);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(window->bOverrideCategories->isHidden());
    EXPECT_TRUE(window->bRevertCategories->isHidden());
    // Overriding opens the list but changes no mask yet. The revert button is therefore visible
    // and still disabled, as there is nothing to take back.
    window->bOverrideCategories->click();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(window->bRevertCategories->isEnabled());
    // Item 2 is the third entry, Psychiatry, with category number 5 and so bit 4. Added to 0b101
    // this gives 0b10101, which differs from the default and enables the revert button.
    list->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(holder->TSelect->FieldByName(QStringLiteral("PROTECTED_CATEGORIES"))->AsInteger(), 0b10101);
    EXPECT_TRUE(window->bRevertCategories->isEnabled());
    // Reverting restores the mask in the row and the tick in the list. Both are checked, because
    // one could change without the other.
    window->bRevertCategories->click();
    EXPECT_EQ(holder->TSelect->FieldByName(QStringLiteral("PROTECTED_CATEGORIES"))->AsInteger(), 0b101);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    // An expression's default is no category: its list is always open.
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("EXPR")}, {"PROTECTED_CATEGORIES", 0}});
    Show(QStringLiteral("EXPR"));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(window->bRevertCategories->isHidden());
}

TEST_F(StatFieldTest, SavingAParameterChecksItsValuesAndItsReferenceTable)
{
    struct Case {
        const char *Type, *Default, *Table, *List, *Message;
    };
    // An empty message stands for a save that must succeed. In a value list the part before the
    // equals sign is checked: 1=one is fine for N, x=1 is reported for its x, and a line without
    // the sign is checked whole, like three. A reference has to name a table, and one that the
    // metadata knows.
    const Case cases[] = {
        {"I", "12", "", "", ""},
        {"I", "twelve", "", "", "'twelve' is not a valid integer value"},
        {"N", "1.5", "", "1=one\n2=two", ""},
        {"N", "", "", "x=1\n2=two", "'x' is not a valid floating point value"},
        {"N", "", "", "1\n2\nthree", "'three' is not a valid floating point value"},
        {"R", "", "", "", "Заполните пожалуйста имя таблицы для ссылки"},
        {"R", "", "NOPE", "", "Данные для таблицы 'NOPE' не найдены. Проверьте имя таблицы."},
        {"R", "", "CLIENTS", "", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Default + " " + c.Table);
        // The counter gives each case its own alias, PRM1, PRM2 and so on, because Show finds the
        // row by alias and several cases share a type letter.
        const QString alias = QStringLiteral("PRM%1").arg(++n);
        Row(QStringLiteral("P"), {{"ALIAS", alias}, {"FTYPE", QString::fromLatin1(c.Type)}});
        Show(alias);
        holder->TSelect->Edit();
        holder->TSelect->FieldByName(QStringLiteral("DEF_VALUE"))->SetAsString(QString::fromUtf8(c.Default));
        holder->TSelect->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(QString::fromUtf8(c.Table));
        // The value list is typed into the window's text box, while the default and the table go
        // straight into the row. SaveClick has to pick up the text itself for its check.
        window->fPrmList->setPlainText(QString::fromUtf8(c.List));
        // Cleared right before the save, so that the comparison sees the messages of this save
        // alone.
        dialogs->messages.clear();
        const bool saved = window->SaveClick();
        const QString message = QString::fromUtf8(c.Message);
        EXPECT_EQ(saved, message.isEmpty());
        EXPECT_EQ(dialogs->messages.join(u'|'), message);
        // A refused save must leave the row under edit, so the user can correct the value. Only an
        // accepted one returns to browse.
        EXPECT_EQ(holder->TSelect->State() == dsBrowse, saved);
        window->Unbind();
    }
}

TEST_F(StatFieldTest, TheDrilldownBindingFollowsTheRowOnSave)
{
    Field(clients, QStringLiteral("NAME"));
    TDrilldownBaseProcessor *p = Holder().Drilldown;
    Show(QStringLiteral("NAME"));
    holder->TSelect->Edit();
    holder->TSelect->FieldByName(QStringLiteral("DRILLDOWN_STAT"))->SetAsString(QStringLiteral("VISITS.ini"));
    holder->TSelect->FieldByName(QStringLiteral("DRILLDOWN_KIND"))->SetAsString(QStringLiteral("T"));
    ASSERT_TRUE(window->SaveClick());
    // Bindings are found by the alias of the field, here NAME. Saving the row is what created this
    // one out of its two drill-down columns.
    TStatDrilldown *b = p->FindDrilldownFieldParams(QStringLiteral("NAME"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ReportName, QStringLiteral("VISITS.ini"));
    // The row stores the kind as a letter and the binding as a number; T becomes 2.
    EXPECT_EQ(b->Kind, 2);
    *b->Params.Find(QStringLiteral("SPLIT")) = QStringList{QStringLiteral("SPLIT1=1")};
    // The same target keeps its state; another one starts afresh.
    ASSERT_TRUE(window->SaveClick());
    // The binding is looked up again after each save instead of being read through b, so the test
    // does not rely on the save keeping the same object.
    EXPECT_EQ(p->FindDrilldownFieldParams(QStringLiteral("NAME"))->Params.Find(QStringLiteral("SPLIT"))->size(), 1);
    holder->TSelect->Edit();
    holder->TSelect->FieldByName(QStringLiteral("DRILLDOWN_STAT"))->SetAsString(QStringLiteral("OTHER.ini"));
    ASSERT_TRUE(window->SaveClick());
    // SPLIT is a state chosen for the old report. With OTHER.ini as the target it would have no
    // meaning, so the save empties it.
    EXPECT_TRUE(p->FindDrilldownFieldParams(QStringLiteral("NAME"))->Params.Find(QStringLiteral("SPLIT"))->isEmpty());
    // No chosen report leaves the target; clearing it removes the binding.
    TfStatField::ReportChooser() = [](int) { return QString(); };
    window->DrillDownReportClick();
    EXPECT_EQ(Value("DRILLDOWN_STAT"), QStringLiteral("OTHER.ini"));
    TfStatField::ReportChooser() = [](int) { return QStringLiteral("..\\..\\ESCAPE.ini"); };
    dialogs->messages.clear();
    window->DrillDownReportClick();
    // The chooser is shared by all windows of this type, so it is put back before the checks and
    // cannot reach a later test.
    TfStatField::ReportChooser() = nullptr;
    EXPECT_EQ(Value("DRILLDOWN_STAT"), QStringLiteral("OTHER.ini"));
    // Exactly one message tells the refusal of the path apart from the empty choice above, which
    // also left the target alone.
    EXPECT_EQ(dialogs->messages.size(), 1);
    // A target typed outside the report folder is refused with the row.
    holder->TSelect->Edit();
    holder->TSelect->FieldByName(QStringLiteral("DRILLDOWN_STAT"))->SetAsString(QStringLiteral("C:\\ESCAPE.ini"));
    dialogs->messages.clear();
    EXPECT_FALSE(window->SaveClick());
    EXPECT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(holder->TSelect->State(), dsEdit);
    // The refusal comes before the binding is touched. The old target stays in force while the row
    // still holds the rejected text.
    EXPECT_EQ(p->FindDrilldownFieldParams(QStringLiteral("NAME"))->ReportName, QStringLiteral("OTHER.ini"));
    // The row is still under edit from the refused save. Deleting the target empties the column at
    // once, but the binding goes only with the save that follows.
    QTest::keyClick(window->edDrillDownStat, Qt::Key_Delete);
    EXPECT_EQ(Value("DRILLDOWN_STAT"), QString());
    ASSERT_TRUE(window->SaveClick());
    EXPECT_EQ(p->FindDrilldownFieldParams(QStringLiteral("NAME")), nullptr);
}

TEST_F(StatFieldTest, TheTitleIsWrittenOnlyWhenChangedAndRestoredFromTheLabel)
{
    // The stored title differs from the field's label, so there is something to restore and the
    // button is enabled.
    Field(clients, QStringLiteral("NAME"), {{"TITLE", QStringLiteral("Surname")}});
    Show(QStringLiteral("NAME"));
    EXPECT_TRUE(window->tbRestoreTitle->isEnabled());
    // Restoring puts the label into the title box and disables the button. The row gets it with
    // the save; the apostrophe in the label has to arrive unchanged.
    window->RestoreTitleClick();
    EXPECT_FALSE(window->tbRestoreTitle->isEnabled());
    ASSERT_TRUE(window->SaveClick());
    EXPECT_EQ(Value("TITLE"), QStringLiteral("D'Arcy"));
    // Cancel takes the edit back and shows the stored title again.
    window->fTitle->SetMultiLangValue(QStringLiteral("Other"));
    // The dataset is put under edit so that the cancel has an open edit to take back. The title
    // box was changed on its own and must be refilled from the row.
    holder->TSelect->Edit();
    window->CancelClick();
    EXPECT_EQ(window->fTitle->GetMultiLangValue(), QStringLiteral("D'Arcy"));
    EXPECT_EQ(holder->TSelect->State(), dsBrowse);
}

TEST_F(StatFieldTest, EachDesignerKeepsOneWindowOfEachKind)
{
    Field(clients, QStringLiteral("NAME"));
    Holder().Header->Folder = Root() + QStringLiteral("Stat/");
    RegisterStatPropertyDialogs();
    QList<QObject *> fieldWindows, linkWindows;
    // The runner takes the place of showing the window. It notes the address of each window it is
    // given, which is enough to tell later whether the same one was used twice.
    TfStatField::Runner() = [&](TfStatField &w) {
        fieldWindows << &w;
        // The window edits the designer's current row.
        EXPECT_EQ(w.DS->DataSet(), holder->TSelect);
    };
    TfStatLink::Runner() = [&](TfStatLink &w) {
        linkWindows << &w;
        EXPECT_EQ(w.DS->DataSet(), holder->TLook);
    };
    // The runners are shared and hold references to the two lists above. Declared after them, this
    // clean-up runs before the lists are destroyed, also when an ASSERT leaves the test early.
    const auto cleanup = OnScopeExit([] {
        TfStatField::Runner() = nullptr;
        TfStatLink::Runner() = nullptr;
        UnregisterStatPropertyDialogs();
    });
    std::unique_ptr<TfStatQueryWindow> designer(CreateStatQueryWindow(&Holder(), false));
    // The second round is the real check: it has to reuse the windows of the first round, so each
    // list ends with the same address twice.
    for (int i = 0; i < 2; ++i) {
        designer->ShowFieldProperties();
        designer->ShowLinkProperties();
    }
    ASSERT_EQ(fieldWindows.size(), 2);
    ASSERT_EQ(linkWindows.size(), 2);
    EXPECT_EQ(fieldWindows[0], fieldWindows[1]);
    EXPECT_EQ(linkWindows[0], linkWindows[1]);
    // As the designer is the Qt parent, it destroys the window along with itself.
    EXPECT_EQ(fieldWindows[0]->parent(), designer.get());
    // Unbound once closed.
    EXPECT_EQ(FieldWindowOf(*designer)->DS->DataSet(), nullptr);
}

TEST_F(StatFieldTest, ABatchDesignersLogicalDefaultMayStayEmpty)
{
    for (const int kind : {int(srkReport), int(srkBatch)}) {
        SCOPED_TRACE(kind);
        // The kind is set before the designer is created, and each round builds a new designer,
        // since the choices of the logical box depend on it. A report offers two entries and a
        // batch three, the additional one in first place.
        Holder().GetStatReport()->Kind = kind;
        std::unique_ptr<TfStatQueryWindow> designer(CreateStatQueryWindow(&Holder(), false));
        const QComboBox *logical = FieldWindowOf(*designer)->fLogical;
        ASSERT_EQ(logical->count(), kind == srkBatch ? 3 : 2);
        if (kind == srkBatch) {
            EXPECT_EQ(logical->itemText(0), QStringLiteral("Не важно"));
        }
    }
}

TEST_F(StatFieldTest, AStringConstantGoesIntoTheExpressionQuotedAndTheTextIsSaved)
{
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("GREETING")}, {"FTYPE", QStringLiteral("S")},
                              {"SQL", QStringLiteral("CLIENTS.NAME + ")}});
    Show(QStringLiteral("GREETING"));
    // The constant is inserted at the cursor. Moving it to the end places the constant behind the
    // plus sign and its trailing space instead of in front of the text.
    QTextCursor end = window->fSQL->textCursor();
    end.movePosition(QTextCursor::End);
    window->fSQL->setTextCursor(end);
    // The replaced editor hands its text back through the reference, and true means that it was
    // confirmed.
    TfStatField::LangStringEditor() = [](QString &value) {
        value = QStringLiteral("it's");
        return true;
    };
    window->LangStringClick();
    TfStatField::LangStringEditor() = nullptr;
    ASSERT_TRUE(window->SaveClick());
    // The quote inside the text is doubled, so it's becomes 'it''s' and does not end the literal
    // early. The expected value holds the whole expression, which shows that the save took the
    // edited text from the box.
    EXPECT_EQ(Value("SQL"), QStringLiteral("CLIENTS.NAME + %ParseLangStringDef('it''s')"));
}

// ------------------------------------------------------------ TfStatLink

TEST_F(StatFieldTest, TheReferenceWindowFollowsItsFilterSwitchAndTheDesignersPermissions)
{
    TfStatQuery &h = Holder();
    // The reference row comes from linking the fixture's tables. It is set to switched off with a
    // null BASE_FILTER, so a true value there later can only come from the switch.
    h.TLook->SetFiltered(false);
    ASSERT_FALSE(h.TLook->IsEmpty());
    h.TLook->First();
    h.TLook->Edit();
    h.TLook->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(false);
    h.TLook->FieldByName(QStringLiteral("BASE_FILTER"))->Clear();
    h.TLook->Post();
    TfStatLink link;
    struct Case {
        bool Update, Join;
    };
    // Both rounds start from the same row, once with neither permission and once with both. While
    // the reference is off, the update box follows its permission, but the join box stays closed
    // even when joining is permitted.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        link.Setup(&h, c.Update, c.Join, {});
        link.BindRow();
        EXPECT_FALSE(link.fPrm->isEnabled());
        EXPECT_FALSE(link.fDocFile->isEnabled());
        EXPECT_FALSE(link.fUseInJoin->isEnabled());
        EXPECT_EQ(link.fUpdate->isEnabled(), c.Update);
        link.fActive->click();
        EXPECT_TRUE(link.fPrm->isEnabled());
        EXPECT_EQ(link.fUseInJoin->isEnabled(), c.Join);
        // Switched on, the reference becomes a main condition.
        EXPECT_TRUE(h.TLook->FieldByName(QStringLiteral("BASE_FILTER"))->AsBoolean());
        // Cancelling brings ACTIVE back to false. Without that the next round's click would switch
        // the reference off instead of on.
        link.CancelClick();
        EXPECT_FALSE(h.TLook->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean());
        link.Unbind();
    }
    link.Setup(&h, false, false, {});
    link.BindRow();
    link.fActive->click();
    link.fTitle->SetMultiLangValue(QStringLiteral("Owner's client"));
    ASSERT_TRUE(link.SaveClick());
    EXPECT_EQ(h.TLook->FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Owner's client"));
    EXPECT_TRUE(link.tbRestoreTitle->isEnabled());
    link.RestoreTitleClick();
    // The restored title is the row's own DEF_TITLE, so after this save the two columns have to
    // agree.
    ASSERT_TRUE(link.SaveClick());
    EXPECT_EQ(h.TLook->FieldByName(QStringLiteral("TITLE"))->AsString(),
              h.TLook->FieldByName(QStringLiteral("DEF_TITLE"))->AsString());
    link.Unbind();
}

// ------------------------------------------------------------ TTempTableEditDialog

// A temporary table of one integer column, as its structure text.
QString TempStructure(TDBAccess &access, const QString &name)
{
    // The helper is local and only the structure text leaves the function, so the caller can load
    // it into a helper of its own.
    TTempTableStructHelper helper(&access);
    TTableStruct &t = *helper.Table();
    t.TableName = name;
    TFieldItem *f = t.Fields->Add();
    f->FieldName = QStringLiteral("N");
    f->DataType = dtInteger;
    return helper.StoreStructure();
}

TEST_F(StatFieldTest, TheTemporaryTableDialogRefusesBadAndTakenNames)
{
    // The numbers 1 and 3 are taken and 2 is free, so the proposed name must fill the gap and not
    // continue with 4.
    const QStringList existing{QStringLiteral("@TEMP_1"), QStringLiteral("@TEMP_3"), QStringLiteral("@OTHER")};
    // The names typed, one per OK, until one is accepted.
    QStringList typed;
    QString shownCaption;
    // These start with the opposite of what is expected, and the page with -1. If the runner were
    // not called at all, the checks would fail instead of passing by chance.
    bool indexPage = true, auxBox = true;
    int page = -1;
    TempTableDialogRunner() = [&](TTempTableEditDialog &d) {
        shownCaption = d.windowTitle();
        page = d.CurrentPage();
        indexPage = d.PC->isTabVisible(TTableStrEditDlg::pgIndIx);
        auxBox = d.cbAuxAction->isVisibleTo(&d) || d.DBCheckBox1->isVisibleTo(&d);
        // Plays a user who tries one name after another. A refused OK leaves ModalResult unset, so
        // the next name is typed; when the names run out, false ends the dialog like a cancel.
        for (const QString &name : typed) {
            d.fTName->setEditText(name);
            // The name is written to the engine's row as well as to the edit box, so the check on
            // OK sees it without depending on the box passing it on.
            d.Engine->TableRow.TABLE_NAME = name;
            d.bOKClick();
            if (d.ModalResult == 1)
                return true;
        }
        return false;
    };
    const auto cleanup = OnScopeExit([] { TempTableDialogRunner() = nullptr; });

    // A new table gets the first free number; it has no column yet.
    QString structure;
    // The name itself is free and has its prefix. What keeps the dialog from accepting it is the
    // missing column, and the structure text stays empty.
    typed = {QStringLiteral("@TEMP_2")};
    EXPECT_FALSE(EditTempTable(&access, structure, existing));
    EXPECT_TRUE(structure.isEmpty());
    EXPECT_TRUE(shownCaption.startsWith(QStringLiteral("Temporary table"))) << shownCaption.toStdString();
    EXPECT_TRUE(shownCaption.contains(QStringLiteral("@TEMP_2"))) << shownCaption.toStdString();
    EXPECT_FALSE(indexPage);
    EXPECT_FALSE(auxBox);
    EXPECT_EQ(page, int(TTableStrEditDlg::pgTableIx));

    // A stored table that carries an audit column loses it when shown.
    {
        TTempTableStructHelper audited(&access);
        // The stored table is loaded first and the audit column added to it, so that the text has
        // both N and the audit column when the dialog opens it.
        audited.LoadStructureText(TempStructure(access, QStringLiteral("@TEMP_3")));
        TFieldItem *a = audited.Table()->Fields->Add();
        a->FieldName = QStringLiteral("KRN_CREATE_DATE");
        a->DataType = dtDateTime;
        structure = audited.StoreStructure();
    }
    QStringList columns;
    // This has to be a copy, because the shared runner is replaced in the next statement. The new
    // one notes the columns first and then leaves the typing of names to the copy.
    const TTempTableDialogRunner naming = TempTableDialogRunner();
    TempTableDialogRunner() = [&](TTempTableEditDialog &d) {
        for (const TStructFieldRow &r : d.Engine->FieldRows)
            columns << r.FIELD_NAME;
        return naming(d);
    };
    dialogs->messages.clear();
    // The first name lacks the prefix and the second is taken by another table. The third is the
    // table's own name in lower case: it is in the list of existing names too, but must not count
    // as a clash.
    typed = {QStringLiteral("TEMP_9"), QStringLiteral("@OTHER"), QStringLiteral("@temp_3")};
    ASSERT_TRUE(EditTempTable(&access, structure, existing));
    EXPECT_EQ(page, int(TTableStrEditDlg::pgFieldsIx));
    EXPECT_EQ(columns, QStringList{QStringLiteral("N")});
    TempTableDialogRunner() = naming;
    // The list is compared whole, so the third name is also shown to have raised no message.
    EXPECT_EQ(dialogs->messages,
              (QStringList{QStringLiteral("Temporary table name must starting with '@' prefix."),
                           QStringLiteral("Temporary table with name '@OTHER' already exists.")}));
    // Its own name again is accepted.
    TTempTableStructHelper helper(&access);
    helper.LoadStructureText(structure);
    EXPECT_EQ(helper.Table()->GetTableName(), QStringLiteral("@TEMP_3"));
    // One column is left in the saved text, so the audit column is gone from the stored structure
    // and not just from the view.
    EXPECT_EQ(helper.Table()->Fields->Count(), 1);
    dialogs->messages.clear();
    typed = {QStringLiteral("@NEW")};
    ASSERT_TRUE(EditTempTable(&access, structure, existing));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    helper.LoadStructureText(structure);
    EXPECT_EQ(helper.Table()->GetTableName(), QStringLiteral("@NEW"));
}

// ------------------------------------------------------------ TfStatDrillDownLink

TEST_F(StatFieldTest, TheBindingWindowTakesTheFormsStateOnOkAndKeepsTheOldOneOnCancel)
{
    // The target: the clients with a filter on their code.
    {
        TfStatQuery target;
        target.SetDBAccess(&access);
        target.SetHeader(CreateStatReport(QStringLiteral("TARGET"), QStringLiteral("Clients by code"), 0, false, true, 0));
        target.GetStatReport()->Folder = Root() + QStringLiteral("Stat/");
        target.GetStatReport()->ReportName = QStringLiteral("Clients by code");
        const int node = target.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
        // The order matters: the node is selected and its fields are listed before Locate can find
        // one. The ID of the found row then marks the field that AddSelectedFields turns into a
        // select row.
        target.SelectedNode = node;
        target.FillAvailableFields(node);
        ASSERT_TRUE(target.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), {}));
        target.MarkedFields = {target.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
        target.AddSelectedFields();
        // Filtered as the user does it, so that each row gets its filter id.
        const auto filter = [&target](const char *kind) {
            // The filter goes on the row added last, so this has to be called right after each
            // AddSelectedFields.
            target.TSelect->Last();
            target.BeginSelectRowEdit();
            target.TSelect->FieldByName(QStringLiteral("FILTER"))->SetAsBoolean(true);
            target.TSelect->FieldByName(QStringLiteral("FILTER_KIND"))->SetAsString(QLatin1String(kind));
            target.TSelect->Post();
        };
        filter("V");
        target.FillAvailableFields(node);
        ASSERT_TRUE(target.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("BIRTH"), {}));
        target.MarkedFields = {target.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
        target.AddSelectedFields();
        filter("I");
        // The file has to lie in the Stat folder under the name that the binding carries, as the
        // binding window opens its target from there.
        ASSERT_TRUE(target.SaveDefinition(Root() + QStringLiteral("Stat/TARGET.ini")));
    }
    Field(clients, QStringLiteral("CODE"));
    Field(clients, QStringLiteral("NAME"));
    TStatDrilldown binding(QStringLiteral("CODE"), QStringLiteral("TARGET.ini"));
    *binding.Params.Find(QStringLiteral("SPLIT")) = QStringList{QStringLiteral("SPLIT77=1")};
    // A copy is taken to compare with after each call. Its SPLIT entry is what makes the state
    // before and after the dialog differ.
    const TParamStateSections before = binding.Params;

    QString caption;
    QStringList offered;
    TParamStateSections seen;
    bool accept = false;
    // Stands in for the user. It changes the form's state in both calls and lets accept alone
    // decide whether the caller takes the change over; accept is captured by reference, so it can
    // be switched between the calls.
    DrillDownLinkRunner() = [&](TfStatDrillDownLink &w) {
        caption = w.windowTitle();
        TDataSet *atf = w.Params->Rows().ActiveFilters();
        for (atf->First(); !atf->Eof(); atf->Next())
            offered << atf->FieldByName(QStringLiteral("ALIAS"))->AsString();
        // The user's change: the state without the old split.
        w.Params->Rows().SetParamState(TParamStateSections());
        // The state is read back from the form instead of being taken as empty, because the form
        // decides what it reports for its rows. This is what the binding must equal after OK.
        w.Params->Rows().GetParamState(seen);
        return accept;
    };
    const auto cleanup = OnScopeExit([] { DrillDownLinkRunner() = nullptr; });

    EditStatDrilldownBinding(Holder(), binding);
    EXPECT_EQ(caption, QStringLiteral("Setup DrillDown Binding - Clients by code"));
    // The fields of the calling report are offered under the prefix REP, so a filter of the target
    // can be bound to a value from the clicked row.
    EXPECT_TRUE(offered.contains(QStringLiteral("REP.CODE"))) << offered.join(u',').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("REP.NAME"))) << offered.join(u',').toStdString();
    EXPECT_EQ(binding.Params, before);

    accept = true;
    EditStatDrilldownBinding(Holder(), binding);
    EXPECT_EQ(binding.Params, seen);
    // Needed next to the check above: without it the test would also pass if the form had kept the
    // old state and nothing had changed.
    EXPECT_NE(binding.Params, before);

    // A target outside the report folder is refused before anything opens.
    binding.ReportName = QStringLiteral("..\\TARGET.ini");
    // The runner sets the caption whenever a window opens. Cleared here and still empty after the
    // exception, it proves that none did.
    caption.clear();
    EXPECT_THROW(EditStatDrilldownBinding(Holder(), binding), Exception);
    EXPECT_TRUE(caption.isEmpty());
}

} // namespace test_statfield_cpp
