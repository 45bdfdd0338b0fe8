/*
 * Builds one shared in-memory database with two saved report items, and lets a benchmark put a
 * two-node batch together from them. World fills the database, loads the metadata and saves the
 * items; a TWorldBatch then names those items in its root and child nodes, and its Load opens the
 * root before the batch loads its data. The template folders and the maker of parameter forms are
 * set outside World, in the kernel's shared state, so they hold for whatever runs after its
 * constructor. RequestOf reaches the same tables through a plain cache, with no batch involved.
 */
#pragma once
// The world of the batch benchmarks: on the stand-in, a root table of
// 1,000 rows and a child table of 10 rows per root row, described to the
// kernel, with a batch item of every column of each table and a parameter
// form that links each child row to its parent row.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace batchworld {

constexpr int Parents = 1000;
// Also the step between the child key ranges of two neighbouring parents, so the keys stay unique
// when it changes. With 1,000 parents it gives 10,000 child rows.
constexpr int ChildrenPerParent = 10;

// The child's link: PARENTS_ID = the parent row's PARENTS_ID.
class TLinkForm : public IBatchParamForm
{
public:
    void BindNode(TBatchReportNode *node, QObject *) override { node_ = node; }
    void RefreshActiveFilters() override {}
    void SetSkipLookupRefresh(bool) override {}
    void SetParamState(const TParamStateSections &) override {}
    void GetParamState(TParamStateSections &) override {}
    void ApplyFilters(TDBRequest *target, bool) override
    {
        // The value comes from the row the parent's cache stands on now, so the parent has to be
        // positioned first. With PARENTS_ID 7 current, the child is limited to its rows 70 to 79.
        // The node must be bound and must have a parent.
        TField *key = node_->GetParentNode()->Cache()->FieldByName(QStringLiteral("PARENTS_ID"));
        // The condition of the previous parent row has to go first, or the two would be combined
        // and match nothing.
        target->Where().Clear();
        target->Where().Add()->SetText(QStringLiteral("CHILDREN.PARENTS_ID = %1").arg(key->AsInteger()));
    }
    bool PrepareParamQuery(TLightQuery &, const QString &) override { return false; }

private:
    // Set by BindNode and not owned here.
    TBatchReportNode *node_ = nullptr;
};

