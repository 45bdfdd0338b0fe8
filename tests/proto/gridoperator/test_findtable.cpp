// The table picker: the filter operators, filtering on both columns while
// typing, OK with no row, the field, list, data set and tree fillings.
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/ui/tablepicker.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/support/modal_shown.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace test_findtable_cpp {

// Runs body on the picker once it shows modally (body closes it).
void whenShown(const std::function<void(TFindTableDlg *)> &body) { test_support::WhenModalShown<TFindTableDlg>(body); }

// Counts the rows left in the grid's model, so the number falls as the typed filter narrows the
// data.
int rows(TFindTableDlg *d) { return d->G->model()->rowCount(); }

// Types text key by key (any letters, not only ASCII ones).
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        // The letter travels as the event's text, with no real key code, which is how a line edit
        // can take Cyrillic. sendEvent returns after the widget has handled the event, so callers
        // can check the rows right away.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// Lines of "NAME=title". The tests lean on the details: AB occurs twice in ABTAB, two names
// contain I, and TAB directly follows PATIENT, which the Down key check needs.
const QStringList tables{QStringLiteral("PATIENT=Пациенты"), QStringLiteral("TAB=Таблица вкладок"),
                         QStringLiteral("ABTAB=Справочник вкладок"), QStringLiteral("VISIT=Визиты пациентов"),
                         QStringLiteral("DOCTOR=Врачи")};

TEST(FindTable, TextMatchesOperator)
{
    struct Case {
        int op;
        const char *value, *filter;
        bool pass;
    };
    // Case is ignored for Latin and Cyrillic alike, and an empty filter passes any value here,
    // even an empty one. Ends-with looks at the first match: in TAB it is at 1, and 1 + 2 is the
    // length 3, so it passes; in ABTAB it is at 0, and 0 + 2 is not 5. An operator outside the
    // known ones, such as 7, lets the row through.
    const Case cases[] = {
        {foStartsWith, "PATIENT", "pat", true},   {foStartsWith, "PATIENT", "tie", false},
        {foContains, "PATIENT", "tie", true},     {foContains, "PATIENT", "xyz", false},
        {foEndsWith, "TAB", "ab", true},          {foEndsWith, "ABTAB", "ab", false},
        {foEndsWith, "PATIENT", "ENT", true},     {foEndsWith, "AB", "ABC", false},
        {foStartsWith, "Пациенты", "ПАЦ", true},  {foContains, "Визиты пациентов", "ПАЦИЕНТ", true},
        {foEndsWith, "Врачи", "ЧИ", true},        {foStartsWith, "ёлка", "Ё", true},
        {foStartsWith, "anything", "", true},     {foEndsWith, "", "", true},
        {foContains, "", "a", false},             {7, "PATIENT", "zzz", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.op).arg(QString::fromUtf8(c.value), QString::fromUtf8(c.filter)).toStdString());
        EXPECT_EQ(TextMatchesOperator(c.op, QString::fromUtf8(c.value), QString::fromUtf8(c.filter)), c.pass);
    }
}

