// The message builder on the stand-in's message store: recipients texts,
// the date rules, the direct send (one block of keys, one transaction,
// rolled back whole), bodies with links, replies and replies to all,
// attachments and the way to the (fake) message editor.
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/messaging/msgbuilder_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace test_msgbuilder_cpp {

// Adds the helpers these tests share on top of the fixture, which supplies the database access,
// the provider, the fake editor's log and the switches that steer that editor. Those are members
// of the fixture, so a test that opens several editors resets the log between them.
class MsgBuilder : public msgbuilder_fixture::MsgBuilderDb
{
protected:
    // The full call with the editor shown (or not) and nothing else but the
    // recipients, subject and attachments.
    int build(TMsgBuilder &b, const QString &to, bool editor, const QStringList &files = {})
    {
        // The zeros after the first flag are the creation, end and delivery times and the days to
        // live. Zeros hand these over to the builder's own date rules, which DatesFollowTheirRules
        // pins down.
        return b.Build(to, false, 0, 0, 0, 0, QStringLiteral("subject"), QString(), 0, 0, nullptr, QString(), editor,
                       0, files);
    }
    // Writes recipients as kind:id:name parted by spaces, the same form as the rows in the
    // editor's log, so the two can be compared directly. A recipient without a name ends in a
    // colon: kind 0, id 5 gives "0:5:".
    static QString ids(const TMsgUsersInfo &users)
    {
        QStringList r;
        for (const TMsgUserInfo &u : users.Items)
            r << QStringLiteral("%1:%2:%3").arg(u.Kind).arg(u.ID).arg(u.Name);
        return r.join(QLatin1Char(' '));
    }
    // A message's row as loaded for the list or the editor.
    std::unique_ptr<TDBCache> sourceRow(int id)
    {
        // A row that can't be loaded marks the test as failed, but the cache is still handed back
        // and the test goes on with it.
        std::unique_ptr<TDBCache> c = NewMsgCache(&access);
        EXPECT_TRUE(c->LoadKey(QStringLiteral("MSG_MESSAGES"), QStringLiteral("MSG_MESSAGES_ID"), {id}));
        return c;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        // The file lies in the fixture's own temporary directory, so two files of one test need
        // different names. Its bytes are complete once the local QFile is destroyed on return,
        // which closes it.
        const QString path = files.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray bytes(const QString &path)
    {
        // The word "missing" stands in for a file that can't be opened, so a comparison tells an
        // absent file from an empty one and the failure output shows which it was.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }
    // Holds the files to be attached. QTemporaryDir deletes its directory with the fixture, so
    // these sources need no clean-up in the tests.
    QTemporaryDir files;
};

TEST_F(MsgBuilder, RecipientsTextKeepsIntegersAboveZeroOnce)
{
    // In "5,0,x,-3,7" the x is no integer while 0 and -3 are not above zero, which leaves 5 and 7.
    // Blanks around a number are accepted, but "12abc", "2.5" and "0x10" are dropped whole and not
    // read up to the first bad character.
    const struct
    {
        const char *text;
        const char *recipients;
        bool none;
    } cases[] = {
        {"5,0,x,-3,7", "0:5: 0:7:", false},
        {"5,5,7,5", "0:5: 0:7:", false},
        {" 3 , 4 ,,", "0:3: 0:4:", false},
        {"12abc,2.5,0x10", "", true},
        {"0,-1", "", true},
        {"", "", true},
    };
    // Gives the editor an earlier choice to fall back on. Without it, a case that names nobody
    // could not be told from one whose rows were wiped.
    lastChosen = {QStringLiteral("9")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        log = {};
        TMsgBuilder b(&access);
        // With the editor shown, a text without a usable recipient is no error: Build returns the
        // same 777 as for the other texts. The direct send refuses such a text, see
        // FailedSendLeavesNothing.
        EXPECT_EQ(build(b, QLatin1String(c.text), true), 777);
        EXPECT_EQ(ids(b.Recipients), QLatin1String(c.recipients));
        EXPECT_EQ(b.NoRecipients, c.none);
        // The editor's rows are the recipients; none named leaves the
        // recipients last chosen in the editor.
        EXPECT_EQ(log.Rows.join(QLatin1Char(' ')), c.none ? QStringLiteral("0:9:") : QLatin1String(c.recipients));
        // The editor's recipients are reloaded only when the text named somebody. A reload in the
        // other cases would replace the last chosen user 9.
        EXPECT_EQ(log.Reloaded, !c.none);
        EXPECT_FALSE(log.Highlight);
    }
    // Another recipient kind: the rows and the editor take it, and its
    // lookup is marked.
    log = {};
    TMsgBuilder b(&access);
    // The 3 before the empty file list is the recipient kind. It has to reach three places: the
    // row ("3:8:"), the editor and the provider's UserType.
    b.Build(QStringLiteral("8"), false, 0, 0, 0, 0, QString(), QString(), 0, 0, nullptr, QString(), true, 3, {});
    EXPECT_EQ(log.Rows, QStringList{QStringLiteral("3:8:")});
    EXPECT_EQ(log.Kind, 3);
    EXPECT_EQ(provider->UserType, 3);
    EXPECT_TRUE(log.Highlight);
}

TEST_F(MsgBuilder, DatesFollowTheirRules)
{
    // TDateTime counts in days, so plain addition moves the date: the end time is 4 May 2024 10:00
    // and the delivery 2 May 2024 10:00.
    const TDateTime c = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0), e = c + 3, d = c + 1;
    const struct
    {
        const char *name;
        TDateTime create, end, deliver;
        // A number above zero replaces the end time, counted from creation and not from delivery.
        // With 100 days, 1 May 2024 becomes 9 August 2024 although an end time of 4 May was given;
        // with 7 days and no end time the result is 8 May.
        int days;
        TDateTime wantDead, wantDeliver;
    } cases[] = {
        {"all given", c, e, d, 0, e, d},
        {"no delivery time: delivery is creation", c, e, 0, 0, e, c},
        {"days to live win over the end time", c, e, d, 100, c + 100, d},
        {"days to live alone", c, 0, 0, 7, c + 7, c},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        TMsgBuilder b(&access);
        b.Build(QStringLiteral("3"), false, t.create, t.end, t.deliver, t.days, QStringLiteral("s"), QString(), 0, 0,
                nullptr, QString(), false, 0, {});
        // The creation time is taken over as given and so compared exactly. The other two may be
        // results of an addition, hence the comparison that allows for rounding in the last
        // digits.
        EXPECT_EQ(b.CreateDate, t.create);
        EXPECT_DOUBLE_EQ(b.DeadDate, t.wantDead);
        EXPECT_DOUBLE_EQ(b.DeliverOn, t.wantDeliver);
        // As stored.
        const QString stored = access.SelectValue(QStringLiteral("select convert(varchar(30), CREATE_DATE_TIME, 120) + '|' + "
                                                                 "convert(varchar(30), DEAD_DATE_TIME, 120) + '|' + "
                                                                 "convert(varchar(30), DELIVER_ON, 120) from MSG_MESSAGES "
                                                                 "where MSG_MESSAGES_ID = %1")
                                                      .arg(b.MessageId))
                                   .toString();
        // In this format nn stands for the minutes and mm for the month.
        EXPECT_EQ(stored, FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t.create) + QLatin1Char('|') +
                              FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t.wantDead) + QLatin1Char('|') +
                              FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t.wantDeliver));
    }

    // Nothing given: the server time at creation, 30 days to live.
    TMsgBuilder fresh(&access);
    // One twenty-fourth of a day is one hour. The margin allows for the time that passes between
    // the two readings of the server clock.
    EXPECT_LT(qAbs(fresh.CreateDate - KrnServerNow(&access)), 1.0 / 24);
    EXPECT_DOUBLE_EQ(fresh.DeadDate, fresh.CreateDate + 30);
    // Before Build the delivery time is still 0. Build is what replaces a zero with the creation
    // time, as the second case above shows.
    EXPECT_EQ(fresh.DeliverOn, 0);
    EXPECT_EQ(fresh.SenderId, 2);
    // The value -1 marks an id that is not known yet. After a send MessageId holds the key of the
    // stored row, while SOURCE, ROOT and MOTCONSU_ID are stored as null if nothing was given.
    EXPECT_EQ(fresh.MessageId, -1);
    EXPECT_EQ(fresh.SourceId, -1);
    EXPECT_EQ(fresh.RootId, -1);
    EXPECT_EQ(fresh.MotconsuId, -1);
}

