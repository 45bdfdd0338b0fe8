// The report catalogue on folders made here: the two report roots (apart
// and one), the groups, the tick list and the start-up group in the
// settings file, the rights and button states, locked reports, the
// choosers and the hooks that the lower layers call.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/list/statgroup.h"
#include "orv_lib/stat/ui/list/statinfo.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/ui/modal_step.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace test_statlist_cpp {

// Rights that answer as the test says.
struct TFakeRights : TStatRights {
    // The answers are static because the rights object is made by the maker in fakeRights, out of
    // the test's reach. They outlive the test that sets them, so a test that depends on one sets
    // it itself, before Open.
    static inline bool use = true, change = true, remove = true, create = true;
    static inline quint8 mask = 0xF;
    QString ClassName() const override { return QStringLiteral("TFakeRights"); }
    bool CanUseReport(const QString &) override { return use; }
    bool CanChangeReport(const QString &, bool) override { return change; }
    bool CanDeleteReport(const QString &, bool) override { return remove; }
    bool CanCreateReport(bool) override { return create; }
    quint8 ReportLookRights(const QString &) override { return 1; }
    bool AllAllowed() override { return false; }
    quint8 AccessMask(bool) override { return mask; }
    IRTValuePtr CommonFiltersRight() override { return nullptr; }
    IRTValuePtr AlienFiltersRight() override { return nullptr; }
    void LoadReportRights(const QString &name) override { copied << QStringLiteral("load ") + name; }
    void SaveReportRightsAs(const QString &name) override { copied << QStringLiteral("save ") + name; }
    bool HasReportRights() override { return false; }
    // Logs of what the window asked of the rights object, static like the answers. A test clears
    // the log it reads first, or entries of an earlier test would count. LoadReportRights and
    // SaveReportRightsAs share one log, so the order of the two calls can be checked.
    static inline QStringList shown, created, copied;
    void ShowReportRights(const QString &names) override { shown << names; }
    void ReportCreated(const QString &name) override { created << name; }
};

// A test passes the address of this object to SetStatRights, and nullptr stands for a program
// without a rights object. It lives at namespace scope, so the address stays valid whatever the
// order of teardown.
const TStatRightsClass fakeRights{QStringLiteral("TFakeRights"), [] { return std::make_unique<TFakeRights>(); }};

// The paths in KrnEnv, the dialog, the rights class and the open flags are shared by the whole
// process. SetUp points them at a temporary folder of this test and TearDown puts them back, so a
// setting added to SetUp needs its counterpart there.
class StatList : public kernel_db::StandinAccessTest
{
protected:
    StatList() : StandinAccessTest(QStringLiteral("STATLIST")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // Settings files are cached by the program. Dropping the cache keeps content read by an
        // earlier test from answering for the files made here.
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        // TearDown reads this list by index, so a path added here needs the same place there. The
        // two models paths are not changed below, but they are saved because the deletion and copy
        // tests point them elsewhere.
        saved_ = {e.SharedTemplatesPath, e.PrivateTemplatesPath, e.ProgramIniFileName, e.ProgramPath,
                  e.UserProfilePath, e.UserSettingsPath, e.UserFormsPath, e.SharedModelsPath, e.PrivateModelsPath};
        e.UserProfilePath = Root() + QStringLiteral("profile/");
        e.UserSettingsPath = Root() + QStringLiteral("Settings/");
        e.UserFormsPath = Root() + QStringLiteral("Forms/");
        // The folder paths end with a slash, since file names are appended to them directly. The
        // two roots differ here; the test for one folder sets them equal before it opens the
        // window.
        e.SharedTemplatesPath = Root() + QStringLiteral("Stat/");
        e.PrivateTemplatesPath = Root() + QStringLiteral("Priv/");
        e.ProgramIniFileName = Root() + QStringLiteral("prog/program.ini");
        e.ProgramPath = Root() + QStringLiteral("prog/");
        // Only the program folder is made at once, because the window writes its settings there.
        // Stat/ and Priv/ appear when Put first writes into them.
        QDir().mkpath(e.ProgramPath);
        // Message boxes go to this recorder instead of the screen, so no test waits for a click.
        // Tests read the texts from messages and prepare replies through answers or answer.
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        SetStatRights(nullptr);
        // The flags apply to the next window opened, so a value left by another test would change
        // what the first Open of this one shows.
        SetStatListOpenFlags(0);
        RegisterFormClass<TfStatList>();
    }
    void TearDown() override
    {
        // The window goes first, while the paths and the dialog it may still use are in place. The
        // pointer is null when the window has already been destroyed, and deleting null does
        // nothing.
        delete list.data();
        // Forms that free themselves on close wait for a deferred deletion. It is carried out
        // here, because later their destructors would run against the restored environment.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetStatRights(nullptr);
        // Undoes the file set by the test for locked reports, which would otherwise go on naming
        // the unlock section and key for later tests.
        orvwin::SetMachineSettingsFile(QString());
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        e.SharedTemplatesPath = saved_[0];
        e.PrivateTemplatesPath = saved_[1];
        e.ProgramIniFileName = saved_[2];
        e.ProgramPath = saved_[3];
        e.UserProfilePath = saved_[4];
        e.UserSettingsPath = saved_[5];
        e.UserFormsPath = saved_[6];
        e.SharedModelsPath = saved_[7];
        e.PrivateModelsPath = saved_[8];
        StandinAccessTest::TearDown();
    }

