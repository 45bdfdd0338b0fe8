// User tool-bar buttons: token expansion over active filters and system
// values, commands that never pass through a shell (a script prints the
// arguments it got), waiting and not waiting, visibility by user lists,
// registration errors, the report and document handlers, and the editor
// loading and saving a node of each type.
#include "orv_lib/proto/ui/lists/userbuttons.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"

#include "tests/support/kernel_db.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_userbuttons_cpp {

// Active filters of each type over one in-memory row.
class Filters
{
public:
    // The row's values are matched to fields by position, so they must follow the order of the
    // FieldDefs calls: true goes to FLAG, 12.5 to SUM, and so on to 42 for NUM. A new field needs
    // a definition, a value at the same place and an entry in the table below.
    Filters()
    {
        ds.FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
        ds.FieldDefs().Add(QStringLiteral("SUM"), ftCurrency);
        ds.FieldDefs().Add(QStringLiteral("RATE"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("SEEN"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("NUM"), ftInteger);
        ds.CreateDataSet();
        // Day 7 and month 3 differ, so a swapped day and month would show in the expected text
        // "07/03/2026 09:05:04". The one-digit hour, minute and second check the leading zeros.
        const QDateTime seen(QDate(2026, 3, 7), QTime(9, 5, 4));
        ds.AppendRows({{true, 12.5, 0.25, QVariant(seen), QStringLiteral("50% %user_id% off"), 42}});
        TActiveFiltersSet *set = GetActiveFiltersSet();
        // Each entry is field name, alias, title. Tokens may use the alias or the title, so
        // "%AF_NAME%" and "%Patient_name%" reach the same field.
        const char *const fields[][3] = {{"FLAG", "AF_FLAG", "Flag now"}, {"SUM", "AF_SUM", "Sum now"},
                                         {"RATE", "AF_RATE", "Rate now"}, {"SEEN", "AF_SEEN", "Seen at"},
                                         {"NAME", "AF_NAME", "Patient name"}, {"NUM", "AF_NUM", "Number"}};
        for (const auto &f : fields)
            set->Register(ds.FieldByName(QLatin1String(f[0])), QLatin1String(f[1]), true, QString(),
                          QString::fromUtf8(f[2]));
    }
    // The filter set is reached through a global function and was given fields of ds. The
    // destructor body runs before members are destroyed, so the set lets go of the data set while
    // it still exists.
    ~Filters() { GetActiveFiltersSet()->RemoveDataSet(&ds); }
    TOrvClientDataSet ds;
};

class UserButtons : public kernel_db::StandinAccessTest
{
protected:
    UserButtons() : StandinAccessTest(QStringLiteral("userbuttons"), false) {}
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so access is registered as the
        // default only between the two.
        StandinAccessTest::SetUp();
        TDBAccess::RegisterDefaultDBAccess(&access);
        // The token test expects these two values back as "15-LOCALDB"; user 15 is also in the
        // list of the visibility test.
        KrnEnv().ProfileUserID = 15;
        KrnEnv().LocalDatabaseName = QStringLiteral("LOCALDB");
        UserBtnTypes();
        root.DefineGroup(QStringLiteral("UserToolBar"));
        root.SetStorer(std::make_unique<TCfgXmlStorer>(tmp.filePath(QStringLiteral("bar.xml"))));
    }
    void TearDown() override
    {
        // Services and runner are global, and tests fill them with lambdas that capture their
        // locals by reference. Resetting them keeps a later test from calling into a finished one,
        // and lets tests that expect an error for an unset service start from empty ones.
        UserBtnServices() = TUserBtnServices();
        UserCommandRunner() = nullptr;
        TDBAccess::UnregisterDefaultDBAccess(&access);
        KrnEnv().ProfileUserID = 0;
        KrnEnv().LocalDatabaseName.clear();
        StandinAccessTest::TearDown();
    }
    // A button node under a group, with attributes.
    TCfgNode *button(const char *name, const QList<QPair<const char *, const char *>> &attrs)
    {
        // The node is handed to root, and the pointer returned is only for the test's use; nothing
        // here deletes it. Nodes of one test are siblings, which the editor's check for a name
        // already taken relies on.
        auto *n = new TCfgNode(QLatin1String(name));
        root.AddChild(n);
        n->DefineUserButton(QStringLiteral("UserButton"), true);
        // Attributes are set after DefineUserButton, so the listed values win over whatever that
        // call put there. Those not listed stay as it left them.
        for (const auto &a : attrs)
            n->SetAttribute(QLatin1String(a.first), QString::fromUtf8(a.second));
        return n;
    }
    // An executable script that writes each argument it gets on a line of
    // its own into out.
    QString echoScript(const QString &out)
    {
        // The blank in the file name is deliberate: a handler that split the program path at
        // blanks would fail to start the script.
        const QString path = tmp.filePath(QStringLiteral("echo args.sh"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a side file and renames it at the end, so out appears only when
        // complete; the test that doesn't wait polls for its existence and would otherwise read
        // half the lines. The quoted "$@" keeps each argument whole, and a fixed printf format
        // prints "%" signs in arguments unchanged.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                               "mv '%1.tmp' '%1'\n")
                    .arg(out)
                    .toUtf8());
        // Closing flushes the text and ends write access before the script is run; Linux refuses
        // to execute a file still open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }
    static QStringList lines(const QString &file)
    {
        QFile f(file);
        // A missing file gives a marker line, not an empty list, so a script that never ran can't
        // be mistaken for one that got no arguments.
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        // Each line ends in a newline, so "one\ntwo\n" splits into "one", "two" and an empty item.
        // Only that last item is dropped, so an empty final argument would still be seen.
        QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }

    TCfgNode root{QStringLiteral("UserToolBar")};
    QTemporaryDir tmp;
};

TEST_F(UserButtons, TokensExpandFiltersAndSystemValues)
{
    Filters filters;
    const QString db = access.GetDatabaseName();
    // With an empty name the database case below would expect just "/" and prove little.
    ASSERT_FALSE(db.isEmpty());
    // Beyond plain tokens, the table fixes the rules for "%" itself: a doubled sign gives one, and
    // a single sign with no partner stays as it is. A boolean true expands to "1", and numbers use
    // a decimal point.
    const struct {
        const char *text;
        QString expected;
    } cases[] = {
        {"%AF_FLAG%", QStringLiteral("1")},
        {"%AF_SUM%|%AF_RATE%", QStringLiteral("12.5|0.25")},
        {"%AF_NUM%", QStringLiteral("42")},
        {"%AF_SEEN%", QStringLiteral("07/03/2026 09:05:04")},
        // by title (blanks written as "_")
        {"%Patient_name%", QStringLiteral("50% %user_id% off")},
        // a value holding "%" signs is put in once, never expanded again
        {"[%AF_NAME%]", QStringLiteral("[50% %user_id% off]")},
        {"%Имя БД%/%Имя БД%", db + QLatin1Char('/') + db},
        {"%Идентификатор пользователя%-%Имя локальной БД%", QStringLiteral("15-LOCALDB")},
        {"%Имя пользователя%", access.Login},
        {"%Идентификатор сессии%", QString::number(access.Session().SessionID)},
        {"%Рабочая директория%", UserBtnWorkingDir()},
        {"100%% done %%", QStringLiteral("100% done %")},
        {"no tokens, one % sign", QStringLiteral("no tokens, one % sign")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandButtonMacros(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_TRUE(UserBtnWorkingDir().endsWith(QLatin1Char('/')));

    // System names are case-sensitive: "%имя бд%" fails although "%Имя БД%" works above. In "a %b%
    // c" the two signs enclose a name, so it counts as an unknown token, not as plain text.
    for (const char *unknown : {"%AF_MISSING%", "%имя бд%", "a %b% c"}) {
        try {
            ExpandButtonMacros(QString::fromUtf8(unknown));
            // Reached only if nothing was thrown. An exception of another type isn't caught here
            // and fails the test through gtest.
            ADD_FAILURE() << unknown;
        } catch (const EDBKernelUserAbort &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Поле активного фильтра ["))) << e.Message().toStdString();
        }
    }
}

TEST_F(UserButtons, CommandArgumentsNeverPassThroughAShell)
{
    Filters filters;
    const QString out = tmp.filePath(QStringLiteral("args.txt"));
    const QString script = echoScript(out);
    // This file would appear only if a shell carried out one of the touch commands in the
    // parameters.
    const QString marker = tmp.filePath(QStringLiteral("pwned"));
    // The value of AF_NAME holds blanks and "%", a parameter holds shell
    // syntax: each reaches the program as one literal argument.
    TCfgNode *n = button("Run", {{"ExecType", "WIN_COMMAND"}, {"WaitCmd", "1"}});
    // Double quotes group and are removed, so "a; touch <marker>" arrives as one argument. The
    // unquoted $(touch <marker>) is split at its blank into "$(touch" and "<marker>)". With the
    // filter value and the database name that makes five arguments. QString::arg replaces only
    // "%1", leaving the named tokens for the handler.
    const QString params = QStringLiteral("\"%AF_NAME%\" \"a; touch %1\" $(touch %1) \"%Имя БД%\"").arg(marker);
    WinCommandHandler(nullptr, script, params, n);
    EXPECT_EQ(lines(out), (QStringList{QStringLiteral("50% %user_id% off"), QStringLiteral("a; touch ") + marker,
                                       QStringLiteral("$(touch"), marker + QLatin1Char(')'),
                                       access.GetDatabaseName()}));
    EXPECT_FALSE(QFile::exists(marker));

    // Without waiting the program starts detached and the handler returns.
    QFile::remove(out);
    n->SetAttribute(QStringLiteral("WaitCmd"), QStringLiteral("0"));
    WinCommandHandler(nullptr, script, QStringLiteral("one two"), n);
    // The earlier output was removed first, otherwise this would succeed at once on the old file.
    // The wait is bounded at ten seconds because a detached program gives no signal when it ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
    EXPECT_EQ(lines(out), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(UserButtons, CommandTextIsPreparedBeforeItRuns)
{
    QStringList runs;
    // The replacement runner starts no process. It records program, arguments and the wait flag
    // joined by "|", so an empty argument list leaves "||" before "wait".
    UserCommandRunner() = [&](const QString &program, const QStringList &args, bool wait) {
        runs << program + QLatin1Char('|') + args.join(QLatin1Char('|')) + (wait ? "|wait" : "");
    };
    TCfgNode *n = button("Run", {{"ExecType", "WIN_COMMAND"}, {"WaitCmd", "1"}});
    // The placeholder is given in lower case and followed by a backslash. As the working directory
    // already ends in "/", the expected path has a single separator before "tool.sh".
    WinCommandHandler(nullptr, QStringLiteral("[workingdir]\\tool.sh"), QString(), n);
    // A command of blanks only is skipped without an error, even with parameters given, so just
    // one run is recorded.
    WinCommandHandler(nullptr, QStringLiteral("   "), QStringLiteral("x"), n);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.at(0), UserBtnWorkingDir() + QStringLiteral("tool.sh||wait"));

    // Formulas: a clear error without the formula tools, else their value.
    n->SetAttribute(QStringLiteral("CmdIsFrml"), QStringLiteral("1"));
    n->SetAttribute(QStringLiteral("PrmIsFrml"), QStringLiteral("1"));
    EXPECT_THROW(WinCommandHandler(nullptr, QStringLiteral("'a'"), QStringLiteral("'b'"), n), Exception);
    // The stub returns "name:formula", which shows which text was evaluated under which name. "p1
    // p2" is evaluated as a whole and split afterwards: "Parameters:p1 p2" becomes the arguments
    // "Parameters:p1" and "p2".
    UserBtnServices().EvaluateFormFormula = [](TOrvLightForm *, const QString &f, const QString &name) {
        return name + QLatin1Char(':') + f;
    };
    runs.clear();
    WinCommandHandler(nullptr, QStringLiteral("prog"), QStringLiteral("p1 p2"), n);
    EXPECT_EQ(runs, QStringList{QStringLiteral("Command:prog|Parameters:p1|p2|wait")});
}

TEST_F(UserButtons, VisibilityByUserList)
{
    EXPECT_THROW(UserButtonVisible(nullptr), Exception);
    TCfgNode *all = button("All", {{"AllUsers", "1"}});
    TCfgNode *some = button("Some", {{"AllUsers", "0"}, {"Users", "12,15"}});
    TCfgNode *none = button("None", {{"AllUsers", "0"}, {"Users", ""}});
    // Users 1 and 151 check that the list is compared by whole entries: "1" is part of both "12"
    // and "15", and "151" begins with "15", yet neither may see the button. An empty list with
    // AllUsers off hides it from all four.
    const struct {
        int user;
        bool all, some, none;
    } cases[] = {{12, true, true, false}, {15, true, true, false}, {1, true, false, false}, {151, true, false, false}};
    for (const auto &c : cases) {
        // The check takes no user argument; it reads the current profile user from the
        // environment, so this must be set before each round.
        KrnEnv().ProfileUserID = c.user;
        EXPECT_EQ(UserButtonVisible(all), c.all) << c.user;
        EXPECT_EQ(UserButtonVisible(some), c.some) << c.user;
        EXPECT_EQ(UserButtonVisible(none), c.none) << c.user;
    }
}

TEST_F(UserButtons, RegistryKeepsOrderAndRefusesASecondCode)
{
    TUserBtnTypeList *types = UserBtnTypes();
    // A lower bound leaves room for further types while keeping indexes 0 to 2 valid. The order
    // matters beyond this test: the editor's type box uses the same positions, 0 for WIN_COMMAND
    // and 1 for STAT.
    ASSERT_GE(types->TypeCount(), 3);
    EXPECT_EQ(types->GetTypeCode(0), QStringLiteral("WIN_COMMAND"));
    EXPECT_EQ(types->GetTypeCaption(0), QStringLiteral("Команда Windows"));
    EXPECT_EQ(types->GetTypeCode(1), QStringLiteral("STAT"));
    EXPECT_EQ(types->GetTypeCaption(2), QStringLiteral("Вызов отчета"));
    // Codes are found whatever their case; this one is registered in capitals.
    EXPECT_EQ(types->IndexOfType(QStringLiteral("vts_report")), 2);
    EXPECT_EQ(types->IndexOfType(QStringLiteral("SCRIPT")), -1);
    EXPECT_FALSE(types->GetTypeHandler(QStringLiteral("SCRIPT")));
    // The click of the light form finds the same handlers.
    EXPECT_TRUE(TExecTypeHandleClass::Find(QStringLiteral("STAT")));
    try {
        types->RegisterUserBtnType(QStringLiteral("STAT"), QStringLiteral("again"), nullptr);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("RegisterUserBtnType: code [STAT] already registered"));
    }
}

TEST_F(UserButtons, ReportAndDocumentHandlers)
{
    QStringList calls;
    // Report flags are stored as "-1" for true and "0" for false, unlike the "1" and "0" of the
    // command attributes.
    TCfgNode *n = button("Rep", {{"ReportType", "S"}, {"Preview", "-1"}, {"HideFilters", "0"}, {"Hint", "Tip"}});
    EXPECT_THROW(ReportHandler(nullptr, QStringLiteral("R1"), QString(), n), Exception);
    EXPECT_THROW(StatQueryHandler(nullptr, QStringLiteral("D1"), QString(), n), Exception);
    // For a statistical report Preview becomes a mode number, not a flag: "-1" gives 1 and "0"
    // gives 2. The batch service below takes a plain bool instead, so the same "0" arrives there
    // as 0.
    UserBtnServices().RunStatReportByName = [&](const QString &name, int mode, bool hide) {
        calls << QStringLiteral("S %1 %2 %3").arg(name, QString::number(mode), QString::number(hide));
    };
    UserBtnServices().RunBatchReportByName = [&](const QString &name, bool preview, bool hide) {
        calls << QStringLiteral("B %1 %2 %3").arg(name, QString::number(preview), QString::number(hide));
    };
    // The document's hint comes from the node's Hint attribute, hence "Tip" in the expected call.
    UserBtnServices().OpenDocument = [&](TOrvLightForm *, const QString &name, const QString &hint) {
        calls << QStringLiteral("D %1 %2").arg(name, hint);
    };
    ReportHandler(nullptr, QStringLiteral("R1"), QString(), n);
    n->SetAttribute(QStringLiteral("Preview"), QStringLiteral("0"));
    n->SetAttribute(QStringLiteral("HideFilters"), QStringLiteral("-1"));
    ReportHandler(nullptr, QStringLiteral("R2"), QString(), n);
    n->SetAttribute(QStringLiteral("ReportType"), QStringLiteral("B"));
    ReportHandler(nullptr, QStringLiteral("R3"), QString(), n);
    StatQueryHandler(nullptr, QStringLiteral("D1"), QString(), n);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("S R1 1 0"), QStringLiteral("S R2 2 1"), QStringLiteral("B R3 0 1"),
                                  QStringLiteral("D D1 Tip")}));
    n->SetAttribute(QStringLiteral("ReportType"), QStringLiteral("X"));
    try {
        ReportHandler(nullptr, QStringLiteral("R4"), QString(), n);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("VTSReportExecTypeHandler: Unknown report type"));
    }
}

// ------------------------------------------------------------------ editor

TEST_F(UserButtons, EditorLoadsAndSavesEachType)
{
    EXPECT_THROW(TfmCfgUserBtn(nullptr, nullptr), Exception);
    TCfgNode *win = button("WinBtn", {{"ExecType", "WIN_COMMAND"},
                                      {"ButtonCaption", "Run it"},
                                      {"Command", "[WorkingDir]\\tool"},
                                      {"Params", "-x"},
                                      {"CmdIsFrml", "0"},
                                      {"PrmIsFrml", "1"},
                                      {"WaitCmd", "1"},
                                      {"Hint", "Runs"},
                                      {"AllUsers", "0"},
                                      {"Users", "3,7"}});
    {
        // The form lives only in this block, so the checks after it read what was stored in the
        // node, not the state of the widgets.
        TfmCfgUserBtn f(nullptr, win);
        EXPECT_TRUE(f.windowTitle().endsWith(QStringLiteral("WinBtn")));
        EXPECT_EQ(f.cbExecType->currentIndex(), 0);
        EXPECT_EQ(f.pcTypes->currentWidget(), f.tsWinCmd);
        EXPECT_FALSE(f.pcTypes->isTabVisible(f.pcTypes->indexOf(f.tsStat)));
        EXPECT_EQ(f.edCaption->text(), QStringLiteral("Run it"));
        EXPECT_EQ(f.Command->text(), QStringLiteral("[WorkingDir]\\tool"));
        EXPECT_FALSE(f.chbCmdUseFrml->isChecked());
        EXPECT_TRUE(f.chbPrmUseFrml->isChecked());
        EXPECT_TRUE(f.chbWaitForCommand->isChecked());
        EXPECT_EQ(f.edUsers->text(), QStringLiteral("3,7"));
        f.edCode->setText(QStringLiteral("WinBtn2"));
        f.Parameters->setText(QStringLiteral("-y"));
        f.chbWaitForCommand->setChecked(false);
        f.cbEverybodyHasBtn->setChecked(true);
        f.show();
        // The click must both save and set ModalResult to 1; the attributes are compared once the
        // form is gone.
        QTest::mouseClick(f.btnOK, Qt::LeftButton);
        EXPECT_EQ(f.ModalResult, 1);
    }
    // The code field holds the node's name, so saving renames the node. The second editor below
    // relies on "WinBtn2" now being taken.
    EXPECT_EQ(win->Name(), QStringLiteral("WinBtn2"));
    EXPECT_EQ(win->GetAttribute(QStringLiteral("Params")), QStringLiteral("-y"));
    EXPECT_EQ(win->GetAttribute(QStringLiteral("WaitCmd")), QStringLiteral("0"));
    // This box was not touched in the form, so its value must survive loading and saving
    // unchanged.
    EXPECT_EQ(win->GetAttribute(QStringLiteral("PrmIsFrml")), QStringLiteral("1"));
    EXPECT_EQ(win->GetAttribute(QStringLiteral("AllUsers")), QStringLiteral("1"));
    EXPECT_EQ(win->GetAttribute(QStringLiteral("ExecType")), QStringLiteral("WIN_COMMAND"));

    TCfgNode *rep = button("RepBtn", {{"ExecType", "VTS_REPORT"},
                                      {"Command", "Month.rpt"},
                                      {"ReportType", "B"},
                                      {"HideFilters", "-1"},
                                      {"Preview", "0"}});
    {
        TfmCfgUserBtn f(nullptr, rep);
        EXPECT_EQ(f.pcTypes->currentWidget(), f.tsVtsReport);
        EXPECT_EQ(f.eVtsReport->text(), QStringLiteral("Month.rpt"));
        EXPECT_TRUE(f.rbBatch->isChecked());
        EXPECT_TRUE(f.cbHideFilters->isChecked());
        EXPECT_FALSE(f.cbShowPreview->isChecked());
        // Only the report kind and the preview are changed; HideFilters is left alone and must
        // come back as "-1".
        f.rbStat->setChecked(true);
        f.cbShowPreview->setChecked(true);
        // A sibling's name is refused and nothing closes.
        f.edCode->setText(QStringLiteral("WinBtn2"));
        EXPECT_THROW(f.SaveToNode(), Exception);
        f.edCode->setText(QStringLiteral("RepBtn"));
        f.SaveToNode();
    }
    EXPECT_EQ(rep->GetAttribute(QStringLiteral("ReportType")), QStringLiteral("S"));
    EXPECT_EQ(rep->GetAttribute(QStringLiteral("Preview")), QStringLiteral("-1"));
    EXPECT_EQ(rep->GetAttribute(QStringLiteral("HideFilters")), QStringLiteral("-1"));

    // An unknown type opens on the first; switching to STAT shows its page
    // and saves the document name.
    TCfgNode *odd = button("OddBtn", {{"ExecType", "SCRIPT"}, {"Command", "doc1"}});
    {
        TfmCfgUserBtn f(nullptr, odd);
        EXPECT_EQ(f.cbExecType->currentIndex(), 0);
        EXPECT_EQ(f.pcTypes->currentWidget(), f.tsWinCmd);
        f.cbExecType->setCurrentIndex(1);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
        // sends the signal itself to stand for the choice.
        Q_EMIT f.cbExecType->activated(1);
        EXPECT_EQ(f.pcTypes->currentWidget(), f.tsStat);
        f.eStat->setText(QStringLiteral("Patients.doc"));
        f.SaveToNode();
    }
    // Saving replaces the unknown code with the type chosen in the box.
    EXPECT_EQ(odd->GetAttribute(QStringLiteral("ExecType")), QStringLiteral("STAT"));
    EXPECT_EQ(odd->GetAttribute(QStringLiteral("Command")), QStringLiteral("Patients.doc"));
}

TEST_F(UserButtons, EditorInsertsTokensIntoTheParameters)
{
    Filters filters;
    TCfgNode *n = button("Btn", {{"ExecType", "WIN_COMMAND"}, {"Params", "-a -b"}});
    TfmCfgUserBtn f(nullptr, n);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Entries have the form "alias=title". The filters are registered before the form is built, so
    // they are there when it fills this list.
    EXPECT_TRUE(f.ActiveFilters.contains(QStringLiteral("AF_NAME=Patient name")));
    // The system token menu: one item per system value.
    ASSERT_EQ(f.pmParamLst->actions().size(), 8);
    EXPECT_EQ(f.pmParamLst->actions().at(1)->text(), QStringLiteral("%Имя БД%"));
    // Position 2 lies just after "-a", so the token must land there and not at the end. It has
    // eight characters with its "%" signs, which leaves the cursor at 10, right behind it.
    f.Parameters->setCursorPosition(2);
    f.pmParamLst->actions().at(1)->trigger();
    EXPECT_EQ(f.Parameters->text(), QStringLiteral("-a%Имя БД% -b"));
    EXPECT_EQ(f.Parameters->cursorPosition(), 2 + 8);
    // The handler expects a menu action as its sender; the form itself is not one and is refused.
    EXPECT_THROW(f.ActiveParamClick(&f), Exception);

    // The active-filter picker: type part of an alias, take the row.
    QTimer::singleShot(0, [] {
        // The timer is queued before the blocking call below and fires inside the dialog's own
        // event loop, when the dialog is the active modal widget.
        auto *dlg = qobject_cast<TFindFilterDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Typed in lower case, this matches AF_NAME but not AF_NUM, which shares only the start
        // "AF_N".
        QTest::keyClicks(dlg->fName, QStringLiteral("af_na"));
        QTest::mouseClick(dlg->bOk, Qt::LeftButton);
    });
    // The cursor is put at the start, yet the picked token ends up after "-b": unlike the system
    // menu, the picker appends to the text.
    f.Parameters->setCursorPosition(0);
    f.tbCommandClick();
    EXPECT_EQ(f.Parameters->text(), QStringLiteral("-a%Имя БД% -b%AF_NAME%"));

    // Formula buttons show while their box is ticked and an editor exists.
    EXPECT_TRUE(f.sbEdPrmFrml->isHidden());
    // The service is set after the form was built, so the button can appear only if its state is
    // worked out again when the box is clicked. Returning true accepts the text, whose outer
    // blanks check that it is trimmed before it replaces the parameters.
    UserBtnServices().EditFormulaText = [](TOrvLightForm *, const QString &, QString &text) {
        text = QStringLiteral("  'x' + 'y'  ");
        return true;
    };
    // On the box itself: the check box is wider than its text.
    QTest::mouseClick(f.chbPrmUseFrml, Qt::LeftButton, {}, QPoint(8, f.chbPrmUseFrml->height() / 2));
    EXPECT_FALSE(f.sbEdPrmFrml->isHidden());
    // The command's own box is still unticked, so an available editor alone doesn't show its
    // button.
    EXPECT_TRUE(f.sbEdCmdFrml->isHidden());
    QTest::mouseClick(f.sbEdPrmFrml, Qt::LeftButton);
    EXPECT_EQ(f.Parameters->text(), QStringLiteral("'x' + 'y'"));
}

TEST_F(UserButtons, EditUserButtonUsesTheRegisteredForm)
{
    TCfgNode *n = button("Btn", {{"ExecType", "STAT"}});
    SetUserBtnFormClass([](QWidget *o, TCfgNode *node) -> TCfgBtnForm * { return new TfmCfgUserBtn(o, node); });
    // The form factory is global, so it is cleared on every way out of the test. The guard needs a
    // name: an unnamed one would run at once.
    const auto reset = OnScopeExit([] { SetUserBtnFormClass(nullptr); });
    QTimer::singleShot(0, [] {
        // The active window may be missing or another one, depending on the platform, so the
        // search falls back to a visible top-level editor.
        auto *f = qobject_cast<TfmCfgUserBtn *>(QApplication::activeWindow());
        if (!f)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<TfmCfgUserBtn *>(w); c && c->isVisible())
                    f = c;
        ASSERT_NE(f, nullptr);
        f->eStat->setText(QStringLiteral("Doc.stat"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    // This call blocks until the queued click on OK closes the form, and returns its result, 1.
    EXPECT_EQ(EditUserButton(nullptr, n), 1);
    EXPECT_EQ(n->GetAttribute(QStringLiteral("Command")), QStringLiteral("Doc.stat"));
}

} // namespace test_userbuttons_cpp
