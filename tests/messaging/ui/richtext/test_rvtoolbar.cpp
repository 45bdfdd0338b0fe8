// The rich-text toolbar: binding and unbinding an editor, following the
// caret, the style list and its command entries, the link style, the
// removal question, the default font, bullets, the table commands, the
// can-modify rule and the letter-field button.
#include "tests/messaging/letter_worker.h"
#include "tests/messaging/messaging_fixture.h"
#include "tests/messaging/ui/richtext/signed_in.h"
#include "tests/support/recording_dialog.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/hyperlinkedit.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvdmtoolbar.h"
#include "orv_lib/messaging/ui/rvtabledialogs.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/messaging/ui/styleeditor.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QTimer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <memory>
#include <type_traits>

namespace test_rvtoolbar {

// Runs Work on the next modal dialog of class T that opens, then closes it
// (Accept: with OK).  Opened tells whether one came.
template <class T>
void onModal(bool &Opened, const std::function<void(T *)> &Work, bool Accept)
{
    // Cleared at once, while the rest waits in the event queue, so one variable can serve several
    // calls in a row.
    Opened = false;
    // Must be called before the code that opens the dialog: that code blocks in the dialog's own
    // event loop, and it is this loop that runs the timer. Opened is held by reference and has to
    // live until the timer has fired.
    QTimer::singleShot(0, qApp, [&Opened, Work, Accept] {
        // With no modal window, or one of another class, nothing is run or closed and Opened stays
        // false.
        auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!d)
            return;
        Opened = true;
        if (Work)
            Work(d);
        // The branch is chosen at compile time, so T needs only the members its own branch uses.
        // QWidget stands for whatever modal window is open, and that is closed without regard to
        // Accept; forms that are no QDialog are left through their btOK or btCancel button.
        if constexpr (std::is_same_v<QWidget, T>) {
            d->close();
        } else if constexpr (std::is_base_of_v<QDialog, T>) {
            if (Accept)
                d->accept();
            else
                d->reject();
        } else {
            (Accept ? d->btOK : d->btCancel)->click();
        }
    });
}

// Gives each test a host window, an editor and a toolbar. Editor and toolbar are children of host
// but owned by the pointers here, so they have to be freed before host, which would otherwise
// delete them too.
class RVToolBar : public signed_in_h::SignedInConfig
{
protected:
    void SetUp() override
    {
        SignedInConfig::SetUp();
        // The style is added before a toolbar exists, so each style list filled later contains it.
        // The tests rely on its name and on its being bold.
        red = addStyle(TStylesCenter::CommonStyles(), QStringLiteral("Red"), QStringLiteral("Arial#10#1#0#0#0#255#1"));
        StylesCenter()->GetLinkStyleName();
        StylesCenter()->GetDefaultStyleName();
        // Kept because answer() replaces the application's dialog; TearDown puts this one back.
        oldDialog = TOrvAppComponentFactory::Instance().GetDialog();
        host.resize(900, 300);
    }
    void TearDown() override
    {
        // The toolbar goes first, while the editor it is bound to still exists.
        bar.reset();
        edit.reset();
        TOrvAppComponentFactory::Instance().SetDialog(oldDialog);
        // The list of workers is shared by the process, so a worker left in it would give later
        // toolbars a letter-field button.
        LetterFieldWorkers().Clear();
        SignedInConfig::TearDown();
    }
    // The toolbar as the callers make it: bound, then given its parent.
    TRVToolBar *make(bool ManageState = true, TRichViewEdit *Editor = nullptr)
    {
        // An editor that the test made itself, perhaps with handlers already set, is kept. It is
        // created even when another Editor is passed in.
        if (!edit)
            edit = std::make_unique<TRichEdit2>(&host);
        bar = std::make_unique<TRVToolBar>(nullptr, true, ManageState);
        // The controls are built when the parent is set, so binding first means that they are
        // built with the editor already known.
        bar->SetEdit(Editor ? Editor : edit.get());
        bar->setParent(&host);
        return bar.get();
    }
    void setText(const QString &Text, int StyleNo = 0)
    {
        // Replaces the text and writes it in the given style, then leaves the caret behind the
        // first character. Text must therefore not be empty.
        edit->clear();
        QTextCursor c = edit->textCursor();
        c.insertText(Text, edit->Style().TextStyle(StyleNo).CharFormat(StyleNo));
        c.setPosition(1);
        edit->setTextCursor(c);
    }
    // Gives -1 for a caption that is not in the list, as commandIndex does for a missing command.
    int styleIndex(const QString &Caption) const { return bar->cmbStyles->findText(Caption, Qt::MatchExactly); }
    // The command entries carry their command number as item data, so they are found without their
    // captions.
    int commandIndex(int Command) const { return bar->cmbStyles->findData(Command); }
    void answer(TMsgDlgBtn Button)
    {
        // A new recorder each time, so its messages count from zero for the question that follows.
        answers = std::make_shared<test_support::RecordingDialog>();
        answers->answer = test_support::RecordingDialog::Always(Button);
        TOrvAppComponentFactory::Instance().SetDialog(answers);
    }

