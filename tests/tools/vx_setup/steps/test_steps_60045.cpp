// The DATABASE steps from 60045 on, on databases made by the program's own
// run: clustered keys and search indexes of patient tables, the settling of
// services by payments, the scale of numeric fields, the default
// organisation and the move into the organisation model, and the schema
// the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_60045.h"

#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"

#include "tests/support/query_rows.h"

#include <gtest/gtest.h>

namespace test_steps_60045_cpp {

// The export registry that step 60047 alters comes from an earlier step of
// the program; a catalogue without that step gets it from here, declared
// as the program declares it.
void SetVersion60040(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DEVERSDOCS", "Экспортированные документы")
        .AddField("DEVERSDOCS_ID", st::Autoinc, "R")
        .AddField("DEVERS_ID", st::Integer, "R")
        .Link("DEVERS_ID", "DEVERS", daCascade, "", "Экспорт")
        .AddField("DOC_ID", st::Integer, "R", "Ид.документа")
        .AddField("MODULENAME", st::String(20), "R", "Код экспорта")
        .Pk("DEVERSDOCS_ID")
        .Idx("idxDEVERS_ID", "DEVERS_ID")
        .Idx("idxMODULENAME_DOC_ID", "MODULENAME;DOC_ID", "U");
}

const TStepEntry Preconditions[] = {{"SetVersion60040", &SetVersion60040}};

QList<const TStepTable *> chainTables()
{
    static const TStepTable preconditions = StepTable("test_steps_60045.cpp", Preconditions);
    QList<const TStepTable *> tables = ProgramStepTables();
    if (!ProgramStepCatalog().FindStep(QStringLiteral("SetVersion60040")))
        tables.insert(tables.size() - 1, &preconditions);
    return tables;
}

stepdb::TStepSnapshots &snapshots()
{
    static stepdb::TStepSnapshots s(chainTables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

class Steps60045 : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
    }
    QString value(const QString &sql) { return test_support::Value(access, sql).toString(); }
    // The indexes of the tables named like the pattern other than their
    // primary keys and the kernel's own: table, index, unique (2) or not (0).
    QString indexes(const char *pattern)
    {
        return rows(QStringLiteral("select o.name, si.name, si.status & 2 from sysindexes si join sysobjects o on o.id = "
                                   "si.id where o.name like '%1' and si.status & 2048 = 0 and si.name not like 'idxSYS[_]%' order by o.name, "
                                   "si.name")
                        .arg(QLatin1String(pattern)));
    }
};

// ------------------------------------------------------------ keys

// Each patient table ends with the clustered key PK_<table> on its key: a
// key that is not clustered and another clustered index go first, a
// clustered key of another name stays.  Tables of other names are not
// looked at.
TEST_F(Steps60045, EveryPatientTableGetsAClusteredPrimaryKey)
{
    OpenBefore(60045);
    const struct
    {
        const char *table, *prepare, *after;
    } cases[] = {
        // A clustered key of the server's own name (PK__...): kept.
        {"DATA_KA", "", "PK__|1|2064"},
        {"DATA_KB",
         "alter table DATA_KB add constraint XK_KB primary key nonclustered (DATA_KB_ID) "
         "create clustered index idxKB_P on DATA_KB(PATIENTS_ID)",
         "PK_DATA_KB|1|2064"},
        {"DATA_KC", "create clustered index idxKC_P on DATA_KC(PATIENTS_ID)", "PK_DATA_KC|1|2064"},
        {"DATA_KD", "", "PK_DATA_KD|1|2064"},
        {"ANTECED_X", "", ""},
    };
    for (const auto &c : cases) {
        table(QLatin1String(c.table), {"PATIENTS_ID"});
        if (QLatin1String(c.table) != QLatin1String("DATA_KA"))
            access.ExecSQL(QStringLiteral("alter table %1 drop constraint %2")
                               .arg(QLatin1String(c.table),
                                    value(QStringLiteral("select name from sysobjects where xtype = 'PK' and "
                                                         "parent_obj = object_id('%1')")
                                              .arg(QLatin1String(c.table)))));
        if (*c.prepare)
            access.ExecSQL(QLatin1String(c.prepare));
    }
    access.ExecSQL(QStringLiteral("insert DATA_KB(DATA_KB_ID, PATIENTS_ID) values(1, 7)"));
    metadataChanged();
    runTo(60045);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(rows(QStringLiteral("select case when name like 'PK[_][_]%' then 'PK__' else name end, indid, "
                                      "status & 2064 from sysindexes where id = object_id('%1') order by name")
                           .arg(QLatin1String(c.table)))
                      .toStdString(),
                  c.after);
    }
    EXPECT_EQ(rows(QStringLiteral("select * from DATA_KB")).toStdString(), "1|7");
    // The tables of the program keep their clustered keys.
    EXPECT_EQ(rows(QStringLiteral("select o.name, i.name, i.indid from sysindexes i join sysobjects o on o.id = i.id "
                                  "where o.name in ('PATIENTS', 'MEDECINS', 'MOTCONSU') and i.status & 2048 = 2048 "
                                  "order by 1"))
                  .toStdString(),
              "MEDECINS|PK_MEDECINS|1;MOTCONSU|PK_MOTCONSU|1;PATIENTS|PK_PATIENTS|1");
}

