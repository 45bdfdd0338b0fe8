// A user's rights form over the stand-in: the role change and the restore
// command dropping the user's own values, a user row without a role,
// saving one's own row reloading one's rights (an administrator) and the
// view-only opening of one's own row (not an administrator, also from "My
// rights..." of the insufficient-rights dialog), and the overridden-rights
// view: opening a user at the row's right, reverting rights of two users in
// one transaction, all or nothing.
#include "tests/proto/rights/rights_fixture.h"

#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/ui/rterrordlg.h"

#include <QtWidgets/QPushButton>

namespace test_rtuserform_cpp {

using rights_fixture::u;

class UserRights : public rights_fixture::RightsFixture
{
protected:
    UserRights() : RightsFixture(QStringLiteral("rtuserform")) {}
    void SetUp() override
    {
        RightsFixture::SetUp();
        // Role 2 lets its users view reports; users 7 and 8 have role 2,
        // 7 keeps an access level and a count of his own.
        role(2, QStringLiteral("Nurses"), {{"rView", TRTBoolVal::Create(true)}});
        user(7, 2, 70, {{"rLevel", TRTEnumVal::Create(4)}, {"rCount", TRTIntVal::Create(3)}});
        user(8, 2, 80, {{"rLevel", TRTEnumVal::Create(0)}});
    }
    void TearDown() override
    {
        ProtoMainHostHooks().TableRights = nullptr;
        RTEditHooks().UsersRequest = nullptr;
        FinalizeCurrentRights();
        RightsFixture::TearDown();
    }
    TfrmRTUsr *openUser(int id)
    {
        auto *e = dynamic_cast<TfrmRTUsr *>(OpenRecordEditor(QStringLiteral("RT_USER"), id, false, nullptr, nullptr,
                                                             true));
        if (e) {
            e->resize(760, 420);
            e->show();
        }
        return e;
    }
    // The own values stored for a user.
    QStringList storedOwn(int id)
    {
        QStringList names;
        for (const TRTStoredRight &r : RTReadProfileText(stored("RT_USER", id), QStringLiteral("TRTUserProfile"), id).Rights)
            names << QString::fromLatin1(r.Name);
        return names;
    }
    // Runs fn while a modal user form is up: seen gets the form's mode and
    // current right, then the form closes.
    struct TSeen {
        bool shown = false;
        TDataSetState mode = dsInactive;
        QString right;
    };
    TSeen whileModal(const std::function<void()> &fn)
    {
        TSeen seen;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *e = dynamic_cast<TfrmRTUsr *>(w); e && e->isVisible()) {
                    seen.shown = true;
                    seen.mode = e->Mode();
                    const int pos = e->CurrentPosition();
                    seen.right = pos >= 0 ? schema->ItemAt(pos)->Name() : QString();
                    e->close();
                }
        });
        fn();
        return seen;
    }
};

TEST_F(UserRights, ChangingTheRoleOrRestoringDropsTheUsersOwnValues)
{
    role(3, QStringLiteral("Doctors"), {{"rCount", TRTIntVal::Create(40)}});
    TfrmRTUsr *e = openUser(7);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Mode(), dsEdit);
    EXPECT_TRUE(e->tbRestoreDefaultUserRigths->isEnabled());
    EXPECT_EQ(value(e, "rLevel")->AsEnum(), 4);
    EXPECT_TRUE(value(e, "rView")->AsBoolean());

    // The new role's values replace the user's own ones before saving.
    e->CurrentCache()->Edit();
    e->FieldByName(QStringLiteral("RT_ROLE_ID"))->SetAsInteger(3);
    EXPECT_EQ(value(e, "rCount")->AsInteger(), 40);
    EXPECT_EQ(value(e, "rLevel")->AsEnum(), 1);
    EXPECT_FALSE(value(e, "rView")->AsBoolean());
    EXPECT_EQ(e->GetStateImage(pos("rCount")), -1);
    ASSERT_TRUE(e->SaveRecord());
    EXPECT_TRUE(storedOwn(7).isEmpty());
    delete e;

    // The restore command keeps the role.
    e = openUser(8);
    e->tbRestoreDefaultUserRigthsClick();
    EXPECT_EQ(value(e, "rLevel")->AsEnum(), 1);
    ASSERT_TRUE(e->SaveRecord());
    EXPECT_TRUE(storedOwn(8).isEmpty());
    EXPECT_EQ(ReadRightsData(&access, QStringLiteral("RT_USER"), 8, QStringLiteral("RT_USER_ID")).isEmpty(), false);
    delete e;

    // A user row without a role is refused with the role label's caption.
    access.ExecSQL("update RT_USER set RT_ROLE_ID = null where RT_USER_ID = 8");
    const QByteArray before = stored("RT_USER", 8);
    e = openUser(8);
    e->tbRestoreDefaultUserRigthsClick();
    try {
        e->SaveRecord();
        ADD_FAILURE() << "saved without a role";
    } catch (const Exception &x) {
        EXPECT_EQ(x.Message(), u("Le champ 'Роль:' doit comporter une valeur."));
    }
    EXPECT_EQ(stored("RT_USER", 8), before);
    delete e;

    // In view the restore command is off.
    e = openUser(-7);
    EXPECT_FALSE(e->tbRestoreDefaultUserRigths->isEnabled());
}

