// The statistic report header: its scope, folders, model files, copies,
// deletion and the header keys written into a definition file.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/header/statrestypes.h"
#include "tests/stat/header/stat_fixture.h"

#include <QtCore/QObject>

namespace {

using StatReportTest = test_support::StatRootsTest;

// Takes the report header from creation and loading through naming, copying and writing to
// deletion, against real files in the temporary roots. Scope and kind together select a report's
// folder, and a Folder set on the report takes precedence over the computed one. Folder parts
// below a root are spelled with backslashes even where the disk holds ordinary subfolders, so
// expected paths mix both separators. Where a test rewrites a path it has already read, it
// releases the ini cache before loading again.
TEST_F(StatReportTest, ScopeFollowsTheFolderAndWhetherTheRootsDiffer)
{
    struct Case {
        const char *Shared, *Private, *File;
        const char *Lines;
        bool ExpectedShared;
    };
    // A file is private only if the two roots differ and its folder is exactly the private folder
    // of its kind; other places, unknown ones included, count as shared. For kind 2 that folder is
    // Priv/BATCHES\ITEMS\, so the same file one level deeper in B1 is shared.
    const Case cases[] = {
        {"Stat/", "Priv/", "Priv/rep.ini", "", false},
        {"Stat/", "Priv/", "Stat/rep.ini", "", true},
        {"Stat/", "Stat/", "Stat/rep.ini", "", true},
        {"Stat/", "Priv/", "Elsewhere/rep.ini", "", true},
        // A batch item in its own folder of the private root, and one in a
        // batch's subfolder there.
        {"Stat/", "Priv/", "Priv/BATCHES\\ITEMS\\rep.ini", "ReportKind=2", false},
        {"Stat/", "Priv/", "Priv/BATCHES\\ITEMS\\B1\\rep.ini", "ReportKind=2", true},
        // The kind decides the folder: a batch item's file in the root itself.
        {"Stat/", "Priv/", "Priv/rep.ini", "ReportKind=2", true},
        // Kind 7 reads as 0, looked for in the root itself.
        {"Stat/", "Priv/", "Priv/rep.ini", "ReportKind=7", false},
    };
    for (const Case &c : cases) {
        // Priv/rep.ini returns in several rows with different kinds, so the text of an earlier row
        // must not answer for a later one.
        FreeIniFileCash();
        SetRoots(Root() + QString::fromLatin1(c.Shared), Root() + QString::fromLatin1(c.Private));
        const QString file = Root() + QString::fromLatin1(c.File);
        // The file is created with forward slashes to get real subfolders, while the loader is
        // given the backslash spelling and has to bridge the two.
        const QString local = Put(QString::fromLatin1(c.File).replace(QLatin1Char('\\'), QLatin1Char('/')),
                                  QByteArray("[REPORT]\r\n") + c.Lines + "\r\n");
        const std::unique_ptr<TStatReport> r = LoadStatReportFile(nullptr, file);
        EXPECT_EQ(r->Shared, c.ExpectedShared) << c.File << " " << c.Lines;
        EXPECT_EQ(r->Name, QStringLiteral("rep"));
        EXPECT_EQ(r->Folder, ExtractFilePath(file));
        EXPECT_EQ(r->FileName, file);
        QFile::remove(local);
    }
}

TEST_F(StatReportTest, NamesOnDiskInAnotherLetterCaseAreFound)
{
    // Written by a Windows client: other letter case than the stored names.
    Put(QStringLiteral("stat/batches/items/Rep.INI"), "[report]\r\nreportkind=2\r\nLOCKED=t\r\nREPORT_NAME=Item\r\n");
    // The request differs from the disk in the case of the folders and the file name, and the
    // section and keys inside differ too. The header keeps the requested spelling and does not
    // take over the one on disk.
    const QString file = GetStatReportFolder(true, 2) + QStringLiteral("rep.ini");
    EXPECT_EQ(file, Root() + QStringLiteral("Stat/BATCHES\\ITEMS\\rep.ini"));
    const std::unique_ptr<TStatReport> r = LoadStatReportFile(nullptr, file);
    EXPECT_EQ(r->Kind, 2);
    EXPECT_TRUE(r->Locked);
    EXPECT_EQ(r->ReportName, QStringLiteral("Item"));
    EXPECT_EQ(GetFullFileName(*r), file);
}

TEST_F(StatReportTest, MissingFileGivesTheDefaultsAndAnUnreadableOneTheEnginesError)
{
    // A file that is not there is no error: name and title come from the path, the version is 1,
    // and loading leaves no file behind.
    const std::unique_ptr<TStatReport> r = LoadStatReportFile(nullptr, Root() + QStringLiteral("Stat/none.ini"));
    EXPECT_EQ(r->Name, QStringLiteral("none"));
    EXPECT_EQ(r->Version, 1);
    EXPECT_EQ(r->Title, QStringLiteral("none"));
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Stat/none.ini")));

    // A folder of that name exists but cannot be opened as a file, which sets this case apart from
    // a missing one: it has to raise, and the message has to name the file.
    QDir().mkpath(Root() + QStringLiteral("Stat/dir.ini"));
    try {
        LoadStatReportFile(nullptr, Root() + QStringLiteral("Stat/dir.ini"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("dir.ini"))) << e.Message().toStdString();
    }
}

TEST_F(StatReportTest, TitleIsTheCurrentLanguagePartOfTheStoredTitle)
{
    const QString file = Put(QStringLiteral("Stat/rep.ini"), QByteArray("[REPORT]\r\nREPORT_NAME=#fra#Visites#eng#Visits\r\n"));
    TDBAccess access;
    // Language 4 picks the part marked #eng# although it stands second. ReportName keeps the
    // stored text with all its parts.
    access.Language = 4;
    const std::unique_ptr<TStatReport> r = LoadStatReportFile(&access, file);
    EXPECT_EQ(r->Title, QStringLiteral("Visits"));
    EXPECT_EQ(r->ReportName, QStringLiteral("#fra#Visites#eng#Visits"));
}

TEST_F(StatReportTest, FolderAndFileNames)
{
    const QString shared = Root() + QStringLiteral("Stat/"), priv = Root() + QStringLiteral("Priv/");
    EXPECT_EQ(GetStatReportFolder(true, 0), shared);
    EXPECT_EQ(GetStatReportFolder(false, 1), priv + QStringLiteral("BATCHES\\"));
    EXPECT_EQ(GetStatReportFolder(false, 2), priv + QStringLiteral("BATCHES\\ITEMS\\"));
    EXPECT_EQ(GetStatSetupIniFileName(), shared + QStringLiteral("Setup.ini"));
    EXPECT_EQ(GetStatGroupsIniFileName(1), shared + QStringLiteral("BATCHES\\Groups.ini"));

    std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QStringLiteral("T"), 2, false, false, 0);
    EXPECT_EQ(GetFileName(*r), QStringLiteral("rep.ini"));
    // Folder is still empty here, so the path is built from scope and kind. Once Folder is set it
    // is used as it stands.
    EXPECT_EQ(GetFullFileName(*r), priv + QStringLiteral("BATCHES\\ITEMS\\rep.ini"));
    r->Folder = QStringLiteral("X:\\R\\");
    EXPECT_EQ(GetFullFileName(*r), QStringLiteral("X:\\R\\rep.ini"));
    // Without a name both calls answer an empty string, even with Folder set, rather than a path
    // that ends in a bare extension.
    r->Name.clear();
    EXPECT_TRUE(GetFileName(*r).isEmpty());
    EXPECT_TRUE(GetFullFileName(*r).isEmpty());
}

