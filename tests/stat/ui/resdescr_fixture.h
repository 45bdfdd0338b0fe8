#pragma once
// A stand-in database with the resource descriptions as the resources
// module declares them (RES_DESCRIPTIONS and RES_DESCRIPTIONS_HIS with the
// audit columns, the history trigger writing the replaced text with the
// time and the user of the change), the key counters, a session user, the
// rights profile with the editing right, and a resource registry whose code
// prefix the test chooses.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/resources/restypes.h"
#include "orv_lib/stat/ui/descr/resdescr.h"
#include "orv_lib/stat/ui/descr/resdescredit.h"
#include "tests/stat/ui/resdescr_storage.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>

namespace resdescr_fixture {

using resdescr_storage::Storage;

class ResDescrDb : public kernel_db::StandinAccessTest
{
protected:
    ResDescrDb() : StandinAccessTest(QStringLiteral("resdescr")) {}

    void SetUp() override
    {
        StandinAccessTest::SetUp();
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        // No rights schema yet (one an earlier test left goes); the common
        // configuration with the text styles, as a program lays it out for
        // the editors, adds its rights to the schema registered below.
        FinalizeRightsUnit();
        FinalizeAllConfig();
        InitCommonConfigUnit();
        RegisterStylesConfig();
        TDBAccess::RegisterDefaultDBAccess(&access);
        access.OnGetUserName = [](int id, QString &name) { name = QStringLiteral("user %1").arg(id); };
        const char *audit = "KRN_CREATE_DATE datetime null, KRN_CREATE_USER_ID int null, "
                            "KRN_MODIFY_DATE datetime null, KRN_MODIFY_USER_ID int null";
        access.ExecSQL(QStringLiteral("create table RES_DESCRIPTIONS(RES_DESCRIPTIONS_ID int not null primary key, "
                                      "RESOURCE_ID int null, DESCRIPTION varchar(8000) null, "
                                      "DESCRIPTION_TYPE int null, %1)")
                           .arg(QLatin1String(audit)));
        access.ExecSQL(QStringLiteral("create table RES_DESCRIPTIONS_HIS(RES_DESCRIPTIONS_HIS_ID int not null "
                                      "primary key, RES_DESCRIPTIONS_ID int null, DESCRIPTION varchar(8000) null, "
                                      "UPDATE_USER varchar(128) null, UPDATE_DATE datetime null, %1)")
                           .arg(QLatin1String(audit)));
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)");
        access.ExecSQL("insert into ID_VALUES values ('RES_DESCRIPTIONS', 100)");
        access.ExecSQL("insert into ID_VALUES values ('RES_DESCRIPTIONS_HIS', 500)");
        access.ExecSQL("create table KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int null)");
        access.ExecSQL("insert into KRN_SYS_SESSIONS select @@SPID, 5");
        // The creation of a new row (kept when given), and on a change
        // of the text the replaced text with the time and, as the audit of
        // the history table gives it, the creator of the history row.
        access.ExecSQL(
            "create trigger tI_RES_DESCRIPTIONS on RES_DESCRIPTIONS for insert as\r\n"
            "begin\r\n"
            "  declare @U int\r\n"
            "  set @U = (select USER_ID from KRN_SYS_SESSIONS where SESSION_ID = @@SPID)\r\n"
            "  update RES_DESCRIPTIONS set KRN_CREATE_DATE = coalesce(i.KRN_CREATE_DATE, getdate()),\r\n"
            "    KRN_CREATE_USER_ID = coalesce(i.KRN_CREATE_USER_ID, @U)\r\n"
            "  from RES_DESCRIPTIONS r, inserted i where r.RES_DESCRIPTIONS_ID = i.RES_DESCRIPTIONS_ID\r\n"
            "end");
        access.ExecSQL(
            "create trigger tU_RES_DESCRIPTIONS on RES_DESCRIPTIONS for update as\r\n"
            "if update(DESCRIPTION)\r\n"
            "begin\r\n"
            "  declare @HisId int, @Rows int, @U int\r\n"
            "  set @U = (select USER_ID from KRN_SYS_SESSIONS where SESSION_ID = @@SPID)\r\n"
            "  select @Rows = count(*) from deleted\r\n"
            "  exec up_get_id 'RES_DESCRIPTIONS_HIS', @Rows, @HisId output\r\n"
            "  insert into RES_DESCRIPTIONS_HIS (RES_DESCRIPTIONS_HIS_ID, RES_DESCRIPTIONS_ID, DESCRIPTION, "
            "UPDATE_USER, UPDATE_DATE, KRN_CREATE_DATE, KRN_CREATE_USER_ID)\r\n"
            "  select @HisId + (select count(*) from deleted d2 where d2.RES_DESCRIPTIONS_ID < "
            "d.RES_DESCRIPTIONS_ID),\r\n"
            "    d.RES_DESCRIPTIONS_ID, d.DESCRIPTION, suser_sname(), getdate(), getdate(), @U\r\n"
            "  from deleted d\r\n"
            "  update RES_DESCRIPTIONS set KRN_MODIFY_DATE = getdate(), KRN_MODIFY_USER_ID = @U\r\n"
            "  from RES_DESCRIPTIONS r, inserted i where r.RES_DESCRIPTIONS_ID = i.RES_DESCRIPTIONS_ID\r\n"
            "end");
        // The rights of the session's user, with the editing right.
        access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
        access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, "
                       "DATA image)");
        access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
        users_ = TRTUserProfile::GetUserTableName();
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        RegisterDomainRightsSchema();
        LoadCurrentUserRights(5, &access);
        SetRight(true);

