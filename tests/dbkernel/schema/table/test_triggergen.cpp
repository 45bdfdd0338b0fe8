// The texts of generated triggers against golden files (one per case, in
// triggergen/, CR LF, byte for byte), and when a trigger is called for.
// ORV_UPDATE_GOLDEN=1 rewrites the files from what the generator builds.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "tests/dbkernel/schema/table/triggergen_fixture.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace test_triggergen_cpp {

QString goldenPath(const QString &name)
{
    return QStringLiteral(ORV_TEST_FIXTURES "/../dbkernel/schema/table/triggergen/") + name + QStringLiteral(".sql");
}

// Masters and children of every kind (rows only, no tables):
//   DEPT (traced) <-X- PERSON (replicated) <- NOTE N, CARD C, MEMO blank,
//   BILL R, LOGROW C (auxiliary), PASS X, VISIT C;
//   VISIT -> DOCTOR (blank), ROOM (two columns, N), SLOT (two columns, X);
//   PATIENTS (replicated, PATIENTS_ID); HOOKED (user parts); MIRROR1 and
//   MIRROR2 (mirror keys); AUXT (auxiliary); VPERSON (a view).
class TriggerTexts : public triggergen_fixture::TriggerDbTest
{
protected:
    TriggerTexts() : TriggerDbTest(QStringLiteral("triggergen_texts")) {}

    void SetUp() override
    {
        TriggerDbTest::SetUp();
        const auto child = [&](const char *name, const char *key, const char *ref, const char *action,
                               const QStringList &extra = {}) {
            const QString n = QString::fromLatin1(name);
            meta(n, QString::fromLatin1(key), {{key, 1, true}, {ref, 1, false}}, extra);
            link(QStringLiteral("PERSON"), n, QStringLiteral("PERSON_ID"), QString::fromLatin1(ref),
                 QString::fromLatin1(action));
        };
        meta(QStringLiteral("DEPT"), QStringLiteral("DEPT_ID"), {{"DEPT_ID", 1, true}}, {QStringLiteral("TRACE_LOG='T'")});
        meta(QStringLiteral("PERSON"), QStringLiteral("PERSON_ID"), {{"PERSON_ID", 2, true}, {"DEPT_ID", 1, false}},
             {QStringLiteral("REPL=1")});
        link(QStringLiteral("DEPT"), QStringLiteral("PERSON"), QStringLiteral("DEPT_ID"), QStringLiteral("DEPT_ID"),
             QStringLiteral("X"));
        child("NOTE", "NOTE_ID", "PERSON_ID", "N");
        child("CARD", "CARD_ID", "OWNER_ID", "C");
        child("MEMO", "MEMO_ID", "PERSON_ID", " ");
        child("BILL", "BILL_ID", "PAYER_ID", "R");
        child("LOGROW", "LOGROW_ID", "PERSON_ID", "C", {QStringLiteral("IS_AUX='T'")});
        child("PASS", "PASS_ID", "PERSON_ID", "X");

        meta(QStringLiteral("DOCTOR"), QStringLiteral("DOCTOR_CODE"), {{"DOCTOR_CODE", 3, true}});
        meta(QStringLiteral("ROOM"), QStringLiteral("FLOOR_NO,ROOM_NO"), {{"FLOOR_NO", 1, true}, {"ROOM_NO", 1, true}});
        meta(QStringLiteral("SLOT"), QStringLiteral("DAY_NO,SLOT_NO"), {{"DAY_NO", 1, true}, {"SLOT_NO", 1, true}});
        meta(QStringLiteral("VISIT"), QStringLiteral("VISIT_ID"),
             {{"VISIT_ID", 1, true}, {"PERSON_ID", 1, true}, {"DOCTOR_CODE", 3, false}, {"ROOM_FLOOR", 1, false},
              {"ROOM_NO", 1, false}, {"SLOT_DAY", 1, true}, {"SLOT_NO", 1, true}});
        link(QStringLiteral("PERSON"), QStringLiteral("VISIT"), QStringLiteral("PERSON_ID"), QStringLiteral("PERSON_ID"),
             QStringLiteral("C"));
        link(QStringLiteral("DOCTOR"), QStringLiteral("VISIT"), QStringLiteral("DOCTOR_CODE"),
             QStringLiteral("DOCTOR_CODE"), QStringLiteral(" "));
        link(QStringLiteral("ROOM"), QStringLiteral("VISIT"), QStringLiteral("FLOOR_NO,ROOM_NO"),
             QStringLiteral("ROOM_FLOOR,ROOM_NO"), QStringLiteral("N"));
        link(QStringLiteral("SLOT"), QStringLiteral("VISIT"), QStringLiteral("DAY_NO,SLOT_NO"),
             QStringLiteral("SLOT_DAY,SLOT_NO"), QStringLiteral("X"));

        meta(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"), {{"PATIENTS_ID", 1, true}},
             {QStringLiteral("REPL=1")});
        meta(QStringLiteral("HOOKED"), QStringLiteral("HOOKED_ID"), {{"HOOKED_ID", 1, true}},
             {QStringLiteral("INSERT_HEAD='@Count int,\r\n@Name varchar(30)'"),
              QStringLiteral("INSERT_BODY='select @Count = count(*) from inserted\r\nif @Count > 10\r\n  return\r\n'"),
              QStringLiteral("UPDATE_HEAD='@Changed int'"),
              QStringLiteral("UPDATE_BODY='if update(HOOKED_ID)\r\n  select @Changed = 1'"),
              QStringLiteral("DELETE_HEAD='@Gone int'"), QStringLiteral("DELETE_BODY='select @Gone = @numrows'")});
        meta(QStringLiteral("MIRROR1"), QStringLiteral("M1_ID"), {{"M1_ID", 1, true}},
             {QStringLiteral("MIRROR_KEY_FIELDS='M1_ID=M1_COPY'")});
        meta(QStringLiteral("MIRROR2"), QStringLiteral("A_ID,B_ID"), {{"A_ID", 1, true}, {"B_ID", 1, true}},
             {QStringLiteral("MIRROR_KEY_FIELDS='A_ID=A_MIRROR,B_ID=B_MIRROR'")});
        meta(QStringLiteral("AUXT"), QStringLiteral("AUXT_ID"), {{"AUXT_ID", 1, true}},
             {QStringLiteral("IS_AUX='T'"), QStringLiteral("INSERT_BODY='select 1'")});
        meta(QStringLiteral("VPERSON"), QStringLiteral("PERSON_ID"), {{"PERSON_ID", 1, true}},
             {QStringLiteral("OBJECT_KIND='V'")});
    }

