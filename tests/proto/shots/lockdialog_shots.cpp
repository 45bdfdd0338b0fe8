// Screenshots of the lock refusal dialog, for a look by eye on a display
// (for example under xvfb-run):
//   lockdialog_shots <folder>
// writes lockdialog.png (as it opens) and lockdialog_details.png (its
// details opened).
#include "orv_lib/proto/ui/forms/dialog.h"
#include "orv_lib/proto/ui/lockrefusal.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

namespace lockdialog_shots_cpp {
// Window id 0 stands for the whole screen, so the picture also holds whatever lies around the
// dialog.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}
} // namespace lockdialog_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(dir);
    TBlockItem holder;
    holder.BlockId = -1;
    holder.Description = QStringLiteral("Печать");
    holder.UserName = QStringLiteral("Иванова А. П.");
    holder.HostName = QStringLiteral("RECEPTION-02");
    holder.CreationDate = QDateTimeToDateTime(QDate(2026, 12, 17), QTime(9, 41, 5));
    int failures = 0;
    // The dialog call further down blocks until the dialog closes, so this work is queued first
    // and runs inside the dialog's event loop. The captured locals stay valid because main is
    // still inside that call.
    QTimer::singleShot(0, [&] {
        TfDialog *d = TfDialog::Current();
        if (!d || !QTest::qWaitForWindowExposed(d)) {
            ++failures;
            // The dialog has to be closed on failure too, or the blocking call would not return
            // and the program would hang.
            if (d)
                d->reject();
            return;
        }
        (void)QTest::qWaitFor([&] { return d->isActiveWindow() || d->isVisible(); }, 1000);
        lockdialog_shots_cpp::grab(dir + QStringLiteral("/lockdialog.png"));
        d->bDetail->click();
        (void)QTest::qWaitFor([&] { return d->lbDocs->isVisible(); }, 1000);
        lockdialog_shots_cpp::grab(dir + QStringLiteral("/lockdialog_details.png"));
        // Pressing the button ends the dialog after both pictures are taken, and main goes on to
        // its return.
        d->bOk->click();
    });
    ShowLockRefusalDialog(holder, QStringLiteral("Редактирование записи"), QStringLiteral("Клиника"));
    // The handler runs once, so the exit code is 0, or 1 when the dialog did not appear.
    return failures;
}