TEST_F(MsgBuilder, DirectSendWritesTheMessageAndOneRowPerRecipientFromOneBlockOfKeys)
{
    // Remembers the place in the statement journal, so the counts below leave out whatever the
    // set-up has sent.
    const qsizetype from = mark();
    TMsgBuilder b(&access);
    // The last two arguments are the sender, 3, and the MOTCONSU_ID, 55. The sender differs from
    // the current user 2 on purpose, so a builder that ignored the argument would be noticed. The
    // flag after the recipients is the emergency mark, stored as PRIORITY 1.
    const int id = b.Build(QStringLiteral("4,3,2"), true, 0, 0, 0, 0, QString::fromUtf8("Анализы"),
                           QStringLiteral("Ready"), 5, 42, nullptr, QString(), false, 0, {}, 3, 55);
    EXPECT_EQ(id, b.MessageId);
    // One block of keys for the receiving rows (asked again only when the
    // key's counter is first set up).
    EXPECT_GE(journalCount(QStringLiteral("'MSG_RECEIVING', @Shift = 3"), from), 1);
    // Keys taken one at a time would appear here as requests with a shift of 1. Three recipients
    // must lead to a single request with a shift of 3.
    EXPECT_EQ(journalCount(QStringLiteral("'MSG_RECEIVING', @Shift = 1"), from), 0);
    // Puts the row into one text, which a single comparison can check. SOURCE and ROOT are
    // expected to be null and so need IsNull; a null in one of the other columns would turn the
    // whole text into null.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select convert(varchar(9), SENDER_ID) + '|' + convert(varchar(9), "
                                                "SENDER_TYPE) + '|' + convert(varchar(9), PRIORITY) + '|' + "
                                                "convert(varchar(9), CATEGORY) + '|' + convert(varchar(9), RESOURCE_ID) "
                                                "+ '|' + SUBJECT + '|' + convert(varchar(99), BODY_PLAIN) + '|' + "
                                                "convert(varchar(9), MOTCONSU_ID) + '|' + IsNull(convert(varchar(9), "
                                                "SOURCE), 'null') + '|' + IsNull(convert(varchar(9), ROOT), 'null') "
                                                "from MSG_MESSAGES where MSG_MESSAGES_ID = %1")
                                     .arg(id))
                  .toString(),
              QString::fromUtf8("3|0|1|5|42|Анализы|Ready|55|null|null"));
    // Keys first, first + 1, first + 2 in the recipients' order; a new row
    // is not read, not deleted, not saved.
    const int first = count(QStringLiteral("select min(MSG_RECEIVING_ID) from MSG_RECEIVING where MESSAGES_ID = %1").arg(id));
    QStringList rows;
    for (int i = 0; i < 3; ++i)
        rows << access.SelectValue(QStringLiteral("select convert(varchar(9), USER_ID) + '|' + convert(varchar(9), "
                                                  "USER_TYPE) + '|' + IsNull(USER_ADDERSS, 'null') + '|' + "
                                                  "convert(varchar(9), READED) + convert(varchar(9), DELETED) + "
                                                  "convert(varchar(9), SAVED) + convert(varchar(9), "
                                                  "EXTERNAL_SEND_STATUS) + convert(varchar(9), MODERATION_REQUIRED) "
                                                  "from MSG_RECEIVING where MSG_RECEIVING_ID = %1 and MESSAGES_ID = %2")
                                       .arg(first + i)
                                       .arg(id))
                    .toString();
    // Each text is the user, the kind, the address and five flags without separators. The gap
    // between the two bars is an address stored as an empty string; a null address would read
    // "null".
    EXPECT_EQ(rows, QStringList({QStringLiteral("4|0||00000"), QStringLiteral("3|0||00000"), QStringLiteral("2|0||00000")}));
    EXPECT_EQ(receivingRows(), 3);

    // A second message: its own ids.
    TMsgBuilder next(&access);
    // Keys grow from message to message, so the second id must be the larger one.
    EXPECT_GT(build(next, QStringLiteral("3"), false), id);
    EXPECT_EQ(messages(), 2);
    // Three rows of the first message and one of the second: the second send leaves the first
    // one's rows in place.
    EXPECT_EQ(receivingRows(), 4);
    // Without sender and MOTCONSU_ID: the current user, null.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select convert(varchar(9), SENDER_ID) + IsNull(convert(varchar(9), "
                                                "MOTCONSU_ID), '-') from MSG_MESSAGES where MSG_MESSAGES_ID = %1")
                                     .arg(next.MessageId))
                  .toString(),
              QStringLiteral("2-"));
}

