#pragma once
// Multi-level titles of a data grid: a tree of captions over the columns.
// Each column gives a caption path ("Group|Subgroup|Caption"); the tree's
// leaves are the columns (named by FieldID), inner nodes span the columns
// below them.  A caption ending in "*" is drawn rotated by 90 degrees
// without the "*".  The tree knows nothing of fonts or widgets: the grid
// hands in how to measure a caption and whether a column is shown.

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class TTitleNodes;

class TTitleNode
{
public:
    // "Owner for title node must be specified." without owner.
    TTitleNode(TTitleNodes *owner, TTitleNode *parent, const QString &caption, const QString &name);

    TTitleNodes *Owner() const { return owner_; }
    TTitleNode *Parent() const { return parent_; }
    bool HasChildren() const { return hasChildren_; }
    int Level() const { return level_; }
    int Index() const { return index_; }
    QString Name;
    QString Caption;
    // Set while the title row is drawn.
    QRect Rect;

    // A caption ending in "*": drawn rotated, without the "*".
    bool IsRotated() const { return Caption.endsWith(u'*'); }
    QString ShownCaption() const { return IsRotated() ? Caption.left(Caption.size() - 1) : Caption; }

    TTitleNode *FirstChild() const;
    TTitleNode *LastChild() const;
    TTitleNode *NextSibling() const;
    TTitleNode *Root() const;
    // Descends through first children; none when the node has no children.
    TTitleNode *FirstLeaf() const;
    bool IsDescendantOf(const TTitleNode *node) const;

private:
    friend class TTitleNodes;
    TTitleNodes *owner_;
    TTitleNode *parent_;
    bool hasChildren_ = false;
    int level_ = 1;
    int index_ = -1;
};

// The nodes as one flat list in which every child stands after its parent.
class TTitleNodes
{
public:
    TTitleNodes() = default;
    TTitleNodes(const TTitleNodes &) = delete;
    TTitleNodes &operator=(const TTitleNodes &) = delete;

    // A node with Sibling's parent, right after Sibling (appended without
    // one or when Sibling is last); it becomes current.
    TTitleNode *Add(TTitleNode *sibling, const QString &caption, const QString &name);
    // "TTitleNodes.AddChild: parent node must be specified." without
    // parent.  The node goes after parent's last child.
    TTitleNode *AddChild(TTitleNode *parent, const QString &caption, const QString &name);
    // Captions compared ignoring case.
    TTitleNode *FindChild(const QString &caption, const TTitleNode *parent) const;
    TTitleNode *FindByName(const QString &name) const;
    void Delete(int index);
    void Move(int from, int to);
    void Clear();
    int Count() const { return int(items_.size()); }
    TTitleNode *Items(int index) const { return items_.at(size_t(index)).get(); }
    TTitleNode *Current() const { return current_; }
    int CurrentIndex() const { return currentIndex_; }
    // 1 when empty.
    int MaxLevel() const { return maxLevel_; }

    // Builds the tree from lines "FieldID=Caption|Caption|...", leaf
    // captions made unique by look-alike letters first (see
    // UniqueLeafCaptions).  Lines is rewritten: the last caption of each
    // line becomes its unique caption.
    void SetTitleTree(QStringList &lines);
    // The captions of a node and its ancestors, top first, joined by "|".
    QString PathOf(const TTitleNode *node) const;

    // Visits the nodes depth first: top-level nodes in list order, each
    // node before its children.
    void WalkDepthFirst(const std::function<void(TTitleNode *)> &visit) const;

    // How many title lines a node takes: 0 for none or a node that shows
    // no column, else 1, or for a rotated caption round((width + 8) /
    // lineHeight).  leafShown tells whether a leaf's column is shown.
    struct TLineMeasure {
        std::function<int(const QString &)> captionWidth;
        int lineHeight = 1;
        std::function<bool(const TTitleNode *)> leafShown;
    };
    int LineCount(const TTitleNode *node, const TLineMeasure &m) const;
    // The cumulative line counts of the levels, from the deepest level up
    // (the last entry is the title row's line count).
    QList<int> LevelLines(const TLineMeasure &m) const;

private:
    void renumber();
    void recomputeMaxLevel();
    void insertAt(int index, std::unique_ptr<TTitleNode> node);
    std::vector<std::unique_ptr<TTitleNode>> items_;
    TTitleNode *current_ = nullptr;
    int currentIndex_ = -1;
    int maxLevel_ = 1;
};

// Equal leaf captions made distinct without changing their look: for every
// caption i, the k-th other caption equal to it (k from 0, in line order)
// gets k + 1 letters replaced by their look-alikes, pairs tried in the
// table's order, the first occurrence of each.  Captions beginning with a
// Cyrillic letter get Latin letters, others Cyrillic ones.  Titles stored by
// earlier clients carry these letters, so the table stays as it is.
void UniqueLeafCaptions(QStringList &captions);
// Replaces count letters of text by their look-alikes (see above).
QString ReplaceLookAlikes(const QString &text, int count);
