// The task panel's tray with the messaging's icon on a display (for
// example under xvfb-run), its hint shown as a tool tip: normal with the
// default hint (tray_normal.png), blinking with two unread messages
// (tray_blinking.png, the blinking picture held), in error after a busy
// server (tray_error.png): msgtray_shots <folder> writes them there and
// lists what each shows.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/ui/msgnotify.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/forms/taskpanel.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: msgtray_shots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir profile;
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    KrnEnv().ApplicationTitle = QStringLiteral("Varnodex");
    InitCommonConfigUnit();
    InitMessagingWindows();
    bool saved = true;

    auto *icon = new TMsgTrayIcon;
    TTaskPanelForm *panel = GetTaskPanel();
    panel->AddToTray(icon);
    panel->show();
    (void)QTest::qWaitForWindowExposed(panel);
    const auto shot = [&](const char *file, const char *state, const QString &hint) {
        icon->SetHint(hint);
        QToolTip::showText(icon->mapToGlobal(QPoint(8, 8)), icon->toolTip(), icon);
        // The tool tip's window showing this hint, painted.
        const auto tip = [&]() -> QLabel * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *l = qobject_cast<QLabel *>(w); l && w->inherits("QTipLabel") && w->isVisible() &&
                                                         l->text() == icon->toolTip())
                    return l;
            return nullptr;
        };
        (void)QTest::qWaitFor([&] { return tip() != nullptr; }, 2000);
        if (QLabel *l = tip())
            (void)QTest::qWaitForWindowExposed(l);
        const QRect area = panel->frameGeometry().united(QRect(icon->mapToGlobal(QPoint(-260, -60)), QSize(300, 80)));
        shotsupport::GrabArea(area, folder.filePath(QLatin1String(file)));
        saved = saved && QFile::exists(folder.filePath(QLatin1String(file)));
        std::printf("%s: %s, timer %s, hint \"%s\", icon at %d,%d in the tray\n", file, state,
                    icon->BlinkTimer()->isActive() ? "running" : "stopped",
                    qPrintable(QString(hint).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"))),
                    icon->x(), icon->y());
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
    };
    shot("tray_normal.png", "normal", QStringLiteral("Список сообщений"));
    icon->SetBlinking(true);
    icon->BlinkTimer()->stop(); // hold the blinking picture for the shot
    shot("tray_blinking.png", "blinking",
         QStringLiteral("В категории Inbox есть 2 непрочитанных сообщений.\r\n"));
    icon->SetBlinking(true);
    icon->SetError(true);
    shot("tray_error.png", "error", QStringLiteral("Сервер занят"));

    FinalizeMessagingWindows();
    FinalizeAllConfig();
    return saved ? 0 : 1;
}
