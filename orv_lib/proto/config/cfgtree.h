#pragma once
// The configuration tree: the framework's hierarchical settings store.
//
// Every setting is a node (TCfgNode) with a name, a committed value text and
// a default text; groups are nodes with children.  Edit properties
// (TEditProps) give a node its caption and say how it is edited; a storer
// (TCfgStorer) binds a node's subtree to a file.  Values are read straight
// from the nodes.  Users' changes go through the node's edit context
// (TCfgControlContext), which holds a pending text; Apply on any node
// commits the pending texts of its subtree after a rights check and saves
// the affected files, CancelChanges reverts them.  Controls observe a node
// through links (TCfgLink); other code may register plain listeners
// (ICfgNodeListener).
//
// Ownership: a parent owns its children (deleting a node takes it out of
// its parent); whoever creates a root deletes it.  A node owns its storer
// and its context; the context deletes its links when it goes.  Edit
// properties are shared by the nodes using them and deleted when the last
// one lets them go.
//
// Values are texts: Boolean "1" and "0", integers in decimal, fractional
// numbers with "." as decimal separator.  Sibling names compare without
// regard to case; paths separate names with "/" and know "..".
//
// Main thread only; nothing is locked.

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class QWidget;
class TCfgImageList;
class TCfgNode;
class TCfgControlContext;
class TCfgLink;
class TCfgStorer;
class TEditProps;
class TDynamicGroupEditProps;

enum class TCfgNodeState { Normal = 0, New = 1, Deleted = 2 };

ORV_DECLARE_EXCEPTION(ECfgDuplicateNodeName, Exception);

// ------------------------------------------------------------ interfaces

// Decides whether the current user may edit a node.  Callers pass nullptr
// as Reserved.
class ICfgRightManager
{
public:
    virtual ~ICfgRightManager() = default;
    virtual bool CanEditNode(TCfgNode *Node, void *Reserved) = 0;
};
using ICfgRightManagerPtr = std::shared_ptr<ICfgRightManager>;

// Notification kinds of ICfgNodeListener.
constexpr int cfgNotifySaved = 0;
constexpr int cfgNotifyDestroying = 1;

// Hears of one node's saving (kind 0) or destruction (kind 1).  The node
// does not own its listeners; a listener removes itself before it goes.
class ICfgNodeListener
{
public:
    virtual ~ICfgNodeListener() = default;
    virtual void NodeNotify(TCfgNode *Node, int Kind) = 0;
};

// The process-wide rights manager (none unless the host installs one).  When
// installed, its answer replaces every node's own CanEdit answer.
void SetCfgRightManager(const ICfgRightManagerPtr &Manager);
ICfgRightManagerPtr CfgRightManager();
// Set for the duration of an Apply(true): every CanEdit answers true.
bool CfgForcedApply();

// --------------------------------------------------------------- helpers

// "1" true, "0" false; any other text raises EConvertError
// "\"<text>\" is not valid boolean representation".
bool CfgTextToBool(const QString &Text);
QString BoolToCfgText(bool Value);
// Read with the user's decimal separator first, then once more with the
// other of "," and "."; EConvertError when neither reads.
double CfgTextToFloat(const QString &Text);
// Written with "." as decimal separator.
QString FloatToCfgText(double Value);
// Ascending Order; <0, 0, >0.
int CompareCfgNodesByOrder(const TCfgNode *A, const TCfgNode *B);
// A valid node name: an identifier once every "." and ":" is removed.
bool IsValidCfgNodeName(const QString &Name);
// A process-wide count of changes to configuration nodes (committed values,
// defaults, children, names, orders, edit properties and their captions,
// states).  A reader that keeps what it worked out from nodes may reuse it
// while the count is unchanged; code that writes a node's Order field
// directly bumps it.
quint64 CfgTreeRevision();
void BumpCfgTreeRevision();

// ------------------------------------------------------------ edit props

// Makes the control that the configuration dialog shows under its value
// list while the node is selected (with the dialog and the node).
using TCfgPanelClass = std::function<QWidget *(QWidget *Dialog, TCfgNode *Node)>;

// Makes the in-place control of a node's value for its edit properties'
// kind; nullptr for a kind without one.  Installed by the widgets library
// (InstallCfgValueControls); without one no kind has a control.
using TCfgControlFactory = std::function<QWidget *(TEditProps *Props, QWidget *Owner, TCfgNode *Node)>;
void SetCfgControlFactory(const TCfgControlFactory &Factory);

