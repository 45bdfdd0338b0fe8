// The upgrade run form on a stand-in database file of a database folder:
// Start connects, shows the log panel and runs the pending versions of the
// application's data modules; a failing version leaves its message in the
// log and in an error box.
#include "orv_lib/dbkernel/ui/mainver.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace test_mainver_cpp {

using RecordingDialog = test_support::RecordingDialog;

// Creates the database file with the kernel, without the version check.
class TfPrepCon : public TfKernCon
{
    ORV_COMPONENT_CLASS(TfPrepCon, TfKernCon)
public:
    explicit TfPrepCon(QWidget *parent = nullptr) : TfKernCon(parent) {}

protected:
    // Both skips are needed because the folder holds no database yet, so there is neither metadata
    // nor a version to check.
    quint8 GetConnectOptions() override { return TDBAccess::coSkipMetadata | TDBAccess::coSkipVersionCheck; }
};

class TfCountingMainVer : public TfMainVer
{
    ORV_COMPONENT_CLASS(TfCountingMainVer, TfMainVer)
public:
    explicit TfCountingMainVer(QWidget *parent = nullptr) : TfMainVer(parent) {}
    int checks = 0, adjusted = 0;
    // Returning true lets the connection go ahead. The count also serves as a sign that a run was
    // started, which the activation test relies on.
    bool BeforeConnect() override
    {
        ++checks;
        return true;
    }
    void AdjustVersionList() override { ++adjusted; }
};

// A switch shared by the whole process, read when version 2 runs and not when the module is built.
// A test can therefore set it after SetUp has created the module.
bool &failSecond()
{
    static bool b = false;
    return b;
}

// Module CLINIC versions 1 (a table) and 2.
class TdmClinic : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmClinic, TDataModule)
public:
    explicit TdmClinic(QObject *owner = nullptr) : TDataModule(owner)
    {
        auto *v1 = new TDBVersion(this);
        v1->SetName(QStringLiteral("dbvClinic1"));
        v1->ModuleName = QStringLiteral("CLINIC");
        v1->Version = 1;
        auto *ts = new TTableStruct(this);
        ts->SetName(QStringLiteral("tsRooms"));
        ts->TableName = QStringLiteral("ROOMS");
        // Ties the table to version 1, so ROOMS is created when that version runs.
        ts->SetDBVersion(v1);
        TFieldItem *id = ts->Fields->Add();
        id->FieldName = QStringLiteral("ROOMS_ID");
        id->DataType = dtInteger;
        id->Options = {foRequired};
        TFieldItem *name = ts->Fields->Add();
        name->FieldName = QStringLiteral("NAME");
        name->DataType = dtString;
        name->Size = 40;
        TIndexItem *pk = ts->Indexes->Add();
        pk->Name = QStringLiteral("PK_ROOMS");
        pk->IndexFields = QStringLiteral("ROOMS_ID");
        pk->Options = {idxPrimary};
        // Version 2 describes no table. Running it only raises the stored number, or fails through
        // the hook below.
        auto *v2 = new TDBVersion(this);
        v2->SetName(QStringLiteral("dbvClinic2"));
        v2->ModuleName = QStringLiteral("CLINIC");
        v2->Version = 2;
        v2->BeforeExecute = [](TObject *, bool &) {
            if (failSecond())
                RaiseDBKernelError(QStringLiteral("Disk full."));
        };
    }
};

