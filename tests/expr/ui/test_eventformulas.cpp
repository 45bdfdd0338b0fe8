// The event formulas editor: tabs of the data sets that run formulas, the
// events of each level and the bold marks of what has formulas, the field
// list's rules and view options, editing through the formula editor (an
// empty text clears without a question), the questions on clearing and on
// cancelling, find, the stale "Cache" formulas dropped on OK and the record
// editor's menu item storing the formulas only after OK.
#include "orv_lib/expr/ui/eventformulas.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/expr/ui/exprstartupui.h"
#include "orv_lib/expr/ui/formulaeditor.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_eventformulas_cpp {

QStringList lines(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList tabs(const QTabBar *bar)
{
    QStringList out;
    for (int i = 0; i < bar->count(); ++i)
        out << bar->tabText(i);
    return out;
}

// Runs Work on the visible window of class T once the caller's modal loop
// shows it (the newest one when several are visible).
template <class T>
void onWindow(std::function<void(T *)> work, int triesLeft = 500)
{
    // The timer is started before the caller enters its modal loop, and that loop then runs it.
    // The first attempt comes at once and the later ones 10 ms apart, so 500 retries give the
    // window about five seconds to appear.
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [work, triesLeft] {
        T *w = nullptr;
        // Being visible is not enough: the window must also be the active modal one, so a window
        // waiting behind another is not touched.
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<T *>(t); c && c->isVisible() && QApplication::activeModalWidget() == c)
                w = c;
        if (!w && triesLeft > 0)
            return onWindow<T>(work, triesLeft - 1);
        ASSERT_NE(w, nullptr);
        work(w);
    });
}

// The formula editor answers with Text and OK.
void answerFormula(const QString &text)
{
    // Must be called before the action that opens the formula editor, because that action does not
    // return until the editor is closed.
    onWindow<TfEvalExprEditFormula>([text](TfEvalExprEditFormula *f) {
        f->Memo->setPlainText(text);
        QTest::mouseClick(f->bOk, Qt::LeftButton);
    });
}

// A parameter loader that notes the saved formula texts.
class TSavingLoader : public TPrmDataLoader
{
public:
    // What gets noted is the parameter code of each save, not the text. The list belongs to the
    // test and has to outlive the loader.
    explicit TSavingLoader(QStringList *saved) : saved_(saved) {}
    int GetLevelId(const QString &) override { return 0; }
    int SaveValue(const QString &code, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        *saved_ << code;
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}

private:
    QStringList *saved_;
};

// A minimal record editor. It loads no formulas, so each test starts with none, and it offers one
// data set as "Cache" without a title, so its tab shows that name. Card is borrowed and must be
// set before the formulas are edited.
class TCardEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TCardEditor, TDBEditForm)
public:
    explicit TCardEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    void LoadFormulas() override {}
    void RegisterExprDatasets(TExprExecutor *Executor) override { Executor->Datasets().Add(Card, QStringLiteral("Cache")); }
    TDataSet *Card = nullptr;
};

