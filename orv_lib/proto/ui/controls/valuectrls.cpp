/*
 * Binds a combo box to a data field and adds an image button, check boxes that belong to a group,
 * and the colours and key handlers they need. A change in the field arrives through the link's
 * callbacks at DataChange, which shows it in the combo. A choice of the user goes through
 * EditCanModify, which opens the record for editing and lets UpdateData write the field; a refused
 * choice is undone by DataChange. A group and its buttons point at each other, and either side
 * clears the link when it dies.
 */
#include "orv_lib/proto/ui/controls/valuectrls.h"

#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/keynav.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>

namespace valuectrls_cpp {

Q_LOGGING_CATEGORY(layoutLog, "orv.keyboard")

QColor &readOnlyColor()
{
    static QColor c;
    return c;
}

QColor &editableColor()
{
    static QColor c;
    return c;
}

bool isKeypadEnter(int Key, Qt::KeyboardModifiers Modifiers)
{
    return Key == Qt::Key_Enter && (Modifiers & Qt::KeypadModifier);
}

// The language codes a control may carry.
bool knownLanguageCode(const QString &code)
{
    static const char *const codes[] = {"rus", "eng", "fra", "esp"};
    for (const char *c : codes)
        if (code.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace valuectrls_cpp

// ---------------------------------------------------------------- colours

QColor ReadOnlyControlColor()
{
    const QColor &c = valuectrls_cpp::readOnlyColor();
    return c.isValid() ? c : QApplication::palette().color(QPalette::Active, QPalette::Midlight);
}

// Controls already coloured keep their colour until ApplyControlColor runs for them again. An
// invalid colour brings back the palette's.
void SetReadOnlyControlColor(const QColor &Color) { valuectrls_cpp::readOnlyColor() = Color; }

QColor EditableControlColor()
{
    const QColor &c = valuectrls_cpp::editableColor();
    return c.isValid() ? c : QApplication::palette().color(QPalette::Active, QPalette::Base);
}

void SetEditableControlColor(const QColor &Color) { valuectrls_cpp::editableColor() = Color; }

void ApplyControlColor(QWidget *Control, bool ReadOnly)
{
    if (!Control)
        return;
    const QColor c = ReadOnly ? ReadOnlyControlColor() : EditableControlColor();
    QPalette pal = Control->palette();
    pal.setColor(QPalette::Base, c);
    // Styles that paint a combo as a button take its background from the Button role, so Base
    // alone would not show.
    if (qobject_cast<QComboBox *>(Control))
        pal.setColor(QPalette::Button, c);
    Control->setPalette(pal);
}

// ---------------------------------------------------------------- keyboard

void SwitchKeyboardLayout(const QString &Code)
{
    // Only a log line is written: no layout is switched here, and the code just decides the
    // wording. Codes match in either case, so "RUS" counts as known.
    if (Code.isEmpty())
        return;
    qCInfo(valuectrls_cpp::layoutLog) << "keyboard layout" << Code
                                      << (valuectrls_cpp::knownLanguageCode(Code) ? "left to the desktop"
                                                                                   : "has no layout");
}

// ---------------------------------------------------------------- TDBValuesComboBox

TDBValuesComboBox::TDBValuesComboBox(QWidget *parent)
    : QComboBox(parent), link_(std::make_unique<TFieldDataLink>())
{
    setMaxVisibleItems(8);
    // Typed text must not join the list, as row i has to stay paired with entry i of values_.
    setInsertPolicy(QComboBox::NoInsert);
    link_->OnDataChange = [this](TObject *) { DataChange(); };
    link_->OnActiveChange = [this](TObject *) { DataChange(); };
    link_->OnUpdateData = [this](TObject *) { UpdateData(); };
    link_->OnEditingChange = [this](TObject *) { applyColors(); };
    // Qt sends activated for choices of the user only, so rows set from code do not come back as
    // input.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { chosen(); });
    setCurrentIndex(-1);
    applyColors();
}

TDBValuesComboBox::~TDBValuesComboBox()
{
    // The callbacks go first, so that detaching the source cannot call into a combo that is being
    // destroyed.
    link_->OnDataChange = nullptr;
    link_->OnActiveChange = nullptr;
    link_->OnUpdateData = nullptr;
    link_->OnEditingChange = nullptr;
    link_->SetDataSource(nullptr);
}

void TDBValuesComboBox::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    DataChange();
}

void TDBValuesComboBox::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    DataChange();
}

void TDBValuesComboBox::SetReadOnly(bool Value)
{
    link_->ReadOnly = Value;
    applyColors();
}

void TDBValuesComboBox::SetIntReadOnly(bool Value)
{
    // This lock is separate from the link's ReadOnly: it also makes UpdateData put the field's
    // value back, while the combo keeps its focus, which the link's lock gives away.
    intReadOnly_ = Value;
    applyColors();
}

void TDBValuesComboBox::applyColors() { ApplyControlColor(this, intReadOnly_ || link_->ReadOnly); }

void TDBValuesComboBox::SetStyle(TStyle Value)
{
    style_ = Value;
    setEditable(Value != csDropDownList);
    DataChange();
}

QStringList TDBValuesComboBox::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TDBValuesComboBox::SetItems(const QStringList &Items)
{
    const QSignalBlocker block(this);
    clear();
    addItems(Items);
    setCurrentIndex(-1);
    DataChange();
}

void TDBValuesComboBox::SetValues(const QStringList &Values)
{
    values_ = Values;
    DataChange();
}

QString TDBValuesComboBox::ComboValue() const
{
    // With items Yes, No and values 1, 0, the list style turns row 1 into "0"; a row beyond the
    // end of values_ gives an empty string. Other styles use the text itself.
    if (style_ != csDropDownList)
        return currentText();
    return currentIndex() >= 0 ? values_.value(currentIndex()) : QString();
}

void TDBValuesComboBox::SetComboValue(const QString &Value)
{
    if (Value == ComboValue())
        return;
    // csDropDown goes straight to the text. The list style shows no row for an unknown or empty
    // value; any other style looks for a row first and falls back to the text.
    if (style_ != csDropDown) {
        const int index = Value.isEmpty() ? -1 : int(values_.indexOf(Value));
        {
            const QSignalBlocker block(this);
            setCurrentIndex(index);
        }
        if (index >= 0 || style_ == csDropDownList)
            return;
    }
    if (isEditable())
        setEditText(Value);
}

void TDBValuesComboBox::DataChange()
{
    if (SuspendDataChange)
        return;
    TField *f = link_->Field();
    SetComboValue(f ? f->Text() : QString());
}

void TDBValuesComboBox::UpdateData()
{
    TField *f = link_->Field();
    if (!f)
        return;
    if (intReadOnly_) {
        DataChange();
        return;
    }
    const QString v = currentIndex() >= 0 ? values_.value(currentIndex()) : QString();
    if (f->Text() != v)
        f->SetText(v);
}

bool TDBValuesComboBox::canModify() const
{
    // Unlike EditCanModify this only asks: it neither starts editing nor calls OnBeforeChange, so
    // it suits keys and wheel turns that may change nothing.
    return !intReadOnly_ && !link_->ReadOnly && link_->Field() && link_->Field()->CanModify();
}

bool TDBValuesComboBox::EditCanModify()
{
    bool allowed = !intReadOnly_;
    if (allowed && OnBeforeChange)
        OnBeforeChange(this, allowed);
    if (allowed && link_->Field()) {
        if (!link_->Editing()) {
            // Edit can fire the link's callbacks and so put the old row back. The choice is
            // remembered and set again: if the field holds row 0 and the user picked row 1, row 1
            // is what UpdateData writes.
            const int index = currentIndex();
            if (!link_->ReadOnly && link_->Field()->CanModify())
                link_->Edit();
            allowed = link_->Editing();
            if (allowed) {
                const QSignalBlocker block(this);
                setCurrentIndex(index);
            }
        }
    } else if (allowed) {
        allowed = false;
    }
    if (allowed)
        UpdateData();
    return allowed;
}

// A choice of the user (the list, the keys, the wheel): kept only when the
// field may take it.
void TDBValuesComboBox::chosen()
{
    // Tells hidePopup that a choice was made, so closing the list does not reset it.
    if (view() && view()->isVisible())
        changedInPopup_ = true;
    try {
        if (!EditCanModify())
            DataChange();
    } catch (const Exception &e) {
        DataChange();
        ShowErrorMessage(e.Message());
    }
}

void TDBValuesComboBox::showPopup()
{
    SwitchKeyboardLayout(Lang);
    changedInPopup_ = false;
    QComboBox::showPopup();
}

void TDBValuesComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // If the list closes without a choice and nothing is being edited, the field's value is shown
    // again.
    if (!changedInPopup_ && (!link_->Editing() || intReadOnly_))
        DataChange();
}

void TDBValuesComboBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // Delete clears the choice in every style; Backspace does so only where the text cannot be
        // edited or is empty, and otherwise edits the text as usual.
        if (!isEditable() || key == Qt::Key_Delete || lineEdit()->text().isEmpty()) {
            {
                const QSignalBlocker block(this);
                setCurrentIndex(-1);
            }
            chosen();
            event->accept();
            return;
        }
    }
    // The base class would move the selection, so the arrows are swallowed while the field cannot
    // change.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !canModify()) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && link_->Modified()) {
        link_->Reset();
        if (isEditable())
            lineEdit()->selectAll();
        event->accept();
        return;
    }
    const QString t = event->text();
    const QChar c = t.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) ? QChar() : t.at(0);
    if (!c.isNull() && c.isPrint()) {
        TField *f = link_->Field();
        if (f && !f->IsValidChar(c)) {
            QApplication::beep();
            event->accept();
            return;
        }
        // Editing has to start before the base class inserts the character; a refusal drops the
        // key.
        if (isEditable() && !EditCanModify()) {
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void TDBValuesComboBox::wheelEvent(QWheelEvent *event)
{
    if (!canModify()) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TDBValuesComboBox::focusInEvent(QFocusEvent *event)
{
    if (link_->ReadOnly && event->reason() != Qt::PopupFocusReason) {
        // The focus goes back to the window.
        QPointer<QWidget> owner = window();
        // The change waits until the current focus event is over. Using this as context drops the
        // call if the combo dies first, and the guarded pointer covers the window.
        QTimer::singleShot(0, this, [this, owner] {
            clearFocus();
            if (owner)
                owner->setFocus(Qt::OtherFocusReason);
        });
    }
    if (event->reason() != Qt::PopupFocusReason)
        SwitchKeyboardLayout(Lang);
    QComboBox::focusInEvent(event);
}

void TDBValuesComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // A popup takes the focus without the user leaving the field, so the record is not updated
    // yet.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    try {
        link_->UpdateRecord();
    } catch (const Exception &e) {
        if (isEditable())
            lineEdit()->selectAll();
        setFocus();
        if (!dynamic_cast<const EDBKernelUserAbort *>(&e))
            ShowErrorMessage(e.Message());
    }
}

bool ValuesComboKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers)
{
    auto *combo = qobject_cast<TDBValuesComboBox *>(Control);
    if (!combo)
        return false;
    // With the list closed Up and Down move between controls; with it open they fall through to
    // the digit test and return false, leaving the row choice to the combo.
    const bool closed = !(combo->view() && combo->view()->isVisible());
    if (closed && Key == Qt::Key_Up)
        return MoveFocusOnKey(Control, Key, Modifiers, TFocusDirection::Previous);
    if ((closed && Key == Qt::Key_Down) || valuectrls_cpp::isKeypadEnter(Key, Modifiers))
        return MoveFocusOnKey(Control, Key, Modifiers, TFocusDirection::Next);
    if (combo->NoDigitChoice || combo->Style() != TDBValuesComboBox::csDropDownList || Key < Qt::Key_1 ||
        Key > Qt::Key_9)
        return false;
    // Key 3 picks row 2. A missing row or the one already chosen leaves the key unused.
    const int index = Key - Qt::Key_1;
    if (index >= combo->count() || index == combo->currentIndex())
        return false;
    {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
    try {
        if (!combo->EditCanModify())
            combo->DataChange();
    } catch (const Exception &e) {
        combo->DataChange();
        ShowErrorMessage(e.Message());
    }
    Key = 0;
    return true;
}

// ---------------------------------------------------------------- TPMSB

TPMSB::TPMSB(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

void TPMSB::SetImages(TSharedImageList *List)
{
    images_ = List;
    LoadGlyph(images_);
}

void TPMSB::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    LoadGlyph(images_);
}

void TPMSB::LoadGlyph(TSharedImageList *List)
{
    // A missing list or an index outside it leaves the last picture in place, so hovering changes
    // nothing when there are no active images.
    if (List && imageIndex_ >= 0 && imageIndex_ < List->Count()) {
        const QImage normal = List->Image(imageIndex_);
        if (disabledImages_) {
            // Normal and disabled pictures sit side by side: for 16 by 16 images the strip is 32
            // by 16, and w below is 16, so each half is cut out again.
            QImage both(normal.width() * 2, normal.height(), QImage::Format_ARGB32_Premultiplied);
            both.fill(Qt::transparent);
            QPainter p(&both);
            p.drawImage(0, 0, normal);
            p.drawImage(normal.width(), 0, disabledImages_->Image(imageIndex_));
            p.end();
            glyph_ = both;
            numGlyphs_ = 2;
        } else {
            glyph_ = normal;
            numGlyphs_ = 1;
        }
        const int w = numGlyphs_ == 2 ? glyph_.width() / 2 : glyph_.width();
        QIcon icon(QPixmap::fromImage(glyph_.copy(0, 0, w, glyph_.height())));
        if (numGlyphs_ == 2)
            icon.addPixmap(QPixmap::fromImage(glyph_.copy(w, 0, w, glyph_.height())), QIcon::Disabled);
        setIcon(icon);
        setIconSize(QSize(w, glyph_.height()));
    }
    update();
}

void TPMSB::enterEvent(QEnterEvent *event)
{
    QToolButton::enterEvent(event);
    if (isEnabled())
        LoadGlyph(activeImages_);
}

void TPMSB::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    LoadGlyph(images_);
}

