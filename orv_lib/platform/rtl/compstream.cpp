/*
 * Turns a tree of component records into the binary TPF0 form and back, and turns such a tree into
 * live components and back. Writer and Reader mirror each other byte for byte, so a change to one
 * needs the same change in the other. Between trees and objects stands one process-wide registry
 * of classes, whose property entries carry the getters and setters; a class has to be registered
 * before its objects can be saved or loaded. Loading first parses the bytes into a tree, then
 * applies names, properties and children from the root down, and calls Loaded at the very end.
 */
#include "compstream.h"

#include "cp1251.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QtEndian>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace compstream_cpp {

const char kSignature[4] = {'T', 'P', 'F', '0'};

// Shared failure of the As... accessors; being noreturn, it lets them end without a return value.
[[noreturn]] void invalidValue() { throw EReadError(QStringLiteral("Invalid property value")); }

// An empty string passes, so TStreamValue::String stores it as a short vaString.
bool encodable(const QString &s)
{
    for (QChar c : s)
        if (!Cp1251::canEncode(c))
            return false;
    return true;
}

// 80-bit extended <-> double.
void putExtended(QByteArray &out, double v)
{
    unsigned char b[10] = {};
    if (v != 0 && std::isfinite(v)) {
        int exp = 0;
        // frexp leaves m at 0.5 or more, so scaling by 2^64 sets bit 63, the integer bit that the
        // 80-bit format stores explicitly. The 53 significant bits of a double fit, so nothing is
        // rounded.
        double m = std::frexp(std::fabs(v), &exp); // m in [0.5, 1)
        quint64 mant = quint64(std::ldexp(m, 64));
        // The value is m * 2^exp with m below 1, while the format counts from a mantissa of 1 or
        // more, hence the -1. For 1.0, m is 0.5 and exp is 1, which gives e = 16383 and a mantissa
        // of 0x8000000000000000.
        int e = exp - 1 + 16383;
        // Shifting instead of copying memory puts the lowest byte first on any host.
        for (int i = 0; i < 8; ++i)
            b[i] = (unsigned char)(mant >> (8 * i));
        b[8] = (unsigned char)(e & 0xFF);
        b[9] = (unsigned char)(((e >> 8) & 0x7F) | (v < 0 ? 0x80 : 0));
    } else if (!std::isfinite(v)) {
        // Infinity: the highest exponent with the integer bit alone; a NaN
        // also sets the quiet bit.
        const quint64 mant = std::isnan(v) ? 0xC000000000000000ULL : 0x8000000000000000ULL;
        for (int i = 0; i < 8; ++i)
            b[i] = (unsigned char)(mant >> (8 * i));
        b[8] = 0xFF;
        b[9] = (unsigned char)(0x7F | (std::signbit(v) ? 0x80 : 0));
    } else if (std::signbit(v)) {
        // Negative zero keeps its sign bit; positive zero stays ten zero bytes.
        b[9] = 0x80;
    }
    out.append(reinterpret_cast<const char *>(b), 10);
}

// Reads the ten bytes putExtended writes; b must point to at least that many.
double getExtended(const unsigned char *b)
{
    quint64 mant = 0;
    for (int i = 7; i >= 0; --i)
        mant = (mant << 8) | b[i];
    int e = ((b[9] & 0x7F) << 8) | b[8];
    bool neg = b[9] & 0x80;
    if (e == 0 && mant == 0)
        return neg ? -0.0 : 0.0;
    // The shift drops the integer bit: if fraction bits remain it is a NaN, otherwise an infinity.
    if (e == 0x7FFF)
        return mant << 1 ? std::nan("") : (neg ? -INFINITY : INFINITY);
    // mant is the significand times 2^63, so 63 is taken off along with the bias. For 1.0 this is
    // 2^63 * 2^(16383 - 16383 - 63) = 1. A mantissa using more than 53 bits is rounded in the
    // conversion to double.
    double v = std::ldexp(double(mant), e - 16383 - 63);
    return neg ? -v : v;
}

