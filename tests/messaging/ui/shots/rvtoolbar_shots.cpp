// The rich-text toolbar on a display (for example under xvfb-run):
//   rvtoolbar_shots <folder>
// writes rvtoolbar_styles.png (an editor with its toolbar, the style list
// dropped down: the styles drawn in their fonts and colours, then the two
// command entries), rvtoolbar_fonts.png (the font name box dropped down),
// rvtoolbar_inserttable.png and rvtoolbar_splitcells.png (the two table
// dialogs).  Prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvdmtoolbar.h"
#include "orv_lib/messaging/ui/rvtabledialogs.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/ui/rtuserschema.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace rvtoolbar_shots_cpp {

// Puts a new style under the common styles. A negative BackColor means no background and turns
// ApplyBackColor off; 0 cannot serve for that, as it is a colour itself, black. The cast of the
// group's EditProps is unchecked, so the group must really carry a TDynamicGroupEditProps. Apply
// comes last, once the new node has its values.
void addStyle(const QString &Caption, const QString &Font, int BackColor = -1)
{
    TCfgNode *group = TStylesCenter::CommonStyles();
    auto *props = static_cast<TDynamicGroupEditProps *>(group->EditProps());
    TCfgNode *s = props->AddChild(group, QString(), Caption);
    s->GetNode(QStringLiteral("Font"))->SetAsString(Font);
    if (BackColor >= 0)
        s->GetNode(QStringLiteral("BackColor"))->SetAsInteger(BackColor);
    else
        s->GetNode(QStringLiteral("ApplyBackColor"))->SetAsBoolean(false);
    group->Apply(true);
}