// How a node is presented and edited.  Shared by the nodes in Nodes; freed
// when the last of them lets go.  The kinds live in cfgcontrols.h and
// cfgextctrls.h; their values are drawn by DrawCfgValue (ui/config/cfgdraw.h).
class TEditProps : public TObject
{
public:
    explicit TEditProps(const QString &Caption = QString());
    ~TEditProps() override;

    // The nodes using these edit properties (not owned).
    std::vector<TCfgNode *> Nodes;
    // Empty by default.
    TCfgPanelClass PanelClass;
    // The node's images; nullptr: the configuration images.
    TCfgImageList *Images = nullptr;
    int ImageIndex = -1;
    int FontColor = -1;
    bool Hidden = false;
    bool CaptionModified = false;
    QString OriginalCaption;

    QString Caption() const { return caption_; }
    // Stores the caption and tells every node (EditPropsChanged).
    void SetCaption(const QString &Caption);
    // Tells every node that the edit properties changed.
    void NotifyNodes();
    // Apply: a changed caption becomes permanent.
    void CommitCaption() { CaptionModified = false; }
    // CancelChanges: a changed caption goes back to the one before.
    void RevertCaption();

    // The character set the value is drawn in.
    virtual int ValueCharset(TCfgControlContext *Context, int FontCharset) const;
    // A new object of the same kind with NewCaption and the shared fields
    // (PanelClass, Images, ImageIndex, FontColor).
    virtual TEditProps *Clone(const QString &NewCaption) const;
    // The node's CanEdit with the parent check.
    virtual bool CanEditInPlace(TCfgNode *Node) const;
    virtual void Click(TCfgLink *Link);
    // The control that edits the value in place (from the installed control
    // factory); nullptr for none.
    virtual QWidget *CreateControl(QWidget *Owner, TCfgNode *Node);
    // The text shown for the value: the context's pending text.
    virtual QString DisplayText(TCfgControlContext *Context) const;
    // Attribute lines written and read by storers: "Order" when the
    // parent's group edit properties are Ordered and the Order differs from
    // the node's DefaultOrder.
    virtual void WriteAttributes(TCfgNode *Node, QStringList &Lines, TCfgStorer *Storer) const;
    virtual void ReadAttributes(TCfgNode *Node, const QStringList &Lines, TCfgStorer *Storer);
    // Kind questions the node asks.
    virtual bool IsGroupKind() const { return false; }
    virtual bool IsDynamicGroupKind() const { return false; }
    virtual bool IsUserButtonKind() const { return false; }

protected:
    // Creates an object of this kind; Clone copies the shared fields.
    virtual TEditProps *NewInstance(const QString &Caption) const = 0;

private:
    QString caption_;
};

// --------------------------------------------------------------- links

class TCfgLink;

// The links of one context (not owning), with a back reference.
class TCfgLinkList
{
public:
    explicit TCfgLinkList(TCfgControlContext *Context) : Context(Context) {}
    TCfgControlContext *const Context;
    std::vector<TCfgLink *> Items;
    int Count() const { return int(Items.size()); }
    int IndexOf(const TCfgLink *Link) const;
    void Remove(const TCfgLink *Link);
};

// An observer of one node: receives the node's notifications and writes
// user input into the node's edit context.  Construct, set the events,
// then Attach (the first notifications go out during Attach).
class TCfgLink : public TObject
{
public:
    explicit TCfgLink(TCfgNode *Node);
    ~TCfgLink() override;

    // Joins the node's context (created when missing); hears ChildAdded for
    // every visible child in Order; Initialize, Refresh, then Active.
    void Attach();

    TCfgNode *Node() const { return node_; }
    TCfgControlContext *Context() const { return context_; }
    bool Active() const { return active_; }
    void SetActive(bool Value);

    // The context's pending text; SetText does nothing for the same text,
    // else makes it the pending text (this link is not told back).
    QString GetText() const;
    void SetText(const QString &Text);

    std::function<void(TCfgLink *)> OnNodeChanged;
    std::function<void(TCfgLink *)> OnDefaultStateChanged;
    std::function<void(TCfgLink *)> OnRefresh;
    std::function<void(TCfgLink *, TCfgNode *)> OnChildRemoved;
    std::function<void(TCfgLink *, TCfgNode *)> OnChildAdded;
    void SetOnNodeChanged(const std::function<void(TCfgLink *)> &Handler) { OnNodeChanged = Handler; }

