// Pop-up menu defaults (key, file, set, reset, owner's answers), the
// validated input box, the check-list chooser, the tree of named values,
// the plain text of rich text, text insertion and the folder picker's
// mapping.
#include "orv_lib/proto/ui/lists/pmdefaults.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/inifile.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace test_smalldialogs_cpp {

// Runs body on each modal dialog of type D as it shows, times times.
template <class D>
void whenModal(const std::function<void(D *)> &body, int times = 1)
{
    // The timer only fires once an event loop runs, so whenModal must be called before the call
    // that opens the dialog. That call blocks in the dialog's own loop, and the body then runs
    // inside it.
    QTimer::singleShot(0, [body, times] {
        D *d = nullptr;
        (void)QTest::qWaitFor([&] {
            // The visibility check keeps a watcher from taking a dialog that has already been
            // closed but still exists. The wait processes events, so a dialog that is slow to
            // appear gets up to three seconds.
            d = qobject_cast<D *>(QApplication::activeModalWidget());
            return d && d->isVisible();
        }, 3000);
        // A fatal assertion returns from this lambda only. The body is then skipped, while the
        // test that queued it carries on.
        ASSERT_NE(d, nullptr);
        // The next watcher is queued before body runs, so it is pending whatever body does to the
        // dialog. With times = 3 the chain counts 3, 2, 1 and body runs once per step.
        if (times > 1)
            whenModal<D>(body, times - 1);
        body(d);
    });
}

// A form that answers the menu defaults' questions.
class OwnerForm : public QWidget, public IPopupMenuDefaults
{
    Q_OBJECT
public:
    // Action 0 asks which item should be the default, answered as a zero-based index in Result.
    // Action 1 asks whether a reset may delete the remembered key; there the return value is the
    // whole answer and Result stays untouched.
    bool QueryDefault(QMenu *, int Action, int &Result) override
    {
        asked << Action;
        // A negative defaultIndex means the form has no opinion, so the call returns false and the
        // menu code has to choose for itself.
        if (Action == 0 && defaultIndex >= 0) {
            Result = defaultIndex;
            return true;
        }
        return Action == 1 && deleteOnReset;
    }
    bool AllowButtonCaption(QMenu *, QToolButton *) override { return allowCaption; }
    // The change notice arrives as an ordinary Qt event, recognised by its C++ class. Returning
    // true marks it as handled; other events must still reach QWidget or the form would stop
    // working as a widget.
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<TPMDefaultChangedEvent *>(e)) {
            changedMenus << m->Menu.data();
            return true;
        }
        return QWidget::event(e);
    }
    QList<int> asked;
    int defaultIndex = -1;
    bool deleteOnReset = true, allowCaption = true;
    QList<QMenu *> changedMenus;
};

// Fixture that points both settings locations at temporary folders and builds a three-item menu
// with a tool button on an OwnerForm. The stored files thus start out absent for each test.
class PMDefaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its temporary folders.
        ASSERT_TRUE(base.isValid() && user.isValid());
        // The old values are read before they are overwritten, because they outlive the fixture
        // and TearDown has to put them back for later tests.
        savedProgram = GetProgramFileName();
        savedUser = GetUserSettingsPath();
        // No file called prog is created; only its folder counts, since the common defaults file
        // is expected next to it.
        SetProgramFileName(base.filePath(QStringLiteral("prog")));
        SetUserSettingsPath(user.path());
        // The parent matters twice: the form's class name becomes part of the storage key, and the
        // form is the owner that gets the questions and the change event. It also deletes the
        // menu, so TearDown does not.
        menu = new QMenu(&form);
        menu->setObjectName(QStringLiteral("pmPrint"));
        // The object name is what gets stored, while the caption drops the first two letters:
        // miPrint shows as "Print". The different strings let the tests tell a stored name from a
        // button caption.
        for (const char *n : {"miPrint", "miPreview", "miExport"}) {
            QAction *a = menu->addAction(QString::fromLatin1(n).mid(2));
            a->setObjectName(QString::fromLatin1(n));
        }
        button = new QToolButton(&form);
        button->setMenu(menu);
    }
    void TearDown() override
    {
        SetProgramFileName(savedProgram);
        SetUserSettingsPath(savedUser);
    }
    // Looks through nested menus as well, because findChild is recursive, and returns null for an
    // unknown name. The per-item entries are named after their item plus "SetDefault".
    QAction *radio(const QString &name) { return menu->findChild<QAction *>(name); }
    QString stored(bool common) const
    {
        return TIniFile(PMDefaultsWriteFile(common)).ReadString(PMDefaultsSection, key, QStringLiteral("<none>"));
    }
    // Declared before the form, so the folders are removed only after the form and its menus are
    // destroyed.
    QTemporaryDir base, user;
    QString savedProgram, savedUser;
    OwnerForm form;
    QMenu *menu = nullptr;
    QToolButton *button = nullptr;
    // The key is the qualified class name of the form, directly followed by the menu's object
    // name, then "-3" for the set-up number used in these tests.
    const QString key = QStringLiteral("test_smalldialogs_cpp::OwnerFormpmPrint-3");
};

