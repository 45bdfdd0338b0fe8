#pragma once
// The report data storage: per report file, the last compiled request,
// filter rows and header, so that a report can run again, and document
// lists can load it, without reading its definition.  An entry holds only
// while its definition file is unchanged (its modification time and size
// as they were when it was stored); a changed file drops it and the report
// loads again.  The report catalogue's refresh empties it.

#include "orv_lib/proto/lists/statquery.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>
#include <vector>

class TClientDataSet;
class TDBRequest;
class TOrvClientDataSet;

class TStatReportsDataStorage : public IStatReportsDataStorage
{
public:
    TStatReportsDataStorage();
    ~TStatReportsDataStorage() override;
    TStatReportsDataStorage(const TStatReportsDataStorage &) = delete;
    TStatReportsDataStorage &operator=(const TStatReportsDataStorage &) = delete;

    // The entry of a full file name (letter case ignored); nullptr when none
    // is stored or when the file changed since (the entry is dropped then).
    const TStatReportData *FindData(const QString &FileName) override;
    // Stores under the report's full file name, reusing an entry of that
    // name: the filter rows (a copy when Filters is open, else none), the
    // request's content and a copy of the header marked FromStorage.  A
    // failure drops the entry and passes the error on.
    void StoreData(const TStatReport &Report, const TDBRequest &Request, TClientDataSet *Filters);
    void RemoveData(const QString &FileName);
    void Clear();
    int Count() const { return int(items_.size()); }

private:
    struct TEntry;
    int indexOf(const QString &FileName) const;
    std::vector<std::unique_ptr<TEntry>> items_;
};

// The process's storage (made on first use).
TStatReportsDataStorage &GetStatReportsData();

// Target becomes a copy of Source: closed, its field definitions (when it
// has fields) and its index cleared; without Source it is made empty
// without a change log; with a Source that has field definitions it takes
// its structure and records (Source keeps its current record).  An open
// target with the filter rows' columns gets the indexes idxGROUP
// (GROUP_ID;SUB_ID;SGROUP_ID;ORDER, selected) and idxORD (ORDER).
void RecreateClientDataSet(TClientDataSet *Source, TClientDataSet *Target);
