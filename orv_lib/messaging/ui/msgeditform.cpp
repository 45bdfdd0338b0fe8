/*
 * Shows one MSG_MESSAGES record for writing, reading, answering and moderating, with its
 * MSG_RECEIVING rows as a detail cache. The constructor builds requests, controls and handlers;
 * FormCreate then binds them to the database access and the provider and adds the body editor.
 * SetMode may turn an edit into browsing, EditorSetMode prepares the fields for the mode, and
 * EditorAfterScroll loads the controls from the record; both handlers end in refreshing the
 * controls. Recipients exist twice, as the lookup's keys and as receiving rows: setMaster carries
 * keys to rows, EditorAfterScroll and ReloadRecipients carry rows to keys.
 */
#include "orv_lib/messaging/ui/msgeditform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/store/msgdbw.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/mostnewwindow.h"
#include "orv_lib/messaging/ui/msglistform.h"
#include "orv_lib/messaging/ui/msgmoderation.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/common/lang/lc.h"
#include <QtGui/QKeyEvent>
#include "orv_lib/messaging/ui/msgview.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/styleeditor.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextTable>
#include <QtGui/QPalette>
#include <QtGui/QResizeEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionTabWidgetFrame>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace msgeditform_cpp {

const char *const Table = "MSG_MESSAGES";

QString u(const char *text) { return QString::fromUtf8(text); }
QString common(const char *name) { return GetMsgLc()->LcCommon->GetConstByName(QLatin1String(name)); }

TField *field(TDataSet *ds, const char *name) { return ds ? ds->FindField(QLatin1String(name)) : nullptr; }
// A missing data set, a missing field and a null value all read as 0, so callers take 0 as
// "nothing there", as with SOURCE or the message key.
int number(TDataSet *ds, const char *name)
{
    TField *f = field(ds, name);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Gives null when there is no messaging interface or it has no provider; callers test the result
// and then go on without the provider's part.
TMsgProvider *provider()
{
    return MsgInterfaceExists() && GetMsgInterface()->Provider ? GetMsgInterface()->Provider.get() : nullptr;
}

// Only the Yes button counts as consent; any other result of the box is a refusal.
bool ask(const QString &text)
{
    return OrvMessageBox(text, QCoreApplication::applicationName(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0) ==
           MsgDlgBtnModalResult(mbYes);
}

void tell(const QString &text, TMsgDlgType type)
{
    OrvMessageBox(text, QCoreApplication::applicationName(), type, TMsgDlgButtons{mbOK}, 0);
}

// Returns the widget in its own type, so that creating, naming and assigning a control fit in one
// expression.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The name serves both as the object name and as the data field, so it has to be a column of the
// data set.
TDBEdit *dateEdit(QWidget *parent, TDataSource *ds, const char *name)
{
    auto *e = named(new TDBEdit(parent), name);
    e->SetDataSource(ds);
    e->SetDataField(QLatin1String(name));
    return e;
}

// The text of a date-time field: the mask's text for editing (empty for
// 0), for display empty when null, the field's own text without a display
// format, else the value in that format.
void dateText(TField *f, QString &text, bool display)
{
    if (!display) {
        // Null is turned into 0 first, so a null date and a zero date both leave the edit text
        // empty instead of a filled mask.
        const TDateTime v = f->IsNull() ? 0 : f->AsDateTime();
        text = v == 0 ? QString() : FormatDateByMask(f->EditMask(), v);
        return;
    }
    if (f->IsNull())
        text.clear();
    else if (f->DisplayFormat().isEmpty())
        text = f->AsString();
    else
        text = FormatDateTime(f->DisplayFormat(), f->AsDateTime());
}

// The rectangle a tab widget gives its pages (it places them only while
// it is shown).
QRect tabPagesRect(QTabWidget *tabs)
{
    // Asks the style for the contents rectangle from the tab bar's size hint, since the bar's real
    // geometry is not settled before the widget is shown.
    QStyleOptionTabWidgetFrame option;
    option.initFrom(tabs);
    option.lineWidth = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
    option.shape = tabs->tabBar()->shape();
    option.tabBarSize = tabs->tabBar()->sizeHint();
    option.rect = tabs->rect();
    return tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
}

// Lays out a form that is not shown, from the form down to one of its
// controls, at the form's size: each widget on the way is given its
// resize, as showing the form would (its layout or its own resize handling
// then places its children; a tab widget's pages are placed here).
void layOutHidden(QWidget *form, QWidget *control)
{
    QList<QWidget *> chain;
    // Collected upwards from the control but prepended, so the list runs from the form down: a
    // child can only be placed once its parent has its size.
    for (QWidget *w = control; w && w != form; w = w->parentWidget())
        chain.prepend(w);
    chain.prepend(form);
    for (QWidget *w : chain) {
        // Qt keeps the pages in a stacked widget that is a child of the tab widget, so the widget
        // placed here is that stack, whose own layout then sizes the current page. The tab bar has
        // the same parent and is left out.
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget()); tabs && w != tabs->tabBar())
            w->setGeometry(tabPagesRect(tabs));
        if (QLayout *l = w->layout())
            l->activate();
        // Qt holds back the resize event of a hidden widget until it is shown. Sending one by
        // hand, with equal old and new size, runs the resize handling at once, before the next
        // widget of the chain is reached.
        QResizeEvent resized(w->size(), w->size());
        QCoreApplication::sendEvent(w, &resized);
    }
}

} // namespace msgeditform_cpp

QString &TMsgEditForm::LastRecipients()
{
    // One list for all forms of the process, kept until it ends: keys joined by commas, such as
    // "12,40". setMaster writes it and EditorSetMode reads it for a new message.
    static QString keys;
    return keys;
}

TMsgEditForm::TOpenHook &TMsgEditForm::OpenHook()
{
    // One hook for all forms. OpenAllowed calls it with 0 and ModerationEnabled with 1; while it
    // is empty both treat the answer as yes.
    static TOpenHook hook;
    return hook;
}

