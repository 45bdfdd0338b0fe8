// The input-order dialog over a filters table and the run question.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/stat/ui/dialogs/statinput.h"
#include "orv_lib/stat/ui/dialogs/statrun.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace test_statinput_cpp {

// Three groups: rows directly in "Patient"; "Visits" with the sub-groups
// "Dates" (sub-sub-groups "From" and "Kind") and "Places"; "Other" with a
// hidden row.
class InputOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The steps build on each other: the column definitions must be in place before
        // CreateDataSet makes the table, and the table must exist before the index and the rows
        // are added.
        for (const TStatFilterColumn &c : StatFilterColumns())
            filters.FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
        filters.CreateDataSet();
        filters.AddIndex(QStringLiteral("idxGROUP"), QStringLiteral("GROUP_ID;SUB_ID;SGROUP_ID;ORDER"), 0);
        // With this index active, First and Next walk the rows by group, sub-group, sub-sub-group
        // and then ORDER. The helpers below and the definition loop get their row order from that
        // walk, not from the order of entry.
        filters.SetIndexName(QStringLiteral("idxGROUP"));
        row(1, 1, 0, 0, "Name", "Patient");
        row(2, 1, 0, 0, "Born", "Patient");
        row(3, 2, 1, 1, "Start", "Visits", "Dates", "From");
        row(4, 2, 1, 1, "End", "Visits", "Dates", "From");
        row(5, 2, 1, 2, "Type", "Visits", "Dates", "Kind");
        row(6, 2, 2, 1, "Bed", "Visits", "Places", "Ward");
        row(7, 3, 0, 0, "Note", "Other");
        row(8, 3, 0, 0, "Secret", "Other", "", "", true);
        // The definition order of the rows not hidden.
        int position = 0;
        // The position here counts rows, 1 to 7, with Secret skipped. The dialog's own lines count
        // tree nodes instead, so Note is 7 in the definition but 14 in what the tree gives back.
        for (filters.First(); !filters.Eof(); filters.Next())
            if (!field("HIDDEN")->AsBoolean())
                definition << InputOrderLine(field("FILTER_ID")->AsInteger(), field("GROUP_ID")->AsInteger(),
                                             field("SUB_ID")->AsInteger(), field("SGROUP_ID")->AsInteger(),
                                             field("TITLE")->AsString(), ++position, field("GROUP_TITLE")->AsString());
        // The recorder takes the place of the application's dialog service, so a message raised by
        // the code under test is stored for counting and does not wait for a user.
        messages = std::make_shared<test_support::RecordingDialog>();
        messages->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(messages);
    }
    // The service is global to the process, so it is taken back here. Otherwise the next test in
    // the same run would start with this fixture's recorder.
    void TearDown() override { TOrvAppComponentFactory::Instance().SetDialog(nullptr); }

    TField *field(const char *name) { return filters.FieldByName(QString::fromLatin1(name)); }
    void row(int id, int group, int sub, int subSub, const char *title, const char *groupTitle,
             const char *subTitle = "", const char *subSubTitle = "", bool hidden = false)
    {
        // Append opens a new record, the setters fill it and Post stores it, so the field calls
        // must stay between the two.
        filters.Append();
        field("FILTER_ID")->SetAsInteger(id);
        field("GROUP_ID")->SetAsInteger(group);
        field("SUB_ID")->SetAsInteger(sub);
        field("SGROUP_ID")->SetAsInteger(subSub);
        // ORDER takes the id, which keeps rows of the same group in the order of their ids: Name
        // (1) before Born (2).
        field("ORDER")->SetAsInteger(id);
        field("TITLE")->SetAsString(QString::fromLatin1(title));
        field("GROUP_TITLE")->SetAsString(QString::fromLatin1(groupTitle));
        field("SUB_TITLE")->SetAsString(QString::fromLatin1(subTitle));
        field("SGROUP_TITLE")->SetAsString(QString::fromLatin1(subSubTitle));
        field("HIDDEN")->SetAsBoolean(hidden);
        filters.Post();
    }
    // The table's rows as id:group:title in its order.
    QString table()
    {
        // Hidden rows are included, so Secret shows up as "8:3:Secret" and a change to it would be
        // noticed. The walk moves the table's cursor to the end; a caller that needs a certain row
        // afterwards has to locate it.
        QStringList out;
        for (filters.First(); !filters.Eof(); filters.Next())
            out << QStringLiteral("%1:%2:%3").arg(field("FILTER_ID")->AsString(), field("GROUP_ID")->AsString(),
                                                  field("TITLE")->AsString());
        return out.join(QLatin1Char(' '));
    }
    // The visible rows as id:title in the table's order.
    QString shown()
    {
        // The group number is left out, so a comparison covers the sequence and the captions but
        // not which group a row is in.
        QStringList out;
        for (filters.First(); !filters.Eof(); filters.Next())
            if (!field("HIDDEN")->AsBoolean())
                out << QStringLiteral("%1:%2").arg(field("FILTER_ID")->AsString(), field("TITLE")->AsString());
        return out.join(QLatin1Char(' '));
    }
    // The tree as captions with their children in brackets.
    static QString dump(const QTreeWidgetItem *n)
    {
        // Works recursively, depth first. A node without children is written as its bare caption,
        // so a group that has lost its last row looks like a row: once Bed has left, Places prints
        // as "Places[Ward]".
        QString s = n->text(0);
        if (n->childCount() == 0)
            return s;
        QStringList children;
        for (int i = 0; i < n->childCount(); ++i)
            children << dump(n->child(i));
        return s + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    QString tree() const
    {
        QStringList out;
        for (int i = 0; i < d.TV->topLevelItemCount(); ++i)
            out << dump(d.TV->topLevelItem(i));
        return out.join(QLatin1Char(' '));
    }
    // Gives the first match in tree order, which is enough because the captions in the fixture are
    // all different. A new fixture row or group should keep them so, or a test may pick up the
    // wrong node.
    QTreeWidgetItem *node(const char *caption) const
    {
        for (QTreeWidgetItemIterator it(d.TV); *it; ++it)
            if ((*it)->text(0) == QLatin1String(caption))
                return *it;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the dialog bound to this table goes before the
    // table does. Keep the table declared above the dialog.
    TClientDataSet filters;
    QStringList definition;
    TfStatInput d;
    std::shared_ptr<test_support::RecordingDialog> messages;
    // The tree as first built, and the starting point of the drop cases. Secret is missing from
    // Other because hidden rows get no node.
    const QString opened = QStringLiteral(
        "Patient[Name,Born] Visits[Dates[From[Start,End],Kind[Type]],Places[Ward[Bed]]] Other[Note]");
};

TEST_F(InputOrder, TheTreeIsBuiltFromTheVisibleRowsAndReadBackIntoLines)
{
    // The dialog has no table until Bind is called, so each test using it binds first.
    d.Bind(&filters, definition, false, false);
    EXPECT_EQ(tree(), opened);
    EXPECT_EQ(d.TV->currentItem(), d.TV->topLevelItem(0));
    // A row's node carries its FILTER_ID; a grouping node carries -1, which is how the two kinds
    // are told apart.
    EXPECT_EQ(TfStatInput::NodeId(node("Start")), 3);
    EXPECT_EQ(TfStatInput::NodeId(node("Dates")), -1);
    // Captions as defined are written empty; the position counts every node.
    EXPECT_EQ(d.OpeningOrder(), (QStringList{
                                    "1=1,0,0,\"\",1,\"\"",
                                    "2=1,0,0,\"\",2,\"\"",
                                    "3=2,1,1,\"\",6,\"\"",
                                    "4=2,1,1,\"\",7,\"\"",
                                    "5=2,1,2,\"\",9,\"\"",
                                    "6=2,2,1,\"\",12,\"\"",
                                    "7=3,0,0,\"\",14,\"\"",
                                }));
    // The default order can be offered because a definition was passed. The second dialog below
    // gets an empty one and has the button disabled.
    EXPECT_TRUE(d.bDefault->isEnabled());
    // Applying the lines read gives the table its order unchanged.
    const QString before = table();
    // A round trip: the lines carry empty captions, and the comparison with the earlier text shows
    // that an empty caption leaves the title in the table as it was instead of clearing it.
    ApplyInputOrder(&filters, d.OpeningOrder(), nullptr);
    EXPECT_EQ(table(), before);

    TfStatInput empty;
    empty.Bind(&filters, {}, true, false);
    EXPECT_FALSE(empty.bDefault->isEnabled());
    // The groups switch and the columns switch.
    EXPECT_TRUE(empty.cbColumns->isChecked());
    EXPECT_TRUE(empty.cbColumns->isEnabled());
    // The first click turns the columns switch off and the second brings it back, so its
    // availability follows the groups switch.
    empty.cbGroups->click();
    EXPECT_FALSE(empty.cbColumns->isEnabled());
    empty.cbGroups->click();
    EXPECT_TRUE(empty.cbColumns->isEnabled());
}

TEST_F(InputOrder, DropsFollowTheGroupingRules)
{
    const struct {
        const char *Dragged, *Target;
        const char *Tree; // empty: refused
    } cases[] = {
        {"Born", "Name", "Patient[Born,Name] Visits[Dates[From[Start,End],Kind[Type]],Places[Ward[Bed]]] Other[Note]"},
        {"Name", "Note", "Patient[Born] Visits[Dates[From[Start,End],Kind[Type]],Places[Ward[Bed]]] Other[Note,Name]"},
        {"Name", "Other", "Patient[Born] Visits[Dates[From[Start,End],Kind[Type]],Places[Ward[Bed]]] Other[Note,Name]"},
        {"Other", "Patient", "Other[Note] Patient[Name,Born] Visits[Dates[From[Start,End],Kind[Type]],Places[Ward[Bed]]]"},
        // A sub-sub-group on a plain group becomes a group before it.
        {"Kind", "Patient", "Kind[Type] Patient[Name,Born] Visits[Dates[From[Start,End]],Places[Ward[Bed]]] Other[Note]"},
        // A row of a sub-sub-group on a row directly in a group joins it.
        {"Start", "Note", "Patient[Name,Born] Visits[Dates[From[End],Kind[Type]],Places[Ward[Bed]]] Other[Note,Start]"},
        {"Start", "Kind", "Patient[Name,Born] Visits[Dates[From[End],Kind[Type,Start]],Places[Ward[Bed]]] Other[Note]"},
        {"Start", "Type", "Patient[Name,Born] Visits[Dates[From[End],Kind[Type,Start]],Places[Ward[Bed]]] Other[Note]"},
        {"Bed", "From", "Patient[Name,Born] Visits[Dates[From[Start,End,Bed],Kind[Type]],Places[Ward]] Other[Note]"},
        {"Places", "Dates", "Patient[Name,Born] Visits[Places[Ward[Bed]],Dates[From[Start,End],Kind[Type]]] Other[Note]"},
        {"Name", "Dates", ""},
        {"Patient", "Name", ""},
        {"Start", "Patient", ""},
        {"Places", "Visits", ""},
        {"Dates", "Patient", ""},
        {"Name", "Name", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Dragged) + " on " + c.Target);
        // Binding again in each pass restores the opening tree, so no case depends on the result
        // of the one before.
        d.Bind(&filters, definition, false, false);
        // The nodes are looked up after Bind, since it fills the tree anew and pointers from the
        // previous pass no longer apply.
        QTreeWidgetItem *s = node(c.Dragged), *t = node(c.Target);
        ASSERT_TRUE(s && t);
        const bool accepted = *c.Tree != 0;
        EXPECT_EQ(d.CanDrop(s, t), accepted);
        // Called for refused pairs too: DropNode has to leave the tree alone by itself, without
        // relying on the caller having asked CanDrop.
        d.DropNode(s, t);
        EXPECT_EQ(tree(), accepted ? QString::fromLatin1(c.Tree) : opened);
        if (accepted) {
            // The moved node stays current, so the user can go on with it, for instance with the
            // up and down buttons.
            EXPECT_EQ(d.TV->currentItem()->text(0), QString::fromLatin1(c.Dragged));
        }
    }
}

