/*
 * Turns requests for help into topics and gives each light form its presenter. A help request
 * starts at a widget or a menu item, is resolved through dynamic properties and ends in one
 * process-wide handler. When a form is loaded it asks the locator for a presenter: the locator
 * matches the form's class chain against its registrations, lets the builder make the match, and
 * falls back to a null presenter. The form then attaches the result, which may wrap the form's
 * presenter event. Locator and builder are made on first use and freed during static destruction.
 */
#include "orv_lib/common/ui/forms/superlightform.h"

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/sys/shellui.h"

#include <QtGui/QAction>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace superlightform_cpp {

// The function-local static is built on the first call, so a handler can be set even while other
// units are still running their static initialisers.
TOrvHelpHandler &helpHandler()
{
    static TOrvHelpHandler h;
    return h;
}

// Plain pointers and flags need no constructor or destructor, so they stay readable during
// start-up and after the finalizer has run. The flags tell "not made yet" from "already
// destroyed", which a null pointer alone could not.
TFormPresenterBuilder *builder = nullptr;
bool builderDestroyed = false;
TFormPresenterLocator *locator = nullptr;
bool locatorDestroyed = false;

// The locator goes first because it is the one that calls the builder.
struct Finalizer {
    ~Finalizer()
    {
        TFormPresenterLocator::FinalizeInstance();
        TFormPresenterBuilder::FinalizeInstance();
    }
};
Finalizer finalizer;

// F1 in an open menu: the highlighted item's help, asked of the light form
// that owns the menu.  One filter on the application serves every form.
class TMenuHelpFilter : public QObject
{
public:
    using QObject::QObject;
    // As a filter on the application this sees the events of other objects too, so the tests run
    // from cheap to costly, and false lets the event go on to its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu || !menu->activeAction())
            return false;
        // A submenu reaches its form through its parent menus. The nearest light form decides; if
        // it does not know the item it returns false and F1 is delivered as usual.
        for (QObject *o = menu->parent(); o; o = o->parent())
            if (auto *form = dynamic_cast<TSuperOrvLightForm *>(o))
                return form->ShowMenuItemHelp(menu->activeAction());
        return false;
    }
};

void installMenuHelpFilter()
{
    static QObject *filter = nullptr;
    // Without an application object nothing is stored in the static, so the next form tries again.
    // The application becomes the filter's parent and frees it.
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TMenuHelpFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// Item among the actions of the menu (or menu bar) W, at any depth.
bool menuHolds(const QWidget *W, const QAction *Item, int depth = 0)
{
    // The depth limit ends the recursion if menus contain one another; the first menu counts as
    // depth 0, so depths 0 to 32 are searched.
    if (!W || depth > 32)
        return false;
    for (const QAction *a : W->actions()) {
        if (a == Item)
            return true;
        if (a->menu() && menuHolds(a->menu(), Item, depth + 1))
            return true;
    }
    return false;
}

bool inheritedHelpHook(TComponentTranslator *translator)
{
    // Other translated components fail the cast and are left alone. With a saved context of 120, a
    // form at 0 becomes 120, while a form at 45 keeps 45.
    auto *form = dynamic_cast<TSuperOrvLightForm *>(translator->Instance);
    if (form && form->SavedHelpContext != 0 && GetHelpContext(form) == 0)
        SetHelpContext(form, form->SavedHelpContext);
    return false;
}

} // namespace superlightform_cpp

void InstallSuperLightFormTranslationHook()
{
    // Repeated calls must not register the hook twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterTranslationHook(&superlightform_cpp::inheritedHelpHook);
}

// ------------------------------------------------------------- help

int GetHelpContext(const QWidget *W)
{
    // A property that was never set converts to 0, so "no help" and context 0 are the same thing
    // everywhere here.
    return W ? W->property("HelpContext").toInt() : 0;
}

QString GetHelpKeyword(const QWidget *W)
{
    return W ? W->property("HelpKeyword").toString() : QString();
}

bool IsKeywordHelp(const QWidget *W)
{
    // A widget without the type property counts as context help.
    return W && W->property("HelpType").toString() == QLatin1String("htKeyword");
}

void SetHelpContext(QWidget *W, int Context)
{
    if (!W)
        return;
    // Both properties are written together, because the type decides which value FindHelpControl
    // looks at. An older keyword stays stored but no longer counts.
    W->setProperty("HelpContext", Context);
    W->setProperty("HelpType", QStringLiteral("htContext"));
}

void SetHelpKeyword(QWidget *W, const QString &Keyword)
{
    if (!W)
        return;
    W->setProperty("HelpKeyword", Keyword);
    W->setProperty("HelpType", QStringLiteral("htKeyword"));
}