// The checks run inside the modal dialog, and the final click on OK ends it. The result is read
// after that from the dialog object, which still stands on the chosen row.
TEST(FindTable, TypingNarrowsRowsOnBothColumnsAndOkReturnsTheRow)
{
    TFindTableDlg dlg;
    whenShown([](TFindTableDlg *d) {
        EXPECT_EQ(rows(d), 5);
        EXPECT_EQ(d->focusWidget(), d->fName);
        EXPECT_EQ(d->fNameOP->currentText(), QStringLiteral("Начинается"));
        // Ends with "ab": TAB stays, ABTAB (an earlier AB) goes.
        d->fNameOP->setCurrentIndex(foEndsWith);
        typeText(d->fName, QStringLiteral("ab"));
        EXPECT_EQ(rows(d), 1);
        EXPECT_EQ(d->TNAME(), QStringLiteral("TAB"));
        // Both columns at once: names containing "i", titles containing "пациент".
        d->fName->clear();
        // The name edit is emptied before the operator changes, so the letters typed for the
        // ends-with check do not mix with the new filter.
        d->fNameOP->setCurrentIndex(foContains);
        typeText(d->fName, QStringLiteral("i"));
        EXPECT_EQ(rows(d), 2); // PATIENT, VISIT
        d->fTitleOP->setCurrentIndex(foStartsWith);
        // The two filters are combined with "and": the name filter leaves PATIENT and VISIT, and
        // of these only the title of VISIT starts with the typed letters.
        typeText(d->fTitle, QStringLiteral("виз"));
        EXPECT_EQ(rows(d), 1);
        EXPECT_EQ(d->TNAME(), QStringLiteral("VISIT"));
        // The filter panels follow the columns' widths and order.
        QHeaderView *h = d->G->horizontalHeader();
        EXPECT_EQ(d->pName->width(), h->sectionSize(0));
        EXPECT_EQ(d->pTitle->x(), d->pName->x() + d->pName->width());
        // Resizing the name column must change the width of its own panel and also shift the title
        // panel, which starts where the name panel ends.
        h->resizeSection(0, 150);
        EXPECT_EQ(d->pName->width(), 150);
        EXPECT_EQ(d->pTitle->x(), d->pName->x() + 150);
        // Dragging the title column to the front reorders Columns() as well, so Items(0) is now
        // TITLE, and the two panels swap places with the columns.
        h->moveSection(1, 0);
        EXPECT_EQ(d->G->Columns()->Items(0)->FieldID(), QStringLiteral("TITLE"));
        EXPECT_LT(d->pTitle->x(), d->pName->x());
        EXPECT_EQ(d->pName->x(), d->pTitle->x() + d->pTitle->width());
        d->bOk->click();
    });
    ASSERT_TRUE(dlg.ExecuteForList(&tables));
    EXPECT_EQ(dlg.TNAME(), QStringLiteral("VISIT"));
    EXPECT_EQ(dlg.TTITLE(), QStringLiteral("Визиты пациентов"));
}

TEST(FindTable, OkWithNoRowAndNoList)
{
    TFindTableDlg dlg;
    // Returns without opening the dialog, so no whenShown body is prepared; one left over would
    // run on the next picker.
    EXPECT_FALSE(dlg.ExecuteForList(nullptr));
    // A filter that hides every row.
    whenShown([](TFindTableDlg *d) {
        typeText(d->fName, QStringLiteral("zz"));
        EXPECT_EQ(rows(d), 0);
        d->bOk->click();
    });
    // OK alone is not enough for true: with no row left there is nothing to return.
    EXPECT_FALSE(dlg.ExecuteForList(&tables));
    EXPECT_EQ(dlg.T->RecordCount(), 0);
    // An empty list: an empty picker, OK gives false.
    const QStringList none;
    whenShown([](TFindTableDlg *d) {
        EXPECT_EQ(rows(d), 0);
        d->bOk->click();
    });
    EXPECT_FALSE(dlg.ExecuteForList(&none));
    // The filters are cleared for the next run; the initial item is located.
    dlg.LocateField = QStringLiteral("NAME");
    // PATIENT is the first row, so one press of Down must land on TAB. The focus stays in the name
    // edit, so typing can go on after moving through the rows.
    dlg.LocateValue = QStringLiteral("PATIENT");
    whenShown([](TFindTableDlg *d) {
        EXPECT_TRUE(d->fName->text().isEmpty());
        EXPECT_EQ(d->TNAME(), QStringLiteral("PATIENT"));
        QTest::keyClick(d->fName, Qt::Key_Down); // routed to the grid
        EXPECT_EQ(d->TNAME(), QStringLiteral("TAB"));
        EXPECT_EQ(d->focusWidget(), d->fName);
        // Sent to the dialog itself, not to a button: Return accepts the current row just as OK
        // does.
        QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_TRUE(dlg.ExecuteForList(&tables));
    EXPECT_EQ(dlg.TNAME(), QStringLiteral("TAB"));
}

// Builds the metadata in memory, with no database behind it: three tables, one of them marked
// StatHidden, and fields for PATIENT only, one of which has no label.
class FindTableMeta : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addTable(QStringLiteral("PATIENT"), QStringLiteral("Label=Пациенты"),
                 {{QStringLiteral("ID"), QString()},
                  {QStringLiteral("SURNAME"), QStringLiteral("Label=Фамилия")},
                  {QStringLiteral("BIRTH"), QStringLiteral("Label=Дата рождения")}});
        addTable(QStringLiteral("AUDIT_LOG"), QStringLiteral("Label=Журнал\nStatHidden=1"), {});
        addTable(QStringLiteral("DOCTOR"), QStringLiteral("Label=Врачи"), {});
    }
    void addTable(const QString &name, const QString &custom, const QList<std::pair<QString, QString>> &fields)
    {
        auto *t = new TTableProps(&access);
        t->TableName = name;
        {
            // The braces end the edit scope right after the text is set, so each Custom text, of
            // the table and of each field, is written within a scope of its own.
            TCustomPropEditScope scope;
            t->Custom->SetText(custom);
        }
        for (const auto &[fname, fcustom] : fields) {
            auto *f = new TFieldProps(t);
            f->TableName = name;
            f->FieldName = fname;
            {
                TCustomPropEditScope scope;
                f->Custom->SetText(fcustom);
            }
            t->Fields->Add(f);
        }
        access.TablePropsList->AddTable(t);
    }
    TDBAccess access;
};

