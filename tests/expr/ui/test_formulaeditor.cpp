// The formula editor: the insert menu over a window's data sets and the
// active filters, the parameter and language-constant snippets, the
// colouring of the memo, the function list with and without the host's
// functions, the test pane (quiet: no statements run) and the question on
// OK for a formula that fails.
#include "orv_lib/expr/ui/formulaeditor.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/formulafuncs.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_formulaeditor_cpp {

// A host function that notes whether it ran in test mode.
class TSpyNode : public TExprNode
{
public:
    // The node only borrows the flag's address, so the flag must outlive any evaluation of a
    // formula that holds this node.
    TSpyNode(TExprParser *p, bool *seen) : TExprNode(p), seen_(seen) {}
    QString GetText() const override { return QStringLiteral("SPY"); }
    // The flag is written while the formula is evaluated, not when it is parsed, so it shows the
    // mode in force during the run itself. The fixed 7.0 is what the test pane later prints as "=
    // 7".
    QVariant Eval() override
    {
        *seen_ = FormulaTestMode();
        return 7.0;
    }

private:
    bool *seen_;
};

// Plays the host by adding SPY to the table of names and installing a factory that builds its
// node. The factory keeps the flag's address until dropHost, so a caller's local flag must not be
// reached by an evaluation after its test ends. Without an argument a static stands in, which
// stays valid after this function returns.
void setHost(bool *seen = nullptr)
{
    static bool dummy = false;
    bool *target = seen ? seen : &dummy;
    FormulaFunctionNames().Add(QStringLiteral("SPY"));
    FormulaFunctionFactory() = [target](TExprParser *p, const QString &name, const QString &,
                                        const TExprNodeList &) -> TExprNode * {
        // Any other name gets nullptr, so this host answers for SPY alone, in whatever case it is
        // written.
        return name.compare(QLatin1String("SPY"), Qt::CaseInsensitive) == 0 ? new TSpyNode(p, target) : nullptr;
    };
}

// Undoes both halves of setHost. TearDown calls it after every test of the Editor fixture,
// including those that never set a host, so it has to work without one too.
void dropHost()
{
    FormulaFunctionFactory() = nullptr;
    RestoreFormulaFunctionNames(FormulaFunctionNames());
}

// The chooser of a host: answers with fixed choices, notes what it was
// asked.
class TFakeChooser : public IRtParamChooser
{
public:
    // The incoming code is noted before it is overwritten; that note is how the tests see which
    // old code the editor passed in. The outputs are filled even when Ok is false, so a cancelled
    // choice leaves the memo alone only if the editor goes by the return value.
    bool ChooseParam(QString &code, int &typeCode) override
    {
        asked << code;
        code = Code;
        typeCode = Type;
        return Ok;
    }
    bool ChooseLangConst(QString &code, QString &text) override
    {
        asked << code;
        code = Code;
        text = Text;
        return Ok;
    }
    QString Code, Text;
    int Type = 0;
    bool Ok = true;
    QStringList asked;
};

