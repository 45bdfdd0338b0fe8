// Screenshots of the popup window and the caption buttons as a user sees
// them, for a look by eye on a display (for example under xvfb-run):
//   proto_shots <folder>
// writes popup.png (a popup fading in over a form whose line edit keeps
// the focus) and captionbuttons.png (a form with two caption buttons), and
// prints what it checked.
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/forms/popupwindow.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/forms/captionbutton.h"
#include "orv_lib/proto/ui/dock/docksite.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgxml.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtCore/QTextStream>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace proto_shots_cpp {
// Pending events are handled first, so that queued paints reach the screen before it is copied.
// Window id 0 means the whole primary screen, which is how popups, menus and window frames get
// into the picture along with the form below them.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// A list window with a tool bar, a user tool bar and a list.
class TfmShotList : public TOrvLightForm
{
    ORV_COMPONENT_CLASS(TfmShotList, TOrvLightForm)
public:
    // The window is built with fixed object names that other code here leans on. UserToolBar is
    // also the name of the root node in writeUserToolbar, and main stores that tree in a file
    // named after this class, so class, bar and file have to be renamed together.
    explicit TfmShotList(QWidget *Owner = nullptr) : TOrvLightForm(Owner)
    {
        setWindowTitle(QStringLiteral("Patients"));
        auto *v = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        auto *bar = new QToolBar(QStringLiteral("Main"), this);
        bar->setObjectName(QStringLiteral("MainBar"));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Each action gets a name made from its caption, for example "New" gives NewBtn.
        for (const char *n : {"New", "Edit", "Delete", "Print"})
            bar->addAction(QLatin1String(n))->setObjectName(QLatin1String(n) + QStringLiteral("Btn"));
        // This bar gets no actions here; its buttons are described in the settings file that main
        // writes before the form is created.
        auto *user = new QToolBar(QStringLiteral("User"), this);
        user->setObjectName(QStringLiteral("UserToolBar"));
        user->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->addWidget(bar);
        row->addWidget(user);
        row->addStretch();
        v->addLayout(row);
        auto *list = new QListWidget(this);
        list->addItems({QStringLiteral("Ivanov I. I."), QStringLiteral("Petrova A. S."), QStringLiteral("Sidorov P. K.")});
        v->addWidget(list);
    }
};

