// The hyperlink dialog on a display (for example under xvfb-run): a new
// link from selected text, the message type chosen and its resource list
// open (hyperlink.png), then the entry chosen (hyperlink_chosen.png):
// hyperlink_shots <folder> writes both there.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/ui/hyperlinkedit.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>

// Shows the modal hyperlink dialog and drives it from a callback queued before it opens. The
// callback finds the form among the top-level windows, picks a type and a resource, grabs the
// screen with the list open and again with it closed, then clicks Cancel so that Execute can
// return and the teardown can run. The exit code is 0 when both pictures were written, 1 when
// either was not, and 2 when no folder was given.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hyperlink_shots <folder>\n");
        return 2;
    }
    const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("hyperlink.png"));
    QTemporaryDir profile;
    // The slash is added because QTemporaryDir::path() returns none at the end. The folder is
    // removed when main returns.
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    InitCommonConfigUnit();
    InitMessagingWindows();
    DefineSettingsRights(nullptr);
    // The remainder picks the subject: 1024 % 3 is 1, so that message reads "Перенос приёма на
    // четверг", while 1026 % 3 is 0 and gives the first one.
    SetDescribeMessageHook([](int id) {
        static const char *const subjects[] = {"Анализ крови готов", "Перенос приёма на четверг",
                                               "Выписка из истории болезни"};
        return QString::fromUtf8("№%1 от 18.12.2026: %2").arg(id).arg(QString::fromUtf8(subjects[id % 3]));
    });
    TLinkCenter *center = LinkCenter();
    center->MessageType->DefaultHint = QString::fromUtf8("Открыть сообщение");
    center->MessageType->Resources = QStringList{QStringLiteral("1024"), QStringLiteral("1025"),
                                                 QStringLiteral("1026")};

    THyperLink link(nullptr, center->DefaultTarget(), QString::fromUtf8("результаты анализа"), QString());
    bool saved = false;
    // Must be queued before Execute, which blocks until the dialog closes; the callback then runs
    // in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *f = qobject_cast<THyperLinkEditForm *>(w);
            if (!f)
                continue;
            (void)QTest::qWaitForWindowExposed(f);
            f->move(60, 60);
            f->cbxType->setCurrentIndex(f->cbxType->findText(QStringLiteral("Message")));
            f->cbxResource->setCurrentIndex(1);
            // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so
            // it is emitted by hand.
            Q_EMIT f->cbxResource->activated(1);
            f->cbxResource->showPopup();
            (void)QTest::qWaitFor([&] { return f->cbxResource->view()->isVisible(); }, 2000);
            saved = shotsupport::GrabScreen(file);
            std::printf("%s: type %s, %d resources, text \"%s\", hint \"%s\"\n", qPrintable(file),
                        qPrintable(f->cbxType->currentText()), f->cbxResource->count(),
                        qPrintable(f->edText->text()), qPrintable(f->edHint->text()));
            f->cbxResource->hidePopup();
            (void)QTest::qWaitFor([&] { return !f->cbxResource->view()->isVisible(); }, 2000);
            const QString chosen = QFileInfo(file).path() + QStringLiteral("/hyperlink_chosen.png");
            // The grab stands before && so that the second picture is taken even when the first
            // one failed.
            saved = shotsupport::GrabScreen(chosen) && saved;
            f->btCancel->click();
        }
    });
    THyperLinkEditForm::Execute(&link, false);
    FinalizeMessagingWindows();
    FinalizeAllConfig();
    return saved ? 0 : 1;
}
