// The VAT calculator: the rule both ways, the window following the focus
// under the amount edits, the write-back (typed, cleared, unchanged, in
// browse mode, with the decimals of the field's description) and Tab.
// Offscreen.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/editors/tvacalculator.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_tvacalculator_cpp {

// Drives a VAT calculator through real focus changes and key presses over a one-row data set
// (amount 100, rate 19.6). SetUp() fills the row, and build() hangs three edits and the calculator
// on one shared data source, so the amount, the rate and the calculator see the same record. A
// fixture test calls build() first, puts the data set in edit mode if it expects a write, then
// moves the focus with focus() or typeWithVAT(). Most checks then read the calculator's state or
// the amount field.
class VatCalculator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFs = FormatSettings();
        // The separator is global to the process; with a dot, texts such as "19.6" and "239.20"
        // read the same under any locale. TearDown() puts the saved settings back for later tests.
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        rows.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
        rows.FieldDefs().Add(QStringLiteral("RATE"), ftFloat);
        rows.FieldDefs().Add(QStringLiteral("NOTE"), ftString, 20);
        rows.CreateDataSet();
        rows.AppendRecord({100.0, 19.6, QStringLiteral("n")});
        rows.First();
        src.SetDataSet(&rows);
    }
    void TearDown() override { FormatSettings() = savedFs; }

    // An editor window: a labelled amount edit, the rate, a note after it.
    void build(TDataSet *data)
    {
        // Replaces the source set in SetUp(), so a test can pass a cache laid over the rows
        // instead of the rows themselves.
        src.SetDataSet(data);
        editor = std::make_unique<QWidget>();
        editor->resize(420, 300);
        auto *label = new QLabel(QStringLiteral("Montant HT :"), editor.get());
        label->setGeometry(10, 10, 90, 22);
        amount = new TDBEdit(editor.get());
        amount->setObjectName(QStringLiteral("amount"));
        amount->setGeometry(110, 10, 100, 22);
        amount->SetDataSource(&src);
        amount->SetDataField(QStringLiteral("AMOUNT"));
        label->setBuddy(amount);
        rate = new TDBEdit(editor.get());
        rate->setObjectName(QStringLiteral("rate"));
        rate->setGeometry(110, 40, 100, 22);
        rate->SetDataSource(&src);
        rate->SetDataField(QStringLiteral("RATE"));
        note = new TDBEdit(editor.get());
        note->setObjectName(QStringLiteral("note"));
        note->setGeometry(110, 240, 100, 22);
        note->SetDataSource(&src);
        note->SetDataField(QStringLiteral("NOTE"));
        QWidget::setTabOrder(amount, rate);
        QWidget::setTabOrder(rate, note);
        calc = new TfmTVACalculator(editor.get());
        calc->AmountFields = {QStringLiteral("AMOUNT")};
        calc->RateFields = {QStringLiteral("RATE")};
        // Only the source is given here, no field name; the edit is still expected to show 19.6
        // once the amount has been entered.
        calc->EdVAT()->SetDataSource(&src);
        calc->BindAmountEdit(amount);
        editor->show();
        editor->activateWindow();
        // A widget has the focus only in the active window, so focus() would time out without this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    void focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }));
        // The refocus after a binding has run.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !calc->RefocusTimer()->isActive(); }));
    }
    // The amount with VAT typed into the calculator, then the focus goes
    // to the note.
    void typeWithVAT(const QString &text)
    {
        focus(calc->EdWithVAT());
        calc->EdWithVAT()->selectAll();
        // Deleting before typing lets an empty text stand for a cleared edit; otherwise the old
        // value would stay.
        QTest::keyClick(calc->EdWithVAT(), Qt::Key_Delete);
        if (!text.isEmpty())
            QTest::keyClicks(calc->EdWithVAT(), text);
        focus(note);
    }
    // Goes through the source, so it reads whichever data set build() was given.
    TField *amountField() { return src.DataSet()->FieldByName(QStringLiteral("AMOUNT")); }

    TFormatSettings savedFs;
    TClientDataSet rows;
    TDataSource src;
    // Declared after the rows and the source, so it is destroyed before them and the edits go
    // while their source still exists.
    std::unique_ptr<QWidget> editor;
    TDBEdit *amount = nullptr, *rate = nullptr, *note = nullptr;
    TfmTVACalculator *calc = nullptr;
};

} // namespace test_tvacalculator_cpp

