// The message list on a display (for example under xvfb-run): the folder
// tree, the inbox with unread, important, moderation and read rows, and
// under the grid the view of a reply with its receivers (read marks), the
// message it answers, two answers and a body with a quoted table
// (msglist.png), then the sent folder (msglist_sent.png):
// msglist_shots <folder> writes them there and lists what each shows.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/msglistform.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/messaging/ui/msgview.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/proto/shots/shotsupport.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include "orv_lib/common/lang/lc.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

namespace msglist_shots_cpp {

// A reply quoting the question in a table, as the editor writes it.
const char *QuoteBody =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Liberation Sans;}}"
    "{\\colortbl;\\red0\\green0\\blue128;\\red235\\green240\\blue250;}"
    "\\pard\\f0\\fs20 \\'c4\\'ee\\'e1\\'f0\\'fb\\'e9 \\'e4\\'e5\\'ed\\'fc! \\'d0\\'e5\\'e7\\'f3\\'eb\\'fc\\'f2\\'e0\\'f2\\'fb "
    "\\'e3\\'ee\\'f2\\'ee\\'e2\\'fb, \\'f1\\'ec. \\'ed\\'e8\\'e6\\'e5.\\par"
    "\\pard\\trowd\\trgaph90\\clbrdrl\\brdrs\\brdrw30\\brdrcf1\\clcbpat2\\cellx7000"
    "\\pard\\intbl{\\i\\cf1 > \\'cf\\'f0\\'e8\\'f8\\'eb\\'e8\\'f2\\'e5, \\'ef\\'ee\\'e6\\'e0\\'eb\\'f3\\'e9\\'f1\\'f2\\'e0, "
    "\\'e0\\'ed\\'e0\\'eb\\'e8\\'e7 \\'ea\\'f0\\'ee\\'e2\\'e8 \\'ef\\'e0\\'f6\\'e8\\'e5\\'ed\\'f2\\'e0 1024.}\\cell\\row"
    "\\pard \\'c3\\'e5\\'ec\\'ee\\'e3\\'eb\\'ee\\'e1\\'e8\\'ed 132 \\'e3/\\'eb, \\'eb\\'e5\\'e9\\'ea\\'ee\\'f6\\'e8\\'f2\\'fb "
    "6,1.\\par}";

// Gives each MSG_RECEIVING row its key. It runs on across calls of message(), so recipients of
// different messages never share an id: the single recipient of 101 takes 1000 and the five of 102
// take 1001 to 1005.
int nextReceiving = 1000;

// Returns the id it was given so that a later call can pass it as source; that is how question,
// reply and answers are chained. A message has to be inserted before its id is used this way. The
// id is chosen by the caller and must be new.
int message(TDBAccess &a, int id, int sender, const QString &subject, const QString &created, int priority,
            const QList<QList<int>> &to, int source = 0, const QString &body = QString())
{
    // The arg() calls run one after another over the text built so far, so a subject holding a
    // percent sign and a digit would be taken for a marker by the later calls. The body goes in
    // with the last call and is not scanned again. A source of 0 and an empty body are both
    // written as null.
    a.ExecSQL(QStringLiteral("insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, "
                             "PRIORITY, RESOURCE_ID, DEAD_DATE_TIME, SENDER_TYPE, DELETED, SOURCE, BODY) "
                             "values(%1, %2, %3, 0, %4, %5, 0, getdate() + 30, 0, 0, %6, %7)")
                  .arg(id)
                  .arg(sender)
                  .arg(SqlStr(created), SqlStr(subject))
                  .arg(priority)
                  .arg(source > 0 ? QString::number(source) : QStringLiteral("null"),
                       body.isEmpty() ? QStringLiteral("null") : SqlStr(body)));
    // Each recipient: user, read, waiting for moderation.
    for (const QList<int> &r : to)
        a.ExecSQL(QStringLiteral("insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, "
                                 "SAVED, USER_TYPE, EXTERNAL_SEND_STATUS, MODERATION_REQUIRED) "
                                 "values(%1, %2, %3, %4, 0, 0, 0, 0, %5)")
                      .arg(nextReceiving++)
                      .arg(id)
                      .arg(r.value(0))
                      .arg(r.value(1))
                      .arg(r.value(2)));
    return id;
}

