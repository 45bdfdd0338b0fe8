// The appointment procedures of the web and kiosk bookings as the steps
// install them: the appointment rows of a direction
// (RebuildPatdirecDirAnsws with the appointment), the direction of an
// appointment (pl_AddPatdirec) and the booking (pl_AddVisit, four
// versions), each text on the database at the step that installs it, run on
// fixture rows.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/steps/engine/stepkit.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/support/stephelpers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_web_appointments_cpp {

// ------------------------------------------------------------ the database

// The step that installs a text: the number its name ends with.
int StepOf(const char *text)
{
    const std::string name(text);
    return std::stoi(name.substr(name.size() - 5));
}

// What a batch answered: its last row (cells joined by "|", NULL as ""),
// and its error messages ("<number> <text>"), in order.
struct TAnswer
{
    std::string row;
    std::vector<std::string> errors;
};

// The refusals of pl_AddVisit.
const char *const PerDay = "Превышено максимальное количество приемов в день";
const char *const Awaiting = "Превышено максимальное количество предварительных записей на прием";
const char *const SubjectBusy = "У врача есть другая запись на это время ";
const char *const PatientBusy = "У Вас уже есть другая запись на это время ";
const char *const Locked =
    "Запись на это время временно заблокирована. Выберите другое время приема либо повторите попытку позже.";

// The versions of pl_AddVisit, in the order the steps install them.
const char *const AddVisitTexts[] = {"db_pl_addvisit_75446", "db_pl_addvisit_75450", "db_pl_addvisit_75452",
                                     "db_pl_addvisit_75455"};

