// The DATABASE steps 67001 to 67050: the guards, the data they move, the
// server objects they make and run, the client files they write, the
// language and server branches, the Boolean fill carried from step to step,
// and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/database/s19/steps_67001.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_67001_cpp {

class Steps67001 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    QVariant value(const QString &sql) { return test_support::Value(access, sql); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps67001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(67001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(67050);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 67001 to 67050: " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {"DATA_PATDIREC", "DM_DOC",     "FM_ACCOUNT_TRAN", "FM_BILL",   "FM_BILLDET",
                                "FM_BILLDET_PAY", "FM_CLINK",  "FM_CONTR",        "HO_BEDS_SERV", "HO_LIMITS",
                                "HO_PASS_EXT_SERV", "HO_PASS_TYPE", "HO_RESDET",  "HO_RESDET_BEDS", "HO_RESERV",
                                "HO_ROOMCLASS", "HO_SETTLING_VARIANTS", "MEDECINS", "MODELS",     "MOTCONSU",
                                "PATIENTS",    "PL_DAY",      "PL_EXAM",         "PL_LEG"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_67001_schema.txt"));
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 67050);
    const stepdb::TChainRun again = RunTo(67050);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// A database that received 67016's change under a number of another series
// records the step without creating the table or writing EDITOR.INI.
TEST_F(Steps67001, TheGuardedReferralTableIsPassedOverUnderEitherAlias)
{
    const struct
    {
        const char *alias;
        bool made;
    } cases[] = {{"", true}, {"DATABASE#66090", false}, {"DATABASE#65147", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alias);
        OpenBefore(67016);
        QFile::remove(QDir(DatabaseFolder()).filePath(QStringLiteral("EDITOR.INI")));
        if (*c.alias)
            access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('%1', 1)").arg(QLatin1String(c.alias)));
        runTo(67016);
        EXPECT_EQ(!value(QStringLiteral("select object_id('DATA_PATDIREC')")).isNull(), c.made);
        if (!c.made) {
            EXPECT_FALSE(QFile::exists(QDir(DatabaseFolder()).filePath(QStringLiteral("EDITOR.INI"))));
            continue;
        }
        TIniFileFake editor(DatabaseFolderText() + QStringLiteral("EDITOR.INI"));
        EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("DATA_PATDIREC"), QString()),
                  QStringLiteral(",2310,Направления-назначения"));
    }
}

// ------------------------------------------------------------ data moved