TEST_F(StatReportTest, ModelFoldersOfEachKindWithAndWithoutItemFolder)
{
    const QString models = Root() + QStringLiteral("Models/"), local = Root() + QStringLiteral("PrivModels/");
    struct Case {
        int Kind;
        const char *ItemFolder;
        const char *Below;
    };
    // For kind 2 the item folder goes below BATCHES\, so B1 gives BATCHES\B1\. When it is empty,
    // the item's whole report subfolder is put there instead, hence the doubled BATCHES in the
    // last row.
    const Case cases[] = {
        {0, "", ""},
        {1, "", "BATCHES\\"},
        {2, "B1", "BATCHES\\B1\\"},
        // Kept: the stored model files of such items live there.
        {2, "", "BATCHES\\BATCHES\\ITEMS\\"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QString(), c.Kind, false, true, 0);
        r->ItemFolder = QString::fromLatin1(c.ItemFolder);
        const QString below = QString::fromLatin1(c.Below);
        EXPECT_EQ(GetModelFolderFor(*r, true), models + below) << c.Kind << c.ItemFolder;
        EXPECT_EQ(GetModelFolder(*r), models + below);
        EXPECT_EQ(GetLocalModelFolder(*r), local + below);
        // GetLocalModelFolder already answered the private model root while the report was shared;
        // GetModelFolder moves there only with this change of scope.
        r->Shared = false;
        EXPECT_EQ(GetModelFolder(*r), local + below);
    }
}