// Appends the encoded form to out. value, properties and component call one another for nested
// data, and each nested list ends with a marker byte that Reader looks for.
class Writer
{
public:
    QByteArray out;

    void byte(quint8 b) { out.append(char(b)); }
    template <typename T> void raw(T v)
    {
        // Numbers are stored with the low byte first, whatever the host's order.
        T le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&le), sizeof(T));
    }
    // One length byte and then the Windows-1251 bytes, so the limit of 255 applies to the encoded
    // size. An empty string comes out as a single zero byte, the same byte that ends sets and
    // property lists.
    void shortStr(const QString &s)
    {
        QByteArray b = Cp1251::encode(s);
        if (b.size() > 255)
            throw EWriteError(QStringLiteral("Name too long for the stream: %1").arg(s));
        byte(quint8(b.size()));
        out.append(b);
    }
    // Writes the type byte and then the payload that type calls for. The integer casts lose
    // nothing for values built by TStreamValue::Integer, which picks a type wide enough.
    void value(const TStreamValue &v)
    {
        byte(v.Type);
        switch (v.Type) {
        case vaNull: case vaFalse: case vaTrue: case vaNil:
            break;
        case vaInt8: byte(quint8(qint8(v.Int))); break;
        case vaInt16: raw<qint16>(qint16(v.Int)); break;
        case vaInt32: raw<qint32>(qint32(v.Int)); break;
        case vaInt64: case vaCurrency: raw<qint64>(v.Int); break;
        case vaExtended: putExtended(out, v.Float); break;
        // The bits are copied into an integer of the same size so that raw can put the bytes in
        // order.
        case vaSingle: {
            float f = float(v.Float);
            quint32 u;
            std::memcpy(&u, &f, 4);
            raw<quint32>(u);
            break;
        }
        case vaDate: case vaDouble: {
            quint64 u;
            std::memcpy(&u, &v.Float, 8);
            raw<quint64>(u);
            break;
        }
        // Text over 255 encoded bytes makes shortStr throw; TStreamValue::String chooses vaLString
        // for such text.
        case vaString: case vaIdent: shortStr(v.Str); break;
        case vaLString: {
            QByteArray b = Cp1251::encode(v.Str);
            raw<qint32>(qint32(b.size()));
            out.append(b);
            break;
        }
        case vaUTF8String: {
            QByteArray b = v.Str.toUtf8();
            raw<qint32>(qint32(b.size()));
            out.append(b);
            break;
        }
        case vaWString: {
            // The length counts UTF-16 units, not bytes: three units are written as 3 followed by
            // six bytes.
            raw<qint32>(qint32(v.Str.size()));
            for (QChar c : v.Str)
                raw<quint16>(c.unicode());
            break;
        }
        case vaBinary:
            raw<qint32>(qint32(v.Bytes.size()));
            out.append(v.Bytes);
            break;
        // There is no count: a zero length byte, read back as an empty name, ends the set.
        case vaSet:
            for (const QString &m : v.Set)
                shortStr(m);
            byte(0);
            break;
        case vaList:
            for (const TStreamValue &e : v.List)
                value(e);
            byte(vaNull);
            break;
        case vaCollection:
            for (const TStreamCollectionItem &item : v.Items) {
                // The order number is optional. Reader recognises it by its integer type byte
                // standing where vaList would otherwise be.
                if (item.HasOrder)
                    value(TStreamValue::Integer(item.Order));
                byte(vaList);
                properties(item.Properties); // ends the item
            }
            byte(vaNull);
            break;
        }
    }
    // Name and value pairs closed by a zero byte. An empty name would write that same byte and end
    // the list early, which is why it is refused.
    void properties(const QList<TStreamProperty> &props)
    {
        for (const TStreamProperty &p : props) {
            if (p.Name.isEmpty())
                throw EWriteError(QStringLiteral("A streamed property has no name"));
            shortStr(p.Name);
            value(p.Value);
        }
        byte(0);
    }
    void component(const TStreamComponent &c)
    {
        // Without flags no prefix is written and the class name comes first. Flags of 3, for
        // example, become the prefix 0xF3.
        quint8 flags = c.Flags & 7;
        if (flags) {
            byte(0xF0 | flags);
            if (flags & ffChildPos)
                value(TStreamValue::Integer(c.ChildPos));
        }
        // A first byte of 0xF0 or more is read as the flags: a class name
        // of 240 bytes or more could not be read back.
        const QByteArray cls = Cp1251::encode(c.ClassName);
        if (cls.isEmpty() || cls.size() >= 0xF0)
            throw EWriteError(QStringLiteral("Class name cannot be streamed: %1").arg(c.ClassName));
        shortStr(c.ClassName);
        shortStr(c.Name);
        properties(c.Properties);
        // A child starts with a flags byte or a class name length, neither of which can be zero,
        // so the zero byte after the last child is unambiguous.
        for (const TStreamComponent &child : c.Children)
            component(child);
        byte(0);
    }
};

