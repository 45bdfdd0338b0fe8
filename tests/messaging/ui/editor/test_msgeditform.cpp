// The message editor as the record editor of MSG_MESSAGES: a new message
// with the recipients chosen last, the sender's own message that a
// recipient saved or read, marking read on close for every recipient id of
// the user, the reminder, the priorities offered and the bottom bar's
// layout.  Offscreen, over the message list's fixture (default provider).
#include "tests/messaging/ui/msglist_fixture.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "tests/support/no_rt_params.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/ui/msgeditform.h"
#include "orv_lib/messaging/ui/msgcomposeopen.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/ui/rtuserschema.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_msgeditform_cpp {

// Drives the message editor through the record editor registry and checks both the form and the
// rows it leaves in MSG_MESSAGES and MSG_RECEIVING. A typical test adds a message with its
// recipients, opens it in a mode chosen by the sign of the id, works on the form's controls and
// caches, and reads the database again. The recipients chosen last are static state shared by all
// editors, so they are emptied before and after each test. Editors still open at the end are
// deleted before the lookups' data and the database go.
class MsgEdit : public msglist_fixture::MsgListDb
{
protected:
    using R = TRecipient;
    // The rights schema is made once per process: here, after the
    // settings are laid out, so that it holds the common styles' right the
    // editor's rich-text toolbar asks for.
    static void SetUpTestSuite()
    {
        // Starts from an empty configuration, so that the registrations below lay out the settings
        // the schema is built from. The users' table is named before EnsureSchema() too, as the
        // schema is not made a second time.
        FinalizeAllConfig();
        InitCommonConfigUnit();
        RegisterStylesConfig();
        RegisterMsgConfig();
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        TdmOrvUserRightsSchema::EnsureSchema();
        // The schema exists now, so the settings laid out for it are dropped again before the
        // first test's SetUp().
        FinalizeAllConfig();
    }
    void SetUp() override
    {
        // The base comes first: it provides the database that the statements below write to.
        MsgListDb::SetUp();
        // A group the user reads for.
        access.ExecSQL(QStringLiteral("insert MEDECINS values(5, 'Ward')"));
        // The lookups search the users' table by its metadata.
        msgstore_db::DescribeMsgUsers(access);
        SetRtParamLoader([] { return new test_support::TNoRtParams(); }, nullptr);
        InstallMsgEditForm();
        TMsgEditForm::LastRecipients().clear();
    }
    void TearDown() override
    {
        // The editors are collected before the first one is deleted, and held by QPointer: if
        // deleting one takes another with it, that pointer turns null and the delete below does
        // nothing.
        QList<QPointer<QWidget>> editors;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<TMsgEditForm *>(top))
                editors << top;
        for (const QPointer<QWidget> &e : editors)
            delete e.data();
        TMsgEditForm::LastRecipients().clear();
        UninstallMsgEditForm();
        // The lookups' shared search sources hold this test's database.
        FinalizeDBLookupData();
        SetRtParamLoader({}, nullptr);
        // The base goes last, after the editors and the lookup sources that work on its database
        // are gone.
        MsgListDb::TearDown();
    }
    // Opens the editor without showing it: 0 new, above 0 edit, below 0 view.
    TMsgEditForm *edit(int id)
    {
        // A null result is reported with EXPECT_TRUE, because gtest's ASSERT macros cannot be used
        // in a function that returns a value. A message with id 7 is opened for viewing by
        // edit(-7).
        auto *e = qobject_cast<TMsgEditForm *>(OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), id, false, nullptr,
                                                                nullptr, true));
        EXPECT_TRUE(e);
        return e;
    }
    // Lists the receiving rows as user ids and adds the name of each flag that is null: user 3
    // with SAVED unset gives "3 null SAVED". A plain "3" in an expectation therefore also proves
    // that all four flags are filled. The walk leaves the dataset at its end.
    static QStringList recipients(TMsgEditForm *e)
    {
        QStringList out;
        TDataSet *c = e->ReceivingData();
        for (c->First(); !c->Eof(); c->Next()) {
            QString s = c->FieldByName(QStringLiteral("USER_ID"))->AsString();
            for (const char *f : {"READED", "DELETED", "SAVED", "MODERATION_REQUIRED"})
                if (c->FieldByName(QLatin1String(f))->IsNull())
                    s += QStringLiteral(" null ") + QLatin1String(f);
            out << s;
        }
        return out;
    }
    // Returns a QVariant so that a reminder that is not set can be told from a date by isNull().
    QVariant rememberOn(int id, int user = 2)
    {
        return access.SelectValue(
            QStringLiteral("select REMEMBER_ON from MSG_RECEIVING where MESSAGES_ID = %1 and USER_ID = %2").arg(QString::number(id), QString::number(user)));
    }
};

