// The hyperlink dialog offscreen (new and existing links, switching types,
// typed resources, the OK button, the remembered type, the options
// control), the built-in file type's refusal to start programs, and the
// link at an editor's caret.
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/messaging/ui/hyperlinkedit.h"
#include "orv_lib/messaging/ui/msgeditform.h"
#include "orv_lib/messaging/ui/linkhandlers.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <functional>

namespace test_hyperlinkedit {

// Fixture for the dialog tests: a configuration from the base class, the messaging windows
// initialised, and known resources and hints on the built-in link types so that the tests can
// compare exact texts.
class Dialog : public messaging_fixture_h::MessagingConfig
{
protected:
    void SetUp() override
    {
        MessagingConfig::SetUp();
        InitMessagingWindows();
        // Without the message editor: a message link meets the registry's
        // refusal.
        UninstallMsgEditForm();
        // Gives message ids a predictable name without a message store: 11 becomes "Message 11",
        // which is the text the resource box is expected to list.
        SetDescribeMessageHook([](int id) { return QStringLiteral("Message ") + QString::number(id); });
        TLinkCenter *c = LinkCenter();
        c->MessageType->Resources = QStringList{QStringLiteral("11"), QStringLiteral("12")};
        c->WebType->DefaultHint = QStringLiteral("Web page");
    }
    // Undoes SetUp in reverse, the base class last. The message hook is cleared because one test
    // installs a lambda that refers to its own local list.
    void TearDown() override
    {
        FinalizeMessagingWindows();
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        MessagingConfig::TearDown();
    }
    // Runs Act on the dialog once it shows, then Execute's answer.
    static bool run(THyperLink &Link, bool PreferLast, const std::function<void(THyperLinkEditForm *)> &Act,
                    QWidget *Options = nullptr)
    {
        // Polls every 5 ms, because Execute blocks and the dialog can be reached only from its
        // event loop. The timer lives on the heap and is released with deleteLater, since it ends
        // inside its own handler.
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, Act] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<THyperLinkEditForm *>(w); f && f->isVisible()) {
                    // Stopped before Act runs, so Act is called once even if it processes events
                    // itself.
                    timer->stop();
                    timer->deleteLater();
                    Act(f);
                    return;
                }
        });
        timer->start();
        return THyperLinkEditForm::Execute(&Link, PreferLast, Options);
    }
    // The texts of a combo box in list order, so that one comparison covers content, order and
    // count.
    static QStringList entries(QComboBox *Box)
    {
        QStringList l;
        for (int i = 0; i < Box->count(); ++i)
            l << Box->itemText(i);
        return l;
    }
};

