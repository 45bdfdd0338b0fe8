/*
 * Implements the behaviour of the edit property kinds: toggling "1" and "0", cloning, making
 * children of dynamic groups and looking up the chosen node. Dynamic groups share a template node,
 * whose TemplateUsers list records the properties using it; SetTemplate maintains that list and
 * decides when the node is deleted. AddChild clones the template into the tree, and a chooser
 * finds its source group directly or by path.
 */
#include "cfgcontrols.h"

#include "orv_lib/proto/cfgres.h"

#include <algorithm>

namespace cfgcontrols_cpp {
// Only "1" turns into "0"; empty or other text turns into "1". A link without a context is
// ignored.
void toggle(TCfgLink *link)
{
    if (link && link->Context())
        link->SetText(link->GetText() == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
}
} // namespace cfgcontrols_cpp

void TBooleanEditProps::Click(TCfgLink *Link) { cfgcontrols_cpp::toggle(Link); }
void TUserButtonEditProps::Click(TCfgLink *Link) { cfgcontrols_cpp::toggle(Link); }

TGroupEditProps::TGroupEditProps(const QString &Caption)
    : TEditProps(Caption), NameColumnCaption(CfgCaption(QStringLiteral("Name"))),
      ValueColumnCaption(CfgCaption(QStringLiteral("Value")))
{
}

TEditProps *TGroupEditProps::Clone(const QString &NewCaption) const
{
    // The cast relies on the NewInstance override from ORV_EDIT_PROPS_KIND, which creates the
    // object in its own class.
    auto *p = static_cast<TGroupEditProps *>(TEditProps::Clone(NewCaption));
    p->ShowExpandButton = ShowExpandButton;
    p->NameColumnCaption = NameColumnCaption;
    p->ValueColumnCaption = ValueColumnCaption;
    return p;
}

TDynamicGroupEditProps::TDynamicGroupEditProps(const QString &Caption) : TGroupEditProps(Caption)
{
    Ordered = true;
    auto *tpl = new TCfgNode(QStringLiteral("Template"));
    tpl->Loaded = true;
    SetTemplate(tpl);
}

// Takes this object off the template's user list and frees the template if it was the last user.
TDynamicGroupEditProps::~TDynamicGroupEditProps() { SetTemplate(nullptr); }

TEditProps *TDynamicGroupEditProps::Clone(const QString &NewCaption) const
{
    auto *p = static_cast<TDynamicGroupEditProps *>(TGroupEditProps::Clone(NewCaption));
    // The clone's constructor made a template of its own; SetTemplate deletes that one, as nobody
    // else uses it, and joins the shared one.
    p->SetTemplate(template_);
    return p;
}

void TDynamicGroupEditProps::SetTemplate(TCfgNode *Node)
{
    // Without this, setting the same node again could delete it below as unused and then store the
    // dangling pointer.
    if (Node == template_)
        return;
    if (TCfgNode *old = template_) {
        template_ = nullptr;
        auto &users = old->TemplateUsers;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
        // A node with a parent belongs to its tree, and one already being destroyed must not be
        // deleted twice.
        if (users.empty() && !old->Destroying && !old->Parent())
            delete old;
    }
    template_ = Node;
    if (Node)
        Node->TemplateUsers.push_back(this);
}

QString TDynamicGroupEditProps::NewChildName(TCfgNode *Parent)
{
    // With Item_1 and Item_3 present, the search starts at 3, finds it taken and gives Item_4; the
    // gap at 2 is not filled.
    int n = int(Parent->Children().size()) + 1;
    while (Parent->HasChild(QStringLiteral("Item_") + QString::number(n)))
        ++n;
    return QStringLiteral("Item_") + QString::number(n);
}

QString TDynamicGroupEditProps::NewChildCaption(TCfgNode *Parent, const QString &BaseCaption)
{
    int n = int(Parent->Children().size()) + 1;
    while (Parent->HasChild(BaseCaption + QLatin1Char('_') + QString::number(n)))
        ++n;
    return BaseCaption + QLatin1Char('_') + QString::number(n);
}

TCfgNode *TDynamicGroupEditProps::AddChild(TCfgNode *Parent, const QString &Name, const QString &Caption)
{
    if (!template_ || !template_->EditProps())
        throw Exception(QStringLiteral("Template in config node \"") + Parent->GetDisplayPath() +
                        QStringLiteral("\" don't has EditProps"));
    const QString name = Name.isEmpty() ? NewChildName(Parent) : Name;
    const QString base = template_ && template_->EditProps() ? template_->EditProps()->Caption() : QString();
    const QString caption = Caption.isEmpty() ? NewChildCaption(Parent, base) : Caption;
    // The pointer owns the clone until Parent has accepted it. If AddChild raises on a duplicate
    // name, the clone is freed; releasing it earlier would leak it.
    std::unique_ptr<TCfgNode> child(TCfgNode::Clone(template_, name, caption, true));
    Parent->AddChild(child.get());
    TCfgNode *c = child.release();
    c->SetState(TCfgNodeState::New);
    return c;
}

TNodeChooserEditProps::TNodeChooserEditProps(const QString &Caption, TCfgNode *ChosenNode, TCfgNode *SourceGroup)
    : TEditProps(Caption), ChosenNode(ChosenNode), SourceGroup(SourceGroup)
{
}

TEditProps *TNodeChooserEditProps::Clone(const QString &NewCaption) const
{
    auto *p = static_cast<TNodeChooserEditProps *>(TEditProps::Clone(NewCaption));
    p->SourceGroup = SourceGroup;
    p->SourcePath = SourcePath;
    return p;
}

QString TNodeChooserEditProps::DisplayText(TCfgControlContext *Context) const
{
    // A path is resolved from the context's node on each call, without storing the result in
    // SourceGroup.
    TCfgNode *group = SourcePath.isEmpty() ? SourceGroup : Context->Node->GetNodeByPath(SourcePath);
    TCfgNode *chosen = group ? group->FindChild(Context->PendingText) : nullptr;
    return chosen && chosen->EditProps() ? chosen->EditProps()->Caption() : QString();
}

void TNodeChooserEditProps::SetSourcePath(const QString &Path)
{
    SourcePath = Path;
    // Drops the group of the former source; ResolveSource sets it again from the path.
    SourceGroup = nullptr;
}

void TNodeChooserEditProps::ResolveSource(TCfgNode *Node)
{
    // Without a path, a SourceGroup given directly stays as it is.
    if (!SourcePath.isEmpty())
        SourceGroup = Node->GetNodeByPath(SourcePath);
}
