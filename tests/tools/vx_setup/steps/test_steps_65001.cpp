// The DATABASE steps from 65001 on: the stored trigger parts they read,
// the SIGEMS queue, the schedule's HL7 delete block, duplicate rates, the
// users' rights and the registry of reference books, the bill triggers
// that keep the event link and the rendered flag, the act view of French
// and Spanish installations, and the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_65001.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_steps_65001_cpp {

class Steps65001 : public stepdb::StepRows
{
protected:
    // For text results only. Where a test has to tell null from an empty text, as for object_id of
    // a missing object, it calls test_support::Value itself and asks isNull.
    QString value(const QString &sql) { return test_support::Value(access, sql).toString(); }
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    // Deletes before it inserts, so a loop can set the same parameter again and again and still
    // leave one row of that name. Name and value go into the SQL text as they stand, so neither
    // may contain an apostrophe.
    void param(const char *name, const char *value)
    {
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = '%1'").arg(QLatin1String(name)));
        insert(QStringLiteral("FM_PARAMS"), QStringLiteral("PRM_NAME,PRM_VALUE"),
               QStringLiteral("'%1','%2'").arg(QLatin1String(name), QLatin1String(value)));
    }
    // The act table of French installations, with its metadata.
    void actTable()
    {
        // The key CPMAIN_ID is not in this list although the view test inserts into it: table()
        // supplies the key column itself. The four CodeActe and four Montant columns are what the
        // act view turns into rows.
        table(QStringLiteral("CPMAIN"), {"MEDECINS_ID", "PATIENTS_ID", "DATE_CONSULTATION", "CodeActe1", "CodeActe2",
                                         "CodeActe3", "CodeActe4", "Montant1", "Montant2", "Montant3", "Montant4"});
        // Has to follow the table's creation and precede the step, so that the step meets metadata
        // which already knows CPMAIN.
        metadataChanged();

    }
};

// ------------------------------------------------------------ GetMetaData

