/*
 * Shows and edits a record reference through a code box, a search button and a label, around a
 * core object that holds the selected keys and turns codes into rows. Field changes arrive through
 * the data link in DataChanged and are resolved from keys to text. Typed text goes the other way:
 * CodeExit passes it to CommitCode, which resolves it and may open a chooser. RememberCommitted
 * records the state that later edits are compared with, and quietText_ keeps text set by the
 * program from counting as typing. The chooser procedures and the two colours are shared by the
 * whole process.
 */
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"

#include "orv_lib/common/core/singletons.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/codekeys.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/lookup/rtlookupctl.h"

#include <QtCore/QDataStream>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtGui/QDrag>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

const char *const LookupDragMimeType = "application/x-orv-lookup";

namespace dblookup_ui_cpp {

// The height is fixed: SetBounds ignores the height it is given, and a font change sets this one
// again.
constexpr int LookupHeight = 23;
constexpr int ButtonWidth = 23, ButtonHeight = 22, Gap = 2;

Q_LOGGING_CATEGORY(lookupLog, "orv.lookup")

struct TUnit {
    // Empty until a program assigns it through LookupTableChooser(); RunChooser tests for that and
    // then reports that nothing was chosen.
    TLookupTableChooserProc tableChooser;
    TLookupDocumentChooserProc documentChooser;
    QColor readOnly{227, 227, 227};
    QColor editable{255, 255, 255};
};

TUnit &unit()
{
    // Built on first use, so the accessors below also work while other units are still
    // initialising their statics.
    static TUnit u;
    return u;
}

QString lookupText(const QString &name)
{
    return GetOrvLocalData()->Lookup->GetConstByName(name);
}

// The search button's glyph (made once per process): a small triangle
// pointing down under a bar, in the button text colour.
const QPixmap &glyph()
{
    // A pixmap needs the application object, so it is painted at the first call and not at static
    // initialisation.
    static const QPixmap pm = [] {
        QPixmap p(11, 9);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing, false);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0, 0, 0));
        g.drawRect(0, 0, 11, 2);
        const QPoint tri[3] = {QPoint(1, 3), QPoint(10, 3), QPoint(5, 8)};
        g.drawPolygon(tri, 3);
        return p;
    }();
    return pm;
}

bool isEditState(TDataSet *ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// Without a selection selectionStart() gives -1, so the caret position stands in for it.
int selStart(const QLineEdit *Edit) { return Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition(); }

// A selection of Length characters from Start, the caret at its end.
void select(QLineEdit *Edit, int Start, int Length)
{
    // A Length of zero or less drops the selection and only places the caret.
    if (Length > 0)
        Edit->setSelection(Start, Length);
    else
        Edit->setCursorPosition(Start);
}

} // namespace dblookup_ui_cpp

// These four hand out references: a program assigns its procedure or colour through them. A new
// colour shows in a control at its next UpdateReadOnlyState.
TLookupTableChooserProc &LookupTableChooser() { return dblookup_ui_cpp::unit().tableChooser; }
TLookupDocumentChooserProc &LookupDocumentChooser() { return dblookup_ui_cpp::unit().documentChooser; }
QColor &LookupReadOnlyColor() { return dblookup_ui_cpp::unit().readOnly; }
QColor &LookupEditableColor() { return dblookup_ui_cpp::unit().editable; }

// ------------------------------------------------------------- drag data

QMimeData *LookupDragMimeData(const TLookupDrugObject &Drag)
{
    // Has no owner yet; StartLookupDrag hands it to the QDrag, which takes it over.
    auto *data = new QMimeData;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // ReadLookupDragMimeData reads the three values in this same order, so both must change
    // together.
    out << Drag.FormName << Drag.Text << Drag.Key;
    data->setData(QString::fromLatin1(LookupDragMimeType), bytes);
    // The plain text lets targets that do not know the private format take the shown text.
    data->setText(Drag.Text);
    return data;
}

// Gives false for null data, for another format and for data that ends early. In the last case
// Drag may already be partly overwritten, so use it only after true.
bool ReadLookupDragMimeData(const QMimeData *Data, TLookupDrugObject &Drag)
{
    if (!Data || !Data->hasFormat(QString::fromLatin1(LookupDragMimeType)))
        return false;
    QDataStream in(Data->data(QString::fromLatin1(LookupDragMimeType)));
    in >> Drag.FormName >> Drag.Text >> Drag.Key;
    return in.status() == QDataStream::Ok;
}

// -------------------------------------------------------------- code box

TLookupCodeBox::TLookupCodeBox(TDBLookup *Lookup) : QComboBox(Lookup), lookup_(Lookup)
{
    setObjectName(QStringLiteral("Code"));
    setEditable(true);
    // Without this, Enter would add the typed text as a new item, and the box's indexes would no
    // longer match the core's Items and ParamKeys.
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse and undo events go to the inner line edit and not to the combo box, hence the filter.
    if (lineEdit())
        lineEdit()->installEventFilter(this);
}

// Sets the text without the change handler marking the field as modified. A box that is not
// editable selects the item with this text, ignoring case; an unknown text selects nothing.
void TLookupCodeBox::SetTextQuietly(const QString &Text)
{
    // The old value is put back, not false, so a call inside a longer quiet stretch does not end
    // it.
    const bool old = lookup_->quietText_;
    lookup_->quietText_ = true;
    if (isEditable()) {
        setEditText(Text);
        // The start of a long text shows.
        if (!hasFocus())
            lineEdit()->setCursorPosition(0);
    }
    else
        setCurrentIndex(findText(Text, Qt::MatchFixedString));
    lookup_->quietText_ = old;
}

void TLookupCodeBox::showPopup()
{
    // The list is filled before the base class opens it, so the popup shows the current items.
    if (lookup_)
        lookup_->CodeDropDown();
    QComboBox::showPopup();
}

