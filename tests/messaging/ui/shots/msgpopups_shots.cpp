// The messaging's small windows on a display (for example under xvfb-run):
// the newest-message window with an important and two ordinary messages
// (mostnew.png, its own area mostnew_window.png), the moderation dialog
// with three waiting recipients, one checked (moderation.png), and the
// emergency alert for three messages (emergency.png):
// msgpopups_shots <folder> writes them there and lists what each shows.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/ui/extramessage.h"
#include "orv_lib/messaging/ui/mostnewwindow.h"
#include "orv_lib/messaging/ui/msgmoderation.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <cstdio>

namespace msgpopups_shots_cpp {

// The visible top-level window of the class, if any.
template <class T>
T *shown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = dynamic_cast<T *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

} // namespace msgpopups_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: msgpopups_shots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir profile;
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    KrnEnv().ApplicationTitle = QStringLiteral("Varnodex");
    InitCommonConfigUnit();
    InitMessagingWindows();
    bool saved = true;

    // The newest-message window, faded in.
    TMostNewWindow *w = GetMostNewWindow();
    w->Add(101, QString::fromUtf8("Иванова А. П.: Анализ крови готов"), 46010.40, 0);
    w->Add(102, QString::fromUtf8("Петров С. И.: СРОЧНО: перевод пациента в палату 12"), 46010.45, 1);
    w->Add(103, QString::fromUtf8("Сидорова Е. В.: Перенос приёма на четверг"), 46010.30, 0);
    w->Layout();
    (void)QTest::qWaitForWindowExposed(w);
    (void)QTest::qWaitFor([&] { return w->Alpha() == 255 && !w->EffectTimerActive(); }, 5000);
    saved = shotsupport::GrabScreen(folder.filePath(QStringLiteral("mostnew.png"))) && saved;
    shotsupport::GrabFrame(w, folder.filePath(QStringLiteral("mostnew_window.png")));
    std::printf("mostnew.png: \"%s\" at %d,%d, %dx%d\n", qPrintable(w->windowTitle()), w->x(), w->y(), w->width(),
                w->height());
    for (const QLabel *l : w->EntryLabels())
        std::printf("  %d \"%s\"%s%s\n", static_cast<const TMsgLinkLabel *>(l)->Tag, qPrintable(l->text()),
                    l->palette().color(QPalette::WindowText) == QColor(Qt::red) ? " red" : "",
                    l->font().bold() ? " bold" : "");
    FreeMostNewWindow();

    // The moderation dialog as its list shows three waiting recipients.
    {
        auto *f = new TMsgModerationSeparatelyForm;
        const char *const names[] = {"Иванова Анна Петровна", "Петров Сергей Иванович", "Сидорова Елена Викторовна"};
        for (int i = 0; i < 3; ++i) {
            auto *item = new QListWidgetItem(QString::fromUtf8(names[i]), f->listUsers);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(i == 1 ? Qt::Checked : Qt::Unchecked);
        }
        bool shot = false;
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitForWindowExposed(f);
            shot = shotsupport::GrabScreen(folder.filePath(QStringLiteral("moderation.png")));
            std::printf("moderation.png: \"%s\" %dx%d, %d recipients\n", qPrintable(f->windowTitle()), f->width(),
                        f->height(), f->listUsers->count());
            f->btCancel->click();
        });
        f->ShowModal();
        delete f;
        saved = saved && shot;
    }

    // The emergency alert for three messages.
    {
        bool shot = false;
        QTimer::singleShot(0, [&] {
            auto *f = msgpopups_shots_cpp::shown<TfrmExtraMessage>();
            if (!f)
                return;
            (void)QTest::qWaitForWindowExposed(f);
            shot = shotsupport::GrabScreen(folder.filePath(QStringLiteral("emergency.png")));
            std::printf("emergency.png: \"%s\" %dx%d, \"%s\" in %s, \"%s\"\n", qPrintable(f->windowTitle()),
                        f->width(), f->height(), qPrintable(f->Label1->text()),
                        qPrintable(QFontInfo(f->Label1->font()).family()), qPrintable(f->lbTotalMessages->text()));
            f->btRead->click();
        });
        ShowEmergencyAlert(3);
        saved = saved && shot;
    }

    FinalizeMessagingWindows();
    FinalizeAllConfig();
    return saved ? 0 : 1;
}
