/*
 * Checks the text form of component trees. One test compares the written text with a full expected
 * listing, one writes a tree with many value kinds and reads it back to an equal tree, and one
 * feeds broken text to the reader and looks for the right message. The trees are put together by
 * hand from the small helpers at the top, so no registered class or binary stream is involved.
 */
#include "orv_lib/platform/rtl/compstreamtext.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

namespace test_compstreamtext {

TStreamProperty prop(const char *name, const TStreamValue &v) { return {QString::fromLatin1(name), v}; }

// Sets the type directly, for kinds built here without a factory call such as Integer or String.
// Which number counts depends on the type: vaCurrency is given through the integer, vaExtended,
// vaSingle and vaDate through the double.
TStreamValue kind(TValueType type, qint64 i = 0, double f = 0)
{
    TStreamValue v;
    v.Type = type;
    v.Int = i;
    v.Float = f;
    return v;
}

// Fixes the exact layout: two spaces for each level, CRLF line ends, and a closing bracket on the
// same line as the last element. The component has no name, so its first line holds the class
// alone, without a name and colon.
TEST(CompStreamText, WritesTheClassLibrarysTextForm)
{
    TStreamComponent c;
    c.ClassName = QStringLiteral("TTableStruct");
    c.Properties = {prop("TableName", TStreamValue::String(QStringLiteral("@TEMP_1"))),
                    prop("Custom.Strings", TStreamValue::Strings({QStringLiteral("Label=Don't"), QStringLiteral("A\tB")})),
                    prop("DropTriggers", [] {
                        // A set is filled in after it is made, so a lambda called on the spot
                        // builds it inside the initializer list.
                        TStreamValue v = kind(vaSet);
                        v.Set = QStringList{"dtInsert", "dtDelete"};
                        return v;
                    }()),
                    prop("System", TStreamValue::Boolean(false))};
    TStreamCollectionItem item;
    item.Properties = {prop("FieldName", TStreamValue::String(QStringLiteral("ID"))),
                       prop("DataType", TStreamValue::Ident(QStringLiteral("dtInteger")))};
    // Put in at index 1, which is why Fields stands between TableName and Custom.Strings in the
    // text: properties are written in list order.
    c.Properties.insert(1, prop("Fields", TStreamValue::Collection({item, item})));
    // Characters that cannot stand inside quotes break the quoted run and appear as codes: the
    // apostrophe in Don't becomes #39 and the tab between A and B becomes #9.
    EXPECT_EQ(ComponentStreamToText(c), QStringLiteral("object TTableStruct\r\n"
                                                       "  TableName = '@TEMP_1'\r\n"
                                                       "  Fields = <\r\n"
                                                       "    item\r\n"
                                                       "      FieldName = 'ID'\r\n"
                                                       "      DataType = dtInteger\r\n"
                                                       "    end\r\n"
                                                       "    item\r\n"
                                                       "      FieldName = 'ID'\r\n"
                                                       "      DataType = dtInteger\r\n"
                                                       "    end>\r\n"
                                                       "  Custom.Strings = (\r\n"
                                                       "    'Label=Don'#39't'\r\n"
                                                       "    'A'#9'B')\r\n"
                                                       "  DropTriggers = [dtInsert, dtDelete]\r\n"
                                                       "  System = False\r\n"
                                                       "end\r\n"));
}

TEST(CompStreamText, EveryValueKindReadsBackAsWritten)
{
    TStreamValue binary = kind(vaBinary);
    // The length of the second part is given because it starts with a zero byte. Together there
    // are 72 bytes, and the reader must return them all.
    binary.Bytes = QByteArray(70, '\xA5') + QByteArray("\x00\x01", 2);
    TStreamValue list = kind(vaList);
    // The empty string and vaNil must both survive as items of their own.
    list.List = {TStreamValue::Integer(-5), TStreamValue::String(QString()), kind(vaNil)};
    TStreamCollectionItem ordered;
    ordered.HasOrder = true;
    ordered.Order = 3;
    ordered.Properties = {prop("Tag", TStreamValue::Integer(70000))};
    TStreamComponent child;
    child.Flags = ffInherited | ffChildPos;
    child.ChildPos = 2;
    child.ClassName = QStringLiteral("TChild");
    child.Name = QStringLiteral("Child1");
    child.Properties = {prop("Left", TStreamValue::Integer(-129))};
    TStreamComponent c;
    c.ClassName = QStringLiteral("TThing");
    c.Name = QStringLiteral("Thing");
    // Money is 12.5, held as 125000 ten-thousandths. The fractions -2.5, 0.25 and 45000.5 are
    // exact in binary, so an equal result does not hang on rounding. The empty set and the empty
    // collection check that brackets with nothing between them are accepted.
    c.Properties = {
        prop("Long", TStreamValue::String(QString(150, u'x') + QStringLiteral("\r\n") + QString(10, u'y'))),
        prop("Cyrillic", TStreamValue::String(QStringLiteral("Отчёт 'в' работе"))),
        prop("Wide", TStreamValue::String(QStringLiteral("数据 'é'"))),
        prop("Big", TStreamValue::Integer(Q_INT64_C(-5000000000))),
        prop("Ext", kind(vaExtended, 0, -2.5)),
        prop("Single", kind(vaSingle, 0, 0.25)),
        prop("Money", kind(vaCurrency, 125000)),
        prop("When", kind(vaDate, 0, 45000.5)),
        prop("True", TStreamValue::Boolean(true)),
        prop("Nothing", kind(vaNull)),
        prop("Empty", kind(vaSet)),
        prop("Bin", binary),
        prop("List", list),
        prop("Items", TStreamValue::Collection({ordered})),
        prop("NoItems", TStreamValue::Collection({})),
        prop("Ref", TStreamValue::Ident(QStringLiteral("Form1.Table"))),
    };
    c.Children = {child};
    const QString text = ComponentStreamToText(c);
    // The text is added to the failure message, since a mismatch of two trees alone would not show
    // where it arose.
    EXPECT_EQ(ComponentStreamFromText(text, QStringLiteral("x")), c) << text.toStdString();
    // Long strings are cut at 64 characters; wide ones keep ASCII only.
    EXPECT_TRUE(text.contains(QStringLiteral("  Long = \r\n    '") + QString(64, u'x') + QStringLiteral("' +\r\n")));
    // Characters beyond ASCII appear as decimal UTF-16 codes: 25968 is 0x6570 and 233 is é. The
    // apostrophes are coded as 39, and only the blank is left in quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("Wide = #25968#25454' '#39#233#39")));
    EXPECT_TRUE(text.contains(QStringLiteral("inherited Child1: TChild [2]")));
}

TEST(CompStreamText, BrokenTextIsRefusedWithItsLine)
{
    struct Case {
        const char *Text;
        // Only a part of the message, so a case may leave out the line number.
        const char *What;
    };
    const Case cases[] = {
        {"", "'object' expected at line 1"},
        {"object T\r\n  A = 'open\r\nend", "Unterminated string at line 2"},
        {"object T\r\n  A = 1\r\n", "'end' expected at line 3"},
        {"object T\r\n  A = (1 2\r\nend", "')' expected at line 3"},
        {"object T A = {ABC} end", "Invalid binary value"},
        {"object T A = #70000 end", "Invalid character code"},
        {"object T A = 99999999999999999999 end", "Invalid number"},
        {"object T A = <item B = 1> end", "Identifier expected"},
        {"object T A = ) end", "Invalid property value"},
        {"object T end end", "Text after the end of the component"},
        {"object T A = 'x' + 1 end", "String expected"},
    };
    for (const Case &c : cases) {
        try {
            ComponentStreamFromText(QString::fromUtf8(c.Text), QStringLiteral("T.txt"));
            ADD_FAILURE() << c.Text;
        } catch (const EReadError &e) {
            // The name passed to the reader must open the message, so that a user can tell which
            // text is broken.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error reading T.txt: ")));
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.What))) << c.Text << " -> " << e.Message().toStdString();
        }
    }
    // Nesting is bounded, so deep text cannot exhaust the stack.
    const QString deep = QStringLiteral("object T A = ") + QString(5000, u'(') + QStringLiteral(" end");
    EXPECT_THROW(ComponentStreamFromText(deep, QStringLiteral("x")), EReadError);
}

} // namespace test_compstreamtext
