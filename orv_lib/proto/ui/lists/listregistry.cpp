/*
 * Keeps two process-wide tables of list windows, one by window name and one by table name, and
 * builds filter field names and menu copies. Both tables hold guarded pointers, so a destroyed
 * window reads as null, and each removal also sweeps such dead entries. They treat a repeated name
 * in opposite ways: the open lists keep the first window, the table lists take the last. The
 * open-list registry is created on demand and dropped by FreeOpenLists after its windows.
 */
#include "orv_lib/proto/ui/lists/listregistry.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/lists/listform.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <memory>

namespace listregistry_cpp {

// Returns the owning pointer itself, so callers can test for a registry without making one, and
// can reset it.
std::unique_ptr<TOpenListRegistry> &openLists()
{
    static std::unique_ptr<TOpenListRegistry> registry;
    return registry;
}

QList<QPair<QString, QPointer<TDBListForm>>> &tableLists()
{
    static QList<QPair<QString, QPointer<TDBListForm>>> items;
    return items;
}

} // namespace listregistry_cpp

// ------------------------------------------------------------ open lists

void TOpenListRegistry::Register(const QString &Name, TDBListForm *List)
{
    for (const auto &p : items_)
        if (p.first.compare(Name, Qt::CaseInsensitive) == 0)
            return;
    items_.append({Name, List});
}

TDBListForm *TOpenListRegistry::Find(const QString &Name, const QString &ClassName) const
{
    for (const auto &p : items_)
        if (p.first.compare(Name, Qt::CaseInsensitive) == 0) {
            TDBListForm *list = p.second;
            // A list embedded in a parent widget is not offered for reuse. The search ends at the
            // first match, as Register keeps names unique.
            if (list && list->ClassName() == ClassName && !list->parentWidget())
                return list;
            return nullptr;
        }
    return nullptr;
}

void TOpenListRegistry::Unregister(TDBListForm *List)
{
    items_.removeIf([List](const auto &p) { return p.second == List || !p.second; });
}

TOpenListRegistry *GetOpenListRegistry()
{
    auto &r = listregistry_cpp::openLists();
    if (!r)
        r = std::make_unique<TOpenListRegistry>();
    return r.get();
}

void RegisterOpenList(const QString &Name, TDBListForm *List) { GetOpenListRegistry()->Register(Name, List); }

TDBListForm *FindOpenList(const QString &Name, const QString &ClassName)
{
    return GetOpenListRegistry()->Find(Name, ClassName);
}

void UnregisterOpenList(TDBListForm *List)
{
    // Looks at the pointer directly: going through GetOpenListRegistry would create a registry
    // just to remove nothing from it.
    if (auto &r = listregistry_cpp::openLists())
        r->Unregister(List);
}

void FreeOpenLists()
{
    auto &r = listregistry_cpp::openLists();
    if (!r)
        return;
    // Each list leaves the registry in its destructor.
    QList<QPointer<TDBListForm>> lists;
    // The lists are copied first because each deletion removes pairs from the registry. The copies
    // are guarded pointers, so a list destroyed along with an earlier one is null here and its
    // delete does nothing.
    for (int i = 0; i < r->Count(); ++i)
        lists.append(r->List(i));
    for (const QPointer<TDBListForm> &list : lists)
        delete list.data();
    r.reset();
}

// ------------------------------------------------------------ active filters

void TActiveFilterForTable::Register(const QString &TableName, TDBListForm *List)
{
    auto &items = listregistry_cpp::tableLists();
    for (auto &p : items)
        if (p.first.compare(TableName, Qt::CaseInsensitive) == 0) {
            // The newer list takes over the entry, and the earlier one is not restored when the
            // newer unregisters.
            p.second = List;
            return;
        }
    items.append({TableName, List});
}

void TActiveFilterForTable::Unregister(TDBListForm *List)
{
    listregistry_cpp::tableLists().removeIf([List](const auto &p) { return p.second == List || !p.second; });
}

TDBListForm *TActiveFilterForTable::Find(const QString &TableName)
{
    for (const auto &p : listregistry_cpp::tableLists())
        if (p.first.compare(TableName, Qt::CaseInsensitive) == 0)
            return p.second;
    return nullptr;
}

int TActiveFilterForTable::Count() { return int(listregistry_cpp::tableLists().size()); }

TDBListForm *FindListForActiveFilter(const QString &TableName)
{
    TDBListForm *list = TActiveFilterForTable::Find(TableName);
    return list && list->Cache() && list->Cache()->Active() ? list : nullptr;
}

QString MakeActiveFilterFieldName(const QString &Key, const QString &Name)
{
    const QString af = QStringLiteral("AF_");
    // A name of 28 characters or more fills the field alone: 3 + 28 = 31.
    if (af.size() + Name.size() > 30)
        return af + Name.left(28);
    // With "BARCODE" (7) a key of 20 fits exactly, 3 + 20 + 1 + 7 = 31; a key of 25 would give 36
    // and is cut to 20.
    if (af.size() + Key.size() + 1 + Name.size() >= 32)
        return af + Key.left(31 - af.size() - 1 - Name.size()) + QLatin1Char('_') + Name;
    return af + Key + QLatin1Char('_') + Name;
}

// ------------------------------------------------------------ menus

QAction *CopyMenuItemTree(QAction *Item, bool KeepDisabled)
{
    auto *copy = new QAction(Item->text(), Item->parent());
    copy->setObjectName(Item->objectName());
    copy->setIcon(Item->icon());
    copy->setShortcut(Item->shortcut());
    copy->setCheckable(Item->isCheckable());
    copy->setChecked(Item->isChecked());
    copy->setEnabled(Item->isEnabled());
    // The copy only forwards its click; text, check mark and enabled state are taken once and do
    // not follow the item later.
    QObject::connect(copy, &QAction::triggered, Item, &QAction::trigger);
    if (QMenu *sub = Item->menu()) {
        auto *menu = new QMenu(Item->text());
        // The menu has no parent and setMenu does not take ownership, so its life is tied to the
        // copy here.
        QObject::connect(copy, &QObject::destroyed, menu, &QObject::deleteLater);
        for (QAction *child : sub->actions()) {
            if (!child->isVisible())
                continue;
            if (child->isSeparator()) {
                menu->addSeparator();
            } else if (child->isEnabled() || KeepDisabled) {
                QAction *c = CopyMenuItemTree(child, KeepDisabled);
                // The recursive call gives the copy the original's parent; moving it to the new
                // menu makes it go away with that menu.
                c->setParent(menu);
                menu->addAction(c);
            } else {
                // This changes the source menu, so later copies skip the child as invisible, even
                // with KeepDisabled set.
                child->setVisible(false);
            }
        }
        copy->setMenu(menu);
    }
    return copy;
}
