// Rights on statistic reports: the masks over the "dsk" rights, the look
// rights, the per-report levels kept beside the reports.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/rights/rtstatrights.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "tests/rights/rights_fixture.h"

namespace test_rtstatrights_cpp {

// Fixture for the report rights: each test gets its own temporary directory with an empty report
// file in it. SetUp leaves the schema without the "dsk" rights, so a test calls defineRights
// itself, or leaves it out to see what happens without them.
class StatRights : public rights_fixture_h::RightsDb
{
protected:
    void SetUp() override
    {
        // The base comes first; the schema and the database access used by the helpers below
        // belong to it.
        RightsDb::SetUp();
        report = dir.filePath(QStringLiteral("Visits.ini"));
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void defineRights()
    {
        // The group has to exist before its rights, because a right under an unknown parent is
        // refused.
        schema->AddRootGroup("dsk", "Desktop");
        schema->AddRight("dskCfgStat", "dsk", TRTEnumVal::Create(0), "Global reports");
        schema->AddRight("dskCfgStatLocal", "dsk", TRTEnumVal::Create(0), "Local reports");
        schema->AddRight("dskCfgRep", "dsk", TRTBoolVal::Create(false), "Global look");
        schema->AddRight("dskCfgRepLocal", "dsk", TRTBoolVal::Create(false), "Local look");
        // The default here is 1, not 0, and the look test reads it back without setting it.
        schema->AddRight("dskCommonStatFltrs", "dsk", TRTEnumVal::Create(1), "Common filters");
        schema->AddRight("dskAlienStatFltrs", "dsk", TRTEnumVal::Create(0), "Other users' filters");
    }
    // Loads user 100 (role 2) with role values set by the caller.
    void loadUser(const std::function<void(TRTProfile &)> &set)
    {
        // A test may load the user several times, so the rows of the previous call go first;
        // otherwise role 2 and user 9 would be inserted again.
        access.ExecSQL("delete from RT_ROLE");
        access.ExecSQL("delete from RT_USER");
        TRTProfile p("RT_ROLE");
        // Starting from the defaults lets the caller set just the rights its case is about.
        p.ResetToDefaults();
        set(p);
        role(2, "Doctors", p.SaveToText());
        user(9, 100, 2, QByteArray());
        // Loading comes after both rows are written. The rights object is not told about it: its
        // answers follow the current user loaded here.
        LoadCurrentUserRights(100, &access);
    }
    // Tests of levels need this call before they ask for rights. The default login owns the
    // database and gets mask 15 whatever the profile says.
    void notOwner()
    {
        kernel_db::ConnectAsClerk(access);
    }
    QTemporaryDir dir;
    QString report;
    TRTStatRights rights;
};

// The global and the local right are set to different levels in the middle cases, so a mask taken
// from the wrong right would show.
TEST_F(StatRights, MasksFollowTheLevelOfTheConfigurationRights)
{
    defineRights();
    notOwner();
    struct Case {
        quint8 global, local;
        quint8 globalMask, localMask;
    };
    // Level 0 gives mask 1, level 1 gives 7, level 2 gives 15. The last case has levels above 2 (3
    // and 9), which fall back to mask 1 and do not count as full rights.
    const QList<Case> cases = {{0, 0, 1, 1}, {1, 2, 7, 15}, {2, 1, 15, 7}, {3, 9, 1, 1}};
    for (const Case &c : cases) {
        // Names the failing case by its two levels: {1, 2} is traced as 12.
        SCOPED_TRACE(c.global * 10 + c.local);
        loadUser([&](TRTProfile &p) {
            p.GetValue("dskCfgStat")->SetAsEnum(c.global);
            p.GetValue("dskCfgStatLocal")->SetAsEnum(c.local);
        });
        EXPECT_EQ(rights.AccessMask(true), c.globalMask);
        EXPECT_EQ(rights.AccessMask(false), c.localMask);
    }
    // Level 1: create and change but not delete global reports; 0: only use.
    loadUser([](TRTProfile &p) { p.GetValue("dskCfgStat")->SetAsEnum(1); });
    EXPECT_TRUE(rights.CanCreateReport(true));
    EXPECT_TRUE(rights.CanChangeReport(report, true));
    EXPECT_FALSE(rights.CanDeleteReport(report, true));
    // The local right was left at its default 0, so level 1 on global reports does not carry over
    // to local ones.
    EXPECT_FALSE(rights.CanCreateReport(false));
    EXPECT_TRUE(rights.CanUseReport(report));
    // Back to the defaults: both rights are 0, which leaves use of the report and nothing else.
    loadUser([](TRTProfile &) {});
    EXPECT_FALSE(rights.CanChangeReport(report, true));
    EXPECT_FALSE(rights.CanCreateReport(true));
    EXPECT_TRUE(rights.CanUseReport(report));
}

// Every right stays at its low default and notOwner is not called, so the full answers can come
// only from owning the database.
TEST_F(StatRights, TheDatabaseOwnerMayDoEverything)
{
    defineRights();
    loadUser([](TRTProfile &) {});
    EXPECT_TRUE(rights.AllAllowed()); // the stand-in's login owns the database
    EXPECT_EQ(rights.AccessMask(true), 15);
    EXPECT_TRUE(rights.CanDeleteReport(report, false));
    // Both look rights are false in the profile, yet the owner gets 3; the global look right alone
    // gives 2, as the look test shows.
    EXPECT_EQ(rights.ReportLookRights(report), 3);
}

// Missing configuration rights open the masks, while missing filter and look rights raise.
// notOwner is needed here, or the 15 could come from ownership.
TEST_F(StatRights, ASchemaWithoutTheRightsGivesFullMasksButNoFilterRights)
{
    notOwner();
    LoadCurrentUserRights(100, &access);
    EXPECT_EQ(rights.AccessMask(true), 15);
    EXPECT_EQ(rights.AccessMask(false), 15);
    EXPECT_TRUE(rights.CanDeleteReport(report, true));
    try {
        rights.CommonFiltersRight();
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Rights string \"dskCommonStatFltrs\" not found."));
    }
    EXPECT_THROW(rights.ReportLookRights(report), EDBKernelError);
}

