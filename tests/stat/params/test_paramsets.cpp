// Saved parameter sets: the state of the rows, set files and their index,
// visibility and deletion, default sets; and the input order of the rows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/stat/params/paramsets.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "tests/stat/params/filters_fixture.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace test_paramsets_cpp {

using filters_fixture::At;

// A registry storage that knows no resource and notes the record codes it
// is asked for.
class TAskedStorage : public IResourceStorage
{
public:
    // The list is a function-local static because the test never holds the storage object: a
    // factory makes it, so the codes asked for must be reachable without an instance. Nothing
    // empties the list, so codes noted by one test would still be there for a later one in the
    // same process.
    static QStringList &Asked()
    {
        static QStringList asked;
        return asked;
    }
    void GetCodePrefix(int, QString &) override {}
    void ReleaseData(TDataSet *) override {}
    TDataSet *GetLinks(TResourceInfo *) override { return nullptr; }
    // Notes the request as "type:code", for example "35:CLIENTS_4", and answers that there is no
    // such resource, so the caller has to fall back on the text of the code itself.
    TDataSet *FindByCode(int type, const QString &code) override
    {
        Asked() << QStringLiteral("%1:%2").arg(type).arg(code);
        return nullptr;
    }
    TDataSet *FindByAlias(int, const QString &) override { return nullptr; }
    TDataSet *GetAliases(TResourceInfo *) override { return nullptr; }
    void DeleteLink(const QVariant &, const QVariant &) override {}
    void DeleteResource(const QVariant &) override {}
};

// A file that can't be opened gives the same empty array as an empty file. It is opened without
// text translation, so the line ends are compared as the bytes on disk.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture puts a TStatParamSets on top of the rows of the base fixture and lets it work in a
// temporary folder. User 7 is the current user and user 9 another one; owner 0 stands for a common
// set. Several settings changed here belong to the whole process, so SetUp saves them and TearDown
// puts them back.
class ParamSetsTest : public filters_fixture::FiltersTest
{
protected:
    // A users table whose names give the owners' captions.
    void describe() override
    {
        FiltersTest::describe();
        kernel_db::DescribeTable(access, QStringLiteral("USERS"), QStringLiteral("USERS_ID"),
                                 {{QStringLiteral("USERS_ID"), dtInteger},
                                  {QStringLiteral("NAME"), dtString},
                                  {QStringLiteral("FIRST"), dtString}});
        // A table left by an earlier run is dropped first; otherwise the create would fail.
        access.ExecSQL("if object_id('USERS') is not null drop table USERS");
        access.ExecSQL("create table USERS(USERS_ID int not null primary key, NAME nvarchar(30) null, "
                       "FIRST nvarchar(30) null)");
        // User 7 has both name parts. User 9 has an apostrophe in NAME, doubled here as SQL
        // requires, and a null FIRST, so that a caption made of a single part is covered too.
        access.ExecSQL(QStringLiteral("insert USERS values(7, N'Иванов', N'Пётр') "
                                      "insert USERS values(9, N'O''Brien', null)"));
    }
    void SetUp() override
    {
        FiltersTest::SetUp();
        access.SetUserTableName(QStringLiteral("USERS"));
        savedNameFields = KrnEnv().UserNameFields;
        KrnEnv().UserNameFields = QStringLiteral("NAME,FIRST");
        server.reset(CreateServerModule());
        ServerModule = server.get();
        // The module comes with an access object of its own. It is kept aside while the module
        // works on the test's connection, and TearDown needs it to undo the exchange.
        ownAccess = server->DBAccess1;
        server->DBAccess1 = &access;
        savedFormat = FormatSettings();
        // The expected texts, such as "10.03.2024 14:30", depend on this separator and this order
        // of the date parts, so they are fixed here and not taken from the machine.
        FormatSettings().DateSeparator = QLatin1Char('.');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        // The trailing slash matters: the tests build file names by appending directly to this
        // folder.
        folder = dir.path() + QStringLiteral("/SAV/");
        QDir().mkpath(folder);
        // A plain pointer: the rows stay owned by the base fixture, so the sets must not be used
        // once the base has torn them down.
        sets.Rows = rows.get();
        sets.Folder = folder;
        sets.ReportName = QStringLiteral("REP");
        sets.SettingsFile = dir.path() + QStringLiteral("/REP.cfg");
        sets.IndexFile = dir.path() + QStringLiteral("/INIFILES_INCACHE.INI");
        sets.UserId = 7;
        // The first number is the right on common sets, the second that on other users' sets: 0
        // hides them, 1 shows them, 2 also allows deletion. The tests start with common sets
        // visible and those of others hidden.
        sets.Rights = {1, 0};
    }
    void TearDown() override
    {
        // The module gets its own access back before it is destroyed, so that it never goes down
        // holding the test's connection.
        server->DBAccess1 = ownAccess;
        ServerModule = nullptr;
        server.reset();
        KrnEnv().UserNameFields = savedNameFields;
        // Images of ini files are cached beyond the life of a single ini object. They are dropped
        // here, before the temporary folder they were read from disappears.
        FreeIniFileCash();
        FormatSettings() = savedFormat;
        FiltersTest::TearDown();
    }
    // A string row, a date row with time, a value row and a check list.
    void FourRows()
    {
        // The rows are numbered in the order they are added, so s is 1, dt 2, n 3 and checks 4.
        // The literal keys in the tests (L1, H2, O3, P4) rest on this order; a row added before
        // these would shift them all.
        s = Field("S", "I");
        dt = Field("DT", "V", {{"USE_TIME", true}});
        n = Field("NUM", "V");
        checks = Field("STATE", "V");
        rows->CreateValueRecord();
    }
    // A set saved with the given name and owner; its file name.
    QString Save(const QString &name, int owner)
    {
        // The file name comes from the sets, which take the next number: REP_1.SAV, then
        // REP_2.SAV. The owner has to be put into CurrentOwner before saving, since
        // SaveParamSetFile has no parameter for it, and it stays there after the call.
        const QString file = sets.NewParamSetFileName();
        sets.CurrentOwner = owner;
        sets.SaveParamSetFile(file, name);
        return QFileInfo(file).fileName();
    }
    TFormatSettings savedFormat;
    QString savedNameFields;
    std::unique_ptr<TServer> server;
    // The access the server module was created with, held only between SetUp and TearDown.
    TDBAccess *ownAccess = nullptr;
    QTemporaryDir dir;
    QString folder;
    TStatParamSets sets;
    // Filter ids of the rows made by FourRows; 0 until it has run.
    int s = 0, dt = 0, n = 0, checks = 0;
};

