/*
 * A masked edit whose text and date value follow each other, with a button laid out beside it and
 * a popup calendar. Typed text reaches the value through change(), while a value set by code goes
 * through SetDateValue() into the text, and settingValue_ stops that text from being read back.
 * Layout splits one total width between edit and button, and positioning_ tells its own resizes
 * from outside ones. A picked day runs from pickerChange() into SetDateValue(), and hiding the
 * popup, however it happens, ends in closeUp().
 */
#include "orv_lib/proto/ui/controls/dateedit.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/maskdate.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QTimer>

namespace dateedit_cpp {

// The button's two pictures: a calendar leaf, and the same greyed.
QIcon buttonGlyph()
{
    QIcon icon;
    for (const bool enabled : {true, false}) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        const QColor ink = enabled ? QColor(64, 64, 64) : QColor(160, 160, 160);
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 12);
        p.fillRect(2, 3, 12, 3, enabled ? QColor(40, 90, 170) : QColor(190, 190, 190));
        p.drawLine(4, 1, 4, 3);
        p.drawLine(11, 1, 11, 3);
        // Day marks in three rows of four: x is 3, 6, 9, 12 and y is 7, 9, 11, which keeps them
        // inside the leaf's frame and under its coloured head.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.fillRect(3 + c * 3, 7 + r * 2, 2, 1, ink);
        // The painter must let go of the pixmap before the icon takes a copy of it.
        p.end();
        icon.addPixmap(pm, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

// The value of a clean text (0 when it does not convert).
TDateTime textValue(const QString &normalized)
{
    // This runs for half-typed text from a textChanged handler, where an exception must not travel
    // on through Qt's signal code, so a failed conversion becomes 0, the empty value.
    try {
        return TDBDateEditField::TextValue(normalized);
    } catch (const Exception &) {
        return 0;
    }
}

// The format that shows a value of the kind.
QString valueFormat(TDateEditType type, bool fourDigits)
{
    const QString date = fourDigits ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("dd/mm/yy");
    switch (type) {
    case etDate:
        return date;
    case etDateTime:
        return date + QStringLiteral(" hh:mm");
    case etTime:
        return QStringLiteral("hh:mm");
    case etNone:
        break;
    }
    return QString();
}

// Height of the month and year bar: a press there pages, it picks nothing.
constexpr int TitleHeight = 40;
constexpr int CalendarTickMs = 250;
constexpr int CalendarMaxTicks = 10;

} // namespace dateedit_cpp

// ---------------------------------------------------------------- button

TDateEditButton::TDateEditButton(TDateEdit *Edit, QWidget *Parent) : QWidget(Parent), button_(new QToolButton(this))
{
    setObjectName(QStringLiteral("DateEditButton"));
    button_->setAutoRaise(true);
    // A click must leave the focus in the edit; a button that took it would send the edit through
    // focusOutEvent() and validate unfinished text before the calendar opens.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setIcon(dateedit_cpp::buttonGlyph());
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(button_, &QToolButton::clicked, Edit, [Edit] { Edit->DropDownCalendar(); });
}

void TDateEditButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    button_->setGeometry(rect());
}

void TDateEditButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        button_->setEnabled(isEnabled());
}

// ---------------------------------------------------------------- edit

TDateEdit::TDateEdit(QWidget *Owner) : TMaskEdit(Owner)
{
    // storedWidth_ has to be set before the first mask is applied, because SetEditMask() ends in
    // position(), which sizes the edit from it. The textChanged connection comes after the set-up,
    // so none of these steps runs change().
    resize(width(), 22);
    storedWidth_ = width();
    SetFourDigitYear(false);
    SetEditType(etDate);
    clear();
    connect(this, &QLineEdit::textChanged, this, [this] { change(); });
    if (parentWidget())
        createButton();
}

TDateEdit::~TDateEdit()
{
    // The popup is a child and is destroyed later, by the base destructor; without the filter its
    // hiding cannot call back into this half-destroyed edit. The button belongs to the parent, so
    // it is deleted here, and its guarded pointer is already null if the parent deleted it first.
    if (popup_)
        popup_->removeEventFilter(this);
    delete button_.data();
}

bool TDateEdit::event(QEvent *event)
{
    const bool result = TMaskEdit::event(event);
    // A new parent takes a new button.
    if (event->type() == QEvent::ParentChange)
        createButton();
    return result;
}

