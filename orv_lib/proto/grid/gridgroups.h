#pragma once
// The pieces of a grouped list view that need no widgets: the kind of a
// row by its block number, the id of a group by its key, the groups'
// member lists for group marks, and the bracket check of a sum filter.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/proto/grid/basegridoperator.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

// The block number of the grand total row.
inline constexpr int GrandTotalBlockId = -1000000;

// 0 or null: a data row; > 0 a group header (the group's number); another
// negative number a subtotal; GrandTotalBlockId the grand total.
TGridRowType GroupRowTypeOf(const QVariant &blockId);

// A 32-bit hash of the group key: from the last character to the first,
// h := h * 33 + the character's code (wrapping); an empty key hashes as
// "__^emptYg_".
qint32 GroupIdOf(const QString &key);

// One group: its id, whether it is marked and the keys of its rows.
class TGrpInfo : public TObject
{
public:
    explicit TGrpInfo(qint32 id) : Id(id) {}
    qint32 Id;
    bool Marked = false;
    TIntegerList Members;
};

// The groups by id (sorted decimal texts), each owning its TGrpInfo; the
// group used last is remembered.
class TGrpStrings : public TQStringList
{
public:
    TGrpStrings();
    // The group with the id, nullptr when none.
    TGrpInfo *FindGroup(qint32 id);
    // The group with the id, added when missing.
    TGrpInfo *EnsureGroup(qint32 id);
    TGrpInfo *Item(int index) const { return static_cast<TGrpInfo *>(GetObject(index)); }
    void Clear() override;

private:
    TGrpInfo *last_ = nullptr;
};

// The sum filter dialog's check of the brackets: 0 when balanced; 3 (its
// "missing closing brackets" text) when "(" outnumber ")", 2 ("missing
// opening brackets") when ")" outnumber "(".
int SumFilterBracketError(const QString &text);
