// Report links: the link file names for each kind and user, entries with
// odd spacing and missing parts, the linked items of a report viewer in the
// order of their four sources and their clicks, runs by name reaching the
// statistic reports with the full name, refused names, the rights check of
// administrators and others, the binding dialog and the grid report.
#include "orv_lib/proto/ui/documents/reportlinks.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/listregistry.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace test_reportlinks_cpp {

// Records what the run form is asked.
class RecordingForm : public IRPropForm
{
public:
    // Keeps a reference to the caller's log and no copy, so calls from the form and from
    // RecordingReports end up in one list in the order they were made. The log must outlive the
    // form.
    explicit RecordingForm(QStringList &log) : log_(log) {}
    // Logged as well, so a test can check that the form is released, and that this happens after
    // the dialog or the run.
    ~RecordingForm() override { log_ << QStringLiteral("freed"); }
    // Notes only whether there is a data set: "source 1" or "source 0".
    void SetSourceDataSet(TDataSet *DataSet) override { log_ << QStringLiteral("source %1").arg(DataSet != nullptr); }
    void SetCaption(const QString &Caption) override { log_ << QStringLiteral("caption ") + Caption; }
    void TakeGridColumns(TCustomPowerDBGrid *) override { log_ << QStringLiteral("grid columns"); }
    void TakeDataSetColumns(TDataSet *) override { log_ << QStringLiteral("data set columns"); }
    void SetReport(TStatReport *Report) override
    {
        log_ << QStringLiteral("report %1/%2 kind %3 level %4")
                    .arg(Report->Name, Report->Title)
                    .arg(Report->Kind)
                    .arg(Report->AccessLevel);
    }
    int ShowModal() override
    {
        log_ << QStringLiteral("modal");
        return 1;
    }
    void RunReport(bool Preview) override { log_ << QStringLiteral("run preview %1").arg(Preview); }

private:
    QStringList &log_;
};

// Records what reaches the statistic reports.
class RecordingReports : public IStatReports
{
public:
    // The form writes into calls, which ties it to this object: it must be freed before the
    // reports are.
    std::unique_ptr<IRPropForm> CreateRunForm() override { return std::make_unique<RecordingForm>(calls); }
    // Must end in a slash, because the folder names are appended to it directly.
    QString root;
    QStringList calls;
    QStringList open;
    TOpenReportExtParams params;
    // -100 is a value that no test expects, so a run that never reached OpenStatReport cannot pass
    // for one that did.
    int startMode = -100, accessLevel = -100;
    TStatDrilldownHook hook;
    TStatListLinkRequest link;

    // Builds the folder from scope and kind: a shared batch gives root + "shared/BATCHES/", a
    // private report root + "private/". Tests put the expected full names together in the same
    // way.
    QString GetStatReportFolder(bool Shared, TStatReportKind Kind) override
    {
        return root + (Shared ? QStringLiteral("shared/") : QStringLiteral("private/")) +
               (Kind == srkBatch ? QStringLiteral("BATCHES/") : QString());
    }
    bool IsReportOpen(const QString &FullFileName) override { return open.contains(FullFileName); }
    void ActivateReport(const QString &FullFileName) override { calls << QStringLiteral("activate ") + FullFileName; }
    // Never looks at the disk; the report gets its file name and nothing else. Runs can therefore
    // be tested without any report files.
    std::unique_ptr<TStatReport> LoadStatReportFile(TDBAccess *, const QString &FullFileName) override
    {
        calls << QStringLiteral("load ") + FullFileName;
        auto r = std::make_unique<TStatReport>();
        r->FileName = FullFileName;
        return r;
    }
    void OpenStatReport(TDBAccess *, TStatReport *Report, bool ShowOnly, int Mode, int AccessLevel,
                        const TOpenReportExtParams *Params, const TStatDrilldownHook &Hook) override
    {
        calls << QStringLiteral("open %1 show-only %2").arg(Report->FileName).arg(ShowOnly);
        startMode = Mode;
        accessLevel = AccessLevel;
        // Copies the parameters, so tests can look at them after the run. Params is followed
        // without a check, so each run has to pass it.
        params = *Params;
        hook = Hook;
    }
    void OpenReport(TDBAccess *, const QString &FileName, bool Shared, int Flags) override
    {
        calls << QStringLiteral("designer %1 shared %2 flags %3").arg(FileName).arg(Shared).arg(Flags);
    }
    void ShowLinkList(const TStatListLinkRequest &Request) override
    {
        calls << QStringLiteral("link list ") + Request.LinkSection;
        link = Request;
    }
};

// Rights that allow the reports whose name holds "open" and count the
// questions.
class NamedRights : public TStatRights
{
public:
    // Static, because the rights object is made by the factory in namedRights and tests have no
    // pointer to it. The count carries over between tests, so a test sets it to 0 before relying
    // on it.
    static inline int asked = 0;
    QString ClassName() const override { return QStringLiteral("NamedRights"); }
    // The only right that can be granted. The others are refused, so a report with "open" in its
    // name may be run but not changed, which GetStatReportAccess reports as level 1.
    bool CanUseReport(const QString &reportName) override
    {
        ++asked;
        return reportName.contains(QLatin1String("open"));
    }
    bool CanChangeReport(const QString &, bool) override { return false; }
    bool CanDeleteReport(const QString &, bool) override { return false; }
    bool CanCreateReport(bool) override { return false; }
    quint8 ReportLookRights(const QString &) override { return 0; }
    bool AllAllowed() override { return false; }
    quint8 AccessMask(bool) override { return 0; }
    IRTValuePtr CommonFiltersRight() override { return nullptr; }
    IRTValuePtr AlienFiltersRight() override { return nullptr; }
    void LoadReportRights(const QString &) override {}
    void SaveReportRightsAs(const QString &) override {}
    bool HasReportRights() override { return false; }
    void ShowReportRights(const QString &) override {}
    void ReportCreated(const QString &) override {}
};

