// The view of the list's current message: the caption and body shown when
// the message changes (not while the data set's controls are disabled),
// the receivers line that stops with "..." before the button at any width,
// the answers the provider lets the user see (and "..." when the panel is
// full), the source and topic links, the unread button and the caption of
// a user row.  Offscreen, the list shown.
#include "tests/messaging/ui/msglist_fixture.h"

#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/ui/msgview.h"
#include "orv_lib/messaging/ui/richedit2.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_msgview_cpp {

using msglist_fixture::fInbox;

// Topics of category 5 are patients' files: a caption and a link type.
class TTopicProvider : public msgbuilder_fixture::TTestProvider
{
public:
    using TTestProvider::TTestProvider;
    // Both numbers go into the text, so the test can tell that category and resource each arrived
    // in their place: 5 and 77 give "Topic 5/77".
    void GetCategoryCaption(int Category, int ResourceId, const QString &, QString &Text) override
    {
        Text = QStringLiteral("Topic %1/%2").arg(Category).arg(ResourceId);
    }
    void GetCategoryLinkPrefix(int Category, QString &Prefix) override
    {
        Prefix = Category == 5 ? QStringLiteral("message") : QString();
    }
};

// Fixture for the view inside a shown list. A test adds its messages, calls show for the frame,
// and then moves with go. The frame belongs to the list, so its pointer is good only as long as
// the list lives.
class MsgView : public msglist_fixture::MsgListDb
{
protected:
    using R = TRecipient;
    void SetUp() override
    {
        MsgListDb::SetUp();
        auto p = std::make_unique<TTopicProvider>(&access);
        // The plain pointer is taken before the move, since p is null afterwards; the interface
        // owns the provider from then on.
        provider = p.get();
        GetMsgInterface()->Provider = std::move(p);
    }
    TMsgView2Frame *show(int width = 900)
    {
        open();
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        // After the placement the window restored when it was shown.
        resizeTo(width);
        folder(fInbox);
        return list->MsgView;
    }
    void resizeTo(int width)
    {
        list->resize(width, 640);
        // The new width may arrive only with later events, and the tests measure labels against
        // it, so the resize is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->width() == width; }, 3000)) << width;
    }
    void set(const QString &assignments, int id)
    {
        // The assignments go into the statement as they are: several columns are separated by
        // commas, and text values bring their own SQL quotes. They must not contain a marker such
        // as %1, because the second arg call would put the id there.
        access.ExecSQL(
            QStringLiteral("update MSG_MESSAGES set %1 where MSG_MESSAGES_ID = %2").arg(assignments).arg(id));
    }
    // Moves to the message and lets the list update its controls.
    void go(int id)
    {
        at(id);
        list->UpdateControls();
    }
};

// DisplayedId tells which message the view holds, apart from where the list stands; the two differ
// while the controls are disabled.
TEST_F(MsgView, ShowsTheMessageWhenItChangesAndNotWhileControlsAreDisabled)
{
    const int first = addMessage(QStringLiteral("Lab results"), 1, {R{2}});
    const int second = addMessage(QStringLiteral("Meeting"), 1, {R{2}});
    set(QStringLiteral("BODY = '{\\rtf1\\ansi Plain body\\par}'"), first);
    TMsgView2Frame *v = show();
    go(first);
    EXPECT_EQ(v->DisplayedId(), first);
    // Only the start with the sender and the end with the subject are compared, not what stands
    // between them.
    EXPECT_TRUE(v->CaptionLabel->text().startsWith(QStringLiteral(" Sender, "))) << v->CaptionLabel->text().toStdString();
    EXPECT_TRUE(v->CaptionLabel->text().endsWith(QStringLiteral("  - Lab results")));
    EXPECT_EQ(v->CaptionLabel->font().pointSize(), 10);
    EXPECT_TRUE(v->CaptionLabel->font().bold());
    EXPECT_EQ(v->CaptionLabel->pos(), QPoint(6, 6));
    EXPECT_TRUE(GetRichViewPlainText(v->Body).contains(QStringLiteral("Plain body")));
    EXPECT_TRUE(v->Body->isReadOnly());
    EXPECT_EQ(v->Body->frameShape(), QFrame::NoFrame);

    // Disabled controls: the view waits.
    TDBCache *c = list->Cache();
    c->DisableControls();
    at(second);
    // The list already stands on the second message here, but the call must leave the first one in
    // the view.
    v->ShowCurrent();
    EXPECT_EQ(v->DisplayedId(), first);
    c->EnableControls();
    v->ShowCurrent();
    EXPECT_EQ(v->DisplayedId(), second);
    EXPECT_TRUE(v->CaptionLabel->text().endsWith(QStringLiteral("  - Meeting")));
    // The second message was given no body, so the text of the first must have been cleared and
    // not left standing.
    EXPECT_TRUE(GetRichViewPlainText(v->Body).trimmed().isEmpty());

    // The timer is made, 5 seconds, and left off.
    EXPECT_EQ(v->Timer1->interval(), 5000);
    EXPECT_FALSE(v->Timer1->isActive());
    // A user row of neither kind of data set.
    QObject other;
    EXPECT_THROW(v->UserCaption(&other), Exception);
}