    virtual void Refresh();
    virtual void Initialize() {}
    virtual void NodeChanged();
    virtual void DefaultStateChanged();
    virtual void ChildAdded(TCfgNode *Child);
    virtual void ChildRemoved(TCfgNode *Child);
    virtual void ActiveChanged() {}
    // The pending text was changed by someone else.
    virtual void ValueChanged() {}

private:
    friend class TCfgControlContext;
    TCfgNode *node_;
    TCfgControlContext *context_ = nullptr;
    bool active_ = false;
};

// ---------------------------------------------------------- edit context

// The pending edit of one node.  Created by the first link or edit, freed
// by the node as soon as it has no links and no pending change.
class TCfgControlContext
{
public:
    explicit TCfgControlContext(TCfgNode *Node);
    ~TCfgControlContext();
    TCfgControlContext(const TCfgControlContext &) = delete;
    TCfgControlContext &operator=(const TCfgControlContext &) = delete;

    TCfgNode *const Node;
    TCfgLinkList Links;
    QString PendingText;
    bool Modified = false;
    bool EqualsDefault = true;
    bool Destroying = false;

    // Every link but SourceLink hears ValueChanged; then Modified and
    // EqualsDefault follow the text (exact comparisons).
    void SetPendingText(TCfgLink *SourceLink, const QString &Text);
    // When it changes: the node's NotifyChanged.
    void SetModified(bool Value);
    // When it changes: the links' DefaultStateChanged, then
    // OnDefaultStateChanged on the node and each ancestor, nearest first.
    void SetEqualsDefault(bool Value);
};

// ---------------------------------------------------------------- storer

// Binds the subtree of one node to a file.  The file formats derive from
// it; the node calls Load and Save and asks which nodes would be written.
class TCfgStorer : public TObject
{
public:
    TCfgStorer() = default;
    ~TCfgStorer() override;

    // The node it is bound to (set by the node's SetStorer).
    TCfgNode *Node = nullptr;

    virtual void Load(bool Force);
    virtual void Save() = 0;
    virtual void BeforeLoad() {}
    // A child Name of Node whose ClearChildrenOnLoad is set loses its
    // children before the file's element is read into it.
    virtual void PrepareChild(TCfgNode *Node, const QString &Name);
    // The attribute lines to write for Node.
    virtual QStringList GetAttributes(TCfgNode *Node);
    // Puts the attribute lines read for Node into it.
    virtual void ApplyAttributes(TCfgNode *Node, const QStringList &Attributes);

    // Whether this storer writes an element for Node.
    bool ShouldStore(TCfgNode *Node, const QStringList &Attributes) const;
    // The value encoding of the files: CR, LF, "=", "<", ">", '"' and "/"
    // as "&cr", "&lf", "&eq", "&lt", "&gt", "&quot", "&fwsl", in double
    // quotes.  "&" itself is not escaped, so a text that already holds one
    // of these sequences does not come back as it was.
    static QString EncodeCfgValue(const QString &Text);
    static QString DecodeCfgValue(const QString &Text);

protected:
    // Marks the subtree that Node's storer covers Loading (values of nodes
    // not yet loaded go back to their defaults), and Loaded again.
    static void BeginLoadOf(TCfgNode *Node);
    static void SetLoadedOf(TCfgNode *Node);
};

// ------------------------------------------------------------------ node

using TCfgNodeEvent = std::function<void(TCfgNode *Sender)>;
// Creates a node of some class with a name.
using TCfgNodeClass = std::function<TCfgNode *(const QString &Name)>;

class TCfgNode : public TObject
{
public:
    // EComponentError "''<name>'' is not a valid node name" for a name that
    // is not an identifier once "." and ":" are removed.
    explicit TCfgNode(const QString &Name);
    // Leaves the parent (whose links hear ChildRemoved) after freeing the
    // children, last first; listeners of kind 1 hear of it first.
    ~TCfgNode() override;

