// The configuration dialog: its root and first group, history, the caption
// mark and Apply, dynamic-group commands and their undo, the close query,
// the search window and the code-and-caption dialog.  Offscreen, with the
// user's profile in a temporary folder; the message boxes are answered by
// a stand-in dialog handler.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"
#include "orv_lib/proto/ui/config/cfgtreeview.h"
#include "orv_lib/proto/ui/config/cfgvaledit.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace test_cfgdialog {

// Answers the message boxes in turn (OK when no reply is left) and keeps
// what was asked.
std::shared_ptr<test_support::RecordingDialog> answering()
{
    // The lambda takes a plain pointer to the queue because the object owns the lambda. A captured
    // shared pointer would form a cycle and keep the object alive for good. With replies
    // {mbCancel, mbYes} the first box gets Cancel, the second Yes and a third OK.
    auto d = std::make_shared<test_support::RecordingDialog>();
    d->recordAll = true;
    d->answer = [replies = &d->replies](int) {
        return MsgDlgBtnModalResult(replies->isEmpty() ? mbOK : replies->takeFirst());
    };
    return d;
}

// The code-and-caption dialog that is open now, answered once the modal
// loop runs: the texts, then OK or Cancel.
void answerCodeDialog(const QString &code, const QString &caption, bool ok, QString *title = nullptr)
{
    // Call this just before the action that opens the dialog: the action blocks in the modal loop,
    // and that loop fires the timer. The texts are copied because the arguments are gone by then,
    // while the variable behind title must live until the dialog has closed. If no such dialog is
    // visible when the timer fires, nothing is answered.
    QTimer::singleShot(0, [=] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<TConfigDynEditForm *>(w); d && d->isVisible()) {
                if (title)
                    *title = d->windowTitle();
                d->edCode->setText(code);
                d->edCaption->setText(caption);
                (ok ? d->btOk : d->btCancel)->click();
                return;
            }
    });
}

// Gives each test a new node tree, an empty profile folder and a recording dialog handler. The
// environment, the configuration, the dialog handler and the button hook are shared by the whole
// process, so both SetUp and TearDown deal with them; a test that installs something else has to
// remove it itself.
class CfgDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes before the program name and profile path are set, so that it can't undo
        // them. Only the folder "prog" is made; the program file is just a name.
        ResetEnvironment();
        QDir().mkpath(dir.filePath(QStringLiteral("prog")));
        SetProgramFileName(dir.filePath(QStringLiteral("prog/varnodex")));
        KrnEnv().UserProfilePath = dir.filePath(QStringLiteral("profile")) + QLatin1Char('/');
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        // From here on message boxes are answered from the queue instead of waiting for a user.
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        buildTree();
    }
    void TearDown() override
    {
        // The dialog goes before the tree, because its history and views hold plain pointers to
        // the nodes. The handler stays in place until the dialog is gone.
        form.reset();
        root.reset();
        SetCfgBtnFormHook(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        SetProgramFileName(QString());
        ResetEnvironment();
    }

    //  Settings
    //    Clinic: Title "City clinic", Beds 40; Wards
    //    Lab: Night shift
    //    Styles (dynamic, ordered): Small, Large (group children)
    //    UserToolBar (dynamic, user buttons): Print
    void buildTree()
    {
        // Builds the tree drawn above without reading a configuration file. Tests rely on the
        // order of the calls: Title is the first row of Clinic, and Clinic comes before Lab in a
        // search.
        root = std::make_unique<TCfgNode>(QStringLiteral("Root"));
        root->Loaded = true;
        root->DefineGroup(QStringLiteral("Settings"));
        // GetNode makes a child that is missing, which is how the tree grows here. FindChild
        // answers null instead, so the tests use it to ask whether a node exists.
        clinic = root->GetNode(QStringLiteral("Clinic"))->DefineGroup(QStringLiteral("Clinic"));
        title = clinic->GetNode(QStringLiteral("Title"))
                    ->DefineString(QStringLiteral("Title"), QStringLiteral("City clinic"));
        beds = clinic->GetNode(QStringLiteral("Beds"))->DefineInteger(QStringLiteral("Beds"), 40);
        wards = clinic->GetNode(QStringLiteral("Wards"))->DefineGroup(QStringLiteral("Wards"));
        lab = root->GetNode(QStringLiteral("Lab"))->DefineGroup(QStringLiteral("Laboratory"));
        lab->GetNode(QStringLiteral("Night"))->DefineBoolean(QStringLiteral("Night shift"), true);
        styles = root->GetNode(QStringLiteral("Styles"))->DefineDynamicGroup(QStringLiteral("Styles"));
        // The template is filled before Small and Large are made, so that they can be built from
        // it. It is a group, so the children are groups too, and the dialog shows a newly added
        // one instead of just selecting its row.
        TCfgNode *tpl = static_cast<TDynamicGroupEditProps *>(styles->EditProps())->Template();
        tpl->DefineGroup(QStringLiteral("Style"));
        tpl->GetNode(QStringLiteral("Size"))->DefineInteger(QStringLiteral("Font size"), 8);
        small = styles->GetNode(QStringLiteral("Small"));
        large = styles->GetNode(QStringLiteral("Large"));
        userBar = root->GetNode(QStringLiteral("UserToolBar"))->DefineDynamicGroup(QStringLiteral("User tool bar"));
        // This group receives a finished template in place of its own. The template is a user
        // button, which changes the tools on offer and makes opening a row configure the button.
        auto *btn = new TCfgNode(QStringLiteral("UserBtn"));
        btn->DefineUserButton(QStringLiteral("User button"), true);
        static_cast<TDynamicGroupEditProps *>(userBar->EditProps())->SetTemplate(btn);
        userBar->GetNode(QStringLiteral("Print"));
    }

    TConfigForm *open(TCfgNode *node, bool keepRoot = false)
    {
        // The new dialog is built before reset destroys the old one. A test that opens a second
        // dialog therefore calls form.reset() first, so that two don't exist side by side.
        form.reset(CreateCfgForm<TConfigForm>(nullptr, keepRoot, node));
        form->show();
        return form.get();
    }
    // Selects in the tree as a user would, so the visit also enters the history.
    void visit(TCfgNode *group) { form->TreeView->SelectNode(group); }
    TCfgNode *shownGroup() const { return form->ValueList->ShownNode(); }
    // Names, not captions, of the nodes in the value list, from top to bottom. A child marked as
    // deleted is missing here although its node still exists.
    QStringList rows() const
    {
        QStringList l;
        for (int r = 0; r < form->ValueList->rowCount(); ++r)
            l << form->ValueList->LinkOfRow(r)->Node()->Name();
        return l;
    }

    QTemporaryDir dir;
    // Shared with the component factory. Tests fill replies before an action that asks and look
    // into requests afterwards; requests grows through the test unless it is cleared.
    std::shared_ptr<test_support::RecordingDialog> dialogs = answering();
    std::unique_ptr<TCfgNode> root;
    // Plain pointers into the tree that root owns, set anew by buildTree for each test. Once a
    // deletion has been applied, look a node up by name instead of using its pointer.
    TCfgNode *clinic, *title, *beds, *wards, *lab, *styles, *small, *large, *userBar;
    std::unique_ptr<TConfigForm> form;
};

