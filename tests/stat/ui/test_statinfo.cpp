// The group editor over Groups.ini and the report information form: new
// reports, report properties and copies; the import of report files.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/list/statgroup.h"
#include "orv_lib/stat/ui/list/statimport.h"
#include "orv_lib/stat/ui/list/statinfo.h"
#include "orv_lib/stat/ui/list/statitemusage.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "tests/stat/header/stat_fixture.h"
#include "tests/stat/ui/modal_step.h"
#include "tests/support/recording_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace test_statinfo_cpp {

// The fixture of the form tests, also the base of the copy and import fixtures further down. It
// points the environment's profile, settings and forms paths below the test root and puts a
// recording dialog in place of the application's own, so questions and messages are answered and
// logged instead of waiting for a user. A test writes its files with Put, drives a form, then
// compares the files on disk and the recorded messages.
class StatInfoForms : public test_support::StatRootsTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the paths set below are built from its Root().
        StatRootsTest::SetUp();
        TKrnEnvironment &e = KrnEnv();
        // TearDown restores these by position: 0 is the title, 1 the profile path, 2 the settings
        // path, 3 the forms path. A value added here needs the same index there.
        saved_ = {e.ApplicationTitle, e.UserProfilePath, e.UserSettingsPath, e.UserFormsPath};
        e.UserProfilePath = Root() + QStringLiteral("profile/");
        e.UserSettingsPath = Root() + QStringLiteral("Settings/");
        e.UserFormsPath = Root() + QStringLiteral("Forms/");
        // The title is fixed because message boxes carry it as their caption; the test on an
        // existing file compares a recorded request with it.
        e.ApplicationTitle = QStringLiteral("Setup");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        // The factory is a singleton that outlives the test, so TearDown takes this dialog out
        // again; otherwise the next test would log into an old recorder.
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        TKrnEnvironment &e = KrnEnv();
        e.ApplicationTitle = saved_[0];
        e.UserProfilePath = saved_[1];
        e.UserSettingsPath = saved_[2];
        e.UserFormsPath = saved_[3];
        StatRootsTest::TearDown();
    }
    QByteArray Bytes(const QString &relative) const
    {
        FreeIniFileCash();
        QFile f(Root() + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // Shared with the component factory. A test sets the answer with yes, or a sequence with
    // answers, before the click that asks, and reads the texts back from messages in the order
    // they came.
    std::shared_ptr<test_support::RecordingDialog> dialogs;

private:
    QStringList saved_;
};

// ------------------------------------------------------------ group editor

// Types a name into the open cell editor as a user would.
void TypeName(TfStatGroup &f, const QString &name)
{
    // The editor is found through the keyboard focus, so the form's window must be shown and a
    // cell must be in edit mode. The assertion leaves this helper only, and the calling test goes
    // on after a failure.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "no cell editor";
    // insert replaces the selected text, so an empty name clears the cell instead of adding
    // nothing to the old name.
    editor->selectAll();
    editor->insert(name);
    (void)f;
}

// Returns the first column from top to bottom, so a comparison with it checks the order of the
// rows as well as their names.
QStringList GridNames(const TfStatGroup &f)
{
    QStringList out;
    for (int i = 0; i < f.Grid->rowCount(); ++i)
        out << f.Grid->item(i, 0)->text();
    return out;
}

// One run of the group editor: the file it starts from, what is typed and deleted, and the file
// expected after OK. The result is compared byte for byte, so the order of sections and keys and
// the line ends count too.
struct TGroupCase {
    const char *what;
    QByteArray before;   // empty: no file
    QStringList added;   // typed into new rows
    int deleteFirst = 0; // rows deleted from the top (Yes each time)
    QByteArray after;
};

// Each new row takes the next number after the counter. In the second case Value=5, so medecins
// becomes G6, the Cyrillic name G7, and the counter ends at 7. The lines follow the names, not the
// numbers: alpha (G2), medecins (G6), Zeta (G5), then the Cyrillic one, whose six letters take six
// bytes. With both groups deleted the section goes but Value stays 9, so the numbers 3 and 9 are
// not given out again.
TEST_F(StatInfoForms, GroupEditorWritesTheCounterAndTheGroupsInNameOrder)
{
    const QString longName(120, QLatin1Char('x'));
    const std::vector<TGroupCase> cases{
        {"a new group in an empty file", {}, {QStringLiteral("Ventes")}, 0,
         "[GROUPS]\r\nG1=Ventes\r\n[ID]\r\nValue=1\r\n"},
        {"rows sorted without regard to case, the counter raised",
         "[ID]\r\nValue=5\r\n[GROUPS]\r\nG5=Zeta\r\nG2=alpha\r\n",
         {QStringLiteral("medecins"), QString::fromUtf8("Аптека")}, 0,
         "[GROUPS]\r\nG2=alpha\r\nG6=medecins\r\nG5=Zeta\r\nG7=\xC0\xEF\xF2\xE5\xEA\xE0\r\n[ID]\r\nValue=7\r\n"},
        {"every group deleted: the counter stays", "[ID]\r\nValue=9\r\n[GROUPS]\r\nG3=A\r\nG9=B\r\n", {}, 2,
         "[ID]\r\nValue=9\r\n"},
        {"a name cut at 100 characters", {}, {longName}, 0,
         "[GROUPS]\r\nG1=" + QByteArray(100, 'x') + "\r\n[ID]\r\nValue=1\r\n"},
    };
    for (const TGroupCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one root, so the file the previous case saved must go; a case with an
        // empty before really starts without a file.
        QFile::remove(Root() + QStringLiteral("Stat/Groups.ini"));
        if (!c.before.isEmpty())
            Put(QStringLiteral("Stat/Groups.ini"), c.before);
        // The file was just changed behind the back of the ini cache, which could still hold the
        // contents of the previous case.
        FreeIniFileCash();
        std::unique_ptr<TfStatGroup> f(CreateForm<TfStatGroup>());
        f->SetFileName(GetStatGroupsIniFileName(0));
        f->show();
        // TypeName needs a focused cell editor, so the test goes on once the window is really on
        // the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        for (const QString &name : c.added) {
            // A click on New has to open the cell editor of the new row by itself; TypeName fails
            // at once if nothing editable has the focus.
            f->tbNew->click();
            TypeName(*f, name);
        }
        for (int i = 0; i < c.deleteFirst; ++i) {
            // The top row is chosen again before each deletion. With rows A and B the first pass
            // removes A, B moves up to row 0, and the second pass removes it.
            f->Grid->setCurrentCell(0, 0);
            f->tbDelete->click();
        }
        // Nothing in the test sends Enter after the last name, so OK has to take over the text of
        // an editor that may still be open.
        f->bOk->click();
        EXPECT_EQ(f->ModalResult, 1);
        EXPECT_EQ(Bytes(QStringLiteral("Stat/Groups.ini")), c.after);
    }
}

// The file lists Zeta before Alpha, and the grid must show them by name. The test then goes
// through a refused deletion, a refused save and a repaired one, and checks after the refusals
// that neither rows nor file have changed.
TEST_F(StatInfoForms, GroupEditorKeepsItsRowsOnNoAndRefusesAnEmptyName)
{
    Put(QStringLiteral("Stat/Groups.ini"), "[ID]\r\nValue=2\r\n[GROUPS]\r\nG2=Zeta\r\nG1=Alpha\r\n");
    std::unique_ptr<TfStatGroup> f(CreateForm<TfStatGroup>());
    f->SetFileName(GetStatGroupsIniFileName(0));
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    EXPECT_EQ(GridNames(*f), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta")}));

    // Makes the recorder answer No, so the deletion is asked for, logged once and not carried out.
    dialogs->yes = false;
    f->tbDelete->click();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.last(), QString::fromUtf8("Удалить группу?"));
    EXPECT_EQ(f->Grid->rowCount(), 2);

    // A new row left empty is dropped; a group emptied cannot be posted.
    f->tbNew->click();
    // Leaving the new row without a name is what drops it. The current cell moves to Alpha, whose
    // name is then cleared in the editor.
    f->Grid->setCurrentCell(0, 0);
    f->Grid->editItem(f->Grid->item(0, 0));
    TypeName(*f, QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    f->bOk->click();
    // A modal result of 0 means that the form has not closed, so the user can still correct the
    // name.
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_EQ(dialogs->messages.last(), QString::fromUtf8("Le nom du groupe ne peut pas être vide."));
    // The old order of sections and keys is still there. A save would have put [GROUPS] first and
    // sorted it, so this also shows that nothing was rewritten.
    EXPECT_EQ(Bytes(QStringLiteral("Stat/Groups.ini")), "[ID]\r\nValue=2\r\n[GROUPS]\r\nG2=Zeta\r\nG1=Alpha\r\n");
    // Alpha and Zeta make up the two rows: the emptied one stays for correction, the new one
    // without a name is gone.
    EXPECT_EQ(f->Grid->rowCount(), 2);

    // The row is taken from the grid, not given as 0: after the refusal the current row must still
    // be the faulty one.
    f->Grid->editItem(f->Grid->item(f->Grid->currentRow(), 0));
    TypeName(*f, QStringLiteral("Beta"));
    f->bOk->click();
    EXPECT_EQ(f->ModalResult, 1);
    // Beta replaces Alpha under its old number G1. The counter stays at 2, so the new row that was
    // dropped has used up no number.
    EXPECT_EQ(Bytes(QStringLiteral("Stat/Groups.ini")), "[GROUPS]\r\nG1=Beta\r\nG2=Zeta\r\n[ID]\r\nValue=2\r\n");
}

// ------------------------------------------------------------ information form

void WhenInfoShown(const std::function<void(TfStatInfo &)> &Step) { test_stat_ui::WhenShown<TfStatInfo>(Step); }

// Enters text key by key, so the field's own input handling runs as for a user. editingFinished is
// emitted by hand as well, because a widget in a window without focus gets no focus-out event; a
// handler on it may therefore run twice and must bear that.
void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->clearFocus();
    Q_EMIT edit->editingFinished();
}