    // The slash at the end lets callers append relative names such as "Stat/b.ini" directly.
    QString Root() const { return dir_.path() + QLatin1Char('/'); }
    // Writes a file below the test's folder, making missing folders on the way. An existing file
    // is replaced as a whole, which tests use to change a settings file. The file is closed on
    // return, so the bytes are on disk when the window reads them. Content that was already cached
    // still needs FreeIniFileCash.
    QString Put(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = Root() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Writes a report file with its REPORT section. For example, "beta" with group 2 gives
    // REPORT_NAME=beta, GROUP_ID=2, ReportKind=0 and LOCKED=F. Kind 0 is an ordinary report, 1 a
    // batch and 2 a batch item. The values are filled in one after another, so a title must not
    // hold a percent sign followed by a digit: the next value would land there.
    void Report(const QString &relative, const char *title, int group, int kind = 0, bool locked = false,
                const char *comment = "")
    {
        Put(relative, QStringLiteral("[REPORT]\r\nREPORT_NAME=%1\r\nGROUP_ID=%2\r\nReportKind=%3\r\nLOCKED=%4\r\n"
                                     "COMMENT=%5\r\n")
                          .arg(QString::fromUtf8(title))
                          .arg(group)
                          .arg(kind)
                          .arg(locked ? QStringLiteral("T") : QStringLiteral("F"))
                          .arg(QString::fromUtf8(comment))
                          .toUtf8());
    }
    // Three groups (one left empty), reports of known, deleted and no
    // group, one private, a batch, a file without REPORT, names in
    // another letter case.
    void Catalogue()
    {
        // A group's key is the letter G and its id, so G5=Achats is what GROUP_ID=5 in a report
        // file refers to. Vide, with id 7, has no report. Value equals the highest id in use.
        Put(QStringLiteral("Stat/Groups.ini"),
            "[ID]\r\nValue=7\r\n[GROUPS]\r\nG2=Ventes\r\nG5=Achats\r\nG7=Vide\r\n");
        // Four ordinary reports end up in the shared root (b, ALPHA, Gone, None) and one in the
        // private root, which gives the counts of 4 and 5 that the tests expect.
        Report(QStringLiteral("Stat/b.ini"), "beta", 2, 0, false, "partage");
        Report(QStringLiteral("Stat/ALPHA.INI"), "Alpha", 2);
        Report(QStringLiteral("Stat/Gone.Ini"), "Gone", 4);
        Report(QStringLiteral("Stat/None.ini"), "None", 0, 0, true);
        Report(QStringLiteral("Stat/Batch.ini"), "Batch", 2, 1);
        Put(QStringLiteral("Stat/Notes.ini"), "[OTHER]\r\nA=1\r\n");
        Put(QStringLiteral("Stat/readme.txt"), "not a report");
        // It has the file name and the title of the shared report but another group, so a test can
        // tell the two apart only by scope, group or the shared flag.
        Report(QStringLiteral("Priv/b.ini"), "beta", 5);
    }
    // Opens a fresh window on ordinary reports from both roots, after deleting the one before.
    // Access is set before loading, because the rights decide during the load which reports are
    // listed. Without an argument the window works with no database connection. A shared-only
    // window or another kind is built by hand in the tests that need it.
    TfStatList *Open(TDBAccess *a = nullptr)
    {
        delete list.data();
        list = CreateForm<TfStatList>();
        // Tests close the window and go on using the fixture's pointer. With this off, closing
        // leaves the object alive until the next Open or TearDown deletes it.
        list->FreeOnClose = false;
        list->Access = a;
        list->LoadAllReports(0, false);
        return list;
    }
    // The rows shown: "title|scope" for reports, "[name]" for headers.
    QStringList Rows() const
    {
        QStringList out;
        for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list->lvReports->topLevelItem(i);
            // RowReport gives null for a group's header row, which is how the two sorts of row are
            // told apart.
            out << (list->RowReport(item) ? item->text(0) + QLatin1Char('|') + item->text(1)
                                          : QLatin1Char('[') + item->text(0) + QLatin1Char(']'));
        }
        return out;
    }
    // The place of a name in this list is the row number that ShowGroup takes. With Catalogue
    // these are 0 for all reports, 1 Achats, 2 Ventes, 3 Vide and 4 for the reports without a
    // known group.
    QStringList GroupNames() const
    {
        QStringList out;
        for (const auto &g : list->GroupRows())
            out << g.Name;
        return out;
    }
    // Selects the report row with that title.
    void Pick(const QString &title)
    {
        // The loop does not stop at the first match, so the last row of that title stays selected.
        // With all groups shown, "beta" therefore means the shared report under Ventes, not the
        // private one under Achats. If no row matches, the selection stays as it was.
        for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = list->lvReports->topLevelItem(i);
                list->RowReport(item) && item->text(0) == title)
                list->lvReports->setCurrentItem(item);
    }
    // Returns the first matching row, unlike Pick. It sees just the rows of the group now shown,
    // so null can mean that the report is listed under another group; Loaded looks through
    // everything that was read.
    QTreeWidgetItem *Row(const QString &title) const
    {
        for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = list->lvReports->topLevelItem(i);
                list->RowReport(item) && item->text(0) == title)
                return item;
        return nullptr;
    }
    QString Setting(const QString &section, const QString &key)
    {
        FreeIniFileCash();
        TIniFileFake ini(KrnEnv().ProgramIniFileName);
        return ini.ReadString(section, key, QStringLiteral("<none>"));
    }

    std::shared_ptr<test_support::RecordingDialog> dialogs;
    // It turns null by itself when the window is destroyed, so the repeated deletions in the tests
    // and in TearDown cannot hit the same object twice.
    QPointer<TfStatList> list;

private:
    QTemporaryDir dir_;
    QStringList saved_;
};

// ------------------------------------------------------------ loading

TEST_F(StatList, LoadsBothRootsByGroupThenTitle)
{
    Catalogue();
    Open();
    // Groups stand in order of name, not of id: Achats has id 5 and Ventes id 2. The first and the
    // last row are not in Groups.ini; the window adds them around the stored groups.
    EXPECT_EQ(GroupNames(), (QStringList{QStringLiteral("Tous les rapports"), QStringLiteral("Achats"),
                                         QStringLiteral("Ventes"), QStringLiteral("Vide"),
                                         QStringLiteral("Autres rapports")}));
    list->ShowGroup(0);
    // The private copy of b is listed beside the shared one; the deleted
    // group and no group land under the last row; the batch, the file
    // without REPORT and the text file are not reports of this kind.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("[Achats]"), QString::fromUtf8("beta|<local>"),
                                   QStringLiteral("[Ventes]"), QString::fromUtf8("Alpha|<partagé>"),
                                   QString::fromUtf8("beta|<partagé>"), QStringLiteral("[Vide]"),
                                   QStringLiteral("[Autres rapports]"), QString::fromUtf8("Gone|<partagé>"),
                                   QString::fromUtf8("None|<partagé>")}));
    // Files that are not reports of the wanted kind are passed over silently; only a file that
    // cannot be read brings a message.
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(QLatin1Char('\n')).toStdString();
    // Names keep their spelling on disk; the private one is first.
    EXPECT_EQ(list->Reports().front()->Name, QStringLiteral("b"));
    EXPECT_FALSE(list->Reports().front()->Shared);
    // The argument is the row, which for Ventes happens to equal its id 2. Achats, in row 1, has
    // id 5.
    list->ShowGroup(2);
    EXPECT_EQ(list->CurrentGroup(), QStringLiteral("Ventes"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("[Ventes]"), QString::fromUtf8("Alpha|<partagé>"),
                                   QString::fromUtf8("beta|<partagé>")}));
}

TEST_F(StatList, OneFolderForBothRootsIsScannedOnce)
{
    Catalogue();
    // The window compares the two roots when it loads, so the path is changed before Open. Reading
    // the same folder twice would list 8 reports instead of 4.
    KrnEnv().PrivateTemplatesPath = KrnEnv().SharedTemplatesPath;
    Open();
    EXPECT_EQ(list->Reports().size(), 4u);
    // Shared only reads the shared root alone.
    KrnEnv().PrivateTemplatesPath = Root() + QStringLiteral("Priv/");
    // The private root is a folder of its own again and holds a fifth report, so a count of 4
    // shows that it was not read.
    list->LoadAllReports(0, true);
    EXPECT_EQ(list->Reports().size(), 4u);
    for (const auto &r : list->Reports())
        EXPECT_TRUE(r->Shared) << r->Name.toStdString();
}

