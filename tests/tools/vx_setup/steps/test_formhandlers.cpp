// The data handlers of the form versions on databases made by the
// program's own run: the hand-over to the conversion of old databases, the
// re-keying of CODEBASE, the rights tables and the user logins.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "tests/support/query_rows.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace test_formhandlers_cpp {

class FormHandlers : public stepdb::StepDatabase
{
protected:
    QString rows(const QString &sql) { return test_support::RowsText(access, sql); }
    bool exists(const char *object)
    {
        return !test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(object)))
                    .isNull();
    }
    bool hasIndex(const char *table, const char *index)
    {
        return test_support::Value(access, QStringLiteral("select count(*) from dbo.sysindexes where id = "
                                                          "object_id('%1') and name = '%2'")
                                               .arg(QLatin1String(table), QLatin1String(index)))
                   .toInt() == 1;
    }
};

// The conversion is handed the stored version from 410 up to 45001; below
// and from 45002 on nothing happens, and a database in the range that the
// host cannot convert stops the version.
TEST_F(FormHandlers, OldDatabasesAreHandedToTheConversion)
{
    OpenAt(45200);
    struct Case
    {
        int stored;
        bool converts;   // what the conversion answers
        bool called, raises;
    };
    const Case cases[] = {
        {409, true, false, false},  {410, true, true, false},    {45001, true, true, false},
        {45002, true, false, false}, {45001, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        access.ExecSQL(QStringLiteral("update VERSION set VERSION = %1 where MODULE = 'DATABASE'").arg(c.stored));
        TdmMedicine dm;
        TStepRunHost host(&access);
        QList<int> calls;
        host.LegacyConversion = [&](int stored) {
            calls << stored;
            return c.converts;
        };
        dm.SetHost(&host);
        bool cont = true;
        if (c.raises) {
            try {
                dm.dbv45201BeforeExecute(nullptr, cont);
                ADD_FAILURE() << "no error";
            } catch (const EDBKernelError &e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("DATABASE version 45001"))) << e.Message().toStdString();
            }
        } else {
            dm.dbv45201BeforeExecute(nullptr, cont);
        }
        EXPECT_EQ(calls, c.called ? QList<int>{c.stored} : QList<int>{});
        dm.SetHost(nullptr);
    }
}

// Through the program's own run: a database at 45001 is converted to 45002
// before the tables of 45201 are applied.
TEST_F(FormHandlers, AnOldDatabaseIsConvertedBefore45201)
{
    OpenAt(45200);
    access.ExecSQL(QStringLiteral("update VERSION set VERSION = 45001 where MODULE = 'DATABASE'"));
    const stepdb::TChainRun run = RunTo(45201);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    const qsizetype converted = run.Log.indexOf(QStringLiteral("DBVersion: 45002"));
    EXPECT_GT(converted, run.Log.indexOf(QStringLiteral("DBVersion: dbv45201"))) << run.Log.toStdString();
    EXPECT_LT(converted, run.Log.indexOf(QStringLiteral("Table LM_QC_TEST created."))) << run.Log.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 45201);
}

// 45310: each CODEBASE row takes the key of the first glossary row that
// points to it; a row no glossary row points to is deleted.
TEST_F(FormHandlers, CodebaseRowsTakeTheKeysOfTheirGlossaryRows)
{
    OpenBefore(45310);
    // GLOSS_ID is still the old field number, GLOSS.CODEBASE_ID points back.
    access.ExecSQL(QStringLiteral("insert CODEBASE(CODEBASE_ID, GLOSS_ID) values(1, 100) "
                                  "insert CODEBASE(CODEBASE_ID, GLOSS_ID) values(2, 200) "
                                  "insert CODEBASE(CODEBASE_ID, GLOSS_ID) values(3, 300) "
                                  "insert CODEBASE(CODEBASE_ID, GLOSS_ID) values(4, 100) "
                                  "insert GLOSS(GLOSS_ID, CODEBASE_ID) values(7, 100) "
                                  "insert GLOSS(GLOSS_ID, CODEBASE_ID) values(9, 300) "
                                  "insert GLOSS(GLOSS_ID, CODEBASE_ID) values(8, 300)"));
    const stepdb::TChainRun run = RunTo(45310);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    // 2 matched nothing; 3 matched two rows and took the first; two rows
    // may share one glossary row.
    EXPECT_EQ(rows(QStringLiteral("select CODEBASE_ID, GLOSS_ID from CODEBASE order by CODEBASE_ID")),
              QStringLiteral("1|7;3|8;4|7"));
    // A key counter is not below its table's keys.
    EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from ID_VALUES where KEY_NAME = 'GLOSS' "
                                                         "and LAST_VALUE < 9"))
                  .toInt(),
              0);
}

// 45312: the rights tables exist afterwards, their users being MEDECINS.
// When the version fails after its handler, the handler's tables stay and
// a later run repeats the whole version.
TEST_F(FormHandlers, TheRightsTablesStayWhenTheVersionFailsAndTheRerunRepeatsIt)
{
    OpenBefore(45312);
    // A view of the same name blocks the version's last table.
    access.ExecSQL(QStringLiteral("create view PL_LINK as select 1 as X"));
    stepdb::TChainRun run = RunTo(45312);
    ASSERT_FALSE(run.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 45311);
    for (const char *table : {"RT_ROLE", "RT_USER", "RT_GLOB"})
        EXPECT_TRUE(exists(table)) << table;
    EXPECT_FALSE(test_support::Value(access, QStringLiteral("select col_length('RT_USER', 'MEDECINS_ID')")).isNull());

    EXPECT_FALSE(exists("PL_ROLE"));
    access.ExecSQL(QStringLiteral("drop view PL_LINK"));
    run = RunTo(45312);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 45312);
    EXPECT_TRUE(run.Log.contains(QStringLiteral("DBVersion: dbv45312"))) << run.Log.toStdString();
    EXPECT_TRUE(exists("PL_ROLE"));
    EXPECT_TRUE(exists("PL_LINK"));
}

