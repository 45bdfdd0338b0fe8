// The base light form: its settings file and the class fallback, placement
// round trips, global settings, tool bars and user buttons, the exec-type
// registry, the caption menu and re-parenting.  Offscreen, with the user's
// profile and the configuration folder in a temporary folder.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/ui/forms/captionbutton.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

namespace test_lightform {

// A window with two ordinary tool bars (SideBar left of MainBar) and a user
// tool bar; its key can be set before it is made.
class TfmLfDemo : public TOrvLightForm
{
    ORV_COMPONENT_CLASS(TfmLfDemo, TOrvLightForm)
public:
    static inline QString NextKey;
    static inline bool WithDocking = false;
    explicit TfmLfDemo(QWidget *Owner = nullptr) : TOrvLightForm(Owner), key_(NextKey)
    {
        setWindowTitle(QStringLiteral("Demo window"));
        MainBar = new QToolBar(QStringLiteral("Main"), this);
        MainBar->setObjectName(QStringLiteral("MainBar"));
        MainBar->setGeometry(300, 0, 200, 30);
        QAction *a = MainBar->addAction(QStringLiteral("Print"));
        a->setObjectName(QStringLiteral("PrintBtn"));
        a->setToolTip(QStringLiteral("Print the list"));
        MainBar->addSeparator();
        QAction *b = MainBar->addAction(QStringLiteral("Export"));
        b->setObjectName(QStringLiteral("ExportBtn"));
        b->setVisible(false);
        SideBar = new QToolBar(QStringLiteral("Side"), this);
        SideBar->setObjectName(QStringLiteral("SideBar"));
        SideBar->setGeometry(10, 0, 200, 30);
        SideBar->addAction(QStringLiteral("Find"))->setObjectName(QStringLiteral("FindBtn"));
        UserBar = new QToolBar(QStringLiteral("User"), this);
        UserBar->setObjectName(QStringLiteral("UserToolBar"));
        UserBar->setGeometry(600, 0, 200, 30);
    }
    QString GetSettingsKey() const override { return key_.isEmpty() ? ClassName() : key_; }
    bool RefreshAroundCommand(bool Before, QVariant &State) override
    {
        Refreshes << (Before ? QStringLiteral("before") : QStringLiteral("after:") + State.toString());
        if (Before)
            State = QStringLiteral("kept");
        return true;
    }
    void RegisterDockClasses() override
    {
        if (WithDocking)
            GetDockFactory();
    }
    QToolBar *MainBar, *SideBar, *UserBar;
    QStringList Refreshes;

private:
    QString key_;
};

// A window that cannot be resized.
class TfmLfFixed : public TOrvLightForm
{
    ORV_COMPONENT_CLASS(TfmLfFixed, TOrvLightForm)
public:
    explicit TfmLfFixed(QWidget *Owner = nullptr) : TOrvLightForm(Owner) { setFixedSize(200, 100); }
};

class FakeDockFactory : public IOrvDockFactory
{
public:
    void SetLocked(bool L) override { locked = L; }
    bool Locked() const override { return locked; }
    void RestoreLayout() override { ++restores; }
    void SaveLayout(bool) override { ++saves; }
    int DockClassCount() const override { return 2; }
    QString DockClassCaption(int i) const override { return i == 0 ? QStringLiteral("Notes") : QStringLiteral("Files"); }
    bool DockClassFormExists(int i) const override { return i == 1; }
    bool ToggleDockClassForm(int) override { return true; }
    bool locked = false;
    int restores = 0, saves = 0;
};

class LightForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        QDir().mkpath(path("prog"));
        QDir().mkpath(path("db"));
        SetProgramFileName(path("prog/varnodex"));
        SetSettingsFileName(path("db/VARNODEX.VER"));
        KrnEnv().UserProfilePath = path("profile") + QLatin1Char('/');
        TfmLfDemo::NextKey.clear();
        TfmLfDemo::WithDocking = false;
        newProcess();
    }
    void TearDown() override
    {
        newProcess();
        SetDockFactoryMaker(nullptr);
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    // What a new process of the same user sees.
    void newProcess()
    {
        FinalizeAllConfig();
        ResetLightFormFileChecks();
    }
    QString path(const char *rel) const { return dir.filePath(QLatin1String(rel)); }
    QString formsFile(const QString &key) const { return path("profile/XML_Settings/Forms/") + key + ".xml"; }
    template <class T> std::unique_ptr<T> make(const QString &key = QString())
    {
        TfmLfDemo::NextKey = key;
        return std::unique_ptr<T>(CreateForm<T>());
    }
    static int placement(TOrvLightForm *f, const char *name)
    {
        return f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/") + QLatin1String(name))->GetAsInteger();
    }
    QTemporaryDir dir;
};

