/*
 * Edits a restriction that pairs a list of computers with a limit value for the rest. The in-place
 * control shows a read-only text and a button, and both the button and the menu item lead to
 * EditCompositeValue. That method unpacks the value into comma texts and a copy of the limit, runs
 * the choice window, and writes back only after OK. The window keeps each computer as a list row
 * and hosts the control of whatever editor is registered for the limit's class. Prepare must run
 * before ShowModal, and Entries reads the rows afterwards.
 */
#include "orv_lib/rights/ui/rtcomplist.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/identity.h"
#include "orv_lib/rights/rttree.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace rtcomplist_cpp {

// A small picture of a computer screen; crossed out for "not every
// computer".
QPixmap computerPicture(bool restricted)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(120, 170, 230));
    // With a one pixel pen drawRect covers one pixel more than its given size, so the screen spans
    // y 2 to 11 and the stand at y 12 touches it.
    p.drawRect(1, 2, 13, 9);
    p.fillRect(6, 12, 4, 2, QColor(70, 70, 70));
    p.fillRect(4, 14, 8, 1, QColor(70, 70, 70));
    if (restricted) {
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(3, 3, 13, 10);
    }
    return pm;
}

// Each row shows only the name; the code travels in the item's data under this role.
constexpr int CodeRole = Qt::UserRole;

} // namespace rtcomplist_cpp

// -------------------------------------------------------------- TRTCompList

TRTCompList::TRTCompList(QWidget *parent) : TRTEdit(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("RTCompList"));
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=<Все компьютеры>"), QStringLiteral("2=Выбрать")});
    auto *form = new QHBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    form->addWidget(Panel);
    auto *row = new QHBoxLayout(Panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Edit = new QLineEdit(Panel);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setReadOnly(true);
    Button = new QToolButton(Panel);
    Button->setObjectName(QStringLiteral("Button"));
    Button->setAutoRaise(true);
    // The program carries no glyph of its own for the button.
    Button->setText(QStringLiteral("..."));
    row->addWidget(Edit, 1);
    row->addWidget(Button, 0);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // An exception must not leave a Qt slot, so errors end here as a message. The text is
    // refreshed only when the choice was confirmed, because a cancel leaves the value as it was.
    connect(Button, &QToolButton::clicked, this, [this] {
        try {
            if (EditCompositeValue(value_, Access))
                Edit->setText(TextOf(value_));
        } catch (const Exception &e) {
            OrvShowMessage(e.Message(), mtError);
        }
    });
}

void TRTCompList::SetValue(const IRTValuePtr &value)
{
    TRTEdit::SetValue(value);
    Edit->setText(value ? TextOf(value) : QString());
}

// No list and an empty list both mean that nothing is restricted, so they share the first text.
void TRTCompList::ValueText(const IRTValuePtr &value, QString &text)
{
    const IRTCompListPtr list = AsCompList(value);
    text = !list || list->IsEmpty() ? LC1->GetConst(1) : list->GetNames();
}

// The result is the index GetImage expects: 1 picks the crossed out picture, 0 the plain one.
int TRTCompList::GetValueImageIndex(const IRTValuePtr &value)
{
    const IRTCompListPtr list = AsCompList(value);
    return list && !list->IsEmpty() ? 1 : 0;
}

bool TRTCompList::GetImage(QPixmap &bitmap, int index)
{
    if (index < 0 || index > 1)
        return false;
    bitmap = rtcomplist_cpp::computerPicture(index == 1);
    return true;
}

// The menu is emptied and filled again on each call and stays owned by the editor. The item's
// data, 0, is the one index MakeMenuValue accepts.
QMenu *TRTCompList::GetValueMenu(const TRTValueClass *)
{
    PopupMenu->clear();
    PopupMenu->addAction(LC1->GetConst(2))->setData(0);
    return PopupMenu;
}

// Builds a separate value, so the bound one keeps its computers and limit whatever the user
// chooses. The item is handed over before the window opens, since EditCompositeValue takes the
// window's caption from it.
IRTValuePtr TRTCompList::MakeMenuValue(int index)
{
    const IRTCompListPtr bound = AsCompList(value_);
    if (index != 0 || !bound)
        return nullptr;
    auto made = TRTCompListVal::Create();
    made->SetItem(bound->GetItem());
    if (!EditCompositeValue(made, Access))
        return nullptr;
    return made;
}

