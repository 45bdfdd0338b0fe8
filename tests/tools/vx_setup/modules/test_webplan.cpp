// The web-planning objects on the stand-in: every revision has its text and
// is created without a construct the stand-in cannot run, the routines send
// the drop script and their creations in their order, and the newest set
// computes days, free slots, bookings, cancels and logins on a small
// schedule.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "tests/support/kernel_db.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/modules/webplan.h"

#include <QtCore/QCryptographicHash>

#include <gtest/gtest.h>

#include <memory>

namespace test_webplan_cpp {

// The planning tables with the columns the objects use.
const char *const kSchema = R"sql(
create table PL_SUBJ(PL_SUBJ_ID int not null primary key, NAME varchar(100) null, WEB_NAME varchar(100) null,
  OWNER_TYPE int null, MEDECINS_ID int null, SPECIALISATION_ID int null, semaines int null, PL_AGEND_ID1 int null,
  PL_AGEND_ID2 int null, PL_AGEND_ID3 int null, PL_AGEND_ID4 int null, start_from datetime null, WEB_ACCESS int null,
  INFOKIOSK_ACCESS int null, MaxConsPerDay int null, MaxConsAwait int null, WEB_ACCEPT int null)
create table PL_AGEND(PL_AGEND_ID int not null primary key, DUREE_TRANCHE int null)
create table PL_DAY(PL_DAY_ID int not null primary key, PL_AGEND_ID int null, PL_SUBJ_ID int null, DAY_ORDER int null,
  DAY_OF_WEEK int null, DAY_OF_MONTH int null, DAY_MONTH int null, DAY_YEAR int null, DAY_WEEK int null,
  DAY_EVEN int null, DAY_WEEK_MONTH int null, INTERVAL_WORK int null, INTERVAL_OFF int null,
  INTERVAL_STARTFROM datetime null, PERIOD_FROM datetime null, PERIOD_TO datetime null, START_TIME int null,
  END_TIME int null, ENABLED int null)
create table PL_INT(PL_INT_ID int not null primary key, PL_DAY_ID int null, INT_FROM int null, INT_TO int null)
create table PL_EXAM(PL_EXAM_ID int not null primary key, EXAM_ORDER int null, NAME varchar(100) null,
  WEB_NAME varchar(100) null, DUREE int null, COLOR int null, FONT varchar(255) null, WEB_ACCESS int null,
  INFOKIOSK_ACCESS int null)
create table PL_SUBJ_EXAM(PL_SUBJ_ID int not null, PL_EXAM_ID int not null)
create table PL_PARAM(PL_PARAM_ID int not null primary key, NOM varchar(100) null, WEB_NAME varchar(100) null,
  DEBUT_TRANCHE int null, fin_tranche int null, DUREE_TRANCHE int null, WEB_ACCESS int null)
create table PL_SUBJ_PARAM(PL_SUBJ_ID int not null, PL_PARAM_ID int not null)
create table PL_EXCL(PL_EXCL_ID int not null primary key, OWNER_TYPE int null, PL_SUBJ_ID int null,
  FROM_DATE datetime null, FROM_TIME int null, TO_DATE datetime null, TO_TIME int null)
create table PLANNING(PLANNING_ID int not null primary key, PL_SUBJ_ID int null, PL_EXAM_ID int null,
  PATIENTS_ID int null, DATE_CONS datetime null, HEURE int null, DUREE int null, DATE_START datetime null,
  DATE_END datetime null, COLOR int null, FONT varchar(255) null, NOM varchar(100) null, PRENOM varchar(100) null,
  PATRONYME varchar(100) null, DUREE_TEXT varchar(10) null, COMMENTAIRE varchar(2048) null, CANCELLED int null,
  REASON_CANCEL varchar(100) null, DATE_CANCEL datetime null, STATUS int null, PATIENT_ARRIVEE int null,
  NOT_ACCEPTED int null, CR_WEB int null, WEB_USER varchar(60) null, KRN_CREATE_USER_ID int null,
  KRN_MODIFY_USER_ID int null, KRN_CREATE_DATE datetime null, KRN_MODIFY_DATE datetime null,
  MEDECINS_CREATOR_ID int null, MEDECINS_MODIFY_ID int null, CREATE_DATE_TIME datetime null,
  MODIFY_DATE_TIME datetime null)
create table PATIENTS(PATIENTS_ID int not null primary key, NOM varchar(100) null, PRENOM varchar(100) null,
  PATRONYME varchar(100) null, WEB_PASSWORD varchar(100) null)
create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(100) null, PRENOM varchar(100) null)
create table SPECIALISATION(SPECIALISATION_ID int not null primary key, CODE varchar(10) null, NAME varchar(100) null)
create table BLOCK(BLOCK_ITEM_ID int null, TABLE_NAME varchar(30) null)
)sql";

// July 2024 begins on a Monday.  Subject 1 works on agenda 10 every week:
// Mondays 09:00-12:00 with a break 10:00-10:30, Wednesdays 14:00-16:00 and
// the second Friday of a month 08:00-09:00, in slots of 30 minutes.
// Subject 2 works on agenda 20, 08:00-10:00 two days on and two off from
// July 1st, its slot length (20 minutes) from its booking model.  Subject 3
// alternates agendas 10 and 20 week by week from the week of July 3rd.
const char *const kSchedule = R"sql(
insert MEDECINS values(1, 'WEB', null)
insert MEDECINS values(2, 'Ivanov', 'Petr')
insert SPECIALISATION values(5, 'TH', 'Therapist')
insert PL_AGEND values(10, 30)
insert PL_AGEND values(20, 0)
insert PL_PARAM values(1, 'Morning', 'Web morning', 800, 1800, 20, 1)
insert PL_SUBJ(PL_SUBJ_ID, NAME, WEB_NAME, OWNER_TYPE, MEDECINS_ID, SPECIALISATION_ID, semaines, PL_AGEND_ID1,
               WEB_ACCESS, MaxConsPerDay, MaxConsAwait, WEB_ACCEPT)
  values(1, 'Therapy', 'Therapy web', 2, 2, 5, 0, 10, 1, 1, 0, 2)
insert PL_SUBJ(PL_SUBJ_ID, NAME, WEB_NAME, OWNER_TYPE, semaines, PL_AGEND_ID1, WEB_ACCESS)
  values(2, 'Lab', 'Lab web', 1, 0, 20, 0)
insert PL_SUBJ(PL_SUBJ_ID, NAME, OWNER_TYPE, semaines, PL_AGEND_ID1, PL_AGEND_ID2, start_from)
  values(3, 'Rotation', 3, 1, 10, 20, '20240703')