// The user toolbar file of a key: three buttons whose stored order is C, B, A.
void writeUserToolbar(const QString &fileName)
{
    TCfgNode root(QStringLiteral("UserToolBar"));
    root.DefineDynamicGroup(QStringLiteral("UserToolBar"));
    auto *tmpl = new TCfgNode(QStringLiteral("UserBtn"));
    tmpl->DefineUserButton(QStringLiteral("UserButton"), true);
    static_cast<TDynamicGroupEditProps *>(root.EditProps())->SetTemplate(tmpl);
    root.SetStorer(std::make_unique<TCfgXmlStorer>(fileName));
    const char *exec[] = {"TEST_EXEC", "NOT_REGISTERED", ""};
    std::vector<TCfgNode *> nodes;
    for (int i = 0; i < 3; ++i) {
        TCfgNode *n = root.GetNode(QString(QChar('A' + i)) + QStringLiteral("Btn"));
        n->DefineUserButton(QStringLiteral("UserButton"), true);
        n->SetAttribute(QStringLiteral("ButtonCaption"), QString(QChar('A' + i)));
        n->SetAttribute(QStringLiteral("ExecType"), QLatin1String(exec[i]));
        n->SetAttribute(QStringLiteral("Command"), QStringLiteral("cmd") + QString::number(i));
        n->SetAttribute(QStringLiteral("Params"), QStringLiteral("p=") + QString::number(i));
        n->SetAttribute(QStringLiteral("RefreshData"), i == 0 ? QStringLiteral("1") : QString());
        nodes.push_back(n);
    }
    root.SwapOrder(nodes[0], nodes[2]);
    root.Storer()->Save();
}

QStringList barNames(QToolBar *bar)
{
    QStringList l;
    for (QAction *a : bar->actions())
        l << a->objectName();
    return l;
}

} // namespace test_lightform

using test_lightform::LightForm;
using test_lightform::TfmLfDemo;
using test_lightform::TfmLfFixed;

TEST_F(LightForm, SettingsFileFallsBackToTheClassAndWritesUnderTheKey)
{
    {
        auto f = make<TfmLfDemo>();
        EXPECT_EQ(f->SettingsFileName(), formsFile("TfmLfDemo"));
        f->move(33, 44);
        f->show();
        f->move(33, 44);
        f->hide();
    }
    ASSERT_TRUE(QFileInfo::exists(formsFile("TfmLfDemo")));
    newProcess();
    {
        auto f = make<TfmLfDemo>(QStringLiteral("Patients"));
        EXPECT_EQ(f->SettingsFileName(), formsFile("TfmLfDemo")) << "no file of the key yet: the class's";
        EXPECT_EQ(f->SettingsNode->Name(), QStringLiteral("Patients"));
        EXPECT_EQ(placement(f.get(), "Left"), 33);
        f->show();
        f->move(55, 66);
        f->hide();
    }
    EXPECT_TRUE(QFileInfo::exists(formsFile("Patients")));
    // The same process: the key's own file now, without asking the disk.
    auto f = make<TfmLfDemo>(QStringLiteral("Patients"));
    EXPECT_EQ(f->SettingsFileName(), formsFile("Patients"));
    newProcess();
    auto g = make<TfmLfDemo>(QStringLiteral("Patients"));
    EXPECT_EQ(placement(g.get(), "Left"), 55);
}

TEST_F(LightForm, NoUserProfileFolderStopsTheConstruction)
{
    KrnEnv().UserProfilePath.clear();
    try {
        make<TfmLfDemo>();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("UserProfilePath is not defined"));
    }
}