// The virtual disks of rubric types 2 (letters) and 3 (templates, headers
// and footers), for the rows there are and the values they hold.
TEST_F(Steps67001, TheVirtualDisksOfTheRubricTypesGoToTheirTables)
{
    const struct
    {
        const char *name, *type2, *type3, *after;
    } cases[] = {
        {"both rows", "7", "8", "7|8|8"},
        {"no rows", nullptr, nullptr, "-1|-1|-1"},
        {"rows without a disk", "null", "null", "-1|-1|-1"},
        {"type 3 alone", nullptr, "8", "-1|8|8"},
        {"type 2 alone", "7", "null", "7|-1|-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(67003);
        for (const char *disk : {"7", "8"})
            insert(QStringLiteral("VIRTUAL_DISKS"), QStringLiteral("VIRTUAL_DISKS_ID"), QLatin1String(disk));
        access.ExecSQL(QStringLiteral("delete RUBRIC_TYPES where RUBRIC_TYPES_ID in (2, 3)"));
        if (c.type2)
            insert(QStringLiteral("RUBRIC_TYPES"), QStringLiteral("RUBRIC_TYPES_ID,VIRTUAL_DISKS_ID"),
                   QStringLiteral("2,") + QLatin1String(c.type2));
        if (c.type3)
            insert(QStringLiteral("RUBRIC_TYPES"), QStringLiteral("RUBRIC_TYPES_ID,VIRTUAL_DISKS_ID"),
                   QStringLiteral("3,") + QLatin1String(c.type3));
        for (const char *t : {"LETTERS", "TEMPLATE", "HEADFOOT"})
            insert(QLatin1String(t), QLatin1String(t) + QStringLiteral("_ID"), QStringLiteral("1"));
        runTo(67003);
        EXPECT_EQ(rows(QStringLiteral("select isnull((select VIRTUAL_DISKS_ID from LETTERS), -1), isnull((select "
                                      "VIRTUAL_DISKS_ID from TEMPLATE), -1), isnull((select VIRTUAL_DISKS_ID from "
                                      "HEADFOOT), -1)"))
                      .toStdString(),
                  c.after);
    }
}

// The places of reservations: one without a place goes, the others take
// the class of their room and the type of their place; a changed place
// brings its own (the update part of 67032), a place taken away leaves
// them.  The part's update of the table fires the trigger again (recursive
// triggers), where it does nothing more: one client statement, one pass.
TEST_F(Steps67001, ReservedPlacesTakeTheRoomClassAndPlaceTypeOfTheirPlace)
{
    OpenBefore(67021);
    for (const char *t : {"HO_ROOMCLASS", "HO_BED_TYPE"})
        for (int k : {1, 2})
            insert(QLatin1String(t), QLatin1String(t) + QStringLiteral("_ID"), QString::number(k));
    insert(QStringLiteral("HO_ROOM"), QStringLiteral("HO_ROOM_ID,HO_ROOMCLASS_ID"), QStringLiteral("1,1"));
    insert(QStringLiteral("HO_ROOM"), QStringLiteral("HO_ROOM_ID,HO_ROOMCLASS_ID"), QStringLiteral("2,2"));
    insert(QStringLiteral("HO_BED"), QStringLiteral("HO_BED_ID,HO_ROOM_ID,HO_BED_TYPE_ID"), QStringLiteral("1,1,2"));
    insert(QStringLiteral("HO_BED"), QStringLiteral("HO_BED_ID,HO_ROOM_ID,HO_BED_TYPE_ID"), QStringLiteral("2,2,1"));
    for (const char *place : {"1,1", "2,2", "3,null"})
        insert(QStringLiteral("HO_RESDET_BEDS"), QStringLiteral("HO_RESDET_BEDS_ID,HO_BED_ID"), QLatin1String(place));
    const QString places = QStringLiteral("select HO_RESDET_BEDS_ID, isnull(HO_BED_ID, -1), HO_ROOMCLASS_ID, "
                                          "HO_BED_TYPE_ID from HO_RESDET_BEDS order by 1");
    runTo(67022);
    EXPECT_EQ(rows(places), QStringLiteral("1|1|1|2;2|2|2|1"));
    runTo(67032);
    access.ExecSQL(QStringLiteral("update HO_RESDET_BEDS set HO_BED_ID = 2 where HO_RESDET_BEDS_ID = 1"));
    EXPECT_EQ(rows(places), QStringLiteral("1|2|2|1;2|2|2|1"));
    access.ExecSQL(QStringLiteral("update HO_RESDET_BEDS set HO_BED_ID = null where HO_RESDET_BEDS_ID = 2"));
    EXPECT_EQ(rows(places), QStringLiteral("1|2|2|1;2|-1|2|1"));
    // Another column leaves them as they are.
    access.ExecSQL(QStringLiteral("update HO_RESDET_BEDS set HO_ROOMCLASS_ID = 1 where HO_RESDET_BEDS_ID = 1"));
    EXPECT_EQ(rows(places), QStringLiteral("1|2|1|1;2|-1|2|1"));
}

// The creation stamps lose their fractions of a second, table by table in
// resumable key ranges: a second run after an interrupted one goes on
// after the last range done.
TEST_F(Steps67001, CreationStampsAreCutToSecondsInResumableRanges)
{
    OpenBefore(67037);
    const QString stamp = QStringLiteral("'2026-03-04 05:06:07.890'");
    QStringList required = test_support::Column(
        access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = 'DIR_ANSW' and REQUIRED = 1 and "
                               "FIELD_NAME <> 'DIR_ANSW_ID'"));
    // Keys 1 and 20000 to 29999 make the first range of DIR_ANSW, 30001 the
    // second.
    access.ExecSQL(QStringLiteral("create table #D(n int)"));
    for (int i = 0; i < 10; ++i)
        access.ExecSQL(QStringLiteral("insert #D values(%1)").arg(i));
    access.ExecSQL(QStringLiteral("alter table DIR_ANSW disable trigger all"));
    QStringList zeros;
    for (qsizetype i = 0; i < required.size(); ++i)
        zeros << QStringLiteral("0");
    access.ExecSQL(QStringLiteral("insert DIR_ANSW(DIR_ANSW_ID, KRN_CREATE_DATE%1) select a.n + 10*b.n + 100*c.n + "
                                  "1000*d.n + 20000, %2%3 from #D a, #D b, #D c, #D d")
                       .arg(required.isEmpty() ? QString() : u',' + required.join(u','), stamp,
                            zeros.isEmpty() ? QString() : u',' + zeros.join(u',')));
    access.ExecSQL(QStringLiteral("alter table DIR_ANSW enable trigger all"));
    for (int k : {1, 30001})
        insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,KRN_CREATE_DATE"),
               QStringLiteral("%1,%2").arg(k).arg(stamp));
    for (const char *t : {"FM_CLINK", "FM_INVOICE", "MOTCONSU"})
        insert(QLatin1String(t), QLatin1String(t) + QStringLiteral("_ID,KRN_CREATE_DATE"),
               QStringLiteral("1,") + stamp);
    const QString stamps = QStringLiteral(
        "select convert(varchar(23), KRN_CREATE_DATE, 121) from DIR_ANSW where DIR_ANSW_ID in (1, 30001) union all "
        "select convert(varchar(23), KRN_CREATE_DATE, 121) from FM_CLINK union all select convert(varchar(23), "
        "KRN_CREATE_DATE, 121) from FM_INVOICE union all select convert(varchar(23), KRN_CREATE_DATE, 121) from "
        "MOTCONSU");
    db->InjectError(1205, 1, QStringLiteral("BETWEEN 30001"));
    const stepdb::TChainRun failed = RunTo(67037);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 67036);
    EXPECT_EQ(rows(stamps), QStringLiteral("2026-03-04 05:06:07.000;2026-03-04 05:06:07.890;2026-03-04 05:06:07.890;"
                                           "2026-03-04 05:06:07.890;2026-03-04 05:06:07.890"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from DIR_ANSW where KRN_CREATE_DATE = '2026-03-04 05:06:07'")),
              10001);
    // The first range is not run again (the stamp put back with the
    // triggers off, which keep creation stamps).
    access.ExecSQL(QStringLiteral("alter table DIR_ANSW disable trigger all update DIR_ANSW set KRN_CREATE_DATE = "
                                  "%1 where DIR_ANSW_ID = 1 alter table DIR_ANSW enable trigger all")
                       .arg(stamp));
    runTo(67037);
    EXPECT_EQ(rows(stamps), QStringLiteral("2026-03-04 05:06:07.890;2026-03-04 05:06:07.000;2026-03-04 05:06:07.000;"
                                           "2026-03-04 05:06:07.000;2026-03-04 05:06:07.000"));
}