// ------------------------------------------------------------- opening

TEST_F(CfgDialog, OpensOnTheWholeSubtreeWithTheDeepNodeSelected)
{
    // Wards lies two levels down. Without keepRoot the dialog climbs to the top of the tree and
    // still selects the node it was given, so tree, value list and path bar must agree on Wards.
    open(wards);
    EXPECT_EQ(form->RootNode(), root.get());
    EXPECT_EQ(form->TreeView->RootNode(), root.get());
    EXPECT_EQ(form->SelectedGroup(), wards);
    EXPECT_EQ(shownGroup(), wards);
    EXPECT_EQ(form->PathBar->Node(), wards);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuration"));
    EXPECT_EQ(form->size(), QSize(974, 501));
    EXPECT_EQ(form->Splitter->sizes().value(0), 189);
    // Opening and selecting must not count as a change.
    EXPECT_FALSE(form->btApply->isEnabled());

    // KeepRoot: the node itself is the root.
    form.reset();
    open(clinic, true);
    EXPECT_EQ(form->RootNode(), clinic);
    EXPECT_EQ(form->SelectedGroup(), clinic);
}

TEST_F(CfgDialog, NodeWithoutEditPropsIsRefused)
{
    // No Define call was made on this node, so it has no EditProps.
    TCfgNode bare(QStringLiteral("Bare"));
    try {
        // The error has to come out of the creation itself, before there is a dialog to show. The
        // smart pointer frees the form if creation succeeds against expectation.
        std::unique_ptr<TConfigForm> f(CreateCfgForm<TConfigForm>(nullptr, false, &bare));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't show the configuration node without any EditProps"));
    }
}

TEST_F(CfgDialog, ShowConfigDialogRunsModallyAndAnswersItsResult)
{
    // ShowConfigDialog returns only when the dialog has ended, so the click is queued first and
    // runs inside its event loop.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TConfigForm *>(w); f && f->isVisible()) {
                f->ValueList->SelectRowOfNode(f->ValueList->LinkOfRow(0)->Node());
                f->btOk->click();
            }
    });
    EXPECT_EQ(ShowConfigDialog(clinic), cfgModalOk);
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TConfigForm *>(w); f && f->isVisible())
                f->btCancel->click();
    });
    EXPECT_EQ(ShowConfigDialog(clinic), cfgModalCancel);
}