// Grabs the screen once the dialog that opens next is shown, then closes it.
void shootDialog(shotsupport::TShotProgram &Program, const QString &Name, bool &Ok)
{
    // Has to be called before the action that opens the dialog, since trigger() blocks until the
    // dialog closes and the timer fires within its event loop. Name is captured by value because
    // this function has returned by then; Program and Ok are references to locals of main, which
    // live on.
    QTimer::singleShot(0, [&Program, Name, &Ok] {
        auto *d = qobject_cast<TRVTableSizeDialog *>(QApplication::activeModalWidget());
        // Both table dialogs are of this one class, so the cast serves either of them. If another
        // window or none is modal, the run counts as failed and no picture is written.
        if (!d) {
            Ok = false;
            return;
        }
        Ok = QTest::qWaitForWindowExposed(d) && Ok;
        Ok = shotsupport::GrabScreen(Program.File(Name)) && Ok;
        Program.Out << Name << ": \"" << d->windowTitle() << "\" " << d->edRows->value() << " x "
                    << d->edColumns->value() << "\n";
        // Ends the modal loop, so the trigger() waiting in main can return.
        d->reject();
    });
}

} // namespace rvtoolbar_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, 0);
    QTemporaryDir profile;
    // The profile path is a new, empty temporary folder, set before the configuration is
    // initialised, so a run does not start from settings stored by an earlier one. QTemporaryDir
    // removes the folder when main ends.
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    InitCommonConfigUnit();
    InitMessagingWindows();
    // A signed-in nurse (user 100) with the rights schema's defaults.
    shotsupport::TShotDatabase db(QStringLiteral("rvtoolbar"));
    TDBAccess &access = db.Access();
    // The user row 9 ties MEDECINS_ID 100 to role 7. The DATA columns stay null, so neither the
    // role nor the user brings stored rights.
    for (const char *sql : {"create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)",
                            "create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID "
                            "int, DATA image)",
                            "create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)",
                            "insert into RT_ROLE values (7, 'NURSE', null)",
                            "insert into RT_USER values (9, 100, 7, null)"})
        access.ExecSQL(QString::fromLatin1(sql));
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    TdmOrvUserRightsSchema::EnsureSchema();
    // The 100 is the MEDECINS_ID of the row above, not its RT_USER_ID of 9. The tables and the
    // schema must be there first, and the right set on the next line needs the profile loaded
    // here.
    LoadCurrentUserRights(100, &access);
    CurrentUserProfile()->GetValue(QStringLiteral("settingsStyles"))->SetAsBoolean(true);

    TStylesCenter *center = StylesCenter();
    // The results of these three calls are dropped. They stand before the addStyle calls, so any
    // style they create would come ahead of the three added below.
    center->GetDefaultStyleName();
    center->GetLinkStyleName();
    center->GetQuoteStyleNode();
    rvtoolbar_shots_cpp::addStyle(QString::fromUtf8("Заголовок"), QStringLiteral("Liberation Sans#14#1#0#0#0#8388608#204"));
    // The one style with a background; the other two leave BackColor at -1 and so take the branch
    // that turns it off.
    rvtoolbar_shots_cpp::addStyle(QString::fromUtf8("Важно"), QStringLiteral("Liberation Serif#11#1#1#0#0#255#204"),
                                  0x00CCFFFF);
    rvtoolbar_shots_cpp::addStyle(QString::fromUtf8("Код"), QStringLiteral("Liberation Mono#10#0#0#0#0#32768#204"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Rich-text toolbar"));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *edit = new TRichEdit2(&window);
    // Created without a parent and given one after SetEdit. From then on the window owns the
    // toolbar as it owns the editor and the layout, so nothing here is deleted by hand.
    auto *bar = new TRVToolBar(nullptr, true, true);
    bar->SetEdit(edit);
    bar->setParent(&window);
    layout->addWidget(bar);
    // The stretch of 1 gives the editor all the spare height, while the toolbar keeps its own.
    layout->addWidget(edit, 1);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSize(12);
    bar->ApplyDefaultFont(font);
    edit->setPlainText(QString::fromUtf8("Пациентка осмотрена, жалоб нет.\nНазначения без изменений."));
    window.resize(820, 420);
    window.move(30, 30);
    window.show();
    bool ok = QTest::qWaitForWindowExposed(&window);

    bar->Actions()->actEditStyles->trigger();
    QAbstractItemView *list = bar->cmbStyles->view();
    // A popup need not be on the screen as soon as it is asked for, so the shot waits until its
    // view is visible; a timeout makes the run fail but the picture is still taken.
    ok = QTest::qWaitFor([&] { return list->isVisible(); }) && ok;
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("rvtoolbar_styles.png"))) && ok;
    program.Out << "rvtoolbar_styles.png:";
    for (int i = 0; i < bar->cmbStyles->count(); ++i)
        program.Out << " \"" << bar->cmbStyles->itemText(i) << "\"";
    program.Out << "\n";
    bar->cmbStyles->hidePopup();

    // findText gives -1 where this font is not installed, which leaves the box without a current
    // item; the name printed below tells which case it was.
    bar->cmbFont->setCurrentIndex(bar->cmbFont->findText(QStringLiteral("Liberation Serif")));
    bar->cmbFont->showPopup();
    ok = QTest::qWaitFor([&] { return bar->cmbFont->view()->isVisible(); }) && ok;
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("rvtoolbar_fonts.png"))) && ok;
    program.Out << "rvtoolbar_fonts.png: " << bar->cmbFont->count() << " fonts, \"" << bar->cmbFont->currentText()
                << "\"\n";
    bar->cmbFont->hidePopup();

    rvtoolbar_shots_cpp::shootDialog(program, QStringLiteral("rvtoolbar_inserttable.png"), ok);
    bar->Actions()->rvActionInsertTable->trigger();

    // textCursor() returns a copy, so moving it and inserting the table does not move the editor's
    // own caret; setTextCursor below does that.
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::End);
    QTextTable *table = c.insertTable(3, 4);
    QTextCursor merge = table->cellAt(0, 0).firstCursorPosition();
    // KeepAnchor leaves the anchor in cell (0, 0) and moves only the position to (1, 2). The
    // selection covers rows 0 to 1 and columns 0 to 2, so six cells of the 3 by 4 table become
    // one, which gives the split command a merged cell to work on.
    merge.setPosition(table->cellAt(1, 2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    table->mergeCells(merge);
    edit->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    // The table commands follow the caret once its events are handled.
    QAction *split = bar->Actions()->rvActionTableSplitCells;
    // Triggering a disabled action does nothing, so without this wait the split dialog might never
    // open.
    ok = QTest::qWaitFor([split] { return split->isEnabled(); }) && ok;
    rvtoolbar_shots_cpp::shootDialog(program, QStringLiteral("rvtoolbar_splitcells.png"), ok);
    split->trigger();
    // If the action opened no dialog, the timer queued by shootDialog has not fired yet and ok is
    // unchanged; the missing picture is what shows the failure.
    ok = QFile::exists(program.File(QStringLiteral("rvtoolbar_splitcells.png"))) && ok;

    program.Out.flush();
    // The window lives on the stack until main returns, after both finalizers, so it is taken off
    // the screen before they run.
    window.hide();
    FinalizeMessagingWindows();
    FinalizeAllConfig();
    return ok ? 0 : 1;
}
