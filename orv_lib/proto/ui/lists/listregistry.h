#pragma once
// The process-wide registries of list windows: the open lists by name (the
// main form reuses a list of the same name and class and frees them all at
// the end) and the list that offers the active filters of each table (the
// one activated last).  Also the active-filter field names of a list and
// the copy of a menu tree the main form puts on a window's button.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QAction;
class QObject;
class TDBListForm;

// ------------------------------------------------------------ open lists

class TOpenListRegistry
{
public:
    // Adds the pair unless the name is already present (names ignore case).
    void Register(const QString &Name, TDBListForm *List);
    // The list of exactly that class (ClassName) under the name that has no
    // parent window; nullptr otherwise.
    TDBListForm *Find(const QString &Name, const QString &ClassName) const;
    // Removes the list's pairs.
    void Unregister(TDBListForm *List);
    int Count() const { return int(items_.size()); }
    TDBListForm *List(int Index) const { return items_.at(Index).second; }
    QString Name(int Index) const { return items_.at(Index).first; }

private:
    QList<QPair<QString, QPointer<TDBListForm>>> items_;
};

// The registry, made on first use.
TOpenListRegistry *GetOpenListRegistry();
void RegisterOpenList(const QString &Name, TDBListForm *List);
TDBListForm *FindOpenList(const QString &Name, const QString &ClassName);
template <class T>
T *FindOpenListOf(const QString &Name)
{
    return static_cast<T *>(FindOpenList(Name, T::ClassInfo()->Name()));
}
// Nothing when the registry was never made.
void UnregisterOpenList(TDBListForm *List);
// Frees every registered list (each leaves the registry as it goes), then
// the registry.
void FreeOpenLists();

// ------------------------------------------------------------ active filters

// The list that offers the active filters of a table: one per table name
// (names ignore case), the one that registered last.
class TActiveFilterForTable
{
public:
    static void Register(const QString &TableName, TDBListForm *List);
    // Removes every entry of the list.
    static void Unregister(TDBListForm *List);
    static TDBListForm *Find(const QString &TableName);
    static int Count();
};

// The registered list of the table when its cache is open, else nullptr.
TDBListForm *FindListForActiveFilter(const QString &TableName);

// "AF_<key>_<name>" never longer than 31 characters: a name that leaves no
// room for the key gives "AF_" and the first 28 characters of the name;
// otherwise a long key is cut to make exactly 31 characters.
QString MakeActiveFilterFieldName(const QString &Key, const QString &Name);

// ------------------------------------------------------------ menus

// A new action (owned by the item's parent) with the item's text and
// click; each visible child is copied when it is enabled or KeepDisabled is
// set; a visible disabled child that is not copied is hidden in the menu it
// came from.
QAction *CopyMenuItemTree(QAction *Item, bool KeepDisabled);