// Creates what needs neither database access nor provider. RichEdit and RichToolBar do not exist
// until FormCreate, and the handlers are attached last, once the controls and the worker made here
// are in place.
TMsgEditForm::TMsgEditForm(QWidget *Owner) : TDBEditForm(Owner)
{
    using namespace msgeditform_cpp;
    SetRecordCaption(u("Сообщение"));
    TFromItem *from = EditRequest->From().Add();
    from->SetTableName(QLatin1String(Table));
    from->SetAlias(QLatin1String(Table));
    from->SetUpdates(true);

    // The receiving rows of the message.
    ReceivingRequest = named(new TDBRequest(this), "ReceivingRequest");
    ReceivingRequest->NoLock = true;
    ReceivingRequest->ParentPacketRecords = false;
    ReceivingRequest->PacketRecords = -1;
    {
        TFromItem *r = ReceivingRequest->From().Add();
        r->SetTableName(QStringLiteral("MSG_RECEIVING"));
        r->SetAlias(QStringLiteral("MSG_RECEIVING"));
        r->SetUpdates(true);
        // Other methods read USER_ID, READED, READ_DATE_TIME, SAVED, REMEMBER_ON and
        // MODERATION_REQUIRED by name, so these columns must stay, also in a stored request that
        // FormCreate loads in place of this one. USER_ADDERSS is spelled the same way in
        // setMaster.
        for (const char *c : {"MSG_RECEIVING_ID", "MESSAGES_ID", "USER_ID", "READED", "READ_DATE_TIME", "SAVED",
                              "DELETED", "REMEMBER_ON", "USER_TYPE", "USER_ADDERSS", "MODERATION_REQUIRED",
                              "EXTERNAL_SEND_STATUS"}) {
            TSelectItem *s = ReceivingRequest->Select().Add();
            s->SetText(QLatin1String(c));
            s->SetOrigin(QStringLiteral("MSG_RECEIVING"));
        }
    }
    ReceivingCache = new TDBCache(this);
    ReceivingCache->SetName(QStringLiteral("ReceivingCache"));
    ReceivingCache->SetRequest(ReceivingRequest);
    ReceivingCache->CachedUpdates = true;
    ReceivingCache->MasterFields = QStringLiteral("MESSAGES_ID");
    ReceivingSource = new TDataSource(this);
    ReceivingSource->SetDataSet(ReceivingCache);
    AddDetailCache(ReceivingCache);
    // Every new receiving row (chosen here or given by the builder) starts
    // unread, not deleted and not saved: the columns are not null.
    ReceivingCache->OnNewRecord = [](TDataSet *DataSet) {
        // FindField skips a column the request does not select, which can happen once FormCreate
        // has loaded a stored request.
        for (const char *f : {"READED", "DELETED", "SAVED"})
            if (TField *field = DataSet->FindField(QLatin1String(f)))
                field->SetAsBoolean(false);
    };

    // ---- the record controls
    auto *grid = new QGridLayout(RecordPanel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    int row = 0;
    auto label = [this](const QString &text) { return new QLabel(text, RecordPanel); };

    SUBJECT = named(new TDBEdit(RecordPanel), "SUBJECT");
    SUBJECT->SetDataSource(DS);
    SUBJECT->SetDataField(QStringLiteral("SUBJECT"));
    BtnReply = named(new QToolButton(RecordPanel), "BtnReply");
    BtnReply->setText(u("Ответить"));
    BtnReply->setToolTip(u("Ответить..."));
    SpeedButton1 = named(new QToolButton(RecordPanel), "SpeedButton1");
    SpeedButton1->setArrowType(Qt::DownArrow);
    ReplyMenu = named(new QMenu(this), "ReplyMenu");
    ReplyMenuItem = ReplyMenu->addAction(u("Ответить"));
    ReplyAllMenuItem = ReplyMenu->addAction(u("Ответить всем"));
    ReplyMenu->addSeparator();
    mniForward = ReplyMenu->addAction(u("Переслать"));
    ReplyMenuItem->setObjectName(QStringLiteral("ReplyMenuItem"));
    ReplyAllMenuItem->setObjectName(QStringLiteral("ReplyAllMenuItem"));
    mniForward->setObjectName(QStringLiteral("mniForward"));
    ModerationButton = named(new QToolButton(RecordPanel), "ModerationButton");
    ModerationButton->setText(u("Модерация"));
    ModerationButton->setPopupMode(QToolButton::InstantPopup);
    ModerationMenu = named(new QMenu(this), "ModerationMenu");
    {
        // The message list's four moderation actions.
        auto action = [&](const char *name, const char *caption) {
            QAction *a = ModerationMenu->addAction(u(caption));
            a->setObjectName(QLatin1String(name));
            return a;
        };
        ModeraionAllowAllAction = action("ModeraionAllowAllAction", "Допустить ко всем адресатам");
        ModerationAllowSeparatelyAction = action("ModerationAllowSeparatelyAction", "Допустить к отдельным адресатам...");
        ModerationBanWithAnswerAction = action("ModerationBanWithAnswerAction", "Удалить, с ответом о причине отказа");
        ModerationBanAllAction = action("ModerationBanAllAction", "Удалить");
    }
    ModerationButton->setMenu(ModerationMenu);
    // Hidden until FormShow learns from the provider that moderation is available; the attachments
    // button is handled the same way.
    ModerationButton->hide();
    tbAttachments = named(new QToolButton(RecordPanel), "tbAttachments");
    tbAttachments->setText(QStringLiteral("Attachments"));
    tbAttachments->hide();
    grid->addWidget(label(u("Тема:")), row, 0);
    grid->addWidget(SUBJECT, row, 1, 1, 3);
    {
        auto *reply = new QHBoxLayout;
        reply->setSpacing(0);
        reply->addWidget(tbAttachments);
        reply->addWidget(ModerationButton);
        reply->addWidget(BtnReply);
        reply->addWidget(SpeedButton1);
        grid->addLayout(reply, row, 4);
    }
    ++row;

    SenderLookup = named(new TDBLookup(RecordPanel), "SenderLookup");
    SenderLookup->SetDataSource(DS);
    SenderLookup->SetDataField(QStringLiteral("SENDER_ID"));
    // The sender is for display only: UpdateControls unlocks RecipientLookup for editing but
    // leaves this one locked and disabled.
    SenderLookup->SetLocked(true);
    SenderLookup->setEnabled(false);
    CREATE_DATE_TIME = dateEdit(RecordPanel, DS, "CREATE_DATE_TIME");
    DEAD_DATE_TIME = dateEdit(RecordPanel, DS, "DEAD_DATE_TIME");
    grid->addWidget(label(u("Отправитель:")), row, 0);
    grid->addWidget(SenderLookup, row, 1);
    grid->addWidget(label(u("Создано:")), row, 2);
    grid->addWidget(CREATE_DATE_TIME, row, 3);
    ++row;
    grid->addWidget(label(u("Актуально до:")), row, 2);
    grid->addWidget(DEAD_DATE_TIME, row, 3);
    ++row;

    RecipientLookup = named(new TDBLookup(RecordPanel), "RecipientLookup");
    RecipientLookup->SetStyle(lsMultiSelect);
    // A choice in the lookup reaches the receiving rows through this handler; without it the
    // selected keys would change and the rows would not.
    RecipientLookup->OnSetMaster = [this](TDataSet *) { setMaster(); };
    // Without its label the code box takes the lookup's width.
    RecipientLookup->installEventFilter(this);
    SenderLookup->installEventFilter(this);
    grid->addWidget(label(u("Кому:")), row, 0);
    grid->addWidget(RecipientLookup, row, 1, 1, 3);
    ++row;

    DisplayCategory = named(new QLabel(RecordPanel), "DisplayCategory");
    btResetCategory = named(new QToolButton(RecordPanel), "btResetCategory");
    btResetCategory->setText(QStringLiteral("x"));
    btResetCategory->setToolTip(u("Отвязать сообщение от темы обсуждения"));
    // UpdateCategoryDisplay shows the button once the message belongs to a folder with a category
    // other than 0.
    btResetCategory->hide();
    Saved = named(new QCheckBox(u("К исполнению"), RecordPanel), "Saved");
    Saved->setToolTip(u("При отмеченном флажке сообщение помещается в папку \"К исполнению\" и не будет удалено"));
    Readed = named(new QCheckBox(u("Прочитано"), RecordPanel), "Readed");
    Readed->setToolTip(u("Отметка означает, что сообщение прочитанно Вами"));
    Readed->setEnabled(false);
    {
        auto *line = new QHBoxLayout;
        line->addWidget(DisplayCategory);
        line->addWidget(btResetCategory);
        line->addStretch(1);
        line->addWidget(Saved);
        line->addWidget(Readed);
        grid->addLayout(line, row, 0, 1, 5);
    }
    ++row;

    // The source panel: the message this one answers.
    pnlSource = named(new QWidget(RecordPanel), "pnlSource");
    {
        auto *line = new QHBoxLayout(pnlSource);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(u("Ответ на:"), pnlSource));
        SourceLink = named(new QLabel(pnlSource), "SourceLink");
        line->addWidget(SourceLink, 1);
        ExpandSourceButton = named(new QToolButton(pnlSource), "ExpandSourceButton");
        ExpandSourceButton->setText(QStringLiteral("..."));
        line->addWidget(ExpandSourceButton);
    }
    // UpdateSourcePanel shows the panel when SOURCE names a message whose link may be shown.
    pnlSource->hide();
    grid->addWidget(pnlSource, row, 0, 1, 5);
    ++row;

    Pages = named(new QTabWidget(RecordPanel), "Pages");
    tsBody = named(new QWidget, "tsBody");
    // The layout stays empty here; FormCreate puts the toolbar into it and the body editor below.
    new QVBoxLayout(tsBody);
    tsBody->layout()->setContentsMargins(0, 0, 0, 0);
    tsBody->layout()->setSpacing(0);
    Pages->addTab(tsBody, u("Содержание"));
    tsReceiving = named(new QWidget, "tsReceiving");
    {
        auto *v = new QVBoxLayout(tsReceiving);
        v->setContentsMargins(0, 0, 0, 0);
        auto *buttons = new QHBoxLayout;
        btnAddReceivers = named(new QPushButton(u("Добавить получателя"), tsReceiving), "btnAddReceivers");
        btnDeleteReceivers =
            named(new QPushButton(u("Убрать выбранных получателей"), tsReceiving), "btnDeleteReceivers");
        btnCfgReceivers = named(new QPushButton(u("Настроить таблицу"), tsReceiving), "btnCfgReceivers");
        buttons->addWidget(btnAddReceivers);
        buttons->addWidget(btnDeleteReceivers);
        buttons->addWidget(btnCfgReceivers);
        buttons->addStretch(1);
        v->addLayout(buttons);
        ReceiversGrid = named(new TPowerDBGrid(tsReceiving), "ReceiversGrid");
        ReceiversGrid->SetDataSource(ReceivingSource);
        ReceiversGrid->SetReadOnly(true);
        v->addWidget(ReceiversGrid, 1);
        ReceiversGridOperator = named(new TGridOperator(this), "ReceiversGridOperator");
        ReceiversGridOperator->SetPowerDbGrid(ReceiversGrid);
    }
    Pages->addTab(tsReceiving, u("Состояние получения"));
    grid->addWidget(Pages, row, 0, 1, 5);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    ++row;

    // ---- the bottom bar
    pnlBottom = named(new QWidget(RecordPanel), "pnlBottom");
    pnlBottom->setFixedHeight(30);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    pnlBottomLeft = named(new QWidget(pnlBottom), "pnlBottomLeft");
    pnlBottomLeft->setFixedWidth(200);
    {
        auto *h = new QHBoxLayout(pnlBottomLeft);
        h->setContentsMargins(4, 0, 0, 0);
        h->addWidget(new QLabel(u("Важность"), pnlBottomLeft));
        PRIORITY = named(new TDBValuesComboBox(pnlBottomLeft), "PRIORITY");
        PRIORITY->SetStyle(TDBValuesComboBox::csDropDownList);
        // Captions and values pair up by position, so the third caption stores "2".
        // EditCacheNewRecord cuts the last entry from both lists where emergencies are not
        // allowed, so the emergency entry has to stay last.
        PRIORITY->SetItems({u("Обычное"), u("Важное"), u("Экстренное")});
        PRIORITY->SetValues({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
        PRIORITY->SetDataSource(DS);
        PRIORITY->SetDataField(QStringLiteral("PRIORITY"));
        h->addWidget(PRIORITY, 1);
    }
    pnlBottomCenter = named(new QWidget(pnlBottom), "pnlBottomCenter");
    pnlBottomCenter->setFixedWidth(310);
    {
        auto *h = new QHBoxLayout(pnlBottomCenter);
        h->setContentsMargins(8, 0, 0, 0);
        cbxDeleteSourceMessageAfterReply = named(new QCheckBox(u("Удалить исходное сообщение при ответе"), pnlBottomCenter),
                                                 "cbxDeleteSourceMessageAfterReply");
        h->addWidget(cbxDeleteSourceMessageAfterReply);
    }
    pnlBottomCenter->hide();
    // This panel has no layout. pnlBottomRightResize moves its children by hand, because the
    // delivery controls and the reminder controls use the same space and UpdateControls shows only
    // one of the two sets.
    pnlBottomRight = named(new QWidget(pnlBottom), "pnlBottomRight");
    lblDeliverOn = named(new QLabel(u("Отложить доставку до:"), pnlBottomRight), "lblDeliverOn");
    DELIVER_ON = dateEdit(pnlBottomRight, DS, "DELIVER_ON");
    DELIVER_ON->resize(120, 22);
    lblRemember = named(new QLabel(u("Напомнить:"), pnlBottomRight), "lblRemember");
    RememberButton = named(new QToolButton(pnlBottomRight), "RememberButton");
    RememberButton->setPopupMode(QToolButton::InstantPopup);
    RememberButton->resize(120, 22);
    RememberMenu = named(new QMenu(this), "RememberMenu");
    for (const TMsgReminderItem &item : GetMsgLc()->ReminderMenu) {
        QAction *a = RememberMenu->addAction(item.Caption);
        a->setData(item.Tag);
        a->setEnabled(item.Enabled);
        // A tag of 0 or more is the delay in minutes, a negative one means no reminder. The number
        // is copied for the handler, which runs long after this loop. A disabled item without a
        // negative tag gets no handler.
        const int minutes = item.Tag;
        if (item.Tag < 0)
            connect(a, &QAction::triggered, this, [this] { RememberNeverClick(); });
        else if (item.Enabled)
            connect(a, &QAction::triggered, this, [this, minutes] { RememberInMinutes(minutes); });
    }
    RememberButton->setMenu(RememberMenu);
    BtnSend = named(new QPushButton(u("Отправить"), pnlBottomRight), "BtnSend");
    BtnSend->resize(82, 24);
    bottom->addWidget(pnlBottomLeft);
    bottom->addWidget(pnlBottomCenter);
    bottom->addWidget(pnlBottomRight, 1);
    grid->addWidget(pnlBottom, row, 0, 1, 5);
    // Showing, hiding or resizing any of the three panels changes the room for the right-hand
    // controls; eventFilter then places them again.
    pnlBottomRight->installEventFilter(this);
    pnlBottomLeft->installEventFilter(this);
    pnlBottomCenter->installEventFilter(this);

    // Carries out the moderation actions. It is bound to the current message by bindWorker just
    // before each use and released in FormDestroy.
    worker_ = std::make_unique<TMsgDbwMessage>();

    // ---- handlers
    EditCache->OnNewRecord = [this](TDataSet *) { EditCacheNewRecord(); };
    Editor->OnSetMode = [this](TDataSetState) { EditorSetMode(); };
    Editor->AfterScroll = [this](TDataSet *) { EditorAfterScroll(); };
    Editor->BeforeScroll = [this](TDataSet *) { EditorBeforeScroll(); };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
    // Qt emits clicked for a user's click but not for setChecked, so EditorAfterScroll can set the
    // box without storing anything. The flag guards the handler as well while code is changing the
    // box.
    connect(Readed, &QCheckBox::clicked, this, [this] {
        if (!inReadedUpdate_)
            ReadedClick();
    });
    connect(Saved, &QCheckBox::clicked, this, [this] { tbSavedClick(); });
    connect(BtnSend, &QPushButton::clicked, this, [this] { BtnSendClick(); });
    connect(BtnReply, &QToolButton::clicked, this, [this] { BtnReplyClick(); });
    connect(ReplyMenuItem, &QAction::triggered, this, [this] { BtnReplyClick(); });
    connect(ReplyAllMenuItem, &QAction::triggered, this, [this] { ReplyAllMenuItemClick(); });
    connect(mniForward, &QAction::triggered, this, [this] { mniForwardClick(); });
    // The menu opens below BtnReply rather than below the arrow button, so it lines up with the
    // left edge of the pair.
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { ReplyMenu->popup(BtnReply->mapToGlobal(QPoint(0, BtnReply->height()))); });
    connect(ModeraionAllowAllAction, &QAction::triggered, this, [this] { ModeraionAllowAllActionExecute(); });
    connect(ModerationAllowSeparatelyAction, &QAction::triggered, this,
            [this] { ModerationAllowSeparatelyActionExecute(); });
    connect(ModerationBanWithAnswerAction, &QAction::triggered, this,
            [this] { ModerationBanWithAnswerActionExecute(); });
    connect(ModerationBanAllAction, &QAction::triggered, this, [this] { ModerationBanAllActionExecute(); });
    connect(btResetCategory, &QToolButton::clicked, this, [this] { btResetCategoryClick(); });
    connect(DisplayCategory, &QLabel::linkActivated, this, [this] { DisplayCategoryClick(); });
    connect(tbAttachments, &QToolButton::clicked, this, [this] { tbAttachmentsClick(); });
    connect(cbxDeleteSourceMessageAfterReply, &QCheckBox::clicked, this,
            [this] { cbxDeleteSourceMessageAfterReplyClick(); });
    connect(ExpandSourceButton, &QToolButton::clicked, this, [this] { ExpandSourceButtonClick(); });
    connect(btnAddReceivers, &QPushButton::clicked, this, [this] { btnAddReceiversClick(); });
    connect(btnDeleteReceivers, &QPushButton::clicked, this, [this] { btnDeleteReceiversClick(); });
    connect(btnCfgReceivers, &QPushButton::clicked, this, [this] { btnCfgReceiversClick(); });
    ReceiversGridOperator->OnLoadSearch = [this](QObject *) { ReceiversGridOperatorLoadSearch(); };
}

// FormDestroy remembers that it has run, so calling it here after an earlier call does nothing.
TMsgEditForm::~TMsgEditForm() { FormDestroy(); }

void TMsgEditForm::Loaded()
{
    TDBEditForm::Loaded();
    // Takes the request's own access, else the default one, without storing it in the request;
    // FormCreate does that. With neither, the sender lookup is left without a search table.
    TDBAccess *access = EditRequest->DBAccess() ? EditRequest->DBAccess() : TDBAccess::GetDefaultDBAccess();
    if (access) {
        SenderLookup->SetAccess(access);
        SenderLookup->SetSearchTable(access->UserTableName);
    }
    SenderLookup->SetSearchCodes(KrnEnv().UserNameFields);
}

void TMsgEditForm::FormCreate()
{
    TDBEditForm::FormCreate();
    AnswerToRejected = false;
    WasShown = false;
    TDBAccess *access = EditRequest->DBAccess() ? EditRequest->DBAccess() : TDBAccess::GetDefaultDBAccess();
    // currentUserId, anyRowWith and MessageData read the access from this request alone, so the
    // default one has to be stored in it; without it the current user would count as 0.
    if (!EditRequest->DBAccess())
        EditRequest->SetDBAccess(access);
    ReceivingRequest->SetDBAccess(access);
    if (TMsgProvider *p = msgeditform_cpp::provider()) {
        RecipientKind = p->UserType;
        QString doc, table, request;
        p->GetRecipientDocFile(RecipientKind, doc);
        p->GetRecipientSearchTable(RecipientKind, table);
        RecipientLookup->SetAccess(access);
        RecipientLookup->SetSearchTable(table);
        // The users are chosen by name.
        if (access && table.compare(access->UserTableName, Qt::CaseInsensitive) == 0)
            RecipientLookup->SetSearchCodes(KrnEnv().UserNameFields);
        RecipientLookup->SetDocFileName(doc);
        // The provider's answer replaces the multiple choice set in the constructor: 0 allows one
        // recipient, any other value several.
        RecipientLookup->SetStyle(p->GetRecipientLookupStyle(RecipientKind) == 0 ? lsSingleSelect : lsMultiSelect);
        p->GetRecipientRequestFile(RecipientKind, request);
        // The provider's stored request, when it has one in the shared
        // documents; otherwise the designed one stays.
        const QString file = KrnEnv().SharedDocsPath + request;
        if (!request.isEmpty() && !KrnEnv().SharedDocsPath.isEmpty() && QFileInfo::exists(file)) {
            // The access and NoLock are set again after loading, so they hold whatever the stored
            // request contains.
            ReceivingRequest->LoadFromFile(file);
            ReceivingRequest->SetDBAccess(access);
        }
        ReceivingRequest->NoLock = true;
    }
    // The receivers grid's settings apply once its rows are read.
    ReceiversGridOperator->SetCursor(ReceivingCache);
    SenderLookup->SetLabelVisible(false);
    RecipientLookup->SetLabelVisible(false);
    RichEdit = new TDBRichEdit2(tsBody);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->TextField = QStringLiteral("BODY_PLAIN");
    RichEdit->SetDataSource(DS);
    RichEdit->SetDataField(QStringLiteral("BODY"));
    RichToolBar = new TRVToolBar(nullptr, true, true);
    RichToolBar->setObjectName(QStringLiteral("RichToolBar"));
    RichToolBar->setParent(tsBody);
    RichToolBar->SetEdit(RichEdit);
    tsBody->layout()->addWidget(RichToolBar);
    tsBody->layout()->addWidget(RichEdit);
    // Qt hides a widget when setParent is called on it, so the toolbar has to be shown explicitly.
    RichToolBar->show();
    RichEdit->show();
}

// Without an access the result is 0, which callers compare with user ids like any other number.
int TMsgEditForm::currentUserId() const
{
    TDBAccess *access = EditRequest->DBAccess();
    return access ? access->GetUserID() : 0;
}

int TMsgEditForm::MessageId() const { return msgeditform_cpp::number(DS->DataSet(), "MSG_MESSAGES_ID"); }

// The test behind the rights in the form: EditorSetMode refuses editing to anyone but the sender,
// and UpdateControls picks the bottom bar's controls by it.
bool TMsgEditForm::IsOwnMessage() const
{
    return msgeditform_cpp::number(DS->DataSet(), "SENDER_ID") == currentUserId();
}

// A successful Locate also leaves ReceivingCache on the current user's row. EditorAfterScroll and
// ReminderCaption rely on that and read SAVED and REMEMBER_ON right after this call.
bool TMsgEditForm::IsReceiver() const
{
    return ReceivingCache->Active() &&
           ReceivingCache->Locate(QStringLiteral("USER_ID"), currentUserId(), 0);
}

void TMsgEditForm::EditCacheNewRecord()
{
    GetMsgInterface()->NewOutgoingRecord(EditCache);
    TMsgProvider *p = msgeditform_cpp::provider();
    // The count of 3 shows that the emergency entry is still there. Without this test each further
    // new record in the same form would cut off one more priority.
    if (p && !p->EmergencyAllowed() && PRIORITY->count() == 3) {
        QStringList items = PRIORITY->Items(), values = PRIORITY->Values();
        items.removeLast();
        values.removeLast();
        PRIORITY->SetItems(items);
        PRIORITY->SetValues(values);
    }
}

void TMsgEditForm::EditorSetMode()
{
    // A second barrier behind SetMode: editing someone else's message falls back to browsing
    // however the mode was set, and nothing below runs for the refused mode.
    if (Mode() == dsEdit && !IsOwnMessage()) {
        TDBEditForm::SetMode(dsBrowse);
        return;
    }
    // A new message without recipients takes the last chosen ones (those a
    // builder gave are kept when the mode is set again on showing).
    if (Mode() == dsInsert && !LastRecipients().isEmpty() &&
        (!ReceivingCache->Active() || ReceivingCache->IsEmpty())) {
        // "12,40" becomes the keys 12 and 40; skipping empty parts keeps a stray comma from
        // becoming an empty key. setMaster then makes the rows. While ReceivingCache is closed it
        // makes none, and the call from DoShow tries again.
        RecipientLookup->SelectedKeys() = LastRecipients().split(QLatin1Char(','), Qt::SkipEmptyParts);
        RecipientLookup->Core()->ResolveCode(false, true);
        setMaster();
    }
    TDataSet *ds = DS->DataSet();
    for (const char *name : {"CREATE_DATE_TIME", "DEAD_DATE_TIME", "DELIVER_ON"})
        if (TField *f = msgeditform_cpp::field(ds, name)) {
            // The two formats are set apart because dateText shows a value by the display format
            // and offers it for typing by the edit mask.
            f->SetDisplayFormat(DateFormat());
            f->SetEditMask(DateEditMask());
            f->OnGetText = [](TField *Sender, QString &Text, bool Display) {
                msgeditform_cpp::dateText(Sender, Text, Display);
            };
        }
    // The controls show the fields in their new format.
    if (ds && ds->Active())
        ds->DataEvent(deRecordChange, 0);
    UpdateControls();
}

// Asks the database instead of ReceivingCache, so that what other recipients did since the form
// was opened counts too. For message 57 and SAVED the condition reads MESSAGES_ID = 57 and SAVED =
// 1. A new message or a missing access gives false.
bool TMsgEditForm::anyRowWith(const char *Field)
{
    TDBAccess *access = EditRequest->DBAccess();
    const int id = EditCache->Active() ? msgeditform_cpp::number(EditCache, "MSG_MESSAGES_ID") : 0;
    if (!access || id <= 0)
        return false;
    return access
               ->SelectValue(QStringLiteral("select count(*) from MSG_RECEIVING WITH(NOLOCK) where MESSAGES_ID = %1 "
                                            "and %2 = 1")
                                 .arg(QString::number(id), SqlName(QLatin1String(Field))))
               .toInt() > 0;
}

void TMsgEditForm::SetMode(TDataSetState NewMode)
{
    // The record is read before its first mode, so that the sender is
    // known.
    if (NewMode == dsEdit && !EditCache->Active())
        EditCache->Open();
    // Decides whether the wanted edit may start. The sender is refused with a warning once
    // somebody has saved the message, and is asked first when somebody has only read it; answering
    // no leaves the form browsing. Anyone else gets browsing without a message. SAVED is tested
    // first because it leaves no choice.
    if (NewMode == dsEdit && EditCache->Active() && !EditCache->IsEmpty()) {
        if (msgeditform_cpp::number(EditCache, "SENDER_ID") == currentUserId()) {
            if (anyRowWith("SAVED")) {
                msgeditform_cpp::tell(msgeditform_cpp::common("MsgSavedForSomeone"), mtWarning);
                NewMode = dsBrowse;
            } else if (anyRowWith("READED") && !msgeditform_cpp::ask(msgeditform_cpp::common("MsgReadedForSomeone"))) {
                NewMode = dsBrowse;
            }
        } else {
            NewMode = dsBrowse;
        }
    }
    TDBEditForm::SetMode(NewMode);
}

// Brings the controls in line with the record now current: recipients from the receiving rows, the
// two check boxes, reminder, topic and source. mniForwardClick also calls it by hand after
// rereading the rows.
void TMsgEditForm::EditorAfterScroll()
{
    RecipientLookup->SelectKeysFromDataSet(ReceivingCache, QStringLiteral("USER_ID"), true);
    if (!RecipientLookup->SelectedKeys().isEmpty())
        RecipientLookup->Core()->ResolveCode(false, true);
    {
        inReadedUpdate_ = true;
        // The flag is reset on every way out, also when reading a field throws; left set, it would
        // silence the box's click handler for good.
        const auto done = OnScopeExit([this] { inReadedUpdate_ = false; });
        // The order matters: IsReceiver moves the cache to the user's own row, and only then is
        // SAVED read from it. For someone who is not a receiver the field is not touched.
        Saved->setChecked(IsReceiver() && ReceivingCache->FieldByName(QStringLiteral("SAVED"))->AsBoolean());
        // An existing message is shown as read as soon as it is displayed, though nothing is
        // stored yet; MarkReadOnLeave writes the mark when the record is left or the form closes.
        if (Mode() != dsInsert)
            Readed->setChecked(true);
    }
    UpdateReminderCaption();
    UpdateControls();
    UpdateCategoryDisplay();
    UpdateSourcePanel();
}

void TMsgEditForm::EditorBeforeScroll()
{
    // Only leaving a record in the window the user is working in counts as having read it; a
    // scroll in an inactive window marks nothing.
    if (isActiveWindow())
        MarkReadOnLeave();
}

// The provider sees the message together with its receiving rows and may refuse the save; its
// reason is then shown. Without a provider every record is accepted.
void TMsgEditForm::EditorAcceptRecord(bool &Accept)
{
    Accept = true;
    QString error;
    if (TMsgProvider *p = msgeditform_cpp::provider())
        p->AcceptMessage(DS->DataSet(), ReceivingCache, Accept, error);
    if (!Accept)
        msgeditform_cpp::tell(error, mtError);
}

// Makes the receiving rows match the chosen keys. With 5 and 7 chosen and rows for 7 and 9, a row
// for 5 is added, 9 is deleted, and 7 stays as it is with its read and saved marks. The choice is
// remembered in LastRecipients even while the cache is closed.
void TMsgEditForm::setMaster()
{
    const QStringList chosen = RecipientLookup->SelectedKeys();
    LastRecipients() = chosen.join(QLatin1Char(','));
    if (!ReceivingCache->Active())
        return;
    TDBCache *c = ReceivingCache;
    for (const QString &key : chosen) {
        bool ok = false;
        const int id = key.trimmed().toInt(&ok);
        // Keys that are not numbers are passed over, and a user who already has a row gets no
        // second one.
        if (!ok || c->Locate(QStringLiteral("USER_ID"), id, 0))
            continue;
        c->Append();
        c->FieldByName(QStringLiteral("USER_TYPE"))->SetAsInteger(RecipientKind);
        c->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(id);
        c->FieldByName(QStringLiteral("USER_ADDERSS"))->SetAsString(QString());
        c->FieldByName(QStringLiteral("EXTERNAL_SEND_STATUS"))->SetAsInteger(0);
        c->FieldByName(QStringLiteral("MODERATION_REQUIRED"))->SetAsBoolean(false);
        c->Post();
    }
    c->First();
    while (!c->Eof()) {
        // Deleting puts the following row in the current place, so Next is called only for a row
        // that is kept; otherwise the row after each deleted one would go unchecked.
        if (!chosen.contains(c->FieldByName(QStringLiteral("USER_ID"))->AsString()))
            c->Delete();
        else
            c->Next();
    }
    if (RecipientKind != 0)
        RecipientLookup->Code->setStyleSheet(QStringLiteral("background: yellow"));
}

void TMsgEditForm::btnAddReceiversClick()
{
    if (RecipientLookup->bRun)
        RecipientLookup->bRun->click();
}

void TMsgEditForm::btnDeleteReceiversClick() { GridDeleteDetail(ReceiversGrid, ReceivingCache); }

// The grid's settings take effect when its rows are read, so the cache is closed and opened again
// after the dialog.
void TMsgEditForm::btnCfgReceiversClick()
{
    ReceiversGridOperator->SetUsePacketRecords(false)->Configure(0);
    ReceivingCache->Close();
    ReceivingCache->Open();
}

void TMsgEditForm::ReceiversGridOperatorLoadSearch()
{
    ReceiversGridOperator->EnsureMarkerColumn(QStringLiteral("MSG_RECEIVING_ID"));
}

// Reads the message's receiving rows into a separate cache, leaving the rows and position of
// ReceivingCache alone. Unlike that one, this cache is not set to cached updates. The request
// belongs to the cache, so releasing the returned pointer frees both.
std::unique_ptr<TDBCache> TMsgEditForm::allReceivingRows()
{
    auto cache = std::make_unique<TDBCache>();
    auto *request = new TDBRequest(cache.get());
    request->Assign(*ReceivingRequest);
    request->SetDBAccess(ReceivingRequest->DBAccess());
    request->ParentPacketRecords = false;
    request->PacketRecords = -1;
    TWhereItem *w = request->Where().Add();
    w->SetText(QStringLiteral("MSG_RECEIVING.MESSAGES_ID = %1").arg(MessageId()));
    cache->SetRequest(request);
    cache->Open();
    return cache;
}

// Stores the box's state in the receiving rows of the user. Called by a click on the box and by
// MarkReadOnLeave, which sets the box first.
void TMsgEditForm::ReadedClick()
{
    std::unique_ptr<TDBCache> own;
    TDBCache *c = ReceivingCache;
    // While browsing there is no record save to carry the change, so it is posted through a cache
    // of its own. In the other modes it goes into ReceivingCache, with the rest of the record's
    // details.
    if (Mode() == dsBrowse) {
        own = allReceivingRows();
        c = own.get();
    }
    if (!c->Active())
        return;
    const bool value = Readed->isChecked();
    // MsgUserIds may hold several ids, so every one of them that received the message is marked,
    // not just currentUserId.
    for (const qint32 id : MsgUserIds()->Items()) {
        if (!c->Locate(QStringLiteral("USER_ID"), id, 0))
            continue;
        // Rows already in the wanted state are left alone, so opening a read message again does
        // not overwrite READ_DATE_TIME with a later time.
        if (c->FieldByName(QStringLiteral("READED"))->AsBoolean() == value)
            continue;
        c->Edit();
        c->FieldByName(QStringLiteral("READED"))->SetAsBoolean(value);
        if (value) {
            c->FieldByName(QStringLiteral("READ_DATE_TIME"))->SetAsDateTime(Now());
            GetMsgInterface()->StopBlinking();
        }
        c->Post();
    }
    const int id = MessageId();
    GetMsgInterface()->RefreshListRow(id);
    // The existence test comes first because GetMostNewWindow would create the window just to
    // remove an entry from it.
    if (MostNewWindowExists())
        GetMostNewWindow()->Remove(id);
}

// Marks the displayed message as read when the user moves on or closes the form. A message still
// being written, or a record without a key, has nothing to mark.
void TMsgEditForm::MarkReadOnLeave()
{
    if (Mode() == dsInsert || MessageId() <= 0)
        return;
    inReadedUpdate_ = true;
    Readed->setChecked(true);
    inReadedUpdate_ = false;
    ReadedClick();
}

// Writes one column of the current user's receiving row at once, whatever mode the form is in;
// used for the saved mark and the reminder. Throws when the user has no row for this message.
void TMsgEditForm::SetMyReceivingField(const QString &Field, const QVariant &Value)
{
    std::unique_ptr<TDBCache> c = allReceivingRows();
    if (!c->Locate(QStringLiteral("USER_ID"), currentUserId(), 0))
        throw Exception(QStringLiteral("You are not a receiver"));
    c->Edit();
    TField *f = c->FieldByName(Field);
    // A double stands for a date-time: 0 or less clears the field, more is stored as a date. A
    // null value clears it too, which is how RememberNeverClick removes a reminder. Other types,
    // such as the check box's boolean, are stored as they are.
    if (Value.typeId() == QMetaType::Double && Value.toDouble() <= 0)
        f->Clear();
    else if (Value.isNull())
        f->Clear();
    else if (Value.typeId() == QMetaType::Double)
        f->SetAsDateTime(Value.toDouble());
    else
        f->SetValue(Value);
    c->Post();
    // The change went through another cache, so this one is read again; ReminderCaption and
    // IsReceiver would otherwise work on the old row.
    ReceivingCache->Close();
    ReceivingCache->Open();
}

// UpdateControls enables the box for receivers only, which keeps a click from running into the
// exception for users without a row.
void TMsgEditForm::tbSavedClick() { SetMyReceivingField(QStringLiteral("SAVED"), Saved->isChecked()); }

void TMsgEditForm::RememberInMinutes(int Minutes)
{
    // A date-time counts in days, so minutes are divided by 1440: 30 minutes add about 0.0208 and
    // 1440 add exactly 1. The divisor is a floating-point number, as whole-number division would
    // turn any delay under a day into 0. The start is the server's time, not the local clock.
    const TDateTime at = KrnServerNow(EditRequest->DBAccess()) + Minutes / 1440.0;
    SetMyReceivingField(QStringLiteral("REMEMBER_ON"), QVariant(double(at)));
    // The id is taken off the list of notified messages, so an earlier notification does not stand
    // in the way of the new reminder.
    NotifiedMessageIds()->RemoveValue(MessageId());
    UpdateReminderCaption();
}

void TMsgEditForm::RememberNeverClick()
{
    SetMyReceivingField(QStringLiteral("REMEMBER_ON"), QVariant());
    UpdateReminderCaption();
}

QString TMsgEditForm::ReminderCaption() const
{
    // Gives a text where SetMyReceivingField would throw, since the caption is also worked out for
    // senders. A successful IsReceiver has placed the cache on the row read below.
    if (!IsReceiver())
        return QStringLiteral("You are not a receiver");
    TField *f = ReceivingCache->FieldByName(QStringLiteral("REMEMBER_ON"));
    return f->IsNull() ? msgeditform_cpp::u("Никогда") : FormatDateTime(DateFormat(), f->AsDateTime());
}

void TMsgEditForm::UpdateReminderCaption()
{
    RememberButton->setText(ReminderCaption());
    // The date choice is not offered.
    const QList<QAction *> items = RememberMenu->actions();
    // This goes by position: the date choice has to remain the last entry of the menu, or another
    // entry would be disabled in its place.
    if (!items.isEmpty())
        items.last()->setEnabled(false);
}

// Works out the state of the controls anew from the mode and from the user's part in the message
// as sender, receiver or moderator. It is called after every mode change and scroll, so a state
// set elsewhere lasts only until the next call.
void TMsgEditForm::UpdateControls()
{
    const bool editable = Mode() == dsEdit || Mode() == dsInsert;
    const bool own = IsOwnMessage();
    const bool receiver = IsReceiver();
    const bool moderation = ModerationEnabled();
    for (QAction *a : {ModeraionAllowAllAction, ModerationAllowSeparatelyAction, ModerationBanWithAnswerAction,
                       ModerationBanAllAction})
        a->setEnabled(moderation);
    ModerationButton->setEnabled(moderation);
    RecipientLookup->SetLocked(!editable);
    Saved->setEnabled(receiver);
    Readed->setEnabled(false);
    BtnReply->setEnabled(true);
    // BtnSend stands in for a button of the editor's own toolbar: tbNewOK for a new message,
    // tbEdit otherwise. It copies that button's state, and for an existing message it works only
    // while tbEdit is pressed.
    if (Mode() == dsInsert) {
        BtnSend->setText(msgeditform_cpp::u("Отправить"));
        BtnSend->setEnabled(tbNewOK->isEnabled());
    } else {
        BtnSend->setText(msgeditform_cpp::u("Сохранить"));
        BtnSend->setEnabled(tbEdit->isEnabled() && tbEdit->isChecked());
    }
    tbEdit->setEnabled(own && !ReadOnlyRecord && Mode() != dsInsert);
    // The subject in the hot-light colour while it cannot be changed.
    {
        QPalette palette = SUBJECT->palette();
        palette.setColor(QPalette::Base, SUBJECT->style()->standardPalette().color(QPalette::Base));
        palette.setColor(QPalette::Text, SUBJECT->ReadOnly() ? palette.color(QPalette::Link)
                                                             : palette.color(QPalette::WindowText));
        SUBJECT->setPalette(palette);
    }
    btnAddReceivers->setEnabled(editable);
    btnDeleteReceivers->setEnabled(false);
    DELIVER_ON->SetReadOnly(!editable);
    CREATE_DATE_TIME->SetReadOnly(true);
    btResetCategory->setEnabled(editable && own);
    // The sender gets the delivery date and the send button, another receiver gets the reminder,
    // and a reader who is neither gets none of them. A sender who is also a receiver sees only the
    // sender's set.
    lblDeliverOn->setVisible(own);
    DELIVER_ON->setVisible(own);
    BtnSend->setVisible(own);
    RememberButton->setVisible(!own && receiver);
    lblRemember->setVisible(!own && receiver);
    // A new message has no delivery state to show yet. The key combination in keyPressEvent can
    // bring the tab back until this line runs again.
    Pages->setTabVisible(Pages->indexOf(tsReceiving), Mode() != dsInsert);
    if (RichToolBar) {
        RichToolBar->SetEdit(nullptr);
        RichToolBar->SetEdit(RichEdit);
    }
}

// Goes through the same handlers as the toolbar buttons, so both ways of saving behave alike.
void TMsgEditForm::BtnSendClick()
{
    if (Mode() == dsInsert)
        tbNewOKClick();
    else
        tbEditClick();
}

// The second argument asks for an answer to all; the third is true only for the moderator's
// refusal in ModerationBanWithAnswerActionExecute.
void TMsgEditForm::BtnReplyClick() { GetMsgInterface()->Reply(DS->DataSet(), false, false); }

void TMsgEditForm::ReplyAllMenuItemClick() { GetMsgInterface()->Reply(DS->DataSet(), true, false); }

void TMsgEditForm::mniForwardClick()
{
    GetMsgInterface()->Forward(DS->DataSet());
    // The rows are read again after forwarding, and EditorAfterScroll is called by hand because
    // the message record itself has not moved.
    ReceivingCache->Close();
    ReceivingCache->Open();
    EditorAfterScroll();
}

// Without a provider both buttons stay hidden, and nobody is told that the editor was shown.
void TMsgEditForm::FormShow()
{
    TMsgProvider *p = msgeditform_cpp::provider();
    tbAttachments->setVisible(p && p->AttachmentsAllowed());
    ModerationButton->setVisible(p && p->ModerationAvailable());
    if (p)
        p->EditorShown(this);
}

void TMsgEditForm::showEvent(QShowEvent *event)
{
    TDBEditForm::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored. Running DoShow then would insert the quote a second time.
    if (event->spontaneous())
        return;
    FormShow();
    DoShow();
}

void TMsgEditForm::DoShow()
{
    // The focus goes to the body first and then on to the subject if that is still empty and can
    // be typed in, so a new message starts at its subject and an answer in its text.
    Pages->setCurrentWidget(tsBody);
    if (RichEdit)
        RichEdit->setFocus();
    if (SUBJECT->text().isEmpty() && SUBJECT->isEnabled() && !SUBJECT->ReadOnly() &&
        SUBJECT->focusPolicy() != Qt::NoFocus)
        SUBJECT->setFocus();
    // The mode again, on what the record holds now (a builder fills it
    // after the editor was opened).
    EditorSetMode();
    UpdateCategoryDisplay();
    UpdateSourcePanel();
    // FormDestroy polls for messages only if this is set, so a form that was opened and dropped
    // unseen causes no poll.
    WasShown = true;
    // The quote of the source object.
    QString body;
    int id = 0;
    // Each kind of source yields a body and the id of its message. No source, an unknown kind or
    // an empty list leaves the body empty, and then no quote is inserted.
    QObject *source = SourceObject.data();
    if (auto *view = qobject_cast<TMsgView2Frame *>(source)) {
        // The displayed body, or only its selected part.
        TRichEdit2 *viewer = view->Body;
        if (viewer->textCursor().hasSelection()) {
            // The selection is copied into a document of its own so that it can be saved as RTF
            // with its formatting; the displayed message stays unchanged.
            QTextDocument part;
            QTextCursor(&part).insertFragment(viewer->textCursor().selection());
            body = SaveRtfDocument(part, viewer->Style());
        } else {
            body = viewer->SaveRtf();
        }
        id = view->DisplayedId();
    } else if (auto *list = qobject_cast<TMsgListForm *>(source)) {
        if (TDataSet *c = list->Cache(); c && c->Active() && !c->IsEmpty()) {
            body = c->FieldByName(QStringLiteral("BODY"))->AsString();
            id = list->CurrentMessageId();
        }
    } else if (auto *editor = qobject_cast<TMsgEditForm *>(source)) {
        body = msgeditform_cpp::field(editor->DS->DataSet(), "BODY")
                   ? msgeditform_cpp::field(editor->DS->DataSet(), "BODY")->AsString()
                   : QString();
        id = editor->MessageId();
    } else if (auto *ds = qobject_cast<TDataSet *>(source)) {
        if (ds->Active() && msgeditform_cpp::field(ds, "BODY")) {
            body = ds->FieldByName(QStringLiteral("BODY"))->AsString();
            id = msgeditform_cpp::number(ds, "MSG_MESSAGES_ID");
        }
    }
    if (!body.isEmpty())
        InsertQuote(body, id);
}

// Puts the quoted body into a bordered one-cell table at the cursor, below a link to the source
// message when its id is known. The edit block makes it a single undo step, so every path from
// here on has to reach endEditBlock.
void TMsgEditForm::InsertQuote(const QString &Body, int SourceId)
{
    if (!RichEdit)
        return;
    TRVStyle &sheet = RichEdit->Style();
    QTextCursor c = RichEdit->textCursor();
    c.beginEditBlock();
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(QColor(0x99, 0x99, 0x99));
    format.setCellPadding(12);
    format.setCellSpacing(0);
    if (TCfgNode *quote = StylesCenter()->GetQuoteStyleNode())
        format.setBackground(TColorToQColor(quint32(quote->GetNode(QStringLiteral("BackColor"))->GetAsInteger())));
    // The cell spans the editor's text width (kept in the stored text); a
    // form not shown yet lays its controls out at its size first.
    if (!isVisible())
        msgeditform_cpp::layOutHidden(this, RichEdit->viewport());
    // A viewport 640 wide gives a cell of 600; one of 150 would give 110 and is raised to 200, so
    // the quote stays readable in a narrow window.
    const int textWidth = qMax(200, RichEdit->viewport()->width() - 40);
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, textWidth)});
    QTextTable *table = c.insertTable(1, 1, format);
    QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
    if (SourceId > 0) {
        const int link = ApplyStyle(RichEdit, sheet, StylesCenter()->GetLinkStyleName());
        cell.insertText(GetMsgInterface()->DescribeMessage(SourceId) + QLatin1Char(':'),
                        LinkCharFormat(sheet, link, QStringLiteral("message://") + QString::number(SourceId),
                                       QStringLiteral("Click!")));
        // The first new block ends the heading and the second leaves an empty line below it. The
        // plain character format keeps the link's look and target from running on into the quoted
        // text.
        cell.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cell.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    // Stored bodies may be RTF or plain text; the opening "{\rtf" tells them apart, with leading
    // blanks ignored. Anything else is inserted literally.
    if (Body.trimmed().startsWith(QLatin1String("{\\rtf")))
        InsertRtf(cell, sheet, Body);
    else
        cell.insertText(Body);
    // A line break after the table.
    QTextCursor after = table->lastCursorPosition();
    // Qt keeps a block behind every table, so the next block after the last cell lies outside it.
    // The cursor ends up there, and typing continues below the quote instead of inside it.
    after.movePosition(QTextCursor::NextBlock);
    after.insertBlock();
    c.endEditBlock();
    RichEdit->setTextCursor(after);
    RichEdit->Helper()->ContentLoaded();
}