    // An alter description of the table whose three trigger parts changed.
    void describeTable(TTableStruct &ts, const QString &name)
    {
        describe(ts, &access, name);
        ts.UpgradeAction = uaAlter;
        ts.ChangedTriggerParts = 7;
    }
};

struct GoldenCase
{
    const char *File;
    const char *Table;
    char Kind; // I, U or D
    int ServerType;
};

const GoldenCase kGoldenCases[] = {
    {"sql_insert_visit", "VISIT", 'I', 1},      // nullable and required links of one and two columns
    {"sql_delete_person", "PERSON", 'D', 1},    // every action, refusals first; no-delete as a child
    {"sql_delete_room", "ROOM", 'D', 1},        // two-column set-null, composite key: no delete trace
    {"sql_delete_slot", "SLOT", 'D', 1},        // two-column no-delete seen from the master
    {"sql_delete_visit", "VISIT", 'D', 1},      // two-column no-delete check of the child
    {"sql_update_dept", "DEPT", 'U', 1},        // traced
    {"sql_delete_dept", "DEPT", 'D', 1},        // traced, integer key
    {"sql_insert_patients", "PATIENTS", 'I', 1}, // replicated with PATIENTS_ID
    {"sql_insert_person", "PERSON", 'I', 1},    // replicated without PATIENTS_ID
    {"sql_update_patients", "PATIENTS", 'U', 1},
    {"sql_delete_patients", "PATIENTS", 'D', 1},
    {"sql_insert_mirror1", "MIRROR1", 'I', 1},
    {"sql_insert_mirror2", "MIRROR2", 'I', 1},
    {"sql_insert_hooked", "HOOKED", 'I', 1},    // user heads and bodies
    {"sql_update_hooked", "HOOKED", 'U', 1},
    {"sql_delete_hooked", "HOOKED", 'D', 1},
    {"ora_insert_visit", "VISIT", 'I', 2},
    {"ora_update_dept", "DEPT", 'U', 2},
    {"ora_update_hooked", "HOOKED", 'U', 2},
    {"ora_delete_dept", "DEPT", 'D', 2}, // traced
    {"ora_delete_person", "PERSON", 'D', 2},
    {"ora_delete_visit", "VISIT", 'D', 2},
    {"ora_insert_hooked", "HOOKED", 'I', 2},
};

} // namespace test_triggergen_cpp

using test_triggergen_cpp::TriggerTexts;

