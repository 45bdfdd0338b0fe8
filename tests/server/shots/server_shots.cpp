// The pictures of the server data module's image lists as a user sees them
// in small lists, for a look by eye on a display (for example under
// xvfb-run):
//   server_shots <folder>
// writes serverimages.png (one icon list per image list, each picture with
// its index) and prints the lists' sizes.
#include "orv_lib/server/servermodule.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);

    // The lists as the module loads them (no database needed).
    TSharedImageList imTree(nullptr, 16), imMenu(nullptr, 16), imToolE(nullptr, 24), imTooltD(nullptr, 24);
    LoadSharedImages(&imTree, QStringLiteral("tree"), SharedTreeImageNames());
    LoadSharedImages(&imMenu, QStringLiteral("16"), SharedActionImageNames());
    LoadSharedImages(&imToolE, QStringLiteral("24"), SharedActionImageNames());
    LoadSharedImages(&imTooltD, QStringLiteral("24"), SharedActionImageNames(), true);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Server module images"));
    auto *layout = new QVBoxLayout(&window);
    const std::pair<const char *, TSharedImageList *> lists[] = {
        {"imTree / imMap (16x16)", &imTree},
        {"imMenu (16x16)", &imMenu},
        {"imToolE / imToolH (24x24)", &imToolE},
        {"imTooltD (24x24, disabled)", &imTooltD}};
    for (const auto &[title, list] : lists) {
        auto *box = new QGroupBox(QString::fromLatin1(title), &window);
        auto *bl = new QVBoxLayout(box);
        auto *view = new QListWidget(box);
        view->setViewMode(QListView::IconMode);
        view->setIconSize(QSize(list->Width, list->Height));
        view->setGridSize(QSize(list->Width + 26, list->Height + 22));
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        for (int i = 0; i < list->Count(); ++i)
            view->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(GetImageListBitmap(list, i))),
                                              QString::number(i)));
        view->setFixedHeight(3 * (list->Height + 22) + 10);
        bl->addWidget(view);
        layout->addWidget(box);
        out << title << ": " << list->Count() << " pictures of " << list->Width << "x" << list->Height << "\n";
    }
    window.resize(800, 720);
    window.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QString file = dir + QStringLiteral("/serverimages.png");
    window.grab().save(file);
    out << "written " << file << "\n";
    return 0;
}
