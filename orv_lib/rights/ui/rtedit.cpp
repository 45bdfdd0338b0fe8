/*
 * Keeps the registry that leads from a value class to its editor, and implements the editors for
 * yes/no values, levels, whole numbers, dates and database lookups. CreateEditor finds the nearest
 * registered class and makes its editor; SetValue then binds a shared value and fills the control,
 * and ApplyEdit carries the control's state back into that same value. Filling fires the controls'
 * change signals, so the combo and date editors hold a flag meanwhile that keeps ApplyEdit out.
 * ApplyEdit also does nothing while the control is invisible. Lookup editors need the factory and
 * Access in place before their first value.
 */
#include "orv_lib/rights/ui/rtedit.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rights/rtprofile.h"

#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <cmath>

namespace rtedit_cpp {

// The map holds plain pointers and frees nothing, so each registered editor class has to outlive
// its entry. As a function static it exists by its first use, whatever the order of static
// initialisation.
QMap<QString, const TRTEditClass *> &registry()
{
    static QMap<QString, const TRTEditClass *> r;
    return r;
}

TRTLookupFactory &lookupFactory()
{
    static TRTLookupFactory f;
    return f;
}

// The editor's panel, filling the form until the grid takes it into a cell.
QWidget *panel(QWidget *parent)
{
    auto *form = new QHBoxLayout(parent);
    form->setContentsMargins(0, 0, 0, 0);
    auto *p = new QWidget(parent);
    form->addWidget(p);
    p->setObjectName(QStringLiteral("Panel"));
    auto *l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return p;
}

bool isBool(const TRTValueClass *c)
{
    // Classes derived from the boolean value count too, and a null class gives false; isEnum
    // follows the same rule.
    return c && c->InheritsFrom(TRTBoolVal::ClassType());
}

bool isEnum(const TRTValueClass *c)
{
    return c && c->InheritsFrom(TRTEnumVal::ClassType());
}

// A small picture of a level: a square with as many filled bars.
QPixmap levelPicture(int bars, const QColor &color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    p.drawRect(1, 1, 13, 13);
    // Bars stack upwards from y 11 in steps of 3, so four bars sit at y 11, 8, 5 and 2, just
    // filling the frame.
    for (int i = 0; i < bars; ++i)
        p.fillRect(3, 11 - i * 3, 10, 2, color);
    return pm;
}

} // namespace rtedit_cpp

// ------------------------------------------------------------------ TRTEdit

TRTEdit::TRTEdit(QWidget *parent) : TForm(parent) {}

// GetEditControl is virtual and may depend on the bound value, so it is asked before and after the
// change and a control that is no longer current is hidden.
void TRTEdit::SetValue(const IRTValuePtr &value)
{
    QWidget *before = GetEditControl();
    value_ = value;
    QWidget *after = GetEditControl();
    if (before && before != after)
        before->hide();
}

// The base class offers no menu, makes no value from one and does not cycle; nullptr and false say
// so.
QMenu *TRTEdit::GetValueMenu(const TRTValueClass *)
{
    return nullptr;
}

IRTValuePtr TRTEdit::MakeMenuValue(int)
{
    return nullptr;
}

bool TRTEdit::CycleValue(const IRTValuePtr &)
{
    return false;
}

QString TRTEdit::TextOf(const IRTValuePtr &value)
{
    QString text;
    ValueText(value, text);
    return text;
}

// Entries are keyed by class name, and a second registration under the same name raises an error
// instead of replacing the first.
void TRTEdit::RegisterEditor(const TRTValueClass *valueClass, const TRTEditClass *editorClass)
{
    auto &r = rtedit_cpp::registry();
    if (r.contains(valueClass->ClassName()))
        throw EStringListError(QStringLiteral("String list does not allow duplicates"));
    r.insert(valueClass->ClassName(), editorClass);
}

const TRTEditClass *TRTEdit::FindEditorClass(const TRTValueClass *valueClass)
{
    const auto &r = rtedit_cpp::registry();
    // The nearest registered ancestor wins: a kind derived from TRTEnumVal without an editor of
    // its own gets the one registered for TRTEnumVal. The walk ends once TRTValue itself has been
    // tried.
    for (const TRTValueClass *c = valueClass; c; c = c->ClassParent()) {
        if (const TRTEditClass *e = r.value(c->ClassName()))
            return e;
        if (c->ClassName() == QLatin1String("TRTValue"))
            break;
    }
    // A null class skips the loop and arrives here with an empty name. RaiseRightsError has to
    // throw, because the function has no value to return after it.
    RaiseRightsError(QStringLiteral("Value class \"%s\" has no registered edit"),
                     valueClass ? valueClass->ClassName() : QString());
}