// Shows what the message answers and offers to delete that source message. Runs after each scroll
// and again on showing, because the record may be filled only after the editor was opened.
void TMsgEditForm::UpdateSourcePanel()
{
    TDataSet *ds = DS->DataSet();
    const int source = msgeditform_cpp::number(ds, "SOURCE");
    const bool shown = source > 0 && GetMsgInterface()->ShowSourceLink(source);
    pnlSource->setVisible(shown);
    if (shown)
        SourceLink->setText(GetMsgInterface()->GetMessageSubject(source));
    // The box is cleared as well as hidden when there is no source to show or the answer goes to a
    // rejected message; otherwise it starts from the user's stored choice.
    if (AnswerToRejected || !shown) {
        cbxDeleteSourceMessageAfterReply->setChecked(false);
        pnlBottomCenter->setVisible(false);
    } else {
        pnlBottomCenter->setVisible(true);
        cbxDeleteSourceMessageAfterReply->setChecked(
            MsgUserConfig()->GetNode(QStringLiteral("DeleteSourceMessageAfterReply"))->GetAsBoolean());
    }
    pnlBottomRightResize();
}

// Keeps the choice as the start value for later answers. Only a user's click comes here:
// UpdateSourcePanel sets the box by setChecked, which emits no clicked signal.
void TMsgEditForm::cbxDeleteSourceMessageAfterReplyClick()
{
    TCfgNode *node = MsgUserConfig()->GetNode(QStringLiteral("DeleteSourceMessageAfterReply"));
    node->SetAsBoolean(cbxDeleteSourceMessageAfterReply->isChecked());
    node->Apply(true);
}

