/*
 * Checks the nesting count of the wait cursor, the return of the cursor shown before it, its
 * process-wide instance, and the codes given for files that cannot be opened. The first test works
 * on a local object and reads the application's override cursor after each step, so it must begin
 * with none set. The second uses the process-wide instance and ends it only inside the child
 * process of an exit test, because asking for it fails from then on.
 */
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/common/ui/sys/orvwincursor.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_orvwincursor_cpp {

// The shape of the application's override cursor, -1 when none is set.
int shownShape()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? int(c->shape()) : -1;
}

TEST(OrvWinCursor, NestedStartStopAndReset)
{
    TOrvWinCursor cursor;
    ASSERT_EQ(shownShape(), -1);
    cursor.Stop(); // at depth 0: nothing
    EXPECT_FALSE(cursor.IsBusy());
    EXPECT_EQ(shownShape(), -1);

    cursor.Start();
    cursor.Start();
    cursor.Stop();
    EXPECT_TRUE(cursor.IsBusy());
    EXPECT_EQ(shownShape(), int(Qt::WaitCursor));
    cursor.Stop();
    EXPECT_FALSE(cursor.IsBusy());
    EXPECT_EQ(shownShape(), -1);

    // The cursor shown before the first Start comes back.
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    cursor.Start();
    cursor.Start();
    cursor.Start();
    // Three starts are open here. If each of them saved the current shape, this would already be
    // the wait cursor.
    EXPECT_EQ(cursor.SavedCursor, int(Qt::PointingHandCursor));
    EXPECT_EQ(shownShape(), int(Qt::WaitCursor));
    // One Reset closes all three levels, where Stop takes off one level per call.
    cursor.Reset();
    EXPECT_FALSE(cursor.IsBusy());
    EXPECT_EQ(shownShape(), int(Qt::PointingHandCursor));
    cursor.Reset(); // never takes off a cursor it did not set
    EXPECT_EQ(shownShape(), int(Qt::PointingHandCursor));
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(shownShape(), -1);
}

TEST(OrvWinCursor, SingletonAndItsEnd)
{
    IOrvWinCursor *a = TOrvWinCursor::Instance();
    EXPECT_EQ(a, TOrvWinCursor::Instance());
    auto *obj = dynamic_cast<TOrvWinCursor *>(a);
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj->Supports(IOrvWinCursor::IID));
    EXPECT_FALSE(obj->Supports(IOrvIterator::IID));
    EXPECT_EQ(QueryInterface<IOrvWinCursor>(obj), a);

    a->Start();
    EXPECT_TRUE(a->IsBusy());
    a->Stop();
    EXPECT_EQ(shownShape(), -1);

    // After the end of the process's wait cursor, asking for it fails.
    EXPECT_EXIT(
        {
            TOrvWinCursor::Instance()->Start();
            TOrvWinCursor::FinalizeInstance();
            const bool restored = QGuiApplication::overrideCursor() == nullptr;
            try {
                TOrvWinCursor::Instance();
            } catch (const ESingletonException &e) {
                // The exit code carries the result out of the child process: 0 when the cursor was
                // restored and the text matches, 1 when either is wrong, 2 when nothing was
                // thrown.
                std::_Exit(restored && e.Message() == QStringLiteral("TOrvWinCursor.Instance was destroyed") ? 0 : 1);
            }
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OpenFileViaShellExecute, MissingFilesAreReported)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("absent.doc"));
    EXPECT_EQ(OpenFileViaShellExecute(missing, false), 2);
    try {
        OpenFileViaShellExecute(missing, true);
        FAIL();
    } catch (const EWinShellExecuteException &e) {
        EXPECT_EQ(e.Code, 2);
        EXPECT_EQ(e.Message(), QStringLiteral("The specified file <%1> was not found.").arg(missing));
    }
    // With the folder missing too, the code changes from 2 to 3. An empty name counts as a missing
    // file, not a missing folder.
    const QString noFolder = dir.filePath(QStringLiteral("nofolder/absent.doc"));
    EXPECT_EQ(OpenFileViaShellExecute(noFolder, false), 3);
    EXPECT_EQ(OpenFileViaShellExecute(QString(), false), 2);
}

} // namespace test_orvwincursor_cpp
