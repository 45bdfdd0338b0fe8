// Grid settings applied to a grid and its form, form window states and the
// lookup hooks of the list settings.
#include "orv_lib/proto/ui/grid/gridstate.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace test_gridstate_cpp {

// A record editor and report list as the routines see them.
class StateForm : public QWidget, public IGridPropsEditForm, public IGridPropsStatList
{
public:
    bool TitleChecked() const override { return title; }
    void SetTitleChecked(bool v) override { title = v; }
    void BeforeCloseHook(TCustomPowerDBGrid *) override { ++closeHooks; }
    int GroupsWidth() const override { return groups; }
    void SetGroupsWidth(int v) override { groups = v; }
    // Must equal the length of widths: the two accessors below index the array without a bounds
    // check, so a larger count would lead a caller past its end.
    int ReportColumnCount() const override { return 2; }
    int ReportColumnWidth(int i) const override { return widths[i]; }
    void SetReportColumnWidth(int i, int v) override { widths[i] = v; }
    bool title = true;
    int groups = 150;
    int widths[2] = {80, 90};
    int closeHooks = 0;
};

// A list window with a grid.
class ListForm : public QWidget, public IGridPropsListForm
{
public:
    // Counts its calls, so a test can tell which grid routines set up the marker column of the
    // list form and how often they do it.
    void SetupMarkerColumn() override { ++markers; }
    int MemoViewerHeight() const override { return memo; }
    int ExtFieldsPanelSize() const override { return 0; }
    int markers = 0;
    int memo = 0;
};

// Gives each test its own temporary directory and points the four form paths into it, so window
// states are written and looked up there. gtest builds a new fixture object per test, hence no
// file is left over from the test before.
class GridState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ini files are cached across the process, and a copy cached by an earlier test must not
        // be served for this one.
        FreeIniFileCash();
        InitXmlConfigEngine();
        // The trailing slash matters: the paths below, and the file names in the tests, are made
        // by plain string joining.
        root = dir.path() + QLatin1Char('/');
        TKrnEnvironment &e = KrnEnv();
        e.UserFormsPath = root + QStringLiteral("user/");
        e.SharedFormsPath = root + QStringLiteral("prog/");
        e.DatabaseFormsPath = root + QStringLiteral("work/");
        e.DatabaseFormSettingsPath = root + QStringLiteral("work/Settings/");
    }
    void TearDown() override
    {
        FreeIniFileCash();
        ResetEnvironment();
        SetConfigEngine(nullptr);
    }
    static QString read(const QString &file, const QString &section, const QString &key)
    {
        FreeIniFileCash();
        TIniFileFake ini(file);
        return ini.ReadString(section, key, QStringLiteral("<none>"));
    }
    QTemporaryDir dir;
    QString root;
};