// ------------------------------------------------------------ the Boolean fill

// The new flags of 67034, 67042 and 67043 are declared on the table that
// 67033 leaves without the fill: empty in the rows there when 67033 ran in
// the same run, false when the run started after it.  The two required
// flags of FM_CONTR are false either way.
TEST_F(Steps67001, TheNewFlagsAfter67033DependOnWhereTheRunStarted)
{
    const struct
    {
        const char *name;
        int from;
        const char *flags;
    } cases[] = {{"a run through 67033", 67033, "-1|-1|-1|0|0"}, {"a run from 67034", 67034, "0|0|0|0|0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.from);
        insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("1"));
        insert(QStringLiteral("HO_PASS_TYPE"), QStringLiteral("HO_PASS_TYPE_ID,CODE"), QStringLiteral("1,'P'"));
        insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID"), QStringLiteral("1"));
        runTo(67043);
        EXPECT_EQ(rows(QStringLiteral("select isnull(cast(e.SOME_DIRECTIONS as int), -1), "
                                      "isnull(cast(e.AUTO_CREATE_DIR_BILL as int), -1), "
                                      "isnull(cast(p.NOT_USE_BEDSSERV as int), -1), cast(c.DENY_MINUS_DEP as int), "
                                      "cast(c.DENY_MINUS_PAT as int) from PL_EXAM e, HO_PASS_TYPE p, FM_CONTR c"))
                      .toStdString(),
                  c.flags);
    }
}