// GetParamState turns the rows into named sections of "key=value" lines. The number in a row's key
// is its filter id: L and H carry the lower and upper value, P the ticked keys of a check list,
// and O an operator that differs from the row's default.
TEST_F(ParamSetsTest, KeysWrittenForEachRowKind)
{
    FourRows();
    Set(s, QStringLiteral("a"), QStringLiteral("b"));
    Set(dt, At(2024, 3, 10, 14, 30), At(2024, 3, 11));
    Set(n, 5);
    rows->SetOperator(n, 4); // Is not Null: differs from the default 2
    rows->SetOperator(dt, 2); // the default: no O key
    TStatFilterRowState *cl = rows->State(checks);
    // Each key but 2 is ticked, which gives P4=1,3 below. The test that saves a file leaves the
    // list alone and gets P4=1,2,3, so the entries start out ticked.
    for (cl->CheckList->First(); !cl->CheckList->Eof(); cl->CheckList->Next()) {
        cl->CheckList->Edit();
        cl->CheckList->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(
            cl->CheckList->FieldByName(QStringLiteral("KEY"))->AsString() != QLatin1String("2"));
        cl->CheckList->Post();
    }
    // The filter text is split at its line break and stored as a count and numbered lines. These
    // lines count from 0 (L0, L1), whereas the composed lines count from 1 (FILTER_ID_1).
    rows->ManualFilter = QStringLiteral("K.S = 'x'\r\nor K.S is null");
    rows->AddComposedLine(n, 6, -1, false, false, QString(), QStringLiteral("9"), false, false);

    TParamStateSections state;
    rows->GetParamState(state);
    // Row 2 uses times, so even midnight is written out as 00:00. Row 3 has no upper value and
    // therefore no H3 key.
    EXPECT_EQ(*state.Find(QStringLiteral("PARAMS")),
              (QStringList{"L1=a", "H1=b", "L2=10.03.2024 14:30", "H2=11.03.2024 00:00", "L3=5", "P4=1,3"}));
    // Row 1 stands at operator 0 while its default is 2, as the end of this test shows, so it gets
    // a key. Row 2 was put on its default and gets none.
    EXPECT_EQ(*state.Find(QStringLiteral("OPERATORS")), (QStringList{"O1=0", "O3=4"}));
    EXPECT_EQ(*state.Find(QStringLiteral("SPLIT")), (QStringList{"SPLIT2=0"}));
    EXPECT_EQ(*state.Find(QStringLiteral("MANUAL_FILTER")),
              (QStringList{"Lines=2", "L0=K.S = 'x'", "L1=or K.S is null"}));
    // Just the first four entries are compared: the count, the row, and the second and third
    // arguments given to AddComposedLine.
    EXPECT_EQ(state.Find(QStringLiteral("COMPOSED_FILTER"))->mid(0, 4),
              (QStringList{"Lines=1", "FILTER_ID_1=3", "OP_IND_1=6", "OP_1=-1"}));

    // Applied back after clearing: the same state.
    rows->SetOperator(s, 3);
    rows->ClearFilterRows(false);
    rows->SetParamState(state);
    EXPECT_EQ(rows->State(s)->Operator, 0);
    EXPECT_EQ(rows->State(n)->Operator, 4);
    TParamStateSections again;
    rows->GetParamState(again);
    // Comparing the whole state also covers the manual and composed filters, which have no check
    // of their own after being applied.
    EXPECT_EQ(again, state);
    // The value record's fields made anew (closed and made again): the
    // state still reaches them.
    rows->Values()->Close();
    rows->Values()->CreateDataSet();
    rows->Values()->Append();
    rows->Values()->Post();
    rows->SetParamState(state);
    TParamStateSections remade;
    rows->GetParamState(remade);
    EXPECT_EQ(*remade.Find(QStringLiteral("PARAMS")), *state.Find(QStringLiteral("PARAMS")));
    EXPECT_EQ(*remade.Find(QStringLiteral("SPLIT")), *state.Find(QStringLiteral("SPLIT")));
    // A row without an O key returns to its default operator.
    rows->SetOperator(dt, 5);
    // The first entry is O1=0, so only O3=4 is left. Row 1 must go from 0 to 2, and row 2, just
    // set to 5, must also go back to 2: applying a state resets operators it doesn't mention.
    state.Find(QStringLiteral("OPERATORS"))->removeFirst();
    rows->SetParamState(state);
    EXPECT_EQ(rows->State(s)->Operator, 2);
    EXPECT_EQ(rows->State(dt)->Operator, 2);
}

