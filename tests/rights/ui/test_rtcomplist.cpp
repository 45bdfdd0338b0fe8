// The editor of per-computer restrictions, offscreen: its text and image,
// the choice window confirmed and cancelled, a refused limit, the menu.
#include "orv_lib/rights/ui/rtcomplist.h"

#include "orv_lib/rights/rttree.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_rtcomplist_cpp {

// Scans the application's top-level windows because EditCompositeValue creates the choice window
// itself and hands the test no pointer to it. A window that exists but is not shown yet is
// skipped, so the result is null until the window can really be used.
TfrmRTCompChoice *openChoice()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = dynamic_cast<TfrmRTCompChoice *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Runs fn on the choice window once it shows (while EditCompositeValue
// waits in it).
void whenChoiceShows(std::function<void(TfrmRTCompChoice *)> fn)
{
    // Allocated on the heap because this function returns before the window opens. The ticks
    // arrive later, from the event loop that runs while the window waits.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (TfrmRTCompChoice *f = openChoice()) {
            // Stopped before fn runs, so a tick handled during fn cannot start it a second time.
            // The deletion is deferred because the timer is still emitting its signal here, and it
            // owns the lambda being executed.
            timer->stop();
            timer->deleteLater();
            // fn has to close the window itself, since EditCompositeValue returns only after that.
            fn(f);
        }
    });
    timer->start();
}

class ComputerListEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The choice window edits the limit with the editor registered for the right's own value
        // class, so "level" brings a combo box and "days" a line edit.
        TRTEdit::RegisterEditor<TEnumEdit>(TRTEnumVal::ClassType());
        TRTEdit::RegisterEditor<TRTMaskEdit>(TRTIntVal::ClassType());
        TRTEdit::RegisterEditor<TRTCompList>(TRTCompListVal::ClassType());
        schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
        schema->AddRootGroup(QStringLiteral("g"), QStringLiteral("Group"));
        schema->AddRight(QStringLiteral("level"), QStringLiteral("g"), TRTEnumVal::Create(4),
                         QStringLiteral("Уровень доступа"));
        schema->AddRight(QStringLiteral("days"), QStringLiteral("g"), TRTIntVal::Create(5), QStringLiteral("Дни"));
    }
    void TearDown() override
    {
        // Both registries are global. Left filled, they would make the next SetUp register a
        // second editor for the same classes, which raises an error.
        TRTEdit::FinalizeEditors();
        FinalizeRightsUnit();
    }
    // Ties the new value to a right of the schema, whose default then serves as the limit: a
    // restriction of "level" reports 4 until another limit is confirmed.
    std::shared_ptr<TRTCompListVal> restriction(const char *right)
    {
        auto v = TRTCompListVal::Create();
        v->SetItem(schema->FindItem(QLatin1String(right)));
        return v;
    }
    TRTSchema *schema = nullptr;
};

TEST_F(ComputerListEditor, ShowsAllComputersOrTheChosenNames)
{
    auto v = restriction("level");
    // The cast relies on SetUp having registered TRTCompList for this class. No owner is passed,
    // so the unique_ptr is what deletes the editor.
    std::unique_ptr<TRTCompList> e(static_cast<TRTCompList *>(TRTEdit::CreateEditor(v->ValueClass(), nullptr)));
    e->SetValue(v);
    EXPECT_EQ(e->Edit->text(), QStringLiteral("<Все компьютеры>"));
    EXPECT_EQ(e->GetValueImageIndex(v), 0);
    // Codes and names are two comma lists in the same order. A name with a space is quoted, so
    // this text holds two names for the two codes.
    v->SetEntries(QStringLiteral("0000000A,0000000B"), QStringLiteral("WS1,\"RECEPTION 2\""));
    e->SetValue(v);
    EXPECT_EQ(e->Edit->text(), QStringLiteral("WS1,\"RECEPTION 2\""));
    EXPECT_EQ(e->GetValueImageIndex(v), 1);
    QPixmap pm;
    EXPECT_TRUE(e->GetImage(pm, 1));
    // An index without an image is answered with false, not with an error.
    EXPECT_FALSE(e->GetImage(pm, 2));
    QMenu *menu = e->GetValueMenu(v->ValueClass());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Выбрать"));
}

