#pragma once
// The totals of one report generator run: one record per group (parent id)
// collecting, row by row, the sums, averages, minima, maxima and text lists
// that the aggregate calls (SUM, AVG, MIN, STRSUM, MAX, COUNT) of the
// report expressions need, plus key tables for calls that count each key
// tuple once; and the nodes that fill and read it.

#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/data/db.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <array>
#include <memory>
#include <vector>

class IRptGenerator;
class TAccField;
class TAccFunc;
class TAccumulator;
class TClientDataSet;
class TOrvClientDataSet;

enum TAggregateIndex : int { agSum = 0, agAvg = 1, agMin = 2, agStrSum = 3, agMax = 4, agCount = 5 };
// "SUM", "AVG", ...; the index of a name (letter case ignored), -1 if none.
QString AggregateName(int index);
int AggregateIndexOf(const QString &name);

// One aggregated source, shared by every accumulated field that names it.
class TAccItem : public TObject
{
public:
    TAccItem(const QString &sourceName, TField *sourceField, TExprNode *sourceNode, const TAccFunc *call = nullptr);
    ~TAccItem() override;

    int Number;          // unique in the program run
    QString SourceName;
    TField *SourceField; // a field of the source data set, or
    TExprNode *SourceNode;
    // A call that counts each key tuple once, or a distinct STRSUM, has
    // items of its own; the other calls share the item of a source.
    const TAccFunc *Call;
    int Used = 0;        // bit per aggregate index
    int Applied = 0;     // aggregates applied to the current row
    std::array<TField *, 5> Fields{};
    TField *AvgCountField = nullptr; // the non-null values behind AVG
    // The positions of those fields in the accumulator's table (-1: none).
    std::array<int, 5> Slots{-1, -1, -1, -1, -1};
    int AvgCountSlot = -1;
    // Text lists of STRSUM; a record's STRSUM field holds its list's number.
    std::vector<std::unique_ptr<TStringList>> Lists;
    // The accumulator holding the fields (set when it makes the item).
    TAccumulator *Accumulator = nullptr;

    QString FieldNameOf(int aggregate) const;
    QString AvgCountFieldName() const;
    bool IsUsed(int aggregate) const { return Used & (1 << aggregate); }
    // The list of the current record (none before the first text).
    TStringList *CurrentList() const;
};

// The keys of one aggregate call: the tuples already counted per group.
class TKeyStorage : public TObject
{
public:
    TKeyStorage();
    ~TKeyStorage() override;

    TExprNodeList KeyNodes;
    TClientDataSet *Table() const { return table_.get(); }
    QString GetDisplayName() const;
    // Creates the key table (none without key nodes).
    void Prepare();
    void Clear();
    bool Active() const;
    // True when the tuple of the key nodes' values is new for the group
    // (and records it), false when it was counted already.
    bool AddKey(int parentId);

private:
    std::unique_ptr<TClientDataSet> table_;
    // The tuples of the key table, for lookups without a key search.
    QSet<QByteArray> seen_;
    QByteArray scratch_;
};

class TKeyStorageList : public TObject
{
public:
    int Count() const { return int(items_.size()); }
    TKeyStorage *Items(int i) const { return items_[size_t(i)].get(); }
    TKeyStorage *Add();
    TKeyStorage *FindByName(const QString &name) const;
    TKeyStorage *FindOrAdd(const QString &name);
    void PrepareAll();
    void ClearAll();
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TKeyStorage>> items_;
};

class TAccumulator : public TObject
{
public:
    explicit TAccumulator(IRptGenerator *owner);
    ~TAccumulator() override;

    IRptGenerator *Owner() const { return owner_; }
    TOrvClientDataSet *Table() const { return table_.get(); }
    const std::vector<std::unique_ptr<TAccItem>> &Items() const { return items_; }
    TKeyStorageList KeyStorages;

    bool Accumulating() const { return accumulating_; }
    // Clearing it ends the row loop (the current record is saved).
    void SetAccumulating(bool b);
    bool NewRecord = false;
    TField *ParentIdField() const { return parentIdField_; }
    TField *CountField() const { return countField_; }
    int CurrentParentId() const;
    int CurrentCount() const;

    // The item of a source (letter case ignored) for a call of its own or
    // none, made when missing.
    TAccItem *FindOrAddItem(const QString &sourceName, TField *sourceField, TExprNode *sourceNode,
                            const TAccFunc *call = nullptr);
    // Marks an aggregate of an item used (its field comes with BuildTable).
    void UseAggregate(TAccItem *item, int aggregate);
    // The aggregates of the items that accumulated fields use.
    void UpdateUsedAggregates();

    void BuildTable();
    void ClearTable();
    // Reading: the record of parentId ("Not found accum item # N" when
    // missing).  Accumulating: that record, made when missing; its row count
    // grows by 1 and no aggregate is applied yet.
    void SelectRecord(int parentId);
    TBookmark SaveBookmark();
    void RestoreBookmark(const TBookmark &bookmark);
    // The field at a position of the table in the current record: the
    // record being accumulated, or the table's current record.  Integer
    // fields are read and written through their float value.
    bool SlotIsNull(int slot) const;
    double SlotFloat(int slot) const;
    QVariant SlotValue(int slot) const;
    void SetSlotFloat(int slot, double value);
    void SetSlotInteger(int slot, int value);
    // Item source fields of another data set move to the fields of that
    // name in dataSet.
    void RebindSources(TDataSet *dataSet);

