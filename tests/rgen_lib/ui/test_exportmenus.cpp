/*
 * Checks the export entries put into a plain menu, a tool button's drop-down and the menus of list
 * windows. Menu texts are compared with captions taken from the export list itself, and elsewhere
 * the entries are counted against seven built-in formats. The settings hook and the list export
 * factory are process-wide, so a test that installs one takes it away again before it ends.
 */
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"

#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/platform/data/dbclient.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace test_exportmenus_cpp {

// Separators become "-", so a comparison covers their places as well as the captions.
QStringList texts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST(ExportMenus, FillMenuListsFormatsAndRunsHandlers)
{
    TADOExportList list;
    list.AddItem(QStringLiteral("Mine"));
    QMenu menu;
    menu.addAction(QStringLiteral("Print"));
    QStringList calls;
    FillMenu(&list, &menu, [&](TObject *) { calls << QStringLiteral("before"); },
             [&](TObject *) { calls << QStringLiteral("after"); });
    QStringList expected{QStringLiteral("Print"), QStringLiteral("-")};
    // Print is at 0 and the separator at 1, the seven built-ins follow, and the added format is
    // last, at 2 + 7 = 9.
    for (int i = 0; i < list.GetCount(); ++i)
        expected << list.GetItem(i)->Caption;
    // No editor registered: no settings entry.
    EXPECT_EQ(texts(&menu), expected);

    // A click without a data set runs both handlers and exports nothing.
    menu.actions().at(2 + 7)->trigger();
    EXPECT_EQ(calls, (QStringList{"before", "after"}));

    // With an editor, a refill replaces the entries and ends with settings.
    int opened = 0;
    SetExportSettingsHook([&](TADOExportList *) { ++opened; });
    FillMenu(&list, &menu, nullptr, nullptr);
    expected << QStringLiteral("-") << QString::fromUtf8("Настройки");
    EXPECT_EQ(texts(&menu), expected);
    menu.actions().last()->trigger();
    // The settings may open from the event loop after trigger() has returned, so the count is
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }));
    // The editor's close rebuilt the menu: still one set of entries.
    EXPECT_EQ(texts(&menu), expected);
    // The hook holds a reference to the local counter and must not outlive this test.
    SetExportSettingsHook(nullptr);
}

TEST(ExportMenus, ToolButtonGetsItsDropDown)
{
    QWidget form;
    auto *button = new QToolButton(&form);
    TADOExportList list;
    FillToolButtonMenu(&list, button);
    ASSERT_TRUE(button->menu());
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(button->menu()->actions().size(), 7);
    EXPECT_EQ(list.PopupMenu.data(), button->menu());
    EXPECT_EQ(list.ToolButton.data(), button);
    list.AddItem(QStringLiteral("Mine"));
    // The second fill replaces the first one's entries: 7 + 1 = 8, not 7 + 8 = 15.
    FillToolButtonMenu(&list, button);
    EXPECT_EQ(button->menu()->actions().size(), 8);
    EXPECT_EQ(button->menu()->actions().last()->text(), QStringLiteral("Mine"));
    // No data set: a click does nothing.
    button->menu()->actions().last()->trigger();
}

TEST(ExportMenus, ListWindowsGetTheFormatsOnceTheWindowLayerStarts)
{
    // Holds only if nothing earlier in the process left the window layer started.
    EXPECT_FALSE(ListExportFactory());
    InitExportWindows();
    ASSERT_TRUE(ListExportFactory());
    std::unique_ptr<IListExportFormats> formats = ListExportFactory()(nullptr);
    QMenu menu;
    formats->FillMenu(&menu);
    EXPECT_EQ(menu.actions().size(), 7 + 2); // the built-ins, the settings entry
    TClientDataSet rows;
    formats->SetDataSet(&rows, [] { return QStringLiteral("Patients"); });
    FinalizeExportWindows();
    EXPECT_FALSE(ListExportFactory());
}

} // namespace test_exportmenus_cpp
