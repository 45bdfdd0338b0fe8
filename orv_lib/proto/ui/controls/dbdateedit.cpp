/*
 * A masked date edit bound to a data field, together with the mask builder and calendar popup that
 * the plain date edit uses too. The inner edit turns field values into masked text and writes
 * clean text back, while the outer control adds the button and calendar. Control and field share
 * one mask: the control lends its own to a field without one before the text is shown, and adopts
 * the field's afterwards. calendarOpen_ keeps focus moves between edit and calendar from being
 * reported as entering or leaving.
 */
#include "orv_lib/proto/ui/controls/dbdateedit.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace dbdateedit_cpp {

// The button's picture: a leaf of a wall calendar.
QIcon calendarGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(192, 32, 32));
    p.setPen(QColor(64, 64, 64));
    p.drawLine(4, 1, 4, 3);
    p.drawLine(11, 1, 11, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.fillRect(3 + c * 3, 7 + r * 2, 2, 1, QColor(96, 96, 96));
    return QIcon(pm);
}

// A null or absent field reads as 0, which the callers take as no date.
TDateTime fieldValue(TField *f) { return f && !f->IsNull() ? f->AsDateTime() : 0; }

} // namespace dbdateedit_cpp

QString DateEditMask(TDBDateEditType Type, bool FourDigitYear)
{
    // The process-wide policy wins over the argument: 1 forces four digits, 2 forces two, anything
    // else leaves the choice to the caller.
    if (FourDigitYearPolicy() == 1)
        FourDigitYear = true;
    else if (FourDigitYearPolicy() == 2)
        FourDigitYear = false;
    const QString date = FourDigitYear ? QStringLiteral("!99/99/9999") : QStringLiteral("!99/99/99");
    // A date-time with a two-digit year gives "!99/99/99 99:99;1;". The slash in the date masks
    // matters beyond the text, since both date edits show their button only when the mask contains
    // one.
    switch (Type) {
    case etDate:
        return date;
    case etDateTime:
        return date + QStringLiteral(" 99:99;1;");
    case etTime:
        return QStringLiteral("99:99;1;");
    case etNone:
        break;
    }
    return QString();
}

// ---------------------------------------------------------------- button