    // ---- structure
    QString Name() const { return name_; }
    TCfgNode *Parent() const { return parent_; }
    // ECfgDuplicateNodeName when a child of that name exists.  The child
    // takes the parent's Loading flag and an Order number; its links hear
    // of it when it is visible.  Answers the child's index.
    int AddChild(TCfgNode *Child);
    // The child of that name, created (and added) when missing: a clone of
    // the template in a dynamic group, else a ChildNodeClass node.
    TCfgNode *GetNode(const QString &Name);
    TCfgNode *FindChild(const QString &Name) const;
    bool HasChild(const QString &Name) const { return FindChild(Name) != nullptr; }
    int IndexOfChildName(const QString &Name) const;
    TCfgNode *FindDescendant(const QString &Name) const;
    TCfgNode *FindChildByCaption(const QString &Caption) const;
    // Counts hidden and deleted children; loads the node first when it is
    // neither Loaded, Loading, Saving nor Destroying.
    int GetCount();
    TCfgNode *GetChild(int Index) const { return children_.at(size_t(Index)); }
    const std::vector<TCfgNode *> &Children() const { return children_; }
    bool HasChildren(bool VisibleOnly) const;
    TCfgNode *FirstChild(bool VisibleOnly) const;
    TCfgNode *NextSibling(bool VisibleOnly) const;
    int IndexOfChild(const TCfgNode *Node) const;
    bool IsGroup() const;
    bool IsVisible() const;
    bool IsDynamicGroup() const;
    bool ParentIsDynamicGroup() const { return parent_ && parent_->IsDynamicGroup(); }
    // The names from the root down, joined by " > ".
    QString GetDisplayPath() const;
    // A path relative to this node: names separated by "/", ".." for the
    // parent.  Only "/" separates: a "\" is part of a name.
    TCfgNode *GetNodeByPath(const QString &Path);
    // ECfgDuplicateNodeName when a sibling has the name; no name check.
    void Rename(const QString &NewName);
    void ClearChildren();
    // A New node is removed and freed (do not use it afterwards); any other
    // one is marked Deleted until its parent's Apply frees it.
    void Delete();
    // A deep copy without parent.  Empty NewName / NewCaption: the
    // source's.  CloneEditProps: a copy of the source's edit properties
    // with NewCaption, else the source's own (shared).
    static TCfgNode *Clone(TCfgNode *Source, const QString &NewName, const QString &NewCaption,
                           bool CloneEditProps);

    // ---- values
    // The committed value.  Raises for a group or a node without default;
    // loads the node when it is neither Loaded nor Loading.
    QString GetValue();
    QString GetAsString() { return GetValue(); }
    int GetAsInteger();
    bool GetAsBoolean();
    // Edits, not commits: the text becomes the pending text of the node's
    // edit context until Apply or CancelChanges.
    void SetAsString(const QString &Text);
    void SetAsInteger(int Value) { SetAsString(QString::number(Value)); }
    void SetAsBoolean(bool Value) { SetAsString(BoolToCfgText(Value)); }
    QString ValueText() const { return valueText_; }
    QString DefaultText() const { return defaultText_; }
    // Raw assignment of the committed value (storers, loading).
    void SetValueText(const QString &Text)
    {
        valueText_ = Text;
        BumpCfgTreeRevision();
    }
    void SetDefault(const QString &Text);
    void SetDefaultInteger(int Value) { SetDefault(QString::number(Value)); }
    void SetDefaultBoolean(bool Value) { SetDefault(BoolToCfgText(Value)); }
    void SetDefaultFloat(double Value) { SetDefault(FloatToCfgText(Value)); }
    bool HasDefault() const { return hasDefault_; }
    bool IsDefault(bool VisibleOnly);
    void SetToDefault(bool VisibleOnly);
    QString GetAttribute(const QString &Name);
    void SetAttribute(const QString &Name, const QString &Value);
    QStringList &Attributes() { return attributes_; }

    // ---- definitions (an empty caption means the node's name)
    TCfgNode *DefineString(const QString &Caption, const QString &Default);
    TCfgNode *DefineInteger(const QString &Caption, int Default);
    TCfgNode *DefineBoolean(const QString &Caption, bool Default);
    TCfgNode *DefineGroup(const QString &Caption);
    TCfgNode *DefineDynamicGroup(const QString &Caption);
    TCfgNode *DefineUserButton(const QString &Caption, bool DefaultVisible);