// A namespace constant, since SetStatRights is given its address and the object must still exist
// when the rights are asked for.
const TStatRightsClass namedRights{QStringLiteral("NamedRights"), [] { return std::make_unique<NamedRights>(); }};

// The test kit's recorder, answering every dialog with *answer (a
// caption's position).
std::shared_ptr<test_support::RecordingDialog> answeringDialog(const int *answer)
{
    // The answer is read through the pointer each time a dialog is asked, so a test can change its
    // variable between calls. That variable must live as long as the dialog is in use.
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    dialog->answer = [answer](int) { return *answer; };
    return dialog;
}

// The dialogs asked: each text with its captions.
QStringList asked(const test_support::RecordingDialog &dialog)
{
    // Puts each request on one line, the text first and then the button captions in order. A
    // caption's place in that row is the number the recorder answers with.
    QStringList out;
    for (const TAppDialogRequest &r : dialog.requests)
        out << r.Msg + QStringLiteral(" | ") + r.Captions.join(QStringLiteral(" | "));
    return out;
}

// Writes an INI file as the other clients do: Windows-1251, CR LF.
void writeIni(const QString &file, const QString &text)
{
    // Creates the file's folder as well, so tests need not prepare the path.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // In a helper this assert ends only the helper; the test goes on and fails later on the
    // missing entries.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder enc("windows-1251");
    // replace() changes the string in place, hence the copy of the const argument.
    QString t = text;
    f.write(enc.encode(t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

class ReportLinks : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root;
    RecordingReports reports;

    void SetUp() override
    {
        root = dir.path() + QLatin1Char('/');
        // Both roots end in a slash, because the file names are joined by plain concatenation.
        reports.root = root + QStringLiteral("reports/");
        SetStatReports(&reports);
        program(QStringLiteral("apps/Clinic.exe"));
        SetSettingsFileName(root + QStringLiteral("settings/Clinic.ini"));
        KrnEnv().UserProfilePath = root + QStringLiteral("profile/");
        // Link file names and INI contents are kept between calls. Both are dropped here, so a
        // test in its new temporary folder does not see what an earlier one left behind.
        FinalizeReportLinks();
        FreeIniFileCash();
    }
    void TearDown() override
    {
        // Each setter holds a pointer or a path from this fixture. They are cleared before the
        // fixture's members go.
        SetStatReports(nullptr);
        SetStatRights(nullptr);
        FinalizeReportLinks();
        FreeIniFileCash();
        SetProgramFileName(QString());
        SetSettingsFileName(QString());
        KrnEnv().UserProfilePath.clear();
        TOrvAppComponentFactory::Instance().Reset();
    }
    void program(const QString &relative)
    {
        // Makes the folder only. No program file is created, since the tests need just its name.
        QDir().mkpath(QFileInfo(root + relative).absolutePath());
        SetProgramFileName(root + relative);
    }
};

TEST_F(ReportLinks, LinkFileNamesForEachKindAndProgram)
{
    struct Case {
        const char *program;
        bool batch, global;
        const char *expected;
    };
    // Global names take the folder of the settings file, local ones the program's folder. The
    // program's name loses its extension and gets "LinkRep.ini" or "LinkBatchRep.ini". In the last
    // row the folder is plain "apps" and the program's own name brings in VARNODEX, so the search
    // covers the whole path.
    const Case cases[] = {
        {"apps/Clinic.exe", false, false, "apps/ClinicLinkRep.ini"},
        {"apps/Clinic.exe", true, false, "apps/ClinicLinkBatchRep.ini"},
        {"apps/Clinic.exe", false, true, "settings/ClinicLinkRep.ini"},
        {"apps/Clinic.exe", true, true, "settings/ClinicLinkBatchRep.ini"},
        {"apps/clinic", false, false, "apps/clinicLinkRep.ini"},
        // A folder whose path holds VARNODEX: that name, whatever the program.
        {"VarNodex/bin/tool", false, false, "VarNodex/bin/VARNODEXLinkRep.ini"},
        {"VarNodex/bin/tool", true, true, "settings/VARNODEXLinkBatchRep.ini"},
        {"apps/varnodex2.exe", false, false, "apps/VARNODEXLinkRep.ini"},
    };
    for (const Case &c : cases) {
        // The program changes with each case and nothing is reset in between, so this name has to
        // be worked out on every call, unlike the per-user name in the next test.
        program(QString::fromUtf8(c.program));
        QString name;
        GetLinkRepIniName(c.batch, c.global, name);
        EXPECT_EQ(name, root + QString::fromUtf8(c.expected)) << c.program << " " << c.batch << c.global;
    }
    QString vts;
    GetLinkVTSIniName(vts);
    // The last case has left varnodex2.exe as the program, yet the name carries no program part:
    // this file is the same for every program that shares the settings folder.
    EXPECT_EQ(vts, root + QStringLiteral("settings/LinkVTS.ini"));
}

TEST_F(ReportLinks, PerUserLinkVTSIsCopiedOnceAndNeverOverwritten)
{
    writeIni(root + QStringLiteral("apps/LinkVTS.ini"), QStringLiteral("[A]\n1=program copy\n"));
    // Creates an empty profile folder. The file in it can then only come from the copy that the
    // first GetUserLinkVTSIniName call makes of the program folder's file.
    QDir().mkpath(root + QStringLiteral("profile"));
    QString name;
    GetUserLinkVTSIniName(name);
    EXPECT_EQ(name, root + QStringLiteral("profile/LinkVTS.ini"));
    QStringList values;
    // Reads through the new name, so "program copy" shows that the contents came across and not
    // merely the path.
    ReadLinkSection(name, QStringLiteral("A"), values, true);
    EXPECT_EQ(values, QStringList{QStringLiteral("program copy")});

    // Another user: his own file is kept as it is.
    FinalizeReportLinks();
    KrnEnv().UserProfilePath = root + QStringLiteral("profile2/");
    writeIni(root + QStringLiteral("profile2/LinkVTS.ini"), QStringLiteral("[A]\n1=own\n"));
    GetUserLinkVTSIniName(name);
    EXPECT_EQ(name, root + QStringLiteral("profile2/LinkVTS.ini"));
    ReadLinkSection(name, QStringLiteral("A"), values, true);
    EXPECT_EQ(values, QStringList{QStringLiteral("own")});
    // Computed once: a later change of the profile folder is not seen.
    KrnEnv().UserProfilePath = root + QStringLiteral("profile3/");
    GetUserLinkVTSIniName(name);
    EXPECT_EQ(name, root + QStringLiteral("profile2/LinkVTS.ini"));
    // Without a profile folder: the kernel's error.
    FinalizeReportLinks();
    KrnEnv().UserProfilePath.clear();
    // The stored name has just been dropped, so this call has to work it out again and finds no
    // profile folder.
    EXPECT_THROW(GetUserLinkVTSIniName(name), Exception);
}

TEST_F(ReportLinks, EntriesWithOddSpacingAndMissingParts)
{
    struct Case {
        const char *entry;
        const char *caption;
        bool shared;
        const char *file;
        const char *before;
    };
    // The last part is the file, the one before it the flag, and the caption is all that stands in
    // front, so "Sales; month;F;m.vts" keeps a semicolon in its caption. An empty flag means
    // shared, no flag at all means private. The last column is the raw text up to the first
    // semicolon, with its spaces, which is why it differs for the spaced and the "Sales; month"
    // rows.
    const Case cases[] = {
        {"Sales;S;sales.vts", "Sales", true, "sales.vts", "Sales"},
        {"Private;F;mine\\a.vts", "Private", false, "mine\\a.vts", "Private"},
        {"  Spaced caption ;  F ;  dir\\b.vts  ", "Spaced caption", false, "dir\\b.vts", "  Spaced caption "},
        {"Empty flag;;c.vts", "Empty flag", true, "c.vts", "Empty flag"},
        {"Quoted;\"S\";\"d e.vts\"", "Quoted", true, "d e.vts", "Quoted"},
        {"Only caption", "Only caption", false, "", ""},
        {"Two parts;S", "Two parts", true, "", "Two parts"},
        {"Sales; month;F;m.vts", "Sales; month", false, "m.vts", "Sales"},
        {"", "", false, "", ""},
    };
    for (const Case &c : cases) {
        const QString entry = QString::fromUtf8(c.entry);
        TStatReportDescription d;
        ParseStatReportLink(entry, d);
        EXPECT_EQ(d.Caption, QString::fromUtf8(c.caption)) << c.entry;
        EXPECT_EQ(d.Shared, c.shared) << c.entry;
        EXPECT_EQ(d.FileName, QString::fromUtf8(c.file)) << c.entry;
        QString before;
        ExtractBeforeSemicolon(entry, before);
        EXPECT_EQ(before, QString::fromUtf8(c.before)) << c.entry;
    }

    // How entries run: no ";" names the file as a whole, its scope from its
    // first character; nothing after the first ";" names no file.
    struct Run {
        const char *entry;
        bool shared;
        const char *file;
    };
    // Running an entry reads it differently from parsing it. "A;F" has one part after the caption,
    // and that part is taken as the file "F" with private scope. "Fwhole.vts" has no semicolon, so
    // the leading F makes it private and still stays in the name.
    const Run runs[] = {
        {"A;F;x.vts", false, "x.vts"}, {"A; S ; y.vts ", true, "y.vts"}, {"A;;z.vts", true, "z.vts"},
        {"Fwhole.vts", false, "Fwhole.vts"}, {"whole.vts", true, "whole.vts"}, {"A;F", false, "F"},
        {"A; b;F;x.vts", false, "x.vts"},
    };
    for (const Run &r : runs) {
        // Starts as the opposite of what is expected, so a call that leaves the flag untouched
        // fails.
        bool shared = !r.shared;
        QString file;
        SplitLinkEntryForRun(QString::fromUtf8(r.entry), shared, file);
        EXPECT_EQ(shared, r.shared) << r.entry;
        EXPECT_EQ(file, QString::fromUtf8(r.file)) << r.entry;
    }
    // Each of these leaves an empty file part once spaces are trimmed; the flag in "A;S;" does not
    // make up for it.
    for (const char *bad : {"A;", "A;  ", "A;S;", ""}) {
        bool shared = false;
        QString file;
        EXPECT_THROW(SplitLinkEntryForRun(QString::fromUtf8(bad), shared, file), Exception) << bad;
    }
}

TEST_F(ReportLinks, ViewerMenuListsTheFourSourcesInOrderAndItsItemsRun)
{
    const QString section = QStringLiteral("TfPatients");
    // The section [Other] must not show up in the menu. The keys differ between the three files, 1
    // and 2, b, x, because only the values are used.
    writeIni(root + QStringLiteral("settings/ClinicLinkRep.ini"),
             QStringLiteral("[TfPatients]\n1=Глобальный;S;g1.vts\n2=Global two;F;g2.vts\n[Other]\n1=No;S;no.vts\n"));
    writeIni(root + QStringLiteral("settings/ClinicLinkBatchRep.ini"),
             QStringLiteral("[TfPatients]\nb=Global batch;S;gb.bat\n"));
    writeIni(root + QStringLiteral("apps/ClinicLinkRep.ini"), QStringLiteral("[TfPatients]\nx=Local;F;sub\\l1.vts\n"));
    // No local batch file at all.

    TReportViewer viewer;
    // An item of the viewer's own, placed before the menu is built. It must stay first, so the
    // linked items below start at index 1.
    viewer.InsertItem(0, QStringLiteral("Imprimer"), QStringLiteral("Imprimer"));
    viewer.LinkSection = section;
    viewer.AddLinkedReportItems = LinkedReportItemsCallback();
    viewer.BuildMenu();
    QStringList texts;
    for (QAction *a : viewer.PopupMenu()->actions())
        texts << a->text();
    // The order is global reports, global batches, local reports and then local batches. The last
    // source has no file and adds nothing, without an error.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Imprimer"), QStringLiteral("Глобальный"), QStringLiteral("Global two"),
                                  QStringLiteral("Global batch"), QStringLiteral("Local")}));
    // Reports and batches are kept in separate lists: two global and one local entry here, one
    // batch in the other. An item's index into its own list therefore differs from its place in
    // the menu.
    EXPECT_EQ(viewer.ReportEntries.size(), 3);
    EXPECT_EQ(viewer.BatchEntries, QStringList{QStringLiteral("Global batch;S;gb.bat")});

    // Rebuilt: the entries are read again, not doubled.
    viewer.BuildMenu();
    EXPECT_EQ(viewer.PopupMenu()->actions().size(), 5);
    EXPECT_EQ(viewer.ReportEntries.size(), 3);

    // A report item opens the designer relative to its root; the private
    // one by its normalised name.
    QList<QAction *> items = viewer.PopupMenu()->actions();
    // Item 0 is the viewer's own, so 2 is "Global two" and 4 is "Local".
    items[2]->trigger();
    items[4]->trigger();
    // The entry is kept as it was read, with its backslash; only the name passed on to the
    // designer is normalised to sub/l1.vts.
    EXPECT_EQ(viewer.LastReportEntry, QStringLiteral("Local;F;sub\\l1.vts"));
    // A batch item loads and opens the batch with the viewer's settings.
    viewer.HideFilters = true;
    viewer.PreviewMode = 4;
    items[3]->trigger();
    EXPECT_EQ(reports.calls,
              (QStringList{QStringLiteral("designer g2.vts shared 0 flags 0"),
                           QStringLiteral("designer sub/l1.vts shared 0 flags 0"),
                           QStringLiteral("load ") + reports.root + QStringLiteral("shared/BATCHES/gb.bat"),
                           QStringLiteral("open ") + reports.root + QStringLiteral("shared/BATCHES/gb.bat show-only 0")}));
    EXPECT_EQ(reports.startMode, -1);
    EXPECT_EQ(reports.accessLevel, 3);
    EXPECT_EQ(reports.params.HideFilters, 1);
    EXPECT_EQ(reports.params.NoPreview, 0);
    EXPECT_FALSE(reports.params.ShowParams);

    // The before-run event sees the parsed entry and may stop the run.
    QStringList seen;
    // The event is handed the parsed parts of the entry and the run flag by reference. Setting it
    // to false must stop reports and batches alike, which the empty call list shows.
    viewer.OnBeforeRun = [&seen](const QString &file, const QString &caption, bool batch, bool shared, bool &run) {
        seen << QStringLiteral("%1|%2|%3|%4").arg(file, caption).arg(batch).arg(shared);
        run = false;
    };
    reports.calls.clear();
    items[1]->trigger();
    items[3]->trigger();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("g1.vts|Глобальный|0|1"), QStringLiteral("gb.bat|Global batch|1|1")}));
    EXPECT_TRUE(reports.calls.isEmpty());

    // No section: no linked items, no error.
    viewer.LinkSection.clear();
    viewer.BuildMenu();
    EXPECT_EQ(viewer.PopupMenu()->actions().size(), 1);
}