TEST_F(PMDefaults, KeyAndFiles)
{
    EXPECT_EQ(GetPMDefaultsKey(menu, 3), key);
    // Number 0 adds no suffix at all. A menu tag takes the place of the number: with tag 5 and
    // number 3 the key ends in "_5", not in "-3".
    EXPECT_EQ(GetPMDefaultsKey(menu, 0), QStringLiteral("test_smalldialogs_cpp::OwnerFormpmPrint"));
    SetPMTag(menu, 5);
    EXPECT_EQ(GetPMDefaultsKey(menu, 3), QStringLiteral("test_smalldialogs_cpp::OwnerFormpmPrint_5"));
    EXPECT_EQ(PMDefaultsWriteFile(true), base.filePath(QStringLiteral("PopupMenuDefaults.ini")));
    EXPECT_EQ(PMDefaultsWriteFile(false), user.filePath(QStringLiteral("PopupMenuDefaults.ini")));
    // Not common: the user folder's file only once it exists.
    EXPECT_EQ(PMDefaultsReadFile(false), QDir(WorkingDir()).exists(QStringLiteral("PopupMenuDefaults.ini"))
                                             ? QDir(WorkingDir()).filePath(QStringLiteral("PopupMenuDefaults.ini"))
                                             : PMDefaultsWriteFile(false));
    // A null menu and a menu without actions are both refused with an exception, so callers must
    // add the items before the set-up.
    EXPECT_THROW(SetupPMDefaults(nullptr, 1, false), EDBKernelError);
    QMenu empty;
    EXPECT_THROW(SetupPMDefaults(&empty, 1, false), EDBKernelError);
    EXPECT_THROW(ClickDefaultOrPopup(&empty), EDBKernelError);
}