    QWidget host;
    std::unique_ptr<TRichEdit2> edit;
    std::unique_ptr<TRVToolBar> bar;
    TCfgNode *red = nullptr;
    IAppDialogPtr oldDialog;
    std::shared_ptr<test_support::RecordingDialog> answers;
};

// Without a parent the toolbar is an empty shell and its control pointers are null; setParent
// fills them. No editor is bound here, so what is checked comes from the building alone.
TEST_F(RVToolBar, ControlsAreBuiltOnTheFirstParentWithTheirSettings)
{
    bar = std::make_unique<TRVToolBar>(nullptr, true, true);
    EXPECT_FALSE(bar->Built());
    EXPECT_EQ(bar->cmbStyles, nullptr);
    bar->setParent(&host);
    ASSERT_TRUE(bar->Built());
    EXPECT_EQ(bar->cmbStyles->width(), 1);
    EXPECT_EQ(bar->cmbStyles->maxVisibleItems(), 10);
    EXPECT_EQ(bar->cmbFont->width(), 180);
    EXPECT_EQ(bar->cmbFont->maxVisibleItems(), 15);
    EXPECT_EQ(bar->cmbFontSize->width(), 50);
    EXPECT_EQ(bar->btnInsertTable->toolTip(), QString::fromUtf8("Вставить таблицу..."));
    EXPECT_EQ(bar->btnDeleteCols->toolTip(), QString::fromUtf8("Удалить столбец"));
    EXPECT_EQ(bar->cmbStyles->count(), 0); // no editor: an empty list

    // The module's table: captions, hints, shortcuts and categories.
    TRVdmToolBar *m = bar->Actions();
    EXPECT_EQ(m->Actions().size(), 33);
    EXPECT_EQ(m->actCut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(m->rvActionTableDeleteRows->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(m->actLinkCenter->toolTip(), QStringLiteral("Insert or Edit Link"));
    EXPECT_EQ(TRVdmToolBar::Category(m->actPrint), QStringLiteral("RVE File"));
    EXPECT_EQ(TRVdmToolBar::Category(m->actFontName), QString());
    // An action may belong to the module without having a place on the bar; Action1 is such a one.
    EXPECT_EQ(bar->widgetForAction(m->Action1), nullptr);

    // The context menu's order.
    QStringList menu;
    // Separators are written as "-", so one comparison covers both the order and the grouping.
    for (QAction *a : bar->PopupMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(menu, (QStringList{"actPrint", "actLinkCenter", "-", "actCut", "actCopy", "actPaste", "-",
                                 "actAlignLeft", "actAlignCenter", "actAlignRight", "actParaBullets", "actBold",
                                 "actItalic", "actUnderline", "-", "actEditCommonStyles", "actEditPrivateStyles"}));
}

// The same steps run with and without state management. Each starting state is the opposite of
// what a managed toolbar would set, so a toolbar that does nothing can be told from one that does.
TEST_F(RVToolBar, ManageStateDecidesWhetherCaretMovesReachTheToolbarAndTheEarlierHandlers)
{
    for (const bool manage : {false, true}) {
        edit = std::make_unique<TRichEdit2>(&host);
        int earlier = 0;
        // One counter serves all three events. The handlers are set before make() because the
        // toolbar picks up the earlier ones when it is bound.
        edit->OnCaretMove = edit->OnCurTextStyleChanged = edit->OnCurParaStyleChanged = [&](QObject *) { ++earlier; };
        // The style number is needed to give the inserted text a format that the editor's style
        // table knows.
        const int bold = edit->Style().FindOrAddTextStyle([] {
            TTextStyleInfo s;
            s.Bold = true;
            return s;
        }());
        make(manage);
        TRVdmToolBar *m = bar->Actions();
        // Cut is forced on and the style box forced off: managed, both must flip, since there is
        // no selection to cut and an editor is bound; unmanaged, both must stay.
        m->actCut->setEnabled(true);
        bar->cmbStyles->setEnabled(false);
        setText(QStringLiteral("plain"));
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral(" bold"), edit->Style().TextStyle(bold).CharFormat(bold));
        // The caret now stands behind " bold", which is why a managed Bold button has to be down.
        edit->setTextCursor(c);
        // Asks for the update directly, so the checks need not wait for an idle moment.
        m->ActionListUpdate();

        EXPECT_EQ(m->actBold->isChecked(), manage) << manage;
        EXPECT_EQ(earlier > 0, manage) << manage;
        EXPECT_EQ(m->actCut->isEnabled(), !manage) << manage; // no selection: off when managed
        EXPECT_EQ(bar->cmbStyles->isEnabled(), manage) << manage;
        // The size box is filled a little later than the buttons, hence the wait. Unmanaged, it
        // never gets a value here.
        if (manage)
            EXPECT_TRUE(QTest::qWaitFor([&] { return bar->cmbFontSize->currentText() == QStringLiteral("10"); }));
        else
            EXPECT_TRUE(bar->cmbFontSize->currentText().isEmpty());
        // The next round replaces the editor, so the toolbar bound to the old one is dropped
        // first.
        bar.reset();
    }
}

// Each handler writes its own word, so the list shows which of the editor's handlers were reached
// and in what order.
TEST_F(RVToolBar, BindingTwiceAndUnbindingRestoreTheFiveHandlersAndTheMenu)
{
    edit = std::make_unique<TRichEdit2>(&host);
    QStringList heard;
    edit->OnCaretMove = [&](QObject *) { heard << QStringLiteral("caret"); };
    edit->OnCurTextStyleChanged = [&](QObject *) { heard << QStringLiteral("text"); };
    edit->OnCurParaStyleChanged = [&](QObject *) { heard << QStringLiteral("para"); };
    edit->OnStyleConversion = [&](QObject *, int, int, int &) { heard << QStringLiteral("conv"); };
    edit->OnParaStyleConversion = [&](QObject *, int, int, int &) { heard << QStringLiteral("paraconv"); };
    QMenu own;
    edit->PopupMenu = &own;
    make();
    // Were this taken as a new binding, the toolbar could save its own handlers as the earlier
    // ones, and unbinding would no longer bring back the editor's.
    bar->SetEdit(edit.get()); // the bound one: nothing happens
    EXPECT_EQ(edit->PopupMenu, bar->PopupMenu());

    // Bound: the chained handlers call the earlier ones first, the two
    // conversions do not.
    heard.clear();
    int out = 0;
    edit->OnCaretMove(edit.get());
    edit->OnStyleConversion(edit.get(), 0, 0, out);
    edit->OnParaStyleConversion(edit.get(), 0, 0, out);
    // Three handlers were called but one word was heard: while bound, the conversions are the
    // toolbar's alone, and the caret event is passed on.
    EXPECT_EQ(heard, QStringList{QStringLiteral("caret")});

    bar->SetEdit(nullptr);
    EXPECT_EQ(bar->Edit(), nullptr);
    EXPECT_EQ(edit->PopupMenu, &own);
    heard.clear();
    edit->OnCaretMove(edit.get());
    edit->OnCurTextStyleChanged(edit.get());
    edit->OnCurParaStyleChanged(edit.get());
    edit->OnStyleConversion(edit.get(), 0, 0, out);
    edit->OnParaStyleConversion(edit.get(), 0, 0, out);
    // After unbinding, all five calls reach the editor's own handlers, once each.
    EXPECT_EQ(heard, (QStringList{"caret", "text", "para", "conv", "paraconv"}));

    // Rebinding and then destroying the editor first: the toolbar forgets it.
    bar->SetEdit(edit.get());
    // The editor dies while bound. The toolbar must drop its pointer by itself, as the update
    // below would otherwise use a freed editor.
    edit.reset();
    EXPECT_EQ(bar->Edit(), nullptr);
    bar->Actions()->ActionListUpdate();
}

// The right matters twice: when the list is filled it decides whether the entry is there, and when
// the entry is chosen it is asked for again.
TEST_F(RVToolBar, TheCommonStylesEntryNeedsTheRight)
{
    for (const bool right : {false, true}) {
        // Set before make(), which fills the list.
        signed_in_h::TSignedIn::SetCommonStylesRight(right);
        make();
        EXPECT_EQ(commandIndex(StyleListEditCommon) >= 0, right) << right;
        QStringList names;
        StylesCenter()->GetStyleNames(names);
        // The list holds the style names followed by the commands: with five names it has six
        // entries without the right and seven with it.
        EXPECT_EQ(bar->cmbStyles->count(), names.size() + (right ? 2 : 1));
        EXPECT_EQ(bar->cmbStyles->itemText(0), names.at(0));
        EXPECT_EQ(bar->cmbStyles->itemText(commandIndex(StyleListEditPrivate)),
                  QStringLiteral("Edit Private Styles..."));
        if (right) {
            // Chosen with the right: the configuration dialog opens.
            bool opened = false;
            // Any modal window will do here, since the test only asks whether one opens.
            onModal<QWidget>(opened, nullptr, false);
            bar->StyleListChosen(commandIndex(StyleListEditCommon));
            EXPECT_TRUE(opened);
            // The right gone since the refresh: choosing it does nothing.
            signed_in_h::TSignedIn::SetCommonStylesRight(false);
            onModal<QWidget>(opened, nullptr, false);
            // The list has not been refilled, so the entry still exists and can be chosen; only
            // the second look at the right stops it.
            bar->StyleListChosen(commandIndex(StyleListEditCommon));
            // No dialog loop runs this time, so the waiting timer has to be run here. Without it
            // the check would prove nothing, and the timer would outlive the variable it refers
            // to.
            QCoreApplication::processEvents();
            EXPECT_FALSE(opened);
        }
        bar.reset();
    }
}

TEST_F(RVToolBar, ChoosingAStyleConvertsTheSelectionAndTheLinkStyleOpensTheLinkDialog)
{
    make();
    setText(QStringLiteral("hello world"));
    QTextCursor c = edit->textCursor();
    c.setPosition(0);
    // The anchor is at 0 and the caret at 5, which selects "hello".
    c.setPosition(5, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    bar->StyleListChosen(styleIndex(QStringLiteral("Red")));
    // The style is checked in three places: the text, the list's current entry and the bold
    // attribute it brings.
    EXPECT_EQ(GetCurrentStyleName(edit.get(), edit->Style()), QStringLiteral("Red"));
    EXPECT_EQ(bar->cmbStyles->currentText(), QStringLiteral("Red"));
    EXPECT_TRUE(edit->Style().TextStyle(edit->CurTextStyleNo()).Bold);

    // The link style: the dialog instead of a conversion; Cancel changes
    // nothing, OK inserts the link and a space.
    const QString before = edit->SaveRtf();
    bool opened = false;
    onModal<THyperLinkEditForm>(opened, nullptr, false);
    bar->StyleListChosen(styleIndex(StylesCenter()->GetLinkStyleName()));
    EXPECT_TRUE(opened);
    // The whole RTF is compared, so a changed format would be noticed as well as changed text. The
    // selection has to survive too, because the second attempt replaces it.
    EXPECT_EQ(edit->SaveRtf(), before);

    onModal<THyperLinkEditForm>(
        opened, [](THyperLinkEditForm *f) { f->edText->setText(QStringLiteral("site")); }, true);
    bar->StyleListChosen(styleIndex(StylesCenter()->GetLinkStyleName()));
    EXPECT_TRUE(opened);
    // The link text and the space added after it replace "hello", and the old space before "world"
    // remains, which makes two spaces.
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("site  world"));
    QTextCursor at(edit->document());
    at.setPosition(2);
    EXPECT_TRUE(at.charFormat().isAnchor());
    EXPECT_TRUE(edit->Style().TextStyle(CurrentTextStyleNo(at)).Jump);
    // Position 5 is just behind the added space. That space must not belong to the link, or text
    // typed there would extend it.
    at.setPosition(5);
    EXPECT_FALSE(at.charFormat().isAnchor());
}

// Choosing another style with the caret inside a link asks first. Both answers are tried on the
// same text.
TEST_F(RVToolBar, TheRemovalQuestionInsideALink)
{
    make();
    // Called for the number of the link style in this editor's style table; the number is used
    // again in both rounds, after the text has been cleared.
    const int link = ApplyStyle(edit.get(), edit->Style(), StylesCenter()->GetLinkStyleName());
    for (const TMsgDlgBtn result : {mbCancel, mbOK}) {
        edit->clear();
        QTextCursor c = edit->textCursor();
        c.insertText(QStringLiteral("site"),
                     LinkCharFormat(edit->Style(), link, QStringLiteral("http://example.org"), QString()));
        // The caret is in the middle of "site" with nothing selected, so the toolbar has to
        // recognise the link from the caret alone.
        c.setPosition(2);
        edit->setTextCursor(c);
        answer(result);
        bar->StyleListChosen(styleIndex(QStringLiteral("Red")));
        ASSERT_EQ(answers->messages.size(), 1);
        EXPECT_EQ(answers->types.at(0), mtWarning);
        // The question names the target without the protocol in front of it.
        EXPECT_EQ(answers->messages.at(0), QStringLiteral("Remove link to\"example.org\"?"));
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("site"));
        // After Cancel the box must go back to the link style although the user had picked "Red";
        // after OK the pick stands.
        EXPECT_EQ(bar->cmbStyles->currentText(), result == mbCancel ? StylesCenter()->GetLinkStyleName()
                                                             : QStringLiteral("Red"))
            << result;
        // Jump marks a link style, so this tells whether the text is still a link; the text itself
        // is the same either way.
        EXPECT_EQ(edit->Style().TextStyle(edit->CurTextStyleNo()).Jump, result == mbCancel) << result;
    }
}

// An empty editor has no characters to carry a format, so the font has to be kept and applied to
// what is typed next.
TEST_F(RVToolBar, AnEmptyEditorTypesInTheDefaultFont)
{
    make();
    host.show();
    // The typed keys need a shown window and a focused editor.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSize(14);
    font.setBold(true);
    ASSERT_TRUE(bar->ApplyDefaultFont(font, QColor(Qt::darkGreen)));
    EXPECT_GE(bar->DefaultTextStyleNo, 0);
    EXPECT_EQ(bar->cmbFont->currentText(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(bar->cmbFontSize->currentText(), QStringLiteral("14"));
    EXPECT_TRUE(bar->Actions()->actBold->isChecked());
    edit->setFocus();
    QTest::keyClicks(edit.get(), QStringLiteral("abc"));
    QTextCursor c(edit->document());
    // Position 2 is inside "abc", so the style is read from typed text and not from the state of
    // the caret.
    c.setPosition(2);
    const TTextStyleInfo &s = edit->Style().TextStyle(CurrentTextStyleNo(c));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(s.FontName, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(s.Size, 14);
    EXPECT_TRUE(s.Bold);
    EXPECT_EQ(s.Color, QColor(Qt::darkGreen));
}

TEST_F(RVToolBar, FontBoxesApplyNameAndSizeAndASizeThatIsNoNumberCountsAsEight)
{
    make();
    setText(QStringLiteral("text"));
    edit->selectAll();
    // Each case gives what is typed, the size the text gets and what the box shows afterwards.
    // "abc" is no number, so it becomes 8 in both.
    const struct {
        const char *typed;
        double size;
        const char *shown;
    } cases[] = {{"", 8, "8"}, {"12", 12, "12"}, {"abc", 8, "8"}};
    for (const auto &k : cases) {
        // Starts each case from a value that none of them expects and lets waiting updates run, so
        // that an old update does not overwrite the typed text.
        bar->cmbFontSize->setEditText(QStringLiteral("10"));
        QCoreApplication::processEvents();
        bar->cmbFontSize->setEditText(QString::fromUtf8(k.typed));
        bar->ApplyFontSizeBox();
        EXPECT_EQ(edit->Style().TextStyle(edit->CurTextStyleNo()).Size, k.size) << k.typed;
        // The box then shows the size the text has.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->cmbFontSize->currentText() == QString::fromUtf8(k.shown); }))
            << k.typed << " " << bar->cmbFontSize->currentText().toStdString();
    }
    // The font must be installed: findText gives -1 for an unknown one, and the box would then be
    // left without a choice.
    bar->cmbFont->setCurrentIndex(bar->cmbFont->findText(QStringLiteral("Liberation Mono")));
    bar->ApplyFontNameBox();
    EXPECT_EQ(edit->Style().TextStyle(edit->CurTextStyleNo()).FontName, QStringLiteral("Liberation Mono"));
}

TEST_F(RVToolBar, BulletsOnAndOffOverTheSelectedParagraphs)
{
    make();
    // The line break makes two paragraphs, which lets the test see that the command covers the
    // whole selection.
    setText(QStringLiteral("one\ntwo"));
    edit->selectAll();
    TRVdmToolBar *m = bar->Actions();
    // The second round shows that switching bullets on again reuses the list style of the first;
    // the table must still hold one entry.
    for (int round = 0; round < 2; ++round) {
        m->actParaBullets->trigger();
        const QTextBlock first = edit->document()->firstBlock();
        ASSERT_NE(first.textList(), nullptr);
        // Both paragraphs belong to one list, not to two lists of one item each.
        EXPECT_EQ(first.textList(), first.next().textList());
        EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc);
        EXPECT_TRUE(m->actParaBullets->isChecked());
        ASSERT_EQ(edit->Style().ListStyles.size(), 1); // reused the second time
        const TListStyleInfo &l = edit->Style().ListStyles.at(0);
        EXPECT_EQ(l.MarkerFontName, QStringLiteral("Symbol"));
        EXPECT_EQ(l.LeftIndent, 24);
        m->actParaBullets->trigger();
        // Switching off has to release both paragraphs, so the first and the last are looked at.
        EXPECT_EQ(edit->document()->firstBlock().textList(), nullptr);
        EXPECT_EQ(edit->document()->lastBlock().textList(), nullptr);
        EXPECT_FALSE(m->actParaBullets->isChecked());
    }
}

// The table made through the dialog is saved as RTF once and loaded again for each command, so no
// command sees what an earlier one did.
TEST_F(RVToolBar, TableCommandsOnAThreeByThreeTable)
{
    make();
    TRVdmToolBar *m = bar->Actions();
    // Insert table through its dialog.
    bool opened = false;
    onModal<TRVTableSizeDialog>(
        opened,
        [](TRVTableSizeDialog *d) {
            d->edRows->setValue(3);
            d->edColumns->setValue(3);
        },
        true);
    m->rvActionInsertTable->trigger();
    ASSERT_TRUE(opened);
    const QString fresh = edit->SaveRtf();

    const auto prepare = [&] {
        // Loads the saved table and moves one block on, out of the paragraph before the table and
        // into its first cell.
        edit->LoadRtf(fresh);
        QTextCursor c(edit->document());
        c.movePosition(QTextCursor::NextBlock);
        QTextTable *t = c.currentTable();
        // Fills the cells row by row with "a" to "i". Row 1, column 1 gets 'a' + 1 * 3 + 1, which
        // is "e".
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                t->cellAt(r, k).firstCursorPosition().insertText(QString(QChar(u'a' + r * 3 + k)));
        // The caret goes to the middle cell, so there is a row or column on either side of it.
        edit->setTextCursor(t->cellAt(1, 1).firstCursorPosition());
        return t;
    };
    // Collects the tables lying directly in the document, in a list that is made anew at each
    // call, because the commands add and remove tables.
    const auto tables = [&] {
        QList<QTextTable *> out;
        for (QTextFrame *f : edit->document()->rootFrame()->childFrames())
            if (auto *t = qobject_cast<QTextTable *>(f))
                out << t;
        return out;
    };
    // Gives rows by columns, such as "3x3", or a null string when there is no table with that
    // index.
    const auto size = [&](int i) {
        const QList<QTextTable *> t = tables();
        return i < t.size() ? QStringLiteral("%1x%2").arg(t.at(i)->rows()).arg(t.at(i)->columns()) : QString();
    };
    prepare();
    EXPECT_EQ(size(0), QStringLiteral("3x3"));

    // The expected sizes of the first and second table after one command on the 3x3 table. The
    // split has the caret in row 1: row 0 stays as "1x3", rows 1 and 2 become a second table of
    // "2x3".
    const struct {
        QAction *action;
        const char *first, *second;
    } cases[] = {{m->rvActionTableInsertRowsBelow, "4x3", ""}, {m->rvActionTableInsertRowsAbove, "4x3", ""},
                 {m->rvActionTableInsertColLeft, "3x4", ""},   {m->rvActionTableInsertColRight, "3x4", ""},
                 {m->rvActionTableDeleteRows, "2x3", ""},      {m->rvActionTableDeleteCols, "3x2", ""},
                 {m->rvActionTableDeleteTable, "", ""},        {m->rvActionTableSplit, "1x3", "2x3"}};
    for (const auto &k : cases) {
        prepare();
        // The caret was just set on newly loaded text, so the actions' states are brought up to
        // date before one is triggered.
        m->ActionListUpdate();
        k.action->trigger();
        EXPECT_EQ(size(0), QString::fromLatin1(k.first)) << k.action->objectName().toStdString();
        EXPECT_EQ(size(1), QString::fromLatin1(k.second)) << k.action->objectName().toStdString();
    }
    // Rows inserted below and above the caret's row.
    QTextTable *t = prepare();
    m->rvActionTableInsertRowsAbove->trigger();
    // The new row takes index 1, where the caret's row was, and pushes "e" down to row 2. The size
    // alone could not tell above from below.
    EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().text(), QString());
    EXPECT_EQ(t->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("e"));
    // The split-off rows keep their text.
    prepare();
    m->rvActionTableSplit->trigger();
    ASSERT_EQ(tables().size(), 2);
    // The caret's row is the first of the new table, so "e" moves from row 1 to row 0 and keeps
    // its column.
    EXPECT_EQ(tables().at(1)->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("e"));

    // Merge two cells, then split them back through the dialog.
    t = prepare();
    QTextCursor sel = t->cellAt(0, 0).firstCursorPosition();
    // A selection that starts in one cell and ends in another covers both cells, which is what the
    // merge works on.
    sel.setPosition(t->cellAt(0, 1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    edit->setTextCursor(sel);
    m->rvActionTableMergeCells->trigger();
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
    // The split works on the cell with the caret, so the selection is given up for a caret in the
    // merged cell.
    edit->setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    onModal<TRVTableSizeDialog>(
        opened, [](TRVTableSizeDialog *d) { d->edColumns->setValue(2); }, true);
    m->rvActionTableSplitCells->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 1);

    // Convert to text with a separator of the dialog.
    prepare();
    // Button 1 is the choice whose separator is the semicolon, as the expected text shows.
    onModal<TRVTableToTextDialog>(opened, [](TRVTableToTextDialog *d) { d->Choice->button(1)->setChecked(true); },
                                  true);
    m->rvActionTableToText->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(tables().isEmpty());
    // Each row becomes a line. The text is searched and not compared as a whole, because
    // paragraphs outside the table remain.
    EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("a;b;c\nd;e;f\ng;h;i"))) << edit->toPlainText().toStdString();
}

// With a data-aware editor, being read-only does not settle the matter: the source's AutoEdit and
// the dataset's state count as well.
TEST_F(RVToolBar, CanModifyOfADataAwareEditorFollowsItsSourceAndState)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("BODY"), ftMemo);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("{\\rtf1 text}")});
    ds.First();
    TDataSource source;
    source.SetDataSet(&ds);
    auto *db = new TDBRichEdit2(&host);
    db->SetDataSource(&source);
    db->SetDataField(QStringLiteral("BODY"));
    make(true, db);

    // Any one of three things is enough: AutoEdit, a dataset in edit mode, or an editor that is
    // not read-only. The third case has none of them and is the only one refused.
    const struct {
        bool autoEdit, edit, readOnly, expected;
    } cases[] = {{true, false, true, true},   {false, false, false, true}, {false, false, true, false},
                 {false, true, true, true}};
    for (const auto &k : cases) {
        source.AutoEdit = k.autoEdit;
        db->SetReadOnly(k.readOnly);
        // The dataset keeps its state from case to case, so it is moved to the wanted one
        // explicitly.
        if (k.edit)
            ds.Edit();
        else if (ds.State() != dsBrowse)
            ds.Cancel();
        bar->Actions()->ActionListUpdate();
        EXPECT_EQ(bar->CanModify(), k.expected) << k.autoEdit << k.edit << k.readOnly;
        // The controls have to follow the same answer as CanModify, or the bar would offer
        // commands that it refuses.
        EXPECT_EQ(bar->cmbFontSize->isEnabled(), k.expected);
        EXPECT_EQ(bar->Actions()->actPaste->isEnabled(), k.expected);
    }
    if (ds.State() != dsBrowse)
        ds.Cancel();
    // A plain editor: not read-only; no editor: false.
    TRichEdit2 plain(&host);
    // The toolbar moves from the data-aware editor to a plain one without being rebuilt; from here
    // only the read-only flag counts.
    bar->SetEdit(&plain);
    plain.setReadOnly(true);
    EXPECT_FALSE(bar->CanModify());
    plain.setReadOnly(false);
    EXPECT_TRUE(bar->CanModify());
    bar->SetEdit(nullptr);
    EXPECT_FALSE(bar->CanModify());
    bar.reset();
    // Deleted by hand, after the toolbar has let go of it and before source and ds leave the
    // stack; as a child of host it would outlive both.
    delete db;
}

