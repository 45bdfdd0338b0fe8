/*
 * Shows the messages of a folder in a grid with the current message displayed below it, and
 * carries out replying, forwarding, marking as read, saving, deleting and moderating. Reading and
 * saving go through ApplyToMarked, which changes the user's own receiving rows in a separate
 * cache. Deletion and moderation go through a worker that is bound to the current cache before
 * use. Because these can take the current row away, the neighbouring rows are remembered
 * beforehand and the position is restored from them afterwards. At start-up a table of functions
 * is handed over, through which the messaging interface finds, opens and refreshes the list.
 */
#include "orv_lib/messaging/ui/msglistform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/store/msgdbw.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/ui/mostnewwindow.h"
#include "orv_lib/messaging/ui/msgimages.h"
#include "orv_lib/messaging/ui/msgmoderation.h"
#include "orv_lib/messaging/ui/msgview.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/grid/gridcolor.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QKeySequence>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace msglistform_cpp {

QString common(const char *name) { return GetMsgLc()->LcCommon->GetConstByName(QLatin1String(name)); }
QString category(const char *name) { return GetMsgLc()->lcCategories->GetConstByName(QLatin1String(name)); }
QString actionText(const char *name) { return GetMsgLc()->ActionCaptions->GetConstByName(QLatin1String(name)); }

// One index serves all three lists, so they must hold their pictures in the order of
// TMsgToolImage. Qt shows the Active picture under the mouse and the Disabled one by itself.
QIcon toolIcon(TMsgToolImage image)
{
    TMsgLcImages *images = GetMsgLcImages();
    QIcon icon(QPixmap::fromImage(images->ToolImages->Image(image)));
    icon.addPixmap(QPixmap::fromImage(images->ToolHotImages->Image(image)), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(images->ToolDisabledImages->Image(image)), QIcon::Disabled);
    return icon;
}

QAction *action(QObject *owner, const char *name, const QString &text, TMsgToolImage image)
{
    auto *a = new QAction(toolIcon(image), text, owner);
    a->setObjectName(QLatin1String(name));
    return a;
}

// A tool bar button that runs its action and drops its menu from the arrow.
void dropDown(QToolBar *bar, QAction *button, QMenu *menu)
{
    button->setMenu(menu);
    // widgetForAction finds a button only for an action already on the bar, so the action must be
    // added before this is called.
    if (auto *w = qobject_cast<QToolButton *>(bar->widgetForAction(button)))
        w->setPopupMode(QToolButton::MenuButtonPopup);
}

// A missing data set, a missing field and a null value all read as false, so callers can ask for
// fields that a folder's query does not have.
bool flag(TDataSet *ds, const char *name)
{
    TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() && f->AsBoolean();
}

