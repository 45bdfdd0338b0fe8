/*
 * Keeps a tree of title captions as one flat, owning list, where parent pointers give the
 * structure and list order gives the sequence. Searches for children and siblings scan forward or
 * backward from a node's stored index, so a change to the list has to be followed by renumber.
 * SetTitleTree fills the tree from "FieldID=caption|caption" lines after making the leaf captions
 * distinct. LineCount and LevelLines then work out how many text lines the title levels need.
 */
#include "orv_lib/proto/grid/titletree.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <cmath>

namespace titletree_cpp {

// Look-alike letters: Latin, then Cyrillic (the order is the table's).
const char16_t lookAlikes[][2] = {
    {u'a', u'\u0430'}, {u'A', u'\u0410'}, {u'B', u'\u0412'}, {u'C', u'\u0421'}, {u'c', u'\u0441'},
    {u'e', u'\u0435'}, {u'E', u'\u0415'}, {u'k', u'\u043A'}, {u'K', u'\u041A'}, {u'H', u'\u041D'},
    {u'M', u'\u041C'}, {u'o', u'\u043E'}, {u'O', u'\u041E'}, {u'P', u'\u0420'}, {u'T', u'\u0422'},
    {u'x', u'\u0445'}, {u'X', u'\u0425'}, {u'y', u'\u0443'}, {u'p', u'\u0440'},
};

// A letter of code 192 or above in the Windows Cyrillic code page: the
// letters А to я.
bool isCyrillicLead(QChar c)
{
    // Ё and ё lie outside this range, so a text that starts with one is handled as Latin by
    // ReplaceLookAlikes.
    return c.unicode() >= 0x0410 && c.unicode() <= 0x044F;
}

} // namespace titletree_cpp

// --------------------------------------------------------------- TTitleNode

TTitleNode::TTitleNode(TTitleNodes *owner, TTitleNode *parent, const QString &caption, const QString &name)
    : Name(name), Caption(caption), owner_(owner), parent_(parent)
{
    if (!owner)
        throw Exception(QStringLiteral("Owner for title node must be specified."));
    // Levels count from 1 at the root; LevelLines walks them from the deepest back to 1.
    level_ = parent ? parent->level_ + 1 : 1;
}

// Looks only behind the node's own position, which works as long as children stand after their
// parent. Deeper descendants are passed over because their parent_ is another node.
TTitleNode *TTitleNode::FirstChild() const
{
    if (!hasChildren_)
        return nullptr;
    for (int i = index_ + 1; i < owner_->Count(); ++i)
        if (owner_->Items(i)->parent_ == this)
            return owner_->Items(i);
    return nullptr;
}

// Scans back from the end of the list, so the first hit is the direct child that stands last,
// whatever descendants follow it.
TTitleNode *TTitleNode::LastChild() const
{
    if (!hasChildren_)
        return nullptr;
    for (int i = owner_->Count() - 1; i > index_; --i)
        if (owner_->Items(i)->parent_ == this)
            return owner_->Items(i);
    return nullptr;
}

// Root nodes share the null parent, so for a root this finds the next root.
TTitleNode *TTitleNode::NextSibling() const
{
    for (int i = index_ + 1; i < owner_->Count(); ++i)
        if (owner_->Items(i)->parent_ == parent_)
            return owner_->Items(i);
    return nullptr;
}

TTitleNode *TTitleNode::Root() const
{
    const TTitleNode *n = this;
    while (n->parent_)
        n = n->parent_;
    return const_cast<TTitleNode *>(n);
}

// Gives null when the node is itself a leaf, so callers test HasChildren first, as LineCount does.
TTitleNode *TTitleNode::FirstLeaf() const
{
    if (!hasChildren_)
        return nullptr;
    TTitleNode *n = FirstChild();
    while (n && n->hasChildren_) {
        TTitleNode *c = n->FirstChild();
        if (!c)
            break;
        n = c;
    }
    return n;
}