void TMsgEditForm::ExpandSourceButtonClick()
{
    const int source = msgeditform_cpp::number(DS->DataSet(), "SOURCE");
    if (source > 0)
        OpenRecordEditor(QLatin1String(msgeditform_cpp::Table), -source, true);
}

// Sets DELETED in the current user's own receiving row of the source message; the message itself
// and the rows of other recipients stay. Throws when the user did not receive it. The request is
// freed with the local cache.
void TMsgEditForm::DeleteSourceMessage()
{
    const int source = msgeditform_cpp::number(DS->DataSet(), "SOURCE");
    TDBCache cache;
    auto *request = new TDBRequest(&cache);
    request->SetDBAccess(EditRequest->DBAccess());
    request->NoLock = true;
    request->ParentPacketRecords = false;
    request->PacketRecords = -1;
    TFromItem *from = request->From().Add();
    from->SetTableName(QStringLiteral("MSG_RECEIVING"));
    from->SetAlias(QStringLiteral("MSG_RECEIVING"));
    from->SetUpdates(true);
    for (const char *c : {"MSG_RECEIVING_ID", "USER_ID", "DELETED", "SAVED"}) {
        TSelectItem *s = request->Select().Add();
        s->SetText(QLatin1String(c));
        s->SetOrigin(QStringLiteral("MSG_RECEIVING"));
    }
    request->Where().Add()->SetText(QStringLiteral("MSG_RECEIVING.MESSAGES_ID = %1").arg(source));
    cache.SetRequest(request);
    cache.Open();
    if (!cache.Locate(QStringLiteral("USER_ID"), currentUserId(), 0))
        throw EDBKernelError(msgeditform_cpp::common("YouAreNotReceiver"));
    cache.Edit();
    cache.FieldByName(QStringLiteral("DELETED"))->SetAsBoolean(true);
    cache.Post();
}

