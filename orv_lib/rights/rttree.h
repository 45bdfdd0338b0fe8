#pragma once
// The rights tree and the registry of rights schemas.
//
// A rights schema is the tree of every right a profile can hold: groups
// (captions only) and rights (a code, a caption, a value class and the
// stored bytes of the default value).  Nodes keep their insertion number;
// positions follow the tree order (level, parent's number, own number), so
// siblings are contiguous and parents come before their children.  A group
// whose rights all share one value class is uniform and carries that class.
//
// The main schema is "RT_ROLE".  Units that add rights of their own put a
// handler into RightsSchemaListeners before that schema is registered; each
// handler runs once for every schema registered after it was added.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QHash>

#include <vector>

class TRTTree;

// A handle on one position of a tree (not on a node: positions move when
// nodes are added, so take fresh handles after adding).
class IRTItem
{
public:
    virtual ~IRTItem() = default;
    virtual void SetDefault(const QByteArray &data) = 0;
    virtual QByteArray GetDefault() const = 0;
    virtual QString Name() const = 0;
    // Empty at the top level.
    virtual QString ParentName() const = 0;
    virtual int Position() const = 0;
    virtual int Level() const = 0;
    virtual QString Caption() const = 0;
    // TRTNULLVal outside the tree.
    virtual const TRTValueClass *ValueClass() const = 0;
    virtual bool HasChildren() const = 0;
    // A right (not a group); false outside the tree.
    virtual bool HasValue() const = 0;
    // 1 for a uniform node with children, else 0.
    virtual int IsUniformGroup() const = 0;
    virtual int Tag() const = 0;
    virtual void SetTag(int tag) = 0;
    // One position back (not below -1) or on (not beyond the count).
    virtual IRTItem &Prev() = 0;
    virtual IRTItem &Next() = 0;
    virtual bool Eof() const = 0;
};

class TRTTree : public TObject
{
public:
    TRTTree();
    ~TRTTree() override;
    QString ClassName() const override { return QStringLiteral("TRTTree"); }

    // Adds a node under a parent (empty: top level).  A nil class means a
    // group.  Raises ERTError "Top level node can not has a value" and
    // "Value "<parent>" is not found in class "<tree class>"", and
    // EStringListError "String list does not allow duplicates" for an empty
    // or a known name; a failed addition leaves the tree as it was.
    void AddNode(const QString &parentName, const QString &name, const TRTValueClass *valueClass,
                 const QByteArray &defaultData, const QString &caption);
    // Raises what AddNode would raise, without adding.
    void CheckNode(const QString &parentName, const QString &name, const TRTValueClass *valueClass) const;

    int Count() const { return count_; }
    // Binary search of the name index: the index there, or the insertion
    // point.
    bool FindByName(const QString &name, int &pos) const;
    // Binary search of the tree order for (level, parent) of node and pos
    // taken as a node number: the position, or the insertion point.
    bool FindTreePos(int node, int &pos) const;
    // The position of a named node.
    bool FindNode(const QString &name, int &pos) const;
    // The same by the name's Windows-1251 bytes (as stored in profiles).
    bool FindNodeByCode(const QByteArray &code, int &pos) const;
    // The node number at a position; "List index out of bounds (%d)"
    // outside.
    int GetTreeIndex(int pos) const;

    IRTItemPtr ItemAt(int pos) const;
    // Empty name: position 0; unknown name: -1.
    IRTItemPtr FindItem(const QString &name) const;
    // The first and the last child of a named node (empty name: position 0
    // and the last top-level node); -1 when there is none or the name is
    // unknown.
    IRTItemPtr FirstChildItem(const QString &name) const;
    IRTItemPtr LastChildItem(const QString &name) const;
    void Clear();

    // Node access by position for items and profiles.
    struct RRTItem {
        int Parent = -1;
        QString Name;
        QByteArray Code; // the name in Windows-1251
        QString Caption;
        QByteArray Default;
        int Level = 0;
        const TRTValueClass *ValueClass = nullptr;
        quint8 Flags = 0;
        int Tag = 0;
    };
    static constexpr quint8 nfHasChildren = 1, nfHasValue = 2, nfUniform = 4;
    const RRTItem &NodeAt(int pos) const { return nodes_[GetTreeIndex(pos)]; }
    RRTItem &NodeAt(int pos) { return nodes_[GetTreeIndex(pos)]; }
    // By node number (insertion order); no check.
    const RRTItem &NodeByIndex(int index) const { return nodes_[index]; }

private:
    // Orders node a against the key (level, parent, number).
    int compareTreeKey(int a, int level, int parent, int number) const;
    int lowerTreeBound(int level, int parent, int number) const;

    std::vector<int> treeOrder_;
    std::vector<int> nameIndex_;
    std::vector<RRTItem> nodes_;
    QHash<QByteArray, int> codeIndex_;
    int count_ = 0;
    int capacity_ = 0;
};

class TRTSchema : public TRTTree
{
public:
    // With notify, every handler of RightsSchemaListeners runs with the new
    // schema.
    explicit TRTSchema(bool notify = false);
    ~TRTSchema() override;
    QString ClassName() const override { return QStringLiteral("TRTSchema"); }

    const QString &Name() const { return name_; }
    void SetName(const QString &name) { name_ = name; }
    // The schema that receives a composite copy of every right added later
    // (the global profile's own schema); not owned.  Each global profile
    // made on the schema adds its own and removes it when it goes, so
    // several may live at once; Mirror is the last one added.
    TRTSchema *Mirror() const { return mirrors_.isEmpty() ? nullptr : mirrors_.last(); }
    // Replaces every mirror (nullptr: none).
    void SetMirror(TRTSchema *mirror);
    void AddMirror(TRTSchema *mirror) { mirrors_.append(mirror); }
    void RemoveMirror(TRTSchema *mirror) { mirrors_.removeAll(mirror); }

    // Adds a right (a group when there is no default value).
    void AddRight(const QString &name, const QString &parentName, const IRTValuePtr &defaultValue,
                  const QString &caption);
    void AddGroup(const QString &name, const QString &parentName, const QString &caption);
    void AddRootGroup(const QString &name, const QString &caption);

private:
    QString name_;
    QList<TRTSchema *> mirrors_;
};

// Registers a new schema: the listeners run with it (before it is in the
// registry and named), then it is added under the name.  A name already
// registered (letter case ignored) raises "String list does not allow
// duplicates"; a listener that raises leaves nothing registered.
TRTSchema *RegisterRightsSchema(const QString &name);
// The registered schema (letter case ignored); ERTError
// "Value "<name>" is not found in class "TRTSchema"" otherwise.
TRTSchema *FindRightsSchema(const QString &name);
// The handlers called with each newly registered schema.
TNotifyEventList &RightsSchemaListeners();

// The end of the rights unit: frees the lookup-table registry, the current
// user's and the global profile, the registered schemas and the listeners.
void FinalizeRightsUnit();