// A node does not count as its own descendant; Delete therefore checks the index as well.
bool TTitleNode::IsDescendantOf(const TTitleNode *node) const
{
    for (const TTitleNode *p = parent_; p; p = p->parent_)
        if (p == node)
            return true;
    return false;
}

// -------------------------------------------------------------- TTitleNodes

void TTitleNodes::renumber()
{
    // index_ repeats the position in items_, and the child and sibling searches start from it. A
    // stale value would make them skip nodes.
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->index_ = int(i);
}

void TTitleNodes::recomputeMaxLevel()
{
    // Starts at 1, so an empty list also reports one level. Delete needs the full pass because
    // insertAt can only raise the maximum.
    maxLevel_ = 1;
    for (const auto &n : items_)
        maxLevel_ = std::max(maxLevel_, n->level_);
}

void TTitleNodes::insertAt(int index, std::unique_ptr<TTitleNode> node)
{
    // The plain pointer is taken before the move, which leaves node empty.
    TTitleNode *n = node.get();
    items_.insert(items_.begin() + index, std::move(node));
    // Has to run before index_ is copied to currentIndex_ below, as the new node has no valid
    // position until then.
    renumber();
    maxLevel_ = std::max(maxLevel_, n->level_);
    current_ = n;
    currentIndex_ = n->index_;
}

TTitleNode *TTitleNodes::Add(TTitleNode *sibling, const QString &caption, const QString &name)
{
    auto node = std::make_unique<TTitleNode>(this, sibling ? sibling->Parent() : nullptr, caption, name);
    TTitleNode *n = node.get();
    // The place right after the sibling, or the end of the list when there is no sibling or it
    // stands last. Without a sibling the new node is a root.
    const int at = sibling && sibling->Index() + 1 < Count() ? sibling->Index() + 1 : Count();
    insertAt(at, std::move(node));
    return n;
}

TTitleNode *TTitleNodes::AddChild(TTitleNode *parent, const QString &caption, const QString &name)
{
    if (!parent)
        throw Exception(QStringLiteral("TTitleNodes.AddChild: parent node must be specified."));
    TTitleNode *last = parent->hasChildren_ ? parent->LastChild() : nullptr;
    parent->hasChildren_ = true;
    // After the last child's own descendants, so that every node stays after
    // its parent and a branch stays together.
    int at = Count();
    // With the last child at index 2 and its only descendant at 3, end moves from 3 to 4 and the
    // new child goes in there. A parent without children takes its first one directly behind
    // itself.
    if (last) {
        int end = last->Index() + 1;
        while (end < Count() && Items(end)->IsDescendantOf(last))
            ++end;
        at = end;
    } else {
        at = parent->Index() + 1;
    }
    auto node = std::make_unique<TTitleNode>(this, parent, caption, name);
    TTitleNode *n = node.get();
    insertAt(at, std::move(node));
    return n;
}

// Compares captions without regard to case and only among the direct children of parent; a null
// parent searches the roots. The first match in list order wins.
TTitleNode *TTitleNodes::FindChild(const QString &caption, const TTitleNode *parent) const
{
    const QString key = AnsiUpperCase(caption);
    for (const auto &n : items_)
        if (n->parent_ == parent && AnsiUpperCase(n->Caption) == key)
            return n.get();
    return nullptr;
}

TTitleNode *TTitleNodes::FindByName(const QString &name) const
{
    for (const auto &n : items_)
        if (n->Name.compare(name, Qt::CaseInsensitive) == 0)
            return n.get();
    return nullptr;
}

void TTitleNodes::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // The node's descendants go with it (none may keep a freed parent).
    TTitleNode *gone = Items(index);
    // Read before the loop, which frees the node.
    TTitleNode *parent = gone->parent_;
    // Runs backwards so that an erase shifts only positions already visited and i == index keeps
    // its meaning. Descendants stand behind their node, so they go while their chain of parents
    // still exists.
    for (int i = Count() - 1; i >= 0; --i)
        if (i == index || Items(i)->IsDescendantOf(gone))
            items_.erase(items_.begin() + i);
    // The deleted node may have been the last child, and a flag left set would make the parent
    // pass for a group instead of a leaf.
    if (parent) {
        bool any = false;
        for (const auto &n : items_)
            any = any || n->parent_ == parent;
        parent->hasChildren_ = any;
    }
    renumber();
    recomputeMaxLevel();
    // The current node may be among those removed, so the selection is dropped in any case.
    current_ = nullptr;
    currentIndex_ = -1;
}