TRTEdit *TRTEdit::CreateEditor(const TRTValueClass *valueClass, QWidget *owner)
{
    return FindEditorClass(valueClass)->Create(owner);
}

void TRTEdit::FinalizeEditors()
{
    // Drops only the pointers. Until editors are registered again, FindEditorClass raises an error
    // for every class.
    rtedit_cpp::registry().clear();
}

// ---------------------------------------------------------------- TEnumEdit

TEnumEdit::TEnumEdit(QWidget *parent) : TRTEdit(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("EnumEdit"));
    LC1->SetName(QStringLiteral("LC1"));
    // Constants 1 and 2 are the boolean texts and 3 to 7 the levels 0 to 4; ValueText computes
    // these numbers, so the order must stay.
    LC1->SetConsts(QStringList{QStringLiteral("1=Нет"), QStringLiteral("2=Да"), QStringLiteral("3=Нет доступа"),
                               QStringLiteral("4=Просмотр"), QStringLiteral("5=Изменение"),
                               QStringLiteral("6=Создание + изменение"),
                               QStringLiteral("7=Создание + изменение + удаление")});
    Panel = rtedit_cpp::panel(this);
    ComboBox = new QComboBox(Panel);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    ComboBox->setIconSize(QSize(16, 16));
    Panel->layout()->addWidget(ComboBox);
    Panel->setFixedHeight(qMax(18, ComboBox->sizeHint().height()));
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // The signal also fires while SetValue fills the list; only a change outside that filling is
    // written to the value.
    connect(ComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            ApplyEdit();
    });
}

// One scratch value is stepped through the class's range and its text taken from the virtual
// ValueText, so a derived editor supplies its own captions. The upper bound is included: a
// MaxValue of 4 gives five texts, whose positions equal the values. Other classes give an empty
// list.
QStringList TEnumEdit::ChoiceTexts(const TRTValueClass *valueClass)
{
    QStringList texts;
    if (rtedit_cpp::isBool(valueClass)) {
        IRTValuePtr v = TRTBoolVal::Create(valueClass, false);
        for (bool b : {false, true}) {
            v->SetAsBoolean(b);
            texts << TextOf(v);
        }
    } else if (rtedit_cpp::isEnum(valueClass)) {
        IRTValuePtr v = TRTEnumVal::Create(valueClass, 0);
        for (int i = 0; i <= valueClass->MaxValue(); ++i) {
            v->SetAsEnum(quint8(i));
            texts << TextOf(v);
        }
    }
    return texts;
}

void TEnumEdit::SetValue(const IRTValuePtr &value)
{
    filling_ = true;
    // The choices depend only on the value class, so they are rebuilt just when it changes or when
    // either value is missing. This compares with the old value_, so it must precede the base
    // SetValue below.
    if (!value_ || !value || value_->ValueClass() != value->ValueClass()) {
        ComboBox->clear();
        if (value) {
            const QStringList texts = ChoiceTexts(value->ValueClass());
            for (int i = 0; i < texts.size(); ++i) {
                IRTValuePtr v = rtedit_cpp::isBool(value->ValueClass())
                                    ? IRTValuePtr(TRTBoolVal::Create(value->ValueClass(), i != 0))
                                    : IRTValuePtr(TRTEnumVal::Create(value->ValueClass(), quint8(i)));
                QPixmap pm;
                if (GetImage(pm, GetValueImageIndex(v)))
                    ComboBox->addItem(QIcon(pm), texts[i]);
                else
                    ComboBox->addItem(texts[i]);
            }
        }
    }
    TRTEdit::SetValue(value);
    if (value)
        ComboBox->setCurrentIndex(rtedit_cpp::isBool(value->ValueClass()) ? int(value->AsBoolean())
                                                                          : int(value->AsEnum()));
    filling_ = false;
}

void TEnumEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    text.clear();
    if (!value)
        return;
    // The class is compared exactly here, so a derived kind gets an empty text unless its editor
    // overrides this method. Level 2 reads constant 2 + 3 = 5.
    if (value->ValueClass() == TRTBoolVal::ClassType())
        text = LC1->GetConst(int(value->AsBoolean()) + 1);
    else if (value->ValueClass() == TRTEnumVal::ClassType())
        text = LC1->GetConst(int(value->AsEnum()) + 3);
}

// Pictures share one numbering: booleans take 0 and 1, levels start at 2, so level 3 gives 5. A
// derived kind or no value gives -1, which GetImage refuses.
int TEnumEdit::GetValueImageIndex(const IRTValuePtr &value)
{
    if (!value)
        return -1;
    if (value->ValueClass() == TRTBoolVal::ClassType())
        return value->AsBoolean() ? 1 : 0;
    if (value->ValueClass() == TRTEnumVal::ClassType())
        return value->AsEnum() + 2;
    return -1;
}

bool TEnumEdit::GetImage(QPixmap &bitmap, int index)
{
    // 0 no, 1 yes, 2 to 6 the access levels 0 to 4.
    switch (index) {
    case 0:
        bitmap = rtedit_cpp::levelPicture(0, Qt::transparent);
        return true;
    case 1:
        bitmap = rtedit_cpp::levelPicture(4, QColor(40, 150, 60));
        return true;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // The index less 2 is the level and also the number of bars, from none at index 2 to four
        // at index 6.
        bitmap = rtedit_cpp::levelPicture(index - 2, index == 2 ? Qt::transparent : QColor(50, 100, 200));
        return true;
    default:
        return false;
    }
}

void TEnumEdit::ApplyEdit()
{
    // An index below 0 means that the list has no selection, so there is nothing to store.
    if (!value_ || ComboBox->currentIndex() < 0 || !GetEditControl()->isVisible())
        return;
    const int selected = ComboBox->currentIndex();
    if (rtedit_cpp::isBool(value_->ValueClass())) {
        if (value_->AsBoolean() != (selected > 0))
            value_->SetAsBoolean(selected > 0);
    } else if (rtedit_cpp::isEnum(value_->ValueClass())) {
        // The setter is called only on a real change; choosing the same entry again leaves the
        // value alone.
        if (value_->AsEnum() != selected)
            value_->SetAsEnum(quint8(selected));
    }
}

QMenu *TEnumEdit::GetValueMenu(const TRTValueClass *valueClass)
{
    PopupMenu->clear();
    const QStringList texts = ChoiceTexts(valueClass);
    for (int i = 0; i < texts.size(); ++i)
        PopupMenu->addAction(texts[i])->setData(i);
    // MakeMenuValue receives only an index, so the class the menu was built for is remembered
    // here. The menu must therefore be requested before a value is made from it.
    menuClass_ = valueClass;
    return PopupMenu;
}

IRTValuePtr TEnumEdit::MakeMenuValue(int index)
{
    if (rtedit_cpp::isBool(menuClass_))
        return TRTBoolVal::Create(menuClass_, index != 0);
    if (rtedit_cpp::isEnum(menuClass_))
        return TRTEnumVal::Create(menuClass_, quint8(index));
    return nullptr;
}

// Changes the given value itself, which need not be the bound one. Levels wrap around: with a
// MaxValue of 4, 2 goes to 3 and 4 back to 0.
bool TEnumEdit::CycleValue(const IRTValuePtr &value)
{
    if (!value)
        return false;
    if (rtedit_cpp::isBool(value->ValueClass())) {
        value->SetAsBoolean(!value->AsBoolean());
        return true;
    }
    if (rtedit_cpp::isEnum(value->ValueClass())) {
        const int next = value->AsEnum() >= value->ValueClass()->MaxValue() ? 0 : value->AsEnum() + 1;
        value->SetAsEnum(quint8(next));
        return true;
    }
    return false;
}

// -------------------------------------------------------------- TRTMaskEdit

TRTMaskEdit::TRTMaskEdit(QWidget *parent) : TRTEdit(parent)
{
    setObjectName(QStringLiteral("RTMaskEdit"));
    Panel = rtedit_cpp::panel(this);
    MaskEdit = new QLineEdit(Panel);
    MaskEdit->setObjectName(QStringLiteral("MaskEdit"));
    Panel->layout()->addWidget(MaskEdit);
}