TEST_F(ReportLinks, RunByNameReachesTheStatisticReportsWithTheFullName)
{
    struct Case {
        int mode;
        bool hide, noPreview;
        int startMode;
    };
    // The last case leaves its hidden-filters hook for the check below.
    const Case cases[] = {{0, false, false, 1}, {1, true, false, 0}, {2, false, true, -1}, {255, false, false, -1},
                          {3, true, true, 6}};
    for (const Case &c : cases) {
        reports.calls.clear();
        // Cleared for each case, so a hook left by an earlier run with hidden filters cannot
        // satisfy the check.
        reports.hook = {};
        RunStatReportByName(QStringLiteral("dir\\Sales.vts"), c.mode, 0, c.hide, c.noPreview);
        // The backslash in the name turns into a slash, because the report folder is written with
        // slashes.
        const QString full = reports.root + QStringLiteral("shared/dir/Sales.vts");
        EXPECT_EQ(reports.calls, (QStringList{QStringLiteral("load ") + full,
                                              QStringLiteral("open ") + full + QStringLiteral(" show-only 0")}));
        EXPECT_EQ(reports.startMode, c.startMode) << c.mode;
        EXPECT_EQ(reports.accessLevel, 3);
        EXPECT_EQ(reports.params.HideFilters, c.hide ? 1 : 0);
        EXPECT_EQ(reports.params.NoPreview, c.noPreview ? 1 : 0);
        EXPECT_EQ(reports.params.ShowParams, c.noPreview);
        // A hook is passed exactly when the filters are hidden. It gets to work later, when the
        // report is opened, and sets the run flags tried out below.
        EXPECT_EQ(bool(reports.hook), c.hide) << c.mode;
    }
    // The hook of hidden filters: run flags 6, 22 with a host interface.
    struct Params : IReportParams {
        QStringList ItemNames() override { return {}; }
    } host;
    TStatReport report;
    TOpenReportExtParams withHost;
    withHost.Params = &host;
    // The parameters of the last case carry no host interface, so the flags come out as 6. With
    // one they are 22, which is 16 more; only its presence counts, hence the bare Params struct.
    reports.hook(&report, &reports.params);
    EXPECT_EQ(report.RunFlags, 6);
    reports.hook(&report, &withHost);
    EXPECT_EQ(report.RunFlags, 22);

    // A batch by name: the shared batch folder, preview inverted.
    reports.calls.clear();
    RunBatchReportByName(QStringLiteral("b.bat"), 0, true, false, &host);
    EXPECT_EQ(reports.calls.value(0), QStringLiteral("load ") + reports.root + QStringLiteral("shared/BATCHES/b.bat"));
    EXPECT_EQ(reports.startMode, -1);
    EXPECT_EQ(reports.params.NoPreview, 0);
    EXPECT_FALSE(reports.params.ShowParams);
    EXPECT_EQ(reports.params.Params, &host);
    // OpenStatReport stores the hook of each run, so an empty one here means that the batch run
    // passed none.
    EXPECT_FALSE(bool(reports.hook));

    // The tool buttons' services: preview is mode 1, else 2.
    UserBtnServices() = TUserBtnServices();
    InstallReportLinkServices();
    reports.calls.clear();
    UserBtnServices().RunStatReportByName(QStringLiteral("t.vts"), 1, true);
    // Start mode 0 is what mode 1 gives in the table above, so the button's preview flag was
    // turned into mode 1.
    EXPECT_EQ(reports.startMode, 0);
    EXPECT_EQ(reports.params.HideFilters, 1);
    UserBtnServices().RunBatchReportByName(QStringLiteral("t.bat"), false, false);
    EXPECT_EQ(reports.params.NoPreview, 1);
    // Two runs, each with one load and one open.
    EXPECT_EQ(reports.calls.size(), 4);
    UserBtnServices() = TUserBtnServices();

    // An open report comes to the front; no rights are asked.
    SetStatRights(&namedRights);
    NamedRights::asked = 0;
    const QString full = reports.root + QStringLiteral("shared/closed.vts");
    reports.open << full;
    reports.calls.clear();
    RunStatReportByName(QStringLiteral("closed.vts"), 0, 0, false, false);
    EXPECT_EQ(reports.calls, QStringList{QStringLiteral("activate ") + full});
    EXPECT_EQ(NamedRights::asked, 0);
}

