/*
 * Ties the life of a configuration link to its widget through a holder that is the widget's child:
 * whichever of link and holder is destroyed first detaches itself and deletes the other.
 */
#include "cfglinks.h"

#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/proto/config/cfgextctrls.h"

#include <QtWidgets/QWidget>

// Deletes its link when the control (its parent) goes.
class TCfgControlLinkHolder : public QObject
{
public:
    TCfgControlLinkHolder(QWidget *control, TCfgControlLink *link) : QObject(control), link_(link) {}
    ~TCfgControlLinkHolder() override
    {
        if (!link_)
            return;
        // Set before the delete so that the link's destructor neither touches the dying widget nor
        // deletes this holder again.
        link_->controlDying_ = true;
        link_->holder_ = nullptr;
        delete link_;
    }
    void Release() { link_ = nullptr; }

private:
    TCfgControlLink *link_;
};

TCfgControlLink::TCfgControlLink(QWidget *Control, TCfgNode *Node) : TCfgLink(Node), control_(Control)
{
    if (Control)
        holder_ = new TCfgControlLinkHolder(Control, this);
}

TCfgControlLink::~TCfgControlLink()
{
    if (holder_) {
        auto *h = static_cast<TCfgControlLinkHolder *>(holder_);
        // Released first, or the holder's destructor would delete this link a second time.
        h->Release();
        delete h;
    }
    if (control_ && !controlDying_)
        control_->setEnabled(false);
}

void TCfgControlLink::ValueChanged()
{
    if (OnValueChanged)
        OnValueChanged(this);
}

void InstallCfgFolderDialog()
{
    SetCfgFolderDialog([](const QString &Title, QString &Folder) {
        return SelectFolderDialog(Title, QString(), Folder);
    });
}