TEST_F(ParamSetsTest, BadKeysArePassedOver)
{
    FourRows();
    // Find answers for both sections on a fresh state, so they can be filled through the pointer.
    // The entries name a row that doesn't exist (99), a row number that is no number (x), and
    // unknown keys (Q, AF). The good L1 stands behind bad ones to show that reading goes on after
    // them.
    TParamStateSections state;
    *state.Find(QStringLiteral("PARAMS")) = {"L99=x", "Lx=y", "P4=1,zz,3", "L1=kept", "Q=", "AF=1"};
    *state.Find(QStringLiteral("OPERATORS")) = {"O3=77", "O1=abc", "O99=1"};
    rows->SetParamState(state);
    EXPECT_EQ(Value(s, "F1")->AsString(), QStringLiteral("kept"));
    // Neither 77, which is no operator of the row, nor the text abc given to row 1 raises an
    // error; row 3 simply stays at 2.
    EXPECT_EQ(rows->State(n)->Operator, 2);
    QStringList on;
    TStatFilterRowState *cl = rows->State(checks);
    for (cl->CheckList->First(); !cl->CheckList->Eof(); cl->CheckList->Next())
        if (cl->CheckList->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean())
            on << cl->CheckList->FieldByName(QStringLiteral("KEY"))->AsString();
    // The unknown key zz is skipped without losing the 3 after it, and key 2, which the list
    // doesn't name, loses its tick.
    EXPECT_EQ(on, (QStringList{"1", "3"}));

    // A lookup row: items that are not whole numbers are dropped, a
    // reference (a record resource of the registry) gives the part after
    // its last separator.
    const int lookup = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}});
    *state.Find(QStringLiteral("PARAMS")) = {QStringLiteral("P%1=CLIENTS_4,x,5,CLIENTS_y").arg(lookup)};
    // Resource lists are freed before the storage class is set and again after it is taken back,
    // so that no list made with one storage is used with another.
    FreeResourceLists();
    SetResourceStorageClass([] { return std::make_unique<TAskedStorage>(); });
    // A scope guard takes the storage back however the test is left, since the class is set for
    // the whole process.
    const auto noStorage = OnScopeExit([] {
        SetResourceStorageClass(nullptr);
        FreeResourceLists();
    });
    rows->SetParamState(state);
    // CLIENTS_4 gives 4 and the plain 5 stays 5. The item x is no number and is dropped, as is
    // CLIENTS_y, whose last part is y.
    EXPECT_EQ(rows->State(lookup)->LookupKeys, (QStringList{"4", "5"}));
    // Each item is first offered to the registry as a full code, even those dropped afterwards.
    // Only because the storage finds nothing does the number come from the text.
    EXPECT_EQ(TAskedStorage::Asked(), (QStringList{"35:CLIENTS_4", "35:x", "35:5", "35:CLIENTS_y"}));
    TParamStateSections out;
    rows->GetParamState(out);
    // Keys are written back with the table name in front, so the plain 5 returns as CLIENTS_5. No
    // L1 appears either: the value from the first state is gone, since a state replaces what the
    // rows held and isn't merged into it.
    EXPECT_EQ(*out.Find(QStringLiteral("PARAMS")), (QStringList{QStringLiteral("P%1=CLIENTS_4,CLIENTS_5").arg(lookup)}));
}