// Offers three data sets through one executor and records the questions asked instead of showing
// them. The card's fields cover the list's rules: ordinary ones, UPDATE_ID, and kernel fields that
// are shown or hidden. Tests normally open the form with open() and work it through clickField()
// and clickEvent().
class EventFormulas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        card.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        card.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        card.FieldDefs().Add(QStringLiteral("AGE"), ftInteger);
        card.FieldDefs().Add(QStringLiteral("UPDATE_ID"), ftInteger);
        card.FieldDefs().Add(QStringLiteral("KRN_HIDDEN"), ftInteger);
        card.FieldDefs().Add(QStringLiteral("krn_marked"), ftInteger);
        card.FieldDefs().Add(QStringLiteral("KRN_SHOWN"), ftInteger);
        card.CreateDataSet();
        card.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Имя"));
        card.FieldByName(QStringLiteral("AGE"))->SetDisplayLabel(QStringLiteral("Возраст"));
        // Two kernel fields are hidden, one named in upper and one in lower case, to show that the
        // prefix is matched in either. KRN_SHOWN stays visible and so stays in the list.
        card.FieldByName(QStringLiteral("KRN_HIDDEN"))->SetVisible(false);
        card.FieldByName(QStringLiteral("krn_marked"))->SetVisible(false);
        doctor.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        doctor.CreateDataSet();
        journal.FieldDefs().Add(QStringLiteral("N"), ftInteger);
        journal.CreateDataSet();
        executor.Datasets().Add(&card, QStringLiteral("Cache"), false, QStringLiteral("Карта"));
        // The true marks the journal as passive, which keeps it off the tabs. Doctor is added
        // without a title, so its name is displayed instead.
        executor.Datasets().Add(&journal, QStringLiteral("Journal"), true, QStringLiteral("Журнал"));
        executor.Datasets().Add(&doctor, QStringLiteral("Doctor"));
        content.Name = QStringLiteral("TCardEditor");
        content.SetExecutor(&executor);
        // Replaces the message windows: a test sets the answers in advance and reads the questions
        // afterwards.
        dialog = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
    }
    // The form goes first, while the recording dialog is still installed. The view options are
    // static and would otherwise carry over into the next test.
    void TearDown() override
    {
        form.reset();
        TOrvAppComponentFactory::Instance().Reset();
        TfEvalExprEventFormulasEditor::ShowNames() = false;
        TfEvalExprEventFormulasEditor::SortFields() = false;
        TfEvalExprEventFormulasEditor::OnlyWithFormulas() = false;
    }
    // The content is set before the window is shown, and the tab is chosen last because the tabs
    // come from the content's data sets. Tab 0 is the editor itself.
    TfEvalExprEventFormulasEditor *open(int tab = 0)
    {
        form.reset(CreateForm<TfEvalExprEventFormulasEditor>());
        form->SetContent(content);
        form->show();
        form->TabControl->setCurrentIndex(tab);
        return form.get();
    }
    // Searches by the field name kept in the item's data, since the visible text may be a display
    // label. A null result means that the list leaves the field out.
    QListWidgetItem *field(const QString &name)
    {
        for (int i = 0; i < form->FieldsListBox->count(); ++i)
            if (form->FieldsListBox->item(i)->data(Qt::UserRole + 2).toString() == name)
                return form->FieldsListBox->item(i);
        return nullptr;
    }
    // Selecting an item in code does not count as a click, so the handler is called directly. A
    // field that is not listed fails the test here without touching the selection.
    void clickField(const QString &name)
    {
        QListWidgetItem *item = field(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        form->FieldsListBox->setCurrentItem(item);
        form->FieldsListBoxClick();
    }
    // On a field, rows 0, 1 and 2 stand for event kinds 4, 5 and 6.
    void clickEvent(int row)
    {
        form->EventListBox->setCurrentRow(row);
        form->EventListBoxClick();
    }

    TClientDataSet card, doctor, journal;
    TExprExecutor executor;
    TExprsOfContent content;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    std::unique_ptr<TfEvalExprEventFormulasEditor> form;
};

} // namespace test_eventformulas_cpp

using test_eventformulas_cpp::EventFormulas;
using test_eventformulas_cpp::lines;
using test_eventformulas_cpp::tabs;