TEST_F(StatReportTest, ModelFileNames)
{
    struct Case {
        const char *File;
        bool Expected;
    };
    // A model file is the report name followed by digits alone, whatever the letter case and the
    // folder before it. Zero counts as a number. A missing number, a sign, a blank or a letter
    // rules the file out, and so does 99999999999, which does not fit into 32 bits.
    const Case cases[] = {
        {"report12.rpt", true},   {"C:\\M\\REPORT3.RPT", true}, {"/m/report0.fr3", true},
        {"report.rpt", false},    {"reportA1.rpt", false},      {"report-5.rpt", false},
        {"report+3.rpt", false},  {"report 3.rpt", false},      {"report-1.rpt", false},
        {"rep12.rpt", false},     {"report99999999999.rpt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsReportModelFile(QString::fromLatin1(c.File), QStringLiteral("report")), c.Expected) << c.File;
}

TEST_F(StatReportTest, DeletingTakesOnlyThisReportsFiles)
{
    // Written on Windows: the folders in another letter case.
    const char *files[] = {
        "stat/rep.ini",           "stat/rep.req",          "stat/rep.r1",          "stat/rep.dat",
        "stat/report.ini",        "stat/report.req",       "stat/rep1.ini",        "stat/Lookups.map",
        "privmodels/rep1.rpt",    "privmodels/REP12.rpt",  "privmodels/rep.rpt",   "privmodels/repA1.rpt",
        "privmodels/report3.rpt", "privmodels/rep-2.rpt",  "privmodels/rep1.ord",  "models/rep7.rpt",
        "models/report7.rpt",
    };
    for (const char *f : files)
        Put(QString::fromLatin1(f), "[REPORT]\r\n");
    std::unique_ptr<TStatReport> r = LoadStatReportFile(nullptr, GetStatReportFolder(true, 0) + QStringLiteral("rep.ini"));
    // The scope decides which model folders are touched, so with a wrong one the list below would
    // mean nothing.
    ASSERT_TRUE(r->Shared);
    // DeleteFiles takes ownership; r is null after the move and must not be used again.
    DeleteFiles(std::move(r));
    // Gone are the definition with its .req, .r1 and .dat companions and the numbered models in
    // both model roots: rep1.rpt, REP12.rpt and rep7.rpt. The rest only looks alike: rep.rpt has
    // no number, rep1.ord has another extension, and report3.rpt belongs to a report with a longer
    // name.
    EXPECT_EQ(Files(), QStringList({"models/report7.rpt", "privmodels/rep-2.rpt", "privmodels/rep.rpt",
                                    "privmodels/rep1.ord", "privmodels/repA1.rpt", "privmodels/report3.rpt",
                                    "stat/Lookups.map", "stat/rep1.ini", "stat/report.ini", "stat/report.req"}));
}

TEST_F(StatReportTest, DeletingABatchRemovesItsModelFolderAndAPrivateReportLeavesSharedModels)
{
    Put(QStringLiteral("Priv/BATCHES/b.ini"), "[REPORT]\r\nReportKind=1\r\n");
    Put(QStringLiteral("PrivModels/BATCHES/b/node1.rpt"), "x");
    Put(QStringLiteral("PrivModels/BATCHES/b/sub/x.rpt"), "x");
    Put(QStringLiteral("PrivModels/BATCHES/b2.rpt"), "x");
    Put(QStringLiteral("Models/BATCHES/b3.rpt"), "x");
    std::unique_ptr<TStatReport> r = LoadStatReportFile(nullptr, GetStatReportFolder(false, 1) + QStringLiteral("b.ini"));
    ASSERT_FALSE(r->Shared);
    DeleteFiles(std::move(r));
    // The batch's own model folder is emptied, subfolder included, and b2.rpt goes as a numbered
    // model. b3.rpt would match too, but it lies with the shared models, which deleting a private
    // report leaves alone.
    EXPECT_EQ(Files(), QStringList({"Models/BATCHES/b3.rpt"}));
}

TEST_F(StatReportTest, ADefinitionThatCannotBeDeletedNamesTheFile)
{
    Put(QStringLiteral("PrivModels/rep1.rpt"), "x");
    // A folder of that name stands where the definition file would be.
    QDir().mkpath(Root() + QStringLiteral("Priv/rep.ini"));
    std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QString(), 0, false, false, 0);
    try {
        DeleteFiles(std::move(r));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("rep.ini"))) << e.Message().toStdString();
    }
    // Deletion is not all or nothing: the model file is gone although the definition could not be
    // removed, so a caller who catches the error cannot count on the old state.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("PrivModels/rep1.rpt")));
}

