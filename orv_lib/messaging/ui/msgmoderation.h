#pragma once
// The moderator's dialog that admits a message to chosen recipients: the
// message's receiving rows waiting for moderation are listed by recipient
// name, all unchecked; OK admits the checked rows and rejects the others
// through the message's worker, in the list's order.

#include "orv_lib/proto/ui/forms/customform.h"

class QListWidget;
class QPushButton;
class TMsgDbwMessage;

class TMsgModerationSeparatelyForm : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TMsgModerationSeparatelyForm, TorvCustomForm)
public:
    explicit TMsgModerationSeparatelyForm(QWidget *Owner = nullptr);

    static constexpr int MinWidth = 387;
    static constexpr int MinHeight = 207;

    // Fills the list for the worker's message, shows the dialog modally and
    // frees it; true when it was closed with OK.  A user without the
    // moderation right gets the insufficient-rights dialog instead, and
    // nothing changes.
    static bool AdmitSeparately(TMsgDbwMessage *Worker);

    // One item per row of the provider's moderation SQL (parameter MSG_ID =
    // the worker's message): the text user_name, the receiving row id
    // msg_receiving_id as the item's data, unchecked.
    void Fill(TMsgDbwMessage *Worker);
    // The receiving row id of an item.
    int ReceivingId(int Row) const;

    void btOKClick();
    void btSelectAllClick();
    void btUnselectAllClick();

    QListWidget *listUsers;
    QPushButton *btOK, *btCancel, *btSelectAll, *btUnselectAll;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void checkAll(bool Checked);
    TMsgDbwMessage *worker_ = nullptr;
};
