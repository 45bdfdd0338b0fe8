// The rich-text editors: links kept as their typed target through the
// record, activation (a doubled web prefix counted once), the plain-text
// copy, the drop policy, link insertion, glossary phrases, message bodies
// and the drop choice dialog.
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/simplechoice.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtGui/QHelpEvent>

namespace test_richedit2 {

// A complete body with one link between plain words, so its text copy reads "Before The message
// after". The link carries both a target and a hint, the two values that must survive loading and
// saving.
const QString linkBody =
    QStringLiteral("{\\rtf1\\ansi Before {\\field{\\*\\fldinst HYPERLINK \"message://42\" \\\\o \"Open\"}"
                   "{\\fldrslt The message}} after\\par}");

// The anchors of the document's fragments, with their texts.
QList<QPair<QString, QString>> links(const QTextDocument *Doc)
{
    // A fragment is a run of text in one character format, so a link whose text mixed several
    // formats would give one pair for each run. Text outside links is skipped, and a document
    // without links gives an empty list.
    QList<QPair<QString, QString>> out;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isAnchor())
                out << qMakePair(f.anchorHref(), it.fragment().text());
    return out;
}

int imageCount(const QTextDocument *Doc)
{
    // The bool of each fragment is added as 0 or 1, so the result counts image fragments and not
    // the characters of the document.
    int n = 0;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            n += it.fragment().charFormat().isImageFormat();
    return n;
}

// Gives each test a two-record data set with a data source on it, plus an optional bound editor.
// The fixture owns that editor through db, while the free-standing editors are locals of the
// tests.
class RichEdit2 : public messaging_fixture_h::MessagingConfig
{
protected:
    void SetUp() override
    {
        MessagingConfig::SetUp();
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("BODY"), ftMemo);
        ds.FieldDefs().Add(QStringLiteral("BODY_PLAIN"), ftMemo);
        ds.CreateDataSet();
        // Values follow the order of the field definitions: ID, BODY, BODY_PLAIN. Record 1 has the
        // link and record 2 is plain enough to tell at once which of them the editor shows.
        ds.AppendRecord({1, linkBody, QString()});
        ds.AppendRecord({2, QStringLiteral("{\\rtf1 Second}"), QString()});
        // Tests that call bound() straight away expect record 1 to be current.
        ds.First();
        source.SetDataSet(&ds);
    }
    void TearDown() override
    {
        // The editor goes first, while the data source and data set it is bound to still exist;
        // those are members and outlive TearDown. In tests that never call bound() the pointer is
        // null and the delete does nothing.
        delete db;
        FreeConductor();
        MessagingConfig::TearDown();
    }
    // Binds a new editor to BODY and keeps it in db for TearDown. The old pointer is overwritten
    // without a delete, so a test that binds again in a loop must delete db first.
    TDBRichEdit2 *bound(const QString &TextField = QString())
    {
        db = new TDBRichEdit2;
        // Set before the source and the field, so the editor knows where its plain-text copy goes
        // by the time it is connected to the record.
        db->TextField = TextField;
        db->SetDataSource(&source);
        db->SetDataField(QStringLiteral("BODY"));
        return db;
    }
    // The position of the first character of the first fragment with Text.
    static int find(const QTextEdit *Edit, const QString &Text)
    {
        // An index in the plain text serves as a cursor position because the document gives one
        // character for each position. Text that is not found gives -1.
        return int(Edit->document()->toPlainText().indexOf(Text));
    }
    // Calls the drop handling directly with a hand-made request, so no real drag is needed. The
    // defaults describe a copy from outside the editor, and the result is the action the editor
    // reports back. The request holds just the address of Data, which must live through the call.
    static Qt::DropAction drop(TRichViewEdit *Edit, const QMimeData &Data, int Position, bool Internal = false,
                               Qt::DropAction Action = Qt::CopyAction)
    {
        TRichDropRequest r;
        r.Data = &Data;
        r.Position = Position;
        r.Internal = Internal;
        r.Action = Action;
        return Edit->OleDrop(r);
    }
    // Declared before the source that points to it: members are destroyed in reverse order, so the
    // source goes before its data set.
    TClientDataSet ds;
    TDataSource source;
    TDBRichEdit2 *db = nullptr;
};