TEST_F(StatList, AFileThatCannotBeReadIsShownAndTheScanGoesOn)
{
    Catalogue();
    // A socket under a report's name cannot be opened as a file.
    const QByteArray path = QFile::encodeName(Root() + QStringLiteral("Stat/Socket.ini"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name must be shorter than the field, not just fit it: the bytes are copied without their
    // end mark, and the zeroed rest of addr supplies it.
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // Binding is what creates the entry Socket.ini in the folder. The descriptor is kept open
    // until the end of the test.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    const auto closeSocket = OnScopeExit([fd] { ::close(fd); });
    Open();
    // One message for the socket, and the five readable reports of Catalogue are still listed, so
    // the failure costs one entry and not the scan.
    EXPECT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(list->Reports().size(), 5u);
}

// A wait window that counts what it is told.
struct TCountingWait : IProgressBarIndicator {
    // StepBy and SetPosition change the same counter, so steps ends as the position reached
    // whichever way the caller moves the bar.
    int steps = 0, max = 0;
    bool GetHidden() const override { return false; }
    void SetHidden(bool) override {}
    int GetPosition() const override { return steps; }
    void SetPosition(int Value) override { steps = Value; }
    void SetText(const QString &) override {}
    void GetText(QString &Value) const override { Value.clear(); }
    int GetMin() const override { return 0; }
    int GetMax() const override { return max; }
    void StepBy(int Delta) override { steps += Delta; }
    void SetMax(int Value) override { max = Value; }
};

TEST_F(StatList, RefreshShowsItsWaitWindowForReportsOnly)
{
    Catalogue();
    QStringList captions;
    auto wait = std::make_shared<TCountingWait>();
    // The maker records each request for a wait window and hands out the same counter, which keeps
    // the totals readable after the refresh has let go of its window.
    TdmKernel::SetWaitWindowMaker([&](const QString &caption) -> std::shared_ptr<IProgressBarIndicator> {
        captions << caption;
        return wait;
    });
    // The maker refers to captions and wait. This guard is declared after them, so it runs first
    // at the end of the test and removes the maker before they are destroyed.
    const auto reset = OnScopeExit([] { TdmKernel::SetWaitWindowMaker(nullptr); });
    Open();
    list->RefreshList(0, false);
    // One caption after both calls: loading through Open asks for no wait window, while
    // RefreshList does.
    EXPECT_EQ(captions, QStringList{QString::fromUtf8("Обновление списка статзапросов")});
    // The shared folder's files, counted and stepped once each.
    EXPECT_EQ(wait->max, 7);
    EXPECT_EQ(wait->steps, 7);
    // Batches are read from the BATCHES folder. Batch.ini, which has kind 1 but lies directly in
    // Stat/, is therefore missing from the batch list too, and Run is the single entry.
    Report(QStringLiteral("Stat/BATCHES/Run.ini"), "Run", 0, 1);
    list->RefreshList(1, false);
    EXPECT_EQ(captions.size(), 1);
    ASSERT_EQ(list->Reports().size(), 1u);
    EXPECT_EQ(list->Reports().front()->Name, QStringLiteral("Run"));
}

TEST_F(StatList, HideEmptyGroupsDropsTheirRows)
{
    Catalogue();
    // The value 4 asks for empty groups to be left out. Opening a window takes the flags and sets
    // them back to 0, so they hold for one window only.
    SetStatListOpenFlags(4);
    Open();
    EXPECT_EQ(GetStatListOpenFlags(), 0);
    EXPECT_FALSE(GroupNames().contains(QStringLiteral("Vide")));
    list->ShowGroup(0);
    EXPECT_FALSE(Rows().contains(QStringLiteral("[Vide]")));
}

// ------------------------------------------------------------ tick list, start-up

TEST_F(StatList, TickListIsWrittenAndReadBack)
{
    Catalogue();
    // The title holds the character that separates the parts of a stored entry, so a split at the
    // first semicolon would cut it in two.
    Report(QStringLiteral("Stat/Semi.ini"), "Ventes; mois", 2);
    Open();
    list->ShowGroup(2);
    Row(QStringLiteral("Ventes; mois"))->setCheckState(0, Qt::Checked);
    Row(QStringLiteral("Alpha"))->setCheckState(0, Qt::Checked);
    // Going to another group takes the ticked rows off the screen before saving. The ticks must
    // therefore be kept with the reports and not just in the rows.
    list->ShowGroup(4);
    list->WriteClosingState();
    // A stored entry is the title, T for shared or F for private, and the file name in capitals,
    // so Semi.ini becomes SEMI.INI. Entries are numbered from REP_1 without gaps.
    EXPECT_EQ(Setting(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_1")), QStringLiteral("Alpha;T;ALPHA.INI"));
    EXPECT_EQ(Setting(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_2")),
              QStringLiteral("Ventes; mois;T;SEMI.INI"));

    // Read back: the title holding ";" still names its report; a shared-only
    // window keeps the private entries it did not list.
    {
        // Adds the entry for the private beta straight to the file, as a window on both roots
        // would have stored it. The cache is dropped afterwards so that the next window reads it
        // from disk.
        TIniFileFake ini(KrnEnv().ProgramIniFileName);
        ini.WriteString(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_3"), QStringLiteral("beta;F;B.INI"));
        ini.UpdateFile();
    }
    FreeIniFileCash();
    delete list.data();
    // Built by hand because Open loads both roots, and this window must not know the private
    // reports.
    list = CreateForm<TfStatList>();
    list->FreeOnClose = false;
    list->LoadAllReports(0, true);
    list->ShowGroup(2);
    EXPECT_EQ(Row(QStringLiteral("Ventes; mois"))->checkState(0), Qt::Checked);
    // The stored beta carries F, so it does not tick the shared report of the same title and file
    // name.
    EXPECT_EQ(Row(QStringLiteral("beta"))->checkState(0), Qt::Unchecked);
    Row(QStringLiteral("Alpha"))->setCheckState(0, Qt::Unchecked);
    list->WriteClosingState();
    // With Alpha unticked the other entries move up one place, the unlisted private one included.
    // The old REP_3 has to be removed, or beta would be stored twice.
    EXPECT_EQ(Setting(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_1")),
              QStringLiteral("Ventes; mois;T;SEMI.INI"));
    EXPECT_EQ(Setting(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_2")), QStringLiteral("beta;F;B.INI"));
    EXPECT_EQ(Setting(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_3")), QStringLiteral("<none>"));
}

TEST_F(StatList, KeysSplitAtTheirLastTwoSemicolons)
{
    // A title may hold semicolons while the flag and the file name do not, so the key is read from
    // its end. "Ventes; mois;F;V.INI" gives the file V.INI, the flag F and the title "Ventes;
    // mois". An empty title is accepted, but a key with a single semicolon is refused.
    struct Case {
        const char *key, *title, *file;
        bool shared, ok;
    } cases[] = {
        {"Ventes;T;V.INI", "Ventes", "V.INI", true, true},
        {"Ventes; mois;F;V.INI", "Ventes; mois", "V.INI", false, true},
        {";T;V.INI", "", "V.INI", true, true},
        {"Ventes;V.INI", "", "", true, false},
    };
    for (const Case &c : cases) {
        QString title, file;
        bool shared = true;
        EXPECT_EQ(SplitStatReportKey(QString::fromUtf8(c.key), title, shared, file), c.ok) << c.key;
        // The outputs are compared only after a successful split; for a refused key just the
        // return value is checked.
        if (!c.ok)
            continue;
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.key;
        EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.key;
        EXPECT_EQ(shared, c.shared) << c.key;
    }
}

TEST_F(StatList, StartupGroupIsKeptAtClose)
{
    Catalogue();
    struct Case {
        // The first row is stored as 0 and the last as -1, not as its row number 4. For Ventes the
        // row and the group id are both 2.
        int row;
        const char *stored;
    } cases[] = {{0, "0"}, {2, "2"}, {4, "-1"}};
    for (const Case &c : cases) {
        Open();
        list->show();
        list->lbGroups->setCurrentRow(c.row);
        // Closing is what writes the group to the settings file, so it has to come before the
        // value is read and before the next window opens.
        list->close();
        EXPECT_EQ(Setting(QStringLiteral("STARTUP"), QStringLiteral("GroupID")), QString::fromLatin1(c.stored));
        // A new window, because the old one would still hold its own current row and prove nothing
        // about the stored value.
        Open();
        list->show();
        EXPECT_EQ(list->lbGroups->currentRow(), c.row) << c.row;
    }
}

TEST_F(StatList, PlacementAndColumnsComeBack)
{
    Catalogue();
    Open();
    list->show();
    // The widths are changed after the window is shown, when its layout has been done, and are
    // stored when it closes.
    list->SetGroupsWidth(210);
    list->SetReportColumnWidth(2, 155);
    list->close();
    Open();
    list->show();
    EXPECT_EQ(list->ReportColumnWidth(2), 155);
    // The groups pane may come back a pixel or two off once the layout has shared out the space;
    // the column width has to match exactly.
    EXPECT_NEAR(list->GroupsWidth(), 210, 2);
}

TEST_F(StatList, FilterLeavesTheReportsTheTestKeeps)
{
    Catalogue();
    Open();
    // The test returns true for reports to keep. Group 2 leaves the shared b and ALPHA, and drops
    // the private b of group 5, Gone, None and so on.
    list->FilterReports([](const TStatReport &r) { return r.GroupID == 2; }, QStringLiteral("Filter"));
    QStringList names;
    for (const auto &r : list->Reports())
        names << r->Name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("b")}));
    // The list of keys has to shrink together with the reports, or the two would no longer
    // describe the same entries.
    EXPECT_EQ(list->ReportKeys().size(), 2);
}

TEST_F(StatList, ShownWithoutLoadingLeavesOnlyClose)
{
    // No LoadAllReports here, unlike in Open. Until the reports are loaded the tool buttons have
    // nothing to work on, so all but the close button are disabled.
    list = CreateForm<TfStatList>();
    list->FreeOnClose = false;
    list->show();
    for (QToolButton *b : list->ToolBar->findChildren<QToolButton *>())
        EXPECT_EQ(b->isEnabled(), b == list->tbClose) << b->objectName().toStdString();
}

// ------------------------------------------------------------ rights, locks

TEST_F(StatList, ButtonsFollowTheRights)
{
    Catalogue();
    struct Case {
        const char *what;
        bool rights, admin, allowed;
        // new, edit, view, delete, info, copy, groups, full access
        bool expected[8];
    } cases[] = {
        {"no rights object, administrator", false, true, true, {true, true, true, true, true, true, true, true}},
        {"rights refuse, administrator", true, true, false, {true, true, true, true, true, true, true, true}},
        {"no rights object, user", false, false, true, {true, false, true, false, false, true, false, false}},
        {"rights allow, user", true, false, true, {true, true, true, true, false, true, false, false}},
        {"rights refuse, user", true, false, false, {false, false, true, false, false, false, false, false}},
    };
    // The step from administrator to plain user is taken once and never undone, so the
    // administrator cases have to stand before the user cases in the table.
    bool clerk = false;
    for (const Case &c : cases) {
        SetStatRights(c.rights ? &fakeRights : nullptr);
        TFakeRights::change = TFakeRights::remove = TFakeRights::create = c.allowed;
        // The right to see reports stays on, otherwise Alpha would not be listed and the buttons
        // for a selected report would say nothing about the other rights.
        TFakeRights::use = true;
        if (!c.admin && !clerk) {
            kernel_db::ConnectAsClerk(access);
            clerk = true;
        }
        Open(&access);
        list->ShowGroup(2);
        Pick(QStringLiteral("Alpha"));
        // The order has to match the one named above expected, because the two arrays are compared
        // by index. A failure prints that index as the control number.
        const bool got[8] = {list->tbNew->isEnabled(),  list->tbEdit->isEnabled(), list->tbView->isEnabled(),
                             list->tbDelete->isEnabled(), list->tbInfo->isEnabled(), list->tbCopy->isEnabled(),
                             list->mGroups->isEnabled(), list->FullAccess()};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.what << " control " << i;
    }
}

TEST_F(StatList, ReportsTheRightsMayNotSeeAreLeftOut)
{
    Catalogue();
    SetStatRights(&fakeRights);
    TFakeRights::use = false;
    // An administrator keeps every control even when the rights refuse, as ButtonsFollowTheRights
    // shows, so the refusal is tried as a plain user.
    kernel_db::ConnectAsClerk(access);
    Open(&access);
    EXPECT_TRUE(list->Reports().empty());
    // The answer is static and would hide the reports from later tests that use these rights.
    TFakeRights::use = true;
}

TEST_F(StatList, LockedReportsNeedTheUnlockFile)
{
    Catalogue();
    Open(&access);
    const TStatReport *locked = nullptr;
    // The pointer belongs to the window's list and stays good here because nothing reloads the
    // list until the end of the test.
    for (const auto &r : list->Reports())
        if (r->Name == QStringLiteral("None"))
            locked = r.get();
    ASSERT_TRUE(locked && locked->Locked);
    // MayEdit asks about the rights and passes. MayChange also looks at the lock, which holds even
    // for the administrator connected here.
    EXPECT_TRUE(list->MayEdit(*locked));
    EXPECT_FALSE(list->MayChange(*locked));
    EXPECT_FALSE(IsStatReportUnlockEnabled());

    // No machine-wide settings are in force yet, so this pair of section and key is the one that
    // counts. The file lies in the program folder.
    Put(QStringLiteral("prog/secret.ini"), "[58wokmz&!@@&vt93q]\r\npqwfkvn80417=OK\r\n");
    FreeIniFileCash();
    EXPECT_TRUE(IsStatReportUnlockEnabled());
    EXPECT_TRUE(list->MayChange(*locked));
    // The section and key come from the machine-wide settings.
    orvwin::SetMachineSettingsFile(Put(QStringLiteral("machine.ini"),
                                       "[StatReports]\r\nUnlockSection=Mine\r\nUnlockKey=Open\r\n"));
    // The file has not changed, but its section is no longer the one looked for, so the reports
    // are locked again.
    EXPECT_FALSE(IsStatReportUnlockEnabled());
    Put(QStringLiteral("prog/secret.ini"), "[Mine]\r\nOpen=OK\r\n");
    FreeIniFileCash();
    EXPECT_TRUE(IsStatReportUnlockEnabled());
    // The value is compared with its letter case: "ok" does not unlock.
    Put(QStringLiteral("prog/secret.ini"), "[Mine]\r\nOpen=ok\r\n");
    FreeIniFileCash();
    EXPECT_FALSE(IsStatReportUnlockEnabled());
}

// ------------------------------------------------------------ choosers, hooks

// Picks the report of that title in the chooser once it shows, then OK.
void ChooseWhenShown(const QString &title)
{
    // Call this before the chooser opens. The timer fires once the chooser's own event loop runs,
    // while the caller is still held inside the call. The window is looked for as the active modal
    // one first, then among the visible top-level windows.
    QTimer::singleShot(0, [title] {
        auto *l = qobject_cast<TfStatList *>(QApplication::activeModalWidget());
        if (!l)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfStatList *>(w); f && f->isVisible())
                    l = f;
        ASSERT_TRUE(l);
        for (int i = 0; i < l->lvReports->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = l->lvReports->topLevelItem(i); l->RowReport(item) && item->text(0) == title)
                l->lvReports->setCurrentItem(item);
        l->bSelect->click();
        // OK without a suitable report leaves the chooser open. Cancel then ends it, or the test
        // would wait forever; this is how the "no such report" case gets its refusal.
        if (l->ModalResult == 0)
            l->bCancel->click();
    });
}

TEST_F(StatList, ChooserReturnsACopyOfTheChosenReport)
{
    Catalogue();
    ChooseWhenShown(QStringLiteral("beta"));
    std::unique_ptr<TStatReport> chosen;
    // The third argument limits the chooser to shared reports, so "beta" can only be the shared
    // one although the private root has its twin.
    ASSERT_TRUE(ChooseStatReport(&access, nullptr, true, 0, chosen));
    EXPECT_EQ(chosen->Name, QStringLiteral("b"));
    EXPECT_TRUE(chosen->Shared);
    // A copy: the comment is not carried.
    EXPECT_EQ(chosen->Comment, QString());

    ChooseWhenShown(QStringLiteral("no such report"));
    // The pointer still holds the report chosen before. A cancelled chooser has to empty it, so a
    // caller cannot take the old choice for a new one.
    EXPECT_FALSE(ChooseStatReport(&access, nullptr, false, 0, chosen));
    EXPECT_EQ(chosen, nullptr);
}

TEST_F(StatList, ABatchItemChooserReturnsANewCopyWhenAsked)
{
    Report(QStringLiteral("Stat/BATCHES/ITEMS/ADM.ini"), "Admissions", 0, 2);
    struct TCase {
        bool copy;       // "Создать копию" ticked
        bool acceptCopy; // OK in the copy's form
        const char *chosen;
        bool stayed;     // the chooser stayed open after its OK
    };
    // A copy that is accepted is returned in place of the original, and without the tick the
    // original itself comes back. If the copy's form is not accepted the chooser stays open, and
    // the Cancel that follows makes the call return false.
    const TCase cases[]{{true, true, "ADM_BIS", false}, {false, true, "ADM", false}, {true, false, nullptr, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.copy) + std::to_string(c.acceptCopy));
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            auto *l = qobject_cast<TfStatList *>(QApplication::activeModalWidget());
            ASSERT_TRUE(l);
            EXPECT_FALSE(l->cbCopy->isHidden());
            l->cbCopy->setChecked(c.copy);
            // The row is found by file name and not by title. The first case makes ADM_BIS with
            // the title left as it was, so from the second case on the title alone could point at
            // the copy.
            for (int i = 0; i < l->lvReports->topLevelItemCount(); ++i)
                if (QTreeWidgetItem *item = l->lvReports->topLevelItem(i);
                    l->RowReport(item) && l->RowReport(item)->Name == QLatin1String("ADM"))
                    l->lvReports->setCurrentItem(item);
            // The handler for the copy's form has to be in place before the click, because the
            // click does not return until that form is done.
            if (c.copy)
                test_stat_ui::WhenShown<TfStatInfo>([&](TfStatInfo &f) {
                    f.eMask->setText(QStringLiteral("ADM_BIS"));
                    if (c.acceptCopy)
                        f.bOk->click();
                });
            l->bSelect->click();
            // Read before the click on Cancel, which sets a result of its own.
            stayed = l->ModalResult == 0;
            if (stayed)
                l->bCancel->click();
        });
        std::unique_ptr<TStatReport> chosen;
        EXPECT_EQ(ChooseStatReport(&access, nullptr, false, 2, chosen), c.chosen != nullptr);
        EXPECT_EQ(stayed, c.stayed);
        if (c.chosen) {
            ASSERT_TRUE(chosen);
            EXPECT_EQ(chosen->Name, QString::fromLatin1(c.chosen));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/BATCHES/ITEMS/ADM_BIS.ini")));
}

TEST_F(StatList, TheContextMenuCopiesTheSelectedReport)
{
    Catalogue();
    Open(&access);
    list->ShowGroup(0);
    Pick(QStringLiteral("Alpha"));
    ASSERT_TRUE(list->mCopy->isEnabled());
    EXPECT_TRUE(list->lvReports->actions().contains(list->mCopy));
    test_stat_ui::WhenShown<TfStatInfo>([](TfStatInfo &f) {
        f.eMask->setText(QStringLiteral("ALPHA2"));
        f.bOk->click();
    });
    // The copy is made inside this call, with the form answered by the handler set above.
    // Afterwards the new report is the selected one, not Alpha.
    list->mCopy->trigger();
    ASSERT_TRUE(list->SelectedReport());
    EXPECT_EQ(list->SelectedReport()->Name, QStringLiteral("ALPHA2"));
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/ALPHA2.ini")));
}

TEST_F(StatList, CopyingABatchToTheOtherKindExportsItIntoTheChosenFolder)
{
    // The batch names its item by file name in the tree, while the item's file lies in ITEMS. The
    // export has to follow that reference to write both files.
    Put(QStringLiteral("Stat/BATCHES/DAILY.ini"),
        "[REPORT]\r\nREPORT_NAME=Daily\r\nReportKind=1\r\n[BATCH_TREE]\r\nRoots=1\r\n"
        "Item1=\"ADM.ini\",\"Admissions\",1,0,1\r\n");
    Report(QStringLiteral("Stat/BATCHES/ITEMS/ADM.ini"), "Admissions", 0, 2);
    delete list.data();
    list = CreateForm<TfStatList>();
    list->FreeOnClose = false;
    list->Access = &access;
    list->LoadAllReports(1, false);
    list->ShowGroup(0);
    Pick(QStringLiteral("Daily"));
    ASSERT_TRUE(list->tbAdvCopy->isEnabled());
    const QString out = Root() + QStringLiteral("export");
    QDir().mkpath(out);
    const auto chooseFolder = [&](bool accept) {
        // accept is captured by value because chooseFolder has returned by the time the timer
        // fires; a reference to its parameter would be dead. out belongs to the test and outlives
        // both uses.
        QTimer::singleShot(0, [&, accept] {
            QFileDialog *d = nullptr;
            // The timer can fire before the dialog is on screen, so this keeps handling events
            // until it is visible.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                return d && d->isVisible();
            }));
            d->setDirectory(out);
            // QFileDialog makes accept protected, but it is public in QDialog. The call is
            // virtual, so the file dialog's own version still runs.
            if (accept)
                static_cast<QDialog *>(d)->accept();
            else
                d->reject();
        });
    };
    // Cancel writes nothing; the chosen folder gets the batch and its item.
    chooseFolder(false);
    list->tbAdvCopy->click();
    EXPECT_TRUE(QDir(out).isEmpty());
    chooseFolder(true);
    list->tbAdvCopy->click();
    // The export rebuilds a folder tree below the chosen folder, with the item in the same place
    // relative to its batch as in the catalogue.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/DBKERNEL/STAT/BATCHES/DAILY.ini")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/DBKERNEL/STAT/BATCHES/ITEMS/ADM.ini")));
    // The catalogue lists no new batch.
    EXPECT_EQ(list->Reports().size(), 1u);
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(StatList, RegisteredHooksAnswerTheirCallers)
{
    Catalogue();
    // From here to UnregisterStatServices the lower layers reach the report list through the
    // registered functions. The end of the test checks that they are empty again.
    RegisterStatServices();
    // The lookup's administrator menu and the user-button editor.
    ChooseWhenShown(QStringLiteral("Alpha"));
    // The answer is the report's name with ".ini" in small letters, whatever the extension on
    // disk: ALPHA.INI gives "ALPHA.ini" and Gone.Ini gives "Gone.ini".
    EXPECT_EQ(LookupStatReportFileSelector()(), QStringLiteral("ALPHA.ini"));
    {
        QTemporaryDir tmp;
        TCfgNode root(QStringLiteral("UserToolBar"));
        root.DefineGroup(QStringLiteral("UserToolBar"));
        root.SetStorer(std::make_unique<TCfgXmlStorer>(tmp.filePath(QStringLiteral("bar.xml"))));
        auto *node = new TCfgNode(QStringLiteral("Rep"));
        root.AddChild(node);
        node->DefineUserButton(QStringLiteral("UserButton"), true);
        node->SetAttribute(QStringLiteral("ExecType"), QStringLiteral("STAT"));
        TfmCfgUserBtn editor(nullptr, node);
        ChooseWhenShown(QStringLiteral("Gone"));
        editor.btnBrowseStat->click();
        EXPECT_EQ(editor.eStat->text(), QStringLiteral("Gone.ini"));
    }
    // A viewer's link command writes the chosen entries into its section.
    {
        const QString links = Root() + QStringLiteral("links.ini");
        // The timer has to be set first, because ShowLinkList returns only after the window is
        // closed. The closing is what writes the ticked entries.
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *l = qobject_cast<TfStatList *>(w); l && l->isVisible()) {
                    l->ShowGroup(2);
                    for (int i = 0; i < l->lvReports->topLevelItemCount(); ++i)
                        if (QTreeWidgetItem *item = l->lvReports->topLevelItem(i);
                            l->RowReport(item) && item->text(0) == QStringLiteral("Alpha"))
                            item->setCheckState(0, Qt::Checked);
                    l->close();
                }
        });
        TStatListLinkRequest request;
        request.Access = &access;
        request.LinkFileName = links;
        request.LinkSection = QStringLiteral("CLIENTS");
        StatReports()->ShowLinkList(request);
        FreeIniFileCash();
        TIniFileFake ini(links);
        // Link entries have the form of the start-up tick list, but go to the file and section
        // named in the request instead of the program's settings.
        EXPECT_EQ(ini.ReadString(QStringLiteral("CLIENTS"), QStringLiteral("REP_1"), QString()),
                  QStringLiteral("Alpha;T;ALPHA.INI"));
        EXPECT_TRUE(TfStatList::ReportSlot().isNull());
    }
    // The main form's menu shows the catalogue, and brings it back
    // instead of opening a second one.
    {
        InstallListForm();
        InstallEditorRegistry();
        InstallProtoMain();
        RegisterFormClass<TfProtoMain>();
        TDBAccess::RegisterDefaultDBAccess(&access);
        // Declared before the main form, so the form is destroyed first and the default connection
        // is withdrawn only when nothing in this block uses it.
        const auto unregister = OnScopeExit([this] { TDBAccess::UnregisterDefaultDBAccess(&access); });
        std::unique_ptr<TfProtoMain> main(CreateForm<TfProtoMain>());
        main->mStatList->trigger();
        QPointer<TfStatList> l = TfStatList::ReportSlot();
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->IsLoaded());
        EXPECT_TRUE(l->isVisible());
        EXPECT_EQ(l->Access, &access);
        // Both roots are read from the menu, hence the five reports of Catalogue.
        EXPECT_EQ(l->Reports().size(), 5u);
        main->mStatList->trigger();
        EXPECT_EQ(TfStatList::ReportSlot().data(), l.data());
        // This window was not made by Open and frees itself on close. The deletion is deferred, so
        // it is carried out explicitly before the pointers are checked.
        l->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(l.isNull());
        EXPECT_TRUE(TfStatList::ReportSlot().isNull());
    }
    UnregisterStatServices();
    EXPECT_FALSE(LookupStatReportFileSelector());
    EXPECT_FALSE(ProtoMainHostHooks().CreateReportList);
}


