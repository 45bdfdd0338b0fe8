// The custom form: Ctrl+A and Ctrl+U in edits, Enter as Tab through the
// key-press hook, embedded lists following their tab page and modal
// windows, Busy refusing to close, the update lock, required labels
// re-marked by the posted message, the hidden-window message, and shortcut
// routing to owned windows.  Offscreen.
#include "orv_lib/common/core/singletons.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/forms/msghook.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_customform {

// An embedded list window that records the activation notices sent to it
// (the system's own, spontaneous ones are not counted).
class ListProbe : public QWidget
{
public:
    using QWidget::QWidget;
    QStringList Notices;
    int Hidden = 0;

protected:
    bool event(QEvent *e) override
    {
        if (!e->spontaneous() && e->type() == QEvent::WindowActivate)
            Notices << QStringLiteral("activate");
        if (!e->spontaneous() && e->type() == QEvent::WindowDeactivate)
            Notices << QStringLiteral("deactivate");
        if (e->type() == OrvMessageEventType(orvmsg::WindowHidden))
            ++Hidden;
        return QWidget::event(e);
    }
};

class TfmCfDemo : public TorvCustomForm
{
    ORV_COMPONENT_CLASS(TfmCfDemo, TorvCustomForm)
public:
    explicit TfmCfDemo(QWidget *Owner = nullptr) : TorvCustomForm(Owner)
    {
        setWindowTitle(QStringLiteral("Record"));
        auto *l = new QVBoxLayout(this);
        NameLabel = new QLabel(QStringLiteral("Name"), this);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("Edit"));
        NameLabel->setBuddy(Edit);
        Edit2 = new QLineEdit(this);
        Edit2->setObjectName(QStringLiteral("Edit2"));
        Text = new QTextEdit(this);
        Tabs = new QTabWidget(this);
        for (int i = 0; i < 3; ++i) {
            auto *page = new QWidget;
            auto *pl = new QVBoxLayout(page);
            Lists[i] = new ListProbe(page);
            pl->addWidget(Lists[i]);
            Tabs->addTab(page, QStringLiteral("Page %1").arg(i + 1));
        }
        for (QWidget *w : std::initializer_list<QWidget *>{NameLabel, Edit, Edit2, Text, Tabs})
            l->addWidget(w);
    }
    void UpdateLockChanged() override { LockChanges << UpdateLock; }
    QLabel *NameLabel;
    QLineEdit *Edit, *Edit2;
    QTextEdit *Text;
    QTabWidget *Tabs;
    ListProbe *Lists[3];
    QList<int> LockChanges;
};

// A window owned by the custom form, with one action on Ctrl+K.
class TfmCfOwned : public TForm
{
    ORV_COMPONENT_CLASS(TfmCfOwned, TForm)
public:
    explicit TfmCfOwned(QWidget *Owner = nullptr) : TForm(Owner)
    {
        setWindowFlag(Qt::Window);
        Action = new QAction(this);
        Action->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
        addAction(Action);
        connect(Action, &QAction::triggered, this, [this] { ++Runs; });
    }
    QAction *Action;
    int Runs = 0;
};

class CustomForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        QDir().mkpath(dir.filePath("prog"));
        SetProgramFileName(dir.filePath("prog/varnodex"));
        KrnEnv().UserProfilePath = dir.filePath("profile") + QLatin1Char('/');
        form.reset(CreateForm<TfmCfDemo>());
    }
    void TearDown() override
    {
        form.reset();
        ControlKeyDispatcher() = nullptr;
        RequiredMarkingOn() = false;
        ClearComponentHelperHooks();
        FinalizeAllConfig();
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    // Shown, active, with the focus in Control.
    void showWithFocus(QWidget *Control)
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Control->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(Control->hasFocus());
    }
    QTemporaryDir dir;
    std::unique_ptr<TfmCfDemo> form;
};

} // namespace test_customform

using test_customform::CustomForm;
using test_customform::TfmCfDemo;
using test_customform::TfmCfOwned;