// Writes a window position by hand, restores a form from it and checks that the form lands on the
// screen. On an 800 pixel wide screen the second case stores 1300 and expects 800, while the
// third, with a fixed size, keeps its 1300.
TEST_F(GridState, WindowStateSavedAndRestoredOnTheScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QRect bounds = screen->geometry();
    const QString file = root + QStringLiteral("user/QWidget.ini");

    // Of the expected rectangle only the width is compared; the position is checked against the
    // work area instead. For the fixed-size case the rectangle stays empty and the checks use the
    // stored width.
    struct Case {
        const char *what;
        int left, top, width, height;
        bool sizeable;
        QRect expected; // (-1: computed below)
    };
    // QRect::right() is left + width - 1, so the right edge needs the + 1. With a work area of 0
    // to 799 the off-screen form of width 200 would start at 799 + 1 - 200 = 600.
    const Case cases[] = {
        {"off-screen", bounds.left() + 3000, 10, 200, 100, true,
         QRect(area.right() + 1 - 200, 10 < area.top() ? area.top() : 10, 200, 100)},
        {"too wide", 10, 10, bounds.width() + 500, 100, true, QRect(area.left(), 10, bounds.width(), 100)},
        {"fixed size too wide keeps its width", 10, 10, bounds.width() + 500, 100, false, QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both the file and its cached copy go, so a case can't pick up values written by the one
        // before it. On the first round there is no file and the failed removal does no harm.
        QFile::remove(file);
        FreeIniFileCash();
        {
            QDir().mkpath(root + QStringLiteral("user"));
            // The block ends the ini object's life before the cache is freed and the form is
            // restored. File and section are both called QWidget because the form below is a plain
            // QWidget and its class name is used for both.
            TIniFileFake ini(file);
            ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Left"), c.left);
            ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Top"), c.top);
            ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Width"), c.width);
            ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Height"), c.height);
            ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Hint"), 0);
        }
        FreeIniFileCash();
        QWidget form;
        if (!c.sizeable)
            form.setFixedSize(c.width, c.height);
        // The fixed size has to be set before this call, since that is how the restore sees that
        // the form can't be resized and leaves its width alone.
        RestoreFormState(&form);
        EXPECT_FALSE(form.property("ShowHint").toBool());
        if (c.sizeable) {
            EXPECT_EQ(form.width(), c.expected.width());
            // The height is taken as 1 so that only the top edge has to lie inside the work area.
            // The width is capped because a form as wide as the whole screen may be wider than the
            // work area, and then only x = area.left() passes.
            EXPECT_TRUE(area.contains(QRect(form.pos(), QSize(qMin(form.width(), area.width()), 1)))) << form.x();
        } else {
            // Kept inside from the right, as the work area's rule has it.
            EXPECT_EQ(form.width(), c.width);
            // The right edges line up, so a form that is too wide sticks out on the left: width
            // 1300 on a work area from 0 to 800 gives x = -500.
            EXPECT_EQ(form.x() + form.width(), area.x() + area.width());
        }
    }
}

TEST_F(GridState, HintSwitchSilencesTheFormsTooltips)
{
    // Restored with Hint=0: the form's controls show no tooltip, a control
    // that switches its own hints on does, and another form is untouched.
    QDir().mkpath(root + QStringLiteral("user"));
    {
        TIniFileFake ini(root + QStringLiteral("user/QWidget.ini"));
        // The section holds nothing but the hint switch, so this also restores a form for which no
        // position or size is stored.
        ini.WriteBool(QStringLiteral("Off"), QStringLiteral("Hint"), false);
    }
    FreeIniFileCash();
    QWidget off, other;
    RestoreFormStateFromSection(&off, QStringLiteral("Off"));
    EXPECT_FALSE(FormShowHint(&off));
    // Nothing was restored or set for this form, so it shows the default: hints are on.
    EXPECT_TRUE(FormShowHint(&other));
    QWidget *plain = new QWidget(&off);
    QWidget *panel = new QWidget(&off);
    // Set on the panel and not on the control inside it. The control must find the panel's own
    // setting before it gets to the form, whose hints are off.
    SetFormShowHint(panel, true);
    QWidget *inPanel = new QWidget(panel);
    QWidget *elsewhere = new QWidget(&other);
    struct Case {
        const char *what;
        QWidget *w;
        bool shown;
    } cases[] = {{"control of the form", plain, false},
                 {"control under a panel with hints on", inPanel, true},
                 {"control of another form", elsewhere, true}};
    off.show();
    other.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the tip of the case before, so the visibility check speaks for this control. The
        // silent control is first in the list, so no tip from another case can still be up when it
        // is checked.
        QToolTip::hideText();
        c.w->setToolTip(QStringLiteral("tip"));
        c.w->resize(50, 20);
        // The help event is built and sent by hand, which spares waiting for the mouse to rest
        // over the control. sendEvent returns after the event is handled, so the result can be
        // checked at once. The point (2, 2) lies inside the 50 by 20 control.
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), c.w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(c.w, &e);
        EXPECT_EQ(QToolTip::isVisible(), c.shown);
    }
    QToolTip::hideText();
}