// ------------------------------------------------------------ actions

using test_stat_ui::WhenShown;

// Searches all loaded reports by file name without extension, whatever group is shown. The result
// belongs to the window and must not be used after its list is loaded again.
const TStatReport *Loaded(const TfStatList &l, const QString &name)
{
    for (const auto &r : l.Reports())
        if (r->Name == name)
            return r.get();
    return nullptr;
}

TEST_F(StatList, DeleteAsksTwiceForAViewAndRemovesEveryFileOfTheReport)
{
    Catalogue();
    // Report models lie outside the report roots. TearDown puts these two paths back from the
    // saved list.
    KrnEnv().SharedModelsPath = Root() + QStringLiteral("Models/");
    KrnEnv().PrivateModelsPath = Root() + QStringLiteral("MyModels/");
    struct Case {
        const char *what;
        QList<bool> answers;
        int questions;
        bool deleted;
    } cases[] = {
        {"No to the deletion", {false}, 1, false},
        {"No to the view question", {true, false}, 2, false},
        {"Yes twice", {true, true}, 2, true},
    };
    QStringList before;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All four files are written anew for each case, so no case depends on what the one before
        // left behind. The VIEW section is what brings the second question.
        Put(QStringLiteral("Stat/ALPHA.INI"),
            "[REPORT]\r\nREPORT_NAME=Alpha\r\nGROUP_ID=2\r\n[VIEW]\r\nName=V_ALPHA\r\nTitle=Vue des ventes\r\n");
        Put(QStringLiteral("Stat/ALPHA.req"), "request");
        Put(QStringLiteral("Models/ALPHA1.rpt"), "model");
        Put(QStringLiteral("MyModels/ALPHA2.rpt"), "model");
        FreeIniFileCash();
        Open(&access);
        QStringList hooked;
        // The hook is set on each new window, since Open has just deleted the one before.
        list->OnBeforeDelete = [&](const QString &f) { hooked << f; };
        list->ShowGroup(2);
        Pick(QStringLiteral("Alpha"));
        dialogs->messages.clear();
        // Replies are used in the order of the questions: {true, false} agrees to the deletion and
        // then stops at the question about the view.
        dialogs->answers = c.answers;
        const size_t count = list->Reports().size();
        list->tbDelete->click();
        // An assertion that ends the test, because the lines below index into the messages.
        ASSERT_EQ(dialogs->messages.size(), c.questions);
        EXPECT_EQ(dialogs->messages[0], QString::fromUtf8("Supprimer le rapport ?"));
        if (c.questions > 1) {
            EXPECT_EQ(dialogs->messages[1],
                      QString::fromUtf8("На основе данного отчета было создано VIEW V_ALPHA (Vue des ventes). "
                                        "Продолжить удаление ?"));
        }
        // The hook has been called once in every case, also when the user then says no, so code
        // placed there must not take the deletion as decided. The path carries ".ini" in small
        // letters although the file is ALPHA.INI.
        EXPECT_EQ(hooked, QStringList{GetStatReportFolder(true, 0) + QStringLiteral("ALPHA.ini")});
        // A deletion takes the report, the .req file beside it and the models whose names continue
        // the report's name, here ALPHA1 and ALPHA2, from both model folders. A No at either
        // question leaves all four.
        for (const char *f : {"Stat/ALPHA.INI", "Stat/ALPHA.req", "Models/ALPHA1.rpt", "MyModels/ALPHA2.rpt"})
            EXPECT_EQ(QFileInfo::exists(Root() + QString::fromLatin1(f)), !c.deleted) << f;
        EXPECT_EQ(list->Reports().size(), c.deleted ? count - 1 : count);
        EXPECT_EQ(Row(QStringLiteral("Alpha")) == nullptr, c.deleted);
    }
}