// Gives 0 for a missing data set, a missing field or a null; the callers take 0 as "no message" or
// "no priority".
int number(TDataSet *ds, const char *name)
{
    TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

bool usable(TDataSet *ds) { return ds && ds->Active() && !ds->IsEmpty(); }

// A Yes/No question with the question icon and the application's title.
bool ask(const QString &text)
{
    // Any result other than Yes counts as a refusal, including a dialog closed without an answer.
    return OrvMessageBox(text, QCoreApplication::applicationName(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                         0) == MsgDlgBtnModalResult(mbYes);
}

// The lists that exist, in the order they were made.
QList<QPointer<TMsgListForm>> &lists()
{
    static QList<QPointer<TMsgListForm>> l;
    return l;
}

TMsgListForm *firstList()
{
    QList<QPointer<TMsgListForm>> &l = lists();
    // Entries of forms already destroyed read as null and are dropped first, so the first one left
    // is a living form.
    l.removeAll(nullptr);
    return l.isEmpty() ? nullptr : l.first().data();
}

} // namespace msglistform_cpp

TMsgListForm::TMsgListForm(QWidget *Owner) : TDBTreeForm(Owner), worker_(std::make_unique<TMsgDbwMessage>())
{
    using namespace msglistform_cpp;
    setObjectName(QStringLiteral("MsgListForm"));
    setWindowTitle(common("MessageList"));
    // The entry lets firstList find this form; the destructor takes it out again.
    lists() << QPointer<TMsgListForm>(this);

    // The view under the grid, the status line below both.
    auto *panelLayout = qobject_cast<QVBoxLayout *>(GridPanel->layout());
    MsgSplitter = new QSplitter(Qt::Vertical, GridPanel);
    MsgSplitter->setObjectName(QStringLiteral("MsgSplitter"));
    MsgSplitter->setChildrenCollapsible(false);
    // The grid leaves the panel's layout before it moves into the splitter, and the splitter then
    // takes its place at the top of that layout.
    panelLayout->removeWidget(Grid);
    Grid->setParent(MsgSplitter);
    MsgSplitter->addWidget(Grid);
    MsgPanel = new QWidget(MsgSplitter);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    auto *msg = new QVBoxLayout(MsgPanel);
    msg->setContentsMargins(0, 0, 0, 0);
    msg->setSpacing(0);
    MsgCaption = new TGradientLabel(MsgPanel);
    MsgCaption->setObjectName(QStringLiteral("MsgCaption"));
    MsgCaption->setText(QString::fromUtf8("   Текст сообщения"));
    MsgCaption->SetFillDirection(fdLeftToRight);
    MsgCaption->SetStartColor(int(0x804000));
    MsgCaption->SetEndColor(int(0xF0CAA6));
    MsgCaption->setFixedHeight(18);
    {
        QPalette p = MsgCaption->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        MsgCaption->setPalette(p);
        QFont f = MsgCaption->font();
        f.setBold(true);
        MsgCaption->setFont(f);
    }
    MsgView = new TMsgView2Frame(this, MsgPanel);
    MsgView->setObjectName(QStringLiteral("MsgView"));
    msg->addWidget(MsgCaption);
    msg->addWidget(MsgView, 1);
    MsgSplitter->addWidget(MsgPanel);
    // With stretch 1 against 0, extra window height goes to the grid while the message panel keeps
    // its own.
    MsgSplitter->setStretchFactor(0, 1);
    MsgSplitter->setStretchFactor(1, 0);
    panelLayout->insertWidget(0, MsgSplitter, 1);

    // The messaging's tool bar after the list's own.
    MsgToolBar = new QToolBar(pTop);
    MsgToolBar->setObjectName(QStringLiteral("MsgToolBar"));
    MsgToolBar->setIconSize(QSize(16, 16));
    ReplyMenu = new QMenu(this);
    ReplyMenu->setObjectName(QStringLiteral("ReplyMenu"));
    ReplyBtn = action(this, "ReplyBtn", QString::fromUtf8("Ответить"), mtiReply);
    ReplyMenuItem = action(ReplyMenu, "ReplyMenuItem", QString::fromUtf8("Ответить"), mtiReply);
    ReplyAllMenuItem = action(ReplyMenu, "ReplyAllMenuItem", QString::fromUtf8("Ответить всем"), mtiReplyAll);
    mniForward = action(ReplyMenu, "mniForward", QString::fromUtf8("Переслать"), mtiForward);
    ReplyMenu->addAction(ReplyMenuItem);
    ReplyMenu->addAction(ReplyAllMenuItem);
    ReplyMenu->addSeparator();
    ReplyMenu->addAction(mniForward);
    ToggleReadAction = action(this, "ToggleReadAction", QString::fromUtf8("Прочитано"), mtiMarkAsRead);
    ToggleReadAction->setToolTip(QString::fromUtf8("Пометить прочитанным"));
    ToggleReadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ToggleReadAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ToggleSavedAction =
        action(this, "ToggleSavedAction", QString::fromUtf8("Поместить в папку \"Сохранённые\""), mtiMoveToSaved);
    ToggleSavedAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    ToggleSavedAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut of this context works only inside widgets that hold the action. The form must
    // hold both actions itself, or the keys would do nothing while the focus is in the grid.
    addAction(ToggleReadAction);
    addAction(ToggleSavedAction);
    ModerationMenu = new QMenu(this);
    ModerationMenu->setObjectName(QStringLiteral("ModerationMenu"));
    ModerationBtn = action(this, "ModerationBtn", QString::fromUtf8("Модерация"), mtiModeration);
    AdmitAllAction = action(ModerationMenu, "AdmitAllAction", QString::fromUtf8("Допустить ко всем адресатам"), mtiAdmit);
    AdmitAllAction->setToolTip(QString::fromUtf8("Допустить сообщение ко всем адресатам"));
    AdmitSeparatelyAction =
        action(ModerationMenu, "AdmitSeparatelyAction", QString::fromUtf8("Допустить к отдельным адресатам..."), mtiAdmit);
    RejectWithAnswerAction = action(ModerationMenu, "RejectWithAnswerAction",
                                    QString::fromUtf8("Удалить, с ответом о причине отказа"), mtiReject);
    RejectAction = action(ModerationMenu, "RejectAction", QString::fromUtf8("Удалить"), mtiDelete);
    ModerationMenu->addAction(AdmitAllAction);
    ModerationMenu->addAction(AdmitSeparatelyAction);
    ModerationMenu->addAction(RejectWithAnswerAction);
    ModerationMenu->addSeparator();
    ModerationMenu->addAction(RejectAction);
    MsgToolBar->addAction(ReplyBtn);
    MsgToolBar->addAction(ToggleReadAction);
    MsgToolBar->addAction(ToggleSavedAction);
    MsgToolBar->addAction(ModerationBtn);
    // The long caption of the saved button shows in its hint and menus only.
    for (QAction *a : {ReplyBtn, ToggleReadAction, ModerationBtn})
        if (auto *w = qobject_cast<QToolButton *>(MsgToolBar->widgetForAction(a)))
            w->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The menu can be attached only now, since the button exists once its action is on the bar.
    dropDown(MsgToolBar, ReplyBtn, ReplyMenu);
    // The moderation button only drops its menu.
    ModerationBtn->setMenu(ModerationMenu);
    if (auto *w = qobject_cast<QToolButton *>(MsgToolBar->widgetForAction(ModerationBtn)))
        w->setPopupMode(QToolButton::InstantPopup);
    if (auto *top = qobject_cast<QHBoxLayout *>(pTop->layout()))
        top->insertWidget(top->indexOf(ToolBarView) + 1, MsgToolBar);
    // The grid's menu marks read and moves to saved as well.
    mGrid->insertActions(mGrid->actions().value(0), {ToggleReadAction, ToggleSavedAction});
    // The two inserted actions take positions 0 and 1, so position 2 is the first of the menu's
    // former items and the separator lands before it.
    mGrid->insertSeparator(mGrid->actions().value(2));

    // Connects an action to a method of this form. Exceptions are caught here because they must
    // not pass through Qt's event loop: EAbort ends the command silently, others are shown to the
    // user.
    const auto on = [this](QAction *a, void (TMsgListForm::*command)()) {
        connect(a, &QAction::triggered, this, [this, command] {
            try {
                (this->*command)();
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                ShowAppError(e);
            }
        });
    };
    on(ReplyBtn, &TMsgListForm::ReplyBtnClick);
    on(ReplyMenuItem, &TMsgListForm::ReplyBtnClick);
    on(ReplyAllMenuItem, &TMsgListForm::ReplyAllMenuItemClick);
    on(mniForward, &TMsgListForm::mniForwardClick);
    on(ToggleReadAction, &TMsgListForm::ToggleReadActionExecute);
    on(ToggleSavedAction, &TMsgListForm::ToggleSavedActionExecute);
    on(AdmitAllAction, &TMsgListForm::AdmitAllActionExecute);
    on(AdmitSeparatelyAction, &TMsgListForm::AdmitSeparatelyActionExecute);
    on(RejectWithAnswerAction, &TMsgListForm::RejectWithAnswerActionExecute);
    on(RejectAction, &TMsgListForm::RejectActionExecute);
    // The delete button and menu item delete through the list's own way.
    for (QAction *a : {static_cast<QAction *>(tbDelete), mgDelete}) {
        // Removes the handlers connected earlier with this form as receiver; without this, one
        // click would run the old deletion as well as tbDeleteClick.
        disconnect(a, &QAction::triggered, this, nullptr);
        on(a, &TMsgListForm::tbDeleteClick);
    }
    // The handler already set is kept and runs first, so the colours chosen in GridGetCellParams
    // have the last word.
    const TPowerDBGridGetCellParams inherited = Grid->OnGetCellParams;
    Grid->OnGetCellParams = [this, inherited](TCustomPowerDBGrid *Sender, const QString &FieldID, TColor &FontColor,
                                              TColor &BackColor, QString &Text, bool Highlight) {
        if (inherited)
            inherited(Sender, FieldID, FontColor, BackColor, Text, Highlight);
        GridGetCellParams(Sender, FieldID, FontColor, BackColor, Text, Highlight);
    };
}

TMsgListForm::~TMsgListForm()
{
    // The QPointer would turn null only after this destructor has run, so the entry is removed by
    // hand while the object is still a full TMsgListForm.
    msglistform_cpp::lists().removeAll(QPointer<TMsgListForm>(this));
    if (TCfgNode *node = bodyHeightNode()) {
        // An exception leaving a destructor would end the program, so a failed save has to be
        // caught here.
        try {
            node->SetAsInteger(MsgPanel->height());
            node->Apply(true);
        } catch (const std::exception &) {
            // A settings file that cannot be written loses the height only.
        }
    }
}

// Null when there are no settings or they are not completely created; both callers then leave the
// height alone.
TCfgNode *TMsgListForm::bodyHeightNode() const
{
    if (!SettingsNode || !IsAllConfigCreated())
        return nullptr;
    return SettingsNode->FindChild(QStringLiteral("BodyHeight"));
}

void TMsgListForm::Loaded()
{
    TDBTreeForm::Loaded();
    TCfgNode *node = SettingsNode->GetNode(QStringLiteral("BodyHeight"));
    node->SetDefaultInteger(DefaultBodyHeight);
    // The message panel gets at least 40 pixels and the grid asks for at least 60. With a splitter
    // 300 high and a stored 200 the sizes are 100 and 200; with a stored 270 they are 60 and 270,
    // which the splitter scales down to fit.
    const int height = std::max(40, node->GetAsInteger());
    MsgPanel->resize(MsgPanel->width(), height);
    MsgSplitter->setSizes({std::max(60, MsgSplitter->height() - height), height});
}

void TMsgListForm::showEvent(QShowEvent *event)
{
    TDBTreeForm::showEvent(event);
    // Runs on every showing, so the moderation button follows the provider's current answer; the
    // stored height is applied on the first one only.
    FormShow();
}

void TMsgListForm::FormShow()
{
    TMsgProvider *provider = MsgInterfaceExists() ? GetMsgInterface()->Provider.get() : nullptr;
    ModerationBtn->setVisible(provider && provider->ModerationAvailable());
    // The stored height once the window has its size, on the first showing.
    if (TCfgNode *node = bodyHeightNode(); node && !heightShown_) {
        // Set once, so that hiding and showing the form again keeps the division the user has
        // since dragged.
        heightShown_ = true;
        const int height = node->GetAsInteger();
        const int total = MsgSplitter->height();
        // A window no higher than the stored height would leave nothing for the grid, so the
        // division made in Loaded stays. With 600 in total and 200 stored, the grid gets 400.
        if (total > height)
            MsgSplitter->setSizes({total - height, height});
    }
}

// ------------------------------------------------------------ state

int TMsgListForm::CurrentMessageId() const
{
    TDBCache *c = Cache();
    return msglistform_cpp::usable(c) ? msglistform_cpp::number(c, "MSG_MESSAGES_ID") : 0;
}

QString TMsgListForm::currentKeyText() const
{
    const int id = CurrentMessageId();
    return id > 0 ? QString::number(id) : QString();
}

TDBCache *TMsgListForm::folderCache() const
{
    // Before the tree has a selection the grid shows the first folder.
    TDBCache *c = GetNodeCache(TV->currentItem());
    return c ? c : Cache();
}

bool TMsgListForm::IsSentFolder() const
{
    TDBCache *c = folderCache();
    // The folder is recognised by its title, so the cache's title and this text must come from the
    // same constant. A folder titled differently is handled as a received one, which changes what
    // DeleteRecord does.
    return c && c->Title == msglistform_cpp::category("OutBox");
}

bool TMsgListForm::IsSavedFolder() const
{
    TDBCache *c = folderCache();
    return c && c->Title == msglistform_cpp::category("Saved");
}

bool TMsgListForm::IsModerationRow() const
{
    TDBCache *c = Cache();
    // The condition for all moderation: the user is a moderator, there is a current row, and that
    // row still awaits a decision. It both enables the actions and guards their execution.
    return MsgUserIsModerator() && msglistform_cpp::usable(c) && msglistform_cpp::flag(c, "MODERATION_REQUIRED");
}

bool TMsgListForm::IsRead() const
{
    TDataSet *ds = Grid->DataSet();
    TField *f = ds ? ds->FindField(QStringLiteral("Readed")) : nullptr;
    // A folder without the field counts as read, so its rows are not coloured as unread; a null in
    // an existing field counts as unread.
    return !f || (!f->IsNull() && f->AsBoolean());
}

void TMsgListForm::RefreshFolders()
{
    // With a data module of another type, or none, nothing happens.
    if (auto *m = dynamic_cast<TMsgDataModule *>(DataModule()))
        m->RefreshFolders();
}

// ------------------------------------------------------------ list overrides

bool TMsgListForm::CanInsertRecords(QTreeWidgetItem *, TDBCache *) { return false; }

void TMsgListForm::UpdateControls()
{
    TDBTreeForm::UpdateControls();
    TDBCache *c = Cache();
    // This only narrows what the inherited update allowed: a disabled button stays disabled, and
    // an enabled one stays so only on a message the current user sent.
    if (tbEdit->isEnabled())
        tbEdit->setEnabled(msglistform_cpp::usable(c) &&
                           msglistform_cpp::number(c, "SENDER_ID") == c->Access()->GetUserID());
    ModerationActionsUpdate();
    MsgView->ShowCurrent();
}

void TMsgListForm::UpdateToolButtons(int RightsMask)
{
    TDBTreeForm::UpdateToolButtons(RightsMask);
    // Replaces the inherited result whatever RightsMask says: a current row and a hidden access
    // panel are enough. isVisibleTo also gives the right answer while the form itself is not yet
    // shown.
    tbDelete->setEnabled(!pAccess->isVisibleTo(this) && msglistform_cpp::usable(Cache()));
}

void TMsgListForm::ReloadKeepingPosition(bool ReopenWhole)
{
    // The folders are refreshed first so that the inherited reload works on their new state.
    RefreshFolders();
    TDBTreeForm::ReloadKeepingPosition(ReopenWhole);
}

void TMsgListForm::ReloadTreeData()
{
    TDBTreeForm::ReloadTreeData();
    TDBCache *c = folderCache();
    // The hint names what the action would do in this folder: a cache with Tag 1 offers removal
    // from the saved messages, any other offers moving there.
    ToggleSavedAction->setToolTip(
        msglistform_cpp::actionText(c && c->Tag == 1 ? "RemoveFromSaved" : "MoveToSaved"));
}

void TMsgListForm::GridGetCellParams(TCustomPowerDBGrid *, const QString &, TColor &FontColor, TColor &BackColor,
                                     QString &, bool Highlight)
{
    TDataSet *ds = Grid->DataSet();
    if (!ds)
        return;
    // The checks run from strongest to weakest. A row awaiting moderation keeps its colour even
    // when highlighted, while other highlighted rows keep the inherited colours.
    if (msglistform_cpp::flag(ds, "MODERATION_REQUIRED")) {
        BackColor = TColor(MsgCommonConfig()->GetNode(QStringLiteral("ColorMsgToModeration"))->GetAsInteger());
        return;
    }
    if (Highlight)
        return;
    if (!IsRead()) {
        FontColor = HotLightColor;
        BackColor = clInfoBk;
    }
    // Comes after the unread colours and replaces the background only: an unread message with
    // PRIORITY 1 shows HotLightColor on PriorityColor.
    if (msglistform_cpp::number(ds, "PRIORITY") > 0)
        BackColor = PriorityColor;
}

// ------------------------------------------------------------ deletion

void TMsgListForm::bindWorker() { worker_->Bind(Cache()); }

// Chooses one of three deletions for the current row. In the sent folder the message goes for
// everybody, even if it awaits moderation; elsewhere a message awaiting moderation is rejected,
// and any other is deleted for the current user alone. Answering No returns before Deleted is set,
// which tells tbDeleteClick that nothing changed.
void TMsgListForm::DeleteRecord()
{
    using msglistform_cpp::ask;
    using msglistform_cpp::common;
    TDBCache *c = Cache();
    if (!msglistform_cpp::usable(c))
        return;
    const bool sent = IsSentFolder();
    if (!sent && msglistform_cpp::flag(c, "MODERATION_REQUIRED")) {
        bindWorker();
        worker_->RejectAll();
    } else {
        bindWorker();
        if (sent) {
            // While several rows are being deleted the question is left out, so it does not come
            // up for each row.
            if (!DeletingMany && !ask(common("ConfirmFullDelete")))
                return;
            worker_->DeleteForAll();
        } else {
            if (!DeletingMany && !ask(common("ConfirmDelete")))
                return;
            worker_->DeleteForRecipient(c->Access()->GetUserID());
        }
    }
    Deleted = true;
}

void TMsgListForm::tbDeleteClick()
{
    TDBCache *c = Cache();
    if (!c)
        return;
    {
        c->DisableControls();
        // The guard enables the controls again even if the deletion throws. The block ends before
        // UpdateControls so that the buttons and the message view are updated with the controls
        // enabled.
        const auto enable = OnScopeExit([c] { c->EnableControls(); });
        // Must come before the deletion, while the current row and the marks still exist.
        RememberNeighbours();
        // Cleared here and set by DeleteRecord, so after a refusal the marks and the position stay
        // as they were.
        Deleted = false;
        DeleteCommand();
        ReloadListForm(this);
        if (Deleted) {
            Grid->ClearMarks();
            RestorePosition();

            ReloadSelectedNode();
        }
    }
    UpdateControls();
}

// Notes the current row, the next one and the first unmarked one after it; 0 means there is none.
// With rows 10, 11, 12, 13, the cursor on 10, and 10 and 11 marked, the notes are 10, 11 and 12.
void TMsgListForm::RememberNeighbours()
{
    TDBCache *c = Cache();
    NoteCurrent = NoteNext = NoteUnmarked = 0;
    if (!msglistform_cpp::usable(c))
        return;
    c->DisableControls();
    const auto enable = OnScopeExit([c] { c->EnableControls(); });
    // The search below moves the cursor, so the starting row is kept and returned to at the end.
    const TBookmark start = c->GetBookmark();
    NoteCurrent = msglistform_cpp::number(c, "MSG_MESSAGES_ID");
    c->Next();

    if (!c->Eof()) {
        NoteNext = msglistform_cpp::number(c, "MSG_MESSAGES_ID");
        // The search starts at the next row itself, so if that row is unmarked, both notes hold
        // the same id.
        for (; !c->Eof(); c->Next()) {
            const int id = msglistform_cpp::number(c, "MSG_MESSAGES_ID");
            if (!Grid->IsMarkedNumber(id)) {
                NoteUnmarked = id;
                break;
            }
        }
    }
    c->GotoBookmark(start);
}

// Uses the notes of RememberNeighbours in order of preference. With notes 10, 11 and 12: if 10 is
// still there the cursor goes to the row after it, if only 10 is gone it goes to 11, if 11 is gone
// too it goes to 12, and if none is found it goes to the first row.
void TMsgListForm::RestorePosition()
{
    TDBCache *c = Cache();
    if (!c || !c->Active() || c->Eof())
        return;
    const QString field = QStringLiteral("MSG_MESSAGES_ID");
    if (NoteCurrent != 0 && msglistform_cpp::number(c, "MSG_MESSAGES_ID") == NoteCurrent) {
        c->Next();
        return;
    }
    if (NoteCurrent != 0 && c->Locate(field, NoteCurrent, 0)) {
        c->Next();
        return;
    }
    if (NoteNext != 0 && c->Locate(field, NoteNext, 0))
        return;
    if (NoteUnmarked != 0 && c->Locate(field, NoteUnmarked, 0))
        return;
    c->First();
}

// ------------------------------------------------------------ reading and saving

void TMsgListForm::ApplyToMarked(const QStringList &FieldNames, const QVariantList &Values, bool OnlyCurrent)
{
    TDBCache *list = Cache();
    if (!list)
        return;
    // The marked keys arrive as a list that this method must free, hence the unique_ptr.
    std::unique_ptr<TQStringList> marked(Grid->GetMarkedKeys());
    QStringList keys = marked ? marked->ToStringList() : QStringList();
    if (OnlyCurrent)
        keys.clear();
    // Without marks, or when only the current row is asked for, the current message is the single
    // key; with no current message the loop does nothing.
    if (keys.isEmpty())
        if (const QString key = currentKeyText(); !key.isEmpty())
            keys << key;
    const int current = CurrentMessageId();
    // Refreshing rows can move the list's cursor. The guard brings it back to the message it
    // started on, also when the loop ends with an exception.
    const auto back = OnScopeExit([&] {
        if (current > 0 && list->Active() && CurrentMessageId() != current)
            list->Locate(QStringLiteral("MSG_MESSAGES_ID"), current, 0);
    });
    // The changes are made in a cache of their own, so the list itself is never put into edit
    // mode.
    std::unique_ptr<TDBCache> row = NewMsgCache(list->Access());
    for (const QString &key : keys) {
        const int id = key.toInt();
        // A message without a receiving row of the user ends the run with an error; the keys after
        // it are not processed.
        if (!LoadMsgOwnReceiving(row.get(), id) || row->IsEmpty())
            throw EDBKernelError(msglistform_cpp::common("YouAreNotReceiver"));
        // Taken before the row is changed. A message already read keeps its READED and
        // READ_DATE_TIME, so the time of the first reading survives, while other fields such as
        // SAVED are still written.
        const bool wasRead = msglistform_cpp::flag(row.get(), "READED");
        row->Edit();
        for (int i = 0; i < FieldNames.size(); ++i) {
            const QString &name = FieldNames.at(i);
            if (wasRead && (name.compare(QLatin1String("READED"), Qt::CaseInsensitive) == 0 ||
                            name.compare(QLatin1String("READ_DATE_TIME"), Qt::CaseInsensitive) == 0))
                continue;
            TField *f = row->FieldByName(name);
            // The value's type picks the setter: a null or missing value clears the field, and a
            // double is stored as a date-time, so an ordinary number must not be passed as a
            // double.
            const QVariant &v = Values.value(i);
            if (v.isNull())
                f->Clear();
            else if (v.typeId() == QMetaType::Bool)
                f->SetAsBoolean(v.toBool());
            else if (v.typeId() == QMetaType::Double)
                f->SetAsDateTime(v.toDouble());
            else
                f->SetValue(v);
        }
        row->Post();
        GetMsgInterface()->RefreshListRow(id);
        // The window is told only if it exists; the message then leaves it, since the user has now
        // dealt with it.
        if (MostNewWindowExists())
            GetMostNewWindow()->Remove(id);
    }
}

void TMsgListForm::MarkRead(bool OnlyCurrent)
{
    TDBCache *c = Cache();
    if (!msglistform_cpp::usable(c))
        return;
    // Outside the sent folder, a current row received by another user is left alone. The return is
    // silent, so a reply that called this still goes on.
    if (!IsSentFolder() && msglistform_cpp::number(c, "USER_ID") != c->Access()->GetUserID())
        return;
    // The cast to double matters: ApplyToMarked stores a value as a date-time by that type.
    ApplyToMarked({QStringLiteral("READED"), QStringLiteral("READ_DATE_TIME")}, {true, double(Now())}, OnlyCurrent);
    GetMsgInterface()->StopBlinking();
}

void TMsgListForm::ToggleReadActionExecute() { MarkRead(false); }

void TMsgListForm::ToggleSavedActionExecute()
{
    if (!msglistform_cpp::usable(Cache()))
        return;
    // The folder decides the new SAVED value for all chosen rows: false in the saved folder, true
    // elsewhere. The same write marks unread messages as read.
    ApplyToMarked({QStringLiteral("READED"), QStringLiteral("READ_DATE_TIME"), QStringLiteral("SAVED")},
                  {true, double(Now()), !IsSavedFolder()}, false);
    GetMsgInterface()->StopBlinking();
    // The change can take rows out of the open folder, so its contents are read again.
    ReloadSelectedNode();
    UpdateControls();
}

// ------------------------------------------------------------ replies

void TMsgListForm::ReplyBtnClick()
{
    if (!msglistform_cpp::usable(Cache()))
        return;
    MarkRead(true);
    // The second argument asks for a reply to all, the third for the answer that goes with a
    // rejection; both are off here.
    GetMsgInterface()->Reply(Cache(), false, false);
}

void TMsgListForm::ReplyAllMenuItemClick()
{
    if (!msglistform_cpp::usable(Cache()))
        return;
    MarkRead(true);
    GetMsgInterface()->Reply(Cache(), true, false);
}

void TMsgListForm::mniForwardClick()
{
    if (!msglistform_cpp::usable(Cache()))
        return;
    GetMsgInterface()->Forward(Cache());
    MsgView->MyResize();
}

// ------------------------------------------------------------ moderation

void TMsgListForm::ModerationActionsUpdate()
{
    const bool on = IsModerationRow();
    for (QAction *a : {AdmitAllAction, AdmitSeparatelyAction, RejectWithAnswerAction, RejectAction})
        a->setEnabled(on);
}

// Runs a moderation on the current message between remembering and
// restoring the neighbours; the list is reloaded when the action answers
// true.
void TMsgListForm::moderate(const std::function<bool()> &Action)
{
    // Checked again although the actions are disabled for other rows, because the current row may
    // have changed since the last update.
    if (!IsModerationRow())
        return;
    bindWorker();
    // Both the binding and the notes must precede the action, which may remove the row they are
    // taken from.
    RememberNeighbours();
    if (!Action())
        return;
    RestorePosition();
    ReloadListForm(this);
}

void TMsgListForm::AdmitAllActionExecute()
{
    moderate([this] {
        worker_->AdmitAll();
        return true;
    });
}

void TMsgListForm::AdmitSeparatelyActionExecute()
{
    // The form's answer is passed on, so false leaves both the position and the list untouched.
    moderate([this] { return TMsgModerationSeparatelyForm::AdmitSeparately(worker_.get()); });
}

void TMsgListForm::RejectWithAnswerActionExecute()
{
    // moderate makes the same check, but only after the message would have been marked read and
    // the reply opened.
    if (!IsModerationRow())
        return;
    MarkRead(true);
    // The rejection depends on the reply: if Reply answers false, the message stays as it is,
    // awaiting moderation.
    if (!GetMsgInterface()->Reply(Cache(), false, true))
        return;
    moderate([this] {
        worker_->RejectAll();
        return true;
    });
}

void TMsgListForm::RejectActionExecute()
{
    moderate([this] {
        worker_->RejectAll();
        return true;
    });
}

// ------------------------------------------------------------ start-up

void InstallMsgListForm()
{
    RegisterFormClass<TMsgListForm>();
    RegisterFormClass<TMsgDataModule>();
    // These functions pass the list as a plain QObject, so their user needs no knowledge of the
    // form class.
    TMsgListWindows w;
    w.Find = []() -> QObject * { return msglistform_cpp::firstList(); };
    w.Open = [] {
        const QString caption = msglistform_cpp::common("MessageList");
        // With a main window the list opens through it; otherwise it becomes a form of its own
        // with its own data module.
        if (TfProtoMain *main = ProtoMain()) {
            main->OpenTreeList(TMsgDataModule::ClassInfo(), TMsgListForm::ClassInfo(), caption, 0);
            return;
        }
        TMsgListForm *list = TDBListForm::CreateListOf<TMsgListForm>(
            nullptr, [](TDBListForm *Owner) -> TDBData * { return CreateDataModule<TMsgDataModule>(Owner); }, false,
            false, false, caption, QString());
        list->show();
    };
    // The cast is unchecked: only an object obtained from Find, which gives a TMsgListForm, may be
    // passed to these functions.
    w.RefreshFolders = [](QObject *list) { static_cast<TMsgListForm *>(list)->RefreshFolders(); };
    w.RefreshRow = [](QObject *o, int id) {
        auto *list = static_cast<TMsgListForm *>(o);
        TDBCache *c = list->Cache();
        if (!c || !c->Active())
            return;
        c->RefreshRecord(id);
        // The refreshed row may have changed its sender, moderation or read state, so the buttons
        // and the message view are brought in line with it.
        list->UpdateControls();
    };
    w.RememberPosition = [](QObject *list) { static_cast<TMsgListForm *>(list)->RememberNeighbours(); };
    w.RestorePosition = [](QObject *list) { static_cast<TMsgListForm *>(list)->RestorePosition(); };
    SetMsgListWindows(w);
}

// Replaces the table with empty functions, so no call can reach the list through it any more.
void UninstallMsgListForm() { SetMsgListWindows({}); }