// A window's data: "Cache" (titled, a labelled field and UPDATE_ID),
// "ListCache" (never offered) and "Doctor" (no title).
class Editor : public ::testing::Test
{
protected:
    // Several expected values rest on this data: ID is 1, so {Cache.ID} * 10 gives 10, and the
    // label on NAME is what tells the two menu styles apart. The description switch is global, so
    // it is set here for each test.
    void SetUp() override
    {
        card.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        card.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        card.FieldDefs().Add(QStringLiteral("UPDATE_ID"), ftInteger);
        card.CreateDataSet();
        card.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Имя"));
        card.AppendRecord({1, QStringLiteral("Ivanov"), 0});
        doctor.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        doctor.CreateDataSet();
        ShowDescriptions() = true;
    }
    // The form goes first, because its executor was given the data sets of this fixture. The rest
    // puts back process-wide state that the next test would otherwise inherit. The filters must
    // leave the global set before their data set is destroyed with the fixture; the set is looked
    // up and checked for null because a test may never have needed it.
    void TearDown() override
    {
        form.reset();
        dropHost();
        ShowAllFunctions() = false;
        ShowDescriptions() = true;
        FormulaTestMode() = false;
        SetRtParamLoader({}, nullptr);
        PatientDataChooser() = nullptr;
        if (TActiveFiltersSet *set = FindActiveFiltersSet())
            set->RemoveDataSet(&filters);
    }
    // Data sets, caption and text are all in place before Prepare runs, and global switches a test
    // depends on must be set before calling this. A second call replaces the form, but the new one
    // is created before the old one is deleted. The fixture keeps ownership of the returned
    // pointer.
    TfEvalExprEditFormula *open(bool withDatasets = true, const QString &text = QString())
    {
        form.reset(CreateForm<TfEvalExprEditFormula>());
        if (withDatasets) {
            // The same data set is added under two names, so a menu without ListCache shows that
            // the name decides, not the data. The last argument is the title that the menu shows
            // while descriptions are on.
            form->Executor->Datasets().Add(&card, QStringLiteral("Cache"), false, QStringLiteral("Карта"));
            form->Executor->Datasets().Add(&card, QStringLiteral("ListCache"));
            form->Executor->Datasets().Add(&doctor, QStringLiteral("Doctor"));
        }
        form->EditorCaption = QStringLiteral("Формула");
        form->Memo->setPlainText(text);
        form->Prepare();
        return form.get();
    }
    // Defines the fields and creates the data set, so it may run only once per test. The two
    // filters differ in name and caption: AF_PATIENT is expected under the first filter item of
    // the menu and DEP_NOW under the second.
    void registerFilters()
    {
        filters.FieldDefs().Add(QStringLiteral("PAT"), ftInteger);
        filters.FieldDefs().Add(QStringLiteral("DEP"), ftInteger);
        filters.CreateDataSet();
        filters.AppendRecord({5, 7});
        GetActiveFiltersSet()->Register(filters.FieldByName(QStringLiteral("PAT")), QStringLiteral("AF_PATIENT"), true,
                                        QString(), QStringLiteral("Пациент"));
        GetActiveFiltersSet()->Register(filters.FieldByName(QStringLiteral("DEP")), QStringLiteral("DEP_NOW"), true,
                                        QString(), QStringLiteral("Отделение"));
    }
    // The visible items of a menu: "-" for a separator, a submenu as its
    // caption with its items in brackets.
    static QStringList rows(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions()) {
            // An action's visibility is its own property and does not depend on the menu being
            // popped up, so this works on a menu that was never shown.
            if (!a->isVisible())
                continue;
            if (a->isSeparator())
                out << QStringLiteral("-");
            else if (a->menu())
                out << a->text() + QLatin1Char('[') + rows(a->menu()).join(QLatin1Char('|')) + QLatin1Char(']');
            else
                out << a->text();
        }
        return out;
    }
    // Walks captions separated by slashes: "Карта/Имя" finds the submenu "Карта" and then looks
    // for "Имя" in it. Every part but the last must name a submenu, and the captions must match
    // the current description switch. An unknown caption gives nullptr, which the callers do not
    // check for.
    static QAction *item(QMenu *menu, const QString &path)
    {
        const QStringList parts = path.split(QLatin1Char('/'));
        for (QAction *a : menu->actions())
            if (a->text() == parts[0])
                return parts.size() == 1 ? a : item(a->menu(), parts.mid(1).join(QLatin1Char('/')));
        return nullptr;
    }
    // Runs Work on the next visible window of class T, once the caller's
    // modal loop runs.
    template <class T>
    static void onWindow(std::function<void(T *)> work)
    {
        // A zero timer fires only when an event loop runs, so this must be called before the
        // statement that opens the modal window; that statement then blocks until the work closes
        // the window.
        QTimer::singleShot(0, [work] {
            T *w = nullptr;
            // Hidden windows of the same class are passed over, such as an editor that was created
            // but never shown. If several are visible, the last one in the list is taken.
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<T *>(t); c && c->isVisible())
                    w = c;
            ASSERT_NE(w, nullptr);
            work(w);
        });
    }

    TClientDataSet card, doctor;
    TOrvClientDataSet filters;
    std::unique_ptr<TfEvalExprEditFormula> form;
};

} // namespace test_formulaeditor_cpp

using test_formulaeditor_cpp::Editor;
using test_formulaeditor_cpp::TFakeChooser;