// A clustered index that the second query passes over (its name holds PK
// and one more character) keeps the key from being added: the step stops
// with the server's error, the table as it was.
TEST_F(Steps60045, AKeyThatCannotBeClusteredStopsTheStep)
{
    OpenBefore(60045);
    table("DATA_KZ", {"PATIENTS_ID"});
    access.ExecSQL(QStringLiteral("alter table DATA_KZ drop constraint %1")
                       .arg(value(QStringLiteral("select name from sysobjects where xtype = 'PK' and parent_obj = "
                                                 "object_id('DATA_KZ')"))));
    access.ExecSQL(QStringLiteral("create clustered index IDX_PKZ on DATA_KZ(PATIENTS_ID)"));
    metadataChanged();
    const int before = StoredVersion(QStringLiteral("DATABASE"));
    const stepdb::TChainRun run = RunTo(60045);
    EXPECT_FALSE(run.Ok);
    EXPECT_TRUE(run.Error.contains(QStringLiteral("Cannot create more than one clustered index"))) << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), before);
    EXPECT_EQ(rows(QStringLiteral("select name, indid, status & 2064 from sysindexes where id = object_id('DATA_KZ')"))
                  .toStdString(),
              "IDX_PKZ|1|16");
}

// The index on patient and date goes unless it is the primary key of
// MOTCONSU (its name compared in any letter case); the next step asks
// again.
TEST_F(Steps60045, TheOldPatientDateIndexGoesUnlessItIsTheKey)
{
    for (const bool key : {false, true}) {
        SCOPED_TRACE(key ? "the key" : "an index");
        OpenBefore(60062);
        access.ExecSQL(QStringLiteral("if not exists(select * from sysindexes where name = 'idxIE_MOTCONSU') "
                                      "create index idxIE_MOTCONSU on MOTCONSU(PATIENTS_ID, DATE_CONSULTATION)"));
        if (key)
            access.ExecSQL(QStringLiteral("drop index MOTCONSU.idxIE_MOTCONSU exec sp_rename 'PK_MOTCONSU', "
                                          "'IDXIE_MOTCONSU', 'OBJECT'"));
        runTo(60063);
        EXPECT_EQ(rows(QStringLiteral("select name, status & 2048 from sysindexes where id = object_id('MOTCONSU') and "
                                      "name like 'idxIE%'"))
                      .toStdString(),
                  key ? "IDXIE_MOTCONSU|2048" : "");
    }
}