TEST_F(CustomForm, CtrlAAndCtrlUInLineAndTextEdits)
{
    // Line edit: Ctrl+A selects everything; Ctrl+U leaves the caret at the
    // end of the selection with nothing selected (and deletes nothing).
    showWithFocus(form->Edit);
    form->Edit->setText(QStringLiteral("abc"));
    form->Edit->setCursorPosition(1);
    QTest::keyClick(form->Edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Edit->selectedText(), QStringLiteral("abc"));
    QTest::keyClick(form->Edit, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(form->Edit->text(), QStringLiteral("abc"));
    EXPECT_FALSE(form->Edit->hasSelectedText());
    EXPECT_EQ(form->Edit->cursorPosition(), 3);
    form->Edit->setSelection(2, -2); // "ab" selected backwards, caret at 0
    QTest::keyClick(form->Edit, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(form->Edit->hasSelectedText());
    EXPECT_EQ(form->Edit->cursorPosition(), 2);

    // Text edit.
    form->Text->setPlainText(QStringLiteral("one two"));
    form->Text->setFocus();
    QApplication::processEvents();
    QTest::keyClick(form->Text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Text->textCursor().selectedText(), QStringLiteral("one two"));
    QTextCursor c = form->Text->textCursor();
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    form->Text->setTextCursor(c);
    QTest::keyClick(form->Text, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(form->Text->textCursor().hasSelection());
    EXPECT_EQ(form->Text->textCursor().position(), 7);
    EXPECT_EQ(form->Text->toPlainText(), QStringLiteral("one two"));
}

// The dispatcher stands in for the edit controls' key handlers: it turns
// Enter into Tab, or drops it.
TEST_F(CustomForm, EnterGoesToTheDispatcherOnlyWithEnterAsTab)
{
    struct Case {
        bool enterAsTab;
        bool drop;
        bool focusMoves;
        bool returnPressed;
    } cases[] = {
        {false, false, false, true},
        {true, false, true, false},
        {true, true, false, false},
    };
    int asked = 0;
    bool drop = false;
    ControlKeyDispatcher() = [&](QWidget *, int &key, int &) {
        ++asked;
        if (key != Qt::Key_Return)
            return false;
        key = drop ? 0 : int(Qt::Key_Tab);
        return true;
    };
    QSignalSpy returns(form->Edit, &QLineEdit::returnPressed);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "EnterAsTab " << c.enterAsTab << " drop " << c.drop);
        form->EnterAsTab = c.enterAsTab;
        drop = c.drop;
        asked = 0;
        returns.clear();
        showWithFocus(form->Edit);
        QTest::keyClick(form->Edit, Qt::Key_Return);
        EXPECT_EQ(asked > 0, c.enterAsTab);
        EXPECT_EQ(form->Edit2->hasFocus(), c.focusMoves);
        EXPECT_EQ(returns.count() > 0, c.returnPressed);
    }
}

TEST_F(CustomForm, EmbeddedListsFollowTheirTabPage)
{
    for (auto *l : form->Lists)
        RegisterEmbeddedListForm(form.get(), l);
    RegisterEmbeddedListForm(form.get(), form->Lists[0]); // once only
    EXPECT_EQ(form->EmbeddedLists().size(), 3);
    form->show();
    for (auto *l : form->Lists)
        l->Notices.clear();

    form->Tabs->setCurrentIndex(1);
    EXPECT_EQ(form->Lists[0]->Notices, QStringList{"deactivate"});
    EXPECT_EQ(form->Lists[1]->Notices, QStringList{"activate"});
    EXPECT_TRUE(form->Lists[2]->Notices.isEmpty()) << "a list on another page is not touched";

    form->Tabs->setCurrentIndex(0);
    EXPECT_EQ(form->Lists[0]->Notices, (QStringList{"deactivate", "activate"}));
    EXPECT_EQ(form->Lists[1]->Notices, (QStringList{"activate", "deactivate"}));
    EXPECT_TRUE(form->Lists[2]->Notices.isEmpty());

    // A freed list leaves the list; an unregistered one is no longer told.
    delete form->Lists[2];
    form->Lists[2] = nullptr;
    EXPECT_EQ(form->EmbeddedLists().size(), 2);
    UnregisterEmbeddedListForm(form.get(), form->Lists[1]);
    form->Lists[1]->Notices.clear();
    form->Tabs->setCurrentIndex(1);
    EXPECT_TRUE(form->Lists[1]->Notices.isEmpty());
}

TEST_F(CustomForm, ModalWindowDeactivatesTheEmbeddedListsAroundIt)
{
    RegisterEmbeddedListForm(form.get(), form->Lists[0]);
    showWithFocus(form->Edit);
    form->Lists[0]->Notices.clear();
    std::unique_ptr<TfmCfDemo> dialog(CreateForm<TfmCfDemo>());
    QString during;
    QTimer::singleShot(50, dialog.get(), [&] {
        during = form->Lists[0]->Notices.value(0);
        dialog->ModalResult = 1;
    });
    EXPECT_EQ(dialog->ShowModal(), 1);
    EXPECT_EQ(during, QStringLiteral("deactivate"));
    EXPECT_EQ(form->Lists[0]->Notices.last(), QStringLiteral("activate"));
}

// A window made while a modal custom form is active and that asks to
// reactivate it tells the modal window when it is hidden.
TEST_F(CustomForm, HiddenWindowReactivatesTheModalWindowItCameFrom)
{
    std::unique_ptr<TfmCfDemo> modal(CreateForm<TfmCfDemo>());
    RegisterEmbeddedListForm(modal.get(), modal->Lists[0]);
    std::unique_ptr<TfmCfDemo> editor;
    QStringList afterHide;
    bool modalActive = false;
    QTimer::singleShot(50, modal.get(), [&] {
        modal->activateWindow();
        modalActive = QTest::qWaitForWindowActive(modal.get());
        editor.reset(CreateForm<TfmCfDemo>());
        editor->ReactivatePrevious = true;
        editor->show();
        modal->Lists[0]->Notices.clear();
        editor->hide();
        afterHide = modal->Lists[0]->Notices;
        modal->ModalResult = 1;
    });
    modal->ShowModal();
    EXPECT_TRUE(modalActive);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->PreviousWindow, modal.get());
    EXPECT_TRUE(afterHide.contains(QStringLiteral("activate")));
}

