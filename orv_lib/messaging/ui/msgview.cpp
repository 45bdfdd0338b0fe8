/*
 * Shows the row on which the owning list's data set stands, in a column of fixed-height panels
 * around a body that takes the remaining height. ShowCurrent compares the row's id with
 * displayedId_ and, when it differs, refreshes the caption, the lines, the links, the read button
 * and the body in turn. Receivers and answers come from two queries that are created on first use
 * with SQL from the message provider, while the other parts start from fields of the current row.
 * Both lines are cut to the available width, so a change of width runs their queries again.
 */
#include "orv_lib/messaging/ui/msgview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/ui/msglistform.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridcolor.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace msgview_cpp {

constexpr int Margin = 6;
constexpr int RowHeight = 24;

// An invalid colour, the default, leaves the parent's background showing. A valid one also needs
// autoFillBackground, because a plain child widget does not paint its window colour by itself.
QWidget *panel(QWidget *parent, const char *name, int height, const QColor &back = QColor())
{
    auto *p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    p->setFixedHeight(height);
    if (back.isValid()) {
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, back);
        p->setPalette(pal);
        p->setAutoFillBackground(true);
    }
    return p;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Fixed to plain text, since Qt's automatic detection would render a name or subject that
    // looks like HTML as markup.
    l->setTextFormat(Qt::PlainText);
    l->adjustSize();
    return l;
}

// A label as wide as its text.
void fit(QLabel *l) { l->resize(l->sizeHint().width(), l->sizeHint().height()); }

// Null until the messaging interface exists, so callers test the result and otherwise go on with
// an empty prefix, caption or SQL text.
TMsgProvider *provider() { return MsgInterfaceExists() ? GetMsgInterface()->Provider.get() : nullptr; }

TField *field(TDataSet *ds, const char *name) { return ds ? ds->FindField(QLatin1String(name)) : nullptr; }

// A missing data set, a missing field and a null value all read as 0, which the callers treat as
// "no such message, category or priority".
int number(TDataSet *ds, const char *name)
{
    TField *f = field(ds, name);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

bool usable(TDataSet *ds) { return ds && ds->Active() && !ds->IsEmpty(); }

} // namespace msgview_cpp