// The search indexes of patient tables by the fields they have: made
// unique when no two rows repeat the key values (NULL counting as 0), not
// made where an index on exactly those columns exists (in any order); step
// 60057 declares them again, altered to unique or added as they are.
TEST_F(Steps60045, PatientTablesGetTheirSearchIndexes)
{
    OpenBefore(60046);
    // Patient and line, unique rows; the same with a repeated pair of NULLs.
    table("DATA_PN", {"PATIENTS_ID", "N_LINE"});
    insert("DATA_PN", "DATA_PN_ID,PATIENTS_ID,N_LINE", "1,1,1");
    insert("DATA_PN", "DATA_PN_ID,PATIENTS_ID,N_LINE", "2,1,2");
    table("DATA_PR", {"PATIENTS_ID", "N_LINE"});
    access.ExecSQL(QStringLiteral("insert DATA_PR values(1, null, null) insert DATA_PR values(2, 0, 0)"));
    // An index on the same columns in the other order; one on more columns.
    table("DATA_PX", {"PATIENTS_ID", "N_LINE"});
    access.ExecSQL(QStringLiteral("create index idxX on DATA_PX(N_LINE, PATIENTS_ID)"));
    table("DATA_PS", {"PATIENTS_ID", "N_LINE", "MOTCONSU_ID"});
    access.ExecSQL(QStringLiteral("create index idxS on DATA_PS(PATIENTS_ID, N_LINE, MOTCONSU_ID)"));
    // Patient alone, two rows of one patient.
    table("DATA_P", {"PATIENTS_ID"});
    access.ExecSQL(QStringLiteral("insert DATA_P values(1, 5) insert DATA_P values(2, 5)"));
    // Records: without lines, unique; with lines.
    table("DATA_DM", {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID"});
    access.ExecSQL(QStringLiteral("insert DATA_DM values(1, 5, null, 1) insert DATA_DM values(2, 5, null, 2)"));
    table("DATA_DMN", {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID", "N_LINE"});
    // No patient.
    table("DATA_Z", {"MOTCONSU_ID", "N_LINE"});
    metadataChanged();
    runTo(60046);
    EXPECT_EQ(indexes("DATA[_]%").toStdString(),
              "DATA_DM|idxMotconsu_ID|2;DATA_DM|idxPatients_ID|0;"
              "DATA_DMN|idxMotconsu_ID_N_line|2;DATA_DMN|idxPatients_ID|0;"
              "DATA_P|idxPatients_ID|0;"
              "DATA_PN|idxPatients_ID_N_Line|2;"
              "DATA_PR|idxPatients_ID_N_Line|0;"
              "DATA_PS|idxPatients_ID_N_Line|2;DATA_PS|idxS|0;"
              "DATA_PX|idxX|0");
    // Rows come that repeat keys before 60057: the unique indexes stay, the
    // others are declared again as they are.
    access.ExecSQL(QStringLiteral("insert DATA_PX values(1, 3, 3) insert DATA_PX values(2, 3, 3)"));
    runTo(60057);
    EXPECT_EQ(indexes("DATA[_]%").toStdString(),
              "DATA_DM|idxMotconsu_ID|2;DATA_DM|idxPatients_ID|0;"
              "DATA_DMN|idxMotconsu_ID_N_line|2;DATA_DMN|idxPatients_ID|0;"
              "DATA_P|idxPatients_ID|0;"
              "DATA_PN|idxPatients_ID_N_Line|2;"
              "DATA_PR|idxPatients_ID_N_Line|0;"
              "DATA_PS|idxPatients_ID_N_Line|2;DATA_PS|idxS|0;"
              "DATA_PX|idxPatients_ID_N_Line|0;DATA_PX|idxX|0");
}

// ------------------------------------------------------------ payments

// Service 1 has a payment line paid in full; service 2 a line with only a
// return that leaves no debt: its line is open.  A payment posted against
// a main payment lowers that one's returned amount; changing the kind of a
// payment settles its service again.
TEST_F(Steps60045, PaymentsSettleTheirServices)
{
    OpenAt(60054);
    for (int s = 1; s <= 2; ++s)
        insert("FM_BILLDET", "FM_BILLDET_ID,RENDERED", QStringLiteral("%1,0").arg(s));
    insert("FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_INVOICE_ID,INVOICE_AMOUNT", "1,1,7,1,100");
    insert("FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_INVOICE_ID,INVOICE_AMOUNT", "2,2,7,1,100");
    insert("FM_PAYMENTS", "FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG,UNDO_AMOUNT",
           "1,1,100,0,0,0");
    insert("FM_PAYMENTS", "FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG", "2,2,100,0,1");
    for (int s = 1; s <= 2; ++s)
        access.ExecSQL(QStringLiteral("exec RenderServ %1").arg(s));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, RENDERED from FM_BILLDET order by 1")).toStdString(),
              "1|True;2|False");
    // The insert trigger: a return of 30 against payment 1.
    insertLive("FM_PAYMENTS", "FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG,MAIN_PAYMENTS_ID",
               "3,1,-30,0,0,1");
    EXPECT_EQ(rows(QStringLiteral("select UNDO_AMOUNT from FM_PAYMENTS where FM_PAYMENTS_ID = 1")).toStdString(),
              "30");
    EXPECT_EQ(rows(QStringLiteral("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 1")).toStdString(), "False");
    // The update trigger: payment 2 counts.
    access.ExecSQL(QStringLiteral("update FM_PAYMENTS set WODOLG = 0 where FM_PAYMENTS_ID = 2"));
    EXPECT_EQ(rows(QStringLiteral("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 2")).toStdString(), "True");
}

// ------------------------------------------------------------ metadata

// Numeric fields stored without a scale take the scale of their column.
TEST_F(Steps60045, NumericFieldsTakeTheScaleOfTheirColumns)
{
    OpenBefore(60051);
    access.ExecSQL(QStringLiteral("create table NUMS(NUMS_ID int not null, A numeric(14, 6) null, B numeric(5, 2) "
                                  "null, C numeric(10, 0) null, D numeric(12, 4) null)"));
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND) values('NUMS', "
                                  "'NUMS_ID', 0, 0, 'T')"));
    for (const char *f : {"A", "B", "C", "D"})
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                      "DATATYPE, FSIZE, FPREC, ORD) values('NUMS', '%1', 0, 1, 1, 8, 10, %2, 1)")
                           .arg(QLatin1String(f), QLatin1String(*f == 'D' ? "3" : "0")));
    runTo(60051);
    EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, FPREC from METAFIELD where TABLE_NAME = 'NUMS' order by 1"))
                  .toStdString(),
              "A|6;B|2;C|0;D|3");
}