TEST_F(FindTableMeta, DatabaseTablesLeaveStatHiddenOnesOut)
{
    TFindTableDlg dlg;
    whenShown([](TFindTableDlg *d) {
        // Three tables are registered, but AUDIT_LOG carries StatHidden=1, which leaves PATIENT
        // and DOCTOR.
        EXPECT_EQ(rows(d), 2);
        typeText(d->fTitle, QStringLiteral("вра"));
        d->bOk->click();
    });
    QString name;
    ASSERT_TRUE(dlg.ExecuteForDatabase(&access));
    EXPECT_EQ(dlg.TNAME(), QStringLiteral("DOCTOR"));
    EXPECT_EQ(dlg.TTITLE(), QStringLiteral("Врачи"));
}

TEST_F(FindTableMeta, PicksAFieldOfATable)
{
    TFindTableDlg dlg;
    whenShown([](TFindTableDlg *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Поиск поля в таблице PATIENT"));
        EXPECT_EQ(d->G->Columns()->Items(0)->Title()->Caption(), QStringLiteral("Имя поля"));
        // ID has an empty Custom text and no label, yet it still gets a row.
        EXPECT_EQ(rows(d), 3);
        // The typed letters stand in the middle of the title, so the starts-with operator would
        // find nothing.
        d->fTitleOP->setCurrentIndex(foContains);
        typeText(d->fTitle, QStringLiteral("рожд"));
        d->G->setFocus();
        // A double click on a row accepts it, which replaces the OK button here. visualRect gives
        // viewport coordinates, so the click goes to the viewport; row 0 is the one row the filter
        // has left.
        QTest::mouseDClick(d->G->viewport(), Qt::LeftButton, {}, d->G->visualRect(d->G->model()->index(0, 0)).center());
    });
    ASSERT_TRUE(dlg.ExecuteForFields(&access, QStringLiteral("PATIENT")));
    EXPECT_EQ(dlg.TNAME(), QStringLiteral("BIRTH"));
    EXPECT_EQ(dlg.TTITLE(), QStringLiteral("Дата рождения"));
}

