/*
 * Implements the configuration tree: named nodes with a text value, a default, shared edit
 * properties and optionally a storer that reads and writes the whole branch below it. Values load
 * lazily: the first read climbs to the nearest storer, marks its branch as loading, lets the
 * storer fill it and marks it loaded. Edits go into a control context, which holds pending text
 * shared by the attached links, and reach the node in Apply, which then saves through the storer.
 * Changes are reported to links, callbacks and ancestors. Many loops run over copies of their
 * lists because those callbacks may alter the tree.
 */
#include "cfgtree.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace cfgtree_cpp {
// Nodes made by CfgTreeAddRoot. A node takes itself out in its destructor, so the list holds no
// dead entries.
std::vector<TCfgNode *> &roots()
{
    static std::vector<TCfgNode *> r;
    return r;
}

ICfgRightManagerPtr &rightManager()
{
    static ICfgRightManagerPtr m;
    return m;
}

// True during Apply(true); CanEdit then answers yes without asking a rights manager. Apply
// restores the former value when it leaves.
bool forcedApply = false;

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

[[noreturn]] void duplicateName()
{
    throw ECfgDuplicateNodeName(CfgCaption(QStringLiteral("DuplicateNodeName")));
}

// Finds the first line whose text before the first "=" equals name, ignoring case; a line without
// "=" counts as a name as a whole. "order" thus finds Order="3".
int indexOfName(const QStringList &lines, const QString &name)
{
    for (int i = 0; i < lines.size(); ++i) {
        const QString &l = lines[i];
        const int eq = l.indexOf(QLatin1Char('='));
        const QString n = eq < 0 ? l : l.left(eq);
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The visible children sorted by Order, ties by position.
std::vector<TCfgNode *> visibleByOrder(const TCfgNode *node)
{
    std::vector<TCfgNode *> v;
    for (TCfgNode *c : node->Children())
        if (c->IsVisible())
            v.push_back(c);
    std::stable_sort(v.begin(), v.end(), [](const TCfgNode *a, const TCfgNode *b) { return a->Order < b->Order; });
    return v;
}
} // namespace cfgtree_cpp

// ---------------------------------------------------------------- globals

void SetCfgRightManager(const ICfgRightManagerPtr &Manager) { cfgtree_cpp::rightManager() = Manager; }
ICfgRightManagerPtr CfgRightManager() { return cfgtree_cpp::rightManager(); }
bool CfgForcedApply() { return cfgtree_cpp::forcedApply; }

// Strict on purpose of the stored form: "true", " 1" and an empty text raise. CfgTreeReadBool
// below is more lenient.
bool CfgTextToBool(const QString &Text)
{
    if (Text == QLatin1String("1"))
        return true;
    if (Text == QLatin1String("0"))
        return false;
    throw EConvertError(cfgtree_cpp::quoted(Text) + QStringLiteral(" is not valid boolean representation"));
}

QString BoolToCfgText(bool Value) { return Value ? QStringLiteral("1") : QStringLiteral("0"); }

// Tries the user's decimal separator first and the other one of "." and "," second. With "," as
// decimal and a space as thousands separator, "1 234.5" fails the first pass because of the space;
// the second pass takes "." as decimal, drops the space and gives 1234.5.
double CfgTextToFloat(const QString &Text)
{
    const TFormatSettings &fs = FormatSettings();
    const auto parse = [&Text](QChar dec, QChar thousands, bool *ok) {
        QString t = Text.trimmed();
        if (!thousands.isNull() && thousands != dec)
            t.remove(thousands);
        if (dec != QLatin1Char('.'))
            t.replace(dec, QLatin1Char('.'));
        return QLocale::c().toDouble(t, ok);
    };
    bool ok = false;
    const QChar dec = fs.DecimalSeparator;
    double v = parse(dec, QChar(), &ok);
    if (ok)
        return v;
    const QChar other = dec == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    // When "," becomes the decimal separator and was the thousands
    // separator, the thousands separator is dropped.
    const QChar thousands = (other == fs.ThousandSeparator) ? QChar() : fs.ThousandSeparator;
    v = parse(other, other == QLatin1Char(',') ? QChar() : thousands, &ok);
    if (ok)
        return v;
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
}

// Independent of the user's locale, with a point as decimal separator. Fifteen significant digits
// hide binary rounding: 0.1 + 0.2 is written as "0.3".
QString FloatToCfgText(double Value) { return QLocale::c().toString(Value, 'g', 15); }

int CompareCfgNodesByOrder(const TCfgNode *A, const TCfgNode *B)
{
    return A->Order < B->Order ? -1 : (A->Order > B->Order ? 1 : 0);
}

namespace cfgtree_cpp {
// Counts changes of structure, values, captions and order, so that a caller can compare a
// remembered number to see whether something it derived from the tree is out of date.
quint64 revision = 0;
} // namespace cfgtree_cpp

quint64 CfgTreeRevision() { return cfgtree_cpp::revision; }
void BumpCfgTreeRevision() { ++cfgtree_cpp::revision; }

// Dots and colons are allowed anywhere but do not count: ".a1" passes, while "1a", ".1a" and "..."
// fail. Letters are ASCII ones and "_". The path separators "/" and "\" are thereby kept out of
// names.
bool IsValidCfgNodeName(const QString &Name)
{
    QString s = Name;
    s.remove(QLatin1Char('.'));
    s.remove(QLatin1Char(':'));
    if (s.isEmpty())
        return false;
    const auto letter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               c == QLatin1Char('_');
    };
    if (!letter(s[0]))
        return false;
    for (QChar c : s)
        if (!letter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

// ------------------------------------------------------------- TEditProps

TEditProps::TEditProps(const QString &Caption) : caption_(Caption) {}
TEditProps::~TEditProps() = default;

void TEditProps::SetCaption(const QString &Caption)
{
    caption_ = Caption;
    BumpCfgTreeRevision();
    NotifyNodes();
}

void TEditProps::NotifyNodes()
{
    // A copy, because EditPropsChanged runs link handlers that may attach nodes to these
    // properties or detach them.
    const std::vector<TCfgNode *> nodes = Nodes;
    for (TCfgNode *n : nodes)
        n->EditPropsChanged();
}

void TEditProps::RevertCaption()
{
    if (!CaptionModified)
        return;
    // SetCaption leaves the flag and the original caption alone, so the flag has to be cleared
    // here.
    CaptionModified = false;
    SetCaption(OriginalCaption);
}

// NewInstance supplies the concrete type and the caption; the look shared by the base class is
// copied here. The copy starts without nodes and gets them through SetEditProps.
TEditProps *TEditProps::Clone(const QString &NewCaption) const
{
    TEditProps *p = NewInstance(NewCaption);
    p->PanelClass = PanelClass;
    p->Images = Images;
    p->ImageIndex = ImageIndex;
    p->FontColor = FontColor;
    return p;
}

bool TEditProps::CanEditInPlace(TCfgNode *Node) const { return Node->CanEdit(cfgCanEditParent); }
void TEditProps::Click(TCfgLink *) {}
int TEditProps::ValueCharset(TCfgControlContext *, int FontCharset) const { return FontCharset; }
namespace cfgtree_cpp {
TCfgControlFactory &controlFactory()
{
    static TCfgControlFactory f;
    return f;
}
} // namespace cfgtree_cpp

void SetCfgControlFactory(const TCfgControlFactory &Factory) { cfgtree_cpp::controlFactory() = Factory; }

QWidget *TEditProps::CreateControl(QWidget *Owner, TCfgNode *Node)
{
    const TCfgControlFactory &f = cfgtree_cpp::controlFactory();
    // Without a factory the tree works without any control, and the caller gets null.
    return f ? f(this, Owner, Node) : nullptr;
}
QString TEditProps::DisplayText(TCfgControlContext *Context) const { return Context->PendingText; }

void TEditProps::WriteAttributes(TCfgNode *Node, QStringList &Lines, TCfgStorer *) const
{
    const TCfgNode *parent = Node->Parent();
    const auto *group = parent ? dynamic_cast<const TGroupEditProps *>(parent->EditProps()) : nullptr;
    // Order matters to the file just in a group whose order the user can change, and just when it
    // differs from the default, which keeps unchanged nodes out of the file.
    if (group && group->Ordered && Node->Order != Node->DefaultOrder)
        Lines << QStringLiteral("Order=") + TCfgStorer::EncodeCfgValue(QString::number(Node->Order));
}

void TEditProps::ReadAttributes(TCfgNode *Node, const QStringList &Lines, TCfgStorer *)
{
    const int i = cfgtree_cpp::indexOfName(Lines, QStringLiteral("Order"));
    if (i < 0) {
        Node->Order = Node->DefaultOrder;
        BumpCfgTreeRevision();
        return;
    }
    const QString v = TCfgStorer::DecodeCfgValue(Lines[i].mid(Lines[i].indexOf(QLatin1Char('=')) + 1));
    bool ok = false;
    const int order = v.toInt(&ok);
    // A missing or unreadable number falls back to the default order, the counterpart of
    // WriteAttributes leaving out the default.
    Node->Order = ok ? order : Node->DefaultOrder;
    BumpCfgTreeRevision();
}

// ----------------------------------------------------------------- links

int TCfgLinkList::IndexOf(const TCfgLink *Link) const
{
    const auto it = std::find(Items.begin(), Items.end(), Link);
    return it == Items.end() ? -1 : int(it - Items.begin());
}

void TCfgLinkList::Remove(const TCfgLink *Link)
{
    const auto it = std::find(Items.begin(), Items.end(), Link);
    if (it != Items.end())
        Items.erase(it);
}

TCfgLink::TCfgLink(TCfgNode *Node) : node_(Node) {}

TCfgLink::~TCfgLink()
{
    // Null when the link was not attached, or when the context is itself being destroyed and has
    // cut the tie; in both cases there is no list to leave.
    if (!context_)
        return;
    TCfgControlContext *ctx = context_;
    ctx->Links.Remove(this);
    context_ = nullptr;
    // The last link to go lets the node drop its context, unless an edit is still pending.
    if (!ctx->Destroying)
        ctx->Node->ReleaseContext();
}

// Joins the node's context and brings the link up to date. Existing visible children are announced
// in display order before Initialize and Refresh, so a link starts with the same picture it would
// have had from hearing of them one by one. Attaching twice has no effect.
void TCfgLink::Attach()
{
    if (context_)
        return;
    context_ = node_->NeedContext();
    if (context_->Links.IndexOf(this) < 0) {
        context_->Links.Items.push_back(this);
        for (TCfgNode *c : cfgtree_cpp::visibleByOrder(node_))
            ChildAdded(c);
    }
    Initialize();
    Refresh();
    SetActive(true);
}

void TCfgLink::SetActive(bool Value)
{
    if (active_ == Value)
        return;
    active_ = Value;
    ActiveChanged();
}

QString TCfgLink::GetText() const { return context_ ? context_->PendingText : QString(); }

void TCfgLink::SetText(const QString &Text)
{
    if (!context_ || Text == context_->PendingText)
        return;
    // Names itself as the source, so that it is not told of its own typing.
    context_->SetPendingText(this, Text);
}

void TCfgLink::Refresh()
{
    if (OnRefresh)
        OnRefresh(this);
}

void TCfgLink::NodeChanged()
{
    if (OnNodeChanged)
        OnNodeChanged(this);
}

void TCfgLink::DefaultStateChanged()
{
    if (OnDefaultStateChanged)
        OnDefaultStateChanged(this);
}

void TCfgLink::ChildAdded(TCfgNode *Child)
{
    if (OnChildAdded)
        OnChildAdded(this, Child);
}

void TCfgLink::ChildRemoved(TCfgNode *Child)
{
    if (OnChildRemoved)
        OnChildRemoved(this, Child);
}

// ---------------------------------------------------------- edit context

TCfgControlContext::TCfgControlContext(TCfgNode *Node) : Node(Node), Links(this)
{
    // A group has no value to read. For another node GetValue may load the file, and it raises
    // when no default is set, so a default must come before any editing.
    if (!Node->IsGroup()) {
        PendingText = Node->GetValue();
        EqualsDefault = PendingText == Node->DefaultText();
    }
}

TCfgControlContext::~TCfgControlContext()
{
    // The context owns the links still in its list. Each is taken off the list and its context_
    // cleared before it is deleted, so that its destructor returns at once instead of reaching
    // back into this object.
    Destroying = true;
    while (!Links.Items.empty()) {
        TCfgLink *l = Links.Items.back();
        Links.Items.pop_back();
        l->context_ = nullptr;
        delete l;
    }
}

void TCfgControlContext::SetPendingText(TCfgLink *SourceLink, const QString &Text)
{
    PendingText = Text;
    // A handler may remove other links, so the loop runs over a copy and asks the live list before
    // each call.
    const std::vector<TCfgLink *> links = Links.Items;
    for (TCfgLink *l : links)
        if (l != SourceLink && Links.IndexOf(l) >= 0)
            l->ValueChanged();
    // Compared with two different texts. With "5" stored and "8" as default, typing "8" gives
    // modified and equal to default; typing "5" again clears both.
    SetModified(Text != Node->ValueText());
    SetEqualsDefault(Text == Node->DefaultText());
}

void TCfgControlContext::SetModified(bool Value)
{
    if (Modified == Value)
        return;
    Modified = Value;
    Node->NotifyChanged();
}

void TCfgControlContext::SetEqualsDefault(bool Value)
{
    if (EqualsDefault == Value)
        return;
    EqualsDefault = Value;
    const std::vector<TCfgLink *> links = Links.Items;
    for (TCfgLink *l : links)
        if (Links.IndexOf(l) >= 0)
            l->DefaultStateChanged();
    // Ancestors are told as well, because IsDefault of a group depends on the nodes below it.
    for (TCfgNode *n = Node; n; n = n->Parent())
        if (n->OnDefaultStateChanged)
            n->OnDefaultStateChanged(n);
}

// ---------------------------------------------------------------- storer

TCfgStorer::~TCfgStorer() = default;

void TCfgStorer::Load(bool) { BeforeLoad(); }

// Empties a flagged child before its entries are read, so that children no longer in the file do
// not survive a reload.
void TCfgStorer::PrepareChild(TCfgNode *Node, const QString &Name)
{
    TCfgNode *child = Node->FindChild(Name);
    if (child && child->ClearChildrenOnLoad)
        child->ClearChildren();
}

// Collects the lines for one node. A value equal to its default is left out unless StoreAlways is
// set; a caption is written under a dynamic group, the one place where ApplyAttributes reads it
// back. The text a=b becomes Value="a&eqb".
QStringList TCfgStorer::GetAttributes(TCfgNode *Node)
{
    QStringList lines;
    if (!Node->IsGroup() && (!Node->IsDefault(false) || Node->StoreAlways))
        lines << QStringLiteral("Value=") + EncodeCfgValue(Node->ValueText());
    if (Node->ParentIsDynamicGroup() && Node->EditProps())
        lines << QStringLiteral("Caption=") + EncodeCfgValue(Node->EditProps()->Caption());
    if (Node->EditProps())
        Node->EditProps()->WriteAttributes(Node, lines, this);
    return lines;
}

void TCfgStorer::ApplyAttributes(TCfgNode *Node, const QStringList &Attributes)
{
    // Answers false and leaves *out as it was when the attribute is missing, which lets the value
    // below fall back to the default.
    const auto value = [&Attributes](const char *name, QString *out) {
        const int i = cfgtree_cpp::indexOfName(Attributes, QLatin1String(name));
        if (i < 0)
            return false;
        *out = DecodeCfgValue(Attributes[i].mid(Attributes[i].indexOf(QLatin1Char('=')) + 1));
        return true;
    };
    QString text;
    if (Node->ParentIsDynamicGroup() && Node->EditProps() && value("Caption", &text))
        Node->EditProps()->SetCaption(text);
    if (Node->EditProps())
        Node->EditProps()->ReadAttributes(Node, Attributes, this);
    // The parent's child default has to be in place first, since the next step takes DefaultText
    // when no value was stored.
    TCfgNode *parent = Node->Parent();
    if (parent && parent->HasChildDefault && !Node->HasDefault())
        Node->SetDefault(parent->ChildDefault);
    Node->SetValueText(value("Value", &text) ? text : Node->DefaultText());
    Node->InStorage = true;
}

// Decides whether a node gets an entry. The first two tests leave it to another storer; then
// children of dynamic groups, groups, nodes without default and nodes off their default are
// written. What is left, a node at its default, needs a further attribute such as Order="3" or
// StoreAlways.
bool TCfgStorer::ShouldStore(TCfgNode *Node, const QStringList &Attributes) const
{
    TCfgNode *parent = Node->Parent();
    const bool parentDynamic = Node->ParentIsDynamicGroup();
    if (Node->Storer() && Node->Storer() != this && !parentDynamic)
        return false;
    if (!Node->Storer() && parent && parent->Storer() && parent->Storer() != this)
        return false;
    if (parentDynamic || Node->IsGroup() || !Node->HasDefault() || !Node->IsDefault(false))
        return true;
    for (const QString &l : Attributes) {
        const QString name = l.left(l.indexOf(QLatin1Char('=')));
        if (name.compare(QLatin1String("Value"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0)
            return true; // another attribute, or an Order that is written
    }
    return Node->StoreAlways;
}

void TCfgStorer::BeginLoadOf(TCfgNode *Node) { Node->beginLoad(); }
void TCfgStorer::SetLoadedOf(TCfgNode *Node) { Node->setLoaded(); }

// Replaces line breaks and the characters with a meaning in the file by "&" marks and puts quotes
// round the result: a/b becomes "a&fwslb", quotes included.
QString TCfgStorer::EncodeCfgValue(const QString &Text)
{
    QString s = Text;
    s.replace(QLatin1Char('\r'), QLatin1String("&cr"));
    s.replace(QLatin1Char('\n'), QLatin1String("&lf"));
    s.replace(QLatin1Char('='), QLatin1String("&eq"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot"));
    s.replace(QLatin1Char('/'), QLatin1String("&fwsl"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString TCfgStorer::DecodeCfgValue(const QString &Text)
{
    // Trims spaces and control characters outside the quotes; those inside belong to the value.
    int b = 0, e = int(Text.size());
    while (b < e && Text[b] <= QLatin1Char(' '))
        ++b;
    while (e > b && Text[e - 1] <= QLatin1Char(' '))
        --e;
    QString s = Text.mid(b, e - b);
    s.replace(QLatin1String("&cr"), QLatin1String("\r"));
    s.replace(QLatin1String("&lf"), QLatin1String("\n"));
    s.replace(QLatin1String("&eq"), QLatin1String("="));
    s.replace(QLatin1String("&lt"), QLatin1String("<"));
    s.replace(QLatin1String("&gt"), QLatin1String(">"));
    s.replace(QLatin1String("&quot"), QLatin1String("\""));
    s.replace(QLatin1String("&fwsl"), QLatin1String("/"));
    // The outer quotes are cut off by position, so a quote that was encoded inside the value
    // stays. Fewer than two characters give an empty text.
    return s.size() >= 2 ? s.mid(1, s.size() - 2) : QString();
}

// ------------------------------------------------------------------ node

TCfgNode::TCfgNode(const QString &Name) : name_(Name)
{
    if (!IsValidCfgNodeName(Name))
        throw EComponentError(QStringLiteral("''%1'' is not a valid node name").arg(Name));
}

// The order counts. Listeners hear first, while children and edit properties are still there;
// children go next, then the ties to edit properties, parent, templates and the root list.
// Destroying keeps a handler that calls GetCount from starting a load.
TCfgNode::~TCfgNode()
{
    Destroying = true;
    notifyListeners(cfgNotifyDestroying);
    // Ends because each child's destructor takes it out of children_ through removeChild.
    while (!children_.empty())
        delete children_.back();
    detachEditProps();
    if (parent_)
        parent_->removeChild(this);
    context_.reset();
    listeners_.clear();
    for (TDynamicGroupEditProps *p : std::vector<TDynamicGroupEditProps *>(TemplateUsers))
        if (p->Template() == this)
            p->SetTemplate(nullptr);
    storer_.reset();
    auto &r = cfgtree_cpp::roots();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Unlinks without freeing; the child's destructor calls it. The child has left the list before
// links hear of it, so a handler sees the new state.
void TCfgNode::removeChild(TCfgNode *Child)
{
    const auto it = std::find(children_.begin(), children_.end(), Child);
    if (it == children_.end())
        return;
    children_.erase(it);
    Child->parent_ = nullptr;
    BumpCfgTreeRevision();
    ChildRemoved(Child);
}

// Takes ownership and returns the new index. On a duplicate name, compared without case, it throws
// before changing anything, and the child still belongs to the caller.
int TCfgNode::AddChild(TCfgNode *Child)
{
    if (FindChild(Child->Name()))
        cfgtree_cpp::duplicateName();
    Child->Loading = Loading;
    Child->parent_ = this;
    // Puts a later child last: with orders 0, 4 and 2 present it gets 5. During a load just a
    // child with order 0 is numbered, since another number was set on purpose. Before loading the
    // order stays as it is, and numberLoadedChildren sorts out zeros afterwards.
    if (!children_.empty() && (Loaded || (Loading && Child->Order == 0))) {
        int highest = 0;
        for (const TCfgNode *c : children_)
            highest = std::max(highest, c->Order);
        Child->Order = highest + 1;
    }
    children_.push_back(Child);
    BumpCfgTreeRevision();
    // A node without edit properties is not visible yet; SetEditProps announces it once it gets
    // them.
    if (Child->IsVisible())
        ChildAdded(Child);
    return int(children_.size()) - 1;
}

// Finds the child or makes it. Under a dynamic group the new child is a clone of the template with
// Name as its caption; elsewhere ChildNodeClass makes it. Use FindChild where a lookup must not
// change the tree.
TCfgNode *TCfgNode::GetNode(const QString &Name)
{
    if (TCfgNode *c = FindChild(Name))
        return c;
    TCfgNode *child;
    if (auto *dyn = dynamic_cast<TDynamicGroupEditProps *>(editProps_)) {
        TCfgNode *tpl = dyn->Template();
        if (!tpl || !tpl->EditProps())
            throw Exception(QStringLiteral("Template in config node ") + cfgtree_cpp::quoted(GetDisplayPath()) +
                            QStringLiteral(" don't has EditProps"));
        child = Clone(tpl, Name, Name, true);
        child->Loaded = false;
        const bool loading = Loading;
        // The clone carries the template's Loading flags; the whole copy has to follow this node,
        // or reads during a load would start another one.
        std::function<void(TCfgNode *)> mark = [&](TCfgNode *n) {
            n->Loading = loading;
            for (TCfgNode *c : n->children_)
                mark(c);
        };
        mark(child);
    } else {
        child = ChildNodeClass()(Name);
    }
    // Until AddChild succeeds nobody owns the new node.
    try {
        AddChild(child);
    } catch (...) {
        delete child;
        throw;
    }
    return child;
}

TCfgNode *TCfgNode::FindChild(const QString &Name) const
{
    const int i = IndexOfChildName(Name);
    return i < 0 ? nullptr : children_[size_t(i)];
}

int TCfgNode::IndexOfChildName(const QString &Name) const
{
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->name_.compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Searches depth first: a match deep below the first child is found before a match that is the
// second child itself.
TCfgNode *TCfgNode::FindDescendant(const QString &Name) const
{
    for (TCfgNode *c : children_) {
        if (c->name_.compare(Name, Qt::CaseInsensitive) == 0)
            return c;
        if (TCfgNode *d = c->FindDescendant(Name))
            return d;
    }
    return nullptr;
}

TCfgNode *TCfgNode::FindChildByCaption(const QString &Caption) const
{
    for (TCfgNode *c : children_)
        if (c->editProps_ && c->editProps_->Caption() == Caption)
            return c;
    return nullptr;
}

int TCfgNode::GetCount()
{
    // Loads on first use, as the file may add children. The flags keep it from loading again in
    // the middle of a load, a save or a teardown.
    if (!Loaded && !Loading && !Saving && !Destroying)
        Load(false);
    return int(children_.size());
}

bool TCfgNode::HasChildren(bool VisibleOnly) const { return FirstChild(VisibleOnly) != nullptr; }

TCfgNode *TCfgNode::FirstChild(bool VisibleOnly) const
{
    for (TCfgNode *c : children_)
        if (!VisibleOnly || c->IsVisible())
            return c;
    return nullptr;
}

TCfgNode *TCfgNode::NextSibling(bool VisibleOnly) const
{
    if (!parent_)
        return nullptr;
    const auto &sib = parent_->children_;
    for (size_t i = size_t(parent_->IndexOfChild(this)) + 1; i < sib.size(); ++i)
        if (!VisibleOnly || sib[i]->IsVisible())
            return sib[i];
    return nullptr;
}

int TCfgNode::IndexOfChild(const TCfgNode *Node) const
{
    const auto it = std::find(children_.begin(), children_.end(), Node);
    return it == children_.end() ? -1 : int(it - children_.begin());
}

bool TCfgNode::IsGroup() const
{
    // Without edit properties the children decide, so a plain node turns into a group when it gets
    // its first child, and its value can then no longer be read.
    return editProps_ ? editProps_->IsGroupKind() : !children_.empty();
}

bool TCfgNode::IsVisible() const
{
    return editProps_ && state_ != TCfgNodeState::Deleted && !editProps_->Hidden;
}

bool TCfgNode::IsDynamicGroup() const { return editProps_ && editProps_->IsDynamicGroupKind(); }

QString TCfgNode::GetDisplayPath() const
{
    QStringList names;
    for (const TCfgNode *n = this; n; n = n->parent_)
        names.prepend(n->name_);
    return names.join(QStringLiteral(" > "));
}

// Walks "/" separated parts; "A/B/" equals "A/B", and ".." goes up. A missing part is created
// below a dynamic group and raises elsewhere.
TCfgNode *TCfgNode::GetNodeByPath(const QString &Path)
{
    QStringList parts = Path.split(QLatin1Char('/'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    TCfgNode *node = this;
    for (const QString &part : parts) {
        if (part == QLatin1String("..")) {
            if (!node->parent_)
                throw Exception(QStringLiteral("No parent for item ") + cfgtree_cpp::quoted(node->name_) +
                                QStringLiteral("  (path ") + Path + QLatin1Char(')'));
            node = node->parent_;
        } else if (node->IsDynamicGroup()) {
            node = node->GetNode(part);
        } else {
            TCfgNode *c = node->FindChild(part);
            if (!c)
                throw Exception(QStringLiteral("Item ") + cfgtree_cpp::quoted(part) +
                                QStringLiteral(" does not exists (path ") + Path + QLatin1Char(')'));
            node = c;
        }
    }
    return node;
}

void TCfgNode::Rename(const QString &NewName)
{
    if (NewName == name_)
        return;
    if (parent_)
        for (const TCfgNode *s : parent_->children_)
            if (s != this && s->name_.compare(NewName, Qt::CaseInsensitive) == 0)
                cfgtree_cpp::duplicateName();
    name_ = NewName;
    BumpCfgTreeRevision();
}

void TCfgNode::ClearChildren()
{
    // The old value is put back because this may run inside another teardown. While it is set,
    // handlers of dying children cannot trigger a load through GetCount.
    const bool was = Destroying;
    Destroying = true;
    const auto cleanUp = OnScopeExit([&] { Destroying = was; });
    while (!children_.empty())
        delete children_.back();
}

// A node that was never applied is freed at once, so the caller must not touch it afterwards.
// Others are just marked: links see them go, the parent's Apply frees them, and CancelChanges
// brings them back.
void TCfgNode::Delete()
{
    if (state_ == TCfgNodeState::New) {
        delete this;
        return;
    }
    SetState(TCfgNodeState::Deleted);
    if (parent_)
        parent_->ChildRemoved(this);
}

// Copies a branch. With CloneEditProps the top node gets its own edit properties; its descendants
// share those of the source, so a caption changed there shows in all copies. NewInstance keeps the
// class of the source. The caller owns the result.
TCfgNode *TCfgNode::Clone(TCfgNode *Source, const QString &NewName, const QString &NewCaption, bool CloneEditProps)
{
    const QString name = NewName.isEmpty() ? Source->name_ : NewName;
    const QString caption =
        NewCaption.isEmpty() && Source->editProps_ ? Source->editProps_->Caption() : NewCaption;
    std::unique_ptr<TCfgNode> n(Source->NewInstance(name));
    n->valueText_ = Source->valueText_;
    n->defaultText_ = Source->defaultText_;
    n->Order = Source->Order;
    if (CloneEditProps) {
        if (Source->editProps_)
            n->SetEditProps(Source->editProps_->Clone(caption));
    } else {
        n->SetEditProps(Source->editProps_);
    }
    for (TCfgNode *c : Source->children_) {
        std::unique_ptr<TCfgNode> cc(Clone(c, QString(), QString(), false));
        n->AddChild(cc.get());
        cc.release();
    }
    // Copied after the children: with Loaded set, AddChild would renumber those after the first
    // and their copied order would be lost.
    n->Loaded = Source->Loaded;
    n->Loading = Source->Loading;
    n->hasDefault_ = Source->hasDefault_;
    n->state_ = Source->state_;
    n->OnSelect = Source->OnSelect;
    n->OnExpand = Source->OnExpand;
    n->OnApplied = Source->OnApplied;
    n->OnChanged = Source->OnChanged;
    n->OnDefaultStateChanged = Source->OnDefaultStateChanged;
    n->OnGetChildClass = Source->OnGetChildClass;
    n->attributes_ << Source->attributes_;
    return n.release();
}

TCfgNode *TCfgNode::NewInstance(const QString &Name) const { return new TCfgNode(Name); }

// ------------------------------------------------------------------ values

void TCfgNode::inheritLoaded()
{
    // A node defined after its branch was read takes over Loaded from an ancestor, so reading it
    // does not load the file again. The climb stops at a storer that has not loaded yet, because
    // that file may still hold a value.
    if (Loaded || storer_)
        return;
    for (const TCfgNode *n = this; n; n = n->parent_) {
        if (n->Loaded) {
            Loaded = true;
            return;
        }
        if (n->storer_)
            return;
    }
}

void TCfgNode::checkReadable() const
{
    if (IsGroup())
        throw Exception(QStringLiteral("Can't obtain the value of the ") + cfgtree_cpp::quoted(name_) +
                        QStringLiteral(", cause it is the GROUP"));
    if (!hasDefault_)
        throw Exception(QStringLiteral("No a default value set in to ") + cfgtree_cpp::quoted(name_));
}

// Returns the committed text, not a pending edit. The first read loads the nearest storer's
// branch; with no storer the value stays what SetDefault or Apply made it.
QString TCfgNode::GetValue()
{
    inheritLoaded();
    checkReadable();
    if (!Loaded && !Loading)
        Load(false);
    return valueText_;
}

int TCfgNode::GetAsInteger()
{
    const QString v = GetValue();
    if (v.isEmpty())
        return 0;
    bool ok = false;
    const int i = v.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return i;
}

bool TCfgNode::GetAsBoolean() { return CfgTextToBool(GetValue()); }

void TCfgNode::SetAsString(const QString &Text)
{
    // Goes through a context so that attached links follow. The text stays pending until Apply,
    // and ReleaseContext keeps the context as long as it differs from the stored value.
    NeedContext()->SetPendingText(nullptr, Text);
    ReleaseContext();
}

void TCfgNode::SetDefault(const QString &Text)
{
    defaultText_ = Text;
    BumpCfgTreeRevision();
    // Tested before inheritLoaded: a new node in a loaded branch must first take the default as
    // its value, which it would miss if Loaded were already set.
    if (!Loaded)
        valueText_ = Text;
    inheritLoaded();
    hasDefault_ = true;
}

bool TCfgNode::IsDefault(bool VisibleOnly)
{
    if (!Loaded && !Loading && !Saving)
        Load(false);
    // A pending edit counts before the stored text. A group is at its default when the nodes below
    // are, down to the first that is not.
    bool state = context_ ? context_->EqualsDefault : valueText_ == defaultText_;
    if (state && !(VisibleOnly && !IsVisible()))
        for (size_t i = 0; i < children_.size() && state; ++i)
            state = children_[i]->IsDefault(VisibleOnly);
    return state;
}

void TCfgNode::SetToDefault(bool VisibleOnly)
{
    if (IsDefault(VisibleOnly) || (VisibleOnly && !IsVisible()))
        return;
    // Resets the pending text, so the change can still be cancelled and needs Apply to become
    // final.
    NeedContext()->SetPendingText(nullptr, defaultText_);
    const std::vector<TCfgNode *> kids = children_;
    for (TCfgNode *c : kids)
        c->SetToDefault(VisibleOnly);
    ReleaseContext();
}

QString TCfgNode::GetAttribute(const QString &Name)
{
    inheritLoaded();
    checkReadable();
    if (!Loaded && !Loading)
        Load(false);
    if (!Loaded)
        throw Exception(QStringLiteral("Can't get the value of ") + cfgtree_cpp::quoted(name_) +
                        QStringLiteral(", for it has not has a storer"));
    const int i = cfgtree_cpp::indexOfName(attributes_, Name);
    // An unknown name gives an empty text. The part after the first "=" is returned as kept,
    // without decoding.
    return i < 0 ? QString() : attributes_[i].mid(attributes_[i].indexOf(QLatin1Char('=')) + 1);
}

void TCfgNode::SetAttribute(const QString &Name, const QString &Value)
{
    const int i = cfgtree_cpp::indexOfName(attributes_, Name);
    if (i < 0)
        attributes_ << Name + QLatin1Char('=') + Value;
    else
        attributes_[i] = Name + QLatin1Char('=') + Value;
}

// ------------------------------------------------------------ definitions

namespace cfgtree_cpp {
QString captionOr(const QString &caption, const TCfgNode *node) { return caption.isEmpty() ? node->Name() : caption; }
} // namespace cfgtree_cpp

TCfgNode *TCfgNode::DefineString(const QString &Caption, const QString &Default)
{
    // The default first: links that hear of the node read its value.
    SetDefault(Default);
    SetEditProps(new TStringEditProps(cfgtree_cpp::captionOr(Caption, this)));
    return this;
}

TCfgNode *TCfgNode::DefineInteger(const QString &Caption, int Default)
{
    // The default first: links that hear of the node read its value.
    SetDefaultInteger(Default);
    SetEditProps(new TIntegerEditProps(cfgtree_cpp::captionOr(Caption, this)));
    return this;
}

TCfgNode *TCfgNode::DefineBoolean(const QString &Caption, bool Default)
{
    // The default first: links that hear of the node read its value.
    SetDefaultBoolean(Default);
    SetEditProps(new TBooleanEditProps(cfgtree_cpp::captionOr(Caption, this)));
    return this;
}

TCfgNode *TCfgNode::DefineGroup(const QString &Caption)
{
    // A node that is a group already keeps its edit properties and caption, so defining it again
    // is harmless to its children.
    if (!editProps_ || !editProps_->IsGroupKind())
        SetEditProps(new TGroupEditProps(cfgtree_cpp::captionOr(Caption, this)));
    return this;
}

TCfgNode *TCfgNode::DefineDynamicGroup(const QString &Caption)
{
    if (!IsDynamicGroup())
        SetEditProps(new TDynamicGroupEditProps(cfgtree_cpp::captionOr(Caption, this)));
    return this;
}

TCfgNode *TCfgNode::DefineUserButton(const QString &Caption, bool DefaultVisible)
{
    SetDefaultBoolean(DefaultVisible);
    if (!editProps_ || !editProps_->IsUserButtonKind())
        SetEditProps(new TUserButtonEditProps(cfgtree_cpp::captionOr(Caption, this)));
    attributes_ << QStringLiteral("ButtonCaption=") + name_ << QStringLiteral("ImageCode=0");
    // Reads the file now instead of at the first read; with no storer up the tree Load returns
    // without effect.
    if (!Loaded)
        Load(false);
    return this;
}

// ---------------------------------------------------------- edit props

void TCfgNode::detachEditProps()
{
    TEditProps *old = editProps_;
    if (!old)
        return;
    editProps_ = nullptr;
    BumpCfgTreeRevision();
    // Nodes works as a reference count: the edit properties live until their last node leaves.
    old->Nodes.erase(std::remove(old->Nodes.begin(), old->Nodes.end(), this), old->Nodes.end());
    // Recursive templates: when the last user left is a node inside these
    // edit properties' own template, it lets them go too.
    const auto *dyn = dynamic_cast<const TDynamicGroupEditProps *>(old);
    // Say properties P have template T, and a node X inside T uses P too. When the last outside
    // node leaves, X alone would keep P in use from within P's own template. The climb from X
    // reaches T, so X drops P and P is deleted.
    if (old->Nodes.size() == 1 && dyn && dyn->Template()) {
        TCfgNode *last = old->Nodes.front();
        const TCfgNode *n = last;
        while (n && n != dyn->Template())
            n = n->parent_;
        if (n) {
            last->editProps_ = nullptr;
            old->Nodes.clear();
            last->EditPropsChanged();
        }
    }
    if (old->Nodes.empty())
        delete old;
}

void TCfgNode::SetEditProps(TEditProps *Props)
{
    if (Props == editProps_)
        return;
    const bool hadNone = editProps_ == nullptr;
    detachEditProps();
    editProps_ = Props;
    BumpCfgTreeRevision();
    if (Props)
        Props->Nodes.push_back(this);
    // Children that came before the node was a dynamic group were not made from the template, so
    // they are thrown away and the branch is read again.
    if (Props && Props->IsDynamicGroupKind() && (Loaded || Loading) && !children_.empty()) {
        ClearChildren();
        Load(false);
    }
    // AddChild kept quiet about the node while it had no edit properties, so the parent's links
    // hear of it here.
    if (hadNone && parent_ && IsVisible())
        parent_->ChildAdded(this);
    EditPropsChanged();
}

// Calls f for this node and its descendants but stops at nodes with a storer of their own, since
// those load and save separately.
template <typename F> void TCfgNode::forStorerSubtree(const F &f)
{
    f(this);
    for (TCfgNode *c : children_)
        if (!c->storer_)
            c->forStorerSubtree(f);
}

void TCfgNode::SetStorer(std::unique_ptr<TCfgStorer> Storer)
{
    if (Storer && Storer->Node)
        throw Exception(QStringLiteral("Cannot set a storer to the several nodes"));
    storer_ = std::move(Storer);
    if (storer_)
        storer_->Node = this;
    // Forces the next read to go to the new storer. Unapplied contexts are not touched. Loading is
    // cleared in the whole branch, also below other storers.
    forStorerSubtree([](TCfgNode *n) { n->Loaded = false; });
    std::function<void(TCfgNode *)> clear = [&clear](TCfgNode *n) {
        n->Loading = false;
        for (TCfgNode *c : n->children_)
            clear(c);
    };
    clear(this);
}

TCfgStorer *TCfgNode::EffectiveStorer() const
{
    for (const TCfgNode *n = this; n; n = n->parent_)
        if (n->storer_)
            return n->storer_.get();
    return nullptr;
}

// ------------------------------------------------------------ loading

void TCfgNode::beginLoad()
{
    forStorerSubtree([](TCfgNode *n) {
        n->Loading = true;
        // Values start from their default, so a node missing from the file ends up with it and not
        // with an older text. Nodes already loaded keep theirs until the storer sets them.
        if (!n->IsGroup() && !n->Loaded) {
            n->valueText_ = n->defaultText_;
            BumpCfgTreeRevision();
        }
    });
}

void TCfgNode::setLoaded()
{
    std::vector<TCfgNode *> nodes;
    forStorerSubtree([&nodes](TCfgNode *n) {
        n->Loaded = true;
        n->Loading = false;
        nodes.push_back(n);
    });
    // A second pass, after the walk has set the flags of the whole branch.
    for (TCfgNode *n : nodes)
        n->numberLoadedChildren();
}

// Gives numbers to visible children that came without one. Orders 0, 0, 1, 0 become 0, 1, 1, 2;
// NormalizeOrders then parts the equal ones, giving 0, 1, 2, 3. A single zero is left alone.
void TCfgNode::numberLoadedChildren()
{
    std::vector<TCfgNode *> zeros;
    for (TCfgNode *c : children_)
        if (c->IsVisible() && c->Order == 0)
            zeros.push_back(c);
    for (size_t i = 1; i < zeros.size(); ++i)
        zeros[i]->Order = zeros[i - 1]->Order + 1;
    BumpCfgTreeRevision();
    if (zeros.size() > 1)
        NormalizeOrders();
}

// Makes the orders of visible children strictly rising without changing their sequence: 3, 3, 4
// become 3, 4, 5. Gaps stay.
void TCfgNode::NormalizeOrders()
{
    const std::vector<TCfgNode *> v = cfgtree_cpp::visibleByOrder(this);
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i]->Order <= v[i - 1]->Order) {
            v[i]->Order = v[i - 1]->Order + 1;
            BumpCfgTreeRevision();
        }
}

// Loads the whole branch of the nearest storer, not just this node. Loading is set before the
// storer runs, so that reads made while it fills the nodes do not start another load. Without a
// storer nothing happens.
void TCfgNode::Load(bool Force)
{
    TCfgNode *s = this;
    while (s && !s->storer_)
        s = s->parent_;
    if (!s)
        return;
    s->beginLoad();
    try {
        s->storer_->Load(Force);
    } catch (...) {
        // A failed load leaves the subtree not loaded, never stuck loading.
        s->forStorerSubtree([](TCfgNode *n) { n->Loading = false; });
        throw;
    }
    s->setLoaded();
}

// ----------------------------------------------------------- editing

bool TCfgNode::IsModified() const
{
    // A new or deleted child makes its ancestors count as modified too, through the loop below.
    if (state_ != TCfgNodeState::Normal)
        return true;
    if (editProps_ && editProps_->CaptionModified)
        return true;
    if (context_ && context_->Modified)
        return true;
    for (const TCfgNode *c : children_)
        if (c->IsModified())
            return true;
    return false;
}

bool TCfgNode::CanEdit(int Flags)
{
    if (cfgtree_cpp::forcedApply)
        return true;
    // The node's own manager decides alone. Otherwise OnCanEdit replaces the questions to parent
    // and children, and the process-wide manager, if set, has the last word over the result; a
    // refusal by parent or child has returned before that.
    if (RightManager)
        return RightManager->CanEditNode(this, nullptr);
    bool result = true;
    if (OnCanEdit) {
        result = OnCanEdit(this);
    } else {
        if ((Flags & cfgCanEditParent) && parent_) {
            result = parent_->CanEdit(cfgCanEditParent);
            if (!result)
                return false;
        }
        if (Flags & cfgCanEditChildren)
            for (TCfgNode *c : children_)
                if (!c->CanEdit(cfgCanEditChildren))
                    return false;
    }
    if (const ICfgRightManagerPtr m = cfgtree_cpp::rightManager())
        result = m->CanEditNode(this, nullptr);
    return result;
}

void TCfgNode::CheckCanApply()
{
    // Asks this node and then its ancestors one at a time, hence no flags.
    if (!CanEdit(0))
        throw Exception(QStringLiteral("Cannot Aply cause User dont has permissions to edit ") + GetDisplayPath());
    if (parent_)
        parent_->CheckCanApply();
}

void TCfgNode::Apply(bool Force)
{
    // The forced-apply flag comes back on the way out, also on failure.
    const auto forced = OnScopeExit([saved = cfgtree_cpp::forcedApply] { cfgtree_cpp::forcedApply = saved; });
    cfgtree_cpp::forcedApply = Force;
    if (state_ == TCfgNodeState::Deleted)
        throw Exception(QStringLiteral("Cannot do ") + cfgtree_cpp::quoted(QStringLiteral("Apply")) +
                        QStringLiteral(" to the deleted Node"));
    // Remembers that children were freed: once they are gone, IsModified may find nothing left to
    // save.
    bool freed = false;
    for (size_t i = children_.size(); i-- > 0;) {
        if (i < children_.size() && children_[i]->state_ == TCfgNodeState::Deleted) {
            delete children_[i];
            freed = true;
        }
    }
    if (freed || IsModified()) {
        CheckCanApply();
        if (context_ && context_->Modified) {
            valueText_ = context_->PendingText;
            BumpCfgTreeRevision();
            UserModified = Now();
            // Must precede ReleaseContext, which keeps a context that is still modified.
            context_->SetModified(false);
            ReleaseContext();
        }
        if (editProps_) {
            editProps_->CommitCaption();
            NotifyChanged();
        }
        const std::vector<TCfgNode *> kids = children_;
        for (TCfgNode *c : kids) {
            // Handlers called by an earlier child may have removed this one from the tree.
            if (IndexOfChild(c) < 0)
                continue;
            // Keeps the child's Save from climbing to this node, which saves once itself after its
            // children are done.
            c->ApplyingFromParent = true;
            {
                const auto cleanUp = OnScopeExit([&] { c->ApplyingFromParent = false; });
                c->Apply(Force);
            }
        }
        // Has to come before Save, since the storer is skipped while the node counts as modified.
        SetState(TCfgNodeState::Normal);
        Save();
    }
    SetState(TCfgNodeState::Normal);
}

// Undoes what Apply has not committed: new nodes are freed, this one included, deleted ones
// return, and captions and pending texts go back. A caller must not use a new node after this
// call.
void TCfgNode::CancelChanges()
{
    if (state_ == TCfgNodeState::New) {
        delete this;
        return;
    }
    SetState(TCfgNodeState::Normal);
    for (size_t i = children_.size(); i-- > 0;)
        if (i < children_.size() && children_[i]->state_ == TCfgNodeState::New)
            delete children_[i];
    if (editProps_) {
        editProps_->RevertCaption();
        NotifyChanged();
    }
    if (context_) {
        // Pending text equal to the stored text clears the modified flag, so the context can go
        // when no link holds it.
        context_->SetPendingText(nullptr, valueText_);
        ReleaseContext();
    }
    const std::vector<TCfgNode *> kids = children_;
    for (TCfgNode *c : kids)
        if (IndexOfChild(c) >= 0)
            c->CancelChanges();
}

void TCfgNode::SetState(TCfgNodeState Value)
{
    if (state_ == Value)
        return;
    const TCfgNodeState old = state_;
    state_ = Value;
    BumpCfgTreeRevision();
    // Delete had told the parent's links that the node was gone, so its return is announced as an
    // addition.
    if (old == TCfgNodeState::Deleted && IsVisible() && parent_)
        parent_->ChildAdded(this);
    NotifyChanged();
}

void TCfgNode::setSavingTree(bool Value)
{
    Saving = Value;
    for (TCfgNode *c : children_)
        c->setSavingTree(Value);
}

void TCfgNode::Save()
{
    // Writes when no unapplied edit is left in the branch. If one child is applied alone, its Save
    // climbs to here, and the file waits while a sibling still has pending changes.
    if (storer_ && !IsModified()) {
        // Keeps GetCount and IsDefault from loading the file while the storer walks the tree to
        // write it.
        setSavingTree(true);
        {
            const auto cleanUp = OnScopeExit([&] { setSavingTree(false); });
            storer_->Save();
            RefreshStorageFlags();
        }
    }
    if (OnApplied)
        OnApplied(this);
    if (parent_ && !ApplyingFromParent)
        parent_->Save();
    notifyListeners(cfgNotifySaved);
}

void TCfgNode::RefreshStorageFlags()
{
    TCfgStorer *s = EffectiveStorer();
    if (!s)
        return;
    std::function<void(TCfgNode *)> walk = [&](TCfgNode *n) {
        // Uses the storer's own test, so InStorage matches what was just written.
        n->InStorage = s->ShouldStore(n, s->GetAttributes(n));
        for (TCfgNode *c : n->children_)
            if (!c->storer_ || c->storer_.get() == s)
                walk(c);
    };
    walk(this);
}

void TCfgNode::SwapOrder(TCfgNode *A, TCfgNode *B)
{
    // Without this, swapping two equal orders would change nothing: 2 and 2 first become 2 and 3,
    // then 3 and 2. Both nodes have to be visible children of this one to be numbered.
    NormalizeOrders();
    std::swap(A->Order, B->Order);
    BumpCfgTreeRevision();
    if (context_)
        context_->SetModified(true);
    NotifyChanged();
}

void TCfgNode::AddListener(ICfgNodeListener *Listener, int Kind)
{
    // Listener and kind form the key, so one object can register for several kinds, each once.
    const auto entry = std::make_pair(Listener, Kind);
    if (std::find(listeners_.begin(), listeners_.end(), entry) == listeners_.end())
        listeners_.push_back(entry);
}

void TCfgNode::RemoveListener(ICfgNodeListener *Listener, int Kind)
{
    const auto entry = std::make_pair(Listener, Kind);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), entry), listeners_.end());
}

void TCfgNode::notifyListeners(int Kind)
{
    const auto entries = listeners_;
    for (const auto &[l, k] : entries) {
        // A listener that an earlier one removed during this round is no longer called.
        const auto still = std::find(listeners_.begin(), listeners_.end(), std::make_pair(l, k));
        if (k == Kind && still != listeners_.end())
            l->NodeNotify(this, Kind);
    }
}

void TCfgNode::NotifyChanged()
{
    if (context_) {
        const std::vector<TCfgLink *> links = context_->Links.Items;
        for (TCfgLink *l : links)
            if (context_ && context_->Links.IndexOf(l) >= 0)
                l->NodeChanged();
    }
    if (OnChanged)
        OnChanged(this);
    // Climbs to the root, so a handler on a group hears of changes anywhere below it.
    if (parent_)
        parent_->NotifyChanged();
}

void TCfgNode::Select()
{
    if (OnSelect)
        OnSelect(this);
}

void TCfgNode::Expand()
{
    if (OnExpand)
        OnExpand(this);
}

void TCfgNode::ChildAdded(TCfgNode *Child)
{
    if (!context_)
        return;
    const std::vector<TCfgLink *> links = context_->Links.Items;
    for (TCfgLink *l : links)
        l->ChildAdded(Child);
}

void TCfgNode::ChildRemoved(TCfgNode *Child)
{
    if (!context_)
        return;
    const std::vector<TCfgLink *> links = context_->Links.Items;
    for (TCfgLink *l : links)
        l->ChildRemoved(Child);
}

void TCfgNode::EditPropsChanged()
{
    if (!context_)
        return;
    const std::vector<TCfgLink *> links = context_->Links.Items;
    for (TCfgLink *l : links)
        l->Refresh();
}

TCfgNodeClass TCfgNode::ChildNodeClass()
{
    // The default maker is handed to the handler, which may put another node class in its place.
    TCfgNodeClass cls = [](const QString &Name) { return new TCfgNode(Name); };
    if (OnGetChildClass)
        OnGetChildClass(this, cls);
    return cls;
}

TCfgControlContext *TCfgNode::NeedContext()
{
    if (!context_)
        context_ = std::make_unique<TCfgControlContext>(this);
    return context_.get();
}

void TCfgNode::ReleaseContext()
{
    // Kept while a link shows it, while an edit is pending, or while it is already being torn
    // down.
    if (context_ && context_->Links.Items.empty() && !context_->Modified && !context_->Destroying)
        context_.reset();
}

// ----------------------------------------------------------------- roots

TCfgNode *CfgTreeAddRoot(const QString &name)
{
    // The list owns the node until CfgTreeClear; names are not compared, and CfgTreeFindRoot
    // returns the first match.
    auto *n = new TCfgNode(name);
    cfgtree_cpp::roots().push_back(n);
    return n;
}

TCfgNode *CfgTreeFindRoot(const QString &name)
{
    for (TCfgNode *r : cfgtree_cpp::roots())
        if (r->Name().compare(name, Qt::CaseInsensitive) == 0)
            return r;
    return nullptr;
}

void CfgTreeClear()
{
    auto &r = cfgtree_cpp::roots();
    while (!r.empty())
        delete r.back(); // the destructor takes it out of the list
}

// Reads a Boolean along "Root\Child\Node" without creating nodes. The root must have a storer; a
// missing part, a group or a node without default gives false. Here "true" counts as well as "1",
// ignoring case and outer spaces.
bool CfgTreeReadBool(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('\\'));
    if (parts.isEmpty() || parts.first().isEmpty())
        return false;
    TCfgNode *node = CfgTreeFindRoot(parts.first());
    if (!node || !node->Storer())
        return false;
    for (int i = 1; i < parts.size(); ++i) {
        node = node->FindChild(parts[i]);
        if (!node)
            return false;
    }
    if (node->IsGroup() || !node->HasDefault())
        return false;
    try {
        const QString v = node->GetValue().trimmed();
        return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } catch (const Exception &) {
        return false; // a file that cannot be read answers "no"
    }
}
