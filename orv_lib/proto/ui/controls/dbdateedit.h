#pragma once
// The data-aware date edit: a masked edit for dates, date-times or times
// with a calendar button beside it (one block, laid out as the side-button
// edits are).  The mask follows EditType and FourDigitYear (or the
// process-wide FourDigitYearPolicy); the button shows exactly when the mask
// holds a date.  A typed text is read back through the masked date routines
// (an incomplete date takes the current month and year); a text that gives
// no date is refused with "'%s' is not a valid date and time"; emptying
// every position of the date in a record being edited stores null at once.
//
// The calendar is a popup under the edit.  A pick stores the picked day
// with the time of day the field holds; an empty field under a mask with a
// time takes the current hour and minute (and the seconds only when the
// mask shows them).

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/ui/controls/extedit.h"

#include <QtCore/QDate>
#include <QtCore/QPointer>

#include <functional>

class QCalendarWidget;
class QFrame;

enum TDBDateEditType { etNone, etDate, etDateTime, etTime };

// The mask of an edit type: "!99/99/9999" ("!99/99/99" with two-digit
// years) for a date, that, a blank and "99:99;1;" for a date-time,
// "99:99;1;" for a time, empty for etNone.  FourDigitYearPolicy 1 or 2
// overrides FourDigitYear.
QString DateEditMask(TDBDateEditType Type, bool FourDigitYear);
// The calendar a date edit drops down: a popup frame owned by Owner holding
// a month calendar without week numbers (Calendar).
QFrame *NewCalendarPopup(QWidget *Owner, QCalendarWidget *&Calendar);

class TDBDateEditButton : public TorvExtDBEditButton
{
    Q_OBJECT
public:
    explicit TDBDateEditButton(QWidget *Owner);
};

// The edit part: validates and stores through the masked date routines.
class TDBDateEditField : public TDBEdit
{
    Q_OBJECT
public:
    explicit TDBDateEditField(QWidget *parent = nullptr);
    // True when the text gives a date or time under the mask.
    bool Validate(const QString &Text) const;
    // Beeps and raises EConvertError "'%s' is not a valid date and time".
    [[noreturn]] void ValidateError() const;
    void UpdateData() override;
    // The value of a text the routines accepted.
    static TDateTime TextValue(const QString &Normalized);

    // True when it took the undo key.
    std::function<bool()> OnUndo;
    std::function<void()> OnEnter, OnExit;

protected:
    QString FieldText(TField *Field, bool EditText) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class TDBDateEdit : public TorvExtDBEdit
{
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *Parent = nullptr);
    ~TDBDateEdit() override;

    TDBDateEditField *DateEdit() const { return field_; }

    TDBDateEditType EditType() const { return editType_; }
    void SetEditType(TDBDateEditType Value);
    bool FourDigitYear() const { return fourDigitYear_; }
    void SetFourDigitYear(bool Value);
    // The mask in use; a new one shows or hides the button and lays the
    // block out again.
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString &Value);
    // Also gives the control's mask to a field that has none.
    void SetDataSource(TDataSource *Source);
    void SetDataField(const QString &Name);

    // Opens the calendar as the button does (OnBeforeButtonClick first).
    void OpenCalendar();
    bool IsCalendarOpen() const { return calendarOpen_; }
    QFrame *CalendarPopup() const { return popup_; }
    QCalendarWidget *Calendar() const { return calendar_; }
    // What a pick in the calendar does: the field gets the day with the
    // time kept as described above; on an error the old value goes back.
    void PickDate(const QDate &Day);

    // Gives the calendar's first date when this control's field is null.
    QPointer<TDBEdit> LinkedDateEdit;
    // Entering and leaving, not fired while the calendar is open.
    std::function<void(TDBDateEdit *Sender)> OnDateEnter, OnDateExit;
    // Takes the place of the edit's undo when set.
    std::function<void(TDBDateEdit *Sender)> OnUndo;

protected:
    void LoadButtonGlyph(TorvExtEditButton *Button) override;
    TorvExtEditButton *NewButton() override;
    void ButtonClick() override;
    void SetEditorReadOnly(bool Value) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMask();
    void beforeDataChange();
    void afterDataChange();
    void textEdited();
    void closeUp();
    void ensureCalendar();
    void applyColors();

    TDBDateEditField *field_;
    TDBDateEditType editType_ = etNone;
    bool fourDigitYear_ = true;
    QString editMask_;
    bool calendarOpen_ = false;
    QDate lastPicked_;
    QFrame *popup_ = nullptr;
    QCalendarWidget *calendar_ = nullptr;
};