TEST_F(TriggerTexts, GoldenTexts)
{
    const bool update = std::getenv("ORV_UPDATE_GOLDEN") != nullptr;
    for (const test_triggergen_cpp::GoldenCase &c : test_triggergen_cpp::kGoldenCases) {
        SCOPED_TRACE(c.File);
        TTableStruct ts;
        const QString table = QString::fromLatin1(c.Table);
        describeTable(ts, table);
        if (table == QLatin1String("VISIT")) {
            addField(ts, QStringLiteral("VISIT_ID"), dtInteger, true);
            addField(ts, QStringLiteral("PERSON_ID"), dtInteger, true);
            addField(ts, QStringLiteral("DOCTOR_CODE"), dtString, false);
        }
        TTriggerGenerator gen(ts);
        gen.ServerType = c.ServerType;
        const bool built = c.Kind == 'I'   ? gen.GenerateInsertTrigger()
                           : c.Kind == 'U' ? gen.GenerateUpdateTrigger()
                                           : gen.GenerateDeleteTrigger(table, table);
        ASSERT_TRUE(built);
        const QByteArray text = ts.WorkLines->Text().toUtf8();
        QFile f(test_triggergen_cpp::goldenPath(QString::fromLatin1(c.File)));
        if (update) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QString::fromUtf8(text));
    }
}

TEST_F(TriggerTexts, WhenATriggerIsCalledFor)
{
    // An alter that changes nothing: no trigger is touched.
    {
        TTableStruct ts;
        describe(ts, &access, QStringLiteral("DEPT"));
        ts.UpgradeAction = uaAlter;
        ts.WorkLines->Add(QStringLiteral("untouched"));
        TTriggerGenerator gen(ts);
        EXPECT_FALSE(gen.GenerateInsertTrigger());
        EXPECT_FALSE(gen.GenerateUpdateTrigger());
        EXPECT_FALSE(gen.GenerateDeleteTrigger(QStringLiteral("DEPT"), QStringLiteral("DEPT")));
        EXPECT_EQ(ts.WorkLines->Text(), QStringLiteral("untouched\r\n"));
        // Switching the trace on calls for the update and delete triggers.
        ts.TraceLogAction = tlaEnable;
        EXPECT_FALSE(gen.GenerateInsertTrigger());
        EXPECT_TRUE(gen.GenerateUpdateTrigger());
        EXPECT_TRUE(gen.GenerateDeleteTrigger(QStringLiteral("DEPT"), QStringLiteral("DEPT")));
    }
    // User parts, mirror keys or a new link call for the insert trigger.
    for (const char *table : {"HOOKED", "MIRROR1"}) {
        TTableStruct ts;
        describe(ts, &access, QString::fromLatin1(table));
        ts.UpgradeAction = uaAlter;
        EXPECT_TRUE(TTriggerGenerator(ts).GenerateInsertTrigger()) << table;
    }
    // A view gets no insert trigger, even with links.
    {
        TTableStruct ts;
        describe(ts, &access, QStringLiteral("VPERSON"));
        addLink(ts, QStringLiteral("DEPT"), QStringLiteral("DEPT_ID"), daNone);
        ts.ChangedTriggerParts = 7;
        EXPECT_FALSE(TTriggerGenerator(ts).GenerateInsertTrigger());
    }
}

TEST_F(TriggerTexts, EmptyTextsDropTheTrigger)
{
    // An auxiliary table has no insert or update trigger, and no delete
    // trigger while METATABLE says auxiliary.
    TTableStruct aux;
    describe(aux, &access, QStringLiteral("AUXT"));
    aux.AuxFlagAction = faEnable;
    aux.AuxChanged = true;
    TTriggerGenerator gen(aux);
    for (int serverType : {1, 2}) {
        gen.ServerType = serverType;
        ASSERT_TRUE(gen.GenerateInsertTrigger());
        EXPECT_EQ(aux.WorkLines->Count(), 0);
        ASSERT_TRUE(gen.GenerateUpdateTrigger());
        EXPECT_EQ(aux.WorkLines->Count(), 0);
        ASSERT_TRUE(gen.GenerateDeleteTrigger(QStringLiteral("AUXT"), QStringLiteral("AUXT")));
        EXPECT_EQ(aux.WorkLines->Count(), 0);
    }
    // A text key, no parts, replication or trace, and only a link without
    // action towards it: no delete trigger.
    TTableStruct doctor;
    describe(doctor, &access, QStringLiteral("DOCTOR"));
    doctor.ChangedTriggerParts = 4;
    ASSERT_TRUE(TTriggerGenerator(doctor).GenerateDeleteTrigger(QStringLiteral("DOCTOR"), QStringLiteral("DOCTOR")));
    EXPECT_EQ(doctor.WorkLines->Count(), 0);
    // Oracle: no update trigger without user parts or trace.
    TTableStruct patients;
    describe(patients, &access, QStringLiteral("PATIENTS"));
    patients.ChangedTriggerParts = 2;
    TTriggerGenerator ora(patients);
    ora.ServerType = 2;
    ASSERT_TRUE(ora.GenerateUpdateTrigger());
    EXPECT_EQ(patients.WorkLines->Count(), 0);
}

