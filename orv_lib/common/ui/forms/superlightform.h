#pragma once
// The root of the framework's form classes.  A super light form inherits the
// help context of the window that was active when it was made, answers F1
// itself (the first control up the parent chain with help decides the
// topic), and gets a presenter from a process-wide locator, so that a
// presenter class registered for a form class can take over the form's
// behaviour without the form knowing it.  No presenter class is registered
// by the framework: every form gets the null presenter, which only wraps the
// form's presenter event.
//
// Help of a widget lives in its properties "HelpContext" (int), "HelpType"
// ("htContext" or "htKeyword") and "HelpKeyword" (string).

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtCore/QMap>
#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QAction;
class QMetaObject;
class TLC;
class TSuperOrvLightForm;

// ------------------------------------------------------------- help

int GetHelpContext(const QWidget *W);
QString GetHelpKeyword(const QWidget *W);
bool IsKeywordHelp(const QWidget *W);
void SetHelpContext(QWidget *W, int Context);
void SetHelpKeyword(QWidget *W, const QString &Keyword);

// One request for help: a context number or a keyword; Popup when the form
// asks for a popup topic at Position (screen coordinates).
struct TOrvHelpRequest {
    int Context = 0;
    QString Keyword;
    bool Popup = false;
    QPoint Position;
};
// The application's help viewer (the program installs one); requests are
// dropped without it.
using TOrvHelpHandler = std::function<void(const TOrvHelpRequest &Request)>;
void SetOrvHelpHandler(const TOrvHelpHandler &Handler);

// The first widget from W up its parents with help (a context other than 0,
// or a keyword for keyword help); nullptr when none.
QWidget *FindHelpControl(QWidget *W);

// -------------------------------------------------------- presenters

class IOrvPresenter
{
public:
    static constexpr TIID IID{0x9C64F534, 0xB667, 0x42A8, 0xA4, 0x79, 0x0A, 0xCA, 0xF6, 0x77, 0x16, 0xF7};
    virtual ~IOrvPresenter() = default;
    virtual void GetName(QString &Name) const = 0;
    virtual void Attach(QWidget *View) = 0;
    virtual void Detach(QWidget *View) = 0;
    virtual bool IsName(const QString &Name) const = 0;
};
using IOrvPresenterPtr = std::shared_ptr<IOrvPresenter>;

class IOrvPresenterView
{
public:
    static constexpr TIID IID{0xE8B6D015, 0x0454, 0x42CB, 0x96, 0x29, 0xB6, 0x10, 0x0A, 0x89, 0x95, 0x81};
    virtual ~IOrvPresenterView() = default;
    virtual void GetPresenterEvent(TNotifyEvent &Event) const = 0;
    virtual void SetPresenterEvent(const TNotifyEvent &Event) = 0;
};

// Told when the view fires its presenter event and when it is detached.
class IOrvPresenterListener
{
public:
    virtual ~IOrvPresenterListener() = default;
    virtual void Notify(TObject *View) = 0;
    virtual void Detached(QWidget *View) = 0;
};

class TFormPresenter;

// Intercepts a view's events on behalf of its presenter.
class TPresentEventInterceptor : public TObject
{
public:
    explicit TPresentEventInterceptor(TFormPresenter *Presenter) : Presenter(Presenter) {}
    virtual bool Accepts(QWidget *) { return false; }
    virtual void Intercept(QWidget *) {}
    TFormPresenter *Presenter;
};

// Wraps the view's presenter event: the saved handler first, then the
// presenter's listener.
class TOrvViewEventInterceptor : public TPresentEventInterceptor
{
public:
    using TPresentEventInterceptor::TPresentEventInterceptor;
    bool Accepts(QWidget *View) override;
    void Intercept(QWidget *View) override;
    TNotifyEvent SavedEvent;
};

using TPresentEventInterceptorFactory = std::function<std::unique_ptr<TPresentEventInterceptor>(TFormPresenter *)>;

class TFormPresenter : public TOrvInterfacedObject, public IOrvPresenter
{
public:
    TFormPresenter(int Param, const QString &Name, QWidget *View);
    ~TFormPresenter() override;
    bool Supports(const TIID &iid) const override;

    void GetName(QString &Value) const override { Value = Name; }
    bool IsName(const QString &Value) const override;
    void Attach(QWidget *View) override;
    void Detach(QWidget *View) override;

    QString Name;
    int Param;
    QWidget *View;
    std::unique_ptr<TPresentEventInterceptor> Interceptor;
    std::shared_ptr<IOrvPresenterListener> Listener;

protected:
    // Called by descendants' constructors to choose their interceptor.
    void SetInterceptor(std::unique_ptr<TPresentEventInterceptor> I) { Interceptor = std::move(I); }
};

class TNullFormPresenter : public TFormPresenter
{
public:
    TNullFormPresenter(int Param, const QString &Name, QWidget *View);
};

// A presenter class: its name and how to make one.
struct TFormPresenterClass {
    QString ClassName;
    std::function<std::shared_ptr<TFormPresenter>(int Param, const QString &Name, QWidget *View)> Create;
};
using TFormPresenterClassRef = const TFormPresenterClass *;

class IOrvPresenterBuilder
{
public:
    static constexpr TIID IID{0xCDF6FD87, 0x78A3, 0x4732, 0xB3, 0x22, 0xCB, 0x00, 0x72, 0x39, 0x78, 0x07};
    virtual ~IOrvPresenterBuilder() = default;
    virtual bool CanBuild(const QString &Name, TFormPresenterClassRef PresenterClass) = 0;
    virtual void Build(int Param, QWidget *View, IOrvPresenterPtr &Presenter, TFormPresenterClassRef PresenterClass,
                       const QString &Name) = 0;
};

