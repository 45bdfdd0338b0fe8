// The document name reassignment cache over REASSIGN_QUERIES.
#include "orv_lib/proto/lists/reassignqueries.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dbclient.h"

namespace reassignqueries_cpp {

// Both selects of the cache use this list, and store reads the four columns by these names, so the
// two must change together.
const char *const kColumns = "REASSIGN_QUERIES_ID, FILE_NAME, CLASS_NAME, REASSIGN_NAME";

// The pointer is handed out by reference so that it can be filled on first use, reset, and filled
// again later. A cache reference taken before the reset dangles after it.
std::unique_ptr<TReassignQueriesCache> &instance()
{
    static std::unique_ptr<TReassignQueriesCache> cache;
    return cache;
}

// Keeps the cursor where it was across a change of the rows.
class TBulkUpdate
{
public:
    explicit TBulkUpdate(TDataSet *rows) : rows_(rows), bookmark_(rows->GetBookmark()) { rows_->DisableControls(); }
    ~TBulkUpdate()
    {
        // The marked row may have been deleted meanwhile; the cursor then stays where the change
        // left it. The controls are enabled only after the move, so bound controls do not follow
        // the steps in between.
        if (!bookmark_.isEmpty() && rows_->BookmarkValid(bookmark_))
            rows_->GotoBookmark(bookmark_);
        rows_->EnableControls();
    }

private:
    TDataSet *rows_;
    TBookmark bookmark_;
};

} // namespace reassignqueries_cpp

void CheckDocumentName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The test for ".." looks at the text, not at path steps, so "A..B" is refused like "..\A".
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')) ||
        trimmed.contains(QLatin1Char(':')) || trimmed.contains(QLatin1String("..")))
        RaiseDBKernelError(QStringLiteral("Document name refused: ") + name);
}

QString MakeReassignKey(const QString &fileName, const QString &className)
{
    return fileName.trimmed().toUpper() + QLatin1Char(':') + className.trimmed().toUpper();
}

bool SplitReassignKey(const QString &key, QString &fileName, QString &className)
{
    fileName.clear();
    className.clear();
    // In "A.SQL:TFORM" p is 5, which gives "A.SQL" and "TFORM". A p of -1 (no colon) and of 0 (no
    // file name) fail alike, and any further colon goes into the class part. The parts are not
    // trimmed here.
    const qsizetype p = key.indexOf(QLatin1Char(':'));
    if (p <= 0 || p == key.size() - 1)
        return false;
    fileName = key.left(p);
    className = key.mid(p + 1);
    return true;
}

TReassignQueriesCache::TReassignQueriesCache() : rows_(std::make_unique<TClientDataSet>())
{
    rows_->setObjectName(QStringLiteral("Rows"));
    TFieldDefs &defs = rows_->FieldDefs();
    defs.Add(QStringLiteral("REASSIGN_QUERIES_ID"), ftInteger);
    defs.Add(QStringLiteral("FILE_NAME"), ftString, 255);
    defs.Add(QStringLiteral("CLASS_NAME"), ftString, 255);
    defs.Add(QStringLiteral("REASSIGN_NAME"), ftString, 255);
    rows_->CreateDataSet();
    rows_->SetIndexFieldNames(QStringLiteral("FILE_NAME;CLASS_NAME"));
}

// Defined here, where TClientDataSet is a complete type; the header only declares it, and the
// unique_ptr cannot delete an incomplete type.
TReassignQueriesCache::~TReassignQueriesCache() = default;

TDBAccess *TReassignQueriesCache::access() const { return Access ? Access : TDBAccess::GetDefaultDBAccess(); }

// The rows of an open query into the cache, each edited when its id is
// cached already, else appended.  The names are kept trimmed.
void TReassignQueriesCache::store(TCustomLightDataSet *query)
{
    reassignqueries_cpp::TBulkUpdate update(rows_.get());
    for (query->First(); !query->Eof(); query->Next()) {
        // Rows are matched by id, not by names, so a row renamed in the table replaces its old
        // copy instead of standing beside it.
        const int id = query->FieldByName(QStringLiteral("REASSIGN_QUERIES_ID"))->AsInteger();
        if (rows_->Locate(QStringLiteral("REASSIGN_QUERIES_ID"), id, 0))
            rows_->Edit();
        else
            rows_->Append();
        rows_->FieldByName(QStringLiteral("REASSIGN_QUERIES_ID"))->SetAsInteger(id);
        for (const char *name : {"FILE_NAME", "CLASS_NAME", "REASSIGN_NAME"})
            rows_->FieldByName(QLatin1String(name))
                ->SetAsString(query->FieldByName(QLatin1String(name))->AsString().trimmed());
        rows_->Post();
    }
}