TEST_F(StatList, DeleteAndEditAreRefusedForLockedOrProtectedReports)
{
    Catalogue();
    Open(&access);
    // A locked report without the unlock file.
    list->ShowGroup(int(list->GroupRows().size()) - 1);
    Pick(QStringLiteral("None"));
    list->DeleteClick();
    list->EditClick();
    // One message for each of the two calls, with the same text for deleting and editing.
    EXPECT_EQ(dialogs->messages, QStringList(2, QStringLiteral("Vous ne pouvez pas modifier ou supprimer ce rapport.")));
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/None.ini")));
    EXPECT_FALSE(list->MayMove(*list->SelectedReport()));
    // The may-delete hook turns an allowed deletion into a refused one.
    dialogs->messages.clear();
    // The hook gets the decision by reference and can take back a deletion that rights and lock
    // allow. It is tried on Alpha, which is not locked, so the refusal can come only from here.
    list->OnMayDelete = [](const QString &, bool &allowed) { allowed = false; };
    list->ShowGroup(2);
    Pick(QStringLiteral("Alpha"));
    list->DeleteClick();
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Vous ne pouvez pas modifier ou supprimer ce rapport.")});
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/ALPHA.INI")));
}

TEST_F(StatList, NewReportJoinsTheShownGroupAndIsSelected)
{
    Catalogue();
    SetStatRights(&fakeRights);
    TFakeRights::created.clear();
    Open(&access);
    list->ShowGroup(2); // Ventes, id 2
    ASSERT_EQ(list->CurrentGroup(), QStringLiteral("Ventes"));
    // The form is filled in while the click on the button below is still running. The group shown
    // in the list is the one it proposes.
    WhenShown<TfStatInfo>([](TfStatInfo &f) {
        EXPECT_EQ(f.cbGroup->currentText(), QStringLiteral("Ventes"));
        // Both roots open: private unless ticked.
        EXPECT_FALSE(f.cbGlobal->isChecked());
        f.cbGlobal->setChecked(true);
        f.eTitle->Edit()->setText(QStringLiteral("Nouveau"));
        f.eMask->setText(QStringLiteral("nouveau"));
        f.bOk->click();
    });
    list->tbNew->click();
    const TStatReport *r = list->SelectedReport();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Title, QStringLiteral("Nouveau"));
    EXPECT_EQ(r->GroupID, 2);
    EXPECT_TRUE(r->Shared);
    // The new report is added at the end of the keys and not sorted in among the others.
    EXPECT_EQ(list->ReportKeys().last(), QStringLiteral("Nouveau"));
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/nouveau.ini")));
    // The rights object is told about a new report by its full path, once the file has a place in
    // the shared folder.
    EXPECT_EQ(TFakeRights::created, QStringList{GetStatReportFolder(true, 0) + QStringLiteral("nouveau.ini")});

    // A shared-only window does not list a new private report.
    delete list.data();
    list = CreateForm<TfStatList>();
    list->FreeOnClose = false;
    list->Access = &access;
    // This window lists the shared root alone, yet its form can still create a private report. The
    // file is then written to Priv/ while the list keeps its length.
    list->LoadAllReports(0, true);
    const size_t count = list->Reports().size();
    WhenShown<TfStatInfo>([](TfStatInfo &f) {
        f.cbGlobal->setChecked(false);
        f.eMask->setText(QStringLiteral("prive"));
        f.bOk->click();
    });
    list->NewClick();
    EXPECT_EQ(list->Reports().size(), count);
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Priv/prive.ini")));
}