// Each test gets a fresh temporary folder with a prepared kernel database, the CLINIC module and a
// run form filled in to connect to it. The form is not shown and nothing has run yet, so a test
// decides how the run starts.
class MainVer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file follows the program's name and folder, which is why the tests look for
        // VX_setup.ini inside the temporary folder.
        SetProgramFileName(dir.filePath(QStringLiteral("VX_setup")));
        TParamStrUtil::SetParams({QStringLiteral("VX_setup")});
        // The recorder takes the place of real message boxes, so a run cannot stop to wait for a
        // user and its messages can be checked.
        dialog = std::make_shared<RecordingDialog>();
        dialog->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        // The switch outlives a single test, so a failure asked for by an earlier one must be
        // cleared here.
        failSecond() = false;
        QDir().mkpath(dir.filePath(QStringLiteral("db")));
        // The kernel as its upgrade leaves it (the steps beyond 7 are the
        // kernel upgrade's), with what the descriptions need.
        std::unique_ptr<TfPrepCon> prep(CreateForm<TfPrepCon>());
        input(prep.get());
        // If this fails, SetUp ends here and the test body is skipped, but TearDown still runs;
        // resetting the empty pointers there does no harm.
        ASSERT_TRUE(prep->Connect(true));
        TDBAccess *a = prep->Access;
        a->ExecSQL(QStringLiteral("update VERSION set VERSION = 26 where MODULE = 'DBKERNEL'"));
        a->ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('KRN_SYS_PATCH', 1)"));
        a->AddTableLinkKind();
        a->ExecSQL(QStringLiteral("alter table METATABLE add MIRROR_KEY_FIELDS varchar(50) null, IS_AUX varchar(1) null"));
        a->ExecSQL(QStringLiteral("create table RM_DATABASES(RM_DATABASES_ID int not null primary key)"));
        a->ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RM_DATABASES', 'RM_DATABASES_ID')"));
        // Closes the preparing connection before the run form opens the same database. The
        // preparing form itself lives until SetUp returns.
        a->Disconnect(false, false);
        // Messages from the preparation must not count: the failure test expects exactly one
        // message.
        dialog->messages.clear();
        dialog->types.clear();
        // The run executes the versions held by this module, so the module is made before the form
        // and freed after it.
        clinic.reset(CreateDataModule<TdmClinic>());
        form.reset(CreateForm<TfCountingMainVer>());
        input(form.get());
    }
    void TearDown() override
    {
        form.reset();
        clinic.reset();
        // The dialog, the parameters and the program name are settings of the whole process and
        // would otherwise leak into the next test.
        TOrvAppComponentFactory::Instance().Reset();
        TParamStrUtil::SetParams({});
        SetProgramFileName(QString());
    }
    // Used for the preparing form as well as the run forms, so that they name the same database in
    // the same folder. The server name stays empty.
    void input(TfKernCon *f)
    {
        f->fServType->setCurrentIndex(0);
        f->fServName->clear();
        f->fDBName->setText(QStringLiteral("CLINIC"));
        f->fDBPath->setText(dir.filePath(QStringLiteral("db")));
        f->fUserName->setText(QStringLiteral("sa"));
    }
    QString logText() const { return form->LogMemo->toPlainText(); }

    // Declared first and so destroyed last: the folder is deleted after the form and the module
    // are gone.
    QTemporaryDir dir;
    std::shared_ptr<RecordingDialog> dialog;
    std::unique_ptr<TdmClinic> clinic;
    std::unique_ptr<TfCountingMainVer> form;
};

