// Generated triggers installed on the stand-in and run: parent checks,
// cascades through the grandchildren's own triggers, restricts, the audit
// columns with the GUID, the change trace, and the SIGEMS block.
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "tests/dbkernel/schema/table/triggergen_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace test_triggergen_run_cpp {

// The first line of the error (the server adds that the batch ended).
template <class F> QString errorOf(F &&fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message().section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    return QStringLiteral("<no error>");
}

// Master M (traced), child C (cascade, required), grandchild G (cascade,
// nullable), and R (restrict, nullable) on M.
class GeneratedTriggers : public triggergen_fixture::TriggerDbTest
{
protected:
    GeneratedTriggers() : TriggerDbTest(QStringLiteral("triggergen_run")) {}

    void SetUp() override
    {
        TriggerDbTest::SetUp();
        table(QStringLiteral("M"), QStringLiteral("M_ID int not null primary key, NAME varchar(30) null"));
        table(QStringLiteral("C"), QStringLiteral("C_ID int not null primary key, M_ID int not null"));
        table(QStringLiteral("G"), QStringLiteral("G_ID int not null primary key, C_ID int null"));
        table(QStringLiteral("R"), QStringLiteral("R_ID int not null primary key, M_ID int null"));
        meta(QStringLiteral("M"), QStringLiteral("M_ID"), {{"M_ID", 1, true}, {"NAME", 3, false}},
             {QStringLiteral("TRACE_LOG='T'")});
        meta(QStringLiteral("C"), QStringLiteral("C_ID"), {{"C_ID", 1, true}, {"M_ID", 1, true}});
        meta(QStringLiteral("G"), QStringLiteral("G_ID"), {{"G_ID", 1, true}, {"C_ID", 1, false}});
        meta(QStringLiteral("R"), QStringLiteral("R_ID"), {{"R_ID", 1, true}, {"M_ID", 1, false}});
        link(QStringLiteral("M"), QStringLiteral("C"), QStringLiteral("M_ID"), QStringLiteral("M_ID"), QStringLiteral("C"));
        link(QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("C_ID"), QStringLiteral("C_ID"), QStringLiteral("C"));
        link(QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("M_ID"), QStringLiteral("M_ID"), QStringLiteral("R"));

        build(QStringLiteral("M"), {}, tlaEnable);
        build(QStringLiteral("C"), {{"M", "M_ID", daCascade}});
        build(QStringLiteral("G"), {{"C", "C_ID", daCascade}});
        build(QStringLiteral("R"), {{"M", "M_ID", daRestrict}});
    }

    struct Link
    {
        const char *Master, *Fields;
        TDeleteAction Action;
    };

    // A create description with its system columns just added: its three
    // triggers and the delete triggers of its masters.
    void build(const QString &name, std::initializer_list<Link> links, TTraceLogAction trace = tlaDefault)
    {
        TTableStruct ts;
        describe(ts, &access, name);
        ts.CreateAuditAdded = ts.ModifyAuditAdded = ts.GuidAdded = true;
        ts.TraceLogAction = trace;
        for (const Link &l : links)
            addLink(ts, QString::fromLatin1(l.Master), QString::fromLatin1(l.Fields), l.Action);
        TTriggerGenerator gen(ts);
        gen.BuildInsertTrigger();
        gen.BuildUpdateTrigger();
        gen.RebuildDeleteTriggers();
    }

    int count(const QString &text) { return value(text).toInt(); }
};

} // namespace test_triggergen_run_cpp

using test_triggergen_run_cpp::errorOf;
using test_triggergen_run_cpp::GeneratedTriggers;

TEST_F(GeneratedTriggers, EveryTableGetsItsThreeTriggers)
{
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where xtype = 'TR'")), 12);
}