void SetOrvHelpHandler(const TOrvHelpHandler &Handler)
{
    // An empty handler switches help off, since askHelp tests it before calling.
    superlightform_cpp::helpHandler() = Handler;
}

QWidget *FindHelpControl(QWidget *W)
{
    // parentWidget also leads from a window to its owner, so a form without help can be answered
    // by the help of the window that owns it.
    for (; W; W = W->parentWidget()) {
        // The type picks the test: a keyword widget with an empty keyword is passed over even if
        // it has a context number. For a button without help in a group box with 300 on a form
        // with 10, the group box is returned.
        if (IsKeywordHelp(W) ? !GetHelpKeyword(W).isEmpty() : GetHelpContext(W) != 0)
            return W;
    }
    return nullptr;
}

// -------------------------------------------------------- presenters

bool TOrvViewEventInterceptor::Accepts(QWidget *View)
{
    return dynamic_cast<IOrvPresenterView *>(View) != nullptr;
}

void TOrvViewEventInterceptor::Intercept(QWidget *View)
{
    auto *view = dynamic_cast<IOrvPresenterView *>(View);
    if (!view)
        return;
    // The old handler must be read before the next statement replaces it, or the lambda would have
    // nothing to pass the event on to.
    view->GetPresenterEvent(SavedEvent);
    // The listener is looked up at each firing, so one assigned after attaching is notified too.
    // The lambda keeps a pointer to this interceptor, which must therefore exist whenever the view
    // fires.
    view->SetPresenterEvent([this](TObject *sender) {
        if (SavedEvent)
            SavedEvent(sender);
        if (Presenter->Listener)
            Presenter->Listener->Notify(sender);
    });
}

// The default interceptor accepts no view, so a plain presenter leaves the view's event untouched
// until a descendant chooses another interceptor.
TFormPresenter::TFormPresenter(int Param, const QString &Name, QWidget *View)
    : Name(Name), Param(Param), View(View), Interceptor(std::make_unique<TPresentEventInterceptor>(this))
{
}

TFormPresenter::~TFormPresenter() = default;

bool TFormPresenter::Supports(const TIID &iid) const
{
    return iid == IOrvPresenter::IID || TOrvInterfacedObject::Supports(iid);
}

bool TFormPresenter::IsName(const QString &Value) const
{
    return Value.compare(Name, Qt::CaseInsensitive) == 0;
}

void TFormPresenter::Attach(QWidget *V)
{
    if (Interceptor && Interceptor->Accepts(V))
        Interceptor->Intercept(V);
    // The listener gets a first notification at once, before any event is fired. The cast yields
    // null for a widget that is not a TObject.
    if (Listener)
        Listener->Notify(dynamic_cast<TObject *>(V));
}

void TFormPresenter::Detach(QWidget *V)
{
    if (Listener)
        Listener->Detached(V);
}

TNullFormPresenter::TNullFormPresenter(int Param, const QString &Name, QWidget *View)
    : TFormPresenter(Param, Name, View)
{
    // This has to be in place before Attach, which is where the interceptor is consulted.
    SetInterceptor(std::make_unique<TOrvViewEventInterceptor>(this));
}

TFormPresenterBuilder &TFormPresenterBuilder::Instance()
{
    // Throwing here keeps a late caller from making a second instance that the finalizer would no
    // longer free.
    if (superlightform_cpp::builderDestroyed)
        throw EAssertionFailed(QStringLiteral("TFormPresenterBuilder.Instance was destroyed"));
    if (!superlightform_cpp::builder)
        superlightform_cpp::builder = new TFormPresenterBuilder();
    return *superlightform_cpp::builder;
}

void TFormPresenterBuilder::FinalizeInstance()
{
    delete superlightform_cpp::builder;
    superlightform_cpp::builder = nullptr;
    // Set even if no builder was ever made, so first use after finalization is refused as well.
    superlightform_cpp::builderDestroyed = true;
}

bool TFormPresenterBuilder::Supports(const TIID &iid) const
{
    return iid == IOrvPresenterBuilder::IID || TOrvInterfacedWithoutRefCountObject::Supports(iid);
}

void TFormPresenterBuilder::RegisterFactory(const QString &Name, const TFormPresenterFactoryClass &Factory)
{
    // The upper-case key makes lookups ignore case, while the value keeps the spelling as
    // registered for the factory's constructor. Registering a name again replaces its entry.
    factories_.insert(Name.toUpper(), {Name, Factory});
}

bool TFormPresenterBuilder::CanBuild(const QString &Name, TFormPresenterClassRef PresenterClass)
{
    // Three things are needed: a presenter class, a non-empty Create in it, and a factory under
    // this name.
    return PresenterClass && PresenterClass->Create && factories_.contains(Name.toUpper());
}