TEST_F(ReportLinks, DefaultReportsOfTheMainMenuRunAsLinks)
{
    KrnEnv().ProgramIniFileName = root + QStringLiteral("apps/Clinic.ini");
    writeIni(KrnEnv().ProgramIniFileName, QStringLiteral("[DEFAULT_REPORTS]\n1=R1;S;r1.vts\n2=R2;F;r2.vts\n"
                                                         "[DEFAULT_BATCH_REPORTS]\n1=B1;S;b1.bat\n"));
    // Filled beforehand to show that the list is replaced and not added to.
    QStringList entries{QStringLiteral("stale")};
    // Returns the number of reports, not the size of the list. Reports come first and batches
    // after them, so 2 is also the index of the first batch.
    EXPECT_EQ(ReadDefaultReportEntries(entries), 2);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("R1;S;r1.vts"), QStringLiteral("R2;F;r2.vts"),
                                    QStringLiteral("B1;S;b1.bat")}));

    // The host hooks are shared by the process. They are saved, emptied so that only the installed
    // services can answer, and restored before the checks.
    const TProtoMainHostHooks saved = ProtoMainHostHooks();
    ProtoMainHostHooks() = TProtoMainHostHooks();
    InstallReportLinkServices();
    ProtoMainHostHooks().RunReportLink(entries[1]);
    // Without a viewer a batch hides its filters and shows no parameters.
    reports.params.HideFilters = 0;
    ProtoMainHostHooks().RunBatchLink(entries[2]);
    ProtoMainHostHooks() = saved;
    KrnEnv().ProgramIniFileName.clear();
    EXPECT_EQ(reports.calls.value(0), QStringLiteral("designer r2.vts shared 0 flags 0"));
    EXPECT_EQ(reports.calls.value(1), QStringLiteral("load ") + reports.root + QStringLiteral("shared/BATCHES/b1.bat"));
    EXPECT_EQ(reports.params.HideFilters, 1);
    EXPECT_EQ(reports.params.NoPreview, 0);
    EXPECT_FALSE(reports.params.ShowParams);
}

