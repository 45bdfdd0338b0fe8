// The current user's rights read from the rights tables of a stand-in
// database: role, user and global layers, limits per computer, lookups.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/win/identity.h"
#include "orv_lib/rights/rtstatrights.h"

#include "tests/rights/rights_fixture.h"

namespace test_rtcurrent_cpp {

class CurrentRights : public rights_fixture_h::RightsDb
{
protected:
    // The defaults set here are the values a test sees when no layer supplies one: level 1, flag
    // false, doc 0 and count 5.
    void SetUp() override
    {
        RightsDb::SetUp();
        schema->AddRootGroup("dsk", "Desktop");
        schema->AddRight("level", "dsk", TRTEnumVal::Create(1), "Level");
        schema->AddRight("flag", "dsk", TRTBoolVal::Create(false), "Flag");
        schema->AddRight("doc", "dsk", TRTDBLookID::Create(0), "Document");
        schema->AddRight("count", "dsk", TRTIntVal::Create(5), "Count");
    }
    // Equal levels must give equal bytes, because a test compares the stored column with a second
    // call. The id 2 is the one under which the callers store the role row.
    QByteArray roleText(quint8 level)
    {
        TRTProfile p("RT_ROLE");
        p.ResetToDefaults();
        p.SetId(2);
        p.GetValue("level")->SetAsEnum(level);
        return p.SaveToText();
    }
    // Loading two empty texts first lays down the defaults, so that whatever the callback sets
    // afterwards counts as the user's own value and gets saved. The id 9 matches the RT_USER_ID
    // the tests use.
    QByteArray userText(const std::function<void(TRTUserProfile &)> &set)
    {
        TRTUserProfile p("RT_ROLE");
        p.SetId(9);
        p.LoadFromText(QByteArray(), QByteArray());
        set(p);
        return p.SaveToText();
    }
    // The global text with one right restricted to the given computers.
    QByteArray globalText(const QString &right, const QString &codes, const QString &names,
                          const std::function<void(IRTValue &)> &limit)
    {
        // Codes and names are parallel comma-separated lists naming the computers where the right
        // stays unlimited. An empty callback leaves the limit value as ResetToDefaults made it.
        TRTGlobProfile g("RT_ROLE");
        g.ResetToDefaults();
        IRTCompListPtr list = AsCompList(g.GetValue(right));
        list->SetEntries(codes, names);
        if (limit)
            limit(*list->GetLimit());
        return g.SaveToText();
    }
    QString here() const { return orvwin::LocalComputerName().toUpper(); }
};

// Before any load, FindUserRight still returns a value object that can be asked IsNull, while
// GetUserRight throws for the same name.
TEST_F(CurrentRights, NoProfileMeansNoValuesAndUnknownRights)
{
    EXPECT_EQ(CurrentUserProfile(), nullptr);
    EXPECT_TRUE(FindUserRight("level")->IsNull());
    try {
        GetUserRight("level");
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Rights string \"level\" not found."));
    }
    EXPECT_EQ(GetStatRights(), nullptr);
    SetStatRights(TRTStatRights::ClassType());
    EXPECT_EQ(GetStatRights()->Create()->ClassName(), "TRTStatRights");
    // Puts back the unset state checked above, so the registered class does not stay behind for
    // later tests.
    SetStatRights(nullptr);
}