TEST_F(RichEdit2, StoredMessageLinkIsReadAndWrittenWithTheSameTarget)
{
    // Exercises the whole round trip: field to document, an edit, Post back to the field, and then
    // the same RTF through an editor without a data set.
    TDBRichEdit2 *e = bound();
    ASSERT_EQ(links(e->document()), (QList<QPair<QString, QString>>{{QStringLiteral("message://42"),
                                                                    QStringLiteral("The message")}}));
    // Saved again through an edit of the record.
    QTextCursor c(e->document());
    c.movePosition(QTextCursor::End);
    // QTextCursor works on its own position, so moving c leaves the caret alone until it is handed
    // back; InsertTextW then types at the end.
    e->setTextCursor(c);
    e->InsertTextW(QStringLiteral("!"));
    // The stored text is read after Post, when the changed document has reached the field.
    ds.Post();
    const QString stored = ds.FieldByName(QStringLiteral("BODY"))->AsString();
    EXPECT_TRUE(stored.contains(QStringLiteral("HYPERLINK \"message://42\" \\\\o \"Open\""))) << stored.toStdString();
    EXPECT_TRUE(GetRichViewPlainText(e).endsWith(QStringLiteral("after!")));

    // The free-standing editor reads and writes the same target.
    TRichEdit2 r;
    // Takes the RTF that the bound editor has just written, not the original constant, so both
    // editors must agree on the format.
    r.LoadRtf(stored);
    EXPECT_EQ(links(r.document()).value(0).first, QStringLiteral("message://42"));
    EXPECT_TRUE(r.SaveRtf().contains(QStringLiteral("HYPERLINK \"message://42\"")));
}

TEST_F(RichEdit2, ScrollingReadsEachRecordAndNotifiesTheConductor)
{
    QList<TRichEdit2Helper *> loaded;
    // Installed before the editor is bound, so that no load goes unnoticed.
    Conductor()->OnEditorLoaded = [&](TRichEdit2Helper *h) { loaded << h; };
    TDBRichEdit2 *e = bound();
    ds.Next();
    EXPECT_EQ(e->toPlainText(), QStringLiteral("Second"));
    EXPECT_FALSE(loaded.isEmpty());
    // The latest notice must carry the helper of this very editor, which lets a listener tell
    // editors apart.
    EXPECT_EQ(loaded.last(), e->Helper());
    EXPECT_TRUE(e->isReadOnly()) << "browse state";
    EXPECT_EQ(ds.State(), dsBrowse) << "reading puts nothing into edit";
}

