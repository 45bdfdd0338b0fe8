// The date edit (masks per kind and year policy, the block's width, typed
// texts read back, emptying to null, the calendar's picks keeping the time
// of day, read-only colours) and the duration picker (its preset menu and
// typed durations).  Offscreen.
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/durationpicker.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_dbdateedit_cpp {

// Tests bound date and duration controls against a one-record in-memory dataset. SetUp saves the
// global date settings, fixes them, and leaves the record with three null fields in browse state;
// TearDown puts the settings back. A case makes a control on a field, drives it by keys, clicks or
// signals, then reads the field. Moving the focus to the plain line edit makes a control write its
// text, and the dataset stays in edit state until Post or Cancel. show() must run before that line
// edit is used, because it creates it.
class DateEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFs = FormatSettings();
        savedWindow = TwoDigitYearCenturyWindow();
        FormatSettings().DateSeparator = QLatin1Char('.');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        // The two-digit years in TypedTextsAreReadBack rest on this window: 47 must read as 1947
        // and 46 as 2046.
        TwoDigitYearCenturyWindow() = 79;
        ds.FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("OTHER"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("MINUTES"), ftInteger);
        ds.CreateDataSet();
        // One record with every field null, so a case that needs a value has to store it first.
        ds.AppendRecord({QVariant(), QVariant(), QVariant()});
        ds.First();
        src.SetDataSet(&ds);
        window.resize(320, 200);
        // The window owns this layout; dateEdit() and show() reach it through window.layout().
        new QVBoxLayout(&window);
    }
    void TearDown() override
    {
        FormatSettings() = savedFs;
        TwoDigitYearCenturyWindow() = savedWindow;
        // MaskPerKindAndYearPolicy leaves the policy at 2, which would turn four-digit masks into
        // two-digit ones in later tests.
        FourDigitYearPolicy() = 0;
    }
    // Builds a control bound to WHEN. Kind and year digits are set before the data field, so that
    // the finished mask is there when binding hands it to the maskless field. The control starts
    // without a parent; addWidget gives it to the window.
    TDBDateEdit *dateEdit(TDBDateEditType type, bool fourDigits = true)
    {
        // The field keeps the mask a control gave it: each case starts
        // without one.
        when()->SetEditMask(QString());
        auto *e = new TDBDateEdit;
        e->setObjectName(QStringLiteral("Date"));
        e->SetFourDigitYear(fourDigits);
        e->SetEditType(type);
        e->SetDataSource(&src);
        e->SetDataField(QStringLiteral("WHEN"));
        window.layout()->addWidget(e);
        // A widget added to a window already on screen stays hidden until it is shown; doing it
        // here spares the caller a turn of the event loop.
        if (window.isVisible())
            e->show();
        return e;
    }
    void show()
    {
        other = new QLineEdit(&window);
        window.layout()->addWidget(other);
        window.show();
        window.activateWindow();
        // Cases rely on focus moves to trigger writing and exit events, and these need an active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    TField *when() { return ds.FieldByName(QStringLiteral("WHEN")); }
    // Stores a date-time given as a number of days, or null, and posts it, so the dataset is back
    // in browse state and a later dsEdit comes from the control.
    void setWhen(const QVariant &v)
    {
        ds.Edit();
        if (v.isNull())
            when()->Clear();
        else
            when()->SetAsDateTime(v.toDouble());
        ds.Post();
    }
    TFormatSettings savedFs;
    int savedWindow = 0;
    TClientDataSet ds;
    TDataSource src;
    // Declared after ds and src, so it is destroyed before them: the controls it owns go while
    // their source and dataset still exist.
    QWidget window;
    QLineEdit *other = nullptr;
};

// Date-times are compared as text to the whole second, so tiny rounding differences in the day
// fraction do not fail a case.
QString dt(TDateTime v)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), v);
}

} // namespace test_dbdateedit_cpp

using test_dbdateedit_cpp::DateEdit;
using test_dbdateedit_cpp::dt;

