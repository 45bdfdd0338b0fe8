#pragma once
// The recipient list of an internal message: entries of (kind, id, name) in
// the order they were added, optionally without duplicates.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>

struct TMsgUserInfo {
    unsigned char Kind = 0;
    qint32 ID = 0;
    QString Name;
    bool operator==(const TMsgUserInfo &o) const { return Kind == o.Kind && ID == o.ID && Name == o.Name; }
};

class TMsgUsersInfo : public TObject
{
public:
    explicit TMsgUsersInfo(bool Unique) : Unique(Unique) {}

    // Appended, unless the list is unique and holds the same entry.
    void Add(unsigned char Kind, qint32 ID, const QString &Name);
    // The first entry with the three values (the name compared exactly), -1.
    int IndexOf(unsigned char Kind, qint32 ID, const QString &Name) const;
    void Remove(unsigned char Kind, qint32 ID, const QString &Name);
    // An index outside the list does nothing.
    void Delete(int Index);
    void Clear() { Items.clear(); }
    int Count() const { return int(Items.size()); }
    // A copy of the entry; EListError for an index outside the list.
    TMsgUserInfo GetItem(int Index) const;

    QList<TMsgUserInfo> Items;
    const bool Unique;
};
