// Right values: validation of stored bytes, byte round trips, ordering at
// the limits, change notification, computer lists and the lookup registry.
#include "orv_lib/platform/win/identity.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/rtvalues.h"

#include <gtest/gtest.h>

#include <limits>

namespace test_rtvalues_cpp {

// Takes ints so that values above 127, such as 0xDF, and zero bytes can be written without casts.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// Gives the message of the ERTError raised by the call. A call that raises nothing gives the
// marker text, which no expected message equals; an exception of another type passes through and
// fails the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ERTError &e) {
        return e.Message();
    }
    return QStringLiteral("<no ERTError>");
}

// One stored text for one class, and whether the class accepts it.
struct DataCase {
    const TRTValueClass *cls;
    QByteArray data;
    bool valid;
};

// A boolean is one byte, 0 or 1; an enum one byte of any value; an integer four bytes and a date
// eight. A string takes anything, control bytes included.
TEST(RightValues, StoredBytesAreValidatedPerClass)
{
    const QList<DataCase> cases = {
        {TRTBoolVal::ClassType(), bytes({0}), true},
        {TRTBoolVal::ClassType(), bytes({1}), true},
        {TRTBoolVal::ClassType(), bytes({2}), false},
        {TRTBoolVal::ClassType(), bytes({1, 0}), false},
        {TRTBoolVal::ClassType(), QByteArray(), false},
        {TRTEnumVal::ClassType(), bytes({200}), true}, // not checked against MaxValue
        {TRTEnumVal::ClassType(), bytes({1, 1}), false},
        {TRTIntVal::ClassType(), bytes({1, 2, 3, 4}), true},
        {TRTIntVal::ClassType(), bytes({1, 2, 3}), false},
        {TRTDBLookID::ClassType(), bytes({1, 2, 3, 4, 5}), false},
        {TRTDateTimeVal::ClassType(), QByteArray(8, '\x01'), true},
        {TRTDateTimeVal::ClassType(), QByteArray(7, '\x01'), false},
        {TRTStrVal::ClassType(), QByteArray("any text \x01\x02"), true},
    };
    for (const DataCase &c : cases) {
        // The data is traced in hex because it may hold unprintable bytes.
        SCOPED_TRACE(c.cls->ClassName().toStdString() + " " + c.data.toHex().toStdString());
        if (c.valid) {
            IRTValuePtr v = TRTValue::Init(c.cls, c.data, false, 0, nullptr);
            EXPECT_EQ(v->Data(), c.data);
        } else {
            // The message carries the refused bytes as Latin-1 text and the class name. Passing
            // both to one arg call fills the two places at once, so data is not searched for place
            // marks.
            EXPECT_EQ(errorOf([&] { TRTValue::Init(c.cls, c.data, false, 0, nullptr); }),
                      QStringLiteral("Invald value \"%1\" for class \"%2\"")
                          .arg(QString::fromLatin1(c.data), c.cls->ClassName()));
        }
    }
}

TEST(RightValues, TypedFormsRoundTripThroughTheirBytes)
{
    // Rebuilds the value from its class and bytes, as loading does. Own flag true and position 7
    // differ from the values used above, to show that they are taken over. The rebuilt value is
    // returned, so callers read the typed form after the round trip.
    auto check = [](const IRTValuePtr &v) {
        IRTValuePtr back = TRTValue::Init(v->ValueClass(), v->Data(), true, 7, nullptr);
        EXPECT_TRUE(back->Equals(*v));
        EXPECT_TRUE(back->IsOwn());
        EXPECT_EQ(back->Position(), 7);
        return back;
    };
    EXPECT_TRUE(check(TRTBoolVal::Create(true))->AsBoolean());
    EXPECT_EQ(check(TRTEnumVal::Create(3))->AsEnum(), 3);
    EXPECT_EQ(check(TRTIntVal::Create(std::numeric_limits<qint32>::min()))->AsInteger(),
              std::numeric_limits<qint32>::min());
    // The lowest byte comes first: 0x04030201 is stored as 1, 2, 3, 4.
    EXPECT_EQ(TRTIntVal::Create(0x04030201)->Data(), bytes({1, 2, 3, 4}));
    EXPECT_EQ(check(TRTDBLookID::Create(42))->AsInteger(), 42);
    EXPECT_EQ(check(TRTStrVal::Create(QString::fromUtf8("Врач")))->AsString(), QString::fromUtf8("Врач"));
    EXPECT_EQ(TRTStrVal::Create(QString::fromUtf8("Я"))->Data(), bytes({0xDF})); // Windows-1251
    EXPECT_DOUBLE_EQ(check(TRTDateTimeVal::Create(45000.75))->AsDateTime(), 45000.75);
}

