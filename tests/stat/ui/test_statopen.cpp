// Opening and running reports on folders made here: a report already open
// brought to the front with nothing made, a run by name reaching the
// designer with its file, forced result kind and model rights, the
// landed link run reaching the run of a file, the view right refused, the
// edit mode's designer window, and names that leave the report folder.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/list/statopen.h"
#include "orv_lib/stat/ui/statservices.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QPointer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace test_statopen_cpp {

struct TViewRights : TStatRights {
    static inline bool use = true;
    QString ClassName() const override { return QStringLiteral("TViewRights"); }
    bool CanUseReport(const QString &) override { return use; }
    bool CanChangeReport(const QString &, bool) override { return true; }
    bool CanDeleteReport(const QString &, bool) override { return true; }
    bool CanCreateReport(bool) override { return true; }
    quint8 ReportLookRights(const QString &) override { return 1; }
    bool AllAllowed() override { return false; }
    quint8 AccessMask(bool) override { return 0xF; }
    IRTValuePtr CommonFiltersRight() override { return nullptr; }
    IRTValuePtr AlienFiltersRight() override { return nullptr; }
    void LoadReportRights(const QString &) override {}
    void SaveReportRightsAs(const QString &) override {}
    bool HasReportRights() override { return false; }
    void ShowReportRights(const QString &) override {}
    void ReportCreated(const QString &) override {}
};

const TStatRightsClass viewRights{QStringLiteral("TViewRights"), [] { return std::make_unique<TViewRights>(); }};

// What a run saw of its designer.
struct TSeen {
    QString File;
    int Mode = -1;
    int Forced = -1;
    int ModelRights = -1;
    int RunFlags = -1;
    QString ParamSet;
    bool Headless = false;
    int ResultKind = -1;
    bool RunAndClose = false;
};

class TRecordingRunner : public IStatQueryRunner
{
public:
    void Run(TfStatQuery &Holder, int Mode, const TOpenReportExtParams *Params) override
    {
        TStatReport *r = Holder.GetStatReport();
        runs.push_back({GetFullFileName(*r), Mode, r->RunOptions.ForcedResultKind, r->RunOptions.ModelRights,
                        Holder.RunFlags, Holder.ParamSetName, Holder.Headless, r->RunOptions.ResultKind,
                        Params && Params->RunAndClose()});
    }
    std::vector<TSeen> runs;
};

class StatOpen : public kernel_db::StandinAccessTest
{
protected:
    StatOpen() : StandinAccessTest(QStringLiteral("STATOPEN")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        saved_ = {e.SharedTemplatesPath, e.PrivateTemplatesPath, e.UserSettingsPath, e.UserFormsPath,
                  e.UserProfilePath,     e.ProgramIniFileName,   e.ProgramPath};
        e.UserProfilePath = Root() + QStringLiteral("profile/");
        e.ProgramIniFileName = Root() + QStringLiteral("prog/program.ini");
        e.ProgramPath = Root() + QStringLiteral("prog/");
        QDir().mkpath(e.ProgramPath);
        e.SharedTemplatesPath = Root() + QStringLiteral("Stat/");
        e.PrivateTemplatesPath = Root() + QStringLiteral("Priv/");
        e.UserSettingsPath = Root() + QStringLiteral("Settings/");
        e.UserFormsPath = Root() + QStringLiteral("Forms/");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        SetStatRights(nullptr);
        RegisterFormClass<TfStatList>();
        RegisterFormClass<TfStatQueryWindow>();
        RegisterStatServices();
        TfStatQuery::Runner() = &runner;
        Report(QStringLiteral("Stat/sales.ini"), "Ventes");
        Report(QStringLiteral("Priv/mine.ini"), "Les miens");
    }
    void TearDown() override
    {
        // A designer a test opened goes with it: one left showing would keep
        // later runs in this process from putting their windows aside.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && dynamic_cast<IStatDesignerWindow *>(w) && !w->close())
                w->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnregisterStatServices();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetStatRights(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        e.SharedTemplatesPath = saved_[0];
        e.PrivateTemplatesPath = saved_[1];
        e.UserSettingsPath = saved_[2];
        e.UserFormsPath = saved_[3];
        e.UserProfilePath = saved_[4];
        e.ProgramIniFileName = saved_[5];
        e.ProgramPath = saved_[6];
        StandinAccessTest::TearDown();
    }
    QString Root() const { return dir_.path() + QLatin1Char('/'); }
    void Report(const QString &relative, const char *title)
    {
        const QString path = Root() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[REPORT]\r\nREPORT_NAME=%1\r\nGROUP_ID=0\r\nReportKind=0\r\nResultKind=1\r\n")
                    .arg(QString::fromUtf8(title))
                    .toUtf8());
    }
    // The designers the registry holds.
    int Open() const { return ReportsListExists() ? GetReportsList()->Count() : 0; }

