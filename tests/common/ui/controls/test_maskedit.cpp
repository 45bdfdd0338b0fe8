/*
 * Drives TMaskEdit with key, clipboard, context-menu and input-method events and compares the
 * display with the expected mask picture. The mask has to be set before any input, because it
 * decides which characters are accepted and where they land. On each route accepted characters
 * fill blanks, literals stay put and refused characters vanish. text() gives what is displayed,
 * Value() what a caller receives. The last test renders sample masks to an image when the
 * environment names a folder for it.
 */
#include "orv_lib/common/ui/controls/maskedit.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QInputMethodEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace test_maskedit {

// Fixes both separators, so a '/' in a mask shows as '.' whatever the machine's locale; the
// expected texts below depend on it.
TFormatSettings Dots()
{
    TFormatSettings fs;
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    return fs;
}

} // namespace test_maskedit

TEST(MaskEdit, TypingOverBlanksAndLiterals)
{
    // text is the whole display, blanks included, and complete is the expected IsComplete(). A 0
    // position must be filled for that, a 9 may stay blank: 05.03.____ under 00/00/0000 is
    // incomplete, while 5_.3_.2024 under 99/99/9999 is complete.
    struct Case {
        QString mask;
        QString keys;
        QString text;
        bool complete;
    } cases[] = {
        // Digits go over the blanks and over the separators.
        {QStringLiteral("!00/00/0000;1;_"), QStringLiteral("0503"), QStringLiteral("05.03.____"), false},
        {QStringLiteral("!00/00/0000;1;_"), QStringLiteral("05.03.2024"), QStringLiteral("05.03.2024"), true},
        // Refused characters are dropped; the rest goes on.
        {QStringLiteral("!00/00/0000;1;_"), QStringLiteral("x0a5-0y3"), QStringLiteral("05.03.____"), false},
        {QStringLiteral("!99:99;1;_"), QStringLiteral("1430999"), QStringLiteral("14:30"), true},
        // A separator typed inside a section moves on to the next one.
        {QStringLiteral("!99/99/9999;1;_"), QStringLiteral("5.3.2024"), QStringLiteral("5_.3_.2024"), true},
        {QString::fromUtf8("99\\ \\д\\н\\.\\ 9\\ \\ч\\.\\ 99\\ \\м\\и\\н\\.;0;_"), QStringLiteral("0213"),
         QString::fromUtf8("02 дн. 1 ч. 3_ мин."), true},
        {QStringLiteral(">LL-00;1; "), QStringLiteral("ab12"), QStringLiteral("AB-12"), true},
        {QString(), QStringLiteral("free 1"), QStringLiteral("free 1"), true},
    };
    for (const Case &c : cases) {
        TMaskEdit e;
        e.SetEditMask(c.mask, test_maskedit::Dots());
        e.show();
        e.setFocus();
        // Each character arrives as its own key event, so a refused one costs nothing else:
        // x0a5-0y3 leaves 0, 5, 0, 3.
        QTest::keyClicks(&e, c.keys);
        EXPECT_EQ(e.text(), c.text) << c.mask.toStdString() << " " << c.keys.toStdString();
        EXPECT_EQ(e.IsComplete(), c.complete) << c.mask.toStdString() << " " << c.keys.toStdString();
    }
}

TEST(MaskEdit, BackspaceDeleteSelectionAndValidate)
{
    TMaskEdit e;
    e.SetEditMask(QStringLiteral("!00/00/0000;1;_"), test_maskedit::Dots());
    e.show();
    QTest::keyClicks(&e, QStringLiteral("05032024"));
    EXPECT_EQ(e.Value(), QStringLiteral("05.03.2024"));
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), QStringLiteral("05.03.20__"));
    e.setCursorPosition(2);
    QTest::keyClick(&e, Qt::Key_Backspace); // the day's second digit
    EXPECT_EQ(e.text(), QStringLiteral("0_.03.20__"));
    // The cursor is set again to stand before the literal at index 2. Delete then blanks index 3,
    // and the 3 behind it stays at index 4: nothing shifts left.
    e.setCursorPosition(2);
    QTest::keyClick(&e, Qt::Key_Delete); // over the literal to the month
    EXPECT_EQ(e.text(), QStringLiteral("0_._3.20__"));
    e.setSelection(0, 10);
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_EQ(e.text(), QStringLiteral("__.__.____"));
    EXPECT_TRUE(e.IsEmptyText());

    // The spy counts from here on, so the single signal expected below covers both SetValue() and
    // the failed ValidateEdit().
    QSignalSpy invalid(&e, &TMaskEdit::InvalidInput);
    e.SetValue(QStringLiteral("05.03.20"));
    EXPECT_FALSE(e.ValidateEdit());
    EXPECT_EQ(invalid.count(), 1);
    EXPECT_EQ(e.text(), QStringLiteral("05.03.__20")); // '!': a short section's blanks lead
    // Index 6 is the first blank of the year in 05.03.__20, so a failed check leaves the cursor
    // where input is missing.
    EXPECT_EQ(e.cursorPosition(), 6);
    e.SetValue(QStringLiteral("05.03.2024"));
    EXPECT_TRUE(e.ValidateEdit());
    e.Clear();
    EXPECT_EQ(e.text(), QStringLiteral("__.__.____"));
}