TEST_F(PMDefaults, ChosenDefaultIsWrittenReadBackAndReset)
{
    // This makes the user file exist before the set-up reads it. The unrelated key x also shows at
    // the end that a reset removes just the menu's own key.
    TIniFile(PMDefaultsWriteFile(false)).WriteString(PMDefaultsSection, QStringLiteral("x"), QStringLiteral("y"));
    SetupPMDefaults(menu, 3, false);
    // Nothing remembered, no answer: the first item.
    EXPECT_EQ(GetDefaultMenuItem(menu)->objectName(), QStringLiteral("miPrint"));
    EXPECT_EQ(form.asked, QList<int>{0});
    EXPECT_EQ(button->text(), QStringLiteral("Print"));
    // The set-up appends its submenu behind the caller's items, so code that walks the menu's
    // actions afterwards meets one that is not a choice.
    QAction *group = menu->actions().last();
    ASSERT_EQ(group->objectName(), PMDefaultsGroupName);
    EXPECT_EQ(group->text(), QStringLiteral("Элемент меню по умолчанию..."));
    ASSERT_NE(radio(QStringLiteral("miExportSetDefault")), nullptr);
    EXPECT_EQ(radio(QStringLiteral("miExportSetDefault"))->data().toInt(), 3);
    EXPECT_TRUE(radio(QStringLiteral("miPrintSetDefault"))->isChecked());
    EXPECT_EQ(radio(PMResetDefaultsName)->text(), QStringLiteral("Сбросить настройки по умолчанию"));

    // One trigger has four effects checked below: the menu's default action, the stored name, the
    // button caption and the event to the owner. The common file must stay untouched, as the
    // set-up was made with common = false.
    radio(QStringLiteral("miExportSetDefault"))->trigger();
    EXPECT_EQ(menu->defaultAction()->objectName(), QStringLiteral("miExport"));
    EXPECT_EQ(stored(false), QStringLiteral("miExport"));
    EXPECT_EQ(stored(true), QStringLiteral("<none>"));
    EXPECT_EQ(button->text(), QStringLiteral("Export"));
    // The wait runs the event loop, so the test does not depend on the notice being delivered
    // within trigger(). The comparison after it also demands exactly one notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.changedMenus.isEmpty(); }, 2000));
    EXPECT_EQ(form.changedMenus, QList<QMenu *>{menu});

    // A second set-up of the same menu adds no second submenu.
    SetupPMDefaults(menu, 3, false);
    EXPECT_EQ(menu->findChildren<QMenu *>(PMDefaultsGroupName).size(), 1);

    // A new menu of the same form reads it back.
    QMenu again(&form);
    // The same object name under the same form class gives the same key as the first menu, and
    // that is how the stored choice is found.
    again.setObjectName(QStringLiteral("pmPrint"));
    for (const char *n : {"miPrint", "miPreview", "miExport"})
        again.addAction(QString::fromLatin1(n))->setObjectName(QString::fromLatin1(n));
    SetupPMDefaults(&again, 3, false);
    EXPECT_EQ(again.defaultAction()->objectName(), QStringLiteral("miExport"));
    // Clicking the default runs it.
    int ran = 0;
    QObject::connect(again.defaultAction(), &QAction::triggered, [&] { ++ran; });
    // With a default action set, the call triggers that action instead of opening the menu, so the
    // counter must go from 0 to 1.
    ClickDefaultOrPopup(&again, button);
    EXPECT_EQ(ran, 1);

    // Reset: no default, no check, the key gone when the owner agrees.
    radio(PMResetDefaultsName)->trigger();
    // The reset acts on the first menu and asks the owner with Action 1. deleteOnReset is true
    // here, so the key is erased from the file too.
    EXPECT_EQ(menu->defaultAction(), nullptr);
    EXPECT_FALSE(radio(QStringLiteral("miExportSetDefault"))->isChecked());
    EXPECT_EQ(stored(false), QStringLiteral("<none>"));
    EXPECT_EQ(TIniFile(PMDefaultsWriteFile(false)).ReadString(PMDefaultsSection, "x", ""), QStringLiteral("y"));
}

TEST_F(PMDefaults, CommonDefaultsAndFallbacks)
{
    // Remembered without the number, in the common file.
    TIniFile(PMDefaultsWriteFile(true))
        .WriteString(PMDefaultsSection, QStringLiteral("test_smalldialogs_cpp::OwnerFormpmPrint"),
                     QStringLiteral("miPreview"));
    // The file has no key ending in "-3", so the lookup falls back to the key without a number and
    // finds miPreview.
    SetupPMDefaults(menu, 3, true);
    EXPECT_EQ(menu->defaultAction()->objectName(), QStringLiteral("miPreview"));
    // The sign of the entry's data differs between the two kinds of set-up: negative here with
    // common = true, positive 3 for miExport in the test with common = false.
    EXPECT_LT(radio(QStringLiteral("miPreviewSetDefault"))->data().toInt(), 0);
    // A new choice is written under the numbered key even though the old one was read from the
    // plain key, and it goes to the common file.
    radio(QStringLiteral("miExportSetDefault"))->trigger();
    EXPECT_EQ(stored(true), QStringLiteral("miExport"));
    EXPECT_EQ(stored(false), QStringLiteral("<none>"));
    // QueryDefault now returns false for Action 1, so the reset must leave the stored key alone.
    form.deleteOnReset = false;
    radio(PMResetDefaultsName)->trigger();
    EXPECT_EQ(stored(true), QStringLiteral("miExport")) << "the owner kept it";

    // A remembered item that no longer exists: the owner's answer.
    QMenu other(&form);
    other.setObjectName(QStringLiteral("pmPrint"));
    for (const char *n : {"miA", "miB"})
        other.addAction(QString::fromLatin1(n))->setObjectName(QString::fromLatin1(n));
    // The stored names miExport and miPreview match neither miA nor miB, so the owner is asked,
    // and index 1 selects the second item, miB.
    form.defaultIndex = 1;
    form.allowCaption = false;
    button->setText(QStringLiteral("kept"));
    // The set-up receives only the menu, so the button has to be linked to it beforehand.
    // Otherwise the unchanged caption would prove nothing about AllowButtonCaption.
    button->setMenu(&other);
    SetupPMDefaults(&other, 3, true);
    EXPECT_EQ(other.defaultAction()->objectName(), QStringLiteral("miB"));
    EXPECT_EQ(button->text(), QStringLiteral("kept"));
}