        FreeResourceLists();
        SetResourceStorageClass([] { return std::make_unique<Storage>(); });
        Storage::Prefix() = QStringLiteral("DB7");
        Storage::ResourceId() = 7;
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        FreeResourceLists();
        SetResourceStorageClass(nullptr);
        FinalizeCurrentRights();
        FinalizeRightsUnit();
        FinalizeDomainRights();
        TRTUserProfile::SetUserTableName(users_);
        TDBAccess::UnregisterDefaultDBAccess(&access);
        FreeStylesCenter();
        FinalizeAllConfig();
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }

    static void SetRight(bool Value)
    {
        CurrentUserProfile()->GetValue(QStringLiteral("dskCanEditDescriptionResource"))->SetAsBoolean(Value);
    }
    static void SetMaker(bool Maker) { Storage::Prefix() = Maker ? QStringLiteral("orv") : QStringLiteral("DB7"); }
    static int ResType() { return rtStatReport; }
    static TResourceInfo *Resource() { return Resources().FindResourceByCode(ResType(), QStringLiteral("rep.ini")); }

    // A stored description row (dates as text; no modification without its
    // date).
    void PutRow(int Id, int Type, const QString &Text, const char *Created = nullptr, int CreatedBy = 1,
                const char *Modified = nullptr, int ModifiedBy = 1)
    {
        const auto date = [](const char *d) {
            return d ? QStringLiteral("'%1'").arg(QLatin1String(d)) : QStringLiteral("null");
        };
        access.ExecSQL(QStringLiteral("insert into RES_DESCRIPTIONS values (%1, 7, %2, %3, %4, %5, %6, %7)")
                           .arg(Id)
                           .arg(SqlStr(Text))
                           .arg(Type)
                           .arg(date(Created))
                           .arg(CreatedBy)
                           .arg(date(Modified))
                           .arg(Modified ? QString::number(ModifiedBy) : QStringLiteral("null")));
    }
    QVariant Value(const QString &Sql) { return access.SelectValue(Sql); }
    QString Stored(int Type)
    {
        return Value(QStringLiteral("select DESCRIPTION from RES_DESCRIPTIONS where RESOURCE_ID = 7 and "
                                    "DESCRIPTION_TYPE = %1")
                         .arg(Type))
            .toString();
    }

    // Runs the editor for the resource; User acts in the modal window.  A
    // window left open afterwards is cancelled without the question and
    // noted in stayedOpen.
    bool RunEditor(const std::function<void(TformResDescriptionEdit &)> &User,
                   const IResDescriptionAttributesPtr &Attributes = nullptr)
    {
        stayedOpen = false;
        QTimer::singleShot(0, qApp, [this, User] {
            auto *f = qobject_cast<TformResDescriptionEdit *>(QApplication::activeModalWidget());
            if (!f)
                return;
            User(*f);
            if (f->ModalResult == 0 && f->isVisible()) {
                stayedOpen = true;
                f->ModalResult = TformResDescriptionEdit::mrCancel;
            }
        });
        return ShowResourceDescriptionEditor(nullptr, ResType(), QStringLiteral("rep.ini"), Attributes);
    }

    // A window set up and loaded for the resource without the modal run.
    std::unique_ptr<TformResDescriptionEdit> OpenWindow(const IResDescriptionAttributesPtr &Attributes = nullptr)
    {
        std::unique_ptr<TformResDescriptionEdit> f(CreateForm<TformResDescriptionEdit>());
        f->SetResource(Resource());
        f->SetupWindow();
        f->LoadDescriptions();
        f->OpenModificationData();
        f->SetAttributes(Attributes);
        f->show();
        return f;
    }

    test_support::FormsFolders forms;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    bool stayedOpen = false;

private:
    QString users_;
};

} // namespace resdescr_fixture