TDBDateEditButton::TDBDateEditButton(QWidget *Owner) : TorvExtDBEditButton(Owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// ---------------------------------------------------------------- edit part

TDBDateEditField::TDBDateEditField(QWidget *parent) : TDBEdit(parent) {}

bool TDBDateEditField::Validate(const QString &Text) const
{
    return !NormalizeMaskedDateText(Text, EditMask()).isEmpty();
}

void TDBDateEditField::ValidateError() const
{
    QApplication::beep();
    throw EConvertError(Format("'%s' is not a valid date and time", text()));
}

TDateTime TDBDateEditField::TextValue(const QString &Normalized)
{
    QString datePart, timePart;
    // Text that does not split gives 0, but the parsers may still throw, so callers must be ready
    // for both. The sum works because a TDateTime counts whole days with the time as a fraction:
    // 06:00 adds 0.25.
    if (!SplitMaskedDateTime(Normalized, datePart, timePart))
        return 0;
    return ParseMaskedDate(datePart) + ParseMaskedTime(timePart);
}

void TDBDateEditField::UpdateData()
{
    TField *f = Field();
    if (!f)
        return;
    if (EditMask().isEmpty()) {
        TDBEdit::UpdateData();
        return;
    }
    const QString t = text();
    // An emptied text means null. A field that is null already is left alone, so leaving an empty
    // edit makes no needless change to the record.
    if (IsEmptyText()) {
        if (!f->IsNull())
            f->Clear();
        return;
    }
    const QString normalized = NormalizeMaskedDateText(t, EditMask());
    // ValidateError() throws, so text that is no date never gets as far as the field.
    if (normalized.isEmpty())
        ValidateError();
    // The field's own text handler (the kernel's date fields) reads the
    // clean text; a plain date field takes the value.
    if (f->OnSetText)
        f->SetText(normalized);
    else
        f->SetAsDateTime(TextValue(normalized));
}

QString TDBDateEditField::FieldText(TField *Field, bool EditText) const
{
    // A field with its own text handler decides how it looks, and without a mask there is no form
    // to follow; both go the inherited way.
    if (Field->OnGetText || EditMask().isEmpty())
        return TDBEdit::FieldText(Field, EditText);
    if (Field->IsNull())
        return QString();
    return FormatDateByMask(EditMask(), Field->AsDateTime());
}

void TDBDateEditField::keyPressEvent(QKeyEvent *event)
{
    // The key counts as handled only if the callback returns true; otherwise the line edit's
    // normal undo runs.
    if (event->matches(QKeySequence::Undo) && OnUndo && OnUndo()) {
        event->accept();
        return;
    }
    TDBEdit::keyPressEvent(event);
}

void TDBDateEditField::focusInEvent(QFocusEvent *event)
{
    TDBEdit::focusInEvent(event);
    // Focus that returns from a popup continues the same editing and is not a new entry.
    if (event->reason() != Qt::PopupFocusReason && OnEnter)
        OnEnter();
}

void TDBDateEditField::focusOutEvent(QFocusEvent *event)
{
    // A popup (the calendar, a context menu) does not end the editing.
    if (event->reason() == Qt::PopupFocusReason) {
        // Calling QLineEdit directly skips what TDBEdit does when the user leaves the edit.
        QLineEdit::focusOutEvent(event);
        return;
    }
    TDBEdit::focusOutEvent(event);
    // If the inherited handling has put the focus back into the edit, the user has not left and no
    // exit is reported.
    if (!hasFocus() && OnExit)
        OnExit();
}

// ---------------------------------------------------------------- the control

TDBDateEdit::TDBDateEdit(QWidget *Parent)
    : TorvExtDBEdit(Parent, new TDBDateEditField(nullptr)), field_(static_cast<TDBDateEditField *>(Edit()))
{
    SetButtonVisible(false);
    TFieldDataLink *link = field_->DataLink();
    // The link's existing handler is wrapped, not replaced. The mask must reach the field before
    // that handler shows the value, and the field's mask is read back only after it.
    auto prevData = link->OnDataChange;
    link->OnDataChange = [this, prevData](TObject *Sender) {
        beforeDataChange();
        if (prevData)
            prevData(Sender);
        afterDataChange();
    };
    auto prevActive = link->OnActiveChange;
    link->OnActiveChange = [this, prevActive](TObject *Sender) {
        if (prevActive)
            prevActive(Sender);
        beforeDataChange();
    };
    connect(field_, &QLineEdit::textChanged, this, [this] { textEdited(); });
    field_->OnUndo = [this] {
        // Returning false leaves the undo to the inner edit.
        if (!OnUndo)
            return false;
        OnUndo(this);
        return true;
    };
    field_->OnEnter = [this] {
        if (!calendarOpen_ && OnDateEnter)
            OnDateEnter(this);
    };
    field_->OnExit = [this] {
        if (!calendarOpen_ && OnDateExit)
            OnDateExit(this);
    };
    // The button is made here because NewButton() is virtual, and the base constructor could not
    // reach this class's version. It stays hidden until a mask with a date part arrives.
    CreateButton();
    SetButtonVisible(false);
    applyColors();
}

TDBDateEdit::~TDBDateEdit()
{
    // The field is destroyed after this part, and may still lose the focus
    // then: nothing it calls may reach this part.
    TFieldDataLink *link = field_->DataLink();
    link->OnDataChange = nullptr;
    link->OnActiveChange = nullptr;
    field_->OnUndo = nullptr;
    field_->OnEnter = nullptr;
    field_->OnExit = nullptr;
}

TorvExtEditButton *TDBDateEdit::NewButton() { return new TDBDateEditButton(this); }

void TDBDateEdit::LoadButtonGlyph(TorvExtEditButton *Button) { Button->SetGlyph(dbdateedit_cpp::calendarGlyph()); }

void TDBDateEdit::SetEditType(TDBDateEditType Value)
{
    editType_ = Value;
    applyMask();
}

void TDBDateEdit::SetFourDigitYear(bool Value)
{
    // The wish is stored as given; DateEditMask() applies the year policy each time a mask is
    // built.
    fourDigitYear_ = Value;
    applyMask();
}

void TDBDateEdit::applyMask() { SetEditMask(DateEditMask(editType_, fourDigitYear_)); }

void TDBDateEdit::SetEditMask(const QString &Value)
{
    editMask_ = Value;
    // A changed mask leaves text in the old form, so the link is asked to present the field again.
    if (field_->EditMask() != Value) {
        field_->SetEditMask(Value);
        if (Field())
            field_->DataLink()->Reset();
    }
    // The test reads editMask_ and not Value, because the reset above can lead to
    // afterDataChange(), where the field's own mask takes over.
    SetButtonVisible(editMask_.contains(QLatin1Char('/')));
}

void TDBDateEdit::SetDataSource(TDataSource *Source)
{
    field_->SetDataSource(Source);
    afterDataChange();
}

void TDBDateEdit::SetDataField(const QString &Name)
{
    field_->SetDataField(Name);
    afterDataChange();
}

// The control's mask goes to a field that has none.
void TDBDateEdit::beforeDataChange()
{
    // The mask is set on the field object itself, so other controls on the same field see it too.
    // A mask the field already has is not touched.
    TField *f = Field();
    if (f && f->EditMask().isEmpty() && !editMask_.isEmpty())
        f->SetEditMask(editMask_);
}

// A field with a mask of its own gives it to the control; without a field
// the control keeps its mask.
void TDBDateEdit::afterDataChange()
{
    TField *f = Field();
    if (!f) {
        if (field_->EditMask() != editMask_)
            field_->SetEditMask(editMask_);
        return;
    }
    // Even an empty field mask is adopted and hides the button, which is why beforeDataChange()
    // has to run first to pass on the control's mask.
    if (f->EditMask() != editMask_) {
        editMask_ = f->EditMask();
        SetButtonVisible(editMask_.contains(QLatin1Char('/')));
    }
}

// Every position emptied by the user in a record being edited: the field
// is cleared at once.
void TDBDateEdit::textEdited()
{
    TField *f = Field();
    TFieldDataLink *link = field_->DataLink();
    // The text also changes when a record is loaded. The Modified() test keeps that from clearing
    // a field, and CanModify() and the state test below confine the write to a record that is
    // being edited.
    if (!f || field_->EditMask().isEmpty() || !link->Modified() || !field_->IsEmptyText() || !field_->CanModify())
        return;
    TDataSet *ds = f->DataSet();
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert))
        return;
    if (!f->IsNull())
        f->Clear();
}