class WebAppointments : public stepdb::StepRows
{
protected:
    // The database at a step, with the rows every case starts from.
    void openAt(int step)
    {
        OpenAt(step);
        opened_ = step;
        // The user IVANOV beside the database's WEB (2), two patients, an
        // exam of half an hour, two schedule subjects.
        fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (3, 'IVANOV')",
                  "insert PATIENTS(PATIENTS_ID, NOM, PRENOM, PATRONYME) values (10, 'Petrov', 'Petr', 'Petrovich')",
                  "insert PATIENTS(PATIENTS_ID, NOM, PRENOM, PATRONYME) values (11, 'Sidorov', 'Sidor', 'Sidorovich')",
                  "insert PL_EXAM(PL_EXAM_ID, DUREE, COLOR, FONT, NAME) values (20, '30', 5, 7, 'Consultation')",
                  "insert PL_SUBJ(PL_SUBJ_ID) values (30)", "insert PL_SUBJ(PL_SUBJ_ID) values (31)"});
    }
    // The appointment 500 that a direction and its rows point to.
    void appointment500() { fixture("insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (500, 31)"); }
    // The database at the step that installs the text (opened once for
    // texts of one step), the procedure there as the step made it.
    void install(const char *text)
    {
        SCOPED_TRACE(text);
        const QString name = ResourceProcedureText(text).section(u'[', 2, 2).section(u']', 0, 0);
        ASSERT_FALSE(name.isEmpty());
        if (opened_ != StepOf(text))
            openAt(StepOf(text));
        EXPECT_EQ(rows(QStringLiteral("select count(*) from sysobjects where id = object_id(N'[dbo].[%1]') and "
                                      "OBJECTPROPERTY(id, N'IsProcedure') = 1")
                           .arg(name)),
                  QStringLiteral("1"));
    }
    // The batch on a session of its own, errors collected rather than
    // raised, so that a procedure that raises and goes on is seen whole.
    TAnswer answer(const QString &batch)
    {
        auto session = db->Connect();
        TSqlBatchResult result;
        TAnswer a;
        try {
            result = session->Execute(batch);
        } catch (const ESqlServerError &e) {
            result = e.Partial();
            for (const TSqlMessage &m : e.Errors())
                a.errors.push_back(QStringLiteral("%1 %2").arg(m.Number).arg(m.Text).toStdString());
        }
        for (const TSqlMessage &m : result.Messages)
            if (m.IsError() && a.errors.empty())
                a.errors.push_back(QStringLiteral("%1 %2").arg(m.Number).arg(m.Text).toStdString());
        const QList<TSqlResult> sets = result.ResultSets();
        if (!sets.isEmpty() && !sets.last().Rows.isEmpty()) {
            QStringList cells;
            for (const QVariant &v : sets.last().Rows.last())
                cells << (v.isValid() && !v.isNull() ? v.toString() : QString());
            a.row = cells.join(u'|').toStdString();
        }
        return a;
    }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // Every row of the tables goes, their triggers off.
    void clear(std::initializer_list<const char *> tables)
    {
        for (const char *t : tables)
            access.ExecSQL(QStringLiteral("alter table %1 disable trigger all delete %1 alter table %1 enable trigger all")
                               .arg(QLatin1String(t)));
    }
    // Appointments ("key, subject, patient, 'day', plan time, duration,
    // cancelled, state, arrived"), their start and end made from the day,
    // the plan time and the duration.
    void appointments(const std::vector<const char *> &values)
    {
        for (const char *v : values)
            insert(QStringLiteral("PLANNING"),
                   QStringLiteral("PLANNING_ID,PL_SUBJ_ID,PATIENTS_ID,DATE_CONS,HEURE,DUREE,CANCELLED,STATUS,"
                                  "PATIENT_ARRIVEE"),
                   QString::fromUtf8(v).replace(QStringLiteral(", "), QStringLiteral(",")));
        exec("alter table PLANNING disable trigger all "
             "update PLANNING set DATE_START = DATE_CONS + dbo.pl_fPlanTimeToTime(HEURE), "
             "DATE_END = DATE_CONS + dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) "
             "alter table PLANNING enable trigger all");
    }
    // Slot locks ("item, 'name'").
    void locks(const std::vector<const char *> &values)
    {
        int key = 1;
        for (const char *v : values)
            exec(QStringLiteral("insert BLOCK(BLOCK_ID, PROCESS_ID, BLOCK_ITEM_ID, TABLE_NAME, CREATION_DATE) "
                                "values (%1, 1, %2, getdate())")
                     .arg(key++)
                     .arg(QString::fromUtf8(v))
                     .toUtf8()
                     .constData());
    }
    // A booking with subject 30, exam 20, on 2099-05-14 at the time, @PLANNING_ID
    // passed as 77: "result|key" and what it raised.  More are the
    // arguments after @PLANNING_ID.
    TAnswer book(const char *patient, const char *more = "", const char *time = "10:00")
    {
        return answer(QStringLiteral("declare @r varchar(2048), @id int set @id = 77 "
                                     "exec pl_AddVisit %1, 30, 20, 'by phone', '2099-05-14 %2', @r output, @id output%3 "
                                     "select @r, @id")
                          .arg(QLatin1String(patient), QLatin1String(time), QString::fromUtf8(more)));
    }
    // Columns of an appointment.
    std::string written(const char *columns, int key)
    {
        return value(QStringLiteral("select %1 from PLANNING where PLANNING_ID = %2").arg(QLatin1String(columns)).arg(key));
    }
    void freshRows() { clear({"DIR_ANSW", "PATDIREC", "PLANNING", "BLOCK"}); }
    int opened_ = 0;
};

// The key a booking answered: after "|".
int keyOf(const TAnswer &a) { return std::stoi(a.row.substr(a.row.rfind('|') + 1)); }
std::string resultOf(const TAnswer &a) { return a.row.substr(0, a.row.rfind('|')); }

// ------------------------------------------------------------ RebuildPatdirecDirAnsws