TEST_F(RichEdit2, DoubledWebPrefixJumpsOnce)
{
    const struct {
        const char *target, *jumped;
    } cases[] = {
        {"http://http://clinic.example/a", "http://clinic.example/a"},
        {"http://   HTTP://clinic.example/a", "HTTP://clinic.example/a"},
        {"Http://clinic.example/a", "Http://clinic.example/a"},
        {"http:// clinic.example/a", "http:// clinic.example/a"},
        {"message://http://x", "message://http://x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RepairWebTarget(QString::fromLatin1(c.target)), QString::fromLatin1(c.jumped)) << c.target;

    // A click on the link of a record in browse state.
    QStringList jumps;
    // Gives "rec" targets a link type of their own, so the test can see that each click reaches
    // the handler of the matching type and that both write to the same list.
    auto *type = new TLinkType(LinkCenter(), QStringLiteral("rec"));
    type->OnLinkJump = [&](THyperLink *l) { jumps << l->GetTarget(); };
    LinkCenter()->WebType->OnLinkJump = [&](THyperLink *l) { jumps << l->GetTarget(); };
    ds.Edit();
    // The web target is stored doubled, with a space between the prefixes, so the click shows that
    // the repair happens on the way to the jump and not just in the function tested above.
    ds.FieldByName(QStringLiteral("BODY"))->SetAsString(QStringLiteral(
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http:// http://clinic.example/a\"}{\\fldrslt Web}} and "
        "{\\field{\\*\\fldinst HYPERLINK \"rec://7\"}{\\fldrslt Record}}}"));
    // Posting before the bind leaves the record in browse state, so the clicks below land in a
    // read-only editor.
    ds.Post();
    TDBRichEdit2 *e = bound();
    // The click positions come from the text layout, so the editor needs a size and must be on
    // screen first.
    e->resize(400, 200);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    for (const QString &text : {QStringLiteral("Web"), QStringLiteral("Record")}) {
        QTextCursor c(e->document());
        // One past the start is the gap after the first letter, for "Web" between "W" and "e". The
        // two extra pixels then put the click on the second letter, well inside the link.
        c.setPosition(find(e, text) + 1);
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->cursorRect(c).center() + QPoint(2, 0));
    }
    EXPECT_EQ(jumps, (QStringList{QStringLiteral("http://clinic.example/a"), QStringLiteral("rec://7")}));
}

TEST_F(RichEdit2, PlainTextCopyOnlyInEditAndInsertAndOnlyWithATextField)
{
    // Three outcomes of typing "!" at the end: an edited record gets the text of the whole body, a
    // new record just "!", and without a text field BODY_PLAIN stays empty.
    const struct {
        const char *textField;
        bool insert;
        const char *plain;
    } cases[] = {
        {"BODY_PLAIN", false, "Before The message after!"},
        {"BODY_PLAIN", true, "!"},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        // Each row starts from the same record 1, with the link body restored and the plain copy
        // emptied, whatever the row before has left behind.
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("BODY"))->SetAsString(linkBody);
        ds.FieldByName(QStringLiteral("BODY_PLAIN"))->SetAsString(QString());
        ds.Post();
        delete db;
        if (c.insert) {
            // The new record is opened before the editor is bound, so the editor meets an empty
            // body in insert state.
            ds.Append();
            ds.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("9"));
        }
        TDBRichEdit2 *e = bound(QString::fromLatin1(c.textField));
        QTextCursor end(e->document());
        end.movePosition(QTextCursor::End);
        e->setTextCursor(end);
        e->InsertTextW(QStringLiteral("!"));
        // In the edit rows nobody calls Edit after the last Post, so the state can come only from
        // the typing. A record being inserted must stay in insert.
        EXPECT_EQ(ds.State(), c.insert ? dsInsert : dsEdit) << "a change puts the record into edit";
        ds.Post();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("BODY_PLAIN"))->AsString(), QString::fromLatin1(c.plain))
            << c.textField << " " << c.insert;
        EXPECT_TRUE(IsRtfText(ds.FieldByName(QStringLiteral("BODY"))->AsString()));
        // Removes the row just posted, so that the data set is back to its two records for the
        // next case.
        if (c.insert)
            ds.Delete();
    }
}

TEST_F(RichEdit2, HelperNeedsOneOfTheEditors)
{
    QTextEdit plain;
    try {
        // The constructor has to throw for a bare QTextEdit; the failure after it is reached only
        // when it does not.
        TRichEdit2Helper h(&plain);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ARVEdit must be RichEdit2 or DBRichEdit2 (IRichEdit2Protected)"));
    }
}

