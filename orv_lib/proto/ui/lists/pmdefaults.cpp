// The memory of pop-up menus' default items.
#include "orv_lib/proto/ui/lists/pmdefaults.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/proto/ui/forms/msghook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace pmdefaults_cpp {

// Passed as the default when reading, so that a key absent from the file can be told from one
// stored with an empty value.
const QString missingValue = QStringLiteral("!@$%^&*()");
const char *const tagProperty = "Tag";

// Once this returns, the menu is known to be non-null and to hold at least one action.
void validate(const QMenu *menu)
{
    if (!menu || menu->actions().isEmpty())
        throw EDBKernelError(QStringLiteral("CommonProcs.ValidatePMDefault.Error"));
}

QString join(const QString &dir, const QString &file) { return QDir(dir).filePath(file); }

// The menu's own items: those before the default-settings submenu and its
// separator.
QList<QAction *> ownItems(const QMenu *menu)
{
    QList<QAction *> out;
    const QList<QAction *> all = menu->actions();
    // Separators inside the menu stay in the result, so that positions match those SetupPMDefaults
    // stored in the submenu's items. PMSetDefaultClick relies on getting the same list again.
    for (int i = 0; i < all.size(); ++i) {
        QAction *a = all.at(i);
        if (a->objectName() == PMDefaultsGroupName)
            break;
        if (a->isSeparator() && i + 1 < all.size() && all.at(i + 1)->objectName() == PMDefaultsGroupName)
            break;
        out << a;
    }
    return out;
}

// A result other than null also tells that the menu has already been set up.
QMenu *groupMenu(const QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == PMDefaultsGroupName)
            return a->menu();
    return nullptr;
}

// Null when there is no owner form or the form does not implement the interface; callers then use
// their own defaults.
IPopupMenuDefaults *ownerIntf(const QMenu *menu) { return dynamic_cast<IPopupMenuDefaults *>(PMOwnerForm(menu)); }

void updateButtons(QMenu *menu)
{
    QWidget *form = PMOwnerForm(menu);
    QAction *def = menu->defaultAction();
    if (!form || !def)
        return;
    IPopupMenuDefaults *intf = ownerIntf(menu);
    // Shows the default item's text on the form's tool buttons that open this menu; a form with
    // the interface can refuse this button by button.
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (b->menu() == menu && (!intf || intf->AllowButtonCaption(menu, b)))
            b->setText(def->text());
}

} // namespace pmdefaults_cpp

TPMDefaultChangedEvent::TPMDefaultChangedEvent(QMenu *Menu)
    : QEvent(OrvMessageEventType(PMDefaultChangedMessage)), Menu(Menu)
{
}

// Gives 0 for a null menu and for one whose tag was never set, which GetPMDefaultsKey reads as "no
// tag".
int PMTag(const QMenu *Menu) { return Menu ? Menu->property(pmdefaults_cpp::tagProperty).toInt() : 0; }

void SetPMTag(QMenu *Menu, int Tag)
{
    if (Menu)
        Menu->setProperty(pmdefaults_cpp::tagProperty, Tag);
}

QWidget *PMOwnerForm(const QMenu *Menu)
{
    // Menus are windows too, so they are passed over; otherwise a submenu would find its parent
    // menu instead of the form.
    for (QObject *o = Menu ? Menu->parent() : nullptr; o; o = o->parent())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow() && !qobject_cast<QMenu *>(w))
            return w;
    return nullptr;
}

// Builds the key from the form's class name, the menu's name and a suffix. With class TSample and
// menu pmPrint, tag 3 gives "TSamplepmPrint_3"; without a tag, number 2 gives "TSamplepmPrint-2".
// A positive tag wins over the number. Menu must not be null.
QString GetPMDefaultsKey(const QMenu *Menu, int Number)
{
    QString key;
    if (QWidget *form = PMOwnerForm(Menu))
        key = QString::fromLatin1(form->metaObject()->className());
    key += Menu->objectName();
    const int tag = PMTag(Menu);
    if (tag > 0)
        key += QLatin1Char('_') + QString::number(tag);
    else if (Number > 0)
        key += QLatin1Char('-') + QString::number(Number);
    return key;
}