// Parses what Writer produces, moving pos_ forward through the bytes. Bounds are checked through
// need before data is touched, so a truncated stream ends in EReadError.
class Reader
{
public:
    Reader(const QByteArray &bytes, const QString &source) : data_(bytes), source_(source) {}

    // The offset is the current read position, which may already lie past the byte that caused the
    // error.
    [[noreturn]] void fail(const QString &what) const
    {
        throw EReadError(QStringLiteral("Error reading %1: %2 at offset %3.").arg(source_, what, QString::number(pos_)));
    }
    // The sum is 64-bit, so a large 32-bit length taken from the stream cannot wrap around and
    // pass the check.
    void need(qint64 n) const
    {
        if (n < 0 || pos_ + n > data_.size())
            fail(QStringLiteral("unexpected end of the stream"));
    }
    quint8 byte()
    {
        need(1);
        return quint8(data_[pos_++]);
    }
    quint8 peek() const
    {
        need(1);
        return quint8(data_[pos_]);
    }
    template <typename T> T raw()
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, data_.constData() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return qFromLittleEndian(v);
    }
    QByteArray bytes(qint64 n)
    {
        need(n);
        QByteArray b = data_.mid(pos_, n);
        pos_ += n;
        return b;
    }
    QString shortStr()
    {
        quint8 n = byte();
        return Cp1251::decode(bytes(n));
    }
    // Length prefix of long strings and binary data; it is signed in the stream, so a negative one
    // is refused here.
    qint32 length()
    {
        qint32 n = raw<qint32>();
        if (n < 0)
            fail(QStringLiteral("negative length"));
        return n;
    }
    // Reads a type byte and its payload, calling itself for list elements and, through properties,
    // for collection items. depth rises with each nesting level and stops the recursion on damaged
    // input before the stack runs out.
    TStreamValue value(int depth = 0)
    {
        if (depth > 64)
            fail(QStringLiteral("values nested too deep"));
        TStreamValue v;
        quint8 t = byte();
        // Checked before the cast, so the switch below never sees a type byte above vaDouble.
        if (t > vaDouble)
            fail(QStringLiteral("unknown value type %1").arg(t));
        v.Type = TValueType(t);
        switch (v.Type) {
        case vaNull: case vaFalse: case vaTrue: case vaNil:
            break;
        case vaInt8: v.Int = qint8(byte()); break;
        case vaInt16: v.Int = raw<qint16>(); break;
        case vaInt32: v.Int = raw<qint32>(); break;
        case vaInt64: case vaCurrency: v.Int = raw<qint64>(); break;
        case vaExtended: {
            QByteArray b = bytes(10);
            v.Float = getExtended(reinterpret_cast<const unsigned char *>(b.constData()));
            break;
        }
        case vaSingle: {
            quint32 u = raw<quint32>();
            float f;
            std::memcpy(&f, &u, 4);
            v.Float = f;
            break;
        }
        case vaDate: case vaDouble: {
            quint64 u = raw<quint64>();
            std::memcpy(&v.Float, &u, 8);
            break;
        }
        case vaString: case vaIdent: v.Str = shortStr(); break;
        case vaLString: v.Str = Cp1251::decode(bytes(length())); break;
        case vaUTF8String: v.Str = QString::fromUtf8(bytes(length())); break;
        case vaWString: {
            qint32 n = length();
            // Checked for the whole text first, so that a damaged length fails before memory is
            // reserved for it. The product is taken in 64 bits because n * 2 can exceed 32.
            need(qint64(n) * 2);
            v.Str.reserve(n);
            for (qint32 i = 0; i < n; ++i)
                v.Str.append(QChar(raw<quint16>()));
            break;
        }
        case vaBinary: v.Bytes = bytes(length()); break;
        case vaSet:
            for (;;) {
                QString m = shortStr();
                if (m.isEmpty())
                    break;
                v.Set.append(m);
            }
            break;
        case vaList:
            // peek leaves the type byte in place for value to read; the closing vaNull is stepped
            // over after the loop.
            while (peek() != vaNull)
                v.List.append(value(depth + 1));
            ++pos_;
            break;
        case vaCollection:
            while (peek() != vaNull) {
                TStreamCollectionItem item;
                quint8 n = peek();
                // An item may open with its order number; vaList must follow either way.
                if (n == vaInt8 || n == vaInt16 || n == vaInt32) {
                    item.HasOrder = true;
                    item.Order = value(depth + 1).Int;
                }
                if (byte() != vaList)
                    fail(QStringLiteral("collection item expected"));
                item.Properties = properties(depth + 1);
                v.Items.append(item);
            }
            ++pos_;
            break;
        }
        return v;
    }
    // Reads pairs up to the empty name that closes the list. The depth is passed on to the values,
    // so nesting inside collection items counts towards the same limit.
    QList<TStreamProperty> properties(int depth)
    {
        QList<TStreamProperty> props;
        for (;;) {
            QString name = shortStr();
            if (name.isEmpty())
                break;
            TStreamProperty p;
            p.Name = name;
            p.Value = value(depth);
            props.append(p);
        }
        return props;
    }
    // Reads one component and, recursively, its children. Its property values start at the
    // component's own depth, so a deeply placed component has fewer levels left for nested values.
    TStreamComponent component(int depth)
    {
        if (depth > 64)
            fail(QStringLiteral("components nested too deep"));
        TStreamComponent c;
        // Writer keeps class names below 0xF0 bytes, so a first byte with the top four bits set
        // can be nothing but flags.
        if ((peek() & 0xF0) == 0xF0) {
            c.Flags = byte() & 0x0F;
            // Three flag bits are defined; a prefix such as 0xF8 sets the fourth and is rejected.
            if (c.Flags & ~quint8(7))
                fail(QStringLiteral("invalid component flags"));
            if (c.Flags & ffChildPos) {
                TStreamValue pos = value(depth);
                if (!pos.IsInteger())
                    fail(QStringLiteral("invalid child position"));
                c.ChildPos = pos.Int;
            }
        }
        c.ClassName = shortStr();
        if (c.ClassName.isEmpty())
            fail(QStringLiteral("component class name expected"));
        c.Name = shortStr();
        c.Properties = properties(depth);
        // A zero byte closes the children, since no component can begin with one.
        while (peek() != 0)
            c.Children.append(component(depth + 1));
        ++pos_;
        return c;
    }
    // Expects the signature at the current position and reads one root component; bytes after it
    // are not looked at.
    TStreamComponent stream()
    {
        need(4);
        if (std::memcmp(data_.constData() + pos_, kSignature, 4) != 0)
            fail(QStringLiteral("invalid stream format (no TPF0 signature)"));
        pos_ += 4;
        return component(0);
    }
    qint64 pos() const { return pos_; }