insert PL_SUBJ_PARAM values(1, 1)
insert PL_SUBJ_PARAM values(2, 1)
insert PL_SUBJ_PARAM values(3, 1)
insert PL_DAY(PL_DAY_ID, PL_AGEND_ID, DAY_ORDER, DAY_OF_WEEK, START_TIME, END_TIME, ENABLED)
  values(101, 10, 1, 1, 900, 1200, 1)
insert PL_DAY(PL_DAY_ID, PL_AGEND_ID, DAY_ORDER, DAY_OF_WEEK, START_TIME, END_TIME, ENABLED)
  values(102, 10, 2, 3, 1400, 1600, 1)
insert PL_DAY(PL_DAY_ID, PL_AGEND_ID, DAY_ORDER, DAY_OF_WEEK, DAY_WEEK_MONTH, START_TIME, END_TIME, ENABLED)
  values(103, 10, 3, 5, 2, 800, 900, 1)
insert PL_INT values(1001, 101, 1000, 1030)
insert PL_DAY(PL_DAY_ID, PL_AGEND_ID, DAY_ORDER, INTERVAL_WORK, INTERVAL_OFF, INTERVAL_STARTFROM, START_TIME,
              END_TIME, ENABLED)
  values(201, 20, 1, 2, 2, '20240701', 800, 1000, 0)
insert PL_EXAM values(7, 1, 'Consultation', 'Consultation web', 30, 255, 'Arial', 1, 0)
insert PL_EXAM values(8, 2, 'Ultrasound', 'Ultrasound web', 100, 0, null, 0, 1)
insert PL_SUBJ_EXAM values(1, 7)
insert PL_SUBJ_EXAM values(1, 8)
insert PATIENTS values(501, 'Petrova', 'Anna', 'Ivanovna', null)
insert PATIENTS values(502, 'Sidorov', 'Oleg', null, null)
)sql";

// Each test gets a database with the kernel and the empty planning tables, and a data module bound
// to the same connection. SetUp runs no routine, so a test first calls the routine or the single
// components it wants, then looks at the result rows or at the journal of sent statements.
class WebPlan : public kernel_db::StandinAccessTest
{
protected:
    WebPlan() : StandinAccessTest(QStringLiteral("webplan"), false) {}
    void SetUp() override
    {
        // The base class comes first because access is used from here on, then the kernel, then
        // the planning tables that the pl_ objects read. The data module is made last and only
        // borrows access.
        StandinAccessTest::SetUp();
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        access.ExecScript(QLatin1String(kSchema));
        dm.reset(CreateDataModule<TdmWebPlan>());
        dm->Access = &access;
    }
    void TearDown() override
    {
        // The module keeps a pointer to access, so it has to go before the base class takes down
        // what it set up.
        dm.reset();
        StandinAccessTest::TearDown();
    }
    void loadSchedule() { access.ExecScript(QLatin1String(kSchedule)); }

    // The rows of the last result set of a batch, cells as text (dates as
    // yyyy-MM-dd hh:mm, NULL as "NULL").
    QList<QStringList> rows(const QString &sql)
    {
        TLightQuery q;
        q.SetAccess(&access);
        // The batches hold times such as '2024-07-01 09:00' and may hold percent signs. With
        // either check left on, such text could be taken for a parameter or a macro and reach the
        // server changed.
        q.ParamCheck = false;
        q.MacroCheck = false;
        q.SetSQL(sql);
        q.Open();
        QList<QStringList> out;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.GetFieldCount(); ++i) {
                TField *f = q.GetField(i);
                const QVariant v = f->Value();
                if (v.isNull())
                    cells << QStringLiteral("NULL");
                else if (f->DataType() == ftDateTime)
                    cells << DateTimeToQDateTime(v.toDouble()).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
                else
                    cells << v.toString();
            }
            out << cells;
        }
        return out;
    }
    QStringList row(const QString &sql)
    {
        const QList<QStringList> r = rows(sql);
        // Only the first row is kept. Without a row the list is empty, and value() below then
        // returns an empty string, whereas a NULL cell gives the text "NULL".
        return r.isEmpty() ? QStringList() : r.first();
    }
    QString value(const QString &sql) { return row(sql).value(0); }
    QStringList plObjects()
    {
        QStringList out;
        // The brackets make the underscore literal, as LIKE would otherwise let it stand for any
        // character. The xtype list keeps procedures and the three kinds of functions and leaves
        // out the PL_ tables, whose names match too where the collation ignores case.
        for (const QStringList &r : rows(QStringLiteral("select name from sysobjects where name like 'pl[_]%' and xtype in ('P', 'FN', 'IF', 'TF') order by name")))
            out << r.first();
        return out;
    }
    QStringList notRun(qsizetype from = 0) const
    {
        QStringList out;
        const QList<TSqlJournalEntry> j = db->Journal();
        for (qsizetype i = from; i < j.size(); ++i)
            if (j[i].NotRun)
                out << j[i].Statement.left(80);
        return out;
    }

    // Empty until SetUp has run; owned here, while the connection it works on belongs to the base
    // class.
    std::unique_ptr<TdmWebPlan> dm;
};

// The object a create statement makes, from its first line.
QString createdObject(const QString &text)
{
    // Takes the name between the brackets after the first "[dbo].[", which is 7 characters long: a
    // text with [dbo].[pl_AddVisit] gives pl_AddVisit. A text without that mark gives an empty
    // string.
    const qsizetype at = text.indexOf(QLatin1String("[dbo].["));
    if (at < 0)
        return QString();
    const qsizetype from = at + 7;
    return text.mid(from, text.indexOf(u']', from) - from);
}

TEST_F(WebPlan, EveryRevisionHasItsTextAndIsCreatedOnTheStandin)
{
    const QStringList names = TdmWebPlan::ComponentNames();
    // One of the 54 is the drop script. The other 53 are revisions of only 25 different objects,
    // which the second count checks, so a component added or removed changes one or both numbers.
    EXPECT_EQ(names.size(), 54);
    QStringList objects;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString text = ResourceText(name);
        ASSERT_FALSE(text.trimmed().isEmpty());
        // The component must hold the resource text unchanged, and with both checks off it is also
        // sent that way.
        EXPECT_EQ(dm->Query(name)->GetSQLText(), text);
        EXPECT_FALSE(dm->Query(name)->ParamCheck);
        EXPECT_FALSE(dm->Query(name)->MacroCheck);
        if (name != QLatin1String("lqWebPlanDrop"))
            objects << createdObject(text);
    }
    objects.removeDuplicates();
    EXPECT_EQ(objects.size(), 25);

    // Each revision alone after the drop script (18_2 alters the newest).
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const qsizetype from = mark();
        // Many revisions create the same object, and a CREATE fails when the name is taken, so
        // what the pass before left has to go. When name is the drop script itself it runs twice
        // in a row and must accept that the objects are already gone.
        dm->RunComponents({QStringLiteral("lqWebPlanDrop")});
        if (name == QLatin1String("lqWebPlanCreate18_2"))
            dm->RunComponents({QStringLiteral("lqWebPlanCreate18_3")});
        // Apart from 18_2, each text runs with no other pl_ object present. A revision that needed
        // one of the others at creation time would throw here.
        ASSERT_NO_THROW(dm->RunComponents({name}));
        // Compared with an empty list instead of tested with isEmpty(), so that a failure prints
        // the statements concerned.
        EXPECT_EQ(notRun(from), QStringList());
    }
}