TEST_F(MsgEdit, ANewMessageStartsWithTheRecipientsChosenLastAndSavesThem)
{
    TMsgEditForm *first = edit(0);
    ASSERT_EQ(first->Mode(), dsInsert);
    EXPECT_TRUE(recipients(first).isEmpty());
    EXPECT_EQ(first->EditCache->FieldByName(QStringLiteral("SENDER_ID"))->AsInteger(), 2);
    // The user chooses two recipients; the rows follow the choice.
    first->RecipientLookup->SelectedKeys() = QStringList{QStringLiteral("3"), QStringLiteral("4")};
    first->setMaster();
    EXPECT_EQ(recipients(first), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    // Narrowing the choice checks that the row of user 3 is taken out again, and not just that new
    // rows are added.
    first->RecipientLookup->SelectedKeys() = QStringList{QStringLiteral("4")};
    first->setMaster();
    EXPECT_EQ(recipients(first), QStringList{QStringLiteral("4")});
    // This editor goes without saving, so what the next one offers can only come from the
    // remembered choice, not from a stored message.
    delete first;

    // The next new message of the run offers them again, and saves them
    // with the message, the flags false (the columns are not null).
    TMsgEditForm *next = edit(0);
    EXPECT_EQ(recipients(next), QStringList{QStringLiteral("4")});
    next->EditCache->FieldByName(QStringLiteral("SUBJECT"))->SetAsString(QStringLiteral("Lab results"));
    ASSERT_TRUE(next->SaveRecord());
    // The comparisons with 0 are false for null, so a row whose flags were left unset would not be
    // counted and the result would be 0.
    EXPECT_EQ(count(QStringLiteral("select count(*) from MSG_MESSAGES m join MSG_RECEIVING r on r.MESSAGES_ID = "
                                   "m.MSG_MESSAGES_ID where m.SUBJECT = 'Lab results' and r.USER_ID = 4 and "
                                   "r.READED = 0 and r.SAVED = 0 and r.DELETED = 0")),
              1);
}

TEST_F(MsgEdit, TheSenderOpeningAnOwnMessageIsWarnedOrAskedByWhatTheRecipientsDid)
{
    struct Case
    {
        const char *name;
        int sender, readed, saved;
        bool answer;
        TDataSetState mode;
        const char *asked; // the text shown, empty: none
    } cases[] = {
        {"saved by a recipient", 2, 1, 1, true, dsBrowse, "MsgSavedForSomeone"},
        {"read, Yes keeps edit", 2, 1, 0, true, dsEdit, "MsgReadedForSomeone"},
        {"read, No gives view", 2, 1, 0, false, dsBrowse, "MsgReadedForSomeone"},
        {"untouched", 2, 0, 0, true, dsEdit, ""},
        {"someone else's", 3, 1, 1, true, dsBrowse, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flags go to user 4. User 2, who opens the editor, is a recipient as well, with
        // nothing set, so the own row cannot be what causes the question.
        const int id = addMessage(QLatin1String(c.name), c.sender, {R{4, c.readed, c.saved}, R{2}});
        dialog->messages.clear();
        dialog->yes = c.answer;
        TMsgEditForm *e = edit(id);
        EXPECT_EQ(e->Mode(), c.mode);
        // The expected text is fetched by its constant's name, so the check holds in whichever
        // language the texts are loaded. Comparing the whole list also fails on a second message.
        EXPECT_EQ(dialog->messages,
                  *c.asked ? QStringList{GetMsgLc()->LcCommon->GetConstByName(QLatin1String(c.asked))} : QStringList());
        delete e;
    }
}

TEST_F(MsgEdit, ClosingAReceivedMessageMarksItReadForEveryRecipientIdOfTheUser)
{
    // The user reads for a group (5) as well; the third recipient is not
    // the user.
    MsgUserIds()->AddValue(5);
    const int id = addMessage(QStringLiteral("To the group"), 3, {R{2}, R{5}, R{4}});
    TMsgEditForm *e = edit(-id);
    ASSERT_EQ(e->Mode(), dsBrowse);
    // Opening alone leaves the row unmarked; the R must come from closing. Without a second
    // argument row() reads the row of user 2.
    EXPECT_EQ(row(id), QString());
    // Taken before close(), since e must not be used once the form is freed. Deletion may wait for
    // the event loop, hence the timed wait at the end.
    QPointer<TMsgEditForm> guard(e);
    e->show();
    e->close();
    EXPECT_EQ(row(id), QStringLiteral("R"));
    EXPECT_EQ(row(id, 5), QStringLiteral("R"));
    EXPECT_EQ(row(id, 4), QString());
    EXPECT_FALSE(access.SelectValue(QStringLiteral("select READ_DATE_TIME from MSG_RECEIVING where MESSAGES_ID = %1 "
                                                   "and USER_ID = 5")
                                        .arg(id))
                     .isNull());
    // The form is freed on close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 3000));
}

// The receivers grid starts with its marker column; its settings dialog
// works on all the rows, which are read again afterwards.
TEST_F(MsgEdit, TheReceiversGridHasAMarkerColumnAndItsSettingsReadAllRows)
{
    const int id = addMessage(QStringLiteral("To three"), 3, {R{2}, R{5}, R{4}});
    TMsgEditForm *e = edit(-id);
    ASSERT_TRUE(e->ReceivingCache->Active());
    TColumn *marker = e->ReceiversGrid->MarkerColumn();
    ASSERT_TRUE(marker);
    // The column is bound to the row's key, but with an empty title, a fixed narrow width and no
    // search it serves as a marker and not as data.
    EXPECT_EQ(marker->FieldName(), QStringLiteral("MSG_RECEIVING_ID"));
    EXPECT_EQ(marker->Index(), 0);
    EXPECT_EQ(marker->Width(), 16);
    EXPECT_TRUE(marker->Title()->Caption().isEmpty());
    EXPECT_FALSE(marker->SearchEnabled());

    QStringList asked;
    // The hook stands in for the dialog and records whether it was given this form's operator,
    // grid and cache; a bool prints as 1 or 0. It holds references to local variables, so it has
    // to be removed before the test ends.
    GridConfigDialogHook() = [&](TGridOperator *o, TCustomPowerDBGrid *g, TDBCache *c, int) {
        asked << QStringLiteral("%1 %2 %3").arg(o == e->ReceiversGridOperator).arg(g == e->ReceiversGrid).arg(c == e->ReceivingCache);
        // The dialog's changes reach the rows only when they are read again.
        c->First();
        c->Edit();
        c->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(99);
        c->Post();
    };
    e->btnCfgReceivers->click();
    GridConfigDialogHook() = nullptr;
    // One entry means that the click asked for the dialog once, with all three objects right.
    EXPECT_EQ(asked, (QStringList{"1 1 1"}));
    EXPECT_FALSE(e->ReceiversGridOperator->UsePacketRecords);
    EXPECT_EQ(e->ReceivingCache->RecordCount(), 3);
    // The 99 was posted to the cache by the hook; its absence shows that the rows were read from
    // the database again and not just kept.
    EXPECT_FALSE(e->ReceivingCache->Locate(QStringLiteral("USER_ID"), 99, 0));
    delete e;
}

TEST_F(MsgEdit, ReminderItemsSetTheUsersRowFromTheServerTimeAndNeverClearsIt)
{
    const int id = addMessage(QStringLiteral("Meeting"), 3, {R{2}, R{4}});
    // The id is entered as already announced, so that its absence later shows that setting a
    // reminder took it out.
    NotifiedMessageIds()->AddValue(id);
    TMsgEditForm *e = edit(-id);
    EXPECT_EQ(e->RememberButton->text(), QString::fromUtf8("Никогда"));
    const QList<QAction *> items = e->RememberMenu->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_FALSE(items.last()->isEnabled());
    QAction *hour = nullptr;
    // The item is looked up by its text, "in an hour", so the test does not depend on its place in
    // the menu.
    for (QAction *a : items)
        if (a->text() == QString::fromUtf8("Через час"))
            hour = a;
    ASSERT_TRUE(hour);
    const TDateTime before = KrnServerNow(&access);
    hour->trigger();
    const int seconds = access
                            .SelectValue(QStringLiteral("select datediff(second, getdate(), REMEMBER_ON) from "
                                                        "MSG_RECEIVING where MESSAGES_ID = %1 and USER_ID = 2")
                                             .arg(id))
                            .toInt();
    EXPECT_NEAR(seconds, 3600, 10);
    EXPECT_TRUE(rememberOn(id, 4).isNull());
    // The poll announces the message again.
    EXPECT_FALSE(NotifiedMessageIds()->Contains(id));
    // TDateTime counts in days and a day has 1440 minutes, so 60.0 / 1440 is one hour. The server
    // time was read before the click; if a minute ended in between, the caption shows one minute
    // more, which is accepted too.
    const TDateTime at = before + 60.0 / 1440;
    EXPECT_TRUE(e->RememberButton->text() == FormatDateTime(TMsgEditForm::DateFormat(), at) ||
                e->RememberButton->text() == FormatDateTime(TMsgEditForm::DateFormat(), at + 1.0 / 1440))
        << e->RememberButton->text().toStdString();

    // The first item takes the reminder away: the column goes back to null and not to some early
    // date.
    items.first()->trigger();
    EXPECT_TRUE(rememberOn(id).isNull());
    EXPECT_EQ(e->RememberButton->text(), QString::fromUtf8("Никогда"));

    // Not a recipient: the caption says so and changing the row fails.
    const int other = addMessage(QStringLiteral("Not mine"), 3, {R{4}});
    TMsgEditForm *o = edit(-other);
    EXPECT_EQ(o->ReminderCaption(), QStringLiteral("You are not a receiver"));
    // The user has no row for this message, so the call must throw instead of updating nothing in
    // silence.
    EXPECT_THROW(o->RememberInMinutes(5), Exception);
}

TEST_F(MsgEdit, TheEmergencyPriorityIsOfferedOnlyWhenAllowed)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // Set before the editor is opened, as the check reads the list right after opening. The
        // whole list is compared, so the third priority must be absent, not just disabled.
        provider->Emergency = allowed;
        TMsgEditForm *e = edit(0);
        EXPECT_EQ(e->PRIORITY->Items(), allowed ? (QStringList{QString::fromUtf8("Обычное"), QString::fromUtf8("Важное"),
                                                               QString::fromUtf8("Экстренное")})
                                                : (QStringList{QString::fromUtf8("Обычное"), QString::fromUtf8("Важное")}));
        delete e;
    }
}