TEST_F(MsgBuilder, FailedSendLeavesNothing)
{
    // The default provider refuses with this same text, so a change of wording has to be made for
    // both.
    const QString needReceiver = QString::fromUtf8("Заполните поле \"Кому\"");
    // No recipient: refused before anything is written or any key taken.
    {
        // The mark comes before the builder is made, so a key request from its constructor would
        // be counted as well.
        const qsizetype from = mark();
        TMsgBuilder b(&access);
        // Caught by hand because the text of the error matters too. The failure inside the block
        // is reached only if Build returns normally.
        try {
            build(b, QStringLiteral("0,x"), false);
            ADD_FAILURE() << "sent without recipients";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), needReceiver);
        }
        EXPECT_EQ(journalCount(QStringLiteral("up_get_id"), from), 0);
        EXPECT_EQ(messages(), 0);
    }
    // A receiving row fails on the server (the first, through the
    // stand-in's injected error; the second, through a trigger): the
    // message and the rows before it go too.
    db->InjectError(50000, 1, QStringLiteral("insert into MSG_RECEIVING"));
    // Round 0 meets the injected error at its first receiving row. The trigger is created at the
    // end of that round and so works in round 1 only.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TMsgBuilder b(&access);
        // User 2 stands second in "4,2,3", so in round 1 the row of user 4 is already written when
        // the trigger refuses. Finding no rows afterwards proves that the transaction takes that
        // one back too.
        EXPECT_THROW(build(b, QStringLiteral("4,2,3"), false), std::exception);
        EXPECT_EQ(messages(), 0);
        EXPECT_EQ(receivingRows(), 0);
        if (round == 0)
            access.ExecSQL(QStringLiteral("create trigger tFailSecond on MSG_RECEIVING for insert as "
                                      "if exists(select * from inserted where USER_ID = 2) "
                                      "raiserror('second row refused', 16, 1)"));
    }
    // Must go before the last send of this test, which has user 2 among its recipients and would
    // be refused again.
    access.ExecSQL(QStringLiteral("drop trigger tFailSecond"));
    // A missing attachment fails the send the same way.
    QTemporaryDir temp;
    // The shared folder has to be set here. Without it a send with attachments fails for want of a
    // folder, and the missing file would not be what is tested.
    setTempDir(temp.path());
    {
        TMsgBuilder b(&access);
        EXPECT_THROW(build(b, QStringLiteral("3"), false, {files.path() + QStringLiteral("/gone.xls")}), Exception);
    }
    EXPECT_EQ(messages(), 0);
    // The shared caches are not left half-written: the next message goes.
    TMsgBuilder b(&access);
    // Sends to users 4 and 2, who were also in the failed rounds, through the same database
    // access. Rows left over from those rounds would show up in the counts.
    build(b, QStringLiteral("4,2"), false);
    EXPECT_EQ(messages(), 1);
    EXPECT_EQ(receivingRows(), 2);
}

