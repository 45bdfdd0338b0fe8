// The designer window over its holder, offscreen, on the stand-in fixture
// with links: the table tree (never collapsing, the node change refreshing
// the union choices, references, join boxes and candidates), the tables
// offered by link kind, tables added and removed through the window, the
// user's edits of a table row, drag and drop in the tree, and the Query
// and Result pages.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/stat/temptables/temptablestruct.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/stat/ui/design/statinsertmenu.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/props/statfield.h"
#include "orv_lib/stat/ui/props/temptableedit.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "tests/stat/design/build_fixture.h"
#include "tests/support/forms_folders.h"
#include "tests/support/modal_shown.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtGui/QAction>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>
#include <QtTest/QTest>

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_statquerywindow_cpp {

class StatQueryWindow : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        Holder().Header->Folder = Root() + QStringLiteral("Stat/");
    }
    void TearDown() override
    {
        delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        KrnEnv().UserProfilePath.clear();
        BuildTest::TearDown();
    }
    TfStatQueryWindow &Open()
    {
        window = CreateStatQueryWindow(&Holder(), false);
        return *window;
    }
    // CLIENTS with ITEMS and VISITS under it and VISITS again under ITEMS.
    void ThreeLevels()
    {
        clients = Root(QStringLiteral("CLIENTS"));
        items = Child(QStringLiteral("ITEMS"), clients, QStringLiteral("CLIENTS"));
        visits = Child(QStringLiteral("VISITS"), clients, QStringLiteral("CLIENTS"));
        itemVisits = Child(QStringLiteral("VISITS"), items, QStringLiteral("ITEMS"));
    }
    // The tables the candidate list offers, by table name, in its order.
    QStringList Candidates() const
    {
        QStringList out;
        for (int i = 0; i < window->TL->topLevelItemCount(); ++i)
            out << holder->TableList[window->TL->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt()].Props->TableName;
        return out;
    }
    void PickCandidate(const QString &table)
    {
        for (int i = 0; i < window->TL->topLevelItemCount(); ++i)
            if (Candidates()[i] == table)
                window->TL->setCurrentItem(window->TL->topLevelItem(i));
        ASSERT_TRUE(Candidates().contains(table)) << table.toStdString();
    }
    QString TableValue(int node, const char *column)
    {
        holder->TTables->SetFiltered(false);
        return holder->TTables->Locate(QStringLiteral("NODE"), node, {})
                   ? holder->TTables->FieldByName(QString::fromLatin1(column))->AsString()
                   : QStringLiteral("<none>");
    }
    QStringList UnionChoices() const
    {
        QStringList out;
        for (int i = 0; i < window->fUnion->count(); ++i)
            out << window->fUnion->itemData(i).toString();
        return out;
    }

    test_support::FormsFolders forms;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    QPointer<TfStatQueryWindow> window;
    int clients = 0, items = 0, visits = 0, itemVisits = 0;
};

TEST_F(StatQueryWindow, TheTreeMirrorsTheHolderAndNeverCollapses)
{
    ThreeLevels();
    TfStatQueryWindow &w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Query wizard"));
    EXPECT_EQ(w.PC->currentWidget(), w.pgTables);
    ASSERT_EQ(w.TV->topLevelItemCount(), 1);
    QTreeWidgetItem *root = w.TV->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(root->text(0), QStringLiteral("Clients"));
    // Children are captioned with their table row's title (the link's text).
    EXPECT_EQ(w.ItemOfNode(items)->text(0), TableValue(items, "TITLE"));
    EXPECT_EQ(w.ItemOfNode(items)->text(0), QStringLiteral("Items [Справочник]"));
    EXPECT_EQ(w.CurrentNode(), clients);
    w.TV->collapseItem(w.ItemOfNode(items));
    w.TV->collapseItem(root);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(w.ItemOfNode(items)->isExpanded());
}

TEST_F(StatQueryWindow, TheNodeChangeRefreshesUnionChoicesReferencesAndJoins)
{
    ThreeLevels();
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();

    // A root: no union partner, no join to choose.
    EXPECT_EQ(UnionChoices(), QStringList{QString()});
    EXPECT_FALSE(w.fUnion->isEnabled());
    EXPECT_FALSE(w.gbJoin->isEnabled());
    EXPECT_FALSE(w.fJoinHint->isEnabled());
    EXPECT_EQ(w.fTAlias->text(), QStringLiteral("CLIENTS"));
    EXPECT_EQ(w.lTable->text(), QStringLiteral("Clients - links"));

    // A child: its sibling is the union choice; its references are shown.
    ASSERT_TRUE(w.SelectNode(items));
    EXPECT_EQ(h.SelectedNode, items);
    EXPECT_EQ(UnionChoices(), (QStringList{QString(), TableValue(visits, "ALIAS")}));
    EXPECT_TRUE(w.fUnion->isEnabled());
    EXPECT_TRUE(w.gbJoin->isEnabled());
    EXPECT_TRUE(w.fJoinHint->isEnabled());
    EXPECT_FALSE(w.fJoin->isVisibleTo(&w));
    EXPECT_EQ(w.fTableName->text(), QStringLiteral("ITEMS"));
    ASSERT_FALSE(h.TLook->IsEmpty());
    for (h.TLook->First(); !h.TLook->Eof(); h.TLook->Next())
        EXPECT_EQ(h.TLook->FieldByName(QStringLiteral("NODE"))->AsInteger(), items);
    // Under ITEMS only its own VISITS link is left to add.
    EXPECT_FALSE(Candidates().contains(QStringLiteral("CLIENTS")));

    // The row conditions edit shows the node's conditions.
    SetTable(itemVisits, {{"SQL", QStringLiteral("VISITS_1.VISIT_DATE is not null")}});
    ASSERT_TRUE(w.SelectNode(itemVisits));
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral("VISITS_1.VISIT_DATE is not null"));
    EXPECT_EQ(UnionChoices(), QStringList{QString()});
}

TEST_F(StatQueryWindow, TheCandidatesFollowTheLinkKindFilterAndTheShowAllSwitch)
{
    Root(QStringLiteral("CLIENTS"));
    TfStatQueryWindow &w = Open();
    struct Case {
        int Filter;
        QStringList Tables;
    };
    const Case cases[] = {
        {0, {QStringLiteral("ITEMS"), QStringLiteral("VISITS"), QStringLiteral("CARDS"), QStringLiteral("PAYMENTS")}},
        {1, {QStringLiteral("ITEMS"), QStringLiteral("VISITS"), QStringLiteral("PAYMENTS")}},
        {2, {QStringLiteral("CARDS")}},
        {3, {}},
    };
    ASSERT_EQ(w.cbTableLinksFilter->count(), 4);
    for (const Case &c : cases) {
        w.cbTableLinksFilter->setCurrentIndex(c.Filter);
        QStringList got = Candidates(), expected = c.Tables;
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected) << "filter " << c.Filter;
        EXPECT_TRUE(w.cbTableLinksFilter->isVisibleTo(&w));
    }
    // Every table the statistics may see, whatever the filter; the filter
    // box hides and the formula join becomes possible.
    w.tbShowAll->setChecked(true);
    const QStringList all = Candidates();
    for (const char *table : {"CARDS", "CLIENTS", "ITEMS", "PAYMENTS", "VISITS"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(table))) << table;
    EXPECT_FALSE(all.contains(QStringLiteral("SECRETS")));
    EXPECT_EQ(w.lTable->text(), QStringLiteral("Root table"));
    EXPECT_FALSE(w.cbTableLinksFilter->isVisibleTo(&w));
    EXPECT_TRUE(w.tbJoinMan->isEnabled());
    // Sorted by their texts, then back to the default order.
    w.mTName->trigger();
    QStringList texts;
    for (int i = 0; i < w.TL->topLevelItemCount(); ++i)
        texts << w.TL->topLevelItem(i)->text(0);
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(texts, sorted);
    EXPECT_EQ(texts.size(), all.size());
    w.mTOrd->trigger();
    EXPECT_FALSE(Holder().SortTablesByName);
}

TEST_F(StatQueryWindow, EveryTableOfTheDatabaseAndTheTableFinderOverTheCandidates)
{
    Root(QStringLiteral("CLIENTS"));
    TfStatQueryWindow &w = Open();
    // Every table of the description, hidden ones included, by its label.
    w.SpeedButton1->click();
    const TTablePropsList *tables = access.TablePropsList;
    ASSERT_EQ(w.TL->topLevelItemCount(), tables->Count());
    for (int i = 0; i < tables->Count(); ++i) {
        EXPECT_EQ(Candidates()[i], tables->GetItem(i)->TableName);
        EXPECT_EQ(w.TL->topLevelItem(i)->text(0), tables->GetItem(i)->GetLabel());
    }
    EXPECT_TRUE(Candidates().contains(QStringLiteral("SECRETS")));
    // The next node change lists the links again.
    w.RefreshCandidates();
    EXPECT_FALSE(Candidates().contains(QStringLiteral("SECRETS")));

    // The finder shows the candidates by table name and caption, starts on
    // the current one, and its choice becomes the current candidate.
    PickCandidate(QStringLiteral("CARDS"));
    const QString visitsCaption = w.TL->topLevelItem(int(Candidates().indexOf(QStringLiteral("VISITS"))))->text(0);
    const auto whenShown = test_support::WhenModalShown<TFindTableDlg>;
    int rows = 0;
    QString startedOn, title;
    whenShown([&](TFindTableDlg *d) {
        rows = d->G->model()->rowCount();
        startedOn = d->TNAME();
        d->fName->setText(QStringLiteral("VIS"));
        title = d->TTITLE();
        d->bOk->click();
    });
    w.tbFindTable->click();
    EXPECT_EQ(rows, w.TL->topLevelItemCount());
    EXPECT_EQ(startedOn, QStringLiteral("CARDS"));
    EXPECT_EQ(title, visitsCaption);
    EXPECT_EQ(holder->TableList[w.TL->currentItem()->data(0, Qt::UserRole + 1).toInt()].Props->TableName,
              QStringLiteral("VISITS"));
    // Cancelled: the current candidate stays.
    whenShown([](TFindTableDlg *d) { d->bCancel->click(); });
    w.tbFindTable->click();
    EXPECT_EQ(w.TL->currentItem()->text(0), visitsCaption);
}

