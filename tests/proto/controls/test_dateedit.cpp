// The plain date edit: masks and the button per kind, the block's width,
// typed texts read back and validated, values shown, the calendar popup
// (its hook, a pick keeping the time of day, title clicks and keys) and the
// search panel taking it.  Offscreen.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/controls/dateedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "tests/support/recording_dialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_dateedit_cpp {

// Fixes the process-wide date settings the edit depends on, so that expected texts do not change
// with the machine's locale, and puts them back after each test. The edits are children of the
// window, which frees those a test does not delete itself.
class PlainDateEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything is changed, since the settings are shared by the whole process and
        // other tests run with them.
        savedFs = FormatSettings();
        savedWindow = TwoDigitYearCenturyWindow();
        FormatSettings().DateSeparator = QLatin1Char('.');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        TwoDigitYearCenturyWindow() = 79;
        FourDigitYearPolicy() = 0;
        window.resize(320, 120);
    }
    void TearDown() override
    {
        FormatSettings() = savedFs;
        TwoDigitYearCenturyWindow() = savedWindow;
        // The policy is not saved like the other settings; 0 is the value the tests here start
        // from and return to.
        FourDigitYearPolicy() = 0;
    }
    // The year digits and the kind are set before the geometry, so the width of 150 is given to an
    // edit that already knows whether it has a button.
    TDateEdit *edit(TDateEditType type, bool four = true)
    {
        auto *e = new TDateEdit(&window);
        e->SetFourDigitYear(four);
        e->SetEditType(type);
        e->setGeometry(10, 10, 150, 22);
        return e;
    }
    // Needed by tests that look at visibility or focus: focus moves only in an active window,
    // hence the wait. The second line edit is there to take the focus away from the date edit.
    void show()
    {
        other = new QLineEdit(&window);
        other->setGeometry(10, 60, 100, 22);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Types from the first position of an emptied edit. Only digits are passed, as the mask
    // supplies the separators: "31122025" gives 31.12.2025.
    static void type(TDateEdit *e, const QString &text)
    {
        e->Clear();
        e->setCursorPosition(0);
        e->TypeText(text);
    }
    TFormatSettings savedFs;
    int savedWindow = 0;
    QWidget window;
    QLineEdit *other = nullptr;
};

// Turns a value into text exact to the minute, so that sums of a date and a time can be compared
// without depending on the last bits of a floating-point number.
QString dateText(TDateTime v) { return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), v); }

} // namespace test_dateedit_cpp

using test_dateedit_cpp::dateText;
using test_dateedit_cpp::PlainDateEdit;

TEST_F(PlainDateEdit, MaskButtonAndBlockWidthPerKind)
{
    struct TCase {
        TDateEditType Type;
        bool Four;
        quint8 Policy;
        const char *Mask;
        bool Button;
    };
    // Policy 0 leaves the choice of year digits to the edit, 1 forces four digits on an edit set
    // to two, and 2 forces two digits on an edit set to four. Only the kinds with a date show the
    // button.
    const TCase cases[] = {
        {etNone, true, 0, "", false},
        {etDate, true, 0, "!99/99/9999", true},
        {etDate, false, 0, "!99/99/99", true},
        {etDateTime, true, 0, "!99/99/9999 99:99;1;", true},
        {etTime, true, 0, "99:99;1;", false},
        {etDate, false, 1, "!99/99/9999", true},
        {etDateTime, true, 2, "!99/99/99 99:99;1;", true},
    };
    show();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mask);
        // Set before the edit is made, because the mask expected below depends on it.
        FourDigitYearPolicy() = c.Policy;
        TDateEdit *e = edit(c.Type, c.Four);
        e->show();
        EXPECT_EQ(e->EditMask(), QLatin1String(c.Mask));
        EXPECT_EQ(e->height(), 22);
        ASSERT_TRUE(e->DateButton());
        // The button is a sibling of the edit, not its child, so it has to follow moves, hiding
        // and changes of parent separately.
        EXPECT_EQ(e->DateButton()->parentWidget(), &window);
        EXPECT_EQ(e->DateButton()->isVisible(), c.Button);
        // A geometry from outside is the block's width: the edit makes room
        // for the button and its 1-pixel gap.
        EXPECT_EQ(e->Width(), 150);
        EXPECT_EQ(e->width(), c.Button ? 127 : 150);
        if (c.Button) {
            // Left edge 10 plus 127 plus the gap of 1 is 138; the button is a square of the edit's
            // height.
            EXPECT_EQ(e->DateButton()->geometry(), QRect(138, 10, 22, 22));
        }
        // Moving the edit must carry the button along, to 40 + 127 + 1 = 168, without taking the
        // room for the button off the width a second time.
        e->SetLeft(40);
        EXPECT_EQ(e->Width(), 150);
        if (c.Button) {
            EXPECT_EQ(e->DateButton()->x(), 40 + 127 + 1);
        }
        delete e;
    }
}

