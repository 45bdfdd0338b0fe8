#pragma once
// Forms, frames and popup windows built in code, created only through the
// factory: the constructors build the widgets (objectName = the component
// name, no virtual calls, no I/O), then Loaded runs on every component and
// on the form (TLC texts, translation under the registered class name,
// stored settings), then FormCreate.  A form class is registered once at
// start-up with RegisterFormClass<T>() so that the language files and the
// language store find it by name.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/ui/forms/popupwindow.h"

#include <QtWidgets/QWidget>

class TForm : public QWidget, public TObject, public IOrvFormObject
{
    ORV_ROOT_COMPONENT_CLASS(TForm)
public:
    explicit TForm(QWidget *parent = nullptr);
    void Loaded() override {}
    void DoFormCreate() override;
    TNotifyEvent OnCreate;
    // The help topic set from the help-context map when the form loads.
    int HelpContext() const { return property("HelpContext").toInt(); }

protected:
    virtual void FormCreate() {}
};

class TFrame : public QWidget, public TObject, public IOrvFormObject
{
    ORV_ROOT_COMPONENT_CLASS(TFrame)
public:
    explicit TFrame(QWidget *parent = nullptr);
    void Loaded() override {}
    void DoFormCreate() override {}
    int HelpContext() const { return property("HelpContext").toInt(); }
};

// The hidden host of the test instances that give the language store the
// design texts of a class; never shown.
class TlcTestForm : public QWidget, public TObject
{
    ORV_ROOT_COMPONENT_CLASS(TlcTestForm)
public:
    TlcTestForm();
};

// Registers the window classes (the popup window among them), the rules of the widgets with the component
// translator and the builder of hidden test hosts.  Runs once; the factory
// and the registration calls run it themselves.
void InstallFormTranslation();

template <class T>
void RegisterFormClass()
{
    static_assert(std::is_constructible_v<T, QWidget *>, "a form class needs a constructor taking a parent widget");
    InstallFormTranslation();
    GetTranslator()->RegisterClass(T::ClassInfo(), [](QObject *owner) -> QObject * {
        QWidget *parent = qobject_cast<QWidget *>(owner);
        if (owner && !parent)
            throw Exception(QStringLiteral("A window cannot be owned by a component that is not a window"));
        return new T(parent);
    });
}

// The form (or frame) built through the three phases; a failure after the
// constructor frees it and propagates.
template <class T>
T *CreateForm(QWidget *parent = nullptr)
{
    InstallFormTranslation();
    T *form = new T(parent);
    try {
        RunFactoryPhases(form);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}
