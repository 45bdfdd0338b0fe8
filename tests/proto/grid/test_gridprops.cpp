// The grid property set: file resolution over the user, common and shared
// forms folders, the version rule, publishing and adoption, legacy
// forms.ini entries, every group's keys and defaults, refused names.
#include "orv_lib/proto/grid/gridprops.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_gridprops_cpp {

// Each test gets its own temporary tree with three forms folders (user, prog, work), and the
// environment points at them, so whatever put() writes is found by TGridPropReader through its
// normal lookup. The INI engine keeps files in a cache between objects. The helpers therefore
// flush it around their file access, and a test that looks at the disk after a reader has written
// flushes too. The usual course is put(), a reader with name() applied, ReadAll(), then checks on
// its fields or on the file text.
class GridProps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeIniFileCash();
        // The trailing slash is needed because paths are made by plain concatenation: root +
        // "user/FORMS/".
        root = dir.path() + QLatin1Char('/');
        TKrnEnvironment &e = KrnEnv();
        e.UserFormsPath = root + QStringLiteral("user/FORMS/");
        e.SharedFormsPath = root + QStringLiteral("prog/FORMS/");
        e.DatabaseFormsPath = root + QStringLiteral("work/Forms/");
    }
    void TearDown() override
    {
        // Flushed while the tree still exists: QTemporaryDir removes it only when the fixture is
        // destroyed, which happens after TearDown.
        FreeIniFileCash();
        // The environment outlives the fixture; left alone, it would point the next test at a
        // deleted folder.
        ResetEnvironment();
    }

    // Writes keys into a file (through the INI engine) and flushes.
    static void put(const QString &file, const QString &section, const QList<QPair<QString, QString>> &keys)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            // The inner scope ends the INI object before the flush below, so the keys are on disk
            // when put() returns.
            TIniFileFake ini(file);
            for (const auto &k : keys)
                ini.WriteString(section, k.first, k.second);
        }
        FreeIniFileCash();
    }
    static QString get(const QString &file, const QString &section, const QString &key)
    {
        FreeIniFileCash();
        TIniFileFake ini(file);
        return ini.ReadString(section, key, QStringLiteral("<none>"));
    }
    // Reads past the INI engine to see the exact text. A file that cannot be opened gives the same
    // empty array as an empty one.
    static QByteArray bytes(const QString &file)
    {
        FreeIniFileCash();
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file is named after the reader's Name and Key, List1 and T; the three helpers differ
    // only in the folder.
    QString userSet() const { return root + QStringLiteral("user/FORMS/Grids/List1_T.ini"); }
    QString globalSet() const { return root + QStringLiteral("work/Forms/Grids/List1_T.ini"); }
    QString commonSet() const { return root + QStringLiteral("prog/FORMS/Grids/List1_T.ini"); }
    // File names as the INI engine keeps them (upper case, either slash).
    static QString norm(const QString &f) { return QString(f).replace(QLatin1Char('\\'), QLatin1Char('/')).toUpper(); }
    // Must stay in step with the List1_T file names above and the [List1] section used throughout
    // the tests.
    static void name(TGridPropReader &r)
    {
        r.Name = QStringLiteral("List1");
        r.Key = QStringLiteral("T");
    }

    QTemporaryDir dir;
    QString root;
};

// A shared group is taken when its version is not zero and differs from the user's, not just when
// it is higher: 2 against 5 still takes the shared copy, while 0 against 5 keeps the user's.
TEST_F(GridProps, VersionRulePerGroup)
{
    struct Case {
        int global, user;
        bool fromGlobal;
    } cases[] = {{3, 3, false}, {4, 3, true}, {2, 5, true}, {0, 5, false}, {0, 0, false}, {1, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.global << "/" << c.user);
        // No case may inherit a file from the case before it.
        QFile::remove(userSet());
        QFile::remove(globalSet());
        put(globalSet(), QStringLiteral("List1"),
            {{QStringLiteral("SortVersion"), QString::number(c.global)},
             {QStringLiteral("SortOrderFields"), QStringLiteral("G1;G2")},
             {QStringLiteral("UseGroup"), QStringLiteral("1")}});
        put(userSet(), QStringLiteral("List1"),
            {{QStringLiteral("SortVersion"), QString::number(c.user)},
             {QStringLiteral("SortOrderFields"), QStringLiteral("U1")}});
        TGridPropReader r;
        name(r);
        r.ReadAll();
        EXPECT_EQ(r.FromGlobal[gpgSort], c.fromGlobal);
        // The list is stored with semicolons and comes out with commas: "G1;G2" is read as
        // "G1,G2".
        EXPECT_EQ(r.SortOrderFields, c.fromGlobal ? QStringLiteral("G1,G2") : QStringLiteral("U1"));
        // Version holds the shared number even when the user's values are used, so 0 against 5
        // gives 0.
        EXPECT_EQ(r.Version[gpgSort], c.global);
        // Other groups keep to their own versions (both 0: the user's set).
        EXPECT_FALSE(r.FromGlobal[gpgGroup]);
        // UseGroup=1 stands only in the shared file, so true here would mean the sort group's
        // decision had spread to another group.
        EXPECT_FALSE(r.UseGroup);
        // FileName stays the user's file even when a group's values come from the shared one.
        EXPECT_EQ(norm(r.FileName), norm(userSet()));
    }
}