// The date of patient tables and the number of folder records are
// captioned in the installation's language.
TEST_F(Steps60045, TheLanguageDecidesTheCaptions)
{
    const struct
    {
        const char *code;
        const char *date, *number;
    } cases[] = {{"RUS", "Label=Дата записи", "Label=№"}, {"fra", "", "Label=N°"}, {"ESP", "", "Label=N°"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        OpenBefore(60048);
        table("DATA_L", {"PATIENTS_ID", "DATE_CONSULTATION"});
        metadataChanged();
        runInLanguage(60059, c.code);
        EXPECT_EQ(value(QStringLiteral("select isnull(CUSTOM, '') from METAFIELD where TABLE_NAME = 'DATA_L' and "
                                       "FIELD_NAME = 'DATE_CONSULTATION'"))
                      .toStdString(),
                  c.date);
        EXPECT_EQ(value(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'MOTCONSU_FLDR_RECORDS' and "
                                       "FIELD_NAME = 'ORDINDEX'"))
                      .toStdString(),
                  c.number);
    }
}

// ------------------------------------------------------------ organisations

// Without any organisation the step makes one and names it the default;
// organisations without a default stop the run.
TEST_F(Steps60045, ADefaultOrganisationMustExist)
{
    const struct
    {
        const char *organisation, *parameter;
        bool ok;
        const char *organisations, *defaultOrg;
        const char *language = nullptr;
    } cases[] = {
        {nullptr, nullptr, true, "1|Org|Организация|I", "1"},
        {"5,'A','I'", nullptr, false, "5|A|A|I", ""},
        {"5,'A','I'", "'5'", true, "5|A|A|I", "5"},
        // A French installation names its organisation in French.
        {nullptr, nullptr, true, "1|Org|Organisation|I", "1", "FRA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.organisation ? c.organisation : "none");
        OpenBefore(60066);
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'DEF_ORG'"));
        access.ExecSQL(QStringLiteral("alter table FM_ORG disable trigger all delete FM_ORG "
                                      "alter table FM_ORG enable trigger all"));
        if (c.organisation)
            insert("FM_ORG", "FM_ORG_ID,CODE,ORG_TYPE", QLatin1String(c.organisation));
        if (c.organisation)
            access.ExecSQL(QStringLiteral("update FM_ORG set LABEL = CODE"));
        if (c.parameter)
            insert("FM_PARAMS", "PRM_NAME,PRM_VALUE", QStringLiteral("'DEF_ORG',") + QLatin1String(c.parameter));
        if (c.language) {
            runInLanguage(60066, c.language);
        } else {
            const stepdb::TChainRun run = RunTo(60066);
            EXPECT_EQ(run.Ok, c.ok) << run.Log.toStdString();
            if (!c.ok) {
                EXPECT_TRUE(run.Error.contains(QStringLiteral("Organization must be defined!")))
                    << run.Error.toStdString();
            }
        }
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), c.ok ? 60066 : 60065);
        EXPECT_EQ(rows(QStringLiteral("select FM_ORG_ID, CODE, LABEL, ORG_TYPE from FM_ORG")).toStdString(),
                  c.organisations);
        EXPECT_EQ(rows(QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME = 'DEF_ORG'")).toStdString(),
                  c.defaultOrg);
    }
}

