// Result model lists: listing and order, new models, saving, the copy
// walker, the FastReport list and the current-model active filter.
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/currentmodelaf.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/models/modelwalkers.h"
#include "tests/stat/header/stat_fixture.h"

#include <unistd.h>

namespace {

// Each model built here has the same filter code C, so the tests tell models apart by title.
QByteArray model(const char *title) { return QByteArray("[Model info]\r\nName=") + title + "\r\nAFCode=C\r\n"; }

// Works on two folders below Root(): PrivModels holds local models and Models those of shared
// reports. The lists get a pointer to source, so they must be gone before the fixture is.
class ModelListTest : public test_support::StatRootsTest
{
protected:
    // The slash in a/b becomes an underscore in file names, so the default report's models are
    // a_b1.rpt, a_b2.rpt and so on. With shared false the list leaves the Models folder out.
    std::unique_ptr<TStatReport> Report(bool shared, const char *name = "a/b")
    {
        return CreateStatReport(QString::fromUtf8(name), QStringLiteral("T"), 0, false, shared, 0);
    }
    // One entry per model in list order, as key and title. The key ends in _0 for a model from
    // PrivModels and _1 for one from Models, which keeps equal file names apart.
    static QStringList Listed(const TModelList &list)
    {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.GetModel(i)->GetKey() + QLatin1Char(':') + list.GetModel(i)->Title;
        return out;
    }
    // Puts two local models that must be listed and two local files that must not: a_b_old.rpt has
    // no number after the prefix and a_b10.vts has another extension. Their title "no" would show
    // up in Listed. The shared model has no Model info section, so its title comes from Text.
    void PutModels()
    {
        Put(QStringLiteral("PrivModels/a_b1.rpt"), model("L1"));
        Put(QStringLiteral("PrivModels/a_b2.rpt"), model("L2"));
        Put(QStringLiteral("PrivModels/a_b_old.rpt"), model("no"));
        Put(QStringLiteral("PrivModels/a_b10.vts"), model("no"));
        Put(QStringLiteral("Models/a_b1.rpt"), "[Report info]\r\nText=Older\r\n");
    }
    TRptSource source;
};

TEST_F(ModelListTest, OrderFilesDecideTheOrder)
{
    // In an order file L_ names a local model and G_ one from Models. Second case: G_A_B1.RPT puts
    // Older first, L_A_B9.RPT matches nothing and is passed over, L_A_B2.RPT comes next, and the
    // unlisted local A_B1.RPT goes to the end.
    struct {
        const char *Name;
        const char *LocalOrder; // null: no file
        const char *OwnOrder;
        QStringList Expected;
    } cases[] = {
        {"no order files", nullptr, nullptr,
         {"A_B1.RPT_0:L1", "A_B2.RPT_0:L2", "A_B1.RPT_1:Older"}},
        {"local order, a missing and an unlisted model", "G_A_B1.RPT\r\nL_A_B9.RPT\r\nL_A_B2.RPT\r\n", nullptr,
         {"A_B1.RPT_1:Older", "A_B2.RPT_0:L2", "A_B1.RPT_0:L1"}},
        {"empty local order: the own folder's", "", "L_A_B2.RPT\r\n",
         {"A_B2.RPT_0:L2", "A_B1.RPT_0:L1", "A_B1.RPT_1:Older"}},
        {"no local order: none applies", nullptr, "L_A_B2.RPT\r\n",
         {"A_B1.RPT_0:L1", "A_B2.RPT_0:L2", "A_B1.RPT_1:Older"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Files change on disk between cases, so the INI cache is emptied first; otherwise a list
        // could be built from the previous case's contents.
        FreeIniFileCash();
        QFile::remove(Root() + QStringLiteral("PrivModels/a_b.ord"));
        QFile::remove(Root() + QStringLiteral("Models/a_b.ord"));
        PutModels();
        // The pointer is tested, not the text: an empty string writes an empty order file, which
        // lets the own folder's order apply, while null writes none and no order applies.
        if (c.LocalOrder)
            Put(QStringLiteral("PrivModels/a_b.ord"), c.LocalOrder);
        if (c.OwnOrder)
            Put(QStringLiteral("Models/a_b.ord"), c.OwnOrder);
        std::unique_ptr<TStatReport> r = Report(true);
        std::unique_ptr<TModelList> list = CreateModelList(&source, r.get());
        EXPECT_EQ(Listed(*list), c.Expected);
        ASSERT_NE(list->Default, nullptr);
        // The default is whatever model the order puts first, so in the second case it is the
        // shared one.
        EXPECT_EQ(list->Default, list->GetModel(0));
        EXPECT_TRUE(list->GetModel(0)->IsDefault());
    }
}

TEST_F(ModelListTest, PrivateReportHasOnlyLocalModels)
{
    PutModels();
    std::unique_ptr<TStatReport> r = Report(false);
    std::unique_ptr<TModelList> list = CreateModelList(&source, r.get());
    EXPECT_EQ(Listed(*list), (QStringList{"A_B1.RPT_0:L1", "A_B2.RPT_0:L2"}));
    EXPECT_EQ(list->GetOrderFileName(), Root() + QStringLiteral("PrivModels/a_b.ord"));
    EXPECT_EQ(list->GetModel(1)->GetFullFileName(), Root() + QStringLiteral("PrivModels/A_B2.RPT"));

    // Empty folders: no models, no default.
    std::unique_ptr<TStatReport> other = Report(false, "other");
    std::unique_ptr<TModelList> none = CreateModelList(&source, other.get());
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(none->Default, nullptr);

    TModelList orphan(&source, nullptr);
    try {
        orphan.GetOrderFileName();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error at TModelList: not assigned report."));
    }
}

// A directory stands where a file is expected. It exists under the right name but cannot be read
// as a file, which holds even for root, whom permissions would not stop.
TEST_F(ModelListTest, UnreadableFiles)
{
    PutModels();
    // An order file that cannot be read leaves the order empty.
    QDir().mkpath(Root() + QStringLiteral("PrivModels/a_b.ord"));
    std::unique_ptr<TStatReport> r = Report(false);
    std::unique_ptr<TModelList> list = CreateModelList(&source, r.get());
    EXPECT_EQ(Listed(*list), (QStringList{"A_B1.RPT_0:L1", "A_B2.RPT_0:L2"}));
    // A model file that cannot be opened: the INI engine's error naming it.
    QDir().mkpath(Root() + QStringLiteral("PrivModels/a_b7.rpt"));
    // The directory a_b7.rpt is made after the list, so the list's creation does not meet it and
    // the error must come from SetFileName.
    auto *item = new TModelInfo(list.get());
    try {
        item->SetFileName(QStringLiteral("a_b7.rpt"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("a_b7.rpt"))) << e.Message().toStdString();
    }
}

// A number is free when neither a cached model nor a file on disk uses it. Here 1 and 2 are taken,
// so the new models get 3 and 4; once model 1 is gone from both places 1 is handed out again, and
// then 5 follows.
TEST_F(ModelListTest, NewModelTakesTheFirstFreeNumber)
{
    PutModels();
    std::unique_ptr<TStatReport> r = Report(false);
    std::unique_ptr<TModelList> list = CreateModelList(&source, r.get());
    TModelInfo *third = list->AddNewModel(false);
    EXPECT_EQ(third->FileName, QStringLiteral("a_b3.rpt"));
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("PrivModels/a_b3.rpt")));
    // Cached but not on disk: still taken.
    EXPECT_EQ(list->AddNewModel(false)->FileName, QStringLiteral("a_b4.rpt"));
    delete list->GetModel(0); // a_b1, the default
    EXPECT_EQ(list->Default, nullptr);
    TIFileCash::DeleteFile(Root() + QStringLiteral("PrivModels/A_B1.RPT"));
    EXPECT_EQ(list->AddNewModel(false)->FileName, QStringLiteral("a_b1.rpt"));
    EXPECT_EQ(list->AddNewModel(true)->GetFullFileName(), Root() + QStringLiteral("PrivModels/a_b5.rpt"));

    TStringList display;
    list->SetDisplayList(&display);
    EXPECT_EQ(display.Count(), list->Count());
    // A model added between the two calls is not passed on to the display list, and ending the
    // update does not catch up, hence the count that is one short.
    list->BeginModelUpdate();
    list->AddNewModel(false);
    list->EndModelUpdate();
    EXPECT_EQ(display.Count(), list->Count() - 1);
    // display is destroyed before list, so the list must let go of it first.
    list->SetDisplayList(nullptr);
}

class ModelSaveTest : public ModelListTest
{
protected:
    void SetUp() override
    {
        ModelListTest::SetUp();
        source.SetInternalFields(false);
        source.AddField(QStringLiteral("Patient"), QString(), ftString);
        report = Report(false);
        Put(QStringLiteral("PrivModels/a_b1.rpt"), model("Old"));
        list = CreateModelList(&source, report.get());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use
        // GetModel(0) unchecked.
        ASSERT_EQ(list->Count(), 1);
    }
    void TearDown() override
    {
        list.reset();
        ModelListTest::TearDown();
    }
    QByteArray Disk(const char *name) const
    {
        QFile f(Root() + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    std::unique_ptr<TStatReport> report;
    std::unique_ptr<TModelList> list;
};

TEST_F(ModelSaveTest, SaveWritesTheSourceAndModelInfo)
{
    TModelInfo *m = list->GetModel(0);
    m->SetAFCode(QStringLiteral("NEW"));
    m->Title = QString::fromUtf8("Итоги");
    m->Save();
    const QByteArray saved = Disk("PrivModels/a_b1.rpt");
    // The file as the Windows clients read it: Windows-1251, CR LF.
    QFile fixture(QStringLiteral(ORV_TEST_FIXTURES "/stat/model_saved.rpt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved, fixture.readAll());
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("PrivModels/TEMP$$$.INI")));

    // A new model without title takes the default's.
    TModelInfo *added = list->AddNewModel(false);
    added->Save();
    // The five bytes are Итоги in Windows-1251. The bracket straight after the Name line shows
    // that the section holds nothing else, so the title is taken over but not the default's
    // AFCode.
    EXPECT_TRUE(Disk("PrivModels/a_b2.rpt").contains("[Model info]\r\nName=\xc8\xf2\xee\xe3\xe8\r\n["));
}

TEST_F(ModelSaveTest, FailedSaveKeepsTheOldFileAndRaises)
{
    const QByteArray before = Disk("PrivModels/a_b1.rpt");
    // Raises from inside the save to stand for a write error. Save must then name the model, keep
    // the cause in its message and leave no temporary file.
    source.OnAfterSaveSettings = [](TIniFileFake *) { throw Exception(QStringLiteral("disk full")); };
    try {
        list->GetModel(0)->Save();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("A_B1.RPT"), Qt::CaseInsensitive)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("disk full")));
    }
    source.OnAfterSaveSettings = nullptr;
    EXPECT_EQ(Disk("PrivModels/a_b1.rpt"), before);
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("PrivModels/TEMP$$$.INI")));
    list->GetModel(0)->Open();
    EXPECT_EQ(list->GetModel(0)->Title, QStringLiteral("Old"));
}

