// What hosts call on the parameter form: the required-row marks of a host
// box, the tool bar moved into a host's bar, the first control's focus, the
// saved-set menus, the hooks, and the form made for document lists.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/stat/ui/dialogs/statinput.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/ui/statprm_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_statprm_host_cpp {

using statprm_fixture::StatPrmTest;

// A QLabel paints its text with the WindowText role, so comparing this colour shows the mark
// without rendering the widget.
QColor textColour(const QLabel *l) { return l->palette().color(QPalette::WindowText); }

// Three of the four rows are required, but at first just "Name" lacks a value. Clearing the amount
// later adds a second red title, which shows that the marks are worked out again on each call.
TEST_F(StatPrmTest, RequiredRowsWithoutAValueAreMarkedRedInTheHostBox)
{
    const int empty = Row("F", {{"NAME", "S"}, {"REQUIRED", true}, {"TITLE", "Name"}});
    const int filled = Row("F", {{"NAME", "NUM"}, {"REQUIRED", true}, {"TITLE", "Amount"}});
    Row("F", {{"NAME", "DT"}, {"TITLE", "Date"}});
    const int flag = Row("F", {{"NAME", "FLAG"}, {"REQUIRED", true}, {"TITLE", "Flag"}});
    (void)flag;
    TorvCustomForm hostForm;
    auto *hostBox = new QScrollArea(&hostForm);
    // The scroll area takes ownership of the inner widget and hostForm owns the scroll area, so
    // the whole tree goes when hostForm leaves scope.
    hostBox->setWidget(new QWidget);
    TfStatPrm &f = Make();
    f.Bind(&Holder(), hostBox);
    // The values table has its own column for each row, and the filter row's F1 field holds that
    // column's name. The filters table must therefore stand on the right row before F1 is read.
    filters->Locate(QStringLiteral("FILTER_ID"), filled, {});
    TField *amount = f.Rows().Values()->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString());
    f.Rows().Values()->Edit();
    amount->SetAsFloat(5);
    f.Rows().Values()->Post();
    // The cursor is put on a known row before the call, so that the bookmark comparison below can
    // tell whether the walk over the rows put it back.
    filters->Locate(QStringLiteral("FILTER_ID"), empty, {});
    const TBookmark mark = filters->GetBookmark();

    PlaceRequiredParamControls(&hostForm, hostBox, &f);
    const QColor navy(0x00, 0x00, 0x80), red(0xFF, 0x00, 0x00);
    for (QLabel *l : hostBox->findChildren<QLabel *>()) {
        // A boolean row always holds a value.
        const bool missing = l->text() == QLatin1String("Name");
        EXPECT_EQ(textColour(l), missing ? red : navy) << l->text().toStdString();
    }
    // The filters table's current row is kept.
    EXPECT_TRUE(filters->CompareBookmarks(filters->GetBookmark(), mark) == 0);
    // Through the hook the service registers.
    RegisterStatServices();
    // Asserted rather than expected, because the hook is called a few lines below and an empty one
    // must stop the test here.
    ASSERT_TRUE(bool(PlaceRequiredParamControlsHook()));
    amount->DataSet()->Edit();
    amount->Clear();
    amount->DataSet()->Post();
    PlaceRequiredParamControlsHook()(&hostForm, hostBox, &f);
    int reds = 0;
    for (QLabel *l : hostBox->findChildren<QLabel *>())
        reds += textColour(l) == red;
    // "Name" never got a value and "Amount" has just lost its own, which makes 2. "Date" is not
    // required, and "Flag" counts as filled.
    EXPECT_EQ(reds, 2);
    // The hooks are reached through free functions and not through the form, so they would stay
    // set for later tests if they were not taken out here.
    UnregisterStatServices();
    EXPECT_FALSE(bool(PlaceRequiredParamControlsHook()));
    EXPECT_FALSE(bool(DocListReportHooks().MakeParamsForm));
}

TEST_F(StatPrmTest, ToolBarFocusAndTheRowsBuiltHook)
{
    const int s = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Make();
    int built = 0;
    // The hook has to be set between Make and Bind, since Bind is what fires it. By then the row's
    // controls must exist, which the callback checks through RowControls.
    f.Hooks.RowsBuilt = [&](TfStatPrm *form) {
        ++built;
        EXPECT_EQ(form, &f);
        EXPECT_NE(form->RowControls(s), nullptr);
    };
    f.Bind(&Holder(), box);
    EXPECT_EQ(built, 1);
    // The tool-bar panel moves into the host's bar at the left given.
    QToolBar bar(host.get());
    bar.resize(600, 30);
    // Docking makes the bar the panel's parent. The bar is a local, so the panel is destroyed with
    // it at the end of the test.
    f.DockParamToolbar(&bar, 120);
    EXPECT_EQ(f.pToolBar->parentWidget(), &bar);
    EXPECT_EQ(f.pToolBar->x(), 120);
    // The first value control takes the focus.
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    f.FocusFirstParam();
    ASSERT_NE(f.FirstControl(), nullptr);
    // Focus arrives through window activation, which may come after the call returns, hence the
    // polling. A compound control may pass the focus to an inner widget, and isAncestorOf is false
    // for the widget itself, so both cases are tested.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == f.FirstControl() || f.FirstControl()->isAncestorOf(focus));
    }));
    EXPECT_EQ(CurrentSelectionParamName(QStringLiteral("PATIENTS")), QStringLiteral("PATIENTS.$CURRENT_SELECTION$"));
}

