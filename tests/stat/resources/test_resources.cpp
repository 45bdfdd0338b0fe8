// The resource vocabulary, references and codes, and the registry with and
// without a storage.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/header/statrestypes.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/resources/resrefs.h"
#include "orv_lib/stat/resources/restypes.h"

#include <gtest/gtest.h>

namespace {

// The literals in the tables are UTF-8, and the Cyrillic ones take two bytes a letter.
// QLatin1String would turn each byte into a character of its own, so any text that may hold
// Cyrillic has to go through here.
QString u(const char *s) { return QString::fromUtf8(s); }

// Checks sample rows in three directions: number to code, code back to number, and number to
// description. The first row fixes that 0 is a valid type with an empty code and an empty
// description, not an error.
TEST(ResourceTypes, TableOfCodesAndDescriptions)
{
    struct {
        int Number;
        const char *Code;
        const char *Description;
    } cases[] = {
        {0, "", ""},
        {1, "T", "Таблица"},
        {2, "Q", "Стат.запрос"},
        {4, "QQD", "Деталь пакетного запроса"},
        {18, "VALEURS", "Тип измерения"},
        {26, "GL_NM_MOD", "Профильный именованный справочник"},
        {35, "TR", "Запись в таблице"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(GetResTypeCode(c.Number), QLatin1String(c.Code));
        EXPECT_EQ(GetResType(QLatin1String(c.Code)), c.Number);
        EXPECT_EQ(GetResTypeDesc(c.Number), u(c.Description));
    }
    // Goes through every number below ResTypeCount, not just the samples. Two types sharing a code
    // would fail here, because the code can lead back to one of them at most.
    for (int n = 0; n < ResTypeCount; ++n)
        EXPECT_EQ(GetResType(GetResTypeCode(n)), n);
    // The look up by report kind gives a record with both number and code. Kind 7 gives Q, which
    // the table above pairs with number 2.
    EXPECT_EQ(StatReportKindResType(1).Number, 3);
    EXPECT_STREQ(StatReportKindResType(7).Code, "Q");
}

TEST(ResourceTypes, UnknownCodesAndNumbersNameThemselves)
{
    // Runs f and hands back the text of the Exception it throws. When nothing is thrown the result
    // is an empty string, so a missing error shows up as a failed comparison. An exception of an
    // unrelated type is not caught and fails the test by itself.
    auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([] { GetResType(QStringLiteral("ZZ")); }),
              QStringLiteral("GetResType: Unknown resource type code - ZZ"));
    // 35 is the last number in the table above and 36 is already refused, while -1 is refused at
    // the lower end. A new type added after 35 moves this bound, and the expected text with it.
    EXPECT_EQ(message([] { GetResTypeCode(36); }), QStringLiteral("GetResTypeCode: Unknown resource type - 36"));
    EXPECT_EQ(message([] { GetResTypeDesc(-1); }), QStringLiteral("GetResTypeDesc: Unknown resource type - -1"));
    EXPECT_EQ(message([] { TResConstModule::CheckTypeTable(35); }),
              QStringLiteral("Resource type list is incomplete!"));
}

TEST(ResourceTypes, DescriptionCaptionsAndLinkTexts)
{
    // -1 stands for the general caption, and 0 and 3 have captions of their own. 9 has none here
    // and yields DscrT followed by the number.
    EXPECT_EQ(GetResDescriptionCaption(-1), u("Описание ресурса"));
    EXPECT_EQ(GetResDescriptionCaption(0), u("Закрытое описание ОРВ"));
    EXPECT_EQ(GetResDescriptionCaption(3), u("Замечания"));
    EXPECT_EQ(GetResDescriptionCaption(9), QStringLiteral("DscrT9"));
    // These constants are keyed by the number written as text. The link text comes back with its
    // %s still in place, so whoever shows it has to fill in the name.
    EXPECT_EQ(ResConstModule().ResLinkLC->GetConstByName(QStringLiteral("5")), u("Запрос (%s)"));
    EXPECT_EQ(ResConstModule().ResArgsLC->GetConstByName(QStringLiteral("29")), u("Динамическая таблица"));
}

// The characters a name may hold depend on the type. With [Q] or [F] the dash and the dot belong
// to the name, so OLD-REPORT.ini stays whole. Without a type the name ends at the dot, so
// ORDERS.ini gives ORDERS. With [TR] one dot passes but the dash ends it, so PATIENT.15-2 gives
// PATIENT.15. The marker may stand anywhere in the text but must be a capital R.
TEST(ResourceRefs, ParseTable)
{
    struct {
        const char *Text;
        bool Found;
        // Compared in the rows that find nothing as well: {R}[Q] has no name and answers false,
        // yet the type is already set to 2.
        int Type;
        const char *Name;
    } cases[] = {
        {"{R}[Q]OLD-REPORT.ini", true, 2, "OLD-REPORT.ini"},
        {"{R}ORDERS", true, 0, "ORDERS"},
        {"select * from {R}[T]ORDERS,X", true, 1, "ORDERS"},
        {"{R}[T]dbo@x.y", true, 1, "dbo@x"},
        {"{R}ORDERS.ini", true, 0, "ORDERS"},
        {"{R}[TR]PATIENT.15-2", true, 35, "PATIENT.15"},
        {"{R}[VTS]Отчёт_1.vts x", true, 6, "Отч"}, // ё is outside 192..255
        {"{R}[F]Форма-1.frm", true, 11, "Форма-1.frm"},
        {"{r}ORDERS", false, 0, ""},
        {"{R}[Q]", false, 2, ""},
        {"{R}", false, 0, ""},
        {"no reference", false, 0, ""},
        {"{R}[]X", true, 0, "X"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // Both outputs start with values that no row expects. That proves a failed parse
        // overwrites them, with type 0 and an empty name for plain text, instead of leaving what
        // the caller had.
        int type = -1;
        QString name = QStringLiteral("old");
        EXPECT_EQ(ParseResourceRef(u(c.Text), type, name), c.Found);
        EXPECT_EQ(type, c.Type);
        EXPECT_EQ(name, u(c.Name));
    }
    int type = 0;
    QString name;
    // An unknown type code is an error and not a mere "not found", so callers must be ready for an
    // exception as well as for false.
    EXPECT_THROW(ParseResourceRef(QStringLiteral("x {R}[ZZ]X"), type, name), Exception);
}

// The text is gone through once and the result is not scanned again. In {R}[T]{R}[T]X the first
// marker has no name after it and stays, while the second shrinks to X. What remains, {R}[T]X,
// looks like a reference itself but is left alone.
TEST(ResourceRefs, ReplaceReducesEveryReferenceToItsName)
{
    struct {
        const char *Text;
        bool Changed;
        const char *Result;
    } cases[] = {
        {"{R}[Q]OLD-REPORT.ini", true, "OLD-REPORT.ini"},
        {"{R}ORDERS", true, "ORDERS"},
        {"from {R}[T]ORDERS,X where", true, "from ORDERS,X where"},
        {"{R}[T]A join {R}[T]B on {R}[QQ]c.ini", true, "A join B on c.ini"},
        {"{R}{R}[Q]x", true, "{R}x"},
        {"{R}[Q] empty", false, "{R}[Q] empty"},
        {"plain", false, "plain"},
        {"", false, ""},
        {"{R}[T]{R}[T]X", true, "{R}[T]X"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        QString text = u(c.Text);
        // The text is changed in place, and the result tells whether at least one reference was
        // replaced. A marker without a name, as in "{R}[Q] empty", counts as no change.
        EXPECT_EQ(ReplaceResourceRefs(text), c.Changed);
        EXPECT_EQ(text, u(c.Result));
    }
    // The first reference is good and the second is not, so the error arises midway. What the text
    // holds after the throw is not checked, and a caller should not count on it.
    QString bad = QStringLiteral("{R}[T]A {R}[ZZ]B");
    try {
        ReplaceResourceRefs(bad);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        // The message begins with GetResType, so the error of the code look up comes through the
        // replacement unaltered.
        EXPECT_EQ(e.Message(), QStringLiteral("GetResType: Unknown resource type code - ZZ"));
    }
    // Registering the references of a text registers nothing.
    RegisterResourceRefs(Resources().CreateParentResourceLink(2, QStringLiteral("R.ini"), 5, QString()),
                         QStringLiteral("{R}[T]A {R}B"));
}

// A code is a prefix, an underscore and a positive number. Making one answers an empty string for
// bad input and does not throw, so callers have to test the result.
TEST(ResourceCodes, MakeAndSplitAtTheEdges)
{
    EXPECT_EQ(MakeResourceCode(QStringLiteral("ABC"), 12), QStringLiteral("ABC_12"));
    EXPECT_EQ(MakeResourceCode(QStringLiteral("ABC"), 1), QStringLiteral("ABC_1"));
    for (int n : {0, -5})
        EXPECT_EQ(MakeResourceCode(QStringLiteral("ABC"), n), QString()) << n;
    // The overload for text demands a whole positive number: "x12" and "1.5" are refused outright
    // and not cut down to the digits they contain.
    for (const char *t : {"0", "-5", "x12", "", "1.5"})
        EXPECT_EQ(MakeResourceCode(QStringLiteral("ABC"), QLatin1String(t)), QString()) << t;
    EXPECT_EQ(MakeResourceCode(QStringLiteral("ABC"), QStringLiteral("12")), QStringLiteral("ABC_12"));

    // The split is at the last underscore, so ABC_DEF_12 gives ABC_DEF and 12. It succeeds when
    // both halves are non-empty, but the halves are filled in on failure too: _12 still gives the
    // rest 12, and ABC without an underscore goes wholly into the prefix.
    struct {
        const char *Code;
        bool Ok;
        const char *Prefix;
        const char *Rest;
    } cases[] = {
        {"ABC_DEF_12", true, "ABC_DEF", "12"},
        {"ABC_12", true, "ABC", "12"},
        {"_12", false, "", "12"},
        {"ABC_", false, "ABC", ""},
        {"ABC", false, "ABC", ""},
        {"", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        QString prefix, rest;
        EXPECT_EQ(SplitResourceCode(QLatin1String(c.Code), prefix, rest), c.Ok);
        EXPECT_EQ(prefix, QLatin1String(c.Prefix));
        EXPECT_EQ(rest, QLatin1String(c.Rest));
    }
}

// ------------------------------------------------------------- the registry

// A storage of a host program over a table of resource rows and one of
// alias rows; it counts what it is asked.
class TestStorage : public IResourceStorage
{
public:
    // One stored resource. The order of Aliases matters, since GetAliases marks the first one as
    // the main alias.
    struct TRow {
        int Id;
        QString Code, Type;
        QStringList Aliases;
    };
    // The registry makes its storage through a factory, so a test has no instance to fill or
    // inspect. The rows and counters are therefore static and shared by all instances, and each
    // test must start by resetting them.
    static QList<TRow> &Rows()
    {
        static QList<TRow> r;
        return r;
    }
    // Counts the look ups by code and by alias, both of which pass through resources(). GetAliases
    // is not counted, which matters when this is compared with Released().
    static int &Asked()
    {
        static int n = 0;
        return n;
    }
    static int &Released()
    {
        static int n = 0;
        return n;
    }
    static QList<QVariant> &Deleted()
    {
        static QList<QVariant> d;
        return d;
    }

    void GetCodePrefix(int, QString &Prefix) override { Prefix = QStringLiteral("DB7"); }
    // The data sets are created without an owner, so this delete is what frees them. A data set
    // that is not handed back here leaks, and the count in Released() falls short.
    void ReleaseData(TDataSet *Data) override
    {
        ++Released();
        delete Data;
    }
    TDataSet *GetLinks(TResourceInfo *) override { return nullptr; }
    // The type argument is ignored, here and in FindByAlias, so a row matches whatever type was
    // asked for. Two rows with one code both come back, and the registry has to notice that.
    TDataSet *FindByCode(int, const QString &Code) override
    {
        return resources([&](const TRow &r) { return r.Code.compare(Code, Qt::CaseInsensitive) == 0; });
    }
    TDataSet *FindByAlias(int, const QString &Alias) override
    {
        return resources([&](const TRow &r) { return r.Aliases.contains(Alias, Qt::CaseInsensitive); });
    }
    // Rows are matched by code and not by id, so resources sharing a code would share their
    // aliases. Alias ids are the row id times ten plus the position: the first alias of row 7 gets
    // 70.
    TDataSet *GetAliases(TResourceInfo *Resource) override
    {
        auto *d = new TClientDataSet(nullptr);
        d->FieldDefs().Add(QStringLiteral("ALIAS_CODE"), ftString, 40);
        d->FieldDefs().Add(QStringLiteral("MAIN_ALIAS"), ftBoolean);
        d->FieldDefs().Add(QStringLiteral("RES_ALIAS_ID"), ftInteger);
        d->CreateDataSet();
        for (const TRow &r : Rows())
            if (r.Code.compare(Resource->Code, Qt::CaseInsensitive) == 0)
                for (int i = 0; i < r.Aliases.size(); ++i) {
                    d->Append();
                    d->FieldByName(QStringLiteral("ALIAS_CODE"))->SetAsString(r.Aliases.at(i));
                    d->FieldByName(QStringLiteral("MAIN_ALIAS"))->SetAsBoolean(i == 0);
                    d->FieldByName(QStringLiteral("RES_ALIAS_ID"))->SetAsInteger(r.Id * 10 + i);
                    d->Post();
                }
        return d;
    }
    void DeleteLink(const QVariant &, const QVariant &) override {}
    void DeleteResource(const QVariant &Id) override { Deleted().append(Id); }

private:
    // Builds a data set of the rows that match. No match gives an open data set without records,
    // not a null pointer, so it has to be released like the others.
    TDataSet *resources(const std::function<bool(const TRow &)> &match)
    {
        // Counted before any row is compared, so a look up that finds nothing counts as well. The
        // test of remembered misses relies on this.
        ++Asked();
        auto *d = new TClientDataSet(nullptr);
        d->FieldDefs().Add(QStringLiteral("RESOURCE_ID"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("RESOURCE_CODE"), ftString, 40);
        d->FieldDefs().Add(QStringLiteral("RESOURCE_TYPE"), ftString, 10);
        d->FieldDefs().Add(QStringLiteral("STORED"), ftBoolean);
        d->FieldDefs().Add(QStringLiteral("DELETED_RESOURCE"), ftBoolean);
        d->FieldDefs().Add(QStringLiteral("HERE_DELETED"), ftBoolean);
        d->FieldDefs().Add(QStringLiteral("STOP_LIST"), ftBoolean);
        d->CreateDataSet();
        for (const TRow &r : Rows())
            if (match(r)) {
                d->Append();
                d->FieldByName(QStringLiteral("RESOURCE_ID"))->SetAsInteger(r.Id);
                d->FieldByName(QStringLiteral("RESOURCE_CODE"))->SetAsString(r.Code);
                d->FieldByName(QStringLiteral("RESOURCE_TYPE"))->SetAsString(r.Type);
                // Fixed flags for every row: stored, not deleted, on the stop list. The registry
                // test reads Stored and StopList back from the resource it gets.
                d->FieldByName(QStringLiteral("STORED"))->SetAsBoolean(true);
                d->FieldByName(QStringLiteral("DELETED_RESOURCE"))->SetAsBoolean(false);
                d->FieldByName(QStringLiteral("HERE_DELETED"))->SetAsBoolean(false);
                d->FieldByName(QStringLiteral("STOP_LIST"))->SetAsBoolean(true);
                d->Post();
            }
        return d;
    }
};

// An owner class of its own, so that its registry list is made with the
// test's storage class.
class HostResources : public TResources
{
public:
    QString ClassName() const override { return QStringLiteral("HostResources"); }
    // Returns a factory, not a storage. Each call of it makes a new TestStorage, and they all work
    // on the same static rows and counters.
    TResourceStorageClass GetStorageClass() const override
    {
        return [] { return std::make_unique<TestStorage>(); };
    }
};

// Each test starts and ends with empty registry lists, because the lists outlive a single test and
// remember both hits and misses.
class ResourceRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resources remembered from an earlier test would otherwise be answered without asking the
        // storage, and the counts checked below would be wrong.
        FreeResourceLists();
        // DUP stands twice on purpose, to provoke the uniqueness error. Row 7 is the one with an
        // alias.
        TestStorage::Rows() = {{7, QStringLiteral("DB7_12"), QStringLiteral("Q"), {QStringLiteral("REP.INI")}},
                               {8, QStringLiteral("DUP"), QStringLiteral("T"), {}},
                               {9, QStringLiteral("DUP"), QStringLiteral("T"), {}}};
        TestStorage::Asked() = TestStorage::Released() = 0;
        TestStorage::Deleted().clear();
    }
    void TearDown() override
    {
        FreeResourceLists();
        // The access check is set for the whole process. Left in place, the refusing check of one
        // test would also act in the tests that run after it.
        SetResourceAccessCheck(nullptr);
    }
};

// A missing storage is a normal state: look ups answer null, deletions do nothing and access is
// granted. The exception is the owner prefix, which has no sensible default and raises an error.
TEST_F(ResourceRegistry, WithoutStorageEveryLookUpAnswersNone)
{
    const TResources &res = Resources();
    EXPECT_EQ(res.GetResourceStorage(), nullptr);
    // The second pass meets keys that were already tried, and must give the same answer as the
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(res.FindResourceByCode(2, QStringLiteral("DB7_12")), nullptr);
        EXPECT_EQ(res.FindResourceByAlias(2, QStringLiteral("REP.INI")), nullptr);
    }
    EXPECT_EQ(res.FindResourceByCode(2, QStringLiteral("   ")), nullptr);
    // Misses are remembered for each type separately, in the Tried list of that type.
    EXPECT_TRUE(res.List().TypeList(2)->Tried.contains(QStringLiteral("DB7_12")));
    QString prefix;
    EXPECT_THROW(res.GetResourceOwnerPrefix(0, prefix), TResourcesError);
    res.DeleteResource(2, QStringLiteral("DB7_12"));
    res.DeleteResourceLink(2, QStringLiteral("A"), 1, QStringLiteral("B"));
    QString message = QStringLiteral("old");
    // With no check installed access is granted even for a null resource, and the old message is
    // cleared so that the caller does not show a stale one.
    EXPECT_TRUE(res.CheckResourceAccess(nullptr, message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(res.RegisterResourceLink(nullptr, 2, QStringLiteral("X"), true), nullptr);

    QString resolved;
    // The leading blank, the marker and the text after the name all go, leaving a.ini. A blank
    // text, tried next, comes back with its three spaces untouched.
    res.ResolveResourceRef(2, QStringLiteral(" {R}[Q]a.ini tail"), resolved);
    EXPECT_EQ(resolved, QStringLiteral("a.ini"));
    res.ResolveResourceRef(2, QStringLiteral("   "), resolved);
    EXPECT_EQ(resolved, QStringLiteral("   "));
    // Both kinds of link are made by the same object and differ in GetIsOwner: true for this one,
    // false for the parent link below.
    const IParentResourceLinkPtr owner = res.CreateOwnerResourceLink(3, QStringLiteral("B.ini"), 5, QStringLiteral("x"));
    EXPECT_TRUE(owner->GetIsOwner());
    EXPECT_EQ(owner->GetResType(), 3);
    EXPECT_EQ(owner->GetResCode(), QStringLiteral("B.ini"));
    EXPECT_EQ(owner->GetLinkKind(), 5);
    EXPECT_FALSE(res.CreateParentResourceLink(3, QString(), 0, QString())->GetIsOwner());
}

TEST_F(ResourceRegistry, HostStorageIsAskedOncePerKey)
{
    const HostResources res;
    ASSERT_NE(res.GetResourceStorage(), nullptr);
    QString prefix;
    res.GetResourceOwnerPrefix(0, prefix);
    EXPECT_EQ(prefix, QStringLiteral("DB7"));

    // The key is trimmed and compared without regard to case, but the resource keeps the spelling
    // of the storage, DB7_12.
    TResourceInfo *r = res.FindResourceByCode(2, QStringLiteral(" db7_12 "));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Code, QStringLiteral("DB7_12"));
    EXPECT_EQ(r->Id.toInt(), 7);
    EXPECT_TRUE(r->Stored);
    // StopList is optional, so the comparison is with a set optional: a flag never read from the
    // data set would fail here too.
    EXPECT_EQ(r->StopList, std::optional<bool>(true));
    ASSERT_EQ(r->Aliases.size(), 1);
    EXPECT_TRUE(r->Aliases.at(0)->MainAlias);
    // The aliases were loaded together with the resource, so this finds the same object by alias
    // without a new query. All look ups up to here cost one.
    EXPECT_EQ(res.FindResourceByAlias(2, QStringLiteral("rep.ini")), r);
    EXPECT_EQ(res.FindResourceByCode(2, QStringLiteral("DB7_12")), r);
    EXPECT_EQ(TestStorage::Asked(), 1);

    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(res.FindResourceByCode(2, QStringLiteral("NONE")), nullptr);
    // A successful look up in between must not make the registry forget the miss. NONE was asked
    // for once, in the first pass, which brings the count to two.
    res.FindResourceByCode(2, QStringLiteral("DB7_12"));
    EXPECT_EQ(res.FindResourceByCode(2, QStringLiteral("NONE")), nullptr);
    EXPECT_EQ(TestStorage::Asked(), 2);

    try {
        // The storage returns two rows for DUP. The registry refuses to pick one and raises an
        // error, and the data set must be released on that path as well.
        res.FindResourceByCode(1, QStringLiteral("DUP"));
        ADD_FAILURE() << "no error";
    } catch (const TResourcesError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource (DUP) is not unique"));
    }
    // Three look ups reached the storage, for DB7_12, NONE and DUP, and the aliases of DB7_12 took
    // one more data set: four releases against three questions.
    EXPECT_EQ(TestStorage::Released(), TestStorage::Asked() + 1); // every data set, aliases too

    // The registry turns the code into the id, 7, before it passes the deletion on. The object r
    // stays alive after this and is still used below.
    res.DeleteResource(2, QStringLiteral("DB7_12"));
    EXPECT_EQ(TestStorage::Deleted(), QList<QVariant>{7});

    // The installed check decides alone: its refusal and the message it writes must reach the
    // caller unchanged.
    SetResourceAccessCheck([](TResourceInfo *resource, QString &message) {
        message = resource->Code;
        return false;
    });
    QString message;
    EXPECT_FALSE(res.CheckResourceAccess(r, message));
    EXPECT_EQ(message, QStringLiteral("DB7_12"));

    // Freeing a resource takes it out of its list and the cache.
    delete r;
    EXPECT_EQ(res.List().TypeList(2)->Find(QStringLiteral("DB7_12")), nullptr);
    // The cache of the last resource found by code holds a plain pointer. If it were not cleared
    // on deletion, the next look up could return a dead object.
    EXPECT_EQ(res.List().ResByCode.Resource, nullptr);
    EXPECT_EQ(res.List().AliasList(2)->Items.size(), 0);
}

} // namespace