TEST_F(EventFormulas, TabsLevelsAndTheirEvents)
{
    TStringList extra;
    // An additional event is written as kind=caption. It joins the editor's own events at the end
    // of their list and does not appear on the data set tabs.
    extra.Add(QStringLiteral("9=Печать"));
    form.reset(CreateForm<TfEvalExprEventFormulasEditor>());
    form->AddEditorEvents(extra);
    form->SetContent(content);
    form->show();
    // The passive journal has no tab; titles, or names with ShowNames.
    EXPECT_EQ(tabs(form->TabControl), (QStringList{"Редактор", "Карта", "Doctor"}));
    // The editor's tab has no data set, so there are no fields to list, find or filter.
    EXPECT_TRUE(form->pFields->isHidden());
    EXPECT_TRUE(form->tbFind->isHidden());
    EXPECT_TRUE(form->tbOptions->isHidden());
    EXPECT_EQ(lines(form->EventListBox), (QStringList{"Общая формула контроля сохранения",
                                                      "Общая формула контроля редактирования", "Печать"}));
    EXPECT_TRUE(form->lLegend->text().startsWith(QStringLiteral("Выполняется при сохранении изменений редактором")));

    form->TabControl->setCurrentIndex(1);
    EXPECT_FALSE(form->pFields->isHidden());
    EXPECT_EQ(form->CurrentDataSet, QStringLiteral("Cache"));
    EXPECT_EQ(lines(form->TblListBox), QStringList{"Карта"});
    // Level 1 is the data set as a whole and level 2 a single field; the list of events changes
    // with it.
    EXPECT_EQ(form->Level, 1);
    EXPECT_EQ(lines(form->EventListBox), QStringList{"Контроль сохранения"});
    // UPDATE_ID and the invisible kernel fields without formula are left out.
    EXPECT_EQ(lines(form->FieldsListBox), (QStringList{"ID", "Имя", "Возраст", "KRN_SHOWN"}));

    clickField(QStringLiteral("NAME"));
    EXPECT_EQ(form->Level, 2);
    EXPECT_EQ(lines(form->EventListBox), (QStringList{"Доступность поля", "Значение поля при редактировании",
                                                      "Значение поля по умолчанию"}));
    clickEvent(2);
    EXPECT_EQ(form->lLegend->text(),
              QStringLiteral("Выполняется при добавлении новой строки в кеш. Результат записывается в поле формулы."));
    // Another tab after a field: its first field and the field level.
    form->TabControl->setCurrentIndex(2);
    // The previous tab was left with a field selected, so the new one opens on a field too and
    // takes its first.
    EXPECT_EQ(form->SelectedField(), QStringLiteral("CODE"));
    EXPECT_EQ(form->Level, 2);

    // Names and sorting.
    form->miShowNamesClick();
    form->miSortClick();
    // Only data set tabs switch between title and name. Doctor looks the same either way, as it
    // has no title.
    EXPECT_EQ(tabs(form->TabControl), (QStringList{"Редактор", "Cache", "Doctor"}));
    form->TabControl->setCurrentIndex(1);
    EXPECT_EQ(lines(form->TblListBox), QStringList{"Cache"});
    // Sorting goes by the text on display, which is now the field name.
    EXPECT_EQ(lines(form->FieldsListBox), (QStringList{"AGE", "ID", "KRN_SHOWN", "NAME"}));
}

TEST_F(EventFormulas, MarksOfEventsTableLineAndFields)
{
    // The empty arguments decide where a formula belongs: with neither field nor data set it is
    // the editor's, with a data set only it is the table line's.
    content.AddFormula(QStringLiteral("MSGERROR('no')"), 1, QString(), QString());
    content.AddFormula(QStringLiteral("1"), 7, QString(), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("'x'"), 5, QStringLiteral("NAME"), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("0"), 4, QStringLiteral("krn_marked"), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("'d'"), 5, QStringLiteral("CODE"), QStringLiteral("Doctor"));
    open(0);
    // The marks follow the order of the events: kind 1 has a formula and kind 2 has none. The
    // first event is selected at the start, so its text is in the memo.
    EXPECT_EQ(form->EventHasFormula, (QList<bool>{true, false}));
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("MSGERROR('no')"));
    EXPECT_TRUE(form->Memo->isReadOnly());

    form->TabControl->setCurrentIndex(1);
    EXPECT_TRUE(form->DataSetHasFormula);
    EXPECT_EQ(form->EventHasFormula, QList<bool>{true});
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("1"));
    // An invisible kernel field with a formula is listed.
    EXPECT_EQ(lines(form->FieldsListBox), (QStringList{"ID", "Имя", "Возраст", "krn_marked", "KRN_SHOWN"}));
    QList<bool> marks;
    for (int i = 0; i < form->FieldsListBox->count(); ++i)
        marks << form->FieldHasFormula(i);
    // The true entries are NAME and krn_marked, which is listed only because it has a formula.
    EXPECT_EQ(marks, (QList<bool>{false, true, false, true, false}));

    clickField(QStringLiteral("NAME"));
    EXPECT_EQ(form->EventHasFormula, (QList<bool>{false, true, false}));
    EXPECT_EQ(form->Memo->toPlainText(), QString()) << "kind 4 selected";
    clickEvent(1);
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("'x'"));
    // The index counts from 0 over all formulas of the content, not just this field's: the one for
    // NAME was added third.
    EXPECT_EQ(form->CurrentFormula, 2);

    // Only fields with formulas.
    form->miOnlyFrmlClick();
    EXPECT_EQ(lines(form->FieldsListBox), (QStringList{"Имя", "krn_marked"}));
    form->TabControl->setCurrentIndex(2);
    // Doctor has a formula on CODE but none on the table line, and only the latter counts here.
    // The filter stays on when the tab changes.
    EXPECT_FALSE(form->DataSetHasFormula);
    EXPECT_EQ(lines(form->FieldsListBox), QStringList{"CODE"});
}