TEST_F(ModelSaveTest, SaveOverAReadOnlyModelKeepsItAndRaises)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    const QByteArray before = Disk("PrivModels/a_b1.rpt");
    const QString folder = Root() + QStringLiteral("PrivModels");
    // Both are locked because replacing a file by renaming needs write access to the folder, not
    // to the file. The folder is unlocked again below so that the test files can be removed;
    // EXPECT_THROW goes on after a failure, so that line is reached.
    QFile::setPermissions(folder + QStringLiteral("/a_b1.rpt"), QFileDevice::ReadOwner);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(list->GetModel(0)->Save(), Exception);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(Disk("PrivModels/a_b1.rpt"), before);
}

TEST_F(ModelListTest, CopyWalkerNumbersBesideExistingModels)
{
    Put(QStringLiteral("src/old1.rpt"), "1");
    Put(QStringLiteral("src/old3.rpt"), "3");
    Put(QStringLiteral("src/old_x.rpt"), "x");
    Put(QStringLiteral("src/old2.vts"), "v");
    Put(QStringLiteral("dst/new1.rpt"), "kept");
    TCopyReportModelFilesWalker walker;
    // Numbering goes on at the first free number of the target: new1.rpt exists, so old1 becomes
    // new2 and old3 becomes new3, closing the gap. old_x.rpt has no number and old2.vts another
    // extension, so neither is copied.
    walker.CopyModels(Root() + QStringLiteral("src"), Root() + QStringLiteral("dst"), 0, QStringLiteral("new.ini"),
                      QStringLiteral("old.ini"));
    EXPECT_EQ(Files(), (QStringList{"dst/new1.rpt", "dst/new2.rpt", "dst/new3.rpt", "src/old1.rpt", "src/old2.vts",
                                    "src/old3.rpt", "src/old_x.rpt"}));
    QFile f(Root() + QStringLiteral("dst/new2.rpt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1"));

    QStringList templates;
    // With 1 as the last argument the walk visits the vts file instead of the rpt ones, and
    // OLD.INI matches old2.vts in spite of its case.
    walker.WalkWithHandler(Root() + QStringLiteral("src/"), QStringLiteral("OLD.INI"),
                           [&](const QString &file) { templates << file; }, 1);
    EXPECT_EQ(templates, QStringList{Root() + QStringLiteral("src/old2.vts")});
}

