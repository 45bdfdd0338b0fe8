/*
 * Gathers report aggregates per group: one record for each parent id, with columns for the
 * aggregates that the expression nodes use. BuildTable lays out the columns, then
 * SetAccumulating(true) starts a run in which SelectRecord picks the group's record and
 * AccumulateAll lets the fields add the current row. During the run the records live in memory,
 * and SetAccumulating(false) writes them to the table. Afterwards the TAccFunc calls read results
 * through the same slot methods, moving to another group's record when a level asks for it and
 * back again.
 */
#include "orv_lib/expr/accumulator.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QVarLengthArray>

#include <atomic>
#include <cmath>

namespace accumulator_cpp {

const QString parentIdName = QStringLiteral("RPTGEN_PARENTID_ATTR");
const QString countName = QStringLiteral("RPTGEN_COUNTREC_ATTR");
const QString keyFieldPrefix = QStringLiteral("RPTGEN_KEYSTORAGE_FIELD_");
// Marks a bookmark of a record held in memory while accumulating.
const QByteArray pendingMark = QByteArrayLiteral("\x01pending:");

// Shared by the accumulators of the process and incremented before use, so the first item gets
// number 1.
std::atomic<int> itemCounter{0};

double floatOf(const QVariant &v) { return VariantToFloat(v); }

} // namespace accumulator_cpp

QString AggregateName(int index)
{
    // The aggregate constant is used directly as the position, so the order here must follow the
    // constants.
    static const char *const names[] = {"SUM", "AVG", "MIN", "STRSUM", "MAX", "COUNT"};
    return index >= 0 && index <= agCount ? QString::fromLatin1(names[index]) : QString();
}