TEST_F(TriggerTexts, BadMetadataGivesAClearError)
{
    struct Case
    {
        const char *Setup, *Table;
        char Kind;
        const char *Message;
    } cases[] = {
        {"insert TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT) values('DEPT', 'NOTE', 'DEPT_ID', "
         "'A_ID,B_ID', 'C')",
         "NOTE", 'I', "Link of NOTE to DEPT: its key fields (DEPT_ID) and reference fields (A_ID,B_ID) do not pair up."},
        {"update METATABLE set MIRROR_KEY_FIELDS = 'M1_ID' where TABLE_NAME = 'MIRROR1'", "MIRROR1", 'I',
         "Table MIRROR1: the mirror key pair \"M1_ID\" is not key=mirror."},
        {"update METATABLE set KEY_FIELDS = '' where TABLE_NAME = 'DEPT'", "DEPT", 'U',
         "Table DEPT has no key fields for its generated triggers."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        exec(c.Setup);
        TTableStruct ts;
        describeTable(ts, QString::fromLatin1(c.Table));
        TTriggerGenerator gen(ts);
        QString message;
        try {
            if (c.Kind == 'I')
                gen.GenerateInsertTrigger();
            else
                gen.GenerateUpdateTrigger();
        } catch (const EDBKernelError &e) {
            message = e.Message();
        }
        EXPECT_EQ(message, QString::fromLatin1(c.Message));
    }
    // A description without access.
    TTableStruct orphan;
    orphan.TableName = QStringLiteral("DEPT");
    EXPECT_THROW(TTriggerGenerator gen(orphan), EDBKernelError);
}

TEST_F(TriggerTexts, NamesAndValuesAreQuoted)
{
    meta(QStringLiteral("O'D]D"), QStringLiteral("KEY ID"), {{"KEY ID", 1, true}});
    TTableStruct ts;
    describeTable(ts, QStringLiteral("O'D]D"));
    TTriggerGenerator gen(ts);
    ASSERT_TRUE(gen.GenerateUpdateTrigger());
    const QString text = ts.WorkLines->Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("trigger [tU_O'D]]D] on [O'D]]D] for UPDATE as\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("if TRIGGER_NESTLEVEL(OBJECT_ID('[tU_O''D]]D]')) > 1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("where t.[KEY ID] = i.[KEY ID]\r\n  and i.[KEY ID] = d.[KEY ID]\r\n")));
}

TEST(SigemsTriggerBlock, AppendsTheBlockAsItStands)
{
    TStringList lines;
    lines.Add(QStringLiteral("if not Update(SIGEMS_IPP)"));
    AddSigemsTriggerBlock(lines, QStringLiteral("inserted"), QStringLiteral("N_OMON"), QStringLiteral("PATIENTS"),
                          QLatin1Char('P'), QLatin1Char('U'));
    QFile f(test_triggergen_cpp::goldenPath(QStringLiteral("sigems_block")));
    if (std::getenv("ORV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.Text().toUtf8());
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), lines.Text());
}

TEST(TriggerTableOf, NamesTheTableAfterOnOrNothing)
{
    const struct
    {
        const char *Line, *Table;
    } cases[] = {
        {"trigger tI_DEPT on DEPT for INSERT as", "DEPT"},
        {"alter trigger [tD_A] on dbo.PERSON for DELETE as", "PERSON"},
        {" \tCREATE\r\nTRIGGER tU_X ON Dbo.Visit_2\tfor UPDATE as", "Visit_2"},
        {"create trigger tI_DBO on dbo for INSERT as", "dbo"},
        // Not of the form: no blank after the table, a quoted or owned
        // table, a trigger name with a blank or none, a keyword run into
        // the next word.
        {"trigger tI_DEPT on DEPT", ""},
        {"trigger tI_X on [X Y] for INSERT as", ""},
        {"trigger tI_X on sales.X for INSERT as", ""},
        {"trigger tI_X on dbo.[X] for INSERT as", ""},
        {"trigger [tD_A B] on PERSON for DELETE as", ""},
        {"trigger on X for INSERT as", ""},
        {"createtrigger tI_X on X for INSERT as", ""},
        {"create or replace trigger tI_X after INSERT on X for each row", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(triggergen_cpp::triggerTableOf(QString::fromLatin1(c.Line)), QString::fromLatin1(c.Table)) << c.Line;
}
