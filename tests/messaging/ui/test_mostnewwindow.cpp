// The newest-message window: entries added once per id and removed, the
// labels newest first with colours and weights by priority, the client
// height capped with the scroll box scrolling, the panel colour, the
// placement on a given work area, and a click opening the message
// read-only in its (stand-in) editor, also while a modal dialog is open.
// Offscreen.
#include "orv_lib/messaging/ui/mostnewwindow.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "tests/messaging/messaging_fixture.h"
#include "tests/messaging/msgstore_fixture.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace test_mostnewwindow_cpp {

// The work area used unless a test sets another one; the window is placed against it rather than
// against the real screen.
const QRect Area(0, 0, 1280, 800);

// A fresh window on a known work area, freed afterwards.
class MostNewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = GetMostNewWindow();
        // The source reads the fixture's field each time it is asked, so a test can assign a new
        // area and call Layout again. It refers to the fixture, which is why TearDown frees the
        // window.
        w->SetWorkAreaSource([this] { return area; });
    }
    void TearDown() override { FreeMostNewWindow(); }
    // Entry i created i minutes after midnight of day 45000.
    void add(int id, int minute, quint8 priority = 0, const QString &text = QString())
    {
        // A day has 1440 minutes, so minute 30 gives 45000 + 30 / 1440, about 45000.0208. A larger
        // minute is a newer message.
        w->Add(id, text.isEmpty() ? QStringLiteral("Message %1").arg(id) : text, 45000 + minute / 1440.0, priority);
    }
    // The captions in the order the window lists its labels. Entries added while the window is
    // hidden appear here after Layout.
    QStringList texts() const
    {
        QStringList out;
        for (const QLabel *l : w->EntryLabels())
            out << l->text();
        return out;
    }
    TMostNewWindow *w = nullptr;
    QRect area = Area;
};

TEST_F(MostNewWindow, AnIdIsListedOnceAndTheLastRemovalHides)
{
    add(1, 10, 0, QStringLiteral("first"));
    // Same id with a later time, another text and another priority: the first entry must win in
    // full and not be updated.
    add(1, 20, 2, QStringLiteral("other text")); // hidden: nothing laid out
    ASSERT_EQ(w->Entries().size(), 1u);
    EXPECT_EQ(w->Entries()[0]->Text, QStringLiteral("first"));
    EXPECT_EQ(w->Entries()[0]->Priority, 0);
    EXPECT_FALSE(w->Visible());

    add(2, 30);
    w->Layout();
    EXPECT_TRUE(w->isVisible());
    add(2, 40, 0, QStringLiteral("again")); // visible: still nothing changes
    // Id 2 was added at minute 30 and id 1 at minute 10, so the newer one leads. The repeated add
    // changed neither text nor order.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Message 2"), QStringLiteral("first")}));
    add(3, 50); // visible: laid out at once
    EXPECT_EQ(texts().size(), 3);

    // Removing an id that is not listed must be harmless and leave the three entries in place.
    w->Remove(99);
    EXPECT_EQ(w->Entries().size(), 3u);
    w->Remove(1);
    w->Remove(3);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Message 2")});
    // With this last entry gone the window hides itself; the two removals before it left the
    // window visible.
    w->Remove(2);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Entries().empty());
}