TEST_F(PlainDateEdit, ButtonFollowsParentVisibilityAndReadOnly)
{
    show();
    TDateEdit *e = edit(etDate);
    e->show();
    // A guarded pointer, which turns null when the button is deleted; that is how the change of
    // parent is checked below.
    QPointer<TDateEditButton> first = e->DateButton();
    ASSERT_TRUE(first && first->isVisible() && first->isEnabled());
    e->SetReadOnly(true);
    // Read-only switches off the inner button, just as disabling the edit does; both have to be
    // undone before it can be clicked again.
    EXPECT_FALSE(first->Button()->isEnabled());
    e->SetReadOnly(false);
    e->setEnabled(false);
    EXPECT_FALSE(first->Button()->isEnabled());
    e->setEnabled(true);
    e->hide();
    EXPECT_FALSE(first->isVisible());
    // A new parent: the old button goes, a new one is made there.
    QWidget other;
    // This local widget hides the fixture's member of the same name. It is now the parent of the
    // edit, which is deleted before the widget goes out of scope.
    e->setParent(&other);
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(e->DateButton());
    EXPECT_EQ(e->DateButton()->parentWidget(), &other);
    delete e;
}

TEST_F(PlainDateEdit, TypedTextsGiveTheValueOrFailValidation)
{
    const TDateTime today = Date();
    int y = 0, m = 0, d = 0;
    // Today's year and month are needed for the case "15", where only a day is typed and the rest
    // is filled in from the current date.
    DecodeDate(today, y, m, d);
    struct TCase {
        TDateEditType Type;
        const char *Typed;
        bool Valid;
        TDateTime Value;
    };
    // An empty text is valid and means 0, while a text that is no date also reads as 0 but fails
    // validation. The value alone therefore cannot tell the two apart.
    const TCase cases[] = {
        {etDate, "31122025", true, EncodeDate(2025, 12, 31)},
        {etDate, "15", true, EncodeDate(y, m, 15)},
        {etDate, "", true, 0},
        {etDate, "99999999", false, 0},
        {etDateTime, "010220261030", true, EncodeDate(2026, 2, 1) + EncodeTime(10, 30, 0, 0)},
        {etTime, "1045", true, EncodeTime(10, 45, 0, 0)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed);
        TDateEdit *e = edit(c.Type);
        type(e, QString::fromLatin1(c.Typed));
        EXPECT_EQ(dateText(e->GetDateValue()), dateText(c.Value));
        // Kept before Validate runs, because validating may rewrite the text, and the error
        // message has to quote what was typed.
        const QString typed = e->text();
        EXPECT_EQ(e->Validate(), c.Valid);
        if (c.Valid && c.Value != 0) {
            // After a successful Validate the text is in its complete form, so normalizing it
            // again changes nothing; "15" has become a full date by then.
            EXPECT_EQ(NormalizeMaskedDateText(e->text(), e->EditMask()), e->text());
        }
        if (!c.Valid) {
            try {
                e->ValidateError();
                ADD_FAILURE() << "no error";
            } catch (const EConvertError &err) {
                EXPECT_EQ(err.Message(), QStringLiteral("'%1' is not a valid date and time").arg(typed));
            }
        }
        delete e;
    }
}

TEST_F(PlainDateEdit, SeparatorsOnlyAreEmptyAndLeavingABadTextKeepsTheFocus)
{
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    // Puts the application's components back even when an assertion ends the test early.
    const auto restore = OnScopeExit([] { TOrvAppComponentFactory::Instance().Reset(); });
    // The kind without a mask accepts free text, so a string of nothing but separators can be set.
    // It counts as empty: value 0 and valid.
    TDateEdit *e = edit(etNone);
    e->setText(QStringLiteral(" . .  : "));
    EXPECT_EQ(e->GetDateValue(), 0);
    EXPECT_TRUE(e->Validate());
    delete e;

    show();
    e = edit(etDate);
    e->show();
    e->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([e] { return e->hasFocus(); }));
    type(e, QStringLiteral("45139999"));
    // Leaving the edit validates it. The message is there as soon as setFocus returns, whereas the
    // focus comes back later and is waited for.
    other->setFocus();
    // Exactly one message: sending the focus back must not validate and complain a second time.
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(dialog->messages.at(0), QStringLiteral("'45.13.9999' is not a valid date and time"));
    EXPECT_TRUE(QTest::qWaitFor([e] { return e->hasFocus(); }));
}

