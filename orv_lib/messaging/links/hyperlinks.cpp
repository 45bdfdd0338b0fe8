/*
 * Keeps the registry of link types, converts between target strings and typed links, and activates
 * links. A target is split at its separator, its prefix is looked up in the link centre, and the
 * type found supplies captions, browsing and activation through its handlers. One static state
 * holds the current centre, the set-up callback and the message description hook, so the last two
 * can be installed before a centre exists and outlive it. Types enter the registry in their
 * constructor and leave it in their destructor.
 */
#include "orv_lib/messaging/links/hyperlinks.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <memory>

namespace hyperlinks_cpp {

const QString separator = QStringLiteral("://");

struct TState {
    TLinkCenter *center = nullptr;
    std::function<void(TLinkCenter *)> setup;
    TDescribeMessageHook describeMessage;
};

TState &state()
{
    static TState s;
    return s;
}

} // namespace hyperlinks_cpp

// ------------------------------------------------------------- TLinkType

TLinkType::TLinkType(QObject *Owner, const QString &Prefix) : TComponent(Owner), Prefix(Prefix)
{
    auto *center = dynamic_cast<TLinkCenter *>(Owner);
    (center ? center : LinkCenter())->RegisterLinkType(this);
}

// Goes through center_ and not LinkCenter(), which could create a new centre during shutdown. A
// type already unregistered has a null center_ and skips the call.
TLinkType::~TLinkType()
{
    if (center_)
        center_->UnregisterLinkType(this);
}

QString TLinkType::GetResourceCaption(const QString &Resource)
{
    QString result = Resource;
    if (OnGetResourceCaption) {
        try {
            OnGetResourceCaption(this, Resource, result);
        } catch (const Exception &) {
            // The handler may have changed result before it raised, so the plain resource is put
            // back.
            result = Resource;
        }
    }
    return result;
}

bool TLinkType::BrowseResource(QString &Resource, QObject *Editor)
{
    bool result = false;
    if (OnResourceBrowse)
        OnResourceBrowse(Resource, result, Editor);
    return result;
}

void TLinkType::InitResources()
{
    if (OnResourcesInit)
        OnResourcesInit(this);
}

// ------------------------------------------------------------ THyperLink

THyperLink::THyperLink(QObject *Editor, const QString &Target, const QString &Text, const QString &Hint)
    : Editor(Editor)
{
    SetTarget(Target, Text, Hint);
}

THyperLink::THyperLink(QObject *Editor, TLinkType *LinkType, const QString &Resource, const QString &Text,
                       const QString &Hint)
    : Resource(Resource), LinkType(LinkType), Editor(Editor), Text(Text), Hint(Hint)
{
}

// Splitting and lookup can both raise, and they come before the first assignment, so a refused
// target leaves the link as it was. The lookup creates the link centre if there is none yet.
void THyperLink::SetTarget(const QString &Target, const QString &Text, const QString &Hint)
{
    QString prefix, resource;
    SplitLinkTarget(Target, prefix, resource);
    TLinkType *type = nullptr;
    if (!LinkCenter()->FindLinkType(prefix, type))
        throw Exception(QStringLiteral("Invalid URL, prefix '") + prefix + QStringLiteral("' not found"));
    LinkType = type;
    Resource = resource;
    this->Text = Text;
    this->Hint = Hint;
}

QString THyperLink::GetTarget() const
{
    return (LinkType ? LinkType->Prefix : QString()) + hyperlinks_cpp::separator + Resource;
}

QString THyperLink::GetResourceCaption() const { return LinkType ? LinkType->GetResourceCaption(Resource) : Resource; }

void SplitLinkTarget(const QString &Target, QString &Prefix, QString &Resource)
{
    const qsizetype at = Target.indexOf(hyperlinks_cpp::separator);
    if (at <= 0)
        throw Exception(QStringLiteral("Invalid URL: ") + Target);
    Prefix = Target.left(at);
    Resource = Target.mid(at + hyperlinks_cpp::separator.size());
}

// ----------------------------------------------------------- TLinkCenter

