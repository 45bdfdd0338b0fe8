#pragma once
// The component class registry and the core of the form factory.
//
// Every component class that a form, frame or data module is built of is
// registered once by name at start-up (explicit registration calls, no
// static registrars); the language files find form classes here by name and
// the language store takes the list of translatable classes from here.
//
// Forms, frames and data modules are built by a factory in three phases:
//   1. the constructors: they only create the components (objectName = the
//      component name) and set their design properties; no virtual calls, no
//      I/O;
//   2. Loaded on every component and then on the root (texts from TLC
//      components, translation keyed by the registered class name, stored
//      settings);
//   3. FormCreate on the root.
// A hidden test instance (phase 1 only) inside a TlcTestForm host gives the
// language store the design texts of a class.

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/common/lists/lists.h"

#include <QtCore/QObject>

#include <functional>
#include <type_traits>

// Declares the registered name and class info of a component class inside its
// body.  ParentName must declare its own (or use ORV_ROOT_COMPONENT_CLASS).
#define ORV_COMPONENT_CLASS(Name, ParentName)                                                      \
public:                                                                                            \
    ORV_CLASS_INFO(Name, ParentName)                                                               \
    QString ClassName() const override { return QStringLiteral(#Name); }                           \
                                                                                                   \
private:
#define ORV_ROOT_COMPONENT_CLASS(Name)                                                             \
public:                                                                                            \
    ORV_ROOT_CLASS_INFO(Name)                                                                      \
    QString ClassName() const override { return QStringLiteral(#Name); }                           \
                                                                                                   \
private:

// The phase-1 constructor of a registered class: a new instance owned by owner.
using TComponentCreator = std::function<QObject *(QObject *owner)>;

// What the factory calls on a form, frame or data module after construction.
class IOrvFormObject
{
public:
    virtual ~IOrvFormObject() = default;
    // Phase 2; an override calls its parent's first.
    virtual void Loaded() = 0;
    // Phase 3, on the root only.
    virtual void DoFormCreate() = 0;
};

class TClassProperties : public TObject
{
public:
    TClassProperties(TOrvClass cls, TComponentCreator creator) : Class(cls), Creator(std::move(creator)) {}
    TOrvClass Class;
    TComponentCreator Creator;
};

// The registry (the class list of the translator).
class TTranslator : public TObject
{
public:
    TTranslator();
    ~TTranslator() override;

    // The first class of a name wins; a translatable class is appended to
    // the form classes.
    void RegisterClass(TOrvClass cls, TComponentCreator creator = TComponentCreator());
    // Lookup without regard to case; nullptr when unknown.
    TOrvClass FindClass(const QString &name) const;
    const TClassProperties *FindProperties(const QString &name) const;
    QList<TOrvClass> GetFormClasses() const { return formClasses_; }
    int ClassCount() const { return classes_.Count(); }

    // A hidden host (ClassName "TlcTestForm") holding an instance of cls
    // built by its constructors only; *instance receives that instance
    // (nullptr for a base class or a class without a constructor).  The
    // caller frees the host.
    QObject *CreateTestInstance(TOrvClass cls, QObject **instance);

private:
    TIdxStringList classes_;
    QList<TOrvClass> formClasses_;
};

TTranslator *GetTranslator();
void FreeTranslator();

// Registration of a class whose constructor takes a QObject owner.
template <class T>
void RegisterComponentClass()
{
    static_assert(std::is_constructible_v<T, QObject *>, "the class needs a constructor taking an owner");
    GetTranslator()->RegisterClass(T::ClassInfo(), [](QObject *owner) -> QObject * { return new T(owner); });
}

// The four base classes of translatable classes: TFrame, TForm, TDataModule,
// TPopupWindow.  With inheritance: cls is one of them or descends from one.
bool IsTranslatableClass(TOrvClass cls, bool withInheritance);
bool ClassInheritsFromName(TOrvClass cls, const QString &name);
// The registered class name of an object (its TObject ClassName, else its
// meta-object's class name), and its registry entry (nullptr when none).
QString ClassNameOf(const QObject *obj);
TOrvClass ClassTypeOf(const QObject *obj);

// The hidden host of test instances.  The window library installs a builder
// of a hidden window; without it a plain component host is used.
using TTestHostBuilder = std::function<QObject *()>;
void SetTestHostBuilder(TTestHostBuilder builder);
bool IsTestHost(const QObject *obj);
// Some owner in the chain that starts at obj's owner is a test host.
bool IsInsideTestForm(const QObject *obj);

// The components that a root owns, in ownership order: every named
// descendant (Qt's own "qt_" children excepted), not descending into nested
// forms and frames (which translate themselves).
QList<QObject *> OwnedComponentsOf(const QObject *root);

// Phases 2 and 3 of the factory over a constructed root.  A failure frees
// nothing; the caller (the factory) frees the root.
void RunFactoryPhases(QObject *root);
void RunLoadedPhase(QObject *root);

// ------------------------------------------------------------- TDataModule

class TDataModule : public TComponent, public IOrvFormObject
{
    ORV_ROOT_COMPONENT_CLASS(TDataModule)
public:
    explicit TDataModule(QObject *owner = nullptr);
    ~TDataModule() override;
    void Loaded() override;
    void DoFormCreate() override;
    TNotifyEvent OnCreate;

protected:
    // Phase 3: the module's own creation code, then OnCreate.
    virtual void FormCreate() {}
};

// The data modules that exist, in the order they were created (the
// application's list of data modules).
QList<TDataModule *> ApplicationDataModules();

// A data module (or any component class with an owner constructor) built
// through the factory; a failure in phases 2 or 3 frees it and propagates.
template <class T>
T *CreateDataModule(QObject *owner = nullptr)
{
    T *dm = new T(owner);
    try {
        RunFactoryPhases(dm);
    } catch (...) {
        delete dm;
        throw;
    }
    return dm;
}