// Covers both ways out of the input loop. A refused text is shown again as the validator left it,
// an accepted one is written to value, and Cancel ends the loop with false.
TEST(InputQueryValidated, RepeatsUntilAcceptedOrCancelled)
{
    int shown = 0;
    // The validator refuses "bad", upper-cases what it refuses.
    const TInputValidator validator = [](QString &v) {
        // The comparison is case-sensitive, so "bad one" is refused and becomes "BAD ONE", a text
        // this validator would itself accept.
        if (v.startsWith(QLatin1String("bad"))) {
            v = v.toUpper();
            return false;
        }
        return true;
    };
    // Two rounds are expected: "start" is replaced by "bad one" and refused, then "BAD ONE" is
    // replaced by "good" and accepted.
    whenModal<QInputDialog>(
        [&](QInputDialog *d) {
            ++shown;
            if (shown == 1) {
                EXPECT_EQ(d->textValue(), QStringLiteral("start"));
                d->findChild<QLineEdit *>()->setText(QStringLiteral("bad one"));
            } else if (shown == 2) {
                EXPECT_EQ(d->textValue(), QStringLiteral("BAD ONE"));
                d->findChild<QLineEdit *>()->setText(QStringLiteral("good"));
            }
            // Return in the edit field accepts the dialog as a user would, so the typed text goes
            // through the normal path to the validator.
            QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return);
        },
        2);
    QString value = QStringLiteral("start");
    EXPECT_TRUE(InputQueryValidated(QStringLiteral("Код"), QStringLiteral("Введите код"), value, validator));
    EXPECT_EQ(value, QStringLiteral("good"));
    EXPECT_EQ(shown, 2);

    // A validator that always refuses: open until Cancel.
    shown = 0;
    whenModal<QInputDialog>(
        [&](QInputDialog *d) {
            // Rounds 1 and 2 accept and are refused by the validator; round 3 cancels. The count
            // of 3 proves that a refusal never ends the query by itself.
            if (++shown < 3)
                d->accept();
            else
                d->reject();
        },
        3);
    value = QStringLiteral("x");
    EXPECT_FALSE(InputQueryValidated(QStringLiteral("c"), QStringLiteral("p"), value, [](QString &) { return false; }));
    EXPECT_EQ(shown, 3);
}