TEST_F(StatQueryWindow, TablesAddedThroughTheWindow)
{
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    // An empty tree takes the candidate as its root, which becomes current.
    PickCandidate(QStringLiteral("CLIENTS"));
    const int root = w.AddCandidate(false, false);
    ASSERT_NE(root, 0);
    EXPECT_EQ(w.CurrentNode(), root);
    EXPECT_EQ(w.lTable->text(), QStringLiteral("Clients - links"));

    // By its link: the alias of the link, the title with the link kind; the
    // candidate leaves the list and the root stays current.
    PickCandidate(QStringLiteral("VISITS"));
    const int patient = w.AddCandidate(false, false);
    EXPECT_EQ(TableValue(patient, "ALIAS"), QStringLiteral("PATIENT"));
    EXPECT_EQ(w.ItemOfNode(patient)->parent(), w.ItemOfNode(root));
    EXPECT_EQ(w.ItemOfNode(patient)->text(0), TableValue(patient, "TITLE"));
    EXPECT_FALSE(Candidates().contains(QStringLiteral("VISITS")));
    EXPECT_EQ(w.CurrentNode(), root);
    // The root's union choices do not change; a new sibling is offered to
    // the new node.
    EXPECT_EQ(UnionChoices(), QStringList{QString()});

    // The same table twice under one node (all tables shown): T, then T_1,
    // both titled with the table's label and without link.
    w.tbShowAll->setChecked(true);
    PickCandidate(QStringLiteral("ITEMS"));
    const int first = w.AddCandidate(false, false);
    w.RefreshCandidates();
    PickCandidate(QStringLiteral("ITEMS"));
    const int second = w.AddCandidate(false, false);
    EXPECT_EQ(TableValue(first, "ALIAS"), QStringLiteral("ITEMS"));
    EXPECT_EQ(TableValue(second, "ALIAS"), QStringLiteral("ITEMS_1"));
    EXPECT_EQ(TableValue(second, "LID"), QStringLiteral("-1"));
    EXPECT_EQ(w.ItemOfNode(first)->text(0), QStringLiteral("Items"));
    EXPECT_EQ(w.ItemOfNode(second)->text(0), QStringLiteral("Items"));
    EXPECT_EQ(w.ItemOfNode(second)->parent(), w.ItemOfNode(root));

    // "Join table by expression...": under the current node, by a formula
    // (the formula edit shows once the node is current); "Add table..." a
    // new root.
    PickCandidate(QStringLiteral("CARDS"));
    const int formula = w.AddCandidate(false, true);
    EXPECT_EQ(TableValue(formula, "JOIN_MAN"), QStringLiteral("True"));
    ASSERT_TRUE(w.SelectNode(formula));
    EXPECT_TRUE(w.fJoin->isVisibleTo(&w));
    EXPECT_TRUE(w.gbJoin->isEnabled());
    w.RefreshCandidates();
    PickCandidate(QStringLiteral("PAYMENTS"));
    const int newRoot = w.AddCandidate(true, false);
    EXPECT_EQ(w.TV->topLevelItemCount(), 2);
    EXPECT_EQ(h.FindNode(newRoot)->Parent, nullptr);
}

TEST_F(StatQueryWindow, RemovingANodeTakesItsSubtreeAndTheFirstNodeEmptiesTheDefinition)
{
    ThreeLevels();
    const int cards = Child(QStringLiteral("CARDS"), clients, QStringLiteral("CLIENTS"));
    TfStatQuery &h = Holder();
    h.SubqueryNames.Add(QStringLiteral("LAST_VISIT=1"));
    h.NewSubqueries.Add(QStringLiteral("1=LAST_VISIT"));
    TfStatQueryWindow &w = Open();

    ASSERT_TRUE(w.SelectNode(items));
    w.bOutTable->click();
    EXPECT_EQ(w.ItemOfNode(items), nullptr);
    EXPECT_EQ(w.ItemOfNode(itemVisits), nullptr);
    EXPECT_EQ(RowsOfNode(h.TTables, itemVisits), 0);
    EXPECT_EQ(h.TTables->RecordCount(), 3);
    EXPECT_EQ(w.CurrentNode(), clients);
    EXPECT_TRUE(Candidates().contains(QStringLiteral("ITEMS")));
    EXPECT_NE(w.ItemOfNode(cards), nullptr);
    EXPECT_TRUE(dialogs->messages.isEmpty());

    w.cbTableLinksFilter->setCurrentIndex(2);
    ASSERT_TRUE(w.SelectNode(clients));
    w.bOutTable->click();
    EXPECT_EQ(w.TV->topLevelItemCount(), 0);
    EXPECT_TRUE(h.Roots().isEmpty());
    EXPECT_TRUE(h.TTables->IsEmpty());
    EXPECT_EQ(h.SubqueryNames.Count(), 0);
    EXPECT_EQ(h.NewSubqueries.Count(), 0);
    EXPECT_EQ(h.RemovedSubqueries.Text().trimmed(), QStringLiteral("1=LAST_VISIT"));
    EXPECT_EQ(w.cbTableLinksFilter->currentIndex(), 0);
    EXPECT_EQ(h.LinkKindFilter, 0);
    EXPECT_EQ(w.lTable->text(), QStringLiteral("Root table"));
    EXPECT_TRUE(Candidates().contains(QStringLiteral("CLIENTS")));
    // Nothing current: nothing to remove.
    w.bOutTable->click();
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(StatQueryWindow, TheFieldsPageAddsMovesAndRemovesFieldsOfTheCurrentTable)
{
    ThreeLevels();
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    // A level of a classifier of the items (as AddTable makes them).
    h.TClass->AppendRecord({items, QStringLiteral("Kind"), false, QStringLiteral("Geo")});
    ASSERT_TRUE(w.SelectNode(clients));
    EXPECT_TRUE(w.pClasses->isHidden());
    EXPECT_FALSE(w.tbUp->isEnabled());
    ASSERT_TRUE(w.SelectNode(items));
    EXPECT_FALSE(w.pClasses->isHidden());
    // The available fields are the current table's; adding takes the
    // current one out of the list.
    const int available = h.TFields->RecordCount();
    ASSERT_GT(available, 1);
    ASSERT_TRUE(h.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), {}));
    w.bInField->click();
    ASSERT_TRUE(h.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("PRICE"), {}));
    w.bInField->click();
    EXPECT_EQ(h.TFields->RecordCount(), available - 2);
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("NAME")), (QStringList{QStringLiteral("CODE"), QStringLiteral("PRICE")}));
    EXPECT_TRUE(w.tbDown->isEnabled());
    // Down on the first row puts it second; Remove takes it out.
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), {}));
    w.tbDown->click();
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("ORDER"))->AsInteger(), 1);
    h.MarkedSelect.clear();
    w.tbDelete->click();
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("NAME")), QStringList{QStringLiteral("PRICE")});
    EXPECT_EQ(h.TFields->RecordCount(), available - 1);
}

TEST_F(StatQueryWindow, ClicksOnTheSelectGridToggleMarksAndMarkRows)
{
    const int node = Root(QStringLiteral("CLIENTS"));
    Field(node, QStringLiteral("NAME"));
    Field(node, QStringLiteral("BIRTH"));
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.PC->setCurrentWidget(w.pgFields);
    TPowerDBGrid *g = w.gSelect;
    // A click as the grid takes it (the cell made current first).
    const auto click = [&](TPowerDBGrid *grid, const char *field, int row) {
        TColumn *c = grid->FindColumnByFieldID(QString::fromLatin1(field));
        ASSERT_TRUE(c) << field;
        grid->ClickCell(c->Index() + grid->IndicatorOffset(), row + grid->TitleOffset(), true);
    };
    const auto value = [&](const char *name, const char *column) {
        EXPECT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QString::fromLatin1(name), {}));
        return h.TSelect->FieldByName(QString::fromLatin1(column))->AsString();
    };
    // The filter picture of the date field: filtered as an interval, shown
    // with its picture; the group picture of the name.
    click(g, "FILTER", 1);
    EXPECT_EQ(value("BIRTH", "FILTER"), QStringLiteral("True"));
    EXPECT_EQ(value("BIRTH", "FILTER_KIND"), QStringLiteral("I"));
    EXPECT_EQ(h.SelectRowImage(QStringLiteral("FILTER")), 0);
    click(g, "GROUP", 0);
    EXPECT_EQ(value("NAME", "GROUP"), QStringLiteral("True"));
    EXPECT_EQ(h.GroupCounter, 1);
    EXPECT_EQ(h.AggregateText(), h.LC1->GetConst(61));
    // The aggregate drop-down: the ungrouped date field offers its choices,
    // the grouped field none.
    TColumn *aggregate = g->FindColumnByFieldID(QStringLiteral("AGGR_LIB"));
    const auto offered = [&] {
        QList<int> out;
        for (h.TAggr->First(); !h.TAggr->Eof(); h.TAggr->Next())
            out << h.TAggr->FieldByName(QStringLiteral("OP"))->AsInteger();
        return out;
    };
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("BIRTH"), {}));
    EXPECT_EQ(offered(), (QList<int>{0, 3, 5, 6}));
    EXPECT_FALSE(aggregate->ReadOnly());
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("NAME"), {}));
    EXPECT_TRUE(aggregate->ReadOnly());
    click(g, "VISIBLE", 0);
    EXPECT_EQ(value("NAME", "VISIBLE"), QStringLiteral("False"));
    // The marker marks a row for Remove.
    click(g, "ID", 1);
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("BIRTH"), {}));
    EXPECT_EQ(h.MarkedSelect, QList<int>{h.TSelect->FieldByName(QStringLiteral("ID"))->AsInteger()});
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("NAME"), {}));
    w.tbDelete->click();
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("NAME")), QStringList{QStringLiteral("NAME")});
    EXPECT_EQ(g->GetMarkCount(), 0);
    // A new expression waits in the grid for its alias.
    w.tbExpr->click();
    EXPECT_EQ(h.TSelect->State(), dsInsert);
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("KIND"))->AsString(), QStringLiteral("E"));
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("AGGR_OP"))->AsInteger(), 1);
    h.TSelect->Cancel();
}