TEST_F(PlainDateEdit, ValueShownUnderTheKindsFormat)
{
    const TDateTime v = EncodeDate(2026, 2, 1) + EncodeTime(10, 30, 0, 0);
    struct TCase {
        TDateEditType Type;
        bool Four;
        const char *Text;
    };
    const TCase cases[] = {
        {etDate, true, "01.02.2026"},
        {etDate, false, "01.02.26"},
        {etDateTime, true, "01.02.2026 10:30"},
        {etTime, true, "10:30"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        TDateEdit *e = edit(c.Type, c.Four);
        // The same date and time goes into each kind. The time edit shows only 10:30 and the short
        // date only 01.02.26, yet the value read back below still has both parts.
        e->SetDateValue(v);
        EXPECT_EQ(e->text(), QLatin1String(c.Text));
        // The value set stays exact, whatever the text shows.
        EXPECT_EQ(e->GetDateValue(), v);
        // Zero stands for no date: the edit is emptied and does not show a date for it.
        e->SetDateValue(0);
        EXPECT_TRUE(e->IsEmptyText());
        EXPECT_EQ(e->GetDateValue(), 0);
        delete e;
    }
}

TEST_F(PlainDateEdit, CalendarPickKeepsTheTimeOfDay)
{
    show();
    TDateEdit *e = edit(etDateTime);
    e->show();
    e->SetDateValue(EncodeDate(2026, 3, 10) + EncodeTime(14, 25, 0, 0));
    QTest::mouseClick(e->DateButton()->Button(), Qt::LeftButton);
    ASSERT_TRUE(e->CalendarPopup());
    ASSERT_TRUE(QTest::qWaitFor([e] { return e->CalendarPopup()->isVisible(); }));
    QCalendarWidget *cal = e->Calendar();
    EXPECT_EQ(cal->selectedDate(), QDate(2026, 3, 10));
    // The month view is hooked a tick later.
    EXPECT_FALSE(e->IsCalendarHooked());
    ASSERT_TRUE(QTest::qWaitFor([e] { return e->IsCalendarHooked(); }));

    auto *view = cal->findChild<QTableView *>();
    ASSERT_TRUE(view);
    // Keys do not move the day.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(cal->selectedDate(), QDate(2026, 3, 10));
    // A press in the month bar is a title click: a change then picks nothing.
    QWidget *bar = cal->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
    ASSERT_TRUE(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
    EXPECT_TRUE(e->TitleClick());
    // The selection changes as it does when the month is turned. Because a title click came
    // before, the edit must keep 10.03.2026 14:25 and not take the 10th of April.
    cal->setSelectedDate(QDate(2026, 4, 10));
    EXPECT_EQ(dateText(e->GetDateValue()), QStringLiteral("10.03.2026 14:25"));

    // A day clicked: the day with the old time, the calendar closes and the
    // edit has the focus with the caret at the end.
    const QRect cell = view->visualRect(view->model()->index(3, 3));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // The press in the day grid has cleared the title mark; with the mark still set the pick would
    // be ignored.
    ASSERT_FALSE(e->TitleClick());
    // The chosen day is read from the calendar, so the test need not know which date the clicked
    // cell holds. Only the date part may change: 14:25 has to stay.
    const QDate picked = cal->selectedDate();
    ASSERT_TRUE(picked.isValid());
    EXPECT_EQ(dateText(e->GetDateValue()), dateText(EncodeDate(picked.year(), picked.month(), picked.day()) + EncodeTime(14, 25, 0, 0)));
    // The popup closes and the focus returns through events, so both are waited for and not
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([e] { return !e->CalendarPopup()->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([e] { return e->hasFocus(); }));
    EXPECT_EQ(e->cursorPosition(), e->text().size());
}

TEST_F(PlainDateEdit, EmptyValueOpensOnTodayAndAnEditWithoutButtonHasNoCalendar)
{
    show();
    TDateEdit *e = edit(etDate);
    e->show();
    e->DropDownCalendar();
    ASSERT_TRUE(e->Calendar());
    // The calendar opens on today although the edit is empty, and nothing is typed into the edit
    // by opening it.
    EXPECT_EQ(e->Calendar()->selectedDate(), QDate::currentDate());
    e->CalendarPopup()->hide();
    TDateEdit *t = edit(etTime);
    t->show();
    EXPECT_FALSE(t->DateButton()->isVisible());
    t->setEnabled(false);
    // This edit has no visible button and is disabled as well. The call must do nothing, not even
    // create the popup.
    t->DropDownCalendar();
    EXPECT_FALSE(t->CalendarPopup());
}

TEST(SearchDateEdit, ThePanelsFactoryMakesThePlainDateEdit)
{
    // The factory is one setting for the whole process, so the old one is kept and put back
    // however the test ends. This test does not use the fixture, so it looks after its own
    // globals.
    const TSearchDateEditFactory saved = SearchDateEditFactory();
    const auto restore = OnScopeExit([saved] { SearchDateEditFactory() = saved; });
    // Policy 2, which gives two-digit years in the table above, is in force only while the factory
    // makes the edit. It is back at 0 before the masks are compared.
    FourDigitYearPolicy() = 2;
    InstallSearchDateEdit();
    QWidget panel;
    QLineEdit *made = SearchDateEditFactory()(&panel);
    FourDigitYearPolicy() = 0;
    auto *e = qobject_cast<TDateEdit *>(made);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->EditMask(), SearchDateEditMask());
    EXPECT_EQ(e->DateButton()->parentWidget(), &panel);
    // An untouched edit gives the search an empty string and not the separators of its mask.
    EXPECT_EQ(SearchControlText(e), QString());
}