// SelectItems and SelectStrings both take the list by reference and replace its contents with the
// chosen lines, so the caller's original list is gone afterwards.
TEST(AddList, CheckAllNoneAndTheChosenLines)
{
    QList<std::pair<QString, QVariant>> items{{QStringLiteral("PATIENT   Пациенты"), 1},
                                               {QStringLiteral("VISIT     Визиты"), 2},
                                               {QStringLiteral("DOCTOR    Врачи"), 3}};
    whenModal<TfAddList>([](TfAddList *d) {
        EXPECT_EQ(d->CheckList->item(0)->checkState(), Qt::Unchecked);
        // The keyboard shortcut needs an active window, so the test waits for activation before
        // sending Ctrl+A.
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        QTest::keyClick(d->CheckList, Qt::Key_A, Qt::ControlModifier); // check all
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d->CheckList->item(i)->checkState(), Qt::Checked);
        d->mInvUnCheckAll->trigger();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d->CheckList->item(i)->checkState(), Qt::Unchecked);
        // The lines are ticked in reverse order, 2 before 0, yet the result is expected in list
        // order: values 1 and 3.
        d->CheckList->item(2)->setCheckState(Qt::Checked);
        d->CheckList->item(0)->setCheckState(Qt::Checked);
        d->bApply->click();
    });
    ASSERT_TRUE(TfAddList::SelectItems(items, false));
    // Fatal on purpose, because the at() calls below would be out of range with a shorter list.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).second.toInt(), 1);
    EXPECT_EQ(items.at(1).second.toInt(), 3);

    QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    whenModal<TfAddList>([](TfAddList *d) {
        EXPECT_EQ(d->CheckList->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(d->CheckList->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(d->CheckList->item(2)->checkState(), Qt::Checked);
        d->bCancel->click();
    });
    // "B,C" is a comma-separated list of names to tick at the start. Cancelling returns false and
    // empties names, so a caller that still needs the input must keep a copy.
    EXPECT_FALSE(TfAddList::SelectStrings(names, QStringLiteral("B,C")));
    EXPECT_TRUE(names.isEmpty());
}

TEST(TreeSelect, LoadsValuesBuildsTheTreeAndSelects)
{
    TOrvClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("SQL"), ftString, 80);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("Пациенты"), QStringLiteral("select * from PATIENT")});
    ds.AppendRecord({QStringLiteral("Визиты"), QStringLiteral("select * from VISIT")});
    // The name from the first row comes again with another statement. The later value wins but
    // keeps the first row's position, so three rows give two entries.
    ds.AppendRecord({QStringLiteral("Пациенты"), QStringLiteral("select ID from PATIENT")});
    TfmTreeSelectDlg dlg;
    dlg.LoadValues(&ds, QStringLiteral("NAME"), QStringLiteral("SQL"));
    EXPECT_EQ(dlg.Values, (QStringList{QStringLiteral("Пациенты=select ID from PATIENT"),
                                       QStringLiteral("Визиты=select * from VISIT")}));
    QStringList selected;
    // The handler must run once for the button and once for the double click. The plain click in
    // between adds nothing, which is why two names are expected.
    dlg.OnSelect = [&](TfmTreeSelectDlg *s) { selected << s->GetSelectedName(); };
    EXPECT_TRUE(dlg.GetSelectedName().isEmpty());
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ASSERT_EQ(dlg.TreeView->topLevelItemCount(), 2);
    // The tree sorts its items while Values keeps load order, so a tree index must not be used as
    // an index into Values.
    EXPECT_EQ(dlg.TreeView->topLevelItem(0)->text(0), QStringLiteral("Визиты")) << "sorted by text";
    QTreeWidgetItem *patients = dlg.TreeView->topLevelItem(1);
    dlg.TreeView->setCurrentItem(patients);
    EXPECT_EQ(dlg.SQLMemo->toPlainText(), QStringLiteral("select ID from PATIENT"));
    dlg.btnSelect->click();
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the tree widget itself.
    const QPoint at = dlg.TreeView->visualItemRect(patients).center();
    QTest::mouseClick(dlg.TreeView->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dlg.TreeView->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(selected, (QStringList{QStringLiteral("Пациенты"), QStringLiteral("Пациенты")}));
}