TEST_F(MsgEdit, TheBottomBarIsLaidOutFromTheFormsRightEdge)
{
    TMsgEditForm *e = edit(0);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    // Two widths show that the places follow the right edge and are not fixed from the left.
    for (int width : {700, 1000}) {
        SCOPED_TRACE(width);
        e->resize(width, 560);
        // Positions count within the part of the bar right of pnlBottomLeft. If that panel were
        // 100 wide, a form of 700 would give w = 600 and put BtnSend at 514.
        const int w = width - e->pnlBottomLeft->width();
        // The new layout may arrive only with later events, so the test waits until the send
        // button has moved before it measures the rest.
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->BtnSend->x() == w - 86; }, 3000));
        // At its place, or further left where its text is wider.
        EXPECT_LE(e->lblDeliverOn->x(), w - 355);
        // The label may start further left but must end before the field. From w - 355 to w - 220
        // there are 135 pixels; a wider text has to move the label to the left.
        EXPECT_LT(e->lblDeliverOn->geometry().right(), e->DELIVER_ON->x());
        EXPECT_EQ(e->lblDeliverOn->width(), e->lblDeliverOn->sizeHint().width());
        EXPECT_EQ(e->DELIVER_ON->x(), w - 220);
        // The reminder's label starts just 6 pixels right of the delivery field, so the two groups
        // share one area. The visibility checks below show which of them a new message uses.
        EXPECT_EQ(e->lblRemember->x(), w - 214);
        EXPECT_EQ(e->RememberButton->x(), w - 135);
        EXPECT_EQ(e->BtnSend->x(), w - 86);
    }
    // A new message of the user: delivery and send show, the reminder not.
    EXPECT_TRUE(e->BtnSend->isVisible());
    EXPECT_TRUE(e->DELIVER_ON->isVisible());
    EXPECT_FALSE(e->RememberButton->isVisible());
}