TEST_F(RichEdit2, InsertedLinkHasTheLinkStyleThenOneSpaceInTheStyleBefore)
{
    TRichEdit2 e;
    TTextStyleInfo bold;
    bold.Bold = true;
    // Returns the number under which the style is kept. The same number goes into the character
    // format below and is what the caret is compared with at the end.
    const int boldNo = e.Style().FindOrAddTextStyle(bold);
    QTextCursor c(e.document());
    c.insertText(QStringLiteral("See"), bold.CharFormat(boldNo));
    e.setTextCursor(c);
    e.Helper()->InsertLink(QStringLiteral("message"), QStringLiteral("15"), QString(), QStringLiteral("Hint"));
    EXPECT_EQ(e.toPlainText(), QStringLiteral("See15 "));
    ASSERT_EQ(links(e.document()).size(), 1);
    EXPECT_EQ(links(e.document()).at(0), qMakePair(QStringLiteral("message://15"), QStringLiteral("15")));
    QTextCursor at(e.document());
    // A cursor reports the format of the character before it. In "See15 " position 5 stands after
    // the "5", so this reads the link and not the space behind it.
    at.setPosition(5);
    const int linkNo = at.charFormat().intProperty(rvpTextStyleNo);
    EXPECT_TRUE(e.Style().TextStyle(linkNo).Jump);
    EXPECT_EQ(e.Style().TextStyle(linkNo).StyleName, StylesCenter()->GetLinkStyleName());
    EXPECT_EQ(at.charFormat().toolTip(), QStringLiteral("Hint"));
    // The link style must not leak into what is typed next: the caret is back in the bold style
    // that was current before the insertion.
    EXPECT_EQ(CurrentTextStyleNo(e.textCursor()), boldNo) << "the space and the caret in the remembered style";
    EXPECT_FALSE(e.textCursor().hasSelection());

    // The hint shows as the link's tool tip.
    e.resize(300, 100);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    // Position 4 lies between "1" and "5", and two pixels to the right is over the "5", inside the
    // link.
    at.setPosition(4);
    const QPoint p = e.cursorRect(at).center() + QPoint(2, 0);
    // The event is sent by hand to the viewport, so the test does not depend on the mouse resting
    // there. The wait after it allows up to two seconds for the tip to appear.
    QHelpEvent help(QEvent::ToolTip, p, e.viewport()->mapToGlobal(p));
    QApplication::sendEvent(e.viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Hint"));
    QToolTip::hideText();
}

TEST_F(RichEdit2, DropsOfDataFormats)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The layout of a Windows file group descriptor with one entry: a 4-byte count, 72 bytes of
    // other data, then a name of 260 bytes. The name therefore starts at 4 + 72 = 76, and setting
    // the first byte to 1 makes the count one.
    QByteArray descriptor5(4 + 72 + 260, '\0'), descriptor4 = descriptor5;
    descriptor5[0] = descriptor4[0] = 1;
    // Replacing as many bytes as are written keeps the block at its full size, and the zeros that
    // follow end the name.
    descriptor5.replace(76, 5, "A.url");
    descriptor4.replace(76, 4, "Bcde");

    // One row for each kind of data, dropped between the brackets of "[]" so that the text also
    // proves the place. An empty anchor means that no link is expected. In the image row the three
    // bytes are U+FFFC, the character that stands for an object in a Qt document.
    const struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        bool canPasteImage;
        const char *text; // the document after the drop into "[]" (at 1)
        const char *anchor;
        int images;
        bool accepted;
    } cases[] = {
        {"own format",
         [](QMimeData &d) {
             // Both formats are offered with different texts, so "[own]" proves that the editor's
             // own format wins over general RTF.
             d.setData(QString::fromLatin1(RichViewMimeType), "{\\rtf1 {\\b own}}");
             d.setData(QStringLiteral("text/rtf"), "{\\rtf1 other}");
         },
         false, "[own]", "", 0, true},
        {"rtf", [](QMimeData &d) { d.setData(QStringLiteral("application/rtf"), "{\\rtf1 rich}"); }, false,
         "[rich]", "", 0, true},
        {"bad rtf falls back to text",
         [](QMimeData &d) {
             // The closing brace is missing, so the RTF cannot be read and the plain text offered
             // beside it is used; nothing of "cut" may stay behind.
             d.setData(QStringLiteral("text/rtf"), "{\\rtf1 cut");
             d.setText(QStringLiteral("plain"));
         },
         false, "[plain]", "", 0, true},
        {"web address",
         [](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("https://clinic.example/p"))}); }, false,
         "[https://clinic.example/p]", "https://clinic.example/p", 0, true},
        {"shortcut name of 5",
         [&](QMimeData &d) {
             // The descriptor name "A.url" has five characters, and the link shows it without its
             // extension as "A". The target still comes from the address.
             d.setUrls({QUrl(QStringLiteral("http://clinic.example/a"))});
             d.setData(QString::fromLatin1(FileGroupDescriptorMime), descriptor5);
         },
         false, "[A]", "http://clinic.example/a", 0, true},
        {"shortcut name of 4",
         [&](QMimeData &d) {
             // With a name of four characters the name is not used and the link shows the address
             // itself.
             d.setUrls({QUrl(QStringLiteral("http://clinic.example/b"))});
             d.setData(QString::fromLatin1(FileGroupDescriptorMime), descriptor4);
         },
         false, "[http://clinic.example/b]", "http://clinic.example/b", 0, true},
        {"text", [](QMimeData &d) { d.setText(QString::fromUtf8("текст")); }, false, "[текст]", "", 0, true},
        {"image allowed", [&](QMimeData &d) { d.setImageData(image); }, true, "[\xEF\xBF\xBC]", "", 1, true},
        {"image refused", [&](QMimeData &d) { d.setImageData(image); }, false, "[]", "", 0, false},
    };
    for (const Case &c : cases) {
        TRichEdit2 e;
        e.setPlainText(QStringLiteral("[]"));
        e.CanPasteImage = c.canPasteImage;
        QMimeData data;
        c.fill(data);
        const Qt::DropAction effect = drop(&e, data, 1);
        EXPECT_EQ(e.toPlainText(), QString::fromUtf8(c.text)) << c.name;
        // value(0) gives an empty pair for a document without links, so rows with and without an
        // anchor share one check.
        EXPECT_EQ(links(e.document()).value(0).first, QString::fromLatin1(c.anchor)) << c.name;
        EXPECT_EQ(imageCount(e.document()), c.images) << c.name;
        EXPECT_EQ(effect, c.accepted ? Qt::CopyAction : Qt::IgnoreAction) << c.name;
    }
}