TEST_F(CustomForm, BusyRefusesToCloseAndTheUpdateLockFollowsShowing)
{
    EXPECT_EQ(form->UpdateLock, 1);
    form->show();
    EXPECT_EQ(form->UpdateLock, 0);
    form->Busy = true;
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    form->Busy = false;
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->UpdateLock, 1);
    // Reaching 1 at the start, 0 when shown, 1 again when hidden.
    EXPECT_EQ(form->LockChanges, (QList<int>{1, 0, 1}));
}

TEST_F(CustomForm, HidingSendsTheHiddenMessageToEveryControl)
{
    form->show();
    form->hide();
    // The list on the page shown was made on screen; those on the other
    // pages never were and are passed over.
    EXPECT_EQ(form->Lists[0]->Hidden, 1);
}

TEST_F(CustomForm, RequiredLabelsAreRemarkedAfterThePostedMessage)
{
    TField field(ftString, 20);
    field.Tag = 1; // required
    AddDataLinkQuery([&](QObject *c, TObject *&f) {
        if (c != form->Edit)
            return false;
        f = &field;
        return true;
    });
    SetFieldHasValue([&](TObject *) { return !form->Edit->text().isEmpty(); });
    auto colour = [&] { return form->NameLabel->palette().color(QPalette::WindowText); };
    const QColor navy(0, 0, 128), red(255, 0, 0);

    // The switch is off: the message changes nothing, a direct marking
    // colours navy.
    PostOrvMessage(form.get(), orvmsg::RequiredLabelsUpdate);
    QApplication::processEvents();
    EXPECT_NE(colour(), navy);
    form->MarkRequiredLabels();
    EXPECT_EQ(colour(), navy);

    // On: a focus move posts the message; an empty required field is red,
    // once it holds a value navy again.
    RequiredMarkingOn() = true;
    showWithFocus(form->Edit2);
    EXPECT_EQ(colour(), red);
    form->Edit->setText(QStringLiteral("Smith"));
    PostRequiredLabelsUpdate(form->Edit);
    EXPECT_EQ(colour(), red);
    QApplication::processEvents();
    EXPECT_EQ(colour(), navy);
    // A field that is not required stays navy when empty.
    field.Tag = 0;
    form->Edit->clear();
    form->MarkRequiredLabels();
    EXPECT_EQ(colour(), navy);
}

TEST_F(CustomForm, ShortcutGoesToTheFirstOwnedWindowOnly)
{
    auto *first = new TfmCfOwned(form.get());
    auto *second = new TfmCfOwned(form.get());
    showWithFocus(form->Edit);
    QTest::keyClick(form->Edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(first->Runs, 1);
    EXPECT_EQ(second->Runs, 0);
    // A disabled action is passed over.
    first->Action->setEnabled(false);
    QTest::keyClick(form->Edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(first->Runs, 1);
    EXPECT_EQ(second->Runs, 1);
}

TEST(MessageHook, HandlersChangeOrDropKeyPresses)
{
    QWidget w;
    auto *edit = new QLineEdit(&w);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    edit->setFocus();
    // 'x' is dropped, every other key passes unchanged.
    TMessageHookHandler dropX = [](QWidget *, int &message, qint64 &key, qint64 &) {
        if (key == Qt::Key_X)
            message = 0;
    };
    RegisterMessageHandler(orvmsg::KeyDown, dropX);
    RegisterMessageHandler(orvmsg::KeyDown, dropX); // once only
    QTest::keyClicks(edit, QStringLiteral("axb"));
    UnregisterMessageHandler(orvmsg::KeyDown, dropX);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("abx"));
}
