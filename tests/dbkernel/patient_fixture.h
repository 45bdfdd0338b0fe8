#pragma once
// A small patient database on the stand-in with its metadata: PATIENTS,
// their VISITS (one link) and TRANSFERS (two links to PATIENTS), and a
// master cache of patients with a detail cache of visits.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace patientfixture {

// One METAFIELD row for table(). The default for custom lets a column without settings be written
// with two values, as in {"NOTE", dtLangString}.
struct Col {
    const char *name;
    int type;
    const char *custom = "";
};

class LinksDb : public kernel_db::StandinAccessTest
{
protected:
    LinksDb() : StandinAccessTest(QStringLiteral("linkstest")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        table("PATIENTS", "PATIENTS_ID", "Label=Patient",
              {{"PATIENTS_ID", dtInteger}, {"NOM", dtString, "Label=Name"}, {"NOTE", dtLangString},
               {"NE_LE", dtDateTime, "Label=Born"}, {"ARCHIVE", dtInteger, "ArchiveValues=1"}});
        table("VISITS", "VISITS_ID", "Label=Visit",
              {{"VISITS_ID", dtInteger}, {"PATIENTS_ID", dtInteger}, {"REMARK", dtString}});
        table("TRANSFERS", "TRANSFERS_ID", "Label=Transfer",
              {{"TRANSFERS_ID", dtInteger}, {"FROM_ID", dtInteger}, {"PATIENTS_ID", dtInteger}});
        link("PATIENTS", "VISITS", "PATIENTS_ID", "PATIENTS_ID", "Label=Visited patient");
        // Two links join the same pair of tables and differ just in the child column, FROM_ID or
        // PATIENTS_ID, so the table names alone do not identify a link here.
        link("PATIENTS", "TRANSFERS", "PATIENTS_ID", "FROM_ID", "");
        link("PATIENTS", "TRANSFERS", "PATIENTS_ID", "PATIENTS_ID", "");
        // A self link: PATIENTS is parent and child at once, with NOM as the referring column.
        link("PATIENTS", "PATIENTS", "PATIENTS_ID", "NOM", "");
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int, NOM varchar(30), NOTE varchar(200), "
                       "NE_LE datetime, ARCHIVE int)");
        access.ExecSQL("create table VISITS(VISITS_ID int, PATIENTS_ID int, REMARK varchar(30))");
        access.ExecSQL("create table TRANSFERS(TRANSFERS_ID int, FROM_ID int, PATIENTS_ID int)");
        // For i = 2 this inserts (2, 'P2', '', '2000-01-02', 0). The day is a literal 0 followed
        // by i, so the loop has to stay below 10.
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, '', '2000-01-0%1', 0)")
                               .arg(i)
                               .arg(SqlStr(QStringLiteral("P%1").arg(i))));
        // Patient 1 gets two visits, patient 2 one and patient 3 none, which covers the many,
        // single and empty detail cases.
        access.ExecSQL("insert into VISITS values (10, 1, 'a'), (11, 1, 'b'), (20, 2, 'c')");
        // The metadata is read here, so rows added by table() or link() after this point need
        // another load.
        access.LoadMetadata();
        InsertRequestDebugInfoEnabled() = false;
        masterReq = request("MR");
        metafixture::AddFrom(masterReq, "PATIENTS", "P")->SetUpdates(true);
        metafixture::AddColumn(masterReq, "*", "P");
        master = new TDBCache(&owner);
        master->SetName("Patients");
        master->SetRequest(masterReq);
        detailReq = request("DR");
        metafixture::AddFrom(detailReq, "VISITS", "V")->SetUpdates(true);
        metafixture::AddColumn(detailReq, "*", "V");
        detail = new TDBCache(&owner);
        detail->SetName("Visits");
        detail->SetRequest(detailReq);
    }
    void TearDown() override
    {
        // The filter set is reached through a global function, so filters left by one test would
        // still be there for the next. Removing index 0 until the count is zero empties it.
        InsertRequestDebugInfoEnabled() = true;
        if (TActiveFiltersSet *set = GetActiveFiltersSet())
            while (set->GetCount() > 0)
                set->Remove(0);
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QString &custom, const QList<Col> &cols)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, %3, 'T')")
                           .arg(SqlStr(name), SqlStr(keys), SqlStr(custom)));
        int ord = 0;
        // The two names are filled in together; each later arg() then takes the lowest placeholder
        // left, so the chain has to follow the order %3, %4, %5. ORD counts from 1: ARCHIVE, the
        // fifth column of PATIENTS, gets 5.
        for (const Col &c : cols)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(name), SqlStr(QString::fromLatin1(c.name)))
                               .arg(++ord)
                               .arg(c.type)
                               .arg(SqlStr(QString::fromUtf8(c.custom))));
    }
    // keys names columns of the parent and refs the matching columns of the child.
    void link(const QString &parent, const QString &child, const QString &keys, const QString &refs,
              const QString &custom)
    {
        access.ExecSQL(QStringLiteral("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, "
                                      "KIND) values (%1, %2, %3, %4, 'N', %5, 'R')")
                           .arg(SqlStr(parent), SqlStr(child), SqlStr(keys), SqlStr(refs), SqlStr(custom)));
    }
    TDBRequest *request(const QString &name)
    {
        // The fixture's owner holds the request, so tests do not delete it. Turning
        // ParentPacketRecords off makes the request's own PacketRecords count, and -1 means no row
        // limit.
        auto *r = new TDBRequest(&owner);
        r->SetName(name);
        r->SetDBAccess(&access);
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        r->IgnoreDataSubSets = true;
        return r;
    }
    QList<int> detailKeys()
    {
        // Leaves the detail cache at its end. The keys are sorted so that a comparison does not
        // depend on row order: 11, 10 comes back as 10, 11.
        QList<int> r;
        for (detail->First(); !detail->Eof(); detail->Next())
            r << detail->FieldByName("VISITS_ID")->AsInteger();
        std::sort(r.begin(), r.end());
        return r;
    }

    // A member of the derived class is destroyed before the base class part, so the requests and
    // caches go before what the base holds.
    TComponent owner;
    TDBRequest *masterReq = nullptr, *detailReq = nullptr;
    TDBCache *master = nullptr, *detail = nullptr;
};

} // namespace patientfixture