// Saves a form that offers the editor and report list interfaces, checks the keys written, then
// restores them into fresh forms. The last part does the same for a maximised window.
TEST_F(GridState, MaximisedEditorAndReportListKeys)
{
    const QString file = root + QStringLiteral("user/test_gridstate_cpp::StateForm.ini");
    StateForm form;
    form.setGeometry(20, 30, 300, 200);
    // These three values differ from the defaults true, 150 and 90, so a restore that did nothing
    // would fail the checks on the second form.
    form.title = false;
    form.groups = 210;
    form.widths[1] = 55;
    SaveFormStateToSection(&form, QStringLiteral("S"));
    FreeIniFileCash();
    // The file name is the form's class name.
    const QString f = GetFormIniFileName(&form);
    EXPECT_EQ(read(f, QStringLiteral("S"), QStringLiteral("Maximized")), QStringLiteral("0"));
    EXPECT_EQ(read(f, QStringLiteral("S"), QStringLiteral("Width")), QStringLiteral("300"));
    EXPECT_EQ(read(f, QStringLiteral("S"), QStringLiteral("Header")), QStringLiteral("0"));
    EXPECT_EQ(read(f, QStringLiteral("S"), QStringLiteral("GroupsWidth")), QStringLiteral("210"));
    // The number in the key is the zero-based column index: widths[1] = 55 is stored as
    // FLColumnWidth1.
    EXPECT_EQ(read(f, QStringLiteral("S"), QStringLiteral("FLColumnWidth1")), QStringLiteral("55"));

    StateForm back;
    RestoreFormStateFromSection(&back, QStringLiteral("S"));
    EXPECT_FALSE(back.title);
    EXPECT_EQ(back.groups, 210);
    EXPECT_EQ(back.widths[1], 55);
    EXPECT_EQ(back.width(), 300);
    EXPECT_FALSE(back.isMaximized());

    // Maximised: only the flag; "State" off: nothing but the window.
    back.setWindowState(Qt::WindowMaximized);
    SaveFormStateToSection(&back, QStringLiteral("S"));
    EXPECT_EQ(read(f, QStringLiteral("S"), QStringLiteral("Maximized")), QStringLiteral("1"));
    // A new form again, because the one just saved is already maximised and would pass without any
    // restore.
    StateForm third;
    RestoreFormStateFromSection(&third, QStringLiteral("S"));
    EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);
}

// With no ini of its own in the user folder, a form takes its state from the shared forms.ini.
// Restoring must leave that file untouched and create no user file; only a save writes one.
TEST_F(GridState, MissingFormIniReadsTheCommonFormsIni)
{
    const QString common = root + QStringLiteral("prog/forms.ini");
    QDir().mkpath(root + QStringLiteral("prog"));
    {
        TIniFileFake ini(common);
        ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Width"), 321);
        ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Left"), 5);
        ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("Top"), 5);
    }
    FreeIniFileCash();
    // Keeps the bytes of the file after the cache was freed and before the restore, so that the
    // comparison below shows any change, even one that leaves the values the same.
    const QByteArray before = [&] {
        QFile in(common);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }();
    QWidget form;
    RestoreFormState(&form);
    EXPECT_EQ(form.width(), 321);
    FreeIniFileCash();
    QFile in(common);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), before);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("user/QWidget.ini")));

    // A sub-form's position under the first form's section.
    {
        TIniFileFake ini(common);
        // The sub-form has no section of its own: its position is kept under F-prefixed keys next
        // to the main form's Left and Top.
        ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("FLeft"), 44);
        ini.WriteInteger(QStringLiteral("QWidget"), QStringLiteral("FTop"), 55);
    }
    FreeIniFileCash();
    QWidget sub;
    RestoreSubFormState(&form, &sub);
    EXPECT_EQ(sub.pos(), QPoint(44, 55));
    sub.move(7, 8);
    SaveSubFormState(&form, &sub);
    // The position was read from the shared file, yet the save goes to the user file, which now
    // exists and holds the moved left edge, 7 instead of 44.
    EXPECT_EQ(read(root + QStringLiteral("user/QWidget.ini"), QStringLiteral("QWidget"), QStringLiteral("FLeft")),
              QStringLiteral("7"));
}