TEST_F(DateEdit, MaskPerKindAndYearPolicy)
{
    struct TCase {
        TDBDateEditType Type;
        bool Four;
        // 0 follows the control's own flag, 1 forces four digits, 2 forces two. With policy 1 a
        // false flag still gives 9999; with policy 2 a true flag gives 99.
        quint8 Policy;
        const char *Mask;
        bool Button;
    };
    const TCase cases[] = {
        {etNone, true, 0, "", false},
        {etDate, true, 0, "!99/99/9999", true},
        {etDate, false, 0, "!99/99/99", true},
        {etDateTime, true, 0, "!99/99/9999 99:99;1;", true},
        {etDateTime, false, 0, "!99/99/99 99:99;1;", true},
        {etTime, true, 0, "99:99;1;", false},
        {etDate, false, 1, "!99/99/9999", true},
        {etDateTime, true, 2, "!99/99/99 99:99;1;", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mask);
        FourDigitYearPolicy() = c.Policy;
        QWidget host;
        TDBDateEdit e(&host);
        e.SetFourDigitYear(c.Four);
        e.SetEditType(c.Type);
        // The mask keeps slashes though the separator is a dot; the slash stands for the
        // separator, and the shown text has dots, as in 05.03.2024.
        EXPECT_EQ(e.EditMask(), QLatin1String(c.Mask));
        EXPECT_EQ(e.IsButtonShown(), c.Button);
        // The block keeps its width; the edit gives the button its room.
        e.SetWidth(120);
        EXPECT_EQ(e.Width(), 120);
        // 97 is 120 less 22 for the button and 1 for the gap.
        EXPECT_EQ(e.Editor()->width(), c.Button ? 97 : 120);
    }
}

TEST_F(DateEdit, MaskGoesToAFieldWithoutOneAndAFieldMaskWins)
{
    TDBDateEdit *e = dateEdit(etDate);
    EXPECT_EQ(when()->EditMask(), QStringLiteral("!99/99/9999"));
    // A field with a mask of its own gives it to a control bound later.
    TField *other = ds.FieldByName(QStringLiteral("OTHER"));
    // The mask has to be on the field before the control is bound to it, or the control would give
    // the field its own.
    other->SetEditMask(QStringLiteral("99:99;1;_"));
    e->SetDataField(QStringLiteral("OTHER"));
    EXPECT_EQ(e->EditMask(), QStringLiteral("99:99;1;_"));
    // The control is still of kind etDate, but the time mask it took from the field leaves it
    // without a button.
    EXPECT_FALSE(e->IsButtonShown());
}

TEST_F(DateEdit, TypedTextsAreReadBack)
{
    // Parts that are not typed come from today: "05" is the fifth of the current month, "0503" the
    // fifth of March this year.
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    struct TCase {
        TDBDateEditType Type;
        bool Four;
        const char *Typed;
        TDateTime Stored;
    };
    // Only digits are typed, since the mask supplies the separators. A date-time without its time
    // part is stored as midnight, and a time alone has no day part.
    const TCase cases[] = {
        {etDate, true, "05032024", EncodeDate(2024, 3, 5)},
        {etDate, true, "05", EncodeDate(year, month, 5)},
        {etDate, true, "0503", EncodeDate(year, 3, 5)},
        {etDate, false, "050347", EncodeDate(1947, 3, 5)},
        {etDate, false, "050346", EncodeDate(2046, 3, 5)},
        {etDateTime, true, "050320241430", EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)},
        {etDateTime, true, "05032024", EncodeDate(2024, 3, 5)},
        {etTime, true, "1430", EncodeTime(14, 30, 0, 0)},
    };
    show();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed);
        setWhen(QVariant());
        TDBDateEdit *e = dateEdit(c.Type, c.Four);
        e->setFocus();
        // Typing must begin at the first mask position, wherever taking the focus left the cursor.
        e->DateEdit()->setCursorPosition(0);
        QTest::keyClicks(e->DateEdit(), QLatin1String(c.Typed));
        // Leaving the control is what writes the typed text to the field.
        other->setFocus();
        EXPECT_EQ(dt(when()->AsDateTime()), dt(c.Stored));
        ds.Post();
        // Deleting the control also takes it out of the window's layout, so the next case has the
        // only one.
        delete e;
    }
}