bool TRTCompList::EditCompositeValue(const IRTValuePtr &value, TDBAccess *access)
{
    const IRTCompListPtr list = AsCompList(value);
    if (!list)
        return false;
    QString codes, names;
    list->GetEntries(codes, names);
    IRTValuePtr limit = list->GetLimit();
    // The editor works on a copy: a cancelled choice leaves the limit as
    // it was.
    IRTValuePtr edited = TRTValue::Init(limit->ValueClass(), limit->Data(), false, limit->Position(), {});
    // The form owns the editor created below as its child, so both go away together on every way
    // out, also when an exception passes through.
    std::unique_ptr<TfrmRTCompChoice> form(CreateForm<TfrmRTCompChoice>());
    TRTEdit *editor = CreateEditor(limit->ValueClass(), form.get());
    // Access has to be set before SetValue: a lookup editor builds its lookup control there and
    // raises an error without database access.
    editor->Access = access;
    const QString caption = list->GetItem() ? list->GetItem()->Caption() : QString();
    form->Prepare(caption, codes, names, editor);
    editor->SetValue(edited);
    // Everything above this line works on copies, so returning here leaves the computers and the
    // limit untouched.
    if (!form->ShowModal())
        return false;
    form->Entries(codes, names);
    list->SetEntries(codes, names);
    // The window's OK has already run the editor's ApplyEdit, so the bound copy holds the final
    // entry. Only the data is carried over; the limit object itself stays the same one.
    limit->SetData(editor->GetBoundValue()->Data());
    return true;
}

// --------------------------------------------------------- TfrmRTCompChoice

TfrmRTCompChoice::TfrmRTCompChoice(QWidget *parent) : TForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("frmRTCompChoice"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Компьютеры с полным правом:"),
                               QStringLiteral("2=На остальных компьютерах:"), QStringLiteral("3=Имя компьютера"),
                               QStringLiteral("4=Укажите имя компьютера.")});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    auto *label = new QLabel(LC1->GetConst(1), this);
    label->setObjectName(QStringLiteral("lblComputers"));
    root->addWidget(label);
    lbComputers = new QListWidget(this);
    lbComputers->setObjectName(QStringLiteral("lbComputers"));
    lbComputers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    root->addWidget(lbComputers, 1);

    auto *addRow = new QHBoxLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setPlaceholderText(LC1->GetConst(3));
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnThis = new QPushButton(QStringLiteral("Этот компьютер"), this);
    btnThis->setObjectName(QStringLiteral("btnThis"));
    btnRemove = new QPushButton(QStringLiteral("Удалить"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    addRow->addWidget(edName, 1);
    addRow->addWidget(btnAdd);
    addRow->addWidget(btnThis);
    addRow->addWidget(btnRemove);
    root->addLayout(addRow);

    auto *limitBox = new QGroupBox(LC1->GetConst(2), this);
    limitBox->setObjectName(QStringLiteral("gbLimit"));
    auto *limitRow = new QHBoxLayout(limitBox);
    pnlLimit = new QWidget(limitBox);
    pnlLimit->setObjectName(QStringLiteral("pnlLimit"));
    auto *limitLayout = new QHBoxLayout(pnlLimit);
    limitLayout->setContentsMargins(0, 0, 0, 0);
    limitRow->addWidget(pnlLimit);
    root->addWidget(limitBox);

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    edName->setMinimumWidth(150);
    resize(480, 340);

    // The field is emptied also when the computer was already listed, as AddComputer returns true
    // for that; an empty name leaves the field alone.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        if (AddComputer(edName->text()))
            edName->clear();
    });
    connect(edName, &QLineEdit::returnPressed, btnAdd, &QPushButton::click);
    connect(btnThis, &QPushButton::clicked, this, [this] { AddComputer(orvwin::LocalComputerName()); });
    // Deleting a QListWidgetItem also takes it out of its list. The loop runs over the separate
    // list of pointers that selectedItems returned, so the removal does not disturb it.
    connect(btnRemove, &QPushButton::clicked, this, [this] { qDeleteAll(lbComputers->selectedItems()); });
    connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    // The states of result_ are 0 while the window is open, 1 for OK and 2 for cancelled; a value
    // other than 0 ends the loop in ShowModal.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        result_ = 2;
        hide();
    });
}