TEST_F(StatReportTest, CloneIsEqualExceptComment)
{
    std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QStringLiteral("Title"), 2, true, true, 4);
    r->Folder = QStringLiteral("X:\\R\\");
    r->ReportName = QStringLiteral("#eng#Title");
    r->Version = 7;
    r->Comment = QStringLiteral("note");
    r->UpdateTable = QStringLiteral("PATIENTS");
    r->UpdateFields = QStringList{QStringLiteral("NAME=Name")};
    r->UpdateAliases = QStringList{QStringLiteral("P_NAME")};
    r->EditMasks = QStringList{QStringLiteral("PHONE=999")};
    r->ItemFolder = QStringLiteral("B1");
    r->RunContext = 2;
    r->FromStorage = true;
    r->BaseTable = QStringLiteral("P");
    r->LookupReports = QStringList{QStringLiteral("DOC=doc.ini")};
    // The drilldown carries run parameters of its own, so the comparison below also covers nested
    // values.
    r->Drilldowns.append(TStatDrilldown{QStringLiteral("F"), QStringLiteral("r.ini"), {}});
    r->Drilldowns[0].RunParams.SetOption(QStringLiteral("SHOW_MODAL"), {QStringLiteral("1")});
    r->RunOptions.TopRows = 9;
    r->RunOptions.JoinHint = QStringLiteral("LOOP");
    r->InitProc.Script = QStringLiteral("SELECT 1");
    r->RunFlags = 6;

    std::unique_ptr<TStatReport> c = CloneStatReport(*r);
    EXPECT_TRUE(c->Comment.isEmpty());
    // The clone comes without the comment; it is put back so that the equality can cover the
    // remaining fields.
    c->Comment = r->Comment;
    EXPECT_TRUE(*c == *r);

    std::unique_ptr<TStatReport> target = CreateStatReport(QStringLiteral("old"), QString(), 0, false, false, 0);
    // The source is only lent: target gives up its old report for a copy, and r keeps its own. A
    // null source empties target instead of leaving it as it was.
    AssignStatReportCopy(target, r.get());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Name, QStringLiteral("rep"));
    AssignStatReportCopy(target, nullptr);
    EXPECT_FALSE(target);
}