TEST(MaskEdit, PasteTypesTheClipboard)
{
    TMaskEdit e;
    e.SetEditMask(QStringLiteral("!99/99/9999 99:99;1;_"), test_maskedit::Dots());
    e.show();
    // The first 16 characters fill the mask exactly; the tail finds no position left.
    QGuiApplication::clipboard()->setText(QStringLiteral("05.03.2024 14:30 and more"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("05.03.2024 14:30"));

    // Pasted over a selection: the selection is blanked first.
    e.setSelection(11, 5);
    // Indexes 11 to 15 held 14:30. The single 9 lands on 11, and 12, 14 and 15 stay blank around
    // the colon.
    QGuiApplication::clipboard()->setText(QStringLiteral("9"));
    e.PasteText();
    EXPECT_EQ(e.text(), QStringLiteral("05.03.2024 9_:__"));

    // The context menu's paste and delete go through the mask too.
    e.setSelection(0, 16);
    QTest::keyClick(&e, Qt::Key_Delete);
    e.setCursorPosition(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("1x2"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), e.mapToGlobal(QPoint(5, 5)));
    // The menu has to be open but not blocking when sendEvent() returns, since it is then looked
    // up as a child of the edit.
    QApplication::sendEvent(&e, &menuEvent);
    QMenu *menu = e.findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QAction *paste = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste"))
            paste = a;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
    EXPECT_EQ(e.text(), QStringLiteral("12.__.____ __:__"));

    // A committed input-method text is typed as well.
    QInputMethodEvent ime(QString(), {});
    ime.setCommitString(QStringLiteral("0a3"));
    QApplication::sendEvent(&e, &ime);
    EXPECT_EQ(e.text(), QStringLiteral("12.03.____ __:__"));
    EXPECT_FALSE(e.acceptDrops());

    // A value without literals under a mask that keeps none.
    TMaskEdit n;
    n.SetEditMask(QStringLiteral("!999999999999;0;_"));
    n.SetValue(QStringLiteral("12345"));
    // Twelve positions and five digits leave seven blanks, which '!' puts in front; text() shows
    // them as underscores and Value() returns them as spaces.
    EXPECT_EQ(n.text(), QStringLiteral("_______12345"));
    EXPECT_EQ(n.Value(), QStringLiteral("       12345"));
}

TEST(MaskEdit, ScreenshotOnRequest)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    QWidget shot;
    shot.setWindowTitle(QStringLiteral("Masks"));
    auto *form = new QFormLayout(&shot);
    struct Row {
        const char *caption;
        QString mask;
        QString keys;
    } rows[] = {
        {"Date", QStringLiteral("!99/99/9999;1;_"), QStringLiteral("0503")},
        {"Date and time", QStringLiteral("!99/99/9999 99:99;1;_"), QStringLiteral("05032024 1")},
        {"Time", QStringLiteral("!99:99;1;_"), QStringLiteral("14")},
        {"Duration", QString::fromUtf8("99\\ \\д\\н\\.\\ 9\\ \\ч\\.\\ 99\\ \\м\\и\\н\\.;0;_"), QStringLiteral("021")},
        {"Code", QStringLiteral(">LL-00;1;_"), QStringLiteral("ab")},
    };
    for (const Row &r : rows) {
        auto *e = new TMaskEdit(&shot);
        e->SetEditMask(r.mask, test_maskedit::Dots());
        form->addRow(QString::fromLatin1(r.caption), e);
        QTest::keyClicks(e, r.keys);
    }
    shot.resize(320, 170);
    shot.show();
    // The grab waits for the exposed window, so that the layout has been applied. save() needs an
    // existing folder and returns false otherwise.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shot));
    EXPECT_TRUE(shot.grab().save(out + QStringLiteral("/mask-edits.png")));
}