// Each case sets the global switches, opens a fresh editor and compares the whole menu as text.
// Separators are expected only between groups that exist: with no data sets the menu starts
// directly with the filters, and with neither it holds the switch alone.
TEST_F(Editor, InsertMenuOrdersDataSetsFieldsAndActiveFilters)
{
    const QString showDescr = QStringLiteral("Отображать описания таблиц и полей");
    // With descriptions on, the title and the field label replace the names; with them off, the
    // same data set reads Cache and NAME. Doctor has neither title nor label, so its submenu is
    // the same both ways. UPDATE_ID appears in neither form.
    const QString cardSub = QStringLiteral("Карта[Добавить поле...|-|ID|Имя]");
    const QString cacheSub = QStringLiteral("Cache[Добавить поле...|-|ID|NAME]");
    const QString doctorSub = QStringLiteral("Doctor[Добавить поле...|-|CODE]");
    const QString own = QStringLiteral("Активные фильтры"), others = QStringLiteral("Динамические фильтры");
    struct Case {
        bool descriptions, filters, datasets;
        QStringList expected;
    };
    const Case cases[] = {
        {true, false, true, {cardSub, doctorSub, "-", showDescr}},
        {false, false, true, {cacheSub, doctorSub, "-", showDescr}},
        {true, true, true, {cardSub, doctorSub, "-", own, others, "-", showDescr}},
        {true, true, false, {own, others, "-", showDescr}},
        {true, false, false, {showDescr}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.join(QLatin1Char(',')).toStdString());
        ShowDescriptions() = c.descriptions;
        // The set is global and may already exist, emptied, from an earlier test, so its presence
        // alone does not prove that the filters are registered. The fourth case finds them still
        // there from the third and must not define them again.
        if (c.filters && !FindActiveFiltersSet())
            registerFilters();
        else if (c.filters && GetActiveFiltersSet()->IndexOf(QStringLiteral("AF_PATIENT")) < 0)
            registerFilters();
        if (!c.filters && FindActiveFiltersSet())
            GetActiveFiltersSet()->RemoveDataSet(&filters);
        open(c.datasets);
        EXPECT_EQ(rows(form->pmInsert), c.expected);
        EXPECT_EQ(form->miShowDescr->isChecked(), c.descriptions);
    }
    // A field item inserts its reference at the caret.
    ShowDescriptions() = true;
    open(true, QStringLiteral("1 + "));
    // Setting the text leaves the caret at the start, so it is moved to the end first. The second
    // reference lands behind the first, which shows that the caret follows each insertion. The
    // inserted text uses the data set and field names even though the menu shows titles.
    form->Memo->moveCursor(QTextCursor::End);
    item(form->pmInsert, QStringLiteral("Карта/Имя"))->trigger();
    item(form->pmInsert, QStringLiteral("Doctor/CODE"))->trigger();
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("1 + {Cache.NAME}{Doctor.CODE}"));
    // The description switch is remembered for the next editor.
    form->miShowDescr->trigger();
    EXPECT_FALSE(ShowDescriptions());
}

TEST_F(Editor, PickersInsertAFieldAndAnActiveFilter)
{
    registerFilters();
    open(true, QString());
    // The field picker lists the fields but UPDATE_ID, without its title row.
    onWindow<TFindTableDlg>([](TFindTableDlg *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавить поле"));
        // Of the three fields of the data set, ID and NAME remain.
        EXPECT_EQ(d->T->RecordCount(), 2);
        // Typing the first letters is enough to select NAME, which OK then inserts.
        d->fName->setText(QStringLiteral("NA"));
        QTest::mouseClick(d->bOk, Qt::LeftButton);
    });
    item(form->pmInsert, QStringLiteral("Карта/Добавить поле..."))->trigger();
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("{Cache.NAME}"));
    // "Активные фильтры" offers the program's own filters only.
    onWindow<TFindTableDlg>([](TFindTableDlg *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Выбор активного фильтра"));
        // Two filters are registered, so a count of one shows that DEP_NOW was left out. It turns
        // up in the next picker instead.
        EXPECT_EQ(d->T->RecordCount(), 1);
        EXPECT_GE(d->minimumWidth(), 630);
        EXPECT_GE(d->minimumHeight(), 530);
        QTest::mouseClick(d->bOk, Qt::LeftButton);
    });
    item(form->pmInsert, QStringLiteral("Активные фильтры"))->trigger();
    onWindow<TFindTableDlg>([](TFindTableDlg *d) {
        EXPECT_EQ(d->TNAME(), QStringLiteral("DEP_NOW"));
        QTest::mouseClick(d->bOk, Qt::LeftButton);
    });
    item(form->pmInsert, QStringLiteral("Динамические фильтры"))->trigger();
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("{Cache.NAME}{=:AF_PATIENT}{=:DEP_NOW}"));
}