// Creates reports in the scopes 3, 2 and 1 and follows each into its file. Scope 3 leaves the
// choice between shared and private open, 2 fixes it to shared and 1 to private. The typed name
// becomes the file name with other characters turned into underscores: the two dots and the
// backslash, twice over, give the six underscores before evil.
TEST_F(StatInfoForms, NewReportIsSavedIntoTheRootOfItsScope)
{
    Put(QStringLiteral("Stat/Groups.ini"), "[ID]\r\nValue=4\r\n[GROUPS]\r\nG4=Ventes\r\nG2=Achats\r\n");
    struct TCase {
        int scope;
        // Applied just where the form lets the user choose, which is scope 3; the other rows leave
        // it false.
        bool tickShared;
        const char *typed;
        // Whether the shared box can be changed. The next field is the scope the report must end
        // up with, which for scope 2 is shared although nobody ticks the box.
        bool sharedEnabled;
        bool shared;
        const char *name;
    };
    // The name is made an identifier, so a path in it stays one file name.
    const TCase cases[]{
        {3, true, "Mes ventes 2024", true, true, "Mes_ventes_2024"},
        {3, false, "..\\..\\evil", true, false, "______evil"},
        {2, false, "partage", false, true, "partage"},
        {1, false, "a/b:c", false, false, "a_b_c"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.typed);
        bool sharedEnabled = false;
        QString caption;
        // The step is handed over before the report is created, because NewStatReport returns only
        // when its form has closed. What the step sees is kept in locals and checked after that.
        WhenInfoShown([&](TfStatInfo &f) {
            sharedEnabled = f.cbGlobal->isEnabled();
            caption = f.windowTitle();
            EXPECT_TRUE(f.eMask->isEnabled());
            EXPECT_FALSE(f.cbLocked->isEnabled());
            EXPECT_FALSE(f.imgLock->isVisible());
            // A new report has no name yet, so OK is blocked until one is typed. It cannot be
            // locked at this point either, but its name is free.
            EXPECT_FALSE(f.bOk->isEnabled());
            // The form starts on the group passed to NewStatReport, 4, while the list itself is
            // sorted by name: Achats comes first although the file names Ventes first.
            EXPECT_EQ(f.cbGroup->currentText(), QStringLiteral("Ventes"));
            EXPECT_EQ(f.cbGroup->itemText(0), QStringLiteral("Achats"));
            // setChecked also works on a disabled box, so without this test the step could change
            // a scope the form has fixed, which no user could do.
            if (f.cbGlobal->isEnabled())
                f.cbGlobal->setChecked(c.tickShared);
            f.eTitle->Edit()->setText(QStringLiteral("Titre ") + QString::fromUtf8(c.typed));
            Type(f.eMask, QString::fromUtf8(c.typed));
            f.eComment->setPlainText(QStringLiteral("note"));
            f.bOk->click();
        });
        // The arguments after the form class are the group, the kind (0 for ordinary reports) and
        // the scope.
        std::unique_ptr<TStatReport> r = NewStatReport(QStringLiteral("TfStatInfo"), 4, 0, c.scope);
        ASSERT_TRUE(r);
        EXPECT_EQ(sharedEnabled, c.sharedEnabled);
        EXPECT_EQ(caption, QStringLiteral("Etat statistique"));
        EXPECT_EQ(r->Name, QString::fromLatin1(c.name));
        EXPECT_EQ(r->Shared, c.shared);
        EXPECT_EQ(r->GroupID, 4);
        EXPECT_EQ(r->Title, QStringLiteral("Titre ") + QString::fromUtf8(c.typed));
        const QString file = (c.shared ? QStringLiteral("Stat/") : QStringLiteral("Priv/")) + QString::fromLatin1(c.name) +
                             QStringLiteral(".ini");
        // The report object must name the file by the folder function for its scope, and the same
        // file is then read through the test root. The two agree only if the report landed in the
        // right root.
        EXPECT_EQ(r->FileName, GetStatReportFolder(c.shared, 0) + QString::fromLatin1(c.name) + QStringLiteral(".ini"));
        // Drops the cached ini contents, so the values below are read from the file and not from
        // what the save left in memory.
        FreeIniFileCash();
        TIniFileFake ini(Root() + file);
        EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("GROUP_ID"), QString()), QStringLiteral("4"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("GLOBAL"), QString()),
                  c.shared ? QStringLiteral("T") : QStringLiteral("F"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("COMMENT"), QString()), QStringLiteral("note"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("LOCKED"), QString()), QStringLiteral("F"));
    }
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("evil.ini")));
    // None of the four saves may raise a question or an error; if one does, its text is shown in
    // the failure.
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(QLatin1Char('|')).toStdString();
}

// The group list of a shared report folder is itself a file called Groups.ini, so a shared report
// of that name would take its place. The first form checks that name in a batch folder, the second
// a name whose file already exists.
TEST_F(StatInfoForms, NewReportRefusesTheReservedNameAndAnExistingFile)
{
    Put(QStringLiteral("Stat/taken.ini"), "[REPORT]\r\nREPORT_NAME=Old\r\n");
    Put(QStringLiteral("Stat/BATCHES/Groups.ini"), "[ID]\r\nValue=1\r\n[GROUPS]\r\nG1=Lots\r\n");
    QStringList seen;
    WhenInfoShown([&](TfStatInfo &f) {
        seen << f.windowTitle();
        f.cbGlobal->setChecked(true);
        // Both spellings must be refused, so the comparison ignores case. The flags go into the
        // text as 0 or 1, which lets one list comparison check captions and states together.
        for (const char *name : {"Groups", "GROUPS"}) {
            Type(f.eMask, QString::fromLatin1(name));
            seen << QStringLiteral("%1 ok %2 group %3")
                        .arg(QString::fromLatin1(name))
                        .arg(f.bOk->isEnabled())
                        .arg(f.cbGroup->isEnabled());
        }
        // The same name is allowed for a private report, and unticking the box alone must free OK
        // again, without the name being typed anew.
        f.cbGlobal->setChecked(false);
        seen << QStringLiteral("private groups ok %1").arg(f.bOk->isEnabled());
        f.cbGlobal->setChecked(true);
        Type(f.eMask, QString());
        seen << QStringLiteral("empty ok %1").arg(f.bOk->isEnabled());
    });
    // A batch: its caption and the groups of its own folder; cancelled.
    EXPECT_EQ(NewStatReport(QStringLiteral("TfStatInfo"), 0, 1, 3), nullptr);
    EXPECT_EQ(seen, (QStringList{QString::fromUtf8("Пакет"), QStringLiteral("Groups ok 0 group 0"),
                                 QStringLiteral("GROUPS ok 0 group 0"), QStringLiteral("private groups ok 1"),
                                 QStringLiteral("empty ok 0")}));
    EXPECT_TRUE(dialogs->messages.isEmpty());

    // The same name among ordinary reports.
    WhenInfoShown([&](TfStatInfo &f) {
        // The group Lots belongs to the batch folder. Ordinary reports have no group file in this
        // test, so their list stays empty.
        EXPECT_EQ(f.cbGroup->count(), 0);
        f.cbGlobal->setChecked(true);
        Type(f.eMask, QStringLiteral("taken"));
        f.bOk->click();
        // OK is refused and the form stays open; the step then ends, and the caller gets no
        // report.
        EXPECT_EQ(f.ModalResult, 0);
    });
    EXPECT_EQ(NewStatReport(QStringLiteral("TfStatInfo"), 0, 0, 3), nullptr);
    // Exactly one message for the refused save, naming the full path of the file in the way. The
    // batch form before it has raised none.
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages[0],
              QString::fromUtf8("Файл уже существует.\n[") + GetStatReportFolder(true, 0) + QStringLiteral("taken.ini]"));
    EXPECT_EQ(dialogs->requests[0].Caption, QStringLiteral("Setup"));
    EXPECT_EQ(Bytes(QStringLiteral("Stat/taken.ini")), "[REPORT]\r\nREPORT_NAME=Old\r\n");
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Stat/BATCHES/taken.ini")));
}