TEST_F(EventFormulas, OnlyWithFormulasAndNoFormulasListsNoField)
{
    // The option is static, so it can be set before the form exists and is picked up when it
    // opens.
    TfEvalExprEventFormulasEditor::OnlyWithFormulas() = true;
    open(1);
    EXPECT_EQ(form->FieldsListBox->count(), 0);
    // With no field to select, the form stays on the table line.
    EXPECT_EQ(form->Level, 1);
    EXPECT_TRUE(form->miOnlyFrml->isChecked());
}

// The formula editor adds, replaces and, given an empty text, clears
// without a question; the button asks before clearing.
TEST_F(EventFormulas, EditingThroughTheFormulaEditor)
{
    open(1);
    clickField(QStringLiteral("AGE"));
    clickEvent(2);
    test_eventformulas_cpp::answerFormula(QStringLiteral("18"));
    form->tbEditClick();
    ASSERT_EQ(form->Content->GetCount(), 1);
    // A new formula takes its kind from the selected event, its field from the list and its data
    // set from the tab.
    EXPECT_EQ(form->Content->GetEventKind(0), 6);
    EXPECT_EQ(form->Content->GetResField(0), QStringLiteral("AGE"));
    EXPECT_EQ(form->Content->GetCacheName(0), QStringLiteral("Cache"));
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(form->FieldHasFormula(form->FieldsListBox->row(field(QStringLiteral("AGE")))));
    EXPECT_EQ(form->EventHasFormula, (QList<bool>{false, false, true}));
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("18"));

    struct Case {
        const char *text;
        int count;
        bool marked;
    };
    // The first text replaces the formula, so the count stays at 1. The second consists of white
    // space alone, which counts as empty and removes it.
    for (const Case &c : {Case{"  21 ", 1, true}, Case{"  \n ", 0, false}}) {
        test_eventformulas_cpp::answerFormula(QString::fromUtf8(c.text));
        form->tbEditClick();
        EXPECT_EQ(form->Content->GetCount(), c.count) << c.text;
        EXPECT_EQ(form->FieldHasFormula(form->FieldsListBox->row(field(QStringLiteral("AGE")))), c.marked);
    }
    EXPECT_EQ(form->Content->GetCount(), 0);
    EXPECT_TRUE(dialog->messages.isEmpty()) << "an empty text clears without a question";
    // -1 means that the selected event has no formula.
    EXPECT_EQ(form->CurrentFormula, -1);

    // The table line's formula; clearing it from the button asks first.
    form->TblListBox->setCurrentRow(0);
    // Going back to the table line leaves the field level, so the formula added next has an empty
    // field.
    form->TblListBoxClick();
    test_eventformulas_cpp::answerFormula(QStringLiteral("MSGWARN('?')"));
    form->tbEditClick();
    EXPECT_TRUE(form->DataSetHasFormula);
    EXPECT_EQ(form->Content->GetResField(0), QString());
    // Two answers for two attempts: No leaves the formula where it is, Yes removes it.
    dialog->answers = {false, true};
    form->tbDeleteClick();
    EXPECT_EQ(form->Content->GetCount(), 1);
    form->tbDeleteClick();
    EXPECT_EQ(form->Content->GetCount(), 0);
    EXPECT_FALSE(form->DataSetHasFormula);
    EXPECT_EQ(dialog->messages, (QStringList{"Очистить формулу?", "Очистить формулу?"}));
    // Nothing to clear: no question.
    form->tbDeleteClick();
    // Still two messages, so the check for a formula comes before the question.
    EXPECT_EQ(dialog->messages.size(), 2);
}