TEST_F(CfgDialog, LightFormSetupOpensTheDialogOnItsSettings)
{
    // Connects the form's menu item with the dialog through a process-wide hook. TearDown doesn't
    // clear that hook, so the test does it below.
    InstallConfigDialog();
    std::unique_ptr<TOrvLightForm> owner(CreateForm<TOrvLightForm>());
    TCfgNode *opened = nullptr;
    // Capturing by reference works here because trigger() returns after the modal loop, while
    // opened is still in scope. Afterwards the pointer is only compared.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TConfigForm *>(w); f && f->isVisible()) {
                opened = f->RootNode();
                f->btCancel->click();
            }
    });
    owner->SetupDockingMenuItem->trigger();
    SetShowConfigDialogHook(nullptr);
    EXPECT_EQ(opened, owner->SettingsNode);
}

// ------------------------------------------------------------- history

TEST_F(CfgDialog, BackForwardAndANewVisitClearingForward)
{
    // Opening already makes the first entry, so two visits give three entries.
    open(clinic);
    visit(lab);
    visit(wards);
    EXPECT_EQ(form->History, (std::vector<TCfgNode *>{clinic, lab, wards}));
    EXPECT_TRUE(form->actBack->isEnabled());
    EXPECT_FALSE(form->actForward->isEnabled());

    form->actBack->trigger();
    EXPECT_EQ(shownGroup(), lab);
    // Back moves the index and leaves the entries alone: from 2 (Wards) to 1 (Lab), with Wards
    // kept for Forward.
    EXPECT_EQ(form->HistoryIndex, 1);
    EXPECT_TRUE(form->actForward->isEnabled());
    form->actBack->trigger();
    EXPECT_EQ(shownGroup(), clinic);
    EXPECT_FALSE(form->actBack->isEnabled());
    form->actForward->trigger();
    EXPECT_EQ(shownGroup(), lab);

    // A new visit drops what lay ahead.
    visit(styles);
    // The index stood at 1, so the entry after Lab was cut off before Styles was added.
    EXPECT_EQ(form->History, (std::vector<TCfgNode *>{clinic, lab, styles}));
    EXPECT_FALSE(form->actForward->isEnabled());
}

TEST_F(CfgDialog, PathBarClickShowsTheNodeOnceTheEventArrives)
{
    open(wards);
    form->ShowNodeLater(beds); // a value: its group shows with its row current
    EXPECT_EQ(shownGroup(), wards);
    // The request waits as a posted event of the form. Until it is delivered the old group stays,
    // which the check before this line shows.
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(shownGroup(), clinic);
    EXPECT_EQ(form->ValueList->CurrentNode(), beds);
    form->ShowNodeLater(lab); // a group
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(shownGroup(), lab);

    // A node freed before the event arrives is passed over.
    TCfgNode *gone = static_cast<TDynamicGroupEditProps *>(styles->EditProps())->AddChild(styles, "Gone", "Gone");
    // The event for this node is already queued when the node is freed, so the dialog must notice
    // the removal and not follow the old pointer.
    form->ShowNodeLater(gone);
    gone->Delete(); // a new node is freed at once
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(shownGroup(), lab);
}

