// The upgrade run without its window, on a stand-in database with the
// kernel: the order of the pending versions, the stored versions and the
// alternative versions, the log of a run and of a second run that finds
// nothing, a failing version, the owner check and the command line.
#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/run/mainverrun.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_mainverrun_cpp {

// The version numbers that fail when executed.
QList<int> &failing()
{
    // Lives as long as the process and is shared by every version's handler, so SetUp empties it
    // before each test.
    static QList<int> l;
    return l;
}

// The new version belongs to owner, which deletes it. The returned pointer is borrowed and good
// only while that owner lives.
TDBVersion *version(TComponent *owner, const char *name, const char *module, int number)
{
    auto *v = new TDBVersion(owner);
    v->SetName(QLatin1String(name));
    v->ModuleName = QLatin1String(module);
    v->Version = number;
    // The handler captures the version by pointer, which is sound because the handler is stored in
    // that same version. It looks at failing() when it runs, so a test can choose the failing
    // number after the data modules were built. The number alone decides, whatever the module.
    v->BeforeExecute = [v](TObject *, bool &) {
        if (failing().contains(v->Version))
            RaiseDBKernelError(QStringLiteral("version %1 failed").arg(v->Version));
    };
    return v;
}

// Describes the smallest useful table: one required integer column that is also the primary key.
// For FIX_M3 the component is tsFIX_M3, the column FIX_M3_ID and the key PK_FIX_M3.
void table(TComponent *owner, const char *name, TDBVersion *v)
{
    auto *ts = new TTableStruct(owner);
    ts->SetName(QStringLiteral("ts") + QLatin1String(name));
    ts->TableName = QLatin1String(name);
    // Ties the table to the version, so that executing the version creates it.
    ts->SetDBVersion(v);
    TFieldItem *id = ts->Fields->Add();
    id->FieldName = QLatin1String(name) + QStringLiteral("_ID");
    id->DataType = dtInteger;
    id->Options = {foRequired};
    TIndexItem *pk = ts->Indexes->Add();
    pk->Name = QStringLiteral("PK_") + QLatin1String(name);
    pk->IndexFields = id->FieldName;
    pk->Options = {idxPrimary};
}

// Module M versions 3 (a table) and 5, module ALT version 2 (a table) that
// is passed over when ALT#7 or ALT#8 was applied.
class TdmFirst : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmFirst, TDataModule)
public:
    explicit TdmFirst(QObject *owner = nullptr) : TDataModule(owner)
    {
        // M 5 is declared here while M 4 sits in another data module, so taking the versions
        // simply as found would give 3, 5, 4.
        table(this, "FIX_M3", version(this, "dbvM3", "M", 3));
        version(this, "dbvM5", "M", 5);
        alt = version(this, "dbvAlt", "ALT", 2);
        // The numbers belong to the version's own module, so the list stands for ALT#7 and ALT#8;
        // the blank after the comma must be tolerated.
        alt->AlterVersions = QStringLiteral("7, 8");
        table(this, "FIX_ALT", alt);
    }
    // Borrowed: the version is owned by the data module. It is public so that a test can read
    // TablesPassedOver after the run.
    TDBVersion *alt;
};

// Module M version 4.
class TdmSecond : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmSecond, TDataModule)
public:
    // The module is written in lower case here. It must still count as the M of the first data
    // module, while the log shows it as written.
    explicit TdmSecond(QObject *owner = nullptr) : TDataModule(owner) { version(this, "dbvM4", "m", 4); }
};

// A runner that counts its hooks.
class TCountingRunner : public TMainVerRunner
{
public:
    // Each override replaces the base method without calling it, so a test sees how often the
    // runner reached each hook without its effects.
    int adjusted = 0, saved = 0, closed = 0;

protected:
    void AdjustVersionList() override { ++adjusted; }
    void SaveSettings() override { ++saved; }
    void CloseAfterRun() override { ++closed; }
};