// Paragraphs and line breaks both become CR LF, with none after the last line, and differently
// formatted runs within a line are joined without a gap.
TEST(RichText, PlainTextOfDocumentsAndEditors)
{
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<p>Первый</p><p>Второй</p>"));
    TTextDocumentItems items(&doc);
    EXPECT_EQ(RichDocumentPlainText(&items), QStringLiteral("Первый\r\nВторой"));
    doc.setHtml(QStringLiteral("<p>one <b>bold</b> two<br>next</p>"));
    const TTextDocumentItems mixed(&doc);
    EXPECT_EQ(RichDocumentPlainText(&mixed), QStringLiteral("one bold two\r\nnext"));
    EXPECT_EQ(RichDocumentPlainText(nullptr), QString());

    // An editor without items gives the plain text of its RTF.
    struct Edit : IRichTextEdit {
        // A null document makes RichTextEditPlainText fall back to the RTF string; the check
        // further down sets it to show the other branch.
        IRichDocument *doc = nullptr;
        QString rtf;
        IRichDocument *RichDocument() const override { return doc; }
        QString RtfText() const override { return rtf; }
    } edit;
    edit.rtf = QStringLiteral("{\\rtf1\\ansi Hello\\par World}");
    // Trimming and dropping CR limits this check to the words and the single break between them,
    // whatever surrounds them in the converted text.
    EXPECT_EQ(RichTextEditPlainText(&edit).trimmed().remove(QLatin1Char('\r')), QStringLiteral("Hello\nWorld"));
    doc.setHtml(QStringLiteral("<p>a</p><p>b</p>"));
    TTextDocumentItems ab(&doc);
    // The RTF still holds the Hello text, so getting "a" and "b" shows that the document's items
    // take precedence over it.
    edit.doc = &ab;
    EXPECT_EQ(RichTextEditPlainText(&edit), QStringLiteral("a\r\nb"));
}

TEST(InsertTextAtCaret, CaretPositions)
{
    struct Case {
        const char *text;
        int caret;
        const char *insert, *result;
        int after;
    };
    // In the first row XY goes in after "abc" and the caret moves from 3 to 3 + 2 = 5. In the
    // second it is appended after six characters and ends at 6 + 2 = 8.
    const Case cases[] = {
        {"abcdef", 3, "XY", "abcXYdef", 5},
        {"abcdef", 0, "XY", "abcdefXY", 8}, // a caret at 0 inserts at the end
        {"", 0, "XY", "XY", 2},
    };
    for (const Case &c : cases) {
        QPlainTextEdit memo;
        memo.setPlainText(QString::fromUtf8(c.text));
        QTextCursor cur = memo.textCursor();
        cur.setPosition(c.caret);
        // textCursor() returns a copy, so the moved cursor has no effect on the editor until it is
        // set back.
        memo.setTextCursor(cur);
        InsertTextAtCaret(&memo, QString::fromUtf8(c.insert));
        EXPECT_EQ(memo.toPlainText(), QString::fromUtf8(c.result));
        EXPECT_EQ(memo.textCursor().position(), c.after);
        EXPECT_FALSE(memo.textCursor().hasSelection());
    }
}

