/*
 * Keeps the registry of component classes by name and drives the build phases of forms and data
 * modules. An object is matched to its registry entry through its class name, and that entry
 * decides whether a child counts as a nested form with texts of its own. The registry is made on
 * first use by GetTranslator. Once a root is constructed, RunFactoryPhases marks its tree as
 * loading, calls Loaded from the leaves up to the root, and then runs the root's creation code.
 */
#include "orv_lib/common/core/classreg.h"

#include <memory>

// The classes of the localization units (lcconst.cpp).
void RegisterLocalizationClasses(TTranslator *translator);

namespace classreg_cpp {

// Returns a reference to the pointer itself, so that GetTranslator can fill it and FreeTranslator
// can reset it.
TTranslator *&translatorVar()
{
    static TTranslator *t = nullptr;
    return t;
}

TTestHostBuilder &hostBuilder()
{
    static TTestHostBuilder b;
    return b;
}

const char *const testHostProperty = "orvTestHost";

// The host used when no window library gave a builder.
class TlcTestHost : public TComponent
{
public:
    TlcTestHost() : TComponent(nullptr) {}
    QString ClassName() const override { return QStringLiteral("TlcTestForm"); }
};

// An object whose class is not registered counts as not translatable, so collectOwned goes on into
// its children.
bool isTranslatableInstance(const QObject *obj)
{
    TOrvClass cls = ClassTypeOf(obj);
    return cls && IsTranslatableClass(cls, true);
}

void collectOwned(const QObject *parent, QList<QObject *> &out)
{
    for (QObject *child : parent->children()) {
        const QString name = child->objectName();
        // An unnamed or "qt_" child is left out of the list but still searched, so named
        // components below it are found.
        const bool named = !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
        if (named)
            out.append(child);
        if (named && isTranslatableInstance(child))
            continue; // a nested frame translates its own components
        collectOwned(child, out);
    }
}

void callLoaded(QObject *obj)
{
    // A data module matches both casts; the else keeps its Loaded from running twice.
    if (auto *form = dynamic_cast<IOrvFormObject *>(obj))
        form->Loaded();
    else if (auto *c = qobject_cast<TComponent *>(obj))
        c->Loaded();
}

void loadedTree(QObject *obj)
{
    // Looping over a copy keeps the iteration valid when a Loaded call adds children to this
    // parent.
    const QList<QObject *> children = obj->children();
    for (QObject *child : children)
        loadedTree(child);
    // Children come first, so a parent's Loaded finds its components already loaded.
    callLoaded(obj);
}

// A separate pass ahead of loadedTree, so the whole tree is marked before the first Loaded runs.
void markLoading(QObject *obj)
{
    if (auto *c = qobject_cast<TComponent *>(obj))
        c->SetLoading(true);
    for (QObject *child : obj->children())
        markLoading(child);
}

} // namespace classreg_cpp

// ------------------------------------------------------------- TTranslator

TTranslator::TTranslator() : classes_(true)
{
    classes_.SetSorted(false);
    // The base classes that exist without the window library.
    RegisterClass(TDataModule::ClassInfo(), [](QObject *owner) -> QObject * { return new TDataModule(owner); });
    // Gets this translator as an argument because the global pointer is still null while
    // GetTranslator constructs it; calling GetTranslator from in there would start another
    // construction.
    RegisterLocalizationClasses(this);
}

TTranslator::~TTranslator() = default;

void TTranslator::RegisterClass(TOrvClass cls, TComponentCreator creator)
{
    if (!cls || classes_.IndexOf(cls->Name()) >= 0)
        return;
    classes_.AddObject(cls->Name(), new TClassProperties(cls, std::move(creator)));
    if (IsTranslatableClass(cls, true))
        formClasses_.append(cls);
}

const TClassProperties *TTranslator::FindProperties(const QString &name) const
{
    const int i = classes_.IndexOf(name);
    return i < 0 ? nullptr : static_cast<const TClassProperties *>(classes_.GetObject(i));
}

TOrvClass TTranslator::FindClass(const QString &name) const
{
    const TClassProperties *p = FindProperties(name);
    return p ? p->Class : nullptr;
}

