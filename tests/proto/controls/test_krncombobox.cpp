// The type-ahead drop-down list and the icon module's empty picture lists.
#include "orv_lib/proto/ui/controls/krncombobox.h"
#include "orv_lib/proto/ui/forms/medicons.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/server/imagelists.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>

#include <gtest/gtest.h>

namespace test_krncombobox_cpp {

// A box of items with a clock the test moves.
struct Box {
    Box()
    {
        combo.addItems({QStringLiteral("Apple"), QStringLiteral("Abacus"), QStringLiteral("abc"),
                        QStringLiteral("Banana"), QStringLiteral("Cherry"), QStringLiteral("Cabbage")});
        combo.setCurrentIndex(-1);
        combo.SetTickSource([this] { return now; });
    }
    // Types the keys, each after the pause (milliseconds).
    void type(const QString &keys, qint64 pause)
    {
        for (const QChar ch : keys) {
            now += pause;
            QTest::keyClick(&combo, ch.toLatin1());
        }
    }
    TKrnComboBox combo;
    qint64 now = 100000;
};

TEST(KrnComboBox, TypedPrefixSelectsTheFirstMatchAndResetsAfterThePause)
{
    const struct {
        const char *first;
        qint64 firstPause;
        const char *second;
        qint64 secondPause;
        int expected;
        const char *prefix;
    } cases[] = {
        // Quick keys build one prefix, without regard to case.
        {"ab", 100, "", 0, 1, "ab"},
        {"abc", 100, "", 0, 2, "abc"},
        {"AB", 100, "", 0, 1, "AB"},
        // A pause of exactly the delay still continues the prefix ...
        {"a", 100, "b", 1000, 1, "ab"},
        // ... a longer one starts a new prefix.
        {"a", 100, "c", 1001, 4, "c"},
        {"ab", 100, "c", 1500, 4, "c"},
        // No match: the selection and the prefix stay.
        {"ch", 100, "z", 100, 4, "ch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first + std::string("/") + c.second);
        Box b;
        b.type(QString::fromLatin1(c.first), c.firstPause);
        b.type(QString::fromLatin1(c.second), c.secondPause);
        EXPECT_EQ(b.combo.currentIndex(), c.expected);
        EXPECT_EQ(b.combo.TypedPrefix(), QString::fromLatin1(c.prefix));
    }
}

TEST(KrnComboBox, ContainsMatchingNoMatchAndTheUsersHandlers)
{
    Box b;
    // Nothing matches and nothing was selected: the first item is.
    QSignalSpy changes(&b.combo, &TKrnComboBox::SearchChanged);
    int presses = 0;
    b.combo.OnKeyPress = [&](QKeyEvent *) { ++presses; };
    b.type(QStringLiteral("z"), 100);
    EXPECT_EQ(b.combo.currentIndex(), 0);
    EXPECT_EQ(b.combo.TypedPrefix(), QString());
    EXPECT_EQ(presses, 1);
    b.combo.ContainsMatching = true;
    b.type(QStringLiteral("bb"), 100);
    EXPECT_EQ(b.combo.currentIndex(), 5); // "b" in "Abacus", then "bb" in "Cabbage"
    b.type(QStringLiteral("r"), 2000);
    EXPECT_EQ(b.combo.currentIndex(), 4); // a new prefix: "Cherry"
    EXPECT_EQ(b.combo.TypedPrefix(), QStringLiteral("r"));
    EXPECT_EQ(changes.size(), 4);
    EXPECT_EQ(presses, 4);
}

TEST(KrnComboBox, CtrlDownAndUpStepThroughTheMatchesWrappingRound)
{
    Box b;
    b.type(QStringLiteral("a"), 100);
    ASSERT_EQ(b.combo.currentIndex(), 0);
    int downs = 0;
    // Every key down reaches the owner's handler, Ctrl among them.
    b.combo.OnKeyDown = [&](QKeyEvent *e) { downs += e->key() != Qt::Key_Control; };
    const struct {
        Qt::Key key;
        int expected;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Up, 2}, {Qt::Key_Up, 1}};
    for (const auto &s : steps) {
        QTest::keyClick(&b.combo, s.key, Qt::ControlModifier);
        EXPECT_EQ(b.combo.currentIndex(), s.expected);
    }
    EXPECT_EQ(downs, 5);
    // Without a prefix, Ctrl+Down is the box's own.
    Box fresh;
    fresh.combo.setCurrentIndex(3);
    QTest::keyClick(&fresh.combo, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(fresh.combo.TypedPrefix(), QString());
}

TEST(KrnComboBox, TypingIntoTheOpenListAndClosingIt)
{
    Box b;
    b.combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b.combo));
    b.combo.showPopup();
    QAbstractItemView *view = b.combo.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
    b.now += 100;
    QTest::keyClick(view, 'c');
    b.now += 100;
    QTest::keyClick(view, 'a');
    EXPECT_EQ(b.combo.currentIndex(), 5);
    EXPECT_EQ(view->currentIndex().row(), 5);
    QSignalSpy changes(&b.combo, &TKrnComboBox::SearchChanged);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
    EXPECT_EQ(b.combo.currentIndex(), 5);
    EXPECT_EQ(changes.size(), 0);

    // An item typed, another highlighted and taken with Enter: the closing
    // tells the change.
    b.combo.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
    b.now += 2000;
    QTest::keyClick(view, 'b');
    ASSERT_EQ(b.combo.currentIndex(), 3);
    changes.clear();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(b.combo.currentIndex(), 3);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
    EXPECT_EQ(b.combo.currentIndex(), 4);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 4);
}

TEST(MedIcons, ThreeEmptyListsOfTheirSizes)
{
    TdmMedIcons *icons = GetMedIconsModule();
    EXPECT_EQ(GetMedIconsModule(), icons);
    EXPECT_TRUE(MedIconsTableName().isEmpty());
    const struct {
        ImageSizeType size;
        int pixels;
    } cases[] = {{istSmall, 16}, {istMedium, 24}, {istLarge, 186}};
    for (const auto &c : cases) {
        TImageListItem *item = icons->GetItem(c.size);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Size(), c.size);
        EXPECT_EQ(item->Images()->Width, c.pixels);
        EXPECT_EQ(item->Images()->Height, c.pixels);
        EXPECT_EQ(item->Images()->Count(), 0);
        EXPECT_EQ(item->IndexOfCode(QStringLiteral("PATIENT")), -1);
        EXPECT_EQ(item->IndexOfCode(QString()), -1);
    }
    // Codes are unique (a private item, the module's stay empty).
    TImageListItem item(istSmall, 16, 16);
    item.AddCode(QStringLiteral("Doc"), 3);
    EXPECT_EQ(item.IndexOfCode(QStringLiteral("DOC")), 3);
    EXPECT_THROW(item.AddCode(QStringLiteral("doc"), 4), EStringListError);
}

} // namespace test_krncombobox_cpp