// Follows one set all the way: saved to a file, compared byte by byte, listed with its owner, and
// loaded again into cleared rows.
TEST_F(ParamSetsTest, SaveListLoadRoundTripAndTheFileAsWritten)
{
    FourRows();
    // Cyrillic letters show the conversion to the code page (the byte A8 is Ё in Windows-1251),
    // and the quotes show that a value is written without escaping.
    Set(s, QStringLiteral("Ёлка \"зелёная\""));
    Set(dt, At(2024, 3, 10, 14, 30));
    sets.InitPanelShown = true;
    // Becomes the line ExecInitProc=0 of the GENERAL section.
    sets.ExecInit = false;
    const QString file = Save(QStringLiteral("My set"), 7);
    EXPECT_EQ(file, QStringLiteral("REP_1.SAV"));
    // The file as written: sections sorted, keys in the order written, the
    // text in the system's code page.
    EXPECT_EQ(readAll(folder + file), QByteArray("[GENERAL]\r\nNAME=My set\r\nOwnerID=7\r\nExecInitProc=0\r\n"
                                                 "[OPERATORS]\r\nO1=0\r\n"
                                                 "[PARAMS]\r\nL1=\xa8\xeb\xea\xe0 \"\xe7\xe5\xeb\xb8\xed\xe0\xff\"\r\n"
                                                 "L2=10.03.2024 14:30\r\nP4=1,2,3\r\n"
                                                 "[SPLIT]\r\nSPLIT2=0\r\n"));
    EXPECT_EQ(Save(QStringLiteral("Common"), 0), QStringLiteral("REP_2.SAV"));

    sets.RefreshSavedParamSets(false);
    EXPECT_EQ(sets.FileList(), (QStringList{"REP_1.SAV=My set", "REP_2.SAV=Common"}));
    // The two lists run in parallel: entry n of one belongs to entry n of the other. Owner 0 has
    // no row in the users table and gets a fixed caption.
    EXPECT_EQ(sets.OwnerList(), (QStringList{"7=Иванов Пётр", "0=Обшие"}));

    rows->ClearFilterRows(false);
    QStringList hook;
    // Records each notice as "name/owner". A load gives two: the first with an empty name, the
    // second with the name of the set once it is current.
    sets.OnParamsChanged = [&](const QString &name, int owner) { hook << QStringLiteral("%1/%2").arg(name).arg(owner); };
    // The name is found in any letter case, but CurrentName then takes the spelling stored in the
    // file, "My set", not the one asked for.
    ASSERT_TRUE(sets.LoadSavedParamSet(QStringLiteral("my SET")));
    EXPECT_EQ(Value(s, "F1")->AsString(), QStringLiteral("Ёлка \"зелёная\""));
    EXPECT_EQ(Value(dt, "F1")->AsDateTime(), At(2024, 3, 10, 14, 30));
    EXPECT_FALSE(sets.ExecInit);
    EXPECT_EQ(sets.CurrentName, QStringLiteral("My set"));
    EXPECT_EQ(sets.DefaultOwner, 7);
    EXPECT_EQ(hook, (QStringList{"/7", "My set/7"}));
    EXPECT_FALSE(sets.LoadSavedParamSet(QStringLiteral("none such")));
}

