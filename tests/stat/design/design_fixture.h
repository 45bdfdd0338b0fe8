#pragma once
// A connected access over a small clinic metadata for the definition holder:
// CLIENTS (a single key, a hidden column, a birth date), ITEMS referring to
// CLIENTS, VISITS referring to CLIENTS (an optional reference) and to ITEMS,
// CARDS referring to CLIENTS as a base table, and SECRETS hidden from
// statistics; the report roots in a temporary folder.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/stat/design/statquery.h"
#include "tests/stat/header/stat_fixture.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QFile>

#include <memory>

namespace design_fixture {

// The bytes of a file; empty when it cannot be read.
inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesignTest : public test_support::StatRootsTest
{
protected:
    void SetUp() override
    {
        StatRootsTest::SetUp();
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("stat_design"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("stat_design"), db->DatabaseName());
        access.Connect(7);
        access.CacheFolder = cache.path();
        kernel_db::CreateMetadataTables(access);
        describe();
        access.LoadMetadata();
    }
    void TearDown() override
    {
        holder.reset();
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("stat_design"));
        StatRootsTest::TearDown();
    }
    // The schema; a test may add rows before calling it again.
    virtual void describe()
    {
        using kernel_db::DescribeLink;
        using kernel_db::DescribeTable;
        DescribeTable(access, QStringLiteral("CLIENTS"), QStringLiteral("CLIENTS_ID"),
                      {{QStringLiteral("CLIENTS_ID"), dtInteger},
                       {QStringLiteral("CODE"), dtString},
                       {QStringLiteral("NAME"), dtString},
                       {QStringLiteral("BIRTH"), dtDate},
                       {QStringLiteral("NOTE"), dtString}},
                      QStringLiteral("Label=Clients"));
        access.ExecSQL("update METAFIELD set CUSTOM = 'StatHidden=1' where TABLE_NAME = 'CLIENTS' and FIELD_NAME = 'NOTE'");
        access.ExecSQL("update METAFIELD set CUSTOM = 'Label=D''Arcy' where TABLE_NAME = 'CLIENTS' and FIELD_NAME = 'NAME'");
        DescribeTable(access, QStringLiteral("ITEMS"), QStringLiteral("ITEMS_ID"),
                      {{QStringLiteral("ITEMS_ID"), dtInteger},
                       {QStringLiteral("CODE"), dtString},
                       {QStringLiteral("CLIENTS_ID"), dtInteger},
                       {QStringLiteral("PRICE"), dtMoney}},
                      QStringLiteral("Label=Items"));
        DescribeTable(access, QStringLiteral("VISITS"), QStringLiteral("VISITS_ID"),
                      {{QStringLiteral("VISITS_ID"), dtInteger},
                       {QStringLiteral("CLIENTS_ID"), dtInteger},
                       {QStringLiteral("ITEMS_ID"), dtInteger},
                       {QStringLiteral("VISIT_DATE"), dtDateTime}},
                      QStringLiteral("Label=Visits"));
        access.ExecSQL("update METAFIELD set REQUIRED = 'T' where TABLE_NAME = 'VISITS' and FIELD_NAME = 'ITEMS_ID'");
        DescribeTable(access, QStringLiteral("CARDS"), QStringLiteral("CARDS_ID"),
                      {{QStringLiteral("CARDS_ID"), dtInteger}, {QStringLiteral("CLIENTS_ID"), dtInteger}},
                      QStringLiteral("Label=Cards"));
        DescribeTable(access, QStringLiteral("SECRETS"), QStringLiteral("SECRETS_ID"),
                      {{QStringLiteral("SECRETS_ID"), dtInteger}}, QStringLiteral("StatHidden=1"));
        DescribeLink(access, QStringLiteral("CLIENTS"), QStringLiteral("ITEMS"), QStringLiteral("CLIENTS_ID"),
                     QStringLiteral("CLIENTS_ID"), QStringLiteral("R"), QStringLiteral("Label=Owner"));
        DescribeLink(access, QStringLiteral("CLIENTS"), QStringLiteral("VISITS"), QStringLiteral("CLIENTS_ID"),
                     QStringLiteral("CLIENTS_ID"), QStringLiteral("R"), QStringLiteral("StatAlias=PATIENT"));
        DescribeLink(access, QStringLiteral("ITEMS"), QStringLiteral("VISITS"), QStringLiteral("ITEMS_ID"),
                     QStringLiteral("ITEMS_ID"), QStringLiteral("R"));
        DescribeLink(access, QStringLiteral("CLIENTS"), QStringLiteral("CARDS"), QStringLiteral("CLIENTS_ID"),
                     QStringLiteral("CLIENTS_ID"), QStringLiteral("B"));
    }
    // A holder bound to the access (made after the roots, so it reads
    // Setup.ini of the temporary folder).
    TfStatQuery &Holder()
    {
        if (!holder) {
            holder = std::make_unique<TfStatQuery>();
            holder->SetDBAccess(&access);
        }
        return *holder;
    }
    TLinkInfo *Link(const QString &parent, const QString &child) const
    {
        for (TLinkInfo *l : access.FindTableProps(child)->ParentLinks.Items())
            if (l->Parent.compare(parent, Qt::CaseInsensitive) == 0)
                return l;
        return nullptr;
    }
    // The values of one column over every row of a data set, filters off.
    static QStringList Column(TDataSet *ds, const QString &name)
    {
        ds->SetFiltered(false);
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(name)->AsString();
        return out;
    }
    // The number of rows of a data set that belong to a node.
    static int RowsOfNode(TDataSet *ds, int node)
    {
        ds->SetFiltered(false);
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            if (ds->FieldByName(QStringLiteral("NODE"))->AsInteger() == node)
                ++n;
        return n;
    }
    // Adds every available column of the node to the select fields.
    void SelectAll(int node)
    {
        TfStatQuery &h = Holder();
        h.SelectedNode = node;
        h.FillAvailableFields(node);
        h.MarkedFields.clear();
        for (h.TFields->First(); !h.TFields->Eof(); h.TFields->Next())
            h.MarkedFields << h.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
        h.AddSelectedFields();
    }

    std::shared_ptr<TSqlServerStandin> db;
    TDBAccess access;
    QTemporaryDir cache;
    std::unique_ptr<TfStatQuery> holder;
};

} // namespace design_fixture
