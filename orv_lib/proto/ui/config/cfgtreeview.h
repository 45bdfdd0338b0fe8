#pragma once
// The tree of configuration groups and the path bar above the value list.
// Both observe the nodes through links, so nodes added, removed,
// re-captioned and modified elsewhere show at once.

#include "orv_lib/proto/config/cfgtree.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>

#include <functional>

class TCfgTreeView;
class TCfgTreeNodeLink;

// A tree item: Data is its configuration node; it owns its link (and the
// link, freed first, takes the item with it).
class TCfgTreeNode : public QTreeWidgetItem
{
public:
    explicit TCfgTreeNode(TCfgNode *Node) : Data(Node) {}
    ~TCfgTreeNode() override;
    TCfgNode *const Data;
    TCfgTreeNodeLink *Link = nullptr;
};

// Adds a child item for every group child of its node, removes it when the
// child goes, keeps the item's text and expand button.
class TCfgTreeNodeLink : public TCfgLink
{
public:
    TCfgTreeNodeLink(TCfgTreeView *Owner, TCfgTreeNode *Item);
    ~TCfgTreeNodeLink() override;
    TCfgTreeView *const Owner;
    TCfgTreeNode *Item;
    void ChildAdded(TCfgNode *Child) override;
    void ChildRemoved(TCfgNode *Child) override;
    void Refresh() override;
    void NodeChanged() override;
};

// The group nodes of a configuration subtree.  Expanding an item expands
// its node (whose OnExpand may add children first); selecting an item
// selects its node.
class TCfgTreeView : public QTreeWidget
{
public:
    explicit TCfgTreeView(QWidget *Parent = nullptr);
    ~TCfgTreeView() override;
    // One root item for Node (none for nullptr).
    void SetRoot(TCfgNode *Node);
    // Expands the items from the root down to Node's and selects it.
    void SelectNode(TCfgNode *Node);
    TCfgTreeNode *RootItem() const;
    TCfgNode *RootNode() const;
    TCfgTreeNode *SelectedItem() const;
    // The child item of Parent (top level for nullptr) whose Data is Node.
    TCfgTreeNode *ChildItemOf(QTreeWidgetItem *Parent, const TCfgNode *Node) const;

private:
    friend class TCfgTreeNodeLink;
    TCfgTreeNode *addItem(TCfgTreeNode *Parent, TCfgNode *Node);
};

// One part of the path: a node's caption; clickable unless it is the
// current node.  Follows the node's caption; forgets the node when it goes.
class TCfgLabelLink : public QLabel
{
public:
    TCfgLabelLink(QWidget *Parent, TCfgNode *Node, bool Clickable);
    ~TCfgLabelLink() override;
    TCfgNode *Node() const;
    bool Clickable() const { return clickable_; }
    std::function<void(TCfgNode *)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    class Link;
    Link *link_ = nullptr;
    bool clickable_;
};

// The mark between two parts of the path (14 x 16, configuration image 14
// at 4, 3).
class TCfgPathSeparator : public QWidget
{
public:
    explicit TCfgPathSeparator(QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *Event) override;
};

// The path from RootNode down to Node as a row of labels, each after a
// separator; a click on any but Node's own calls OnNodeClick.
class TCfgPathBar : public QWidget
{
public:
    explicit TCfgPathBar(QWidget *Parent = nullptr);
    TCfgNode *Node() const { return node_; }
    TCfgNode *RootNode = nullptr;
    void SetNode(TCfgNode *Node);
    void SetOnNodeClick(const std::function<void(TCfgNode *)> &Handler) { OnNodeClick = Handler; }
    std::function<void(TCfgNode *)> OnNodeClick;
    // The labels from the left.
    QList<TCfgLabelLink *> Labels() const;

private:
    void rebuild();
    TCfgNode *node_ = nullptr;
};
