#include "orv_lib/common/lists/msgusersinfo.h"

void TMsgUsersInfo::Add(unsigned char Kind, qint32 ID, const QString &Name)
{
    if (Unique && IndexOf(Kind, ID, Name) >= 0)
        return;
    Items.append(TMsgUserInfo{Kind, ID, Name});
}

int TMsgUsersInfo::IndexOf(unsigned char Kind, qint32 ID, const QString &Name) const
{
    const TMsgUserInfo probe{Kind, ID, Name};
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i] == probe)
            return i;
    return -1;
}

void TMsgUsersInfo::Remove(unsigned char Kind, qint32 ID, const QString &Name)
{
    int i = IndexOf(Kind, ID, Name);
    if (i >= 0)
        Delete(i);
}

void TMsgUsersInfo::Delete(int Index)
{
    if (Index < 0 || Index >= Items.size())
        return;
    Items.removeAt(Index);
}

TMsgUserInfo TMsgUsersInfo::GetItem(int Index) const
{
    if (Index < 0 || Index >= Items.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), Index));
    return Items[Index];
}