void TDateEdit::createButton()
{
    // The old button sits in the old parent and cannot be reused. An edit without a parent has no
    // place for a button and gets none.
    delete button_.data();
    button_ = nullptr;
    if (!parentWidget())
        return;
    button_ = new TDateEditButton(this, parentWidget());
    button_->resize(buttonWidth_, height());
    button_->lower();
    updateButton();
}

void TDateEdit::SetEditType(TDateEditType Value)
{
    editType_ = Value;
    applyMask();
}

void TDateEdit::SetFourDigitYear(bool Value)
{
    // DateEditMask() applies the same policy, but valueFormat() goes by the stored flag, so the
    // flag must hold the final answer. Otherwise a "dd/mm/yyyy" text could be put into a mask with
    // room for two year digits.
    if (FourDigitYearPolicy() == 1)
        Value = true;
    else if (FourDigitYearPolicy() == 2)
        Value = false;
    fourDigitYear_ = Value;
    applyMask();
}

void TDateEdit::applyMask() { SetEditMask(DateEditMask(editType_, fourDigitYear_)); }

void TDateEdit::SetEditMask(const QString &Mask)
{
    if (Mask != EditMask()) {
        // A new mask can alter the text, which makes change() overwrite the value. The value is
        // therefore saved first and then written again in the format of the current kind and year
        // length, so those fields must be set before this call.
        const TDateTime keep = dateValue_;
        TMaskEdit::SetEditMask(Mask);
        SetDateValue(keep);
    }
    updateButton();
}

// The slash marks a date part: "!99/99/99" shows the button, while "99:99;1;" and an empty mask
// hide it.
bool TDateEdit::IsButtonVisible() const { return EditMask().contains(QLatin1Char('/')); }

void TDateEdit::SetButtonWidth(int Value)
{
    buttonWidth_ = Value;
    if (button_)
        button_->resize(Value, height());
    position();
}

void TDateEdit::SetButtonLeftSpace(int Value)
{
    buttonLeftSpace_ = Value;
    position();
}

void TDateEdit::SetButtonBottomSpace(int Value)
{
    buttonBottomSpace_ = Value;
    position();
}

void TDateEdit::SetReadOnly(bool Value)
{
    setReadOnly(Value);
    updateButton();
}

// Visibility and enabled state follow the edit, then the layout.
void TDateEdit::updateButton()
{
    // isVisibleTo() asks whether the edit would show once its parent does. The button thus gets
    // the right state even while the form is still hidden.
    if (button_) {
        button_->setEnabled(isEnabled() && !isReadOnly());
        button_->setVisible(IsButtonVisible() && isVisibleTo(parentWidget()));
    }
    position();
}

void TDateEdit::position()
{
    // The resize below can come straight back through resizeEvent(), which would take the narrowed
    // edit for a new total width.
    if (positioning_)
        return;
    positioning_ = true;
    const bool withButton = button_ && IsButtonVisible();
    // With a total of 120, a button of 22 and a space of 1, the edit gets 97 and the button starts
    // 98 pixels right of the edit's left side. A total too small for the button leaves the edit at
    // 0, not below.
    const int editWidth = withButton ? storedWidth_ - buttonWidth_ - buttonLeftSpace_ : storedWidth_;
    editWidth_ = qMax(0, editWidth);
    resize(editWidth_, height());
    if (button_) {
        // A positive bottom space lifts the button by that many pixels; its height stays that of
        // the edit.
        button_->setGeometry(x() + width() + buttonLeftSpace_, y() - buttonBottomSpace_, buttonWidth_, height());
        if (button_->isVisible())
            button_->raise();
    }
    positioning_ = false;
}

void TDateEdit::SetWidth(int Value)
{
    storedWidth_ = Value;
    position();
}

void TDateEdit::SetLeft(int Value)
{
    move(Value, y());
    position();
}

void TDateEdit::SetTop(int Value)
{
    move(x(), Value);
    position();
}

void TDateEdit::resizeEvent(QResizeEvent *event)
{
    TMaskEdit::resizeEvent(event);
    if (positioning_)
        return;
    adoptWidth();
    position();
}

void TDateEdit::moveEvent(QMoveEvent *event)
{
    TMaskEdit::moveEvent(event);
    if (positioning_)
        return;
    // A pending resize comes after the move: its width counts already.
    adoptWidth();
    position();
}

// A width set from outside is the block's total width.
void TDateEdit::adoptWidth()
{
    // editWidth_ is the width position() gave last, so any other width came from outside. After a
    // layout of 120 with the edit at 97, a parent layout that sets 150 makes 150 the new total,
    // and the next position() shrinks the edit to 127.
    if (width() != editWidth_)
        storedWidth_ = width();
}

