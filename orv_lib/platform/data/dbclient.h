#pragma once
// TClientDataSet: a data set whose rows live only in memory, with index
// definitions, ranges, key search, clone cursors over shared rows and a
// binary file format of its own.

#include "orv_lib/platform/data/dataset.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace orvdata {
struct IndexPart;
}
class TRowFeed;

class TClientDataSet : public TDataSet
{
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *owner = nullptr);
    ~TClientDataSet() override;

    // Opens an empty data set with the field definitions (or, when there
    // are none, with the definitions of the persistent fields).
    void CreateDataSet();
    // Removes every row (the rows shared with clones too).
    void EmptyDataSet();
    // Appends many rows at the end in one go, much faster than Append/Post:
    // the values of a row follow the order of the field definitions (an
    // invalid QVariant is null, a short row leaves the rest null).  No
    // record events fire and Required is not checked; a value a field
    // cannot take raises EDatabaseError and appends nothing.  The cursor
    // goes to the first record.
    void AppendRows(const QList<QVariantList> &rows);
    // Appends copies of the rows of source's current view (after reading
    // any rows it still holds back), image by image, in one go.  Only when
    // the copy is exactly what appending and posting each row with the
    // paired values would store: source lays its rows out as this data set
    // does, every data field here is paired (source field, field here) with
    // the source's data field in the same place and of the same type and
    // size, and nothing runs per row (no insert, post or scroll handlers,
    // no calculated-field handler, no change or validation handlers, no
    // read-only field, no unique index, no null in a required field).
    // Returns the number of rows appended, or -1 with nothing appended when
    // the rows must go one by one.
    int AppendRowImages(TClientDataSet *source, const std::vector<std::pair<TField *, TField *>> &fields);
    // The same for an empty data set whose source is closed straight after
    // the load: the rows are not copied, this data set takes the source's
    // store (shared until the source closes).  Only when nothing else
    // shares either store and the source shows all its rows in their natural
    // order; -1 otherwise, with nothing changed, and the rows must be copied.
    int ShareRowImages(TClientDataSet *source, const std::vector<std::pair<TField *, TField *>> &fields);

    // Indexes.
    TIndexDefs &IndexDefs() { return indexDefs_; }
    void AddIndex(const QString &name, const QString &fields, TIndexOptions options,
                  const QString &descFields = QString(), const QString &caseInsFields = QString());
    void DeleteIndex(const QString &name);
    QString IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString &names);
    QString IndexName() const { return indexName_; }
    void SetIndexName(const QString &name);
    int IndexFieldCount() const { return int(indexFields_.size()); }
    TField *IndexFields(int i) const { return indexFields_[size_t(i)]; }

    // Ranges over the current index.
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    virtual void CancelRange();
    void SetRange(const QVariantList &startValues, const QVariantList &endValues);
    void SetRange(std::initializer_list<QVariant> startValues, std::initializer_list<QVariant> endValues);
    bool Ranged() const { return rangeActive_; }

    // Key search on the current index, O(log n).  A braced call
    // (FindKey({id})) takes the initializer_list form and builds no list.
    bool FindKey(const QVariantList &keyValues) { return findKey(keyValues.constData(), keyValues.size()); }
    bool FindKey(std::initializer_list<QVariant> keyValues)
    {
        return findKey(keyValues.begin(), qsizetype(keyValues.size()));
    }
    void FindNearest(const QVariantList &keyValues) { findNearest(keyValues.constData(), keyValues.size()); }
    void FindNearest(std::initializer_list<QVariant> keyValues)
    {
        findNearest(keyValues.begin(), qsizetype(keyValues.size()));
    }
    // The same through the index fields: SetKey (an empty key) or EditKey
    // (the key of the last search kept) puts the data set in dsSetKey, the
    // index fields take the key values, then GotoKey positions on the first
    // record whose leading index fields equal the key (false, cursor kept,
    // when none) and GotoNearest on the first at or after it.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();

    // A second cursor over the same rows.  Reset: no index, range or
    // filter; otherwise, unless keepSettings, those of source are taken.
    virtual void CloneCursor(TClientDataSet *source, bool reset, bool keepSettings = false);

    // Change logging is kept as a setting (stored, copied, saved): the
    // framework keeps its own change log.
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool b) { logChanges_ = b; }

    // Binary file of our own: field and index definitions and the rows.
    // A wrong, truncated or damaged file raises EDBClient and changes
    // nothing.
    void SaveToFile(const QString &fileName);
    void LoadFromFile(const QString &fileName);

    // Bytes held by the rows (for measurements).
    size_t DataSize() const;

protected:
    // Both forms of FindKey end here (a descendant overrides this one).
    virtual bool findKey(const QVariant *values, qsizetype count);
    void findNearest(const QVariant *values, qsizetype count);
    void InternalOpen() override;
    void InternalClose() override;
    // Opening for descendants that bring their own rows (a server's result
    // set): called from their InternalOpen, it lays the store out for the
    // field definitions and runs `fill` (which loads through AppendRows)
    // before the current index applies.
    void InternalOpenWith(const std::function<void()> &fill);
    // The same for rows that came through a feed built for these fields
    // (each data field the definition of its position): the feed's store is
    // the data set's from the start.
    void InternalOpenFed(TRowFeed &feed);
    // Appends rows read later (the next packet of a cursor) behind the
    // others; the current record stays current.
    void AppendFetchedRows(const QList<QVariantList> &rows);
    // A posted record whose key a unique or primary index already holds
    // raises EDatabaseError and is not stored.
    void CheckKeyViolation() override;

private:
    void applyIndex(bool keepRange);
    // Whether the source's row images can be this data set's rows as they
    // are (see AppendRowImages); required: the required fields' slots.
    bool rowImagesFit(TClientDataSet *source, const std::vector<std::pair<TField *, TField *>> &fields,
                      std::vector<int> &required);
    std::vector<orvdata::IndexPart> indexParts() const;
    std::vector<orvdata::IndexPart> indexParts(const TIndexDef &d) const;
    void beginKey(bool start);
    void beginSearchKey(bool clear);
    void gotoSearchKey(bool nearest, bool &found);
    int keyCount(const orvdata::RecBuf &key) const;
    // Writes values into the index fields of a key buffer.
    void fillKey(orvdata::RecBuf &key, const QVariant *values, qsizetype count);
    qsizetype searchKey(const orvdata::RecBuf &key, int count, bool &exact);
    // Browse mode and an active index required; the position of the key.
    qsizetype searchKeyValues(const QVariant *values, qsizetype count, bool &exact);
    void setRange(const QVariant *lo, qsizetype loCount, const QVariant *hi, qsizetype hiCount);

    TIndexDefs indexDefs_;
    QString indexFieldNames_;
    QString indexName_;
    std::vector<TField *> indexFields_;
    bool logChanges_ = true;
    bool creating_ = false;
    std::shared_ptr<orvdata::RowStore> pendingStore_;
    std::function<void()> pendingLoad_;
    std::unique_ptr<orvdata::RecBuf> keyLo_, keyHi_;
    // The one field of the kept search key that may be non-null (-1: any).
    int keyOnlyField_ = -1;
};