// Sets up database, settings, windows and message interface, then inserts the messages, and only
// then creates the form. The result is 0 if the window was exposed and both screen grabs
// succeeded; the printed listing is there to be read and does not change the result.
int shots(TDBAccess &a, const shotsupport::TShotProgram &program, QTextStream &out)
{
    setupmods_fixture::PrepareSetupModsDb(a);
    msgstore_db::PrepareMsgStoreDb(a);
    // User 2 is the reader throughout: the same number goes to SignInMsgUser below, and the
    // messages are built around it, as a recipient of 102, 104, 105, 106 and 108 and as the sender
    // of 101 and 103.
    a.OnGetUserID = [] { return 2; };
    a.DetermineUserID();
    TDBAccess::RegisterDefaultDBAccess(&a);
    // One batch of statements parted only by blanks, which Transact-SQL accepts. Users 5 and 6 are
    // inserted because messages below use them as senders and recipients.
    a.ExecSQL(QString::fromUtf8("update MEDECINS set NOM = 'Иванова А. П.' where MEDECINS_ID = 1 "
                                "update MEDECINS set NOM = 'Петров С. И.' where MEDECINS_ID = 2 "
                                "update MEDECINS set NOM = 'Сидорова Е. В.' where MEDECINS_ID = 3 "
                                "update MEDECINS set NOM = 'Кузнецов Д. А.' where MEDECINS_ID = 4 "
                                "insert MEDECINS values(5, 'Морозова Н. С.') insert MEDECINS values(6, 'Волков И. Р.')"));
    KrnEnv().UserNameFields = QStringLiteral("NOM");
    // The path keeps its trailing slash, and the folder is made before WriteMsgDocuments is given
    // it.
    const QString docs = program.FormsRoot() + QStringLiteral("docs/");
    QDir().mkpath(docs);
    KrnEnv().SharedDocsPath = docs;
    msgstore_db::WriteMsgDocuments(docs);
    RegisterStatQueryDesigner([] { return std::make_unique<msgstore_db::TMsgDocDesigner>(); });
    msgstore_db::SignInMsgUser(a, 2, true);
    InitCommonConfigUnit();
    InitMessagingWindows();
    DefineSettingsRights(nullptr);
    MsgInitDefault(&a);
    // The waits below run the event loop, where a running timer would fire and could change the
    // list between the set-up and the shot.
    GetMsgInterface()->PollTimer->stop();

    const auto u = [](const char *t) { return QString::fromUtf8(t); };
    // The question the user asked, its reply (with two answers to it) and
    // the other rows of the inbox.
    const int asked = message(a, 101, 2, u("Анализ крови пациента 1024"), QStringLiteral("2026-12-18 09:10:00"), 0,
                              {{1, 1, 0}});
    // The recipients mix both read marks, so the view has both kinds to show: 3 and 5 have read
    // it, while 2, 4 and 6 have not. Its source is 101, and the next two messages name it as
    // theirs.
    const int reply = message(a, 102, 1, u("Re: Анализ крови пациента 1024"), QStringLiteral("2026-12-18 11:25:00"),
                              1, {{2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}}, asked, u(QuoteBody));
    message(a, 103, 2, u("Спасибо"), QStringLiteral("2026-12-18 12:00:00"), 0, {{1, 1, 0}},
            reply);
    message(a, 104, 3, u("Повторить анализ"), QStringLiteral("2026-12-18 12:40:00"), 0, {{2, 1, 0}}, reply);
    message(a, 105, 4, u("Совещание в четверг в 14:00"), QStringLiteral("2026-12-19 08:00:00"), 0, {{2, 0, 0}});
    message(a, 106, 5, u("Перевод пациента в палату 12"), QStringLiteral("2026-12-19 09:30:00"), 1, {{2, 1, 0}});
    // The one recipient row with the third value set, so the one waiting for moderation. It is
    // addressed to user 4, not to the signed-in user.
    message(a, 107, 6, u("Объявление для всех отделений"), QStringLiteral("2026-12-19 10:05:00"), 0, {{4, 0, 1}});
    message(a, 108, 3, u("График дежурств на январь"), QStringLiteral("2026-12-19 10:45:00"), 0, {{2, 1, 0}});

    auto *list = TDBListForm::CreateListOf<TMsgListForm>(
        nullptr, [](TDBListForm *Owner) -> TDBData * { return CreateDataModule<TMsgDataModule>(Owner); }, false,
        false, true, GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("MessageList")), QString());
    list->move(20, 20);
    list->show();
    // From here on each check stands to the left of "&& ok", so a step still runs after an earlier
    // one failed and the second picture is attempted even if the first was not saved.
    bool ok = QTest::qWaitForWindowExposed(list);
    list->resize(1180, 760);
    // QSplitter scales these numbers to the room it has, so they act as proportions. Here 230 and
    // 950 add up to the window's width of 1180.
    list->Splitter1->setSizes({230, 950});
    list->MsgSplitter->setSizes({250, 480});
    list->TV->setCurrentItem(list->TV->topLevelItem(0));
    TDBCache *c = list->Cache();
    // The test documents carry no grid columns: the shot gives them.
    shotsupport::SetColumns(list->Grid,
                            {{"SUBJECT", "Subject"}, {"CREATE_DATE_TIME", "Created"}, {"PRIORITY", "Priority"},
                             {"Readed", "Read"}},
                            200);
    // The reply becomes the current record before the controls are updated, since it is the
    // message with a source, answers and a quoted body to show.
    c->Locate(QStringLiteral("MSG_MESSAGES_ID"), reply, 0);
    list->UpdateControls();
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("msglist.png"))) && ok;
    TMsgView2Frame *v = list->MsgView;
    out << "msglist.png: \"" << list->windowTitle() << "\" " << list->width() << "x" << list->height() << "\n";
    for (int i = 0; i < list->TV->topLevelItemCount(); ++i)
        out << "  folder \"" << list->TV->topLevelItem(i)->text(0) << "\"\n";
    // The walk moves the cache's current record through all rows, and the bound controls should
    // not follow each step.
    c->DisableControls();
    for (c->First(); !c->Eof(); c->Next()) {
        // The handler receives these by reference, so they start from the plain window colours for
        // every row; otherwise the colours of one row could carry over to the next.
        TColor font = clWindowText, back = clWindow;
        QString text;
        list->GridGetCellParams(list->Grid, QStringLiteral("SUBJECT"), font, back, text, false);
        // Qt::hex stays in force on the stream until Qt::dec. Without the switch back, the id of
        // the next row would come out in hex too, 102 as 66.
        out << "  row " << c->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger() << " \""
            << c->FieldByName(QStringLiteral("SUBJECT"))->AsString() << "\" font " << Qt::hex << font << " back "
            << back << Qt::dec << "\n";
    }
    // Back to the reply while the controls are still disabled, because the loop ended past the
    // last row and the labels read below belong to the reply.
    c->Locate(QStringLiteral("MSG_MESSAGES_ID"), reply, 0);
    c->EnableControls();
    out << "  caption \"" << v->CaptionLabel->text() << "\"\n";
    // The end of the text is the label's x plus the width of its text in the label's font: a label
    // at 10 with a text 200 wide ends at 210. Printed beside the button's x, it lets a reader see
    // whether the names would run into the button.
    out << "  receivers \"" << v->ReceiversLabel->text() << "\" ends at "
        << v->ReceiversLabel->x() + QFontMetrics(v->ReceiversLabel->font()).horizontalAdvance(v->ReceiversLabel->text())
        << ", button at " << v->UnreadButton->x() << (v->UnreadButton->isVisible() ? " (shown)" : " (hidden)") << "\n";
    out << "  source " << (v->SourcePanel->isVisible() ? "shown" : "hidden") << " \"" << v->SourceLink->text() << "\"\n";
    for (const TMsgLinkLabel *l : v->AnswerLabels())
        out << "  answer " << l->Tag << " \"" << l->text() << "\"\n";

    // The folder is picked by its place in the tree, so a change in the order of the folders
    // changes what this shot shows.
    list->TV->setCurrentItem(list->TV->topLevelItem(2));
    // The test documents carry no grid columns: the shot gives them.
    shotsupport::SetColumns(list->Grid,
                            {{"SUBJECT", "Subject"}, {"CREATE_DATE_TIME", "Created"}, {"PRIORITY", "Priority"}}, 200);
    list->UpdateControls();
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("msglist_sent.png"))) && ok;
    // The cache is asked for again instead of using c, so the count does not rely on both folders
    // being served by the same object.
    out << "msglist_sent.png: " << list->Cache()->RecordCount() << " sent rows, moderation button "
        << (list->ModerationBtn->isVisible() ? "shown" : "hidden") << "\n";
    out.flush();
    // The form goes first, while the windows unit, the texts and the default database access it
    // was created with are still there. The access is only unregistered here, as it belongs to the
    // caller.
    delete list;
    FinalizeMessagingWindows();
    FreeMsgLc();
    // An empty function takes the place of the factory set above, so the test designer is not left
    // registered.
    RegisterStatQueryDesigner({});
    TDBAccess::UnregisterDefaultDBAccess(&a);
    return ok ? 0 : 1;
}

} // namespace msglist_shots_cpp

// The database object owns the access that shots() works with, so it has to live until shots() has
// returned.
int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    shotsupport::TShotDatabase db(QStringLiteral("msglistshot"));
    return msglist_shots_cpp::shots(db.Access(), program, program.Out);
}