TEST_F(RichEdit2, DroppedFilesAsLinksOrContent)
{
    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so its content is on disk before the editor
    // reads it. EXPECT is used because ASSERT cannot return from a function that gives back a
    // value.
    const auto write = [&](const QString &Name, const QByteArray &Bytes) {
        QFile f(dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return f.fileName();
    };
    // The extension in capitals checks that the choice of reader ignores letter case.
    const QString rtf = write(QStringLiteral("Letter.RTF"), "{\\rtf1 {\\b From file}}");
    const QString txt = write(QStringLiteral("note.txt"), QString::fromUtf8("заметка").toUtf8());
    const QString rvfPlain = write(QStringLiteral("old.rvf"), "binary");
    const QString other = write(QStringLiteral("data.bin"), "x");
    // Never created: a file that does not exist must add nothing and must not stop the others.
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));

    // The action is 0 for links, 1 for content and 2 for cancel. In the content row just the RTF
    // and the text file contribute, joined in drop order; the other three leave no trace. A link
    // is followed by a space, hence "[note.txt ]".
    const struct {
        const char *name;
        QStringList files;
        quint8 action;
        const char *text;
    } cases[] = {
        {"content by extension, upper case too", {rtf, txt, rvfPlain, other, missing}, 1,
         "[From file\xD0\xB7\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0]"},
        {"link", {txt}, 0, "[note.txt ]"},
        {"cancel", {txt}, 2, "[]"},
    };
    for (const auto &c : cases) {
        TRichEdit2 e;
        e.setPlainText(QStringLiteral("[]"));
        QStringList asked;
        // Handled set to true answers in place of the dialog, which would otherwise wait for a
        // user. The handler gets the full list, even names that will add nothing.
        e.Helper()->OnChooseDropAction = [&](const QStringList &Files, quint8 &Action, bool &Handled) {
            asked = Files;
            Action = c.action;
            Handled = true;
        };
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : c.files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        const Qt::DropAction effect = drop(&e, data, 1);
        EXPECT_EQ(asked, c.files) << c.name;
        EXPECT_EQ(e.Helper()->DropAction, c.action) << c.name;
        EXPECT_EQ(e.toPlainText(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(effect, c.action == 2 ? Qt::IgnoreAction : Qt::CopyAction) << c.name;
        if (c.action == 0) {
            QTextCursor at(e.document());
            // In "[note.txt ]" the character before position 3 is the "o" of the name, which lies
            // inside the link.
            at.setPosition(3);
            EXPECT_EQ(at.charFormat().anchorHref(), QStringLiteral("file://") + txt) << c.name;
            EXPECT_EQ(at.charFormat().toolTip(), txt) << c.name;
        }
    }
}

TEST_F(RichEdit2, FileDropAsksTheChoiceDialogAndRemembersTheAnswer)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Written out before the drop, since the editor opens the file itself.
    f.close();
    TRichEdit2 e;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.fileName())});
    QString message;
    QTimer timer;
    // The dialog does not exist yet when the timer starts, so it keeps firing until the form is
    // found on screen.
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TSimpleChoiceForm *>(w); form && form->isVisible()) {
                // Stopped before the click, so that no later tick looks for the form again. The
                // message is read first too, while the form is still open.
                timer.stop();
                message = form->Memo->toPlainText();
                form->Buttons.at(1)->click(); // Insert Content
            }
    });
    timer.start();
    // Returns once the dialog has been answered; the timer can act meanwhile because the dialog
    // runs its own event loop.
    drop(&e, data, 0);
    EXPECT_EQ(message, f.fileName());
    EXPECT_EQ(e.Helper()->DropAction, 1);
    EXPECT_EQ(e.toPlainText(), QStringLiteral("abc"));

    // With a picture offered too, the last answer stands without a question.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    data.setImageData(image);
    // Nobody would answer a dialog here, as the timer has stopped. The content goes in at 3, the
    // end of "abc".
    drop(&e, data, 3);
    EXPECT_EQ(e.toPlainText(), QStringLiteral("abcabc"));

    // A host may take the files over.
    int fileAction = 3;
    // With DoDefault false the editor inserts nothing, and the reported effect follows the number:
    // 3 gives a copy, 0 gives none. The variable is captured by reference, so the second drop sees
    // the new value.
    e.OnDropFiles = [&](QWidget *, const QStringList &, int &Action, bool &DoDefault) {
        Action = fileAction;
        DoDefault = false;
    };
    EXPECT_EQ(drop(&e, data, 0), Qt::CopyAction);
    fileAction = 0;
    EXPECT_EQ(drop(&e, data, 0), Qt::IgnoreAction);
    EXPECT_EQ(e.toPlainText(), QStringLiteral("abcabc"));
}

