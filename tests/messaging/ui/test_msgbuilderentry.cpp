// The report window's delayed sending through the internal messaging: the
// entries appear once the messaging's start-up registered the message
// builder, and each reaches the message editor (a fake one here) with the
// subject, the exported file in a temporary attachment folder and no
// recipients; without a registered message editor the way there names it.
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/print/ui/qtprintsource.h"
#include "orv_lib/rgen_lib/mail/msgbuilder.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/messaging/ui/msgcomposeopen.h"
#include "orv_lib/messaging/ui/msgeditform.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "tests/messaging/msgbuilder_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

namespace test_msgbuilderentry_cpp {

class MsgBuilderEntry : public msgbuilder_fixture::MsgBuilderDb
{
protected:
    void TearDown() override
    {
        FinalizeMessagingWindows();
        MsgBuilderDb::TearDown();
    }
    // The mail menu shown once and closed, so that its entries are sorted
    // out as for the user.
    static void openMenu(TfF1Processor *w)
    {
        QMenu *menu = w->MailMenu();
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
        menu->popup(w->mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    }
    static QAction *entry(TfF1Processor *w, const char *name)
    {
        return w->MailMenu()->findChild<QAction *>(QLatin1String(name));
    }
};

TEST_F(MsgBuilderEntry, DelayedSendingReachesTheEditorWithSubjectAndFile)
{
    SetPrinterSource(std::make_unique<TQtPrinterSource>());
    TfF1Processor *w = EnsureF1Processor();
    TF1Viewer *viewer = w->NewViewer();
    viewer->Book->SetSheetName(1, QStringLiteral("Jan/Feb"));
    viewer->Book->SetEntry(1, 1, QStringLiteral("42"));
    w->ShowReportTabs();
    w->show();
    openMenu(w);
    EXPECT_FALSE(entry(w, "miMsgExcel")->isVisible());

    InitMessagingWindows();
    // The messaging's own way to an editor fails while none is registered.
    UninstallMsgEditForm();
    try {
        OpenMsgComposeEditor();
        ADD_FAILURE() << "an editor without a registration";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open record: editor for table 'MSG_MESSAGES' was not registered."));
    }
    SetMsgComposeEditorOpener([this] { return new msgbuilder_fixture::TFakeEditor(log, 801, {QStringLiteral("9")}); });
    openMenu(w);
    ASSERT_TRUE(entry(w, "miMsgExcel")->isVisible());
    ASSERT_TRUE(entry(w, "miMsgPdf")->isVisible());

    QStringList copied;
    for (const char *name : {"miMsgExcel", "miMsgPdf"}) {
        SCOPED_TRACE(name);
        log = {};
        entry(w, name)->trigger();
        ASSERT_EQ(log.Shown, 1);
        EXPECT_FALSE(log.ShownModal);
        EXPECT_EQ(log.Subject, QString::fromUtf8("Отправка отчета"));
        // No recipients named: the editor's own stay.
        EXPECT_EQ(log.Rows, QStringList{QStringLiteral("0:9:")});
        ASSERT_FALSE(log.TempName.isEmpty());
        const QDir folder(GetTempPathWithSlash() + log.TempName);
        copied << folder.entryList(QDir::Files);
        QDir(folder).removeRecursively();
    }
    EXPECT_EQ(copied, QStringList({QStringLiteral("Jan_Feb.xls"), QStringLiteral("Jan_Feb.pdf")}));

    delete w;
    SetPrinterSource(nullptr);
}

} // namespace test_msgbuilderentry_cpp
