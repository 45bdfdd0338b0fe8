// A screenshot of the configuration tree view, path bar and value list side
// by side, for a look by eye on a display (for example under xvfb-run):
//   cfgview_shots <folder>
// writes cfgview.png (one row of each value kind, the string row edited and
// so marked, the integer row's spin box in place), cfgview_<row>.png with
// the other rows' controls in place, and prints what it checked.
#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/ui/config/cfgtreeview.h"
#include "orv_lib/proto/ui/config/cfgvalctrls.h"
#include "orv_lib/proto/ui/config/cfgvaledit.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

// Builds a small configuration tree in memory, points the tree view, the path bar and the value
// list at the same group, changes one value and then photographs the screen, first with the spin
// box and then with each of the other controls in place. The exit code is 1 only when the window
// never gets on screen. The printed checks don't change it, so they have to be read.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The argument arrives in the system's 8-bit encoding, hence fromLocal8Bit. The folder is not
    // created here, so it must exist already.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InstallCfgValueControls();

    // The root is a local object whose address goes to the widgets. It is declared before the
    // form, so it is destroyed after it and the widgets never outlive their nodes.
    TCfgNode root(QStringLiteral("Root"));
    root.Loaded = true;
    root.DefineGroup(QStringLiteral("Settings"));
    TCfgNode *clinic = root.GetNode(QStringLiteral("Clinic"))->DefineGroup(QStringLiteral("Clinic"));
    root.GetNode(QStringLiteral("Lab"))->DefineGroup(QStringLiteral("Laboratory"));
    clinic->GetNode(QStringLiteral("Wards"))->DefineGroup(QStringLiteral("Wards"));
    TCfgNode *title = clinic->GetNode(QStringLiteral("Title"))->DefineString(QStringLiteral("Title"), QStringLiteral("City clinic"));
    TCfgNode *beds = clinic->GetNode(QStringLiteral("Beds"))->DefineInteger(QStringLiteral("Beds"), 40);
    clinic->GetNode(QStringLiteral("Night"))->DefineBoolean(QStringLiteral("Night shift"), true);
    // Every value goes in as text, whatever its kind, and becomes the node's default. The edit
    // properties attached after it decide how the row is edited.
    auto add = [&](const char *name, TEditProps *props, const char *value) {
        TCfgNode *n = clinic->GetNode(QLatin1String(name));
        n->SetDefault(QLatin1String(value));
        n->SetEditProps(props);
        return n;
    };
    auto *combo = new TComboEditProps(QStringLiteral("Level"));
    combo->SetItems({QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")});
    // The value is the text "1", not one of the item captions.
    add("Level", combo, "1");
    auto *chooser = new TNodeChooserEditProps(QStringLiteral("Start page"));
    // From Clinic/Start two steps up is the root, and "Lab", the value given below, is one of the
    // root's children.
    chooser->SetSourcePath(QStringLiteral("../.."));
    add("Start", chooser, "Lab");
    add("Folder", new TDirPathEditProps(QStringLiteral("Image folder")), "/srv/images");
    auto *interval = new TIntervalEditProps(QStringLiteral("Refresh"));
    interval->UnitIndex = 1;
    add("Refresh", interval, "1.5");
    add("Back", new TDialogColorEditProps(QStringLiteral("Background")), "14745599");
    add("Font", new TDialogFontEditProps(QStringLiteral("Font")), "Liberation Sans#10#1#0#0#0#128#204");
    clinic->GetNode(QStringLiteral("Print"))->DefineUserButton(QStringLiteral("Print button"), true);

    QWidget form;
    form.setWindowTitle(QStringLiteral("Settings"));
    form.setGeometry(20, 20, 720, 400);
    auto *h = new QHBoxLayout(&form);
    auto *tree = new TCfgTreeView(&form);
    tree->setFixedWidth(200);
    h->addWidget(tree);
    auto *right = new QVBoxLayout;
    auto *bar = new TCfgPathBar(&form);
    auto *list = new TCfgValueListEditor(&form);
    right->addWidget(bar);
    right->addWidget(list);
    h->addLayout(right);
    // The bar gets its root before its node, as the path it shows runs between the two.
    bar->RootNode = &root;
    tree->SetRoot(&root);
    // Each view is pointed at the group by its own call, so a change of the starting group has to
    // be made in all three.
    tree->SelectNode(clinic);
    bar->SetNode(clinic);
    list->ShowGroup(clinic);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    // Changed only after the list is on screen, so the picture also shows whether an open list
    // follows a change made directly on the node.
    title->SetAsString(QStringLiteral("City clinic No. 2"));
    // Select first, then focus: the in-place control asked for next is that of the selected row.
    list->SelectRowOfNode(beds);
    list->FocusInPlaceControl();
    out << "rows: " << list->rowCount() << ", tree items under the root: " << tree->RootItem()->childCount()
        << ", path labels: " << bar->Labels().size() << "\n";
    out << "in-place control is the spin box: " << (dynamic_cast<TCfgIntegerEdit *>(list->InPlaceControl()) != nullptr)
        << ", clinic modified: " << clinic->IsModified() << "\n";
    // The wait runs the event loop, so pending repaints reach the screen before the grab.
    QTest::qWait(300);
    // Window 0 means the whole screen, so whatever else is on the display gets into the picture.
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/cfgview.png"));
    // The other in-place controls, one shot each.
    for (const char *name : {"Level", "Start", "Folder", "Refresh", "Back", "Font"}) {
        // The names in this loop must match those given to add above, because the node is looked
        // up by name.
        list->SelectRowOfNode(clinic->FindChild(QLatin1String(name)));
        list->FocusInPlaceControl();
        QTest::qWait(150);
        out << name << ": " << (list->InPlaceControl() ? "control in place" : "no control") << "\n";
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/cfgview_") + QLatin1String(name) +
                                                               QStringLiteral(".png"));
    }
    return 0;
}