// Grids and lookups over the lookup tests' database (DOCTORS: DOCTORS_ID,
// CODE, NAME, DEPTS_ID).
class GridStateDb : public lookup_fixture::LookupFixture
{
protected:
    GridStateDb() : LookupFixture(QStringLiteral("gridstate")) {}
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so its database is there for as
        // long as this fixture's own settings are in place.
        LookupFixture::SetUp();
        FreeIniFileCash();
        InitXmlConfigEngine();
        root = dir.path() + QLatin1Char('/');
        TKrnEnvironment &e = KrnEnv();
        // The order counts: TearDown puts the paths back by index, 0 for the user folder up to 3
        // for the settings folder. A path added here needs its line there.
        saved = {e.UserFormsPath, e.SharedFormsPath, e.DatabaseFormsPath, e.DatabaseFormSettingsPath};
        e.UserFormsPath = root + QStringLiteral("user/");
        e.SharedFormsPath = root + QStringLiteral("prog/");
        e.DatabaseFormsPath = root + QStringLiteral("work/");
        e.DatabaseFormSettingsPath = root + QStringLiteral("work/Settings/");
    }
    void TearDown() override
    {
        FreeIniFileCash();
        SetConfigEngine(nullptr);
        TKrnEnvironment &e = KrnEnv();
        e.UserFormsPath = saved[0];
        e.SharedFormsPath = saved[1];
        e.DatabaseFormsPath = saved[2];
        e.DatabaseFormSettingsPath = saved[3];
        LookupFixture::TearDown();
    }
    // Loads DOCTORS into a new cache on each call. Request and cache are both created under the
    // fixture's owner object, so the caller doesn't delete the returned pointer, and two calls
    // give two independent caches.
    TDBCache *doctors()
    {
        auto *req = new TDBRequest(&owner);
        req->SetDBAccess(&access);
        auto *cache = new TDBCache(&owner);
        cache->SetRequest(req);
        cache->LoadTable(QStringLiteral("DOCTORS"));
        return cache;
    }
    static QString read(const QString &file, const QString &section, const QString &key)
    {
        FreeIniFileCash();
        TIniFileFake ini(file);
        return ini.ReadString(section, key, QStringLiteral("<none>"));
    }
    QObject owner;
    QTemporaryDir dir;
    QString root;
    QStringList saved;
};