TEST_F(MsgBuilder, BodyTextThenTheLinkReadBack)
{
    // Fixes the caption of a message link, so the expected text doesn't depend on message 12 being
    // in the store.
    SetDescribeMessageHook([](int id) { return QStringLiteral("Message %1").arg(id); });
    TLinkType *message = LinkCenter()->MessageType;
    const struct
    {
        const char *text;
        const char *plain;
    } cases[] = {{"See the report", "See the report\r\nMessage 12"}, {"", "Message 12"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TMsgBuilder b(&access);
        const int id = b.Build(QStringLiteral("3"), false, 0, 0, 0, 0, QStringLiteral("s"), QLatin1String(c.text), 0, 0,
                               message, QStringLiteral("12"), false, 0, {});
        const QString body =
            access.SelectValue(QStringLiteral("select BODY from MSG_MESSAGES where MSG_MESSAGES_ID = %1").arg(id)).toString();
        // Parses the body as read back from the table and not the builder's own document, so
        // writing, storing and reading are covered together.
        TRtfDocument doc;
        doc.Parse(body);
        EXPECT_EQ(doc.Root().PlainText().trimmed(), QLatin1String(c.plain));
        EXPECT_TRUE(doc.Root().RtfText().contains(QStringLiteral("HYPERLINK \"message://12\""))) << body.toStdString();
        // BODY_PLAIN has to be the plain form of the very body stored beside it, which is why the
        // expected value is computed from the column just read.
        EXPECT_EQ(access.SelectValue(QStringLiteral("select BODY_PLAIN from MSG_MESSAGES where MSG_MESSAGES_ID = %1").arg(id))
                      .toString(),
                  RtfToPlainText(body));
    }
    // Text without a link type: no link.
    TMsgBuilder b(&access);
    // The value 12 is passed but the type is null, and the type decides whether a link is written.
    b.Build(QStringLiteral("3"), false, 0, 0, 0, 0, QStringLiteral("s"), QStringLiteral("plain"), 0, 0, nullptr,
            QStringLiteral("12"), false, 0, {});
    EXPECT_FALSE(b.Body.RtfText().contains(QStringLiteral("HYPERLINK")));
}

TEST_F(MsgBuilder, RepliesToTheSenderOrToAll)
{
    using R = TRecipient;
    // From user 3 to the current user 2 and to 4.
    const int root = addMessage(QStringLiteral("first"), 3, {R{2}, R{4}});
    // The 6 is the category, which a reply must take over from its source. Both messages go to
    // user 2, the current user, and to user 4, so a reply to all has somebody to leave out and
    // somebody to keep.
    const int answer = addMessage(QStringLiteral("Lab"), 3, {R{2}, R{4}}, 6, 9);
    // Priority 2 is what the provider may or may not allow in a reply. The sender's address turns
    // up again as the name of the recipient row, "0:3:lab@x".
    access.ExecSQL(QStringLiteral("update MSG_MESSAGES set PRIORITY = 2, SENDER_ADDRESS = 'lab@x' where MSG_MESSAGES_ID = %1")
                       .arg(answer));
    access.ExecSQL(QStringLiteral("update MSG_MESSAGES set ROOT = %1 where MSG_MESSAGES_ID = %2").arg(root).arg(answer));
    // The source priority 2 becomes 1 if the provider doesn't allow emergencies and stays 2 if it
    // does. A reply to all lists the sender 3 first, then user 4, without the current user 2. The
    // result is true only for a modal editor closed with OK, so the editor that is not modal gives
    // false although it would be closed with OK.
    const struct
    {
        const char *name;
        int source;
        bool toAll, emergency, modal, ok, rejected;
        int wantRoot, wantPriority;
        const char *rows;
        bool result;
    } cases[] = {
        {"root null: the source is the root", root, false, false, true, true, false, root, 0, "0:3:", true},
        {"emergency lowered, to all but me", answer, true, false, true, true, true, root, 1, "0:3:lab@x 0:4:", true},
        {"emergency kept, not modal", answer, false, true, false, true, false, root, 2, "0:3:lab@x", false},
        {"modal editor cancelled", root, true, false, true, false, false, root, 0, "0:3: 0:4:", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log = {};
        provider->Emergency = c.emergency;
        provider->Modal = c.modal;
        closeWithOk = c.ok;
        // A leftover kind from an earlier use. Reply has to set it back to 0, which is checked
        // below together with the kind given to the editor.
        provider->UserType = 5;
        std::unique_ptr<TDBCache> source = sourceRow(c.source);
        TMsgBuilder b(&access);
        EXPECT_EQ(b.Reply(source.get(), c.toAll, c.rejected), c.result);
        EXPECT_EQ(b.SourceId, c.source);
        // RootId names the first message of the conversation. The source's ROOT is taken if it has
        // one; the first message has none, so its own id serves.
        EXPECT_EQ(b.RootId, c.wantRoot);
        EXPECT_EQ(b.Priority, c.wantPriority);
        EXPECT_EQ(log.Rows.join(QLatin1Char(' ')), QLatin1String(c.rows));
        EXPECT_EQ(log.Subject, QStringLiteral("Re: ") + (c.source == root ? QStringLiteral("first") : QStringLiteral("Lab")));
        EXPECT_TRUE(log.BodyPlain.isEmpty());
        EXPECT_EQ(log.ShownModal, c.modal);
        // The editor is given the very cache object passed to Reply, not another one with the same
        // row, so the caller must keep it alive while the editor works with it.
        EXPECT_EQ(log.Source, source.get());
        EXPECT_EQ(log.ToRejected, c.rejected);
        EXPECT_EQ(log.Kind, 0);
        EXPECT_EQ(provider->UserType, 0);
        EXPECT_EQ(log.BeforeShow, 1);
        EXPECT_EQ(b.Category, c.source == root ? 0 : 6);
    }
    // The interface's entry makes a builder of its own.
    log = {};
    // The provider is still modal from the last case of the table. Together with this OK that
    // makes the call below return true.
    closeWithOk = true;
    std::unique_ptr<TDBCache> source = sourceRow(answer);
    EXPECT_TRUE(GetMsgInterface()->Reply(source.get(), true, false));
    EXPECT_EQ(log.Subject, QStringLiteral("Re: Lab"));
    EXPECT_EQ(log.Rows.join(QLatin1Char(' ')), QStringLiteral("0:3:lab@x 0:4:"));
    // Nothing was stored: the editor stores the reply.
    EXPECT_EQ(messages(), 2);
}

TEST_F(MsgBuilder, AttachmentsGoToTheMessageFolderOrToATemporaryOne)
{
    const QString xls = file(QStringLiteral("Jan.xls"), "xls bytes"), pdf = file(QStringLiteral("Jan.pdf"), "%PDF");
    // Direct send: the message's attachment folder.
    QTemporaryDir temp;
    {
        TMsgBuilder b(&access);
        // Without the shared folder the files have nowhere to go.
        EXPECT_THROW(build(b, QStringLiteral("3"), false, {xls}), Exception);
        EXPECT_EQ(messages(), 0);
    }
    setTempDir(temp.path());
    TMsgBuilder b(&access);
    const int id = build(b, QStringLiteral("3"), false, {xls, pdf});
    const QString folder = GetMsgInterface()->GetAttachmentFolder(id);
    // Stops the test here, because the paths below would otherwise be built from an empty folder.
    // The folder's name ends with a slash, so the file names are appended directly.
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(temp.path()));
    EXPECT_EQ(bytes(folder + QStringLiteral("Jan.xls")), "xls bytes");
    EXPECT_EQ(bytes(folder + QStringLiteral("Jan.pdf")), "%PDF");

    // The editor: a new temporary folder under the program's temporary
    // folder, named to the editor.
    TMsgBuilder e(&access);
    // No recipients are named, which the editor allows. The files can't go to a message folder
    // yet, since the message has no id until the editor stores it.
    build(e, QString(), true, {xls, pdf});
    ASSERT_FALSE(e.TempAttachmentName.isEmpty());
    EXPECT_EQ(log.TempName, e.TempAttachmentName);
    // TempAttachmentName is a bare folder name without a path or a slash. Builder and editor share
    // just this name, and each has to put the temporary path before it.
    const QString tempFolder = GetTempPathWithSlash() + e.TempAttachmentName + QLatin1Char('/');
    EXPECT_EQ(bytes(tempFolder + QStringLiteral("Jan.xls")), "xls bytes");
    EXPECT_EQ(bytes(tempFolder + QStringLiteral("Jan.pdf")), "%PDF");
    // This folder lies under the program's temporary path and outside the two temporary
    // directories of the test, so it has to be removed by hand.
    QDir(tempFolder).removeRecursively();
    // No attachments: no temporary folder.
    TMsgBuilder none(&access);
    build(none, QString(), true);
    EXPECT_TRUE(none.TempAttachmentName.isEmpty());
}

TEST_F(MsgBuilder, EditorRefusedOrFailingIsFreedUnshown)
{
    // The editor is created before permission is asked, so a refusal must free it again: opened
    // once, freed once, never shown. Execute reports this as false and not as an error.
    allow = false;
    {
        TMsgBuilder b(&access);
        EXPECT_FALSE(b.Execute());
        EXPECT_EQ(log.Opened, 1);
        EXPECT_EQ(log.Freed, 1);
        EXPECT_EQ(log.Shown, 0);
    }
    // An editor whose record lacks a field the builder fills.
    log = {};
    allow = true;
    // Replaces the fixture's opener with one whose editor has no BODY_PLAIN field. The builder
    // fails while filling the record, after the editor already exists, and must free it on the way
    // out of the exception.
    SetMsgComposeEditorOpener([this] {
        return new msgbuilder_fixture::TFakeEditor(log, 5, {}, "BODY_PLAIN");
    });
    {
        TMsgBuilder b(&access);
        EXPECT_THROW(b.Execute(), std::exception);
        EXPECT_EQ(log.Freed, 1);
        EXPECT_EQ(log.Shown, 0);
    }
    // No editor at all.
    SetMsgComposeEditorOpener(nullptr);
    TMsgBuilder b(&access);
    // Without an opener Execute throws, unlike the refusal above, which returns false.
    EXPECT_THROW(b.Execute(), Exception);
}

TEST_F(MsgBuilder, WorkbookCallOpensTheEditorWithSubjectFilesAndAHundredDays)
{
    const QString xls = file(QStringLiteral("Book.xls"), "b");
    std::unique_ptr<IMsgBuilder> b = NewMsgBuilder();
    b->SetSubject(QStringLiteral("Report"));
    b->AddAttachment(xls);
    // Here true means that the editor was opened. It is not modal, so there is no OK to wait for,
    // unlike the result of Reply.
    EXPECT_TRUE(b->Execute());
    // The interface doesn't show the dates or the folder name. The cast relies on NewMsgBuilder
    // returning a TMsgBuilder.
    auto *m = static_cast<TMsgBuilder *>(b.get());
    EXPECT_EQ(log.Shown, 1);
    EXPECT_FALSE(log.ShownModal);
    EXPECT_EQ(log.Subject, QStringLiteral("Report"));
    EXPECT_TRUE(m->NoRecipients);
    // Execute replaces the 30 days of a new builder with 100. The difference of two large day
    // numbers loses some digits, hence the margin of a millionth of a day, less than a tenth of a
    // second.
    EXPECT_NEAR(m->DeadDate - m->CreateDate, 100, 1e-6);
    EXPECT_DOUBLE_EQ(m->DeliverOn, m->CreateDate);
    EXPECT_EQ(bytes(GetTempPathWithSlash() + m->TempAttachmentName + QStringLiteral("/Book.xls")), "b");
    QDir(GetTempPathWithSlash() + m->TempAttachmentName).removeRecursively();
}

} // namespace test_msgbuilder_cpp