// Builds a small settings tree in memory, a dynamic group with a button template and two buttons,
// and saves it as XML. The target path comes from the caller, who must have set the settings paths
// before asking for the config folder.
void writeUserToolbar(const QString &fileName)
{
    TCfgNode root(QStringLiteral("UserToolBar"));
    root.DefineDynamicGroup(QStringLiteral("UserToolBar"));
    auto *tmpl = new TCfgNode(QStringLiteral("UserBtn"));
    tmpl->DefineUserButton(QStringLiteral("UserButton"), true);
    // The cast is unchecked. It relies on DefineDynamicGroup having been called on the root just
    // before, so these steps can't change places.
    static_cast<TDynamicGroupEditProps *>(root.EditProps())->SetTemplate(tmpl);
    root.SetStorer(std::make_unique<TCfgXmlStorer>(fileName));
    for (const char *n : {"Lab results", "Referral"}) {
        // Node names are the captions without spaces: "Lab results" becomes the node Labresults,
        // while ButtonCaption below keeps the space for display.
        TCfgNode *b = root.GetNode(QString::fromLatin1(n).remove(QLatin1Char(' ')));
        b->DefineUserButton(QStringLiteral("UserButton"), true);
        b->SetAttribute(QStringLiteral("ButtonCaption"), QLatin1String(n));
        b->SetAttribute(QStringLiteral("ExecType"), QStringLiteral("WIN_COMMAND"));
    }
    // Nothing in this function writes the tree before this call, so it has to follow the last
    // attribute.
    root.Storer()->Save();
}
} // namespace proto_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current folder.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);

    // A form whose line edit has the focus, and a popup fading in over it.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Patient card"));
    form.setGeometry(40, 40, 480, 300);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), &form));
    auto *edit = new QLineEdit(QStringLiteral("Typing goes on here"), &form);
    layout->addWidget(edit);
    layout->addStretch();
    form.show();
    form.activateWindow();
    // The active window and focus lines printed further down mean something only if the form was
    // active before the popup came, so the run ends here with 1 if activation times out.
    if (!QTest::qWaitForWindowActive(&form))
        return 1;
    edit->setFocus();
    // Puts the caret after "Typing g", in the middle of the text, where it is easy to spot in the
    // picture.
    edit->setCursorPosition(8);

    auto *popup = CreateForm<TPopupWindow>(&form);
    popup->SetShowEffect(seTransparency);
    popup->SetDropShadow(true);
    QPalette pal = popup->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xD0)); // a notice's colour
    popup->setPalette(pal);
    auto *pl = new QVBoxLayout(popup);
    auto *text = new QLabel(QStringLiteral("<b>New messages</b><br>3 unread messages"), popup);
    pl->addWidget(text);
    popup->resize(220, 80);
    // The offset leaves room for the popup inside the form: 240 + 220 = 460 of 480 across and 200
    // + 80 = 280 of 300 down.
    popup->PopupAt(form.x() + 240, form.y() + 200);
    // qWait keeps the event loop running, so the effect's timer can go on; a plain sleep would
    // hold the fade still.
    QTest::qWait(700);
    out << "popup alpha after 700 ms: " << popup->Alpha() << "\n";
    // These comparisons print 1 or 0 and do not change the exit code. The program returns 1 only
    // when a window fails to come up, so the output has to be read.
    out << "active window is the form: " << (QApplication::activeWindow() == &form) << "\n";
    out << "focus in the line edit: " << (QApplication::focusWidget() == edit) << "\n";
    proto_shots_cpp::grab(dir + QStringLiteral("/popup.png"));
    // Together with the 700 ms above this makes the 1700 ms named in the next line of output.
    QTest::qWait(1000);
    out << "alpha after 1700 ms: " << popup->Alpha() << ", effect timer running: " << popup->EffectTimerActive()
        << "\n";
    proto_shots_cpp::grab(dir + QStringLiteral("/popup_done.png"));
    // Popup and form are taken off the screen before the next part, because grab copies everything
    // that is visible.
    delete popup;
    form.hide();

    // A form with two caption buttons.
    QWidget second;
    second.setWindowTitle(QStringLiteral("Settings"));
    second.setGeometry(40, 40, 360, 200);
    auto *sl = new QVBoxLayout(&second);
    sl->addWidget(new QLabel(QStringLiteral("The caption buttons stand at the top right."), &second));
    second.show();
    if (!QTest::qWaitForWindowExposed(&second))
        return 1;
    auto *b1 = new TCaptionButton(&second);
    // Both buttons use the same shared image list, and the indexes 1 and 14 pick their pictures
    // from it.
    b1->SetImages(GetCfgResources()->Images);
    b1->SetImageIndex(1);
    b1->SetHint(QStringLiteral("Open group"));
    auto *b2 = new TCaptionButton(&second);
    b2->SetImages(GetCfgResources()->Images);
    b2->SetImageIndex(14);
    b2->SetSpacing(4);
    b2->SetHint(QStringLiteral("Remember"));
    out << "identifiers: " << b1->Identifier() << " " << b2->Identifier() << "\n";
    out << "rects: " << b1->geometry().x() << "," << b1->geometry().y() << " " << b2->geometry().x() << ","
        << b2->geometry().y() << " size " << b1->width() << "x" << b1->height() << "\n";
    QTest::qWait(200);
    proto_shots_cpp::grab(dir + QStringLiteral("/captionbuttons.png"));
    second.hide();

    // A dock site with three clients; the third hidden and shown again.
    TOrvDockSite site;
    site.setWindowTitle(QStringLiteral("Dock site"));
    site.setGeometry(20, 20, 560, 340);
    auto *list = new QListWidget;
    list->addItems({QStringLiteral("Ivanov"), QStringLiteral("Petrova"), QStringLiteral("Sidorov")});
    list->setWindowTitle(QStringLiteral("Patients"));
    auto *notes = new QTextEdit(QStringLiteral("Visit at 10:30, room 12."));
    notes->setWindowTitle(QStringLiteral("Notes"));
    auto *plan = new QListWidget;
    plan->addItems({QStringLiteral("09:00 Consultation"), QStringLiteral("10:30 Check-up")});
    plan->setWindowTitle(QStringLiteral("Schedule"));
    site.DockClient(list, alLeft);
    // The third argument names a client docked by the call before, so the order is fixed: list,
    // then notes beside it, then plan below notes.
    site.DockClient(notes, alRight, list);
    site.DockClient(plan, alBottom, notes);
    site.show();
    if (!QTest::qWaitForWindowExposed(&site))
        return 1;
    // Remembered before hiding, so that position and size can both be compared once the client is
    // shown again.
    const QRect before = plan->geometry();
    plan->hide();
    out << "hidden: notes " << notes->geometry().height() << " high\n";
    plan->show();
    out << "shown again: schedule back at its place: " << (plan->geometry() == before) << "\n";
    QTest::qWait(200);
    proto_shots_cpp::grab(dir + QStringLiteral("/docksite.png"));
    site.hide();

    // A light form with its tool bars and the caption menu open.
    QTemporaryDir settings;
    // All paths point into the temporary folder, which keeps the run away from the user's own
    // settings. They are set before GetConfigFolder is asked and before the form is created.
    SetProgramFileName(settings.filePath(QStringLiteral("prog/varnodex")));
    SetSettingsFileName(settings.filePath(QStringLiteral("db/VARNODEX.VER")));
    QDir().mkpath(settings.filePath(QStringLiteral("db")));
    KrnEnv().UserProfilePath = settings.filePath(QStringLiteral("profile")) + QLatin1Char('/');
    proto_shots_cpp::writeUserToolbar(GetConfigFolder() + QStringLiteral("/USER_TOOLBARS/TfmShotList.xml"));
    auto *lf = CreateForm<proto_shots_cpp::TfmShotList>();
    lf->setGeometry(30, 30, 520, 320);
    lf->show();
    if (!QTest::qWaitForWindowExposed(lf))
        return 1;
    // The lines below read and photograph the menu while it is open, so this call has to return
    // without waiting for a choice.
    lf->ShowCaptionMenu(lf->CaptionButtonSetup);
    QTest::qWait(300);
    QStringList items;
    for (QAction *a : lf->CaptionButtonMenu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    out << "caption menu: " << items.join(QLatin1Char('|')) << "\n";
    proto_shots_cpp::grab(dir + QStringLiteral("/lightform.png"));
    lf->CaptionButtonMenu->hide();
    lf->hide();
    // The form goes before the configuration is finalized, and the temporary folder outlives both,
    // since it is removed only when main ends.
    delete lf;
    FinalizeAllConfig();
    return 0;
}