    QTemporaryDir dir_;
    std::vector<QString> saved_;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    TRecordingRunner runner;
};

TEST_F(StatOpen, ByNameTheDesignerRunsHiddenWithItsFileForcedKindAndModelRights)
{
    const struct {
        const char *Name;
        bool Shared;
        int Requested;
        int Forced, Rights;
    } cases[] = {
        {"sales.ini", true, -1, 0, 2},
        {"sales.ini", true, 1, 2, 2},
        {"mine.ini", false, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        runner.runs.clear();
        int before = -1;
        OpenStatReportByName(&access, nullptr, QString::fromLatin1(c.Name),
                             [&before](TStatReport *r, const TOpenReportExtParams *) { before = r->RunFlags; },
                             c.Requested, c.Shared, srkReport);
        ASSERT_EQ(runner.runs.size(), 1u);
        const TSeen &s = runner.runs[0];
        EXPECT_EQ(s.File, GetStatReportFolder(c.Shared, srkReport) + QString::fromLatin1(c.Name));
        EXPECT_EQ(s.Forced, c.Forced);
        EXPECT_EQ(s.ModelRights, c.Rights);
        EXPECT_EQ(s.Mode, 0);
        EXPECT_TRUE(s.Headless);
        EXPECT_EQ(before, 0);
        // The runner started no run form: no hidden designer is left.
        EXPECT_EQ(Open(), 0);
    }
}

TEST_F(StatOpen, AReportViewerGroupStepSavesThenPrintsItsReport)
{
    TStatReportViewer viewer;
    viewer.IsLinkedReportOpen = [](TStatPrintGroupItem *, const TStatReportDescription &) { return false; };
    TPrintGroup *g = viewer.Settings().AddGroup();
    auto *step = static_cast<TStatPrintGroupItem *>(g->Add(1));
    step->ReportDescription = QStringLiteral("Ventes;T;sales.ini");
    step->NeedSave = true;
    step->NeedPrint = true;
    step->Copies = 2;
    viewer.RunGroup(g);
    // Saved once as a workbook file (mode 2), then printed at once (mode 1)
    // for each copy; each run hidden and closed afterwards.
    ASSERT_EQ(runner.runs.size(), 3u);
    const struct {
        int Forced, Mode, ResultKind;
    } expected[] = {{5, 2, 5}, {1, 1, 1}, {1, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TSeen &s = runner.runs[i];
        EXPECT_EQ(s.File, GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini"));
        EXPECT_EQ(s.Forced, expected[i].Forced);
        EXPECT_EQ(s.Mode, expected[i].Mode);
        EXPECT_EQ(s.ResultKind, expected[i].ResultKind);
        EXPECT_EQ(s.RunFlags, 6);
        EXPECT_TRUE(s.RunAndClose);
    }
}

TEST_F(StatOpen, AnOpenReportIsBroughtToTheFrontAndNothingIsMade)
{
    auto *open = new TfStatQuery();
    open->SetDBAccess(&access);
    open->LoadDefinition(GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini"));
    GetReportsList()->AddQuery(open);
    QString opened;
    StatOpenHooks().OnReportOpened = [&opened](const QString &Title, const QString &Name) {
        opened = Title + QLatin1Char('|') + Name;
    };
    // By the header, by name, and as the link entry of a menu.
    const std::unique_ptr<TStatReport> header =
        LoadStatReportFile(&access, GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini"));
    StatReports()->OpenStatReport(&access, header.get(), false, -1, 3, nullptr, {});
    OpenStatReportByName(&access, nullptr, QStringLiteral("sales.ini"), {}, -1, true, srkReport);
    RunStatReportFile(&access, nullptr, 0, true, QString(), QStringLiteral("sales.ini"));
    StatOpenHooks() = {};
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(opened, QStringLiteral("Ventes|sales"));
}

TEST_F(StatOpen, TheLinkRunReachesTheFileRunWithItsFlagsAndTheViewRight)
{
    RunReportLink(QStringLiteral("Ventes;T;SALES.INI"), 8);
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].File.toLower(), (GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini")).toLower());
    EXPECT_EQ(runner.runs[0].Mode, 1);
    EXPECT_EQ(runner.runs[0].RunFlags, 8);
    EXPECT_EQ(runner.runs[0].ModelRights, 3);

    // Refused by the rights: the dialog names the file and nothing runs.
    SetStatRights(&viewRights);
    TViewRights::use = false;
    runner.runs.clear();
    QString details;
    QTimer::singleShot(0, [&details] {
        const auto dialog = []() -> TfrmRTError * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = dynamic_cast<TfrmRTError *>(w); f && f->isVisible())
                    return f;
            return nullptr;
        };
        (void)QTest::qWaitFor([&] { return dialog() != nullptr; }, 2000);
        if (TfrmRTError *f = dialog()) {
            details = f->memDetails->toPlainText();
            f->btnOK->click();
        }
    });
    RunStatReportFile(&access, nullptr, 0, false, QStringLiteral("Set"), QStringLiteral("mine.ini"));
    TViewRights::use = true;
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_TRUE(details.endsWith(QStringLiteral("\n[") + GetStatReportFolder(false, srkReport) +
                                 QStringLiteral("mine.ini]")))
        << details.toStdString();
    // Allowed: the saved set and the rights' model rights reach the run.
    RunStatReportFile(&access, nullptr, 0, false, QStringLiteral("Set"), QStringLiteral("mine.ini"));
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].ParamSet, QStringLiteral("Set"));
    EXPECT_EQ(runner.runs[0].ModelRights, 1);
    EXPECT_EQ(runner.runs[0].Mode, 0);
}

TEST_F(StatOpen, EditModeShowsTheRegisteredDesigner)
{
    const std::unique_ptr<TStatReport> header =
        LoadStatReportFile(&access, GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini"));
    StatReports()->OpenStatReport(&access, header.get(), true, -1, 3, nullptr, {});
    EXPECT_TRUE(runner.runs.empty());
    ASSERT_EQ(Open(), 1);
    auto *item = dynamic_cast<TStatReportItem *>(GetReportsList()->Item(0));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->Designer()->Window, nullptr);
    EXPECT_TRUE(item->Designer()->Window->IsShowing());
    EXPECT_FALSE(item->Designer()->Headless);
    // Opened again: the same window comes back, nothing new is registered.
    QPointer<QWidget> window = dynamic_cast<QWidget *>(item->Designer()->Window);
    ASSERT_NE(window, nullptr);
    window->hide();
    StatReports()->OpenStatReport(&access, header.get(), true, -1, 3, nullptr, {});
    EXPECT_EQ(Open(), 1);
    EXPECT_TRUE(window->isVisible());
    // Closed without changes: the window, its designer and the entry go.
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Open(), 0);
}