private:
    // A reference, not a copy: the byte array must outlive the Reader.
    const QByteArray &data_;
    QString source_;
    qint64 pos_ = 0;
};

// Walks from cls up through the registered parents, comparing without regard to case. An
// unregistered class is still compared by its own name, then the walk ends. The guard stops it
// should parent names form a circle.
bool sameClassOrParent(const QString &cls, const QString &wanted)
{
    QString c = cls;
    for (int guard = 0; guard < 64 && !c.isEmpty(); ++guard) {
        if (c.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
        const TStreamClassInfo *info = TStreamClassRegistry::Find(c);
        c = info ? info->ParentClass : QString();
    }
    return false;
}

// Created on first use, so classes can register from static initialisers of other units in any
// order. Map nodes do not move, so a pointer from Find survives later registrations of other
// classes.
std::map<QString, TStreamClassInfo> &registry()
{
    static std::map<QString, TStreamClassInfo> r;
    return r;
}

// Applies one tree node to an existing component and then goes down to the children. Components
// join loaded parent first, before anything that can fail is set on them, so that the caller can
// reset each one after an error.
void applyTree(const TStreamComponent &tree, TComponent *component, QList<TComponent *> &loaded)
{
    const QString cls = tree.ClassName;
    if (!TStreamClassRegistry::Find(cls))
        throw EReadError(QStringLiteral("Class %1 not found").arg(cls));
    // Either class may descend from the other: a stream saved for a base class fits a derived
    // component, and the reverse. Unrelated classes are refused.
    if (!sameClassOrParent(component->ClassName(), cls) && !sameClassOrParent(cls, component->ClassName()))
        throw EReadError(QStringLiteral("Invalid stream format: class %1 does not fit %2")
                             .arg(cls, component->ClassName()));
    component->SetLoading(true);
    loaded.append(component);
    if (!tree.Name.isEmpty() && component->Name() != tree.Name)
        component->SetName(tree.Name);
    // Properties are looked up under the class named in the stream, not the component's own class.
    ApplyStreamProperties(component, cls, tree.Properties);
    for (const TStreamComponent &childTree : tree.Children) {
        // A child that already exists under this name is filled in rather than created again;
        // unnamed children are created each time.
        TComponent *child = childTree.Name.isEmpty() ? nullptr : FindOwnedComponent(component, childTree.Name);
        if (!child) {
            const TStreamClassInfo *info = TStreamClassRegistry::Find(childTree.ClassName);
            if (!info || !info->Create)
                throw EReadError(QStringLiteral("Class %1 not found").arg(childTree.ClassName));
            child = info->Create(component);
        }
        applyTree(childTree, child, loaded);
    }
}

} // namespace compstream_cpp