// Each right comes from a different layer: level 3 from the role, flag from the user's own text,
// and count 5 is the schema default that the role text leaves unchanged.
TEST_F(CurrentRights, UserValuesLieOverTheRoleRead)
{
    role(2, "Doctors", roleText(3));
    user(9, 100, 2, userText([](TRTUserProfile &p) { p.GetValue("flag")->SetAsBoolean(true); }));
    LoadCurrentUserRights(100, &access);
    TRTUserProfile *p = CurrentUserProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Id(), 9);
    EXPECT_EQ(p->GetUserId(), 100);
    EXPECT_EQ(p->GetRoleId(), 2);
    EXPECT_EQ(FindUserRight("level")->AsEnum(), 3);
    EXPECT_FALSE(FindUserRight("level")->IsOwn());
    EXPECT_TRUE(GetUserRight("flag")->AsBoolean());
    EXPECT_TRUE(GetUserRight("flag")->IsOwn());
    EXPECT_EQ(GetUserRight("count")->AsInteger(), 5);
    // A group such as dsk is known to the schema but carries no value, so Find gives a null value
    // and Get throws.
    EXPECT_TRUE(FindUserRight("dsk")->IsNull());
    EXPECT_THROW(GetUserRight("dsk"), EDBKernelError);
    EXPECT_EQ(p->GetName(), "Doctors");
    EXPECT_EQ(ReadRightsData(&access, "RT_ROLE", 2, "RT_ROLE_ID"), roleText(3));
    // A missing row reads as empty bytes, not as an error.
    EXPECT_TRUE(ReadRightsData(&access, "RT_ROLE", 77, "RT_ROLE_ID").isEmpty());

    // A reload reuses the profile objects and reads the rows again.
    access.ExecSQL("delete from RT_USER");
    // Without the user row there is no link to role 2 either, so level falls from 3 back to the
    // default 1 although the role row still exists.
    LoadCurrentUserRights(100, &access);
    EXPECT_EQ(CurrentUserProfile(), p);
    EXPECT_FALSE(GetUserRight("flag")->AsBoolean());
    EXPECT_EQ(GetUserRight("level")->AsEnum(), 1); // no user row: role 0, none
}

TEST_F(CurrentRights, ARoleCodeThatIsNotThereIsAskedForAgain)
{
    LoadCurrentUserRights(5, &access);
    // Taken after the load, so that only statements caused by GetName are counted.
    const int before = int(db->Journal().size());
    auto asked = [&] {
        int n = 0;
        for (qsizetype i = before; i < db->Journal().size(); ++i)
            n += db->Journal()[i].Statement.contains(QLatin1String("select CODE from RT_ROLE"));
        return n;
    };
    EXPECT_EQ(CurrentUserProfile()->GetName(), "");
    EXPECT_EQ(CurrentUserProfile()->GetName(), "");
    // Both calls found no row and both went to the database: an empty result is not remembered.
    EXPECT_EQ(asked(), 2);
    role(0, "Nobody", QByteArray());
    EXPECT_EQ(CurrentUserProfile()->GetName(), "Nobody");
    EXPECT_EQ(CurrentUserProfile()->GetName(), "Nobody");
    // The first call after the insert reads "Nobody" and the second is answered from memory, which
    // makes three queries and not four.
    EXPECT_EQ(asked(), 3);
    // The role id is the same as before, yet setting it still drops the remembered code, so the
    // next GetName makes the fourth query.
    CurrentUserProfile()->SetRoleId(0); // forgets the code
    CurrentUserProfile()->GetName();
    EXPECT_EQ(asked(), 4);
}