void TPMSB::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        LoadGlyph(isEnabled() ? images_.data() : disabledImages_.data());
}

// ---------------------------------------------------------------- TGroupButton

TGroupButtonOwner::~TGroupButtonOwner()
{
    // Buttons may outlive the group; with group_ cleared they work as plain check boxes and their
    // destructor leaves the dead group alone.
    for (const QPointer<TGroupButton> &b : members_)
        if (b)
            b->group_ = nullptr;
}

TGroupButton::TGroupButton(TGroupButtonOwner *Group, const QString &Text, QWidget *parent)
    : QCheckBox(Text, parent), group_(Group)
{
    if (group_)
        group_->members_ << this;
}

TGroupButton::~TGroupButton()
{
    if (group_) {
        // Taken off the list first, so RemoveButton runs with the button already gone from
        // members_.
        group_->members_.removeAll(this);
        group_->RemoveButton(this);
    }
}

void TGroupButton::nextCheckState()
{
    // Showing a message or asking the group may let another click in; it is ignored until this one
    // ends.
    if (inClick_)
        return;
    inClick_ = true;
    try {
        if (!group_ || group_->CanModify())
            setChecked(!isChecked());
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
    inClick_ = false;
}

void TGroupButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    QCheckBox::mouseDoubleClickEvent(event);
    if (inClick_)
        return;
    if (group_ && !group_->CanModify())
        return;
    if (OnDblClick)
        OnDblClick(this);
}