// Follows one form through a full run, a return to the connection page, a second run and the
// closing. The second run depends on the first having stored version 2.
TEST_F(MainVer, StartRunsThePendingVersionsIntoTheLogPanel)
{
    InstallMainVerForm();
    EXPECT_EQ(ClassNameOf(form.get()), QStringLiteral("TfCountingMainVer"));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Настройка базы данных"));
    EXPECT_EQ(form->bStart->text(), QString::fromUtf8("Выполнить"));
    // Read before Start is clicked, so these settings are already in place when the form connects.
    EXPECT_EQ(form->Access->ModuleVersions.Values(QStringLiteral("KRN_SYS_PATCH")), QStringLiteral("1"));
    EXPECT_TRUE(form->Access->AllowKernelUpgrade);
    EXPECT_TRUE(form->pLog->isHidden());

    form->show();
    form->bStart->click();
    for (int i = 0; i < dialog->messages.size(); ++i)
        EXPECT_NE(dialog->types[i], mtError) << dialog->messages[i].toStdString();
    EXPECT_GE(form->checks, 1);
    EXPECT_EQ(form->adjusted, 1);
    EXPECT_TRUE(form->pLog->isVisible());
    // The log panel covers the form's whole client area, whose rectangle starts at 0,0.
    EXPECT_EQ(form->pLog->geometry(), form->rect());
    // Back and Close where Start and Cancel are, counted from the right.
    EXPECT_EQ(form->width() - form->bBack->geometry().right(), form->pRun->width() - form->bStart->geometry().right());
    EXPECT_EQ(form->bClose->geometry().top(), form->bCancel->geometry().top());
    EXPECT_EQ(form->width() - form->bClose->geometry().right(), form->pRun->width() - form->bCancel->geometry().right());
    EXPECT_GE(form->width(), form->pRun->width());
    EXPECT_TRUE(form->bClose->isDefault());
    EXPECT_EQ(form->Runner().BoundAccess, form->Access);
    // The log separates its entries with a line of 55 equal signs.
    const QString sep(55, QLatin1Char('='));
    const QString text = logText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Check database structure on ")));
    // The whole entry for version 1 in order: the heading, the table it created, then the stored
    // number. The number comes last, so a version that breaks off is not recorded as done.
    EXPECT_TRUE(text.contains(sep + QStringLiteral("\nModule: CLINIC, DBVersion: dbvClinic1\n") + sep +
                              QStringLiteral("\nTable ROOMS created.\n") + sep +
                              QStringLiteral("\nModule CLINIC, version was set to 1\n") + sep));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Module CLINIC, version was set to 2\n") + sep));
    EXPECT_EQ(form->PB1->value(), 0);
    EXPECT_GT(form->PB1->maximum(), 0); // not the busy bar
    // Asks the database itself, since the log only says what the run claims to have done.
    EXPECT_EQ(form->Access->SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'CLINIC'")).toInt(), 2);
    // The settings of the run are saved.
    TIniFileFake ini(dir.filePath(QStringLiteral("VX_setup.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("DatabaseName"), QString()),
              QStringLiteral("CLINIC"));

    const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/runform.png"));

    // Back to the connection, and a second run finds nothing to do.
    const QSize logSize = form->size();
    form->bBack->click();
    EXPECT_TRUE(form->pLog->isHidden());
    // Back restores the size of the connection page, which is the main panel with the run panel
    // below it.
    EXPECT_EQ(form->size(), QSize(form->pMain->width(), form->pMain->height() + form->pRun->height()));
    EXPECT_TRUE(form->bStart->isDefault());
    form->bStart->click();
    EXPECT_TRUE(form->pLog->isVisible());
    EXPECT_EQ(form->size(), logSize);
    // The first log named dbvClinic1, so this also shows that a second Start does not carry on the
    // old text.
    EXPECT_FALSE(logText().contains(QStringLiteral("dbvClinic")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Module CLINIC        : version 2\n")));
    EXPECT_TRUE(logText().endsWith(sep + QStringLiteral("\nDatabase no need restructure.")));

    form->bClose->click();
    EXPECT_FALSE(form->isVisible());
}

// A log memo no one sees (a silent run) is not filled line by line; once it
// shows, it holds the same text as a memo shown all along, through appends,
// a changed line, a clear and lines added while hidden again, and shows the
// last line.
TEST_F(MainVer, AHiddenLogMemoShowsTheSameLinesOnceItShows)
{
    // This form stays visible throughout and is the yardstick for the fixture's form, which is
    // hidden during each change.
    std::unique_ptr<TfCountingMainVer> seen(CreateForm<TfCountingMainVer>());
    input(seen.get());
    seen->show();
    seen->ShowLogPanel();
    form->ShowLogPanel();
    ASSERT_FALSE(form->LogMemo->isVisible());
    // Applies the same change to both logs, so any difference in the memos comes from one of them
    // having been hidden.
    const auto both = [&](const std::function<void(TStrings *)> &change) {
        change(seen->LogLines());
        change(form->LogLines());
    };
    struct TStep
    {
        const char *what;
        std::function<void(TStrings *)> change;
    };
    const std::vector<TStep> steps = {
        {"lines added, one with CR LF",
         [](TStrings *l) {
             // The many lines give the scroll check something to measure, because in a short memo
             // the position and its maximum are both 0.
             for (int i = 0; i < 200; ++i)
                 l->Add(QStringLiteral("line %1").arg(i));
             l->Add(QStringLiteral("two\r\nparts"));
             l->Add(QString());
         }},
        {"a line changed", [](TStrings *l) { l->Put(3, QStringLiteral("changed")); }},
        {"more lines", [](TStrings *l) { l->Add(QStringLiteral("last")); }},
        {"cleared and begun again with an empty line",
         [](TStrings *l) {
             l->Clear();
             // An empty memo and a memo with one empty line both read as empty text, yet the next
             // line must still land below the empty one.
             l->Add(QString());
             l->Add(QStringLiteral("again"));
         }},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.what);
        form->hide();
        // Only the hidden form missed the change, so showing it has to bring the memo up to date.
        both(step.change);
        form->show();
        EXPECT_EQ(form->LogMemo->toPlainText(), seen->LogMemo->toPlainText());
        const QScrollBar *bar = form->LogMemo->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
        const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        // Comparing addresses picks out the first step; this works because the loop takes the
        // steps by reference.
        if (!shots.isEmpty() && &step == &steps.front())
            form->grab().save(shots + QStringLiteral("/runform_shown_late.png"));
    }
    EXPECT_EQ(seen->LogMemo->toPlainText(), QStringLiteral("\nagain"));
    // Hidden, the memo is left as it was.
    form->hide();
    form->LogLines()->Add(QStringLiteral("unseen"));
    EXPECT_EQ(form->LogMemo->toPlainText(), QStringLiteral("\nagain"));
}

// Version 1 succeeds and version 2 raises an error, so the test can tell what a broken run keeps
// from what it leaves undone.
TEST_F(MainVer, AFailingVersionShowsItsErrorAndKeepsTheLog)
{
    failSecond() = true;
    form->show();
    form->bStart->click();
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(dialog->types[0], mtError);
    EXPECT_EQ(dialog->messages[0], QStringLiteral("<Error at module CLINIC>\r\nDisk full."));
    EXPECT_TRUE(form->pLog->isVisible());
    // The error box separates its two lines with CR LF, while the memo's plain text has a bare
    // line feed.
    EXPECT_TRUE(logText().endsWith(QStringLiteral("<Error at module CLINIC>\nDisk full.")));
    // Version 1 was finished and recorded before version 2 failed, so the number stays at 1.
    EXPECT_EQ(form->Access->SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'CLINIC'")).toInt(), 1);
    TIniFileFake ini(dir.filePath(QStringLiteral("VX_setup.ini")));
    // A successful run saves the database name here; after a failed one the entry is missing.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATABASE"), QStringLiteral("DatabaseName")));
}

TEST_F(MainVer, StartedWithParametersTheFirstActivationRunsAndCloses)
{
    TParamStrUtil::SetParams({QStringLiteral("VX_setup"), QStringLiteral("-silence")});
    int opened = 0;
    // Counts requests to open a file and starts nothing. The count must stay 0, because "-silence"
    // begins with a dash and is not a file name.
    SetShellExecuteFunc([&](const QString &, const QString &, const QString &, int) -> quint32 {
        ++opened;
        return 42;
    });
    form->show();
    // Called directly, so the test need not wait for the platform to activate the window.
    form->FormActivate();
    // The replacement refers to the local counter, so it must be removed before the test body
    // ends.
    SetShellExecuteFunc({});
    EXPECT_TRUE(logText().contains(QStringLiteral("Module CLINIC, version was set to 2")));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(opened, 0); // a switch is not a file to open
    // Activated again (after a message box, say): no second run.
    const int checks = form->checks;
    form->FormActivate();
    // An unchanged count means that BeforeConnect was not called again, so no second run began.
    EXPECT_EQ(form->checks, checks);
}

} // namespace test_mainver_cpp
