/*
 * Lets the user edit a hyperlink in a modal dialog and writes the result back only on OK. Execute
 * creates the form, prepare loads the link into it, showModal waits for a decision, and the chosen
 * values are then copied into the link. A change of type refills the resource box, and a change of
 * resource may rewrite the text and hint and is reported to the options control. The flag filling_
 * mutes the combo box handlers while code changes the lists, and selected_ tells a chosen entry
 * from typed text. modalResult_ stays 0 until a button, a key or closing the window decides.
 */
#include "orv_lib/messaging/ui/hyperlinkedit.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/forms/captionbutton.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace hyperlinkedit_cpp {

constexpr int ModalOK = 1;
constexpr int ModalCancel = 2;
constexpr int Margin = 8;
constexpr int LabelWidth = 84;
constexpr int RowHeight = 24;
constexpr int RowStep = 32;
constexpr int BrowseWidth = 80;
constexpr int BottomHeight = 41;
constexpr int OptionsGap = 16;

template <class T>
T *make(QWidget *Parent, const char *Name)
{
    T *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

} // namespace hyperlinkedit_cpp

THyperLinkEditForm::THyperLinkEditForm(QWidget *Owner) : TOrvLightForm(Owner)
{
    using hyperlinkedit_cpp::make;
    setObjectName(QStringLiteral("HyperLinkEditForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8("Редактирование ссылки"));
    lblType = make<QLabel>(this, "lblType");
    lblType->setText(QString::fromUtf8("Тип:"));
    lblResource = make<QLabel>(this, "lblResource");
    lblResource->setText(QString::fromUtf8("Ресурс:"));
    lblText = make<QLabel>(this, "lblText");
    lblText->setText(QString::fromUtf8("Текст:"));
    Label1 = make<QLabel>(this, "Label1");
    Label1->setText(QString::fromUtf8("Подсказка:"));
    cbxType = make<QComboBox>(this, "cbxType");
    cbxResource = make<QComboBox>(this, "cbxResource");
    // Typed text must not become a list entry by itself: each entry carries an index into the
    // type's Resources, which typed text lacks.
    cbxResource->setInsertPolicy(QComboBox::NoInsert);
    btnBrowse = make<QPushButton>(this, "btnBrowse");
    btnBrowse->setText(QString::fromUtf8("Обзор..."));
    edText = make<QLineEdit>(this, "edText");
    edHint = make<QLineEdit>(this, "edHint");
    pnlBottom = make<QWidget>(this, "pnlBottom");
    btOK = make<QPushButton>(pnlBottom, "btOK");
    btOK->setText(QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = make<QPushButton>(pnlBottom, "btCancel");
    btCancel->setText(QString::fromUtf8("Отмена"));
    LC = new TLC(this);
    LC->setObjectName(QStringLiteral("LC"));
    LC->SetConsts(QStringList{QStringLiteral("NoLinktypes=No linktypes available in linkcenter")});
    lblType->setBuddy(cbxType);
    lblResource->setBuddy(cbxResource);
    lblText->setBuddy(edText);
    Label1->setBuddy(edHint);

    setFixedHeight(FixedHeight);
    setMinimumWidth(MinWidth);
    resize(420, FixedHeight);

    connect(cbxType, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            cbxTypeChange();
    });
    // Qt emits activated for the user's choices and not for setCurrentIndex, so this handler needs
    // no filling_ check. It runs after the edit text has changed and so restores selected_ if the
    // handler below has just cleared it.
    connect(cbxResource, &QComboBox::activated, this, [this](int Index) {
        selected_ = Index;
        cbxResourceChanged();
    });
    connect(cbxResource, &QComboBox::editTextChanged, this, [this](const QString &Text) {
        if (!filling_ && cbxResource->isEditable() && (selected_ < 0 || Text != cbxResource->itemText(selected_)))
            selected_ = -1;
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(edText, &QLineEdit::textChanged, this, [this] { edTextChange(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { modalResult_ = hyperlinkedit_cpp::ModalCancel; });
    // Typed text is reported when the box loses the focus, not at each keystroke; see eventFilter.
    cbxResource->installEventFilter(this);
    // A widget not yet shown gets its resize event only on showing, but prepare reads the position
    // of edHint before that, so the controls are placed here already.
    layoutControls();
}

// Places the controls by hand from the current size. At a width of 420 the fields start at x 92
// and are 320 wide; the resource box takes 232 of that and ends 8 pixels before the browse button
// at x 332. The rows start at y 8, 40, 72 and 104.
void THyperLinkEditForm::layoutControls()
{
    using namespace hyperlinkedit_cpp;
    const int w = width();
    const int left = Margin + LabelWidth;
    const int full = std::max(0, w - left - Margin);
    const QLabel *labels[] = {lblType, lblResource, lblText, Label1};
    for (int i = 0; i < 4; ++i)
        const_cast<QLabel *>(labels[i])->setGeometry(Margin, Margin + i * RowStep, LabelWidth, RowHeight);
    // The form's caption button stands in the client area's top-right
    // corner: the type list ends left of it.
    const int captionRoom = CaptionButtonSetup ? CaptionButtonSetup->width() + Margin : 0;
    cbxType->setGeometry(left, Margin, std::max(0, full - captionRoom), RowHeight);
    cbxResource->setGeometry(left, Margin + RowStep, std::max(0, full - BrowseWidth - Margin), RowHeight);
    btnBrowse->setGeometry(w - Margin - BrowseWidth, Margin + RowStep, BrowseWidth, RowHeight);
    edText->setGeometry(left, Margin + 2 * RowStep, full, RowHeight);
    edHint->setGeometry(left, Margin + 3 * RowStep, full, RowHeight);
    pnlBottom->setGeometry(0, height() - BottomHeight, w, BottomHeight);
    btCancel->setGeometry(w - Margin - 88, Margin, 88, 25);
    btOK->setGeometry(w - 2 * (Margin + 88), Margin, 88, 25);
}

void THyperLinkEditForm::resizeEvent(QResizeEvent *event)
{
    TOrvLightForm::resizeEvent(event);
    layoutControls();
}

void THyperLinkEditForm::showEvent(QShowEvent *event)
{
    TOrvLightForm::showEvent(event);
    FormShow();
}

void THyperLinkEditForm::FormShow()
{
    layoutControls();
    // A non-zero extraHeight_ marks the options as already allowed for, so showing the form again
    // does not enlarge it a second time. Options 60 pixels high turn the height of 278 into 338.
    if (!options_ || extraHeight_)
        return;
    extraHeight_ = options_->height();
    setFixedHeight(FixedHeight + extraHeight_);
    setMinimumWidth(std::max(MinWidth, options_->width()));
    // The bottom panel hangs on the form's height and has to move down after the change.
    layoutControls();
}

TLinkType *THyperLinkEditForm::CurrentType() const
{
    const int i = cbxType->currentIndex();
    // The static cast relies on fillTypes, which stores nothing but link types as item data.
    return i < 0 ? nullptr : static_cast<TLinkType *>(cbxType->itemData(i).value<QObject *>());
}

void THyperLinkEditForm::fillTypes()
{
    TLinkCenter *center = LinkCenter();
    if (center->LinkTypeCount() == 0)
        throw Exception(LC->GetConstByName(QStringLiteral("NoLinktypes")));
    center->SortLinkTypes();
    // Clearing the list and adding its first entry both change the current index, which would
    // otherwise run cbxTypeChange in the middle of filling.
    filling_ = true;
    const auto done = OnScopeExit([this] { filling_ = false; });
    cbxType->clear();
    // The list shows the sorted types in reverse: with three of them the order is 2, 1, 0.
    for (int i = center->LinkTypeCount() - 1; i >= 0; --i) {
        TLinkType *t = center->LinkTypes(i);
        cbxType->addItem(t->Caption, QVariant::fromValue<QObject *>(t));
    }
}

// Loads the link into the controls before the dialog is shown. The fields link_, options_ and
// autoText_ have to be set first, because cbxTypeChange and the methods it calls read them. An
// exception from here reaches the caller of Execute with the link's own fields still unchanged.
void THyperLinkEditForm::prepare(THyperLink *Link, bool PreferLast, QWidget *Options)
{
    link_ = Link;
    preferLast_ = PreferLast;
    options_ = Options;
    // A link without text gets its text and hint from the resource, and cbxResourceChanged keeps
    // them in step with it.
    autoText_ = Link->Text.isEmpty();
    if (Options) {
        Options->setParent(this);
        // The hint row ends at y 127, so the options start at 127 + 1 + 16 = 144.
        Options->move(0, edHint->geometry().bottom() + 1 + hyperlinkedit_cpp::OptionsGap);
        // Qt hides a widget when its parent changes, hence the explicit show.
        Options->show();
    }
    fillTypes();
    TLinkType *wanted = nullptr;
    if (PreferLast)
        LinkCenter()->FindLinkType(TLinkCenter::LastLinkTypeNode()->GetAsString(), wanted);
    // Without PreferLast, or when the stored type is not found, the link's own type is used.
    if (!wanted)
        wanted = Link->LinkType;
    const int index = wanted ? cbxType->findData(QVariant::fromValue<QObject *>(wanted)) : -1;
    if (index < 0)
        throw Exception(LC->GetConstByName(QStringLiteral("NoLinktypes")));
    // The wanted entry may already be the current one, and then no signal would come. Muting the
    // signal and calling cbxTypeChange directly makes it run once in either case.
    filling_ = true;
    cbxType->setCurrentIndex(index);
    filling_ = false;
    cbxTypeChange();
    if (!autoText_) {
        edText->setText(Link->Text);
        edHint->setText(Link->Hint);
    }
    // Setting an empty text on an empty field emits no textChanged, so the state of the OK button
    // is worked out explicitly.
    edTextChange();
}

void THyperLinkEditForm::cbxTypeChange()
{
    // The cast gives null both without options and for a control that does not implement the
    // interface; such a control simply hears nothing.
    if (auto *o = dynamic_cast<IHyperLinkOptions *>(options_))
        o->LinkTypeChanging(this);
    refillResources();
    TLinkType *type = CurrentType();
    btnBrowse->setEnabled(type && type->CanBrowse);
}

// Rebuilds the resource box for the current type. Each entry shows a caption but carries the
// resource's index in type->Resources, so the caption may differ from the stored value.
void THyperLinkEditForm::refillResources()
{
    TLinkType *type = CurrentType();
    if (!type)
        return;
    {
        filling_ = true;
        const auto done = OnScopeExit([this] { filling_ = false; });
        cbxResource->clear();
        selected_ = -1;
        cbxResource->setEditable(type->AllowUserResources);
        if (cbxResource->isEditable())
            cbxResource->setInsertPolicy(QComboBox::NoInsert);
        type->InitResources();
        for (int i = 0; i < type->Resources.size(); ++i)
            cbxResource->addItem(type->GetResourceCaption(type->Resources[i]), i);
        // Qt makes the first entry added to an empty box current; this undoes it so that
        // selectResource decides.
        cbxResource->setCurrentIndex(-1);
        if (cbxResource->isEditable())
            cbxResource->setEditText(QString());
    }
    // The link's own resource has a meaning only under the link's own type; another type starts
    // with its default.
    selectResource(type == link_->LinkType ? link_->Resource : type->DefaultResource);
    if (!type->AllowUserResources && selected_ < 0 && cbxResource->count() > 0) {
        selected_ = 0;
        cbxResource->setCurrentIndex(0);
        cbxResourceChanged();
    }
}

// Makes Value the current resource. Types that allow typing are matched by caption without regard
// to case, the others by the exact stored resource. Without a match, the former put Value into the
// edit field as typed text, and the latter get a new entry for it.
void THyperLinkEditForm::selectResource(const QString &Value)
{
    TLinkType *type = CurrentType();
    int found = -1;
    for (int i = 0; i < cbxResource->count() && found < 0; ++i) {
        if (type->AllowUserResources) {
            if (cbxResource->itemText(i).compare(Value, Qt::CaseInsensitive) == 0)
                found = i;
        } else {
            const int r = cbxResource->itemData(i).toInt();
            if (r >= 0 && r < type->Resources.size() && type->Resources[r] == Value)
                found = i;
        }
    }
    filling_ = true;
    if (found >= 0) {
        cbxResource->setCurrentIndex(found);
        selected_ = found;
    } else if (type->AllowUserResources) {
        cbxResource->setCurrentIndex(-1);
        cbxResource->setEditText(Value);
        selected_ = -1;
    } else {
        // The value joins the type's own Resources, so it outlives this dialog's list. With three
        // resources before, the new entry carries index 3.
        type->Resources << Value;
        cbxResource->addItem(type->GetResourceCaption(Value), int(type->Resources.size()) - 1);
        selected_ = cbxResource->count() - 1;
        cbxResource->setCurrentIndex(selected_);
    }
    filling_ = false;
    // The index was set with the handlers muted, so the change is passed on by hand.
    cbxResourceChanged();
}

QString THyperLinkEditForm::CurrentResource() const
{
    TLinkType *type = CurrentType();
    if (!type)
        return QString();
    if (selected_ < 0)
        return type->AllowUserResources ? cbxResource->currentText() : QString();
    // The index is checked against the present size because Resources belongs to the type and may
    // have changed since the box was filled.
    const int r = cbxResource->itemData(selected_).toInt();
    return r >= 0 && r < type->Resources.size() ? type->Resources[r] : QString();
}

void THyperLinkEditForm::cbxResourceChanged()
{
    TLinkType *type = CurrentType();
    if (autoText_ && type) {
        edText->setText(type->GetResourceCaption(CurrentResource()));
        edHint->setText(type->DefaultHint);
    }
    if (auto *o = dynamic_cast<IHyperLinkOptions *>(options_))
        o->LinkResourceChanged(this);
}

bool THyperLinkEditForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The event still goes on to the base class, so the box handles the loss of focus as usual.
    if (Watched == cbxResource && Event->type() == QEvent::FocusOut && !filling_)
        cbxResourceChanged();
    return TOrvLightForm::eventFilter(Watched, Event);
}

void THyperLinkEditForm::btnBrowseClick()
{
    TLinkType *type = CurrentType();
    if (!type)
        return;
    QString resource = CurrentResource();
    // BrowseResource works on a copy, so a cancelled browse leaves the current choice as it was.
    if (type->BrowseResource(resource, link_ ? link_->Editor.data() : nullptr))
        selectResource(resource);
}

// A link needs a visible text before it can be confirmed.
void THyperLinkEditForm::edTextChange() { btOK->setEnabled(!edText->text().isEmpty()); }

void THyperLinkEditForm::btOKClick()
{
    // Return reaches this method without going through the button, so the button's state is
    // checked here too.
    if (!btOK->isEnabled())
        return;
    if (TLinkType *type = CurrentType()) {
        TCfgNode *last = TLinkCenter::LastLinkTypeNode();
        // The prefix is what prepare looks up on a later call with PreferLast.
        last->SetAsString(type->Prefix);
        last->Apply(false);
    }
    modalResult_ = hyperlinkedit_cpp::ModalOK;
}

// Escape and plain Return just record the decision; the loop in showModal sees it and hides the
// form.
void THyperLinkEditForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        modalResult_ = hyperlinkedit_cpp::ModalCancel;
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        btOKClick();
        return;
    }
    TOrvLightForm::keyPressEvent(event);
}

void THyperLinkEditForm::closeEvent(QCloseEvent *event)
{
    // Closing the window without a decision counts as Cancel, while a result already recorded is
    // kept.
    if (modalResult_ == 0)
        modalResult_ = hyperlinkedit_cpp::ModalCancel;
    TOrvLightForm::closeEvent(event);
}

// Runs a local event loop until there is a result, or the form is hidden or destroyed. The guarded
// pointer is tested before any member is read, because an event handled in the loop may delete the
// form.
int THyperLinkEditForm::showModal()
{
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    QPointer<THyperLinkEditForm> self(this);
    QEventLoop loop;
    while (self && modalResult_ == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (!self)
        return hyperlinkedit_cpp::ModalCancel;
    hide();
    return modalResult_ == 0 ? hyperlinkedit_cpp::ModalCancel : modalResult_;
}

bool THyperLinkEditForm::Execute(THyperLink *Link, bool PreferLast, QWidget *Options)
{
    QPointer<THyperLinkEditForm> form = CreateForm<THyperLinkEditForm>(nullptr);
    // The form would delete the options as its child, so they are hidden and detached first, also
    // when prepare throws. Both guarded pointers allow for either widget having been destroyed
    // meanwhile.
    QPointer<QWidget> options(Options);
    const auto cleanUp = OnScopeExit([&] {
        if (options && form && options->parentWidget() == form) {
            options->hide();
            options->setParent(nullptr);
        }
        delete form.data();
    });
    form->prepare(Link, PreferLast, Options);
    // A form destroyed during the loop also reports Cancel, so the lines below can rely on it
    // being there.
    if (form->showModal() != hyperlinkedit_cpp::ModalOK)
        return false;
    Link->LinkType = form->CurrentType();
    Link->Text = form->edText->text();
    Link->Hint = form->edHint->text();
    Link->Resource = form->CurrentResource();
    return true;
}