TEST(FindTable, DataSetFillingLocatesTheSourceAndShowsComments)
{
    TOrvClientDataSet src;
    src.FieldDefs().Add(QStringLiteral("KEY"), ftInteger);
    src.FieldDefs().Add(QStringLiteral("CODE"), ftString, 20);
    src.FieldDefs().Add(QStringLiteral("CAPTION"), ftString, 40);
    src.FieldDefs().Add(QStringLiteral("NOTE"), ftString, 40);
    src.CreateDataSet();
    src.FieldByName(QStringLiteral("NOTE"))->SetDisplayLabel(QStringLiteral("Примечание"));
    TFindTableDlg dlg;
    // Empty: nothing shown.
    EXPECT_FALSE(dlg.FillFromDataSet(&src, "KEY", "CODE", "CAPTION", "NOTE"));
    src.AppendRecord({10, "A1", "Первый", "для взрослых"});
    src.AppendRecord({20, "B2", "Второй", "для детей"});
    src.AppendRecord({30, "C3", "Третий", "для всех"});
    // The source starts on key 10, so finding it on 20 afterwards shows that the picker moved it.
    src.First();
    whenShown([](TFindTableDlg *d) {
        EXPECT_TRUE(d->pComment->isVisible());
        ASSERT_EQ(d->G->Columns()->Count(), 3);
        EXPECT_EQ(d->G->Columns()->Items(2)->Title()->Caption(), QStringLiteral("Примечание"));
        // The comment panel stands over the comment column.
        EXPECT_GT(d->pComment->x(), d->pTitle->x());
        d->fCommentOP->setCurrentIndex(foEndsWith);
        typeText(d->fComment, QStringLiteral("детей"));
        EXPECT_EQ(rows(d), 1);
        d->bOk->click();
    });
    ASSERT_TRUE(dlg.FillFromDataSet(&src, "KEY", "CODE", "CAPTION", "NOTE"));
    // The chosen row is carried back to the source through the KEY field. The next check makes
    // sure that any disabling of the source's controls during the filling has been undone.
    EXPECT_EQ(src.FieldByName(QStringLiteral("KEY"))->AsInteger(), 20);
    EXPECT_FALSE(src.ControlsDisabled());
}

TEST(FindTable, TreeSelectsTheChosenNode)
{
    QTreeWidget tree;
    for (const QString &line : tables) {
        auto *n = new QTreeWidgetItem(&tree);
        n->setText(0, line.section('=', 0, 0));
        // Takes everything after the first "=", so a title that itself contained the sign would
        // stay whole.
        n->setText(1, line.section('=', 1));
    }
    TFindTableDlg dlg;
    whenShown([](TFindTableDlg *d) {
        typeText(d->fName, QStringLiteral("doc"));
        d->bOk->click();
    });
    // The choice is passed back as the tree's current item, so that is what gets checked.
    dlg.ExecuteForTree(&tree);
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("DOCTOR"));
}

TEST(FindTable, SelectFromListAndTheStructureEditorsPicker)
{
    whenShown([](TFindTableDlg *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Выбор"));
        EXPECT_TRUE(d->G->horizontalHeader()->isHidden());
        // Half of the grid's width less 25.
        EXPECT_NEAR(d->G->Columns()->Items(0)->Width(), (d->G->viewport()->width() - 25) / 2, 2);
        typeText(d->fName, QStringLiteral("vis"));
        d->bOk->click();
    });
    QString name;
    ASSERT_TRUE(TFindTools::SelectFromList(tables, name, QStringLiteral("Выбор"), true, 50));
    EXPECT_EQ(name, QStringLiteral("VISIT"));

    // Must come before TStructTablePicker is used: the kernel's picker then opens the same
    // TFindTableDlg, which is why whenShown can catch it. FreeTablePicker at the end undoes the
    // installation for later tests.
    InstallTablePicker();
    whenShown([](TFindTableDlg *d) {
        typeText(d->fName, QStringLiteral("pat"));
        d->bOk->click();
    });
    TStructTablePicker picker;
    EXPECT_TRUE(picker.ExecuteForList(tables));
    EXPECT_EQ(picker.Name, QStringLiteral("PATIENT"));
    FreeTablePicker();
}

} // namespace test_findtable_cpp