// A stored part is read as it stands, an absent table gives nothing, and
// after 75252 the routine is refused.
TEST_F(Steps65001, GetMetaDataReadsTheStoredPartsUpToItsLimit)
{
    OpenAt(65001);
    access.ExecSQL(QStringLiteral("update METATABLE set DELETE_BODY = 'line 1' + char(13) + char(10) + 'line ''2''' "
                                  "where TABLE_NAME = 'CALLS'"));
    TStepRunHost host(&access);
    // Declared after the host, so it is destroyed first and does not outlive the host it was
    // given.
    std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
    dm->SetHost(&host);
    // The version lives outside this test and GetMetaData decides by it, so the old value is kept
    // here and put back after the loop.
    const int saved = CurrentStepVersion;
    const struct
    {
        // Each row sets either text or error and leaves the other null. 75252 is the last version
        // that may read and 75253 the first refused. At 80000 the message still says 75253, so it
        // names the limit and not the current version. The lower-case row shows that the case of
        // the names does not matter, and an absent table or an empty part gives an empty text, not
        // an error.
        int version;
        const char *table, *column, *text, *error;
    } cases[] = {
        {65022, "CALLS", "DELETE_BODY", "line 1\r\nline '2'", nullptr},
        {75252, "calls", "delete_body", "line 1\r\nline '2'", nullptr},
        {65022, "NO_SUCH_TABLE", "DELETE_BODY", "", nullptr},
        {65022, "CALLS", "INSERT_HEAD", "", nullptr},
        {75253, "CALLS", "DELETE_BODY", nullptr, "Call GetMetaData() after version 75253 is illegal!"},
        {80000, "CALLS", "DELETE_BODY", nullptr, "Call GetMetaData() after version 75253 is illegal!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        CurrentStepVersion = c.version;
        // The null pointers decide which way a row must go: a call that returns where a refusal is
        // expected stops at ASSERT_TRUE(c.text), and one that throws where a text is expected
        // stops at ASSERT_TRUE(c.error) with the message shown. The checks also keep a null
        // pointer out of the comparisons.
        try {
            const QString text = dm->GetMetaData(QLatin1String(c.table), QLatin1String(c.column));
            ASSERT_TRUE(c.text);
            EXPECT_EQ(text.toStdString(), c.text);
        } catch (const Exception &e) {
            ASSERT_TRUE(c.error) << e.Message().toStdString();
            EXPECT_EQ(e.Message().toStdString(), c.error);
        }
    }
    CurrentStepVersion = saved;
}

// ------------------------------------------------------------ SIGEMS

// The patients' update body queues one event per updated patient while
// SIGEMS_CHECK_PAT is '1' (not twice: the trigger fires itself again for
// the audit columns), none when the SIGEMS number changed; deletes queue
// none; the stored bodies stay, the update body's before the block.
TEST_F(Steps65001, ChangedPatientsGoIntoTheSigemsQueue)
{
    OpenBefore(65022);
    // The three bodies are read before the step runs, because the step rewrites the stored text
    // and the old one could not be had afterwards.
    const QString before = value(QStringLiteral("select UPDATE_BODY from METATABLE where TABLE_NAME = 'PATIENTS'"));
    const QString insertBefore = value(QStringLiteral("select INSERT_BODY from METATABLE where TABLE_NAME = 'PATIENTS'"));
    const QString deleteBefore = value(QStringLiteral("select DELETE_BODY from METATABLE where TABLE_NAME = 'PATIENTS'"));
    runTo(65022);
    const QString after = value(QStringLiteral("select UPDATE_BODY from METATABLE where TABLE_NAME = 'PATIENTS'"));
    // The old body must still be the beginning of the new one, which means the step appends and
    // does not replace. Trimming lets the white space at the seam differ.
    EXPECT_TRUE(after.startsWith(before.trimmed())) << after.toStdString();
    // Update(SIGEMS_IPP) is true when a statement sets that column, even to the value it had, so
    // such updates skip the block. TRIGGER_NESTLEVEL for tU_PATIENTS is 1 on the outer firing and
    // 2 when the trigger's own update fires it again, so the inner pass queues nothing. The line
    // breaks and the single space between them are part of the compared text.
    EXPECT_TRUE(after.contains(QLatin1String("if not Update(SIGEMS_IPP) and TRIGGER_NESTLEVEL(OBJECT_ID('tU_PATIENTS')) = 1\r\n \r\n/* BEGIN TRACING FOR SIGEMS */")))
        << after.toStdString();
    EXPECT_EQ(value(QStringLiteral("select INSERT_BODY from METATABLE where TABLE_NAME = 'PATIENTS'")).trimmed(),
              insertBefore.trimmed());
    EXPECT_EQ(value(QStringLiteral("select DELETE_BODY from METATABLE where TABLE_NAME = 'PATIENTS'")).trimmed(),
              deleteBefore.trimmed());

    // The expected events are key, record type, action and external code. In the first row patient
    // 9001 was seeded with N_OMON 'A1' and gives "9001|P|U|A1", while 9002 has none and ends in an
    // empty code. One statement over two patients must give two events, so a trigger that handled
    // a single row would fail here.
    const struct
    {
        const char *check;
        const char *statement;
        const char *events;
    } cases[] = {
        {"1", "update PATIENTS set NOM = 'B' where PATIENTS_ID in (9001, 9002)", "9001|P|U|A1;9002|P|U|"},
        {"1", "update PATIENTS set SIGEMS_IPP = 5 where PATIENTS_ID = 9001", ""},
        {"0", "update PATIENTS set NOM = 'C' where PATIENTS_ID = 9001", ""},
        // The kernel's fill of a new patient's GUID is an update: it
        // queues the new patient once.
        {"1", "insert PATIENTS(PATIENTS_ID, NOM) values(9003, 'N')", "9003|P|U|"},
        {"1", "delete PATIENTS where PATIENTS_ID = 9003", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        // Each case starts from an empty queue and the same two patients. The keys above 9000 are
        // the test's own, which also clears 9003 after the insert case.
        access.ExecSQL(QStringLiteral("delete SIGEMS_EVENTS"));
        access.ExecSQL(QStringLiteral("delete PATIENTS where PATIENTS_ID > 9000"));
        // Seeding through insert() must not queue anything: in the second and third cases the
        // previous case's '1' is still in force while these rows go in, and the expected queue is
        // empty.
        insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID,NOM,N_OMON"), QStringLiteral("9001,'A','A1'"));
        insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID,NOM"), QStringLiteral("9002,'A'"));
        param("SIGEMS_CHECK_PAT", c.check);
        access.ExecSQL(QLatin1String(c.statement));
        EXPECT_EQ(rows(QStringLiteral("select REC_ID, REC_TYPE, ACTION_TYPE, isnull(EXT_CODE, '') from SIGEMS_EVENTS "
                                      "order by REC_ID"))
                      .toStdString(),
                  c.events);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from SIGEMS_EVENTS where CREATION_DATE is null")), 0);
}

// ------------------------------------------------------------ schedule

// Deleting appointments of an HL7 schedule queues one event each, the
// patient's id as the external code ("0" without a patient); 65011's
// block counts rows, 65050's does not.
TEST_F(Steps65001, DeletedAppointmentsQueueTheirPatients)
{
    OpenBefore(65011);
    // The text is checked at 65011 before the run goes on, because 65050 puts another block in its
    // place and the row count is gone from the stored body then.
    runTo(65011);
    EXPECT_TRUE(value(QStringLiteral("select DELETE_BODY from METATABLE where TABLE_NAME = 'PLANNING'"))
                    .contains(QLatin1String("if (@numrows > 0) and Exists")));
    runTo(65050);
    const QString body = value(QStringLiteral("select DELETE_BODY from METATABLE where TABLE_NAME = 'PLANNING'"));
    EXPECT_FALSE(body.contains(QLatin1String("@numrows"))) << body.toStdString();
    // ISNULL inside the CAST is what turns an appointment without a patient into the code "0";
    // without it the code would be null. The join to PL_SUBJ leads from the deleted appointment to
    // its schedule and so to the HL7 modality.
    EXPECT_TRUE(body.contains(QLatin1String("SELECT h.PLANNING_ID, CAST(ISNULL(h.PATIENTS_ID, 0) AS VARCHAR(15)) from "
                                            "deleted h inner join PL_SUBJ p")))
        << body.toStdString();
    // Two chains are built: schedule 81 belongs to modality 71, which is enabled, and schedule 82
    // to modality 72, which is not. Appointments 91 and 92 lie in the first, with and without a
    // patient, and 93 in the second.
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("71,'M71',1"));
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("72,'M72',0"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("81,71"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("82,72"));
    insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"), QStringLiteral("9001"));
    insert(QStringLiteral("PLANNING"), QStringLiteral("PLANNING_ID,PL_SUBJ_ID,PATIENTS_ID"), QStringLiteral("91,81,9001"));
    insert(QStringLiteral("PLANNING"), QStringLiteral("PLANNING_ID,PL_SUBJ_ID,PATIENTS_ID"), QStringLiteral("92,81,null"));
    insert(QStringLiteral("PLANNING"), QStringLiteral("PLANNING_ID,PL_SUBJ_ID,PATIENTS_ID"), QStringLiteral("93,82,9001"));
    param("ISCHECKHL7", "1");
    // Emptied after the seeding, so whatever is found at the end comes from the delete alone.
    access.ExecSQL(QStringLiteral("delete HL7_EVENTS"));
    // One statement deletes all three, so the trigger sees three rows at once. 91 and 92 each give
    // an event, and 93 gives none because its modality is disabled.
    access.ExecSQL(QStringLiteral("delete PLANNING where PLANNING_ID in (91, 92, 93)"));
    EXPECT_EQ(rows(QStringLiteral("select REC_ID, REC_TYPE, ACTION_TYPE, EXT_CODE from HL7_EVENTS order by REC_ID")),
              QStringLiteral("91|B|D|9001;92|B|D|0"));
}

// ------------------------------------------------------------ rates

// Of each group of rates of one type, currency and date the one with the
// smallest key stays; then the three columns are unique.
TEST_F(Steps65001, DuplicateRatesGoBeforeTheUniqueIndex)
{
    // A rate is written as key, type, currency and date. In the second case 23 goes in before 21,
    // so 21 can stay only because its key is the smallest and not because it came first; 24
    // differs in its currency and is no duplicate. The first case changes one of the three columns
    // at a time and must lose nothing.
    const struct
    {
        const char *name;
        QStringList rates;
        const char *kept;
    } cases[] = {
        {"no duplicates", {"11,1,1,'2020-01-01'", "12,1,2,'2020-01-01'", "13,2,1,'2020-01-01'", "14,1,1,'2020-01-02'"},
         "11;12;13;14"},
        {"three of a kind", {"23,1,1,'2020-01-01'", "21,1,1,'2020-01-01'", "22,1,1,'2020-01-01'", "24,1,2,'2020-01-01'"},
         "21;24"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case: 65013 has already run on the database of the case before, and
        // its unique index would refuse the duplicates.
        OpenBefore(65013);
        access.ExecSQL(QStringLiteral("delete FM_DEVISE_COURS"));
        for (const QString &r : c.rates)
            insert(QStringLiteral("FM_DEVISE_COURS"),
                   QStringLiteral("FM_DEVISE_COURS_ID,FM_COURS_TYPE_ID,FM_DEVISE_ID,COURS_DATE"), r);
        runTo(65013);
        EXPECT_EQ(rows(QStringLiteral("select FM_DEVISE_COURS_ID from FM_DEVISE_COURS order by 1")), QLatin1String(c.kept));
        // Bit 2 of sysindexes.status marks a unique index, so the result is 2 only if the index
        // exists under this name and is unique.
        EXPECT_EQ(count(QStringLiteral("select status & 2 from sysindexes where id = object_id('FM_DEVISE_COURS') and "
                                       "name = 'idxCOURS_TYPE_DEVISE_COURS_DATE'")),
                  2);
    }
}

// ------------------------------------------------------------ rights

// Every user, archived ones included, gets every rubric and every
// reference book once; a second pass adds nothing.
TEST_F(Steps65001, EveryUserGetsEveryRubricAndReferenceBook)
{
    OpenBefore(65005);
    access.ExecSQL(QStringLiteral("delete MEDRUBR"));
    // The last value is ARCHIVE, so 902 is the archived user whose rights are counted separately
    // below.
    for (const char *u : {"901,'U901',0", "902,'U902',1"})
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,ARCHIVE"), QLatin1String(u));
    for (const char *r : {"31", "32"})
        insert(QStringLiteral("RUBRICS"), QStringLiteral("RUBRICS_ID"), QLatin1String(r));
    // One pair exists before the step runs. The step must fill in around it; a second row for 901
    // and 31 would push the total above users times rubrics.
    insert(QStringLiteral("MEDRUBR"), QStringLiteral("MEDRUBR_ID,MEDECINS_ID,RUBRICS_ID"), QStringLiteral("1,901,31"));
    runTo(65005);
    // The joins drop rights whose user or rubric does not exist. As the joined and the plain count
    // must both equal the product, no right may point at a missing row.
    const QString pairs = QStringLiteral("select count(*) from MEDRUBR m join MEDECINS u on u.MEDECINS_ID = "
                                         "m.MEDECINS_ID join RUBRICS r on r.RUBRICS_ID = m.RUBRICS_ID");
    const int all = count(QStringLiteral("select count(*) from MEDECINS")) * count(QStringLiteral("select count(*) from RUBRICS"));
    EXPECT_EQ(count(pairs), all);
    EXPECT_EQ(count(QStringLiteral("select count(*) from MEDRUBR")), all);
    EXPECT_EQ(count(QStringLiteral("select count(*) from MEDRUBR where MEDECINS_ID = 902")),
              count(QStringLiteral("select count(*) from RUBRICS")));

    runTo(65032);
    // The rights refer to the books, so they are deleted first. 65032 may have registered books of
    // its own, and clearing them leaves exactly the two below to count.
    access.ExecSQL(QStringLiteral("delete MED_EXTGUIDS"));
    access.ExecSQL(QStringLiteral("delete EXT_GUIDS"));
    insert(QStringLiteral("EXT_GUID_GROUPS"), QStringLiteral("EXT_GUID_GROUPS_ID,NAME"), QStringLiteral("1,'G'"));
    for (const char *b : {"41,'T1',1", "42,'T2',1"})
        insert(QStringLiteral("EXT_GUIDS"), QStringLiteral("EXT_GUIDS_ID,TABLE_NAME,EXT_GUID_GROUPS_ID"), QLatin1String(b));
    // The archived user already holds book 42, so the step has to add only 41 for that user.
    insert(QStringLiteral("MED_EXTGUIDS"), QStringLiteral("MED_EXTGUIDS_ID,MEDECINS_ID,EXT_GUIDS_ID"),
           QStringLiteral("1,902,42"));
    runTo(65033);
    // Two books for each user. Together with the next check, that no pair occurs twice, this total
    // means that nobody lacks a book.
    EXPECT_EQ(count(QStringLiteral("select count(*) from MED_EXTGUIDS")),
              count(QStringLiteral("select count(*) from MEDECINS")) * 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from (select MEDECINS_ID, EXT_GUIDS_ID from MED_EXTGUIDS group by "
                                   "MEDECINS_ID, EXT_GUIDS_ID having count(*) > 1) d")),
              0);
}

// ------------------------------------------------------------ reference books

// Tables with "GlossTable" go into the registry under "GlossGroup" (a new
// group once, then reused) or the system group "Общие"; a table already
// there keeps its row; views, derived tables and tables without the
// property stay out.  65035 names each book after its table's label and
// leaves a book whose table is unknown.
TEST_F(Steps65001, ReferenceBooksFromTheTablesCustomProperties)
{
    OpenBefore(65032);
    // Cleared in the order of the references: rights point at books and books at groups.
    access.ExecSQL(QStringLiteral("delete MED_EXTGUIDS"));
    access.ExecSQL(QStringLiteral("delete EXT_GUIDS"));
    access.ExecSQL(QStringLiteral("delete EXT_GUID_GROUPS"));
    // RB_A and RB_B share a group that must be created once, and RB_C names none. RB_B's SortOrder
    // is not a number and is registered as 0, while RB_C has no SortOrder and stays null. RB_D is
    // registered beforehand, RB_V is a view, RB_E is derived from RB_A, and RB_F has no
    // GlossTable.
    const struct
    {
        const char *table, *kind, *base, *custom;
    } tables[] = {
        {"RB_A", "T", nullptr, "Label=Книга А\r\nGlossTable=1\r\nGlossGroup=Лаборатория\r\nSortOrder=7"},
        {"RB_B", "T", nullptr, "GlossTable=1\r\nGlossGroup=Лаборатория\r\nSortOrder=x"},
        {"RB_C", "T", nullptr, "Label=Книга C\r\nGlossTable=1"},
        {"RB_D", "T", nullptr, "GlossTable=1\r\nGlossGroup=Склад"},
        {"RB_V", "V", nullptr, "GlossTable=1"},
        {"RB_E", "T", "RB_A", "GlossTable=1"},
        {"RB_F", "T", nullptr, "Label=Не книга"},
    };
    for (const auto &t : tables) {
        table(QLatin1String(t.table), {}, QLatin1String(t.kind), t.base ? QLatin1String(t.base) : QString());
        // The custom text holds Cyrillic and has to be decoded as UTF-8; read as Latin-1, like the
        // plain names beside it, the labels and group names would not match the expected ones.
        access.ExecSQL(QStringLiteral("update METATABLE set CUSTOM = '%1' where TABLE_NAME = '%2'")
                           .arg(QString::fromUtf8(t.custom), QLatin1String(t.table)));
    }
    metadataChanged();
    insert(QStringLiteral("EXT_GUID_GROUPS"), QStringLiteral("EXT_GUID_GROUPS_ID,NAME"), QStringLiteral("5,'Склад'"));
    // This row has sort order 3, which RB_D's properties do not mention. It shows after the step
    // whether the row was kept or written anew.
    insert(QStringLiteral("EXT_GUIDS"), QStringLiteral("EXT_GUIDS_ID,TABLE_NAME,EXT_GUID_GROUPS_ID,SORT_ORDER"),
           QStringLiteral("6,'RB_D',5,3"));
    insert(QStringLiteral("EXT_GUIDS"), QStringLiteral("EXT_GUIDS_ID,TABLE_NAME,EXT_GUID_GROUPS_ID"),
           QStringLiteral("7,'GONE_TABLE',5"));
    runTo(65032);
    // The brackets make the underscore literal, since LIKE otherwise takes it for any character.
    // The name filter stands in the join condition and not in a where clause, so a group without
    // such books would still be listed with 0. GONE_TABLE also lies in the group of RB_D but fails
    // the filter, so that group counts 1 and not 2.
    EXPECT_EQ(rows(QStringLiteral("select g.NAME, cast(isnull(g.IS_SYSTEM, 0) as int), count(b.EXT_GUIDS_ID) from "
                                  "EXT_GUID_GROUPS g left join EXT_GUIDS b on b.EXT_GUID_GROUPS_ID = "
                                  "g.EXT_GUID_GROUPS_ID and b.TABLE_NAME like 'RB[_]%' group by g.NAME, g.IS_SYSTEM "
                                  "order by g.NAME")),
              QStringLiteral("Лаборатория|0|2;Общие|1|1;Склад|0|1"));
    // A missing sort order shows as -1, which keeps it apart from the 0 that RB_B got for its
    // unreadable one.
    EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, isnull(SORT_ORDER, -1) from EXT_GUIDS where TABLE_NAME like "
                                  "'RB[_]%' or EXT_GUIDS_ID = 7 order by TABLE_NAME")),
              QStringLiteral("GONE_TABLE|-1;RB_A|7;RB_B|0;RB_C|-1;RB_D|3"));
    runTo(65035);
    // RB_B and RB_D carry no Label, so the table's own name serves as the book's name. GONE_TABLE
    // keeps a null name, shown as "-".
    EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, isnull(NAME, '-') from EXT_GUIDS where TABLE_NAME like 'RB[_]%' "
                                  "or EXT_GUIDS_ID = 7 order by TABLE_NAME")),
              QStringLiteral("GONE_TABLE|-;RB_A|Книга А;RB_B|RB_B;RB_C|Книга C;RB_D|RB_D"));
}