class MainVerRun : public kernel_db::StandinAccessTest
{
protected:
    MainVerRun() : StandinAccessTest(QStringLiteral("mainverrun"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The empty question creates the kernel without a dialog. A failed ASSERT in SetUp makes
        // googletest skip the test body, so no test runs on a half-prepared database.
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        // What later kernel steps add and the descriptions need.
        access.AddTableLinkKind();
        access.ExecSQL(QStringLiteral("alter table METATABLE add MIRROR_KEY_FIELDS varchar(50) null, IS_AUX varchar(1) null"));
        access.ExecSQL(QStringLiteral("create table RM_DATABASES(RM_DATABASES_ID int not null primary key)"));
        // The table also needs its METATABLE row, because the kernel's trigger refuses a TABLELINK
        // row whose parent is not registered there.
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RM_DATABASES', 'RM_DATABASES_ID')"));
        failing().clear();
        // The first entry is the program name, so this is a command line without parameters. The
        // list is global, hence the reset in TearDown.
        TParamStrUtil::SetParams({QStringLiteral("VX_setup")});
    }
    void TearDown() override
    {
        TParamStrUtil::SetParams({});
        // The replaced shell function may refer to a test's local variables, so it must not
        // survive the test.
        SetShellExecuteFunc({});
        StandinAccessTest::TearDown();
    }
    int value(const QString &sql) { return access.SelectValue(sql).toInt(); }
    // Gives component names and not module names, because these tell the versions of one module
    // apart. The list holds plain pointers, so this may be called only while the data modules
    // exist.
    QStringList pending() const
    {
        QStringList out;
        for (int i = 0; i < runner.PendingVersions.Count(); ++i)
            out << static_cast<TDBVersion *>(runner.PendingVersions.GetObject(i))->Name();
        return out;
    }

    TCountingRunner runner;
    TStringList log;
};

// Exercises AddPendingVersion alone, without a database: each call must put its version at the
// right place among those already there.
TEST(MainVerOrder, PendingVersionsKeepModulesTogetherInFirstSeenOrder)
{
    struct Case {
        const char *name;
        // Versions in the order they are added. Equal numbers follow two rules: with M3, M5
        // present another M3 goes to the end, giving M3, M5, M3, while with M3, M5, M7 another M5
        // goes right after its equal. Numbers are compared within a module only, so C0 stays
        // behind B1.
        QList<QPair<const char *, int>> added;
        QStringList expected;
    } cases[] = {
        {"a later data module's version goes between", {{"M", 3}, {"M", 5}, {"M", 4}}, {"M3", "M4", "M5"}},
        {"a smaller version goes first", {{"M", 5}, {"M", 3}}, {"M3", "M5"}},
        {"the same version as the first goes after the module", {{"M", 3}, {"M", 5}, {"M", 3}}, {"M3", "M5", "M3"}},
        {"the same version as a later one goes after it", {{"M", 3}, {"M", 5}, {"M", 7}, {"M", 5}},
         {"M3", "M5", "M5", "M7"}},
        {"modules in first-seen order, names ignoring case", {{"A", 1}, {"B", 1}, {"a", 2}, {"C", 0}, {"b", 0}},
         {"A1", "a2", "b0", "B1", "C0"}},
    };
    for (const Case &c : cases) {
        TMainVerRunner runner;
        // The runner does not own what it lists, so the versions are kept here. They are declared
        // after the runner and so are destroyed before it.
        std::vector<std::unique_ptr<TDBVersion>> versions;
        for (const auto &[module, number] : c.added) {
            versions.push_back(std::make_unique<TDBVersion>());
            versions.back()->ModuleName = QLatin1String(module);
            versions.back()->Version = number;
            runner.AddPendingVersion(versions.back().get());
        }
        QStringList got;
        for (int i = 0; i < runner.PendingVersions.Count(); ++i) {
            auto *v = static_cast<TDBVersion *>(runner.PendingVersions.GetObject(i));
            // The list text keeps each version's own spelling of the module, even where a and A
            // are grouped as one.
            EXPECT_EQ(runner.PendingVersions.Get(i), v->ModuleName);
            got << v->ModuleName + QString::number(v->Version);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(MainVerRun, ARunExecutesThePendingVersionsInOrderAndLogsThem)
{
    // The data modules are not passed to the runner, which finds them itself. The order of
    // creation matters: M 5 is met before M 4 and must still run after it.
    std::unique_ptr<TdmFirst> first(CreateDataModule<TdmFirst>());
    std::unique_ptr<TdmSecond> second(CreateDataModule<TdmSecond>());
    // ALT#8 was applied by another way: ALT 2 records itself only.
    access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('alt#8', 1)"));
    // The kernel's self-upgrade of this connection is reported once.
    access.KernelVersion = 26;

    ASSERT_TRUE(runner.RunUpgrade(&access, &log, nullptr));
    // dbvM4 was found last but belongs to module M in another letter case, so it moves between 3
    // and 5 and ahead of ALT.
    EXPECT_EQ(pending(), (QStringList{"dbvM3", "dbvM4", "dbvM5", "dbvAlt"}));
    EXPECT_EQ(runner.adjusted, 1);
    EXPECT_EQ(runner.saved, 1);
    EXPECT_EQ(runner.closed, 0); // no command-line parameters
    EXPECT_EQ(runner.BoundAccess, &access);
    // RunUpgrade clears the number once it is logged; otherwise the second run below would report
    // it again.
    EXPECT_EQ(access.KernelVersion, 0);

    EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'M'"), 5);
    EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'ALT'"), 2);
    // The version counts as applied although its table was not made, so later runs do not offer it
    // again.
    EXPECT_EQ(value("select VERSION from CACHESYS where ALIAS = 'ALT#2'"), 1);
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("FIX_M3"), &access));
    EXPECT_TRUE(first->alt->TablesPassedOver);
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("FIX_ALT"), &access));
    // Passing over leaves out the description as well: a METATABLE row without its table would
    // mislead the kernel.
    EXPECT_EQ(value("select count(*) from METATABLE where TABLE_NAME = 'FIX_ALT'"), 0);

