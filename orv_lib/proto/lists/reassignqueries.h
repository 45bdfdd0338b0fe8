#pragma once
// The document name reassignment cache: a site may put a document of its
// own in place of a standard one for one window class.  The table
// REASSIGN_QUERIES maps a document file name and the asking window's class
// name to the replacement; the cache keeps the rows it has read and the
// pairs known to have none, so that opening a document again costs no
// query.  Changes made elsewhere arrive only through the refresh and
// forget routines (the grid configuration dialog calls them after its own
// edits); the cache itself only reads.
//
// Names taken from the table are refused when they could leave the
// documents folders (CheckDocumentName).

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>

class QObject;
class TClientDataSet;
class TDBAccess;

// Raises EDBKernelError "Document name refused: <name>" for a name that
// holds a path separator, a drive colon or "..", or that is empty.
void CheckDocumentName(const QString &name);

// "FILE:CLASS": both names trimmed and in upper case.
QString MakeReassignKey(const QString &fileName, const QString &className);
// The parts before and after the first ":"; false (parts empty) when there
// is no ":" or either part is empty.
bool SplitReassignKey(const QString &key, QString &fileName, QString &className);

class TReassignQueriesCache
{
public:
    TReassignQueriesCache();
    ~TReassignQueriesCache();

    // The replacement of the name for the class, else the name itself.
    // A replacement that CheckDocumentName refuses raises its error.
    QString ReassignedName(const QString &name, const QString &className);
    // Re-reads the cached row of the pair (nothing for a key that does not
    // split or a pair not cached).
    void RefreshReassignKey(const QString &key);
    // Re-reads one row: gone from the table, it leaves the cache; else it
    // is read into the cache again (edited or appended).
    void RefreshReassignRow(int id);
    void ForgetReassignMiss(const QString &key);

    // The rows read (REASSIGN_QUERIES_ID, FILE_NAME, CLASS_NAME,
    // REASSIGN_NAME; the names trimmed) and the pairs without a row.
    TClientDataSet *Rows() const { return rows_.get(); }
    const QSet<QString> &Misses() const { return misses_; }
    // The access the queries run on; nullptr: the process's default.
    TDBAccess *Access = nullptr;

private:
    bool find(const QString &fileName, const QString &className);
    void store(class TCustomLightDataSet *query);
    TDBAccess *access() const;
    std::unique_ptr<TClientDataSet> rows_;
    QSet<QString> misses_;
};

// The process's cache, made on first use; freed at the end (or by
// FreeReassignQueriesCache).
TReassignQueriesCache &ReassignQueriesCache();
void FreeReassignQueriesCache();

// The shortcuts the windows use; requester's registered class name is the
// class (nullptr or an empty class: the name as it is).
QString ReassignedName(const QString &name, const QObject *requester);
void RefreshReassignKey(const QString &key);
void RefreshReassignRow(int id);
void ForgetReassignMiss(const QString &key);