void TDateEdit::changeEvent(QEvent *event)
{
    TMaskEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange)
        updateButton();
}

void TDateEdit::showEvent(QShowEvent *event)
{
    TMaskEdit::showEvent(event);
    // A width set while the edit was hidden must count as the total before the button is laid out.
    adoptWidth();
    updateButton();
}

void TDateEdit::hideEvent(QHideEvent *event)
{
    TMaskEdit::hideEvent(event);
    // When only an ancestor is hidden, isVisibleTo() stays true and the button keeps its own
    // visible state, so it comes back together with the parent. It is hidden here only when the
    // edit itself was.
    if (button_ && !isVisibleTo(parentWidget()))
        button_->hide();
}

void TDateEdit::focusInEvent(QFocusEvent *event)
{
    TMaskEdit::focusInEvent(event);
    // A mouse click places the caret and a closing calendar returns to the same editing, so
    // neither selects the text; tabbing in does.
    if (autoSelect_ && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TDateEdit::focusOutEvent(QFocusEvent *event)
{
    TMaskEdit::focusOutEvent(event);
    // The calendar or a menu does not end the editing, nor another window
    // taking the activation.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason ||
        (popup_ && popup_->isVisible()))
        return;
    // An error cannot pass through the event loop: the edit keeps the focus
    // and the error is shown.
    if (!Validate()) {
        // ValidateError() does nothing but throw, so the handler is where each failed validation
        // ends.
        try {
            ValidateError();
        } catch (const Exception &e) {
            setFocus();
            ShowErrorMessage(e.Message());
        }
    }
}

void TDateEdit::change()
{
    if (changing_)
        return;
    changing_ = true;
    // While SetDateValue() writes the text, the value is already right and reading it back could
    // lose part of it: a date-only edit holding 14:30 shows no time and would fall back to
    // midnight. Otherwise text that does not make a date gives 0.
    if (!settingValue_) {
        const QString normalized = NormalizeMaskedDateText(text(), EditMask());
        dateValue_ = normalized.isEmpty() ? 0 : dateedit_cpp::textValue(normalized);
    }
    changing_ = false;
    // The guard is already released and the value up to date, so a handler may call
    // SetDateValue(). If that changes the text, the handler runs again.
    if (OnChange)
        OnChange(this);
}

void TDateEdit::SetDateValue(TDateTime Value)
{
    dateValue_ = Value;
    if (changing_)
        return;
    settingValue_ = true;
    // 0 stands for empty, and this includes a bare time of midnight, which is 0 as a TDateTime.
    if (Value == 0) {
        Clear();
    } else {
        const QString t = FormatDateTime(dateedit_cpp::valueFormat(editType_, fourDigitYear_), Value);
        if (EditMask().isEmpty())
            setText(t);
        else
            SetValue(t);
    }
    settingValue_ = false;
}

bool TDateEdit::Validate()
{
    const QString normalized = NormalizeMaskedDateText(text(), EditMask());
    if (!normalized.isEmpty()) {
        if (normalized != text()) {
            // Writing the clean text triggers change(), which reads the value anew; the saved one
            // is put back so that validation tidies the text without altering the value.
            const TDateTime keep = dateValue_;
            if (EditMask().isEmpty())
                setText(normalized);
            else
                SetValue(normalized);
            dateValue_ = keep;
        }
        return true;
    }
    // Nothing but separators and blanks counts as empty.
    const QChar blank = EditMask().isEmpty() ? QLatin1Char(' ') : Mask().BlankChar();
    const TFormatSettings &fs = FormatSettings();
    for (const QChar c : text())
        if (c != blank && !c.isSpace() && c != QLatin1Char('/') && c != QLatin1Char(':') && c != QLatin1Char('.') &&
            c != QLatin1Char('-') && c != fs.DateSeparator && c != fs.TimeSeparator)
            return false;
    return true;
}

void TDateEdit::ValidateError() const
{
    QApplication::beep();
    throw EConvertError(Format("'%s' is not a valid date and time", text()));
}

// ---------------------------------------------------------------- calendar

void TDateEdit::ensureCalendar()
{
    // The calendar is built at the first opening and kept. Selection changes carry the day into
    // the value; a click or confirmation merely hides the popup, and the event filter does the
    // rest.
    if (popup_)
        return;
    popup_ = NewCalendarPopup(this, calendar_);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { pickerChange(); });
    // A day clicked or confirmed closes the calendar up.
    connect(calendar_, &QCalendarWidget::clicked, this, [this] { popup_->hide(); });
    connect(calendar_, &QCalendarWidget::activated, this, [this] { popup_->hide(); });
    popup_->installEventFilter(this);
    calendarTimer_ = new QTimer(this);
    calendarTimer_->setInterval(dateedit_cpp::CalendarTickMs);
    connect(calendarTimer_, &QTimer::timeout, this, [this] { calendarTick(); });
}