TEST_F(InputOrder, UpAndDownMoveANodeWithItsSubTree)
{
    d.Bind(&filters, definition, false, false);
    // Born is the last of the two rows in Patient, so only up is possible. After the click it is
    // the first, and the buttons must swap their state without a new selection.
    d.TV->setCurrentItem(node("Born"));
    EXPECT_TRUE(d.bUp->isEnabled());
    EXPECT_FALSE(d.bDown->isEnabled());
    d.bUp->click();
    EXPECT_FALSE(d.bUp->isEnabled());
    EXPECT_TRUE(d.bDown->isEnabled());
    d.TV->setCurrentItem(node("Visits"));
    // Moves happen among siblings: Visits passes Patient with everything below it, and Kind then
    // passes From inside Dates.
    d.bUp->click();
    d.TV->setCurrentItem(node("Kind"));
    d.bUp->click();
    // The last node down and the first up do nothing.
    d.TV->setCurrentItem(node("Other"));
    d.bDown->click();
    EXPECT_EQ(tree(), QStringLiteral(
                          "Visits[Dates[Kind[Type],From[Start,End]],Places[Ward[Bed]]] Patient[Born,Name] Other[Note]"));
    // Read back: groups numbered in tree order, the rows keeping their
    // definition captions as empty fields, a group caption that is not
    // the definition's written out.
    EXPECT_EQ(d.ReadTree(), (QStringList{
                                "5=1,1,1,\"\",3,\"\"",
                                "3=1,1,2,\"\",5,\"\"",
                                "4=1,1,2,\"\",6,\"\"",
                                "6=1,2,1,\"\",9,\"\"",
                                "2=2,0,0,\"\",11,\"\"",
                                "1=2,0,0,\"\",12,\"\"",
                                "7=3,0,0,\"\",14,\"\"",
                            }));
    // Patient is second after the moves above, so one step up makes it first again. Its number
    // follows the place, not the definition, and Born, now its first row, is read as group 1 at
    // position 1; the group node itself is position 0.
    d.TV->setCurrentItem(node("Patient"));
    d.bUp->click();
    EXPECT_EQ(d.ReadTree().first(), QStringLiteral("2=1,0,0,\"\",1,\"\""));
}