// Compare returns the plain difference where it fits, so callers may use its size as well as its
// sign.
TEST(RightValues, CompareHoldsItsSignAtTheLimits)
{
    const qint32 max = std::numeric_limits<qint32>::max(), min = std::numeric_limits<qint32>::min();
    // The true difference is 2147483648, one more than a 32-bit integer holds; simply subtracted
    // it would wrap to a negative number. The next line is the same at the lower end.
    EXPECT_GT(TRTIntVal::Create(max)->Compare(*TRTIntVal::Create(-1)), 0);
    EXPECT_LT(TRTIntVal::Create(min)->Compare(*TRTIntVal::Create(1)), 0);
    EXPECT_EQ(TRTIntVal::Create(5)->Compare(*TRTIntVal::Create(3)), 2);
    EXPECT_EQ(TRTEnumVal::Create(200)->Compare(*TRTEnumVal::Create(4)), 196);
    // The bytes are widened before subtracting: 0 - 255 is -255, not a wrapped byte.
    EXPECT_EQ(TRTEnumVal::Create(0)->Compare(*TRTEnumVal::Create(255)), -255);
    EXPECT_EQ(TRTBoolVal::Create(true)->Compare(*TRTBoolVal::Create(false)), 1);
    EXPECT_EQ(TRTBoolVal::Create(false)->Compare(*TRTBoolVal::Create(true)), -1);
    EXPECT_EQ(TRTDateTimeVal::Create(2.0)->Compare(*TRTDateTimeVal::Create(1.0)), 1);
    EXPECT_EQ(TRTDateTimeVal::Create(1.0)->Compare(*TRTDateTimeVal::Create(1.0)), 0);
    // Dates give just -1, 0 or 1. A difference of -0.5 cut to an integer would be 0 and make the
    // two dates look equal.
    EXPECT_EQ(TRTDateTimeVal::Create(0.5)->Compare(*TRTDateTimeVal::Create(1.0)), -1);
    // "B" is 0x42 and "a" is 0x61, so capitals sort before small letters.
    EXPECT_LT(TRTStrVal::Create("B")->Compare(*TRTStrVal::Create("a")), 0); // case-sensitive ordinal
    EXPECT_GT(TRTStrVal::Create("ab")->Compare(*TRTStrVal::Create("a")), 0);
    // A row id and a computer list are always above anything.
    EXPECT_EQ(TRTDBLookID::Create(min)->Compare(*TRTIntVal::Create(max)), 2147483647);
    EXPECT_EQ(TRTCompListVal::Create()->Compare(*TRTBoolVal::Create(true)), 2147483647);
}

// A value answers only in its own form. Reading or setting another one raises with the name of the
// value's class, and the null value refuses even its bytes.
TEST(RightValues, ForeignFormsAndNullValuesRaiseNamingTheClass)
{
    EXPECT_EQ(errorOf([] { TRTNULLVal::Create()->AsBoolean(); }),
              "Function is not supported in class \"TRTNULLVal\"");
    EXPECT_EQ(errorOf([] { TRTNULLVal::Create()->Data(); }), "Function is not supported in class \"TRTNULLVal\"");
    EXPECT_EQ(errorOf([] { TRTBoolVal::Create(true)->AsEnum(); }),
              "Function is not supported in class \"TRTBoolVal\"");
    EXPECT_EQ(errorOf([] { TRTIntVal::Create(1)->SetAsString("x"); }),
              "Function is not supported in class \"TRTIntVal\"");
    EXPECT_TRUE(TRTNULLVal::Create()->IsNull());
    // An enum of 0 is a real value; being null depends on the class, not on the number.
    EXPECT_FALSE(TRTEnumVal::Create(0)->IsNull());
    // Comparing with a value of another form fails instead of guessing.
    EXPECT_THROW(TRTEnumVal::Create(1)->Compare(*TRTNULLVal::Create()), ERTError);
}

TEST(RightValues, AssignNeedsExactlyTheSameClass)
{
    // A class derived from the enum with its own maximum, 7, where the base has 4. It is declared
    // before the value that points to it, so it outlives that value.
    const TRTValueClass domainEnum(QStringLiteral("TRTDomainEnumVal"), TRTEnumVal::ClassType(), &TRTEnumVal::Make, 7);
    auto base = TRTEnumVal::Create(1);
    auto derived = TRTEnumVal::Create(&domainEnum, 5);
    EXPECT_EQ(domainEnum.MaxValue(), 7);
    EXPECT_EQ(TRTEnumVal::ClassType()->MaxValue(), 4);
    EXPECT_TRUE(domainEnum.InheritsFrom(TRTEnumVal::ClassType()));
    // Inheriting is not enough: the derived value is refused although its class descends from the
    // target's. The message names the target first, then the source.
    EXPECT_EQ(errorOf([&] { base->Assign(*derived); }),
              "Can not assign value of \"TRTEnumVal\" class from value \"TRTDomainEnumVal\" class");
    EXPECT_FALSE(base->Equals(*derived));
    base->Assign(*TRTEnumVal::Create(4));
    EXPECT_EQ(base->AsEnum(), 4);
}