TEST_F(StatQueryWindow, TheFieldCommandsOrderMarkAddFindAndOpenProperties)
{
    const int node = Root(QStringLiteral("ITEMS"));
    Field(node, QStringLiteral("PRICE"));
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    ASSERT_TRUE(w.SelectNode(node));
    // The available fields as the grid lists them.
    const auto available = [&] {
        QStringList out;
        for (h.TFields->First(); !h.TFields->Eof(); h.TFields->Next())
            out << h.TFields->FieldByName(QStringLiteral("NAME"))->AsString();
        return out;
    };
    const QStringList physical{QStringLiteral("ITEMS_ID"), QStringLiteral("CODE"), QStringLiteral("CLIENTS_ID")};
    EXPECT_EQ(available(), physical);
    // By name, and back.
    w.mFOrdByName->trigger();
    EXPECT_TRUE(w.mFOrdByName->isChecked() && !w.mFOrdPhysical->isChecked());
    EXPECT_EQ(available(), (QStringList{QStringLiteral("CLIENTS_ID"), QStringLiteral("CODE"), QStringLiteral("ITEMS_ID")}));
    w.mFOrdPhysical->trigger();
    EXPECT_EQ(available(), physical);
    // The marks: all, none, the current one.
    w.miSelectAll->trigger();
    EXPECT_EQ(h.MarkedFields.size(), 3);
    w.miUnselectAll->trigger();
    EXPECT_TRUE(h.MarkedFields.isEmpty());
    h.TFields->First();
    w.miSelectUnselect->trigger();
    EXPECT_EQ(h.MarkedFields, QList<int>{h.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()});
    // The finder locates an available field, then a selected one.
    QString asked;
    TfStatQueryWindow::FieldFinder() = [&](TDBAccess *, const QString &Table, QString &Field) {
        asked = Table;
        Field = Field.isEmpty() ? QStringLiteral("code") : Field;
        return true;
    };
    const auto restore = OnScopeExit([] {
        TfStatQueryWindow::FieldFinder() = nullptr;
        TfStatQueryWindow::FieldDialog() = nullptr;
    });
    w.tbFindFld->click();
    EXPECT_EQ(asked, QStringLiteral("ITEMS"));
    EXPECT_EQ(h.TFields->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("CODE"));
    EXPECT_EQ(h.LocateFoundField(QStringLiteral("price")), 2);
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("PRICE"));
    EXPECT_EQ(h.LocateFoundField(QStringLiteral("NOPE")), 0);
    // Add all fields takes every available one.
    w.bAddAll->click();
    EXPECT_EQ(h.TSelect->RecordCount(), 4);
    EXPECT_TRUE(h.TFields->IsEmpty());
    // Properties (and a double click) open the field dialog on the current
    // row, the grouping counted first.
    QStringList shown;
    TfStatQueryWindow::FieldDialog() = [&](TfStatQueryWindow &, TfStatQuery &Holder) {
        shown << Holder.TSelect->FieldByName(QStringLiteral("NAME"))->AsString();
    };
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), {}));
    h.GroupCounter = 5;
    w.tbProps->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("CODE")});
    EXPECT_EQ(h.GroupCounter, 0);
}

TEST_F(StatQueryWindow, TheQueryAndResultPages)
{
    const int node = Root(QStringLiteral("CLIENTS"));
    Field(node, QStringLiteral("NAME"));
    TfStatQueryWindow &w = Open();
    const int result = w.PC->indexOf(w.pgResult);
    EXPECT_FALSE(w.PC->isTabVisible(result));

    // Entering the Query page generates the SQL.
    w.PC->setCurrentWidget(w.pgQuery);
    EXPECT_TRUE(w.fQuery->toPlainText().simplified().endsWith(QStringLiteral("SELECT CLIENTS.NAME FROM CLIENTS CLIENTS")))
        << w.fQuery->toPlainText().toStdString();

    // The result: the grid over the cache, its row count, the page shown
    // while the cache is open.
    w.tbGenerateSQL->click();
    ASSERT_TRUE(Holder().Cache->Active());
    EXPECT_TRUE(w.PC->isTabVisible(result));
    EXPECT_EQ(w.PC->currentWidget(), w.pgResult);
    EXPECT_EQ(w.pRes->text(), Holder().ResultText);
    EXPECT_TRUE(w.pRes->text().contains(QStringLiteral("3")));
    Holder().Cache->CloseCache();
    w.ShowPage(TStatDesignerPage::Query);
    EXPECT_FALSE(w.PC->isTabVisible(result));

    // A generation error: shown, and the page keeps its message.
    Holder().TSelect->First();
    Set(Holder().TSelect, {{"ALIAS", QStringLiteral("A_VERY_LONG_ALIAS_OF_THIRTY_TWO_")}});
    w.PC->setCurrentWidget(w.pgTables);
    w.PC->setCurrentWidget(w.pgQuery);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(w.fQuery->toPlainText(), dialogs->messages[0]);
}

TEST_F(StatQueryWindow, LeavingTheTablesPageNeedsTables)
{
    TfStatQueryWindow &w = Open();
    w.PC->setCurrentWidget(w.pgQuery);
    EXPECT_EQ(w.PC->currentWidget(), w.pgTables);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].endsWith(Holder().LC1->GetConst(18)));
}

// The user's edits of the current table row, posted as the edits post.
TEST_F(StatQueryWindow, TableRowEditsCarryAliasBaseUnionAndTitle)
{
    ThreeLevels();
    TfStatQuery &h = Holder();
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("RATED")},
                              {"JOIN_ALIAS", QStringLiteral("ITEMS")},
                              {"COURS_TABLE", QStringLiteral("items")},
                              {"UNION_ALIAS", QStringLiteral("ITEMS")}});
    TfStatQueryWindow &w = Open();
    const auto typeAlias = [&w](const QString &alias) {
        w.fTAlias->setText(alias);
        Q_EMIT w.fTAlias->textEdited(alias);
        Q_EMIT w.fTAlias->editingFinished();
    };
    ASSERT_TRUE(w.SelectNode(items));

    // A new alias reaches the select rows and the union candidate.
    typeAlias(QStringLiteral("GOODS"));
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(TableValue(items, "ALIAS"), QStringLiteral("GOODS"));
    h.TSelect->SetFiltered(false);
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("ALIAS"), QStringLiteral("RATED"), {}));
    for (const char *column : {"JOIN_ALIAS", "COURS_TABLE", "UNION_ALIAS"})
        EXPECT_EQ(h.TSelect->FieldByName(QString::fromLatin1(column))->AsString(), QStringLiteral("GOODS")) << column;
    ASSERT_TRUE(h.TUnion->Locate(QStringLiteral("NODE"), items, {}));
    EXPECT_EQ(h.TUnion->FieldByName(QStringLiteral("ALIAS"))->AsString(), QStringLiteral("GOODS"));

    // A taken alias and an empty one are refused; the row stays in edit
    // mode and the node cannot be left until the alias is mended.
    typeAlias(QStringLiteral("patient"));
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages[0], QStringLiteral("Duplicate alias name \"patient\"."));
    EXPECT_TRUE(h.TableRowEditing());
    EXPECT_FALSE(w.SelectNode(clients));
    EXPECT_EQ(w.CurrentNode(), items);
    EXPECT_EQ(dialogs->messages.size(), 2);
    typeAlias(QString());
    ASSERT_EQ(dialogs->messages.size(), 3);
    EXPECT_EQ(dialogs->messages[2], QStringLiteral("Table alias is required"));
    typeAlias(QStringLiteral("GOODS"));
    EXPECT_EQ(dialogs->messages.size(), 3);
    EXPECT_TRUE(w.SelectNode(clients));

    // One base table at most.
    w.fBased->click();
    ASSERT_TRUE(w.SelectNode(items));
    w.fBased->click();
    EXPECT_EQ(TableValue(clients, "BASE"), QStringLiteral("False"));
    EXPECT_EQ(TableValue(items, "BASE"), QStringLiteral("True"));

    // Unions are mutual; clearing one (Delete) frees the partner.
    const int patient = w.fUnion->findData(QStringLiteral("PATIENT"));
    ASSERT_GT(patient, 0);
    w.fUnion->setCurrentIndex(patient);
    Q_EMIT w.fUnion->activated(patient);
    EXPECT_EQ(TableValue(items, "UNION_ALIAS"), QStringLiteral("PATIENT"));
    EXPECT_EQ(TableValue(visits, "UNION_ALIAS"), QStringLiteral("GOODS"));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(w.fUnion, &del);
    EXPECT_EQ(TableValue(items, "UNION_ALIAS"), QString());
    EXPECT_EQ(TableValue(visits, "UNION_ALIAS"), QString());

    // A new title: the tree node and the union candidate take it; the
    // default comes back with the restore button.
    const QString defTitle = TableValue(items, "DEF_TITLE");
    EXPECT_FALSE(w.tbRestoreTitle->isEnabled());
    w.fTTitle->SetMultiLangValue(QStringLiteral("Goods"));
    Q_EMIT w.fTTitle->Edit()->editingFinished();
    EXPECT_EQ(TableValue(items, "TITLE"), QStringLiteral("Goods"));
    EXPECT_EQ(w.ItemOfNode(items)->text(0), QStringLiteral("Goods"));
    ASSERT_TRUE(h.TUnion->Locate(QStringLiteral("NODE"), items, {}));
    EXPECT_EQ(h.TUnion->FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Goods"));
    EXPECT_TRUE(w.tbRestoreTitle->isEnabled());
    w.tbRestoreTitle->click();
    EXPECT_EQ(TableValue(items, "TITLE"), defTitle);
    EXPECT_EQ(w.ItemOfNode(items)->text(0), defTitle);
    EXPECT_FALSE(w.tbRestoreTitle->isEnabled());

    // WHERE is only for a table joined by a formula.
    w.rbWhere->click();
    EXPECT_EQ(TableValue(items, "JOIN_TYPE"), QStringLiteral("I"));
    EXPECT_TRUE(w.rbInner->isChecked());
    w.rbLeft->click();
    EXPECT_EQ(TableValue(items, "JOIN_TYPE"), QStringLiteral("L"));

    // The row conditions edit writes the row's conditions; the holder's
    // own rows are not the user's to add.
    w.fWhere->setPlainText(QStringLiteral("GOODS.PRICE > 5"));
    ASSERT_TRUE(w.SelectNode(clients));
    EXPECT_EQ(TableValue(items, "SQL"), QStringLiteral("GOODS.PRICE > 5"));
    EXPECT_ANY_THROW(h.TTables->Append());
    EXPECT_EQ(h.TTables->RecordCount(), 4);
    EXPECT_EQ(dialogs->messages.size(), 3);
}