TEST_F(MostNewWindow, LabelsNewestFirstColouredAndWeightedByPriority)
{
    const struct {
        int id, minute;
        quint8 priority;
        bool red, bold;
    } cases[] = {
        {1, 5, 0, false, false},
        {2, 30, 1, true, false},
        {3, 20, 2, true, true},
        {4, 10, 0, false, false},
    };
    for (const auto &c : cases)
        add(c.id, c.minute, c.priority);
    w->Layout();
    const QList<TMsgLinkLabel *> labels = w->EntryLabels();
    ASSERT_EQ(labels.size(), 4);
    // The ids by falling minute: 30, 20, 10 and 5. The cases are added in another order, so the
    // sorting is really tested, and priority plays no part in it.
    const int order[] = {2, 3, 4, 1};
    int expectedTop = TMostNewWindow::LabelTop;
    for (int i = 0; i < 4; ++i) {
        const TMsgLinkLabel *l = labels[i];
        EXPECT_EQ(l->Tag, order[i]);
        EXPECT_EQ(l->pos(), QPoint(TMostNewWindow::LabelLeft, expectedTop)) << i;
        // Follows the stacking: the next label starts LabelGap below the first free row under this
        // one.
        expectedTop = l->geometry().bottom() + 1 + TMostNewWindow::LabelGap;
        // The labels are sorted and the cases are not, so the expected look is found by id.
        // Priority 1 is red, priority 2 red and bold.
        for (const auto &c : cases) {
            if (c.id != l->Tag)
                continue;
            EXPECT_EQ(l->palette().color(QPalette::WindowText) == QColor(Qt::red), c.red) << c.id;
            EXPECT_EQ(l->font().bold(), c.bold) << c.id;
        }
        EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
    }
    // Hovering underlines the caption.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Sent straight to the label instead of moving a pointer. sendEvent returns after the event is
    // handled, so the font can be checked at once.
    QApplication::sendEvent(labels[0], &enter);
    EXPECT_TRUE(labels[0]->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(labels[0], &leave);
    EXPECT_FALSE(labels[0]->font().underline());
}

TEST_F(MostNewWindow, ClientHeightStopsAt133AndTheScrollBoxScrolls)
{
    add(1, 1);
    w->Layout();
    const int one = w->height();
    EXPECT_LT(one, TMostNewWindow::MaxClientHeight);
    // Below the limit the window is just as high as its entries plus the bottom strip, and there
    // is nothing to scroll.
    EXPECT_EQ(one, w->EntryPanel->height() + TMostNewWindow::BottomHeight);
    EXPECT_EQ(w->ScrollBox->verticalScrollBar()->maximum(), 0);

    // The window is visible by now, so each add lays it out again without a call to Layout.
    for (int id = 2; id <= 20; ++id)
        add(id, id);
    EXPECT_EQ(w->height(), TMostNewWindow::MaxClientHeight);
    // The content must be higher than the limit; otherwise reaching the maximum height would not
    // show that it was cut off.
    EXPECT_GT(w->EntryPanel->height() + TMostNewWindow::BottomHeight, TMostNewWindow::MaxClientHeight);
    EXPECT_GT(w->ScrollBox->verticalScrollBar()->maximum(), 0);
    // The panel follows the last label.
    EXPECT_EQ(w->EntryPanel->height(), w->EntryLabels().last()->geometry().bottom() + 1 + TMostNewWindow::LabelTop);
}

TEST_F(MostNewWindow, PanelIsLightRedWhileAnEntryIsImportant)
{
    // The normal colour depends on the platform's style, so it is read from the scroll box and not
    // written down as a constant.
    const QColor plain = w->ScrollBox->palette().color(QPalette::Window);
    // One important entry is enough to colour the panel: {0, 1} is coloured although its other
    // entry is not important.
    const struct {
        QList<quint8> priorities;
        QColor colour;
    } cases[] = {
        {{0}, plain},
        {{0, 0}, plain},
        {{0, 1}, TMostNewWindow::ImportantColor()},
        {{2}, TMostNewWindow::ImportantColor()},
    };
    for (const auto &c : cases) {
        int id = 0;
        for (quint8 p : c.priorities) {
            ++id;
            add(id, id, p);
        }
        w->Layout();
        EXPECT_EQ(w->EntryPanel->palette().color(QPalette::Window), c.colour) << c.priorities.size();
        // Takes the entries out again from the highest id down, so the next case starts with an
        // empty window and can reuse the ids from 1.
        while (id > 0)
            w->Remove(id--);
    }
    EXPECT_EQ(TMostNewWindow::ImportantColor(), QColor(0xFF, 0xCC, 0xCC));
}

TEST_F(MostNewWindow, PopsUpAtTheBottomRightOfTheWorkArea)
{
    add(1, 1);
    // The second area starts away from the origin and the third at a negative x, as with a monitor
    // to the left of the main one. This catches a placement that uses width and height but forgets
    // the area's own position.
    for (const QRect &a : {QRect(0, 0, 1280, 800), QRect(100, 50, 800, 600), QRect(-1024, 0, 1024, 740)}) {
        area = a;
        w->Layout();
        const QRect frame = w->frameGeometry();
        // QRect::right is the last column inside, so one is added on both sides to compare outer
        // edges. For the area at 100 with width 800 the edge is 900, and the frame must end
        // RightGap before it.
        EXPECT_EQ(frame.right() + 1, a.right() + 1 - TMostNewWindow::RightGap) << a.x();
        EXPECT_EQ(frame.bottom(), a.bottom()) << a.x();
    }
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - New messages")));
}

// The settings link opens the configuration dialog on the user's
// messaging settings.
class MostNewWindowSettings : public messaging_fixture_h::MessagingConfig
{
protected:
    void TearDown() override
    {
        FreeMostNewWindow();
        MessagingConfig::TearDown();
    }
};

TEST_F(MostNewWindowSettings, SetupLinkOpensTheUsersMessagingSettings)
{
    TMostNewWindow *w = GetMostNewWindow();
    TCfgNode *shown = nullptr;
    // Queued before the click because the handler opens the configuration dialog and comes back
    // when it closes. The shown node is noted first, then Cancel ends the dialog.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TConfigForm *>(top); f && f->isVisible()) {
                shown = f->ShownNode;
                f->btCancel->click();
            }
    });
    w->SetupNotificationsLabel->OnClick(w->SetupNotificationsLabel);
    EXPECT_EQ(shown, MsgUserConfig());
}