TEST_F(CfgDialog, VisitedNodeThatGoesLeavesTheHistory)
{
    open(styles);
    answerCodeDialog(QStringLiteral("Huge"), QStringLiteral("Huge"), true);
    // Called directly, this runs the same command as the tool button. The new group is shown at
    // once, so the history becomes Styles, Huge and Back has somewhere to go.
    form->AddChild(); // a group child: it is shown
    TCfgNode *huge = styles->FindChild(QStringLiteral("Huge"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(shownGroup(), huge);
    form->Back();
    EXPECT_EQ(shownGroup(), styles);
    // Cancelling Styles frees the child that was never applied. Its history entry must go at the
    // same time, or Forward would lead to freed memory.
    form->actCancel->trigger(); // the new child is freed
    EXPECT_EQ(styles->FindChild(QStringLiteral("Huge")), nullptr);
    EXPECT_EQ(form->History, (std::vector<TCfgNode *>{styles}));
    EXPECT_FALSE(form->actForward->isEnabled());
    // A disabled action ignores trigger(), so the method is called directly to reach its own check
    // for an empty way forward.
    form->Forward(); // nothing to go to, nothing freed touched
    EXPECT_EQ(shownGroup(), styles);
}

// ------------------------------------------------------ caption, Apply

TEST_F(CfgDialog, ChangeMarksTheCaptionAndApplyClearsIt)
{
    open(clinic);
    int applied = 0;
    // Counts how often the dialog reports a completed Apply.
    form->OnApplied = [&](TObject *) { ++applied; };
    // Set calls change a pending value that Apply makes final. The edit is made on the node, not
    // in the list, so the dialog must hear of it from the tree.
    title->SetAsString(QStringLiteral("Hill clinic"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuration *"));
    EXPECT_TRUE(form->btApply->isEnabled());
    EXPECT_TRUE(form->actCancel->isEnabled());
    form->btApply->click();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuration"));
    EXPECT_FALSE(form->btApply->isEnabled());
    EXPECT_EQ(title->GetValue(), QStringLiteral("Hill clinic"));
    EXPECT_EQ(applied, 1);
    // The applied title now differs from its default "City clinic", so there is something to
    // restore.
    EXPECT_TRUE(form->actSetDefault->isEnabled());
    form->actSetDefault->trigger();
    // Restoring the default is itself a pending edit and needs its own Apply.
    form->btApply->click();
    EXPECT_EQ(title->GetValue(), QStringLiteral("City clinic"));
    EXPECT_FALSE(form->actSetDefault->isEnabled());
}

// ----------------------------------------------------- dynamic groups

TEST_F(CfgDialog, ToolsFollowTheKindOfGroup)
{
    open(clinic);
    // Collects the object names of the visible tools in toolbar order, leaving out separators, so
    // the lists below check order as well as presence.
    auto visible = [this] {
        QStringList l;
        for (QAction *a : form->ToolsBar->actions())
            if (a->isVisible() && !a->isSeparator())
                l << a->objectName();
        return l;
    };
    EXPECT_EQ(visible(), (QStringList{"tbSearch", "tbSetDefault"}));
    // The two tools of a plain group have room for text; the longer set of a dynamic group shows
    // icons alone.
    EXPECT_EQ(form->ToolsBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(form->actDynAdd->isEnabled());

    visit(styles);
    EXPECT_EQ(visible(), (QStringList{"tbDynAdd", "tbDynDel", "tbDynClone", "tbDynMoveUp", "tbDynMoveDown", "tbSearch",
                                      "tbSetDefault"}));
    EXPECT_EQ(form->ToolsBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(form->actDynAdd->isEnabled());
    EXPECT_EQ(form->tbDynAdd->toolTip(), QString::fromUtf8("Создать дочерний узел"));

    // In a group of user buttons the plain add gives way to its own add command, and the configure
    // button stands where Clone was.
    visit(userBar);
    EXPECT_EQ(visible(), (QStringList{"tbAddUserBtn", "tbDynDel", "tbCustomBtnConf", "tbDynMoveUp", "tbDynMoveDown",
                                      "tbSearch", "tbSetDefault"}));
}

TEST_F(CfgDialog, AddCloneDeleteAndMoveThenCancelUndoesThem)
{
    open(styles);
    EXPECT_EQ(rows(), (QStringList{"Small", "Large"}));

    QString dialogTitle;
    answerCodeDialog(QStringLiteral("Medium"), QStringLiteral("Medium size"), true, &dialogTitle);
    form->actDynAdd->trigger();
    EXPECT_EQ(dialogTitle, QStringLiteral("Add child"));
    TCfgNode *medium = styles->FindChild(QStringLiteral("Medium"));
    ASSERT_TRUE(medium);
    // The node is in the tree at once but stays New until applied, which is how Cancel knows that
    // it has to be removed.
    EXPECT_EQ(medium->State(), TCfgNodeState::New);
    EXPECT_EQ(medium->EditProps()->Caption(), QStringLiteral("Medium size"));
    EXPECT_EQ(form->SelectedGroup(), medium); // a group child is shown
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuration *"));

    // A taken name: the message, nothing added.
    visit(styles);
    // "small" collides with "Small": names are compared without regard to case. The visit before
    // was needed because adding had switched the view to Medium.
    answerCodeDialog(QStringLiteral("small"), QStringLiteral("Again"), true);
    form->actDynAdd->trigger();
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].DlgType, mtError);
    EXPECT_EQ(rows(), (QStringList{"Small", "Large", "Medium"}));

    // Clone of Large: the caption proposed is Large's with "_1".
    form->ValueList->SelectRowOfNode(large);
    // The proposed texts must be read while the dialog is open. OK then accepts the proposed code
    // too, which has to be free for the count to reach 4: Small, Large, Medium and the clone.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<TConfigDynEditForm *>(w); d && d->isVisible()) {
                EXPECT_EQ(d->edCaption->text(), QStringLiteral("Large_1"));
                EXPECT_EQ(d->windowTitle(), QStringLiteral("Clone"));
                d->btOk->click();
            }
    });
    form->actDynClone->trigger();
    EXPECT_EQ(styles->GetCount(), 4);

    // Delete and move.
    visit(styles);
    form->ValueList->SelectRowOfNode(small);
    form->actDynDel->trigger();
    // A child that existed before is only marked, so the pointer stays valid and Cancel can bring
    // it back.
    EXPECT_EQ(small->State(), TCfgNodeState::Deleted);
    EXPECT_FALSE(rows().contains(QStringLiteral("Small")));
    // The position is compared with the one before the move, not with a fixed number, so the test
    // doesn't depend on where the clone was inserted.
    const QStringList before = rows();
    form->ValueList->SelectRowOfNode(medium);
    // Checked first because triggering a disabled action does nothing, which would look like a
    // failed move.
    ASSERT_TRUE(form->actDynMoveUp->isEnabled());
    form->actDynMoveUp->trigger();
    EXPECT_EQ(rows().indexOf(QStringLiteral("Medium")), before.indexOf(QStringLiteral("Medium")) - 1);
    EXPECT_EQ(form->ValueList->CurrentNode(), medium);
    EXPECT_EQ(form->History.back(), styles); // no second entry for the same group

    // Cancel of the group: the new children go, the deleted one comes back.
    form->actCancel->trigger();
    QStringList back = rows();
    // Sorted because this step checks which children are left, not their order.
    back.sort();
    EXPECT_EQ(back, (QStringList{"Large", "Small"}));
    EXPECT_EQ(small->State(), TCfgNodeState::Normal);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuration"));
}

TEST_F(CfgDialog, MoveButtonsFollowTheRow)
{
    open(styles);
    form->ValueList->SelectRowOfNode(small);
    // With two rows Small is first and can only go down. After the move it is last, so the two
    // buttons swap their states.
    EXPECT_FALSE(form->actDynMoveUp->isEnabled());
    EXPECT_TRUE(form->actDynMoveDown->isEnabled());
    form->actDynMoveDown->trigger();
    EXPECT_EQ(rows(), (QStringList{"Large", "Small"}));
    EXPECT_EQ(form->ValueList->CurrentNode(), small);
    EXPECT_TRUE(form->actDynMoveUp->isEnabled());
    EXPECT_FALSE(form->actDynMoveDown->isEnabled());
}

TEST_F(CfgDialog, UserButtonsAreAddedWithoutDialogAndConfigured)
{
    QList<TCfgNode *> configured;
    // The hook stands in for the button form and records which node it was asked to configure.
    // TearDown removes it before the list it captured could be used again.
    SetCfgBtnFormHook([&](QWidget *, TCfgNode *n) { configured << n; });
    open(userBar);
    form->actAddUserBtn->trigger();
    // No code dialog appears: the name is generated, and Item_2 is what results beside the
    // existing Print.
    TCfgNode *added = userBar->FindChild(QStringLiteral("Item_2"));
    ASSERT_TRUE(added);
    EXPECT_EQ(form->ValueList->CurrentNode(), added);
    EXPECT_EQ(configured, (QList<TCfgNode *>{added}));
    // Opening a user-button row configures it.
    form->OpenCurrent();
    // Adding called the hook once and opening the row calls it again, so the count is 2.
    EXPECT_EQ(configured.size(), 2);
}

TEST_F(CfgDialog, ListKeysOpenGroupsAndGoToTheParent)
{
    open(clinic);
    form->ValueList->SelectRowOfNode(wards);
    form->ValueList->setFocus();
    // Wards is the current row. Ctrl+Return goes down into it, and each Ctrl+Backspace climbs one
    // level: Wards, Clinic, Root.
    QTest::keyClick(form->ValueList, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shownGroup(), wards);
    QTest::keyClick(form->ValueList, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(shownGroup(), clinic);
    QTest::keyClick(form->ValueList, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(shownGroup(), root.get());
    QTest::keyClick(form->ValueList, Qt::Key_Backspace, Qt::ControlModifier); // the root: stays
    EXPECT_EQ(shownGroup(), root.get());
}

TEST_F(CfgDialog, HintShowsTheCutTextOfACell)
{
    // Set before the dialog opens and not applied, so the hint is compared with the pending text,
    // which the list displays.
    title->SetAsString(QStringLiteral("A clinic name far too long to be read in a narrow value column"));
    open(clinic);
    form->ValueList->setColumnWidth(0, 60);
    QWidget *viewport = form->ValueList->viewport();
    const QRect cell = form->ValueList->visualRect(form->ValueList->model()->index(0, 0));
    // Sent straight to the viewport, so the test needs no real mouse or hover time.
    QHelpEvent hint(QEvent::ToolTip, cell.center(), viewport->mapToGlobal(cell.center()));
    QApplication::sendEvent(viewport, &hint);
    EXPECT_EQ(QToolTip::text(), QString()); // "Title" fits

    // The value is cut: resting on it shows it after the dialog's pause.
    form->ValueList->setColumnWidth(0, form->ValueList->viewport()->width() - 80);
    const QRect value = form->ValueList->visualRect(form->ValueList->model()->index(0, 1));
    QMouseEvent move(QEvent::MouseMove, value.center(), viewport->mapToGlobal(value.center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The move only starts the pause; a hint at this point would be too early.
    EXPECT_EQ(QToolTip::text(), QString());
    // Waits for the pause plus up to five seconds more, so a slow machine doesn't fail the test.
    // It returns as soon as the text appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::text() == title->Context()->PendingText; },
                                TConfigForm::HintPause + 5000));
    EXPECT_EQ(QToolTip::text(), title->Context()->PendingText);
    QHelpEvent valueHint(QEvent::ToolTip, value.center(), viewport->mapToGlobal(value.center()));
    QApplication::sendEvent(viewport, &valueHint);
    EXPECT_EQ(QToolTip::text(), title->Context()->PendingText);
    // The tool tip belongs to the whole application, and a later test could otherwise still find
    // this text.
    QToolTip::hideText();
}

// --------------------------------------------------------- close query

TEST_F(CfgDialog, CloseQueryCancelStaysYesAppliesNoReverts)
{
    // Sets up one addition and one deletion, since reverting them takes opposite steps: freeing
    // Medium and restoring Small.
    open(styles);
    answerCodeDialog(QStringLiteral("Medium"), QStringLiteral("Medium"), true);
    form->actDynAdd->trigger();
    visit(styles);
    form->ValueList->SelectRowOfNode(small);
    form->actDynDel->trigger();

    // Cancel in the question calls off the closing, so ModalResult stays 0 and the edits remain
    // for the next attempt.
    dialogs->replies = {mbCancel};
    form->btCancel->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ModalResult, 0);
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QStringLiteral("Save it?"));
    EXPECT_EQ(dialogs->requests[0].Caption, QStringLiteral("There are the changes."));
    EXPECT_EQ(dialogs->requests[0].Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));

    // The same click, now answered with No, undoes both edits and closes with the cancel result.
    dialogs->replies = {mbNo};
    form->btCancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ModalResult, cfgModalCancel);
    EXPECT_EQ(styles->FindChild(QStringLiteral("Medium")), nullptr);
    EXPECT_EQ(small->State(), TCfgNodeState::Normal);
    EXPECT_FALSE(root->IsModified());

    // Yes applies: the deletion becomes final.
    form.reset();
    open(styles);
    form->ValueList->SelectRowOfNode(small);
    form->actDynDel->trigger();
    dialogs->replies = {mbYes};
    // Closed through the window instead of a button, to show that this way asks the same question.
    // The deleted child is then looked up by name.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(styles->FindChild(QStringLiteral("Small")), nullptr);
    EXPECT_FALSE(root->IsModified());
}