// The direction's appointment rows made as many as its quantity: new rows
// with consecutive keys, the plan date and appointment only on the one row
// of a direction of quantity 1 that had none (each left empty when given
// as 0); deletable rows (not done, no appointment, bill or answer) go
// latest plan date first; too few deletable refuse with 0, leave the rest
// with 1, raise the quantity by it with 2.
TEST_F(WebAppointments, RebuildPatdirecDirAnswsMakesTheRowsOfTheQuantity)
{
    install("db_rebuildpatdirecdiransws_75446");
    const struct
    {
        const char *name;
        int quantity;
        std::vector<const char *> before; // DIR_ANSW: key, state, plan date, appointment, bill, answer
        const char *call;                 // the arguments after the direction's key
        const char *after;                // key|plan date|appointment|state by key
    } cases[] = {
        {"quantity 1, no row", 1, {}, "0, '2099-05-14 10:00', 500", "101|2099-05-14 10:00|500|0"},
        {"quantity 1, no row, no appointment given", 1, {}, "0, '2099-05-14 10:00'", "101|2099-05-14 10:00|NULL|0"},
        {"quantity 1, no row, date and appointment 0", 1, {}, "0, 0, 0", "101|NULL|NULL|0"},
        {"quantity 1, no row, no date", 1, {}, "0, null, 500", "101|NULL|500|0"},
        {"quantity 3, no row", 3, {}, "0, '2099-05-14 10:00', 500", "101|NULL|NULL|0;102|NULL|NULL|0;103|NULL|NULL|0"},
        {"quantity 2, one row", 2, {"1, 0, null, null, null, null"}, "0, '2099-05-14 10:00', 500",
         "1|NULL|NULL|0;101|NULL|NULL|0"},
        {"as many rows as the quantity", 1, {"1, 0, null, null, null, null"}, "0, '2099-05-14 10:00', 500",
         "1|NULL|NULL|0"},
        {"too many, latest plan date first, undated last", 1,
         {"1, 0, null, null, null, null", "2, 0, '2099-01-01', null, null, null", "3, 0, '2099-02-01', null, null, null"},
         "0, 0, 0", "1|NULL|NULL|0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshRows();
        appointment500();
        exec("update ID_VALUES set LAST_VALUE = 100 where KEY_NAME = 'DIR_ANSW' "
             "if @@rowcount = 0 insert ID_VALUES(KEY_NAME, LAST_VALUE) values ('DIR_ANSW', 100)");
        fixture(QStringLiteral("insert PATDIREC(PATDIREC_ID, QUANTITY) values (7, %1)").arg(c.quantity).toUtf8().constData());
        for (const char *r : c.before)
            insert(QStringLiteral("DIR_ANSW"),
                   QStringLiteral("DIR_ANSW_ID,ANSW_STATE,PLANE_DATE,PLANNING_ID,FM_BILL_ID,MOTCONSU_RESP_ID,PATDIREC_ID"),
                   QString::fromUtf8(r).replace(QStringLiteral(", "), QStringLiteral(",")) + QStringLiteral(",7"));
        const TAnswer a = answer(QStringLiteral("exec RebuildPatdirecDirAnsws 7, %1").arg(QLatin1String(c.call)));
        EXPECT_EQ(a.errors, std::vector<std::string>{}) << a.row;
        EXPECT_EQ(value("select DIR_ANSW_ID, convert(varchar(16), PLANE_DATE, 120), PLANNING_ID, ANSW_STATE from "
                        "DIR_ANSW where PATDIREC_ID = 7 order by 1"),
                  c.after);
    }
}

// A direction of quantity 3 with five rows, one of them deletable (the
// others done, or with an appointment, a bill or an answer).
TEST_F(WebAppointments, RebuildPatdirecDirAnswsWithTooFewDeletableRows)
{
    install("db_rebuildpatdirecdiransws_75446");
    const struct
    {
        int kind;
        const char *rows, *quantity, *error;
    } cases[] = {
        {0, "1;2;3;4;5", "3", "50002 RebuildPatdirecDirAnsws: There are not enough DIR_ANSW available for deletion."},
        {1, "1;2;3;4", "3", ""},
        {2, "1;2;3;4", "4", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        freshRows();
        fixtures({"insert PATDIREC(PATDIREC_ID, QUANTITY) values (7, 3)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1, 7, 1)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (2, 7, 9)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (3, 7, 9)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, MOTCONSU_RESP_ID) values (4, 7, 9)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (5, 7, 2)"});
        const TAnswer a = answer(QStringLiteral("exec RebuildPatdirecDirAnsws 7, %1, 0").arg(c.kind));
        EXPECT_EQ(a.errors.empty() ? std::string() : a.errors.front(), c.error);
        EXPECT_EQ(value("select DIR_ANSW_ID from DIR_ANSW order by 1"), c.rows);
        EXPECT_EQ(value("select QUANTITY from PATDIREC where PATDIREC_ID = 7"), c.quantity);
    }
}

// ------------------------------------------------------------ pl_AddPatdirec

// A confirmed direction opened by the appointment, described by the given
// text or else by the exam's name, with its rows: the one row of quantity
// 1 carries the start and the appointment.
TEST_F(WebAppointments, PlAddPatdirecOpensTheDirectionWithItsRows)
{
    install("db_rebuildpatdirecdiransws_75446");
    install("db_pl_addpatdirec_75446");
    const struct
    {
        const char *name, *description;
        int quantity;
        const char *stored, *rows;
    } cases[] = {
        {"a description", "'Control'", 1, "Control", "2099-05-14 10:00|500"},
        {"an empty description", "''", 1, "Consultation", "2099-05-14 10:00|500"},
        {"no description", "null", 1, "Consultation", "2099-05-14 10:00|500"},
        {"quantity 2", "null", 2, "Consultation", "NULL|NULL;NULL|NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshRows();
        appointment500();
        const TAnswer a = answer(QStringLiteral("declare @id int exec pl_AddPatdirec 10, 20, 3, 500, %1, %2, "
                                                "'note', '2099-05-14 10:00', @id output select @id")
                                     .arg(c.quantity)
                                     .arg(QLatin1String(c.description)));
        ASSERT_EQ(a.errors, std::vector<std::string>{});
        EXPECT_EQ(value(QStringLiteral("select DIR_STATE, PATIENTS_ID, MEDECINS_CREATOR_ID, MOTCONSU_ID, PL_EXAM_ID, "
                                       "PLANNING_CR_ID, QUANTITY, cast(DESCRIPTION as varchar(100)), "
                                       "cast(COMMENTAIRE as varchar(100)), BIO_TYPE, cast(CITO as int), cast(STANDARTED as int), "
                                       "cast(CANCELLED as int), convert(varchar(16), BEGIN_DATE_TIME, 120), "
                                       "cast(MANIPULATIVE as int), cast(KEEP_INTAKE_TIME as int), "
                                       "PATDIREC_KIND, case when CREATE_DATE_TIME > getdate() - 1 then 'now' end "
                                       "from PATDIREC where PATDIREC_ID = %1")
                            .arg(QString::fromStdString(a.row))),
                  QStringLiteral("1|10|3|NULL|20|500|%1|%2|note||0|0|0|2099-05-14 10:00|0|0|0|now")
                      .arg(c.quantity)
                      .arg(QLatin1String(c.stored))
                      .toStdString());
        EXPECT_EQ(value(QStringLiteral("select convert(varchar(16), PLANE_DATE, 120), PLANNING_ID from DIR_ANSW "
                                       "where PATDIREC_ID = %1 order by DIR_ANSW_ID")
                            .arg(QString::fromStdString(a.row))),
                  c.rows);
    }
}

// ------------------------------------------------------------ pl_AddVisit

// Every version over the schedule of the day: a visit of patient 10 with
// subject 30 at 10:00 for half an hour.  Appointments that only touch it,
// cancelled ones, those of state other than 0 and those of another day
// leave it free; the subject's overlap answers first, the patient's wins
// over it, a lock of the slot over both.  The two limits of the patient
// come before the schedule and leave @PLANNING_ID as passed (77).  A
// booking without a patient (0 or null) reads neither the limits, the lock
// nor the patient's appointments.
TEST_F(WebAppointments, PlAddVisitRefusesInTheOrderOfPrecedence)
{
    install("db_rebuildpatdirecdiransws_75446");
    install("db_pl_addpatdirec_75446");
    const struct
    {
        const char *name;
        int perDay, awaiting;
        std::vector<const char *> planned; // subject, patient, day, plan time, duration, cancelled, state, arrived
        std::vector<const char *> locks;
        const char *patient;
        const char *result; // nullptr: written
        int key;            // of a refusal
    } cases[] = {
        {"a free day", 0, 0, {}, {}, "10", nullptr, 0},
        {"the subject's visit ending at the start", 0, 0, {"30, 11, '2099-05-14', 930, 30, 0, 0, 0"}, {}, "10", nullptr, 0},
        {"the subject's visit starting at the end", 0, 0, {"30, 11, '2099-05-14', 1030, 30, 0, 0, 0"}, {}, "10", nullptr, 0},
        {"the subject's visit over the start", 0, 0, {"30, 11, '2099-05-14', 945, 30, 0, 0, 0"}, {}, "10", SubjectBusy, 0},
        {"the subject's visit over the end", 0, 0, {"30, 11, '2099-05-14', 1015, 30, 0, 0, 0"}, {}, "10", SubjectBusy, 0},
        {"the subject's visit inside", 0, 0, {"30, 11, '2099-05-14', 1005, 10, 0, 0, 0"}, {}, "10", SubjectBusy, 0},
        {"the subject's visit around", 0, 0, {"30, null, '2099-05-14', 900, 200, null, null, 0"}, {}, "10", SubjectBusy, 0},
        {"the subject's visits cancelled, of state 1, another day", 0, 0,
         {"30, 11, '2099-05-14', 1000, 30, 1, 0, 0", "30, 11, '2099-05-14', 1000, 30, 0, 1, 0", "30, 11, '2099-05-15', 1000, 30, 0, 0, 0"},
         {}, "10", nullptr, 0},
        {"another subject's visit of another patient", 0, 0, {"31, 11, '2099-05-14', 1000, 30, 0, 0, 0"}, {}, "10", nullptr, 0},
        {"the patient's visit with another subject", 0, 0, {"31, 10, '2099-05-14', 1000, 30, 0, 0, 0"}, {}, "10", PatientBusy, 0},
        {"the patient's visits cancelled or of state 2", 0, 0,
         {"31, 10, '2099-05-14', 1000, 30, 1, 0, 0", "31, 10, '2099-05-14', 1000, 30, null, 2, 0"}, {}, "10", nullptr, 0},
        {"the subject and the patient busy", 0, 0,
         {"30, 11, '2099-05-14', 1000, 30, 0, 0, 0", "31, 10, '2099-05-14', 945, 30, 0, 0, 0"}, {}, "10", PatientBusy, 0},
        {"the slot locked", 0, 0, {}, {"30, '2099-05-14 10:00'"}, "10", Locked, 0},
        {"the slot locked, the subject and the patient busy", 0, 0,
         {"30, 11, '2099-05-14', 1000, 30, 0, 0, 0", "31, 10, '2099-05-14', 1000, 30, 0, 0, 0"}, {"30, '2099-05-14 10:00'"}, "10", Locked, 0},
        {"locks of another subject and another minute", 0, 0, {},
         {"31, '2099-05-14 10:00'", "30, '2099-05-14 10:01'"}, "10", nullptr, 0},
        {"the day's limit reached", 1, 0, {"30, 10, '2099-05-14', 1500, 30, 0, 0, 0"}, {}, "10", PerDay, 77},
        {"the day's limit before a busy slot", 1, 0, {"30, 10, '2099-05-14', 1000, 30, 0, 0, 0"}, {"30, '2099-05-14 10:00'"}, "10",
         PerDay, 77},
        {"the day's limit not reached", 2, 0, {"30, 10, '2099-05-14', 1500, 30, 0, 0, 0"}, {}, "10", nullptr, 0},
        {"the day's limit: cancelled, another subject, another day", 1, 0,
         {"30, 10, '2099-05-14', 1500, 30, 1, 0, 0", "31, 10, '2099-05-14', 1500, 30, 0, 0, 0", "30, 10, '2099-05-15', 1500, 30, 0, 0, 0"},
         {}, "10", nullptr, 0},
        {"the waiting limit reached", 0, 1, {"30, 10, '2099-06-01', 1000, 30, 0, 0, 0"}, {}, "10", Awaiting, 77},
        {"the waiting limit: arrived, past, of state 1", 0, 1,
         {"30, 10, '2099-06-01', 1000, 30, 0, 0, 1", "30, 10, '2000-01-01', 1000, 30, 0, 0, 0",
          "30, 10, '2099-06-02', 1000, 30, 0, 1, 0"},
         {}, "10", nullptr, 0},
        {"no patient: no limit, lock or patient's visit", 1, 1,
         {"30, 10, '2099-05-14', 1500, 30, 0, 0, 0", "31, null, '2099-05-14', 1000, 30, 0, 0, 0"}, {"30, '2099-05-14 10:00'"}, "0", nullptr,
         0},
        {"a null patient, visits without a patient", 1, 1,
         {"30, null, '2099-05-14', 1500, 30, 0, 0, 0", "31, null, '2099-05-14', 1000, 30, 0, 0, 0"},
         {"30, '2099-05-14 10:00'"}, "null", nullptr, 0},
        {"no patient, the subject busy", 0, 0, {"30, 11, '2099-05-14', 1000, 30, 0, 0, 0"}, {}, "null", SubjectBusy, 0},
    };
    for (const char *text : AddVisitTexts) {
        SCOPED_TRACE(text);
        install(text);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            freshRows();
            exec(QStringLiteral("update PL_SUBJ set MaxConsPerDay = %1, MaxConsAwait = %2 where PL_SUBJ_ID = 30")
                     .arg(c.perDay)
                     .arg(c.awaiting)
                     .toUtf8()
                     .constData());
            std::vector<std::string> values;
            for (const char *p : c.planned)
                values.push_back(std::to_string(values.size() + 1) + ", " + p);
            std::vector<const char *> rowsIn;
            for (const std::string &v : values)
                rowsIn.push_back(v.c_str());
            appointments(rowsIn);
            locks(c.locks);
            const TAnswer a = book(c.patient);
            ASSERT_EQ(a.errors, std::vector<std::string>{});
            if (c.result) {
                EXPECT_EQ(a.row, std::string(c.result) + '|' + std::to_string(c.key));
                EXPECT_EQ(value("select count(*) from PLANNING"), std::to_string(c.planned.size()));
                EXPECT_EQ(value("select count(*) from PATDIREC"), "0");
            } else {
                EXPECT_EQ(resultOf(a), "");
                EXPECT_EQ(written("convert(varchar(19), DATE_CONS, 120)", keyOf(a)), "2099-05-14 00:00:00");
            }
        }
        // A visit between minutes reads the lock of its minute.
        freshRows();
        locks({"30, '2099-05-14 10:00'"});
        EXPECT_EQ(book("10", "", "10:00:27").row, std::string(Locked) + "|0");
    }
}

// What a booking writes, in every version: the patient's names or the
// given ones (a patient of 0 or less stored as none), the visit from its
// start for the exam's duration, the exam's colour, font and duration
// text, the comment, the web marks, confirmation needed for a web booking
// when the subject asks for it of every booking (2) or of those without a
// patient (1); the creator WEB, from the second version the user named (an
// empty or unknown name raised as error 50001, a null one composing no
// text, the visit written without a creator either way); state 0 from the
// fourth.  The direction of quantity 1 has its one row with the visit's
// start and key.
TEST_F(WebAppointments, PlAddVisitWritesTheAppointmentAndItsDirection)
{
    install("db_rebuildpatdirecdiransws_75446");
    install("db_pl_addpatdirec_75446");
    const struct
    {
        const char *name;
        int from;             // the first version (index into the texts) the case is for
        const char *patient;  // @PatientID
        const char *more;     // the arguments after @PLANNING_ID
        int webAccept;
        const char *stored;   // patient|names|not accepted|web|web user|creator
        const char *error;    // raised, or ""
    } cases[] = {
        {"a patient", 0, "10", "", 0, "10|Petrov|Petr|Petrovich|0|0||2", ""},
        {"a patient, names given", 0, "10", ", 'N', 'P', 'O'", 0, "10|Petrov|Petr|Petrovich|0|0||2", ""},
        {"no patient, names given", 0, "0", ", 'N', '', 'O'", 0, "NULL|N|NULL|O|0|0||2", ""},
        {"a negative patient", 0, "-1", ", 'N', 'P', 'O'", 0, "NULL|NULL|NULL|NULL|0|0||2", ""},
        {"web, confirmation 0", 0, "10", ", '', '', '', 1, 'site'", 0, "10|Petrov|Petr|Petrovich|0|1|site|2", ""},
        {"web, confirmation 1, a patient", 0, "10", ", '', '', '', 1, 'site'", 1,
         "10|Petrov|Petr|Petrovich|0|1|site|2", ""},
        {"web, confirmation 1, no patient", 0, "null", ", 'N', '', '', 1, 'site'", 1, "NULL|N|NULL|NULL|1|1|site|2",
         ""},
        {"web, confirmation 2", 0, "10", ", '', '', '', 1, 'site'", 2, "10|Petrov|Petr|Petrovich|1|1|site|2", ""},
        {"not web, confirmation 2", 0, "10", ", '', '', '', 0, 'site'", 2, "10|Petrov|Petr|Petrovich|0|0|site|2", ""},
        {"web null, confirmation 2", 0, "10", ", '', '', '', null, 'site'", 2, "10|Petrov|Petr|Petrovich|0|0|site|2",
         ""},
        {"the creator named", 1, "10", ", '', '', '', 0, '', 'IVANOV'", 0, "10|Petrov|Petr|Petrovich|0|0||3", ""},
        {"the creator unknown", 1, "10", ", '', '', '', 0, '', 'NOBODY'", 0, "10|Petrov|Petr|Petrovich|0|0||NULL",
         "50001 User with NOM = \"NOBODY\" not found in table MEDECINS"},
        {"the creator's name empty", 1, "10", ", '', '', '', 0, '', ''", 0, "10|Petrov|Petr|Petrovich|0|0||NULL",
         "50001 User with NOM = \"\" not found in table MEDECINS"},
        {"the creator's name null", 1, "10", ", '', '', '', 0, '', null", 0, "10|Petrov|Petr|Petrovich|0|0||NULL", ""},
    };
    for (int version = 0; version < 4; ++version) {
        const char *text = AddVisitTexts[version];
        SCOPED_TRACE(text);
        install(text);
        for (const auto &c : cases) {
            if (version < c.from)
                continue;
            SCOPED_TRACE(c.name);
            freshRows();
            exec(QStringLiteral("update PL_SUBJ set WEB_ACCEPT = %1 where PL_SUBJ_ID = 30").arg(c.webAccept).toUtf8().constData());
            const TAnswer a = book(c.patient, c.more);
            EXPECT_EQ(a.errors.empty() ? std::string() : a.errors.front(), c.error);
            ASSERT_EQ(resultOf(a), "");
            const int key = keyOf(a);
            EXPECT_EQ(written("PATIENTS_ID, NOM, PRENOM, PATRONYME, cast(NOT_ACCEPTED as int), cast(CR_WEB as int), "
                              "WEB_USER, MEDECINS_CREATOR_ID", key),
                      c.stored);
            EXPECT_EQ(written("PL_SUBJ_ID, PL_EXAM_ID, convert(varchar(23), DATE_CONS, 121), "
                              "convert(varchar(23), DATE_START, 121), convert(varchar(23), DATE_END, 121), DUREE, HEURE, "
                              "COLOR, FONT, DUREE_TEXT, cast(COMMENTAIRE as varchar(20)), "
                              "case when isnull(MEDECINS_MODIFY_ID, 0) = isnull(MEDECINS_CREATOR_ID, 0) then 'same' end, "
                              "case when CREATE_DATE_TIME = MODIFY_DATE_TIME and CREATE_DATE_TIME > getdate() - 1 "
                              "then 'now' end, STATUS",
                              key),
                      std::string("30|20|2099-05-14 00:00:00.000|2099-05-14 10:00:00.000|2099-05-14 10:30:00.000|30|"
                                  "1000|5|7|30|by phone|same|now|") +
                          (version == 3 ? "0" : "NULL"));
            EXPECT_EQ(value(QStringLiteral("select count(*) from PATDIREC")), "1");
            EXPECT_EQ(value(QStringLiteral("select d.QUANTITY, cast(d.DESCRIPTION as varchar(100)), "
                                           "convert(varchar(16), d.BEGIN_DATE_TIME, 120), "
                                           "convert(varchar(16), a.PLANE_DATE, 120), a.PLANNING_ID, a.ANSW_STATE "
                                           "from PATDIREC d join DIR_ANSW a on a.PATDIREC_ID = d.PATDIREC_ID "
                                           "where d.PLANNING_CR_ID = %1")
                                .arg(key)),
                      QStringLiteral("1|Consultation|2099-05-14 10:00|2099-05-14 10:00|%1|0").arg(key).toStdString());
            EXPECT_EQ(value(QStringLiteral("select case when isnull(d.PATIENTS_ID, 0) = isnull(p.PATIENTS_ID, 0) and "
                                           "isnull(d.MEDECINS_CREATOR_ID, 0) = isnull(p.MEDECINS_CREATOR_ID, 0) then "
                                           "'same' end from PATDIREC d join PLANNING p on p.PLANNING_ID = "
                                           "d.PLANNING_CR_ID where p.PLANNING_ID = %1")
                                .arg(key)),
                      "same");
        }
    }
}
} // namespace test_web_appointments_cpp