void TTitleNodes::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    auto node = std::move(items_[size_t(from)]);
    // to is the final index, counted after the removal: moving 0 to 2 in A B C D gives B C A D.
    // Only this node moves, and its descendants keep their places.
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(node));
    renumber();
}

void TTitleNodes::Clear()
{
    items_.clear();
    current_ = nullptr;
    currentIndex_ = -1;
    maxLevel_ = 1;
}

QString TTitleNodes::PathOf(const TTitleNode *node) const
{
    QStringList parts;
    for (const TTitleNode *n = node; n; n = n->Parent())
        parts.prepend(n->Caption);
    return parts.join(u'|');
}

void TTitleNodes::WalkDepthFirst(const std::function<void(TTitleNode *)> &visit) const
{
    // Visits a node before its children, and the children in list order. n is read again after
    // visit returns, so the callback must not delete it.
    std::function<void(TTitleNode *)> walk = [&](TTitleNode *n) {
        visit(n);
        if (!n->HasChildren())
            return;
        for (int i = n->Index() + 1; i < Count(); ++i)
            if (Items(i)->Parent() == n)
                walk(Items(i));
    };
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->Parent())
            walk(Items(i));
}

void TTitleNodes::SetTitleTree(QStringList &lines)
{
    QStringList names, leaves;
    // Splits "F1=Address|City" into the name F1 and the leaf City. A line without "=" is taken
    // whole as the name, with an empty leaf.
    for (const QString &line : lines) {
        const int eq = line.indexOf(u'=');
        const QString value = eq >= 0 ? line.mid(eq + 1) : QString();
        names << (eq >= 0 ? line.left(eq) : line);
        const int bar = value.lastIndexOf(u'|');
        leaves << (bar >= 0 ? value.mid(bar + 1) : value);
    }
    // Has to come before the tree is built, since FindChild would merge equal leaves under one
    // parent and nameOfCaption would find only the first.
    UniqueLeafCaptions(leaves);
    // Leaf caption to FieldID; the last segment of each line becomes the
    // unique caption.
    QStringList leafNames;
    for (int i = 0; i < lines.size(); ++i) {
        leafNames << leaves[i] + u'=' + names[i];
        QString &line = lines[i];
        // Writes the distinct caption back behind the last "|", or behind "=" when the path has
        // one segment. The caller's list is changed, and a line with nothing after the separator
        // stays as it is.
        int sep = line.lastIndexOf(u'|');
        if (sep < 0)
            sep = line.indexOf(u'=');
        if (sep > 0 && sep < line.size() - 1)
            line = line.left(sep + 1) + leaves[i];
    }
    // Looks a caption up among the leaves and gives its FieldID. A group caption that equals no
    // leaf gets an empty name.
    auto nameOfCaption = [&](const QString &caption) {
        for (const QString &e : leafNames) {
            const int eq = e.indexOf(u'=');
            if (e.left(eq).compare(caption, Qt::CaseInsensitive) == 0)
                return e.mid(eq + 1);
        }
        return QString();
    };
    Clear();
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const int eq = line.indexOf(u'=');
        const QStringList path = (eq >= 0 ? line.mid(eq + 1) : QString()).split(u'|');
        TTitleNode *node = nullptr;
        // Walks down the path and reuses nodes that exist: "F1=A|X" and "F2=A|Y" share one node A
        // with two children.
        for (int s = 0; s < path.size(); ++s) {
            TTitleNode *found = FindChild(path[s], node);
            if (!found)
                found = node ? AddChild(node, path[s], nameOfCaption(path[s]))
                             : Add(nullptr, path[s], nameOfCaption(path[s]));
            node = found;
        }
        // The line's own FieldID replaces the name found by caption, which may belong to another
        // line when captions differ only in case.
        if (node)
            node->Name = names[i];
    }
}

