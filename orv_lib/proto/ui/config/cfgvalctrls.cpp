/*
 * Builds the edit controls of a configuration value, picked by the kind of the node's edit
 * properties, and keeps each in step with the node's pending text. A control creates a link, sets
 * its events and then attaches it; user input goes through Qt signals into the link's SetText, and
 * changes made elsewhere return through OnValueChanged. Controls that would otherwise write back
 * what they merely display raise showing_ while filling themselves. The link may go before the
 * control, so later code tests link_ before using it. A value that cannot be shown makes some
 * constructors throw.
 */
#include "orv_lib/proto/ui/config/cfgvalctrls.h"

#include "orv_lib/proto/config/cfgres.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QToolButton>

#include <climits>
#include <cmath>

namespace cfgvalctrls_cpp {

// Windows colour values (0x00BBGGRR); negative ones are system colours.
QColor fromWinColor(int value)
{
    // System colours are not looked up one by one: any negative value is shown as the palette's
    // base colour.
    if (value < 0)
        return QApplication::palette().color(QPalette::Base);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The reverse of fromWinColor for values from 0 up; red 255, green 128, blue 0 gives 255 + 128 *
// 256 = 33023. Alpha is dropped.
int toWinColor(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

void fillSelected(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, fromWinColor(GetCfgResources()->ColorMap.SelectedColor));
    w->setPalette(pal);
    // A plain child widget does not paint its Window colour unless auto fill is on.
    w->setAutoFillBackground(true);
}

QToolButton *dotsButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    // Without focus of its own the button leaves the keyboard with the edit it belongs to when it
    // is clicked.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

bool isAltDown(const QKeyEvent *e) { return e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier); }

// Shows minutes without trailing zeros, reads "." and ",".
class IntervalSpin : public QDoubleSpinBox
{
public:
    explicit IntervalSpin(QWidget *parent) : QDoubleSpinBox(parent)
    {
        // The C locale fixes the point as decimal separator whatever the system uses, in line with
        // the stored text.
        setLocale(QLocale::c());
        setDecimals(10);
        setRange(-1e12, 1e12);
    }
    QString textFromValue(double v) const override { return FloatToCfgText(v); }
    double valueFromText(const QString &text) const override
    {
        QString t = text;
        // "1,5" becomes "1.5" and reads as 1.5; text that is no number reads as 0.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return t.toDouble();
    }
    QValidator::State validate(QString &text, int &) const override
    {
        // An empty field and a lone minus are steps on the way to a number, so they may be typed
        // but do not count as a value yet.
        if (text.isEmpty() || text == QLatin1String("-"))
            return QValidator::Intermediate;
        QString t = text;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        t.toDouble(&ok);
        return ok ? QValidator::Acceptable : QValidator::Invalid;
    }
};

// dynamic_cast accepts derived kinds as well, so the first test that fits decides and a more
// special kind has to be tested before its base. Returns nullptr for null properties and for kinds
// that have no control here.
QWidget *createControl(TEditProps *props, QWidget *owner, TCfgNode *node)
{
    if (dynamic_cast<TStringEditProps *>(props))
        return new TCfgStringEdit(owner, node);
    if (dynamic_cast<TIntegerEditProps *>(props))
        return new TCfgIntegerEdit(owner, node);
    if (dynamic_cast<TComboEditProps *>(props))
        return new TCfgComboBox(owner, node);
    if (dynamic_cast<TNodeChooserEditProps *>(props))
        return new TCfgNodeChooserBox(owner, node);
    if (dynamic_cast<TButtonEditProps *>(props))
        return new TCfgButtonEdit(owner, node);
    if (dynamic_cast<TIntervalEditProps *>(props))
        return new TCfgIntervalEdit(owner, node);
    if (dynamic_cast<TDialogColorEditProps *>(props))
        return new TCfgDialogColorEdit(owner, node);
    if (dynamic_cast<TDialogFontEditProps *>(props))
        return new TCfgDialogFontEdit(owner, node);
    return nullptr;
}

// Deletes a half-made control and passes the error on.
template <typename F> void guarded(QWidget *w, const F &f)
{
    try {
        f();
    } catch (...) {
        // The control leaves its parent before the error goes on. The rethrow then ends the
        // constructor, and C++ destroys the finished bases and members and frees the memory, so
        // callers must not delete the control again.
        w->setParent(nullptr);
        throw;
    }
}

} // namespace cfgvalctrls_cpp

