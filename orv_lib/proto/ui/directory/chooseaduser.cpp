/*
 * Shows a tree of directory users beside the data of the chosen one and hands the displayed GUID
 * back on OK. A change of the current node leads to tvUsersChange, which reads the object at the
 * node's stored path and fills the fields one after another. The filling_ flag silences that route
 * while nodes are added or cleared. Settings such as Domain, Credentials and Result are plain
 * members read when a node is chosen or OK is clicked, so the caller sets them before that.
 */
#include "chooseaduser.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace chooseaduser_cpp {

// Item data role that holds the directory path. A node without it counts as a folder, and choosing
// it changes nothing on the right.
const int PathRole = Qt::UserRole + 1;

QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

// A check box the user cannot change.
QCheckBox *readOnlyCheck(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    // Mouse and keyboard are both shut out while the box stays enabled, so its enabled state is
    // free to tell whether the value could be read.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
}

// Other kinds of widget are left as they are.
void clearControl(QWidget *c)
{
    if (auto *e = qobject_cast<QLineEdit *>(c))
        e->clear();
    else if (auto *b = qobject_cast<QCheckBox *>(c))
        b->setChecked(false);
}

} // namespace chooseaduser_cpp

TfmChooseUserFromActiveD::TfmChooseUserFromActiveD(QWidget *parent) : QDialog(parent)
{
    using namespace chooseaduser_cpp;
    setObjectName(QStringLiteral("fmChooseUserFromActiveD"));
    setWindowTitle(QStringLiteral("Выбор пользователя из Active Directory"));
    setMinimumHeight(330);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Ошибки"), QStringLiteral("2=Ошибка чтения свойства \"%s\" : %s")});
    Domain = KrnEnv().ActiveDirectoryDomainName;

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Пользователи:"), this));
    tvUsers = new QTreeWidget(this);
    tvUsers->setObjectName(QStringLiteral("tvUsers"));
    tvUsers->setHeaderHidden(true);
    tvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(tvUsers);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Выбранный пользователь:"), this));
    auto *form = new QFormLayout;
    edUserName = readOnlyEdit(this, "edUserName");
    edFullName = readOnlyEdit(this, "edFullName");
    edDescription = readOnlyEdit(this, "edDescription");
    chbxAccountDisabled = readOnlyCheck(this, "chbxAccountDisabled", QStringLiteral("Пользователь не доступен"));
    edObjectGUID = readOnlyEdit(this, "edObjectGUID");
    form->addRow(QStringLiteral("Имя:"), edUserName);
    form->addRow(QStringLiteral("Полное имя:"), edFullName);
    form->addRow(QStringLiteral("Описание:"), edDescription);
    form->addRow(QString(), chbxAccountDisabled);
    form->addRow(QStringLiteral("objectGUID:"), edObjectGUID);
    right->addLayout(form);
    gbOCS = new QGroupBox(QStringLiteral("Информация для Office Communicator:"), this);
    gbOCS->setObjectName(QStringLiteral("gbOCS"));
    auto *ocs = new QFormLayout(gbOCS);
    chbxOCSUserEnabled = readOnlyCheck(gbOCS, "chbxOCSUserEnabled", QStringLiteral("Доступный пользователь"));
    edOCSPrimaryUserAddress = readOnlyEdit(gbOCS, "edOCSPrimaryUserAddress");
    ocs->addRow(QString(), chbxOCSUserEnabled);
    ocs->addRow(QStringLiteral("Адрес для входа:"), edOCSPrimaryUserAddress);
    right->addWidget(gbOCS);
    lbErrors = new QLabel(this);
    lbErrors->setObjectName(QStringLiteral("lbErrors"));
    lbErrors->setWordWrap(true);
    lbErrors->setStyleSheet(QStringLiteral("color: maroon"));
    lbErrors->hide();
    right->addWidget(lbErrors);
    right->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *panes = new QHBoxLayout;
    panes->addLayout(left, 2);
    panes->addLayout(right, 3);
    auto *all = new QVBoxLayout(this);
    all->addLayout(panes, 1);
    all->addLayout(buttons);
    // The size is set before the centring further down, which uses rect(): in a screen area of
    // 1920 by 1040 at the origin, a window of 700 by 400 goes to 610, 320.
    resize(700, 400);

    // An Exception raised while reading becomes a message here instead of travelling on into Qt's
    // signal delivery.
    connect(tvUsers, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        try {
            tvUsersChange(node);
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // Without a factory directory_ stays null; the window still opens, and choosing a user node
    // then reports that there is no directory.
    if (DirectoryServiceFactory())
        directory_ = DirectoryServiceFactory()();
    // Centred on the screen.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TfmChooseUserFromActiveD::~TfmChooseUserFromActiveD() { ClearUsers(); }

// A change of the current node during the insertion is ignored through filling_, which the scope
// guard resets even if something throws. An empty path is not stored, which marks the node as a
// folder.
QTreeWidgetItem *TfmChooseUserFromActiveD::AddUser(const QString &Name, const QString &Path, QTreeWidgetItem *Parent)
{
    filling_ = true;
    const auto done = OnScopeExit([this] { filling_ = false; });
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvUsers);
    node->setText(0, Name);
    if (!Path.isEmpty())
        node->setData(0, chooseaduser_cpp::PathRole, Path);
    return node;
}

void TfmChooseUserFromActiveD::ClearUsers()
{
    // Clearing the tree can change the current node, and the flag keeps tvUsersChange from reading
    // a user for it.
    filling_ = true;
    const auto done = OnScopeExit([this] { filling_ = false; });
    tvUsers->clear();
}

void TfmChooseUserFromActiveD::UpdatePropertyData(const TDirectoryEntry *usr, QWidget *C, const QString &Attribute,
                                                  QStringList *AErrorList)
{
    if (!usr)
        throw Exception(QStringLiteral("UpdatePropertyData : usr is not assigned"));
    if (!C)
        throw Exception(QStringLiteral("UpdatePropertyData : C is not assigned"));
    if (!AErrorList)
        throw Exception(QStringLiteral("UpdatePropertyData : AErrorList is not assigned"));
    // The control is emptied and disabled before anything is read and enabled again as the last
    // step, so a missing attribute or an exception on the way leaves no value of the previous user
    // behind.
    C->setEnabled(false);
    chooseaduser_cpp::clearControl(C);
    if (!usr->Has(Attribute)) {
        AErrorList->append(LC1->FormatConst(2, Attribute, QStringLiteral("значение не задано")));
        return;
    }
    if (auto *e = qobject_cast<QLineEdit *>(C)) {
        e->setText(usr->Text(Attribute));
        // setText leaves the cursor at the end, which would show the tail of a long value; this
        // brings its beginning into view.
        e->setCursorPosition(0);
    }
    else if (auto *b = qobject_cast<QCheckBox *>(C))
        b->setChecked(usr->Boolean(Attribute));
    C->setEnabled(true);
}

// A null node or a folder returns early and leaves the data of the user shown before in place.
void TfmChooseUserFromActiveD::tvUsersChange(QTreeWidgetItem *Node)
{
    if (filling_ || !Node)
        return;
    const QString path = Node->data(0, chooseaduser_cpp::PathRole).toString();
    if (path.isEmpty())
        return;
    if (!directory_)
        throw EDirectoryError(QStringLiteral("No directory"));
    const QString fullName = QStringLiteral("displayName"), description = QStringLiteral("description"),
                  guid = QStringLiteral("objectGUID"), control = QStringLiteral("userAccountControl");
    // The object is read before any field is touched, so a read that raises keeps the previous
    // user's data on show. The caller's credentials go along under LDAP, otherwise default ones
    // do.
    const TDirectoryEntry usr =
        directory_->ReadObject(Domain, path,
                               {fullName, description, guid, control, QStringLiteral("objectClass"),
                                QLatin1String(AdAttrUserEnabled), QLatin1String(AdAttrSignInAddress)},
                               LDAP ? Credentials : TDirectoryCredentials());
    // Each field is emptied and disabled while it is read.
    auto fill = [](QWidget *c, bool readable, const std::function<void()> &set) {
        c->setEnabled(false);
        chooseaduser_cpp::clearControl(c);
        if (!readable)
            return;
        set();
        // Not reached when set() raises, so such a field stays empty and disabled.
        c->setEnabled(true);
    };
    fill(edUserName, true, [&] { edUserName->setText(Node->text(0)); });
    fill(edFullName, usr.Has(fullName), [&] { edFullName->setText(usr.Text(fullName)); });
    fill(edDescription, usr.Has(description), [&] { edDescription->setText(usr.Text(description)); });
    // value(0) yields a default value instead of failing when the object has no GUID, and an empty
    // hex text then keeps the field disabled.
    const QString hex = DirectoryGuidHex(usr.Values(guid).value(0));
    fill(edObjectGUID, !hex.isEmpty(), [&] {
        // Conversion needs both LDAP and ConvertGUIDs. btnOKClick copies the text of this edit, so
        // the choice also decides the form the caller receives.
        edObjectGUID->setText(LDAP && ConvertGUIDs ? DirectoryGuidToText(hex) : hex);
        edObjectGUID->setCursorPosition(0);
    });
    fill(chbxAccountDisabled, usr.Has(control), [&] { chbxAccountDisabled->setChecked(usr.AccountDisabled()); });
    // Error lines are gathered for the two messenger attributes; a missing full name, description
    // or GUID just leaves its field disabled.
    QStringList errors;
    UpdatePropertyData(&usr, chbxOCSUserEnabled, QLatin1String(AdAttrUserEnabled), &errors);
    UpdatePropertyData(&usr, edOCSPrimaryUserAddress, QLatin1String(AdAttrSignInAddress), &errors);
    lbErrors->setText(LC1->GetConst(1) + QStringLiteral(":\n") + errors.join(QLatin1Char('\n')));
    lbErrors->setVisible(!errors.isEmpty());
}

void TfmChooseUserFromActiveD::btnOKClick()
{
    // Result belongs to the caller, may be null, and must live until the window is closed. The
    // text is empty when no GUID is on show, for instance when no user was chosen.
    if (Result)
        Result->Text = edObjectGUID->text();
    done(QDialog::Accepted);
}

void TfmChooseUserFromActiveD::btnCancelClick() { done(QDialog::Rejected); }