TEST_F(GeneratedTriggers, AnOrphanInsertIsRefusedAndLeavesNothing)
{
    exec("insert M(M_ID, NAME) values(1, 'one')");
    EXPECT_EQ(errorOf([&] { exec("insert C(C_ID, M_ID) values(10, 99)"); }),
              QStringLiteral("Cannot INSERT C because M does not exist."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from C")), 0);
    EXPECT_EQ(count(QStringLiteral("select @@trancount")), 0);
    // A nullable reference may stay empty; a required one may not miss its master.
    exec("insert C(C_ID, M_ID) values(10, 1)");
    exec("insert G(G_ID, C_ID) values(100, NULL)");
    EXPECT_EQ(errorOf([&] { exec("insert G(G_ID, C_ID) values(101, 77)"); }),
              QStringLiteral("Cannot INSERT G because C does not exist."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from G")), 1);
}

TEST_F(GeneratedTriggers, ACascadeReachesTheGrandchildrenAndARestrictRefuses)
{
    exec("insert M(M_ID) values(1) insert M(M_ID) values(2)");
    exec("insert C(C_ID, M_ID) values(10, 1) insert C(C_ID, M_ID) values(11, 1) insert C(C_ID, M_ID) values(20, 2)");
    exec("insert G(G_ID, C_ID) values(100, 10) insert G(G_ID, C_ID) values(110, 11) insert G(G_ID, C_ID) values(200, 20)");
    exec("insert R(R_ID, M_ID) values(1000, 2)");

    exec("delete M where M_ID = 1");
    EXPECT_EQ(count(QStringLiteral("select count(*) from C where M_ID = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from G")), 1);
    // Each deleted row of an integer key leaves its delete trace.
    EXPECT_EQ(count(QStringLiteral("select count(*) from KRN_SYS_DELETE_TRACE where TABLE_NAME = 'G' and "
                                   "EXTERNAL_USER_ID = 7 and KRN_CREATE_DATABASE_ID = 5")),
              2);

    EXPECT_EQ(errorOf([&] { exec("delete M where M_ID = 2"); }), QStringLiteral("Cannot DELETE M because R exists."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from M")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from G")), 1);
    exec("delete R");
    exec("delete M where M_ID = 2");
    EXPECT_EQ(count(QStringLiteral("select count(*) from C")) + count(QStringLiteral("select count(*) from G")), 0);
}

TEST_F(GeneratedTriggers, AuditColumnsAndGuidAreFilledAndATracedUpdateIsTraced)
{
    exec("insert M(M_ID, NAME) values(1, 'one')");
    exec("insert M(M_ID, NAME, KRN_GUID) values(2, 'two', 'KEEP')");
    EXPECT_EQ(value(QStringLiteral("select KRN_CREATE_USER_ID from M where M_ID = 1")).toInt(), 7);
    EXPECT_EQ(value(QStringLiteral("select KRN_CREATE_DATABASE_ID from M where M_ID = 1")).toInt(), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from M where KRN_CREATE_DATE is null")), 0);
    const QString guid = value(QStringLiteral("select KRN_GUID from M where M_ID = 1")).toString();
    EXPECT_EQ(guid.size(), 36);
    EXPECT_TRUE(guid.startsWith(QLatin1Char('Z')));
    EXPECT_EQ(value(QStringLiteral("select KRN_GUID from M where M_ID = 2")).toString(), QStringLiteral("KEEP"));

    // An update cannot overwrite the creation stamps or the GUID.  (The
    // insert trigger's own updates fire the update trigger too, as on the
    // server: count the trace rows from here.)
    const int traced = count(QStringLiteral("select count(*) from KRN_SYS_TRACE"));
    exec("update M set NAME = 'uno', KRN_GUID = NULL, KRN_CREATE_USER_ID = 99 where M_ID = 1");
    EXPECT_EQ(value(QStringLiteral("select KRN_GUID from M where M_ID = 1")).toString(), guid);
    EXPECT_EQ(value(QStringLiteral("select KRN_CREATE_USER_ID from M where M_ID = 1")).toInt(), 7);
    EXPECT_EQ(value(QStringLiteral("select KRN_MODIFY_USER_ID from M where M_ID = 1")).toInt(), 7);
    EXPECT_EQ(value(QStringLiteral("select KRN_MODIFY_DATABASE_ID from M where M_ID = 1")).toInt(), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from M where M_ID = 1 and KRN_MODIFY_DATE is not null")), 1);

    EXPECT_EQ(count(QStringLiteral("select count(*) from KRN_SYS_TRACE")), traced + 1);
    EXPECT_GE(count(QStringLiteral("select count(*) from KRN_SYS_TRACE where TABLE_NAME = 'M' and REC_ID = 1 and "
                                   "ACTION = 'U' and EXTERNAL_USER_ID = 7 and KRN_GUID = ")
                    + SqlStr(guid)),
              1);
    // An untraced table writes no trace.
    exec("insert C(C_ID, M_ID) values(10, 1)");
    exec("update C set M_ID = 2 where C_ID = 10");
    EXPECT_EQ(count(QStringLiteral("select count(*) from KRN_SYS_TRACE")), traced + 1);
}

TEST_F(GeneratedTriggers, TriggersSwitchedOffDoNothing)
{
    exec("alter function dbo.TriggersEnabled() returns bit as begin return 0 end");
    exec("insert C(C_ID, M_ID) values(10, 99)");
    EXPECT_EQ(count(QStringLiteral("select count(*) from C where KRN_GUID is null")), 1);
}

TEST_F(GeneratedTriggers, ATriggerIsAlteredWhenItExistsAndDroppedWhenNoLongerWanted)
{
    TTableStruct ts;
    describe(ts, &access, QStringLiteral("M"));
    ts.UpgradeAction = uaAlter;
    ts.AuxFlagAction = faEnable;
    ts.AuxChanged = true;
    exec("update METATABLE set IS_AUX = 'T' where TABLE_NAME = 'M'");
    const qsizetype from = mark();
    TTriggerGenerator gen(ts);
    gen.BuildInsertTrigger();
    gen.BuildUpdateTrigger();
    gen.RebuildDeleteTriggers();
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name in ('tI_M', 'tU_M', 'tD_M')")), 0);
    EXPECT_EQ(journalCount(QStringLiteral("drop trigger dbo.tI_M"), from), 1);

    // C's update trigger is altered in place, its variables upper-cased.
    TTableStruct c;
    describe(c, &access, QStringLiteral("C"));
    c.UpgradeAction = uaAlter;
    const qsizetype before = mark();
    TTriggerGenerator(c).RebuildUpdateTrigger();
    EXPECT_EQ(c.ChangedTriggerParts, 0);
    const QStringList sent = journal(before);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().startsWith(QStringLiteral("alter trigger tU_C on C for UPDATE as\r\nbegin\r\n"
                                                      "declare  @ERRNO   int,")))
        << qPrintable(sent.last());
    EXPECT_EQ(c.WorkLines->Strings(0), QStringLiteral("alter trigger tU_C on C for UPDATE as"));

    // The free installer: create, alter, drop; nothing for a missing one.
    const auto install = [&](const QString &text) {
        TStringList lines;
        lines.SetText(text);
        CreateOrAlterTrigger(&access, QStringLiteral("tX_R"), 1, lines);
        return lines.Text();
    };
    EXPECT_EQ(install(QStringLiteral("trigger tX_R on R for INSERT as\r\nselect @@rowcount")),
              QStringLiteral("create trigger tX_R on R for INSERT as\r\nselect @@rowcount\r\n"));
    EXPECT_EQ(install(QStringLiteral("trigger tX_R on R for INSERT as\r\nselect 1")),
              QStringLiteral("alter trigger tX_R on R for INSERT as\r\nselect 1\r\n"));
    install(QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name = 'tX_R'")), 0);
    const qsizetype quiet = mark();
    install(QString());
    EXPECT_EQ(journalCount(QStringLiteral("drop trigger"), quiet), 0);
}

TEST_F(GeneratedTriggers, TheSigemsBlockWritesOneEventPerChangedRecordWhileSwitchedOn)
{
    exec("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int)");
    exec("create table fm_params(PRM_NAME varchar(30) not null, PRM_VALUE varchar(30))");
    exec("create table SIGEMS_EVENTS(SIGEMS_EVENTS_ID int not null primary key, REC_ID int, REC_TYPE varchar(1), "
         "ACTION_TYPE varchar(1), EXT_CODE varchar(100), CREATION_DATE datetime)");
    table(QStringLiteral("PATIENTS"),
          QStringLiteral("PATIENTS_ID int not null primary key, N_OMON varchar(20) null, SIGEMS_IPP varchar(20) null"));
    TTableStruct ts;
    describe(ts, &access, QStringLiteral("PATIENTS"));
    ts.UpgradeAction = uaAlter;
    TStringList body;
    body.Add(QStringLiteral("if not Update(SIGEMS_IPP)"));
    AddSigemsTriggerBlock(body, QStringLiteral("inserted"), QStringLiteral("N_OMON"), QStringLiteral("PATIENTS"),
                          QLatin1Char('P'), QLatin1Char('U'));
    meta(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"), {{"PATIENTS_ID", 1, true}},
         {QStringLiteral("UPDATE_BODY=") + SqlStr(body.Text())});
    TTriggerGenerator(ts).BuildUpdateTrigger();
    exec("insert PATIENTS(PATIENTS_ID, N_OMON) values(1, 'A1') insert PATIENTS(PATIENTS_ID, N_OMON) values(2, 'B2') "
         "insert PATIENTS(PATIENTS_ID, N_OMON) values(3, 'C3')");

    exec("update PATIENTS set N_OMON = N_OMON + 'x'");
    EXPECT_EQ(count(QStringLiteral("select count(*) from SIGEMS_EVENTS")), 0);

    exec("insert fm_params values('SIGEMS_CHECK_PAT', '1')");
    exec("update PATIENTS set N_OMON = N_OMON + 'y'");
    EXPECT_EQ(count(QStringLiteral("select count(*) from SIGEMS_EVENTS")), 3);
    EXPECT_EQ(count(QStringLiteral("select max(SIGEMS_EVENTS_ID) - min(SIGEMS_EVENTS_ID) from SIGEMS_EVENTS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from SIGEMS_EVENTS E, PATIENTS P where E.REC_ID = P.PATIENTS_ID "
                                   "and E.EXT_CODE = P.N_OMON and E.REC_TYPE = 'P' and E.ACTION_TYPE = 'U' "
                                   "and E.CREATION_DATE is not null")),
              3);
    // A change of SIGEMS_IPP alone writes no event.
    exec("update PATIENTS set SIGEMS_IPP = 'x'");
    EXPECT_EQ(count(QStringLiteral("select count(*) from SIGEMS_EVENTS")), 3);
}

TEST_F(GeneratedTriggers, ANewLinkRebuildsItsMastersDeleteTrigger)
{
    // D arrives later with two set-null links to M: M's delete trigger is
    // rebuilt once from the description of D and clears both references.
    table(QStringLiteral("D"), QStringLiteral("D_ID int not null primary key, M_ID int null, M2_ID int null"));
    meta(QStringLiteral("D"), QStringLiteral("D_ID"), {{"D_ID", 1, true}, {"M_ID", 1, false}, {"M2_ID", 1, false}});
    link(QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("M_ID"), QStringLiteral("M_ID"), QStringLiteral("N"));
    link(QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("M_ID"), QStringLiteral("M2_ID"), QStringLiteral("N"));
    const qsizetype from = mark();
    build(QStringLiteral("D"), {{"M", "M_ID", daSetNull}, {"M", "M2_ID", daSetNull}});
    EXPECT_EQ(journalCount(QStringLiteral("alter trigger tD_M on M for DELETE as"), from), 1);

    exec("insert M(M_ID) values(1) insert M(M_ID) values(2)");
    exec("insert D(D_ID, M_ID, M2_ID) values(1, 1, 2) insert D(D_ID, M_ID, M2_ID) values(2, 2, 1) "
         "insert D(D_ID, M_ID, M2_ID) values(3, NULL, NULL)");
    exec("delete M where M_ID = 1");
    EXPECT_EQ(count(QStringLiteral("select count(*) from D where M_ID is null")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D where M2_ID is null")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D")), 3);
}

TEST_F(GeneratedTriggers, AnOddTableNameReachesTheServerQuoted)
{
    exec("create table [O'D D](K int not null primary key, M_ID int not null, KRN_CREATE_DATE datetime null, "
         "KRN_CREATE_USER_ID int null, KRN_MODIFY_DATE datetime null, KRN_MODIFY_USER_ID int null, "
         "KRN_CREATE_DATABASE_ID int null, KRN_MODIFY_DATABASE_ID int null, KRN_GUID varchar(36) null)");
    meta(QStringLiteral("O'D D"), QStringLiteral("K"), {{"K", 1, true}, {"M_ID", 1, true}});
    link(QStringLiteral("M"), QStringLiteral("O'D D"), QStringLiteral("M_ID"), QStringLiteral("M_ID"), QStringLiteral("C"));
    build(QStringLiteral("O'D D"), {{"M", "M_ID", daCascade}});
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name like 't_[_]O''D D'")), 3);

    EXPECT_EQ(errorOf([&] { exec("insert [O'D D](K, M_ID) values(1, 5)"); }),
              QStringLiteral("Cannot INSERT O'D D because M does not exist."));
    exec("insert M(M_ID) values(5)");
    exec("insert [O'D D](K, M_ID) values(1, 5)");
    EXPECT_EQ(count(QStringLiteral("select count(*) from [O'D D] where KRN_CREATE_USER_ID = 7")), 1);
    exec("delete M");
    EXPECT_EQ(count(QStringLiteral("select count(*) from [O'D D]")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from KRN_SYS_DELETE_TRACE where TABLE_NAME = 'O''D D'")), 1);

    TTableStruct ts;
    describe(ts, &access, QStringLiteral("O'D D"));
    TTriggerGenerator(ts).DropTableTriggers();
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name like 't_[_]O''D D'")), 0);
}

// Within a run the delete trigger of a table reads the links of its children
// and of its masters once: it reads them again after a link written at the
// end it reads, a METATABLE row of a table they name dropped, a table's rows
// renamed, an auxiliary flag switched or a batch that writes links, and comes
// out as it would from the database, as do the rows the run keeps.
TEST_F(GeneratedTriggers, WithinARunADeleteTriggerReadsItsLinksAgainOnlyWhenTheyMayHaveChanged)
{
    exec("create table ROLEPERM(DBROLE_ID int, TABLE_NAME varchar(30), ACTION varchar(1), KIND int)");
    table(QStringLiteral("N1"), QStringLiteral("N1_ID int not null primary key, M_ID int null"));
    table(QStringLiteral("N2"), QStringLiteral("N2_ID int not null primary key, M_ID int null"));
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    ASSERT_NE(cache, nullptr);
    // The text of the table's delete trigger and the link joins it sent.
    const auto generate = [&](const char *table, int &joins) {
        TTableStruct ts;
        describe(ts, &access, QString::fromLatin1(table));
        const qsizetype from = mark();
        TTriggerGenerator(ts).GenerateDeleteTrigger(ts.TableName, ts.TableName);
        joins = journalCount(QStringLiteral("from TABLELINK L, METATABLE T"), from);
        return ts.WorkLines->Text();
    };
    const auto description = [&](const char *table, TTableStruct &ts) {
        describe(ts, &access, QString::fromLatin1(table));
        ts.BindWorkQueries(&access);
    };
    // The link of child to master on the master's key <master>_ID,
    // inserted (the old row replaced) or updated.
    const auto writeLink = [&](const char *child, const char *master, TDeleteAction action, bool insert) {
        TTableStruct ts;
        description(child, ts);
        const QString key = QString::fromLatin1(master) + QStringLiteral("_ID");
        TLinkItem *l = addLink(ts, QString::fromLatin1(master), key, action);
        l->MasterKeyFields = key;
        insert ? ts.InsertLinkRow(l) : ts.UpdateLinkRow(l);
    };
    // A new table's rows written as a create writes them, with its link to M.
    const auto created = [&](const char *child, TDeleteAction action) {
        TTableStruct ts;
        description(child, ts);
        addField(ts, QString::fromLatin1(child) + QStringLiteral("_ID"), dtInteger, true);
        addField(ts, QStringLiteral("M_ID"), dtInteger, false);
        addLink(ts, QStringLiteral("M"), QStringLiteral("M_ID"), action)->MasterKeyFields = QStringLiteral("M_ID");
        ts.DeleteTableMetadata();
        ts.InsertTableMetadata();
        ts.InsertLinkRows(true);
    };
    struct Step
    {
        const char *What;
        std::function<void()> Change;
        int MJoins, CJoins;
        bool MChanges = false; // M's trigger comes out other than before
    };
    const std::vector<Step> steps{
        // The links of a table to its masters are read once for all its
        // triggers: without one whose delete is refused ("X") the join of
        // them is not sent.
        {"first", [] {}, 1, 1},
        {"nothing written", [] {}, 0, 0},
        {"a link of C's child written", [&] { writeLink("G", "C", daSetNull, true); }, 0, 1},
        {"the link of C to M written", [&] { writeLink("C", "M", daNone, false); }, 1, 0},
        {"a new table's link to M without a delete action", [&] { created("N1", daNone); }, 0, 0},
        {"a new table's link to M with one", [&] { created("N2", daCascade); }, 1, 0, true},
        // Renamed links first: the link to S waits for S's METATABLE row,
        // and M's join read meanwhile leaves it out.
        {"the links of R renamed to S",
         [&] {
             TTableStruct r;
             description("R", r);
             r.RenameLinkAndRoleRows(QStringLiteral("S"));
         },
         1, 0, true},
        {"then the METATABLE and METAFIELD rows of R renamed to S",
         [&] {
             TTableStruct r;
             description("R", r);
             r.RenameTableMetadata(QStringLiteral("S"));
         },
         1, 0, true},
        {"S made auxiliary",
         [&] {
             TTableStruct r;
             description("S", r);
             r.AuxChanged = true;
             r.AuxFlagAction = faEnable;
             r.UpdateTableMetadata();
         },
         1, 1, true},
        {"the METATABLE row of G dropped",
         [&] {
             TTableStruct g;
             description("G", g);
             g.DeleteTableMetadata();
         },
         0, 1},
        // Now C's link to M refuses the delete of C: C's join reads it.
        {"a batch that writes links", [&] { exec("update TABLELINK set DEL_ACT = 'X' where CHILD = 'C'"); }, 1, 2,
         true},
    };
    // The tables' METATABLE, METAFIELD and TABLELINK rows as the run gives
    // them.
    const auto rows = [&] {
        QStringList out;
        for (const char *t : {"M", "C", "G", "R", "S"}) {
            const QString table = QString::fromLatin1(t);
            QStringList parents;
            for (const TRunLinkRow &l : cache->ChildLinks(&access, table))
                parents << l.Parent.trimmed() + QLatin1Char(':') + l.DelAct.trimmed();
            const TRunMetaRow &row = cache->MetaRow(&access, table);
            out << QStringLiteral("%1 %2 %3 fields %4 masters %5")
                       .arg(table, row.Found ? QStringLiteral("row") : QStringLiteral("no row"),
                            row.Cell("KEY_FIELDS").Text)
                       .arg(cache->FieldRows(&access, table).size())
                       .arg(parents.join(QLatin1Char(',')));
        }
        return out;
    };
    QString lastM;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.What);
        s.Change();
        int mJoins = 0, cJoins = 0, fresh = 0;
        const QStringList kept = rows();
        const QString m = generate("M", mJoins), c = generate("C", cJoins);
        EXPECT_EQ(mJoins, s.MJoins);
        EXPECT_EQ(cJoins, s.CJoins);
        cache->Clear();
        EXPECT_EQ(kept, rows());
        EXPECT_EQ(m, generate("M", fresh));
        EXPECT_EQ(c, generate("C", fresh));
        if (s.MChanges) {
            EXPECT_NE(m, lastM);
        }
        lastM = m;
    }
}


// Within a run a trigger made again of the same rows serves the text made
// before; a change of any row it is made of (a user part, a flag, a column's
// type or requiredness, a link's action, the key, the mirror keys) makes it
// anew.  Each step's texts, made twice within a run, come out as they do
// outside one.
TEST_F(GeneratedTriggers, WithinARunATriggerMadeAgainComesOutAsOutsideOne)
{
    // C's three triggers and M's delete trigger.
    const auto texts = [&] {
        QStringList out;
        TTableStruct c;
        describe(c, &access, QStringLiteral("C"));
        c.ChangedTriggerParts = 7;
        TTriggerGenerator gen(c);
        const auto take = [&](bool made) { out << (made ? c.WorkLines->Text() : QStringLiteral("<none>")); };
        take(gen.GenerateInsertTrigger());
        take(gen.GenerateUpdateTrigger());
        take(gen.GenerateDeleteTrigger(QStringLiteral("C"), QStringLiteral("C")));
        TTableStruct m;
        describe(m, &access, QStringLiteral("M"));
        m.ChangedTriggerParts = 7;
        out << (TTriggerGenerator(m).GenerateDeleteTrigger(QStringLiteral("M"), QStringLiteral("M"))
                    ? m.WorkLines->Text()
                    : QStringLiteral("<none>"));
        return out;
    };
    const std::vector<std::pair<const char *, const char *>> steps{
        {"as set up", ""},
        {"a user part of each trigger",
         "update METATABLE set INSERT_BODY = 'print 1', UPDATE_HEAD = '@A int', DELETE_BODY = 'print 3' "
         "where TABLE_NAME = 'C'"},
        {"traced", "update METATABLE set TRACE_LOG = 'T' where TABLE_NAME = 'C'"},
        {"replicated", "update METATABLE set REPL = 1 where TABLE_NAME = 'C'"},
        {"a key that is no integer", "update METAFIELD set DATATYPE = 3 where TABLE_NAME = 'C' and FIELD_NAME = 'C_ID'"},
        {"a reference no longer required",
         "update METAFIELD set REQUIRED = 0 where TABLE_NAME = 'C' and FIELD_NAME = 'M_ID'"},
        {"the link to M clears the reference", "update TABLELINK set DEL_ACT = 'N' where CHILD = 'C'"},
        {"mirror keys", "update METATABLE set MIRROR_KEY_FIELDS = 'C_ID=M_ID' where TABLE_NAME = 'C'"},
        {"another key", "update METATABLE set KEY_FIELDS = 'M_ID' where TABLE_NAME = 'C'"},
    };
    QStringList last;
    for (const auto &[what, change] : steps) {
        SCOPED_TRACE(what);
        if (*change)
            exec(change);
        const QStringList outside = texts();
        QStringList first, again;
        {
            const TRunCacheScope run(&access);
            first = texts();
            again = texts();
        }
        EXPECT_EQ(first, outside);
        EXPECT_EQ(again, outside);
        if (*change) {
            EXPECT_NE(outside, last);
        }
        last = outside;
    }
}