void InstallCfgValueControls() { SetCfgControlFactory(&cfgvalctrls_cpp::createControl); }

// ------------------------------------------------------- node chooser link

TCfgNodeChooserLink::~TCfgNodeChooserLink() { SetSourceGroup(nullptr); }

void TCfgNodeChooserLink::SetSourceGroup(TCfgNode *Group)
{
    // RefreshItems comes here on every refill, and this test keeps the link from being registered
    // again for the same group.
    if (Group == sourceGroup_)
        return;
    if (sourceGroup_) {
        // The two kinds are registered separately, so both must be removed from the old group, or
        // it would go on notifying this link.
        sourceGroup_->RemoveListener(this, cfgNotifySaved);
        sourceGroup_->RemoveListener(this, cfgNotifyDestroying);
    }
    sourceGroup_ = Group;
    if (Group) {
        Group->AddListener(this, cfgNotifySaved);
        Group->AddListener(this, cfgNotifyDestroying);
    }
}

void TCfgNodeChooserLink::NodeNotify(TCfgNode *, int Kind)
{
    if (Kind == cfgNotifyDestroying) {
        // The group is already going, so the pointer is just dropped, without taking the listeners
        // off. The chooser looks for a source again when it next needs one.
        sourceGroup_ = nullptr;
        return;
    }
    if (Kind == cfgNotifySaved && OnSourceSaved)
        OnSourceSaved();
}

// ------------------------------------------------------------ string edit

TCfgStringEdit::TCfgStringEdit(QWidget *Owner, TCfgNode *Node) : QLineEdit(Owner)
{
    link_ = new TCfgStringEditLink(this, Node, &link_);
    // Unlike the number and list controls this one has no showing_ flag: setText emits
    // textChanged, which sends the same text back to the link.
    link_->OnValueChanged = [this](TCfgControlLink *l) { setText(l->GetText()); };
    link_->Attach();
    // The first text is set before textChanged is connected, so opening the control does not write
    // to the node.
    setText(link_->GetText());
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (link_)
            link_->SetText(t);
    });
}

TCfgStringEdit::~TCfgStringEdit()
{
    if (link_)
        link_->Forget();
}

// ----------------------------------------------------------- integer edit

TCfgIntegerEdit::TCfgIntegerEdit(QWidget *Owner, TCfgNode *Node) : QSpinBox(Owner)
{
    // A QSpinBox starts with the range 0 to 99 and would clamp other values as soon as they are
    // shown.
    setRange(INT_MIN, INT_MAX);
    link_ = new TCfgIntegerEditLink(this, Node, &link_);
    link_->OnValueChanged = [this](TCfgControlLink *l) {
        showing_ = true;
        // A text changed elsewhere that is no integer leaves the number shown as it was, and
        // showing_ keeps that number from replacing the text.
        setValue(StrToIntDef(l->GetText(), value()));
        showing_ = false;
    };
    // Here an unreadable text is an error instead: StrToInt throws and the control is not created.
    cfgvalctrls_cpp::guarded(this, [&] {
        link_->Attach();
        showing_ = true;
        setValue(StrToInt(link_->GetText()));
        showing_ = false;
    });
    connect(this, &QSpinBox::valueChanged, this, [this](int v) {
        if (link_ && !showing_)
            link_->SetText(QString::number(v));
    });
}

TCfgIntegerEdit::~TCfgIntegerEdit()
{
    if (link_)
        link_->Forget();
}

// -------------------------------------------------------------- combo box

TCfgComboBox::TCfgComboBox(QWidget *Owner, TCfgNode *Node) : QComboBox(Owner)
{
    setEditable(false);
    link_ = new TCfgComboBoxLink(this, Node, &link_);
    // The items come from refresh(), which is reached through this event alone, so it must be set
    // before Attach.
    link_->OnRefresh = [this](TCfgLink *) { refresh(); };
    link_->OnValueChanged = [this](TCfgControlLink *) { showValue(); };
    cfgvalctrls_cpp::guarded(this, [&] { link_->Attach(); });
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The stored text is the position in the list, counted from 0: choosing the third item
        // stores "2". Reordering the items therefore changes the meaning of stored values.
        if (link_ && !showing_)
            link_->SetText(QString::number(i));
    });
}