    const QString sep(55, QLatin1Char('='));
    const QStringList lines = log.ToStringList();
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Check database structure on ")));
    // Just the beginning and the database name of the first line are fixed here; whatever else it
    // holds is left open.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("mainverrun")));
    EXPECT_EQ(lines.mid(1, 3), (QStringList{sep, "Module DBKernel, version was set to 26", sep}));
    const QStringList m3{sep, "Module: M, DBVersion: dbvM3", sep, "Table FIX_M3 created.", sep,
                         "Module M, version was set to 3", sep};
    // Starts at index 4, after the heading and the three lines about the kernel's own version.
    EXPECT_EQ(lines.mid(4, m3.size()), m3);
    const QStringList alt{sep, "Module: ALT, DBVersion: dbvAlt", sep,
                          "Execution canceled: alternative versions was found.", sep,
                          "Module ALT, version was set to 2", sep};
    // ALT runs last, so its block is compared from the end of the log; that way the number of
    // lines in between does not matter.
    EXPECT_EQ(lines.mid(lines.size() - alt.size()), alt);
    EXPECT_TRUE(lines.contains(QStringLiteral("Module: m, DBVersion: dbvM4")));

    // The same database again: nothing is pending, the summary lists the
    // modules.
    log.Clear();
    const qsizetype before = mark();
    ASSERT_TRUE(runner.RunUpgrade(&access, &log, nullptr));
    EXPECT_TRUE(pending().isEmpty());
    // Both data modules still exist, so an empty list comes from the stored versions, and a run
    // with nothing pending must not touch the database.
    EXPECT_TRUE(writes(before).isEmpty());
    // The first line is left out because it is not fixed. Module names are padded to one width so
    // that the colons line up.
    EXPECT_EQ(log.ToStringList().mid(1), (QStringList{sep, "Module DBKERNEL : version 7", "Module M        : version 5",
                                                     "Module ALT      : version 2", sep,
                                                     "Database no need restructure."}));
}

TEST_F(MainVerRun, AModuleWithoutARowCountsAsMinusOne)
{
    TDataModule *dm = CreateDataModule<TDataModule>();
    std::unique_ptr<TDataModule> owner(dm);
    // Were a missing row read as 0, version 0 would not be above it and would not run. Counting it
    // as -1 makes 0 pending.
    version(dm, "dbvZero", "NEWMOD", 0);
    version(dm, "dbvKernel", "dbkernel", 7); // stored 7 (letter case ignored)
    ASSERT_TRUE(runner.RunUpgrade(&access, &log, nullptr));
    EXPECT_EQ(pending(), QStringList{"dbvZero"});
    // The log reports the version as set although no row is written for it, so the log alone is no
    // proof of a stored version.
    EXPECT_TRUE(log.ToStringList().contains(QStringLiteral("Module NEWMOD, version was set to 0")));
    // Version 0 is never recorded.
    EXPECT_EQ(value("select count(*) from VERSION where MODULE = 'NEWMOD'"), 0);
}

TEST_F(MainVerRun, NoModuleRegisteredAtAll)
{
    // Removes the kernel's own row too, which would otherwise be listed in the summary.
    access.ExecSQL(QStringLiteral("delete from VERSION"));
    ASSERT_TRUE(runner.RunUpgrade(&access, &log, nullptr));
    EXPECT_EQ(log.ToStringList().mid(1), QStringList{"No module version registered at batabase."});
}

TEST_F(MainVerRun, AFailingVersionStopsTheRunAndKeepsTheVersionsBefore)
{
    std::unique_ptr<TdmFirst> first(CreateDataModule<TdmFirst>());
    std::unique_ptr<TdmSecond> second(CreateDataModule<TdmSecond>());
    // Version 4 lies in the middle of the run: M 3 is finished before it, while M 5 and ALT 2 have
    // not begun.
    failing() = {4};
    // A plain object is enough as progress display, because the position is exchanged through the
    // property named value and not through a widget class.
    QObject progress;
    progress.setProperty("value", 0);
    try {
        runner.RunUpgrade(&access, &log, &progress);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        // The runner puts the module in front and keeps the original message after a line break,
        // so the caller learns where the run stopped.
        EXPECT_EQ(e.Message(), QStringLiteral("<Error at module m>\r\nversion 4 failed"));
    }
    // The error is one log entry although it contains a line break, so the last two entries are
    // the separator and the message.
    EXPECT_EQ(log.ToStringList().mid(log.Count() - 2),
              (QStringList{QString(55, QLatin1Char('=')), "<Error at module m>\r\nversion 4 failed"}));
    // Each version is stored on its own as it finishes; the failure of 4 undoes neither the number
    // 3 nor its table.
    EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'M'"), 3);
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("FIX_M3"), &access));
    EXPECT_EQ(value("select count(*) from VERSION where MODULE = 'ALT'"), 0);
    EXPECT_EQ(runner.saved, 0);
    EXPECT_EQ(progress.property("value").toInt(), 0);
}