// Edits an existing private report that starts out locked. Its name and scope are fixed, so the
// changes must go back into the very file it came from, and parts of the file the form does not
// show must survive.
TEST_F(StatInfoForms, PropertiesEditTheHeaderInItsOwnFile)
{
    Put(QStringLiteral("Stat/Groups.ini"), "[ID]\r\nValue=4\r\n[GROUPS]\r\nG4=Ventes\r\nG2=Achats\r\n");
    Put(QStringLiteral("Priv/mine.ini"), "[REPORT]\r\nREPORT_NAME=Mine\r\nGROUP_ID=2\r\nGLOBAL=F\r\nLOCKED=T\r\n"
                                        "COMMENT=old\r\n[SQL]\r\nL0=select 1\r\n");
    std::unique_ptr<TStatReport> r = LoadStatReportFile(nullptr, GetStatReportFolder(false, 0) + QStringLiteral("mine.ini"));
    ASSERT_EQ(r->Name, QStringLiteral("mine"));
    // Cancel leaves header and file alone.
    WhenInfoShown([](TfStatInfo &f) { f.eComment->setPlainText(QStringLiteral("lost")); });
    // The step changes the comment and leaves the form without OK. The call answers false, and the
    // object passed in still has its old comment, so the form's values are taken over on OK and
    // not while typing.
    EXPECT_FALSE(EditStatReportProperties(QStringLiteral("TfStatInfo"), *r, 3));
    EXPECT_EQ(r->Comment, QStringLiteral("old"));

    QStringList seen;
    WhenInfoShown([&](TfStatInfo &f) {
        seen << QStringLiteral("name %1 shared %2 locked %3/%4 image %5 group %6")
                    .arg(f.eMask->isEnabled())
                    .arg(f.cbGlobal->isEnabled())
                    .arg(f.cbLocked->isChecked())
                    .arg(f.cbLocked->isEnabled())
                    .arg(f.imgLock->isVisible())
                    .arg(f.cbGroup->currentText());
        // Only Ctrl and Alt with the right button free the lock box.
        QTest::mouseClick(f.lLocked, Qt::RightButton, Qt::ControlModifier);
        // Each of the three clicks is wrong in one respect: the first lacks Alt, this one adds
        // Shift, the next uses the left button. The lock box must stay disabled after them.
        QTest::mouseClick(f.lGlobal, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QTest::mouseClick(f.imgLock, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
        seen << QStringLiteral("lock %1").arg(f.cbLocked->isEnabled());
        // The right combination works on the label of the shared box too, not just on the one
        // beside the lock box.
        QTest::mouseClick(f.lGlobal, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
        seen << QStringLiteral("lock %1").arg(f.cbLocked->isEnabled());
        f.cbLocked->setChecked(false);
        f.cbGroup->setCurrentIndex(f.cbGroup->findText(QStringLiteral("Ventes")));
        f.eTitle->Edit()->setText(QStringLiteral("Mine again"));
        f.eComment->setPlainText(QStringLiteral("new"));
        f.bOk->click();
    });
    ASSERT_TRUE(EditStatReportProperties(QStringLiteral("TfStatInfo"), *r, 3));
    // First line: name and shared box disabled, lock ticked but disabled, lock image shown, group
    // 2 selected. Then the lock box before and after the accepted click.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("name 0 shared 0 locked 1/0 image 1 group Achats"),
                                 QStringLiteral("lock 0"), QStringLiteral("lock 1")}));
    EXPECT_EQ(r->GroupID, 4);
    EXPECT_FALSE(r->Locked);
    EXPECT_FALSE(r->Shared);
    EXPECT_EQ(r->Title, QStringLiteral("Mine again"));
    FreeIniFileCash();
    TIniFileFake ini(Root() + QStringLiteral("Priv/mine.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("REPORT_NAME"), QString()), QStringLiteral("Mine again"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("GROUP_ID"), QString()), QStringLiteral("4"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("LOCKED"), QString()), QStringLiteral("F"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("COMMENT"), QString()), QStringLiteral("new"));
    // The query is not part of the header the form edits, so saving must leave the section as it
    // was.
    EXPECT_EQ(ini.ReadString(QStringLiteral("SQL"), QStringLiteral("L0"), QString()), QStringLiteral("select 1"));
    // The report stays private: no second copy may appear under the shared root.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Stat/mine.ini")));
}

// Forms are created from a class name. An unknown name must end in an exception that quotes it
// rather than in a null form, and a known name is found whatever its case, as the lower-case
// spelling at the end shows.
TEST_F(StatInfoForms, AnUnknownFormClassIsRefused)
{
    try {
        (void)CreateStatInfoForm(QStringLiteral("TfNoSuchForm"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("\"TfNoSuchForm\" is not a report information form"));
    }
    std::unique_ptr<TfStatInfo> f = CreateStatInfoForm(QStringLiteral("tfstatinfo"));
    EXPECT_TRUE(f);
}


// ------------------------------------------------------------ copies

// A shared report ALPHA with two shared result models, one private model,
// a request and a numbered result file, a model subfolder with a settings
// file, a database view and result grid settings.
class StatCopyTest : public StatInfoForms
{
protected:
    // Lays out a report with everything a copy has to decide about. LOCKED=T and the two view
    // sections must not reach the copy, while the query must.
    void SetUp() override
    {
        StatInfoForms::SetUp();
        // The base fixture does not save this path, so it is kept and restored here.
        savedForms_ = KrnEnv().DatabaseFormsPath;
        KrnEnv().DatabaseFormsPath = Root() + QStringLiteral("DbForms/");
        Put(QStringLiteral("Stat/ALPHA.ini"),
            "[REPORT]\r\nREPORT_NAME=Alpha\r\nGROUP_ID=0\r\nVERSION=3\r\nReportKind=0\r\nGLOBAL=T\r\nLOCKED=T\r\n"
            "[SQL]\r\nL0=select 1\r\n[VIEW]\r\nName=V_ALPHA\r\nTitle=Vue\r\n[OVERIDDEN_VIEW]\r\nL0=select 2\r\n");
        Put(QStringLiteral("Stat/ALPHA.req"), "request");
        Put(QStringLiteral("Stat/ALPHA.r1"), "result");
        // Begins with the letters of ALPHA but belongs to another report. A search for the
        // source's files by bare prefix would wrongly take it along.
        Put(QStringLiteral("Stat/ALPHAX.req"), "other report");
        Put(QStringLiteral("Models/ALPHA1.rpt"), "m1");
        Put(QStringLiteral("Models/ALPHA2.rpt"), "m2");
        Put(QStringLiteral("Models/ALPHA/page.ini"), "settings");
        Put(QStringLiteral("PrivModels/ALPHA3.rpt"), "p3");
        // Grid settings go by the report's title, Alpha, not by its file name ALPHA. A copy with
        // the title Beta and the name BETA therefore gets Beta_1.ini.
        Put(QStringLiteral("DbForms/Grids/Alpha_1.ini"), "[Alpha]\r\nWidth=10\r\n");
    }
    void TearDown() override
    {
        KrnEnv().DatabaseFormsPath = savedForms_;
        StatInfoForms::TearDown();
    }
    // Loads a fresh object from disk on each call, so what an earlier copy did to its source
    // object cannot reach the next one.
    std::unique_ptr<TStatReport> Source(const QString &relative) const
    {
        FreeIniFileCash();
        return LoadStatReportFile(nullptr, Root() + relative);
    }
    QString Key(const QString &relative, const char *section, const char *key) const
    {
        FreeIniFileCash();
        TIniFileFake ini(Root() + relative);
        return ini.ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<none>"));
    }

private:
    QString savedForms_;
};

// Copies ALPHA to BETA, once into each root, and compares the exact list of files that appear.
// Models keep their numbers, so ALPHA2.rpt becomes BETA2.rpt. The shared copy puts its grid
// settings with the database forms, the private one with the user's forms.
TEST_F(StatCopyTest, CopyTakesTheFilesModelsAndGridSettingsIntoTheChosenRoot)
{
    struct TCase {
        bool shared;
        QStringList added; // files the copy adds
    };
    const TCase cases[]{
        {true,
         {"DbForms/Grids/Beta_1.ini", "Models/BETA/page.ini", "Models/BETA1.rpt", "Models/BETA2.rpt",
          "PrivModels/BETA3.rpt", "Stat/BETA.ini", "Stat/BETA.r1", "Stat/BETA.req"}},
        // Into the private root only the source's own (shared) models go.
        {false,
         {"Forms/Grids/Beta_1.ini", "Priv/BETA.ini", "Priv/BETA.r1", "Priv/BETA.req", "PrivModels/BETA/page.ini",
          "PrivModels/BETA1.rpt", "PrivModels/BETA2.rpt"}},
    };
    // The tree before the copy. What Files() lists beyond it afterwards is what the copy has made,
    // so a file too many fails the test as well as a missing one.
    const QStringList before = Files();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.shared);
        std::unique_ptr<TStatReport> source = Source(QStringLiteral("Stat/ALPHA.ini"));
        QString caption, locked;
        WhenInfoShown([&](TfStatInfo &f) {
            caption = f.windowTitle();
            locked = QStringLiteral("%1%2").arg(f.cbLocked->isChecked()).arg(f.imgLock->isVisible());
            EXPECT_TRUE(f.eMask->isEnabled());
            EXPECT_FALSE(f.bOk->isEnabled()); // still the source's name
            // The label about the files is red while the name cannot be used and turns dark blue
            // once BETA is typed, in step with the state of OK.
            EXPECT_EQ(f.lFiles->palette().color(QPalette::WindowText), QColor(Qt::red));
            f.cbGlobal->setChecked(c.shared);
            f.eTitle->Edit()->setText(QStringLiteral("Beta"));
            Type(f.eMask, QStringLiteral("BETA"));
            EXPECT_EQ(f.lFiles->palette().color(QPalette::WindowText), QColor(0, 0, 128));
            f.bOk->click();
        });
        // The last argument chooses between a copy of the same kind, as here, and one to the other
        // kind.
        std::unique_ptr<TStatReport> copy = CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, false);
        ASSERT_TRUE(copy);
        EXPECT_EQ(caption, QStringLiteral("Copier le rapport"));
        // The two digits are the lock box and the lock image. The source is locked, but its copy
        // starts out unlocked.
        EXPECT_EQ(locked, QStringLiteral("00"));
        EXPECT_EQ(copy->Name, QStringLiteral("BETA"));
        EXPECT_EQ(copy->Shared, c.shared);
        EXPECT_FALSE(copy->Locked);
        const QString ini = (c.shared ? QStringLiteral("Stat/") : QStringLiteral("Priv/")) + QStringLiteral("BETA.ini");
        EXPECT_EQ(copy->FileName, GetStatReportFolder(c.shared, 0) + QStringLiteral("BETA.ini"));
        EXPECT_EQ(Key(ini, "REPORT", "REPORT_NAME"), QStringLiteral("Beta"));
        EXPECT_EQ(Key(ini, "REPORT", "LOCKED"), QStringLiteral("F"));
        EXPECT_EQ(Key(ini, "REPORT", "GLOBAL"), c.shared ? QStringLiteral("T") : QStringLiteral("F"));
        EXPECT_EQ(Key(ini, "SQL", "L0"), QStringLiteral("select 1"));
        {
            FreeIniFileCash();
            TIniFileFake file(Root() + ini);
            QString view, title;
            QStringList overrides;
            // The view name, its title and the overriding query must all be gone, so their joined
            // text is empty. The copy then does not lay claim to V_ALPHA, the database view of its
            // source.
            ReadStatReportView(file, view, overrides, title);
            EXPECT_EQ(view + title + overrides.join(QLatin1Char(',')), QString());
        }
        // For a private copy the folder in the path is swapped for the private model root. The
        // contents are compared, so a model copied under the wrong number shows up here.
        EXPECT_EQ(Bytes(QStringLiteral("Models/BETA2.rpt").replace(QStringLiteral("Models/"), c.shared ? QStringLiteral("Models/") : QStringLiteral("PrivModels/"))), "m2");
        QStringList added = Files();
        for (const QString &f : before)
            added.removeOne(f);
        // Files below the profile folder are no part of the copied report, so they stay out of the
        // comparison.
        added.removeIf([](const QString &f) { return f.startsWith(QLatin1String("profile/")); });
        EXPECT_EQ(added, c.added);
        // The source stays as it was.
        EXPECT_EQ(Key(QStringLiteral("Stat/ALPHA.ini"), "VIEW", "Name"), QStringLiteral("V_ALPHA"));
        // The new files are removed so that the private case starts from the tree the list before
        // describes. Left in place, they would be counted as its additions.
        for (const QString &f : added)
            QFile::remove(Root() + f);
    }
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(QLatin1Char('|')).toStdString();
}