TEST_F(DateEdit, AnInvalidDateIsRefusedAndAnEmptiedOneIsNull)
{
    TDBDateEdit *e = dateEdit(etDate);
    show();
    EXPECT_TRUE(e->DateEdit()->Validate(QStringLiteral("05.03.2024")));
    EXPECT_FALSE(e->DateEdit()->Validate(QStringLiteral("31.02.2024")));
    e->setFocus();
    e->DateEdit()->setCursorPosition(0);
    QTest::keyClicks(e->DateEdit(), QStringLiteral("31022024"));
    try {
        // Called directly instead of by leaving the control, so that the exception reaches this
        // try block.
        e->DateEdit()->UpdateData();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &err) {
        EXPECT_EQ(err.Message(), QStringLiteral("'31.02.2024' is not a valid date and time"));
    }
    // The refused text has not touched the field.
    EXPECT_TRUE(when()->IsNull());

    // Emptying every position of a date being edited stores null at once.
    QTest::keyClick(e->DateEdit(), Qt::Key_Escape);
    setWhen(EncodeDate(2024, 3, 5));
    e->setFocus();
    EXPECT_EQ(e->Text(), QStringLiteral("05.03.2024"));
    e->DateEdit()->selectAll();
    QTest::keyClick(e->DateEdit(), Qt::Key_Delete);
    // The field is null while the control still has the focus; no leaving or UpdateData is needed.
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(when()->IsNull());
    EXPECT_EQ(e->Text(), QStringLiteral("__.__.____"));
}

TEST_F(DateEdit, CalendarPickKeepsTheTimeOfDay)
{
    struct TCase {
        TDBDateEditType Type;
        QVariant Held; // null: an empty field
        bool NowTime;  // the current hour and minute
        TDateTime KeptTime;
    };
    // The picked day is joined to the time already held: 14:30 stays, and so does 9:15 under a
    // mask that shows no time. With an empty field a date-time takes the current hour and minute,
    // a plain date midnight.
    const TCase cases[] = {
        {etDateTime, EncodeDateTime(2024, 3, 5, 14, 30, 0, 0), false, EncodeTime(14, 30, 0, 0)},
        {etDateTime, QVariant(), true, 0},
        {etDate, EncodeDateTime(2024, 3, 5, 9, 15, 0, 0), false, EncodeTime(9, 15, 0, 0)},
        {etDate, QVariant(), false, 0},
    };
    show();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Held.isNull() ? "empty" : qPrintable(dt(c.Held.toDouble())));
        setWhen(c.Held);
        TDBDateEdit *e = dateEdit(c.Type);
        e->OpenCalendar();
        ASSERT_TRUE(e->CalendarPopup() && e->CalendarPopup()->isVisible());
        EXPECT_TRUE(e->IsCalendarOpen());
        if (!c.Held.isNull()) {
            EXPECT_EQ(e->Calendar()->selectedDate(), QDate(2024, 3, 5));
        }
        // The minute may turn during the pick, so the clock is read on both sides and either
        // minute is accepted.
        const TDateTime before = Now();
        // Emitting the signal stands in for a mouse click on a day; its effects are checked
        // straight after it returns.
        Q_EMIT e->Calendar()->clicked(QDate(2024, 3, 20));
        const TDateTime after = Now();
        EXPECT_FALSE(e->CalendarPopup()->isVisible());
        EXPECT_FALSE(e->IsCalendarOpen());
        // The pick changes the field but does not post the record.
        EXPECT_EQ(ds.State(), dsEdit);
        const TDateTime day = EncodeDate(2024, 3, 20);
        if (c.NowTime) {
            int h = 0, n = 0, s = 0, ms = 0;
            DecodeTime(when()->AsDateTime(), h, n, s, ms);
            EXPECT_EQ(s, 0);
            EXPECT_EQ(ms, 0);
            EXPECT_EQ(DateOf(when()->AsDateTime()), day);
            // Minutes since midnight, so 14:30 gives 870.
            auto hm = [](TDateTime v) {
                int hh = 0, nn = 0, ss = 0, zz = 0;
                DecodeTime(v, hh, nn, ss, zz);
                return hh * 60 + nn;
            };
            EXPECT_TRUE(h * 60 + n == hm(before) || h * 60 + n == hm(after)) << h << ":" << n;
        } else {
            // A date-time is whole days plus a fraction of a day, so day and time simply add up.
            EXPECT_EQ(dt(when()->AsDateTime()), dt(day + c.KeptTime));
        }
        ds.Post();
        delete e;
    }
}