// ------------------------------------------------------ opening a message

TDBAccess *&editorAccess()
{
    static TDBAccess *a = nullptr;
    return a;
}

// The message editor as a host registers one: no controls.
class TFakeMsgEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TFakeMsgEditor, TDBEditForm)
public:
    explicit TFakeMsgEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner)
    {
        // Taken at construction, so the fixture must have set the shared pointer before a click
        // creates an editor.
        EditRequest->SetDBAccess(editorAccess());
    }
    void LoadFormulas() override {}
};

class MostNewWindowDb : public msgstore_fixture::MsgStoreDb
{
protected:
    MostNewWindowDb() : MsgStoreDb(QStringLiteral("mostnew")) {}
    static void SetUpTestSuite() { RegisterFormClass<TFakeMsgEditor>(); }
    void SetUp() override
    {
        MsgStoreDb::SetUp();
        // The editor of MSG_MESSAGES as the main form would answer it, for
        // this suite only (a registration would stay for every later test).
        savedHooks = RecordEditorMainHooks();
        RecordEditorMainHooks().GetEditorClassFor = [](const QString &table, QObject *) -> TOrvClass {
            return table.compare(QStringLiteral("MSG_MESSAGES"), Qt::CaseInsensitive) == 0
                       ? TFakeMsgEditor::ClassInfo()
                       : nullptr;
        };
        editorAccess() = &access;
        // The editors keep their settings there.
        KrnEnv().UserProfilePath = docs.path() + QStringLiteral("/profile/");
        w = GetMostNewWindow();
        w->SetWorkAreaSource([] { return Area; });
    }
    void TearDown() override
    {
        FreeMostNewWindow();
        // Deletes editors that a failed test left open, while the database they use is still
        // there. topLevelWidgets returns its own list, so deleting inside the loop does not
        // disturb the iteration.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (dynamic_cast<TDBEditForm *>(top))
                delete top;
        editorAccess() = nullptr;
        RecordEditorMainHooks() = savedHooks;
        MsgStoreDb::TearDown();
    }
    // Clicks the label as the user would, through the window system, so
    // that a window blocked by a modal one does not get the click.
    void click(TMsgLinkLabel *label)
    {
        // The event goes to the native window, so the label's centre is translated into window
        // coordinates. The window handle exists once the window has been shown.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, label->mapTo(w, label->rect().center()));
    }
    static QList<TDBEditForm *> editors()
    {
        QList<TDBEditForm *> out;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *e = dynamic_cast<TFakeMsgEditor *>(top); e && e->isVisible())
                out << e;
        return out;
    }
    TMostNewWindow *w = nullptr;
    TRecordEditorMainHooks savedHooks;
};

TEST_F(MostNewWindowDb, AClickOpensTheMessageReadOnlyAlsoUnderAModalDialog)
{
    const int first = addMessage(QStringLiteral("Lab results"), 1, {TRecipient{2}});
    const int second = addMessage(QStringLiteral("Meeting"), 1, {TRecipient{2}});
    // The second message is dated a day later, so it is label 0 and the first message is label 1.
    // The indexes passed to opens rely on this.
    w->Add(first, QStringLiteral("Lab results"), 45000, 1);
    w->Add(second, QStringLiteral("Meeting"), 45001, 0);
    w->Layout();
    // The clicks go through the window system, so the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    const auto opens = [this](int index, int id) {
        click(w->EntryLabels()[index]);
        // Waits up to three seconds, so the editor may appear some time after the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editors().isEmpty(); }, 3000)) << id;
        TDBEditForm *e = editors().first();
        EXPECT_TRUE(e->ReadOnlyRecord);
        EXPECT_EQ(e->Mode(), dsBrowse);
        EXPECT_FALSE(e->isModal());
        EXPECT_EQ(e->DS->DataSet()->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger(), id);
        // Closes the case: the next call takes the first visible editor and would otherwise find
        // this one again.
        delete e;
    };
    opens(1, first);

    // A modal dialog of the program: the window moves under it and back.
    QPointer<TorvCustomForm> dialog = CreateForm<TorvCustomForm>();
    dialog->resize(300, 200);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        // A modal dialog blocks other windows unless they belong to it. The click can get through
        // once the dialog is the window's transient parent, so this is awaited first.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return w->windowHandle()->transientParent() == dialog->windowHandle(); }, 3000));
        opens(0, second);
        // Setting a result ends ShowModal, which has been running this lambda in its event loop.
        dialog->ModalResult = 2;
    });
    dialog->ShowModal();
    EXPECT_TRUE(ran);
    // The window must have let go of the dialog before the dialog is deleted. The last click then
    // shows that it still works on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->windowHandle()->transientParent() == nullptr; }, 3000));
    delete dialog.data();
    opens(1, first);
}

} // namespace test_mostnewwindow_cpp