// A set is identified by its name together with its owner. Saving under a pair that exists
// rewrites that file; any other pair gets a new file.
TEST_F(ParamSetsTest, SaveAsRewritesTheSetOfTheSameNameAndOwner)
{
    FourRows();
    sets.RefreshSavedParamSets(false);
    Set(s, QStringLiteral("one"));
    sets.SaveParamSetAs({QStringLiteral("Set"), false, 7});
    Set(s, QStringLiteral("two"));
    // The name is trimmed and compared without regard to case, so " set " meets "Set" and
    // REP_1.SAV is rewritten. The list shows the new spelling "set".
    sets.SaveParamSetAs({QStringLiteral(" set "), false, 7});
    EXPECT_EQ(sets.FileList(), (QStringList{"REP_1.SAV=set"}));
    // The same name for another owner (an administrator saving for user 9)
    // is a new file carrying that user's id.
    sets.Rights = {2, 2};
    // User 7 already has a set of this name, but the owner differs, so it goes to REP_2.SAV and
    // the first file keeps its value "two".
    sets.SaveParamSetAs({QStringLiteral("Set"), false, 9});
    EXPECT_EQ(sets.FileList(), (QStringList{"REP_1.SAV=set", "REP_2.SAV=Set"}));
    EXPECT_EQ(sets.Sets[1].OwnerId, 9);
    TIniFileFake second(folder + QStringLiteral("REP_2.SAV"));
    EXPECT_EQ(second.ReadString(QStringLiteral("GENERAL"), QStringLiteral("OwnerID"), QString()), QStringLiteral("9"));
    TIniFileFake first(folder + QStringLiteral("REP_1.SAV"));
    EXPECT_EQ(first.ReadString(QStringLiteral("PARAMS"), QStringLiteral("L1"), QString()), QStringLiteral("two"));
    // Without the rights, a common set or one for another user is the
    // user's own.
    sets.Rights = {1, 1};
    // The second member asks for a common set and the third names the owner. With rights of only 1
    // both wishes are ignored, and the two sets end up with owner 7.
    sets.SaveParamSetAs({QStringLiteral("Taken"), true, 9});
    sets.SaveParamSetAs({QStringLiteral("Given"), false, 9});
    // Stops the test here if the count is wrong, because the next lines index into the list.
    ASSERT_EQ(sets.Sets.size(), 4);
    EXPECT_EQ(sets.Sets[2].OwnerId, 7);
    EXPECT_EQ(sets.Sets[3].OwnerId, 7);
}