// ------------------------------------------------------------ TStreamValue

TStreamValue TStreamValue::Integer(qint64 v)
{
    TStreamValue r;
    r.Int = v;
    // The narrowest type that holds v: 127 gives vaInt8, 128 gives vaInt16 and 40000 gives
    // vaInt32.
    if (v >= -128 && v <= 127)
        r.Type = vaInt8;
    else if (v >= -32768 && v <= 32767)
        r.Type = vaInt16;
    else if (v >= INT32_MIN && v <= INT32_MAX)
        r.Type = vaInt32;
    else
        r.Type = vaInt64;
    return r;
}

TStreamValue TStreamValue::String(const QString &v)
{
    TStreamValue r;
    r.Str = v;
    // Text that fits Windows-1251 takes the short form up to 255 encoded bytes and the long form
    // beyond that. A single character outside the code page turns the whole text into UTF-16.
    if (compstream_cpp::encodable(v))
        r.Type = Cp1251::encode(v).size() <= 255 ? vaString : vaLString;
    else
        r.Type = vaWString;
    return r;
}

TStreamValue TStreamValue::Ident(const QString &v)
{
    TStreamValue r;
    r.Type = vaIdent;
    r.Str = v;
    return r;
}

TStreamValue TStreamValue::Boolean(bool v)
{
    TStreamValue r;
    r.Type = v ? vaTrue : vaFalse;
    return r;
}