// Path and folder exclude each other: setting a path switches the folder to bffsCustom, and
// setting a named folder clears the path.
TEST(BrowseForFolder, FolderPathAndShellNumbers)
{
    TBrowseForFolderDialog d;
    EXPECT_EQ(d.Options, BffOpt(bfffReturnOnlyFSDirs));
    EXPECT_EQ(d.RootFolder(), bffsDesktop);
    d.SetCurrentPath(QStringLiteral("/tmp"));
    EXPECT_EQ(d.CurrentFolder(), bffsCustom);
    EXPECT_EQ(d.StartPath(), QStringLiteral("/tmp"));
    d.SetCurrentFolder(bffsPersonal);
    EXPECT_TRUE(d.CurrentPath().isEmpty());
    EXPECT_EQ(BffFolderShellNumber(bffsDesktop), 0);
    EXPECT_EQ(BffFolderShellNumber(bffsStartMenu), 11);
    EXPECT_EQ(BffFolderShellNumber(bffsDesktopDirectory), 16);
    EXPECT_EQ(BffFolderShellNumber(bffsAltStartup), 29);
    EXPECT_EQ(BffFolderShellNumber(bffsHistory), 33);
    EXPECT_EQ(BffFolderShellNumber(bffsCommonAppData), 34);
    // Two options produce three bits, 0x31 in all, so the mapping is not one bit per option.
    EXPECT_EQ(BffOptionsShellFlags(BffOpt(bfffReturnOnlyFSDirs) | BffOpt(bfffEditBox)), 0x1u | 0x10u | 0x20u);

    // A run: the chosen folder comes back as a path, OnChange may refuse OK.
    QTemporaryDir dir;
    d.SetCurrentPath(dir.path());
    QStringList changes;
    // The handler leaves its two reference arguments as it received them, so it does not stand in
    // the way of accepting the dialog.
    d.OnChange = [&](TBrowseForFolderDialog *, const QString &p, bool &, QString &) { changes << p; };
    // Watching for plain QDialog matches every subclass, so the test need not know which dialog
    // Execute opens.
    whenModal<QDialog>([&](QDialog *f) { f->accept(); });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.CurrentPath(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(d.DisplayName, QFileInfo(dir.path()).fileName());
}

TEST(Pickers, ColourKeptAsTColorAndFontCopiedBackOnOk)
{
    // $00BBGGRR in, the dialog starts there; cancel keeps the colour.
    whenModal<QColorDialog>([](QColorDialog *d) {
        // 0x332211 splits into blue 33, green 22 and red 11, while QColor takes red first. A
        // swapped order would show up here, since all three bytes differ.
        EXPECT_EQ(d->currentColor(), QColor(0x11, 0x22, 0x33));
        d->reject();
    });
    EXPECT_EQ(PickColor(0x332211u), 0x332211u);
    whenModal<QColorDialog>([](QColorDialog *d) {
        d->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        d->accept();
    });
    // Red AA, green BB and blue CC are packed back with blue highest, giving 0xCCBBAA.
    EXPECT_EQ(PickColor(0x332211u), 0xCCBBAAu);

    QFont font = QApplication::font();
    font.setPointSize(10);
    // Queues one font dialog run and returns at once, so it must be called before PickFont. The
    // flag is captured by value because the inner lambda runs after this one has returned.
    const auto pick14 = [](bool ok) {
        whenModal<QFontDialog>([ok](QFontDialog *d) {
            EXPECT_EQ(d->currentFont().pointSize(), 10);
            QFont f = d->currentFont();
            // The size is changed even when the dialog is about to be cancelled, so the later
            // check for 10 proves that Cancel discards the edit.
            f.setPointSize(14);
            d->setCurrentFont(f);
            ok ? d->accept() : d->reject();
        });
    };
    pick14(false);
    EXPECT_FALSE(PickFont(font));
    EXPECT_EQ(font.pointSize(), 10);
    pick14(true);
    EXPECT_TRUE(PickFont(font));
    EXPECT_EQ(font.pointSize(), 14);
}

TEST(IDListManager, DragDataCarriesNamesAndLines)
{
    // The returned object belongs to the caller, so the test wraps it at once. Plain text carries
    // just the part before "=", while the manager's own format keeps the full lines.
    std::unique_ptr<QMimeData> d(
        TIDListManager::Instance().MakeMimeData({QStringLiteral("PATIENT=12"), QStringLiteral("VISIT=7")}));
    EXPECT_EQ(d->text(), QStringLiteral("PATIENT\nVISIT"));
    EXPECT_EQ(QString::fromUtf8(d->data(TIDListManager::IDListMimeType)), QStringLiteral("PATIENT=12\nVISIT=7"));
    EXPECT_EQ(&TIDListManager::Instance(), &TIDListManager::Instance());
}

TEST(AboutBox, ShowsTheVersion)
{
    whenModal<TAboutBox>([](TAboutBox *b) {
        EXPECT_EQ(b->windowTitle(), QStringLiteral("О программе"));
        EXPECT_EQ(b->Version->text(), ProgramVersionText());
        EXPECT_EQ(b->Contacts.size(), 4);
        // ShowAboutBox blocks until the box closes, so this click is what lets the test finish.
        b->OKButton->click();
    });
    ShowAboutBox(QStringLiteral("О программе"));
}

} // namespace test_smalldialogs_cpp

#include "test_smalldialogs.moc"