// Publishing raises the group's number in both files, 2 to 3. The publisher then sees equal
// versions and keeps his own copy, while anyone still at 2 sees a difference.
TEST_F(GridProps, PublishingOneGroup)
{
    put(globalSet(), QStringLiteral("List1"), {{QStringLiteral("FieldsVersion"), QStringLiteral("2")}});
    put(userSet(), QStringLiteral("List1"), {{QStringLiteral("FieldsVersion"), QStringLiteral("2")}});
    {
        TGridPropReader r;
        name(r);
        // No ReadAll() comes first, so the numbers to raise are taken from the files themselves.
        r.BumpVersions(GridPropGroup(gpgFields));
    }
    FreeIniFileCash();
    EXPECT_EQ(get(globalSet(), QStringLiteral("List1"), QStringLiteral("FieldsVersion")), QStringLiteral("3"));
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("FieldsVersion")), QStringLiteral("3"));
    // A group outside the argument gets no version key at all, not even a zero.
    EXPECT_EQ(get(globalSet(), QStringLiteral("List1"), QStringLiteral("SortVersion")), QStringLiteral("<none>"));
    // The publisher keeps his copy; another user, still at 2, takes the
    // shared one.
    TGridPropReader publisher;
    name(publisher);
    publisher.ReadAll();
    EXPECT_FALSE(publisher.FieldsFromGlobal());
    // Moving only UserFormsPath makes the next reader act for a different user over the same
    // shared folder.
    KrnEnv().UserFormsPath = root + QStringLiteral("other/FORMS/");
    put(root + QStringLiteral("other/FORMS/Grids/List1_T.ini"), QStringLiteral("List1"),
        {{QStringLiteral("FieldsVersion"), QStringLiteral("2")}});
    TGridPropReader other;
    name(other);
    other.ReadAll();
    EXPECT_TRUE(other.FieldsFromGlobal());
    EXPECT_EQ(other.Version[gpgFields], 3);
}

// Adoption copies the groups that came from the shared set into the user's file together with
// their versions, so the next comparison finds them equal.
TEST_F(GridProps, AdoptionOfGlobalGroups)
{
    // Sort is 4 against 3 and fields 1 against an absent key, which counts as 0, so both are
    // taken. The group settings have no version on either side and stay the user's.
    put(globalSet(), QStringLiteral("List1"),
        {{QStringLiteral("SortVersion"), QStringLiteral("4")},
         {QStringLiteral("SortOrderFields"), QStringLiteral("A;B")},
         {QStringLiteral("FieldsVersion"), QStringLiteral("1")},
         {QStringLiteral("UseSums"), QStringLiteral("1")},
         {QStringLiteral("SubSumFlags"), QStringLiteral("SUM1")},
         {QStringLiteral("SUM1_SumCond"), QStringLiteral("X>0")}});
    put(globalSet(), QStringLiteral("TITLES"), {{QStringLiteral("SUM1"), QStringLiteral("Total")}});
    put(userSet(), QStringLiteral("List1"),
        {{QStringLiteral("SortVersion"), QStringLiteral("3")}, {QStringLiteral("SortOrderFields"), QStringLiteral("C")}});
    TGridPropReader r;
    name(r);
    int columnsSaved = 0;
    // Adoption reports through this callback that the columns need saving. It comes once, although
    // two groups are adopted.
    r.OnSaveOwnColumns = [&](TGridPropReader *) { ++columnsSaved; };
    r.ReadAll();
    ASSERT_TRUE(r.FromGlobal[gpgSort]);
    ASSERT_TRUE(r.FieldsFromGlobal());
    // Conditions are found through SubSumFlags: the flag SUM1 leads to the key SUM1_SumCond, and
    // the pair is kept as "SUM1=X>0".
    EXPECT_EQ(r.SumConditions, QStringList{QStringLiteral("SUM1=X>0")});
    EXPECT_EQ(r.Titles, QStringList{QStringLiteral("SUM1=Total")});
    r.AdoptGlobalGroups();
    EXPECT_EQ(columnsSaved, 1);
    EXPECT_FALSE(r.FromGlobal[gpgSort]);
    FreeIniFileCash();
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("SortVersion")), QStringLiteral("4"));
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("SortOrderFields")), QStringLiteral("A;B"));
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("FieldsVersion")), QStringLiteral("1"));
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("SUM1_SumCond")), QStringLiteral("X>0"));
    // Titles belong to the fields group although they sit in a section of their own, so they are
    // copied along with it.
    EXPECT_EQ(get(userSet(), QStringLiteral("TITLES"), QStringLiteral("SUM1")), QStringLiteral("Total"));
    // Groups not taken from the shared set are not written.
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("GroupVersion")), QStringLiteral("<none>"));
    // The next read keeps the user's copy.
    TGridPropReader again;
    name(again);
    again.ReadAll();
    // Both sides now hold version 4, so the user's copy is kept.
    EXPECT_FALSE(again.FromGlobal[gpgSort]);
    EXPECT_EQ(again.SortOrderFields, QStringLiteral("A,B"));
}