void TFormPresenterBuilder::Build(int Param, QWidget *View, IOrvPresenterPtr &Presenter,
                                  TFormPresenterClassRef PresenterClass, const QString &Name)
{
    // Cleared first, so that a caller sees null rather than an old presenter if nothing can be
    // built.
    Presenter.reset();
    const QString key = Name.toUpper();
    auto f = factories_.constFind(key);
    if (f == factories_.constEnd())
        return;
    // The reference points into the map, so a factory made below is kept for later calls. If the
    // maker returns null the slot stays empty and the next call tries again.
    std::shared_ptr<TFormPresenterFactory> &inst = instances_[key];
    if (!inst)
        inst = f->second(f->first);
    if (inst)
        Presenter = inst->Make(Param, View, PresenterClass);
}

TFormPresenterLocator &TFormPresenterLocator::Instance()
{
    if (superlightform_cpp::locatorDestroyed)
        throw EAssertionFailed(QStringLiteral("TFormPresenterLocator.Instance was destroyed"));
    if (!superlightform_cpp::locator)
        superlightform_cpp::locator = new TFormPresenterLocator();
    return *superlightform_cpp::locator;
}

void TFormPresenterLocator::FinalizeInstance()
{
    delete superlightform_cpp::locator;
    superlightform_cpp::locator = nullptr;
    superlightform_cpp::locatorDestroyed = true;
}

bool TFormPresenterLocator::Supports(const TIID &iid) const
{
    return iid == IOrvPresenterRegistry::IID || iid == IOrvPresenterBuilderSetup::IID ||
           TOrvInterfacedWithoutRefCountObject::Supports(iid);
}

void TFormPresenterLocator::GetPresenter(int Param, QWidget *View, IOrvPresenterPtr &Presenter)
{
    Presenter.reset();
    TFormPresenterClassRef cls = nullptr;
    QString name;
    // Goes from the view's own class towards its bases and stops at the first registered one. If
    // only a base class is registered, the name handed to the builder is that of the base, so the
    // factory must be registered under that name. Of several entries for one class the earliest
    // wins.
    for (const QMetaObject *mo = View ? View->metaObject() : nullptr; mo && !cls; mo = mo->superClass()) {
        for (const auto &e : map_) {
            if (e.first == mo) {
                cls = e.second;
                name = QString::fromLatin1(mo->className());
                break;
            }
        }
    }
    if (cls) {
        IOrvPresenterBuilder *b = builder_ ? builder_ : &TFormPresenterBuilder::Instance();
        if (b->CanBuild(name, cls))
            b->Build(Param, View, Presenter, cls, name);
    }
    // Covers a class without registration, a builder that refuses and a build that gave nothing,
    // so the caller gets a presenter in each case.
    if (!Presenter)
        Presenter = std::make_shared<TNullFormPresenter>(Param, QString(), View);
}

void TFormPresenterLocator::Register(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass)
{
    if (!FormClass || !PresenterClass)
        throw EInvalidArgument(QStringLiteral("TFormPresenterLocator.Register : FormClass is not assigned"));
    // The whole pair is compared, so one form class may have several presenter classes;
    // GetPresenter takes the next one once the earlier is unregistered.
    if (!map_.contains({FormClass, PresenterClass}))
        map_.append({FormClass, PresenterClass});
}

bool TFormPresenterLocator::Unregister(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass)
{
    return map_.removeOne({FormClass, PresenterClass});
}

void TFormPresenterLocator::SetBuilder(IOrvPresenterBuilder *Builder)
{
    // The pointer is stored without ownership, so the builder must outlive its use here or be
    // reset with null first.
    if (Builder != builder_)
        builder_ = Builder;
}

// --------------------------------------------------------------- the form

TSuperOrvLightForm::TSuperOrvLightForm(QWidget *Owner) : TForm(Owner), SLC(new TLC(this))
{
    // Has to be read now: once this form is shown, it may itself be the active window. Without an
    // active window the result is 0.
    SavedHelpContext = GetHelpContext(QApplication::activeWindow());
    SLC->SetName(QStringLiteral("SLC"));
    resize(870, 640);
    setWindowTitle(QStringLiteral("SuperOrvLightForm"));
    superlightform_cpp::installMenuHelpFilter();
}

TSuperOrvLightForm::~TSuperOrvLightForm()
{
    // The presenter may be shared and outlive the form, so its listener is told while the widget
    // still exists.
    if (presenter_)
        presenter_->Detach(this);
}

