#pragma once
// A small tree of named configuration nodes that loads from and saves to
// XML, used by the grids' column files (".grid").  The tree knows nothing
// of XML; a pluggable engine (TXMLConfigEngine) reads and writes it, and
// the program registers one engine at start-up (InitXmlConfigEngine).
//
// Loading rules (any engine):
//   - elements become nodes; the second and further elements of one name
//     under one parent are instances of the first (names compared without
//     case);
//   - an element is a leaf when it has no child or its first child is a
//     text node (white space alone between elements is no node, as for
//     the Windows clients' parser): its value is its whole text trimmed;
//   - a CDATA section sets its parent's value untrimmed (value type 10),
//     a text node the trimmed value; comments and processing
//     instructions are skipped;
//   - attributes go to the node's name=value list, empty ones dropped; a
//     file's root element gives the root's name and attributes, a text's
//     root element its name only.
// Writing: compact UTF-8 without byte-order mark and without declaration;
// the root element is named "config" when the root has no name; a CDATA
// value is written as CDATA again.
//
// Input is outside input: documents larger than 64 MiB, nested deeper than
// 256 elements or carrying a document type declaration are refused; the
// reader resolves no external entity.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <memory>
#include <vector>

class TPRConfigInfo;

// Value types of a node.
constexpr quint8 prvtUnset = 0;
constexpr quint8 prvtText = 1;
constexpr quint8 prvtInteger = 4;
constexpr quint8 prvtCData = 10;

class TPRConfigNode : public TObject
{
public:
    TPRConfigNode(TPRConfigNode *parent, const QString &name);
    ~TPRConfigNode() override;
    TPRConfigNode(const TPRConfigNode &) = delete;
    TPRConfigNode &operator=(const TPRConfigNode &) = delete;

    // The first node of this name under the parent, for an instance;
    // nullptr for the first itself.
    TPRConfigNode *Master = nullptr;
    TPRConfigNode *Parent = nullptr;
    QString Name;
    QString Alias;
    QString GetAlias() const { return Alias.isEmpty() ? Name : Alias; }

    // ---- value
    QString GetValue() const { return value_; }
    // The value as a decimal integer, 0 when it is none.
    int AsInteger() const;
    quint8 ValueType() const { return valueType_; }
    // Each sets the value; the type only while it is unset or still the
    // one a new instance took from its master (so a CDATA instance of a
    // text node reads and writes as CDATA).
    void SetValue(const QString &text);
    void SetInteger(int value);
    void SetCData(const QString &text);

    // ---- attributes (name=value; names without case; an empty value
    // removes the name)
    bool HasAttributeList() const { return attributes_ != nullptr || reused_; }
    int AttributeCount() const { return attributes_ ? int(attributes_->size()) : 0; }
    QString AttributeName(int index) const;
    QString AttributeValue(int index) const;
    QString Attribute(const QString &name) const;
    void SetAttribute(const QString &name, const QString &value);
    void AssignAttributes(const TPRConfigNode &source);

    // ---- children
    TPRConfigNode *FindChild(const QString &name) const;
    TPRConfigNode *AddChild(const QString &name);
    TPRConfigNode *Node(const QString &name);
    int ChildCount() const { return int(children_.size()); }
    // nullptr outside 0..ChildCount-1.
    TPRConfigNode *Child(int index) const;

    // ---- instances (0 is the node itself; asked of an instance, its
    // master answers)
    int InstanceCount() const;
    TPRConfigNode *Instance(int index) const;
    TPRConfigNode *AddInstance();

    // Value, type and attributes dropped, children freed; instances kept.
    void Clear();
    // Clear and the instances freed.
    void ClearAll();
    void CopyFrom(const TPRConfigNode &source);
    void CopyInstances(const TPRConfigNode &source);

private:
    QString value_;
    quint8 valueType_ = prvtUnset;
    bool typeFromMaster_ = false;
    // The first AddInstance returned the node itself (its attribute list
    // counts as made, though it is allocated only when an attribute comes).
    bool reused_ = false;
    std::unique_ptr<QList<QPair<QString, QString>>> attributes_;
    // Owned (a tree holds thousands of nodes; plain pointers keep walking
    // and freeing it cheap).
    std::vector<TPRConfigNode *> instances_;
    std::vector<TPRConfigNode *> children_;
    // Made once a node has more children than are worth scanning.
    std::unique_ptr<QHash<QString, TPRConfigNode *>> childIndex_;
    void freeChildren();
    void freeInstances();
};

class TPRConfigInfo : public TObject
{
public:
    TPRConfigInfo();
    ~TPRConfigInfo() override;

    TPRConfigNode *Root() const { return root_.get(); }
    void Clear();
    void SetRootName(const QString &name) { root_->Name = name; }
    TPRConfigNode *Node(const QString &name) { return root_->Node(name); }
    TPRConfigNode *FindNode(const QString &name) const { return root_->FindChild(name); }

    // Through the registered engine; false (and nothing done) without one.
    bool LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName);
    bool LoadFromXML(const QString &text);
    bool SaveToXML(QString &text);

    // Why the last load or save failed (empty after a success).
    QString LastError;

private:
    std::unique_ptr<TPRConfigNode> root_;
};

class TXMLConfigEngine
{
public:
    virtual ~TXMLConfigEngine() = default;
    virtual bool LoadFromFile(TPRConfigInfo *info, const QString &fileName) = 0;
    virtual bool SaveToFile(TPRConfigInfo *info, const QString &fileName) = 0;
    virtual bool LoadFromXML(TPRConfigInfo *info, const QString &text) = 0;
    virtual bool SaveToXML(TPRConfigInfo *info, QString &text) = 0;
};

// The process's engine (not owned; nullptr: none).
void SetConfigEngine(TXMLConfigEngine *engine);
TXMLConfigEngine *ConfigEngine();

// The engine on QXmlStreamReader and QXmlStreamWriter.
class TStreamXMLConfigEngine : public TXMLConfigEngine
{
public:
    static constexpr qint64 MaxDocumentSize = 64 * 1024 * 1024;
    static constexpr int MaxDepth = 256;

    // File names are Windows paths of the settings (orvwin::LocalPath).
    bool LoadFromFile(TPRConfigInfo *info, const QString &fileName) override;
    // Written to a temporary file in the same folder, then renamed over
    // the old one, so a reader never sees half a file.
    bool SaveToFile(TPRConfigInfo *info, const QString &fileName) override;
    bool LoadFromXML(TPRConfigInfo *info, const QString &text) override;
    bool SaveToXML(TPRConfigInfo *info, QString &text) override;

    // A document as bytes (UTF-8, or the code page its declaration names);
    // withRootAttributes as for a file.
    bool LoadFromBytes(TPRConfigInfo *info, const QByteArray &bytes, bool withRootAttributes);
    // The compact UTF-8 document.
    static QByteArray SaveToBytes(TPRConfigInfo *info);
};

// Registers the stream engine as the process's engine.
void InitXmlConfigEngine();