TEST_F(ParamSetsTest, AFailedSaveRaisesAnErrorNamingTheFile)
{
    FourRows();
    // A folder where the set file should be: the write fails.
    const QString file = folder + QStringLiteral("REP_1.SAV");
    // Makes a directory bearing the very name of the set file, so it can't be opened for writing.
    QDir().mkpath(file);
    // Caught by hand and not with EXPECT_THROW, because the message has to be examined as well.
    try {
        sets.SaveParamSetFile(file, QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const EStatParamSetError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
    }
}

// A set saved over its file holds the new set alone, also when another
// writer changed the file or it was deleted while its image is cached; a
// failed save leaves the set on disk as it was.
TEST_F(ParamSetsTest, SavingOverASetFileKeepsOnlyTheNewSet)
{
    FourRows();
    Set(s, QStringLiteral("one"));
    const QString file = folder + Save(QStringLiteral("Set"), 7);
    const QByteArray first = readAll(file);
    {
        // Writes past the ini cache, so the image left by the first save no longer matches the
        // disk. The block closes the file before the next save.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[GENERAL]\r\nNAME=Other\r\n[STALE]\r\nX=1\r\n");
    }
    // Byte equality with the first save shows that neither the section STALE nor the name Other
    // was merged into the result.
    sets.SaveParamSetFile(file, QStringLiteral("Set"));
    EXPECT_EQ(readAll(file), first);

    // The image may still be cached while the file is gone; the save must write the file in full
    // even though the set itself hasn't changed.
    ASSERT_TRUE(QFile::remove(file));
    sets.SaveParamSetFile(file, QStringLiteral("Set"));
    EXPECT_EQ(readAll(file), first);

    Set(s, QStringLiteral("two"));
    // The hook throws in the middle of a save. The error reaches the caller as EStatParamSetError,
    // and the value "two" must not get to the file.
    sets.SaveFrame = [](TIniFileFake &) { throw Exception(QStringLiteral("frame")); };
    EXPECT_THROW(sets.SaveParamSetFile(file, QStringLiteral("Set")), EStatParamSetError);
    EXPECT_EQ(readAll(file), first);
    // Reads through the ini class, not from the raw bytes, so a half-changed image left behind by
    // the failed save would show up here.
    TIniFileFake kept(file);
    EXPECT_EQ(kept.ReadString(QStringLiteral("PARAMS"), QStringLiteral("L1"), QString()), QStringLiteral("one"));
}

// The owner's caption: the configured name columns of the user's row in
// the cached users table.
TEST_F(ParamSetsTest, OwnerCaptionsFromTheCachedUsersTable)
{
    // The columns may be separated by a comma or a semicolon. A null part is left out without a
    // stray blank, an unknown column is skipped, and an unknown user or an empty column list gives
    // an empty caption. Owner 0 doesn't depend on the table.
    const struct {
        const char *nameFields;
        int owner;
        const char *caption;
    } cases[] = {
        {"NAME,FIRST", 0, "Обшие"},   {"NAME,FIRST", 7, "Иванов Пётр"}, {"NAME;FIRST", 9, "O'Brien"},
        {"NAME,FIRST", 42, ""},       {"NOPE,FIRST", 7, "Пётр"},         {"", 7, ""},
    };
    for (const auto &c : cases) {
        KrnEnv().UserNameFields = QString::fromUtf8(c.nameFields);
        EXPECT_EQ(sets.GetOwnerCaption(c.owner), QString::fromUtf8(c.caption)) << c.nameFields << " " << c.owner;
    }
    // With no server module the caption is empty and no error is raised.
    ServerModule = nullptr;
    EXPECT_EQ(sets.GetOwnerCaption(7), QString());
    ServerModule = server.get();
}

TEST_F(ParamSetsTest, VisibilityAndDeletionByRights)
{
    // The two rights act independently, each on its own kind of set. For example 2/0 lets the user
    // see and delete common sets while those of other users stay hidden.
    const struct {
        int Common, Alien;
        bool SeesCommon, SeesOther, DeletesCommon, DeletesOther;
    } cases[] = {
        {0, 0, false, false, false, false}, {1, 0, true, false, false, false}, {2, 0, true, false, true, false},
        {0, 1, false, true, false, false},  {0, 2, false, true, false, true},  {2, 2, true, true, true, true},
    };
    for (const auto &c : cases) {
        const TStatSetRights r{c.Common, c.Alien};
        SCOPED_TRACE(testing::Message() << c.Common << "/" << c.Alien);
        // The user's own sets can be seen and deleted whatever the rights are, even with 0/0.
        EXPECT_TRUE(ParamSetVisible(7, 7, r));
        EXPECT_TRUE(ParamSetDeletable(7, 7, r));
        EXPECT_EQ(ParamSetVisible(0, 7, r), c.SeesCommon);
        EXPECT_EQ(ParamSetVisible(9, 7, r), c.SeesOther);
        EXPECT_EQ(ParamSetDeletable(0, 7, r), c.DeletesCommon);
        EXPECT_EQ(ParamSetDeletable(9, 7, r), c.DeletesOther);
    }
    // Without a rights object: view on common sets, none on others' sets;
    // an administrator has full rights on both.
    SetStatRights(nullptr);
    const TStatSetRights plain = StatParamSetRights(nullptr);
    EXPECT_EQ(plain.Common, 1);
    EXPECT_EQ(plain.Alien, 0);
    SetAdministratorCheck([](TDBAccess *) { return true; });
    // The check is a process-wide hook. The local object removes it when the test is left, also on
    // an early exit, so later tests don't run as administrator.
    struct TRestore {
        ~TRestore() { SetAdministratorCheck(nullptr); }
    } restore;
    const TStatSetRights admin = StatParamSetRights(&access);
    EXPECT_EQ(admin.Common, 2);
    EXPECT_EQ(admin.Alien, 2);

    // The menus: the delete menu offers only what may be deleted.
    FourRows();
    // Names and save order differ on purpose: "b mine" becomes REP_1.SAV, yet the menu sorts by
    // caption and puts "a common" first.
    Save(QStringLiteral("b mine"), 7);
    Save(QStringLiteral("a common"), 0);
    Save(QStringLiteral("c other"), 9);
    sets.Rights = {1, 1};
    sets.RefreshSavedParamSets(true);
    QStringList load, del;
    for (const TStatParamSetMenuItem &m : sets.MenuItems(false))
        load << m.Caption;
    for (const TStatParamSetMenuItem &m : sets.MenuItems(true))
        del << m.Caption;
    EXPECT_EQ(load, (QStringList{"a common - [Обшие]", "b mine - [Иванов Пётр]", "c other - [O'Brien]"}));
    EXPECT_EQ(del, (QStringList{"b mine - [Иванов Пётр]"}));
    // The index counts in the list of sets, not in the menu. Number 1 is the common set, which a
    // right of 1 doesn't allow to be deleted.
    EXPECT_FALSE(sets.DeleteParamSet(1));
    QString asked;
    // Keeps the question and answers no, so the set must survive the call.
    sets.ConfirmDelete = [&](const QString &question) { return asked = question, false; };
    EXPECT_FALSE(sets.DeleteParamSet(sets.MenuItems(true).first().Index));
    EXPECT_EQ(asked, QStringLiteral("Удалить параметры фильтра 'b mine' ?"));
    // With no question hook the set is deleted without asking.
    sets.ConfirmDelete = nullptr;
    EXPECT_TRUE(sets.DeleteParamSet(sets.MenuItems(true).first().Index));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("REP_1.SAV")));
    EXPECT_EQ(sets.Sets.size(), 2);
}