TEST_F(MsgEdit, ANewMessageKeepsTheAttachmentsOfItsTemporaryFolderOnly)
{
    const QString temp = profile.path() + QStringLiteral("/attachments");
    setTempDir(temp);
    enum TFill { fNone, fEmptyFolder, fOneFile };
    // The three cases are no folder at all, a folder without files, and a folder with one file.
    // Only the last may lead to a folder for the saved message.
    for (const TFill fill : {fNone, fEmptyFolder, fOneFile}) {
        SCOPED_TRACE(int(fill));
        QPointer<TMsgEditForm> e = edit(0);
        e->RecipientLookup->SelectedKeys() = QStringList{QStringLiteral("3")};
        e->setMaster();
        e->EditCache->FieldByName(QStringLiteral("SUBJECT"))->SetAsString(QStringLiteral("Scan"));
        QString folder;
        if (fill != fNone) {
            // AttachmentFolder() gives the path; the test itself creates the directory, so that it
            // can also leave it empty.
            folder = e->AttachmentFolder();
            ASSERT_TRUE(QDir().mkpath(folder));
            // Under the program's temporary folder, not the messages' one.
            EXPECT_FALSE(folder.startsWith(temp));
        }
        if (fill == fOneFile) {
            // The file object lives in this block, so it is flushed and closed before SaveRecord()
            // copies the file.
            QFile f(folder + QStringLiteral("/scan.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("page 1");
        }
        ASSERT_TRUE(e->SaveRecord());
        const int id = e->EditCache->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger();
        const QString target = GetMsgInterface()->GetAttachmentFolder(id);
        ASSERT_FALSE(target.isEmpty());
        EXPECT_EQ(QDir(target).exists(), fill == fOneFile);
        if (fill == fOneFile) {
            // The name is appended without a slash, so GetAttachmentFolder() has to return a path
            // that ends with a separator, unlike AttachmentFolder() above.
            QFile copied(target + QStringLiteral("scan.txt"));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
            EXPECT_EQ(copied.readAll(), QByteArray("page 1"));
        }
        // The temporary folder goes with the editor.
        delete e.data();
        if (!folder.isEmpty()) {
            EXPECT_FALSE(QDir(folder).exists());
        }
    }
}

TEST_F(MsgEdit, AReplyWithDeleteTheSourceCheckedDeletesItForTheUserOnly)
{
    const int source = addMessage(QStringLiteral("Question"), 3, {R{2}, R{4}});
    // The unchecked pass comes first because it must leave the source as it was; the checked pass
    // then works on the same message and marks it deleted.
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        TMsgEditForm *e = edit(0);
        e->EditCache->FieldByName(QStringLiteral("SOURCE"))->SetAsInteger(source);
        e->EditCache->FieldByName(QStringLiteral("SUBJECT"))->SetAsString(QStringLiteral("Answer"));
        e->RecipientLookup->SelectedKeys() = QStringList{QStringLiteral("3")};
        e->setMaster();
        e->UpdateSourcePanel();
        // The form is not shown in this test, so isVisible() would be false for its children.
        // isVisibleTo(e) tells whether the panel would show together with the form.
        ASSERT_TRUE(e->pnlSource->isVisibleTo(e));
        EXPECT_EQ(e->SourceLink->text(), QStringLiteral("Question"));
        ASSERT_TRUE(e->cbxDeleteSourceMessageAfterReply->isVisibleTo(e));
        e->cbxDeleteSourceMessageAfterReply->setChecked(checked);
        ASSERT_TRUE(e->SaveRecord());
        EXPECT_EQ(row(source), checked ? QStringLiteral("D") : QString());
        // The source has two recipients; the row of user 4 stays unmarked in both passes.
        EXPECT_EQ(row(source, 4), QString());
        delete e;
    }
    // An answer to a rejected message does not offer it.
    TMsgEditForm *e = edit(0);
    e->EditCache->FieldByName(QStringLiteral("SOURCE"))->SetAsInteger(source);
    // The second argument marks the source as rejected. The box must then be hidden and also
    // unchecked, so that saving cannot delete the source through a box the user does not see.
    e->SetSource(nullptr, true);
    e->UpdateSourcePanel();
    EXPECT_FALSE(e->cbxDeleteSourceMessageAfterReply->isVisibleTo(e));
    EXPECT_FALSE(e->cbxDeleteSourceMessageAfterReply->isChecked());
}

TEST_F(MsgEdit, TheQuoteIsAOneCellTableWithTheLinkToTheSourceAndTheBody)
{
    const int source = addMessage(QStringLiteral("Lab results"), 3, {R{2}});
    // A real id gives a quote with a heading and link; 0 gives the body without a link.
    for (int id : {source, 0}) {
        SCOPED_TRACE(id);
        TMsgEditForm *e = edit(0);
        e->InsertQuote(QStringLiteral("{\\rtf1\\ansi Potassium is normal.\\par}"), id);
        QTextDocument *doc = e->RichEdit->document();
        QTextTable *table = nullptr;
        // A text table is a kind of frame in Qt, so it is found among the root frame's children.
        // The cast sets table to null for other frames, and the loop stops at the first match.
        for (QTextFrame *f : doc->rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable *>(f)))
                break;
        ASSERT_TRUE(table);
        EXPECT_EQ(table->rows(), 1);
        EXPECT_EQ(table->columns(), 1);
        const QTextTableFormat format = table->format();
        EXPECT_EQ(format.border(), 1);
        EXPECT_EQ(format.cellPadding(), 12);
        EXPECT_EQ(format.borderBrush().color(), QColor(0x99, 0x99, 0x99));
        const QTextTableCell cell = table->cellAt(0, 0);
        QStringList texts;
        QString href, hint;
        // Blocks run on past the table into the rest of the document, so the walk is bounded by
        // the cell's last position.
        for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid() && b.position() <= cell.lastPosition();
             b = b.next()) {
            texts << b.text();
            // A link is a property of a text fragment, not of a block, so each block's fragments
            // are searched for one.
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) {
                    href = it.fragment().charFormat().anchorHref();
                    hint = it.fragment().charFormat().toolTip();
                }
        }
        if (id > 0) {
            // This has to be an assertion, as texts[0] and texts[1] are read next. The order is
            // the heading with a colon, an empty line, then the body.
            ASSERT_GE(texts.size(), 3);
            EXPECT_EQ(texts[0], GetMsgInterface()->DescribeMessage(id) + QLatin1Char(':'));
            EXPECT_EQ(texts[1], QString());
            EXPECT_EQ(href, QStringLiteral("message://%1").arg(id));
            EXPECT_EQ(hint, QStringLiteral("Click!"));
        } else {
            EXPECT_TRUE(href.isEmpty());
        }
        EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Potassium is normal.")));
        // The caret is on a line of its own after the table.
        EXPECT_GT(e->RichEdit->textCursor().position(), table->lastPosition());
        delete e;
    }
}