TEST_F(InputOrder, CaptionsEditedInPlaceAndAnEmptiedOneComesBack)
{
    d.Bind(&filters, definition, false, false);
    node("Note")->setText(0, QStringLiteral("Remark, \"free\""));
    node("Patient")->setText(0, QStringLiteral("Person"));
    QTreeWidgetItem *born = node("Born");
    // A caption of blanks is rejected as soon as it is set: the check on the next line comes
    // without any further call to the dialog.
    born->setText(0, QStringLiteral("  "));
    EXPECT_EQ(born->text(0), QStringLiteral("Born"));
    // Changed captions are written, quotes doubled, and applied.
    const QStringList lines = d.ReadTree();
    EXPECT_EQ(lines[0], QStringLiteral("1=1,0,0,\"\",1,\"Person\""));
    EXPECT_EQ(lines[1], QStringLiteral("2=1,0,0,\"\",2,\"Person\""));
    EXPECT_EQ(lines[6], QStringLiteral("7=3,0,0,\"Remark, \"\"free\"\"\",14,\"\""));
    ApplyInputOrder(&filters, lines, nullptr);
    // Locate must succeed before the fields are read, because they show whichever record the
    // cursor is on. Hence ASSERT and not EXPECT.
    ASSERT_TRUE(filters.Locate(QStringLiteral("FILTER_ID"), 7, {}));
    EXPECT_EQ(field("TITLE")->AsString(), QStringLiteral("Remark, \"free\""));
    ASSERT_TRUE(filters.Locate(QStringLiteral("FILTER_ID"), 2, {}));
    EXPECT_EQ(field("GROUP_TITLE")->AsString(), QStringLiteral("Person"));
}