TEST_F(EventFormulas, FindSelectsAFieldOrWarnsWhenTheListHidesIt)
{
    content.AddFormula(QStringLiteral("1"), 5, QStringLiteral("NAME"), QStringLiteral("Cache"));
    TfEvalExprEventFormulasEditor::OnlyWithFormulas() = true;
    open(1);
    // Prepares the answer before the find window opens. The window offers 4 fields, ID, NAME, AGE
    // and KRN_SHOWN, although the filtered list shows just NAME.
    const auto pick = [](const QString &name, int rows) {
        test_eventformulas_cpp::onWindow<TFindTableDlg>([name, rows](TFindTableDlg *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Найти поле"));
            // UPDATE_ID and the invisible kernel fields are never offered.
            EXPECT_EQ(d->T->RecordCount(), rows);
            d->fName->setText(name);
            QTest::mouseClick(d->bOk, Qt::LeftButton);
        });
    };
    pick(QStringLiteral("AGE"), 4);
    form->tbFindClick();
    // AGE exists but has no formula, so the filter keeps it out of the list. The user gets a
    // warning and the selection does not move.
    EXPECT_EQ(dialog->messages, QStringList{"Field \"AGE\" is not visible"});
    EXPECT_EQ(form->Level, 1);
    pick(QStringLiteral("NAME"), 4);
    form->tbFindClick();
    EXPECT_EQ(form->SelectedField(), QStringLiteral("NAME"));
    EXPECT_EQ(form->Level, 2);
    EXPECT_EQ(dialog->messages.size(), 1);
}

TEST_F(EventFormulas, MissingOrClosedDataSetsAndTheListCacheFallBack)
{
    // Two different gaps: one data set has no fields at all, the other has a field but is closed.
    TClientDataSet empty, closed;
    closed.FieldDefs().Add(QStringLiteral("X"), ftInteger);
    closed.CreateDataSet();
    closed.Close();
    TExprExecutor own;
    own.Datasets().Add(&empty, QStringLiteral("Cache"));
    own.Datasets().Add(&card, QStringLiteral("ListCache"));
    own.Datasets().Add(&closed, QStringLiteral("Closed"));
    content.SetExecutor(&own);
    open(1);
    // Tab 1 is "Cache", whose data set is empty, and yet the card's fields appear: they are taken
    // from "ListCache".
    EXPECT_EQ(lines(form->FieldsListBox), (QStringList{"ID", "Имя", "Возраст", "KRN_SHOWN"}));
    EXPECT_TRUE(dialog->messages.isEmpty());
    // The tabs are the editor, Cache, ListCache and Closed. The closed set has no substitute, so
    // its list stays empty and a message says why.
    form->TabControl->setCurrentIndex(3);
    EXPECT_EQ(form->FieldsListBox->count(), 0);
    EXPECT_EQ(dialog->messages, QStringList{"'Closed' не активен"});
    // own ends with this test while the content belongs to the fixture, so the content is pointed
    // back at the executor that lives as long as it does.
    content.SetExecutor(&executor);
}

TEST_F(EventFormulas, CancelAsksOnlyAfterAChange)
{
    content.AddFormula(QStringLiteral("1"), 1, QString(), QString());
    // Without changes: closes at once.
    test_eventformulas_cpp::onWindow<TfEvalExprEventFormulasEditor>(
        [](TfEvalExprEventFormulasEditor *f) { QTest::mouseClick(f->bCancel, Qt::LeftButton); });
    // This call blocks until the window closes, so the work on it was queued on the line before.
    EXPECT_FALSE(EditEventFormulas(&content, nullptr));
    EXPECT_TRUE(dialog->messages.isEmpty());

    // After a change: No keeps the window, Yes closes and loses the change.
    dialog->answers = {false, true};
    // Nothing here waits for a second modal window by hand: the answer is queued first, and
    // tbEditClick then runs the formula editor to its end.
    test_eventformulas_cpp::onWindow<TfEvalExprEventFormulasEditor>([](TfEvalExprEventFormulasEditor *f) {
        test_eventformulas_cpp::answerFormula(QStringLiteral("2"));
        f->tbEditClick();
        // The first answer is No, so the button leaves the window open with no result. close()
        // then asks again and gets Yes, which shows that both ways out are guarded.
        QTest::mouseClick(f->bCancel, Qt::LeftButton);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->ModalResult, 0);
        f->close();
    });
    EXPECT_FALSE(EditEventFormulas(&content, nullptr));
    EXPECT_EQ(dialog->messages, (QStringList{"Изменения будут потеряны. Продолжить?",
                                             "Изменения будут потеряны. Продолжить?"}));
    // The window works on a copy: the edit to "2" never reached the caller's formulas.
    ASSERT_EQ(content.GetCount(), 1);
    EXPECT_EQ(content.GetFormulaText(0), QStringLiteral("1"));
}

