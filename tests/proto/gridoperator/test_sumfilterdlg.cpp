// The sum filter dialog: its texts and menu, labels shown for field names,
// the checks that keep it open, and its keys.
#include "orv_lib/proto/ui/gridoperator/sumfilterdlg.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include "tests/support/recording_dialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_sumfilterdlg_cpp {

// Drives the sum filter dialog through its widgets, over a small in-memory dataset whose fields
// have Russian labels. A condition goes into the dialog written with field names, is shown and
// edited with labels, and comes back from NewCondition with names again, so the tests compare both
// forms. Messages the dialog raises go to a recording dialog installed in the application factory,
// which lets the tests read them without a user. The dataset and the recorder are built afresh for
// each test.
class SumFilterDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Definitions come first because CreateDataSet builds the fields from them; FieldByName
        // has nothing to label until then.
        cache.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        cache.FieldDefs().Add(QStringLiteral("PRICE_OLD"), ftFloat);
        cache.FieldDefs().Add(QStringLiteral("DEPT"), ftString, 20);
        cache.CreateDataSet();
        cache.FieldByName(QStringLiteral("PRICE"))->SetDisplayLabel(QStringLiteral("Цена"));
        cache.FieldByName(QStringLiteral("PRICE_OLD"))->SetDisplayLabel(QStringLiteral("Старая цена"));
        cache.FieldByName(QStringLiteral("DEPT"))->SetDisplayLabel(QStringLiteral("Отдел"));
        cache.AppendRows({{1.5, 2.0, QStringLiteral("A")}});
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    }
    // The factory is one shared instance, so the recorder has to be taken out here or it would
    // stay in place for later tests.
    void TearDown() override { TOrvAppComponentFactory::Instance().SetDialog(nullptr); }

    TClientDataSet cache;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
};

TEST_F(SumFilterDialog, TextsMenuAndLabels)
{
    TfSumFlt d(&cache, QStringLiteral("PRICE"), QStringLiteral("PRICE > 0 and PRICE_OLD < 5"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Фильтр на подсуммы по полю 'Цена' (PRICE)"));
    QStringList items;
    for (QAction *a : d.pmFlt->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Цена - PRICE", "Старая цена - PRICE_OLD", "Отдел - DEPT", "AND", "OR"}));
    // Whole names only: PRICE_OLD is not PRICE followed by _OLD.
    EXPECT_EQ(d.eFlt->text(), QStringLiteral("Цена > 0 and Старая цена < 5"));
    EXPECT_EQ(d.NewCondition(), QStringLiteral("PRICE > 0 and PRICE_OLD < 5"));
    // With the cursor at 0 the third menu action puts in the bare label, with no space after it:
    // five letters, so the cursor ends at 5.
    d.eFlt->setCursorPosition(0);
    d.pmFlt->actions().at(2)->trigger();
    EXPECT_EQ(d.eFlt->text(), QStringLiteral("ОтделЦена > 0 and Старая цена < 5"));
    EXPECT_EQ(d.eFlt->cursorPosition(), 5);
    // Reset drops the inserted label and returns to the condition the dialog was opened with,
    // again shown with labels.
    d.sbReset->click();
    EXPECT_EQ(d.eFlt->text(), QStringLiteral("Цена > 0 and Старая цена < 5"));
}

TEST_F(SumFilterDialog, BadConditionsKeepItOpen)
{
    struct TCase {
        const char *Text;
        QString Error;
    };
    // An empty Error means the condition is accepted. The third and fourth cases have no brackets
    // at all, so they get past the bracket count and fail as formulas, one on its operator and one
    // on an unknown label. Empty text is valid.
    const TCase cases[] = {
        {"(Цена > 0", QStringLiteral("Нехватает закрывающих скобок")},
        {"Цена > 0)", QStringLiteral("Нехватает открывающих скобок")},
        {"Цена >>> 0", QStringLiteral("Ошибка в формуле")},
        {"Нет > 1", QStringLiteral("Ошибка в формуле")},
        {"(Цена > 0) and Отдел = 'A'", QString()},
        {"", QString()},
    };
    for (const TCase &c : cases) {
        TfSumFlt d(&cache, QStringLiteral("PRICE"), QString());
        d.show();
        d.eFlt->setText(QString::fromUtf8(c.Text));
        d.bOk->click();
        EXPECT_EQ(d.LastError(), c.Error) << c.Text;
        EXPECT_EQ(d.isVisible(), !c.Error.isEmpty()) << c.Text;
        // The recorder is not cleared between cases, so the message of the current case is the
        // last one.
        if (!c.Error.isEmpty()) {
            ASSERT_FALSE(dialogs->messages.isEmpty());
            EXPECT_EQ(dialogs->messages.last(), c.Error);
            EXPECT_EQ(dialogs->types.last(), mtError);
        }
    }
}

TEST_F(SumFilterDialog, KeysOfTheFilterEdit)
{
    TfSumFlt d(&cache, QStringLiteral("PRICE"), QStringLiteral("DEPT = 'A' and PRICE"));
    d.show();
    d.eFlt->setFocus();
    // The text shown is "Отдел = 'A' and Цена", 20 characters. The first Backspace removes the
    // four letters of the label and the second only the space before it.
    d.eFlt->setCursorPosition(int(d.eFlt->text().size()));
    // Backspace takes the label as one word, then goes on as usual.
    QTest::keyClick(d.eFlt, Qt::Key_Backspace);
    EXPECT_EQ(d.eFlt->text(), QStringLiteral("Отдел = 'A' and "));
    QTest::keyClick(d.eFlt, Qt::Key_Backspace);
    EXPECT_EQ(d.eFlt->text(), QStringLiteral("Отдел = 'A' and"));
    // Ctrl+W checks and applies: an unfinished condition keeps it open.
    QTest::keyClick(d.eFlt, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(d.isVisible());
    // The cursor is still at the end after the deletions, so the leading space restores the gap
    // and the condition becomes complete.
    d.eFlt->insert(QStringLiteral(" Цена > 0"));
    QTest::keyClick(d.eFlt, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), MsgDlgBtnModalResult(mbOK));
    EXPECT_EQ(d.NewCondition(), QStringLiteral("DEPT = 'A' and PRICE > 0"));

    TfSumFlt e(&cache, QStringLiteral("PRICE"), QString());
    e.show();
    QTest::keyClick(e.eFlt, Qt::Key_Escape);
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(e.result(), MsgDlgBtnModalResult(mbCancel));
}

TEST_F(SumFilterDialog, UnknownFieldIsRefused)
{
    QString out;
    try {
        ShowSumFilterDialog(QStringLiteral("NOPE"), QString(), out, &cache);
        // FAIL returns from the test instead of throwing, so the handler below sees only what the
        // call itself raised.
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Поля NOPE нет в выборке данных"));
    }
}

} // namespace test_sumfilterdlg_cpp