TEST_F(StatOpen, NamesLeavingTheReportFolderAreRefusedWithTheirName)
{
    for (const char *name : {"../sales.ini", "..\\x.ini", "sub/sales.ini", "sub\\sales.ini", "/etc/passwd",
                             "C:\\x.ini", "..", " . . ", ""}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        try {
            RunStatReportFile(&access, nullptr, 0, true, QString(), n);
            ADD_FAILURE() << "not refused";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + n + QLatin1Char('"')));
        }
        EXPECT_THROW(OpenStatReportByName(&access, nullptr, n, {}, -1, true, srkReport), Exception);
    }
    EXPECT_NO_THROW(CheckStatReportName(QStringLiteral("a.b.ini")));
    EXPECT_TRUE(runner.runs.empty());
}


TEST_F(StatOpen, TheCatalogueOpensWithItsModelRightsAndTheRequestedResultKind)
{
    // Batches open in the batch editor once the services are in.
    EXPECT_EQ(StatBatchOpen(), &StatBatchEditorOpen());
    std::unique_ptr<TfStatList> list(CreateForm<TfStatList>());
    list->FreeOnClose = false;
    list->Access = &access;
    list->LoadAllReports(srkReport, false);
    list->ShowGroup(0);
    const auto pick = [&](const QString &title) {
        for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = list->lvReports->topLevelItem(i);
                list->RowReport(item) && item->text(0) == title) {
                list->lvReports->setCurrentItem(item);
                return item;
            }
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    ASSERT_TRUE(pick(QStringLiteral("Ventes")));
    const QString sales = GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini");
    const struct {
        const char *what;
        std::function<void()> open;
        int forced;
    } cases[] = {
        {"grid from the drop-down", [&] { list->mViewGrid->trigger(); }, 2},
        {"report from the drop-down", [&] { list->mViewReport->trigger(); }, 1},
        {"the button", [&] { list->tbView->click(); }, 0},
        {"a double click", [&] { Q_EMIT list->lvReports->itemDoubleClicked(list->lvReports->currentItem(), 0); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        runner.runs.clear();
        c.open();
        ASSERT_EQ(runner.runs.size(), 1u);
        EXPECT_EQ(runner.runs[0].File, sales);
        EXPECT_EQ(runner.runs[0].Forced, c.forced);
        EXPECT_EQ(runner.runs[0].ModelRights, 3);
        EXPECT_TRUE(runner.runs[0].Headless);
        EXPECT_EQ(list->RequestedResultKind, -1);
    }

    // Edit opens the designer window, registered.
    runner.runs.clear();
    list->tbEdit->click();
    EXPECT_TRUE(runner.runs.empty());
    ASSERT_EQ(Open(), 1);
    auto *item = dynamic_cast<TStatReportItem *>(GetReportsList()->Item(0));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->Designer()->Headless);
    EXPECT_EQ(GetFullFileName(*item->Designer()->GetStatReport()), sales);

    // A user under report rights opens with the rights' model rights.
    SetStatRights(&viewRights);
    kernel_db::ConnectAsClerk(access);
    list.reset(CreateForm<TfStatList>());
    list->FreeOnClose = false;
    list->Access = &access;
    list->LoadAllReports(srkReport, false);
    list->ShowGroup(0);
    ASSERT_TRUE(pick(QStringLiteral("Les miens")));
    runner.runs.clear();
    list->tbView->click();
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].ModelRights, 1);
}

