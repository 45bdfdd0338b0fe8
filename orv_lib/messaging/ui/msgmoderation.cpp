/*
 * Runs the choice of recipients as one modal step: AdmitSeparately tests the right, creates the
 * form, has Fill load the rows and reads the outcome from ShowModal. The list items carry all the
 * state between filling and OK: the check mark is the decision, the stored id names the receiving
 * row. Nothing is sent to the worker until OK, so changing the marks has no effect outside the
 * dialog. Fill must come before OK, because it also sets the worker the OK handler uses.
 */
#include "orv_lib/messaging/ui/msgmoderation.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgdbw.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rights/ui/rterrordlg.h"

#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

namespace msgmoderation_cpp {

constexpr int ModalOK = 1;
constexpr int ModalCancel = 2;

QPushButton *button(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}

} // namespace msgmoderation_cpp

TMsgModerationSeparatelyForm::TMsgModerationSeparatelyForm(QWidget *Owner) : TorvCustomForm(Owner)
{
    using msgmoderation_cpp::button;
    setObjectName(QStringLiteral("MsgModerationSeparatelyForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8("Допустить сообщение к отдельным адресатам"));
    listUsers = new QListWidget(this);
    listUsers->setObjectName(QStringLiteral("listUsers"));
    btOK = button(this, "btOK", QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = button(this, "btCancel", QStringLiteral("Cancel"));
    btSelectAll = button(this, "btSelectAll", QString::fromUtf8("Выделить все"));
    btUnselectAll = button(this, "btUnselectAll", QString::fromUtf8("Снять все"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    // The list spans all five rows of column 0. Rows 2 and 4 take the spare height, which keeps OK
    // and Cancel at the top, apart from the two selection buttons.
    grid->addWidget(listUsers, 0, 0, 5, 1);
    grid->addWidget(btOK, 0, 1);
    grid->addWidget(btCancel, 1, 1);
    grid->addWidget(btSelectAll, 3, 1);
    grid->addWidget(btUnselectAll, 4, 1, Qt::AlignTop);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    setMinimumSize(MinWidth, MinHeight);
    resize(MinWidth, MinHeight);

    // OK alone is wrapped in RunShowingErrors, since its handler calls the worker for each row;
    // the other buttons only touch the dialog itself.
    connect(btOK, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { btOKClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { ModalResult = msgmoderation_cpp::ModalCancel; });
    connect(btSelectAll, &QPushButton::clicked, this, [this] { btSelectAllClick(); });
    connect(btUnselectAll, &QPushButton::clicked, this, [this] { btUnselectAllClick(); });
}

void TMsgModerationSeparatelyForm::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    // Centring waits for the show event and uses the frame geometry, so that the title bar counts
    // too. Without a screen the position is left alone.
    if (QScreen *s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TMsgModerationSeparatelyForm::Fill(TMsgDbwMessage *Worker)
{
    // Kept as a plain pointer that the form does not own: the worker must outlive the dialog.
    worker_ = Worker;
    listUsers->clear();
    TLightQuery q;
    q.SetAccess(TDBAccess::GetDefaultDBAccess());
    q.SetRunOnSecondROInstance(MsgUseReadOnlyInstance());
    q.SetSQL(GetMsgInterface()->GetModerationSQL());
    q.ParamByName(QStringLiteral("MSG_ID"))
        ->SetAsInteger(Worker->Message()->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        auto *item = new QListWidgetItem(q.FieldByName(QStringLiteral("user_name"))->AsString(), listUsers);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Unchecked means rejected, so pressing OK on an untouched list rejects every listed
        // recipient.
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, q.FieldByName(QStringLiteral("msg_receiving_id"))->AsInteger());
    }
    q.Close();
}

// Row must be from 0 to count() - 1; item() returns null outside that range.
int TMsgModerationSeparatelyForm::ReceivingId(int Row) const { return listUsers->item(Row)->data(Qt::UserRole).toInt(); }

void TMsgModerationSeparatelyForm::btOKClick()
{
    worker_->DisableControls();
    // The guard enables the controls again even when a call on the worker throws.
    const auto enable = OnScopeExit([this] { worker_->EnableControls(); });
    for (int i = 0; i < listUsers->count(); ++i) {
        // With three rows and the first and third checked, the calls are AdmitOne, RejectOne,
        // AdmitOne. An exception ends the loop before ModalResult is set, and nothing here takes
        // back the calls already made.
        if (listUsers->item(i)->checkState() == Qt::Checked)
            worker_->AdmitOne(ReceivingId(i));
        else
            worker_->RejectOne(ReceivingId(i));
    }
    ModalResult = msgmoderation_cpp::ModalOK;
}

void TMsgModerationSeparatelyForm::checkAll(bool Checked)
{
    listUsers->setUpdatesEnabled(false);
    const auto done = OnScopeExit([this] { listUsers->setUpdatesEnabled(true); });
    for (int i = 0; i < listUsers->count(); ++i)
        listUsers->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TMsgModerationSeparatelyForm::btSelectAllClick() { checkAll(true); }

void TMsgModerationSeparatelyForm::btUnselectAllClick() { checkAll(false); }

bool TMsgModerationSeparatelyForm::AdmitSeparately(TMsgDbwMessage *Worker)
{
    // Moderating is the moderators' right, whoever calls.
    if (!MsgUserIsModerator()) {
        ShowRightsError(QStringLiteral("dskMsgModeration"), QString());
        return false;
    }
    QPointer<TMsgModerationSeparatelyForm> form = CreateForm<TMsgModerationSeparatelyForm>();
    // The result is computed before the guard deletes the form. The QPointer turns null if
    // something else deleted the form meanwhile, which makes this delete harmless.
    const auto free = OnScopeExit([&form] { delete form.data(); });
    form->Fill(Worker);
    return form->ShowModal() == msgmoderation_cpp::ModalOK;
}
