#pragma once
// The directory users' data module: the texts of the directory and
// messenger errors, the action that opens a messenger conversation and the
// popup menu that offers it.  One module a process, created at start-up.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/lc.h"

class QAction;
class QMenu;

class TdmActiveDs : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmActiveDs, TDataModule)
public:
    explicit TdmActiveDs(QObject *owner = nullptr);
    ~TdmActiveDs() override;

    TLC *LC1;
    QAction *actOpenOCSConversation;
    // The menu's item is the action itself.
    QAction *pmiOpenOCSConversation;
    QMenu *pmADActions;

    // Fired by the action; the menu item shows only while it is set.
    TNotifyEvent OnOpenOCSConversation() const { return onOpen_; }
    void SetOnOpenOCSConversation(const TNotifyEvent &Event);
    // Shows or hides the menu item as the event is set (also when the menu
    // opens).
    void UpdateMenu();

private:
    TNotifyEvent onOpen_;
};

// The module of the process (nullptr before InitActiveDsUnit).
TdmActiveDs *ActiveDsModule();
// Creates the module and hands its texts to the directory unit; called once
// at program start.  FinalizeActiveDsUnit frees it.
void InitActiveDsUnit();
void FinalizeActiveDsUnit();