void TGroupButton::keyPressEvent(QKeyEvent *event)
{
    QCheckBox::keyPressEvent(event);
    if (group_)
        group_->ButtonKeyDown(this, event);
}

bool GroupButtonKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers)
{
    auto *button = qobject_cast<TGroupButton *>(Control);
    if (!button || !button->Group())
        return false;
    const QList<TGroupButton *> buttons = button->Group()->GroupButtons();
    if (buttons.isEmpty())
        return false;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    // Arrows leave the group from its first or last button, and with Ctrl from any: Ctrl+Down on
    // the second of three moves on from the third. Other arrow presses return false.
    if (Key == Qt::Key_Up && (ctrl || button == buttons.first()))
        return MoveFocusOnKey(buttons.first(), Key, Modifiers, TFocusDirection::Previous);
    if (Key == Qt::Key_Down && (ctrl || button == buttons.last()))
        return MoveFocusOnKey(buttons.last(), Key, Modifiers, TFocusDirection::Next);
    if (valuectrls_cpp::isKeypadEnter(Key, Modifiers))
        return MoveFocusOnKey(button, Key, Modifiers, TFocusDirection::Next);
    return false;
}

bool TranslateButtonGroup(TComponentTranslator *Translator)
{
    auto *group = dynamic_cast<TGroupButtonOwner *>(Translator->Instance);
    auto *w = qobject_cast<QWidget *>(Translator->Instance);
    if (!group || !w)
        return false;
    const QString key = w->objectName();
    if (auto *box = qobject_cast<QGroupBox *>(w))
        box->setTitle(TranslateValue(Translator, key, box->title()));
    w->setToolTip(TranslateValue(Translator, key + QStringLiteral("_HINT"), w->toolTip()));
    QStringList items = group->GroupItems();
    // A group box named kind with two items uses the keys kind, kind_HINT, kind_i0 and kind_i1.
    for (int i = 0; i < items.size(); ++i)
        items[i] = TranslateValue(Translator, key + QStringLiteral("_i") + QString::number(i), items.at(i));
    group->SetGroupItems(items);
    return true;
}

void InitValueControls()
{
    // Repeated calls register the hook just once.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterTranslationHook(&TranslateButtonGroup);
}