TEST_F(InputOrder, ARowDirectlyInAGroupAfterASubGroupStaysOutOfIt)
{
    d.Bind(&filters, definition, false, false);
    // Note placed in Visits after its sub-groups.
    QTreeWidgetItem *note = node("Note");
    // Both nodes are fetched while still in the tree, as node() cannot find a detached one. After
    // removeChild the item belongs to the caller until addChild hands it to its new parent.
    QTreeWidgetItem *visits = node("Visits");
    note->parent()->removeChild(note);
    visits->addChild(note);
    const QStringList lines = d.ReadTree();
    // Only the id and the three group numbers are compared. Note follows Bed, whose numbers are
    // 2,2,1, and must not inherit them: it gets 2,0,0. It is also the last line, so Other, now
    // empty, yields none.
    EXPECT_EQ(lines.last().section(QLatin1Char(','), 0, 2), QStringLiteral("7=2,0,0"));
}

TEST_F(InputOrder, DefaultThenCancelLeavesTheOpeningOrder)
{
    // A saved order: Bed first in Patient under a caption of its own.
    ApplyInputOrder(&filters, {InputOrderLine(6, 1, 0, 0, QStringLiteral("Bed no."), 1, QString())}, nullptr);
    // The saved order names filter 6 alone. The rows it does not name keep their titles and come
    // after it.
    const QString opening = shown();
    EXPECT_EQ(opening, QStringLiteral("6:Bed no. 3:Start 4:End 5:Type 1:Name 2:Born 7:Note"));
    // Cancel goes first on purpose of order: it must put the saved order back, and the second pass
    // needs that order to find "Bed no." at the top again. Confirming leaves the default order in
    // the table, so it has to come last.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        TfStatInput f;
        f.Bind(&filters, definition, false, true);
        EXPECT_EQ(f.TV->topLevelItem(0)->child(0)->text(0), QStringLiteral("Bed no."));
        f.show();
        f.bDefault->click();
        // The default order reaches the table at the click, before the dialog is answered, and Bed
        // is back in group 2 under its own title. Cancelling therefore has something to undo.
        EXPECT_EQ(table(), QStringLiteral("1:1:Name 2:1:Born 3:2:Start 4:2:End 5:2:Type 6:2:Bed 7:3:Note 8:3:Secret"));
        (confirm ? f.Button2 : f.Button1)->click();
        EXPECT_EQ(shown(), confirm ? QStringLiteral("1:Name 2:Born 3:Start 4:End 5:Type 6:Bed 7:Note") : opening);
        if (confirm) {
            // The lines of the default order, every caption as defined.
            EXPECT_EQ(f.NewOrder().size(), 7);
            // Bed is the sixth row and the thirteenth node; positions start at 0, so it reads 12,
            // as in the opening tree.
            EXPECT_EQ(f.NewOrder()[5], QStringLiteral("6=2,2,1,\"\",12,\"\""));
        }
    }
}

