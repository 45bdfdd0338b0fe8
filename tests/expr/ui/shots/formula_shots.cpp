// Screenshots of the formula editor over a record's data sets: a coloured
// formula (editor.png), the insert menu open on a data set's fields
// (insert_menu.png) and the test pane with a result (test_pane.png); the
// event formulas editor on a data set's tab with a field and its formula
// selected (event_formulas.png).
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/ui/eventformulas.h"
#include "orv_lib/expr/ui/exprstartupui.h"
#include "orv_lib/expr/ui/formulaeditor.h"
#include "orv_lib/platform/data/dbclient.h"

#include "tests/proto/shots/shotsupport.h"

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <memory>

// Builds the data, drives two windows as a user would and saves a picture at each stop. The exit
// code tells where it got stuck: 1 for the formula editor, 2 for the insert menu, 3 for its
// submenu and 4 for the event formulas editor. The data sets are locals that the windows and
// executors point to, so they are declared first and each window is reset before the end.
int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    InitExprWindows();
    TClientDataSet card, visit;
    card.FieldDefs().Add(QStringLiteral("PATIENTS_ID"), ftInteger);
    card.FieldDefs().Add(QStringLiteral("NOM"), ftString, 30);
    card.FieldDefs().Add(QStringLiteral("AGE"), ftInteger);
    card.FieldDefs().Add(QStringLiteral("UPDATE_ID"), ftInteger);
    card.CreateDataSet();
    card.FieldByName(QStringLiteral("NOM"))->SetDisplayLabel(QStringLiteral("Фамилия"));
    card.FieldByName(QStringLiteral("AGE"))->SetDisplayLabel(QStringLiteral("Возраст"));
    card.AppendRecord({7, QStringLiteral("Иванов"), 42, 0});
    visit.FieldDefs().Add(QStringLiteral("VISIT_DATE"), ftDateTime);
    visit.CreateDataSet();
    TOrvClientDataSet filters;
    filters.FieldDefs().Add(QStringLiteral("DEP"), ftInteger);
    filters.CreateDataSet();
    filters.AppendRecord({3});
    // Makes the filter known as AF_DEP, the name the formula below uses. The set is global and is
    // given a field of a local data set, so the registration is taken back before main returns.
    GetActiveFiltersSet()->Register(filters.FieldByName(QStringLiteral("DEP")), QStringLiteral("AF_DEP"), true,
                                    QString(), QStringLiteral("Отделение"));

    std::unique_ptr<TfEvalExprEditFormula> f(CreateForm<TfEvalExprEditFormula>());
    f->Executor->Datasets().Add(&card, QStringLiteral("Cache"), false, QStringLiteral("Карта пациента"));
    f->Executor->Datasets().Add(&visit, QStringLiteral("Visit"));
    f->EditorCaption = QStringLiteral("Формула кнопки");
    f->setWindowTitle(f->EditorCaption);
    // The text mixes a comment, strings, numbers, field names, a parameter and a filter, so the
    // colouring has one of each to show.
    f->Memo->setPlainText(QStringLiteral(
        "/* возраст и фамилия */\n"
        "IF({Cache.AGE} >= 18,\n"
        "   'Взрослый: ' + UPPER({Cache.NOM}),\n"
        "   LC('CHILD', 'Ребёнок'))\n"
        "+ ASSTRING(RTPARAMExtFld('MAX_AGE', _num))\n"
        "+ SUBSTR({=:AF_DEP}, 1, 3)\n"
        "+ ASSTRING({Cache.AGE} * 2 + LEN({Cache.NOM}))"));
    // Comes after the data sets, the caption and the text are in place and before the window is
    // shown.
    f->Prepare();
    f->resize(700, 420);
    f->move(40, 40);
    f->show();
    if (!QTest::qWaitForWindowExposed(f.get()))
        return 1;
    // Lets pending paint events run, so that the picture shows the finished window.
    QApplication::processEvents();
    shotsupport::GrabFrame(f.get(), program.File(QStringLiteral("editor.png")));
    program.Out << "editor: " << f->cbFunctions->count() << " call templates, "
                << f->pmInsert->actions().size() << " insert items\n";

    // The insert menu dropped down, a data set's submenu open.
    QTest::mouseClick(f->tbInsert, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return f->pmInsert->isVisible(); }))
        return 2;
    // The first entry of the insert menu belongs to a data set and has a submenu with its fields.
    QMenu *sub = f->pmInsert->actions().first()->menu();
    f->pmInsert->setActiveAction(f->pmInsert->actions().first());
    // The submenu is opened by hand at the top right corner of its entry, where a real one would
    // appear. popup() takes screen coordinates, hence the mapping.
    sub->popup(f->pmInsert->mapToGlobal(f->pmInsert->actionGeometry(f->pmInsert->actions().first()).topRight()));
    if (!QTest::qWaitFor([&] { return sub->isVisible(); }))
        return 3;
    QApplication::processEvents();
    // Menus are windows of their own and reach beyond the form, so the picture is cut from the
    // screen: the rectangle around all three, with 10 pixels to spare.
    const QRect area = f->frameGeometry().united(sub->geometry()).united(f->pmInsert->geometry()).adjusted(-10, -10, 10, 10);
    shotsupport::GrabArea(area, program.File(QStringLiteral("insert_menu.png")));
    // Both menus are closed before the test pane is used, so they neither cover it nor take the
    // click.
    sub->hide();
    f->pmInsert->hide();

    // The test pane on a selected part.
    QTextCursor c = f->Memo->textCursor();
    // For the card's only row this part is worth 42 * 2 + 6 = 90.
    const QString part = QStringLiteral("{Cache.AGE} * 2 + LEN({Cache.NOM})");
    const int from = int(f->Memo->toPlainText().indexOf(part));
    c.setPosition(from);
    // The first setPosition moves the anchor too and KeepAnchor then stretches the selection from
    // there. The cursor is a copy, so it takes effect only once it is set back.
    c.setPosition(from + int(part.size()), QTextCursor::KeepAnchor);
    f->Memo->setTextCursor(c);
    QTest::mouseClick(f->bTest, Qt::LeftButton);
    QApplication::processEvents();
    shotsupport::GrabFrame(f.get(), program.File(QStringLiteral("test_pane.png")));
    program.Out << "test pane: " << f->mTstRes->toPlainText() << "\n";
    f.reset();

    // The event formulas editor: the card's tab, a field with a formula.
    TExprExecutor executor;
    executor.Datasets().Add(&card, QStringLiteral("Cache"), false, QStringLiteral("Карта пациента"));
    executor.Datasets().Add(&visit, QStringLiteral("Visit"), false, QStringLiteral("Посещение"));
    TExprsOfContent content;
    content.SetExecutor(&executor);
    // The four formulas cover the three levels: no data set and no field, a data set only, and two
    // kinds on one field.
    content.AddFormula(QStringLiteral("EDITORSTATE() <> 1"), 2, QString(), QString());
    content.AddFormula(QStringLiteral("IF({Cache.AGE} < 0, MSGERROR('Возраст?'), 0)"), 7, QString(),
                       QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("UPPER({Cache.NOM})"), 5, QStringLiteral("NOM"), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("/* взрослые */\n{Cache.AGE} >= 18"), 4, QStringLiteral("NOM"),
                       QStringLiteral("Cache"));
    std::unique_ptr<TfEvalExprEventFormulasEditor> e(CreateForm<TfEvalExprEventFormulasEditor>());
    e->SetContent(content);
    e->resize(720, 460);
    e->move(40, 40);
    e->show();
    if (!QTest::qWaitForWindowExposed(e.get()))
        return 4;
    // Tab 0 is the editor itself, so 1 is the card. Field row 1 is NOM and event row 1 is kind 5,
    // which brings up UPPER({Cache.NOM}).
    e->TabControl->setCurrentIndex(1);
    e->FieldsListBox->setCurrentRow(1);
    // Selecting a row in code is not a click, so the click handlers are called directly.
    e->FieldsListBoxClick();
    e->EventListBox->setCurrentRow(1);
    e->EventListBoxClick();
    QApplication::processEvents();
    shotsupport::GrabFrame(e.get(), program.File(QStringLiteral("event_formulas.png")));
    program.Out << "event formulas: field " << e->SelectedField() << ", memo " << e->Memo->toPlainText() << "\n";
    e.reset();
    FinalizeExprWindows();
    // Has to happen while filters is still alive, since the set refers to its field.
    GetActiveFiltersSet()->RemoveDataSet(&filters);
    return 0;
}