TEST_F(Editor, SnippetButtonsInsertOrReplaceByTheChoice)
{
    TFakeChooser chooser;
    struct Case {
        bool lc;
        const char *text;
        // Where the caret stands: after the first occurrence of this text
        // (empty: at the end).
        const char *caretAfter;
        const char *code;
        // The type decides the form of a new call: 0, 1 and 9 give plain RTPARAM, 4 adds _date, 6
        // adds _bit, and 2, 3, 5 and 8 add _num. For 7 the chooser is still asked, but nothing is
        // inserted.
        int type;
        const char *constText;
        const char *expected;
        // The old code that the editor hands to the chooser: the argument of the call around the
        // caret, or empty when the caret is in no such call.
        const char *asked;
    };
    // In the first replacing case the caret text starts at 4 and is 10 long, so the caret stands
    // at 14, inside OLD. Only the quoted argument changes: type 4 does not turn RTPARAM into
    // RTPARAMExtFld, type 0 does not turn it back, and a constant's text is not added to an
    // existing LC call. For CALC the caret at 5 gets a whole new call before 'OLD'.
    const Case cases[] = {
        {false, "", "", "P1", 0, "", "RTPARAM('P1')", ""},
        {false, "", "", "P1", 1, "", "RTPARAM('P1')", ""},
        {false, "", "", "P1", 9, "", "RTPARAM('P1')", ""},
        {false, "", "", "P1", 4, "", "RTPARAMExtFld('P1', _date)", ""},
        {false, "", "", "P1", 6, "", "RTPARAMExtFld('P1', _bit)", ""},
        {false, "", "", "P1", 2, "", "RTPARAMExtFld('P1', _num)", ""},
        {false, "", "", "P1", 3, "", "RTPARAMExtFld('P1', _num)", ""},
        {false, "", "", "P1", 5, "", "RTPARAMExtFld('P1', _num)", ""},
        {false, "", "", "P1", 8, "", "RTPARAMExtFld('P1', _num)", ""},
        {false, "", "", "P1", 7, "", "", ""},
        // Inside a call: the quoted argument is replaced.
        {false, "1 + RTPARAM('OLD') + 2", "RTPARAM('O", "NEW", 4, "", "1 + RTPARAM('NEW') + 2", "OLD"},
        {false, "RTPARAMExtFld( 'OLD', _num)", "_nu", "NEW", 0, "", "RTPARAMExtFld( 'NEW', _num)", "OLD"},
        // Past the call's ")": a new call.
        {false, "RTPARAM('OLD') + ", "", "NEW", 0, "", "RTPARAM('OLD') + RTPARAM('NEW')", ""},
        {true, "", "", "C1", 0, "", "LC('C1')", ""},
        {true, "", "", "C1", 0, "Привет", "LC('C1', 'Привет')", ""},
        {true, "IIF(1, LC('OLD'), '')", "LC(", "NEW", 0, "x", "IIF(1, LC('NEW'), '')", "OLD"},
        // A word that only ends in LC is no call of LC.
        {true, "CALC('OLD')", "CALC(", "C2", 0, "", "CALC(LC('C2')'OLD')", ""},
    };
    // The chooser is a local object registered globally by address, so it is unregistered again
    // further down, before it goes out of scope.
    SetRtParamLoader({}, &chooser);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + std::string(" ") + c.expected);
        open(false, QString::fromUtf8(c.text));
        QTextCursor cur = form->Memo->textCursor();
        const QString caretAfter = QString::fromUtf8(c.caretAfter);
        // The caret text must occur in the formula, since a failed search would give a position
        // unrelated to it.
        cur.setPosition(caretAfter.isEmpty() ? int(form->Memo->toPlainText().size())
                                             : int(form->Memo->toPlainText().indexOf(caretAfter) + caretAfter.size()));
        form->Memo->setTextCursor(cur);
        chooser.Code = QString::fromUtf8(c.code);
        chooser.Type = c.type;
        chooser.Text = QString::fromUtf8(c.constText);
        chooser.asked.clear();
        QTest::mouseClick(c.lc ? form->sbLC : form->sbRtParam, Qt::LeftButton);
        EXPECT_EQ(form->Memo->toPlainText(), QString::fromUtf8(c.expected));
        // A list of exactly one entry also proves that a click asks once, which is why the notes
        // are cleared before each case.
        EXPECT_EQ(chooser.asked, QStringList{QString::fromUtf8(c.asked)});
    }
    // The buttons: 31 x 30, side by side right of the panel's controls, the
    // panel ending 32 pixels after the first one's left neighbour.
    EXPECT_EQ(form->sbRtParam->size(), QSize(31, 30));
    // QRect's right() is left plus width minus one. With the first button at x and 31 wide,
    // right() is x + 30 and the second starts at x + 32, leaving one free pixel between them. The
    // same rule makes right() + 1 the exact end of the second button.
    EXPECT_EQ(form->sbLC->geometry().left(), form->sbRtParam->geometry().right() + 2);
    EXPECT_EQ(form->pToolBar->width(), form->sbLC->geometry().right() + 1);
    EXPECT_EQ(form->sbRtParam->toolTip(), QStringLiteral("Cистемные параметры"));
    EXPECT_EQ(form->sbLC->toolTip(), QStringLiteral("Языковые константы"));
    // A cancelled choice and no chooser at all change nothing.
    chooser.Ok = false;
    chooser.asked.clear();
    open(false, QStringLiteral("x"));
    QTest::mouseClick(form->sbRtParam, Qt::LeftButton);
    SetRtParamLoader({}, nullptr);
    QTest::mouseClick(form->sbRtParam, Qt::LeftButton);
    QTest::mouseClick(form->sbLC, Qt::LeftButton);
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("x"));
    // Only the first click reached the chooser; the two after it was unregistered did not.
    EXPECT_EQ(chooser.asked.size(), 1);
}