// The quote box keeps the width of the editor's text, also when the quote
// is made before the editor was ever shown.
TEST_F(MsgEdit, TheQuoteSpansTheTextWhetherOrNotTheEditorWasShown)
{
    auto quoteWidth = [](TMsgEditForm *e) {
        e->InsertQuote(QStringLiteral("Body"), 0);
        for (QTextFrame *f : e->RichEdit->document()->rootFrame()->childFrames())
            if (auto *table = qobject_cast<QTextTable *>(f))
                return table->format().columnWidthConstraints().value(0).rawValue();
        return 0.0;
    };
    TMsgEditForm *never = edit(0);
    const double unshown = quoteWidth(never);
    EXPECT_FALSE(never->isVisible());
    TMsgEditForm *shown = edit(0);
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    EXPECT_EQ(unshown, quoteWidth(shown));
    // The table is 40 pixels narrower than the text area: a viewport of 600 gives 560. The value
    // measured on the editor that was not shown must equal this too.
    EXPECT_EQ(unshown, shown->RichEdit->viewport()->width() - 40);
    delete never;
    delete shown;
}

TEST_F(MsgEdit, AModeratorAdmitsAWaitingMessageFromTheEditorUnlessTheOpenHookRefuses)
{
    signIn(true);
    // The last flag of user 4's row makes it wait for moderation; user 2, who opens the message,
    // has an ordinary row.
    const int id = addMessage(QStringLiteral("Waiting"), 3, {R{4, 0, 0, 0, 1}, R{2}});
    // The refusing pass comes first and leaves the message waiting, so the second pass still has
    // something to admit.
    for (bool hookAllows : {false, true}) {
        SCOPED_TRACE(hookAllows);
        QList<int> kinds;
        // The hook is static and refers to variables of this loop turn. It is replaced in the next
        // turn and removed after the loop, so it is not called once they are gone.
        TMsgEditForm::OpenHook() = [&](TMsgEditForm *, int kind) {
            kinds << kind;
            return hookAllows;
        };
        QPointer<TMsgEditForm> e = edit(-id);
        EXPECT_TRUE(kinds.contains(1));
        EXPECT_EQ(e->ModeraionAllowAllAction->isEnabled(), hookAllows);
        EXPECT_EQ(e->ModerationBanAllAction->isEnabled(), hookAllows);
        if (hookAllows) {
            e->show();
            e->ModeraionAllowAllAction->trigger();
            EXPECT_EQ(row(id, 4), QString());
            // The editor closed (and goes).
            EXPECT_TRUE(QTest::qWaitFor([&] { return e.isNull(); }, 3000));
        }
        // After the allowed pass the editor has freed itself and the QPointer is null, so this
        // deletes nothing; after the refused pass it removes the editor.
        delete e.data();
    }
    TMsgEditForm::OpenHook() = nullptr;
}

