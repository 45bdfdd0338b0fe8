#pragma once
// The messaging's configuration for the rich-text window tests, as
// MessagingConfig lays it out, with a signed-in user in place of no rights
// (the toolbar asks whether the common styles may be edited).
#include "tests/messaging/messaging_fixture.h"
#include "tests/support/standin_access.h"

#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/ui/rtuserschema.h"

#include <memory>

namespace signed_in_h {

// A signed-in user (100) of a stand-in database with the rights tables; the
// common settings' rights come with the rights schema.
class TSignedIn
{
public:
    TSignedIn()
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("rvtoolbar"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("rvtoolbar"), db->DatabaseName());
        access.Connect(7);
        for (const char *sql : {"create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)",
                                "create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, "
                                "RT_ROLE_ID int, DATA image)",
                                "create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)",
                                "insert into RT_ROLE values (7, 'NURSE', null)",
                                "insert into RT_USER values (9, 100, 7, null)"})
            access.ExecSQL(QString::fromLatin1(sql));
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        // The schema is made once per process and lays the common settings
        // out then; later configurations are laid out without it.  (These
        // tests have a program of their own: no other test makes the
        // schema first.)
        static bool schemaMade = false;
        if (schemaMade)
            DefineSettingsRights(nullptr);
        TdmOrvUserRightsSchema::EnsureSchema();
        schemaMade = true;
        LoadCurrentUserRights(100, &access);
    }
    ~TSignedIn()
    {
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("rvtoolbar"));
    }
    static void SetCommonStylesRight(bool Value)
    {
        CurrentUserProfile()->GetValue(QStringLiteral("settingsStyles"))->SetAsBoolean(Value);
    }
    std::shared_ptr<TSqlServerStandin> db;
    TDBAccess access;
};

class SignedInConfig : public messaging_fixture_h::MessagingConfig
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        FinalizeAllConfig();
        KrnEnv().UserProfilePath = dir.path() + QLatin1Char('/');
        InitCommonConfigUnit();
        RegisterStylesConfig();
        RegisterMsgConfig();
        user = std::make_unique<TSignedIn>();
        TSignedIn::SetCommonStylesRight(true);
    }
    void TearDown() override
    {
        user.reset();
        MessagingConfig::TearDown();
    }
    std::unique_ptr<TSignedIn> user;
};

} // namespace signed_in_h