// List may be null and is not owned; the methods that use it test it first. Child widgets belong
// to their Qt parents and need no deletion here.
TMsgView2Frame::TMsgView2Frame(TMsgListForm *List, QWidget *Parent) : QFrame(Parent), list_(List)
{
    using namespace msgview_cpp;
    setObjectName(QStringLiteral("MsgView2Frame"));
    const QColor info = TColorToQColor(clInfoBk);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    CaptionPanel = panel(this, "CaptionPanel", 30);
    CaptionLabel = new TMsgLinkLabel(CaptionPanel);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    {
        QFont f = CaptionLabel->font();
        f.setBold(true);
        f.setPointSize(10);
        CaptionLabel->setFont(f);
    }
    CaptionLabel->move(Margin, Margin);
    CaptionLabel->OnClick = [this](TMsgLinkLabel *) { CaptionLabelClick(); };

    DeletedPanel = panel(this, "DeletedPanel", 20, Qt::black);
    DeletedLabel = label(DeletedPanel, "DeletedLabel", QString::fromUtf8("Объект удален"));
    {
        QPalette p = DeletedLabel->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        DeletedLabel->setPalette(p);
    }
    DeletedLabel->move(Margin, 2);
    DeletedPanel->hide();

    AuthorPanel = panel(this, "AuthorPanel", RowHeight);
    DateLabel = label(AuthorPanel, "DateLabel", QString());
    DateLabel->clear();
    ToLabel = label(AuthorPanel, "ToLabel", QString::fromUtf8("Кому:"));
    ToLabel->move(Margin, 4);
    ReceiversLabel = label(AuthorPanel, "ReceiversLabel", QString());
    UnreadButton = new QPushButton(QString::fromUtf8("Пометить прочтенным"), AuthorPanel);
    UnreadButton->setObjectName(QStringLiteral("UnreadButton"));
    // Two pixels less than the row: 22 high at y = 1 in a row of 24 leaves one pixel free above
    // and below.
    UnreadButton->resize(UnreadButton->sizeHint().width(), RowHeight - 2);
    UnreadButton->hide();
    connect(UnreadButton, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions that leave a slot called from its event loop, so errors
        // are shown here instead of being passed on.
        try {
            UnreadButtonClick();
        } catch (const std::exception &e) {
            ShowAppError(e);
        }
    });
    TopicLink = new TMsgLinkLabel(AuthorPanel);
    TopicLink->setObjectName(QStringLiteral("TopicLink"));
    TopicLink->hide();
    TopicLink->OnClick = [this](TMsgLinkLabel *) { TopicLinkClick(); };

    SourcePanel = panel(this, "SourcePanel", 22, info);
    SourceCaption = label(SourcePanel, "SourceCaption", QString::fromUtf8("Ответ на"));
    SourceCaption->move(Margin, 3);
    SourceLink = new TMsgLinkLabel(SourcePanel);
    SourceLink->setObjectName(QStringLiteral("SourceLink"));
    // right() is the last pixel inside the label, hence the + 1. A caption at x = 6 that is 50
    // wide ends at 55, and the link starts at 66.
    SourceLink->move(SourceCaption->geometry().right() + 1 + LabelGap, 3);
    SourceLink->OnClick = [this](TMsgLinkLabel *l) { RepliesLabelClick(l); };
    SourcePanel->hide();

    Body = new TRichEdit2(this);
    Body->setObjectName(QStringLiteral("Body"));
    Body->setReadOnly(true);
    Body->setFrameShape(QFrame::NoFrame);
    // QTextEdit::setReadOnly picks interaction flags of its own, so this set has to come after it;
    // otherwise links in the body would not react to the mouse.
    Body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                  Qt::LinksAccessibleByMouse);

    AnswersPanel = panel(this, "AnswersPanel", 22, info);
    AnswersCaption = label(AnswersPanel, "AnswersCaption", QString::fromUtf8("Ответы:"));
    AnswersCaption->move(Margin, 3);
    AnswersPanel->hide();

    root->addWidget(CaptionPanel);
    root->addWidget(DeletedPanel);
    root->addWidget(AuthorPanel);
    root->addWidget(SourcePanel);
    // The stretch factor gives the body the height that the fixed panels leave over.
    root->addWidget(Body, 1);
    root->addWidget(AnswersPanel);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            Timer1Timer();
        } catch (const std::exception &e) {
            ShowAppError(e);
        }
    });
    // Needs the To label, the receivers label, the button and the topic link, so it runs once they
    // have been created.
    placeAuthorLine();
}

// Defined here, where TLightQuery is a complete type; the header merely declares it, and the
// unique_ptr members cannot delete an incomplete type.
TMsgView2Frame::~TMsgView2Frame() = default;

TDataSet *TMsgView2Frame::getCache() const { return list_ ? list_->Cache() : nullptr; }

// Creates the query in the given slot on first use, on the list's database access or else the
// default one. The SQL is set at that moment; later calls for the same slot keep it and just close
// the query, ready for new parameter values and another Open.
TLightQuery *TMsgView2Frame::query(std::unique_ptr<TLightQuery> &Query, const QString &SQL)
{
    if (!Query) {
        Query = std::make_unique<TLightQuery>();
        TDBCache *c = list_ ? list_->Cache() : nullptr;
        Query->SetAccess(c && c->Access() ? c->Access() : TDBAccess::GetDefaultDBAccess());
        Query->SetRunOnSecondROInstance(MsgUseReadOnlyInstance());
        Query->SetSQL(SQL);
    }
    Query->Close();
    return Query.get();
}

QString TMsgView2Frame::UserCaption(QObject *DataSet)
{
    TField *type = nullptr, *name = nullptr;
    if (auto *light = dynamic_cast<TCustomLightDataSet *>(DataSet)) {
        type = light->FindField(QStringLiteral("USER_TYPE"));
        name = light->FindField(QStringLiteral("USER_NAME"));
    } else if (auto *ds = dynamic_cast<TDataSet *>(DataSet)) {
        type = ds->FindField(QStringLiteral("USER_TYPE"));
        name = ds->FindField(QStringLiteral("USER_NAME"));
    } else {
        throw Exception(QStringLiteral("Invalid cds"));
    }
    QString prefix;
    // A missing or null user type is looked up as 0. The space after the prefix is added in either
    // case: prefix "Group" and name "Sales" give "Group Sales", and without a provider the result
    // is " Sales".
    if (TMsgProvider *p = msgview_cpp::provider())
        p->GetUserTypePrefix(type && !type->IsNull() ? type->AsInteger() : 0, prefix);
    TDBAccess *a = TDBAccess::GetDefaultDBAccess();
    const QString text = name ? name->DisplayText() : QString();
    return prefix + QLatin1Char(' ') + (a ? a->GetLangText(text) : text);
}

