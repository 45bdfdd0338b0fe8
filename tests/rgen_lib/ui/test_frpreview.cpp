/*
 * Drives the shared report preview window from the print server down to a fake engine. The fixture
 * registers the engine, the windows and an event hook; a test then queues tasks in the server, has
 * them previewed, and works the window with clicks, keys and replaced dialog callbacks. Results
 * are read back from the widgets, from the engine's call log and from the recorded events. The
 * engine's lists, the hook and the window outlive a single test unless they are reset, so set-up
 * and tear-down have to stay paired.
 */
#include "orv_lib/rgen_lib/ui/engine/frpreview.h"

#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/mail/sendmail.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_frpreview_cpp {

QString u(const char *text) { return QString::fromUtf8(text); }

class FRPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both lists are reached through static calls and shared by the tests, so leftovers of an
        // earlier test would upset the exact comparisons.
        TFakeReportEngine::Calls().clear();
        TFakeReportEngine::FailOn().clear();
        RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
        InitReportPreviewWindows();
        // An event becomes one string of kind, name and text, such as "1 rep1 Office". The hook
        // holds a pointer to this fixture and must be taken off before the fixture goes.
        SetReportEventHook([this](int kind, const QString &name, const QString &text) {
            events << QStringLiteral("%1 %2 %3").arg(QString::number(kind), name, text);
        });
        server.SetDefaultConnection(&connection);
    }
    void TearDown() override
    {
        // The windows are closed down first, while the engine factory and the hook are still in
        // place.
        FinalizeReportPreviewWindows();
        RegisterReportEngine(nullptr);
        SetReportEventHook(nullptr);
    }
    // Writes a one-line file such as "pages=3", from which the fake engine takes its page count.
    // The file is closed when f goes out of scope, before the path is used.
    QString report(const QString &name, int pages)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("pages=%1\n").arg(pages).toUtf8());
        return path;
    }
    // The shared window with one tab per report (pages each).
    TFRPreview *preview(const QList<int> &pages)
    {
        for (int i = 0; i < pages.size(); ++i) {
            TPrintTask *t = server.Tasks.AddTask();
            // File, caption and report name differ on purpose of the checks: the caption shows up
            // as the tab text, the report name in the events.
            t->Context.ReportFile = report(QStringLiteral("r%1.fr3").arg(i + 1), pages[i]);
            t->Context.Caption = QStringLiteral("Report %1").arg(i + 1);
            t->Context.ReportName = QStringLiteral("rep%1").arg(i + 1);
        }
        server.PreviewTasks(false);
        return GetFRPreview();
    }

    // Members are destroyed from the last to the first, so the server goes before the connection
    // it points to, and the folder with the report files goes last.
    QTemporaryDir dir;
    TObject connection;
    TFastReportServer server;
    QStringList events;
};

TEST_F(FRPreview, UntitledReportsAreNumberedInTheSharedWindow)
{
    for (int i = 0; i < 3; ++i) {
        TPrintTask *t = server.Tasks.AddTask();
        t->Context.ReportLoaded = true; // the engine holds an unnamed report
        // Previewing after each added task must bring one new tab per call: three in the end, with
        // no earlier task shown again.
        server.PreviewTasks(false);
    }
    TFRPreview *w = GetFRPreview();
    ASSERT_EQ(w->Tabs->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->Tabs->tabText(i), u("Документ ") + QString::number(i + 1));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u("Предварительный просмотр"));

    // Escape closes it and the next preview gets a new shared window.
    QPointer<TFRPreview> old(w);
    QTest::keyClick(w, Qt::Key_Escape);
    // The pointer turns null when the window object is really destroyed; the wait runs the event
    // loop, so a delayed deletion can happen before a new window is asked for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }));
    EXPECT_NE(GetFRPreview(), nullptr);
    EXPECT_EQ(GetFRPreview()->Tabs->count(), 0);
}

