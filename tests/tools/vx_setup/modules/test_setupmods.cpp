// The module setups of jobs, messaging, resources, action trace and custom
// error messages on the stand-in: each goes from nothing to its last
// version and a second run changes nothing; the jobs' registration, the
// messaging procedures and the Agent job.
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/modules/ressetup.h"

#include <gtest/gtest.h>

namespace test_setupmods_cpp {

class SetupMods : public setupmods_fixture::SetupModsDb
{
protected:
    SetupMods() : SetupModsDb(QStringLiteral("setupmods")) {}
};

// One case of the test below: upgrade with setup to last, then expect that number stored under
// module and every name in tables both in the database and in METATABLE.
struct ModuleCase
{
    const char *module;
    TModuleSetupClass setup;
    int last;
    QStringList tables;
};

TEST_F(SetupMods, EveryModuleGoesFromNothingToItsLastVersionAndASecondRunChangesNothing)
{
    const QList<ModuleCase> cases = {
        {"JOBS", TModuleSetup::ClassRef<TdmJobSetup>(), 6, {"JOB_CATEGORIES", "JOBS", "JOB_SHEDULE"}},
        {"RESOURCES", TModuleSetup::ClassRef<TResourcesSetup>(), 20,
         {"RES_LIST", "RES_ALIAS", "RES_LINKS", "RES_MODULES", "RES_MODULES_LINKS", "RES_MODULES_USES",
          "RES_MODULES_TABLES", "RES_MAPPING_RECORDS", "RES_IMPORT_DELETED_LINKS_LOG", "RES_FOLDERS",
          "RES_FOLDERS_LINKS", "RES_DESCRIPTIONS", "RES_DESCRIPTIONS_HIS"}},
        {"ActionTrace", TModuleSetup::ClassRef<TdmActionTraceSetup>(), 1, {"KRN_SYS_ACTION", "KRN_SYS_ACTION_TRACE"}},
        {"KRN_CUSTOM_ERR_MSG", TModuleSetup::ClassRef<TdmKrnCustomErrMsgSetup>(), 1, {"KRN_CUSTOM_ERROR_MESSAGE"}},
        {"MESSAGING", TModuleSetup::ClassRef<TMessagingSetup>(), 12,
         {"MSG_MESSAGES", "MSG_RECEIVING", "MSG_EVENT_QUERIES", "MSG_EVENT_MAPPING"}},
    };
    // The cases share one database, so each module is upgraded beside the tables of those before
    // it.
    for (const ModuleCase &c : cases) {
        SCOPED_TRACE(c.module);
        TModuleSetup::UpgradeModule(c.setup, &access, c.last);
        EXPECT_EQ(stored(QLatin1String(c.module)), c.last);
        for (const QString &t : c.tables) {
            EXPECT_TRUE(TableExistsInDatabase(t, &access)) << t.toStdString();
            // Exactly one row, so a table registered twice fails as well.
            EXPECT_EQ(value(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = '%1'").arg(t)), 1) << t.toStdString();
        }
        // Taken after the first run, so that only the writes of the second one are counted.
        const qsizetype before = mark();
        TModuleSetup::UpgradeModule(c.setup, &access, c.last);
        EXPECT_TRUE(writes(before).isEmpty()) << writes(before).join(u'\n').toStdString();
    }
}

TEST_F(SetupMods, ResourceModulesGetMinorVersionsAndDescriptionsKeepTheirHistory)
{
    // Stops at version 13 to put in a module row first; the rest of the upgrade must then give
    // that existing row a minor version of 1.
    TModuleSetup::UpgradeModule<TResourcesSetup>(&access, 13);
    access.ExecSQL(QStringLiteral("insert RES_MODULES(MODULES_ID, CODE, VERSION) values(1, 'M1', 3)"));
    TModuleSetup::UpgradeModule<TResourcesSetup>(&access, TResourcesSetup::LastVersion);
    EXPECT_EQ(value(QStringLiteral("select VERSION_MINOR from RES_MODULES where MODULES_ID = 1")), 1);

    access.ExecSQL(QStringLiteral("insert RES_LIST(RESOURCE_ID, RESOURCE_CODE) values(1, 'R1')"));
    access.ExecSQL(QStringLiteral("insert RES_DESCRIPTIONS(RES_DESCRIPTIONS_ID, RESOURCE_ID, DESCRIPTION) "
                                  "values(1, 1, 'first text')"));
    // A change that leaves DESCRIPTION alone must add no history row; only the change of text
    // further down does.
    access.ExecSQL(QStringLiteral("update RES_DESCRIPTIONS set DESCRIPTION_TYPE = 2"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from RES_DESCRIPTIONS_HIS")), 0);
    access.ExecSQL(QStringLiteral("update RES_DESCRIPTIONS set DESCRIPTION = 'second text'"));
    // The history holds the text from before the update, together with the user who made it.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select DESCRIPTION from RES_DESCRIPTIONS_HIS where "
                                                "RES_DESCRIPTIONS_ID = 1 and UPDATE_USER is not null"))
                  .toString(),
              QStringLiteral("first text"));
}

TEST_F(SetupMods, DeadMessagesGoUnlessSomeoneSavedThem)
{
    TModuleSetup::UpgradeModule<TMessagingSetup>(&access, TMessagingSetup::LastVersion);
    // qstrcmp returns 0 for equal strings, so "Alive" gets the date in 2030 and the other two the
    // one in 2000.
    for (const char *subject : {"Dead", "Saved", "Alive"})
        access.ExecSQL(QStringLiteral("exec SendMessage 1, 0, null, 2, '%1', 'B', 0, '%2'")
                           .arg(QLatin1String(subject), QLatin1String(qstrcmp(subject, "Alive") ? "20000101" : "20300101")));
    // The mark is set on the receiving row, found through the message's subject, and must protect
    // the message itself.
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set SAVED = 1 where MESSAGES_ID = (select MSG_MESSAGES_ID "
                                  "from MSG_MESSAGES where SUBJECT = 'Saved')"));
    access.ExecSQL(QStringLiteral("exec sp_delete_dead_messages"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from MSG_MESSAGES where SUBJECT = 'Dead'")).toInt(), 0);
    // Saved and Alive remain.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from MSG_MESSAGES")).toInt(), 2);
}

} // namespace test_setupmods_cpp