TEST_F(CfgDialog, OkAppliesWithoutAsking)
{
    open(clinic);
    beds->SetAsInteger(12);
    form->btOk->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ModalResult, cfgModalOk);
    EXPECT_EQ(beds->GetAsInteger(), 12);
    // The pending 12 was a real change, so the empty list shows that OK applies without the
    // question that Cancel asks.
    EXPECT_TRUE(dialogs->requests.isEmpty());
}

TEST_F(CfgDialog, RefusedApplyKeepsTheDialogOpenWithTheEdits)
{
    // Refuses every node, whatever the edit.
    struct TDeny : ICfgRightManager {
        bool CanEditNode(TCfgNode *, void *) override { return false; }
    };
    open(clinic);
    beds->SetAsInteger(12);
    // Installed after the edit, so that Apply is what meets the refusal. The manager is
    // process-wide and TearDown doesn't remove it, hence the reset below.
    SetCfgRightManager(std::make_shared<TDeny>());
    EXPECT_THROW(form->Apply(), Exception);
    form->btOk->click(); // the error is shown, the dialog stays
    SetCfgRightManager(nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ModalResult, 0);
    // The pending 12 survives the refusal, so the node still counts as modified while its applied
    // value stays 40.
    EXPECT_TRUE(beds->IsModified());
    EXPECT_EQ(beds->GetAsInteger(), 40);
}