// The archive flag of 67033 and 67045: changed where the table has it
// (the rows keep their values), else added.
TEST_F(Steps67001, TheArchiveFlagIsChangedWhereItIsAndAddedElsewhere)
{
    OpenBefore(67033);
    access.ExecSQL(QStringLiteral("alter table PATIENTS add ARCHIVE bit null"));
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, DATATYPE, "
                                  "FSIZE, FPREC, ORD, CUSTOM) values('PATIENTS', 'ARCHIVE', 0, 1, 11, 11, 0, 0, 99, "
                                  "'Label=Old')"));
    metadataChanged();
    insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID,ARCHIVE"), QStringLiteral("1,1"));
    insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID,ARCHIVE"), QStringLiteral("2,null"));
    insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,ARCHIVE"), QStringLiteral("7,0"));
    runTo(67033);
    const QString custom = QStringLiteral("System=T\r\nCanModify=F\r\nIsVisible=T\r\nArchiveValues=1\r\nMdGloss=F\r\n"
                                          "Label=Архивный");
    for (const char *t : {"PATIENTS", "MEDECINS"})
        EXPECT_EQ(value(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = '%1' and FIELD_NAME = "
                                       "'ARCHIVE'")
                            .arg(QLatin1String(t)))
                      .toString(),
                  custom)
            << t;
    EXPECT_EQ(rows(QStringLiteral("select PATIENTS_ID, isnull(cast(ARCHIVE as int), -1) from PATIENTS where "
                                  "PATIENTS_ID in (1, 2) order by 1")),
              QStringLiteral("1|1;2|-1"));
    // The doctors' flag was there already (required): the row keeps its
    // value.
    EXPECT_EQ(rows(QStringLiteral("select isnull(cast(ARCHIVE as int), -1) from MEDECINS where MEDECINS_ID = 7")),
              QStringLiteral("0"));
    access.ExecSQL(QStringLiteral("update METAFIELD set CUSTOM = 'Label=Old' where TABLE_NAME = 'PATIENTS' and "
                                  "FIELD_NAME = 'ARCHIVE'"));
    metadataChanged();
    runTo(67045);
    EXPECT_EQ(value(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = "
                                   "'ARCHIVE'"))
                  .toString(),
              custom);
    EXPECT_EQ(rows(QStringLiteral("select PATIENTS_ID, isnull(cast(ARCHIVE as int), -1) from PATIENTS where "
                                  "PATIENTS_ID in (1, 2) order by 1")),
              QStringLiteral("1|1;2|-1"));
}

// ------------------------------------------------------------ triggers

// A doctor's key at or below 0 is refused on insert and update; the key
// check runs once (its rollback ends the statement).
TEST_F(Steps67001, TheDoctorsKeyCannotBeZeroOrBelow)
{
    OpenAt(67012);
    const struct
    {
        const char *name, *sql;
        bool refused;
    } cases[] = {
        {"a new doctor of key 5", "insert MEDECINS(MEDECINS_ID, NOM, ARCHIVE) values(5, 'A', 0)", false},
        {"a new doctor of key 0", "insert MEDECINS(MEDECINS_ID, NOM, ARCHIVE) values(0, 'B', 0)", true},
        {"a key made negative", "update MEDECINS set MEDECINS_ID = -5 where MEDECINS_ID = 5", true},
        {"another column", "update MEDECINS set NOM = 'C' where MEDECINS_ID = 5", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        try {
            access.ExecSQL(QLatin1String(c.sql));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(error.contains(QStringLiteral("Cannot assign PrimaryKey MEDECINS.MEDECINS_ID to negative value.")),
                  c.refused)
            << error.toStdString();
    }
    EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, NOM from MEDECINS where MEDECINS_ID <= 5 and MEDECINS_ID <> "
                                  "1 order by 1")),
              QStringLiteral("5|C"));
}