// ------------------------------------------------------------ showing

void TMsgView2Frame::ShowCurrent()
{
    using namespace msgview_cpp;
    TDataSet *ds = getCache();
    // Returns before displayedId_ changes, so the first call after the controls are enabled again
    // still sees the new id and catches up.
    if (ds && ds->ControlsDisabled())
        return;
    // A closed or empty data set gives 0. That differs from the initial -1, so the first call on
    // an empty list clears the view and the next one returns early.
    const int id = usable(ds) ? number(ds, "MSG_MESSAGES_ID") : 0;
    if (id == displayedId_)
        return;
    // Stored before the rebuild methods run, because they read displayedId_ and not the local id.
    displayedId_ = id;
    if (id > 0) {
        QString sender;
        if (TMsgProvider *p = provider())
            p->GetSenderCaption(ds, sender);
        TField *created = field(ds, "CREATE_DATE_TIME");
        TField *subject = field(ds, "SUBJECT");
        CaptionLabel->setText(QLatin1Char(' ') + sender + QStringLiteral(", ") + (created ? created->AsString() : QString()) +
                              QStringLiteral("  - ") + (subject ? subject->AsString() : QString()));
    } else {
        CaptionLabel->clear();
    }
    fit(CaptionLabel);
    rebuildReceivers();
    rebuildAnswers();
    rebuildSourceLink();
    rebuildTopicLink();
    updateUnreadButton();
    TField *body = id > 0 ? field(ds, "BODY") : nullptr;
    const QString text = body ? body->AsString() : QString();
    if (text.trimmed().isEmpty()) {
        Body->clear();
    } else {
        try {
            LoadMessageBody(Body, text);
        } catch (const Exception &) {
            // A body that is no rich text is shown as it is.
            Body->setPlainText(text);
        }
    }
}

void TMsgView2Frame::placeAuthorLine()
{
    using namespace msgview_cpp;
    fit(ToLabel);
    // isHidden tells whether the link itself was hidden. isVisible would also be false while the
    // whole frame is not yet on screen, and the second row would be lost.
    const bool topic = !TopicLink->isHidden();
    // With a topic the panel is 48 high and the link sits on the second row at y = 28; without one
    // it is 24 high.
    AuthorPanel->setFixedHeight(topic ? 2 * RowHeight : RowHeight);
    // Right-aligned, but not further left than the end of the To label. With a width of 400 and a
    // button of 150 it stands at 400 - 150 - 6 = 244.
    UnreadButton->move(std::max(ToLabel->geometry().right() + 1, contentsRect().width() - UnreadButton->width() - Margin), 1);
    ReceiversLabel->move(ToLabel->geometry().right() + 1 + LabelGap, 4);
    TopicLink->move(ToLabel->x(), RowHeight + 4);
}

