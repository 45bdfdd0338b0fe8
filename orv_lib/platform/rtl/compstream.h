#pragma once
// The binary component stream ("TPF0"): the stored form of components
// (requests, table descriptions, grid column files) and a registry of the
// classes that can be read from it and written to it.
//
// The stream is read into a tree (TStreamComponent) and written from one;
// the registry binds a class name to its streamed properties, so that a
// component can be turned into a tree and a tree applied to a component.
//
// Layout of one component: an optional flags byte (0xF0 | flags, followed
// by a child position value when ffChildPos is set), the class name and the
// component name as short strings, the properties (each a short-string
// name, possibly a dotted path like "SQL.Strings", and a tagged value)
// ended by an empty name, then the owned components ended by a zero byte.

#include "classes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

enum TValueType : quint8 {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
    vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
    vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20, vaDouble = 21
};

// Flags of a component in the stream.
enum TFilerFlag : quint8 { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TStreamCollectionItem;

// One tagged value.  Integers (8/16/32/64 bits) and currency (scaled by
// 10000) live in Int; extended, single, date and double in Float; the
// string kinds and identifiers in Str; binary data in Bytes; set members in
// Set; list elements in List; collection items in Items.
struct TStreamValue
{
    TValueType Type = vaNull;
    qint64 Int = 0;
    double Float = 0;
    QString Str;
    QByteArray Bytes;
    QStringList Set;
    QList<TStreamValue> List;
    QList<TStreamCollectionItem> Items;

    // The smallest integer type that holds the value.
    static TStreamValue Integer(qint64 v);
    // A short or long 8-bit string when every character has a code-page
    // byte, else a wide string.
    static TStreamValue String(const QString &v);
    static TStreamValue Ident(const QString &v);
    static TStreamValue Boolean(bool v);
    static TStreamValue Double(double v);
    static TStreamValue Strings(const QStringList &lines);
    static TStreamValue Collection(const QList<TStreamCollectionItem> &items);

    bool IsInteger() const;
    bool IsString() const;
    // Conversions that raise EReadError "Invalid property value" on a
    // value of another kind.
    qint64 AsInteger() const;
    QString AsString() const;
    bool AsBoolean() const;
    double AsFloat() const;
    QString AsIdent() const;
    QStringList AsStrings() const;

    bool operator==(const TStreamValue &other) const;
    bool operator!=(const TStreamValue &other) const { return !(*this == other); }
};

struct TStreamProperty
{
    QString Name;
    TStreamValue Value;
    bool operator==(const TStreamProperty &o) const { return Name == o.Name && Value == o.Value; }
};

struct TStreamCollectionItem
{
    bool HasOrder = false;
    qint64 Order = 0;
    QList<TStreamProperty> Properties;
    bool operator==(const TStreamCollectionItem &o) const
    {
        return HasOrder == o.HasOrder && Order == o.Order && Properties == o.Properties;
    }
};

struct TStreamComponent
{
    quint8 Flags = 0;
    qint64 ChildPos = 0; // with ffChildPos
    QString ClassName;
    QString Name;
    QList<TStreamProperty> Properties;
    QList<TStreamComponent> Children;

    // The property of that name (case ignored), or nullptr.
    const TStreamProperty *Find(const QString &name) const;
    bool operator==(const TStreamComponent &o) const;
};

// ------------------------------------------------------------- raw stream

// The "TPF0" signature followed by the component.
QByteArray WriteComponentStream(const TStreamComponent &component);
// Reads "TPF0" and one component.  A damaged stream raises EReadError
// "Error reading <source>: <what> at offset <n>."; source names the file
// (or whatever the caller gives).
TStreamComponent ReadComponentStream(const QByteArray &bytes, const QString &source);

// The resource form of a stored component: a resource header (0xFF, the
// type word 10, the upper-cased resource name ended by a zero byte, the
// flags word 0x1030 and the data size) in front of the stream.
QByteArray WriteComponentResource(const QString &resourceName, const TStreamComponent &component);
// Accepts both forms: a plain stream or one behind a resource header.
TStreamComponent ReadComponentData(const QByteArray &bytes, const QString &source);
// Files: reading accepts both forms; writing writes the resource form
// named after the component's class.  EFileStreamError when the file
// cannot be opened.
TStreamComponent ReadComponentFile(const QString &fileName);
void WriteComponentResFile(const QString &fileName, const TStreamComponent &component);

// ---------------------------------------------------------- class registry

// One streamed property of a class: Get gives the value and returns false
// when the property is not stored (its default); Set applies a value read
// from a stream.  The name may be a path ("SQL.Strings").
struct TStreamPropInfo
{
    QString Name;
    std::function<bool(const TObject *object, TStreamValue &value)> Get;
    std::function<void(TObject *object, const TStreamValue &value)> Set;
};

struct TStreamClassInfo
{
    QString ClassName;
    QString ParentClass; // empty: none
    // Creates an instance owned by owner (components only; items of a
    // collection are created by the property that owns them).
    std::function<TComponent *(QObject *owner)> Create;
    QList<TStreamPropInfo> Properties;
    // Whether the owned registered components are written as children.
    bool StreamChildren = true;
};

namespace TStreamClassRegistry {
// Registration replaces an earlier one of the same class name.
void Register(const TStreamClassInfo &info);
void Unregister(const QString &className);
const TStreamClassInfo *Find(const QString &className);
// The properties of a class and its parents, parents' first.
QList<const TStreamPropInfo *> Properties(const QString &className);
const TStreamPropInfo *FindProperty(const QString &className, const QString &propertyName);
} // namespace TStreamClassRegistry

// The stored properties of object as the registry describes className.
QList<TStreamProperty> StreamProperties(const TObject *object, const QString &className);
// Applies properties to object; an unknown property raises EReadError
// "Error reading <className>.<name>: Property <name> does not exist";
// an error of a setter is raised as "Error reading <className>.<name>:
// <message>".
void ApplyStreamProperties(TObject *object, const QString &className, const QList<TStreamProperty> &properties);

// A registered component with its owned registered components.
TStreamComponent ComponentToStream(const TComponent *component);
// Applies a tree to an existing component (its class must be the
// registered class of the tree or derive from it): the component is marked
// loading, gets its name and properties, creates its owned components by
// their registered classes (an existing owned component of that name is
// filled instead), then every one gets Loaded.  Errors name source.
void StreamToComponent(const TStreamComponent &tree, TComponent *component, const QString &source);
// Creates the component of the tree's registered class, owned by owner.
TComponent *CreateComponentFromStream(const TStreamComponent &tree, QObject *owner, const QString &source);