TCfgComboBox::~TCfgComboBox()
{
    if (link_)
        link_->Forget();
}

// Refills the list from the properties and then selects by the link's text, so the choice survives
// a change of the items.
void TCfgComboBox::refresh()
{
    auto *props = link_ ? dynamic_cast<TComboEditProps *>(link_->Node()->EditProps()) : nullptr;
    if (!props)
        return;
    // clear and addItems move the current index, to -1 and then to the first item. Without the
    // flag those moves would be stored as the user's choice.
    showing_ = true;
    clear();
    addItems(props->Items());
    showing_ = false;
    showValue();
}

// An index outside the items shows no item; the text itself stays.
void TCfgComboBox::showValue()
{
    if (!link_)
        return;
    const int i = StrToInt(link_->GetText());
    showing_ = true;
    // With three items "2" selects the last one, while "5" or "-1" selects none.
    setCurrentIndex(i >= 0 && i < count() ? i : -1);
    showing_ = false;
}

// ------------------------------------------------------------ node chooser

TCfgNodeChooserBox::TCfgNodeChooserBox(QWidget *Owner, TCfgNode *Node) : QComboBox(Owner)
{
    setEditable(false);
    auto *link = new TCfgNodeChooserLink(this, Node, &link_);
    link_ = link;
    link->OnValueChanged = [this](TCfgControlLink *) { showValue(); };
    // Saving the source group may have added, removed or renamed its children, so the list is read
    // anew.
    link->OnSourceSaved = [this] { RefreshItems(); };
    cfgvalctrls_cpp::guarded(this, [&] {
        link->Attach();
        // The first fill is inside the guard because it throws when no source group can be found.
        RefreshItems();
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (link_ && !showing_)
            selectionChanged(i);
    });
}

TCfgNodeChooserBox::~TCfgNodeChooserBox()
{
    if (link_)
        link_->Forget();
}

// Finds the group whose children are offered. ResolveSource runs first because it may fill in
// SourceGroup, which is read after it; the link then listens to the group found. Throws when there
// is none, so the result is never null. Needs a live link_, which the callers check.
TCfgNode *TCfgNodeChooserBox::needSource()
{
    TCfgNode *node = link_->Node();
    auto *props = dynamic_cast<TNodeChooserEditProps *>(node->EditProps());
    if (props)
        props->ResolveSource(node);
    TCfgNode *source = props ? props->SourceGroup : nullptr;
    if (!source)
        throw Exception(QStringLiteral("SourceGroup not assigned for cfg node ") + node->Name());
    chooserLink()->SetSourceGroup(source);
    return source;
}

void TCfgNodeChooserBox::RefreshItems()
{
    if (!link_)
        return;
    TCfgNode *source = needSource();
    // Emptying and filling the list moves the current index, which must not reach
    // selectionChanged.
    showing_ = true;
    clear();
    for (TCfgNode *c : source->Children())
        if (c->EditProps())
            addItem(c->EditProps()->Caption());
    showing_ = false;
    showValue();
}

// The stored text is the name of a child, not its position or caption. Without a source, or when
// the position found lies beyond the list, no item is shown and the text stays as it is.
void TCfgNodeChooserBox::showValue()
{
    TCfgNode *source = link_ ? chooserLink()->SourceGroup() : nullptr;
    const int i = source ? source->IndexOfChildName(link_->GetText()) : -1;
    showing_ = true;
    setCurrentIndex(i < count() ? i : -1);
    showing_ = false;
}

void TCfgNodeChooserBox::selectionChanged(int Index)
{
    TCfgNode *source = chooserLink()->SourceGroup();
    // The link drops its group when that group is destroyed, so it may have to be found again
    // here.
    if (!source)
        source = needSource();
    // An index outside the children, such as -1 for no selection, stores an empty text.
    if (Index < 0 || Index >= int(source->Children().size())) {
        link_->SetText(QString());
        return;
    }
    TCfgNode *chosen = source->GetChild(Index);
    link_->SetText(chosen->Name());
    // The properties also get the node itself, so that code using them need not look it up by
    // name.
    if (auto *props = dynamic_cast<TNodeChooserEditProps *>(link_->Node()->EditProps()))
        props->ChosenNode = chosen;
}

// ---------------------------------------------------------- box edit