// With true as the last argument the kind changes: an ordinary report (0) becomes a batch item
// (2), and the item becomes an ordinary report again. The kind must change in the file as well as
// in the object, and the report's models stay behind both times.
TEST_F(StatCopyTest, CopyToTheOtherKindAndBackTakesNoModels)
{
    std::unique_ptr<TStatReport> source = Source(QStringLiteral("Stat/ALPHA.ini"));
    QString caption;
    WhenInfoShown([&](TfStatInfo &f) {
        caption = f.windowTitle();
        EXPECT_TRUE(f.cbGlobal->isChecked());
        EXPECT_TRUE(f.bOk->isEnabled()); // the same name in another folder
        f.bOk->click();
    });
    std::unique_ptr<TStatReport> item = CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, true);
    ASSERT_TRUE(item);
    EXPECT_EQ(caption, QString::fromUtf8("Копировать в пакетные запросы"));
    EXPECT_EQ(item->Kind, 2);
    EXPECT_EQ(item->FileName, GetStatReportFolder(true, 2) + QStringLiteral("ALPHA.ini"));
    EXPECT_EQ(Key(QStringLiteral("Stat/BATCHES/ITEMS/ALPHA.ini"), "REPORT", "ReportKind"), QStringLiteral("2"));
    EXPECT_EQ(Bytes(QStringLiteral("Stat/BATCHES/ITEMS/ALPHA.req")), "request");
    // The item folder gets ALPHA's request file but not the one of ALPHAX, whose name merely
    // starts the same.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Stat/BATCHES/ITEMS/ALPHAX.req")));

    std::unique_ptr<TStatReport> back = Source(QStringLiteral("Stat/BATCHES/ITEMS/ALPHA.ini"));
    WhenInfoShown([&](TfStatInfo &f) {
        caption = f.windowTitle();
        // A new name is needed on the way back, because ALPHA.ini is still in the folder of
        // ordinary reports.
        Type(f.eMask, QStringLiteral("GAMMA"));
        f.bOk->click();
    });
    std::unique_ptr<TStatReport> report = CopyStatReport(QStringLiteral("TfStatInfo"), *back, 3, true);
    ASSERT_TRUE(report);
    EXPECT_EQ(caption, QString::fromUtf8("Копировать в простые запросы"));
    EXPECT_EQ(report->Kind, 0);
    EXPECT_EQ(Key(QStringLiteral("Stat/GAMMA.ini"), "REPORT", "ReportKind"), QStringLiteral("0"));
    // Checks the whole tree: the copy to the item folder made no model below Models/BATCHES, and
    // the copy back none called GAMMA1.
    for (const QString &f : Files())
        EXPECT_FALSE(f.contains(QStringLiteral("Models/BATCHES")) || f.contains(QStringLiteral("GAMMA1"))) << f.toStdString();
}