QObject *TTranslator::CreateTestInstance(TOrvClass cls, QObject **instance)
{
    *instance = nullptr;
    TTestHostBuilder &b = classreg_cpp::hostBuilder();
    QObject *host = b ? b() : new classreg_cpp::TlcTestHost;
    host->setProperty(classreg_cpp::testHostProperty, true);
    // Tested without inheritance, so just the four base classes themselves stop here, even
    // TDataModule, which has a creator.
    if (!cls || IsTranslatableClass(cls, false))
        return host; // a base class has nothing of its own
    const TClassProperties *p = FindProperties(cls->Name());
    if (!p || !p->Creator)
        return host;
    // If the constructor throws, this frees the host along with the children already attached to
    // it, and *instance stays null.
    std::unique_ptr<QObject> owned(host);
    *instance = p->Creator(host);
    return owned.release();
}

TTranslator *GetTranslator()
{
    TTranslator *&t = classreg_cpp::translatorVar();
    if (!t)
        t = new TTranslator;
    return t;
}

// A later GetTranslator builds a new registry that holds only what the constructor registers;
// other classes must be registered again.
void FreeTranslator()
{
    delete classreg_cpp::translatorVar();
    classreg_cpp::translatorVar() = nullptr;
}

// ------------------------------------------------------------ class helpers

bool ClassInheritsFromName(TOrvClass cls, const QString &name)
{
    for (TOrvClass c = cls; c; c = c->Parent())
        if (c->Name() == name)
            return true;
    return false;
}

bool IsTranslatableClass(TOrvClass cls, bool withInheritance)
{
    static const QStringList bases{QStringLiteral("TFrame"), QStringLiteral("TForm"), QStringLiteral("TDataModule"),
                                   QStringLiteral("TPopupWindow")};
    // Without inheritance the step yields null, so cls alone is tested.
    for (TOrvClass c = cls; c; c = withInheritance ? c->Parent() : nullptr)
        if (bases.contains(c->Name()))
            return true;
    return false;
}

QString ClassNameOf(const QObject *obj)
{
    if (!obj)
        return QString();
    // The TObject name goes first because the meta-object of a class without Q_OBJECT names its
    // nearest base that has the macro.
    if (auto *o = dynamic_cast<const TObject *>(obj))
        return o->ClassName();
    return QString::fromLatin1(obj->metaObject()->className());
}

TOrvClass ClassTypeOf(const QObject *obj)
{
    return obj ? GetTranslator()->FindClass(ClassNameOf(obj)) : nullptr;
}

void SetTestHostBuilder(TTestHostBuilder builder) { classreg_cpp::hostBuilder() = std::move(builder); }

bool IsTestHost(const QObject *obj)
{
    return obj && obj->property(classreg_cpp::testHostProperty).toBool();
}

bool IsInsideTestForm(const QObject *obj)
{
    // The property is set after the builder has returned; until then only the class name can
    // identify a host.
    for (const QObject *o = obj ? obj->parent() : nullptr; o; o = o->parent())
        if (IsTestHost(o) || ClassNameOf(o) == QLatin1String("TlcTestForm"))
            return true;
    return false;
}

QList<QObject *> OwnedComponentsOf(const QObject *root)
{
    QList<QObject *> out;
    if (root)
        classreg_cpp::collectOwned(root, out);
    return out;
}

void RunLoadedPhase(QObject *root)
{
    classreg_cpp::markLoading(root);
    classreg_cpp::loadedTree(root);
}

void RunFactoryPhases(QObject *root)
{
    RunLoadedPhase(root);
    // A root without this interface gets the Loaded phase alone.
    if (auto *form = dynamic_cast<IOrvFormObject *>(root))
        form->DoFormCreate();
}

// ------------------------------------------------------------- TDataModule

namespace classreg_cpp {

QList<TDataModule *> &liveDataModules()
{
    static QList<TDataModule *> list;
    return list;
}

} // namespace classreg_cpp

// Listing happens in the constructor, so test instances and modules still waiting for the later
// phases appear in the list too.
TDataModule::TDataModule(QObject *owner) : TComponent(owner) { classreg_cpp::liveDataModules().append(this); }

TDataModule::~TDataModule() { classreg_cpp::liveDataModules().removeOne(this); }

QList<TDataModule *> ApplicationDataModules() { return classreg_cpp::liveDataModules(); }

void TDataModule::Loaded() { TComponent::Loaded(); }

void TDataModule::DoFormCreate()
{
    FormCreate();
    if (OnCreate)
        OnCreate(this);
}