TEST_F(ParamSetsTest, TheIndexDropsFilesDeletedByHand)
{
    FourRows();
    Save(QStringLiteral("one"), 7);
    Save(QStringLiteral("two"), 7);
    // Opening for writing is enough to create these empty files. One belongs to another report;
    // the other has the right prefix but no number.
    QFile(folder + QStringLiteral("OTHER_1.SAV")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("REP_x.SAV")).open(QIODevice::WriteOnly);
    sets.RefreshSavedParamSets(false);
    EXPECT_EQ(sets.Sets.size(), 2);
    // Empties the ini cache, so the following refreshes work from what is on disk.
    FreeIniFileCash();
    QFile::remove(folder + QStringLiteral("REP_1.SAV"));
    // Without a scan the list passes over the file that is gone ...
    sets.RefreshSavedParamSets(false);
    EXPECT_EQ(sets.FileList(), (QStringList{"REP_2.SAV=two"}));
    // ... and a scan drops it from the index.
    sets.RefreshSavedParamSets(true);
    TIniFileFake index(sets.IndexFileName());
    TStringList keys;
    index.ReadSection(QStringLiteral("REP.SAV_FILES"), &keys);
    // The scan takes up files by the report's prefix alone: REP_x.SAV is entered despite its
    // missing number, while OTHER_1.SAV is left out.
    EXPECT_EQ(keys.ToStringList(), (QStringList{"REP_2.SAV", "REP_x.SAV"}));
    EXPECT_EQ(index.ReadString(QStringLiteral("ST_PRM"), QStringLiteral("REP.SAV"), QString()), QStringLiteral("OK"));
}

TEST_F(ParamSetsTest, SetsAreFoundInAFolderKeptInItsWindowsForm)
{
    // A shared report's sets lie below "SAV\REPORTS\", as the folder is
    // written for the Windows clients.
    FourRows();
    QDir().mkpath(dir.path() + QStringLiteral("/SAV/REPORTS"));
    // Forward and backward slashes are mixed in one path. Saving, scanning and loading must all
    // resolve it to the same directory.
    sets.Folder = dir.path() + QStringLiteral("/SAV\\REPORTS\\");
    Save(QStringLiteral("one"), 7);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/SAV/REPORTS/REP_1.SAV")));
    sets.RefreshSavedParamSets(true);
    EXPECT_EQ(sets.FileList(), (QStringList{"REP_1.SAV=one"}));
    EXPECT_TRUE(sets.LoadSavedParamSet(QStringLiteral("one")));
}

TEST_F(ParamSetsTest, DefaultAndGlobalDefaultSets)
{
    FourRows();
    Set(s, QStringLiteral("global value"));
    const QString global = Save(QStringLiteral("Everyone"), 0);
    {
        // The global default is a small file beside the sets that names the set and its file. The
        // inner block ends the ini object before the sets read it.
        TIniFileFake def(sets.GlobalDefaultFileName());
        def.WriteString(QStringLiteral("DEFAULT_GLOBAL"), QStringLiteral("MODEL"), QStringLiteral("Everyone"));
        def.WriteString(QStringLiteral("DEFAULT_GLOBAL"), QStringLiteral("FILE_NAME"), global);
    }
    EXPECT_EQ(sets.GlobalDefaultFileName(), folder + QStringLiteral("REP.def"));
    // With the right to see common sets the default is used as it is, with owner 0 and one file.
    // Without it the user can't see the set, so a copy of their own is made: owner 7 and a second
    // file.
    const struct {
        int Common;
        int Owner;
        int Files;
    } cases[] = {{1, 0, 1}, {0, 7, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Common);
        // Both the file and its cached image must go; otherwise the second case would find the
        // default that the first one wrote.
        QFile::remove(sets.SettingsFile);
        IniFileForget(sets.SettingsFile);
        sets.Rights = {c.Common, 0};
        sets.RefreshSavedParamSets(true);
        rows->ClearFilterRows(false);
        ASSERT_TRUE(sets.HasDefaultParamSet());
        // An empty name stands for the default set.
        ASSERT_TRUE(sets.ApplySavedParamSet(QString(), true));
        EXPECT_EQ(sets.CurrentName, QStringLiteral("Everyone"));
        EXPECT_EQ(sets.CurrentOwner, c.Owner);
        EXPECT_EQ(Value(s, "F1")->AsString(), QStringLiteral("global value"));
        TIniFileFake settings(sets.SettingsFile);
        // Applying the global default also records it as the user's default in the settings file,
        // with the owner of the set really used.
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("DEFAULT"), QStringLiteral("OwnerID"), -1), c.Owner);
        EXPECT_EQ(QDir(folder).entryList({"*.SAV"}).size(), c.Files);
    }
    // Save-as with the default box unticked removes the default.
    sets.SaveParamSetAs({QStringLiteral("Mine"), false, 7, false});
    EXPECT_TRUE(sets.DefaultName.isEmpty());
    TIniFileFake settings(sets.SettingsFile);
    // The entry has to leave the settings file too, not only the member, or the default would
    // return when the file is next read.
    EXPECT_TRUE(settings.ReadString(QStringLiteral("DEFAULT"), QStringLiteral("MODEL"), QString()).isEmpty());
}