int AggregateIndexOf(const QString &name)
{
    // Goes through AggregateName, so both directions share one table; an unknown name gives -1.
    for (int i = 0; i <= agCount; ++i)
        if (name.compare(AggregateName(i), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------- items

TAccItem::TAccItem(const QString &sourceName, TField *sourceField, TExprNode *sourceNode, const TAccFunc *call)
    : Number(++accumulator_cpp::itemCounter), SourceName(sourceName), SourceField(sourceField), SourceNode(sourceNode),
      Call(call)
{
}

TAccItem::~TAccItem() = default;

// Item 7 with SUM gives 7SUM. The number keeps the columns of two items apart even when both have
// the same source name, as a call with its own item can cause.
QString TAccItem::FieldNameOf(int aggregate) const { return QString::number(Number) + AggregateName(aggregate); }

QString TAccItem::AvgCountFieldName() const { return QString::number(Number) + QStringLiteral("AVGCOUNT"); }

// The strings of STRSUM stay in Lists, and the record holds only a list's position plus 1: the
// value 3 means Lists[2]. A null or out-of-range number means that the record has no list yet, and
// the result is null. The item keeps ownership of the list.
TStringList *TAccItem::CurrentList() const
{
    TField *f = Fields[agStrSum];
    if (!f)
        return nullptr;
    int n = 0;
    // Reading through the slot also sees a record still held in memory; the field itself shows
    // only the table's current record.
    if (Accumulator && Slots[agStrSum] >= 0) {
        if (Accumulator->SlotIsNull(Slots[agStrSum]))
            return nullptr;
        n = int(Accumulator->SlotFloat(Slots[agStrSum]));
    } else {
        if (f->IsNull())
            return nullptr;
        n = f->AsInteger();
    }
    return n >= 1 && n <= int(Lists.size()) ? Lists[size_t(n - 1)].get() : nullptr;
}

// ---------------------------------------------------------------- keys

TKeyStorage::TKeyStorage() = default;
TKeyStorage::~TKeyStorage() = default;

QString TKeyStorage::GetDisplayName() const
{
    QString s;
    for (TExprNode *n : KeyNodes.Nodes())
        s += n->GetText();
    return s;
}

// Starts a run with no keys seen. Without key nodes no table is made, so Active() stays false and
// TAccField::Accumulate does no key filtering.
void TKeyStorage::Prepare()
{
    using namespace accumulator_cpp;
    table_.reset();
    seen_.clear();
    if (KeyNodes.Count() == 0)
        return;
    table_ = std::make_unique<TClientDataSet>();
    table_->FieldDefs().Add(parentIdName, ftInteger);
    QStringList names{parentIdName};
    for (int i = 0; i < KeyNodes.Count(); ++i) {
        TExprNode *n = KeyNodes.GetNode(i);
        const QString name = keyFieldPrefix + QString::number(i);
        switch (n->Kind) {
        case ekString:
            // The size is kept at 1 or more, even for a node whose Length is 0.
            table_->FieldDefs().Add(name, ftString, std::max(n->Length, 1));
            break;
        case ekBool:
            table_->FieldDefs().Add(name, ftBoolean);
            break;
        default:
            table_->FieldDefs().Add(name, ftFloat);
            break;
        }
        names << name;
    }
    // The parent id leads the unique index, so the same key values may occur once under each
    // parent.
    table_->AddIndex(QStringLiteral("KEYS"), names.join(u';'), ixUnique);
    table_->SetLogChanges(false);
    table_->CreateDataSet();
    table_->SetIndexName(QStringLiteral("KEYS"));
}

void TKeyStorage::Clear()
{
    seen_.clear();
    if (table_)
        table_->Close();
    table_.reset();
}

bool TKeyStorage::Active() const { return table_ && table_->Active(); }

// Returns true the first time a key tuple is met under this parent. Parent 5 with key x gives
// true, then false when repeated, while parent 6 with key x gives true again. Prepare must have
// made the table before.
bool TKeyStorage::AddKey(int parentId)
{
    // The tuple as bytes: the parent id, then per key a tag and its value;
    // the key row is made only for a new tuple.
    QVarLengthArray<QVariant, 4> values;
    QByteArray &tuple = scratch_;
    // Keeps the buffer's capacity for the next row, where clear() would release it.
    tuple.resize(0);
    auto put = [&tuple](const void *p, qsizetype n) { tuple.append(static_cast<const char *>(p), n); };
    put(&parentId, sizeof parentId);
    for (TExprNode *n : KeyNodes.Nodes()) {
        QVariant v = n->Eval();
        if (VariantIsNull(v)) {
            tuple.append('N');
            v = QVariant();
        } else if (n->Kind == ekString) {
            const QString t = VariantToStr(v);
            const qsizetype len = t.size();
            tuple.append('S');
            // The length keeps neighbouring strings apart: without it the keys "aS" and "b" could
            // yield the same bytes as other splits of the same text.
            put(&len, sizeof len);
            put(t.constData(), len * qsizetype(sizeof(QChar)));
            v = t;
        } else if (n->Kind == ekBool) {
            const bool b = VariantToBool(v);
            tuple.append(b ? 'T' : 'F');
            v = b;
        } else {
            double d = VariantToFloat(v);
            if (d == 0)
                d = 0; // -0 and 0 are one key
            tuple.append('D');
            put(&d, sizeof d);
            v = d;
        }
        values.append(v);
    }
    if (seen_.contains(tuple))
        return false;
    // A deep copy: inserting scratch_ itself would share its buffer with the set and force the
    // next call to allocate a new one.
    seen_.insert(QByteArray(tuple.constData(), tuple.size()));
    QVariantList key{parentId};
    for (const QVariant &v : values)
        key << v;
    table_->AppendRecord(key);
    return true;
}

TKeyStorage *TKeyStorageList::Add()
{
    items_.push_back(std::make_unique<TKeyStorage>());
    return items_.back().get();
}

// A storage has no name of its own; it is known by the joined texts of its key nodes, compared
// without regard to case.
TKeyStorage *TKeyStorageList::FindByName(const QString &name) const
{
    for (const auto &k : items_)
        if (k->GetDisplayName().compare(name, Qt::CaseInsensitive) == 0)
            return k.get();
    return nullptr;
}

// The name isn't stored in an added storage. It can be found under that name only after the caller
// has added key nodes whose texts join up to it.
TKeyStorage *TKeyStorageList::FindOrAdd(const QString &name)
{
    if (TKeyStorage *k = FindByName(name))
        return k;
    return Add();
}

void TKeyStorageList::PrepareAll()
{
    for (const auto &k : items_)
        k->Prepare();
}

void TKeyStorageList::ClearAll()
{
    for (const auto &k : items_)
        k->Clear();
}

// ------------------------------------------------------------ accumulator

TAccumulator::TAccumulator(IRptGenerator *owner) : owner_(owner), table_(std::make_unique<TOrvClientDataSet>()) {}

TAccumulator::~TAccumulator() = default;

// Fields over the same source share one item, so SUM and AVG of one field use the same source and
// differ only in their columns. The call is part of the identity: an item made for one call is not
// given to another. On a match the passed field and node are ignored. The items are held by
// pointer, so the result stays valid while the list grows.
TAccItem *TAccumulator::FindOrAddItem(const QString &sourceName, TField *sourceField, TExprNode *sourceNode,
                                      const TAccFunc *call)
{
    for (const auto &i : items_)
        if (i->Call == call && i->SourceName.compare(sourceName, Qt::CaseInsensitive) == 0)
            return i.get();
    items_.push_back(std::make_unique<TAccItem>(sourceName, sourceField, sourceNode, call));
    items_.back()->Accumulator = this;
    return items_.back().get();
}

void TAccumulator::UseAggregate(TAccItem *item, int aggregate)
{
    // COUNT needs no bit or column of its own, as each record carries a row count anyway.
    if (aggregate >= agSum && aggregate <= agMax)
        item->Used |= 1 << aggregate;
}

// Recomputed from the registered fields rather than only added to, so an item that a field has
// left in SetTag loses the columns nobody else needs.
void TAccumulator::UpdateUsedAggregates()
{
    for (const auto &item : items_)
        item->Used = 0;
    for (TAccField *f : fields_)
        UseAggregate(f->Item(), f->Aggregate());
}

// Prepares an empty table for a run. An item numbered 3 with SUM and AVG gives the columns parent
// id, 3SUM, 3AVG, 3AVGCOUNT and the row count. Fields must be registered and calls tagged before
// this, since only aggregates marked as used get a column; the others are left with a null field
// and slot -1.
void TAccumulator::BuildTable()
{
    using namespace accumulator_cpp;
    UpdateUsedAggregates();
    dropPending();
    TOrvClientDataSet *t = table_.get();
    std::vector<std::pair<QString, TFieldType>> columns{{parentIdName, ftInteger}};
    for (const auto &item : items_) {
        for (int a = agSum; a <= agMax; ++a) {
            if (!item->IsUsed(a))
                continue;
            columns.emplace_back(item->FieldNameOf(a), a == agStrSum ? ftInteger : ftFloat);
            if (a == agAvg)
                columns.emplace_back(item->AvgCountFieldName(), ftInteger);
        }
    }
    columns.emplace_back(countName, ftInteger);
    if (t->Active() && columns == tableColumns_) {
        // The same columns as the last run's: its records go.
        t->Cancel();
        t->EmptyDataSet();
    } else {
        // Built again for every run of a generator that uses other
        // aggregates.
        t->Close();
        t->FieldDefs().Clear();
        t->IndexDefs().Clear();
        for (const auto &[name, type] : columns)
            t->FieldDefs().Add(name, type);
        t->AddIndex(QStringLiteral("PARENT"), parentIdName, ixPrimary | ixUnique);
        t->SetLogChanges(false);
        t->CreateDataSet();
        tableColumns_ = std::move(columns);
    }
    // FindKey searches the active index, and the calls here pass it just a parent id.
    t->SetIndexName(QStringLiteral("PARENT"));
    parentIdField_ = t->FieldByName(parentIdName);
    countField_ = t->FieldByName(countName);
    // A slot is the field's position in the table. The same number indexes Values and Nulls of a
    // pending record, which lets the slot methods work on either store.
    const auto slotOf = [t](TField *f) {
        for (int i = 0; f && i < t->FieldCount(); ++i)
            if (t->Fields()[i] == f)
                return i;
        return -1;
    };
    for (const auto &item : items_) {
        for (int a = agSum; a <= agMax; ++a) {
            item->Fields[size_t(a)] = item->IsUsed(a) ? t->FieldByName(item->FieldNameOf(a)) : nullptr;
            item->Slots[size_t(a)] = slotOf(item->Fields[size_t(a)]);
        }
        item->AvgCountField = item->IsUsed(agAvg) ? t->FieldByName(item->AvgCountFieldName()) : nullptr;
        item->AvgCountSlot = slotOf(item->AvgCountField);
    }
    // The key tuples of the last run must go as well, or its keys would be refused as repeats in
    // this one.
    KeyStorages.PrepareAll();
}

// Undoes the whole setup, not just the data. The items and key storages are destroyed here, so
// field and call nodes made earlier must not be evaluated afterwards. Nodes themselves are only
// forgotten, not deleted.
void TAccumulator::ClearTable()
{
    dropPending();
    TOrvClientDataSet *t = table_.get();
    t->Close();
    t->FieldDefs().Clear();
    t->IndexDefs().Clear();
    tableColumns_.clear();
    items_.clear();
    fields_.clear();
    calls_.clear();
    parentIdField_ = countField_ = nullptr;
    KeyStorages.ClearAll();
    KeyStorages.Clear();
    accumulating_ = false;
}

void TAccumulator::postPending()
{
    if (table_->State() == dsEdit || table_->State() == dsInsert)
        table_->Post();
}

void TAccumulator::SetAccumulating(bool b)
{
    if (table_->Active()) {
        // Leaving a run moves the records from memory to the table first, because from then on the
        // slot methods read the table.
        if (!b && accumulating_)
            flushPending();
        postPending();
    }
    accumulating_ = b;
}

bool TAccumulator::inMemory() const { return accumulating_ && table_->Active(); }

// Gives -1 when no table has been built, which is also the id that level 1 selects in
// TAccFunc::selectLevel.
int TAccumulator::CurrentParentId() const
{
    if (inMemory() && current_ >= 0)
        return current().ParentId;
    return parentIdField_ ? parentIdField_->AsInteger() : -1;
}

int TAccumulator::CurrentCount() const
{
    if (inMemory() && current_ >= 0)
        return current().Count;
    return countField_ ? countField_->AsInteger() : 0;
}

// Brings the record of a parent id into memory and returns its position in pending_. Values start
// as null, or as the table's values when the record exists there, so that accumulating carries on
// from them. Records are only appended until dropPending, which keeps positions in current_,
// pendingIndex_ and bookmarks valid.
int TAccumulator::loadPending(int parentId)
{
    TPendingRecord r;
    r.ParentId = parentId;
    const int n = table_->FieldCount();
    r.Values.assign(size_t(n), 0.0);
    r.Nulls.assign(size_t(n), 1);
    if (table_->FindKey({parentId})) {
        r.InTable = true;
        r.Count = countField_->AsInteger();
        for (int i = 0; i < n; ++i) {
            TField *f = table_->Fields()[i];
            if (f == parentIdField_ || f == countField_ || f->IsNull())
                continue;
            r.Nulls[size_t(i)] = 0;
            r.Values[size_t(i)] = f->AsFloat();
        }
    }
    pending_.push_back(std::move(r));
    const int at = int(pending_.size()) - 1;
    pendingIndex_.insert(parentId, at);
    return at;
}

// The three belong together: an index or current position left behind would point into an emptied
// vector.
void TAccumulator::dropPending()
{
    pending_.clear();
    pendingIndex_.clear();
    current_ = -1;
}

// Writes the records held in memory to the table and then returns to the one that was current, now
// as a table record.
void TAccumulator::flushPending()
{
    if (pending_.empty())
        return;
    std::vector<TPendingRecord> records;
    // Taking the records out first leaves the pending state empty before the table is touched.
    records.swap(pending_);
    const int currentParent = current_ >= 0 ? records[size_t(current_)].ParentId : 0;
    const bool hadCurrent = current_ >= 0;
    dropPending();
    postPending();
    TOrvClientDataSet *t = table_.get();
    const int n = t->FieldCount();
    for (const TPendingRecord &r : records) {
        // InTable tells whether the record came from the table; one that is no longer found is
        // appended like a new one.
        if (r.InTable && t->FindKey({r.ParentId})) {
            t->Edit();
        } else {
            t->Append();
            parentIdField_->SetAsInteger(r.ParentId);
        }
        countField_->SetAsInteger(r.Count);
        for (int i = 0; i < n; ++i) {
            TField *f = t->Fields()[i];
            if (f == parentIdField_ || f == countField_)
                continue;
            if (r.Nulls[size_t(i)]) {
                // An appended record starts with null fields, so only an existing one needs
                // clearing.
                if (r.InTable)
                    f->Clear();
            } else if (f->DataType() == ftInteger) {
                f->SetAsInteger(int(r.Values[size_t(i)]));
            } else {
                f->SetAsFloat(r.Values[size_t(i)]);
            }
        }
        t->Post();
    }
    if (hadCurrent)
        t->FindKey({currentParent});
}

// As in the other slot methods, the slot must be a real column: it is used as an index unchecked,
// and -1 marks an unused aggregate. Callers test the item's field first.
bool TAccumulator::SlotIsNull(int slot) const
{
    if (inMemory() && current_ >= 0)
        return current().Nulls[size_t(slot)] != 0;
    return table_->Fields()[slot]->IsNull();
}

double TAccumulator::SlotFloat(int slot) const
{
    if (inMemory() && current_ >= 0) {
        const TPendingRecord &r = current();
        // Null reads as 0, so that a first SUM or AVG value can simply be added.
        return r.Nulls[size_t(slot)] ? 0.0 : r.Values[size_t(slot)];
    }
    return table_->Fields()[slot]->AsFloat();
}

QVariant TAccumulator::SlotValue(int slot) const
{
    if (inMemory() && current_ >= 0) {
        const TPendingRecord &r = current();
        if (r.Nulls[size_t(slot)])
            return QVariant();
        // Pending values are all held as double, so whole-number columns are turned back into int
        // to match what the table would return.
        if (table_->Fields()[slot]->DataType() == ftInteger)
            return int(r.Values[size_t(slot)]);
        return r.Values[size_t(slot)];
    }
    return table_->Fields()[slot]->Value();
}

void TAccumulator::SetSlotFloat(int slot, double value)
{
    if (inMemory() && current_ >= 0) {
        TPendingRecord &r = current();
        r.Values[size_t(slot)] = value;
        // A written slot is no longer null, even when the value is 0.
        r.Nulls[size_t(slot)] = 0;
        return;
    }
    table_->Fields()[slot]->SetAsFloat(value);
}

void TAccumulator::SetSlotInteger(int slot, int value)
{
    if (inMemory() && current_ >= 0) {
        TPendingRecord &r = current();
        r.Values[size_t(slot)] = value;
        r.Nulls[size_t(slot)] = 0;
        return;
    }
    table_->Fields()[slot]->SetAsInteger(value);
}

// While accumulating, makes the parent's record current, creates it when needed and counts one row
// in it, so it must be called once per row and group. Rows for parents 5, 5, 7, 5 leave 5 with a
// count of 3 and 7 with 1. Outside a run it only moves to the record and throws when there is
// none.
void TAccumulator::SelectRecord(int parentId)
{
    if (inMemory()) {
        if (current_ >= 0 && current().ParentId == parentId) {
            NewRecord = false;
        } else if (const auto at = pendingIndex_.constFind(parentId); at != pendingIndex_.cend()) {
            current_ = *at;
            NewRecord = false;
        } else {
            current_ = loadPending(parentId);
            // A record loaded from the table already has values, so MIN and MAX must compare with
            // them instead of starting over.
            NewRecord = !current().InTable;
        }
        ++current().Count;
        // A new row begins: each aggregate may be applied once more.
        for (const auto &item : items_)
            item->Applied = 0;
        return;
    }
    // The record being accumulated again (rows come group by group).
    if (accumulating_ && (table_->State() == dsEdit || table_->State() == dsInsert) &&
        parentIdField_->AsInteger() == parentId) {
        NewRecord = false;
        countField_->SetAsInteger(countField_->AsInteger() + 1);
        for (const auto &item : items_)
            item->Applied = 0;
        return;
    }
    postPending();
    if (!accumulating_) {
        if (!table_->FindKey({parentId}))
            throw Exception(QStringLiteral("Not found accum item # ") + QString::number(parentId));
        return;
    }
    if (table_->FindKey({parentId})) {
        table_->Edit();
        NewRecord = false;
    } else {
        table_->Append();
        parentIdField_->SetAsInteger(parentId);
        countField_->SetAsInteger(0);
        NewRecord = true;
    }
    countField_->SetAsInteger(countField_->AsInteger() + 1);
    for (const auto &item : items_)
        item->Applied = 0;
}

// In memory the bookmark is a mark followed by the position in pending_, such as 2 for the third
// record. Otherwise an open edit is posted and the table's own bookmark is taken.
TBookmark TAccumulator::SaveBookmark()
{
    if (inMemory() && current_ >= 0)
        return accumulator_cpp::pendingMark + QByteArray::number(current_);
    postPending();
    return table_->GetBookmark();
}

void TAccumulator::RestoreBookmark(const TBookmark &bookmark)
{
    if (inMemory() && bookmark.startsWith(accumulator_cpp::pendingMark)) {
        bool ok = false;
        const int at = bookmark.mid(accumulator_cpp::pendingMark.size()).toInt(&ok);
        // The position is checked because the pending records may have been dropped since the
        // bookmark was made; the current record then stays as it is.
        if (ok && at >= 0 && at < int(pending_.size()))
            current_ = at;
        return;
    }
    if (!bookmark.isEmpty() && table_->BookmarkValid(bookmark))
        table_->GotoBookmark(bookmark);
}

// Points the items at the fields of the same name in another dataset. A field with no namesake
// there keeps its old binding.
void TAccumulator::RebindSources(TDataSet *dataSet)
{
    for (const auto &item : items_) {
        if (item->SourceField && item->SourceField->DataSet() != dataSet) {
            if (TField *f = dataSet->FindField(item->SourceField->FieldName()))
                item->SourceField = f;
        }
    }
}

// The tag is compared with the registered calls and not cast back to a pointer, so a tag with
// another meaning, or one of a call already destroyed, gives null.
TAccFunc *TAccumulator::CallOfTag(qintptr tag) const
{
    for (TAccFunc *c : calls_)
        if (reinterpret_cast<qintptr>(c) == tag)
            return c;
    return nullptr;
}

// ---------------------------------------------------------------- fields

TAccField::TAccField(TExprParser *parser, int aggregate, TExprNode *sourceNode, TField *sourceField,
                     TAccumulator *acc, TObject *expression)
    : TExprNode(parser), acc_(acc), aggregate_(aggregate), sourceNode_(sourceNode), expression_(expression)
{
    // The name under which items are shared: the field's name when there is a field, else the text
    // of the source expression.
    const QString name = sourceField ? sourceField->FieldName() : (sourceNode ? sourceNode->GetText() : QString());
    item_ = acc_->FindOrAddItem(name, sourceField, sourceNode);
    acc_->UseAggregate(item_, aggregate_);
    acc_->RegisterField(this);
    Kind = aggregate_ == agStrSum ? ekString : ekNumeric;
    if (aggregate_ == agStrSum)
        Length = 255;
    if (sourceNode_)
        Depth = sourceNode_->Depth + 1;
}

// The accumulator must outlive its nodes, since they unregister themselves here.
TAccField::~TAccField() { acc_->UnregisterField(this); }

// TAccFunc tags its first argument, and this may move the field to an item of that call alone. It
// must happen before BuildTable, as a new item has no columns until then.
void TAccField::SetTag(qintptr tag)
{
    TExprNode::SetTag(tag);
    const TAccFunc *call = acc_->CallOfTag(tag);
    if (!call || item_->Call == call)
        return;
    // Key filtering and distinct strings change what is gathered. SUM(a) and a SUM of a with keys
    // would otherwise add into one column and spoil each other's result.
    const bool own = call->KeyStorage() || (call->Aggregate() == agStrSum && call->Distinct());
    if (!own)
        return;
    item_ = acc_->FindOrAddItem(item_->SourceName, item_->SourceField, item_->SourceNode, call);
    // The old item may have lost its last user of this aggregate, and the new one has no bits set
    // yet.
    acc_->UpdateUsedAggregates();
}

QString TAccField::GetText() const
{
    if (sourceNode_)
        return sourceNode_->GetText();
    TField *f = item_->Fields[size_t(std::clamp(aggregate_, 0, 4))];
    return f ? f->DisplayName() : item_->FieldNameOf(aggregate_);
}

// Reads the record that is current in the accumulator. STRSUM gives the text of its list, or an
// empty string without one; the others give an invalid variant when they have no column.
QVariant TAccField::Eval()
{
    if (aggregate_ == agStrSum) {
        TStringList *list = item_->CurrentList();
        return list ? list->Text() : QString();
    }
    const size_t a = size_t(std::clamp(aggregate_, 0, 4));
    return item_->Fields[a] ? acc_->SlotValue(item_->Slots[a]) : QVariant();
}

// The generator may supply its own value for a field; the field's value is used only when it
// doesn't. Without a field the source expression is evaluated.
QVariant TAccField::GetSourceValue() const
{
    if (item_->SourceField) {
        QVariant v;
        if (acc_->Owner() && acc_->Owner()->GetFieldValue(item_->SourceField->DataSet(), item_->SourceField, v))
            return v;
        return item_->SourceField->Value();
    }
    if (item_->SourceNode)
        return item_->SourceNode->Eval();
    return QVariant();
}

// Adds the current row to the current record, so SelectRecord must have been called for that row.
void TAccField::Accumulate()
{
    using namespace accumulator_cpp;
    if (aggregate_ < agSum || aggregate_ > agMax)
        return;
    if (TAccFunc *call = acc_->CallOfTag(Tag)) {
        // Checked before the Applied bit is set, so a row refused for a repeated key leaves the
        // aggregate unmarked. The current parent id is part of the key, which makes every group
        // filter for itself.
        if (call->KeyStorage() && call->KeyStorage()->Active() && !call->KeyStorage()->AddKey(acc_->CurrentParentId()))
            return;
    }
    const int bit = 1 << aggregate_;
    // Two fields with the same source and aggregate share one column; without this bit the same
    // row would be added twice.
    if (item_->Applied & bit)
        return;
    item_->Applied |= bit;
    if (!item_->Fields[size_t(aggregate_)])
        return;
    const int slot = item_->Slots[size_t(aggregate_)];
    const QVariant value = GetSourceValue();
    const bool null = VariantIsNull(value);
    switch (aggregate_) {
    case agSum:
        // A null adds 0 but still writes the slot, so a group of nulls sums to 0 rather than null.
        acc_->SetSlotFloat(slot, acc_->SlotFloat(slot) + (null ? 0 : floatOf(value)));
        break;
    case agAvg:
        acc_->SetSlotFloat(slot, acc_->SlotFloat(slot) + (null ? 0 : floatOf(value)));
        // Nulls are left out of the divisor: 4, null and 8 give a sum of 12 and a count of 2,
        // hence an average of 6.
        if (!null && item_->AvgCountField)
            acc_->SetSlotInteger(item_->AvgCountSlot, int(acc_->SlotFloat(item_->AvgCountSlot)) + 1);
        break;
    case agMin:
    case agMax: {
        // A null takes part as 0, so the values 4 and null give a minimum of 0.
        const double v = null ? 0 : floatOf(value);
        if (acc_->NewRecord || acc_->SlotIsNull(slot))
            acc_->SetSlotFloat(slot, v);
        else
            acc_->SetSlotFloat(slot, aggregate_ == agMin ? MinFloat(acc_->SlotFloat(slot), v)
                                                         : MaxFloat(acc_->SlotFloat(slot), v));
        break;
    }
    case agStrSum: {
        TStringList *list = item_->CurrentList();
        if (!list) {
            auto l = std::make_unique<TStringList>();
            l->SetCaseSensitive(false);
            const TAccFunc *call = acc_->CallOfTag(Tag);
            // Distinct lists drop repeats, and since the list ignores case, Ab and ab count as
            // one.
            l->SetDuplicates(call && call->Distinct() ? dupIgnore : dupAccept);
            // A string list applies its duplicates rule only while it is sorted.
            l->SetSorted(true);
            list = l.get();
            item_->Lists.push_back(std::move(l));
            // The size after adding is the new list's position plus 1, the number CurrentList
            // expects.
            acc_->SetSlotInteger(slot, int(item_->Lists.size()));
        }
        list->Add(VariantToStr(value));
        break;
    }
    default:
        break;
    }
}

TAVGAccField::TAVGAccField(TExprParser *parser, TExprNode *sourceNode, TField *sourceField, TAccumulator *acc,
                           TObject *expression)
    : TAccField(parser, agAvg, sourceNode, sourceField, acc, expression)
{
}

// The AVG column holds the running sum; the division is done only on reading. A group without a
// counted value gives an invalid variant instead of dividing by 0.
QVariant TAVGAccField::Eval()
{
    if (!item_->Fields[agAvg] || !item_->AvgCountField)
        return QVariant();
    const int count = item_->AvgCountSlot;
    if (acc_->SlotIsNull(count) || int(acc_->SlotFloat(count)) == 0)
        return QVariant();
    return acc_->SlotFloat(item_->Slots[agAvg]) / int(acc_->SlotFloat(count));
}

void TAccFieldList::AccumulateAll()
{
    for (TAccField *f : fields_)
        f->Accumulate();
}

// ------------------------------------------------------------ calls

TAccFunc::TAccFunc(TExprParser *parser, const TExprNodeList &args, int aggregate, TAccumulator *acc)
    : TExprNode(parser), acc_(acc), aggregate_(aggregate)
{
    const int n = args.Count();
    if (aggregate_ != agCount && n == 0)
        parser->RaiseMessage(12, {AggregateName(aggregate_)});
    first_ = args.GetNode(0);
    if (aggregate_ == agStrSum) {
        // STRSUM takes exactly three arguments: source, separator and the distinct flag. The
        // others take a source, an optional level and then any number of keys.
        if (n != 3)
            parser->RaiseMessage(12, {AggregateName(aggregate_)});
        // Separator and flag are taken from the arguments' text when the call is built and are not
        // evaluated. A separator written as #13#10 becomes a line break.
        separator_ = args.GetNode(1)->GetText();
        separator_.replace(QStringLiteral("#13#10"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
        distinct_ = args.GetNode(2)->GetText().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if (n >= 2) {
        level_ = args.GetNode(1);
        if (n >= 3) {
            keys_ = acc_->KeyStorages.Add();
            for (int i = 2; i < n; ++i)
                keys_->KeyNodes.AddNode(args.GetNode(i));
        }
    }
    Kind = aggregate_ == agStrSum ? ekString : ekNumeric;
    Length = aggregate_ == agStrSum ? 255 : 0;
    for (TExprNode *a : args.Nodes())
        Depth = std::max(Depth, a->Depth + 1);
    acc_->RegisterCall(this);
    // Must follow both RegisterCall and the setting of keys_ and distinct_: TAccField::SetTag
    // looks the call up among the registered ones and asks it for these.
    if (first_)
        first_->SetTag(reinterpret_cast<qintptr>(this));
}

TAccFunc::~TAccFunc() { acc_->UnregisterCall(this); }

QString TAccFunc::GetText() const
{
    return AggregateName(aggregate_) + QLatin1Char('(') + (first_ ? first_->GetText() : QString()) + QLatin1Char(')');
}

// Level 1 selects the record with parent id -1, and a negative level asks the generator for an
// ancestor of the current group. Any other level, or none, stays on the current record.
void TAccFunc::selectLevel()
{
    if (!level_)
        return;
    const double l = VariantToFloat(level_->Eval());
    // Clamping keeps the rounded value within int range.
    const int level = int(std::lround(std::clamp(l, -1e9, 1e9)));
    if (level == 1)
        acc_->SelectRecord(-1);
    else if (level < 0 && acc_->Owner())
        acc_->SelectRecord(acc_->Owner()->GetAncestorGroupId(acc_->CurrentParentId(), level));
}

// Evaluates the aggregate, on another group's record if a level says so, and leaves the
// accumulator on the record it was on.
QVariant TAccFunc::Eval()
{
    const TBookmark bookmark = acc_->SaveBookmark();
    QVariant result;
    {
        // Restores on every way out, so an exception from a record that isn't found doesn't leave
        // later expressions on the wrong group.
        const auto restore = OnScopeExit([&] { acc_->RestoreBookmark(bookmark); });
        selectLevel();
        switch (aggregate_) {
        case agCount:
            result = acc_->CurrentCount();
            break;
        case agStrSum: {
            QStringList texts;
            // The list is read directly instead of through the field's text, so that the call's
            // separator can be put between the strings. Empty strings are left out, and an
            // argument that is no accumulator field gives an empty text.
            const auto *field = dynamic_cast<const TAccField *>(first_);
            if (TStringList *list = field ? field->Item()->CurrentList() : nullptr) {
                for (int i = 0; i < list->Count(); ++i)
                    if (!list->Get(i).isEmpty())
                        texts << list->Get(i);
            }
            result = texts.join(separator_);
            break;
        }
        default:
            result = first_ ? VariantToFloat(first_->Eval()) : 0.0;
            break;
        }
    }
    return result;
}

TAccConst::TAccConst(TExprParser *parser, double value, TAccumulator *acc)
    : TExprNode(parser), value_(value), acc_(acc)
{
}

QString TAccConst::GetText() const { return FloatToStr(value_); }

// Summing a constant over the rows is the constant times the row count: 2.5 over 4 rows gives 10.
QVariant TAccConst::Eval() { return value_ * acc_->CurrentCount(); }
