#include "orv_lib/common/ui/forms/superlightform.h"

#include "orv_lib/common/ui/sys/shellui.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace superlightform_cpp {

TOrvHelpHandler &helpHandler()
{
    static TOrvHelpHandler h;
    return h;
}

TFormPresenterBuilder *builder = nullptr;
bool builderDestroyed = false;
TFormPresenterLocator *locator = nullptr;
bool locatorDestroyed = false;

struct Finalizer {
    ~Finalizer()
    {
        TFormPresenterLocator::FinalizeInstance();
        TFormPresenterBuilder::FinalizeInstance();
    }
};
Finalizer finalizer;

} // namespace superlightform_cpp

// ------------------------------------------------------------- help

int GetHelpContext(const QWidget *W)
{
    return W ? W->property("HelpContext").toInt() : 0;
}

QString GetHelpKeyword(const QWidget *W)
{
    return W ? W->property("HelpKeyword").toString() : QString();
}

bool IsKeywordHelp(const QWidget *W)
{
    return W && W->property("HelpType").toString() == QLatin1String("htKeyword");
}

void SetHelpContext(QWidget *W, int Context)
{
    if (!W)
        return;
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
    superlightform_cpp::helpHandler() = Handler;
}

QWidget *FindHelpControl(QWidget *W)
{
    for (; W; W = W->parentWidget()) {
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
    view->GetPresenterEvent(SavedEvent);
    view->SetPresenterEvent([this](TObject *sender) {
        if (SavedEvent)
            SavedEvent(sender);
        if (Presenter->Listener)
            Presenter->Listener->Notify(sender);
    });
}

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
    SetInterceptor(std::make_unique<TOrvViewEventInterceptor>(this));
}

TFormPresenterBuilder &TFormPresenterBuilder::Instance()
{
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
    superlightform_cpp::builderDestroyed = true;
}

bool TFormPresenterBuilder::Supports(const TIID &iid) const
{
    return iid == IOrvPresenterBuilder::IID || TOrvInterfacedWithoutRefCountObject::Supports(iid);
}

void TFormPresenterBuilder::RegisterFactory(const QString &Name, const TFormPresenterFactoryClass &Factory)
{
    factories_.insert(Name.toUpper(), {Name, Factory});
}

bool TFormPresenterBuilder::CanBuild(const QString &Name, TFormPresenterClassRef PresenterClass)
{
    return PresenterClass && PresenterClass->Create && factories_.contains(Name.toUpper());
}

void TFormPresenterBuilder::Build(int Param, QWidget *View, IOrvPresenterPtr &Presenter,
                                  TFormPresenterClassRef PresenterClass, const QString &Name)
{
    Presenter.reset();
    const QString key = Name.toUpper();
    auto f = factories_.constFind(key);
    if (f == factories_.constEnd())
        return;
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
    if (!Presenter)
        Presenter = std::make_shared<TNullFormPresenter>(Param, QString(), View);
}

void TFormPresenterLocator::Register(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass)
{
    if (!FormClass || !PresenterClass)
        throw EInvalidArgument(QStringLiteral("TFormPresenterLocator.Register : FormClass is not assigned"));
    if (!map_.contains({FormClass, PresenterClass}))
        map_.append({FormClass, PresenterClass});
}

bool TFormPresenterLocator::Unregister(const QMetaObject *FormClass, TFormPresenterClassRef PresenterClass)
{
    return map_.removeOne({FormClass, PresenterClass});
}

void TFormPresenterLocator::SetBuilder(IOrvPresenterBuilder *Builder)
{
    if (Builder != builder_)
        builder_ = Builder;
}

// --------------------------------------------------------------- the form

TSuperOrvLightForm::TSuperOrvLightForm(QWidget *Owner) : QWidget(Owner)
{
    SavedHelpContext = GetHelpContext(QApplication::activeWindow());
    resize(870, 640);
    setWindowTitle(QStringLiteral("SuperOrvLightForm"));
}

TSuperOrvLightForm::~TSuperOrvLightForm()
{
    if (presenter_)
        presenter_->Detach(this);
}

void TSuperOrvLightForm::Loaded()
{
    if (SavedHelpContext != 0 && GetHelpContext(this) == 0)
        SetHelpContext(this, SavedHelpContext);
    if (UsesPresenter()) {
        IOrvPresenterPtr p;
        TFormPresenterLocator::Instance().GetPresenter(0, this, p);
        if (p != presenter_)
            SetPresenter(p);
    }
    ResyncControlTexts(this);
}

void TSuperOrvLightForm::SetPresenter(const IOrvPresenterPtr &P)
{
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

bool TSuperOrvLightForm::ShowContextHelp(QWidget *Control)
{
    QWidget *start = Control ? Control : focusWidget();
    if (!start)
        start = this;
    QWidget *w = FindHelpControl(start);
    if (!w)
        return false;
    TOrvHelpRequest r;
    if (IsKeywordHelp(w))
        r.Keyword = GetHelpKeyword(w);
    else
        r.Context = GetHelpContext(w);
    r.Popup = r.Keyword.isEmpty() && (windowFlags() & Qt::WindowContextHelpButtonHint);
    r.Position = w->mapToGlobal(QPoint(0, 0));
    if (const auto &h = superlightform_cpp::helpHandler())
        h(r);
    return true;
}

void TSuperOrvLightForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowContextHelp(nullptr);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
