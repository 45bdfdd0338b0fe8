// The message editor on a display (for example under xvfb-run): a new
// message being composed, its recipients chosen, the rich-text toolbar and
// a typed body (msgedit_new.png), then a received reply whose body quotes
// the question, with the source panel and the reminder menu dropped down
// (msgedit_received.png), and its receiving page with the grid's marker
// column (msgedit_receivers.png): msgedit_shots <folder> writes them there
// and lists what each shows.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "tests/support/no_rt_params.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/msgeditform.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/proto/shots/shotsupport.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace msgedit_shots_cpp {

// Fills a test database, signs in user 2 and opens the message editor three times: to picture a
// new message, to produce the RTF body of a reply that quotes a question, and to picture that
// reply as received. The body taken from the second editor is inserted as a row that the third one
// loads, so the sections of shots have to run in this order. A single flag gathers the result of
// the waits and grabs and becomes the exit code, while describe prints the state of the controls
// next to each picture of the message page.
QString u(const char *t) { return QString::fromUtf8(t); }

// Reads the live controls, so the form must be on screen with its message page in front:
// isVisible() is false for a child of a hidden form or of a tab page that is not current. That is
// why shots calls it before switching to the receiving page.
void describe(QTextStream &out, const char *file, TMsgEditForm *e)
{
    out << file << ": \"" << e->windowTitle() << "\" " << e->width() << "x" << e->height() << "\n";
    out << "  subject \"" << e->SUBJECT->text() << "\", recipients \"" << e->RecipientLookup->SelectedKeys().join(',')
        << "\" (" << e->RecipientLookup->Code->currentText() << ")\n";
    out << "  toolbar " << (e->RichToolBar && e->RichToolBar->isVisible() ? "shown" : "hidden") << ", send button \""
        << e->BtnSend->text() << "\" " << (e->BtnSend->isVisible() ? "shown" : "hidden") << " at "
        << e->BtnSend->x() << ", reminder \"" << e->RememberButton->text() << "\" "
        << (e->RememberButton->isVisible() ? "shown" : "hidden") << "\n";
    out << "  source panel " << (e->pnlSource->isVisible() ? "shown" : "hidden") << " \"" << e->SourceLink->text()
        << "\", delete-source box " << (e->cbxDeleteSourceMessageAfterReply->isVisible() ? "shown" : "hidden")
        << ", read box " << (e->Readed->isChecked() ? "checked" : "clear") << "\n";
}