// Stored as vaExtended, whose wider mantissa and exponent hold a double exactly.
TStreamValue TStreamValue::Double(double v)
{
    TStreamValue r;
    r.Type = vaExtended;
    r.Float = v;
    return r;
}

// Each line picks its own string type, so one list may mix vaString and vaWString.
TStreamValue TStreamValue::Strings(const QStringList &lines)
{
    TStreamValue r;
    r.Type = vaList;
    for (const QString &s : lines)
        r.List.append(String(s));
    return r;
}

TStreamValue TStreamValue::Collection(const QList<TStreamCollectionItem> &items)
{
    TStreamValue r;
    r.Type = vaCollection;
    r.Items = items;
    return r;
}

// vaCurrency is left out although it also uses Int, because there Int counts ten-thousandths.
bool TStreamValue::IsInteger() const
{
    return Type == vaInt8 || Type == vaInt16 || Type == vaInt32 || Type == vaInt64;
}

// vaIdent is left out although it uses Str: identifiers are read through AsIdent.
bool TStreamValue::IsString() const
{
    return Type == vaString || Type == vaLString || Type == vaWString || Type == vaUTF8String;
}

qint64 TStreamValue::AsInteger() const
{
    if (!IsInteger())
        compstream_cpp::invalidValue();
    return Int;
}

QString TStreamValue::AsString() const
{
    if (!IsString())
        compstream_cpp::invalidValue();
    return Str;
}

// Accepts just the two boolean types; an integer 0 or 1 throws.
bool TStreamValue::AsBoolean() const
{
    if (Type == vaTrue)
        return true;
    if (Type == vaFalse)
        return false;
    compstream_cpp::invalidValue();
}

double TStreamValue::AsFloat() const
{
    switch (Type) {
    case vaExtended: case vaSingle: case vaDate: case vaDouble: return Float;
    // Currency is scaled by 10000, so an Int of 12345 gives 1.2345.
    case vaCurrency: return double(Int) / 10000.0;
    default:
        // Whole numbers are accepted as floats, whichever integer width was stored.
        if (IsInteger())
            return double(Int);
        compstream_cpp::invalidValue();
    }
}

QString TStreamValue::AsIdent() const
{
    if (Type != vaIdent)
        compstream_cpp::invalidValue();
    return Str;
}

// Throws as soon as one element is not a string, so the caller gets all lines or none.
QStringList TStreamValue::AsStrings() const
{
    if (Type != vaList)
        compstream_cpp::invalidValue();
    QStringList r;
    for (const TStreamValue &e : List)
        r.append(e.AsString());
    return r;
}

bool TStreamValue::operator==(const TStreamValue &o) const
{
    // The stored type counts, not just the number: 5 as vaInt8 differs from 5 as vaInt16.
    if (Type != o.Type)
        return false;
    switch (Type) {
    case vaInt8: case vaInt16: case vaInt32: case vaInt64: case vaCurrency: return Int == o.Int;
    case vaExtended: case vaSingle: case vaDate: case vaDouble:
        // NaN never equals itself, so two NaNs are matched explicitly; otherwise a tree holding
        // one would differ from its own copy.
        return Float == o.Float || (std::isnan(Float) && std::isnan(o.Float));
    case vaString: case vaLString: case vaWString: case vaUTF8String: case vaIdent: return Str == o.Str;
    case vaBinary: return Bytes == o.Bytes;
    case vaSet: return Set == o.Set;
    case vaList: return List == o.List;
    case vaCollection: return Items == o.Items;
    default: return true;
    }
}