    // The accumulated fields and calls of this accumulator (a node's tag
    // names one of the calls); both must go before the accumulator.
    void RegisterField(TAccField *field) { fields_.append(field); }
    void UnregisterField(TAccField *field) { fields_.removeAll(field); }
    void RegisterCall(TAccFunc *call) { calls_.append(call); }
    void UnregisterCall(TAccFunc *call) { calls_.removeAll(call); }
    TAccFunc *CallOfTag(qintptr tag) const;

private:
    // The table's columns as BuildTable made them (name and type).
    std::vector<std::pair<QString, TFieldType>> tableColumns_;
    // While accumulating, the records live in memory (one per parent id,
    // in the order they were made) and go to the table when accumulating
    // ends: no table search, edit and post for every row.
    struct TPendingRecord {
        int ParentId = -1;
        int Count = 0;
        bool InTable = false; // read from the table, written back there
        std::vector<double> Values;
        std::vector<char> Nulls;
    };
    void postPending();
    bool inMemory() const;
    TPendingRecord &current() const { return pending_[size_t(current_)]; }
    // A record for parentId from the table's one, or an empty one.
    int loadPending(int parentId);
    // Writes the records held in memory into the table; the table's cursor
    // goes to the current one.
    void flushPending();
    void dropPending();

    IRptGenerator *owner_;
    std::unique_ptr<TOrvClientDataSet> table_;
    std::vector<std::unique_ptr<TAccItem>> items_;
    bool accumulating_ = false;
    TField *parentIdField_ = nullptr;
    TField *countField_ = nullptr;
    QList<TAccFunc *> calls_;
    QList<TAccField *> fields_;
    mutable std::vector<TPendingRecord> pending_;
    QHash<int, int> pendingIndex_; // parent id -> position in pending_
    int current_ = -1;
};

// An accumulated field: one aggregate of one item.
class TAccField : public TExprNode
{
public:
    // expression: the report expression compiling it (opaque here).
    TAccField(TExprParser *parser, int aggregate, TExprNode *sourceNode, TField *sourceField, TAccumulator *acc,
              TObject *expression = nullptr);
    ~TAccField() override;

    TAccItem *Item() const { return item_; }
    int Aggregate() const { return aggregate_; }
    TExprNode *SourceNode() const { return sourceNode_; }
    TObject *Expression() const { return expression_; }

    QString GetText() const override;
    QVariant Eval() override;
    // The call it belongs to; a keyed or distinct call gives it an item of
    // its own.
    void SetTag(qintptr tag) override;
    // Applies the aggregate to the current row.
    void Accumulate();
    QVariant GetSourceValue() const;

protected:
    TAccumulator *acc_;
    TAccItem *item_;
    int aggregate_;
    TExprNode *sourceNode_;
    TObject *expression_;
};

class TAVGAccField : public TAccField
{
public:
    TAVGAccField(TExprParser *parser, TExprNode *sourceNode, TField *sourceField, TAccumulator *acc,
                 TObject *expression = nullptr);
    // The group's sum divided by its count of non-null values.
    QVariant Eval() override;
};

// The accumulated fields of one report expression, in creation order.
class TAccFieldList : public TObject
{
public:
    void Add(TAccField *field) { fields_.append(field); }
    int Count() const { return int(fields_.size()); }
    TAccField *Items(int i) const { return fields_.value(i); }
    // Forgets the fields (their parser frees them).
    void Clear() { fields_.clear(); }
    void AccumulateAll();

private:
    QList<TAccField *> fields_;
};

// An aggregate call.
class TAccFunc : public TExprNode
{
public:
    TAccFunc(TExprParser *parser, const TExprNodeList &args, int aggregate, TAccumulator *acc);
    ~TAccFunc() override;

    int Aggregate() const { return aggregate_; }
    TExprNode *FirstArgument() const { return first_; }
    TExprNode *LevelNode() const { return level_; }
    TKeyStorage *KeyStorage() const { return keys_; }
    QString Separator() const { return separator_; }
    bool Distinct() const { return distinct_; }

    QString GetText() const override;
    QVariant Eval() override;

private:
    void selectLevel();

    TAccumulator *acc_;
    int aggregate_;
    TExprNode *first_ = nullptr;
    TExprNode *level_ = nullptr;
    TKeyStorage *keys_ = nullptr;
    QString separator_;
    bool distinct_ = false;
};

// A number inside an aggregate: the number times the group's row count.
class TAccConst : public TExprNode
{
public:
    TAccConst(TExprParser *parser, double value, TAccumulator *acc);
    QString GetText() const override;
    QVariant Eval() override;

private:
    double value_;
    TAccumulator *acc_;
};
