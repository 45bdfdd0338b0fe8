// The light form through the factory's three phases, its inherited help
// context against the help-context map, and help for menu items and for
// clicks in "What's this?" mode.
#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/superlightform.h"

#include <QtGui/QAction>
#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace test_superlightform_cpp {

// Drives light forms through the factory and checks the order of the phases, the help context a
// form ends up with, and the help requests it sends. The probe component and the sample form
// append notes to one shared list, which a test clears before it builds the form it wants to
// watch. Help requests go through a single installed handler, so a collector stands at the top of
// each help test and catches them for its lifetime. The class has to be registered before it can
// be looked up by name.
QStringList &steps()
{
    // Built on first use and kept until the program ends, so notes from one test are still there
    // in the next.
    static QStringList s;
    return s;
}

// A component that notes when the load phase reaches it.
class TStepProbe : public TComponent
{
public:
    // The owner is the form; being owned by it is how the load phase finds the probe.
    explicit TStepProbe(QObject *owner) : TComponent(owner) { SetName(QStringLiteral("Probe")); }
    void Loaded() override
    {
        TComponent::Loaded();
        steps() << QStringLiteral("component loaded");
    }
};

class TPhaseForm : public TSuperOrvLightForm
{
    ORV_COMPONENT_CLASS(TPhaseForm, TSuperOrvLightForm)
public:
    explicit TPhaseForm(QWidget *parent = nullptr) : TSuperOrvLightForm(parent)
    {
        // The probe is created before the constructor's note is added, yet its own note comes
        // later, because Loaded runs only in the load phase.
        new TStepProbe(this);
        steps() << QStringLiteral("constructor");
    }
    void Loaded() override
    {
        // The inherited call comes first, so the note describes the state after the base class has
        // finished loading.
        TSuperOrvLightForm::Loaded();
        steps() << (Presenter() ? QStringLiteral("form loaded, presenter") : QStringLiteral("form loaded"));
    }

protected:
    void FormCreate() override { steps() << QStringLiteral("create"); }
};

struct HelpCollector {
    std::vector<TOrvHelpRequest> asked;
    HelpCollector()
    {
        // The handler keeps a pointer to this collector, so the collector must stay where it is
        // while installed.
        SetOrvHelpHandler([this](const TOrvHelpRequest &r) { asked.push_back(r); });
    }
    // Without this a later request would write into a vector that is gone.
    ~HelpCollector() { SetOrvHelpHandler(nullptr); }
};

TEST(SuperLightFormPhases, ConstructorThenLoadedBottomUpThenFormCreate)
{
    RegisterFormClass<TPhaseForm>();
    TOrvClass cls = GetTranslator()->FindClass(QStringLiteral("TPhaseForm"));
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(ClassInheritsFromName(cls, QStringLiteral("TSuperOrvLightForm")));
    EXPECT_TRUE(IsTranslatableClass(cls, true));

    steps().clear();
    std::unique_ptr<TPhaseForm> f(CreateForm<TPhaseForm>());
    // Owned components are loaded before the form itself, and FormCreate follows once both are
    // done. The presenter is already there when the form's Loaded has run.
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("constructor"), QStringLiteral("component loaded"),
                                    QStringLiteral("form loaded, presenter"), QStringLiteral("create")}));
    EXPECT_EQ(f->SLC->Name(), QStringLiteral("SLC"));
    EXPECT_EQ(f->size(), QSize(870, 640));

    // Built by the constructor alone, a form has no presenter yet.
    std::unique_ptr<TPhaseForm> bare(new TPhaseForm);
    EXPECT_EQ(bare->Presenter(), nullptr);
}

TEST(SuperLightFormPhases, HelpMapEntryWinsOverTheInheritedContext)
{
    RegisterFormClass<TPhaseForm>();
    QWidget active;
    // The active window supplies the context that a new form inherits, so it must be active before
    // CreateForm runs.
    SetHelpContext(&active, 500);
    active.show();
    QApplication::setActiveWindow(&active);

    std::unique_ptr<TPhaseForm> inherits(CreateForm<TPhaseForm>());
    EXPECT_EQ(inherits->SavedHelpContext, 500);
    EXPECT_EQ(GetHelpContext(inherits.get()), 500);

    // A topic of its own is kept.
    std::unique_ptr<TSuperOrvLightForm> withOwn(new TSuperOrvLightForm);
    SetHelpContext(withOwn.get(), 33);
    // The form is built by hand because its context has to be set before the phases run;
    // CreateForm would return only after them.
    RunFactoryPhases(withOwn.get());
    EXPECT_EQ(GetHelpContext(withOwn.get()), 33);

    // The window with context 500 is still active, so 812 shows that the map entry beats the
    // inherited value.
    SetHelpContextForClass(QStringLiteral("TPhaseForm"), 812, false);
    std::unique_ptr<TPhaseForm> mapped(CreateForm<TPhaseForm>());
    EXPECT_EQ(GetHelpContext(mapped.get()), 812);
    // The entry is set back to 0 and the map is freed, so that 812 does not reach forms of this
    // class in later tests.
    SetHelpContextForClass(QStringLiteral("TPhaseForm"), 0, false);
    FreeHelpContextMap();
}