// A new message is not stored yet, so its files wait in a temporary folder. Name and path are
// drawn once and kept, so repeated calls give the same folder, which copyAttachments and
// FormDestroy later look for. A stored message has a folder found by its id and creation date.
QString TMsgEditForm::AttachmentFolder()
{
    if (Mode() == dsInsert) {
        if (TempAttachmentName.isEmpty())
            TempAttachmentName = GetMsgInterface()->NewTempAttachmentName();
        if (TempPath.isEmpty())
            TempPath = GetTempPathWithSlash();
        return TempPath + TempAttachmentName;
    }
    TDataSet *ds = DS->DataSet();
    TField *created = msgeditform_cpp::field(ds, "CREATE_DATE_TIME");
    return TMsgInterface::GetAttachmentFolder(MessageId(), created ? created->AsDateTime() : 0);
}

QString TMsgEditForm::tbAttachmentsClick()
{
    const QString folder = AttachmentFolder();
    if (folder.isEmpty())
        return folder;
    // The folder is created first, as it may not exist before the first attachment; opening it
    // lets the user put files there. An empty folder name has already ended the method.
    ForceDirectories(folder);
    OpenFileViaShellExecute(folder);
    return folder;
}

// Brings the files of a newly saved message from the temporary folder to its lasting one. It does
// nothing when the attachments were never opened or the folder holds no files. The originals stay
// until FormDestroy.
void TMsgEditForm::copyAttachments()
{
    if (TempAttachmentName.isEmpty() || TempPath.isEmpty())
        return;
    const QString temp = TempPath + TempAttachmentName;
    const QDir dir(temp);
    if (!dir.exists() || dir.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
        return;
    // EditCache is read here after the save, when it holds the key and creation date that decide
    // the lasting folder.
    TField *created = msgeditform_cpp::field(EditCache, "CREATE_DATE_TIME");
    const QString target =
        TMsgInterface::GetAttachmentFolder(msgeditform_cpp::number(EditCache, "MSG_MESSAGES_ID"),
                                           created ? created->AsDateTime() : 0);
    if (target.isEmpty())
        return;
    ForceDirectories(target);
    // The name is added to the target without a separator, so the target has to end in one; the
    // temporary path has none at its end and gets a slash here.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        CopyFileOrFolder(temp + QLatin1Char('/') + name, target + name);
}

// The read mark is written first, while the record is still open. From here on the form deletes
// itself on closing, so callers must not use it after close.
void TMsgEditForm::FormClose()
{
    MarkReadOnLeave();
    setAttribute(Qt::WA_DeleteOnClose);
    TDBEditForm::FormClose();
}

// Cleans up once, whether it is reached by the form's own closing or by the destructor.
void TMsgEditForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (WasShown && MsgInterfaceExists())
        GetMsgInterface()->PollMessages();
    // The temporary attachments go in either case: after a save they have been copied, and after
    // an abandoned message nobody needs them.
    if (!TempPath.isEmpty() && !TempAttachmentName.isEmpty() && QDir(TempPath + TempAttachmentName).exists())
        DeleteFolderTreeEx(TempPath + TempAttachmentName, true, true);
    worker_.reset();
}