int TTitleNodes::LineCount(const TTitleNode *node, const TLineMeasure &m) const
{
    if (!node)
        return 0;
    bool shown = false;
    if (!node->HasChildren()) {
        shown = m.leafShown && m.leafShown(node);
    } else {
        // A group counts as shown once its first leaf, or a later sibling of that leaf, is shown.
        for (const TTitleNode *n = node->FirstLeaf(); n && !shown; n = n->NextSibling())
            shown = m.leafShown && m.leafShown(n);
    }
    if (!shown)
        return 0;
    if (!node->IsRotated() || !m.captionWidth || m.lineHeight <= 0)
        return 1;
    // A rotated caption takes its width as height, plus 8. With width 92 and line height 20 that
    // is 100 / 20 = 5 lines; in the default rounding mode a half goes to the even number, so 2.5
    // gives 2.
    return int(std::nearbyint(double(m.captionWidth(node->ShownCaption()) + 8) / m.lineHeight));
}

QList<int> TTitleNodes::LevelLines(const TLineMeasure &m) const
{
    QList<int> result;
    if (items_.empty())
        return result;
    int total = 0;
    const TTitleNode *previous = Items(0);
    // Goes from the deepest level up, so the first entry belongs to the deepest level and later
    // ones are running totals.
    for (int level = maxLevel_; level >= 1; --level) {
        const TTitleNode *chosen = nullptr;
        int best = -1;
        for (const auto &n : items_) {
            if (n->Level() != level)
                continue;
            const int lines = LineCount(n.get(), m);
            // best starts at -1 so that a level of hidden nodes still yields a chosen node. On a
            // tie the later node wins.
            if (lines >= best) {
                best = lines;
                chosen = n.get();
            }
        }
        // A level needs its tallest node alone, or the lines below plus the parent of the node
        // chosen there. With one line below and a one-line parent, a rotated caption of 5 lines
        // gives max(5, 1 + 1) = 5.
        const int levelTotal = std::max(best, LineCount(previous ? previous->Parent() : nullptr, m) + total);
        total = levelTotal;
        result << total;
        if (chosen)
            previous = chosen;
    }
    return result;
}

// ------------------------------------------------------------ leaf captions

QString ReplaceLookAlikes(const QString &text, int count)
{
    if (text.isEmpty() || count <= 0)
        return text;
    // The first character alone decides the direction: Cyrillic letters become Latin when it is
    // Cyrillic, otherwise Latin ones become Cyrillic.
    const bool cyrillic = titletree_cpp::isCyrillicLead(text.at(0));
    QString result = text;
    int done = 0;
    // Follows the table's order, not the text's, and swaps only the first occurrence per pair.
    // "Cat" with count 1 changes the a, with count 2 also the C. A text with fewer look-alikes
    // gets fewer changes.
    for (const auto &pair : titletree_cpp::lookAlikes) {
        if (done >= count)
            break;
        const QChar from(cyrillic ? pair[1] : pair[0]);
        const QChar to(cyrillic ? pair[0] : pair[1]);
        const int at = result.indexOf(from);
        if (at >= 0) {
            result[at] = to;
            ++done;
        }
    }
    return result;
}

void UniqueLeafCaptions(QStringList &captions)
{
    for (int i = 0; i < captions.size(); ++i) {
        int k = 0;
        for (int j = 0; j < captions.size(); ++j) {
            if (j == i || captions[j] != captions[i])
                continue;
            // The number of swaps grows with each duplicate, so copies also differ from one
            // another: of three "Total", the second changes its a, the third its a and first o.
            // Captions without look-alike letters stay equal.
            captions[j] = ReplaceLookAlikes(captions[j], k + 1);
            ++k;
        }
    }
}