TEST_F(StatReportTest, WriteHeaderKeepsTheFileFormByteForByte)
{
    // Opened without the text flag, so line ends are compared exactly as stored.
    const auto read = [](const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    };
    const QString fixtures = QStringLiteral(ORV_TEST_FIXTURES "/stat/");
    // The fixture is copied into the temporary folder because WriteHeader changes the file in
    // place.
    const QString file = Put(QStringLiteral("Stat/rep.ini"), read(fixtures + QStringLiteral("header_before.ini")));
    std::unique_ptr<TStatReport> r =
        CreateStatReport(QStringLiteral("rep"), QStringLiteral("Visits"), 2, false, true, 7);
    r->ReportName = QStringLiteral("#rus#Отчёт по визитам#eng#Visits");
    r->Version = 3;
    // The engine trims values: the comment's own blanks inside stay.
    r->Comment = QStringLiteral("  для  врачей ");
    {
        TIniFileFake ini(file);
        WriteHeader(*r, ini);
    }
    EXPECT_EQ(read(file), read(fixtures + QStringLiteral("header_after.ini")));

    FreeIniFileCash();
    const std::unique_ptr<TStatReport> back = LoadStatReportFile(nullptr, file);
    EXPECT_EQ(back->Comment, QStringLiteral("для  врачей"));
    EXPECT_EQ(back->GroupID, 7);
    EXPECT_EQ(back->Kind, 2);
}

TEST_F(StatReportTest, ReadingAHeaderNeverChangesTheFile)
{
    // Both values read as defaults; those defaults must not be stored over the text that was
    // there.
    const QByteArray text = "[REPORT]\r\nTOPROWS=abc\r\nReportKind=9\r\n";
    const QString file = Put(QStringLiteral("Stat/rep.ini"), text);
    LoadStatReportFile(nullptr, file);
    // The comparison waits until the cache is released, so a change held back until then would
    // show too.
    FreeIniFileCash();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

TEST_F(StatReportTest, ViewSectionsRoundTripInStoredOrder)
{
    const QString file = Put(QStringLiteral("Stat/rep.ini"), "[OVERIDDEN_VIEW]\r\nZ=first\r\nA=second\r\n");
    {
        TIniFileFake ini(file);
        QString name, title;
        QStringList overrides;
        ReadStatReportView(ini, name, overrides, title);
        // Overrides are the values in file order; the keys Z and A neither sort them nor appear in
        // the result.
        EXPECT_EQ(overrides, QStringList({"first", "second"}));
        WriteView(ini, QStringLiteral("V_REP"), {QStringLiteral("c"), QStringLiteral("d")}, QStringLiteral("Вид"));
    }
    FreeIniFileCash();
    TIniFileFake ini(file);
    QString name, title;
    QStringList overrides;
    ReadStatReportView(ini, name, overrides, title);
    EXPECT_EQ(name, QStringLiteral("V_REP"));
    EXPECT_EQ(title, QStringLiteral("Вид"));
    EXPECT_EQ(overrides, QStringList({"c", "d"}));
    // WriteView replaces the section rather than adding to it; a surviving Z would be read as one
    // more override.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("OVERIDDEN_VIEW"), QStringLiteral("Z")));
}

TEST_F(StatReportTest, NewHeadersAndTheResultKindHelpers)
{
    // The whole file name, extension included, becomes the report name and also the output file in
    // the options.
    std::unique_ptr<TStatReport> f = CreateFileStatReport(QStringLiteral("out.xls"), QStringLiteral("Out"));
    EXPECT_EQ(f->Name, QStringLiteral("out.xls"));
    EXPECT_TRUE(f->Shared);
    EXPECT_EQ(f->Version, 1);
    EXPECT_EQ(f->RunOptions.ModelRights, 3);
    EXPECT_TRUE(f->RunOptions.SelectFile);
    EXPECT_EQ(f->RunOptions.FileName, QStringLiteral("out.xls"));
    EXPECT_TRUE(f->Folder.isEmpty());

    for (int kind = 0; kind <= 8; ++kind) {
        f->RunOptions.ResultKind = static_cast<quint8>(kind);
        EXPECT_EQ(ResultGoesToFile(*f), kind == 3 || kind == 4 || kind == 6) << kind;
    }
    f->InitProc.ResolvedScript = QStringLiteral("EXEC p");
    // A resolved script alone is not enough, the result file has to be named as well; a batch
    // item, kind 2, answers false even with both set.
    EXPECT_FALSE(UsesExternalResultFile(*f));
    f->InitProc.ExtResultFile = QStringLiteral("r.txt");
    EXPECT_TRUE(UsesExternalResultFile(*f));
    f->Kind = 2;
    EXPECT_FALSE(UsesExternalResultFile(*f));

    // The resource type is the kind plus 2: kind 2 gives 4, kind 1 gives 3 and kind 0 gives 2.
    EXPECT_EQ(GetStatReportResType(*f), 4);
    f->Kind = 1;
    EXPECT_EQ(GetStatReportResType(*f), 3);
    f->Kind = 0;
    EXPECT_EQ(GetStatReportResType(*f), 2);
    EXPECT_FALSE(GetFastReportOptionsEnabled());
}

TEST_F(StatReportTest, TogglingMovesBetweenReportAndBatchItemFolders)
{
    std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QString(), 0, false, false, 0);
    // Toggling swaps kinds 0 and 2 and sets Folder to match within the same scope. A batch, kind
    // 1, keeps both its kind and its folder.
    ToggleBatchItem(*r);
    EXPECT_EQ(r->Kind, 2);
    EXPECT_EQ(r->Folder, GetStatReportFolder(false, 2));
    ToggleBatchItem(*r);
    EXPECT_EQ(r->Kind, 0);
    EXPECT_EQ(r->Folder, GetStatReportFolder(false, 0));
    r->Kind = 1;
    r->Folder = QStringLiteral("X:\\B\\");
    ToggleBatchItem(*r);
    EXPECT_EQ(r->Kind, 1);
    EXPECT_EQ(r->Folder, QStringLiteral("X:\\B\\"));
}

