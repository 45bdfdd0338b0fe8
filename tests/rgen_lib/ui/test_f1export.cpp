/*
 * Drives the report window's save button, append entry and mail commands, then reads back the
 * files they write. The tests share one small report, built by reportWindow. A modal file dialog
 * blocks the click that opens it, so answerFileDialog must be called first: it queues the
 * keystrokes that the dialog's own event loop then runs. The saved path, the hooks and the printer
 * source are process-wide, and the tests reset them at their end.
 */
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/print/ui/qtprintsource.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/mail/sendmail.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_f1export_cpp {

// The window with one report: a sheet "Jan/Feb" of two rows and a number,
// its second row hideable and hidden.
TfF1Processor *reportWindow()
{
    TfF1Processor *w = EnsureF1Processor();
    TF1Viewer *viewer = w->NewViewer();
    TF1BookNew &book = *viewer->Book;
    // The slash shows how names are adapted: the sheet becomes Jan-Feb in a saved workbook, and a
    // mail attachment is called Jan_Feb.
    book.SetSheetName(1, QStringLiteral("Jan/Feb"));
    book.SetEntry(1, 1, QString::fromUtf8("Пациент"));
    // Saved as a text cell at first and as a number once miNumbers is on; the save test tells the
    // two apart by cell type.
    book.SetEntry(1, 2, QStringLiteral("42"));
    book.SetEntry(2, 1, QStringLiteral("spacing"));
    book.SetNumber(3, 2, 7.25);
    viewer->ReportKey = QStringLiteral("JOURNAL");
    // One list of rows for each sheet, so this marks row 2 of the first sheet as hideable;
    // ShowHiddenRows with false then hides it.
    viewer->HideRows = {{2}};
    w->ShowReportTabs();
    w->ShowHiddenRows(viewer, 1, false);
    w->resize(800, 500);
    w->show();
    return w;
}

void closeWindow(TfF1Processor *w)
{
    // The QObject destructor clears a QPointer, so the guard can be looked at after the delete,
    // when w no longer may.
    QPointer<TfF1Processor> guard(w);
    delete w;
    EXPECT_TRUE(guard.isNull());
}

// Answers the next modal file dialog: the entry chosen with the keyboard
// in its type box, the name typed and Enter pressed.
void answerFileDialog(int entry, const QString &name, QString *title = nullptr)
{
    // Captured by value, because the parameters are gone when the timer fires. The string behind
    // title is still written to then, so it has to live until the dialog has closed.
    QTimer::singleShot(0, qApp, [=] {
        // The timer can fire before the dialog has become the active modal widget.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; }));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (title)
            *title = dialog->windowTitle();
        // Entries count from 1: Home goes to the first and each Down one further, so entry 3 is
        // Home, Down, Down. With 0 the type box stays as it is.
        if (entry > 0) {
            // This object name, like fileNameEdit below, belongs to Qt's own widget dialog. A
            // native dialog has no such children, and the lookup would give null.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Home);
            for (int i = 1; i < entry; ++i)
                QTest::keyClick(types, Qt::Key_Down);
        }
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setFocus();
        // A whole path typed would open the completer's list; the name is
        // put in at once and confirmed with Enter.
        if (name.contains(QLatin1Char('/')))
            edit->setText(name);
        else {
            // The typed characters replace a proposed name instead of being added to it.
            edit->selectAll();
            QTest::keyClicks(edit, name);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        // A dialog still open (a name refused) is cancelled.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void clickTool(TfF1Processor *w, const char *name)
{
    QWidget *button = w->ToolBar()->widgetForAction(w->ToolAction(QString::fromLatin1(name)));
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(button, nullptr) << name;
    // The button's main part, away from a menu arrow.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// A file that cannot be opened gives an empty array, so the callers' startsWith and contains
// checks fail for a missing file too.
QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace test_f1export_cpp

TEST(RgenF1Export, SaveDialogEntriesWriteTheirFormats)
{
    QTemporaryDir dir;
    SetSavedPath(dir.path() + QLatin1Char('/'));
    TfF1Processor *w = test_f1export_cpp::reportWindow();
    QStringList events;
    SetReportEventHook([&](int kind, const QString &report, const QString &text) {
        // Only the file name is kept, since the temporary folder differs from run to run.
        events << QStringLiteral("%1 %2 %3").arg(QString::number(kind), report, QFileInfo(text).fileName());
    });
    // Entry, typed name, file written.
    const struct {
        // The names are typed bare and the chosen entry supplies the extension. Entries 2 and 3
        // both give .XLS, but 2 writes an Excel 5 workbook and 3 tab-separated text.
        int entry;
        const char *typed, *written;
    } cases[] = {{1, "r1", "r1.XLSX"}, {2, "r2", "r2.XLS"}, {3, "r3", "r3.XLS"}, {4, "r4", "r4.HTML"}, {5, "r5", "r5.VTS"}};
    for (const auto &c : cases) {
        QString title;
        test_f1export_cpp::answerFileDialog(c.entry, QString::fromLatin1(c.typed), &title);
        test_f1export_cpp::clickTool(w, "tbSave");
        EXPECT_EQ(title, QStringLiteral("Enregistrer le rapport..."));
        EXPECT_EQ(w->SaveEntry, c.entry);
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(c.written)))) << c.written;
    }
    // The XLSX traversal, the hidden row included (hidden).
    EXPECT_TRUE(test_f1export_cpp::fileBytes(dir.filePath("r1.XLSX")).startsWith("PK"));
    // The workbook in its format, the hideable row shown while written.
    auto back = CreateFormulaOneBook();
    // Read returns the format it found in the file, so this checks the content and not the
    // extension.
    EXPECT_EQ(back->Read(dir.filePath("r2.XLS")), int(F1FileExcel5));
    EXPECT_EQ(back->SheetNames(), QStringList{QStringLiteral("Jan-Feb")});
    EXPECT_FALSE(back->RowHidden(2));
    EXPECT_EQ(back->CellType(1, 2), F1TypeText);
    // Tab-separated text of the rows shown, Windows-1251.
    EXPECT_EQ(test_f1export_cpp::fileBytes(dir.filePath("r3.XLS")),
              QByteArray("\xCF\xE0\xF6\xE8\xE5\xED\xF2\t42\t\r\n\t7.25\t\r\n"));
    EXPECT_TRUE(test_f1export_cpp::fileBytes(dir.filePath("r4.HTML")).contains("7.25"));
    EXPECT_EQ(back->Read(dir.filePath("r5.VTS")), int(F1FileBookVts));
    // Five files were written but three are announced: the XLSX and the tab-separated text raise
    // no event.
    EXPECT_EQ(events, (QStringList{"2 JOURNAL r2.XLS", "2 JOURNAL r4.HTML", "2 JOURNAL r5.VTS"}));
    // The hideable row is hidden again, and the folder remembered.
    EXPECT_TRUE(w->Book()->RowHidden(2));
    EXPECT_EQ(GetSavedPath(), dir.path() + QLatin1Char('/'));

    // "Exporter les nombres", then appended to r2.XLS through the menu.
    w->SaveMenu()->findChild<QAction *>(QStringLiteral("miNumbers"))->trigger();
    // Needs the r2.XLS written by the loop above, now given as a whole path.
    test_f1export_cpp::answerFileDialog(0, dir.filePath("r2.XLS"));
    w->SaveMenu()->findChild<QAction *>(QStringLiteral("miAppend"))->trigger();
    EXPECT_EQ(back->Read(dir.filePath("r2.XLS")), int(F1FileExcel5));
    // The appended sheet would have the same name as the first, so it gets an underscore.
    EXPECT_EQ(back->SheetNames(), (QStringList{"Jan-Feb", "Jan-Feb_"}));
    // CellType reads the current sheet. The same "42" that was text on sheet 1 is a number on the
    // appended one.
    back->SetSheet(2);
    EXPECT_EQ(back->CellType(1, 2), F1TypeNumber);
    // The hook refers to the local events list and must be gone before the test returns.
    SetReportEventHook(nullptr);
    SetSavedPath(QString());
    test_f1export_cpp::closeWindow(w);
}

TEST(RgenF1Export, WriteErrorIsShown)
{
    QTemporaryDir dir;
    // Only its existence matters. Nothing can be created below a plain file, whatever rights the
    // user has, so the failure does not depend on folder permissions.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetSavedPath(dir.path() + QLatin1Char('/'));
    QStringList shown;
    TOrvAppComponentFactory::SetShowMessageHook([&](const QString &msg, TMsgDlgType) { shown << msg; });
    TfF1Processor *w = test_f1export_cpp::reportWindow();
    // The chosen folder is a file: the workbook cannot be written.
    test_f1export_cpp::answerFileDialog(2, dir.filePath("file/r.xls"));
    test_f1export_cpp::clickTool(w, "tbSave");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("r.xls"))) << shown.at(0).toStdString();
    // A failed write must not leave the view with its updates off, or it would stop repainting.
    EXPECT_TRUE(w->CurrentView() == nullptr || w->CurrentView()->updatesEnabled());
    TOrvAppComponentFactory::SetShowMessageHook(nullptr);
    SetSavedPath(QString());
    test_f1export_cpp::closeWindow(w);
}

TEST(RgenF1Export, MailAttachments)
{
    // Set before the window is made and removed only after it is closed.
    SetPrinterSource(std::make_unique<TQtPrinterSource>());
    TfF1Processor *w = test_f1export_cpp::reportWindow();
    const QString xls = w->MakeMailAttachment(0);
    ASSERT_TRUE(xls.startsWith('"') && xls.endsWith(QStringLiteral("Jan_Feb.xls\""))) << xls.toStdString();
    // The attachment path comes back in double quotes; dropping the first and last character
    // leaves the plain path.
    const QString xlsFile = xls.mid(1, xls.size() - 2);
    auto back = CreateFormulaOneBook();
    EXPECT_EQ(back->Read(xlsFile), int(F1FileExcel5));
    EXPECT_EQ(back->Entry(3, 2), QStringLiteral("7.25"));

    const QString pdf = w->MakeMailAttachment(1);
    ASSERT_TRUE(pdf.endsWith(QStringLiteral("Jan_Feb.pdf\""))) << pdf.toStdString();
    const QString pdfFile = pdf.mid(1, pdf.size() - 2);
    EXPECT_TRUE(test_f1export_cpp::fileBytes(pdfFile).startsWith("%PDF"));
    // Both where only the user can read them, not in the shared temporary
    // folder.
    for (const QString &f : {xlsFile, pdfFile}) {
        // The inner absolutePath is the attachment's own folder, the outer one that folder's
        // parent, which has to be the mail root.
        EXPECT_EQ(QFileInfo(QFileInfo(f).absolutePath()).absolutePath(), MailFolderRoot()) << f.toStdString();
        // The mask drops Qt's separate owner bits: read and write for the user alone is 0x6600 on
        // Unix, and 0x0600 remains. A group or other bit would survive the mask and fail the
        // check.
        EXPECT_EQ(QFile::permissions(f) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("Jan_Feb.xls"))));
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("Jan_Feb.pdf"))));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdfFile});
    // Where pdfinfo is not installed the start fails and the page check is passed over.
    if (info.waitForStarted(5000)) {
        info.waitForFinished(30000);
        EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:"));
    }
    // These folders lie outside any QTemporaryDir, so the test removes them itself.
    QDir(QFileInfo(xlsFile).absolutePath()).removeRecursively();
    QDir(QFileInfo(pdfFile).absolutePath()).removeRecursively();

    // Without the internal messaging its entries are hidden.
    QMenu *menu = w->MailMenu();
    // popup() returns at once, and the queued close then runs in the wait below. An action's
    // visibility is its own property, so it can still be read when the menu has closed.
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    menu->popup(w->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    EXPECT_FALSE(menu->findChild<QAction *>(QStringLiteral("miMsgPdf"))->isVisible());
    EXPECT_TRUE(menu->findChild<QAction *>(QStringLiteral("miMailPdf"))->isVisible());
    test_f1export_cpp::closeWindow(w);
    SetPrinterSource(nullptr);
}

TEST(RgenF1Export, Screenshot)
{
    const QByteArray shot = qgetenv("ORV_F1_EXPORT_SHOT");
    // A picture for a look by eye, taken only when the variable names the file to write.
    if (shot.isEmpty())
        GTEST_SKIP();
    QTemporaryDir dir;
    SetSavedPath(dir.path() + QLatin1Char('/'));
    TfF1Processor *w = test_f1export_cpp::reportWindow();
    QTimer::singleShot(0, qApp, [shot, w] {
        // Without a dialog this ASSERT ends the lambda, not the test.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget *dialog = QApplication::activeModalWidget();
        dialog->move(w->geometry().topLeft() + QPoint(60, 60));
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }));
        // Lets the move and the pending painting take effect before the screen is grabbed.
        QApplication::processEvents();
        // The whole screen: the dialog over the window.
        w->screen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
        dialog->close();
    });
    test_f1export_cpp::clickTool(w, "tbSave");
    SetSavedPath(QString());
    test_f1export_cpp::closeWindow(w);
}
