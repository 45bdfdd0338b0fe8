/*
 * Classifies the rows of a grouped list by block number, hashes group keys into ids, finds or
 * creates groups by id and compares the bracket counts of a filter text.
 */
#include "orv_lib/proto/grid/gridgroups.h"

TGridRowType GroupRowTypeOf(const QVariant &blockId)
{
    if (blockId.isNull())
        return grt_Normal;
    bool ok = false;
    const int id = blockId.toInt(&ok);
    if (!ok || id == 0)
        return grt_Normal;
    if (id > 0)
        return grt_GroupHeader;
    return id == GrandTotalBlockId ? grt_Total : grt_GroupTotal;
}

qint32 GroupIdOf(const QString &key)
{
    const QString text = key.isEmpty() ? QStringLiteral("__^emptYg_") : key;
    quint32 h = 0;
    // Unsigned arithmetic makes the overflow wrap by definition. For "ab" it yields 98, then 98 *
    // 33 + 97 = 3331.
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        h = h * 33u + text.at(i).unicode();
    return qint32(h);
}

TGrpStrings::TGrpStrings()
{
    SetSorted(true);
    SetOwnsObjects(true);
}

TGrpInfo *TGrpStrings::FindGroup(qint32 id)
{
    if (last_ && last_->Id == id)
        return last_;
    int index = -1;
    if (!TQStringList::Find(QString::number(id), index))
        return nullptr;
    last_ = Item(index);
    return last_;
}

TGrpInfo *TGrpStrings::EnsureGroup(qint32 id)
{
    if (TGrpInfo *g = FindGroup(id))
        return g;
    auto *g = new TGrpInfo(id);
    AddObject(QString::number(id), g);
    last_ = g;
    return g;
}

void TGrpStrings::Clear()
{
    // Reset first, because clearing the list deletes the groups it owns and FindGroup would
    // otherwise read through a stale pointer.
    last_ = nullptr;
    TQStringList::Clear();
}

int SumFilterBracketError(const QString &text)
{
    const int balance = int(text.count(QLatin1Char('('))) - int(text.count(QLatin1Char(')')));
    return balance > 0 ? 3 : balance < 0 ? 2 : 0;
}