// The global look right alone gives 2. It stays granted to the end of the test; the answer drops
// to 0 because the kept entry gives user 100 level 0, so the report is no longer usable.
TEST_F(StatRights, LookRightsNeedTheRightAndAUsableReport)
{
    defineRights();
    notOwner();
    loadUser([](TRTProfile &p) {
        p.GetValue("dskCfgRep")->SetAsBoolean(true);
        p.GetValue("dskAlienStatFltrs")->SetAsEnum(2);
    });
    EXPECT_EQ(rights.ReportLookRights(report), 2);
    EXPECT_EQ(rights.AlienFiltersRight()->AsEnum(), 2);
    EXPECT_EQ(rights.CommonFiltersRight()->AsEnum(), 1);
    rights.SetEntries({{"u100", 0}});
    rights.SaveReportRightsAs(report);
    EXPECT_EQ(rights.ReportLookRights(report), 0);
}

TEST_F(StatRights, ReportLevelsComeFromTheEntriesKeptBesideTheReport)
{
    defineRights();
    notOwner();
    // Full configuration level 2, so that in the cases below CanChangeReport is limited by the
    // entries alone.
    loadUser([](TRTProfile &p) { p.GetValue("dskCfgStat")->SetAsEnum(2); });
    EXPECT_EQ(rights.ReportLevel(report), 2); // nothing kept: open to all
    struct Case {
        QMap<QString, int> entries;
        int level;
    };
    // Keys are "u" plus a user or "r" plus a role, with "r-1" for all users. In the second case
    // role 2 has 1 and all users 2, so the level is 2. In the first the user's own 1 wins although
    // the role has 2.
    const QList<Case> cases = {
        {{{"u100", 1}, {"r2", 2}}, 1}, // the user's own entry first
        {{{"r2", 1}, {"r-1", 2}}, 2},  // else the higher of role and all users
        {{{"r2", 0}}, 0},
        {{{"u7", 2}}, 0}, // entries for others only
    };
    for (const Case &c : cases) {
        rights.SetEntries(c.entries);
        rights.SaveReportRightsAs(report);
        EXPECT_EQ(rights.ReportLevel(report), c.level);
        // Level 1 is enough to use a report, changing it takes level 2.
        EXPECT_EQ(rights.CanUseReport(report), c.level > 0);
        EXPECT_EQ(rights.CanChangeReport(report, true), c.level > 1);
    }
    // Copy to another report, read back, refuse a changed file.
    const QString copy = dir.filePath(QStringLiteral("Copy.ini"));
    // A second object, so its entries can come only from the file beside the report.
    TRTStatRights reader;
    reader.LoadReportRights(report);
    EXPECT_TRUE(reader.HasReportRights());
    // The file still holds the last case, an entry for user 7 alone, so the copy gives user 100
    // level 0.
    reader.SaveReportRightsAs(copy);
    EXPECT_EQ(rights.ReportLevel(copy), 0);
    QFile f(TRTStatRights::RightsFileName(copy));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Flips one bit and keeps the length, so the refusal can not come from a wrong file size.
    bytes[12] = char(bytes[12] ^ 0x04);
    // readAll left the position at the end; without the seek the write would append and keep the
    // old bytes in front.
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_THROW(reader.LoadReportRights(copy), ERTError);
    // A damaged file raises here too. Treating it as absent would open the report to everybody.
    EXPECT_THROW(rights.CanUseReport(copy), ERTError);
    // A new report under that name starts without entries.
    rights.ReportCreated(copy);
    EXPECT_FALSE(QFile::exists(TRTStatRights::RightsFileName(copy)));
    EXPECT_EQ(rights.ReportLevel(copy), 2);
    TRTStatRights none;
    none.LoadReportRights(copy);
    EXPECT_FALSE(none.HasReportRights());
}

TEST_F(StatRights, TheRightsWindowComesFromTheProgram)
{
    EXPECT_THROW(rights.ShowReportRights(report), ERTError);
    QString shown;
    // The handler refers to a local string, so it is taken out again at the end of the test.
    SetReportRightsWindow([&](const QString &names) { shown = names; });
    rights.ShowReportRights("a.ini,b.ini");
    EXPECT_EQ(shown, "a.ini,b.ini");
    SetReportRightsWindow(nullptr);
}

} // namespace test_rtstatrights_cpp