// BETA already has a report file, a result with the number 7 and a model with the number 5,
// neither of which ALPHA has. After Yes they must go, or they would still match the name BETA and
// pass for parts of the new copy.
TEST_F(StatCopyTest, AnExistingTargetIsReplacedOnlyAfterYes)
{
    Put(QStringLiteral("Stat/BETA.ini"), "[REPORT]\r\nREPORT_NAME=Old beta\r\nGLOBAL=T\r\n");
    Put(QStringLiteral("Stat/BETA.r7"), "old result");
    Put(QStringLiteral("Models/BETA5.rpt"), "old model");
    std::unique_ptr<TStatReport> source = Source(QStringLiteral("Stat/ALPHA.ini"));
    // The answers are used in turn: No for the first click on OK, Yes for the second.
    dialogs->answers = {false, true};
    int asked = 0;
    WhenInfoShown([&](TfStatInfo &f) {
        Type(f.eMask, QStringLiteral("BETA"));
        f.bOk->click();
        // Counted between the two clicks, so it shows that the first one asked exactly once before
        // the second added its own question.
        asked = int(dialogs->messages.size());
        EXPECT_EQ(f.ModalResult, 0); // No keeps the form
        f.bOk->click();
    });
    std::unique_ptr<TStatReport> copy = CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(dialogs->messages.size(), 2);
    EXPECT_EQ(dialogs->messages[0], QString::fromUtf8("Файл с таким именем уже существует. Желаете ли Вы его заменить ?\n[") +
                                        GetStatReportFolder(true, 0) + QStringLiteral("BETA.ini]"));
    // The title was not changed in the form, so the new BETA.ini carries the source's title Alpha
    // in place of Old beta.
    EXPECT_EQ(Key(QStringLiteral("Stat/BETA.ini"), "REPORT", "REPORT_NAME"), QStringLiteral("Alpha"));
    // The replaced report's own files went with it.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Stat/BETA.r7")));
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Models/BETA5.rpt")));
    EXPECT_EQ(Bytes(QStringLiteral("Models/BETA1.rpt")), "m1");
}

// Each case looks at whether OK is free while the source's name is still in the field, then leaves
// the form, so nothing is copied. Private into shared is the one direction in which the name may
// stay. The second part covers two roots that are the same folder.
TEST_F(StatCopyTest, TheSameNameIsAllowedOnlyFromThePrivateIntoTheSharedRoot)
{
    Put(QStringLiteral("Priv/MINE.ini"), "[REPORT]\r\nREPORT_NAME=Mine\r\nGLOBAL=F\r\n");
    struct TCase {
        const char *file;
        bool shared;
        bool ok;
    };
    const TCase cases[]{{"Priv/MINE.ini", true, true}, {"Priv/MINE.ini", false, false}, {"Stat/ALPHA.ini", true, false},
                        {"Stat/ALPHA.ini", false, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.file + std::to_string(c.shared));
        std::unique_ptr<TStatReport> source = Source(QString::fromLatin1(c.file));
        bool ok = false;
        WhenInfoShown([&](TfStatInfo &f) {
            f.cbGlobal->setChecked(c.shared);
            ok = f.bOk->isEnabled();
        });
        EXPECT_EQ(CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, false), nullptr);
        EXPECT_EQ(ok, c.ok);
    }
    // Where both roots are one folder, the copy never replaces its source.
    SetRoots(Root() + QStringLiteral("Stat/"), Root() + QStringLiteral("Stat/"));
    std::unique_ptr<TStatReport> source = Source(QStringLiteral("Stat/ALPHA.ini"));
    // The shared report is passed off as private, so the check on names lets it through. The
    // target is then the source file itself, and the last check before writing has to stop it.
    source->Shared = false;
    WhenInfoShown([&](TfStatInfo &f) {
        f.cbGlobal->setChecked(true);
        f.bOk->click();
        EXPECT_EQ(f.ModalResult, 0);
    });
    EXPECT_EQ(CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, false), nullptr);
    ASSERT_EQ(dialogs->messages.size(), 1);
    // This is the plain refusal and not the question about replacing: a Yes here would have
    // destroyed the source before it was copied.
    EXPECT_TRUE(dialogs->messages[0].startsWith(QString::fromUtf8("Файл уже существует.")));
    EXPECT_EQ(Key(QStringLiteral("Stat/ALPHA.ini"), "VIEW", "Name"), QStringLiteral("V_ALPHA"));
}

// The batch has no tree, so there are no items to choose from. Its model subfolder goes along
// under the new name, with file names and contents unchanged and link files included.
TEST_F(StatCopyTest, ABatchWithoutChosenItemsTakesItsModelSubfolderWhole)
{
    Put(QStringLiteral("Stat/BATCHES/DAILY.ini"), "[REPORT]\r\nREPORT_NAME=Daily\r\nReportKind=1\r\nGLOBAL=T\r\n");
    Put(QStringLiteral("Models/BATCHES/DAILY/book.rpt"), "book");
    Put(QStringLiteral("Models/BATCHES/DAILY/link.vts"), "link");
    std::unique_ptr<TStatReport> source = Source(QStringLiteral("Stat/BATCHES/DAILY.ini"));
    QString caption;
    WhenInfoShown([&](TfStatInfo &f) {
        caption = f.windowTitle();
        Type(f.eMask, QStringLiteral("WEEKLY"));
        f.bOk->click();
    });
    std::unique_ptr<TStatReport> copy = CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(caption, QString::fromUtf8("Копировать пакет"));
    EXPECT_EQ(Key(QStringLiteral("Stat/BATCHES/WEEKLY.ini"), "REPORT", "ReportKind"), QStringLiteral("1"));
    EXPECT_EQ(Bytes(QStringLiteral("Models/BATCHES/WEEKLY/book.rpt")), "book");
    EXPECT_EQ(Bytes(QStringLiteral("Models/BATCHES/WEEKLY/link.vts")), "link");
}

// Runs the steps in turn on the item forms a batch copy form opens; a form
// a step left open is cancelled.
void OnItemForms(TfStatInfo &batchForm, std::vector<std::function<void(TfStatInfo &)>> steps)
{
    // The steps are held by a shared pointer, so they live as long as the timer's handler and not
    // just until this function returns.
    auto queue = std::make_shared<std::deque<std::function<void(TfStatInfo &)>>>(steps.begin(), steps.end());
    // The timer is a child of the batch form and is destroyed with it, so the reference the
    // handler holds to that form cannot outlive it.
    auto *timer = new QTimer(&batchForm);
    // With interval 0 it fires whenever an event loop has nothing else to do, which includes the
    // loop of the item form while the batch form's click handler is still waiting for it.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, queue, &batchForm] {
        // Once its steps are used up the timer removes itself, so a later call on the same batch
        // form does not compete with it.
        if (queue->empty()) {
            timer->deleteLater();
            return;
        }
        // An item form counts as waiting while it is visible and has no result yet. One that was
        // closed but not yet destroyed is passed over.
        for (TfStatInfo *f : batchForm.findChildren<TfStatInfo *>(QString(), Qt::FindDirectChildrenOnly))
            if (f->isVisible() && f->ModalResult == 0) {
                const auto step = queue->front();
                // The step leaves the queue before it runs, so a timeout during the step cannot
                // start it a second time.
                queue->pop_front();
                step(*f);
                // Any result other than 0 ends the form. A step that does nothing therefore acts
                // as Cancel, and the test cannot hang on an open form.
                if (f->ModalResult == 0)
                    f->ModalResult = 2;
                return;
            }
    });
    timer->start();
}

// Clicks into the first cell of the row like a user, which marks or unmarks it. Marking opens the
// item form, and the call returns only after that is settled, so the steps for it must be queued
// before.
void ClickCopyCell(TfStatInfo &f, int row)
{
    QTableWidget *g = f.gCopyBatchItems;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row, 0)).center());
}

// The texts of one row: the mark column, which has no text, then file and title of the item, then
// file and title of its copy. The last two are empty as long as no copy is prepared.
QStringList RowTexts(const TfStatInfo &f, int row)
{
    QStringList out;
    for (int c = 0; c < f.gCopyBatchItems->columnCount(); ++c)
        out << f.gCopyBatchItems->item(row, c)->text();
    return out;
}