TEST_F(ModelListTest, FastReportModelsComeFromTheLayouts)
{
    std::unique_ptr<TStatReport> r = Report(true, "fr");
    r->RunOptions.UseFastReport = true;
    // Three layouts for three rules: a title is trimmed, a disabled layout is left out, and one
    // without a title takes its file name without the extension.
    SetFastReportFilesSource([](const TStatReport &) {
        TFastReportFileInfo a, b, c;
        a.FileName = QStringLiteral("Main.fr3");
        a.Title = QStringLiteral(" Main layout ");
        b.FileName = QStringLiteral("Off.fr3");
        b.Disabled = true;
        c.FileName = QStringLiteral("Plain.fr3");
        return QList<TFastReportFileInfo>{a, b, c};
    });
    std::unique_ptr<TModelList> list = CreateModelList(&source, r.get());
    // The registration is global, so it must be cleared; the list keeps what it read when it was
    // created.
    SetFastReportFilesSource(nullptr);
    EXPECT_FALSE(list->IsEditable());
    EXPECT_EQ(Listed(*list), (QStringList{"Main.fr3_1:Main layout", "Plain.fr3_1:Plain"}));
    EXPECT_EQ(list->GetModel(1)->AFCode, QStringLiteral("Plain"));
    EXPECT_EQ(list->GetModel(1)->GetFullFileName(), Root() + QStringLiteral("Models/fr\\Plain.fr3"));
    // Without a registered source: no layouts.
    EXPECT_EQ(CreateModelList(&source, r.get())->Count(), 0);
}