// The marks of a service line follow those of its payment parts when a
// part's mark is updated.
TEST_F(Steps67001, TheMarksOfAServiceLineFollowItsPartsWhenTheirMarksChange)
{
    OpenAt(67013);
    for (int l : {1, 2})
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,CANCEL,BLOCKED"),
               QStringLiteral("%1,0,0").arg(l));
    for (const char *p : {"1,1", "2,1", "3,2"})
        insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,CANCEL,BLOCKED"),
               QLatin1String(p) + QStringLiteral(",0,0"));
    const QString marks = QStringLiteral("select FM_BILLDET_ID, cast(CANCEL as int), cast(BLOCKED as int) from "
                                         "FM_BILLDET where FM_BILLDET_ID in (1, 2) order by 1");
    const struct
    {
        const char *name, *sql, *after;
    } cases[] = {
        {"a part cancelled", "update FM_BILLDET_PAY set CANCEL = 1 where FM_BILLDET_PAY_ID = 1", "1|1|0;2|0|0"},
        {"two parts blocked", "update FM_BILLDET_PAY set BLOCKED = 1 where FM_BILLDET_PAY_ID in (1, 3)",
         "1|1|1;2|0|1"},
        {"one of two parts released", "update FM_BILLDET_PAY set BLOCKED = 0 where FM_BILLDET_PAY_ID = 1",
         "1|1|0;2|0|1"},
        {"the line's marks by hand", "update FM_BILLDET set CANCEL = 0 where FM_BILLDET_ID = 1", "1|0|0;2|0|1"},
        {"another column of a part", "update FM_BILLDET_PAY set INVOICE_AMOUNT = 1 where FM_BILLDET_PAY_ID = 1",
         "1|0|0;2|0|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QLatin1String(c.sql));
        EXPECT_EQ(rows(marks).toStdString(), c.after);
    }
}

// ------------------------------------------------------------ procedures

// RenderServ over the forced, paid, unpaid and uninvoiced lines, and
// GetPatientDebt over the parts of a patient that count and those that do
// not.
TEST_F(Steps67001, RenderingAndThePatientsDebtOverBillLines)
{
    OpenAt(67025);
    // Lines: 1 forced, 2 paid, 3 part paid, 4 not invoiced, 5 without a
    // patient part, 6 paid only by a payment outside the debt.
    for (const char *line : {"1,1", "2,0", "3,0", "4,null", "5,0", "6,0"})
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FORCE_RENDERED,RENDERED"),
               QLatin1String(line) + QStringLiteral(",0"));
    for (const char *invoice : {"1,'V'", "2,'N'"})
        insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID,INVOICE_STATE"), QLatin1String(invoice));
    // Part: key, line, patient, invoice, amount, cancelled.
    for (const char *part : {"1,1,1,1,100,0", "2,2,1,1,100,0", "3,3,1,1,100,0", "4,4,1,null,100,0",
                             "5,5,null,1,100,0", "6,6,1,1,100,0", "7,3,1,2,100,0", "8,3,1,1,50,1"})
        insert(QStringLiteral("FM_BILLDET_PAY"),
               QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_INVOICE_ID,INVOICE_AMOUNT,CANCEL"),
               QLatin1String(part));
    // Payment: key, part, amount, tax, outside the debt.
    for (const char *payment : {"1,2,110,10,0", "2,3,40,0,0", "3,6,100,0,1", "4,7,100,0,0"})
        insert(QStringLiteral("FM_PAYMENTS"),
               QStringLiteral("FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG"),
               QLatin1String(payment));
    // Every line but 1 (forced, and rendered lines leave the debt):
    // invoiced 100 on each of the lines 1, 2, 3 and 6; paid 100 on 2 and
    // 40 on 3.
    EXPECT_EQ(rows(QStringLiteral("select convert(varchar(20), dbo.GetPatientDebt(1)), convert(varchar(20), "
                                  "dbo.GetPatientDebt(2))")),
              QStringLiteral("260.00|0.00"));
    for (int line = 1; line <= 6; ++line)
        access.ExecSQL(QStringLiteral("exec RenderServ %1").arg(line));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, cast(RENDERED as int) from FM_BILLDET where FM_BILLDET_ID "
                                  "<= 6 order by 1")),
              QStringLiteral("1|0;2|1;3|0;4|0;5|1;6|0"));
    access.ExecSQL(QStringLiteral("update FM_BILLDET set RENDERED = 1 where FM_BILLDET_ID in (1, 3, 6)"));
    EXPECT_EQ(rows(QStringLiteral("select dbo.GetPatientDebt(1)")), QStringLiteral("0"));
}