// In the old form, forms.ini maps the reader's Key to a suffix: T=7 in [List1] makes the reader
// look for UseSums7, Models7 and so on.
TEST_F(GridProps, LegacyFormsIniEntry)
{
    const QString forms = root + QStringLiteral("prog/FORMS/forms.ini");
    // In search keys the suffix comes before the model number (Search7_1), and the old sort key is
    // built from Key, not from the suffix (T_ORDER). The plain UseSums=0 at the end must lose to
    // UseSums7=1.
    put(forms, QStringLiteral("List1"),
        {{QStringLiteral("T"), QStringLiteral("7")},
         {QStringLiteral("UseSums7"), QStringLiteral("1")},
         {QStringLiteral("UseTitles7"), QStringLiteral("1")},
         {QStringLiteral("NoRecordCount7"), QStringLiteral("0")},
         {QStringLiteral("Models7"), QStringLiteral("2")},
         {QStringLiteral("DefaultModel7"), QStringLiteral("2")},
         {QStringLiteral("Search7_1"), QStringLiteral("CODE")},
         {QStringLiteral("Search7_2"), QStringLiteral("NAME,CODE")},
         {QStringLiteral("T_ORDER"), QStringLiteral("NAME;CODE")},
         {QStringLiteral("UseSums"), QStringLiteral("0")}});
    // The titles file is named by Name plus suffix: List1 and 7 give List17.ini.
    put(root + QStringLiteral("prog/FORMS/List17.ini"), QStringLiteral("TITLES"),
        {{QStringLiteral("NAME"), QStringLiteral("Имя")}});
    TGridPropReader r;
    name(r);
    QString suffix;
    // Starts as true so that the false below can only have been set by the lookup.
    bool missing = true;
    auto set = r.FindOptions(suffix, missing);
    ASSERT_TRUE(set);
    EXPECT_EQ(suffix, QStringLiteral("7"));
    EXPECT_FALSE(missing);
    set.reset();
    r.ReadAll();
    EXPECT_TRUE(r.UseSums);
    EXPECT_FALSE(r.NoRecordCount);
    // Models7=2 covers both entries. "NAME,CODE" is one model over two fields, not two models.
    EXPECT_EQ(r.SearchModels, (QStringList{QStringLiteral("CODE"), QStringLiteral("NAME,CODE")}));
    EXPECT_EQ(r.DefaultModel, 2);
    EXPECT_EQ(r.SortOrderFields, QStringLiteral("NAME,CODE"));
    EXPECT_EQ(r.Titles, QStringList{QStringLiteral("NAME=Имя")});
    // The suffix also names the columns file, col7.dat, next to forms.ini.
    EXPECT_EQ(r.GetColumnsFileForRead(), root + QStringLiteral("prog/FORMS/col7.dat"));
    // "SortOrderFields" wins over the legacy key, without suffix.
    put(forms, QStringLiteral("List1"), {{QStringLiteral("SortOrderFields"), QStringLiteral("X")}});
    // Reading again with the same reader replaces the earlier order.
    r.ReadAll();
    EXPECT_EQ(r.SortOrderFields, QStringLiteral("X"));

    // No entry: a missing set, all defaults.
    TGridPropReader none;
    none.Name = QStringLiteral("List2");
    none.Key = QStringLiteral("T");
    // suffix still holds "7" from the first lookup, so the empty string below shows that
    // FindOptions resets it.
    auto s2 = none.FindOptions(suffix, missing);
    EXPECT_TRUE(missing);
    EXPECT_TRUE(suffix.isEmpty());
    // Even a missing set comes back as an object, bound to the path in the user's folder.
    EXPECT_EQ(norm(s2->GetFileName()), norm(root + QStringLiteral("user/FORMS/Grids/List2_T.ini")));
}