QString BaseDir() { return QFileInfo(GetProgramFileName()).absolutePath(); }
QString WorkingDir() { return QDir::currentPath(); }

QString PMDefaultsReadFile(bool Common)
{
    using pmdefaults_cpp::join;
    if (Common)
        return join(BaseDir(), PMDefaultsFileName);
    // The user's file comes first, then one in the working directory. As writing goes to the
    // user's file, the first saved choice hides the working directory's file from then on.
    const QString user = join(GetUserSettingsPath(), PMDefaultsFileName);
    if (QFileInfo::exists(user))
        return user;
    const QString work = join(WorkingDir(), PMDefaultsFileName);
    return QFileInfo::exists(work) ? work : user;
}

QString PMDefaultsWriteFile(bool Common)
{
    return pmdefaults_cpp::join(Common ? BaseDir() : GetUserSettingsPath(), PMDefaultsFileName);
}

QAction *GetDefaultMenuItem(QMenu *Menu)
{
    pmdefaults_cpp::validate(Menu);
    return Menu->defaultAction();
}

// Restores the remembered default and appends the submenu for changing it. The tag is set before
// anything is read, since it is part of the key.
void SetupPMDefaults(QMenu *Menu, int Number, bool Common, int Tag)
{
    using namespace pmdefaults_cpp;
    validate(Menu);
    if (Tag > 0)
        SetPMTag(Menu, Tag);
    const TIniFile ini(PMDefaultsReadFile(Common));
    QString value = ini.ReadString(PMDefaultsSection, GetPMDefaultsKey(Menu, Number), missingValue);
    // A numbered menu without an entry of its own falls back to the entry saved without a number.
    if (value == missingValue)
        value = ini.ReadString(PMDefaultsSection, GetPMDefaultsKey(Menu, 0), missingValue);
    const QList<QAction *> items = ownItems(Menu);
    // An empty stored name matches nothing, so actions without an object name are not picked by
    // accident.
    for (QAction *a : items)
        if (!a->isSeparator() && !value.isEmpty() && a->objectName() == value) {
            Menu->setDefaultAction(a);
            break;
        }
    // A second call only restores the default; going on would add the submenu twice.
    if (groupMenu(Menu))
        return;
    if (!Menu->defaultAction()) {
        // Position 0 is used unless the form names another. A position out of range or on a
        // separator leaves the menu without a default.
        int index = 0;
        if (IPopupMenuDefaults *intf = ownerIntf(Menu); !intf || !intf->QueryDefault(Menu, 0, index))
            index = 0;
        if (index >= 0 && index < items.size() && !items.at(index)->isSeparator())
            Menu->setDefaultAction(items.at(index));
    }

    Menu->addSeparator();
    auto *sub = new QMenu(LCText(QStringLiteral("lcPMMenu"), 1), Menu);
    sub->setObjectName(PMDefaultsGroupName);
    QAction *subItem = Menu->addMenu(sub);
    subItem->setObjectName(PMDefaultsGroupName);
    // Kept for groupNumber, so that later clicks build the same key as this call.
    subItem->setData(Number);
    auto *group = new QActionGroup(sub);
    group->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        QAction *a = items.at(i);
        if (a->isSeparator())
            continue;
        QAction *r = sub->addAction(a->text());
        r->setObjectName(a->objectName() + QStringLiteral("SetDefault"));
        r->setVisible(a->isVisible());
        r->setCheckable(true);
        r->setActionGroup(group);
        // Holds the position plus one, negative for the common file: the third item is 3 or -3.
        // The shift by one is needed because 0 could not carry a sign.
        r->setData(Common ? -(i + 1) : i + 1);
        r->setChecked(a == Menu->defaultAction());
        QObject::connect(r, &QAction::triggered, r, [r] { PMSetDefaultClick(r); });
    }
    sub->addSeparator();
    QAction *reset = sub->addAction(LCText(QStringLiteral("lcPMMenu"), 2));
    reset->setObjectName(PMResetDefaultsName);
    reset->setData(Common ? -1 : 1);
    QObject::connect(reset, &QAction::triggered, reset, [reset] { PMResetDefaultClick(reset); });
    updateButtons(Menu);
}