void TDBDateEdit::SetEditorReadOnly(bool Value)
{
    TorvExtDBEdit::SetEditorReadOnly(Value);
    applyColors();
}

void TDBDateEdit::applyColors() { ApplyControlColor(field_, ReadOnly()); }

void TDBDateEdit::showEvent(QShowEvent *event)
{
    TorvExtDBEdit::showEvent(event);
    TField *f = Field();
    // A field may have received its mask since the last data change; a control still without one
    // picks it up when shown.
    if (editMask_.isEmpty() && f && !f->EditMask().isEmpty())
        afterDataChange();
}

QFrame *NewCalendarPopup(QWidget *Owner, QCalendarWidget *&Calendar)
{
    // The owner owns the popup and the popup owns the calendar, so callers keep both pointers but
    // never delete them. As a Qt::Popup window it closes by itself on a click outside.
    auto *popup = new QFrame(Owner, Qt::Popup);
    popup->setObjectName(QStringLiteral("CalendarPopup"));
    popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    Calendar = new QCalendarWidget(popup);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar->setGridVisible(false);
    layout->addWidget(Calendar);
    return popup;
}

void TDBDateEdit::OpenCalendar() { DoButtonClick(); }

void TDBDateEdit::ensureCalendar()
{
    if (popup_)
        return;
    popup_ = NewCalendarPopup(this, calendar_);
    // The day is written before the popup hides, so that closeUp() puts the caret at the end of
    // the new text. One choice may arrive through both signals; PickDate() ignores the repeat.
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
        PickDate(d);
        popup_->hide();
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) {
        PickDate(d);
        popup_->hide();
    });
    popup_->installEventFilter(this);
}

