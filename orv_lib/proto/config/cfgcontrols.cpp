/*
 * Implements the edit kinds of configuration nodes: how a click changes a value, how a kind is
 * cloned, and how dynamic groups make children from a template. A template node is shared between
 * a group and its clones; the node's TemplateUsers list records who uses it, and SetTemplate keeps
 * that list and the group's own pointer in step. Button attributes pass through Node's attribute
 * lines on their way to and from the file, using the same two name tables in both directions.
 * Fonts are packed into and read from a single text.
 */
#include "cfgcontrols.h"

#include "orv_lib/proto/config/cfgres.h"

#include <algorithm>

namespace cfgcontrols_cpp {
void toggle(TCfgLink *link)
{
    // Whatever is not exactly "1", an empty text included, turns into "1". A null link or one
    // without a context is left alone.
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
    // The cast relies on the base Clone returning an object of the class being cloned;
    // NewInstance, overridden in each kind by the macro, creates such an object.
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

// Takes this object off the template's user list, so the node keeps no pointer to it, and frees
// the template if nobody else needs it.
TDynamicGroupEditProps::~TDynamicGroupEditProps() { SetTemplate(nullptr); }

TEditProps *TDynamicGroupEditProps::Clone(const QString &NewCaption) const
{
    auto *p = static_cast<TDynamicGroupEditProps *>(TGroupEditProps::Clone(NewCaption));
    // The clone's constructor gave it a template of its own. This call lets that one go and
    // registers the clone as a further user of the shared template.
    p->SetTemplate(template_);
    return p;
}

void TDynamicGroupEditProps::SetTemplate(TCfgNode *Node)
{
    // Without this test, setting the same node again could delete it as unused and then store the
    // dead pointer.
    if (Node == template_)
        return;
    if (TCfgNode *old = template_) {
        // Cleared before the node may be deleted, so that template_ does not point at a dying node
        // while its destructor runs.
        template_ = nullptr;
        auto &users = old->TemplateUsers;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
        // The old node is deleted here when its last user leaves, unless it is already being
        // destroyed or has a parent, in which case its lifetime is not decided here.
        if (users.empty() && !old->Destroying && !old->Parent())
            delete old;
    }
    template_ = Node;
    if (Node)
        Node->TemplateUsers.push_back(this);
}

QString TDynamicGroupEditProps::NewChildName(TCfgNode *Parent)
{
    // Starting at the count skips most used numbers at once, and gaps are not filled: with Item_1
    // and Item_3 the search starts at 3, finds it taken and gives Item_4.
    int n = int(Parent->Children().size()) + 1;
    while (Parent->HasChild(QStringLiteral("Item_") + QString::number(n)))
        ++n;
    return QStringLiteral("Item_") + QString::number(n);
}

QString TDynamicGroupEditProps::NewChildCaption(TCfgNode *Parent, const QString &BaseCaption)
{
    // Same numbering as NewChildName: with three children and the base "Style" the first try is
    // "Style_4".
    int n = int(Parent->Children().size()) + 1;
    while (Parent->HasChild(BaseCaption + QLatin1Char('_') + QString::number(n)))
        ++n;
    return BaseCaption + QLatin1Char('_') + QString::number(n);
}

TCfgNode *TDynamicGroupEditProps::AddChild(TCfgNode *Parent, const QString &Name, const QString &Caption)
{
    // Checked before anything is created, so a failure leaves Parent unchanged. The caption base
    // below also comes from these edit properties.
    if (!template_ || !template_->EditProps())
        throw Exception(QStringLiteral("Template in config node \"") + Parent->GetDisplayPath() +
                        QStringLiteral("\" don't has EditProps"));
    const QString name = Name.isEmpty() ? NewChildName(Parent) : Name;
    const QString base = template_ && template_->EditProps() ? template_->EditProps()->Caption() : QString();
    const QString caption = Caption.isEmpty() ? NewChildCaption(Parent, base) : Caption;
    // The unique_ptr holds the clone until Parent has accepted it. If AddChild throws, for
    // instance on a duplicate name, the clone is freed; after success release() leaves it to
    // Parent.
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
    // A path takes precedence over SourceGroup and is looked up from the context's node on each
    // call, without storing the result as ResolveSource does.
    TCfgNode *group = SourcePath.isEmpty() ? SourceGroup : Context->Node->GetNodeByPath(SourcePath);
    TCfgNode *chosen = group ? group->FindChild(Context->PendingText) : nullptr;
    return chosen && chosen->EditProps() ? chosen->EditProps()->Caption() : QString();
}

void TNodeChooserEditProps::SetSourcePath(const QString &Path)
{
    SourcePath = Path;
    // The group found through the former path must not outlive it; ResolveSource fills the field
    // again.
    SourceGroup = nullptr;
}

void TNodeChooserEditProps::ResolveSource(TCfgNode *Node)
{
    // Without a path, a group that was assigned directly stays in place.
    if (!SourcePath.isEmpty())
        SourceGroup = Node->GetNodeByPath(SourcePath);
}

// ------------------------------------------------------------------ combo

TEditProps *TComboEditProps::Clone(const QString &NewCaption) const
{
    auto *p = static_cast<TComboEditProps *>(TEditProps::Clone(NewCaption));
    // Written straight to the field, so cloning sends no notification.
    p->items_ = items_;
    return p;
}

void TComboEditProps::SetItems(const QStringList &Items)
{
    items_ = Items;
    // Comes after the change, so that nodes refreshing now read the new list.
    NotifyNodes();
}

void TComboEditProps::AddItem(const QString &Item)
{
    items_ << Item;
    NotifyNodes();
}

QString TComboEditProps::ItemText(const QString &Value) const
{
    bool ok = false;
    const int i = Value.trimmed().toInt(&ok);
    // With three items, " 2 " gives the last one, while "3", "-1", "abc" and an empty value give
    // an empty text.
    return ok && i >= 0 && i < items_.size() ? items_[i] : QString();
}

// ---------------------------------------------------------- dynamic group

TCfgNode *TDynamicGroupEditProps::CloneChild(TCfgNode *Source, const QString &Name, const QString &Caption)
{
    // Both checks come before the clone is made. Unlike AddChild, this copies Source itself and
    // does not consult template_, and Name and Caption are passed on as given, without generated
    // defaults.
    if (!Source->Parent())
        throw Exception(QStringLiteral("No parent for cfg node ") + Source->Name());
    if (!Source->EditProps())
        throw Exception(QStringLiteral("No EditProps for cfg node ") + Source->GetDisplayPath());
    std::unique_ptr<TCfgNode> child(TCfgNode::Clone(Source, Name, Caption, true));
    // As in AddChild, the clone is released from the unique_ptr after the parent has taken it, so
    // an exception here does not leak it.
    Source->Parent()->AddChild(child.get());
    TCfgNode *c = child.release();
    c->SetState(TCfgNodeState::New);
    return c;
}

// ------------------------------------------------------------ user button

namespace cfgcontrols_cpp {
// The order of the names in these two tables is the order of the lines written. A name added to
// either one is both written and read.
const char *const kAlways[] = {"ButtonCaption", "ImageCode", "Hint", "Command", "Params", "ExecType"};
const char *const kWhenSet[] = {"ReportType", "HideFilters", "Preview",   "Users",   "Roles",        "AllUsers",
                                "RefreshData", "CmdIsFrml",  "PrmIsFrml", "WaitCmd", "ExprAfterExec"};

// The line of that name (letter case ignored), or -1.
int lineOf(const QStringList &lines, const QString &name)
{
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        // The name is the text before the first "=", compared whole. Lines without "=" are passed
        // over, and the first match wins.
        if (eq >= 0 && lines[i].left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString valueOf(const QStringList &lines, const QString &name)
{
    const int i = lineOf(lines, name);
    // Later "=" signs belong to the value: "Params=a=b" gives "a=b". A missing line and an empty
    // value both give an empty text, which is why WriteAttributes needs no separate test for
    // absence.
    return i < 0 ? QString() : lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}
} // namespace cfgcontrols_cpp

void TUserButtonEditProps::WriteAttributes(TCfgNode *Node, QStringList &Lines, TCfgStorer *Storer) const
{
    using cfgcontrols_cpp::valueOf;
    // The base lines must come first, because the Order test at the end looks at what has been
    // written so far.
    TEditProps::WriteAttributes(Node, Lines, Storer);
    const QStringList &attrs = Node->Attributes();
    for (const char *n : cfgcontrols_cpp::kAlways)
        Lines << QLatin1String(n) + QLatin1Char('=') + TCfgStorer::EncodeCfgValue(valueOf(attrs, QLatin1String(n)));
    for (const char *n : cfgcontrols_cpp::kWhenSet) {
        const QString v = valueOf(attrs, QLatin1String(n));
        if (!v.isEmpty())
            Lines << QLatin1String(n) + QLatin1Char('=') + TCfgStorer::EncodeCfgValue(v);
    }
    // Avoids a second Order line when the base class has already written one.
    if (cfgcontrols_cpp::lineOf(Lines, QStringLiteral("Order")) < 0)
        Lines << QStringLiteral("Order=") + TCfgStorer::EncodeCfgValue(QString::number(Node->Order));
}

void TUserButtonEditProps::ReadAttributes(TCfgNode *Node, const QStringList &Lines, TCfgStorer *Storer)
{
    TEditProps::ReadAttributes(Node, Lines, Storer);
    const auto read = [&](const char *n) {
        // Tests for the line and not for its value, so a line with an empty value still reaches
        // SetAttribute, while a missing one does not.
        const int i = cfgcontrols_cpp::lineOf(Lines, QLatin1String(n));
        if (i >= 0)
            Node->SetAttribute(QLatin1String(n),
                               TCfgStorer::DecodeCfgValue(Lines[i].mid(Lines[i].indexOf(QLatin1Char('=')) + 1)));
    };
    for (const char *n : cfgcontrols_cpp::kAlways)
        read(n);
    for (const char *n : cfgcontrols_cpp::kWhenSet)
        read(n);
}

// ------------------------------------------------------------------ fonts

QString FontToCfgText(const TCfgFont &Font)
{
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // The field order must match the indexes in CfgTextToFont. Arial, size 10, bold, colour 255
    // and charset 1 give "Arial#10#1#0#0#0#255#1".
    return QStringList{Font.Name,
                       QString::number(Font.Size),
                       flag(Font.Bold),
                       flag(Font.Italic),
                       flag(Font.Underline),
                       flag(Font.StrikeOut),
                       QString::number(Font.Color),
                       QString::number(Font.Charset)}
        .join(QLatin1Char('#'));
}

void CfgTextToFont(const QString &Text, TCfgFont &Font)
{
    if (Text.isEmpty())
        return;
    const QStringList f = Text.split(QLatin1Char('#'));
    // Splitting keeps empty fields, so an empty name still counts as one of the eight.
    if (f.size() != 8)
        throw Exception(QStringLiteral("invalid font value : ") + Text);
    // Works on a copy, so that a number that fails to convert leaves Font entirely unchanged.
    TCfgFont r = Font;
    r.Name = f[0];
    r.Size = StrToInt(f[1]);
    const QLatin1String one("1");
    r.Bold = r.Bold || f[2] == one;
    r.Italic = r.Italic || f[3] == one;
    r.Underline = r.Underline || f[4] == one;
    r.StrikeOut = r.StrikeOut || f[5] == one;
    r.Color = StrToInt(f[6]);
    r.Charset = StrToInt(f[7]);
    Font = r;
}
