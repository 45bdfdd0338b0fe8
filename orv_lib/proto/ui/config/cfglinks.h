#pragma once
// Links of configuration nodes owned by controls, and the widgets services
// that the edit properties use.

#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QPointer>

#include <functional>

class QWidget;

// A link owned by a control: freed with the control.  When the link goes
// first (it is deleted, or its node goes), the control is disabled.
// Construct, set the events, then Attach.
class TCfgControlLink : public TCfgLink
{
public:
    TCfgControlLink(QWidget *Control, TCfgNode *Node);
    ~TCfgControlLink() override;
    QWidget *Control() const { return control_; }

    // The pending text was changed by someone else (the control shows it).
    std::function<void(TCfgControlLink *)> OnValueChanged;
    void ValueChanged() override;

private:
    friend class TCfgControlLinkHolder;
    QPointer<QWidget> control_;
    QObject *holder_ = nullptr;
    bool controlDying_ = false;
};

// Lets the folder paths (TDirPathEditProps) open the folder chooser.
void InstallCfgFolderDialog();