// Writes the recipients into one line that ends before the read button, cutting the list with dots
// when the names do not fit. The line stays empty when no message is shown or the provider gives
// no SQL.
void TMsgView2Frame::rebuildReceivers()
{
    // A resize that arrives while this runs would come back through MyResize and restart the query
    // being read; the flag makes that inner call return at once.
    if (inReceivers_)
        return;
    inReceivers_ = true;
    // Resets the flag on the early returns and on an exception too; otherwise the line would not
    // be rebuilt again.
    const auto done = OnScopeExit([this] { inReceivers_ = false; });
    placeAuthorLine();
    ReceiversLabel->clear();
    if (displayedId_ <= 0)
        return;
    QString sql;
    if (TMsgProvider *p = msgview_cpp::provider())
        p->GetRecipientsSQL(sql);
    if (sql.isEmpty())
        return;
    TLightQuery *q = query(ReceiversQuery, sql);
    q->ParamByName(QStringLiteral("MESSAGES_ID"))->SetAsInteger(displayedId_);
    q->Open();
    const QFontMetrics fm(ReceiversLabel->font());
    // Relies on placeAuthorLine having just positioned both widgets. On a very narrow frame the
    // button touches the To label and the result is -10, which is why the width is limited to 0 at
    // the end.
    const int room = UnreadButton->x() - ReceiversLabel->x();
    QString text;
    for (; !q->Eof(); q->Next()) {
        QString name = UserCaption(q);
        TField *read = q->FindField(QStringLiteral("READED"));
        if (read && !read->IsNull() && read->AsBoolean())
            name += QStringLiteral("(+)");
        const QString separator = text.isEmpty() ? QString() : QStringLiteral("; ");
        // The separator counts as well: the line never reaches the button.
        if (fm.horizontalAdvance(text + separator + name + QStringLiteral("...")) > room) {
            // The test that accepted the last name already reserved space for these dots, so
            // adding them keeps the line within the room. With space for two of A, B and C the
            // line reads "A; B...".
            text += QStringLiteral("...");
            break;
        }
        text += separator + name;
    }
    q->Close();
    ReceiversLabel->setText(text);
    ReceiversLabel->resize(std::max(0, room), ReceiversLabel->sizeHint().height());
}

// Child objects are listed in the order they were created, which is the order of the query's rows.
// The caption is a plain label, so the cast leaves it out.
QList<TMsgLinkLabel *> TMsgView2Frame::AnswerLabels() const
{
    QList<TMsgLinkLabel *> out;
    for (QObject *o : AnswersPanel->children())
        if (auto *l = qobject_cast<TMsgLinkLabel *>(o))
            out << l;
    return out;
}

// Replaces the answer links with new ones for the message on display, placed from left to right
// until the next would pass the frame's edge. The panel is hidden when no link remains.
void TMsgView2Frame::rebuildAnswers()
{
    using namespace msgview_cpp;
    if (inAnswers_)
        return;
    inAnswers_ = true;
    const auto done = OnScopeExit([this] { inAnswers_ = false; });
    // AnswerLabels returns a list of its own, so deleting the labels, which removes them from the
    // panel's children, does not disturb the loop.
    qDeleteAll(AnswerLabels());
    // An earlier run may have added dots to the caption, so its text and width are restored before
    // x is computed from it.
    AnswersCaption->setText(QString::fromUtf8("Ответы:"));
    fit(AnswersCaption);
    QString sql;
    if (TMsgProvider *p = provider())
        p->GetRepliesSQL(sql);
    if (displayedId_ > 0 && !sql.isEmpty()) {
        TLightQuery *q = query(AnswersQuery, sql);
        // The provider's SQL has to contain the parameters SOURCE and USER_ID.
        q->ParamByName(QStringLiteral("SOURCE"))->SetAsInteger(displayedId_);
        q->ParamByName(QStringLiteral("USER_ID"))->SetAsInteger(q->Access()->GetUserID());
        q->Open();
        // The panel spans the frame (its own width is stale while hidden).
        const int width = contentsRect().width();
        int x = AnswersCaption->geometry().right() + 1 + LabelGap;
        QLabel *previous = AnswersCaption;
        for (; !q->Eof(); q->Next()) {
            auto *l = new TMsgLinkLabel(AnswersPanel);
            l->setText(UserCaption(q) + QLatin1Char(' ') + q->FieldByName(QStringLiteral("CREATE_DATE_TIME"))->AsString() +
                       QLatin1Char(' ') + q->Access()->GetLangText(q->FieldByName(QStringLiteral("SUBJECT"))->AsString()) +
                       QStringLiteral("; "));
            // Tag carries the message id to RepliesLabelClick, which serves the source link in the
            // same way.
            l->Tag = q->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger();
            l->OnClick = [this](TMsgLinkLabel *Label) { RepliesLabelClick(Label); };
            fit(l);
            // The label that would cross the edge is dropped and the one before it gets the dots.
            // With a width of 300, x starting at 70 and labels 100 wide, two end at 270; the third
            // would reach 370 and is deleted.
            if (x + l->width() > width) {
                delete l;
                previous->setText(previous->text() + QStringLiteral("..."));
                fit(previous);
                break;
            }
            l->move(x, AnswersCaption->y());
            // A widget added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            l->show();
            x += l->width();
            previous = l;
        }
        q->Close();
    }
    AnswersPanel->setVisible(!AnswerLabels().isEmpty());
}