// The nightly cancellation of referrals past their examination's validity,
// and the Agent job that runs it, named after the database.
TEST_F(Steps67001, ExpiredReferralsAreCancelledByTheJobOfTheDatabase)
{
    OpenAt(67035);
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,ACTIVE_PREIOD"), QStringLiteral("1,5"));
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,ACTIVE_PREIOD"), QStringLiteral("2,0"));
    // Referral: key, examination, days ago, quantity, done, cancelled.
    const struct
    {
        const char *name, *row;
        int cancelled;
    } cases[] = {
        {"expired", "1,1,10,2,0,0", 1},          {"expired, nothing done yet", "2,1,10,2,null,null", 1},
        {"current", "3,1,2,2,0,0", 0},           {"done", "4,1,10,2,2,0", 0},
        {"cancelled before", "5,1,10,2,0,1", 1}, {"an examination without a period", "6,2,10,2,0,0", 0},
    };
    for (const auto &c : cases) {
        const QStringList v = QString::fromLatin1(c.row).split(u',');
        insert(QStringLiteral("PATDIREC"),
               QStringLiteral("PATDIREC_ID,PL_EXAM_ID,CREATE_DATE_TIME,QUANTITY,QUANTITY_DONE,CANCELLED"),
               QStringLiteral("%1,%2,dateadd(day, -%3, getdate()),%4,%5,%6").arg(v[0], v[1], v[2], v[3], v[4], v[5]));
    }
    access.ExecSQL(QStringLiteral("exec sp_CancelExceedPatdir"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("select isnull(cast(CANCELLED as int), 0) from PATDIREC where PATDIREC_ID = %1")
                            .arg(QString::fromLatin1(c.row).section(u',', 0, 0)))
                      .toInt(),
                  c.cancelled);
    }
    const QString job = QStringLiteral(
        "select j.name, j.enabled, j.description, s.step_name, s.database_name, s.command, s.retry_attempts, "
        "s.retry_interval, c.name, c.freq_type, c.freq_interval, c.active_start_time from msdb.dbo.sysjobs j join "
        "msdb.dbo.sysjobsteps s on s.job_id = j.job_id join msdb.dbo.sysjobschedules js on js.job_id = j.job_id join "
        "msdb.dbo.sysschedules c on c.schedule_id = js.schedule_id where j.name like 'JOB_CANCELING_EXCEED_PATDIR_%' "
        "order by j.name");
    EXPECT_EQ(rows(job), QStringLiteral("JOB_CANCELING_EXCEED_PATDIR_VARNODEX|1|Canceling exceed patdirections|"
                                        "STEP_CANCELING_EXCEED_PATDIR_VARNODEX|VARNODEX|exec sp_CancelExceedPatdir|5|5|"
                                        "SHEDULE_CANCELING_EXCEED_PATDIR_VARNODEX|4|1|235900"));
    // Another database's name, one with a quote, gets a job of its own; the
    // script run again replaces its job.
    const QString quoted = QStringLiteral("CLINIC'S");
    access.ExecSQL(steps_67001_cpp::CancelExceedJobScript(quoted));
    access.ExecSQL(steps_67001_cpp::CancelExceedJobScript(quoted));
    EXPECT_EQ(rows(QStringLiteral("select j.name, s.database_name from msdb.dbo.sysjobs j join msdb.dbo.sysjobsteps s "
                                  "on s.job_id = j.job_id where j.name like 'JOB_CANCELING_EXCEED_PATDIR_%' order by "
                                  "j.name")),
              QStringLiteral("JOB_CANCELING_EXCEED_PATDIR_CLINIC'S|CLINIC'S;JOB_CANCELING_EXCEED_PATDIR_VARNODEX|"
                             "VARNODEX"));
}

// ------------------------------------------------------------ languages