TEST_F(MainVerRun, AUserOtherThanTheOwnerIsRefused)
{
    // Gives the runner something to do, so that the empty pending list below is due to the
    // refusal.
    std::unique_ptr<TdmFirst> first(CreateDataModule<TdmFirst>());
    kernel_db::ConnectAsClerk(access);
    const qsizetype before = mark();
    try {
        runner.RunUpgrade(&access, &log, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Only database owner can check database structure."));
    }
    EXPECT_TRUE(pending().isEmpty());
    // The owner check comes before the stored versions are read, so a refused user causes no query
    // on VERSION.
    EXPECT_EQ(journalCount(QStringLiteral("from VERSION"), before), 0);
    EXPECT_EQ(runner.saved, 0);
}

TEST_F(MainVerRun, CheckAlterAsksForTheModulesAliases)
{
    // CheckAlter works on the bound connection. RunUpgrade binds it by itself, but a direct call
    // has to do it first.
    runner.BindAccess(&access);
    qsizetype before = mark();
    EXPECT_FALSE(runner.CheckAlter(QStringLiteral("DATABASE"), QString()));
    // An empty list is answered without asking the database.
    EXPECT_EQ(journalCount(QStringLiteral("CACHESYS"), before), 0);

    EXPECT_FALSE(runner.CheckAlter(QStringLiteral("DATABASE"), QStringLiteral("45201, 45202")));
    // All items go into one query. The text 45201, 45202 is cut at the comma, trimmed, and each
    // part gets the module in front.
    EXPECT_EQ(journalCount(QStringLiteral("in ('DATABASE#45201','DATABASE#45202')"), before), 1);
    access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('Database#45202', 1)"));
    // One applied alternative is enough, and the alias matches although it was stored as Database
    // and asked for as DATABASE.
    EXPECT_TRUE(runner.CheckAlter(QStringLiteral("DATABASE"), QStringLiteral("45201, 45202")));
    // Items are upper-cased, the module is taken as given; quotes are doubled.
    before = mark();
    EXPECT_FALSE(runner.CheckAlter(QStringLiteral("O'X"), QStringLiteral("a")));
    EXPECT_EQ(journalCount(QStringLiteral("in ('O''X#A')"), before), 1);
}

TEST_F(MainVerRun, TheCommandLineFileIsOpenedAfterASuccessfulRunOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("client.exe"));
    QFile f(file);
    // An empty file will do, since it merely has to exist; the missing.exe case shows that a name
    // without a file is ignored.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        QString param, opened;
    } cases[] = {
        {QStringLiteral("-silence"), QString()},
        {QStringLiteral("lang=rus"), QString()},
        {QStringLiteral("standart_gui"), QString()},
        {dir.filePath(QStringLiteral("missing.exe")), QString()},
        {file, file},
    };
    // The last case leaves the existing file on the command line, and the runs below depend on
    // that.
    for (const Case &c : cases) {
        TParamStrUtil::SetParams({QStringLiteral("VX_setup"), c.param});
        EXPECT_EQ(TMainVerRunner::CommandLineFileToOpen(), c.opened) << c.param.toStdString();
    }

    QStringList opened;
    // Takes the place of the real shell call, so nothing is started. It records the file, the
    // folder and the show mode; in the Windows convention a result above 32 means success.
    SetShellExecuteFunc([&](const QString &name, const QString &, const QString &folder, int show) -> quint32 {
        opened << name << folder << QString::number(show);
        return 42;
    });
    std::unique_ptr<TdmFirst> first(CreateDataModule<TdmFirst>());
    // Lets M 3 pass and M 5 fail, so the run breaks off after part of the work is done. Even then
    // nothing may be opened or closed.
    failing() = {5};
    EXPECT_THROW(runner.RunUpgrade(&access, &log, nullptr), EDBKernelError);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(runner.closed, 0);

    failing().clear();
    // The same runner is used again: M 3 is already stored, so the second run continues with the
    // versions that are left.
    ASSERT_TRUE(runner.RunUpgrade(&access, &log, nullptr));
    EXPECT_EQ(opened, (QStringList{file, dir.path(), "1"}));
    // With a parameter present the runner closes after success. The failed run did not count, so
    // the total is one.
    EXPECT_EQ(runner.closed, 1);
}

} // namespace test_mainverrun_cpp