void TfrmRTCompChoice::Prepare(const QString &caption, const QString &codes, const QString &names,
                               TRTEdit *limitEditor)
{
    setWindowTitle(caption);
    lbComputers->clear();
    const QStringList c = CommaTextToList(codes), n = CommaTextToList(names);
    // Codes and names belong together by position. If the lists differ in length the surplus is
    // dropped: three codes with two names give two rows.
    for (qsizetype i = 0; i < qMin(c.size(), n.size()); ++i) {
        auto *item = new QListWidgetItem(n[i], lbComputers);
        item->setData(rtcomplist_cpp::CodeRole, c[i]);
    }
    limitEditor_ = limitEditor;
    if (limitEditor) {
        QWidget *control = limitEditor->GetEditControl();
        // Qt hides a widget when its parent changes, hence the show call after it is placed in the
        // new layout.
        control->setParent(pnlLimit);
        pnlLimit->layout()->addWidget(control);
        control->show();
    }
}

// Both texts are built in one pass over the rows, so the code and the name at the same position
// belong to the same computer, which is what Prepare relies on.
void TfrmRTCompChoice::Entries(QString &codes, QString &names) const
{
    TStringList c, n;
    for (int i = 0; i < lbComputers->count(); ++i) {
        c.Add(lbComputers->item(i)->data(rtcomplist_cpp::CodeRole).toString());
        n.Add(lbComputers->item(i)->text());
    }
    codes = c.CommaText();
    names = n.CommaText();
}

bool TfrmRTCompChoice::AddComputer(const QString &name)
{
    // The name is trimmed and upper-cased before its code is computed, so " pc7 " and "PC7" give
    // the same entry.
    const QString upper = name.trimmed().toUpper();
    if (upper.isEmpty()) {
        OrvShowMessage(LC1->GetConst(4), mtWarning);
        return false;
    }
    const QString code = RTComputerCode(upper);
    // An entry counts as a duplicate only when code and name both match; then nothing is added and
    // the call still succeeds.
    for (int i = 0; i < lbComputers->count(); ++i)
        if (lbComputers->item(i)->data(rtcomplist_cpp::CodeRole).toString() == code &&
            lbComputers->item(i)->text() == upper)
            return true;
    auto *item = new QListWidgetItem(upper, lbComputers);
    item->setData(rtcomplist_cpp::CodeRole, code);
    return true;
}

void TfrmRTCompChoice::accept()
{
    // The limit editor's entry is checked before the window closes: a
    // refused number keeps the window open with the old limit.
    if (limitEditor_) {
        try {
            // This must come before hide, because the editors' ApplyEdit does nothing once their
            // control is invisible and the entry would be lost.
            limitEditor_->ApplyEdit();
        } catch (const Exception &e) {
            OrvShowMessage(Format(QStringLiteral("Недопустимое значение: %s"), e.Message()), mtError);
            return;
        }
    }
    result_ = 1;
    hide();
}

bool TfrmRTCompChoice::ShowModal()
{
    // Cleared on each run, or a result left from an earlier one would end the loop at once.
    result_ = 0;
    // Subtracting half the window from the screen's centre gives the top left corner: on a 1920 by
    // 1040 area a 480 by 340 window goes to 959 - 239 = 720 and 519 - 169 = 350.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // The button handlers run inside processEvents, so their result is seen at the next test. The
    // visibility test also ends the loop when the window vanishes without a result, which then
    // counts as not confirmed.
    while (result_ == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return result_ == 1;
}

void TfrmRTCompChoice::closeEvent(QCloseEvent *event)
{
    // Closing from the title bar counts as a cancel; a result that is already set is kept.
    if (result_ == 0)
        result_ = 2;
    TForm::closeEvent(event);
}
