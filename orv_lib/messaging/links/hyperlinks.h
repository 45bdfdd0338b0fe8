#pragma once
// Typed hyperlinks of the rich text.  A link's target is a link type's
// prefix, "://" and a resource whose meaning belongs to the type ("http://",
// "file://", "message://" for the built-in types); prefixes are looked up
// ignoring case among the types registered with the link centre.  Stored
// rich text carries the target unchanged (the tag of a link item, the target
// of an RTF HYPERLINK field).
//
// The link centre (LinkCenter, one per process, created on first use and
// owned by the application) keeps the registry of types, owns the three
// built-in types and activates links (Jump).  The built-in types' captions
// are worked out here; browsing and activation need windows and are given
// to the types by the messaging's start-up (messaging/ui/msgstartup.h).
//
// Main thread only.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/platform/rtf/rtfclasses.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class TCfgNode;
class TLC;
class THyperLink;
class TLinkCenter;
class TLinkType;

using TLinkJumpEvent = std::function<void(THyperLink *Link)>;
using TLinkCanJumpEvent = std::function<void(THyperLink *Link, bool &CanJump)>;
using TGetResourceCaptionEvent = std::function<void(TLinkType *Sender, const QString &Resource, QString &Result)>;
using TResourceBrowseEvent = std::function<void(QString &Resource, bool &Result, QObject *Editor)>;
using TLinkResourcesInitEvent = std::function<void(TLinkType *Sender)>;

// A kind of hyperlink.  The constructor registers the type with its owner
// when the owner is a link centre, else with LinkCenter(), under the prefix
// it is given (LinkType already registered... when a registered type has
// that prefix, ignoring case); the destructor unregisters it.
class TLinkType : public TComponent
{
    Q_OBJECT
public:
    explicit TLinkType(QObject *Owner = nullptr, const QString &Prefix = QString());
    ~TLinkType() override;
    QString ClassName() const override { return QStringLiteral("TLinkType"); }

    QString Prefix;
    // The type's name in the hyperlink dialog.
    QString Caption;
    // The hint of new links, and the resource proposed for a new link.
    QString DefaultHint;
    QString DefaultResource;
    // Sort key of the dialog's list.
    int Order = 0;
    bool CanBrowse = true;
    // The user may type a resource; otherwise it comes from Resources.
    bool AllowUserResources = false;
    // Known resources (filled by OnResourcesInit or the dialog).
    QStringList Resources;

    TLinkJumpEvent OnLinkJump;
    TLinkCanJumpEvent OnCanJump;
    TGetResourceCaptionEvent OnGetResourceCaption;
    TResourceBrowseEvent OnResourceBrowse;
    TLinkResourcesInitEvent OnResourcesInit;

    // The resource, or what OnGetResourceCaption makes of it; an Exception
    // the handler raises is swallowed and the resource given back (other
    // exceptions pass).
    virtual QString GetResourceCaption(const QString &Resource);
    // OnResourceBrowse's answer; false without a handler.
    virtual bool BrowseResource(QString &Resource, QObject *Editor);
    // Runs OnResourcesInit.
    virtual void InitResources();

private:
    friend class TLinkCenter;
    TLinkCenter *center_ = nullptr;
};

// One link: its type (not owned), resource, visible text and hint, and the
// rich-text control it belongs to (may be nullptr, not owned).
class THyperLink
{
public:
    // From a target: SetTarget.
    THyperLink(QObject *Editor, const QString &Target, const QString &Text, const QString &Hint);
    THyperLink(QObject *Editor, TLinkType *LinkType, const QString &Resource, const QString &Text,
               const QString &Hint);

    QString Resource;
    QPointer<TLinkType> LinkType;
    QPointer<QObject> Editor;
    QString Text;
    QString Hint;

    // Splits the target and finds its type: "Invalid URL: <target>" for a
    // target without "://" (or starting with it), "Invalid URL, prefix
    // '<prefix>' not found" for a prefix no type has.
    void SetTarget(const QString &Target, const QString &Text, const QString &Hint);
    // Prefix + "://" + resource.
    QString GetTarget() const;
    QString GetResourceCaption() const;
};

// Prefix: the text before the first "://"; Resource: the text after it.
// Exception "Invalid URL: " + target when "://" is missing or first.
void SplitLinkTarget(const QString &Target, QString &Prefix, QString &Resource);

class TLinkCenter : public TDataModule
{
    ORV_COMPONENT_CLASS(TLinkCenter, TDataModule)
public:
    // Creates and registers the built-in types: web, file, message.
    explicit TLinkCenter(QObject *Owner = nullptr);
    // Frees every type still registered.
    ~TLinkCenter() override;

    TLinkType *WebType;
    TLinkType *FileType;
    TLinkType *MessageType;
    TLC *LC;
    // Asked before every activation (a host program's; nothing in the
    // system assigns it).
    TLinkCanJumpEvent OnCanJump;

    void RegisterLinkType(TLinkType *Type);
    void UnregisterLinkType(TLinkType *Type);
    int LinkTypeCount() const { return int(types_.size()); }
    // EListError for an index outside the registry.
    TLinkType *LinkTypes(int Index) const;
    // The first type with that prefix, ignoring case.
    bool FindLinkType(const QString &Prefix, TLinkType *&Type) const;
    // Descending Order (the registry keeps registration order until then).
    void SortLinkTypes();
    // The first type's prefix + "://" + its default resource; "No linktypes
    // in linkcenter" when nothing is registered.
    QString DefaultTarget() const;
    // Activates a link: the centre's veto, the type's veto, then the type's
    // OnLinkJump.  A target no type has raises to the caller.
    void Jump(QObject *Editor, const QString &Target);

    // The node under LocalConfig that keeps the prefix of the type last
    // confirmed in the hyperlink dialog ("Recent" / "LastLinkType").
    static TCfgNode *LastLinkTypeNode();

protected:
    // Declares "Recent" / "LastLinkType" and runs the link centre set-up
    // (SetLinkCenterSetup).
    void FormCreate() override;

private:
    std::vector<TLinkType *> types_;
};

// The process's link centre, created on first use (owned by the
// application object when there is one).
TLinkCenter *LinkCenter();
bool LinkCenterExists();
// Frees the link centre (the next LinkCenter() makes a new one).
void FreeLinkCenter();
// What a new link centre runs at the end of its creation (the messaging's
// start-up gives the built-in types their browse and activation handlers);
// nullptr: nothing.
void SetLinkCenterSetup(const std::function<void(TLinkCenter *Center)> &Setup);

// The description of a message that the message links show as their
// caption.  The messaging installs it once it is initialised; until then
// the caption raises the messaging's "not initialized" error (which the
// link type's GetResourceCaption absorbs).
using TDescribeMessageHook = std::function<QString(int MessageId)>;
void SetDescribeMessageHook(const TDescribeMessageHook &Hook);
// The hook's answer; Exception "MsgInterface is not initialized. Call
// MsgInit() before using MsgInterface" without one.
QString DescribeLinkedMessage(int MessageId);

// Rich text under construction with typed links.
class THyperRtfBuilder : public TRootRtfGroup
{
public:
    // An RTF HYPERLINK field with the target prefix + "://" + resource, the
    // type's caption of the resource as its text and the type's default
    // hint.
    void AddLink(TLinkType *LinkType, const QString &Resource);
};
