// System columns and metadata rows of described tables on the stand-in:
// what a description gains before it is applied, and the statements of the
// metadata writer, compared with golden files (tests/dbkernel/golden, one
// per case: each statement as the server received it, followed by a GO
// line).  ORV_WRITE_GOLDEN=1 writes a missing golden file instead.
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablemeta.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "orv_lib/platform/rtl/cleanup.h"

#include "tests/support/kernel_db.h"
#include "tests/support/query_rows.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

namespace test_tablemeta_cpp {

QString goldenPath(const QString &name)
{
    return QStringLiteral(ORV_TEST_FIXTURES "/../dbkernel/golden/") + name + QStringLiteral(".sql");
}

void expectGolden(const QString &name, const QStringList &statements)
{
    QByteArray actual;
    for (const QString &s : statements)
        actual += s.toUtf8() + QByteArrayLiteral("\r\nGO\r\n");
    QFile f(goldenPath(name));
    if (!f.exists() && qEnvironmentVariableIsSet("ORV_WRITE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(goldenPath(name));
    EXPECT_EQ(actual.toStdString(), f.readAll().toStdString()) << qPrintable(name);
}

TFieldItem *addField(TTableStruct &ts, const char *name, TDataType type, int size = 0, TFieldOptions options = {})
{
    TFieldItem *f = ts.Fields->Add();
    f->FieldName = QLatin1String(name);
    f->DataType = type;
    f->Size = size;
    f->Options = options;
    return f;
}

TIndexItem *addIndex(TTableStruct &ts, const char *name, const char *fields, TIndexStructOptions options = {})
{
    TIndexItem *i = ts.Indexes->Add();
    i->Name = QLatin1String(name);
    i->IndexFields = QLatin1String(fields);
    i->Options = options;
    return i;
}

TLinkItem *addLink(TTableStruct &ts, const char *master, const char *fields, TDeleteAction action)
{
    TLinkItem *l = ts.Links->Add();
    l->MasterTable = QLatin1String(master);
    l->MasterFields = QLatin1String(fields);
    l->MasterKeyFields = QLatin1String(fields);
    l->DeleteAction = action;
    return l;
}

// The field rows of a table as the run holds them, each cell's value type,
// text and nullness, in key order.
QString keptFieldRows(TRunCache *cache, TDBAccess *access, const QString &table)
{
    QStringList out;
    const auto cell = [](const TRunCell &c) {
        return QStringLiteral("%1 '%2'%3").arg(QLatin1String(c.Value.typeName()), c.Text, c.Null ? " null" : "");
    };
    for (const TRunCache::TFieldRow &f : cache->FieldRows(access, table))
        out << f.Key + QStringLiteral(": ") + cell(f.Required) + QStringLiteral(", ") + cell(f.DataType);
    out.sort();
    return out.join(u';');
}

QString fieldList(const TTableStruct &ts)
{
    QStringList r;
    for (int i = 0; i < ts.Fields->Count(); ++i)
        r << ts.Fields->GetItem(i)->FieldName;
    return r.join(QLatin1Char(','));
}

// name(fields) with " unique" and the item action (c, a or d).
QString indexList(const TTableStruct &ts)
{
    QStringList r;
    for (int i = 0; i < ts.Indexes->Count(); ++i) {
        const TIndexItem *x = ts.Indexes->GetItem(i);
        r << x->GetDisplayName() + (x->Options.Contains(idxUnique) ? QStringLiteral(" unique") : QString()) +
                 QLatin1Char(' ') + QLatin1Char("cad"[x->UpgradeAction]);
    }
    return r.join(QLatin1Char(';'));
}

QString linkList(const TTableStruct &ts)
{
    QStringList r;
    for (int i = 0; i < ts.Links->Count(); ++i)
        r << ts.Links->GetItem(i)->MasterTable + QLatin1Char(':') + ts.Links->GetItem(i)->MasterFields;
    return r.join(QLatin1Char(','));
}

class SchemaMetaDb : public kernel_db::StandinAccessTest
{
protected:
    SchemaMetaDb() : StandinAccessTest(QStringLiteral("schemameta")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        kernel_db::CreateSchemaMetadataTables(access);
        access.Language = 4;
    }

    // The rows of a query, cells joined by "|", rows by ";".
    QString rows(const QString &sql)
    {
        own_ << sql;
        return test_support::RowsText(access, sql);
    }

    // A create as the engine runs it, with the table made from the column
    // list in place of the DDL: system columns, table, metadata rows,
    // links, field order.  The statements sent, from the first on.
    // JOBS, its key and a link to JOB_CATEGORIES, made as the engine makes it.
    void createJobsWithALink()
    {
        TTableStruct made;
        describe(made, "JOBS");
        addField(made, "JOBS_ID", dtInteger, 0, TFieldOptions{foRequired});
        addLink(made, "JOB_CATEGORIES", "JOB_CATEGORIES_ID", daNone);
        create(made);
    }

    QStringList create(TTableStruct &ts)
    {
        const qsizetype m = mark();
        ts.BindWorkQueries(&access);
        ts.AddSystemColumns();
        ts.NormalizeSizes();
        access.ExecSQL(QStringLiteral("create table ") + SqlName(ts.GetTableName()) + QStringLiteral("(\r\n") +
                       ts.GetColumnListSQL(false) + QStringLiteral(")"));
        ts.InsertTableMetadata();
        ts.InsertLinkRows();
        ts.SyncFieldOrder();
        return journal(m);
    }

    // The journal from m on without the test's own reading queries.
    QStringList writerJournal(qsizetype m) const
    {
        QStringList j = journal(m);
        j.removeIf([this](const QString &s) { return own_.contains(s); });
        return j;
    }

    void describe(TTableStruct &ts, const char *table)
    {
        ts.SetName(QLatin1String(table) + QStringLiteral("_1"));
        ts.OwnAccess = &access;
        ts.TableName = QLatin1String(table);
    }

private:
    QStringList own_;
};

// ------------------------------------------------------------ creates

struct CreateCase {
    const char *golden;
    const char *table;
    std::function<void(TTableStruct &, TDBAccess &)> fill;
    const char *fields;  // the description's fields afterwards
    const char *indexes; // its indexes
    const char *links;   // its links
    const char *stored;  // METATABLE: SYSTEM|CUSTOM|OBJECT_KIND|TRACE_LOG|IS_AUX
    const char *rights;  // ROLEPERM actions
};

const char *const SystemColumns = "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,"
                                  "KRN_CREATE_DATABASE_ID,KRN_MODIFY_DATABASE_ID,KRN_GUID";

TEST_F(SchemaMetaDb, CreatesGainSystemColumnsAndWriteTheirRowsInOrder)
{
    const QString sys = QLatin1String(SystemColumns);
    const CreateCase cases[] = {
        {"create_table", "JOBS",
         [](TTableStruct &ts, TDBAccess &) {
             addField(ts, "JOBS_ID", dtAutoinc, 0, {foRequired});
             // A declared GUID of the wrong size goes; the system one comes.
             addField(ts, "KRN_GUID", dtString, 50);
             addField(ts, "NAME", dtString, 50)->Custom->Add(QStringLiteral("Label=Name"));
             addField(ts, "JOB_CATEGORIES_ID", dtInteger);
             addIndex(ts, "PrimaryKey", "JOBS_ID", {idxPrimary});
             addLink(ts, "JOB_CATEGORIES", "JOB_CATEGORIES_ID", daCascade)->Custom->Add(QStringLiteral("Label=Category"));
             ts.Custom->Add(QStringLiteral("Label=Jobs"));
             ts.TraceLogAction = tlaEnable;
         },
         "JOBS_ID,NAME,JOB_CATEGORIES_ID,",
         "PrimaryKey(JOBS_ID) c;idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID(KRN_CREATE_DATABASE_ID) c;"
         "idxSYS_AUTOGENERATED_KRN_GUID(KRN_GUID) unique a",
         "JOB_CATEGORIES:JOB_CATEGORIES_ID,RM_DATABASES:KRN_CREATE_DATABASE_ID,RM_DATABASES:KRN_MODIFY_DATABASE_ID",
         "1|Label=Jobs|T|T|F", "S,I,U,D"},
        // An auxiliary table: no database-id index, no GUID index.
        {"create_aux", "AUX_ROWS",
         [](TTableStruct &ts, TDBAccess &) {
             addField(ts, "AUX_ID", dtInteger, 0, {foRequired});
             ts.AuxFlagAction = faEnable;
         },
         "AUX_ID,", "", "RM_DATABASES:KRN_CREATE_DATABASE_ID,RM_DATABASES:KRN_MODIFY_DATABASE_ID", "1||T|F|T",
         "S,I,U,D"},
        // The structure editor's temporary copy: a plain GUID index, no
        // links to RM_DATABASES, no ROLEPERM rows.
        {"create_temporary_copy", "JOBS_COPY",
         [](TTableStruct &ts, TDBAccess &) {
             addField(ts, "COPY_ID", dtInteger);
             ts.IsTemporaryCopy = true;
         },
         "COPY_ID,",
         "idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID(KRN_CREATE_DATABASE_ID) c;"
         "idxSYS_AUTOGENERATED_KRN_GUID(KRN_GUID) a",
         "", "1||T|F|F", ""},
        // Not a system table: its SystemTable line goes.
        {"create_not_system", "NOTES",
         [](TTableStruct &ts, TDBAccess &) {
             addField(ts, "NOTES_ID", dtInteger);
             ts.System = false;
             ts.Custom->SetText(QStringLiteral("Label=Notes\r\nSystemTable=1\r\nIsVisible=T"));
             ts.MirrorKeyFields = QStringLiteral("NOTES_ID");
         },
         "NOTES_ID,",
         "idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID(KRN_CREATE_DATABASE_ID) c;"
         "idxSYS_AUTOGENERATED_KRN_GUID(KRN_GUID) unique a",
         "RM_DATABASES:KRN_CREATE_DATABASE_ID,RM_DATABASES:KRN_MODIFY_DATABASE_ID", "0|Label=Notes\r\nIsVisible=T|T|F|F",
         "S,I,U,D"},
        // The access's user table is created without links to RM_DATABASES.
        {"create_user_table", "MEDECINS",
         [](TTableStruct &ts, TDBAccess &a) {
             addField(ts, "MEDECINS_ID", dtInteger);
             a.SetUserTableName(QStringLiteral("medecins"));
         },
         "MEDECINS_ID,",
         "idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID(KRN_CREATE_DATABASE_ID) c;"
         "idxSYS_AUTOGENERATED_KRN_GUID(KRN_GUID) unique a",
         "", "1||T|F|F", "S,I,U,D"},
    };
    for (const CreateCase &c : cases) {
        SCOPED_TRACE(c.golden);
        TTableStruct ts;
        const QString table = QLatin1String(c.table);
        describe(ts, c.table);
        c.fill(ts, access);
        expectGolden(QLatin1String(c.golden), create(ts));
        EXPECT_EQ(fieldList(ts), QLatin1String(c.fields) + sys);
        EXPECT_EQ(indexList(ts), QLatin1String(c.indexes));
        EXPECT_EQ(linkList(ts), QLatin1String(c.links));
        EXPECT_EQ(ts.Fields->FindField(QStringLiteral("KRN_GUID"))->Size, 36);
        EXPECT_TRUE(ts.CreateAuditAdded && ts.ModifyAuditAdded && ts.CreateDatabaseIdAdded &&
                    ts.ModifyDatabaseIdAdded && ts.GuidAdded);
        EXPECT_FALSE(ts.AuxChanged);
        const QString t = SqlStr(table);
        EXPECT_EQ(rows("select SYSTEM, CUSTOM, OBJECT_KIND, TRACE_LOG, IS_AUX from METATABLE where TABLE_NAME = " + t),
                  QLatin1String(c.stored));
        // Without ORDER BY the rows come in the order of the index that finds
        // them (the key's, as on a server): the actions are compared as a set.
        QStringList actions =
            rows("select ACTION from ROLEPERM where TABLE_NAME = " + t + " and KIND = 1 and DBROLE_ID = 0").split(u';');
        QStringList expected = QString::fromLatin1(c.rights).split(u',');
        actions.sort();
        expected.sort();
        EXPECT_EQ(actions, expected);
        EXPECT_EQ(ts.Custom->IndexOfName(QStringLiteral("SystemTable")), -1);
        // One METAFIELD row per field, numbered in column order.
        EXPECT_EQ(rows("select FIELD_NAME from METAFIELD where TABLE_NAME = " + t + " order by ORD")
                      .replace(QLatin1Char(';'), QLatin1Char(',')),
                  fieldList(ts));
    }

    // The rows of the first case as the kernel reads them back.
    EXPECT_EQ(rows("select FIELD_NAME, REQUIRED, VISIBLE, DATATYPE, FSIZE, CUSTOM from METAFIELD where TABLE_NAME = "
                   "'JOBS' and FIELD_NAME in ('JOBS_ID', 'NAME', 'KRN_CREATE_DATE', 'KRN_GUID') order by ORD"),
              QStringLiteral("JOBS_ID|1|1|2|0|;NAME|0|1|3|50|Label=Name;KRN_CREATE_DATE|0|1|4|0|Label=Date of "
                             "creation;KRN_GUID|0|0|3|36|"));
    // DEL_ACT ' ' (no action) is stored without its blank: the table was made under ANSI_PADDING OFF.
    EXPECT_EQ(rows("select PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND from TABLELINK where CHILD = "
                   "'JOBS' order by REF_FIELDS"),
              QStringLiteral("JOB_CATEGORIES|JOBS|JOB_CATEGORIES_ID|JOB_CATEGORIES_ID|C|Label=Category|R;"
                             "RM_DATABASES|JOBS|RM_DATABASES_ID|KRN_CREATE_DATABASE_ID|||R;"
                             "RM_DATABASES|JOBS|RM_DATABASES_ID|KRN_MODIFY_DATABASE_ID|||R"));
    EXPECT_EQ(rows("select KEY_FIELDS from METATABLE where TABLE_NAME = 'JOBS'"), QStringLiteral("JOBS_ID"));
}

TEST_F(SchemaMetaDb, AViewGetsNoSystemColumnsOneSelectRightAndItsOwnRows)
{
    access.ExecSQL("create table JOBS(JOBS_ID int, NAME varchar(50))");
    TTableStruct ts;
    describe(ts, "JOBS_VIEW");
    addField(ts, "JOBS_ID", dtInteger);
    addField(ts, "NAME", dtString, 50);
    addLink(ts, "JOBS", "JOBS_ID", daNone);
    TStringList lines;
    lines.SetText(QStringLiteral("select JOBS_ID, NAME from JOBS"));
    const qsizetype m = mark();
    ts.CreateViewFromSQL(&access, lines);
    expectGolden(QStringLiteral("create_view"), journal(m));
    EXPECT_EQ(fieldList(ts), QStringLiteral("JOBS_ID,NAME"));
    EXPECT_EQ(rows("select OBJECT_KIND, SYSTEM from METATABLE where TABLE_NAME = 'JOBS_VIEW'"), QStringLiteral("V|1"));
    EXPECT_EQ(rows("select ACTION from ROLEPERM where TABLE_NAME = 'JOBS_VIEW'"), QStringLiteral("S"));
    EXPECT_EQ(rows("select FIELD_NAME, ORD from METAFIELD where TABLE_NAME = 'JOBS_VIEW' order by ORD"),
              QStringLiteral("JOBS_ID|1;NAME|2"));
    // The system-column steps leave a view alone.
    ts.AddAuditFields();
    ts.AddDatabaseIdFields();
    ts.AddGuidField();
    EXPECT_EQ(fieldList(ts) + QLatin1Char('/') + indexList(ts), QStringLiteral("JOBS_ID,NAME/"));
}

// ------------------------------------------------------------ alters

TEST_F(SchemaMetaDb, AnAlterThatFindsEverySystemColumnAddsNoFieldAndOnlyMissingLinks)
{
    TTableStruct made;
    describe(made, "JOBS");
    addField(made, "JOBS_ID", dtInteger);
    create(made);
    access.ExecSQL("create index idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID on JOBS(KRN_CREATE_DATABASE_ID)");
    access.ExecSQL("delete from TABLELINK where CHILD = 'JOBS' and REF_FIELDS = 'KRN_MODIFY_DATABASE_ID'");

    TTableStruct ts;
    describe(ts, "JOBS");
    ts.UpgradeAction = uaAlter;
    // A kept declaration stays; one with a new name goes.
    addField(ts, "KRN_CREATE_DATE", dtDateTime)->UpgradeAction = uaAlter;
    TFieldItem *renamed = addField(ts, "KRN_MODIFY_DATE", dtDateTime);
    renamed->UpgradeAction = uaAlter;
    renamed->NewName = QStringLiteral("CHANGED");
    ts.TraceLogAction = tlaEnable;
    const qsizetype m = mark();
    ts.BindWorkQueries(&access);
    ts.AddSystemColumns();
    ts.UpdateTableMetadata();
    expectGolden(QStringLiteral("alter_complete"), journal(m));
    EXPECT_EQ(fieldList(ts), QStringLiteral("KRN_CREATE_DATE"));
    EXPECT_FALSE(ts.CreateAuditAdded || ts.ModifyAuditAdded || ts.CreateDatabaseIdAdded || ts.ModifyDatabaseIdAdded ||
                 ts.GuidAdded);
    EXPECT_EQ(indexList(ts), QString());
    EXPECT_EQ(linkList(ts), QStringLiteral("RM_DATABASES:KRN_MODIFY_DATABASE_ID"));
    // Stored as not auxiliary and left so: resolved, not changed.
    EXPECT_EQ(ts.AuxFlagAction, faDisable);
    EXPECT_FALSE(ts.AuxChanged);
    EXPECT_EQ(rows("select TRACE_LOG from METATABLE where TABLE_NAME = 'JOBS'"), QStringLiteral("T"));
}

TEST_F(SchemaMetaDb, ATableBecomingAuxiliaryDropsBothSystemIndexes)
{
    TTableStruct made;
    describe(made, "JOBS");
    addField(made, "JOBS_ID", dtInteger);
    create(made);
    access.ExecSQL("create index idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID on JOBS(KRN_CREATE_DATABASE_ID)");
    access.ExecSQL("create unique index idxSYS_AUTOGENERATED_KRN_GUID on JOBS(KRN_GUID)");

    TTableStruct ts;
    describe(ts, "JOBS");
    ts.UpgradeAction = uaAlter;
    ts.AuxFlagAction = faEnable;
    ts.BindWorkQueries(&access);
    ts.AddSystemColumns();
    EXPECT_TRUE(ts.AuxChanged);
    EXPECT_EQ(indexList(ts), QStringLiteral("idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID(KRN_CREATE_DATABASE_ID) d;"
                                            "idxSYS_AUTOGENERATED_KRN_GUID(KRN_GUID) d"));
    const qsizetype m = mark();
    ts.UpdateTableMetadata();
    EXPECT_EQ(journal(m).join(QString()),
              QStringLiteral("update METATABLE set MIRROR_KEY_FIELDS = ?,IS_AUX = 'T'\r\nwhere TABLE_NAME = 'JOBS'"));
    EXPECT_EQ(rows("select IS_AUX from METATABLE where TABLE_NAME = 'JOBS'"), QStringLiteral("T"));

    // A create replaces the table: the old table's index does not count,
    // the new one gets both system indexes.
    TTableStruct recreate;
    describe(recreate, "JOBS");
    addField(recreate, "JOBS_ID", dtInteger);
    recreate.BindWorkQueries(&access);
    recreate.AddSystemColumns();
    EXPECT_EQ(indexList(recreate), QStringLiteral("idxSYS_AUTOGENERATED_KRN_CREATE_DATABASE_ID(KRN_CREATE_DATABASE_ID) c;"
                                                  "idxSYS_AUTOGENERATED_KRN_GUID(KRN_GUID) unique a"));

    // Left alone, an auxiliary table counts as changing its flag.
    TTableStruct again;
    describe(again, "JOBS");
    again.UpgradeAction = uaAlter;
    again.BindWorkQueries(&access);
    again.ReadAuxFlag();
    EXPECT_EQ(again.AuxFlagAction, faEnable);
    EXPECT_TRUE(again.AuxChanged);
}

struct ReplCase {
    const char *golden;
    bool patients;
    const char *versions; // REC_VERSION rows afterwards: UNIREC_ID|PATIENTS_ID|ISDELETED
};

TEST_F(SchemaMetaDb, SwitchingReplicationOnVersionsEveryRowThatHasNone)
{
    const ReplCase cases[] = {
        {"alter_replication_patients", true, "1|7|False;2|8|False;3|NULL|True"},
        {"alter_replication_no_patients", false, "1|NULL|False;2|NULL|False;3|NULL|True"},
    };
    for (const ReplCase &c : cases) {
        SCOPED_TRACE(c.golden);
        const QString table = c.patients ? QStringLiteral("VISITS") : QStringLiteral("ROOMS");
        TTableStruct made;
        describe(made, qPrintable(table));
        addField(made, qPrintable(table + "_ID"), dtInteger, 0, {foRequired});
        if (c.patients)
            addField(made, "PATIENTS_ID", dtInteger);
        addIndex(made, "PrimaryKey", qPrintable(table + "_ID"), {idxPrimary});
        create(made);
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(QStringLiteral("insert into %1(%1_ID%2) values (%3%4)")
                               .arg(table, c.patients ? QStringLiteral(", PATIENTS_ID") : QString())
                               .arg(i)
                               .arg(c.patients ? QStringLiteral(", %1").arg(i < 3 ? i + 6 : 0) : QString()));
        // A row that has its version already keeps it.
        access.ExecSQL(QStringLiteral("insert into REC_VERSION(TABLE_NAME, UNIREC_ID, REC_GUID, VERSION_GUID, "
                                      "ISDELETED) values (%1, 3, NEWID(), NEWID(), 1)")
                           .arg(SqlStr(table)));

        TTableStruct ts;
        describe(ts, qPrintable(table));
        ts.UpgradeAction = uaAlter;
        ts.Replication = true;
        ts.ReplicationChange = 1;
        ts.CustomChanged = true;
        ts.Custom->Add(QStringLiteral("Label=Replicated"));
        ts.ChangedTriggerParts = 1 | 4;
        ts.InsertHead->Add(QStringLiteral("declare @n int"));
        const qsizetype m = mark();
        ts.BindWorkQueries(&access);
        ts.UpdateTableMetadata();
        expectGolden(QLatin1String(c.golden), journal(m));
        EXPECT_EQ(rows("select UNIREC_ID, PATIENTS_ID, ISDELETED from REC_VERSION where TABLE_NAME = " +
                       SqlStr(table) + " order by UNIREC_ID"),
                  QLatin1String(c.versions));
        EXPECT_EQ(rows("select REPL, CUSTOM, INSERT_HEAD from METATABLE where TABLE_NAME = " + SqlStr(table)),
                  QStringLiteral("True|Label=Replicated|declare @n int\r\n"));
    }

    // A replicated table needs a key of one column.
    TTableStruct keyless;
    describe(keyless, "ROOMS");
    access.ExecSQL("update METATABLE set KEY_FIELDS = 'A,B' where TABLE_NAME = 'ROOMS'");
    keyless.UpgradeAction = uaAlter;
    keyless.ReplicationChange = 1;
    keyless.Replication = true;
    EXPECT_THROW(keyless.UpdateTableMetadata(), EDBKernelError);
}

// ------------------------------------------------------------ single rows

TEST_F(SchemaMetaDb, FieldLinkDropAndRenameStatements)
{
    TTableStruct made;
    describe(made, "JOBS");
    addField(made, "JOBS_ID", dtInteger);
    addField(made, "NOTE", dtString, 20);
    addLink(made, "JOB_CATEGORIES", "JOB_CATEGORIES_ID", daNone);
    create(made);

    TTableStruct ts;
    describe(ts, "JOBS");
    ts.UpgradeAction = uaAlter;
    TFieldItem *note = addField(ts, "NOTE", dtMemo, 0, {foHidden, foRequired});
    note->Custom->Add(QStringLiteral("Label=Note"));
    TLinkItem *link = addLink(ts, "JOB_CATEGORIES", "JOB_CATEGORIES_ID", daSetNull);
    link->Kind = tlkParent;
    link->Custom->Add(QStringLiteral("Label=It's the category"));
    TIndexItem *pk = addIndex(ts, "PrimaryKey", "JOBS_ID", {idxPrimary});
    ts.MirrorKeyFields = QStringLiteral("JOBS_ID");
    const qsizetype m = mark();
    ts.BindWorkQueries(&access);
    ts.UpdateFieldRow(note);
    ts.UpdateLinkRow(link);
    ts.UpdateKeyFieldsRow(pk);
    EXPECT_EQ(rows("select REQUIRED, VISIBLE, DATATYPE, CUSTOM from METAFIELD where FIELD_NAME = 'NOTE'"),
              QStringLiteral("1|0|9|Label=Note"));
    EXPECT_EQ(rows("select DEL_ACT, CUSTOM, KIND from TABLELINK where REF_FIELDS = 'JOB_CATEGORIES_ID'"),
              QStringLiteral("N|Label=It's the category|P"));
    // Inserting a link row that is there replaces it.
    ts.InsertLinkRow(link);
    ts.DeleteFieldRow(note);
    ts.DeleteLinkRow(link);
    ts.RenameTableMetadata(QStringLiteral("TASKS"));
    ts.RenameLinkAndRoleRows(QStringLiteral("TASKS"));
    TTableStruct tasks;
    describe(tasks, "TASKS");
    tasks.BindWorkQueries(&access);
    EXPECT_EQ(rows("select count(*) from ROLEPERM where TABLE_NAME = 'TASKS'"), QStringLiteral("4"));
    tasks.DeleteTableMetadata();
    expectGolden(QStringLiteral("alter_rows"), writerJournal(m));
    EXPECT_EQ(rows("select count(*) from METATABLE"), QStringLiteral("0"));
    EXPECT_EQ(rows("select count(*) from METAFIELD") + rows("select count(*) from TABLELINK") +
                  rows("select count(*) from ROLEPERM"),
              QStringLiteral("000"));
}

// Within a run a write of the METATABLE row alone or of the field order
// leaves the table's kept METAFIELD and TABLELINK rows standing; the kept
// row takes the texts written, as a read gives them, and a text a read may
// give otherwise has the row read again; mirror keys already stored are not
// written again.
TEST_F(SchemaMetaDb, WithinARunAWriteOfTheTableRowOrFieldOrderKeepsTheOtherRows)
{
    TTableStruct made;
    describe(made, "JOBS");
    addField(made, "JOBS_ID", dtInteger, 0, TFieldOptions{foRequired});
    create(made);
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    const auto reads = [&](qsizetype m, const char *text) {
        const QStringList sent = journal(m);
        return int(std::count_if(sent.cbegin(), sent.cend(),
                                 [&](const QString &s) { return s.contains(QLatin1String(text)); }));
    };
    const auto readAll = [&] {
        const qsizetype m = mark();
        cache->FieldRows(&access, QStringLiteral("JOBS"));
        cache->ChildLinks(&access, QStringLiteral("JOBS"));
        const QString mirror = cache->MetaRow(&access, QStringLiteral("JOBS")).Cell("MIRROR_KEY_FIELDS").Text;
        return QStringLiteral("%1 %2 %3 %4")
            .arg(reads(m, "from METAFIELD"))
            .arg(reads(m, "from TABLELINK"))
            .arg(reads(m, "from METATABLE"))
            .arg(mirror);
    };
    cache->SetMetadataLoaded(QString());
    EXPECT_EQ(readAll(), QStringLiteral("1 1 1 "));

    TTableStruct ts;
    describe(ts, "JOBS");
    ts.BindWorkQueries(&access);
    ts.MirrorKeyFields = QStringLiteral("JOBS_ID");
    // The kept row's written columns against a read of the row.
    const char *columns[] = {"KEY_FIELDS", "MIRROR_KEY_FIELDS", "CUSTOM", "INSERT_HEAD", "INSERT_BODY", "DELETE_HEAD"};
    const auto keptRow = [&] {
        const TRunMetaRow &row = cache->MetaRow(&access, QStringLiteral("JOBS"));
        QStringList texts;
        for (const char *c : columns)
            texts << row.Cell(c).Text;
        return texts.join(QLatin1Char('|'));
    };
    const auto readRow = [&] {
        return rows("select KEY_FIELDS, MIRROR_KEY_FIELDS, CUSTOM, INSERT_HEAD, INSERT_BODY, DELETE_HEAD from "
                    "METATABLE where TABLE_NAME = 'JOBS'");
    };
    qsizetype m = mark();
    ts.UpdateTableMetadata();
    EXPECT_EQ(reads(m, "update METATABLE"), 1);
    EXPECT_EQ(readAll(), QStringLiteral("0 0 0 JOBS_ID"));
    EXPECT_EQ(keptRow(), readRow());
    m = mark();
    ts.UpdateTableMetadata();
    EXPECT_EQ(reads(m, "update METATABLE"), 0);
    ts.UpdateKeyFieldsRow(nullptr);
    EXPECT_EQ(reads(m, "update METATABLE"), 1);
    EXPECT_EQ(readAll(), QStringLiteral("0 0 0 JOBS_ID"));
    EXPECT_EQ(keptRow(), readRow());
    // Trigger texts of several lines, a custom text and empty texts are kept
    // as a read gives them; a text ending in a blank has the row read again.
    ts.CustomChanged = true;
    ts.Custom->Add(QStringLiteral("Label=Jobs"));
    ts.ChangedTriggerParts = 1 | 4;
    ts.InsertHead->Add(QStringLiteral("declare @n int"));
    ts.InsertBody->Add(QStringLiteral("select @n = 1"));
    ts.InsertBody->Add(QStringLiteral("select @n = 2"));
    m = mark();
    ts.UpdateTableMetadata();
    EXPECT_EQ(reads(m, "update METATABLE"), 1);
    EXPECT_EQ(readAll(), QStringLiteral("0 0 0 JOBS_ID"));
    EXPECT_EQ(keptRow(), readRow());
    ts.ChangedTriggerParts = 0;
    ts.CustomChanged = false;
    // The database reads it back without the blank.
    ts.MirrorKeyFields = QStringLiteral("JOBS_ID ");
    ts.UpdateTableMetadata();
    EXPECT_EQ(readAll(), QStringLiteral("0 0 1 JOBS_ID"));
    EXPECT_EQ(keptRow(), readRow());
    ts.MirrorKeyFields = QStringLiteral("JOBS_ID");
    ts.UpdateTableMetadata();
    EXPECT_EQ(readAll(), QStringLiteral("0 0 0 JOBS_ID"));
    EXPECT_EQ(keptRow(), readRow());
    ts.SyncFieldOrder();
    EXPECT_EQ(readAll(), QStringLiteral("0 0 0 JOBS_ID"));
    // The next metadata load reads the table again all the same.
    EXPECT_EQ(cache->MetadataChangedSince(QString()), QSet<QString>{QStringLiteral("JOBS")});
    // A change of the mirror keys is written.
    ts.MirrorKeyFields.clear();
    m = mark();
    ts.UpdateTableMetadata();
    EXPECT_EQ(reads(m, "update METATABLE"), 1);
    EXPECT_EQ(rows("select MIRROR_KEY_FIELDS from METATABLE where TABLE_NAME = 'JOBS'"), QString());
}

// Within a run a write of a table's METAFIELD rows has its field rows read
// again and keeps its METATABLE row and its links: a field row's write
// changes neither.
TEST_F(SchemaMetaDb, WithinARunAWriteOfFieldRowsKeepsTheTableRowAndItsLinks)
{
    createJobsWithALink();
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    QStringList batches;
    db->SetBatchTrace([&](int, const QString &sql, const QList<TSqlParam> &, bool) { batches << sql; });
    const auto reads = [&] {
        batches.clear();
        QStringList fields;
        for (const TRunCache::TFieldRow &f : cache->FieldRows(&access, QStringLiteral("JOBS")))
            fields << f.Key;
        fields.sort();
        const QString keys = cache->MetaRow(&access, QStringLiteral("JOBS")).Cell("KEY_FIELDS").Text;
        const qsizetype links = cache->ChildLinks(&access, QStringLiteral("JOBS")).size();
        return QStringLiteral("%1 %2 %3 %4").arg(batches.size()).arg(fields.join(u',')).arg(keys).arg(links);
    };
    const QString before = reads();
    EXPECT_EQ(reads().left(2), QStringLiteral("0 "));
    cache->SetMetadataLoaded(QString());

    TTableStruct ts;
    describe(ts, "JOBS");
    ts.BindWorkQueries(&access);
    TFieldItem *note = addField(ts, "NOTE", dtString, 20);
    ts.InsertFieldRow(note);
    const QString inserted = reads();
    EXPECT_EQ(inserted.left(2), QStringLiteral("1 "));
    EXPECT_TRUE(inserted.contains(QLatin1String(",NOTE"))) << qPrintable(inserted);
    EXPECT_EQ(inserted.mid(2).remove(QLatin1String(",NOTE")), before.mid(2));
    note->Options = TFieldOptions{foRequired};
    ts.UpdateFieldRow(note);
    EXPECT_EQ(reads(), inserted);
    ts.DeleteFieldRow(note);
    EXPECT_EQ(reads(), QStringLiteral("1") + before.mid(1));
    db->SetBatchTrace({});
    // The next metadata load reads the table again all the same.
    EXPECT_EQ(cache->MetadataChangedSince(QString()), QSet<QString>{QStringLiteral("JOBS")});
}

// Within a run a link row is replaced in one batch, and a write of links
// drops only the links kept of their child: its METATABLE and METAFIELD rows
// stand.
TEST_F(SchemaMetaDb, WithinARunALinkIsReplacedInOneBatchThatKeepsTheTablesRows)
{
    createJobsWithALink();
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    QStringList batches;
    db->SetBatchTrace([&](int, const QString &sql, const QList<TSqlParam> &, bool) { batches << sql; });
    const auto reads = [&] {
        batches.clear();
        cache->FieldRows(&access, QStringLiteral("JOBS"));
        cache->MetaRow(&access, QStringLiteral("JOBS"));
        cache->ChildLinks(&access, QStringLiteral("JOBS"));
        return batches.size();
    };
    EXPECT_EQ(reads(), 3);
    EXPECT_EQ(reads(), 0);

    TTableStruct ts;
    describe(ts, "JOBS");
    ts.UpgradeAction = uaAlter;
    TLinkItem *link = addLink(ts, "JOB_CATEGORIES", "JOB_CATEGORIES_ID", daSetNull);
    link->Custom->Add(QStringLiteral("Label=Category"));
    ts.BindWorkQueries(&access);
    // The link to JOB_CATEGORIES as kept: its DEL_ACT, "none" without it.
    const auto kept = [&] {
        for (const TRunLinkRow &l : cache->ChildLinks(&access, QStringLiteral("JOBS")))
            if (l.Parent == QLatin1String("JOB_CATEGORIES"))
                return l.DelAct;
        return QStringLiteral("none");
    };
    EXPECT_EQ(kept(), QString());
    batches.clear();
    ts.InsertLinkRow(link);
    EXPECT_EQ(batches.size(), 1);
    EXPECT_EQ(rows("select DEL_ACT, CUSTOM from TABLELINK where CHILD = 'JOBS' and PARENT = 'JOB_CATEGORIES'"),
              QStringLiteral("N|Label=Category"));
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(kept(), QStringLiteral("N"));
    ts.UpdateLinkRow(link);
    ts.DeleteLinkRow(link);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(kept(), QStringLiteral("none"));
    db->SetBatchTrace({});
}

// Within a run a create sends the rows of its fields and its rights as one
// statement each where the server takes several rows in one VALUES list
// (SQL Server 2008 on), one statement a row before; its new links go in one
// batch with no delete, a link that replaces one before it in the create as
// outside a run.  The rows come out the same, links in their order.
TEST_F(SchemaMetaDb, WithinARunACreateWritesItsRowsInFewerStatementsAndTheSameRows)
{
    struct Case {
        const char *version;
        int major;
        int fieldInserts, rightInserts, linkInserts, linkDeletes;
    };
    QStringList stored;
    for (const Case &c : {Case{"10.0.5500.0", 10, 1, 1, 3, 1}, Case{"9.00.5000", 9, 3, 4, 4, 1}}) {
        db->SetProductVersion(QLatin1String(c.version));
        access.Disconnect(false, false);
        access.Connect(7);
        ASSERT_EQ(access.GetServerMajorVersion(), c.major);
        const QString name = QStringLiteral("JOBS%1").arg(c.major);
        TTableStruct ts;
        describe(ts, qPrintable(name));
        addField(ts, "JOBS_ID", dtInteger, 0, {foRequired});
        addField(ts, "NAME", dtString, 50)->Custom->Add(QStringLiteral("Label=Name"));
        addField(ts, "CATEGORY_ID", dtInteger);
        addLink(ts, "JOB_CATEGORIES", "CATEGORY_ID", daCascade);
        addLink(ts, "JOB_KINDS", "JOBS_ID", daNone);
        // The same parent and fields as the first: its row replaces the first's.
        addLink(ts, "JOB_CATEGORIES", "CATEGORY_ID", daSetNull)->Custom->Add(QStringLiteral("Label=Category"));
        addLink(ts, "JOB_PLACES", "JOBS_ID", daRestrict);
        ts.BindWorkQueries(&access);
        access.ExecSQL(QStringLiteral("create table ") + SqlName(name) + QStringLiteral("(\r\n") +
                       ts.GetColumnListSQL(false) + QStringLiteral(")"));
        const qsizetype m = mark();
        {
            const TRunCacheScope run(&access);
            ts.InsertTableMetadata();
            ts.InsertLinkRows(true);
        }
        const QStringList sent = journal(m);
        const auto count = [&](const char *text) {
            return int(std::count_if(sent.cbegin(), sent.cend(),
                                     [&](const QString &s) { return s.startsWith(QLatin1String(text)); }));
        };
        EXPECT_EQ(count("insert into METAFIELD"), c.fieldInserts) << c.version;
        EXPECT_EQ(count("insert into ROLEPERM"), c.rightInserts) << c.version;
        EXPECT_EQ(count("insert into TABLELINK"), c.linkInserts) << c.version;
        EXPECT_EQ(count("delete from TABLELINK"), c.linkDeletes) << c.version;
        const QString t = SqlStr(name);
        stored << rows(QStringLiteral("select FIELD_NAME, REQUIRED, CUSTOM, DATATYPE from METAFIELD where TABLE_NAME = %1")
                           .arg(t)) +
                      u'#' + rows(QStringLiteral("select ACTION from ROLEPERM where TABLE_NAME = %1").arg(t)) + u'#' +
                      rows(QStringLiteral("select PARENT, REF_FIELDS, DEL_ACT, CUSTOM from TABLELINK where CHILD = %1")
                               .arg(t));
    }
    EXPECT_EQ(stored.value(0), stored.value(1));
    EXPECT_EQ(stored.value(0).section(u'#', 2),
              QStringLiteral("JOB_KINDS|JOBS_ID||;JOB_CATEGORIES|CATEGORY_ID|N|Label=Category;JOB_PLACES|JOBS_ID|R|"));
    EXPECT_EQ(stored.value(0).section(u'#', 1, 1), QStringLiteral("S;I;U;D"));
}

// A table just created writes its field rows within a run in one statement,
// each value in its own column and the ORD of its columns' order with them;
// outside a run row by row, the ORD left to the sync.  The rows are the same.
TEST_F(SchemaMetaDb, ACreatedTablesFieldRowsHoldTheirValuesInARunAndOutside)
{
    QStringList stored;
    for (const bool inRun : {true, false}) {
        const QString name = inRun ? QStringLiteral("JOBS_IN") : QStringLiteral("JOBS_OUT");
        TTableStruct ts;
        describe(ts, qPrintable(name));
        addField(ts, "JOBS_ID", dtInteger, 0, {foRequired});
        TFieldItem *title = addField(ts, "TITLE", dtString, 50, {foHidden});
        title->MetaType = QStringLiteral("Memo");
        title->Origin = QStringLiteral("JOB_TITLES");
        title->NativeName = QStringLiteral("TITLE_N");
        title->Custom->Add(QStringLiteral("Label=Title"));
        addField(ts, "RATE", dtNumeric, 12)->Precision = 3;
        ts.BindWorkQueries(&access);
        access.ExecSQL(QStringLiteral("create table ") + SqlName(name) + QStringLiteral("(\r\n") +
                       ts.GetColumnListSQL(false) + QStringLiteral(")"));
        const qsizetype m = mark();
        if (inRun) {
            const TRunCacheScope run(&access);
            EXPECT_TRUE(ts.InsertTableMetadata(true));
        } else {
            EXPECT_FALSE(ts.InsertTableMetadata(true));
            ts.SyncFieldOrder();
        }
        const QStringList sent = journal(m);
        EXPECT_EQ(int(std::count_if(sent.cbegin(), sent.cend(),
                                    [](const QString &s) { return s.startsWith(QLatin1String("insert into METAFIELD")); })),
                  inRun ? 1 : 3);
        stored << rows(QStringLiteral("select FIELD_NAME, REQUIRED, VISIBLE, METATYPE, CUSTOM, DATATYPE, FSIZE, FPREC, "
                                      "ORD, ORIGIN, NATIVE_NAME from METAFIELD where TABLE_NAME = %1 order by ORD")
                           .arg(SqlStr(name)));
    }
    EXPECT_EQ(stored.value(0), stored.value(1));
    EXPECT_TRUE(stored.value(0).contains(QStringLiteral("TITLE|0|0|Memo|Label=Title|")));
    EXPECT_TRUE(stored.value(0).contains(QStringLiteral("|50|0|2|JOB_TITLES|TITLE_N")));
    EXPECT_EQ(rows("select count(*) from METAFIELD MF, syscolumns c where c.id = object_id(MF.TABLE_NAME) and "
                   "c.name = MF.FIELD_NAME and MF.ORD = c.colorder"),
              QStringLiteral("6"));
}

// Within a run, once a read of field rows showed METAFIELD's columns as
// SQL Server has them (REQUIRED a bit, DATATYPE a number), the rows a
// created table writes and a field row added later are kept as a read
// gives them; before that they are read.
TEST_F(SchemaMetaDb, WithinARunTheFieldRowsWrittenAreKeptAsAReadGivesThem)
{
    access.ExecSQL(QStringLiteral("drop table METAFIELD"));
    access.ExecSQL(QStringLiteral("create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) "
                                  "not null, REQUIRED bit null, VISIBLE bit null, METATYPE varchar(30), DATATYPE int, "
                                  "FSIZE int, FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), "
                                  "ORD int, primary key (TABLE_NAME, FIELD_NAME))"));
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    TTableStruct tables[2];
    for (TTableStruct &ts : tables) {
        const QString name = &ts == tables ? QStringLiteral("JOBS_A") : QStringLiteral("Jobs_B");
        describe(ts, qPrintable(name));
        addField(ts, "JOBS_ID", dtInteger, 0, {foRequired});
        addField(ts, "TITLE", dtString, 50);
        ts.BindWorkQueries(&access);
        access.ExecSQL(QStringLiteral("create table ") + SqlName(name) + QStringLiteral("(\r\n") +
                       ts.GetColumnListSQL(false) + QStringLiteral(")"));
        ts.InsertTableMetadata(true);
        SCOPED_TRACE(qPrintable(name));
        qsizetype m = mark();
        const QString kept = keptFieldRows(cache, &access, name);
        // The first table's rows are read: nothing showed the columns yet.
        EXPECT_EQ(journal(m).size(), &ts == tables ? 1 : 0);
        EXPECT_TRUE(kept.startsWith(QStringLiteral("JOBS_ID: bool 'True', int '"))) << qPrintable(kept);
        cache->FieldRowsWritten(name);
        EXPECT_EQ(keptFieldRows(cache, &access, name), kept);
    }
    // A field row added joins the rows kept.
    TFieldItem *note = addField(tables[1], "Note", dtString, 20);
    tables[1].InsertFieldRow(note);
    const qsizetype m = mark();
    const QString added = keptFieldRows(cache, &access, QStringLiteral("JOBS_B"));
    EXPECT_EQ(journal(m).size(), 0);
    EXPECT_TRUE(added.contains(QStringLiteral("NOTE: bool 'False', int '"))) << qPrintable(added);
    cache->FieldRowsWritten(QStringLiteral("JOBS_B"));
    EXPECT_EQ(keptFieldRows(cache, &access, QStringLiteral("JOBS_B")), added);
    // A write of METAFIELD judged leaves the columns to be shown again.
    access.ExecSQL(QStringLiteral("update METAFIELD set FSIZE = 21 where FIELD_NAME = 'NOTE'"));
    tables[1].DeleteFieldRow(note);
    tables[1].InsertFieldRow(note);
    const qsizetype judged = mark();
    EXPECT_EQ(keptFieldRows(cache, &access, QStringLiteral("JOBS_B")), added);
    EXPECT_EQ(journal(judged).size(), 1);
}

// Within a run the statements of the metadata rows on two accesses reach
// each its own database, also when an access went and another came.
TEST_F(SchemaMetaDb, WithinARunTheSameStatementOnTwoAccessesReachesEachItsOwnDatabase)
{
    const QString name = QStringLiteral("schemameta_second");
    const std::shared_ptr<TSqlServerStandin> second = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(name, second);
    const auto unregister = OnScopeExit([&] { UnregisterStandinDatabase(name); });
    for (const char *field : {"A", "B"}) {
        TDBAccess other;
        kernel_db::PointAtStandin(other, name, second->DatabaseName());
        other.Connect(7);
        if (*field == 'A') {
            kernel_db::CreateMetadataTables(other);
            kernel_db::CreateSchemaMetadataTables(other);
        }
        const TRunCacheScope run(&access), otherRun(&other);
        for (TDBAccess *a : {&access, &other, &access}) {
            TTableStruct ts;
            describe(ts, "JOBS");
            ts.OwnAccess = a;
            ts.BindWorkQueries(a);
            TFieldItem *f = addField(ts, field, dtInteger);
            f->Origin = a == &access ? QStringLiteral("FIRST") : QStringLiteral("SECOND");
            ts.DeleteFieldRow(f);
            ts.InsertFieldRow(f);
        }
        other.Disconnect(false, false);
    }
    EXPECT_EQ(rows("select FIELD_NAME, ORIGIN from METAFIELD where TABLE_NAME = 'JOBS' order by FIELD_NAME"),
              QStringLiteral("A|FIRST;B|FIRST"));
    TDBAccess reader;
    kernel_db::PointAtStandin(reader, name, second->DatabaseName());
    reader.Connect(7);
    EXPECT_EQ(test_support::RowsText(reader, QStringLiteral("select FIELD_NAME, ORIGIN from METAFIELD where TABLE_NAME "
                                                            "= 'JOBS' order by FIELD_NAME")),
              QStringLiteral("A|SECOND;B|SECOND"));
    reader.Disconnect(false, false);
}

// Within a run the lines of a statement find the query kept for them: the
// same list passed again, an equal list of its own; a list changed after it
// was passed finds the query of its new text.
TEST_F(SchemaMetaDb, WithinARunTheLinesOfAStatementFindTheQueryKeptForThem)
{
    const TRunCacheScope run(&access);
    TTableStruct ts;
    describe(ts, "JOBS");
    ts.BindWorkQueries(&access);
    TLightQuery *work = ts.WorkQuery();
    const auto value = [](TLightQuery *q) {
        q->Open();
        const int v = q->GetField(0)->AsInteger();
        q->Close();
        return v;
    };
    QStringList lines{QStringLiteral("select 1 as A")};
    TLightQuery *first = StatementQuery(work, lines);
    EXPECT_NE(first, work);
    EXPECT_EQ(StatementQuery(work, lines), first);
    EXPECT_EQ(StatementQuery(work, {QStringLiteral("select 1 as A")}), first);
    lines[0] = QStringLiteral("select 2 as A");
    TLightQuery *second = StatementQuery(work, lines);
    EXPECT_NE(second, first);
    EXPECT_EQ(value(second), 2);
    EXPECT_EQ(StatementQuery(work, lines), second);
    const QStringList again{QStringLiteral("select 1 as A")};
    EXPECT_EQ(StatementQuery(work, again), first);
    EXPECT_EQ(value(StatementQuery(work, again)), 1);
}

TEST_F(SchemaMetaDb, TriggerBodiesReadBack)
{
    access.ExecSQL("insert into METATABLE(TABLE_NAME, INSERT_BODY, UPDATE_BODY, DELETE_BODY) values "
                   "('JOBS', 'set @a = 1', 'set @b = 2', NULL)");
    TTableStruct ts;
    describe(ts, "JOBS");
    ts.DeleteBody->Add(QStringLiteral("old"));
    ts.LoadTriggerBodies();
    EXPECT_EQ(ts.InsertBody->Text() + ts.UpdateBody->Text() + ts.DeleteBody->Text(),
              QStringLiteral("set @a = 1\r\nset @b = 2\r\n"));
    ts.TableName = QStringLiteral("NONE");
    ts.LoadTriggerBodies();
    EXPECT_EQ(ts.InsertBody->Count(), 0);
    ts.TableName.clear();
    EXPECT_THROW(ts.LoadTriggerBodies(), EDBKernelError);
}

TEST_F(SchemaMetaDb, NamesHoldingQuotesAndBracketsReachTheServerQuoted)
{
    TTableStruct ts;
    describe(ts, "JO'B]S");
    ts.SetName(QStringLiteral("HOSTILE"));
    addField(ts, "ID", dtInteger);
    TLinkItem *l = addLink(ts, "MA'STER", "ID", daCascade);
    ts.OwnerName = QStringLiteral("o'wner");
    create(ts);
    ts.UpdateLinkRow(l);
    ts.UpgradeAction = uaAlter;
    ts.AddSystemColumns();
    EXPECT_TRUE(ts.TableExists());
    EXPECT_TRUE(ts.FieldExists(QStringLiteral("KRN_GUID")));
    EXPECT_EQ(rows("select TABLE_NAME, OWNER_NAME from METATABLE"), QStringLiteral("JO'B]S|o'wner"));
    EXPECT_EQ(rows("select count(*) from ROLEPERM where TABLE_NAME = 'JO''B]S'"), QStringLiteral("4"));
    EXPECT_EQ(rows("select PARENT from TABLELINK where DEL_ACT = 'C'"), QStringLiteral("MA'STER"));
    ts.DeleteTableMetadata();
    EXPECT_EQ(rows("select count(*) from METATABLE"), QStringLiteral("0"));
}

} // namespace test_tablemeta_cpp
