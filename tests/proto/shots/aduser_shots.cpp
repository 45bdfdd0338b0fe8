// A screenshot of the user details window filled from the test directory,
// for a look by eye on a display (for example under xvfb-run):
//   aduser_shots <folder>
// writes chooseaduser.png (a chosen user with the messenger data) and
// chooseaduser_errors.png (a user without it).
#include "orv_lib/proto/ui/directory/chooseaduser.h"

#include "tests/proto/directory/fake_directory.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

namespace aduser_shots_cpp {
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}
} // namespace aduser_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(dir);
    fake_directory::TFakeDirectoryScope fakes;
    fake_directory::AddSampleUsers();
    TChooseUserResult result;
    TfmChooseUserFromActiveD form;
    form.Result = &result;
    form.ConvertGUIDs = true;
    QTreeWidgetItem *staff = form.AddUser(QStringLiteral("Staff"), QString());
    for (const fake_directory::TFakeUser &u : fake_directory::TFakeDirectory::Users())
        form.AddUser(u.Name, fake_directory::TFakeDirectory::PathOf(u), staff);
    form.tvUsers->expandAll();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTextStream out(stdout);
    auto pick = [&](const QString &name, const QString &file) {
        form.tvUsers->setCurrentItem(form.tvUsers->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0));
        QTest::qWait(200);
        aduser_shots_cpp::grab(dir + QLatin1Char('/') + file);
        out << file << ": " << form.edFullName->text() << " " << form.edObjectGUID->text() << " "
            << form.edOCSPrimaryUserAddress->text() << "\n";
    };
    pick(QStringLiteral("ivanova"), QStringLiteral("chooseaduser.png"));
    pick(QStringLiteral("sidorov"), QStringLiteral("chooseaduser_errors.png"));
    return 0;
}