void TSuperOrvLightForm::Loaded()
{
    TForm::Loaded();
    // The help-context map's entry of the class wins; otherwise a form
    // without a topic of its own takes the one of the window that was
    // active when it was made (the translation hook has done so already
    // when a language translated the form).
    if (const qint32 mapped = GetHelpContextByClass(ClassName()); mapped != 0)
        SetHelpContext(this, mapped);
    else if (SavedHelpContext != 0 && GetHelpContext(this) == 0)
        SetHelpContext(this, SavedHelpContext);
    // A descendant that returns false from UsesPresenter stays without a presenter.
    if (UsesPresenter()) {
        IOrvPresenterPtr p;
        TFormPresenterLocator::Instance().GetPresenter(0, this, p);
        // Setting the same object again would detach and attach it for nothing.
        if (p != presenter_)
            SetPresenter(p);
    }
    ResyncControlTexts(this);
}

void TSuperOrvLightForm::SetPresenter(const IOrvPresenterPtr &P)
{
    // The old presenter is detached while it is still held; a null P simply leaves the form
    // without one.
    if (presenter_)
        presenter_->Detach(this);
    presenter_ = P;
    if (presenter_)
        presenter_->Attach(this);
}

void TSuperOrvLightForm::DoPresenterEvent()
{
    if (PresenterEvent)
        PresenterEvent(this);
}

void TSuperOrvLightForm::askHelp(int Context, const QString &Keyword, const QPoint &Position)
{
    TOrvHelpRequest r;
    r.Context = Context;
    r.Keyword = Keyword;
    // A form with the help button in its caption shows context topics as
    // pop-ups at the position.
    r.Popup = Keyword.isEmpty() && (windowFlags() & Qt::WindowContextHelpButtonHint);
    r.Position = Position;
    // Without a handler the request is dropped, yet the callers still return true, as a topic was
    // found.
    if (const auto &h = superlightform_cpp::helpHandler())
        h(r);
}

bool TSuperOrvLightForm::ShowContextHelp(QWidget *Control)
{
    // The search starts at the given control, else at the focused one, else at the form itself.
    QWidget *start = Control ? Control : focusWidget();
    if (!start)
        start = this;
    QWidget *w = FindHelpControl(start);
    if (!w)
        return false;
    // The position is the top left corner of the widget that owns the topic, not of the one where
    // the search began.
    if (IsKeywordHelp(w))
        askHelp(0, GetHelpKeyword(w), w->mapToGlobal(QPoint(0, 0)));
    else
        askHelp(GetHelpContext(w), QString(), w->mapToGlobal(QPoint(0, 0)));
    return true;
}

int TSuperOrvLightForm::MenuItemHelpContext(const QAction *Item)
{
    return Item ? Item->property("HelpContext").toInt() : 0;
}

void TSuperOrvLightForm::SetMenuItemHelpContext(QAction *Item, int Context)
{
    if (Item)
        Item->setProperty("HelpContext", Context);
}

bool TSuperOrvLightForm::ShowMenuItemHelp(QAction *Item)
{
    if (!Item)
        return false;
    bool found = false;
    const QList<QMenuBar *> bars = findChildren<QMenuBar *>();
    // The first menu bar found among the children is taken as the main menu.
    QMenuBar *mainMenu = bars.isEmpty() ? nullptr : bars.first();
    if (mainMenu)
        found = superlightform_cpp::menuHolds(mainMenu, Item);
    if (!found) {
        // Reached for items outside the main menu, such as those of pop-up menus.
        for (QMenu *m : findChildren<QMenu *>()) {
            if (superlightform_cpp::menuHolds(m, Item)) {
                found = true;
                break;
            }
        }
    }
    if (!found)
        return false;
    // An item without a context is still asked for, with 0; the result says that the item belongs
    // to this form, which makes the menu filter consume F1.
    askHelp(MenuItemHelpContext(Item), QString(), mapToGlobal(QPoint(0, 0)));
    return true;
}

void TSuperOrvLightForm::keyPressEvent(QKeyEvent *event)
{
    // F1 arrives here when the focused child did not take it. It is accepted even if no topic was
    // found, so it does not travel on to a parent.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowContextHelp(nullptr);
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

bool TSuperOrvLightForm::event(QEvent *event)
{
    // "What's this?" mode (the caption's help button): the click reaches the
    // form when no control under it answered; the control under the point
    // decides the topic.
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) {
        auto *he = static_cast<QHelpEvent *>(event);
        // A click on bare form background has no child under it, and the form itself is used.
        QWidget *at = childAt(he->pos());
        QWidget *w = FindHelpControl(at ? at : this);
        if (!w) {
            event->ignore();
            return false;
        }
        // The query event just asks whether there would be help; accepting it is the answer, and
        // no topic is opened.
        if (event->type() == QEvent::WhatsThis)
            ShowContextHelp(w);
        event->accept();
        return true;
    }
    return TForm::event(event);
}