// Returns the first match without regard to case, or null. The pointer leads into Properties and
// holds while that list is unchanged.
const TStreamProperty *TStreamComponent::Find(const QString &name) const
{
    for (const TStreamProperty &p : Properties)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// ChildPos counts only when its flag is set, as it is not written otherwise.
bool TStreamComponent::operator==(const TStreamComponent &o) const
{
    return Flags == o.Flags && (!(Flags & ffChildPos) || ChildPos == o.ChildPos) && ClassName == o.ClassName &&
           Name == o.Name && Properties == o.Properties && Children == o.Children;
}

// -------------------------------------------------------------- raw stream

QByteArray WriteComponentStream(const TStreamComponent &component)
{
    compstream_cpp::Writer w;
    w.out.append(compstream_cpp::kSignature, 4);
    w.component(component);
    return w.out;
}

TStreamComponent ReadComponentStream(const QByteArray &bytes, const QString &source)
{
    compstream_cpp::Reader r(bytes, source);
    return r.stream();
}

// Puts a resource header in front of the plain stream: a 0xFF byte, a 16-bit number, the
// upper-cased name with its closing zero, another 16-bit number and the data size.
QByteArray WriteComponentResource(const QString &resourceName, const TStreamComponent &component)
{
    // The resource name ends at a zero byte.
    if (resourceName.contains(QChar(0)))
        throw EWriteError(QStringLiteral("Resource name cannot hold a zero character: %1").arg(resourceName));
    QByteArray data = WriteComponentStream(component);
    compstream_cpp::Writer w;
    w.byte(0xFF);
    // ReadComponentData insists on this same number.
    w.raw<quint16>(10);
    w.out.append(Cp1251::encode(Cp1251::upper(resourceName)));
    w.byte(0);
    w.raw<quint16>(0x1030);
    w.raw<qint32>(qint32(data.size()));
    w.out.append(data);
    return w.out;
}

// Takes both forms and tells them apart by the first byte: 0xFF opens a resource header, while a
// plain stream begins with the T of its signature.
TStreamComponent ReadComponentData(const QByteArray &bytes, const QString &source)
{
    if (!bytes.isEmpty() && quint8(bytes[0]) == 0xFF) {
        compstream_cpp::Reader r(bytes, source);
        r.byte();
        if (r.raw<quint16>() != 10)
            r.fail(QStringLiteral("invalid resource header"));
        // The name is skipped up to its zero byte and not returned.
        while (r.byte() != 0) {
        }
        r.raw<quint16>();
        qint32 size = r.length();
        // Bytes beyond the stated size are ignored. Offsets in later errors count from the start
        // of this part, not of the file.
        QByteArray data = r.bytes(size);
        return ReadComponentStream(data, source);
    }
    return ReadComponentStream(bytes, source);
}

TStreamComponent ReadComponentFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    return ReadComponentData(f.readAll(), fileName);
}

void WriteComponentResFile(const QString &fileName, const TStreamComponent &component)
{
    // Encoded before the file is opened, so a tree that cannot be written leaves an existing file
    // as it was.
    QByteArray bytes = WriteComponentResource(component.ClassName, component);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
}

// ---------------------------------------------------------------- registry

void TStreamClassRegistry::Register(const TStreamClassInfo &info)
{
    // The upper-cased key makes lookups ignore case; registering a name again replaces its entry.
    compstream_cpp::registry()[info.ClassName.toUpper()] = info;
}

void TStreamClassRegistry::Unregister(const QString &className)
{
    compstream_cpp::registry().erase(className.toUpper());
}

// Null for an unknown class. The pointer leads into the registry and is valid until the class is
// unregistered.
const TStreamClassInfo *TStreamClassRegistry::Find(const QString &className)
{
    auto &r = compstream_cpp::registry();
    auto it = r.find(className.toUpper());
    return it == r.end() ? nullptr : &it->second;
}

QList<const TStreamPropInfo *> TStreamClassRegistry::Properties(const QString &className)
{
    QList<const TStreamClassInfo *> chain;
    QString c = className;
    for (int guard = 0; guard < 64 && !c.isEmpty(); ++guard) {
        const TStreamClassInfo *info = Find(c);
        if (!info)
            break;
        // Prepending puts the topmost ancestor first, so inherited properties come before the
        // class's own. An unregistered parent simply ends the chain.
        chain.prepend(info);
        c = info->ParentClass;
    }
    QList<const TStreamPropInfo *> r;
    for (const TStreamClassInfo *info : chain)
        for (const TStreamPropInfo &p : info->Properties)
            r.append(&p);
    return r;
}