TEST_F(StatQueryWindow, DropTargetsInTheTree)
{
    ThreeLevels();
    const int cards = Child(QStringLiteral("CARDS"), clients, QStringLiteral("CLIENTS"));
    TfStatQueryWindow &w = Open();
    struct Case {
        const char *Name;
        int Dragged, Target;
        bool Allowed;
    };
    const Case cases[] = {
        {"sibling", cards, items, true},      {"to the root", itemVisits, clients, true},
        {"itself", items, items, false},      {"a cousin", itemVisits, visits, false},
        {"the root on a child", clients, items, false}, {"a child on its own child", items, itemVisits, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Holder().CanDropTableNode(c.Dragged, c.Target), c.Allowed) << c.Name;
    EXPECT_FALSE(w.DropNode(itemVisits, visits));

    // Among siblings: before the target moving up, after it moving down.
    const auto children = [&w](int node) {
        QList<int> out;
        QTreeWidgetItem *item = w.ItemOfNode(node);
        for (int i = 0; i < item->childCount(); ++i)
            out << item->child(i)->data(0, Qt::UserRole).toInt();
        return out;
    };
    ASSERT_TRUE(w.DropNode(cards, items));
    EXPECT_EQ(children(clients), (QList<int>{cards, items, visits}));
    ASSERT_TRUE(w.DropNode(cards, visits));
    EXPECT_EQ(children(clients), (QList<int>{items, visits, cards}));
    EXPECT_EQ(w.CurrentNode(), cards);
}

TEST_F(StatQueryWindow, TheTreeTakesARightClickAndDropsOfItsOwnNodes)
{
    ThreeLevels();
    TfStatQueryWindow &w = Open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget *viewport = w.TV->viewport();
    const auto at = [&w](int node) { return QPointF(w.TV->visualItemRect(w.ItemOfNode(node)).center()); };
    // A right click selects the node under the mouse and opens the menu.
    QMouseEvent right(QEvent::MouseButtonPress, at(items), w.TV->viewport()->mapToGlobal(at(items)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &right);
    EXPECT_EQ(w.CurrentNode(), items);
    EXPECT_TRUE(w.mTree->isVisible());
    w.mTree->hide();

    // The grandchild dragged over a cousin is refused, over the root taken;
    // dropped on the root it becomes the root.
    QMimeData data;
    data.setData(QStringLiteral("application/x-stat-table-node"), QByteArray::number(itemVisits));
    const auto moveOver = [&](int node) {
        QDragMoveEvent move(at(node).toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(viewport, &move);
        return move.isAccepted();
    };
    // Moves and the drop go where the drag entered.
    QDragEnterEvent enter(at(itemVisits).toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_FALSE(moveOver(visits));
    EXPECT_TRUE(moveOver(clients));
    // Something else dragged in is refused.
    QMimeData text;
    text.setText(QStringLiteral("CLIENTS"));
    QDragMoveEvent foreign(at(clients).toPoint(), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    QDropEvent drop(at(clients), Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &drop);
    ASSERT_EQ(w.TV->topLevelItemCount(), 1);
    EXPECT_EQ(w.TV->topLevelItem(0), w.ItemOfNode(itemVisits));
    EXPECT_EQ(w.ItemOfNode(items)->parent(), w.ItemOfNode(itemVisits));
}

// VISITS with its (optional) client joined from the left and the client's
// card, a base table joined from the left too; the card dragged onto the
// root becomes the root and the joins on its way turn round.
TEST_F(StatQueryWindow, AGrandchildDroppedOnTheRootBecomesTheRoot)
{
    TfStatQuery &h = Holder();
    const int root = Root(QStringLiteral("VISITS"));
    const int client = h.AddTable(QStringLiteral("CLIENTS"), root, Link(QStringLiteral("CLIENTS"), QStringLiteral("VISITS")), false);
    ASSERT_EQ(TableValue(client, "JOIN_TYPE"), QStringLiteral("L"));
    const int card = h.AddTable(QStringLiteral("CARDS"), client, Link(QStringLiteral("CLIENTS"), QStringLiteral("CARDS")), false);
    const int item = h.AddTable(QStringLiteral("ITEMS"), root, Link(QStringLiteral("ITEMS"), QStringLiteral("VISITS")), false);
    ASSERT_EQ(TableValue(card, "JOIN_TYPE"), QStringLiteral("L"));
    SetTable(card, {{"JOIN_HINT", QStringLiteral("HASH")}});
    const QString cardLink = TableValue(card, "LID"), clientLink = TableValue(client, "LID");
    const QString cardReference = TableValue(card, "REFERENCE");
    Field(root, QStringLiteral("VISIT_DATE"));
    Field(card, QStringLiteral("CARDS_ID"));
    TfStatQueryWindow &w = Open();

    ASSERT_TRUE(w.DropNode(card, root));
    ASSERT_EQ(w.TV->topLevelItemCount(), 1);
    EXPECT_EQ(w.TV->topLevelItem(0)->data(0, Qt::UserRole).toInt(), card);
    EXPECT_EQ(w.CurrentNode(), card);
    EXPECT_EQ(h.Roots().first()->Node, card);
    EXPECT_EQ(h.FindNode(client)->Parent->Node, card);
    EXPECT_EQ(h.FindNode(root)->Parent->Node, client);
    // The former parent is the first child; the other children stay.
    EXPECT_EQ(h.FindNode(client)->Children.first()->Node, root);
    EXPECT_EQ(h.FindNode(item)->Parent->Node, root);

    EXPECT_EQ(TableValue(card, "LID"), QStringLiteral("-1"));
    EXPECT_EQ(TableValue(card, "JOIN_TYPE"), QStringLiteral("I"));
    EXPECT_EQ(TableValue(card, "REFERENCE"), QString());
    EXPECT_EQ(TableValue(card, "JOIN_HINT"), QString());
    EXPECT_EQ(TableValue(client, "LID"), cardLink);
    EXPECT_EQ(TableValue(client, "REFERENCE"), cardReference);
    EXPECT_EQ(TableValue(client, "JOIN_TYPE"), QStringLiteral("R"));
    EXPECT_EQ(TableValue(client, "JOIN_HINT"), QStringLiteral("HASH"));
    EXPECT_EQ(TableValue(root, "LID"), clientLink);
    EXPECT_EQ(TableValue(root, "JOIN_TYPE"), QStringLiteral("R"));
    // The union choices follow the new parents.
    ASSERT_TRUE(w.SelectNode(root));
    EXPECT_EQ(UnionChoices(), QStringList{QString()});

    // The turned tree still builds and runs: every visit, with the card of
    // its client where there is one.
    access.ExecSQL("create table CARDS(CARDS_ID int not null primary key, CLIENTS_ID int null) "
                   "insert CARDS values(7, 1)");
    const QString sql = Sql(Build());
    EXPECT_TRUE(sql.contains(QStringLiteral("FROM CARDS CARDS RIGHT OUTER HASH JOIN CLIENTS PATIENT")) &&
                sql.contains(QStringLiteral("RIGHT OUTER JOIN VISITS VISITS")))
        << sql.toStdString();
    QStringList rows = Rows(*h.Request);
    for (QString &r : rows)
        r = r.section(QLatin1Char('|'), 1);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                                 QStringLiteral("NULL")}));
}

// The subquery markers of a condition edit are protected ranges.
TEST(StatConditionEdit, MarkersRefuseEveryKeyThatWouldChangeThem)
{
    const QString text = QStringLiteral("A = [SQ] and {R}[B]");
    struct Case {
        const char *Name;
        int Position;
        int Key;
        QString Typed;
        bool Changes;
    };
    const int open = int(text.indexOf(QLatin1Char('[')));
    const int close = int(text.indexOf(QLatin1Char(']'))) + 1;
    const Case cases[] = {
        {"[ typed", 0, Qt::Key_BracketLeft, QStringLiteral("["), false},
        {"] typed", 0, Qt::Key_BracketRight, QStringLiteral("]"), false},
        {"Delete before [", open, Qt::Key_Delete, QString(), false},
        {"Backspace after ]", close, Qt::Key_Backspace, QString(), false},
        {"typing inside", open + 2, Qt::Key_X, QStringLiteral("x"), false},
        {"Backspace inside", open + 2, Qt::Key_Backspace, QString(), false},
        {"Enter inside", open + 1, Qt::Key_Return, QStringLiteral("\r"), false},
        {"typing outside", 0, Qt::Key_X, QStringLiteral("x"), true},
        {"Backspace outside", 3, Qt::Key_Backspace, QString(), true},
        // After "{R}" brackets are no marker.
        {"inside {R}[B]", int(text.size()) - 1, Qt::Key_X, QStringLiteral("x"), true},
    };
    for (const Case &c : cases) {
        TStatConditionEdit edit;
        edit.SetConditionText(text);
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(c.Position);
        edit.setTextCursor(cursor);
        QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier, c.Typed);
        QCoreApplication::sendEvent(&edit, &press);
        EXPECT_EQ(edit.toPlainText() != text, c.Changes) << c.Name << ": " << edit.toPlainText().toStdString();
    }

    TStatConditionEdit edit;
    edit.SetConditionText(text);
    ASSERT_EQ(edit.Markers().size(), 1);
    EXPECT_EQ(edit.Markers()[0].Name, QStringLiteral("SQ"));
    // The marker's letters are blue, bold and underlined; the rest not.
    const auto formatAt = [&edit](int position) {
        QTextCursor c(edit.document());
        c.setPosition(position + 1);
        return c.charFormat();
    };
    EXPECT_EQ(formatAt(open + 1).foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(formatAt(open + 1).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(open + 1).fontUnderline());
    EXPECT_FALSE(formatAt(0).fontUnderline());
    // The caret inside makes the marker current; Delete asks for the
    // subquery's deletion and changes nothing itself.
    QStringList asked;
    QObject::connect(&edit, &TStatConditionEdit::DeleteMarkerRequested, &edit, [&asked](const QString &n) { asked << n; });
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(open + 1);
    edit.setTextCursor(cursor);
    EXPECT_TRUE(edit.HasCurrentMarker());
    EXPECT_EQ(edit.CurrentMarker(), QStringLiteral("SQ"));
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(asked, QStringList{QStringLiteral("SQ")});
    EXPECT_EQ(edit.toPlainText(), text);
    // Nor does a paste into it, or a selection over it that is typed over.
    QMimeData pasted;
    pasted.setText(QStringLiteral("zz"));
    edit.insertFromMimeData(&pasted);
    cursor.setPosition(0);
    cursor.setPosition(close + 2, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    QTest::keyClick(&edit, Qt::Key_Y);
    EXPECT_EQ(edit.toPlainText(), text);
    // Text typed right after a marker takes the default style.
    cursor.setPosition(close + 1);
    edit.setTextCursor(cursor);
    QTest::keyClicks(&edit, QStringLiteral("q"));
    EXPECT_FALSE(formatAt(close + 1).fontUnderline());
    // The designer alone makes and breaks markers.
    edit.ReplaceMarker(QStringLiteral("sq"), QStringLiteral("LAST"));
    edit.RemoveMarker(QStringLiteral("LAST"));
    EXPECT_TRUE(edit.Markers().isEmpty());
}

// A report saved once, with a subquery designer that the "user" fills
// and saves.
class StatQuerySubqueries : public StatQueryWindow
{
protected:
    void SetUp() override
    {
        StatQueryWindow::SetUp();
        ThreeLevels();
        Field(clients, QStringLiteral("NAME"));
        ASSERT_TRUE(Holder().SaveDefinition(ReportFile()));
        Holder().RenewSnapshot();
        TfStatQueryWindow::SubqueryDialog() = [this](TfStatQueryWindow &sub) {
            ++shown;
            TfStatQuery &h = *sub.Holder();
            EXPECT_TRUE(h.SubqueryMode());
            EXPECT_TRUE(sub.pSQ->isVisibleTo(&sub));
            shownName = sub.fSubqueryName->text();
            if (!subName.isEmpty()) {
                const int node = h.AddTable(QStringLiteral("VISITS"), 0, nullptr, false);
                h.SelectedNode = node;
                h.FillAvailableFields(node);
                h.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("VISIT_DATE"), {});
                h.MarkedFields = {h.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
                h.AddSelectedFields();
                sub.fSubqueryName->setText(subName);
                sub.SaveReport();
            }
            return sub.ModalResult;
        };
    }
    void TearDown() override
    {
        TfStatQueryWindow::SubqueryDialog() = nullptr;
        StatQueryWindow::TearDown();
    }
    QStringList Sections()
    {
        IniFileForget(ReportFile());
        TIniFileFake ini(ReportFile());
        TStringList list;
        ini.ReadSections(&list);
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            if (list[i].endsWith(QLatin1String("_1")) || list[i].endsWith(QLatin1String("_2")))
                out << list[i];
        out.sort();
        return out;
    }
    QString LinkKeys()
    {
        IniFileForget(ReportFile());
        TIniFileFake ini(ReportFile());
        TStringList keys;
        ini.ReadSection(QStringLiteral("LINKSQL"), &keys);
        return keys.Text().trimmed();
    }
    int shown = 0;
    QString subName = QStringLiteral("LAST_VISIT");
    QString shownName;
};

TEST_F(StatQuerySubqueries, InsertedDeletedAndDiscardedWithTheWindow)
{
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    ASSERT_TRUE(w.SelectNode(items));

    // Cancel adds nothing.
    subName.clear();
    w.tbInsSQ->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(h.SubqueryNames.Count(), 0);
    EXPECT_TRUE(w.fWhere->toPlainText().isEmpty());

    // OK: the subquery's sections are in the file at once, its marker at
    // the caret, its names in both lists.
    subName = QStringLiteral("LAST_VISIT");
    w.tbInsSQ->click();
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral(" [LAST_VISIT] "));
    EXPECT_EQ(h.SubqueryNames.Text().trimmed(), QStringLiteral("LAST_VISIT=1"));
    EXPECT_EQ(h.NewSubqueries.Text().trimmed(), QStringLiteral("1=LAST_VISIT"));
    EXPECT_TRUE(Sections().contains(QStringLiteral("TABLES_1"))) << Sections().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(TableValue(items, "SQL"), QStringLiteral(" [LAST_VISIT] "));

    // The caret in the marker: show and delete, no insert.
    QTextCursor c = w.fWhere->textCursor();
    c.setPosition(4);
    w.fWhere->setTextCursor(c);
    EXPECT_TRUE(w.tbSQProp->isEnabled());
    EXPECT_TRUE(w.tbDelSQ->isEnabled());
    EXPECT_FALSE(w.tbInsSQ->isEnabled());
    // Shown again, it carries its name; renamed, the marker follows.
    subName = QStringLiteral("LATEST");
    w.tbSQProp->click();
    EXPECT_EQ(shownName, QStringLiteral("LAST_VISIT"));
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral(" [LATEST] "));
    EXPECT_EQ(h.SubqueryNames.Text().trimmed(), QStringLiteral("LATEST=1"));

    // Delete inside the marker asks; No keeps marker and subquery.
    dialogs->answers = {false};
    c.setPosition(4);
    w.fWhere->setTextCursor(c);
    QTest::keyClick(w.fWhere, Qt::Key_Delete);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages[0], QStringLiteral("Delete subquery 'LATEST'?"));
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral(" [LATEST] "));
    EXPECT_EQ(h.SubqueryNames.Count(), 1);
    // Yes: a subquery made since the window opened leaves the file at once.
    w.tbDelSQ->click();
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral("  "));
    EXPECT_EQ(h.SubqueryNames.Count(), 0);
    EXPECT_TRUE(Sections().isEmpty()) << Sections().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(LinkKeys().isEmpty()) << LinkKeys().toStdString();

    // Closing with No takes a new subquery out of the file again and
    // leaves the saved definition as it was.
    subName = QStringLiteral("FIRST_VISIT");
    c.setPosition(0);
    w.fWhere->setTextCursor(c);
    w.tbInsSQ->click();
    ASSERT_FALSE(Sections().isEmpty());
    const int before = int(dialogs->messages.size());
    dialogs->replies = {mbNo};
    EXPECT_TRUE(w.close());
    ASSERT_EQ(dialogs->messages.size(), before + 1);
    EXPECT_EQ(dialogs->messages.last(), h.LC1->GetConst(32));
    EXPECT_TRUE(Sections().isEmpty()) << Sections().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(LinkKeys().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(StatQuerySubqueries, TheFieldWindowsExpressionTakesSubqueriesOnceItsRowIsSaved)
{
    TfStatQuery &h = Holder();
    RegisterStatPropertyDialogs();
    // What the designer's select row held when the subquery designer opened.
    const auto prior = TfStatQueryWindow::SubqueryDialog();
    TDataSetState stateThen = dsInactive;
    QString sqlThen;
    TfStatQueryWindow::SubqueryDialog() = [&, prior](TfStatQueryWindow &sub) {
        stateThen = h.TSelect->State();
        sqlThen = h.TSelect->FieldByName(QStringLiteral("SQL"))->AsString();
        return prior(sub);
    };
    std::function<void(TfStatField &)> inWindow;
    TfStatField::Runner() = [&](TfStatField &f) { inWindow(f); };
    const auto cleanup = OnScopeExit([] {
        TfStatField::Runner() = nullptr;
        UnregisterStatPropertyDialogs();
    });
    const auto subqueryItem = [&h](TfStatField &f) -> QAction * {
        Q_EMIT f.mInsert->aboutToShow();
        for (QAction *a : f.mInsert->actions())
            if (a->text() == h.LC1->GetConst(17))
                return a;
        return nullptr;
    };
    TfStatQueryWindow &w = Open();
    ASSERT_TRUE(w.SelectNode(clients));
    inWindow = [&](TfStatField &f) {
        f.fSQL->setPlainText(QStringLiteral("CLIENTS.NAME + "));
        f.fSQL->moveCursor(QTextCursor::End);
        // A row that cannot be saved (no alias yet): its error, no subquery.
        QAction *item = subqueryItem(f);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(shown, 0);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages[0], h.LC1->GetConst(5));
        // Saved first, then the marker goes in at the caret and the row is
        // edited again.
        h.TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(QStringLiteral("LAST"));
        subqueryItem(f)->trigger();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(stateThen, dsBrowse);
        EXPECT_EQ(sqlThen, QStringLiteral("CLIENTS.NAME + "));
        EXPECT_EQ(f.fSQL->toPlainText(), QStringLiteral("CLIENTS.NAME +  [LAST_VISIT] "));
        EXPECT_EQ(h.SubqueryNames.Text().trimmed(), QStringLiteral("LAST_VISIT=1"));
        EXPECT_EQ(h.TSelect->State(), dsEdit);
        // Inside the marker: show and delete, no field menu, no second
        // subquery.
        QTextCursor c = f.fSQL->textCursor();
        c.setPosition(int(f.fSQL->toPlainText().indexOf(QLatin1Char('['))) + 2);
        f.fSQL->setTextCursor(c);
        EXPECT_TRUE(f.tbSQProp->isEnabled());
        EXPECT_TRUE(f.tbDelSQ->isEnabled());
        EXPECT_FALSE(f.tbInsertField->isEnabled());
        EXPECT_EQ(subqueryItem(f), nullptr);
        // Shown and renamed: the marker in the expression follows.
        subName = QStringLiteral("LATEST");
        f.tbSQProp->click();
        EXPECT_EQ(f.fSQL->toPlainText(), QStringLiteral("CLIENTS.NAME +  [LATEST] "));
        EXPECT_TRUE(w.fWhere->toPlainText().isEmpty());
        c.setPosition(int(f.fSQL->toPlainText().indexOf(QLatin1Char('['))) + 2);
        f.fSQL->setTextCursor(c);
        dialogs->answers = {true};
        f.tbDelSQ->click();
        EXPECT_EQ(h.SubqueryNames.Count(), 0);
        EXPECT_FALSE(f.fSQL->toPlainText().contains(QLatin1Char('[')));
        EXPECT_EQ(h.TSelect->State(), dsEdit);
        ASSERT_TRUE(f.SaveClick());
    };
    w.tbExpr->click();
    // Closed: the row conditions are the subquery target again.
    ASSERT_TRUE(w.SelectNode(items));
    subName = QStringLiteral("LAST_VISIT");
    w.tbInsSQ->click();
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral(" [LAST_VISIT] "));
}