TEST_F(RichEdit2, InternalMoveIsOneUndoStepAndADropOntoTheSelectionDoesNothing)
{
    TRichEdit2 e;
    e.setPlainText(QStringLiteral("one two three"));
    // Empties the history, so the single undo below can take back nothing but the move.
    e.document()->clearUndoRedoStacks();
    QTextCursor sel(e.document());
    sel.setPosition(4);
    sel.setPosition(8, QTextCursor::KeepAnchor); // "two "
    e.setTextCursor(sel);
    // The caller owns the returned data, so the unique_ptr deletes it at the end.
    std::unique_ptr<QMimeData> data(e.SelectionMimeData());

    // Position 6 lies inside the selection 4..8, so the text would move into itself. The refusal
    // also leaves the selection in place for the next drop.
    EXPECT_EQ(drop(&e, *data, 6, true, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_EQ(e.toPlainText(), QStringLiteral("one two three"));

    // The own format only, even where text is offered too.
    data->setText(QStringLiteral("ignored"));
    // The target 13 is the end of the text before the move. Taking out the four characters "two "
    // shifts it to 9, right after "one three".
    EXPECT_EQ(drop(&e, *data, 13, true, Qt::MoveAction), Qt::MoveAction);
    EXPECT_EQ(e.toPlainText(), QStringLiteral("one threetwo "));
    e.document()->undo();
    EXPECT_EQ(e.toPlainText(), QStringLiteral("one two three"));
}

TEST_F(RichEdit2, OleDropEventDecidesFirst)
{
    TRichEdit2 e;
    QMimeData data;
    data.setText(QStringLiteral("x"));
    // The handler's effect is returned as it stands, even LinkAction, and with DoDefault false no
    // text arrives.
    e.OnOleDrop = [](QWidget *, const TRichDropRequest &, Qt::DropAction &Effect, bool &DoDefault) {
        Effect = Qt::LinkAction;
        DoDefault = false;
    };
    EXPECT_EQ(drop(&e, data, 0), Qt::LinkAction);
    EXPECT_TRUE(e.toPlainText().isEmpty());
    // Without the handler the editor's own rules apply again, so the next result comes from the
    // read-only state.
    e.OnOleDrop = nullptr;
    e.setReadOnly(true);
    EXPECT_EQ(drop(&e, data, 0), Qt::IgnoreAction) << "nothing can be inserted into a read-only editor";
}

// A minimal phrase with two texts. The rows below use "one" as the first and their own entry as
// the second, so the result shows which of them was taken.
class GlossEntry : public IGlossEntry
{
public:
    GlossEntry(const QString &A, const QString &B) : a(A), b(B) {}
    QString Text1() const override { return a; }
    QString Text2() const override { return b; }
    QString a, b;
};

TEST_F(RichEdit2, GlossaryInsertions)
{
    // The caret is at "|" (and a selection between "[" and "]").
    const struct {
        // Spacing is adjusted around the entry: blanks before punctuation go, a missing blank
        // before a word is added, and an existing one is not doubled. Sentence case raises the
        // first letter at the start or after a full stop; an entry that ends with one also raises
        // its unfinished sentence, so "one. two" becomes "one. Two more.". A selection is replaced
        // unless it is to be kept.
        const char *before, *entry;
        quint8 options;
        const char *after;
    } rows[] = {
        {"word  |", ",", 0, "word,"},
        {"word  |", ".", 0, "word."},
        {"word|", "next", 0, "word next"},
        {"word |", "next", 0, "word next"},
        {"word|", ",x", 0, "word,x"},
        {"|", "first", 0, "first"},
        {"word|", "next", goNewParagraph, "word\nnext"},
        {"end. |", "new", goSentenceCase, "end. New"},
        {"end |", "new", goSentenceCase, "end new"},
        {"|", "new", goSentenceCase, "New"},
        {"one. two|", "more.", goSentenceCase, "one. Two more."},
        {"a [sel] b|", "x", 0, "a x b"},
        {"a [sel] b|", "x", goKeepSelection, "a sel x b"},
        {"a| b", "z", goAtEnd, "a b z"},
        {"w|", "", goFirstText, "w one"},
        {"w|", "{\\rtf1 {\\b rich}}", 0, "w rich"},
    };
    for (const auto &r : rows) {
        delete db;
        ds.First();
        TDBRichEdit2 *e = bound();
        QString before = QString::fromUtf8(r.before);
        // The marks are taken out one at a time, and each later index is measured in the text
        // already shortened. "a [sel] b|" gives the selection 2..5 in "a sel b". The caret index
        // is used only in rows without a selection.
        const int caret = int(before.indexOf(u'|'));
        before.remove(caret, 1);
        const int selStart = int(before.indexOf(u'['));
        int selEnd = -1;
        if (selStart >= 0) {
            before.remove(selStart, 1);
            selEnd = int(before.indexOf(u']'));
            before.remove(selEnd, 1);
        }
        // Opened for editing first, because the editor is read-only while the record is being
        // browsed.
        ds.Edit();
        e->setPlainText(before);
        QTextCursor c(e->document());
        if (selStart >= 0) {
            c.setPosition(selStart);
            c.setPosition(selEnd, QTextCursor::KeepAnchor);
        } else {
            c.setPosition(caret);
        }
        e->setTextCursor(c);
        const GlossEntry entry(QStringLiteral("one"), QString::fromUtf8(r.entry));
        e->InsertGlossaryText(entry, r.options);
        EXPECT_EQ(e->toPlainText(), QString::fromUtf8(r.after)) << r.before << " + " << r.entry;
        // Throws the change away, so record 1 keeps its stored body for the next row.
        ds.Cancel();
    }
}

TEST_F(RichEdit2, GlossaryInfoNamesTheField)
{
    TDBRichEdit2 *e = bound();
    ds.FieldByName(QStringLiteral("BODY"))->SetDisplayLabel(QStringLiteral("Body text"));
    TGlossaryControlInfo info;
    // A value other than zero, so the check below proves that the call resets it.
    info.Flag = 5;
    e->GetGlossaryInfo(info);
    EXPECT_EQ(info.FieldName, QStringLiteral("BODY"));
    EXPECT_EQ(info.DisplayLabel, QStringLiteral("Body text"));
    EXPECT_TRUE(info.TableName.isEmpty()) << "not a cached data set";
    EXPECT_EQ(info.Flag, 0);
}

TEST_F(RichEdit2, LoadMessageBody)
{
    int loaded = 0;
    Conductor()->OnEditorLoaded = [&](TRichEdit2Helper *) { ++loaded; };
    TRichEdit2 viewer;
    LoadMessageBody(&viewer, linkBody);
    EXPECT_EQ(viewer.toPlainText(), QStringLiteral("Before The message after"));
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(viewer.updatesEnabled());
    // One text is RTF cut short and the other is no RTF at all; both must end in the same error.
    for (const char *bad : {"{\\rtf1 cut off", "plain text"}) {
        try {
            LoadMessageBody(&viewer, QString::fromLatin1(bad));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot load a message body to the rich viewer"));
        }
        // The viewer still held the good body before the first bad one. A failed load has to leave
        // it empty, not showing the previous message, and with its updates switched on again.
        EXPECT_TRUE(viewer.document()->isEmpty()) << bad;
        EXPECT_TRUE(viewer.updatesEnabled()) << bad;
        EXPECT_EQ(viewer.UpdateLevel(), 0) << bad;
    }
    // Still the one notice from the good load: failed loads are not reported.
    EXPECT_EQ(loaded, 1);
}

TEST_F(RichEdit2, ChoiceDialogLayoutPlaceAndMismatch)
{
    // The form is placed 66 to the left of the mouse and 12 above it, but never below 1 on either
    // axis: (300, 200) gives (234, 188), while (66, 12) would give (0, 0) and becomes (1, 1).
    const struct {
        QPoint mouse, place;
    } places[] = {{{10, 5}, {1, 1}}, {{66, 12}, {1, 1}}, {{300, 200}, {234, 188}}};
    for (const auto &p : places)
        EXPECT_EQ(TSimpleChoiceForm::FormPosition(p.mouse), p.place) << p.mouse.x() << "," << p.mouse.y();

    TSimpleChoiceForm form;
    QCursor::setPos(3, 3);
    form.Build(QStringLiteral("a.txt"),
               {QStringLiteral("InsertLink"), QStringLiteral("Other"), QStringLiteral("Cancel")}, {0, 7, 2});
    // Some platforms do not let a program move the mouse, so the place is checked only when the
    // move took effect.
    if (QCursor::pos() == QPoint(3, 3)) {
        EXPECT_EQ(form.pos(), QPoint(1, 1));
    }
    ASSERT_TRUE(form.Memo);
    EXPECT_EQ(form.Memo->height(), TSimpleChoiceForm::MemoHeight);
    EXPECT_TRUE(form.Memo->isReadOnly());
    ASSERT_EQ(form.Buttons.size(), 3);
    EXPECT_EQ(form.Buttons.at(0)->text(), QStringLiteral("Insert Link"));
    EXPECT_EQ(form.Buttons.at(1)->text(), QStringLiteral("Other")) << "no localized text: the name";
    EXPECT_TRUE(form.Buttons.at(0)->isDefault());
    EXPECT_EQ(form.Buttons.at(0)->y(), TSimpleChoiceForm::MemoHeight);
    for (QPushButton *b : form.Buttons) {
        EXPECT_EQ(b->width(), form.Buttons.at(0)->width());
        EXPECT_GE(b->width(), TSimpleChoiceForm::MinWidth);
    }
    // QRect::bottom() is the last row inside the button, so the next one starts one pixel further,
    // with no gap.
    EXPECT_EQ(form.Buttons.at(2)->y(), form.Buttons.at(1)->geometry().bottom() + 1);

    try {
        // One label against two results has to be refused with an error before any choice is
        // offered.
        TSimpleChoiceForm::Execute(QString(), {QStringLiteral("A")}, {1, 2});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TSimpleChoiceForm: Length(aLabels) <> Length(aResults)"));
    }
}

} // namespace test_richedit2