TEST(RightValues, ChangesReachTheHandlerOnlyWhenTheValueChanges)
{
    int calls = 0, lastPos = -1;
    // The handler is called with the value and the position given to Init, here 3.
    IRTValuePtr v = TRTValue::Init(TRTBoolVal::ClassType(), bytes({0}), false, 3, [&](const IRTValuePtr &, int pos) {
        ++calls;
        lastPos = pos;
    });
    // Writing the value it already has calls nobody, whether it comes as bytes or in the typed
    // form.
    v->SetData(bytes({0}));
    v->SetAsBoolean(false);
    EXPECT_EQ(calls, 0);
    v->SetData(bytes({1}));
    EXPECT_TRUE(v->AsBoolean());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastPos, 3);
    // A refused text keeps the value and calls nobody.
    EXPECT_THROW(v->SetData(bytes({2})), ERTError);
    EXPECT_TRUE(v->AsBoolean());
    EXPECT_EQ(calls, 1);
    v->SetAsBoolean(false);
    EXPECT_EQ(calls, 2);

    int dateCalls = 0;
    IRTValuePtr d = TRTValue::Init(TRTDateTimeVal::ClassType(), TRTDateTimeVal::Create(1.5)->Data(), false, 0,
                                   [&](const IRTValuePtr &, int) { ++dateCalls; });
    // Dates follow the same rule: 1.5 again is no change, 2.0 is one, so one call in all.
    d->SetAsDateTime(1.5);
    d->SetAsDateTime(2.0);
    EXPECT_EQ(dateCalls, 1);
}

// Gives the computer lists a real item to belong to: the right "level" with default 4. The schema
// is registered globally and not freed here; TearDown clears the registry so that the next test
// can register "RT_ROLE" again.
class CompList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
        schema->AddRootGroup(QStringLiteral("g"), QStringLiteral("Group"));
        schema->AddRight(QStringLiteral("level"), QStringLiteral("g"), TRTEnumVal::Create(4), QStringLiteral("Level"));
    }
    void TearDown() override { FinalizeRightsUnit(); }
    TRTSchema *schema = nullptr;
};

TEST_F(CompList, EntriesAndLimitTravelInTheStoredBytes)
{
    auto list = TRTCompListVal::Create();
    // The item supplies the class and the default of the limit, so it is set before GetLimit is
    // used.
    list->SetItem(schema->FindItem(QStringLiteral("level")));
    // Codes and names are two comma lists matched by position. A name with a space is quoted, and
    // the case of a code is kept.
    list->SetEntries(QStringLiteral("0000000A,ab12CDef"), QStringLiteral("WS1,\"RECEPTION 2\""));
    QString codes, names;
    list->GetEntries(codes, names);
    EXPECT_EQ(codes, QStringLiteral("0000000A,ab12CDef"));
    EXPECT_EQ(names, QStringLiteral("WS1,\"RECEPTION 2\""));
    EXPECT_EQ(list->GetNames(), names);
    // The limit defaults to the item's default and writes back when changed.
    IRTValuePtr limit = list->GetLimit();
    EXPECT_EQ(limit->AsEnum(), 4);
    limit->SetAsEnum(1);
    EXPECT_EQ(list->LimitData(), bytes({1}));
    const QByteArray stored = list->Data();
    // Each entry is its code directly followed by its name: 0000000A and WS1 become 0000000AWS1.
    // The second has a space, so the quotes now enclose code and name together, while the list of
    // names quotes the name alone.
    EXPECT_EQ(stored, QByteArray("0000000AWS1,\"ab12CDefRECEPTION 2\"") + '\x01' + '\x01');

    auto back = TRTCompListVal::Create();
    // The item is not part of the stored bytes, so the reading list gets it separately, before its
    // limit is asked for.
    back->SetItem(schema->FindItem(QStringLiteral("level")));
    back->SetData(stored);
    // 1 and not the item's default 4, so the limit did come from the bytes.
    EXPECT_EQ(back->GetLimit()->AsEnum(), 1);
    EXPECT_EQ(back->GetNames(), names);
}