TEST_F(GridProps, CommonFolderFallbackAndOverride)
{
    // The user's folder has no set here, so the one in the common folder is read, and FileName
    // tells which was used.
    put(commonSet(), QStringLiteral("List1"), {{QStringLiteral("UseGroup"), QStringLiteral("1")}});
    TGridPropReader r;
    name(r);
    r.ReadAll();
    EXPECT_TRUE(r.UseGroup);
    EXPECT_EQ(norm(r.FileName), norm(commonSet()));
    // [PATHS] Forms: the user folder is the common one; no second try.
    KrnEnv().UserFormsPath = root + QStringLiteral("override/");
    // Both paths now name the same empty folder, so the set under prog is out of reach and
    // UseGroup falls back to its default.
    KrnEnv().SharedFormsPath = KrnEnv().UserFormsPath;
    TGridPropReader o;
    name(o);
    o.ReadAll();
    EXPECT_FALSE(o.UseGroup);
}

// When the cache has a ListName it names the files (Patients.ini, section "options"); otherwise,
// or with ByName set, the name is Name_Key.
TEST_F(GridProps, ListNameFilesAndColumnFiles)
{
    TDBCache cache;
    cache.ListName = QStringLiteral("Patients");
    TGridPropReader r;
    r.Name = QStringLiteral("TfList");
    r.SetCache(&cache);
    r.Key = QStringLiteral("PAT");
    QString s;
    // Opening for write also creates the Grids folder, as checked below.
    auto w = r.OpenOptionsForWrite(false, s);
    EXPECT_EQ(norm(w->GetFileName()), norm(root + QStringLiteral("user/FORMS/Grids/Patients.ini")));
    EXPECT_EQ(w->Section(), QStringLiteral("options"));
    w.reset();
    EXPECT_TRUE(QDir(root + QStringLiteral("user/FORMS/Grids")).exists());
    // The file name is joined with a backslash, and this comparison is exact, without norm().
    EXPECT_EQ(r.GetColumnsFileForWrite(false), root + QStringLiteral("user/FORMS/Grids\\Patients.grid"));
    // Reading: .grid, then .dat here, then .dat in the common folder.
    EXPECT_EQ(r.GetColumnsFileForRead(), QString());
    const QString commonDat = root + QStringLiteral("prog/FORMS/Grids/TfList_PAT.dat");
    QDir().mkpath(QFileInfo(commonDat).absolutePath());
    {
        QFile f(commonDat);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TPF0"); // the INI engine counts an empty file as missing
    }
    FreeIniFileCash();
    // The fallback in the common folder goes by Name_Key, not by the ListName: TfList_PAT.dat.
    EXPECT_EQ(r.GetColumnsFileForRead(), root + QStringLiteral("prog/FORMS/Grids\\TfList_PAT.dat"));
    r.CheckOwnColumnsFile();
    EXPECT_FALSE(r.NoOwnColumns);
    // Creates the file and closes it when the temporary goes away. Even empty, the user's .grid
    // comes before the common .dat.
    QFile(root + QStringLiteral("user/FORMS/Grids/Patients.grid")).open(QIODevice::WriteOnly);
    EXPECT_EQ(r.GetColumnsFileForRead(), root + QStringLiteral("user/FORMS/Grids\\Patients.grid"));
    r.ByName = true;
    EXPECT_EQ(r.GetColumnsFileForWrite(false), root + QStringLiteral("user/FORMS/Grids\\TfList_PAT.grid"));
}