TCustomBoxEdit::TCustomBoxEdit(QWidget *Parent) : QLineEdit(Parent), button_(cfgvalctrls_cpp::dotsButton(this))
{
    // A child widget inherits the cursor of its parent, which for a line edit is the text beam.
    button_->setCursor(Qt::ArrowCursor);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (WantReturns)
            return;
        const qsizetype cr = t.indexOf(QLatin1Char('\r'));
        const qsizetype lf = t.indexOf(QLatin1Char('\n'));
        // The first line break of either kind, or -1 for none: "ab\r\ncd" has them at 2 and 3 and
        // is cut to "ab".
        const qsizetype cut = cr < 0 ? lf : (lf < 0 ? cr : qMin(cr, lf));
        // setText runs this handler again, but the shortened text has no break left, so it ends
        // there.
        if (cut >= 0)
            setText(t.left(cut));
    });
}

void TCustomBoxEdit::SetButtonFullHeight(bool Value)
{
    buttonFullHeight_ = Value;
    placeButton();
}

void TCustomBoxEdit::SetButtonOnRight(bool Value)
{
    buttonOnRight_ = Value;
    placeButton();
}

// Keeps the button one pixel inside the frame and reserves its width plus 2 as text margin, so
// that text does not run under it. A full height button is square: at 100 x 24 on the right it is
// 22 x 22 at x = 77, with a margin of 24.
void TCustomBoxEdit::placeButton()
{
    const int h = height() - 2;
    const int w = buttonFullHeight_ ? h : qMax(button_->sizeHint().width(), 18);
    button_->setGeometry(buttonOnRight_ ? width() - 1 - w : 1, 1, w, h);
    setTextMargins(buttonOnRight_ ? 0 : w + 2, 0, buttonOnRight_ ? w + 2 : 0, 0);
}

void TCustomBoxEdit::resizeEvent(QResizeEvent *Event)
{
    QLineEdit::resizeEvent(Event);
    placeButton();
}

void TCustomBoxEdit::keyPressEvent(QKeyEvent *Event)
{
    if (!WantReturns && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        // An accepted key does not travel on to the parent, so Enter does not press a dialog's
        // default button.
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

TCfgButtonEdit::TCfgButtonEdit(QWidget *Owner, TCfgNode *Node) : TCustomBoxEdit(Owner)
{
    // Keeps line breaks in a value set by the button; with the flag off the base class would cut
    // the text at the first one. The Enter key is stopped in this class's own keyPressEvent
    // instead.
    WantReturns = true;
    SetButtonFullHeight(true);
    // Folder paths may be typed. Other kinds are changed through the button, and the field just
    // shows the result.
    setReadOnly(!dynamic_cast<TDirPathEditProps *>(Node->EditProps()));
    link_ = new TCfgButtonEditLink(this, Node, &link_);
    link_->OnValueChanged = [this](TCfgControlLink *l) { setText(l->GetText()); };
    link_->Attach();
    setText(link_->GetText());
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (link_)
            link_->SetText(t);
    });
    connect(Button(), &QToolButton::clicked, this, [this] { ButtonClick(); });
}

TCfgButtonEdit::~TCfgButtonEdit()
{
    if (link_)
        link_->Forget();
}

// Hands the link to the properties, which do the editing, and then shows the text the link holds.
void TCfgButtonEdit::ButtonClick()
{
    if (!link_)
        return;
    setFocus();
    if (auto *props = dynamic_cast<TButtonEditProps *>(link_->Node()->EditProps()))
        props->Execute(link_);
    // Execute runs code outside this control, during which the node and its link may go, so link_
    // is tested again.
    if (link_)
        setText(link_->GetText());
}

void TCfgButtonEdit::keyPressEvent(QKeyEvent *Event)
{
    if (cfgvalctrls_cpp::isAltDown(Event)) {
        ButtonClick();
        return;
    }
    // The Enter key never inserts a line.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Event->accept();
        return;
    }
    TCustomBoxEdit::keyPressEvent(Event);
}

// ----------------------------------------------------------- dialog edits

TCfgDialogEdit::TCfgDialogEdit(QWidget *Owner, TCfgNode *Node)
    : QWidget(Owner), button_(cfgvalctrls_cpp::dotsButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(ButtonSize);
    cfgvalctrls_cpp::fillSelected(this);
    // The first value is not read here: during a base constructor a virtual call does not reach
    // the derived class, so the derived constructors call ReadValue themselves.
    link_ = new TCfgDialogEditLink(this, Node, &link_);
    // The value shown follows a pending text changed elsewhere.
    link_->OnValueChanged = [this](TCfgControlLink *) {
        // A pending text that cannot be read keeps the last good value on show rather than sending
        // an error to whoever changed the text.
        try {
            ReadValue();
        } catch (const Exception &) {
        }
        update();
    };
    link_->Attach();
    connect(button_, &QToolButton::clicked, this, [this] { ShowDialog(); });
}