// ---- the run question

TEST_F(InputOrder, TheRowLimitTakesWholeNumbersOnly)
{
    // Without the top switch the text is not used and the count becomes -1. With it, 0 is a valid
    // count, while 99999999999 is refused because it exceeds a 32-bit int.
    const struct {
        bool Top;
        const char *Text;
        bool Taken;
        int Count;
    } cases[] = {
        {true, "250", true, 250},        {true, "0", true, 0},   {false, "250", true, -1},
        {true, "", false, 0},            {true, "12.5", false, 0}, {true, "99999999999", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // The recorder lives as long as the test, so it is emptied to count the messages of this
        // case alone.
        messages->messages.clear();
        TfStatRun f;
        f.SetOptions(InitRunOptions());
        f.fTop->setChecked(c.Top);
        // setText bypasses a line edit's validator, so "12.5" really reaches TakeOptions, which
        // has to check the text itself.
        f.fNTop->setText(QString::fromLatin1(c.Text));
        // The 7 occurs in none of the cases, so finding it afterwards proves that a refused input
        // left the options untouched.
        TStatRunOptions o{true, 7, true};
        EXPECT_EQ(f.TakeOptions(o), c.Taken);
        EXPECT_EQ(o.RowCount, c.Taken ? c.Count : 7);
        EXPECT_EQ(o.TopRows, c.Taken ? c.Top : true);
        EXPECT_EQ(messages->messages.size(), c.Taken ? 0 : 1);
    }
    // Typing: the point never gets in.
    TfStatRun f;
    f.SetOptions(InitRunOptions());
    f.fNTop->clear();
    // Keys sent one by one pass through the edit's input check, unlike setText above: the point is
    // dropped and the digits around it stay, giving 1000.
    QTest::keyClicks(f.fNTop, QStringLiteral("1.000"));
    EXPECT_EQ(f.fNTop->text(), QStringLiteral("1000"));
}

TEST_F(InputOrder, TheRunQuestionShowsTheWarningAndAnswers)
{
    for (bool run : {true, false}) {
        SCOPED_TRACE(run);
        bool warning = false;
        QString shown;
        int countLeft = 0, captionEnd = 0;
        // ShowRunOptions does not return until the question is answered, so the work is queued
        // beforehand and runs inside the dialog's event loop. The values are copied into locals
        // while the dialog is open and checked after it has closed.
        QTimer::singleShot(0, [&] {
            auto *f = qobject_cast<TfStatRun *>(QApplication::activeModalWidget());
            ASSERT_TRUE(f);
            warning = f->pFilterWarn->isVisible();
            shown = f->fNTop->text();
            countLeft = f->fNTop->x();
            captionEnd = f->fTop->x() + f->fTop->fontMetrics().horizontalAdvance(f->fTop->text());
            EXPECT_GE(f->width(), f->lblFilterWarn->geometry().right() + 8);
            // Entered in both passes: Run must take the 40 over, and Cancel must drop it and leave
            // the -1 in place.
            f->fNTop->setText(QStringLiteral("40"));
            (run ? f->bOk : f->bCancel)->click();
        });
        TStatRunOptions o{true, -1, true};
        EXPECT_EQ(ShowRunOptions(o), run);
        EXPECT_TRUE(warning);
        // A negative count shows 0; the box stands right of the caption.
        EXPECT_EQ(shown, QStringLiteral("0"));
        EXPECT_GT(countLeft, captionEnd + 8);
        EXPECT_EQ(o.RowCount, run ? 40 : -1);
    }
}

} // namespace test_statinput_cpp