TEST_F(ReportLinks, NamesLeavingTheReportFolderAreRefused)
{
    // The names fall into groups: those that climb out, also after a harmless start as in
    // "a/../../x.vts", absolute ones in Unix, share and drive form, "c:x.vts" with a drive but no
    // root, and those that leave no file name, such as blanks, "." and "a/..".
    for (const char *bad : {"..\\x.vts", "../x.vts", "a/../../x.vts", "a\\..\\..\\x.vts", "/etc/passwd",
                            "\\\\server\\share\\x.vts", "\\x.vts", "C:\\x.vts", "c:x.vts", "", "  ", ".", "a/.."}) {
        const QString name = QString::fromUtf8(bad);
        reports.calls.clear();
        try {
            RunStatReportByName(name, 0, 0, false, false);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Exception &e) {
            // The message has to quote the name as it was given, before any normalising, so the
            // user can find the entry that caused it.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1Char('"') + name + QLatin1Char('"'))) << e.what();
        }
        EXPECT_THROW(RunBatchReportByName(name, 0, false, false), Exception) << bad;
        EXPECT_THROW(RunReportLink(QStringLiteral("Cap;S;") + name, 0), Exception) << bad;
        // Refusal must come before anything reaches the statistic reports: nothing loaded, opened
        // or sent to the designer by any of the three ways in.
        EXPECT_TRUE(reports.calls.isEmpty()) << bad;
    }
    // A name that stays inside is normalised.
    EXPECT_EQ(JoinReportPath(QStringLiteral("C:\\Rep"), QStringLiteral("a/./b\\..\\c.vts")),
              QStringLiteral("C:\\Rep\\a\\c.vts"));
    // The slash at the end of the folder is not doubled.
    EXPECT_EQ(JoinReportPath(QStringLiteral("/srv/rep/"), QStringLiteral("sub\\x.vts")),
              QStringLiteral("/srv/rep/sub/x.vts"));
}

