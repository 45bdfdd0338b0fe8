/*
 * Describes one small schema twice, as metadata rows and as real tables, so that a cache can be
 * opened on it and its saves read back. table() and link() write the metadata, clientsSchema()
 * adds the matching tables and rows and ends with keyGenerator(). A test calls clientsSchema()
 * first and then tableCache(), which takes a request from newRequest() and opens a cache on it, so
 * the tables must exist by then. After a save, value() reads the result with plain SQL, past the
 * cache. Requests and caches belong to owner and share the access of the base fixture.
 */
#pragma once
// A connected access on a fresh stand-in database with the kernel's
// metadata tables, for the tests of saving caches: CLIENTS (key CLIENTS_ID,
// audit columns), its one-to-one extension CLIENTS_EXT (key EXT_ID, link
// CLIENTS_ID), the trace table KRN_SYS_TRACE_LOG and a key generator.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"

#include <gtest/gtest.h>

namespace cachelog_fixture {

// custom has a default so that a column list can leave it out, as {"ACTIVE", dtBoolean} does.
struct Column {
    QString name;
    int type;
    QString custom = QString();
};

class SaveDb : public kernel_db::StandinAccessTest
{
protected:
    SaveDb() : StandinAccessTest(QStringLiteral("savetest")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The flag is reached through a function and outlives the fixture, so TearDown has to
        // switch it on again for later tests.
        InsertRequestDebugInfoEnabled() = false;
    }
    void TearDown() override
    {
        // The cache goes before the base fixture takes its database down. A test that never set
        // the pointer is fine, since deleting null does nothing.
        delete cache;
        cache = nullptr;
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }

    // Metadata rows of one table (trace: the TRACE_LOG flag).
    void table(const QString &name, const QString &keys, const QList<Column> &fields, bool trace = false)
    {
        // The values go in through one arg() call, which fills the markers in a single pass, so a
        // percent sign inside a name or custom text is not taken for a marker.
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND, TRACE_LOG) "
                                      "values (%1, %2, '', 'T', %3)")
                           .arg(SqlStr(name), SqlStr(keys), SqlStr(trace ? "T" : "F")));
        // ORD counts from 1 in list order: for CLIENTS, CLIENTS_ID gets 1 and NAME gets 2. FSIZE
        // is 30 whatever the type, which matches the varchar(30) columns.
        int ord = 0;
        for (const Column &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(name), SqlStr(f.name), QString::number(++ord), QString::number(f.type),
                                    SqlStr(f.custom)));
    }
    // The insert names no columns, so its seven values must keep the column order of TABLELINK,
    // with kind last.
    void link(const QString &parent, const QString &child, const QString &keys, const QString &refs,
              const QString &kind)
    {
        access.ExecSQL(QStringLiteral("insert into TABLELINK values (%1, %2, %3, %4, 'N', '', %5)")
                           .arg(SqlStr(parent), SqlStr(child), SqlStr(keys), SqlStr(refs), SqlStr(kind)));
    }

    // The standard schema: CLIENTS (traced when asked) with two rows and
    // CLIENTS_EXT with a row for client 1.
    void clientsSchema(bool trace = false)
    {
        // This list and the create table below must agree in names and types. KRN_GUID is left out
        // here on purpose of the schema: it exists in the table but has no metadata row.
        table("CLIENTS", "CLIENTS_ID",
              {{"CLIENTS_ID", dtInteger},
               {"NAME", dtString, "ProtectedDataCategories=2"},
               {"ACTIVE", dtBoolean},
               {"KRN_CREATE_USER_ID", dtInteger},
               {"KRN_MODIFY_DATE", dtDateTime}},
              trace);
        table("CLIENTS_EXT", "EXT_ID", {{"EXT_ID", dtInteger}, {"CLIENTS_ID", dtInteger}, {"NOTE", dtString}});
        link("CLIENTS", "CLIENTS_EXT", "CLIENTS_ID", "CLIENTS_ID", "B");
        // KRN_GUID fills itself through its default when an insert does not name it, as the
        // inserts below do not. They leave the two audit columns null as well, so a value found
        // there later came from a save.
        access.ExecSQL("create table CLIENTS(CLIENTS_ID int not null primary key, NAME varchar(30), ACTIVE bit, "
                       "KRN_CREATE_USER_ID int, KRN_MODIFY_DATE datetime, "
                       "KRN_GUID varchar(36) default convert(varchar(36), newid()))");
        access.ExecSQL("create table CLIENTS_EXT(EXT_ID int not null primary key, CLIENTS_ID int, NOTE varchar(30))");
        access.ExecSQL("create table KRN_SYS_TRACE_LOG(TABLE_NAME varchar(30), REC_ID int, EXTERNAL_USER_ID int, "
                       "DATE_CHANGE datetime, ACTION varchar(1), LOG text, LOG_DATA text, KRN_GUID varchar(36))");
        access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (1, 'Ann', 1)");
        access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (2, 'Bob', 0)");
        // The key 100 differs from the client's key 1, so a mix-up of EXT_ID and CLIENTS_ID shows
        // in a test.
        access.ExecSQL("insert into CLIENTS_EXT values (100, 1, 'first')");
        keyGenerator();
    }
    // The key counters (the stand-in's up_get_id reads ID_VALUES).
    void keyGenerator()
    {
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)");
        // The counters start far above the keys inserted by hand (1, 2 and 100) and far apart, so
        // a new key meets no existing row and its range tells which table it was drawn for.
        access.ExecSQL("insert into ID_VALUES values ('CLIENTS', 1000)");
        access.ExecSQL("insert into ID_VALUES values ('CLIENTS_EXT', 5000)");
    }

    // Names run R1, R2 and so on within one test, so requests under the same owner stay distinct.
    TDBRequest *newRequest()
    {
        auto *r = new TDBRequest(&owner);
        r->SetName(QStringLiteral("R%1").arg(++requests));
        r->SetDBAccess(&access);
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        return r;
    }
    // A cache over one table, every column ("*"), updating it.
    TDBCache *tableCache(const QString &tableName, bool cached = false)
    {
        // The source table comes first, because the "*" column refers to it by its alias T. The
        // request and CachedUpdates are set before Open(). The cache is named after its table, so
        // two caches over one table would share a name.
        TDBRequest *r = newRequest();
        metafixture::AddFrom(r, tableName, QStringLiteral("T"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
        auto *c = new TDBCache(&owner);
        c->SetName(QStringLiteral("C") + tableName);
        c->SetRequest(r);
        c->CachedUpdates = cached;
        c->Open();
        return c;
    }
    // Passes one integer for the key fields, so it suits tables with a single integer key. Option
    // 0 asks for an exact match.
    bool locate(TDBCache *c, int key) { return c->Locate(c->GetKeyFields(), key, 0); }
    QVariant value(const QString &sql) { return access.SelectValue(sql); }

    // A member of the derived class, so it goes before the base fixture's members, which the
    // requests it owns point to.
    TComponent owner;
    // Set by the test itself; tableCache() returns its cache without storing it here.
    TDBCache *cache = nullptr;
    int requests = 0;
};

} // namespace cachelog_fixture