void TDBDateEdit::ButtonClick()
{
    if (!isEnabled() || !isVisible())
        return;
    // The focus must come before calendarOpen_ is set, so that entering the control through its
    // button is still reported to OnDateEnter.
    if (!field_->hasFocus())
        field_->setFocus(Qt::OtherFocusReason);
    calendarOpen_ = true;
    lastPicked_ = QDate();
    ensureCalendar();
    // The calendar starts at the field's date, or at the linked edit's if the field is empty; with
    // neither it stays where it was. Preselecting is harmless here, as only clicked and activated
    // pick a day.
    TDateTime start = dbdateedit_cpp::fieldValue(Field());
    if (start == 0 && LinkedDateEdit)
        start = dbdateedit_cpp::fieldValue(LinkedDateEdit->Field());
    if (start != 0)
        calendar_->setSelectedDate(DateTimeToQDateTime(start).date());
    popup_->adjustSize();
    QPoint pos = field_->mapToGlobal(QPoint(0, field_->height()));
    if (const QScreen *screen = field_->screen()) {
        const QRect avail = screen->availableGeometry();
        if (pos.x() + popup_->width() > avail.right())
            pos.setX(qMax(avail.left(), avail.right() - popup_->width()));
        // Without room below, the popup's lower edge goes to the top of the edit.
        if (pos.y() + popup_->height() > avail.bottom())
            pos.setY(field_->mapToGlobal(QPoint(0, 0)).y() - popup_->height());
    }
    popup_->move(pos);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void TDBDateEdit::PickDate(const QDate &Day)
{
    TField *f = Field();
    if (!isEnabled() || !isVisible() || !f || !Day.isValid())
        return;
    if (Day == lastPicked_)
        return;
    lastPicked_ = Day;
    TDataSet *ds = f->DataSet();
    // The old value is kept so that a failed assignment can be undone.
    const QVariant old = f->Value();
    try {
        if (ds && ds->State() == dsBrowse)
            ds->Edit();
        const TDateTime current = dbdateedit_cpp::fieldValue(f);
        const int colon = int(editMask_.indexOf(QLatin1Char(':')));
        TDateTime kept;
        // An existing value keeps its time, even one the mask does not show; an empty field under
        // a mask without a time gets midnight.
        if (current != 0 || colon < 0) {
            kept = TimeOf(current);
        } else {
            int h = 0, n = 0, s = 0, ms = 0;
            DecodeTime(Now(), h, n, s, ms);
            // An empty field under a mask with a time takes the current one, down to what the mask
            // can show. At 14:30:27, " 99:99" has a single colon and gives 14:30:00, while a
            // second colon keeps the 27 seconds.
            if (!editMask_.mid(colon + 1).contains(QLatin1Char(':')))
                s = 0;
            kept = EncodeTime(h, n, s, 0);
        }
        f->SetAsDateTime(EncodeDate(Day.year(), Day.month(), Day.day()) + kept);
    } catch (const Exception &e) {
        // Restoring may fail as well; that second error is dropped so that the user sees the one
        // that caused the trouble.
        try {
            f->SetValue(old);
        } catch (const Exception &) {
        }
        ShowErrorMessage(e.Message());
    }
}

void TDBDateEdit::closeUp()
{
    field_->setFocus(Qt::PopupFocusReason);
    field_->end(false);
    // The flag falls only after the focus is back in the edit, so the return does not count as a
    // new entry.
    calendarOpen_ = false;
}

bool TDBDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Each way of closing the popup hides it, so closeUp() needs no other caller.
    if (watched == popup_ && event->type() == QEvent::Hide)
        closeUp();
    return TorvExtDBEdit::eventFilter(watched, event);
}
