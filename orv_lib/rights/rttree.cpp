/*
 * Stores the tree of rights as flat arrays and keeps the registry of named schemas. Nodes stay in
 * the order they were added, and that index is their permanent number; separate indexes order
 * those numbers by tree place, by name and by code. Lookups go from a name or code to a number and
 * on to a tree position, which an item then carries as a cursor. Schemas add nodes through
 * AddRight, which repeats them in a linked mirror. Listeners must be registered before a schema to
 * hear of it, and FinalizeRightsUnit takes everything down at the end.
 */
#include "rttree.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rights/rtcurrent.h"

#include <QtCore/QMap>

namespace rttree_cpp {

const char *const kNotFound = "Value \"%s\" is not found in class \"%s\"";

[[noreturn]] void outOfBounds(int index)
{
    throw EStringListError(Format(QStringLiteral("List index out of bounds (%d)"), index));
}

[[noreturn]] void duplicate() { throw EStringListError(QStringLiteral("String list does not allow duplicates")); }

// A cursor that holds a tree position, not a node: adding a node that sorts earlier shifts the
// positions, and the item then shows another node. It does not own the tree, which must outlive
// it.
class TRTItem : public IRTItem
{
public:
    // The const is cast away because SetDefault and SetTag write into the tree through items made
    // by const lookups.
    TRTItem(const TRTTree *tree, int pos) : tree_(const_cast<TRTTree *>(tree)), pos_(pos) {}

    void SetDefault(const QByteArray &data) override { node().Default = data; }
    QByteArray GetDefault() const override { return node().Default; }
    QString Name() const override { return node().Name; }
    QString ParentName() const override
    {
        const TRTTree::RRTItem &n = node();
        return n.Parent < 0 ? QString() : tree_->NodeByIndex(n.Parent).Name;
    }
    // Also outside the tree: callers count children as last minus first.
    int Position() const override { return pos_; }
    int Level() const override { return node().Level; }
    QString Caption() const override { return node().Caption; }
    const TRTValueClass *ValueClass() const override
    {
        return inside() ? node().ValueClass : TRTNULLVal::ClassType();
    }
    bool HasChildren() const override { return node().Flags & TRTTree::nfHasChildren; }
    // The flag decides, not the value class, because AddNode lends a group the class of the rights
    // below it.
    bool HasValue() const override { return inside() && (node().Flags & TRTTree::nfHasValue); }
    int IsUniformGroup() const override
    {
        // A new group is marked uniform before it has children, so both flags are needed.
        const quint8 f = node().Flags;
        return (f & TRTTree::nfUniform) && (f & TRTTree::nfHasChildren) ? 1 : 0;
    }
    int Tag() const override { return node().Tag; }
    void SetTag(int tag) override { node().Tag = tag; }
    IRTItem &Prev() override
    {
        // Prev stops at -1 and Next at Count(), so a cursor that ran off one end comes back with a
        // single step the other way.
        if (pos_ >= 0)
            --pos_;
        return *this;
    }
    IRTItem &Next() override
    {
        if (pos_ < tree_->Count())
            ++pos_;
        return *this;
    }
    bool Eof() const override { return pos_ < 0 || pos_ >= tree_->Count(); }

private:
    bool inside() const { return pos_ >= 0 && pos_ < tree_->Count(); }
    TRTTree::RRTItem &node() const { return tree_->NodeAt(pos_); }

    TRTTree *tree_;
    int pos_;
};

struct TSchemaRegistry {
    // Upper-cased name -> (name, schema).
    QMap<QString, TRTSchema *> schemas;
};

TSchemaRegistry *&registry()
{
    // A plain pointer is not destroyed at program exit, which leaves the time and order of the
    // teardown to FinalizeRightsUnit.
    static TSchemaRegistry *r = nullptr;
    return r;
}

TNotifyEventList *&listeners()
{
    static TNotifyEventList *l = nullptr;
    return l;
}

} // namespace rttree_cpp

// ---------------------------------------------------------------- TRTTree

