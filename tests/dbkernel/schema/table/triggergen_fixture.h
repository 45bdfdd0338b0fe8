/*
 * Builds a fresh set of metadata, session and trace tables before each test, then lets a test
 * describe a table in two forms: rows in METATABLE, METAFIELD and TABLELINK, or a TTableStruct
 * filled in memory by the static helpers. Nothing keeps the two forms in step, so a test that uses
 * both must pass matching names and keys to each. The real table is a third, separate step, and
 * metadata can be written without it. All the SQL runs through the one access object, whose
 * connection also owns the session row.
 */
#pragma once
// A stand-in with what generated triggers read and call: the metadata
// tables with their trigger columns, RM_DATABASES, KRN_SYS_SESSIONS (a row
// for the connection, user 7), the trace tables, REC_VERSION, the messages
// 51001 and 51002, and the functions dbo.TriggersEnabled and dbo.orv_guid
// of our own.  Helpers write metadata rows and tables with the system
// columns.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QStringList>

namespace triggergen_fixture {

// Input of meta() for one METAFIELD row. DataType goes into the SQL as a plain number, with no
// conversion from the TDataType that addField() takes.
struct Field
{
    const char *Name;
    int DataType; // METAFIELD.DATATYPE
    bool Required;
};

class TriggerDbTest : public kernel_db::StandinAccessTest
{
protected:
    explicit TriggerDbTest(const QString &name) : StandinAccessTest(name, false) {}

