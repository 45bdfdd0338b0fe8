/*
 * Registers the basic window classes with the translator, each with a function that builds an
 * instance for a given owner, and then installs the translation rules and hooks. It also holds the
 * small constructors and the creation step of a form.
 */
#include "orv_lib/common/ui/forms/formfactory.h"

#include "orv_lib/common/ui/forms/superlightform.h"
#include "orv_lib/common/ui/lang/translator.h"

TForm::TForm(QWidget *parent) : QWidget(parent) {}

void TForm::DoFormCreate()
{
    // The class's own FormCreate runs before the handler, which so finds the form set up.
    FormCreate();
    if (OnCreate)
        OnCreate(this);
}

TFrame::TFrame(QWidget *parent) : QWidget(parent) {}

TlcTestForm::TlcTestForm() : QWidget(nullptr)
{
    // Keeps the host off the screen even if it is shown.
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(434, 320);
}

void InstallFormTranslation()
{
    static bool installed = false;
    // If the widget rules are no longer installed, the whole registration runs again.
    if (installed && WindowTranslationRulesInstalled())
        return;
    installed = true;
    TTranslator *t = GetTranslator();
    t->RegisterClass(TForm::ClassInfo(), [](QObject *owner) -> QObject * {
        // An owner that is not a widget casts to null and gives a form without a parent.
        return new TForm(qobject_cast<QWidget *>(owner));
    });
    t->RegisterClass(TFrame::ClassInfo(), [](QObject *owner) -> QObject * {
        return new TFrame(qobject_cast<QWidget *>(owner));
    });
    t->RegisterClass(TPopupWindow::ClassInfo(), [](QObject *owner) -> QObject * {
        return new TPopupWindow(qobject_cast<QWidget *>(owner));
    });
    t->RegisterClass(TSuperOrvLightForm::ClassInfo(), [](QObject *owner) -> QObject * {
        return new TSuperOrvLightForm(qobject_cast<QWidget *>(owner));
    });
    // Registered without a creator; the builder below makes the instances.
    t->RegisterClass(TlcTestForm::ClassInfo());
    SetTestHostBuilder([]() -> QObject * { return new TlcTestForm; });
    InstallWidgetTranslationRules();
    InstallPopupWindowTranslationHook();
    InstallSuperLightFormTranslationHook();
}
