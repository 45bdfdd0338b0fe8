// Moving the nodes of a batch's tree: the sibling order, a parent and its
// child changing places, a node hung under another.
#include "orv_lib/stat/batch/batchreport.h"

#include "orv_lib/stat/header/statreport.h"

#include <algorithm>

// Rearranges the tree by moving a node's owning pointer from one sibling list to another, so its
// whole subtree travels along and pointers to the node stay valid. MoveNodeUp and MoveNodeDown
// only pick a target; MoveNode decides the kind of move and carries it out with detach followed by
// insert. detach expects a node that is in its list, because the search result is used as found.
std::unique_ptr<TBatchReportNode> TBatchReport::detach(TBatchReportNode *Node)
{
    auto &list = Node->parent_ ? Node->parent_->children_ : roots_;
    const auto it = std::find_if(list.begin(), list.end(), [Node](const auto &p) { return p.get() == Node; });
    std::unique_ptr<TBatchReportNode> out = std::move(*it);
    list.erase(it);
    out->parent_ = nullptr;
    return out;
}

void TBatchReport::insert(std::unique_ptr<TBatchReportNode> Node, TBatchReportNode *Parent, int Index)
{
    auto &list = Parent ? Parent->children_ : roots_;
    Node->parent_ = Parent;
    // The clamp turns a negative index into the front and one past the end into an append.
    list.insert(list.begin() + std::clamp(Index, 0, int(list.size())), std::move(Node));
}

QList<TBatchReportNode *> TBatchReport::MoveNode(TBatchReportNode *Node, TBatchReportNode *Target, bool Ctrl)
{
    QList<TBatchReportNode *> linked;
    if (!Node || !Target || Node == Target || Node->batch_ != this || Target->batch_ != this)
        return linked;
    // A node cannot go under its own descendant.
    for (TBatchReportNode *p = Target->parent_; p; p = p->parent_)
        if (p == Node && Target->parent_ != Node)
            return linked;
    // Reads the parent at the time of the call, so it has to run after the insert; a root has no
    // parent link to edit and is left out.
    const auto linkOf = [&linked](TBatchReportNode *n) {
        if (n->GetParentNode())
            linked << n;
    };
    if (Node->parent_ == Target->parent_ && !Ctrl) {
        // The direction is read before the detach shifts positions. With siblings A, B, C, moving
        // A to C finds C at 1 afterwards and inserts at 2, giving B, C, A; moving C to A inserts
        // at 0, giving C, A, B.
        const bool fromBelow = Node->GetAbsoluteIndex() >= Target->GetAbsoluteIndex();
        TBatchReportNode *parent = Node->parent_;
        auto moving = detach(Node);
        const int at = Target->SiblingIndex();
        insert(std::move(moving), parent, fromBelow ? at : at + 1);
        return linked;
    }
    // Ctrl makes no difference here. A target deeper below Node was turned away above, so only a
    // direct parent and child swap.
    if (Target == Node->parent_ || Node == Target->parent_) {
        TBatchReportNode *child = Target == Node->parent_ ? Node : Target;
        TBatchReportNode *parent = child->parent_;
        TBatchReportNode *first = GetNode(0);
        const bool firstMoves = child == first || parent == first;
        // The child leaves first, since the parent's list owns it. The parent's place is then read
        // while it is still in its own list, and the child takes exactly that place.
        auto c = detach(child);
        TBatchReportNode *grand = parent->parent_;
        const int at = parent->SiblingIndex();
        auto p = detach(parent);
        insert(std::move(c), grand, at);
        insert(std::move(p), child, 0);
        if (firstMoves) {
            child->CloseData();
            parent->CloseData();
        }
        if (child != GetNode(0))
            linkOf(child);
        linkOf(parent);
        return linked;
    }
    insert(detach(Node), Target, 0);
    linkOf(Node);
    return linked;
}

QList<TBatchReportNode *> TBatchReport::MoveNodeUp(TBatchReportNode *Node)
{
    if (!Node)
        return {};
    const int i = Node->SiblingIndex();
    // The first root gets a null target, which MoveNode answers with an empty list.
    TBatchReportNode *target = i > 0 ? (Node->parent_ ? Node->parent_->GetChild(i - 1) : GetRoot(i - 1)) : Node->parent_;
    return MoveNode(Node, target, false);
}

QList<TBatchReportNode *> TBatchReport::MoveNodeDown(TBatchReportNode *Node)
{
    if (!Node)
        return {};
    TBatchReportNode *target = Node->GetNextSibling();
    if (!target)
        target = Node->GetChild(0);
    return MoveNode(Node, target, false);
}

QString TBatchReport::UniqueCaption(const QString &Caption, const TBatchReportNode *Except) const
{
    const QList<TBatchReportNode *> nodes = Nodes();
    const auto taken = [&nodes, Except](const QString &c) {
        return std::any_of(nodes.begin(), nodes.end(), [&c, Except](TBatchReportNode *n) {
            return n != Except && n->Caption().compare(c, Qt::CaseInsensitive) == 0;
        });
    };
    QString out = Caption;
    // With "Sales" and "sales 2" in use, "Sales" comes back as "Sales 3".
    for (int n = 2; taken(out); ++n)
        out = Caption + QLatin1Char(' ') + QString::number(n);
    return out;
}