// The unlimited values are level 4 from the role, and doc 12 and count -3 from the user. On a
// restricted computer a level limit of 2 lowers 4 to 2, while a count limit of 0 leaves -3 as the
// smaller value.
TEST_F(CurrentRights, AGlobalLimitHoldsOnlyOnARestrictedComputer)
{
    role(2, "Doctors", roleText(4));
    user(9, 100, 2, userText([](TRTUserProfile &p) {
             p.GetValue("doc")->SetAsInteger(12);
             p.GetValue("count")->SetAsInteger(-3);
         }));
    struct Case {
        QString right;
        // True puts this computer on the right's list, which lifts the limit; false leaves only
        // the entry OTHER there.
        bool thisComputerAllowed;
        std::function<void(IRTValue &)> limit;
        std::function<void(const IRTValuePtr &)> expect;
    };
    const QString code = RTComputerCode(here());
    const QList<Case> cases = {
        {"level", false, [](IRTValue &l) { l.SetAsEnum(2); }, [](const IRTValuePtr &v) { EXPECT_EQ(v->AsEnum(), 2); }},
        {"level", true, [](IRTValue &l) { l.SetAsEnum(2); }, [](const IRTValuePtr &v) { EXPECT_EQ(v->AsEnum(), 4); }},
        // A limit above the user's value leaves the value.
        {"count", false, [](IRTValue &l) { l.SetAsInteger(0); },
         [](const IRTValuePtr &v) { EXPECT_EQ(v->AsInteger(), -3); }},
        // A row id is always replaced on a restricted computer.
        {"doc", false, [](IRTValue &l) { l.SetAsInteger(7); },
         [](const IRTValuePtr &v) { EXPECT_EQ(v->AsInteger(), 7); }},
        {"doc", true, [](IRTValue &l) { l.SetAsInteger(7); },
         [](const IRTValuePtr &v) { EXPECT_EQ(v->AsInteger(), 12); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.right + (c.thisComputerAllowed ? " here" : " elsewhere")).toStdString());
        // The global row has a fixed key, so the previous case's row must go before the next one
        // is inserted.
        access.ExecSQL("delete from RT_GLOB");
        const QString codes = QStringLiteral("00000001") + (c.thisComputerAllowed ? "," + code : QString());
        const QString names = QStringLiteral("OTHER") + (c.thisComputerAllowed ? ",\"" + here() + "\"" : QString());
        global(globalText(c.right, codes, names, c.limit));
        // The new global row takes effect through this load; the checks below would otherwise see
        // the previous case's limits.
        LoadCurrentUserRights(100, &access);
        c.expect(GetUserRight(c.right));
        // The mode is true where the right is not limited, so it equals the case's own flag.
        EXPECT_EQ(GetGlobalRightMode(c.right), c.thisComputerAllowed);
    }
}

TEST_F(CurrentRights, EmptyComputerListsNeverLimit)
{
    role(2, "Doctors", roleText(4));
    user(9, 100, 2, QByteArray());
    // A limit without computers stays stored but applies nowhere.
    TRTGlobProfile *g = nullptr;
    QByteArray text;
    {
        TRTGlobProfile made("RT_ROLE");
        made.ResetToDefaults();
        // The limit 0 lies below the role's level 4, so it would show in the result if it were
        // applied. No entries are set, which is what makes it idle.
        AsCompList(made.GetValue("level"))->GetLimit()->SetAsEnum(0);
        text = made.SaveToText();
    }
    global(text);
    LoadCurrentUserRights(100, &access);
    g = GlobalProfile();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(AsCompList(g->GetValue("level"))->GetLimit()->AsEnum(), 0);
    EXPECT_TRUE(GetGlobalRightMode("level"));
    EXPECT_EQ(GetUserRight("level")->AsEnum(), 4);
    IRTValuePtr limit;
    // With no limit in force the function returns false and the output pointer stays null.
    EXPECT_FALSE(GetGlobalRightLimit("level", limit));
    EXPECT_EQ(limit, nullptr);
    try {
        // The group dsk has no computer list behind it, so asking for its mode raises an error,
        // where an unlimited right would return true.
        GetGlobalRightMode("dsk");
        ADD_FAILURE();
    } catch (const ERTError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("IRTCompList is not supported by value of dsk"));
    }
}

TEST_F(CurrentRights, AChangedStoredTextStopsTheLoad)
{
    QByteArray text = roleText(4);
    // Flips a single bit, leaving the length as it was, so the damage must be noticed from the
    // content.
    text[20] = char(text[20] ^ 0x10);
    role(2, "Doctors", text);
    user(9, 100, 2, QByteArray());
    global(globalText("count", "00000001", "OTHER", [](IRTValue &l) { l.SetAsInteger(3); }));
    try {
        LoadCurrentUserRights(100, &access);
        ADD_FAILURE();
    } catch (const ERTError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Corrupted rigths data (TRTProfile class)."));
    }
    // What the failed load left grants nothing above the defaults.
    ASSERT_NE(CurrentUserProfile(), nullptr);
    // The role text would have given 4, so the value 1 shows that nothing from the damaged text
    // was kept.
    EXPECT_EQ(GetUserRight("level")->AsEnum(), 1);
    // The default 5 is cut to the limit 3, as this computer is not on the list, so the global
    // layer applies even though the role failed to load.
    EXPECT_EQ(GetUserRight("count")->AsInteger(), 3); // the global limit holds
}

} // namespace test_rtcurrent_cpp
