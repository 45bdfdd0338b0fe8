#pragma once
// The configuration tree, as far as the foundation needs it so far: nodes
// with names, children and an optional value, root nodes that have a
// storer, and the boolean user-setting reader the message dialogs ask.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QVariant>

#include <memory>
#include <vector>

class TCfgNode;

// Loads and saves a root node's subtree.
class ICfgStorer
{
public:
    virtual ~ICfgStorer() = default;
};

class TCfgNode : public TObject
{
public:
    explicit TCfgNode(const QString &name, TCfgNode *parent = nullptr);
    ~TCfgNode() override;

    QString Name() const { return name_; }
    TCfgNode *Parent() const { return parent_; }
    int Count() const { return int(children_.size()); }
    TCfgNode *Items(int index) const { return children_[size_t(index)].get(); }
    // The child of that name (ignoring case), or nothing.
    TCfgNode *FindChild(const QString &name) const;
    TCfgNode *AddChild(const QString &name);

    bool HasValue() const { return value_.isValid(); }
    QVariant Value() const { return value_; }
    void SetValue(const QVariant &value) { value_ = value; }
    void ClearValue() { value_ = QVariant(); }

    ICfgStorer *Storer() const { return storer_.get(); }
    void SetStorer(std::unique_ptr<ICfgStorer> storer) { storer_ = std::move(storer); }

private:
    QString name_;
    TCfgNode *parent_;
    std::vector<std::unique_ptr<TCfgNode>> children_;
    QVariant value_;
    std::unique_ptr<ICfgStorer> storer_;
};

// The root nodes of the process's configuration tree (owned).
TCfgNode *CfgTreeAddRoot(const QString &name);
TCfgNode *CfgTreeFindRoot(const QString &name);
void CfgTreeClear();

// Path parts separated by "\": the first names a root node, which must
// have a storer; each further part a child of the node reached.  The
// Boolean value of the last node when it holds a value, else false; any
// missing part gives false.
bool CfgTreeReadBool(const QString &path);
