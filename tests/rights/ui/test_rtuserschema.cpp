// The user-rights schema module: the common rights, menu rights from a
// fixture menu, a faulty line, the three kinds' editors, and what a menu
// item allows per loaded profile on a stand-in rights database.
#include "orv_lib/rights/ui/rtuserschema.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/rights/rttree.h"

#include "tests/rights/rights_fixture.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <memory>

namespace test_rtuserschema_cpp {

// Hangs a small tagged menu on a window and follows it through the rights module: into definition
// lines, into the "RT_ROLE" schema, and at last into the access bits of a menu item. The order
// matters: BuildMenuRights gathers the menu, EnsureSchema makes the schema from it, and role texts
// can name a menu right only after that. LoadCurrentUserRights then picks the profile that
// MenuItemAccess answers from. The module keeps its lines and its schema in process-wide state, so
// TearDown finalizes them between tests.
class UserRightsSchema : public rights_fixture_h::RightsDb
{
protected:
    void SetUp() override
    {
        RightsDb::SetUp();
        FinalizeRightsUnit(); // the module registers "RT_ROLE" itself
        schema = nullptr;
        bar = new QMenuBar(&window);
        file = bar->addMenu(QStringLiteral("&File"))->menuAction();
        TOrvMainMenu::SetTag(file, 10);
        // The double ampersand shows what happens to captions: every '&' is dropped, so "&Open &&
        // close" becomes "Open  close" with two blanks in the expected line.
        open = file->menu()->addAction(QStringLiteral("&Open && close"));
        TOrvMainMenu::SetTag(open, 11);
        QAction *hidden = file->menu()->addMenu(QStringLiteral("Hidden"))->menuAction();
        // Neither tag 12 nor tag 13 may turn up in the expected lines: a hidden menu takes its
        // whole branch out, even the visible item below it.
        TOrvMainMenu::SetTag(hidden, 12);
        TOrvMainMenu::SetTag(hidden->menu()->addAction(QStringLiteral("Below hidden")), 13);
        hidden->setVisible(false);
        // A menu without a tag has no code to hang its children on, so tag 14 below it must be
        // missing as well.
        QAction *untagged = bar->addMenu(QStringLiteral("Untagged"))->menuAction();
        TOrvMainMenu::SetTag(untagged->menu()->addAction(QStringLiteral("Below untagged")), 14);
        reports = bar->addAction(QStringLiteral("Reports"));
        TOrvMainMenu::SetTag(reports, 20);
    }
    void TearDown() override
    {
        TRTEdit::FinalizeEditors();
        FinalizeUserRightsSchema();
        RightsDb::TearDown();
    }
    // Starts from the schema's defaults, so the saved text differs from them only in the id and in
    // what the callback sets. "RT_ROLE" must be registered by then, which is why the callers run
    // EnsureSchema first.
    QByteArray roleText(int id, const std::function<void(TRTProfile &)> &set)
    {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.ResetToDefaults();
        p.SetId(id);
        set(p);
        return p.SaveToText();
    }
    // Owns the menu bar and, through it, the menus and actions; the pointers below are plain
    // references into that tree.
    QWidget window;
    QMenuBar *bar = nullptr;
    QAction *file = nullptr, *open = nullptr, *reports = nullptr;
};

TEST_F(UserRightsSchema, MenuItemsWithATagGetTheirCodes)
{
    TdmOrvUserRightsSchema::BuildMenuRights(&window);
    // A line reads parent.name=caption*default. A name is the parent's name plus "Item" and the
    // tag: "MainMenu" and 10 give MainMenuItem10, and that with 11 gives MainMenuItem10Item11.
    EXPECT_EQ(TdmOrvUserRightsSchema::MenuRightLines(),
              QStringList({QStringLiteral("MainMenu=Основное меню"),
                           QStringLiteral("MainMenu.MainMenuItem10=File*IBoolValTrue"),
                           QStringLiteral("MainMenuItem10.MainMenuItem10Item11=Open  close*IBoolValTrue"),
                           QStringLiteral("MainMenu.MainMenuItem20=Reports*IBoolValTrue")}));
    // The key holds the tag alone, so a nested item's right can be found without knowing its
    // parent.
    EXPECT_EQ(TdmOrvUserRightsSchema::MenuItemMap(),
              QStringList({QStringLiteral("Item10=MainMenuItem10"), QStringLiteral("Item11=MainMenuItem10Item11"),
                           QStringLiteral("Item20=MainMenuItem20")}));

    TdmOrvUserRightsSchema::EnsureSchema();
    TdmOrvUserRightsSchema::EnsureSchema(); // once per process
    TRTSchema *s = FindRightsSchema(QStringLiteral("RT_ROLE"));
    // 17 common lines and 4 menu lines.
    EXPECT_EQ(s->Count(), 21);
    EXPECT_EQ(s->FindItem(QStringLiteral("dsk"))->Level(), 0);
    EXPECT_FALSE(s->FindItem(QStringLiteral("dsk"))->HasValue());
    EXPECT_EQ(s->FindItem(QStringLiteral("MainMenuItem10Item11"))->ParentName(), QStringLiteral("MainMenuItem10"));
    EXPECT_EQ(s->FindItem(QStringLiteral("dskCfgGrid"))->ValueClass()->ClassName(), QStringLiteral("TRTGridsCfgEnum"));
    // The default is a single byte, the enum's number: 2, which the editor test below shows as the
    // caption for all settings.
    EXPECT_EQ(s->FindItem(QStringLiteral("dskCfgGrid"))->GetDefault(), QByteArray(1, '\x02'));
    EXPECT_EQ(TRTEdit::FindEditorClass(UserRightsValueClass(QStringLiteral("TRTReadWriteEnum")))->Name,
              QStringLiteral("TRTReadWriteEdit"));

    // A mapping function stands in for each item.
    QAction other(QStringLiteral("Other"));
    TOrvMainMenu::SetTag(&other, 30);
    // The function gets the pointer passed last and its result replaces the menu's own action, so
    // the first item reads as tag 30. Index 0 of the lines is the "MainMenu" heading, hence
    // value(1); finding item 30 there also shows that a new build replaces the earlier lines.
    TdmOrvUserRightsSchema::BuildMenuRights(
        &window, [](void *data, QAction *) { return static_cast<QAction *>(data); }, &other);
    EXPECT_EQ(TdmOrvUserRightsSchema::MenuRightLines().value(1), QStringLiteral("MainMenu.MainMenuItem30=Other*IBoolValTrue"));
}

TEST_F(UserRightsSchema, MenuItemAccessFollowsTheLoadedProfile)
{
    // The menu lines have to exist before the schema is made, or the role texts below would find
    // no MainMenuItem10Item11 to set.
    TdmOrvUserRightsSchema::BuildMenuRights(&window);
    TdmOrvUserRightsSchema::EnsureSchema();
    // No profile loaded: use only.
    EXPECT_EQ(TdmOrvUserRightsSchema::MenuItemAccess(open), maUse);

    // The administrators' role denies the same item as the nurses' role. The full access expected
    // at the end therefore cannot come from the role's own value, only from its being the
    // administrator role.
    role(1, QStringLiteral("Admins"), roleText(1, [](TRTProfile &p) {
             p.GetValue(QStringLiteral("MainMenuItem10Item11"))->SetAsBoolean(false);
         }));
    role(2, QStringLiteral("Nurses"), roleText(2, [](TRTProfile &p) {
             p.GetValue(QStringLiteral("MainMenuItem10Item11"))->SetAsBoolean(false);
         }));
    // The second number is the one LoadCurrentUserRights is called with and the third is the role:
    // 100 gets role 2, 200 gets role 1. The users' own rights are empty, so the role decides.
    user(5, 100, 2, QByteArray());
    user(6, 200, 1, QByteArray());

    LoadCurrentUserRights(100, &access);
    QAction untagged(QStringLiteral("x")), unknown(QStringLiteral("y"));
    TOrvMainMenu::SetTag(&unknown, 99);
    const struct {
        const QAction *item;
        int bits;
    } nurse[] = {
        {open, 0},          // false
        {reports, maUse},   // true by default
        {&untagged, maUse}, // no tag
        {&unknown, 0},      // no right: level 0
    };
    for (const auto &c : nurse)
        EXPECT_EQ(TdmOrvUserRightsSchema::MenuItemAccess(c.item), c.bits) << c.item->text().toStdString();

    LoadCurrentUserRights(200, &access);
    EXPECT_TRUE(TdmOrvUserRightsSchema::IsAdministratorRole());
    EXPECT_EQ(TdmOrvUserRightsSchema::MenuItemAccess(open), maUse | maChange | maCreate | maDelete);
}

TEST_F(UserRightsSchema, FaultyLineNamesItsNumber)
{
    std::unique_ptr<TdmOrvUserRightsSchema> dm(CreateDataModule<TdmOrvUserRightsSchema>());
    dm->Init();
    dm->lcSchema->SetConsts(QStringList{QStringLiteral("g=G"), QString(), QStringLiteral("g.a=A*IBoolValTrue"),
                                        QStringLiteral("g.b="), QStringLiteral("g.c=C*IEnumValView"),
                                        QStringLiteral("g.d*IBoolValTrue")});
    try {
        dm->BuildSchema();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid right definition: \rline :6\rg.d*IBoolValTrue"));
    }
    // The lines ahead of the faulty one stay in the schema after the exception, so they can be
    // checked here.
    TRTSchema *s = FindRightsSchema(QStringLiteral("RT_ROLE"));
    int pos = 0;
    EXPECT_FALSE(s->FindNode(QStringLiteral("b"), pos)); // no caption and no value type: skipped
    EXPECT_TRUE(s->FindNode(QStringLiteral("c"), pos));
    EXPECT_EQ(s->FindItem(QStringLiteral("a"))->GetDefault(), QByteArray(1, '\x01'));

    try {
        dm->DefaultValueByName(QStringLiteral("IBoolValMaybe"), 2);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid right definition: \rline :3\rIBoolValMaybe"));
    }
}

TEST_F(UserRightsSchema, KindsShowTheirCaptionsAndImages)
{
    TdmOrvUserRightsSchema::EnsureSchema();
    const struct {
        const char *cls;
        int value;
        const char *text;
        int image;
    } cases[] = {
        {"TRTStatEnum", 0, "Нет доступа", 2},
        {"TRTStatEnum", 1, "Создание+Изменение", 5},
        {"TRTStatEnum", 2, "Создание+Изменение+Удаление", 6},
        {"TRTReadWriteEnum", 1, "Просмотр", 3},
        {"TRTReadWriteEnum", 2, "Редактирование", 4},
        {"TRTGridsCfgEnum", 1, "Все кроме полей сортировок", 4},
        {"TRTGridsCfgEnum", 2, "Все настройки", 6},
        {"TRTGridsCfgEnum", 5, "", 9},
    };
    for (const auto &c : cases) {
        const TRTValueClass *cls = UserRightsValueClass(QLatin1String(c.cls));
        // The editor is chosen by the value's class and has no parent, so the unique_ptr is its
        // only owner.
        std::unique_ptr<TRTEdit> e(TRTEdit::CreateEditor(cls, nullptr));
        IRTValuePtr v = TRTEnumVal::Create(cls, quint8(c.value));
        EXPECT_EQ(e->TextOf(v), QString::fromUtf8(c.text)) << c.cls << c.value;
        EXPECT_EQ(e->GetValueImageIndex(v), c.image) << c.cls << c.value;
        // This value is made without the editor's class, so it gets -1, "no image". A value of the
        // right class but without a caption, such as 5 above, still has an image number.
        EXPECT_EQ(e->GetValueImageIndex(TRTEnumVal::Create(1)), -1);
    }
}

} // namespace test_rtuserschema_cpp