TLinkCenter::TLinkCenter(QObject *Owner) : TDataModule(Owner)
{
    setObjectName(QStringLiteral("LinkCenter"));
    // The first centre takes the process-wide place; a further one leaves it alone and keeps a
    // registry of its own.
    if (!hyperlinks_cpp::state().center)
        hyperlinks_cpp::state().center = this;
    // The texts must exist before the types are made: their captions are read from here, and so is
    // the error for a duplicate prefix.
    LC = new TLC(this);
    LC->setObjectName(QStringLiteral("LC"));
    LC->SetConsts(QStringList{
        QStringLiteral("LinkTypeAlreadyRegistered=LinkType already registered. Prefix: "),
        QStringLiteral("NoLinktypes=No linktypes in linkcenter"),
        QStringLiteral("WebSite=WEB site"),
        QStringLiteral("File=File"),
        QStringLiteral("Message=Message"),
        QStringLiteral("FileCaptionTemplate=%s (in %s)"),
    });

    WebType = new TLinkType(this, QStringLiteral("http"));
    WebType->setObjectName(QStringLiteral("WebType"));
    WebType->Caption = LC->GetConstByName(QStringLiteral("WebSite"));
    WebType->Order = 101;
    WebType->AllowUserResources = true;
    WebType->CanBrowse = false;

    FileType = new TLinkType(this, QStringLiteral("file"));
    FileType->setObjectName(QStringLiteral("FileType"));
    FileType->Caption = LC->GetConstByName(QStringLiteral("File"));
    FileType->Order = 100;
    FileType->AllowUserResources = true;
    FileType->CanBrowse = true;
    FileType->OnGetResourceCaption = [this](TLinkType *, const QString &Resource, QString &Result) {
        // An empty resource gets an empty caption instead of the template with both places blank.
        Result = Resource.isEmpty() ? QString()
                                    : Format(LC->GetConstByName(QStringLiteral("FileCaptionTemplate")),
                                             ExtractFileName(Resource), ExtractFilePath(Resource));
    };

    MessageType = new TLinkType(this, QStringLiteral("message"));
    MessageType->setObjectName(QStringLiteral("MessageType"));
    MessageType->Caption = LC->GetConstByName(QStringLiteral("Message"));
    MessageType->Order = 102;
    MessageType->AllowUserResources = false;
    MessageType->CanBrowse = true;
    MessageType->OnGetResourceCaption = [](TLinkType *, const QString &Resource, QString &Result) {
        Result = Resource.isEmpty() ? QString() : DescribeLinkedMessage(StrToInt(Resource));
    };
}

TLinkCenter::~TLinkCenter()
{
    // Each deleted type removes itself from types_ through UnregisterLinkType, which is what ends
    // the loop. It has to run here, while types_ still exists; left to the base destructor, child
    // types would unregister from a registry already destroyed. Types with another owner are
    // deleted as well if they are registered here.
    while (!types_.empty())
        delete types_.back();
    if (hyperlinks_cpp::state().center == this)
        hyperlinks_cpp::state().center = nullptr;
}

void TLinkCenter::FormCreate()
{
    LastLinkTypeNode();
    // The constructor has already made the built-in types, so the set-up can attach handlers to
    // WebType, FileType and MessageType.
    if (hyperlinks_cpp::state().setup)
        hyperlinks_cpp::state().setup(this);
}

TCfgNode *TLinkCenter::LastLinkTypeNode()
{
    TCfgNode *recent = LocalConfig()->GetNode(QStringLiteral("Recent"));
    // Each node is defined just once, while it has no EditProps, so this can be called repeatedly.
    if (!recent->EditProps())
        recent->DefineGroup(QString());
    TCfgNode *node = recent->GetNode(QStringLiteral("LastLinkType"));
    if (!node->EditProps())
        node->DefineString(QStringLiteral("LastLinkType"), QString());
    return node;
}

void TLinkCenter::RegisterLinkType(TLinkType *Type)
{
    TLinkType *found = nullptr;
    // The check comes before any change, so a refused duplicate leaves the registry as it was and
    // the type without a centre.
    if (FindLinkType(Type->Prefix, found))
        throw Exception(LC->GetConstByName(QStringLiteral("LinkTypeAlreadyRegistered")) + Type->Prefix);
    types_.push_back(Type);
    Type->center_ = this;
}