// Copies the batch DAILY to WEEKLY. Of its three items just ADMISSIONS is marked and gets a copy
// of its own, ADM2; the new batch goes on using the other two. Along the way the form has to
// refuse names that clash with other rows, and afterwards the models of the new batch must point
// to the model of ADM2.
TEST_F(StatCopyTest, ABatchCopyTakesItsMarkedItemsUnderNewNamesAndRenamesTheirModelReferences)
{
    Put(QStringLiteral("Stat/BATCHES/DAILY.ini"),
        "[REPORT]\r\nREPORT_NAME=Daily\r\nReportKind=1\r\nGLOBAL=T\r\n[BATCH_TREE]\r\nRoots=2\r\n"
        "Item1=\"ADMISSIONS.ini\",\"Admissions\",1,1,1\r\nItem1.1=\"SORTIES.ini\",\"Sorties\",1,0,2\r\n"
        "Item2=\"CONSULT.ini\",\"Consult\",1,0,3\r\n");
    for (const char *item : {"ADMISSIONS", "SORTIES", "CONSULT"})
        Put(QStringLiteral("Stat/BATCHES/ITEMS/") + QString::fromLatin1(item) + QStringLiteral(".ini"),
            QByteArray("[REPORT]\r\nREPORT_NAME=") + item + "\r\nReportKind=2\r\nGLOBAL=T\r\n");
    Put(QStringLiteral("Models/BATCHES/BATCHES/ITEMS/ADMISSIONS1.rpt"), "item model");
    // The three references test the renaming: a model of the copied item, a model of another item,
    // and one whose name merely begins with ADMISSIONS. Only the first may change.
    const QByteArray refs = "[Batch Report Models]\r\nAdmissions=ADMISSIONS1.rpt_1\r\nSorties=SORTIES1.rpt_1\r\n"
                            "Consult=ADMISSIONSX.rpt_1\r\n";
    // The same references stand in the batch's own numbered model and in its subfolder, since both
    // places have to be renamed.
    Put(QStringLiteral("Models/BATCHES/DAILY1.rpt"), refs);
    Put(QStringLiteral("Models/BATCHES/DAILY/book.rpt"), refs);
    std::unique_ptr<TStatReport> source = Source(QStringLiteral("Stat/BATCHES/DAILY.ini"));

    QStringList before, marked, proposed;
    bool panel = false;
    QColor greyMarked, greyOther;
    WhenInfoShown([&](TfStatInfo &f) {
        panel = f.pnlCopyBatchItems->isVisible();
        before = RowTexts(f, 0) + RowTexts(f, 2);
        // Marking Admissions: an empty title, a file and a title of other
        // rows are refused until a free pair is given.
        OnItemForms(f, {[](TfStatInfo &i) {
                            i.eTitle->SetMultiLangValue(QString());
                            Type(i.eMask, QStringLiteral("ADM2"));
                            i.bOk->click();
                        },
                        [](TfStatInfo &i) {
                            // This file exists on disk and belongs to another row. The question
                            // about replacing it is answered Yes, and the name is still refused
                            // because of the other row, so this step leaves two messages.
                            Type(i.eMask, QStringLiteral("SORTIES"));
                            i.eTitle->SetMultiLangValue(QStringLiteral("Admissions bis"));
                            i.bOk->click();
                        },
                        [](TfStatInfo &i) {
                            Type(i.eMask, QStringLiteral("ADM2"));
                            i.eTitle->SetMultiLangValue(QStringLiteral("Consult"));
                            i.bOk->click();
                        },
                        [](TfStatInfo &i) {
                            // Just the title is given. The file is still ADM2 from the step
                            // before, so a refused pair stays in the form that comes up again.
                            i.eTitle->SetMultiLangValue(QStringLiteral("Admissions bis"));
                            i.bOk->click();
                        }});
        // One click uses up all four steps: three pairs are refused and the fourth is accepted.
        ClickCopyCell(f, 0);
        // Sorties may not take the new file of Admissions; Cancel leaves
        // it unmarked.
        OnItemForms(f, {[](TfStatInfo &i) {
                            // ADM2.ini is not on disk yet, since the copies are made after OK on
                            // the batch form. No question about replacing comes up, and the clash
                            // is found by comparing the rows alone.
                            Type(i.eMask, QStringLiteral("ADM2"));
                            i.eTitle->SetMultiLangValue(QStringLiteral("Sorties 2"));
                            i.bOk->click();
                        },
                        [](TfStatInfo &) {}});
        ClickCopyCell(f, 1);
        // Unmarked and marked again, the prepared copy is proposed.
        ClickCopyCell(f, 0);
        // The step changes nothing. It records what the form offers and accepts it, which proves
        // that unmarking has not thrown the prepared pair away.
        OnItemForms(f, {[&](TfStatInfo &i) {
            proposed << i.eMask->text() << i.eTitle->Edit()->text();
            i.bOk->click();
        }});
        ClickCopyCell(f, 0);
        marked = RowTexts(f, 0) + RowTexts(f, 1);
        // Column 1 is the source file. Its text is grey in a row that is not marked, so the colour
        // shows what the texts of the row cannot.
        greyMarked = f.gCopyBatchItems->item(0, 1)->foreground().color();
        greyOther = f.gCopyBatchItems->item(1, 1)->foreground().color();
        Type(f.eMask, QStringLiteral("WEEKLY"));
        f.bOk->click();
    });
    std::unique_ptr<TStatReport> copy = CopyStatReport(QStringLiteral("TfStatInfo"), *source, 3, false);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(panel);
    EXPECT_EQ(before, (QStringList{"", "ADMISSIONS.ini", "Admissions", "", "", "", "CONSULT.ini", "Consult", "", ""}));
    EXPECT_EQ(marked, (QStringList{"", "ADMISSIONS.ini", "Admissions", "ADM2.ini", "Admissions bis", "", "SORTIES.ini",
                                   "Sorties", "", ""}));
    EXPECT_EQ(proposed, (QStringList{"ADM2", "Admissions bis"}));
    EXPECT_EQ(greyOther, QColor(128, 128, 128));
    EXPECT_NE(greyMarked, QColor(128, 128, 128));
    const QString exists = QString::fromUtf8("Файл с таким именем уже существует. Желаете ли Вы его заменить ?\n[") +
                           GetStatReportFolder(true, 2);
    // The order follows the steps: the empty title, the two messages about SORTIES.ini, the title
    // Consult, and last the attempt of Sorties on ADM2.ini. Marking Admissions again adds none.
    EXPECT_EQ(dialogs->messages,
              (QStringList{QString::fromUtf8("Укажите пожалуйста имя элемента пакета."),
                           exists + QStringLiteral("SORTIES.ini]"),
                           QString::fromUtf8("Файл 'SORTIES.ini' уже использован для другого элемента запроса."),
                           QString::fromUtf8("Название 'Consult' уже использовано для другого элемента запроса."),
                           QString::fromUtf8("Файл 'ADM2.ini' уже использован для другого элемента запроса.")}));

    // The item copy with its model; the other items stay shared with the
    // source batch.
    EXPECT_EQ(Key(QStringLiteral("Stat/BATCHES/ITEMS/ADM2.ini"), "REPORT", "REPORT_NAME"), QStringLiteral("Admissions bis"));
    // ADM21.rpt is model 1 of ADM2, made from ADMISSIONS1.rpt: the number after the report name is
    // kept.
    EXPECT_EQ(Bytes(QStringLiteral("Models/BATCHES/BATCHES/ITEMS/ADM21.rpt")), "item model");
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Stat/BATCHES/ITEMS/SORTIES2.ini")));
    // Just the file name is exchanged in the tree. The title there stays Admissions although the
    // copy itself is called Admissions bis, and the remaining values stay as well.
    EXPECT_EQ(Key(QStringLiteral("Stat/BATCHES/WEEKLY.ini"), "BATCH_TREE", "Item1"),
              QStringLiteral("\"ADM2.ini\",\"Admissions\",1,1,1"));
    EXPECT_EQ(Key(QStringLiteral("Stat/BATCHES/WEEKLY.ini"), "BATCH_TREE", "Item1.1"),
              QStringLiteral("\"SORTIES.ini\",\"Sorties\",1,0,2"));
    EXPECT_EQ(Key(QStringLiteral("Stat/BATCHES/WEEKLY.ini"), "BATCH_TREE", "Roots"), QStringLiteral("2"));
    // Only references to a model of the copied item are renamed, in the
    // batch's models and its subfolder; the source batch keeps its own.
    for (const char *model : {"Models/BATCHES/WEEKLY1.rpt", "Models/BATCHES/WEEKLY/book.rpt"}) {
        SCOPED_TRACE(model);
        // The item's name in the reference is exchanged and the rest is kept: ADMISSIONS1.rpt_1
        // becomes ADM21.rpt_1. The key on the left still has the title from the tree.
        EXPECT_EQ(Key(QString::fromLatin1(model), "Batch Report Models", "Admissions"), QStringLiteral("ADM21.rpt_1"));
        EXPECT_EQ(Key(QString::fromLatin1(model), "Batch Report Models", "Sorties"), QStringLiteral("SORTIES1.rpt_1"));
        EXPECT_EQ(Key(QString::fromLatin1(model), "Batch Report Models", "Consult"), QStringLiteral("ADMISSIONSX.rpt_1"));
    }
    EXPECT_EQ(Bytes(QStringLiteral("Models/BATCHES/DAILY/book.rpt")), refs);
    EXPECT_EQ(Bytes(QStringLiteral("Models/BATCHES/DAILY1.rpt")), refs);
}

// ------------------------------------------------------------ import