TEST_F(DateEdit, CalendarStartsAtTheLinkedDateAndMayBeCancelled)
{
    TDBDateEdit *e = dateEdit(etDate);
    auto *linked = new TorvExtDBEdit;
    linked->SetDataSource(&src);
    linked->SetDataField(QStringLiteral("OTHER"));
    window.layout()->addWidget(linked);
    show();
    ds.Edit();
    ds.FieldByName(QStringLiteral("OTHER"))->SetAsDateTime(EncodeDate(2023, 11, 2));
    ds.Post();
    // The link takes the inner edit, not the block around it. WHEN is null here, so the calendar
    // has to start from this date.
    e->LinkedDateEdit = linked->Edit();
    int exits = 0;
    e->OnDateExit = [&](TDBDateEdit *) { ++exits; };
    bool cancel = true;
    // Setting Done to true takes the click and keeps the calendar shut. The flag is captured by
    // reference, so changing it below alters the next click.
    e->OnBeforeButtonClick = [&](QWidget *, bool &Done) { Done = cancel; };
    QTest::mouseClick(e->Button()->SpeedButton(), Qt::LeftButton);
    EXPECT_FALSE(e->IsCalendarOpen());
    cancel = false;
    QTest::mouseClick(e->Button()->SpeedButton(), Qt::LeftButton);
    ASSERT_TRUE(e->IsCalendarOpen());
    EXPECT_EQ(e->Calendar()->selectedDate(), QDate(2023, 11, 2));
    // Closing without a pick changes nothing and fires no exit.
    e->CalendarPopup()->hide();
    EXPECT_FALSE(e->IsCalendarOpen());
    EXPECT_TRUE(when()->IsNull());
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(e->DateEdit()->hasFocus());
    // The focus went back to the edit when the calendar closed, so this is the first real exit and
    // is counted once.
    other->setFocus();
    EXPECT_EQ(exits, 1);
}

// A control destroyed while its field has the focus: the field loses the
// focus after the control's own part is gone, and no exit may be fired then.
TEST_F(DateEdit, DestroyedWhileFocusedFiresNoExit)
{
    show();
    TDBDateEdit *e = dateEdit(etDate);
    int exits = 0;
    e->OnDateExit = [&](TDBDateEdit *) { ++exits; };
    e->DateEdit()->setFocus();
    // Without the focus in place the deletion would not exercise the case. The counter outlives
    // the control, so it can be read afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->DateEdit()->hasFocus(); }));
    delete e;
    EXPECT_EQ(exits, 0);
}

TEST_F(DateEdit, ReadOnlyColoursAndButton)
{
    TDBDateEdit *e = dateEdit(etDate);
    show();
    EXPECT_EQ(e->DateEdit()->palette().color(QPalette::Base), EditableControlColor());
    EXPECT_TRUE(e->Button()->isEnabled());
    e->SetReadOnly(true);
    EXPECT_EQ(e->DateEdit()->palette().color(QPalette::Base), ReadOnlyControlColor());
    EXPECT_FALSE(e->Button()->isEnabled());
    SetReadOnlyControlColor(QColor(200, 10, 10));
    // The new colour is picked up when read-only is set, so the call is repeated although the
    // state is unchanged.
    e->SetReadOnly(true);
    EXPECT_EQ(e->DateEdit()->palette().color(QPalette::Base), QColor(200, 10, 10));
    // The colour is shared by the whole process and must not outlast this test.
    SetReadOnlyControlColor(QColor());
    e->SetReadOnly(false);
    EXPECT_EQ(e->DateEdit()->palette().color(QPalette::Base), EditableControlColor());
}