// Reading can write: ClientSort=1 turns into SortMode=2 in the reader, and the file is changed to
// match, with the old key removed.
TEST_F(GridProps, ClientSortBecomesSortModeOnRead)
{
    put(userSet(), QStringLiteral("List1"), {{QStringLiteral("ClientSort"), QStringLiteral("1")}});
    TGridPropReader r;
    name(r);
    r.ReadAll();
    EXPECT_EQ(r.SortMode, 2);
    FreeIniFileCash();
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("ClientSort")), QStringLiteral("<none>"));
    EXPECT_EQ(get(userSet(), QStringLiteral("List1"), QStringLiteral("SortMode")), QStringLiteral("2"));
    // A detail cache reads its keys with the level suffix.
    TDBCache master, detail;
    detail.SetMaster(&master);
    // A cache with one master above it gets "_1", one without a master gets an empty suffix, so
    // both levels can share a section.
    EXPECT_EQ(GetCacheLevelSuffix(&detail), QStringLiteral("_1"));
    EXPECT_EQ(GetCacheLevelSuffix(&master), QString());
    put(userSet(), QStringLiteral("List1"), {{QStringLiteral("ClientSort_1"), QStringLiteral("1")}});
    TGridPropReader d;
    name(d);
    d.Cache = &detail;
    d.ReadCacheProps();
    EXPECT_EQ(d.SortMode, 2);
    // Unlinks the pair before the two local caches are destroyed.
    detail.SetMaster(nullptr);
}

// Without a Models key the cache's code field makes one model, which is also the default. With
// Models=2 and no Search_1, the code field fills the first place and the default is -1. With
// Models=3 and no Search_2, the gap is skipped: two searches, while Models stays 3.
TEST_F(GridProps, ModelsFromCodeFields)
{
    TDBCache cache;
    cache.CodeFields = QStringLiteral("CODE");
    struct Case {
        QList<QPair<QString, QString>> keys;
        int models, defaultModel;
        QStringList search;
    } cases[] = {
        {{}, 1, 1, {QStringLiteral("CODE")}},
        {{{QStringLiteral("Models"), QStringLiteral("2")}, {QStringLiteral("Search_2"), QStringLiteral("NAME")}},
         2,
         -1,
         {QStringLiteral("CODE"), QStringLiteral("NAME")}},
        {{{QStringLiteral("Models"), QStringLiteral("3")},
          {QStringLiteral("DefaultModel"), QStringLiteral("3")},
          {QStringLiteral("Search_1"), QStringLiteral("A")},
          {QStringLiteral("Search_3"), QStringLiteral("C")}},
         3,
         3,
         {QStringLiteral("A"), QStringLiteral("C")}},
    };
    for (const Case &c : cases) {
        // put() adds to an existing file, so without this the third case would still see
        // Search_2=NAME from the second.
        QFile::remove(userSet());
        put(userSet(), QStringLiteral("List1"), c.keys);
        TGridPropReader r;
        name(r);
        r.Cache = &cache;
        r.ReadAll();
        EXPECT_EQ(r.Models, c.models);
        EXPECT_EQ(r.DefaultModel, c.defaultModel);
        EXPECT_EQ(r.SearchModels, c.search);
    }
}