// 67004 only outside French and Spanish installations, 67016's line-number
// label, and 67039's view of the payers only for French and Spanish ones
// that have CPMAIN.
TEST_F(Steps67001, TheLanguageBranches)
{
    const struct
    {
        const char *lang;
        bool cpmain, latin;
    } cases[] = {{"ENG", true, false}, {"FRA", true, true}, {"fra", true, true},
                 {"ESP", true, true},  {"FRA", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + (c.cpmain ? "" : " without CPMAIN"));
        OpenBefore(67004);
        if (c.cpmain) {
            QStringList columns = {QStringLiteral("MEDECINS_ID"), QStringLiteral("PATIENTS_ID"),
                                   QStringLiteral("DATE_CONSULTATION")};
            for (int n = 1; n <= 7; ++n)
                columns << QStringLiteral("CodeActe%1").arg(n);
            for (int n = 1; n <= 2; ++n)
                columns << QStringLiteral("MontantTiersPayant%1").arg(n) << QStringLiteral("RegleTiersPayant%1").arg(n)
                        << QStringLiteral("CPOrg_%1_ID").arg(n);
            table(QStringLiteral("CPMAIN"), columns);
            metadataChanged();
            // Both payers, the first alone, the second alone without an
            // amount.
            access.ExecSQL(QStringLiteral("insert CPMAIN(CPMAIN_ID, MEDECINS_ID, PATIENTS_ID, MontantTiersPayant1, "
                                          "RegleTiersPayant1, CPOrg_1_ID, MontantTiersPayant2, RegleTiersPayant2, "
                                          "CPOrg_2_ID) values (1, 2, 3, 10, 1, 5, 20, 0, 6) insert CPMAIN(CPMAIN_ID, "
                                          "MontantTiersPayant1, CPOrg_1_ID) values (2, 30, 5) insert CPMAIN(CPMAIN_ID, "
                                          "CPOrg_2_ID) values (3, 6)"));
        }
        const stepdb::TChainRun run = RunTo(67039, QLatin1String(c.lang));
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from syscolumns where id = object_id('MEDECINS') and name = "
                                       "'ActiverEntentePrealable'")),
                  c.latin ? 0 : 1);
        EXPECT_EQ(value(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'DATA_PATDIREC' and "
                                       "FIELD_NAME = 'N_LINE'"))
                      .toString(),
                  c.latin ? QStringLiteral("Label=N°") : QStringLiteral("Label=№"));
        const bool view = c.latin && c.cpmain;
        EXPECT_EQ(value(QStringLiteral("select object_id('RECETTES_TP_VIEW')")).isNull(), !view);
        EXPECT_EQ(run.Log.contains(QStringLiteral("RECETTES_TP_VIEW not created: the database has no table CPMAIN.")),
                  c.latin && !c.cpmain);
        if (!view)
            continue;
        EXPECT_EQ(rows(QStringLiteral("select CPMain_ID, Montant, Regle, CPORG_ID, TypeCaisse from RECETTES_TP_VIEW "
                                      "order by CPMain_ID, TypeCaisse desc")),
                  QStringLiteral("1|10|1|5|principale;1|20|0|6|complйmentaire;2|30|NULL|5|principale"));
        EXPECT_EQ(rows(QStringLiteral("select PARENT, KEY_FIELDS, REF_FIELDS, CUSTOM from TABLELINK where CHILD = "
                                      "'RECETTES_TP_VIEW' and PARENT in ('MEDECINS', 'PATIENTS') order by PARENT")),
                  QStringLiteral("MEDECINS|MEDECINS_ID|MEDECINS_ID|Label=Mйdecin;PATIENTS|PATIENTS_ID|PATIENTS_ID|"
                                 "Label=Patient"));
    }
}

// ------------------------------------------------------------ Oracle

// On an Oracle server the steps that make server objects refuse with their
// own number.
TEST_F(Steps67001, OnAnOracleServerTheServerObjectStepsRefuse)
{
    OpenBefore(67001);
    const QStringList steps = {"SetVersion67020", "SetVersion67024", "SetVersion67025", "SetVersion67035"};
    const QStringList messages = messagesOnOracle(steps);
    for (qsizetype i = 0; i < steps.size(); ++i)
        EXPECT_EQ(messages[i], steps[i] + QStringLiteral(" for Oracle not supported."));
}

} // namespace test_steps_67001_cpp
