#pragma once
// Moving rows between data sets: copying the current record, appending
// copies, cloning a data set, comparing records, and fetching a query's
// rows into a client data set.

#include "orv_lib/platform/data/db.h"

#include <QtCore/QString>

class TCustomLightDataSet;
class TDBCache;
class TStrings;

// What the cached data set (TDBCache) exposes to the fetching routines; a
// data set that implements it is treated as a cache.
class IKrnFetchCache
{
public:
    virtual ~IKrnFetchCache() = default;
    // Rows a fetch may copy (-1: no limit).
    virtual int FetchPacketRecords() const = 0;
    // The hidden column tying a record to its change log; never copied.
    virtual TField *FetchUpdateIdField() const = 0;
    virtual void SetFetchFilling(bool filling) = 0;
    virtual void SetReloadOnOrderChange(bool value) = 0;
    // The request's IsVoidFilterEmpty (false without a request).
    virtual bool RequestIsVoidFilterEmpty() const = 0;
    // Whether each fetched row must be appended and posted on its own
    // (handlers, calculated values or lookups that follow each record).
    virtual bool FetchNeedsRowByRow() = 0;
    // A field whose values a fetch leaves out (its rows keep null there).
    virtual bool FetchSkipsField(const TField *) const { return false; }
};

// One field lookup for any row source.
class TDataOwnerAdapter : public TObject
{
public:
    // Kind 3 a light query, 2 a cached data set, 1 the framework's client
    // data set, 0 any other data set.
    explicit TDataOwnerAdapter(TObject *source);
    int Kind() const { return kind_; }
    TDataSet *GetDataSet() const;
    TField *FindField(const QString &name) const;
    TField *FieldByName(const QString &name) const;

private:
    TObject *source_;
    int kind_ = 0;
};

void CopyRecordFields(TDataSet *source, TDataSet *target, bool includeAuditFields);
void CopyRecordAll(TDataSet *source, TDataSet *target);
void AppendRecordCopy(TDataSet *source, TDataSet *target);
void CopyNamedFields(TDataSet *source, TDataSet *target, const TStrings &names);
void CopyAllRecords(TDataSet *source, TDataSet *target);
void CloneDataSet(TDataSet *source, TDataSet *target);
void ListChangedFields(TDataSet *dataSet, TDataSet *other, TStrings *list);
bool BoolFieldsDiffer(TField *a, TField *b);
// Nothing unless both caches are open: each field of target bound to a
// field description takes the value of the source field bound to the very
// same description.
void CopyFieldsByProps(TDBCache *source, TDBCache *target);
// Writes the rows of source (all, up to the cache's packet size, or only
// the current one) into target, a client data set.  With keyField only the
// rows whose key is not in target yet.  Interruptible: Escape and Shift
// held together stop the fetch.  The number of rows written.
int FetchRecordsInto(TDataSet *source, TDataSet *target, const QString &keyField, bool interruptible,
                     bool currentOnly);
// All rows of source into target as FetchRecordsInto, for a source the
// caller closes straight after: an empty target may take the source's rows
// without copying them (the source keeps showing them until it closes).
int MoveRecordsInto(TDataSet *source, TDataSet *target);