TEST_F(MsgView, TheReceiversLineEndsWithDotsBeforeTheButtonAtAnyWidth)
{
    QList<R> to{R{2}, R{3, 1}};
    for (int u = 10; u < 30; ++u) {
        // Twenty long names besides users 2 and 3 make 22 receivers, enough to overflow the line
        // even at the widest size tried. Odd ids are added as read.
        access.ExecSQL(QStringLiteral("insert MEDECINS values(%1, 'Zeta Konstantinopolskaya %1')").arg(u));
        to << R{u, u % 2};
    }
    const int id = addMessage(QStringLiteral("To everybody"), 1, to);
    set(QStringLiteral("PRIORITY = 1"), id);
    TMsgView2Frame *v = show();
    int previous = 0;
    for (int width : {640, 900, 1300}) {
        resizeTo(width);
        go(id);
        const QString text = v->ReceiversLabel->text();
        ASSERT_TRUE(text.endsWith(QStringLiteral("..."))) << width;
        // The right edge is worked out from the text in the label's font and not from the label's
        // geometry, which need not be as wide as its text.
        const int right = v->ReceiversLabel->x() + QFontMetrics(v->ReceiversLabel->font()).horizontalAdvance(text);
        EXPECT_LE(right, v->UnreadButton->x()) << width;
        EXPECT_TRUE(v->UnreadButton->isVisible());
        // QRect::right() is x + width - 1, hence the + 1: a label at 6 that is 20 wide has right()
        // 25, and the next one starts at 26 plus the gap.
        EXPECT_EQ(v->ReceiversLabel->x(), v->ToLabel->geometry().right() + 1 + TMsgView2Frame::LabelGap);
        // Wider: more names.
        const int names = int(text.count(QLatin1Char(';'))) + 1;
        // The count comes from the separators and serves for comparison only: it has to grow with
        // each width.
        EXPECT_GT(names, previous) << width;
        previous = names;
    }
    // Read marks: the third read it.
    EXPECT_TRUE(v->ReceiversLabel->text().contains(QStringLiteral(" Third(+)")));
    // The semicolon directly after the name shows that an unread receiver gets no mark.
    EXPECT_TRUE(v->ReceiversLabel->text().contains(QStringLiteral(" Receiver;")));
}