struct World {
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // Both folders are declared before access, so on destruction access would go first, while they
    // still exist.
    QTemporaryDir dir, cache;
    TDBAccess access;
    World()
    {
        // The connection finds the database by this name, so the registration comes before
        // Connect.
        RegisterStandinDatabase(QStringLiteral("bench_batchworld"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("bench_batchworld"), db->DatabaseName());
        access.CacheFolder = cache.path();
        // Metadata and macros are skipped here because their tables do not exist yet; LoadMetadata
        // and LoadMacros read them below, once they do.
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        kernel_db::DescribeTable(access, QStringLiteral("PARENTS"), QStringLiteral("PARENTS_ID"),
                                 {{QStringLiteral("PARENTS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}},
                                 QStringLiteral("Label=Parents"));
        kernel_db::DescribeTable(access, QStringLiteral("CHILDREN"), QStringLiteral("CHILDREN_ID"),
                                 {{QStringLiteral("CHILDREN_ID"), dtInteger},
                                  {QStringLiteral("PARENTS_ID"), dtInteger},
                                  {QStringLiteral("AMOUNT"), dtInteger}},
                                 QStringLiteral("Label=Children"));
        // Comes after both DescribeTable calls, so that the descriptions are there to be read.
        access.LoadMetadata();
        // Left empty: it is there so that LoadMacros has a table to read.
        access.ExecSQL("create table META_MACRO(CODE varchar(30) not null, MACRO text null)");
        access.LoadMacros();
        access.ExecSQL("create table PARENTS(PARENTS_ID int not null primary key, NAME varchar(30) null)");
        access.ExecSQL("create table CHILDREN(CHILDREN_ID int not null primary key, PARENTS_ID int not null, "
                       "AMOUNT int null)");
        // The link condition filters on this column; without the index each such read could scan
        // all 10,000 child rows.
        access.ExecSQL("create index CHILDREN_PARENT on CHILDREN(PARENTS_ID)");
        QString sql;
        for (int p = 1; p <= Parents; ++p) {
            // One arg call fills both places, since QString::arg replaces every occurrence of the
            // lowest marker.
            sql += QStringLiteral("insert PARENTS values(%1, 'Parent %1') ").arg(p);
            // Child keys are p * 10 + c: parent 1 gets 10 to 19, parent 2 gets 20 to 29, and the
            // last parent 10000 to 10009.
            for (int c = 0; c < ChildrenPerParent; ++c)
                sql += QStringLiteral("insert CHILDREN values(%1, %2, %3) ")
                           .arg(QString::number(p * ChildrenPerParent + c), QString::number(p), QString::number(c));
            // Sends 50 parents with their 500 children in one call, 20 calls in all. Parents has
            // to stay a multiple of 50, as rows collected after the last full block would not be
            // sent.
            if (p % 50 == 0) {
                access.ExecSQL(sql);
                sql.clear();
            }
        }
        KrnEnv().SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
        KrnEnv().PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");
        saveItem(QStringLiteral("Parents"), QStringLiteral("PARENTS"));
        saveItem(QStringLiteral("Children"), QStringLiteral("CHILDREN"));
        SetBatchParamFormMaker([] { return std::make_unique<TLinkForm>(); });
    }
    // A batch item of every column of one table.
    void saveItem(const QString &name, const QString &table)
    {
        TfStatQuery h;
        h.SetDBAccess(&access);
        h.SetHeader(CreateStatReport(name, name, 2, false, true, 0));
        const int node = h.AddTable(table, 0, nullptr, false);
        h.SelectedNode = node;
        h.FillAvailableFields(node);
        // The marks are rebuilt from the ID of each available field, and AddSelectedFields then
        // works on those marks, so the filling, marking and adding keep this order.
        h.MarkedFields.clear();
        for (h.TFields->First(); !h.TFields->Eof(); h.TFields->Next())
            h.MarkedFields << h.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
        h.AddSelectedFields();
        // The file name is derived from the report header, which is why SetHeader comes first.
        h.SaveDefinition(GetFullFileName(*h.GetStatReport()));
    }
};

inline World &world()
{
    // Built on the first call and never deleted, so benchmarks in one program share the data and
    // no destructor of it runs at exit.
    static World *w = new World;
    return *w;
}

// A batch of the world: its root Parents and under it Children.
struct TWorldBatch {
    TBatchReport Batch;
    // Both nodes come from Batch.AddNode and are not deleted here.
    TBatchReportNode *Root = nullptr, *Child = nullptr;
    explicit TWorldBatch(World &w)
    {
        Batch.DBAccess = &w.access;
        Batch.GetQuery()->SetHeader(CreateStatReport(QStringLiteral("B"), QStringLiteral("B"), 1, false, true, 0));
        Root = Batch.AddNode(nullptr);
        // The name and the arguments 2, false, true, 0 repeat those saveItem gave to
        // CreateStatReport, so change them together.
        Root->LoadReportHeader(QStringLiteral("B"), QStringLiteral("Parents"), 2, false, true, 0, QStringLiteral("P"));
        Root->ItemId = 1;
        Child = Batch.AddNode(Root);
        Child->LoadReportHeader(QStringLiteral("B"), QStringLiteral("Children"), 2, false, true, 0, QStringLiteral("C"));
        Child->ItemId = 2;
    }
    // The root read as the run form reads it, then its child.
    void Load()
    {
        Batch.PrepareNodes(false);
        // The empty opening is closed again before the real one, and the root's cache is already
        // open when LoadData runs.
        Root->OpenEmpty();
        Root->Cache()->CloseCache();
        Root->Cache()->Open();
        Batch.LoadData();
    }
};

// A request of every column of a table, all rows at once, as cache's.
inline TDBRequest *RequestOf(TDBCache &cache, TDBAccess &access, const QString &table)
{
    auto *r = new TDBRequest(&cache);
    r->SetDBAccess(&access);
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    TFromItem *from = r->From().Add();
    from->SetTableName(table);
    // The alias equals the table name, so conditions written as CHILDREN.PARENTS_ID fit the
    // request.
    from->SetAlias(table);
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(table);
    cache.SetRequest(r);
    // The cache is not opened yet, so the caller can still add conditions to the request.
    return r;
}

} // namespace batchworld
