// A screenshot of the warning a failed report mail shows, for a look by eye
// on a display (for example under xvfb-run):
//   mail_shots <folder>
// writes mailwarning.png (the whole screen with the box on it: the mail
// program reported that the user closed its window) and prints what it
// checked.
#include "orv_lib/common/ui/forms/startupui.h"
#include "orv_lib/platform/win/mailcomposer.h"
#include "orv_lib/rgen_lib/mail/sendmail.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace mail_shots_cpp {

struct TUserCancels : orvwin::IMailComposer {
    int Compose(const orvwin::TMailMessage &) override { return 1; }
};

} // namespace mail_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mail_shots <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    InitCommonWindows();
    orvwin::SetMailComposer(std::make_shared<mail_shots_cpp::TUserCancels>());

    QTemporaryDir out;
    QFile f(out.filePath(QStringLiteral("report 1.xls")));
    (void)f.open(QIODevice::WriteOnly);
    f.close();

    bool shot = false;
    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || shot)
            return;
        shot = true;
        (void)QTest::qWaitForWindowExposed(box);
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/mailwarning.png"));
        QStringList texts;
        for (QLabel *l : box->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                texts << l->text();
        std::printf("mailwarning: %dx%d, on the main thread: %s, texts: %s\n", box->width(), box->height(),
                    QThread::currentThread() == app.thread() ? "yes" : "no", qPrintable(texts.join(u" | ")));
        QTimer::singleShot(0, box, [box] { box->close(); });
    });
    poll->start(20);
    StartMailThread(QLatin1Char('"') + f.fileName() + QLatin1Char('"'), {}, QStringLiteral("Report"), {});
    const bool done = QTest::qWaitFor([&] { return shot && RunningMailThreads() == 0; }, 10000);
    std::printf("done: %s, %s deleted: %s\n", done ? "yes" : "no", qPrintable(f.fileName()),
                QFile::exists(f.fileName()) ? "no" : "yes");
    return done ? 0 : 1;
}