TEST_F(ReportLinks, WithoutTheStatisticReportsEveryRunSaysSo)
{
    SetStatReports(nullptr);
    // The four ways to start a report must all give the same message. The grid report is called
    // without a grid, so the missing reports have to be noticed before the grid is used.
    for (const auto &run : std::initializer_list<std::function<void()>>{
             [] { RunStatReportByName(QStringLiteral("a.vts"), 0, 0, false, false); },
             [] { RunBatchReportByName(QStringLiteral("a.bat"), 0, false, false); },
             [] { RunReportLink(QStringLiteral("A;S;a.vts"), 0); },
             [] { RunGridReportModal(nullptr, QStringLiteral("T"), QStringLiteral("N")); }}) {
        try {
            run();
            ADD_FAILURE() << "ran";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "statistic reports not available");
        }
    }
}

TEST_F(ReportLinks, GridReportFlagsChooseTheModalFormOrTheRun)
{
    // Never opened or filled: the run form only has to be given some data set, and RecordingForm
    // notes just that.
    TClientDataSet data;
    struct Case {
        int flags;
        const char *last;
    };
    // Flag 1 asks for the modal form and wins over flag 2, as 3 shows. Without it the report runs
    // straight away, and flag 2 decides whether with preview.
    const Case cases[] = {{1, "modal"}, {3, "modal"}, {2, "run preview 1"}, {0, "run preview 0"}};
    for (const Case &c : cases) {
        reports.calls.clear();
        int hooked = 0;
        // With no grid the columns come from the data set. The callback gets the form before it is
        // shown or run and must be called once per run.
        RunGridReport(nullptr, &data, c.flags, [&hooked](IRPropForm *) { ++hooked; }, QStringLiteral("Title"),
                      QStringLiteral("Patients"));
        // The order counts: the source and its columns are set before the report, and the form is
        // freed after the dialog or run has ended. The form's caption is a language text, while
        // the title passed in goes to the report.
        EXPECT_EQ(reports.calls,
                  (QStringList{QStringLiteral("source 1"), QStringLiteral("caption ") + LCText(QStringLiteral("db_list"), 28),
                               QStringLiteral("data set columns"), QStringLiteral("report Patients/Title kind 0 level 3"),
                               QString::fromUtf8(c.last), QStringLiteral("freed")}))
            << c.flags;
        EXPECT_EQ(hooked, 1);
    }
    EXPECT_EQ(LCText(QStringLiteral("db_list"), 28), QStringLiteral("Imprimer"));
}