// Takes a one-column grid through save, load, apply and reload, then damages the stored file. The
// marker count of the form shows which routines also set up the marker column.
TEST_F(GridStateDb, GridColumnsSavedLoadedAndReloaded)
{
    TDBCache &cache = *doctors();
    // The table name becomes part of the file name: section Pats and table DOCTORS give
    // Pats_DOCTORS.
    ASSERT_EQ(TDBCache::GetDataSetTableName(&cache), QStringLiteral("DOCTORS"));
    TDataSource source;
    source.SetDataSet(&cache);

    ListForm form;
    auto *grid = new TPowerDBGrid(&form);
    grid->SetDataSource(&source);
    grid->Columns()->Clear();
    TColumn *c = grid->Columns()->Add();
    c->SetFieldName(QStringLiteral("NAME"));
    c->SetWidth(99);
    grid->SetLinesInRow(2);
    // Writes two files: the columns go to the .grid file, and settings such as the lines per row
    // to an .ini of the same name.
    SaveGridPropsTo(grid, nullptr, QStringLiteral("Pats"), false, false);
    const QString gridFile = root + QStringLiteral("user/Grids/Pats_DOCTORS.grid");
    ASSERT_TRUE(QFile::exists(gridFile));
    EXPECT_EQ(read(root + QStringLiteral("user/Grids/Pats_DOCTORS.ini"), QStringLiteral("Pats"),
                   QStringLiteral("LinesInRow")),
              QStringLiteral("2"));

    // Emptied first, so the column of width 99 found afterwards can only come from the file.
    grid->Columns()->Clear();
    LoadGridPropsFrom(grid, QString(), QStringLiteral("Pats"), false, false);
    ASSERT_EQ(grid->Columns()->Count(), 1);
    EXPECT_EQ(grid->Columns()->Items(0)->Width(), 99);

    // The stored font replaces the grid's unless the grid keeps its own.
    QFont own = grid->font();
    own.setPointSize(23);
    grid->setFont(own);
    grid->KeepOwnFont = true;
    ApplyGridColumnsFrom(grid, &cache, QStringLiteral("Pats"), false, false);
    EXPECT_EQ(grid->font().pointSize(), 23);
    grid->KeepOwnFont = false;
    ApplyGridColumnsFrom(grid, &cache, QStringLiteral("Pats"), false, false);
    EXPECT_NE(grid->font().pointSize(), 23);
    // One call for each of the two ApplyGridColumnsFrom runs; the save and LoadGridPropsFrom
    // before them added none. The single column below shows that applying twice replaces the
    // columns and doesn't add to them.
    EXPECT_EQ(form.markers, 2);
    ASSERT_EQ(grid->Columns()->Count(), 1);

    // A damaged file: LoadGridPropsFrom keeps what it has, a reload falls
    // back to the default columns.
    {
        QFile out(gridFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Neither element is closed, so the text is no well-formed XML and can't be read as a
        // grid.
        out.write("<grid><Column>");
    }
    LoadGridPropsFrom(grid, QString(), QStringLiteral("Pats"), false, false);
    ReloadGridColumns(grid, &cache, gridFile);
    // The default columns: every visible field.
    EXPECT_GE(grid->Columns()->Count(), 4);
    // The reload set up the marker column even though it fell back to the defaults, while the load
    // from the damaged file did not.
    EXPECT_EQ(form.markers, 3);
}

// First a lookup's master filter switch goes to the form's user ini and back, stored under the
// lookup's object name. Then a document lookup takes its codes and labels from a list settings
// file through the installed hook.
TEST_F(GridStateDb, LookupDocumentLinkAndDisplaySettings)
{
    InstallGridPropsHooks();
    QWidget form;
    form.setObjectName(QStringLiteral("fmTest"));
    auto *lookup = new TDBLookup(&form);
    lookup->SetDocMenuEnabled(true);
    lookup->setObjectName(QStringLiteral("luPatient"));
    lookup->SetUseMasterFilter(true);
    SaveLookupDocLink(lookup);
    const QString file = GetFormUserIniFileName(&form);
    EXPECT_EQ(read(file, QStringLiteral("UseMasterFilter"), QStringLiteral("luPatient")), QStringLiteral("1"));
    // Flipped before loading, so the value seen afterwards must have come from the ini.
    lookup->SetUseMasterFilter(false);
    LoadLookupDocLink(lookup);
    EXPECT_TRUE(lookup->GetUseMasterFilter());

    // Document lookups take labels, hints and codes from the document's
    // list settings, the shared ones when the user has none.
    TDBLookupCore core;
    core.SetAccess(&access);
    core.SetSearchSource(doctors());
    core.DocumentMode = true;
    core.DocumentModuleName = QStringLiteral("DOC1");
    // Module name and search table together pick the settings file, here DOC1_DOCTORS.ini, and the
    // module name is also the section in it.
    core.SetSearchTable(QStringLiteral("DOCTORS"));
    QDir().mkpath(root + QStringLiteral("work/Grids"));
    {
        TIniFileFake ini(root + QStringLiteral("work/Grids/DOC1_DOCTORS.ini"));
        // DOCTORS has no field GONE, so it must drop out of the list and leave CODE alone.
        ini.WriteString(QStringLiteral("DOC1"), QStringLiteral("LookupCodes"), QStringLiteral("GONE,CODE"));
        ini.WriteString(QStringLiteral("DOC1"), QStringLiteral("LookupLabels"), QStringLiteral("NAME"));
    }
    FreeIniFileCash();
    EXPECT_FALSE(LoadLookupGridSettings(&core, true));
    ASSERT_TRUE(LookupDocumentConfig());
    LookupDocumentConfig()(&core, 0);
    EXPECT_EQ(core.SearchCodes, QStringLiteral("CODE"));
    EXPECT_EQ(core.LabelFields, QStringLiteral("NAME"));
    // The file has no entry for hints, and the list stays empty instead of borrowing the codes or
    // labels.
    EXPECT_TRUE(core.HintFields.isEmpty());
    // Lets go of the cache before the core ends with this test; the cache itself lives on with the
    // fixture's owner.
    core.SetSearchSource(nullptr);
    // The hooks are global to the process. Left in place they would act on the lookups of tests
    // that run later and expect none.
    LookupDocumentConfig() = nullptr;
    LookupNameAssigned() = nullptr;
    LookupDocMenuSaver() = nullptr;
}

} // namespace test_gridstate_cpp