TEST_F(CompList, EmptyEntriesKeepTheirLimit)
{
    auto list = TRTCompListVal::Create();
    list->SetItem(schema->FindItem(QStringLiteral("level")));
    // The limit object is dropped at once, yet the change has already reached the list.
    list->GetLimit()->SetAsEnum(2);
    EXPECT_TRUE(list->IsEmpty());
    // No entries means no restriction to certain computers.
    EXPECT_TRUE(list->IsUnrestricted());
    auto back = TRTCompListVal::Create();
    back->SetItem(schema->FindItem(QStringLiteral("level")));
    back->SetData(list->Data());
    // Again not the default 4: the limit is stored even when there are no entries in front of it.
    EXPECT_EQ(back->GetLimit()->AsEnum(), 2);
}

// Three kinds of bad input, each with its own exception: a character that is no hex digit, more
// codes than names, and a code shorter than eight digits.
TEST_F(CompList, BadEntriesAreRefusedAndChangeNothing)
{
    auto list = TRTCompListVal::Create();
    list->SetEntries(QStringLiteral("00000001"), QStringLiteral("A"));
    // The bytes before the bad calls; comparing them at the end shows that no call replaced even a
    // part of the old entry.
    const QByteArray before = list->Data();
    try {
        list->SetEntries(QStringLiteral("0000000G"), QStringLiteral("B"));
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'G' is not a valid integer value"));
    }
    EXPECT_THROW(list->SetEntries(QStringLiteral("00000001,00000002"), QStringLiteral("A")), EStringListError);
    EXPECT_EQ(errorOf([&] { list->SetEntries(QStringLiteral("1234"), QStringLiteral("B")); }),
              "Invald value \"1234\" for class \"TRTCompListVal\"");
    EXPECT_EQ(list->Data(), before);
}

TEST_F(CompList, TheCurrentComputerIsFoundByItsKey)
{
    // The name differs from machine to machine, so the expected code and key are computed from it.
    const QString name = orvwin::LocalComputerName();
    ASSERT_FALSE(name.isEmpty());
    const QString code = RTComputerCode(name);
    EXPECT_EQ(code.size(), 8);
    // The code does not depend on the case of the name. The key does: it is the code followed by
    // the upper-cased name.
    EXPECT_EQ(code, RTComputerCode(name.toLower()));
    EXPECT_EQ(RTCurrentComputerKey(), code + name.toUpper());

    auto list = TRTCompListVal::Create();
    list->SetEntries(QStringLiteral("00000000"), QStringLiteral("ELSEWHERE"));
    // A list with entries restricts; this computer is not among them.
    EXPECT_FALSE(list->IsUnrestricted());
    list->SetEntries(QStringLiteral("00000000,") + code, QStringLiteral("ELSEWHERE,\"") + name.toUpper() + "\"");
    // One matching entry is enough, and it need not be the first.
    EXPECT_TRUE(list->IsUnrestricted());
    // The name must be the upper-cased one; another code does not match.
    list->SetEntries(QStringLiteral("00000001"), name.toUpper());
    EXPECT_FALSE(list->IsUnrestricted());
    EXPECT_FALSE(orvwin::LoginName().isEmpty());
}

// Tables are kept per class object. The derived class has one here, its base class does not, and
// asking for the base raises.
TEST(RightValues, LookupTablesAreFoundByExactClass)
{
    const TRTValueClass docs(QStringLiteral("TRTDocLookID"), TRTDBLookID::ClassType(), &TRTDBLookID::Make);
    auto doc = TRTDBLookID::Create(&docs, 12);
    EXPECT_EQ(doc->ValueClass(), &docs);
    // The derived class keeps the rule of its base that a row id is above anything.
    EXPECT_EQ(doc->Compare(*TRTIntVal::Create(2147483647)), 2147483647);
    EXPECT_THROW(GetLookupTable(&docs), EStringListError);
    SetLookupTable(&docs, QStringLiteral("DOCS"));
    EXPECT_EQ(GetLookupTable(&docs), QStringLiteral("DOCS"));
    // Setting a table again replaces the old one and is not refused as a duplicate.
    SetLookupTable(&docs, QStringLiteral("DOCUMENTS"));
    EXPECT_EQ(GetLookupTable(&docs), QStringLiteral("DOCUMENTS"));
    try {
        GetLookupTable(TRTDBLookID::ClassType());
        ADD_FAILURE();
    } catch (const EStringListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (-1)"));
    }
    // This test has no fixture to clean up after it. The registration refers to a local class
    // object, so it is removed before that object goes.
    FinalizeRightsUnit();
    EXPECT_THROW(GetLookupTable(&docs), EStringListError);
}

} // namespace test_rtvalues_cpp