class StatImport : public StatInfoForms
{
protected:
    // Builds a catalogue and two source folders, in for reports and rpt for models. The incoming
    // SHARED has a request but no result, unlike the installed one. FRESHER begins like FRESH, and
    // its files must not be mixed up with those of FRESH.
    void SetUp() override
    {
        StatInfoForms::SetUp();
        // The catalogue holds a shared SHARED and a private MINE.
        reports.push_back(CreateStatReport(QStringLiteral("SHARED"), QStringLiteral("Shared"), 0, false, true, 0));
        reports.push_back(CreateStatReport(QStringLiteral("MINE"), QStringLiteral("Mine"), 0, false, false, 0));
        Put(QStringLiteral("Stat/SHARED.ini"), "[REPORT]\r\nREPORT_NAME=Old shared\r\n");
        Put(QStringLiteral("Stat/SHARED.req"), "old request");
        Put(QStringLiteral("Stat/SHARED.r7"), "old result");
        Put(QStringLiteral("Priv/MINE.ini"), "[REPORT]\r\nREPORT_NAME=Mine\r\n");
        Put(QStringLiteral("in/SHARED.ini"), "[REPORT]\r\nREPORT_NAME=New shared\r\n");
        Put(QStringLiteral("in/SHARED.req"), "new request");
        Put(QStringLiteral("in/FRESH.ini"), "[REPORT]\r\nREPORT_NAME=Fresh\r\n");
        Put(QStringLiteral("in/FRESH.r1"), "fresh result");
        Put(QStringLiteral("in/FRESHER.ini"), "[REPORT]\r\nREPORT_NAME=Fresher\r\n");
        Put(QStringLiteral("in/MINE.ini"), "[REPORT]\r\nREPORT_NAME=Other mine\r\n");
        Put(QStringLiteral("in/notes.txt"), "not a report");
        Put(QStringLiteral("rpt/FRESH1.rpt"), "model");
    }
    static QStringList Items(const QListWidget *l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // Sets the box of each row, so it also clears ticks left from before; just the names given are
    // ticked afterwards.
    void Tick(QListWidget *l, const QStringList &names)
    {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(names.contains(l->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    }
    // Builds the dialog and fills both lists through the refresh buttons, as nothing else in the
    // test loads them. One folder is given without a closing slash and the other with one, and
    // both forms have to work.
    std::unique_ptr<TfImportReports> Dialog()
    {
        auto f = std::make_unique<TfImportReports>();
        // The dialog gets a pointer to the fixture's own list, which lives longer than the dialog.
        // The clash with SHARED and MINE is judged against this list.
        f->Reports = &reports;
        f->eReports->setText(Root() + QStringLiteral("in"));
        f->bRefreshReports->click();
        f->eModels->setText(Root() + QStringLiteral("rpt/"));
        f->bRefreshModels->click();
        return f;
    }

    // The reports taken to be known already. The fixture owns them, and the dialog borrows the
    // list.
    std::vector<std::unique_ptr<TStatReport>> reports;
};

TEST_F(StatImport, ListsSortedFilesAndTicksThemAll)
{
    auto f = Dialog();
    // The text file in the same folder is left out of the list.
    EXPECT_EQ(Items(f->clReports),
              (QStringList{"FRESH.ini", "FRESHER.ini", "MINE.ini", "SHARED.ini"}));
    EXPECT_EQ(Items(f->clModels), QStringList{"FRESH1.rpt"});
    f->bAllReports->click();
    EXPECT_EQ(f->clReports->item(3)->checkState(), Qt::Checked);
    f->bNoneReports->click();
    EXPECT_EQ(f->clReports->item(0)->checkState(), Qt::Unchecked);
}

// The cases run one after another on the same files. SHARED is first refused and then replaced, so
// the checks after the loop see the sum of all three. MINE is passed over without a question
// because the name belongs to a private report.
TEST_F(StatImport, CopiesEveryFileOfANameAndKeepsAReplacedSharedReport)
{
    struct TCase {
        const char *what;
        QStringList ticked;
        bool yes;
        QStringList imported;
        QStringList asked;
    };
    const QString question =
        QString::fromUtf8("Общий отчет 'SHARED' уже существует. Заменить его? Его файлы будут сохранены с расширением .bak.");
    const TCase cases[]{
        {"new and private", {"FRESH.ini", "MINE.ini"}, true, {"FRESH.ini"}, {}},
        {"shared, No", {"SHARED.ini"}, false, {}, {question}},
        {"shared, Yes", {"SHARED.ini"}, true, {"SHARED.ini"}, {question}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder lives for the whole test, so the messages of the previous case are cleared
        // before this one is counted.
        dialogs->messages.clear();
        dialogs->yes = c.yes;
        auto f = Dialog();
        Tick(f->clReports, c.ticked);
        // The import reports success even when the user said No and nothing was copied; what was
        // really taken is told by Imported.
        ASSERT_TRUE(f->Import());
        EXPECT_EQ(f->Imported, c.imported);
        QStringList asked = dialogs->messages;
        ASSERT_FALSE(asked.isEmpty());
        // A closing message comes even when nothing was copied. It is taken off so that just the
        // questions are compared.
        asked.removeLast(); // the closing message
        EXPECT_EQ(asked, c.asked);
    }
    // New: with its result file; the private report's name is left alone.
    EXPECT_EQ(Bytes(QStringLiteral("Stat/FRESH.r1")), "fresh result");
    EXPECT_EQ(Bytes(QStringLiteral("Stat/MINE.ini")), "<none>");
    EXPECT_EQ(Bytes(QStringLiteral("Priv/MINE.ini")), "[REPORT]\r\nREPORT_NAME=Mine\r\n");
    // Replaced: the new files, the old ones kept as backups, no old result
    // left to run with the new definition.
    EXPECT_EQ(Bytes(QStringLiteral("Stat/SHARED.ini")), "[REPORT]\r\nREPORT_NAME=New shared\r\n");
    EXPECT_EQ(Bytes(QStringLiteral("Stat/SHARED.req")), "new request");
    // The incoming report has no result with the number 7. The old one is renamed like the other
    // files, although nothing new takes its place.
    EXPECT_EQ(Bytes(QStringLiteral("Stat/SHARED.r7")), "<none>");
    EXPECT_EQ(Bytes(QStringLiteral("Stat/SHARED.ini.bak")), "[REPORT]\r\nREPORT_NAME=Old shared\r\n");
    EXPECT_EQ(Bytes(QStringLiteral("Stat/SHARED.req.bak")), "old request");
    EXPECT_EQ(Bytes(QStringLiteral("Stat/SHARED.r7.bak")), "old result");
    EXPECT_EQ(dialogs->messages.last(), QString::fromUtf8("Файл(ы) SHARED.ini скопирован(ы) в каталог(и) ") +
                                            GetStatReportFolder(true, 0) + QStringLiteral("."));
}

// Models go to the shared model folder under their own names and are reported after the reports in
// the same list. A file that disappears between listing and import must not stop the others.
TEST_F(StatImport, ModelsGoToTheSharedModelRoot)
{
    auto f = Dialog();
    Tick(f->clReports, {"FRESHER.ini"});
    f->bAllModels->click();
    Put(QStringLiteral("rpt/GONE1.rpt"), "gone");
    f->bRefreshModels->click();
    // The refresh has built the list again with GONE1.rpt in it, so the ticks are set once more.
    f->bAllModels->click();
    QFile::remove(Root() + QStringLiteral("rpt/GONE1.rpt")); // a failing copy is skipped
    // Here the import starts from the button, which also closes the dialog with result 1; the test
    // before calls Import directly.
    f->bImport->click();
    EXPECT_EQ(f->ModalResult, 1);
    EXPECT_EQ(f->Imported, (QStringList{"FRESHER.ini", "FRESH1.rpt"}));
    EXPECT_EQ(Bytes(QStringLiteral("Models/FRESH1.rpt")), "model");
    EXPECT_EQ(dialogs->messages.last(), QString::fromUtf8("Файл(ы) FRESHER.ini, FRESH1.rpt скопирован(ы) в каталог(и) ") +
                                            GetStatReportFolder(true, 0) + QStringLiteral(", ") +
                                            KrnEnv().SharedModelsPath + QStringLiteral("."));
}

// ------------------------------------------------------------ batch-item usage

TEST_F(StatInfoForms, ItemUsageListsTheBatchesWhoseTreeHoldsTheItem)
{
    Put(QStringLiteral("Stat/BATCHES/Groups.ini"), "[ID]\r\nValue=2\r\n[GROUPS]\r\nG1=Jour\r\nG2=Vide\r\n");
    // Writes a shared batch of group 1 with the given tree, so the batches differ in name, title
    // and tree alone.
    const auto batch = [&](const char *name, const char *title, const char *tree) {
        Put(QStringLiteral("Stat/BATCHES/") + QString::fromLatin1(name) + QStringLiteral(".ini"),
            QByteArray("[REPORT]\r\nREPORT_NAME=") + title + "\r\nReportKind=1\r\nGROUP_ID=1\r\nGLOBAL=T\r\n[BATCH_TREE]\r\n" +
                tree);
    };
    batch("DAILY", "Daily", "Roots=1\r\nItem1=\"ADMISSIONS.ini\",\"Admissions\",1,0,1\r\n");
    // Two variations at once: the item stands below another one, and its file name is in lower
    // case. The batch must still be found.
    batch("WEEKLY", "Weekly",
          "Roots=1\r\nItem1=\"OTHER.ini\",\"Other\",1,1,1\r\nItem1.1=\"admissions.ini\",\"Admissions\",1,0,2\r\n");
    // The third value is 0 here and 1 in the batches above. It tells a private item from a shared
    // one, so this entry means another item with the same file name, and the batch must not be
    // listed.
    batch("PRIVATE", "Private", "Roots=1\r\nItem1=\"ADMISSIONS.ini\",\"Admissions\",0,0,1\r\n");
    batch("EMPTY", "Empty", "Roots=0\r\n");
    Put(QStringLiteral("Stat/BATCHES/ITEMS/ADMISSIONS.ini"), "[REPORT]\r\nREPORT_NAME=Admissions\r\nReportKind=2\r\nGLOBAL=T\r\n");
    FreeIniFileCash();
    std::unique_ptr<TStatReport> item = LoadStatReportFile(nullptr, GetStatReportFolder(true, 2) + QStringLiteral("ADMISSIONS.ini"));

    // The button belongs to an existing batch item only.
    std::unique_ptr<TfStatInfo> form = CreateStatInfoForm(QStringLiteral("TfStatInfo"));
    form->Setup(0, *item, 3);
    // isHidden is asked because the form has not been shown: isVisible would be false for the
    // button in any case.
    EXPECT_FALSE(form->btnShowBatchItemUsage->isHidden());
    // With 1 the form is set up for a new report. That one cannot be in any batch yet, so the
    // button is hidden.
    form->Setup(1, *CreateStatReport(QString(), QString(), 2, false, true, 0), 3);
    EXPECT_TRUE(form->btnShowBatchItemUsage->isHidden());
    form->Setup(0, *LoadStatReportFile(nullptr, GetStatReportFolder(true, 1) + QStringLiteral("DAILY.ini")), 3);
    EXPECT_TRUE(form->btnShowBatchItemUsage->isHidden());

    QString caption;
    QStringList rows, groups;
    bool checkable = true, menu = true;
    test_stat_ui::WhenShown<TBatchItemUsageInfoDialog>([&](TBatchItemUsageInfoDialog &d) {
        caption = d.windowTitle();
        QTreeWidget *v = d.List->lvReports;
        for (int i = 0; i < v->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = v->topLevelItem(i);
            rows << row->text(0);
            // The group header has no report behind it, so its row is left out of the check on
            // boxes.
            if (d.List->RowReport(row))
                checkable = checkable && (row->flags() & Qt::ItemIsUserCheckable);
        }
        menu = v->contextMenuPolicy() != Qt::NoContextMenu;
        for (int i = 0; i < d.List->lbGroups->count(); ++i)
            groups << d.List->lbGroups->item(i)->text();
        d.bOk->click();
    });
    // The last set-up was for a batch, so the form is given the item again before its button is
    // used.
    form->Setup(0, *item, 3);
    form->btnShowBatchItemUsage->click();
    EXPECT_EQ(caption, QString::fromUtf8("Пакетные запросы использующие элемент 'Admissions' (ADMISSIONS.ini)"));
    // The group header, then both batches by title; no empty group.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Jour"), QStringLiteral("Daily"), QStringLiteral("Weekly")}));
    // The entry for all reports comes first, then the group that holds the batches found. The
    // group Vide has none and is missing.
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Tous les rapports"), QStringLiteral("Jour")}));
    EXPECT_FALSE(checkable);
    EXPECT_FALSE(menu);
}

// ------------------------------------------------------------ batch export

TEST_F(StatInfoForms, BatchExportTakesItsItemsModelsAndLinkFilesMarkedShared)
{
    // A private batch with one shared item (third value 1) and one private item (0). The export
    // has to look for each in the root its entry names, so ADMISSIONS lies below Stat and SORTIES
    // below Priv.
    Put(QStringLiteral("Priv/BATCHES/DAILY.ini"),
        "[REPORT]\r\nREPORT_NAME=Daily\r\nReportKind=1\r\nGLOBAL=F\r\n[BATCH_TREE]\r\nRoots=1\r\n"
        "Item1=\"ADMISSIONS.ini\",\"Admissions\",1,1,1\r\nItem1.1=\"SORTIES.ini\",\"Sorties\",0,0,2\r\n");
    Put(QStringLiteral("Stat/BATCHES/ITEMS/ADMISSIONS.ini"), "[REPORT]\r\nREPORT_NAME=Admissions\r\nReportKind=2\r\nGLOBAL=T\r\n");
    // The link file is tied to a model by name: the item's title, an underscore and the name given
    // inside the model, here Synthese. It is exported beside book1.rpt as book1.vts. No model is
    // called Autre, so the next file stays behind.
    Put(QStringLiteral("Stat/BATCHES/ITEMS/Admissions_Synthese.vts"), "link");
    Put(QStringLiteral("Stat/BATCHES/ITEMS/Admissions_Autre.vts"), "unmatched");
    Put(QStringLiteral("Priv/BATCHES/ITEMS/SORTIES.ini"), "[REPORT]\r\nREPORT_NAME=Sorties\r\nReportKind=2\r\nGLOBAL=F\r\n");
    Put(QStringLiteral("PrivModels/BATCHES/DAILY/book1.rpt"), "[Model info]\r\nName=Synthese\r\n");
    Put(QStringLiteral("PrivModels/BATCHES/DAILY/page.ini"), "settings");
    FreeIniFileCash();
    std::unique_ptr<TStatReport> batch = LoadStatReportFile(nullptr, GetStatReportFolder(false, 1) + QStringLiteral("DAILY.ini"));
    ASSERT_FALSE(batch->Shared);
    // The copy gets its own tree with reports below STAT and models below RPTGEN, whichever root
    // they came from.
    ExportBatchCopy(*batch, Root() + QStringLiteral("out"));
    QStringList out;
    for (const QString &f : Files())
        if (f.startsWith(QLatin1String("out/")))
            out << f;
    EXPECT_EQ(out, (QStringList{"out/DBKERNEL/RPTGEN/BATCHES/DAILY/book1.rpt", "out/DBKERNEL/RPTGEN/BATCHES/DAILY/book1.vts",
                                "out/DBKERNEL/RPTGEN/BATCHES/DAILY/page.ini", "out/DBKERNEL/STAT/BATCHES/DAILY.ini",
                                "out/DBKERNEL/STAT/BATCHES/ITEMS/ADMISSIONS.ini",
                                "out/DBKERNEL/STAT/BATCHES/ITEMS/SORTIES.ini"}));
    for (const char *f : {"DAILY.ini", "ITEMS/ADMISSIONS.ini", "ITEMS/SORTIES.ini"}) {
        FreeIniFileCash();
        TIniFileFake ini(Root() + QStringLiteral("out/DBKERNEL/STAT/BATCHES/") + QString::fromLatin1(f));
        // The batch and SORTIES were private at the source, yet the exported files are marked
        // shared throughout.
        EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("GLOBAL"), QString()), QStringLiteral("T")) << f;
    }
    EXPECT_EQ(Bytes(QStringLiteral("out/DBKERNEL/RPTGEN/BATCHES/DAILY/book1.vts")), "link");

    // An item name that leaves the item folder is refused.
    Put(QStringLiteral("Priv/BATCHES/DAILY.ini"),
        "[REPORT]\r\nREPORT_NAME=Daily\r\nReportKind=1\r\n[BATCH_TREE]\r\nRoots=1\r\nItem1=\"..\\..\\Groups.ini\",\"x\",1,0,1\r\n");
    // The batch object is still the one loaded before. Its tree is read from the file at export,
    // so the cached contents must go for the changed tree to be seen.
    FreeIniFileCash();
    EXPECT_THROW(ExportBatchCopy(*batch, Root() + QStringLiteral("out2")), Exception);
    // The refusal comes before anything is written: not even the target folder exists.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("out2")));
}

} // namespace test_statinfo_cpp