namespace test_gridstate_cpp {

// Checks how a sort order is put together from the requested fields, the cache's own index and the
// fields of an active key range, which have to lead.
TEST_F(GridStateDb, SortFieldsLedByTheKeyRange)
{
    TDBCache *cache = doctors();
    cache->SetIndexFieldNames(QStringLiteral("DOCTORS_ID"));
    // The key itself is no own sort.
    EXPECT_EQ(GetCacheOwnSortFields(cache), QString());
    EXPECT_EQ(BuildCacheSortFields(QString(), cache), QString());
    cache->SetIndexFieldNames(QStringLiteral("DEPTS_ID;NAME"));
    // Index fields are separated by semicolons, while the own sort comes back with commas.
    EXPECT_EQ(GetCacheOwnSortFields(cache), QStringLiteral("DEPTS_ID,NAME"));
    // One value on each side limits the range to the first index field, DEPTS_ID = 3, so
    // RangeFields names that field alone and not NAME.
    cache->SetKeyRange({3}, {3});
    ASSERT_EQ(cache->RangeFields().toUpper(), QStringLiteral("DEPTS_ID"));
    // DEPTS_ID is asked for last but moves to the front and isn't repeated; NAME and CODE keep
    // their order. With nothing requested, the next line falls back on the cache's own sort.
    EXPECT_EQ(BuildCacheSortFields(QStringLiteral("NAME,CODE,DEPTS_ID"), cache), QStringLiteral("DEPTS_ID;NAME;CODE"));
    EXPECT_EQ(BuildCacheSortFields(QString(), cache), QStringLiteral("DEPTS_ID;NAME"));
    EXPECT_EQ(JoinExistingFieldNames({QStringLiteral("NAME"), QStringLiteral("GONE"), QStringLiteral("CODE")}, cache),
              QStringLiteral("NAME;CODE"));
}

TEST(GridStateScreen, CenterOnWorkArea)
{
    QWidget w;
    w.resize(100, 50);
    CenterControlOnWorkArea(&w);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On a work area from 0 to 800 a width of 100 gives x = (800 - 100) / 2 = 350. The wider form
    // below would get (800 - 1200) / 2 = -200 and is held at 0, so its left edge stays reachable.
    EXPECT_EQ(w.x(), qMax(0, area.left() + (area.width() - 100) / 2));
    w.resize(area.width() + 400, 50);
    CenterControlOnWorkArea(&w);
    EXPECT_EQ(w.x(), 0);
}

} // namespace test_gridstate_cpp