TEST_F(StatOpen, AUserButtonAndADefaultReportOfTheMainMenuRunTheReport)
{
    TUserBtnServices &buttons = UserBtnServices();
    TProtoMainHostHooks &main = ProtoMainHostHooks();
    const TUserBtnServices savedButtons = buttons;
    const TProtoMainHostHooks savedMain = main;
    buttons.RunStatReportByName = nullptr;
    main.RunReportLink = nullptr;
    InstallReportLinkServices();

    TCfgNode bar(QStringLiteral("UserToolBar"));
    bar.DefineGroup(QStringLiteral("UserToolBar"));
    bar.SetStorer(std::make_unique<TCfgXmlStorer>(Root() + QStringLiteral("bar.xml")));
    auto *node = new TCfgNode(QStringLiteral("Sales"));
    bar.AddChild(node);
    node->DefineUserButton(QStringLiteral("UserButton"), true);
    node->SetAttribute(QStringLiteral("ReportType"), QStringLiteral("S"));
    node->SetAttribute(QStringLiteral("Preview"), QStringLiteral("-1"));
    ReportHandler(nullptr, QStringLiteral("sales.ini"), QString(), node);
    main.RunReportLink(QStringLiteral("Ventes;T;SALES.INI"));
    buttons = savedButtons;
    main = savedMain;

    const QString sales = GetStatReportFolder(true, srkReport) + QStringLiteral("sales.ini");
    ASSERT_EQ(runner.runs.size(), 2u);
    // The button previews as a report; the menu entry runs as defined.
    EXPECT_EQ(runner.runs[0].File, sales);
    EXPECT_EQ(runner.runs[0].Forced, 1);
    EXPECT_EQ(runner.runs[1].File.compare(sales, Qt::CaseInsensitive), 0) << runner.runs[1].File.toStdString();
    EXPECT_EQ(runner.runs[1].Forced, 0);
    EXPECT_EQ(runner.runs[1].Mode, 0);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(QLatin1Char('|')).toStdString();
}

} // namespace test_statopen_cpp