TEST_F(FRPreview, PagesZoomAndStatus)
{
    TFRPreview *w = preview({3, 1});
    ASSERT_EQ(w->Tabs->count(), 2);
    EXPECT_EQ(w->Tabs->tabText(0), QStringLiteral("Report 1"));
    // The report added last is the current tab, so the status speaks of its single page.
    EXPECT_EQ(w->Tabs->currentIndex(), 1);
    EXPECT_EQ(w->Status->text(), u("Страница 1 из 1"));
    EXPECT_FALSE(w->tbNext->isEnabled());
    // Changing the tab must refresh the status and the page buttons from the other report.
    w->Tabs->setCurrentIndex(0);
    EXPECT_EQ(w->Status->text(), u("Страница 1 из 3"));
    EXPECT_FALSE(w->tbPrev->isEnabled());
    QTest::mouseClick(w->tbNext, Qt::LeftButton);
    EXPECT_EQ(w->Status->text(), u("Страница 2 из 3"));
    QTest::mouseClick(w->tbLast, Qt::LeftButton);
    EXPECT_EQ(w->Status->text(), u("Страница 3 из 3"));
    EXPECT_FALSE(w->tbLast->isEnabled());
    EXPECT_TRUE(w->tbFirst->isEnabled());

    // The zoom box: ten entries, whole page at start; typed numbers.
    EXPECT_EQ(w->tbZoom->count(), 10);
    EXPECT_EQ(w->tbZoom->currentIndex(), 8);
    // The old text is selected so that typing replaces it. The number is read as a percentage, 150
    // giving 1.5, and text that is no number leaves the zoom as it was.
    w->tbZoom->lineEdit()->selectAll();
    QTest::keyClicks(w->tbZoom->lineEdit(), QStringLiteral("150"));
    QTest::keyClick(w->tbZoom->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->CurrentPreview()->Zoom(), 1.5);
    w->tbZoom->lineEdit()->selectAll();
    QTest::keyClicks(w->tbZoom->lineEdit(), QStringLiteral("abc"));
    QTest::keyClick(w->tbZoom->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->CurrentPreview()->Zoom(), 1.5);
    QTest::mouseClick(w->tbZoomIn, Qt::LeftButton);
    // One click adds a quarter, 1.5 to 1.75, and the box has to follow.
    EXPECT_DOUBLE_EQ(w->CurrentPreview()->Zoom(), 1.75);
    EXPECT_EQ(w->tbZoom->currentText(), QStringLiteral("175%"));
    w->tbZoom->setCurrentIndex(3);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so the test sends
    // it itself.
    Q_EMIT w->tbZoom->activated(3);
    EXPECT_DOUBLE_EQ(w->CurrentPreview()->Zoom(), 1.0);
    w->tbZoom->setCurrentIndex(9);
    Q_EMIT w->tbZoom->activated(9);
    EXPECT_EQ(w->CurrentPreview()->ZoomMode(), 2);
}

// A workflow of the host that records double-clicked values.
class TRecordingWorkflow : public TReportWorkflow
{
public:
    void ObjectDoubleClicked(const QVariant &value) override { values << value.toString(); }
    QStringList values;
};

TEST_F(FRPreview, DoubleClickOnAnObjectReachesTheWorkflow)
{
    TRecordingWorkflow workflow;
    SetReportWorkflow(&workflow);
    TFRPreview *w = preview({2});
    TReportPagesView *view = w->CurrentPreview();
    view->SetZoom(1.0);
    // The title of page 1 (near its top), then blank paper further down.
    const int mid = view->width() / 2;
    // The page starts 12 pixels down, so this point lies 20 pixels inside it.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(mid, 12 + 20));
    // An A4 page is 297 mm high, about 1122 pixels at 96 dpi and zoom 1.0, which is why the zoom
    // is fixed above.
    const double pageHeight = 297 * 96 / 25.4;
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(mid, 12 + int(pageHeight / 2)));
    // The 24 pixels are the gap above page 1 and the one between the pages, so this hits the title
    // of page 2.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(mid, 24 + int(pageHeight) + 20));
    // The workflow is a local object and must be unset before it goes out of scope; the window
    // lives on until tear-down.
    SetReportWorkflow(nullptr);
    EXPECT_EQ(workflow.values, (QStringList{"r1 page 1", "r1 page 2"}));
}

