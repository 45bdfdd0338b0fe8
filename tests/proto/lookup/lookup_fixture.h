/*
 * Gives each test a small database of three linked tables and removes the lookup state afterwards.
 * SetUp describes the tables and links first, then creates and fills the real tables over SQL, and
 * loads the metadata last, so the loaded metadata covers what table and link have written.
 * TearDown undoes the lookup side before the base class closes down. A test class derives from it,
 * passes a name, and calls the base SetUp first and the base TearDown last.
 */
#pragma once
// The stand-in database of the lookup tests: DEPTS, DOCTORS (two of them
// share the code TWIN) and VISITS, with their metadata and links.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lookup/lookupdata.h"

#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"

namespace lookup_fixture {

// DEPTS (3 cardiology, 7 surgery, 9 x-ray); DOCTORS with a department;
// VISITS that store a doctor and copy its department.
class LookupFixture : public kernel_db::StandinAccessTest
{
protected:
    explicit LookupFixture(const QString &name) : StandinAccessTest(name) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The accessor returns a reference to a shared flag, so the change outlasts this fixture;
        // TearDown sets it back to true.
        InsertRequestDebugInfoEnabled() = false;
        table("DEPTS", "DEPTS_ID", {{"DEPTS_ID", dtInteger}, {"CODE", dtString}, {"NAME", dtString}});
        table("DOCTORS", "DOCTORS_ID",
              {{"DOCTORS_ID", dtInteger}, {"CODE", dtString}, {"NAME", dtString}, {"DEPTS_ID", dtInteger}});
        table("VISITS", "VISITS_ID", {{"VISITS_ID", dtInteger}, {"DOCTORS_ID", dtInteger}, {"DEPTS_ID", dtInteger}});
        // The arguments run parent, child, key of the parent, referring column of the child. Both
        // columns carry the same name here, so a swap of the last two would go unnoticed.
        link("DEPTS", "DOCTORS", "DEPTS_ID", "DEPTS_ID");
        link("DEPTS", "VISITS", "DEPTS_ID", "DEPTS_ID");
        link("DOCTORS", "VISITS", "DOCTORS_ID", "DOCTORS_ID");
        access.ExecSQL("create table DEPTS(DEPTS_ID int not null primary key, CODE varchar(10), NAME varchar(30))");
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, CODE varchar(10), "
                       "NAME varchar(30), DEPTS_ID int)");
        access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, DOCTORS_ID int, DEPTS_ID int)");
        access.ExecSQL("insert into DEPTS values (3, 'CAR', 'Cardiology')");
        access.ExecSQL("insert into DEPTS values (7, 'SUR', 'Surgery')");
        access.ExecSQL("insert into DEPTS values (9, 'XR', 'X-ray')");
        access.ExecSQL("insert into DOCTORS values (12, 'D12', 'Ivanov', 3)");
        access.ExecSQL("insert into DOCTORS values (15, 'D15', 'Petrov', 7)");
        // The doubled quote is SQL escaping: the stored code is ab'c, a code that has to be quoted
        // again in a search.
        access.ExecSQL("insert into DOCTORS values (16, 'ab''c', 'Quote', 7)");
        access.ExecSQL("insert into DOCTORS values (20, 'TWIN', 'First twin', 3)");
        access.ExecSQL("insert into DOCTORS values (21, 'TWIN', 'Second twin', 7)");
        // The visit without doctor or department is the record on which a bound lookup must show
        // nothing.
        access.ExecSQL("insert into VISITS values (1, null, null)");
        access.LoadMetadata();
    }
    void TearDown() override
    {
        // Runs before the base TearDown, while the fixture's database access has not yet been torn
        // down.
        FinalizeDBLookupData();
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    void link(const QString &parent, const QString &child, const QString &keys, const QString &refs)
    {
        // SqlStr turns each name into an SQL literal. The four-argument form of arg replaces all
        // markers in one pass, so a name that contains a marker is not expanded again.
        access.ExecSQL(QStringLiteral("insert into TABLELINK values (%1, %2, %3, %4, 'N', '', 'R')")
                           .arg(SqlStr(parent), SqlStr(child), SqlStr(keys), SqlStr(refs)));
    }
};

} // namespace lookup_fixture