TEST_F(CfgDialog, SwitchingOffTheSettingsButtonWarnsAfterTheClick)
{
    // Added before the dialog opens, after Night, so it is row 1 of Lab; column 1 holds the value.
    TCfgNode *tbConfig =
        lab->GetNode(QStringLiteral("tbConfig"))->DefineBoolean(QStringLiteral("Settings button"), true);
    open(lab);
    form->ValueList->SelectRowOfNode(tbConfig);
    const QRect cell = form->ValueList->visualRect(form->ValueList->model()->index(1, 1));
    // One click switches a boolean value. The pending text goes to "0" while the applied value is
    // untouched.
    QTest::mouseClick(form->ValueList->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(tbConfig->Context()->PendingText, QStringLiteral("0"));
    EXPECT_TRUE(dialogs->requests.isEmpty()); // the check comes afterwards
    QCoreApplication::sendPostedEvents(form.get());
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QString::fromUtf8("Вы хотите убрать кнопку настройки панели инструментов!"));
    // Switched back on: nothing to say.
    QTest::mouseClick(form->ValueList->viewport(), Qt::LeftButton, {}, cell.center());
    // The posted check runs again but finds the button switched on, so the number of messages
    // stays at 1.
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(dialogs->requests.size(), 1);
}

// -------------------------------------------------------------- search