int shots(TDBAccess &a, const shotsupport::TShotProgram &program, QTextStream &out)
{
    setupmods_fixture::PrepareSetupModsDb(a);
    msgstore_db::PrepareMsgStoreDb(a);
    // The callback has to be in place before DetermineUserID asks for the id. User 2 is used
    // throughout: signed in below, sender of message 101 and a recipient of message 102.
    a.OnGetUserID = [] { return 2; };
    a.DetermineUserID();
    TDBAccess::RegisterDefaultDBAccess(&a);
    // One batch of four statements; the space that ends each literal keeps them apart once the
    // compiler joins them. NOM is the column that UserNameFields names below.
    a.ExecSQL(u("update MEDECINS set NOM = 'Иванова А. П.' where MEDECINS_ID = 1 "
                "update MEDECINS set NOM = 'Петров С. И.' where MEDECINS_ID = 2 "
                "update MEDECINS set NOM = 'Сидорова Е. В.' where MEDECINS_ID = 3 "
                "update MEDECINS set NOM = 'Кузнецов Д. А.' where MEDECINS_ID = 4"));
    // The lookups search the users' table by its metadata.
    msgstore_db::DescribeMsgUsers(a);
    KrnEnv().UserNameFields = QStringLiteral("NOM");
    const QString docs = program.FormsRoot() + QStringLiteral("docs/");
    // The folder must exist before WriteMsgDocuments writes into it; mkpath also creates missing
    // parents.
    QDir().mkpath(docs);
    KrnEnv().SharedDocsPath = docs;
    msgstore_db::WriteMsgDocuments(docs);
    RegisterStatQueryDesigner([] { return std::make_unique<msgstore_db::TMsgDocDesigner>(); });
    SetRtParamLoader([] { return new test_support::TNoRtParams(); }, nullptr);
    // The settings first, then the rights schema: it then holds the common
    // styles' right the toolbar asks for.
    InitCommonConfigUnit();
    InitMessagingWindows();
    msgstore_db::SignInMsgUser(a, 2, false);
    CurrentUserProfile()->GetValue(QStringLiteral("settingsStyles"))->SetAsBoolean(true);
    MsgInitDefault(&a);
    MsgUserIds()->AddValue(2);
    // The waits below run the event loop, so a running poll timer could fire in the middle of a
    // shot.
    GetMsgInterface()->PollTimer->stop();

    // ---- a new message
    TMsgEditForm::LastRecipients() = QStringLiteral("3,4");
    // Key 0 opens a new message. LastRecipients is set before the call because nothing later in
    // this section hands users 3 and 4 to the form.
    auto *e = qobject_cast<TMsgEditForm *>(OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), 0, false, nullptr, nullptr, true));
    // The subject is written to the cache's field, while describe reads it back from the SUBJECT
    // control.
    e->EditCache->FieldByName(QStringLiteral("SUBJECT"))->SetAsString(u("Перевод пациента 1024 в палату 12"));
    e->move(20, 20);
    e->resize(900, 620);
    e->show();
    bool ok = QTest::qWaitForWindowExposed(e);
    e->RichEdit->setFocus();
    e->RichEdit->insertPlainText(u("Коллеги, пациент 1024 переводится сегодня после обеда. Прошу подготовить "
                                   "выписку и результаты анализов."));
    // The grab comes before && ok, so a failed wait still leaves a picture to look at; the same
    // order is kept for the later shots.
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("msgedit_new.png"))) && ok;
    describe(out, "msgedit_new.png", e);
    delete e;

    // ---- a received reply quoting the question
    const int asked = 101, reply = 102;
    // The question, sent by user 2 to user 1. Its creation time is fixed so that the pictures stay
    // the same, but the expiry is counted from the server's clock and so lies 30 days ahead
    // whenever the program runs.
    a.ExecSQL(u("insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, PRIORITY, "
                "RESOURCE_ID, DEAD_DATE_TIME, SENDER_TYPE, DELETED) values(101, 2, '2026-12-18 09:10:00', 0, "
                "'Анализ крови пациента 1024', 0, 0, getdate() + 30, 0, 0)"));
    a.ExecSQL(QStringLiteral("insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, SAVED, "
                             "USER_TYPE, EXTERNAL_SEND_STATUS, MODERATION_REQUIRED) values(1000, 101, 1, 1, 0, 0, 0, "
                             "0, 0)"));
    // The body as the editor writes a quote.
    auto *writer = qobject_cast<TMsgEditForm *>(OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), 0, false, nullptr, nullptr, true));
    writer->RichEdit->insertPlainText(u("Добрый день! Результаты готовы:"));
    // The quote carries id 101, the same number the reply row below holds in SOURCE.
    writer->InsertQuote(u("Пришлите, пожалуйста, анализ крови пациента 1024."), asked);
    writer->RichEdit->insertPlainText(u("Гемоглобин 132 г/л, лейкоциты 6,1."));
    // Taken before the editor is deleted, since the text lives in its control.
    const QString body = writer->RichEdit->SaveRtf();
    delete writer;
    // %1 stands without quotes in the statement because SqlStr supplies the whole literal, quotes
    // included.
    a.ExecSQL(u("insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, PRIORITY, "
                "RESOURCE_ID, DEAD_DATE_TIME, SENDER_TYPE, DELETED, SOURCE, BODY) values(102, 1, '2026-12-18 "
                "11:25:00', 0, 'Re: Анализ крови пациента 1024', 1, 0, getdate() + 30, 0, 0, 101, %1)")
                  .arg(SqlStr(body)));
    // Two recipients of the reply: user 2 has not read it (READED 0), user 3 has (READED 1).
    a.ExecSQL(QStringLiteral("insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, SAVED, "
                             "USER_TYPE, EXTERNAL_SEND_STATUS, MODERATION_REQUIRED) values(1001, 102, 2, 0, 0, 0, 0, "
                             "0, 0), (1002, 102, 3, 1, 0, 0, 0, 0, 0)"));
    // The key is the message id negated, -102, where the two earlier calls passed 0 for a new
    // message.
    auto *r = qobject_cast<TMsgEditForm *>(
        OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), -reply, false, nullptr, nullptr, true));
    r->move(20, 20);
    r->resize(900, 620);
    r->show();
    ok = QTest::qWaitForWindowExposed(r) && ok;
    // popup() returns at once, unlike exec(), so the code can go on to take the picture. The point
    // is the button's lower left corner in screen coordinates, which makes the menu hang under it.
    r->RememberMenu->popup(r->RememberButton->mapToGlobal(QPoint(0, r->RememberButton->height())));
    // A timeout after 3000 ms only clears ok; the shot is still taken.
    ok = QTest::qWaitFor([&] { return r->RememberMenu->isVisible(); }, 3000) && ok;
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("msgedit_received.png"))) && ok;
    describe(out, "msgedit_received.png", r);
    for (QAction *item : r->RememberMenu->actions())
        out << "  reminder item \"" << item->text() << "\"" << (item->isEnabled() ? "" : " (disabled)") << "\n";
    // Hidden before the page changes so that the menu does not cover the receivers' grid in the
    // next picture.
    r->RememberMenu->hide();
    // ---- its receiving page: the marker column, then the recipients
    r->Pages->setCurrentWidget(r->tsReceiving);
    // The grid becomes visible only once its page is the current one.
    ok = QTest::qWaitFor([&] { return r->ReceiversGrid->isVisible(); }, 3000) && ok;
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("msgedit_receivers.png"))) && ok;
    out << "msgedit_receivers.png: the page \"" << r->Pages->tabText(r->Pages->indexOf(r->tsReceiving)) << "\", "
        << r->ReceivingCache->RecordCount() << " rows, first column "
        << (r->ReceiversGrid->MarkerColumn() && r->ReceiversGrid->MarkerColumn()->Index() == 0 ? "the marker" : "not the marker")
        << "\n";
    out.flush();
    // The form goes before the messaging units it works with are finalized.
    delete r;
    FinalizeMessagingWindows();
    FreeMsgLc();
    // Empties the two hooks set at the start, the parameter loader and the query designer.
    SetRtParamLoader({}, nullptr);
    RegisterStatQueryDesigner({});
    // The access object belongs to main's database, which is destroyed soon after this function
    // returns, so it must not stay registered as the default.
    TDBAccess::UnregisterDefaultDBAccess(&a);
    return ok ? 0 : 1;
}

} // namespace msgedit_shots_cpp

// The database is declared after the program object and is therefore destroyed first. Both outlive
// the call to shots, which only borrows them.
int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    shotsupport::TShotDatabase db(QStringLiteral("msgeditshot"));
    return msgedit_shots_cpp::shots(db.Access(), program, program.Out);
}