// A QObject as well as the interface, because AssignFromInfoForm is handed a plain QObject pointer
// and has to find the interface behind it.
class FakeInfoForm : public QObject, public IStatReportInfoForm
{
public:
    bool Shared = true;
    QString InfoName() const override { return QStringLiteral("renamed"); }
    QString InfoReportName() const override { return QStringLiteral("#eng#New#fra#Nouveau"); }
    QString InfoTitle() const override { return QStringLiteral("New"); }
    qint32 InfoGroupID() const override { return 12; }
    bool InfoShared() const override { return Shared; }
    bool InfoLocked() const override { return true; }
    QString InfoComment() const override { return QStringLiteral("c"); }
};

TEST_F(StatReportTest, InformationFormFillsTheHeaderAndAScopeChangeClearsTheFolder)
{
    std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QString(), 0, false, true, 0);
    r->Folder = QStringLiteral("X:\\S\\");
    FakeInfoForm form;
    AssignFromInfoForm(*r, &form);
    EXPECT_EQ(r->Name, QStringLiteral("renamed"));
    EXPECT_EQ(r->ReportName, QStringLiteral("#eng#New#fra#Nouveau"));
    EXPECT_EQ(r->Title, QStringLiteral("New"));
    EXPECT_EQ(r->GroupID, 12);
    EXPECT_TRUE(r->Locked);
    EXPECT_EQ(r->Comment, QStringLiteral("c"));
    // The folder stays because the scope is the same, although the name changed. With the other
    // scope it is cleared, so the path is computed anew from the new root.
    EXPECT_EQ(r->Folder, QStringLiteral("X:\\S\\"));
    form.Shared = false;
    AssignFromInfoForm(*r, &form);
    EXPECT_FALSE(r->Shared);
    EXPECT_TRUE(r->Folder.isEmpty());

    QObject other;
    // The cast gives both elements one type, without which the list could not be deduced. Null and
    // an object lacking the interface raise the same error.
    for (QObject *wrong : {&other, static_cast<QObject *>(nullptr)}) {
        try {
            AssignFromInfoForm(*r, wrong);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TStatReport error: unknown property editor."));
        }
    }
}