TCfgDialogEdit::~TCfgDialogEdit()
{
    if (link_)
        link_->Forget();
}

void TCfgDialogEdit::mouseReleaseEvent(QMouseEvent *Event)
{
    // Clicking anywhere on the control opens the dialog. The button is a child with its own
    // handling of the mouse, so its clicks come through its signal.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        ShowDialog();
}

void TCfgDialogEdit::keyPressEvent(QKeyEvent *Event)
{
    if (cfgvalctrls_cpp::isAltDown(Event)) {
        ShowDialog();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TCfgDialogEdit::resizeEvent(QResizeEvent *)
{
    button_->setGeometry(width() - ButtonSize, (height() - ButtonSize) / 2, ButtonSize, ButtonSize);
}

TCfgDialogColorEdit::TCfgDialogColorEdit(QWidget *Owner, TCfgNode *Node) : TCfgDialogEdit(Owner, Node)
{
    // Run once the base is complete. Unlike later changes, an unreadable first value is passed on
    // as an error and the control is not created.
    cfgvalctrls_cpp::guarded(this, [&] { ReadValue(); });
}

void TCfgDialogColorEdit::ReadValue()
{
    if (link_)
        color_ = cfgvalctrls_cpp::fromWinColor(StrToInt(link_->GetText()));
}

void TCfgDialogColorEdit::ApplyValue()
{
    // Written as a decimal number, so pure red is stored as "255" and pure blue as "16711680".
    if (link_)
        link_->SetText(QString::number(cfgvalctrls_cpp::toWinColor(color_)));
}

void TCfgDialogColorEdit::ShowDialog()
{
    const QColor c = QColorDialog::getColor(color_, this);
    // A cancelled dialog returns an invalid colour, and the node's text is then left untouched.
    if (c.isValid()) {
        SetColor(c);
        ApplyValue();
    }
    setFocus();
}

void TCfgDialogColorEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Both corners belong to the rectangle: at 200 x 24 the sample covers x 3 to 175 and y 2 to
    // 21, leaving the right end free for the button.
    p.fillRect(QRect(QPoint(3, 2), QPoint(width() - height() - 1, height() - 3)), color_);
}

TCfgDialogFontEdit::TCfgDialogFontEdit(QWidget *Owner, TCfgNode *Node) : TCfgDialogEdit(Owner, Node)
{
    cfgvalctrls_cpp::guarded(this, [&] { ReadValue(); });
}

void TCfgDialogFontEdit::ReadValue()
{
    if (link_)
        CfgTextToFont(link_->GetText(), font_);
}

void TCfgDialogFontEdit::ApplyValue()
{
    if (link_)
        link_->SetText(FontToCfgText(font_));
}

void TCfgDialogFontEdit::ShowDialog()
{
    QFont f(font_.Name);
    // Qt refuses point sizes of 0 or less, so smaller sizes open the dialog with 1.
    f.setPointSize(qMax(1, font_.Size));
    f.setBold(font_.Bold);
    f.setItalic(font_.Italic);
    f.setUnderline(font_.Underline);
    f.setStrikeOut(font_.StrikeOut);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, this);
    if (ok) {
        // Starts from the present font so that what the dialog result does not set, such as the
        // colour, is kept.
        TCfgFont n = font_;
        n.Name = chosen.family();
        n.Size = chosen.pointSize();
        n.Bold = chosen.bold();
        n.Italic = chosen.italic();
        n.Underline = chosen.underline();
        n.StrikeOut = chosen.strikeOut();
        SetCfgFont(n);
        ApplyValue();
    }
    setFocus();
}

void TCfgDialogFontEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f(font_.Name);
    // The sample is drawn with at most 12 points to fit the row, while the caption gives the true
    // size: a 20 point font is drawn at 12 and labelled "(20)".
    f.setPointSize(qBound(1, font_.Size, 12));
    f.setBold(font_.Bold);
    f.setItalic(font_.Italic);
    f.setUnderline(font_.Underline);
    f.setStrikeOut(font_.StrikeOut);
    p.setFont(f);
    p.setPen(cfgvalctrls_cpp::fromWinColor(font_.Color));
    const QRect r(QPoint(3, 1), QPoint(width() - height() - 4, height() - 1));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               font_.Name + QStringLiteral("(") + QString::number(font_.Size) + QStringLiteral(")"));
}

// ------------------------------------------------------------ panel edits

TCfgCustomPanelEdit::TCfgCustomPanelEdit(QWidget *Owner) : QWidget(Owner)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(ControlHeight);
    cfgvalctrls_cpp::fillSelected(this);
}

// Edits a duration that is stored in minutes but may be shown in another unit, with the number in
// the spin box and the unit in the combo box.
TCfgIntervalEdit::TCfgIntervalEdit(QWidget *Owner, TCfgNode *Node)
    : TCfgCustomPanelEdit(Owner), spin_(new cfgvalctrls_cpp::IntervalSpin(this)), combo_(new QComboBox(this))
{
    spin_->setGeometry(0, 0, 100, ControlHeight);
    setFocusProxy(spin_);
    link_ = new TCfgIntervalEditLink(this, Node, &link_);
    // As in the combo box, the units are filled through this event alone, so it is set before
    // Attach.
    link_->OnRefresh = [this](TCfgLink *) { refresh(); };
    link_->OnValueChanged = [this](TCfgControlLink *) { showValue(); };
    cfgvalctrls_cpp::guarded(this, [&] { link_->Attach(); });
    connect(spin_, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!showing_)
            ApplyValue();
    });
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            ApplyValue();
    });
}

TCfgIntervalEdit::~TCfgIntervalEdit()
{
    if (link_)
        link_->Forget();
}

TIntervalEditProps *TCfgIntervalEdit::props() const
{
    // Null once the link is gone or when the node has properties of another kind; the callers then
    // do nothing.
    return link_ ? dynamic_cast<TIntervalEditProps *>(link_->Node()->EditProps()) : nullptr;
}

void TCfgIntervalEdit::resizeEvent(QResizeEvent *)
{
    const int top = (height() - ControlHeight) / 2;
    spin_->setGeometry(0, top, 100, ControlHeight);
    combo_->setGeometry(100, top, qMax(0, width() - 100), ControlHeight);
}

void TCfgIntervalEdit::refresh()
{
    TIntervalEditProps *p = props();
    if (!p)
        return;
    // Filling the units changes the combo's index, which would otherwise run ApplyValue with a
    // half-filled control.
    showing_ = true;
    combo_->clear();
    combo_->addItems(p->UnitCaptions);
    showing_ = false;
    showValue();
}

// Unit 0 shows the minutes as stored, any other unit shows whole seconds: "1.5" appears as 1.5 or
// as 90. An empty text counts as 0.
void TCfgIntervalEdit::showValue()
{
    TIntervalEditProps *p = props();
    if (!p)
        return;
    const QString text = link_->GetText();
    const double minutes = text.trimmed().isEmpty() ? 0 : CfgTextToFloat(text);
    showing_ = true;
    combo_->setCurrentIndex(p->UnitIndex);
    // The decimals are set before the value because the spin box rounds to them; in the other
    // order a fraction could be lost.
    spin_->setDecimals(p->UnitIndex != 0 ? 0 : 10);
    spin_->setValue(p->UnitIndex != 0 ? double(std::llround(minutes * 60)) : minutes);
    showing_ = false;
}

void TCfgIntervalEdit::ApplyValue()
{
    TIntervalEditProps *p = props();
    if (!p)
        return;
    // A combo without a selection has index -1 and is treated as minutes.
    const int unit = qMax(0, combo_->currentIndex());
    if (unit != 0) {
        // Seconds go back to minutes with ten decimals: 50 becomes 0.8333333333, which times 60 is
        // just under 50 and is rounded to 50 again by showValue.
        const double minutes = std::round(spin_->value() / 60 * 1e10) / 1e10;
        link_->SetText(FloatToCfgText(minutes));
    } else {
        link_->SetText(spin_->text());
    }
    // The unit is kept in the properties and not in the node's text, so showValue uses the same
    // unit the next time.
    p->UnitIndex = unit;
    spin_->setDecimals(unit != 0 ? 0 : 10);
    update();
}