// The rights of others, the binding dialog of others: no connection.
TEST_F(ReportLinks, OthersAreAskedTheirRightsAndBindLocallyWithoutAQuestion)
{
    // Without a default connection nobody counts as administrator, which the rest of this test
    // rests on. A connection left registered by another test would change the results.
    ASSERT_EQ(TDBAccess::GetDefaultDBAccess(), nullptr);
    // As long as no rights are installed, everything may be run at the full level 3.
    EXPECT_TRUE(CanRunStatReport(QStringLiteral("x.vts")));
    EXPECT_EQ(GetStatReportAccess(QStringLiteral("x.vts")), 3);
    SetStatRights(&namedRights);
    EXPECT_TRUE(CanRunStatReport(QStringLiteral("open.vts")));
    EXPECT_FALSE(CanRunStatReport(QStringLiteral("shut.vts")));
    // With rights installed, a permitted report gets level 1 and a refused one 0. The run further
    // down passes that same level on to OpenStatReport.
    EXPECT_EQ(GetStatReportAccess(QStringLiteral("open.vts")), 1);
    EXPECT_EQ(GetStatReportAccess(QStringLiteral("shut.vts")), 0);

    reports.calls.clear();
    // Refused before loading, so the call list stays empty. The exception is the user abort class
    // and not the general error seen for bad names.
    EXPECT_THROW(RunStatReportByName(QStringLiteral("shut.vts"), 0, 0, false, false), EDBKernelUserAbort);
    EXPECT_THROW(RunBatchReportByName(QStringLiteral("shut.bat"), 0, false, false), EDBKernelUserAbort);
    EXPECT_TRUE(reports.calls.isEmpty());
    RunStatReportByName(QStringLiteral("open.vts"), 0, 0, false, false);
    EXPECT_EQ(reports.accessLevel, 1);

    const int answer = 0;
    auto dialog = answeringDialog(&answer);
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    reports.calls.clear();
    // Without a section there is nothing to bind to, so this call does nothing. The only entry in
    // the list below comes from the second call.
    LinkReportsDialog(QString(), false);
    LinkReportsDialog(QStringLiteral("TfPatients"), true);
    // Others get no choice between global and local. The binding goes straight to the local file
    // in the program's folder.
    EXPECT_TRUE(dialog->requests.isEmpty());
    EXPECT_EQ(reports.calls, QStringList{QStringLiteral("link list TfPatients")});
    EXPECT_EQ(reports.link.LinkFileName, root + QStringLiteral("apps/ClinicLinkBatchRep.ini"));
    EXPECT_TRUE(reports.link.Batch);
    EXPECT_FALSE(reports.link.Global);
}

// Administrators: the default connection's flag.
class ReportLinksAdmin : public kernel_db::StandinAccessTest
{
protected:
    ReportLinksAdmin() : StandinAccessTest(QStringLiteral("reportlinks"), false) {}
    QTemporaryDir dir;
    RecordingReports reports;
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // Administrator status is taken from the default connection, so the fixture's connection
        // has to be registered as that one.
        TDBAccess::RegisterDefaultDBAccess(&access);
        reports.root = dir.path() + QStringLiteral("/reports/");
        SetStatReports(&reports);
        QDir().mkpath(dir.path() + QStringLiteral("/apps"));
        SetProgramFileName(dir.path() + QStringLiteral("/apps/Clinic"));
        SetSettingsFileName(dir.path() + QStringLiteral("/settings/Clinic.ini"));
    }
    void TearDown() override
    {
        SetStatReports(nullptr);
        SetStatRights(nullptr);
        SetProgramFileName(QString());
        SetSettingsFileName(QString());
        TOrvAppComponentFactory::Instance().Reset();
        // Taken out of the default role before the base class closes the connection.
        TDBAccess::UnregisterDefaultDBAccess(&access);
        StandinAccessTest::TearDown();
    }
};

TEST_F(ReportLinksAdmin, AdministratorsRunEverythingAndChooseTheBinding)
{
    ASSERT_TRUE(access.IsAdministrator());
    // These rights would refuse "shut.vts". Level 3 together with a count of 0 shows that an
    // administrator is let through without their being asked at all.
    SetStatRights(&namedRights);
    NamedRights::asked = 0;
    EXPECT_TRUE(CanRunStatReport(QStringLiteral("shut.vts")));
    EXPECT_EQ(GetStatReportAccess(QStringLiteral("shut.vts")), 3);
    EXPECT_EQ(NamedRights::asked, 0);

    // Not const here: the dialog reads it through the pointer, so each case below sets its own
    // answer.
    int answer = 0;
    auto dialog = answeringDialog(&answer);
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    struct Case {
        int answer;
        const char *file;
    };
    // -1 stands for a dialog left without a choice and must start nothing. 0 and 1 are the
    // positions of the two captions: global with the file beside the settings, local with the one
    // beside the program.
    const Case cases[] = {{-1, nullptr}, {0, "/settings/ClinicLinkRep.ini"}, {1, "/apps/ClinicLinkRep.ini"}};
    for (const Case &c : cases) {
        answer = c.answer;
        reports.calls.clear();
        // Emptied so that the values of the case before cannot pass for new ones.
        reports.link = {};
        LinkReportsDialog(QStringLiteral("TfVisits"), false);
        if (!c.file) {
            EXPECT_TRUE(reports.calls.isEmpty());
            continue;
        }
        EXPECT_EQ(reports.link.LinkFileName, dir.path() + QString::fromUtf8(c.file));
        EXPECT_EQ(reports.link.Global, c.answer == 0);
        EXPECT_EQ(reports.link.Access, &access);
        EXPECT_EQ(reports.link.LinkSection, QStringLiteral("TfVisits"));
    }
    // One question per case, the abandoned one included.
    EXPECT_EQ(asked(*dialog).size(), 3);
    EXPECT_EQ(asked(*dialog).value(0), QStringLiteral("Выберите способ привязки отчета | Глобально (будет доступен на "
                                                      "всех компьютерах) | Локально (только для этого компьютера)"));
}