TEST_F(StatPrmTest, SavedSetMenusListVisibleSetsByNameWithTheirOwner)
{
    Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Bind();
    QTemporaryDir dir;
    TStatParamSets &sets = SetsIn(f, dir);
    sets.UserId = 7;
    sets.Rights = {2, 2};
    // The owner's caption comes from the users table (empty without one).
    const QString owner = sets.GetOwnerCaption(7);
    // Saved in reverse alphabetical order, so that a menu in plain saving order would fail the
    // checks below.
    for (const char *name : {"Zeta", "Alpha"}) {
        sets.CurrentOwner = 7;
        sets.SaveParamSetFile(sets.NewParamSetFileName(), QString::fromLatin1(name));
    }
    sets.RefreshSavedParamSets(true);
    QMenu menu;
    // Filling must empty the menu first: with this entry left in, the count below would be 3
    // instead of 2.
    menu.addAction(QStringLiteral("stale"));
    QList<int> chosen;
    f.FillSavedParamSetMenu(&menu, [&](int index) { chosen << index; });
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("Alpha - [%1]").arg(owner));
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Zeta - [%1]").arg(owner));
    menu.actions().at(0)->trigger();
    ASSERT_EQ(chosen.size(), 1);
    // The callback's index is a key into sets.Sets, not a position in the sorted menu, so the set
    // is looked up by it.
    EXPECT_EQ(sets.Sets.value(chosen.first()).Name, QStringLiteral("Alpha"));
    // A document list's menu names each item by the set alone.
    QMenu listMenu;
    QStringList clicked;
    // The cast selects the interface's version, whose callback receives the clicked action instead
    // of an index.
    static_cast<IDocParamsForm &>(f).FillSavedParamSetMenu(&listMenu, [&](QAction *a) { clicked << a->text(); });
    ASSERT_EQ(listMenu.actions().size(), 2);
    listMenu.actions().at(1)->trigger();
    EXPECT_EQ(clicked, QStringList{QStringLiteral("Zeta")});
    EXPECT_TRUE(f.TemplatesActive());
    EXPECT_EQ(f.TemplateCount(), 2);
}

TEST_F(StatPrmTest, ClearingEmptiesTheRowsAndTellsTheHost)
{
    const int s = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Make();
    QList<std::pair<QString, int>> changes;
    f.Hooks.ParamsChanged = [&](const QString &name, int owner) { changes.append({name, owner}); };
    f.Bind(&Holder(), box);
    filters->Locate(QStringLiteral("FILTER_ID"), s, {});
    TField *v = f.Rows().Values()->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString());
    f.Rows().Values()->Edit();
    v->SetAsString(QStringLiteral("Ann"));
    f.Rows().Values()->Post();
    // A set written behind the index's back: the index says the folder was
    // scanned, so only the cleared entry makes the refresh find it.
    QTemporaryDir dir;
    TStatParamSets &sets = SetsIn(f, dir);
    // Scanning the still empty folder marks it as read, which the unforced refresh below relies
    // on.
    sets.RefreshSavedParamSets(true);
    {
        TIniFileFake set(sets.Folder + QStringLiteral("REP_1.SAV"));
        set.WriteString(QStringLiteral("GENERAL"), QStringLiteral("NAME"), QStringLiteral("Later"));
        set.WriteString(QStringLiteral("GENERAL"), QStringLiteral("OwnerID"), QStringLiteral("0"));
    }
    sets.RefreshSavedParamSets(false);
    EXPECT_TRUE(sets.Sets.isEmpty());
    sets.Rights = {1, 0};
    f.tbClearClick();
    EXPECT_TRUE(v->IsNull());
    // The list is not reset after Bind and the edit above, so a count of 1 also shows that neither
    // of them fired this hook.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first(), std::make_pair(QString(), 0));
    ASSERT_EQ(sets.Sets.size(), 1);
    EXPECT_EQ(sets.Sets.first().Name, QStringLiteral("Later"));
}