// Department 10 belongs to organisations B and A (A the default, listed
// second): it keeps A and a copy is made for B; department 11 belongs to B
// alone; department 12 to none and takes A, as every bill does.  The
// programme is attached to A with the summary of its codes.  Every referral
// belongs to the default branch.
TEST_F(Steps60045, DepartmentsBillsAndProgrammesMoveIntoTheOrganisationModel)
{
    OpenBefore(60066);
    access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'DEF_ORG'"));
    access.ExecSQL(QStringLiteral("alter table FM_ORG disable trigger all delete FM_ORG "
                                  "alter table FM_ORG enable trigger all"));
    insert("FM_ORG", "FM_ORG_ID,CODE,LABEL,ORG_TYPE", "1,'A','A','I'");
    insert("FM_ORG", "FM_ORG_ID,CODE,LABEL,ORG_TYPE", "2,'B','B','I'");
    insert("FM_PARAMS", "PRM_NAME,PRM_VALUE", "'DEF_ORG','1'");
    for (const char *d : {"10,'D10','Dep 10',1,3,2", "11,'D11','Dep 11',0,0,0", "12,'D12','Dep 12',0,0,0"})
        insert("FM_DEP", "FM_DEP_ID,CODE,LABEL,EXTERNAL,DM_DEP_TYPES_ID,FM_ORG_ID", QLatin1String(d));
    for (const char *p : {"1,10,2", "2,10,1", "3,11,2"})
        insert("FM_ORG_DEP", "FM_ORG_DEP_ID,FM_DEP_ID,FM_ORG_ID", QLatin1String(p));
    insert("FM_BILL", "FM_BILL_ID", "1");
    insert("FM_CLINK", "FM_CLINK_ID,CODE", "5,'P5'");
    insert("FM_CLINK", "FM_CLINK_ID,CODE", "6,'P6'");
    for (const char *p : {"1,'A'", "2,'B'", "3,'C'"})
        insert("FM_PROG", "FM_PROG_ID,CODE", QLatin1String(p));
    for (const char *p : {"1,5,1,0", "2,5,3,1", "3,5,2,0"})
        insert("FM_CLINK_PROG", "FM_CLINK_PROG_ID,FM_CLINK_ID,FM_PROG_ID,CANCEL", QLatin1String(p));
    insert("PATDIREC", "PATDIREC_ID", "1");
    runTo(60072);
    EXPECT_EQ(rows(QStringLiteral("select CODE, LABEL, EXTERNAL, DM_DEP_TYPES_ID, FM_ORG_ID, MAIN_ORG_ID from FM_DEP "
                                  "order by CODE"))
                  .toStdString(),
              "D10|Dep 10|True|3|2|1;D10 - B|Dep 10 - B|True|3|2|2;D11|Dep 11|False|0|0|2;D12|Dep 12|False|0|0|1");
    EXPECT_EQ(rows(QStringLiteral("select FM_ORG_ID from FM_BILL")).toStdString(), "1");
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_ID, FM_ORG_ID from FM_CLINK_ORG order by 1")).toStdString(),
              "5|1;6|1");
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_ID, ORGS, PROGS from FM_CLINK order by 1")).toStdString(),
              "5|A|(+) A;B; (-) C;6|A|");
    EXPECT_EQ(rows(QStringLiteral("select FM_INTORG_ID from PATDIREC")).toStdString(), "1");
    EXPECT_EQ(rows(QStringLiteral("select object_id('FM_ORG_DEP')")).toStdString(), "NULL");
}

