// Directory users at start-up: every connect sets the directory flag from
// the user table's metadata.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/adusers.h"
#include "tests/proto/lookup_fixture.h"

#include <gtest/gtest.h>

namespace test_adusers_cpp {

// Checks that the directory flag is worked out anew at each connect, from the METAFIELD rows of
// the user table and the environment setting. The test changes one input at a time and reconnects
// through flagAfterConnect to see the effect.
class ADUsers : public lookup_fixture::LookupFixture
{
protected:
    ADUsers() : LookupFixture(QStringLiteral("adusers")) {}
    void TearDown() override
    {
        // The hook and the query outlive the fixture object, so they are cleared before the base
        // closes down.
        TDBAccess::SetAfterConnectHook(nullptr);
        SetUserTableHasFieldQuery(nullptr);
        ResetEnvironment();
        LookupFixture::TearDown();
    }
    bool flagAfterConnect()
    {
        access.Disconnect(false, false);
        access.Connect(TDBAccess::coSkipVersionCheck | TDBAccess::coSkipMacros);
        return ActiveDirectoryAccess();
    }
};

TEST_F(ADUsers, TheFlagFollowsTheUserTablesField)
{
    table("MEDECINS", "MEDECINS_ID", {{"MEDECINS_ID", dtInteger}, {"LOGIN", dtString}});
    access.ExecSQL("create table MEDECINS(MEDECINS_ID int not null primary key, LOGIN varchar(30))");
    // Must precede the first reconnect.
    InitADUsersUnit();
    KrnEnv().ActiveDirectoryAccessEnabled = true;
    access.SetUserTableName(QStringLiteral("MEDECINS"));
    EXPECT_FALSE(flagAfterConnect());
    // Only the metadata gains the field; the real table stays as created.
    access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                  "FSIZE, CUSTOM) values ('MEDECINS', 'ACTIVE_DIRECTORY_GUID', 3, 1, 'F', 'T', 40, '')"));
    EXPECT_TRUE(flagAfterConnect());
    // Directory use switched off in the settings.
    KrnEnv().ActiveDirectoryAccessEnabled = false;
    // The METAFIELD row is still there, so the setting alone decides.
    EXPECT_FALSE(flagAfterConnect());
}

} // namespace test_adusers_cpp
