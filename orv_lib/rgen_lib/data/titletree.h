#pragma once
// The tree of multi-level column titles that the report data description
// builds while it configures a generator: columns whose title parts match
// at a level under the same upper node share one node.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>
#include <QtCore/qalgorithms.h>

namespace rpttree {

class TTreeNodes;

class TTreeNode : public TObject
{
public:
    ~TTreeNode() override;

    TTreeNode *Parent() const { return parent_; }
    TTreeNodes *Owner() const { return owner_; }
    TObject *Data = nullptr; // the title item the node stands for (not owned)

    TTreeNode *GetFirstChild() const { return children_.value(0); }
    bool HasChildren() const { return !children_.isEmpty(); }
    TTreeNode *GetChild(int index) const { return children_.value(index); }
    int ChildCount() const { return int(children_.size()); }
    // The child after child, none after the last.
    TTreeNode *GetNextChild(const TTreeNode *child) const;
    // The next child of the parent, or for a root the next root; none at
    // the end.
    TTreeNode *GetNextSibling() const;
    // Takes the node out of its parent's children (or the roots) and frees
    // it with its subtree.
    void Delete();

private:
    friend class TTreeNodes;
    TTreeNode(TTreeNodes *owner, TTreeNode *parent, TObject *data);

    TTreeNodes *owner_;
    TTreeNode *parent_;
    QList<TTreeNode *> children_;
};

class TTreeNodes : public TObject
{
public:
    TTreeNodes() = default;
    ~TTreeNodes() override;
    TTreeNodes(const TTreeNodes &) = delete;
    TTreeNodes &operator=(const TTreeNodes &) = delete;

    // A new last child of parent, or a new last root without one.
    TTreeNode *AddChild(TTreeNode *parent, TObject *data);
    // A new root when sibling is none or a root, else a new last child of
    // sibling's parent.
    TTreeNode *Add(TTreeNode *sibling, TObject *data);
    // Every node in creation order.
    int Count() const { return int(all_.size()); }
    TTreeNode *GetItem(int index) const { return all_.value(index); }
    TTreeNode *GetFirst() const { return all_.value(0); }
    int RootCount() const { return int(roots_.size()); }
    TTreeNode *Root(int index) const { return roots_.value(index); }

private:
    friend class TTreeNode;
    QList<TTreeNode *> roots_;
    QList<TTreeNode *> all_;
};

class TTree : public TObject
{
public:
    TTreeNodes &Nodes() { return nodes_; }

private:
    TTreeNodes nodes_;
};

} // namespace rpttree