    // No table here has a foreign key, so the create statements can change places; only the
    // inserts must follow the tables they fill. METATABLE, METAFIELD, TABLELINK and the trace
    // tables are left empty for the test.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        exec("create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
             "SYSTEM bit, CUSTOM text, OWNER_NAME varchar(30), INSERT_HEAD text, INSERT_BODY text, "
             "UPDATE_HEAD text, UPDATE_BODY text, DELETE_HEAD text, DELETE_BODY text, REPL bit, "
             "BASE_TABLE varchar(30), OBJECT_KIND varchar(1), TRACE_LOG varchar(1), "
             "MIRROR_KEY_FIELDS varchar(255), IS_AUX varchar(1))");
        exec("create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
             "REQUIRED bit, VISIBLE bit, METATYPE varchar(30), CUSTOM text, DATATYPE int, FSIZE int, FPREC int, "
             "ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)");
        exec("create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
             "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))");
        exec("create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)");
        exec("create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)");
        // Only id 5 has IS_LOCAL set, so a lookup of the local database has a single answer, and
        // id 3 shows up a query that forgets the condition.
        exec("insert RM_DATABASES values(3, 0) insert RM_DATABASES values(5, 1)");
        exec("create table KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int)");
        // @@SPID is taken on this connection, so a lookup by @@SPID finds user 7 only for
        // statements run through the same connection.
        exec("insert KRN_SYS_SESSIONS(SESSION_ID, USER_ID) values(@@SPID, 7)");
        exec("create table KRN_SYS_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
             "ACTION varchar(1) not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int)");
        exec("create table KRN_SYS_DELETE_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
             "KRN_GUID varchar(36), EXTERNAL_USER_ID int, KRN_CREATE_DATABASE_ID int)");
        exec("create table REC_VERSION(TABLE_NAME varchar(30) not null, UNIREC_ID int not null, "
             "REC_GUID varchar(36), VERSION_GUID varchar(36), ISDELETED int, PATIENTS_ID int)");
        // User messages are kept per server, not per database, so one from an earlier run may
        // still be there; 'replace' overwrites it where a plain add would fail. The two %s are
        // filled in order.
        exec("exec sp_addmessage 51001, 16, 'Cannot INSERT %s because %s does not exist.', 'us_english', "
             "false, 'replace'");
        exec("exec sp_addmessage 51002, 16, 'Cannot DELETE %s because %s exists.', 'us_english', false, 'replace'");
        // The result is constant, so rows in _KRN_SYS_FLAGS have no effect on it. Each function is
        // created by its own exec() because create function must be alone in its batch.
        exec("create function dbo.TriggersEnabled() returns bit as begin return 1 end");
        // 'Z' takes the place of the first character and 35 characters follow, which gives 36, the
        // width of the KRN_GUID columns. Z is no hex digit, so these values can be told from a
        // plain newid().
        exec("create function dbo.orv_guid() returns nvarchar(36) as\r\nbegin\r\n"
             "  return 'Z' + substring(convert(varchar(36), newid()), 2, 35)\r\nend");
    }

    void exec(const QString &text) { access.ExecSQL(text); }
    // For literals in Latin-1 only; text with other characters has to go through the QString
    // overload.
    void exec(const char *text) { exec(QString::fromLatin1(text)); }
    QVariant value(const QString &text) { return access.SelectValue(text); }

    // The METATABLE row and one METAFIELD row per field; more columns of
    // the METATABLE row as column=value SQL pairs.
    void meta(const QString &table, const QString &keyFields, std::initializer_list<Field> fields,
              const QStringList &extra = {})
    {
        // cols and vals run in parallel: the value at an index belongs to the column at that
        // index, so any change must touch both.
        QStringList cols{QStringLiteral("TABLE_NAME"), QStringLiteral("KEY_FIELDS"), QStringLiteral("OBJECT_KIND"),
                         QStringLiteral("TRACE_LOG"), QStringLiteral("IS_AUX"), QStringLiteral("REPL")};
        QStringList vals{SqlStr(table), SqlStr(keyFields), QStringLiteral("'T'"), QStringLiteral("'F'"),
                         QStringLiteral("'F'"), QStringLiteral("0")};
        for (const QString &e : extra) {
            const QString col = e.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first '=', so a value may itself contain '='. It is used
            // as raw SQL: text needs its own quotes, as in TRACE_LOG='T'.
            const QString val = e.section(QLatin1Char('='), 1);
            const qsizetype at = cols.indexOf(col);
            // A default is replaced in place, so REPL=1 turns the last 0 into 1, while CUSTOM='x'
            // is appended. The match is exact: "repl=1" or "REPL =1" would be appended and name
            // the column twice in the insert.
            if (at >= 0)
                vals[at] = val;
            else {
                cols << col;
                vals << val;
            }
        }
        // Both lists go into one arg() call, which fills the markers in a single pass, so a %1
        // inside a value is left alone.
        exec(QStringLiteral("insert METATABLE(%1) values(%2)").arg(cols.join(QLatin1Char(',')), vals.join(QLatin1Char(','))));
        for (const Field &f : fields)
            exec(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, DATATYPE) "
                                "values(%1, %2, %3, 1, %4)")
                     .arg(SqlStr(table), SqlStr(QString::fromLatin1(f.Name)), QString::number(f.Required ? 1 : 0),
                          QString::number(f.DataType)));
    }

    void link(const QString &parent, const QString &child, const QString &keys, const QString &refs,
              const QString &action)
    {
        // KIND is fixed to 'R'. DEL_ACT holds one character, so action is a one-letter code here,
        // unlike the TDeleteAction of addLink().
        exec(QStringLiteral("insert TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, KIND) "
                            "values(%1, %2, %3, %4, %5, 'R')")
                 .arg(SqlStr(parent), SqlStr(child), SqlStr(keys), SqlStr(refs), SqlStr(action)));
    }

    // A table with the given column definitions and the system columns.
    void table(const QString &name, const QString &columns)
    {
        // columns must not be empty, since a comma follows it. The system columns all accept null,
        // so a test can insert a row without them and see what a trigger filled in.
        exec(QStringLiteral("create table %1(%2, KRN_CREATE_DATE datetime null, KRN_CREATE_USER_ID int null, "
                            "KRN_MODIFY_DATE datetime null, KRN_MODIFY_USER_ID int null, "
                            "KRN_CREATE_DATABASE_ID int null, KRN_MODIFY_DATABASE_ID int null, "
                            "KRN_GUID varchar(36) null)")
                 .arg(name, columns));
    }

    // A description of a table on the fixture's access.
    static void describe(TTableStruct &ts, TDBAccess *access, const QString &name)
    {
        ts.OwnAccess = access;
        ts.TableName = name;
    }

    static TFieldItem *addField(TTableStruct &ts, const QString &name, TDataType type, bool required)
    {
        TFieldItem *f = ts.Fields->Add();
        f->FieldName = name;
        f->DataType = type;
        // Assigns the whole option set; for a field that is not required the options stay as Add()
        // left them.
        if (required)
            f->Options = {foRequired};
        return f;
    }

    // Sets only the master side and the delete action; the caller can set the rest through the
    // returned item, which is already in ts.Links.
    static TLinkItem *addLink(TTableStruct &ts, const QString &master, const QString &fields, TDeleteAction action)
    {
        TLinkItem *l = ts.Links->Add();
        l->MasterTable = master;
        l->MasterFields = fields;
        l->DeleteAction = action;
        return l;
    }
};

} // namespace triggergen_fixture
