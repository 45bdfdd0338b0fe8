// The batch report editor over batch files written by the tests: opening
// and saving the tree, adding batch items (captions, item ids, a private
// item refused by a shared batch), deleting, renaming, moving by buttons
// and by drops, the read-only window, the report of a node, the question
// on closing and the resource descriptions.
#include "tests/stat/batch/batch_fixture.h"
#include "tests/support/recording_dialog.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statrestypes.h"
#include "orv_lib/stat/batch/batchcontainers.h"
#include "orv_lib/stat/ui/batch/batcheditor.h"
#include "orv_lib/stat/ui/list/statopen.h"
#include "orv_lib/stat/ui/statservices.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

namespace test_batcheditor_cpp {

class BatchEditor : public batch_fixture::BatchTest
{
protected:
    // The fixture's batch written to its file, then opened in an editor.
    void Open(bool shared = true)
    {
        TfStatQuery *h = batch->GetQuery();
        h->GetStatReport()->Shared = shared;
        // The title the file keeps.
        h->GetStatReport()->ReportName = QStringLiteral("Daily batch");
        h->OnSaveDefinition = [this](TIniFileFake &ini) { batch->SaveToIni(ini); };
        file = GetFullFileName(*h->GetStatReport());
        ASSERT_TRUE(h->SaveDefinition(file));
        FreeIniFileCash();
        editor = std::make_unique<TfrmBatchReportEditor>();
        editor->ChooseReport = [this](bool sharedOnly, std::unique_ptr<TStatReport> &out) {
            askedSharedOnly = sharedOnly;
            if (chosen.isEmpty())
                return false;
            out = CreateStatReport(chosen, chosen, 2, false, chosenShared, 0);
            return true;
        };
        editor->OpenLinkDialog = [this](TBatchReportNode *n) { links << n->Caption(); };
        editor->OpenBatch(file, &access, 7, false, nullptr);
    }
    void TearDown() override
    {
        editor.reset();
        BatchTest::TearDown();
    }
    TBatchReportNode *Node(const QString &caption) const
    {
        for (TBatchReportNode *n : editor->GetBatch()->Nodes())
            if (n->Caption() == caption)
                return n;
        return nullptr;
    }
    // The tree view as "key caption" lines, indented by level.
    QStringList Tree() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(editor->TV); *it; ++it) {
            int level = 0;
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                ++level;
            out << QString(level * 2, QLatin1Char(' ')) + editor->GetNodeNumber(*it) + QLatin1Char(' ') +
                       (*it)->text(0);
        }
        return out;
    }
    QString file;
    std::unique_ptr<TfrmBatchReportEditor> editor;
    QString chosen;
    bool chosenShared = true;
    bool askedSharedOnly = false;
    QStringList links;
};

TEST_F(BatchEditor, OpensTheBatchFileAndSavesTheTreeItReadsBack)
{
    ThreeLevels();
    Open();
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("Пакет запросов - Daily batch"));
    EXPECT_EQ(Tree(), (QStringList{"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items"}));
    EXPECT_EQ(editor->GetBatch()->GetStatReport()->RunOptions.ModelRights, 7);

    editor->SelectNode(Node("Items"));
    editor->tbDeleteReportClick();
    // The selection falls back to the parent.
    EXPECT_EQ(editor->SelectedNode(), Node("Visits"));
    chosen = QStringLiteral("Items");
    editor->SelectNode(Node("Clients"));
    editor->tbAddReportClick();
    editor->tbSaveClick();

    TBatchReport back;
    back.GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Daily"), QString(), 1, false, true, 0));
    FreeIniFileCash();
    TIniFileFake ini(file);
    back.LoadFromIni(ini);
    QStringList shape;
    for (TBatchReportNode *n : back.Nodes())
        shape << QStringLiteral("%1 %2 %3").arg(n->TreeKey(), n->Caption(), QString::number(n->ItemId));
    EXPECT_EQ(shape, (QStringList{"Item1 Clients 1", "Item1.1 Visits 2", "Item1.2 Items 4"}));
    EXPECT_EQ(back.LastItemID, 4);
}