// ---- the input order

class InputOrderTest : public filters_fixture::FiltersTest
{
protected:
    int Row(int group, const char *title, const char *groupTitle, bool hidden = false)
    {
        // Every row has the same field code, so the tests can tell rows apart only by their filter
        // id, which counts up from 1.
        return Field("S", "I",
                     {{"GROUP_ID", group}, {"TITLE", title}, {"GROUP_TITLE", groupTitle}, {"HIDDEN", hidden}});
    }
    QString Rows()
    {
        // Sorts by ORDER, so the text shows the sequence of the rows as "id:group:title". The data
        // set keeps this sort order afterwards.
        filters->SetIndexFieldNames(QStringLiteral("ORDER"));
        QStringList out;
        for (filters->First(); !filters->Eof(); filters->Next())
            out << QStringLiteral("%1:%2:%3").arg(filters->FieldByName(QStringLiteral("FILTER_ID"))->AsString(),
                                                  filters->FieldByName(QStringLiteral("GROUP_ID"))->AsString(),
                                                  filters->FieldByName(QStringLiteral("TITLE"))->AsString());
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(InputOrderTest, AppliedWrittenAndReadBack)
{
    Row(1, "a", "G1");
    Row(1, "b", "G1");
    Row(2, "c", "G2");
    Row(3, "d", "G3");
    Row(1, "h", "G1", true);
    // The quotes and the comma would break a plain comma-separated line; the caption is therefore
    // quoted and its inner quotes are doubled.
    const QString caption = QStringLiteral("say \"hi\", then go");
    const QStringList order{InputOrderLine(3, 1, 0, 0, caption, 1, QStringLiteral("First, \"new\"")),
                            InputOrderLine(1, 2, 0, 0, QString(), 2, QString()), QStringLiteral("99=1,0,0,\"x\",3,\"\""),
                            QStringLiteral("2=1,0")};
    EXPECT_EQ(order[0], QStringLiteral("3=1,0,0,\"say \"\"hi\"\", then go\",1,\"First, \"\"new\"\"\""));

    QTemporaryDir dir;
    TIniFileFake ini(dir.path() + QStringLiteral("/REP.cfg"));
    WriteInputOrder(ini, order, true, false);
    // The row number moves into the key, 0_3 for row 3, and the value is all that follows the
    // first equals sign of the line.
    EXPECT_EQ(ini.ReadString(QStringLiteral("INPUTORDER"), QStringLiteral("0_3"), QString()),
              order[0].section(QLatin1Char('='), 1));
    EXPECT_EQ(ini.ReadString(QStringLiteral("APPEARANCE"), QStringLiteral("COLUMNS"), QString()), QStringLiteral("0"));
    const QStringList read = rows->ReadInputOrder(ini);
    // Lines that can't be used, for row 99 or with too few fields, survive writing and reading
    // unchanged; they are passed over only when the order is applied.
    EXPECT_EQ(read, order);

    QStringList definition;
    // The definition list receives the order as it was before the change, in the same line format.
    // Row 5 is hidden and missing from it; in the new order it keeps its group and comes last.
    ApplyInputOrder(filters, read, &definition);
    EXPECT_EQ(definition, (QStringList{"1=1,0,0,\"a\",1,\"G1\"", "2=1,0,0,\"b\",2,\"G1\"", "3=2,0,0,\"c\",3,\"G2\"",
                                       "4=3,0,0,\"d\",4,\"G3\""}));
    // Row 3 first in group 1 with its caption; row 1 into group 2; row 2
    // (a line of too few fields) back in its old group 1, of which row 1
    // was placed; row 4's group had no row placed: a new group after 3.
    EXPECT_EQ(Rows(), QStringLiteral("3:1:say \"hi\", then go 1:2:a 2:1:b 4:4:d 5:1:h"));
    ASSERT_TRUE(filters->Locate(QStringLiteral("FILTER_ID"), 3, {}));
    // The title of the group given in the order line is written to the row as well, with its
    // quotes and comma intact.
    EXPECT_EQ(filters->FieldByName(QStringLiteral("GROUP_TITLE"))->AsString(), QStringLiteral("First, \"new\""));

    // An empty order changes nothing and fills no definition list.
    QStringList untouched{QStringLiteral("x")};
    ApplyInputOrder(filters, {}, &untouched);
    EXPECT_EQ(untouched, QStringList{QStringLiteral("x")});

    const TStatRunOptions o = InitRunOptions();
    EXPECT_TRUE(o.TopRows);
    EXPECT_EQ(o.RowCount, 500);
    EXPECT_FALSE(o.ShowNoFilterWarning);
}

} // namespace test_paramsets_cpp