void TLookupCodeBox::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    // The box may outlive its control for a moment (see the destructor); keys then get plain combo
    // box handling.
    if (!lookup_) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // True means the key is used up. The handler may also change key through the reference, which
    // is checked further down.
    if (lookup_->CodeKeyDown(key, event->modifiers()))
        return;
    QString text = event->text();
    // Backspace, Enter and similar keys have no printable text, so they pass CodeKeyDown but skip
    // CodeKeyPress.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        QChar c = text.at(0);
        if (lookup_->CodeKeyPress(c))
            return;
        // If a handler turns "a" into "A", text becomes "A" and the event sent on carries it in
        // place of the original.
        if (c != text.at(0))
            text = QString(c);
    }
    // A key or character changed by the handlers goes on in their place.
    if (key != event->key() || text != event->text()) {
        QKeyEvent changed(event->type(), key, event->modifiers(), text, event->isAutoRepeat(), event->count());
        QComboBox::keyPressEvent(&changed);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TLookupCodeBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // Coming back from the drop-down list or another window is no entry.
    if (lookup_ && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        lookup_->CodeEnter();
}

void TLookupCodeBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // The drop-down list of a parameter list takes the focus for a moment,
    // and another window (a chooser, another program) leaves it where it is.
    if (!lookup_ || event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // CommitCode throws when a code is not found. The exception has to end here, since it must not
    // travel through Qt's event dispatch.
    try {
        lookup_->CodeExit();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

bool TLookupCodeBox::eventFilter(QObject *watched, QEvent *event)
{
    // The edit part: drag of the code text, undo.
    if (lookup_ && watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            // The point (-1, -1) means that no drag can start from this press.
            pressPos_ = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint(-1, -1);
            break;
        }
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            // Only read-only text can be dragged; in an editable box the same movement selects
            // text.
            if ((m->buttons() & Qt::LeftButton) && pressPos_ != QPoint(-1, -1) && lineEdit()->isReadOnly() &&
                (m->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                // Reset before the drag, because the drag runs its own event loop and further
                // moves must not start a second one.
                pressPos_ = QPoint(-1, -1);
                lookup_->StartLookupDrag();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(event);
            // OnUndo takes the place of the line edit's own undo only when it gives true;
            // otherwise the key goes on as usual.
            if (k->matches(QKeySequence::Undo) && lookup_->OnUndo && lookup_->OnUndo(lookup_))
                return true;
            break;
        }
        default: break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// ----------------------------------------------------------------- label

TLookupLabel::TLookupLabel(TDBLookup *Lookup) : QWidget(Lookup), lookup_(Lookup)
{
    setObjectName(QStringLiteral("pLabel"));
    // paintEvent draws just the text, so the grey background depends on this automatic fill.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(p);
}

void TLookupLabel::SetText(const QString &Text)
{
    if (text_ == Text)
        return;
    text_ = Text;
    update();
}

void TLookupLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

void TLookupLabel::mousePressEvent(QMouseEvent *event)
{
    // A press only arms the drag; mouseMoveEvent starts it once the pointer has gone far enough.
    pressed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void TLookupLabel::mouseMoveEvent(QMouseEvent *event)
{
    // A drag begins after 10 pixels of movement.
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= 10) {
        // Disarmed first, so one press starts at most one drag.
        pressed_ = false;
        if (lookup_)
            lookup_->StartLookupDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TLookupLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // How much of the text fits depends on the width, so the shortened text is worked out again.
    if (lookup_)
        lookup_->UpdateLabelText();
}

// --------------------------------------------------------------- control

TDBLookup::TDBLookup(QWidget *parent)
    : TOrvFrame(parent), core_(new TDBLookupCore(this)), dataLink_(new TFieldDataLink)
{
    SetBevelOuter(bvNone);
    setFrameShape(QFrame::NoFrame);
    Code = new TLookupCodeBox(this);
    bRun = new QToolButton(this);
    bRun->setObjectName(QStringLiteral("bRun"));
    bRun->setAutoRaise(true);
    bRun->setIcon(QIcon(dblookup_ui_cpp::glyph()));
    // A click on the button leaves the focus in the code box, so CodeExit does not commit the text
    // before bRunClick runs.
    bRun->setFocusPolicy(Qt::NoFocus);
    bRun->setToolTip(LCText(QStringLiteral("btn_cap"), 4));
    pLabel = new TLookupLabel(this);
    pmButton = new QMenu(this);
    pmButton->setObjectName(QStringLiteral("pmButton"));
    miChangeDocName = pmButton->addAction(QStringLiteral("Изменить стат.запрос"));
    miChangeDocName->setObjectName(QStringLiteral("miChangeDocName"));
    miDeleteDocName = pmButton->addAction(QStringLiteral("Удалить стат.запрос"));
    miDeleteDocName->setObjectName(QStringLiteral("miDeleteDocName"));
    miMasterFilter = pmButton->addAction(QStringLiteral("Использовать связанные условия фильтра"));
    miMasterFilter->setObjectName(QStringLiteral("miMasterFilter"));
    miMasterFilter->setCheckable(true);
    connect(miChangeDocName, &QAction::triggered, this, [this] { miChangeDocNameClick(); });
    connect(miDeleteDocName, &QAction::triggered, this, [this] { miDeleteDocNameClick(); });
    connect(miMasterFilter, &QAction::triggered, this, [this] { miMasterFilterClick(); });

    // Must follow the creation of the box, the button and the label: it updates the read-only
    // state and the layout, which touch all three.
    SetStyle(lsSingleSelect);
    setFixedHeight(dblookup_ui_cpp::LookupHeight);
    setAutoFillBackground(false);
    SetTabStop(false);
    // Focus given to the control as a whole goes to the code box.
    setFocusProxy(Code);
    connect(bRun, &QToolButton::clicked, this, [this] {
        try {
            bRunClick();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    // Qt sends this signal only under the custom menu policy, which UpdateButtonMenu sets together
    // with the property tested here.
    connect(bRun, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (bRun->property("orvHasMenu").toBool())
            pmButton->popup(bRun->mapToGlobal(at));
    });
    connect(Code, &QComboBox::editTextChanged, this, [this](const QString &) {
        // The signal also comes when the program sets the text; only the user's typing may mark
        // the field as modified. The code itself is resolved later, in CommitCode or UpdateData.
        if (quietText_)
            return;
        dataLink_->SetModified();
        if (OnChange)
            OnChange(Code);
    });
    connect(Code, qOverload<int>(&QComboBox::activated), this, [this](int index) { CodeClick(index, true); });
    // core_ is the context object, so a rename after the core is gone calls nothing.
    connect(this, &QObject::objectNameChanged, core_, [this](const QString &name) {
        core_->SetName(name);
        if (docMenuEnabled_ && LookupNameAssigned())
            LookupNameAssigned()(this);
    });
    bRun->installEventFilter(this);

    dataLink_->OnDataChange = [this](TObject *) { DataChanged(); };
    dataLink_->OnEditingChange = [this](TObject *) { EditingChanged(); };
    dataLink_->OnUpdateData = [this](TObject *) { UpdateData(); };
    // Opening or closing the data set changes both the value and whether it can be edited, so it
    // takes the same path as a data change.
    dataLink_->OnActiveChange = [this](TObject *) { DataChanged(); };

    core_->OnDisplayChanged = [this](TDBLookupCore *) { DisplayChanged(); };
    // The core's events are passed on with this control as the sender. Each handler is tested at
    // the time of the call, so an owner can set it at any later moment.
    core_->OnSetMaster = [this](TDataSet *ds) {
        if (OnSetMaster)
            OnSetMaster(ds);
    };
    core_->OnSetRecord = [this](TDBLookupCore *, TDataSet *ds) {
        if (OnSetRecord)
            OnSetRecord(this, ds);
    };
    core_->OnDataChange = [this](TObject *, TField *f) {
        if (OnDataChange)
            OnDataChange(this, f);
    };
    core_->OnGetFilter = [this](TDBLookupCore *, QString &filter) {
        if (OnGetFilter)
            OnGetFilter(this, filter);
    };
    // A lookup's core has the control as its parent, so the cast finds the child control; it gives
    // null for a core with another kind of parent.
    core_->OnValidateChildLookupFilter = [this](TDBLookupCore *, TDBLookupCore *child, bool &allow) {
        if (OnValidateChildLookupFilter)
            OnValidateChildLookupFilter(this, qobject_cast<TDBLookup *>(child->parent()), allow);
    };
    // The window can change when the control gets a new parent, so this is set again on
    // ParentChange and before lookups run.
    core_->LookupOwner = window();

    QFont f = font();
    Q_UNUSED(GetCurrentCharset()); // fonts here carry no character set
    Code->setFont(f);
    pLabel->setFont(f);
    // Leaves 80 pixels for the label: the code width, then 2 + 23 + 2 pixels for the button and
    // its gaps.
    resize(codeWidth_ + dblookup_ui_cpp::Gap + dblookup_ui_cpp::ButtonWidth + dblookup_ui_cpp::Gap + 80,
           dblookup_ui_cpp::LookupHeight);
    UpdateReadOnlyState(false);
    LayoutParts();
}

TDBLookup::~TDBLookup()
{
    // Set before the link is detached, so that DataSource() already gives null to a hook which the
    // detaching sets off.
    destroying_ = true;
    dataLink_->SetDataSource(nullptr);
    delete dataLink_;
    // The parts outlive this object by a moment (they go with the widget
    // base): a focus change then must not reach it.
    if (Code)
        Code->Detach();
    if (pLabel)
        pLabel->Detach();
}

// ------------------------------------------------------------- properties

TField *TDBLookup::Field() const { return dataLink_->Field(); }

TDataSource *TDBLookup::DataSource() const
{
    // Late data events while the lookup goes are ignored.
    if (destroying_ || QCoreApplication::closingDown())
        return nullptr;
    return core_->DataSource();
}

void TDBLookup::SetDataSource(TDataSource *Value)
{
    // The core and the link hold the source separately and must be given the same one.
    core_->SetDataSource(Value);
    dataLink_->SetDataSource(Value);
    // Otherwise the end of the previous source would unbind the core from the new one.
    disconnect(sourceGone_);
    if (Value)
        sourceGone_ = connect(Value, &QObject::destroyed, this, [this] { core_->SetDataSource(nullptr); });
    // DataChanged may be put off while the control is hidden, so a source without a field makes it
    // read-only at once.
    if (Value && DataField().isEmpty())
        UpdateReadOnlyState(true);
    DataChanged();
}

void TDBLookup::SetDataField(const QString &Value)
{
    core_->DataField = Value;
    dataLink_->SetFieldName(Value);
    DataChanged();
}

void TDBLookup::SetSearchTable(const QString &Value)
{
    // Setting the same table again keeps the filled list and does not load the configuration a
    // second time.
    if (core_->SearchTable() == Value)
        return;
    core_->SetSearchTable(Value);
    // The items belong to the old table; the next key press in a parameter list fills them again.
    paramListFilled_ = false;
    ApplyDropDownSetting();
    // Outside the lookups' program environment (no lookups folder) the
    // configuration is read when the owner asks for it.
    if (!Value.isEmpty() && !LookupsFolder().isEmpty())
        LoadLookupConfig();
}

void TDBLookup::SetSearchCodes(const QString &Value)
{
    core_->SearchCodes = Value;
    // The number of search fields decides about typing: a comma in SearchCodes turns it off, see
    // UpdateReadOnlyState.
    UpdateReadOnlyState(readOnly_);
}

void TDBLookup::SetLabelFields(const QString &Value) { core_->LabelFields = Value; }

void TDBLookup::SetHintFields(const QString &Value)
{
    core_->HintFields = Value;
    // Ends in UpdateLabelText, which decides from HintFields whether the code box shows a hint.
    LayoutParts();
}

void TDBLookup::SetStyle(TLookupStyle Value)
{
    core_->Style = Value;
    const bool list = Value == lsParamList;
    // True only when the box does not fit the style: still editable for a parameter list, or not
    // editable for another style.
    if (Code->isEditable() == list) {
        Code->setEditable(!list);
        // setEditable(true) makes a new line edit, which does not have the event filter yet.
        if (Code->lineEdit())
            Code->lineEdit()->installEventFilter(Code);
    }
    // Removes the style sheet that UpdateReadOnlyState sets for the other styles, as it hides the
    // drop-down arrow.
    if (list)
        Code->setStyleSheet(QString());
    bRun->setVisible(!list);
    UpdateReadOnlyState(readOnly_);
    LayoutParts();
}

void TDBLookup::SetAccess(TDBAccess *Value)
{
    core_->SetAccess(Value);
    // As with the data source, the old access object's end must not clear the new one.
    disconnect(accessGone_);
    if (Value)
        accessGone_ = connect(Value, &QObject::destroyed, this, [this] { core_->SetAccess(nullptr); });
    ApplyDropDownSetting();
    UpdateButtonMenu();
}

// Called from both SetSearchTable and SetAccess, because either may come first and both are
// needed. It only ever switches to the parameter list; a table without that setting leaves the
// style as it is.
void TDBLookup::ApplyDropDownSetting()
{
    TDBAccess *access = core_->Access();
    if (!access || SearchTable().isEmpty())
        return;
    if (TTableProps *t = access->FindTableProps(SearchTable()))
        if (t->UseDropDownLookup())
            SetStyle(lsParamList);
}

void TDBLookup::UpdateButtonMenu()
{
    TDBAccess *access = core_->Access();
    // The control needs a name as well as an administrator. The result is kept as a property,
    // which HasButtonMenu and the menu handler read.
    const bool admin = docMenuEnabled_ && !objectName().isEmpty() && access &&
                       access->IsAdministrator();
    // The menu opens with the right mouse button.
    bRun->setContextMenuPolicy(admin ? Qt::CustomContextMenu : Qt::NoContextMenu);
    bRun->setProperty("orvHasMenu", admin);
    miMasterFilter->setChecked(core_->HasOption(loMasterFilter));
}

void TDBLookup::SetDocMenuEnabled(bool Value)
{
    docMenuEnabled_ = Value;
    UpdateButtonMenu();
}

void TDBLookup::SetLabelVisible(bool Value)
{
    labelVisible_ = Value;
    LayoutParts();
}

void TDBLookup::SetLocked(bool Value)
{
    locked_ = Value;
    // Unlocking alone does not open the control for editing; CanEdit still has its say.
    UpdateReadOnlyState(Value || !CanEdit());
}

int TDBLookup::CodeWidth() const { return codeWidth_; }

bool TDBLookup::HasButtonMenu() const { return bRun->property("orvHasMenu").toBool(); }

void TDBLookup::SetCodeWidth(int Value)
{
    codeWidth_ = qMax(0, Value);
    LayoutParts();
}

bool TDBLookup::GetTabStop() const { return Code->focusPolicy() & Qt::TabFocus; }

void TDBLookup::SetTabStop(bool Value)
{
    // Switched off, the box can still be entered with the mouse, just not with Tab.
    if (Code)
        Code->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

// --------------------------------------------------------------- layout

void TDBLookup::LayoutParts()
{
    // With a code width of 100 and a total width of 300 the box takes 0 to 100, the button starts
    // at 102 and the label at 127 with 173 pixels left. In a parameter list without a button the
    // label starts at 102.
    const int h = dblookup_ui_cpp::LookupHeight;
    const int w = width();
    // A control narrower than the code width cuts the box to its own width, and the label's width
    // becomes 0.
    int x = qMin(codeWidth_, w);
    Code->setGeometry(0, 0, x, h);
    if (bRun->isVisibleTo(this) || core_->Style != lsParamList) {
        bRun->setGeometry(x + dblookup_ui_cpp::Gap, 0, dblookup_ui_cpp::ButtonWidth, dblookup_ui_cpp::ButtonHeight);
        x += dblookup_ui_cpp::Gap + dblookup_ui_cpp::ButtonWidth;
    }
    x += dblookup_ui_cpp::Gap;
    const int labelWidth = labelVisible_ ? qMax(0, w - x) : 0;
    pLabel->setGeometry(x, 0, labelWidth, h);
    pLabel->setVisible(labelVisible_);
    core_->HintFromLabel = pLabel->width() < 31;
    UpdateLabelText();
}

void TDBLookup::SetBounds(int Left, int Top, int Width, int Height)
{
    Q_UNUSED(Height);
    // Read before setGeometry, because the rules below compare the new bounds with the old ones.
    const QRect old = geometry();
    if (Width != old.width()) {
        if (Left == old.left()) {
            // With no label text the box takes the change: from 200 to 250 pixels wide, a code
            // width of 100 becomes 150. With a text the label takes it and the box keeps its
            // width.
            if (core_->LabelText.isEmpty())
                codeWidth_ = qMax(0, codeWidth_ + Width - old.width());
        } else if (labelVisible_ && Left + Width == old.left() + old.width()) {
            // The left edge moves, the right one stays: the code box follows.
            codeWidth_ = qMax(0, codeWidth_ + old.left() - Left);
        }
    }
    setGeometry(Left, Top, Width, dblookup_ui_cpp::LookupHeight);
    // Called directly too, since a plain move brings no resize event and a hidden widget gets its
    // own only when shown.
    LayoutParts();
}

void TDBLookup::resizeEvent(QResizeEvent *event)
{
    TOrvFrame::resizeEvent(event);
    LayoutParts();
}

void TDBLookup::changeEvent(QEvent *event)
{
    TOrvFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The font goes to the code box and the label; the height stays.
        Code->setFont(font());
        pLabel->setFont(font());
        QPalette p = pLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        pLabel->setPalette(p);
        setFixedHeight(dblookup_ui_cpp::LookupHeight);
        LayoutParts();
    }
}

// -------------------------------------------------------------- display

void TDBLookup::DisplayChanged()
{
    // This text comes from the core, so it must not count as the user's typing.
    Code->SetTextQuietly(core_->CodeText);
    UpdateLabelText();
    if (OnSetLabel)
        OnSetLabel(pLabel);
}

void TDBLookup::UpdateLabelText()
{
    // The label shows what fits: characters go from the end until the text
    // and "..." fit in the label less 10 pixels; the full text is the hint.
    const QString full = core_->LabelText;
    fullLabel_ = full;
    const QFontMetrics fm(pLabel->font());
    // Can fall below zero: a label 8 pixels wide gives -2, the loop then removes every character
    // and only "..." is left.
    const int room = pLabel->width() - 10;
    QString shown = full;
    bool elided = false;
    if (!full.isEmpty() && fm.horizontalAdvance(full) > room) {
        QString t = full;
        while (!t.isEmpty() && fm.horizontalAdvance(t + QStringLiteral("...")) > room)
            t.chop(1);
        shown = t + QStringLiteral("...");
        elided = true;
    }
    pLabel->SetText(shown);
    // A text that fits in full needs no hint. For a shortened one the core's hint comes before the
    // full text.
    pLabel->setToolTip(elided ? (core_->CodeHint.isEmpty() ? full : core_->CodeHint) : QString());
    // When the label is too narrow to read, the code box shows the hint in its place.
    const bool codeHints = pLabel->width() < 30 || !core_->HintFields.isEmpty();
    Code->setToolTip(codeHints ? core_->CodeHint : QString());
}

// Takes the present state as the baseline. CommitCode compares the text with it, CodeClick the
// text and the index, and a cancelled chooser goes back to its keys. Code that changes the
// selection must end here, or the next exit from the box would resolve it again.
void TDBLookup::RememberCommitted()
{
    core_->CodeText = Code->currentText();
    core_->CommittedText = core_->CodeText;
    core_->CommittedKeys = core_->SelectedKeys;
    committedIndex_ = Code->currentIndex();
}

// -------------------------------------------------------- read-only state

bool TDBLookup::BoundEditing() const
{
    TDataSource *src = DataSource();
    // With AutoEdit the record need not be in edit yet, so the control is open for typing before
    // the edit begins.
    return dataLink_->Editing() || (src && src->AutoEdit) || core_->HasOption(loAlwaysEnabled);
}

bool TDBLookup::CanEdit() const
{
    TDataSource *src = DataSource();
    // Without a source the control stands alone and can be edited. With a source it needs a field
    // name and an open data set too.
    if (!src)
        return true;
    if (DataField().isEmpty())
        return false;
    TDataSet *ds = src->DataSet();
    return ds && ds->Active() && BoundEditing();
}

// There are two degrees: a read-only control has its button disabled as well, while one that
// merely refuses typing keeps the button, so a record can still be chosen.
void TDBLookup::UpdateReadOnlyState(bool ReadOnly)
{
    readOnly_ = ReadOnly;
    bRun->setEnabled(!ReadOnly);
    bRun->setToolTip(ReadOnly ? QString() : LCText(QStringLiteral("btn_cap"), 4));
    bool typing = false;
    // Text typed for several search fields, such as "A,B", could not be matched to one of them, so
    // a comma rules typing out.
    if (!ReadOnly)
        typing = core_->Style == lsParamList ||
                 (!core_->SearchCodes.contains(QLatin1Char(',')) && !CodeTypingDisabled);
    QPalette p = Code->palette();
    p.setColor(QPalette::Base, typing ? LookupEditableColor() : LookupReadOnlyColor());
    Code->setPalette(p);
    // The simple box has no drop-down button; its colour says whether it
    // takes typing.
    if (core_->Style != lsParamList)
        Code->setStyleSheet(
            QStringLiteral("QComboBox { border: 1px solid palette(mid); padding: 0px 1px; background: %1; } "
                           "QComboBox::drop-down { width: 0px; border: none; } "
                           "QComboBox::down-arrow { image: none; width: 0px; }")
                .arg(p.color(QPalette::Base).name()));
    if (Code->lineEdit()) {
        Code->lineEdit()->setPalette(p);
        Code->lineEdit()->setReadOnly(!typing);
    }
    // A combo box without an edit line has no read-only state and is disabled instead. The other
    // styles stay enabled, so that their text can take the focus and be dragged.
    if (core_->Style == lsParamList)
        Code->setEnabled(typing);
    else
        Code->setEnabled(true);
}

// ----------------------------------------------------------------- binding

bool TDBLookup::ShouldDefer() const
{
    // Puts off refreshes of hidden controls on a form, so that pages not shown cost no lookups. A
    // record in edit or insert is refreshed at once, and a control outside such a form never
    // waits.
    TorvCustomForm *form = ParentCustomForm(const_cast<TDBLookup *>(this));
    if (!form)
        return false;
    TDataSet *ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (dblookup_ui_cpp::isEditState(ds))
        return false;
    return !isVisible();
}

void TDBLookup::DataChanged()
{
    TDataSource *src = DataSource();
    TDataSet *ds = src ? src->DataSet() : nullptr;
    // The core's own updates and lookups can come back here as data events, and handling them
    // would start the work again. Nothing is shown either while the data set has its controls
    // disabled.
    if (core_->InUpdate() || core_->Resolving() || (ds && ds->ControlsDisabled()))
        return;
    if (ShouldDefer()) {
        // showEvent picks this up later; until then GetKeyValue reads the field itself, as the
        // selected keys are out of date.
        refreshPending_ = true;
        return;
    }
    refreshPending_ = false;
    core_->LookupOwner = window();
    UpdateReadOnlyState(locked_ || !CanEdit());
    TField *field = Field();
    // Without a bound field there is nothing to show, so any earlier selection is dropped along
    // with the committed index.
    if (!field) {
        core_->Clear(false);
        core_->ItemIndex = -1;
        Code->SetTextQuietly(QString());
        committedIndex_ = -1;
        return;
    }
    const QString text = field->AsString();
    // Keys are compared in joined form, so a field holding "5,7" matches the keys 5 and 7 and
    // nothing is looked up again.
    if (text != core_->SelectedKeys.join(QLatin1Char(','))) {
        core_->Clear(false);
        // split() on an empty text would give one empty key, hence the separate case.
        core_->SelectedKeys = text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
        if (core_->Style == lsParamList) {
            if (!core_->SelectedKeys.isEmpty())
                SelectKeyItem(core_->SelectedKeys.first());
        } else if (!core_->SelectedKeys.isEmpty()) {
            // Showing the field's keys reads the rows only: the record is
            // not put into edit (the core is let go of the field meanwhile).
            core_->SetDataSource(nullptr);
            // The guard gives the source back to the core on every way out, also when the lookup
            // throws.
            const auto rebind = OnScopeExit([this, src] { core_->SetDataSource(src); });
            try {
                // An error is only logged, because this runs on data events and not on a user's
                // entry.
                core_->ResolveCode(false, true);
            } catch (const Exception &e) {
                qCWarning(dblookup_ui_cpp::lookupLog) << e.Message();
            }
        }
        RememberCommitted();
    }
    // A record being changed whose key has become empty gets a null record applied, as Delete does
    // in a parameter list.
    if (ds && ds->Modified() && dblookup_ui_cpp::isEditState(ds) && core_->SelectedKeys.isEmpty())
        core_->ApplyRecord(nullptr);
}

void TDBLookup::EditingChanged() { UpdateReadOnlyState(locked_ || !CanEdit()); }

void TDBLookup::UpdateData()
{
    // Resolves what stands in the box now, without waiting for CodeExit, so a code typed but not
    // yet left goes along with the record.
    core_->CodeText = Code->currentText();
    core_->ResolveCode(true, false);
}

void TDBLookup::showEvent(QShowEvent *event)
{
    TOrvFrame::showEvent(event);
    // Posted and not called, so the refresh runs from the event loop after the control has been
    // shown.
    if (refreshPending_)
        PostOrvMessage(this, orvmsg::LookupDeferredRefresh);
}

bool TDBLookup::event(QEvent *event)
{
    if (event->type() == OrvMessageEventType(orvmsg::LookupDeferredRefresh)) {
        // Tested again, because a data event may have done the refresh before the message came.
        if (refreshPending_)
            DataChanged();
        return true;
    }
    if (event->type() == QEvent::ParentChange)
        core_->LookupOwner = window();
    return TOrvFrame::event(event);
}

void TDBLookup::focusInEvent(QFocusEvent *event)
{
    TOrvFrame::focusInEvent(event);
    SetFocusSafe(Code);
}

// -------------------------------------------------------------- key value

qint64 TDBLookup::GetKeyValue() const
{
    // Gives one key or 0: both an empty selection and several keys count as no single value. With
    // a refresh pending the value comes from the field.
    TDataSource *src = DataSource();
    if (refreshPending_ && src && src->DataSet() && src->DataSet()->Active())
        return LookupKeyValue(src, DataField(), {});
    if (core_->SelectedKeys.size() == 1)
        return LookupKeyValue(nullptr, QString(), core_->SelectedKeys);
    return 0;
}

void TDBLookup::SetKeyValue(qint64 Value)
{
    const QString key = QString::number(Value);
    // A key already selected changes nothing, so nothing is resolved again.
    if (core_->SelectedKeys.contains(key))
        return;
    // A single selection is replaced. The multiple style keeps its keys and gets this one added.
    if (core_->Style == lsSingleSelect)
        core_->SelectedKeys.clear();
    if (Value == 0 && core_->Style == lsSingleSelect) {
        Clear(false);
        return;
    }
    if (core_->Style == lsParamList) {
        SelectKeyItem(key);
        return;
    }
    core_->SelectedKeys << key;
    // With the text emptied and false passed, the lookup goes from the key to the text; RunChooser
    // and F2 do the same.
    core_->CodeText.clear();
    core_->ResolveCode(false, false);
    RememberCommitted();
}

void TDBLookup::Clear(bool WithField)
{
    core_->Clear(WithField);
    Code->SetTextQuietly(QString());
    Code->setToolTip(QString());
    UpdateLabelText();
}

// Collects the distinct keys that are not null, in row order: rows 5, null, 7, 5 give 5 and 7. It
// only fills SelectedKeys and neither resolves nor shows them, so that is left to the caller.
void TDBLookup::SelectKeysFromDataSet(TDataSet *DataSet, const QString &FieldName, bool Replace)
{
    if (!DataSet)
        return;
    if (Replace)
        core_->SelectedKeys.clear();
    DataSet->DisableControls();
    // The bookmark is taken here, before the loop moves. The guard restores the position and the
    // controls even when FieldByName throws.
    const auto restore = OnScopeExit([DataSet, mark = DataSet->GetBookmark()] {
        if (DataSet->BookmarkValid(mark))
            DataSet->GotoBookmark(mark);
        DataSet->EnableControls();
    });
    TField *f = DataSet->FieldByName(FieldName);
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
        if (!f->IsNull() && !core_->SelectedKeys.contains(f->AsString()))
            core_->SelectedKeys << f->AsString();
}

// ------------------------------------------------------------- parameter list

void TDBLookup::FillItems()
{
    if (!itemsFromConfig_)
        core_->FillDropDown();
    // clear() loses the text, so it is kept and looked up among the new items; if it is gone, no
    // item is selected.
    const QString text = Code->currentText();
    quietText_ = true;
    Code->clear();
    Code->addItems(core_->Items);
    Code->setCurrentIndex(Code->findText(text, Qt::MatchFixedString));
    quietText_ = false;
    paramListFilled_ = true;
}

void TDBLookup::SelectKeyItem(const QString &Key)
{
    if (core_->Items.isEmpty() || Code->count() == 0)
        FillItems();
    // ParamKeys, Items and the box's items run in parallel, so one index serves all three: with
    // keys 1, 2, 3 the key " 2 " gives 1. An unknown key gives -1, which empties the text but
    // leaves SelectedKeys as they were.
    const int i = int(core_->ParamKeys.indexOf(Key.trimmed()));
    // Set only after FillItems, which leaves the flag false.
    quietText_ = true;
    Code->setCurrentIndex(i);
    quietText_ = false;
    core_->ItemIndex = i;
    core_->CodeText = i >= 0 ? core_->Items.value(i) : QString();
    if (i >= 0)
        core_->SelectedKeys = QStringList{Key.trimmed()};
    RememberCommitted();
}

// ---------------------------------------------------------------- code box

void TDBLookup::CodeEnter()
{
    if (OnEnterHook)
        OnEnterHook(this);
    if (!KeyboardLanguage.isEmpty())
        qCInfo(dblookup_ui_cpp::lookupLog) << "keyboard layout" << KeyboardLanguage << "left to the desktop";
    // The baseline is taken on entry, so leaving the box without a change starts no search.
    RememberCommitted();
    try {
        // A failure here must not keep the user from entering the box.
        core_->PrepareSearchSource(false);
    } catch (const Exception &) {
    }
}

void TDBLookup::CodeExit()
{
    // Runs before the commit, so the hook can still change the text that will be resolved.
    if (OnExitHook)
        OnExitHook(this);
    CommitCode(RaiseOnUnknownCode);
}

// Counts the rows whose first search field equals the code, ignoring case, and returns to the row
// it started from. Gives 0 when the source is closed or lacks that field.
int TDBLookup::CountCodeRows(const QString &Code)
{
    TDBCache *source = core_->SearchSource();
    const QString field = CommaTextToList(core_->SearchCodes).value(0).trimmed();
    if (!source || !source->Active() || field.isEmpty() || !source->FindField(field))
        return 0;
    const TBookmark mark = source->GetBookmark();
    int n = 0;
    source->DisableControls();
    for (source->First(); !source->Eof(); source->Next())
        if (source->FieldByName(field)->AsString().compare(Code.trimmed(), Qt::CaseInsensitive) == 0)
            ++n;
    if (source->BookmarkValid(mark))
        source->GotoBookmark(mark);
    source->EnableControls();
    return n;
}

void TDBLookup::CommitCode(bool Raise)
{
    // In a parameter list CodeClick and SelectKeyItem have already set the text.
    if (core_->Style != lsParamList)
        core_->CodeText = Code->currentText();
    if (core_->CodeText == core_->CommittedText)
        return;
    // Text that differs in a read-only box was not typed by the user, so the committed one is put
    // back.
    if (readOnly_ || (Code->lineEdit() && Code->lineEdit()->isReadOnly())) {
        Code->SetTextQuietly(core_->CommittedText);
        core_->CodeText = core_->CommittedText;
        return;
    }
    // Kept because resolving may rewrite CodeText, while the message and the chooser need what was
    // typed.
    const QString typed = core_->CodeText;
    const QStringList previousKeys = core_->CommittedKeys;
    core_->LookupOwner = window();
    const bool found = core_->ResolveCode(true, false);
    Code->SetTextQuietly(core_->CodeText);
    // While a button click is being handled, neither the error nor a second chooser may come up.
    if (!buttonClickRunning_ && core_->Style != lsParamList && !typed.trimmed().isEmpty()) {
        if (!found && Raise) {
            // The focus returns before the exception leaves. The new state is not recorded, so the
            // last committed values stay the baseline for the next attempt.
            SetFocusSafe(Code);
            throw EDBKernelUserAbort(Format(dblookup_ui_cpp::lookupText(QStringLiteral("CodeNotFound")), typed));
        }
        TDBCache *source = core_->SearchSource();
        // RecordCount() is asked first, as it spares the walk over all rows when there is only
        // one. If two rows carry the code "12", the chooser opens filtered by "12".
        if (found && core_->Style == lsSingleSelect && source && source->Active() && source->RecordCount() > 1 &&
            CountCodeRows(typed) > 1) {
            // Several rows carry the code: the user chooses one.
            ChooserPreFilter = typed;
            // When nothing is chosen the selection from before the typing comes back: its keys are
            // resolved again, or everything is cleared if there were none.
            if (!RunChooser(typed)) {
                core_->CommittedKeys.clear();
                core_->CommittedText.clear();
                if (previousKeys.isEmpty()) {
                    core_->Clear(true);
                } else {
                    core_->SelectedKeys = previousKeys;
                    core_->CodeText.clear();
                    core_->ResolveCode(false, false);
                }
            }
            ChooserPreFilter.clear();
        }
    }
    // Needed a second time, since the chooser or the return to the old keys may have changed the
    // text.
    Code->SetTextQuietly(core_->CodeText);
    if (!Code->currentText().isEmpty())
        SetMaster(core_->ChosenRecords());
    else
        SetMaster(nullptr);
    RememberCommitted();
}

// Gives true when the user confirmed, which includes confirming an empty selection, and false when
// the choice was cancelled or no chooser is set.
bool TDBLookup::RunChooser(const QString &Filter)
{
    bool confirmed = false;
    chooserOpen_ = true;
    core_->ChooserOpen = true;
    // Resets both flags on every way out, also when a chooser throws.
    const auto closed = OnScopeExit([this] {
        chooserOpen_ = false;
        core_->ChooserOpen = false;
    });
    if (core_->DocumentMode && LookupDocumentChooser())
        confirmed = LookupDocumentChooser()(this, Filter);
    else if (LookupTableChooser())
        confirmed = LookupTableChooser()(this, Filter, ChooserMode);
    else
        return false;
    if (!confirmed)
        return false;
    // A confirmed choice is read from SelectedKeys; with none there the control is emptied.
    if (core_->SelectedKeys.isEmpty()) {
        Clear(true);
        return true;
    }
    core_->CodeText.clear();
    core_->CommittedText.clear();
    // The copy carries the keys over ClearDisplay, so that they can be resolved afresh.
    const QStringList keys = core_->SelectedKeys;
    core_->ClearDisplay();
    core_->SelectedKeys = keys;
    core_->ResolveCode(false, false);
    Code->SetTextQuietly(core_->CodeText);
    return true;
}

void TDBLookup::CodeClick(int Index, bool ByUser)
{
    if (readOnly_) {
        // The list has already moved to the clicked item, so the committed one is selected again.
        quietText_ = true;
        Code->setCurrentIndex(committedIndex_);
        quietText_ = false;
        return;
    }
    const QString text = Code->itemText(Index);
    // The index counts as well as the text, because two items may read the same.
    if (text != core_->CommittedText || Index != committedIndex_) {
        core_->ItemIndex = Index;
        core_->CodeText = text;
        core_->LookupOwner = window();
        core_->ResolveCode(true, false);
        if (ByUser)
            SetMaster(core_->ChosenRecords());
    }
    RememberCommitted();
}

void TDBLookup::CodeDropDown()
{
    FillItems();
    const int i = Code->findText(Code->currentText(), Qt::MatchFixedString);
    if (i >= 0)
        Code->setCurrentIndex(i);
    // Shows up to 33 rows: 10 items allow 11, while 100 items allow 33 and scroll.
    Code->setMaxVisibleItems(qMin(Code->count() + 1, 33));
}

// True means the key is used up and the box must not see it. The owner's handler comes first, then
// F2, the keys that open the chooser, Delete, and last the handler registered for this table and
// these search fields. Key may be replaced on the way.
bool TDBLookup::CodeKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (OnKeyDown) {
        OnKeyDown(Code, Key, Shift);
        if (Key == 0)
            return true;
    }
    const bool paramList = core_->Style == lsParamList;
    const bool boxReadOnly = readOnly_ || (Code->lineEdit() && Code->lineEdit()->isReadOnly());
    if (Key == Qt::Key_F2) {
        // Needs exactly one selected key. inF2_ keeps a second F2 from opening the record again
        // while OnOpenRecord is still running.
        if (!inF2_ && OnOpenRecord && core_->SelectedKeys.size() == 1) {
            inF2_ = true;
            const auto endF2 = OnScopeExit([this] { inF2_ = false; });
            OnOpenRecord(this);
            TField *field = Field();
            auto *bound = field ? qobject_cast<TDBCache *>(field->DataSet()) : nullptr;
            // Resolving can put a record that was only being viewed into edit. This remembers the
            // state, so that such a record is posted afterwards and one already being edited is
            // left alone.
            const bool browsing = bound && bound->State() == dsBrowse;
            const QStringList keys = core_->SelectedKeys;
            // The opened record may have been changed, so its texts are built again from the same
            // keys.
            core_->ClearDisplay();
            core_->SelectedKeys = keys;
            core_->CodeText.clear();
            core_->ResolveCode(false, false);
            if (browsing && dblookup_ui_cpp::isEditState(bound))
                bound->Post();
            RememberCommitted();
            if (OnFindRecord)
                OnFindRecord(core_->SearchSource());
            if (OnSetRecord)
                OnSetRecord(this, core_->SearchSource());
        }
        return true;
    }
    // With the list open, Enter has to pick the item and must not start the chooser.
    const bool popupShown = Code->view() && Code->view()->isVisible();
    if ((Key == Qt::Key_Down && (Shift & Qt::AltModifier) && !paramList) ||
        ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && EnterOpensChooser && !(paramList && popupShown))) {
        ChooserPreFilter = Code->currentText();
        bRunClick();
        return true;
    }
    if (paramList && Code->count() == 0 && !(Shift & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)))
        FillItems();
    if (Key == Qt::Key_Delete) {
        // Here the text cannot be edited character by character, so Delete removes the whole
        // choice.
        if (boxReadOnly && !locked_ && !CodeTypingDisabled && !paramList) {
            TField *field = Field();
            // A bound field must be in edit or have AutoEdit; loAlwaysEnabled alone does not let
            // Delete clear it.
            if (!field || (dataLink_->Editing() || (DataSource() && DataSource()->AutoEdit))) {
                if (field && !CanEdit())
                    return true;
                Clear(field != nullptr);
                if (field && OnDataChange)
                    OnDataChange(this, field);
                SetMaster(nullptr);
            }
            return true;
        }
        if (boxReadOnly)
            return true;
        if (paramList && Code->isEnabled()) {
            Clear(true);
            core_->ApplyRecord(nullptr);
            // Moving the index is part of the clearing and must not look like typing.
            quietText_ = true;
            Code->setCurrentIndex(-1);
            quietText_ = false;
            SetMaster(nullptr);
            return true;
        }
    }
    if (!boxReadOnly && !locked_ && !CodeTypingDisabled && !paramList)
        if (TCodeKeyHandler *h = FindRegisteredObject(SearchTable(), SearchCodes())) {
            QLineEdit *edit = Code->lineEdit();
            // The handler works on a copy of the text and selection; only what it changed is
            // written back below.
            TKeyDownParams p{Key, edit->text(), dblookup_ui_cpp::selStart(edit), int(edit->selectedText().size())};
            h->KeyDown(p);
            Key = p.Key;
            if (p.Text != edit->text())
                Code->SetTextQuietly(p.Text);
            // Compared after the text is set, because setting it moves the caret.
            if (p.SelStart != dblookup_ui_cpp::selStart(edit) || p.SelLength != int(edit->selectedText().size()))
                dblookup_ui_cpp::select(edit, p.SelStart, p.SelLength);
            if (Key == 0)
                return true;
        }
    return false;
}

bool TDBLookup::CodeKeyPress(QChar &Key)
{
    if (OnKeyPress) {
        OnKeyPress(Code, Key);
        if (Key.isNull())
            return true;
    }
    const bool paramList = core_->Style == lsParamList;
    // A read-only box uses up the character, so nothing further handles it.
    if (readOnly_ || (Code->lineEdit() && Code->lineEdit()->isReadOnly()))
        return true;
    // The combo box finds items by typed letters, so the list must be filled before the key
    // reaches it.
    if (paramList && !paramListFilled_)
        FillItems();
    if (!paramList && !locked_ && !CodeTypingDisabled)
        if (TCodeKeyHandler *h = FindRegisteredObject(SearchTable(), SearchCodes())) {
            QLineEdit *edit = Code->lineEdit();
            const int start = edit->cursorPosition();
            TKeyPressParams p{Key, edit->text(), start};
            h->KeyPress(p);
            Key = p.Key;
            if (p.Text != edit->text())
                Code->SetTextQuietly(p.Text);
            if (p.SelStart != edit->cursorPosition())
                edit->setCursorPosition(p.SelStart);
            // A null character from the handler means that it has dealt with the key.
            if (Key.isNull())
                return true;
        }
    return false;
}

void TDBLookup::SetMaster(TDataSet *Chosen)
{
    TField *bound = core_->BoundField();
    // A bound lookup passes its choice on only while the record is being edited; an unbound one
    // always does.
    if (bound && !dblookup_ui_cpp::isEditState(bound->DataSet()))
        return;
    core_->SetMaster(Chosen);
    PostRequiredLabelsUpdate(this);
}

void TDBLookup::SetFocus()
{
    setFocus();
    SetFocusSafe(Code);
}

// ---------------------------------------------------------------- drag

TLookupDrugObject TDBLookup::DragObject() const
{
    TLookupDrugObject d;
    d.FormName = window() ? window()->objectName() : QString();
    // Takes the core's full text and not the label's, which may be shortened with "...".
    d.Text = core_->LabelText.isEmpty() ? Code->currentText() : core_->LabelText;
    // Becomes "0" when nothing or more than one key is selected.
    d.Key = QString::number(GetKeyValue());
    return d;
}

void TDBLookup::StartLookupDrag()
{
    SetFocusSafe(Code);
    // Qt deletes the drag object itself once the drag is over, so it must be on the heap and is
    // not deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(LookupDragMimeData(DragObject()));
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

// -------------------------------------------------------- text insertion

void TDBLookup::GetFieldInfo(TInsFieldInfo &Info)
{
    Info.FieldName = DataField();
    Info.DisplayName = Field() ? Field()->DisplayName() : DataField();
    Info.Kind = 22;
    TField *f = Field();
    auto *cache = f ? qobject_cast<TDBCache *>(f->DataSet()) : nullptr;
    // Stays empty unless the field belongs to a TDBCache that has a request.
    Info.TableName = cache && cache->Request() ? cache->Request()->GetMainTableName() : QString();
    // Called last, so the owner can correct any of the values filled in above.
    if (OnGetFieldInfo)
        OnGetFieldInfo(this, Info);
}

void TDBLookup::InsertText(const TInsertTextSource &Source)
{
    if (!Source.KeyText.isEmpty()) {
        // Set as if typed: the change handler marks the field as modified, and the code is
        // resolved when the box is left.
        Code->setEditText(SearchCodes().trimmed().toUpper() == QLatin1String("DESCRIPTION") ? Source.DisplayText
                                                                                              : Source.KeyText);
        return;
    }
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    // Text of digits only is taken as a key and not as a code: "125" selects key 125, while "12a"
    // goes into the box.
    if (number.match(Source.DisplayText).hasMatch()) {
        SetKeyValue(Source.DisplayText.toLongLong());
        return;
    }
    // With several search fields the box takes no typing, so plain text cannot be inserted.
    if (SearchCodes().contains(QLatin1Char(',')))
        throw EDBKernelUserAbort(dblookup_ui_cpp::lookupText(QStringLiteral("CannotInsertForSeveralFields")));
    Code->setEditText(Source.DisplayText);
}

// ------------------------------------------------------------ unit

void InitDBLookupControls()
{
    // Lets kernel code read a key without knowing this class; an object of another kind gives 0.
    SetLookupKeyValue([](QObject *o) -> qint64 {
        const auto *lookup = qobject_cast<TDBLookup *>(o);
        return lookup ? lookup->GetKeyValue() : 0;
    });
    AddDataLinkQuery([](QObject *o, TObject *&field) {
        auto *lookup = qobject_cast<TDBLookup *>(o);
        if (!lookup)
            return false;
        // May be null although the answer is true: the object is then a lookup that is not bound
        // to a field.
        field = lookup->Field();
        return true;
    });
    SetRTLookupFactory(MakeRTDBLookupControl);
}