void TDateEdit::DropDownCalendar()
{
    if (!isEnabled() || !isVisible())
        return;
    // Forgetting the last pick lets the same day be picked again in a new opening.
    lastPicked_ = QDate();
    ensureCalendar();
    const QDate start = dateValue_ != 0 ? DateTimeToQDateTime(dateValue_).date() : QDate::currentDate();
    {
        // Preselecting the day must not count as a pick, or opening the calendar on an empty edit
        // would write today's date into it.
        const QSignalBlocker block(calendar_);
        calendar_->setSelectedDate(start);
    }
    titleClick_ = false;
    ticks_ = 0;
    calendarTimer_->start();
    // The popup needs its final size before the position is worked out. If it would pass the
    // bottom of the screen it goes above the edit: with the edit at 900, 22 high, a popup of 200
    // and a limit of 1040, the bottom would be 1122, so the top moves to 700.
    popup_->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        if (pos.x() + popup_->width() > avail.right())
            pos.setX(qMax(avail.left(), avail.right() - popup_->width()));
        if (pos.y() + popup_->height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
    }
    popup_->move(pos);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

// Looks for the month view of the open calendar; stops once hooked or
// after ten ticks.
void TDateEdit::calendarTick()
{
    ++ticks_;
    if (!calendarHooked_ && popup_ && popup_->isVisible())
        hookCalendar();
    // A visible popup is hooked at the first tick, and later openings find the hook in place and
    // stop at once. Otherwise the eleventh tick, after 11 * 250 = 2750 ms, ends the search.
    if (calendarHooked_ || ticks_ > dateedit_cpp::CalendarMaxTicks)
        calendarTimer_->stop();
}

void TDateEdit::hookCalendar()
{
    // Presses and keys go to the calendar's inner widgets, so each of them needs the filter as
    // well as the calendar itself.
    calendar_->installEventFilter(this);
    for (QWidget *w : calendar_->findChildren<QWidget *>())
        w->installEventFilter(this);
    calendarHooked_ = true;
}

void TDateEdit::pickerChange()
{
    // A press in the title bar sets the flag, and it holds until a press lower down, so selection
    // changes caused by paging are ignored in between.
    if (titleClick_ || !isEnabled() || !isVisible())
        return;
    const QDate d = calendar_->selectedDate();
    if (!d.isValid() || d == lastPicked_)
        return;
    lastPicked_ = d;
    // The day is replaced and the time of day carried over: 14:30 stays 14:30. An empty value has
    // no time, so the result is midnight.
    SetDateValue(EncodeDate(d.year(), d.month(), d.day()) + TimeOf(dateValue_));
}

void TDateEdit::closeUp()
{
    // The popup may close before the first tick. The popup focus reason keeps focusInEvent() from
    // selecting the text, and the caret goes to the end.
    calendarTimer_->stop();
    setFocus(Qt::PopupFocusReason);
    deselect();
    end(false);
}

bool TDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Day click, Escape and a click outside all hide the popup, so this one event covers every way
    // of closing.
    if (watched == popup_) {
        if (event->type() == QEvent::Hide)
            closeUp();
        return TMaskEdit::eventFilter(watched, event);
    }
    if (calendarHooked_ && calendar_ && watched->isWidgetType() &&
        (watched == calendar_ || calendar_->isAncestorOf(static_cast<QWidget *>(watched)))) {
        // A key that moved the selected day would count as a pick through selectionChanged, so the
        // view never gets it.
        if (event->type() == QEvent::KeyPress) {
            // Escape still closes the popup.
            if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
                return true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                // The press may have hit an inner widget, so its position is converted to the
                // calendar's coordinates first: y 39 is still the title bar, y 40 is not.
                const QPoint p = calendar_->mapFromGlobal(me->globalPosition().toPoint());
                titleClick_ = p.y() < dateedit_cpp::TitleHeight;
            }
        }
    }
    return TMaskEdit::eventFilter(watched, event);
}