TEST_F(FRPreview, PrintAndCloseOnlyClosesAfterAPrint)
{
    TFRPreview *w = preview({1});
    QPointer<TFRPreview> alive(w);
    bool accept = false;
    // Stands in for the printer dialog. It reads accept by reference, so the same callback refuses
    // first and agrees later.
    w->PrintDialog = [&](IReportEngine *, QString &printer) {
        printer = QStringLiteral("Office");
        return accept;
    };
    QTest::mouseClick(w->tbPrintAndClose, Qt::LeftButton);
    EXPECT_FALSE(w->PrintDone);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(events.isEmpty());
    // The copied entries: "print all" through the second button's menu.
    ASSERT_TRUE(w->tbPrintAndClose->menu());
    const QList<QAction *> copied = w->tbPrintAndClose->menu()->actions();
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[1]->text(), u("Печатать все документы"));
    EXPECT_EQ(w->tbPrintAndClose->menu()->defaultAction(), copied[0]);
    copied[1]->trigger();
    EXPECT_TRUE(w->isVisible());
    accept = true;
    QTest::mouseClick(w->tbPrintAndClose, Qt::LeftButton);
    EXPECT_TRUE(TFakeReportEngine::Calls().contains(QStringLiteral("print Office x1")));
    // Of three attempts just the accepted one is announced; the refused ones leave no event.
    EXPECT_EQ(events, QStringList{QStringLiteral("1 rep1 Office")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
}

TEST_F(FRPreview, SaveAndSendThroughFilters)
{
    TFRPreview *w = preview({2});
    ASSERT_EQ(w->pmSave->actions().size(), 9);
    ASSERT_EQ(w->pmSend->actions().size(), 9);
    EXPECT_EQ(w->pmSave->defaultAction()->text(), u("Документ PDF"));

    const QString target = dir.filePath(QStringLiteral("saved.rtf"));
    // The callback checks what the dialog would be offered, the filter name and the tab's caption,
    // and answers with a path.
    w->SaveDialog = [&](const QString &filter, const QString &suggested) {
        EXPECT_EQ(filter, QStringLiteral("RTF"));
        EXPECT_EQ(suggested, QStringLiteral("Report 1"));
        return target;
    };
    w->pmSave->actions().at(1)->trigger();
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(events.last(), QStringLiteral("2 rep1 ") + target);

    // The send button runs its default entry: one PDF export, the mail
    // started with it, the same file announced.
    w->Tabs->setTabText(0, QStringLiteral("Sales: 1/2"));
    QStringList mailed;
    // The window hands over a function that makes the file, so the export runs when the mail code
    // calls it, here at once.
    w->SendMail = [&](const std::function<QString(QObject *)> &make) { mailed << make(w); };
    // The save above is already in the log and would break the comparison with a single export.
    TFakeReportEngine::Calls().clear();
    QTest::mouseClick(w->tbSendEmail, Qt::LeftButton);
    ASSERT_EQ(mailed.size(), 1);
    // The colon and the slash cannot stay in a file name and turn into underscores.
    EXPECT_EQ(QFileInfo(mailed[0]).fileName(), QStringLiteral("Sales_ 1_2.pdf"));
    EXPECT_EQ(TFakeReportEngine::Calls(), QStringList{QStringLiteral("export PDF Sales_ 1_2.pdf")});
    EXPECT_EQ(events.last(), QStringLiteral("3 rep1 ") + mailed[0]);
    // Where only the user can read it, not in the shared temporary folder.
    EXPECT_EQ(QFileInfo(QFileInfo(mailed[0]).absolutePath()).absolutePath(), MailFolderRoot());
    // The mask drops Qt's separate owner bits and keeps those for user, group and others, so any
    // right for group or others fails the test.
    EXPECT_EQ(QFile::permissions(mailed[0]) & 0x0fff,
              QFile::ReadUser | QFile::WriteUser);
    // This folder lies outside the fixture's temporary one, which would not remove it.
    QDir(QFileInfo(mailed[0]).absolutePath()).removeRecursively();
}

} // namespace test_frpreview_cpp