TEST_F(DateEdit, DurationMenuWritesEachPreset)
{
    TField *minutes = ds.FieldByName(QStringLiteral("MINUTES"));
    dmDurationData()->BindField(minutes);
    auto *picker = new TorvDurationPicker;
    picker->SetDataSource(&src);
    picker->SetDataField(QStringLiteral("MINUTES"));
    window.layout()->addWidget(picker);
    show();
    picker->ClickButton();
    TChooseDurationMenu *menu = ChooseDurationMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // The menu is shared between pickers; Field tells it which field a chosen preset goes to.
    EXPECT_EQ(menu->Field, minutes);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 22);
    EXPECT_EQ(actions.first()->text(), QStringLiteral("5 мин."));
    EXPECT_EQ(actions.at(9)->text(), QStringLiteral("1 дн."));
    EXPECT_EQ(actions.last()->text(), QStringLiteral("20 дн."));
    menu->hide();
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        // Drops the previous preset, so that dsEdit below shows that this action started the edit.
        ds.Cancel();
        actions.at(i)->trigger();
        EXPECT_EQ(ds.State(), dsEdit);
        EXPECT_EQ(minutes->AsInteger(), int(TdmDurationData::PresetMinutes(i)));
    }
    // Focused, the edit text under the mask; elsewhere, the display text.
    picker->setFocus();
    // The last preset of the loop, 20 days, is still in the field; its hours and minutes show as
    // blanks.
    EXPECT_EQ(picker->Text(), QStringLiteral("20 дн. _ ч. __ мин."));
    other->setFocus();
    EXPECT_EQ(picker->Text(), QStringLiteral("20 дн. "));
}

TEST_F(DateEdit, DurationPickerReadsTypedTextsAndAReadOnlyOneStaysShut)
{
    TField *minutes = ds.FieldByName(QStringLiteral("MINUTES"));
    dmDurationData()->BindField(minutes);
    auto *picker = new TorvDurationPicker;
    picker->SetDataSource(&src);
    picker->SetDataField(QStringLiteral("MINUTES"));
    window.layout()->addWidget(picker);
    show();
    const struct {
        const char *Typed;
        // Five digits are two for days, one for hours, two for minutes, with a day of 480 minutes:
        // "01205" is 480 + 120 + 5 = 605. In "99999" the 9 hours 99 minutes make 639 minutes, a
        // day and 2:39; days stay at 99, so the result is 47679.
        int Minutes;
    } cases[] = {{"01205", 605}, {"00090", 90}, {"00230", 150}, {"99999", 99 * 480 + 2 * 60 + 39}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        ds.Cancel();
        picker->setFocus();
        picker->Edit()->selectAll();
        QTest::keyClick(picker->Edit(), Qt::Key_Delete);
        // The digits must fill the mask from its first position, days first.
        picker->Edit()->setCursorPosition(0);
        QTest::keyClicks(picker->Edit(), QLatin1String(c.Typed));
        other->setFocus();
        EXPECT_EQ(minutes->AsInteger(), c.Minutes);
    }
    ds.Post();
    // The menu still holds the field from earlier use; cleared, it shows whether the click below
    // set it again.
    ChooseDurationMenu()->Field = nullptr;
    picker->SetReadOnly(true);
    picker->ClickButton();
    // Gives an opening that was only queued the chance to happen before the menu is checked.
    QApplication::processEvents();
    EXPECT_FALSE(ChooseDurationMenu()->isVisible());
    EXPECT_EQ(ChooseDurationMenu()->Field, nullptr);
}
