/*
 * Holds the single process-wide list of code-key handlers and picks the handler for a table and
 * its code fields. The list is made by the first call that needs it, a lookup included, so a
 * lookup after the list was freed makes a new, empty one. Removing a handler or clearing the list
 * deletes the handlers, so a pointer obtained from a lookup must not be kept across those calls.
 */
#include "orv_lib/proto/lists/codekeys.h"

namespace codekeys_cpp {
TCodeKeyHandlerList *list = nullptr;

bool sameName(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }
} // namespace codekeys_cpp

TCodeKeyHandlerList::TCodeKeyHandlerList() = default;

TCodeKeyHandlerList::~TCodeKeyHandlerList() { Clear(); }

TCodeKeyHandler *TCodeKeyHandlerList::Add(std::unique_ptr<TCodeKeyHandler> Handler)
{
    if (!Handler)
        return nullptr;
    items_.append(Handler.get());
    return Handler.release();
}

void TCodeKeyHandlerList::Remove(TCodeKeyHandler *Handler)
{
    if (items_.removeOne(Handler))
        delete Handler;
}

void TCodeKeyHandlerList::Clear()
{
    // The member is emptied before the handlers are deleted, so a handler destructor that looks at
    // the list finds no half-deleted entries.
    const QList<TCodeKeyHandler *> items = std::exchange(items_, {});
    qDeleteAll(items);
}

TCodeKeyHandlerList &EnsureCodeKeyHandlerList()
{
    if (!codekeys_cpp::list)
        codekeys_cpp::list = new TCodeKeyHandlerList;
    return *codekeys_cpp::list;
}

void FreeCodeKeyHandlerList() { delete std::exchange(codekeys_cpp::list, nullptr); }

TCodeKeyHandler *FindRegisteredObject(const QString &TableName, const QString &CodeFields)
{
    const TCodeKeyHandlerList &list = EnsureCodeKeyHandlerList();
    for (int i = 0; i < list.Count(); ++i) {
        TCodeKeyHandler *h = list.Items(i);
        QString name;
        h->GetTableName(name);
        if (!codekeys_cpp::sameName(name, TableName))
            continue;
        QString fields;
        h->GetCodeFields(fields);
        if (codekeys_cpp::sameName(fields, CodeFields))
            return h;
    }
    return nullptr;
}