TEST_F(StatList, CopyReplacesTheReportOfItsNameAndKeepsTheRights)
{
    Catalogue();
    KrnEnv().SharedModelsPath = Root() + QStringLiteral("Models/");
    KrnEnv().PrivateModelsPath = Root() + QStringLiteral("PrivModels/");
    SetStatRights(&fakeRights);
    TFakeRights::copied.clear();
    Open(&access);
    list->ShowGroup(0);
    // Two rows have this title when all groups are shown. Pick leaves the last one selected, the
    // shared report, which the assertions below confirm.
    Pick(QStringLiteral("beta"));
    ASSERT_TRUE(list->SelectedReport());
    ASSERT_TRUE(list->SelectedReport()->Shared);
    ASSERT_TRUE(list->tbCopy->isEnabled());
    WhenShown<TfStatInfo>([](TfStatInfo &f) {
        f.eTitle->Edit()->setText(QStringLiteral("beta copy"));
        // None is the name of a report that exists, so the copy has to ask before it overwrites
        // that file.
        f.eMask->setText(QStringLiteral("None"));
        f.bOk->click();
    });
    list->tbCopy->click();
    const TStatReport *r = list->SelectedReport();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Title, QStringLiteral("beta copy"));
    EXPECT_EQ(dialogs->messages.size(), 1); // the replace question
    // The replaced report is no longer listed.
    for (const auto &h : list->Reports())
        EXPECT_NE(h->Title, QStringLiteral("None"));
    const QString target = GetStatReportFolder(true, 0) + QStringLiteral("None.ini");
    // The rights are read from the source before they are saved under the target's path. The other
    // order would give the copy whatever rights were loaded before.
    EXPECT_EQ(TFakeRights::copied,
              (QStringList{QStringLiteral("load ") + GetStatReportFolder(true, 0) + QStringLiteral("b.ini"),
                           QStringLiteral("save ") + target}));

    // To the other kind: written among the batch items, not listed here.
    const size_t count = list->Reports().size();
    // The form is accepted unchanged, so the copy keeps the name None. An ordinary report becomes
    // a batch item, which this window does not list.
    WhenShown<TfStatInfo>([](TfStatInfo &f) { f.bOk->click(); });
    list->tbAdvCopy->click();
    EXPECT_EQ(list->Reports().size(), count);
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/BATCHES/ITEMS/None.ini")));
}