// A table of more rows than the access's default packet is held whole by
// the step kit's load: every row is visited and found, so every user gets
// every book, and a second registry pass adds no book twice.
TEST_F(Steps65001, ATableOfMoreRowsThanAPacketIsLoadedWhole)
{
    OpenBefore(65033);
    access.ExecSQL(QStringLiteral("delete MED_EXTGUIDS"));
    access.ExecSQL(QStringLiteral("delete EXT_GUIDS"));
    insert(QStringLiteral("EXT_GUID_GROUPS"), QStringLiteral("EXT_GUID_GROUPS_ID,NAME"), QStringLiteral("901,'G'"));
    // Twelve more than one packet, taken from the access itself, so the table outgrows a packet
    // whatever its size is. With a packet of 100 there would be 112 books.
    const int books = access.DefaultPacket + 12;
    // The number is padded to at least three digits, so book 7 is 'B007'. The lookup below has to
    // build its key in the same way.
    for (int i = 1; i <= books; ++i)
        insert(QStringLiteral("EXT_GUIDS"), QStringLiteral("EXT_GUIDS_ID,TABLE_NAME,EXT_GUID_GROUPS_ID"),
               QStringLiteral("%1,'B%2',901").arg(i).arg(i, 3, 10, QLatin1Char('0')));
    {
        // The block ends the module and its host before the chain runs with its own.
        TStepRunHost host(&access);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        access.LoadMetadata();
        std::unique_ptr<TDBCache> all = LoadAll(*dm, QStringLiteral("EXT_GUIDS"), QStringLiteral("*"));
        EXPECT_EQ(all->RecordCount(), books);
        int visited = 0;
        // Walking the rows is checked apart from RecordCount, because a correct count does not
        // prove that Next reaches the rows beyond the first packet.
        for (all->First(); !all->Eof(); all->Next())
            ++visited;
        EXPECT_EQ(visited, books);
        // The index has to be set before FindKey, which searches by the indexed field. The key
        // sought is the highest-numbered book.
        all->SetIndexFieldNames(QStringLiteral("TABLE_NAME"));
        EXPECT_TRUE(all->FindKey({QStringLiteral("B%1").arg(books, 3, 10, QLatin1Char('0'))}));
    }
    runTo(65033);
    EXPECT_EQ(count(QStringLiteral("select count(*) from MED_EXTGUIDS")),
              count(QStringLiteral("select count(*) from MEDECINS")) * books);

    // The registry run again over the books it wrote.
    OpenBefore(65032);
    access.ExecSQL(QStringLiteral("delete MED_EXTGUIDS delete EXT_GUIDS"));
    for (int i = 1; i <= books; ++i) {
        const QString name = QStringLiteral("RB_%1").arg(i, 3, 10, QLatin1Char('0'));
        table(name, {});
        // GlossTable alone is enough to be registered; the books of this loop all go without a
        // group, a label or a sort order.
        access.ExecSQL(QStringLiteral("update METATABLE set CUSTOM = 'GlossTable=1' where TABLE_NAME = '%1'").arg(name));
    }
    metadataChanged();
    runTo(65032);
    // The step may register tables of the schema besides those made here, so the total only has to
    // reach the number of books. The count found now is the measure for the second pass.
    const int registered = count(QStringLiteral("select count(*) from EXT_GUIDS"));
    ASSERT_GE(registered, books);
    InitSchemaEngine();
    {
        TStepRunHost host(&access);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->SetCatalog(&ProgramStepCatalog());
        // The step is looked up in the catalog and called directly, because the chain would not
        // repeat a step it has already recorded. RunningStep serves both as the module's state and
        // as the name to look up.
        dm->RunningStep = QStringLiteral("SetVersion65032");
        ProgramStepCatalog().Find(dm->RunningStep)->Step(*dm);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from EXT_GUIDS")), registered);
}

// ------------------------------------------------------------ bills

// After 65044 a bill that gains a consultation renders its lines, one that
// loses it unrenders them, a line whose flag was set by hand keeps it;
// the bill's event is its consultation's, else its direction's; a new
// line of a bill with a consultation is rendered.
TEST_F(Steps65001, BillTriggersKeepTheEventAndTheRenderedFlag)
{
    OpenBefore(65028);
    runTo(65044);
    // Consultation 501 belongs to event 701, 502 to 702 and 503 to 703, so the event found on a
    // bill tells which consultation it was taken from.
    for (const char *m : {"501,701", "502,702", "503,703"})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,MOTCONSU_EV_ID"), QLatin1String(m));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("61"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("62"));
    for (const char *d : {"71,61,null", "72,61,1", "73,62,null"})
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FORCE_DONE"), QLatin1String(d));
    // Puts the three lines at a known 0, so a later 1 can only come from the bill's trigger.
    access.ExecSQL(QStringLiteral("update FM_BILLDET set DONE = 0 where FM_BILLDET_ID in (71, 72, 73)"));
    const QString lines = QStringLiteral("select FM_BILLDET_ID, isnull(DONE, -1) from FM_BILLDET where FM_BILLDET_ID > "
                                         "70 order by 1");
    const QString events = QStringLiteral("select FM_BILL_ID, isnull(MOTCONSU_EV_ID, 0) from FM_BILL where FM_BILL_ID in "
                                          "(61, 62) order by 1");
    const struct
    {
        const char *statement, *lines, *events;
    } cases[] = {
        {"update FM_BILL set MOTCONSU_ID = 501 where FM_BILL_ID = 61", "71|1;72|0;73|0", "61|701;62|0"},
        {"update FM_BILL set MOTCONSU_DIR_ID = 502 where FM_BILL_ID = 62", "71|1;72|0;73|0", "61|701;62|702"},
        {"update FM_BILL set MOTCONSU_DIR_ID = 503 where FM_BILL_ID = 61", "71|1;72|0;73|0", "61|701;62|702"},
        {"update FM_BILL set MOTCONSU_ID = null where FM_BILL_ID = 61", "71|0;72|0;73|0", "61|703;62|702"},
        {"update FM_BILL set MOTCONSU_ID = 502, MOTCONSU_DIR_ID = null where FM_BILL_ID = 62", "71|0;72|0;73|1",
         "61|703;62|702"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        access.ExecSQL(QLatin1String(c.statement));
        EXPECT_EQ(rows(lines).toStdString(), c.lines);
        EXPECT_EQ(rows(events).toStdString(), c.events);
    }
    // These rows go in through insertLive, as the insert trigger is what is being tested. At this
    // point bill 62 has a consultation and bill 61 has none: 74 becomes 1, 75 stays 0, and 76
    // keeps the 0 it was given because its flag was set by hand.
    insertLive(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID"), QStringLiteral("74,62"));
    insertLive(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID"), QStringLiteral("75,61"));
    insertLive(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FORCE_DONE,DONE"),
               QStringLiteral("76,62,1,0"));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, isnull(DONE, -1) from FM_BILLDET where FM_BILLDET_ID > 73 "
                                  "order by 1")),
              QStringLiteral("74|1;75|0;76|0"));
}

// ------------------------------------------------------------ CMP_VIEW

// Only French and Spanish installations get the act view: one row per act
// column of each act, N its number; one without the act table gets none
// and goes on; the run records 65016 in every case.
TEST_F(Steps65001, TheActViewOfFrenchAndSpanishInstallations)
{
    // "esp" in lower case shows that the language code is compared without regard to case. The
    // Russian row has the act table, so there only the language can keep the view away.
    const struct
    {
        const char *code;
        bool acts, view;
    } cases[] = {{"RUS", true, false}, {"FRA", true, true}, {"esp", true, true}, {"FRA", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // A second trace is needed because "FRA" occurs twice, once with the table and once
        // without.
        SCOPED_TRACE(c.acts ? "with the act table" : "without the act table");
        OpenBefore(65016);
        if (!c.acts) {
            runInLanguage(65016, c.code);
            EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('CMP_VIEW')")).isNull());
            continue;
        }
        // The table must be there before 65016 runs, since the step makes the view only where it
        // finds it.
        actTable();
        // Codes 11 to 14 and amounts 101 to 104 are all different, so a view that paired a code
        // with the wrong amount would show it: row N = 3 has to hold 13 and 103.
        insert(QStringLiteral("CPMAIN"),
               QStringLiteral("CPMAIN_ID,MEDECINS_ID,PATIENTS_ID,CodeActe1,CodeActe2,CodeActe3,CodeActe4,Montant1,"
                              "Montant2,Montant3,Montant4"),
               QStringLiteral("5,7,9,11,12,13,14,101,102,103,104"));
        runInLanguage(65016, c.code);
        if (!c.view) {
            EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('CMP_VIEW')")).isNull());
            continue;
        }
        // colid gives the columns in the order of the view's definition, so the order is tested as
        // well as the names; upper() leaves their spelling in mixed case out of it.
        EXPECT_EQ(rows(QStringLiteral("select upper(name) from syscolumns where id = object_id('CMP_VIEW') order by "
                                      "colid")),
                  QStringLiteral("CPMAIN_ID;MEDECINS_ID;PATIENTS_ID;DATE_CONSULTATION;CODEACTE1;MONTANT1;N"));
        EXPECT_EQ(rows(QStringLiteral("select CPMain_ID, MEDECINS_ID, PATIENTS_ID, CodeActe1, Montant1, N from CMP_VIEW "
                                      "order by N")),
                  QStringLiteral("5|7|9|11|101|1;5|7|9|12|102|2;5|7|9|13|103|3;5|7|9|14|104|4"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION where VERSION = 65016 and MODULE <> 'DATABASE'")), 0);
    }
}

// ------------------------------------------------------------ schema

TEST_F(Steps65001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenAt(65050);
    const QStringList tables = {"CALLS",          "DM_DOC",           "DM_RESERVE",   "DM_SERV_MEDS",
                                "DM_SERVPRICE",   "EXT_GUID_GROUPS",  "EXT_GUIDS",    "FM_BILL",
                                "FM_BILLDET",     "FM_CONTR",         "FM_DEVISE_COURS", "FM_DISCOUNT",
                                "FM_PROG_SERV",   "FM_SERV",          "FM_SERVPRICE", "GP_CONFIGURATIONS",
                                "MED_EXTGUIDS",   "MED_PLSUBJ_LIMITED", "MEDRUBR",    "PATDIREC",
                                "PATIENTS",       "PL_DAY",           "PL_EXAM",      "PL_GRID_REPORT",
                                "PLANNING",       "PLANNING_USER_EXT", "RM_FILTER_PARAMS", "RM_SCHEMES",
                                "SIGEMS_EVENTS"};
    // The dump covers the listed tables only. A step that touches another table needs that table
    // added to the list, or the change goes unnoticed here.
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_65001_schema.txt"));
    // The same target a second time must find nothing to do, which also proves that the first run
    // recorded its steps.
    const stepdb::TChainRun again = RunTo(65050);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// Under their guards the steps pass over.
TEST_F(Steps65001, GuardedStepsPassOver)
{
    OpenBefore(65002);
    // These marks have to be in place before the run, because the guarded steps look for them and
    // then leave out their tables and the column.
    for (int n : {62072, 62071, 62070})
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(n));
    runTo(65007);
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('PLANNING_USER_EXT')")).isNull());
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('MED_PLSUBJ_LIMITED')")).isNull());
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select col_length('PL_EXAM', 'NEED_EDIT')")).isNull());
    // The one object that must exist: it shows that the chain did run and passed over the guarded
    // steps alone.
    EXPECT_FALSE(test_support::Value(access, QStringLiteral("select object_id('PL_GRID_REPORT')")).isNull());
}

// ------------------------------------------------------------ French chain

// The program's chain in French on a new database, the act table and the
// accounting settings of French installations there before 65016: every
// object text runs, the act view included, the settings are linked to the
// act table, and a second run finds nothing to do.
TEST(ProgramChainInFrench, ReachesTheLastStepWithTheActView)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The handle and the chain runs below meet in the same folder, so this object sees what the
    // chains write and keeps the journal of their statements.
    auto db = StandinForDataSource(QDir(folder.path()).filePath(QStringLiteral("VARNODEX.standin")),
                                   QStringLiteral("VARNODEX"));
    // Set before the first statement runs, because the journal is gone through at the end.
    db->SetJournalLimit(0);
    const QString french = QStringLiteral("FRA");
    // Stops right before 65016, so the act table can be put in before the step that builds a view
    // on it.
    const stepdb::TChainRun before = stepdb::RunChain(folder.path(), ProgramStepTables(), 65015, french);
    ASSERT_TRUE(before.Ok) << before.Error.toStdString();
    {
        auto session = db->Connect();
        // The order of this list matters: the insert further down gives its values by position,
        // and each code is followed at once by its amount.
        QStringList columns = {QStringLiteral("CPMAIN_ID"), QStringLiteral("MEDECINS_ID"), QStringLiteral("PATIENTS_ID"),
                               QStringLiteral("DATE_CONSULTATION")};
        for (int n = 1; n <= 4; ++n)
            columns << QStringLiteral("CodeActe%1").arg(n) << QStringLiteral("Montant%1").arg(n);
        // What the view of the paying organisations (67039) reads.
        for (int n = 5; n <= 7; ++n)
            columns << QStringLiteral("CodeActe%1").arg(n);
        for (int n = 1; n <= 2; ++n)
            columns << QStringLiteral("MontantTiersPayant%1").arg(n) << QStringLiteral("RegleTiersPayant%1").arg(n)
                    << QStringLiteral("CPOrg_%1_ID").arg(n);
        QStringList ddl;
        for (const QString &c : columns)
            ddl << c + (c == QLatin1String("DATE_CONSULTATION") ? QStringLiteral(" datetime null")
                        : c == QLatin1String("CPMAIN_ID")      ? QStringLiteral(" int not null primary key")
                                                               : QStringLiteral(" int null"));
        session->Execute(QStringLiteral("create table CPMAIN (%1)").arg(ddl.join(u',')));
        session->Execute(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND) values("
                                        "'CPMAIN', 'CPMAIN_ID', 0, 0, 'T')"));
        int ord = 0;
        // The row is built from the metadata of PATIENTS.PATIENTS_ID, whose METATYPE it borrows;
        // without that row the select would insert nothing. The first arg call fills %1 and %2
        // together and the second fills %3, with ORD counting from 1.
        for (const QString &c : columns)
            session->Execute(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                            "DATATYPE, FSIZE, FPREC, ORD) select 'CPMAIN', '%1', 0, 1, METATYPE, %2, 0, "
                                            "0, %3 from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = "
                                            "'PATIENTS_ID'")
                                 .arg(c, c == QLatin1String("DATE_CONSULTATION") ? QStringLiteral("4")
                                                                                 : QStringLiteral("1"))
                                 .arg(++ord));
        // The 21 values match the columns one by one: key 1, user 2, patient 3 and no date, then
        // 11 with 101 up to 14 with 104, then 15 to 17 for the codes without an amount. The first
        // paying organisation gets 10, 1 and 5, and the second stays null, which is why its view
        // must show a single row.
        session->Execute(QStringLiteral("insert CPMAIN(%1) values (1, 2, 3, null, 11, 101, 12, 102, 13, 103, 14, 104, "
                                        "15, 16, 17, 10, 1, 5, null, null, null)")
                             .arg(columns.join(u',')));
        // The accounting settings of these installations, which 70015 links
        // to the act table.
        session->Execute(QStringLiteral("create table CPGEST (CPGEST_ID int not null primary key, CPMAIN_ID int null)"));
        session->Execute(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND) values("
                                        "'CPGEST', 'CPGEST_ID', 0, 0, 'T')"));
        // The numbering starts afresh, since ORD counts within each table.
        ord = 0;
        for (const char *c : {"CPGEST_ID", "CPMAIN_ID"})
            session->Execute(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                            "DATATYPE, FSIZE, FPREC, ORD) select 'CPGEST', '%1', 0, 1, METATYPE, 1, 0, "
                                            "0, %2 from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = "
                                            "'PATIENTS_ID'")
                                 .arg(QLatin1String(c))
                                 .arg(++ord));
        // Comes after the last metadata row. Raising the versions of the three metadata entries
        // marks whatever was read from them earlier as out of date for the next run.
        session->Execute(QStringLiteral("update CACHESYS set VERSION = VERSION + 1 where upper(ALIAS) in "
                                        "('META_TABLES', 'META_FIELDS', 'META_LINKS')"));
    }
    const stepdb::TChainRun rest = stepdb::RunChain(folder.path(), ProgramStepTables(), -1, french);
    ASSERT_TRUE(rest.Ok) << rest.Error.toStdString() << "\n" << rest.Log.toStdString();
    // One act with four code columns gives four rows.
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select count(*) from CMP_VIEW where CPMain_ID = 1")).toInt(), 4);
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select count(*) from RECETTES_TP_VIEW where CPMain_ID = 1"))
                  .toInt(),
              1);
    // The highest version recorded has to be the program's own, so a chain that stopped early
    // without an error would fail here.
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select max(VERSION) from VERSION where MODULE = 'DATABASE'"))
                  .toInt(),
              ProgramDatabaseVersion());
    // What the language decided on the way stays to the end: the fields of
    // French and Spanish installations and their caption of line numbers.
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select count(*) from METAFIELD where (TABLE_NAME = 'MEDECINS' "
                                                      "and FIELD_NAME in ('KOD1', 'KOD5')) or (TABLE_NAME = "
                                                      "'PLANNING' and FIELD_NAME = 'PATRONYME')"))
                  .toInt(),
              3);
    // The link is found only if a later step saw both tables in the metadata, which is why CPGEST
    // was entered in METATABLE and METAFIELD and not merely created.
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select count(*) from TABLELINK where CHILD = 'CPGEST' and "
                                                      "PARENT = 'CPMAIN' and REF_FIELDS = 'CPMAIN_ID'"))
                  .toInt(),
              1);
    // The default "?" differs from the expected caption, so a missing file, section or key fails
    // the check too.
    TIniFileFake fld(QDir(folder.path()).filePath(QStringLiteral("PATIENTS_DISCOUNT.FLD")));
    EXPECT_EQ(fld.ReadString(QStringLiteral("Fields"), QStringLiteral("N_LINE"), QStringLiteral("?")), QStringLiteral("N°"));

    // Matches statements that begin with the creation or change of a routine, trigger or view,
    // with white space allowed in front: "create view X" matches, "create table X" does not.
    static const QRegularExpression objectText(
        QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (const TSqlJournalEntry &e : journal) {
        // No statement at all may have been stored without running. The error number is checked
        // only for the object texts picked out by the pattern.
        EXPECT_FALSE(e.NotRun) << "stored without running: " << e.Statement.left(300).toStdString();
        if (objectText.match(e.Statement).hasMatch()) {
            EXPECT_EQ(e.Error, 0) << e.Statement.left(300).toStdString();
        }
    }
    const stepdb::TChainRun again = stepdb::RunChain(folder.path(), ProgramStepTables(), -1, french);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_65001_cpp