    TEditProps *EditProps() const { return editProps_; }
    // Shares Props with their other nodes (nullptr detaches).
    void SetEditProps(TEditProps *Props);
    TCfgStorer *Storer() const { return storer_.get(); }
    // Takes the storer over; "Cannot set a storer to the several nodes"
    // when it is bound to a node already.
    void SetStorer(std::unique_ptr<TCfgStorer> Storer);
    // The storer that writes this node: its own or the nearest ancestor's.
    TCfgStorer *EffectiveStorer() const;

    // ---- editing, rights, persistence
    bool IsModified() const;
    virtual void Apply(bool Force);
    void CancelChanges();
    // Flags: cfgCanEditChildren asks the children (downwards), 
    // cfgCanEditParent the parent (upwards).
    virtual bool CanEdit(int Flags);
    virtual void CheckCanApply();
    void Load(bool Force);
    virtual void Save();
    virtual void RefreshStorageFlags();
    void SwapOrder(TCfgNode *A, TCfgNode *B);
    void NormalizeOrders();
    void AddListener(ICfgNodeListener *Listener, int Kind);
    void RemoveListener(ICfgNodeListener *Listener, int Kind);
    void NotifyChanged();
    virtual void Select();
    virtual void Expand();
    virtual void ChildAdded(TCfgNode *Child);
    virtual void ChildRemoved(TCfgNode *Child);
    virtual void EditPropsChanged();
    virtual TCfgNodeClass ChildNodeClass();

    TCfgControlContext *Context() const { return context_.get(); }
    // The context, created when missing.
    TCfgControlContext *NeedContext();
    // Frees the context when it has no links and no pending change.
    void ReleaseContext();

    TCfgNodeState State() const { return state_; }
    void SetState(TCfgNodeState Value);

    // ---- flags and fields
    bool Loaded = false;
    bool Loading = false;
    bool Saving = false;
    bool Destroying = false;
    bool InStorage = false;
    bool StoreAlways = false;
    bool ApplyingFromParent = false;
    bool ClearChildrenOnLoad = false;
    bool HasChildDefault = false;
    QString ChildDefault;
    int Order = 0;
    int DefaultOrder = 0;
    TDateTime UserModified = 0;
    TDateTime AdminModified = 0;
    ICfgRightManagerPtr RightManager;
    // Dynamic-group edit properties that use this node as their template.
    std::vector<TDynamicGroupEditProps *> TemplateUsers;

    TCfgNodeEvent OnSelect;
    TCfgNodeEvent OnExpand;
    TCfgNodeEvent OnApplied;
    TCfgNodeEvent OnChanged;
    TCfgNodeEvent OnDefaultStateChanged;
    std::function<void(TCfgNode *Sender, TCfgNodeClass &Class)> OnGetChildClass;
    std::function<bool(TCfgNode *Sender)> OnCanEdit;

protected:
    // A node of this node's class (Clone).
    virtual TCfgNode *NewInstance(const QString &Name) const;

private:
    friend class TCfgStorer;
    void inheritLoaded();
    void beginLoad();
    void setLoaded();
    void numberLoadedChildren();
    void detachEditProps();
    void removeChild(TCfgNode *Child);
    void setSavingTree(bool Value);
    void notifyListeners(int Kind);
    template <typename F> void forStorerSubtree(const F &f);
    void checkReadable() const;

    QString name_;
    QString valueText_;
    QString defaultText_;
    TCfgNode *parent_ = nullptr;
    TEditProps *editProps_ = nullptr;
    std::vector<TCfgNode *> children_;
    std::unique_ptr<TCfgStorer> storer_;
    std::unique_ptr<TCfgControlContext> context_;
    bool hasDefault_ = false;
    TCfgNodeState state_ = TCfgNodeState::Normal;
    std::vector<std::pair<ICfgNodeListener *, int>> listeners_;
    QStringList attributes_;
};

constexpr int cfgCanEditChildren = 1;
constexpr int cfgCanEditParent = 2;

// ----------------------------------------------------------------- roots

// The root nodes of the process's configuration tree (owned).
TCfgNode *CfgTreeAddRoot(const QString &name);
TCfgNode *CfgTreeFindRoot(const QString &name);
void CfgTreeClear();

// Path parts separated by "\": the first names a root node, which must
// have a storer; each further part a child of the node reached.  The
// node's Boolean value when it has one that reads as "1" (or "true"); any
// missing part, a group, a node without default or another text gives
// false.
bool CfgTreeReadBool(const QString &path);