TEST_F(UserRights, OwnRowReloadsOwnRightsAndIsViewOnlyForOthersThanAdministrators)
{
    // The table rights allow everything: only the own-row rule stops.
    ProtoMainHostHooks().TableRights = [](TDataSet *, QObject *) { return quint8(0xFF); };
    const struct {
        bool admin;
        int opened;            // the row opened for edit
        TDataSetState mode;    // the mode it opens in
        bool reloaded;         // the connected user's rights read again
    } cases[] = {
        {true, 7, dsEdit, true},
        {true, 8, dsEdit, false},
        {false, 7, dsBrowse, false},
        {false, 8, dsEdit, false},
    };
    for (const auto &c : cases) {
        main->Admin = c.admin;
        access.ExecSQL("update RT_USER set DATA = null where RT_USER_ID = 8");
        LoadCurrentUserRights(70, &access);
        ASSERT_EQ(CurrentUserProfile()->Id(), 7);
        const int before = CurrentUserProfile()->GetValue(QStringLiteral("rCount"))->AsInteger();
        TfrmRTUsr *e = openUser(c.opened);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Mode(), c.mode) << c.admin << c.opened;
        if (c.mode == dsBrowse) {
            EXPECT_TRUE(e->ReadOnlyRecord);
            EXPECT_FALSE(e->tbEdit->isEnabled());
        } else {
            value(e, "rCount")->SetAsInteger(before + 1);
            ASSERT_TRUE(e->SaveRecord());
        }
        EXPECT_EQ(CurrentUserProfile()->GetValue(QStringLiteral("rCount"))->AsInteger(),
                  c.reloaded ? before + 1 : before)
            << c.admin << c.opened;
        delete e;
        access.ExecSQL("update RT_USER set DATA = null where RT_USER_ID = 7");
    }
}

TEST_F(UserRights, MyRightsOpensTheOwnRowAtTheRight)
{
    ProtoMainHostHooks().TableRights = [](TDataSet *, QObject *) { return quint8(0xFF); };
    LoadCurrentUserRights(70, &access);
    const struct {
        bool admin;
        TDataSetState mode;
    } cases[] = {{true, dsEdit}, {false, dsBrowse}};
    for (const auto &c : cases) {
        main->Admin = c.admin;
        std::unique_ptr<TfrmRTError> dialog(CreateRightsErrorDialog(QStringLiteral("rDate"), QString()));
        ASSERT_TRUE(dialog->btnView->isEnabled());
        const TSeen seen = whileModal([&] { dialog->btnView->click(); });
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.mode, c.mode) << c.admin;
        EXPECT_EQ(seen.right, QStringLiteral("rDate"));
    }
}