using test_tvacalculator_cpp::VatCalculator;

TEST(VatRule, BothWaysRoundHalfAwayFromZero)
{
    struct TCase {
        double Amount, Rate, WithVAT;
    };
    // 0.125 and -0.125 are exact in binary and so true ties: they must go to 0.13 and -0.13, where
    // rounding to even would give 0.12. 33.33 at 5.5 is 35.16315, hence 35.16.
    const TCase toWith[] = {
        {100, 19.6, 119.60}, {200, 19.6, 239.20}, {33.33, 5.5, 35.16}, {0.125, 0, 0.13}, {-0.125, 0, -0.13},
        {10, 7, 10.70},      {0, 19.6, 0},
    };
    for (const TCase &c : toWith) {
        SCOPED_TRACE(c.Amount);
        EXPECT_DOUBLE_EQ(TfmTVACalculator::WithVATOf(c.Amount, c.Rate), c.WithVAT);
    }
    struct TBack {
        double WithVAT, Rate;
        int Decimals;
        double Amount;
    };
    // 100 / 1.196 is 83.61204, so three and four decimals give the same 83.612; 10 / 1.196 is
    // 8.361204, which does show the fourth decimal.
    const TBack back[] = {
        {239.20, 19.6, 2, 200.00}, {100, 19.6, 2, 83.61}, {100, 19.6, 3, 83.612},
        {100, 19.6, 4, 83.612},    {10, 19.6, 4, 8.3612}, {-100, 19.6, 2, -83.61},
        {0.005, 0, 2, 0.01},
    };
    for (const TBack &c : back) {
        SCOPED_TRACE(c.WithVAT);
        EXPECT_DOUBLE_EQ(TfmTVACalculator::WithoutVATOf(c.WithVAT, c.Rate, c.Decimals), c.Amount);
    }
}

TEST_F(VatCalculator, FollowsTheFocusUnderTheAmountEdit)
{
    build(&rows);
    // Not shown yet: entering the amount binds without showing.
    focus(amount);
    EXPECT_EQ(calc->AmountEdit(), amount);
    EXPECT_FALSE(calc->isVisible());
    // The caption comes from the label whose buddy is the amount edit, less its closing " :".
    EXPECT_EQ(calc->Caption(), QStringLiteral("Montant HT"));
    EXPECT_EQ(calc->EdVAT()->text(), QStringLiteral("19.6"));
    ASSERT_TRUE(calc->WithVAT());
    EXPECT_DOUBLE_EQ(*calc->WithVAT(), 119.6);
    EXPECT_EQ(calc->EdWithVAT()->Field()->Alignment(), amountField()->Alignment());

    calc->show();
    focus(note);
    EXPECT_FALSE(calc->isVisible());
    // This flag tells hiding by a focus move, which is undone on the next visit, from closing,
    // which is not.
    EXPECT_TRUE(calc->HiddenByFocus());
    focus(amount);
    EXPECT_TRUE(calc->isVisible());
    EXPECT_FALSE(calc->HiddenByFocus());
    EXPECT_EQ(calc->parentWidget(), editor.get());
    // The calculator's top left corner meets the edit's bottom left one: an edit at (110, 10), 22
    // high, puts it at (110, 32).
    EXPECT_EQ(calc->pos(), amount->mapTo(editor.get(), QPoint(0, amount->height())));
    // The refocus leaves the amount edit with the focus.
    EXPECT_TRUE(amount->hasFocus());

    // Closed: it stays hidden on the next visit.
    calc->FormClose();
    EXPECT_FALSE(calc->isVisible());
    focus(note);
    focus(amount);
    EXPECT_FALSE(calc->isVisible());
}

TEST_F(VatCalculator, WritesTheAmountBackFromTheAmountWithVAT)
{
    build(&rows);
    rows.Edit();
    focus(amount);
    calc->show();
    typeWithVAT(QStringLiteral("239.20"));
    EXPECT_DOUBLE_EQ(amountField()->AsFloat(), 200.0);
    // The write changes the pending edit and does not post it.
    EXPECT_EQ(rows.State(), dsEdit);
    // The note is no amount edit: hidden until one has the focus again.
    EXPECT_FALSE(calc->isVisible());
    EXPECT_TRUE(calc->HiddenByFocus());

    // Unchanged: nothing is written.
    focus(amount);
    EXPECT_DOUBLE_EQ(*calc->LastWithVAT(), 239.2);
    int changes = 0;
    // A counter is needed because writing 200 over 200 would not show in the value.
    amountField()->OnChange = [&changes](TField *) { ++changes; };
    typeWithVAT(QStringLiteral("239.20"));
    EXPECT_EQ(changes, 0);

    // Cleared: the amount is cleared.
    focus(amount);
    // An empty amount with VAT must give null, not zero.
    typeWithVAT(QString());
    EXPECT_TRUE(amountField()->IsNull());
    // The handler refers to a local counter, and the field outlives this test body.
    amountField()->OnChange = nullptr;
}