class UserLogins : public FormHandlers
{
protected:
    void insertUser(int id, const QString &nom, const QString &prenom, const QString &flags)
    {
        const auto text = [](const QString &v) {
            return v.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(v);
        };
        access.ExecSQL(QStringLiteral("insert MEDECINS(MEDECINS_ID, NOM, PRENOM, SYSTEM_FLAGS) values(%1, %2, %3, %4)")
                           .arg(QString::number(id), text(nom), text(prenom), text(flags)));
    }
    QString users() { return rows(QStringLiteral("select NOM, PRENOM, LOGIN, LOGIN_ACTION from MEDECINS order by "
                                                  "MEDECINS_ID")); }
};

// 45314: homonyms numbered in key order whatever their case, a name that
// fills its column cut by three characters first, an empty family name
// "???", the logins by row number, and "sa" for the longest administrator
// flags (the first of equals); the unique indexes come afterwards.
TEST_F(UserLogins, HomonymsAreNumberedAndTheAdministratorLogsInAsSa)
{
    OpenBefore(45314);
    const QString full(40, QLatin1Char('A'));
    insertUser(1, QStringLiteral("Petrov"), QStringLiteral("Ivan"), QStringLiteral("US"));
    insertUser(2, QStringLiteral("PETROV"), QStringLiteral("IVAN"), QStringLiteral("US CO"));
    insertUser(3, QStringLiteral("petrov"), QStringLiteral("ivan"), QStringLiteral("CO US RE"));
    insertUser(4, QString(), QStringLiteral("Nobody"), QString());
    insertUser(5, QStringLiteral("Long"), full, QStringLiteral("RE CO US"));
    insertUser(6, QStringLiteral("Long"), full, QStringLiteral("US RE RE RE RE"));
    insertUser(7, QStringLiteral("Petrov"), QStringLiteral("Ivan 1"), QString());
    const stepdb::TChainRun run = RunTo(45314);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    const QString cut = full.left(37);
    EXPECT_EQ(users(), QStringList({"Petrov|Ivan|LOGIN1|0", "PETROV|IVAN 2|LOGIN2|0", "petrov|ivan 3|sa|0",
                                    "???|Nobody|LOGIN4|0", "Long|" + full + "|LOGIN5|0", "Long|" + cut + " 1|LOGIN6|0",
                                    "Petrov|Ivan 1|LOGIN7|0"})
                           .join(u';'));
    EXPECT_TRUE(run.Log.contains(QStringLiteral("MEDECINS_ID 3"))) << run.Log.toStdString();
    EXPECT_TRUE(hasIndex("MEDECINS", "NomPrenom"));
    EXPECT_TRUE(hasIndex("MEDECINS", "LoginLogin2"));
}

// Without administrator flags a user "Administrator" is added; without any
// user at all, too.
TEST_F(UserLogins, WithoutAdministratorFlagsAnAdministratorIsAdded)
{
    struct Case
    {
        bool withUser;
        const char *expected;
    };
    const Case cases[] = {
        {false, "Administrator|NULL|sa|NULL"},
        {true, "Sidorov|Petr|LOGIN1|0;Administrator|NULL|sa|NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        OpenBefore(45314);
        if (c.withUser)
            insertUser(1, QStringLiteral("Sidorov"), QStringLiteral("Petr"), QStringLiteral("US RE"));
        const stepdb::TChainRun run = RunTo(45314);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(users(), QLatin1String(c.expected));
        EXPECT_EQ(rows(QStringLiteral("select SYSTEM_FLAGS from MEDECINS where LOGIN = 'sa'")),
                  QStringLiteral("*US RE CO CM SR AN CR DD BM EO CP EM"));
        EXPECT_TRUE(run.Log.contains(QStringLiteral("\"Administrator\""))) << run.Log.toStdString();
    }
}

// More homonyms than a cut name leaves room for: the version stops, naming
// the row, and nothing is written.
TEST_F(UserLogins, AHomonymNumberThatNoLongerFitsStopsTheVersion)
{
    OpenBefore(45314);
    access.ExecSQL(QStringLiteral("declare @i int set @i = 1 "
                                  "while @i <= 101 begin "
                                  "insert MEDECINS(MEDECINS_ID, NOM, PRENOM) values(@i, 'Same', replicate('B', 40)) "
                                  "set @i = @i + 1 end"));
    const stepdb::TChainRun run = RunTo(45314);
    ASSERT_FALSE(run.Ok);
    EXPECT_TRUE(run.Error.contains(QStringLiteral("MEDECINS row 101"))) << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 45313);
    EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from MEDECINS where LOGIN is not null or "
                                                         "PRENOM <> replicate('B', 40)"))
                  .toInt(),
              0);
    EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from MEDECINS")).toInt(), 101);
}

} // namespace test_formhandlers_cpp