TEST_F(ComputerListEditor, ConfirmedChoiceStoresComputersAndLimit)
{
    auto v = restriction("level");
    v->SetEntries(QStringLiteral("0000000A"), QStringLiteral("WS1"));
    whenChoiceShows([](TfrmRTCompChoice *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Уровень доступа"));
        ASSERT_EQ(f->lbComputers->count(), 1);
        // The blanks and the small letters are deliberate: the stored name is expected trimmed and
        // in capitals, as RECEPTION-2.
        f->edName->setText(QStringLiteral(" reception-2 "));
        f->btnAdd->click();
        EXPECT_TRUE(f->AddComputer(QStringLiteral("Reception-2"))); // listed already: nothing added
        // A blank name is the refused case and gives false, while a name already listed gives
        // true. The list therefore stays at two: WS1 and RECEPTION-2.
        EXPECT_FALSE(f->AddComputer(QStringLiteral("  ")));
        EXPECT_EQ(f->lbComputers->count(), 2);
        auto *combo = f->pnlLimit->findChild<QComboBox *>();
        ASSERT_NE(combo, nullptr);
        // The combo index is the level itself, so choosing index 1 below must come back as limit
        // 1.
        EXPECT_EQ(combo->currentIndex(), 4); // the right's default
        combo->setCurrentIndex(1);
        // The picture is written only when the environment variable names a directory; an ordinary
        // run leaves no files behind.
        const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (!out.isEmpty()) {
            EXPECT_TRUE(f->grab().save(QDir(out).filePath(QStringLiteral("rights-computer-choice.png"))));
        }
        f->btnOK->click();
    });
    ASSERT_TRUE(TRTCompList::EditCompositeValue(v, nullptr));
    QString codes, names;
    v->GetEntries(codes, names);
    EXPECT_EQ(names, QStringLiteral("WS1,RECEPTION-2"));
    // WS1 keeps the code it came with. Only the added computer gets a code computed from its name,
    // and the order matches that of the names.
    EXPECT_EQ(codes, QStringLiteral("0000000A,") + RTComputerCode(QStringLiteral("RECEPTION-2")));
    EXPECT_EQ(v->GetLimit()->AsEnum(), 1);
}

TEST_F(ComputerListEditor, CancelledChoiceChangesNothing)
{
    auto v = restriction("level");
    // A copy of the stored bytes, taken before the window opens, lets the test compare the value
    // as a whole after the cancel.
    const QByteArray before = v->Data();
    whenChoiceShows([](TfrmRTCompChoice *f) {
        f->AddComputer(QStringLiteral("WS9"));
        f->pnlLimit->findChild<QComboBox *>()->setCurrentIndex(0);
        f->btnCancel->click();
    });
    EXPECT_FALSE(TRTCompList::EditCompositeValue(v, nullptr));
    EXPECT_EQ(v->Data(), before);
    EXPECT_EQ(v->GetLimit()->AsEnum(), 4);
    // No handler is waiting for a window here, so a null value has to be turned down before one
    // opens.
    EXPECT_FALSE(TRTCompList::EditCompositeValue(nullptr, nullptr));
}

TEST_F(ComputerListEditor, RefusedLimitKeepsTheWindowOpen)
{
    auto v = restriction("days");
    whenChoiceShows([](TfrmRTCompChoice *f) {
        auto *edit = f->pnlLimit->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // The number editor refuses a negative entry, so this OK must not close the window. The
        // second OK, with 9, does close it and replaces the default limit of 5.
        edit->setText(QStringLiteral("-3"));
        f->btnOK->click();
        EXPECT_TRUE(f->isVisible());
        edit->setText(QStringLiteral("9"));
        f->btnOK->click();
    });
    ASSERT_TRUE(TRTCompList::EditCompositeValue(v, nullptr));
    EXPECT_EQ(v->GetLimit()->AsInteger(), 9);
}

TEST_F(ComputerListEditor, MenuValueIsANewRestrictionOfTheSameRight)
{
    auto bound = restriction("level");
    bound->SetEntries(QStringLiteral("0000000A"), QStringLiteral("WS1"));
    std::unique_ptr<TRTEdit> e(TRTEdit::CreateEditor(bound->ValueClass(), nullptr));
    e->SetValue(bound);
    // The menu has a single item at index 0, so index 1 makes no value and opens no window.
    EXPECT_EQ(e->MakeMenuValue(1), nullptr);

    whenChoiceShows([](TfrmRTCompChoice *f) { f->btnCancel->click(); });
    // Cancelling the window yields null and not an empty restriction.
    EXPECT_EQ(e->MakeMenuValue(0), nullptr);

    whenChoiceShows([](TfrmRTCompChoice *f) {
        EXPECT_EQ(f->lbComputers->count(), 0); // a new one starts empty
        f->AddComputer(QStringLiteral("WS2"));
        f->btnOK->click();
    });
    IRTValuePtr made = e->MakeMenuValue(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(AsCompList(made)->GetNames(), QStringLiteral("WS2"));
    EXPECT_EQ(AsCompList(made)->GetItem()->Name(), QStringLiteral("level"));
    // The value bound to the editor still names WS1, which shows that the menu took only the right
    // from it and worked on a separate value.
    EXPECT_EQ(AsCompList(bound)->GetNames(), QStringLiteral("WS1"));
}

} // namespace test_rtcomplist_cpp