TEST(SuperLightFormHelp, MenuItemsOfTheMainMenuAndThePopupMenus)
{
    HelpCollector help;
    std::unique_ptr<TSuperOrvLightForm> f(CreateForm<TSuperOrvLightForm>());
    auto *bar = new QMenuBar(f.get());
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    QMenu *sub = file->addMenu(QStringLiteral("Export"));
    // This item lies two levels below the menu bar, so finding it takes a search through submenus.
    QAction *deep = sub->addAction(QStringLiteral("Text"));
    TSuperOrvLightForm::SetMenuItemHelpContext(deep, 31);
    auto *popup = new QMenu(f.get());
    QAction *pop = popup->addAction(QStringLiteral("Copy"));
    TSuperOrvLightForm::SetMenuItemHelpContext(pop, 44);
    // The action belongs to no menu of the form, so the form refuses it and sends no request; the
    // count of 2 below confirms that.
    QAction foreign(QStringLiteral("elsewhere"));

    EXPECT_TRUE(f->ShowMenuItemHelp(deep));
    EXPECT_TRUE(f->ShowMenuItemHelp(pop));
    EXPECT_FALSE(f->ShowMenuItemHelp(&foreign));
    EXPECT_FALSE(f->ShowMenuItemHelp(nullptr));
    ASSERT_EQ(help.asked.size(), 2u);
    EXPECT_EQ(help.asked[0].Context, 31);
    EXPECT_EQ(help.asked[1].Context, 44);
    // Asked for directly, menu help is placed at the top left corner of the form's client area.
    EXPECT_EQ(help.asked[1].Position, f->mapToGlobal(QPoint(0, 0)));
    EXPECT_FALSE(help.asked[1].Popup);

    // F1 while the item is highlighted in the open menu; with the caption's
    // help button the topic is a pop-up.
    f->setWindowFlag(Qt::WindowContextHelpButtonHint);
    f->show();
    popup->popup(f->mapToGlobal(QPoint(10, 10)));
    // F1 asks about the highlighted item, so one must be made active before the key is sent.
    popup->setActiveAction(pop);
    QTest::keyClick(popup, Qt::Key_F1);
    ASSERT_EQ(help.asked.size(), 3u);
    EXPECT_EQ(help.asked[2].Context, 44);
    EXPECT_TRUE(help.asked[2].Popup);
    popup->hide();
}

TEST(SuperLightFormHelp, WhatsThisClickWalksUpFromTheControlUnderThePoint)
{
    HelpCollector help;
    std::unique_ptr<TSuperOrvLightForm> f(CreateForm<TSuperOrvLightForm>());
    f->setWindowFlag(Qt::WindowContextHelpButtonHint);
    auto *panel = new QWidget(f.get());
    panel->setGeometry(10, 10, 200, 100);
    auto *label = new QLabel(QStringLiteral("Name"), panel);
    label->setGeometry(5, 5, 80, 20);
    // Only the panel has a topic. The point (3,3) in the label is (8,8) in the panel, and the
    // search has to climb one parent to reach 77.
    SetHelpContext(panel, 77);
    f->show();

    QHelpEvent query(QEvent::QueryWhatsThis, QPoint(3, 3), label->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(label, &query);
    // An accepted query tells Qt that there is help at this point.
    EXPECT_TRUE(query.isAccepted());
    QHelpEvent click(QEvent::WhatsThis, QPoint(3, 3), label->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(label, &click);
    ASSERT_EQ(help.asked.size(), 1u);
    EXPECT_EQ(help.asked[0].Context, 77);
    EXPECT_TRUE(help.asked[0].Popup);
    // The position is the corner of the control that owns the topic, not the clicked point or the
    // label.
    EXPECT_EQ(help.asked[0].Position, panel->mapToGlobal(QPoint(0, 0)));

    // A point with no help anywhere up the chain asks nothing.
    SetHelpContext(panel, 0);
    QHelpEvent none(QEvent::WhatsThis, QPoint(3, 3), label->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(label, &none);
    EXPECT_EQ(help.asked.size(), 1u);
}

} // namespace test_superlightform_cpp