TEST_F(CfgDialog, SearchFindsAndContinuesFromTheMatch)
{
    open(lab);
    form->actSearch->trigger();
    TCfgSearchForm *s = form->SearchForm;
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->size(), QSize(273, 205));
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Search Text"));
    // Both bottom edges are compared as frames, with window borders included.
    EXPECT_EQ(s->frameGeometry().bottom(), form->frameGeometry().bottom());

    // Group names: "ward" finds Wards, shown as a row of Clinic.
    s->edText->setText(QStringLiteral("WARD"));
    // Case doesn't matter, and Return starts the search. The match is shown in its parent's list,
    // so Wards appears as a row of Clinic.
    QTest::keyClick(s->edText, Qt::Key_Return);
    EXPECT_EQ(shownGroup(), clinic);
    EXPECT_EQ(form->ValueList->CurrentNode(), wards);
    // A match switches the starting point to the current node. The next search therefore goes on
    // behind Wards and reaches Night in Lab.
    EXPECT_TRUE(s->rbFromCurrent->isChecked());

    // Value names, then values.
    s->edText->setText(QStringLiteral("night"));
    EXPECT_TRUE(s->Search());
    EXPECT_EQ(form->ValueList->CurrentNode(), lab->FindChild(QStringLiteral("Night")));
    s->cbValueNames->setChecked(false);
    s->cbValues->setChecked(true);
    // Title lies before the current Night, so a search for "city" has to start at the root again.
    // It matches the value "City clinic", as no node here has that word in its name.
    s->rbFromRoot->setChecked(true);
    s->edText->setText(QStringLiteral("city"));
    EXPECT_TRUE(s->Search());
    EXPECT_EQ(form->ValueList->CurrentNode(), title);
    EXPECT_TRUE(dialogs->requests.isEmpty());
}