TEST_F(WebPlan, EachRoutineRecreatesItsSetInItsOrder)
{
    // The routine is named by text because the same name is the key in Routines(), which gives the
    // method, and in RoutineComponents(), which gives the order of its texts.
    struct Expect {
        const char *routine;
        int objects; // the pl_ objects after it
    };
    // The set grows from 22 objects to 23 with routine 3, 24 with routine 6 and 25 with routine 7.
    const Expect cases[] = {
        {"RecreateWebPlanProcedures1", 22}, {"RecreateWebPlanProcedures2", 22}, {"RecreateWebPlanProcedures3", 23},
        {"RecreateWebPlanProcedures4", 23}, {"RecreateWebPlanProcedures5", 23}, {"RecreateWebPlanProcedures6", 24},
        {"RecreateWebPlanProcedures7", 25}, {"RecreateWebPlanProcedures8", 25},
    };
    // Objects of the later sets go with the drop script of routine 1.
    dm->RecreateWebPlanProcedures8();
    for (const Expect &c : cases) {
        SCOPED_TRACE(c.routine);
        const QStringList order = TdmWebPlan::RoutineComponents(QLatin1String(c.routine));
        ASSERT_FALSE(order.isEmpty());
        EXPECT_EQ(order.first(), QLatin1String("lqWebPlanDrop"));
        // The second run meets the set the first one made, so it fails if the drop script misses
        // an object that the routine creates again.
        for (int run = 0; run < 2; ++run) {
            const qsizetype from = mark();
            for (const TdmWebPlan::TRoutine &r : TdmWebPlan::Routines())
                if (QLatin1String(r.name) == QLatin1String(c.routine))
                    (dm.get()->*r.run)();
            EXPECT_EQ(notRun(from), QStringList());
            // The journal holds the drop script's statements, then each
            // creation as its text was sent.
            QStringList sent;
            const QList<TSqlJournalEntry> j = db->Journal();
            for (qsizetype i = from; i < j.size(); ++i)
                if (j[i].Statement.startsWith(QLatin1String("CREATE ")) || j[i].Statement.startsWith(QLatin1String("ALTER ")))
                    sent << j[i].Statement;
            QStringList expected;
            // The first component is the drop script, checked above by name and below by its place
            // in the journal, so it is skipped here.
            for (const QString &name : order.mid(1))
                expected << ResourceText(name).trimmed();
            // Both sides are trimmed, so blanks and line ends around a text may differ while
            // everything within it must be the same, in the same order.
            for (QString &s : sent)
                s = s.trimmed();
            EXPECT_EQ(sent, expected);
            const QString firstCreate = expected.first();
            qsizetype dropAt = -1, createAt = -1;
            for (qsizetype i = from; i < j.size(); ++i) {
                // The test for a negative index keeps the first hit only. An index still at -1
                // afterwards means the statement was not sent, and the two checks below then fail.
                if (dropAt < 0 && j[i].Statement.contains(QLatin1String("drop procedure [dbo].[pl_AddVisit]")))
                    dropAt = i;
                if (createAt < 0 && j[i].Statement.trimmed() == firstCreate)
                    createAt = i;
            }
            EXPECT_GE(dropAt, from);
            EXPECT_GT(createAt, dropAt);
            EXPECT_EQ(plObjects().size(), c.objects);
        }
    }
    // Routine 1 leaves out the objects that came later.
    const QStringList after1 = (dm->RecreateWebPlanProcedures1(), plObjects());
    for (const char *later : {"pl_WeekDay", "pl_GetDayEnabled", "pl_GetMedecinGridFunc2"})
        EXPECT_FALSE(after1.contains(QLatin1String(later), Qt::CaseInsensitive)) << later;
}

TEST_F(WebPlan, AlterWithoutTheProcedureFailsWithTheServersError)
{
    // No routine has run yet, so there is no pl_AddVisit to alter. The server's message has to
    // come through to the caller with the name of the procedure in it.
    try {
        dm->AlterWebPlanAddVisit();
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("pl_AddVisit"))) << e.what();
    }
    // With the procedure there, it alters it in place.
    dm->RecreateWebPlanProcedures4();
    EXPECT_NO_THROW(dm->AlterWebPlanAddVisit());
    // A component name that does not exist raises the kernel's own error instead of being passed
    // over silently.
    EXPECT_THROW(dm->RunComponents({QStringLiteral("lqNoSuchStatement")}), EDBKernelError);
}

TEST_F(WebPlan, TextsWithPercentAndColonReachTheServerUnchanged)
{
    // lqWebPlanCreate1 takes minutes with "%", lqWebPlanCreate6 writes
    // "Причина отмены: " and lqWebPlanCreate7 matches digits with '%[^0-9]%'.
    for (const char *name : {"lqWebPlanCreate1", "lqWebPlanCreate6", "lqWebPlanCreate7"}) {
        const QString text = ResourceText(QLatin1String(name));
        // Guards the test itself: a text with neither character would pass without proving
        // anything.
        ASSERT_TRUE(text.contains(u'%') || text.contains(u':')) << name;
        dm->RunComponents({QStringLiteral("lqWebPlanDrop")});
        // Marked after the drop, so only what the creation sent is searched for the text.
        const qsizetype from = mark();
        dm->RunComponents({QLatin1String(name)});
        EXPECT_TRUE(journal(from).contains(text.trimmed()) || journal(from).contains(text)) << name;
    }
}