// Two lists of one table: the one whose batch runs stands for the table's
// active filters during the run and gives the role back, also on failure.
class ReportLinksLists : public kernel_db::StandinAccessTest
{
protected:
    ReportLinksLists() : StandinAccessTest(QStringLiteral("reportlinkslists")) {}
    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    RecordingReports reports;
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/clinic"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        // The table is entered into the metadata tables by hand with its key field alone. This has
        // to be done before LoadMetadata, because the lists made below ask for PATIENTS by name.
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('PATIENTS', 'PATIENTS_ID', '', 'T')");
        access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, "
                       "CUSTOM) values ('PATIENTS', 'PATIENTS_ID', 1, " + QString::number(dtInteger) +
                       ", 'F', 'T', 30, '')");
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key)");
        access.LoadMetadata();
        SetListMainForm(&main);
        reports.root = forms.Root() + QStringLiteral("reports/");
        SetStatReports(&reports);
    }
    void TearDown() override
    {
        SetStatReports(nullptr);
        SetListMainForm(nullptr);
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    // Makes a list over PATIENTS that the caller has to delete. The data module is owned by the
    // form, and the request and cache by the module, so deleting the form frees them all.
    TDBListForm *make()
    {
        return TDBListForm::CreateList(
            nullptr,
            [this](TDBListForm *owner) {
                auto *m = new TDBData(owner);
                auto *r = new TDBRequest(m);
                r->SetDBAccess(&access);
                r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
                auto *c = new TDBCache(m);
                c->SetRequest(r);
                return m;
            },
            false, false, false, QStringLiteral("Patients"), QStringLiteral("Patients"));
    }
};

// The statistic reports that note which list stands for PATIENTS when a
// batch loads, and fail on request.
class NotingReports : public RecordingReports
{
public:
    QList<TDBListForm *> standing;
    bool fail = false;
    std::unique_ptr<TStatReport> LoadStatReportFile(TDBAccess *Access, const QString &FullFileName) override
    {
        // Noted before the failure is raised, so the run that fails leaves its entry too.
        standing << TActiveFilterForTable::Find(QStringLiteral("PATIENTS"));
        if (fail)
            throw Exception(QStringLiteral("batch file damaged"));
        return RecordingReports::LoadStatReportFile(Access, FullFileName);
    }
};

TEST_F(ReportLinksLists, TheClickedListStandsForTheActiveFiltersDuringABatch)
{
    NotingReports noting;
    noting.root = reports.root;
    SetStatReports(&noting);
    std::unique_ptr<TDBListForm> first(make()), second(make());
    // The first list holds the role for PATIENTS at the start. Making the second list must not
    // matter here; only its batch run may take the role, and only for a while.
    TActiveFilterForTable::Register(QStringLiteral("PATIENTS"), first.get());
    TReportViewer *viewer = second->ReportViewer;
    // Filled directly, without building a menu. The item's data is the index into this list, so 0
    // means the one batch in it.
    viewer->BatchEntries = {QStringLiteral("Batch;S;b.bat")};
    QAction item;
    item.setData(0);
    BatchLinkClick(viewer, &item);
    noting.fail = true;
    // The error from loading must reach the caller, and the role has to be given back on the way
    // out.
    EXPECT_THROW(BatchLinkClick(viewer, &item), Exception);
    // Two entries, one per click: the clicked list held the role while the batch was loading, in
    // the run that worked and in the one that failed.
    EXPECT_EQ(noting.standing, (QList<TDBListForm *>{second.get(), second.get()}));
    EXPECT_EQ(TActiveFilterForTable::Find(QStringLiteral("PATIENTS")), first.get());
    // Both lists leave the register before the smart pointers delete them, so it keeps no pointer
    // to a freed form.
    TActiveFilterForTable::Unregister(first.get());
    TActiveFilterForTable::Unregister(second.get());
}

TEST_F(ReportLinksLists, GridReportOfAListTakesTheGridsColumns)
{
    std::unique_ptr<TDBListForm> list(make());
    // With a grid the columns are taken from the grid, unlike the run with only a data set above,
    // which logs "data set columns".
    RunGridReportModal(list->Grid, QStringLiteral("Imprimer"), QStringLiteral("Patients"));
    EXPECT_EQ(reports.calls, (QStringList{QStringLiteral("source %1").arg(list->Grid->DataSet() != nullptr),
                                          QStringLiteral("caption Imprimer"), QStringLiteral("grid columns"),
                                          QStringLiteral("report Patients/Imprimer kind 0 level 3"),
                                          QStringLiteral("modal"), QStringLiteral("freed")}));
    // The expected "source" line is computed from this same expression, so it would also match a
    // missing data set. This check makes sure that there was one.
    EXPECT_NE(list->Grid->DataSet(), nullptr);
}

} // namespace test_reportlinks_cpp
