#pragma once
// The grouped view of a list: a second client data set filled from a copy
// of the cache's rows, sorted by the group header fields, with a header
// row before each group, a subtotal row after it and a grand total row at
// the end (the extra rows told apart by BLOCK_ID), the group tree's
// filter, the groups' member lists for group marks, the sum filters and
// the carrying of an edited row with its sums.

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/proto/grid/gridgroups.h"
#include "orv_lib/proto/grid/gridopermodel.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

inline const QString GroupBlockField = QStringLiteral("BLOCK_ID");
inline const QString GroupKeyField = QStringLiteral("GROUP_KEY");
inline const QString GroupParentField = QStringLiteral("PARENT_BLOCK_ID");

// Per field of the cache, the rows whose values count in that field's
// sums: a copy of the cache's cursor filtered by the field's condition.
class TSumFilterList
{
public:
    explicit TSumFilterList(TClientDataSet *cache = nullptr, const QString &keyField = QString());
    ~TSumFilterList();
    // The condition's index, -1 when the cache has no such field.  A
    // condition the data set cannot parse leaves the field unfiltered.
    int Add(const TSumCondition &condition);
    void Clear();
    // The filtered copy for the cache's field FieldIndex, nullptr when none.
    TClientDataSet *ForField(int fieldIndex) const;
    // Whether a row with the key counts in the field's sums.
    bool Accepts(int fieldIndex, const QVariant &key) const;
    const std::vector<TSumCondition> &Conditions() const { return conditions_; }

private:
    struct TEntry {
        int FieldIndex = -1;
        int Condition = -1;
        std::unique_ptr<TClientDataSet> Copy;
        QSet<QString> Keys;
    };
    TClientDataSet *cache_;
    QString keyField_;
    std::vector<TSumCondition> conditions_;
    std::vector<TEntry> entries_;
};

// What a rebuild needs to know.
struct TGroupBuildParams {
    // Grouping by header fields (GroupingActive); the fields.
    bool Grouping = false;
    QStringList HeaderFields;
    // Fixed groups (they replace the header-field groups when present).
    TGridOperatorGroupOptions Fixed;
    bool UseFixedGroups = false;
    // Sums (SumsActive) and the summed fields.
    bool Sums = false;
    QStringList SummedFields;
    // The order of the view (header fields first) and its direction.
    QStringList SortFields;
    bool Descending = false;
    // The cache's key field (marks, sum filters, carrying edits).
    QString KeyField;
    bool GroupTree = false;
    const TSumFilterList *SumFilters = nullptr;
    // The text of a header field in a group caption (the cell's display
    // text, masked for protected fields); the field's own display text
    // when not set.
    std::function<QString(TField *Field)> CaptionText;
    // Multi-language columns are copied as the session language's part.
    QStringList LangFields;
    std::function<QString(const QString &Value)> LangPart;
    // Runs on the copy of the cache's rows once it is ordered (by
    // SortFields, those it has): the cache's active key range goes there.
    std::function<void(TClientDataSet *Source, const QStringList &SortFields)> PrepareSource;
    // The rows of the copy it refuses are left out (a local search of the
    // list), so the groups, subtotals and the grand total cover the rows
    // shown.  Not set: every row.
    std::function<bool(TDataSet *Row)> RowFilter;
};

class TGroupedDS : public TOrvClientDataSet
{
    Q_OBJECT
public:
    explicit TGroupedDS(QObject *owner = nullptr);
    ~TGroupedDS() override;

    // ------------------------------------------------ group tree
    bool GroupTree() const { return groupTree_; }
    void SetGroupTree(bool value);
    // Group ids (decimal text, sorted) of the expanded groups; kept across
    // rebuilds since ids are hashes of the keys.
    QStringList ExpandedGroups;
    bool IsExpanded(qint32 id) const;
    void SetExpanded(qint32 id, bool expanded);
    // The filter handler that runs behind the group filter.
    TFilterRecordEvent SavedFilterHandler;
    // Installs the filter handler (behind the group filter with the tree).
    void SetRowFilter(const TFilterRecordEvent &handler);
    // Filters again with the current expand state.
    void Refilter();

    // ------------------------------------------------ group marks
    bool GroupMarks = false;
    QString MarkKeyField;
    TGrpStrings GroupMembers;

    // ------------------------------------------------ building
    // Fills the view from the cache's rows (the cache keeps its position);
    // HeaderCaptions gets one caption per group number.
    void Build(TClientDataSet *cache, const TGroupBuildParams &params);
    QStringList HeaderCaptions;
    TGridRowType RowType() const;
    // The row type of the row with the key (-1 the current row).
    TGridRowType RowTypeOfKey(const QVariant &key);

    // ------------------------------------------------ edits
    // Copies the cache's current record into the grouped row with the same
    // key and brings that group's subtotal and the grand total up to date.
    // False when the view has no such row.
    bool CarryFromCache(TDataSet *cache, const QStringList &skipFields = {});
    // Copies the current grouped row into the cache's current record
    // (posted), then the sums as above.
    void CarryToCache(TDataSet *cache, const QStringList &skipFields = {});
    // Recomputes the subtotal row after the current data row's group and
    // the grand total (changed by the difference).
    void UpdateSumsAround();

private:
    void groupFilter(TDataSet *dataSet, bool &accept);
    void applyFilterHandler();
    bool groupTree_ = false;
    TGroupBuildParams params_;
    QHash<QString, int> sumIndex_;
};