void TRTMaskEdit::SetValue(const IRTValuePtr &value)
{
    TRTEdit::SetValue(value);
    // Any input mask is removed before the text is set, as a mask would reshape the number.
    MaskEdit->setInputMask(QString());
    MaskEdit->setText(value ? QString::number(value->AsInteger()) : QString());
}

void TRTMaskEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    text = value ? QString::number(value->AsInteger()) : QString();
}

void TRTMaskEdit::ApplyEdit()
{
    if (!value_ || !GetEditControl()->isVisible())
        return;
    const QString entered = MaskEdit->text();
    bool ok = false;
    const qint32 n = entered.trimmed().toInt(&ok);
    // Blank text, letters, a negative number or one beyond 2147483647 raises ERTError with the
    // text as typed, and the value keeps its old number. Surrounding spaces are accepted: " 12 "
    // gives 12.
    if (!ok || n < 0)
        throw ERTError(entered);
    value_->SetAsInteger(n);
}

// -------------------------------------------------------------- TRTDateEdit

TRTDateEdit::TRTDateEdit(QWidget *parent) : TRTEdit(parent)
{
    setObjectName(QStringLiteral("RTDateEdit"));
    Panel = rtedit_cpp::panel(this);
    CheckBox = new QCheckBox(Panel);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    DatePicker = new QDateEdit(Panel);
    DatePicker->setObjectName(QStringLiteral("DatePicker"));
    DatePicker->setCalendarPopup(true);
    DatePicker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    auto *row = static_cast<QHBoxLayout *>(Panel->layout());
    row->addWidget(CheckBox, 0);
    row->addWidget(DatePicker, 1);
    // Both controls share this handler: the box decides whether the date counts, so the picker is
    // enabled only while it is checked.
    auto changed = [this] {
        DatePicker->setEnabled(CheckBox->isChecked());
        if (!loading_)
            ApplyEdit();
    };
    connect(DatePicker, &QDateEdit::dateChanged, this, changed);
    connect(CheckBox, &QCheckBox::toggled, this, changed);
}

void TRTDateEdit::SetValue(const IRTValuePtr &value)
{
    loading_ = true;
    TRTEdit::SetValue(value);
    // Zero stands for no date. The picker cannot be empty, so it then shows today's date, disabled
    // and with the box unchecked.
    const TDateTime d = value ? value->AsDateTime() : 0;
    if (d != 0)
        DatePicker->setDate(DateTimeToQDateTime(d).date());
    else
        DatePicker->setDate(QDate::currentDate());
    CheckBox->setChecked(d != 0);
    // Set directly as well, because toggled stays silent when the box keeps its state.
    DatePicker->setEnabled(d != 0);
    loading_ = false;
}

void TRTDateEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    text.clear();
    if (value && value->AsDateTime() != 0)
        text = QLocale().toString(DateTimeToQDateTime(value->AsDateTime()).date(), QLocale::ShortFormat);
}

bool TRTDateEdit::GetImage(QPixmap &bitmap, int index)
{
    if (index != 0)
        return false;
    // A calendar leaf.
    bitmap = QPixmap(16, 16);
    bitmap.fill(Qt::transparent);
    QPainter p(&bitmap);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 50, 50));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.fillRect(3 + c * 4, 8 + r * 3, 2, 2, QColor(90, 90, 90));
    return true;
}

void TRTDateEdit::ApplyEdit()
{
    if (!value_ || !GetEditControl()->isVisible())
        return;
    // The floor leaves whole days without a time part, and an unchecked box stores 0. A value that
    // carries a time therefore differs from its own date and is rewritten without the time.
    const TDateTime d = CheckBox->isChecked() ? std::floor(QDateTimeToDateTime(DatePicker->date().startOfDay())) : 0;
    if (value_->AsDateTime() != d)
        value_->SetAsDateTime(d);
}

// ------------------------------------------------------------ TRTLookupEdit

void SetRTLookupFactory(TRTLookupFactory factory)
{
    // Only lookups created from now on use the new factory; those an editor already holds stay as
    // they are.
    rtedit_cpp::lookupFactory() = std::move(factory);
}

TRTLookupEdit::TRTLookupEdit(QWidget *parent) : TRTEdit(parent)
{
    setObjectName(QStringLiteral("RTLookupEdit"));
    Panel = rtedit_cpp::panel(this);
    Panel->installEventFilter(this);
}