TEST_F(Editor, ColoursTextsReferencesAndFunctionNames)
{
    // With every name of the table (the host's switch), CalcExpressions too.
    test_formulaeditor_cpp::setHost();
    // The host has to be set first, because without one the switch for all names has no effect.
    // The list must be complete before the editor opens and colours its text.
    BuildFunctionNameList(true);
    open(false, QStringLiteral("EXEC({Cache.NAME} = 'x', CalcExpressions(1), nofunc)\n+ msgerror('two\nlines') + [Doc.A]"));
    QStringList got;
    // The highlighter's colours are kept in each block's layout, not in the text's own character
    // formats, so they are read block by block. Text without a colour yields no range.
    for (QTextBlock b = form->Memo->document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            got << QStringLiteral("%1 %2 %3")
                       .arg(b.text().mid(r.start, r.length), r.format.foreground().color().name(),
                            r.format.fontWeight() == QFont::Bold ? QStringLiteral("bold") : QStringLiteral("plain"));
    // Function names match in any case, as msgerror shows. The unknown nofunc, the bracketed
    // [Doc.A] and the numbers get no range. The string that runs over the line break gives one
    // range in each block.
    const QStringList expected{
        "EXEC #ff0000 bold",      "{Cache.NAME} #008000 bold",   "'x' #0000ff bold",
        "CalcExpressions #000080 bold", "msgerror #ff0000 bold", "'two #0000ff bold", "lines' #0000ff bold",
    };
    EXPECT_EQ(got, expected);
    // Another window's memo (the event formulas' viewer): one highlighter
    // for its document, however often it is asked.
    QPlainTextEdit viewer;
    viewer.setPlainText(QStringLiteral("'a' + {Cache.ID}"));
    HighlightFormulaMemo(&viewer);
    HighlightFormulaMemo(&viewer);
    EXPECT_EQ(viewer.document()->findChildren<TFormulaHighlighter *>().size(), 1);
    EXPECT_EQ(viewer.document()->firstBlock().layout()->formats().size(), 2);
    // Typing keeps the caret and recolours the lines after an opened quote.
    QTextCursor c = form->Memo->textCursor();
    c.setPosition(0);
    form->Memo->setTextCursor(c);
    // With this quote the first line holds three, so a string is left open at its end. The second
    // line then begins inside that string, and its first range turns from the red of msgerror to
    // blue.
    form->Memo->insertPlainText(QStringLiteral("'"));
    EXPECT_EQ(form->Memo->textCursor().position(), 1);
    const QTextBlock second = form->Memo->document()->findBlockByNumber(1);
    ASSERT_FALSE(second.layout()->formats().isEmpty());
    EXPECT_EQ(second.layout()->formats().first().format.foreground().color().name(), QStringLiteral("#0000ff"));
}

TEST_F(Editor, FunctionListFollowsTheHostAndTheAllSwitch)
{
    // Reads the list afresh on each call, since BuildFunctionNameList changes it between the
    // checks.
    const auto names = [] {
        QStringList out;
        for (int i = 0; i < FunctionNames()->Count(); ++i)
            out << FunctionNames()->Get(i);
        return out;
    };
    // A name of the table without a class of its own, and not hidden.
    QString plain;
    // SetValue is passed over because it stays out of the list even with all names on, as checked
    // below.
    for (int id = 0; id < FormulaFunctionNameList().size() && plain.isEmpty(); ++id)
        if (!HasFormulaFunctionClass(id) && FormulaFunctionNameList()[id] != QLatin1String("SetValue"))
            plain = FormulaFunctionNameList()[id];
    ASSERT_FALSE(plain.isEmpty());

    BuildFunctionNameList(false);
    EXPECT_TRUE(names().contains(QStringLiteral("EXEC")));
    EXPECT_FALSE(names().contains(QStringLiteral("LOOK")));
    EXPECT_FALSE(names().contains(plain));
    EXPECT_FALSE(BuildFunctionNameList(true)); // no host: the switch changes nothing
    open(false);
    // The form is never shown in this test, so isVisible would be false for every widget; isHidden
    // tells whether the widget itself was hidden. The menu item is an action and can be asked
    // directly.
    EXPECT_TRUE(form->chbExtFuncs->isHidden());
    EXPECT_TRUE(form->tbAddEmkData->isHidden());
    EXPECT_FALSE(form->miExtFunc->isVisible());
    EXPECT_EQ(form->cbFunctions->currentIndex(), -1);
    const int plainCount = form->cbFunctions->count();
    EXPECT_GT(plainCount, 10);
    EXPECT_GE(form->cbFunctions->findText(QStringLiteral("EXEC("), Qt::MatchStartsWith), 0);

    test_formulaeditor_cpp::setHost();
    // The name stands at the very start of the text, so the first range of the first block tells
    // whether it is coloured.
    open(false, plain + QStringLiteral("(1)"));
    const auto firstColour = [this] {
        const QList<QTextLayout::FormatRange> f = form->Memo->document()->firstBlock().layout()->formats();
        return f.isEmpty() ? QString() : f.first().format.foreground().color().name();
    };
    EXPECT_EQ(firstColour(), QString());
    EXPECT_TRUE(names().contains(QStringLiteral("LOOK")));
    EXPECT_TRUE(names().contains(QStringLiteral("PATDATA")));
    EXPECT_FALSE(names().contains(plain));
    EXPECT_FALSE(form->chbExtFuncs->isHidden());
    EXPECT_FALSE(form->tbAddEmkData->isHidden());
    EXPECT_EQ(form->miExtFunc->text(), form->tbAddEmkData->toolTip());
    // "Все": every name but the form functions, coloured and offered.
    QTest::mouseClick(form->chbExtFuncs, Qt::LeftButton);
    EXPECT_TRUE(ShowAllFunctions());
    EXPECT_TRUE(names().contains(plain));
    EXPECT_FALSE(names().contains(QStringLiteral("SetValue")));
    EXPECT_FALSE(names().contains(QStringLiteral("DeclareVars")));
    EXPECT_GT(form->cbFunctions->count(), plainCount);
    EXPECT_EQ(firstColour(), QStringLiteral("#ff0000"));
    // The result tells whether the list changed: it is already complete, so asking for all names
    // again gives false, and going back to the short list gives true.
    EXPECT_FALSE(BuildFunctionNameList(true));
    EXPECT_TRUE(BuildFunctionNameList(false));
    EXPECT_FALSE(names().contains(plain));
    // The host gone: its names go too.
    test_formulaeditor_cpp::dropHost();
    EXPECT_TRUE(BuildFunctionNameList(false));
    EXPECT_FALSE(names().contains(QStringLiteral("LOOK")));
}

TEST_F(Editor, PatientDataChooserInsertsItsFieldsAndRemembersTheTable)
{
    test_formulaeditor_cpp::setHost();
    open(false);
    // Without a chooser nothing happens.
    QTest::mouseClick(form->tbAddEmkData, Qt::LeftButton);
    EXPECT_EQ(form->Memo->toPlainText(), QString());
    QStringList given;
    // The table argument works both ways: it arrives with the previous choice and leaves with the
    // new one. Hence the first call sees an empty name and the second sees PATIENTS, although one
    // came from the button and the other from the menu.
    PatientDataChooser() = [&given](QString &table, QStringList &fields) {
        given << table;
        table = QStringLiteral("PATIENTS");
        fields = QStringList{QStringLiteral("NOM"), QStringLiteral("PRENOM")};
        return true;
    };
    QTest::mouseClick(form->tbAddEmkData, Qt::LeftButton);
    form->miExtFunc->trigger();
    EXPECT_EQ(given, (QStringList{QString(), QStringLiteral("PATIENTS")}));
    // Each chosen field becomes a call of its own with a trailing space, so two fields chosen
    // twice give four calls.
    EXPECT_EQ(form->Memo->toPlainText(),
              QStringLiteral("PATDATA('PATIENTS', 'NOM') PATDATA('PATIENTS', 'PRENOM') ").repeated(2));
}

TEST_F(Editor, TestPaneShowsValuesAndErrorsQuietly)
{
    bool hostInTestMode = false;
    test_formulaeditor_cpp::setHost(&hostInTestMode);
    open(true, QStringLiteral("1 + {Cache.ID} * 10"));
    // The visibility checks below need a shown window, as a child widget is not visible until its
    // parents are.
    form->show();
    // The selected part only.
    QTextCursor c = form->Memo->textCursor();
    // Position 4 skips "1 + ". The selected rest gives 1 * 10 = 10, whereas the whole formula
    // would give 11, so the result shows which text was run.
    c.setPosition(4);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    form->Memo->setTextCursor(c);
    QTest::mouseClick(form->bTest, Qt::LeftButton);
    EXPECT_TRUE(form->TestMode);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Тест формулы"));
    EXPECT_EQ(form->bTest->text(), QStringLiteral("Редактор"));
    EXPECT_TRUE(form->pTest->isVisible());
    EXPECT_FALSE(form->Memo->isVisible());
    EXPECT_FALSE(form->bOk->isVisible());
    EXPECT_EQ(form->mTstExpr->toPlainText(), QStringLiteral("{Cache.ID} * 10"));
    EXPECT_EQ(form->mTstRes->toPlainText(), QStringLiteral("= 10"));
    EXPECT_EQ(form->pLbl->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    // An error shows its message in red.
    form->mTstExpr->setPlainText(QStringLiteral("1 +"));
    QTest::mouseClick(form->tbExec, Qt::LeftButton);
    EXPECT_FALSE(form->mTstRes->toPlainText().isEmpty());
    EXPECT_FALSE(form->mTstRes->toPlainText().startsWith(QStringLiteral("=")));
    EXPECT_EQ(form->pLbl->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The host's functions are told that this is a test.
    form->mTstExpr->setPlainText(QStringLiteral("SPY()"));
    QTest::mouseClick(form->tbExec, Qt::LeftButton);
    EXPECT_EQ(form->mTstRes->toPlainText(), QStringLiteral("= 7"));
    // Both sides of the switch are checked: it was on while the node was evaluated and is off
    // again once the run is over.
    EXPECT_TRUE(hostInTestMode);
    EXPECT_FALSE(FormulaTestMode());
    // Closing the window only leaves test mode.
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->TestMode);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Формула"));
    EXPECT_EQ(form->bTest->text(), QStringLiteral("Тест"));
    EXPECT_TRUE(form->Memo->isVisible());
    // The same click opens the pane again, this time to leave it by its own close button instead
    // of closing the window.
    QTest::mouseClick(form->bTest, Qt::LeftButton);
    QTest::mouseClick(form->tbClose, Qt::LeftButton);
    EXPECT_FALSE(form->TestMode);
}

TEST_F(Editor, AFailingFormulaIsSavedAfterYesAndKeptOpenAfterNo)
{
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    // Runs on every way out of the test, including an early return from a failed ASSERT, so the
    // recording dialog does not stay behind in the global factory.
    const auto restore = OnScopeExit([] { TOrvAppComponentFactory::Instance().Reset(); });
    TExprDatasets sets;
    sets.Add(&card, QStringLiteral("Cache"));

    // Yes: saved as written.
    dialog->yes = true;
    QString text = QStringLiteral("1 +");
    // Has to be queued before EditFormula, which blocks in its modal loop until this work presses
    // OK. The empty caption passed below gives the default title.
    onWindow<TfEvalExprEditFormula>([](TfEvalExprEditFormula *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Редактор формулы"));
        EXPECT_NE(f->Executor->Datasets().FindByName(QStringLiteral("Cache")), nullptr);
        QTest::mouseClick(f->bOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditFormula(sets, text, QString()));
    EXPECT_EQ(text, QStringLiteral("1 +"));
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_TRUE(dialog->messages[0].startsWith(QStringLiteral("\"")));
    EXPECT_TRUE(dialog->messages[0].endsWith(QStringLiteral("\"\nСохранить формулу?")));

    // No: the window stays; Cancel then gives the text back unchanged.
    dialog->yes = false;
    onWindow<TfEvalExprEditFormula>([](TfEvalExprEditFormula *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Кнопка"));
        QTest::mouseClick(f->bOk, Qt::LeftButton);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->ModalResult, 0);
        // The memo is changed before Cancel, so the unchanged text afterwards proves that the edit
        // was discarded and not merely absent.
        f->Memo->setPlainText(QStringLiteral("2"));
        QTest::mouseClick(f->bCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditFormula(sets, text, QStringLiteral("Кнопка")));
    EXPECT_EQ(text, QStringLiteral("1 +"));
    // The messages add up over the test: one from the Yes part and one from this one. The count
    // must still be two after the last part.
    EXPECT_EQ(dialog->messages.size(), 2);

    // A message error or a good formula asks nothing; the new text comes back.
    onWindow<TfEvalExprEditFormula>([](TfEvalExprEditFormula *f) {
        // MSGERROR fails on purpose when evaluated, yet it must not count as a broken formula, so
        // OK saves without a question.
        f->Memo->setPlainText(QStringLiteral("MSGERROR('stop') + {Cache.ID}"));
        QTest::mouseClick(f->bOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditFormula(sets, text, QString()));
    EXPECT_EQ(text, QStringLiteral("MSGERROR('stop') + {Cache.ID}"));
    EXPECT_EQ(dialog->messages.size(), 2);
    EXPECT_FALSE(FormulaTestMode());
}

// The test pane over a stand-in database: a statement is not run.
class EditorDb : public kernel_db::StandinAccessTest
{
protected:
    EditorDb() : StandinAccessTest(QStringLiteral("formulaeditor"), false) {}
    // The base sets up the database access first, since everything below uses it. Registering it
    // as the default lets the editor reach it without being handed one. TearDown goes the opposite
    // way and unregisters it before the base takes it down.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        TDBAccess::RegisterDefaultDBAccess(&access);
        access.ExecSQL(QStringLiteral("create table NOTES(N int)"));
        access.ExecSQL(QStringLiteral("insert into NOTES values (1)"));
    }
    void TearDown() override
    {
        TDBAccess::UnregisterDefaultDBAccess(&access);
        StandinAccessTest::TearDown();
    }
};

TEST_F(EditorDb, TestingAStatementLeavesTheTableAsItWas)
{
    std::unique_ptr<TfEvalExprEditFormula> form(CreateForm<TfEvalExprEditFormula>());
    form->Memo->setPlainText(QStringLiteral("EXEC('delete from NOTES')"));
    form->Prepare();
    form->show();
    // Taken after the table was filled and just before the click, so writes(from) covers the test
    // run alone and not the set-up.
    const qsizetype from = mark();
    QTest::mouseClick(form->bTest, Qt::LeftButton);
    // A skipped statement is no error: the result stays empty and the label is green, not red.
    EXPECT_EQ(form->mTstRes->toPlainText(), QString());
    EXPECT_EQ(form->pLbl->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(writes(from), QStringList());
    // Besides the empty record of writes, the table itself is asked: its single row must still be
    // there.
    TLightQuery q;
    q.SetAccess(&access);
    q.SetSQL(QStringLiteral("select count(*) from NOTES"));
    q.SetActive(true);
    EXPECT_EQ(q.GetDataSet()->Fields()[0]->AsInteger(), 1);
}