TEST_F(MsgEdit, TheTopicShowsTheFoldersCaptionAndResetsAfterTheQuestion)
{
    TMsgFolder *topic = GetMsgInterface()->AddFolder(QStringLiteral("Ward 3"), 1, 7);
    // The last two arguments are the category, 7 as in the folder above, and the resource id, 12.
    // The one recipient has not read it, so the sender gets edit mode without a question.
    const int id = addMessage(QStringLiteral("On topic"), 2, {R{4}}, 7, 12);
    TMsgEditForm *e = edit(id);
    ASSERT_EQ(e->Mode(), dsEdit);
    EXPECT_EQ(e->GetCategoryCaption(), topic->Caption);
    EXPECT_TRUE(e->DisplayCategory->text().contains(QStringLiteral("Ward 3")));
    EXPECT_EQ(e->DisplayCategory->textFormat(), Qt::RichText);
    EXPECT_FALSE(e->btResetCategory->isHidden());
    EXPECT_TRUE(e->btResetCategory->isEnabled());
    // Answering No first must keep category 7; the Yes that follows sets it to 0. In the other
    // order the first check could not hold.
    for (bool yes : {false, true}) {
        dialog->yes = yes;
        e->btResetCategoryClick();
        EXPECT_EQ(e->EditCache->FieldByName(QStringLiteral("CATEGORY"))->AsInteger(), yes ? 0 : 7);
    }
    // The reset clears the resource id, 12 until now, together with the category.
    EXPECT_EQ(e->EditCache->FieldByName(QStringLiteral("RESOURCE_ID"))->AsInteger(), 0);
    // A personal message: a plain label without the reset button.
    EXPECT_EQ(e->DisplayCategory->textFormat(), Qt::PlainText);
    EXPECT_TRUE(e->btResetCategory->isHidden());
}