TEST_F(CfgDialog, NothingFromCurrentAsksToContinueFromRoot)
{
    open(lab);
    form->Search();
    TCfgSearchForm *s = form->SearchForm;
    s->rbFromCurrent->setChecked(true);
    s->edText->setText(QStringLiteral("beds")); // lies before Laboratory

    dialogs->replies = {mbNo};
    // Beds comes earlier in the tree than Lab, so searching onward misses it. Answering No gives
    // up and leaves the view where it was.
    EXPECT_FALSE(s->Search());
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QStringLiteral("Nothing is found.\r\nContinue from root?"));
    EXPECT_EQ(dialogs->requests[0].Caption, QStringLiteral("Search Text"));
    EXPECT_EQ(dialogs->requests[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(shownGroup(), lab);

    dialogs->replies = {mbYes};
    // Yes repeats the search from the root within the same call, so Beds is found without a second
    // click.
    EXPECT_TRUE(s->Search());
    EXPECT_EQ(form->ValueList->CurrentNode(), beds);

    // From the root without a match: "Not found." and no question.
    dialogs->requests.clear();
    // A search that began at the root has covered the tree, so offering to continue from there
    // would be pointless.
    s->rbFromRoot->setChecked(true);
    s->edText->setText(QStringLiteral("nowhere"));
    EXPECT_FALSE(s->Search());
    ASSERT_EQ(dialogs->requests.size(), 1);
    EXPECT_EQ(dialogs->requests[0].Msg, QStringLiteral("Not found."));

    QTest::keyClick(s->edText, Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible());
}

TEST_F(CfgDialog, SearchWalksVisibleNodesBelowTheRootOnly)
{
    lab->GetNode(QStringLiteral("Secret"))->DefineString(QStringLiteral("Hidden ward"), QString());
    lab->FindChild(QStringLiteral("Secret"))->EditProps()->Hidden = true;
    open(clinic, true); // the root is Clinic: Laboratory lies outside
    form->Search();
    TCfgSearchForm *s = form->SearchForm;
    QStringList walked;
    // The walk leaves out its starting node and ends with null after the last node below the
    // dialog's root. It must not run on into Lab, the next group in the tree.
    for (TCfgNode *n = s->NextNode(clinic); n; n = s->NextNode(n))
        walked << n->Name();
    EXPECT_EQ(walked, (QStringList{"Title", "Beds", "Wards"}));
}

// ------------------------------------------------ code-and-caption dialog

TEST_F(CfgDialog, CodeFilterRemovesOtherCharactersAndWarnsOncePerChange)
{
    std::unique_ptr<TConfigDynEditForm> d(CreateForm<TConfigDynEditForm>());
    d->show();
    d->edCode->setFocus();
    // Keys arrive one at a time, so each rejected character is a change with its own warning.
    QTest::keyClicks(d->edCode, QStringLiteral("ab-c d"));
    EXPECT_EQ(d->edCode->text(), QStringLiteral("abcd"));
    ASSERT_EQ(dialogs->requests.size(), 2); // "-" and " ", each a change of its own
    EXPECT_EQ(dialogs->requests[0].Msg, QStringLiteral("The code may hold only the characters 'a-z', 'A-Z', '0-9' ,'_'."));
    EXPECT_EQ(dialogs->requests[0].DlgType, mtWarning);

    // A paste with three bad characters in the middle: one warning, the
    // caret where the pasted text ends.
    dialogs->requests.clear();
    d->edCode->setCursorPosition(2);
    // Seven characters go in at position 2, so the caret would stand at 9. Four are removed, the
    // two spaces, "é" and "$", which puts it at 9 - 4 = 5, just behind the "9".
    QGuiApplication::clipboard()->setText(QString::fromUtf8("X é$_9 "));
    d->edCode->paste();
    EXPECT_EQ(d->edCode->text(), QStringLiteral("abX_9cd"));
    EXPECT_EQ(d->edCode->cursorPosition(), 5);
    EXPECT_EQ(dialogs->requests.size(), 1);

    // OK waits for both texts.
    EXPECT_FALSE(d->btOk->isEnabled());
    d->edCaption->setText(QStringLiteral("Caption"));
    EXPECT_TRUE(d->btOk->isEnabled());
    d->edCode->clear();
    EXPECT_FALSE(d->btOk->isEnabled());
    d->edCode->setText(QStringLiteral("ok_1"));
    EXPECT_TRUE(d->btOk->isEnabled());
    // Clearing the field and setting a valid code are changes too, but they remove nothing and so
    // bring no further warning.
    EXPECT_EQ(dialogs->requests.size(), 1);
}

TEST_F(CfgDialog, EditCodeCaptionAnswersTheTextsOnOkOnly)
{
    // Both strings are passed by reference: they supply the proposed texts and receive the answer.
    QString code = QStringLiteral("Item_1"), caption = QStringLiteral("Item_1");
    answerCodeDialog(QStringLiteral("Ward_7"), QStringLiteral("Ward 7"), true);
    EXPECT_TRUE(EditCodeCaption(nullptr, QStringLiteral("Add child"), code, caption));
    EXPECT_EQ(code, QStringLiteral("Ward_7"));
    EXPECT_EQ(caption, QStringLiteral("Ward 7"));
    answerCodeDialog(QStringLiteral("Other"), QStringLiteral("Other"), false);
    EXPECT_FALSE(EditCodeCaption(nullptr, QStringLiteral("Add child"), code, caption));
    // "Other" was typed into the fields before Cancel, so the dialog must copy its texts back on
    // OK alone.
    EXPECT_EQ(code, QStringLiteral("Ward_7"));
}

// ---------------------------------------------------------- screenshot

// The dialog on the user's visual styles with the search window open, for
// a look by eye when ORV_SCREENSHOT_DIR names a folder.
TEST_F(CfgDialog, ScreenshotOnRequest)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    // Defined first, so that the default style fetched next is part of the user's configuration.
    DefineActiveStyleChooser();
    TCfgNode *style = GetDefaultVisualStyle();
    // Naming the node is enough to create a second style for the picture.
    UserConfig()->GetNode(QStringLiteral("VisualStyles"))->GetNode(QStringLiteral("Large"));
    open(style);
    form->move(40, 40);
    // Left unapplied, so the picture shows a dialog with a pending change.
    style->GetNode(QStringLiteral("TreeFontSize"))->SetAsInteger(10);
    form->Search();
    form->SearchForm->edText->setText(QString::fromUtf8("шрифта"));
    form->SearchForm->Search();
    // Lets the event loop run for 300 ms so that layout and painting are finished before the grab.
    QTest::qWait(300);
    QImage shot = form->grab().toImage();
    // The search window is a window of its own, which grabbing the dialog doesn't include. Its
    // picture is drawn in afterwards, at its offset from the dialog's frame.
    const QPoint at = form->SearchForm->frameGeometry().topLeft() - form->frameGeometry().topLeft();
    QPainter p(&shot);
    p.drawPixmap(at, form->SearchForm->grab());
    // The painter must let go of the image before the image is saved.
    p.end();
    EXPECT_TRUE(shot.save(out + QStringLiteral("/cfgdialog.png")));
}

} // namespace test_cfgdialog