TEST_F(LightForm, PlacementRoundTrips)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto f = make<TfmLfDemo>();
        f->show();
        f->setGeometry(QRect(40, 30, 320, 240));
        f->move(40, 30);
        f->hide();
    }
    newProcess();
    {
        auto f = make<TfmLfDemo>();
        f->show();
        EXPECT_EQ(f->pos(), QPoint(40, 30));
        EXPECT_EQ(f->size(), QSize(320, 240));
        // Maximised: the flag is stored, the normal bounds stay.
        f->setWindowState(Qt::WindowMaximized);
        f->hide();
        EXPECT_TRUE(f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Maximized"))->GetAsBoolean());
        EXPECT_EQ(placement(f.get(), "Left"), 40);
        EXPECT_EQ(placement(f.get(), "Width"), 320);
    }
    newProcess();
    {
        auto f = make<TfmLfDemo>();
        f->show();
        EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
        // Placed off every screen: back onto the nearest one.
        f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Maximized"))->SetAsBoolean(false);
        f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Left"))->SetAsInteger(avail.right() + 5000);
        f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Top"))->SetAsInteger(-4000);
        f->SettingsNode->Apply(false);
    }
    newProcess();
    {
        auto f = make<TfmLfDemo>();
        f->show();
        EXPECT_FALSE(f->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(avail.intersects(QRect(f->pos(), f->size()))) << f->pos().x() << "," << f->pos().y();
        EXPECT_EQ(f->size(), QSize(320, 240));
    }
    // A fixed-size window gets back its position only.
    {
        auto f = make<TfmLfFixed>();
        f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Width"))->SetAsInteger(600);
        f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Left"))->SetAsInteger(70);
        f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Top"))->SetAsInteger(20);
        f->SettingsNode->Apply(false);
        f->show();
        EXPECT_EQ(f->pos(), QPoint(70, 20));
        EXPECT_EQ(f->size(), QSize(200, 100));
    }
}

TEST_F(LightForm, ReparentingKeepsTheTopLevelBounds)
{
    QWidget host;
    host.resize(500, 400);
    auto f = make<TfmLfDemo>();
    f->show();
    f->move(70, 80);
    f->hide();
    f->SetParent(&host);
    f->move(5, 5);
    f->resize(100, 100);
    EXPECT_EQ(f->parentWidget(), &host);
    f->SetParent(nullptr); // saved on leaving the host: the bounds of a child are not stored
    EXPECT_EQ(placement(f.get(), "Left"), 70);
    EXPECT_EQ(placement(f.get(), "Top"), 80);
    EXPECT_TRUE(f->isWindow());
}

TEST_F(LightForm, GlobalSettingsArePublishedAndLoadedBack)
{
    auto f = make<TfmLfDemo>();
    f->show();
    f->move(90, 95);
    f->hide();
    f->SaveGlobalSettings();
    const QString shared = GetConfigFolder() + QStringLiteral("/LocalUpdates/Forms/TfmLfDemo.xml");
    EXPECT_TRUE(QFileInfo::exists(shared)) << shared.toStdString();
    f->SettingsNode->GetNodeByPath(QStringLiteral("Placement/Left"))->SetAsInteger(12);
    f->SettingsNode->Apply(false);
    f->LoadGlobalSettings();
    EXPECT_EQ(placement(f.get(), "Left"), 90);
}

TEST_F(LightForm, ToolBarsAndUserButtons)
{
    test_lightform::writeUserToolbar(GetConfigFolder() + QStringLiteral("/USER_TOOLBARS/TfmLfDemo.xml"));
    auto f = make<TfmLfDemo>();
    TCfgNode *bars = f->SettingsNode->GetNode(QStringLiteral("Toolbars"));
    QStringList groups;
    for (TCfgNode *n : bars->Children())
        if (n->Name() != QStringLiteral("UserToolBar"))
            groups << n->Name();
    EXPECT_EQ(groups, (QStringList{"SideBar", "MainBar"})) << "left to right on the screen";
    TCfgNode *print = bars->GetNodeByPath(QStringLiteral("MainBar/PrintBtn"));
    EXPECT_EQ(print->DefaultText(), QStringLiteral("1"));
    EXPECT_EQ(bars->GetNodeByPath(QStringLiteral("MainBar/ExportBtn"))->DefaultText(), QStringLiteral("0"));
    EXPECT_EQ(print->EditProps()->Caption(), QStringLiteral("Print the list"));

    // Hiding a button in the settings hides it on the bar after Apply.
    print->SetAsBoolean(false);
    bars->Apply(false);
    EXPECT_FALSE(f->MainBar->actions().first()->isVisible());

    // User buttons in the stored order, captions from ButtonCaption.
    EXPECT_EQ(test_lightform::barNames(f->UserBar), (QStringList{"CBtn", "BBtn", "ABtn"}));
    EXPECT_EQ(f->UserBar->actions().first()->text(), QStringLiteral("C"));
}

TEST_F(LightForm, UserButtonClickCallsTheRegisteredExecType)
{
    test_lightform::writeUserToolbar(GetConfigFolder() + QStringLiteral("/USER_TOOLBARS/TfmLfDemo.xml"));
    QStringList calls;
    TExecTypeHandleClass::Register(QStringLiteral("test_exec"),
                                   [&](TOrvLightForm *Form, const QString &Cmd, const QString &Prm, TCfgNode *Node) {
                                       calls << Form->ClassName() + "|" + Cmd + "|" + Prm + "|" + Node->Name();
                                   });
    auto f = make<TfmLfDemo>();
    auto button = [&](const char *name) { return f->findChild<TToolButton *>(QLatin1String(name)); };
    ASSERT_TRUE(button("ABtn"));
    button("ABtn")->trigger();
    EXPECT_EQ(calls, QStringList{"TfmLfDemo|cmd0|p=0|ABtn"});
    EXPECT_EQ(f->Refreshes, (QStringList{"before", "after:kept"}));
    // A type nobody registered does nothing.
    f->UserButtonClick(button("BBtn"));
    EXPECT_EQ(calls.size(), 1);
    TExecTypeHandleClass::Unregister(QStringLiteral("TEST_EXEC"));

    struct Case {
        QObject *sender;
        const char *error;
    } cases[] = {
        {f->MainBar, "UserButtonClick: Sender is not a TToolButton class"},
        {button("CBtn"), "Unknown exec type for button [CBtn]"},
    };
    auto *stray = new TToolButton(f.get());
    stray->setObjectName(QStringLiteral("NoSuchBtn"));
    for (const Case &c : cases) {
        try {
            f->UserButtonClick(c.sender);
            ADD_FAILURE() << c.error;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.error));
        }
    }
    try {
        f->UserButtonClick(stray);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("UserButtonClick: No config data for custom user toolbutton"));
    }
    // Pressed on the bar, a failing button tells the user and the event
    // loop goes on.
    auto dialogs = std::make_shared<test_support::RecordingDialog>();
    dialogs->recordAll = true;
    TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    button("CBtn")->trigger();
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Unknown exec type for button [CBtn]")});
}

