/*
 * Checks the binary component stream in both directions. Streams are laid out by hand with Bytes
 * and parsed, or trees are built in memory, written and parsed again, and the results are compared
 * value by value. The same trees also pass through the resource form and a file, and damaged input
 * must raise an error that names its source. The last test ties streams to live objects through
 * the class registry, so its class has to be registered before any tree is made and is taken out
 * again at the end.
 */
#include "orv_lib/platform/rtl/compstream.h"

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_compstream {

// Little builder of hand-made streams.
struct Bytes
{
    QByteArray b;
    // The length is passed in because the data may hold zero bytes, as the ten-byte extended value
    // does; a length taken from the terminator would stop at the first one. Like the other
    // builders it returns the object, so a chain of calls reads in stream order.
    Bytes &raw(const char *s, int n)
    {
        b.append(s, n);
        return *this;
    }
    // Keeps the low eight bits only, so 0xFE goes in as a single byte, which a signed reader takes
    // as -2.
    Bytes &u8(int v)
    {
        b.append(char(quint8(v)));
        return *this;
    }
    // Low byte first: 1000 is 0x03E8 and goes in as E8 03.
    Bytes &u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Takes 64 bits so that an unsigned 32-bit pattern fits without overflow: -100000 masked to 32
    // bits is 0xFFFE7960 and goes in as 60 79 FE FF.
    Bytes &u32(qint64 v) { return u16(int(v & 0xFFFF)).u16(int((v >> 16) & 0xFFFF)); }
    // One length byte and then the text, so the text must stay below 256 bytes. An empty string
    // becomes a lone zero byte, the same byte that ends a list of properties or children.
    Bytes &str(const char *s)
    {
        u8(int(strlen(s)));
        b.append(s);
        return *this;
    }
    Bytes &sig() { return raw("TPF0", 4); }
};

// Holds one property for each value kind under test. The byte comparison at the end is stricter
// than the value checks: the writer must also keep the kind that was read, for example a number
// that came as vaInt8 or a string that came as vaUTF8String.
TEST(CompStream, ReadsEveryValueKind)
{
    Bytes s;
    s.sig().str("TThing").str("Thing1");
    s.str("I8").u8(vaInt8).u8(0xFE);                      // -2
    s.str("I16").u8(vaInt16).u16(1000);
    s.str("I32").u8(vaInt32).u32(-100000 & 0xFFFFFFFFLL);
    // The low half goes first, so 0 followed by 1 means 1 * 2^32 + 0.
    s.str("I64").u8(vaInt64).u32(0).u32(1);                // 2^32
    // The mantissa comes first, low byte first, and stores its integer bit: C0 at its top is
    // binary 1.1, or 1.5. The exponent 0x4000 less the bias of 16383 is 1, hence the factor 2.
    s.str("Ext").u8(vaExtended).raw("\x00\x00\x00\x00\x00\x00\x00\xC0\x00\x40", 10); // 1.5 * 2 = 3.0
    s.str("Sgl").u8(vaSingle).u32(0x3FC00000);            // 1.5
    // Currency is a 64-bit integer counted in ten-thousandths: 25000 / 10000 = 2.5.
    s.str("Cur").u8(vaCurrency).u32(25000).u32(0);         // 2.5
    s.str("Dt").u8(vaDate).u32(0).u32(0x40000000);        // 2.0
    s.str("S").u8(vaString).str("abc");
    s.str("L").u8(vaLString).u32(2).raw("\xC0\xE1", 2);   // cp1251 "Аб"
    // The length counts bytes, not characters: é is one character but takes two bytes in UTF-8.
    s.str("U").u8(vaUTF8String).u32(2).raw("\xC3\xA9", 2);
    // Here the length counts 16-bit units, so 1 is followed by two bytes.
    s.str("W").u8(vaWString).u32(1).u16(0x263A);
    s.str("Id").u8(vaIdent).str("ftInteger");
    s.str("F").u8(vaFalse);
    s.str("T").u8(vaTrue);
    s.str("N").u8(vaNil);
    s.str("Bin").u8(vaBinary).u32(3).raw("\x01\x02\x03", 3);
    // A set has no count; its names run until an empty one, which is the zero byte.
    s.str("Set").u8(vaSet).str("fsBold").str("fsItalic").u8(0);
    // Each item carries its own type byte and vaNull ends the list. The empty string is a real
    // item and must not be taken for the end.
    s.str("SQL.Strings").u8(vaList).u8(vaString).str("select 1").u8(vaString).str("").u8(vaNull);
    // An item opens with vaList and its properties run to a zero byte; vaNull ends the collection.
    // The second item has an integer, 5, ahead of its vaList: that is its order number, and it has
    // no properties.
    s.str("Coll").u8(vaCollection).u8(vaList).str("Text").u8(vaString).str("A").u8(0)
        .u8(vaInt8).u8(5).u8(vaList).u8(0).u8(vaNull);
    s.u8(0); // end of properties
    s.u8(0); // end of children

    TStreamComponent c = ReadComponentStream(s.b, QStringLiteral("x.req"));
    EXPECT_EQ(c.ClassName, QStringLiteral("TThing"));
    EXPECT_EQ(c.Name, QStringLiteral("Thing1"));
    // The stream says I8; the lookup must find it whatever the case of the letters.
    EXPECT_EQ(c.Find("i8")->Value.AsInteger(), -2);
    EXPECT_EQ(c.Find("I16")->Value.AsInteger(), 1000);
    EXPECT_EQ(c.Find("I32")->Value.AsInteger(), -100000);
    EXPECT_EQ(c.Find("I64")->Value.AsInteger(), 4294967296LL);
    EXPECT_DOUBLE_EQ(c.Find("Ext")->Value.AsFloat(), 3.0);
    EXPECT_DOUBLE_EQ(c.Find("Sgl")->Value.AsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(c.Find("Cur")->Value.AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(c.Find("Dt")->Value.AsFloat(), 2.0);
    EXPECT_EQ(c.Find("S")->Value.AsString(), QStringLiteral("abc"));
    EXPECT_EQ(c.Find("L")->Value.AsString(), QString::fromUtf8("Аб"));
    EXPECT_EQ(c.Find("U")->Value.AsString(), QString::fromUtf8("é"));
    EXPECT_EQ(c.Find("W")->Value.AsString(), QString(QChar(0x263A)));
    EXPECT_EQ(c.Find("Id")->Value.AsIdent(), QStringLiteral("ftInteger"));
    EXPECT_FALSE(c.Find("F")->Value.AsBoolean());
    EXPECT_TRUE(c.Find("T")->Value.AsBoolean());
    EXPECT_EQ(c.Find("N")->Value.Type, vaNil);
    EXPECT_EQ(c.Find("Bin")->Value.Bytes, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(c.Find("Set")->Value.Set, (QStringList{"fsBold", "fsItalic"}));
    EXPECT_EQ(c.Find("SQL.Strings")->Value.AsStrings(), (QStringList{"select 1", ""}));
    const TStreamValue &coll = c.Find("Coll")->Value;
    // Stops the test here if the count is wrong, since the lines below index both items.
    ASSERT_EQ(coll.Items.size(), 2);
    EXPECT_EQ(coll.Items[0].Properties[0].Value.AsString(), QStringLiteral("A"));
    EXPECT_TRUE(coll.Items[1].HasOrder);
    EXPECT_EQ(coll.Items[1].Order, 5);

    // The writer gives the same bytes back.
    EXPECT_EQ(WriteComponentStream(c), s.b);
}

// The tree is built without naming value types for its strings and integers, so this also checks
// which kind is chosen from the value itself, and that flags and positions survive at two levels
// of nesting.
TEST(CompStream, FlagsChildrenAndRoundTrip)
{
    TStreamComponent root;
    root.ClassName = "TForm1";
    root.Name = "Form1";
    root.Properties.append({"Caption", TStreamValue::String(QString::fromUtf8("Окно"))});
    // Below the 32-bit minimum of -2147483648, so it needs vaInt64.
    root.Properties.append({"Big", TStreamValue::Integer(-5000000000LL)});
    // 300 characters do not fit a one-byte length, so the long string kind is needed.
    root.Properties.append({"Long", TStreamValue::String(QString(300, u'x'))});
    // This character is not in code page 1251, so the text has to go out as a wide string.
    root.Properties.append({"Wide", TStreamValue::String(QString(QChar(0x4E2D)))});
    root.Properties.append({"Ratio", TStreamValue::Double(-0.1)});
    TStreamComponent child;
    child.Flags = ffInherited | ffChildPos;
    child.ChildPos = 3;
    child.ClassName = "TPanel";
    child.Name = "P";
    TStreamComponent inl;
    inl.Flags = ffInline;
    inl.ClassName = "TFrame1";
    inl.Name = "F";
    child.Children.append(inl);
    root.Children.append(child);

    QByteArray bytes = WriteComponentStream(root);
    TStreamComponent back = ReadComponentStream(bytes, "mem");
    EXPECT_EQ(back, root);
    EXPECT_EQ(back.Find("Long")->Value.Type, vaLString);
    EXPECT_EQ(back.Find("Wide")->Value.Type, vaWString);
    EXPECT_EQ(back.Find("Big")->Value.Type, vaInt64);
    EXPECT_DOUBLE_EQ(back.Find("Ratio")->Value.AsFloat(), -0.1);

    // Infinities and NaN keep what they are (they were written as zeros).
    TStreamComponent odd;
    odd.ClassName = "TForm1";
    odd.Name = "Form1";
    // The last two are easy to lose in a conversion: the sign of a negative zero, and the smallest
    // double above zero.
    for (double v : {double(INFINITY), -double(INFINITY), double(NAN), -0.0, 5e-324})
        odd.Properties.append({"V", TStreamValue::Double(v)});
    const TStreamComponent oddBack = ReadComponentStream(WriteComponentStream(odd), "mem");
    // NaN is not equal to itself under the plain comparison of doubles, so this passes only
    // because the comparison of trees treats two NaN values as the same.
    EXPECT_EQ(oddBack, odd);
    EXPECT_EQ(oddBack.Properties[0].Value.AsFloat(), double(INFINITY));
    EXPECT_EQ(oddBack.Properties[1].Value.AsFloat(), -double(INFINITY));
    EXPECT_TRUE(std::isnan(oddBack.Properties[2].Value.AsFloat()));
    // -0.0 == 0.0 is true, so only the sign bit can show that the value was kept.
    EXPECT_TRUE(std::signbit(oddBack.Properties[3].Value.AsFloat()));
    EXPECT_EQ(oddBack.Properties[4].Value.AsFloat(), 5e-324);
    EXPECT_EQ(back.Children[0].Flags, ffInherited | ffChildPos);
    EXPECT_EQ(back.Children[0].Children[0].Flags, ffInline);

    // Resource form, in memory and through a file.
    QByteArray res = WriteComponentResource("TForm1", root);
    EXPECT_EQ(quint8(res[0]), 0xFF);
    // The name starts at offset 3, after the 0xFF mark and the two-byte resource type. It is
    // stored in upper case and closed by a zero, which makes seven bytes for TFORM1.
    EXPECT_TRUE(res.mid(3, 7) == QByteArray("TFORM1\0", 7));
    EXPECT_EQ(ReadComponentData(res, "mem"), root);
    QTemporaryDir dir;
    QString file = dir.filePath("a.req");
    WriteComponentResFile(file, root);
    EXPECT_EQ(ReadComponentFile(file), root);
}

TEST(CompStream, NamesTheReaderCannotTakeAreRefusedByTheWriter)
{
    TStreamComponent c;
    c.Name = "X";
    // 239 bytes read back; 240 and more would be taken for a flags byte.
    c.ClassName = QString(239, u'T');
    EXPECT_EQ(ReadComponentStream(WriteComponentStream(c), "mem"), c);
    // 240 is 0xF0, the first length whose high half is F, the pattern that marks a flags byte. 255
    // is the last length that fits one byte, and 256 would wrap to 0.
    for (int n : {240, 255, 256}) {
        c.ClassName = QString(n, u'T');
        EXPECT_THROW(WriteComponentStream(c), EWriteError) << n;
    }
    // An empty class name would be written as a zero byte, which a reader takes for the end of the
    // children.
    c.ClassName = QString();
    EXPECT_THROW(WriteComponentStream(c), EWriteError);
    // A zero character would end the resource name early.
    c.ClassName = QStringLiteral("TA") + QChar(0) + QStringLiteral("B");
    EXPECT_THROW(WriteComponentResource(c.ClassName, c), EWriteError);
    QTemporaryDir dir;
    EXPECT_THROW(WriteComponentResFile(dir.filePath("z.req"), c), EWriteError);
    // The refusal must leave no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(dir.filePath("z.req")));
}

TEST(CompStream, DamagedStreamNamesTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("broken.req");
    // Writes the bytes to the shared file, replacing the previous case, and expects an error
    // holding both the path and the given text. The lambda returns nothing because ASSERT_TRUE
    // leaves it with a plain return.
    auto check = [&](const QByteArray &bytes, const char *what) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before reading so that buffered bytes are in the file when it is opened again.
        f.close();
        try {
            ReadComponentFile(file);
            ADD_FAILURE() << "no error for " << what;
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(what))) << e.Message().toStdString();
        }
    };
    check("XXXX", "no TPF0 signature");
    Bytes cut;
    // Announces 100 bytes of text and supplies 2, so the data runs out inside the value.
    cut.sig().str("TA").str("A").str("P").u8(vaLString).u32(100).raw("ab", 2);
    check(cut.b, "unexpected end");
    Bytes badType;
    badType.sig().str("TA").str("A").str("P").u8(99);
    check(badType.b, "unknown value type 99");
    Bytes badColl;
    // Only vaList or an order number may follow here, and vaString is neither.
    badColl.sig().str("TA").str("A").str("C").u8(vaCollection).u8(vaString);
    check(badColl.b, "collection item expected");
    EXPECT_THROW(ReadComponentFile(dir.filePath("missing.req")), EFileStreamError);
}

// A small registered component class bound through the registry.
class TStreamThing : public TComponent
{
public:
    explicit TStreamThing(QObject *owner = nullptr) : TComponent(owner) {}
    QString ClassName() const override { return QStringLiteral("TStreamThing"); }
    int Count = 0;
    bool Flag = false;
    TStringList Lines;
    // A count rather than a flag, so that a second call for the same object shows up too.
    int LoadedCalls = 0;
    void Loaded() override
    {
        TComponent::Loaded();
        ++LoadedCalls;
    }
};

// Each property is a name with a getter and a setter. The getter fills in the value and returns
// whether it differs from the default; on false the property is left out of the stream. The
// setters read through the typed accessors, which is where a value of the wrong kind is turned
// down.
void registerThing()
{
    TStreamClassInfo info;
    info.ClassName = "TStreamThing";
    info.Create = [](QObject *owner) { return new TStreamThing(owner); };
    info.Properties.append({"Count",
                            [](const TObject *o, TStreamValue &v) {
                                v = TStreamValue::Integer(static_cast<const TStreamThing *>(o)->Count);
                                return static_cast<const TStreamThing *>(o)->Count != 0;
                            },
                            [](TObject *o, const TStreamValue &v) {
                                static_cast<TStreamThing *>(o)->Count = int(v.AsInteger());
                            }});
    info.Properties.append({"Flag",
                            [](const TObject *o, TStreamValue &v) {
                                v = TStreamValue::Boolean(static_cast<const TStreamThing *>(o)->Flag);
                                return static_cast<const TStreamThing *>(o)->Flag;
                            },
                            [](TObject *o, const TStreamValue &v) {
                                static_cast<TStreamThing *>(o)->Flag = v.AsBoolean();
                            }});
    // The dotted name is one plain key here; nothing is registered under Lines alone.
    info.Properties.append({"Lines.Strings",
                            [](const TObject *o, TStreamValue &v) {
                                const auto *t = static_cast<const TStreamThing *>(o);
                                v = TStreamValue::Strings(t->Lines.ToStringList());
                                return t->Lines.Count() > 0;
                            },
                            [](TObject *o, const TStreamValue &v) {
                                static_cast<TStreamThing *>(o)->Lines.Assign(v.AsStrings());
                            }});
    TStreamClassRegistry::Register(info);
}

TEST(CompStream, RegistryBindsComponents)
{
    registerThing();
    TStreamThing a;
    a.SetName("A");
    a.Count = 7;
    a.Lines.Add("one");
    // Owned by a, which makes it a child in the stream and leaves its deletion to a.
    auto *b = new TStreamThing(&a);
    b->SetName("B");
    b->Flag = true;

    TStreamComponent tree = ComponentToStream(&a);
    ASSERT_EQ(tree.Children.size(), 1);
    // Count is 7 and Lines has one entry, so these two are stored.
    EXPECT_EQ(tree.Properties.size(), 2); // Flag is at its default
    QByteArray bytes = WriteComponentStream(tree);

    // Created without an owner, so the test deletes the result itself, and the copy of B goes with
    // it.
    TComponent *c = CreateComponentFromStream(ReadComponentStream(bytes, "m"), nullptr, "m");
    auto *copy = static_cast<TStreamThing *>(c);
    EXPECT_EQ(copy->Name(), QStringLiteral("A"));
    EXPECT_EQ(copy->Count, 7);
    EXPECT_EQ(copy->Lines.Text(), QStringLiteral("one\r\n"));
    EXPECT_EQ(copy->LoadedCalls, 1);
    EXPECT_FALSE(copy->IsLoading());
    auto *copyB = static_cast<TStreamThing *>(copy->FindComponent("B"));
    ASSERT_NE(copyB, nullptr);
    EXPECT_TRUE(copyB->Flag);
    EXPECT_EQ(copyB->LoadedCalls, 1);
    delete c;

    // Unknown property and a value of the wrong kind: errors naming source.
    Bytes s;
    // vaTrue has no data after it; the two zero bytes end the properties and the children.
    s.sig().str("TStreamThing").str("X").str("Nope").u8(vaTrue).u8(0).u8(0);
    TStreamThing t;
    try {
        StreamToComponent(ReadComponentStream(s.b, "f.dfm"), &t, "f.dfm");
        ADD_FAILURE();
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("f.dfm: Error reading TStreamThing.Nope: Property Nope does not exist"));
    }
    // A failed read must not leave the object in the loading state; the same object is used again
    // below.
    EXPECT_FALSE(t.IsLoading());
    Bytes w;
    // The text 7 looks like a number, but a string is not converted for an integer property.
    w.sig().str("TStreamThing").str("X").str("Count").u8(vaString).str("7").u8(0).u8(0);
    try {
        StreamToComponent(ReadComponentStream(w.b, "f.dfm"), &t, "f.dfm");
        ADD_FAILURE();
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("f.dfm: Error reading TStreamThing.Count: Invalid property value"));
    }
    TStreamClassRegistry::Unregister("TStreamThing");
}

} // namespace test_compstream