TRTTree::TRTTree() = default;
TRTTree::~TRTTree() = default;

// Orders nodes by level, then parent number, then own number. Children of one parent therefore lie
// side by side in the order they were added, which the child lookups rely on.
int TRTTree::compareTreeKey(int a, int level, int parent, int number) const
{
    const RRTItem &n = nodes_[a];
    if (n.Level != level)
        return n.Level < level ? -1 : 1;
    if (n.Parent != parent)
        return n.Parent < parent ? -1 : 1;
    if (a != number)
        return a < number ? -1 : 1;
    return 0;
}

int TRTTree::lowerTreeBound(int level, int parent, int number) const
{
    int lo = 0, hi = count_;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareTreeKey(treeOrder_[mid], level, parent, number) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// On a miss pos is the place where the name would have to be inserted, and AddNode uses it so.
// Case counts here, unlike in the names of schemas.
bool TRTTree::FindByName(const QString &name, int &pos) const
{
    int lo = 0, hi = count_;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = QString::compare(nodes_[nameIndex_[mid]].Name, name, Qt::CaseSensitive);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    pos = lo;
    return lo < count_ && nodes_[nameIndex_[lo]].Name == name;
}

// pos works both ways: it comes in as the node's number and leaves as its tree position, so
// callers must set it first.
bool TRTTree::FindTreePos(int node, int &pos) const
{
    const RRTItem &n = nodes_[node];
    const int number = pos;
    pos = lowerTreeBound(n.Level, n.Parent, number);
    return pos < count_ && compareTreeKey(treeOrder_[pos], n.Level, n.Parent, number) == 0;
}

bool TRTTree::FindNode(const QString &name, int &pos) const
{
    int at = 0;
    if (!FindByName(name, at))
        return false;
    const int node = nameIndex_[at];
    pos = node;
    return FindTreePos(node, pos);
}

bool TRTTree::FindNodeByCode(const QByteArray &code, int &pos) const
{
    const auto it = codeIndex_.constFind(code);
    if (it == codeIndex_.constEnd())
        return false;
    pos = it.value();
    return FindTreePos(it.value(), pos);
}

int TRTTree::GetTreeIndex(int pos) const
{
    if (pos < 0 || pos >= count_)
        rttree_cpp::outOfBounds(pos);
    return treeOrder_[pos];
}

// Changes nothing, so AddRight can ask a mirror before any tree is touched. An empty name raises
// the same error as a duplicate.
void TRTTree::CheckNode(const QString &parentName, const QString &name, const TRTValueClass *valueClass) const
{
    if (!valueClass)
        valueClass = TRTNULLVal::ClassType();
    if (parentName.isEmpty() && valueClass != TRTNULLVal::ClassType())
        RaiseRightsError(QStringLiteral("Top level node can not has a value"));
    int at = 0;
    if (!parentName.isEmpty() && !FindByName(parentName, at))
        RaiseRightsError(QLatin1String(rttree_cpp::kNotFound), parentName, ClassName());
    if (name.isEmpty() || FindByName(name, at))
        rttree_cpp::duplicate();
}

void TRTTree::AddNode(const QString &parentName, const QString &name, const TRTValueClass *valueClass,
                      const QByteArray &defaultData, const QString &caption)
{
    if (!valueClass)
        valueClass = TRTNULLVal::ClassType();
    CheckNode(parentName, name, valueClass);
    int parent = -1, at = 0;
    if (!parentName.isEmpty()) {
        FindByName(parentName, at);
        parent = nameIndex_[at];
    }
    if (count_ == capacity_) {
        // Capacity grows by 4 up to 8, by 16 up to 64 and by a quarter beyond: 4, 8, 12, 28, 44,
        // 60, 76, 95.
        capacity_ += capacity_ > 64 ? capacity_ / 4 : capacity_ < 9 ? 4 : 16;
        nodes_.reserve(capacity_);
        treeOrder_.reserve(capacity_);
        nameIndex_.reserve(capacity_);
    }
    const bool isGroup = valueClass == TRTNULLVal::ClassType();
    RRTItem node;
    node.Parent = parent;
    node.Name = name;
    node.Code = Cp1251::encode(name);
    node.Caption = caption;
    node.Default = defaultData;
    node.Level = parent < 0 ? 0 : nodes_[parent].Level + 1;
    node.ValueClass = valueClass;
    node.Flags = isGroup ? nfUniform : nfUniform | nfHasValue;
    const int index = int(nodes_.size());
    codeIndex_.insert(node.Code, index);
    nodes_.push_back(node);

    int namePos = 0;
    FindByName(name, namePos);
    nameIndex_.insert(nameIndex_.begin() + namePos, index);
    // With top nodes 0 and 1, child 2 under 0 and child 3 under 1, a new child 4 under 0 has the
    // key (1, 0, 4) and goes before node 3, giving the order 0, 1, 2, 4, 3.
    const int treePos = lowerTreeBound(node.Level, parent, index);
    treeOrder_.insert(treeOrder_.begin() + treePos, index);
    // Raised only after both insertions, because the searches above take count_ as the length of
    // the index arrays.
    ++count_;

    if (parent >= 0)
        nodes_[parent].Flags |= nfHasChildren;
    if (isGroup)
        return;
    // Carries the class of the new right upwards. A group without a class takes it; one that has a
    // different class, or whose child is no longer uniform, loses nfUniform and, unless it holds a
    // value itself, its class. The walk can stop at a parent that already agrees or is already
    // mixed, since the ancestors were settled when it became so.
    int child = index, p = parent;
    while (p >= 0) {
        RRTItem &pn = nodes_[p];
        const RRTItem &cn = nodes_[child];
        if ((pn.ValueClass == cn.ValueClass && (cn.Flags & nfUniform)) || !(pn.Flags & nfUniform))
            break;
        if (pn.ValueClass == TRTNULLVal::ClassType()) {
            pn.ValueClass = valueClass;
        } else {
            pn.Flags &= quint8(~nfUniform);
            if (!(pn.Flags & nfHasValue))
                pn.ValueClass = TRTNULLVal::ClassType();
        }
        if (pn.Parent < 0)
            break;
        child = p;
        p = pn.Parent;
    }
}

// The position is not checked: -1 makes the item that lookups return for "not found", with Eof
// true.
IRTItemPtr TRTTree::ItemAt(int pos) const { return std::make_shared<rttree_cpp::TRTItem>(this, pos); }

IRTItemPtr TRTTree::FindItem(const QString &name) const
{
    if (name.isEmpty())
        return ItemAt(0);
    int pos = 0;
    return ItemAt(FindNode(name, pos) ? pos : -1);
}

IRTItemPtr TRTTree::FirstChildItem(const QString &name) const
{
    if (name.isEmpty())
        return ItemAt(0);
    int pos = 0;
    if (!FindNode(name, pos))
        return ItemAt(-1);
    const int node = treeOrder_[pos];
    // Numbers start at 0, so -1 sorts before every child. For a node without children the bound
    // lands on a foreign node or the end, hence the parent check.
    const int first = lowerTreeBound(nodes_[node].Level + 1, node, -1);
    return ItemAt(first < count_ && nodes_[treeOrder_[first]].Parent == node ? first : -1);
}

IRTItemPtr TRTTree::LastChildItem(const QString &name) const
{
    int level = 0, node = -1;
    if (!name.isEmpty()) {
        int pos = 0;
        if (!FindNode(name, pos))
            return ItemAt(-1);
        node = treeOrder_[pos];
        level = nodes_[node].Level + 1;
    }
    // count_ + 1 is above any node number, so the bound falls just past the last child. In the
    // order 0, 1, 2, 4, 3 the children of node 0 end at position 3, which is node 4. An empty name
    // searches the top level.
    const int last = lowerTreeBound(level, node, count_ + 1) - 1;
    const bool ok = last >= 0 && nodes_[treeOrder_[last]].Parent == node && nodes_[treeOrder_[last]].Level == level;
    return ItemAt(ok ? last : -1);
}

void TRTTree::Clear()
{
    nodes_.clear();
    codeIndex_.clear();
    treeOrder_.clear();
    nameIndex_.clear();
    count_ = 0;
    capacity_ = 0;
}

// ---------------------------------------------------------------- TRTSchema

TRTSchema::TRTSchema(bool notify)
{
    if (notify) {
        // Listeners run inside the constructor: a schema being registered has no name yet and
        // cannot be found in the registry.
        if (TNotifyEventList *l = rttree_cpp::listeners())
            l->CallAll(this);
    }
}

TRTSchema::~TRTSchema() = default;

void TRTSchema::AddRight(const QString &name, const QString &parentName, const IRTValuePtr &defaultValue,
                         const QString &caption)
{
    const TRTValueClass *cls = defaultValue ? defaultValue->ValueClass() : TRTNULLVal::ClassType();
    const QByteArray data = defaultValue ? defaultValue->Data() : QByteArray();
    // Every tree takes the node or none does.
    for (TRTSchema *m : std::as_const(mirrors_))
        m->CheckNode(parentName, name, defaultValue ? TRTCompListVal::ClassType() : nullptr);
    AddNode(parentName, name, cls, data, caption);
    // A group stays a group in the mirror, while a right of any class becomes a TRTCompListVal
    // there with a default of its own.
    for (TRTSchema *m : std::as_const(mirrors_))
        m->AddRight(name, parentName, defaultValue ? IRTValuePtr(TRTCompListVal::Create()) : nullptr, caption);
}

// Only links: nodes already present are not copied, just those added later through AddRight. The
// mirror is not owned, so it must be unlinked with null before it is deleted.
void TRTSchema::SetMirror(TRTSchema *mirror)
{
    mirrors_.clear();
    if (mirror)
        mirrors_.append(mirror);
}

void TRTSchema::AddGroup(const QString &name, const QString &parentName, const QString &caption)
{
    AddRight(name, parentName, nullptr, caption);
}

void TRTSchema::AddRootGroup(const QString &name, const QString &caption) { AddGroup(name, QString(), caption); }

// ---------------------------------------------------------------- registry

TRTSchema *RegisterRightsSchema(const QString &name)
{
    auto &reg = rttree_cpp::registry();
    if (!reg)
        reg = new rttree_cpp::TSchemaRegistry;
    // The upper-cased key makes names that differ only in case collide.
    const QString key = name.toUpper();
    if (reg->schemas.contains(key))
        rttree_cpp::duplicate();
    auto schema = std::make_unique<TRTSchema>(true);
    reg->schemas.insert(key, schema.get());
    schema->SetName(name);
    // From here the registry owns the schema; FinalizeRightsUnit deletes it, and callers keep a
    // borrowed pointer.
    return schema.release();
}

TRTSchema *FindRightsSchema(const QString &name)
{
    const auto *reg = rttree_cpp::registry();
    if (reg) {
        const auto it = reg->schemas.constFind(name.toUpper());
        if (it != reg->schemas.constEnd())
            return it.value();
    }
    // An unknown name raises, so callers need no null check.
    RaiseRightsError(QLatin1String(rttree_cpp::kNotFound), name, QStringLiteral("TRTSchema"));
}

TNotifyEventList &RightsSchemaListeners()
{
    auto &l = rttree_cpp::listeners();
    if (!l)
        l = new TNotifyEventList;
    return *l;
}

void FinalizeRightsUnit()
{
    FinalizeRightsLookupTables();
    // The profiles go before the schemas: the global profile unlinks its
    // mirror from the schema it was made on.
    FinalizeCurrentRights();
    if (auto *&reg = rttree_cpp::registry()) {
        for (TRTSchema *s : std::as_const(reg->schemas))
            delete s;
        delete reg;
        // reg refers to the static pointer itself, so a later registration starts a new registry.
        reg = nullptr;
    }
    delete rttree_cpp::listeners();
    rttree_cpp::listeners() = nullptr;
}