bool TReassignQueriesCache::find(const QString &fileName, const QString &className)
{
    // The cached names are trimmed, so the arguments must come trimmed too, as ReassignedName
    // passes them. The select below trims and upper-cases both sides, to match names the table
    // holds with blanks or in another case.
    const QVariant pair = QVariantList{fileName, className};
    if (rows_->Locate(QStringLiteral("FILE_NAME;CLASS_NAME"), pair, loCaseInsensitive))
        return true;
    TLightQuery q;
    q.SetAccess(access());
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select ") + QLatin1String(reassignqueries_cpp::kColumns) +
             QStringLiteral(" from REASSIGN_QUERIES where upper(ltrim(rtrim(FILE_NAME))) = "
                            "upper(ltrim(rtrim(:P_FILE_NAME))) and upper(ltrim(rtrim(CLASS_NAME))) = "
                            "upper(ltrim(rtrim(:P_CLASS_NAME)))"));
    q.ParamByName(QStringLiteral("P_FILE_NAME"))->SetAsString(fileName);
    q.ParamByName(QStringLiteral("P_CLASS_NAME"))->SetAsString(className);
    q.Open();
    if (q.IsEmpty())
        return false;
    q.First();
    // The id is read before store, which runs the query to its end. store also puts the cursor of
    // the rows back where it was, so the row has to be located again for the caller to read it.
    const int id = q.FieldByName(QStringLiteral("REASSIGN_QUERIES_ID"))->AsInteger();
    store(&q);
    return rows_->Locate(QStringLiteral("REASSIGN_QUERIES_ID"), id, 0);
}

QString TReassignQueriesCache::ReassignedName(const QString &name, const QString &className)
{
    const QString fileName = name.trimmed();
    const QString cls = className.trimmed();
    if (fileName.isEmpty() || cls.isEmpty())
        return name;
    const QString key = MakeReassignKey(fileName, cls);
    // Misses are asked before the rows. A pair once missed therefore keeps its own name, even
    // after RefreshReassignRow has read a row for it, until ForgetReassignMiss drops the miss.
    if (misses_.contains(key))
        return name;
    if (!find(fileName, cls)) {
        misses_.insert(key);
        return name;
    }
    // find has left the cursor on the row of the pair. The check runs at each call, so a refused
    // replacement raises each time and is never recorded as a miss.
    const QString result = rows_->FieldByName(QStringLiteral("REASSIGN_NAME"))->AsString();
    CheckDocumentName(result);
    return result;
}

void TReassignQueriesCache::RefreshReassignKey(const QString &key)
{
    QString fileName, className;
    if (!SplitReassignKey(key, fileName, className))
        return;
    const QVariant pair = QVariantList{fileName.trimmed(), className.trimmed()};
    // The pair only serves to find the id among the cached rows. The re-read goes by that id, so a
    // row whose names have changed in the table still brings its new names in.
    if (rows_->Locate(QStringLiteral("FILE_NAME;CLASS_NAME"), pair, loCaseInsensitive))
        RefreshReassignRow(rows_->FieldByName(QStringLiteral("REASSIGN_QUERIES_ID"))->AsInteger());
}

void TReassignQueriesCache::RefreshReassignRow(int id)
{
    TLightQuery q;
    q.SetAccess(access());
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select ") + QLatin1String(reassignqueries_cpp::kColumns) +
             QStringLiteral(" from REASSIGN_QUERIES where REASSIGN_QUERIES_ID = :P_REASSIGN_QUERIES_ID"));
    q.ParamByName(QStringLiteral("P_REASSIGN_QUERIES_ID"))->SetAsInteger(id);
    q.Open();
    if (q.IsEmpty()) {
        reassignqueries_cpp::TBulkUpdate update(rows_.get());
        if (rows_->Locate(QStringLiteral("REASSIGN_QUERIES_ID"), id, 0))
            rows_->Delete();
        return;
    }
    store(&q);
}

// Only the ends of the key are trimmed, while MakeReassignKey trims each part: "A.SQL : TFORM"
// would not match the stored "A.SQL:TFORM". Keys should come from MakeReassignKey.
void TReassignQueriesCache::ForgetReassignMiss(const QString &key) { misses_.remove(key.trimmed().toUpper()); }

TReassignQueriesCache &ReassignQueriesCache()
{
    std::unique_ptr<TReassignQueriesCache> &cache = reassignqueries_cpp::instance();
    if (!cache)
        cache = std::make_unique<TReassignQueriesCache>();
    return *cache;
}

void FreeReassignQueriesCache() { reassignqueries_cpp::instance().reset(); }

QString ReassignedName(const QString &name, const QObject *requester)
{
    return ReassignQueriesCache().ReassignedName(name, requester ? ClassNameOf(requester) : QString());
}

void RefreshReassignKey(const QString &key) { ReassignQueriesCache().RefreshReassignKey(key); }
void RefreshReassignRow(int id) { ReassignQueriesCache().RefreshReassignRow(id); }
void ForgetReassignMiss(const QString &key) { ReassignQueriesCache().ForgetReassignMiss(key); }
