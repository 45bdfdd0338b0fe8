/*
 * Lays out the messaging's settings in the user and the common configuration trees and reads some
 * of them back for the rest of the program. RegisterMsgConfig hooks the layout into the list of
 * configuration initializers, and the layout remembers the user node for later reads. The
 * accessors look nodes up by the same names the layout uses, so a renamed node has to change in
 * both places.
 */
#include "orv_lib/messaging/intf/msgconfig.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QPointer>

namespace msgconfig_cpp {

const QString Messaging = QStringLiteral("Messaging");
const double DefaultInterval = 2.0;

QString caption(const char *name) { return GetMsgLc()->LcConfig->GetConstByName(QLatin1String(name)); }

// A named type instead of a lambda, so that RegisterMsgConfig can recognise its own entry in the
// list.
struct TMsgConfigHandler
{
    void operator()(TObject *Sender) const { InitMsgConfig(Sender); }
};

// Returns a reference to the pointer, so callers can replace the remembered node as well as read
// it.
TCfgNode *&userNode()
{
    static TCfgNode *node = nullptr;
    return node;
}

// The node's name and its caption's name are separate: node "Beep" shows the text
// "BeepOnNewMessage". The three announcements share one item list and the default 1.
void defineChoice(TCfgNode *User, const char *name, const char *captionName)
{
    TCfgNode *node = User->GetNode(QLatin1String(name));
    auto *props = new TComboEditProps(caption(captionName));
    props->SetItems({caption("Newer"), caption("AnyMessage"), caption("ImportantMessage")});
    node->SetEditProps(props);
    node->SetDefaultInteger(1);
}

} // namespace msgconfig_cpp

void InitMsgConfig(TObject *)
{
    using msgconfig_cpp::caption;
    TCfgNode *user = UserConfig()->GetNode(msgconfig_cpp::Messaging);
    user->DefineGroup(caption("Messaging"));
    msgconfig_cpp::userNode() = user;
    user->GetNode(QStringLiteral("TimerEnabled"))->DefineBoolean(caption("TimerEnabled"), true);
    TCfgNode *interval = user->GetNode(QStringLiteral("RereadInterval"));
    interval->SetEditProps(new TIntervalEditProps(caption("RereadInterval")));
    interval->SetDefaultFloat(msgconfig_cpp::DefaultInterval);
    msgconfig_cpp::defineChoice(user, "Beep", "BeepOnNewMessage");
    msgconfig_cpp::defineChoice(user, "BlinkSmallIcon", "BlinkSmallIcon");
    msgconfig_cpp::defineChoice(user, "Popup", "Popup");
    user->GetNode(QStringLiteral("DaysToKill"))->DefineInteger(caption("DaysToKill"), 30);
    // The caption of the editor's box that this setting starts.
    user->GetNode(QStringLiteral("DeleteSourceMessageAfterReply"))
        ->DefineBoolean(caption("DeleteOriginalAfterReply"), false);
    user->GetNode(QStringLiteral("ShowMsgSmallIcon"))->DefineBoolean(caption("ShowMsgSmallIcon"), true);

    TCfgNode *common = CommonConfig()->GetNode(msgconfig_cpp::Messaging);
    common->DefineGroup(caption("Messaging"));
    TCfgNode *quote = common->GetNode(QStringLiteral("QuoteStyle"));
    quote->SetDefault(QString());
    auto *chooser = new TNodeChooserEditProps(caption("QuoteStyle"));
    chooser->SetSourcePath(QStringLiteral("../../Styles"));
    quote->SetEditProps(chooser);
    TCfgNode *temp = common->GetNode(QStringLiteral("TempDir"));
    temp->SetDefault(QString());
    temp->SetEditProps(new TDirPathEditProps(QString::fromUtf8("Временный каталог системы сообщений")));
    TCfgNode *colour = common->GetNode(QStringLiteral("ColorMsgToModeration"));
    colour->SetDefaultInteger(0x808000);
    colour->SetEditProps(new TDialogColorEditProps(QString::fromUtf8("Цвет сообщений, пришедших для модерации")));
}

void RegisterMsgConfig()
{
    TNotifyEventList &list = CommonConfigInitializes();
    // target gives a non-null pointer only for an entry holding this handler type, so a repeated
    // call adds nothing and the settings are not laid out twice.
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetMethod(i).target<msgconfig_cpp::TMsgConfigHandler>())
            return;
    list.AddMethod(msgconfig_cpp::TMsgConfigHandler{});
}

TCfgNode *MsgUserConfig()
{
    // A reference, so the assignment below also refreshes the remembered pointer. An outdated
    // pointer is only compared here, not followed.
    TCfgNode *&node = msgconfig_cpp::userNode();
    // The tree may have been freed and laid out again since.
    if (!node || UserConfig()->GetNode(msgconfig_cpp::Messaging) != node)
        node = UserConfig()->GetNode(msgconfig_cpp::Messaging);
    return node;
}

TCfgNode *MsgCommonConfig() { return CommonConfig()->GetNode(msgconfig_cpp::Messaging); }

int MsgRereadIntervalMs()
{
    double minutes = 0;
    try {
        // Parsed from text, so a failed conversion raises; the catch turns that into 0, which the
        // range check below replaces with the default.
        minutes = CfgTextToFloat(MsgUserConfig()->GetNode(QStringLiteral("RereadInterval"))->GetAsString().trimmed());
    } catch (const std::exception &) {
        minutes = 0;
    }
    // Written as a negated comparison so that a NaN is caught too. The upper bound is 34560
    // minutes, or 24 days: that is 2,073,600,000 ms, which still fits a 32-bit int, whose limit is
    // 2,147,483,647.
    if (!(minutes > 0) || minutes > 24 * 60 * 24)
        minutes = msgconfig_cpp::DefaultInterval;
    // Fractions of a minute count: 0.5 gives 30000 ms, the default 2.0 gives 120000.
    return int(minutes * 60 * 1000);
}

QString MsgTempDir() { return MsgCommonConfig()->GetNode(QStringLiteral("TempDir"))->GetAsString(); }