// Three combinations: no worker, a worker with a data-aware editor, and a worker with a plain one.
// The button appears in the last only.
TEST_F(RVToolBar, TheLetterFieldButtonNeedsAWorkerAndAFreeStandingEditor)
{
    TDBRichEdit2 db(&host);
    const struct {
        bool worker, freeStanding, shown;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto &k : cases) {
        // Starts from an empty list, so a worker of the round before does not count and the menu
        // can have at most one entry.
        LetterFieldWorkers().Clear();
        letter_worker_h::TTestWorker *worker = nullptr;
        if (k.worker) {
            auto w = std::make_unique<letter_worker_h::TTestWorker>();
            worker = w.get();
            // The list takes over the worker; the pointer kept here does not own it.
            LetterFieldWorkers().Add(std::move(w));
        }
        // Null makes the fixture's plain editor the bound one. The data-aware editor needs no
        // source here, since its kind alone decides.
        make(true, k.freeStanding ? nullptr : static_cast<TRichViewEdit *>(&db));
        EXPECT_EQ(bar->btnLetterField != nullptr, k.shown) << k.worker << k.freeStanding;
        if (k.shown) {
            // Right after the link button; its menu offers the worker.
            const QList<QAction *> all = bar->actions();
            int link = -1;
            // The button's place is looked up through the widget of each action, as the bar knows
            // its order only by actions.
            for (int i = 0; i < all.size(); ++i)
                if (bar->widgetForAction(all.at(i)) == bar->btnLink)
                    link = i;
            ASSERT_GE(link, 0);
            EXPECT_EQ(bar->widgetForAction(all.at(link + 1)), bar->btnLetterField);
            // The menu is filled on demand, so the test asks for it before reading the entries.
            bar->FillLetterFieldMenu();
            const QList<QAction *> items = bar->btnLetterField->menu()->actions();
            ASSERT_EQ(items.size(), 1);
            EXPECT_EQ(items.at(0)->text(), QStringLiteral("Patient"));
            items.at(0)->trigger();
            EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("Patient added")))
                << edit->toPlainText().toStdString();
            // On a field the menu stays empty; unbinding takes the button away.
            QTextCursor c = edit->textCursor();
            // The worker's text has just been put into the editor, and position 1 lies inside it.
            c.setPosition(1);
            edit->setTextCursor(c);
            bar->FillLetterFieldMenu();
            EXPECT_TRUE(bar->btnLetterField->menu()->actions().isEmpty());
            bar->SetEdit(nullptr);
            // The pointer must be null as well, so nobody can reach a removed button through it.
            EXPECT_EQ(bar->btnLetterField, nullptr);
        }
        (void)worker;
        bar.reset();
    }
}

} // namespace test_rvtoolbar