TEST_F(VatCalculator, BrowseModeShowsButNeverWritesBack)
{
    build(&rows);
    ASSERT_EQ(rows.State(), dsBrowse);
    focus(amount);
    calc->show();
    EXPECT_DOUBLE_EQ(*calc->WithVAT(), 119.6);
    // In edit mode this would write 418.06; here the typing must neither change the amount nor
    // start an edit.
    typeWithVAT(QStringLiteral("500"));
    EXPECT_EQ(rows.State(), dsBrowse);
    EXPECT_DOUBLE_EQ(amountField()->AsFloat(), 100.0);
}

TEST_F(VatCalculator, DecimalsComeFromTheFieldDescription)
{
    TDBCache cache;
    const auto props = std::make_unique<TFieldProps>(nullptr);
    props->DataType = dtMoney;
    props->Precision = 3;
    // The cache gets a plain pointer and the test keeps ownership, so the later change of
    // Precision is seen without binding again.
    cache.BindFieldProps(QStringLiteral("AMOUNT"), props.get());
    cache.CloneCursor(&rows, true);
    cache.First();
    build(&cache);
    // The cache is what the source shows, so it is the one to put in edit mode, not the rows.
    cache.Edit();
    focus(amount);
    calc->show();
    typeWithVAT(QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(amountField()->AsFloat(), 83.612);

    // Without decimals in the description: 4 with FourDecimals.
    props->Precision = 0;
    calc->FourDecimals = true;
    focus(amount);
    typeWithVAT(QStringLiteral("10"));
    // Two decimals would give 8.36.
    EXPECT_DOUBLE_EQ(amountField()->AsFloat(), 8.3612);
}

TEST_F(VatCalculator, EnterAndTabMoveThroughTheCalculator)
{
    build(&rows);
    rows.Edit();
    focus(amount);
    calc->show();
    // Enter in a bound amount edit goes to the amount with VAT, Enter there
    // to the rate, writing the amount back at once.
    QTest::keyClick(amount, Qt::Key_Return);
    EXPECT_TRUE(calc->EdWithVAT()->hasFocus());
    // Two rounds with different results, 200 and then 100, show that each Enter writes, not just
    // the first.
    for (const auto &[typed, expected] : {std::pair{"239.20", 200.0}, std::pair{"119.60", 100.0}}) {
        SCOPED_TRACE(typed);
        calc->EdWithVAT()->setFocus();
        calc->EdWithVAT()->selectAll();
        QTest::keyClicks(calc->EdWithVAT(), QString::fromLatin1(typed));
        QTest::keyClick(calc->EdWithVAT(), Qt::Key_Return);
        EXPECT_TRUE(calc->EdVAT()->hasFocus());
        // Checked while the focus is still inside the calculator, so the write cannot come from
        // leaving it.
        EXPECT_DOUBLE_EQ(amountField()->AsFloat(), expected);
    }
    // Tab leaves for the control after the amount edit.
    QTest::keyClick(calc->EdVAT(), Qt::Key_Tab);
    EXPECT_TRUE(calc->TabPressed());
    EXPECT_TRUE(QTest::qWaitFor([this] { return rate->hasFocus(); }));
    EXPECT_FALSE(calc->isVisible());
}

TEST_F(VatCalculator, AReadOnlyAmountMakesTheAmountWithVATReadOnly)
{
    build(&rows);
    amount->SetReadOnly(true);
    // Going by way of the note makes the next line a real focus change, on which the read-only
    // state is picked up.
    focus(note);
    focus(amount);
    EXPECT_TRUE(calc->EdWithVAT()->ReadOnly());
    amount->SetReadOnly(false);
    // The focus stays put here, so the new state has to be fetched by an explicit refresh. The
    // data set is in browse mode, which alone does not make the edit read-only.
    calc->RefreshCalc();
    EXPECT_FALSE(calc->EdWithVAT()->ReadOnly());
}