namespace pmdefaults_cpp {
// The menu set up with the submenu holding Item.
QMenu *menuOfGroupItem(QAction *item, QMenu *&sub)
{
    // Relies on the parents given in SetupPMDefaults: the action belongs to the submenu and the
    // submenu to the menu.
    sub = item ? qobject_cast<QMenu *>(item->parent()) : nullptr;
    return sub ? qobject_cast<QMenu *>(sub->parent()) : nullptr;
}
int groupNumber(QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == PMDefaultsGroupName)
            return a->data().toInt();
    return 0;
}
} // namespace pmdefaults_cpp

void PMSetDefaultClick(QAction *Item)
{
    using namespace pmdefaults_cpp;
    QMenu *sub = nullptr;
    QMenu *menu = menuOfGroupItem(Item, sub);
    if (!menu)
        return;
    const int tag = Item->data().toInt();
    const QList<QAction *> items = ownItems(menu);
    // Undoes the coding of the item data: -3 becomes position 2. The range check covers a menu
    // that has lost items since it was set up.
    const int pos = qAbs(tag) - 1;
    if (pos < 0 || pos >= items.size())
        return;
    QAction *def = items.at(pos);
    menu->setDefaultAction(def);
    // The sign of the data selects the common or the user's file.
    TIniFile ini(PMDefaultsWriteFile(tag < 0));
    ini.WriteString(PMDefaultsSection, GetPMDefaultsKey(menu, groupNumber(menu)), def->objectName());
    Item->setChecked(true);
    updateButtons(menu);
    // Posted rather than sent, so the form handles it after this click is done; Qt takes ownership
    // of the event.
    if (QWidget *form = PMOwnerForm(menu))
        QCoreApplication::postEvent(form, new TPMDefaultChangedEvent(menu));
}

void PMResetDefaultClick(QAction *Item)
{
    using namespace pmdefaults_cpp;
    QMenu *sub = nullptr;
    QMenu *menu = menuOfGroupItem(Item, sub);
    if (!menu)
        return;
    menu->setDefaultAction(nullptr);
    for (QAction *a : sub->actions())
        if (a->isCheckable())
            a->setChecked(false);
    if (QActionGroup *g = sub->actions().isEmpty() ? nullptr : sub->actions().constFirst()->actionGroup()) {
        // An exclusive group keeps one checked: release it for the reset.
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (QAction *a : g->actions())
            a->setChecked(false);
    }
    int answer = 0;
    IPopupMenuDefaults *intf = ownerIntf(menu);
    // The stored key is deleted only when the owner form has the interface and agrees to this
    // query; the 1 here stands against the 0 passed during setup.
    if (intf && intf->QueryDefault(menu, 1, answer)) {
        TIniFile ini(PMDefaultsWriteFile(Item->data().toInt() < 0));
        ini.DeleteKey(PMDefaultsSection, GetPMDefaultsKey(menu, groupNumber(menu)));
    }
}

// Throws for a null or empty menu through GetDefaultMenuItem. A hidden or disabled default is not
// triggered; the menu then opens below the control, if one is given.
void ClickDefaultOrPopup(QMenu *Menu, QWidget *Control)
{
    QAction *def = GetDefaultMenuItem(Menu);
    if (def && def->isVisible() && def->isEnabled()) {
        def->trigger();
        return;
    }
    if (Control)
        Menu->popup(Control->mapToGlobal(QPoint(0, Control->height())));
}