TEST_F(LightForm, UnnamedToolButtonStopsTheSetup)
{
    class TfmLfUnnamed : public TfmLfDemo
    {
    public:
        explicit TfmLfUnnamed(QWidget *Owner = nullptr) : TfmLfDemo(Owner) { MainBar->addAction("no name"); }
    };
    try {
        make<TfmLfUnnamed>();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't customize. One or several buttons on the toolbar has no name"));
    }
}

TEST_F(LightForm, CaptionMenuItemsAreNotDuplicated)
{
    test_lightform::FakeDockFactory *factory = nullptr;
    SetDockFactoryMaker([&](TOrvLightForm *, QWidget *, TCfgNode *) {
        auto p = std::make_unique<test_lightform::FakeDockFactory>();
        factory = p.get();
        return p;
    });
    TfmLfDemo::WithDocking = true;
    {
        auto f = make<TfmLfDemo>();
        f->SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->SetAsBoolean(true);
        f->SettingsNode->Apply(false);
    }
    auto f = make<TfmLfDemo>();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->restores, 1) << "docking on: the layout is restored at creation";
    ASSERT_TRUE(f->CaptionButtonSetup);
    for (int i = 0; i < 2; ++i)
        f->CaptionButtonMenuPopup();
    QStringList texts;
    for (QAction *a : f->CaptionButtonMenu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(texts, (QStringList{"Setup...", "-", "Load global settings", "Save global settings", "-", "Notes",
                                  "Files*"}));
    f->show();
    f->hide();
    EXPECT_EQ(factory->saves, 1) << "hiding saves the dock layout";
}


TEST_F(LightForm, TaskPanelHearsTheWindowsThatAskForAButton)
{
    struct Panel : IOrvTaskPanel {
        QStringList calls;
        void AddFormButton(TOrvLightForm *) override { calls << "add"; }
        void RemoveFormButton(TOrvLightForm *) override { calls << "remove"; }
        void FormActivated(TOrvLightForm *, bool) override {}
        void FormCaptionChanged(TOrvLightForm *F) override { calls << "caption " + F->windowTitle(); }
        void FormIconChanged(TOrvLightForm *) override {}
        void FormEnabledChanged(TOrvLightForm *) override {}
        void ShowForm(TOrvLightForm *) override { calls << "show"; }
    } panel;
    SetOrvTaskPanel(&panel);
    auto plain = make<TfmLfDemo>();
    plain->show();
    plain->hide();
    EXPECT_TRUE(panel.calls.isEmpty()) << "only windows that ask for a button";
    auto f = make<TfmLfDemo>();
    f->ShowInTaskPanel = true;
    f->show();
    f->setWindowTitle(QStringLiteral("Visits"));
    f->hide();
    f->RestoreAndShow();
    EXPECT_EQ(panel.calls, (QStringList{"add", "caption Visits", "remove", "show"}));
    SetOrvTaskPanel(nullptr);
}