TEST_F(Dialog, NewLinkWithoutTextTakesTheCaptionAndHintAndStoresTheType)
{
    TLinkCenter *c = LinkCenter();
    // Starts without a text, which is the case where the dialog fills in text and hint itself.
    THyperLink link(nullptr, c->DefaultTarget(), QString(), QString());
    EXPECT_EQ(link.LinkType, c->WebType); // before the first dialog
    QStringList types;
    const bool ok = run(link, true, [&](THyperLinkEditForm *f) {
        types = entries(f->cbxType);
        EXPECT_TRUE(f->cbxResource->isEditable());
        EXPECT_FALSE(f->btnBrowse->isEnabled());
        EXPECT_FALSE(f->btOK->isEnabled()); // no text yet
        // Setting the line edit's text does not count as leaving the box, so the handler is called
        // by hand afterwards. It takes the resource as the text and the web type's DefaultHint,
        // set in SetUp, as the hint; having a text then enables OK.
        f->cbxResource->lineEdit()->setText(QStringLiteral("example.org"));
        f->cbxResourceChanged(); // leaving the box
        EXPECT_EQ(f->edText->text(), QStringLiteral("example.org"));
        EXPECT_EQ(f->edHint->text(), QStringLiteral("Web page"));
        EXPECT_TRUE(f->btOK->isEnabled());
        f->btOK->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(types, (QStringList{QStringLiteral("File"), QStringLiteral("WEB site"), QStringLiteral("Message")}));
    EXPECT_EQ(link.GetTarget(), QStringLiteral("http://example.org"));
    EXPECT_EQ(link.Text, QStringLiteral("example.org"));
    EXPECT_EQ(link.Hint, QStringLiteral("Web page"));
    EXPECT_EQ(TLinkCenter::LastLinkTypeNode()->GetAsString(), QStringLiteral("http"));
    // The type is read back from the file as well as from the node, so the choice must already be
    // written to disk when Execute returns.
    QFile local(LocalXmlFileName());
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_TRUE(local.readAll().contains("<LastLinkType Value=\"http\"/>"));
    EXPECT_EQ(c->DefaultTarget(), QStringLiteral("message://")); // sorted by the dialog
}

TEST_F(Dialog, SelectedTextStaysAndSwitchingToMessagesOffersOnlyTheirList)
{
    TLinkCenter *c = LinkCenter();
    // Carries its own text and hint, both of which must survive the change of type and resource
    // below.
    THyperLink link(nullptr, QStringLiteral("file://C:\\a.txt"), QStringLiteral("the plan"), QStringLiteral("h"));
    const bool ok = run(link, false, [&](THyperLinkEditForm *f) {
        EXPECT_EQ(f->CurrentType(), c->FileType);
        EXPECT_EQ(f->cbxResource->currentText(), QStringLiteral("C:\\a.txt"));
        EXPECT_TRUE(f->btnBrowse->isEnabled());
        // Switching from files to messages turns the box from one that accepts typing into a plain
        // list, filled from the ids 11 and 12 given in SetUp.
        f->cbxType->setCurrentIndex(f->cbxType->findText(QStringLiteral("Message")));
        EXPECT_FALSE(f->cbxResource->isEditable());
        EXPECT_EQ(entries(f->cbxResource),
                  (QStringList{QStringLiteral("Message 11"), QStringLiteral("Message 12"), QString()}));
        f->cbxResource->setCurrentIndex(1);
        Q_EMIT f->cbxResource->activated(1);
        EXPECT_EQ(f->edText->text(), QStringLiteral("the plan"));
        f->btOK->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(link.GetTarget(), QStringLiteral("message://12"));
    EXPECT_EQ(link.Text, QStringLiteral("the plan"));
    EXPECT_EQ(link.Hint, QStringLiteral("h"));
}

TEST_F(Dialog, TypedResourceIsKeptAndEmptyTextDisablesOk)
{
    LinkCenter()->FileType->Resources = QStringList{QStringLiteral("C:\\known.doc")};
    THyperLink link(nullptr, QStringLiteral("file://C:\\known.doc"), QStringLiteral("doc"), QString());
    const bool ok = run(link, false, [&](THyperLinkEditForm *f) {
        // Typing allowed: the value is matched against the entries' texts,
        // so the path shows as typed beside the listed entry.
        EXPECT_EQ(entries(f->cbxResource), QStringList{QStringLiteral("known.doc (in C:\\)")});
        EXPECT_EQ(f->cbxResource->currentText(), QStringLiteral("C:\\known.doc"));
        // Replaces the listed path with one that is not among the type's resources. It must come
        // back in the link unchanged.
        f->cbxResource->lineEdit()->clear();
        f->cbxResource->lineEdit()->insert(QStringLiteral("/srv/shared/typed.odt"));
        f->edText->clear();
        EXPECT_FALSE(f->btOK->isEnabled());
        // Clicking a disabled button does nothing in Qt, so the dialog must still be open on the
        // next line.
        f->btOK->click(); // refused
        EXPECT_TRUE(f->isVisible());
        f->edText->setText(QStringLiteral("typed"));
        EXPECT_TRUE(f->btOK->isEnabled());
        f->btOK->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(link.Resource, QStringLiteral("/srv/shared/typed.odt"));
    EXPECT_EQ(link.Text, QStringLiteral("typed"));
}

TEST_F(Dialog, StoredTypeNoLongerRegisteredFallsBackAndCancelLeavesTheLink)
{
    TCfgNode *last = TLinkCenter::LastLinkTypeNode();
    // Stores a type name that no registered link type has, then applies it so that the dialog
    // finds it as the last one used.
    last->SetAsString(QStringLiteral("gone"));
    last->Apply(true);
    THyperLink link(nullptr, QStringLiteral("http://a.org"), QStringLiteral("A"), QString());
    TLinkType *shown = nullptr;
    EXPECT_FALSE(run(link, true, [&](THyperLinkEditForm *f) {
        shown = f->CurrentType();
        f->btCancel->click();
    }));
    EXPECT_EQ(shown, LinkCenter()->WebType);
    // Cancelling must leave both sides alone: the link keeps its resource, and the stored name is
    // not replaced by the type the dialog fell back to.
    EXPECT_EQ(link.Resource, QStringLiteral("a.org"));
    EXPECT_EQ(last->GetAsString(), QStringLiteral("gone"));

    // A stored type that exists is preferred for a new link.
    last->SetAsString(QStringLiteral("message"));
    last->Apply(true);
    // The link itself is an http one, so seeing the message type here can come only from the
    // stored name. Closing the window counts as a cancel too.
    EXPECT_FALSE(run(link, true, [&](THyperLinkEditForm *f) {
        shown = f->CurrentType();
        f->close();
    }));
    EXPECT_EQ(shown, LinkCenter()->MessageType);
}

// Options control that records the dialog's notifications in the order they arrive. Its size
// matters to the test: the 40 pixels of height are added to the dialog and the 500 of width become
// its minimum.
class TOptions : public QWidget, public IHyperLinkOptions
{
public:
    TOptions() { resize(500, 40); }
    void LinkTypeChanging(THyperLinkEditForm *) override { Calls << QStringLiteral("type"); }
    void LinkResourceChanged(THyperLinkEditForm *) override { Calls << QStringLiteral("resource"); }
    QStringList Calls;
};

TEST_F(Dialog, OptionsControlSitsBelowTheHintHearsChangesAndIsGivenBack)
{
    TOptions options;
    THyperLink link(nullptr, QStringLiteral("http://a.org"), QStringLiteral("A"), QString());
    // The geometry is copied out while the dialog is open and compared after Execute has returned.
    int top = 0, hintBottom = 0, height = 0, minWidth = 0;
    run(
        link, false,
        [&](THyperLinkEditForm *f) {
            EXPECT_EQ(options.parentWidget(), f);
            top = options.y();
            // QRect::bottom is the last row inside the rectangle, so one is added to get the first
            // row below the hint.
            hintBottom = f->edHint->geometry().bottom() + 1;
            height = f->height();
            minWidth = f->minimumWidth();
            f->btCancel->click();
        },
        &options);
    EXPECT_EQ(top, hintBottom + 16);
    EXPECT_EQ(height, THyperLinkEditForm::FixedHeight + 40);
    EXPECT_EQ(minWidth, 500);
    // The control is a local variable of the test. Were it still a child of the dialog, Qt would
    // delete it together with its parent.
    EXPECT_EQ(options.parentWidget(), nullptr);
    // Checks the first two notifications, the type before the resource; further ones may follow.
    EXPECT_EQ(options.Calls.mid(0, 2), (QStringList{QStringLiteral("type"), QStringLiteral("resource")}));
}

TEST_F(Dialog, NoTypesRegisteredIsAnError)
{
    TLinkCenter *c = LinkCenter();
    THyperLink link(nullptr, QStringLiteral("http://a.org"), QString(), QString());
    // Removes the first type until none is left. Counting an index upwards would skip entries,
    // because the list shrinks with each removal.
    while (c->LinkTypeCount() > 0)
        c->UnregisterLinkType(c->LinkTypes(0));
    try {
        THyperLinkEditForm::Execute(&link, true);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No linktypes available in linkcenter"));
    }
}

TEST_F(Dialog, FileLinksNeverStartPrograms)
{
    QStringList shown;
    // Collects the refusals in a list instead of showing message boxes, which would wait for a
    // user.
    TOrvAppComponentFactory::SetShowMessageHook([&](const QString &m, TMsgDlgType) { shown << m; });
    // Two ways of being a program: tool.sh is given the execute permission, while launch.desktop
    // is not and must be recognised all the same.
    const struct {
        const char *name;
        bool executable;
    } programs[] = {{"tool.sh", true}, {"launch.desktop", false}};
    for (const auto &p : programs) {
        const QString path = dir.filePath(QLatin1String(p.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch started\n");
        f.close();
        if (p.executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        EXPECT_TRUE(IsProgramFile(path)) << p.name;
        LinkCenter()->Jump(nullptr, QStringLiteral("file://") + path);
        ASSERT_FALSE(shown.isEmpty()) << p.name;
        // The list grows over both passes, so the newest entry is the one that must name this
        // path.
        EXPECT_TRUE(shown.last().contains(path)) << shown.last().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("started"))));
    // A directory is no program, although directories usually carry the execute bit, and neither
    // is a path that does not exist.
    EXPECT_FALSE(IsProgramFile(dir.path()));
    EXPECT_FALSE(IsProgramFile(dir.filePath(QStringLiteral("missing.doc"))));
}

TEST_F(Dialog, MessageLinksOpenTheRecordEditorOfTheirId)
{
    // Three targets that stop at different points. The number 5 is a valid id and gets as far as
    // the editor registry, which has no editor since SetUp uninstalled it; "five" fails the
    // conversion to a number; the space makes the last address invalid.
    const struct {
        const char *target, *error;
    } cases[] = {
        {"message://5", "Cannot open record: editor for table 'MSG_MESSAGES' was not registered."},
        {"message://five", "'five' is not a valid integer value"},
        {"http://bad host", "Invalid URL: http://bad host"},
    };
    for (const auto &c : cases) {
        try {
            LinkCenter()->Jump(nullptr, QLatin1String(c.target));
            // ADD_FAILURE records the missing exception without leaving the test, so the remaining
            // targets are still tried.
            ADD_FAILURE() << c.target;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.error)) << c.target;
        }
    }
}

TEST_F(Dialog, LinkAtTheCaretIsSelectedAndRead)
{
    QTextEdit edit;
    TRVStyle sheet;
    LoadRtfDocument(*edit.document(), sheet,
                    QStringLiteral("{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"message://5\" \\\\o \"Open\"}"
                                   "{\\fldrslt{\\ul Note five}}} now.}"));
    QTextCursor cursor = edit.textCursor();
    // "See " takes up positions 0 to 4 and the link text "Note five" 4 to 13. Position 7 therefore
    // lies inside the link, after "Not", and position 1 further down lies in the plain text before
    // it.
    cursor.setPosition(7);
    edit.setTextCursor(cursor);
    const std::unique_ptr<THyperLink> link = HyperLinkAtCaret(&edit);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetTarget(), QStringLiteral("message://5"));
    EXPECT_EQ(link->Text, QStringLiteral("Note five"));
    EXPECT_EQ(link->Hint, QStringLiteral("Open"));
    // Reading the link also changes the editor: the bare caret has grown into a selection of the
    // whole link text.
    EXPECT_EQ(edit.textCursor().selectedText(), QStringLiteral("Note five"));
    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    // Outside a link the result is null, so callers must test it before use.
    EXPECT_FALSE(HyperLinkAtCaret(&edit));
}

} // namespace test_hyperlinkedit
