/*
 * Keeps title nodes in two ways at once: through roots_ and each node's children_, which own them,
 * and through all_, a flat list that owns nothing. AddChild enters a node in both, and freeing a
 * node must take it out of both.
 */
#include "orv_lib/rgen_lib/data/titletree.h"

#include <utility>

namespace rpttree {

TTreeNode::TTreeNode(TTreeNodes *owner, TTreeNode *parent, TObject *data) : Data(data), owner_(owner), parent_(parent)
{
}

TTreeNode::~TTreeNode()
{
    owner_->all_.removeOne(this);
    const QList<TTreeNode *> children = std::exchange(children_, {});
    qDeleteAll(children);
}

TTreeNode *TTreeNode::GetNextChild(const TTreeNode *child) const
{
    const qsizetype i = children_.indexOf(const_cast<TTreeNode *>(child));
    // An unknown child gives -1 and must be caught first, else value(0) would return the first
    // child.
    return i < 0 ? nullptr : children_.value(i + 1);
}

TTreeNode *TTreeNode::GetNextSibling() const
{
    if (parent_)
        return parent_->GetNextChild(this);
    const qsizetype i = owner_->roots_.indexOf(const_cast<TTreeNode *>(this));
    return i < 0 ? nullptr : owner_->roots_.value(i + 1);
}

void TTreeNode::Delete()
{
    if (parent_)
        parent_->children_.removeOne(this);
    else
        owner_->roots_.removeOne(this);
    delete this;
}

TTreeNodes::~TTreeNodes()
{
    // Done in the body, while all_ still exists, because each node's destructor edits it.
    const QList<TTreeNode *> roots = std::exchange(roots_, {});
    qDeleteAll(roots);
}

TTreeNode *TTreeNodes::AddChild(TTreeNode *parent, TObject *data)
{
    auto *node = new TTreeNode(this, parent, data);
    (parent ? parent->children_ : roots_).append(node);
    all_.append(node);
    return node;
}

TTreeNode *TTreeNodes::Add(TTreeNode *sibling, TObject *data)
{
    return AddChild(sibling ? sibling->Parent() : nullptr, data);
}

} // namespace rpttree