TEST_F(StatList, PropertiesAndGroupsShowTheListAgain)
{
    Catalogue();
    Open(&access);
    list->ShowGroup(2);
    Pick(QStringLiteral("Alpha"));
    WhenShown<TfStatInfo>([](TfStatInfo &f) {
        // The list follows the report into its new group: after the form closes Achats is shown
        // instead of Ventes, with ALPHA still selected.
        f.cbGroup->setCurrentIndex(f.cbGroup->findText(QStringLiteral("Achats")));
        f.bOk->click();
    });
    list->tbInfo->click();
    ASSERT_TRUE(list->SelectedReport());
    EXPECT_EQ(list->SelectedReport()->Name, QStringLiteral("ALPHA"));
    EXPECT_EQ(list->CurrentGroup(), QStringLiteral("Achats"));
    // The next line has to read the file from disk, where Achats is stored by its id 5 and not by
    // its name.
    FreeIniFileCash();
    EXPECT_EQ(TIniFileFake(Root() + QStringLiteral("Stat/ALPHA.INI")).ReadInteger(QStringLiteral("REPORT"),
                                                                                 QStringLiteral("GROUP_ID"), 0),
              5);

    // A group added in the editor is listed; the shown group stays.
    WhenShown<TfStatGroup>([](TfStatGroup &g) {
        // The new row is typed into through the grid's cell editor, as a user would do it. The
        // text is still in that editor when OK is clicked, so OK has to take it over.
        g.tbNew->click();
        if (auto *editor = g.Grid->findChild<QLineEdit *>())
            editor->insert(QStringLiteral("Zoo"));
        g.bOk->click();
    });
    list->tbSetup->click();
    EXPECT_EQ(GroupNames(), (QStringList{QStringLiteral("Tous les rapports"), QStringLiteral("Achats"),
                                         QStringLiteral("Ventes"), QStringLiteral("Vide"), QStringLiteral("Zoo"),
                                         QStringLiteral("Autres rapports")}));
    EXPECT_EQ(list->CurrentGroup(), QStringLiteral("Achats"));
}

// A drop of the selected report at a point of a viewport.
bool Drop(TfStatList &l, QWidget *viewport, const QPoint &at)
{
    // The data come from the list's own model for the current row, as in a real drag, so the
    // caller has to select a report first.
    std::unique_ptr<QMimeData> mime(l.lvReports->model()->mimeData({l.lvReports->currentIndex()}));
    // A view decides on entry whether it takes the drag at all, so the enter event goes first.
    // Both events go to the viewport, which is where a view receives them.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // A move would make the source view remove its selected rows.
    EXPECT_NE(drop.dropAction(), Qt::MoveAction);
    return drop.isAccepted();
}

TEST_F(StatList, DragToAGroupWritesTheGroupIdIntoTheReportFile)
{
    Catalogue();
    Open(&access);
    list->resize(760, 460);
    list->show();
    // The drop points are computed from row rectangles, which are reliable only once the window
    // has its size and is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    const auto groupRow = [&](const QString &name) {
        for (int i = 0; i < list->lbGroups->count(); ++i)
            if (list->lbGroups->item(i)->text() == name)
                return list->lbGroups->visualItemRect(list->lbGroups->item(i)).center();
        // A point outside the view, so a misspelt group name makes the drop fail instead of
        // hitting some other row.
        return QPoint(-1, -1);
    };
    const auto storedGroup = [&](const char *file) {
        FreeIniFileCash();
        // The default -9 is no group id used here, so a missing key cannot pass for the 0 of a
        // report without a group.
        return TIniFileFake(Root() + QString::fromLatin1(file)).ReadInteger(QStringLiteral("REPORT"), QStringLiteral("GROUP_ID"), -9);
    };
    list->ShowGroup(2);
    Pick(QStringLiteral("Alpha"));
    QWidget *groups = list->lbGroups->viewport();
    // Row 0 and the last row take nothing.
    EXPECT_FALSE(Drop(*list, groups, groupRow(QStringLiteral("Tous les rapports"))));
    EXPECT_FALSE(Drop(*list, groups, groupRow(QStringLiteral("Autres rapports"))));
    EXPECT_EQ(storedGroup("Stat/ALPHA.INI"), 2);
    EXPECT_TRUE(Drop(*list, groups, groupRow(QStringLiteral("Achats"))));
    EXPECT_EQ(storedGroup("Stat/ALPHA.INI"), 5);
    // The loaded report has to change along with the file, or the list would go on showing the old
    // group until the next refresh.
    EXPECT_EQ(Loaded(*list, QStringLiteral("ALPHA"))->GroupID, 5);
    EXPECT_EQ(Row(QStringLiteral("Alpha")), nullptr) << "Ventes is shown again without it";

    // Onto a group's header row in the view of all groups.
    list->ShowGroup(0);
    Pick(QStringLiteral("Alpha"));
    QPoint header(-1, -1);
    // In the view of all groups a header row stands for its group, even an empty one such as Vide,
    // whose id 7 is then stored.
    for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = list->lvReports->topLevelItem(i); item->text(0) == QStringLiteral("Vide"))
            header = list->lvReports->visualItemRect(item).center();
    EXPECT_TRUE(Drop(*list, list->lvReports->viewport(), header));
    EXPECT_EQ(storedGroup("Stat/ALPHA.INI"), 7);
    // A locked report does not move.
    Pick(QStringLiteral("None"));
    // Ventes takes other reports, so the refusal comes from the lock on None and not from the
    // target.
    EXPECT_FALSE(Drop(*list, groups, groupRow(QStringLiteral("Ventes"))));
    EXPECT_EQ(storedGroup("Stat/None.ini"), 0);
    list->close();
}