// Because Properties lists ancestors first, an ancestor's entry is found before a descendant's of
// the same name.
const TStreamPropInfo *TStreamClassRegistry::FindProperty(const QString &className, const QString &propertyName)
{
    for (const TStreamPropInfo *p : Properties(className))
        if (p->Name.compare(propertyName, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

// Collects values in registry order. A property without a getter, or whose getter returns false,
// is left out of the stream.
QList<TStreamProperty> StreamProperties(const TObject *object, const QString &className)
{
    QList<TStreamProperty> r;
    for (const TStreamPropInfo *p : TStreamClassRegistry::Properties(className)) {
        if (!p->Get)
            continue;
        TStreamProperty sp;
        sp.Name = p->Name;
        if (p->Get(object, sp.Value))
            r.append(sp);
    }
    return r;
}

// Calls the setters in stream order. On an error the properties set before it keep their new
// values.
void ApplyStreamProperties(TObject *object, const QString &className, const QList<TStreamProperty> &properties)
{
    for (const TStreamProperty &sp : properties) {
        const TStreamPropInfo *p = TStreamClassRegistry::FindProperty(className, sp.Name);
        if (!p || !p->Set)
            throw EReadError(QStringLiteral("Error reading %1.%2: Property %2 does not exist").arg(className, sp.Name));
        try {
            p->Set(object, sp.Value);
        } catch (const Exception &e) {
            // An error from a nested level already names its property, so it goes on unchanged
            // instead of gaining a second prefix.
            if (e.Message().startsWith(QLatin1String("Error reading ")))
                throw;
            throw EReadError(QStringLiteral("Error reading %1.%2: %3").arg(className, sp.Name, e.Message()));
        }
    }
}

// An unregistered class at the root is an error, whereas unregistered children are passed over
// together with everything they own.
TStreamComponent ComponentToStream(const TComponent *component)
{
    TStreamComponent c;
    c.ClassName = component->ClassName();
    if (!TStreamClassRegistry::Find(c.ClassName))
        throw EWriteError(QStringLiteral("Class %1 is not registered for streaming").arg(c.ClassName));
    c.Name = component->Name();
    c.Properties = StreamProperties(component, c.ClassName);
    if (!TStreamClassRegistry::Find(c.ClassName)->StreamChildren)
        return c;
    for (TComponent *child : OwnedComponents(component))
        if (TStreamClassRegistry::Find(child->ClassName()))
            c.Children.append(ComponentToStream(child));
    return c;
}

// Loads a whole tree into an existing component. On failure the loading state is cleared on the
// components reached so far, but names, properties and children already applied remain.
void StreamToComponent(const TStreamComponent &tree, TComponent *component, const QString &source)
{
    QList<TComponent *> loaded;
    try {
        compstream_cpp::applyTree(tree, component, loaded);
    } catch (const Exception &e) {
        for (TComponent *c : loaded)
            c->SetLoading(false);
        throw EReadError(QStringLiteral("%1: %2").arg(source, e.Message()));
    }
    // Held back until the complete tree is in place, so that Loaded can rely on the other
    // components; owners come before their children.
    for (TComponent *c : loaded)
        c->Loaded();
}

TComponent *CreateComponentFromStream(const TStreamComponent &tree, QObject *owner, const QString &source)
{
    const TStreamClassInfo *info = TStreamClassRegistry::Find(tree.ClassName);
    if (!info || !info->Create)
        throw EReadError(QStringLiteral("%1: Class %2 not found").arg(source, tree.ClassName));
    // Deletes the half-loaded component if applying the tree throws; release then hands the
    // finished one to the caller.
    std::unique_ptr<TComponent> c(info->Create(owner));
    StreamToComponent(tree, c.get(), source);
    return c.release();
}