TEST_F(StatQuerySubqueries, ClosingAsksOnlyAfterChangesAndSavesOnYes)
{
    TfStatQuery &h = Holder();
    // Unchanged: no question.
    Open();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(dialogs->messages.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    // Changed: Cancel keeps the window, Yes saves and closes.
    TfStatQueryWindow &w = Open();
    ASSERT_TRUE(w.SelectNode(visits));
    w.fWhere->setPlainText(QStringLiteral("PATIENT.VISIT_DATE is null"));
    dialogs->replies = {mbCancel};
    EXPECT_FALSE(w.close());
    EXPECT_EQ(dialogs->messages.size(), 1);
    dialogs->replies = {mbYes};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(dialogs->messages.size(), 2);
    EXPECT_FALSE(h.IsModified());
    IniFileForget(ReportFile());
    EXPECT_TRUE(QString::fromUtf8(design_fixture::ReadBytes(ReportFile())).contains(QStringLiteral("PATIENT.VISIT_DATE is null")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the lookup table changed: Yes writes Lookups.map.
    h.LookupTableName = QStringLiteral("CLIENTS");
    Open();
    dialogs->replies = {mbYes};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs->messages.size(), 3);
    const QString map = ExtractFilePath(ReportFile()) + QStringLiteral("Lookups.map");
    IniFileForget(map);
    TIniFileFake lookups(map);
    EXPECT_EQ(lookups.ReadString(QStringLiteral("Lookups"), QStringLiteral("CLIENTS"), QString()), QStringLiteral("REP.ini"));
    EXPECT_EQ(h.SavedLookupTableName, QStringLiteral("CLIENTS"));
}

// A temporary table (ID, NAME) of the given name as its editor writes it.
QString TempStructure(TDBAccess &access, const QString &name, int nameSize = 30)
{
    TTempTableStructHelper helper(&access);
    TTableStruct &t = *helper.Table();
    t.TableName = name;
    TFieldItem *id = t.Fields->Add();
    id->FieldName = QStringLiteral("ID");
    id->DataType = dtInteger;
    TFieldItem *n = t.Fields->Add();
    n->FieldName = QStringLiteral("NAME");
    n->DataType = dtString;
    n->Size = nameSize;
    return helper.StoreStructure();
}

TEST_F(StatQueryWindow, TemporaryTablesAddedChangedAndRemoved)
{
    TfStatQuery &h = Holder();
    clients = Root(QStringLiteral("CLIENTS"));
    Field(clients, QStringLiteral("NAME"));
    // A script run by hand until a temporary table needs it.
    h.GetStatReport()->InitProc.Script = QStringLiteral("select 1");
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    ASSERT_FALSE(h.GetStatReport()->InitProc.AutoRun);
    QString next = TempStructure(access, QStringLiteral("@TEMP_1"));
    QList<QStringList> existing;
    TfStatQueryWindow::TempTableEditor() = [&](TDBAccess *, QString &structure, const QStringList &names) {
        existing << names;
        if (next.isEmpty())
            return false;
        structure = next;
        return true;
    };
    const auto tempKey = [this](const char *name) {
        IniFileForget(ReportFile());
        TIniFileFake ini(ReportFile());
        return ini.ReadString(QStringLiteral("TEMP_TABLES"), QString::fromLatin1(name), QString());
    };
    const auto nodeOf = [&h](const char *table) {
        for (const TStatTableNode *n : h.Nodes())
            if (n->TableName == QLatin1String(table))
                return n->Node;
        return 0;
    };
    TfStatQueryWindow &w = Open();
    ASSERT_TRUE(w.SelectNode(clients));

    // Added under the current node, joined by a formula; the definition is
    // saved and read again with it.
    w.miAddTempTable->trigger();
    EXPECT_FALSE(tempKey("@TEMP_1").isEmpty());
    const int temp = nodeOf("@TEMP_1");
    ASSERT_NE(temp, 0);
    EXPECT_EQ(h.FindNode(temp)->Parent, h.Roots().first());
    EXPECT_EQ(TableValue(temp, "JOIN_MAN"), QStringLiteral("True"));
    EXPECT_TRUE(h.GetStatReport()->InitProc.AutoRun);
    EXPECT_NE(access.FindTempTableProps(ReportFile(), QStringLiteral("@TEMP_1")), nullptr);
    EXPECT_EQ(w.CurrentNode(), temp);
    EXPECT_TRUE(w.fJoin->isVisibleTo(&w));
    EXPECT_TRUE(w.miEditTempTable->isEnabled());
    EXPECT_FALSE(h.IsModified());

    // Changed and renamed: the file and the connection forget the old name.
    next = TempStructure(access, QStringLiteral("@TEMP_2"), 40);
    w.miEditTempTable->trigger();
    EXPECT_EQ(existing.last(), QStringList{QStringLiteral("@TEMP_1")});
    EXPECT_TRUE(tempKey("@TEMP_1").isEmpty());
    EXPECT_FALSE(tempKey("@TEMP_2").isEmpty());
    EXPECT_EQ(nodeOf("@TEMP_1"), 0);
    const int renamed = nodeOf("@TEMP_2");
    ASSERT_NE(renamed, 0);
    EXPECT_EQ(w.CurrentNode(), renamed);
    EXPECT_EQ(access.FindTempTableProps(ReportFile(), QStringLiteral("@TEMP_1")), nullptr);
    const TTableProps *props = access.FindTempTableProps(ReportFile(), QStringLiteral("@TEMP_2"));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->FindField(QStringLiteral("NAME"))->Size, 40);

    // Cancelled: nothing changes.
    next.clear();
    w.miEditTempTable->trigger();
    EXPECT_FALSE(tempKey("@TEMP_2").isEmpty());

    // Removed only after its question; then gone from the file as well.
    dialogs->answers = {false};
    w.bOutTable->click();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages[0], h.LC1->GetConst(71));
    EXPECT_NE(nodeOf("@TEMP_2"), 0);
    w.bOutTable->click();
    EXPECT_EQ(nodeOf("@TEMP_2"), 0);
    EXPECT_TRUE(tempKey("@TEMP_2").isEmpty());
    EXPECT_EQ(access.FindTempTableProps(ReportFile(), QStringLiteral("@TEMP_2")), nullptr);
    EXPECT_EQ(w.CurrentNode(), nodeOf("CLIENTS"));
    TfStatQueryWindow::TempTableEditor() = nullptr;

    // Read again from the file: the tree as saved, the same place selected.
    const int cards = Child(QStringLiteral("CARDS"), nodeOf("CLIENTS"), QStringLiteral("CLIENTS"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    const QString saved = TableValue(cards, "TITLE");
    SetTable(cards, {{"TITLE", QStringLiteral("Not saved")}});
    w.RebuildTree(cards);
    w.ReloadDefinition();
    ASSERT_NE(nodeOf("CARDS"), 0);
    EXPECT_EQ(w.CurrentNode(), nodeOf("CARDS"));
    EXPECT_EQ(w.TV->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(w.TV->currentItem()->text(0), saved);
}


TEST_F(StatQueryWindow, WithoutAnEditorOfItsOwnATemporaryTableOpensWithoutAuditColumnsOrIndexes)
{
    TfStatQuery &h = Holder();
    clients = Root(QStringLiteral("CLIENTS"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    // A stored structure that carries a kernel audit column.
    QString audited;
    {
        TTempTableStructHelper helper(&access);
        helper.LoadStructureText(TempStructure(access, QStringLiteral("@TEMP_1")));
        TFieldItem *a = helper.Table()->Fields->Add();
        a->FieldName = QStringLiteral("KRN_MODIFY_DATE");
        a->DataType = dtDateTime;
        audited = helper.StoreStructure();
    }
    TfStatQueryWindow::TempTableEditor() = [&](TDBAccess *, QString &structure, const QStringList &) {
        structure = audited;
        return true;
    };
    QStringList columns;
    bool indexTab = true, shown = false;
    TempTableDialogRunner() = [&](TTempTableEditDialog &d) {
        shown = true;
        for (const TStructFieldRow &r : d.Engine->FieldRows)
            columns << r.FIELD_NAME;
        indexTab = d.PC->isTabVisible(TTableStrEditDlg::pgIndIx);
        return false;
    };
    const auto restore = OnScopeExit([] {
        TfStatQueryWindow::TempTableEditor() = nullptr;
        TempTableDialogRunner() = nullptr;
    });
    TfStatQueryWindow &w = Open();
    ASSERT_TRUE(w.SelectNode(clients));
    w.miAddTempTable->trigger();
    TfStatQueryWindow::TempTableEditor() = nullptr;
    w.miEditTempTable->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(columns, (QStringList{QStringLiteral("ID"), QStringLiteral("NAME")}));
    EXPECT_FALSE(indexTab);
}

} // namespace test_statquerywindow_cpp

namespace test_statquerywindow_cpp {

// The insert menu for a small tree: a submenu of fields per node, the
// subquery item and the macros; the chosen text goes in at the caret.
TEST_F(StatQueryWindow, TheInsertMenuOffersFieldsSubqueriesAndMacros)
{
    clients = Root(QStringLiteral("CLIENTS"));
    items = Child(QStringLiteral("ITEMS"), clients, QStringLiteral("CLIENTS"));
    access.ExecSQL("drop table META_MACRO");
    access.ExecSQL("create table META_MACRO(META_MACRO_ID int identity, CODE varchar(30), LIB varchar(50), MACRO text)");
    access.ExecSQL("insert META_MACRO(CODE, LIB, MACRO) values('M1', null, 'x') "
                   "insert META_MACRO(CODE, LIB, MACRO) values('M2', 'Second', 'y')");
    TfStatQuery &h = Holder();
    QMenu menu;
    QStringList inserted;
    int subqueries = 0;
    TStatInsertMenuActions actions;
    actions.Insert = [&](const QString &t) { inserted << t; };
    actions.InsertSubquery = [&] { ++subqueries; };
    FillStatInsertMenu(&menu, h, actions);
    QStringList captions;
    for (QAction *a : menu.actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    ASSERT_EQ(captions.size(), 5);
    EXPECT_EQ(captions.mid(2), (QStringList{QStringLiteral("-"), h.LC1->GetConst(17), h.LC1->GetConst(50)}));
    const auto item = [&](int entry, const QString &caption) -> QAction * {
        for (QAction *a : menu.actions()[entry]->menu()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    ASSERT_TRUE(item(1, QStringLiteral("CODE")));
    item(1, QStringLiteral("CODE"))->trigger();
    menu.actions()[3]->trigger();
    ASSERT_TRUE(item(4, QStringLiteral("M1")) && item(4, QStringLiteral("Second")));
    item(4, QStringLiteral("M1"))->trigger();
    EXPECT_EQ(inserted, (QStringList{TableValue(items, "ALIAS") + QStringLiteral(".CODE "), QStringLiteral("M1()")}));
    EXPECT_EQ(subqueries, 1);

    // Blanks around the text only where the neighbours are not blank.
    struct Case {
        const char *before;
        int caret;
        const char *after;
    } const cases[] = {{"", 0, "M1()"}, {"a=", 2, "a= M1()"}, {"a= b", 3, "a= M1() b"}, {"(x)", 1, "( M1() x)"}};
    QTextEdit edit;
    for (const Case &c : cases) {
        edit.setPlainText(QString::fromLatin1(c.before));
        QTextCursor cur = edit.textCursor();
        cur.setPosition(c.caret);
        edit.setTextCursor(cur);
        StatInsertText(&edit, QStringLiteral(" M1() "));
        EXPECT_EQ(edit.toPlainText(), QString::fromLatin1(c.after)) << c.before;
    }
    edit.setPlainText(QStringLiteral("ab"));
    QTextCursor cur = edit.textCursor();
    cur.setPosition(1);
    edit.setTextCursor(cur);
    StatInsertText(&edit, QStringLiteral("X"));
    EXPECT_EQ(edit.textCursor().position(), 4);
}

// The pickers' items of the insert menu and what each inserts; lookup
// values insert their keys as literals.
TEST_F(StatQueryWindow, TheInsertMenuPickersInsertFiltersSelectionsResourcesAndValues)
{
    clients = Root(QStringLiteral("CLIENTS"));
    items = Child(QStringLiteral("ITEMS"), clients, QStringLiteral("CLIENTS"));
    access.ExecSQL("update METAFIELD set CUSTOM = 'LookupValues=Man,Woman' + char(13) + char(10) + "
                   "'LookupKeys=M,O''Neil' where TABLE_NAME = 'CLIENTS' and FIELD_NAME = 'CODE'");
    access.ExecSQL("update METAFIELD set CUSTOM = 'LookupValues=Low,Odd' + char(13) + char(10) + "
                   "'LookupKeys=1,x' where TABLE_NAME = 'ITEMS' and FIELD_NAME = 'PRICE'");
    access.LoadMetadata();
    TfStatQuery &h = Holder();
    TLC *lc = h.LC1;
    // One active filter while the menu is built.
    GetActiveFiltersSet()->Register(h.TSelect->FieldByName(QStringLiteral("NAME")), QStringLiteral("AF_TI_X"), true,
                                    QString(), QStringLiteral("Name"));
    const auto restore = OnScopeExit([] { GetActiveFiltersSet()->RemoveByName(QStringLiteral("AF_TI_X")); });
    QStringList inserted;
    int setups = 0;
    TStatInsertMenuActions actions;
    actions.Insert = [&](const QString &t) { inserted << t; };
    actions.ChooseActiveFilter = [](QString &Name, QString &Table, QString &Field) {
        Name = QStringLiteral("AF_TI_X");
        Table = QStringLiteral("VISITS");
        Field = QStringLiteral("VISIT_DATE");
        return true;
    };
    actions.ChooseTableField = [](QString &Table, QString &Field) {
        Table = QStringLiteral("CLIENTS");
        Field = QStringLiteral("CODE");
        return true;
    };
    actions.ChooseTable = [](QString &Table) {
        Table = QStringLiteral("ITEMS");
        return true;
    };
    actions.ChooseRecordCode = [](QString &Code) {
        Code = QStringLiteral("MAIN_12");
        return true;
    };
    actions.SetupMacros = [&] { ++setups; };
    QMenu menu;
    FillStatInsertMenu(&menu, h, actions);
    QMap<QString, QAction *> entries;
    for (QAction *a : menu.actions())
        if (!a->isSeparator())
            entries.insert(a->text(), a);
    const auto sub = [&](const QString &entry, const QString &caption) -> QAction * {
        if (!entries.contains(entry) || !entries[entry]->menu())
            return nullptr;
        for (QAction *a : entries[entry]->menu()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    const QString current = GetOrvLocalData()->System->GetConstByName(QStringLiteral("CurSelection"));
    struct Case {
        QAction *action;
        QString text;
    } const cases[] = {
        {entries.value(lc->GetConst(57)), QStringLiteral(":AF_TI_VISITS.VISIT_DATE")},
        {entries.value(lc->GetConst(60)), QStringLiteral(":<CLIENTS.CODE>")},
        {entries.value(current), QLatin1Char(':') + CurrentSelectionParamName(QStringLiteral("ITEMS"))},
        {sub(lc->GetConst(66), lc->GetConst(67)), QStringLiteral("ITEMS")},
        {sub(lc->GetConst(66), lc->GetConst(69)), QStringLiteral("^MAIN_12")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.action) << c.text.toStdString();
        inserted.clear();
        c.action->trigger();
        EXPECT_EQ(inserted, QStringList{c.text});
    }
    // The macro setup is offered to the administrator.
    ASSERT_TRUE(sub(lc->GetConst(50), lc->GetConst(51)));
    sub(lc->GetConst(50), lc->GetConst(51))->trigger();
    EXPECT_EQ(setups, 1);
    // The values: a string field's keys quoted, a number field's numbers
    // as they are and anything else quoted.
    QMenu *values = entries.value(lc->GetConst(70)) ? entries.value(lc->GetConst(70))->menu() : nullptr;
    ASSERT_TRUE(values);
    QStringList captions, keys;
    for (QAction *field : values->actions())
        for (QAction *value : field->menu()->actions()) {
            captions << field->text() + QLatin1Char('/') + value->text();
            inserted.clear();
            value->trigger();
            keys << inserted.value(0);
        }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Clients.CODE/Man"), QStringLiteral("Clients.CODE/Woman"),
                                     QStringLiteral("Items.PRICE/Low"), QStringLiteral("Items.PRICE/Odd")}));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("'M'"), QStringLiteral("'O''Neil'"), QStringLiteral("1"),
                                 QStringLiteral("'x'")}));
    // The active filter's parameter text.
    struct Param {
        const char *name, *text;
    } const params[] = {{"AF_CLIENT", ":AF_CLIENT"}, {"My filter", ":My_filter"}, {"af_ti_any", ":AF_TI_T.F"}};
    for (const Param &p : params)
        EXPECT_EQ(StatActiveFilterParam(QString::fromLatin1(p.name), QStringLiteral("T"), QStringLiteral("F")),
                  QString::fromLatin1(p.text));
    // Without pickers and without active filters those items are left out.
    GetActiveFiltersSet()->RemoveByName(QStringLiteral("AF_TI_X"));
    TStatInsertMenuActions bare;
    bare.Insert = actions.Insert;
    FillStatInsertMenu(&menu, h, bare);
    for (QAction *a : menu.actions())
        for (int n : {57, 60, 66})
            EXPECT_NE(a->text(), lc->GetConst(n));
}

} // namespace test_statquerywindow_cpp

namespace test_statquerywindow_cpp {

// Each condition edit's insert menu puts the text into that edit; only the
// row conditions outside a marker offer a subquery, and nothing goes into
// a marker.
TEST_F(StatQueryWindow, EveryConditionEditHasItsInsertMenu)
{
    clients = Root(QStringLiteral("CLIENTS"));
    items = Child(QStringLiteral("ITEMS"), clients, QStringLiteral("CLIENTS"));
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    ASSERT_TRUE(w.SelectNode(items));
    const auto entries = [](QMenu &menu) {
        QStringList out;
        for (QAction *a : menu.actions())
            out << a->text();
        return out;
    };
    const auto field = [](QMenu &menu, const QString &caption) -> QAction * {
        for (QAction *a : menu.actions()[1]->menu()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    const QString alias = TableValue(items, "ALIAS");
    struct Case {
        TStatConditionEdit *edit;
        bool subquery;
    } const cases[] = {{w.fJoin, false}, {w.fWhere, true}, {w.fHaving, false}, {w.fLink, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        QMenu menu;
        w.FillConditionMenu(&menu, c.edit);
        EXPECT_EQ(entries(menu).contains(h.LC1->GetConst(17)), c.subquery);
        c.edit->setPlainText(QStringLiteral("1 ="));
        c.edit->moveCursor(QTextCursor::End);
        ASSERT_TRUE(field(menu, QStringLiteral("CODE")));
        field(menu, QStringLiteral("CODE"))->trigger();
        EXPECT_EQ(c.edit->toPlainText(), QStringLiteral("1 = ") + alias + QStringLiteral(".CODE"));
    }
    // The caret inside a marker: no subquery item, and nothing inserted.
    w.fWhere->SetConditionText(QStringLiteral("ID in ( [SUB] )"));
    QTextCursor inMarker = w.fWhere->textCursor();
    inMarker.setPosition(int(w.fWhere->toPlainText().indexOf(QLatin1Char('['))) + 2);
    w.fWhere->setTextCursor(inMarker);
    ASSERT_TRUE(w.fWhere->HasCurrentMarker());
    QMenu menu;
    w.FillConditionMenu(&menu, w.fWhere);
    EXPECT_FALSE(entries(menu).contains(h.LC1->GetConst(17)));
    EXPECT_FALSE(w.InsertIntoCondition(w.fWhere, QStringLiteral("X")));
    EXPECT_EQ(w.fWhere->toPlainText(), QStringLiteral("ID in ( [SUB] )"));
}

} // namespace test_statquerywindow_cpp

namespace test_statquerywindow_cpp {

TEST_F(StatQueryWindow, ReferencesOpenTheirDialogAndEditTheirTitle)
{
    ThreeLevels();
    SetTable(items, {{"JOIN_TYPE", QStringLiteral("L")}});
    TfStatQueryWindow &w = Open();
    TfStatQuery &h = Holder();
    ASSERT_TRUE(w.SelectNode(items));
    // A reference to another table (not the table's own).
    bool found = false;
    for (h.TLook->First(); !found && !h.TLook->Eof();)
        if (h.TLook->FieldByName(QStringLiteral("SELF"))->AsBoolean())
            h.TLook->Next();
        else
            found = true;
    ASSERT_TRUE(found);
    EXPECT_TRUE(w.gLink->ReadOnly());
    QList<TfStatQueryWindow::TLinkDialogContext> opened;
    TfStatQueryWindow::LinkDialog() = [&](TfStatQueryWindow &, TfStatQuery &, const TfStatQueryWindow::TLinkDialogContext &c) {
        opened << c;
    };
    TfStatQueryWindow::TitleEditor() = [](QString &Value) {
        Value = QStringLiteral("Owner of the item");
        return true;
    };
    const auto restore = OnScopeExit([] {
        TfStatQueryWindow::LinkDialog() = nullptr;
        TfStatQueryWindow::TitleEditor() = nullptr;
    });
    // Active: edited; the details know the join and the update table.
    ASSERT_TRUE(h.ToggleLookCell(QStringLiteral("ACTIVE")));
    EXPECT_FALSE(w.gLink->ReadOnly());
    w.tbLinkProp->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].LeftJoin);
    EXPECT_TRUE(opened[0].UpdateEnabled);
    h.GetStatReport()->UpdateTable = QStringLiteral("CLIENTS");
    w.tbLinkProp->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_FALSE(opened[1].UpdateEnabled);
    // The title from the multi-language editor, the sort title with it.
    w.EditLinkTitle();
    EXPECT_EQ(h.TLook->FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Owner of the item"));
    EXPECT_EQ(h.TLook->FieldByName(QStringLiteral("IDX_TITLE"))->AsString(), QStringLiteral("Owner of the item"));
}

} // namespace test_statquerywindow_cpp

namespace test_statquerywindow_cpp {

TEST_F(StatQueryWindow, TheInputOrderIsEditedOverTheCurrentFilterRows)
{
    const int node = Root(QStringLiteral("CLIENTS"));
    Field(node, QStringLiteral("NAME"));
    TfStatQuery &h = Holder();
    ASSERT_TRUE(h.ToggleSelectCell(QStringLiteral("FILTER")));
    h.InputOrder.Assign(QStringList{QStringLiteral("old")});
    h.GetStatReport()->RunOptions.ShowGroups = false;
    h.GetStatReport()->RunOptions.ShowColumns = true;
    int rows = -1;
    QStringList given;
    bool accept = false;
    StatQueryInputOrderDialog() = [&](TDataSet *Filters, QStringList &Order, bool &Groups, bool &Columns) {
        rows = Filters->RecordCount();
        given = Order;
        EXPECT_FALSE(Groups);
        EXPECT_TRUE(Columns);
        Order = {QStringLiteral("new")};
        Groups = true;
        Columns = false;
        return accept;
    };
    const auto restore = OnScopeExit([] { StatQueryInputOrderDialog() = nullptr; });
    // Cancel changes nothing; OK takes the order and both switches.
    EXPECT_FALSE(EditStatQueryInputOrder(h, nullptr));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(given, QStringList{QStringLiteral("old")});
    EXPECT_EQ(h.InputOrder.ToStringList(), QStringList{QStringLiteral("old")});
    accept = true;
    EXPECT_TRUE(EditStatQueryInputOrder(h, nullptr));
    EXPECT_EQ(h.InputOrder.ToStringList(), QStringList{QStringLiteral("new")});
    EXPECT_TRUE(h.GetStatReport()->RunOptions.ShowGroups);
    EXPECT_FALSE(h.GetStatReport()->RunOptions.ShowColumns);
}

} // namespace test_statquerywindow_cpp

namespace test_statquerywindow_cpp {

TEST_F(StatQueryWindow, TheViewDialogGetsDefaultsAndItsAnswerIsKept)
{
    const int node = Root(QStringLiteral("CLIENTS"));
    Field(node, QStringLiteral("NAME"));
    TfStatQuery &h = Holder();
    h.GetStatReport()->Title = QStringLiteral("Clients");
    QList<TStatViewDefinition> shown;
    bool accept = false;
    StatQueryViewDialog() = [&](TStatViewDefinition &View) {
        shown << View;
        View.Name = QStringLiteral("  V_CLIENTS ");
        View.Title = QStringLiteral("All clients");
        View.Overrides = {QStringLiteral("NAME=Surname")};
        View.AutoLinks = true;
        return accept;
    };
    const auto restore = OnScopeExit([] { StatQueryViewDialog() = nullptr; });
    EXPECT_FALSE(EditStatQueryView(h));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Name, QStringLiteral("CLIENTS_STAT_VIEW_1"));
    EXPECT_EQ(shown[0].Title, QStringLiteral("Clients") + h.LC1->GetConst(49));
    EXPECT_TRUE(shown[0].SQL.simplified().contains(QStringLiteral("SELECT CLIENTS.NAME FROM CLIENTS")))
        << shown[0].SQL.toStdString();
    EXPECT_TRUE(h.ViewName.isEmpty());
    accept = true;
    EXPECT_TRUE(EditStatQueryView(h));
    EXPECT_EQ(h.ViewName, QStringLiteral("V_CLIENTS"));
    EXPECT_EQ(h.ViewTitle, QStringLiteral("All clients"));
    EXPECT_EQ(h.ViewOverrides.ToStringList(), QStringList{QStringLiteral("NAME=Surname")});
    EXPECT_TRUE(h.AutoLinks);
    // The next time the dialog starts from them; dropping the view keeps no name.
    StatQueryViewDialog() = [&](TStatViewDefinition &View) {
        shown << View;
        View.DropName = true;
        return true;
    };
    EXPECT_TRUE(EditStatQueryView(h));
    EXPECT_EQ(shown.last().Name, QStringLiteral("V_CLIENTS"));
    EXPECT_TRUE(h.ViewName.isEmpty());
}

TEST_F(StatQueryWindow, OpenTableShowsTheDataOfAnOrdinaryTableOrTheStructureOfATemporaryOne)
{
    TfStatQuery &h = Holder();
    clients = Root(QStringLiteral("CLIENTS"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    QStringList opened;
    LookupTableChooser() = [&](TDBLookup *lookup, const QString &, int) {
        opened << lookup->SearchTable();
        return false;
    };
    SetLookupsFolder(forms.Root());
    const auto restore = OnScopeExit([] {
        SetLookupsFolder(QString());
        LookupTableChooser() = nullptr;
        TfStatQueryWindow::TempTableEditor() = nullptr;
    });
    int edits = 0;
    QString next = TempStructure(access, QStringLiteral("@TEMP_1"));
    TfStatQueryWindow::TempTableEditor() = [&](TDBAccess *, QString &structure, const QStringList &) {
        ++edits;
        structure = next;
        return true;
    };
    TfStatQueryWindow &w = Open();
    ASSERT_TRUE(w.SelectNode(clients));
    EXPECT_TRUE(w.miOpenTable->isEnabled());

    // The menu and a double click both open an ordinary table's data.
    w.miOpenTable->trigger();
    Q_EMIT w.TV->itemDoubleClicked(w.TV->currentItem(), 0);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("CLIENTS"), QStringLiteral("CLIENTS")}));

    // A temporary table opens its structure instead.
    w.miAddTempTable->trigger();
    EXPECT_EQ(edits, 1);
    int temp = 0;
    for (const TStatTableNode *n : h.Nodes())
        if (n->TableName == QLatin1String("@TEMP_1"))
            temp = n->Node;
    ASSERT_TRUE(w.SelectNode(temp));
    EXPECT_FALSE(w.miOpenTable->isEnabled());
    Q_EMIT w.TV->itemDoubleClicked(w.TV->currentItem(), 0);
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(opened.size(), 2);

    // A table whose metadata is gone says so and opens nothing.
    access.SetTempTableProps(ReportFile(), QStringLiteral("@TEMP_1"), nullptr);
    dialogs->messages.clear();
    w.OpenCurrentTable();
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(opened.size(), 2);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.first().contains(QStringLiteral("@TEMP_1: metadata does not exits")))
        << dialogs->messages.first().toStdString();
}

} // namespace test_statquerywindow_cpp
