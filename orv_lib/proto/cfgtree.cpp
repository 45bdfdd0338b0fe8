/*
 * Keeps a process-wide list of named root nodes, each owning its children, and answers yes/no
 * settings from it by path. Roots and children are appended and searched front to back ignoring
 * case, so of two equal names the one added first is found. CfgTreeReadBool finds the root, steps
 * down through FindChild and lets readBool judge the last value.
 */
#include "cfgtree.h"

namespace cfgtree_cpp {
std::vector<std::unique_ptr<TCfgNode>> &roots()
{
    static std::vector<std::unique_ptr<TCfgNode>> r;
    return r;
}

bool readBool(const QVariant &v)
{
    // Text is judged here because QVariant::toBool takes most non-empty text as true: "yes" would
    // be true there but is false here, while " TRUE " is true.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    }
    return v.toBool();
}
} // namespace cfgtree_cpp

TCfgNode::TCfgNode(const QString &name, TCfgNode *parent) : name_(name), parent_(parent) {}
TCfgNode::~TCfgNode() = default;

TCfgNode *TCfgNode::FindChild(const QString &name) const
{
    for (const auto &c : children_)
        if (c->name_.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TCfgNode *TCfgNode::AddChild(const QString &name)
{
    children_.push_back(std::make_unique<TCfgNode>(name, this));
    return children_.back().get();
}

TCfgNode *CfgTreeAddRoot(const QString &name)
{
    cfgtree_cpp::roots().push_back(std::make_unique<TCfgNode>(name));
    return cfgtree_cpp::roots().back().get();
}

TCfgNode *CfgTreeFindRoot(const QString &name)
{
    for (const auto &r : cfgtree_cpp::roots())
        if (r->Name().compare(name, Qt::CaseInsensitive) == 0)
            return r.get();
    return nullptr;
}

void CfgTreeClear() { cfgtree_cpp::roots().clear(); }

bool CfgTreeReadBool(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('\\'));
    // Splitting an empty path gives one empty part, so the second test is what rejects it.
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
    return node->HasValue() && cfgtree_cpp::readBool(node->Value());
}
