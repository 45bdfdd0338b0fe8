// The configuration dialog on the user's "Messaging" node
// (msgconfig_user.png) and on the common one (msgconfig_common.png), for a
// look by eye on a display (for example under xvfb-run): msgconfig_shots
// <folder> writes both there and lists the rows each shows.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"
#include "orv_lib/proto/ui/config/cfgvaledit.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <cstdio>

namespace msgconfig_shots_cpp {

// Grabs the open dialog once shown, lists its rows, closes it; true when
// the picture was written.
bool shoot(const QString &file)
{
    bool saved = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *f = dynamic_cast<TConfigForm *>(w);
        if (!f || !f->isVisible())
            continue;
        (void)QTest::qWaitForWindowExposed(f);
        f->move(40, 40);
        saved = shotsupport::GrabScreen(file);
        std::printf("%s: %d rows\n", qPrintable(file), f->ValueList->rowCount());
        for (int r = 0; r < f->ValueList->rowCount(); ++r)
            if (TCfgValueLink *link = f->ValueList->LinkOfRow(r))
                std::printf("  %s = \"%s\"\n",
                            qPrintable(link->Node()->EditProps() ? link->Node()->EditProps()->Caption()
                                                                 : link->Node()->Name()),
                            qPrintable(link->Node()->GetAsString()));
        f->btCancel->click();
    }
    return saved;
}

} // namespace msgconfig_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: msgconfig_shots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir profile;
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    InitCommonConfigUnit();
    InitMessagingWindows();
    // A signed-in nurse (user 100): the common settings' rights come with
    // the rights schema.
    shotsupport::TShotDatabase db(QStringLiteral("msgconfig"));
    TDBAccess &access = db.Access();
    access.ExecSQL(QStringLiteral("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)"));
    access.ExecSQL(QStringLiteral("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, "
                                  "RT_ROLE_ID int, DATA image)"));
    access.ExecSQL(QStringLiteral("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)"));
    access.ExecSQL(QStringLiteral("insert into RT_ROLE values (7, 'NURSE', null)"));
    access.ExecSQL(QStringLiteral("insert into RT_USER values (9, 100, 7, null)"));
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    RegisterRightsSchema(QStringLiteral("RT_ROLE"));
    LoadCurrentUserRights(100, &access);

    bool saved = true;
    for (const auto &[node, name] : {std::pair{MsgUserConfig(), "msgconfig_user.png"},
                                     std::pair{MsgCommonConfig(), "msgconfig_common.png"}}) {
        bool shot = false;
        const QString file = folder.filePath(QLatin1String(name));
        QTimer::singleShot(0, [&] { shot = msgconfig_shots_cpp::shoot(file); });
        ShowConfigDialog(node);
        saved = saved && shot;
    }
    FinalizeMessagingWindows();
    FinalizeAllConfig();
    return saved ? 0 : 1;
}