TRTLookupEdit::~TRTLookupEdit()
{
    // The editor owns its lookups. They are deleted here while Panel, the parent passed to the
    // factory, still exists, since child widgets go only after this body.
    qDeleteAll(lookups_);
}

IRTLookupControl *TRTLookupEdit::LookupFor(const IRTValuePtr &value)
{
    const QString key = QString::number(value->Position());
    // One lookup is kept for each value position, so position 3 always returns to the control
    // named "l3". A known position returns here, before the checks for the factory and Access.
    if (IRTLookupControl *l = lookups_.value(key))
        return l;
    const TRTLookupFactory &factory = rtedit_cpp::lookupFactory();
    if (!factory)
        RaiseRightsError(QStringLiteral("No lookup control for class \"%s\""), value->ValueClass()->ClassName());
    if (!Access)
        RaiseRightsError(QStringLiteral("No database access for the lookup of class \"%s\""),
                         value->ValueClass()->ClassName());
    resize(Panel->size());
    IRTLookupControl *l = factory(Panel, QStringLiteral("l") + key, Access,
                                  GetLookupTable(value->ValueClass()));
    // The lookup reports the user's choice through this callback, and ApplyEdit stores its key in
    // the bound value.
    l->OnMasterSet = [this] { ApplyEdit(); };
    lookups_.insert(key, l);
    return l;
}

void TRTLookupEdit::synchronise(IRTLookupControl *lookup, const IRTValuePtr &value)
{
    const QVariant key = lookup->GetKeyValue();
    // The key is resolved only when the lookup has none or a different one, so repeated drawing of
    // the same value causes no further resolving.
    if (key.isNull() || key.toInt() != value->AsInteger())
        lookup->ResolveKey(value->AsInteger());
}

void TRTLookupEdit::SetValue(const IRTValuePtr &value)
{
    // The lookup is switched only for another position; a new value at the same position just
    // moves the key below.
    if (value && (!value_ || value_->Position() != value->Position())) {
        IRTLookupControl *l = nullptr;
        try {
            l = LookupFor(value);
        } catch (...) {
            // Without a lookup for the new value the editor must not stay bound to the old one, so
            // it is unbound before the error goes on to the caller.
            value_.reset();
            throw;
        }
        if (current_ && current_ != l) {
            // The previous control is only taken out of sight. It stays in lookups_ and is shown
            // again when its position returns.
            Panel->layout()->removeWidget(current_->Control());
            current_->Control()->hide();
        }
        current_ = l;
        Panel->layout()->addWidget(l->Control());
        l->Control()->show();
    }
    if (value && current_)
        synchronise(current_, value);
    // Comes last because the position test above needs the old value_.
    TRTEdit::SetValue(value);
}

void TRTLookupEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    try {
        IRTLookupControl *l = LookupFor(value);
        // While the user is choosing, the lookup is not pulled back to the stored key, so the text
        // follows the choice in progress. A standard exception from the lookup becomes an error
        // text, so it does not reach the code that asked for the text.
        if (!l->Choosing())
            synchronise(l, value);
        text = l->CodeText();
    } catch (const std::exception &) {
        text = QStringLiteral("Error. Value not found");
    }
}

void TRTLookupEdit::ApplyEdit()
{
    if (!value_ || !current_ || !Panel->isVisible())
        return;
    // A null key converts to 0, so an emptied lookup stores 0.
    value_->SetAsInteger(current_->GetKeyValue().toInt());
}

bool TRTLookupEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The fit waits until control returns to the event loop, and the flag merges a run of resize
    // events into one fit. With the editor as the timer's context, the call is dropped if the
    // editor is destroyed first.
    if (watched == Panel && event->type() == QEvent::Resize && !fitPending_) {
        fitPending_ = true;
        QTimer::singleShot(0, this, [this] { fitLookup(); });
    }
    return TRTEdit::eventFilter(watched, event);
}

void TRTLookupEdit::fitLookup()
{
    // Cleared before the width is set, so a resize caused by that can request another fit. The
    // current lookup is read only now, so one switched in meanwhile gets the width.
    fitPending_ = false;
    if (current_)
        current_->SetWidth(Panel->width());
}