TEST_F(ModelListTest, CurrentModelIsPublishedAsAnActiveFilter)
{
    PutModels();
    std::unique_ptr<TStatReport> r = Report(false);
    std::unique_ptr<TModelList> list = CreateModelList(&source, r.get());
    EXPECT_FALSE(TCurrentModelAF::SetCurrentModel(list->GetModel(1)));
    // The dataset is fetched once and then shows later changes, so it is updated in place. C and
    // L2 are the chosen model's AFCode and title.
    TOrvClientDataSet *cache = GetConstActiveFilters()->GetCache(QStringLiteral("StRepPresAF"));
    EXPECT_EQ(cache->FieldByName(QStringLiteral("AF_CURRENT_SQ_V"))->AsString(), QStringLiteral("C"));
    EXPECT_EQ(cache->FieldByName(QStringLiteral("AF_CURRENT_SQ_VName"))->AsString(), QStringLiteral("L2"));
    EXPECT_GE(GetActiveFiltersSet()->IndexOf(QStringLiteral("AF_CURRENT_SQ_V")), 0);
    EXPECT_TRUE(TCurrentModelAF::SetCurrentModel(nullptr));
    EXPECT_EQ(cache->FieldByName(QStringLiteral("AF_CURRENT_SQ_VName"))->AsString(), QString());
    TCurrentModelAF::ClearCurrentModel();
    EXPECT_LT(GetActiveFiltersSet()->IndexOf(QStringLiteral("AF_CURRENT_SQ_V")), 0);
}

} // namespace