TEST_F(StatPrmTest, TheInputOrderDialogsChoiceIsWrittenAndTheRowsRebuilt)
{
    const int a = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    const int b = Row("F", {{"NAME", "NUM"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Bind();
    EXPECT_LT(Controls(a).Title->y(), Controls(b).Title->y());
    // The dialog puts b first, in one group, with columns.
    TfStatPrm::InputOrderDialog() = [&](TDataSet *rows, QStringList &order, bool &groups, bool &columns) {
        EXPECT_EQ(rows, filters);
        // The lines differ in the row id and in the sixth argument, 1 for b and 2 for a, which
        // reverses the order in which the rows were defined.
        order = {InputOrderLine(b, 1, 0, 0, QStringLiteral("G"), 1, QString()),
                 InputOrderLine(a, 1, 0, 0, QStringLiteral("G"), 2, QString())};
        groups = false;
        columns = true;
        return true;
    };
    f.EditInputOrder();
    // The hook is static and its lambda captures locals of this test by reference, so it must be
    // cleared before they go out of scope.
    TfStatPrm::InputOrderDialog() = nullptr;
    EXPECT_TRUE(f.GetStatReport()->RunOptions.ShowColumns);
    // The columns layout uses a value width of 198 against 310 in the plain one, so the metrics
    // were computed anew.
    EXPECT_EQ(f.Metrics().ValueWidth, 198);
    // Two columns on one line, b in the first.
    EXPECT_EQ(Controls(a).Title->y(), Controls(b).Title->y());
    EXPECT_LT(Controls(b).Title->x(), Controls(a).Title->x());
    TIniFileFake settings(orvwin::LocalPath(f.GetParamFormCfgFile()));
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("APPEARANCE"), QStringLiteral("COLUMNS"), 0), 1);
    TStringList keys;
    settings.ReadSection(QStringLiteral("INPUTORDER"), &keys);
    // One key is written per row, and there are two rows.
    EXPECT_EQ(keys.Count(), 2);
    // A form bound later reads the same order.
    Bind();
    EXPECT_EQ(Controls(a).Title->y(), Controls(b).Title->y());
}

TEST_F(StatPrmTest, SaveAsSavesTheDialogsChoice)
{
    Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Bind();
    QTemporaryDir dir;
    TStatParamSets &sets = SetsIn(f, dir);
    sets.UserId = 3;
    TfStatPrm::SaveAsDialog() = [](const TStatSaveAsData &data, TStatSaveAsResult &result) {
        // The form hands its sets' user id to the dialog, which can then offer that user as owner.
        EXPECT_EQ(data.UserId, 3);
        result.Name = QStringLiteral("Mine");
        result.Owner = 3;
        return true;
    };
    f.SaveParamSetAs();
    TfStatPrm::SaveAsDialog() = nullptr;
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.SAV")}).size(), 1);
    EXPECT_EQ(sets.CurrentName, QStringLiteral("Mine"));
    EXPECT_TRUE(f.tbLoadParams->isEnabled());
}

TEST_F(StatPrmTest, AHostThatGoesFirstLeavesTheFormUsable)
{
    Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}, {"REQUIRED", true}});
    // The manual filter box gbSQL depends on this option, and the test needs it to exist before
    // the host is destroyed.
    Header().RunOptions.CustomWhere = true;
    TfStatPrm &f = Bind();
    auto bar = std::make_unique<QToolBar>();
    f.DockParamToolbar(bar.get(), 0);
    EXPECT_FALSE(f.gbSQL.isNull());
    // The bar goes first and takes the docked panel with it, then the host takes the rest. The
    // form's pointers must turn null by themselves, as the two checks below require.
    bar.reset();
    host.reset();
    EXPECT_TRUE(f.gbSQL.isNull());
    EXPECT_TRUE(f.pToolBar.isNull());
    // There is nothing to compare after these calls: they pass if they cope with the controls
    // being gone.
    f.tbClearClick();
    f.ParamsChanged();
}


TEST_F(StatPrmTest, WithoutAHookTheInputOrderDialogIsShown)
{
    const int a = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    const int b = Row("F", {{"NAME", "NUM"}, {"FILTER_KIND", "V"}});
    TfStatPrm &f = Bind();
    bool shown = false;
    // EditInputOrder blocks in the modal dialog's own event loop, so the timer must be queued
    // beforehand and fires inside that loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfStatInput *>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (!dialog)
            return;
        dialog->cbColumns->setChecked(true);
        dialog->Button2->click();
    });
    f.EditInputOrder();
    EXPECT_TRUE(shown);
    // Columns chosen: both rows on one line.
    EXPECT_TRUE(f.GetStatReport()->RunOptions.ShowColumns);
    EXPECT_EQ(Controls(a).Title->y(), Controls(b).Title->y());
}

} // namespace test_statprm_host_cpp