// Without a default organisation the referrals keep no branch.
TEST_F(Steps60045, WithoutADefaultOrganisationReferralsKeepNoBranch)
{
    OpenBefore(60072);
    access.ExecSQL(QStringLiteral("update FM_PARAMS set PRM_VALUE = null where PRM_NAME = 'DEF_ORG'"));
    insert("PATDIREC", "PATDIREC_ID", "1");
    runTo(60072);
    EXPECT_EQ(rows(QStringLiteral("select FM_INTORG_ID from PATDIREC")).toStdString(), "NULL");
}

TEST(AppendProgramCodes, MarksEachGroupAndSeparatesItsCodes)
{
    const struct
    {
        const char *before, *mark;
        QStringList codes;
        const char *after;
    } cases[] = {
        {"", "+", {"A", "B"}, "(+) A;B"},
        {"(+) A;B", "-", {"C"}, "(+) A;B; (-) C"},
        {"", "-", {"C"}, "(-) C"},
        {"(+) A", "-", {}, "(+) A"},
        {"", "+", {}, ""},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.before);
        AppendProgramCodes(text, QLatin1String(c.mark), c.codes);
        EXPECT_EQ(text.toStdString(), c.after);
    }
}

// ------------------------------------------------------------ schema

TEST_F(Steps60045, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenAt(60072);
    const QStringList tables = {"DM_DEM_GOODS",    "DM_LOTS",        "DM_SERV_MEDS",      "DM_TRANSFERS",
                                "FM_ACCOUNT_TRAN", "FM_BILL",        "FM_CLINK",          "FM_CLINK_EXTORG",
                                "FM_CLINK_ORG",    "FM_CLINK_PATIENTS", "FM_DEP",         "FM_DEP_BASE",
                                "FM_INVOICE",      "FM_PAYMENTS",    "FM_RISK_TYPE",      "HO_RESDET",
                                "MOTCONSU",        "MOTCONSU_FLDR_RECORDS", "MOTCONSU_FLDR_TYPES", "MOTCONSU_FLDRS",
                                "PATDIREC"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_60045_schema.txt"));
    // The export registry is made by an earlier step; 60047 gives its
    // document key text of 50 characters.
    EXPECT_EQ(rows(QStringLiteral("select c.xtype, c.length, c.isnullable, f.DATATYPE, f.FSIZE, f.REQUIRED, f.CUSTOM, "
                                  "t.CUSTOM from syscolumns c, METAFIELD f, METATABLE t where c.id = "
                                  "object_id('DEVERSDOCS') and c.name = 'DOC_ID' and f.TABLE_NAME = 'DEVERSDOCS' and "
                                  "f.FIELD_NAME = 'DOC_ID' and t.TABLE_NAME = 'DEVERSDOCS'"))
                  .toStdString(),
              "167|50|0|3|50|True|Label=Ид.документа|Label=Коды экспорта");
}

} // namespace test_steps_60045_cpp