TEST_F(BatchEditor, AddingGivesUniqueCaptionsAndTheNextItemIds)
{
    Open();
    chosen = QStringLiteral("Visits");
    // A fresh batch: nothing selected, a new root.
    editor->tbAddReportClick();
    EXPECT_TRUE(askedSharedOnly);
    editor->tbAddReportClick();
    editor->tbAddReportClick();
    EXPECT_EQ(Tree(), (QStringList{"Item1 Visits", "  Item1.1 Visits 2", "    Item1.1.1 Visits 3"}));
    // The link dialog opens for every new node, a root's too.
    EXPECT_EQ(links, (QStringList{"Visits", "Visits 2", "Visits 3"}));
    EXPECT_EQ(editor->SelectedNode(), Node("Visits 3"));
    editor->tbDeleteReportClick();
    editor->tbAddReportClick();
    QList<qint32> ids;
    for (TBatchReportNode *n : editor->GetBatch()->Nodes())
        ids << n->ItemId;
    EXPECT_EQ(ids, (QList<qint32>{1, 2, 4}));
    EXPECT_EQ(Node("Visits 3")->Header()->Name, QStringLiteral("Visits"));

    // A cancelled chooser adds nothing.
    chosen.clear();
    editor->tbAddReportClick();
    EXPECT_EQ(editor->GetBatch()->NodeCount(), 3);
}

TEST_F(BatchEditor, ASharedBatchRefusesAPrivateItem)
{
    Open(true);
    chosen = QStringLiteral("Visits");
    chosenShared = false;
    try {
        editor->tbAddReportClick();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Невозможно вставить локальный запрос в глобальный пакет."));
    }
    EXPECT_EQ(editor->GetBatch()->NodeCount(), 0);
    EXPECT_TRUE(links.isEmpty());
}

TEST_F(BatchEditor, RunningAnEmptyTreeNamesTheFile)
{
    Open();
    try {
        editor->RunBatch();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Невозможно загрузить пакет %1: не определена структура данных.")
                                   .arg(file));
    }
}

TEST_F(BatchEditor, RenamingRefusesACaptionAnotherItemHas)
{
    ThreeLevels();
    Open();
    QTreeWidgetItem *item = editor->ItemOf(Node("Items"));
    try {
        editor->TVEdited(item, QStringLiteral("VISITS"));
        FAIL();
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Имя запроса 'VISITS' уже используется."));
    }
    EXPECT_EQ(item->text(0), QStringLiteral("Items"));
    EXPECT_FALSE(editor->TVEdited(item, QString()));
    EXPECT_EQ(item->text(0), QStringLiteral("Items"));
    // Its own caption in another case is no clash.
    EXPECT_TRUE(editor->TVEdited(item, QStringLiteral("Articles")));
    EXPECT_EQ(item->text(0), QStringLiteral("Articles"));
    EXPECT_EQ(Node("Articles")->Header()->Name, QStringLiteral("Items"));
}