TEST_F(GridProps, DefaultsAndEveryKeyWritten)
{
    TGridPropReader r;
    name(r);
    r.ReadAll();
    EXPECT_TRUE(r.Autosave && r.SaveGrid && r.SaveOrder && r.SaveState && r.SavePosition && r.ShowHints);
    EXPECT_EQ(r.MemoHeight, 40);
    EXPECT_EQ(r.LinesInRow, 1);
    EXPECT_EQ(r.LinesInHeader, 1);
    EXPECT_EQ(r.ReloadDataInterval, 5);
    EXPECT_EQ(r.FontDescr, QStringLiteral("Arial,8,0,0"));
    EXPECT_TRUE(r.SelectedAltColor);
    EXPECT_TRUE(r.NoRecordCount);
    EXPECT_EQ(r.PacketRecords, 50);
    // With no cache there is no code field to make a model from, so this is -1, not the 1 seen in
    // ModelsFromCodeFields.
    EXPECT_EQ(r.Models, -1);
    EXPECT_EQ(r.LookupShowArchiveRecsN, -1);
    EXPECT_EQ(r.ExtFldsW, 100);
    // Reading wrote nothing.
    EXPECT_FALSE(QFile::exists(userSet()));

    // The space in "S 2" makes the written list need quotes. This flag has no condition, so no
    // _SumCond key appears for it.
    r.SubSumFlags = {QStringLiteral("S1"), QStringLiteral("S 2")};
    r.SumConditions = {QStringLiteral("S1=A>1")};
    r.Titles = {QStringLiteral("F=Title")};
    r.SortOrderFields = QStringLiteral("A,B");
    r.SearchModels = {QStringLiteral("CODE")};
    r.DefaultModel = 1;
    r.ExtFldsP = 2;
    r.SaveAll();
    FreeIniFileCash();
    const QByteArray text = bytes(userSet());
    const QList<QByteArray> lines = text.split('\n');
    QStringList keys;
    for (QByteArray l : lines) {
        l = l.trimmed();
        // Headers are dropped, so the keys of [List1] and [TITLES] run together in one list.
        if (l.isEmpty() || l.startsWith('['))
            continue;
        keys << QString::fromLatin1(l.left(l.indexOf('=')));
    }
    // Key order as written (empty values are not kept by the INI engine).
    EXPECT_EQ(keys.join(QLatin1Char(',')),
              QStringLiteral("FieldsVersion,UseSums,SubSumFlags,S1_SumCond,UseTitles,SortVersion,SortOrderFields,"
                             "DescendingSort,GroupVersion,UseGroup,GroupTree,SearchVersion,Models,DefaultModel,"
                             "Search_1,BarcodeSearchVersion,ParamsVersion,ShowMemo,MemoHeight,ShowLookup,"
                             "LockLoadAll,BriefCombo,LinesInRow,OverrideWithProfileSettings,LinesInHeader,"
                             "UseReloadData,ReloadDataInterval,DisableManualSort,FontDescr,SelectedAltColor,"
                             "ReloadRecAfterEditor,ExtFldsP,ExtFldsW,PatDblClk,LookupShowArchiveRecsN,"
                             "NoRecordCount,LocalFilter,PacketRecords,LookupShowArchiveRecs,EmptyOnVoidFilter,"
                             "SortMode,Autosave,Grid,Order,State,Position,Hint,F"));
    // The flags are written as comma text with quotes where needed, the sort fields with
    // semicolons.
    EXPECT_TRUE(text.contains("SubSumFlags=S1,\"S 2\"\r\n"));
    EXPECT_TRUE(text.contains("SortOrderFields=A;B\r\n"));
    // Read back: the same values.
    TGridPropReader back;
    name(back);
    back.ReadAll();
    EXPECT_EQ(back.SubSumFlags, r.SubSumFlags);
    EXPECT_EQ(back.SumConditions, r.SumConditions);
    EXPECT_EQ(back.Titles, r.Titles);
    EXPECT_EQ(back.SortOrderFields, r.SortOrderFields);
    EXPECT_EQ(back.SearchModels, r.SearchModels);
    EXPECT_EQ(back.ExtFldsP, 2);
}

TEST_F(GridProps, DamagedOptionsFileReadsDefaultsForWhatItLacks)
{
    QDir().mkpath(QFileInfo(userSet()).absolutePath());
    {
        QFile f(userSet());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        QByteArray bytes("\x00\xff", 2);
        // The first header lacks its bracket, so MemoHeight=77 is reached only through the second
        // one. The nameless key and the garbage line must not stop the reading, and LinesInRow=abc
        // is no number, so the default 1 stands.
        bytes += "[List1\r\nUseGroup=1\r\n[List1]\r\nMemoHeight=77\r\n=x\r\n\x01\x02garbage\r\nLinesInRow=abc\r\n[";
        f.write(bytes);
    }
    FreeIniFileCash();
    TGridPropReader r;
    name(r);
    r.ReadAll();
    EXPECT_EQ(r.MemoHeight, 77);
    EXPECT_EQ(r.LinesInRow, 1);
    EXPECT_EQ(r.PacketRecords, 50);
    EXPECT_TRUE(r.Autosave);
}

TEST_F(GridProps, NamesThatLeaveTheFolderAreRefused)
{
    for (const QString &bad : {QStringLiteral("..\\x"), QStringLiteral("a/b"), QStringLiteral("a\\b")}) {
        TGridPropReader r;
        r.Name = bad;
        QString s;
        try {
            r.ReadAll();
            // Reached only when ReadAll() accepted the name without throwing.
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const EGridSettingsName &e) {
            EXPECT_TRUE(e.Message().contains(bad));
        }
        TDBCache cache;
        cache.ListName = bad;
        TGridPropReader l;
        // Name is valid here, so only the ListName taken from the cache can cause the refusal.
        l.Name = QStringLiteral("ok");
        l.SetCache(&cache);
        EXPECT_THROW(l.GetColumnsFileForWrite(true), EGridSettingsName);
    }
    // The refusal comes before any folder is made: not even user/FORMS exists.
    EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace test_gridprops_cpp