// Notes both kinds of call as text in one list, so their order can be checked along with their
// arguments. The list belongs to the test, since the editor itself is handed over in a unique_ptr
// and may be gone when the log is compared.
class RecordingEditor : public IStatDescriptionEditor
{
public:
    explicit RecordingEditor(QStringList *log) : log_(log) {}
    void AddEntry(const QString &Resource, const QString &Description, const QString &Text) override
    {
        *log_ << Resource + QLatin1Char('|') + Description + QLatin1Char('|') + Text;
    }
    void Execute(int ResType, const QString &FileName) override
    {
        *log_ << QStringLiteral("open %1 %2").arg(ResType).arg(FileName);
    }

private:
    QStringList *log_;
};

TEST_F(StatReportTest, DescriptionEditorGetsTheReportAndItsFieldsInOrder)
{
    std::unique_ptr<TStatReport> r = CreateStatReport(QStringLiteral("rep"), QStringLiteral("Визиты"), 0, false, true, 0);
    // This relies on no maker being set yet, and the error has to come although access and fields
    // are null.
    try {
        EditStatReportDescription(*r, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The resource description editor is not available."));
    }

    QStringList log;
    SetStatDescriptionEditorMaker([&log] { return std::make_unique<RecordingEditor>(&log); });
    TClientDataSet fields;
    for (const char *name : {"ALIAS", "TITLE", "KIND", "TABLE_NAME", "NAME"})
        fields.FieldDefs().Add(QString::fromLatin1(name), ftString, 60);
    fields.FieldDefs().Add(QStringLiteral("ORDER"), ftInteger);
    fields.CreateDataSet();
    const auto add = [&](const char *alias, const char *title, const char *kind, int order) {
        fields.Append();
        fields.SetFieldValue(QStringLiteral("ALIAS"), QString::fromLatin1(alias));
        fields.SetFieldValue(QStringLiteral("TITLE"), QString::fromLatin1(title));
        fields.SetFieldValue(QStringLiteral("KIND"), QString::fromLatin1(kind));
        fields.SetFieldValue(QStringLiteral("TABLE_NAME"), QStringLiteral("PATIENTS"));
        fields.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("NOM"));
        fields.SetFieldValue(QStringLiteral("ORDER"), order);
        fields.Post();
    };
    // The rows go in against their ORDER, 1 before 0. The log has P_NOM first, so the sequence
    // comes from that field and not from insertion.
    add("SUMMA", "#eng#Sum#fra#Somme", "E", 1);
    add("P_NOM", "#eng#Name#fra#Nom", "F", 0);
    TDBAccess access;
    access.Language = 4;
    EditStatReportDescription(*r, &access, &fields);
    // The maker refers to the local log, so it must be removed before the test ends; a later call
    // would otherwise write into a dead list.
    SetStatDescriptionEditorMaker({});
    // The report's entry comes first. Kind F adds its source, (PATIENTS.NOM), while kind E shows
    // the title alone although its row holds the same table and name. The editor is opened last,
    // with 2, the resource type of a kind 0 report.
    EXPECT_EQ(log, QStringList({
                       "[rep.ini]|Стат.запрос \"Визиты\"|[rep.ini] - Стат.запрос \"Визиты\"",
                       "[rep.ini]|Name|P_NOM - Name (PATIENTS.NOM)",
                       "[rep.ini]|Sum|SUMMA - Sum",
                       "open 2 rep.ini",
                   }));
}

} // namespace