// Notes whether the message is new before saving, because the mode may have changed by the time
// AfterSaveHook wants to know.
bool TMsgEditForm::SaveRecord()
{
    savedNew_ = Mode() == dsInsert;
    const bool ok = TDBEditForm::SaveRecord();
    // The source message is deleted only after the answer has been saved, so a failed save loses
    // nothing. The box counts only while its panel is on offer; isVisibleTo also works for a form
    // that is itself still hidden.
    if (ok && cbxDeleteSourceMessageAfterReply->isChecked() && pnlBottomCenter->isVisibleTo(this)) {
        DeleteSourceMessage();
        GetMsgInterface()->RefreshListFolders();
    }
    return ok;
}

void TMsgEditForm::AfterSaveHook()
{
    TDBEditForm::AfterSaveHook();
    if (!savedNew_)
        return;
    // Reset at once, so that saving the same message again later is not taken for a first save and
    // does not copy the attachments twice.
    savedNew_ = false;
    GetMsgInterface()->RefreshListRow(msgeditform_cpp::number(EditCache, "MSG_MESSAGES_ID"));
    copyAttachments();
}

void TMsgEditForm::pnlBottomRightResize()
{
    // The width is worked out from the form instead of read from the panel, which may not be laid
    // out yet. A form 900 wide with the centre panel shown leaves 900 - 200 - 310 = 390, which
    // puts DELIVER_ON at 170 and BtnSend at 304.
    const int w = width() - pnlBottomLeft->width() -
                  (pnlBottomCenter->isVisibleTo(this) ? pnlBottomCenter->width() : 0);
    const int top = 3;
    // The label ends before its date edit also where the font is wider
    // than the 135 pixels the layout gives it.
    lblDeliverOn->adjustSize();
    // With 390 left, a label 120 wide starts at min(35, 46) = 35, and one 160 wide at min(35, 6) =
    // 6, ending 4 pixels before the date edit.
    lblDeliverOn->move(qMin(w - 355, w - 224 - lblDeliverOn->width()), top + 3);
    DELIVER_ON->move(w - 220, top);
    lblRemember->move(w - 214, top + 3);
    RememberButton->move(w - 135, top);
    BtnSend->move(w - 86, top - 1);
}

