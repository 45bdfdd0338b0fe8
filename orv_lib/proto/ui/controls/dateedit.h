#pragma once
// The plain date edit: a masked edit for a date, a date-time or a time with
// a calendar button beside it, used where no field stands behind the value
// (the group-update dialog, the filter editors of the grid's search panel).
//
// The value is DateValue (0 = empty).  The button lives in the edit's
// parent, right of the edit; Width() is the width of both together
// (StoredWidth), so moving or resizing the edit keeps the block's total
// width and lays the button out again.  The button shows only when the mask
// holds a date.
//
// The calendar is a popup under the edit.  250 ms after it opens a timer
// looks for its month view and hooks it (the keys the view would use to
// move the day are swallowed; a press in the top 40 pixels, the month and
// year bar, marks a title click so that paging does not pick a day); it
// gives up after ten ticks.  A picked day keeps the time of day of the
// current value.

#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h" // TDBDateEditType, DateEditMask

#include <QtCore/QDate>
#include <QtCore/QPointer>

#include <functional>

class QCalendarWidget;
class QFrame;
class QTimer;
class QToolButton;

// One list of kinds for both date edits.
using TDateEditType = TDBDateEditType;

class TDateEdit;

// The button beside the edit: a flat tool button covering it, enabled as
// the edit allows.
class TDateEditButton : public QWidget
{
    Q_OBJECT
public:
    explicit TDateEditButton(TDateEdit *Edit, QWidget *Parent);
    QToolButton *Button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QToolButton *button_;
};

class TDateEdit : public TMaskEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *Owner = nullptr);
    ~TDateEdit() override;

    TDateTime GetDateValue() const { return dateValue_; }
    // Outside a change of the text, the text shows Value under the kind's
    // format; 0 gives an empty text.
    void SetDateValue(TDateTime Value);

    TDateEditType EditType() const { return editType_; }
    void SetEditType(TDateEditType Value);
    bool FourDigitYear() const { return fourDigitYear_; }
    // The process's year policy (1 always, 2 never) wins over Value.
    void SetFourDigitYear(bool Value);
    void SetEditMask(const QString &Mask);

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int Value);
    int ButtonLeftSpace() const { return buttonLeftSpace_; }
    void SetButtonLeftSpace(int Value);
    int ButtonBottomSpace() const { return buttonBottomSpace_; }
    void SetButtonBottomSpace(int Value);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool Value);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool Value) { autoSelect_ = Value; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value) { autoSize_ = Value; }

    // The width of the edit and its button together.
    int Width() const { return storedWidth_; }
    void SetWidth(int Value);
    void SetLeft(int Value);
    void SetTop(int Value);

    // True when the text is empty or gives a value (then it is put back in
    // its clean form); false for anything else.
    bool Validate();
    // Beeps and raises EConvertError "'%s' is not a valid date and time".
    [[noreturn]] void ValidateError() const;

    TDateEditButton *DateButton() const { return button_; }
    bool IsButtonVisible() const;
    // Opens the calendar as the button does.
    void DropDownCalendar();
    QFrame *CalendarPopup() const { return popup_; }
    QCalendarWidget *Calendar() const { return calendar_; }
    bool IsCalendarHooked() const { return calendarHooked_; }
    bool TitleClick() const { return titleClick_; }

    // After the value followed a new text.
    std::function<void(TDateEdit *Sender)> OnChange;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createButton();
    void applyMask();
    void updateButton();
    void position();
    void adoptWidth();
    void change();
    void ensureCalendar();
    void calendarTick();
    void hookCalendar();
    void pickerChange();
    void closeUp();

    TDateTime dateValue_ = 0;
    TDateEditType editType_ = etNone;
    bool fourDigitYear_ = false;
    int buttonWidth_ = 22;
    int buttonLeftSpace_ = 1;
    int buttonBottomSpace_ = 0;
    int storedWidth_ = 0;
    int editWidth_ = -1;
    bool autoSelect_ = true;
    bool autoSize_ = true;
    bool positioning_ = false;
    bool changing_ = false;
    bool settingValue_ = false;
    QPointer<TDateEditButton> button_;
    QDate lastPicked_;
    QFrame *popup_ = nullptr;
    QCalendarWidget *calendar_ = nullptr;
    QTimer *calendarTimer_ = nullptr;
    int ticks_ = 0;
    bool calendarHooked_ = false;
    bool titleClick_ = false;
};