// The newest set (routine 8) on the schedule.
class WebPlanSchedule : public WebPlan
{
protected:
    // The tables must exist before the rows go in, and the base SetUp makes them. Each test then
    // starts from the same schedule with the objects of routine 8 and an empty PLANNING table,
    // which is why the first bookings get the keys 1, 2 and 3.
    void SetUp() override
    {
        WebPlan::SetUp();
        loadSchedule();
        dm->RecreateWebPlanProcedures8();
    }
    // The rows of a batch, each as its cells joined by blanks.
    QStringList kinds(const QString &sql)
    {
        QStringList out;
        for (const QStringList &r : rows(sql))
            out << r.join(u' ');
        return out;
    }
    // One column of the rows of a batch.
    QStringList col(const QString &sql, int i)
    {
        QStringList out;
        for (const QStringList &r : rows(sql))
            out << r.value(i);
        return out;
    }
    // pl_AddVisit's @Result and @PLANNING_ID (passed in as 77).
    QStringList book(const QString &args)
    {
        return row(QStringLiteral("declare @r varchar(2048), @id int set @id = 77 "
                                  "exec pl_AddVisit %1 select @r, @id").arg(args.arg(QStringLiteral("@r output, @id output"))));
    }
};

TEST_F(WebPlanSchedule, ScalarFunctionsComputeTimesWeeksAndDayRules)
{
    struct Case {
        const char *expr;
        const char *want;
    };
    // Times are numbers of the form hours * 100 + minutes, so 1745 is 17:45. DAY_WEEK_MONTH counts
    // weekdays, not calendar weeks: September 13th 2024 lies in calendar week 3 but is the second
    // Friday, hence 103, while the 6th in week 2 gives 0. The rotation goes by whole weeks: July
    // 2nd is before start_from but in the same week, so it already has agenda 10.
    const Case cases[] = {
        {"dbo.pl_fPlanTimeToTime(1745)", "1900-01-01 17:45"},
        {"dbo.pl_fTimeToPlanTime('2024-07-01 08:05')", "805"},
        {"dbo.pl_WeekDay('20240707')", "1"},                    // a Sunday
        {"dbo.pl_WeekDay('20240706')", "7"},                    // a Saturday
        {"dbo.pl_GetNumWeekInMonth('20240901')", "1"},          // September 2024 begins on a Sunday
        {"dbo.pl_GetNumWeekInMonth('20240902')", "2"},          // its first Monday
        {"dbo.pl_GetNumWeekInMonth('20240731')", "5"},
        {"dbo.pl_GetPlDay(10, '20240701', 1)", "101"},          // Monday
        {"dbo.pl_GetPlDay(10, '20240703', 1)", "102"},          // Wednesday
        {"dbo.pl_GetPlDay(10, '20240702', 1)", "0"},            // Tuesday
        {"dbo.pl_GetPlDay(10, '20240705', 1)", "0"},            // first Friday of July
        {"dbo.pl_GetPlDay(10, '20240712', 1)", "103"},          // second Friday of July
        {"dbo.pl_GetPlDay(10, '20240913', 1)", "103"},          // second Friday of September
        {"dbo.pl_GetPlDay(10, '20240906', 1)", "0"},
        {"dbo.pl_GetPlDay(99, '20240701', 1)", "0"},            // no such agenda
        {"dbo.pl_GetSubjAgenda(1, '20240710')", "10"},          // semaines 0
        {"dbo.pl_GetSubjAgenda(3, '20240702')", "10"},          // rotation: the starting week
        {"dbo.pl_GetSubjAgenda(3, '20240710')", "20"},
        {"dbo.pl_GetSubjAgenda(3, '20240717')", "10"},
        {"dbo.pl_GetSubjAgenda(3, '20240626')", "20"},          // before the start
    };
    // want is compared as text, in the form rows() gives a cell: dates to the minute, numbers
    // without padding.
    for (const Case &c : cases)
        EXPECT_EQ(value(QStringLiteral("select ") + QLatin1String(c.expr)), QLatin1String(c.want)) << c.expr;

    // Two days on, two off from July 1st; before that day closed.
    QStringList open;
    // The cycle is 2 + 2 = 4 days long, counted from July 1st: day 5 is 4 days on, so it starts a
    // new cycle and is open, and day 7 is 6 days on and closed. The 10:00 in the argument shows
    // that a time of day does not disturb the count. Row 201 has ENABLED 0, so for a row with an
    // interval the cycle decides, not that column.
    for (int d = 1; d <= 8; ++d)
        open << value(QStringLiteral("select dbo.pl_GetDayEnabled('2024-07-%1 10:00', 201)").arg(d, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(open.join(u' '), QLatin1String("1 1 0 0 1 1 0 0"));
    EXPECT_EQ(value(QStringLiteral("select dbo.pl_GetDayEnabled('20240630', 201)")), QLatin1String("0"));
    // Row 101 has no interval and ENABLED 1.
    EXPECT_EQ(value(QStringLiteral("select dbo.pl_GetDayEnabled('20240701', 101)")), QLatin1String("1"));
    // An unknown day gives NULL, not 0, so a caller can tell it from a closed day.
    EXPECT_EQ(value(QStringLiteral("select dbo.pl_GetDayEnabled('20240701', 999)")), QLatin1String("NULL"));

    // The weekday does not depend on the session's first day of the week.
    EXPECT_EQ(row(QStringLiteral("set datefirst 1 select dbo.pl_WeekDay('20240707'), dbo.pl_WeekDay('20240701'), "
                                 "dbo.pl_GetPlDay(10, '20240712', 1), dbo.pl_GetNumWeekInMonth('20240902')")),
              (QStringList{"1", "2", "103", "2"}));
}

TEST_F(WebPlanSchedule, WorkingDaysEventsAndFreeSlots)
{
    // Monday gets a live visit 11:00-11:30 and a cancelled one 09:00-09:30, Wednesday an absence
    // 15:00-16:00. The checks below count on exactly these.
    access.ExecScript(QStringLiteral(
        "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, PATIENTS_ID, DATE_CONS, HEURE, DUREE) values(1, 1, 501, '20240701', 1100, 30)\n"
        "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, PATIENTS_ID, DATE_CONS, HEURE, DUREE, CANCELLED) values(2, 1, 502, '20240701', 900, 30, 1)\n"
        "insert PL_EXCL values(1, 2, 1, '20240703', 1500, '20240703', 1600)\n"));
    // The working day: times on day zero, the slot length from the agenda or the model.
    EXPECT_EQ(row(QStringLiteral("select * from dbo.pl_GetSubjDayParamFunc(1, '20240701', 0, 0)")),
              (QStringList{"1900-01-01 09:00", "1900-01-01 12:00", "1900-01-01 00:30", "1"}));
    // July 3rd is the first of the two days off: the row still comes with the hours, and only the
    // last cell, 0, says closed. Agenda 20 has slot length 0, so the model's 20 minutes are used.
    EXPECT_EQ(row(QStringLiteral("select * from dbo.pl_GetSubjDayParamFunc(2, '20240703', 0, 0)")),
              (QStringList{"1900-01-01 08:00", "1900-01-01 10:00", "1900-01-01 00:20", "0"}));
    // Tuesday has no PL_DAY row at all. The function then returns no row, whereas the procedure
    // below sets its outputs to time zero and 0 instead of leaving them NULL.
    EXPECT_TRUE(rows(QStringLiteral("select * from dbo.pl_GetSubjDayParamFunc(1, '20240702', 0, 0)")).isEmpty());
    EXPECT_EQ(row(QStringLiteral("declare @s datetime, @e datetime, @i datetime, @on int "
                                 "exec pl_GetSubjDayParam 1, '20240702', @s output, @e output, @i output, @on output "
                                 "select @s, @e, @on")),
              (QStringList{"1900-01-01 00:00", "1900-01-01 00:00", "0"}));

    // Monday: the break, the live appointment; the cancelled one only on request.
    EXPECT_EQ(kinds(QStringLiteral("select D1, D2, EType, RecID from dbo.pl_GetMedecinGridFunc(1, '20240701', 0, 0, 0)")),
              (QStringList{"2024-07-01 10:00 2024-07-01 10:30 2 1001", "2024-07-01 11:00 2024-07-01 11:30 1 1"}));
    // The break and both appointments: the last argument, 1, asks for the cancelled one too.
    EXPECT_EQ(kinds(QStringLiteral("exec pl_GetMedecinGrid 1, '20240701', 1")).size(), 3);
    EXPECT_EQ(kinds(QStringLiteral("select * from dbo.pl_GetMedecinGridFunc(1, '20240703', 0, 0, 0)")),
              (QStringList{"2024-07-03 15:00 2024-07-03 16:00 3 1"}));

    // Monday to Wednesday (Wednesday itself left out): free slots around the events.
    EXPECT_EQ(kinds(QStringLiteral("select D1, EType from dbo.pl_GetMedecinGridFunc2(1, '20240701', '20240703', 0)")),
              (QStringList{"2024-07-01 10:00 2", "2024-07-01 11:00 1", "2024-07-01 09:00 0", "2024-07-01 09:30 0",
                           "2024-07-01 10:30 0", "2024-07-01 11:30 0", "2024-07-01 12:00 0"}));
    // Wednesday: the absence covers 15:00 and 15:30; a slot may start at the day's end.
    EXPECT_EQ(kinds(QStringLiteral("select D1 from dbo.pl_GetMedecinGridFunc2(1, '20240703', '20240704', 0) "
                                   "where EType = 0")),
              (QStringList{"2024-07-03 14:00", "2024-07-03 14:30", "2024-07-03 16:00"}));

    // The week as text: open days with their breaks.
    EXPECT_EQ(value(QStringLiteral("declare @t varchar(500) set @t = dbo.pl_GetSubjDayParamText(1, '20240704') select @t")),
              QStringLiteral("Пн 09:00 - 10:00; 10:30 - 12:00\r\nСр 14:00 - 16:00\r\n"));
    EXPECT_EQ(value(QStringLiteral("declare @t varchar(500) set @t = dbo.pl_GetSubjDayParamText(1, '20240712') select @t")),
              QStringLiteral("Пн 09:00 - 10:00; 10:30 - 12:00\r\nСр 14:00 - 16:00\r\nПт 08:00 - 09:00\r\n"));
}

TEST_F(WebPlanSchedule, SearchFindsTheFirstFreeTime)
{
    // The visits take 09:00-09:30 and 10:15-10:25. The second lies within the break, so it leaves
    // Monday's openings as they are.
    access.ExecScript(QStringLiteral(
        "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, DATE_CONS, HEURE, DUREE) values(1, 1, '20240701', 900, 30)\n"
        "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, DATE_CONS, HEURE, DUREE) values(2, 1, '20240701', 1015, 10)\n"));
    // Arguments: the exam, the start and the end of the range. The procedure returns a row with a
    // found flag, the start and the end of the visit, and the tests read that row, not @d.
    const QString search = QStringLiteral("declare @d datetime exec pl_SearchVisitTime 1, %1, '%2', '%3', @d output");
    // 30 minutes: 09:30 is free.
    EXPECT_EQ(row(search.arg(QStringLiteral("7"), QStringLiteral("20240701"), QStringLiteral("20240702"))),
              (QStringList{"1", "2024-07-01 09:30", "2024-07-01 10:00"}));
    // An hour does not fit before the break nor around 10:15; the day ends at 12:00.
    EXPECT_EQ(row(search.arg(QStringLiteral("8"), QStringLiteral("20240701"), QStringLiteral("20240702"))),
              (QStringList{"1", "2024-07-01 10:30", "2024-07-01 11:30"}));
    // A range without an open day.
    EXPECT_EQ(row(search.arg(QStringLiteral("7"), QStringLiteral("20240702"), QStringLiteral("20240702 23:00"))).value(0),
              QLatin1String("0"));
    // A short visit inside the first candidate (Wednesday 14:10-14:20) moves it past that visit.
    access.ExecSQL(QStringLiteral("insert PLANNING(PLANNING_ID, PL_SUBJ_ID, DATE_CONS, HEURE, DUREE) "
                                  "values(3, 1, '20240703', 1410, 10)"));
    // The candidate 14:00-14:30 meets the visit 14:10-14:20, and the next try starts at that
    // visit's end, 14:20, not at the next slot of the 30-minute grid, 14:30.
    EXPECT_EQ(row(search.arg(QStringLiteral("7"), QStringLiteral("20240703"), QStringLiteral("20240704"))),
              (QStringList{"1", "2024-07-03 14:20", "2024-07-03 14:50"}));
}

TEST_F(WebPlanSchedule, BookingWithinLimitsIsStoredAndRefusalsSayWhy)
{
    // Subject 1 allows one appointment a day per patient and asks web
    // bookings for confirmation (WEB_ACCEPT 2).
    EXPECT_EQ(book(QStringLiteral("501, 1, 7, 'first visit', '2024-07-01 09:00', %1, '', '', '', 1, 'anna@web'")),
              (QStringList{"", "1"}));
    // Follows each value to its source: the names come from PATIENTS, the length, colour and font
    // from PL_EXAM row 7, and the end is 09:00 plus 30 minutes. NOT_ACCEPTED is 1 because this is
    // a web booking with a subject whose WEB_ACCEPT is 2.
    EXPECT_EQ(row(QStringLiteral("select PATIENTS_ID, PL_SUBJ_ID, DATE_CONS, DATE_START, DATE_END, HEURE, DUREE, NOM, "
                                 "PRENOM, PATRONYME, DUREE_TEXT, KRN_CREATE_USER_ID, MEDECINS_MODIFY_ID, COMMENTAIRE, "
                                 "NOT_ACCEPTED, CR_WEB, WEB_USER, COLOR, FONT from PLANNING where PLANNING_ID = 1")),
              (QStringList{"501", "1", "2024-07-01 00:00", "2024-07-01 09:00", "2024-07-01 09:30", "900", "30",
                           "Petrova", "Anna", "Ivanovna", "30", "1", "1", "first visit", "1", "1", "anna@web", "255",
                           "Arial"}));
    // The same patient again that day: over the limit; the key comes back 0.
    EXPECT_EQ(book(QStringLiteral("501, 1, 7, '', '2024-07-01 10:30', %1")),
              (QStringList{QStringLiteral("Превышено максимальное количество приемов в день"), "0"}));
    // Another patient right after the first visit (touching) is accepted.
    EXPECT_EQ(book(QStringLiteral("502, 1, 7, '', '2024-07-01 09:30', %1")), (QStringList{"", "2"}));
    // Overlapping the subject's visit: refused; the names given without a
    // patient are stored with a NULL patient when the subject is free.
    EXPECT_EQ(book(QStringLiteral("0, 1, 7, '', '2024-07-01 09:15', %1, 'Orlov', 'Ivan', ''")),
              (QStringList{QStringLiteral("У врача есть другая запись на это время "), "0"}));
    // The key is 3 although two calls were refused in between: a refusal uses up no number.
    EXPECT_EQ(book(QStringLiteral("0, 1, 7, '', '2024-07-01 11:00', %1, 'Orlov', 'Ivan', ''")), (QStringList{"", "3"}));
    // The empty patronymic is stored as NULL. This call leaves out the web arguments, and
    // NOT_ACCEPTED is then 0 even though the subject has WEB_ACCEPT 2.
    EXPECT_EQ(row(QStringLiteral("select PATIENTS_ID, NOM, PRENOM, PATRONYME, NOT_ACCEPTED from PLANNING where PLANNING_ID = 3")),
              (QStringList{"NULL", "Orlov", "Ivan", "NULL", "0"}));
    // The patient's own visit with another subject at that time.
    access.ExecSQL(QStringLiteral("update PL_SUBJ set MaxConsPerDay = 0 where PL_SUBJ_ID = 1"));
    // Subject 2 has no visit that day, so the conflict is the patient's own: 502 is with subject 1
    // from 09:30 to 10:00.
    EXPECT_EQ(book(QStringLiteral("502, 2, 7, '', '2024-07-01 09:40', %1")),
              (QStringList{QStringLiteral("У Вас уже есть другая запись на это время "), "0"}));
    // A locked slot wins over a conflict.
    access.ExecSQL(QStringLiteral("insert BLOCK values(2, '2024-07-01 09:40')"));
    EXPECT_EQ(book(QStringLiteral("502, 2, 7, '', '2024-07-01 09:40', %1")),
              (QStringList{QStringLiteral("Запись на это время временно заблокирована. Выберите другое время приема "
                                          "либо повторите попытку позже."), "0"}));
    // The three accepted bookings only: no refused call has left a row behind.
    EXPECT_EQ(value(QStringLiteral("select count(*) from PLANNING")), QLatin1String("3"));
    // Subject 2 takes one booking ahead that the patient has not come to yet.
    access.ExecScript(QStringLiteral("update PL_SUBJ set MaxConsAwait = 1 where PL_SUBJ_ID = 2\n"
                                     "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, PATIENTS_ID, DATE_CONS, DATE_START, HEURE, DUREE) "
                                     "values(90, 2, 501, '20300101', '20300101 08:00', 800, 20)\n"));
    EXPECT_EQ(book(QStringLiteral("501, 2, 7, '', '2024-07-05 08:00', %1")),
              (QStringList{QStringLiteral("Превышено максимальное количество предварительных записей на прием"), "0"}));
    // The limit counts per patient: 502 has no booking with subject 2 and is accepted on the same
    // day and time. Only the message is compared here, not the key.
    EXPECT_EQ(book(QStringLiteral("502, 2, 7, '', '2024-07-05 08:00', %1")).value(0), QString());
}

// An early set (routine 3) runs its older revisions the same way.
TEST_F(WebPlan, AnEarlySetBooksAndListsWithItsOlderRevisions)
{
    // The test builds on WebPlan and not on WebPlanSchedule, whose SetUp would install routine 8,
    // so it loads the rows itself.
    loadSchedule();
    dm->RecreateWebPlanProcedures3();
    // %1 is the patient and %2 the start; the subject and the exam are fixed at 1 and 7.
    const QString book = QStringLiteral("declare @r varchar(2048), @id int exec pl_AddVisit %1, 1, 7, '', '%2', @r output, "
                                        "@id output select @r, @id");
    EXPECT_EQ(row(book.arg(QStringLiteral("501"), QStringLiteral("2024-07-01 09:00"))), (QStringList{"", "1"}));
    EXPECT_EQ(row(book.arg(QStringLiteral("502"), QStringLiteral("2024-07-01 09:30"))), (QStringList{"", "2"}));
    // 09:10 overlaps the visit of 09:00-09:30. Only the key is compared, which is 0 for a refusal
    // in this set too.
    EXPECT_EQ(row(book.arg(QStringLiteral("502"), QStringLiteral("2024-07-01 09:10"))).value(1), QLatin1String("0"));
    EXPECT_EQ(row(QStringLiteral("select PATIENTS_ID, NOM, DATE_START, DATE_END, KRN_CREATE_USER_ID from PLANNING "
                                 "where PLANNING_ID = 1")),
              (QStringList{"501", "Petrova", "2024-07-01 09:00", "2024-07-01 09:30", "1"}));
    // The day of @DateTo counts; slots stop before the day's end.
    QStringList free;
    // The same day serves as both ends of the range, and 12:00 is missing from the list. The
    // newest set leaves out the day of @DateTo and does offer 12:00, as the test of free slots
    // shows, so the two sets differ here and both ways are fixed by tests.
    for (const QStringList &r : rows(QStringLiteral("select D1 from dbo.pl_GetMedecinGridFunc2(1, '20240701', '20240701', 0) "
                                                    "where EType = 0")))
        free << r.first();
    EXPECT_EQ(free, (QStringList{"2024-07-01 10:30", "2024-07-01 11:00", "2024-07-01 11:30"}));
    EXPECT_EQ(value(QStringLiteral("declare @t varchar(500) set @t = dbo.pl_GetSubjDayParamText(1, '20240704') select @t")),
              QStringLiteral("Пн 09:00 - 10:00; 10:30 - 12:00\r\nСр 14:00 - 16:00\r\n"));
    // The two bookings fill 09:00-10:00 and the break runs to 10:30, so that is the first free
    // time.
    EXPECT_EQ(row(QStringLiteral("declare @d datetime exec pl_SearchVisitTime 1, 7, '20240701', '20240702', @d output")),
              (QStringList{"1", "2024-07-01 10:30", "2024-07-01 11:00"}));
}

TEST_F(WebPlanSchedule, CancelChangesOnlyThePatientsOwnAppointment)
{
    // KRN_MODIFY_DATE is given a fixed value because the cancel below takes its times from this
    // column and not from the clock, which makes them predictable.
    access.ExecSQL(QStringLiteral("insert PLANNING(PLANNING_ID, PL_SUBJ_ID, PATIENTS_ID, DATE_CONS, HEURE, DUREE, "
                                  "KRN_MODIFY_DATE) values(1, 1, 501, '20240701', 900, 30, '20240620 10:00')"));
    const QString cancel = QStringLiteral("declare @r varchar(2048) exec pl_CancelVisit %1, 1, '%2', @r output select @r");
    // Another patient's cancel changes nothing and says so.
    EXPECT_NE(value(cancel.arg(QStringLiteral("502"), QStringLiteral("not mine"))), QString());
    // All three columns are still NULL, so the refused call has not touched the row.
    EXPECT_EQ(row(QStringLiteral("select CANCELLED, REASON_CANCEL, MEDECINS_MODIFY_ID from PLANNING")),
              (QStringList{"NULL", "NULL", "NULL"}));
    // The patient's own: the reason keeps the column's 100 characters.
    const QString reason = QString(60, u'a') + QString(60, u'b');
    // An empty message means success; any text is the reason for a refusal.
    EXPECT_EQ(value(cancel.arg(QStringLiteral("501"), reason)), QString());
    EXPECT_EQ(row(QStringLiteral("select CANCELLED, REASON_CANCEL, MEDECINS_MODIFY_ID, DATE_CANCEL, MODIFY_DATE_TIME "
                                 "from PLANNING")),
              (QStringList{"1", reason.left(100), "1", "2024-06-20 10:00", "2024-06-20 10:00"}));
}

TEST_F(WebPlanSchedule, LoginChecksTheSaltedPasswordHash)
{
    // The password is in Cyrillic, so the login below succeeds only if the C++ side and the
    // procedure hash the same bytes for it.
    const QString stored = WebPasswordHash(QStringLiteral("пароль-1"));
    // The parts add up to 99: "1$" is 2, the 16-byte salt in hex 32, the second "$" 1 and the
    // SHA-256 in hex 64. The result therefore fits into WEB_PASSWORD, which holds 100.
    ASSERT_EQ(stored.size(), 99);
    EXPECT_NE(WebPasswordHash(QStringLiteral("пароль-1")), stored); // a new salt each time
    // With a given salt the result is fixed: the hash is taken over the salt bytes followed by the
    // password, and both parts are written in capital hex digits.
    EXPECT_EQ(WebPasswordHash(QStringLiteral("x"), QByteArray::fromHex("ABCD000000000000000000000000EF01")),
              QStringLiteral("1$ABCD000000000000000000000000EF01$") +
                  QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromHex("ABCD000000000000000000000000EF01") + "x",
                                                               QCryptographicHash::Sha256).toHex().toUpper()));
    // A salt of 5 bytes is refused; the one above has 16.
    EXPECT_THROW(WebPasswordHash(QStringLiteral("x"), QByteArray("short")), EDBKernelError);
    access.ExecSQL(QStringLiteral("update PATIENTS set WEB_PASSWORD = '%1' where PATIENTS_ID = 501").arg(stored));
    // A stored value that is not in the hashed form must give no login, even for the very same
    // text.
    access.ExecSQL(QStringLiteral("update PATIENTS set WEB_PASSWORD = 'plain' where PATIENTS_ID = 502"));
    struct Case {
        const char *login, *password, *want;
    };
    // Blanks around the number are accepted. An unknown patient, a login that is empty or not a
    // number, and 99999999999, which is beyond the int range, must all give NULL and not a server
    // error.
    const Case cases[] = {
        {"501", "пароль-1", "501"}, {" 501 ", "пароль-1", "501"}, {"501", "пароль-2", "NULL"},
        {"501", "", "NULL"},        {"502", "plain", "NULL"},      {"503", "пароль-1", "NULL"},
        {"5x1", "пароль-1", "NULL"}, {"", "", "NULL"},             {"99999999999", "x", "NULL"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(QStringLiteral("declare @id int set @id = -1 exec pl_CheckUserLogin '%1', '%2', @id output "
                                       "select @id").arg(QString::fromUtf8(c.login), QString::fromUtf8(c.password))),
                  QLatin1String(c.want))
            << c.login << " / " << c.password;
}

TEST_F(WebPlanSchedule, CataloguesFilterByWebAccess)
{
    // With 1 the list shows WEB_NAME, with 0 the internal NAME.
    EXPECT_EQ(col(QStringLiteral("exec pl_GetModelsList 1"), 1), QStringList{"Web morning"});
    EXPECT_EQ(col(QStringLiteral("exec pl_GetModelsList 0"), 1), QStringList{"Morning"});
    // Subject 3 (OWNER_TYPE 3) is never listed; 2 has no web access.
    EXPECT_EQ(col(QStringLiteral("exec pl_GetModelMedecinsList 1, 0"), 1), (QStringList{"Therapy", "Lab"}));
    // The web list compares whole rows, which also fixes the order of the columns: the subject,
    // then its doctor, then the speciality.
    EXPECT_EQ(rows(QStringLiteral("exec pl_GetModelMedecinsList 1, 1")),
              (QList<QStringList>{{"1", "Therapy web", "2", "2", "Ivanov", "Petr", "5", "TH", "Therapist"}}));
    EXPECT_EQ(col(QStringLiteral("exec pl_GetMedecinExamsList 1, 0"), 2), (QStringList{"Consultation", "Ultrasound"}));
    EXPECT_EQ(col(QStringLiteral("exec pl_GetMedecinExamsList 1, 1"), 2), QStringList{"Consultation web"});
    // The third argument filters by INFOKIOSK_ACCESS, which only exam 8 has; without it both exams
    // are listed, as the first call shows.
    EXPECT_EQ(col(QStringLiteral("exec pl_GetMedecinExamsList 1, 0, 1"), 2), QStringList{"Ultrasound"});
    EXPECT_EQ(col(QStringLiteral("exec pl_GetModelExamsList 1, 0"), 0), (QStringList{"7", "8"}));
    // The model keeps its hours as 800 and 1800 and its slot length as 20, and all three come back
    // as times on day zero.
    EXPECT_EQ(row(QStringLiteral("declare @s datetime, @e datetime, @i datetime exec pl_GetModelParam 1, @s output, "
                                 "@e output, @i output select @s, @e, @i")),
              (QStringList{"1900-01-01 08:00", "1900-01-01 18:00", "1900-01-01 00:20"}));
    EXPECT_EQ(value(QStringLiteral("exec pl_PlanTimeToTime 930")), QLatin1String("1900-01-01 09:30"));
}

// The later versions that the domain steps install over the set: the
// lists of subjects and exams (as before), and the grid that includes the
// day of @DateTo and stops the slots before the day's end.
TEST_F(WebPlanSchedule, TheLaterListsAndGridOfTheDomainSteps)
{
    // These texts go over the objects that SetUp installed with routine 8. The list checks then
    // repeat the expectations of the catalogue test, so a change in the lists would show here.
    for (const char *text : {"db_pl_getmodelmedecinslist_75431", "db_pl_getmedecinexamslist_75431",
                             "db_pl_getmedecingridfunc2_75458"})
        access.ExecSQL(ResourceProcedureText(text));
    EXPECT_EQ(col(QStringLiteral("exec pl_GetModelMedecinsList 1, 0"), 1), (QStringList{"Therapy", "Lab"}));
    EXPECT_EQ(rows(QStringLiteral("exec pl_GetModelMedecinsList 1, 1")),
              (QList<QStringList>{{"1", "Therapy web", "2", "2", "Ivanov", "Petr", "5", "TH", "Therapist"}}));
    EXPECT_EQ(col(QStringLiteral("exec pl_GetMedecinExamsList 1, 0"), 2), (QStringList{"Consultation", "Ultrasound"}));
    EXPECT_EQ(col(QStringLiteral("exec pl_GetMedecinExamsList 1, 1"), 2), QStringList{"Consultation web"});
    EXPECT_EQ(col(QStringLiteral("exec pl_GetMedecinExamsList 1, 0, 1"), 2), QStringList{"Ultrasound"});
    // Monday 09:00 to 12:00 (the break covers 10:00, no slot starts at
    // 12:00), Tuesday inactive, Wednesday 14:00 to 16:00, the last day.
    EXPECT_EQ(kinds(QStringLiteral("select D1, EType from dbo.pl_GetMedecinGridFunc2(1, '20240701', '20240703', 0) "
                                   "order by D1")),
              (QStringList{"2024-07-01 09:00 0", "2024-07-01 09:30 0", "2024-07-01 10:00 2", "2024-07-01 10:30 0",
                           "2024-07-01 11:00 0", "2024-07-01 11:30 0", "2024-07-03 14:00 0", "2024-07-03 14:30 0",
                           "2024-07-03 15:00 0", "2024-07-03 15:30 0"}));
    // Tuesday has no PL_DAY row, so a range of that day alone gives nothing, not even an event.
    EXPECT_TRUE(rows(QStringLiteral("select * from dbo.pl_GetMedecinGridFunc2(1, '20240702', '20240702', 0)")).isEmpty());
}

// On a real server (ORV_TEST_MSSQL, an OLE DB connection string such as
// "Provider=SQLOLEDB.1;Data Source=host,1433;Initial Catalog=tempdb;User ID=sa;Password=..."):
// every routine's texts run in order inside a transaction that is rolled
// back, and the newest set gives the same days as on the stand-in.
TEST(WebPlanRealServer, RoutinesRunAndTheNewestSetComputesDays)
{
    const QString cs = qEnvironmentVariable("ORV_TEST_MSSQL");
    // Without a server the test is reported as skipped and not as passed.
    if (cs.isEmpty())
        GTEST_SKIP() << "ORV_TEST_MSSQL is not set";
    TADOConnection c;
    c.SetConnectionString(cs);
    c.Open();
    // Sends one text as one batch. CREATE PROCEDURE and CREATE FUNCTION must stand first in their
    // batch, so the texts cannot be joined. Parameter checking is off because of the colons in
    // them.
    auto exec = [&](const QString &text) {
        TADOCommand cmd;
        cmd.SetConnection(&c);
        cmd.SetParamCheck(false);
        cmd.SetCommandText(text);
        cmd.Execute();
    };
    auto value = [&](const QString &sql) {
        TADOQuery q;
        q.SetConnection(&c);
        q.SetParamCheck(false);
        q.SetSQLText(sql);
        q.Open();
        const QVariant v = q.Fields()[0]->Value();
        return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                                         : v.toString();
    };
    // The transaction opens before the first table is made. SQL Server also rolls back the
    // creation of tables, procedures and functions, so nothing of the test stays in the database.
    c.BeginTrans();
    // Declared after c, it is destroyed before it, so the rollback still has an open connection.
    // It also runs when one of the ASSERT checks leaves the function early.
    auto rollback = OnScopeExit([&] { c.RollbackTrans(); });
    ASSERT_NO_THROW(exec(QLatin1String(kSchema)));
    ASSERT_NO_THROW(exec(QLatin1String(kSchedule)));
    for (const TdmWebPlan::TRoutine &r : TdmWebPlan::Routines()) {
        // The other routines begin with the drop script and build a whole set; this one only
        // alters pl_AddVisit in place.
        if (QLatin1String(r.name) == QLatin1String("AlterWebPlanAddVisit"))
            continue;
        SCOPED_TRACE(r.name);
        // The drop script is the first component of each list and clears the set of the routine
        // before, so the creations find their names free.
        for (const QString &name : TdmWebPlan::RoutineComponents(QLatin1String(r.name)))
            ASSERT_NO_THROW(exec(ResourceText(name))) << name.toStdString();
    }
    EXPECT_EQ(value(QStringLiteral("select dbo.pl_GetPlDay(10, '20240712', 1)")), QLatin1String("103"));
    EXPECT_EQ(value(QStringLiteral("set datefirst 1 select dbo.pl_WeekDay('20240707')")), QLatin1String("1"));
    EXPECT_EQ(value(QStringLiteral("declare @t varchar(500) set @t = dbo.pl_GetSubjDayParamText(1, '20240712') select @t")),
              QStringLiteral("Пн 09:00 - 10:00; 10:30 - 12:00\r\nСр 14:00 - 16:00\r\nПт 08:00 - 09:00\r\n"));
    const QString stored = WebPasswordHash(QStringLiteral("пароль"));
    exec(QStringLiteral("update PATIENTS set WEB_PASSWORD = '%1' where PATIENTS_ID = 501").arg(stored));
    // The literal has no N prefix, so the server turns it into the database's code page. The login
    // works only if those bytes are the ones WebPasswordHash hashed.
    EXPECT_EQ(value(QStringLiteral("declare @id int exec pl_CheckUserLogin '501', 'пароль', @id output select @id")),
              QLatin1String("501"));
}

} // namespace test_webplan_cpp