bool TMsgEditForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == RecipientLookup || watched == SenderLookup) && event->type() == QEvent::Resize) {
        auto *lookup = static_cast<TDBLookup *>(watched);
        // The code box takes the lookup's width less 27 but at least 60: a lookup 300 wide gives
        // 273, one 80 wide gives 60.
        if (!lookup->LabelVisible())
            lookup->SetCodeWidth(qMax(60, lookup->width() - 27));
    }
    if ((watched == pnlBottomRight || watched == pnlBottomLeft || watched == pnlBottomCenter) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        pnlBottomRightResize();
    // The event is only watched, not swallowed, so the widget still handles its own resize, show
    // or hide.
    return TDBEditForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- topic

TMsgFolder *TMsgEditForm::categoryFolder() const
{
    if (!MsgInterfaceExists())
        return nullptr;
    // A message without a category is looked up as 0, the value UpdateCategoryDisplay treats as no
    // topic. The result may be null, which callers check.
    TMsgFolder *folder = GetMsgInterface()->FindFolderByCategory(
        quint8(msgeditform_cpp::number(DS->DataSet(), "CATEGORY")));
    return folder;
}

QString TMsgEditForm::GetCategoryCaption()
{
    TMsgFolder *folder = categoryFolder();
    QString text = folder ? folder->Caption : QString();
    if (TMsgProvider *p = msgeditform_cpp::provider()) {
        // The folder's caption is the default and the provider may replace it. It is handed over
        // as a copy, so that writing the result cannot change the input during the call.
        const QString caption = text;
        p->GetCategoryCaption(msgeditform_cpp::number(DS->DataSet(), "CATEGORY"),
                              msgeditform_cpp::number(DS->DataSet(), "RESOURCE_ID"), caption, text);
    }
    return text;
}

void TMsgEditForm::UpdateCategoryDisplay()
{
    const QString caption = GetCategoryCaption();
    DisplayCategory->setToolTip(GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("CategoryLabelHint")));
    TMsgFolder *folder = categoryFolder();
    if (folder && folder->Category != 0) {
        // The caption becomes part of HTML here, so it is escaped: "A<B" has to arrive as "A&lt;B"
        // or the rest could be taken for a tag. The link makes the label emit linkActivated, which
        // leads to DisplayCategoryClick.
        DisplayCategory->setText(QStringLiteral("<a href=\"category\">%1</a>").arg(caption.toHtmlEscaped()));
        DisplayCategory->setCursor(Qt::PointingHandCursor);
        btResetCategory->show();
    } else {
        // Without a topic the caption is plain text, set before the text itself, so markup
        // characters in it are shown as they are.
        DisplayCategory->setTextFormat(Qt::PlainText);
        DisplayCategory->setText(caption);
        DisplayCategory->unsetCursor();
        btResetCategory->hide();
    }
    if (folder && folder->Category != 0)
        DisplayCategory->setTextFormat(Qt::RichText);
}