void TLinkCenter::UnregisterLinkType(TLinkType *Type)
{
    const auto it = std::find(types_.begin(), types_.end(), Type);
    if (it == types_.end())
        return;
    types_.erase(it);
    Type->center_ = nullptr;
}

TLinkType *TLinkCenter::LinkTypes(int Index) const
{
    if (Index < 0 || Index >= LinkTypeCount())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), Index));
    return types_[size_t(Index)];
}

bool TLinkCenter::FindLinkType(const QString &Prefix, TLinkType *&Type) const
{
    for (TLinkType *t : types_)
        if (t->Prefix.compare(Prefix, Qt::CaseInsensitive) == 0) {
            Type = t;
            return true;
        }
    Type = nullptr;
    return false;
}

void TLinkCenter::SortLinkTypes()
{
    // Stable, so types of equal Order keep their registration order. The built-in types come out
    // as message (102), web (101), file (100).
    std::stable_sort(types_.begin(), types_.end(),
                     [](const TLinkType *a, const TLinkType *b) { return a->Order > b->Order; });
}

QString TLinkCenter::DefaultTarget() const
{
    if (types_.empty())
        throw Exception(LC->GetConstByName(QStringLiteral("NoLinktypes")));
    return types_.front()->Prefix + hyperlinks_cpp::separator + types_.front()->DefaultResource;
}

void TLinkCenter::Jump(QObject *Editor, const QString &Target)
{
    // An unknown prefix raises here, before either veto is asked. The link is freed on return, so
    // handlers must not keep the pointer.
    const auto link = std::make_unique<THyperLink>(Editor, Target, QString(), QString());
    bool canJump = true;
    if (OnCanJump) {
        OnCanJump(link.get(), canJump);
        if (!canJump)
            return;
    }
    // Read after the centre's handler, which may have given the link another target. LinkType is
    // null if the type has been deleted meanwhile, and the jump then ends quietly.
    TLinkType *type = link->LinkType;
    if (!type)
        return;
    if (type->OnCanJump) {
        type->OnCanJump(link.get(), canJump);
        if (!canJump)
            return;
    }
    if (type->OnLinkJump)
        type->OnLinkJump(link.get());
}

TLinkCenter *LinkCenter()
{
    hyperlinks_cpp::TState &s = hyperlinks_cpp::state();
    // The created object's address is not taken from the call: the constructor stores it in the
    // state, which s refers to.
    if (!s.center)
        CreateDataModule<TLinkCenter>(QCoreApplication::instance());
    return s.center;
}

bool LinkCenterExists() { return hyperlinks_cpp::state().center != nullptr; }

void FreeLinkCenter() { delete hyperlinks_cpp::state().center; }

void SetLinkCenterSetup(const std::function<void(TLinkCenter *Center)> &Setup)
{
    // A centre that already exists is not set up again, so this has to come before the first
    // LinkCenter() call to reach it.
    hyperlinks_cpp::state().setup = Setup;
}

void SetDescribeMessageHook(const TDescribeMessageHook &Hook) { hyperlinks_cpp::state().describeMessage = Hook; }

QString DescribeLinkedMessage(int MessageId)
{
    const TDescribeMessageHook &hook = hyperlinks_cpp::state().describeMessage;
    if (!hook)
        throw Exception(
            QStringLiteral("MsgInterface is not initialized. Call MsgInit() before using MsgInterface"));
    return hook(MessageId);
}

// ------------------------------------------------------ THyperRtfBuilder

void THyperRtfBuilder::AddLink(TLinkType *LinkType, const QString &Resource)
{
    // The caption is worked out now and stored as text, so later changes to the resource's
    // description do not show in it. LinkType must not be null.
    AddHyperlink(LinkType->Prefix + hyperlinks_cpp::separator + Resource, LinkType->GetResourceCaption(Resource),
                 LinkType->DefaultHint);
}