class OverriddenView : public UserRights
{
protected:
    void SetUp() override
    {
        UserRights::SetUp();
        // The users' query delivers the role's text for the revert.
        RTEditHooks().UsersRequest = [](TDBRequest *r) {
            FillUsersRequest(r);
            TSelectItem *s = r->Select().Add();
            s->SetText(QStringLiteral("(select R.DATA from RT_ROLE R where R.RT_ROLE_ID = RT_USER.RT_ROLE_ID)"));
            s->SetAlias(QStringLiteral("ROLE_DATA"));
        };
        // The view lives while the command that found the rows runs.
        RTEditHooks().ShowOverriddenView = [this](TDataSet *Rows, TDBCache *Users, TRTProfile *Profile) {
            view.reset(CreateForm<TfOverridenView>(nullptr));
            view->Bind(Rows, Users, Profile);
            view->show();
            const auto gone = OnScopeExit([this] { view.reset(); });
            during();
        };
    }
    void TearDown() override
    {
        view.reset();
        RTEditHooks() = TRTEditHooks();
        InstallUserRightsForms();
        UserRights::TearDown();
    }
    // The rows of the view: "user right".
    QStringList rows()
    {
        QStringList r;
        TDBCache *c = view->CUser;
        for (c->First(); !c->Eof(); c->Next())
            r << c->FieldByName(QStringLiteral("RT_USER_ID"))->AsString() + QLatin1Char(' ') +
                     c->FieldByName(QStringLiteral("RIGHT_ID"))->AsString();
        return r;
    }
    bool locate(int user, const char *right)
    {
        TDBCache *c = view->CUser;
        for (c->First(); !c->Eof(); c->Next())
            if (c->FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger() == user &&
                c->FieldByName(QStringLiteral("RIGHT_ID"))->AsString() == QLatin1String(right))
                return true;
        return false;
    }
    void markAll()
    {
        TDBCache *c = view->CUser;
        for (c->First(); !c->Eof(); c->Next())
            view->Grid->SetKeyMarked(c->FieldByName(QStringLiteral("ROW_ID"))->AsString(), true);
    }
    // Runs fn in the view of the editor's overridden rights.
    void inView(TfrmRTEdit *e, const std::function<void()> &fn)
    {
        during = fn;
        e->ShowOverriddenRights(true);
        during = nullptr;
    }
    std::unique_ptr<TfOverridenView> view;
    std::function<void()> during;
};

TEST_F(OverriddenView, ListsOwnValuesAndOpensAUserAtTheRowsRight)
{
    // Every user is examined, also beyond the connection's row packet.
    access.DefaultPacket = 1;
    TfrmRTEdit *e = open(2);
    inView(e, [&] {
        EXPECT_EQ(rows(),
                  (QStringList{QStringLiteral("7 rLevel"), QStringLiteral("7 rCount"), QStringLiteral("8 rLevel")}));
        EXPECT_EQ(view->CUser->FieldByName(QStringLiteral("RIGHT_CAP"))->DisplayLabel(), u("Право"));
        ASSERT_TRUE(locate(7, "rCount"));
        for (QAction *open : {view->tbView, view->tbEdit}) {
            const TSeen seen = whileModal([&] { open->trigger(); });
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.mode, open == view->tbView ? dsBrowse : dsEdit);
            EXPECT_EQ(seen.right, QStringLiteral("rCount"));
        }
        EXPECT_FALSE(RTEditHooks().UserEditorShown);
    });
    // A user's form shows only that user's overriding values.
    TfrmRTUsr *usr = openUser(8);
    inView(usr, [&] { EXPECT_EQ(rows(), QStringList{QStringLiteral("8 rLevel")}); });
}

TEST_F(OverriddenView, RevertingStoresEachUserOnceInOneTransactionAllOrNothing)
{
    const QByteArray user7 = stored("RT_USER", 7), user8 = stored("RT_USER", 8);
    TfrmRTEdit *e = open(2);
    // The first user's update passes; the second one fails: neither stays.
    inView(e, [&] {
        markAll();
        db->InjectError(547, 1, QStringLiteral("RT_USER_ID = 8"));
        EXPECT_THROW(view->tbRevertClick(), Exception);
        db->ClearInjectedErrors();
    });
    EXPECT_EQ(stored("RT_USER", 7), user7);
    EXPECT_EQ(stored("RT_USER", 8), user8);

    // Three marked rows of two users: each stored once, one commit, no rows
    // left in the view.
    inView(e, [&] {
        markAll();
        const qsizetype from = mark();
        view->tbRevertClick();
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(journalCount(QStringLiteral("update RT_USER"), from), 2)
            << journal(from).join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(storedOwn(7).isEmpty());
    EXPECT_TRUE(storedOwn(8).isEmpty());

    // Without marks the current row alone.
    access.ExecSQL("delete from RT_USER");
    user(7, 2, 70, {{"rLevel", TRTEnumVal::Create(4)}, {"rCount", TRTIntVal::Create(3)}});
    inView(e, [&] {
        ASSERT_TRUE(locate(7, "rCount"));
        view->tbRevertClick();
        EXPECT_EQ(rows(), QStringList{QStringLiteral("7 rLevel")});
    });
    EXPECT_EQ(storedOwn(7), QStringList{QStringLiteral("rLevel")});
}

} // namespace test_rtuserform_cpp