void TMsgView2Frame::rebuildSourceLink()
{
    TDataSet *ds = getCache();
    const int source = displayedId_ > 0 ? msgview_cpp::number(ds, "SOURCE") : 0;
    QString text;
    // The interface decides whether the source message may be shown. A refusal leaves the text
    // empty, and that hides the panel below.
    if (MsgInterfaceExists() && GetMsgInterface()->ShowSourceLink(source))
        text = GetMsgInterface()->DescribeMessage(source);
    SourceLink->setText(text);
    SourceLink->Tag = source;
    msgview_cpp::fit(SourceLink);
    SourcePanel->setVisible(!text.isEmpty());
}

void TMsgView2Frame::rebuildTopicLink()
{
    TDataSet *ds = getCache();
    const int category = displayedId_ > 0 ? msgview_cpp::number(ds, "CATEGORY") : 0;
    if (category != 0) {
        QString caption;
        if (TMsgProvider *p = msgview_cpp::provider())
            p->GetCategoryCaption(category, msgview_cpp::number(ds, "RESOURCE_ID"), QString(), caption);
        TopicLink->setText(caption);
        msgview_cpp::fit(TopicLink);
        TopicLink->show();
    } else {
        TopicLink->hide();
    }
    // The link's visibility decides the height of the author panel, so the line is laid out after
    // it has been shown or hidden.
    placeAuthorLine();
}

// Offers the button for unread messages with a PRIORITY above 0. Timer1Timer acts on rows at 0 or
// below, so the two ways of marking split the messages by priority.
void TMsgView2Frame::updateUnreadButton()
{
    UnreadButton->setVisible(displayedId_ > 0 && msgview_cpp::number(getCache(), "PRIORITY") > 0 &&
                             list_ && !list_->IsRead());
}

void TMsgView2Frame::MyResize()
{
    rebuildReceivers();
    rebuildAnswers();
}

void TMsgView2Frame::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    // Both rebuilt lines depend on the width alone, so a change of height does not run the queries
    // again. lastWidth_ starts at -1, which lets the first resize through.
    if (Event->size().width() != lastWidth_) {
        lastWidth_ = Event->size().width();
        // The panels take the frame's width first.
        if (layout())
            layout()->activate();
        MyResize();
    }
}

// ------------------------------------------------------------ commands

void TMsgView2Frame::UnreadButtonClick()
{
    if (list_)
        list_->ToggleReadActionExecute();
    // The action may have changed the list's read state, on which the button's visibility depends.
    updateUnreadButton();
}

void TMsgView2Frame::Timer1Timer()
{
    if (msgview_cpp::number(getCache(), "PRIORITY") <= 0 && list_ && msgview_cpp::usable(getCache()))
        list_->ToggleReadActionExecute();
    // A QTimer repeats by default; stopping it here gives one pass for a start.
    Timer1->stop();
}

void TMsgView2Frame::openMessage(int Id)
{
    if (Id <= 0)
        return;
    // EAbort stands for a silent cancel and is dropped without a message, while other errors are
    // shown to the user.
    try {
        OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), Id, false, nullptr, nullptr, false, this);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowAppError(e);
    }
}

void TMsgView2Frame::CaptionLabelClick()
{
    if (msgview_cpp::usable(getCache()))
        openMessage(msgview_cpp::number(getCache(), "MSG_MESSAGES_ID"));
}

void TMsgView2Frame::RepliesLabelClick(TMsgLinkLabel *Label) { openMessage(Label ? Label->Tag : 0); }

void TMsgView2Frame::TopicLinkClick()
{
    TDataSet *ds = getCache();
    if (!msgview_cpp::usable(ds))
        return;
    QString prefix;
    if (TMsgProvider *p = msgview_cpp::provider())
        p->GetCategoryLinkPrefix(msgview_cpp::number(ds, "CATEGORY"), prefix);
    // Without a prefix the category has no link target, so the click does nothing.
    if (prefix.isEmpty())
        return;
    try {
        LinkCenter()->Jump(nullptr, prefix + QStringLiteral("://") + QString::number(msgview_cpp::number(ds, "RESOURCE_ID")));
    } catch (const std::exception &e) {
        ShowAppError(e);
    }
}