TEST_F(StatList, RightsGoToTheRightsWindowWithTheTickedReports)
{
    Catalogue();
    SetStatRights(&fakeRights);
    Open(&access);
    list->ShowGroup(2);
    const QString alpha = GetStatReportFolder(true, 0) + QStringLiteral("ALPHA.ini");
    const QString beta = GetStatReportFolder(true, 0) + QStringLiteral("b.ini");
    struct Case {
        // The ticked reports go to the rights window as one text joined by commas. If the selected
        // report is not among them the user is asked first: "Да" sends the ticked ones without the
        // selected one, "Нет" sends nothing. With nothing ticked the selected report is used
        // without a question.
        const char *what;
        QStringList ticked;
        const char *selected;
        int answer; // -1: no question
        QStringList shown;
    } cases[] = {
        {"nothing ticked: the selected report", {}, "Alpha", -1, {alpha}},
        {"the selected report among the ticked", {QStringLiteral("Alpha"), QStringLiteral("beta")}, "beta", -1,
         {alpha + QLatin1Char(',') + beta}},
        {"another selected, Да", {QStringLiteral("Alpha")}, "beta", 0, {alpha}},
        {"another selected, Нет", {QStringLiteral("Alpha")}, "beta", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Ticks stay from the case before, so every report row is set, to unticked as well.
        for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = list->lvReports->topLevelItem(i); list->RowReport(item))
                item->setCheckState(0, c.ticked.contains(item->text(0)) ? Qt::Checked : Qt::Unchecked);
        Pick(QString::fromUtf8(c.selected));
        TFakeRights::shown.clear();
        dialogs->messages.clear();
        // The reply is the position of the chosen caption, 0 for "Да" and 1 for "Нет". For the
        // cases marked -1 the function is never called, which the message count checks.
        dialogs->answer = [&](int) { return c.answer; };
        list->tbRights->click();
        EXPECT_EQ(dialogs->messages.size(), c.answer < 0 ? 0 : 1);
        if (c.answer >= 0) {
            EXPECT_EQ(dialogs->requests.last().Captions, (QStringList{QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
        }
        EXPECT_EQ(TFakeRights::shown, c.shown);
    }
}

TEST_F(StatList, ImportAndTheToolsOfOtherWindows)
{
    Catalogue();
    Open(&access);
    list->ShowGroup(2);
    Pick(QStringLiteral("Alpha"));
    // With no functions set, each command shows its own message and does nothing else.
    StatListTools() = {};
    list->ImportClick();
    list->TablesClick();
    list->MacrosClick();
    list->ScriptClick();
    EXPECT_EQ(dialogs->messages,
              (QStringList{QStringLiteral("The report import is not available."),
                           QStringLiteral("The report table setup is not available."),
                           QStringLiteral("The macro list is not available."),
                           QStringLiteral("The SQL script window is not available.")}));
    QStringList calls;
    // The function stands for an import that adds a report file. Its true result tells the window
    // to load the list again, which is how the new file appears.
    StatListTools().Import = [&](TfStatList &) {
        Report(QStringLiteral("Stat/imported.ini"), "Imported", 2);
        return true;
    };
    for (auto [tool, name] : {std::pair{&TStatListTools::Tables, "tables"}, std::pair{&TStatListTools::Macros, "macros"},
                              std::pair{&TStatListTools::Script, "script"}})
        StatListTools().*tool = [&calls, name = QString::fromLatin1(name)](TDBAccess *a, QWidget *) {
            calls << name + (a ? QStringLiteral(" with access") : QString());
        };
    list->ImportClick();
    Pick(QStringLiteral("Alpha"));
    list->mTables->trigger();
    list->mMacros->trigger();
    list->tbScript->click();
    // The functions refer to calls, a local of this test, so they are removed before it goes out
    // of scope.
    StatListTools() = {};
    EXPECT_TRUE(Loaded(*list, QStringLiteral("imported"))) << "the list was refreshed";
    EXPECT_EQ(list->CurrentGroup(), QStringLiteral("Ventes"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("tables with access"), QStringLiteral("macros with access"),
                                  QStringLiteral("script with access")}));
}

TEST_F(StatList, FindSelectsTheChosenReportInItsGroup)
{
    Catalogue();
    Open(&access);
    // A group without the wanted report is shown first, so the search has to look through all
    // loaded reports and then change the group.
    list->ShowGroup(1); // Achats
    QString caption;
    QTimer::singleShot(0, [&caption] {
        auto *dlg = qobject_cast<TFindTableDlg *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        caption = dlg->windowTitle();
        // The beginning of the title is enough to find Gone.
        dlg->fName->setText(QStringLiteral("Gon"));
        dlg->bOk->click();
    });
    list->tbFind->click();
    EXPECT_EQ(caption, QStringLiteral("Rechercher un rapport"));
    ASSERT_TRUE(list->SelectedReport());
    EXPECT_EQ(list->SelectedReport()->Name, QStringLiteral("Gone"));
    EXPECT_EQ(list->CurrentGroup(), QStringLiteral("Autres rapports"));
}

TEST_F(StatList, TheDescriptionItemOpensTheEditorForTheSelectedReport)
{
    Catalogue();
    Open(&access);
    list->ShowGroup(2);
    Pick(QStringLiteral("Alpha"));
    struct TEditor : IStatDescriptionEditor {
        // Points to the test's log, because the window owns the editor and may destroy it before
        // the test looks at what was recorded.
        QStringList *log;
        void AddEntry(const QString &Resource, const QString &, const QString &) override { *log << Resource; }
        void Execute(int, const QString &FileName) override { *log << QStringLiteral("open ") + FileName; }
    };
    QStringList log;
    SetStatDescriptionEditorMaker([&log] {
        auto e = std::make_unique<TEditor>();
        e->log = &log;
        return e;
    });
    list->DescriptionClick();
    // An empty maker means that no editor is available. It also lets go of the reference to the
    // local log, and sets up the refusal checked at the end.
    SetStatDescriptionEditorMaker({});
    ASSERT_FALSE(log.isEmpty()) << dialogs->messages.join(QLatin1Char('|')).toStdString();
    // The report's resource name is its file name in square brackets, and the entries are added
    // before the editor is opened.
    EXPECT_EQ(log.first(), QStringLiteral("[ALPHA.ini]"));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("open "))) << log.last().toStdString();
    // Without an editor the error is shown.
    list->DescriptionClick();
    EXPECT_EQ(dialogs->messages.last(), QStringLiteral("The resource description editor is not available."));
}

} // namespace test_statlist_cpp