TEST_F(EventFormulas, OkDropsTheCacheFormulasOfDroppedFields)
{
    content.AddFormula(QStringLiteral("'a'"), 5, QStringLiteral("GONE"), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("'b'"), 5, QStringLiteral("NAME"), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("1"), 7, QString(), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("'c'"), 6, QStringLiteral("OLD"), QStringLiteral("Cache"));
    content.AddFormula(QStringLiteral("'d'"), 5, QStringLiteral("GONE"), QStringLiteral("Doctor"));
    test_eventformulas_cpp::onWindow<TfEvalExprEventFormulasEditor>(
        [](TfEvalExprEventFormulasEditor *f) { QTest::mouseClick(f->bOk, Qt::LeftButton); });
    EXPECT_TRUE(EditEventFormulas(&content, nullptr));
    QStringList kept;
    for (int i = 0; i < content.GetCount(); ++i)
        kept << content.GetFormulaText(i);
    // Dropped are 'a' and 'c', whose fields are not in the card. The table line's formula has no
    // field to miss, and 'd' stays because its data set is Doctor: the check covers "Cache" alone.
    EXPECT_EQ(kept, (QStringList{"'b'", "1", "'d'"}));
    // Taking over the edited formulas must not replace the caller's executor.
    EXPECT_EQ(content.Executor(), &executor);
}

// The record editor's menu item opens the editor through the start-up's
// hook and stores the formulas only after OK.
TEST_F(EventFormulas, RecordEditorItemStoresTheFormulasAfterOk)
{
    // Declared before everything that refers to it: the loaders write into this list.
    QStringList saved;
    SetRtParamLoader([&saved] { return new test_eventformulas_cpp::TSavingLoader(&saved); }, nullptr);
    InitExprWindows();
    // Runs however the test is left, a failed ASSERT included. Locals are destroyed in reverse
    // order, so the editor goes first, then the start-up and the loader are undone, and the list
    // goes last.
    const auto restore = OnScopeExit([] {
        FinalizeExprWindows();
        SetRtParamLoader({}, nullptr);
    });
    std::unique_ptr<test_eventformulas_cpp::TCardEditor> editor(CreateForm<test_eventformulas_cpp::TCardEditor>());
    editor->Card = &card;
    ASSERT_NE(editor->EditExprsMenuItem, nullptr);

    // The pointer to a member picks the button to press, so both rounds make the same edit and
    // differ only in how they leave the window.
    const auto addAndLeave = [](QPushButton *TfEvalExprEventFormulasEditor::*button) {
        test_eventformulas_cpp::onWindow<TfEvalExprEventFormulasEditor>([button](TfEvalExprEventFormulasEditor *f) {
            EXPECT_EQ(tabs(f->TabControl), (QStringList{"Редактор", "Cache"}));
            test_eventformulas_cpp::answerFormula(QStringLiteral("MSGWARN('?')"));
            f->tbEditClick();
            QTest::mouseClick(f->*button, Qt::LeftButton);
        });
    };
    // Cancelling after an edit asks whether to lose it; this answer lets the window close.
    dialog->yes = true;
    addAndLeave(&TfEvalExprEventFormulasEditor::bCancel);
    editor->EditExprsMenuItem->trigger();
    // The edit was lost and the parameter loader was not called at all.
    EXPECT_EQ(editor->Formulas()->GetCount(), 0);
    EXPECT_TRUE(saved.isEmpty());

    addAndLeave(&TfEvalExprEventFormulasEditor::bOk);
    editor->EditExprsMenuItem->trigger();
    ASSERT_EQ(editor->Formulas()->GetCount(), 1);
    // Kind 1 is the first event on the editor's tab, which is selected when the window opens.
    EXPECT_EQ(editor->Formulas()->GetEventKind(0), 1);
    // One save for both rounds, under "expr_" and the editor's class name.
    EXPECT_EQ(saved, QStringList{"expr_TCardEditor"});
}