TEST_F(BatchEditor, MovesFollowTheRulesAndOpenTheLinks)
{
    struct Case {
        const char *name;
        const char *node;
        const char *target; // empty: the up button, "v": the down button
        bool ctrl;
        QStringList tree;
        QStringList links;
        const char *selected;
    };
    const QList<Case> cases = {
        {"a sibling dropped on without Ctrl changes places", "Items", "Visits", false,
         {"Item1 Clients", "  Item1.1 Items", "  Item1.2 Visits"}, {}, "Items"},
        {"with Ctrl it becomes the sibling's first child", "Items", "Visits", true,
         {"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items"}, {"Items"}, "Items"},
        {"node 0's first child up swaps with it", "Visits", "", false,
         {"Item1 Visits", "  Item1.1 Clients", "    Item1.1.1 Items"}, {"Clients"}, "Clients"},
        {"the last sibling down goes nowhere", "Items", "v", false,
         {"Item1 Clients", "  Item1.1 Visits", "  Item1.2 Items"}, {}, "Items"},
        {"a root dropped on its child swaps with it", "Clients", "Items", false,
         {"Item1 Items", "  Item1.1 Clients", "    Item1.1.1 Visits"}, {"Clients"}, "Clients"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.reset();
        batch->ClearTree();
        clients = Add(nullptr, QStringLiteral("Clients"));
        Add(clients, QStringLiteral("Visits"));
        Add(clients, QStringLiteral("Items"));
        Open();
        links.clear();
        editor->SelectNode(Node(QString::fromLatin1(c.node)));
        const QString target = QString::fromLatin1(c.target);
        if (target.isEmpty())
            editor->tbMoveUpClick();
        else if (target == QLatin1String("v"))
            editor->tbMoveDownClick();
        else
            editor->DropOn(Node(target), c.ctrl);
        EXPECT_EQ(Tree(), c.tree);
        EXPECT_EQ(links, c.links);
        EXPECT_EQ(editor->SelectedNode(), Node(QString::fromLatin1(c.selected)));
    }
}

TEST_F(BatchEditor, ButtonsFollowTheSelectionAndReadOnlyDisablesEveryChange)
{
    ThreeLevels();
    Open();
    auto state = [&] {
        QString s;
        for (QToolButton *b : {editor->tbSave, editor->tbAddReport, editor->tbOpenLink, editor->tbReportInfo,
                               editor->tbEditReport, editor->tbMoveUp, editor->tbMoveDown, editor->tbDeleteReport})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        for (QAction *a : {editor->pmRenameItem, editor->pmEditReportOrder, editor->pmOpenLink})
            s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // save add link info edit up down delete | rename order link
    EXPECT_EQ(state(), QStringLiteral("11000000000"));
    editor->SelectNode(Node("Clients"));
    EXPECT_EQ(state(), QStringLiteral("11011011110"));
    editor->SelectNode(Node("Visits"));
    EXPECT_EQ(state(), QStringLiteral("11111111111"));
    editor->SelectNode(Node("Items"));
    EXPECT_EQ(state(), QStringLiteral("11111101111"));

    editor.reset();
    Open();
    editor->ResourceAccess = [](int kind, const QString &name) {
        EXPECT_EQ(kind, 3);
        EXPECT_EQ(name, QStringLiteral("Daily.ini"));
        return false;
    };
    editor->show();
    EXPECT_TRUE(editor->IsReadOnly());
    editor->SelectNode(Node("Visits"));
    // Links, orders and the report stay open; nothing changes the batch.
    EXPECT_EQ(state(), QStringLiteral("00111000011"));
    chosen = QStringLiteral("Items");
    editor->tbAddReportClick();
    editor->tbDeleteReportClick();
    editor->tbMoveUpClick();
    editor->DropOn(Node("Items"), true);
    EXPECT_FALSE(editor->TVEdited(editor->ItemOf(Node("Visits")), QStringLiteral("Other")));
    EXPECT_EQ(Tree(), (QStringList{"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items"}));
    EXPECT_FALSE(editor->GetBatch()->GetQuery()->SaveDefinition(file));
    editor->tbOpenLinkClick();
    EXPECT_EQ(links, QStringList{"Visits"});
}

TEST_F(BatchEditor, ADropOnTheTreeMovesTheSelectedNodeTowardsTheItemUnderTheMouse)
{
    clients = Add(nullptr, QStringLiteral("Clients"));
    Add(clients, QStringLiteral("Visits"));
    Add(clients, QStringLiteral("Items"));
    Open();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    auto drop = [&](const char *node, const char *target, Qt::KeyboardModifiers keys) {
        editor->SelectNode(Node(QString::fromLatin1(node)));
        const QPoint at = editor->TV->visualItemRect(editor->ItemOf(Node(QString::fromLatin1(target)))).center();
        QMimeData data;
        QDropEvent e(at, Qt::MoveAction, &data, Qt::LeftButton, keys);
        editor->TV->dropEvent(&e);
    };
    // Onto itself: nothing.
    drop("Items", "Items", Qt::ControlModifier);
    EXPECT_EQ(Tree(), (QStringList{"Item1 Clients", "  Item1.1 Visits", "  Item1.2 Items"}));
    drop("Items", "Visits", Qt::ControlModifier);
    EXPECT_EQ(Tree(), (QStringList{"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items"}));
    EXPECT_EQ(links, QStringList{"Items"});
    // Items never collapse.
    editor->TV->collapseItem(editor->ItemOf(Node("Visits")));
    EXPECT_TRUE(editor->ItemOf(Node("Visits"))->isExpanded());
}

TEST_F(BatchEditor, ReportInformationRetitlesTheNodeOnlyWhenItStillShowsTheOldTitle)
{
    struct Case {
        const char *name;
        const char *node;
        const char *newTitle; // empty: Cancel
        QStringList tree;
    };
    const QList<Case> cases = {
        {"the caption was the title: it follows", "Visits", "Admissions",
         {"Item1 Clients", "  Item1.1 Admissions", "    Item1.1.1 Items"}},
        {"a title another item has (any case) is not taken", "Visits", "ITEMS",
         {"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items"}},
        {"a caption of its own stays", "Renamed", "Admissions",
         {"Item1 Clients", "  Item1.1 Renamed", "    Item1.1.1 Items"}},
        {"Cancel changes nothing", "Visits", "",
         {"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.reset();
        batch->ClearTree();
        ThreeLevels();
        Open();
        if (QLatin1String(c.node) == QLatin1String("Renamed")) {
            ASSERT_TRUE(editor->TVEdited(editor->ItemOf(Node("Visits")), QStringLiteral("Renamed")));
        }
        QStringList shown;
        editor->ReportInfoDialog = [&](TStatReport &r) {
            // The header read from the item's own file.
            shown << r.Name + QLatin1Char(' ') + r.Title;
            if (!*c.newTitle)
                return false;
            r.Title = QString::fromLatin1(c.newTitle);
            return true;
        };
        editor->SelectNode(Node(QString::fromLatin1(c.node)));
        editor->tbReportInfoClick();
        EXPECT_EQ(shown, QStringList{"Visits Visits"});
        EXPECT_EQ(Tree(), c.tree);
    }
}

TEST_F(BatchEditor, EditingANodesReportDropsItsDataAndOpensItsFile)
{
    ThreeLevels();
    Open();
    TBatchReportNode *n = Node("Visits");
    editor->GetBatch()->PrepareNodes(false);
    ASSERT_NE(n->DesignRequest(), nullptr);
    QStringList opened;
    editor->EditReport = [&](TStatReport &r) {
        opened << QStringLiteral("%1 %2 %3").arg(r.Name, QString::number(r.Kind), GetFullFileName(r));
    };
    editor->SelectNode(n);
    editor->pmEditReport->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Visits 2 ") + n->FullFileName()});
    EXPECT_EQ(n->DesignRequest(), nullptr);
}

TEST_F(BatchEditor, ClosingAsksAboutUnsavedChangesAndFreesTheWindow)
{
    auto dialogs = std::make_shared<test_support::RecordingDialog>();
    TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    struct Case {
        const char *name;
        bool change;
        QList<TMsgDlgBtn> replies;
        bool closed;
        QStringList saved; // the roots the file holds afterwards
    };
    const QList<Case> cases = {
        {"unchanged: no question", false, {}, true, {"Clients"}},
        {"Cancel keeps the window", true, {mbCancel}, false, {"Clients"}},
        {"No closes without saving", true, {mbNo}, true, {"Clients"}},
        {"Yes saves first", true, {mbYes}, true, {"Clients", "Items"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.reset();
        batch->ClearTree();
        Add(nullptr, QStringLiteral("Clients"));
        Open();
        dialogs->messages.clear();
        dialogs->replies = c.replies;
        if (c.change) {
            chosen = QStringLiteral("Items");
            editor->tbAddReportClick();
        }
        editor->show();
        QPointer<TfrmBatchReportEditor> window = editor.release();
        EXPECT_EQ(window->close(), c.closed);
        EXPECT_EQ(dialogs->messages.size(), c.change ? 1 : 0);
        if (c.closed) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
        } else {
            editor.reset(window.data());
        }
        TBatchReport back;
        back.GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Daily"), QString(), 1, false, true, 0));
        FreeIniFileCash();
        TIniFileFake ini(file);
        back.LoadFromIni(ini);
        QStringList roots;
        for (int i = 0; i < back.RootCount(); ++i)
            roots << back.GetRoot(i)->Caption();
        EXPECT_EQ(roots, c.saved);
    }
    // A saved change is asked about no more.
    Open();
    chosen = QStringLiteral("Visits");
    editor->tbAddReportClick();
    editor->tbSaveClick();
    dialogs->messages.clear();
    QPointer<TfrmBatchReportEditor> window = editor.release();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
}

struct TRecordingDescriptions : IStatDescriptionEditor {
    QStringList *Out;
    explicit TRecordingDescriptions(QStringList *out) : Out(out) {}
    void AddEntry(const QString &Resource, const QString &Description, const QString &Text) override
    {
        *Out << Resource + QLatin1Char('|') + Description + QLatin1Char('|') + Text;
    }
    void Execute(int ResType, const QString &FileName) override
    {
        *Out << QStringLiteral("execute %1 %2").arg(ResType).arg(FileName);
    }
};

TEST_F(BatchEditor, ResourceDescriptionsCoverTheBatchAndEveryNode)
{
    ThreeLevels();
    Open();
    // Without resource mode (the default connection) the controls stay hidden.
    editor->show();
    EXPECT_FALSE(editor->pResInfo->isVisibleTo(editor.get()));
    EXPECT_FALSE(editor->miStResDescription->isVisible());
    editor->ResourceDescriptionsEnabled = [] { return true; };
    editor->hide();
    editor->show();
    EXPECT_TRUE(editor->pResInfo->isVisibleTo(editor.get()));
    EXPECT_TRUE(editor->miStResDescription->isVisible());
    EXPECT_TRUE(editor->sbResDescription->toolTip().endsWith(QStringLiteral("\"...")));
    EXPECT_NE(editor->sbResDescription->toolTip(), editor->miStResDescription->text());

    QStringList out;
    SetStatDescriptionEditorMaker([&] { return std::make_unique<TRecordingDescriptions>(&out); });
    editor->sbResDescriptionClick();
    const QString batchType = GetResTypeDesc(3), itemType = GetResTypeDesc(4);
    auto entry = [](const QString &key, const QString &text) { return key + '|' + text + '|' + key + " - " + text; };
    EXPECT_EQ(out, (QStringList{entry("[DAILY.INI]", batchType + " \"Daily batch\""),
                                entry("Clients.ini", itemType + " \"Clients\""),
                                entry("Visits.ini", itemType + " \"Visits\""),
                                entry("Items.ini", itemType + " \"Items\""), "execute 3 Daily.ini"}));
    // The selected node's report, with its select fields.
    out.clear();
    editor->SelectNode(Node("Visits"));
    editor->miStResDescription->trigger();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.first(), entry("[Visits.ini]", itemType + " \"Visits\""));
    EXPECT_EQ(out.size(), 5);
    EXPECT_EQ(out.last(), "execute 4 Visits.ini");
    SetStatDescriptionEditorMaker({});
}

TEST_F(BatchEditor, TheServicesMakeThisEditorForContainersAndTheCatalogue)
{
    KrnEnv().UserProfilePath = Root() + QStringLiteral("profile/");
    RegisterStatServices();
    {
        TCustomBatchReportContainer container;
        EXPECT_NE(qobject_cast<TfrmBatchReportEditor *>(container.Editor()), nullptr);
    }
    EXPECT_EQ(StatBatchOpen(), &StatBatchEditorOpen());
    UnregisterStatServices();
    EXPECT_FALSE(BatchContainerParts().MakeEditor);
    EXPECT_EQ(StatBatchOpen(), nullptr);
    KrnEnv().UserProfilePath.clear();
}

// The editor over a three-level batch, for a look by eye on a display
// (ORV_BATCH_EDITOR_SHOT names the picture file).
TEST_F(BatchEditor, Screenshot)
{
    const QByteArray shot = qgetenv("ORV_BATCH_EDITOR_SHOT");
    if (shot.isEmpty())
        GTEST_SKIP();
    ThreeLevels();
    Add(clients, QStringLiteral("Payments"));
    Open();
    editor->show();
    editor->SelectNode(Node("Visits"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editor->grab().save(QString::fromLocal8Bit(shot));
}

// During a real drag (it needs a display with a drag loop: run under Xvfb
// with ORV_BATCH_EDITOR_DRAG_SHOT naming the picture file): the item that
// would take the drop is framed, the dragged item itself never is.
TEST_F(BatchEditor, DragScreenshot)
{
    const QByteArray shot = qgetenv("ORV_BATCH_EDITOR_DRAG_SHOT");
    if (shot.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP();
    ThreeLevels();
    Add(clients, QStringLiteral("Payments"));
    Open();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editor->SelectNode(Node("Payments"));
    QWidget *viewport = editor->TV->viewport();
    const QPoint from = editor->TV->visualItemRect(editor->ItemOf(Node("Payments"))).center();
    const QPoint over = editor->TV->visualItemRect(editor->ItemOf(Node("Visits"))).center();
    QStringList seen;
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    // Runs inside the drag's own event loop once the drag has begun.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!editor->TV->findChild<QDrag *>())
            return;
        poll.stop();
        QMimeData data;
        auto moveTo = [&](const QPoint &at) {
            QDragMoveEvent e(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
            QTreeWidgetItem *t = editor->TV->DropTarget();
            seen << (e.isAccepted() ? QStringLiteral("accepted ") : QStringLiteral("refused ")) +
                        (t ? t->text(0) : QStringLiteral("-"));
        };
        // The drag enters the tree, then moves over an item.
        QDragEnterEvent enter(from, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        moveTo(from);
        moveTo(over);
        editor->grab().save(QString::fromLocal8Bit(shot));
        done = true;
        QDrag::cancel();
    });
    poll.start();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx = 4; dx <= 40; dx += 4)
        QTest::mouseMove(viewport, from + QPoint(dx, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    poll.stop();
    EXPECT_EQ(seen, (QStringList{"refused -", "accepted Visits"}));
    // A cancelled drag moves nothing and leaves no frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->TV->DropTarget(); }, 2000));
    EXPECT_EQ(Tree(), (QStringList{"Item1 Clients", "  Item1.1 Visits", "    Item1.1.1 Items", "  Item1.2 Payments"}));
}

} // namespace test_batcheditor_cpp