void TMsgEditForm::DisplayCategoryClick()
{
    TMsgProvider *p = msgeditform_cpp::provider();
    if (!p)
        return;
    QString prefix;
    p->GetCategoryLinkPrefix(msgeditform_cpp::number(DS->DataSet(), "CATEGORY"), prefix);
    if (prefix.isEmpty())
        return;
    LinkCenter()->Jump(RichEdit, prefix + QStringLiteral("://") +
                                     QString::number(msgeditform_cpp::number(DS->DataSet(), "RESOURCE_ID")));
}

void TMsgEditForm::btResetCategoryClick()
{
    if (!msgeditform_cpp::ask(msgeditform_cpp::common("ResetCategory")))
        return;
    TDataSet *ds = DS->DataSet();
    // Fields can be set only in an editing state, so a browsing data set is switched first; one
    // already in insert or edit is left as it is.
    if (ds->State() == dsBrowse)
        ds->Edit();
    // Both fields are cleared together, since RESOURCE_ID names an object of the category and
    // means nothing without it.
    ds->FieldByName(QStringLiteral("CATEGORY"))->SetAsInteger(0);
    ds->FieldByName(QStringLiteral("RESOURCE_ID"))->SetAsInteger(0);
    UpdateCategoryDisplay();
}

QObject *TMsgEditForm::GetMainEditor(QObject *Argument)
{
    TMsgProvider *p = msgeditform_cpp::provider();
    // The provider may put another object in place of the argument; without a provider the
    // argument comes back unchanged.
    return p ? p->GetMainEditor(this, Argument) : Argument;
}

// ---------------------------------------------------------------- moderation

bool TMsgEditForm::ModerationEnabled()
{
    // Cheap refusals come first: the hook, then the user's rights and an open cache. Only then are
    // the rows searched for one that still requires moderation.
    if (OpenHook() && !OpenHook()(this, 1))
        return false;
    if (!MsgUserIsModerator() || !ReceivingCache->Active())
        return false;
    TField *f = ReceivingCache->FieldByName(QStringLiteral("MODERATION_REQUIRED"));
    // The search moves through the rows, so the place is kept and restored, and the bound controls
    // are switched off meanwhile. The grid does not flicker, and callers find the same row current
    // as before.
    const TBookmark mark = ReceivingCache->GetBookmark();
    bool any = false;
    ReceivingCache->DisableControls();
    for (ReceivingCache->First(); !ReceivingCache->Eof() && !any; ReceivingCache->Next())
        any = f->AsBoolean();
    ReceivingCache->GotoBookmark(mark);
    ReceivingCache->EnableControls();
    return any;
}

void TMsgEditForm::bindWorker() { worker_->Bind(DS->DataSet(), nullptr); }

// The common frame of the moderation actions: bind the worker to the displayed message, remember
// the list's place, act, then close and refresh the list. An action that returns false, such as a
// cancelled dialog, leaves the form open and the list alone.
void TMsgEditForm::moderate(const std::function<bool()> &Action)
{
    bindWorker();
    TMsgInterface *intf = GetMsgInterface();
    intf->RememberListPosition();
    if (!Action())
        return;
    // The form may delete itself once closed, so the lines below use only the local interface
    // pointer and no member.
    close();
    intf->RestoreListPosition();
    intf->RefreshListFolders();
}

void TMsgEditForm::ModeraionAllowAllActionExecute()
{
    moderate([this] {
        worker_->AdmitAll();
        return true;
    });
}

void TMsgEditForm::ModerationAllowSeparatelyActionExecute()
{
    moderate([this] { return TMsgModerationSeparatelyForm::AdmitSeparately(worker_.get()); });
}

void TMsgEditForm::ModerationBanWithAnswerActionExecute()
{
    // The answer comes before the deletion, while the message can still be quoted. If no answer
    // comes about, the message is not rejected.
    if (!GetMsgInterface()->Reply(DS->DataSet(), false, true))
        return;
    ModerationBanAllActionExecute();
}

void TMsgEditForm::ModerationBanAllActionExecute()
{
    moderate([this] {
        worker_->RejectAll();
        return true;
    });
}

void TMsgEditForm::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must match exactly, so F9 with fewer or more of them goes on to the base
    // class. The tab stays visible until UpdateControls next decides on it.
    if (event->key() == Qt::Key_F9 &&
        event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) {
        Pages->setTabVisible(Pages->indexOf(tsReceiving), true);
        event->accept();
        return;
    }
    TDBEditForm::keyPressEvent(event);
}

// ---------------------------------------------------------------- builder

TDataSet *TMsgEditForm::MessageData()
{
    // A new message draws its key now, so that the builder knows the
    // message it composes while the editor is open (its receiving rows and
    // the saved record keep that key).
    TField *key = EditCache->FindField(KeyField());
    TDBAccess *access = EditRequest->DBAccess();
    // Only an empty key is filled, 0 counting as empty, so repeated calls return the same message.
    // The state is tested because a browsing record cannot be written to.
    if (key && access && (key->IsNull() || key->AsInteger() == 0) &&
        (EditCache->State() == dsInsert || EditCache->State() == dsEdit))
        key->SetAsInteger(access->GetID(EditCache->GetTableName()));
    return EditCache;
}

TDataSet *TMsgEditForm::ReceivingData() { return ReceivingCache; }

// The way back from setMaster: a builder fills the receiving rows directly, and this makes the
// lookup show them. LastRecipients is not changed here, so such recipients are not offered for the
// next message by this call.
void TMsgEditForm::ReloadRecipients(bool Highlight)
{
    RecipientLookup->SelectKeysFromDataSet(ReceivingCache, QStringLiteral("USER_ID"), true);
    if (!RecipientLookup->SelectedKeys().isEmpty())
        RecipientLookup->Core()->ResolveCode(false, true);
    RecipientLookup->Code->setStyleSheet(Highlight ? QStringLiteral("background: yellow") : QString());
}

// Only stores the values, so it has to be called before the form is shown: DoShow takes the quote
// from the source, and UpdateSourcePanel uses the flag to withhold the offer to delete it.
void TMsgEditForm::SetSource(TDataSet *Source, bool ToRejected)
{
    SourceObject = Source;
    AnswerToRejected = ToRejected;
}

void TMsgEditForm::FireBeforeShow()
{
    // ShowEditor does not raise this event itself; the code that shows the editor has to call this
    // method first.
    if (OnBeforeShow)
        OnBeforeShow(this);
}

bool TMsgEditForm::OpenAllowed() { return !OpenHook() || OpenHook()(this, 0); }

bool TMsgEditForm::ShowEditor(bool Modal)
{
    // A non-modal show returns at once, before the user has done anything, so false here does not
    // mean that saving was refused.
    if (!Modal) {
        show();
        return false;
    }
    QWidget *w = this;
    ShowModalGuarded(w);
    // The pointer is null when the form was deleted while it was open. Saved is a member and could
    // not be read then, so true is returned in its place.
    return w ? TDBEditForm::Saved : true;
}

void TMsgEditForm::FreeEditor() { delete this; }

// ---------------------------------------------------------------- start-up

void InstallMsgEditForm()
{
    RegisterFormClass<TMsgEditForm>();
    const QString table = QLatin1String(msgeditform_cpp::Table);
    // An editor already registered for the table keeps its place, so a second call, or another
    // editor installed earlier, is not overridden.
    if (!IsTableEditorRegistered(table))
        RegisterTableEditor(TMsgEditForm::ClassInfo(), table);
}

void UninstallMsgEditForm()
{
    GetTableEditorRegistry()->Unregister(QLatin1String(msgeditform_cpp::Table), TMsgEditForm::ClassInfo());
}