TEST_F(MsgView, AnswersAreThoseTheUserMaySeeAndStopWithDotsWhenThePanelIsFull)
{
    const int source = addMessage(QStringLiteral("Question"), 1, {R{2}});
    // The sending times of the two visible answers are one second apart, which goes with the order
    // expected of the labels below.
    const int seen = addMessage(QStringLiteral("Answer to me"), 1, {R{2}}, 0, 0, QString(),
                                QStringLiteral("2024-01-01 10:00:01"));
    const int own = addMessage(QStringLiteral("My answer"), 2, {R{1}}, 0, 0, QString(),
                               QStringLiteral("2024-01-01 10:00:02"));
    // From user 3 to user 4: the signed-in user 2 neither sent nor received it, so it must not be
    // listed although its SOURCE points to the question.
    const int hidden = addMessage(QStringLiteral("Between others"), 3, {R{4}});
    for (int id : {seen, own, hidden})
        set(QStringLiteral("SOURCE = %1").arg(source), id);
    const int lonely = addMessage(QStringLiteral("No answers"), 1, {R{2}});
    TMsgView2Frame *v = show(1300);
    go(source);
    // A label's Tag carries the id of its answer, so the comparison covers both the choice and the
    // order.
    QList<int> tags;
    for (const TMsgLinkLabel *l : v->AnswerLabels())
        tags << l->Tag;
    EXPECT_EQ(tags, (QList<int>{seen, own}));
    EXPECT_TRUE(v->AnswersPanel->isVisible());
    EXPECT_TRUE(v->AnswerLabels().first()->text().contains(QStringLiteral("Answer to me")));
    EXPECT_EQ(v->AnswerLabels().first()->x(), v->AnswersCaption->geometry().right() + 1 + TMsgView2Frame::LabelGap);
    go(lonely);
    EXPECT_TRUE(v->AnswerLabels().isEmpty());
    EXPECT_FALSE(v->AnswersPanel->isVisible());

    // Many answers on a narrow view: the last label placed ends with "...".
    for (int i = 0; i < 8; ++i)
        set(QStringLiteral("SOURCE = %1").arg(lonely),
            addMessage(QStringLiteral("A rather long answer number %1").arg(i), 1, {R{2}}));
    resizeTo(700);
    go(lonely);
    const QList<TMsgLinkLabel *> labels = v->AnswerLabels();
    ASSERT_FALSE(labels.isEmpty());
    // Fewer labels than the eight answers: the rest did not fit, which is what the dots stand for.
    EXPECT_LT(labels.size(), 8);
    EXPECT_TRUE(labels.last()->text().endsWith(QStringLiteral("; ...")));
    // The last label, the one with the dots, is left out of the width check. With a single label
    // the loop has nothing to do.
    for (const TMsgLinkLabel *l : labels.mid(0, labels.size() - 1))
        EXPECT_LE(l->geometry().right(), v->AnswersPanel->width());
}

TEST_F(MsgView, SourceAndTopicLinksAndTheUnreadButton)
{
    // The user sent this one and can therefore see it as the source of the reply; the next, from
    // user 3 to user 4, is closed to the user.
    const int asked = addMessage(QStringLiteral("Asked"), 2, {R{1}});
    const int foreign = addMessage(QStringLiteral("Not mine"), 3, {R{4}});
    const int reply = addMessage(QStringLiteral("Re: Asked"), 1, {R{2}});
    const int stray = addMessage(QStringLiteral("Re: Not mine"), 1, {R{2}});
    const int topic = addMessage(QStringLiteral("About a patient"), 1, {R{2}}, 5, 77);
    set(QStringLiteral("SOURCE = %1, PRIORITY = 1").arg(asked), reply);
    set(QStringLiteral("SOURCE = %1").arg(foreign), stray);
    TMsgView2Frame *v = show();

    go(reply);
    EXPECT_TRUE(v->SourcePanel->isVisible());
    EXPECT_EQ(v->SourceLink->Tag, asked);
    EXPECT_EQ(v->SourceLink->text(), GetMsgInterface()->DescribeMessage(asked));
    EXPECT_FALSE(v->TopicLink->isVisible());
    // Important and unread: the button marks it read and goes.
    ASSERT_TRUE(v->UnreadButton->isVisible());
    v->UnreadButton->click();
    EXPECT_EQ(row(reply), QStringLiteral("R"));
    EXPECT_FALSE(v->UnreadButton->isVisible());

    go(stray);
    // SOURCE is set here as well, but it names a message the user may not see, so the panel stays
    // hidden. The unread button is missing because this message, though unread, was given no
    // priority.
    EXPECT_FALSE(v->SourcePanel->isVisible());
    EXPECT_FALSE(v->UnreadButton->isVisible());

    go(topic);
    ASSERT_TRUE(v->TopicLink->isVisible());
    EXPECT_EQ(v->TopicLink->text(), QStringLiteral("Topic 5/77"));
    EXPECT_EQ(v->TopicLink->x(), v->ToLabel->x());
    QString jumped;
    // The handler notes the target and refuses the jump, so the click is checked without the link
    // being followed.
    LinkCenter()->OnCanJump = [&](THyperLink *Link, bool &CanJump) {
        jumped = Link->GetTarget();
        CanJump = false;
    };
    v->TopicLinkClick();
    // The target joins the provider's prefix for category 5 with the resource number 77.
    EXPECT_EQ(jumped, QStringLiteral("message://77"));
}

} // namespace test_msgview_cpp
