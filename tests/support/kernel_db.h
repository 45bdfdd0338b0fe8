#pragma once
// A connected TDBAccess on a fresh in-memory stand-in with the kernel's
// metadata tables, and the helpers that read the stand-in's journal.  The
// test programs that include it link the kernel.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kernel_db {

// Creates the login "clerk" whose database user reads and writes every
// table (db_datareader, db_datawriter) without owning the database, and
// connects the access again as it.
inline void ConnectAsClerk(TDBAccess &access, int connectOptions = 7)
{
    access.ExecSQL(QStringLiteral("create login clerk with password = 'Clerk-pass1', check_policy = off"));
    access.ExecSQL(QStringLiteral("create user clerk for login clerk"));
    access.ExecSQL(QStringLiteral("exec sp_addrolemember 'db_datareader', 'clerk'"));
    access.ExecSQL(QStringLiteral("exec sp_addrolemember 'db_datawriter', 'clerk'"));
    access.Disconnect(false, false);
    access.Login = QStringLiteral("clerk");
    access.Password = QStringLiteral("Clerk-pass1");
    access.Connect(quint8(connectOptions));
}

// What the schema engine writes besides: the METATABLE columns of the owner,
// the trigger parts, replication, mirror keys and the auxiliary flag, and
// the tables ROLEPERM and REC_VERSION, as the kernel creates them.
inline void CreateSchemaMetadataTables(TDBAccess &access)
{
    for (const char *column : {"OWNER_NAME varchar(30)", "INSERT_HEAD text", "INSERT_BODY text", "UPDATE_HEAD text",
                               "UPDATE_BODY text", "DELETE_HEAD text", "DELETE_BODY text", "REPL bit",
                               "MIRROR_KEY_FIELDS varchar(50)", "IS_AUX varchar(1)"})
        access.ExecSQL(QStringLiteral("alter table METATABLE add %1 null").arg(QLatin1String(column)));
    access.ExecSQL("create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
                   "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))");
    access.ExecSQL("create table REC_VERSION(REC_VERSION_ID integer identity not null, TABLE_NAME varchar(30) not null, "
                   "UNIREC_ID integer not null, REC_GUID uniqueidentifier, VERSION_GUID uniqueidentifier null, "
                   "OLDVERSION_GUID uniqueidentifier null, ISDELETED bit not null, PATIENTS_ID integer null)");
}

// ---------------------------------------------------------------- journal

// The statements of the journal from entry `from` on, as sent.
inline QStringList Journal(const TSqlServerStandin &db, qsizetype from = 0)
{
    QStringList out;
    const QList<TSqlJournalEntry> j = db.Journal();
    for (qsizetype i = from; i < j.size(); ++i)
        out << j[i].Statement;
    return out;
}

// The statements from `from` on that contain text (ignoring case).
inline int JournalCount(const TSqlServerStandin &db, const QString &text, qsizetype from = 0)
{
    int n = 0;
    for (const QString &s : Journal(db, from))
        if (s.contains(text, Qt::CaseInsensitive))
            ++n;
    return n;
}

// The statements from `from` on that start with one of the verbs (ignoring
// case), trimmed, in order.
inline QStringList JournalStarting(const TSqlServerStandin &db, const QStringList &verbs, qsizetype from = 0)
{
    QStringList out;
    for (const QString &s : Journal(db, from)) {
        const QString t = s.trimmed();
        for (const QString &v : verbs)
            if (t.startsWith(v, Qt::CaseInsensitive)) {
                out << t;
                break;
            }
    }
    return out;
}

inline QStringList JournalSelects(const TSqlServerStandin &db, qsizetype from = 0)
{
    return JournalStarting(db, {QStringLiteral("select")}, from);
}

// INSERT, UPDATE and DELETE statements.
inline QStringList JournalWrites(const TSqlServerStandin &db, qsizetype from = 0)
{
    return JournalStarting(db, {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")}, from);
}

// ---------------------------------------------------------------- fixture

// The fixture: SetUp opens the stand-in under its name, points `access` at
// it, connects (the options given, 7 skipping metadata, macros and the
// version check), sets the cache folder to a temporary folder and creates
// the metadata tables unless told not to; TearDown disconnects and
// unregisters the database.
class StandinAccessTest : public ::testing::Test
{
protected:
    explicit StandinAccessTest(const QString &name, bool metadataTables = true, int connectOptions = 7)
        : name_(name), metadataTables_(metadataTables), connectOptions_(connectOptions)
    {
    }
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(name_, db);
        PointAtStandin(access, name_, db->DatabaseName());
        access.Connect(connectOptions_);
        access.CacheFolder = cacheDir.path();
        if (metadataTables_)
            CreateMetadataTables(access);
    }
    void TearDown() override
    {
        access.Disconnect(false, false);
        UnregisterStandinDatabase(name_);
    }

    QStringList journal(qsizetype from = 0) const { return Journal(*db, from); }
    int journalCount(const QString &text, qsizetype from = 0) const { return JournalCount(*db, text, from); }
    QStringList selects(qsizetype from = 0) const { return JournalSelects(*db, from); }
    QStringList writes(qsizetype from = 0) const { return JournalWrites(*db, from); }
    // The journal's length now: a later call reads what came after it.
    qsizetype mark() const { return db->Journal().size(); }

    std::shared_ptr<TSqlServerStandin> db;
    TDBAccess access;
    QTemporaryDir cacheDir;

private:
    QString name_;
    bool metadataTables_;
    int connectOptions_;
};

} // namespace kernel_db
