#include "orv_lib/messaging/intf/msginit.h"

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QTimer>

namespace msginit_cpp {

TMsgTrayIndicatorFactory &factory()
{
    static TMsgTrayIndicatorFactory f;
    return f;
}

std::unique_ptr<TLightQuery> query(TDBAccess *access, const QString &sql)
{
    auto q = std::make_unique<TLightQuery>();
    q->SetAccess(access);
    q->SetRunOnSecondROInstance(MsgUseReadOnlyInstance());
    q->SetSQL(sql);
    return q;
}

} // namespace msginit_cpp

void SetMsgTrayIndicatorFactory(const TMsgTrayIndicatorFactory &Factory) { msginit_cpp::factory() = Factory; }

void MsgInitDefault(TDBAccess *Access)
{
    auto intf = std::make_unique<TMsgInterface>();
    intf->AddFolder(QStringLiteral("Inbox"));
    MsgUserIds()->Clear();
    MsgUserIds()->AddValue(Access->GetUserID());
    TCfgNode *user = MsgUserConfig();
    intf->PollTimer->setInterval(MsgRereadIntervalMs());
    TMsgInterface *polled = intf.get();
    QObject::connect(intf->PollTimer, &QTimer::timeout, intf->PollTimer, [polled] { polled->PollMessages(); });
    if (user->GetNode(QStringLiteral("TimerEnabled"))->GetAsBoolean())
        intf->PollTimer->start();
    if (user->GetNode(QStringLiteral("ShowMsgSmallIcon"))->GetAsBoolean() && msginit_cpp::factory())
        intf->TrayIndicator = msginit_cpp::factory()();
    auto provider = std::make_unique<TMsgDefaultProvider>(Access);
    intf->DescriptionQuery = msginit_cpp::query(Access, provider->DescriptionSQL());
    intf->MembershipQuery = msginit_cpp::query(Access, provider->MembershipSQL());
    intf->Provider = std::move(provider);
    SetMsgInterface(std::move(intf));
}