// A factory of presenters registered under a name with the builder; one
// object per factory is made on first use and kept.
class TFormPresenterFactory : public TObject
{
public:
    explicit TFormPresenterFactory(const QString &Name) : Name(Name) {}
    virtual IOrvPresenterPtr Make(int Param, QWidget *View, TFormPresenterClassRef PresenterClass) = 0;
    QString Name;
};
using TFormPresenterFactoryClass = std::function<std::unique_ptr<TFormPresenterFactory>(const QString &Name)>;

class TFormPresenterBuilder : public TOrvInterfacedWithoutRefCountObject, public IOrvPresenterBuilder
{
public:
    static TFormPresenterBuilder &Instance();
    static void FinalizeInstance();
    bool Supports(const TIID &iid) const override;

    // Factories by name (names ignore case).
    void RegisterFactory(const QString &Name, const TFormPresenterFactoryClass &Factory);
    bool CanBuild(const QString &Name, TFormPresenterClassRef PresenterClass) override;
    void Build(int Param, QWidget *View, IOrvPresenterPtr &Presenter, TFormPresenterClassRef PresenterClass,
               const QString &Name) override;

private:
    QMap<QString, std::pair<QString, TFormPresenterFactoryClass>> factories_;
    QMap<QString, std::shared_ptr<TFormPresenterFactory>> instances_;
};

class IOrvPresenterRegistry
{
public:
    static constexpr TIID IID{0x57F3367F, 0x24C7, 0x41AB, 0xA4, 0x77, 0x6C, 0x74, 0xEA, 0x8B, 0x31, 0xA8};
    virtual ~IOrvPresenterRegistry() = default;
    virtual void Register(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass) = 0;
    virtual bool Unregister(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass) = 0;
};

class IOrvPresenterBuilderSetup
{
public:
    static constexpr TIID IID{0xF0BB2933, 0x9A5A, 0x46EC, 0xB7, 0x4D, 0x7A, 0xDB, 0x28, 0x28, 0xBC, 0x0B};
    virtual ~IOrvPresenterBuilderSetup() = default;
    virtual void SetBuilder(IOrvPresenterBuilder *Builder) = 0;
};

class TFormPresenterLocator : public TOrvInterfacedWithoutRefCountObject,
                              public IOrvPresenterRegistry,
                              public IOrvPresenterBuilderSetup
{
public:
    static TFormPresenterLocator &Instance();
    static void FinalizeInstance();
    bool Supports(const TIID &iid) const override;

    // The presenter class registered for the view's class (or the nearest
    // ancestor) built by the builder; else a new null presenter.
    void GetPresenter(int Param, QWidget *View, IOrvPresenterPtr &Presenter);
    // Both must be given; a pair already registered is not added again.
    void Register(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass) override;
    bool Unregister(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass) override;
    // nullptr: the process-wide builder.
    void SetBuilder(IOrvPresenterBuilder *Builder) override;

private:
    IOrvPresenterBuilder *builder_ = nullptr;
    QList<std::pair<const QMetaObject *, TFormPresenterClassRef>> map_;
};

// --------------------------------------------------------------- the form

// Built like every form through the factory (CreateForm<T>): the
// constructor makes the widgets and the constant table SLC and notes the
// help context of the window active at that moment; Loaded (phase 2) runs
// after the components' own Loaded (the TLC translates the form and applies
// the help-context map) and takes the inherited help context when the form
// has none of its own, attaches the presenter and re-sends the control
// texts; FormCreate (phase 3) is the descendant's.
//
// A descendant declares ORV_COMPONENT_CLASS(TMyForm, TSuperOrvLightForm),
// has a constructor taking the parent widget that only builds widgets, is
// registered once with RegisterFormClass<TMyForm>() and is made with
// CreateForm<TMyForm>(); its Loaded calls TSuperOrvLightForm::Loaded first.
class TSuperOrvLightForm : public TForm, public IOrvPresenterView
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TSuperOrvLightForm, TForm)
public:
    explicit TSuperOrvLightForm(QWidget *Owner = nullptr);
    ~TSuperOrvLightForm() override;

    void Loaded() override;

    virtual bool UsesPresenter() const { return true; }
    virtual void SetPresenter(const IOrvPresenterPtr &P);
    virtual void DoPresenterEvent();
    IOrvPresenterPtr Presenter() const { return presenter_; }

    void GetPresenterEvent(TNotifyEvent &Event) const override { Event = PresenterEvent; }
    void SetPresenterEvent(const TNotifyEvent &Event) override { PresenterEvent = Event; }

    // Help asked for a control (F1, or a click in "What's this?" mode): the
    // help of the first control up its parents with help; the focused
    // control when Control is nullptr.  True when a topic was asked.
    bool ShowContextHelp(QWidget *Control = nullptr);
    // Help asked for a menu item (F1 while the item is highlighted): the
    // item's help context, looked up in the form's main menu, else in the
    // form's pop-up menus.  True when the item is one of the form's.
    bool ShowMenuItemHelp(QAction *Item);
    // The help context of a menu item (property "HelpContext").
    static int MenuItemHelpContext(const QAction *Item);
    static void SetMenuItemHelpContext(QAction *Item, int Context);

    TNotifyEvent PresenterEvent;
    int SavedHelpContext = 0;
    TLC *SLC;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void askHelp(int Context, const QString &Keyword, const QPoint &Position);
    IOrvPresenterPtr presenter_;
};

// The translation hook of the light forms: a form without a help context
// of its own takes the inherited one (the help-context map applied
// afterwards wins); never ends the translation.  InstallFormTranslation
// installs it.
void InstallSuperLightFormTranslationHook();