TEST_F(MsgEdit, TheBuildersOpenInEditorFillsTheEditorThatThenSavesTheMessage)
{
    SetMsgComposeEditorOpener(OpenMsgComposeEditor);
    // Recipients chosen in an earlier editor do not replace the builder's
    // when the editor sets its mode again on showing.
    TMsgEditForm::LastRecipients() = QStringLiteral("5");
    TMsgBuilder b(&access);
    b.Subject = QStringLiteral("Discharge");
    // These recipients, 3 and 4, differ from the remembered 5, so a mix-up would show in the
    // lookup's keys below.
    b.Recipients.Add(0, 3, QString());
    b.Recipients.Add(0, 4, QString());
    // The call returns false while the editor is still open. It hands back no form, so the test
    // looks for a visible editor among the top-level windows.
    EXPECT_FALSE(b.OpenInEditor(false, false, nullptr));
    TMsgEditForm *e = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TMsgEditForm *>(top); f && f->isVisible())
            e = f;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Mode(), dsInsert);
    EXPECT_EQ(e->SUBJECT->text(), QStringLiteral("Discharge"));
    EXPECT_EQ(e->RecipientLookup->SelectedKeys(), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    // The builder knows the message while the editor is open; it is saved
    // under that id.
    EXPECT_GT(b.MessageId, 0);
    EXPECT_EQ(b.MessageId, e->MessageId());
    ASSERT_TRUE(e->SaveRecord());
    // The join gives one row per recipient, so one message with users 3 and 4 counts 2. The id in
    // the condition ties the saved record to the one the builder already knew.
    EXPECT_EQ(count(QStringLiteral("select count(*) from MSG_MESSAGES m join MSG_RECEIVING r on r.MESSAGES_ID = "
                                   "m.MSG_MESSAGES_ID where m.SUBJECT = 'Discharge' and r.READED = 0 and "
                                   "r.DELETED = 0 and r.SAVED = 0 and m.MSG_MESSAGES_ID = %1")
                        .arg(b.MessageId)),
              2);
}

} // namespace test_msgeditform_cpp
